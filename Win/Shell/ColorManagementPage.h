#pragma once
// The colour-management settings on the colour page of the Preferences
// sheet (combo 114 of the kinds and the controls each kind shows) and the
// profiles dialog (1007), in which the monitor, separation, composite and
// image profiles, the monitor simulation and the rendering intent are
// chosen.
//
// Kinds ("ColorManage", string list 30206): 0 none, 1 colour adjustment
// (button 115), 2 display tables (labels 116, 118, 120, simulation combo
// 119, profile texts 117 and 121, check box 124), 3 and 4 profiles (button
// 122, check boxes 124 and 125). Kinds 3 and 4 are offered only while they
// are usable; without kind 3, kind 4 takes its place at index 3.

#include <cstdint>

#include "platform/base.h"
#include "platform/event.h"

namespace iw {

inline constexpr int32_t kProfilesDialog = 1007;
inline constexpr int32_t kCmKindList = 30206, kCmSimulationList = 30207;
inline constexpr int32_t kCmMonitorDefaultList = 30202, kCmSeparationDefaultList = 30203,
                         kCmImageDefaultList = 30204, kCmProfileSimulationList = 30201, kCmIntentList = 30211;
inline constexpr uint32_t kCmKindCombo = 114;
inline constexpr int32_t kCmTablesWarning = 24;

// The change flags the colour page shares with these controls.
struct CmPageFlags {
    bool profilesChanged = false;
    bool simulationChanged = false;
    bool settingChanged = false;
};
CmPageFlags& GetCmPageFlags();

void InitColorManagementPage(plat::WindowId dialog);
// Shows the controls of the kind at the combo index, hiding the others.
void ShowColorManagementControls(plat::WindowId dialog, int32_t index);
void ApplyColorManagementPage(plat::WindowId dialog);
// The kind at a combo index and the index of a kind, with the entries the
// combo offers now.
int32_t CmKindOfIndex(int32_t index);
int32_t CmIndexOfKind(int32_t kind);

intptr_t RunProfilesDialog();
intptr_t ProfilesDialogProc(plat::Event& e);
void FillProfileCombos(plat::WindowId dialog);
void ApplyProfilesDialog(plat::WindowId dialog);

// Whether display tables can be built from the separation profile in use
// (not from a six-ink one).
bool CmCanBuildTables();

}  // namespace iw
