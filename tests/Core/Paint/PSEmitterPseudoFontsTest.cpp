// The emitter's pseudo fonts of double-byte text: characters collected per
// source font in key order, 85 to a font from code 42, the per-character
// font and the character conversion the line writers ask for, and the
// names of the fonts the job defines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Paint/PSEmitter.h"

namespace iw::ps_emitter_pseudo_fonts_test {
namespace {

class PSEmitterPseudoFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
    }
    void TearDown() override {
        emitter.reset();
        Runtime::Get().Reset();
    }
    // count characters from first, added in reverse order (the table sorts).
    void AddRange(const char* font, char16_t first, int32_t count) {
        std::u16string chars;
        for (int32_t i = count - 1; i >= 0; --i)
            chars.push_back(static_cast<char16_t>(first + i));
        emitter->AddPseudoChars(nullptr, font, chars.data(), static_cast<int32_t>(chars.size()));
    }
    OPtr<PSEmitter> emitter;
};

TEST_F(PSEmitterPseudoFontsTest, EightyFiveCharactersFillOneFont) {
    struct Case {
        const char* label;
        int32_t count;
        char16_t probe;           // a character to look up
        std::string font;         // its font
        char code;                // its code there
        std::vector<std::string> registered;
    } cases[] = {
        {"85 characters, the last", 85, 0x8100 + 84, "SC_Pseudo_Font_0", '~', {"SC_Pseudo_Font_0"}},
        {"86 characters, the 86th", 86, 0x8100 + 85, "SC_Pseudo_Font_1", '*', {"SC_Pseudo_Font_0", "SC_Pseudo_Font_1"}},
        {"a character not collected", 3, 0x9000, "MS-Mincho", '.', {"SC_Pseudo_Font_0"}},
        {"the first", 1, 0x8100, "SC_Pseudo_Font_0", '*', {"SC_Pseudo_Font_0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
        AddRange("MS-Mincho", 0x8100, c.count);
        // Adding the same characters again changes nothing.
        AddRange("MS-Mincho", 0x8100, c.count);
        EXPECT_EQ(emitter->PseudoCharCount(), c.count);
        EXPECT_EQ(emitter->PseudoFontFor("MS-Mincho", c.probe), c.font);
        std::string codes;
        ASSERT_TRUE(emitter->MapToPseudo(&codes, &c.probe, 1, "MS-Mincho"));
        EXPECT_EQ(codes, std::string(1, c.code));
        emitter->RegisterPseudoFonts();
        EXPECT_EQ(emitter->GetFontNames(), c.registered);
    }
}

TEST_F(PSEmitterPseudoFontsTest, SourcesAreKeptApartAndGlyphsAnswered) {
    AddRange("B-Font", 0x8200, 2);
    AddRange("A-Font", 0x8100, 2);
    // The key is (source in order of first use, character): B's first.
    const char16_t b1 = 0x8201, a0 = 0x8100;
    std::string codes;
    ASSERT_TRUE(emitter->MapToPseudo(&codes, &b1, 1, "B-Font"));
    EXPECT_EQ(codes, "+");
    ASSERT_TRUE(emitter->MapToPseudo(&codes, &a0, 1, "A-Font"));
    EXPECT_EQ(codes, ",");
    // A font that is no source converts nothing and keeps its own name.
    codes = "unchanged";
    EXPECT_FALSE(emitter->MapToPseudo(&codes, &a0, 1, "C-Font"));
    EXPECT_EQ(codes, "unchanged");
    EXPECT_EQ(emitter->PseudoFontFor("C-Font", a0), "C-Font");

    uint8_t code = 0;
    char16_t character = 0;
    EXPECT_TRUE(emitter->GetPseudoGlyph(0, 2, nullptr, &code, &character));
    EXPECT_EQ(code, 44);
    EXPECT_EQ(character, a0);
    EXPECT_FALSE(emitter->GetPseudoGlyph(0, 4, nullptr, nullptr, nullptr)) << "past the table";
    EXPECT_FALSE(emitter->GetPseudoGlyph(0, 85, nullptr, nullptr, nullptr)) << "past a font";
    EXPECT_FALSE(emitter->GetPseudoGlyph(-1, 0, nullptr, nullptr, nullptr));

    emitter->ReleasePseudoFonts();
    EXPECT_EQ(emitter->PseudoCharCount(), 0);
    EXPECT_FALSE(emitter->MapToPseudo(&codes, &a0, 1, "A-Font"));
    emitter->RegisterPseudoFonts();
    EXPECT_TRUE(emitter->GetFontNames().empty());
}

TEST_F(PSEmitterPseudoFontsTest, PseudoFontNamesAreReadBack) {
    struct Case {
        const char* name;
        int32_t number;
    } cases[] = {{"SC_Pseudo_Font_0", 0}, {"SC_Pseudo_Font_12", 12}, {"SC_Pseudo_Font_", -1},
                 {"SC_Pseudo_Font_1x", -1}, {"SC_Pseudo_Font_-3", -1}, {"Helvetica", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(PSEmitter::PseudoFontNumber(c.name), c.number) << c.name;
    // Without a program writer nothing is downloaded.
    PSEmitter::SetPseudoFontProgramWriter(nullptr);
    EXPECT_FALSE(emitter->DownloadPseudoFont("SC_Pseudo_Font_0"));
}

}  // namespace
}  // namespace iw::ps_emitter_pseudo_fonts_test
