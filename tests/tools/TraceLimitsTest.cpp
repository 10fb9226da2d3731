// The fixed capacities of the tracers reached on small generated bitmaps:
// the wand's frontier of 32000 points and the colour trace's full result
// (32000 paths, or the 31910 a list holds) both raise 58, and a bitmap
// under each limit traces without error.
//
// A breadth-first fill's frontier is the set of pixels at one distance from
// the seed, and in an open area it grows by only eight pixels a step (a
// bitmap of tens of millions of pixels would be needed). An H-tree of
// one-pixel lines on every other pixel reaches all its leaves, and every
// pixel of each level of branches, at the same distance from its centre,
// so the frontier doubles with each level: 512 x 256 cells (1027 x 515
// pixels) give a frontier of 49152 points, 256 x 256 cells 24576.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "tests/tools/TraceTestSupport.h"
#include "tools/TraceOutline.h"

namespace iw::tracetest {
namespace {

// The colour table of the tests: index i is the grey 65535 - 257 i (index 0
// white, 255 black).
TraceColorTable GreyTable() {
    TraceColorTable colors;
    for (int i = 0; i < 256; ++i)
        colors.rgb[i][0] = colors.rgb[i][1] = colors.rgb[i][2] = static_cast<uint16_t>(65535 - i * 257);
    return colors;
}

struct HTree {
    OwnedTraceBitmap bm;
    int32_t cx = 0, cy = 0;  // the pixel of the root
    int64_t ink = 0;
};

// An H-tree of cellsX x cellsY cells (powers of two), its lines on every
// other pixel so that no two branches touch, in dark greys (indices 230 to
// 255, all within a tolerance of 75 of each other) on light paper (0 to
// 10), both chosen by the seed.
HTree MakeHTree(int32_t cellsX, int32_t cellsY, uint32_t seed) {
    HTree t;
    const int32_t w = 2 * cellsX + 3, h = 2 * cellsY + 3;
    t.bm = MakeTraceBitmap(w, h, 8);
    std::vector<uint8_t> ink(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    auto line = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        for (int32_t y = 2 * std::min(y0, y1) + 1; y <= 2 * std::max(y0, y1) + 1; ++y)
            for (int32_t x = 2 * std::min(x0, x1) + 1; x <= 2 * std::max(x0, x1) + 1; ++x)
                ink[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 1;
    };
    struct Node {
        int32_t cx, cy, w, h;
        bool across;
    };
    std::vector<Node> stack{{cellsX / 2, cellsY / 2, cellsX, cellsY, true}};
    while (!stack.empty()) {
        const Node n = stack.back();
        stack.pop_back();
        if (n.across && n.w >= 4) {
            const int32_t d = n.w / 4;
            line(n.cx - d, n.cy, n.cx + d, n.cy);
            stack.push_back({n.cx - d, n.cy, n.w / 2, n.h, false});
            stack.push_back({n.cx + d, n.cy, n.w / 2, n.h, false});
        } else if (!n.across && n.h >= 4) {
            const int32_t d = n.h / 4;
            line(n.cx, n.cy - d, n.cx, n.cy + d);
            stack.push_back({n.cx, n.cy - d, n.w, n.h / 2, true});
            stack.push_back({n.cx, n.cy + d, n.w, n.h / 2, true});
        }
    }
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dark(230, 255), light(0, 10);
    for (int32_t y = 1; y + 1 < h; ++y)
        for (int32_t x = 1; x + 1 < w; ++x) {
            const bool on = ink[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] != 0;
            SetTraceIndex(t.bm.bitmap, x, y, static_cast<uint8_t>(on ? dark(rng) : light(rng)));
            t.ink += on ? 1 : 0;
        }
    t.cx = 2 * (cellsX / 2) + 1;
    t.cy = 2 * (cellsY / 2) + 1;
    return t;
}

// The wand's click on pixel (x, y) of a w x h bitmap whose area is w x h
// units (rows run opposite to the area's y axis).
FixedPoint ClickOnPixel(const OwnedTraceBitmap& bm, int32_t x, int32_t y) {
    return FixedPoint{x * kFixedOne + kFixedOne / 2, (bm.height - y) * kFixedOne - kFixedOne / 2};
}

class TraceLimitsTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(TraceLimitsTest, AWandFrontierOf32000PointsRaises58) {
    const TraceColorTable colors = GreyTable();
    for (uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        // Under the limit: the fill takes the whole tree and nothing else.
        HTree small = MakeHTree(256, 256, seed);
        const FixedRect smallArea{0, 0, small.bm.width * kFixedOne, small.bm.height * kFixedOne};
        ASSERT_NO_THROW(WandFloodFill(small.bm.bitmap, smallArea, ClickOnPixel(small.bm, small.cx, small.cy), 75,
                                      colors));
        int64_t kept = 0;
        for (int32_t y = 0; y < small.bm.height; ++y)
            for (int32_t x = 0; x < small.bm.width; ++x)
                kept += TraceIndex(small.bm.bitmap, x, y) != 0 ? 1 : 0;
        EXPECT_EQ(kept, small.ink);
        // Twice the tree: its widest level of branches needs 49152 points.
        HTree big = MakeHTree(512, 256, seed);
        const FixedRect bigArea{0, 0, big.bm.width * kFixedOne, big.bm.height * kFixedOne};
        try {
            WandFloodFill(big.bm.bitmap, bigArea, ClickOnPixel(big.bm, big.cx, big.cy), 75, colors);
            ADD_FAILURE() << "no error";
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), kErrTraceLimit);
        }
    }
}

// Blocks of 2 x 2 pixels in four colours, so that no two blocks of one
// colour touch even at a corner: every block is a contour and a path of
// its own. The colours are drawn per seed among indices 1 to 255.
OwnedTraceBitmap ColourBlocks(int32_t blocksX, int32_t blocksY, uint32_t seed) {
    OwnedTraceBitmap bm = MakeTraceBitmap(2 * blocksX + 2, 2 * blocksY + 2, 8);
    std::mt19937 rng(seed);
    std::vector<int> pool;
    for (int i = 1; i < 256; ++i)
        pool.push_back(i);
    std::shuffle(pool.begin(), pool.end(), rng);
    for (int32_t by = 0; by < blocksY; ++by)
        for (int32_t bx = 0; bx < blocksX; ++bx) {
            const auto c = static_cast<uint8_t>(pool[static_cast<size_t>((bx & 1) + 2 * (by & 1))]);
            for (int32_t dy = 0; dy < 2; ++dy)
                for (int32_t dx = 0; dx < 2; ++dx)
                    SetTraceIndex(bm.bitmap, 1 + 2 * bx + dx, 1 + 2 * by + dy, c);
        }
    return bm;
}

TEST_F(TraceLimitsTest, AColourTraceOfMoreThan32000PathsRaises58AndStopsAsking) {
    TraceColorTable colors = GreyTable();
    OPtr<Object> fill(NewBlackFill(false)), white(NewWhiteFill(false));
    auto trace = [&](const OwnedTraceBitmap& bm, TraceOptions& options) {
        options.noise = 0;
        TraceFitRecord fit = MakeTraceFitRecord(options);
        TraceTarget target;
        target.fit = &fit;
        target.defaultFill = fill.get();
        target.whiteFill = white.get();
        target.colors = &colors;
        return TraceColorOutlines(bm.bitmap, target, kFixedOne);
    };
    const uint32_t seed = 7;
    // 200 x 150 blocks: 30000 paths, under the limit.
    {
        const OwnedTraceBitmap bm = ColourBlocks(200, 150, seed);
        TraceOptions options;
        options.askBeforeRetry = 1;
        OPtr<List> paths;
        ASSERT_NO_THROW(paths = trace(bm, options));
        ASSERT_TRUE(paths);
        EXPECT_EQ(paths->Count(), 30000);
        EXPECT_EQ(options.askBeforeRetry, 1);
    }
    // 200 x 161 blocks: 32200 paths, over it. A list holds at most 31910
    // entries, so the trace is full there, and says so with its own error
    // rather than the list's -108.
    static_assert(kTracePathCapacity == 31910);
    {
        const OwnedTraceBitmap bm = ColourBlocks(200, 161, seed);
        TraceOptions options;
        options.askBeforeRetry = 1;
        try {
            trace(bm, options);
            ADD_FAILURE() << "no error";
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), kErrTraceLimit);
        }
        EXPECT_EQ(options.askBeforeRetry, 0) << "the retry runs without asking";
    }
}

}  // namespace
}  // namespace iw::tracetest
