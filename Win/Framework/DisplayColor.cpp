/*
 * Drives display colour conversion through ICC profiles or through two lookup tables sampled from
 * them. CmSetupFromPrefs takes the mode Core has read, starts the profile library if that has not
 * been tried, then opens the profiles or loads the tables. It stores the off mode when the ICC
 * mode is already unusable or a table cannot be had. Results go into Core's profile slots,
 * transforms and tables, while DisplayState records what was tried, what failed and what is ready.
 * LoadOrBuild and EnsureProfileList borrow an ICC mode when none is set, and call Shutdown
 * afterwards to release what they opened.
 */
#include "Win/Framework/DisplayColor.h"

#include <algorithm>
#include <optional>
#include <string>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "platform/color.h"
#include "platform/sys.h"

namespace iw {

namespace displaycolor_detail {

// Kept per Runtime and reached through State(). The two unusable flags are only ever set, so a
// mode that failed once is not tried again while this state lives.
struct DisplayState : RuntimeState {
    // Set by CmInit even when the start fails, so its callers here do not repeat a failed start.
    bool startAttempted = false;
    bool mode3Unusable = false;
    bool mode4Unusable = false;
    // True only after CmOpenProfiles has run to its end in a usable ICC mode; Shutdown clears it.
    bool profilesReady = false;
    bool listBuilt = false;
    // Both tables hold 16-bit values, and stay empty until LoadOrBuild fills them.
    std::vector<uint16_t> cmykToRgb;
    std::vector<uint16_t> rgbToCmyk;
};

DisplayState& State() { return Runtime::Get().State<DisplayState>(); }

// Replaces DefaultStart when not null. It is a plain global, so it applies to every Runtime.
int (*g_libraryStart)() = nullptr;
// Core loads its settings on first use and releases every profile as it
// does; loading them first keeps the profiles opened here.
void EnsureCoreSettings() { (void)CmGetIntent(); }

// The English texts of the two lists, used when the language module does
// not carry them.
std::string ListItem(int32_t list, int32_t item) {
    std::string text = LoadListString(list, item);
    if (!text.empty())
        return text;
    if (list == kDefaultProfileList) {
        static const char* const kItems[] = {"*sRGB", "program/color/DefaultCMYK.icc"};
        // Items count from 1. An item out of range gives an empty string, which OpenDefault takes
        // as no profile.
        return item >= 1 && item <= 2 ? kItems[item - 1] : "";
    }
    static const char* const kNames[] = {"None",          "Default (RGB)",      "Default (Six-color)",
                                         "Default",       "Default (CMYK)",     "Inkwright CMYK Table",
                                         "Inkwright RGB Table"};
    return item >= 1 && item <= 7 ? kNames[item - 1] : "";
}

std::string PrefText(std::string_view name) {
    MString* value = GetPrefValue(name);
    return value ? value->GetString() : std::string();
}

// Changes the running mode and the preference together, so a fallback made during set-up is also
// what the next settings load reads.
void StoreMode(int mode) {
    CmSetMode(mode);
    SetPrefByName("ColorManage", std::to_string(mode));
}

bool IsIcc(int mode) { return mode == kCmProfiles || mode == kCmDisplay; }

bool Usable(int mode) {
    const DisplayState& s = State();
    return (mode == kCmProfiles && !s.mode3Unusable) || (mode == kCmDisplay && !s.mode4Unusable);
}

// Modes other than the two ICC ones are ignored, so CmOpenProfiles can pass whatever mode is
// current.
void MarkUnusable(int mode) {
    if (mode == kCmProfiles)
        State().mode3Unusable = true;
    else if (mode == kCmDisplay)
        State().mode4Unusable = true;
}

// The unusable flags and listBuilt survive this; only readiness is lost, so a later CmOpenProfiles
// can open everything again.
void Shutdown() {
    CmShutdown();
    State().profilesReady = false;
}

// Opening and closing the built-in sRGB profile shows whether the library works. Zero means
// success, as CmInit expects.
int DefaultStart() {
    plat::icc::Profile probe = plat::icc::openSRGB();
    if (!probe)
        return 1;
    plat::icc::close(probe);
    return 0;
}

// Opens a profile while the ICC mode is in effect (Core opens profiles in
// mode 3 only).
bool OpenFile(CmProfileRef& ref, const std::filesystem::path& file) {
    CmScopedMode icc(kCmProfiles);
    return CmOpenProfile(ref, file);
}

// A default profile of list 1076: '*' names the built-in sRGB, anything else
// a file below the program folder.
bool OpenDefault(CmProfileRef& ref, int32_t item) {
    // A default that is already open is kept, which makes repeated calls cheap and avoids opening
    // a second handle.
    if (ref.IsOpen())
        return true;
    const std::string name = ListItem(kDefaultProfileList, item);
    if (name.empty())
        return false;
    if (name[0] == '*') {
        CmProfile srgb = plat::icc::openSRGB();
        ref = srgb ? CmProfileRef{1, srgb} : CmProfileRef{};
        return srgb != nullptr;
    }
    return OpenFile(ref, GetAppFolderPath(kAppFolderProgram) / name);
}

// The profile a setting names: a profile of the profile list by its
// description, or a profile file by its path. The default names open
// nothing (the caller's fallback answers).
bool OpenNamed(CmProfileRef& ref, const std::string& name) {
    // Emptied first, so a name refused here leaves no profile in ref. Callers test IsOpen after a
    // failed condition to tell a profile of the wrong colour space, which they must release, from
    // none.
    ref = {};
    if (name.empty() || name == ListItem(kProfileNameList, 4) || name == ListItem(kProfileNameList, 5) ||
        name == ListItem(kProfileNameList, 1))
        return false;
    CmEnsureInitialised();
    // Several entries may share a description; when one does not open, the next match is tried,
    // and after the list the name is tried as a path.
    for (const CmProfileEntry& entry : CmProfileList())
        if (entry.description == name && OpenFile(ref, entry.path))
            return true;
    std::error_code ec;
    const std::filesystem::path file(name);
    // A relative path is refused, so the result does not depend on the current directory. The
    // error_code form reports a bad path as false instead of throwing.
    return file.is_absolute() && std::filesystem::is_regular_file(file, ec) && OpenFile(ref, file);
}

bool IsSixInk(const CmProfileRef& ref) { return CmProfileIsSpace(ref, 2); }

// Puts a profile into one of Core's slots, releasing what the slot held
// (the defaults stay open).
void Assign(CmProfileRef& slot, const CmProfileRef& ref) {
    // When the slot already holds this handle it must not be released, or the slot would be left
    // with a closed profile.
    if (slot.handle != ref.handle)
        CmReleaseProfile(slot, false);
    slot = ref;
}

// The monitor and separation profiles for the table builds: the
// preferences, else the defaults; a six-colour separation profile gives way
// to the default separation profile. The preferences are not written.
bool EnsureTableProfiles() {
    if (!OpenDefault(CmDefaultMonitorProfile(), 1) || !OpenDefault(CmDefaultSeparationProfile(), 2))
        return false;
    // A monitor profile already in the slot is kept; the preference is consulted only for an empty
    // one.
    if (!CmMonitorProfile().IsOpen()) {
        CmProfileRef ref;
        CmMonitorProfile() = OpenNamed(ref, PrefText("MonitorProfile")) && CmProfileIsSpace(ref, 0)
                                 ? ref
                                 : CmDefaultMonitorProfile();
        // A profile that opened but has the wrong colour space was not put in the slot, so it is
        // released here.
        if (ref.IsOpen() && ref.handle != CmMonitorProfile().handle)
            CmReleaseProfile(ref, true);
    }
    if (!CmSeparationProfile().IsOpen() || !CmProfileIsSpace(CmSeparationProfile(), 1)) {
        CmProfileRef ref;
        CmSeparationProfile() = OpenNamed(ref, PrefText("SeparationProfile")) && CmProfileIsSpace(ref, 1)
                                    ? ref
                                    : CmDefaultSeparationProfile();
        if (ref.IsOpen() && ref.handle != CmSeparationProfile().handle)
            CmReleaseProfile(ref, true);
    }
    return CmMonitorProfile().IsOpen() && CmSeparationProfile().IsOpen();
}

// Nine grid steps from 0 to 8: step 1 gives 8192, step 7 gives 57344. Step 8 would be 65536, which
// wraps to 0 in 16 bits, so it is limited to 65535.
uint16_t GridValue(int i) { return static_cast<uint16_t>(std::min(i * 8192, 65535)); }

// Writes the low byte first whatever the machine's byte order: 0x1234 becomes 0x34, 0x12.
// FromBytes must keep the same order.
std::string ToBytes(const std::vector<uint16_t>& table) {
    std::string bytes(table.size() * 2, '\0');
    for (size_t i = 0; i < table.size(); ++i) {
        bytes[i * 2] = static_cast<char>(table[i] & 0xFF);
        bytes[i * 2 + 1] = static_cast<char>(table[i] >> 8);
    }
    return bytes;
}

std::vector<uint16_t> FromBytes(const std::string& bytes) {
    std::vector<uint16_t> table(bytes.size() / 2);
    // The casts to uint8_t matter where char is signed: a byte 0xFF would otherwise extend to -1
    // and set every higher bit.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[i * 2]) |
                                         (static_cast<uint8_t>(bytes[i * 2 + 1]) << 8));
    return table;
}

// Hands both tables to Core once both are there.
void PublishTables() {
    DisplayState& s = State();
    // With two separate loads, the first usually finds the other table still empty and publishes
    // nothing; the second then hands over the pair.
    if (s.cmykToRgb.size() * 2 == kCmykTableBytes && s.rgbToCmyk.size() * 2 == kRgbTableBytes)
        CmSetTables(s.rgbToCmyk, s.cmykToRgb);
}

// The shared steps of the two table loads: a file of exactly the table's
// size is taken as it is; any other (missing, truncated, padded) is rebuilt
// through the ICC profiles and written again.
bool LoadOrBuild(const std::filesystem::path& path, size_t bytes, std::vector<uint16_t>& table,
                 std::vector<uint16_t> (*build)(), bool rebuild) {
    // The path functions return an empty path when there is no user folder.
    if (path.empty())
        return false;
    EnsureCoreSettings();
    if (!rebuild) {
        if (auto data = plat::readFile(path, bytes); data && data->size() == bytes) {
            table = FromBytes(*data);
            PublishTables();
            return true;
        }
    }
    const int remembered = CmGetMode();
    // The start has to come before the Usable checks below, because a failed start marks both ICC
    // modes unusable.
    if (!State().startAttempted)
        CmInit();
    bool ok = false;
    {
        int temporary = remembered;
        // Building needs an ICC mode, so from any other mode kCmProfiles is borrowed, or
        // kCmDisplay when the first is known to fail.
        if (!IsIcc(remembered))
            temporary = Usable(kCmProfiles) ? kCmProfiles : kCmDisplay;
        CmScopedMode scoped(temporary);
        if (Usable(temporary) && !State().profilesReady)
            CmOpenProfiles();
        // CmOpenProfiles marks the mode it failed in, so kCmDisplay gets its own attempt. An ICC
        // mode the user chose is not swapped for the other one.
        if (!IsIcc(remembered) && !State().profilesReady && temporary == kCmProfiles && Usable(kCmDisplay)) {
            CmScopedMode second(kCmDisplay);
            CmOpenProfiles();
            temporary = kCmDisplay;
        }
        if (Usable(temporary)) {
            std::vector<uint16_t> built = build();
            // A builder that failed returns an empty table, which this size check rejects.
            if (built.size() * 2 == bytes) {
                std::error_code ec;
                std::filesystem::create_directories(path.parent_path(), ec);
                // The table is replaced only after the file has been written; if the write fails,
                // the caller's table stays as it was and the result is false.
                if (plat::writeFileAtomic(path, ToBytes(built))) {
                    table = std::move(built);
                    ok = true;
                }
            }
        }
    }
    // Runs after the scoped mode has ended. In an ICC mode the profiles are in regular use and
    // stay open.
    if (!IsIcc(remembered))
        Shutdown();
    if (ok)
        PublishTables();
    return ok;
}

void SetupHook() { CmSetupFromPrefs(); }

}  // namespace displaycolor_detail

using namespace displaycolor_detail;

void InstallDisplayColorManagement() {
    CmDisplayHooks hooks;
    hooks.adjusted = AdjustedCMYKToRGB;
    hooks.setup = SetupHook;
    CmSetDisplayHooks(hooks);
}

void AdjustedCMYKToRGB(const uint16_t cmyk[4], uint16_t rgb[3]) {
    int32_t c = cmyk[0], m = cmyk[1], y = cmyk[2];
    const int32_t k = cmyk[3];
    // Pure white and pure black need no table: with no coloured ink the sum below would also come
    // to 65535 - k.
    if (c == 0 && m == 0 && y == 0) {
        if (k == 0) {
            rgb[0] = rgb[1] = rgb[2] = 65535;
            return;
        }
        if (k == 65535) {
            rgb[0] = rgb[1] = rgb[2] = 0;
            return;
        }
    }
    // Splits the inks into gray, one two-ink overlap and one single ink. For c=50000, m=30000,
    // y=10000, gray is 10000, leaving 40000, 20000 and 0; blue is then 20000, leaving cyan 20000.
    // After the gray step one ink is zero, so at most one of blue, green and red is above zero.
    const int32_t gray = std::min({c, m, y});
    c -= gray;
    m -= gray;
    y -= gray;
    const int32_t blue = std::min(c, m);
    c -= blue;
    m -= blue;
    const int32_t green = std::min(c, y);
    c -= green;
    y -= green;
    const int32_t red = std::min(m, y);
    m -= red;
    y -= red;
    // ColorAdjustTable: cyan, magenta, yellow, red, green, blue, black.
    const uint16_t* table = ColorAdjustTable();
    const struct {
        int index;
        int32_t amount;
    } parts[] = {{6, gray}, {5, blue}, {4, green}, {3, red}, {0, c}, {1, m}, {2, y}};
    for (int channel = 0; channel < 3; ++channel) {
        int64_t value = 65535 - k;
        // Each part subtracts its table colour's distance from white, scaled by the amount. An
        // entry of 0 with amount 32768 subtracts 32767. The product can pass 32 bits, hence
        // int64_t.
        for (const auto& part : parts)
            value -= (static_cast<int64_t>(65535 - table[part.index * 3 + channel]) * part.amount) >> 16;
        // Black and the other parts add up, so the value can go below zero: k=40000 with the part
        // above gives 25535 - 32767 = -7232, stored as 0.
        rgb[channel] = static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535));
    }
}

void ColorFromDisplayRGB(const uint16_t rgb[3], uint16_t cmyk[4]) {
    switch (CmGetMode()) {
    case kCmProfiles:
        CmMonitorToSeparation(rgb, cmyk);
        return;
    case kCmTables:
        CmTableRGBToCMYK(rgb, cmyk);
        return;
    // kCmDisplay comes here too, along with the off mode: only kCmProfiles uses the transform.
    default:
        RGBToCMYKRec(rgb, cmyk);
        return;
    }
}

void RGB24ToRGB48(uint32_t colorValue, uint16_t rgb[3]) {
    // Red is in the lowest byte. Multiplying by 257 repeats the byte, so 255 becomes 65535 and 128
    // becomes 32896; ColorRefFromRGB48 takes the high byte and gets 128 back.
    for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<uint16_t>(((colorValue >> (8 * c)) & 0xFF) * 257);
}

uint32_t ColorRefFromRGB48(const uint16_t rgb[3]) {
    return static_cast<uint32_t>(rgb[0] >> 8) | static_cast<uint32_t>(rgb[1] >> 8) << 8 |
           static_cast<uint32_t>(rgb[2] >> 8) << 16;
}

int CmInit() {
    DisplayState& s = State();
    s.startAttempted = true;
    const int result = g_libraryStart ? g_libraryStart() : DefaultStart();
    if (result != 0) {
        // Both ICC modes stand on the same service.
        s.mode3Unusable = true;
        s.mode4Unusable = true;
    }
    return result;
}

void CmSetupFromPrefs() {
    DisplayState& s = State();
    // Core has read "ColorManage", "CMSpotColor" and "CompSimuSep".
    if (!s.startAttempted)
        CmInit();
    int mode = CmGetMode();
    // An unusable ICC mode is switched off before the simulation setting is read, because the
    // setting's name depends on the final mode.
    if (IsIcc(mode) && !Usable(mode)) {
        StoreMode(kCmOff);
        mode = kCmOff;
    }
    const std::string simulates = PrefText(IsIcc(mode) ? "MonitorSimulates" : "MonitorSimulates1");
    CmSetMonitorSimulates(simulates.empty() ? 0 : std::atoi(simulates.c_str()));
    if (mode == kCmTables) {
        // Both loads run even if the first fails. The mode needs both tables, so one failure
        // clears the pair and turns management off.
        const bool cmyk = LoadOrBuildCMYKTable(false);
        const bool rgb = LoadOrBuildRGBTable(false);
        Shutdown();
        if (!cmyk || !rgb) {
            s.cmykToRgb.clear();
            s.rgbToCmyk.clear();
            StoreMode(kCmOff);
        }
    } else if (IsIcc(mode)) {
        CmOpenProfiles();
    }
}

void CmOpenProfiles() {
    EnsureCoreSettings();
    DisplayState& s = State();
    const int mode = CmGetMode();
    if (IsIcc(mode) && !Usable(mode))
        return;
    // The defaults open first because every slot below falls back on them.
    if (!OpenDefault(CmDefaultMonitorProfile(), 1)) {
        MarkUnusable(mode);
        return;
    }
    if (!OpenDefault(CmDefaultSeparationProfile(), 2)) {
        MarkUnusable(mode);
        Shutdown();
        return;
    }
    CmProfileRef ref;
    if (OpenNamed(ref, PrefText("MonitorProfile")) && CmProfileIsSpace(ref, 0)) {
        // The slot now holds the handle, so ref can be reused for the next name without a release.
        Assign(CmMonitorProfile(), ref);
    } else {
        if (ref.IsOpen())
            CmReleaseProfile(ref, true);
        Assign(CmMonitorProfile(), CmDefaultMonitorProfile());
        // A name that gave no usable profile is replaced in the preferences by the default name,
        // which OpenNamed refuses at once next time.
        SetPrefByName("MonitorProfile", ListItem(kProfileNameList, 4));
    }
    if (OpenNamed(ref, PrefText("CompositeProfile"))) {
        Assign(CmCompositeProfile(), ref);
    } else {
        Assign(CmCompositeProfile(), CmDefaultSeparationProfile());
        SetPrefByName("CompositeProfile", ListItem(kProfileNameList, 5));
    }
    if (OpenNamed(ref, PrefText("SeparationProfile"))) {
        // A six-ink profile cannot serve the display transforms, which need space 1, so it gets
        // its own slot and the default separation takes the regular one.
        if (IsSixInk(ref)) {
            Assign(CmSixInkProfile(), ref);
            Assign(CmSeparationProfile(), CmDefaultSeparationProfile());
        } else {
            Assign(CmSeparationProfile(), ref);
        }
    } else {
        Assign(CmSeparationProfile(), CmDefaultSeparationProfile());
        SetPrefByName("SeparationProfile", ListItem(kProfileNameList, 5));
    }
    const std::string image = PrefText("ImageProfile");
    // Opened only to learn whether the name still resolves; no slot keeps the image profile here.
    if (OpenNamed(ref, image))
        CmReleaseProfile(ref, true);
    else if (image != ListItem(kProfileNameList, 1))
        SetPrefByName("ImageProfile", ListItem(kProfileNameList, 1));
    // The display transforms: separation to monitor, and back.
    bool built = false;
    {
        CmScopedMode icc(kCmProfiles);
        // A separation profile of any other space fails here, which marks the mode unusable and
        // closes everything.
        built = CmProfileIsSpace(CmSeparationProfile(), 1) &&
                CmBuildXform(CmGetXform(CmXformKind::kSepToMonitor), CmSeparationProfile(), CmMonitorProfile()) &&
                CmBuildXform(CmGetXform(CmXformKind::kMonitorToSep), CmMonitorProfile(), CmSeparationProfile());
    }
    if (!built) {
        MarkUnusable(mode);
        Shutdown();
        return;
    }
    if (IsIcc(mode) && Usable(mode))
        s.profilesReady = true;
}

std::vector<uint16_t> BuildCMYKTable() {
    EnsureCoreSettings();
    CmScopedMode icc(kCmProfiles);
    std::vector<uint16_t> table;
    if (!EnsureTableProfiles())
        return table;
    CmXformRef xform;
    if (!CmBuildXform(xform, CmSeparationProfile(), CmMonitorProfile()))
        return table;
    table.reserve(kCmykTableBytes / 2);
    // Black varies fastest, and the entry for (c, m, y, k) starts at (((c*9+m)*9+y)*9+k)*3; c=1
    // with the rest 0 starts at 2187. In all 19683 values, or 39366 bytes. Changing the loop order
    // would make files already written read wrongly.
    for (int c = 0; c < 9; ++c)
        for (int m = 0; m < 9; ++m)
            for (int y = 0; y < 9; ++y)
                for (int k = 0; k < 9; ++k) {
                    const uint16_t in[4] = {GridValue(c), GridValue(m), GridValue(y), GridValue(k)};
                    uint16_t out[3];
                    CmXformCMYKToRGBOrPlain(xform, in, out);
                    table.insert(table.end(), out, out + 3);
                }
    CmFreeXform(xform);
    return table;
}

std::vector<uint16_t> BuildRGBTable() {
    EnsureCoreSettings();
    CmScopedMode icc(kCmProfiles);
    std::vector<uint16_t> table;
    if (!EnsureTableProfiles())
        return table;
    CmXformRef xform;
    if (!CmBuildXform(xform, CmMonitorProfile(), CmSeparationProfile()))
        return table;
    table.reserve(kRgbTableBytes / 2);
    // Blue varies fastest, four values per entry: r=1, g=0, b=0 starts at 81*4 = 324. In all 2916
    // values, or 5832 bytes.
    for (int r = 0; r < 9; ++r)
        for (int g = 0; g < 9; ++g)
            for (int b = 0; b < 9; ++b) {
                const uint16_t in[3] = {GridValue(r), GridValue(g), GridValue(b)};
                uint16_t out[4];
                CmXformRGBToCMYKOrPlain(xform, in, out);
                table.insert(table.end(), out, out + 4);
            }
    CmFreeXform(xform);
    return table;
}

std::filesystem::path CmykTablePath() {
    const std::filesystem::path folder = GetAppFolderPath(kAppFolderUser);
    // An empty folder is passed on as it is; joining the name to it would give a path relative to
    // the current directory.
    return folder.empty() ? folder : folder / ListItem(kProfileNameList, 6);
}

std::filesystem::path RgbTablePath() {
    const std::filesystem::path folder = GetAppFolderPath(kAppFolderUser);
    return folder.empty() ? folder : folder / ListItem(kProfileNameList, 7);
}

bool LoadOrBuildCMYKTable(bool rebuild) {
    return LoadOrBuild(CmykTablePath(), kCmykTableBytes, State().cmykToRgb, BuildCMYKTable, rebuild);
}

bool LoadOrBuildRGBTable(bool rebuild) {
    return LoadOrBuild(RgbTablePath(), kRgbTableBytes, State().rgbToCmyk, BuildRGBTable, rebuild);
}

int EnsureProfileList() {
    // Core's first settings load runs the set-up (CmSetupFromPrefs).
    EnsureCoreSettings();
    DisplayState& s = State();
    const int e0 = CmGetMode();
    if (IsIcc(e0) && !Usable(e0))
        return e0;
    {
        CmScopedMode build(IsIcc(e0) ? e0 : kCmProfiles);
        if (!s.profilesReady)
            CmOpenProfiles();
        // Optional so that the second mode, once set, lasts to the end of the block and is what
        // CmGetMode reports below. It is destroyed before build, so the modes unwind in the right
        // order back to e0.
        std::optional<CmScopedMode> second;
        if (!s.profilesReady && !IsIcc(e0)) {
            second.emplace(kCmDisplay);
            CmOpenProfiles();
        }
        if (Usable(CmGetMode())) {
            s.listBuilt = true;
            CmRescanProfileList();
        }
    }
    // The profiles opened only for the build are released again.
    if (!IsIcc(e0))
        Shutdown();
    return e0;
}

bool ProfileListBuilt() { return State().listBuilt; }

// The indices refer to Core's profile list, which EnsureProfileList fills.
const std::vector<int32_t>& InputProfileList() { return CmProfileIndexList(1); }

bool CmIccModeUsable(int mode) { return Usable(mode); }

void CmMarkModeUnusable(int mode) { MarkUnusable(mode); }

bool CmStarted() { return State().startAttempted; }

bool CmProfilesReady() { return State().profilesReady; }

void SetCmLibraryStartForTest(int (*start)()) { g_libraryStart = start; }

}  // namespace iw
