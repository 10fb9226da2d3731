// Colour management: settings, held profiles and transforms, the
// conversions and their fallbacks, checked against Little CMS's own
// calculator (transicc) with Ghostscript's profiles.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/Prefs.h"
#include "platform/color.h"
#include "platform/sys.h"
#include "support/ExternalTool.h"

namespace iw {
namespace {

namespace icc = plat::icc;

// Tests that read from this folder skip themselves when the profiles are not installed, so the
// others must not depend on it.
const std::filesystem::path kGsFolder = "/usr/share/color/icc/ghostscript";

class ColorManagementTest : public ::testing::Test {
protected:
    // Preferences, the colour mode, held profiles and tables outlive a single call, so the runtime
    // is reset on both sides of each test. Without it a mode switched off in one test would carry
    // into the next.
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
    static bool HaveGhostscriptProfiles() {
        return std::filesystem::exists(kGsFolder / "default_cmyk.icc") &&
               std::filesystem::exists(kGsFolder / "default_gray.icc");
    }
};

// A missing preference reads as an empty string, so a wrong name fails the comparison instead of
// dereferencing null.
std::string PrefTextOf(const char* name) {
    MString* v = GetPrefValue(name);
    return v ? v->GetString() : std::string();
}

TEST_F(ColorManagementTest, SettingsDefaults) {
    EXPECT_EQ(PrefTextOf("ColorManage"), "2");
    EXPECT_EQ(PrefTextOf("CompSimuSep"), "No");
    EXPECT_EQ(PrefTextOf("MonitorSimulates"), "0");
    EXPECT_EQ(PrefTextOf("MonitorProfile"), "Default");
    EXPECT_EQ(PrefTextOf("CompositeProfile"), "Default (CMYK)");
    EXPECT_EQ(PrefTextOf("SeparationProfile"), "Default (CMYK)");
    EXPECT_EQ(PrefTextOf("CMSpotColor"), "Yes");
    EXPECT_EQ(PrefTextOf("CMIntent"), "1");
    CmLoadSettings();
    EXPECT_EQ(CmGetMode(), kCmTables);
    // The stored text and the intent in use are numbered differently: "1" loads as 2, and the
    // out-of-range "7" loads as 0. A changed preference is followed by CmLoadSettings before the
    // getter is read.
    EXPECT_EQ(CmGetIntent(), 2);
    SetPrefByName("CMIntent", "7");
    CmLoadSettings();
    EXPECT_EQ(CmGetIntent(), 0);  // the profile header's intent then
}

// The shipped profile is the one the built-in formulas make. Setting
// IW_WRITE_DEFAULT_CMYK to a path writes a fresh one there.
TEST_F(ColorManagementTest, DefaultCmykProfileIsMadeFromTheFormulas) {
    const std::vector<uint8_t> made = CmMakeDefaultCmykProfile();
    // An ICC header alone takes 128 bytes, so a usable profile must be longer. This is an ASSERT
    // because the bytes are written out and parsed below.
    ASSERT_GT(made.size(), 128u);
    // The file is written before the comparison, so a fresh profile comes out even when the
    // shipped bytes no longer match. That is how the shipped one can be renewed after a change to
    // the formulas.
    if (const char* out = std::getenv("IW_WRITE_DEFAULT_CMYK")) {
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(made.data()),
                                                   static_cast<std::streamsize>(made.size()));
    }
    // The comparison is byte for byte, so the profile maker must give identical output on each
    // run. Even a change that leaves the colours alone, such as another tag order, fails here.
    EXPECT_EQ(made, CmDefaultCmykProfileBytes());
    icc::Profile profile = icc::open(made.data(), made.size());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(icc::deviceClass(profile), icc::kClassPrinter);
    EXPECT_EQ(icc::colorSpace(profile), icc::kSpaceCmyk);
    EXPECT_EQ(icc::description(profile), "Default (CMYK)");
    icc::close(profile);
}

// In mode 3 the defaults give the separations-to-monitor transform; the
// results agree with the built-in formula within the table's precision.
TEST_F(ColorManagementTest, DefaultProfilesFollowTheBuiltInFormulas) {
    CmSetMode(kCmProfiles);
    struct Case {
        uint16_t cmyk[4];
    };
    // Paper white, full cyan, full black, a half magenta with full yellow, and an even quarter of
    // three inks. The tolerance of 3 x 257 = 771 is three steps of an 8-bit channel, since 65535 /
    // 255 = 257.
    for (const Case& c : {Case{{0, 0, 0, 0}}, Case{{65535, 0, 0, 0}}, Case{{0, 0, 0, 65535}},
                          Case{{0, 32768, 65535, 0}}, Case{{16384, 16384, 16384, 0}}}) {
        uint16_t viaProfile[3];
        uint16_t plain[3];
        CmSeparationToMonitor(c.cmyk, viaProfile);
        CMYKToRGBRec(c.cmyk, plain);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(viaProfile[i], plain[i], 3 * 257) << c.cmyk[0] << " " << i;
    }
    // A failed display transform would switch the mode off and answer with the plain formula, and
    // the loop above would then compare the formula with itself. The unchanged mode shows that the
    // profiles were really used.
    EXPECT_EQ(CmGetMode(), kCmProfiles);
    EXPECT_TRUE(CmSeparationProfile().IsOpen());
    // Equal handles mean that the separation profile shares the default one instead of opening a
    // second copy.
    EXPECT_EQ(CmSeparationProfile().handle, CmDefaultSeparationProfile().handle);
}

TEST_F(ColorManagementTest, ConversionsWithoutTransform) {
    // A default-constructed reference holds no built transform, which is what sends each call
    // below down its fallback path.
    const CmXformRef none;
    const uint16_t zero[4] = {0, 0, 0, 0};
    // The nines make an output that was never written visible. The OR of the four channels is 0
    // only if each of them is 0.
    uint16_t out[4] = {9, 9, 9, 9};
    CmXformCMYKToCMYK(none, zero, out);
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
    const uint16_t inks[4] = {1, 2, 3, 4};
    CmXformCMYKToCMYK(none, inks, out);
    EXPECT_EQ(out[3], 4);
    const uint16_t cyan[4] = {65535, 0, 0, 0};
    uint16_t rgb[3];
    // The plain formula takes the ink away from its opposite colour: full cyan leaves red at 0 and
    // green at 65535.
    CmXformCMYKToRGBOrPlain(none, cyan, rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 65535);
    // "CompSimuSep" No: OutputCmyk answers its input.
    CmSetMode(kCmProfiles);
    const uint16_t some[4] = {100, 20000, 30000, 40000};
    OutputCmyk(some, out);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], some[i]);
}

// Through a transform each result byte b widens to b x 65536 / 255, at most
// 65535: checked against transicc on Ghostscript's CMYK profile.
TEST_F(ColorManagementTest, CmykThroughTransformMatchesTransicc) {
    if (!HaveGhostscriptProfiles() || !test::ToolAvailable("transicc"))
        GTEST_SKIP() << "transicc or ghostscript's profiles are missing";
    CmSetMode(kCmProfiles);
    CmProfileRef source;
    ASSERT_TRUE(CmOpenProfile(source, kGsFolder / "default_cmyk.icc"));
    CmProfileRef monitor;
    // This reference is filled by hand, so the test owns the handle and closes it with icc::close.
    // The source came from CmOpenProfile and goes back through CmReleaseProfile.
    monitor.kind = 1;
    monitor.handle = icc::openSRGB();
    CmXformRef xform;
    ASSERT_TRUE(CmBuildXform(xform, source, monitor));
    // A seeded table of inks, the corners among them.
    std::vector<std::array<uint16_t, 4>> inks = {{0, 0, 0, 0}, {65535, 65535, 65535, 65535}, {65535, 0, 0, 0}};
    uint32_t seed = 12345;
    for (int i = 0; i < 20; ++i) {
        std::array<uint16_t, 4> c{};
        for (auto& v : c) {
            seed = seed * 1103515245u + 12345u;
            // Bits 16 to 23 of the seed become the high byte and the low byte stays zero. The text
            // for transicc carries only the high byte, so both sides must start from the same
            // 8-bit ink. The unsigned seed wraps by definition, which keeps the table the same on
            // each platform.
            v = static_cast<uint16_t>((seed >> 8) & 0xFF00);
        }
        inks.push_back(c);
    }
    std::ostringstream input;
    // Inks are written as percentages of the high byte: 65535 gives 255 and so 100, while 0x8000
    // gives 128 and so about 50.2.
    for (const auto& c : inks)
        input << (c[0] >> 8) * 100.0 / 255 << ' ' << (c[1] >> 8) * 100.0 / 255 << ' ' << (c[2] >> 8) * 100.0 / 255
              << ' ' << (c[3] >> 8) * 100.0 / 255 << '\n';
    const auto output =
        test::RunTool("transicc -n -t1 -i " + (kGsFolder / "default_cmyk.icc").string() + " -o '*sRGB'", input.str());
    ASSERT_TRUE(output.has_value());
    std::istringstream lines(*output);
    for (const auto& c : inks) {
        uint16_t rgb[3];
        CmXformCMYKToRGBOrPlain(xform, c.data(), rgb);
        for (int ch = 0; ch < 3; ++ch) {
            double value = 0;
            // Results are read in the order the inks were sent, three numbers to an ink. The
            // ASSERT stops at short or unreadable output, where later values would be compared
            // with the wrong ink.
            ASSERT_TRUE(lines >> value);
            // A value of 255 scales to 65536, one more than 16 bits hold, hence the clamp to
            // 65535.
            EXPECT_NEAR(rgb[ch], std::clamp(value * 65536.0 / 255.0, 0.0, 65535.0), 3 * 257.0) << ch;
        }
    }
    CmFreeXform(xform);
    EXPECT_FALSE(xform.IsBuilt());
    icc::close(monitor.handle);
    CmReleaseProfile(source, true);
}

TEST_F(ColorManagementTest, ByteWidening) {
    // A transform from sRGB to sRGB keeps 255 and 0 and widens 128.
    CmSetMode(kCmProfiles);
    // Each side opens its own sRGB handle, so that the two closes at the end match two opens.
    CmProfileRef a{1, icc::openSRGB()};
    CmProfileRef b{1, icc::openSRGB()};
    CmXformRef xform;
    ASSERT_TRUE(CmBuildXform(xform, a, b));
    // The input 0x8000 becomes the byte 128, and 128 x 65536 / 255 = 32896.5 truncates to 32896.
    // The result is therefore not the 32768 that went in. Without the limit, 255 would widen to
    // 65536 and wrap to 0.
    const uint16_t in[3] = {65535, 0, 0x8000};
    uint16_t out[3];
    CmXformRGBToRGB(xform, in, out);
    EXPECT_EQ(out[0], 65535);  // 255 x 65536 / 255 limited
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 128u * 65536u / 255u);
    CmFreeXform(xform);
    icc::close(a.handle);
    icc::close(b.handle);
}

// Without a separation profile the separations-to-composite transform
// takes the default one, which becomes the separation profile.
TEST_F(ColorManagementTest, CompositeSimulationUsesTheDefaultSeparationProfile) {
    // With this setting at "Yes" OutputCmyk goes through the separations-to-composite transform;
    // at "No" it would hand back its input and build nothing to check.
    SetPrefByName("CompSimuSep", "Yes");
    SetPrefByName("SeparationProfile", "no such profile");
    CmSetMode(kCmProfiles);
    // The held profile is dropped after the mode is set, so that OutputCmyk starts with none and
    // with a setting that names no profile.
    CmReleaseProfile(CmSeparationProfile(), false);
    const uint16_t in[4] = {0, 0, 0, 65535};
    uint16_t out[4];
    OutputCmyk(in, out);
    EXPECT_TRUE(CmGetXform(CmXformKind::kSepToComposite).IsBuilt());
    EXPECT_EQ(CmSeparationProfile().handle, CmDefaultSeparationProfile().handle);
    EXPECT_GT(out[3], 60000);
}

// A separations-to-monitor transform that cannot be built turns colour
// management off.
TEST_F(ColorManagementTest, FailedDisplayTransformSwitchesOff) {
    if (!HaveGhostscriptProfiles())
        GTEST_SKIP() << "ghostscript's profiles are missing";
    CmSetMode(kCmProfiles);
    // The gray profile has a single channel where the display needs three. It is accepted as a
    // monitor profile all the same, and the effect is checked after a conversion has asked for the
    // transform.
    ASSERT_TRUE(CmSetMonitorProfile(kGsFolder / "default_gray.icc"));
    const uint16_t cyan[4] = {65535, 0, 0, 0};
    uint16_t rgb[3];
    CmSeparationToMonitor(cyan, rgb);
    EXPECT_EQ(CmGetMode(), kCmOff);
    // The switch-off is also written to the preference, so mode and setting agree. The caller
    // still gets a colour, the plain formula's answer for full cyan.
    EXPECT_EQ(PrefTextOf("ColorManage"), "0");
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 65535);
}

TEST_F(ColorManagementTest, CheckProfilesFallsBackToTheDefaults) {
    if (!HaveGhostscriptProfiles())
        GTEST_SKIP() << "ghostscript's profiles are missing";
    CmSetMode(kCmProfiles);
    ASSERT_TRUE(CmSetMonitorProfile(kGsFolder / "default_gray.icc"));
    // The check replaces the unusable gray monitor profile with the default and leaves the display
    // transform built, so colour management need not be switched off as in the test above.
    EXPECT_TRUE(CmCheckProfiles("Default", "Default (CMYK)"));
    EXPECT_EQ(CmMonitorProfile().handle, CmDefaultMonitorProfile().handle);
    EXPECT_EQ(PrefTextOf("MonitorProfile"), "Default");
    EXPECT_TRUE(CmGetXform(CmXformKind::kSepToMonitor).IsBuilt());
}

TEST_F(ColorManagementTest, ProfileKindsAndLists) {
    if (!HaveGhostscriptProfiles())
        GTEST_SKIP() << "ghostscript's profiles are missing";
    CmSetMode(kCmProfiles);
    CmProfileRef cmyk;
    ASSERT_TRUE(CmOpenProfile(cmyk, kGsFolder / "default_cmyk.icc"));
    // Starting at 9 shows that both outputs are written. In this numbering a CMYK profile has
    // space 1, and asking for space 0 must fail.
    int cls = 9, space = 9;
    CmProfileGetKind(cmyk, &cls, &space);
    EXPECT_EQ(cls, 2);
    EXPECT_EQ(space, 1);
    EXPECT_TRUE(CmProfileIsSpace(cmyk, 1));
    EXPECT_FALSE(CmProfileIsSpace(cmyk, 0));
    EXPECT_FALSE(CmProfileGetDesc(cmyk).empty());
    CmReleaseProfile(cmyk, false);
    EXPECT_FALSE(cmyk.IsOpen());

    // The list is emptied first because the sizes and the entry at position 0 below count on these
    // two profiles alone.
    CmClearProfileList();
    ASSERT_TRUE(CmListProfile(kGsFolder / "default_cmyk.icc"));
    ASSERT_TRUE(CmListProfile(kGsFolder / "default_rgb.icc"));
    EXPECT_EQ(CmProfileIndexList(3).size(), 1u);
    EXPECT_EQ(CmProfileIndexList(2).size(), 1u);
    const std::string desc = CmProfileList()[0].description;
    EXPECT_EQ(CmFindProfileIndex(1, "Default (CMYK)"), 0);  // the setting itself
    // The answer follows the setting and not the name passed in: with the description of list
    // entry 0 stored, "other" still gives 1. Answers thus run one ahead of positions in the list.
    SetPrefByName("SeparationProfile", desc);
    EXPECT_EQ(CmFindProfileIndex(1, "other"), 1);
    // Outside mode 3 nothing opens.
    CmSetMode(kCmTables);
    // The same file opened earlier in this test, so only the mode can explain the refusal.
    CmProfileRef none;
    EXPECT_FALSE(CmOpenProfile(none, kGsFolder / "default_cmyk.icc"));
}

TEST_F(ColorManagementTest, ScopedModeRestoresAlsoOnError) {
    CmSetMode(kCmTables);
    try {
        // The guard lives inside the try block, so unwinding destroys it, and restores kCmTables,
        // before the handler runs.
        CmScopedMode off(kCmOff);
        EXPECT_EQ(CmGetMode(), kCmOff);
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(CmGetMode(), kCmTables);
}

TEST_F(ColorManagementTest, RowsNeedATransformInMode3) {
    uint8_t r[4] = {0, 255, 10, 20}, g[4] = {0, 0, 200, 20}, b[4] = {0, 0, 30, 20};
    EXPECT_FALSE(CmRGBRowToRGB(r, g, b, 4, CmGetXform(CmXformKind::kProof)));
    uint8_t six[6] = {9, 9, 9, 9, 9, 9};
    // For black the first four inks must equal the ordinary separation, and the two extra inks
    // must be written as 0 over the nines.
    CmRGBToSixInks(0, 0, 0, six, true);
    uint8_t sep[4];
    SeparatePixel(kAllPlates, 0, 0, 0, sep);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(six[i], sep[i]);
    EXPECT_EQ(six[4], 0);
    EXPECT_EQ(six[5], 0);
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// The screen simulating a printer: in mode 2 through both tables, in mode 3
// through the proof transform (monitor, simulated printer, monitor).
TEST_F(ColorManagementTest, DisplayOfRgbWhenTheScreenSimulates) {
    // The mode is left at its default of 2 here, so the first conversion uses the tables set
    // below.
    SetPrefByName("MonitorSimulates", "2");
    CmLoadSettings();
    // Each axis has 9 grid points: 729 RGB nodes of four inks, and 6561 CMYK nodes of three
    // colours.
    std::vector<uint16_t> rgbToCmyk(9 * 9 * 9 * 4, 0);
    std::vector<uint16_t> cmykToRgb(9 * 9 * 9 * 9 * 3, 0);
    // Node 648 is 8 x 81, the last red step with green and blue at 0, and offset 1 is magenta. As
    // the other entries are zero, 4242 can reach the display only if both tables are used in turn.
    rgbToCmyk[648 * 4 + 1] = 65535;           // red -> full magenta
    cmykToRgb[(0 * 729 + 8 * 81) * 3] = 4242;  // full magenta -> (4242, 0, 0)
    ASSERT_TRUE(CmSetTables(rgbToCmyk, cmykToRgb));
    const uint16_t red[3] = {65535, 0, 0};
    uint16_t display[3];
    CmRGBToDisplay(red, display);
    EXPECT_EQ(display[0], 4242);
    EXPECT_EQ(display[1], 0);

    CmSetMode(kCmProfiles);
    CmRGBToDisplay(red, display);
    EXPECT_TRUE(CmGetXform(CmXformKind::kProof).IsBuilt());
    // The default printer follows the built-in formulas: red stays red,
    // within what two passes through its sampled Lab tables keep.
    EXPECT_GT(display[0], 60000);
    EXPECT_LT(display[1], 8000);
    EXPECT_LT(display[2], 8000);

    // RGB composite output: only with an RGB composite profile.
    EXPECT_FALSE(CmPrepareRGBComposite());
    if (HaveGhostscriptProfiles()) {
        ASSERT_TRUE(CmSetCompositeProfile(kGsFolder / "default_rgb.icc"));
        EXPECT_TRUE(CmPrepareRGBComposite());
        EXPECT_TRUE(CmGetXform(CmXformKind::kSepToMonitor).IsBuilt());
        // Printing leaves the transforms set up for output. The restore must leave the proof
        // transform built again, since the screen still simulates the printer.
        CmRestoreAfterPrint();
        EXPECT_TRUE(CmGetXform(CmXformKind::kProof).IsBuilt());
    }
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// No ink stays no ink through a real transform too.
TEST_F(ColorManagementTest, NoInkStaysNoInkThroughATransform) {
    SetPrefByName("CompSimuSep", "Yes");
    CmSetMode(kCmProfiles);
    const uint16_t none[4] = {0, 0, 0, 0};
    uint16_t out[4] = {1, 1, 1, 1};
    OutputCmyk(none, out);
    // This call needs a built transform: without one CmXformCMYKToCMYK copies its input, and zeros
    // would come out whether or not the rule for no ink holds.
    ASSERT_TRUE(CmGetXform(CmXformKind::kSepToComposite).IsBuilt());
    CmXformCMYKToCMYK(CmGetXform(CmXformKind::kSepToComposite), none, out);
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
    const uint16_t cyan[4] = {65535, 0, 0, 0};
    OutputCmyk(cyan, out);  // through the sampled tables of the profile: mostly cyan
    EXPECT_GT(out[0], 50000);
    EXPECT_LT(out[1], 10000);
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// Hand-built tables of a linear function: the four-axis interpolation
// blends only along axes with an offset, innermost (black) first, with
// 13-bit weights and truncation.
TEST_F(ColorManagementTest, HandBuiltTablesInterpolate) {
    std::vector<uint16_t> rgbToCmyk(9 * 9 * 9 * 4);
    for (int r = 0; r < 9; ++r)
        for (int g = 0; g < 9; ++g)
            for (int b = 0; b < 9; ++b)
                rgbToCmyk[static_cast<size_t>((r * 81 + g * 9 + b) * 4)] = static_cast<uint16_t>(r * 100 + b);
    std::vector<uint16_t> cmykToRgb(9 * 9 * 9 * 9 * 3);
    for (int c = 0; c < 9; ++c)
        for (int k = 0; k < 9; ++k)
            for (int m = 0; m < 9; ++m)
                for (int y = 0; y < 9; ++y)
                    cmykToRgb[static_cast<size_t>((c * 729 + m * 81 + y * 9 + k) * 3)] =
                        static_cast<uint16_t>(c * 1000 + k * 10);
    ASSERT_TRUE(CmSetTables(rgbToCmyk, cmykToRgb));
    struct Case {
        const char* label;
        uint16_t cmyk[4];
        uint16_t red;
    };
    // Grid points lie 8192 apart. Inks 8192 and 16384 hit steps 1 and 2, giving 1000 + 20. Full
    // ink, 65535, must count as step 8 exactly, giving 8080. For two axes, black at step 1.25
    // gives 12 and 1012 after truncation, and half way between them is 512; blending without
    // truncation would give 512.5.
    const Case cases[] = {
        {"grid point", {8192, 0, 0, 16384}, 1020},
        {"last grid point", {65535, 0, 0, 65535}, 8080},
        {"two axes", {4096, 0, 0, 8192 + 2048}, 512},
        {"one axis", {0, 0, 0, 4096}, 5},
    };
    for (const Case& c : cases) {
        uint16_t rgb[3];
        CmTableCMYKToRGB(c.cmyk, rgb);
        EXPECT_EQ(rgb[0], c.red) << c.label;
    }
    uint16_t cmyk[4];
    // Red sits on the last grid point and green on the first, so only blue, half a step in, is
    // blended.
    const uint16_t rgb[3] = {65535, 0, 4096};
    CmTableRGBToCMYK(rgb, cmyk);
    EXPECT_EQ(cmyk[0], 800);  // 800 and 801 blended half and half, truncated
}

}  // namespace
}  // namespace iw
