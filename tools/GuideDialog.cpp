/*
 * Shows the guides of one page in a modal list and turns OK into a single guides command.
 * RunGuidesDialog builds a Run on its own stack; its address travels through the dialog's init
 * parameter into a window property, where Proc finds it again for later messages. ListPageGuides
 * fixes the order of the entries, and Proc adds them to the list box in that order, so a list row
 * is also an index into the entries. Positions are held in page coordinates and turned to the
 * ruler origin only when shown or read.
 */
#include "tools/GuideDialog.h"

#include <limits>

#include "Core/Command/LockCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/UnitHandler.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/MApp.h"
#include "Win/View/GrafView.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"
#include "tools/GuideTools.h"
#include "tools/OriginTool.h"

namespace iw {

namespace guidedialog_detail {

struct Run {
    DocMan* doc = nullptr;
    Object* page = nullptr;
    std::vector<GuideDialogEntry> entries;
    // Index into entries and list row at once. The value -1 means no choice, which is also what
    // the list box takes to clear its selection and answers when it has none.
    int32_t chosen = -1;
};

const UnitHandler* Units(DocMan* doc) {
    return doc ? ObjectCast<UnitHandler>(doc->GetValue("Units")) : nullptr;
}

// A vertical guide is a line of constant x, so it is measured from the origin's x; a horizontal
// one from its y.
Fixed OriginFor(Object* page, bool vertical) {
    const FixedPoint origin = PageRulerOrigin(page);
    return vertical ? origin.x : origin.y;
}

// Without a unit handler the plain number is written with six decimals, so 1.5 gives 1.500000.
std::string MeasureText(Fixed value, const UnitHandler* units) {
    if (units)
        return units->FormatValue(value, false);
    return std::to_string(FixedToDouble(value));
}

void ShowChosen(plat::WindowId dialog, Run& run) {
    if (run.chosen < 0 || run.chosen >= int32_t(run.entries.size())) {
        plat::setDlgItemText(dialog, kGuidePositionItem, "");
        return;
    }
    const GuideDialogEntry& e = run.entries[size_t(run.chosen)];
    // A vertical guide at x 100 with the origin at x 20 is shown as 80, before conversion to the
    // document's unit.
    plat::setDlgItemText(dialog, kGuidePositionItem,
                         MeasureText(e.position - OriginFor(run.page, e.vertical), Units(run.doc)));
}

// OK: the chosen guide moves to the field's position (from the ruler
// origin), one guides command; nothing when it does not move.
void Apply(plat::WindowId dialog, Run& run) {
    // With nothing chosen OK changes nothing.
    if (run.chosen < 0 || run.chosen >= int32_t(run.entries.size()))
        return;
    const GuideDialogEntry& e = run.entries[size_t(run.chosen)];
    constexpr Fixed kFar = 32000 * kFixedOne;
    const Fixed typed = ReadItemMeasure(dialog, kGuidePositionItem, -kFar, kFar, Units(run.doc), 2);
    // The reverse of ShowChosen: 80 typed with the origin at 20 gives page position 100.
    const Fixed at = typed + OriginFor(run.page, e.vertical);
    // A position off the page would take the guide away; the dialog only
    // moves guides, so such a position leaves the guide where it is.
    Fixed x = e.vertical ? at : kGuideNone, y = e.vertical ? kGuideNone : at;
    // The test gets copies by pointer, with kGuideNone on the axis the guide does not use; the
    // command below is built from the unchanged position.
    if (!GuideInsidePage(PageGetRect(run.page), e.vertical, &x, &y)) {
        plat::beep();
        return;
    }
    auto* group = ObjectCast<Element>(PageGetGuideGroup(run.page));
    // The entry's index names the guide to move, where GuideTool passes -1 for a new one.
    OPtr<GuidesCmd> command(GuidesCmd::Create(run.doc, GetCommandName(kGuideCommandItem), group,
                                              e.vertical ? at : kGuideNone, e.vertical ? kGuideNone : at, e.index,
                                              e.vertical));
    if (command)
        run.doc->DoCommand(command.get());
}

intptr_t Proc(plat::Event& e) {
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog: {
                auto* run = reinterpret_cast<Run*>(e.lparam);
                // Stored before the list is filled, because the Command case reaches the Run only
                // through this property.
                plat::setProp(e.window, "IWGuidesDialogRun", e.lparam);
                RestoreWindowPos(e.window, kGuidesDialogPosition);
                ModalDisableWindows(e.window, true);
                for (const GuideDialogEntry& entry : run->entries) {
                    const std::string text = GuideEntryText(entry, run->doc, run->page);
                    // The list box must keep the order of insertion: its row number is used
                    // directly as an index into entries.
                    plat::sendDlgItem(e.window, kGuideListItem, plat::Ev::Control, plat::LB_ADDSTRING, 0,
                                      reinterpret_cast<intptr_t>(text.c_str()));
                }
                plat::sendDlgItem(e.window, kGuideListItem, plat::Ev::Control, plat::LB_SETCURSEL,
                                  static_cast<uintptr_t>(run->chosen), 0);
                // Setting the selection by message sends no LBN_SELCHANGE, so the field has to be
                // filled by hand here.
                ShowChosen(e.window, *run);
                return 1;
            }
            case plat::Ev::Command: {
                auto* run = reinterpret_cast<Run*>(plat::prop(e.window, "IWGuidesDialogRun"));
                // A command that arrives before InitDialog has stored the property finds no Run
                // and gets the default handling.
                if (!run)
                    return CancelOrKeepPosition(e, kGuidesDialogPosition);
                if (e.code == plat::IDOK) {
                    // The dialog ends with IDOK whether or not Apply ran a command. An
                    // ExceptionRec thrown by Apply skips the end, so the error is posted and the
                    // dialog stays open.
                    Apply(e.window, *run);
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                if (e.code == kGuideListItem && plat::hiWord(e.wparam) == plat::LBN_SELCHANGE) {
                    run->chosen = static_cast<int32_t>(
                        plat::sendDlgItem(e.window, kGuideListItem, plat::Ev::Control, plat::LB_GETCURSEL, 0, 0));
                    // This overwrites text typed for the guide chosen before; only the guide
                    // chosen at OK is moved.
                    ShowChosen(e.window, *run);
                    return 1;
                }
                return CancelOrKeepPosition(e, kGuidesDialogPosition);
            }
            case plat::Ev::Destroy:
                plat::removeProp(e.window, "IWGuidesDialogRun");
                return CancelOrKeepPosition(e, kGuidesDialogPosition);
            default:
                return CancelOrKeepPosition(e, kGuidesDialogPosition);
        }
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, GetCommandName(kGuideCommandItem));
        return 0;
    }
}

}  // namespace guidedialog_detail

std::vector<GuideDialogEntry> ListPageGuides(Object* page) {
    std::vector<GuideDialogEntry> out;
    auto* group = ObjectCast<Element>(page ? PageGetGuideGroup(page) : nullptr);
    auto* guides = ObjectCast<Guides>(page ? PageGetGuides(page) : nullptr);
    // A null page leaves both pointers null, so the loop does not run and the list is empty.
    for (int32_t i = 0; group && guides && i < CountGuides(group); ++i) {
        Element* figure = FindNthGuide(group, i);
        int32_t type = -1;
        Fixed position = 0;
        if (!figure)
            continue;
        GetGuideInfo(figure, nullptr, &position, nullptr, &type);
        // Type 0 is a vertical guide and 1 a horizontal one. The starting value -1 also drops a
        // figure whose type was not filled in.
        if (type != 0 && type != 1)
            continue;
        // The lookup goes by position and direction alone, so it cannot tell apart two guides that
        // share both.
        const int32_t index = guides->FindGuide(position, type == 0);
        if (index < 0)
            continue;
        out.push_back(GuideDialogEntry{figure, index, type == 0, position});
    }
    return out;
}

std::string GuideEntryText(const GuideDialogEntry& entry, DocMan* doc, Object* page) {
    using namespace guidedialog_detail;
    return std::string(entry.vertical ? "Vertical" : "Horizontal") + "\t" +
           MeasureText(entry.position - OriginFor(page, entry.vertical), Units(doc));
}

intptr_t RunGuidesDialog(GrafView* view, Element* guide) {
    using namespace guidedialog_detail;
    Run run;
    run.doc = view ? view->GetDocMan() : GetCurrentDocMan();
    if (!run.doc)
        return 0;
    Element* group = nullptr;
    Object* page = nullptr;
    // The guide's own page wins; without a guide, or when its page is not found, the page of the
    // ruler origin is listed.
    if (!guide || !FindPageOfGuide(guide, &group, &page) || !page)
        page = RulerOriginPage(run.doc);
    if (!page)
        return 0;
    run.page = page;
    run.entries = ListPageGuides(page);
    // Entries hold no null figure, so a null guide matches none and the dialog opens without a
    // choice.
    for (size_t i = 0; i < run.entries.size(); ++i)
        if (run.entries[i].figure == guide)
            run.chosen = static_cast<int32_t>(i);
    MApp* app = GetCurrentAide();
    // Passing the address of a local works because the call is modal and returns before run goes
    // out of scope.
    return RunResourceDialog(kGuidesDialog, app ? app->GetFrameWindow() : 0, reinterpret_cast<intptr_t>(&run), Proc);
}

}  // namespace iw
