// The styles panel in the running application on Qt's offscreen platform:
// Window > Styles opens StyleLP's sheet; new, duplicate, rename, remove,
// redefine and re-parent are one undo step each; root styles stay; the
// preview bracket puts the exact saved values back; clicks apply a style;
// the panel menu lists the style library files.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Command/ColorBuilders.h"
#include "Core/Db/Block.h"
#include "symbols/Brush.h"
#include "Core/Db/Symbols.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Db/TileFill.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/Procedure.h"
#include "text/content/TextTags.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/AppFolders.h"
#include "Win/Framework/DragFeedback.h"
#include "Win/View/GrafView.h"
#include "Win/View/IWWindow.h"
#include "Win/View/GrafViewAide.h"
#include "Win/Framework/MView.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/ListPanel.h"
#include "Win/Panels/ListView.h"
#include "Win/Panels/StyleDialogs.h"
#include "Win/Panels/StyleListPanel.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "platform/menu.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "tests/Core/Db/StyleRing.h"
#include "tests/support/AppDocumentTest.h"

#include <QColor>
#include <QImage>

namespace stylelistpanel_test {

using namespace iw;
namespace fs = std::filesystem;

// Drives the styles panel against a live document. SetUp opens the panel with command 322 and
// keeps borrowed pointers to its list panel, aide and list view; the tests then call those or
// dispatch mouse events, and read the outcome from the block's style list, the command stack
// position and the elements' attributes. Changes reach the panel through NotifyChanges, so an edit
// is followed by Publish or Undo before rows or current styles are read. A style's place in the
// block's list doubles as its row number. Colours and fills handed out as raw pointers are kept by
// the members red and held, because many checks compare objects by address.
class StyleListPanelTest : public apptest::AppDocumentTest {
protected:
    // A fatal assertion in a helper returns from that helper alone, so the start is wrapped in
    // ASSERT_NO_FATAL_FAILURE; without the wrapper the lines below would go on with no application
    // or document. Each pointer is likewise asserted before the next lookup goes through it.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-stylelist", false));
        ListPanelPrompts prompts;
        // The lambda captures this fixture, so the prompts must be taken away again before the
        // fixture goes; TearDown does that first.
        prompts.warning = [this](int32_t code, const std::string& a) { warnings.push_back({code, a}); };
        SetListPanelPromptsForTesting(prompts);
        ASSERT_TRUE(aide->DoCommand(322, nullptr, false, 0)) << "Window > Styles";
        lp = ObjectCast<StyleLP>(app->FindPanel(classid::kStyleLP));
        ASSERT_NE(lp, nullptr);
        sa = ObjectCast<StyleLPAide>(lp->PeekAide());
        ASSERT_NE(sa, nullptr);
        view = sa->GetListView();
        ASSERT_NE(view, nullptr);
        // Comes last, so that errors queued while the application and the panel opened are not
        // counted by tests that look at PendingErrorCount.
        ClearPendingErrors();
    }
    // Undoes SetUp in reverse: the prompts that point into this fixture go first, the base class's
    // teardown runs last.
    void TearDown() override {
        SetListPanelPromptsForTesting({});
        ClearPendingErrors();
        AppDocumentTest::TearDown();
    }
    MList* Styles() { return doc->AccessBlock()->GetStyleList(); }
    StylePropLst* RootGraphic() { return doc->AccessBlock()->GetDefaultStyle(); }
    // Used for its return value, which the tests treat as the root text style. Unlike RootGraphic
    // this goes through NormalizeStyles, not a plain getter.
    StylePropLst* RootText() { return doc->AccessBlock()->NormalizeStyles(); }
    // The measure for undo steps: a test reads it before an action and again after. A difference
    // of 1 means one command was recorded, and 0 means the action was refused or cancelled before
    // a command ran.
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    // UndoCommand is followed by the same notification as Publish, so that the panel has seen the
    // restored state when a test goes on.
    void Undo() {
        doc->UndoCommand();
        doc->NotifyChanges(true);
    }
    void Publish() { doc->NotifyChanges(true); }
    // Relies on new styles being appended, and on a list that is not empty: with a count of 0 the
    // index would be -1. Call it after Publish and straight after making a style.
    StylePropLst* Last() { return ObjectCast<StylePropLst>(Styles()->At(Styles()->Count() - 1)); }
    // Compares the displayed names in list order and returns the first match, or null when no
    // style has the name. The null result is used as well, to show that undo took a copy away.
    StylePropLst* Named(const std::string& name) {
        for (int32_t i = 0; i < Styles()->Count(); ++i)
            if (ItemNameText(Styles()->At(i)) == name)
                return ObjectCast<StylePropLst>(Styles()->At(i));
        return nullptr;
    }
    void Select(Element* e) { apptest::SelectAndPublish(doc, {e}); }
    void SelectNone() { apptest::SelectAndPublish(doc, {}); }
    Element* AddRect() { return apptest::AddRectPath(doc, 100, 100, 100, 60); }
    // Every call makes a new colour and stores it in the member red, so the member keeps only the
    // latest one alive; an earlier colour lasts as long as something else, such as a fill, holds
    // it. Channels have 16 bits, hence 65535 for full red.
    Object* Red() {
        OPtr<Color6> c(NewColor6());
        c->SetRGB(65535, 0, 0);
        red = c;
        return c.get();
    }
    // The fill is stored in held until the fixture is destroyed. The returned address therefore
    // stays valid, and no later object can get the same address and pass a comparison by mistake.
    Object* Fill(Object* color) {
        OPtr<Object> f(MakeBasicFill(color));
        held.push_back(f);
        return f.get();
    }
    // A graphic style of its own with a fill, made through the panel.
    StylePropLst* NewFilledStyle() {
        // The selection is cleared first, so that NewItem takes the document's current fill and
        // not that of an element. Callers must expect side effects: nothing is selected
        // afterwards, the new style is current, and FillProc still holds the red fill. The result
        // is borrowed from the style list.
        SelectNone();
        doc->SetValue("FillProc", Fill(Red()));
        lp->NewItem();
        Publish();
        return Last();
    }
    // Sends a press and a release at half the row's height through the normal event dispatch. The
    // default x of 60 lies well to the right of the kind mark, where a press starts a drag instead
    // (the drag test presses 6 pixels from the left edge).
    void ClickRow(int32_t row, int32_t x = 60) {
        plat::Rect r;
        view->GetRowRect(row, &r);
        for (plat::Ev kind : {plat::Ev::ButtonDown, plat::Ev::ButtonUp}) {
            plat::Event e;
            e.window = view->GetWindow();
            e.kind = kind;
            e.code = plat::VK_LBUTTON;
            // The button mask describes the state after the event: the left button is held on the
            // press and no longer held on the release.
            e.wparam = kind == plat::Ev::ButtonDown ? plat::MK_LBUTTON : 0;
            e.lparam = plat::makeLparam(x, (r.top + r.bottom) / 2);
            plat::dispatch(e);
        }
        Publish();
    }
    // Looks the item up by command id in the panel menu's first submenu. The answer is as fresh as
    // the last PreparePanelMenu or UpdateMenus, so call one of them after changing the selection
    // or current row.
    bool MenuEnabled(uint32_t item) {
        plat::MenuId menu = plat::subMenu(sa->GetPanelMenu(), 0);
        return !(plat::menuState(menu, item, plat::MF_BYCOMMAND) & plat::MF_GRAYED);
    }

    // Looked up in SetUp and not owned by the fixture.
    StyleLP* lp = nullptr;
    StyleLPAide* sa = nullptr;
    ListView* view = nullptr;
    // Filled by the prompt installed in SetUp, in the order the warnings come: the message code
    // and its text argument.
    std::vector<std::pair<int32_t, std::string>> warnings;
    OPtr<Object> red;
    std::vector<OPtr<Object>> held;
};

TEST_F(StyleListPanelTest, TheListShowsTheDocumentsStylesWithTheRootsFirst) {
    ASSERT_GE(Styles()->Count(), 2);
    // One row for each style in the same order, which is what lets the other tests pass a list
    // index wherever a row is wanted.
    EXPECT_EQ(view->GetRowCount(), Styles()->Count());
    EXPECT_GE(Styles()->IndexOf(RootGraphic()), 0);
    EXPECT_GE(Styles()->IndexOf(RootText()), 0);
    // Root rows may be clicked and dragged but neither renamed nor removed.
    EXPECT_EQ(view->GetRow(Styles()->IndexOf(RootGraphic()))->GetFlags() & 31, 6);
}

// Follows the naming and parenting rules for both ways of making a style. New styles are numbered,
// Style-1 and then Style-2, while duplicates take the source's name behind "Copy of ". Each
// duplicate is undone at the end of its pass, so every case starts from the same list.
TEST_F(StyleListPanelTest, NewAndDuplicateNameAndBaseTheirStyles) {
    const int32_t before = Styles()->Count();
    // Nothing selected, a graphic style current: a graphic style on the
    // root graphic style that took the current fill.
    StylePropLst* first = NewFilledStyle();
    ASSERT_EQ(Styles()->Count(), before + 1);
    EXPECT_EQ(ItemNameText(first), "Style-1");
    EXPECT_FALSE(first->IsTextStyle());
    EXPECT_EQ(first->GetParent(), RootGraphic());
    EXPECT_NE(first->Get(MNameIntern("fill")), nullptr);
    EXPECT_EQ(doc->GetValue("CurrentStyle"), first) << "the new style becomes current";
    EXPECT_EQ(ItemNameText(NewFilledStyle()), "Style-2");

    // ownFill tells whether the copy itself stores a fill, as opposed to inheriting one from its
    // parent. The table is filled after the first style is made, because the third case duplicates
    // that very style.
    struct Case {
        const char* label;
        StylePropLst* source;
        bool text;
        StylePropLst* parent;
        bool ownFill;
    };
    const Case cases[] = {
        {"root graphic: an empty style on it", RootGraphic(), false, RootGraphic(), false},
        {"root text: a text style on it", RootText(), true, RootText(), false},
        {"a style of its own: a copy with the same parent", first, false, RootGraphic(), true},
    };
    for (const Case& c : cases) {
        const int32_t at = Position();
        // Built before the duplicate is made, so the copy can be found by name whatever its
        // position in the list.
        const std::string expected = "Copy of " + ItemNameText(c.source);
        lp->DuplicateStyle(c.source);
        Publish();
        StylePropLst* copy = Named(expected);
        ASSERT_NE(copy, nullptr) << c.label;
        EXPECT_EQ(copy->IsTextStyle(), c.text) << c.label;
        EXPECT_EQ(copy->GetParent(), c.parent) << c.label;
        Object* own = nullptr;
        // FindOwn looks into the copy alone, whereas Get also reaches values inherited from the
        // parent. With Get, an empty style on the root graphic style could not be told from one
        // that copied the root's fill.
        EXPECT_EQ(copy->FindOwn(MNameIntern("fill"), &own) && own, c.ownFill) << c.label;
        if (c.text) {
            // A text style carries its name twice: as the name of the style and under tag 801 in
            // its TextStyle set. Both have to change together, so both are checked. CompareObjects
            // compares the contents, since the two strings are separate objects.
            TagValue v;
            ObjectCast<VDict>(copy->Get(MNameIntern("TextStyle")))->GetTag(801, &v);
            EXPECT_EQ(ItemNameText(copy), expected);
            OPtr<UString> n(NewUString(expected.c_str()));
            EXPECT_EQ(CompareObjects(v.AsObject(), n.get()), 0) << "the text set carries the new name: " << ItemNameText(ObjectCast<VDict>(copy->Get(MNameIntern("TextStyle"))));
        }
        EXPECT_EQ(Position(), at + 1) << c.label << ": one undo step";
        Undo();
        EXPECT_EQ(Named(expected), nullptr) << c.label;
    }
}

// NewItem has to copy the current lens before it clears the snapshot. If the style shared the lens
// object, dropping the picture from the style would drop it from the source too, so the test
// checks both sides as well as the two addresses.
TEST_F(StyleListPanelTest, ANewStyleFromALensLetsGoOfTheLensesPicture) {
    SelectNone();
    OPtr<LensFill> lens(NewLensFill());
    OPtr<Group> picture(NewGroup());
    // An empty group is enough here, because the snapshot is only compared by address and not
    // drawn.
    lens->SetSnapshot(picture.get());
    doc->SetValue("FillProc", lens.get());
    lp->NewItem();
    Publish();
    auto* style = ObjectCast<StylePropLst>(Styles()->At(Styles()->Count() - 1));
    ASSERT_NE(style, nullptr);
    auto* copied = ObjectCast<LensFill>(style->Get(MNameIntern("fill")));
    ASSERT_NE(copied, nullptr) << "the style has a lens of its own";
    EXPECT_NE(copied, lens.get());
    EXPECT_EQ(copied->GetSnapshot(), nullptr) << "without the cached picture";
    EXPECT_EQ(lens->GetSnapshot(), picture.get()) << "the lens it came from keeps its picture";
}

// With no selection to read from, a new text style gets its attributes from the document value
// TextAttrsDflts. The test supplies that set itself, so that it knows which object must not end up
// inside the style.
TEST_F(StyleListPanelTest, ANewStyleWithNothingSelectedUnderATextStyleCopiesTheDefaults) {
    OPtr<VDict> defaults(NewTagSet());
    PutTagObject(defaults.get(), 801, MNameIntern("Whatever"));
    // Sizes are 16.16 fixed-point numbers: 12 << 16 is 786432 and stands for 12.
    const TagValue size = TagValue::Int(12 << 16);
    defaults->PutTag(5000, &size);
    doc->SetValue("TextAttrsDflts", defaults.get());
    SelectNone();
    // The current row decides the kind of the new style. With the root text style current, NewItem
    // makes a text style based on it; with a graphic style current, the same call makes a graphic
    // one.
    lp->SelectItem(Styles()->IndexOf(RootText()));
    lp->NewItem();
    Publish();
    StylePropLst* style = Last();
    ASSERT_TRUE(style->IsTextStyle());
    EXPECT_EQ(style->GetParent(), RootText());
    auto* set = ObjectCast<VDict>(style->Get(MNameIntern("TextStyle")));
    ASSERT_NE(set, nullptr);
    TagValue name;
    set->GetTag(801, &name);
    EXPECT_EQ(ItemNameText(style), "Style-1");
    // Sharing the set would let a later edit of the style change the document's defaults, so the
    // addresses must differ.
    EXPECT_NE(set, defaults.get()) << "a copy, not the defaults themselves";
}

// The name check comes before any command: a refused name leaves the stack position alone and
// reports the name through the warning prompt. An accepted name is written to the style and to its
// text set in a single step.
TEST_F(StyleListPanelTest, RenamesOfTextStylesRefuseTakenNamesAndAreOneStep) {
    // Two duplicates of one source give two names that differ: the first is "Copy of " and the
    // root's name, the second gets "(2)" added because the first name is already taken.
    lp->DuplicateStyle(RootText());
    lp->DuplicateStyle(RootText());
    Publish();
    StylePropLst* a = Named("Copy of " + ItemNameText(RootText()));
    StylePropLst* b = Named("Copy of " + ItemNameText(RootText()) + "(2)");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::string bName = ItemNameText(b);
    const int32_t at = Position();
    // Gives the first copy the name that the second one already has.
    lp->RenameItem(Styles()->IndexOf(a), bName);
    EXPECT_EQ(Position(), at) << "a taken name runs no command";
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], std::make_pair(0, bName));
    EXPECT_EQ(ItemNameText(b), bName);

    lp->RenameItem(Styles()->IndexOf(a), "Heading");
    Publish();
    EXPECT_EQ(Position(), at + 1);
    ASSERT_NE(Named("Heading"), nullptr);
    TagValue inSet;
    // The style is looked up again under its new name, so this also shows that the name in the
    // list and the name under tag 801 agree.
    ObjectCast<VDict>(Named("Heading")->Get(MNameIntern("TextStyle")))->GetTag(801, &inSet);
    OPtr<UString> heading(NewUString("Heading"));
    EXPECT_EQ(CompareObjects(inSet.AsObject(), heading.get()), 0);
    // Root styles keep their names.
    const std::string root = ItemNameText(RootGraphic());
    // A root style ignores the request; its name is read before and after.
    lp->RenameItem(Styles()->IndexOf(RootGraphic()), "Other");
    EXPECT_EQ(ItemNameText(RootGraphic()), root);
}

// RemoveItems first drops the root styles from the list it is given and then removes the rest in
// one command. The two halves of the test cover a list with nothing left to remove and a mixed
// list.
TEST_F(StyleListPanelTest, RemovingKeepsRootStylesAndIsOneStep) {
    const int32_t count = Styles()->Count();
    const int32_t at = Position();
    // The list passed in is used up by the call, so a caller that still needs the items has to
    // keep its own list. The second half builds a new one for this reason.
    OPtr<MList> roots(NewMList());
    roots->Append(RootGraphic());
    roots->Append(RootText());
    lp->RemoveItems(roots.get());
    EXPECT_EQ(roots->Count(), 0) << "the working list is emptied";
    EXPECT_EQ(Position(), at) << "only roots: no command";
    EXPECT_EQ(Styles()->Count(), count);

    StylePropLst* graphic = NewFilledStyle();
    lp->DuplicateStyle(RootText());
    Publish();
    StylePropLst* text = Last();
    ASSERT_TRUE(text->IsTextStyle());
    // The rectangle is made a user of the graphic style, so that removal has an element to move to
    // the style's parent and undo has one to move back.
    Element* e = AddRect();
    Select(e);
    lp->SelectItem(Styles()->IndexOf(graphic));
    lp->ApplyItem();
    Publish();
    ASSERT_TRUE(e->GetAttrList()->IsBasedOn(graphic));
    const int32_t made = Position();
    OPtr<MList> mixed(NewMList());
    // The root style stands between the two removable ones, so leaving it out must not make the
    // loop skip its neighbour.
    for (Object* s : {static_cast<Object*>(graphic), static_cast<Object*>(RootGraphic()), static_cast<Object*>(text)})
        mixed->Append(s);
    lp->RemoveItems(mixed.get());
    Publish();
    EXPECT_EQ(Position(), made + 1) << "one command for all";
    // Two styles were added to the original count and both are gone, which brings the count back
    // to where it started. After the undo below it is count + 2 again, with the rectangle based on
    // the graphic style as before.
    EXPECT_EQ(Styles()->Count(), count);
    EXPECT_FALSE(e->GetAttrList()->IsBasedOn(graphic)) << "its user takes the parent";
    Undo();
    EXPECT_EQ(Styles()->Count(), count + 2);
    EXPECT_TRUE(e->GetAttrList()->IsBasedOn(graphic));
    EXPECT_FALSE(test::StyleRing(graphic).empty());
}

// Runs three operations on one style in a row. The position is read again before each of them,
// because every accepted operation moves it by one.
TEST_F(StyleListPanelTest, ApplyRedefineAndSetParentEachTakeOneStep) {
    StylePropLst* style = NewFilledStyle();
    Element* e = AddRect();
    Select(e);
    int32_t at = Position();
    lp->SelectItem(Styles()->IndexOf(style));
    lp->ApplyItem();
    Publish();
    EXPECT_EQ(Position(), at + 1);
    EXPECT_TRUE(e->GetAttrList()->IsBasedOn(style));

    // Redefine from the current fill: the style's values change, the
    // element follows through inheritance, undo puts it back.
    OPtr<Color6> blue(NewColor6());
    blue->SetRGB(0, 0, 65535);
    // Kept for comparison by address: redefining must put a different fill object into the style,
    // and undo must bring this very object back.
    Object* oldFill = style->Get(MNameIntern("fill"));
    // The rectangle still uses the style. With it deselected, redefining works from the document's
    // current fill set on the next line.
    SelectNone();
    doc->SetValue("FillProc", Fill(blue.get()));
    at = Position();
    lp->RedefineStyle(Styles()->IndexOf(style));
    Publish();
    EXPECT_EQ(Position(), at + 1);
    EXPECT_NE(style->Get(MNameIntern("fill")), oldFill);
    EXPECT_EQ(Styles()->IndexOf(style) >= 0, true) << "the same style object stays";
    Undo();
    EXPECT_EQ(style->Get(MNameIntern("fill")), oldFill);

    // Parents: a style of its own under another; never under itself, one
    // based on it or a text style.
    StylePropLst* other = NewFilledStyle();
    // SetStyleParent changes the style of the current row and takes the index of the new parent.
    // The child therefore has to be selected first.
    lp->SelectItem(Styles()->IndexOf(style));
    at = Position();
    lp->SetStyleParent(Styles()->IndexOf(other));
    Publish();
    EXPECT_EQ(Position(), at + 1);
    EXPECT_EQ(style->GetParent(), other);
    // Now the roles are swapped: other is current and style is already based on it.
    lp->SelectItem(Styles()->IndexOf(other));
    // One candidate for each reason to refuse: other would be its own parent, style would close a
    // circle (style is based on other), and the root text style is of the other kind. None of them
    // may move the stack position.
    for (StylePropLst* refused : {other, style, RootText()}) {
        at = Position();
        lp->SetStyleParent(Styles()->IndexOf(refused));
        EXPECT_EQ(Position(), at) << ItemNameText(refused);
    }
}

// A tiled fill whose tile uses the style (19) and a brush stroke whose tip
// artwork uses it (71) would draw the style inside itself: redefine and the
// edit bracket's commit refuse them before any change.
TEST_F(StyleListPanelTest, FillsAndStrokesThatDrawTheStyleItselfAbortRedefineAndCommit) {
    // Three values are prepared: a tile whose artwork is based on the style, a brush whose tip is
    // based on it, and a brush with unrelated artwork. Each is then tried through RedefineStyle
    // and through the preview bracket, as both routes must make the same decision.
    StylePropLst* style = NewFilledStyle();
    Element* tile = AddRect();
    Select(tile);
    lp->SelectItem(Styles()->IndexOf(style));
    lp->ApplyItem();
    Publish();
    OPtr<TileFill> tiled(NewTileFill());
    // With true the call reads the parameters into p, with false it writes them back. Reading
    // first keeps the other tile settings as they were, so that only the artwork changes.
    TileProc::TileParams p;
    tiled->AccessTileParams(true, &p);
    p.tile = tile;
    tiled->AccessTileParams(false, &p);
    // The brush's tip is a symbol whose artwork is a rectangle of the style.
    OPtr<RectFigure> tipArt(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{0, 0, 20 << 16, 10 << 16}, nullptr));
    // The tip's artwork is not in the document. It uses the style merely through an attribute list
    // whose parent is the style, which the recursion check has to follow from stroke to brush, tip
    // and symbol.
    OPtr<PropLst> tipAttrs(NewPropLst());
    tipAttrs->SetParent(style);
    tipArt->SetAttrList(tipAttrs.get());
    OPtr<UString> symbolName(NewUString("Tip"));
    OPtr<SymbolClass> symbol(NewSymbolClass(symbolName.get(), tipArt.get()));
    OPtr<Brush> brush(NewBrush(symbolName.get()));
    OPtr<BrushTip> tip(NewBrushTip(symbol.get()));
    brush->AddTip(tip.get());
    OPtr<BrushStroke> brushed(NewBrushStroke(brush.get(), 1 << 16));
    // A brush whose artwork does not use the style is taken.
    OPtr<RectFigure> otherArt(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{0, 0, 20 << 16, 10 << 16}, nullptr));
    OPtr<SymbolClass> otherSymbol(NewSymbolClass(symbolName.get(), otherArt.get()));
    OPtr<Brush> otherBrush(NewBrush(symbolName.get()));
    OPtr<BrushTip> otherTip(NewBrushTip(otherSymbol.get()));
    otherBrush->AddTip(otherTip.get());
    OPtr<BrushStroke> otherBrushed(NewBrushStroke(otherBrush.get(), 1 << 16));
    struct Case {
        const char* label;
        const char* key;
        Object* value;
        int32_t error;  // 0: taken
    };
    // The third case shows that the artwork decides: a brush stroke as such is accepted, and one
    // that leads back to the style is refused.
    const Case cases[] = {
        {"tiled fill", "FillProc", tiled.get(), kTileRecursionError},
        {"brush stroke", "StrokeProc", brushed.get(), kBrushRecursionError},
        {"another brush", "StrokeProc", otherBrushed.get(), 0},
    };
    SelectNone();
    const int32_t index = Styles()->IndexOf(style);
    // Each value runs twice, so there are six passes; the end of a pass restores what the next one
    // depends on.
    for (const Case& c : cases) {
        for (bool bracket : {false, true}) {
            const std::string label = std::string(c.label) + (bracket ? ", committed" : ", redefined");
            Object* fillBefore = style->Get(MNameIntern("fill"));
            Object* strokeBefore = style->Get(MNameIntern("stroke"));
            const int32_t at = Position();
            // Clears what is queued, so that error 0 read further down belongs to this attempt.
            ClearPendingErrors();
            if (bracket) {
                // The bracket must be open before the value is set. Beginning it publishes the
                // style's own values, which would replace a fill or stroke set earlier.
                lp->BeginStylePreview(index);
                doc->SetValue(c.key, c.value);
                lp->EndStylePreview(true, -1, false, false);
            } else {
                doc->SetValue(c.key, c.value);
                lp->RedefineStyle(index);
            }
            Publish();
            if (c.error) {
                EXPECT_EQ(Position(), at) << label;
                EXPECT_EQ(style->Get(MNameIntern("fill")), fillBefore) << label;
                EXPECT_EQ(style->Get(MNameIntern("stroke")), strokeBefore) << label;
                // Fatal on purpose, because the next line reads entry 0 and needs at least one
                // error to be there.
                ASSERT_GE(PendingErrorCount(), 1) << label;
                EXPECT_EQ(PendingErrorAt(0).code, c.error) << label;
            } else {
                EXPECT_EQ(Position(), at + 1) << label;
                EXPECT_EQ(PendingErrorCount(), 0) << label;
                // A refused value left nothing on the stack, so only the accepted one is undone.
                // Undoing in both branches would take back the setup instead.
                Undo();
            }
            ClearPendingErrors();
            // Puts the style's own fill and stroke back as current values. Otherwise the tiled
            // fill would still be current when the brush cases run, and their result would no
            // longer depend on the brush alone.
            doc->SetValue("FillProc", fillBefore);
            doc->SetValue("StrokeProc", strokeBefore);
        }
    }
}

TEST_F(StyleListPanelTest, ThePreviewBracketRestoresTheExactSavedValues) {
    StylePropLst* style = NewFilledStyle();
    // Both values are held here because the test compares addresses after the bracket. The fill is
    // red like the style's own but is a different object, so a bracket that left the style's fill
    // behind would be noticed.
    OPtr<Object> fill(Fill(Red()));
    OPtr<Object> stroke(MakeBasicLine(red.get(), 4 << 16));
    doc->SetValue("FillProc", fill.get());
    doc->SetValue("StrokeProc", stroke.get());
    // Covers a saved value of null, which has to be restored as null and not be passed over as if
    // nothing had been saved.
    doc->SetValue("CurrentHalftone", nullptr);
    const int32_t index = Styles()->IndexOf(style);
    lp->BeginStylePreview(index);
    EXPECT_EQ(doc->GetValue("ModalStyle"), style);
    // While the bracket is open the document value is the style's own fill object, not a copy of
    // it.
    EXPECT_EQ(doc->GetValue("FillProc"), style->Get(MNameIntern("fill")));
    OPtr<Color6> green(NewColor6());
    green->SetRGB(0, 65535, 0);
    // Changes the published fill, so that ending without a commit has an edit to throw away.
    doc->SetValue("FillProc", Fill(green.get()));
    lp->EndStylePreview(false, -1, false, false);
    EXPECT_EQ(doc->GetValue("ModalStyle"), nullptr);
    EXPECT_EQ(doc->GetValue("FillProc"), fill.get());
    EXPECT_EQ(doc->GetValue("StrokeProc"), stroke.get());
    EXPECT_EQ(doc->GetValue("CurrentHalftone"), nullptr) << "a null halftone comes back null";

    // Committed: the edited fill becomes the style's in one step.
    const int32_t at = Position();
    lp->BeginStylePreview(index);
    Object* edited = Fill(green.get());
    doc->SetValue("FillProc", edited);
    lp->EndStylePreview(true, -1, false, false);
    Publish();
    EXPECT_EQ(Position(), at + 1);
    EXPECT_EQ(doc->GetValue("ModalStyle"), nullptr);
    // The colour is compared and not the fill object, so the check holds even if the commit stored
    // a copy of the fill. The green colour itself stays alive through its own holder.
    auto* now = ObjectCast<Procedure>(style->Get(MNameIntern("fill")));
    ASSERT_NE(now, nullptr);
    Object* color = nullptr;
    now->AccessColor(&color, 0, true);
    EXPECT_EQ(color, green.get());
    // Ending twice does nothing.
    lp->EndStylePreview(true, -1, false, false);
    EXPECT_EQ(Position(), at + 1);
}

// Goes through the mouse and menu behaviour in one session. The steps build on each other: the
// rename editor is closed before another row becomes current, and the selection is replaced before
// the menu is read again.
TEST_F(StyleListPanelTest, AClickAppliesARootCannotBeRemovedAndTheModeToggles) {
    StylePropLst* style = NewFilledStyle();
    Element* e = AddRect();
    Select(e);
    // The rectangle is selected beforehand, since a click applies the style to the selection.
    ClickRow(Styles()->IndexOf(style));
    EXPECT_TRUE(e->GetAttrList()->IsBasedOn(style)) << "a click applies the style";
    EXPECT_EQ(e->GetAttrList()->Get(MNameIntern("fill")), style->Get(MNameIntern("fill"))) << "with its fill";

    // A double click on the current row in list mode starts renaming it.
    plat::Rect r;
    view->GetRowRect(Styles()->IndexOf(style), &r);
    EXPECT_TRUE(sa->RowEvent(Styles()->IndexOf(style), kListDoubleClick, 60, (r.top + r.bottom) / 2));
    EXPECT_TRUE(sa->IsEditingName());
    // Closes the name editor, so that the check on the root row below sees a fresh state and not
    // this edit.
    sa->CancelNameEdit();
    // A root style's row does not.
    const int32_t root = Styles()->IndexOf(RootGraphic());
    // The root row has to be the current one, as a double click starts renaming on the current
    // row. Otherwise the check would pass for the wrong reason.
    view->SetCurrentRow(root, false);
    view->GetRowRect(root, &r);
    sa->RowEvent(root, kListDoubleClick, 60, (r.top + r.bottom) / 2);
    EXPECT_FALSE(sa->IsEditingName());

    OPtr<MList> only(NewMList());
    only->Append(RootGraphic());
    view->SetSelection(only.get());
    // Refreshes the enabled state for the new selection before it is read.
    sa->PreparePanelMenu();
    EXPECT_FALSE(MenuEnabled(kStyleRemoveCommand)) << "only a root style selected";
    EXPECT_TRUE(MenuEnabled(kStyleNewCommand));
    only->RemoveAt(0);
    only->Append(style);
    view->SetSelection(only.get());
    view->SetCurrentRow(Styles()->IndexOf(style), false);
    // UpdateMenus is the second way to refresh the same state, this time with a removable style
    // selected and current.
    sa->UpdateMenus();
    EXPECT_TRUE(MenuEnabled(kStyleRemoveCommand));

    // Starts from a known preference, so the two toggles can be followed: "No" becomes preview
    // mode with the preference true, then list mode with it false. The mode and the stored
    // preference must move together.
    SetPrefByName("GridStyleList", "No");
    sa->RunCommand(kStyleDisplayModeCommand);
    EXPECT_TRUE(sa->IsPreviewMode());
    EXPECT_TRUE(GetPrefBool("GridStyleList"));
    sa->RunCommand(kStyleDisplayModeCommand);
    EXPECT_FALSE(sa->IsPreviewMode());
    EXPECT_FALSE(GetPrefBool("GridStyleList"));
}

// Goes through the states of the library folder in turn: missing, holding just a subfolder, and
// holding three files. The menu is prepared again after each change, because it reads the folder
// at that point.
TEST_F(StyleListPanelTest, LibraryFilesAppearInThePanelMenuWithoutSubFolders) {
    // Walks the submenu by position and keeps the items whose id lies in the 1000 ids from
    // kStyleLibraryCommandBase on. The condition reads each id once and uses it for both limits.
    auto libraryItems = [&] {
        std::vector<std::pair<uint32_t, std::string>> items;
        plat::MenuId menu = plat::subMenu(sa->GetPanelMenu(), 0);
        for (int32_t i = 0; i < plat::menuItemCount(menu); ++i)
            if (uint32_t id = plat::menuItemId(menu, i); id >= kStyleLibraryCommandBase && id < kStyleLibraryCommandBase + 1000)
                items.push_back({id, plat::menuString(menu, uint32_t(i), plat::MF_BYPOSITION)});
        return items;
    };
    const fs::path folder = GetAppFolderPath(kStyleLibraryFolder);
    // With an error code passed in, remove_all reports a failure there and does not throw, so a
    // folder that does not exist yet is no problem.
    std::error_code ec;
    fs::remove_all(folder, ec);
    sa->PreparePanelMenu();
    EXPECT_TRUE(libraryItems().empty()) << "no folder";
    // The item count with no library at all, used as the measure for the next step.
    const int32_t withoutFolder = plat::menuItemCount(plat::subMenu(sa->GetPanelMenu(), 0));
    // A folder with nothing but a subfolder must leave the menu as long as before. One extra item
    // would mean that the subfolder was listed or that a separator was added with nothing below
    // it.
    fs::create_directories(folder / "sub");
    sa->PreparePanelMenu();
    EXPECT_EQ(plat::menuItemCount(plat::subMenu(sa->GetPanelMenu(), 0)), withoutFolder) << "empty: no separator";
    // The unnamed stream is destroyed at the end of the statement, which closes the file; all
    // three are on disk before the menu is prepared. Their content is a single letter, so the
    // listing cannot depend on a readable document.
    for (const char* name : {"Basic.iw", "Brights.iw", "Greys.iw"})
        std::ofstream(folder / name) << "x";
    // The order of a directory walk is not specified. The expected order is therefore taken from a
    // walk of the same folder and not from the order in which the files were made.
    std::vector<std::string> order;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            order.push_back(entry.path().filename().string());
    sa->PreparePanelMenu();
    sa->PreparePanelMenu();  // opening the menu again adds no second set
    const auto items = libraryItems();
    ASSERT_EQ(items.size(), 3u);
    for (size_t i = 0; i < items.size(); ++i) {
        // Ids run on from the base without gaps: the first file has the base itself, the third the
        // base + 2. The position in the walk is thus what ties a command to its file.
        EXPECT_EQ(items[i].first, kStyleLibraryCommandBase + i);
        EXPECT_EQ(items[i].second, order[i]);
    }
    // Takes the folder away again, so that a later test finds no library files.
    fs::remove_all(folder, ec);
}

// Three styles cover the cases: one used by a rectangle, one used by nothing, and one that serves
// only as the parent of the used style. The last must stay, or the used style would lose what it
// inherits.
TEST_F(StyleListPanelTest, RemoveUnusedKeepsTheStylesArtworkUsesAndTheirParents) {
    StylePropLst* used = NewFilledStyle();
    StylePropLst* unused = NewFilledStyle();
    StylePropLst* parent = NewFilledStyle();
    // The current row is the child and the index passed is its new parent, so used ends up based
    // on parent.
    lp->SelectItem(Styles()->IndexOf(used));
    lp->SetStyleParent(Styles()->IndexOf(parent));
    Publish();
    ASSERT_EQ(used->GetParent(), parent);
    Element* e = AddRect();
    Select(e);
    lp->SelectItem(Styles()->IndexOf(used));
    lp->ApplyItem();
    Publish();
    const int32_t count = Styles()->Count(), at = Position();
    sa->RunCommand(kStyleRemoveUnusedCommand);
    Publish();
    EXPECT_EQ(Position(), at + 1);
    // Exactly one style goes. The lookups below name it and confirm that the parent and both root
    // styles remain, although no element uses the parent directly.
    EXPECT_EQ(Styles()->Count(), count - 1);
    EXPECT_LT(Styles()->IndexOf(unused), 0);
    EXPECT_GE(Styles()->IndexOf(used), 0);
    EXPECT_GE(Styles()->IndexOf(parent), 0);
    EXPECT_GE(Styles()->IndexOf(RootGraphic()), 0);
    EXPECT_GE(Styles()->IndexOf(RootText()), 0);
}

// The running program's steps: rectangles as the rectangle tool makes them (a
// figure holding a copy of the document's attributes), the first made black
// through a colour well, a new style taken from it, then a click on that
// style with the second rectangle selected.
TEST_F(StyleListPanelTest, AStyleTakenFromADrawnRectangleFillsAnotherOne) {
    // Returns a borrowed pointer: the local holder ends with the lambda, and from then on the
    // document's layer keeps the rectangle. Its width is 80, so x = 100 gives a rectangle from 100
    // to 180.
    auto drawn = [&](int32_t x) {
        OPtr<RectFigure> r(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{x << 16, 100 << 16, (x + 80) << 16, 160 << 16},
                                         nullptr));
        // Each rectangle gets a clone of the block's attributes. With a shared list, filling the
        // first rectangle would change the second one too, and the click at the end would prove
        // nothing.
        OPtr<PropLst> copy(static_cast<PropLst*>(doc->AccessBlock()->GetPropLst()->Clone()));
        r->SetAttrList(copy.get());
        doc->InsertElement(r.get(), doc->GetDefaultLayer(), kAppendIndex);
        return r.get();
    };
    MName* fill = MNameIntern("fill");
    // Answers false for anything but a basic fill with a Color6, so a missing fill or another kind
    // of fill fails the check and does not crash it.
    auto isBlack = [](Object* f) {
        auto* basic = ObjectCast<BasicFill>(f);
        auto* color = basic ? ObjectCast<Color6>(basic->GetColor()) : nullptr;
        // Starts at 1 in every channel, so that an array left unwritten cannot pass for black.
        uint16_t rgb[3] = {1, 1, 1};
        if (color)
            color->GetRGB(rgb);
        return color && rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
    };
    Element* first = drawn(100);
    Select(first);
    OPtr<Color6> black(NewColor6());
    black->SetRGB(0, 0, 0);
    OPtr<Object> blackFill(MakeBasicFill(black.get()));
    // Works on the selection, which is why the first rectangle was selected above.
    SetFillFromWell(doc, MNameIntern("Fill"), blackFill.get());
    Publish();
    ASSERT_TRUE(isBlack(first->GetAttrList()->Get(fill))) << "the well fills the rectangle";
    lp->NewItem();
    Publish();
    StylePropLst* style = Last();
    // Last returns an older style if NewItem added none; this catches the case where that would be
    // the root graphic style.
    ASSERT_NE(style, RootGraphic());
    ASSERT_TRUE(isBlack(style->Get(fill))) << "the new style holds the black fill";

    Element* second = drawn(300);
    Select(second);
    const int32_t row = Styles()->IndexOf(style);
    ClickRow(row);
    // IsBasedOn shows the link to the style. The next check shows that the black fill really gets
    // through, and that the fill cloned into the rectangle does not hide it.
    EXPECT_TRUE(second->GetAttrList()->IsBasedOn(style));
    EXPECT_TRUE(isBlack(second->GetAttrList()->Get(fill))) << "the click fills the second rectangle";
    EXPECT_EQ(view->GetCurrentRow(), row);
    EXPECT_FALSE(view->IsRowSelected(Styles()->IndexOf(RootGraphic()))) << "the root row is no longer marked";
}

// Set Parent... (205) and Redefine... (204) choose the style in dialog
// 20259: the parent list leaves out the style, the styles based on it and
// the other kind, and starts at the present parent; the redefine list holds
// the style's kind and starts at the style; OK is one step, Cancel none.
TEST_F(StyleListPanelTest, TheChooseStyleDialogOffersOnlyFittingStyles) {
    // With c placed under a, the parent list for a must leave out a itself, c as its descendant,
    // and the root text style. What remains is the root graphic style and b, in the order of the
    // style list.
    StylePropLst* a = NewFilledStyle();
    StylePropLst* b = NewFilledStyle();
    StylePropLst* c = NewFilledStyle();
    lp->SelectItem(Styles()->IndexOf(c));
    lp->SetStyleParent(Styles()->IndexOf(a));
    Publish();
    ASSERT_EQ(c->GetParent(), a);
    // The selection: a rectangle of style a with a blue fill of its own.
    OPtr<Color6> blue(NewColor6());
    blue->SetRGB(0, 0, 65535);
    Element* e = AddRect();
    Select(e);
    lp->SelectItem(Styles()->IndexOf(a));
    lp->ApplyItem();
    // Gives the rectangle a blue fill on top of style a. The redefine case takes its values from
    // this selection.
    SetFillFromWell(doc, MNameIntern("Fill"), Fill(blue.get()));
    Publish();
    ASSERT_TRUE(e->GetAttrList()->IsBasedOn(a));
    const std::string na = ItemNameText(a), nb = ItemNameText(b), nc = ItemNameText(c),
                      normal = ItemNameText(RootGraphic());
    struct Case {
        const char* label;
        uint32_t command;
        std::string pick;  // empty: Cancel
        std::vector<std::string> rows;
        std::string selected;
        bool nameShown;
    };
    // The order matters, since nothing is undone in between: the cancelled case must leave a under
    // the root graphic style, or the second would start at another row. The last case picks c
    // while a is current, to show that the style chosen in the dialog is the one redefined.
    const std::vector<Case> cases = {
        {"parent, cancelled", kStyleParentCommand, "", {normal, nb}, normal, true},
        {"parent", kStyleParentCommand, nb, {normal, nb}, normal, true},
        {"redefine", kStyleRedefineCommand, nc, {normal, na, nb, nc}, na, false},
    };
    for (const Case& k : cases) {
        // The current row is the one the dialog works from: the published
        // changes go first, so that nothing moves it meanwhile.
        Publish();
        ASSERT_EQ(view->GetCurrentRow(), Styles()->IndexOf(a)) << k.label << ": the selection's style is current";
        std::vector<std::string> rows;
        std::string selected, name;
        bool nameVisible = false;
        // RunCommand below does not return until the dialog is closed, so the code that operates
        // the dialog must be set up before it. The callback is tried again while it returns false,
        // that is until the dialog is shown, and is finished once it returns true.
        plat::testing::repeatUntil([&]() {
            const plat::WindowId w = ShownChooseStyleDialog();
            if (!w)
                return false;
            // The parameter lp is the message argument and hides the fixture's panel pointer
            // inside this lambda.
            auto send = [w](uint32_t m, uintptr_t wp, intptr_t lp) {
                return plat::sendDlgItem(w, kChooseStyleList, plat::Ev::Control, m, wp, lp);
            };
            const intptr_t count = send(plat::LB_GETCOUNT, 0, 0);
            // Stays -1 when the case has no name to pick, which leads to Cancel. It also stays -1
            // when the wanted name is not offered, so the dialog closes in that case too and the
            // comparison of the rows reports the difference.
            intptr_t pick = -1;
            for (intptr_t i = 0; i < count; ++i) {
                char text[300] = {};
                send(plat::LB_GETTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text));
                rows.push_back(text);
                if (rows.back() == k.pick)
                    pick = i;
            }
            // A list box answers -1 when no row is selected, so the index is checked before it is
            // used on the collected rows.
            if (const intptr_t sel = send(plat::LB_GETCURSEL, 0, 0); sel >= 0 && sel < count)
                selected = rows[size_t(sel)];
            nameVisible = plat::isVisible(plat::dlgItem(w, kChooseStyleName));
            name = plat::text(plat::dlgItem(w, kChooseStyleName));
            const uint32_t button = pick >= 0 ? plat::IDOK : plat::IDCANCEL;
            // The row is set before the button command is sent, because OK takes the row that is
            // selected at that moment.
            if (pick >= 0)
                send(plat::LB_SETCURSEL, uintptr_t(pick), 0);
            plat::send(w, plat::Ev::Command, button, plat::makeWparam(uint16_t(button), 0), 0);
            return true;
        });
        // Read before the command runs. The callback above is only registered so far and has not
        // touched the dialog.
        const int32_t at = Position();
        Object* fillBefore = c->Get(MNameIntern("fill"));
        sa->RunCommand(k.command);
        // The callback refers to local variables of this pass. If the dialog did not come up, it
        // would still be active and would outlive them.
        plat::testing::stopRepeats();
        Publish();
        EXPECT_EQ(rows, k.rows) << k.label;
        EXPECT_EQ(selected, k.selected) << k.label;
        EXPECT_EQ(nameVisible, k.nameShown) << k.label;
        if (k.nameShown) {
            EXPECT_EQ(name, na) << k.label;
        }
        EXPECT_EQ(Position(), at + (k.pick.empty() ? 0 : 1)) << k.label;
        EXPECT_EQ(lp->GetCurrentStyle(), a) << k.label << ": the current style stays";
        // The parent case is checked on a, the style the dialog was opened for; the redefine case
        // on c, the style picked in it. The cast gives both branches of the conditional the type
        // PropLst*.
        if (k.command == kStyleParentCommand)
            EXPECT_EQ(a->GetParent(), k.pick.empty() ? static_cast<PropLst*>(RootGraphic()) : b) << k.label;
        else
            EXPECT_NE(c->Get(MNameIntern("fill")), fillBefore) << k.label << ": the chosen style takes the blue fill";
    }
}

// A press on a row's kind mark drags the style out of the panel; released
// over a rectangle in the document window, the style is applied to it in
// one step (list 20100 item 64), the selection untouched.
TEST_F(StyleListPanelTest, AStyleDraggedOntoARectangleIsAppliedToIt) {
    StylePropLst* style = NewFilledStyle();
    // AddRect places it at (100, 100) with a size of 100 by 60, so its middle is (100 + 50, 100 +
    // 30) = (150, 130), the point used for the drop.
    Element* target = AddRect();
    OPtr<Color6> green(NewColor6());
    green->SetRGB(0, 65535, 0);
    // A green fill of its own would hide the style's red one. The last check therefore passes only
    // if applying the style also removes this fill.
    target->SetAttr(MNameIntern("fill"), Fill(green.get()));
    SelectNone();
    auto* window = ObjectCast<IWWindow>(doc->GetWindowList()->At(0));
    ASSERT_NE(window, nullptr);
    const plat::WindowId hwnd = window->GetWindowAide()->GetHWND();
    auto* grafView = dynamic_cast<GrafView*>(GetWindowDocumentView(window));
    ASSERT_NE(grafView, nullptr);
    ASSERT_EQ(GetAppBoard()->Lookup(MNameIntern("ActiveView")), grafView) << "the document view is the active one";
    // At 100 % around the rectangle, its middle (150, 130) as a pixel of
    // the window, y down.
    grafView->GetAideLink()->ZoomAtPoint(kFixedOne, FixedPoint{150 << 16, 130 << 16});
    FixedPoint device{};
    grafView->GetViewAide()->ConvertPointTo(nullptr, 150 << 16, 130 << 16, &device);
    const int32_t height = plat::clientRect(hwnd).height();
    // The device point is in 16.16 fixed-point numbers with y going up: each value is rounded to a
    // whole number and shifted down, and y is subtracted from the client height. In a window 600
    // pixels high, a device y of 200 becomes row 400.
    const plat::Point over =
        plat::toScreen(hwnd, plat::Point{FixedRoundWhole(device.x) >> 16, height - (FixedRoundWhole(device.y) >> 16)});
    const int32_t row = Styles()->IndexOf(style);
    plat::Rect r;
    view->GetRowRect(row, &r);
    // Six pixels from the row's left edge is the kind mark, where a press starts a drag and does
    // not apply the style.
    const plat::Point icon = plat::toScreen(view->GetWindow(), plat::Point{r.left + 6, (r.top + r.bottom) / 2});
    // The pointer and the button state are set before the press is dispatched, so that the drag
    // finds the button held from its very first look.
    plat::testing::setPointer(icon);
    plat::testing::setAsyncKey(plat::VK_LBUTTON, true);
    bool dragging = false;
    int steps = 0;
    // Works in two passes while the drag runs. The first notes that a drag is on and moves the
    // pointer over the rectangle; the second lets the button go. Doing both at once would leave
    // the drag no turn with the pointer over the target and the button still down.
    plat::testing::repeatUntil([&]() {
        if (++steps == 1) {
            dragging = IsStyleDragging();
            plat::testing::setPointer(over);
            return false;
        }
        plat::testing::setAsyncKey(plat::VK_LBUTTON, false);
        return true;
    });
    const int32_t at = Position();
    plat::Event down;
    down.window = view->GetWindow();
    down.kind = plat::Ev::ButtonDown;
    down.code = plat::VK_LBUTTON;
    down.wparam = plat::MK_LBUTTON;
    down.lparam = plat::makeLparam(r.left + 6, (r.top + r.bottom) / 2);
    // The drag runs inside this call, which returns once the button has been released; the
    // callback above does its work meanwhile.
    plat::dispatch(down);
    plat::testing::stopRepeats();
    // Repeated here in case the callback did not get as far as its second pass. A button left held
    // would disturb whatever comes next.
    plat::testing::setAsyncKey(plat::VK_LBUTTON, false);
    Publish();
    EXPECT_TRUE(dragging) << "the press on the kind mark starts the style drag";
    EXPECT_FALSE(IsStyleDragging());
    EXPECT_EQ(Position(), at + 1);
    EXPECT_TRUE(target->GetAttrList()->IsBasedOn(style));
    EXPECT_EQ(target->GetAttrList()->Get(MNameIntern("fill")), style->Get(MNameIntern("fill")));
}

// Edit Style... (206) opens the graphic style editor on the current row
// without applying it: the style's values are published while it is open,
// OK commits them as one step (the hosted fill page's edit included),
// Cancel restores the values the board had.
TEST_F(StyleListPanelTest, TheEditStyleDialogCommitsOneStepAndCancelRestores) {
    StylePropLst* style = NewFilledStyle();
    Element* e = AddRect();
    Select(e);
    Publish();
    const int32_t row = Styles()->IndexOf(style);
    OPtr<Color6> blue(NewColor6());
    blue->SetRGB(0, 0, 65535);
    Object* fillBefore = style->Get(MNameIntern("fill"));
    // Cancel comes first because it leaves the style as it was, so the OK pass starts from the
    // same state. Each pass also opens the editor in its own way: Alt-click for Cancel, the menu
    // command for OK.
    for (bool ok : {false, true}) {
        view->SetCurrentRow(row, false);
        bool hosted = false, previewing = false;
        std::string styleName;
        int32_t choice = -1;
        // Registered before the editor opens, since opening it blocks until it is closed.
        // Everything that is true only while the style is being edited is noted in here and
        // checked afterwards.
        plat::testing::repeatUntil([&]() {
            const plat::WindowId editor = ShownGraphicStyleEditor();
            // The window can exist before it is shown, so the callback waits for both.
            if (!editor || !plat::isVisible(editor))
                return false;
            previewing = lp->IsPreviewing() && doc->GetValue("ModalStyle") == style;
            hosted = GetStyleHostWindow() == editor;
            styleName = plat::dlgItemText(editor, kEditStyleCombo);
            choice = int32_t(GetDlgComboItemData(editor, kEditUndefinedCombo));
            // What the hosted fill page applies goes to the style's board.
            SetFillFromWell(doc, MNameIntern("Fill"), Fill(blue.get()));
            const uint32_t button = ok ? plat::IDOK : plat::IDCANCEL;
            plat::send(editor, plat::Ev::Command, button, plat::makeWparam(uint16_t(button), 0), 0);
            return true;
        });
        const int32_t at = Position();
        if (ok) {
            sa->RunCommand(kStyleEditCommand);
        } else {
            // Alt-click: the editor opens on the row without applying it.
            plat::testing::setAsyncKey(plat::VK_MENU, true);
            // Returns after the editor has closed, so the Alt key counts as held for the whole
            // time. It is released right after, or later clicks would be taken for Alt-clicks.
            ClickRow(row);
            plat::testing::setAsyncKey(plat::VK_MENU, false);
        }
        plat::testing::stopRepeats();
        Publish();
        const char* label = ok ? "Edit Style..., OK" : "Alt-click, Cancel";
        EXPECT_EQ(ShownEditStyleDialog(), 0u) << label;
        EXPECT_TRUE(previewing) << label << ": the style is published while it is edited";
        EXPECT_TRUE(hosted) << label << ": the editor hosts the pages";
        EXPECT_EQ(GetStyleHostWindow(), 0u) << label;
        EXPECT_EQ(styleName, ItemNameText(style)) << label;
        EXPECT_EQ(choice, 0) << label;
        EXPECT_FALSE(lp->IsPreviewing()) << label;
        // The rectangle stays selected throughout, so an editor that applied the style on opening
        // or on OK would show up here.
        EXPECT_FALSE(e->GetAttrList()->IsBasedOn(style)) << label << ": editing does not apply";
        EXPECT_EQ(Position(), at + (ok ? 1 : 0)) << label;
        if (ok) {
            EXPECT_NE(style->Get(MNameIntern("fill")), fillBefore) << label;
            // Takes back the committed step, so that the comparison of the fill below holds for
            // both passes.
            Undo();
        }
        EXPECT_EQ(style->Get(MNameIntern("fill")), fillBefore) << label;
    }
}

// OK in the editor after a change of the fill alone keeps the style's
// stroke as it was: the hosted stroke page applies what it shows, and it
// shows the style's stroke.
TEST_F(StyleListPanelTest, TheEditorKeepsTheStrokeWhenOnlyTheFillChanges) {
    SelectNone();
    OPtr<Object> stroke(MakeBasicLine(Red(), 4 << 16));
    doc->SetValue("FillProc", Fill(Red()));
    doc->SetValue("StrokeProc", stroke.get());
    lp->NewItem();
    Publish();
    StylePropLst* style = Last();
    ASSERT_NE(ObjectCast<BasicLine>(style->Get(MNameIntern("stroke"))), nullptr);
    OPtr<Color6> blue(NewColor6());
    blue->SetRGB(0, 0, 65535);
    view->SetCurrentRow(Styles()->IndexOf(style), false);
    // Keeps -1 if the editor is not reached or the published stroke is not a basic line, so either
    // case fails the comparison with 4 << 16.
    Fixed shownWidth = -1;
    plat::testing::repeatUntil([&]() {
        const plat::WindowId editor = ShownGraphicStyleEditor();
        if (!editor || !plat::isVisible(editor))
            return false;
        // Read before the fill is changed, so it shows what the editor published on opening.
        if (auto* shown = ObjectCast<BasicLine>(doc->GetValue("StrokeProc")))
            shownWidth = shown->GetWidth();
        SetFillFromWell(doc, MNameIntern("Fill"), Fill(blue.get()));
        plat::send(editor, plat::Ev::Command, plat::IDOK, plat::makeWparam(uint16_t(plat::IDOK), 0), 0);
        return true;
    });
    sa->RunCommand(kStyleEditCommand);
    plat::testing::stopRepeats();
    Publish();
    EXPECT_EQ(shownWidth, 4 << 16) << "the style's stroke is published while it is edited";
    auto* after = ObjectCast<BasicLine>(style->Get(MNameIntern("stroke")));
    ASSERT_NE(after, nullptr);
    // The width is compared and not the address, because OK may put a new stroke object in place
    // of the old one.
    EXPECT_EQ(after->GetWidth(), 4 << 16) << "the stroke keeps its width";
}

// Switching styles in the editor: a changed style asks first, and Cancel
// there drops its changes and opens the chosen one; a style that leaves
// both fill and stroke to the elements opens with choice 3, both pages'
// frames disabled, and keeps both keys when OK leaves combo 212 alone.
TEST_F(StyleListPanelTest, SwitchingStylesInTheEditorAsksAndKeepsTheUndefinedChoice) {
    StylePropLst* a = NewFilledStyle();
    StylePropLst* b = NewFilledStyle();
    // The two markers are written straight into the style without a command. They are what the
    // editor has to recognise as "fill and stroke left to the elements".
    b->Put(MNameIntern("FillMultiple"), MultiValuedMarker());
    b->Put(MNameIntern("StrokeMultiple"), MultiValuedMarker());
    Publish();
    OPtr<Color6> blue(NewColor6());
    blue->SetRGB(0, 0, 65535);
    Object* fillA = a->Get(MNameIntern("fill"));
    std::vector<std::string> asked;
    // Returning false is the answer Cancel. The function refers to the local list of questions, so
    // it is taken away again before the test ends.
    SetEditStyleQuestionForTesting([&](const std::string& text) {
        asked.push_back(text);
        return false;
    });
    // Tells the two passes of the callback apart. Pass 0 changes the fill of a, chooses b and
    // returns false in order to be called again; the next pass finds the editor on b, reads its
    // controls and presses OK.
    int step = 0;
    int32_t choiceB = -1;
    bool fillFrameOn = true, strokeFrameOn = true;
    std::string shownB;
    plat::testing::repeatUntil([&]() {
        const plat::WindowId editor = ShownGraphicStyleEditor();
        if (!editor || !plat::isVisible(editor))
            return false;
        if (step == 0) {
            SetFillFromWell(doc, MNameIntern("Fill"), Fill(blue.get()));
            // Selecting an entry from code does not notify the dialog, so the change message is
            // sent by hand right after. The entries are found by their data, which is the style's
            // index in the list.
            SelectDlgComboByData(editor, kEditStyleCombo, Styles()->IndexOf(b));
            plat::send(editor, plat::Ev::Command, kEditStyleCombo,
                       plat::makeWparam(uint16_t(kEditStyleCombo), uint16_t(plat::CBN_SELCHANGE)), 0);
            step = 1;
            return false;
        }
        // Read in the second pass, after the question was answered and the editor has moved on to
        // b.
        shownB = plat::dlgItemText(editor, kEditStyleCombo);
        choiceB = int32_t(GetDlgComboItemData(editor, kEditUndefinedCombo));
        fillFrameOn = plat::isEnabled(plat::dlgItem(editor, kEditFillArea));
        strokeFrameOn = plat::isEnabled(plat::dlgItem(editor, kEditStrokeArea));
        plat::send(editor, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
        return true;
    });
    view->SetCurrentRow(Styles()->IndexOf(a), false);
    const int32_t at = Position();
    sa->RunCommand(kStyleEditCommand);
    plat::testing::stopRepeats();
    // The callback and the question function both point to local variables; both are gone before
    // the checks begin.
    SetEditStyleQuestionForTesting(nullptr);
    Publish();
    ASSERT_EQ(asked.size(), 1u) << "the changed style asks once";
    EXPECT_NE(asked[0].find(ItemNameText(a)), std::string::npos) << asked[0];
    EXPECT_EQ(a->Get(MNameIntern("fill")), fillA) << "Cancel in the question drops the change";
    EXPECT_EQ(shownB, ItemNameText(b));
    EXPECT_EQ(choiceB, 3);
    EXPECT_FALSE(fillFrameOn);
    EXPECT_FALSE(strokeFrameOn);
    // Dropping the change to a records nothing, and OK on b records one command: 0 + 1.
    EXPECT_EQ(Position(), at + 1) << "only the second style's commit";
    EXPECT_NE(b->Get(MNameIntern("FillMultiple")), nullptr);
    EXPECT_NE(b->Get(MNameIntern("StrokeMultiple")), nullptr);
    EXPECT_EQ(ShownEditStyleDialog(), 0u);
}

// Samples: sizes a sample keeps (strokes capped at 2 points in a rectangle
// and 20 in a stroke sample, a 1-point stroke kept; text between 4 and 36
// points; a wide tile scaled by the area's width both ways) and what is
// drawn (a grey cross for nothing to show, the fill's colour, nothing for a
// text style without a font, mode 1's grey frame for no stroke).
TEST_F(StyleListPanelTest, SamplesKeepTheirSizesAndShowWhatTheStyleHas) {
    // The same 40-point stroke runs with both caps, 2 for the panel's rectangle and 20 for the
    // dialog's stroke area. The 1-point stroke lies below its cap and must not be widened to it.
    struct Width {
        const char* label;
        double width;
        Fixed cap;
        double expected;
    };
    const Width widths[] = {{"40 points in the panel", 40, kSampleRectStrokeCap, 2},
                            {"40 points in the dialog's stroke area", 40, kSampleStrokeCap, 20},
                            {"1 point", 1, kSampleRectStrokeCap, 1}};
    for (const Width& w : widths) {
        OPtr<Object> stroke(MakeBasicLine(Red(), DoubleToFixed(w.width)));
        OPtr<Object> drawn = SampleStroke(stroke.get(), w.cap, w.cap == kSampleStrokeCap);
        auto* line = ObjectCast<BasicLine>(drawn.get());
        ASSERT_NE(line, nullptr) << w.label;
        EXPECT_EQ(line->GetWidth(), DoubleToFixed(w.expected)) << w.label;
        // The cap is applied to a copy. Capping the given stroke would change the style that is
        // being shown.
        EXPECT_EQ(ObjectCast<BasicLine>(stroke.get())->GetWidth(), DoubleToFixed(w.width)) << w.label << ": untouched";
    }
    // The size is held between 4 and 36 points: 72 comes down to 36, 2 goes up to 4, and 12 passes
    // through.
    EXPECT_EQ(SampleFontSize(72 * kFixedOne), 36 * kFixedOne);
    EXPECT_EQ(SampleFontSize(2 * kFixedOne), 4 * kFixedOne);
    EXPECT_EQ(SampleFontSize(12 * kFixedOne), 12 * kFixedOne);

    // A tile 100 x 20 (wider in proportion than a 30 x 30 area): 0.3 both ways.
    OPtr<Path> tileArt(NewRectPath(FixedRect{0, 0, 100 * kFixedOne, 20 * kFixedOne}));
    OPtr<TileFill> tiled(NewTileFill());
    TileProc::TileParams p;
    tiled->AccessTileParams(true, &p);
    p.tile = tileArt.get();
    tiled->AccessTileParams(false, &p);
    OPtr<Object> fitted = FitTileToSample(tiled.get(), 30 * kFixedOne, 30 * kFixedOne);
    auto* fittedTile = ObjectCast<TileFill>(fitted.get());
    ASSERT_NE(fittedTile, nullptr);
    // The scaling is done on a copy, because the tile fill that was passed in belongs to a style.
    EXPECT_NE(fittedTile, tiled.get()) << "a copy";
    fittedTile->AccessTileParams(true, &p);
    // The width asks for 30 / 100 = 0.3 and the height for 30 / 20 = 1.5; the smaller factor is
    // used both ways, so the whole tile fits. The tolerance is needed because 0.3 has no exact
    // 16.16 value.
    EXPECT_NEAR(FixedToDouble(p.scaleX), 0.3, 1e-3);
    EXPECT_EQ(p.scaleX, p.scaleY);

    // Pixels of 40 x 40 rows on white.
    StylePropLst* filled = NewFilledStyle();
    // Made without the panel and left without a parent, so there is no inherited fill or stroke to
    // show.
    OPtr<StylePropLst> empty(NewObject<StylePropLst>());
    empty->SetParent(nullptr);
    OPtr<StylePropLst> fontless(NewObject<StylePropLst>());
    OPtr<VDict> noFont(NewObject<VDict>());
    fontless->Put(MNameIntern("TextStyle"), noFont.get());
    auto draw = [](PropLst* style, int32_t mode) {
        plat::Bitmap bitmap = plat::Bitmap::create(80, 40, 32);
        std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(bitmap);
        // A blue ground sets unpainted pixels apart: where white is expected below, the sample
        // itself must have painted it.
        dc->fillRect(plat::Rect{0, 0, 80, 40}, plat::Brush::solid(plat::rgb(0, 0, 255)));
        plat::Rect r{0, 0, 40, 40};
        DrawStylePreview(*dc, &r, style, mode, "Aa");
        // The drawing context is let go before the bitmap is returned, so that drawing has ended
        // when the pixels are read.
        dc.reset();
        return bitmap;
    };
    auto isGrey = [](plat::Color c) { return plat::redOf(c) == 0x40 && plat::greenOf(c) == 0x40 && plat::blueOf(c) == 0x40; };
    const plat::Bitmap cross = draw(empty.get(), kSamplePanelMode);
    EXPECT_TRUE(isGrey(cross.pixel(20, 20))) << "the cross's middle";
    // The mask compares the three colour bytes and leaves out the top byte of the pixel value.
    EXPECT_EQ(cross.pixel(30, 10) & 0xFFFFFF, plat::rgb(255, 255, 255) & 0xFFFFFF) << "white beside the cross";
    const plat::Bitmap red = draw(filled, kSamplePanelMode);
    // Limits instead of exact values, so that colour conversion on the way to the screen does not
    // matter as long as the middle is clearly red.
    EXPECT_GT(plat::redOf(red.pixel(20, 20)), 200);
    EXPECT_LT(plat::greenOf(red.pixel(20, 20)), 60) << "the style's red fill";
    // Looks at 64 points, 4 to 32 in both directions in steps of 4. That stays off the edge of the
    // sample and is close enough to catch letters or a cross.
    const plat::Bitmap nothing = draw(fontless.get(), kSamplePanelMode);
    for (int32_t y = 4; y < 36; y += 4)
        for (int32_t x = 4; x < 36; x += 4)
            EXPECT_EQ(nothing.pixel(x, y) & 0xFFFFFF, plat::rgb(255, 255, 255) & 0xFFFFFF) << x << "," << y;
    // Mode 1: the stroke area (34 to 68 from the inset edge) of a style
    // without a stroke is a grey frame with a cross.
    plat::Bitmap wide = plat::Bitmap::create(120, 40, 32);
    {
        std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(wide);
        plat::Rect r{0, 0, 120, 40};
        DrawStylePreview(*dc, &r, empty.get(), kSampleDialogMode, "Aa");
        // The rectangle is also a result: DrawStylePreview moves its left edge to where the name
        // starts, so a caller must not go on using it as the whole row.
        EXPECT_EQ(r.left, kSampleInset + kSampleNameStart) << "the name area comes back";
    }
    EXPECT_TRUE(isGrey(wide.pixel(kSampleInset + kSampleStrokeStart + 1, 20))) << "the stroke area's frame";
    // A style with a 4-point stroke: the stroke runs along the stroke
    // area's diagonal, through its middle, and misses its corners.
    OPtr<StylePropLst> stroked(NewObject<StylePropLst>());
    OPtr<Object> line(MakeBasicLine(Red(), 4 << 16));
    stroked->Put(MNameIntern("stroke"), line.get());
    plat::Bitmap strokeRow = plat::Bitmap::create(120, 40, 32);
    {
        std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(strokeRow);
        plat::Rect r{0, 0, 120, 40};
        DrawStylePreview(*dc, &r, stroked.get(), kSampleDialogMode, "Aa");
    }
    // With the stroke area from 34 to 68, the middle lies (34 + 68) / 2 = 51 pixels to the right
    // of the inset.
    const int32_t middleX = kSampleInset + (kSampleStrokeStart + kSampleStrokeEnd) / 2;
    EXPECT_GT(plat::redOf(strokeRow.pixel(middleX, 20)), 200);
    EXPECT_LT(plat::greenOf(strokeRow.pixel(middleX, 20)), 60) << "the red stroke through the middle";
    EXPECT_EQ(strokeRow.pixel(kSampleInset + kSampleStrokeStart + 2, 6) & 0xFFFFFF, plat::rgb(255, 255, 255) & 0xFFFFFF)
        << "white in the top-left corner";
}

// Lens styles sample the lens at work over a backdrop its kind makes
// visible. The row is 40 x 40 pixels, the sample area 3 to 37, the lens an
// oval of that area; points are (x, y) of the bitmap, top row 0.
TEST_F(StyleListPanelTest, LensSamplesShowTheLensOverABackdrop) {
    // The four values are the amounts of cyan, magenta, yellow and black, from 0 to 0xFFFF.
    // Transparency and darken get about half black, monochrome full magenta so that the loss of
    // colour shows, and invert full black.
    EXPECT_EQ(LensSampleBackdrop(kLensTransparency), (std::array<uint16_t, 4>{0, 0, 0, 0x7FFF}));
    EXPECT_EQ(LensSampleBackdrop(kLensDarken), (std::array<uint16_t, 4>{0, 0, 0, 0x7FFF}));
    EXPECT_EQ(LensSampleBackdrop(kLensMonochrome), (std::array<uint16_t, 4>{0, 0xFFFF, 0, 0}));
    EXPECT_EQ(LensSampleBackdrop(kLensInvert), (std::array<uint16_t, 4>{0, 0, 0, 0xFFFF}));
    enum Shade { kBlack, kWhite, kMagenta, kGreyish };
    struct Point {
        int32_t x, y;
        Shade shade;
        const char* what;
    };
    struct Case {
        const char* label;
        int16_t kind;
        Fixed amount;
        std::vector<Point> points;
    };
    // The oval is centred at (20, 20) with a radius of 17, so the corner (4, 4), about 22.6 away,
    // is outside, and (11, 20), 9 away, is inside. For magnify, (17, 9) lies (-3, -11) from the
    // centre and shows what is drawn at (-0.75, -2.75), on the cross's upright. The point (12, 10)
    // shows (-2, -2.5), which is between the arms.
    const Case cases[] = {
        {"invert",
         kLensInvert,
         0,
         {{4, 4, kBlack, "the backdrop's left half outside the oval"},
          {36, 4, kWhite, "white outside the oval on the right"},
          {11, 20, kWhite, "the black half inverted inside the oval"},
          {29, 20, kBlack, "the white paper inverted inside the oval"}}},
        {"magnify",
         kLensMagnify,
         4 * kFixedOne,
         {{4, 4, kWhite, "nothing but white outside the oval"},
          {17, 9, kBlack, "the cross's upright enlarged four times reaches here"},
          {9, 17, kBlack, "so does its bar"},
          {12, 10, kWhite, "white between the enlarged arms"}}},
        {"monochrome",
         kLensMonochrome,
         0,
         {{4, 4, kMagenta, "the magenta backdrop outside the oval"},
          {11, 20, kGreyish, "the magenta turned grey inside the oval"}}},
    };
    // Black and white are tested first, because their three channels are close together too and
    // would pass as greyish. A colour such as (128, 128, 128) reaches the last test and counts as
    // greyish.
    auto shadeOf = [](plat::Color c) {
        const int r = plat::redOf(c), g = plat::greenOf(c), b = plat::blueOf(c);
        if (r < 40 && g < 40 && b < 40)
            return kBlack;
        if (r > 215 && g > 215 && b > 215)
            return kWhite;
        if (r > 180 && b > 120 && g < 100)
            return kMagenta;
        // The value -1 matches no shade in the table, so an unexpected colour fails the check and
        // its channels appear in the message.
        return std::abs(r - g) < 30 && std::abs(g - b) < 30 ? kGreyish : Shade(-1);
    };
    for (const Case& c : cases) {
        OPtr<LensFill> lens(NewLensFill());
        lens->InitNew(c.kind, nullptr, c.amount, 0, 0, 0, false);
        OPtr<StylePropLst> style(NewObject<StylePropLst>());
        style->Put(MNameIntern("fill"), lens.get());
        plat::Bitmap bitmap = plat::Bitmap::create(40, 40, 32);
        {
            // Confined to a block of its own, so the context is destroyed before the pixels are
            // read.
            std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(bitmap);
            plat::Rect r{0, 0, 40, 40};
            DrawStylePreview(*dc, &r, style.get(), kSamplePanelMode, "Aa");
        }
        for (const Point& p : c.points) {
            const plat::Color got = bitmap.pixel(p.x, p.y);
            EXPECT_EQ(shadeOf(got), p.shade) << c.label << ": " << p.what << " (" << p.x << "," << p.y << ") rgb "
                                             << plat::redOf(got) << "," << plat::greenOf(got) << ","
                                             << plat::blueOf(got);
        }
    }
}

// In preview mode the row of the style the selection overrides shows the
// marker bitmap (16032) in its bottom-left corner; the mark taken away,
// the cell is the plain sample again.
TEST_F(StyleListPanelTest, AnOverriddenPreviewCellShowsTheMarker) {
    // Without a bitmap there would be no size to work out the marker's place from, so an empty one
    // ends the test here.
    const plat::Bitmap& marker = sa->GetMarkerBitmap();
    ASSERT_FALSE(marker.empty()) << "bitmap 16032 of the script module";
    StylePropLst* style = NewFilledStyle();
    SelectNone();
    // The command toggles, so the next line makes sure that it ended in preview mode.
    sa->RunCommand(kStyleDisplayModeCommand);
    ASSERT_TRUE(sa->IsPreviewMode());
    // The row's rectangle is asked for after the switch, because cells in preview mode need not
    // lie where the list rows did.
    const int32_t row = Styles()->IndexOf(style);
    plat::Rect r;
    ASSERT_GE(view->GetRowRect(row, &r), 0);
    // The marker's middle (the plus) and its grey edge.
    const plat::Point middle{r.left + 1 + marker.width() / 2, r.bottom - 1 - marker.height() + marker.height() / 2};
    // Reads from what the window has painted, and fetches the image anew for each reading so that
    // it sees the latest drawing.
    auto pixelAt = [&](plat::Point p) {
        const QImage* image = plat::testing::backingImage(view->GetWindow());
        return image ? QColor(image->pixel(p.x, p.y)) : QColor();
    };
    struct Step {
        bool overridden;
        bool black;  // the marker's plus at the middle
    };
    // The marked state comes first. The second step then shows that drawing the row again removes
    // an existing marker, and not merely that none was drawn.
    for (const Step& step : {Step{true, true}, Step{false, false}}) {
        sa->ShowStyle(style, step.overridden);
        // Paints the row at once, so the pixel can be read without waiting for a repaint.
        view->DrawRow(row, kRowDrawNormal);
        const QColor c = pixelAt(middle);
        const bool black = c.red() < 40 && c.green() < 40 && c.blue() < 40;
        EXPECT_EQ(black, step.black) << "overridden " << step.overridden << ": rgb " << c.red() << "," << c.green()
                                     << "," << c.blue();
        if (!step.black) {
            EXPECT_GT(c.red(), 200) << "the red sample shows there";
        }
    }
    // Switches back to list mode, since the mode is also stored as a preference and would carry
    // over.
    sa->RunCommand(kStyleDisplayModeCommand);
}

}  // namespace stylelistpanel_test
