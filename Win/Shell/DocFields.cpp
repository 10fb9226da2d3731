/*
 * Fills the toolbars' document combos, shows the active view's state in them, and applies picks
 * and typed entries to the document. Picks enter through HandleDocFieldCommand. Typed text enters
 * through the two subclassed edit procedures, which call ApplyTypedMagnification or GoToPage on
 * Tab or Enter. These paths change the view or document and then call the matching Show function,
 * so the fields display what was really reached. The state shared through FieldSt holds the text
 * to restore, the commit flags and the last shown zoom, mode and view, which the idle refresh
 * compares. List positions carry meaning, so filling and lookup must keep the same order.
 */
#include "Win/Shell/DocFields.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/CustomViews.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Render/DrawInfo.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/StatusText.h"
#include "Win/Panels/UnitsDialog.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/Toolbars.h"
#include "Win/View/GrafView.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace docfields_detail {

// The two remembered texts are what Escape or an uncommitted loss of focus puts back. The commit
// flags tell the kill-focus handlers that the text was dealt with and must stay.
struct FieldState : RuntimeState {
    std::string magRemembered, pageRemembered;
    bool magProgrammatic = false;
    bool magCommitted = false;
    bool pageCommitting = false;
    bool pageRefilling = false;
    // The replaced procedures of the subclassed edits.
    std::map<plat::WindowId, plat::WndProc> oldProcs;
    // What the fields showed last (the idle refresh compares).
    Fixed shownZoom = -1;
    // -1 for the zoom and -2 for the mode mean "nothing shown yet", so that the next idle refresh
    // finds a difference and redraws.
    int32_t shownMode = -2;
    // Only compared with the active view and never dereferenced, so it may outlive the view it
    // points to.
    const void* shownView = nullptr;
};

FieldState& FieldSt() {
    return Runtime::Get().State<FieldState>();
}

intptr_t FieldSend(plat::WindowId w, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::send(w, plat::Ev::Control, code, wparam, lparam);
}

// Returns 0 for a combo with no child of class Edit; callers then write to the combo itself or
// skip the edit.
plat::WindowId FieldEditOf(plat::WindowId combo) {
    for (plat::WindowId c : plat::children(combo))
        if (plat::className(c) == "Edit")
            return c;
    return 0;
}

// Returns the edit itself when its parent is not a combo. ApplyTypedMagnification tells the two
// cases apart by comparing the result with the edit, and searches no list for a bare edit.
plat::WindowId FieldComboOf(plat::WindowId edit) {
    const plat::WindowId p = plat::parent(edit);
    return p && plat::className(p) == "ComboBox" ? p : edit;
}

// Taking the focus away from a field sends its edit through the KillFocus branch, so callers set
// the commit flags before calling this.
void FieldFocusFrame() {
    if (MApp* app = GetCurrentAide())
        if (const plat::WindowId frame = app->GetFrameWindow(); frame && plat::isWindow(frame)) {
            plat::activate(frame);
            plat::setFocus(frame);
        }
}

void RunMenuCommand(int32_t command) {
    if (MApp* app = GetCurrentAide())
        if (const plat::WindowId frame = app->GetFrameWindow())
            plat::send(frame, plat::Ev::Command, uint32_t(command), uintptr_t(command), 0);
}

// The magnification text of every field, set as this code's own change.
void SetMagText(const std::string& text) {
    FieldState& st = FieldSt();
    st.magProgrammatic = true;
    for (plat::WindowId combo : CToolBar::CtrlsWithId(kMagnificationField)) {
        if (const plat::WindowId edit = FieldEditOf(combo))
            plat::setText(edit, text);
        else
            plat::setText(combo, text);
    }
    // This is also the text that a later Escape brings back, so it has to follow what the fields
    // show.
    st.magRemembered = text;
    st.magProgrammatic = false;
}

void SetPageText(plat::WindowId edit, const std::string& text) {
    plat::setText(edit, text);
}

MList* PageList(DocMan* doc) {
    return doc ? doc->GetPageList() : nullptr;
}

// The listed document units (code 8 with the listed flag), in list order.
std::vector<UnitHandler*> ListedUnits(DocMan* doc) {
    // The pointers are borrowed from the header's list. Position i here is combo entry
    // kFixedUnitEntries + i, so the third listed unit is entry 10; filling, showing and picking
    // all rely on this one order.
    std::vector<UnitHandler*> out;
    IWDocHeader* header = doc ? doc->GetHeader() : nullptr;
    MList* units = header ? header->GetUnitHandlers() : nullptr;
    for (int32_t i = 0; units && i < units->Count(); ++i) {
        auto* unit = ObjectCast<UnitHandler>(units->At(i));
        if (!unit || unit->GetUnits() != kUnitCustom)
            continue;
        CustomUnit record;
        unit->GetCustomUnit(&record);
        // Custom units whose flag is not 1 stay out of the list and take up no position in it.
        if (record.flag == 1)
            out.push_back(unit);
    }
    return out;
}

std::string UnitName(UnitHandler* unit) {
    CustomUnit record;
    unit->GetCustomUnit(&record);
    return std::string(record.name);
}

void ApplyUnits(UnitHandler* units) {
    DocMan* doc = GetCurrentDocMan();
    if (!doc || !units)
        return;
    // A clone is passed on, so that the document's current units are not the same object as the
    // entry in the header's list.
    OPtr<UnitHandler> copy(static_cast<UnitHandler*>(units->Clone()));
    doc->SetCurrent("Units", copy.get());
}

void ApplyCustomView(GrafView* view, std::string_view name) {
    DocMan* doc = view ? view->GetDocMan() : nullptr;
    if (!doc)
        return;
    int16_t mode = 0;
    Fixed zoom = 0;
    FixedPoint centre{};
    // A name with no readable record stops here, before the mode, the zoom or the stored view name
    // has been touched.
    if (!ParseCustomViewRecord(FindCustomView(doc, name), &mode, &zoom, &centre, nullptr))
        return;
    view->SetDrawMode(mode, false);
    if (GrafViewAideLink* link = view->GetAideLink())
        link->ZoomAtPoint(zoom, centre);
    OPtr<MString> text(NewMString(name));
    doc->SetValue("CurrentCustomView", text.get());
}

std::string FieldEntryText(plat::WindowId combo, int32_t index) {
    // A negative length is the combo's error answer, for example for an index outside the list,
    // and gives an empty text.
    const intptr_t len = FieldSend(combo, plat::CB_GETLBTEXTLEN, uintptr_t(index));
    if (len < 0)
        return {};
    // The length excludes the terminating null that CB_GETLBTEXT also writes, hence the extra
    // character. The resize below cuts the text back at that null.
    std::string text(size_t(len) + 1, '\0');
    FieldSend(combo, plat::CB_GETLBTEXT, uintptr_t(index), reinterpret_cast<intptr_t>(text.data()));
    text.resize(strlen(text.c_str()));
    return text;
}

// An index of -1 clears the selection, which is how a state without a matching entry is shown.
void FieldSelectAll(uint16_t id, int32_t index) {
    for (plat::WindowId combo : CToolBar::CtrlsWithId(id))
        FieldSend(combo, plat::CB_SETCURSEL, uintptr_t(intptr_t(index)));
}

intptr_t MagEditProc(plat::Event& e);
intptr_t PageEditProc(plat::Event& e);

void FieldSubclass(plat::WindowId edit, const char* prop, intptr_t (*proc)(plat::Event&)) {
    // The property marks an edit that is already subclassed. Replacing its procedure a second time
    // would record proc as its own predecessor, and FieldPassOn would then call it without end.
    if (!edit || plat::prop(edit, prop))
        return;
    FieldSt().oldProcs[edit] = plat::setProc(edit, proc);
    plat::setProp(edit, prop, 1);
}

// Last step of both edit procedures: hands the event to the procedure that was replaced, or to the
// default one when none is recorded.
intptr_t FieldPassOn(plat::Event& e) {
    FieldState& st = FieldSt();
    auto it = st.oldProcs.find(e.window);
    if (e.kind == plat::Ev::Destroy && it != st.oldProcs.end()) {
        // Copied out first, because erasing the entry invalidates the iterator. The entry has to
        // go with the window, or a later window with the same id would find a stale procedure.
        plat::WndProc old = it->second;
        st.oldProcs.erase(it);
        return old ? old(e) : plat::defaultProc(e);
    }
    return it != st.oldProcs.end() && it->second ? it->second(e) : plat::defaultProc(e);
}

bool IsCommitKey(uintptr_t vk) {
    return vk == plat::VK_TAB || vk == plat::VK_RETURN;
}

intptr_t MagEditProc(plat::Event& e) {
    FieldState& st = FieldSt();
    switch (e.kind) {
        case plat::Ev::SetFocus:
            // Taken on entry, before the user can change anything, as the text to return to.
            st.magRemembered = plat::text(e.window);
            break;
        case plat::Ev::KillFocus:
            if (!st.magCommitted)
                SetMagText(st.magRemembered);
            // Once the text is restored or committed, leaving the field again without typing does
            // not rewrite it.
            st.magCommitted = true;
            break;
        case plat::Ev::KeyDown:
            if (IsCommitKey(e.wparam)) {
                // Set before the entry is applied, since both the command it may run and the focus
                // change can take the focus away; KillFocus would otherwise put the old text back
                // over the new one.
                st.magCommitted = true;
                ApplyTypedMagnification(e.window, st.magRemembered);
                FieldFocusFrame();
                st.magCommitted = false;
                return 0;
            }
            if (e.wparam == plat::VK_ESCAPE) {
                // Cleared so that the KillFocus raised by the focus change restores the text. The
                // SetMagText after it covers the case where no frame took the focus.
                st.magCommitted = false;
                FieldFocusFrame();
                SetMagText(st.magRemembered);
                return 0;
            }
            // Typing starts an entry that the next loss of focus undoes
            // unless Tab or Enter commits it.
            st.magCommitted = false;
            break;
        case plat::Ev::Char:
            // The key-down branch has already handled these keys, so their characters are kept
            // from the edit.
            if (IsCommitKey(e.wparam) || e.wparam == plat::VK_ESCAPE)
                return 0;
            st.magCommitted = false;
            break;
        default:
            break;
    }
    return FieldPassOn(e);
}

intptr_t PageEditProc(plat::Event& e) {
    FieldState& st = FieldSt();
    switch (e.kind) {
        case plat::Ev::SetFocus:
            st.pageRemembered = plat::text(e.window);
            break;
        case plat::Ev::KillFocus:
            // Leaving the field by any way other than Tab, Enter or Escape drops a half-typed
            // number.
            if (!st.pageCommitting)
                SetPageText(e.window, st.pageRemembered);
            break;
        case plat::Ev::KeyDown:
            if (IsCommitKey(e.wparam)) {
                // Keeps KillFocus from overwriting the page number that GoToPage has just settled
                // on.
                st.pageCommitting = true;
                GoToPage(e.window, st.pageRemembered, -1);
                FieldFocusFrame();
                st.pageCommitting = false;
                return 0;
            }
            if (e.wparam == plat::VK_ESCAPE) {
                // The text is put back here directly, so the flag is set around the focus change
                // to keep KillFocus from doing it again.
                SetPageText(e.window, st.pageRemembered);
                st.pageCommitting = true;
                FieldFocusFrame();
                st.pageCommitting = false;
                return 0;
            }
            break;
        case plat::Ev::Char:
            if (IsCommitKey(e.wparam) || e.wparam == plat::VK_ESCAPE)
                return 0;
            break;
        default:
            break;
    }
    return FieldPassOn(e);
}

}  // namespace docfields_detail

using namespace docfields_detail;

// --- The rules

int32_t DisplayModeOfEntry(int32_t entry) {
    static constexpr int32_t kModes[] = {kDrawPreview, kDrawFastPreview, kDrawKeyline, kDrawFastKeyline, kDrawWeb};
    return entry >= 0 && entry < int32_t(std::size(kModes)) ? kModes[entry] : -1;
}

// Searches the table of DisplayModeOfEntry instead of keeping a second one, so the two directions
// cannot disagree. Mode 9 gives entry 1.
int32_t EntryOfDisplayMode(int32_t mode) {
    for (int32_t entry = 0; entry < 5; ++entry)
        if (DisplayModeOfEntry(entry) == mode)
            return entry;
    return -1;
}

int32_t UnitCodeOfEntry(int32_t entry, int32_t languageMode) {
    // Language mode 1 lists the same eight codes in another order: entry 0 is code 4 and entry 2
    // is code 0. The range check uses kFixedUnitEntries, so the table must have that many items.
    static constexpr int32_t kJapanese[] = {4, 5, 0, 1, 2, 3, 6, 7};
    if (entry < 0 || entry >= kFixedUnitEntries)
        return -1;
    return languageMode == 1 ? kJapanese[entry] : entry;
}

// Inverse of UnitCodeOfEntry for the same language mode: code 4 is entry 0 in mode 1 and entry 4
// in the others.
int32_t EntryOfUnitCode(int32_t code, int32_t languageMode) {
    for (int32_t entry = 0; entry < kFixedUnitEntries; ++entry)
        if (UnitCodeOfEntry(entry, languageMode) == code)
            return entry;
    return -1;
}

// For example, "75%" gives 75, "1.5x" gives 150 and ".5x" gives 50. A sign is not accepted, so
// "-5" gives -1.
double TypedMagnificationPercent(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    size_t end = start;
    bool digits = false, point = false;
    // Stops at a second point or any other character: "1.2.3" reads as 1.2, and "1e5" as 1, since
    // exponents are not taken.
    while (end < text.size()) {
        const char c = text[end];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        ++end;
    }
    // Catches a lone point as well as text with no number.
    if (!digits)
        return -1;
    double value = 0;
    const std::string number(text.substr(start, end - start));
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc())
        return -1;
    // The x may stand anywhere in the text, not just right after the number.
    if (text.find_first_of("xX") != std::string_view::npos)
        value *= 100;
    return value;
}

std::string MagnificationText(Fixed zoom) {
    // Rounded to whole percent, so that a 16.16 value slightly off a round figure still shows that
    // figure.
    const int64_t percent = std::llround(FixedToDouble(zoom) * 100.0);
    char buffer[32];
    // The limit is 64.0 in 16.16. A zoom of 1.5 shows "150%" and exactly 64 shows "6400%"; above
    // it the division drops the fraction, so 64.5 shows "64x".
    if (zoom <= (Fixed(64) << 16))
        std::snprintf(buffer, sizeof buffer, "%lld%%", static_cast<long long>(percent));
    else
        std::snprintf(buffer, sizeof buffer, "%lldx", static_cast<long long>(percent / 100));
    return buffer;
}

int32_t TypedPageIndex(std::string_view text) {
    const std::string_view cut = text.substr(0, kPageReadChars);
    size_t start = 0;
    // Skips spaces only; a leading tab makes the parse fail.
    while (start < cut.size() && cut[start] == ' ')
        ++start;
    // 64 bits wide, so a number just past the 32-bit range is still read and then refused by the
    // range check. Numbers too long even for this fail in from_chars.
    int64_t number = 0;
    const char* first = cut.data() + start;
    // Reading stops at the first non-digit, so " 12" gives index 11 and "3abc" gives index 2. "-4"
    // is read as a number but refused for being below 1.
    const auto [ptr, ec] = std::from_chars(first, cut.data() + cut.size(), number);
    if (ec != std::errc() || ptr == first || number < 1 || number > std::numeric_limits<int32_t>::max())
        return -1;
    return int32_t(number - 1);
}

// --- The active view

GrafView* ActiveDocView() {
    // A view counts only if it belongs to the current document. While the app still names a view
    // of another document, callers get null and leave the fields as they are.
    DocMan* doc = GetCurrentDocMan();
    if (!doc)
        return nullptr;
    IwApp* app = PeekIwApp();
    auto* view = app ? ObjectCast<GrafView>(app->GetValue(AppKey("ActiveView"))) : nullptr;
    return view && view->GetDocMan() == doc ? view : nullptr;
}

// --- Set-up

void InitMagnificationField(plat::WindowId combo) {
    FieldSubclass(FieldEditOf(combo), kOldMagEditProp, &MagEditProc);
    FillToolbarCombo(kMagnificationField, kMagnificationList);
    for (plat::WindowId c : CToolBar::CtrlsWithId(kMagnificationField))
        FieldSend(c, plat::CB_LIMITTEXT, uintptr_t(kMagnificationEditLimit));
    // Matters when there is no active view: ShowMagnification then returns early, and the -1 makes
    // RefreshDocFieldsIfChanged fill the field once a view appears.
    FieldSt().shownZoom = -1;
    ShowMagnification();
}

// ShowCurrentPage calls this with 0 when the lists are out of date, and this ends in
// ShowCurrentPage again; pageRefilling stops the loop after one round.
void InitPageField(plat::WindowId combo) {
    if (combo)
        FieldSubclass(FieldEditOf(combo), kOldPageEditProp, &PageEditProc);
    if (DocMan* doc = GetCurrentDocMan()) {
        const plat::Font font = GetDialogFont(1);
        MList* pages = PageList(doc);
        for (plat::WindowId c : CToolBar::CtrlsWithId(kPageField)) {
            // Emptied even when the document has no page list, so no old numbers remain.
            FieldSend(c, plat::CB_RESETCONTENT);
            plat::send(c, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&font), 0);
            for (int32_t i = 0; pages && i < pages->Count(); ++i) {
                const std::string number = std::to_string(i + 1);
                FieldSend(c, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(number.c_str()));
            }
        }
    }
    ShowCurrentPage();
}

void InitViewModeField() {
    FillToolbarCombo(kViewModeField, kViewModeList);
    // Left at -2 if there is no active view, so the idle refresh shows the mode later.
    FieldSt().shownMode = -2;
    ShowViewMode();
}

void InitUnitsField() {
    if (IsComboFilling())
        return;
    // The fixed entries must come first, as the listed units are appended behind them and found
    // again by their offset.
    FillToolbarCombo(kUnitsField, kUnitsList);
    const std::vector<UnitHandler*> units = ListedUnits(GetCurrentDocMan());
    int32_t widest = 0;
    for (plat::WindowId combo : CToolBar::CtrlsWithId(kUnitsField)) {
        for (UnitHandler* unit : units) {
            const std::string name = UnitName(unit);
            FieldSend(combo, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
            // Text width plus 8 as a margin. The dropped list is never set narrower than the combo
            // itself: a widest name of 150 gives 158, which a combo 200 wide raises to 200.
            if (auto dc = plat::DC::window(combo))
                widest = std::max(widest, dc->textExtent(name).cx + 8);
        }
        if (!units.empty())
            FieldSend(combo, plat::CB_SETDROPPEDWIDTH, uintptr_t(std::max(widest, plat::clientRect(combo).width())));
    }
    ShowUnits();
}

void InitStatusText(plat::WindowId control, uint16_t id) {
    const plat::Font font = GetDialogFont(1);
    if (control) {
        plat::send(control, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&font), 0);
        plat::setText(control, "");
    }
    for (plat::WindowId c : CToolBar::CtrlsWithId(id))
        plat::send(c, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&font), 0);
    // Clears the text through the setter that belongs to the id; an id other than these three only
    // gets the font.
    if (id == kStatusTextControl)
        SetToolbarStatusText("");
    else if (id == 654)
        SetStatusText654("");
    else if (id == 655)
        SetStatusText655("");
}

// --- Showing

void ShowMagnification() {
    GrafView* view = ActiveDocView();
    if (!view)
        return;
    const Fixed zoom = view->GetZoom();
    FieldState& st = FieldSt();
    st.shownZoom = zoom;
    st.shownView = view;
    const std::string text = MagnificationText(zoom);
    // Up to 64 times, the list may hold a matching entry; larger zooms are written straight into
    // the fields.
    if (zoom <= (Fixed(64) << 16)) {
        for (plat::WindowId combo : CToolBar::CtrlsWithId(kMagnificationField)) {
            const int32_t count = int32_t(FieldSend(combo, plat::CB_GETCOUNT));
            int32_t found = -1;
            // The first entry that begins with the text wins. The percent sign is part of the
            // text, so "10%" does not match an entry "100%".
            for (int32_t i = 0; i < count && found < 0; ++i)
                if (FieldEntryText(combo, i).starts_with(text))
                    found = i;
            st.magProgrammatic = true;
            if (found >= 0) {
                FieldSend(combo, plat::CB_SETCURSEL, uintptr_t(found));
            } else if (const plat::WindowId edit = FieldEditOf(combo)) {
                // Clearing the selection also empties the edit, so the text has to be set after
                // it.
                FieldSend(combo, plat::CB_SETCURSEL, uintptr_t(intptr_t(-1)));
                plat::setText(edit, text);
            }
            st.magProgrammatic = false;
        }
        // Without this, Escape or a loss of focus would bring back the text of the previous zoom.
        st.magRemembered = text;
        return;
    }
    SetMagText(text);
}

void ShowCurrentPage() {
    DocMan* doc = GetCurrentDocMan();
    if (doc) {
        MList* pages = PageList(doc);
        const int32_t index = pages ? pages->IndexOf(doc->GetValue("CurrentPage")) : -1;
        // A list of another length is stale (pages were added or deleted
        // while another page stayed current): it is filled again.
        const intptr_t count = pages ? pages->Count() : 0;
        bool taken = true;
        // The old value of taken comes last in the condition, so that a mismatch in one combo does
        // not keep the next ones from being selected.
        for (plat::WindowId combo : CToolBar::CtrlsWithId(kPageField))
            taken = FieldSend(combo, plat::CB_GETCOUNT) == count &&
                    FieldSend(combo, plat::CB_SETCURSEL, uintptr_t(intptr_t(index))) == index && taken;
        FieldState& st = FieldSt();
        // No refill when the current page is not in the list: index is then -1, and new entries
        // would not help.
        if (!taken && index >= 0 && !st.pageRefilling) {
            st.pageRefilling = true;
            InitPageField(0);
            st.pageRefilling = false;
        }
    }
    UpdatePageButtons();
}

void UpdatePageButtons() {
    if (IsToolbarCustomizing())
        return;
    DocMan* doc = GetCurrentDocMan();
    // With no document or page list both buttons are disabled, as they are for a single page.
    MList* pages = PageList(doc);
    const bool several = pages && pages->Count() > 1;
    CToolBar::EnableCtrl(kPreviousPageButton, several);
    CToolBar::EnableCtrl(kNextPageButton, several);
}

void ShowViewMode() {
    GrafView* view = ActiveDocView();
    if (!view)
        return;
    const int32_t mode = view->ComputeDrawMode();
    FieldSt().shownMode = mode;
    // A mode without an entry gives -1 and leaves the combos with nothing selected.
    FieldSelectAll(kViewModeField, EntryOfDisplayMode(mode));
}

void ShowUnits() {
    DocMan* doc = GetCurrentDocMan();
    auto* units = doc ? ObjectCast<UnitHandler>(doc->GetValue("Units")) : nullptr;
    if (!units)
        return;
    int32_t entry = EntryOfUnitCode(units->GetUnits(), GetLanguageMode());
    // Custom units share one code, so the entry is looked up by name; the first listed unit of
    // that name is taken. A custom unit that is not listed clears the selection.
    if (units->GetUnits() == kUnitCustom) {
        entry = -1;
        const std::string name = UnitName(units);
        const std::vector<UnitHandler*> listed = ListedUnits(doc);
        for (size_t i = 0; i < listed.size() && entry < 0; ++i)
            if (UnitName(listed[i]) == name)
                entry = kFixedUnitEntries + int32_t(i);
    }
    FieldSelectAll(kUnitsField, entry);
}

void FillMagnificationList() {
    FillToolbarCombo(kMagnificationField, kMagnificationList);
    DocMan* doc = GetCurrentDocMan();
    Block* block = doc ? doc->AccessBlock() : nullptr;
    MList* views = block ? block->GetCustomViews() : nullptr;
    // Names go behind the fixed entries, so the first custom view is entry 14. The pick and typing
    // handlers treat entries from kMagnificationEntries on as custom view names.
    for (int32_t i = 0; views && i < views->Count(); ++i) {
        std::string name;
        GetCustomViewName(static_cast<MString*>(views->At(i)), &name);
        for (plat::WindowId combo : CToolBar::CtrlsWithId(kMagnificationField))
            FieldSend(combo, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
    }
    FieldSt().shownZoom = -1;
    ShowMagnification();
}

void RefreshUnitsList() {
    const std::vector<plat::WindowId> combos = CToolBar::CtrlsWithId(kUnitsField);
    if (combos.empty())
        return;
    DocMan* doc = GetCurrentDocMan();
    // The first copy speaks for all of them. Selection, name and units are read before
    // InitUnitsField, which rebuilds the lists.
    const int32_t selected = int32_t(FieldSend(combos.front(), plat::CB_GETCURSEL));
    std::string rememberedName;
    OPtr<UnitHandler> rememberedUnits;
    if (selected >= kFixedUnitEntries) {
        rememberedName = FieldEntryText(combos.front(), selected);
        if (auto* units = doc ? ObjectCast<UnitHandler>(doc->GetValue("Units")) : nullptr)
            rememberedUnits = units;
    }
    InitUnitsField();
    if (selected >= 0 && selected < kFixedUnitEntries) {
        FieldSelectAll(kUnitsField, selected);
        return;
    }
    // Only a combo without a selection gets here, and it keeps what ShowUnits chose during the
    // refill.
    if (selected < kFixedUnitEntries)
        return;
    // Fetched anew and searched by name, because positions may have shifted: a unit that was entry
    // 10 can now be entry 8.
    const std::vector<UnitHandler*> listed = ListedUnits(doc);
    for (size_t i = 0; i < listed.size(); ++i)
        if (UnitName(listed[i]) == rememberedName) {
            FieldSelectAll(kUnitsField, kFixedUnitEntries + int32_t(i));
            // Applied again even though the name is the same, so the document takes over the
            // unit's listed definition.
            ApplyUnits(listed[i]);
            return;
        }
    // The unit shown is gone: the first entry, and the document's units
    // become that unit.
    FieldSelectAll(kUnitsField, 0);
    if (rememberedUnits) {
        // Cloned from the old units so that just the unit code changes. Entry 0 is code 4 in
        // language mode 1 and code 0 in the others.
        OPtr<UnitHandler> fixed(static_cast<UnitHandler*>(rememberedUnits->Clone()));
        fixed->SetUnits(int16_t(UnitCodeOfEntry(0, GetLanguageMode())));
        ApplyUnits(fixed.get());
    }
}

// --- Entries

int32_t ApplyTypedMagnification(plat::WindowId edit, const std::string& previous) {
    const std::string text = plat::text(edit).substr(0, kMagnificationReadChars);
    // An empty text becomes -1, which lies below the minimum and so takes the same refusal path as
    // "5" or "abc".
    const double percent = text.empty() ? -1 : TypedMagnificationPercent(text);
    GrafView* view = ActiveDocView();
    if (percent >= kMinTypedPercent && percent <= kMaxTypedPercent) {
        const plat::WindowId combo = FieldComboOf(edit);
        const int32_t count = combo != edit ? int32_t(FieldSend(combo, plat::CB_GETCOUNT)) : 0;
        // A text equal to a list entry acts like picking that entry. This is reached only for text
        // that also reads as a number in range.
        for (int32_t i = 0; i < count; ++i)
            if (FieldEntryText(combo, i) == text) {
                if (i < kMagnificationEntries)
                    RunMenuCommand(kMagnificationCommands[i]);
                else
                    ApplyCustomView(view, text);
                FieldSt().shownZoom = -1;
                ShowMagnification();
                return 1;
            }
        if (view) {
            if (GrafViewAideLink* link = view->GetAideLink()) {
                FixedPoint centre{};
                // Zooms about the middle of what is visible, so the user keeps the same spot in
                // sight. "2x" reads as 200 and becomes a zoom of 2.0.
                view->GetVisibleCenter(centre);
                link->ZoomAtPoint(DoubleToFixed(percent / 100.0), centre);
            }
            FieldSt().shownZoom = -1;
            ShowMagnification();
        }
        return 1;
    }
    // The previous text may be magRemembered itself, which SetMagText then assigns to itself
    // without harm.
    SetMagText(previous);
    return 0;
}

void GoToPage(plat::WindowId edit, const std::string& previous, int32_t index) {
    // Also the path for a pick that reports no selection: the number is then read from the edit.
    if (index < 0)
        index = TypedPageIndex(plat::text(edit));
    DocMan* doc = GetCurrentDocMan();
    MList* pages = PageList(doc);
    // A number past the last page names no page: refused as 0 is.
    if (index < 0 || !pages || index >= pages->Count()) {
        SetPageText(edit, previous);
        return;
    }
    Object* page = pages->At(index);
    if (GrafView* view = ActiveDocView()) {
        // Setting the page is skipped when it is already current, but the view still zooms to it,
        // so entering the same number brings the page back into sight.
        if (page != doc->GetValue("CurrentPage"))
            view->SetValue(MNameIntern("CurrentPage"), page);
        view->ZoomToObject(page);
    } else if (page != doc->GetValue("CurrentPage")) {
        doc->SetCurrent("CurrentPage", page);
    }
    // Selects the new page in the other copies of the field too, and updates the page buttons.
    ShowCurrentPage();
}

intptr_t HandleDocFieldCommand(plat::WindowId combo, const plat::Event& e) {
    // Acts only when a pick is confirmed, so moving through an open list changes nothing.
    if (e.kind != plat::Ev::Command || plat::hiWord(e.wparam) != plat::CBN_SELENDOK)
        return 0;
    // An ExceptionRec thrown by a step ends the command here; the move of the focus to the frame
    // is then skipped.
    try {
        const uint16_t id = uint16_t(plat::loWord(e.wparam));
        const int32_t index = combo ? int32_t(FieldSend(combo, plat::CB_GETCURSEL)) : -1;
        GrafView* view = ActiveDocView();
        switch (id) {
            case kMagnificationField:
                // Entries from 14 on are custom views and go by name, while entry 2, for example,
                // sends command 537. With no selection the current zoom is merely shown again.
                if (index > kMagnificationEntries - 1)
                    ApplyCustomView(view, FieldEntryText(combo, index));
                else if (index >= 0)
                    RunMenuCommand(kMagnificationCommands[index]);
                FieldSt().shownZoom = -1;
                ShowMagnification();
                break;
            case kPageField:
                GoToPage(FieldEditOf(combo), FieldSt().pageRemembered, index);
                break;
            case kViewModeField: {
                const int32_t mode = DisplayModeOfEntry(index);
                if (mode < 0 || !view)
                    break;
                // The three menu marks follow from the mode alone: entry 3, the fast keyline mode,
                // sets 577 and 311 and clears 702.
                SetMenuItemState(577, mode == kDrawFastPreview || mode == kDrawFastKeyline);
                view->SetDisplayMode(int16_t(mode));
                SetMenuItemState(311, mode == kDrawKeyline || mode == kDrawFastKeyline);
                SetMenuItemState(702, mode == kDrawWeb);
                FieldSt().shownMode = -2;
                ShowViewMode();
                break;
            }
            case kUnitsField: {
                DocMan* doc = GetCurrentDocMan();
                auto* current = doc ? ObjectCast<UnitHandler>(doc->GetValue("Units")) : nullptr;
                if (index >= kFixedUnitEntries) {
                    const std::vector<UnitHandler*> listed = ListedUnits(doc);
                    // The units are listed afresh, so an entry left from a longer list may have no
                    // unit behind it and is ignored.
                    if (size_t(index - kFixedUnitEntries) < listed.size())
                        ApplyUnits(listed[size_t(index - kFixedUnitEntries)]);
                } else if (index >= 0 && current) {
                    // Changes the code on a clone, so the document's present units object is not
                    // altered behind its back; ApplyUnits then makes the change through the
                    // document.
                    OPtr<UnitHandler> fixed(static_cast<UnitHandler*>(current->Clone()));
                    fixed->SetUnits(int16_t(UnitCodeOfEntry(index, GetLanguageMode())));
                    ApplyUnits(fixed.get());
                }
                break;
            }
            default:
                break;
        }
        FieldFocusFrame();
    } catch (const ExceptionRec&) {
    }
    return 0;
}

void RefreshDocFieldsIfChanged() {
    GrafView* view = ActiveDocView();
    if (!view)
        return;
    FieldState& st = FieldSt();
    // The view is compared too, so switching to another view with an equal zoom still refreshes
    // the field and the remembered text.
    if (view != st.shownView || view->GetZoom() != st.shownZoom)
        ShowMagnification();
    if (view->ComputeDrawMode() != st.shownMode)
        ShowViewMode();
}

}  // namespace iw
