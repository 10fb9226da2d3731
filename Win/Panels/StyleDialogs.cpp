/*
 * Runs the modal dialogs that choose a style's parent, redefine a style or edit one, and paints
 * the small samples that stand for styles in lists. Choosing goes through a list box whose items
 * carry style indexes, so the dialog's answer is an index into the manager's list, or -1. Editing
 * works on one shared EditState: a frame dialog hosts a graphic or a text editor, the manager
 * publishes the style's values as a preview, and ending the preview either commits or drops them
 * before the next style loads or the frame closes. The sample functions build throwaway elements
 * from a style's fill, stroke or text tags, limit their sizes to fit the area, and draw them
 * through an off-screen bitmap.
 */
#include "Win/Panels/StyleDialogs.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/OrderListPaint.h"
#include "Core/Db/Path.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Db/Shapes.h"
#include "Core/Db/TileFill.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Paint/Procedure.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Panels/HalftonePage.h"
#include "Win/Panels/InspectorPages.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/ListPanel.h"
#include "Win/Panels/ListView.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/StyleListPanel.h"
#include "Win/Panels/TextStyleEditor.h"
#include "fonts/KVXFont.h"
#include "panel-library/TabbedPanel.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"
#include "symbols/Brush.h"
#include "text/composition/TString.h"
#include "text/composition/TextColumn.h"

namespace iw {

namespace styledialogs_detail {

// Holds the open choose-style window, 0 when there is none. It is returned by reference so that
// the dialog procedure can both set it and clear it.
plat::WindowId& ShownChoice() {
    static plat::WindowId shown = 0;
    return shown;
}

intptr_t SendList(plat::WindowId w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return plat::sendDlgItem(w, kChooseStyleList, plat::Ev::Control, message, wparam, lparam);
}

// Adds a style's name with its list index as the item's data; the item's
// position.
intptr_t AddStyleItem(plat::WindowId w, Object* style, int32_t index) {
    // Names longer than kListNameLimit are cut to that many bytes for display only; the style
    // keeps its full name.
    std::string name = ItemNameText(style);
    if (name.size() > kListNameLimit)
        name.resize(kListNameLimit);
    // The position returned can differ from the index, because the callers skip entries. The index
    // therefore travels as item data, and code that reads the choice has to fetch that data
    // instead of using the position.
    const intptr_t at = SendList(w, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
    if (at >= 0)
        SendList(w, plat::LB_SETITEMDATA, uintptr_t(at), index);
    return at;
}

void Hide(plat::WindowId w, uint32_t control) {
    if (plat::WindowId item = plat::dlgItem(w, control))
        plat::show(item, plat::SW_HIDE);
}

// Prepares the dialog for one of its two uses. The parent kind shows the style's name and offers
// possible parents; the other kind hides those controls and offers styles to redefine. The current
// choice is selected once the list is filled.
void Init(plat::WindowId w, StyleLPAide* aide, int32_t kind) {
    const bool parent = kind == kChooseStyleParent;
    plat::setText(w, LoadListString(kChooseStyleTexts, parent ? 2 : 3));
    if (parent) {
        plat::setText(plat::dlgItem(w, kChooseStyleParentPrompt), LoadListString(kChooseStyleTexts, 4));
        Hide(w, kChooseStyleRedefinePrompt);
    } else {
        plat::setText(plat::dlgItem(w, kChooseStyleRedefinePrompt), LoadListString(kChooseStyleTexts, 5));
        Hide(w, kChooseStyleParentPrompt);
        Hide(w, kChooseStyleName);
    }
    CenterWindowOnFrame(w);
    StyleLP* manager = aide ? aide->GetStyleLP() : nullptr;
    ListView* view = aide ? aide->GetListView() : nullptr;
    MList* list = manager ? manager->GetList() : nullptr;
    if (!manager || !view || !list) {
        // The answer -1 is the same as a cancel, so the caller changes nothing when the panel has
        // no manager, view or list.
        EndModalDialog(w, -1);
        return;
    }
    const int32_t row = view->GetCurrentRow();
    // Null when the row holds no style. The redefine list then takes styles of both kinds, while
    // the parent list stays empty because its loop also tests current.
    auto* current = ObjectCast<StylePropLst>(manager->ItemAt(row));
    intptr_t chosen = -1;
    if (!parent) {
        // Every style of the current one's kind (all of them without one).
        for (int32_t i = 0; i < list->Count(); ++i) {
            // An entry that is no style is skipped, and from there on list box positions and style
            // indexes differ. With styles at indexes 0, 2 and 3, position 1 carries index 2.
            auto* style = ObjectCast<StylePropLst>(list->At(i));
            if (!style || (current && style->IsTextStyle() != current->IsTextStyle()))
                continue;
            const intptr_t at = AddStyleItem(w, style, i);
            if (style == current)
                chosen = at;
        }
        // When the current style was not listed, the row itself serves as the position; the test
        // against LB_GETCOUNT below rejects it if the list is shorter.
        if (chosen < 0 && row >= 0)
            chosen = row;
    } else {
        plat::setText(plat::dlgItem(w, kChooseStyleName), ItemNameText(current));
        // A style never becomes its own ancestor: the style itself and the
        // styles based on it are not offered.
        for (int32_t i = 0; current && i < list->Count(); ++i) {
            auto* style = ObjectCast<StylePropLst>(list->At(i));
            if (!style || style == current || style->IsTextStyle() != current->IsTextStyle() ||
                style->IsBasedOn(current))
                continue;
            const intptr_t at = AddStyleItem(w, style, i);
            // Selecting the present parent means that OK without any change gives the same parent
            // again.
            if (style == current->GetParent())
                chosen = at;
        }
        // A style without a listed parent starts on the first candidate. With no candidates the
        // count below is 0 and nothing is selected.
        if (chosen < 0)
            chosen = 0;
    }
    if (chosen >= 0 && chosen < SendList(w, plat::LB_GETCOUNT, 0, 0))
        SendList(w, plat::LB_SETCURSEL, uintptr_t(chosen), 0);
    ModalDisableWindows(w, true);
}

// Ends the dialog with the chosen item's data, which is a style index. Cancelling, or OK with
// nothing selected, gives -1, since 0 is the valid index of the first style.
void End(plat::WindowId w, bool ok) {
    intptr_t answer = -1;
    if (ok) {
        const intptr_t sel = SendList(w, plat::LB_GETCURSEL, 0, 0);
        if (sel >= 0)
            answer = SendList(w, plat::LB_GETITEMDATA, uintptr_t(sel), 0);
    }
    EndModalDialog(w, answer);
}

}  // namespace styledialogs_detail

plat::WindowId ShownChooseStyleDialog() { return styledialogs_detail::ShownChoice(); }

intptr_t ChooseStyleDialogProc(plat::Event& e, StyleLPAide* aide, int32_t kind) {
    namespace sd = styledialogs_detail;
    // The help hook sees each event first; one that it handles goes no further.
    if (HelpHookMessage(e, true))
        return 1;
    const plat::WindowId w = e.window;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            sd::ShownChoice() = w;
            sd::Init(w, aide, kind);
            return 1;
        case plat::Ev::Command: {
            // The control id normally sits in the low word of wparam; when that is 0 the event's
            // code is used in its place.
            const uint16_t id = plat::loWord(e.wparam) ? plat::loWord(e.wparam) : uint16_t(e.code);
            // A double click on a list item counts as OK. It has selected the item by then, so End
            // reads the item clicked.
            if (id == plat::IDOK || (id == kChooseStyleList && plat::hiWord(e.wparam) == plat::LBN_DBLCLK)) {
                sd::End(w, true);
                return 1;
            }
            if (id == plat::IDCANCEL) {
                sd::End(w, false);
                return 1;
            }
            return 0;
        }
        case plat::Ev::Destroy:
            // Cleared only if this window is still the recorded one, so the late end of an older
            // dialog cannot erase a newer one's handle.
            if (sd::ShownChoice() == w)
                sd::ShownChoice() = 0;
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        // An error stays inside the procedure and the event is reported as not handled, so no
        // exception passes through the window system's dispatch.
        return 0;
    }
}

void RunChooseStyleDialog(StyleLPAide* aide, int32_t kind) {
    // Without the template the dialog would answer 0, the first style.
    if (!aide || !aide->GetDialogWindow() || !aide->GetListView() || !aide->GetStyleLP() ||
        !HasResourceDialog(kChooseStyleDialog))
        return;
    ListView* view = aide->GetListView();
    StyleLP* manager = aide->GetStyleLP();
    // The row and the current style are read before the dialog runs. They can differ: the row is
    // the one the list view is on, the other is the manager's current style, which is selected
    // again after a parent change.
    const int32_t row = view->GetCurrentRow();
    const int32_t current = manager->IndexOf(manager->GetCurrentStyle());
    const intptr_t answer = RunResourceDialog(kChooseStyleDialog, aide->GetDialogWindow(), kind,
                                              [aide, kind](plat::Event& e) -> intptr_t {
                                                  return ChooseStyleDialogProc(e, aide, kind);
                                              });
    // A negative answer is a cancel. The upper bound is tested after the dialog has closed,
    // against the list as it is then.
    if (answer < 0 || answer >= manager->GetList()->Count())
        return;
    if (kind == kChooseStyleParent) {
        // SetStyleParent takes only the new parent's index, so the style that is to receive it has
        // to be selected first. Swapping the two calls would give the parent to whatever style was
        // selected before.
        manager->SelectItem(row >= 0 ? row : 0);
        manager->SetStyleParent(int32_t(answer));
        if (current >= 0)
            manager->SelectItem(current);
    } else {
        manager->RedefineStyle(int32_t(answer));
        // Only the redefined style's own row is redrawn here.
        aide->DrawRow(int32_t(answer), kRowDrawNormal);
    }
}

// ---- The edit-style dialog

namespace editstyle_detail {

// The one edit-style dialog's state: which style is open, the editors, the
// embedded pages and the values the style opened with.
struct EditState {
    // A plain pointer, checked with IsValidObject by Manager() at each use and set back to null
    // when RunEditStyleDialog returns.
    StyleLPAide* aide = nullptr;
    // index is the style being edited, next the one to open when this edit ends, and parentIndex
    // the parent picked for the commit. In next and parentIndex -1 means none; a next of -1 closes
    // the dialog.
    int32_t index = -1, next = -1, parentIndex = -1;
    // frame is the outer dialog, graphic and text are the two editors made inside it when first
    // needed, and shown is whichever of them is visible and receives OK and Cancel.
    plat::WindowId frame = 0, graphic = 0, text = 0, shown = 0;
    bool fillUndefined = false, strokeUndefined = false, modified = false;
    // The manager's values just after a style was loaded. They are compared by object identity
    // later: a page that applied an edit has put a different object in place.
    OPtr<Object> keptFill, keptStroke, keptHalftone;
    // The three embedded pages are null until the first graphic style loads and again after
    // CloseEmbeddedInspectors; the helpers that look up their windows test for this.
    OPtr<HtoneEd> halftone;
    OPtr<FillSw> fill;
    OPtr<LineSw> stroke;
    // The application's own fill and stroke page aides, remembered while the embedded pages stand
    // in for them. As they are not retained, they are checked for validity before they are put
    // back.
    DialogAide* savedFillAide = nullptr;    // not retained
    DialogAide* savedStrokeAide = nullptr;  // not retained
    // When set, it answers the keep-changes question and no alert appears.
    std::function<bool(const std::string&)> question;
};

// One static state serves the whole program, which works because RunEditStyleDialog refuses to
// start while a frame is open.
EditState& TheEditState() {
    static EditState state;
    return state;
}

MName* Key(const char* name) { return MNameIntern(name); }

// The style manager behind the panel, or null when no edit runs or the panel's aide is gone. It is
// looked up anew on each call, so callers have to test the result each time.
StyleLP* Manager() {
    EditState& st = TheEditState();
    return st.aide && IsValidObject(st.aide) ? st.aide->GetStyleLP() : nullptr;
}

StylePropLst* StyleAt(int32_t index) {
    StyleLP* manager = Manager();
    return manager ? ObjectCast<StylePropLst>(manager->ItemAt(index)) : nullptr;
}

// Gives 0 for a null aide and for one that is not a dialog, so callers can pass on whatever
// PeekAide returned.
plat::WindowId PageWindow(Object* aide) {
    auto* dialog = dynamic_cast<DialogAide*>(aide);
    return dialog ? dialog->GetDialogWindow() : 0;
}

plat::WindowId FillPageWindow() {
    EditState& st = TheEditState();
    return st.fill ? PageWindow(st.fill->PeekAide()) : 0;
}

plat::WindowId StrokePageWindow() {
    EditState& st = TheEditState();
    return st.stroke ? PageWindow(st.stroke->PeekAide()) : 0;
}

// A control's rectangle in the editor's client coordinates.
plat::Rect ControlRect(plat::WindowId editor, uint32_t id) {
    const plat::Rect r = plat::windowRect(plat::dlgItem(editor, id));
    const plat::Point a = plat::fromScreen(editor, {r.left, r.top});
    const plat::Point b = plat::fromScreen(editor, {r.right, r.bottom});
    return plat::Rect{a.x, a.y, b.x, b.y};
}

// The embedded pages lie over (above, in z-order) the editor's frames 2334
// and 2335, the halftone page below the fill's.
void PlacePages(plat::WindowId editor) {
    // The fill and stroke pages are stretched to their frames' rectangles. A page without a window
    // is passed over, so this also works when only some of the pages exist.
    EditState& st = TheEditState();
    const plat::Rect fill = ControlRect(editor, kEditFillArea), stroke = ControlRect(editor, kEditStrokeArea);
    if (plat::WindowId w = FillPageWindow())
        plat::setPos(w, plat::kZTop, {fill.left, fill.top, fill.right, fill.bottom}, 0);
    if (plat::WindowId w = StrokePageWindow())
        plat::setPos(w, plat::kZTop, {stroke.left, stroke.top, stroke.right, stroke.bottom}, 0);
    if (plat::WindowId w = st.halftone ? PageWindow(st.halftone->PeekAide()) : 0) {
        // The halftone page keeps its own size and starts 6 pixels below the fill area. With the
        // fill area ending at 120 and a page 80 high, it covers 126 to 206.
        const plat::Rect own = plat::windowRect(w);
        plat::setPos(w, plat::kZTop,
                     {fill.left, fill.bottom + 6, fill.left + own.width(), fill.bottom + 6 + own.height()}, 0);
    }
}

bool OpenEmbeddedInspectors(plat::WindowId editor) {
    EditState& st = TheEditState();
    try {
        // The host window is set before any page is created or shown, because the pages look for
        // their host when they open. CloseEmbeddedInspectors sets it back to 0.
        SetStyleHostWindow(editor);
        st.halftone = NewObject<HtoneEd>();
        st.halftone->Init(classid::kHtoneEd);
        st.halftone->Show();
        st.fill = NewFillSw();
        st.fill->Init(classid::kFillSw);
        st.fill->Show();
        st.stroke = NewLineSw();
        st.stroke->Init(classid::kLineSw);
        st.stroke->Show();
        PlacePages(editor);
        for (plat::WindowId w : {FillPageWindow(), StrokePageWindow()})
            if (w)
                plat::show(w, plat::SW_SHOW);
        return true;
    } catch (const ExceptionRec&) {
        // Pages made before the error remain in the state; CloseEmbeddedInspectors tests each one
        // for null and so can take down a partly opened set.
        return false;
    }
}

// Takes the embedded pages down in a fixed order: hide them, destroy their windows, release the
// objects, clear the host, then give the application's own aides back. An error in the first two
// steps is reported by the result but does not stop the rest.
bool CloseEmbeddedInspectors() {
    EditState& st = TheEditState();
    bool ok = true;
    try {
        if (st.halftone)
            st.halftone->Hide();
        if (st.fill)
            st.fill->Hide();
        if (st.stroke)
            st.stroke->Hide();
        // The hosted sheets go while their aides are whole: a sheet that
        // outlived its aide would hand its last events to half of one.
        for (plat::WindowId w : {FillPageWindow(), StrokePageWindow()})
            if (w && plat::isWindow(w))
                plat::destroy(w);
    } catch (const ExceptionRec&) {
        ok = false;
    }
    // These releases stand outside the try block, so they happen even when hiding or destroying a
    // page failed.
    st.halftone = nullptr;
    st.fill = nullptr;
    st.stroke = nullptr;
    SetStyleHostWindow(0);
    // The application's own switchers take their pages back.
    if (st.savedFillAide && IsValidObject(st.savedFillAide))
        SetCurrentSwitcherAide(PageFamily::kFill, st.savedFillAide);
    // Restored only after the embedded switchers are released, so that they cannot register
    // themselves over the application's aide on their way out.
    if (st.savedStrokeAide && IsValidObject(st.savedStrokeAide))
        SetCurrentSwitcherAide(PageFamily::kStroke, st.savedStrokeAide);
    // Forgotten once restored, so a second call cannot put an outdated aide back.
    st.savedFillAide = st.savedStrokeAide = nullptr;
    return ok;
}

// Turns the combo's choice into the two flags and disables whatever is marked undefined, both the
// page and the frame behind it. Choice 2, for example, greys the fill side and leaves the stroke
// side usable. No selection counts as choice 0, with both sides enabled.
void ApplyUndefinedChoice(plat::WindowId editor) {
    EditState& st = TheEditState();
    const int32_t choice = GetDlgComboSel(editor, kEditUndefinedCombo) >= 0
                               ? int32_t(GetDlgComboItemData(editor, kEditUndefinedCombo))
                               : 0;
    UndefinedFlagsFor(choice, &st.fillUndefined, &st.strokeUndefined);
    for (auto [page, control, off] : {std::tuple{FillPageWindow(), kEditFillArea, st.fillUndefined},
                                      std::tuple{StrokePageWindow(), kEditStrokeArea, st.strokeUndefined}}) {
        if (page)
            EnableWindowTree(page, !off);
        if (plat::WindowId w = plat::dlgItem(editor, control))
            plat::enable(w, !off);
    }
}

void AddComboStyle(plat::WindowId editor, uint32_t combo, Object* style, int32_t index) {
    std::string name = ItemNameText(style);
    if (name.size() > kListNameLimit)
        name.resize(kListNameLimit);
    const intptr_t at = plat::sendDlgItem(editor, combo, plat::Ev::Control, plat::CB_ADDSTRING, 0,
                                          reinterpret_cast<intptr_t>(name.c_str()));
    // As in the choose-style list, the item carries the style's index, since the parent combo
    // leaves entries out.
    if (at >= 0)
        plat::sendDlgItem(editor, combo, plat::Ev::Control, plat::CB_SETITEMDATA, uintptr_t(at), index);
}

// Combo 210 lists every style, 211 those of the same kind that could be
// the parent; both show the style under edit and its parent.
bool FillCombos(plat::WindowId editor) {
    EditState& st = TheEditState();
    StyleLP* manager = Manager();
    StylePropLst* style = StyleAt(st.index);
    MList* list = manager ? manager->GetList() : nullptr;
    // Tested before the combos are emptied, so a failed call leaves them as they were.
    if (!style || !list)
        return false;
    // Both combos are emptied first because this runs again for each style loaded into the same
    // editor.
    for (uint32_t combo : {kEditStyleCombo, kEditParentCombo})
        plat::sendDlgItem(editor, combo, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    for (int32_t i = 0; i < list->Count(); ++i) {
        auto* other = ObjectCast<StylePropLst>(list->At(i));
        if (!other)
            continue;
        AddComboStyle(editor, kEditStyleCombo, other, i);
        // The parent choice never offers the style or one based on it.
        if (other != style && other->IsTextStyle() == style->IsTextStyle() && !other->IsBasedOn(style))
            AddComboStyle(editor, kEditParentCombo, other, i);
    }
    // Selected by data, not by position, because entries that are no styles are missing from the
    // combo.
    SelectDlgComboByData(editor, kEditStyleCombo, st.index);
    const int32_t parent = style->GetParent() ? manager->IndexOf(style->GetParent()) : -1;
    // Position -1 clears the parent combo when the style has no parent or the parent is not on
    // offer. CommitStyleEdit reads an empty selection as no parent.
    if (parent < 0 || SelectDlgComboByData(editor, kEditParentCombo, parent) < 0)
        SetDlgComboSel(editor, kEditParentCombo, -1);
    st.parentIndex = -1;
    return true;
}

// Loads the style at st.index into the graphic editor: combos, preview, pages, kept values, then
// the undefined choice. Without a valid style it stops before a preview begins.
void LoadStyle(plat::WindowId editor) {
    EditState& st = TheEditState();
    StyleLP* manager = Manager();
    if (!FillCombos(editor))
        return;
    StylePropLst* style = StyleAt(st.index);
    // The style's values are published first, so that the pages open on
    // them (the halftone page is made only while a style is edited).
    manager->BeginStylePreview(st.index);
    // The pages are made for the first graphic style only and reused for later ones. The
    // application's aides have to be read before the embedded switchers open, since those take
    // over the current aide of each family.
    if (!st.fill) {
        st.savedFillAide = CurrentSwitcherAide(PageFamily::kFill);
        st.savedStrokeAide = CurrentSwitcherAide(PageFamily::kStroke);
        OpenEmbeddedInspectors(editor);
    }
    // Read after the preview has begun, so that these are the values of the style being edited.
    // Reading them earlier would make an untouched style look changed.
    st.keptFill = manager->GetValue(Key("FillProc"));
    st.keptStroke = manager->GetValue(Key("StrokeProc"));
    st.keptHalftone = manager->GetValue(Key("CurrentHalftone"));
    // The mere presence of the key marks the part as undefined; its value is not looked at.
    const bool fillUndefined = style->Get(Key("FillMultiple")) != nullptr;
    const bool strokeUndefined = style->Get(Key("StrokeMultiple")) != nullptr;
    SelectDlgComboByData(editor, kEditUndefinedCombo, UndefinedChoiceFor(fillUndefined, strokeUndefined));
    ApplyUndefinedChoice(editor);
    // Reset last, so that nothing done while loading counts as a change by the user.
    st.modified = false;
}

// The colour list came forward while the style was edited: the styles
// sheet goes back to the front of its tabbed panel.
void RevealStylesSheet() {
    KUITabPanel* panel = FindSheetTabPanel(classid::kStyleLP);
    if (panel && panel->GetCurrentSheetUID() != long(classid::kStyleLP))
        panel->SelectSheet(long(classid::kStyleLP));
}

// The common end of an edit, by commit or by cancel. It closes the style's preview and then either
// opens the style in st.next or shuts the dialog down. Callers set st.next beforehand, and for a
// commit the parent and the undefined flags too.
void FinishStyleEdit(bool commit) {
    EditState& st = TheEditState();
    if (StyleLP* manager = Manager())
        manager->EndStylePreview(commit, st.parentIndex, st.fillUndefined, st.strokeUndefined);
    st.keptFill = st.keptStroke = st.keptHalftone = nullptr;
    // The next style is looked up only after the preview has ended; if it no longer exists, the
    // dialog closes as if none had been asked for.
    if (st.next < 0 || !StyleAt(st.next)) {
        // Copied to a local because the frame's Destroy event sets st.frame to 0.
        const plat::WindowId frame = st.frame;
        CloseEmbeddedInspectors();
        if (frame) {
            // The other windows are enabled again before the dialog ends; a window that is still
            // disabled could not take the activation when the frame goes away.
            ModalDisableWindows(frame, false);
            UnregisterAppDialog(frame);
            EndModalDialog(frame, 0);
        }
        RevealStylesSheet();
        return;
    }
    // Posted, not called: the editor's handler that led here returns first, and the frame's
    // procedure then loads the next style on a fresh event.
    plat::post(st.frame, plat::Ev::User, kMsgEditStyleAt, uintptr_t(st.next), 0);
}

void CommitStyleEdit(plat::WindowId editor, int32_t next) {
    EditState& st = TheEditState();
    st.next = next;
    // Read while the combo still shows this style's choice; loading another style refills it.
    st.parentIndex = GetDlgComboSel(editor, kEditParentCombo) >= 0
                         ? int32_t(GetDlgComboItemData(editor, kEditParentCombo))
                         : -1;
    // A text style's editor has written its controls already; a text
    // style leaves no fill or stroke undefined.
    if (editor == st.text) {
        st.fillUndefined = st.strokeUndefined = false;
        plat::show(editor, plat::SW_HIDE);
        FinishStyleEdit(true);
        return;
    }
    // The pages hand over an edit they still hold.
    if (st.fill)
        st.fill->Apply();
    // This has to come before FinishStyleEdit, because a value applied after the preview has ended
    // would not reach the style.
    if (st.stroke)
        st.stroke->Apply();
    // Sent, not posted, so that the halftone page has dealt with it before the preview is
    // committed.
    if (plat::WindowId w = st.halftone ? PageWindow(st.halftone->PeekAide()) : 0)
        plat::send(w, plat::Ev::Command, 2202, plat::makeWparam(2202, 0), 0);
    plat::show(editor, plat::SW_HIDE);
    FinishStyleEdit(true);
}

// Ends the edit without committing. The pages are not asked to apply what they still hold, as it
// is dropped along with the preview.
void CancelStyleEdit(plat::WindowId editor, int32_t next) {
    TheEditState().next = next;
    plat::show(editor, plat::SW_HIDE);
    FinishStyleEdit(false);
}

bool AskKeepChanges(const std::string& name) {
    EditState& st = TheEditState();
    // Only the first %s is replaced by the style's name; a text without one is shown as it is.
    std::string text = LoadListString(kKeepChangesQuestion, 1);
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, name);
    if (st.question)
        return st.question(text);
    // Only the OK answer keeps the changes; any other way of closing the alert drops them.
    return ShowAlertDialog(text, 0x200 | kAlertQuestion, st.frame) == plat::IDOK;
}

intptr_t GraphicStyleEditorProc(plat::Event& e) {
    EditState& st = TheEditState();
    if (HelpHookMessage(e, true))
        return 1;
    const plat::WindowId w = e.window;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            // Recorded before anything else, because the frame's procedure reads st.graphic as
            // soon as CreateResourceDialog returns.
            st.graphic = w;
            // The choices have to be in the combo before LoadStyle, which selects one of them by
            // its data.
            FillComboWithIds(w, kEditUndefinedCombo, kUndefinedChoices, true);
            LoadStyle(w);
            return 1;
        case plat::Ev::User:
            if (e.code == kMsgLoadStyle) {
                LoadStyle(w);
                return 1;
            }
            if (e.code == kMsgMarkModified) {
                st.modified = true;
                return 1;
            }
            return 0;
        case plat::Ev::Command: {
            const uint16_t id = plat::loWord(e.wparam) ? plat::loWord(e.wparam) : uint16_t(e.code);
            const uint16_t note = plat::hiWord(e.wparam);
            if (id == plat::IDOK) {
                CommitStyleEdit(w, -1);
                return 1;
            }
            if (id == plat::IDCANCEL) {
                CancelStyleEdit(w, -1);
                return 1;
            }
            if (id == kEditStyleCombo && note == plat::CBN_SELCHANGE) {
                StyleLP* manager = Manager();
                // A style counts as changed when a control set the flag or when one of the three
                // published values is no longer the object kept at loading. This catches edits
                // made in the pages or colour panels, which do not set the flag here. Without a
                // manager nothing can be compared, so the question is asked.
                const bool modified = st.modified || !manager ||
                                      manager->GetValue(Key("FillProc")) != st.keptFill.get() ||
                                      manager->GetValue(Key("StrokeProc")) != st.keptStroke.get() ||
                                      manager->GetValue(Key("CurrentHalftone")) != st.keptHalftone.get();
                const int32_t next = GetDlgComboSel(w, kEditStyleCombo) >= 0
                                         ? int32_t(GetDlgComboItemData(w, kEditStyleCombo))
                                         : -1;
                // Picking the style already open changes nothing and keeps the edit going.
                if (next == st.index)
                    return 1;
                // An unchanged style takes the cancel path without a question. A changed one is
                // committed or dropped according to the answer, and in both cases the edit moves
                // on to next.
                if (modified && AskKeepChanges(ItemNameText(StyleAt(st.index))))
                    CommitStyleEdit(w, next);
                else
                    CancelStyleEdit(w, next);
                return 1;
            }
            if (id == kEditParentCombo && note == plat::CBN_SELCHANGE) {
                // Only the flag is set; CommitStyleEdit reads the chosen parent from the combo.
                st.modified = true;
                return 1;
            }
            if (id == kEditUndefinedCombo && note == plat::CBN_SELCHANGE) {
                ApplyUndefinedChoice(w);
                st.modified = true;
                return 1;
            }
            return 0;
        }
        case plat::Ev::Destroy:
            if (st.graphic == w)
                st.graphic = 0;
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec& ex) {
        // The error is shown to the user and the event reported as not handled; the editor stays
        // open.
        PostError(ex.code(), ex.context(), nullptr);
        return 0;
    }
}

// The frame's procedure. It shows no style itself: kMsgEditStyleAt picks the editor for the
// style's kind, hides the other one and loads or creates the one needed. OK and Cancel are passed
// to the visible editor, which ends the edit through FinishStyleEdit.
intptr_t EditStyleDialogProc(plat::Event& e, int32_t row) {
    EditState& st = TheEditState();
    if (HelpHookMessage(e, true))
        return 1;
    const plat::WindowId w = e.window;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            st.frame = w;
            st.graphic = st.shown = 0;
            RestoreWindowPos(w, "EditStyle");
            RegisterAppDialog(w);
            ModalDisableWindows(w, true);
            // The colour panels stay usable: they edit the style.
            EnableColorListPanel(true);
            EnableColorMixerPanel(true);
            EnableTintsPanel(true);
            LockColorPanels(false);
            // The first style is opened by the same message as later ones, and only after the
            // frame has finished initialising.
            plat::post(w, plat::Ev::User, kMsgEditStyleAt, uintptr_t(row), 0);
            return 1;
        case plat::Ev::User:
            if (e.code == kMsgEditStyleAt) {
                st.index = int32_t(e.wparam);
                StylePropLst* style = StyleAt(st.index);
                // The style may have gone since the message was posted. With next at -1,
                // FinishStyleEdit drops the preview and closes the frame.
                if (!style) {
                    st.next = -1;
                    FinishStyleEdit(false);
                    return 1;
                }
                if (style->IsTextStyle()) {
                    if (st.graphic)
                        plat::show(st.graphic, plat::SW_HIDE);
                    // An editor that exists is told to reload; otherwise it is created and loads
                    // the style itself. Each editor is made at most once while the frame is open.
                    if (st.text) {
                        plat::send(st.text, plat::Ev::User, kMsgLoadStyle, 0, 0);
                    } else {
                        CreateResourceDialog(kTextStyleEditor, w, 0, &TextStyleEditorProc);
                        // The text editor has its own procedure, so its window is asked for here,
                        // unlike the graphic editor, which records its own.
                        st.text = ShownTextStyleEditor();
                    }
                    if (st.text)
                        plat::show(st.text, plat::SW_SHOW);
                    st.shown = st.text;
                    return 1;
                }
                if (st.text)
                    plat::show(st.text, plat::SW_HIDE);
                if (st.graphic) {
                    plat::send(st.graphic, plat::Ev::User, kMsgLoadStyle, 0, 0);
                    plat::show(st.graphic, plat::SW_SHOW);
                } else {
                    // Creating the editor runs its InitDialog, which sets st.graphic and loads the
                    // style, so no load message follows. If creation failed, st.graphic is still 0
                    // and nothing is shown.
                    CreateResourceDialog(kGraphicStyleEditor, w, 0, &GraphicStyleEditorProc);
                    if (st.graphic)
                        plat::show(st.graphic, plat::SW_SHOW);
                }
                st.shown = st.graphic;
                return 1;
            }
            return 0;
        case plat::Ev::Command: {
            const uint16_t id = plat::loWord(e.wparam) ? plat::loWord(e.wparam) : uint16_t(e.code);
            // Enter and Escape arrive at the frame as OK and Cancel even though the buttons belong
            // to the editor inside it.
            if ((id == plat::IDOK || id == plat::IDCANCEL) && st.shown) {
                if (id == plat::IDOK)
                    plat::send(st.shown, plat::Ev::User, kMsgMarkModified, 0, 0);
                plat::WindowId button = plat::dlgItem(st.shown, id);
                // Cancel goes through at once. OK is passed on only when the OK button has the
                // focus; otherwise the focus moves to the button, which lets the field being typed
                // in lose it first, and a second Enter then confirms.
                if (id == plat::IDCANCEL || plat::focus() == button)
                    plat::send(st.shown, plat::Ev::Command, id, plat::makeWparam(id, 0), 0);
                else if (button)
                    plat::setFocus(button);
                return 1;
            }
            return 0;
        }
        case plat::Ev::Destroy:
            SaveWindowPos(w, "EditStyle");
            // The counterpart of the unlocking in InitDialog: the colour panels are open to edits
            // only while the frame exists.
            LockColorPanels(true);
            // The editors are children of the frame and go with it, so their handles are cleared
            // together. A frame of 0 is also what allows the next RunEditStyleDialog.
            if (st.frame == w)
                st.frame = st.graphic = st.text = st.shown = 0;
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

// Runs during static initialisation. The comma expression installs the hook and gives true for the
// constant; the hook reports whether the edit frame is open.
[[maybe_unused]] const bool g_editOpenHookInstalled =
    (SetStyleEditOpenHook([] { return TheEditState().frame != 0; }), true);

}  // namespace editstyle_detail

// The choice is a two-bit number: stroke undefined adds 1, fill undefined adds 2. An undefined
// fill with a defined stroke gives 2, both undefined give 3.
int32_t UndefinedChoiceFor(bool fillUndefined, bool strokeUndefined) {
    return fillUndefined ? (strokeUndefined ? 3 : 2) : (strokeUndefined ? 1 : 0);
}

// The inverse of UndefinedChoiceFor: 3 sets both flags, 1 only the stroke's. A choice outside 1 to
// 3 clears both.
void UndefinedFlagsFor(int32_t choice, bool* fillUndefined, bool* strokeUndefined) {
    *fillUndefined = choice == 2 || choice == 3;
    *strokeUndefined = choice == 1 || choice == 3;
}

plat::WindowId ShownEditStyleDialog() { return editstyle_detail::TheEditState().frame; }

// These functions give other code access to the one edit state. After the dialog has ended the
// manager is null, while the index keeps its last value, so the index alone does not tell whether
// an edit is running.
StyleLP* EditedStyleManager() { return editstyle_detail::Manager(); }
int32_t EditedStyleIndex() { return editstyle_detail::TheEditState().index; }
bool EditedStyleModified() { return editstyle_detail::TheEditState().modified; }
void SetEditedStyleModified(bool modified) { editstyle_detail::TheEditState().modified = modified; }
void FillEditStyleCombos(plat::WindowId editor) { editstyle_detail::FillCombos(editor); }
bool AskKeepStyleChanges(const std::string& name) { return editstyle_detail::AskKeepChanges(name); }
void CommitEditedStyle(plat::WindowId editor, int32_t next) { editstyle_detail::CommitStyleEdit(editor, next); }
void CancelEditedStyle(plat::WindowId editor, int32_t next) { editstyle_detail::CancelStyleEdit(editor, next); }
plat::WindowId ShownGraphicStyleEditor() { return editstyle_detail::TheEditState().graphic; }

// An empty function brings the alert back.
void SetEditStyleQuestionForTesting(std::function<bool(const std::string&)> question) {
    editstyle_detail::TheEditState().question = std::move(question);
}

// Opens the edit dialog on one row and returns when it has closed. It does nothing if an edit is
// already open, the template is absent or the row holds no style.
void RunEditStyleDialog(StyleLPAide* aide, int32_t row) {
    namespace es = editstyle_detail;
    es::EditState& st = es::TheEditState();
    if (!aide || st.frame || !HasResourceDialog(kEditStyleFrame) || !aide->GetStyleLP())
        return;
    auto* style = ObjectCast<StylePropLst>(aide->GetStyleLP()->ItemAt(row));
    if (!style)
        return;
    // The state has to be complete before the dialog runs, since its procedures find the style
    // through Manager() and st.index.
    st.aide = aide;
    st.index = row;
    st.next = -1;
    MApp* app = GetFrameAide();
    // The main frame window owns the dialog if there is one, otherwise the panel's window does.
    const plat::WindowId owner = app && app->GetFrameWindow() ? app->GetFrameWindow() : aide->GetDialogWindow();
    RunResourceDialog(kEditStyleFrame, owner, row, [row](plat::Event& e) { return es::EditStyleDialogProc(e, row); });
    // An error on the way leaves nothing open behind.
    if (st.fill || st.stroke || st.halftone)
        es::CloseEmbeddedInspectors();
    // A preview still active here was never finished by OK or Cancel, so it is dropped and the
    // style keeps its stored values.
    if (StyleLP* manager = es::Manager(); manager && manager->IsPreviewing())
        manager->EndStylePreview(false, -1, false, false);
    // Cleared last, because Manager() needs the aide for the clean-up above.
    st.aide = nullptr;
}

// ---- Style samples


namespace stylesamples_detail {

MName* Key(const char* name) { return MNameIntern(name); }

// Text tags the sample sets: the horizontal scale to 1.0, and the
// indents, the space before and the baseline shift to 0.
constexpr TagId kFontTag = 5825, kScaleTag = 5844, kSizeTag = 3620;
constexpr TagId kZeroTags[] = {5636, 5868, 5788, 5652};

// Draws the elements into the area of the context: one point per pixel,
// the area's bottom-left corner at the element coordinates' origin.
void DrawElement(plat::DC& dc, const plat::Rect& area, Element* element) {
    const int32_t w = area.width(), h = area.height();
    if (!element || w <= 0 || h <= 0)
        return;
    DocMan* doc = GetCurrentDocMan();
    CurrentDocContextScope scope(doc);
    // An area 60 by 20 pixels becomes a box of 60 by 20 points at scale 1, so sizes given in
    // points can be read as pixels in the sample.
    plat::Bitmap picture =
        DrawElementsToBitmap(element, FixedRect{0, 0, w * kFixedOne, h * kFixedOne}, kFixedOne, w, h);
    // SRCAND combines the picture with what is already there: white pixels leave the background as
    // it was, and only darker ones show.
    if (!picture.empty())
        dc.stretchDib(area, picture, plat::Rect{0, 0, w, h}, plat::SRCAND);
}

// The lens sample's scene: the elements drawn first, then the lens with
// the backdrop layers published as what lies beneath it, all in one
// picture of the area (drawing mode 6, so that the lens paints the
// backdrop through its effect instead of taking the pixels drawn).
void DrawLensScene(plat::DC& dc, const plat::Rect& area, const std::vector<Element*>& drawn, Element* lens,
                   MList* backdrop) {
    const int32_t w = area.width(), h = area.height();
    DocMan* doc = GetCurrentDocMan();
    if (!lens || w <= 0 || h <= 0 || !doc)
        return;
    CurrentDocContextScope scope(doc);
    const FixedRect box{0, 0, w * kFixedOne, h * kFixedOne};
    OPtr<OffscreenCanvas> canvas(NewOffscreenCanvas(FixedPoint{0, 0}, FixedPoint{kFixedOne, kFixedOne}, box, 32));
    // Publishes the layers for as long as the object lives. The destructor clears the globals even
    // when drawing the lens throws, so no later drawing finds pointers to the sample's temporary
    // layers.
    struct Published {
        Published(DocMan* d, MList* layers) { SetOrderListGlobals(d, layers, nullptr, d->GetOrderList()); }
        ~Published() { SetOrderListGlobals(nullptr, nullptr, nullptr, nullptr); }
    };
    // Matched by a PortPop on both ways out, the normal one and the one through the catch block.
    PortPush();
    try {
        PortSetCanvas(canvas.get());
        PortForceFocus();
        if (plat::DC* cdc = canvas->GetHDC())
            cdc->fillRect(plat::Rect{0, 0, w, h}, plat::Brush::solid(plat::rgb(255, 255, 255)));
        DrawInfo info;
        info.document = doc;
        info.boundsFilter = box;
        info.drawMode = 6;
        for (Element* e : drawn)
            e->Draw(info);
        // Published only after the plain elements are drawn, so that the backdrop is in force for
        // the lens alone.
        Published published(doc, backdrop);
        // What lies beneath is painted within the areas drawn: the whole
        // sample.
        info.updateRects = &box;
        info.updateRectCount = 1;
        lens->Draw(info);
    } catch (...) {
        PortPop();
        throw;
    }
    PortPop();
    plat::DC* cdc = canvas->GetHDC();
    plat::Bitmap picture = cdc ? cdc->toDib(24) : plat::Bitmap();
    // Copied outright, not combined as in DrawElement, because the canvas was given its own white
    // ground.
    if (!picture.empty())
        dc.stretchDib(area, picture, plat::Rect{0, 0, picture.width(), picture.height()}, plat::SRCCOPY);
}

OPtr<Object> CmykFill(const std::array<uint16_t, 4>& inks) {
    OPtr<Color6> color(NewColor6());
    color->SetCMYK(inks[0], inks[1], inks[2], inks[3]);
    OPtr<Object> fill(MakeBasicFill(color.get()));
    return fill;
}

}  // namespace stylesamples_detail

// Picks the backdrop colour as cyan, magenta, yellow and black amounts from 0 to 0xFFFF.
// Transparency and darken get half black, monochrome gets full magenta and the remaining kinds
// full black.
std::array<uint16_t, 4> LensSampleBackdrop(int16_t kind) {
    if (kind == kLensTransparency || kind == kLensDarken)
        return {0, 0, 0, 0x7FFF};
    if (kind == kLensMonochrome)
        return {0, 0xFFFF, 0, 0};
    return {0, 0, 0, 0xFFFF};
}

// Shows a lens fill as an oval over a backdrop made for its kind, since a lens on its own has
// nothing to act on. The backdrop sits in a temporary layer that the lens reads; what is also put
// in drawn can be seen around the lens.
void DrawLensSample(plat::DC& dc, const plat::Rect& area, PropLst* style, bool withStroke) {
    namespace ss = stylesamples_detail;
    auto* lens = style ? ObjectCast<LensFill>(style->Get(ss::Key("fill"))) : nullptr;
    if (!lens)
        return;
    const int32_t w = area.width(), h = area.height();
    if (w <= 0 || h <= 0)
        return;
    OPtr<Object> stroke = SampleStroke(withStroke ? style->Get(ss::Key("stroke")) : nullptr, kSampleRectStrokeCap, false);
    const FixedRect box{0, 0, w * kFixedOne, h * kFixedOne};
    const int16_t kind = lens->GetType();
    OPtr<Object> backdropFill = ss::CmykFill(LensSampleBackdrop(kind));
    try {
        OPtr<Oval> shape(NewOval(lens, stroke.get(), box, nullptr));
        OPtr<MList> layers(NewMList());
        OPtr<Layer> scratch(Layer::Create(3, nullptr));
        layers->Append(scratch.get());
        // Holds the references of elements that belong to no layer, so the plain pointers in drawn
        // stay valid until the scene is painted.
        std::vector<OPtr<Element>> keep;
        std::vector<Element*> drawn;
        try {
            if (kind == kLensMagnify) {
                // White paper in the oval, a small cross under the lens's
                // centre that the magnifier enlarges.
                OPtr<Object> white = ss::CmykFill({0, 0, 0, 0});
                keep.emplace_back(NewOval(white.get(), nullptr, box, nullptr));
                drawn.push_back(keep.back().get());
                // In an area 40 by 40 the centre is 20, 20. The upright bar covers x 19 to 20 and
                // y 18 to 23, the level one x 17 to 22 and y 20 to 21. Both go into the layer
                // only, so the cross appears through the lens and not beside it.
                const Fixed cx = box.x1 / 2, cy = box.y1 / 2;
                const FixedRect bars[] = {
                    {cx - kFixedOne, cy - 2 * kFixedOne, cx, cy + 3 * kFixedOne},
                    {cx - 3 * kFixedOne, cy, cx + 2 * kFixedOne, cy + kFixedOne},
                };
                for (const FixedRect& bar : bars) {
                    OPtr<RectFigure> piece(NewRectFigure(backdropFill.get(), nullptr, 0, 0, bar, nullptr));
                    scratch->InsertElem(piece.get(), scratch->GetCount());
                }
            } else {
                // The left half in the backdrop colour, seen beside the lens
                // and through it.
                OPtr<RectFigure> half(NewRectFigure(backdropFill.get(), nullptr, 0, 0,
                                                    FixedRect{0, 0, box.x1 / 2, box.y1}, nullptr));
                scratch->InsertElem(half.get(), scratch->GetCount());
                drawn.push_back(half.get());
            }
        } catch (const ExceptionRec&) {
            // A backdrop that cannot be made leaves the lens over white.
        }
        ss::DrawLensScene(dc, area, drawn, shape.get(), layers.get());
    } catch (const ExceptionRec&) {
        // A sample that cannot be drawn leaves the row's background.
    }
}

Fixed SampleFontSize(Fixed size) { return std::clamp(size, kSampleFontMin, kSampleFontMax); }

// Scales a tiled fill so that one whole tile fits the sample. Other fills, and a tiled fill
// without a tile, come back as the same object, and null comes back as empty.
OPtr<Object> FitTileToSample(Object* fill, Fixed areaWidth, Fixed areaHeight) {
    auto* tiled = ObjectCast<TileFill>(fill);
    if (!tiled || !tiled->GetTile())
        return OPtr<Object>(fill);
    FixedRect box{};
    tiled->GetTile()->GetBBox(3, &box);
    // The lower limit of 1 point keeps an empty or very thin tile from causing a division by zero
    // or a huge scale.
    const double tileW = std::max(1.0, std::abs(FixedToDouble(box.x1 - box.x0)));
    const double tileH = std::max(1.0, std::abs(FixedToDouble(box.y1 - box.y0)));
    // The smaller ratio wins, so the tile fits both ways and keeps its proportions. A tile of 100
    // by 50 in an area of 40 by 30 gives 0.4 and 0.6, hence 0.4.
    const double scale =
        std::min(std::abs(FixedToDouble(areaWidth)) / tileW, std::abs(FixedToDouble(areaHeight)) / tileH);
    // The change is made on a clone, as the fill belongs to the style and other objects may use
    // it. AccessTileParams reads with true and writes with false, so parameters other than the
    // scale are carried over.
    OPtr<TileFill> copy(static_cast<TileFill*>(tiled->Clone()));
    TileProc::TileParams p;
    copy->AccessTileParams(true, &p);
    p.scaleX = p.scaleY = DoubleToFixed(scale);
    copy->AccessTileParams(false, &p);
    return OPtr<Object>(copy.get());
}

// Makes a stroke fit for a small sample: a brush is rescaled, a wide line is narrowed to the cap,
// and arrowheads are removed on request. The stroke passed in is never altered; it is returned
// itself when nothing needs to change.
OPtr<Object> SampleStroke(Object* stroke, Fixed cap, bool withoutArrowheads) {
    if (!stroke)
        return {};
    if (auto* brushed = ObjectCast<BrushStroke>(stroke)) {
        auto* brush = ObjectCast<Brush>(brushed->GetBrush());
        const Fixed width = brush ? brush->GetMaxTipExtent() : 0;
        // A brush with no measurable tip cannot be scaled, and its width would be the divisor
        // below.
        if (width <= 0)
            return OPtr<Object>(stroke);
        // The scale brings the widest tip to kSampleBrushWidth: a tip twice that wide gets 0.5,
        // one half as wide gets 2. Small brushes are thus enlarged, whereas ordinary strokes are
        // only ever narrowed.
        OPtr<BrushStroke> scaled(NewBrushStroke(brush, FixedDiv(kSampleBrushWidth, width)));
        return OPtr<Object>(scaled.get());
    }
    auto* procedure = ObjectCast<Procedure>(stroke);
    if (!procedure)
        return OPtr<Object>(stroke);
    LineParams p;
    procedure->GetLineParams(&p, true);
    const bool arrows = withoutArrowheads && (p.startArrow || p.endArrow);
    // Cloning is needed only for a stroke that is too wide or has arrowheads to lose. With a cap
    // of 4, a width of 12 becomes 4, while a width of 2 stays 2 even if its arrowheads go.
    if (p.width <= cap && !arrows)
        return OPtr<Object>(stroke);
    OPtr<Procedure> copy(static_cast<Procedure*>(procedure->Clone()));
    p.width = std::min(p.width, cap);
    if (withoutArrowheads)
        p.startArrow = p.endArrow = nullptr;
    copy->GetLineParams(&p, false);
    return OPtr<Object>(copy.get());
}

// Marks a missing fill or stroke with a grey diagonal cross, framed on request. It is inset by one
// pixel, and an area too small for that is left blank.
void DrawEmptySample(plat::DC& dc, const plat::Rect& area, bool withFrame) {
    const plat::Rect r{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    const plat::Color grey = plat::rgb(0x40, 0x40, 0x40);
    const plat::Pen previous = dc.setPen(plat::Pen{plat::PS_SOLID, 1, grey});
    if (withFrame)
        dc.frameRect(r, plat::Brush::solid(grey));
    dc.moveTo({r.left, r.top});
    dc.lineTo({r.right - 1, r.bottom - 1});
    dc.moveTo({r.right - 1, r.top});
    dc.lineTo({r.left, r.bottom - 1});
    dc.setPen(previous);
}

void DrawGraphicStyleSample(plat::DC& dc, const plat::Rect& area, PropLst* style, bool withStroke) {
    namespace ss = stylesamples_detail;
    Object* fill = style ? style->Get(ss::Key("fill")) : nullptr;
    Object* stroke = style && withStroke ? style->Get(ss::Key("stroke")) : nullptr;
    // A lens needs a backdrop to be visible, so it does not go through the plain rectangle below.
    if (ObjectCast<LensFill>(fill)) {
        DrawLensSample(dc, area, style, withStroke);
        return;
    }
    if (!fill && !stroke) {
        DrawEmptySample(dc, area, false);
        return;
    }
    const int32_t w = area.width(), h = area.height();
    // Both helpers return an empty reference for null, so a style with only a fill or only a
    // stroke still gives a valid rectangle.
    OPtr<Object> fitted = FitTileToSample(fill, w * kFixedOne, h * kFixedOne);
    OPtr<Object> capped = SampleStroke(stroke, kSampleRectStrokeCap, false);
    try {
        OPtr<RectFigure> figure(
            NewRectFigure(fitted.get(), capped.get(), 0, 0, FixedRect{0, 0, w * kFixedOne, h * kFixedOne}, nullptr));
        ss::DrawElement(dc, area, figure.get());
    } catch (const ExceptionRec&) {
        // A sample that cannot be drawn leaves the row's background.
    }
    // A style that has a stroke but no fill gets the cross on top of its stroke, to show that the
    // fill is missing.
    if (!fill)
        DrawEmptySample(dc, area, false);
}

// Sets the sample text with the style's own tags, after evening out whatever would push it from
// the small area. A style without text tags or a font, or an empty text, draws nothing.
void DrawTextStyleSample(plat::DC& dc, const plat::Rect& area, PropLst* style, const std::string& text) {
    namespace ss = stylesamples_detail;
    auto* set = style ? ObjectCast<VDict>(style->Get(ss::Key("TextStyle"))) : nullptr;
    if (!set || text.empty())
        return;
    // The tags are changed on a clone, so the style's own set is left as it is.
    OPtr<VDict> tags(static_cast<VDict*>(set->Clone()));
    TagValue fontValue;
    tags->GetTag(ss::kFontTag, &fontValue);
    auto* font = ObjectCast<KVXFont>(fontValue.AsObject());
    if (!font)
        return;
    const TagValue one = TagValue::Int(kFixedOne), zero = TagValue::Int(0);
    tags->PutTag(ss::kScaleTag, &one);
    for (TagId id : ss::kZeroTags)
        tags->PutTag(id, &zero);
    // The font is remade with its size held between kSampleFontMin and kSampleFontMax, so very
    // large or tiny styles stay readable in a row.
    OPtr<KVXFont> sized(KVXFont::WithSize(font, SampleFontSize(font->GetSize())));
    const TagValue sizedValue = TagValue::Obj(sized.get());
    tags->PutTag(ss::kFontTag, &sizedValue);
    const int32_t w = area.width(), h = area.height();
    try {
        DocMan* doc = GetCurrentDocMan();
        CurrentDocContextScope scope(doc);
        OPtr<TString> string(NewTStringFromText(tags.get(), text.data(), int32_t(text.size())));
        OPtr<TextColumn> column(
            NewTextColumn(nullptr, string.get(), h * kFixedOne, w * kFixedOne, 18 * kFixedOne, 1, 0, h * kFixedOne));
        // The column has to be composed before it is drawn; until then its text has no lines to
        // paint.
        column->Recompose(0, 0);
        const int level = dc.save();
        dc.intersectClipRect(area);
        ss::DrawElement(dc, area, column.get());
        dc.restore(level);
    } catch (const ExceptionRec&) {
        // A text that cannot be set leaves the row's background.
    }
}

// Shows the stroke alone as a diagonal line, or a framed cross when there is none. The clip is set
// first because a wide line reaches past the corners where it starts and ends.
void DrawStrokeSample(plat::DC& dc, const plat::Rect& area, PropLst* style) {
    namespace ss = stylesamples_detail;
    Object* stroke = style ? style->Get(ss::Key("stroke")) : nullptr;
    const int level = dc.save();
    dc.intersectClipRect(area);
    if (!stroke) {
        DrawEmptySample(dc, area, true);
        dc.restore(level);
        return;
    }
    OPtr<Object> capped = SampleStroke(stroke, kSampleStrokeCap, true);
    const int32_t w = area.width(), h = area.height();
    try {
        // The stroke along the diagonal from the bottom-left to the top-right
        // corner: an open path of two corner points.
        // A bare path has no attribute list to take the stroke: it is set
        // up open, without fill, with the stroke as its attribute.
        OPtr<Path> line(NewPath());
        line->SetupTrack(nullptr, capped.get(), nullptr, false, 0, nullptr);
        line->AppendPoint(MakeCornerPoint(0, 0));
        line->AppendPoint(MakeCornerPoint(w * kFixedOne, h * kFixedOne));
        ss::DrawElement(dc, area, line.get());
    } catch (const ExceptionRec&) {
    }
    dc.restore(level);
}

// Clears a row and draws the style's sample in it. In the dialog mode rect is changed on return to
// the part left for the name; in other modes it is left alone and the sample takes the whole inset
// row.
void DrawStyleSample(plat::DC& dc, plat::Rect* rect, PropLst* style, int32_t mode, const std::string& text) {
    if (!rect)
        return;
    const plat::Rect row = *rect;
    dc.fillRect(plat::Rect{row.left, row.top, row.right + 1, row.bottom}, plat::Brush::solid(plat::rgb(255, 255, 255)));
    const plat::Rect area{row.left + kSampleInset, row.top + kSampleInset, row.right - kSampleInset,
                          row.bottom - kSampleInset};
    // A row too small for the inset is only cleared, and rect keeps its value even in the dialog
    // mode.
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    const int32_t left = area.left;
    const bool textStyle = style && style->IsTextStyle();
    if (mode == kSampleDialogMode) {
        *rect = plat::Rect{left + kSampleNameStart, row.top, row.right, row.bottom};
        // A text sample takes the width that fill and stroke share otherwise, from the left edge
        // to kSampleStrokeEnd.
        if (textStyle) {
            DrawTextStyleSample(dc, plat::Rect{left, area.top, left + kSampleStrokeEnd, area.bottom}, style, text);
            return;
        }
        // The fill is drawn without the stroke here, as the stroke has its own column beside it.
        DrawGraphicStyleSample(dc, plat::Rect{left, area.top, left + kSampleFillEnd, area.bottom}, style, false);
        DrawStrokeSample(dc, plat::Rect{left + kSampleStrokeStart, area.top, left + kSampleStrokeEnd, area.bottom},
                         style);
        return;
    }
    if (textStyle)
        DrawTextStyleSample(dc, area, style, text);
    else
        DrawGraphicStyleSample(dc, area, style, true);
}

void DrawStylePreview(plat::DC& dc, plat::Rect* rect, PropLst* style, int32_t mode, const std::string& text) {
    // The saved level brings back the clip, pen and other settings of the caller's context,
    // whatever the sample changed.
    const int level = dc.save();
    DrawStyleSample(dc, rect, style, mode, text);
    dc.restore(level);
}

}  // namespace iw
