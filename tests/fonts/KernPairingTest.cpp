// Which font references pair-kern together, and which characters are
// double-byte characters of a code page (lead bytes as Python's codecs
// decode them: shift_jis, cp950, gb2312, euc_kr).

#include "fonts/KVXFont.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Core/Object/CodePage.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "support/ExternalTool.h"

namespace iw::kern_pairing_test {
namespace {

class KernPairingTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
    static OPtr<KVXFont> Font(const char* family, int32_t style, double size) {
        return OPtr<KVXFont>(NewKVXFont(MNameIntern(family), style, DoubleToFixed(size)));
    }
};

TEST_F(KernPairingTest, ReferencesKernTogether) {
    OPtr<KVXFont> a = Font("Liberation Sans", 0, 12);
    struct Case {
        const char* family;
        int32_t style;
        double size;
        bool ignoreSize;
        bool kerns;
    } cases[] = {
        {"Liberation Sans", 0, 12, false, true},  {"Liberation Sans", 0, 14, false, false},
        {"Liberation Sans", 0, 14, true, true},   {"Liberation Sans", 1, 12, true, false},
        {"Liberation Serif", 0, 12, true, false},
    };
    for (const Case& c : cases) {
        OPtr<KVXFont> b = Font(c.family, c.style, c.size);
        EXPECT_EQ(a->KernsWith(b.get(), c.ignoreSize), c.kerns) << c.family << " " << c.style << " " << c.size;
    }
    EXPECT_TRUE(a->KernsWith(a.get(), false));
    EXPECT_FALSE(a->KernsWith(nullptr, true));
}

TEST_F(KernPairingTest, DoubleByteCharactersOfACodePage) {
    struct Case {
        char16_t ch;
        int32_t charset;
        bool dbcs;
    } cases[] = {
        {0x82A0, kCharsetShiftJis, true},   // hiragana a
        {0x41, kCharsetShiftJis, false},
        {0xA4A4, kCharsetShiftJis, false},  // 0xA4 is a half-width katakana byte
        {0xE040, kCharsetShiftJis, true},
        {0x2030, kCharsetShiftJis, true},   // per mille: 0x81F1 in the code page
        {0xA4A4, kCharsetBig5, true},
        {0x80A0, kCharsetBig5, false},      // 0x80 leads nothing in cp950
        {0xB0A1, kCharsetGb2312, true},
        {0xB0A1, kCharsetHangul, true},
        {0x82A0, 0, false},                 // no double-byte code page
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDbcsChar(c.ch, c.charset), c.dbcs) << std::hex << int{c.ch} << " " << c.charset;
}

TEST_F(KernPairingTest, LeadBytesThatPythonDecodes) {
    if (!test::ToolAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed";
    // Python decodes a pair as one character only after a lead byte; lead
    // bytes without assigned characters decode as two, so this checks one
    // way: every byte Python takes as a lead byte is one here.
    const std::string script =
        "for enc, cs in (('cp932', 128), ('cp949', 129), ('cp936', 134), ('cp950', 136)):\n"
        "    for b in range(0x80, 0x100):\n"
        "        lead = any(len(bytes([b, t]).decode(enc, errors='replace')) == 1 for t in (0x41, 0xA1))\n"
        "        print(cs, b, int(lead))\n";
    const auto out = test::RunTool("python3 -", script);
    ASSERT_TRUE(out.has_value());
    std::istringstream in(*out);
    int charset = 0;
    int byte = 0;
    int lead = 0;
    int leads = 0;
    while (in >> charset >> byte >> lead) {
        const auto ch = static_cast<char16_t>((byte << 8) | 0x41);
        if (lead) {
            EXPECT_TRUE(IsDbcsChar(ch, charset)) << charset << " " << byte;
            ++leads;
        }
        if (byte == 0x80 || byte == 0xFF) {
            EXPECT_FALSE(IsDbcsChar(ch, charset)) << charset << " " << byte;
        }
    }
    EXPECT_GT(leads, 300);
}

}  // namespace
}  // namespace iw::kern_pairing_test
