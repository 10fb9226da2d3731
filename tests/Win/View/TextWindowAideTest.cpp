// The text editor window's dialog over the rich-text control: every edit
// of the control goes into the window's working copy, so that after any
// script of keys the copy's characters are the control's; typing forms one
// undo step until the caret moves; OK commits the story as one undoable
// command, Cancel (also after Apply) leaves the document's text as opened;
// the runs show in their fonts at display sizes.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>
#include <QGuiApplication>
#include <QString>

#include <memory>
#include <random>
#include <string>

#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/Block.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Command/PasteBd.h"
#include "Core/Command/TextAttrBuilders.h"
#include "Core/Object/UString.h"
#include "fonts/CIwFontMgr.h"
#include "text/content/ContainerTagIds.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/View/TextWindowAide.h"
#include "Win/View/TextWndw.h"
#include "fonts/KVXFont.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "support/FixedLiterals.h"
#include "tests/support/FrameworkSupport.h"
#include "Win/Framework/WindowBinding.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTagIds.h"

namespace iw::text_window_aide_test {
namespace {

using testlit::F;

class TextWindowDialog : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_NO_THROW(LoadLanguageLibraries());
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        OPtr<VMpObj> tags(NewVMpObj());
        text = OPtr<TString>(NewTStringFromWide(tags.get(), u"Hello world", 11));
        {
            CurrentDocContextScope scope(doc.get());
            block = OPtr<TextFormatter>(NewTextColumn(layer, text.get(), FixedRect{F(0), F(0), F(200), F(100)}));
        }
        doc->InsertElement(block.get(), layer, kAppendIndex);
        window = OPtr<TextWndw>(NewTextWndw());
        window->Init(classid::kTextWndw);
        aide = ObjectCast<TextWindowAide>(window->GetAide());
        ASSERT_NE(aide, nullptr);
        ASSERT_NE(aide->Control(), 0u) << "dialog 30300 with its control 104";
        window->Open(doc.get(), BlockText(), block.get(), nullptr);
        control = aide->Control();
        plat::setFocus(control);
    }
    void TearDown() override {
        window->Close(false);
        if (plat::WindowId w = aide ? aide->GetDialogWindow() : 0; w && plat::isWindow(w))
            plat::destroy(w);
        window.reset();
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc->SetValue("Document", nullptr);
        block.reset();
        text.reset();
        doc.reset();
        FrameworkTest::TearDown();
        FreeLanguageLibraries();
    }

    TString* BlockText() { return ObjectCast<TString>(GetTagObject(block.get(), tag::kText)); }
    std::u16string Copy() { return ControlTextOf(window->GetCurrentText()); }
    void Type(const std::string& chars) {
        for (unsigned char c : chars)
            Deliver(control, plat::Ev::Char, c, c, 0);
    }
    void Key(uint32_t vk) { Deliver(control, plat::Ev::KeyDown, vk, vk, 0); }
    void Select(int32_t start, int32_t end) { plat::send(control, plat::Ev::Control, plat::EM_SETSEL, uintptr_t(start), end); }
    void Press(uint32_t id) { plat::send(aide->GetDialogWindow(), plat::Ev::Command, id, id, 0); }

    std::unique_ptr<DocMan> doc;
    Layer* layer = nullptr;
    OPtr<TString> text;
    OPtr<TextFormatter> block;
    OPtr<TextWndw> window;
    TextWindowAide* aide = nullptr;
    plat::WindowId control = 0;
};

// The oracle: after every step of a seeded script of typing, Backspace,
// Delete, Return, caret moves, selections and input-method strings, the
// working copy holds the control's characters, paragraph ends included.
TEST_F(TextWindowDialog, ASeededEditScriptKeepsTheCopyAndTheControlAlike) {
    EXPECT_EQ(plat::richText16(control), u"Hello world");
    PasteBd::Get().Clear();
    for (uint32_t seed : {1u, 7u, 42u}) {
        std::mt19937 random(seed);
        for (int step = 0; step < 150; ++step) {
            const int32_t size = static_cast<int32_t>(plat::richText16(control).size());
            uint32_t selStart = 0, selEnd = 0;
            plat::send(control, plat::Ev::Control, plat::EM_GETSEL, reinterpret_cast<uintptr_t>(&selStart),
                       reinterpret_cast<intptr_t>(&selEnd));
            const uint32_t action = random() % 11;
            switch (action) {
            case 0: case 1: case 2: Type(std::string(1, char('a' + random() % 26))); break;
            case 3: Type("\b"); break;
            case 4: Key(plat::VK_DELETE); break;
            case 5: Type("\r"); break;
            case 6: Key(random() % 2 ? plat::VK_LEFT : plat::VK_RIGHT); break;
            case 7: {
                const int32_t a = size ? int32_t(random() % uint32_t(size + 1)) : 0;
                const int32_t b = size ? int32_t(random() % uint32_t(size + 1)) : 0;
                Select(std::min(a, b), std::max(a, b));
                break;
            }
            case 8: plat::typeRichText16(control, u"\u00e9\u4e2d"); break;
            case 9: Type("\x18"); break;  // cut
            default: Type("\x16"); break;  // paste
            }
            ASSERT_EQ(Copy(), plat::richText16(control)) << "seed " << seed << " step " << step << " action " << action << " at " << selStart << "-"
                                                 << selEnd;
        }
    }
    PasteBd::Get().Clear();
}

TEST_F(TextWindowDialog, TypingIsOneUndoStepUntilTheCaretMoves) {
    Select(11, 11);
    Type("abc\bd");
    EXPECT_EQ(Copy(), u"Hello worldabd");
    EXPECT_EQ(window->UndoIndex(), 1) << "typing, Backspace and typing form one step";
    Key(plat::VK_LEFT);
    Type("x");
    EXPECT_EQ(window->UndoIndex(), 2) << "a caret move starts a new step";
    Type("\x1A");  // Ctrl+Z in the window
    EXPECT_EQ(plat::richText16(control), u"Hello worldabd");
    Type("\x1A");
    EXPECT_EQ(plat::richText16(control), u"Hello world");
}

TEST_F(TextWindowDialog, OkCommitsOneCommandAndCancelKeepsTheTextAsOpened) {
    const int32_t before = doc->GetCommandStack()->GetPosition();
    Select(11, 11);
    Type(" again");
    Press(TextWindowAide::kOk);
    EXPECT_FALSE(window->IsOpen());
    EXPECT_EQ(BlockText()->GetTextHandle16(), u"Hello world again");
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), before + 1) << "one undoable command";

    // Cancel, also after Apply, returns to the text as the window opened it.
    window->Open(doc.get(), BlockText(), block.get(), nullptr);
    Select(0, 5);
    Type("Goodbye");
    Press(TextWindowAide::kApply);
    EXPECT_EQ(BlockText()->GetTextHandle16(), u"Goodbye world again") << "Apply commits and stays open";
    EXPECT_TRUE(window->IsOpen());
    Type("!");
    Press(TextWindowAide::kCancel);
    EXPECT_EQ(BlockText()->GetTextHandle16(), u"Hello world again");
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), before + 1) << "Apply and its revert leave no undo step";
}

TEST_F(TextWindowDialog, RunsShowAtDisplaySizesInTheirFaces) {
    const struct {
        int32_t points;
        int32_t shownTwips;
        int32_t fixedTwips;
    } cases[] = {{100, 72 * 20, 240}, {6, 9 * 20, 240}, {24, 24 * 20, 240}};
    for (const auto& c : cases) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(c.points)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        const plat::RichCharFormat shown = TextWindowAide::RunFormat(tags.get(), false);
        EXPECT_EQ(shown.heightTwips, c.shownTwips) << c.points;
        EXPECT_STREQ(shown.face, "Serif");
        EXPECT_EQ(TextWindowAide::RunFormat(tags.get(), true).heightTwips, c.fixedTwips) << c.points;
    }
    // The window keeps room for its buttons and a few lines: smaller than
    // 190 by 110 dialog units it grows back.
    const plat::WindowId dialog = aide->GetDialogWindow();
    const plat::Point least = TextWindowAide::MinimumTrackSize();
    const plat::Rect units = plat::dialogUnitsToPixels(plat::Rect{0, 0, 190, 110});
    EXPECT_EQ(least.x, units.right);
    EXPECT_EQ(least.y, units.bottom);
    plat::setPos(dialog, 0, plat::Rect{0, 0, 60, 40}, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_NOMOVE);
    plat::refreshTrackLimits(dialog);
    const plat::Rect grown = plat::windowRect(dialog);
    EXPECT_GE(grown.right - grown.left, least.x);
    EXPECT_GE(grown.bottom - grown.top, least.y);
    // Show invisibles waits for its symbol font.
    EXPECT_EQ(plat::isEnabled(plat::dlgItem(aide->GetDialogWindow(), TextWindowAide::kShowInvisibles)),
              TextWindowAide::SymbolFontAvailable());
}

// The default format follows the edition and, in the right-to-left edition,
// the keyboard's script (the system character set's when the keyboard's
// language is unknown); a right-to-left default face right-aligns the
// control's paragraphs.
TEST_F(TextWindowDialog, TheEditionsDefaultFaceAndTheControlsAlignment) {
    const struct {
        bool rightToLeft;
        int edition;
        int systemCharset;
        uint16_t keyboard;
        const char* face;
        uint8_t charSet;
        plat::RichAlign align;
    } cases[] = {
        {false, 0, 0, 1037, "Arial", 0, plat::RichAlign::Left},
        {true, 0, 0, 1037, "Miriam", 177, plat::RichAlign::Right},
        {true, 0, 0, 1025, "Andalus", 178, plat::RichAlign::Right},
        {true, 0, 177, 1033, "Arial", 0, plat::RichAlign::Left},
        {true, 0, 177, 0, "Miriam", 177, plat::RichAlign::Right},
        {true, 0, 178, 0, "Andalus", 178, plat::RichAlign::Right},
        {true, 0, 0, 0, "Arial", 0, plat::RichAlign::Left},
        {false, 1, 128, 0, "\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", 0, plat::RichAlign::Left},
        {false, 4, 129, 1037, "\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", 0, plat::RichAlign::Left},
    };
    struct Restore {
        int charset = GetSystemCharset();
        ~Restore() {
            SetRightToLeftEdition(false);
            SetEditionCode(0);
            SetSystemCharset(charset);
        }
    } restore;
    for (const auto& c : cases) {
        SetRightToLeftEdition(c.rightToLeft);
        SetEditionCode(c.edition);
        SetSystemCharset(c.systemCharset);
        const plat::RichCharFormat format = TextWindowAide::DefaultFormat(c.keyboard);
        EXPECT_STREQ(format.face, c.face) << c.keyboard << " " << c.systemCharset;
        EXPECT_EQ(format.charSet, c.charSet) << c.keyboard << " " << c.systemCharset;
        EXPECT_EQ(format.heightTwips, 240);
        EXPECT_EQ(TextWindowAide::ControlAlignment(format), c.align) << c.keyboard << " " << c.systemCharset;
    }
    // In the control: the offscreen keyboard has no known language, so a
    // Hebrew system character set right-aligns every paragraph of the text
    // shown, and outside the edition they are set left again.
    Type("\rsecond");
    SetRightToLeftEdition(true);
    SetSystemCharset(177);
    aide->ShowText(window->GetCurrentText(), 0, 0);
    const int32_t last = static_cast<int32_t>(Copy().size()) - 1;
    EXPECT_EQ(plat::richAlignmentAt(control, 0), plat::RichAlign::Right);
    EXPECT_EQ(plat::richAlignmentAt(control, last), plat::RichAlign::Right);
    plat::RichCharFormat shown;
    ASSERT_TRUE(plat::richFormatAt(control, 0, &shown));
    SetRightToLeftEdition(false);
    SetSystemCharset(0);
    aide->ShowText(window->GetCurrentText(), 0, 0);
    EXPECT_EQ(plat::richAlignmentAt(control, last), plat::RichAlign::Left);
}

// The Japanese edition: the story keeps the edition's two-byte codes, the
// control shows Unicode. What is typed, pasted or given by an input method
// reaches the story as the codes of the same characters, and the window
// shows a story's codes as the characters again. The codes are checked
// against iconv's CP932 bytes (lead byte x 256 + trail byte; a half-width
// katakana byte b as 0x8000 + b).
class TextWindowJapanese : public TextWindowDialog {
protected:
    void SetUp() override {
        TextWindowDialog::SetUp();
        window->Close(false);
        ReadEditionCode("1");
        ASSERT_TRUE(plat::setCodePage(932));
    }
    void TearDown() override {
        plat::setCodePage(1252);
        ReadEditionCode("0");
        SetSystemCharset(0);
        TextWindowDialog::TearDown();
    }
    static std::u16string Unicode(const std::string& utf8) {
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdU16String();
    }
    static std::string Cp932(const std::string& utf8) {
        std::string bytes;
        EXPECT_TRUE(plat::convertText("UTF-8", "CP932", utf8, bytes)) << utf8;
        return bytes;
    }
    static std::u16string StoredCodes(const std::string& utf8) {
        const std::string bytes = Cp932(utf8);
        std::u16string out;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const auto b = uint8_t(bytes[i]);
            if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
                out.push_back(char16_t(b << 8 | uint8_t(bytes[i + 1])));
                ++i;
            } else {
                out.push_back(b >= 0xA1 && b <= 0xDF ? char16_t(0x8000 | b) : char16_t(b));
            }
        }
        return out;
    }
    TextFormatter* NewBlock(const std::u16string& stored) {
        OPtr<VMpObj> tags(NewVMpObj());
        OPtr<TString> story(NewTStringFromWide(tags.get(), stored.data(), int32_t(stored.size())));
        {
            CurrentDocContextScope scope(doc.get());
            own = OPtr<TextFormatter>(NewTextColumn(layer, story.get(), FixedRect{F(0), F(200), F(300), F(300)}));
        }
        doc->InsertElement(own.get(), layer, kAppendIndex);
        return own.get();
    }
    TString* StoryOf(TextFormatter* b) { return ObjectCast<TString>(GetTagObject(b, tag::kText)); }
    OPtr<TextFormatter> own;
};

TEST_F(TextWindowJapanese, TypedPastedAndComposedTextReachesTheStoryAsTheSameCharacters) {
    const struct {
        const char* name;
        const char* utf8;
    } cases[] = {
        {"hiragana", "ひらがな"},
        {"katakana", "カタカナ"},
        {"kanji", "日本語"},
        {"mixed line", "abc 日本 xyz テキスト"},
        {"full-width digits", "１２３"},
        {"half-width katakana", "ｶﾀｶﾅ"},
    };
    enum class Way { Keys, Paste, InputMethod };
    for (const Way way : {Way::Keys, Way::Paste, Way::InputMethod}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " way " + std::to_string(int(way)));
            TextFormatter* b = NewBlock(u"ab");
            window->Open(doc.get(), StoryOf(b), b, nullptr);
            Select(1, 1);
            switch (way) {
                case Way::Keys: Type(Cp932(c.utf8)); break;
                case Way::Paste:
                    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.utf8));
                    Type("\x16");
                    break;
                case Way::InputMethod: plat::typeRichText16(control, Unicode(c.utf8)); break;
            }
            const std::u16string typed = Unicode(c.utf8);
            EXPECT_EQ(plat::richText16(control), u"a" + typed + u"b");
            EXPECT_EQ(Copy(), plat::richText16(control));
            Press(TextWindowAide::kOk);
            EXPECT_EQ(StoryOf(b)->Characters(), u"a" + StoredCodes(c.utf8) + u"b\r");
            // Shown again as the same characters.
            window->Open(doc.get(), StoryOf(b), b, nullptr);
            EXPECT_EQ(plat::richText16(control), u"a" + typed + u"b");
            window->Close(false);
        }
    }
}

// The window's positions on seeded mixed texts: one control position per
// story character, a double-byte character included. The edition's byte
// form (two bytes for a double-byte character) less its lead bytes gives
// the same positions, so a selection made in the control covers the same
// characters in the story.
TEST_F(TextWindowJapanese, ControlPositionsAreStoryPositionsOnSeededMixedTexts) {
    const char* pieces[] = {"a", "Z", " ", "日", "本", "語", "ひ", "カ", "１", "ｶ", "。", "ー"};
    std::mt19937 random(20270102);
    for (int round = 0; round < 12; ++round) {
        std::string utf8;
        const int length = 1 + int(random() % 24);
        for (int i = 0; i < length; ++i)
            utf8 += pieces[random() % std::size(pieces)];
        SCOPED_TRACE(utf8);
        const std::u16string stored = StoredCodes(utf8);
        TextFormatter* b = NewBlock(stored);
        window->Open(doc.get(), StoryOf(b), b, nullptr);
        const std::u16string shown = plat::richText16(control);
        ASSERT_EQ(shown, Unicode(utf8));
        for (int32_t p = 0; p <= int32_t(shown.size()); ++p) {
            // The byte position of p and the lead bytes before it.
            const std::string before = Cp932(QString::fromStdU16String(shown.substr(0, size_t(p))).toStdString());
            int32_t leads = 0;
            for (size_t i = 0; i < before.size(); ++i) {
                const auto c = uint8_t(before[i]);
                if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
                    ++leads;
                    ++i;
                }
            }
            EXPECT_EQ(int32_t(before.size()) - leads, p);
            EXPECT_EQ(ControlPositionOf(shown, p, false), p);
            EXPECT_EQ(TextPositionOf(shown, p, false), p);
        }
        // A selection in the control selects the same characters.
        const int32_t from = int32_t(random() % shown.size());
        const int32_t to = from + int32_t(random() % (shown.size() - size_t(from) + 1));
        Select(from, to);
        Type("\x08");
        std::u16string expected = shown;
        if (to > from)
            expected.erase(size_t(from), size_t(to - from));
        else if (from > 0)
            expected.erase(size_t(from) - 1, 1);
        EXPECT_EQ(Copy(), expected);
        const std::u16string left = Copy();
        EXPECT_EQ(left, plat::richText16(control));
        Press(TextWindowAide::kOk);
        EXPECT_EQ(StoryOf(b)->Characters(), StoredCodes(QString::fromStdU16String(left).toStdString()) + u"\r")
            << "the story keeps the codes of what the control shows";
    }
}

// The control draws the story's Japanese characters with real glyphs in the
// edition's face (which Linux lacks: the fallback finds an installed
// Japanese family): each character's cell has ink and differs from the
// cell of a character no installed font has, which draws as the missing
// glyph's box, and from the other characters' cells.
TEST_F(TextWindowJapanese, TheControlDrawsRealGlyphsNotTheMissingGlyphsBox) {
    if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty())
        GTEST_SKIP() << "no Japanese font installed";
    // Three characters stored as their codes, then a character that no
    // font has (an unassigned code point) typed after them.
    TextFormatter* b = NewBlock(StoredCodes("日本語"));
    window->Open(doc.get(), StoryOf(b), b, nullptr);
    Select(3, 3);
    plat::typeRichText16(control, u"\u0378");
    ASSERT_EQ(plat::richText16(control), u"日本語\u0378");
    auto* view = plat::testing::clientWidget(control)->findChild<QTextEdit*>();
    ASSERT_NE(view, nullptr);
    const QImage shot = view->viewport()->grab().toImage();
    auto cell = [&](int position) {
        QTextCursor c(view->document());
        c.setPosition(position);
        const QRect from = view->cursorRect(c);
        c.setPosition(position + 1);
        const QRect to = view->cursorRect(c);
        return shot.copy(QRect(QPoint(from.left() + 1, from.top()), QPoint(to.left() - 1, to.bottom())));
    };
    auto ink = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qGray(img.pixel(x, y)) < 128;
        return n;
    };
    const QImage box = cell(3);
    for (int p = 0; p < 3; ++p) {
        const QImage glyph = cell(p);
        ASSERT_FALSE(glyph.isNull());
        EXPECT_GT(ink(glyph), 0) << p;
        EXPECT_NE(glyph, box) << p << " draws as the missing glyph's box";
        for (int q = 0; q < p; ++q)
            EXPECT_NE(glyph, cell(q)) << p << " and " << q << " draw alike";
    }
}

TEST_F(TextWindowDialog, TypingPastTheLongestTextIsRefused) {
    window->Close(false);
    OPtr<VMpObj> tags(NewVMpObj());
    const std::u16string many(27999, u'x');
    OPtr<TString> longText(NewTStringFromWide(tags.get(), many.data(), int32_t(many.size())));
    window->Open(doc.get(), longText.get(), nullptr, nullptr);
    Select(0, 0);
    Type("ab");
    EXPECT_EQ(window->GetCurrentText()->PositionCount(), 28000) << "one more character fits, the next does not";
    EXPECT_EQ(Copy(), plat::richText16(control));
}

TEST_F(TextWindowDialog, CancelOnANewEmptyBlockRemovesItUnlessItIsLinked) {
    window->Close(false);
    for (bool linked : {false, true}) {
        OPtr<VMpObj> tags(NewVMpObj());
        OPtr<TString> empty(NewTStringFromWide(tags.get(), u"", 0));
        OPtr<TextFormatter> fresh;
        {
            CurrentDocContextScope scope(doc.get());
            fresh = OPtr<TextFormatter>(NewTextColumn(layer, empty.get(), FixedRect{F(0), F(200), F(100), F(300)}));
        }
        doc->InsertElement(fresh.get(), layer, kAppendIndex);
        if (linked)
            PutTagObject(fresh.get(), 4977, block.get());
        window->Open(doc.get(), ObjectCast<TString>(GetTagObject(fresh.get(), tag::kText)), fresh.get(), nullptr);
        Press(TextWindowAide::kCancel);
        EXPECT_EQ(layer->IndexOfChild(fresh.get()) >= 0, linked) << (linked ? "linked" : "alone");
        if (linked)
            PutTagObject(fresh.get(), 4977, nullptr);
    }
    EXPECT_GE(layer->IndexOfChild(block.get()), 0) << "the block with text stays";
}

// Ctrl+B in the window is the text menu's bold on the words selected in
// the control: the frame's shortcut of the same key (Send to Back) must not
// take it first, and after OK the story has the bold run.
TEST_F(TextWindowDialog, CtrlBMakesTheSelectedWordBoldInTheStory) {
    window->Close(false);
    OPtr<VMpObj> tags(NewVMpObj());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    OPtr<TString> styled(NewTStringFromWide(tags.get(), u"Hello world", 11));
    BlockText()->Replace(0, BlockText()->PositionCount() - 1, styled.get());
    window->Open(doc.get(), BlockText(), block.get(), nullptr);
    plat::setFocus(control);

    plat::testing::setAsyncKey(plat::VK_CONTROL, true);
    const bool kept = FocusedFieldTakesKey(plat::focus(), 'B', true, false, false);
    const bool frameKeepsOthers = FocusedFieldTakesKey(plat::focus(), 'N', true, false, false);
    plat::testing::setAsyncKey(plat::VK_CONTROL, false);
    EXPECT_TRUE(kept) << "the control keeps Ctrl+B from the frame's accelerators";
    EXPECT_FALSE(frameKeepsOthers) << "Ctrl+N stays the frame's";

    // The word is selected in the control only: Ctrl+B acts on it.
    Select(6, 11);
    Type("\x02");
    const auto styleAt = [](TString* of, int32_t at) {
        auto* f = ObjectCast<KVXFont>(GetTagObject(of->CharTagsAt(at), tag::kFont));
        return f ? int32_t(f->GetStyle()) : -1;
    };
    EXPECT_EQ(styleAt(window->GetCurrentText(), 7), 1);
    EXPECT_EQ(styleAt(window->GetCurrentText(), 2), 0);
    plat::RichCharFormat shown;
    ASSERT_TRUE(plat::richFormatAt(control, 7, &shown));
    EXPECT_TRUE(shown.bold) << "the control shows the bold run";
    Press(TextWindowAide::kOk);
    EXPECT_EQ(styleAt(BlockText(), 7), 1) << "bold in the story after OK";
    EXPECT_EQ(styleAt(BlockText(), 2), 0);
    EXPECT_EQ(BlockText()->GetTextHandle16(), u"Hello world");
}

// Styles of the document for the style tests: a text style with its font
// and, optionally, a next style.
class TextWindowStyles : public TextWindowDialog {
protected:
    static constexpr const char* kFamily = "Inkwright Fixed Metric";
    void SetUp() override {
        AddFixedMetricFamily(kFamily);
        TextWindowDialog::SetUp();
        window->Close(false);
    }
    StylePropLst* AddStyle(const char* name, int32_t points, const char* next, VDict* extra = nullptr) {
        OPtr<UString> own(NewUString(name));
        OPtr<StylePropLst> style(NewStylePropLst(own.get()));
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFamily), 0, F(points)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagObject(tags.get(), tag::kStyleName, own.get());
        if (next) {
            OPtr<UString> nextName(NewUString(next));
            PutTagObject(tags.get(), tag::kNextStyle, nextName.get());
        }
        if (extra)
            MergeTags(tags.get(), extra);
        style->Put(PropKey(Key::kTextStyle), tags.get());
        doc->AccessBlock()->GetStyles()->Append(style.get());
        return style.get();
    }
    // The block's text becomes these paragraphs (13 between them) in a
    // 12-point bold font of the family, each paragraph of the named style.
    void SetStory(const std::u16string& chars, const char* styleName) {
        OPtr<VMpObj> tags(NewVMpObj());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFamily), 1, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> story(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        if (styleName) {
            OPtr<UString> name(NewUString(styleName));
            TagValue value;
            value.SetObject(name.get());
            story->PutParaTag(tag::kStyleName, &value, 0, story->PositionCount());
        }
        BlockText()->Replace(0, BlockText()->PositionCount() - 1, story.get());
    }
    static std::string StyleOf(TString* text, int32_t at) {
        auto* name = ObjectCast<UString>(GetTagObject(text->ParaTagsAt(at), tag::kStyleName));
        return name ? name->GetString() : std::string("-");
    }
    static KVXFont* FontOf(TString* text, int32_t at) {
        return ObjectCast<KVXFont>(GetTagObject(text->CharTagsAt(at), tag::kFont));
    }
};

// Return at the end of a paragraph whose style names a next style gives the
// new paragraph that style (and what is typed in it); Return inside a
// paragraph, or after a style without a next style, keeps the style.
TEST_F(TextWindowStyles, ReturnAtAParagraphEndTakesTheNextStyle) {
    AddStyle("Heading", 24, "Body");
    AddStyle("Body", 10, nullptr);
    const struct {
        const char* what;
        int32_t caret;
        const char* style;
        const char* expected;  // the new paragraph's style
        int32_t points;        // the size typed in it
    } cases[] = {
        {"at the end of a heading", 5, "Heading", "Body", 10},
        {"inside a heading", 2, "Heading", "Heading", 12},
        {"at the end of a body paragraph", 5, "Body", "Body", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetStory(u"Title", c.style);
        window->Open(doc.get(), BlockText(), block.get(), nullptr);
        Select(c.caret, c.caret);
        Type("\rx");
        TString* copy = window->GetCurrentText();
        ASSERT_EQ(Copy(), plat::richText16(control));
        const int32_t typed = c.caret + 1;
        EXPECT_EQ(StyleOf(copy, typed), c.expected);
        EXPECT_EQ(StyleOf(copy, 0), c.style) << "the paragraph ended keeps its style";
        ASSERT_NE(FontOf(copy, typed), nullptr);
        EXPECT_EQ(FontOf(copy, typed)->GetSize(), F(c.points));
        plat::RichCharFormat shown;
        ASSERT_TRUE(plat::richFormatAt(control, typed, &shown));
        EXPECT_EQ(shown.heightTwips, c.points * 20) << "the control shows the new paragraph's size";
        Press(TextWindowAide::kOk);
        EXPECT_EQ(StyleOf(BlockText(), typed), c.expected);
    }
}

// A text style chosen while the window is open goes to whole paragraphs of
// the window's selection, not to the page; a style's font components change
// each run's own font; anything but a text style changes nothing.
TEST_F(TextWindowStyles, AStyleGoesToTheSelectedParagraphsOfTheCopy) {
    OPtr<VDict> components(NewTagSet());
    PutTagFixed(components.get(), tag::kPendingSize, F(20));
    StylePropLst* bigger = AddStyle("Bigger", 10, nullptr, components.get());
    // A style of components only: no font of its own.
    ObjectCast<VDict>(bigger->Get(PropKey(Key::kTextStyle)))->RemoveTag(tag::kFont);
    StylePropLst* body = AddStyle("Body", 10, nullptr);
    SetStory(u"one\rtwo\rthree", nullptr);
    const std::u16string opened = BlockText()->GetTextHandle16();
    window->Open(doc.get(), BlockText(), block.get(), nullptr);
    Select(5, 6);
    window->SetSelection(5, 1);
    ApplyStyleToSelection(doc.get(), MNameIntern("Style"), body);
    TString* copy = window->GetCurrentText();
    EXPECT_EQ(StyleOf(copy, 0), "-");
    EXPECT_EQ(StyleOf(copy, 4), "Body") << "the whole paragraph holding the selection";
    EXPECT_EQ(StyleOf(copy, 8), "-");
    EXPECT_EQ(FontOf(copy, 4)->GetSize(), F(10));
    EXPECT_EQ(FontOf(copy, 0)->GetSize(), F(12));
    EXPECT_EQ(BlockText()->GetTextHandle16(), opened) << "the page is not touched";
    EXPECT_EQ(StyleOf(BlockText(), 4), "-");

    window->SetSelection(9, 2);
    ApplyStyleToSelection(doc.get(), MNameIntern("Style"), bigger);
    ASSERT_NE(FontOf(copy = window->GetCurrentText(), 10), nullptr);
    EXPECT_EQ(FontOf(copy, 10)->GetSize(), F(20)) << "the size component rebuilds the run's font";
    EXPECT_EQ(FontOf(copy, 10)->GetStyle(), 1) << "keeping its style";
    EXPECT_EQ(StyleOf(copy, 10), "Bigger");

    // A style's range kerning adds to each run's own.
    OPtr<VDict> kerning(NewTagSet());
    PutTagFixed(kerning.get(), tag::kRangeKern, F(0.05));
    StylePropLst* looser = AddStyle("Looser", 10, nullptr, kerning.get());
    ObjectCast<VDict>(looser->Get(PropKey(Key::kTextStyle)))->RemoveTag(tag::kFont);
    OPtr<VDict> own(NewTagSet());
    PutTagFixed(own.get(), tag::kRangeKern, F(0.1));
    window->GetCurrentText()->ApplyTags(0, 3, nullptr, own.get(), false);
    window->SetSelection(0, 2);
    ApplyStyleToSelection(doc.get(), MNameIntern("Style"), looser);
    EXPECT_NEAR(GetTagFixed(window->GetCurrentText()->CharTagsAt(1), tag::kRangeKern), F(0.15), 2);

    // A graphic style is not for text: nothing changes.
    OPtr<StylePropLst> graphic(NewStylePropLst(OPtr<UString>(NewUString("Graphic")).get()));
    const int16_t steps = window->UndoIndex();
    window->ApplyStyle(graphic.get(), -1);
    EXPECT_EQ(window->UndoIndex(), steps);

    Press(TextWindowAide::kOk);
    EXPECT_EQ(StyleOf(BlockText(), 4), "Body");
    EXPECT_EQ(StyleOf(BlockText(), 10), "Bigger");
}

// OK on an auto-width block that showed all of its text: a line wider than
// 288 points fixes the width at 288 points and ends auto width, one undo
// step restores both; a short line keeps the block growing with its text.
TEST_F(TextWindowStyles, ALongLineFixesAnAutoWidthBlockAt288Points) {
    for (bool longLine : {true, false}) {
        SCOPED_TRACE(longLine ? "long line" : "short line");
        SetStory(u"ab", nullptr);
        PutTagInt(block.get(), tag::kAutoExpand, 1);
        block->Recompose(-1, 0);
        const Fixed opened = GetTagFixed(block.get(), tag::kRowWidth);
        ASSERT_GT(opened, 0);
        ASSERT_LT(opened, F(100));
        window->Open(doc.get(), BlockText(), block.get(), nullptr);
        Select(2, 2);
        Type(longLine ? std::string(120, 'M') : std::string("cd"));
        const int32_t before = doc->GetCommandStack()->GetPosition();
        Press(TextWindowAide::kOk);
        const Fixed width = GetTagFixed(block.get(), tag::kRowWidth);
        if (longLine)
            EXPECT_EQ(width, F(288));
        else
            EXPECT_TRUE(width > opened && width < F(288)) << "the block grew with its text to " << width;
        EXPECT_EQ(GetTagInt(block.get(), tag::kAutoExpand), longLine ? 0 : 1);
        EXPECT_EQ(doc->GetCommandStack()->GetPosition(), before + 1);
        doc->UndoCommand();
        EXPECT_EQ(GetTagFixed(block.get(), tag::kRowWidth), opened);
        EXPECT_EQ(GetTagInt(block.get(), tag::kAutoExpand), 1);
        EXPECT_EQ(BlockText()->GetTextHandle16(), u"ab");
    }
}

// Opening selects on the page the whole chain of linked blocks that the
// story runs through, from whichever block it was opened on.
TEST_F(TextWindowStyles, OpeningSelectsTheLinkedChain) {
    OPtr<TextFormatter> second;
    {
        CurrentDocContextScope scope(doc.get());
        second = OPtr<TextFormatter>(NewTextColumn(layer, BlockText(), FixedRect{F(0), F(200), F(200), F(300)}));
    }
    doc->InsertElement(second.get(), layer, kAppendIndex);
    PutTagObject(block.get(), tag::kNextBlock, second.get());
    PutTagObject(second.get(), tag::kPrevBlock, block.get());
    doc->SetSelection(nullptr, false);
    window->Open(doc.get(), BlockText(), second.get(), nullptr);
    List* selected = doc->GetSelection();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->Count(), 2);
    EXPECT_GE(selected->IndexOf(block.get()), 0);
    EXPECT_GE(selected->IndexOf(second.get()), 0);
    window->Close(false);
    PutTagObject(block.get(), tag::kNextBlock, nullptr);
    PutTagObject(second.get(), tag::kPrevBlock, nullptr);
}

// Copy and cut put the selected range on the clipboard in a container of
// its own; paste takes the clipboard's text containers with their
// attributes, replacing the selection, one undo step; a paste that would
// pass 28000 characters changes nothing.
TEST_F(TextWindowStyles, CopyCutAndPasteCarryTheRunsThroughTheClipboard) {
    SetStory(u"Hello world", nullptr);
    window->Open(doc.get(), BlockText(), block.get(), nullptr);
    // "world" at 20 points.
    OPtr<VDict> change(NewTagSet());
    OPtr<KVXFont> big(NewKVXFont(MNameIntern(kFamily), 1, F(20)));
    PutTagObject(change.get(), tag::kFont, big.get());
    window->GetCurrentText()->ApplyTags(6, 5, nullptr, change.get(), false);
    window->Redisplay();

    Select(6, 11);
    Type("\x03");  // Ctrl+C
    Select(0, 0);
    Type("\x16");  // Ctrl+V
    TString* copy = window->GetCurrentText();
    EXPECT_EQ(copy->GetTextHandle16(), u"worldHello world");
    EXPECT_EQ(Copy(), plat::richText16(control));
    EXPECT_EQ(FontOf(copy, 2)->GetSize(), F(20)) << "the pasted run keeps its size";
    EXPECT_EQ(FontOf(copy, 6)->GetSize(), F(12));
    uint32_t a = 0, b = 0;
    plat::send(control, plat::Ev::Control, plat::EM_GETSEL, reinterpret_cast<uintptr_t>(&a), reinterpret_cast<intptr_t>(&b));
    EXPECT_EQ(a, 5u) << "the caret after the pasted text";

    Select(5, 11);
    Type("\x18");  // Ctrl+X: "Hello "
    EXPECT_EQ(window->GetCurrentText()->GetTextHandle16(), u"worldworld");
    EXPECT_EQ(Copy(), plat::richText16(control));
    Select(10, 10);
    Type("\x16");
    EXPECT_EQ(window->GetCurrentText()->GetTextHandle16(), u"worldworldHello ");
    EXPECT_EQ(Copy(), plat::richText16(control));

    // A clipboard text that would pass the limit is refused whole.
    const std::u16string many(27990, u'x');
    OPtr<VMpObj> tags(NewVMpObj());
    OPtr<TString> longText(NewTStringFromWide(tags.get(), many.data(), int32_t(many.size())));
    OPtr<TextFormatter> holder;
    {
        CurrentDocContextScope scope(doc.get());
        holder = OPtr<TextFormatter>(NewTextColumn(layer, longText.get(), FixedRect{F(0), F(0), F(100), F(100)}));
    }
    PasteBd::Get().PutElements({holder.get()});
    const int16_t steps = window->UndoIndex();
    Select(0, 0);
    Type("\x16");
    EXPECT_EQ(window->GetCurrentText()->GetTextHandle16(), u"worldworldHello ");
    EXPECT_EQ(window->UndoIndex(), steps) << "no undo step for a refused paste";
    EXPECT_EQ(Copy(), plat::richText16(control));
    // With the selection replaced it fits.
    Select(0, 10);
    Type("\x16");
    EXPECT_EQ(window->GetCurrentText()->PositionCount() - 1, 27990 + 6);
    EXPECT_EQ(Copy(), plat::richText16(control));
    PasteBd::Get().Clear();
}

// The right-to-left edition, with the Hebrew code page the edition runs in:
// the window shows a stored Hebrew story in reading order (its letters, kept
// in the symbol range, as Hebrew letters; its numbers, stored in the order
// the page draws them, left to right); Hebrew letters and digits typed into
// it are committed in the stored form typing on the page gives them, one
// Ctrl+Z gives the story back byte for byte, and opening never changes the
// story itself.
class TextWindowRightToLeft : public TextWindowDialog {
protected:
    void SetUp() override {
        TextWindowDialog::SetUp();
        window->Close(false);
        SetRightToLeftEdition(true);
        SetSystemCharset(177);
        ASSERT_TRUE(plat::setCodePage(1255));
    }
    void TearDown() override {
        plat::setCodePage(1252);
        plat::testing::useServerKeyboardLayouts();
        SetRightToLeftEdition(false);
        SetSystemCharset(0);
        TextWindowDialog::TearDown();
    }
    static OPtr<VDict> FontTags(const char* family, int32_t charset) {
        OPtr<VMpObj> tags(NewVMpObj());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(family), 0, F(12)));
        PutTagInt(font.get(), tag::kFontCharset, charset);
        PutTagObject(tags.get(), tag::kFont, font.get());
        return OPtr<VDict>(tags.get());
    }
    // A block of its own whose text is in the given font.
    TextFormatter* NewBlock(const std::u16string& chars, VDict* tags) {
        OPtr<TString> story(NewTStringFromWide(tags, chars.data(), int32_t(chars.size())));
        {
            CurrentDocContextScope scope(doc.get());
            rtlBlock = OPtr<TextFormatter>(NewTextColumn(layer, story.get(), FixedRect{F(0), F(200), F(300), F(300)}));
        }
        doc->InsertElement(rtlBlock.get(), layer, kAppendIndex);
        return rtlBlock.get();
    }
    TString* StoryOf(TextFormatter* b) { return ObjectCast<TString>(GetTagObject(b, tag::kText)); }
    OPtr<TextFormatter> rtlBlock;
};

constexpr char16_t H(char16_t code) { return static_cast<char16_t>(0xF100 + code); }

TEST_F(TextWindowRightToLeft, HebrewAndNumbersGoInInReadingOrderAndComeBackStored) {
    OPtr<VDict> hebrew = FontTags("DejaVu Sans", 177);
    // Alef, bet, a space and the number 12 as the page stores it.
    const std::u16string stored = {H(0xE0), H(0xE1), u' ', H('2'), H('1')};
    TextFormatter* b = NewBlock(stored, hebrew.get());
    window->Open(doc.get(), StoryOf(b), b, nullptr);
    EXPECT_EQ(StoryOf(b)->Characters(), stored + u"\r") << "opening leaves the story as it is";
    EXPECT_EQ(plat::richText16(control), u"\u05D0\u05D1 12");
    plat::RichCharFormat shown;
    ASSERT_TRUE(plat::richFormatAt(control, 0, &shown));
    EXPECT_EQ(shown.charSet, 177) << "the family's character set";
    EXPECT_EQ(plat::richAlignmentAt(control, 0), plat::RichAlign::Right);
    // Gimel, a space and 34 typed at the end (Windows-1255 bytes).
    Select(5, 5);
    Type("\xE2 34");
    EXPECT_EQ(plat::richText16(control), u"\u05D0\u05D1 12\u05D2 34");
    EXPECT_EQ(Copy(), plat::richText16(control));
    Press(TextWindowAide::kOk);
    const std::u16string committed = {H(0xE0), H(0xE1), u' ', H('2'), H('1'), H(0xE2), u' ', H('4'), H('3'), 13};
    EXPECT_EQ(StoryOf(b)->Characters(), committed);
    UndoLastCommand(doc.get());
    EXPECT_EQ(StoryOf(b)->Characters(), stored + u"\r") << "one undo gives the story back";
    // Opened and closed with OK without a change: the same characters.
    window->Open(doc.get(), StoryOf(b), b, nullptr);
    Press(TextWindowAide::kOk);
    EXPECT_EQ(StoryOf(b)->Characters(), stored + u"\r");
    // Apply, more typing, Apply again: the window goes on in reading order.
    window->Open(doc.get(), StoryOf(b), b, nullptr);
    Select(0, 0);
    Type("5");
    Press(TextWindowAide::kApply);
    EXPECT_EQ(StoryOf(b)->Characters(), (std::u16string{H('5'), H(0xE0), H(0xE1), u' ', H('2'), H('1'), 13}));
    Select(6, 6);
    Type("3");
    EXPECT_EQ(plat::richText16(control), u"5\u05D0\u05D1 123");
    Press(TextWindowAide::kApply);
    EXPECT_EQ(StoryOf(b)->Characters(), (std::u16string{H('5'), H(0xE0), H(0xE1), u' ', H('3'), H('2'), H('1'), 13}));
    Press(TextWindowAide::kCancel);
    EXPECT_EQ(StoryOf(b)->Characters(), stored + u"\r") << "Cancel after Apply: the story as opened";
}

// A change of the keyboard's script between keys switches the typing font
// to the font manager's font for the new script (the Hebrew family for the
// Hebrew layout, the Latin one for the others); keys under the same script
// keep the font the typing has.
TEST_F(TextWindowRightToLeft, AKeyboardChangeSwitchesTheTypingFont) {
    OPtr<VDict> latin = FontTags("Liberation Sans", 0);
    TextFormatter* b = NewBlock(u"ab", latin.get());
    SetCurrentScriptFontName(MNameIntern("DejaVu Sans"));
    SetCurrentLatinFontName(MNameIntern("Liberation Sans"));
    plat::testing::setKeyboardLayouts({0x0409, 1037}, 0);
    window->Open(doc.get(), StoryOf(b), b, nullptr);
    Select(2, 2);
    const struct {
        size_t group;
        const char* typed;
        const char* family;
    } steps[] = {
        {0, "c", "Liberation Sans"},
        {1, "\xE0", "DejaVu Sans"},  // alef under the Hebrew layout
        {1, "\xE1", "DejaVu Sans"},
        {0, "d", "Liberation Sans"},
        {0, "e", "Liberation Sans"},
        {1, "1", "DejaVu Sans"},
    };
    int32_t at = 2;
    for (const auto& step : steps) {
        plat::testing::setKeyboardLayouts({0x0409, 1037}, step.group);
        Key('A');
        Type(step.typed);
        OPtr<VDict> tags(window->GetCurrentText()->GetRangeTags(at, 1));
        auto* font = ObjectCast<KVXFont>(GetTagObject(tags.get(), tag::kFont));
        ASSERT_NE(font, nullptr) << at;
        EXPECT_EQ(font->GetFamilyText(), step.family) << "character " << at;
        ++at;
    }
    EXPECT_EQ(Copy(), plat::richText16(control));
    // Moving the caret never switches: back after the "1" typed under the
    // Hebrew layout, the typing keeps its font with the Latin layout on.
    plat::testing::setKeyboardLayouts({0x0409, 1037}, 0);
    Key(plat::VK_LEFT);
    Key(plat::VK_RIGHT);
    auto* typing = ObjectCast<VDict>(doc->GetValue("TextAttrsCur"));
    auto* font = ObjectCast<KVXFont>(GetTagObject(typing, tag::kFont));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFamilyText(), "DejaVu Sans");
}

// A story whose runs name no font: the keyboard's script still gives the
// typing the font manager's font for it.
TEST_F(TextWindowRightToLeft, AKeyboardChangeGivesAStoryWithoutFontsTheScriptsFont) {
    OPtr<VMpObj> plain(NewVMpObj());
    TextFormatter* b = NewBlock(u"ab", plain.get());
    SetCurrentScriptFontName(MNameIntern("DejaVu Sans"));
    SetCurrentLatinFontName(MNameIntern("Liberation Sans"));
    plat::testing::setKeyboardLayouts({0x0409, 1037}, 0);
    window->Open(doc.get(), StoryOf(b), b, nullptr);
    Select(2, 2);
    const struct {
        size_t group;
        const char* typed;
        const char* family;
    } steps[] = {{1, "\xE0", "DejaVu Sans"}, {0, "d", "Liberation Sans"}};
    int32_t at = 2;
    for (const auto& step : steps) {
        plat::testing::setKeyboardLayouts({0x0409, 1037}, step.group);
        Key('A');
        Type(step.typed);
        OPtr<VDict> tags(window->GetCurrentText()->GetRangeTags(at, 1));
        auto* font = ObjectCast<KVXFont>(GetTagObject(tags.get(), tag::kFont));
        ASSERT_NE(font, nullptr) << at;
        EXPECT_EQ(font->GetFamilyText(), step.family) << "character " << at;
        ++at;
    }
    EXPECT_EQ(Copy(), plat::richText16(control));
}

// In the Japanese edition typed Shift-JIS bytes (two Char events for each
// character) reach the working copy as the same Unicode characters, and the
// control draws them with real glyphs in the edition's face: two different
// characters never draw alike, as two boxes of a missing glyph would.
TEST_F(TextWindowDialog, TypedJapaneseReachesTheCopyAndDrawsRealGlyphs) {
    if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty())
        GTEST_SKIP() << "no Japanese font installed";
    struct Restore {
        int page = plat::codePage();
        ~Restore() {
            plat::setCodePage(page);
            SetSystemCharset(0);
            SetEditionCode(0);
        }
    } restore;
    // The edition as the program starts it: edition, character set and
    // code page together.
    SetEditionCode(1);
    SetSystemCharset(kCharsetShiftJis);
    ASSERT_TRUE(plat::setCodePage(932));
    aide->ShowText(window->GetCurrentText(), 0, 0);
    plat::RichCharFormat face;
    ASSERT_TRUE(plat::richFormatAt(control, 0, &face));
    EXPECT_STREQ(face.face, "\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D");
    Select(11, 11);
    Type("\x93\xfa\x96\x7b");  // 日本
    // The control shows the characters; the story keeps the edition's
    // two-byte codes for them.
    EXPECT_EQ(plat::richText16(control), u"Hello world\u65e5\u672c");
    EXPECT_EQ(window->GetCurrentText()->Characters().substr(11), u"\x93fa\x967b\r");
    EXPECT_EQ(Copy(), plat::richText16(control));
    auto* view = plat::testing::clientWidget(control)->findChild<QTextEdit*>();
    ASSERT_NE(view, nullptr);
    const QImage shot = view->viewport()->grab().toImage();
    auto cell = [&](int position) {
        QTextCursor c(view->document());
        c.setPosition(position);
        const QRect from = view->cursorRect(c);
        c.setPosition(position + 1);
        const QRect to = view->cursorRect(c);
        return shot.copy(QRect(QPoint(from.left() + 1, from.top()), QPoint(to.left() - 1, to.bottom())));
    };
    const QImage first = cell(11), second = cell(12);
    auto inked = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qGray(img.pixel(x, y)) < 128;
        return n;
    };
    ASSERT_FALSE(first.isNull());
    EXPECT_GT(inked(first), 0);
    EXPECT_GT(inked(second), 0);
    EXPECT_NE(first, second) << "both characters draw as the same box";
}

}  // namespace
}  // namespace iw::text_window_aide_test
