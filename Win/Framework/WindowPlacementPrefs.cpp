/*
 * Saves and restores window rectangles and flags as preference strings. StoreWindowPlacement
 * decides from the window's style and the tracking switch which records to update, and
 * WriteWindowPlacementPref turns them into text. ApplyWindowPlacement goes the other way, through
 * ReadWindowPlacementPref, and moves, shows or zips the window. Both directions build the key with
 * PlacementKey and must agree on the number order in the text: top, left, bottom, right.
 */
#include "Win/Framework/WindowPlacementPrefs.h"
#include "Win/Framework/WindowStateHelpers.h"

#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

#include "Core/Object/MString.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/MApp.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/WindowBinding.h"
#include "Core/Object/Runtime.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace placement_detail {

constexpr int32_t kSuffixList = 20103;

std::string PlacementKey(int32_t classId, int32_t kind) {
    const char* name = GetClassNameById(classId);
    const std::string suffix = LoadListString(kSuffixList, kind);
    // Without a class name or a suffix there is no key. Readers take the empty key as nothing
    // stored, and the writer skips it.
    if (!name || suffix.empty())
        return {};
    return std::string(name) + suffix;
}

// Four whole numbers, each with an optional sign, separated by blanks (as
// the rectangle is written); anything else, a number past the int32 range
// included, is damaged.
bool ParseRectText(std::string_view text, std::array<int32_t, 4>& out) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t at = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t start = at;
        while (at < text.size() && blank(text[at]))
            ++at;
        // Numbers after the first need a blank before them; otherwise "10-20" would pass as 10 and
        // -20.
        if (i > 0 && at == start)
            return false;
        // std::from_chars does not accept a leading plus, so it is stepped over. In "+-5" the plus
        // is left in place, which makes the parse fail instead of reading -5.
        if (at < text.size() && text[at] == '+' && at + 1 < text.size() && text[at + 1] != '-')
            ++at;
        const std::from_chars_result r = std::from_chars(text.data() + at, text.data() + text.size(), out[i]);
        // Covers missing digits and values beyond int32 alike, so "10 20 110" fails at the fourth
        // number.
        if (r.ec != std::errc())
            return false;
        at = size_t(r.ptr - text.data());
    }
    while (at < text.size() && blank(text[at]))
        ++at;
    // Trailing blanks are accepted, but any other text after the fourth number rejects the whole
    // entry.
    return at == text.size();
}

bool ReadRect(int32_t classId, int32_t kind, plat::Rect* rect) {
    const std::string key = PlacementKey(classId, kind);
    const MString* value = key.empty() ? nullptr : GetPrefValue(key);
    if (!value)
        return false;
    std::array<int32_t, 4> v{};
    if (!ParseRectText(value->GetString(), v))
        return false;
    // The text order differs from the order of plat::Rect. "10 20 110 220" becomes left 20, top
    // 10, right 220, bottom 110, which is 200 wide and 100 high.
    const auto [top, left, bottom, right] = v;
    if (top == 0 && left == 0 && bottom == 0 && right == 0)
        return false;
    // A null rect turns the call into a plain test for a usable entry. On failure the caller's
    // rectangle is left untouched.
    if (rect)
        *rect = plat::Rect{left, top, right, bottom};
    return true;
}

struct TrackingState : RuntimeState {
    // Tracking counts as on until SetPlacementTracking turns it off.
    bool on = true;
};

const PrefDefault kRememberZipPanelPos("RememberZipPanelPos", "No");

}  // namespace placement_detail

bool IsZippedWindow(plat::WindowId window) {
    // The zipped bit is the maximise-box bit of the style: a window may be
    // unzipped (maximised) exactly when it is zipped.
    static_assert(kZippedStyleBit == plat::WS_MAXIMIZEBOX);
    return CanMaximizeWindow(window);
}

void SetPlacementTracking(bool on) {
    Runtime::Get().State<placement_detail::TrackingState>().on = on;
}

bool IsPlacementTracking() {
    return Runtime::Get().State<placement_detail::TrackingState>().on;
}

void StoreWindowPlacement(int32_t classId, plat::WindowId window, int32_t kind, bool flag) {
    if (!window || !plat::isWindow(window))
        return;
    // Which records the window updates: those of a zipped panel (kind 7, or
    // its corner with the unzipped size) when it can be maximised, its
    // rectangle otherwise; the frame is never zipped.
    const bool zipped = CanMaximizeWindow(window);
    const plat::Rect now = plat::windowRect(window);
    // The current corner with the stored unzipped size (the current size
    // when none is stored).
    auto storeCornerKeepingSize = [&] {
        plat::Rect stored;
        if (!placement_detail::ReadRect(classId, kPlacementRect, &stored))
            stored = now;
        // A zipped panel's own height must not replace the unzipped one. With a stored size of 200
        // by 300 and the panel now at 50, 60, the entry becomes left 50, top 60, right 250, bottom
        // 360.
        WriteWindowPlacementPref(classId, {now.left, now.top, now.left + stored.width(), now.top + stored.height()},
                                 false, false, kPlacementRect);
    };
    // A zipped panel writes either its real rectangle as kind 7 or just its corner into kind 4,
    // depending on the preference; an unzipped window writes its rectangle as kind 4.
    auto storeRect = [&] {
        if (zipped && GetPrefBool("RememberZipPanelPos"))
            WriteWindowPlacementPref(classId, now, false, false, kPlacementAltRect);
        else if (zipped)
            storeCornerKeepingSize();
        else
            WriteWindowPlacementPref(classId, now, false, false, kPlacementRect);
    };
    if (!IsPlacementTracking()) {
        // With tracking off, flags and zipped windows are not recorded at all.
        if (kind != kPlacementRect || zipped)
            return;
        plat::Rect stored;
        if (!placement_detail::ReadRect(classId, kPlacementRect, &stored))
            stored = now;
        // The reverse of the zipped case: the stored corner stays and the size is the current one.
        // A stored corner of 20, 10 and a window now 300 by 150 give right 320 and bottom 160.
        WriteWindowPlacementPref(classId, {stored.left, stored.top, stored.left + now.width(), stored.top + now.height()},
                                 false, false, kPlacementRect);
        return;
    }
    switch (kind) {
        case kPlacementRect:
            storeRect();
            break;
        case kPlacementOpen:
            // When the window is being hidden, the flag alone changes and the stored rectangle
            // stays as it was.
            if (flag)
                storeRect();
            WriteWindowPlacementPref(classId, now, flag, false, kPlacementOpen);
            break;
        case kPlacementState:
            // The flag is written inverted: "Yes" means the panel is not zipped, and
            // ApplyWindowPlacement reads it that way.
            WriteWindowPlacementPref(classId, now, false, !zipped, kPlacementState);
            break;
        default:
            break;
    }
}

bool ApplyWindowPlacement(int32_t classId, plat::WindowId window, int32_t kind) {
    if (!window || !plat::isWindow(window))
        return false;
    switch (kind) {
        case kPlacementRect: {
            plat::Rect stored;
            // The state flag picks the rectangle: an unzipped window uses kind 4, any other kind
            // 7, which itself falls back to kind 4.
            bool unzipped = ReadWindowPlacementPref(classId, kPlacementState, nullptr);
            bool found = unzipped ? ReadWindowPlacementPref(classId, kPlacementRect, &stored)
                                  : ReadWindowPlacementPref(classId, kPlacementAltRect, &stored);
            if (!found) {
                CenterWindowOnFrame(window);
                return false;
            }
            // Just the corner of the stored rectangle is passed on; its size is not applied here.
            MoveWindowOrCentre(window, stored.left, stored.top);
            return true;
        }
        case kPlacementOpen:
            if (!ReadWindowPlacementPref(classId, kPlacementOpen, nullptr))
                return false;
            // SW_SHOWNA shows the window without activating it, so restoring panels does not take
            // the activation from the current window.
            plat::show(window, plat::SW_SHOWNA);
            return true;
        case kPlacementState:
            if (ReadWindowPlacementPref(classId, kPlacementState, nullptr))
                return true;
            // Zipping is requested through the minimise system command, so the window's own
            // handling of that command does the work.
            plat::send(window, plat::Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
            return false;
        default:
            return false;
    }
}

bool ReadWindowPlacementPref(int32_t classId, int32_t kind, plat::Rect* rect) {
    switch (kind) {
        case kPlacementRect:
            return placement_detail::ReadRect(classId, kind, rect);
        case kPlacementAltRect:
            return placement_detail::ReadRect(classId, kind, rect) ||
                   placement_detail::ReadRect(classId, kPlacementRect, rect);
        case kPlacementOpen:
        case kPlacementState: {
            // For the two flag kinds the result is the flag's value, not whether an entry exists,
            // and rect is not filled.
            const std::string key = placement_detail::PlacementKey(classId, kind);
            return !key.empty() && GetPrefBool(key);
        }
        default:
            return false;
    }
}

void WriteWindowPlacementPref(int32_t classId, const plat::Rect& rect, bool open, bool state, int32_t kind) {
    if (kind == kPlacementAll) {
        // Each nested call uses just the argument its kind needs, so one call writes the same
        // rectangle under kinds 7 and 4 and then both flags.
        for (int32_t k : {kPlacementAltRect, kPlacementRect, kPlacementOpen, kPlacementState})
            WriteWindowPlacementPref(classId, rect, open, state, k);
        return;
    }
    const std::string key = placement_detail::PlacementKey(classId, kind);
    if (key.empty())
        return;
    // Left 20, top 10, right 220, bottom 110 is written as "10 20 110 220", the order ReadRect
    // unpacks.
    if (kind == kPlacementRect || kind == kPlacementAltRect)
        SetPrefByName(key, std::to_string(rect.top) + " " + std::to_string(rect.left) + " " +
                               std::to_string(rect.bottom) + " " + std::to_string(rect.right));
    else if (kind == kPlacementOpen)
        SetPrefByName(key, open ? "Yes" : "No");
    else if (kind == kPlacementState)
        SetPrefByName(key, state ? "Yes" : "No");
}

}  // namespace iw
