/*
 * Runs a modal editor for a document's list of custom measurement units and puts the result back
 * into the document header. EditUnits works on a clone of the header's list; the dialog procedure
 * finds that clone through the window's object and changes it in place on each save or delete. One
 * state record, kept across openings, holds the unit being edited, the name it started with and
 * the button and question flags. Only when the edited list differs from the header's are the
 * listed units numbered, the list stored, the document marked as changed and the menu refreshed.
 * Dialog combo boxes hold positions while records hold unit codes, and two mapping functions
 * translate between them.
 */
#include "Win/Panels/UnitsDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/ClassIds.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Win/Framework/DialogPositions.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogStandIns.h"
#include "Core/Db/FontNameList.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace unitsdialog_detail {

// One byte of the record's name array stays free for the terminating zero.
constexpr size_t kMaxNameChars = kCustomUnitNameBytes - 1;
// Limits typing in the combo box only. ComboText does the cut to what a unit record can hold.
constexpr uint32_t kComboTextLimit = 255;
// The private message of a context-help request (F1).
constexpr uint32_t kContextHelpMessage = 32769;

// The dialog's state: one instance at a time, kept for the program run.
struct UnitsDialogState : RuntimeState {
    // Save overwrites the name, both values, both codes and the flag here; whatever else the
    // selected unit brought along travels on in it unchanged.
    CustomUnit edit;            // the unit being edited
    // Save looks up this name to remove the old entry after a rename, so each path that changes
    // the shown unit must update it.
    std::string startingName;   // the unit's name when selected or made
    bool newUnit = false;       // the combo box shows a fresh, unsaved name
    bool saveEnabled = true;    // Save (1) was enabled since the last save
    // Both answers last beyond one opening of the dialog, because Close does not reset them.
    bool dontAskReplace = false;
    bool dontAskDelete = false;
    UnitsMenuRefresher refresher = nullptr;
};
// The refresher lives in the same state, so it can be set and called while no dialog is open.
UnitsDialogState& TheUnitsDialogState() {
    return Runtime::Get().State<UnitsDialogState>();
}

intptr_t Send(plat::WindowId dialog, uint32_t item, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::send(plat::dlgItem(dialog, item), plat::Ev::Control, message, wparam, lparam);
}
intptr_t SendText(plat::WindowId dialog, uint32_t item, uint32_t message, uintptr_t wparam, const std::string& text) {
    return Send(dialog, item, message, wparam, reinterpret_cast<intptr_t>(text.c_str()));
}

// The list attached by InitDialog; after Destroy has cleared the window's object there is none to
// find.
MList* UnitsOf(plat::WindowId dialog) {
    return ObjectCast<MList>(GetWindowObject(dialog));
}

UnitHandler* UnitAt(const MList* units, int32_t index) {
    return ObjectCast<UnitHandler>(units->At(index));
}

// The buffer starts zeroed, so a unit that fills in no name yields an empty string.
std::string NameOf(const UnitHandler* unit) {
    char name[kCustomUnitNameBytes] = {};
    GetCustomUnitName(unit, name);
    return name;
}

// The index of the unit carrying the name, or -1.
int32_t FindUnit(const MList* units, const std::string& name) {
    // A null list counts as one without the name, which lets callers such as Delete pass the
    // result of UnitsOf unchecked.
    int32_t index = -1, count = 0;
    if (!units || !FindCustomUnit(units, name, &index, &count))
        return -1;
    return index;
}

// Cutting here keeps the text used for look-ups the same as the text Save copies into the
// fixed-size record.
std::string ComboText(plat::WindowId dialog) {
    std::string name = plat::dlgItemText(dialog, kUnitNameItem);
    if (name.size() > kMaxNameChars)
        name.resize(kMaxNameChars);
    return name;
}

// The low word is the start, 0, and the high word the end; 0xFFFF there reads as -1, which means
// up to the end of the text.
void SelectAllText(plat::WindowId dialog) {
    Send(dialog, kUnitNameItem, plat::CB_SETEDITSEL, 0, intptr_t(uint32_t(0xFFFFu) << 16));
}

// The widest name as the dialog's font draws it.
void SetDroppedWidth(plat::WindowId dialog) {
    const plat::WindowId combo = plat::dlgItem(dialog, kUnitNameItem);
    auto dc = plat::DC::window(dialog);
    if (!dc || !combo)
        return;
    // Without the dialog's font the device context would measure with its own default font and the
    // width would not fit the drawn names.
    if (auto* font = reinterpret_cast<const plat::Font*>(plat::send(dialog, plat::Ev::GetFont, 0, 0, 0)))
        dc->setFont(*font);
    int32_t widest = 0;
    const intptr_t count = Send(dialog, kUnitNameItem, plat::CB_GETCOUNT);
    for (intptr_t i = 0; i < count; ++i) {
        const intptr_t length = Send(dialog, kUnitNameItem, plat::CB_GETLBTEXTLEN, uintptr_t(i));
        // A negative length is the combo box's error result and would give a nonsensical buffer
        // size.
        if (length < 0)
            continue;
        // The reported length leaves out the terminating zero, hence one more byte; the resize
        // below then drops it again before measuring.
        std::string text(size_t(length) + 1, '\0');
        Send(dialog, kUnitNameItem, plat::CB_GETLBTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text.data()));
        text.resize(std::strlen(text.c_str()));
        widest = std::max(widest, dc->textExtent(text).cx);
    }
    // The list's frame and a little room on both sides.
    Send(dialog, kUnitNameItem, plat::CB_SETDROPPEDWIDTH, uintptr_t(widest + 8));
}

// Rebuilds the box from the list alone, so a fresh name that was never saved disappears from it.
// Save and InitDialog select their name again afterwards.
void FillNames(plat::WindowId dialog, const MList* units) {
    Send(dialog, kUnitNameItem, plat::CB_RESETCONTENT);
    for (int32_t i = 0; units && i < units->Count(); ++i)
        SendText(dialog, kUnitNameItem, plat::CB_ADDSTRING, 0, NameOf(UnitAt(units, i)));
    SetDroppedWidth(dialog);
}

// List strings count from 1 and the first empty one ends the list. The combo box positions count
// from 0, and these are what UnitCodeOfIndex takes.
void FillList(plat::WindowId dialog, uint32_t item, int32_t list) {
    Send(dialog, item, plat::CB_RESETCONTENT);
    for (int32_t i = 1;; ++i) {
        const std::string text = LoadListString(list, i);
        if (text.empty())
            break;
        SendText(dialog, item, plat::CB_ADDSTRING, 0, text);
    }
}

// Removes the name from the combo box when it is there.
void DeleteName(plat::WindowId dialog, const std::string& name) {
    if (name.empty())
        return;
    // A start index of -1 makes the search cover the box from its first entry.
    const intptr_t at = SendText(dialog, kUnitNameItem, plat::CB_FINDSTRINGEXACT, uintptr_t(-1), name);
    if (at >= 0)
        Send(dialog, kUnitNameItem, plat::CB_DELETESTRING, uintptr_t(at));
}

// Adds the name when absent and selects it; its index.
intptr_t SelectName(plat::WindowId dialog, const std::string& name) {
    intptr_t at = SendText(dialog, kUnitNameItem, plat::CB_FINDSTRINGEXACT, uintptr_t(-1), name);
    if (at < 0)
        at = SendText(dialog, kUnitNameItem, plat::CB_ADDSTRING, 0, name);
    Send(dialog, kUnitNameItem, plat::CB_SETCURSEL, uintptr_t(at));
    return at;
}

// Called on every edit notification, so the flag spares enabling a button that is already enabled.
// It must therefore match the button's real state.
void EnableSave(plat::WindowId dialog) {
    UnitsDialogState& st = TheUnitsDialogState();
    if (st.saveEnabled)
        return;
    plat::enable(plat::dlgItem(dialog, plat::IDOK), true);
    st.saveEnabled = true;
}

// Selected shows four decimals, ReadValue none: a stored 2.5 appears as 2.5000 when its unit is
// chosen.
std::string ValueText(Fixed value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, FixedToDouble(value));
    return text;
}

// Without the script module or the bitmap the button keeps the look it has.
void SetButtonBitmap(plat::WindowId dialog, uint32_t item, uint32_t bitmap) {
    const plat::Module* script = GetScriptModule();
    if (!script)
        return;
    const plat::Bitmap picture = script->bitmap(plat::ResId(bitmap));
    if (!picture.empty())
        Send(dialog, item, plat::BM_SETIMAGE, plat::IMAGE_BITMAP, reinterpret_cast<intptr_t>(&picture));
}

// FreshUnitName checks the list of units, not the combo box. Asking twice without saving thus
// gives the same name, and SelectName picks the entry already there instead of adding a second.
void MakeFreshName(plat::WindowId dialog) {
    UnitsDialogState& st = TheUnitsDialogState();
    const std::string fresh = FreshUnitName(UnitsOf(dialog));
    SelectName(dialog, fresh);
    SelectAllText(dialog);
    st.startingName = fresh;
    st.newUnit = true;
}

void InitDialog(plat::WindowId dialog, MList* units) {
    UnitsDialogState& st = TheUnitsDialogState();
    RestoreWindowPos(dialog, "EditUnitsDlg");
    ModalDisableWindows(dialog, true);
    // Must come before MakeFreshName, which reads the list back from the window to find an unused
    // name.
    SetWindowObject(dialog, units);
    plat::checkDlgButton(dialog, kUnitListedItem, plat::BST_CHECKED);
    plat::setDlgItemText(dialog, kUnitFirstItem, "1");
    plat::setDlgItemText(dialog, kUnitSecondItem, "1");
    FillNames(dialog, units);
    Send(dialog, kUnitNameItem, plat::CB_LIMITTEXT, kComboTextLimit);
    FillList(dialog, kUnitBaseItem, kBaseUnitList);
    FillList(dialog, kUnitFormatItem, kDisplayFormatList);
    Send(dialog, kUnitBaseItem, plat::CB_SETCURSEL, 0);
    Send(dialog, kUnitFormatItem, plat::CB_SETCURSEL, 0);
    SetButtonBitmap(dialog, kUnitNewItem, kUnitNewBitmap);
    SetButtonBitmap(dialog, kUnitDeleteItem, kUnitDeleteBitmap);
    // The state outlives the window, so the record left from the previous opening is cleared here.
    st.edit = CustomUnit{};
    MakeFreshName(dialog);
    plat::gotoDlgCtl(dialog, plat::dlgItem(dialog, kUnitNameItem));
}

// Reads a value field as a positive 16.16 value and writes it back whole;
// false when the field holds no number.
bool ReadValue(plat::WindowId dialog, uint32_t item, Fixed* value) {
    // The lowest 32-bit value has no positive counterpart, so it becomes the highest one instead
    // of going through abs. A minus sign typed by the user is simply dropped.
    Fixed v = 0;
    if (!GetDlgItemFixed(dialog, item, &v)) {
        *value = 0;
        return false;
    }
    *value = v == INT32_MIN ? INT32_MAX : std::abs(v);
    plat::setDlgItemText(dialog, item, ValueText(*value, 0));
    return true;
}

// All checks come before the first change to the list, so a refused save leaves both the units and
// the names as they were.
void Save(plat::WindowId dialog) {
    UnitsDialogState& st = TheUnitsDialogState();
    MList* units = UnitsOf(dialog);
    if (!units)
        return;
    const std::string name = ComboText(dialog);
    if (name.empty()) {
        ShowErrorAlert(kErrUnitNameEmpty, kUnitsAlertContext, nullptr);
        return;
    }
    // The results need no check: a field without a number gives 0, which the test for positive
    // values below rejects.
    Fixed first = 0, second = 0;
    ReadValue(dialog, kUnitFirstItem, &first);
    ReadValue(dialog, kUnitSecondItem, &second);
    const bool cjk = IsCJKEdition();
    const int32_t base = UnitCodeOfIndex(int32_t(Send(dialog, kUnitBaseItem, plat::CB_GETCURSEL)), cjk);
    const int32_t display = UnitCodeOfIndex(int32_t(Send(dialog, kUnitFormatItem, plat::CB_GETCURSEL)), cjk);
    // The unit's size in points. With a base unit of 12 points, 3 in the first field and 2 in the
    // second give 12 * 3 / 2 = 18. Testing both values first keeps a zero out of the division.
    const double size =
        first > 0 && second > 0 ? PointsPerUnit(int16_t(base)) * FixedToDouble(first) / FixedToDouble(second) : 0;
    if (!(first > 0 && second > 0 && size >= kMinUnitPoints && size <= kMaxUnitPoints)) {
        ShowErrorAlert(kErrUnitRatio, kUnitsAlertContext, nullptr);
        return;
    }
    const int32_t same = FindUnit(units, name);
    if (same >= 0) {
        // The question is asked only for a fresh unit whose name was typed over with one already
        // in the list. Saving a selected unit again replaces its own entry without asking.
        if (st.newUnit && !st.dontAskReplace && !AskDontAskAgain(kConfirmReplaceUnitDialog, &st.dontAskReplace))
            return;
        units->RemoveAt(same);
    } else if (!st.startingName.empty()) {
        // The unit was renamed: its entry under the old name goes.
        const int32_t old = FindUnit(units, st.startingName);
        if (old >= 0)
            units->RemoveAt(old);
    }
    std::memset(st.edit.name, 0, sizeof st.edit.name);
    // ComboText has limited the length to one byte less than the array, so the zero written by
    // memset still ends the name.
    std::memcpy(st.edit.name, name.data(), name.size());
    st.edit.num = first;
    st.edit.den = second;
    st.edit.base = int16_t(base);
    st.edit.display = int16_t(display);
    st.edit.flag = plat::isDlgButtonChecked(dialog, kUnitListedItem) == plat::BST_CHECKED ? 1 : 0;
    OPtr<UnitHandler> unit(NewUnitHandler());
    unit->SetCustomUnit(st.edit);
    // The list keeps the combo box's order.
    DeleteName(dialog, st.startingName);
    // The old names must leave the box before the new one is added, otherwise the returned index
    // would count them too.
    DeleteName(dialog, name);
    const intptr_t at = SendText(dialog, kUnitNameItem, plat::CB_ADDSTRING, 0, name);
    // The box can hold a name the list lacks, and a failed add returns a negative index; clamping
    // turns either into a valid position. With 3 units, 5 becomes 3 and -1 becomes 0.
    units->InsertAt(std::clamp(int32_t(at), int32_t(0), units->Count()), unit.get());
    FillNames(dialog, units);
    SelectName(dialog, name);
    st.startingName = name;
    st.newUnit = false;
    // Comes last, after the writes to the dialog's fields, so the button ends up disabled until
    // the next edit.
    plat::enable(plat::dlgItem(dialog, plat::IDOK), false);
    st.saveEnabled = false;
}

// Save is enabled even if nothing is typed, because the proposed name can be saved as it stands.
void New(plat::WindowId dialog) {
    MakeFreshName(dialog);
    plat::gotoDlgCtl(dialog, plat::dlgItem(dialog, kUnitNameItem));
    EnableSave(dialog);
}

void Delete(plat::WindowId dialog) {
    UnitsDialogState& st = TheUnitsDialogState();
    MList* units = UnitsOf(dialog);
    // A fresh name that was never saved is not found here, so the button does nothing for it and
    // no question appears.
    const int32_t found = FindUnit(units, ComboText(dialog));
    if (found < 0)
        return;
    st.newUnit = false;
    if (!st.dontAskDelete && !AskDontAskAgain(kConfirmDeleteUnitDialog, &st.dontAskDelete))
        return;
    units->RemoveAt(found);
    // Text typed by hand leaves the box without a selection; the entry is then looked up by its
    // name.
    const intptr_t selected = Send(dialog, kUnitNameItem, plat::CB_GETCURSEL);
    if (selected >= 0)
        Send(dialog, kUnitNameItem, plat::CB_DELETESTRING, uintptr_t(selected));
    else
        DeleteName(dialog, ComboText(dialog));
    // Selecting by message sends no selection notification, so Selected does not run and the
    // starting name is updated here.
    Send(dialog, kUnitNameItem, plat::CB_SETCURSEL, 0);
    st.startingName = ComboText(dialog);
}

void Selected(plat::WindowId dialog) {
    UnitsDialogState& st = TheUnitsDialogState();
    MList* units = UnitsOf(dialog);
    const std::string previous = st.startingName;
    // The edit field may still show the old text when the selection notification arrives, so the
    // name is taken from the list entry and not from ComboText.
    const intptr_t at = Send(dialog, kUnitNameItem, plat::CB_GETCURSEL);
    std::string name;
    if (at >= 0) {
        const intptr_t length = Send(dialog, kUnitNameItem, plat::CB_GETLBTEXTLEN, uintptr_t(at));
        name.assign(size_t(std::max<intptr_t>(length, 0)) + 1, '\0');
        Send(dialog, kUnitNameItem, plat::CB_GETLBTEXT, uintptr_t(at), reinterpret_cast<intptr_t>(name.data()));
        name.resize(std::strlen(name.c_str()));
    }
    const int32_t found = FindUnit(units, name);
    st.edit = CustomUnit{};
    if (found >= 0)
        UnitAt(units, found)->GetCustomUnit(&st.edit);
    st.startingName = name;
    // An unsaved fresh name leaves the list of names.
    if (!previous.empty() && previous != name && FindUnit(units, previous) < 0)
        DeleteName(dialog, previous);
    // A name without a stored unit leaves the record empty; the fields then keep their present
    // contents.
    if (st.edit.name[0] != '\0') {
        const bool cjk = IsCJKEdition();
        plat::setDlgItemText(dialog, kUnitFirstItem, ValueText(st.edit.num, 4));
        plat::setDlgItemText(dialog, kUnitSecondItem, ValueText(st.edit.den, 4));
        Send(dialog, kUnitBaseItem, plat::CB_SETCURSEL, uintptr_t(UnitIndexOfCode(st.edit.base, cjk)));
        Send(dialog, kUnitFormatItem, plat::CB_SETCURSEL, uintptr_t(UnitIndexOfCode(st.edit.display, cjk)));
        plat::checkDlgButton(dialog, kUnitListedItem, st.edit.flag == 1 ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    }
    st.newUnit = false;
}

// The button starts enabled in the next window, so the flag returns to true with it; left at false
// or true wrongly, EnableSave would misjudge the button. The result code carries no news of saves,
// which is why EditUnits compares the lists.
void Close(plat::WindowId dialog) {
    UnitsDialogState& st = TheUnitsDialogState();
    st.startingName.clear();
    st.saveEnabled = true;
    EndModalDialog(dialog, plat::IDCANCEL);
}

// Whether two handlers hold the same unit in every field they keep (the
// fields the document files for them).
bool SameUnit(const UnitHandler* a, const UnitHandler* b) {
    if (a->GetUnits() != b->GetUnits() || a->GetOriginX() != b->GetOriginX() || a->GetOriginY() != b->GetOriginY())
        return false;
    // The grid and the whole custom record count as well, so a changed flag or display code alone
    // makes two units differ.
    int32_t aNum = 0, aDen = 0, bNum = 0, bDen = 0;
    a->GetGrid(&aNum, &aDen);
    b->GetGrid(&bNum, &bDen);
    CustomUnit x, y;
    a->GetCustomUnit(&x);
    b->GetCustomUnit(&y);
    return aNum == bNum && aDen == bDen && std::strncmp(x.name, y.name, sizeof x.name) == 0 && x.num == y.num &&
           x.den == y.den && x.word == y.word && x.base == y.base && x.display == y.display && x.flag == y.flag;
}

// Whether the lists hold the same units in the same order; no list is an
// empty one.
bool SameUnitList(const MList* a, const MList* b) {
    const int32_t count = a ? a->Count() : 0;
    if (count != (b ? b->Count() : 0))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        Object* x = a->At(i);
        Object* y = b->At(i);
        // One shared object, or two empty slots, needs no comparison by fields.
        if (x == y)
            continue;
        // An entry that is no unit handler cannot be compared, so the lists count as different.
        const auto* ux = ObjectCast<UnitHandler>(x);
        const auto* uy = ObjectCast<UnitHandler>(y);
        if (!ux || !uy || !SameUnit(ux, uy))
            return false;
    }
    return true;
}

}  // namespace unitsdialog_detail

// Code 8 has no position, so from index 8 on the code is one higher: 8 gives 9 and 15 gives 16. No
// selection (-1) and anything from 16 up give code 0. With cjk the first eight are reordered, so
// index 0 gives 4.
int32_t UnitCodeOfIndex(int32_t index, bool cjk) {
    static constexpr int32_t kCjkCodes[8] = {4, 5, 0, 1, 2, 3, 6, 7};
    if (index < 0)
        return 0;
    if (index < 8)
        return cjk ? kCjkCodes[index] : index;
    return index < 16 ? index + 1 : 0;
}

// The inverse of UnitCodeOfIndex, and the two tables must change together: with cjk, index 0 gives
// code 4 and code 4 gives index 0 again. Code 8 and codes out of range select the first entry.
int32_t UnitIndexOfCode(int32_t code, bool cjk) {
    static constexpr int32_t kCjkIndexes[8] = {2, 3, 4, 5, 0, 1, 6, 7};
    if (code >= 0 && code < 8)
        return cjk ? kCjkIndexes[code] : code;
    if (code >= 9 && code <= 16)
        return code - 1;
    return 0;
}

// Takes the lowest free number, so gaps are filled: with 1 and 3 in use the result ends in 2. A
// null list gives 1.
std::string FreshUnitName(const MList* units) {
    const std::string stem = LoadListString(kUnitTextsList, kFreshUnitNameItem);
    for (int32_t n = 1;; ++n) {
        std::string name = stem + " " + std::to_string(n);
        if (unitsdialog_detail::FindUnit(units, name) < 0)
            return name;
    }
}

// Errors thrown by the handlers are caught here, so they do not pass through the window system's
// message dispatch.
intptr_t EditUnitsDlg(plat::Event& e) {
    namespace d = unitsdialog_detail;
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog:
                d::InitDialog(e.window, reinterpret_cast<MList*>(e.lparam));
                // InitDialog has set the focus itself; returning 0 keeps the system from moving it
                // to the default control.
                return 0;
            case plat::Ev::Command: {
                // The high word tells what happened in the control, e.code which control it was.
                const uint32_t note = uint32_t(plat::hiWord(uint32_t(e.wparam)));
                switch (e.code) {
                    case plat::IDOK: d::Save(e.window); return 1;
                    case plat::IDCANCEL: d::Close(e.window); return 1;
                    case kUnitNewItem: d::New(e.window); return 1;
                    case kUnitDeleteItem: d::Delete(e.window); return 1;
                    case kUnitNameItem:
                        if (note == plat::CBN_SELCHANGE)
                            d::Selected(e.window);
                        else if (note == plat::CBN_EDITUPDATE)
                            d::EnableSave(e.window);
                        return 1;
                    case kUnitFirstItem:
                    case kUnitSecondItem:
                        if (note == plat::EN_UPDATE)
                            d::EnableSave(e.window);
                        return 1;
                    case kUnitBaseItem:
                    case kUnitFormatItem:
                        if (note == plat::CBN_SELCHANGE)
                            d::EnableSave(e.window);
                        return 1;
                    case kUnitListedItem:
                        d::EnableSave(e.window);
                        return 1;
                    default: return 0;
                }
            }
            case plat::Ev::User:
                // A context-help request (F1): there is no help viewer to
                // show a topic in; the request is taken.
                return e.code == d::kContextHelpMessage ? 1 : 0;
            case plat::Ev::Destroy:
                SaveWindowPos(e.window, "EditUnitsDlg");
                ClearWindowObject(e.window);
                return 0;
            default:
                return 0;
        }
    } catch (const ExceptionRec& error) {
        // The dialog stays as it was; the error is reported once the loop
        // is idle.
        PostError(error.code(), error.context(), nullptr);
        return 0;
    }
}

// The list travels as the dialog's creation parameter and is edited in place, so the caller must
// keep it alive until this returns.
intptr_t RunUnitsDialog(MList* units) {
    return RunOptionDialog(kEditUnitsDialog, reinterpret_cast<intptr_t>(units), EditUnitsDlg);
}

// The flag is only ever set here, never cleared, and a tick counts whichever button closes the
// question. The return value covers just the present question.
bool AskDontAskAgain(int32_t templateId, bool* flag) {
    bool ticked = false;
    const intptr_t result = RunDontWarnAgainDialog(templateId, kDontAskAgainItem, &ticked);
    // The box starts clear: ticked, it turns the question off.
    if (ticked)
        *flag = true;
    return result == plat::IDOK;
}

// Positions count listed custom units only: for listed, unlisted, listed the first gets 0 and the
// third 1, while the second keeps its old value.
void NumberListedUnits(MList* units) {
    int32_t position = 0;
    for (int32_t i = 0; units && i < units->Count(); ++i) {
        UnitHandler* unit = unitsdialog_detail::UnitAt(units, i);
        if (!unit)
            continue;
        CustomUnit record;
        unit->GetCustomUnit(&record);
        if (unit->GetUnits() != kUnitCustom || record.flag != 1)
            continue;
        // The record is a copy, so the number reaches the unit only through SetCustomUnit.
        record.word = position++;
        unit->SetCustomUnit(record);
    }
}

void EditUnits(DocMan* document) {
    if (!document)
        return;
    IWDocHeader* header = document->GetHeader();
    if (!header)
        return;
    MList* current = header->GetUnitHandlers();
    // Working on a clone lets the header's list serve as the unchanged side of the comparison
    // below. A document without a list starts with an empty one.
    OPtr<MList> units(current ? static_cast<MList*>(current->Clone()) : NewMList(classid::kUnitHandler));
    try {
        RunUnitsDialog(units.get());
    } catch (const ExceptionRec&) {
        // The dialog edits the list in place: what it saved is kept.
    }
    // The dialog ends only by Close, whether or not a unit was saved or
    // deleted: when the units are still those the document had, the
    // document stays as it was, not changed and not marked.
    if (unitsdialog_detail::SameUnitList(current, units.get()))
        return;
    // Runs after the comparison, since that includes the position number and renumbering alone
    // could make equal lists differ.
    NumberListedUnits(units.get());
    header->SetUnitHandlers(units.get());
    document->SetModified(true);
    document->SetValue("DocAlterStatus", SharedYes());
    // Called after the header has the new list, so a refresher that reads the header finds the new
    // units.
    RefreshUnitsMenu();
}

void SetUnitsMenuRefresher(UnitsMenuRefresher refresher) {
    unitsdialog_detail::TheUnitsDialogState().refresher = refresher;
}

// Does nothing while no refresher is set.
void RefreshUnitsMenu() {
    if (UnitsMenuRefresher refresh = unitsdialog_detail::TheUnitsDialogState().refresher)
        refresh();
}

}  // namespace iw
