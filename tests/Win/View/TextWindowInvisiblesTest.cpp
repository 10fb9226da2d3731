// The text editor window with show invisibles: the marker font that comes
// with the program has a glyph at every marker code (fontTools); the
// control shows every invisible character as its grey marker and a
// stand-in; control and copy positions convert both ways on seeded texts;
// the caret never stays inside a marker group; Backspace, Delete and
// typing keep the copy and the control alike, and the story committed
// holds no markers.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "Core/Resources/AppUtilities.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/View/TextWindowAide.h"
#include "Win/View/TextWndw.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "tests/support/FrameworkSupport.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTagIds.h"

namespace iw::text_window_invisibles_test {
namespace {

using testlit::F;

// Finds the font beside the running test program through /proc/self/exe, so the working directory
// does not matter. canonical() resolves that link and throws if it cannot; whether the font file
// itself exists is left for the caller to check.
std::filesystem::path SymbolFontFile() {
    return std::filesystem::canonical("/proc/self/exe").parent_path() / "Fonts" / "InkwrightXSymbols.ttf";
}

// Every character that has a marker, with its marker code.
const std::pair<char16_t, char16_t> kMarkers[] = {{9, 33},    {32, 34},   {8201, 35}, {8194, 36}, {8195, 37},
                                                  {160, 38},  {13, 39},   {8232, 40}, {11, 41},   {31, 45}};

// The length is passed on its own, so control characters in the text are kept as they are. A story
// has one position more than the characters given here, the one after the last, which is why the
// tests below work with PositionCount() - 1.
OPtr<TString> Story(const std::u16string& chars) {
    OPtr<VMpObj> tags(NewVMpObj());
    return OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
}

TEST(SymbolFont, FontToolsFindsAGlyphWithContoursAtEveryMarkerCode) {
    ASSERT_TRUE(std::filesystem::exists(SymbolFontFile())) << "the build draws it";
    // The script prints the family name first, its spaces turned into underscores so that one >>
    // reads it whole. Then it prints a line for each code from 33 to 45: the code and its contour
    // count, or -1 when the font maps no glyph to it.
    const std::string script = "from fontTools.ttLib import TTFont\n"
                               "f = TTFont('" + SymbolFontFile().string() + "')\n"
                               "print(f['name'].getDebugName(1).replace(' ', '_'))\n"
                               "cm = f.getBestCmap(); g = f['glyf']\n"
                               "for c in range(33, 46):\n"
                               "    print(c, g[cm[c]].numberOfContours if c in cm else -1)\n";
    const auto out = test::RunTool("/usr/bin/python3 -", script);
    // Without a result from the tool the whole test is skipped, and that includes the
    // SpecialCharMarker checks at its end.
    if (!out)
        GTEST_SKIP() << "no fontTools";
    std::istringstream in(*out);
    std::string family;
    in >> family;
    EXPECT_EQ(family, "Inkwright_X_Symbols");
    std::map<int, int> contours;
    // Reads pairs until the stream runs out or a token is no number, so cut-off output just leaves
    // codes out of the map.
    for (int code = 0, n = 0; in >> code >> n;)
        contours[code] = n;
    for (auto [c, marker] : kMarkers) {
        EXPECT_EQ(SpecialCharMarker(c), marker) << int(c);
        // operator[] gives 0 for a code that was never printed, so a missing line fails here just
        // as an unmapped code (-1) or an empty glyph (0) does. fontTools also reports -1 for a
        // composite glyph, so the marker glyphs have to be drawn with contours of their own.
        EXPECT_GT(contours[marker], 0) << "marker " << int(marker) << " for " << int(c);
    }
}

// The control's text of a story: with invisibles, each character that has
// a marker as marker and stand-in (a space; the paragraph end or line
// break itself); without, the characters themselves.
TEST(SymbolFont, ControlTextsCarryTheMarkers) {
    const struct {
        std::u16string story;
        std::u16string shown;
        std::u16string plain;
    } cases[] = {
        {u"a b", u"a\" b", u"a b"},
        {u"a\tb", u"a! b", u"a\tb"},
        {u"a\rb", u"a'\rb", u"a\rb"},
        {u"a\vb", u"a)\vb", u"a\vb"},
        {u"a\u2028b", u"a(\vb", u"a\u2028b"},
        {u"\u00a0\u2002\u2003\u2009\x1f", u"& $ % # - ", u"\u00a0\u2002\u2003\u2009\x1f"},
        {u"  \t\t", u"\" \" ! ! ", u"  \t\t"},
        {u"x\r\ry", u"x'\r'\ry", u"x\r\ry"},
        {u"!\"'", u"!\"'", u"!\"'"},
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        OPtr<TString> story = Story(c.story);
        EXPECT_EQ(ControlTextOf(story.get(), true), c.shown) << "story size " << c.story.size();
        EXPECT_EQ(ControlTextOf(story.get(), false), c.plain) << "story size " << c.story.size();
    }
}

// Seeded texts of ordinary characters, marker characters and characters
// that look like markers: a copy position goes to the control and back;
// no copy position is inside a group; a control position inside a group
// comes back as the group's marker (left) or past it (right).
TEST(SymbolFont, PositionsConvertBothWaysOnSeededTexts) {
    const char16_t alphabet[] = {u'a', u'Z', u'!', u'"', u'\'', u'-', u'(', u' ', u'\t', u'\r', u'\v',
                                 0x00A0, 0x2002, 0x2003, 0x2009, 0x1F};
    // The fixed seed gives the same texts on every run, so the round number in a failure message
    // is enough to find the text again.
    std::mt19937 random(20270102);
    for (int round = 0; round < 200; ++round) {
        std::u16string chars;
        // Sizes run from 0 to 39, so an empty story is a possible input and the loops below must
        // cope with it.
        const int size = int(random() % 40);
        for (int i = 0; i < size; ++i)
            chars.push_back(alphabet[random() % std::size(alphabet)]);
        OPtr<TString> story = Story(chars);
        const std::u16string control = ControlTextOf(story.get(), true);
        // The number of characters in the story, which is also its last valid caret position. The
        // loop over t includes it.
        const int32_t count = story->PositionCount() - 1;
        ASSERT_EQ(TextPositionOf(control, int32_t(control.size()), true), count) << round;
        for (int32_t t = 0; t <= count; ++t) {
            const int32_t c = ControlPositionOf(control, t, true);
            ASSERT_EQ(TextPositionOf(control, c, true), t) << "round " << round << " at " << t;
            ASSERT_EQ(MoveOutOfMarkerGroup(control, c, true), c) << "round " << round << " at " << t;
            // The last position has no character after it to measure, so the width check stops one
            // short.
            if (t < count) {
                const char16_t ch = story->Characters()[size_t(t)];
                ASSERT_EQ(ControlCount(control, c, 1, true), SpecialCharMarker(ch) ? 2 : 1) << round << " at " << t;
            }
        }
        for (int32_t p = 0; p <= int32_t(control.size()); ++p) {
            const int32_t left = MoveOutOfMarkerGroup(control, p, false);
            const int32_t right = MoveOutOfMarkerGroup(control, p, true);
            // A position is either outside any group and stays put, or exactly in the middle of
            // one. In a\" b, position 2 lies between the marker and its space: left gives 1 and
            // right gives 3.
            ASSERT_TRUE(left == p || (left == p - 1 && right == p + 1)) << round << " at " << p;
            // Going to the story and back returns the same number only for a real boundary, so
            // this also checks the right-hand result in cases where the line above looked at the
            // left one alone.
            ASSERT_EQ(ControlPositionOf(control, TextPositionOf(control, left, true), true), left) << round << " at " << p;
            ASSERT_EQ(ControlPositionOf(control, TextPositionOf(control, right, true), true), right) << round << " at " << p;
        }
        // Without invisibles positions are one for one.
        const std::u16string plain = ControlTextOf(story.get(), false);
        ASSERT_EQ(TextPositionOf(plain, int32_t(plain.size()), false), count);
        ASSERT_EQ(ControlCount(plain, 0, count, false), count);
    }
}

class TextWindowInvisibles : public fwtest::FrameworkTest {
protected:
    // The order matters: the font is registered before its availability is checked again, and the
    // invisibles setting is on before the window opens and fills its control. The control is asked
    // for only after Open.
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_NO_THROW(LoadLanguageLibraries());
        ASSERT_TRUE(plat::addApplicationFont(SymbolFontFile().string()));
        TextWindowAide::RecheckSymbolFont();
        ASSERT_TRUE(TextWindowAide::SymbolFontAvailable()) << "the registered font is an installed family";
        // The setting belongs to the class, not to one window, so it would carry over into later
        // tests if TearDown did not switch it off.
        TextWindowAide::ShowInvisibles() = true;
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        OPtr<TString> story = Story(u"Hello world");
        {
            // The text column is made with this document as the current context; the scope ends
            // before the column is inserted.
            CurrentDocContextScope scope(doc.get());
            block = OPtr<TextFormatter>(NewTextColumn(layer, story.get(), FixedRect{F(0), F(0), F(200), F(100)}));
        }
        doc->InsertElement(block.get(), layer, kAppendIndex);
        window = OPtr<TextWndw>(NewTextWndw());
        window->Init(classid::kTextWndw);
        aide = ObjectCast<TextWindowAide>(window->GetAide());
        ASSERT_NE(aide, nullptr);
        window->Open(doc.get(), BlockText(), block.get(), nullptr);
        control = aide->Control();
        ASSERT_NE(control, 0u);
        // Key and character events are then delivered to a control that has the focus, as they
        // would be for a user.
        plat::setFocus(control);
    }
    // Closes without committing, then destroys the dialog window if it is still there. The aide is
    // a plain pointer obtained from the window, so its dialog id is read before the window is
    // released.
    void TearDown() override {
        TextWindowAide::ShowInvisibles() = false;
        window->Close(false);
        if (plat::WindowId w = aide ? aide->GetDialogWindow() : 0; w && plat::isWindow(w))
            plat::destroy(w);
        window.reset();
        // The document's values for its commands and for itself are emptied while the block and
        // the document still exist; only then are those two released.
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc->SetValue("Document", nullptr);
        block.reset();
        doc.reset();
        FrameworkTest::TearDown();
        FreeLanguageLibraries();
        // Checks the font again so that the answer found for this test is not kept for the next
        // one.
        TextWindowAide::RecheckSymbolFont();
    }

    TString* BlockText() { return ObjectCast<TString>(GetTagObject(block.get(), tag::kText)); }
    // The working copy's characters end with a closing paragraph end that the control does not
    // show, so the expected strings here have one \\r more than those of Shown().
    std::u16string Copy() { return window->GetCurrentText()->Characters(); }
    std::u16string Shown() { return plat::richText16(control); }
    // Sends each byte as a character event, so \\b is Backspace and \\x1A is undo. Going through
    // unsigned char keeps bytes above 127 from turning negative.
    void Type(const std::string& chars) {
        for (unsigned char c : chars)
            Deliver(control, plat::Ev::Char, c, c, 0);
    }
    void Key(uint32_t vk) { Deliver(control, plat::Ev::KeyDown, vk, vk, 0); }
    // Takes positions in the control, where a marker group counts as two. With invisibles on, the
    // end of Hello world is 12, not 11.
    void Select(int32_t start, int32_t end) { plat::send(control, plat::Ev::Control, plat::EM_SETSEL, uintptr_t(start), end); }
    std::pair<uint32_t, uint32_t> ControlSelection() {
        uint32_t s = 0, e = 0;
        plat::send(control, plat::Ev::Control, plat::EM_GETSEL, reinterpret_cast<uintptr_t>(&s), reinterpret_cast<intptr_t>(&e));
        return {s, e};
    }
    // Answers start and length in story positions, while ControlSelection answers start and end in
    // control positions. The two pairs cannot be compared directly.
    std::pair<int32_t, int32_t> WindowSelection() {
        int32_t s = 0, n = 0;
        window->GetSelection(&s, &n);
        return {s, n};
    }
    // Sends only the command. For the check box a test has to set the box's state first and then
    // press.
    void Press(uint32_t id) { plat::send(aide->GetDialogWindow(), plat::Ev::Command, id, id, 0); }

    std::unique_ptr<DocMan> doc;
    Layer* layer = nullptr;
    OPtr<TextFormatter> block;
    OPtr<TextWndw> window;
    // Not owned here; it comes from the window and must not be used once the window is released.
    TextWindowAide* aide = nullptr;
    plat::WindowId control = 0;
};

TEST_F(TextWindowInvisibles, OpeningShowsTheMarkersInTheirGreyFormat) {
    EXPECT_EQ(Shown(), u"Hello\" world");
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(aide->GetDialogWindow(), TextWindowAide::kShowInvisibles)));
    EXPECT_EQ(plat::isDlgButtonChecked(aide->GetDialogWindow(), TextWindowAide::kShowInvisibles), plat::BST_CHECKED);
    const plat::RichCharFormat marker = TextWindowAide::InvisiblesFormat();
    EXPECT_STREQ(marker.face, "Inkwright X Symbols");
    // Nine points, at twenty twips to the point.
    EXPECT_EQ(marker.heightTwips, 9 * 20);
    for (int32_t at : {5, 6}) {
        plat::RichCharFormat f;
        ASSERT_TRUE(plat::richFormatAt(control, at, &f));
        EXPECT_STREQ(f.face, "Inkwright X Symbols") << at;
        EXPECT_EQ(f.color, marker.color) << at;
        EXPECT_EQ(f.heightTwips, 9 * 20) << at;
    }
    plat::RichCharFormat letter;
    ASSERT_TRUE(plat::richFormatAt(control, 7, &letter));
    EXPECT_STRNE(letter.face, "Inkwright X Symbols");
    // The check box turns them off and on again.
    plat::checkDlgButton(aide->GetDialogWindow(), TextWindowAide::kShowInvisibles, plat::BST_UNCHECKED);
    Press(TextWindowAide::kShowInvisibles);
    EXPECT_EQ(Shown(), u"Hello world");
    plat::checkDlgButton(aide->GetDialogWindow(), TextWindowAide::kShowInvisibles, plat::BST_CHECKED);
    Press(TextWindowAide::kShowInvisibles);
    EXPECT_EQ(Shown(), u"Hello\" world");
}

TEST_F(TextWindowInvisibles, TypedSpacesTabsAndReturnsGetMarkersAndTheStoryNone) {
    Select(12, 12);
    Type(" \t\rx");
    // The group of the typed space is at 12 and 13, the tab's at 14 and 15, the paragraph end's at
    // 16 and 17, and x is at 18. In the story the same text ends at 15, which is the caret checked
    // below.
    EXPECT_EQ(Shown(), u"Hello\" world\" ! '\rx");
    EXPECT_EQ(Copy(), u"Hello world \t\rx\r");
    EXPECT_EQ(WindowSelection(), std::make_pair(15, 0));
    plat::RichCharFormat f;
    ASSERT_TRUE(plat::richFormatAt(control, 14, &f));
    EXPECT_STREQ(f.face, "Inkwright X Symbols") << "the tab's marker";
    ASSERT_TRUE(plat::richFormatAt(control, 18, &f));
    EXPECT_STRNE(f.face, "Inkwright X Symbols") << "typing after a marker is in the text's face";
    // So is an input method's result after a marker group.
    Select(14, 14);
    // Enters the text by the input method's path instead of character events. The caret at 14 is
    // directly after the space's group, where the marker format could spread into the new letter.
    plat::typeRichText16(control, u"\u00e9");
    EXPECT_EQ(Shown(), u"Hello\" world\" \u00e9! '\rx");
    ASSERT_TRUE(plat::richFormatAt(control, 14, &f));
    EXPECT_STRNE(f.face, "Inkwright X Symbols");
    // Takes the accented letter out again, so the committed story is just the text typed at the
    // start.
    Type("\b");
    Press(TextWindowAide::kOk);
    EXPECT_EQ(BlockText()->GetTextHandle16(), u"Hello world \t\rx") << "no marker reaches the story";
}

TEST_F(TextWindowInvisibles, WithoutInvisiblesCharactersAreOneForOne) {
    plat::checkDlgButton(aide->GetDialogWindow(), TextWindowAide::kShowInvisibles, plat::BST_UNCHECKED);
    Press(TextWindowAide::kShowInvisibles);
    // The end of the text is 11 here, because without markers the space counts once.
    Select(11, 11);
    // The x is removed again by the \\b after it, so tab, space, tab and paragraph end remain.
    Type("\t \tx\b\r");
    EXPECT_EQ(Shown(), u"Hello world\t \t\r");
    EXPECT_EQ(Copy(), u"Hello world\t \t\r\r");
    plat::RichCharFormat f;
    ASSERT_TRUE(plat::richFormatAt(control, 11, &f));
    EXPECT_STRNE(f.face, "Inkwright X Symbols");
}

TEST_F(TextWindowInvisibles, BackspaceAndDeleteTakeAMarkerGroupAsOneCharacter) {
    Select(12, 12);
    Type(" ");
    EXPECT_EQ(Shown(), u"Hello\" world\" ");
    Type("\b");
    EXPECT_EQ(Shown(), u"Hello\" world") << "the marker and its space go";
    EXPECT_EQ(Copy(), u"Hello world\r") << "and one character of the text";
    // Delete before a group takes the group.
    Select(5, 5);
    // The caret is before the marker at 5. Removing that one character alone would leave a bare
    // space in the control, so 5 and 6 go together and the story loses one character.
    Key(plat::VK_DELETE);
    EXPECT_EQ(Shown(), u"Helloworld");
    EXPECT_EQ(Copy(), u"Helloworld\r");
    // A selection that ends inside a group takes the whole group.
    Type("\x1A");  // undo the Delete
    EXPECT_EQ(Shown(), u"Hello\" world");
    Select(4, 6);
    Type("\b");
    EXPECT_EQ(Shown(), u"Hellworld");
    EXPECT_EQ(Copy(), u"Hellworld\r");
}

TEST_F(TextWindowInvisibles, TheCaretMovesOutOfMarkerGroups) {
    Select(12, 12);
    Type("\r");
    ASSERT_EQ(Shown(), u"Hello\" world'\r");
    // Each row gives the control position to start from, the arrow key, the control position it
    // must end at and the same place in the story. A plain step from 7 to the left would stop at
    // 6, inside the group, so it goes on to 5; from 5 to the right it goes on to 7.
    const struct {
        int32_t caret;
        uint32_t key;
        uint32_t landed;
        int32_t textPosition;
    } cases[] = {
        {7, plat::VK_LEFT, 5, 5},     // Left into the space's group: to its marker
        {5, plat::VK_RIGHT, 7, 6},    // Right into it: past the group
        {14, plat::VK_LEFT, 12, 11},  // Left into a paragraph end's group: before its marker
        {12, plat::VK_RIGHT, 14, 12},
    };
    for (const auto& c : cases) {
        Select(c.caret, c.caret);
        Key(c.key);
        EXPECT_EQ(ControlSelection(), std::make_pair(c.landed, c.landed)) << c.caret;
        EXPECT_EQ(WindowSelection(), std::make_pair(c.textPosition, 0)) << c.caret;
    }
}

// The oracle: after every step of a seeded script of typing (spaces, tabs
// and paragraph ends among it), Backspace, Delete, caret moves and
// selections anywhere, the control shows the copy with its markers.
TEST_F(TextWindowInvisibles, ASeededEditScriptKeepsTheControlShowingTheCopy) {
    // The paste board is shared by the whole program, so it is emptied to keep earlier contents
    // out of the script.
    PasteBd::Get().Clear();
    // The window is not opened afresh between seeds: each script goes on from the text the one
    // before it left behind.
    for (uint32_t seed : {3u, 11u, 2027u}) {
        std::mt19937 random(seed);
        for (int step = 0; step < 150; ++step) {
            const int32_t size = static_cast<int32_t>(Shown().size());
            const uint32_t action = random() % 10;
            switch (action) {
            case 0: case 1: Type(std::string(1, char('a' + random() % 26))); break;
            case 2: Type(" "); break;
            case 3: Type("\t"); break;
            case 4: Type("\r"); break;
            case 5: Type("\b"); break;
            case 6: Key(plat::VK_DELETE); break;
            case 7: Key(random() % 2 ? plat::VK_LEFT : plat::VK_RIGHT); break;
            case 8: {
                // Size plus one makes the end of the text a possible choice. These are raw control
                // positions, so a selection can begin or end in the middle of a group.
                const int32_t a = size ? int32_t(random() % uint32_t(size + 1)) : 0;
                const int32_t b = size ? int32_t(random() % uint32_t(size + 1)) : 0;
                // Puts the two ends in order, so the selection runs forwards; equal ends make a
                // caret.
                Select(std::min(a, b), std::max(a, b));
                break;
            }
            // Action 9 enters three characters in one go by the input method's path, with a space
            // in the middle that needs its marker.
            default: plat::typeRichText16(control, u"\u00e9 x"); break;
            }
            // The expected text is worked out afresh from the copy at each step, so the first step
            // at which the two part ends the test, and its message names the seed, step and
            // action.
            ASSERT_EQ(ControlTextOf(window->GetCurrentText(), true), Shown()) << "seed " << seed << " step " << step
                                                                               << " action " << action;
        }
    }
}

TEST_F(TextWindowInvisibles, AProgramCharacterComesWithItsMarker) {
    Select(12, 12);
    // Calls the aide directly, without a key event. The no-break space becomes & and a space in
    // the control but stays one character in the copy.
    aide->TypeCharacter(0x00A0);
    aide->TypeCharacter(u'z');
    EXPECT_EQ(Shown(), u"Hello\" world& z");
    EXPECT_EQ(Copy(), u"Hello world\u00a0z\r");
}

// Pixels: a text of tabs and paragraph ends alone shows nothing without
// invisibles, and grey (not black) marks with them.
TEST_F(TextWindowInvisibles, TheMarkersAreDrawnGrey) {
    // Selects all that is shown, so the typing replaces it. What remains has no visible characters
    // of its own, and any mark in the picture comes from a marker.
    Select(0, 12);
    Type("\t\t\r\t");
    ASSERT_EQ(Shown(), u"! ! '\r! ");
    QWidget* widget = plat::testing::outerWidget(control);
    ASSERT_NE(widget, nullptr);
    widget->resize(400, 200);
    // Finds the darkest neutral pixel. Pixels whose red, green and blue differ are ignored, so
    // coloured ones cannot decide the result; 255 means that nothing darker than white was found.
    const auto darkest = [&] {
        const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int least = 255;
        // Inside the control's frame.
        for (int y = 3; y < shot.height() - 3; ++y)
            for (int x = 3; x < shot.width() - 3; ++x) {
                const QRgb p = shot.pixel(x, y);
                if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p))
                    least = std::min(least, qRed(p));
            }
        return least;
    };
    // With this variable set, the picture is saved at the path it gives, for looking at by eye.
    // The checks do not depend on it.
    if (const char* dump = std::getenv("IW_DUMP_SHOT"))
        widget->grab().toImage().save(dump);
    const int shown = darkest();
    // The two limits work together: the lower one fails on black text, the upper one when no
    // marker is drawn at all.
    EXPECT_GE(shown, 140) << "no black pixels";
    EXPECT_LE(shown, 170) << "the grey of the markers";
    plat::checkDlgButton(aide->GetDialogWindow(), TextWindowAide::kShowInvisibles, plat::BST_UNCHECKED);
    Press(TextWindowAide::kShowInvisibles);
    ASSERT_EQ(Shown(), u"\t\t\r\t");
    EXPECT_GT(darkest(), 200) << "nothing drawn without invisibles";
}

}  // namespace
}  // namespace iw::text_window_invisibles_test
