/*
 * Prepares what drawing a placed raster image needs besides its pixels, and gives access to its
 * rows. A grey map becomes a 256-entry table, by steps or by interpolation; a row reader expands
 * palette pixels to RGB; a path resource is parsed into knots, which one walker turns into a path
 * element or a port clip. RasterCache keeps the element's grey map and halftone and the open
 * reader, and passes its calls on to these functions. Its rows can be read only between OpenRows
 * and ReleaseRows.
 */
#include "Core/Db/ImageCachesCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Core/Db/DBIF.h"
#include "Core/Db/Element.h"
#include "Core/Db/ImageImport.h"
#include "Core/ImageLib/RampTables.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/UserAbort.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Data.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"

namespace iw {

// --- The grey transfer table

bool IsSimpleGreyCurve(const uint16_t* values, uint32_t count) {
    if (count <= 2)
        return true;
    // Only the start of the curve is looked at: 0, 0, 50, 50, 200 has three runs and is read as
    // steps, while five rising values have five and are interpolated.
    const uint32_t n = std::min<uint32_t>(count, 16);
    uint32_t runs = 1;
    for (uint32_t i = 1; i < n; ++i)
        if (values[i] != values[i - 1])
            ++runs;
    return runs <= 4;
}

namespace {

// The curve of a grey map in native order; empty without one.
std::vector<uint16_t> GreyCurve(const Object* greyMap) {
    std::vector<uint16_t> values;
    auto* data = ObjectCast<Data>(const_cast<Object*>(greyMap));
    if (!data)
        return values;
    const int32_t count = data->GetByteCount() / 2;
    if (count <= 0)
        return values;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
    data->ReadBytes(0, count * 2, bytes.data());
    values.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        values[static_cast<size_t>(i)] = LoadBE16(bytes.data() + 2 * i);
    return values;
}

// Limits, then rounds down: 100 gives 127, 200 and above give 255.
uint8_t ScaleFrom200(uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(v, 200) * 255 / 200); }

}  // namespace

bool TransferTableFromGreyMap(const Object* greyMap, uint8_t out[256]) {
    std::vector<uint16_t> curve = GreyCurve(greyMap);
    if (curve.size() < 2)
        return false;
    const auto n = static_cast<uint32_t>(std::min<size_t>(curve.size(), 0xFFFF));
    if (IsSimpleGreyCurve(curve.data(), n)) {
        // Steps: two values split the range in halves, more in sixteenths.
        const int shift = n == 2 ? 7 : 4;
        // Entries past the curve's end repeat its last value: with 4 values and a shift of 4,
        // entries 48 to 255 take the fourth.
        for (uint32_t i = 0; i < 256; ++i)
            out[i] = ScaleFrom200(curve[std::min<uint32_t>(i >> shift, n - 1)]);
        return true;
    }
    // Widened to 0..1000, a finer scale for the interpolation than the final bytes. The 100 here
    // and the 500 below round to nearest: a value of 100 becomes 500 and then 128, where the steps
    // give 127.
    std::vector<uint16_t> wide(n);
    for (uint32_t i = 0; i < n; ++i)
        wide[i] = static_cast<uint16_t>((100 + 1000u * std::min<uint16_t>(curve[i], 200)) / 200);
    uint16_t ramp[256];
    InterpolateRamp16(static_cast<uint16_t>(n), wide.data(), 256, ramp);
    for (int i = 0; i < 256; ++i)
        out[i] = static_cast<uint8_t>((500 + 255u * ramp[i]) / 1000);
    return true;
}

std::vector<int32_t> CacheTransferList(Cache* cache) {
    std::vector<int32_t> list;
    if (const uint8_t* table = cache ? cache->MakeTransferTable() : nullptr)
        list.assign(table, table + 256);
    return list;
}

OPtr<Data> ReadGreyMapData(MStream* stream) {
    if (!stream)
        return {};
    Handle image = nullptr;
    uint32_t type = 0;
    if (RasterOpenImage(nullptr, &image, StreamIO(stream), &type) || !image)
        return {};
    uint16_t bits = 0;
    uint16_t map[16] = {};
    const bool read = RasterGetAttribute(image, attr::kBitsPerSample, &bits, 2) == 0;
    RasterImageRecord* record = RasterImageOf(image);
    const uint32_t count = record ? std::min<uint32_t>(RasterGreyMapCount(*record), 16) : 0;
    const bool mapped = read && count > 0 && RasterGetAttribute(image, attr::kGreyMap, map, 2 * count) == 0;
    // Closed before the result is judged, so that neither return leaves the handle open; record
    // must not be used after this. The stream stays open for the caller.
    RasterCloseImage(image);
    if (!mapped)
        return {};
    const int32_t bytes = bits == 1 ? 4 : 32;
    OPtr<Data> data(NewData(bytes));
    uint8_t be[32] = {};
    // A short map is filled up with its last value: 2 values for an 8-bit image put the second one
    // in places 1 to 15. mapped guarantees a count of at least 1, so the index stays at 0 or
    // above.
    for (int32_t i = 0; i < bytes / 2; ++i)
        StoreBE16(be + 2 * i, map[std::min<int32_t>(i, static_cast<int32_t>(count) - 1)]);
    data->WriteBytes(0, bytes, be);
    return data;
}

// --- Row access

ImageRowReader::~ImageRowReader() {
    // The image was opened over the stream, so it is closed first.
    if (image)
        RasterCloseImage(image);
    if (stream)
        stream->Close();
}

std::unique_ptr<ImageRowReader> OpenImageRows(MStream* stream, uint32_t fileType, const RasterImageInfo* info) {
    if (!stream)
        return nullptr;
    auto reader = std::make_unique<ImageRowReader>();
    reader->stream = stream;
    if (info) {
        reader->info = *info;
    } else if (ReadRasterImageInfo(StreamIO(stream), fileType, &reader->info) != 0) {
        // Letting go of the stream keeps the destructor from closing it: on this failure and the
        // next, the caller's stream stays open.
        reader->stream = nullptr;
        return nullptr;
    }
    uint32_t type = fileType;
    if (RasterOpenImage(nullptr, &reader->image, StreamIO(stream), &type) || !reader->image) {
        reader->image = nullptr;
        reader->stream = nullptr;
        return nullptr;
    }
    const RasterImageInfo& i = reader->info;
    // The row buffer is sized from this figure, so 0 and more than 64 MiB are refused first. From
    // here on a failed return destroys a reader that holds image and stream, which closes both.
    if (i.rowBytes == 0 || i.rowBytes > (64u << 20))
        return nullptr;
    reader->row.resize(i.rowBytes);
    uint16_t photometric = 0;
    RasterGetAttribute(reader->image, attr::kPhotometric, &photometric, 2);
    // Photometric 3 is a TIFF palette image. If the tag cannot be read the value stays 0, and rows
    // are handed out as stored.
    reader->palette = photometric == 3 && i.bits <= 8 && i.bits > 0;
    if (reader->palette) {
        // The reds come first, then the greens, then the blues: 8 bits need 768 values, 4 bits 48.
        reader->colourMap.resize(size_t{3} << i.bits);
        if (RasterGetAttribute(reader->image, attr::kColorMap, reader->colourMap.data(),
                               reader->colourMap.size() * 2) != 0)
            return nullptr;
        reader->expanded.resize(size_t{3} * i.width);
    }
    return reader;
}

uint16_t ReadImageRow(ImageRowReader* reader, uint32_t row, const uint8_t* pointers[5]) {
    // Cleared before the checks, so a failed read leaves the caller no old pointers. Those set
    // below point into the reader's buffers, which the next read overwrites and the close frees.
    for (int k = 0; k < 5; ++k)
        pointers[k] = nullptr;
    if (!reader || !reader->image || row >= reader->info.height)
        return kRasterBadValue;
    const RasterImageInfo& i = reader->info;
    const uint32_t pixels = i.width;
    std::vector<uint8_t>& buffer = reader->row;
    if (const uint16_t status = RasterReadPixels(reader->image, StreamIO(reader->stream.get()), row, 0, pixels,
                                                 buffer.data(), buffer.size()))
        return status;
    if (reader->palette) {
        const uint32_t entries = 1u << i.bits;
        for (uint32_t x = 0; x < pixels; ++x) {
            uint32_t index = 0;
            if (i.bits == 8)
                index = buffer[x];
            else if (i.bits == 4)
                index = (buffer[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
            else {
                // Pixels are packed from the high bit down: at 2 bits, pixel 5 starts at bit 10,
                // so byte 1 is shifted right by 4.
                const uint32_t bit = x * i.bits;
                index = (buffer[bit / 8] >> (8 - i.bits - bit % 8)) & (entries - 1);
            }
            // The map's values have 16 bits, of which the high byte is kept. At 8 bits, green of
            // index 5 is value 256 + 5.
            for (int c = 0; c < 3; ++c)
                reader->expanded[3 * x + c] = static_cast<uint8_t>(reader->colourMap[c * entries + index] >> 8);
        }
        pointers[0] = reader->expanded.data();
        return 0;
    }
    if (i.separatePlanes && i.samples > 1) {
        // The planes lie one after another in the buffer: with 4 samples and 4000 bytes they start
        // at 0, 1000, 2000 and 3000.
        const uint32_t plane = i.rowBytes / i.samples;
        for (uint32_t k = 0; k < i.samples && k < 5; ++k)
            pointers[k] = buffer.data() + plane * k;
    } else {
        pointers[0] = buffer.data();
    }
    return 0;
}

void CloseImageRows(std::unique_ptr<ImageRowReader>& reader) { reader.reset(); }

// --- Clipping paths

std::vector<ClipSubpath> ClipPathKnots(const uint8_t* records, size_t size, Fixed widthPt, Fixed heightPt) {
    std::vector<ClipSubpath> subpaths;
    if (!records)
        return subpaths;
    // An 8.24 fraction of a length in 16.16 points.
    auto along = [](uint32_t raw, Fixed length) {
        // Signed, so points may lie outside the image. 0x00800000 is one half and gives 50 of 100
        // points; the product needs 64 bits until it is shifted.
        const auto fraction = static_cast<int32_t>(raw);
        return static_cast<Fixed>((int64_t{fraction} * length) >> 24);
    };
    auto point = [&](const uint8_t* p) {
        // A record holds the vertical coordinate first, counted from the top: a quarter of the way
        // down a 100-point image comes out at y 75.
        const Fixed y = along(LoadBE32(p), heightPt);
        const Fixed x = along(LoadBE32(p + 4), widthPt);
        return FixedPoint{x, heightPt - y};
    };
    for (size_t at = 0; at + 26 <= size; at += 26) {
        const uint8_t* r = records + at;
        const uint16_t selector = LoadBE16(r);
        if (selector == 0 || selector == 3) {
            subpaths.emplace_back();
        } else if (selector == 1 || selector == 2 || selector == 4 || selector == 5) {
            // A knot that comes before a start record opens a subpath itself, since back() needs a
            // non-empty list.
            if (subpaths.empty())
                subpaths.emplace_back();
            subpaths.back().push_back(ClipKnot{point(r + 2), point(r + 10), point(r + 18)});
        }
    }
    // WalkKnots reads s[0] without a check, so subpaths without knots must not get through.
    std::erase_if(subpaths, [](const ClipSubpath& s) { return s.empty(); });
    return subpaths;
}

namespace {

FixedPoint Through(const FixedMatrix& m, FixedPoint p) {
    return MtxTransformPoint(m, p.x, p.y);
}

// Pen supplies Move, Curve and Close, so that the path element and the port clip share one walk.
template <class Pen>
void WalkKnots(const std::vector<ClipSubpath>& subpaths, const FixedMatrix& matrix, Pen& pen) {
    for (const ClipSubpath& s : subpaths) {
        pen.Move(Through(matrix, s[0].anchor));
        for (size_t k = 1; k <= s.size(); ++k) {
            const ClipKnot& from = s[k - 1];
            // The modulo closes the outline: with 3 knots, k = 3 draws from the last knot's after
            // point to the first knot's before point and anchor.
            const ClipKnot& to = s[k % s.size()];
            pen.Curve(Through(matrix, from.after), Through(matrix, to.before), Through(matrix, to.anchor));
        }
        pen.Close();
    }
}

}  // namespace

Element* ClipPathElement(const std::vector<ClipSubpath>& subpaths, const FixedMatrix& matrix) {
    if (subpaths.empty())
        return nullptr;
    DBIF dbif(nullptr);
    struct Pen {
        DBIF& d;
        void Move(FixedPoint p) { d.PenMoveTo(p.x, p.y); }
        void Curve(FixedPoint a, FixedPoint b, FixedPoint c) { d.PenCurveTo(a.x, a.y, b.x, b.y, c.x, c.y); }
        void Close() { d.PenClose(); }
    } pen{dbif};
    dbif.PenBegin(true);
    WalkKnots(subpaths, matrix, pen);
    Element* path = dbif.PenEnd();
    RetainObj(path);  // outlives the interface's stack
    return path;
}

void ClipPortToKnots(const std::vector<ClipSubpath>& subpaths, const FixedMatrix& matrix) {
    struct Pen {
        void Move(FixedPoint p) { PortMoveTo(p.x, p.y); }
        void Curve(FixedPoint a, FixedPoint b, FixedPoint c) { PortCurveTo(a.x, a.y, b.x, b.y, c.x, c.y); }
        void Close() { PortClosePath(); }
    } pen;
    PortNewPath();
    WalkKnots(subpaths, matrix, pen);
    PortClip();
}

// --- Placed-image drawing helpers

void SnapDestRectToScale(int32_t outputKind, ImgDrawRect* a, ImgDrawRect* b, const ImgDrawRect& source) {
    if (outputKind == 0 || outputKind == 8 || outputKind == 9 || outputKind == 11 || !a || !b || !(*a == *b))
        return;
    const int64_t sw = int64_t{source.right} - source.left, sh = int64_t{source.bottom} - source.top;
    if (sw <= 0 || sh <= 0)
        return;
    const int64_t dw = int64_t{b->right} - b->left, dh = int64_t{b->bottom} - b->top;
    // The added 1 lets a size just short of a multiple count: for a source 100 wide, 199 gives 2
    // and offW -1, so the right edge moves out by one; 201 gives offW 1 and moves in.
    const int64_t mw = (dw + 1) / sw, mh = (dh + 1) / sh;
    if (mw == 0 || mh == 0)
        return;
    const int64_t offW = dw - mw * sw, offH = dh - mh * sh;
    // Both directions must fit; if one does not, neither edge moves.
    if (offW < -1 || offW > 1 || offH < -1 || offH > 1)
        return;
    b->right = static_cast<int32_t>(b->right - offW);
    b->bottom = static_cast<int32_t>(b->bottom - offH);
    *a = *b;
}

namespace {
bool gAborted = false;
}  // namespace

int16_t DrawAbortCheck() {
    // Once true, the user is not asked again until ClearDrawAborted, so one request also stops the
    // checks that follow.
    gAborted = gAborted || UserAbortRequested();
    return gAborted ? 1 : 0;
}
bool DrawAborted() { return gAborted; }
void ClearDrawAborted() { gAborted = false; }

// --- RasterCache

RasterCache::RasterCache(const RasterCache& other)
    : Cache(other), greyMap_(other.greyMap_), halftone_(other.halftone_), table_(other.table_) {}

RasterCache::~RasterCache() = default;

void RasterCache::SwapMembers(Object& other) {
    Cache::SwapMembers(other);
    auto& o = static_cast<RasterCache&>(other);
    std::swap(greyMap_, o.greyMap_);
    std::swap(halftone_, o.halftone_);
    std::swap(rows_, o.rows_);
    std::swap(table_, o.table_);
}

ImageImport* RasterCache::Element() const { return ObjectCast<ImageImport>(GetOwner()); }

bool RasterCache::SetAttribute(MName* key, Object* object) {
    // Keys are compared by address, so the name has to be the very MName that PropKey returns.
    if (key == PropKey(Key::kLightControl)) {
        greyMap_ = object;
        return true;
    }
    if (key == PropKey(Key::kHalftone)) {
        halftone_ = object;
        return true;
    }
    return false;
}

bool RasterCache::OfferAttrChange(MName* name) {
    // Qualified because the member function Element hides the class name here.
    auto* element = ObjectCast<iw::Element>(GetOwner());
    if (!element || (name != PropKey(Key::kLightControl) && name != PropKey(Key::kHalftone)))
        return false;
    return SetAttribute(name, element->GetAttr(name));
}

void RasterCache::FetchElementObjects() {
    auto* element = ObjectCast<iw::Element>(GetOwner());
    greyMap_ = element ? element->GetAttr(PropKey(Key::kLightControl)) : nullptr;
    halftone_ = element ? element->GetAttr(PropKey(Key::kHalftone)) : nullptr;
}

bool RasterCache::GetTransferTable(uint8_t out[256]) { return TransferTableFromGreyMap(greyMap_.get(), out); }

// Worked out at each call, so a changed grey map is picked up. The pointer leads into table_,
// which the next successful call overwrites.
const uint8_t* RasterCache::MakeTransferTable() { return GetTransferTable(table_.data()) ? table_.data() : nullptr; }

void RasterCache::OpenRows() {
    // An earlier reader is closed before the source is asked for again. If opening fails rows_
    // stays null: ReadRowPointers then reports kRasterBadValue and ReadRow does nothing.
    rows_.reset();
    OPtr<MStream> source = RowSource();
    if (source)
        rows_ = OpenImageRows(source.get(), RowFileType(), nullptr);
}

void RasterCache::ReleaseRows() { CloseImageRows(rows_); }

uint16_t RasterCache::ReadRowPointers(uint32_t row, const uint8_t* pointers[5]) {
    if (!rows_) {
        for (int k = 0; k < 5; ++k)
            pointers[k] = nullptr;
        return kRasterBadValue;
    }
    return ReadImageRow(rows_.get(), row, pointers);
}

void RasterCache::ReadRow(int32_t row, uint8_t* out) {
    // No status is returned: on failure out keeps its old contents. A negative row has to be
    // stopped before the cast below turns it into a huge one.
    if (!rows_ || !out || row < 0)
        return;
    const uint8_t* pointers[5];
    if (ReadImageRow(rows_.get(), static_cast<uint32_t>(row), pointers) != 0)
        return;
    const size_t bytes = rows_->palette ? rows_->expanded.size() : rows_->row.size();
    std::memcpy(out, pointers[0], bytes);
}

bool RasterCache::ImageColour(uint16_t out[3]) {
    ImageImport* image = Element();
    if (!image || IsColour())
        return false;
    Object* color = nullptr;
    image->AccessColor(0, &color, true);
    auto* c6 = ObjectCast<Color6>(color);
    if (!c6)
        return false;
    c6->GetDisplayRGB(out);
    return true;
}

double PlacementDeviceScale(const FixedMatrix& placement) {
    const auto values = [](const FixedMatrix& m, double out[4]) {
        // With kMtxFloat set, the entries hold the bits of floats instead of 16.16 numbers.
        const int32_t raw[4] = {m.a, m.b, m.c, m.d};
        for (int k = 0; k < 4; ++k)
            out[k] = (m.flags & kMtxFloat) ? double(MtxBitsFloat(raw[k])) : raw[k] / 65536.0;
    };
    double port[4] = {1, 0, 0, 1};
    if (PortFrame* frame = PortCurrentFrame())
        values(frame->userMatrix, port);
    double place[4];
    values(placement, place);
    // The root of the determinant's size is a mean scale that rotation and mirroring leave alone:
    // scales of 2 and 8 give 4.
    const double z = std::sqrt(std::abs(port[0] * port[3] - port[1] * port[2]));
    const double s = std::sqrt(std::abs(place[0] * place[3] - place[1] * place[2]));
    return s * z;
}

bool ApplyElementCrop(const ImageImport& element, RasterImageInfo& info, FixedMatrix& placement) {
    const ImageImport::Crop& crop = element.GetCrop();
    if (crop.width <= 0 || crop.height <= 0 || crop.cropWidth <= 0 || crop.cropHeight <= 0)
        return true;
    const double fx = double(info.width) / crop.width, fy = double(info.height) / crop.height;
    const auto edge = [](double v, uint32_t limit) {
        return static_cast<uint16_t>(std::clamp<long>(std::lround(v), 0, long(std::min<uint32_t>(limit, 0xFFFF))));
    };
    // With crop.width 300 and a drawn image 600 wide, fx is 2: x 10 and cropWidth 100 become left
    // 20 and right 220, so 200 columns are visible.
    const uint16_t left = edge(crop.x * fx, info.width), top = edge(crop.y * fy, info.height);
    const uint16_t right = edge((crop.x + crop.cropWidth) * fx, info.width);
    const uint16_t bottom = edge((crop.y + crop.cropHeight) * fy, info.height);
    info.crop.left = left;
    info.crop.top = top;
    info.crop.visibleWidth = static_cast<uint16_t>(std::max(right - left, 0));
    info.crop.visibleHeight = static_cast<uint16_t>(std::max(bottom - top, 0));
    if (info.crop.visibleWidth == 0 || info.crop.visibleHeight == 0)
        return false;
    // The origin is at the bottom left, so only what is cut off at the left or bottom calls for a
    // shift. Height 400, top 50 and 300 visible rows leave 50 below; at 2 pixels a point that
    // moves the image by -25 points.
    const int64_t fromBottom = int64_t{info.height} - info.crop.top - info.crop.visibleHeight;
    if (info.crop.left != 0 || fromBottom != 0) {
        const double ppx = FixedToDouble(info.pixelsPerPointX), ppy = FixedToDouble(info.pixelsPerPointY);
        FixedMatrix shift = kIdentityMatrix;
        MtxSetTranslate(shift, DoubleToFixed(-info.crop.left / ppx), DoubleToFixed(-double(fromBottom) / ppy));
        MtxConcat(shift, placement);
    }
    return true;
}

}  // namespace iw
