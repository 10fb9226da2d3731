// The inspector's Document tab in the running application on Qt's offscreen
// platform: choices and typed values on the sheet against the stored page,
// one undo step per change, refusals that bring back the stored values.
#include <gtest/gtest.h>

#include <string>

#include "Core/Db/Command.h"
#include "Core/Command/PageCmd.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Panels/DocInfo.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "platform/qt/testing.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/DialogDriver.h"

namespace docinfosheet_test {

using namespace iw;

// Turns points into 16.16 fixed point, rounded to the nearest unit. The cast cuts toward zero, so
// the half is added with the sign of the value: 0.01 gives 655.36 + 0.5, stored as 655.
constexpr Fixed F(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// The tests act through messages to the sheet's window and judge by two things outside it: the
// page stored under "CurrentPage" and the position of the document's command stack. The sheet's
// own texts are compared with those.
class DocInfoSheet : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        // A fatal failure inside the base call leaves just that call, so it is passed on here;
        // otherwise the lines below would run without an application.
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-docinfosheet", false));
        page = ObjectCast<DocInfo>(app->ShowPanel(classid::kDocInfo, true, true, true));
        ASSERT_NE(page, nullptr);
        sheet = ObjectCast<DocInfoAide>(page->PeekAide());
        ASSERT_NE(sheet, nullptr);
        w = sheet->Window();
        ASSERT_NE(w, 0u);
        // Errors raised while the document and panel came up are dropped, so a test counts its
        // own.
        ClearPendingErrors();
    }
    void TearDown() override {
        ClearPendingErrors();
        AppDocumentTest::TearDown();
    }
    // Fetched anew on every call, because a change or an undo can put another object under
    // "CurrentPage".
    Object* Current() { return doc->GetValue("CurrentPage"); }
    Fixed Width() { return GetTagFixed(Current(), tag::kPageWidth); }
    Fixed Height() { return GetTagFixed(Current(), tag::kPageHeight); }
    Fixed Bleed() { return GetTagFixed(Current(), tag::kPageBleed); }
    int32_t Kind() { return int32_t(GetTagInt(Current(), tag::kPageKind)); }
    // The absolute position depends on what the setup did, so tests take it first and compare the
    // difference.
    int32_t Steps() { return doc->GetCommandStack()->GetPosition(); }
    // The control's id travels twice, as the event's code and packed with the notification code in
    // the first parameter. Commands without a notification, such as Enter, pass 0.
    void Command(uint32_t id, uint32_t note) {
        plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, note), 0);
    }
    // Goes through the list as a user does: opened, selection moved, change announced. The
    // position counts from 0, so 1 is A4 and 9 is Custom.
    void Choose(int32_t position) {
        Command(DocInfoAide::kSizeList, plat::CBN_DROPDOWN);
        SetDlgComboSel(w, DocInfoAide::kSizeList, position);
        Command(DocInfoAide::kSizeList, plat::CBN_SELCHANGE);
    }
    void Enter() { Command(plat::IDOK, 0); }
    // Enter again with nothing changed is no step.
    void EnterUnchanged(const char* label) {
        const int32_t before = Steps();
        Enter();
        EXPECT_EQ(Steps(), before) << label;
    }
    // Typing adds no undo step of its own; the values are taken with the next Enter or orientation
    // click.
    void Type(uint32_t id, const char* text) { plat::setDlgItemText(w, id, text); }
    std::string Text(uint32_t id) { return plat::dlgItemText(w, id); }

    DocInfo* page = nullptr;
    DocInfoAide* sheet = nullptr;
    plat::WindowId w = 0;
};

// The cases share one document and each starts from the page the one before left. Those with
// position -1 keep the size chosen earlier, so they can't be reordered or dropped singly.
TEST_F(DocInfoSheet, SizesOrientationsAndClampsEachOneUndoStep) {
    struct Case {
        const char* label;
        int32_t position;  // size entry chosen, -1 none
        int32_t orientation;  // 0 leave, 1 portrait clicked, 2 landscape clicked
        const char* width;  // typed before Enter, null: not typed
        const char* height;
        const char* bleed;
        // The stored page kind, not the list position: entry 1 stores kind 4.
        int32_t kind;
        double wantWidth, wantHeight, wantBleed;
    };
    // The orientation click orders the two sides: 800 by 600 typed and portrait clicked gives 600
    // by 800. Limits are applied to single values: in the last case width 5 becomes 9 and bleed
    // 100 becomes 72, while height 700 stays.
    const Case cases[] = {
        {"web page turns landscape", 8, 0, nullptr, nullptr, nullptr, 12, 550, 400, 0},
        {"web page in portrait", -1, 1, nullptr, nullptr, nullptr, 12, 400, 550, 0},
        {"A4 landscape", 1, 2, nullptr, nullptr, nullptr, 4, 841.89, 595.28, 0},
        {"custom ordered by portrait", 9, 1, "800", "600", nullptr, 0, 600, 800, 0},
        {"custom in landscape", -1, 2, "800", "600", nullptr, 0, 800, 600, 0},
        {"side and bleed clamped", -1, 1, "5", "700", "100", 0, 9, 700, 72},
    };
    for (const Case& c : cases) {
        // Taken before the list is touched, so that choosing, typing and committing together must
        // amount to one step.
        const int32_t before = Steps();
        const std::string pageBefore = Text(DocInfoAide::kWidth) + "x" + Text(DocInfoAide::kHeight);
        if (c.position >= 0)
            Choose(c.position);
        if (c.width)
            Type(DocInfoAide::kWidth, c.width);
        if (c.height)
            Type(DocInfoAide::kHeight, c.height);
        if (c.bleed)
            Type(DocInfoAide::kBleed, c.bleed);
        // An orientation click commits the typed values too, so Enter is sent just for the cases
        // without one.
        if (c.orientation)
            Command(c.orientation == 2 ? DocInfoAide::kLandscape : DocInfoAide::kPortrait, plat::BN_CLICKED);
        else
            Enter();
        EXPECT_EQ(Kind(), c.kind) << c.label;
        // Sides may differ by a hundredth of a point, since sizes like 841.89 are rounded figures;
        // the bleed below has to match exactly.
        EXPECT_NEAR(Width(), F(c.wantWidth), F(0.01)) << c.label;
        EXPECT_NEAR(Height(), F(c.wantHeight), F(0.01)) << c.label;
        EXPECT_EQ(Bleed(), F(c.wantBleed)) << c.label;
        EXPECT_EQ(Steps(), before + 1) << c.label << " from " << pageBefore;
        EXPECT_EQ(sheet->IsLandscape(), c.wantWidth > c.wantHeight) << c.label;
        // Values brought within limits are corrected silently; 5 typed as a width raises no error.
        EXPECT_EQ(PendingErrorCount(), 0) << c.label;
        // Enter reads the shown texts back. A side rounded for display must not pass for a new
        // size and add a step.
        EnterUnchanged(c.label);
    }
    // One undo gives back the page before the last change.
    doc->UndoCommand();
    // The tolerance is 2 raw fixed units, not points. The undone case had turned 800 by 600
    // without bleed into 9 by 700 with 72, so both values must return.
    EXPECT_NEAR(Width(), F(800), 2);
    EXPECT_EQ(Bleed(), 0);
}

TEST_F(DocInfoSheet, APageReachingPastTheAreaIsRefusedAndTheStoredValuesShowAgain) {
    // Custom is the entry that opens the side fields for typing.
    Choose(9);
    const Fixed width = Width(), height = Height();
    // Kept as text, since the field has to return to exactly what it showed, units and digits
    // included.
    const std::string shownWidth = Text(DocInfoAide::kWidth);
    const int32_t before = Steps();
    ClearPendingErrors();
    Type(DocInfoAide::kWidth, "16000");
    Type(DocInfoAide::kHeight, "700");
    Command(DocInfoAide::kLandscape, plat::BN_CLICKED);
    // Fatal, because the next line reads entry 0.
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, kPageOutOfRange);
    // Neither side is stored: the height of 700 goes with the refused width, although a side of
    // that length is accepted elsewhere.
    EXPECT_EQ(Width(), width);
    EXPECT_EQ(Height(), height);
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Text(DocInfoAide::kWidth), shownWidth);
}

TEST_F(DocInfoSheet, TheSeparatorAndTheNamedSizesEntryKeepThePreviousSize) {
    Choose(1);
    // A page without a master page: its size can change, there is no master
    // page to edit, and the sides are typed only for a Custom size.
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(w, DocInfoAide::kSizeList)));
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, DocInfoAide::kEditMaster)));
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, DocInfoAide::kWidth)));
    const int32_t before = Steps();
    // Entry 10 is the separator. Picking it puts the selection back on entry 1.
    Choose(10);
    EXPECT_EQ(GetDlgComboSel(w, DocInfoAide::kSizeList), 1);
    // The named-sizes entry opens their dialog; Done leaves the size.
    bool opened = false;
    // Choosing the entry runs a modal dialog and doesn't return until it closes, so the first
    // callback has to find and close the dialog from inside that run.
    fwtest::RunWithDialogDriver(
        "DocInfoSizesDriver",
        [&] {
            for (plat::WindowId d : plat::topLevels())
                if (!opened && plat::isDialog(d) && plat::isVisible(d) && plat::text(d) == "Custom Page Sizes") {
                    // The callback can run again before the dialog is gone; the flag keeps it from
                    // posting a second command.
                    opened = true;
                    plat::post(d, plat::Ev::Command, 110, 110, 0);
                }
        },
        [&] {
            plat::testing::ExpectModalRuns driven;
            Choose(11);
        });
    EXPECT_TRUE(opened);
    EXPECT_EQ(GetDlgComboSel(w, DocInfoAide::kSizeList), 1);
    EXPECT_EQ(Steps(), before);
    // Kinds 1 and 3 show as Letter and A4.
    for (auto [kind, position] : {std::pair{1, 6}, std::pair{3, 1}}) {
        // The clone differs from the page in its kind alone, so the entry shown must come from the
        // kind and not from the sides.
        OPtr<Object> copy(Current()->Clone());
        PutTagInt(copy.get(), tag::kPageKind, kind);
        Object* old = Current();
        // Holds the page while the clone takes its place on the board, as the page is put back
        // afterwards.
        OPtr<Object> keep(old);
        doc->SetValue("CurrentPage", copy.get());
        EXPECT_EQ(GetDlgComboSel(w, DocInfoAide::kSizeList), position) << kind;
        doc->SetValue("CurrentPage", old);
    }
}

TEST_F(DocInfoSheet, TheTabShownAgainGivesTheKeyboardToTheOverview) {
    const plat::WindowId overview = plat::dlgItem(w, DocInfoAide::kOverview);
    ASSERT_NE(overview, 0u);
    plat::setFocus(plat::dlgItem(w, DocInfoAide::kResolution));
    // Had the focus not left the overview first, the last check would pass without the sheet doing
    // anything.
    ASSERT_NE(plat::focus(), overview);
    // The sheet is already showing, so it's told that it is hidden before it's told that it is
    // shown.
    plat::send(w, plat::Ev::ShowWindow, 0, 0, 0);
    plat::send(w, plat::Ev::ShowWindow, 0, 1, 0);
    EXPECT_EQ(plat::focus(), overview);
}

TEST_F(DocInfoSheet, TheResolutionIsEvaluatedAndKeptWithinItsLimits) {
    // Sums are worked out before the limits apply: 300+50 is stored as 350, 20000 comes down to
    // 8000 and 10 goes up to 72. The stored value is text.
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"300+50", "350"}, {"20000", "8000"}, {"10", "72"}, {"600", "600"}};
    for (const auto& c : cases) {
        Type(DocInfoAide::kResolution, c.typed);
        Command(DocInfoAide::kResolution, plat::CBN_EDITCHANGE);
        Enter();
        auto* stored = ObjectCast<MString>(doc->GetValue("TargetResolution"));
        ASSERT_NE(stored, nullptr) << c.typed;
        EXPECT_EQ(stored->GetText(), c.stored) << c.typed;
        // The field shows the result, no longer the expression typed.
        EXPECT_EQ(Text(DocInfoAide::kResolution), c.stored) << c.typed;
    }
}

TEST_F(DocInfoSheet, NamedSizesAreListedAndApplied) {
    MList* sizes = doc->AccessBlock()->GetCustomPageSizes();
    ASSERT_NE(sizes, nullptr);
    // The entry built from 300 and 200 gives a page 200 wide and 300 high.
    OPtr<MString> named(NewMString(FormatCustomPageSize(300, 200, "Card")));
    sizes->Append(named.get());
    // The entry was appended straight to the list, so the panel is told of its document again to
    // fill the size list. The new entry then stands at 12, behind the separator and the dialog
    // entry.
    page->Notify(MNameIntern("CurrentDocMan"), doc);
    const int32_t before = Steps();
    Choose(12);
    Enter();
    EXPECT_EQ(Kind(), kPaperCustom);
    // Compares pointers: the page refers to the very entry in the list, not to a copy of its text.
    EXPECT_EQ(GetTagObject(Current(), tag::kPageCustomPaper), named.get());
    EXPECT_EQ(Width(), F(200));
    EXPECT_EQ(Height(), F(300));
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(GetDlgComboSel(w, DocInfoAide::kSizeList), 12);
}

}  // namespace docinfosheet_test

namespace docinfosheet_test {

TEST_F(DocInfoSheet, AnEmptyPageIsRemovedWithoutAskingTheOnlyPageNever) {
    auto pages = [&] {
        auto* list = ObjectCast<MList>(doc->GetValue("PageList"));
        return list ? list->Count() : 0;
    };
    ASSERT_EQ(pages(), 1);
    // The only page: nothing happens.
    const int32_t before = Steps();
    Command(DocInfoAide::kRemovePageItem, 0);
    EXPECT_EQ(pages(), 1);
    EXPECT_EQ(Steps(), before);
    // 16092 points in 16.16 are about 1.05 billion, which still fits a signed 32-bit value.
    FixedRect area{0, 0, 16092 * kFixedOne, 16092 * kFixedOne};
    AddPagesCmd(doc, nullptr, 1, 1, 612 * kFixedOne, 792 * kFixedOne, 0, false, &area, nullptr);
    ASSERT_EQ(pages(), 2);
    // Read after the page was added, so that a step made by adding isn't counted as the removal's.
    const int32_t added = Steps();
    // An empty page goes at once (no question waits here), as one step.
    Command(DocInfoAide::kRemovePageItem, 0);
    EXPECT_EQ(pages(), 1);
    EXPECT_EQ(Steps(), added + 1);
    doc->UndoCommand();
    EXPECT_EQ(pages(), 2);
}

}  // namespace docinfosheet_test

namespace docinfosheet_test {

TEST_F(DocInfoSheet, OtherUnitsShowTheSameSidesAndReadThemBack) {
    auto* units = ObjectCast<UnitHandler>(doc->GetValue("Units"));
    ASSERT_NE(units, nullptr);
    // A clone is changed and then set as the document's value, so the sheet hears of new units
    // through the board.
    OPtr<UnitHandler> inches(static_cast<UnitHandler*>(units->Clone()));
    inches->SetUnits(3);
    // The origin is off zero on purpose: were it taken off the 612-point width, 512 points would
    // show as about 7.1 inches instead of 8.5.
    inches->SetOrigin(100 * kFixedOne, 50 * kFixedOne);
    doc->SetValue("Units", inches.get());
    EXPECT_EQ(Text(DocInfoAide::kWidth).substr(0, 3), "8.5") << Text(DocInfoAide::kWidth);
    EXPECT_EQ(Text(DocInfoAide::kHeight).substr(0, 2), "11") << Text(DocInfoAide::kHeight);
    // A Custom page typed in inches is stored in points; the ruler origin
    // plays no part in a side.
    Choose(9);
    Type(DocInfoAide::kWidth, "5");
    Type(DocInfoAide::kHeight, "7");
    Command(DocInfoAide::kPortrait, plat::BN_CLICKED);
    // 5 x 72 is 360 and 7 x 72 is 504. Portrait leaves the order alone, as the width is already
    // the shorter side.
    EXPECT_NEAR(Width(), F(360), F(0.01));
    EXPECT_NEAR(Height(), F(504), F(0.01));
}

}  // namespace docinfosheet_test
