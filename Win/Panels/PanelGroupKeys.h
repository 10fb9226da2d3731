#pragma once
// The keys under which the 13 panel groups keep their layout in the
// preferences ("PCPanel_" + group + suffix), the mapping from a panel's
// window-side aide class to its panel manager's class, and the repair that
// writes the factory layout when a stored layout lists a panel twice.

#include <cstdint>
#include <string>

namespace iw {

inline constexpr int32_t kPanelGroupCount = 13;

// Suffix indexes of PanelGroupKey.
inline constexpr int32_t kGroupVis = 1;       // "Yes" or "No"
inline constexpr int32_t kGroupLoc = 2;       // "%d %d %d %d": left, top, right, bottom
inline constexpr int32_t kGroupZipLoc = 3;    // "%d %d": left, top of the rolled-up panel
inline constexpr int32_t kGroupZipped = 4;    // "Yes" or "No"
inline constexpr int32_t kGroupTabList = 5;   // class names separated by blanks; "0" when empty
inline constexpr int32_t kGroupDockList = 6;  // group indexes separated by blanks; "-1" for none
inline constexpr int32_t kGroupDockLoc = 7;   // "%d %d" or "-1 -1"
inline constexpr int32_t kGroupDockZip = 8;   // "Yes" or "No"

// "PCPanel_" + group in decimal + the suffix of the index (empty suffix for
// an index outside 1..8).
std::string PanelGroupKey(int32_t group, int32_t suffixIndex);
// The same written into out; nothing when out is null.
void MakePanelGroupKey(int32_t group, int32_t suffixIndex, std::string* out);

// The panel manager's class id for an aide class id (25 -> 24, 78 -> 77,
// 97 -> 96, 121 -> 120, 148 -> 147, 151 -> 150, 177 -> 176, 193 -> 192,
// 203 -> 202, 384 -> 383, 424 -> 423, 434 -> 433, 454 -> 453, 505 -> 504);
// every other id (460, the colour mixer, included) maps to itself.
int32_t AideToManagerId(int32_t classId);
inline int32_t PanelClassOfAide(int32_t classId) { return AideToManagerId(classId); }

// Reads "_TabList" of groups 0 to 12; when one of the twelve tracked panel
// classes is listed twice (in one group or in two), or reading fails, writes
// the factory layout over groups 0 to 10 and 12 (group 11 is left alone)
// and answers true. Names that are no class names are skipped.
bool CheckPanelGroupsOrReset();
inline bool RepairPanelGroupLayout() { return CheckPanelGroupsOrReset(); }
// Writes the factory layout (the reset of CheckPanelGroupsOrReset). The
// docking position goes to "_DockLoc", which the panels read, and to
// "_DockPos", the name the preference table registers.
void WriteFactoryPanelLayout();

}  // namespace iw
