/*
 * Runs two modal screens of buttons and carries out the choice that closed them. RunScreen passes
 * 1 or 2 as the dialog's start parameter; WelcomeScreenProc keeps it as a window property, and
 * ScreenOf turns it back into the Screen constant for later messages. The buttons and the title
 * line are subclassed, with their earlier procedures and the title font held in the runtime's
 * WelcomeState until the controls get Destroy. The centre's dialog has ended before
 * RunWelcomeCentre starts the welcome screen or a wizard, so one title font serves both screens.
 */
#include "Win/Shell/WelcomeScreens.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogLists.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/MApp.h"
#include "Win/Panels/SetupAssistant.h"
#include "Win/Shell/DocumentWizard.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/NewDocumentWizards.h"
#include "Win/Shell/RecentDocuments.h"
#include "platform/app.h"
#include "platform/commondlg.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/settings.h"
#include "platform/sys.h"
#include "platform/window.h"

namespace iw {

namespace welcome_detail {

// The window properties the screens keep their state in.
constexpr const char* kTextIdProp = "_X_TEXTID_X_";
constexpr const char* kSubProcProp = "_XSUBPROCNAMEX_";
// Each button carries its own list and base, so ButtonProc can find the description without a
// Screen.
constexpr const char* kListProp = "_XSTRNAMEX_";
constexpr const char* kBaseProp = "_X_BASEID_X_";
// OUT_TT_ONLY_PRECIS: outline faces only.
constexpr uint8_t kOutlineFacesOnly = 7;
// The open dialog whose remembered folder the content folder borrows.
constexpr const char* kOpenDialogName = "Open";

// InitScreen walks the ids from firstButton to lastButton inclusive, and a button's description is
// item id - base. With base 20356, button 20358 gives item 2 and 20362 gives item 6; item 1 stays
// free for the dialog itself. A button added to a screen therefore needs the next id and the next
// item of the list.
struct Screen {
    int32_t dialog;
    uint32_t firstButton, lastButton;
    int32_t list, base;
    bool hasCheckBox;
};
constexpr Screen kWelcome{kWelcomeDialog, kWelcomeNew, kWelcomeHelp, kWelcomeList, kWelcomeBase, true};
constexpr Screen kCentre{kWelcomeCentreDialog, kCentreWelcome, kCentrePrintWizard, kWelcomeCentreList,
                         kWelcomeCentreBase, false};

// The procedures the subclassed controls had (a window property holds a
// number, not a procedure), and the title font: made on the first paint of
// a title line, deleted when that line goes.
struct WelcomeState : RuntimeState {
    // Keyed by control. An entry lives from Subclass to Unsubclass; without one CallPrevious falls
    // back to the default procedure.
    std::map<plat::WindowId, plat::WndProc> previous;
    plat::Font titleFont;
    bool hasTitleFont = false;
};
WelcomeState& TheState() {
    return Runtime::Get().State<WelcomeState>();
}

// Hands a message to the procedure the control had before. The procedure is copied out of the map
// first, so that it stays whole if the call changes the map.
intptr_t CallPrevious(plat::Event& e) {
    WelcomeState& state = TheState();
    auto it = state.previous.find(e.window);
    if (it != state.previous.end() && it->second) {
        plat::WndProc proc = it->second;
        return proc(e);
    }
    return plat::defaultProc(e);
}

// Puts the previous procedure back (at Destroy).
void Unsubclass(plat::WindowId control) {
    WelcomeState& state = TheState();
    auto it = state.previous.find(control);
    if (it == state.previous.end())
        return;
    plat::setProc(control, it->second);
    state.previous.erase(it);
    plat::removeProp(control, kSubProcProp);
}

// Call it once per control: a second call would record proc as its own predecessor, and
// CallPrevious would then call it without end. A control the template lacks (0) is passed over.
void Subclass(plat::WindowId control, plat::WndProc proc) {
    if (!control)
        return;
    TheState().previous[control] = plat::setProc(control, std::move(proc));
    plat::setProp(control, kSubProcProp, 1);
}

// Mouse moves over a button come here and not to the dialog, so the button asks for its own
// description on the parent. The move then still goes on to the button's earlier procedure.
intptr_t ButtonProc(plat::Event& e) {
    const plat::WindowId button = e.window;
    if (e.kind == plat::Ev::MouseMove) {
        const int32_t base = int32_t(plat::prop(button, kBaseProp));
        const int32_t list = int32_t(plat::prop(button, kListProp));
        const int32_t id = int32_t(plat::windowLong(button, plat::GWL_ID));
        ShowDescription(plat::parent(button), id - base, list);
    } else if (e.kind == plat::Ev::Destroy) {
        plat::WndProc previous;
        auto it = TheState().previous.find(button);
        // Copied before Unsubclass erases the entry, because the earlier procedure must still see
        // Destroy.
        if (it != TheState().previous.end())
            previous = it->second;
        Unsubclass(button);
        plat::removeProp(button, kListProp);
        plat::removeProp(button, kBaseProp);
        return previous ? previous(e) : plat::defaultProc(e);
    }
    return CallPrevious(e);
}

void SubclassHelpButton(plat::WindowId button, int32_t base, int32_t list) {
    if (!button)
        return;
    plat::setProp(button, kBaseProp, base);
    plat::setProp(button, kListProp, list);
    Subclass(button, ButtonProc);
    SetControlIcon(button, 2, false);
}

intptr_t TitleProc(plat::Event& e) {
    const plat::WindowId line = e.window;
    if (e.kind == plat::Ev::Paint) {
        plat::Rect area{};
        bool erase = false;
        if (std::unique_ptr<plat::DC> dc = plat::DC::paint(line, area, erase)) {
            const std::string text = plat::text(line);
            WelcomeState& state = TheState();
            // The font is fitted to the line's text and size at the first paint and then kept; a
            // later change of either does not refit it.
            if (!state.hasTitleFont) {
                state.titleFont = MakeTitleFont(line, text);
                state.hasTitleFont = true;
            }
            plat::Rect client = plat::clientRect(line);
            dc->fillRect(client, plat::sysColorBrush(plat::COLOR_BTNFACE));
            dc->setFont(state.titleFont);
            dc->setBkMode(plat::TRANSPARENT);
            dc->setTextColor(plat::sysColor(plat::COLOR_BTNTEXT));
            plat::drawText(*dc, text, client, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
        }
        // The line's own painting would draw its text again over the
        // title: the paint is complete here.
        return 0;
    }
    if (e.kind == plat::Ev::Destroy) {
        WelcomeState& state = TheState();
        // The font goes with the line, so that the next screen fits one to its own title.
        state.titleFont = plat::Font();
        state.hasTitleFont = false;
        plat::WndProc previous;
        auto it = state.previous.find(line);
        if (it != state.previous.end())
            previous = it->second;
        Unsubclass(line);
        return previous ? previous(e) : plat::defaultProc(e);
    }
    return CallPrevious(e);
}

// Null before InitDialog has set the property and after Destroy has removed it, so callers test
// the answer.
const Screen* ScreenOf(plat::WindowId dialog) {
    const intptr_t which = plat::prop(dialog, "_X_SCREEN_X_");
    return which == 1 ? &kWelcome : which == 2 ? &kCentre : nullptr;
}

void InitScreen(plat::WindowId dialog, const Screen& screen) {
    for (uint32_t id = screen.firstButton; id <= screen.lastButton; ++id)
        SubclassHelpButton(plat::dlgItem(dialog, id), screen.base, screen.list);
    Subclass(plat::dlgItem(dialog, kWelcomeTitleLine), TitleProc);
    if (screen.hasCheckBox)
        plat::checkDlgButton(dialog, kWelcomeShowAtStart,
                             GetPrefBool("ShowWelcomeWizard") ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    CenterWindowOnFrame(dialog);
    // Paired with the call in the dialog's Destroy case, which passes false.
    ModalDisableWindows(dialog, true);
    // With the property gone, ShowDescription cannot take item 1 for the one already shown, and
    // the first text is set.
    plat::removeProp(dialog, kTextIdProp);
    ShowDescription(dialog, 1, screen.list);
}

// The screen run modally; the button chosen, or 0.
int32_t RunScreen(const Screen& screen, plat::WindowId owner) {
    const plat::Module* module = GetLanguageModule();
    const plat::DlgTemplate* tmpl = module ? module->dialog(plat::ResId(uint32_t(screen.dialog))) : nullptr;
    // A missing language module and a missing template end alike, in an error that RunWelcome and
    // RunWelcomeCentre report.
    if (!tmpl)
        Raise(err::kMemory);
    // The screen is told by its address, so callers must pass kWelcome or kCentre itself; a copy
    // of kWelcome would run as the centre.
    const intptr_t result =
        plat::dialogBox(*tmpl, owner, WelcomeScreenProc, &screen == &kWelcome ? 1 : 2);
    // A negative result becomes 0 too, which is no button's id, so callers see it as no choice.
    return result > 0 ? int32_t(result) : 0;
}

void Report(const ExceptionRec& error) {
    PostError(error.code(), error.context(), nullptr);
}

// Null when the current aide is of another class; callers then leave the action out.
IwAppAide* AppAide() {
    return ObjectCast<IwAppAide>(GetCurrentAide());
}

}  // namespace welcome_detail

using namespace welcome_detail;

void ShowDescription(plat::WindowId dialog, int32_t item, int32_t list) {
    if (!plat::isWindow(dialog))
        return;
    // Mouse moves come in quick succession, and without this test each would load and set the text
    // again. Only the item is compared, not the list, so a dialog must keep to one list.
    if (plat::prop(dialog, kTextIdProp) == item)
        return;
    plat::setProp(dialog, kTextIdProp, item);
    plat::setDlgItemText(dialog, kWelcomeDescriptionLine, LoadLanguageListString(list, item));
}

plat::Font MakeTitleFont(plat::WindowId line, const std::string& text) {
    plat::LogFont lf;
    if (const auto* font = reinterpret_cast<const plat::Font*>(plat::send(line, plat::Ev::GetFont, 0, 0, 0)))
        lf = font->logFont();
    const plat::Rect client = plat::clientRect(line);
    lf.weight = plat::FW_BOLD;
    lf.outPrecision = kOutlineFacesOnly;
    // The search starts from the full height of the line, at least 1. Width 0 leaves the character
    // width to the font mapper, so the letters keep their proportions at each height.
    lf.height = std::max(1, client.height());
    lf.width = 0;
    plat::Font font = plat::createFont(lf);
    std::unique_ptr<plat::DC> dc = plat::DC::window(line);
    // Each step scales by the width that is too much; a few steps reach a
    // fit, rounding aside.
    for (int tries = 0; dc && tries < 8 && !text.empty(); ++tries) {
        dc->setFont(font);
        const int32_t width = dc->textExtent(text).cx;
        if (width <= client.width() || lf.height <= 1)
            break;
        // If the line is 300 wide and the text measures 400 at height 40, the next height is 40 *
        // 300 / 400 = 30. The product is formed in 64 bits so that it cannot overflow, and a line
        // of no width still gives height 1.
        lf.height = std::max(1, std::min(lf.height - 1, int32_t(int64_t(lf.height) * client.width() / width)));
        font = plat::createFont(lf);
    }
    return font;
}

intptr_t WelcomeScreenProc(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            // Set before ScreenOf is called, which reads this property here and in the later
            // messages.
            plat::setProp(e.window, "_X_SCREEN_X_", e.lparam);
            if (const Screen* screen = ScreenOf(e.window))
                InitScreen(e.window, *screen);
            return 1;
        }
        case plat::Ev::MouseMove:
            if (const Screen* screen = ScreenOf(e.window))
                ShowDescription(e.window, 1, screen->list);
            return 0;
        case plat::Ev::Command: {
            // Other notifications of the controls, such as a change of focus, must not close the
            // dialog.
            if (plat::hiWord(e.wparam) != 0 && plat::hiWord(e.wparam) != plat::BN_CLICKED)
                return 0;
            const uint32_t id = e.code;
            if (id == kWelcomeShowAtStart)
                return 1;  // the box only toggles
            uint32_t result = id;
            // Enter arrives as IDOK and stands for the focused control: with the focus on button
            // 20359 the answer is 20359. With the focus outside the dialog it is 0. Other ids end
            // the dialog as they are, and the callers do nothing for those they have no case for.
            if (id == plat::IDOK) {
                const plat::WindowId focused = plat::focus();
                result = focused && plat::isChild(e.window, focused) ? uint32_t(plat::windowLong(focused, plat::GWL_ID))
                                                                    : 0;
            }
            plat::endDialog(e.window, intptr_t(result));
            return 1;
        }
        case plat::Ev::Destroy: {
            // The screen must be looked up before its property is removed below. The check box is
            // stored here and not at a button, so closing the dialog without a choice keeps its
            // state as well.
            const Screen* screen = ScreenOf(e.window);
            if (screen && screen->hasCheckBox) {
                const bool shown = plat::isDlgButtonChecked(e.window, kWelcomeShowAtStart) == plat::BST_CHECKED;
                OPtr<MString> value(MStringFromBool(shown));
                SetPrefByName("ShowWelcomeWizard", value->GetText());
            }
            ModalDisableWindows(e.window, false);
            plat::removeProp(e.window, kTextIdProp);
            plat::removeProp(e.window, "_X_SCREEN_X_");
            return 0;
        }
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        // Errors stop here instead of passing out through the dialog's message loop.
        return 0;
    }
}

int32_t RunWelcome(plat::WindowId owner) {
    try {
        const int32_t chosen = RunScreen(kWelcome, owner);
        IwAppAide* aide = AppAide();
        switch (uint32_t(chosen)) {
        case kWelcomeNew:
            if (aide)
                aide->NewDocument();
            break;
        case kWelcomeRecent:
            // With no recent documents the button just closes the screen.
            if (MList* recent = GetRecentDocuments(); recent && recent->Count() > 0)
                OpenRecentDocument(0, recent);
            break;
        case kWelcomeOpen:
            if (aide)
                aide->OpenDocuments();
            break;
        case kWelcomeContent:
            OpenFromContentFolder(owner);
            break;
        case kWelcomeHelp:
            ShowHelpTopic(0);
            break;
        default:
            break;
        }
        // The choice is answered even when its action had nothing to work on.
        return chosen;
    } catch (const ExceptionRec& error) {
        Report(error);
        return 0;
    }
}

void RunWelcomeCentre(plat::WindowId owner) {
    try {
        // Each pass opens the centre anew. Only a wizard that answers exactly 1 leads to another
        // pass; an error leaves the loop, because the try encloses it.
        for (;;) {
            int32_t back = 0;
            switch (uint32_t(RunScreen(kCentre, owner))) {
            case kCentreWelcome:
                // The centre does not come back after the welcome screen, whatever is chosen
                // there.
                RunWelcome(owner);
                return;
            case kCentrePrintSetup:
                back = RunStartWizardA(owner);
                break;
            case kCentreScreenWizard:
                back = RunScreenDocumentWizard(owner);
                break;
            case kCentreDocumentWizard:
                back = RunStartWizardB(owner);
                break;
            case kCentrePrintWizard:
                back = RunPrintDocumentWizard(owner);
                break;
            default:
                return;
            }
            if (back != 1)
                return;
        }
    } catch (const ExceptionRec& error) {
        Report(error);
    }
}

// ---- the content folder ----

namespace welcome_detail {

// A folder the user can use as it stands: a directory (not a link to
// one), readable, writable and not hidden.
bool IsPlainFolder(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path p(path);
    // symlink_status does not follow links, so a link to a folder fails here. The error code keeps
    // a missing path from throwing.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(p, ec)))
        return false;
    // Only the last name counts: /data/.work is refused, while /data/.work/docs is not. A path
    // that ends in a slash has an empty last name and passes this test.
    const std::string name = p.filename().string();
    if (!name.empty() && name[0] == '.')
        return false;
    // For a folder, execute permission is the right to enter it.
    return ::access(path.c_str(), R_OK | W_OK | X_OK) == 0;
}

}  // namespace welcome_detail

bool BrowseForFolder(plat::WindowId owner, std::string* folder) {
    std::string chosen;
    if (!plat::chooseFolder(owner, LoadLanguageListString(kWizardFolderList, kWelcomeFolderTitleItem), chosen))
        return false;
    // This test follows links, unlike the one in IsPlainFolder. *folder is written only after it
    // has passed.
    std::error_code ec;
    if (chosen.empty() || !std::filesystem::is_directory(chosen, ec))
        return false;
    *folder = chosen;
    return true;
}

bool GetContentFolder(plat::WindowId owner, std::string* folder) {
    const std::string keyPath = LoadLanguageListString(kContentFolderList, 1);
    const std::string valueName = LoadLanguageListString(kContentFolderList, 2);
    if (keyPath.empty())
        return false;
    // Asked before the second open, so that the answer tells how the settings stood before this
    // call.
    const bool existed = plat::RegKey::open(plat::Root::CurrentUser, keyPath, false).has_value();
    std::optional<plat::RegKey> key = plat::RegKey::open(plat::Root::CurrentUser, keyPath, true);
    if (!key)
        return false;
    std::string stored;
    // A stored folder that has since been removed, hidden or locked falls through to the browser,
    // and the new choice replaces it.
    if (existed && key->stringValue(valueName, stored) && IsPlainFolder(stored)) {
        *folder = stored;
        return true;
    }
    std::string chosen;
    if (!BrowseForFolder(owner, &chosen))
        return false;
    // A choice that cannot be remembered is still used this time; the
    // error says why the folder will be asked for again.
    if (!key->setString(valueName, chosen))
        PostError(err::kWriteFailed, 0, nullptr);
    *folder = chosen;
    return true;
}

void OpenFromContentFolder(plat::WindowId owner) {
    std::string content;
    if (!GetContentFolder(owner, &content))
        return;
    std::string remembered;
    // An empty remembered folder counts as none.
    const bool had = ReadDialogFolder(kOpenDialogName, &remembered) && !remembered.empty();
    WriteDialogFolder(kOpenDialogName, content);
    // Catching the error lets the last line put the Open dialog's folder back after a failed
    // command too.
    try {
        if (IwAppAide* aide = AppAide())
            aide->OpenDocuments();
    } catch (const ExceptionRec&) {
        // The Open command reports its own failures.
    }
    WriteDialogFolder(kOpenDialogName, had ? remembered : plat::folder(plat::Folder::Documents).string());
}

// ---- the wizards behind the welcome centre ----

int32_t RunStartWizardA(plat::WindowId owner) {
    // Stays false unless the assistant sets it, so any other ending answers 0 and closes the
    // centre's loop.
    bool wentBack = false;
    RunSetupAssistant(owner, &wentBack);
    return wentBack ? 1 : 0;
}

int32_t RunStartWizardB(plat::WindowId owner) {
    return RunDocumentWizard(owner) ? 1 : 0;
}

}  // namespace iw
