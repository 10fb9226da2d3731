// Keyboard input: virtual keys and flag bits, system keys, the characters
// that translate posts, and the key state as retrieved and as it is now.
#include "window_support.h"

#include <chrono>

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

using namespace wintest;
using plat::Rect;

// Key events are sent to a focused window through Qt, and the tests check the virtual key, the
// flag bits of the lparam and the characters that result. The constants name those bits; the low
// 16 bits hold the repeat count. Input first waits in plat's queue, and keyEvents() drains it,
// returns the key and character events and empties the log, so each call covers just the input
// since the last one. Two key states are told apart throughout: the one that follows retrieved
// events, and the one that is true now.
constexpr intptr_t kExtended = intptr_t(1) << 24;
constexpr intptr_t kAlt = intptr_t(1) << 29;
// Set on a repeated press and on a release, clear on a first press.
constexpr intptr_t kWasDown = intptr_t(1) << 30;
// The cast comes before the shift. In a 32-bit int, bit 31 is the sign, and widening it would set
// the upper half of a 64-bit mask too.
constexpr intptr_t kUp = intptr_t(1) << 31;

class Keys : public Windows {
 protected:
  // Creating and focusing the window brings events of its own, which are dropped here so that a
  // test starts with an empty log.
  void SetUp() override {
    registerLogged("Logged");
    w = popup({0, 0, 100, 100});
    plat::setFocus(w);
    drain();
    log.clear();
  }
  // The key and character events retrieved, dispatched with translate.
  std::vector<Event> keyEvents() {
    // The drain has to come first, because characters come into being only when their key-down is
    // dispatched. Some tests call this function just to empty the log between cases.
    drain();
    std::vector<Event> out;
    for (const Event& e : log.events)
      if (e.kind >= plat::KeyFirst && e.kind <= plat::KeyLast) out.push_back(e);
    log.clear();
    return out;
  }
  WindowId w = 0;
};

// The extended bit separates keys that share a virtual key. Enter has it on the keypad and lacks
// it on the main block, while the arrows have it on the main block and lack it on the keypad.
TEST_F(Keys, VirtualKeysAndTheExtendedBit) {
  struct Case {
    const char* label;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    uint32_t vk;
    bool extended;
  } cases[] = {
      {"letter", Qt::Key_A, {}, 'A', false},
      {"digit", Qt::Key_7, {}, '7', false},
      {"apostrophe", Qt::Key_Apostrophe, {}, plat::VK_OEM_7, false},
      {"semicolon", Qt::Key_Semicolon, {}, plat::VK_OEM_1, false},
      {"context-menu key", Qt::Key_Menu, {}, plat::VK_APPS, true},
      {"keypad 5", Qt::Key_5, Qt::KeypadModifier, plat::VK_NUMPAD5, false},
      {"keypad divide", Qt::Key_Slash, Qt::KeypadModifier, plat::VK_DIVIDE, true},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, plat::VK_RETURN, true},
      {"main Return", Qt::Key_Return, {}, plat::VK_RETURN, false},
      {"arrow", Qt::Key_Left, {}, plat::VK_LEFT, true},
      {"keypad arrow", Qt::Key_Left, Qt::KeypadModifier, plat::VK_LEFT, false},
      {"Delete", Qt::Key_Delete, {}, plat::VK_DELETE, true},
      {"F1", Qt::Key_F1, {}, plat::VK_F1, false},
  };
  for (const Case& c : cases) {
    QTest::keyPress(client(w), c.key, c.mods);
    QTest::keyRelease(client(w), c.key, c.mods);
    std::vector<Event> events;
    // Letters, digits and some others type a character as well; leaving those out makes every case
    // exactly one press and one release.
    for (const Event& e : keyEvents())
      if (e.kind != Ev::Char) events.push_back(e);
    ASSERT_EQ(events.size(), 2u) << c.label;
    const Event& down = events[0];
    const Event& up = events[1];
    EXPECT_EQ(down.kind, Ev::KeyDown) << c.label;
    EXPECT_EQ(down.wparam, c.vk) << c.label;
    EXPECT_EQ(down.code, c.vk) << c.label;
    EXPECT_EQ(down.lparam & 0xFFFF, 1) << c.label << ": repeat count";
    EXPECT_EQ((down.lparam & kExtended) != 0, c.extended) << c.label;
    EXPECT_EQ(down.lparam & (kAlt | kWasDown | kUp), 0) << c.label;
    EXPECT_EQ(up.kind, Ev::KeyUp) << c.label;
    EXPECT_EQ(up.lparam & (kWasDown | kUp), kWasDown | kUp) << c.label;
  }
}

TEST_F(Keys, AltCombinationsAndF10AreSystemKeys) {
  QTest::keyClick(client(w), Qt::Key_X, Qt::AltModifier);
  auto events = keyEvents();
  std::vector<std::pair<Ev, uint32_t>> seen;
  for (const Event& e : events) seen.push_back({e.kind, e.code});
  // QTest presses and releases Alt around the key by itself, which gives the outer pair. The
  // character comes straight after its key-down and before the release.
  EXPECT_EQ(seen, (std::vector<std::pair<Ev, uint32_t>>{{Ev::SysKeyDown, plat::VK_MENU},
                                                        {Ev::SysKeyDown, 'X'},
                                                        {Ev::SysChar, 'x'},
                                                        {Ev::SysKeyUp, 'X'},
                                                        {Ev::SysKeyUp, plat::VK_MENU}}));
  ASSERT_EQ(events.size(), 5u);
  EXPECT_TRUE(events[1].lparam & kAlt);
  EXPECT_TRUE(events[3].lparam & kAlt);
  EXPECT_FALSE(events[4].lparam & kAlt) << "Alt itself is up when it is released";

  QTest::keyClick(client(w), Qt::Key_F10);
  events = keyEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Ev::SysKeyDown);
  EXPECT_EQ(events[0].code, plat::VK_F10);
  // F10 is a system key on its own, so the Alt bit must stay clear although the kind is the same
  // as with Alt.
  EXPECT_FALSE(events[0].lparam & kAlt);
  EXPECT_EQ(events[1].kind, Ev::SysKeyUp);

  QTest::keyClick(client(w), Qt::Key_X, Qt::AltModifier | Qt::ControlModifier);
  events = keyEvents();
  bool plain = false;
  // Stays false unless an ordinary key-down for X turns up, so a system key-down in its place
  // fails the test as well.
  for (const Event& e : events)
    if (e.code == 'X' && e.kind == Ev::KeyDown) plain = e.lparam & kAlt;
  EXPECT_TRUE(plain) << "with Ctrl as well, a plain key with the Alt bit";
}

TEST_F(Keys, AutoRepeatSetsThePreviousStateBit) {
  QKeyEvent first(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
  // The last argument marks the event as an auto-repeat.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b", true);
  QCoreApplication::sendEvent(client(w), &first);
  QCoreApplication::sendEvent(client(w), &repeat);
  auto events = keyEvents();
  ASSERT_EQ(events.size(), 4u);  // two key-downs, two characters
  EXPECT_FALSE(events[0].lparam & kWasDown);
  // The order is key-down, character, key-down, character, so index 2 is the repeated press.
  EXPECT_EQ(events[2].kind, Ev::KeyDown);
  EXPECT_TRUE(events[2].lparam & kWasDown);
}

// The X server repeats a held key as a release and a press at one time;
// the press is a repeat even where Qt did not mark it so. A press at a
// later time, or of another key, is a new one, and so is a press of
// events made by a program (time 0).
TEST_F(Keys, APressAtTheTimeOfItsReleaseIsARepeat) {
  struct Case {
    const char* label;
    Qt::Key released;
    quint64 releasedAt, pressedAt;
    bool repeat;
  } cases[] = {
      {"same key, same time", Qt::Key_B, 5000, 5000, true},
      {"same key, later", Qt::Key_B, 5000, 5040, false},
      {"another key, same time", Qt::Key_C, 6000, 6000, false},
      {"no time", Qt::Key_B, 0, 0, false},
  };
  for (const Case& c : cases) {
    QKeyEvent down(QEvent::KeyPress, c.released, Qt::NoModifier, "x");
    // The first press lies 500 ms before the release. Timestamps are unsigned, so the case without
    // a time keeps 0 instead of wrapping round to a huge value.
    down.setTimestamp(c.releasedAt ? c.releasedAt - 500 : 0);
    QKeyEvent up(QEvent::KeyRelease, c.released, Qt::NoModifier);
    up.setTimestamp(c.releasedAt);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    again.setTimestamp(c.pressedAt);
    for (QKeyEvent* e : {&down, &up, &again}) QCoreApplication::sendEvent(client(w), e);
    std::vector<Event> downs;
    for (const Event& e : keyEvents())
      if (e.kind == Ev::KeyDown) downs.push_back(e);
    ASSERT_EQ(downs.size(), 2u) << c.label;
    EXPECT_FALSE(downs[0].lparam & kWasDown) << c.label;
    // The second key-down is the press of B. It counts as a repeat only when the release just
    // before it was of B too and had the same, non-zero time: 5000 and 5000 do, 5000 and 5040 do
    // not.
    EXPECT_EQ((downs[1].lparam & kWasDown) != 0, c.repeat) << c.label;
    // Lets go of B, as a key still held would make the next case's first press look like a repeat.
    QKeyEvent end(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier);
    QCoreApplication::sendEvent(client(w), &end);
    keyEvents();
  }
}

TEST_F(Keys, TranslatePostsTheCharacterAfterItsKey) {
  struct Case {
    const char* label;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::vector<uint32_t> chars;
  } cases[] = {
      {"Backspace", Qt::Key_Backspace, {}, {8}},
      {"Tab", Qt::Key_Tab, {}, {9}},
      {"Return", Qt::Key_Return, {}, {13}},
      {"Escape", Qt::Key_Escape, {}, {27}},
      {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, {1}},
      {"a", Qt::Key_A, {}, {'a'}},
      {"Shift+a", Qt::Key_A, Qt::ShiftModifier, {'A'}},
      {"Ctrl+apostrophe types nothing", Qt::Key_Apostrophe, Qt::ControlModifier, {}},
      {"Delete", Qt::Key_Delete, {}, {}},
      {"arrow", Qt::Key_Down, {}, {}},
      {"F2", Qt::Key_F2, {}, {}},
  };
  for (const Case& c : cases) {
    // Press and release are sent separately, so that the events collected between them end with
    // the character and the check on the last one holds.
    QTest::keyPress(client(w), c.key, c.mods);
    auto events = keyEvents();
    QTest::keyRelease(client(w), c.key, c.mods);
    keyEvents();
    std::vector<uint32_t> chars;
    for (const Event& e : events)
      if (e.kind == Ev::Char) chars.push_back(e.code);
    // Ctrl with a letter gives its control code, here 'A' & 0x1F = 1. Keys that type nothing must
    // leave the list empty.
    EXPECT_EQ(chars, c.chars) << c.label;
    if (!c.chars.empty()) {
      EXPECT_EQ(events.back().kind, Ev::Char) << c.label << ": the character follows its key-down";
      EXPECT_EQ(events.back().lparam & 0xFFFF, 1) << c.label;
    }
  }
}

TEST_F(Keys, DoubleByteCharactersComeAsTwoBytesLeadFirst) {
  ASSERT_TRUE(plat::setCodePage(932));
  // The key itself is unknown, so the character can come only from the event's text. In code page
  // 932 it takes two bytes, 0x82 and then 0xA0, and each arrives as a character event of its own.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xE3\x81\x82"));  // HIRAGANA A
  QCoreApplication::sendEvent(client(w), &press);
  auto events = keyEvents();
  // Put back before the checks, so that the tests after this one find the usual code page.
  plat::setCodePage(1252);
  std::vector<uint32_t> chars;
  for (const Event& e : events)
    if (e.kind == Ev::Char) chars.push_back(e.code);
  EXPECT_EQ(chars, (std::vector<uint32_t>{0x82, 0xA0}));
}

TEST_F(Keys, KeyStateAsRetrievedAndAsItIsNow) {
  QTest::keyPress(client(w), Qt::Key_Shift);
  // A negative state means that the key is down. With true as second argument the press shows at
  // once; without it the state changes only when the event is taken from the queue.
  EXPECT_LT(plat::keyState(plat::VK_SHIFT, true), 0) << "the keyboard now";
  EXPECT_GE(plat::keyState(plat::VK_SHIFT), 0) << "not retrieved yet";
  Event e;
  // The last argument removes the event, and it is this retrieval that moves the retrieved state
  // on to Shift down.
  ASSERT_TRUE(plat::peekEvent(e, 0, plat::KeyFirst, plat::KeyLast, true));
  EXPECT_LT(plat::keyState(plat::VK_SHIFT), 0);
  EXPECT_LT(plat::keyState(plat::VK_LSHIFT), 0);
  EXPECT_EQ(plat::keyChar('Q'), uint32_t('Q')) << "ToAscii with Shift down";
  QTest::keyRelease(client(w), Qt::Key_Shift);
  EXPECT_GE(plat::keyState(plat::VK_SHIFT, true), 0);
  // The release is still in the queue, so the two states differ the other way round until the
  // drain.
  EXPECT_LT(plat::keyState(plat::VK_SHIFT), 0);
  drain();
  EXPECT_GE(plat::keyState(plat::VK_SHIFT), 0);

  QTest::keyClick(client(w), Qt::Key_CapsLock);
  drain();
  // The lowest bit is the toggle, which flips with each press and stays after the release, unlike
  // the sign.
  EXPECT_EQ(plat::keyState(plat::VK_CAPITAL) & 1, 1) << "Caps Lock toggles";
  EXPECT_EQ(plat::keyChar('Q'), uint32_t('Q'));
  QTest::keyClick(client(w), Qt::Key_CapsLock);
  drain();
  EXPECT_EQ(plat::keyState(plat::VK_CAPITAL) & 1, 0);
  EXPECT_EQ(plat::keyChar('Q'), uint32_t('q'));
}

// Alt pressed, then released while a menu had the keyboard (the release
// never reaches the window): the next key's own modifiers release it, so
// that Ctrl+Q is not read as Ctrl+Alt+Q.
TEST_F(Keys, AModifierReleasedElsewhereIsReleasedByTheNextKey) {
  QTest::keyPress(client(w), Qt::Key_Alt);
  drain();
  // The test makes sense only if Alt counts as down at this point, so it stops here otherwise.
  ASSERT_LT(plat::keyState(plat::VK_MENU), 0);
  log.clear();
  QTest::keyClick(client(w), Qt::Key_Q, Qt::ControlModifier);
  std::vector<Event> events = keyEvents();
  // Without this flag the test would pass even if no Q had arrived, as the check inside the loop
  // would never run.
  bool seen = false;
  for (const Event& e : events)
    if (e.code == 'Q' && e.kind == Ev::KeyDown) {
      seen = true;
      EXPECT_FALSE(e.lparam & kAlt) << "a plain Ctrl+Q";
    }
  EXPECT_TRUE(seen);
  EXPECT_GE(plat::keyState(plat::VK_MENU), 0);
  // The left key's own state has to be cleared along with the general one, and so does the state
  // as it is now.
  EXPECT_GE(plat::keyState(plat::VK_LMENU), 0);
  EXPECT_GE(plat::keyState(plat::VK_MENU, true), 0);
  // A modifier that is down stays down.
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
  // The press of Shift itself reports no modifiers, and that must not be read as Shift being up.
  // The key after it names Shift, so nothing is released.
  QCoreApplication::sendEvent(client(w), &shift);
  QCoreApplication::sendEvent(client(w), &a);
  drain();
  EXPECT_LT(plat::keyState(plat::VK_SHIFT), 0);
  // Leaves Shift up for whatever runs next.
  QTest::keyRelease(client(w), Qt::Key_Shift);
  drain();
}

// A drag loop that only polls the buttons and the cursor, as a drag image
// loop does, sees the release and the last position.
TEST_F(Keys, APollingLoopSeesTheMouse) {
  QWidget* c = client(w);
  QTest::mousePress(c, Qt::LeftButton, {}, QPoint(10, 10));
  // The events are posted, not sent, so they wait in Qt's queue until something pumps it. Qt takes
  // ownership of a posted event, hence the new without a delete. A move names no button of its own
  // and only lists the ones held.
  auto post = [c](QEvent::Type t, QPoint at, Qt::MouseButtons buttons) {
    QCoreApplication::postEvent(c, new QMouseEvent(t, QPointF(at), QPointF(c->mapToGlobal(at)),
                                                   t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                                                   Qt::NoModifier));
  };
  post(QEvent::MouseMove, {30, 40}, Qt::LeftButton);
  post(QEvent::MouseButtonRelease, {30, 40}, Qt::NoButton);
  // A poll pumps the queue at most once a millisecond, so the loop is bounded
  // by time, not by a count of polls (a thousand fast polls can all fall
  // within one millisecond).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool released = false;
  // The loop dispatches nothing itself: asking for the state as it is now is what has to pump the
  // queue. The state is read before the clock, so released holds the latest answer when time runs
  // out.
  while (!(released = plat::keyState(plat::VK_LBUTTON, true) >= 0) && std::chrono::steady_clock::now() < until) {
  }
  EXPECT_TRUE(released) << "the release was seen";
  // The position has to follow the posted events, as no real pointer has moved.
  EXPECT_EQ(plat::cursorPos(), plat::toScreen(w, {30, 40}));
  EXPECT_EQ(plat::fromPoint(plat::cursorPos()), w);
}

}  // namespace
