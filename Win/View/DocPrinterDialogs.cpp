/*
 * Lets the user pick a document's printer, warns about a missing one, and connects both to the
 * document model through its printer hooks. ChooseDocumentPrinterDialog and its dialog procedure
 * talk through one shared ChoiceState: the caller fills in names and preset before the dialog
 * runs, the procedure leaves the chosen name, and the caller takes it out and stores it in the
 * document header. InstallDocPrinterServices must run before the model can reach any of this.
 */
#include "Win/View/DocPrinterDialogs.h"

#include <algorithm>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocPrinter.h"
#include "Core/Db/DocPrintJob.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/CIwPrinter.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/FontCombo.h"
#include "Core/Resources/ErrorTexts.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/print.h"
#include "platform/window.h"

namespace iw {

namespace docprinterdialogs_detail {

// The state is shared, so only one choice dialog can run at a time. A preset of -1 means the
// document's printer is not among the names.
struct ChoiceState : RuntimeState {
    std::vector<std::string> names;
    int32_t preset = -1;
    std::string chosen;
};

intptr_t PrinterChoiceProc(plat::Event& e) {
    ChoiceState& st = Runtime::Get().State<ChoiceState>();
    const plat::WindowId list = plat::dlgItem(e.window, kPrinterChoiceList);
    switch (e.kind) {
        case plat::Ev::InitDialog:
            for (const std::string& name : st.names)
                plat::send(list, plat::Ev::Control, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
            // With no preset, max(-1, 0) selects the first row, so OK has a printer to take.
            plat::send(list, plat::Ev::Control, plat::LB_SETCURSEL, uintptr_t(std::max(st.preset, 0)), 0);
            plat::setFocus(list);
            // Zero tells the dialog manager to keep the focus just set on the list.
            return 0;
        case plat::Ev::Command: {
            const uint32_t id = plat::loWord(e.wparam);
            if (id == plat::IDOK) {
                const intptr_t at = plat::send(list, plat::Ev::Control, plat::LB_GETCURSEL, 0, 0);
                // The row number serves directly as index into names, so the rows must stay in the
                // order they were added. With no row selected the answer is negative and chosen
                // stays empty, which the caller treats like Cancel.
                if (at >= 0 && size_t(at) < st.names.size())
                    st.chosen = st.names[size_t(at)];
                plat::endDialog(e.window, plat::IDOK);
                return 1;
            }
            if (id == plat::IDCANCEL) {
                plat::endDialog(e.window, plat::IDCANCEL);
                return 1;
            }
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace docprinterdialogs_detail

bool ChooseDocumentPrinterDialog(Object* header) {
    using docprinterdialogs_detail::ChoiceState;
    ChoiceState& st = Runtime::Get().State<ChoiceState>();
    // Clears what an earlier run may have left, so that an old choice cannot be taken for a new
    // one.
    st.names.clear();
    st.preset = -1;
    st.chosen.clear();
    for (const plat::PrinterInfo& p : plat::printers())
        st.names.push_back(p.name);
    if (st.names.empty())
        return false;
    std::string current;
    GetDocumentPrinter(&current, header);
    for (size_t i = 0; i < st.names.size(); ++i)
        if (st.names[i] == current)
            st.preset = static_cast<int32_t>(i);
    const intptr_t result = RunResourceDialog(kPrinterChoiceDialog, plat::activeWindow(), 0,
                                              docprinterdialogs_detail::PrinterChoiceProc);
    // Copied before the state is cleared; the local copy is what goes into the header.
    const std::string chosen = st.chosen;
    st.names.clear();
    st.chosen.clear();
    if (result != plat::IDOK || chosen.empty())
        return false;
    SetDocumentPrinterName(chosen, header);
    return true;
}

bool ChoosePrinterForDocument(DocMan* doc, IWScrollView*) {
    Object* header = DocumentHeaderOf(doc);
    return header && ChooseDocumentPrinterDialog(header);
}

void ShowMissingPrinterAlert(const std::string& name) {
    std::string text = LoadListString(kMissingPrinterAlert, 1);
    // Built-in wording for when the string list has no text; %s takes the printer name in both
    // cases.
    if (text.empty())
        text = "The printer \"%s\" is not available.";
    ShowAlertDialog(FillMessageTemplate(text, {name}), kWarningAlertStyle, 0);
}

void InstallDocPrinterServices() {
    // Starts from the present hooks and replaces six of them, so any others that are set survive.
    DocPrinterHooks hooks = GetDocPrinterHooks();
    hooks.choosePrinter = &ChoosePrinterForDocument;
    hooks.checkFonts = &CheckDocumentFonts;
    hooks.refreshFontsPanel = &RefreshFontMgrLists;
    hooks.linkCheckRunning = &LinkAndFontCheckRunning;
    hooks.pluginCallActive = &PluginCallbackActive;
    hooks.missingPrinterAlert = &ShowMissingPrinterAlert;
    SetDocPrinterHooks(hooks);
}

}  // namespace iw
