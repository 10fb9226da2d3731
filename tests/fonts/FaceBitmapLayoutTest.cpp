// A raster face's bitmap path draws its character cells in the display's
// offscreen layout (DIBBuffer.h): on a palette display the cells are
// palette bitmaps, and the run on the page is the same, pixel for pixel,
// as on a true-colour display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Core/Render/CIwFont.h"
#include "Core/Render/DIBBuffer.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "platform/qt/testing.h"
#include "tests/fonts/FontCanvas.h"
#include "tests/support/BdfFont.h"
#include "tests/support/FixedLiterals.h"

namespace iw::test {
namespace {

using testlit::F;

class FaceBitmapLayoutTest : public ::testing::Test, public FontCanvas {
protected:
    void SetUp() override {
        Open(160, 100);
        fontDir = std::filesystem::path(std::getenv("HOME")) / "face-bitmap-layout";
        std::filesystem::remove_all(fontDir);
        plat::testing::useFontConfig(WriteBdfFont(fontDir));
        RefreshFonts();
    }
    void TearDown() override {
        SetDIBDisplayDepth(32);
        Close();
        Runtime::Get().Reset();
        std::filesystem::remove_all(fontDir);
        plat::testing::useFontConfig("");
    }
    // "LI" in red at three times the strike, turned by the angle.
    std::vector<uint32_t> DrawRun(double degrees) {
        OPtr<CIwFontFamily> family = CIwFontFamily::New(kBdfFamily, 0, 1);
        OPtr<CIwFont> face = CIwFont::New(family.get(), 0);
        FixedMatrix m{};
        MtxSetRotate(m, DoubleToFixed(degrees));
        FixedMatrix scale{};
        MtxSetScale(scale, F(48), F(48));
        MtxConcat(scale, m);
        face->SetMatrix(m);
        PortSetFont(face.get());
        Clear();
        dc->setTextColor(plat::rgb(255, 0, 0));
        PortMoveTo(F(40), F(30));
        face->ShowText(0, 0, ' ', 0, 0, 2, "LI");
        PortSetFont(nullptr);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                pixels.push_back(bitmap.pixel(x, y) & 0xFFFFFF);
        return pixels;
    }
    std::filesystem::path fontDir;
};

TEST_F(FaceBitmapLayoutTest, APaletteDisplayDrawsTheSameRun) {
    for (const double degrees : {0.0, 90.0, 30.0}) {
        SCOPED_TRACE(degrees);
        SetDIBDisplayDepth(32);
        const std::vector<uint32_t> trueColour = DrawRun(degrees);
        int red = 0;
        for (uint32_t p : trueColour)
            red += p == plat::rgb(255, 0, 0);
        EXPECT_GT(red, 200);
        SetDIBDisplayDepth(8);
        ASSERT_NE(GetSystemPaletteRecord(), nullptr);
        EXPECT_TRUE(DrawRun(degrees) == trueColour);
    }
}

}  // namespace
}  // namespace iw::test
