// The rich-text control: its text set and read back (line breaks as line
// feeds), read-only unless EM_SETREADONLY clears it, the window's scroll
// bar following a long text, and selecting and copying.
#include "window_support.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

#include <string>

namespace {

using namespace wintest;

class RichEdits : public Windows {
 protected:
  void SetUp() override { registerLogged("Logged"); }

  WindowId richEdit(WindowId parent, uint32_t style, const std::string& text = "") {
    WindowId w = make("RICHEDIT", plat::WS_CHILD | plat::WS_VISIBLE | style, {10, 10, 170, 70}, parent, 150);
    if (w && !text.empty()) plat::setText(w, text);
    return w;
  }
  static QTextEdit* viewOf(WindowId w) { return plat::testing::clientWidget(w)->findChild<QTextEdit*>(); }
  static void type(WindowId w, const std::string& chars) {
    for (unsigned char c : chars) plat::send(w, Ev::Char, c, c, 0);
  }
};

TEST_F(RichEdits, ShowsItsTextAndReadsItBack) {
  WindowId parent = popup({0, 0, 200, 100});
  const struct {
    const char* label;
    std::string given, read;
  } cases[] = {
      {"one line", "Print document", "Print document"},
      {"CR LF breaks", "Kind:\r\n    Poster.it10\r\n", "Kind:\n    Poster.it10\n"},
      {"LF breaks", "a\nb", "a\nb"},
      {"empty", "", ""},
  };
  WindowId w = richEdit(parent, plat::ES_MULTILINE | plat::ES_READONLY);
  ASSERT_NE(w, 0u);
  ASSERT_NE(viewOf(w), nullptr);
  for (const auto& c : cases) {
    plat::setText(w, c.given);
    EXPECT_EQ(plat::text(w), c.read) << c.label;
    EXPECT_EQ(viewOf(w)->toPlainText().toStdString(), c.read) << c.label;
  }
}

TEST_F(RichEdits, TypingOnlyWhenNotReadOnly) {
  WindowId parent = popup({0, 0, 200, 100});
  WindowId w = richEdit(parent, plat::ES_MULTILINE | plat::ES_READONLY, "ab");
  ASSERT_NE(w, 0u);
  plat::setFocus(w);
  plat::send(w, Ev::Control, plat::EM_SETSEL, 2, 2);
  type(w, "cd\b");
  EXPECT_EQ(plat::text(w), "ab") << "read-only: typing and backspace change nothing";
  EXPECT_EQ(plat::send(w, Ev::Control, plat::EM_SETREADONLY, 0, 0), 1);
  EXPECT_FALSE(plat::style(w) & plat::ES_READONLY);
  plat::send(w, Ev::Control, plat::EM_SETSEL, 2, 2);
  type(w, "cd\b");
  EXPECT_EQ(plat::text(w), "abc");
  plat::send(w, Ev::Control, plat::EM_SETREADONLY, 1, 0);
  EXPECT_TRUE(plat::style(w) & plat::ES_READONLY);
  type(w, "x");
  EXPECT_EQ(plat::text(w), "abc");
}

TEST_F(RichEdits, ALongTextScrollsWithTheWindowsScrollBar) {
  WindowId parent = popup({0, 0, 200, 100});
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r\n";
  WindowId w = richEdit(parent, plat::ES_MULTILINE | plat::ES_READONLY | plat::WS_VSCROLL, text);
  ASSERT_NE(w, 0u);
  QTextEdit* view = viewOf(w);
  ASSERT_NE(view, nullptr);
  plat::ScrollInfo si;
  si.mask = plat::SIF_ALL;
  ASSERT_TRUE(plat::scrollInfo(w, plat::SB_VERT, si));
  EXPECT_GT(si.max, int32_t(si.page)) << "more text than the control shows";
  EXPECT_GE(plat::send(w, Ev::Control, plat::EM_GETLINECOUNT, 0, 0), 40);
  plat::send(w, Ev::VScroll, plat::SB_PAGEDOWN, plat::SB_PAGEDOWN, 0);
  const int afterPage = view->verticalScrollBar()->value();
  EXPECT_GT(afterPage, 0);
  ASSERT_TRUE(plat::scrollInfo(w, plat::SB_VERT, si));
  EXPECT_EQ(si.pos, afterPage) << "the window's bar follows";
  plat::send(w, Ev::VScroll, plat::SB_TOP, plat::SB_TOP, 0);
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

TEST_F(RichEdits, ATextThatFitsGivesAWholeThumb) {
  WindowId parent = popup({0, 0, 200, 100});
  WindowId w = richEdit(parent, plat::ES_MULTILINE | plat::ES_READONLY | plat::WS_VSCROLL, "one\r\ntwo");
  ASSERT_NE(w, 0u);
  for (const plat::Rect& r : {plat::Rect{10, 10, 170, 90}, plat::Rect{10, 10, 170, 60}}) {
    plat::setPos(w, plat::kZTop, r, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    plat::ScrollInfo si;
    si.mask = plat::SIF_ALL;
    ASSERT_TRUE(plat::scrollInfo(w, plat::SB_VERT, si));
    EXPECT_EQ(si.pos, 0);
    EXPECT_GE(int32_t(si.page), si.max - si.min + 1) << "the page covers the whole range at height " << r.bottom - r.top;
  }
}

TEST_F(RichEdits, SelectAllAndCopy) {
  WindowId parent = popup({0, 0, 200, 100});
  WindowId w = richEdit(parent, plat::ES_MULTILINE | plat::ES_READONLY, "summary text");
  ASSERT_NE(w, 0u);
  plat::send(w, Ev::Control, plat::EM_SETSEL, 0, -1);
  uint32_t start = 9, end = 9;
  plat::send(w, Ev::Control, plat::EM_GETSEL, reinterpret_cast<uintptr_t>(&start), reinterpret_cast<intptr_t>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 12u);
  EXPECT_EQ(viewOf(w)->textCursor().selectedText().toStdString(), "summary text");
}

}  // namespace
