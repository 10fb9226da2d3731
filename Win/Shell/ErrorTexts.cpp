/*
 * Builds the texts of error, warning, question and save alerts from numbered string lists, shows
 * them, and keeps a single status message window. A code is turned into a list and an item number,
 * a general item stands in where an error, context or question has no text, and
 * FillMessageTemplate puts names into the placeholders. The status window and its icon live in one
 * shared state, which HideStatusMessage clears before a new message is shown.
 */
#include "Win/Shell/ErrorTexts.h"

#include <cctype>

#include "Core/Object/MString.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/DialogPositions.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace errortexts_detail {

// Compares byte by byte. The casts matter, as tolower is undefined for negative char values, which
// bytes above 127 can be.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The window and icon of the one status message. The icon is loaded by the dialog procedure and
// released in HideStatusMessage.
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
            // This runs inside createDialog, so the icon is stored before ShowStatusMessage
            // records the window.
            StatusState& st = TheStatusState();
            CenterWindowOnFrame(e.window);
            st.icon = plat::loadIcon(plat::IDI_INFORMATION);
            plat::send(plat::dlgItem(e.window, kAlertIconItem), Ev::Control, plat::STM_SETICON, uintptr_t(st.icon), 0);
            return 1;
        }
        case Ev::Timer:
            if (e.wparam == kStatusTimer)
                plat::setDlgItemText(e.window, kAlertTextItem,
                                     NextStatusAnimation(plat::dlgItemText(e.window, kAlertTextItem)));
            return 1;
        default:
            return 0;
    }
}

}  // namespace errortexts_detail

// Makes a single pass, so a percent sign inside an argument is copied as it is and never read as a
// placeholder. A %s without an argument left disappears, surplus arguments are ignored, and a
// percent sign before another character or at the end stays. "100%% of %s" with "A%s" gives "100%
// of A%s".
std::string FillMessageTemplate(std::string_view text, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(text.size());
    auto next = args.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == 's') {
                if (next != args.end())
                    out += *next++;
                ++i;
                continue;
            }
            if (text[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string GetErrorText(int32_t code) {
    // These codes are redirected to entries that have a place in the lists; the memory error -108,
    // for example, shows the text of 1008.
    if (code == 29905)
        code = 2015;
    else if (code == -108 || code == -1100)
        code = 1008;
    // Only the low 16 bits count, as a signed number. Code 0 then reads item 1 of the first list,
    // 1008 item 8 of the second and 2015 item 16 of the third.
    const int32_t c = int16_t(code);
    std::string text;
    if (c < 1000)
        text = LoadListString(kErrorMessageList, c + 1);
    else if (c < 2000)
        text = LoadListString(kErrorMessageList1000, c - 1000);
    else
        text = LoadListString(kErrorMessageList2000, c - 1999);
    if (text.empty())
        text = LoadListString(kErrorMessageList, 1);
    return text;
}

std::string GetContextText(int32_t context) {
    // Context 99 is item 1 of the first list, which is also the fallback, and 100 is item 2;
    // context 2000 is item 1 of the second list.
    const int32_t c = int16_t(context);
    std::string text = c >= 2000 ? LoadListString(kContextTextList2000, c - 1999)
                                 : LoadListString(kContextTextList, c - 98);
    if (text.empty())
        text = LoadListString(kContextTextList, 1);
    return text;
}

// Chooses among four layouts: argument and message (1), message alone (2), context and message
// (3), and message alone for the message-only context (4). A nonzero context takes precedence, and
// the argument then goes into the context's text instead of the layout.
std::string ErrorAlertText(int32_t code, int32_t context, const char* argument) {
    const std::string message = GetErrorText(code);
    // When the error's text equals this marker item, the argument is the complete alert text and
    // neither context nor layout is applied.
    if (errortexts_detail::EqualNoCase(message, LoadListString(kErrorMessageList, kWholeMessageItem)))
        return argument ? std::string(argument) : std::string();
    if (int16_t(context) != 0) {
        if (int16_t(context) == kContextMessageOnly)
            return FillMessageTemplate(LoadListString(kErrorLayoutList, 4), {message});
        std::string contextText = GetContextText(context);
        // Filling the text once with nothing and once with "x" shows whether it has a placeholder:
        // "Opening %s" gives "Opening " and "Opening x", which differ, while a text without %s
        // comes out the same twice.
        if (argument)
            contextText = FillMessageTemplate(contextText, {argument});
        else if (FillMessageTemplate(contextText, {}) != FillMessageTemplate(contextText, {"x"}))
            // A context that names its object, reported without one, would
            // show its placeholder: the general context text stands in.
            contextText = LoadListString(kContextTextList, 1);
        return FillMessageTemplate(LoadListString(kErrorLayoutList, 3), {contextText, message});
    }
    if (argument)
        return FillMessageTemplate(LoadListString(kErrorLayoutList, 1), {argument, message});
    return FillMessageTemplate(LoadListString(kErrorLayoutList, 2), {message});
}

int32_t ShowErrorAlert(int32_t code, int32_t context, const char* argument) {
    return ShowAlertDialog(ErrorAlertText(code, context, argument), kErrorAlertStyle, plat::activeWindow());
}

int32_t ShowErrorAlertWithText(int32_t code, int32_t context, const MString* text) {
    // An error queued without a name is shown without an argument, not with
    // an empty one (which read as 'on ""').
    if (!text)
        return ShowErrorAlert(code, context, nullptr);
    // The local string keeps the characters alive until the alert returns.
    const std::string argument = text->GetString();
    return ShowErrorAlert(code, context, argument.c_str());
}

// Code 0 is item 2 of the first list and code 1000 is item 1 of the second. A null or empty
// argument leaves the text as loaded.
std::string WarningText(int32_t code, const char* argument) {
    std::string text = code < 1000 ? LoadListString(kWarningTextList, code + 2)
                                   : LoadListString(kWarningTextList1000, code - 999);
    if (argument && *argument)
        text = FillMessageTemplate(text, {argument});
    return text;
}

int32_t ShowWarningAlert(int32_t code, const char* argument) {
    return ShowAlertDialog(WarningText(code, argument), kWarningAlertStyle, plat::activeWindow());
}

bool AskWarningOk() {
    // Item 29 is the text WarningText gives for code 27, here with OK and Cancel buttons and no
    // owner window.
    return ShowAlertDialog(LoadListString(kWarningTextList, 29), kOkCancelStyle, 0) == plat::IDOK;
}

// Question n is item n + 2, with item 1 as the fallback. The flag selects both the buttons and the
// answer that counts as agreement; any other result, such as Cancel, is false.
bool AskYesNo(int32_t n, const char* argument, bool okCancel) {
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
    // 1 means save, 2 means do not save, and 0 covers Cancel and any other outcome, so callers can
    // treat 0 as stop.
    return result == plat::IDYES ? 1 : result == plat::IDNO ? 2 : 0;
}

// Adds one star per timer tick and starts over from empty at 100 bytes. The message's own length
// counts: a text of 20 bytes gains 80 stars, is then cleared, and from there on only stars show.
std::string NextStatusAnimation(const std::string& text) {
    return text.size() >= 100 ? std::string() : text + "*";
}

void ShowStatusMessage(plat::WindowId owner, int32_t n, bool animate) {
    // Has to come first: the new dialog's initialisation overwrites the stored icon, and the old
    // one could then no longer be released.
    HideStatusMessage();
    const plat::Module* module = GetLanguageModule();
    const plat::DlgTemplate* tmpl = module ? module->dialog(plat::ResId(uint32_t(kStatusMessageDialog))) : nullptr;
    if (!tmpl)
        return;
    // The template belongs to the language module, so the visible style is set on a copy.
    plat::DlgTemplate copy = *tmpl;
    copy.style |= plat::WS_VISIBLE;
    const plat::WindowId w =
        plat::createDialog(copy, owner ? owner : plat::activeWindow(), errortexts_detail::StatusMessageProc, 0);
    if (!w)
        return;
    errortexts_detail::TheStatusState().window = w;
    plat::setDlgItemText(w, kAlertTextItem, LoadListString(kStatusMessageList, n));
    if (animate)
        plat::setTimer(w, kStatusTimer, 10);
}

// Can be called at any time, even with no message showing. The window may already have gone with
// its owner, hence the isWindow test; the icon is released after the window that displays it, and
// zeroing both fields keeps a second call from releasing them again.
void HideStatusMessage() {
    errortexts_detail::StatusState& st = errortexts_detail::TheStatusState();
    if (st.window && plat::isWindow(st.window)) {
        plat::killTimer(st.window, kStatusTimer);
        plat::destroy(st.window);
    }
    st.window = 0;
    if (st.icon)
        plat::destroyIcon(st.icon);
    st.icon = 0;
}

// Answers 0 before the first message, after HideStatusMessage and when the dialog could not be
// created.
plat::WindowId GetStatusMessageWindow() { return errortexts_detail::TheStatusState().window; }

}  // namespace iw
