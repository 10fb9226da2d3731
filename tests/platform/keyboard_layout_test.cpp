// The keyboard layout's language: layout names and their languages, the
// answers without an X keyboard (the offscreen platform), and the stand-in
// groups tests declare, switched as the X server's are.
#include "platform/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class KeyboardLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
  void TearDown() override { plat::testing::useServerKeyboardLayouts(); }
};

TEST_F(KeyboardLayout, LayoutNamesAndTheirLanguages) {
  struct Case {
    const char* layout;
    uint16_t language;
  };
  const Case cases[] = {
      {"il", 0x040D},           {"il(phonetic)", 0x040D}, {"ara", 0x0401}, {"ara(azerty)", 0x0401},
      {"iq", 0x0401},           {"sy", 0x0401},           {"us", 0x0409},  {"us(dvorak)", 0x0409},
      {"gb", 0x0809},           {"de", 0x0407},           {"de(nodeadkeys)", 0x0407},
      {"fr", 0x040C},           {"ru", 0x0419},           {"gr", 0x0408},  {" il ", 0x040D},
      // Unknown or malformed names know no language.
      {"", 0},                  {"xx", 0},                {"(il)", 0},     {"ilx", 0},
      {"IL", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::keyboardLayoutNameLanguage(c.layout), c.language) << c.layout;
}

TEST_F(KeyboardLayout, WithoutAnXKeyboardNoLayoutIsKnown) {
  // The offscreen platform has no X server: no groups, no group in use,
  // nothing to switch, and the language of "no layout".
  EXPECT_TRUE(plat::keyboardLayoutLanguages().empty());
  EXPECT_EQ(plat::keyboardLayoutGroup(), -1);
  EXPECT_EQ(plat::keyboardLayoutLanguage(), 0);
  EXPECT_FALSE(plat::selectKeyboardLayoutGroup(0));
  EXPECT_EQ(plat::keyboardLayoutLanguage(), 0);
}

TEST_F(KeyboardLayout, DeclaredGroupsAnswerAndSwitch) {
  plat::testing::setKeyboardLayouts({0x0409, 0x040D, 0x0401}, 0);
  EXPECT_EQ(plat::keyboardLayoutLanguages(), (std::vector<uint16_t>{0x0409, 0x040D, 0x0401}));
  EXPECT_EQ(plat::keyboardLayoutGroup(), 0);
  EXPECT_EQ(plat::keyboardLayoutLanguage(), 0x0409);
  struct Step {
    int group;
    bool switched;
    int groupAfter;
    uint16_t languageAfter;
  };
  const Step steps[] = {
      {1, true, 1, 0x040D}, {2, true, 2, 0x0401}, {3, false, 2, 0x0401},  // no fourth group
      {-1, false, 2, 0x0401}, {4, false, 2, 0x0401}, {0, true, 0, 0x0409},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(plat::selectKeyboardLayoutGroup(s.group), s.switched) << s.group;
    EXPECT_EQ(plat::keyboardLayoutGroup(), s.groupAfter) << s.group;
    EXPECT_EQ(plat::keyboardLayoutLanguage(), s.languageAfter) << s.group;
  }
  // A group in use beyond the declared ones has no language.
  plat::testing::setKeyboardLayouts({0x040D}, 2);
  EXPECT_EQ(plat::keyboardLayoutGroup(), -1);
  EXPECT_EQ(plat::keyboardLayoutLanguage(), 0);
  // The server's groups again: none offscreen.
  plat::testing::useServerKeyboardLayouts();
  EXPECT_EQ(plat::keyboardLayoutLanguage(), 0);
}

}  // namespace
