#pragma once
// The Type 1 font writer: builds a Type 1 font program (clear-text header,
// eexec-encrypted private part as hex lines, charstrings of glyphs named
// "MT" + character code) from glyph outlines, for faces whose font program
// cannot be copied into a PostScript job (TrueType faces, pseudo fonts).
//
// The writer keeps its state in the object, so one writer makes one font;
// everything goes to the MStream given at construction through its Write.
// A charstring grows as long as the glyph needs (its byte count is written
// with it), so a glyph of any size is written whole.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class Font;
}

namespace iw {

class CIwFont;
class MStream;

class Type1Writer {
public:
    explicit Type1Writer(MStream* out) : out_(out) {}

    // --- Charstring building (plain bytes of the glyph being built)
    void CharstringPutByte(uint8_t b) { charstring_.push_back(b); }
    // The Type 1 number encoding: one byte for -107..107, two for
    // -1131..1131, else 255 and a 32-bit big-endian integer.
    void CharstringPutNumber(int32_t v);
    void CharstringHsbw(int32_t sbx, int32_t wx);
    void CharstringMoveTo(int32_t dx, int32_t dy);
    void CharstringLineTo(int32_t dx, int32_t dy);
    void CharstringCurveTo(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t dx3, int32_t dy3);
    void CharstringClosePath() { CharstringPutByte(9); }
    // "/MT<code> ", the four lenIV bytes and hsbw.
    void BeginCharstring(int32_t code, int32_t sbx, int32_t wx);
    // endchar (unless the glyph already ends with it), then "<n> RD ", the
    // charstring-encrypted bytes and " ND\n", all through the eexec part.
    void EndCharstring();
    const std::vector<uint8_t>& Charstring() const { return charstring_; }

    // --- The encrypted part
    uint8_t EexecEncryptByte(uint8_t p);
    uint8_t CharstringEncryptByte(uint8_t p);
    void EexecWriteText(std::string_view text);
    void EexecWriteByte(uint8_t b);
    // Lines of 196 hex digits ending in "\n\r".
    void HexLinePutChar(char c);
    void FlushHexLine();
    // Key 55665 and the four leading "0" bytes.
    void BeginEexec();

    // --- The program's frame
    void WriteType1Header(std::string_view name, const std::bitset<256>& present);
    void WriteType1Trailer();

    // Plain text straight to the stream.
    void WriteText(std::string_view text);

private:
    MStream* out_;
    std::vector<uint8_t> charstring_;
    std::string hexLine_;
    uint16_t eexecKey_ = 55665;
    uint16_t charstringKey_ = 4330;
};

// "Gen_" + family name (at most 255 characters) + "_Bold", "_Italic" or
// "_BoldItalic" for styles 1, 2, 3, every blank turned into "-".
std::string MakeGeneratedFontName(std::string_view familyName, int16_t style);

// A Type 1 program named name from the outlines of the codes 0 to 255 of a
// platform font whose em is 1000 pixels (a code counts when the font has an
// outline for it, an empty glyph included). False, and nothing written,
// when no code has one.
bool GenerateType1FromOutlines(const plat::Font& font, MStream* stream, std::string_view name);
// The same from a face: its font at an em of 1000 units.
bool GenerateType1FromTrueType(CIwFont* face, MStream* stream, std::string_view name);

}  // namespace iw
