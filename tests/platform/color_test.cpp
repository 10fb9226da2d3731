// Colour management on Little CMS 2, checked against transicc.
#include "platform/color.h"
#include "support/ExternalTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <vector>

namespace icc = plat::icc;

namespace {

// Checks the icc functions by their answers for two real profiles, sRGB and a CMYK printer profile
// read from disk, by the input they refuse, and by comparing a conversion with transicc. Profiles
// holds both handles for a test and closes them at its end; Grid supplies the pixels. The
// interleaved result is compared with the tool first and then serves as the reference for the
// planar run.
const std::filesystem::path kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Either handle may be null, for instance when the CMYK file is missing; close takes null, so the
// destructor needs no check.
struct Profiles {
  icc::Profile rgb = icc::openSRGB();
  icc::Profile cmyk = icc::open(kCmykProfile);
  ~Profiles() {
    icc::close(rgb);
    icc::close(cmyk);
  }
};

// Gives 5 x 3 x 4 = 60 pixels, 180 bytes, with blue changing fastest.
std::vector<uint8_t> Grid() {
  std::vector<uint8_t> rgb;
  for (int r : {0, 60, 128, 200, 255})
    for (int g : {0, 90, 255})
      for (int b : {0, 30, 170, 255}) rgb.insert(rgb.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  return rgb;
}

TEST(Icc, ProfileHeaders) {
  Profiles p;
  ASSERT_NE(p.rgb, nullptr);
  ASSERT_NE(p.cmyk, nullptr) << "ghostscript's CMYK profile is missing";
  EXPECT_EQ(icc::colorSpace(p.rgb), icc::kSpaceRgb);
  EXPECT_EQ(icc::deviceClass(p.rgb), icc::kClassMonitor);
  EXPECT_EQ(icc::colorSpace(p.cmyk), icc::kSpaceCmyk);
  EXPECT_EQ(icc::deviceClass(p.cmyk), icc::kClassPrinter);
  EXPECT_FALSE(icc::description(p.rgb).empty());
  EXPECT_EQ(icc::colorSpace(nullptr), 0u);
  EXPECT_EQ(icc::description(nullptr), "");
}

TEST(Icc, RefusesWhatIsNotAProfile) {
  // 400 bytes is more than the 128 of an ICC header, so this has to be refused for its content;
  // the 10 bytes of the second call do not even hold a header.
  std::vector<uint8_t> junk(400, 0x41);
  EXPECT_EQ(icc::open(junk.data(), junk.size()), nullptr);
  EXPECT_EQ(icc::open(junk.data(), 10), nullptr);
  EXPECT_EQ(icc::open("/nonexistent/profile.icc"), nullptr);
  Profiles p;
  // Formats that do not match the profiles' spaces, and too few profiles.
  EXPECT_EQ(icc::create({p.rgb, p.cmyk}, 2, icc::Format::Cmyk8, icc::Format::Cmyk8), nullptr);
  EXPECT_EQ(icc::create({p.rgb}, 2, icc::Format::Rgb8, icc::Format::Rgb8), nullptr);
  EXPECT_EQ(icc::create({p.rgb, nullptr}, 2, icc::Format::Rgb8, icc::Format::Cmyk8), nullptr);
  icc::free(nullptr);
  icc::close(nullptr);
}

TEST(Icc, RgbToCmykMatchesTransicc) {
  if (!iw::test::ToolAvailable("transicc")) GTEST_SKIP() << "transicc is not installed";
  Profiles p;
  ASSERT_NE(p.cmyk, nullptr);
  icc::Transform t = icc::create({p.rgb, p.cmyk}, 2, icc::Format::Rgb8, icc::Format::Cmyk8);
  ASSERT_NE(t, nullptr);
  const std::vector<uint8_t> rgb = Grid();
  const size_t n = rgb.size() / 3;
  std::vector<uint8_t> cmyk(n * 4);
  icc::apply(t, rgb.data(), cmyk.data(), n);

  std::ostringstream input;
  // The casts make the values print as numbers; a uint8_t would go out as a character.
  for (size_t i = 0; i < n; ++i) input << int(rgb[3 * i]) << ' ' << int(rgb[3 * i + 1]) << ' ' << int(rgb[3 * i + 2]) << '\n';
  const auto output =
      iw::test::RunTool("transicc -n -t1 -i '*sRGB' -o " + kCmykProfile.string(), input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  for (size_t i = 0; i < n; ++i) {
    for (int c = 0; c < 4; ++c) {
      double percent = 0;
      ASSERT_TRUE(lines >> percent) << "pixel " << i;
      // The tool prints percent, so 50 becomes 127.5 on the byte scale; a difference of up to 2
      // steps is accepted.
      EXPECT_NEAR(cmyk[4 * i + c], percent * 255.0 / 100.0, 2.0) << "pixel " << i << " channel " << c;
    }
  }

  // The same run in separate planes, converted in place.
  std::vector<uint8_t> planes[4];
  for (auto& plane : planes) plane.resize(n);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) planes[c][i] = rgb[3 * i + c];
  // The three input planes are outputs as well, so a pixel's red, green and blue must all be read
  // before its cyan is written. The fourth plane is output only.
  const uint8_t* in[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  uint8_t* out[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
  icc::applyPlanes(t, in, out, n);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(planes[c][i], cmyk[4 * i + c]) << i;
  icc::free(t);
}

}  // namespace
