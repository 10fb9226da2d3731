/*
 * Captures a small striped memory canvas through NewPCBitmap and checks the size, row length, byte
 * order and palette that come back. Striped builds the canvas from known pixels, the capture fills
 * a PCPixelRecord, and the tests read pixels through the record's firstPixel and rowBytes while an
 * OPtr holds the bitmap. The last test takes the failing path, where an exception is raised and
 * the record gets no pixels.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Object.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DisplayPalette.h"
#include "Core/Render/PCBitmap.h"
#include "platform/app.h"
#include "platform/gfx.h"

namespace iw {
namespace {

class PCBitmapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
};

// A 5 x 3 canvas whose rows are red, green and blue from the top.
struct Striped {
    // Declared before the canvas, which is built on this DC's raw pointer: members are destroyed
    // in reverse order, so the canvas goes first.
    std::unique_ptr<plat::DC> dc = plat::DC::memory(nullptr);
    OPtr<MCanvas> canvas;
    Striped() {
        plat::Bitmap b = plat::Bitmap::create(5, 3, 32);
        const plat::Color rows[3] = {plat::rgb(255, 0, 0), plat::rgb(0, 255, 0), plat::rgb(0, 0, 255)};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                b.setPixelValue(x, y, plat::redOf(rows[y]) << 16 | plat::greenOf(rows[y]) << 8 | plat::blueOf(rows[y]));
        dc->select(b);
        canvas = OPtr<MCanvas>(NewCanvasOnDC(dc.get()));
    }
};

TEST_F(PCBitmapTest, ACaptureHoldsTheCanvasRowsTopDown) {
    Striped s;
    PCPixelRecord record;
    OPtr<PCBitmap> bitmap(NewPCBitmap(s.canvas.get(), &record, 24, nullptr));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetClassId(), 481);
    EXPECT_EQ(bitmap->GetCanvas(), s.canvas.get());
    // Sizes are 16.16 fixed point, so 5 pixels read as 327680.
    EXPECT_EQ(record.width, 5 << 16);
    EXPECT_EQ(record.height, 3 << 16);
    EXPECT_EQ(record.rowBytes, 16);  // (24 x 5 + 31) / 8 rounded down to 4
    EXPECT_EQ(record.zero1 | record.zero2, 0);
    // Blue, green, red bytes: the first row is the top (red) one.
    EXPECT_EQ(record.firstPixel[2], 255);
    EXPECT_EQ(record.firstPixel[1], 0);
    // Row 1 starts at byte 16, so this is byte 17, the green of its first pixel.
    EXPECT_EQ(record.firstPixel[record.rowBytes + 1], 255);
    EXPECT_EQ(record.firstPixel[record.rowBytes + 2], 0);
    EXPECT_EQ(record.firstPixel[2 * record.rowBytes], 255);
    // The canvas keeps its bitmap.
    EXPECT_EQ(s.dc->bitmap().width(), 5);
}

TEST_F(PCBitmapTest, AnEightBitCaptureGivesTheDisplayPaletteAsRedGreenBlue) {
    Striped s;
    PCPixelRecord record;
    std::vector<uint8_t> palette;
    OPtr<PCBitmap> bitmap(NewPCBitmap(s.canvas.get(), &record, 8, &palette));
    ASSERT_TRUE(bitmap);
    // 256 colours of three bytes each.
    ASSERT_EQ(palette.size(), 768u);
    // Each row's index names a palette colour close to the row's colour.
    const int expect[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int y = 0; y < 3; ++y) {
        const uint8_t index = record.firstPixel[y * record.rowBytes];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(palette[3 * index + c], expect[y][c], 64) << y << " " << c;
    }
}

TEST_F(PCBitmapTest, WithoutACanvasNothingIsCaptured) {
    PCPixelRecord record;
    try {
        NewPCBitmap(nullptr, &record, 24, nullptr);
        // FAIL returns from the test, so the record check at the end runs only after the
        // exception.
        FAIL() << "no capture expected";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -108);
    }
    EXPECT_EQ(record.firstPixel, nullptr);
}

}  // namespace
}  // namespace iw
