// The keyboard following the typing font's script: the script of the active
// layout, and switching to a configured layout that suits a font (the
// platform's groups declared by the test).
#include <gtest/gtest.h>

#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/app.h"

namespace iw {
namespace {

constexpr uint16_t kUs = 0x0409, kGerman = 0x0407, kHebrew = 0x040D, kArabic = 0x0401;

class KeyboardForFont : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        SetRightToLeftEdition(true);
        SetMiddleEastScripts(true, true);
    }
    void TearDown() override {
        plat::testing::useServerKeyboardLayouts();
        SetRightToLeftEdition(false);
        Runtime::Get().Reset();
    }
    // A font reference of a character set (0 Latin, 177 Hebrew, 178 Arabic).
    static OPtr<KVXFont> FontOf(int32_t charset) {
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Serif"), 0, 12 * kFixedOne));
        PutTagInt(font.get(), tag::kFontCharset, charset);
        return font;
    }
};

TEST_F(KeyboardForFont, TheActiveLayoutsScript) {
    struct Case {
        uint16_t language;
        int32_t script;
    };
    const Case cases[] = {
        {kHebrew, 1}, {kArabic, 2}, {kGerman, 0}, {kUs, 0}, {0, 0}, {0x0801, 0},
    };
    for (const Case& c : cases) {
        plat::testing::setKeyboardLayouts({c.language}, 0);
        EXPECT_EQ(KeyboardScript(), c.script) << c.language;
    }
    // No layout known (the offscreen platform's own answer).
    plat::testing::useServerKeyboardLayouts();
    EXPECT_EQ(KeyboardScript(), 0);
}

TEST_F(KeyboardForFont, SwitchesToAConfiguredLayoutThatSuits) {
    struct Case {
        const char* what;
        std::vector<uint16_t> groups;
        size_t active;
        int32_t charset;  // of the font; -1 no font
        int groupAfter;
    };
    const Case cases[] = {
        {"Hebrew font, US keyboard", {kUs, kHebrew, kArabic}, 0, kCharsetHebrew, 1},
        {"Arabic font, US keyboard", {kUs, kHebrew, kArabic}, 0, kCharsetArabic, 2},
        {"Latin font, Hebrew keyboard", {kUs, kHebrew, kArabic}, 1, 0, 0},
        {"Latin font, Arabic keyboard: the first Latin layout", {kHebrew, kGerman, kUs}, 0, 0, 2},
        {"Latin font, Hebrew keyboard, no US layout", {kHebrew, kGerman}, 0, 0, 1},
        {"Latin font, German keyboard: already suits", {kUs, kGerman, kHebrew}, 1, 0, 1},
        {"Hebrew font, Hebrew keyboard: already suits", {kHebrew, kUs}, 0, kCharsetHebrew, 0},
        {"Arabic font, no Arabic layout: unchanged", {kUs, kHebrew}, 0, kCharsetArabic, 0},
        {"Hebrew font, one layout: unchanged", {kUs}, 0, kCharsetHebrew, 0},
        {"no font: unchanged", {kUs, kHebrew}, 0, -1, 0},
    };
    for (const Case& c : cases) {
        plat::testing::setKeyboardLayouts(c.groups, c.active);
        OPtr<KVXFont> font = c.charset >= 0 ? FontOf(c.charset) : OPtr<KVXFont>();
        SelectKeyboardForFont(font.get());
        EXPECT_EQ(plat::keyboardLayoutGroup(), c.groupAfter) << c.what;
    }
    // Without the right-to-left edition no font is right-to-left: a Hebrew
    // keyboard goes back to a Latin one for every font.
    SetRightToLeftEdition(false);
    plat::testing::setKeyboardLayouts({kUs, kHebrew}, 1);
    OPtr<KVXFont> hebrew = FontOf(kCharsetHebrew);
    SelectKeyboardForFont(hebrew.get());
    EXPECT_EQ(plat::keyboardLayoutGroup(), 0);
    // No X keyboard: nothing to switch, nothing breaks.
    plat::testing::useServerKeyboardLayouts();
    SelectKeyboardForFont(hebrew.get());
    EXPECT_EQ(plat::keyboardLayoutGroup(), -1);
}

}  // namespace
}  // namespace iw
