// The asynchronous key state read from the X server: keys held on a real
// (virtual) X server with xdotool, before any window of ours exists and while
// none of ours has the keyboard; a key whose release never came reads as up.
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/window.h"
#include "platform/qt/testing.h"

#include <gtest/gtest.h>

#include "support/XvfbServer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// An Xvfb of its own on a free display (-displayfd), so that tests running in
// parallel never share a keyboard. It ends with the test program.
class XServer : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(iw::test::StartXvfb("320x240x24", pid_)) << "Xvfb did not start";
  }
  void TearDown() override {
    plat::shutdown();  // closes Qt's connection before the server goes
    iw::test::StopXvfb(pid_);
  }

 private:
  pid_t pid_ = -1;
};

[[maybe_unused]] ::testing::Environment* const gServer = ::testing::AddGlobalTestEnvironment(new XServer);

// Presses or releases a key on the server, as a keyboard would.
void xdotool(const char* action, const std::string& key) {
  std::string command = std::string("xdotool ") + action + " " + key;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

constexpr uint16_t kDownBit = 0x8000, kToggledBit = 0x0001;

bool reads(uint32_t vk, uint16_t bit) { return uint16_t(plat::keyState(vk, true)) & bit; }
bool isDown(uint32_t vk) { return reads(vk, kDownBit); }
bool isToggled(uint32_t vk) { return reads(vk, kToggledBit); }

// Polls the asynchronous state until the bit reads as wanted, for at most two
// seconds: the server takes xdotool's input in its own time.
bool settles(uint32_t vk, uint16_t bit, bool on) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (reads(vk, bit) != on) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
bool becomes(uint32_t vk, bool down) { return settles(vk, kDownBit, down); }
bool togglesTo(uint32_t vk, bool on) { return settles(vk, kToggledBit, on); }

// A shown popup window of a class of its own, given the keyboard.
plat::WindowId keyWindow(const char* name, plat::WndProc proc) {
  plat::WindowClass cls;
  cls.name = name;
  cls.proc = std::move(proc);
  if (!plat::registerClass(cls)) return {};
  plat::CreateSpec spec;
  spec.cls = name;
  spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
  spec.rect = {0, 0, 200, 150};
  const plat::WindowId w = plat::create(spec);
  if (!w) return w;
  plat::activate(w);
  plat::setFocus(w);
  return w;
}

// First in this file, and first in the program when ctest runs the whole
// program as one process: the files run in name order, so the other files of
// this folder are named to sort after this one. The key goes down before plat
// starts.
TEST(ServerKeys, SpaceHeldBeforeStartReadsDown) {
  ASSERT_FALSE(plat::initialized());
  xdotool("keydown", "space");
  ASSERT_TRUE(plat::init(0, nullptr));
  EXPECT_TRUE(becomes(plat::VK_SPACE, true));
  EXPECT_FALSE(isDown('A'));
  xdotool("keyup", "space");
  EXPECT_TRUE(becomes(plat::VK_SPACE, false));
  EXPECT_EQ(plat::keyState(plat::VK_SPACE, false), 0);  // nothing was retrieved
}

struct HeldKey {
  const char* label;
  const char* xkey;    // xdotool's name (an X keysym)
  uint32_t vk;         // reads down while held
  uint32_t generic;    // a generic modifier that reads down too, or 0
  uint32_t otherSide;  // the right-hand modifier, which stays up, or 0
};

TEST(ServerKeys, KeysAndModifiersReadAsHeld) {
  ASSERT_TRUE(plat::init(0, nullptr));
  const HeldKey cases[] = {
      {"left Shift", "Shift_L", plat::VK_LSHIFT, plat::VK_SHIFT, plat::VK_RSHIFT},
      // xdotool holds the first key of a modifier with any key of it, so the
      // left-hand key is down too with a right-hand one.
      {"right Shift", "Shift_R", plat::VK_RSHIFT, plat::VK_SHIFT, 0},
      {"left Control", "Control_L", plat::VK_LCONTROL, plat::VK_CONTROL, plat::VK_RCONTROL},
      {"right Control", "Control_R", plat::VK_RCONTROL, plat::VK_CONTROL, 0},
      {"left Alt", "Alt_L", plat::VK_LMENU, plat::VK_MENU, plat::VK_RMENU},
      {"right Alt", "Alt_R", plat::VK_RMENU, plat::VK_MENU, 0},
      {"letter", "a", 'A', 0, 0},
      {"digit", "7", '7', 0, 0},
      {"function key", "F11", plat::VK_F1 + 10, 0, 0},
      {"Tab", "Tab", plat::VK_TAB, 0, 0},
      {"Return", "Return", plat::VK_RETURN, 0, 0},
      {"Escape", "Escape", plat::VK_ESCAPE, 0, 0},
      {"Backspace", "BackSpace", plat::VK_BACK, 0, 0},
      {"Delete", "Delete", plat::VK_DELETE, 0, 0},
      {"Page Down", "Next", plat::VK_NEXT, 0, 0},
      {"arrow", "Left", plat::VK_LEFT, 0, 0},
      {"keypad plus", "KP_Add", plat::VK_ADD, 0, 0},
      {"keypad 7 without Num Lock", "KP_Home", plat::VK_HOME, 0, 0},
  };
  for (const HeldKey& c : cases) {
    SCOPED_TRACE(c.label);
    xdotool("keydown", c.xkey);
    EXPECT_TRUE(becomes(c.vk, true));
    if (c.generic) {
      EXPECT_TRUE(isDown(c.generic));
    }
    if (c.otherSide) {
      EXPECT_FALSE(isDown(c.otherSide));
    }
    xdotool("keyup", c.xkey);
    EXPECT_TRUE(becomes(c.vk, false));
    if (c.generic) {
      EXPECT_FALSE(isDown(c.generic));
    }
  }
}

TEST(ServerKeys, LocksFollowTheServer) {
  ASSERT_TRUE(plat::init(0, nullptr));
  for (uint32_t vk : {plat::VK_CAPITAL, plat::VK_NUMLOCK}) {
    const char* name = vk == plat::VK_CAPITAL ? "Caps_Lock" : "Num_Lock";
    SCOPED_TRACE(name);
    bool before = isToggled(vk);
    xdotool("key", name);
    EXPECT_TRUE(togglesTo(vk, !before));
    EXPECT_FALSE(isDown(vk));
    xdotool("key", name);
    EXPECT_TRUE(togglesTo(vk, before));
  }
}

TEST(ServerKeys, KeypadGivesDigitsWithNumLock) {
  ASSERT_TRUE(plat::init(0, nullptr));
  xdotool("key", "Num_Lock");
  ASSERT_TRUE(togglesTo(plat::VK_NUMLOCK, true));
  // The keypad's 7 by its first keysym (asked for as KP_7, xdotool would
  // press Num Lock with it).
  xdotool("keydown", "KP_Home");
  EXPECT_TRUE(becomes(plat::VK_NUMPAD7, true));
  EXPECT_FALSE(isDown(plat::VK_HOME));
  xdotool("keyup", "KP_Home");
  EXPECT_TRUE(becomes(plat::VK_NUMPAD7, false));
  xdotool("key", "Num_Lock");
  EXPECT_TRUE(togglesTo(plat::VK_NUMLOCK, false));
}

// A key held on the window with the keyboard repeats: after its first
// KeyDown every further one has the previous-state bit, however Qt saw the
// server's release and press pairs, so that a window can tell a key pressed
// on it from one held since before it opened.
TEST(ServerKeys, AHeldKeyRepeatsAsRepeats) {
  ASSERT_TRUE(plat::init(0, nullptr));
  static std::vector<plat::Event> keys;
  keys.clear();
  const plat::WindowId w = keyWindow("HeldKeyTest", [](plat::Event& e) {
    if (e.kind == plat::Ev::KeyDown || e.kind == plat::Ev::KeyUp) keys.push_back(e);
    return plat::defaultProc(e);
  });
  ASSERT_TRUE(w);
  // Pumps the queue until the condition holds, for at most five seconds.
  auto pumpUntil = [](auto condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition() && std::chrono::steady_clock::now() < until) {
      plat::Event e;
      while (plat::peekEvent(e, 0, plat::Ev::Null, plat::Ev::Null, true)) plat::dispatch(e);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
  };
  auto presses = [] {
    size_t n = 0;
    for (const plat::Event& e : keys) n += e.kind == plat::Ev::KeyDown && e.code == 'B';
    return n;
  };
  auto lastIsRelease = [] { return !keys.empty() && keys.back().kind == plat::Ev::KeyUp && keys.back().code == 'B'; };
  // The window has the keyboard once a key typed on the server reaches it.
  xdotool("mousemove", "100 75");
  xdotool("key", "b");
  ASSERT_TRUE(pumpUntil(lastIsRelease)) << "the window never had the keyboard";
  keys.clear();
  xdotool("keydown", "b");
  // Past the server's repeat delay (660 ms by default): the press and two
  // repeats.
  const bool repeated = pumpUntil([&] { return presses() >= 3; });
  xdotool("keyup", "b");
  ASSERT_TRUE(pumpUntil(lastIsRelease)) << "the release arrives";
  EXPECT_TRUE(repeated) << presses() << " presses";
  std::vector<plat::Event> downs;
  for (const plat::Event& e : keys)
    if (e.kind == plat::Ev::KeyDown && e.code == 'B') downs.push_back(e);
  ASSERT_GE(downs.size(), 2u) << "the server repeats a held key";
  EXPECT_FALSE((uintptr_t(downs[0].lparam) >> 16) & plat::KF_REPEAT) << "the first press";
  int fresh = 0;
  for (size_t i = 1; i < downs.size(); ++i)
    if (!((uintptr_t(downs[i].lparam) >> 16) & plat::KF_REPEAT)) ++fresh;
  EXPECT_EQ(fresh, 0) << "of " << downs.size() - 1 << " repeats";
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back().kind, plat::Ev::KeyUp);
  plat::destroy(w);
}

// A key whose release went to a window that was gone by the time Qt read it
// (the key's own press closed it) is down in the table of Qt's events while
// the server holds it up: asked for, it reads as the server has it, also
// while a window of ours has the keyboard. (Escape left down so made every
// later abort check of a long operation stop it.)
TEST(ServerKeys, AKeyWhoseReleaseWasLostReadsAsTheServerHasIt) {
  ASSERT_TRUE(plat::init(0, nullptr));
  static int presses = 0;
  presses = 0;
  const plat::WindowId w = keyWindow("LostReleaseTest", [](plat::Event& e) {
    if (e.kind == plat::Ev::KeyDown && e.code == 'B') ++presses;
    return plat::defaultProc(e);
  });
  ASSERT_TRUE(w);
  // The window has the keyboard once a key typed on the server reaches it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool typed = false;
  while (presses == 0 && std::chrono::steady_clock::now() < until) {
    if (!typed) {
      xdotool("mousemove", "100 75");
      xdotool("key", "b");
      typed = true;
    }
    plat::Event e;
    while (plat::peekEvent(e, 0, plat::Ev::Null, plat::Ev::Null, true)) plat::dispatch(e);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GT(presses, 0) << "the window never had the keyboard";
  // The press came, its release did not.
  plat::testing::setAsyncKey(plat::VK_ESCAPE, true);
  EXPECT_FALSE(isDown(plat::VK_ESCAPE));
  // A key really held still reads as down.
  xdotool("keydown", "Escape");
  EXPECT_TRUE(becomes(plat::VK_ESCAPE, true));
  xdotool("keyup", "Escape");
  EXPECT_TRUE(becomes(plat::VK_ESCAPE, false));
  plat::destroy(w);
}

}  // namespace
