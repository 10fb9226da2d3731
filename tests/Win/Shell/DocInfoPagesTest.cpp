// The inspector's Document tab in the running application on Qt's offscreen
// platform: the page menu's commands (adding, duplicating pages, the
// master-page items), the named page sizes dialog, and the page overview's
// drawing, clicks and drags against the stored pages and the undo stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "Core/Command/MasterPageBuilders.h"
#include "Core/Command/PageCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/DialogControls.h"
#include "Core/Command/CommandBuilders.h"
#include "Win/Panels/CustomPageSizesDialog.h"
#include "Win/Panels/PageSetupDialog.h"
#include "Win/Panels/DocInfo.h"
#include "Win/Panels/PageOverview.h"
#include "Win/View/GrafView.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/AppDocumentTest.h"
#include "tools/PageTool.h"
#include "tests/support/DialogDriver.h"

namespace docinfopages_test {

using namespace iw;

constexpr Fixed F(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

class DocInfoPages : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-docinfopages", false));
        ResetPageOverview();
        page = ObjectCast<DocInfo>(app->ShowPanel(classid::kDocInfo, true, true, true));
        ASSERT_NE(page, nullptr);
        sheet = ObjectCast<DocInfoAide>(page->PeekAide());
        ASSERT_NE(sheet, nullptr);
        w = sheet->Window();
        ASSERT_NE(w, 0u);
        overview = plat::dlgItem(w, DocInfoAide::kOverview);
        ASSERT_NE(overview, 0u);
        ClearPendingErrors();
    }
    void TearDown() override {
        ResetPageOverview();
        ClearPendingErrors();
        AppDocumentTest::TearDown();
    }
    MList* Pages() { return doc->GetPageList(); }
    int32_t PageCount() { return Pages() ? Pages()->Count() : 0; }
    Object* Current() { return doc->GetValue("CurrentPage"); }
    int32_t Steps() { return doc->GetCommandStack()->GetPosition(); }
    void Command(uint32_t id, uint32_t note = 0) { plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, note), 0); }
    // Adds pages beside the first as a user would have made them.
    void AddPlainPages(int32_t count) {
        FixedRect area{0, 0, 16092 * kFixedOne, 16092 * kFixedOne};
        AddPagesCmd(doc, nullptr, count, 1, 612 * kFixedOne, 792 * kFixedOne, 0, false, &area, nullptr);
    }
    // Runs `run` while the dialog titled `title` gets `act` once it shows.
    bool WithDialog(const char* title, const std::function<void(plat::WindowId)>& act, const std::function<void()>& run) {
        bool shown = false;
        fwtest::RunWithDialogDriver(
            "DocInfoPagesDriver",
            [&] {
                if (shown)
                    return;
                for (plat::WindowId d : plat::topLevels())
                    if (plat::isDialog(d) && plat::isVisible(d) && plat::text(d) == title) {
                        shown = true;
                        act(d);
                        return;
                    }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                run();
            });
        return shown;
    }
    static void Press(plat::WindowId d, uint32_t id) { plat::post(d, plat::Ev::Command, id, id, 0); }
    static void Select(plat::WindowId d, uint32_t id, int32_t index) {
        SetDlgComboSel(d, id, index);
        plat::send(d, plat::Ev::Command, id, plat::makeWparam(id, plat::CBN_SELCHANGE), intptr_t(plat::dlgItem(d, id)));
    }
    static void Click(plat::WindowId d, uint32_t id) {
        plat::send(d, plat::Ev::Command, id, plat::makeWparam(id, plat::BN_CLICKED), intptr_t(plat::dlgItem(d, id)));
    }
    bool MenuItemEnabled(uint32_t item) {
        plat::MenuId menu = sheet->OverviewMenu();
        plat::MenuId sub = plat::subMenu(menu, 0);
        sheet->PrepareMenu(sub, false);
        return (plat::menuState(sub, item, plat::MF_BYCOMMAND) & plat::MF_GRAYED) == 0;
    }

    // The overview: a page's rectangle in client pixels, mouse events.
    plat::Rect PixelsOf(Object* p) {
        plat::Rect r{};
        DocRectToOverview(PageGetRect(p), GetOverviewArea(), plat::clientRect(overview), &r);
        return r;
    }
    plat::Point CentreOf(Object* p) {
        const plat::Rect r = PixelsOf(p);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Mouse(plat::Ev kind, uint32_t button, plat::Point at, uint32_t keys = 0) {
        plat::send(overview, kind, button, keys, plat::makeLparam(at.x, at.y));
    }
    void ClickAt(plat::Point at, uint32_t keys = 0) {
        Mouse(plat::Ev::ButtonDown, plat::VK_LBUTTON, at, keys | plat::MK_LBUTTON);
        Mouse(plat::Ev::ButtonUp, plat::VK_LBUTTON, at, keys);
    }
    void Drag(plat::Point from, plat::Point to) {
        Mouse(plat::Ev::ButtonDown, plat::VK_LBUTTON, from, plat::MK_LBUTTON);
        Mouse(plat::Ev::MouseMove, 0, {(from.x + to.x) / 2, (from.y + to.y) / 2}, plat::MK_LBUTTON);
        Mouse(plat::Ev::MouseMove, 0, to, plat::MK_LBUTTON);
        Mouse(plat::Ev::ButtonUp, plat::VK_LBUTTON, to, 0);
    }
    plat::Color PixelAt(plat::Point p) {
        sheet->PageListChanged();
        std::unique_ptr<plat::DC> dc = plat::DC::window(overview);
        return dc ? dc->getPixel(p) : 0xFFFFFFFFu;
    }
    void Mode(uint32_t id) { Command(id, plat::BN_CLICKED); }

    DocInfo* page = nullptr;
    DocInfoAide* sheet = nullptr;
    plat::WindowId w = 0, overview = 0;
};

TEST_F(DocInfoPages, AddPagesRunsItsDialogAndAddsTheChosenPagesAsOneStep) {
    struct Case {
        const char* label;
        const char* count;
        int32_t size;        // list position chosen, -1 none
        bool landscape;      // landscape clicked
        uint32_t button;
        int32_t added;
        int32_t kind;
        double width, height;
    };
    const Case cases[] = {
        {"three A4 landscape", "3", 1, true, plat::IDOK, 3, 4, 841.89, 595.28},
        {"web page turns landscape", "1", 8, false, plat::IDOK, 1, 12, 550, 400},
        // The dialog starts from the page shown, now the first web page added.
        {"count below one adds one", "0", -1, false, plat::IDOK, 1, 12, 550, 400},
        {"cancel adds nothing", "5", 1, false, plat::IDCANCEL, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const int32_t before = PageCount(), steps = Steps();
        std::vector<Object*> old;
        for (int32_t i = 0; i < PageCount(); ++i)
            old.push_back(Pages()->At(i));
        const bool shown = WithDialog(
            "Add Pages",
            [&](plat::WindowId d) {
                plat::setDlgItemText(d, kPageCountItem, c.count);
                if (c.size >= 0)
                    Select(d, kPageSizeItem, c.size);
                if (c.landscape)
                    Click(d, kPageLandscapeItem);
                Press(d, c.button);
            },
            [&] { Command(DocInfoAide::kAddPagesItem); });
        ASSERT_TRUE(shown) << c.label;
        ASSERT_EQ(PageCount(), before + c.added) << c.label;
        EXPECT_EQ(Steps(), steps + (c.added ? 1 : 0)) << c.label;
        EXPECT_EQ(PendingErrorCount(), 0) << c.label;
        // The list is kept in reading order: the new pages are those not
        // there before.
        for (int32_t i = 0; i < PageCount(); ++i) {
            Object* p = Pages()->At(i);
            if (std::find(old.begin(), old.end(), p) != old.end())
                continue;
            EXPECT_EQ(GetTagInt(p, tag::kPageKind), c.kind) << c.label;
            EXPECT_NEAR(GetTagFixed(p, tag::kPageWidth), F(c.width), F(0.01)) << c.label;
            EXPECT_NEAR(GetTagFixed(p, tag::kPageHeight), F(c.height), F(0.01)) << c.label;
            EXPECT_EQ(FindOverlappingPage(Pages(), p, nullptr, false), nullptr) << c.label << " page " << i;
        }
    }
    // One undo takes back the last addition whole.
    const int32_t count = PageCount();
    doc->UndoCommand();
    EXPECT_EQ(PageCount(), count - 1);
}

TEST_F(DocInfoPages, DuplicateAddsACopyAndKeepsTheCurrentPage) {
    Object* first = Current();
    ASSERT_NE(first, nullptr);
    const int32_t steps = Steps();
    Command(DocInfoAide::kDuplicatePageItem);
    ASSERT_EQ(PageCount(), 2);
    EXPECT_EQ(Current(), first);
    EXPECT_EQ(Steps(), steps + 1);
    Object* copy = Pages()->At(1) == first ? Pages()->At(0) : Pages()->At(1);
    EXPECT_EQ(GetTagFixed(copy, tag::kPageWidth), GetTagFixed(first, tag::kPageWidth));
    EXPECT_EQ(FindOverlappingPage(Pages(), copy, nullptr, false), nullptr);
    // Two pages: Remove is offered now; the menu's master items follow the page.
    EXPECT_TRUE(MenuItemEnabled(DocInfoAide::kRemovePageItem));
    EXPECT_FALSE(MenuItemEnabled(DocInfoAide::kReleaseMasterItem));
    EXPECT_TRUE(MenuItemEnabled(DocInfoAide::kConvertToMasterItem));
    doc->UndoCommand();
    EXPECT_EQ(PageCount(), 1);
    EXPECT_FALSE(MenuItemEnabled(DocInfoAide::kRemovePageItem));
}

TEST_F(DocInfoPages, MasterPageItemsTheListAndItsEditButton) {
    const int32_t steps = Steps();
    Command(DocInfoAide::kNewMasterItem);
    OPtr<MList> masters(DocumentMasterPages(doc));
    ASSERT_EQ(masters->Count(), 1);
    // The new master page opens in its own window, which the page follows;
    // back in the document's window, the page follows the document again.
    MasterPageDocMan* masterDoc = ObjectCast<MasterPageSymbolClass>(masters->At(0))->GetDocMan();
    ASSERT_NE(masterDoc, nullptr);
    EXPECT_EQ(DocManFromManager(page), masterDoc);
    EXPECT_EQ(PageMasterState(masterDoc), 1);
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, DocInfoAide::kOverview)));
    // The sheet's group menu offers none of the page commands there.
    {
        plat::MenuId sub = plat::subMenu(sheet->OverviewMenu(), 0);
        sheet->PrepareMenu(sub, true);
        for (uint32_t item : {101u, 102u, 103u, 106u, 107u, 108u})
            EXPECT_NE(plat::menuState(sub, item, plat::MF_BYCOMMAND) & plat::MF_GRAYED, 0u) << item;
    }
    masterDoc->Deactivate();
    doc->Activate();
    ASSERT_EQ(DocManFromManager(page), doc);
    EXPECT_GT(Steps(), steps);
    EXPECT_EQ(PageMasterPage(doc, Current()), nullptr);
    // The list names it after "None".
    EXPECT_EQ(plat::sendDlgItem(w, DocInfoAide::kMasterList, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), 2);
    {
        char text[64] = {};
        plat::sendDlgItem(w, DocInfoAide::kMasterList, plat::Ev::Control, plat::CB_GETLBTEXT, 1, intptr_t(text));
        EXPECT_EQ(std::string(text), ObjectNameText(masters->At(0) ? ObjectCast<SymbolClass>(masters->At(0))->GetName() : nullptr));
        EXPECT_NE(std::string(text), "");
    }
    // Choosing it gives the current page that master page, as one step.
    int32_t before = Steps();
    Select(w, DocInfoAide::kMasterList, 1);
    EXPECT_EQ(PageMasterPage(doc, Current()), masters->At(0));
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(GetDlgComboSel(w, DocInfoAide::kMasterList), 1);
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(w, DocInfoAide::kEditMaster)));
    EXPECT_TRUE(MenuItemEnabled(DocInfoAide::kReleaseMasterItem));
    EXPECT_FALSE(MenuItemEnabled(DocInfoAide::kConvertToMasterItem));
    // Choosing it again is no change.
    before = Steps();
    Select(w, DocInfoAide::kMasterList, 1);
    EXPECT_EQ(Steps(), before);
    // Edit opens the master page's own document.
    DocMan* edit = page->EditMasterPage(GetDlgComboSel(w, DocInfoAide::kMasterList));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetClassId(), classid::kMasterPageDocMan);
    EXPECT_EQ(edit, masterDoc);
    EXPECT_NE(masterDoc->GetEditWindow(), nullptr);
    masterDoc->Deactivate();
    doc->Activate();
    ASSERT_EQ(DocManFromManager(page), doc);
    // Release: the page uses none again, one step; undo gives it back.
    before = Steps();
    Command(DocInfoAide::kReleaseMasterItem);
    EXPECT_EQ(PageMasterPage(doc, Current()), nullptr);
    EXPECT_EQ(Steps(), before + 1);
    doc->UndoCommand();
    EXPECT_EQ(PageMasterPage(doc, Current()), masters->At(0));
    Select(w, DocInfoAide::kMasterList, 0);
    EXPECT_EQ(PageMasterPage(doc, Current()), nullptr);
    // Convert: the page becomes a new master page and uses it.
    Command(DocInfoAide::kConvertToMasterItem);
    OPtr<MList> after(DocumentMasterPages(doc));
    EXPECT_EQ(after->Count(), 2);
    EXPECT_NE(PageMasterPage(doc, Current()), nullptr);
    EXPECT_EQ(PendingErrorCount(), 0);
}

TEST_F(DocInfoPages, NamedSizeNamesAreRefusedLikeTheStandardOnes) {
    AddCustomPageSize(doc, F(1000), F(700), "Poster");
    const struct {
        const char* name;
        int32_t problem;
    } cases[] = {{"", 2}, {"A4", 3}, {"a4", 3}, {"LETTER", 3}, {"Web Page", 3}, {"poster", 3}, {"Poster 2", 0},
                 {"A44", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CustomSizeNameProblem(doc, c.name), c.problem) << '"' << c.name << '"';
}

TEST_F(DocInfoPages, TheSizesDialogAddsRefusesAndDeletesNamedSizes) {
    MList* sizes = doc->AccessBlock()->GetCustomPageSizes();
    ASSERT_EQ(sizes->Count(), 0);
    int32_t alerts = 0;
    std::vector<fwtest::DialogStep> steps;
    plat::WindowId dialog = 0;
    auto open = [&] {
        for (plat::WindowId d : plat::topLevels())
            if (plat::isDialog(d) && plat::isVisible(d) && plat::text(d) == "Custom Page Sizes")
                return (dialog = d) != 0;
        return false;
    };
    auto noAlert = [&] { return GetOpenAlert() == 0; };
    steps.push_back({open, [&] {
                         EXPECT_FALSE(plat::isEnabled(plat::dlgItem(dialog, kSizeNameItem)));
                         EXPECT_FALSE(plat::isEnabled(plat::dlgItem(dialog, kSizeDeleteItem)));
                         Click(dialog, kSizeNewItem);
                         EXPECT_EQ(plat::dlgItemText(dialog, kSizeNameItem), "Size 1");
                         plat::setDlgItemText(dialog, kSizeNameItem, "Poster");
                         plat::setDlgItemText(dialog, kSizeWidthItem, "1000");
                         plat::setDlgItemText(dialog, kSizeHeightItem, "5");
                         Press(dialog, plat::IDOK);
                     }});
    // A second one named like a standard size: refused with an alert, the
    // entry stays open.
    steps.push_back({noAlert, [&] {
                         EXPECT_FALSE(plat::isEnabled(plat::dlgItem(dialog, kSizeNameItem)));
                         Click(dialog, kSizeNewItem);
                         plat::setDlgItemText(dialog, kSizeNameItem, "a4");
                         Press(dialog, plat::IDOK);
                     }});
    steps.push_back({[&] { return GetOpenAlert() != 0; },
                     [&] {
                         ++alerts;
                         EXPECT_NE(plat::dlgItemText(GetOpenAlert(), kAlertTextItem).find("a4"), std::string::npos);
                         Press(GetOpenAlert(), kAlertFirstButton);
                     }});
    steps.push_back({noAlert, [&] {
                         EXPECT_TRUE(plat::isEnabled(plat::dlgItem(dialog, kSizeNameItem)));
                         // Delete while making an entry drops the entry only.
                         Click(dialog, kSizeDeleteItem);
                         EXPECT_EQ(plat::sendDlgItem(dialog, kSizeNamesItem, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0), 1);
                         Press(dialog, kSizeDoneItem);
                     }});
    const bool ran = fwtest::RunDialogScript("DocInfoSizesScript", steps, [&] {
        plat::testing::ExpectModalRuns driven;
        sheet->RunCustomSizes();
    });
    ASSERT_TRUE(ran);
    EXPECT_EQ(alerts, 1);
    ASSERT_EQ(sizes->Count(), 1);
    // Stored C-form with six decimals; the side below the minimum kept at 9.
    EXPECT_EQ(ObjectCast<MString>(sizes->At(0))->GetString(), "1000.000000 9.000000 Poster");
    // The sheet lists it after the named-sizes entry; choosing it gives the
    // page that size (kind 11) as one step.
    ASSERT_EQ(plat::sendDlgItem(w, DocInfoAide::kSizeList, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), 13);
    const int32_t before = Steps();
    plat::send(w, plat::Ev::Command, DocInfoAide::kSizeList, plat::makeWparam(DocInfoAide::kSizeList, plat::CBN_DROPDOWN), 0);
    SetDlgComboSel(w, DocInfoAide::kSizeList, 12);
    plat::setFocus(plat::dlgItem(w, DocInfoAide::kSizeList));
    plat::send(w, plat::Ev::Command, DocInfoAide::kSizeList, plat::makeWparam(DocInfoAide::kSizeList, plat::CBN_SELCHANGE), 0);
    if (Steps() == before)
        Command(plat::IDOK);
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(GetTagInt(Current(), tag::kPageKind), kPaperCustom);
    EXPECT_EQ(GetTagObject(Current(), tag::kPageCustomPaper), sizes->At(0));
    // Deleting the size: the page becomes a Custom page of the same sides,
    // and the sheet shows Custom.
    const Fixed width = GetTagFixed(Current(), tag::kPageWidth), height = GetTagFixed(Current(), tag::kPageHeight);
    DeleteCustomPageSize(doc, sizes->At(0));
    EXPECT_EQ(sizes->Count(), 0);
    EXPECT_EQ(GetTagInt(Current(), tag::kPageKind), kPaperCallersSize);
    EXPECT_EQ(GetTagObject(Current(), tag::kPageCustomPaper), nullptr);
    EXPECT_EQ(GetTagFixed(Current(), tag::kPageWidth), width);
    EXPECT_EQ(GetTagFixed(Current(), tag::kPageHeight), height);
    EXPECT_EQ(GetDlgComboSel(w, DocInfoAide::kSizeList), 9);
}

TEST_F(DocInfoPages, TheOverviewDrawsThePagesOfItsArea) {
    AddPlainPages(3);
    ASSERT_EQ(PageCount(), 4);
    const plat::Color white = plat::rgb(255, 255, 255), black = plat::rgb(0, 0, 0), grey = plat::rgb(128, 128, 128);
    // The whole document: every page white inside, the current one framed
    // black, the others grey; the pasteboard white.
    Mode(DocInfoAide::kModeWhole);
    EXPECT_EQ(GetOverviewMode(), int32_t(DocInfoAide::kModeWhole));
    for (int32_t i = 0; i < 4; ++i) {
        const plat::Rect r = PixelsOf(Pages()->At(i));
        ASSERT_GT(r.right - r.left, 2) << i;
        EXPECT_EQ(PixelAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2}), white) << i;
        EXPECT_EQ(PixelAt({r.left, (r.top + r.bottom) / 2}), Pages()->At(i) == Current() ? black : grey) << i;
    }
    const plat::Rect client = plat::clientRect(overview);
    EXPECT_EQ(PixelAt({client.right - 3, client.bottom - 3}), white);
    // The old page placement frames its area in light grey; the overview
    // follows the preference at once.
    plat::Rect old{};
    DocRectToOverview(FixedRect{-36 * kFixedOne, -36 * kFixedOne, 4032 * kFixedOne, 4032 * kFixedOne},
                      GetOverviewArea(), client, &old);
    const plat::Point edge{old.right - 1, (old.top + old.bottom) / 2};
    auto pixelNow = [&] {
        plat::update(overview);
        std::unique_ptr<plat::DC> dc = plat::DC::window(overview);
        return dc ? dc->getPixel(edge) : 0xFFFFFFFFu;
    };
    EXPECT_EQ(pixelNow(), white);
    OPtr<MString> yes(NewMString("Yes")), no(NewMString("No"));
    GetAppBoard()->Set(MNameIntern("IW4CompatPagePlacement"), yes.get());
    EXPECT_EQ(pixelNow(), plat::rgb(192, 192, 192));
    GetAppBoard()->Set(MNameIntern("IW4CompatPagePlacement"), no.get());
    EXPECT_EQ(pixelNow(), white);
    // Around the current page: a grey field with the document white, the
    // current page labelled in black.
    Mode(DocInfoAide::kModeFifth);
    const plat::Rect r = PixelsOf(Current());
    int32_t dark = 0;
    for (int32_t y = r.top + 1; y < r.bottom - 1; ++y)
        for (int32_t x = r.left + 1; x < r.right - 1; ++x)
            dark += PixelAt({x, y}) == black ? 1 : 0;
    EXPECT_GT(dark, 3) << "the page number";
    // A page moved far off the area is not drawn there.
    Object* far = Pages()->At(3) == Current() ? Pages()->At(2) : Pages()->At(3);
    OPtr<AssocCmd> move = MovePageCmd(doc, nullptr, far, 9000 * kFixedOne, 9000 * kFixedOne, false, nullptr);
    ASSERT_TRUE(move);
    DoCommandUnlessEmpty(doc, move.get());
    doc->SetValue("CurrentPage", Pages()->At(0) == far ? Pages()->At(1) : Pages()->At(0));
    Mode(DocInfoAide::kModeFifth);
    const plat::Rect off = PixelsOf(far);
    EXPECT_TRUE(off.left > client.right || off.top > client.bottom || off.right < 0 || off.bottom < 0)
        << off.left << "," << off.top << " " << PageGetRect(far).x0 / kFixedOne << "," << PageGetRect(far).y0 / kFixedOne
        << " area " << GetOverviewArea().x0 / kFixedOne << "," << GetOverviewArea().y0 / kFixedOne << " "
        << GetOverviewArea().x1 / kFixedOne << "," << GetOverviewArea().y1 / kFixedOne;
}

TEST_F(DocInfoPages, ClicksChooseAndMarkPagesADragMovesOneAsOneStep) {
    AddPlainPages(5);
    ASSERT_EQ(PageCount(), 6);
    Mode(DocInfoAide::kModeWhole);
    // A click makes a page current without a command.
    int32_t steps = Steps();
    ClickAt(CentreOf(Pages()->At(2)));
    EXPECT_EQ(Current(), Pages()->At(2));
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(OverviewMarkCount(), 1);
    // Shift-clicks on the third and the sixth mark three to six; a plain
    // click then marks one.
    ClickAt(CentreOf(Pages()->At(2)), plat::MK_SHIFT);
    ClickAt(CentreOf(Pages()->At(5)), plat::MK_SHIFT);
    EXPECT_EQ(OverviewMarkCount(), 4);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(IsOverviewPageMarked(Pages()->At(i)), i >= 2) << i;
    ClickAt(CentreOf(Pages()->At(0)));
    EXPECT_EQ(OverviewMarkCount(), 1);
    EXPECT_TRUE(IsOverviewPageMarked(Pages()->At(0)));
    // A press outside every page neither marks nor chooses.
    Object* before = Current();
    ClickAt({1, 1});
    EXPECT_EQ(Current(), before);
    // A drag under five pixels only chooses.
    Mode(DocInfoAide::kModeFifth);
    Object* moving = Pages()->At(1);
    const FixedRect start = PageGetRect(moving);
    const plat::Point c = CentreOf(moving);
    Drag(c, {c.x + 4, c.y - 4});
    EXPECT_EQ(Current(), moving);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(PageGetRect(moving).x0, start.x0);
    // A longer drag moves the page as one command to a free place on the
    // grid or against another page's corner, inside the drag area.
    Drag(CentreOf(moving), {CentreOf(moving).x + 30, CentreOf(moving).y + 25});
    EXPECT_EQ(Steps(), steps + 1);
    const FixedRect now = PageGetRect(moving);
    EXPECT_NE(now.x0, start.x0);
    EXPECT_EQ(now.x1 - now.x0, start.x1 - start.x0);
    EXPECT_EQ(FindOverlappingPage(Pages(), moving, nullptr, false), nullptr);
    EXPECT_GE(now.x0, 0);
    EXPECT_LE(now.y1, 16092 * kFixedOne);
    EXPECT_EQ(OverviewMarkCount(), 0);
    doc->UndoCommand();
    EXPECT_EQ(PageGetRect(moving).x0, start.x0);
    EXPECT_EQ(PageGetRect(moving).y0, start.y0);
    EXPECT_EQ(PendingErrorCount(), 0);
}

TEST_F(DocInfoPages, TheSpaceBarPansOutsideTheWholeDocumentMode) {
    AddPlainPages(1);
    for (uint32_t mode : {DocInfoAide::kModeWhole, DocInfoAide::kModeFifth}) {
        Mode(mode);
        const FixedRect area = GetOverviewArea();
        plat::send(overview, plat::Ev::KeyDown, plat::VK_SPACE, plat::VK_SPACE, 1);
        Mouse(plat::Ev::ButtonDown, plat::VK_LBUTTON, {10, 10}, plat::MK_LBUTTON);
        Mouse(plat::Ev::MouseMove, 0, {30, 20}, plat::MK_LBUTTON);
        Mouse(plat::Ev::ButtonUp, plat::VK_LBUTTON, {30, 20}, 0);
        plat::send(overview, plat::Ev::KeyUp, plat::VK_SPACE, plat::VK_SPACE, 1);
        const FixedRect after = GetOverviewArea();
        if (mode == DocInfoAide::kModeWhole) {
            EXPECT_EQ(after.x0, area.x0);
            EXPECT_EQ(after.y1, area.y1);
        } else {
            // Dragged right and down, the area moves left and up.
            EXPECT_LT(after.x0, area.x0);
            EXPECT_GT(after.y1, area.y1);
            EXPECT_EQ(after.x1 - after.x0, area.x1 - area.x0);
        }
    }
}

TEST_F(DocInfoPages, APageAroundTheWholeAreaIsDrawnOnlyWhenCurrent) {
    // A page of 3000 x 3000 points: the fifteenth around its centre (about
    // 1075 points) holds none of its corners.
    FixedRect area{0, 0, 16092 * kFixedOne, 16092 * kFixedOne};
    AddPagesCmd(doc, nullptr, 1, kPaperCallersSize, 3000 * kFixedOne, 3000 * kFixedOne, 0, false, &area, nullptr);
    Object* big = nullptr;
    for (int32_t i = 0; i < PageCount(); ++i)
        if (GetTagFixed(Pages()->At(i), tag::kPageWidth) == 3000 * kFixedOne)
            big = Pages()->At(i);
    ASSERT_NE(big, nullptr);
    doc->SetValue("CurrentPage", big);
    Mode(DocInfoAide::kModeFifteenth);
    const FixedRect shown = GetOverviewArea();
    const FixedRect r = PageGetRect(big);
    ASSERT_TRUE(shown.x0 > r.x0 && shown.x1 < r.x1 && shown.y0 > r.y0 && shown.y1 < r.y1);
    const plat::Rect client = plat::clientRect(overview);
    // The number of a page is drawn at its centre (black for the current
    // one, grey for another); where no page is drawn the field is white.
    auto darkAtCentre = [&] {
        sheet->PageListChanged();
        std::unique_ptr<plat::DC> dc = plat::DC::window(overview);
        int32_t dark = 0;
        const plat::Rect c = PixelsOf(big);
        const int32_t cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2;
        for (int32_t y = std::max(cy - 10, 0); y < std::min(cy + 10, client.bottom); ++y)
            for (int32_t x = std::max(cx - 10, 0); x < std::min(cx + 10, client.right); ++x)
                dark += dc && dc->getPixel({x, y}) != plat::rgb(255, 255, 255) ? 1 : 0;
        return dark;
    };
    EXPECT_GT(darkAtCentre(), 3);
    // Another page current, the area left where it is: the big page is not
    // drawn, so no number stands there.
    doc->SetValue("CurrentPage", Pages()->At(0) == big ? Pages()->At(1) : Pages()->At(0));
    EXPECT_EQ(GetOverviewArea().x0, shown.x0);
    EXPECT_EQ(darkAtCentre(), 0);
}

TEST_F(DocInfoPages, MasterItemsFollowThePageToolsSelectedPages) {
    AddPlainPages(2);
    ASSERT_EQ(PageCount(), 3);
    Object* current = Current();
    std::vector<Object*> others;
    for (int32_t i = 0; i < 3; ++i)
        if (Pages()->At(i) != current)
            others.push_back(Pages()->At(i));
    // Convert the current page into a master page: it uses one, the others
    // do not.
    Command(DocInfoAide::kConvertToMasterItem);
    ASSERT_NE(PageMasterPage(doc, current), nullptr);
    EXPECT_TRUE(TargetPagesHaveMaster(doc, true));
    EXPECT_FALSE(TargetPagesHaveMaster(doc, false));
    // With the page tool current and the two others selected, the targets
    // are those two: Release is not offered, Convert is.
    PageTool* tool = GetPageTool();
    tool->SelectPages(others);
    doc->SetValue("CurrentTool", tool);
    ASSERT_TRUE(PageToolIsCurrent(doc));
    OPtr<MList> targets(CollectTargetPages(doc));
    EXPECT_EQ(targets->Count(), 2);
    EXPECT_FALSE(MenuItemEnabled(DocInfoAide::kReleaseMasterItem));
    EXPECT_TRUE(MenuItemEnabled(DocInfoAide::kConvertToMasterItem));
    // Choosing the master page in the list gives it to both, as one step.
    const int32_t steps = Steps();
    Select(w, DocInfoAide::kMasterList, 1);
    EXPECT_EQ(Steps(), steps + 1);
    for (Object* p : others)
        EXPECT_EQ(PageMasterPage(doc, p), PageMasterPage(doc, current));
    EXPECT_TRUE(MenuItemEnabled(DocInfoAide::kReleaseMasterItem));
    tool->ClearPageSelection();
    doc->SetValue("CurrentTool", nullptr);
}

TEST_F(DocInfoPages, ADraggedPageSnapsToCornersAndLeavesOtherPages) {
    AddPlainPages(1);
    ASSERT_EQ(PageCount(), 2);
    Object* fixed = Pages()->At(0);
    Object* moving = Pages()->At(1);
    // A side off the 36-point grid, so that the corner and not the grid
    // puts the dragged page against it.
    doc->SetValue("CurrentPage", fixed);
    ASSERT_TRUE(page->ApplyPageSetup(0, false, 600 * kFixedOne, 792 * kFixedOne, 0, nullptr));
    fixed = Current();
    const FixedRect a = PageGetRect(fixed), b = PageGetRect(moving);
    ASSERT_EQ(a.x1 - a.x0, 600 * kFixedOne);
    const Fixed w = b.x1 - b.x0, h = b.y1 - b.y0;
    page->BeginPageDrag(moving);
    ASSERT_TRUE(page->HasFreeSpace());
    // Dropped onto the other page: the nearest place that meets no page.
    FixedRect onTop{a.x0 + 10 * kFixedOne, a.y0 + 10 * kFixedOne, a.x0 + 10 * kFixedOne + w, a.y0 + 10 * kFixedOne + h};
    page->ConstrainPageDrag(&onTop);
    const bool apart = onTop.x0 >= a.x1 || onTop.x1 <= a.x0 || onTop.y0 >= a.y1 || onTop.y1 <= a.y0;
    EXPECT_TRUE(apart) << onTop.x0 / kFixedOne << "," << onTop.y0 / kFixedOne;
    EXPECT_EQ(onTop.x1 - onTop.x0, w);
    // Its lower-left corner 10 points right of and 10 above the other's
    // lower-right corner: the grid takes it to 612, 12 points off, and the
    // corner then takes it onto the other's.
    FixedRect near{a.x1 + 10 * kFixedOne, a.y0 + 10 * kFixedOne, a.x1 + 10 * kFixedOne + w, a.y0 + 10 * kFixedOne + h};
    page->ConstrainPageDrag(&near);
    EXPECT_EQ(near.x0, a.x1);
    EXPECT_EQ(near.y0, a.y0);
    page->ClearFreeSpace();
    EXPECT_FALSE(page->HasFreeSpace());
}

TEST_F(DocInfoPages, ADoubleClickChoosesThePageAndFitsTheViewToIt) {
    AddPlainPages(1);
    BlackBoard* board = GetAppBoard();
    auto* view = ObjectCast<GrafView>(board ? board->Lookup(MNameIntern("ActiveView")) : nullptr);
    ASSERT_NE(view, nullptr);
    Object* other = Pages()->At(0) == Current() ? Pages()->At(1) : Pages()->At(0);
    Mode(DocInfoAide::kModeWhole);
    const plat::Point at = CentreOf(other);
    const int32_t steps = Steps();
    Mouse(plat::Ev::ButtonDown, plat::VK_LBUTTON, at, plat::MK_LBUTTON);
    Mouse(plat::Ev::ButtonUp, plat::VK_LBUTTON, at, 0);
    Mouse(plat::Ev::ButtonDblClk, plat::VK_LBUTTON, at, plat::MK_LBUTTON);
    Mouse(plat::Ev::ButtonUp, plat::VK_LBUTTON, at, 0);
    EXPECT_EQ(Current(), other);
    EXPECT_EQ(Steps(), steps);
    FixedRect seen{};
    ASSERT_TRUE(view->GetVisibleDocRect(&seen));
    const FixedRect r = PageGetRect(other);
    const Fixed cx = Fixed((int64_t(seen.x0) + seen.x1) / 2), cy = Fixed((int64_t(seen.y0) + seen.y1) / 2);
    EXPECT_TRUE(cx > r.x0 && cx < r.x1 && cy > r.y0 && cy < r.y1)
        << "view centre " << cx / kFixedOne << "," << cy / kFixedOne;
}

}  // namespace docinfopages_test
