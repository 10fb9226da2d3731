/*
 * Runs three modal dialogs for the document commands: the constrain angle, the grid size and the
 * name of a custom view. Each dialog procedure fills its fields at InitDialog, checks the entry at
 * OK and passes what it does not handle to OptionDialogRest. The angle and grid procedures fetch
 * the current document again at OK and write through SetCurrent; the name procedure works on a
 * CustomViewRun on the stack of AskCustomViewName. A refused entry returns without
 * CommitOptionDialog, which keeps the dialog open. InstallViewDialogs hooks the three to the
 * document commands.
 */
#include "Win/Panels/ViewDialogs.h"

#include <cmath>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/Block.h"
#include "Core/Db/CustomViews.h"
#include "Core/Db/DocManSnap.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MList.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/UnitHandler.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "Win/View/ViewCommands.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

namespace viewdialogs_detail {

DocMan* Doc() { return GetCurrentDocMan(); }

void StoreText(DocMan* doc, std::string_view key, const std::string& text) {
    OPtr<MString> value(NewMString(text));
    doc->SetCurrent(key, value.get());
}

intptr_t ConstrainProc(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog: {
            DocMan* doc = Doc();
            if (doc)
                SetDlgItemFixed(e.window, kViewDialogField, ConstrainAngleOf(doc->GetValue("ConstrainAngle")), 2);
            // The dial gets its own procedure, AngleDialProc, through a lambda of the shape
            // setProc takes. A template without the dial is accepted and leaves the field to work
            // alone.
            if (plat::WindowId dial = plat::dlgItem(e.window, kConstrainDial))
                plat::setProc(dial, [](plat::Event& d) -> intptr_t { return AngleDialProc(d); });
            OpenOptionDialog(e.window, kConstrainDialogPosition);
            return 1;
        }
        case plat::Ev::Command:
            // EN_CHANGE also comes for text set by code, so the focus test limits the redraw to
            // changes made while the user is in the field.
            if (e.code == kViewDialogField && plat::hiWord(e.wparam) == plat::EN_CHANGE &&
                plat::focus() == plat::dlgItem(e.window, kViewDialogField)) {
                plat::invalidate(plat::dlgItem(e.window, kConstrainDial), static_cast<const plat::Rect*>(nullptr),
                                 true);
                return 1;
            }
            if (e.code == plat::IDOK) {
                DocMan* doc = Doc();
                Fixed angle = 0;
                if (doc) {
                    // This call serves as the test for a number; the value that is stored comes
                    // from GetDlgItemAngle below, which overwrites `angle`.
                    if (!GetDlgItemFixed(e.window, kViewDialogField, &angle)) {
                        plat::beep();
                        return 1;
                    }
                    angle = GetDlgItemAngle(e.window, kViewDialogField);
                    StoreText(doc, "ConstrainAngle", FormatFixedDecimals(angle, 2));
                }
                // Reached without a document too: the dialog then closes as for OK and nothing is
                // stored.
                CommitOptionDialog(e.window);
                return 1;
            }
            return OptionDialogRest(e, kConstrainDialogPosition);
        default:
            return OptionDialogRest(e, kConstrainDialogPosition);
    }
}

} // namespace viewdialogs_detail

// For 4.5 the first turn gives 4/1 and leaves 0.5, so x becomes 2; the second gives
// (2*4+1)/(2*1+0) = 9/2 and leaves nothing. A value whose whole part exceeds 32767 stops before
// any fraction is formed and yields 32767/1. Zero yields 0/1, and so does a size too small for a
// denominator of 32767: callers must expect a numerator of 0.
void GridSizeRatio(double points, int32_t* num, int32_t* den) {
    // The best fraction with both terms at most 32767 (continued fractions):
    // the document header keeps the terms as whole 16.16 numbers.
    constexpr int64_t kMax = 32767;
    double x = std::fabs(points);
    // p1/q1 is the latest fraction and p0/q0 the one before it. Starting from 1/0 and 0/1 makes
    // the first turn give a/1.
    int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    for (int i = 0; i < 40; ++i) {
        const double a = std::floor(x);
        // Tested before the cast, so that a huge quotient is never converted to an integer.
        if (a > double(kMax))
            break;
        const int64_t ai = int64_t(a);
        const int64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
        // A fraction whose terms grow too large is dropped, and the last one that fitted stands.
        if (p2 > kMax || q2 > kMax)
            break;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        const double rest = x - a;
        // The value has been met. Going on would divide by almost nothing and follow rounding
        // error instead of the number.
        if (rest < 1e-9)
            break;
        x = 1.0 / rest;
    }
    *num = int32_t(q1 == 0 ? kMax : p1);
    *den = int32_t(q1 == 0 ? 1 : q1);
}

namespace viewdialogs_detail {

intptr_t GridProc(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog: {
            DocMan* doc = Doc();
            auto* units = doc ? ObjectCast<UnitHandler>(doc->GetValue("Units")) : nullptr;
            if (units)
                plat::setDlgItemText(e.window, kViewDialogField,
                                     units->FormatValue(DoubleToFixed(units->GridAsDouble()), true));
            const bool relative = doc && MStringIsYes(ObjectCast<MString>(doc->GetValue("RelativeGrid")));
            plat::checkDlgButton(e.window, kRelativeGridBox, relative ? plat::BST_CHECKED : plat::BST_UNCHECKED);
            OpenOptionDialog(e.window, kGridDialogPosition);
            return 1;
        }
        case plat::Ev::Command:
            if (e.code == plat::IDOK) {
                DocMan* doc = Doc();
                auto* units = doc ? ObjectCast<UnitHandler>(doc->GetValue("Units")) : nullptr;
                // Without a unit handler neither the size nor the relative flag is stored, yet the
                // dialog still closes as for OK.
                if (units) {
                    double points = 0;
                    int32_t overflow = 0;
                    const std::string text = GetDlgItemText260(e.window, kViewDialogField);
                    // A grid needs a size: text that is no number, a zero
                    // or a size no handler can hold keeps the dialog open.
                    if (!units->ParseToPoints(text, &points, 0, &overflow) || overflow != 0 ||
                        !std::isfinite(points) || std::fabs(points) < 1.0 / 65536.0 || std::fabs(points) > 32000.0) {
                        plat::beep();
                        return 1;
                    }
                    // The grid is set on a clone, so the handler the document holds stays as it is
                    // until SetCurrent puts the new one in its place.
                    OPtr<UnitHandler> copy(static_cast<UnitHandler*>(units->Clone()));
                    int32_t num = 0, den = 0;
                    GridSizeRatio(points, &num, &den);
                    // The lower limit above is 1/65536 point, but the fraction reaches down to
                    // 1/32767. A size between the two comes back as 0/1 and is refused here.
                    if (num <= 0) {
                        plat::beep();
                        return 1;
                    }
                    copy->SetGrid(num, den);
                    doc->SetCurrent("Units", copy.get());
                    const bool relative = plat::isDlgButtonChecked(e.window, kRelativeGridBox) == plat::BST_CHECKED;
                    StoreText(doc, "RelativeGrid", relative ? "Yes" : "No");
                }
                CommitOptionDialog(e.window);
                return 1;
            }
            return OptionDialogRest(e, kGridDialogPosition);
        default:
            return OptionDialogRest(e, kGridDialogPosition);
    }
}

// What one run of the name dialog shares with its caller. `opened` is the default name, shown
// first and put back after a refusal; `out` is written when a name is accepted and not before.
struct CustomViewRun {
    DocMan* doc = nullptr;
    std::string opened;
    std::string* out = nullptr;
};

constexpr int32_t kViewNameTakenCode = 62;
constexpr int32_t kViewNameTakenContext = 114;

intptr_t CustomViewProc(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog: {
            // The parameter arrives with InitDialog alone, so the run is kept as a window property
            // for the later events. Destroy removes it again.
            plat::setProp(e.window, "IWCustomViewRun", e.lparam);
            auto* run = reinterpret_cast<CustomViewRun*>(e.lparam);
            plat::setDlgItemText(e.window, kCustomViewNameField, run ? run->opened : std::string());
            plat::sendDlgItem(e.window, kCustomViewNameField, plat::Ev::Control, plat::EM_LIMITTEXT,
                              kCustomViewNameChars - 1, 0);
            OpenOptionDialog(e.window, kCustomViewDialogPosition);
            plat::setFocus(plat::dlgItem(e.window, kCustomViewNameField));
            // As in Win32, 0 says that the procedure has set the focus itself; 1 would let the
            // dialog move it to its default control.
            return 0;
        }
        case plat::Ev::Command:
            if (e.code == plat::IDOK) {
                auto* run = reinterpret_cast<CustomViewRun*>(plat::prop(e.window, "IWCustomViewRun"));
                if (!run)
                    return OptionDialogRest(e, kCustomViewDialogPosition);
                std::string name = GetDlgItemText260(e.window, kCustomViewNameField);
                if (name.size() > kCustomViewNameChars)
                    name.resize(kCustomViewNameChars);
                // The test for a taken name comes first because it alone shows an alert. Both
                // refusals then fall through to the line that restores the opening name.
                if (run->doc && FindCustomView(run->doc, name)) {
                    ShowErrorAlert(kViewNameTakenCode, kViewNameTakenContext, nullptr);
                } else if (CustomViewNameAccepted(name)) {
                    *run->out = name;
                    CommitOptionDialog(e.window);
                    return 1;
                }
                plat::setDlgItemText(e.window, kCustomViewNameField, run->opened);
                return 1;
            }
            return OptionDialogRest(e, kCustomViewDialogPosition);
        case plat::Ev::Destroy:
            plat::removeProp(e.window, "IWCustomViewRun");
            return OptionDialogRest(e, kCustomViewDialogPosition);
        default:
            return OptionDialogRest(e, kCustomViewDialogPosition);
    }
}

// The number of existing views is the starting point of the default name: with three views the
// first one tried ends in 4. Without a document, block or list it starts at 1.
bool AskNameCommand(DocMan* doc, std::string* name) {
    Block* block = doc ? doc->AccessBlock() : nullptr;
    MList* views = block ? block->GetCustomViews() : nullptr;
    return AskCustomViewName(doc, name, views ? views->Count() : 0) == kOptionDialogOK;
}

// The document handed over is not used here or in GridCommand: both dialogs work on the current
// one.
intptr_t ConstrainCommand(DocMan*) { return RunConstrainDialog(); }
intptr_t GridCommand(DocMan*) { return RunGridDialog(); }

}  // namespace viewdialogs_detail

intptr_t RunConstrainDialog() {
    if (!viewdialogs_detail::Doc())
        return 0;
    return RunOptionDialog(kConstrainDialog, 0, &viewdialogs_detail::ConstrainProc);
}

intptr_t RunGridDialog() {
    if (!viewdialogs_detail::Doc())
        return 0;
    return RunOptionDialog(kGridDialog, 0, &viewdialogs_detail::GridProc);
}

// With n = 2 and the names ending in 3 and 4 taken, the result ends in 5. The counter has 64 bits,
// so n + 1 cannot overflow even at the largest n. Without a document the first candidate is
// returned untested.
std::string DefaultCustomViewName(DocMan* doc, int32_t n) {
    const std::string prefix = LoadListString(25112, 1);
    for (int64_t k = int64_t(n) + 1;; ++k) {
        std::string name = prefix + std::to_string(k);
        if (!doc || !FindCustomView(doc, name))
            return name;
    }
}

bool CustomViewNameAccepted(std::string_view name) {
    if (name.empty() || name.front() == '-')
        return false;
    const bool doubleByte = IsDoubleByteMode();
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<uint8_t>(name[i]);
        // A lead byte that ends the name has no trail byte to skip, so it goes on to the backslash
        // test like a single byte.
        if (doubleByte && IsLeadByte(byte) && i + 1 < name.size()) {
            ++i;  // the trail byte belongs to the character
            continue;
        }
        if (byte == '\\')
            return false;
    }
    return true;
}

intptr_t AskCustomViewName(DocMan* doc, std::string* name, int32_t n) {
    if (!name)
        return 0;
    // The dialog holds a pointer to this local, which works because RunOptionDialog returns after
    // the modal run has ended.
    viewdialogs_detail::CustomViewRun run;
    run.doc = doc;
    run.opened = DefaultCustomViewName(doc, n);
    run.out = name;
    name->clear();
    const intptr_t end = RunOptionDialog(kCustomViewDialog, reinterpret_cast<intptr_t>(&run),
                                         &viewdialogs_detail::CustomViewProc);
    if (end != kOptionDialogOK)
        name->clear();
    return end;
}

void InstallViewDialogs() {
    // The present hooks are read, three are replaced and the whole set is written back, so hooks
    // installed by others survive.
    DocumentDialogHooks hooks = GetDocumentDialogHooks();
    hooks.constrain = &viewdialogs_detail::ConstrainCommand;
    hooks.editGrid = &viewdialogs_detail::GridCommand;
    hooks.askCustomViewName = &viewdialogs_detail::AskNameCommand;
    SetDocumentDialogHooks(hooks);
}

}  // namespace iw
