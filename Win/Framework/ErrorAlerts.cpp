/*
 * Puts errors, warnings and questions on screen and, separately, runs a small status window. The
 * alert routines keep no state: they get a text from the string lists, pass it with a style to
 * ShowAlertDialog and hand back the answer, as it is or turned into a yes or no. The status
 * message does keep state, one window and one icon in a static StatusState, which
 * ShowStatusMessage and StatusMessageProc fill and HideStatusMessage releases.
 */
#include "Win/Framework/ErrorAlerts.h"

#include "Core/Object/MString.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/DialogPositions.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace erroralerts_detail {

struct StatusState {
    plat::WindowId window = 0;
    plat::IconId icon = 0;
};

StatusState& TheStatusState() {
    static StatusState state;
    return state;
}

intptr_t StatusMessageProc(plat::Event& e) {
    using plat::Ev;
    switch (e.kind) {
        case Ev::InitDialog: {
            StatusState& st = TheStatusState();
            CenterWindowOnFrame(e.window);
            st.icon = plat::loadIcon(plat::IDI_INFORMATION);
            plat::send(plat::dlgItem(e.window, kAlertIconItem), Ev::Control, plat::STM_SETICON, uintptr_t(st.icon), 0);
            return 1;
        }
        case Ev::Timer:
            // Each tick reads the text back from the control and writes the next one, so the
            // control itself holds the progress of the animation.
            if (e.wparam == kStatusTimer)
                plat::setDlgItemText(e.window, kAlertTextItem,
                                     NextStatusAnimation(plat::dlgItemText(e.window, kAlertTextItem)));
            return 1;
        default:
            return 0;
    }
}

}  // namespace erroralerts_detail

int32_t ShowErrorAlert(int32_t code, int32_t context, const char* argument) {
    return ShowAlertDialog(ErrorAlertText(code, context, argument), kErrorAlertStyle, plat::activeWindow());
}

int32_t ShowErrorAlertWithText(int32_t code, int32_t context, const MString* text) {
    // An error queued without a name is shown without an argument, not with
    // an empty one (which read as 'on ""').
    if (!text)
        return ShowErrorAlert(code, context, nullptr);
    const std::string argument = text->GetString();
    return ShowErrorAlert(code, context, argument.c_str());
}

int32_t ShowWarningAlert(int32_t code, const char* argument) {
    return ShowAlertDialog(WarningText(code, argument), kWarningAlertStyle, plat::activeWindow());
}

bool AskWarningOk() {
    return ShowAlertDialog(LoadListString(kWarningTextList, 29), kOkCancelStyle, 0) == plat::IDOK;
}

bool AskYesNo(int32_t n, const char* argument, bool okCancel) {
    // Item 1 is the fallback question, so the numbered ones start at item 2: n 0 loads item 2 and
    // n 3 loads item 5. An empty item gives item 1.
    std::string text = LoadListString(kQuestionList, n + 2);
    if (text.empty())
        text = LoadListString(kQuestionList, 1);
    if (argument)
        text = FillMessageTemplate(text, {argument});
    const int32_t result = ShowAlertDialog(text, okCancel ? kOkCancelStyle : kYesNoStyle, plat::activeWindow());
    return okCancel ? result == plat::IDOK : result == plat::IDYES;
}

int32_t AskSaveChangesNamed(std::string_view name, bool windowTitle) {
    const std::string text = FillMessageTemplate(LoadListString(kSaveQuestionList, windowTitle ? 3 : 1), {name});
    const int32_t result = ShowAlertDialog(text, kSaveChangesStyle, plat::activeWindow());
    return result == plat::IDYES ? 1 : result == plat::IDNO ? 2 : 0;
}

std::string NextStatusAnimation(const std::string& text) {
    // A text of 99 characters grows to 100, the next call answers an empty string, and the call
    // after that starts again with a single star.
    return text.size() >= 100 ? std::string() : text + "*";
}

void ShowStatusMessage(plat::WindowId owner, int32_t n, bool animate) {
    // The state has room for one window and one icon, so the previous message must go first. It is
    // gone even when the new one cannot be made.
    HideStatusMessage();
    const plat::Module* module = GetLanguageModule();
    const plat::DlgTemplate* tmpl = module ? module->dialog(plat::ResId(uint32_t(kStatusMessageDialog))) : nullptr;
    if (!tmpl)
        return;
    plat::DlgTemplate copy = *tmpl;
    copy.style |= plat::WS_VISIBLE;
    const plat::WindowId w =
        plat::createDialog(copy, owner ? owner : plat::activeWindow(), erroralerts_detail::StatusMessageProc, 0);
    if (!w)
        return;
    erroralerts_detail::TheStatusState().window = w;
    // The text goes in before the timer starts, because a tick appends to whatever the control
    // shows.
    plat::setDlgItemText(w, kAlertTextItem, LoadListString(kStatusMessageList, n));
    if (animate)
        plat::setTimer(w, kStatusTimer, 10);
}

void HideStatusMessage() {
    erroralerts_detail::StatusState& st = erroralerts_detail::TheStatusState();
    // The window may already have been destroyed by other means, so its id is tested first. The
    // icon is freed after the window that displays it.
    if (st.window && plat::isWindow(st.window)) {
        plat::killTimer(st.window, kStatusTimer);
        plat::destroy(st.window);
    }
    st.window = 0;
    if (st.icon)
        plat::destroyIcon(st.icon);
    st.icon = 0;
}

plat::WindowId GetStatusMessageWindow() { return erroralerts_detail::TheStatusState().window; }

}  // namespace iw
