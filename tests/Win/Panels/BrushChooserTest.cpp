// The brush chooser: a list box of 187 x 70 cells, as many across as fit.
// The grid against the list box's width, the selection by plain, Shift and
// Control clicks (kept in the order chosen), and the cells drawn through
// the owner drawing into a bitmap: a chosen cell in the highlight colour,
// the brush's stroke drawn in its preview area.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Path.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "Win/Panels/BrushListView.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "symbols/Brush.h"
#include "tests/support/FrameworkSupport.h"

namespace brush_chooser_test {

using fwtest::FrameworkTest;
using iw::Fixed;

constexpr Fixed Pt(double v) { return static_cast<Fixed>(v * 65536.0); }

class BrushChooserTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        iw::PortInit();
        doc = std::make_unique<iw::DocMan>();
        // One red square symbol, the tip of every brush.
        iw::CurrentDocContextScope scope(doc.get());
        iw::OPtr<iw::Path> p(iw::NewRectPath(iw::FixedRect{0, 0, Pt(10), Pt(10)}));
        iw::OPtr<iw::Color6> colour(iw::NewColor6());
        colour->SetRGB(65535, 0, 0);
        iw::OPtr<iw::BasicFill> fill(iw::MakeBasicFill(colour.get()));
        p->SetAttr(iw::PropKey(iw::Key::kFill), fill.get());
        p->SetAttr(iw::PropKey(iw::Key::kStroke), nullptr);
        symbol = iw::NewSymbolClass(nullptr, p.get());
    }
    void TearDown() override {
        brushes = nullptr;
        symbol = nullptr;
        doc.reset();
        iw::PortShutdown();
        FrameworkTest::TearDown();
    }
    iw::MList* Brushes(int32_t n) {
        brushes = iw::NewMList();
        for (int32_t i = 0; i < n; ++i) {
            iw::OPtr<iw::UString> name(iw::NewUString(("Brush " + std::to_string(i + 1)).c_str()));
            iw::OPtr<iw::Brush> brush(iw::NewBrush(name.get()));
            iw::OPtr<iw::BrushTip> tip(iw::NewBrushTip(symbol.get()));
            brush->AddTip(tip.get());
            brushes->Append(brush.get());
        }
        return brushes.get();
    }
    plat::WindowId MakeListBox(int32_t width) {
        plat::CreateSpec s;
        s.cls = "ListBox";
        s.style = plat::WS_POPUP | plat::LBS_OWNERDRAWFIXED | plat::LBS_NOINTEGRALHEIGHT;
        s.rect = {0, 0, width, 400};
        return plat::create(s);
    }
    static plat::Point CellCentre(int32_t index, int32_t columns) {
        return {(index % columns) * iw::kBrushCellWidth + iw::kBrushCellWidth / 2,
                (index / columns) * iw::kBrushCellHeight + iw::kBrushCellHeight / 2};
    }
    std::unique_ptr<iw::DocMan> doc;
    iw::OPtr<iw::SymbolClass> symbol;
    iw::OPtr<iw::MList> brushes;
};

// Columns are the width over 187 (at least one); rows hold the brushes.
TEST_F(BrushChooserTest, TheGridFollowsTheListBoxWidth) {
    struct Case {
        int32_t width, brushes, columns, rows;
    } const cases[] = {
        {400, 5, 2, 3}, {600, 5, 3, 2}, {186, 5, 1, 5}, {374, 4, 2, 2}, {373, 4, 1, 4}, {1000, 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " pixels, " << c.brushes << " brushes");
        plat::WindowId box = MakeListBox(c.width);
        iw::BrushListView view(box);
        view.SetBrushes(Brushes(c.brushes));
        EXPECT_EQ(view.Columns(), c.columns);
        EXPECT_EQ(view.Rows(), c.rows);
        plat::destroy(box);
    }
    // Widening the box lays it out again.
    plat::WindowId box = MakeListBox(400);
    iw::BrushListView view(box);
    view.SetBrushes(Brushes(5));
    plat::setPos(box, 0, {0, 0, 600, 400}, plat::SWP_NOZORDER | plat::SWP_NOMOVE);
    EXPECT_EQ(view.Columns(), 3);
    EXPECT_EQ(view.Rows(), 2);
    plat::destroy(box);
}

// Shift from the first to the fourth selects one to four; Control on the
// second takes it out; a plain click selects one; a click past the cells
// selects nothing.
TEST_F(BrushChooserTest, ClicksSelectAsInAFileList) {
    plat::WindowId box = MakeListBox(400);
    iw::BrushListView view(box);
    view.SetBrushes(Brushes(5));
    std::vector<iw::Object*> b;
    for (int32_t i = 0; i < 5; ++i)
        b.push_back(brushes->At(i));
    auto click = [&](int32_t index, uint32_t keys) {
        plat::Point p = CellCentre(index, view.Columns());
        view.Click(keys, p.x, p.y);
    };
    click(0, 0);
    click(3, plat::MK_SHIFT);
    EXPECT_EQ(view.Selected(), (std::vector<iw::Object*>{b[0], b[1], b[2], b[3]}));
    click(1, plat::MK_CONTROL);
    EXPECT_EQ(view.Selected(), (std::vector<iw::Object*>{b[0], b[2], b[3]}));
    click(4, plat::MK_CONTROL);
    iw::OPtr<iw::MList> chosen(view.GetSelected());
    ASSERT_EQ(chosen->Count(), 4);
    EXPECT_EQ(chosen->At(3), b[4]) << "in the order chosen";
    click(2, 0);
    EXPECT_EQ(view.Selected(), (std::vector<iw::Object*>{b[2]}));
    EXPECT_EQ(view.BrushAt(2 * iw::kBrushCellWidth + 5, 10), nullptr) << "right of the two columns";
    EXPECT_EQ(view.BrushAt(iw::kBrushCellWidth + 5, 2 * iw::kBrushCellHeight + 10), nullptr) << "past the last";
    view.Click(0, iw::kBrushCellWidth + 5, 2 * iw::kBrushCellHeight + 10);
    EXPECT_TRUE(view.Selected().empty());
    plat::destroy(box);
}

// A row drawn: the chosen cell's frame area in the highlight colour, the
// other cell in the window colour; each preview area holds the red tips of
// its brush's stroke and nothing red falls outside it.
TEST_F(BrushChooserTest, CellsShowTheBrushStrokeAndTheChoice) {
    const int32_t width = 2 * iw::kBrushCellWidth;
    plat::WindowId box = MakeListBox(width);
    iw::BrushListView view(box);
    view.SetBrushes(Brushes(2));
    view.Click(0, CellCentre(1, 2).x, CellCentre(1, 2).y);
    plat::Bitmap row = plat::Bitmap::create(width, iw::kBrushCellHeight, 32);
    {
        auto dc = plat::DC::onBitmap(row);
        plat::DrawItemStruct item{};
        item.itemId = 0;
        item.dc = dc.get();
        item.rect = {0, 0, width, iw::kBrushCellHeight};
        view.DrawRow(item);
    }
    auto rgb = [&](int32_t x, int32_t y) { return row.pixelValue(x, y) & 0xFFFFFFu; };
    const uint32_t highlight = plat::sysColor(plat::COLOR_HIGHLIGHT) & 0xFFFFFFu;
    const uint32_t window = plat::sysColor(plat::COLOR_WINDOW) & 0xFFFFFFu;
    // Colours are 0x00BBGGRR; the bitmap's pixels 0x00RRGGBB.
    auto swap = [](uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
    EXPECT_EQ(rgb(iw::kBrushCellWidth + 1, iw::kBrushCellHeight - 2), swap(highlight)) << "the chosen cell";
    EXPECT_EQ(rgb(1, iw::kBrushCellHeight - 2), swap(window)) << "the other one";
    for (int32_t cell = 0; cell < 2; ++cell) {
        int32_t red = 0, outside = 0;
        for (int32_t y = 0; y < iw::kBrushCellHeight; ++y)
            for (int32_t x = cell * iw::kBrushCellWidth; x < (cell + 1) * iw::kBrushCellWidth; ++x)
                if (rgb(x, y) == 0xFF0000u) {
                    ++red;
                    const int32_t in = x - cell * iw::kBrushCellWidth;
                    outside += (in < 2 || in >= iw::kBrushCellWidth - 2 || y < 2 || y >= 50) ? 1 : 0;
                }
        EXPECT_GT(red, 50) << "cell " << cell;
        EXPECT_EQ(outside, 0) << "cell " << cell;
    }
    plat::destroy(box);
}

}  // namespace brush_chooser_test
