/*
 * Checks the colour arithmetic beneath the colour classes: ink separation, conversion between RGB,
 * HSL and CMYK by formula, table or ICC profile, colour name patterns, and the texts written for
 * colours. Expected values come from hand-worked cases, from formulas repeated in the tests and,
 * where the tools are installed, from Python and Little CMS. The conversion mode, tables, profiles
 * and preferences are global state, so a test sets the mode and loads its data before converting,
 * and the fixture resets the runtime around each test. Colour components are 16-bit with 65535 as
 * full strength, while separation works on bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/Prefs.h"
#include "platform/color.h"
#include "platform/resources.h"
#include "support/ExternalTool.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {
namespace {

namespace icc = plat::icc;

// Tests that use this profile skip themselves when it is absent, so a machine without Ghostscript
// reports skips, not failures.
const std::filesystem::path kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

class ColorConvertTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(ColorConvertTest, SeparationModelConstants) {
    const SeparationModel& model = GetSeparationModel();
    // The ends follow from the formula below. At 0, log10(1.14 / 0.14) x 2048 is about 1865.3 and
    // is cut to 1865; at 255 the two logarithms cancel.
    EXPECT_EQ(model.density[0], 1865);
    EXPECT_EQ(model.density[255], 0);
    EXPECT_EQ(model.blackFactor, 512);
    EXPECT_EQ(model.maxDensity, 1331);
    const int16_t matrix[9] = {12403, -1795, -326, -5712, 15994, -816, 1958, -9792, 16483};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(model.matrix[i], matrix[i]) << i;
    // Every entry against the formula in double precision.
    for (int u = 0; u < 256; ++u)
        EXPECT_EQ(model.density[u], static_cast<int>((std::log10(1.14) - std::log10(0.14 + u / 255.0)) * 2048.0)) << u;
}

TEST_F(ColorConvertTest, SeparatePixel) {
    struct Case {
        const char* label;
        int16_t plate;
        uint8_t r, g, b;
        uint8_t c, m, y, k;
    };
    // Asking for one plate gives the value that plate has in the full separation, 146 for cyan or
    // 123 for yellow, with the other inks at 0.
    const Case cases[] = {
        {"white, all plates", kAllPlates, 255, 255, 255, 0, 0, 0, 0},
        {"black, all plates", kAllPlates, 0, 0, 0, 146, 134, 123, 178},
        {"red, all plates", kAllPlates, 255, 0, 0, 0, 255, 190, 0},
        {"black, black plate", kPlateBlack, 0, 0, 0, 0, 0, 0, 178},
        {"black, cyan plate", kPlateCyan, 0, 0, 0, 146, 0, 0, 0},
        {"black, yellow plate", kPlateYellow, 0, 0, 0, 0, 0, 123, 0},
        {"no plate", kPlateNone, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The 9s would show an ink left unwritten, so a plate that was not asked for must be set
        // to 0 explicitly.
        uint8_t out[4] = {9, 9, 9, 9};
        SeparatePixel(c.plate, c.r, c.g, c.b, out);
        EXPECT_EQ(out[0], c.c) << c.label;
        EXPECT_EQ(out[1], c.m) << c.label;
        EXPECT_EQ(out[2], c.y) << c.label;
        EXPECT_EQ(out[3], c.k) << c.label;
    }
}

TEST_F(ColorConvertTest, RgbToHslEdgeCases) {
    const uint16_t red[3] = {65535, 0, 0};
    uint16_t hsl[3];
    RgbToHsl(red, hsl);
    EXPECT_EQ(hsl[0], 0);
    EXPECT_EQ(hsl[1], 65535);
    // The lightness is the mean of the largest and smallest channel: (65535 + 0) / 2, cut to
    // 32767.
    EXPECT_EQ(hsl[2], 32767);

    const uint16_t redOverBlue[3] = {60000, 1000, 20000};
    RgbToHsl(redOverBlue, hsl);
    // Red is greatest and blue exceeds green, so the raw hue is negative and must wrap. One sixth
    // of -19000 / 59000 is about -0.054 of the circle, which lands near 62000; 54613 is five
    // sixths of 65536.
    EXPECT_GT(hsl[0], 54613);  // the last sixth

    const uint16_t grey[3] = {1234, 1234, 1234};
    RgbToHsl(grey, hsl);
    // In a grey the largest and smallest channel are equal, so a hue formula would divide by zero.
    // Hue and saturation are both 0 instead.
    EXPECT_EQ(hsl[0], 0);
    EXPECT_EQ(hsl[1], 0);
    EXPECT_EQ(hsl[2], 1234);

    // With saturation 0 the hue of 12345 must not matter, and each channel equals the lightness.
    const uint16_t noSaturation[3] = {12345, 0, 40000};
    uint16_t rgb[3];
    HslToRgb(noSaturation, rgb);
    EXPECT_EQ(rgb[0], 40000);
    EXPECT_EQ(rgb[1], 40000);
    EXPECT_EQ(rgb[2], 40000);
}

// Python's colorsys computes HLS in floating point; both directions agree
// with it to within a few units of 65535.
TEST_F(ColorConvertTest, HslAgreesWithColorsys) {
    if (!test::ToolAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed";
    std::vector<std::array<uint16_t, 3>> colors;
    // The 5 x 3 x 4 = 60 triples are used twice, first read as RGB and then as HSL, so both
    // directions meet zero, full and in-between values.
    for (uint16_t r : {0, 9000, 32767, 50000, 65535})
        for (uint16_t g : {0, 20000, 65535})
            for (uint16_t b : {0, 3000, 41000, 65535})
                colors.push_back({r, g, b});
    std::ostringstream script;
    // One script handles the whole batch, so Python starts once. colorsys orders its values hue,
    // lightness, saturation, and the script swaps the last two to match the order used here.
    script << "import colorsys\nfor r,g,b in [";
    for (const auto& c : colors)
        script << "(" << c[0] << "," << c[1] << "," << c[2] << "),";
    script << "]:\n"
              "    h,l,s = colorsys.rgb_to_hls(r/65535, g/65535, b/65535)\n"
              "    print(h*65535, s*65535, l*65535)\n"
              "for h,s,l in [";
    for (const auto& c : colors)
        script << "(" << c[0] << "," << c[1] << "," << c[2] << "),";
    script << "]:\n"
              "    r,g,b = colorsys.hls_to_rgb(h/65535, l/65535, s/65535)\n"
              "    print(r*65535, g*65535, b*65535)\n";
    const auto output = test::RunTool("python3 -", script.str());
    ASSERT_TRUE(output.has_value());
    std::istringstream in(*output);
    for (const auto& c : colors) {
        double h = 0, s = 0, l = 0;
        ASSERT_TRUE(in >> h >> s >> l);
        uint16_t hsl[3];
        RgbToHsl(c.data(), hsl);
        // Hue is circular: 2 and 65534 are 4 apart, not 65532.
        const double hueError = std::min(std::abs(hsl[0] - h), 65536 - std::abs(hsl[0] - h));
        // Without saturation a hue has no meaning, so a grey is compared by saturation and
        // lightness alone.
        if (s > 0.5) {
            EXPECT_LE(hueError, 2.0) << c[0] << " " << c[1] << " " << c[2];
        }
        EXPECT_NEAR(hsl[1], s, 2.0) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(hsl[2], l, 1.0) << c[0] << " " << c[1] << " " << c[2];
    }
    // The stream now stands at the output of the script's second loop, so the colours must be
    // walked in the same order as they were written.
    for (const auto& c : colors) {
        double r = 0, g = 0, b = 0;
        ASSERT_TRUE(in >> r >> g >> b);
        uint16_t rgb[3];
        HslToRgb(c.data(), rgb);
        EXPECT_NEAR(rgb[0], r, 5.0) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(rgb[1], g, 5.0) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(rgb[2], b, 5.0) << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST_F(ColorConvertTest, MatchNamePattern) {
    struct Case {
        const char* label;
        const char* text;
        const char* pattern;
        bool match;
        const char* code;
    };
    // # takes a run of digits and needs at least one, @ takes one character, * takes the rest, +
    // copies up to four characters to the code, and a backslash makes the next character literal.
    // In "50% #" the first # takes 50, then the percent sign, the space and the last # match
    // themselves. Anything left over on either side fails the match, except a trailing star.
    const Case cases[] = {
        {"digits against letters", "abc", "#", false, ""},
        {"digits", "123", "#", true, ""},
        {"digits then text", "PANTONE 123 CV", "PANTONE # CV", true, ""},
        {"no digit where one is wanted", "PANTONE  CV", "PANTONE # CV", false, ""},
        {"star takes the rest", "PANTONE Warm Red", "PANTONE *", true, ""},
        {"plus copies four", "Ink ABCDEFG", "Ink +", true, "ABCD"},
        {"plus copies what is left", "Ink AB", "Ink +", true, "AB"},
        {"any one character", "A1B", "A@B", true, ""},
        {"escaped specials", "50% #", "#%\\ \\#", true, ""},
        {"escaped star is literal", "a*", "a\\*", true, ""},
        {"text left over", "1234x", "#", false, ""},
        {"pattern left over", "12", "#x", false, ""},
        {"text ends, star may follow", "12", "#*", true, ""},
        {"empty pattern, empty text", "", "", true, ""},
    };
    for (const Case& c : cases) {
        // A new string for each case keeps a code copied by one pattern from showing up in the
        // next.
        std::string code;
        EXPECT_EQ(MatchNamePattern(c.text, c.pattern, &code), c.match) << c.label;
        EXPECT_EQ(code, c.code) << c.label;
    }
}

TEST_F(ColorConvertTest, ClassifyColorNameUsesTheTableInOrder) {
    auto module = std::make_unique<plat::Module>();
    std::string error;
    // Count 3; code 7 "PANTONE # CV"; code 8 "PANTONE *"; code 9 "Ink +".
    const char* text =
        "data RCDATA 20042 hex <<END\n"
        "03 00\n"
        "07 00 50 41 4E 54 4F 4E 45 20 23 20 43 56 00\n"
        "08 00 50 41 4E 54 4F 4E 45 20 2A 00\n"
        "09 00 49 6E 6B 20 2B 00\n"
        "END\n";
    ASSERT_TRUE(module->parse(text, "patterns.iwr", {}, &error)) << error;
    // The patterns are looked up in the language module, so it has to be installed before the
    // first name is classified. The move hands over ownership.
    SetLanguageModule(std::move(module));
    int16_t code = 0;
    std::string codeText;
    // This name fits the patterns of both code 7 and code 8, and the earlier entry wins.
    EXPECT_TRUE(ClassifyColorName("PANTONE 185 CV", &code, &codeText));
    EXPECT_EQ(code, 7);
    // No digits follow the first word, so the first pattern fails and the search goes on to the
    // next.
    EXPECT_TRUE(ClassifyColorName("PANTONE Process Blue", &code, &codeText));
    EXPECT_EQ(code, 8);
    EXPECT_TRUE(ClassifyColorName("Ink 12345", &code, &codeText));
    EXPECT_EQ(code, 9);
    // The pattern accepts the whole rest of the name but keeps just four of its five digits.
    EXPECT_EQ(codeText, "1234");
    EXPECT_FALSE(ClassifyColorName("Sky", &code, &codeText));
    // Takes the test module out again, so that its patterns do not stay in force.
    SetLanguageModule(nullptr);
}

// Mode-2 tables built from the built-in formula at the grid points.
void InstallFormulaTables() {
    // The points are 8192 apart, except that the last is 65535, because 65536 does not fit in 16
    // bits.
    const uint16_t grid[9] = {0, 8192, 16384, 24576, 32768, 40960, 49152, 57344, 65535};
    std::vector<uint16_t> rgbToCmyk;
    // The nesting fixes the table layout: blue varies fastest and red slowest, so an entry starts
    // at (r x 81 + g x 9 + b) x 4 for grid positions 0 to 8. Reordering the loops would exchange
    // the channels.
    for (uint16_t r : grid)
        for (uint16_t g : grid)
            for (uint16_t b : grid) {
                const uint16_t rgb[3] = {r, g, b};
                uint16_t cmyk[4];
                RGBToCMYKRec(rgb, cmyk);
                rgbToCmyk.insert(rgbToCmyk.end(), cmyk, cmyk + 4);
            }
    // The tests here convert from RGB to CMYK only, so the opposite table is supplied at full size
    // but filled with zeros.
    std::vector<uint16_t> cmykToRgb(9 * 9 * 9 * 9 * 3, 0);
    // A failed ASSERT leaves only this helper, so the calling test would go on without its tables.
    ASSERT_TRUE(CmSetTables(rgbToCmyk, cmykToRgb));
}

TEST_F(ColorConvertTest, TableConversion) {
    InstallFormulaTables();
    uint16_t cmyk[4];
    const uint16_t red[3] = {65535, 0, 0};
    CmTableRGBToCMYK(red, cmyk);  // the entry at index 648 unchanged
    EXPECT_EQ(cmyk[0], 0);
    EXPECT_EQ(cmyk[1], 65535);
    EXPECT_EQ(cmyk[2], 65535);
    EXPECT_EQ(cmyk[3], 0);
    // An offset of 4096 blends the two grid entries half and half.
    const uint16_t between[3] = {4096, 8192, 16384};
    CmTableRGBToCMYK(between, cmyk);
    // Green and blue lie on grid points, so only red is blended. At its neighbours 0 and 8192 cyan
    // is the plain complement, 65535 and 57343, and the mean is 61439.
    EXPECT_EQ(cmyk[0], (65535 + (65535 - 8192)) / 2);
    // Tables of the wrong size are refused with a false result, not an exception.
    EXPECT_FALSE(CmSetTables({1, 2, 3}, {}));
}

TEST_F(ColorConvertTest, SeparateRunByMode) {
    std::vector<uint8_t> planes[4];
    // SeparateRun works in place: planes 0 to 2 go in as RGB and all four come out as CMYK. The
    // input is therefore loaded again before each run, and the 7s in the last plane show whether
    // black is really written.
    auto load = [&] {
        planes[0] = {0, 255, 255, 128};
        planes[1] = {0, 0, 255, 64};
        planes[2] = {0, 0, 255, 32};
        planes[3] = {7, 7, 7, 7};
    };
    uint8_t* p[4] = {};
    // Assigning new contents can move a vector's storage, so the pointers are taken afresh after
    // each load.
    auto pointers = [&] {
        for (int c = 0; c < 4; ++c)
            p[c] = planes[c].data();
    };

    // Plate 0 clears everything.
    load();
    pointers();
    SeparateRun(kPlateNone, p, 4, nullptr);
    for (auto& plane : planes)
        EXPECT_EQ(plane, (std::vector<uint8_t>{0, 0, 0, 0}));

    // Mode 1: the separation model, pixel by pixel.
    CmSetMode(kCmBuiltIn);
    load();
    pointers();
    SeparateRun(kAllPlates, p, 4, nullptr);
    for (int i = 0; i < 4; ++i) {
        uint8_t expected[4];
        // The planes hold inks by now, so the input is repeated here. The first index is the
        // channel, the second the pixel.
        const uint8_t rgb[3][4] = {{0, 255, 255, 128}, {0, 0, 255, 64}, {0, 0, 255, 32}};
        SeparatePixel(kAllPlates, rgb[0][i], rgb[1][i], rgb[2][i], expected);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(planes[c][i], expected[c]) << i << " " << c;
    }

    // Mode 2: the colour tables, high bytes kept.
    CmSetMode(kCmTables);
    InstallFormulaTables();
    load();
    pointers();
    SeparateRun(kAllPlates, p, 4, nullptr);
    EXPECT_EQ(planes[3][0], 255);  // black: black ink alone
    EXPECT_EQ(planes[0][0], 0);
    EXPECT_EQ(planes[1][1], 255);  // red: magenta and yellow
    EXPECT_EQ(planes[2][1], 255);
    EXPECT_EQ(planes[0][1], 0);
    EXPECT_EQ(planes[3][2], 0);    // white: no ink
}

// The ICC path converts like Little CMS's own calculator.
TEST_F(ColorConvertTest, SeparateRunICCMatchesTransicc) {
    if (!test::ToolAvailable("transicc") || !std::filesystem::exists(kCmykProfile))
        GTEST_SKIP() << "transicc or ghostscript's CMYK profile is missing";
    CmSetMode(kCmProfiles);
    ASSERT_TRUE(CmSetSeparationProfile(kCmykProfile));
    // The transform is built from the profile set just before, so the order matters. The rest of
    // the test needs both, hence the assertions that stop it on failure.
    ASSERT_TRUE(CmRebuildSepXform());
    const CmSeparationXform& xform = CmGetSepXform();
    EXPECT_EQ(xform.channels, 4);

    std::vector<uint8_t> planes[4] = {{0, 255, 10, 200, 128}, {0, 0, 250, 100, 128}, {0, 0, 99, 30, 128},
                                      {0, 0, 0, 0, 0}};
    // The run overwrites the planes, so the input is copied first for the external tool and the
    // single-colour check.
    const std::vector<uint8_t> rgb[3] = {planes[0], planes[1], planes[2]};
    uint8_t* p[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
    SeparateRun(kAllPlates, p, 5, &xform);

    std::ostringstream input;
    // The int casts matter: streaming a uint8_t would write a character instead of a number.
    for (int i = 0; i < 5; ++i)
        input << int(rgb[0][i]) << ' ' << int(rgb[1][i]) << ' ' << int(rgb[2][i]) << '\n';
    // The option -n asks for bare numbers that the stream can read, -t1 selects the relative
    // colorimetric intent, and *sRGB is the tool's built-in profile.
    const auto output = test::RunTool("transicc -n -t1 -i '*sRGB' -o " + kCmykProfile.string(), input.str());
    ASSERT_TRUE(output.has_value());
    std::istringstream lines(*output);
    for (int i = 0; i < 5; ++i) {
        for (int c = 0; c < 4; ++c) {
            double percent = 0;
            ASSERT_TRUE(lines >> percent);
            // The tool answers in percent, so 100 becomes 255. Differences of up to 3 byte steps
            // are allowed.
            EXPECT_NEAR(planes[c][i], percent * 2.55, 3.0) << "pixel " << i << " ink " << c;
        }
    }

    // One colour the same way; plate 0 gives nothing.
    uint8_t one[4];
    // Pixel 3 was (200, 100, 30) in the run above, and the single-colour path must give identical
    // bytes.
    SeparateColor(kAllPlates, rgb[0][3], rgb[1][3], rgb[2][3], one, &xform);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(one[c], planes[c][3]);
    // Asking for no plate clears the inks even though a transform is passed.
    SeparateColor(kPlateNone, 1, 2, 3, one, &xform);
    EXPECT_EQ(one[0] | one[1] | one[2] | one[3], 0);
}

TEST_F(ColorConvertTest, ColorToSeparationBytesBuildsTheTransformInMode3) {
    if (!std::filesystem::exists(kCmykProfile))
        GTEST_SKIP() << "ghostscript's CMYK profile is missing";
    CmSetMode(kCmProfiles);
    ASSERT_TRUE(CmSetSeparationProfile(kCmykProfile));
    // Setting the profile does not build the transform; the first conversion below does.
    EXPECT_EQ(CmGetSepXform().transform, nullptr);
    const uint8_t black[3] = {0, 0, 0};
    uint8_t out[4];
    ColorToSeparationBytes(black, out, kPlateCyan, false);
    EXPECT_NE(CmGetSepXform().transform, nullptr);
    // Only the cyan plate was asked for, yet black ink comes back: through the profile the result
    // is not limited to one plate.
    EXPECT_GT(out[3], 200);  // rich black carries black ink

    // Without profiles the model answers, for the plate asked.
    CmSetMode(kCmBuiltIn);
    // In this mode the plate does count: cyan has the model's 146 for black, and the black ink
    // stays 0.
    ColorToSeparationBytes(black, out, kPlateCyan, true);
    EXPECT_EQ(out[0], 146);
    EXPECT_EQ(out[3], 0);
}

TEST_F(ColorConvertTest, BuiltInFormulas) {
    uint16_t rgb[3];
    const uint16_t cyan[4] = {65535, 0, 0, 0};
    CMYKToRGBRec(cyan, rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 65535);
    EXPECT_EQ(rgb[2], 65535);
    const uint16_t dark[4] = {10000, 0, 0, 60000};
    CMYKToRGBRec(dark, rgb);
    // 65535 - 10000 - 60000 is negative and stops at 0. Green loses only the black: 65535 - 60000
    // = 5535.
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 5535);
    uint16_t cmyk[4];
    const uint16_t grey[3] = {1000, 1000, 1000};
    RGBToCMYKRec(grey, cmyk);
    // Equal channels go wholly to black ink, 65535 - 1000 = 64535, and leave no cyan.
    EXPECT_EQ(cmyk[3], 64535);
    EXPECT_EQ(cmyk[0], 0);
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

TEST_F(ColorConvertTest, FindNamedPathIndex) {
    const std::filesystem::path folder = "/usr/share/color/icc/ghostscript";
    if (!std::filesystem::exists(folder / "default_cmyk.icc") || !std::filesystem::exists(folder / "default_rgb.icc"))
        GTEST_SKIP() << "ghostscript's profiles are missing";
    CmClearProfileList();
    EXPECT_EQ(FindNamedPathIndex("default_rgb.icc", true), 0);  // an empty list
    ASSERT_TRUE(CmListProfile(folder / "default_cmyk.icc"));
    ASSERT_TRUE(CmListProfile(folder / "default_rgb.icc"));
    // A profile that cannot be listed takes no place, so the two before it keep their positions.
    EXPECT_FALSE(CmListProfile(folder / "nonexistent.icc"));
    // Positions count from 1, which leaves 0 free to mean not found.
    EXPECT_EQ(FindNamedPathIndex("default_rgb.icc", false), 2);
    EXPECT_EQ(FindNamedPathIndex("default_cmyk.icc", false), 1);
    // A name with a leading dash gets 0xFFFF, a value apart from both a position and the 0 for not
    // found.
    EXPECT_EQ(FindNamedPathIndex("-anything", true), 0xFFFF);
    EXPECT_EQ(FindNamedPathIndex("srgb.icc", false), 0);
    // The retry takes the file name of the image-profile preference.
    SetPrefByName("ImageProfile", "C:\\\\Profiles\\\\default_rgb.icc");
    // "srgb.icc" is not listed, so the second search looks for "default_rgb.icc" and finds it at
    // position 2. With the flag false there is no second search and the result stays 0.
    EXPECT_EQ(FindNamedPathIndex("srgb.icc", true), 2);
    EXPECT_EQ(FindNamedPathIndex("srgb.icc", false), 0);
    // Position 2 is element 1, because the list itself counts from 0.
    EXPECT_EQ(CmProfileList()[1].colorSpace, icc::kSpaceRgb);
}

}  // namespace
}  // namespace iw

#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"

namespace iw {
namespace {

TEST_F(ColorConvertTest, ColourTexts) {
    const uint16_t cmyk[4] = {65535, 32768, 0, 6554};
    // Components are written as shares of 65535 with trailing zeros dropped: 6554 / 65535 is about
    // 0.10001 and becomes 0.1.
    EXPECT_EQ(FormatCmyk(cmyk, true), "[1 0.5 0 0.1]");
    EXPECT_EQ(FormatCmyk(cmyk, false), "1 0.5 0 0.1");
    const uint16_t rgb[3] = {65535, 0, 32768};
    // An RGB text carries -1 as a fourth number, with or without brackets; FormatRgbPlain leaves
    // it out.
    EXPECT_EQ(FormatRgb(rgb, true), "[1 0 0.5 -1]");
    EXPECT_EQ(FormatRgb(rgb, false), "1 0 0.5 -1");
    EXPECT_EQ(FormatRgbPlain(rgb), "1 0 0.5");
    const uint16_t six[6] = {0, 65535, 0, 0, 32768, 0};
    EXPECT_EQ(FormatSixComponents(six), "[0 1 0 0 0.5 0]");
    OPtr<Color6> green(NewColor6());
    green->SetSixInks(0, 0, 0, 0, 0, 65535);
    // A colour that holds six inks is written with six numbers, although a new colour starts out
    // as CMYK.
    EXPECT_EQ(FormatColorComponents(green.get()), "[0 0 0 0 0 1]");
}

TEST_F(ColorConvertTest, DescribeColorByKind) {
    OPtr<Color6> magenta(NewColor6());
    magenta->SetCMYK(0, 65535, 0, 0);
    OPtr<SpotColor6> gold(NewSpotColor6());
    gold->SetCMYK(0, 65535, 0, 0);
    OPtr<UString> name(NewUString("Gold (metallic)"));
    gold->SetName(name.get());
    SpotRecord screen{kSpotInk, -kFixedOne, 5, 3};
    // Called with false, AccessScreen stores the record in the spot. Its 3 turns up again in the
    // short spot form, "[0.5 3]".
    gold->AccessScreen(&screen, false);
    OPtr<TintColor6> half(NewTintColor6());
    half->Init(gold.get(), 32768);
    struct Case {
        const char* label;
        Color6* color;
        int16_t form;
        const char* text;
        int16_t kind;
    };
    // The last number of the named form runs against the tint: the full ink gives 0 and the half
    // tint 0.5. The inks listed are those of the base at full strength, and the parentheses in the
    // name are escaped, as a PostScript string allows.
    const Case cases[] = {
        {"process, form 0", magenta.get(), 0, "[0 1 0 0]", kColorTextCmyk},
        {"process, form 1", magenta.get(), 1, "0 1 0 0", kColorTextCmyk},
        {"spot tint, short form", half.get(), 0, "[0.5 3]", kColorTextSpot},
        {"spot tint, named form", half.get(), 1, "0 1 0 0 (Gold \\(metallic\\)) 0.5", kColorTextSpot},
        {"spot, named form", gold.get(), 1, "0 1 0 0 (Gold \\(metallic\\)) 0", kColorTextSpot},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(DescribeColor(c.color, &text, c.form, false), c.kind) << c.label;
        EXPECT_EQ(text, c.text) << c.label;
    }
    // An EPS export with its RGB switch writes process colours as RGB.
    GetColorExportState().epsExport = true;
    // With both switches on, the same magenta changes its kind as well as its text: full red and
    // blue, no green. Form 0 still adds the brackets and the -1.
    GetColorExportState().epsRgb = true;
    std::string text;
    EXPECT_EQ(DescribeColor(magenta.get(), &text, 1, false), kColorTextRgb);
    EXPECT_EQ(text, "1 0 1");
    EXPECT_EQ(DescribeColor(magenta.get(), &text, 0, false), kColorTextRgb);
    EXPECT_EQ(text, "[1 0 1 -1]");
}

TEST_F(ColorConvertTest, SharedSpotInkAndCachedBlends) {
    OPtr<SpotColor6> ink(NewSpotColor6());
    ink->SetCMYK(0, 0, 65535, 0);
    OPtr<TintColor6> tint(NewTintColor6());
    tint->Init(ink.get(), 10000);
    OPtr<Color6> white(NewColor6());
    white->SetCMYK(0, 0, 0, 0);
    OPtr<Color6> process(NewColor6());
    process->SetCMYK(1, 0, 0, 0);
    OPtr<SpotColor6> other(NewSpotColor6());
    other->SetCMYK(0, 65535, 0, 0);
    std::string description;
    // The description gives the ink at full strength, although one of the two colours is a weak
    // tint of it.
    EXPECT_TRUE(SharedSpotInk(ink.get(), tint.get(), &description));
    EXPECT_EQ(description, "0 0 1 0");
    // White needs no ink, so it can share the tint's spot. A process colour with even one unit of
    // cyan cannot, and neither can a second spot.
    EXPECT_TRUE(SharedSpotInk(white.get(), tint.get(), nullptr));
    EXPECT_FALSE(SharedSpotInk(ink.get(), process.get(), nullptr));
    EXPECT_FALSE(SharedSpotInk(ink.get(), other.get(), nullptr));

    // A missing end gives null instead of a blend.
    EXPECT_EQ(BlendAttrCached(process.get(), nullptr, kFixedOne / 2), nullptr);
    // Unclamped, a fraction of 3.0 would take cyan from 1 to 1 - 3 = -2. Clamped, the blend stops
    // at its white end and cyan is 0.
    Object* mix = BlendAttrCached(process.get(), white.get(), 3 * kFixedOne);  // clamped to 1.0
    ASSERT_NE(mix, nullptr);
    uint16_t cmyk[4];
    static_cast<Color6*>(mix)->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[0], 0);
}

}  // namespace
}  // namespace iw
