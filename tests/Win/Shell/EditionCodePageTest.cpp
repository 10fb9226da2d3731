#include "Win/Shell/EditionCodePage.h"

#include <gtest/gtest.h>

#include <string>

#include "Core/Object/CharSet.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "platform/base.h"

namespace iw {
namespace {

class EditionCodePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        ASSERT_TRUE(plat::setCodePage(1252));
    }
    void TearDown() override {
        plat::setCodePage(1252);
        Runtime::Get().Reset();
    }
};

// The edition read from the language resources decides how the bytes of the
// program's texts read at the platform layer: U+4E00 (the first ideograph)
// as each edition's code page writes it (Python's cp932, cp950, cp936 and
// cp949 codecs), and the Windows-1252 bullet byte without an edition.
TEST_F(EditionCodePageTest, TheEditionsBytesReadAsItsCharacters) {
    struct Case {
        const char* item;
        int codePage;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"0", 1252, "\x95", "\xE2\x80\xA2"},
        {"1", 932, "\x88\xEA", "\xE4\xB8\x80"},
        {"2", 950, "\xA4\x40", "\xE4\xB8\x80"},
        {"3", 936, "\xD2\xBB", "\xE4\xB8\x80"},
        {"4", 949, "\xEC\xE9", "\xE4\xB8\x80"},
        {"7", 1252, "\x95", "\xE2\x80\xA2"},  // out of range: no edition
    };
    for (const Case& c : cases) {
        Runtime::Get().Reset();
        ASSERT_TRUE(plat::setCodePage(1252));
        ReadEditionCode(c.item);
        EXPECT_EQ(ApplyEditionCodePage(), c.codePage) << c.item;
        EXPECT_EQ(plat::codePage(), c.codePage) << c.item;
        EXPECT_EQ(plat::toUtf8(c.bytes), c.utf8) << c.item;
        EXPECT_EQ(plat::fromUtf8(c.utf8), c.bytes) << c.item;
        // The platform's conversion and the edition's own tables agree.
        EXPECT_EQ(UnicodeToEditionBytes(u"\u4E00"), c.codePage == 1252 ? std::string("\x95") : c.bytes) << c.item;
    }
}

// A single-byte edition keeps the code page it runs in (the right-to-left
// editions' 1255 and 1256 are not replaced by the Western one).
TEST_F(EditionCodePageTest, ASingleByteEditionKeepsItsCodePage) {
    ASSERT_TRUE(plat::setCodePage(1255));
    ReadEditionCode("0");
    EXPECT_EQ(ApplyEditionCodePage(), 1255);
    EXPECT_EQ(plat::toUtf8("\xE0"), "\xD7\x90");  // Hebrew alef
}

// The right-to-left edition the language module chooses: its switches on,
// the Hebrew system character set, and typed Windows-1255 bytes read as
// Hebrew letters; off, nothing changes.
TEST_F(EditionCodePageTest, TheRightToLeftEditionRunsInTheHebrewCodePage) {
    ApplyRightToLeftEdition(false);
    EXPECT_FALSE(IsRightToLeftEdition());
    EXPECT_EQ(plat::codePage(), 1252);
    ApplyRightToLeftEdition(true);
    EXPECT_TRUE(IsRightToLeftEdition());
    EXPECT_EQ(GetSystemCharset(), 177);
    EXPECT_EQ(ApplyEditionCodePage(), 1255);
    EXPECT_EQ(plat::toUtf8("\xE0\xF9"), "\xD7\x90\xD7\xA9");  // alef, shin
    SetRightToLeftEdition(false);
    SetSystemCharset(0);
}

}  // namespace
}  // namespace iw
