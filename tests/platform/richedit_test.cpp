// The rich-text control: its text set and read back (line breaks as line
// feeds), read-only unless EM_SETREADONLY clears it, the window's scroll
// bar following a long text, and selecting and copying.
#include "window_support.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace wintest;

// Fixture of the tests below: richEdit makes the control under a popup, viewOf reaches the Qt
// widget inside it, and type feeds it keys. Most checks compare what the plat calls report with
// what the Qt view holds, so a state kept on one side alone would show.
class RichEdits : public Windows {
 protected:
  void SetUp() override { registerLogged("Logged"); }

  WindowId richEdit(WindowId parent, uint32_t style, const std::string& text = "") {
    WindowId w = make("RICHEDIT", plat::WS_CHILD | plat::WS_VISIBLE | style, {10, 10, 170, 70}, parent, 150);
    // A failed creation returns 0 and skips the text; the caller's ASSERT_NE on the result then
    // ends the test before the window is used.
    if (w && !text.empty()) plat::setText(w, text);
    return w;
  }
  // findChild searches the client widget's descendants and returns null when there is no text
  // edit, so tests check the result before relying on it for long. The widget belongs to the
  // control and must not be deleted here.
  static QTextEdit* viewOf(WindowId w) { return plat::testing::clientWidget(w)->findChild<QTextEdit*>(); }
  static void type(WindowId w, const std::string& chars) {
    // One Char event per byte, the byte being both code and wparam. Taking it as unsigned char
    // keeps bytes from 0x80 up from turning into negative numbers when widened; "\b" goes through
    // the same path as byte 8.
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
  // One control serves the whole table, so each setText has to replace what the case before it
  // left, not add to it.
  WindowId w = richEdit(parent, plat::ES_MULTILINE | plat::ES_READONLY);
  ASSERT_NE(w, 0u);
  ASSERT_NE(viewOf(w), nullptr);
  for (const auto& c : cases) {
    plat::setText(w, c.given);
    EXPECT_EQ(plat::text(w), c.read) << c.label;
    // The Qt document is compared as well, so a control that merely kept its own copy of the
    // string would fail. The break at the end of the second case must survive in both.
    EXPECT_EQ(viewOf(w)->toPlainText().toStdString(), c.read) << c.label;
  }
}

TEST_F(RichEdits, TypingOnlyWhenNotReadOnly) {
  WindowId parent = popup({0, 0, 200, 100});
  WindowId w = richEdit(parent, plat::ES_MULTILINE | plat::ES_READONLY, "ab");
  ASSERT_NE(w, 0u);
  plat::setFocus(w);
  // An empty selection at 2 puts the caret behind "ab". If the control took the keys that follow,
  // the text would end as "abc", so the check tells refusal from acceptance.
  plat::send(w, Ev::Control, plat::EM_SETSEL, 2, 2);
  type(w, "cd\b");
  EXPECT_EQ(plat::text(w), "ab") << "read-only: typing and backspace change nothing";
  // A wparam of 0 clears read-only and the message answers 1; the window's style bit has to
  // follow, since plat::style is read next.
  EXPECT_EQ(plat::send(w, Ev::Control, plat::EM_SETREADONLY, 0, 0), 1);
  EXPECT_FALSE(plat::style(w) & plat::ES_READONLY);
  plat::send(w, Ev::Control, plat::EM_SETSEL, 2, 2);
  // "ab" grows to "abc" and "abcd", then the backspace takes the "d" away again.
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
  // Every line ends in a break, also the last, and the control may count an empty line after it.
  // The line count is therefore checked as at least 40, not exactly 40.
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r\n";
  WindowId w = richEdit(parent, plat::ES_MULTILINE | plat::ES_READONLY | plat::WS_VSCROLL, text);
  ASSERT_NE(w, 0u);
  QTextEdit* view = viewOf(w);
  ASSERT_NE(view, nullptr);
  plat::ScrollInfo si;
  si.mask = plat::SIF_ALL;
  ASSERT_TRUE(plat::scrollInfo(w, plat::SB_VERT, si));
  // The cast makes both sides signed, so the comparison does not mix signed and unsigned values.
  EXPECT_GT(si.max, int32_t(si.page)) << "more text than the control shows";
  EXPECT_GE(plat::send(w, Ev::Control, plat::EM_GETLINECOUNT, 0, 0), 40);
  // The scroll code is passed both as the event's code and as its wparam. The message goes to the
  // window, yet the Qt view's own scroll bar is what has to move.
  plat::send(w, Ev::VScroll, plat::SB_PAGEDOWN, plat::SB_PAGEDOWN, 0);
  const int afterPage = view->verticalScrollBar()->value();
  EXPECT_GT(afterPage, 0);
  // si still holds the values from before the page step, so it is filled again; its mask is still
  // SIF_ALL.
  ASSERT_TRUE(plat::scrollInfo(w, plat::SB_VERT, si));
  EXPECT_EQ(si.pos, afterPage) << "the window's bar follows";
  plat::send(w, Ev::VScroll, plat::SB_TOP, plat::SB_TOP, 0);
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

TEST_F(RichEdits, ATextThatFitsGivesAWholeThumb) {
  WindowId parent = popup({0, 0, 200, 100});
  WindowId w = richEdit(parent, plat::ES_MULTILINE | plat::ES_READONLY | plat::WS_VSCROLL, "one\r\ntwo");
  ASSERT_NE(w, 0u);
  // Heights 80 and 50 are set after the text is in place, so range and page must be worked out
  // anew when the control is resized, both growing and shrinking.
  for (const plat::Rect& r : {plat::Rect{10, 10, 170, 90}, plat::Rect{10, 10, 170, 60}}) {
    plat::setPos(w, plat::kZTop, r, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    plat::ScrollInfo si;
    si.mask = plat::SIF_ALL;
    ASSERT_TRUE(plat::scrollInfo(w, plat::SB_VERT, si));
    EXPECT_EQ(si.pos, 0);
    // Both ends of the range count, so it holds max - min + 1 positions: a range of 0 to 49 needs
    // a page of at least 50 before nothing is left to scroll.
    EXPECT_GE(int32_t(si.page), si.max - si.min + 1) << "the page covers the whole range at height " << r.bottom - r.top;
  }
}

TEST_F(RichEdits, SelectAllAndCopy) {
  WindowId parent = popup({0, 0, 200, 100});
  WindowId w = richEdit(parent, plat::ES_MULTILINE | plat::ES_READONLY, "summary text");
  ASSERT_NE(w, 0u);
  // As in Win32, 0 and -1 select the whole text.
  plat::send(w, Ev::Control, plat::EM_SETSEL, 0, -1);
  // 9 is neither of the expected answers, so a call that writes nothing into the variables cannot
  // pass.
  uint32_t start = 9, end = 9;
  // The two addresses travel as integers, the start's in wparam and the end's in lparam, and the
  // control writes through them. "summary text" has 12 characters, so the end it reports is the
  // position after the last one.
  plat::send(w, Ev::Control, plat::EM_GETSEL, reinterpret_cast<uintptr_t>(&start), reinterpret_cast<intptr_t>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 12u);
  EXPECT_EQ(viewOf(w)->textCursor().selectedText().toStdString(), "summary text");
}

// The editing form: 16-bit text whose paragraph ends and line breaks are
// one position each, run formats, the subclass seeing every edit first.
TEST_F(RichEdits, SixteenBitTextKeepsOnePositionPerParagraphEnd) {
  WindowId parent = popup({0, 0, 200, 100});
  WindowId w = richEdit(parent, plat::ES_MULTILINE);
  ASSERT_NE(w, 0u);
  const std::u16string text = u"Caf\u00e9 \u2014 one\rtwo\u000bthree\r\rlast";
  plat::setRichText16(w, text);
  EXPECT_EQ(plat::richText16(w), text);
  // Positions count a paragraph end as one: selecting "two" by its text
  // positions selects exactly that word.
  const int32_t two = int32_t(text.find(u"two"));
  // "two" starts at 11: the accented letter and the dash before it are one 16-bit unit each.
  // Counted in UTF-8 bytes it would start at 14, and the selection would miss the word.
  plat::send(w, Ev::Control, plat::EM_SETSEL, uintptr_t(two), two + 3);
  EXPECT_EQ(viewOf(w)->textCursor().selectedText().toStdString(), "two");
}

// The paragraph alignment holds for every paragraph, also of texts set after
// it, and reads back per paragraph from Qt's own block formats.
TEST_F(RichEdits, TheAlignmentHoldsForEveryParagraphOfLaterTexts) {
  WindowId parent = popup({0, 0, 200, 100});
  WindowId w = richEdit(parent, plat::ES_MULTILINE);
  ASSERT_NE(w, 0u);
  plat::setRichText16(w, u"one\rtwo");
  EXPECT_EQ(plat::richAlignmentAt(w, 0), plat::RichAlign::Left);
  // Set while the old text is still there; the next call replaces that text, so the alignment has
  // to outlive the paragraphs it was first given to.
  ASSERT_TRUE(plat::setRichAlignment(w, plat::RichAlign::Right));
  const std::u16string text = u"first\rsecond\u000bline\r\rlast";
  plat::setRichText16(w, text);
  QTextDocument* document = viewOf(w)->document();
  for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
    EXPECT_TRUE(b.blockFormat().alignment() & Qt::AlignRight) << b.text().toStdString();
  // The text is 23 units long. Position 23, behind the last character, still belongs to the last
  // paragraph, while 28 lies past the end and gives 0.
  EXPECT_EQ(plat::richAlignmentAt(w, int32_t(text.size())), plat::RichAlign::Right);
  EXPECT_EQ(plat::richAlignmentAt(w, int32_t(text.size()) + 5), plat::RichAlign{0});
  EXPECT_FALSE(plat::setRichAlignment(w, plat::RichAlign{7}));
  ASSERT_TRUE(plat::setRichAlignment(w, plat::RichAlign::Center));
  // "first" and its paragraph end take positions 0 to 5, so 7 lies in "second", the second
  // paragraph.
  EXPECT_EQ(plat::richAlignmentAt(w, 7), plat::RichAlign::Center);
  // setText takes a different way in than setRichText16, and the alignment must hold for its
  // paragraphs too.
  plat::setText(w, "plain\ntext");
  EXPECT_EQ(plat::richAlignmentAt(w, 0), plat::RichAlign::Center);
}

TEST_F(RichEdits, RunFormatsAndTheFaceLimit) {
  WindowId parent = popup({0, 0, 200, 100});
  WindowId w = richEdit(parent, plat::ES_MULTILINE);
  ASSERT_NE(w, 0u);
  plat::setRichText16(w, u"plain bold");
  plat::RichCharFormat big;
  big.setFace("DejaVu Serif");
  // A twip is a twentieth of a point, so this is 72 points, or 1440 twips.
  big.heightTwips = 72 * 20;
  big.color = plat::rgb(200, 0, 0);
  big.charSet = 0;
  big.bold = true;
  // The range is half open: "plain " takes 0 to 5 and "bold" 6 to 9, so 10 is the end and has no
  // character. richFormatAt fails there, unlike richAlignmentAt, which accepts the end position.
  plat::setRichFormat(w, 6, 10, big);
  plat::RichCharFormat got;
  ASSERT_TRUE(plat::richFormatAt(w, 7, &got));
  EXPECT_STREQ(got.face, "DejaVu Serif");
  EXPECT_EQ(got.heightTwips, 1440);
  EXPECT_EQ(got.color, plat::rgb(200, 0, 0));
  EXPECT_TRUE(got.bold);
  EXPECT_FALSE(got.italic);
  // got still holds the bold run's values, so the checks below also show that the call overwrites
  // them.
  ASSERT_TRUE(plat::richFormatAt(w, 1, &got));
  EXPECT_FALSE(got.bold);
  EXPECT_NE(got.heightTwips, 1440) << "the run before keeps its own format";
  EXPECT_FALSE(plat::richFormatAt(w, 10, &got)) << "past the end";
  // A face name longer than the field is cut to 31 bytes and terminated,
  // never inside a UTF-8 sequence.
  const struct {
    std::string name;
    // Bytes kept, without the terminator. 30 letters and a two-byte character make 32 bytes; a cut
    // at 31 would split that character, so the whole of it goes and 30 remain.
    size_t kept;
  } faces[] = {{std::string(40, 'A'), 31}, {std::string(30, 'B') + "\xc3\xa9", 30}, {"Short", 5}};
  for (const auto& f : faces) {
    plat::RichCharFormat format;
    // Filling the field with 'x' first means that a terminator found later was written by setFace.
    // For "Short" the last byte must be cleared as well, although the name ends long before it.
    std::memset(format.face, 'x', sizeof format.face);
    format.setFace(f.name);
    EXPECT_EQ(std::strlen(format.face), f.kept) << f.name;
    EXPECT_EQ(format.face[31], '\0');
  }
}

// A subclass sees each edit before the control performs it, with the
// selection still as it was, and can refuse it.
std::vector<std::string> g_seen;
// The control's own procedure, kept outside the test because WatchEdits is a plain function and
// can capture nothing. It is null until setProc returns, so WatchEdits must not be handed an event
// before then.
plat::WndProc g_control;
intptr_t WatchEdits(Event& e) {
  // The queries below are sent to the same window and come back through WatchEdits. EM_GETSEL is a
  // Control event with another code, so it passes straight to g_control and the call does not
  // recurse endlessly.
  if (e.kind == Ev::Char || (e.kind == Ev::Control && e.code == plat::RichEditTyped)) {
    uint32_t start = 0, end = 0;
    plat::send(e.window, Ev::Control, plat::EM_GETSEL, reinterpret_cast<uintptr_t>(&start),
               reinterpret_cast<intptr_t>(&end));
    // One entry reads key@start-end:length, with -1 as the key for text typed as a whole. It is
    // made before g_control runs, so it shows the state ahead of the edit.
    g_seen.push_back(std::to_string(e.kind == Ev::Char ? int(e.wparam) : -1) + "@" + std::to_string(start) + "-" +
                     std::to_string(end) + ":" + std::to_string(plat::richText16(e.window).size()));
    // Returning without calling g_control is what stops the edit. The entry above is already made,
    // so refused keys are listed too.
    if (e.kind == Ev::Char && e.wparam == 'z') return 0;  // refused
  }
  return g_control(e);
}

TEST_F(RichEdits, ASubclassSeesEachEditFirst) {
  WindowId parent = popup({0, 0, 200, 100});
  WindowId w = richEdit(parent, plat::ES_MULTILINE);
  ASSERT_NE(w, 0u);
  g_seen.clear();
  g_control = plat::setProc(w, WatchEdits);
  plat::setFocus(w);
  // Set while WatchEdits is in place, yet the expected list starts with the first key: giving the
  // control a text is not reported as an edit.
  plat::setRichText16(w, u"ab");
  plat::send(w, Ev::Control, plat::EM_SETSEL, 2, 2);
  type(w, "cz\b");
  plat::typeRichText16(w, u"\u00e9");
  EXPECT_EQ(plat::richText16(w), u"ab\u00e9");
  // 'c' finds the caret at 2 of 2. 'z' finds 3 of 3 and is refused, so the backspace finds 3 of 3
  // as well and removes the 'c'. The 16-bit text then arrives as one edit at 2 of 2.
  const std::vector<std::string> expected = {"99@2-2:2", "122@3-3:3", "8@3-3:3", "-1@2-2:2"};
  EXPECT_EQ(g_seen, expected);
  // The control gets its own procedure back, so events sent while the window goes away are no
  // longer recorded.
  plat::setProc(w, g_control);
}

}  // namespace
