// Display colour management: the adjusted conversion of mode 1, the colour
// values, the set-up from the preferences with its fallbacks, and the two
// table files, checked against Little CMS's own calculator (transicc).

#include "Win/Framework/DisplayColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/Prefs.h"
#include "platform/sys.h"
#include "support/CommandTestDocument.h"
#include "support/ExternalTool.h"

namespace iw {
namespace {

namespace fs = std::filesystem;

// Gives the stored text of a preference, or an empty string when it has no value. Most tests here
// set preferences by name, call CmLoadSettings, then check the mode in force, the text left in the
// preferences and a converted colour. A fallback has to show in the first two alike.
std::string PrefTextOf(const char* name) {
    MString* v = GetPrefValue(name);
    return v ? v->GetString() : std::string();
}

// A file that can't be opened reads as an empty string, the same as an empty file, so callers that
// care check the size or the existence themselves.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next call reads it. Truncating matters when a shorter variant replaces a longer file.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The entry counts 16-bit values, not bytes, and must lie inside the string. The casts to uint8_t
// keep a char of 0x80 or more from being sign-extended: bytes 0x34 0x12 give 0x1234.
uint16_t LittleEndianAt(const std::string& bytes, size_t entry) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[entry * 2]) |
                                 static_cast<uint8_t>(bytes[entry * 2 + 1]) << 8);
}

// A copy of a profile with its header's device class (offset 12) and colour
// space (offset 16) replaced: profiles of a known kind for the lists and the
// six-colour rules.
fs::path PatchedProfile(const fs::path& source, const fs::path& target, const char* deviceClass, const char* space) {
    std::string bytes = ReadBytes(source);
    // An ICC header is 128 bytes long, so a shorter source is no profile. The empty path returned
    // for it also keeps both replacements within the string.
    if (bytes.size() < 128)
        return {};
    // A null argument leaves its field as it is. Four bytes replace four, so the length and the
    // offsets in the profile's tag table stay valid.
    if (deviceClass)
        bytes.replace(12, 4, deviceClass, 4);
    if (space)
        bytes.replace(16, 4, space, 4);
    WriteBytes(target, bytes);
    return target;
}

// Put in place of the library's start; the tests that install it expect the start to count as
// failed.
int FailingStart() { return 1; }

class DisplayColorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first because it clears what the following calls set up. Tests that
        // reset again in mid-run load the lists again too.
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        InstallDisplayColorManagement();
        SetCmLibraryStartForTest(nullptr);
        // The process number keeps test programs running at the same time apart; a folder left
        // under the same number is emptied first.
        scratch_ = fs::temp_directory_path() / ("iw-displaycolor-" + std::to_string(::getpid()));
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
    }
    void TearDown() override {
        // Done here rather than in the tests, so that a failing start is withdrawn even when an
        // ASSERT ends a test early.
        SetCmLibraryStartForTest(nullptr);
        CmSetDisplayHooks({});
        Runtime::Get().Reset();
        std::error_code ec;
        fs::remove_all(scratch_, ec);
        // The table files have to go as well: the read-back test leaves a changed entry in one,
        // which the next start in mode 2 would take as it is.
        fs::remove(CmykTablePath(), ec);
        fs::remove(RgbTablePath(), ec);
    }
    // Setting the preference alone does not change the conversion; the table has to be loaded
    // again from the text.
    static void SetAdjust(const char* name, const char* value) {
        SetPrefByName(name, value);
        LoadColorAdjustTable();
    }
    // Takes cyan, magenta, yellow and black from 0 to 65535 and calls the adjusted conversion
    // directly, whatever the mode in force.
    static std::array<uint16_t, 3> Adjusted(std::array<uint16_t, 4> cmyk) {
        std::array<uint16_t, 3> rgb{};
        AdjustedCMYKToRGB(cmyk.data(), rgb.data());
        return rgb;
    }
    fs::path scratch_;
};

const char* const kAdjustKeys[] = {"ColorAdjustCyan", "ColorAdjustMagenta", "ColorAdjustYellow", "ColorAdjustRed",
                                   "ColorAdjustGreen", "ColorAdjustBlue", "ColorAdjustBlack"};

// With all seven colours set to the same odd value, any weight given to them would tint the
// result. Paper and pure black hold no coloured ink, so both must come out exact.
TEST_F(DisplayColorTest, AdjustedPaperAndBlackIgnoreTheTables) {
    for (const char* key : kAdjustKeys)
        SetAdjust(key, "0.3 0.6 0.9");
    EXPECT_EQ(Adjusted({0, 0, 0, 0}), (std::array<uint16_t, 3>{65535, 65535, 65535}));
    EXPECT_EQ(Adjusted({0, 0, 0, 65535}), (std::array<uint16_t, 3>{0, 0, 0}));
}

// Each pure ink and each overlap shows its own "ColorAdjust..." colour:
// 65535 - ((65535 - t) x 65535 >> 16), within 1 of t, the other tables
// unused.
TEST_F(DisplayColorTest, AdjustedInksShowTheirAdjustColour) {
    struct Case {
        std::array<uint16_t, 4> cmyk;
        const char* key;
    };
    const Case cases[] = {
        {{65535, 0, 0, 0}, "ColorAdjustCyan"},     {{0, 65535, 0, 0}, "ColorAdjustMagenta"},
        {{0, 0, 65535, 0}, "ColorAdjustYellow"},   {{0, 65535, 65535, 0}, "ColorAdjustRed"},
        {{65535, 0, 65535, 0}, "ColorAdjustGreen"}, {{65535, 65535, 0, 0}, "ColorAdjustBlue"},
        {{65535, 65535, 65535, 0}, "ColorAdjustBlack"},
    };
    // A fixed seed gives the same garbage on every run, so a failure can be repeated.
    uint32_t seed = 91;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The other tables hold seeded garbage: they must not matter.
        for (const char* key : kAdjustKeys) {
            // Compared as strings, since comparing the two pointers would depend on whether equal
            // literals share an address.
            if (std::string(key) == c.key)
                continue;
            std::ostringstream text;
            for (int i = 0; i < 3; ++i) {
                // Unsigned arithmetic wraps by definition, which this generator relies on. The
                // upper bits are used, giving values from 0.000 to 0.999.
                seed = seed * 1103515245u + 12345u;
                text << ((seed >> 16) % 1000) / 1000.0 << ' ';
            }
            SetAdjust(key, text.str().c_str());
        }
        SetAdjust(c.key, "0.007 0.626 0.775");
        // Fetched after the last SetAdjust, so the values read are those the conversion uses.
        const uint16_t* table = ColorAdjustTable();
        const auto rgb = Adjusted(c.cmyk);
        // The loop variable refers into the array, so the subtraction gives the case's position.
        // The cases stand in the table's order: green is number 4 and has entries 12 to 14.
        const size_t index = static_cast<size_t>(&c - cases);
        for (int ch = 0; ch < 3; ++ch) {
            const uint16_t t = table[index * 3 + ch];
            // For t = 459, 65535 - 459 is 65076; times 65535 and shifted it is 65075, so the
            // channel shows 460. The cast is needed because 65535 x 65535 fits 32 unsigned bits
            // but not a signed int.
            EXPECT_EQ(rgb[ch], 65535 - ((static_cast<uint32_t>(65535 - t) * 65535) >> 16)) << ch;
            const double wanted = std::array<double, 3>{0.007, 0.626, 0.775}[ch] * 65535;
            // The tolerance covers one step lost in the shift and half a step of rounding in the
            // table: 0.007 x 65535 is 458.745, and a shown 460 is 1.255 away.
            EXPECT_NEAR(rgb[ch], wanted, 1.5) << ch;
        }
    }
}

// Half black alone takes 32768 off each channel and leaves 32767. With every ink full the
// darkening exceeds what is left, and without a floor at zero an unsigned result would wrap round
// to a bright colour.
TEST_F(DisplayColorTest, AdjustedBlackDarkensAndNeverGoesBelowZero) {
    const auto half = Adjusted({0, 0, 0, 32768});
    for (uint16_t v : half)
        EXPECT_EQ(v, 65535 - 32768);
    EXPECT_EQ(Adjusted({65535, 65535, 65535, 65535}), (std::array<uint16_t, 3>{0, 0, 0}));
}

TEST_F(DisplayColorTest, ModeSwitchReachesTheAdjustedConversionInModesOneAndFour) {
    SetAdjust("ColorAdjustCyan", "0.25 0.5 0.75");
    for (int mode : {kCmBuiltIn, kCmDisplay}) {
        SetPrefByName("ColorManage", std::to_string(mode));
        CmLoadSettings();
        // Stops here if the start lowered the mode, since the colours below would then come from
        // another conversion.
        ASSERT_EQ(CmGetMode(), mode);
        const uint16_t cyan[4] = {65535, 0, 0, 0};
        uint16_t rgb[3];
        ColorToDisplayRGB(cyan, rgb);
        EXPECT_NEAR(rgb[0], 0.25 * 65535, 1.5);
        EXPECT_NEAR(rgb[1], 0.5 * 65535, 1.5);
        EXPECT_NEAR(rgb[2], 0.75 * 65535, 1.5);
    }
    // Mode 0 keeps the plain formula.
    SetPrefByName("ColorManage", "0");
    CmLoadSettings();
    const uint16_t cyan[4] = {65535, 0, 0, 0};
    uint16_t rgb[3];
    ColorToDisplayRGB(cyan, rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 65535);
}

// Red is in the lowest byte: 0x123456 widens to 0x5656, 0x3434, 0x1212 and narrows back to itself.
// The factor 257 repeats the byte, so 0xFF reaches 65535 exactly.
TEST_F(DisplayColorTest, ColourValuesWidenBy257AndNarrowToHighBytes) {
    const uint32_t values[] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0x80017F};
    for (uint32_t value : values) {
        uint16_t rgb[3];
        RGB24ToRGB48(value, rgb);
        EXPECT_EQ(rgb[0], (value & 0xFF) * 257);
        EXPECT_EQ(rgb[1], ((value >> 8) & 0xFF) * 257);
        EXPECT_EQ(rgb[2], ((value >> 16) & 0xFF) * 257);
        EXPECT_EQ(ColorRefFromRGB48(rgb), value);
    }
    // High bytes, never the palette-relative bit.
    const uint16_t rgb[3] = {0x12FF, 0xAB00, 0xFFFF};
    // The low bytes are cut off, not rounded: 0x12FF gives 0x12, where rounding would give 0x13.
    EXPECT_EQ(ColorRefFromRGB48(rgb), 0xFFAB12u);
    EXPECT_EQ(ColorRefFromRGB48(rgb) & 0x02000000u, 0u);
}

// Both files deleted, a start in mode 2 builds them through the profiles:
// exact sizes, little-endian, checked against transicc on the grid, and
// read back unchanged by the next start.
TEST_F(DisplayColorTest, TablesAreBuiltWrittenAndReadBack) {
    const fs::path cmykPath = CmykTablePath(), rgbPath = RgbTablePath();
    ASSERT_FALSE(cmykPath.empty());
    // Removed before the start, so that the files found afterwards can only have been built by it.
    fs::remove(cmykPath);
    fs::remove(rgbPath);
    SetPrefByName("ColorManage", "2");
    CmLoadSettings();
    EXPECT_EQ(CmGetMode(), kCmTables);
    EXPECT_EQ(PrefTextOf("ColorManage"), "2");
    ASSERT_TRUE(fs::exists(cmykPath));
    ASSERT_TRUE(fs::exists(rgbPath));
    // Nine steps for each of four inks make 6561 grid points, each with three values of two bytes:
    // 6561 x 6 = 39366.
    EXPECT_EQ(fs::file_size(cmykPath), 39366u);
    EXPECT_EQ(fs::file_size(rgbPath), 5832u);
    EXPECT_TRUE(CmHasTables());
    const std::string cmyk = ReadBytes(cmykPath), rgb = ReadBytes(rgbPath);
    // Paper white and full black.
    EXPECT_GE(LittleEndianAt(cmyk, 0), 0xFE00);
    // Black ink varies fastest and cyan slowest. All four at step 8 is point 6560, the last one,
    // and its red value is entry 19680.
    const size_t black = static_cast<size_t>((((8 * 9 + 8) * 9 + 8) * 9 + 8) * 3);
    EXPECT_LE(LittleEndianAt(cmyk, black), 0x2000);

    // Without the tool only this comparison is left out; the read-back check below still runs.
    if (test::ToolAvailable("transicc")) {
        const fs::path profile = plat::resourcesRoot() / "program/color/DefaultCMYK.icc";
        // Seeded grid points, corners among them.
        std::vector<std::array<int, 4>> points = {{0, 0, 0, 0}, {8, 0, 0, 0}, {0, 8, 8, 0}, {8, 8, 8, 8}};
        uint32_t seed = 124;
        for (int i = 0; i < 40; ++i) {
            std::array<int, 4> p{};
            for (int& v : p) {
                seed = seed * 1103515245u + 12345u;
                v = static_cast<int>((seed >> 16) % 9);
            }
            points.push_back(p);
        }
        // Turns a grid step into the high byte of its 16-bit level. Step 4 is 32768, so 128; step
        // 8 would be 65536, one too many for 16 bits, and is capped to give 255.
        auto high = [](int i) { return std::min(i * 8192, 65535) >> 8; };
        std::ostringstream input;
        for (const auto& p : points)
            input << high(p[0]) * 100.0 / 255 << ' ' << high(p[1]) * 100.0 / 255 << ' ' << high(p[2]) * 100.0 / 255
                  << ' ' << high(p[3]) * 100.0 / 255 << '\n';
        // Relative colorimetric intent into the tool's built-in sRGB, with terse output so that
        // only numbers have to be read. The quotes keep the shell from expanding the star.
        const auto output = test::RunTool("transicc -n -t1 -i " + profile.string() + " -o '*sRGB'", input.str());
        ASSERT_TRUE(output.has_value());
        std::istringstream lines(*output);
        for (const auto& p : points) {
            // Must follow the same order as the table: point {0, 8, 8, 0} is 720, so its three
            // values start at entry 2160.
            const size_t entry = static_cast<size_t>(((p[0] * 9 + p[1]) * 9 + p[2]) * 9 + p[3]) * 3;
            for (int ch = 0; ch < 3; ++ch) {
                double value = 0;
                // Line breaks are skipped as blanks, so the output must hold exactly three numbers
                // per point, in input order; one too few would shift all later comparisons.
                ASSERT_TRUE(lines >> value);
                const double byte = LittleEndianAt(cmyk, entry + static_cast<size_t>(ch)) * 255.0 / 65536.0;
                // The 8-bit transform's precalculated link strays up to 2
                // in the deep shadows, where the float calculator is exact.
                EXPECT_NEAR(byte, value, value < 16 ? 2.0 : 1.0) << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << p[3] << " ch " << ch;
            }
        }
    }

    // The next start reads the files as they are: a changed entry stays.
    std::string changed = cmyk;
    // These are the two bytes of the first entry, the red of bare paper, now 0x1234. The size is
    // unchanged, so the file still counts as valid.
    changed[0] = 0x34;
    changed[1] = 0x12;
    WriteBytes(cmykPath, changed);
    // Drops what the first start loaded, so the next one has to go to the files.
    Runtime::Get().Reset();
    test::LoadEnglishLists();
    SetPrefByName("ColorManage", "2");
    CmLoadSettings();
    EXPECT_EQ(ReadBytes(cmykPath), changed);
    EXPECT_EQ(ReadBytes(rgbPath), rgb);
    const uint16_t paper[4] = {0, 0, 0, 0};
    uint16_t shown[3];
    ColorToDisplayRGB(paper, shown);
    // A table rebuilt from the profile would give at least 0xFE00 here, so 0x1234 can only come
    // from the changed file.
    EXPECT_EQ(shown[0], 0x1234);
}

// A table file of any other size is rebuilt, never taken in part.
TEST_F(DisplayColorTest, TableFilesOfTheWrongSizeAreRebuilt) {
    // Builds the reference copies; the rebuilt files below must match them byte for byte.
    ASSERT_TRUE(LoadOrBuildCMYKTable(true));
    ASSERT_TRUE(LoadOrBuildRGBTable(true));
    const std::string good = ReadBytes(CmykTablePath());
    const std::string goodRgb = ReadBytes(RgbTablePath());
    // Far too short, one byte short, one byte long and empty: the near misses catch a check that
    // only asks for enough bytes, or for any at all.
    const std::string variants[] = {std::string(100, '\x55'), good.substr(0, good.size() - 1), good + "x",
                                    std::string()};
    for (const std::string& bad : variants) {
        SCOPED_TRACE(bad.size());
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        WriteBytes(CmykTablePath(), bad);
        // Cutting at 5831 leaves the long variants one byte short of the RGB table's 5832, so this
        // file too is tried with a near miss.
        WriteBytes(RgbTablePath(), bad.substr(0, std::min<size_t>(bad.size(), 5831)));
        SetPrefByName("ColorManage", "2");
        CmLoadSettings();
        EXPECT_EQ(CmGetMode(), kCmTables);
        EXPECT_EQ(ReadBytes(CmykTablePath()), good);
        EXPECT_EQ(ReadBytes(RgbTablePath()), goodRgb);
    }
}

TEST_F(DisplayColorTest, ALibraryThatCannotStartLowersTheMode) {
    // Mode 2 can start from existing table files, so they must be gone for it to need the library.
    fs::remove(CmykTablePath());
    fs::remove(RgbTablePath());
    SetCmLibraryStartForTest(FailingStart);
    for (const char* mode : {"2", "3", "4"}) {
        SCOPED_TRACE(mode);
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        SetPrefByName("ColorManage", mode);
        CmLoadSettings();
        EXPECT_EQ(CmGetMode(), kCmOff);
        // The lowered mode is written back to the preferences, and it goes straight to 0, not to
        // the built-in mode 1.
        EXPECT_EQ(PrefTextOf("ColorManage"), "0");
        EXPECT_FALSE(fs::exists(CmykTablePath()));
        // Display conversions still give a colour: the plain one.
        const uint16_t cyan[4] = {65535, 0, 0, 0};
        uint16_t rgb[3];
        ColorToDisplayRGB(cyan, rgb);
        EXPECT_EQ(rgb[0], 0);
        EXPECT_EQ(rgb[2], 65535);
    }
}

TEST_F(DisplayColorTest, ProfilesThatDoNotOpenFallBackAndAreStored) {
    const fs::path junk = scratch_ / "junk.icc";
    // Longer than an ICC header, so the content and not the length makes it fail to open.
    WriteBytes(junk, std::string(300, 'j'));
    SetPrefByName("MonitorProfile", junk.string());
    SetPrefByName("CompositeProfile", "No such profile");
    SetPrefByName("SeparationProfile", (scratch_ / "missing.icc").string());
    SetPrefByName("ImageProfile", "Nothing here");
    SetPrefByName("ColorManage", "3");
    CmLoadSettings();
    // Four bad profiles do not lower the mode, because each has a fallback: the default one for
    // monitor, composite and separation, and none at all for images.
    EXPECT_EQ(CmGetMode(), kCmProfiles);
    EXPECT_TRUE(CmProfilesReady());
    EXPECT_EQ(PrefTextOf("MonitorProfile"), "Default");
    EXPECT_EQ(PrefTextOf("CompositeProfile"), "Default (CMYK)");
    EXPECT_EQ(PrefTextOf("SeparationProfile"), "Default (CMYK)");
    EXPECT_EQ(PrefTextOf("ImageProfile"), "None");
    EXPECT_EQ(CmMonitorProfile().handle, CmDefaultMonitorProfile().handle);
    EXPECT_EQ(CmSeparationProfile().handle, CmDefaultSeparationProfile().handle);
}

TEST_F(DisplayColorTest, ASixColourSeparationProfileIsNotUsedForDisplay) {
    // Only the header's colour space changes; the data still describes four inks. That is enough
    // for the profile to open and be sorted as a six-colour one.
    const fs::path six = PatchedProfile(plat::resourcesRoot() / "program/color/DefaultCMYK.icc",
                                        scratch_ / "six.icc", nullptr, "6CLR");
    ASSERT_FALSE(six.empty());
    SetPrefByName("SeparationProfile", six.string());
    SetPrefByName("ColorManage", "3");
    CmLoadSettings();
    ASSERT_TRUE(CmProfilesReady());
    EXPECT_TRUE(CmSixInkProfile().IsOpen());
    EXPECT_EQ(CmSeparationProfile().handle, CmDefaultSeparationProfile().handle);
    EXPECT_EQ(PrefTextOf("SeparationProfile"), six.string());  // kept for the separations
    // The display goes through the default CMYK profile: paper is white.
    const uint16_t paper[4] = {0, 0, 0, 0};
    uint16_t rgb[3];
    ColorToDisplayRGB(paper, rgb);
    EXPECT_GE(rgb[0], 0xFE00);
    EXPECT_EQ(CmGetMode(), kCmProfiles);
}

// A mode-3 conversion that finds no transform and can build none (a grey
// monitor profile) converts plainly and switches colour management off.
TEST_F(DisplayColorTest, AModeThreeConversionWithoutTransformConvertsPlainly) {
    const fs::path gray = "/usr/share/color/icc/ghostscript/default_gray.icc";
    if (!fs::exists(gray))
        GTEST_SKIP() << "ghostscript's grey profile is missing";
    SetPrefByName("ColorManage", "3");
    CmLoadSettings();
    ASSERT_EQ(CmGetMode(), kCmProfiles);
    // Comes after the start and before the grey profile is set, so that no transform made at the
    // start is left for the conversion to use.
    CmShutdown();
    ASSERT_TRUE(CmSetMonitorProfile(gray));
    const uint16_t cmyk[4] = {65535, 0, 0, 0};
    uint16_t rgb[3], plain[3];
    ColorToDisplayRGB(cmyk, rgb);
    CMYKToRGBRec(cmyk, plain);
    // Copied into vectors because comparing the arrays themselves would compare addresses.
    EXPECT_EQ(std::vector<uint16_t>(rgb, rgb + 3), std::vector<uint16_t>(plain, plain + 3));
    EXPECT_EQ(CmGetMode(), kCmOff);
    EXPECT_EQ(PrefTextOf("ColorManage"), "0");
}

// The lists by device class and colour space, from profiles of known kind
// in the user's colour folder; the mode in force before comes back.
TEST_F(DisplayColorTest, ProfileListsSortByClassAndSpace) {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // The test writes into this folder, so it stops when the variable is unset; building a path
    // from a null pointer would be undefined.
    ASSERT_NE(dataHome, nullptr);
    const fs::path folder = fs::path(dataHome) / "color/icc/iw-lists";
    fs::create_directories(folder);
    const fs::path cmyk = plat::resourcesRoot() / "program/color/DefaultCMYK.icc";
    const fs::path rgb = "/usr/share/color/icc/ghostscript/srgb.icc";
    if (!fs::exists(rgb))
        GTEST_SKIP() << "ghostscript's sRGB profile is missing";
    struct Case {
        fs::path file;
        // In the order of the numbers passed to CmProfileIndexList, 0 to 3. One profile can be in
        // several lists: a CMYK printer is in both composite and separation.
        std::array<bool, 4> in;  // monitor, input, composite, separation
    };
    const Case cases[] = {
        {PatchedProfile(cmyk, folder / "printer-cmyk.icc", "prtr", nullptr), {false, false, true, true}},
        {PatchedProfile(rgb, folder / "printer-rgb.icm", "prtr", nullptr), {false, false, true, false}},
        {PatchedProfile(rgb, folder / "scanner.icc", "scnr", nullptr), {false, true, false, false}},
        {PatchedProfile(rgb, folder / "monitor.icc", "mntr", nullptr), {true, true, false, false}},
        {PatchedProfile(cmyk, folder / "six.icc", "prtr", "6CLR"), {false, false, false, true}},
    };
    WriteBytes(folder / "broken.icc", std::string(200, 'x'));
    SetPrefByName("ColorManage", "2");
    CmLoadSettings();
    // The start does not build the lists; the first EnsureProfileList does, and it returns the
    // mode that was in force.
    EXPECT_FALSE(ProfileListBuilt());
    EXPECT_EQ(EnsureProfileList(), kCmTables);
    EXPECT_EQ(CmGetMode(), kCmTables);
    EXPECT_TRUE(ProfileListBuilt());
    const std::vector<CmProfileEntry>& list = CmProfileList();
    // Paths are compared as written, not by the file they lead to, so the folder must be spelled
    // as the list spells it.
    auto indexOf = [&](const fs::path& file) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].path == file)
                return static_cast<int32_t>(i);
        return int32_t{-1};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        const int32_t index = indexOf(c.file);
        // Needed before the loop: index -1 is in no list, so every expected false would pass for a
        // profile that was not found at all.
        ASSERT_GE(index, 0);
        for (int l = 0; l < 4; ++l) {
            const std::vector<int32_t>& indices = CmProfileIndexList(l);
            EXPECT_EQ(std::find(indices.begin(), indices.end(), index) != indices.end(), c.in[static_cast<size_t>(l)])
                << "list " << l;
        }
    }
    // Compares addresses: both calls must return the same list, not equal copies.
    EXPECT_EQ(&InputProfileList(), &CmProfileIndexList(1));
    // A file that does not open is in no list.
    EXPECT_EQ(indexOf(folder / "broken.icc"), -1);
    fs::remove_all(folder);
}

TEST_F(DisplayColorTest, NoProfileListWhileTheIccModeIsUnusable) {
    // Mode 1 comes up even though the library can't start, but the profile list can't be built.
    // Asking for it must leave the mode at 1 instead of lowering it as a failed start does.
    SetCmLibraryStartForTest(FailingStart);
    SetPrefByName("ColorManage", "1");
    CmLoadSettings();
    EXPECT_EQ(EnsureProfileList(), kCmBuiltIn);
    EXPECT_EQ(CmGetMode(), kCmBuiltIn);
    EXPECT_FALSE(ProfileListBuilt());
}

}  // namespace
}  // namespace iw
