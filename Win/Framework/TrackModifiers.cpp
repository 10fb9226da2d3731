/*
 * Turns the aide's modifier keys and the text editing state into one flag word. Each test adds its
 * bits independently, so combined keys gather the bits of several tests. InstallTrackModifiers
 * hands the function out as a hook.
 */
#include "Win/Framework/TrackModifiers.h"

#include "Core/Db/AppShell.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/MApp.h"

namespace iw {

namespace track_modifiers_detail {

struct TextEditingState : RuntimeState {
    bool active = false;
};

}  // namespace track_modifiers_detail

bool TextEditingActive() {
    // Asking does not create the state; while none exists, editing counts as off.
    auto* state = Runtime::Get().StateIfPresent<track_modifiers_detail::TextEditingState>();
    return state && state->active;
}

void SetTextEditingActive(bool on) {
    Runtime::Get().State<track_modifiers_detail::TextEditingState>().active = on;
}

int32_t GetTrackModifiers() {
    MApp* aide = GetCurrentAide();
    const uint16_t keys = aide ? aide->GetKeyState() : 0;
    const bool shift = keys & kModShift, alt = keys & kModAlt, control = keys & kModCtrl,
               space = keys & kModSpace, right = keys & kModRightButton;
    const bool textEditing = TextEditingActive();
    int32_t word = shift ? 0x08000209 : 0;
    if (control && right)
        word |= 0x2;
    if (control && shift)
        word |= 0x00800020;
    if (alt)
        word |= 0x2378E594;
    if (control)
        word |= 0x04001800;
    // Ctrl alone gives 0x04001840. Ctrl+Space loses 0x40 here and gains 0x10000 below: 0x04011800.
    // Ctrl+Shift during text editing also goes without 0x40.
    if (control && !space && !(shift && textEditing))
        word |= 0x40;
    if (space && !control && !textEditing)
        word |= 0x10000000;
    if (space && control)
        word |= 0x10000;
    if (alt && !right)
        word |= 0x20000;
    // The preference is read only for the right button without Alt.
    if (right && !alt)
        word |= GetPrefBool("WindowsRBIsMag") ? 0x40010000 : 0x40;
    if (alt && right)
        word |= 0x40000;
    return word;
}

void InstallTrackModifiers() {
    SetTrackFlagsHook(&GetTrackModifiers);
}

}  // namespace iw
