/*
 * Runs the guides dialog and its two sub-dialogs, one for a guide's location and one for adding a
 * series of guides. RunGuidesDialog builds a Run on its stack and publishes it through g_run,
 * which is how the dialog procedures reach the manager, the unit handler and the page shown. User
 * actions change the manager's entries, and FillList then rebuilds the list box and run.items from
 * them. A list box index, an index in run.items and a listed entry's index mean the same guide, so
 * the three have to stay in step. Only OK in the main dialog turns the entries into a document
 * command.
 */
#include "Win/Panels/GuideDialogs.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/Guides.h"
#include "Core/Object/MName.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Db/Pages.h"
#include "Core/Object/MList.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "Win/Panels/GuideDialogMgr.h"
#include "Win/View/GrafView.h"
#include "Win/View/ViewCommands.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "tools/GuideTools.h"
#include "tools/OriginTool.h"

namespace iw {

namespace guidesdialog_detail {

// The values of one listed guide, as the list item carries them.
struct Item {
    int16_t type = 0;
    Fixed position = 0;
    // Not editable in the location dialog; carried along so that EditMarked gets the entry's own
    // scale back.
    Fixed scale = 0;
    OPtr<Object> color;
};

// The state of one run of the guides dialog, shared with its sub-dialogs.
struct Run {
    DocMan* doc = nullptr;
    OPtr<GuideDialogMgr> manager;
    OPtr<UnitHandler> units;  // the view's handler copied; origin per page
    int16_t page = 0;
    // The guide to select on opening, or null. Not retained; it is only compared with the entries'
    // paths.
    Element* preselect = nullptr;
    std::vector<Item> items;
    // Zero until the main dialog initialises; the series dialog refills the list through it.
    plat::WindowId dialog = 0;
};

// Points at the stack object in RunGuidesDialog and is non-null only while the main dialog runs,
// so it also blocks a second run. The dialog procedures test it before use.
Run* g_run = nullptr;

// The axis number the unit handler takes: 1 for y, 0 for x. Anything not horizontal, a path guide
// included, gives 0.
int32_t AxisOf(int16_t type) {
    return type == kGuideHorizontal ? 1 : 0;
}

// The result is the list box's own answer, so its meaning depends on the message sent.
intptr_t SendList(plat::WindowId dialog, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return plat::sendDlgItem(dialog, kGuideList, plat::Ev::Control, message, wparam, lparam);
}

void EnableItem(plat::WindowId dialog, uint32_t id, bool on) {
    if (plat::WindowId item = plat::dlgItem(dialog, id))
        plat::enable(item, on);
}

void ShowItem(plat::WindowId dialog, uint32_t id, bool on) {
    if (plat::WindowId item = plat::dlgItem(dialog, id))
        plat::show(item, on ? plat::SW_SHOW : plat::SW_HIDE);
}

// The page chosen in the manager, the handler's ruler origin moved to it.
int16_t SelectPage(Run& run, int32_t index) {
    // The manager clamps the index. Without pages it answers -1, PageAt then gives null and the
    // ruler origin stays where it was. Going through here rather than straight to the manager
    // keeps displayed and typed coordinates relative to the chosen page.
    const int16_t used = run.manager->SelectPage(index);
    if (Object* page = run.manager->PageAt(used); page && run.units) {
        const FixedPoint origin = PageRulerOrigin(page);
        run.units->SetOrigin(origin.x, origin.y);
    }
    return used;
}

// Asks for the count first, then has the list box fill a buffer of that size. A count of 0 or a
// negative error answer gives an empty vector.
std::vector<int32_t> SelectedItems(plat::WindowId dialog) {
    const auto n = static_cast<int32_t>(SendList(dialog, plat::LB_GETSELCOUNT, 0, 0));
    std::vector<int32_t> out;
    if (n <= 0)
        return out;
    out.resize(size_t(n));
    const auto got = static_cast<int32_t>(
        SendList(dialog, plat::LB_GETSELITEMS, uintptr_t(n), reinterpret_cast<intptr_t>(out.data())));
    // The second answer may be an error or a smaller number; clamping it keeps the vector to
    // indexes really written.
    out.resize(size_t(std::clamp(got, 0, n)));
    return out;
}

void EnableListButtons(plat::WindowId dialog, Run& run) {
    const std::vector<int32_t> selected = SelectedItems(dialog);
    // Editing needs exactly one selected guide that has a position, so a path guide disables it.
    // Release and remove accept a selection of any size and type.
    const bool one = selected.size() == 1 && selected[0] >= 0 && selected[0] < int32_t(run.items.size()) &&
                     run.items[size_t(selected[0])].type != kGuidePathType;
    EnableItem(dialog, kGuideEdit, one);
    EnableItem(dialog, kGuideRelease, !selected.empty());
    EnableItem(dialog, kGuideRemove, !selected.empty());
}

// Lists the guides of the wanted page when the manager can choose it.
bool FillList(plat::WindowId dialog, Run& run, int32_t wanted) {
    // SelectPage clamps, so a different answer means the wanted page does not exist; the list and
    // run.page are then left as they are.
    if (SelectPage(run, wanted) != wanted)
        return false;
    run.page = static_cast<int16_t>(wanted);
    SendList(dialog, plat::LB_RESETCONTENT, 0, 0);
    run.items.clear();
    const GuidePageRecord* record = run.manager->Record(wanted);
    // GetEntry reads the listed entries of the manager's current page, which is why the page had
    // to be chosen first. Pending entries lie after the listed ones and are not shown.
    for (int32_t i = 0; record && i < record->listed; ++i) {
        Item item;
        Object* color = nullptr;
        bool marked = false;
        run.manager->GetEntry(i, &item.type, &item.position, &item.scale, &color, &marked);
        item.color = color;
        const std::string text = GuideItemText(item.type, item.position, run.units.get());
        SendList(dialog, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
        // Marks live in the manager and outlast a rebuild of the list, so a guide still marked
        // shows as selected again.
        if (marked)
            SendList(dialog, plat::LB_SETSEL, 1, i);
        run.items.push_back(std::move(item));
    }
    int16_t shown = 0;
    run.manager->GetPageSize(&shown, nullptr, nullptr);
    // The field counts pages from 1, the manager from 0.
    plat::setDlgItemInt(dialog, kGuidePageField, shown + 1, true);
    plat::invalidate(plat::dlgItem(dialog, kGuideList), static_cast<const plat::Rect*>(nullptr), true);
    return true;
}

// Field 101 as a page index, corrected into the document's pages.
int32_t PageFromField(plat::WindowId dialog, Run& run, bool correct) {
    // With 3 pages, a typed 9 becomes 3 and returns index 2; a typed 0 becomes 1 and returns index
    // 0. A field that holds no number returns the page already shown and is left as typed.
    bool ok = false;
    const int32_t typed = plat::dlgItemInt(dialog, kGuidePageField, &ok, true);
    const int32_t count = run.manager->PageCount();
    if (!ok)
        return run.page;
    const int32_t shown = std::clamp(typed, 1, std::max(count, 1));
    // Writing only on a difference matters because setting the field can raise another EN_CHANGE;
    // the corrected number then passes unchanged and the exchange ends.
    if (correct && shown != typed)
        plat::setDlgItemInt(dialog, kGuidePageField, shown, true);
    return shown - 1;
}

// An unchanged page is not refilled, so leaving the field without a new number keeps the list's
// selection.
void PageStep(plat::WindowId dialog, Run& run) {
    const int32_t page = PageFromField(dialog, run, true);
    if (page != run.page)
        FillList(dialog, run, page);
}

void MarkSelection(plat::WindowId dialog, Run& run) {
    // Only what is selected now is marked: an added guide left marked by an
    // earlier release would otherwise be taken by the next removal too.
    const GuidePageRecord* record = run.manager->Record(run.page);
    for (int32_t i = 0; record && i < record->listed; ++i)
        run.manager->Unmark(i);
    // Marks are set after the clearing loop, and from the list box's selection, so this has to run
    // before the list is emptied.
    for (int32_t i : SelectedItems(dialog))
        run.manager->Mark(i);
}

void ReleaseOrRemove(plat::WindowId dialog, Run& run, bool release) {
    // The selection exists only in the list box and the reset below destroys it, so it is moved
    // into the manager's marks first.
    MarkSelection(dialog, run);
    SendList(dialog, plat::LB_RESETCONTENT, 0, 0);
    run.items.clear();
    if (release)
        run.manager->ReleaseMarked();
    else
        run.manager->RemoveMarked();
    // Entries leaving the list shift the later ones down, so the list and run.items are rebuilt
    // instead of patched.
    FillList(dialog, run, run.page);
    if (!run.items.empty()) {
        // Selecting from code sends no LBN_SELCHANGE, so the buttons have to be updated by hand
        // afterwards.
        SendList(dialog, plat::LB_SETSEL, 1, 0);
        EnableListButtons(dialog, run);
    } else {
        for (uint32_t id : {kGuideRelease, kGuideRemove, kGuideEdit})
            EnableItem(dialog, id, false);
    }
}

intptr_t LocationProc(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog: {
            auto* item = reinterpret_cast<Item*>(e.lparam);
            // The item pointer arrives only with this message; the window property hands it to the
            // later ones. It points at a local of EditSelected, which outlives the dialog.
            plat::setProp(e.window, "IWGuideLocationItem", e.lparam);
            OpenOptionDialog(e.window, kGuideLocationPosition);
            // The current value is shown in the same units and along the same axis that OK reads
            // it back with, measured from the page's ruler origin.
            SetDlgItemMeasure(e.window, kGuideLocationField, item->position, g_run ? g_run->units.get() : nullptr,
                              AxisOf(item->type));
            return 1;
        }
        case plat::Ev::Command:
            if (e.code == plat::IDOK) {
                if (auto* item = reinterpret_cast<Item*>(plat::prop(e.window, "IWGuideLocationItem"))) {
                    const Fixed at = GetDlgItemMeasure(e.window, kGuideLocationField,
                                                       g_run ? g_run->units.get() : nullptr, AxisOf(item->type));
                    // A guide is drawn only across its page: a position off
                    // the page would hide it, so the dialog stays open.
                    Object* page = g_run ? g_run->manager->PageAt(g_run->page) : nullptr;
                    const FixedRect rect = page ? PageGetRect(page) : FixedRect{};
                    const bool horizontal = item->type == kGuideHorizontal;
                    // A horizontal guide is checked against y, a vertical one against x, and both
                    // edges count as on the page. With y from 0 to 792, a horizontal guide at 792
                    // is accepted while 793 beeps. Without a page the check is skipped.
                    if (page && (at < (horizontal ? rect.y0 : rect.x0) || at > (horizontal ? rect.y1 : rect.x1))) {
                        plat::beep();
                        return 1;
                    }
                    // This changes the caller's copy; EditSelected passes it on to the manager
                    // only when the dialog ends with OK.
                    item->position = at;
                }
                CommitOptionDialog(e.window);
                return 1;
            }
            return OptionDialogRest(e, kGuideLocationPosition);
        case plat::Ev::Destroy:
            plat::removeProp(e.window, "IWGuideLocationItem");
            return OptionDialogRest(e, kGuideLocationPosition);
        default:
            return OptionDialogRest(e, kGuideLocationPosition);
    }
}

void EditSelected(plat::WindowId dialog, Run& run) {
    const std::vector<int32_t> selected = SelectedItems(dialog);
    if (selected.size() != 1 || selected[0] < 0 || selected[0] >= int32_t(run.items.size()))
        return;
    const int32_t index = selected[0];
    // The dialog edits a copy, so cancelling leaves both run.items and the manager's entry
    // untouched.
    Item block = run.items[size_t(index)];
    // A path guide has no single position to edit. The button is disabled for it, but a double
    // click in the list still gets here.
    if (block.type != kGuideVertical && block.type != kGuideHorizontal)
        return;
    if (RunOptionDialog(kGuideLocationDialog, reinterpret_cast<intptr_t>(&block), &LocationProc) !=
        kOptionDialogOK)
        return;
    run.manager->Mark(index);
    run.manager->EditMarked(block.type, block.position, block.scale, block.color.get());
    run.manager->Unmark(index);
    // Keeps the cached item equal to the manager's entry, since the next edit starts from
    // run.items.
    run.items[size_t(index)] = block;
    const std::string text = GuideItemText(block.type, block.position, run.units.get());
    // A list box has no message to replace a string, so the item is deleted and inserted again at
    // the same index. That drops its selection, which the last call restores.
    SendList(dialog, plat::LB_DELETESTRING, uintptr_t(index), 0);
    SendList(dialog, plat::LB_INSERTSTRING, uintptr_t(index), reinterpret_cast<intptr_t>(text.c_str()));
    SendList(dialog, plat::LB_SETSEL, 1, index);
}

// --- The series dialog

Fixed PageEdge(Object* page, bool horizontal) {
    // The low edge of the page along the axis on which the guide's position is measured: y for
    // horizontal guides, x for vertical ones. 0 without a page.
    return page ? GetTagFixed(page, horizontal ? tag::kPageY : tag::kPageX) : 0;
}

// Proposes the whole page as the series range: a page starting at y 100 with height 792 gives 100
// and 892 for horizontal guides. Switching the direction calls this again and replaces ends
// already typed.
void ShowSeriesEnds(plat::WindowId dialog, Run& run, bool horizontal) {
    Object* page = run.manager->PageAt(run.manager->CurrentPage());
    Fixed width = 0, height = 0;
    run.manager->GetPageSize(nullptr, &width, &height);
    const Fixed low = PageEdge(page, horizontal);
    const int32_t axis = horizontal ? 1 : 0;
    SetDlgItemMeasure(dialog, kAddStart, low, run.units.get(), axis);
    SetDlgItemMeasure(dialog, kAddEnd, low + (horizontal ? height : width), run.units.get(), axis);
}

void ShowSeriesKind(plat::WindowId dialog) {
    const bool byCount = plat::isDlgButtonChecked(dialog, kAddByCount) == plat::BST_CHECKED;
    ShowItem(dialog, kAddCount, byCount);
    ShowItem(dialog, kAddDistance, !byCount);
    bool ok = false;
    const int32_t count = plat::dlgItemInt(dialog, kAddCount, &ok, true);
    // A series of one guide uses its start alone, so the end is shown by count only from 2 up. An
    // empty or unreadable count hides it as well; by distance it is always shown.
    ShowItem(dialog, kAddEnd, !byCount || (ok && count >= 2));
    ShowItem(dialog, kAddEndLabel, !byCount || (ok && count >= 2));
    EnableItem(dialog, kAddEnd, !byCount || (ok && count > 1));
}

// An empty or unreadable field gives the fallback, so callers need no error path of their own.
int32_t FieldInt(plat::WindowId dialog, uint32_t id, int32_t fallback) {
    bool ok = false;
    const int32_t value = plat::dlgItemInt(dialog, id, &ok, true);
    return ok ? value : fallback;
}

intptr_t SeriesProc(plat::Event& e) {
    Run* run = g_run;
    switch (e.kind) {
        case plat::Ev::InitDialog: {
            OpenOptionDialog(e.window, kAddGuidesDialogPosition);
            if (!run)
                return 1;
            const auto page = static_cast<int32_t>(e.lparam);
            // Comes before the fields are filled: the page size and the ruler origin used by
            // ShowSeriesEnds belong to the page chosen here.
            SelectPage(*run, page);
            plat::checkRadioButton(e.window, kAddHorizontal, kAddVertical, kAddHorizontal);
            plat::checkRadioButton(e.window, kAddByCount, kAddByDistance, kAddByCount);
            plat::setDlgItemInt(e.window, kAddCount, 1, true);
            plat::setDlgItemInt(e.window, kAddFirstPage, page + 1, true);
            plat::setDlgItemInt(e.window, kAddLastPage, page + 1, true);
            ShowSeriesEnds(e.window, *run, true);
            ShowSeriesKind(e.window);
            // Remembers the starting page for OK, which has to turn the typed positions into
            // offsets from that page's edge.
            plat::setProp(e.window, "IWAddGuidesPage", e.lparam);
            return 1;
        }
        case plat::Ev::Command: {
            if (!run)
                return OptionDialogRest(e, kAddGuidesDialogPosition);
            const uint32_t note = plat::hiWord(e.wparam);
            if ((e.code == kAddHorizontal || e.code == kAddVertical) && note == plat::BN_CLICKED) {
                plat::checkRadioButton(e.window, kAddHorizontal, kAddVertical, e.code);
                ShowSeriesEnds(e.window, *run, e.code == kAddHorizontal);
                return 1;
            }
            if ((e.code == kAddByCount || e.code == kAddByDistance) && note == plat::BN_CLICKED) {
                plat::checkRadioButton(e.window, kAddByCount, kAddByDistance, e.code);
                ShowSeriesKind(e.window);
                return 1;
            }
            if (e.code == kAddCount && note == plat::EN_CHANGE) {
                ShowSeriesKind(e.window);
                return 1;
            }
            if (e.code == plat::IDOK) {
                const auto from = static_cast<int32_t>(plat::prop(e.window, "IWAddGuidesPage"));
                GuideSeries series;
                series.horizontal = plat::isDlgButtonChecked(e.window, kAddHorizontal) == plat::BST_CHECKED;
                const int32_t axis = series.horizontal ? 1 : 0;
                // Fields count pages from 1. The fallback from + 1 cancels out, so an unreadable
                // field means the starting page. Numbers outside the document are clamped by
                // AddGuideSeries.
                series.firstPage = FieldInt(e.window, kAddFirstPage, from + 1) - 1;
                series.lastPage = FieldInt(e.window, kAddLastPage, from + 1) - 1;
                series.start = GetDlgItemMeasure(e.window, kAddStart, run->units.get(), axis);
                series.end = GetDlgItemMeasure(e.window, kAddEnd, run->units.get(), axis);
                series.byCount = plat::isDlgButtonChecked(e.window, kAddByCount) == plat::BST_CHECKED;
                series.count = FieldInt(e.window, kAddCount, 1);
                series.distance = GetDlgItemMeasure(e.window, kAddDistance, run->units.get(), -1);
                // The guides go straight into the manager's entries. Cancelling the main dialog
                // later discards them too.
                AddGuideSeries(run->manager.get(), from, series);
                SelectPage(*run, from);
                // Refills the list behind this dialog before it closes, which also makes the
                // starting page the one shown.
                if (run->dialog)
                    FillList(run->dialog, *run, from);
                CommitOptionDialog(e.window);
                return 1;
            }
            return OptionDialogRest(e, kAddGuidesDialogPosition);
        }
        case plat::Ev::Destroy:
            plat::removeProp(e.window, "IWAddGuidesPage");
            return OptionDialogRest(e, kAddGuidesDialogPosition);
        default:
            return OptionDialogRest(e, kAddGuidesDialogPosition);
    }
}

// --- The guides dialog

intptr_t GuidesProc(plat::Event& e) {
    Run* run = g_run;
    switch (e.kind) {
        case plat::Ev::InitDialog: {
            OpenOptionDialog(e.window, kGuidesDialogPosition);
            if (!run)
                return 1;
            run->dialog = e.window;
            // Comes before FindEntry, which searches only the manager's current page.
            FillList(e.window, *run, run->page);
            for (uint32_t id : {kGuideRelease, kGuideRemove, kGuideEdit})
                EnableItem(e.window, id, false);
            int32_t index = -1;
            int16_t type = 0;
            run->manager->FindEntry(run->preselect, &index, &type, nullptr, nullptr, nullptr, nullptr);
            if (run->preselect && index >= 0) {
                SendList(e.window, plat::LB_SETSEL, 1, index);
                EnableItem(e.window, kGuideEdit, type != kGuidePathType);
                EnableItem(e.window, kGuideRelease, true);
                EnableItem(e.window, kGuideRemove, true);
            }
            return 1;
        }
        case plat::Ev::Command: {
            if (!run)
                return OptionDialogRest(e, kGuidesDialogPosition);
            const uint32_t note = plat::hiWord(e.wparam);
            switch (e.code) {
                case kGuidePageField:
                    // Leaving the field loads the typed page. While typing, the number is only
                    // corrected, and only if the field has the focus, so the numbers FillList
                    // writes are not handled as input.
                    if (note == plat::EN_KILLFOCUS)
                        PageStep(e.window, *run);
                    else if (note == plat::EN_CHANGE &&
                             plat::focus() == plat::dlgItem(e.window, kGuidePageField))
                        PageFromField(e.window, *run, true);
                    return 1;
                case kGuidePreviousPage:
                case kGuideNextPage: {
                    if (note != plat::BN_CLICKED)
                        return 1;
                    const int32_t to = run->page + (e.code == kGuideNextPage ? 1 : -1);
                    // At the first or last page the step is ignored; there is no wrapping round.
                    if (to >= 0 && to < run->manager->PageCount())
                        FillList(e.window, *run, to);
                    return 1;
                }
                case kGuideList:
                    if (note == plat::LBN_DBLCLK)
                        EditSelected(e.window, *run);
                    else if (note == plat::LBN_SELCHANGE)
                        EnableListButtons(e.window, *run);
                    return 1;
                case kGuideRelease:
                case kGuideRemove:
                    if (note == plat::BN_CLICKED)
                        ReleaseOrRemove(e.window, *run, e.code == kGuideRelease);
                    return 1;
                case kGuideAdd:
                    if (note == plat::BN_CLICKED) {
                        // Converts the typed number to an index; 0 or less gives the first page,
                        // an unreadable field the page shown.
                        const int32_t page = std::max(0, FieldInt(e.window, kGuidePageField, run->page + 1) - 1);
                        // The result can be ignored because SeriesProc applies the series and
                        // refills the list itself on its own OK.
                        RunOptionDialog(kAddGuidesDialog, page, &SeriesProc);
                        plat::activate(e.window);
                    }
                    return 1;
                case kGuideEdit:
                    if (note == plat::BN_CLICKED)
                        EditSelected(e.window, *run);
                    return 1;
                default:
                    break;
            }
            if (e.code == plat::IDOK) {
                // OK in the page field takes the typed page; the dialog stays.
                if (plat::focus() == plat::dlgItem(e.window, kGuidePageField)) {
                    PageStep(e.window, *run);
                    return 1;
                }
                CommitOptionDialog(e.window);
                return 1;
            }
            return OptionDialogRest(e, kGuidesDialogPosition);
        }
        default:
            return OptionDialogRest(e, kGuidesDialogPosition);
    }
}

intptr_t EditGuidesCommand(GrafView* view, Element* guide) {
    return RunGuidesDialog(view, guide);
}

}  // namespace guidesdialog_detail

std::string GuideItemText(int16_t type, Fixed position, const UnitHandler* units) {
    // Picks the string's place in the resource list, which must keep the order path, horizontal,
    // vertical. A type that is neither path nor horizontal reads as vertical.
    const int32_t item = type == kGuidePathType ? 1 : type == kGuideHorizontal ? 2 : 3;
    std::string format = LoadListString(kGuideItemList, item);
    std::string value;
    // A path guide has no position to show, so value stays empty for it. Without a unit handler
    // the raw position is written with 4 decimals.
    if (type != kGuidePathType)
        value = units ? units->FormatCoord(guidesdialog_detail::AxisOf(type), position, true)
                      : FormatFixedDecimals(position, 4);
    // A string without a placeholder is used as it is; if the resource gave no text at all, the
    // bare value still identifies the guide. Only the first placeholder is filled.
    const size_t at = format.find("%s");
    if (at == std::string::npos)
        return format.empty() ? value : format;
    return format.replace(at, 2, value);
}

void AddGuideSeries(GuideDialogMgr* manager, int32_t fromPage, const GuideSeries& series) {
    if (!manager || manager->PageCount() == 0)
        return;
    const int32_t lastIndex = manager->PageCount() - 1;
    const int32_t first = std::clamp(series.firstPage, 0, lastIndex);
    // The lower bound is the clamped first page, so a reversed range shrinks to one page: first 4
    // and last 2 give page 4 alone.
    const int32_t last = std::clamp(series.lastPage, first, lastIndex);
    const bool horizontal = series.horizontal;
    // Widened before subtracting, because two far-apart Fixed values can differ by more than a
    // Fixed holds.
    const int64_t span = std::llabs(int64_t(series.end) - series.start);
    // The series runs from start towards end, whichever way round they
    // were typed.
    const int64_t direction = series.end < series.start ? -1 : 1;
    // From 100 to 400, a count of 4 gives a spacing of 100 and guides at 100, 200, 300 and 400; a
    // distance of 120 gives 3 guides at 100, 220 and 340, the rest left over. Count 1, or a
    // distance not above 0, gives a single guide at the start.
    int64_t n = 1, spacing = 0;
    if (series.byCount) {
        n = std::max<int64_t>(series.count, 1);
        spacing = n > 1 ? span / (n - 1) : 0;
    } else if (series.distance > 0) {
        spacing = series.distance;
        n = span / spacing + 1;
    }
    // Positions are kept relative to the page edge so the series sits at the same place on each
    // page. With the starting page's edge at 100, a start of 150 is an offset of 50, which on a
    // page starting at 900 becomes 950.
    const int64_t offset = int64_t(series.start) - guidesdialog_detail::PageEdge(manager->PageAt(fromPage), horizontal);
    for (int32_t p = first; p <= last; ++p) {
        // Choosing the page also reads its entries on a first visit, so it must come before the
        // room is computed from their counts. AddGuide adds to this current page as well.
        if (manager->SelectPage(p) != p)
            continue;
        const GuidePageRecord* record = manager->Record(p);
        // A page holds at most 32767 entries; a series beyond that stops.
        const int64_t room = 0x7FFF - 4 - (record ? record->listed + record->pending : 0);
        const int64_t here = int64_t(guidesdialog_detail::PageEdge(manager->PageAt(p), horizontal)) + offset;
        // On a full page room is 0 or negative and nothing is added; the following pages still get
        // their guides.
        for (int64_t k = 0; k < std::min(n, room); ++k) {
            // Computed in 64 bits and limited before the cast, so a large spacing cannot wrap
            // round. Guides past the limit end up on it.
            const int64_t at = std::clamp<int64_t>(here + direction * k * spacing, -kMaxPageCoordinate,
                                                   kMaxPageCoordinate);
            manager->AddGuide(horizontal ? kGuideHorizontal : kGuideVertical, kAddedGuideScale, Fixed(at), nullptr);
        }
    }
    // Puts the manager back on the caller's page, as the loop left it on the last one visited.
    manager->SelectPage(fromPage);
}

intptr_t RunGuidesDialog(GrafView* view, Element* guide) {
    using namespace guidesdialog_detail;
    DocMan* doc = view ? view->GetDocMan() : GetCurrentDocMan();
    // A run already in progress refuses another, since the dialog procedures can reach only one
    // through g_run.
    if (!doc || g_run)
        return 0;
    Run run;
    run.doc = doc;
    run.manager = GuideDialogMgr::Create(doc);
    if (run.manager->PageCount() == 0)
        return 0;
    // A clone, because SelectPage moves the handler's origin from page to page and the document's
    // own handler must not follow. Without one, run.units stays null and the list shows plain
    // decimals.
    if (auto* units = ObjectCast<UnitHandler>(doc->GetValue("Units")))
        run.units = static_cast<UnitHandler*>(units->Clone());
    run.preselect = guide;
    // The page of a double-clicked guide, else the current page.
    Element* group = nullptr;
    Object* guidePage = nullptr;
    Object* current = nullptr;
    // Opening on the guide's own page is what lets the dialog find and select it, as only the
    // entries of the page shown are searched.
    if (guide && FindPageOfGuide(guide, &group, &guidePage) && guidePage)
        current = guidePage;
    else
        current = RulerOriginPage(doc);
    MList* pages = ObjectCast<MList>(doc->GetValue("PageList"));
    // A page missing from the list, or no page at all, falls back to index 0.
    run.page = static_cast<int16_t>(std::max(0, pages && current ? pages->IndexOf(current) : 0));
    SelectPage(run, run.page);
    g_run = &run;
    const intptr_t end = RunOptionDialog(kGuidesDialog, 0, &GuidesProc);
    // Cleared before the command is built and carried out, so by then the dialog counts as closed.
    g_run = nullptr;
    // With any other result the manager is dropped together with its working copy, and the
    // document keeps its guides as they were.
    if (end == kOptionDialogOK) {
        try {
            OPtr<AssocCmd> command = run.manager->BuildCommand(doc, GetCommandName(kGuideCommandItem));
            if (command)
                doc->DoCommand(command.get());
        } catch (const ExceptionRec& error) {
            // Covers errors from building the command and from carrying it out; they are reported
            // here and do not reach the caller.
            PostError(error.code(), 0, static_cast<Object*>(GetCommandName(kGuideCommandItem)));
        }
    }
    // This is how the dialog ended, so OK is returned even if nothing changed or the command
    // failed.
    return end;
}

void InstallGuidesDialog() {
    // Reads the current hooks, replaces one and writes them all back, so dialogs installed by
    // others stay in place.
    DocumentDialogHooks hooks = GetDocumentDialogHooks();
    hooks.editGuides = &guidesdialog_detail::EditGuidesCommand;
    SetDocumentDialogHooks(hooks);
}

}  // namespace iw
