/*
 * Runs three modal dialogs of the document view (cursor-key distances, rasterize settings and the
 * custom-views editor) and two warnings that can be switched off. Each dialog's run function puts
 * its arguments into one shared state object, opens the resource dialog with its event procedure,
 * and clears those pointers when the dialog returns. Distances and rasterize settings are kept as
 * text preferences, so a value goes from preference to control and back through the read and store
 * functions. The views editor works on its own copy of the document's views and touches the
 * document only after OK, through a single command. The rasterize work is done by a runner
 * function that has to be installed beforehand.
 */
#include "Win/View/ViewDialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Db/Command.h"
#include "Core/Command/CommandBuilders.h"
#include "Win/Framework/DialogPositions.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/CustomViews.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Core/Resources/ErrorTexts.h"
#include "Win/View/GrafView.h"
#include "Win/Framework/MApp.h"
#include "Core/Props/Prefs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace viewdialogs_detail {

// Items of the dialogs.
constexpr uint32_t kPlainDistanceItem = 3, kShiftDistanceItem = 4;
constexpr uint32_t kResolutionItem = 101, kAntiAliasItem = 102;
// Item numbers count per dialog, so 4 here is a different control from the 4 of the
// cursor-distance dialog.
constexpr uint32_t kRedefineItem = 4, kViewListItem = 5, kViewNameItem = 6, kDeleteItem = 113;
// These two are numbers for GetCommandName, which gives the commands their names; they are not
// dialog items.
constexpr int32_t kEditViewsName = 94;
constexpr int32_t kRasterizeName = 95;

// Arguments handed to the event procedures, which receive nothing but the event. Apart from the
// runner, which stays installed, these are borrowed pointers that are valid only while the
// matching dialog runs; the settings and the editor usually live on the caller's stack.
struct ViewDialogState : RuntimeState {
    RasterizeRunner rasterize = nullptr;
    const UnitHandler* units = nullptr;
    RasterizeDialogSettings* rasterizeSettings = nullptr;
    CustomViewsEditor* editor = nullptr;
    GrafView* view = nullptr;
};
ViewDialogState& TheViewDialogState() {
    return Runtime::Get().State<ViewDialogState>();
}

// The fallback applies only when the preference is missing. A preference that exists but does not
// start with a number reads as 0, because strtod answers 0 for it.
Fixed PrefFixed(std::string_view name, double fallback) {
    MString* text = GetPrefValue(name);
    if (!text)
        return DoubleToFixed(fallback);
    return DoubleToFixed(std::strtod(std::string(text->GetText()).c_str(), nullptr));
}

// Writes points with four decimals and no unit, so 1 point becomes "1.0000"; PrefFixed reads the
// same form back.
std::string PointsText(Fixed value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", FixedToDouble(value));
    return text;
}

intptr_t SendItem(plat::WindowId dialog, uint32_t item, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return plat::send(plat::dlgItem(dialog, item), plat::Ev::Control, message, wparam, lparam);
}

// Answers 0 while there is no application object, and the dialogs are then opened with 0 as their
// parent.
plat::WindowId Frame() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

// The length of the number at the start of a text.
int32_t LeadingNumber(std::string_view text) {
    // The answer is the number's value: "2 Low" gives 2, and a text that does not start with a
    // number gives 0.
    return int32_t(std::strtol(std::string(text).c_str(), nullptr, 10));
}

}  // namespace viewdialogs_detail

// --- Cursor-key distance

Fixed ClampCursorDistance(Fixed points) {
    // Negative distances become 0 and large ones stop at kMaxCursorDistance. Reading and storing
    // both go through here, so a preference edited by hand is held to the same range as a typed
    // value.
    return std::clamp(points, Fixed(0), kMaxCursorDistance);
}

// Missing preferences give 1 point for the plain distance and 10 points for the shifted one. Both
// pointers are written without a test, so neither may be null.
void ReadCursorDistances(Fixed* plain, Fixed* shifted) {
    *plain = ClampCursorDistance(viewdialogs_detail::PrefFixed("CursorKeyDistance", 1.0));
    *shifted = ClampCursorDistance(viewdialogs_detail::PrefFixed("ShiftCursorKeyDistance", 10.0));
}

// The preferences hold points whatever unit the document shows, so that a later change of unit
// does not alter the distance.
void StoreCursorDistances(Fixed plain, Fixed shifted) {
    SetPrefByName("CursorKeyDistance", viewdialogs_detail::PointsText(ClampCursorDistance(plain)));
    SetPrefByName("ShiftCursorKeyDistance", viewdialogs_detail::PointsText(ClampCursorDistance(shifted)));
}

void StoreCursorDistanceTexts(const UnitHandler* units, std::string_view plain, std::string_view shifted) {
    // A length in the document's unit; unreadable text is 0 and too large a
    // value still reads as a value: both are clamped to the range.
    StoreCursorDistances(ParseMeasureText(plain, 0, kMaxCursorDistance, units, 2),
                         ParseMeasureText(shifted, 0, kMaxCursorDistance, units, 2));
}

namespace viewdialogs_detail {

// Fills both fields on opening and stores both on OK. With a unit handler in the shared state the
// values are shown in the document's unit; without one they are shown as plain points. Cancel and
// the remaining events go to CancelOrKeepPosition under the same position name that is restored on
// opening.
intptr_t CursorDistanceProc(plat::Event& e) {
    ViewDialogState& st = TheViewDialogState();
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog: {
                Fixed plain = 0, shifted = 0;
                ReadCursorDistances(&plain, &shifted);
                auto show = [&](uint32_t item, Fixed value) {
                    plat::setDlgItemText(e.window, item,
                                         st.units ? st.units->FormatValue(value, false) : PointsText(value));
                };
                show(kPlainDistanceItem, plain);
                show(kShiftDistanceItem, shifted);
                RestoreWindowPos(e.window, "EditCursorDistanceDlg");
                // The range from 0 to -1 selects the whole text, so typing replaces the old
                // distance.
                SendItem(e.window, kPlainDistanceItem, plat::EM_SETSEL, 0, -1);
                plat::gotoDlgCtl(e.window, plat::dlgItem(e.window, kPlainDistanceItem));
                // Answers 0 because the focus has just been set here; a nonzero answer would let
                // the dialog manager put the focus on its own first choice.
                return 0;
            }
            case plat::Ev::Command:
                if (e.code == plat::IDOK) {
                    // Both fields are read and stored before the dialog ends, while its controls
                    // still exist.
                    StoreCursorDistances(
                        ReadItemMeasure(e.window, kPlainDistanceItem, 0, kMaxCursorDistance, st.units, 2),
                        ReadItemMeasure(e.window, kShiftDistanceItem, 0, kMaxCursorDistance, st.units, 2));
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                return CancelOrKeepPosition(e, "EditCursorDistanceDlg");
            default:
                return CancelOrKeepPosition(e, "EditCursorDistanceDlg");
        }
    } catch (const ExceptionRec&) {
        // An ExceptionRec stops here and does not travel out through the dialog's event handling;
        // the event then counts as not handled. Other exception types pass through.
        return 0;
    }
}

}  // namespace viewdialogs_detail

// Answers 0 without a document and otherwise the dialog's result. The procedure stores the
// distances itself, so the caller has nothing left to apply.
intptr_t RunCursorDistanceDialog(DocMan* document) {
    if (!document)
        return 0;
    viewdialogs_detail::ViewDialogState& st = viewdialogs_detail::TheViewDialogState();
    st.units = ObjectCast<UnitHandler>(document->GetValue("Units"));
    const intptr_t result =
        RunResourceDialog(kCursorDistanceDialog, viewdialogs_detail::Frame(), 0, viewdialogs_detail::CursorDistanceProc);
    st.units = nullptr;
    return result;
}

// --- Rasterize

RasterizeDialogSettings ReadRasterizeSettings() {
    // A missing preference leaves the default that RasterizeDialogSettings gives the field. The
    // anti-alias preference may hold a whole menu choice such as "2 Low", of which only the
    // leading number counts.
    RasterizeDialogSettings s;
    if (MString* r = GetPrefValue("RasterizeResolution"))
        s.resolution = int16_t(viewdialogs_detail::LeadingNumber(r->GetText()));
    if (MString* a = GetPrefValue("RasterizeAntiAlias"))
        s.antiAlias = viewdialogs_detail::LeadingNumber(a->GetText());
    return s;
}

int32_t StoreRasterizeResolutionText(std::string_view text, RasterizeDialogSettings* settings) {
    const double sum = EvalSumExpression(text);
    // The clamp comes before the conversion because turning an out-of-range double into an integer
    // is undefined. 40000 is stored as 32767, and an infinite or not-a-number result as 0. The
    // limits are those of the 16-bit field that MakeRasterizeRecord fills.
    const int32_t resolution = std::isfinite(sum) ? int32_t(std::clamp(sum, -32768.0, 32767.0)) : 0;
    settings->resolution = resolution;
    SetPrefByName("RasterizeResolution", std::to_string(resolution));
    return resolution;
}

int32_t StoreRasterizeAntiAliasText(std::string_view text, RasterizeDialogSettings* settings) {
    // The preference keeps the full text of the choice while the settings take only its number: "2
    // Low" is stored as it stands and sets 2.
    SetPrefByName("RasterizeAntiAlias", text);
    settings->antiAlias = viewdialogs_detail::LeadingNumber(text);
    return settings->antiAlias;
}

RasterizeRecord MakeRasterizeRecord(const RasterizeDialogSettings& settings) {
    RasterizeRecord r;
    // Level 0 means that no level was chosen and becomes 1 in the record; other levels go through
    // with their own number.
    r.antiAlias = int16_t(settings.antiAlias == 0 ? 1 : settings.antiAlias);
    r.resolution = int16_t(settings.resolution);
    return r;
}

// The runner stays installed until it is replaced. Passing null is allowed: RunRasterizeCommand
// then still shows the dialog but runs nothing after OK.
void SetRasterizeRunner(RasterizeRunner runner) {
    viewdialogs_detail::TheViewDialogState().rasterize = runner;
}

void InstallRasterizeRunner() {
    SetRasterizeRunner(&RasterizeSelection);
}

namespace viewdialogs_detail {

// Works on the settings that RunRasterizeDialog put into the shared state. A picked list entry
// goes into the settings and the preferences at once, so Cancel prevents the rasterizing but does
// not take back that preference.
intptr_t RasterizeProc(plat::Event& e) {
    ViewDialogState& st = TheViewDialogState();
    RasterizeDialogSettings* s = st.rasterizeSettings;
    // Events that arrive while no settings are set are left unhandled, since everything below
    // writes through this pointer.
    if (!s)
        return 0;
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog: {
                for (int32_t list : {kRasterizeResolutionList, kRasterizeAntiAliasList}) {
                    const uint32_t item = list == kRasterizeResolutionList ? kResolutionItem : kAntiAliasItem;
                    // List strings count from 1, and the first empty one ends the list, so an
                    // empty string in the middle would cut off the choices after it.
                    for (int32_t i = 1;; ++i) {
                        const std::string text = LoadListString(list, i);
                        if (text.empty())
                            break;
                        SendItem(e.window, item, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
                    }
                }
                const std::string resolution = std::to_string(s->resolution);
                // The search starts at -1, before the first entry, and needs the whole text to
                // match, so "30" does not pick "300". A resolution that is not in the list goes
                // into the edit field as text.
                const intptr_t found = SendItem(e.window, kResolutionItem, plat::CB_FINDSTRINGEXACT, uintptr_t(-1),
                                                reinterpret_cast<intptr_t>(resolution.c_str()));
                if (found >= 0)
                    SendItem(e.window, kResolutionItem, plat::CB_SETCURSEL, uintptr_t(found), 0);
                else
                    plat::setDlgItemText(e.window, kResolutionItem, resolution);
                // With level 0 no entry is selected, and MakeRasterizeRecord later turns that 0
                // into 1.
                if (s->antiAlias != 0) {
                    const std::string level = std::to_string(s->antiAlias);
                    // The choices read "2 Low" and so on: the level is found
                    // as the start of its choice.
                    const intptr_t at = SendItem(e.window, kAntiAliasItem, plat::CB_FINDSTRING, uintptr_t(-1),
                                                 reinterpret_cast<intptr_t>(level.c_str()));
                    if (at >= 0)
                        SendItem(e.window, kAntiAliasItem, plat::CB_SETCURSEL, uintptr_t(at), 0);
                }
                RestoreWindowPos(e.window, "RasterizeDlg");
                ModalDisableWindows(e.window, true);
                return 1;
            }
            case plat::Ev::Command: {
                // The high word of wparam tells which notification a control sent; e.code holds
                // only the item number.
                const uint32_t note = uint32_t(plat::hiWord(uint32_t(e.wparam)));
                if (e.code == kResolutionItem && note == plat::CBN_SELENDOK) {
                    StoreRasterizeResolutionText(plat::dlgItemText(e.window, kResolutionItem), s);
                    return 1;
                }
                if (e.code == kAntiAliasItem && note == plat::CBN_SELENDOK) {
                    StoreRasterizeAntiAliasText(plat::dlgItemText(e.window, kAntiAliasItem), s);
                    return 1;
                }
                // OK reads the resolution once more because a typed value sends no selection
                // notification. The anti-alias level needs no second reading here, as its pick was
                // stored when it was made.
                if (e.code == plat::IDOK || e.code == plat::IDCANCEL) {
                    if (e.code == plat::IDOK)
                        StoreRasterizeResolutionText(plat::dlgItemText(e.window, kResolutionItem), s);
                    EndModalDialog(e.window, e.code);
                    return 1;
                }
                return 0;
            }
            case plat::Ev::Destroy:
                // Saving on destruction covers OK and Cancel alike, while the window still has a
                // position to read.
                SaveWindowPos(e.window, "RasterizeDlg");
                return 0;
            default:
                return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace viewdialogs_detail

// True only for OK. The settings are changed in place through the shared pointer, so they must
// outlive the call, and after Cancel they may already hold picks made in the dialog.
bool RunRasterizeDialog(RasterizeDialogSettings* settings) {
    viewdialogs_detail::ViewDialogState& st = viewdialogs_detail::TheViewDialogState();
    st.rasterizeSettings = settings;
    const intptr_t result =
        RunResourceDialog(kRasterizeDialog, viewdialogs_detail::Frame(), 0, viewdialogs_detail::RasterizeProc);
    st.rasterizeSettings = nullptr;
    return result == plat::IDOK;
}

void RunRasterizeCommand(DocMan* document) {
    RasterizeDialogSettings settings = ReadRasterizeSettings();
    if (!RunRasterizeDialog(&settings))
        return;
    // The runner is fetched after the dialog has closed, and only after OK.
    if (RasterizeRunner run = viewdialogs_detail::TheViewDialogState().rasterize)
        run(document, GetCommandName(viewdialogs_detail::kRasterizeName), MakeRasterizeRecord(settings));
}

// --- Custom-views editor

CustomViewsEditor::CustomViewsEditor(DocMan* document) {
    // Builds one record and one list item for each view whose text can be parsed; a null document
    // or block gives an empty editor. Records keep their number for the editor's whole life, while
    // items disappear on deletion, so each item remembers the index of its record.
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* views = block ? block->GetCustomViews() : nullptr;
    for (int32_t i = 0; views && i < views->Count(); ++i) {
        auto* text = ObjectCast<MString>(views->At(i));
        int16_t mode = 0;
        Fixed zoom = 0;
        FixedPoint centre{};
        std::string name;
        if (!text || !ParseCustomViewText(text->GetText(), &mode, &zoom, &centre, &name))
            continue;
        CustomViewEdit r;
        r.zoom = zoom;
        r.x = centre.x;
        r.y = centre.y;
        r.drawMode = mode;
        r.operation = kViewKept;
        // Both names share one string until the editor changes the first.
        OPtr<MString> shared(NewMString(name));
        r.name = shared;
        r.secondName = shared;
        records_.push_back(std::move(r));
        items_.push_back(Item{name, records_.size() - 1});
    }
}

bool CustomViewsEditor::AcceptsName(std::string_view name) {
    // The length is counted in bytes, not in characters. A hyphen is refused only at the front:
    // "A-1" is accepted, "-A" is not.
    return !name.empty() && name.size() <= kMaxEditedViewName && name.front() != '-' &&
           name.find('\\') == std::string_view::npos;
}

bool CustomViewsEditor::Rename(size_t item, std::string_view name) {
    if (item >= items_.size() || !AcceptsName(name))
        return false;
    // Only the item's text changes; the record gets the new name in Accept. Duplicates are let
    // through here and caught there.
    items_[item].text = name;
    return true;
}

void CustomViewsEditor::Redefine(const std::vector<size_t>& items, Fixed zoom, FixedPoint centre, int16_t mode) {
    for (size_t item : items)
        if (item < items_.size()) {
            // Goes through the item's record index because the two numberings part after a
            // deletion: once item 0 is deleted, the new item 0 belongs to record 1. The operation
            // stays kViewKept; only the values differ.
            CustomViewEdit& r = records_[items_[item].record];
            r.zoom = zoom;
            r.x = centre.x;
            r.y = centre.y;
            r.drawMode = mode;
        }
}

void CustomViewsEditor::Delete(std::vector<size_t> items) {
    // Duplicates are removed first, so that no index is erased twice, and erasing runs from the
    // back, so that the remaining indices stay valid. {2, 0, 2} becomes {0, 2}; item 2 goes first,
    // then item 0.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (*it < items_.size()) {
            // The record itself stays in the list with its mark, since RunCommand passes deleted
            // views along with the kept ones.
            records_[items_[*it].record].operation = kViewDeleted;
            items_.erase(items_.begin() + std::ptrdiff_t(*it));
        }
}

// Checks the names and then copies them from the items into the records. It must have answered
// true before RunCommand, or the records still carry the old names. The first pair of equal names
// ends the check with an alert and with nothing copied.
bool CustomViewsEditor::Accept() {
    for (size_t a = 0; a < items_.size(); ++a)
        for (size_t b = a + 1; b < items_.size(); ++b)
            if (items_[a].text == items_[b].text) {
                ShowErrorAlert(kErrDuplicateViewName, kDuplicateViewNameContext, nullptr);
                // Both items of the pair return to the name they had when the editor opened, which
                // secondName still holds. If "A" was renamed to "B" beside an existing "B", the
                // first becomes "A" again and the second is left as it is.
                for (size_t i : {a, b}) {
                    const std::string old(records_[items_[i].record].secondName->GetText());
                    if (items_[i].text != old)
                        items_[i].text = old;
                }
                return false;
            }
    size_t next = 0;
    for (size_t i = 0; i < records_.size(); ++i) {
        CustomViewEdit& r = records_[i];
        if (r.operation == kViewDeleted) {
            // A deleted view keeps its original name, so a rename made before the deletion has no
            // effect.
            r.name = r.secondName;
        } else {
            // Items stay in record order, so one forward pass finds them all. With records 0, 1, 2
            // and record 1 deleted, the items point to 0 and 2: record 0 stops at item 0, record 1
            // is handled above, and record 2 moves on to item 1.
            while (next < items_.size() && items_[next].record != i)
                ++next;
            r.name = NewMString(next < items_.size() ? items_[next].text : std::string(r.secondName->GetText()));
        }
    }
    return true;
}

void CustomViewsEditor::RunCommand(DocMan* document) {
    if (!document)
        return;
    // The whole record array is passed, with the kept and deleted views in their original order.
    OPtr<ViewCmd> command(ViewCmd::Create(document, GetCommandName(viewdialogs_detail::kEditViewsName),
                                          records_.data(), int32_t(records_.size())));
    // Every view kept as it was (nothing renamed, redefined to other values
    // or deleted): no command, so that the document is neither marked nor
    // given an undo step that undoes nothing.
    DoCommandUnlessEmpty(document, command.get());
}

namespace viewdialogs_detail {

// Rows are added in the order of Items(), and SelectedItems relies on row i being item i, so the
// list box must keep the order of insertion. The reset also clears the selection.
void FillViewList(plat::WindowId dialog, const CustomViewsEditor& editor) {
    SendItem(dialog, kViewListItem, plat::LB_RESETCONTENT, 0, 0);
    for (const auto& item : editor.Items())
        SendItem(dialog, kViewListItem, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(item.text.c_str()));
}

std::vector<size_t> SelectedItems(plat::WindowId dialog, const CustomViewsEditor& editor) {
    std::vector<size_t> out;
    // Only an answer above 0 means selected; the list box reports an error as a negative value,
    // which is left out too. The indices come out in ascending order.
    for (size_t i = 0; i < editor.Items().size(); ++i)
        if (SendItem(dialog, kViewListItem, plat::LB_GETSEL, i, 0) > 0)
            out.push_back(i);
    return out;
}

// Carries the dialog's controls over to the editor in the shared state. Changes stay in the editor
// until OK, so Cancel leaves the document untouched.
intptr_t EditViewsProc(plat::Event& e) {
    ViewDialogState& st = TheViewDialogState();
    CustomViewsEditor* editor = st.editor;
    if (!editor)
        return 0;
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog:
                FillViewList(e.window, *editor);
                // LB_SETSEL takes the on state first and the row second: this selects row 0, and
                // an empty list is skipped.
                if (!editor->Items().empty())
                    SendItem(e.window, kViewListItem, plat::LB_SETSEL, 1, 0);
                RestoreWindowPos(e.window, "EditViews");
                plat::gotoDlgCtl(e.window, plat::dlgItem(e.window, kViewListItem));
                return 0;
            case plat::Ev::Command: {
                const uint32_t note = uint32_t(plat::hiWord(uint32_t(e.wparam)));
                switch (e.code) {
                    case kViewListItem:
                        if (note == plat::LBN_DBLCLK)
                            plat::gotoDlgCtl(e.window, plat::dlgItem(e.window, kViewNameItem));
                        return 1;
                    case kViewNameItem: {
                        // A new name is taken when the field loses the focus, not at each
                        // keystroke. It goes to the first selected view only, and a refused name
                        // leaves the list as it is.
                        if (note != plat::EN_KILLFOCUS)
                            return 0;
                        const std::vector<size_t> sel = SelectedItems(e.window, *editor);
                        if (!sel.empty() && editor->Rename(sel.front(), plat::dlgItemText(e.window, kViewNameItem)))
                            FillViewList(e.window, *editor);
                        return 1;
                    }
                    case kRedefineItem:
                        // The selected views take over the centre, zoom and draw mode the view
                        // shows at this moment. The view may be null, and then nothing changes.
                        if (GrafView* view = st.view) {
                            FixedPoint centre{};
                            view->GetVisibleCenter(centre);
                            editor->Redefine(SelectedItems(e.window, *editor), view->GetZoom(), centre,
                                             view->GetDrawFlags());
                        }
                        return 1;
                    case kDeleteItem:
                        editor->Delete(SelectedItems(e.window, *editor));
                        FillViewList(e.window, *editor);
                        return 1;
                    case plat::IDOK:
                        // When the names clash the dialog stays open, and the list is filled again
                        // to show the names Accept put back.
                        if (editor->Accept())
                            plat::endDialog(e.window, plat::IDOK);
                        else
                            FillViewList(e.window, *editor);
                        return 1;
                    case plat::IDCANCEL:
                        plat::endDialog(e.window, plat::IDCANCEL);
                        return 1;
                    default:
                        return 0;
                }
            }
            case plat::Ev::Destroy:
                SaveWindowPos(e.window, "EditViews");
                return 0;
            default:
                return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace viewdialogs_detail

// The view serves only the Redefine item and may be null; without a document there is no dialog
// and the answer is 0.
intptr_t RunEditViewsDialog(DocMan* document, GrafView* view) {
    if (!document)
        return 0;
    CustomViewsEditor editor(document);
    viewdialogs_detail::ViewDialogState& st = viewdialogs_detail::TheViewDialogState();
    st.editor = &editor;
    st.view = view;
    intptr_t result = 0;
    try {
        result = RunResourceDialog(kEditViewsDialog, viewdialogs_detail::Frame(), 0, viewdialogs_detail::EditViewsProc);
    } catch (...) {
        // The editor is a local object, so its pointer must leave the shared state even when the
        // dialog throws; otherwise the state would point at a destroyed editor.
        st.editor = nullptr;
        st.view = nullptr;
        throw;
    }
    st.editor = nullptr;
    st.view = nullptr;
    // The command runs only after OK, and OK closes the dialog only once Accept has written the
    // names into the records.
    if (result == plat::IDOK)
        editor.RunCommand(document);
    return result;
}

// --- Warnings

namespace viewdialogs_detail {

// Remembers that the lens warning has been shown, apart from the preference that switches it off
// for good.
struct WarningState : RuntimeState {
    bool spotLensShown = false;
};

WarningState& TheWarningState() {
    return Runtime::Get().State<WarningState>();
}

}  // namespace viewdialogs_detail

// True means go on. Cancelling answers false and ignores the tick box. The preference is only
// written here, not read, so the decision whether to ask at all lies with the caller.
bool WarnBeforeLaunchAndEdit() {
    bool ticked = false;
    if (RunDontWarnAgainDialog(kLaunchAndEditWarning, kDoNotWarnAgainBox, &ticked) != plat::IDOK)
        return false;
    if (ticked)
        SetPrefByName("WarnBeforeLaunchAndEdit", "No");
    return true;
}

void WarnSpotColorUnderLens() {
    viewdialogs_detail::WarningState& st = viewdialogs_detail::TheWarningState();
    if (st.spotLensShown || !GetPrefBool("WarnSpotColorUnderLens"))
        return;
    // Set before the dialog opens, so that a further call while it is on screen does not open a
    // second one. The warning appears at most once per Runtime, even when the user cancels it.
    st.spotLensShown = true;
    bool ticked = false;
    // The tick counts only together with OK; after Cancel the preference stays as it was.
    if (RunDontWarnAgainDialog(kSpotColorLensWarning, kDoNotWarnAgainBox, &ticked) == plat::IDOK && ticked)
        SetPrefByName("WarnSpotColorUnderLens", "No");
}

}  // namespace iw
