// The text toolbar's controls on Qt's offscreen platform: what fills them,
// and their commands reaching the selected text of the active view.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Command/TextAttrBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/PropLst.h"
#include "Core/Db/Block.h"
#include "Core/Props/ElementTypes.h"
#include "Win/Shell/DocFields.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/TextToolbar.h"
#include "Win/Shell/ToolbarStates.h"
#include "Win/Shell/Toolbars.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "fonts/CIwFontFamily.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/TextTagIds.h"
#include "text/content/TagSets.h"

namespace iw {
namespace text_toolbar_test {

constexpr const char* kFixedFamily = "Inkwright Fixed Metric";

Fixed Pt(double v) {
    return Fixed(v * 65536.0);
}

class TextToolbar : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(plat::init(0, nullptr));
        AddFixedMetricFamily(kFixedFamily);
    }
    void SetUp() override {
        dir = apptest::MakeScratchSettings("iw-text-toolbar");
        started = apptest::StartFreshApplication();
        aide = started.aide;
        frame = started.frame;
        app = started.app;
        plat::show(frame, plat::SW_SHOW);
        plat::setPos(frame, 0, {0, 0, 1400, 950}, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        aide->ShowDeferredFrame();
        aide->ShowStartupPanels();
    }
    void TearDown() override {
        apptest::CloseAllDocuments(app);
        apptest::CloseApplication(started);
        apptest::RemoveScratchSettings(dir);
    }
    static plat::WindowId Control(uint32_t id) {
        CToolBar* bar = CToolBar::GetObjectPtr(ToolbarWindow(kTextToolbarCommand));
        for (plat::WindowId c : bar ? bar->Children() : std::vector<plat::WindowId>{})
            if (uint32_t(plat::windowLong(c, plat::GWL_ID) & 0xFFFF) == id)
                return c;
        return 0;
    }
    static intptr_t Send(plat::WindowId w, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
        return plat::send(w, plat::Ev::Control, code, wparam, lparam);
    }
    static std::vector<std::string> Items(plat::WindowId combo) {
        std::vector<std::string> items;
        const intptr_t n = Send(combo, plat::CB_GETCOUNT);
        for (intptr_t i = 0; i < n; ++i) {
            std::string text(size_t(Send(combo, plat::CB_GETLBTEXTLEN, uintptr_t(i))) + 1, '\0');
            Send(combo, plat::CB_GETLBTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text.data()));
            text.resize(std::strlen(text.c_str()));
            items.push_back(text);
        }
        return items;
    }
    static plat::WindowId EditOf(plat::WindowId combo) {
        for (plat::WindowId c : plat::children(combo))
            if (plat::className(c) == "Edit")
                return c;
        return 0;
    }
    // The control's command as the toolbar sends it to the frame.
    void Notify(uint32_t id, uint16_t notification) {
        const plat::WindowId c = Control(id);
        ASSERT_NE(c, 0u) << id;
        plat::send(frame, plat::Ev::Command, id, plat::makeWparam(id, notification), intptr_t(c));
    }
    void Choose(uint32_t id, const std::string& item) {
        const plat::WindowId c = Control(id);
        const intptr_t at =
            Send(c, plat::CB_FINDSTRINGEXACT, uintptr_t(intptr_t(-1)), reinterpret_cast<intptr_t>(item.c_str()));
        ASSERT_GE(at, 0) << item;
        Send(c, plat::CB_SETCURSEL, uintptr_t(at));
        Notify(id, plat::CBN_SELENDOK);
    }
    void TypeSize(const std::string& text) {
        const plat::WindowId c = Control(kTextSizeCombo);
        Send(c, plat::CB_SETCURSEL, uintptr_t(intptr_t(-1)));
        const plat::WindowId edit = EditOf(c);
        plat::setText(edit ? edit : c, text);
        Notify(kTextSizeCombo, plat::CBN_SELENDOK);
    }
    // Types the text into the field and ends it with the key.
    static void Type(plat::WindowId field, const std::string& text, uint32_t key = plat::VK_RETURN) {
        ASSERT_NE(field, 0u);
        plat::send(field, plat::Ev::SetFocus, 0, 0, 0);
        plat::setText(field, text);
        plat::send(field, plat::Ev::KeyDown, key, key, 0);
    }
    // A new document holding "Hello world" in 12 point Serif with "Hello"
    // selected, the block selected in the active view.
    TString* NewDocumentWithText() {
        aide->NewDocument();
        DocMan* doc = GetCurrentDocMan();
        if (!doc || !ActiveDocView())
            return nullptr;
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, Pt(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        const std::u16string chars = u"Hello world";
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc);
            block = NewTextColumn(doc->GetDefaultLayer(), text.get(), FixedRect{0, 0, Pt(200), Pt(100)});
        }
        doc->InsertElement(block.get(), doc->GetDefaultLayer(), kAppendIndex);
        block->GetText()->SetSelection(0, 5);
        OPtr<MList> list(NewMList(classid::kElement));
        list->Append(block.get());
        doc->SetSelection(list.get(), true);
        return block->GetText();
    }
    // A new document holding "Hello world": "Hello" in 12 point and
    // " world" in 24 point of the fixed family, leading 150 % throughout;
    // the block selected whole (its text without a selection).
    TString* NewDocumentWithTwoSizes() {
        aide->NewDocument();
        DocMan* doc = GetCurrentDocMan();
        if (!doc || !ActiveDocView())
            return nullptr;
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> small(NewKVXFont(MNameIntern(kFixedFamily), 0, Pt(12)));
        PutTagObject(tags.get(), tag::kFont, small.get());
        PutTagInt(tags.get(), tag::kLeadingMode, 2);
        PutTagFixed(tags.get(), tag::kLeading, Pt(1.5));
        const std::u16string chars = u"Hello world";
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc);
            block = NewTextColumn(doc->GetDefaultLayer(), text.get(), FixedRect{0, 0, Pt(200), Pt(100)});
        }
        doc->InsertElement(block.get(), doc->GetDefaultLayer(), kAppendIndex);
        TString* inBlock = block->GetText();
        OPtr<KVXFont> large(NewKVXFont(MNameIntern(kFixedFamily), 1, Pt(24)));
        OPtr<VDict> change(NewTagSet());
        PutTagObject(change.get(), tag::kFont, large.get());
        inBlock->ApplyTags(5, 6, nullptr, change.get(), false);
        inBlock->ClearSelection();
        OPtr<MList> list(NewMList(classid::kElement));
        list->Append(block.get());
        doc->SetSelection(list.get(), true);
        doc->NotifyChanges(true);  // as the command's end or the idle pass does
        return inBlock;
    }
    static std::string Shown(uint16_t id) {
        const plat::WindowId c = Control(id);
        const intptr_t sel = Send(c, plat::CB_GETCURSEL);
        if (sel < 0)
            return EditOf(c) ? plat::text(EditOf(c)) : std::string();
        std::string text(size_t(Send(c, plat::CB_GETLBTEXTLEN, uintptr_t(sel))) + 1, '\0');
        Send(c, plat::CB_GETLBTEXT, uintptr_t(sel), reinterpret_cast<intptr_t>(text.data()));
        text.resize(std::strlen(text.c_str()));
        return text;
    }
    static intptr_t Checked(uint16_t id) { return Send(Control(id), plat::BM_GETCHECK); }
    // Selects the characters of the text and republishes the selection, as
    // a drag over them does.
    static void SelectChars(DocMan* doc, TString* text, int32_t start, int32_t length) {
        text->SetSelection(start, length);
        OPtr<MList> again(NewMList(classid::kElement));
        for (int32_t i = 0; doc->GetSelection() && i < doc->GetSelection()->Count(); ++i)
            again->Append(doc->GetSelection()->At(i));
        doc->SetSelection(again.get(), true);
        doc->NotifyChanges(true);
    }
    static const KVXFont* FontAt(TString* text, int32_t at) {
        return ObjectCast<KVXFont>(GetTagObject(text->CharTagsAt(at), tag::kFont));
    }

    std::filesystem::path dir;
    apptest::StartedApp started;
    IwAppAide* aide = nullptr;
    IwApp* app = nullptr;
    plat::WindowId frame = 0;
};

TEST_F(TextToolbar, ControlsAreOfTheirKindsAndFilled) {
    for (uint32_t id : {642u, 643u, 644u, 645u})
        EXPECT_EQ(plat::className(Control(id)), "ComboBox") << id;
    EXPECT_EQ(plat::className(Control(kLeadingField)), "Edit");
    for (uint32_t id : {316u, 317u}) {
        ASSERT_NE(Control(id), 0u);
        EXPECT_TRUE(plat::windowLong(Control(id), plat::GWL_STYLE) & plat::BS_PUSHLIKE) << id;
    }
    const std::vector<std::string> families = Items(Control(kTextFontCombo));
    EXPECT_EQ(families, InstalledFamilyNames());
    EXPECT_NE(std::find(families.begin(), families.end(), kFixedFamily), families.end());
    EXPECT_EQ(Items(Control(kTextSizeCombo)),
              (std::vector<std::string>{"8", "9", "10", "11", "12", "14", "16", "24", "36", "48", "72"}));
    EXPECT_EQ(Items(Control(kLeadingModeCombo)), (std::vector<std::string>{"Extra", "Fixed", "Percent"}));
}

TEST_F(TextToolbar, AChosenFamilyAndSizeGoToTheSelectedText) {
    TString* text = NewDocumentWithText();
    ASSERT_NE(text, nullptr);
    Choose(kTextFontCombo, kFixedFamily);
    ASSERT_NE(FontAt(text, 0), nullptr);
    EXPECT_EQ(FontAt(text, 0)->GetFamilyText(), kFixedFamily);
    EXPECT_EQ(FontAt(text, 7)->GetFamilyText(), "Serif") << "outside the selection";

    Choose(kTextSizeCombo, "24");
    EXPECT_EQ(FontAt(text, 0)->GetSize(), Pt(24));
    EXPECT_EQ(FontAt(text, 7)->GetSize(), Pt(12));
    // A typed sum; letters leave the size and show it again.
    TypeSize("12+2");
    EXPECT_EQ(FontAt(text, 0)->GetSize(), Pt(14));
    EXPECT_EQ(plat::text(EditOf(Control(kTextSizeCombo))), "14");
    TypeSize("big");
    EXPECT_EQ(FontAt(text, 0)->GetSize(), Pt(14));
}

TEST_F(TextToolbar, BoldAndItalicToggleFromTheirChecks) {
    TString* text = NewDocumentWithText();
    ASSERT_NE(text, nullptr);
    // Bold turns on from an unchecked button and off from a checked one;
    // Italic is kept apart from it.
    Notify(kTextBoldButton, 0);
    EXPECT_EQ(FontAt(text, 0)->GetStyle() & 3, 1);
    EXPECT_EQ(Send(Control(kTextBoldButton), plat::BM_GETCHECK), 1);
    Notify(kTextItalicButton, 0);
    EXPECT_EQ(FontAt(text, 0)->GetStyle() & 3, 3);
    Notify(kTextBoldButton, 0);
    EXPECT_EQ(FontAt(text, 0)->GetStyle() & 3, 2);
    EXPECT_EQ(FontAt(text, 7)->GetStyle() & 3, 0);
    // Other notifications of a button are no clicks.
    Notify(kTextItalicButton, 5);
    EXPECT_EQ(FontAt(text, 0)->GetStyle() & 3, 2);
}

// The family's faces decide the buttons: a style the family cannot give is
// greyed (Bold and Italic of a family with one face), and a family with
// bold but no italic greys Italic only.
TEST_F(TextToolbar, BoldAndItalicFollowTheFamilysFaces) {
    TString* text = NewDocumentWithText();
    ASSERT_NE(text, nullptr);
    const auto maskOf = [](const std::string& family) {
        CIwFontFamily* found = nullptr;
        uint32_t mask = 0;
        if (GetFontMgr()->FindFamily(family.c_str(), &found, nullptr) == kFontResultOk && found)
            for (int16_t i = 0; i < 4; ++i) {
                bool has = false;
                if (found->HasStyle(i, &has) == kFontResultOk && has)
                    mask |= 1u << i;
            }
        ReleaseObj(found);
        return mask;
    };
    const auto enabled = [&](uint32_t id) { return plat::isEnabled(Control(id)); };
    struct Expect {
        uint32_t mask;
        bool bold, italic;
    };
    // The rows of the style table for the masks families commonly have.
    const Expect table[] = {{1, false, false}, {3, true, false}, {5, false, true}, {15, true, true}};
    int tried = 0;
    for (const std::string& family : InstalledFamilyNames()) {
        const uint32_t mask = maskOf(family);
        for (const Expect& e : table) {
            if (e.mask != mask)
                continue;
            Choose(kTextFontCombo, family);
            EXPECT_EQ(enabled(kTextBoldButton), e.bold) << family << " mask " << mask;
            EXPECT_EQ(enabled(kTextItalicButton), e.italic) << family << " mask " << mask;
            ++tried;
        }
        if (tried >= 12)
            break;
    }
    EXPECT_GT(tried, 0) << "no installed family of a tabled mask";
    // A family with all four faces: Bold on, then Italic on, gives bold italic.
    for (const std::string& family : InstalledFamilyNames())
        if (maskOf(family) == 15) {
            Choose(kTextFontCombo, family);
            Notify(kTextBoldButton, 0);
            Notify(kTextItalicButton, 0);
            EXPECT_EQ(FontAt(text, 0)->GetStyle() & 3, 3);
            break;
        }
}

// The font list used with the mouse: the drop-down opened, the family's
// row pressed and released in the list, the list closed by the choice. The
// buttons follow the family chosen this way, for a selected block and for
// text selected in the block the view edits.
TEST_F(TextToolbar, AFamilyChosenWithTheMouseGreysTheStylesItLacks) {
  for (const bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "text edited in place" : "block selected");
    TString* text = NewDocumentWithText();
    ASSERT_NE(text, nullptr);
    if (editing) {
        ASSERT_NE(StartTextEditingFor(ActiveDocView(), GetCurrentDocMan()->GetSelection()), nullptr);
        text->SetSelection(0, 11);  // all of "Hello world"
    }
    const auto maskOf = [](const std::string& family) {
        CIwFontFamily* found = nullptr;
        uint32_t mask = 0;
        if (GetFontMgr()->FindFamily(family.c_str(), &found, nullptr) == kFontResultOk && found)
            for (int16_t i = 0; i < 4; ++i) {
                bool has = false;
                if (found->HasStyle(i, &has) == kFontResultOk && has)
                    mask |= 1u << i;
            }
        ReleaseObj(found);
        return mask;
    };
    std::string full, lacking;
    for (const std::string& family : InstalledFamilyNames()) {
        const uint32_t mask = maskOf(family) & 15;
        if (mask == 15 && full.empty())
            full = family;
        if ((mask == 1 || mask == 3) && lacking.empty())
            lacking = family;
    }
    if (full.empty() || lacking.empty())
        GTEST_SKIP() << "no installed pair of a full family and one without italics";
    const plat::WindowId combo = Control(kTextFontCombo);
    ASSERT_NE(combo, 0u);
    const auto chooseWithMouse = [&](const std::string& family) {
        const intptr_t at =
            Send(combo, plat::CB_FINDSTRINGEXACT, uintptr_t(intptr_t(-1)), reinterpret_cast<intptr_t>(family.c_str()));
        ASSERT_GE(at, 0) << family;
        Send(combo, plat::CB_SHOWDROPDOWN, 1);
        ASSERT_EQ(Send(combo, plat::CB_GETDROPPEDSTATE), 1);
        const plat::WindowId list = plat::capture();
        ASSERT_NE(list, 0u);
        // Scroll the row into the list's view, then press and release on it.
        plat::send(list, plat::Ev::Control, plat::LB_SETTOPINDEX, uintptr_t(at), 0);
        plat::Rect row{};
        ASSERT_NE(plat::send(list, plat::Ev::Control, plat::LB_GETITEMRECT, uintptr_t(at), reinterpret_cast<intptr_t>(&row)),
                  -1);
        const intptr_t where = plat::makeLparam((row.left + row.right) / 2, (row.top + row.bottom) / 2);
        plat::send(list, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, where);
        plat::send(list, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, where);
        EXPECT_EQ(Send(combo, plat::CB_GETDROPPEDSTATE), 0);
        EXPECT_EQ(Shown(kTextFontCombo), family);
    };
    const auto enabled = [&](uint32_t id) { return plat::isEnabled(Control(id)); };
    chooseWithMouse(full);
    EXPECT_TRUE(enabled(kTextBoldButton));
    EXPECT_TRUE(enabled(kTextItalicButton));
    chooseWithMouse(lacking);
    EXPECT_EQ(FontAt(text, 0)->GetFamilyText(), lacking);
    EXPECT_FALSE(enabled(kTextItalicButton)) << lacking;
    EXPECT_EQ(enabled(kTextBoldButton), (maskOf(lacking) & 15) == 3) << lacking;
    // The idle pass that follows the edit, and the toolbar state pass that
    // follows the frame's activation, keep the buttons as they are.
    GetCurrentDocMan()->NotifyChanges(true);
    EXPECT_FALSE(enabled(kTextItalicButton)) << lacking;
    UpdateToolbarStates();
    EXPECT_FALSE(enabled(kTextItalicButton)) << lacking << ", after the state pass";
    EXPECT_EQ(enabled(kTextBoldButton), (maskOf(lacking) & 15) == 3) << lacking << ", after the state pass";
    chooseWithMouse(full);
    EXPECT_TRUE(enabled(kTextItalicButton));
    UpdateToolbarStates();
    EXPECT_TRUE(enabled(kTextItalicButton));
    EXPECT_TRUE(enabled(kTextBoldButton));
    apptest::CloseAllDocuments(app);
  }
}

TEST_F(TextToolbar, TheLeadingModeAndATypedLeadingGoToTheSelectedText) {
    TString* text = NewDocumentWithText();
    ASSERT_NE(text, nullptr);
    Choose(kLeadingModeCombo, "Fixed");
    EXPECT_EQ(GetTagInt(text->CharTagsAt(0), tag::kLeadingMode), 1);
    const plat::WindowId field = Control(kLeadingField);
    Type(field, "18");
    EXPECT_EQ(GetTagFixed(text->CharTagsAt(0), tag::kLeading), Pt(18));
    EXPECT_EQ(plat::text(field), "18");
    // Escape puts back the text the field had when it got the focus.
    Type(field, "30", plat::VK_ESCAPE);
    EXPECT_EQ(plat::text(field), "18");
    EXPECT_EQ(GetTagFixed(text->CharTagsAt(0), tag::kLeading), Pt(18));
    // Letters change nothing.
    Type(field, "tall");
    EXPECT_EQ(GetTagFixed(text->CharTagsAt(0), tag::kLeading), Pt(18));
}

TEST_F(TextToolbar, ReturnAndEscapeInTheSizeFieldCommitAndPutBack) {
    TString* text = NewDocumentWithText();
    ASSERT_NE(text, nullptr);
    // Return in the size field commits the typed size, even after a
    // choice from the list.
    Choose(kTextSizeCombo, "24");
    Type(EditOf(Control(kTextSizeCombo)), "30");
    EXPECT_EQ(FontAt(text, 0)->GetSize(), Pt(30));
    Type(EditOf(Control(kTextSizeCombo)), "9", plat::VK_ESCAPE);
    EXPECT_EQ(plat::text(EditOf(Control(kTextSizeCombo))), "30");
    EXPECT_EQ(FontAt(text, 0)->GetSize(), Pt(30));
}

// A text block selected whole: what its text has throughout shows, what
// differs is blank; a range of it selected shows that range's values.
TEST_F(TextToolbar, TheControlsShowTheSelectedTextAndLeaveMixedValuesBlank) {
    DocMan* doc = nullptr;
    TString* text = NewDocumentWithTwoSizes();
    ASSERT_NE(text, nullptr);
    doc = GetCurrentDocMan();
    ASSERT_EQ(FontAt(text, 0)->GetSize(), Pt(12));
    ASSERT_EQ(FontAt(text, 7)->GetSize(), Pt(24));
    EXPECT_EQ(Shown(kTextFontCombo), kFixedFamily) << "one family throughout";
    EXPECT_EQ(Shown(kTextSizeCombo), "") << "12 and 24 points: mixed";
    EXPECT_EQ(Checked(kTextBoldButton), 0) << "plain and bold: mixed";
    EXPECT_EQ(Shown(kLeadingModeCombo), "Percent");
    EXPECT_EQ(plat::text(Control(kLeadingField)), "150");

    // The bold 24-point word alone.
    SelectChars(doc, text, 6, 5);
    EXPECT_EQ(Shown(kTextSizeCombo), "24");
    EXPECT_EQ(Checked(kTextBoldButton), 1);
    EXPECT_EQ(Checked(kTextItalicButton), 0);
    // The plain 12-point word.
    SelectChars(doc, text, 0, 5);
    EXPECT_EQ(Shown(kTextSizeCombo), "12");
    EXPECT_EQ(Checked(kTextBoldButton), 0);
    EXPECT_EQ(Shown(kTextFontCombo), kFixedFamily);

    // Nothing selected: the typing attributes show, as they are published.
    OPtr<MList> none(NewMList(classid::kElement));
    doc->SetSelection(none.get(), true);
    doc->NotifyChanges(true);
    OPtr<VDict> typing(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixedFamily), 3, Pt(18)));
    PutTagObject(typing.get(), tag::kFont, font.get());
    PutTagInt(typing.get(), tag::kLeadingMode, 1);
    PutTagFixed(typing.get(), tag::kLeading, Pt(20));
    doc->SetValue("TextAttrsCur", typing.get());
    EXPECT_EQ(Shown(kTextFontCombo), kFixedFamily);
    EXPECT_EQ(Shown(kTextSizeCombo), "18");
    EXPECT_EQ(Checked(kTextBoldButton), 1);
    EXPECT_EQ(Checked(kTextItalicButton), 1);
    EXPECT_EQ(Shown(kLeadingModeCombo), "Fixed");
    EXPECT_EQ(plat::text(Control(kLeadingField)), "20");
    // A record without a font or leading (mixed over a range) blanks them.
    OPtr<VDict> bare(NewTagSet());
    doc->SetValue("TextAttrsCur", bare.get());
    EXPECT_EQ(Shown(kTextFontCombo), "");
    EXPECT_EQ(Shown(kTextSizeCombo), "");
    EXPECT_EQ(Checked(kTextBoldButton), 0);
    EXPECT_EQ(Shown(kLeadingModeCombo), "");
    EXPECT_EQ(plat::text(Control(kLeadingField)), "");
}

// The style list holds the document's text styles; the text's style is
// chosen in it, with "+" while the text differs from the style, and a
// choice applies that style to the selected text.
TEST_F(TextToolbar, TheStyleListShowsAndAppliesTheDocumentsTextStyles) {
    TString* text = NewDocumentWithText();
    ASSERT_NE(text, nullptr);
    DocMan* doc = GetCurrentDocMan();
    OPtr<UString> name(NewUString("Headline"));
    OPtr<StylePropLst> headline(NewStylePropLst(name.get()));
    OPtr<VDict> own(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixedFamily), 1, Pt(30)));
    PutTagObject(own.get(), tag::kFont, font.get());
    PutTagObject(own.get(), tag::kStyleName, name.get());
    headline->Put(PropKey(Key::kTextStyle), own.get());
    ASSERT_TRUE(headline->IsTextStyle());
    doc->AccessBlock()->GetStyles()->Append(headline.get());
    const std::vector<std::string> names = TextStyleNames(doc);
    ASSERT_NE(std::find(names.begin(), names.end(), "Headline"), names.end());
    RefreshTextToolbar(doc);
    EXPECT_EQ(Items(Control(kTextStyleCombo)), names);

    Choose(kTextStyleCombo, "Headline");
    auto* applied = ObjectCast<UString>(GetTagObject(text->ParaTagsAt(0), tag::kStyleName));
    ASSERT_NE(applied, nullptr) << "the paragraph takes the style";
    EXPECT_EQ(applied->GetString(), "Headline");
    EXPECT_EQ(FontAt(text, 0)->GetSize(), Pt(30));
    EXPECT_EQ(Shown(kTextStyleCombo), "Headline");

    // Typing attributes that name the style but differ from it mark it.
    SelectChars(doc, text, 0, 0);
    OPtr<VDict> typing(CloneTags(own.get()));
    ASSERT_NE(typing.get(), nullptr);
    OPtr<KVXFont> other(NewKVXFont(MNameIntern(kFixedFamily), 0, Pt(9)));
    PutTagObject(typing.get(), tag::kFont, other.get());
    doc->SetValue("TextAttrsCur", typing.get());
    EXPECT_EQ(Shown(kTextStyleCombo), "+Headline");
    doc->SetValue("TextAttrsCur", own.get());
    EXPECT_EQ(Shown(kTextStyleCombo), "Headline");
}

TEST(TextToolbarValues, TypedSizesAndLeadingsAreLimited) {
    struct SizeCase {
        const char* text;
        bool ok;
        double points;
    };
    for (const SizeCase& c : {SizeCase{"12+2", true, 14}, SizeCase{"9.5", true, 9.5}, SizeCase{"40000", true, 32000},
                              SizeCase{"-3", true, 0}, SizeCase{"abc", false, 0}, SizeCase{"", false, 0}}) {
        Fixed size = -1;
        EXPECT_EQ(ParseToolbarSize(c.text, &size), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(size, Pt(c.points)) << c.text;
        }
    }
    struct LeadingCase {
        const char* text;
        int32_t mode;
        bool ok;
        double value;
    };
    for (const LeadingCase& c :
         {LeadingCase{"-5", 0, true, -5}, LeadingCase{"-5", 1, true, 0}, LeadingCase{"-2000", 0, true, -1000},
          LeadingCase{"1500", 1, true, 1000}, LeadingCase{"150", 2, true, 1.5}, LeadingCase{"2000", 2, true, 10},
          LeadingCase{"x", 1, false, 0}, LeadingCase{"12", 3, false, 0}}) {
        Fixed value = -1;
        EXPECT_EQ(ParseToolbarLeading(c.text, c.mode, &value), c.ok) << c.text << " " << c.mode;
        if (c.ok) {
            EXPECT_EQ(value, Pt(c.value)) << c.text << " " << c.mode;
        }
    }
    EXPECT_EQ(LeadingText(Pt(1.5), 2), "150");
    EXPECT_EQ(LeadingText(Pt(12.5), 1), "12.5");
    EXPECT_EQ(LeadingText(Pt(-2), 0), "-2");
    EXPECT_EQ(LeadingText(0, 0), "0");
}

}  // namespace text_toolbar_test
}  // namespace iw
