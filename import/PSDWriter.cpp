/*
 * Turns one page of a document, or its selection, into a Photoshop file. Write gathers the
 * elements layer by layer, has RenderBands draw them as RGBA rows, and gives the rows to
 * SplitAndPack, which yields one plane a channel in the colour mode chosen through SetColorMode.
 * The file is put together in memory, with lengths that are known only later patched in, and the
 * stream is touched once that buffer is complete. Two scope guards change program-wide settings
 * during the export and put them back on the way out.
 */
#include "import/PSDWriter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/ImageLib/PackBits.h"
#include "Core/Object/BufferedFilter.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/Prefs.h"

namespace iw {
namespace {

constexpr int32_t kPSDCannotWrite = 38;
constexpr int32_t kPSDBufferBytes = 16384;
PSDOptionsDialog gOptionsDialog = nullptr;
bool gPackingFails = false;

// CMYK and grey values come from the plain conversion: colour management is
// off while a non-RGB file is written (the mode and the "ColorManage"
// setting), and both come back at the end, also when the export fails.
class ColourManagementOff {
public:
    // With an RGB file, or with the mode already 0, nothing is changed and saved_ stays empty. The
    // destructor takes the empty string as the sign that there is nothing to put back; a saved
    // mode has at least one digit.
    explicit ColourManagementOff(bool wanted) {
        if (!wanted || CmGetMode() == 0)
            return;
        const int mode = CmGetMode();
        saved_ = std::to_string(mode);
        scope_.emplace(0);
        SetPrefByName("ColorManage", "0");
    }
    ~ColourManagementOff() {
        if (saved_.empty())
            return;
        SetPrefByName("ColorManage", saved_);
        scope_.reset();
    }
    ColourManagementOff(const ColourManagementOff&) = delete;
    ColourManagementOff& operator=(const ColourManagementOff&) = delete;

private:
    std::string saved_;
    std::optional<CmScopedMode> scope_;
};

// A growing buffer of big-endian numbers. Positions in it are kept as offsets, not pointers,
// because an append may move the storage.
struct PsdBytes {
    std::vector<uint8_t> b;
    void U8(uint8_t v) { b.push_back(v); }
    void U16(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    }
    void U32(uint32_t v) {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Text(const char* s) { b.insert(b.end(), s, s + std::strlen(s)); }
    // Overwrites four bytes that are already in the buffer, so a placeholder must have been
    // written there first; 28 becomes 0, 0, 0, 28.
    void Put32At(size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    }
    void Append(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
};

// The layer's name as stored bytes, at most 255.
std::string LayerNameOf(Layer* layer) {
    std::string name;
    if (auto* s = ObjectCast<MString>(layer->GetName())) {
        name = s->GetString();
    } else if (auto* u = ObjectCast<UString>(layer->GetName())) {
        // The 8-bit code page's form, as a 260-byte buffer holds it.
        char buffer[260] = {};
        UStringToCString(u, buffer, sizeof buffer);
        name = buffer;
    }
    if (name.size() > 255)
        name.resize(255);
    return name;
}

// The elements of a layer whose visual box meets the area.
void CollectLayer(Layer* layer, const FixedRect& area, bool wholeLayer, std::vector<Element*>& out) {
    for (int16_t i = 0; i < layer->GetCount(); ++i) {
        Element* e = layer->GetElem(i);
        if (!e)
            continue;
        FixedRect r{};
        // The comparison is strict, so a box that only touches the edge of the area still counts.
        // An element without a box is left out.
        if (!wholeLayer && (!e->GetBBox(3, &r) || r.x1 < area.x0 || r.x0 > area.x1 || r.y1 < area.y0 || r.y0 > area.y1))
            continue;
        out.push_back(e);
    }
}

OPtr<List> ListOf(const std::vector<Element*>& elements) {
    OPtr<List> list(NewList(classid::kElement));
    for (Element* e : elements)
        list->Append(e);
    return list;
}

// Hands the bytes over in pieces of at most 1 MiB, since the stream's count is a 32-bit number.
// Write reports through the same variable how much it took, so the wish is kept in asked and a
// different result raises. 2,500,000 bytes go as 1,048,576, 1,048,576 and 402,848.
void WriteAll(MStream* stream, const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        auto count = static_cast<int32_t>(std::min<size_t>(bytes.size() - at, 1 << 20));
        const int32_t asked = count;
        stream->Write(&count, bytes.data() + at);
        if (count != asked)
            Raise(err::kWriteFailed);
        at += static_cast<size_t>(asked);
    }
}

}  // namespace

uint8_t PSDGrayFromRGB(uint8_t r, uint8_t g, uint8_t b) {
    if (r == g && g == b)
        return r;
    // The weights add up to 64, which the shift by 6 divides out again. Pure red gives L = 14 x
    // 65535 / 64 = 14335, the tint below brings back 14335, and 14335 / 257 is 55. The 64-bit type
    // is needed for the next product, which can reach 65536 x 65535.
    const int64_t L = (14 * int64_t{r} * 257 + 45 * int64_t{g} * 257 + 5 * int64_t{b} * 257) >> 6;
    // White tinted toward black by L: 65535 + (65536 - L) x -65535 / 65536.
    const int64_t grey = std::clamp<int64_t>(65535 + ((65536 - L) * -65535) / 65536, 0, 65535);
    return static_cast<uint8_t>(grey / 257);
}

void SetPSDOptionsDialog(PSDOptionsDialog dialog) { gOptionsDialog = dialog; }

void PSDWrt::ShowOptions(Object*) {
    if (gOptionsDialog)
        gOptionsDialog(this);
}

// A clone takes over the settings but not the results of an earlier Write, which start at their
// defaults. The mode goes through SetColorMode so that the two fields derived from it are set as
// well.
PSDWrt::PSDWrt(const PSDWrt& other)
    : Writer(other), resolution(other.resolution), supersample(other.supersample), writeLayers(other.writeLayers) {
    SetColorMode(other.colorMode_);
}

void PSDWrt::SetColorMode(int32_t mode) {
    // Anything that is neither CMYK nor grey becomes RGB. The three fields change together here:
    // the writer's own number, the count of colour planes and the number the file header uses,
    // where Photoshop has 1 for grayscale, 3 for RGB and 4 for CMYK.
    colorMode_ = mode == kPSDCmyk || mode == kPSDGray ? mode : kPSDRgb;
    channelCount_ = colorMode_ == kPSDCmyk ? 4 : colorMode_ == kPSDGray ? 1 : 3;
    psdMode_ = colorMode_ == kPSDCmyk ? 4 : colorMode_ == kPSDGray ? 1 : 3;
}

void SetPSDPackingFailsForTesting(bool fails) { gPackingFails = fails; }

PSDWrt::Planes PSDWrt::SplitAndPack(const std::vector<uint8_t>& rgba, int32_t rows, int32_t columns, int32_t stride,
                                    bool coverage) const {
    try {
        if (gPackingFails)
            throw std::bad_alloc();
        return SplitAndPackRows(rgba, rows, columns, stride, coverage);
    } catch (const std::bad_alloc&) {
        // Without memory for the packed rows the planes go out uncompressed.
    }
    // The first attempt's planes are already released by the unwinding, so their memory is
    // available to this one. If it fails too, the shortage is reported as kMemory.
    try {
        return SplitRaw(rgba, rows, columns, stride, coverage);
    } catch (const std::bad_alloc&) {
        Raise(err::kMemory);
    }
}

// The same conversion as SplitAndPackRows, but each plane keeps its rows unpacked, rows x columns
// bytes. A change to a colour formula belongs in both methods, since either may supply the planes
// of a file.
PSDWrt::Planes PSDWrt::SplitRaw(const std::vector<uint8_t>& rgba, int32_t rows, int32_t columns, int32_t stride,
                                bool coverage) const {
    const int32_t n = channelCount_ + (coverage ? 1 : 0);
    Planes out;
    out.packed = false;
    out.data.resize(static_cast<size_t>(n));
    for (auto& plane : out.data)
        plane.reserve(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    OPtr<Color6> scratch(NewColor6());
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* px = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int32_t x = 0; x < columns; ++x) {
            const uint8_t* p = px + 4 * x;
            if (colorMode_ == kPSDRgb) {
                for (int c = 0; c < 3; ++c)
                    out.data[c].push_back(p[c]);
            } else if (colorMode_ == kPSDCmyk) {
                scratch->SetRGB(static_cast<uint16_t>(p[0] * 257), static_cast<uint16_t>(p[1] * 257),
                                static_cast<uint16_t>(p[2] * 257));
                uint16_t ink[4];
                scratch->GetCMYK(ink);
                for (int c = 0; c < 4; ++c)
                    out.data[c].push_back(static_cast<uint8_t>(255 - ink[c] / 257));
            } else {
                out.data[0].push_back(PSDGrayFromRGB(p[0], p[1], p[2]));
            }
            if (coverage)
                out.data[static_cast<size_t>(channelCount_)].push_back(p[3]);
        }
    }
    return out;
}

// Converts one row at a time into a scratch row per plane and packs it at once, so that beside the
// packed result only a single unpacked row a plane is held.
PSDWrt::Planes PSDWrt::SplitAndPackRows(const std::vector<uint8_t>& rgba, int32_t rows, int32_t columns,
                                        int32_t stride, bool coverage) const {
    const int32_t n = channelCount_ + (coverage ? 1 : 0);
    Planes out;
    out.data.resize(static_cast<size_t>(n));
    out.counts.resize(static_cast<size_t>(n));
    OPtr<Color6> scratch(NewColor6());
    std::vector<std::vector<uint8_t>> row(static_cast<size_t>(n), std::vector<uint8_t>(static_cast<size_t>(columns)));
    std::vector<uint8_t> packed(PackBitsBound(static_cast<size_t>(columns)));
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* px = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int32_t x = 0; x < columns; ++x) {
            const uint8_t* p = px + 4 * x;
            if (colorMode_ == kPSDRgb) {
                for (int c = 0; c < 3; ++c)
                    row[c][x] = p[c];
            } else if (colorMode_ == kPSDCmyk) {
                scratch->SetRGB(static_cast<uint16_t>(p[0] * 257), static_cast<uint16_t>(p[1] * 257),
                                static_cast<uint16_t>(p[2] * 257));
                uint16_t ink[4];
                scratch->GetCMYK(ink);
                // Photoshop keeps CMYK inverted: 255 is no ink.
                for (int c = 0; c < 4; ++c)
                    row[c][x] = static_cast<uint8_t>(255 - ink[c] / 257);
            } else {
                row[0][x] = PSDGrayFromRGB(p[0], p[1], p[2]);
            }
            if (coverage)
                row[static_cast<size_t>(channelCount_)][x] = p[3];
        }
        for (int32_t k = 0; k < n; ++k) {
            const uint8_t* in = row[k].data();
            // PackBitsRows moves o past the bytes it writes, so both pointers are set afresh for
            // each row and the packed size is the distance from the start of the buffer.
            uint8_t* o = packed.data();
            if (!PackBitsRows(in, o, packed.size(), static_cast<uint16_t>(columns)))
                Raise(err::kMemory);
            const size_t size = static_cast<size_t>(o - packed.data());
            // Row sizes are 16-bit numbers in the file. At the 30,000 columns that Write allows,
            // PackBits needs at most one extra byte per 128, about 30,235 in all, which still
            // fits.
            out.counts[k].push_back(static_cast<uint16_t>(size));
            out.data[k].insert(out.data[k].end(), packed.begin(), packed.begin() + static_cast<ptrdiff_t>(size));
        }
    }
    return out;
}

void PSDWrt::Write(MName*, MStream* stream, Object* headerObject, Object* pageObject, MFile*) {
    if (!stream)
        Raise(err::kBadData);
    ColourManagementOff plainColours(colorMode_ != kPSDRgb);
    auto* header = ObjectCast<IWDocHeader>(headerObject);
    DocMan* doc = GetCurrentDocMan();
    if (!header && doc)
        header = doc->GetHeader();
    if (auto* given = ObjectCast<DocMan>(headerObject)) {
        doc = given;
        header = given->GetHeader();
    }
    Block* block = doc ? doc->AccessBlock() : nullptr;
    if (!block && header)
        block = ObjectCast<Block>(header->GetBlock());
    if (!block || !header)
        Raise(err::kBadData);
    Object* page = pageObject;
    if (!page)
        if (MList* pages = header->GetPageList(); pages && pages->Count() > 0)
            page = pages->At(0);
    FixedRect pageRect = page ? PageGetRect(page) : FixedRect{};
    // Without a page of some size the whole pasteboard counts.
    if (pageRect.x1 <= pageRect.x0 || pageRect.y1 <= pageRect.y0)
        pageRect = FixedRect{-32000 * kFixedOne, -32000 * kFixedOne, 32000 * kFixedOne, 32000 * kFixedOne};
    const bool selectionOnly = (header->shorts[IWDocHeader::kViewFlags] & 0x4000) != 0;
    // A selection export ignores visibility, so selected elements on a hidden layer are written
    // too.
    const bool visibleOnly = !selectionOnly && header->TestFlags(0x80);

    // The elements, per layer: foreground layers only (and visible ones
    // with the header flag), never the pages or guides layer.
    std::vector<Element*> all;
    std::vector<std::pair<Layer*, std::vector<Element*>>> perLayer;
    MList* layers = block->GetLayers();
    std::vector<Element*> selected;
    if (selectionOnly && doc && doc->GetSelection())
        for (int32_t i = 0; i < doc->GetSelection()->Count(); ++i)
            if (auto* e = ObjectCast<Element>(doc->GetSelection()->At(i)))
                selected.push_back(e);
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsPagesLayer() || layer->IsGuidesLayer() || !layer->IsForeground())
            continue;
        if (visibleOnly && !layer->IsVisible())
            continue;
        std::vector<Element*> mine;
        if (selectionOnly) {
            for (Element* e : selected)
                if (e->GetParent() == layer)
                    mine.push_back(e);
        } else {
            CollectLayer(layer, pageRect, false, mine);
        }
        // Copied into all before the move below empties mine. Layers without elements get no
        // entry, hence no layer in the file.
        all.insert(all.end(), mine.begin(), mine.end());
        if (!mine.empty())
            perLayer.emplace_back(layer, std::move(mine));
    }
    OPtr<List> allList = ListOf(all);

    // The size, refused beyond what version 1 files and memory hold.
    FixedRect area{};
    int32_t w = 0, h = 0, stride = 0;
    if (!RasterBounds(doc, resolution, &w, &h, &stride, &area, allList.get(), true))
        Raise(err::kMemory);
    // Computed in 64 bits: 30,000 x 30,000 pixels pass the side limit but take 3,600,000,000
    // bytes, past the limit of 2,147,483,648, so both tests are needed.
    const int64_t rasterBytes = int64_t{w} * 4 * h;
    if (w > kPSDMaxSide || h > kPSDMaxSide || rasterBytes > kPSDMaxRasterBytes)
        Raise(kPSDCannotWrite);
    pixelWidth = w;
    pixelHeight = h;
    rowBytes = stride;
    bounds = area;

    // The colours are rendered on white, not taken back from it.
    struct UnmatteOff {
        std::string before;
        UnmatteOff() {
            if (MString* v = GetPrefValue("VOBAlphaUnmultiplied"))
                before = v->GetString();
            SetPrefByName("VOBAlphaUnmultiplied", "No");
        }
        // An empty or missing earlier value is put back as Yes. The guard covers both RenderBands
        // calls below, the one for each layer and the one for the merged image.
        ~UnmatteOff() { SetPrefByName("VOBAlphaUnmultiplied", before.empty() ? "Yes" : before); }
    } unmatteOff;

    PsdBytes out;
    out.Text("8BPS");
    out.U16(1);
    for (int k = 0; k < 6; ++k)
        out.U8(0);
    // Colour planes only: the merged image is split without coverage, and the two have to agree.
    out.U16(static_cast<uint16_t>(channelCount_));
    out.U32(static_cast<uint32_t>(h));
    out.U32(static_cast<uint32_t>(w));
    out.U16(8);
    out.U16(static_cast<uint16_t>(psdMode_));
    out.U32(0);  // no colour mode data
    // 28 = signature 4 + id 2 + name 2 + size field 4 + data 16.
    out.U32(28);
    out.Text("8BIM");
    out.U16(1005);
    out.U16(0);  // empty name and its pad byte
    out.U32(16);
    for (int axis = 0; axis < 2; ++axis) {
        // The resolution is a 16.16 number: 72 becomes 0x00480000. With its two unit words an axis
        // takes 8 bytes, which makes the 16 announced above.
        out.U32(static_cast<uint32_t>(resolution) << 16);
        out.U16(1);
        out.U16(1);
    }

    // The layer section; the channel data is gathered apart, because each
    // record gives the length of its channels before the data begins.
    const size_t sectionAt = out.b.size();
    out.U32(0);
    if (writeLayers) {
        out.U32(0);  // layer info length
        out.U16(0);  // layer count
        std::vector<uint8_t> channels;
        int32_t count = 0;
        for (auto& [layer, elements] : perLayer) {
            OPtr<List> list = ListOf(elements);
            // Every layer is drawn at the size of the full image, which is why each record below
            // has the rectangle 0, 0, h, w.
            const std::vector<uint8_t> raster =
                RenderBands(doc, supersample, resolution, stride, h, w, 1, area, list.get());
            const Planes planes = SplitAndPack(raster, h, w, stride, true);
            ++count;
            out.U32(0);
            out.U32(0);
            out.U32(static_cast<uint32_t>(h));
            out.U32(static_cast<uint32_t>(w));
            out.U16(static_cast<uint16_t>(channelCount_ + 1));
            for (int32_t k = 0; k <= channelCount_; ++k) {
                const bool cover = k == channelCount_;
                // 0xFFFF is -1 as a 16-bit number, Photoshop's id for the transparency channel.
                out.U16(cover ? 0xFFFF : static_cast<uint32_t>(k));
                const size_t bytes = planes.data[k].size();
                // High byte of the channel's compression word; the low byte, 1 or 0, follows in
                // the branch taken.
                channels.push_back(0);
                if (planes.packed) {
                    // Compression word, one 16-bit size a row, then the rows: 100 rows packed into
                    // 5,000 bytes give 2 + 200 + 5,000 = 5,202.
                    out.U32(static_cast<uint32_t>(2 + 2 * static_cast<size_t>(h) + bytes));
                    channels.push_back(1);
                    for (uint16_t c : planes.counts[k]) {
                        channels.push_back(static_cast<uint8_t>(c >> 8));
                        channels.push_back(static_cast<uint8_t>(c));
                    }
                } else {
                    // Compression 0: the plane's rows as they are.
                    out.U32(static_cast<uint32_t>(2 + bytes));
                    channels.push_back(0);
                }
                channels.insert(channels.end(), planes.data[k].begin(), planes.data[k].end());
            }
            out.Text("8BIM");
            out.Text("norm");
            out.U8(255);
            out.U8(0);
            out.U8(0);
            out.U8(0);
            const size_t extraAt = out.b.size();
            out.U32(0);
            out.U32(0);  // no layer mask
            // Blending ranges, 8 bytes each, for the composite, the colour channels and the
            // coverage: RGB gives 8 x 3 + 16 = 40, the five pairs written by the loop.
            out.U32(static_cast<uint32_t>(8 * channelCount_ + 16));
            for (int32_t k = 0; k < channelCount_ + 2; ++k) {
                out.U32(0x0000FFFF);
                out.U32(0x0000FFFF);
            }
            const std::string name = LayerNameOf(layer);
            // The length byte counts towards the padding: "Back" takes 1 + 4 = 5 bytes and gets 3
            // zeros, "Layer 1" takes 8 and gets none.
            out.U8(static_cast<uint8_t>(name.size()));
            out.b.insert(out.b.end(), name.begin(), name.end());
            // The name field (length byte, name, pad) is a multiple of 4.
            for (size_t pad = (4 - (1 + name.size()) % 4) % 4; pad > 0; --pad)
                out.U8(0);
            out.Put32At(extraAt, static_cast<uint32_t>(out.b.size() - extraAt - 4));
        }
        out.Append(channels);
        out.U32(0);  // global layer mask information
        if (count > 0) {
            size_t section = out.b.size() - sectionAt - 4;
            if (section % 2 != 0) {
                out.U8(0);
                ++section;
            }
            out.Put32At(sectionAt, static_cast<uint32_t>(section));
            // The info length leaves out its own field and the four bytes of the global mask. When
            // a pad byte was added behind the mask, this length is one larger and takes in the
            // mask's first zero; the last four bytes are still zeros, so the mask length reads as
            // 0.
            out.Put32At(sectionAt + 4, static_cast<uint32_t>(section - 8));
            out.b[sectionAt + 8] = static_cast<uint8_t>(count >> 8);
            out.b[sectionAt + 9] = static_cast<uint8_t>(count);
        } else {
            // No layer has elements: all after the section's length field is cut off, and that
            // field is still 0.
            out.b.resize(sectionAt + 4);
        }
    }

    // The merged image: compression 1, every row's size plane by plane,
    // then the rows.
    const std::vector<uint8_t> merged = RenderBands(doc, supersample, resolution, stride, h, w, 1, area, allList.get());
    if (merged.empty())
        Raise(err::kMemory);
    const Planes planes = SplitAndPack(merged, h, w, stride, false);
    out.U16(planes.packed ? 1 : 0);
    if (planes.packed)
        for (const auto& counts : planes.counts)
            for (uint16_t c : counts)
                out.U16(c);
    for (const auto& data : planes.data)
        out.Append(data);

    // Out through a 16,384-byte buffer, or straight to the stream when the
    // buffer cannot be had.
    stream->Seek(0);
    OPtr<BufferedFilter> buffer;
    try {
        buffer = NewObject<BufferedFilter>();
        buffer->SetBufferSize(kPSDBufferBytes);
        buffer->SetSource(stream);
        buffer->SetMode(1);
    } catch (const ExceptionRec&) {
        buffer = nullptr;
    }
    if (buffer) {
        WriteAll(buffer.get(), out.b);
        // Passes on what is still in the buffer after the last Write; without it the end of the
        // file could be missing.
        buffer->Flush();
    } else {
        WriteAll(stream, out.b);
    }
}

}  // namespace iw
