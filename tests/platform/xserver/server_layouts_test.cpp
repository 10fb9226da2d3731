// The keyboard layouts of a real (virtual) X server: the groups setxkbmap
// configures, the group in use as another client locks it, and the group
// plat locks as another client reads it. The other client is the test's own
// XKB connection, so that neither direction is checked by plat's code alone.
#include "platform/app.h"

#include <gtest/gtest.h>


#include <xcb/xcb.h>
// The XKB header names a field "explicit", a C++ keyword.
#define explicit xkb_explicit_field
#include <xcb/xkb.h>
#undef explicit

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The program's own Xvfb (the key state tests' environment) is the server.

// The test's own client of the server's keyboard extension.
class OtherClient {
 public:
  OtherClient() {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) return;
    std::unique_ptr<xcb_xkb_use_extension_reply_t, decltype(&std::free)> use(
        xcb_xkb_use_extension_reply(c_, xcb_xkb_use_extension(c_, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
                                    nullptr),
        &std::free);
    ok_ = use && use->supported;
  }
  ~OtherClient() { xcb_disconnect(c_); }
  bool ok() const { return ok_; }
  int group() {
    std::unique_ptr<xcb_xkb_get_state_reply_t, decltype(&std::free)> state(
        xcb_xkb_get_state_reply(c_, xcb_xkb_get_state(c_, XCB_XKB_ID_USE_CORE_KBD), nullptr), &std::free);
    return state ? state->group : -1;
  }
  void lock(int group) {
    xcb_xkb_latch_lock_state(c_, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, uint8_t(group), 0, 0, 0);
    xcb_flush(c_);
  }

 private:
  xcb_connection_t* c_ = nullptr;
  bool ok_ = false;
};

// Polls until the read answers as wanted, for at most two seconds.
template <typename Read>
bool groupSettles(Read read, int wanted) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (read() != wanted) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void setLayouts(const char* layouts) {
  const std::string command = std::string("setxkbmap -layout ") + layouts;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(ServerKeyboardLayout, ConfiguredGroupsReadAndSwitchBothWays) {
  ASSERT_TRUE(plat::init(0, nullptr));
  ASSERT_NO_FATAL_FAILURE(setLayouts("us,il,ara"));
  OtherClient other;
  ASSERT_TRUE(other.ok());
  other.lock(0);
  ASSERT_TRUE(groupSettles([] { return plat::keyboardLayoutGroup(); }, 0));
  EXPECT_EQ(plat::keyboardLayoutLanguages(), (std::vector<uint16_t>{0x0409, 0x040D, 0x0401}));
  EXPECT_EQ(plat::keyboardLayoutLanguage(), 0x0409);

  // Another client (the desktop's switcher) locks Hebrew, then Arabic.
  struct Step {
    int group;
    uint16_t language;
  };
  for (const Step& s : {Step{1, 0x040D}, Step{2, 0x0401}, Step{0, 0x0409}}) {
    other.lock(s.group);
    EXPECT_TRUE(groupSettles([] { return plat::keyboardLayoutGroup(); }, s.group)) << s.group;
    EXPECT_EQ(plat::keyboardLayoutLanguage(), s.language) << s.group;
  }

  // plat locks a group: the other client sees it in use.
  ASSERT_TRUE(plat::selectKeyboardLayoutGroup(1));
  EXPECT_TRUE(groupSettles([&] { return other.group(); }, 1));
  EXPECT_EQ(plat::keyboardLayoutLanguage(), 0x040D);
  EXPECT_FALSE(plat::selectKeyboardLayoutGroup(4)) << "XKB has four groups at most";
  EXPECT_TRUE(groupSettles([&] { return other.group(); }, 1));

  // One layout configured: its language, whatever was locked before.
  ASSERT_NO_FATAL_FAILURE(setLayouts("de"));
  other.lock(0);
  EXPECT_TRUE(groupSettles([] { return plat::keyboardLayoutGroup(); }, 0));
  EXPECT_EQ(plat::keyboardLayoutLanguages(), std::vector<uint16_t>{0x0407});
  EXPECT_EQ(plat::keyboardLayoutLanguage(), 0x0407);
  ASSERT_NO_FATAL_FAILURE(setLayouts("us"));
}

}  // namespace
