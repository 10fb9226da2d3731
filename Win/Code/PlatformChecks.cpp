/*
 * Answers questions about the system from one static record of fixed values, and offers small
 * helpers for dialogs, the frame window and files. The getters fill the record on first use, so
 * they need no earlier call to the check functions.
 */
#include "Win/Code/PlatformChecks.h"

#include <fstream>

#include "Win/Code/AppResources.h"
#include "Win/Code/MApp.h"
#include "Win/Code/MMenu.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace iw {

namespace platformchecks_detail {

// A code of 0 means not looked up yet. The controls answer is a bool with no spare value, so it
// needs a flag of its own.
struct Codes {
    int32_t shell = 0;
    int32_t version = 0;
    bool newControls = false;
    bool controlsChecked = false;
};

Codes& TheCodes() {
    static Codes codes;
    return codes;
}

}  // namespace platformchecks_detail

void CheckOSVersion() {
    platformchecks_detail::Codes& codes = platformchecks_detail::TheCodes();
    codes.shell = kShellCodeNew;
    codes.version = kVersionCodeModern;
}

int32_t GetOSShellCode() {
    if (platformchecks_detail::TheCodes().shell == 0)
        CheckOSVersion();
    return platformchecks_detail::TheCodes().shell;
}

int32_t GetWindowsVersionCode() {
    if (platformchecks_detail::TheCodes().version == 0)
        CheckOSVersion();
    return platformchecks_detail::TheCodes().version;
}

bool IsWindowsNT() { return true; }
bool IsWindows9x() { return false; }

void CheckCommonControlsVersion() {
    platformchecks_detail::Codes& codes = platformchecks_detail::TheCodes();
    codes.newControls = true;
    codes.controlsChecked = true;
}

bool HasNewCommonControls() {
    if (!platformchecks_detail::TheCodes().controlsChecked)
        CheckCommonControlsVersion();
    return platformchecks_detail::TheCodes().newControls;
}

// The order is Control, Menu, Shift, whatever the caller combined. Flags 12 (8 + 4) give the
// Control name and the Shift name, both followed by the separator, so a key's own name can be
// appended directly; 0 gives an empty text.
std::string ModifierKeyPrefixText(uint32_t flags) {
    const std::string separator = LoadListString(kKeyNameList, 1);
    std::string text;
    if (flags & 8)
        text += plat::keyName(plat::VK_CONTROL, false) + separator;
    if (flags & 0x10)
        text += plat::keyName(plat::VK_MENU, false) + separator;
    if (flags & 4)
        text += plat::keyName(plat::VK_SHIFT, false) + separator;
    return text;
}

void MakeCloseOnlyButtons(plat::WindowId dialog) {
    if (const plat::WindowId ok = plat::dlgItem(dialog, plat::IDOK))
        plat::show(ok, plat::SW_HIDE);
    if (const plat::WindowId cancel = plat::dlgItem(dialog, plat::IDCANCEL)) {
        plat::setText(cancel, LoadListString(kKeyNameList, 11));
        // The button takes over the OK id, so pressing it reports IDOK. It had to be found under
        // IDCANCEL before this.
        plat::setWindowLong(cancel, plat::GWL_ID, plat::IDOK);
    }
}

void ActivateFrameWindow() {
    if (MApp* aide = GetCurrentAide())
        if (const plat::WindowId frame = aide->GetFrameWindow())
            plat::activate(frame);
}

bool FileIsReadable(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code form turns a missing or unreachable path into false instead of an exception.
    // Directories are turned away here because opening one as a stream can succeed on some
    // systems.
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

}  // namespace iw
