/*
 * Keeps one process-wide table of control bindings and runs modal dialogs from it. Callers reset
 * the table, add bindings, set parameter texts and focus, run the dialog and then read the results
 * from the same entries. The procedure fills the controls from the value slots on initialisation,
 * routes commands to the callbacks, and on OK reads the controls back into those slots, so results
 * replace the initial values. An ExceptionRec thrown by a callback is caught in the procedure and
 * becomes the code the dialog ends with. Windows disabled on initialisation are given back on
 * destruction.
 */
#include "Win/Framework/BoundDialogs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace {

constexpr size_t kStaticTextChars = 200;
constexpr int32_t kUnitNameList = 20160;
constexpr uint32_t kEditChange = 768;  // EN_CHANGE
constexpr uint32_t kComboChange = 6;
constexpr uint32_t kCustomNotify = 1;

// State shared by the registration calls and the dialog procedure. There is one instance and no
// per-dialog copy, so resetting it while a dialog runs also replaces the entries that dialog is
// using.
struct BindingTable {
    std::vector<DialogBinding> bindings;
    uint16_t okId = plat::IDOK;
    uint16_t cancelId = plat::IDCANCEL;
    uint16_t focusId = 0;
    DialogValidator validator;
    OPtr<UnitHandler> units;
    std::string params[4];
};

BindingTable& Table() {
    static BindingTable table;
    return table;
}

OPtr<UnitHandler> UnitZeroHandler() {
    OPtr<UnitHandler> h = NewObject<UnitHandler>();
    h->Init(classid::kUnitHandler);
    h->SetUnits(0);
    return h;
}

// Tells a record's address from a plain control id in the one value slot of a radio group. Ids fit
// in 16 bits, so 1001 is an id; anything above 65535, or negative because the address has its top
// bit set, is taken as a pointer.
bool IsRadioRecord(intptr_t value) { return value > 0xFFFF || value < 0; }

// The binding's radio range [first, last].
void RadioRange(const DialogBinding& b, int32_t* first, int32_t* last) {
    *first = b.minimum;
    *last = b.maximum;
}

// A radio group answers for each id in its range, so a click on any of its buttons finds the one
// binding, and the callback receives the clicked id rather than controlId.
bool Holds(const DialogBinding& b, uint32_t id) {
    if (b.Kind() == kBindRadioGroup) {
        int32_t first = 0, last = 0;
        RadioRange(b, &first, &last);
        return int32_t(id) >= first && int32_t(id) <= last;
    }
    return b.controlId == id;
}

// A 16-bit integer: blanks, an optional sign, digits, blanks; nothing else.
bool ParseShort(std::string_view s, int32_t* out) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    const size_t digits = i;
    int64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i++] - '0');
        // Stopping here keeps a long digit string from overflowing v. The limit is 32768 rather
        // than 32767 because the sign is applied later: "-32768" must get through, while "32768"
        // is rejected by the final range test.
        if (v > 32768)
            return false;
    }
    if (i == digits)
        return false;
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i != s.size())
        return false;
    v = negative ? -v : v;
    if (v < -32768 || v > 32767)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Compares in the binding's own representation. For the fixed and measure kinds the limits are
// therefore 16.16 values too: a minimum of 1.0 is registered as 65536. Without the range flag
// every value passes.
bool InRange(const DialogBinding& b, int64_t v) {
    return !(b.flags & kBindHasRange) || (v >= b.minimum && v <= b.maximum);
}

// Reads one binding's control into its value slot; false when the entry
// does not parse or lies outside its range.
bool ValidateBinding(plat::WindowId dialog, DialogBinding& b) {
    // The raw entry is stored before parsing, so text holds what the user typed even when the
    // value is rejected and the value slot keeps its old content.
    b.text = plat::dlgItemText(dialog, b.controlId);
    switch (b.Kind()) {
    case kBindInteger: {
        int32_t v = 0;
        if (!ParseShort(b.text, &v) || !InRange(b, v))
            return false;
        b.value = v;
        return true;
    }
    case kBindFixed: {
        Fixed v = 0;
        if (!TextToValue(b.text, &v) || !InRange(b, v))
            return false;
        // Four decimals at most.
        const double rounded = std::round(FixedToDouble(v) * 10000.0) / 10000.0;
        // The range was tested on the unrounded number. An entry of 1.23456 is stored as the 16.16
        // value nearest to what 1.2346 converts to.
        b.value = DoubleToFixed(rounded);
        return true;
    }
    case kBindMeasure: {
        // Parses in whatever unit the shared handler has at this moment. With no handler, as after
        // FreeDialogBindings, the entry counts as invalid.
        const UnitHandler* units = Table().units.get();
        double points = 0;
        int32_t overflow = 0;
        if (!units || !units->ParseToPoints(b.text, &points, 0, &overflow))
            return false;
        const Fixed v = DoubleToFixed(points);
        if (!InRange(b, v))
            return false;
        b.value = v;
        return true;
    }
    case kBindText:
        return true;
    case kBindCheckBox:
        // The result is 0 or 1, not the 256 and 257 that FillBinding expects, so a caller that
        // shows the dialog again must map it back. An indeterminate box reads as 0.
        b.value = plat::isDlgButtonChecked(dialog, b.controlId) == plat::BST_CHECKED ? 1 : 0;
        return true;
    case kBindRadioGroup: {
        int32_t first = 0, last = 0;
        RadioRange(b, &first, &last);
        // Stays 0 when no button in the range is checked; a radio group never fails validation for
        // that.
        intptr_t chosen = 0;
        for (int32_t id = first; id <= last; ++id)
            if (plat::isDlgButtonChecked(dialog, uint32_t(id)) == plat::BST_CHECKED)
                chosen = id;
        b.value = chosen;
        return true;
    }
    case kBindCombo:
    case kBindCustom:
        // The index is -1 when nothing is selected. The text shown was already stored in the text
        // slot above.
        b.value = plat::sendDlgItem(dialog, b.controlId, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
        return true;
    default:
        b.value = 0;
        return true;
    }
}

std::string FormatFixed(Fixed v, const UnitHandler* units) { return FormatUnits(v, units); }

void FillBinding(plat::WindowId dialog, DialogBinding& b, plat::Event& e) {
    const uint32_t id = b.controlId;
    switch (b.Kind()) {
    case kBindInteger:
        // Shows the low 16 bits as a signed number, the same range ParseShort accepts: a slot
        // holding 65535 appears as -1 and reads back as -1.
        plat::setDlgItemText(dialog, id, std::to_string(static_cast<int16_t>(b.value)));
        break;
    case kBindFixed:
        // A handler of its own keeps this kind in unit 0, even after SetDialogParamText has made a
        // handler with another unit the shared one.
        plat::setDlgItemText(dialog, id, FormatFixed(static_cast<Fixed>(b.value), UnitZeroHandler().get()));
        break;
    case kBindMeasure:
        plat::setDlgItemText(dialog, id, FormatFixed(static_cast<Fixed>(b.value), Table().units.get()));
        break;
    case kBindText:
        plat::setDlgItemText(dialog, id, b.text);
        break;
    case kBindCheckBox: {
        const bool on = b.value == kBindCheckOn, off = b.value == kBindCheckOff;
        if (plat::WindowId box = plat::dlgItem(dialog, id); box && !on && !off) {
            // The low four style bits hold the button type. A two-state box cannot show the
            // indeterminate state, so its type is switched first; after that the user can also
            // click through all three states.
            const uint32_t style = plat::style(box);
            plat::setWindowLong(box, plat::GWL_STYLE, intptr_t((style & ~0xFu) | plat::BS_AUTO3STATE));
        }
        plat::checkDlgButton(dialog, id, on ? plat::BST_CHECKED : off ? plat::BST_UNCHECKED : plat::BST_INDETERMINATE);
        break;
    }
    case kBindParamText: {
        std::string text = plat::dlgItemText(dialog, id);
        // The cut applies to the template's text before the marks are replaced, so the expanded
        // text may be longer than 200 characters.
        if (text.size() > kStaticTextChars)
            text.resize(kStaticTextChars);
        plat::setDlgItemText(dialog, id, ApplyParamText(text));
        break;
    }
    case kBindRadioGroup: {
        int32_t first = 0, last = 0;
        RadioRange(b, &first, &last);
        // A value outside the range, such as the 0 stored for a group given as a record, leaves
        // the buttons as the template set them.
        if (b.value >= first && b.value <= last)
            plat::checkRadioButton(dialog, uint32_t(first), uint32_t(last), uint32_t(b.value));
        break;
    }
    case kBindFilledText:
    case kBindCombo:
        if (b.callback) {
            b.callback(dialog, int32_t(id), nullptr);
        } else if (b.Kind() == kBindFilledText) {
            plat::setDlgItemText(dialog, id, b.text);
        } else {
            // The selection comes first because selecting an item also puts its text into the
            // combo's edit field, which would overwrite the text set afterwards.
            plat::sendDlgItem(dialog, id, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(b.value), 0);
            if (!b.text.empty())
                plat::setDlgItemText(dialog, id, b.text);
        }
        break;
    case kBindCustom:
        if (b.callback)
            b.callback(dialog, int32_t(id), &e);
        break;
    default:
        break;
    }
    if (b.flags & kBindLimitText)
        plat::sendDlgItem(dialog, id, plat::Ev::Control, plat::EM_LIMITTEXT, 255, 0);
}

void EndWith(plat::WindowId dialog, intptr_t code) { EndModalDialog(dialog, code); }

// Validates every binding; the first that fails shows the error and gets
// its text selected.
bool ValidateAll(plat::WindowId dialog) {
    // Stops at the first bad entry. Bindings before it already hold their new values by then,
    // while those after it have not been read.
    for (DialogBinding& b : Table().bindings) {
        // Bindings registered without an initial value are neither filled nor read back; radio
        // groups are the exception in both directions.
        if (!(b.flags & kBindHasValue) && b.Kind() != kBindRadioGroup)
            continue;
        if (ValidateBinding(dialog, b))
            continue;
        ShowErrorAlert(kBadEntryError, 0, nullptr);
        if (plat::WindowId item = plat::dlgItem(dialog, b.controlId)) {
            plat::setFocus(item);
            plat::sendDlgItem(dialog, b.controlId, plat::Ev::Control, plat::EM_SETSEL, 0, -1);
        }
        return false;
    }
    return true;
}

intptr_t OnCommand(plat::Event& e) {
    const plat::WindowId dialog = e.window;
    const uint32_t id = e.code;
    const uint32_t notification = plat::hiWord(e.wparam);
    BindingTable& t = Table();
    if (id == t.okId) {
        try {
            // The validator runs before ValidateAll, so the value slots still hold their earlier
            // contents; a validator that needs the current entries must read the controls.
            if (t.validator && !t.validator(dialog))
                return 1;
        } catch (const ExceptionRec&) {
            EndWith(dialog, kFailedInValidation);
            return 1;
        }
        if (ValidateAll(dialog))
            EndWith(dialog, plat::IDOK);
        return 1;
    }
    if (id == t.cancelId) {
        EndWith(dialog, 0);
        return 1;
    }
    try {
        for (size_t i = 0; i < t.bindings.size(); ++i) {
            DialogBinding& b = t.bindings[i];
            if (!Holds(b, id) || !b.callback)
                continue;
            // A callback may reset the table or add bindings, which can destroy or move b and the
            // function stored in it. The copy stays alive for the whole call, and b is not used
            // afterwards.
            const BindingCallback callback = b.callback;  // the table may change meanwhile
            switch (b.Kind()) {
            case kBindInteger:
            case kBindFixed:
            case kBindMeasure:
            case kBindText:
                // Setting an edit's text from code raises the same change notification as typing.
                // The focus test lets through changes to the edit being typed in, so filling the
                // controls, or a callback writing to another edit, does not set off further
                // callbacks.
                if (notification == kEditChange && plat::focus() == plat::dlgItem(dialog, id))
                    callback(dialog, int32_t(id), nullptr);
                break;
            case kBindCombo:
                if (notification == kComboChange)
                    callback(dialog, int32_t(id), nullptr);
                break;
            case kBindCustom:
                if (notification == kCustomNotify)
                    callback(dialog, int32_t(id), nullptr);
                break;
            case kBindOwnerDraw:
                callback(dialog, int32_t(id), &e);
                break;
            case kBindCallbackOnly:
                break;
            default:
                // Check boxes, radio buttons and the other click kinds run with the dialog
                // disabled, so no second click arrives while the callback works, perhaps in a
                // dialog of its own. It is enabled again on both the normal and the throwing path,
                // then activated, since focus may have gone elsewhere.
                plat::enable(dialog, false);
                try {
                    callback(dialog, int32_t(id), nullptr);
                } catch (...) {
                    plat::enable(dialog, true);
                    throw;
                }
                plat::enable(dialog, true);
                plat::activate(dialog);
                break;
            }
            if (i >= t.bindings.size())
                break;
        }
    } catch (const ExceptionRec&) {
        EndWith(dialog, kFailedInCommand);
    }
    return 1;
}

}  // namespace

// Must come before the other set-up calls, as it drops their bindings, focus item and unit
// handler. The parameter texts are kept until SetDialogParamText replaces them.
void ResetDialogBindings(uint16_t okId, uint16_t cancelId) {
    BindingTable& t = Table();
    t.bindings.clear();
    t.okId = okId;
    t.cancelId = cancelId;
    t.focusId = 0;
    t.validator = {};
    t.units = UnitZeroHandler();
}

int32_t AddDialogBinding(uint16_t controlId, uint16_t flags, intptr_t value, int32_t minimum, int32_t maximum,
                         BindingCallback callback, std::string_view text) {
    DialogBinding b;
    b.controlId = controlId;
    b.callback = std::move(callback);
    uint16_t kind = flags & kBindKindMask;
    // A value with an unknown kind turns the entry into a plain integer binding with no other
    // flags. It still takes its index in the table, but is not filled on initialisation and not
    // read on OK.
    if ((flags & kBindHasValue) && (kind < 1 || kind > 12))
        flags = 1, kind = 1;
    if (flags & kBindHasValue) {
        switch (kind) {
        case kBindText:
        case kBindCombo:
            b.text = std::string(text);
            b.value = value;
            break;
        case kBindParamText:
        case kBindFilledText:
        case kBindOwnerDraw:
        case kBindCallbackOnly:
            break;
        default:
            b.value = value;
            break;
        }
    }
    if (kind == kBindRadioGroup) {
        if (IsRadioRecord(value)) {
            // The record is read here and not kept, so it need only live until this call returns.
            // A first id of 100 with a count of 3 gives the range 100 to 102. No choice is carried
            // in a record, hence the value 0.
            const auto* record = reinterpret_cast<const RadioGroupRecord*>(value);
            minimum = record->firstId;
            maximum = record->firstId + record->count - 1;
            b.value = 0;
        }
        // Stored whether or not the range flag is set, because for a radio group these are the
        // button ids, not a limit on an entry.
        b.minimum = minimum;
        b.maximum = maximum;
    }
    if (flags & kBindHasRange) {
        if (kind >= 1 && kind <= 3) {
            b.minimum = minimum;
            b.maximum = maximum;
        } else if (kind < 4 || kind > 12) {
            flags = 1;
        }
    }
    b.flags = flags;
    Table().bindings.push_back(std::move(b));
    return static_cast<int32_t>(Table().bindings.size() - 1);
}

void SetDialogParamText(std::string_view text0, std::string_view text1, std::string_view text2, UnitHandler* units) {
    BindingTable& t = Table();
    t.params[0] = std::string(text0);
    t.params[1] = std::string(text1);
    t.params[2] = std::string(text2);
    if (units)
        t.units = units;
    // The name is taken once, now. If the handler's unit changes later, "^3" keeps the old name
    // until this is called again.
    t.params[3] = GetUnitName(t.units.get());
}

void SetDialogFocusItem(uint16_t controlId) { Table().focusId = controlId; }

// Cancel and the failure codes 12 to 16 both come back as false; callers that must tell them apart
// use RunBoundDialogResult.
bool RunBoundDialog(int32_t templateId, DialogValidator validator) {
    return RunBoundDialogResult(templateId, std::move(validator)) == plat::IDOK;
}

intptr_t RunBoundDialogResult(int32_t templateId, DialogValidator validator) {
    // Replaces any validator left from an earlier run; omitting the argument therefore means none.
    // The table stays filled after the dialog ends, so results can be read until it is reset or
    // freed.
    Table().validator = std::move(validator);
    const plat::Module* module = GetLanguageModule();
    const plat::DlgTemplate* tmpl = module ? module->dialog(plat::ResId(static_cast<uint32_t>(templateId))) : nullptr;
    if (!tmpl)
        Raise(err::kMemory);
    MApp* frame = GetFrameAide();
    return plat::dialogBox(*tmpl, frame ? frame->GetFrameWindow() : 0, &BoundDialogProc, 0);
}

void FreeDialogBindings() {
    BindingTable& t = Table();
    t.bindings.clear();
    t.bindings.shrink_to_fit();
    t.validator = {};
    t.units = nullptr;
}

// The pointer goes stale as soon as a binding is added or the table is reset or freed, since the
// entries live in a vector. The index stays valid across additions.
DialogBinding* GetDialogBinding(int32_t index) {
    auto& b = Table().bindings;
    return index >= 0 && size_t(index) < b.size() ? &b[size_t(index)] : nullptr;
}

// The first match wins. A radio group is found by its controlId alone, not by the ids of its
// buttons.
DialogBinding* FindDialogBinding(uint16_t controlId) {
    for (DialogBinding& b : Table().bindings)
        if (b.controlId == controlId)
            return &b;
    return nullptr;
}

int32_t DialogBindingCount() { return static_cast<int32_t>(Table().bindings.size()); }

const std::string& DialogParamText(int index) { return Table().params[std::clamp(index, 0, 3)]; }

std::string ReplaceAllInText(std::string_view text, std::string_view pattern, std::string_view replacement) {
    // An empty pattern would match at the same place forever, because the search position moves on
    // by the pattern's length.
    if (pattern.empty())
        return std::string(text);
    std::string out;
    size_t at = 0;
    // The search continues in the source text behind each match, so inserted text is not scanned
    // again: replacing "a" by "aa" in "aba" gives "aabaa".
    for (size_t hit; (hit = text.find(pattern, at)) != std::string_view::npos; at = hit + pattern.size()) {
        out.append(text.substr(at, hit - at));
        out.append(replacement);
    }
    out.append(text.substr(at));
    return out;
}

std::string ApplyParamText(std::string_view text) {
    static const char* const kMarks[] = {"^0", "^1", "^2", "^3"};
    std::string out(text);
    // Each pass works on the previous one's output, so a parameter may contain a higher mark: with
    // "A^1" and "B" as the first two texts, "^0" becomes "A^1" and then "AB". A lower mark inside
    // a later parameter stays as it is.
    for (int i = 0; i < 4; ++i)
        out = ReplaceAllInText(out, kMarks[i], Table().params[i]);
    return out;
}

std::string GetUnitName(const UnitHandler* units) {
    if (!units)
        return {};
    if (units->GetUnits() == kUnitCustom) {
        char name[kCustomUnitNameBytes] = {};
        GetCustomUnitName(units, name);
        return name;
    }
    return LoadListString(kUnitNameList, units->GetUnits() + 1);
}

intptr_t BoundDialogProc(plat::Event& e) {
    // The help hook sees each message first; one it handles goes no further.
    if (HelpHookMessage(e, true))
        return 1;
    const plat::WindowId dialog = e.window;
    BindingTable& t = Table();
    switch (e.kind) {
    case plat::Ev::InitDialog:
        try {
            // Records a set for this dialog that the Destroy case gives back. Ending the dialog
            // after a failed initialisation also destroys it, so the two calls stay paired.
            ModalDisableWindows(dialog, true);
            CenterWindowOnFrame(dialog);
            // Fill callbacks run inside this loop over the live table, so they must not add or
            // remove bindings. Controls the template lacks are skipped, except for radio groups,
            // which are addressed by their id range.
            for (DialogBinding& b : t.bindings)
                if ((b.flags & kBindHasValue) || b.Kind() == kBindParamText || b.Kind() == kBindRadioGroup)
                    if (plat::dlgItem(dialog, b.controlId) || b.Kind() == kBindRadioGroup)
                        FillBinding(dialog, b, e);
            if (t.focusId)
                if (plat::WindowId item = plat::dlgItem(dialog, t.focusId)) {
                    plat::setFocus(item);
                    plat::sendDlgItem(dialog, t.focusId, plat::Ev::Control, plat::EM_SETSEL, 0, -1);
                    // Zero tells the dialog manager that the focus has been set; answering 1 would
                    // let it move the focus to its own default control.
                    return 0;
                }
        } catch (const ExceptionRec&) {
            EndWith(dialog, kFailedInInit);
        }
        return 1;
    case plat::Ev::Command:
        return OnCommand(e);
    case plat::Ev::DrawItem:
    case plat::Ev::MeasureItem:
        try {
            for (DialogBinding& b : t.bindings)
                if (b.Kind() == kBindOwnerDraw && b.controlId == e.code && b.callback) {
                    // As the loop is left right after the call, the callback may change the table.
                    // The first owner-draw binding of the control gets the message.
                    const BindingCallback callback = b.callback;
                    callback(dialog, int32_t(b.controlId), &e);
                    break;
                }
        } catch (const ExceptionRec&) {
            EndWith(dialog, kFailedInOwnerDraw);
        }
        return 1;
    case plat::Ev::HScroll:
    case plat::Ev::VScroll: {
        const plat::WindowId bar = plat::WindowId(e.lparam);
        // The dialog's own scroll bars send no control window, so there is no id to look up.
        if (!bar)
            return 0;
        const uint32_t id = uint32_t(plat::windowLong(bar, plat::GWL_ID));
        try {
            for (DialogBinding& b : t.bindings)
                if (b.controlId == id && b.callback) {
                    const BindingCallback callback = b.callback;
                    // The direction is carried by the sign: for control 40, line-up passes 40 and
                    // line-down passes -40. Other scroll codes, such as thumb movement, are
                    // answered without calling back.
                    if (e.code == plat::SB_LINEDOWN)
                        callback(dialog, -int32_t(id), nullptr);
                    else if (e.code == plat::SB_LINEUP)
                        callback(dialog, int32_t(id), nullptr);
                    break;
                }
        } catch (const ExceptionRec&) {
            EndWith(dialog, kFailedInScroll);
        }
        return 1;
    }
    case plat::Ev::Destroy:
        ModalDisableWindows(dialog, false);
        return 0;
    default:
        return 0;
    }
}

}  // namespace iw
