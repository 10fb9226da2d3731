#pragma once
// Colour management: the process-wide mode, the profile list, the profiles
// and transforms that separations use, and the table and built-in
// conversions. Profiles and transforms come from the platform layer's ICC
// service; each transform is built on first use and kept until the settings
// change (CmShutdown).
//
// Modes: 0 no colour management, 1 built-in formulas, 2 colour tables,
// 3 ICC profiles, 4 display handled by the application (the conversions here
// then use their built-in fallbacks; profiles are opened only in mode 3).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace plat::icc {
struct ProfileData;
struct TransformData;
}  // namespace plat::icc

namespace iw {

inline constexpr int kCmOff = 0;
inline constexpr int kCmBuiltIn = 1;
inline constexpr int kCmTables = 2;
inline constexpr int kCmProfiles = 3;
inline constexpr int kCmDisplay = 4;

using CmProfile = plat::icc::ProfileData*;
using CmTransform = plat::icc::TransformData*;

// One profile of the profile list: its file, description and header kind.
struct CmProfileEntry {
    std::filesystem::path path;
    std::string description;
    uint32_t deviceClass = 0;
    uint32_t colorSpace = 0;
};

// The separation transform record of modes 3 and 4: RGB to the separation
// printer's inks (four channels, or three for an RGB printer profile).
struct CmSeparationXform {
    CmTransform transform = nullptr;
    int channels = 0;
};

int CmGetMode();
// Sets the mode; a change releases every profile and transform (CmShutdown).
void CmSetMode(int mode);

// Initialises the state on first use: the profile list from the colour
// folders of the system (every readable profile below <data dir>/color/icc
// of $XDG_DATA_HOME and $XDG_DATA_DIRS, in path order). Later calls do
// nothing until the state is reset.
void CmEnsureInitialised();
// Reads a profile's description and kind and appends it to the list; false
// when the file is no profile.
bool CmListProfile(const std::filesystem::path& file);
const std::vector<CmProfileEntry>& CmProfileList();
// Empties the profile list (the next CmEnsureInitialised does not rescan).
void CmClearProfileList();

// Profiles from a file or memory; only in mode 3, else null.
CmProfile CmOpenProfile(const std::filesystem::path& file);
CmProfile CmOpenProfile(const void* bytes, size_t size);
void CmCloseProfile(CmProfile profile);

// The profiles of separations: the monitor profile (sRGB when none is set)
// and the separation profile (the default separation profile when none is
// set or it is not CMYK: the first CMYK printer profile of the list). Setting
// one releases the transforms built from the old one. false when the file is
// no profile (nothing changes then).
bool CmSetMonitorProfile(const std::filesystem::path& file);
bool CmSetSeparationProfile(const std::filesystem::path& file);

// Rebuilds the RGB-to-separation transform from the current profiles; false,
// with no transform, when it cannot be built.
bool CmRebuildSepXform();
// The separation transform record (its transform null until built).
CmSeparationXform& CmGetSepXform();
// Releases every profile and transform; the next conversion rebuilds.
void CmShutdown();

// The colour tables of mode 2: RGB to CMYK (9 x 9 x 9 entries of C, M, Y, K,
// index r x 81 + g x 9 + b) and CMYK to RGB (9^4 entries of R, G, B, index
// c x 729 + m x 81 + y x 9 + k), grid points 0, 8192, ..., 57344, 65535.
// Tables of another size are refused (false).
bool CmSetTables(std::vector<uint16_t> rgbToCmyk, std::vector<uint16_t> cmykToRgb);
bool CmHasTables();
// Table interpolation: corners blended axis by axis with 13-bit weights,
// only along axes with a non-zero offset. Without tables: the built-in
// conversions.
void CmTableRGBToCMYK(const uint16_t rgb[3], uint16_t cmyk[4]);
void CmTableCMYKToRGB(const uint16_t cmyk[4], uint16_t rgb[3]);
// The built-in conversion of one 16-bit RGB triple into four inks: the
// tables when they are loaded, else RGBToCMYKRec.
void CmRgbToInks(const uint16_t rgb[3], uint16_t inks[4]);

// Built-in formulas: grey (R = G = B) goes to black alone; other colours to
// C = 65535 - R, M = 65535 - G, Y = 65535 - B, K = 0. And the reverse.
void RGBToCMYKRec(const uint16_t rgb[3], uint16_t cmyk[4]);
void CMYKToRGBRec(const uint16_t cmyk[4], uint16_t rgb[3]);

}  // namespace iw
