// The transform panel's pages: the values the tools publish on the Xform
// keys show in the pages' fields (percentages, degrees), the pages read
// their fields back (sums, angles reduced into 0..360, the one-percent
// floor), publish them again, and Apply transforms the selection with the
// page's matrix, checked against the double-precision map; the centre
// fields follow the current document's selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Command/CommandBuilders.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Panels/XformPanels.h"
#include "panel-library/FloatingPanel.h"
#include "panel-library/kui32.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "tests/tools/ToolTestSupport.h"
#include "tests/tools/XformOracle.h"
#include "tools/TransformTools.h"

namespace iw::tooltest {
namespace {

using namespace xform;

// Feeds the transform panel through its two inputs, text in dialog controls and strings on the
// application board, and compares what comes out: field text, board values and the points of
// transformed paths. A page has a sheet only while it is shown, so a test must switch to a page
// before typing into it or reading it. Published keys reach the shown page at once, while
// selection changes wait for the document's NotifyChanges, which the tests call themselves. Apply
// is checked by copying the points beforehand and mapping them with the expected matrix, within a
// few units of 1/65536.
constexpr const char* kPanelKeys[] = {"XformCenter", "XformRotate", "XformReflect", "XformScale", "XformSkew",
                                      "XformCopies", "XformMove",   "CurrentDocMan", "CurrentTool"};

class XformPanelsTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        board = NewBlackBoard();
        // The keys are declared and the board installed before the panel is made, so the panel
        // starts with each of them present and null.
        for (const char* key : kPanelKeys)
            board->Declare(MNameIntern(key), nullptr);
        SetAppBoard(board.get());
        panel = NewXformSwitch();
        panel->Show();
    }
    void TearDown() override {
        // The panel goes before the keys are cleared, so no page is left to react to the null
        // values, and the board goes last.
        panel->Hide();
        panel.reset();
        for (const char* key : kPanelKeys)
            board->Declare(MNameIntern(key), nullptr);
        SetAppBoard(nullptr);
        board.reset();
        ToolTest::TearDown();
    }
    // The shown page follows within the call: tests read its fields on the next line without
    // notifying the document.
    void Publish(const char* key, const char* text) {
        OPtr<MString> value(NewMString(text));
        board->Set(MNameIntern(key), value.get());
    }
    // A null value, or one that is no string, reads as an empty string.
    std::string Key(const char* key) {
        auto* text = ObjectCast<MString>(board->Lookup(MNameIntern(key)));
        return text ? std::string(text->GetText()) : std::string();
    }
    // Splits a text such as "1.5 0.75" into x and y; the point starts as 0, 0.
    FixedPoint KeyPair(const char* key) {
        FixedPoint p{};
        MStringToFixedPoint(ObjectCast<MString>(board->Lookup(MNameIntern(key))), &p.x, &p.y);
        return p;
    }
    // Answers 0 for a page that is not shown, since such a page has no aide and so no dialog
    // window. The handle goes stale at a page change, which is why the helpers below ask for it on
    // every call.
    plat::WindowId Sheet(int32_t pageId) {
        XformPanel* page = panel->GetPage(pageId);
        return page && page->GetPageAide() ? page->GetPageAide()->GetDialogWindow() : 0;
    }
    std::string Text(int32_t pageId, uint32_t item) { return GetDlgItemText260(Sheet(pageId), item); }
    void Type(int32_t pageId, uint32_t item, const char* text) { plat::setDlgItemText(Sheet(pageId), item, text); }
    bool Checked(int32_t pageId, uint32_t item) {
        return plat::isDlgButtonChecked(Sheet(pageId), item) == plat::BST_CHECKED;
    }
    bool Visible(int32_t pageId, uint32_t item) { return plat::isVisible(plat::dlgItem(Sheet(pageId), item)); }

    OPtr<BlackBoard> board;
    OPtr<XformSwitch> panel;
};

// The row of page buttons over the sheet: a button shows its page (any
// other command the move page), only the page shown has an aide and a
// sheet, and the button of the page shown is the checked one.
TEST_F(XformPanelsTest, ThePageButtonsChooseThePageAndOnlyItHasASheet) {
    // Something to transform, so that the pages are enabled and take focus.
    OPtr<MList> selection(NewMList(classid::kElement));
    selection->Append(Add(NewRectPath(FixedRect{F(100), F(100), F(200), F(150)})));
    doc->SetSelection(selection.get(), true);
    // Publishes the new selection now; until then the page would still be disabled and could not
    // take the focus checked below.
    doc->NotifyChanges(true);
    const plat::WindowId window = panel->GetPanelWindow();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(plat::style(window) & kKUIRolledUpStyle, 0u) << "opens unrolled";
    // The order of the rows matters: the last one, an unknown command, comes while the move page
    // is already shown and so covers the case where the page does not change.
    const struct {
        uint32_t command;
        int32_t page;
        int16_t kind;
    } cases[] = {
        {30002, classid::kRotatePanel, 30002}, {30003, classid::kScalePanel, 30003},
        {30004, classid::kSkewPanel, 30004},   {30005, classid::kReflectPanel, 30005},
        {30001, classid::kMovePanel, 30001},   {30006, classid::kMovePanel, 30001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        XformPanel* before = panel->GetCurrentPage();
        // Taken before the switch, because afterwards the old page has no aide to ask for its
        // window.
        const plat::WindowId oldSheet = Sheet(before->GetClassId());
        panel->ChoosePage(c.command);
        XformPanel* page = panel->GetCurrentPage();
        ASSERT_EQ(page->GetClassId(), c.page);
        ASSERT_NE(page->PeekAide(), nullptr);
        auto* aide = page->GetPageAide();
        EXPECT_EQ(aide->GetSheetKind(), c.kind);
        EXPECT_TRUE(plat::isWindow(aide->GetDialogWindow()));
        EXPECT_EQ(plat::parent(aide->GetDialogWindow()), window);
        // Goes through the pages by index, so that one left over from any earlier row would show
        // up, not just the page before.
        for (int32_t i = 0; i < kXformPageCount; ++i)
            if (panel->GetPageAt(i) != page) {
                EXPECT_EQ(panel->GetPageAt(i)->PeekAide(), nullptr) << i;
            }
        if (before != page) {
            EXPECT_FALSE(plat::isWindow(oldSheet)) << "the previous page's sheet went with its aide";
            // The focus belongs on a control inside the sheet, so it is the parent of the focused
            // window that must be the sheet.
            const plat::WindowId focus = plat::focus();
            EXPECT_TRUE(focus && plat::parent(focus) == aide->GetDialogWindow()) << "typing goes to the page";
        }
        // Comparing two truth values checks both sides at once: the shown page's button is set and
        // the others are clear. The button ids equal the sheet kinds, so 30006 expects 30001 to be
        // set.
        for (uint32_t button = kXformMoveButton; button <= kXformReflectButton; ++button)
            EXPECT_EQ(plat::isDlgButtonChecked(window, button) == plat::BST_CHECKED,
                      button == static_cast<uint32_t>(c.kind))
                << button;
    }
    // The page already shown: the same aide and sheet, what was typed stays.
    panel->ChoosePage(30002);
    XformPanelAide* aide = panel->GetCurrentPage()->GetPageAide();
    const plat::WindowId sheet = aide->GetDialogWindow();
    Type(classid::kRotatePanel, kRotateAngleItem, "17");
    Type(classid::kRotatePanel, kXformCopiesItem, "4");
    // A real click on the button of the page shown, sent so that it is handled before the next
    // line. Making the sheet anew here would lose the typed 17 and 4.
    plat::send(window, plat::Ev::Command, 30002, plat::makeWparam(30002, plat::BN_CLICKED), 0);
    EXPECT_EQ(panel->GetCurrentPage()->GetPageAide(), aide);
    EXPECT_EQ(aide->GetDialogWindow(), sheet);
    EXPECT_EQ(Text(classid::kRotatePanel, kRotateAngleItem), "17");
    EXPECT_EQ(Text(classid::kRotatePanel, kXformCopiesItem), "4");
    // Another page through its button starts without copies.
    plat::send(window, plat::Ev::Command, 30003, plat::makeWparam(30003, plat::BN_CLICKED), 0);
    EXPECT_EQ(panel->GetCurrentPage()->GetClassId(), classid::kScalePanel);
    // The 4 typed on the rotate page must not carry over, neither on the board nor in the new
    // sheet's field.
    EXPECT_EQ(Key("XformCopies"), "0");
    EXPECT_EQ(Text(classid::kScalePanel, kXformCopiesItem), "0");
}

// Marked deferred before the panel starts, the window is made at the first
// page shown; while the window exists, marking changes nothing.
TEST_F(XformPanelsTest, ADeferredSwitchPanelMakesItsWindowAtTheFirstPageShown) {
    // The fixture's panel already has a window, and marking works only while there is none, so
    // that panel has to go first.
    panel->Hide();
    panel.reset();
    EXPECT_FALSE(IsSwitchPanelDeferred());
    MarkSwitchPanelDeferred();
    ASSERT_TRUE(IsSwitchPanelDeferred());
    panel = NewXformSwitch();
    // Making the panel created neither a window nor an aide; both wait for the first SwitchTo.
    EXPECT_EQ(panel->GetPanelWindow(), 0u);
    EXPECT_EQ(panel->GetCurrentPage()->PeekAide(), nullptr);
    panel->SwitchTo(classid::kSkewPanel);
    // The first page shown used up the mark, so a later panel would make its window at once unless
    // marked again.
    EXPECT_FALSE(IsSwitchPanelDeferred());
    ASSERT_NE(panel->GetPanelWindow(), 0u);
    EXPECT_TRUE(plat::isVisible(panel->GetPanelWindow()));
    EXPECT_EQ(panel->GetCurrentPage()->GetClassId(), classid::kSkewPanel);
    EXPECT_NE(Sheet(classid::kSkewPanel), 0u);
    EXPECT_EQ(plat::isDlgButtonChecked(panel->GetPanelWindow(), 30004), plat::BST_CHECKED);
    MarkSwitchPanelDeferred();
    EXPECT_FALSE(IsSwitchPanelDeferred());
    const plat::WindowId window = panel->GetPanelWindow();
    panel->SwitchTo(classid::kRotatePanel);
    EXPECT_EQ(panel->GetPanelWindow(), window);
    // A window destroyed from outside takes the page's aide with it and is
    // made again at the next page shown.
    plat::destroy(window);
    EXPECT_EQ(panel->GetPanelWindow(), 0u);
    EXPECT_EQ(panel->GetCurrentPage()->PeekAide(), nullptr);
    panel->SwitchTo(classid::kScalePanel);
    ASSERT_NE(panel->GetPanelWindow(), 0u);
    EXPECT_NE(Sheet(classid::kScalePanel), 0u);
}

// A sheet's Apply goes to the switch panel, which applies the page shown.
TEST_F(XformPanelsTest, ASheetsApplyIsTheSwitchPanelsApply) {
    Element* rect = Add(NewRectPath(FixedRect{F(100), F(100), F(200), F(150)}));
    OPtr<MList> list(NewMList(classid::kElement));
    list->Append(rect);
    doc->SetSelection(list.get(), true);
    panel->SwitchTo(classid::kMovePanel);
    // The rectangle's own centre: (100 + 200) / 2 = 150 and (100 + 150) / 2 = 125. A move does not
    // depend on it.
    Publish("XformCenter", "150 125");
    Type(classid::kMovePanel, kMoveHorizontalItem, "7");
    Type(classid::kMovePanel, kMoveVerticalItem, "-3");
    const std::vector<FixedPoint> before = PointsOf(rect);
    const plat::WindowId sheet = Sheet(classid::kMovePanel);
    // Sent to the sheet instead of calling Apply on the page, so the whole way from the sheet's
    // button through the switch panel is used.
    plat::send(sheet, plat::Ev::Command, kXformApplyItem, plat::makeWparam(kXformApplyItem, 0), 0);
    // A move only adds, so the points may differ from the exact result by no more than one unit of
    // 16.16.
    ExpectMapped(before, PointsOf(rect), Translation(7, -3), 1.0 / 65536);
    EXPECT_EQ(doc->GetCommandStack()->Top()->GetName(), CommandName(kXformApplyCommandItem));
    // Escape in a sheet leaves the page where it is.
    plat::send(sheet, plat::Ev::Command, plat::IDCANCEL, plat::makeWparam(plat::IDCANCEL, 0), 0);
    EXPECT_TRUE(plat::isWindow(sheet));
    EXPECT_EQ(Sheet(classid::kMovePanel), sheet);
}

// The page and the switch panel's buttons work exactly while an unlocked
// element is selected: a page made while disabled starts disabled, the
// panel itself stays enabled so that it can be moved and closed, and the
// last document closing disables the page.
TEST_F(XformPanelsTest, ThePageAndItsButtonsFollowTheSelectionsUnlockedBit) {
    Element* free = Add(NewRectPath(FixedRect{F(100), F(100), F(200), F(150)}));
    Element* locked = Add(NewRectPath(FixedRect{F(300), F(100), F(400), F(150)}));
    locked->SetLocked(true);
    const plat::WindowId window = panel->GetPanelWindow();
    ASSERT_NE(window, 0u);
    // Collects ten states in a fixed order: four controls of the sheet, the five page buttons and
    // the panel's own Apply. The page asked for must be the one shown, or there is no sheet to
    // look in.
    auto enabledState = [&](int32_t pageId) {
        const plat::WindowId sheet = Sheet(pageId);
        std::vector<bool> state;
        for (uint32_t item : {kXformCentreXItem, kXformContentsItem, kXformCopiesItem, kXformApplyItem})
            state.push_back(plat::isEnabled(plat::dlgItem(sheet, item)));
        for (uint32_t button = kXformMoveButton; button <= kXformReflectButton; ++button)
            state.push_back(plat::isEnabled(plat::dlgItem(window, button)));
        // The panel's Apply shares its id with the sheet's but is a separate control, found under
        // the other parent window.
        state.push_back(plat::isEnabled(plat::dlgItem(window, kXformApplyItem)));
        return state;
    };
    // The length 10 must match what enabledState collects (4 + 5 + 1); adding a control there
    // means changing it here.
    const std::vector<bool> allOn(10, true), allOff(10, false);
    // Neighbouring rows expect opposite states, so each row has to bring about a change and cannot
    // pass on what the row before it left. The mixed selection shows that one unlocked element is
    // enough.
    const struct {
        const char* what;
        std::vector<Element*> selected;
        bool enabled;
    } cases[] = {
        {"nothing selected", {}, false},
        {"one unlocked element", {free}, true},
        {"only a locked element", {locked}, false},
        {"a locked and an unlocked element", {locked, free}, true},
        {"nothing again", {}, false},
    };
    panel->SwitchTo(classid::kRotatePanel);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OPtr<MList> list(NewMList(classid::kElement));
        for (Element* e : c.selected)
            list->Append(e);
        doc->SetSelection(list.get(), true);
        doc->NotifyChanges(true);
        EXPECT_EQ(enabledState(classid::kRotatePanel), c.enabled ? allOn : allOff);
        // Disabling stops at the controls; the panel's window and the sheet itself stay enabled in
        // every row.
        EXPECT_TRUE(plat::isEnabled(window));
        EXPECT_TRUE(plat::isEnabled(Sheet(classid::kRotatePanel)));
    }
    // A page made while nothing is selected starts disabled, and enables
    // with the next selection.
    panel->SwitchTo(classid::kSkewPanel);
    EXPECT_EQ(enabledState(classid::kSkewPanel), allOff);
    OPtr<MList> list(NewMList(classid::kElement));
    list->Append(free);
    doc->SetSelection(list.get(), true);
    doc->NotifyChanges(true);
    EXPECT_EQ(enabledState(classid::kSkewPanel), allOn);
    // No document: the page waits disabled.
    panel->GetCurrentPage()->Notify(MNameIntern("CurrentDocMan"), nullptr);
    EXPECT_EQ(enabledState(classid::kSkewPanel), allOff);
}

// The page buttons carry the script module's icons 30001 to 30005.
TEST_F(XformPanelsTest, ThePageButtonsShowTheScriptModulesIcons) {
    const plat::WindowId window = panel->GetPanelWindow();
    ASSERT_NE(window, 0u);
    for (uint32_t button = kXformMoveButton; button <= kXformReflectButton; ++button) {
        SCOPED_TRACE(button);
        // BM_GETIMAGE answers with the handle of the button's image, or 0 when it has none.
        const auto icon = static_cast<plat::IconId>(
            plat::send(plat::dlgItem(window, button), plat::Ev::Control, plat::BM_GETIMAGE, plat::IMAGE_ICON, 0));
        ASSERT_NE(icon, plat::IconId{});
        EXPECT_NE(plat::style(plat::dlgItem(window, button)) & plat::BS_ICON, 0u) << "drawn instead of the letter";
        EXPECT_TRUE(plat::themeIconName(icon).empty()) << "the module's icon, not the theme's";
        const plat::Bitmap image = plat::iconImage(icon);
        EXPECT_EQ(image.width(), 16);
        EXPECT_EQ(image.height(), 16);
    }
}

// The fields hold the factors times 100, so 1.5 shows as 150. Equal factors set the uniform box
// and swap the two separate fields for the single one. That field takes the horizontal factor even
// while hidden: "1.5 0.75" puts 150 in it.
TEST_F(XformPanelsTest, TheScalePageShowsPercentagesAndTheUniformBox) {
    panel->SwitchTo(classid::kScalePanel);
    const struct {
        const char* value;
        const char* h;
        const char* v;
        const char* uniform;
        bool box;
    } cases[] = {
        {"1.5 0.75", "150", "75", "150", false},
        {"2 2", "200", "200", "200", true},
        {"0.5 1.0000000000", "50", "100", "50", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Publish("XformScale", c.value);
        EXPECT_EQ(Text(classid::kScalePanel, kScaleHorizontalItem), c.h);
        EXPECT_EQ(Text(classid::kScalePanel, kScaleVerticalItem), c.v);
        EXPECT_EQ(Text(classid::kScalePanel, kScaleUniformItem), c.uniform);
        EXPECT_EQ(Checked(classid::kScalePanel, kScaleUniformBoxItem), c.box);
        // The fields that go with the box.
        EXPECT_EQ(Visible(classid::kScalePanel, kScaleUniformItem), c.box);
        EXPECT_EQ(Visible(classid::kScalePanel, kScaleHorizontalItem), !c.box);
    }
}

TEST_F(XformPanelsTest, TheScalePageNeverBuildsOrPublishesLessThanOnePercent) {
    panel->SwitchTo(classid::kScalePanel);
    // Unequal factors leave the uniform box clear, so the two separate fields typed into next are
    // the ones read.
    Publish("XformScale", "1.5 0.75");
    Type(classid::kScalePanel, kScaleHorizontalItem, "0");
    Type(classid::kScalePanel, kScaleVerticalItem, "0");
    XformPanel* page = panel->GetPage(classid::kScalePanel);
    TransformRecord record;
    // The matrix is built from the fields as they stand. A factor of 0 would flatten the artwork
    // to a line or a point, so both diagonal terms are raised to the minimum.
    page->BuildMatrix(&record);
    EXPECT_EQ(record.matrix.a, kScalePageMinimum);
    EXPECT_EQ(record.matrix.d, kScalePageMinimum);
    // Storing reads the fields for itself, so the floor has to hold on this way to the board too.
    page->StoreValues();
    const FixedPoint stored = KeyPair("XformScale");
    EXPECT_EQ(stored.x, kScalePageMinimum);
    EXPECT_EQ(stored.y, kScalePageMinimum);
    // Publishing showed the stored factors again, equal: the box is set.
    EXPECT_TRUE(Checked(classid::kScalePanel, kScaleUniformBoxItem));
    EXPECT_EQ(Text(classid::kScalePanel, kScaleUniformItem), "1");
    // An unreadable field counts 100 %.
    plat::checkDlgButton(Sheet(classid::kScalePanel), kScaleUniformBoxItem, plat::BST_UNCHECKED);
    Type(classid::kScalePanel, kScaleHorizontalItem, "abc");
    Type(classid::kScalePanel, kScaleVerticalItem, "25+25");
    Fixed sx = 0, sy = 0;
    static_cast<ScalePanelAide*>(page->GetPageAide())->GetScale(&sx, &sy);
    EXPECT_EQ(sx, kFixedOne);
    // 25+25 is read as the sum 50 %, which is half of one.
    EXPECT_EQ(sy, kFixedOne / 2);
}

TEST_F(XformPanelsTest, AnglesAreReadAsSumsAndTheReflectAxisWithinATurn) {
    // The same text gives two results: the reflect page brings it into one turn (-90 + 360 = 270,
    // 450 - 360 = 90), while the rotate page keeps -90 and 450 as typed. Text that is no number
    // counts as 0.
    const struct {
        const char* text;
        double reflect;
        double rotate;
    } cases[] = {
        {"-90", 270, -90}, {"30+15", 45, 45}, {"450", 90, 450}, {"12.5-2.5", 10, 10}, {"x", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        panel->SwitchTo(classid::kReflectPanel);
        Type(classid::kReflectPanel, kReflectAngleItem, c.text);
        // Fetched only after the switch, as the aide exists just while its page is shown; the next
        // SwitchTo ends it.
        auto* reflect = static_cast<ReflectPanelAide*>(panel->GetPage(classid::kReflectPanel)->GetPageAide());
        EXPECT_NEAR(D(reflect->GetAngle()), c.reflect, 1.0 / 65536);
        panel->SwitchTo(classid::kRotatePanel);
        Type(classid::kRotatePanel, kRotateAngleItem, c.text);
        auto* rotate = static_cast<RotatePanelAide*>(panel->GetPage(classid::kRotatePanel)->GetPageAide());
        EXPECT_NEAR(D(rotate->GetAngle()), c.rotate, 1.0 / 65536);
    }
}

// The key holds tangents and the fields hold degrees: 1 shows as 45 because tan 45° = 1. Storing
// turns the degrees back into a tangent, and the two conversions may cost a unit or two of 16.16.
TEST_F(XformPanelsTest, TheSkewPageShowsTangentsAsDegreesAndStoresThemBack) {
    panel->SwitchTo(classid::kSkewPanel);
    Publish("XformSkew", "1 0");
    EXPECT_EQ(Text(classid::kSkewPanel, kSkewHorizontalItem), "45");
    EXPECT_EQ(Text(classid::kSkewPanel, kSkewVerticalItem), "0");
    panel->GetPage(classid::kSkewPanel)->StoreValues();
    const FixedPoint stored = KeyPair("XformSkew");
    EXPECT_NEAR(D(stored.x), 1, 2.0 / 65536);
    EXPECT_NEAR(D(stored.y), 0, 1.0 / 65536);
}

// The values are published while neither page is shown, so a new sheet has to fetch them from the
// board itself and cannot rely on hearing the change.
TEST_F(XformPanelsTest, AShownPageShowsItsKeyAtOnce) {
    Publish("XformRotate", "90");
    Publish("XformReflect", "30");
    Publish("XformCenter", "12.5 40.0000000000");
    panel->SwitchTo(classid::kRotatePanel);
    EXPECT_EQ(Text(classid::kRotatePanel, kRotateAngleItem), "90");
    // Compares only the leading digits, leaving open how the field writes the rest.
    EXPECT_EQ(Text(classid::kRotatePanel, kXformCentreXItem).substr(0, 4), "12.5");
    panel->SwitchTo(classid::kReflectPanel);
    EXPECT_EQ(Text(classid::kReflectPanel, kReflectAngleItem), "30");
}

TEST_F(XformPanelsTest, ChoosingAPageShowsItWithItsKey) {
    panel->SwitchTo(classid::kRotatePanel);
    Publish("XformScale", "1.5 0.75");
    Publish("XformCenter", "20 30");
    // Takes the way of a user's click through the panel's window, where most tests call SwitchTo
    // directly.
    plat::send(panel->GetPanelWindow(), plat::Ev::Command, 30003, plat::makeWparam(30003, plat::BN_CLICKED), 0);
    EXPECT_EQ(panel->GetCurrentPage(), panel->GetPage(classid::kScalePanel));
    EXPECT_EQ(Text(classid::kScalePanel, kScaleHorizontalItem), "150");
    EXPECT_EQ(Text(classid::kScalePanel, kXformCentreXItem).substr(0, 2), "20");
    EXPECT_TRUE(Checked(classid::kScalePanel, kXformFillsItem));
    // Shown twice, a page still hears a key once: the fields follow it.
    panel->SwitchTo(classid::kScalePanel);
    Publish("XformScale", "3 3");
    // The factors are equal, so the value is read from the uniform field: 3 times 100.
    EXPECT_EQ(Text(classid::kScalePanel, kScaleUniformItem), "300");
}

TEST_F(XformPanelsTest, ApplyTransformsTheSelectionWithThePagesMatrixAndPublishes) {
    Element* rect = Add(NewRectPath(FixedRect{F(100), F(100), F(200), F(150)}));
    OPtr<MList> list(NewMList(classid::kElement));
    list->Append(rect);
    doc->SetSelection(list.get(), true);
    // A row with a null key skips the check of the published text; the skew row is checked by its
    // matrix alone.
    const struct {
        int32_t page;
        uint32_t item;
        const char* text;
        Affine want;
        const char* key;
        const char* published;
    } cases[] = {
        {classid::kRotatePanel, kRotateAngleItem, "90", Rotation(90, 150, 125), "XformRotate", "90"},
        {classid::kReflectPanel, kReflectAngleItem, "90", Reflection(90, 150, 125), "XformReflect", "90"},
        {classid::kSkewPanel, kSkewHorizontalItem, "45", Skewing(1, 0, 150, 125), nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        panel->SwitchTo(c.page);
        Publish("XformCenter", "150 125");
        Type(c.page, c.item, c.text);
        // Clears the vertical angle so that the result is the purely horizontal skew Skewing(1,
        // 0), with tan 45° = 1.
        if (c.page == classid::kSkewPanel)
            Type(c.page, kSkewVerticalItem, "0");
        // A copy of the points, taken before Apply changes the rectangle; the undo is checked
        // against it as well.
        const std::vector<FixedPoint> before = PointsOf(rect);
        panel->GetPage(c.page)->Apply();
        ExpectMapped(before, PointsOf(rect), c.want, 4.0 / 65536);
        if (c.key) {
            EXPECT_EQ(Key(c.key), c.published);
        }
        EXPECT_EQ(doc->GetCommandStack()->Top()->GetName(), CommandName(kXformApplyCommandItem));
        UndoLastCommand(doc.get());
        // The tolerance is 0: undo must bring back the exact points, not undo the turn by
        // calculation. The next row relies on starting from the same rectangle.
        ExpectMapped(before, PointsOf(rect), Affine{}, 0);
    }
    // With copies: step and repeat, the original stays.
    panel->SwitchTo(classid::kScalePanel);
    Publish("XformCenter", "100 100");
    Publish("XformScale", "2 2");
    Publish("XformCopies", "2");
    const std::vector<FixedPoint> before = PointsOf(rect);
    panel->GetPage(classid::kScalePanel)->Apply();
    const std::vector<Element*> layer = LayerElements();
    // The original and two copies. Fatal on failure, because the lines below index the list.
    ASSERT_EQ(layer.size(), 3u);
    ExpectMapped(before, PointsOf(layer[0]), Affine{}, 0);
    ExpectMapped(before, PointsOf(layer[1]), Scaling(2, 2, 100, 100), 4.0 / 65536);
    // The second copy is scaled from the first, so its factor is 2 * 2 = 4: the corner 200, 150
    // goes to 300, 200 and then to 500, 300 about 100, 100. Rounding adds up over the two steps,
    // hence the doubled tolerance.
    ExpectMapped(before, PointsOf(layer[2]), Scaling(4, 4, 100, 100), 8.0 / 65536);
    // Apply leaves the number of copies as it was; changing to another page by its button is what
    // sets it to 0.
    EXPECT_EQ(Key("XformCopies"), "2");
}

// The centre fields show the centre of the selection's bounds as it
// changes (the handle tool's centre while it is the current tool), and
// Apply turns the selection about that centre.
TEST_F(XformPanelsTest, TheCentreFieldsShowTheSelectionsCentreAndARotationTurnsAboutIt) {
    panel->SwitchTo(classid::kRotatePanel);
    XformPanel* page = panel->GetPage(classid::kRotatePanel);
    Element* a = Add(NewRectPath(FixedRect{F(280), F(380), F(320), F(420)}));
    // The joint bounds run from 280, 380 to 440, 520, which gives the centre 360, 450. The mean of
    // the two separate centres would be 360, 455, so the second row tells the two rules apart.
    Element* b = Add(NewRectPath(FixedRect{F(400), F(500), F(440), F(520)}));
    struct Case {
        const char* what;
        std::vector<Element*> selected;
        double cx, cy;
    } cases[] = {
        {"one element", {a}, 300, 400},
        {"two elements", {a, b}, 360, 450},
        {"the other alone", {b}, 420, 510},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OPtr<MList> list(NewMList(classid::kElement));
        for (Element* e : c.selected)
            list->Append(e);
        doc->SetSelection(list.get(), true);
        doc->NotifyChanges(true);  // published now, as the idle pass would
        const FixedPoint shown = page->ReadCentre();
        EXPECT_EQ(shown.x, F(c.cx));
        EXPECT_EQ(shown.y, F(c.cy));
        EXPECT_EQ(KeyPair("XformCenter").x, F(c.cx));
        EXPECT_EQ(KeyPair("XformCenter").y, F(c.cy));
        // One list of points for each element, because all of them must turn about the joint
        // centre and not each about its own.
        std::vector<std::vector<FixedPoint>> before;
        for (Element* e : c.selected)
            before.push_back(PointsOf(e));
        Type(classid::kRotatePanel, kRotateAngleItem, "30");
        page->Apply();
        for (size_t i = 0; i < c.selected.size(); ++i)
            ExpectMapped(before[i], PointsOf(c.selected[i]), Rotation(30, c.cx, c.cy), 4.0 / 65536);
        // The rotated selection keeps its centre in the fields.
        EXPECT_EQ(page->ReadCentre().x, F(c.cx));
        UndoLastCommand(doc.get());
        // Publishes the undone state before the next row makes its own selection.
        doc->NotifyChanges(true);
    }
    // The handle tool's centre while it is the current tool.
    FixedPoint handles{F(10), F(20)};
    // With false the call writes the handle centre into the document; with true, as used for the
    // transform centre below, it reads.
    doc->AccessSnapState(&handles, false);
    // The selected element's own centre is 300, 400, so 10, 20 in the fields can only have come
    // from the handle tool.
    board->Set(MNameIntern("CurrentTool"), GetToolOfClass(classid::kHandleTool));
    OPtr<MList> list(NewMList(classid::kElement));
    list->Append(a);
    doc->SetSelection(list.get(), true);
    doc->NotifyChanges(true);
    EXPECT_EQ(page->ReadCentre().x, F(10));
    EXPECT_EQ(page->ReadCentre().y, F(20));
    // Takes the tool off the board again, so that the handle centre no longer applies.
    board->Set(MNameIntern("CurrentTool"), nullptr);
}

// Every sheet has the shared controls, the move sheet too: its centre
// fields show the selection's centre like the other pages', and a move
// keeps that centre (a sheet without them read the centre as 0, 0 and
// published it on Apply).
TEST_F(XformPanelsTest, EverySheetHasTheSharedFieldsAndAMoveKeepsTheCentre) {
    const uint32_t shared[] = {kXformCentreXItem, kXformCentreYItem, kXformContentsItem, kXformFillsItem,
                               kXformLinesItem,   kXformCopiesItem,  kXformApplyItem};
    for (int32_t pageId : {classid::kMovePanel, classid::kRotatePanel, classid::kScalePanel, classid::kSkewPanel,
                           classid::kReflectPanel}) {
        // The controls can be looked up only while the page is shown, so each page is switched to
        // in turn.
        panel->SwitchTo(pageId);
        for (uint32_t item : shared)
            EXPECT_NE(plat::dlgItem(Sheet(pageId), item), 0u) << "page " << pageId << " item " << item;
    }
    Element* rect = Add(NewRectPath(FixedRect{F(100), F(100), F(200), F(150)}));
    panel->SwitchTo(classid::kMovePanel);
    XformPanel* page = panel->GetPage(classid::kMovePanel);
    OPtr<MList> list(NewMList(classid::kElement));
    list->Append(rect);
    doc->SetSelection(list.get(), true);
    doc->NotifyChanges(true);
    EXPECT_EQ(page->ReadCentre().x, F(150));
    EXPECT_EQ(page->ReadCentre().y, F(125));
    EXPECT_FALSE(Text(classid::kMovePanel, kXformCentreXItem).empty());
    Type(classid::kMovePanel, kMoveHorizontalItem, "30");
    Type(classid::kMovePanel, kMoveVerticalItem, "-10");
    const std::vector<FixedPoint> before = PointsOf(rect);
    page->Apply();
    ExpectMapped(before, PointsOf(rect), Translation(30, -10), 1.0 / 65536);
    // The move takes the centre of the bounds to 180, 115. This pass hears of the changed artwork
    // and must still not replace the centre that Apply used.
    doc->NotifyChanges(true);
    // The centre the fields gave stays, on the board and in the document.
    EXPECT_EQ(KeyPair("XformCenter").x, F(150));
    EXPECT_EQ(KeyPair("XformCenter").y, F(125));
    FixedPoint stored{};
    // The document keeps a transform centre of its own, read here to show that it agrees with the
    // board.
    doc->AccessTransformCenter(&stored, true);
    EXPECT_EQ(stored.x, F(150));
    EXPECT_EQ(stored.y, F(125));
    // A turn about a typed centre leaves that centre for the next Apply.
    panel->SwitchTo(classid::kRotatePanel);
    XformPanel* rotate = panel->GetPage(classid::kRotatePanel);
    // A centre well outside the rectangle, so that a turn about the centre of the bounds would
    // give clearly different points.
    Type(classid::kRotatePanel, kXformCentreXItem, "20");
    Type(classid::kRotatePanel, kXformCentreYItem, "40");
    Type(classid::kRotatePanel, kRotateAngleItem, "90");
    // The points as the move left them; `before` still holds those from ahead of it.
    const std::vector<FixedPoint> moved = PointsOf(rect);
    rotate->Apply();
    doc->NotifyChanges(true);
    ExpectMapped(moved, PointsOf(rect), Rotation(90, 20, 40), 4.0 / 65536);
    EXPECT_EQ(rotate->ReadCentre().x, F(20));
    EXPECT_EQ(rotate->ReadCentre().y, F(40));
    // A change of the selection itself moves it again.
    doc->SetSelection(list.get(), true);
    doc->NotifyChanges(true);
    EXPECT_NE(rotate->ReadCentre().x, F(20));
}

// These pages belong to no switch panel and have no window; they show what a page and its aide can
// answer by themselves.
TEST_F(XformPanelsTest, ThePageFactoriesMakePagesOfTheirClass) {
    OPtr<RotatePanel> rotate(NewRotatePanel());
    OPtr<ReflectPanel> reflect(NewReflectPanel());
    OPtr<ScalePanel> scale(NewScalePanel());
    OPtr<SkewPanel> skew(NewSkewPanel());
    ASSERT_TRUE(rotate && reflect && scale && skew);
    EXPECT_EQ(rotate->GetAideClassId(), classid::kRotatePanelAide);
    EXPECT_EQ(reflect->GetAideClassId(), classid::kReflectPanelAide);
    EXPECT_EQ(scale->GetAideClassId(), classid::kScalePanelAide);
    EXPECT_EQ(skew->GetAideClassId(), classid::kSkewPanelAide);
    EXPECT_TRUE(scale->IsKindOf(classid::kXformPanel));
    // Without a sheet the aides answer their defaults.
    OPtr<RotatePanelAide> aide(NewRotatePanelAide());
    EXPECT_EQ(aide->GetAngle(), 0);
    // With no field to write to, the call must simply return.
    aide->SetAngle(kFixedOne);
    EXPECT_EQ(aide->GetCopies(), 0);
    // Only the scale page transforms lines.
    SetPrefByName("TransformFills", "Yes");
    SetPrefByName("TransformContents", "No");
    SetPrefByName("TransformLines", "Yes");
    TransformRecord scaled, turned;
    scale->FillXformOptions(&scaled);
    rotate->FillXformOptions(&turned);
    EXPECT_EQ(scaled.options, 3);
    EXPECT_EQ(turned.options, 1);
}

}  // namespace
}  // namespace iw::tooltest
