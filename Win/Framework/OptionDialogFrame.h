#pragma once
// The frame the small modal option dialogs share (units, tool options,
// guides, view, text and document options, file and export options).
//
// Order of a dialog's life:
//   1. Opening: an opener calls RunOptionDialog with the template id, one
//      parameter and the dialog procedure; the answer is the end code, 1 (OK)
//      or 2 (Cancel), 0 when the template is missing. Openers that edit a
//      record in place hand the procedure a copy and copy it back only on OK.
//   2. InitDialog: OpenOptionDialog restores the position kept under the
//      dialog's position name and disables the program's other windows; the
//      procedure then reads the stored values and fills the controls.
//   3. OK: the procedure reads, clamps and validates the controls, writes the
//      values, then CommitOptionDialog ends the dialog with 1 and enables the
//      windows again. Cancel ends with 2 the same way (OptionDialogRest).
//      Nothing is written except on OK.
//   4. Destroy: the position is kept under the position name
//      (OptionDialogRest).
//   5. Scroll bars: a bar is paired with the field whose id is one less.
//      Whole-number pairs step by the dialog's own line and page steps
//      (StepScrollPos); measured pairs step in the document's unit
//      (ScrollStepInUnits) and show the value in that unit.
//   6. Errors: an ExceptionRec or an exhausted allocation raised inside a
//      procedure wrapped by GuardOptionProc is caught there, reported through
//      PostError (so it is not lost) and answered with 0; the dialog stays
//      open as it was.
//
// Preference helpers read and write texts of the application board in the
// shared forms: "Yes"/"No", "%d" and 16.16 values as "%.10f" with the
// trailing zeros removed.

#include <cstdint>
#include <string_view>

#include "Core/Math/FixedMath.h"
#include "Win/Framework/DialogAide.h"
#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class UnitHandler;

// The end codes of every option dialog.
inline constexpr intptr_t kOptionDialogOK = 1;
inline constexpr intptr_t kOptionDialogCancel = 2;

// ---- opening and closing ----

// The application's main window (0 before the frame exists).
plat::WindowId OptionDialogOwner();
// Wraps the procedure as step 6 says.
DialogProc GuardOptionProc(DialogProc proc);
// Runs the template modally over the main window with the guarded procedure;
// the end code (0 when the template is missing).
intptr_t RunOptionDialog(int32_t templateId, intptr_t param, DialogProc proc);
// Step 2's frame part: the position restored, the other windows disabled.
void OpenOptionDialog(plat::WindowId dialog, std::string_view position);
// Ends with OK (the windows enabled again first).
void CommitOptionDialog(plat::WindowId dialog);
// What the frame answers to events a procedure leaves: Cancel ends with 2,
// Destroy keeps the position; 0 otherwise.
intptr_t OptionDialogRest(plat::Event& e, std::string_view position);

// The unit handler of the current document's board ("Units"); null when no
// document is open (lengths then show in points).
const UnitHandler* CurrentDocUnits();
// Its unit code; points without a document.
int16_t CurrentDocUnitCode();

// ---- preferences ----

// "Yes" (or any text beginning with Y or y) is true; a missing key gives the
// fallback.
bool ReadPrefYes(std::string_view key, bool fallback);
// The number read and truncated into 16 bits; the fallback when missing.
int16_t ReadPrefShort(std::string_view key, int16_t fallback);
// The 16.16 value; the fallback when missing.
Fixed ReadPrefFixed(std::string_view key, Fixed fallback);
void WritePrefYes(std::string_view key, bool on);
void WritePrefShort(std::string_view key, int16_t value);
void WritePrefFixed(std::string_view key, Fixed value);

// ---- scroll bars ----

void SetScrollBar(plat::WindowId dialog, uint32_t bar, int32_t low, int32_t high, int32_t pos);
// Moves the position within the bar's range.
void SetScrollBarPos(plat::WindowId dialog, uint32_t bar, int32_t pos);
int32_t GetScrollBarPos(plat::WindowId dialog, uint32_t bar);
void GetScrollBarRange(plat::WindowId dialog, uint32_t bar, int32_t* low, int32_t* high);
// The bar's new position for a scroll request: line -/+ line, page -/+ page,
// thumb position or track the thumb; other requests leave it.
int32_t StepScrollPos(int32_t pos, uint32_t request, int32_t thumb, int32_t line, int32_t page);
// The bar (e.lparam) of a scroll event is the dialog's item `bar`.
bool IsScrollOf(const plat::Event& e, uint32_t bar);
// A command event of `item` with the notification.
bool IsNotification(const plat::Event& e, uint32_t item, uint32_t note);

// ---- whole-number fields ----

// Reads the field as a whole number; a value outside [low, high] is clamped
// and written back; the bar of id field + 1 (when present) follows. Text
// that is no number leaves field and bar alone and answers the fallback.
int32_t ClampWholeField(plat::WindowId dialog, uint32_t field, int32_t low, int32_t high, int32_t fallback);
// A whole-number pair's scroll: the bar steps (line, page, thumb), clamped
// to its range, and the field before it shows the position. The new value.
int32_t ScrollWholePair(plat::WindowId dialog, uint32_t bar, uint32_t request, int32_t thumb, int32_t line,
                        int32_t page);

// Keeps a field's own notification from acting again while the field is
// being rewritten inside it.
class ReentryGuard {
public:
    explicit ReentryGuard(bool& flag) : flag_(flag), entered_(!flag) { flag_ = true; }
    ~ReentryGuard() {
        if (entered_)
            flag_ = false;
    }
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;
    // False inside a nested notification.
    bool Entered() const { return entered_; }

private:
    bool& flag_;
    bool entered_;
};

// ---- measured fields (16.16 points shown in the document's unit) ----

// The field shows the length (the given decimals without a document, the
// unit's own format with one).
void SetDlgItemLength(plat::WindowId dialog, uint32_t field, Fixed value, int32_t decimals);
// The field shows the value as SetDlgItemLength does, the bar of id
// field + 1 the whole points.
void ShowMeasuredPair(plat::WindowId dialog, uint32_t field, Fixed value, int32_t decimals);
// The field's length in points, clamped to [low, high]; low when it is no
// number.
Fixed ReadMeasuredField(plat::WindowId dialog, uint32_t field, Fixed low, Fixed high);
// A change of the focused field: parsed, clamped and the bar moved to its
// whole points.
void MeasuredFieldChanged(plat::WindowId dialog, uint32_t field, Fixed low, Fixed high);
// A measured pair's scroll: the field's value stepped in the document's unit
// (ScrollStepInUnits), clamped; the field rewritten (2 decimals) and the bar
// moved only when the whole points lie within the bar's range.
void ScrollMeasuredPair(plat::WindowId dialog, uint32_t bar, uint32_t request, int32_t thumb, Fixed low,
                        Fixed high);

}  // namespace iw
