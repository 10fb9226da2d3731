/*
 * Converts colours between RGB, CMYK and six inks as the current mode asks: by plain formulas,
 * interpolated tables, ICC transforms or display hooks. One run-time state holds the mode, the
 * settings, the profile slots and the transforms built from them. Settings load on first need, and
 * a held transform is built on first use and kept until it is freed, for instance when a profile
 * is set. Slots may share the handle of a default profile, so they are emptied through the
 * ownership checks of the state. Without a fitting transform, conversions fall back to plain
 * formulas or an unchanged colour.
 */
#include "Core/Paint/ColorManagement.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Props/Prefs.h"
#include "platform/color.h"
#include "platform/sys.h"

namespace iw {

namespace icc = plat::icc;

namespace colormanagement_detail {

const PrefDefault kPrefColorManage("ColorManage", "2");
const PrefDefault kPrefCompSimuSep("CompSimuSep", "No");
const PrefDefault kPrefMonitorSimulates("MonitorSimulates", "0");
const PrefDefault kPrefMonitorProfile("MonitorProfile", "Default");
const PrefDefault kPrefCompositeProfile("CompositeProfile", "Default (CMYK)");
const PrefDefault kPrefSeparationProfile("SeparationProfile", "Default (CMYK)");
const PrefDefault kPrefCMSpotColor("CMSpotColor", "Yes");
const PrefDefault kPrefCMIntent("CMIntent", "1");

// The tables have 9 grid points per input axis: 729 RGB entries of 4 inks make 2916 values, and
// 6561 CMYK entries of 3 components make 19683. Eight steps of 8192 span 0 to 65536, and
// TableLookup divides by the step with a shift of 13, so grid, step and shift must change
// together.
constexpr size_t kRgbTableSize = 9 * 9 * 9 * 4;
constexpr size_t kCmykTableSize = 9 * 9 * 9 * 9 * 3;
constexpr uint32_t kGridStep = 8192;
// Must equal the number of CmXformKind values, because XformIndex uses the enum value directly as
// the index into xforms and xformChannels.
constexpr int kXformCount = 7;

// Installed once by the shell at start-up, so outside the run-time state.
CmDisplayHooks g_displayHooks;

// Channels of a profile's colour space as the transforms here use it; 0
// for spaces they do not take.
int SpaceChannels(CmProfile profile) {
    switch (icc::colorSpace(profile)) {
    case icc::kSpaceRgb:
        return 3;
    case icc::kSpaceCmyk:
        return 4;
    case icc::kSpaceSixInks:
        return 6;
    default:
        return 0;
    }
}

icc::Format FormatOf(int channels) {
    return channels == 4 ? icc::Format::Cmyk8 : channels == 6 ? icc::Format::SixInks8 : icc::Format::Rgb8;
}

// The slots sixInk, defaultMonitor and defaultSeparation own their handles, while monitor,
// composite and separation either own one or share that of a default. Code that drops a slot has
// to go through CloseRef or CmReleaseProfile, or a shared handle could be closed twice.
struct CmState : RuntimeState {
    int mode = kCmTables;
    bool settingsLoaded = false;
    bool compSimuSep = false;
    bool spotManaged = true;
    int simulates = 0;
    int intent = 2;
    bool initialised = false;
    std::vector<CmProfileEntry> profiles;
    std::array<std::vector<int32_t>, 4> lists;
    CmProfileRef monitor, composite, separation, sixInk, defaultMonitor, defaultSeparation;
    std::array<CmXformRef, kXformCount> xforms;
    // Channels in and out of each transform, so that a conversion never
    // hands a transform a run of another layout.
    std::array<std::pair<int, int>, kXformCount> xformChannels{};
    // A copy of the handle in the kMonitorToSep slot, filled by CmRebuildSepXform. It owns
    // nothing, so FreeTransforms clears it together with that slot.
    CmSeparationXform sepRecord;
    std::vector<uint16_t> rgbToCmyk;
    std::vector<uint16_t> cmykToRgb;

    ~CmState() override {
        FreeTransforms();
        for (CmProfileRef* ref : {&monitor, &composite, &separation, &sixInk, &defaultMonitor, &defaultSeparation})
            CloseRef(*ref);
    }

    // Compares handles, not slots, so a slot that merely shares a default profile counts as
    // default too. The handle is tested first because an empty slot would otherwise equal a closed
    // default.
    bool IsDefault(const CmProfileRef& ref) const {
        return ref.handle && (ref.handle == defaultMonitor.handle || ref.handle == defaultSeparation.handle ||
                              ref.handle == sixInk.handle);
    }
    // Closes a profile unless another slot still holds the same handle.
    void CloseRef(CmProfileRef& ref) {
        CmProfile handle = ref.handle;
        // Emptying the slot first keeps it from matching itself in the search below. With one
        // handle in composite, separation and defaultSeparation, the first two calls find it
        // elsewhere and return, and the third closes it.
        ref = {};
        if (!handle)
            return;
        for (CmProfileRef* other : {&monitor, &composite, &separation, &sixInk, &defaultMonitor, &defaultSeparation})
            if (other->handle == handle)
                return;
        icc::close(handle);
    }
    void FreeTransforms() {
        for (CmXformRef& x : xforms) {
            icc::free(x.handle);
            x = {};
        }
        xformChannels = {};
        sepRecord = {};
    }
};

CmState& State() { return Runtime::Get().State<CmState>(); }

std::string PrefText(std::string_view name) {
    MString* value = GetPrefValue(name);
    return value ? value->GetString() : std::string();
}

int PrefInt(std::string_view name, int fallback) {
    const std::string text = PrefText(name);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() ? fallback : static_cast<int>(v);
}

// CmGetMode does not load the settings, so an entry point that depends on the stored mode has to
// call this first; until then the state holds kCmTables.
void EnsureSettings() {
    if (!State().settingsLoaded)
        CmLoadSettings();
}

// The colour folders of the system: <dir>/color/icc for the user's data
// folder and each shared data folder.
std::vector<std::filesystem::path> ColorFolders() {
    std::vector<std::filesystem::path> folders;
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home)
        folders.emplace_back(std::filesystem::path(home) / "color/icc");
    else if (const char* user = std::getenv("HOME"); user && *user)
        folders.emplace_back(std::filesystem::path(user) / ".local/share/color/icc");
    const char* shared = std::getenv("XDG_DATA_DIRS");
    std::stringstream dirs(shared && *shared ? shared : "/usr/local/share:/usr/share");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty())
            folders.emplace_back(std::filesystem::path(dir) / "color/icc");
    return folders;
}

void ScanProfiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& folder : ColorFolders()) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const auto ext = it->path().extension().string();
            if (it->is_regular_file(ec) && (ext == ".icc" || ext == ".icm" || ext == ".ICC" || ext == ".ICM"))
                files.push_back(it->path());
        }
    }
    // Directory order is unspecified, so sorting by path gives the same order for the same files.
    // The order matters: the lists store positions in it, and OpenNamed tries equal descriptions
    // from the front.
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        CmListProfile(file);
}

// Opens the defaults, in mode 3, when they are not open.
void EnsureDefaults() {
    CmState& state = State();
    if (state.mode != kCmProfiles)
        return;
    if (!state.defaultMonitor.IsOpen()) {
        if (CmProfile srgb = icc::openSRGB())
            state.defaultMonitor = {1, srgb};
    }
    if (!state.defaultSeparation.IsOpen()) {
        const std::vector<uint8_t>& bytes = CmDefaultCmykProfileBytes();
        if (!bytes.empty())
            CmOpenProfile(state.defaultSeparation, bytes.data(), bytes.size());
    }
}

// The profile a setting names: the default of its kind for the default
// names, else the listed profile of that description.
void OpenNamed(CmProfileRef& ref, const std::string& name, const CmProfileRef& fallback) {
    CmState& state = State();
    // An open slot is kept even if the preference has changed since. It has to be released, as
    // CmShutdown does, before a new name takes effect.
    if (ref.IsOpen() || state.mode != kCmProfiles)
        return;
    // Default and empty names skip the search, so the colour folders are not scanned for them. If
    // a listed file no longer opens, the search goes on to the next entry with that description.
    if (name != kCmDefaultMonitorName && name != kCmDefaultCmykName && !name.empty()) {
        CmEnsureInitialised();
        for (const CmProfileEntry& entry : state.profiles)
            if (entry.description == name && CmOpenProfile(ref, entry.path))
                return;
    }
    // Shares the handle of the default instead of opening it again, which is why IsDefault and
    // CloseRef exist. When the default is closed too, the slot stays closed.
    ref = fallback;
}

void EnsureProfiles() {
    CmState& state = State();
    EnsureDefaults();
    OpenNamed(state.monitor, PrefText("MonitorProfile"), state.defaultMonitor);
    OpenNamed(state.composite, PrefText("CompositeProfile"), state.defaultSeparation);
    OpenNamed(state.separation, PrefText("SeparationProfile"), state.defaultSeparation);
}

// The separation profile a transform uses: the default separation profile
// when the separation profile is not CMYK.
const CmProfileRef& UsableSeparation() {
    CmState& state = State();
    if (state.separation.IsOpen() && icc::colorSpace(state.separation.handle) == icc::kSpaceCmyk)
        return state.separation;
    return state.defaultSeparation;
}

// The monitor profile, the default one taking its place when none is set.
const CmProfileRef& UsableMonitor() {
    CmState& state = State();
    // Writes the slot, so BuildHeld can use state.monitor directly after this call. The slot is
    // still closed when the default monitor profile could not be opened.
    if (!state.monitor.IsOpen())
        state.monitor = state.defaultMonitor;
    return state.monitor;
}

int XformIndex(CmXformKind kind) { return static_cast<int>(kind); }

// Builds one of the held transforms from the current profiles, requiring
// the spaces its conversions hand it.
bool BuildHeld(CmXformKind kind) {
    CmState& state = State();
    CmXformRef& xform = state.xforms[XformIndex(kind)];
    // Answered before the mode is checked, so a transform built earlier still serves while
    // CmScopedMode has set another mode. After a profile change the slot must be freed first, or
    // the old transform stays.
    if (xform.IsBuilt())
        return true;
    if (state.mode != kCmProfiles)
        return false;
    EnsureProfiles();
    auto expect = [](const CmProfileRef& ref, int channels) {
        return ref.IsOpen() && SpaceChannels(ref.handle) == channels;
    };
    bool ok = false;
    switch (kind) {
    case CmXformKind::kSepToMonitor: {
        const CmProfileRef& sep = UsableSeparation();
        // The operands run from left to right: UsableMonitor must have filled state.monitor before
        // CmBuildXform reads it.
        ok = expect(sep, 4) && expect(UsableMonitor(), 3) && CmBuildXform(xform, sep, state.monitor);
        break;
    }
    case CmXformKind::kMonitorToSep: {
        const CmProfileRef& sep = UsableSeparation();
        ok = expect(UsableMonitor(), 3) && expect(sep, 4) && CmBuildXform(xform, state.monitor, sep);
        break;
    }
    case CmXformKind::kSepToComposite: {
        if (!(state.separation.IsOpen() && icc::colorSpace(state.separation.handle) == icc::kSpaceCmyk)) {
            // The default separation profile becomes the separation profile.
            if (!state.IsDefault(state.separation))
                state.CloseRef(state.separation);
            state.separation = state.defaultSeparation;
        }
        const int out = state.composite.IsOpen() ? SpaceChannels(state.composite.handle) : 0;
        ok = expect(state.separation, 4) && (out == 3 || out == 4) &&
             CmBuildXform(xform, state.separation, state.composite);
        break;
    }
    case CmXformKind::kCompositeToMonitor:
        ok = expect(state.composite, 4) && expect(UsableMonitor(), 3) &&
             CmBuildXform(xform, state.composite, state.monitor);
        break;
    case CmXformKind::kMonitorToComposite: {
        const int out = state.composite.IsOpen() ? SpaceChannels(state.composite.handle) : 0;
        ok = expect(UsableMonitor(), 3) && (out == 3 || out == 4) &&
             CmBuildXform(xform, state.monitor, state.composite);
        break;
    }
    case CmXformKind::kProof: {
        // With simulates at 1 an open composite profile is imitated, otherwise the separation
        // profile. The simulated profile sits in the middle of the chain with the monitor at both
        // ends, so the proof runs from RGB to RGB whatever space the middle has.
        const CmProfileRef& simulated =
            state.simulates == 1 && state.composite.IsOpen() ? state.composite
            : state.separation.IsOpen()                      ? state.separation
                                                             : state.defaultSeparation;
        ok = expect(UsableMonitor(), 3) && simulated.IsOpen() &&
             CmBuildProofXform(xform, state.monitor, simulated, state.monitor);
        break;
    }
    case CmXformKind::kMonitorToSixInks:
        ok = expect(UsableMonitor(), 3) && expect(state.sixInk, 6) && CmBuildXform(xform, state.monitor, state.sixInk);
        break;
    }
    if (!ok) {
        CmFreeXform(xform);
        return false;
    }
    return true;
}

// Colour management off after a failed display or separation transform.
void SwitchOff() {
    // The shutdown comes first so that no profile or transform stays open in a mode that does not
    // use it. The preference is written as well, because CmLoadSettings would otherwise bring the
    // failing mode back.
    CmShutdown();
    State().mode = kCmOff;
    SetPrefByName("ColorManage", "0");
}

// 128 becomes 128 * 65536 / 255 = 32896, while 255 would give 65536 and is held at 65535. Shifting
// the result right by 8 gives the byte back, so a second pass through ConvertOne starts from the
// same byte.
uint16_t WidenByte(uint8_t b) { return static_cast<uint16_t>(std::min<uint32_t>(b * 65536u / 255u, 65535u)); }

// One pixel through a transform of inChannels to outChannels, 16-bit in and
// out; false when the transform has another layout.
bool ConvertOne(const CmXformRef& xform, const uint16_t* in, int inChannels, uint16_t* out, int outChannels) {
    if (!xform.IsBuilt())
        return false;
    const CmState& state = State();
    // The slot is found again by its handle. A transform that is in none of the slots has no
    // recorded layout and passes unchecked, so its channels must match the counts the caller
    // gives.
    for (int k = 0; k < kXformCount; ++k) {
        if (state.xforms[k].handle == xform.handle &&
            (state.xformChannels[k].first != inChannels || state.xformChannels[k].second != outChannels))
            return false;
    }
    uint8_t src[6] = {};
    uint8_t dst[6] = {};
    for (int c = 0; c < inChannels; ++c)
        src[c] = static_cast<uint8_t>(in[c] >> 8);
    icc::apply(xform.handle, src, dst, 1);
    for (int c = 0; c < outChannels; ++c)
        out[c] = WidenByte(dst[c]);
    return true;
}

uint16_t ClampTo16(uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, 65535)); }

// Interpolates a table of `axes` input axes on the 9-point grid with
// `outputs` components per entry.
template <int axes, int outputs>
void TableLookup(const std::vector<uint16_t>& table, const uint16_t* in, uint16_t* out) {
    std::array<uint32_t, axes> index{};
    std::array<uint32_t, axes> offset{};
    for (int a = 0; a < axes; ++a) {
        // 12288 gives index 1 and offset 4096, halfway between grid points 1 and 2. 65535 is
        // pinned to the last point, 8, without an offset, so a full component uses the stored
        // entry exactly; 65534 gives index 7 and offset 8190.
        index[a] = in[a] == 65535 ? 8 : in[a] / kGridStep;
        offset[a] = index[a] == 8 ? 0 : in[a] - index[a] * kGridStep;
    }
    // Blends axis after axis, the last axis innermost; axes without an
    // offset take their grid entry alone.
    auto corner = [&](auto&& self, int axis, std::array<uint32_t, axes>& at, uint32_t* result) -> void {
        if (axis == axes) {
            // The first axis varies slowest: RGB at grid point (8, 0, 1) is entry (8 * 9 + 0) * 9
            // + 1 = 649, whose four inks start at value 2596.
            size_t entry = 0;
            for (int a = 0; a < axes; ++a)
                entry = entry * 9 + at[a];
            for (int c = 0; c < outputs; ++c)
                result[c] = table[entry * outputs + c];
            return;
        }
        // Leaving out the upper neighbour saves work and is also needed at index 8, where the next
        // grid point would lie outside the table.
        if (offset[axis] == 0) {
            self(self, axis + 1, at, result);
            return;
        }
        uint32_t low[outputs];
        uint32_t high[outputs];
        self(self, axis + 1, at, low);
        ++at[axis];
        self(self, axis + 1, at, high);
        --at[axis];
        // The weights add up to 8192, so the sum is at most 65535 * 8192 and fits 32 bits. Low
        // 1000 and high 3000 at offset 2048 give (1000 * 6144 + 3000 * 2048) >> 13 = 1500.
        for (int c = 0; c < outputs; ++c)
            result[c] = (low[c] * (kGridStep - offset[axis]) + high[c] * offset[axis]) >> 13;
    };
    uint32_t result[outputs];
    corner(corner, 0, index, result);
    for (int c = 0; c < outputs; ++c)
        out[c] = ClampTo16(result[c]);
}

}  // namespace colormanagement_detail


int CmGetMode() { return colormanagement_detail::State().mode; }

void CmSetMode(int mode) {
    colormanagement_detail::EnsureSettings();
    colormanagement_detail::CmState& state = colormanagement_detail::State();
    // Profiles and transforms belong to the mode they were opened in, so a change drops them and
    // later calls reopen what the new mode needs.
    if (state.mode != mode)
        CmShutdown();
    state.mode = mode;
}

// Swaps the mode without CmShutdown, so open profiles and built transforms survive the scope. The
// settings are not loaded here either.
CmScopedMode::CmScopedMode(int mode) : saved_(colormanagement_detail::State().mode) { colormanagement_detail::State().mode = mode; }

CmScopedMode::~CmScopedMode() { colormanagement_detail::State().mode = saved_; }

void CmLoadSettings() {
    colormanagement_detail::CmState& state = colormanagement_detail::State();
    // Set first so that a call to EnsureSettings during the load, for instance from the setup
    // hook, does not start the load again.
    state.settingsLoaded = true;
    CmShutdown();
    state.mode = colormanagement_detail::PrefInt("ColorManage", kCmTables);
    if (state.mode < kCmOff || state.mode > kCmDisplay)
        state.mode = kCmOff;
    state.compSimuSep = GetPrefBool("CompSimuSep");
    state.spotManaged = GetPrefValue("CMSpotColor") ? GetPrefBool("CMSpotColor") : true;
    state.simulates = colormanagement_detail::PrefInt("MonitorSimulates", 0);
    const int intent = colormanagement_detail::PrefInt("CMIntent", 1);
    // The preference counts from 0 and the state from 1, so the default preference 1 is held as 2.
    // Values outside 0 to 3 become 0, for which BuildThrough takes the intent from the header of
    // the first profile.
    state.intent = intent >= 0 && intent <= 3 ? intent + 1 : 0;
    colormanagement_detail::EnsureProfiles();
    if (colormanagement_detail::g_displayHooks.setup)
        colormanagement_detail::g_displayHooks.setup();
}

void ApplyColorManagementPrefs() {
    // The settings are read again only when the mode changed.
    if (GetPrefInteger("ColorManage") != CmGetMode())
        CmLoadSettings();
}

bool CmSpotColorsManaged() {
    colormanagement_detail::EnsureSettings();
    return colormanagement_detail::State().spotManaged;
}

int CmGetIntent() {
    colormanagement_detail::EnsureSettings();
    return colormanagement_detail::State().intent;
}

int CmGetMonitorSimulates() {
    colormanagement_detail::EnsureSettings();
    return colormanagement_detail::State().simulates;
}

void CmEnsureInitialised() {
    colormanagement_detail::CmState& state = colormanagement_detail::State();
    if (state.initialised)
        return;
    state.initialised = true;
    colormanagement_detail::ScanProfiles();
}

// The profile is opened just to read its description, class and colour space. This works in every
// mode, because it calls icc::open directly and not CmOpenProfile.
bool CmListProfile(const std::filesystem::path& file) {
    icc::Profile profile = icc::open(file);
    if (!profile)
        return false;
    colormanagement_detail::CmState& state = colormanagement_detail::State();
    CmProfileEntry entry{file, icc::description(profile), icc::deviceClass(profile), icc::colorSpace(profile)};
    icc::close(profile);
    if (entry.description.size() > 259)
        entry.description.resize(259);
    // The lists hold positions in state.profiles, so the index is taken before the entry is
    // appended. One profile can stand in several lists: a CMYK printer profile goes into lists 2
    // and 3, a monitor profile into 0 and 1.
    const auto index = static_cast<int32_t>(state.profiles.size());
    const bool monitor = entry.deviceClass == icc::kClassMonitor;
    const bool printer = entry.deviceClass == icc::kClassPrinter;
    if (monitor)
        state.lists[0].push_back(index);
    if (monitor || entry.deviceClass == icc::kClassScanner)
        state.lists[1].push_back(index);
    if (printer && (entry.colorSpace == icc::kSpaceRgb || entry.colorSpace == icc::kSpaceCmyk))
        state.lists[2].push_back(index);
    if (printer && (entry.colorSpace == icc::kSpaceCmyk || entry.colorSpace == icc::kSpaceSixInks))
        state.lists[3].push_back(index);
    state.profiles.push_back(std::move(entry));
    return true;
}

const std::vector<CmProfileEntry>& CmProfileList() { return colormanagement_detail::State().profiles; }

void CmClearProfileList() {
    colormanagement_detail::CmState& state = colormanagement_detail::State();
    // Marked as initialised so that the emptied list stays empty instead of being scanned by the
    // next CmEnsureInitialised.
    state.initialised = true;
    state.profiles.clear();
    for (auto& list : state.lists)
        list.clear();
}

void CmRescanProfileList() {
    CmClearProfileList();
    colormanagement_detail::ScanProfiles();
}

const std::vector<int32_t>& CmProfileIndexList(int list) {
    return colormanagement_detail::State().lists[static_cast<size_t>(std::clamp(list, 0, 3))];
}

int32_t CmFindProfileIndex(int list, const std::string& name) {
    const std::string setting = colormanagement_detail::PrefText(list == 0 ? "MonitorProfile" : "SeparationProfile");
    // Position 0 stands for the given name itself, and the listed profiles count from 1. A setting
    // that matches no listed description gives 0 as well.
    if (setting == name)
        return 0;
    if (list == 1 && CmSixInkProfile().IsOpen())
        return 0;
    CmEnsureInitialised();
    const colormanagement_detail::CmState& state = colormanagement_detail::State();
    const std::vector<int32_t>& indices = state.lists[list == 0 ? 0 : 3];
    for (size_t i = 0; i < indices.size(); ++i)
        if (state.profiles[static_cast<size_t>(indices[i])].description == setting)
            return static_cast<int32_t>(i + 1);
    return 0;
}

CmProfile CmOpenProfile(const std::filesystem::path& file) {
    return CmGetMode() == kCmProfiles ? icc::open(file) : nullptr;
}

CmProfile CmOpenProfile(const void* bytes, size_t size) {
    return CmGetMode() == kCmProfiles ? icc::open(bytes, size) : nullptr;
}

void CmCloseProfile(CmProfile profile) { icc::close(profile); }

bool CmOpenProfile(CmProfileRef& ref, const std::filesystem::path& file) {
    CmProfile handle = CmOpenProfile(file);
    ref = handle ? CmProfileRef{1, handle} : CmProfileRef{};
    return handle != nullptr;
}

bool CmOpenProfile(CmProfileRef& ref, const void* bytes, size_t size) {
    CmProfile handle = CmOpenProfile(bytes, size);
    ref = handle ? CmProfileRef{1, handle} : CmProfileRef{};
    return handle != nullptr;
}

void CmReleaseProfile(CmProfileRef& ref, bool force) {
    colormanagement_detail::CmState& state = colormanagement_detail::State();
    // A slot that shares a default handle just lets go of it. The slots that own the defaults need
    // force, since their own handle counts as default too; CloseRef then closes it unless another
    // slot still holds it.
    if (!force && state.IsDefault(ref)) {
        ref = {};
        return;
    }
    state.CloseRef(ref);
}

std::string CmProfileGetDesc(const CmProfileRef& ref) {
    return ref.IsOpen() ? icc::description(ref.handle) : std::string();
}

void CmProfileGetKind(const CmProfileRef& ref, int* deviceClass, int* space) {
    const uint32_t cls = ref.IsOpen() ? icc::deviceClass(ref.handle) : 0;
    const uint32_t sp = ref.IsOpen() ? icc::colorSpace(ref.handle) : 0;
    if (deviceClass)
        *deviceClass = cls == icc::kClassMonitor ? 0 : cls == icc::kClassScanner ? 1 : cls == icc::kClassPrinter ? 2 : -1;
    if (space)
        *space = sp == icc::kSpaceRgb ? 0 : sp == icc::kSpaceCmyk ? 1 : sp == icc::kSpaceSixInks ? 2 : -1;
}

bool CmProfileIsSpace(const CmProfileRef& ref, int space) {
    int have = -1;
    CmProfileGetKind(ref, nullptr, &have);
    return have >= 0 && have == space;
}

namespace colormanagement_detail {

// Records the layout of a transform just built in one of the held slots.
void NoteChannels(const CmXformRef& xform, int in, int out) {
    CmState& state = State();
    // Slots are told apart by address, so this has no effect for a transform kept outside the
    // state, and ConvertOne then has no layout to check.
    for (int k = 0; k < kXformCount; ++k)
        if (&state.xforms[k] == &xform)
            state.xformChannels[k] = {in, out};
}

bool BuildThrough(CmXformRef& xform, const std::vector<CmProfile>& profiles) {
    // Freed first, so a failure below leaves xform empty instead of holding the earlier transform.
    CmFreeXform(xform);
    if (CmGetMode() != kCmProfiles)
        return false;
    for (CmProfile p : profiles)
        if (!p)
            return false;
    const int in = SpaceChannels(profiles.front());
    const int out = SpaceChannels(profiles.back());
    if (in == 0 || out == 0)
        return false;
    int intent = CmGetIntent();
    if (intent < 1 || intent > 4)
        intent = icc::headerIntent(profiles.front());
    CmTransform handle = icc::create(profiles, intent, FormatOf(in), FormatOf(out));
    if (!handle)
        return false;
    xform = {1, handle};
    NoteChannels(xform, in, out);
    return true;
}

}  // namespace colormanagement_detail

bool CmBuildXform(CmXformRef& xform, const CmProfileRef& source, const CmProfileRef& destination) {
    if (!source.IsOpen() || !destination.IsOpen()) {
        CmFreeXform(xform);
        return false;
    }
    return colormanagement_detail::BuildThrough(xform, {source.handle, destination.handle});
}

bool CmBuildProofXform(CmXformRef& xform, const CmProfileRef& source, const CmProfileRef& simulated,
                       const CmProfileRef& destination) {
    if (!source.IsOpen() || !simulated.IsOpen() || !destination.IsOpen()) {
        CmFreeXform(xform);
        return false;
    }
    return colormanagement_detail::BuildThrough(xform, {source.handle, simulated.handle, destination.handle});
}

void CmFreeXform(CmXformRef& xform) {
    icc::free(xform.handle);
    colormanagement_detail::NoteChannels(xform, 0, 0);
    xform = {};
}

void CmShutdown() {
    colormanagement_detail::CmState& state = colormanagement_detail::State();
    // The sharing slots let go of default handles first, so the forced releases that follow find
    // no other holder and close them.
    CmReleaseProfile(state.monitor, false);
    CmReleaseProfile(state.composite, false);
    CmReleaseProfile(state.separation, false);
    CmReleaseProfile(state.sixInk, true);
    CmReleaseProfile(state.defaultMonitor, true);
    CmReleaseProfile(state.defaultSeparation, true);
    state.FreeTransforms();
}

CmProfileRef& CmMonitorProfile() { return colormanagement_detail::State().monitor; }
CmProfileRef& CmCompositeProfile() { return colormanagement_detail::State().composite; }
CmProfileRef& CmSeparationProfile() { return colormanagement_detail::State().separation; }
CmProfileRef& CmSixInkProfile() { return colormanagement_detail::State().sixInk; }
CmProfileRef& CmDefaultMonitorProfile() { return colormanagement_detail::State().defaultMonitor; }
CmProfileRef& CmDefaultSeparationProfile() { return colormanagement_detail::State().defaultSeparation; }

namespace colormanagement_detail {

bool SetProfile(CmProfileRef& slot, const std::filesystem::path& file, bool asDefault) {
    colormanagement_detail::EnsureSettings();
    CmProfileRef opened;
    // The new file is opened before anything is let go, so a failure leaves the old profile and
    // its transforms in use.
    if (!CmOpenProfile(opened, file))
        return false;
    CmState& state = State();
    state.FreeTransforms();
    // A default slot owns its handle. CmReleaseProfile without force would take that handle for a
    // shared one and drop it unclosed, hence CloseRef.
    if (asDefault)
        state.CloseRef(slot);
    else
        CmReleaseProfile(slot, false);
    slot = opened;
    return true;
}

}  // namespace colormanagement_detail

bool CmSetMonitorProfile(const std::filesystem::path& file) {
    return colormanagement_detail::SetProfile(colormanagement_detail::State().monitor, file, false);
}

bool CmSetSeparationProfile(const std::filesystem::path& file) {
    return colormanagement_detail::SetProfile(colormanagement_detail::State().separation, file, false);
}

bool CmSetCompositeProfile(const std::filesystem::path& file) {
    return colormanagement_detail::SetProfile(colormanagement_detail::State().composite, file, false);
}

bool CmSetSixInkProfile(const std::filesystem::path& file) {
    return colormanagement_detail::SetProfile(colormanagement_detail::State().sixInk, file, true);
}

const std::vector<uint8_t>& CmDefaultCmykProfileBytes() {
    // Read once per process; a failed read leaves the bytes empty and is not tried again. The
    // static vector keeps the returned reference valid for later calls.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> data;
        if (auto text = plat::readFile(plat::resourcesRoot() / "program/color/DefaultCMYK.icc",
                                        icc::kMaxProfileBytes))
            data.assign(text->begin(), text->end());
        return data;
    }();
    return bytes;
}

std::vector<uint8_t> CmMakeDefaultCmykProfile() {
    return icc::makeCmykProfile(kCmDefaultCmykName, CMYKToRGBRec, RGBToCMYKRec, 11, 17);
}

CmXformRef& CmGetXform(CmXformKind kind) { return colormanagement_detail::State().xforms[colormanagement_detail::XformIndex(kind)]; }

bool CmRebuildSepXform() {
    colormanagement_detail::CmState& state = colormanagement_detail::State();
    // BuildHeld returns early for a built slot, so the slot is freed to force a rebuild from the
    // present profiles. The record is cleared with it because its handle has just been freed.
    CmFreeXform(state.xforms[colormanagement_detail::XformIndex(CmXformKind::kMonitorToSep)]);
    state.sepRecord = {};
    if (!colormanagement_detail::BuildHeld(CmXformKind::kMonitorToSep))
        return false;
    state.sepRecord = {state.xforms[colormanagement_detail::XformIndex(CmXformKind::kMonitorToSep)].handle, 4};
    return true;
}

CmSeparationXform& CmGetSepXform() { return colormanagement_detail::State().sepRecord; }

bool CmCheckProfiles(const std::string& defaultMonitorName, const std::string& defaultSeparationName) {
    colormanagement_detail::EnsureSettings();
    colormanagement_detail::CmState& state = colormanagement_detail::State();
    CmXformRef& xform = state.xforms[colormanagement_detail::XformIndex(CmXformKind::kSepToMonitor)];
    CmFreeXform(xform);
    if (colormanagement_detail::BuildHeld(CmXformKind::kSepToMonitor))
        return true;
    colormanagement_detail::EnsureDefaults();
    auto attempt = [&](bool defaultMonitor, bool defaultSeparation) {
        const CmProfileRef& monitor = defaultMonitor ? state.defaultMonitor : state.monitor;
        const CmProfileRef& separation = defaultSeparation ? state.defaultSeparation : state.separation;
        // The build comes first because it rejects closed profiles, so the channel counts below
        // are asked of open handles.
        if (!CmBuildXform(xform, separation, monitor) || colormanagement_detail::SpaceChannels(monitor.handle) != 3 ||
            colormanagement_detail::SpaceChannels(separation.handle) != 4) {
            CmFreeXform(xform);
            return false;
        }
        if (defaultMonitor && state.monitor.handle != state.defaultMonitor.handle) {
            CmReleaseProfile(state.monitor, false);
            state.monitor = state.defaultMonitor;
        }
        if (defaultSeparation && state.separation.handle != state.defaultSeparation.handle) {
            CmReleaseProfile(state.separation, false);
            state.separation = state.defaultSeparation;
        }
        SetPrefByName("MonitorProfile", defaultMonitorName);
        SetPrefByName("SeparationProfile", defaultSeparationName);
        return true;
    };
    return attempt(true, false) || attempt(false, true) || attempt(true, true);
}

void CmXformCMYKToCMYK(const CmXformRef& xform, const uint16_t in[4], uint16_t out[4]) {
    // No ink stays no ink. A transform can map bare paper to a slight tint, which would then print
    // on empty areas.
    if ((in[0] | in[1] | in[2] | in[3]) == 0) {
        std::fill(out, out + 4, 0);
        return;
    }
    if (!colormanagement_detail::ConvertOne(xform, in, 4, out, 4))
        std::copy(in, in + 4, out);
}

void CmXformRGBToRGB(const CmXformRef& xform, const uint16_t in[3], uint16_t out[3]) {
    if (!colormanagement_detail::ConvertOne(xform, in, 3, out, 3))
        std::copy(in, in + 3, out);
}

void CmXformCMYKToRGBOrPlain(const CmXformRef& xform, const uint16_t cmyk[4], uint16_t rgb[3]) {
    if (!colormanagement_detail::ConvertOne(xform, cmyk, 4, rgb, 3))
        CMYKToRGBRec(cmyk, rgb);
}

void CmXformRGBToCMYKOrPlain(const CmXformRef& xform, const uint16_t rgb[3], uint16_t cmyk[4]) {
    if (!colormanagement_detail::ConvertOne(xform, rgb, 3, cmyk, 4))
        RGBToCMYKRec(rgb, cmyk);
}

void CmSeparationToMonitor(const uint16_t cmyk[4], uint16_t rgb[3]) {
    colormanagement_detail::EnsureSettings();
    // A failed build switches colour management off, also in the preference, and empties the
    // transform slots. The call below then finds no transform and uses CMYKToRGBRec, and later
    // calls do not try the build again.
    if (CmGetMode() == kCmProfiles && !colormanagement_detail::BuildHeld(CmXformKind::kSepToMonitor))
        colormanagement_detail::SwitchOff();
    CmXformCMYKToRGBOrPlain(CmGetXform(CmXformKind::kSepToMonitor), cmyk, rgb);
}

void CmMonitorToSeparation(const uint16_t rgb[3], uint16_t cmyk[4]) {
    colormanagement_detail::EnsureSettings();
    if (CmGetMode() == kCmProfiles && !colormanagement_detail::BuildHeld(CmXformKind::kMonitorToSep))
        colormanagement_detail::SwitchOff();
    CmXformRGBToCMYKOrPlain(CmGetXform(CmXformKind::kMonitorToSep), rgb, cmyk);
}

void CmEnsureProfiles() {
    colormanagement_detail::EnsureSettings();
    colormanagement_detail::EnsureProfiles();
    colormanagement_detail::UsableMonitor();
}

void CmCompositeToMonitor(const uint16_t cmyk[4], uint16_t rgb[3]) {
    colormanagement_detail::EnsureSettings();
    colormanagement_detail::EnsureProfiles();
    const CmProfileRef& composite = CmCompositeProfile();
    // A composite profile that is closed or not CMYK cannot take these four inks, so the
    // separation profile is used instead. If the composite transform cannot be built, the plain
    // formula answers and colour management stays on.
    if (composite.IsOpen() && icc::colorSpace(composite.handle) == icc::kSpaceCmyk) {
        CmEnsureCompositeXforms();
        CmXformCMYKToRGBOrPlain(CmGetXform(CmXformKind::kCompositeToMonitor), cmyk, rgb);
        return;
    }
    CmSeparationToMonitor(cmyk, rgb);
}

void CmRGBToDisplay(const uint16_t rgb[3], uint16_t display[3]) {
    colormanagement_detail::EnsureSettings();
    // The result starts as a copy, so a mode without a conversion below, or a proof that cannot be
    // built, shows the colour unchanged.
    std::copy(rgb, rgb + 3, display);
    const int mode = CmGetMode();
    if (CmGetMonitorSimulates() != 0) {
        if (mode == kCmTables) {
            uint16_t cmyk[4];
            CmTableRGBToCMYK(rgb, cmyk);
            CmTableCMYKToRGB(cmyk, display);
        } else if (mode == kCmProfiles || mode == kCmDisplay) {
            // BuildHeld builds nothing outside kCmProfiles, so in mode kCmDisplay the proof is
            // applied only when one is already held.
            if (colormanagement_detail::BuildHeld(CmXformKind::kProof))
                CmXformRGBToRGB(CmGetXform(CmXformKind::kProof), rgb, display);
        }
        return;
    }
    // The detour through CMYK brings the colour to the adjusted hook. When none is installed, the
    // two plain formulas undo each other and the colour comes back unchanged.
    if (mode == kCmBuiltIn) {
        uint16_t cmyk[4];
        RGBToCMYKRec(rgb, cmyk);
        ColorToDisplayRGB(cmyk, display);
    }
}

void OutputCmyk(const uint16_t in[4], uint16_t out[4]) {
    colormanagement_detail::EnsureSettings();
    std::copy(in, in + 4, out);
    colormanagement_detail::CmState& state = colormanagement_detail::State();
    if (!state.compSimuSep)
        return;
    if (!colormanagement_detail::BuildHeld(CmXformKind::kSepToComposite))
        return;
    const CmXformRef& xform = CmGetXform(CmXformKind::kSepToComposite);
    if (icc::colorSpace(state.composite.handle) == icc::kSpaceCmyk) {
        CmXformCMYKToCMYK(xform, in, out);
        return;
    }
    uint16_t rgb[3];
    if (!colormanagement_detail::ConvertOne(xform, in, 4, rgb, 3))
        return;
    // An RGB composite result is turned into inks by complement, with no black: RGB 65535, 0, 0
    // becomes CMYK 0, 65535, 65535, 0.
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint16_t>(65535 - rgb[c]);
    out[3] = 0;
}

void CmRGBToSixInks(uint8_t r, uint8_t g, uint8_t b, uint8_t out[6], bool enable) {
    std::fill(out, out + 6, 0);
    if (enable && CmGetMode() == kCmProfiles && CmSixInkProfile().IsOpen()) {
        CmEnsureSixInkXform();
        const CmXformRef& xform = CmGetXform(CmXformKind::kMonitorToSixInks);
        if (xform.IsBuilt()) {
            const uint8_t rgb[3] = {r, g, b};
            icc::apply(xform.handle, rgb, out, 1);
            return;
        }
    }
    SeparateRGBToInks(r, g, b, out, enable, nullptr);
}

bool CmRGBRowToSixInks(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint32_t count, uint8_t* const inks[6],
                       const CmXformRef& xform) {
    // The address test accepts just the held kMonitorToSixInks slot, which BuildHeld builds with 3
    // channels in and 6 out. Another transform could write a different number of planes.
    if (CmGetMode() != kCmProfiles || !xform.IsBuilt() ||
        &xform != &CmGetXform(CmXformKind::kMonitorToSixInks))
        return false;
    const uint8_t* in[3] = {r, g, b};
    icc::applyPlanes(xform.handle, in, inks, count);
    // The row is stored complemented, so a byte of 255 from the transform becomes 0.
    // CmRGBToSixInks returns the bytes as they come, so the two outputs must not be mixed.
    for (int c = 0; c < 6; ++c)
        for (uint32_t i = 0; i < count; ++i)
            inks[c][i] = static_cast<uint8_t>(255 - inks[c][i]);
    return true;
}

bool CmRGBRowToRGB(uint8_t* r, uint8_t* g, uint8_t* b, uint32_t count, const CmXformRef& xform) {
    if (CmGetMode() != kCmProfiles || !xform.IsBuilt())
        return false;
    const colormanagement_detail::CmState& state = colormanagement_detail::State();
    // A held transform must go from RGB to RGB, because it works in place on three planes; one
    // that takes CMYK would need a fourth.
    for (int k = 0; k < colormanagement_detail::kXformCount; ++k)
        if (state.xforms[k].handle == xform.handle && state.xformChannels[k] != std::pair<int, int>{3, 3})
            return false;
    uint8_t* planes[3] = {r, g, b};
    const uint8_t* in[3] = {r, g, b};
    icc::applyPlanes(xform.handle, in, planes, count);
    return true;
}

bool CmPrepareRGBComposite() {
    colormanagement_detail::EnsureSettings();
    const int mode = CmGetMode();
    if (mode != kCmProfiles && mode != kCmDisplay)
        return false;
    colormanagement_detail::EnsureProfiles();
    colormanagement_detail::CmState& state = colormanagement_detail::State();
    if (!state.composite.IsOpen() || icc::colorSpace(state.composite.handle) != icc::kSpaceRgb)
        return false;
    const CmProfileRef monitor = state.monitor;
    // The composite profile plays the monitor for the two builds below. BuildHeld calls
    // EnsureProfiles, which leaves open slots alone, so the swap holds until the slot is put back.
    state.monitor = state.composite;
    // A value other than 0 makes CmRGBToDisplay use the proof, and 2 rather than 1 makes the proof
    // imitate the separation profile.
    if (state.compSimuSep)
        state.simulates = 2;
    CmFreeXform(state.xforms[colormanagement_detail::XformIndex(CmXformKind::kProof)]);
    CmFreeXform(state.xforms[colormanagement_detail::XformIndex(CmXformKind::kSepToMonitor)]);
    colormanagement_detail::BuildHeld(CmXformKind::kProof);
    colormanagement_detail::BuildHeld(CmXformKind::kSepToMonitor);
    // The two transforms go on using the composite profile after this, so CmRestoreAfterPrint has
    // to rebuild them for the screen.
    state.monitor = monitor;
    return true;
}

void CmRestoreAfterPrint() {
    colormanagement_detail::CmState& state = colormanagement_detail::State();
    CmFreeXform(state.xforms[colormanagement_detail::XformIndex(CmXformKind::kProof)]);
    CmFreeXform(state.xforms[colormanagement_detail::XformIndex(CmXformKind::kSepToMonitor)]);
    colormanagement_detail::BuildHeld(CmXformKind::kProof);
    colormanagement_detail::BuildHeld(CmXformKind::kSepToMonitor);
}

void CmEnsureSixInkXform() {
    if (CmSixInkProfile().IsOpen())
        colormanagement_detail::BuildHeld(CmXformKind::kMonitorToSixInks);
}

void CmEnsureCompositeXforms() {
    colormanagement_detail::BuildHeld(CmXformKind::kCompositeToMonitor);
    colormanagement_detail::BuildHeld(CmXformKind::kMonitorToComposite);
}

bool CmSetTables(std::vector<uint16_t> rgbToCmyk, std::vector<uint16_t> cmykToRgb) {
    // Both sizes are tested before either table is stored, so the tables change as a pair.
    // CmHasTables looks at one table and relies on this, and TableLookup reads without bounds
    // checks.
    if (rgbToCmyk.size() != colormanagement_detail::kRgbTableSize || cmykToRgb.size() != colormanagement_detail::kCmykTableSize)
        return false;
    colormanagement_detail::State().rgbToCmyk = std::move(rgbToCmyk);
    colormanagement_detail::State().cmykToRgb = std::move(cmykToRgb);
    return true;
}

bool CmHasTables() { return !colormanagement_detail::State().rgbToCmyk.empty(); }

void CmTableRGBToCMYK(const uint16_t rgb[3], uint16_t cmyk[4]) {
    if (!CmHasTables()) {
        RGBToCMYKRec(rgb, cmyk);
        return;
    }
    colormanagement_detail::TableLookup<3, 4>(colormanagement_detail::State().rgbToCmyk, rgb, cmyk);
}

void CmTableCMYKToRGB(const uint16_t cmyk[4], uint16_t rgb[3]) {
    if (!CmHasTables()) {
        CMYKToRGBRec(cmyk, rgb);
        return;
    }
    colormanagement_detail::TableLookup<4, 3>(colormanagement_detail::State().cmykToRgb, cmyk, rgb);
}

void CmRgbToInks(const uint16_t rgb[3], uint16_t inks[4]) { CmTableRGBToCMYK(rgb, inks); }

void RGBToCMYKRec(const uint16_t rgb[3], uint16_t cmyk[4]) {
    // Greys go to black ink alone: 20000 in the three components gives K = 45535. Other colours
    // are complemented with no black, so no common part of the inks is moved to K.
    if (rgb[0] == rgb[1] && rgb[1] == rgb[2]) {
        cmyk[0] = cmyk[1] = cmyk[2] = 0;
        cmyk[3] = static_cast<uint16_t>(65535 - rgb[0]);
        return;
    }
    for (int c = 0; c < 3; ++c)
        cmyk[c] = static_cast<uint16_t>(65535 - rgb[c]);
    cmyk[3] = 0;
}

void CMYKToRGBRec(const uint16_t cmyk[4], uint16_t rgb[3]) {
    const int32_t k = cmyk[3];
    for (int c = 0; c < 3; ++c) {
        if (k == 0) {
            rgb[c] = static_cast<uint16_t>(65535 - cmyk[c]);
        } else {
            // Signed, because the inks can add up to more than the range: K 40000 with C 30000
            // gives -4465 and is held at 0, with C 10000 it gives 15535. Results of RGBToCMYKRec
            // come back as the original RGB.
            const int32_t v = 65535 - k - cmyk[c];
            rgb[c] = static_cast<uint16_t>(v > 0 ? v : 0);
        }
    }
}

void ColorToDisplayRGB(const uint16_t cmyk[4], uint16_t rgb[3]) {
    colormanagement_detail::EnsureSettings();
    switch (CmGetMode()) {
    case kCmTables:
        CmTableCMYKToRGB(cmyk, rgb);
        return;
    case kCmProfiles:
        if (CmGetMonitorSimulates() == 1)
            CmCompositeToMonitor(cmyk, rgb);
        else
            CmSeparationToMonitor(cmyk, rgb);
        return;
    default:
        if (colormanagement_detail::g_displayHooks.adjusted &&
            (CmGetMode() == kCmBuiltIn || CmGetMode() == kCmDisplay)) {
            colormanagement_detail::g_displayHooks.adjusted(cmyk, rgb);
            return;
        }
        CMYKToRGBRec(cmyk, rgb);
        return;
    }
}

// The setup hook is called by the next CmLoadSettings, not here, so hooks installed after the
// settings were loaded wait for the next load.
void CmSetDisplayHooks(const CmDisplayHooks& hooks) { colormanagement_detail::g_displayHooks = hooks; }

// Changes the state and not the preference, so the next CmLoadSettings puts the stored value back.
void CmSetMonitorSimulates(int value) { colormanagement_detail::State().simulates = value; }

}  // namespace iw
