/*
 * Stores and reads window rectangles and flags as preference texts. Both directions build the key
 * with PlacementKey, so a window class without a name or a kind without a suffix reads as absent
 * and is not written.
 */
#include "Win/Code/WindowPlacementPrefs.h"

#include <cstdio>
#include <string>

#include "Core/Object/MString.h"
#include "Win/Code/AppResources.h"
#include "Win/Code/Prefs.h"

namespace iw {

namespace placement_detail {

constexpr int32_t kSuffixList = 20103;

std::string PlacementKey(int32_t classId, int32_t kind) {
    const char* name = GetClassNameById(classId);
    const std::string suffix = LoadListString(kSuffixList, kind);
    if (!name || suffix.empty())
        return {};
    return std::string(name) + suffix;
}

// The rectangle is written only on success; a null rect turns the call into a test for a stored
// placement.
bool ReadRect(int32_t classId, int32_t kind, plat::Rect* rect) {
    const std::string key = PlacementKey(classId, kind);
    const MString* value = key.empty() ? nullptr : GetPrefValue(key);
    if (!value)
        return false;
    int top = 0, left = 0, bottom = 0, right = 0;
    const std::string text = value->GetString();
    if (std::sscanf(text.c_str(), "%d %d %d %d", &top, &left, &bottom, &right) != 4)
        return false;
    if (top == 0 && left == 0 && bottom == 0 && right == 0)
        return false;
    // The text runs top, left, bottom, right while Rect takes left first: "10 20 300 400" becomes
    // Rect{20, 10, 400, 300}.
    if (rect)
        *rect = plat::Rect{left, top, right, bottom};
    return true;
}

}  // namespace placement_detail

bool ReadWindowPlacementPref(int32_t classId, int32_t kind, plat::Rect* rect) {
    switch (kind) {
        case kPlacementRect:
            return placement_detail::ReadRect(classId, kind, rect);
        case kPlacementAltRect:
            // A failed first read leaves rect untouched, so the second can fill it from the normal
            // rectangle.
            return placement_detail::ReadRect(classId, kind, rect) ||
                   placement_detail::ReadRect(classId, kPlacementRect, rect);
        case kPlacementOpen:
        case kPlacementState: {
            const std::string key = placement_detail::PlacementKey(classId, kind);
            return !key.empty() && GetPrefBool(key);
        }
        default:
            return false;
    }
}

void WriteWindowPlacementPref(int32_t classId, const plat::Rect& rect, bool open, bool state, int32_t kind) {
    // One call per kind, each with its own key; the alternate and the normal entry get the same
    // rectangle.
    if (kind == kPlacementAll) {
        for (int32_t k : {kPlacementAltRect, kPlacementRect, kPlacementOpen, kPlacementState})
            WriteWindowPlacementPref(classId, rect, open, state, k);
        return;
    }
    const std::string key = placement_detail::PlacementKey(classId, kind);
    if (key.empty())
        return;
    if (kind == kPlacementRect || kind == kPlacementAltRect)
        SetPrefByName(key, std::to_string(rect.top) + " " + std::to_string(rect.left) + " " +
                               std::to_string(rect.bottom) + " " + std::to_string(rect.right));
    else if (kind == kPlacementOpen)
        SetPrefByName(key, open ? "Yes" : "No");
    else if (kind == kPlacementState)
        SetPrefByName(key, state ? "Yes" : "No");
}

}  // namespace iw
