// The previews of the symbol list's cells: each cell shows its symbol's
// artwork fitted into the cell's upper part, drawn through the list box's
// owner drawing into a bitmap and read back pixel by pixel.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/FrameworkSupport.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Path.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "Win/Panels/SymbolList.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"

namespace fwtest {
namespace {

using iw::Fixed;

constexpr Fixed Pt(double v) { return static_cast<Fixed>(v * 65536.0); }

class SymbolListPreviewTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        iw::PortInit();
        doc = std::make_unique<iw::DocMan>();
    }
    void TearDown() override {
        symbols.clear();
        doc.reset();
        iw::PortShutdown();
        FrameworkTest::TearDown();
    }
    // A symbol whose artwork is one filled rectangle of the colour (no
    // stroke); a symbol without artwork when w is 0.
    iw::SymbolClass* Symbol(double x0, double y0, double w, double h, uint16_t r, uint16_t g, uint16_t b) {
        iw::OPtr<iw::Path> p;
        if (w > 0) {
            iw::CurrentDocContextScope scope(doc.get());
            p = iw::NewRectPath(iw::FixedRect{Pt(x0), Pt(y0), Pt(x0 + w), Pt(y0 + h)});
            iw::OPtr<iw::Color6> colour(iw::NewColor6());
            colour->SetRGB(r, g, b);
            iw::OPtr<iw::BasicFill> fill(iw::MakeBasicFill(colour.get()));
            p->SetAttr(iw::PropKey(iw::Key::kFill), fill.get());
            p->SetAttr(iw::PropKey(iw::Key::kStroke), nullptr);
        }
        iw::OPtr<iw::SymbolClass> s(iw::NewSymbolClass(nullptr, p.get()));
        symbols.push_back(s);
        return s.get();
    }
    plat::WindowId MakeListBox(int32_t width) {
        plat::CreateSpec s;
        s.cls = "ListBox";
        s.style = plat::WS_POPUP | plat::LBS_OWNERDRAWFIXED | plat::LBS_NOINTEGRALHEIGHT;
        s.rect = {0, 0, width, 400};
        return plat::create(s);
    }
    // Row 0 of the list drawn by its owner drawing into a white bitmap.
    static plat::Bitmap DrawFirstRow(iw::CSymbolList& list, int32_t width) {
        plat::Bitmap target = plat::Bitmap::create(width, iw::kSymbolCellHeight, 32);
        auto dc = plat::DC::onBitmap(target);
        plat::DrawItemStruct item{};
        item.itemId = 0;
        item.dc = dc.get();
        item.rect = {0, 0, width, iw::kSymbolCellHeight};
        list.DrawRow(item);
        dc.reset();
        return target;
    }
    static uint32_t Rgb(const plat::Bitmap& b, int32_t x, int32_t y) { return b.pixelValue(x, y) & 0xFFFFFF; }

    std::unique_ptr<iw::DocMan> doc;
    std::vector<iw::OPtr<iw::SymbolClass>> symbols;
};

// Three cells: a wide red bar, a tall blue bar far from the origin and a
// symbol without artwork. Each preview is centred in its cell's preview
// area and keeps the artwork's proportions; the empty one stays white; the
// name band below the area is left to the icon and the name.
TEST_F(SymbolListPreviewTest, CellsShowTheirSymbolsArtwork) {
    iw::OPtr<iw::MList> library(iw::NewMList());
    library->Append(Symbol(0, 0, 200, 50, 65535, 0, 0));         // 4:1, fills the width
    library->Append(Symbol(5000, -3000, 10, 40, 0, 0, 65535));   // 1:4, fills the height
    library->Append(Symbol(0, 0, 0, 0, 0, 0, 0));
    plat::WindowId box = MakeListBox(3 * iw::kSymbolCellWidth);
    iw::CSymbolList list(box);
    list.AddSymbols(library.get());
    ASSERT_EQ(list.GetColumns(), 3);
    const plat::Bitmap row = DrawFirstRow(list, 3 * iw::kSymbolCellWidth);
    const plat::Rect a = iw::kSymbolPreviewArea;
    const int32_t cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
    const uint32_t white = 0xFFFFFF;

    // Red: 76 pixels wide (the area's width), 19 high, centred.
    EXPECT_EQ(Rgb(row, cx, cy), 0xFF0000u);
    EXPECT_EQ(Rgb(row, a.left + 1, cy), 0xFF0000u);
    EXPECT_EQ(Rgb(row, a.right - 2, cy), 0xFF0000u);
    EXPECT_EQ(Rgb(row, cx, cy - 12), white) << "above the bar";
    EXPECT_EQ(Rgb(row, cx, cy + 12), white) << "below the bar";
    // Blue: the area's height, 10.5 wide, centred in the second cell
    // whatever the artwork's place on the page.
    const int32_t bx = iw::kSymbolCellWidth + cx;
    EXPECT_EQ(Rgb(row, bx, cy), 0x0000FFu);
    EXPECT_EQ(Rgb(row, bx, a.top + 1), 0x0000FFu);
    EXPECT_EQ(Rgb(row, bx, a.bottom - 2), 0x0000FFu);
    EXPECT_EQ(Rgb(row, bx - 8, cy), white);
    EXPECT_EQ(Rgb(row, bx + 8, cy), white);
    // Nothing of either outside its own area.
    int32_t coloured = 0;
    for (int32_t y = 0; y < iw::kSymbolCellHeight; ++y)
        for (int32_t x = 0; x < 3 * iw::kSymbolCellWidth; ++x) {
            const uint32_t p = Rgb(row, x, y);
            if (p != 0xFF0000u && p != 0x0000FFu)
                continue;
            const int32_t cell = x / iw::kSymbolCellWidth, in = x % iw::kSymbolCellWidth;
            EXPECT_EQ(cell, p == 0xFF0000u ? 0 : 1) << x << "," << y;
            EXPECT_TRUE(in >= a.left && in < a.right && y >= a.top && y < a.bottom) << x << "," << y;
            ++coloured;
        }
    EXPECT_GT(coloured, 76 * 17 + 38 * 9);
    // The symbol without artwork: its preview area is white.
    for (int32_t y = a.top; y < a.bottom; ++y)
        for (int32_t x = 2 * iw::kSymbolCellWidth + a.left; x < 2 * iw::kSymbolCellWidth + a.right; ++x)
            ASSERT_EQ(Rgb(row, x, y), white) << x << "," << y;
    EXPECT_TRUE(list.PreviewOf(library->At(2)).empty());
    plat::destroy(box);
}

// A tiny symbol is enlarged at most four times; it stays centred.
TEST_F(SymbolListPreviewTest, TinyArtworkIsEnlargedAtMostFourTimes) {
    iw::OPtr<iw::MList> library(iw::NewMList());
    library->Append(Symbol(0, 0, 2, 2, 0, 65535, 0));
    plat::WindowId box = MakeListBox(iw::kSymbolCellWidth);
    iw::CSymbolList list(box);
    list.AddSymbols(library.get());
    const plat::Bitmap row = DrawFirstRow(list, iw::kSymbolCellWidth);
    int32_t green = 0;
    for (int32_t y = 0; y < iw::kSymbolCellHeight; ++y)
        for (int32_t x = 0; x < iw::kSymbolCellWidth; ++x)
            green += Rgb(row, x, y) == 0x00FF00u;
    EXPECT_GE(green, 49);
    EXPECT_LE(green, 81) << "8 x 8 pixels, give or take an edge row";
    const plat::Rect a = iw::kSymbolPreviewArea;
    EXPECT_EQ(Rgb(row, (a.left + a.right) / 2, (a.top + a.bottom) / 2), 0x00FF00u);
    plat::destroy(box);
}

}  // namespace
}  // namespace fwtest
