#pragma once
// Table-driven option dialogs: the caller resets the table, registers one
// binding per control (id, kind, initial value, range, callback), sets the
// parameter texts and runs a dialog template with the shared procedure,
// which fills the controls, routes their notifications to the callbacks,
// validates every value on OK and writes the results back into the
// bindings. Static texts may hold "^0" to "^3", replaced by the parameter
// texts (^3 is the unit name).
//
// Texts grow as needed (no fixed buffers) and the value slot is
// pointer-sized, since a radio group may be given a record.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class UnitHandler;

// Kinds (the low 12 bits of the flags).
enum BindingKind : uint16_t {
    kBindInteger = 1,      // 16-bit integer in an edit
    kBindFixed = 2,        // 16.16 number shown in unit 0
    kBindMeasure = 3,      // 16.16 length in the shared unit handler's unit
    kBindText = 4,         // the binding's text
    kBindCheckBox = 5,     // 256 on, 257 off, else indeterminate; result 0 or 1
    kBindParamText = 6,    // a static text with ^0..^3
    kBindRadioGroup = 7,   // the chosen id of [minimum, maximum]
    kBindFilledText = 8,   // filled by its callback
    kBindCombo = 9,        // filled by its callback; index and text
    kBindCustom = 10,      // driven by its callback (gets the messages)
    kBindOwnerDraw = 11,   // gets the owner-draw messages
    kBindCallbackOnly = 12,
};
inline constexpr uint16_t kBindKindMask = 0x0FFF;
inline constexpr uint16_t kBindHasValue = 0x1000;
inline constexpr uint16_t kBindHasRange = 0x2000;
inline constexpr uint16_t kBindLimitText = 0x4000;  // 255 characters
inline constexpr int32_t kBindCheckOn = 256;
inline constexpr int32_t kBindCheckOff = 257;

// The error shown for an entry that does not parse or lies outside its
// range, and the codes a callback's error ends the dialog with.
inline constexpr int32_t kBadEntryError = 2013;
enum BoundDialogFailure : intptr_t {
    kFailedInCommand = 12,
    kFailedInValidation = 13,
    kFailedInScroll = 14,
    kFailedInOwnerDraw = 15,
    kFailedInInit = 16,
};

// The callback: the dialog window and the control id (for spin arrows the
// id, or its negation for line-down), and the whole message for kinds 10
// and 11 (null otherwise). Kinds 8 and 9 are called at initialisation to
// fill their control; the answer is not used.
using BindingCallback = std::function<intptr_t(plat::WindowId dialog, int32_t id, plat::Event* message)>;
// The validation callback: false keeps the dialog open.
using DialogValidator = std::function<bool(plat::WindowId dialog)>;

// A radio group given as a record: its first id and the number of ids.
struct RadioGroupRecord {
    int16_t firstId = 0;
    int16_t count = 0;
};

struct DialogBinding {
    uint16_t controlId = 0;
    uint16_t flags = 0;
    intptr_t value = 0;  // the initial value or record; the result after OK
    int32_t minimum = 0;
    int32_t maximum = 0;
    BindingCallback callback;
    std::string text;  // text values, combo texts
    uint16_t Kind() const { return flags & kBindKindMask; }
};

// Count 0, no focus control, a new unit handler set to unit 0 as the shared
// one.
void ResetDialogBindings(uint16_t okId, uint16_t cancelId);
// Registers a binding (see the kinds); its index in the table. A text value
// (kinds 4 and 9) is given as text.
int32_t AddDialogBinding(uint16_t controlId, uint16_t flags, intptr_t value, int32_t minimum, int32_t maximum,
                         BindingCallback callback = {}, std::string_view text = {});
// ^0, ^1, ^2, and ^3 as the name of the handler's current unit; the handler
// becomes the shared one (null keeps it).
void SetDialogParamText(std::string_view text0, std::string_view text1, std::string_view text2,
                        UnitHandler* units);
void SetDialogFocusItem(uint16_t controlId);
// Runs the language module's template modally over the main frame; true
// for OK. A template that cannot be run raises -108.
bool RunBoundDialog(int32_t templateId, DialogValidator validator = {});
// The same answering what the dialog ended with: 1 OK, 0 Cancel, 12 to 16
// a callback's error (BoundDialogFailure).
intptr_t RunBoundDialogResult(int32_t templateId, DialogValidator validator = {});
// Frees the table.
void FreeDialogBindings();
// The binding at an index (null past the table), and the one of a control.
DialogBinding* GetDialogBinding(int32_t index);
DialogBinding* FindDialogBinding(uint16_t controlId);
int32_t DialogBindingCount();
const std::string& DialogParamText(int index);

// Replaces every "^0", "^1", "^2", "^3" in that order by the parameter
// texts.
std::string ApplyParamText(std::string_view text);
// Replaces every occurrence of the pattern by the replacement.
std::string ReplaceAllInText(std::string_view text, std::string_view pattern, std::string_view replacement);
// The unit's name: a user-defined unit's own name, else item code + 1 of
// string list 20160.
std::string GetUnitName(const UnitHandler* units);

// The shared dialog procedure (for dialogs the caller runs itself).
intptr_t BoundDialogProc(plat::Event& e);

}  // namespace iw
