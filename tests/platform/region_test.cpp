// Regions: combination and clipping.
#include "drawing_support.h"

#include "platform/gfx.h"

#include <gtest/gtest.h>

namespace {

using namespace drawtest;

// The reference for Region::combine, worked out pixel by pixel without rectangles. Any mode other
// than AND, OR and XOR counts as a minus b. Only coordinates from -5 to 44 are looked at, which
// leaves a margin of about 5 around shapes that lie within 0 to 40; larger shapes would need a
// wider range.
PixelSet combine(const PixelSet& a, const PixelSet& b, int mode) {
  PixelSet out;
  for (int y = -5; y < 45; ++y)
    for (int x = -5; x < 45; ++x) {
      bool inA = a.count({x, y}) != 0, inB = b.count({x, y}) != 0;
      bool in = mode == plat::RGN_AND ? inA && inB : mode == plat::RGN_OR ? inA || inB
              : mode == plat::RGN_XOR ? inA != inB : inA && !inB;
      if (in) out.insert({x, y});
    }
  return out;
}

TEST(PlatRegion, CombinationsGiveTheExpectedPixelSets) {
  plat::Point tri[] = {{0, 0}, {40, 5}, {10, 40}};
  plat::Region shapes[] = {plat::Region({2, 3, 20, 30}), plat::Region::ellipse({10, 10, 38, 25}),
                           plat::Region::polygon(tri, 3, plat::ALTERNATE), plat::Region({25, 0, 30, 40})};
  // Runs all 16 ordered pairs in four modes. Order matters for RGN_DIFF, and a shape minus itself
  // gives the empty region.
  for (const auto& a : shapes)
    for (const auto& b : shapes)
      for (int mode : {plat::RGN_AND, plat::RGN_OR, plat::RGN_XOR, plat::RGN_DIFF}) {
        plat::Region r;
        int type = r.combine(a, b, mode);
        PixelSet expected = combine(regionPixels(a), regionPixels(b), mode);
        EXPECT_EQ(regionPixels(r), expected) << "mode " << mode;
        // The returned type must follow from the result: no pixels, one rectangle, or several.
        EXPECT_EQ(type, expected.empty() ? plat::NULLREGION : r.rects().size() == 1 ? plat::SIMPLEREGION
                                                                                   : plat::COMPLEXREGION);
        // Bands are coalesced: no two rectangles of one band touch.
        for (size_t i = 1; i < r.rects().size(); ++i) {
          // Rectangles with the same top share a band. The strict comparison demands a gap: right
          // edge 5 followed by left edge 5 would fail, since the two should have been one.
          if (r.rects()[i].top == r.rects()[i - 1].top) {
            EXPECT_LT(r.rects()[i - 1].right, r.rects()[i].left);
          }
        }
      }
}

TEST(PlatRegion, RectRegionAndQueries) {
  plat::Region r({0, 0, 10, 10});
  EXPECT_EQ(regionPixels(r), rectPixels(0, 0, 10, 10));
  EXPECT_TRUE(r.contains({9, 9}));
  // Right and bottom edges are exclusive: x = 9 is inside, x = 10 is not.
  EXPECT_FALSE(r.contains({10, 9}));
  plat::Region hole;
  hole.combine(r, plat::Region({3, 3, 6, 6}), plat::RGN_DIFF);
  EXPECT_EQ(hole.type(), plat::COMPLEXREGION);
  EXPECT_EQ(hole.box(), (plat::Rect{0, 0, 10, 10}));
  // The rectangle fills the hole exactly. It touches the region's edges but shares no pixel with
  // it.
  EXPECT_FALSE(hole.intersects({3, 3, 6, 6}));
  hole.offset(5, 1);
  // The old corner (0, 0) has moved to (5, 1).
  EXPECT_TRUE(hole.contains({5, 1}));
  plat::Region same;
  same.combine(r, r, plat::RGN_OR);
  EXPECT_EQ(same, r);
}

TEST(PlatRegion, ClippingLimitsDrawingToTheRegion) {
  Canvas c(40, 40);
  plat::Region clip;
  // XOR cuts rows 15 to 17 out of the ellipse and adds the parts of the strip beyond it, so the
  // clip has a gap and separate pieces.
  clip.combine(plat::Region::ellipse({5, 5, 35, 30}), plat::Region({0, 15, 40, 18}), plat::RGN_XOR);
  EXPECT_EQ(c.dc->selectClip(&clip), clip.type());
  c.dc->setBrush(plat::Brush::solid(kBlack));
  c.dc->patBlt({0, 0, 40, 40}, plat::PATCOPY);
  EXPECT_EQ(c.where(kBlack), regionPixels(clip));
  plat::Rect box;
  c.dc->clipBox(box);
  EXPECT_EQ(box, clip.box());
  // Narrows the clip that is already selected. Rows 0 to 9 drop out, and the expected set below
  // loses the pixels with y < 10.
  c.dc->excludeClipRect({0, 0, 40, 10});
  c.dc->fillRect({0, 0, 40, 40}, plat::Brush::solid(kRed));
  PixelSet expected = regionPixels(clip);
  for (auto it = expected.begin(); it != expected.end();) it = it->second < 10 ? expected.erase(it) : std::next(it);
  EXPECT_EQ(c.where(kRed), expected);
  c.dc->selectClip(nullptr);
  EXPECT_FALSE(c.dc->hasClip());
}

}  // namespace
