/*
 * Runs the option dialogs of the rectangle, pointer and lasso tools and moves their settings
 * between dialog controls and preferences. Each Run function hands a dialog procedure to
 * RunOptionDialog; the procedure fills its controls on InitDialog, stores them on OK, and leaves
 * most other events to OptionDialogRest. The pointer and lasso dialogs share ContactDlg and differ
 * only in the ContactDialog record they pass. The corner radius is limited to its range both when
 * read and when stored.
 */
#include "tools/ToolOptionDialogs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Object/Object.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace tooloptions_detail {

// The property under which the pointer dialog keeps the tool it edits.
constexpr char kToolProp[] = "IWToolOptionsTool";

PrefDefault gRoundness("RectangleCornerRoundness", "0.0");
PrefDefault gContact("PointerContactSensitive", "No");

intptr_t RectangleDlg(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog:
            OpenOptionDialog(e.window, kRectangleOptionsPosition);
            // The range is set before the value, so that the bar's position is placed on a scale
            // of 0 to 100.
            SetScrollBar(e.window, kCornerRadiusBar, 0, 100, 0);
            ShowMeasuredPair(e.window, kCornerRadiusItem, ReadCornerRoundness(), 2);
            return 1;
        case plat::Ev::Command:
            if (e.code == plat::IDOK) {
                // The field is read before CommitOptionDialog, while the dialog's controls are
                // sure to exist. Within this dialog only OK stores the preference.
                StoreCornerRoundness(ReadMeasuredField(e.window, kCornerRadiusItem, 0, kMaxCornerRoundness));
                CommitOptionDialog(e.window);
                return 1;
            }
            if (IsNotification(e, kCornerRadiusItem, plat::EN_CHANGE)) {
                MeasuredFieldChanged(e.window, kCornerRadiusItem, 0, kMaxCornerRoundness);
                return 1;
            }
            return OptionDialogRest(e, kRectangleOptionsPosition);
        case plat::Ev::HScroll:
        case plat::Ev::VScroll:
            if (IsScrollOf(e, kCornerRadiusBar)) {
                // The thumb position is the signed high word of wparam.
                ScrollMeasuredPair(e.window, kCornerRadiusBar, e.code, int16_t(plat::hiWord(e.wparam)), 0,
                                   kMaxCornerRoundness);
                return 1;
            }
            return 0;
        default:
            return OptionDialogRest(e, kRectangleOptionsPosition);
    }
}

// The pointer and lasso dialogs: one check box over a Yes/No preference,
// the tool bound to the dialog window while it is open.
struct ContactDialog {
    // Both members are views, not copies, so they must refer to text that lives as long as the
    // record, such as the constants used below.
    std::string_view position;
    std::string_view key;
};
constexpr ContactDialog kPointer{kPointerOptionsPosition, "PointerContactSensitive"};
constexpr ContactDialog kLasso{kLassoOptionsPosition, "LassoContactSensitive"};

intptr_t ContactDlg(const ContactDialog& d, plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog:
            OpenOptionDialog(e.window, d.position);
            // The property holds a plain pointer without a reference, so the caller must keep the
            // tool alive while the dialog is open. The Destroy case removes it again.
            plat::setProp(e.window, kToolProp, e.lparam);
            CheckDlgItem(e.window, kContactSensitiveItem, ReadPrefYes(d.key, false));
            return 1;
        case plat::Ev::Command:
            if (e.code == plat::IDOK) {
                WritePrefYes(d.key, IsDlgItemChecked(e.window, kContactSensitiveItem));
                CommitOptionDialog(e.window);
                return 1;
            }
            return OptionDialogRest(e, d.position);
        case plat::Ev::Destroy:
            plat::removeProp(e.window, kToolProp);
            return OptionDialogRest(e, d.position);
        default:
            return OptionDialogRest(e, d.position);
    }
}

// A dialog procedure receives only the event, so each dialog has its own small function to supply
// its record.
intptr_t EditPointerDlg(plat::Event& e) {
    return ContactDlg(kPointer, e);
}

intptr_t EditLassoDlg(plat::Event& e) {
    return ContactDlg(kLasso, e);
}

}  // namespace tooloptions_detail

Fixed ReadCornerRoundness() {
    MString* text = GetPrefValue("RectangleCornerRoundness");
    if (!text)
        return 0;
    const std::string s = text->GetString();
    double value = 0;
    const char* begin = s.data();
    while (begin < s.data() + s.size() && (*begin == ' ' || *begin == '\t'))
        ++begin;
    auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
    (void)end;
    // Text that is no number, a value too large for a double such as "1e999", and "inf" or "nan"
    // all read as 0. Text after the number is ignored, so "12.5 pt" reads as 12.5.
    if (ec != std::errc() || !std::isfinite(value))
        return 0;
    // The limit is applied before the conversion so that a huge value cannot overflow Fixed: 250
    // becomes 100, and -3 becomes 0.
    return std::clamp(DoubleToFixed(std::clamp(value, 0.0, 100.0)), Fixed(0), kMaxCornerRoundness);
}

void StoreCornerRoundness(Fixed points) {
    WritePrefFixed("RectangleCornerRoundness", std::clamp(points, Fixed(0), kMaxCornerRoundness));
}

bool ReadContactSensitive() {
    // Uses the same key and the same fallback as the pointer dialog's check box, so the two agree
    // when nothing is stored.
    return ReadPrefYes("PointerContactSensitive", false);
}

intptr_t RunRectangleOptions() {
    return RunOptionDialog(kRectangleOptionsDialog, 0, tooloptions_detail::RectangleDlg);
}

intptr_t RunPointerOptions(Object* tool) {
    // The tool travels as the dialog's parameter and reaches ContactDlg as lparam of InitDialog.
    return RunOptionDialog(kPointerOptionsDialog, reinterpret_cast<intptr_t>(tool), tooloptions_detail::EditPointerDlg);
}

intptr_t RunLassoOptions(Object* tool) {
    return RunOptionDialog(kLassoOptionsDialog, reinterpret_cast<intptr_t>(tool), tooloptions_detail::EditLassoDlg);
}

}  // namespace iw
