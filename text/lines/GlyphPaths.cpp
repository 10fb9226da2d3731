/*
 * Turns one character or glyph of a font into closed Bezier paths by drawing it with the pen calls
 * of a document-building interface. A character goes through the face's native outline buffer,
 * which WalkNativeOutline replays as pen calls; a glyph index takes an outline already parsed into
 * contours and pieces. Both routes raise quadratic curves to cubics with QuadToCubic and scale
 * from the 1000-unit em to the font's size. The pen needs the order begin, move, segments, close,
 * end, and the finished paths must be retained before the local builder is destroyed. Errors
 * inside the character route travel as ExceptionRec until CharToPaths turns them into null.
 */
#include "text/lines/GlyphPaths.h"

#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/DBIF.h"
#include "Core/Db/Element.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Render/CIwFont.h"
#include "fonts/KVXFont.h"
#include "platform/font.h"

namespace iw {

namespace glyphpaths_detail {

// The hook is set as a side effect of initializing this constant, whose value nothing reads.
// Static initializers of other source files run in no fixed order relative to this one, so they
// cannot count on the hook.
[[maybe_unused]] const bool kInstalled = [] {
    SetCharToPathsHook(CharToPaths);
    return true;
}();

constexpr int32_t kNoOutline = 2007;
constexpr int32_t kNoFace = -108;
constexpr int32_t kEmUnits = 1000;
constexpr uint32_t kHeaderBytes = 16;  // byte size, type, start point
constexpr uint32_t kRecordBytes = 4;   // type, point count
constexpr uint32_t kPointBytes = 8;
constexpr uint16_t kLineRecord = 1;

int32_t ReadI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A reference whose family name has no leading "@" (the vertical form is
// used only in the CJK editions): the reference itself, or a new one.
OPtr<KVXFont> WithoutVerticalPrefix(KVXFont* font) {
    const std::string family = font->GetFamilyText();
    if (family.empty() || family[0] != '@')
        return OPtr<KVXFont>(font);
    // Style and size carry over because the callers scale by the size of the reference returned
    // here.
    return OPtr<KVXFont>(NewKVXFont(MNameIntern(family.substr(1)), font->GetStyle(), font->GetSize()));
}

// The face's platform font with a 1000-unit em; empty when there is none.
plat::Font EmFont(KVXFont* font) {
    CIwFont* face = nullptr;
    font->GetFont(&face);
    plat::Font handle;
    if (!face)
        return handle;
    face->GetFontHandle(kEmUnits, &handle);
    ReleaseObj(face);
    return handle;
}

}  // namespace glyphpaths_detail

using namespace glyphpaths_detail;

// The sum is taken in 64 bits, since two large coordinates would overflow a Fixed, and the halving
// truncates toward zero: -3 and -4 give -3.
FixedPoint QuadMidpoint(FixedPoint p, FixedPoint q) {
    return FixedPoint{static_cast<Fixed>((static_cast<int64_t>(p.x) + q.x) / 2),
                      static_cast<Fixed>((static_cast<int64_t>(p.y) + q.y) / 2)};
}

// Raises the degree: c1 is p0 + 2/3 (p1 - p0), and c2 is c1 + (p2 - p0) / 3. With x values 0, 30
// and 60, c1 is 20 and c2 is 20 + 20 = 40. Either output may be null.
void QuadToCubic(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint* c1, FixedPoint* c2) {
    const auto third = [](int64_t v) { return static_cast<Fixed>(v / 3); };
    const FixedPoint a{p0.x + third(2 * (static_cast<int64_t>(p1.x) - p0.x)),
                       p0.y + third(2 * (static_cast<int64_t>(p1.y) - p0.y))};
    if (c1)
        *c1 = a;
    if (c2)
        *c2 = FixedPoint{a.x + third(static_cast<int64_t>(p2.x) - p0.x), a.y + third(static_cast<int64_t>(p2.y) - p0.y)};
}

void WalkNativeOutline(DBIF* dbif, const uint8_t* buffer, uint32_t size, Fixed pointSize) {
    if (!dbif || !buffer)
        return;
    const auto scaled = [pointSize](const uint8_t* p) {
        // Both factors are 16.16, so the 64-bit product carries 32 fraction bits, and the divisor
        // takes 16 of them away along with the em. The value 500.0 at 12 points gives 6.0 points.
        const auto one = [pointSize](int32_t v) {
            return static_cast<Fixed>(static_cast<int64_t>(v) * pointSize / (static_cast<int64_t>(kEmUnits) << 16));
        };
        return FixedPoint{one(ReadI32(p)), one(ReadI32(p + 4))};
    };
    uint32_t at = 0;
    // The subtraction cannot wrap, because at moves on by a byte count already checked against
    // what is left. A tail shorter than a header ends the walk.
    while (size - at >= kHeaderBytes) {
        const uint32_t bytes = static_cast<uint32_t>(ReadI32(buffer + at));
        // The lower bound guarantees progress; a negative size reads as a huge unsigned number and
        // fails the upper one.
        if (bytes < kHeaderBytes || bytes > size - at)
            return;  // the polygon would reach beyond the buffer
        const uint32_t end = at + bytes;
        FixedPoint current = scaled(buffer + at + 8);
        dbif->PenMoveTo(current.x, current.y);
        uint32_t p = at + kHeaderBytes;
        while (end - p >= kRecordBytes) {
            const uint16_t type = ReadU16(buffer + p);
            const uint32_t count = ReadU16(buffer + p + 2);
            // With 20 bytes left in the polygon a record can hold (20 - 4) / 8 = 2 points.
            if (count == 0 || count > (end - p - kRecordBytes) / kPointBytes)
                return;  // the record would reach beyond its polygon
            const uint8_t* points = buffer + p + kRecordBytes;
            // Any type other than 1 is walked as a quadratic spline; with a single point it draws
            // nothing, but its bytes are still skipped.
            if (type == kLineRecord) {
                for (uint32_t i = 0; i < count; ++i) {
                    current = scaled(points + i * kPointBytes);
                    dbif->PenLineTo(current.x, current.y);
                }
            } else if (count >= 2) {
                // Quadratic spline: on-curve points between the controls.
                for (uint32_t i = 0; i + 1 < count; ++i) {
                    const FixedPoint control = scaled(points + i * kPointBytes);
                    const FixedPoint next = scaled(points + (i + 1) * kPointBytes);
                    // Points A, B, C give two curves: control A ending midway between A and B,
                    // then control B ending at C itself.
                    const FixedPoint to = i + 2 < count ? QuadMidpoint(control, next) : next;
                    FixedPoint c1{}, c2{};
                    QuadToCubic(current, control, to, &c1, &c2);
                    dbif->PenCurveTo(c1.x, c1.y, c2.x, c2.y, to.x, to.y);
                    current = to;
                }
            }
            p += kRecordBytes + count * kPointBytes;
        }
        dbif->PenClose();
        at = end;
    }
}

// The face's character of a glyph code: a single byte is the code page's
// byte; a double-byte code is the two bytes (lead byte high) of the font's
// double-byte character set, or, in a font of another set, the Unicode
// character itself (the presentation forms shaping gives). 0 for a pair the
// character set does not hold.
uint32_t GlyphPathsFaceCode(KVXFont* font, uint16_t code) {
    if (code <= 0xFF)
        return code;
    int32_t charset = 0;
    if (font && font->IsDbcs(&charset)) {
        return CodePageToUnicode(charset, code);
    }
    return code;
}

bool IsTrueTypeFont(KVXFont* font) {
    if (!font)
        return false;
    OPtr<KVXFont> bound = WithoutVerticalPrefix(font);
    const plat::Font handle = EmFont(bound.get());
    return !handle.empty() && handle.isVector();
}

Object* TrueTypeCharToPaths(KVXFont* font, uint16_t code) {
    if (!font)
        Raise(kNoFace);
    OPtr<KVXFont> bound = WithoutVerticalPrefix(font);
    const plat::Font handle = EmFont(bound.get());
    if (handle.empty())
        Raise(kNoFace);
    const uint32_t character = GlyphPathsFaceCode(bound.get(), code);
    if (character == 0)
        Raise(kNoOutline);
    // The call without a buffer asks for the byte count. Zero is a valid answer, an outline
    // without contours, and leads to a null result instead of an exception.
    const int32_t size = handle.nativeOutline(character, nullptr, 0);
    if (size < 0)
        Raise(kNoOutline);
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    if (size > 0 && handle.nativeOutline(character, buffer.data(), static_cast<uint32_t>(size)) != size)
        Raise(kNoOutline);
    // The destructor frees the interface on a normal return and while an exception unwinds.
    struct Builder {
        DBIF* dbif = DBIFCreate(nullptr);
        ~Builder() { DBIFDestroy(dbif); }
    } builder;
    builder.dbif->PenBegin(true);
    WalkNativeOutline(builder.dbif, buffer.data(), static_cast<uint32_t>(buffer.size()), bound->GetSize());
    Element* paths = builder.dbif->PenEnd();
    if (!paths || paths->GetCount() == 0)
        return nullptr;
    return RetainObj(paths);
}

Object* AtmCharToPaths(KVXFont*, uint16_t) { return nullptr; }

Object* CharToPaths(KVXFont* font, uint16_t code) {
    if (!font)
        return nullptr;
    Object* result = nullptr;
    try {
        result = IsTrueTypeFont(font) ? TrueTypeCharToPaths(font, code) : AtmCharToPaths(font, code);
    } catch (const ExceptionRec&) {
        result = nullptr;
    }
    // A null from the first attempt, whether from an exception or an empty outline, leads to one
    // more try by the TrueType route, whose answer is final. A space therefore goes through that
    // route twice.
    if (result)
        return result;
    try {
        return TrueTypeCharToPaths(font, code);
    } catch (const ExceptionRec&) {
        return nullptr;
    }
}

Object* GlyphOutlinePaths(KVXFont* font, uint16_t code) { return CharToPaths(font, code); }

Object* GlyphIndexToPaths(KVXFont* font, uint32_t glyph) {
    if (!font || glyph == 0)
        return nullptr;
    OPtr<KVXFont> bound = WithoutVerticalPrefix(font);
    const plat::Font handle = EmFont(bound.get());
    plat::GlyphOutline outline;
    if (handle.empty() || !handle.glyphOutlineOfGlyph(glyph, &outline) || outline.contours.empty())
        return nullptr;
    // The outline is in pixels of a 1000-pixel em: a point v stands at
    // v x size / 1000.
    const double scale = FixedToDouble(bound->GetSize()) / kEmUnits;
    const auto at = [scale](const plat::GlyphOutline::Point& p) {
        return FixedPoint{DoubleToFixed(p.x * scale), DoubleToFixed(p.y * scale)};
    };
    struct Builder {
        DBIF* dbif = DBIFCreate(nullptr);
        ~Builder() { DBIFDestroy(dbif); }
    } builder;
    try {
        builder.dbif->PenBegin(true);
        for (const plat::GlyphOutline::Contour& contour : outline.contours) {
            FixedPoint current = at(contour.start);
            builder.dbif->PenMoveTo(current.x, current.y);
            for (const plat::GlyphOutline::Piece& piece : contour.pieces) {
                using Kind = plat::GlyphOutline::Kind;
                // The kind decides how many points are read: one for a line, two for a conic
                // (control, end), three for a cubic. current must follow the end point, because a
                // conic needs its start to be raised to a cubic.
                if (piece.kind == Kind::Line) {
                    current = at(piece.points[0]);
                    builder.dbif->PenLineTo(current.x, current.y);
                } else if (piece.kind == Kind::Conic) {
                    const FixedPoint to = at(piece.points[1]);
                    FixedPoint c1{}, c2{};
                    QuadToCubic(current, at(piece.points[0]), to, &c1, &c2);
                    builder.dbif->PenCurveTo(c1.x, c1.y, c2.x, c2.y, to.x, to.y);
                    current = to;
                } else {
                    const FixedPoint c1 = at(piece.points[0]), c2 = at(piece.points[1]);
                    current = at(piece.points[2]);
                    builder.dbif->PenCurveTo(c1.x, c1.y, c2.x, c2.y, current.x, current.y);
                }
            }
            builder.dbif->PenClose();
        }
    } catch (const ExceptionRec&) {
        return nullptr;
    }
    Element* paths = builder.dbif->PenEnd();
    if (!paths || paths->GetCount() == 0)
        return nullptr;
    return RetainObj(paths);
}

}  // namespace iw
