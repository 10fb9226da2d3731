/*
 * Answers questions about the system with fixed codes and offers small helpers for shortcut texts,
 * dialog buttons, the frame window, files and regions. The answers are cached in one static record
 * that the Check functions fill; the getters that read it run the check themselves on first use,
 * so callers need no set-up call. The helpers share no state, but RegionToRectList takes over the
 * block it is given for reuse.
 */
#include "Win/Framework/PlatformChecks.h"

#include <cstring>
#include <fstream>

#include "Core/Object/ExceptionRec.h"

#include "Core/Resources/AppResources.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MMenu.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace iw {

namespace platformchecks_detail {

// Zero in shell or version means not determined yet, so a real code must never be 0. newControls
// has its own flag because false would be a valid answer.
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

std::string ModifierKeyPrefixText(uint32_t flags) {
    // Flags 0x0C (8 + 4) give the Control name, separator, Shift name, separator. The text ends
    // with a separator so that the key itself can follow; without a known flag it is empty.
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
    // OK is looked up and hidden before Cancel takes over its id, since afterwards both controls
    // carry IDOK.
    if (const plat::WindowId ok = plat::dlgItem(dialog, plat::IDOK))
        plat::show(ok, plat::SW_HIDE);
    if (const plat::WindowId cancel = plat::dlgItem(dialog, plat::IDCANCEL)) {
        plat::setText(cancel, LoadListString(kKeyNameList, 11));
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
    // With the error_code overload a failed lookup answers false instead of throwing. A directory
    // also answers false.
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

Handle RegionToRectList(const plat::Region* region, Handle reuse) {
    if (!region)
        return nullptr;
    const std::vector<plat::Rect>& rects = region->rects();
    // Two records go before the rectangles. A region of 2 rectangles needs 4 records, 64 bytes:
    // the count 3 in out[1], the bounds from out[4], the rectangles from out[8] and out[12].
    const size_t records = rects.size() + 2;
    const size_t bytes = records * 4 * sizeof(int32_t);
    Handle block = reuse;
    if (block && HandleSize(block) < bytes) {
        // The caller's handle is dead from here on, even if the allocation below raises; only the
        // returned handle counts.
        HandleDispose(block);
        block = nullptr;
    }
    if (!block) {
        block = HandleNew(bytes, true);
        if (!block)
            Raise(err::kMemory);
    }
    auto* out = static_cast<int32_t*>(HandleLock(block));
    // Clears the whole block, not just the needed bytes, so a larger reused block keeps no old
    // records behind the last one.
    std::memset(out, 0, HandleSize(block));
    out[1] = static_cast<int32_t>(rects.size() + 1);
    const plat::Rect box = region->box();
    const auto put = [](int32_t* record, const plat::Rect& r) {
        record[0] = r.left;
        record[1] = r.top;
        record[2] = r.right;
        record[3] = r.bottom;
    };
    put(out + 4, box);
    for (size_t i = 0; i < rects.size(); ++i)
        put(out + 4 * (i + 2), rects[i]);
    HandleUnlock(block);
    return block;
}

int32_t SafeExtEscape(plat::DC*, int32_t, int32_t, const void*, int32_t, void*) {
    return 0;
}

}  // namespace iw
