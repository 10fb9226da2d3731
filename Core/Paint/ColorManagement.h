#pragma once
// Colour management: the process-wide mode, the settings, the profile list,
// the profiles and transforms held, the table and built-in conversions.
// Profiles and transforms come from the platform layer's ICC service; each
// transform is built on first use and kept until the settings change
// (CmShutdown).
//
// Modes: 0 no colour management, 1 built-in formulas, 2 colour tables,
// 3 ICC profiles, 4 display handled by the application (the conversions here
// then use their built-in fallbacks; profiles are opened only in mode 3).
//
// Settings and their defaults: "ColorManage" "2", "CompSimuSep" "No",
// "MonitorSimulates" "0", "MonitorProfile" "Default" (the built-in sRGB),
// "CompositeProfile" and "SeparationProfile" "Default (CMYK)" (the program's
// own CMYK profile, made from the built-in formulas), "CMSpotColor" "Yes",
// "CMIntent" "1". Another profile name is the description of a profile of
// the profile list.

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

// A profile reference: kind 1 with a handle is an open profile, anything
// else is no profile. A transform reference likewise.
struct CmProfileRef {
    int32_t kind = 0;
    CmProfile handle = nullptr;
    bool IsOpen() const { return kind == 1 && handle; }
};
struct CmXformRef {
    int32_t kind = 0;
    CmTransform handle = nullptr;
    bool IsBuilt() const { return kind == 1 && handle; }
};

// One profile of the profile list: its file, description and header kind.
struct CmProfileEntry {
    std::filesystem::path path;
    std::string description;
    uint32_t deviceClass = 0;
    uint32_t colorSpace = 0;
};

// The monitor-to-separations transform as the separation code uses it: RGB
// to the separation printer's inks (four channels).
struct CmSeparationXform {
    CmTransform transform = nullptr;
    int channels = 0;
};

// The names of the default profiles in the settings.
inline constexpr const char* kCmDefaultMonitorName = "Default";
inline constexpr const char* kCmDefaultCmykName = "Default (CMYK)";

int CmGetMode();
// Sets the mode; a change releases every profile and transform (CmShutdown).
void CmSetMode(int mode);
// Sets the mode for a scope without releasing anything, and puts the old
// mode back at its end (also when an error passes).
class CmScopedMode {
public:
    explicit CmScopedMode(int mode);
    ~CmScopedMode();
    CmScopedMode(const CmScopedMode&) = delete;
    CmScopedMode& operator=(const CmScopedMode&) = delete;

private:
    int saved_;
};

// Reads the settings into the state (mode, intent, simulation, spot
// colours), releases everything and, in mode 3, opens the default profiles
// and the chosen ones. Conversions load the settings on first use.
void CmLoadSettings();
// After the preferences changed as a whole (their defaults restored): the
// settings are read again, only when the "ColorManage" mode differs from
// the loaded one.
void ApplyColorManagementPrefs();
// True when spot colours take part in colour management ("CMSpotColor").
bool CmSpotColorsManaged();
// The library intent of "CMIntent": 0..3 become 1..4, anything else 0 (the
// source profile's header intent is then used).
int CmGetIntent();
// "MonitorSimulates": 0 none, 1 the composite printer, 2 the separation
// printer.
int CmGetMonitorSimulates();

// Initialises the profile list on first use: every readable profile below
// <data dir>/color/icc of $XDG_DATA_HOME and $XDG_DATA_DIRS, in path order.
void CmEnsureInitialised();
// Reads a profile's description and kind and adds it to the list; false
// when the file is no profile.
bool CmListProfile(const std::filesystem::path& file);
const std::vector<CmProfileEntry>& CmProfileList();
// Empties the profile list (the next CmEnsureInitialised does not rescan).
void CmClearProfileList();
// Empties the profile list and scans the colour folders again.
void CmRescanProfileList();
// The indices (into CmProfileList) of the monitor (0), image-source (1),
// composite-printer (2) and separation-printer (3) profiles.
const std::vector<int32_t>& CmProfileIndexList(int list);
// 0 when the setting of the list ("MonitorProfile" for 0, "SeparationProfile"
// for 1) equals name; else the 1-based position in that list of the profile
// whose description equals the setting; 0 when absent. List 1 answers 0
// while a six-ink profile is in use.
int32_t CmFindProfileIndex(int list, const std::string& name);

// Profiles from a file or memory; only in mode 3, else null.
CmProfile CmOpenProfile(const std::filesystem::path& file);
CmProfile CmOpenProfile(const void* bytes, size_t size);
void CmCloseProfile(CmProfile profile);
// The reference form: false (no profile) outside mode 3 or on failure.
bool CmOpenProfile(CmProfileRef& ref, const std::filesystem::path& file);
bool CmOpenProfile(CmProfileRef& ref, const void* bytes, size_t size);
// Closes an open profile; without force a reference that is one of the
// defaults is only cleared. The reference is cleared in every case.
void CmReleaseProfile(CmProfileRef& ref, bool force);
std::string CmProfileGetDesc(const CmProfileRef& ref);
// Device class 0 'mntr', 1 'scnr', 2 'prtr', else -1; colour space 0 'RGB ',
// 1 'CMYK', 2 'MCH6', else -1.
void CmProfileGetKind(const CmProfileRef& ref, int* deviceClass, int* space);
bool CmProfileIsSpace(const CmProfileRef& ref, int space);

// Transforms (only in mode 3): from source to destination, or through a
// simulated printer; any failure leaves no transform.
bool CmBuildXform(CmXformRef& xform, const CmProfileRef& source, const CmProfileRef& destination);
bool CmBuildProofXform(CmXformRef& xform, const CmProfileRef& source, const CmProfileRef& simulated,
                       const CmProfileRef& destination);
void CmFreeXform(CmXformRef& xform);
// Releases the monitor, composite and separation profiles (defaults
// spared), the six-ink and default profiles, then every transform.
void CmShutdown();

// The profiles held. Setting one from a file (mode 3 only; false when the
// file is no profile) closes the old one and releases the transforms.
// Opens the monitor, composite and separation profiles the settings name
// (their defaults where they cannot be opened) when they are not open.
void CmEnsureProfiles();
CmProfileRef& CmMonitorProfile();
CmProfileRef& CmCompositeProfile();
CmProfileRef& CmSeparationProfile();
CmProfileRef& CmSixInkProfile();
CmProfileRef& CmDefaultMonitorProfile();
CmProfileRef& CmDefaultSeparationProfile();
bool CmSetMonitorProfile(const std::filesystem::path& file);
bool CmSetSeparationProfile(const std::filesystem::path& file);
bool CmSetCompositeProfile(const std::filesystem::path& file);
bool CmSetSixInkProfile(const std::filesystem::path& file);
// The bytes of the program's own CMYK profile "Default (CMYK)", read from
// resources/program/color/DefaultCMYK.icc (empty when missing), and the
// same profile made afresh from the built-in formulas.
const std::vector<uint8_t>& CmDefaultCmykProfileBytes();
std::vector<uint8_t> CmMakeDefaultCmykProfile();

// The transforms held.
enum class CmXformKind {
    kSepToMonitor,
    kMonitorToSep,
    kSepToComposite,
    kCompositeToMonitor,
    kMonitorToComposite,
    kProof,
    kMonitorToSixInks,
};
CmXformRef& CmGetXform(CmXformKind kind);

// The monitor-to-separations transform (built when missing by
// CmRebuildSepXform), as the separation code sees it.
bool CmRebuildSepXform();
CmSeparationXform& CmGetSepXform();

// Checks that separations can be shown: builds the separations-to-monitor
// transform, falling back to the default monitor profile, the default
// separation profile, then both; each fallback that works takes the place
// of the profiles concerned and sets "MonitorProfile" and
// "SeparationProfile" to the given names. False when even the defaults fail.
bool CmCheckProfiles(const std::string& defaultMonitorName, const std::string& defaultSeparationName);

// Conversions: through a transform the high byte of each component is
// converted and each result byte b becomes b x 65536 / 255, at most 65535.
void CmXformCMYKToCMYK(const CmXformRef& xform, const uint16_t in[4], uint16_t out[4]);
void CmXformRGBToRGB(const CmXformRef& xform, const uint16_t in[3], uint16_t out[3]);
void CmXformCMYKToRGBOrPlain(const CmXformRef& xform, const uint16_t cmyk[4], uint16_t rgb[3]);
void CmXformRGBToCMYKOrPlain(const CmXformRef& xform, const uint16_t rgb[3], uint16_t cmyk[4]);
// Separation printer to screen and back; a transform that cannot be built
// switches colour management off (mode and "ColorManage" 0) and the
// built-in formula answers.
void CmSeparationToMonitor(const uint16_t cmyk[4], uint16_t rgb[3]);
void CmMonitorToSeparation(const uint16_t rgb[3], uint16_t cmyk[4]);
// Through the composite-to-monitor transform when the composite profile is
// CMYK, else CmSeparationToMonitor.
void CmCompositeToMonitor(const uint16_t cmyk[4], uint16_t rgb[3]);
// The display colour of an RGB colour.
void CmRGBToDisplay(const uint16_t rgb[3], uint16_t display[3]);
// The CMYK sent to the printer: the input unless "CompSimuSep" is Yes, then
// through the separations-to-composite transform.
void OutputCmyk(const uint16_t in[4], uint16_t out[4]);
// Six ink bytes C, M, Y, K, orange, green of an RGB byte triple: the
// monitor-to-six-inks transform in mode 3 with a six-ink profile, else the
// built-in six-ink separation.
void CmRGBToSixInks(uint8_t r, uint8_t g, uint8_t b, uint8_t out[6], bool enable);
// Image rows (mode 3 with a transform only): six ink rows of 255 - v, or
// the three rows converted in place. False when nothing was converted.
bool CmRGBRowToSixInks(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint32_t count, uint8_t* const inks[6],
                       const CmXformRef& xform);
bool CmRGBRowToRGB(uint8_t* r, uint8_t* g, uint8_t* b, uint32_t count, const CmXformRef& xform);
// RGB composite output: with the composite profile in the monitor's place,
// rebuilds the proof (simulating the separation printer when "CompSimuSep"
// is Yes) and separations-to-monitor transforms; true when it did so.
// CmRestoreAfterPrint rebuilds both with the real profiles.
bool CmPrepareRGBComposite();
void CmRestoreAfterPrint();
void CmEnsureSixInkXform();
void CmEnsureCompositeXforms();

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

// The screen colour of CMYK inks by mode: 0 the built-in formula, 2 the
// CMYK-to-RGB table, 3 the composite (when the screen simulates it) or
// separation transform to the monitor; modes 1 and 4 the shell's adjusted
// conversion (CmDisplayHooks), the built-in formula while none is installed.
void ColorToDisplayRGB(const uint16_t cmyk[4], uint16_t rgb[3]);

// What the shell adds to the mode switch: the adjusted conversion of modes 1
// and 4, and its set-up (library start, tables, profiles), run each time the
// settings are loaded. Installed once at start-up; null members do nothing.
struct CmDisplayHooks {
    void (*adjusted)(const uint16_t cmyk[4], uint16_t rgb[3]) = nullptr;
    void (*setup)() = nullptr;
};
void CmSetDisplayHooks(const CmDisplayHooks& hooks);
// The monitor simulation value, as the shell's set-up chooses it.
void CmSetMonitorSimulates(int value);

}  // namespace iw
