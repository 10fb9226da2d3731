/*
 * Turns glyph outlines into a PostScript Type 1 font program, written to a stream as it goes.
 * GenerateType1FromOutlines drives it: the clear header, one charstring for each present code,
 * then the trailer. A charstring is gathered as plain bytes, encrypted with its own key, encrypted
 * again with the eexec key and sent out as hex digits. Both keys and the pending hex line live in
 * the writer, so the order of calls is fixed: the header starts the encrypted part and the trailer
 * flushes and ends it.
 */
#include "fonts/Type1Writer.h"

#include <cstdio>
#include <cstring>

#include "Core/Object/MStream.h"
#include "Core/Render/CIwFont.h"
#include "platform/font.h"

namespace iw {

namespace {

constexpr size_t kHexLineDigits = 196;

// 16.16 to whole units, rounded.
int32_t T1WholeUnits(int32_t fixed) {
    // Adding one half before the shift rounds halves upward: 0x18000 (1.5) gives 2, -0x18000 gives
    // -1. The sum is 64-bit because a value near the top of the range would overflow 32 bits.
    return static_cast<int32_t>((static_cast<int64_t>(fixed) + 0x8000) >> 16);
}

int32_t T1ReadLe32(const uint8_t* p) {
    // The bytes are widened to unsigned first, as a top byte of 0x80 or more shifted by 24 does
    // not fit a signed int.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

uint16_t T1ReadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

struct T1Point {
    int32_t x = 0, y = 0;  // 16.16
};

T1Point T1Midpoint(T1Point a, T1Point b) {
    return {static_cast<int32_t>((static_cast<int64_t>(a.x) + b.x) / 2),
            static_cast<int32_t>((static_cast<int64_t>(a.y) + b.y) / 2)};
}

// The cubic control points of the quadratic piece p0, q, e.
void T1QuadToCubic(T1Point p0, T1Point q, T1Point e, T1Point* c1, T1Point* c2) {
    // A quadratic curve equals the cubic whose control points lie two thirds of the way from each
    // end to q. With p0.x = 0, q.x = 3 and e.x = 6, c1.x is 2 and c2.x is 2 + 6 / 3 = 4.
    c1->x = static_cast<int32_t>(p0.x + 2 * (static_cast<int64_t>(q.x) - p0.x) / 3);
    c1->y = static_cast<int32_t>(p0.y + 2 * (static_cast<int64_t>(q.y) - p0.y) / 3);
    c2->x = static_cast<int32_t>(c1->x + (static_cast<int64_t>(e.x) - p0.x) / 3);
    c2->y = static_cast<int32_t>(c1->y + (static_cast<int64_t>(e.y) - p0.y) / 3);
}

// Walks a GGO_NATIVE buffer into the charstring: moves, lines and curves
// relative to the last whole-unit point, so rounding never accumulates.
void T1WriteOutline(Type1Writer& w, const uint8_t* data, size_t size) {
    // Starting at (0, 0) matches the point hsbw sets only for a side bearing of 0, which
    // GenerateType1FromOutlines passes. The point carries over from contour to contour, because a
    // Type 1 closepath does not move it.
    int32_t curX = 0, curY = 0;  // whole units
    auto to = [&](T1Point p, int32_t* dx, int32_t* dy) {
        const int32_t x = T1WholeUnits(p.x), y = T1WholeUnits(p.y);
        *dx = x - curX;
        *dy = y - curY;
        curX = x;
        curY = y;
    };
    size_t at = 0;
    while (at + 16 <= size) {
        const uint32_t contourBytes = static_cast<uint32_t>(T1ReadLe32(data + at));
        // The byte count includes the 16-byte contour header. A count of 0 would loop forever and
        // one beyond the buffer would read past it, so either ends the walk and keeps the contours
        // already written.
        if (contourBytes < 16 || contourBytes > size - at)
            break;
        const size_t end = at + contourBytes;
        T1Point current{T1ReadLe32(data + at + 8), T1ReadLe32(data + at + 12)};
        int32_t dx, dy;
        to(current, &dx, &dy);
        w.CharstringMoveTo(dx, dy);
        size_t rec = at + 16;
        while (rec + 4 <= end) {
            const uint16_t type = T1ReadLe16(data + rec);
            const uint16_t count = T1ReadLe16(data + rec + 2);
            const size_t recBytes = 4 + 8 * static_cast<size_t>(count);
            // A record cut by the end of its contour is dropped; the contour is still closed with
            // the pieces it has.
            if (recBytes > end - rec)
                break;
            std::vector<T1Point> pts(count);
            for (uint16_t i = 0; i < count; ++i)
                pts[i] = {T1ReadLe32(data + rec + 4 + 8 * i), T1ReadLe32(data + rec + 8 + 8 * i)};
            if (type == 2) {
                for (size_t i = 0; i + 1 < pts.size(); ++i) {
                    const T1Point q = pts[i];
                    T1Point e;
                    // All points but the last are control points, and the curve passes through the
                    // midpoint of two neighbours. Points A, B, C give one piece with control A
                    // ending at mid(A, B) and one with control B ending at C; the extra increment
                    // then ends the loop.
                    if (i + 2 < pts.size()) {
                        e = T1Midpoint(pts[i], pts[i + 1]);
                    } else {
                        e = pts[i + 1];
                        ++i;
                    }
                    T1Point c1, c2;
                    T1QuadToCubic(current, q, e, &c1, &c2);
                    int32_t d1x, d1y, d2x, d2y, d3x, d3y;
                    // The order matters: each call moves the last point, and each pair of a curve
                    // is relative to the point before it.
                    to(c1, &d1x, &d1y);
                    to(c2, &d2x, &d2y);
                    to(e, &d3x, &d3y);
                    w.CharstringCurveTo(d1x, d1y, d2x, d2y, d3x, d3y);
                    // The unrounded end starts the next piece, so control points are computed in
                    // 16.16 and only the written deltas are rounded.
                    current = e;
                }
            } else {
                for (const T1Point& p : pts) {
                    to(p, &dx, &dy);
                    w.CharstringLineTo(dx, dy);
                    current = p;
                }
            }
            rec += recBytes;
        }
        w.CharstringClosePath();
        at = end;
    }
}

}  // namespace

void Type1Writer::CharstringPutNumber(int32_t v) {
    if (v >= -107 && v <= 107) {
        CharstringPutByte(static_cast<uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        // The distance past 107 is split in base 256, high part in the first byte: 1000 leaves
        // 892, written as 250, 124, and -1000 becomes 254, 124.
        CharstringPutByte(static_cast<uint8_t>((v - 108) / 256 + 247));
        CharstringPutByte(static_cast<uint8_t>((v - 108) % 256));
    } else if (v >= -1131 && v <= -108) {
        CharstringPutByte(static_cast<uint8_t>((-v - 108) / 256 + 251));
        CharstringPutByte(static_cast<uint8_t>((-v - 108) % 256));
    } else {
        // The unsigned copy keeps the two's complement bits: -2000 is written as 255, then 255,
        // 255, 248, 48.
        const uint32_t u = static_cast<uint32_t>(v);
        CharstringPutByte(255);
        CharstringPutByte(static_cast<uint8_t>(u >> 24));
        CharstringPutByte(static_cast<uint8_t>(u >> 16));
        CharstringPutByte(static_cast<uint8_t>(u >> 8));
        CharstringPutByte(static_cast<uint8_t>(u));
    }
}

void Type1Writer::CharstringHsbw(int32_t sbx, int32_t wx) {
    CharstringPutNumber(sbx);
    CharstringPutNumber(wx);
    CharstringPutByte(13);
}

void Type1Writer::CharstringMoveTo(int32_t dx, int32_t dy) {
    CharstringPutNumber(dx);
    CharstringPutNumber(dy);
    CharstringPutByte(21);
}

void Type1Writer::CharstringLineTo(int32_t dx, int32_t dy) {
    CharstringPutNumber(dx);
    CharstringPutNumber(dy);
    CharstringPutByte(5);
}

void Type1Writer::CharstringCurveTo(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t dx3,
                                    int32_t dy3) {
    for (int32_t v : {dx1, dy1, dx2, dy2, dx3, dy3})
        CharstringPutNumber(v);
    CharstringPutByte(8);
}

void Type1Writer::BeginCharstring(int32_t code, int32_t sbx, int32_t wx) {
    charstring_.clear();
    char text[24];
    std::snprintf(text, sizeof text, "/MT%d ", code);
    EexecWriteText(text);
    // A reader drops the first four bytes after decrypting, so without this filler it would lose
    // the start of hsbw.
    for (int i = 0; i < 4; ++i)
        CharstringPutByte(0);
    CharstringHsbw(sbx, wx);
}

void Type1Writer::EndCharstring() {
    if (charstring_.empty() || charstring_.back() != 14)
        CharstringPutByte(14);
    // Each charstring is decrypted on its own, so the key starts afresh for every glyph.
    charstringKey_ = 4330;
    char text[24];
    // The count covers the four lead bytes too. The single blank after RD only separates, and
    // exactly this many bytes must follow it.
    std::snprintf(text, sizeof text, "%zu RD ", charstring_.size());
    EexecWriteText(text);
    for (uint8_t b : charstring_)
        EexecWriteByte(CharstringEncryptByte(b));
    EexecWriteText(" ND\n");
}

uint8_t Type1Writer::EexecEncryptByte(uint8_t p) {
    const uint8_t c = static_cast<uint8_t>(p ^ (eexecKey_ >> 8));
    // The encrypted byte feeds the next key, so each byte must pass through once and in output
    // order. The cast keeps the key modulo 65536.
    eexecKey_ = static_cast<uint16_t>((c + eexecKey_) * 52845u + 22719u);
    return c;
}

uint8_t Type1Writer::CharstringEncryptByte(uint8_t p) {
    const uint8_t c = static_cast<uint8_t>(p ^ (charstringKey_ >> 8));
    charstringKey_ = static_cast<uint16_t>((c + charstringKey_) * 52845u + 22719u);
    return c;
}

void Type1Writer::EexecWriteText(std::string_view text) {
    for (char ch : text)
        EexecWriteByte(static_cast<uint8_t>(ch));
}

void Type1Writer::EexecWriteByte(uint8_t b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const uint8_t c = EexecEncryptByte(b);
    HexLinePutChar(kHex[c >> 4]);
    HexLinePutChar(kHex[c & 15]);
}

void Type1Writer::HexLinePutChar(char c) {
    // A full line goes out only when another digit arrives, so the last line waits for
    // FlushHexLine even when it is full.
    if (hexLine_.size() >= kHexLineDigits) {
        hexLine_ += "\n\r";
        WriteText(hexLine_);
        hexLine_.clear();
    }
    hexLine_.push_back(c);
}

void Type1Writer::FlushHexLine() {
    if (hexLine_.empty())
        return;
    hexLine_ += "\n\r";
    WriteText(hexLine_);
    hexLine_.clear();
}

void Type1Writer::BeginEexec() {
    hexLine_.clear();
    eexecKey_ = 55665;
    for (int i = 0; i < 4; ++i)
        EexecWriteByte(0x30);
}

void Type1Writer::WriteText(std::string_view text) {
    if (text.empty())
        return;
    int32_t count = static_cast<int32_t>(text.size());
    out_->Write(&count, text.data());
}

void Type1Writer::WriteType1Header(std::string_view name, const std::bitset<256>& present) {
    std::string head;
    head += "%%BeginFont: ";
    head += name;
    head += "\n11 dict begin\n/FontName (";
    head += name;
    head +=
        ") def\n/FontType 1 def\n/PaintType 0 def\n/FontMatrix [0.001 0 0 0.001 0 0] def\n"
        "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for def\n";
    int entries = 0;
    for (int i = 0; i < 256; ++i) {
        if (!present[static_cast<size_t>(i)])
            continue;
        char entry[48];
        ++entries;
        // These glyph names must match the ones BeginCharstring writes, or the code would show
        // .notdef.
        std::snprintf(entry, sizeof entry, "Encoding %d /MT%d put%s", i, i, entries % 6 == 0 ? "\n" : " ");
        head += entry;
    }
    head += "/FontBBox {0 -200 1000 1000 } def\ncurrentdict end currentfile eexec\n";
    WriteText(head);
    // The clear text must be on the stream before this; from here up to the trailer's flush, text
    // goes through the cipher.
    BeginEexec();
    // The 257 CharStrings entries are the 256 possible codes and .notdef.
    EexecWriteText(
        "dup /Private 8 dict dup begin\n"
        "/RD {string currentfile exch readstring pop} executeonly def\n"
        "/ND {noaccess def} executeonly def\n"
        "/NP {noaccess put} executeonly def\n"
        "/BlueValues [ ] def\n"
        "/MinFeature {16 16} def\n"
        "/password 5839 def\n"
        "2 index /CharStrings 257 dict dup begin\n");
}

void Type1Writer::WriteType1Trailer() {
    // BeginCharstring would name the glyph after a code, so .notdef is started by hand. Its shape
    // is a box 300 units square, from x = 50 to 350 in a width of 400.
    charstring_.clear();
    EexecWriteText("/.notdef ");
    for (int i = 0; i < 4; ++i)
        CharstringPutByte(0);
    CharstringHsbw(50, 400);
    CharstringMoveTo(0, 0);
    CharstringLineTo(0, 300);
    CharstringLineTo(300, 0);
    CharstringLineTo(0, -300);
    CharstringLineTo(-300, 0);
    CharstringClosePath();
    EndCharstring();
    EexecWriteText(
        " end end\n"
        "readonly put\n"
        "noaccess put\n"
        "dup /FontName get exch definefont pop\n"
        "mark currentfile closefile\n");
    // The pending digits must go out before the plain zeros, which bypass the hex line.
    FlushHexLine();
    std::string zeros;
    for (int i = 0; i < 8; ++i)
        zeros += std::string(54, '0') + "\n";
    // Zeros read after closefile land on the stack above the mark, and cleartomark removes them
    // with it.
    zeros += "cleartomark\n";
    WriteText(zeros);
}

std::string MakeGeneratedFontName(std::string_view familyName, int16_t style) {
    std::string name = "Gen_";
    name += familyName.substr(0, 255);
    static constexpr const char* kSuffix[] = {"", "_Bold", "_Italic", "_BoldItalic"};
    // Any other style gets no suffix, which also keeps the index inside the table. "Times New
    // Roman" in style 3 becomes "Gen_Times-New-Roman_BoldItalic".
    if (style >= 1 && style <= 3)
        name += kSuffix[style];
    for (char& c : name)
        if (c == ' ')
            c = '-';
    return name;
}

bool GenerateType1FromOutlines(const plat::Font& font, MStream* stream, std::string_view name) {
    if (font.empty() || !stream)
        return false;
    // The codes are gathered first because the header lists them in Encoding before any glyph is
    // written, and so that a font with none leaves the stream untouched.
    std::bitset<256> present;
    for (uint32_t code = 0; code < 256; ++code)
        if (font.nativeOutline(code, nullptr, 0) >= 0)
            present.set(code);
    if (present.none())
        return false;
    Type1Writer w(stream);
    w.WriteType1Header(name, present);
    std::vector<uint8_t> buffer;
    for (uint32_t code = 0; code < 256; ++code) {
        if (!present[code])
            continue;
        const int32_t need = font.nativeOutline(code, nullptr, 0);
        int32_t got = 0;
        // A size of 0 is an empty glyph such as a blank: it gets no path but still a charstring
        // with its advance.
        if (need > 0) {
            buffer.assign(static_cast<size_t>(need), 0);
            got = font.nativeOutline(code, buffer.data(), static_cast<uint32_t>(need));
            if (got < 0)
                got = 0;  // counts as a glyph without an outline
        }
        const int32_t advance = font.advance(code);
        w.BeginCharstring(static_cast<int32_t>(code), 0, advance < 0 ? 0 : advance);
        if (got > 0)
            T1WriteOutline(w, buffer.data(), static_cast<size_t>(std::min(got, need)));
        w.EndCharstring();
    }
    w.WriteType1Trailer();
    return true;
}

bool GenerateType1FromTrueType(CIwFont* face, MStream* stream, std::string_view name) {
    if (!face)
        return false;
    plat::Font font;
    // An em of 1000 matches the 0.001 FontMatrix in the header, so one outline unit is one
    // charstring unit.
    if (face->GetFontHandle(1000, &font) != 0 || font.empty())
        return false;
    return GenerateType1FromOutlines(font, stream, name);
}

}  // namespace iw
