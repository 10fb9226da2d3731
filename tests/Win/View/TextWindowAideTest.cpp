// The text editor window's dialog over the rich-text control: every edit
// of the control goes into the window's working copy, so that after any
// script of keys the copy's characters are the control's; typing forms one
// undo step until the caret moves; OK commits the story as one undoable
// command, Cancel (also after Apply) leaves the document's text as opened;
// the runs show in their fonts at display sizes.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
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
    for (uint32_t seed : {1u, 7u, 42u}) {
        std::mt19937 random(seed);
        for (int step = 0; step < 150; ++step) {
            const int32_t size = static_cast<int32_t>(plat::richText16(control).size());
            uint32_t selStart = 0, selEnd = 0;
            plat::send(control, plat::Ev::Control, plat::EM_GETSEL, reinterpret_cast<uintptr_t>(&selStart),
                       reinterpret_cast<intptr_t>(&selEnd));
            const uint32_t action = random() % 9;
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
            default: plat::typeRichText16(control, u"\u00e9\u4e2d"); break;
            }
            ASSERT_EQ(Copy(), plat::richText16(control)) << "seed " << seed << " step " << step << " action " << action << " at " << selStart << "-"
                                                 << selEnd;
        }
    }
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
    // Show invisibles waits for its symbol font.
    EXPECT_EQ(plat::isEnabled(plat::dlgItem(aide->GetDialogWindow(), TextWindowAide::kShowInvisibles)),
              TextWindowAide::SymbolFontAvailable());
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

}  // namespace
}  // namespace iw::text_window_aide_test
