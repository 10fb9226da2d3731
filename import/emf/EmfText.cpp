// The player's fonts and text records, placed as text columns, and its
// bitmap records, placed as embedded BMP images.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/DBIF.h"
#include "Core/Db/Cache.h"
#include "Core/Db/ImageImport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/Data.h"
#include "fonts/KVXFont.h"
#include "import/emf/EmfState.h"
#include "text/DBIFText.h"

namespace iw::emf {

namespace {

constexpr Fixed kColumnGutter = 18 * kFixedOne;
// Text attribute codes of the building interface.
constexpr int32_t kAttrFill = 0x40, kAttrMatrix = 68, kAttrScale = 1024;
constexpr uint16_t kFromLastInsertion = 0x8000;
// A font size the player accepts, in points.
constexpr int32_t kMaxFontSize = 16000;

// Assembles four little-endian bytes one at a time, so the pointer needs no alignment. The signed
// result matters to SelectFont, where heights may be negative. MakeBMP also uses it to read fields
// of a bitmap header. The caller must guarantee that four bytes are readable.
int32_t LogFontField(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

// Bit 0 is bold and bit 1 italic. Weight counts as bold only above 500, so 700 with italic gives
// 3, while a weight of exactly 500 without italic gives 0.
int16_t StyleOf(int32_t weight, bool italic) {
    if (italic)
        return static_cast<int16_t>(2 + (weight > 500 ? 1 : 0));
    return weight > 500 ? 1 : 0;
}

void MakeFontObject(FontState& f) {
    f.name = OPtr<MName>(MNameIntern(f.face));
    f.font = OPtr<KVXFont>(CreateKVXFont(12, f.name.get(), f.style, static_cast<Fixed>(f.size) * kFixedOne));
}

void UpdateMetrics(FontState& f) {
    const Fixed size = static_cast<Fixed>(f.size) * kFixedOne;
    f.ascent = f.font ? FixedMul(size, f.font->GetAscent()) : 0;
    f.descent = f.font ? FixedMul(size, f.font->GetDescent()) : 0;
}

// The angle arrives in tenths of a degree: 450 becomes 45.0 in 16.16. Anything beyond a full turn
// either way counts as no rotation. The matrix is rebuilt even for 0, so it always agrees with the
// escapement that PlaceText tests.
void SetEscapement(FontState& f, int32_t tenths) {
    f.escapement = tenths > 3600 || tenths < -3600 ? 0 : DoubleToFixed(tenths / 10.0);
    MtxSetRotate(f.rotation, f.escapement);
}

}  // namespace

void InitFont(PlayerState& s) {
    FontState& f = s.font;
    MName* name = DefaultFontName();
    f.face = name ? name->GetString() : std::string("Arial");
    f.size = 12;
    f.style = 0;
    SetEscapement(f, 0);
    MakeFontObject(f);
    // The default font is required: failure raises here, before metrics are computed. SelectFont
    // does not raise, and leaves zero metrics if its font cannot be made.
    if (!f.font)
        Raise(4);
    UpdateMetrics(f);
    s.textAlign = 0;
    s.textColor = s.backColor = 0;
}

// Reads the structure without bounds checks, so the caller must supply up to 92 bytes when
// wideName is set (28 plus 32 two-byte characters) and up to 60 otherwise.
void SelectFont(PlayerState& s, const uint8_t* logfont, bool wideName) {
    FontState& f = s.font;
    int32_t height = LogFontField(logfont), width = LogFontField(logfont + 4);
    const int32_t escapement = LogFontField(logfont + 8), weight = LogFontField(logfont + 16);
    const bool italic = logfont[20] != 0;
    // In these two modes the height is a relative distance that goes through the mapping, and the
    // shift drops its 16.16 fraction. In the other modes it is taken as it stands.
    if (s.mapMode == kMapIsotropic || s.mapMode == kMapAnisotropic)
        height = MapCoords(s, width, height, true).y >> 16;
    // Only the magnitude is used as the size. INT32_MIN has no positive counterpart, so it becomes
    // INT32_MAX, which the limit below then cuts to 16000. A height of 0 keeps the previous size,
    // or 24 if there was none.
    if (height < 0)
        height = height == INT32_MIN ? INT32_MAX : -height;
    if (height > 0)
        f.size = static_cast<int16_t>(std::min(height, kMaxFontSize));
    else if (f.size == 0)
        f.size = 24;
    SetEscapement(f, escapement);
    const int16_t style = StyleOf(weight, italic);
    // The face name: 32 characters, 16-bit from a font record, 8-bit for
    // the stock fonts; an empty one is Arial.
    std::string face;
    for (int i = 0; i < 32; ++i) {
        uint32_t c = wideName ? uint32_t{logfont[28 + 2 * i]} | uint32_t{logfont[29 + 2 * i]} << 8 : logfont[28 + i];
        if (c == 0)
            break;
        face.push_back(c < 256 ? static_cast<char>(c) : '?');
    }
    if (face.empty())
        face = "Arial";
    if (style != f.style || face != f.face || !f.font) {
        f.face = face;
        f.style = style;
        MakeFontObject(f);
    }
    // Needed even when the font object was kept, because the size may have changed without the
    // face or style changing.
    UpdateMetrics(f);
}

// Sums the measured pieces and drops the fraction, so 12.75 becomes 12. The piece limit keeps the
// length within int16_t: 40000 bytes are measured as 32767 and then 7233.
Fixed TextWidth(PlayerState& s, const std::string& bytes) {
    if (!s.font.font || bytes.empty())
        return 0;
    Fixed total = 0;
    // The measuring call takes at most 32767 bytes at a time.
    for (size_t at = 0; at < bytes.size(); at += 32767) {
        const size_t n = std::min<size_t>(32767, bytes.size() - at);
        total += s.font.font->MeasureText(static_cast<int16_t>(n), bytes.data() + at);
    }
    return total & ~0xFFFF;
}

namespace {

// The value 6 contains bit 2, so both bits must be tested before bit 2 alone. An align value of 30
// gives 1, and 2 gives 2.
int16_t TextAlignment(const PlayerState& s) {
    if ((s.textAlign & 6) == 6)
        return 1;
    if (s.textAlign & 2)
        return 2;
    return 0;
}

FixedPoint BaselineShift(const PlayerState& s, FixedPoint p) {
    const int a = s.textAlign & 0x11F;
    if (a == 8)
        p.y += s.font.descent;
    else if (a == 24)
        p.y += s.font.ascent - s.font.descent;
    else if (a == 0)
        p.y -= s.font.ascent;
    else
        p.y += s.font.ascent;
    return p;
}

// One text structure at offset within the record.
void PlaceText(PlayerState& s, const Record& r, size_t at, bool wide) {
    int32_t x = 0, y = 0;
    uint32_t count = 0, offset = 0;
    if (!r.I32(at, &x) || !r.I32(at + 4, &y) || !r.U32(at + 8, &count) || !r.U32(at + 12, &offset))
        return;
    // The string offset counts from the start of the record, not from this structure. An empty
    // string, or one that does not lie wholly inside the record, places nothing and raises
    // nothing.
    const size_t bytes = size_t{count} * (wide ? 2 : 1);
    if (count == 0 || !r.Has(offset, bytes))
        return;
    const FixedPoint point = BaselineShift(s, MapPoint(s, x, y));
    const int16_t kind = TextAlignment(s);
    std::u16string wideText;
    std::string narrow;
    // The narrow copy is always built because TextWidth measures bytes. For wide text it serves
    // only that purpose: a character above 255 is measured as '?', while the text appended keeps
    // the real character.
    for (uint32_t i = 0; i < count; ++i) {
        if (wide) {
            const char16_t c = static_cast<char16_t>(r.bytes[offset + 2 * i] | r.bytes[offset + 2 * i + 1] << 8);
            wideText.push_back(c);
            narrow.push_back(c < 256 ? static_cast<char>(c) : '?');
        } else {
            narrow.push_back(static_cast<char>(r.bytes[offset + i]));
        }
    }
    // The clamp keeps the value within int16_t for the column call and gives at least 1 when
    // nothing could be measured, as when there is no font.
    const int32_t width = std::clamp<int32_t>(TextWidth(s, narrow) >> 16, 1, 32000);
    DBIF& dbif = *s.dbif;
    DBIFNewTextColumn(dbif, point.x, point.y, kind, static_cast<int16_t>(width), 1, kColumnGutter);
    if (wide)
        DBIFTextAppendWide(dbif, wideText.data(), static_cast<int32_t>(wideText.size()));
    else
        DBIFTextAppend(dbif, static_cast<int32_t>(narrow.size()), narrow.data());
    DBIFTextSetRangeFont(dbif, s.font.face, static_cast<Fixed>(s.font.size) * kFixedOne, s.font.style, 0, 32000,
                         false);
    // The text colour, black included: a column starts without a fill,
    // and text without one would not show.
    {
        // The fill is built on the building stack, so it has to be fetched while it is on top and
        // coloured before Pop removes it. The attribute call then uses the fetched object.
        dbif.NewBasicFill(0);
        OPtr<Object> fill(dbif.PeekFileable(0));
        PushColor(s, ColorRefToRGB(s.textColor), true);
        dbif.Pop();
        DBIFSetTextAttr(dbif, kFromLastInsertion, kAttrFill, 0, nullptr, fill.get());
    }
    FixedMatrix m{};
    MtxSetTranslate(m, point.x, point.y);
    // The rotation is combined with the translation only when there is an angle. Working on a copy
    // leaves the font's own matrix unchanged for the next text.
    if (s.font.escapement != 0) {
        FixedMatrix rotated = s.font.rotation;
        MtxConcat(rotated, m);
    }
    DBIFSetTextAttr(dbif, kFromLastInsertion, kAttrMatrix, 0, &m);
    DBIFSetTextAttr(dbif, kFromLastInsertion, kAttrScale, kFixedOne);
    DBIFFitTextBlock(dbif, false, true, 0);
    EndShape(s, true);
}

// The bitmap of a record as a BMP file: the file header, then the record's
// bitmap header, colour table and bits. Raises 0 for the kinds that are not
// placed (compressed, 32 bits per pixel, no bitmap) and for a record that
// does not hold all the bytes its header asks for.
std::vector<uint8_t> MakeBMP(PlayerState& s, const Record& r, size_t infoField, uint32_t rop, bool* transparent) {
    // Four consecutive fields start at infoField: offset and size of the bitmap header, then
    // offset and size of the bits. Both offsets count from the start of the record.
    uint32_t infoAt = 0, infoSize = 0, bitsAt = 0, bitsSize = 0;
    if (!r.U32(infoField, &infoAt) || !r.U32(infoField + 4, &infoSize) || !r.U32(infoField + 8, &bitsAt) ||
        !r.U32(infoField + 12, &bitsSize))
        Raise(0);
    uint32_t headerSize = 0, compression = 0, imageSize = 0, used = 0;
    int32_t width = 0, height = 0;
    uint16_t bitCount = 0;
    // The order of the tests matters: 40 bytes are proved present before any header field is read.
    // Requiring a header of at least 40 bytes also keeps the later writes at offsets 20 to 35
    // inside the copied header.
    if (infoSize < 40 || !r.Has(infoAt, 40) || !r.U32(infoAt, &headerSize) || headerSize < 40 ||
        !r.Has(infoAt, headerSize) || !r.I32(infoAt + 4, &width) || !r.I32(infoAt + 8, &height) ||
        !r.U16(infoAt + 14, &bitCount) || !r.U32(infoAt + 16, &compression) || !r.U32(infoAt + 20, &imageSize) ||
        !r.U32(infoAt + 32, &used))
        Raise(0);
    if (compression != 0 || bitCount == 32 || width <= 0 || height == 0 || height == INT32_MIN)
        Raise(0);
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24)
        Raise(0);
    // A count of 0 means a full table for up to 8 bits per pixel, so 4 bits gives 16 entries of
    // four bytes. Deeper bitmaps then have no table.
    uint64_t colors = used;
    if (colors == 0)
        colors = bitCount <= 8 ? (uint64_t{1} << bitCount) : 0;
    if (bitCount == 24 && used == 0)
        colors = 0;
    // A negative height is accepted, and its magnitude gives the number of rows. Rows are padded
    // to four bytes: 10 pixels at 24 bits need 30 bytes and take 32. The arithmetic is 64-bit so
    // that large dimensions cannot wrap before the checks.
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -int64_t{height} : height);
    const uint64_t rowBytes = (uint64_t{static_cast<uint32_t>(width)} * bitCount + 31) / 32 * 4;
    const uint64_t computed = rowBytes * rows;
    const uint64_t size = imageSize != 0 ? imageSize : computed;
    // Every byte copied must lie inside the record; shorter data is no
    // picture.
    if (!r.Has(infoAt, headerSize + colors * 4) || size < computed || !r.Has(bitsAt, size) || size > 0x7FFF0000u)
        Raise(0);
    // The bits follow the 14-byte file header, the bitmap header and the table: a 40-byte header
    // with 256 colours puts them at 1078.
    const uint64_t bitsOffset = 14 + headerSize + colors * 4;
    const uint64_t total = bitsOffset + size;
    if (total > 0x7FFFFFFFu)
        Raise(err::kMemory);
    std::vector<uint8_t> bmp;
    bmp.reserve(static_cast<size_t>(total));
    auto put32 = [&](uint64_t v) {
        for (int i = 0; i < 4; ++i)
            bmp.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    bmp.push_back('B');
    bmp.push_back('M');
    put32(total);
    put32(0);
    put32(bitsOffset);
    bmp.insert(bmp.end(), r.bytes + infoAt, r.bytes + infoAt + headerSize + colors * 4);
    // This pointer goes into the vector's storage, so nothing may reallocate the vector while it
    // is used. The full size was reserved above, and the bits are appended only after the last
    // write through it.
    uint8_t* header = bmp.data() + 14;
    auto set32 = [](uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The colours-used field names the table written.
    set32(header + 32, static_cast<uint32_t>(colors));
    if (imageSize == 0)
        set32(header + 20, static_cast<uint32_t>(computed));
    // A resolution of zero, in pixels per metre, is replaced by 2834, which is about 72 per inch.
    // The same holds for the vertical field below.
    if (LogFontField(header + 24) == 0)
        set32(header + 24, 2834);
    if (LogFontField(header + 28) == 0)
        set32(header + 28, 2834);
    // A two-colour bitmap takes the current text colour as entry 0 and the background colour as
    // entry 1, replacing the record's table. Colours hold red in the low byte, but table entries
    // start with blue, so text colour 0x0000FF is written as 0, 0, 255, 0.
    if (bitCount == 1 && colors == 2) {
        uint8_t* table = header + headerSize;
        for (int i = 0; i < 2; ++i) {
            const uint32_t c = i == 0 ? s.textColor : s.backColor;
            table[4 * i] = static_cast<uint8_t>(c >> 16);
            table[4 * i + 1] = static_cast<uint8_t>(c >> 8);
            table[4 * i + 2] = static_cast<uint8_t>(c);
            table[4 * i + 3] = 0;
        }
    }
    bmp.insert(bmp.end(), r.bytes + bitsAt, r.bytes + bitsAt + size);
    *transparent = bitCount == 1 && rop == 0xEE0086;
    return bmp;
}

void PlaceBitmap(PlayerState& s, const Record& r, size_t xy, size_t wh, size_t infoField, uint32_t rop) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (!r.I32(xy, &x) || !r.I32(xy + 4, &y) || !r.I32(wh, &w) || !r.I32(wh + 4, &h))
        return;
    bool transparent = false;
    // Built before the placed image is created, so a refused bitmap raises before this method has
    // put anything on the building stack.
    const std::vector<uint8_t> bmp = MakeBMP(s, r, infoField, rop, &transparent);
    DBIF& dbif = *s.dbif;
    dbif.NewPlacedImage(transparent ? 1 : 0, FixedRect{});
    auto* image = ObjectCast<ImageImport>(dbif.Peek(0, classid::kObject));
    if (!image)
        Raise(0);
    OPtr<DataList> data(NewDataList(0));
    data->WriteBytes(0, static_cast<int32_t>(bmp.size()), bmp.data());
    image->SetData(data.get());
    const int64_t top = int64_t{y} + h, bottom = int64_t{y} + 2 * int64_t{h};
    // The sums are made in 64 bits and then held to the 32-bit range, so extreme coordinates stop
    // at the limit: x of 2147483647 plus a width of 10 stays 2147483647.
    auto held = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    image->SetBounds(MapRect(s, x, held(top), held(int64_t{x} + w), held(bottom)));
    // Loaded now: the picture is made from the bytes, and bytes that make
    // no picture skip the record.
    image->PurgeData(true);
    if (!image->GetPreview(false))
        Raise(0);
    dbif.PushBlack();
    dbif.ApplyColor(0);
    EndShape(s, true);
}

}  // namespace

// True means the type is known, not that something was drawn: a known record too short to read
// still answers true. Bitmap records that cannot be placed leave by a raise instead.
bool PlayTextOrBitmapRecord(PlayerState& s, const Record& r) {
    uint32_t rop = 0, texts = 0;
    switch (r.type) {
    case 22:
        r.U16(8, &s.textAlign);
        return true;
    case 83:
    case 84:
        PlaceText(s, r, 36, r.type == 84);
        return true;
    case 96:
    case 97:
        if (!r.U32(36, &texts))
            return true;
        // The count comes from the record, so each 40-byte structure must also fit before it is
        // read. The third one, for example, starts at 120. The loop ends at the first that does
        // not fit.
        for (uint32_t i = 0; i < texts && r.Has(40 + size_t{i} * 40, 40); ++i)
            PlaceText(s, r, 40 + size_t{i} * 40, r.type == 97);
        return true;
    case 81:
        if (r.U32(68, &rop))
            PlaceBitmap(s, r, 24, 72, 48, rop);
        return true;
    case 76:
    case 77:
    case 78:
        if (r.U32(40, &rop))
            PlaceBitmap(s, r, 24, 32, 84, rop);
        return true;
    case 79:
        // No operation code is read for types 79 and 80. The constant passed differs from the one
        // MakeBMP tests for, so these images are never marked transparent.
        PlaceBitmap(s, r, 24, 56, 96, 0xCC0020);
        return true;
    case 80:
        PlaceBitmap(s, r, 24, 40, 48, 0xCC0020);
        return true;
    default:
        return false;
    }
}

}  // namespace iw::emf
