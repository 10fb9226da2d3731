// Rectangles, constants, code pages and ticks.
#include "platform/base.h"
#include "platform/constants.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

namespace {

// Right and bottom edges are exclusive. a ends at x = 10 and c starts there, so their overlap has
// width 0 and comes back as the empty rectangle; unite ignores an empty operand.
TEST(PlatRect, IntersectUniteAndEmpty) {
  plat::Rect a{0, 0, 10, 10}, b{5, 5, 20, 20}, c{10, 0, 20, 10};
  EXPECT_EQ(plat::intersect(a, b), (plat::Rect{5, 5, 10, 10}));
  EXPECT_EQ(plat::intersect(a, c), plat::Rect{}) << "touching rectangles share no pixel";
  EXPECT_EQ(plat::unite(a, plat::Rect{}), a);
  EXPECT_EQ(plat::unite(a, c), (plat::Rect{0, 0, 20, 10}));
  EXPECT_EQ(plat::normalized({10, 10, 0, 0}), (plat::Rect{0, 0, 10, 10}));
  EXPECT_TRUE(a.contains({9, 9}));
  EXPECT_FALSE(a.contains({10, 9})) << "right edge is outside";
}

// Sizes and moved edges stop at the 32-bit limits instead of wrapping. From kMin to 0 is 2^31, one
// too many, and gives kMax; from kMin + 1 to 0 is exactly kMax and needs no clamping.
TEST(PlatRect, ExtremeSizesAndOffsetsSaturate) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  struct Case {
    plat::Rect r;
    int32_t width, height;
  } sizes[] = {{{kMin, kMin, kMax, kMax}, kMax, kMax},
               {{kMax, kMax, kMin, kMin}, kMin, kMin},
               {{-5, -7, kMax, 3}, kMax, 10},
               {{kMin, 0, 0, 1}, kMax, 1},
               {{kMin + 1, 0, 0, 1}, kMax, 1},
               {{-1, 0, kMax, 0}, kMax, 0},
               {{0, kMin, 1, -1}, 1, kMax}};
  for (const auto& k : sizes) {
    EXPECT_EQ(k.r.width(), k.width) << k.r.left << ".." << k.r.right;
    EXPECT_EQ(k.r.height(), k.height) << k.r.top << ".." << k.r.bottom;
  }
  // Each edge is clamped by itself, so a move can change the size. Here the left edge stops at
  // kMax while the right one goes from 0 to 10.
  EXPECT_EQ(plat::offset({kMax - 5, kMin + 5, 0, 0}, 10, -10), (plat::Rect{kMax, kMin, 10, -10}));
  EXPECT_EQ(plat::offset({1, 2, 3, 4}, kMax, kMin), (plat::Rect{kMax, kMin + 2, kMax, kMin + 4}));
  EXPECT_EQ(plat::offset({-3, -3, 3, 3}, 100, 200), (plat::Rect{97, 197, 103, 203}));
}

TEST(PlatConstants, WindowsValuesAndLookupByName) {
  struct Case {
    const char* name;
    uint32_t value;
  } cases[] = {{"SRCCOPY", 0x00CC0020}, {"R2_XORPEN", 7},         {"R2_NOTXORPEN", 10},
               {"PATINVERT", 0x005A0049}, {"WS_POPUP", 0x80000000}, {"DS_MODALFRAME", 0x80},
               {"VK_F1", 0x70},           {"LBS_NOTIFY", 1},         {"CSIDL_APPDATA", 0x1A}};
  for (const auto& c : cases) {
    uint32_t v = 0;
    ASSERT_TRUE(plat::constantValue(c.name, v)) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
  uint32_t v = 0;
  EXPECT_FALSE(plat::constantValue("NO_SUCH_CONSTANT", v));
  // The truth table of a ternary operation is its bits 16 to 23: 0x00CC0020 gives 0xCC. Binary
  // operation codes count from 1, so R2_COPYPEN, 13, gives 12, or 0xC.
  EXPECT_EQ(plat::rop3Table(plat::SRCCOPY), 0xCC);
  EXPECT_EQ(plat::rop2Table(plat::R2_COPYPEN), 0xC);
}

TEST(PlatCodePage, Cp1252RoundTripsThroughUtf8) {
  // The code page is kept between calls, so each test here sets the one it needs first.
  ASSERT_TRUE(plat::setCodePage(1252));
  struct Case {
    const char* label;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"ascii", "Hello", "Hello"},
      {"e acute", "caf\xE9", "caf\xC3\xA9"},
      {"euro sign 0x80", "\x80", "\xE2\x82\xAC"},
      {"unassigned 0x81 maps to U+0081", "\x81", "\xC2\x81"},
      {"curly quotes", "\x93x\x94", "\xE2\x80\x9Cx\xE2\x80\x9D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::toUtf8(c.bytes), c.utf8) << c.label;
    EXPECT_EQ(plat::fromUtf8(c.utf8), c.bytes) << c.label;
  }
}

TEST(PlatCodePage, UnmappableAndMalformedBecomeQuestionMarks) {
  ASSERT_TRUE(plat::setCodePage(1252));
  EXPECT_EQ(plat::fromUtf8("a\xE4\xB8\x80z"), "a?z") << "CJK character not in 1252";
  EXPECT_EQ(plat::fromUtf8("a\xFFz"), "a?z") << "malformed UTF-8";
  EXPECT_EQ(plat::fromUtf8("a\xE4\xB8"), "a??") << "truncated sequence";
}

TEST(PlatCodePage, DoubleByteCodePage) {
  ASSERT_TRUE(plat::setCodePage(932));
  EXPECT_EQ(plat::codePage(), 932);
  // U+3042 HIRAGANA A is 0x82A0 in Shift-JIS.
  EXPECT_EQ(plat::toUtf8("\x82\xA0"), "\xE3\x81\x82");
  EXPECT_EQ(plat::fromUtf8("\xE3\x81\x82"), "\x82\xA0");
  EXPECT_FALSE(plat::setCodePage(99999));
  EXPECT_EQ(plat::codePage(), 932) << "an unknown code page keeps the old one";
  // Puts 1252 back so that 932 does not carry over into later tests.
  ASSERT_TRUE(plat::setCodePage(1252));
}

TEST(PlatTicks, AdvanceInMilliseconds) {
  uint32_t a = plat::tickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint32_t b = plat::tickCount();
  // Unsigned subtraction stays right when the counter wraps between the readings. 15 instead of 20
  // leaves room for a coarse clock, and the upper bound would catch a finer unit such as
  // microseconds.
  EXPECT_GE(uint32_t(b - a), 15u);
  EXPECT_LT(uint32_t(b - a), 5000u);
}

}  // namespace
