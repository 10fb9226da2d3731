// Number runs typed into right-to-left text: weak characters typed one at a
// time under a Hebrew or Arabic layout stay at the run's start, anything
// else goes after the run; the platform knows no layout without an X
// keyboard (the tests' offscreen platform).

#include "text/content/BidiTyping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace iw::bidi_typing_test {
namespace {

TEST(BidiTyping, TypedCharactersGoToTheRunStartOrAfterIt) {
    struct Step {
        std::u16string typed;
        uint16_t layout;
        int32_t position;
        int32_t expected;
        int32_t lengthAfter;
        bool activeAfter;
    };
    // A number "12.5" typed at 10 under Hebrew, then a letter, then Arabic
    // digits, then a paste of two characters.
    const std::vector<Step> steps = {
        {u"1", kHebrewLayout, 10, 10, 1, true},   {u"2", kHebrewLayout, 10, 10, 2, true},
        {u".", kHebrewLayout, 10, 10, 3, true},   {u"5", kHebrewLayout, 10, 10, 4, true},
        {u"x", kHebrewLayout, 10, 14, 0, false},  {u"7", kArabicLayout, 20, 20, 1, true},
        {u"=", kArabicLayout, 20, 20, 2, true},   {u"ab", kArabicLayout, 20, 22, 0, false},
        {u"3", 1033, 30, 30, 0, false},           {u"$", kArabicLayout, 40, 40, 1, true},
    };
    BidiRunState state;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(BidiInsertPoint(&state, s.position, s.typed.data(), static_cast<int32_t>(s.typed.size()), s.layout),
                  s.expected)
            << i;
        EXPECT_EQ(state.length, s.lengthAfter) << i;
        EXPECT_EQ(state.active, s.activeAfter) << i;
    }
    PopBidiRun(&state);
    EXPECT_EQ(state.length, 0);
    EXPECT_FALSE(state.active);
}

TEST(BidiTyping, WeakCharactersAndTheLinuxLayout) {
    for (char16_t c : std::u16string(u"0123456789$%'*+,-./:="))
        EXPECT_TRUE(IsBidiWeakChar(c)) << int(c);
    for (char16_t c : std::u16string(u"a#!;( \x05D0"))
        EXPECT_FALSE(IsBidiWeakChar(c)) << int(c);
    // No layout is known without an X keyboard: a typed digit goes after
    // the run.
    EXPECT_EQ(ActiveKeyboardLayout(), 0);
    BidiRunState state;
    state.length = 3;
    state.active = true;
    const char16_t one = u'1';
    EXPECT_EQ(BidiInsertPoint(&state, 5, &one, 1, ActiveKeyboardLayout()), 8);
    EXPECT_FALSE(state.active);
}

}  // namespace
}  // namespace iw::bidi_typing_test
