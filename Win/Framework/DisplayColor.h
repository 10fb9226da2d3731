#pragma once
// Display colour management: the start of the ICC service, the set-up of the
// colour-management mode from the preferences, the opening of the display
// profiles with their fallbacks, the two lookup tables kept as files in the
// user folder, the adjusted conversion of mode 1 and the conversions between
// 48-bit RGB and 24-bit colour values. Core's mode switch (ColorToDisplayRGB)
// reaches the adjusted conversion and the set-up through CmDisplayHooks,
// installed by InstallDisplayColorManagement.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace iw {

// String lists of the language module: 1076 the default profiles' files
// (below the program folder; a name starting with '*' is a built-in
// profile), 27320 the profile display names and the table file names.
inline constexpr int32_t kDefaultProfileList = 1076;
inline constexpr int32_t kProfileNameList = 27320;
inline constexpr size_t kCmykTableBytes = 9 * 9 * 9 * 9 * 3 * 2;  // 39,366
inline constexpr size_t kRgbTableBytes = 9 * 9 * 9 * 4 * 2;       // 5,832

// Installs the adjusted conversion and the set-up into the mode switch.
void InstallDisplayColorManagement();

// Mode 1: the inks split into grey, the three overlaps and the three pure
// inks, each darkening the display by its "ColorAdjust..." colour.
void AdjustedCMYKToRGB(const uint16_t cmyk[4], uint16_t rgb[3]);
// Display RGB back to CMYK: mode 3 the monitor-to-separation transform,
// mode 2 the RGB-to-CMYK table, else the plain formula.
void ColorFromDisplayRGB(const uint16_t rgb[3], uint16_t cmyk[4]);
// A colour value 0x00BBGGRR to 16-bit components (x 257), and back from the
// high bytes. The display never works with a palette here, so the value is
// never palette-relative.
void RGB24ToRGB48(uint32_t colorValue, uint16_t rgb[3]);
uint32_t ColorRefFromRGB48(const uint16_t rgb[3]);

// Starts the ICC service; its result code (0 success). A failure marks both
// ICC modes unusable for the rest of the run.
int CmInit();
void CmSetupFromPrefs();
void CmOpenProfiles();
bool LoadOrBuildCMYKTable(bool rebuild);
bool LoadOrBuildRGBTable(bool rebuild);
// The tables from the current profiles, grid 0, 8192, ..., 57344, 65535:
// CMYK to RGB with cyan outermost and black innermost, RGB to CMYK with red
// outermost. Empty when no transform can be built.
std::vector<uint16_t> BuildCMYKTable();
std::vector<uint16_t> BuildRGBTable();

// The table files' paths (user folder + items 6 and 7 of list 27320).
std::filesystem::path CmykTablePath();
std::filesystem::path RgbTablePath();

// The profile lists (Core's CmProfileList and CmProfileIndexList: 0
// monitor, 1 input, 2 composite printer, 3 separation printer), built once
// per run: the ICC mode is put in force for the build (mode 3, else 4) and
// the mode in force before is given back and returned. Nothing is built
// while the mode in force is an unusable ICC mode.
int EnsureProfileList();
bool ProfileListBuilt();
// The input (image source) profiles: monitor and scanner profiles.
const std::vector<int32_t>& InputProfileList();

// State queries, and the service start replaced for tests (null restores).
bool CmIccModeUsable(int mode);
// Marks an ICC mode (3 or 4) unusable for the rest of the run, as a failed
// start of the service does for both.
void CmMarkModeUnusable(int mode);
// Whether CmInit has run in this run.
bool CmStarted();
bool CmProfilesReady();
void SetCmLibraryStartForTest(int (*start)());

}  // namespace iw
