/*
 * Keeps the colour settings in one runtime record and converts between RGB and CMYK. Two separate
 * paths use that record. Separations go from the stored profile paths through CmRebuildSepXform to
 * a transform kept in the record; the table conversions interpolate 16-bit values in the loaded
 * tables, or use fixed formulas when there are none. The profile list is filled by one scan of the
 * colour folders and supplies the fallback separation profile. Changing the mode or a profile
 * drops the transform, and only CmRebuildSepXform builds another.
 */
#include "Core/Other/ColorManagement.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "Core/Object/Runtime.h"
#include "platform/color.h"

namespace iw {

namespace icc = plat::icc;

namespace {

// 729 entries of four values make 2916, and 6561 entries of three make 19683. TableLookup does no
// bounds check of its own; it relies on CmSetTables refusing other sizes.
constexpr size_t kRgbTableSize = 9 * 9 * 9 * 4;
constexpr size_t kCmykTableSize = 9 * 9 * 9 * 9 * 3;
// Nine points span eight intervals. The step is a power of two, so a blend can divide by shifting
// 13 bits.
constexpr uint32_t kGridStep = 8192;

struct CmState : RuntimeState {
    // The tables start out empty, so conversions use the built-in formulas until CmSetTables
    // succeeds, even in this mode.
    int mode = kCmTables;
    bool initialised = false;
    std::vector<CmProfileEntry> profiles;
    std::filesystem::path monitorPath;      // empty: sRGB
    std::filesystem::path separationPath;   // empty: the default separation profile
    CmSeparationXform sepXform;
    std::vector<uint16_t> rgbToCmyk;
    std::vector<uint16_t> cmykToRgb;

    ~CmState() override { FreeTransforms(); }

    // Resets the record as well as freeing the handle, so no stale pointer or channel count is
    // left for CmGetSepXform to hand out.
    void FreeTransforms() {
        icc::free(sepXform.transform);
        sepXform = {};
    }
};

CmState& TheCmState() { return Runtime::Get().State<CmState>(); }

// The colour folders of the system: <dir>/color/icc for the user's data
// folder and each shared data folder.
std::vector<std::filesystem::path> ColorFolders() {
    std::vector<std::filesystem::path> folders;
    // HOME is consulted only when XDG_DATA_HOME is unset or empty; the two are never both
    // searched.
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home)
        folders.emplace_back(std::filesystem::path(home) / "color/icc");
    else if (const char* user = std::getenv("HOME"); user && *user)
        folders.emplace_back(std::filesystem::path(user) / ".local/share/color/icc");
    const char* shared = std::getenv("XDG_DATA_DIRS");
    std::stringstream dirs(shared && *shared ? shared : "/usr/local/share:/usr/share");
    std::string dir;
    // Empty parts, as in "/a::/b", are skipped; they would otherwise turn into a path relative to
    // the working directory.
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty())
            folders.emplace_back(std::filesystem::path(dir) / "color/icc");
    return folders;
}

void ScanProfiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& folder : ColorFolders()) {
        std::error_code ec;
        // The error code replaces exceptions: a folder that is missing or cannot be read ends its
        // own loop, and the scan goes on with the next folder.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // The comparison is exact, so a mixed-case extension such as ".Icc" is passed over.
            const auto ext = it->path().extension().string();
            if (it->is_regular_file(ec) && (ext == ".icc" || ext == ".icm" || ext == ".ICC" || ext == ".ICM"))
                files.push_back(it->path());
        }
    }
    // Directory iteration has no defined order. Sorting makes the list repeatable, and with it the
    // profile that DefaultSeparationPath picks first.
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        CmListProfile(file);
}

// The path of the default separation profile: the first CMYK printer
// profile of the list; empty when there is none.
std::filesystem::path DefaultSeparationPath() {
    CmEnsureInitialised();
    for (const CmProfileEntry& entry : TheCmState().profiles)
        if (entry.deviceClass == icc::kClassPrinter && entry.colorSpace == icc::kSpaceCmyk)
            return entry.path;
    return {};
}

// Opens the profile at path for the header test of a setter.
bool IsProfile(const std::filesystem::path& file, uint32_t* space) {
    icc::Profile profile = icc::open(file);
    if (!profile)
        return false;
    *space = icc::colorSpace(profile);
    icc::close(profile);
    return true;
}

// Narrows a blended value to 16 bits, with 65535 as the ceiling.
uint16_t ClampTo16(uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, 65535)); }

// Interpolates a table of `axes` input axes on the 9-point grid with
// `outputs` components per entry.
template <int axes, int outputs>
void TableLookup(const std::vector<uint16_t>& table, const uint16_t* in, uint16_t* out) {
    std::array<uint32_t, axes> index{};
    std::array<uint32_t, axes> offset{};
    for (int a = 0; a < axes; ++a) {
        // The top grid point is 65535, not 65536, and 65535 / 8192 gives 7, so full scale is sent
        // to index 8 by hand. An input of 12288 gives index 1 and offset 4096, halfway to the next
        // point.
        index[a] = in[a] == 65535 ? 8 : in[a] / kGridStep;
        offset[a] = index[a] == 8 ? 0 : in[a] - index[a] * kGridStep;
    }
    // Blends axis after axis, the last axis innermost; axes without an
    // offset take their grid entry alone.
    auto corner = [&](auto&& self, int axis, std::array<uint32_t, axes>& at, uint32_t* result) -> void {
        if (axis == axes) {
            // Reads the position as a base-9 number, first axis most significant: RGB grid indices
            // 1, 2, 3 give entry 1 x 81 + 2 x 9 + 3 = 102, whose four inks start at element 408.
            size_t entry = 0;
            for (int a = 0; a < axes; ++a)
                entry = entry * 9 + at[a];
            for (int c = 0; c < outputs; ++c)
                result[c] = table[entry * outputs + c];
            return;
        }
        if (offset[axis] == 0) {
            self(self, axis + 1, at, result);
            return;
        }
        uint32_t low[outputs];
        uint32_t high[outputs];
        self(self, axis + 1, at, low);
        // Cannot leave the grid: index 8 has offset 0 and returned above, so the index here is at
        // most 7. It must be restored afterwards because the outer axes share the same array.
        ++at[axis];
        self(self, axis + 1, at, high);
        --at[axis];
        // The weights add up to 8192, so the result stays between the two corners, and 65535 x
        // 8192 still fits in 32 bits. With low 1000, high 3000 and offset 4096 the result is 2000.
        for (int c = 0; c < outputs; ++c)
            result[c] = (low[c] * (kGridStep - offset[axis]) + high[c] * offset[axis]) >> 13;
    };
    uint32_t result[outputs];
    corner(corner, 0, index, result);
    for (int c = 0; c < outputs; ++c)
        out[c] = ClampTo16(result[c]);
}

}  // namespace

int CmGetMode() { return TheCmState().mode; }

void CmSetMode(int mode) {
    CmState& state = TheCmState();
    // Setting the mode already in force keeps the transform.
    if (state.mode != mode)
        CmShutdown();
    state.mode = mode;
}

void CmEnsureInitialised() {
    CmState& state = TheCmState();
    if (state.initialised)
        return;
    // Set whatever the scan finds, so a system without profiles is not searched again on each
    // call.
    state.initialised = true;
    ScanProfiles();
}

// Appends without looking for duplicates and without starting the scan, so files listed before
// CmEnsureInitialised come ahead of the scanned ones.
bool CmListProfile(const std::filesystem::path& file) {
    icc::Profile profile = icc::open(file);
    if (!profile)
        return false;
    TheCmState().profiles.push_back({file, icc::description(profile), icc::deviceClass(profile), icc::colorSpace(profile)});
    icc::close(profile);
    return true;
}

const std::vector<CmProfileEntry>& CmProfileList() { return TheCmState().profiles; }

void CmClearProfileList() {
    // Marking the list as initialised leaves it under the caller's control: from here on only
    // CmListProfile adds entries, and DefaultSeparationPath chooses among those.
    TheCmState().initialised = true;
    TheCmState().profiles.clear();
}

CmProfile CmOpenProfile(const std::filesystem::path& file) {
    // The mode restricts only these two openers. Listing, setting and rebuilding open files
    // directly and so work in every mode.
    return CmGetMode() == kCmProfiles ? icc::open(file) : nullptr;
}

CmProfile CmOpenProfile(const void* bytes, size_t size) {
    return CmGetMode() == kCmProfiles ? icc::open(bytes, size) : nullptr;
}

void CmCloseProfile(CmProfile profile) { icc::close(profile); }

bool CmSetMonitorProfile(const std::filesystem::path& file) {
    uint32_t space = 0;
    if (!IsProfile(file, &space))
        return false;
    // Only the path is stored, and the file is opened again at the next rebuild. The test comes
    // first, so a refused file leaves the current transform in place.
    TheCmState().FreeTransforms();
    TheCmState().monitorPath = file;
    return true;
}

bool CmSetSeparationProfile(const std::filesystem::path& file) {
    uint32_t space = 0;
    if (!IsProfile(file, &space))
        return false;
    // The colour space is not judged here; CmRebuildSepXform turns to the default profile if this
    // one is neither CMYK nor RGB.
    TheCmState().FreeTransforms();
    TheCmState().separationPath = file;
    return true;
}

bool CmRebuildSepXform() {
    CmState& state = TheCmState();
    // Freed before anything can fail, so a failed rebuild leaves a null transform and zero
    // channels rather than the old result.
    state.FreeTransforms();
    icc::Profile monitor = state.monitorPath.empty() ? icc::openSRGB() : icc::open(state.monitorPath);
    icc::Profile separation = state.separationPath.empty() ? nullptr : icc::open(state.separationPath);
    if (separation && icc::colorSpace(separation) != icc::kSpaceCmyk && icc::colorSpace(separation) != icc::kSpaceRgb) {
        icc::close(separation);
        separation = nullptr;
    }
    // Reached when no path is set, the file no longer opens, or its colour space was rejected
    // above.
    if (!separation) {
        const auto fallback = DefaultSeparationPath();
        if (!fallback.empty())
            separation = icc::open(fallback);
    }
    if (monitor && separation && icc::colorSpace(monitor) == icc::kSpaceRgb) {
        const bool cmyk = icc::colorSpace(separation) == icc::kSpaceCmyk;
        state.sepXform.transform = icc::create({monitor, separation}, 2, icc::Format::Rgb8,
                                               cmyk ? icc::Format::Cmyk8 : icc::Format::Rgb8);
        // The channel count tells the caller how many bytes each output pixel takes: 4 for CMYK, 3
        // for RGB, 0 without a transform.
        state.sepXform.channels = state.sepXform.transform ? (cmyk ? 4 : 3) : 0;
    }
    // The profile handles belong to this call alone; only the transform outlives it.
    icc::close(monitor);
    icc::close(separation);
    return state.sepXform.transform != nullptr;
}

// Refers to the live record and builds nothing. A transform handle copied from it is invalid after
// a rebuild, a profile or mode change, or CmShutdown.
CmSeparationXform& CmGetSepXform() { return TheCmState().sepXform; }

// The mode, profile paths, profile list and tables all survive, so CmRebuildSepXform can work from
// the same settings.
void CmShutdown() { TheCmState().FreeTransforms(); }

bool CmSetTables(std::vector<uint16_t> rgbToCmyk, std::vector<uint16_t> cmykToRgb) {
    // Both sizes are checked before either table is moved, so a refusal keeps the old pair intact.
    if (rgbToCmyk.size() != kRgbTableSize || cmykToRgb.size() != kCmykTableSize)
        return false;
    TheCmState().rgbToCmyk = std::move(rgbToCmyk);
    TheCmState().cmykToRgb = std::move(cmykToRgb);
    return true;
}

// Testing one table is enough because CmSetTables replaces both together.
bool CmHasTables() { return !TheCmState().rgbToCmyk.empty(); }

void CmTableRGBToCMYK(const uint16_t rgb[3], uint16_t cmyk[4]) {
    // Loaded tables decide the path here, not the current mode.
    if (!CmHasTables()) {
        RGBToCMYKRec(rgb, cmyk);
        return;
    }
    TableLookup<3, 4>(TheCmState().rgbToCmyk, rgb, cmyk);
}

void CmTableCMYKToRGB(const uint16_t cmyk[4], uint16_t rgb[3]) {
    if (!CmHasTables()) {
        CMYKToRGBRec(cmyk, rgb);
        return;
    }
    TableLookup<4, 3>(TheCmState().cmykToRgb, cmyk, rgb);
}

void CmRgbToInks(const uint16_t rgb[3], uint16_t inks[4]) { CmTableRGBToCMYK(rgb, inks); }

void RGBToCMYKRec(const uint16_t rgb[3], uint16_t cmyk[4]) {
    // Grey uses black ink alone: 20000 in all three gives K = 45535 and no C, M or Y.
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
            // Signed arithmetic is needed because heavy ink can go below zero: K = 40000 with C =
            // 30000 gives -4465, which becomes 0.
            const int32_t v = 65535 - k - cmyk[c];
            rgb[c] = static_cast<uint16_t>(v > 0 ? v : 0);
        }
    }
}

}  // namespace iw
