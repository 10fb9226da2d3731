// The Type 1 writer: charstring numbers, the eexec hex lines, the encoding
// entries and the program frame against bytes written from the font
// format's layout (decrypted here with the format's own rule), and a font
// generated from DejaVu Sans checked by t1disasm and rendered by Ghostscript.
#include <gtest/gtest.h>

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/ExternalTool.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/Type1Writer.h"
#include "platform/font.h"

namespace iw::test {
namespace {

// A stream that keeps what is written.
class T1TextStream : public MStream {
public:
    // The count is left as it came, so a caller that reads it back sees the whole buffer taken.
    void Write(int32_t* count, const void* buffer) override {
        text.append(static_cast<const char*>(buffer), static_cast<size_t>(*count));
    }
    std::string text;
};

// The decryption rule of the Type 1 format.
std::vector<uint8_t> T1Decrypt(const std::vector<uint8_t>& cipher, uint16_t key, size_t skip) {
    // The key moves on with the cipher byte, not the plain one, so every byte must be run through
    // in order. That is why the lead bytes are decrypted first and dropped afterwards. The 16-bit
    // cast gives the wrap at 65536 that the rule needs.
    std::vector<uint8_t> plain;
    for (uint8_t c : cipher) {
        plain.push_back(static_cast<uint8_t>(c ^ (key >> 8)));
        key = static_cast<uint16_t>((c + key) * 52845u + 22719u);
    }
    // A skip longer than the data leaves an empty result.
    plain.erase(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(std::min(skip, plain.size())));
    return plain;
}

// Line ends fall out because they are not hex digits, and an odd last digit is dropped. Clear text
// has to be cut off before the call: letters such as the c, e and a of "cleartomark" would be
// taken as digits.
std::vector<uint8_t> T1HexBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

std::string T1Run(const std::string& command) {
    return test::ToolOutput(command);
}

// The cases stand on both sides of each change of form. From -107 to 107 a number is one byte,
// value + 139. Up to 1131 either way it takes two: 1131 - 108 = 1023 = 3 * 256 + 255, which gives
// 247 + 3 = 250 and then 255; negative numbers start at 251 instead. Beyond that come 255 and four
// bytes, high byte first: 1132 is 0x046C, so 0, 0, 4, 108.
TEST(Type1WriterTest, CharstringNumbers) {
    struct Case {
        int32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {139}},
        {-107, {32}},
        {107, {246}},
        {108, {247, 0}},
        {1131, {250, 255}},
        {-108, {251, 0}},
        {-1131, {254, 255}},
        {1132, {255, 0, 0, 4, 108}},
        {-1132, {255, 0xFF, 0xFF, 0xFB, 0x94}},
        {100000, {255, 0, 1, 0x86, 0xA0}},
    };
    for (const Case& c : cases) {
        T1TextStream s;
        // A new writer for each case, so that the charstring holds this one number.
        Type1Writer w(&s);
        w.CharstringPutNumber(c.value);
        EXPECT_EQ(w.Charstring(), c.bytes) << c.value;
    }
}

TEST(Type1WriterTest, HexLinesOf196DigitsEndInNewlineReturn) {
    T1TextStream s;
    Type1Writer w(&s);
    // 100 bytes make 200 digits. A full line waits in the writer until another digit comes, so the
    // first 98 bytes go out when the 99th arrives: 196 digits and two end characters are 198. The
    // four digits left over need a flush, which adds 4 + 2 and brings the text to 204.
    for (int i = 0; i < 100; ++i)
        w.EexecWriteByte(static_cast<uint8_t>(i));
    ASSERT_EQ(s.text.size(), 198u) << "the 197th digit writes the full line";
    EXPECT_EQ(s.text.substr(196), "\n\r");
    EXPECT_TRUE(std::regex_match(s.text.substr(0, 196), std::regex("[0-9A-F]{196}")));
    w.FlushHexLine();
    ASSERT_EQ(s.text.size(), 204u);
    EXPECT_TRUE(std::regex_match(s.text.substr(198), std::regex("[0-9A-F]{4}\n\r")));
    w.FlushHexLine();
    EXPECT_EQ(s.text.size(), 204u) << "an empty line is not written";
}

// Seven codes fill one group and start a second. The sixth entry ends in a newline, while the
// short last group ends in a blank, so /FontBBox follows on the same line.
TEST(Type1WriterTest, EncodingEntriesInGroupsOfSix) {
    T1TextStream s;
    Type1Writer w(&s);
    std::bitset<256> present;
    for (int c : {32, 65, 66, 67, 97, 98, 200})
        present.set(size_t(c));
    w.WriteType1Header("F", present);
    EXPECT_NE(s.text.find("for def\nEncoding 32 /MT32 put Encoding 65 /MT65 put Encoding 66 /MT66 put "
                          "Encoding 67 /MT67 put Encoding 97 /MT97 put Encoding 98 /MT98 put\n"
                          "Encoding 200 /MT200 put /FontBBox"),
              std::string::npos)
        << s.text;
}

// Bit 1 of the style adds Bold and bit 2 Italic, joined as BoldItalic for 3. The blank becomes a
// hyphen, and a family name of 300 characters is cut to 255 before "Gen_" is counted.
TEST(Type1WriterTest, GeneratedFontNames) {
    EXPECT_EQ(MakeGeneratedFontName("Two Words", 3), "Gen_Two-Words_BoldItalic");
    EXPECT_EQ(MakeGeneratedFontName("Two Words", 0), "Gen_Two-Words");
    EXPECT_EQ(MakeGeneratedFontName("A", 1), "Gen_A_Bold");
    EXPECT_EQ(MakeGeneratedFontName("A", 2), "Gen_A_Italic");
    EXPECT_EQ(MakeGeneratedFontName(std::string(300, 'x'), 0).size(), 4u + 255u);
}

// The whole program of a font with one glyph: the clear text, then the
// private part, the glyph and the trailer decrypted, byte for byte.
TEST(Type1WriterTest, ProgramFrameByteForByte) {
    T1TextStream s;
    Type1Writer w(&s);
    std::bitset<256> present;
    present.set(65);
    w.WriteType1Header("Gen_X", present);
    // The arguments are the code, the left side bearing and the advance width; the last two come
    // back as the operands of hsbw. The move and the line after it are relative, so 100, 0 goes
    // out unchanged although the pen stands at 10, 20.
    w.BeginCharstring(65, 0, 500);
    w.CharstringMoveTo(10, 20);
    w.CharstringLineTo(100, 0);
    w.CharstringClosePath();
    w.EndCharstring();
    w.WriteType1Trailer();

    const std::string clearReal =
        "%%BeginFont: Gen_X\n11 dict begin\n/FontName (Gen_X) def\n/FontType 1 def\n/PaintType 0 def\n"
        "/FontMatrix [0.001 0 0 0.001 0 0] def\n"
        "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for def\n"
        "Encoding 65 /MT65 put /FontBBox {0 -200 1000 1000 } def\ncurrentdict end currentfile eexec\n";
    ASSERT_EQ(s.text.substr(0, clearReal.size()), clearReal);
    std::string zeros;
    for (int i = 0; i < 8; ++i)
        zeros += std::string(54, '0') + "\n";
    zeros += "cleartomark\n";
    ASSERT_GE(s.text.size(), clearReal.size() + zeros.size());
    EXPECT_EQ(s.text.substr(s.text.size() - zeros.size()), zeros);
    // The closing zeros are hex digits themselves, so they must be cut off here or they would be
    // decrypted with the program.
    const std::string hex = s.text.substr(clearReal.size(), s.text.size() - clearReal.size() - zeros.size());
    // Every hex line but the last holds 196 digits; each ends in "\n\r".
    std::vector<std::string> all;
    size_t at = 0;
    while (at < hex.size()) {
        const size_t end = hex.find("\n\r", at);
        ASSERT_NE(end, std::string::npos);
        all.push_back(hex.substr(at, end - at));
        at = end + 2;
    }
    for (size_t i = 0; i + 1 < all.size(); ++i)
        EXPECT_EQ(all[i].size(), 196u);

    // Nothing is skipped, so the four lead bytes of the encrypted part show up as the characters
    // "0000" in front of the private dictionary. The lead bytes of a charstring, in contrast, are
    // four bytes of value 0.
    const std::vector<uint8_t> plain = T1Decrypt(T1HexBytes(hex), 55665, 0);
    const std::string text(plain.begin(), plain.end());
    const std::string priv =
        "0000dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
        "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n/BlueValues [ ] def\n"
        "/MinFeature {16 16} def\n/password 5839 def\n2 index /CharStrings 257 dict dup begin\n";
    ASSERT_EQ(text.substr(0, priv.size()), priv);
    // The glyph: "/MT65 <n> RD " + encrypted charstring + " ND\n".
    const std::vector<uint8_t> glyph = {0,   0,   0,   0,   139, 248, 136, 13,  149,
                                        159, 21,  239, 139, 5,   9,   14};  // lenIV, hsbw 0 500, 10 20 rmoveto, 100 0 rlineto
    // RD reads exactly as many bytes as the number before it says, starting after one blank. The
    // 16 therefore has to include the four lead bytes: 4 + 4 for hsbw + 3 for the move + 3 for the
    // line + closepath and endchar.
    std::string expectGlyph = "/MT65 16 RD ";
    size_t g = priv.size();
    ASSERT_EQ(text.substr(g, expectGlyph.size()), expectGlyph);
    g += expectGlyph.size();
    // Offsets found in the text serve for the bytes too, since both hold the same decrypted data.
    // The charstring is encrypted a second time inside the eexec part, and its key starts again at
    // 4330 for each glyph.
    const std::vector<uint8_t> cs(plain.begin() + std::ptrdiff_t(g), plain.begin() + std::ptrdiff_t(g + 16));
    EXPECT_EQ(T1Decrypt(cs, 4330, 0), glyph);
    g += 16;
    // The trailer adds this glyph without being asked: side bearing 50, width 400 (248, 36 is 256
    // + 36 + 108), and a square drawn by lines of 300 up, right, down and left.
    const std::vector<uint8_t> notdef = {0, 0, 0, 0, 189, 248, 36, 13, 139, 139, 21, 139, 247, 192, 5,
                                         247, 192, 139, 5, 139, 251, 192, 5, 251, 192, 139, 5, 9, 14};
    const std::string mid = " ND\n/.notdef " + std::to_string(notdef.size()) + " RD ";
    ASSERT_EQ(text.substr(g, mid.size()), mid);
    g += mid.size();
    const std::vector<uint8_t> cs2(plain.begin() + std::ptrdiff_t(g),
                                   plain.begin() + std::ptrdiff_t(g + notdef.size()));
    EXPECT_EQ(T1Decrypt(cs2, 4330, 0), notdef);
    g += notdef.size();
    EXPECT_EQ(text.substr(g),
              " ND\n end end\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
              "mark currentfile closefile\n");
}

// A glyph far longer than 2,045 bytes is written whole: its count and its
// bytes agree.
TEST(Type1WriterTest, LongCharstringIsWrittenWhole) {
    T1TextStream s;
    Type1Writer w(&s);
    // Starting the encrypted part without a header leaves nothing but hex lines in the stream, so
    // all of it can be decoded; the skip of 4 then puts the glyph's name at the very start.
    w.BeginEexec();
    w.BeginCharstring(1, 0, 600);
    for (int i = 0; i < 1500; ++i)
        w.CharstringLineTo(i % 2 ? 300 : -300, 5);
    // The count stands in front of the bytes, so it can be written once the glyph is complete.
    // Here it is 6009: each line takes two bytes for 300 or -300, one for 5 and one for the
    // command.
    w.EndCharstring();
    w.FlushHexLine();
    const std::vector<uint8_t> plain = T1Decrypt(T1HexBytes(s.text), 55665, 4);
    const std::string text(plain.begin(), plain.end());
    std::smatch m;
    // The match results point into the string searched, so the head is a named variable that
    // outlives them. Forty characters are enough for the name and count and keep most of the
    // binary data away from the expression.
    const std::string head = text.substr(0, 40);
    ASSERT_TRUE(std::regex_search(head, m, std::regex("^/MT1 (\\d+) RD ")));
    const size_t n = std::stoul(m[1]);
    EXPECT_EQ(n, 4u + 4u + 1500u * 4u + 1u);  // lenIV, hsbw, 1,500 lines of two numbers and the command, endchar
    const size_t start = size_t(m[0].length());
    // The last 4 are the characters of " ND\n"; a count that disagreed with the bytes written
    // would break this sum.
    ASSERT_EQ(text.size(), start + n + 4);
    EXPECT_EQ(text.substr(start + n), " ND\n");
    const std::vector<uint8_t> cs(plain.begin() + std::ptrdiff_t(start), plain.begin() + std::ptrdiff_t(start + n));
    EXPECT_EQ(T1Decrypt(cs, 4330, 4).back(), 14);
}

class Type1GenerationTest : public ::testing::Test {
protected:
    void TearDown() override { Runtime::Get().Reset(); }

    std::string Generate(int16_t style, const std::string& name) {
        CIwFont* face = nullptr;
        // An ASSERT cannot be used in a function that returns a value, so a missing face is
        // recorded as a failure and an empty string goes back for the caller to assert on. A face
        // that was found is released here after use.
        EXPECT_EQ(GetFontMgr()->FindFont("DejaVu Sans", style, &face), kFontResultOk);
        if (!face)
            return {};
        T1TextStream s;
        EXPECT_TRUE(GenerateType1FromTrueType(face, &s, name));
        ReleaseObj(face);
        return s.text;
    }
    // The process id keeps test processes running at the same time out of each other's files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("iw-t1-" + std::to_string(::getpid()));
};

TEST_F(Type1GenerationTest, T1DisasmDecodesEveryCharstring) {
    if (T1Run("command -v t1disasm").empty())
        GTEST_SKIP() << "t1utils is not installed";
    const std::string font = Generate(0, "Gen_DejaVu-Sans");
    ASSERT_FALSE(font.empty());
    std::filesystem::create_directories(dir);
    const auto path = dir / "gen.pfa";
    // t1utils finds the encrypted part only after a line that starts with
    // "currentfile eexec"; the program ends its clear text on one line.
    std::string pfa = font;
    const size_t eexec = pfa.find("currentdict end currentfile eexec\n");
    ASSERT_NE(eexec, std::string::npos);
    // "currentdict end" is 15 characters long, so the character replaced is the blank before
    // "currentfile". The length of the program stays the same.
    pfa.replace(eexec + 15, 1, "\n");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before t1disasm reads it.
    std::ofstream(path, std::ios::binary) << "%!PS-AdobeFont-1.0: Gen_DejaVu-Sans\n" << pfa;
    // Error messages are merged into the output, otherwise the search for "error" could not see
    // them.
    const std::string dis = T1Run("t1disasm " + path.string() + " 2>&1");
    EXPECT_EQ(dis.find("error"), std::string::npos) << dis.substr(0, 2000);
    EXPECT_NE(dis.find("/password 5839 def"), std::string::npos);
    // Every glyph decodes: one charstring per present code and .notdef.
    const std::regex glyphRe("/(MT\\d+|\\.notdef) \\{");
    const auto count = std::distance(std::sregex_iterator(dis.begin(), dis.end(), glyphRe), std::sregex_iterator());
    auto occurrences = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = dis.find(what); at != std::string::npos; at = dis.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_GT(count, 200);
    EXPECT_EQ(occurrences(" hsbw\n"), size_t(count));
    EXPECT_EQ(occurrences("endchar\n"), size_t(count)) << "every charstring decodes to its end";
    for (const char* op : {"hsbw", "rmoveto", "rlineto", "rrcurveto", "closepath", "endchar"})
        EXPECT_NE(dis.find(op), std::string::npos) << op;
    // The letter A: hsbw with DejaVu Sans's advance (1401 / 2048 of the em).
    const size_t a = dis.find("/MT65 {");
    ASSERT_NE(a, std::string::npos);
    // 1401 * 1000 / 2048 is 684.08, written as 684 in the font's 1000 units to the em.
    EXPECT_NE(dis.substr(a, 60).find("0 684 hsbw"), std::string::npos) << dis.substr(a, 60);
    std::filesystem::remove_all(dir);
}

TEST_F(Type1GenerationTest, GhostscriptShowsTheTextInTheGeneratedFont) {
    if (T1Run("command -v gs").empty())
        GTEST_SKIP() << "Ghostscript is not installed";
    // The name passed in must be the one the page below gives to findfont: style 3 makes it end in
    // _BoldItalic.
    const std::string font = Generate(3, MakeGeneratedFontName("DejaVu Sans", 3));
    ASSERT_FALSE(font.empty());
    std::filesystem::create_directories(dir);
    const auto path = dir / "page.ps";
    std::ofstream(path, std::ios::binary)
        << "%!PS-Adobe-3.0\n"
        << font << "/Gen_DejaVu-Sans_BoldItalic findfont 48 scalefont setfont\n"
        << "72 400 moveto (Typed Words) show\nshowpage\n";
    // The bbox device reports on the error stream, hence the redirection. The scan below starts at
    // the first character, so a message printed ahead of the box fails the test and is shown.
    const std::string bbox = T1Run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox " + path.string() + " 2>&1");
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(bbox.c_str(), "%%%%BoundingBox: %d %d %d %d", &x0, &y0, &x1, &y1), 4) << bbox;
    // The limits follow from 48 point text starting at 72, 400: capitals rise about 35 points and
    // the y hangs about 12 below the baseline.
    EXPECT_NEAR(x0, 72, 12);
    EXPECT_NEAR(y0, 400 - 12, 10) << "the descender of y";
    EXPECT_GT(x1, 72 + 250);
    EXPECT_NEAR(y1, 400 + 35, 8) << "capital height";
    const std::string text =
        T1Run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- " + path.string() + " 2>&1");
    EXPECT_NE(text.find("Typed Words"), std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace iw::test
