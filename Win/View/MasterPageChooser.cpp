/*
 * Collects the master pages a document can use, lets the user pick one when there is a real
 * choice, and applies it to the current page. The dialog procedure is handed only an event, so the
 * code that runs the dialog and the procedure exchange the list, the starting row and the answer
 * through one state object kept by the runtime. What comes back is an index, so the vector that
 * was listed must also be the one used for applying.
 */
#include "Win/View/MasterPageChooser.h"

#include "Core/Command/MasterPageBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentWindow.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/MasterPages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MWindow.h"
#include "Win/View/IWWindow.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace masterpagechooser_detail {

constexpr uint32_t kChoiceList = 101;

struct ChooserState : RuntimeState {
    MasterPageChooserHook hook = nullptr;
    // Borrowed from the caller of RunMasterPageChooser and set only while the dialog runs.
    const std::vector<MasterPageChoice>* choices = nullptr;
    int32_t initial = 0;
    int32_t chosen = -1;
};
ChooserState& TheChooserState() {
    return Runtime::Get().State<ChooserState>();
}

intptr_t SendList(plat::WindowId dialog, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return plat::send(plat::dlgItem(dialog, kChoiceList), plat::Ev::Control, message, wparam, lparam);
}

// The title of the document's first window (the title sits on the window's
// aide, which holds the frame); without a window, the name the title is
// built from.
std::string DocumentTitle(DocMan* document) {
    MList* windows = document ? document->GetWindowList() : nullptr;
    for (int32_t i = 0; windows && i < windows->Count(); ++i)
        if (auto* window = dynamic_cast<IWWindow*>(windows->At(i)))
            if (IWWindowAide* aide = window->GetWindowAide(); aide && aide->GetHWND())
                if (std::string title = aide->GetTitle(); !title.empty())
                    return title;
    return document ? DocumentDisplayName(DocumentFileOf(document)) : std::string();
}

// Answers 1 for the commands that close the dialog and 0 for everything else. An ExceptionRec
// stops here instead of unwinding through the platform's dialog code.
intptr_t ChooserProc(plat::Event& e) {
    ChooserState& st = TheChooserState();
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog: {
                CenterWindowOnFrame(e.window);
                // Rows go in in vector order because the selected row number is later used as an
                // index into the choices.
                for (const MasterPageChoice& choice : *st.choices)
                    SendList(e.window, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(choice.label.c_str()));
                SendList(e.window, plat::LB_SETCURSEL, uintptr_t(st.initial), 0);
                plat::gotoDlgCtl(e.window, plat::dlgItem(e.window, kChoiceList));
                return 0;
            }
            case plat::Ev::Command: {
                // The list also reports events other than a double click; without this code a
                // plain selection change would close the dialog.
                const uint32_t code = plat::hiWord(e.wparam);
                if (e.code == plat::IDOK || (e.code == kChoiceList && code == plat::LBN_DBLCLK)) {
                    // Read before the dialog ends, while the list still exists. With no row
                    // selected this is -1, which the caller treats as a cancel.
                    st.chosen = int32_t(SendList(e.window, plat::LB_GETCURSEL, 0, 0));
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                if (e.code == plat::IDCANCEL) {
                    st.chosen = -1;
                    EndModalDialog(e.window, plat::IDCANCEL);
                    return 1;
                }
                return 0;
            }
            default:
                return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace masterpagechooser_detail

std::vector<MasterPageChoice> MasterPageChoices(DocMan* document) {
    std::vector<MasterPageChoice> out;
    DocMan* main = document ? document->GetMainDocMan() : nullptr;
    if (!main)
        return out;
    auto add = [&](DocMan* owner, bool own) {
        // The list is held only until this lambda returns, while the master pointers stored in the
        // result live on unretained, so use the result before its documents can change or close.
        OPtr<MList> masters(DocumentMasterPages(owner));
        const std::string title = own ? std::string() : masterpagechooser_detail::DocumentTitle(owner);
        for (int32_t i = 0; i < masters->Count(); ++i)
            if (auto* master = ObjectCast<MasterPageSymbolClass>(masters->At(i))) {
                std::string label = ObjectNameText(master->GetName());
                // A master "Left" from a document titled "News" becomes "Left (News)", or "Left
                // (?)" when no title is found.
                if (!own)
                    label += " (" + (title.empty() ? std::string("?") : title) + ")";
                out.push_back(MasterPageChoice{master, owner, label});
            }
    };
    add(main, true);
    // The main document is already listed, and a document whose main document is another one is
    // passed over.
    for (DocMan* other : OpenDocuments())
        if (other && other != main && other->GetMainDocMan() == other)
            add(other, false);
    return out;
}

void SetMasterPageChooserForTesting(MasterPageChooserHook hook) {
    masterpagechooser_detail::TheChooserState().hook = hook;
}

int32_t RunMasterPageChooser(const std::vector<MasterPageChoice>& choices, int32_t initial) {
    using namespace masterpagechooser_detail;
    ChooserState& st = TheChooserState();
    if (choices.empty())
        return -1;
    // Done before the hook is asked, so the hook also gets a valid row: with three choices, both
    // -1 and 3 become 0.
    if (initial < 0 || initial >= int32_t(choices.size()))
        initial = 0;
    if (st.hook)
        return st.hook(choices, initial);
    st.choices = &choices;
    st.initial = initial;
    // Clears the previous run's answer, since the state outlives the dialog.
    st.chosen = -1;
    MApp* app = GetCurrentAide();
    const intptr_t result = RunResourceDialog(kApplyMasterPageDialog, app ? app->GetFrameWindow() : 0, 0, ChooserProc);
    st.choices = nullptr;
    const int32_t chosen = st.chosen;
    return result == plat::IDOK && chosen >= 0 && chosen < int32_t(choices.size()) ? chosen : -1;
}

bool ApplyChosenMasterPage(DocMan* document) {
    DocMan* main = document ? document->GetMainDocMan() : nullptr;
    Object* page = main ? main->GetValue("CurrentPage") : nullptr;
    if (!page)
        return false;
    const std::vector<MasterPageChoice> choices = MasterPageChoices(main);
    if (choices.empty())
        return false;
    MasterPageSymbolClass* current = PageMasterPage(main, page);
    int32_t chosen = 0;
    // A single choice owned by another document still brings up the dialog, because applying it
    // copies a master page in.
    const bool onlyOwn = choices.size() == 1 && choices[0].owner == main;
    if (!onlyOwn) {
        // Stays at the first row when the page's current master is not among the choices.
        int32_t initial = 0;
        for (size_t i = 0; i < choices.size(); ++i)
            if (choices[i].master == current)
                initial = int32_t(i);
        chosen = RunMasterPageChooser(choices, initial);
        if (chosen < 0)
            return false;
    }
    return ApplyMasterPageToPage(main, page, choices[size_t(chosen)].master);
}

}  // namespace iw
