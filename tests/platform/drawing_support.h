// Helpers of the drawing tests: canvases and pixel sets.
#pragma once

#include "platform/gfx.h"

#include <memory>
#include <set>
#include <utility>

namespace drawtest {

constexpr plat::Color kWhite = plat::rgb(255, 255, 255);
constexpr plat::Color kBlack = plat::rgb(0, 0, 0);
constexpr plat::Color kRed = plat::rgb(255, 0, 0);
constexpr plat::Color kBlue = plat::rgb(0, 0, 255);

using PixelSet = std::set<std::pair<int, int>>;  // (x, y)

// A 32-bit bitmap filled with one colour and a DC drawing into it.
struct Canvas {
  // Declared before dc, so it is destroyed after the DC that draws into it. Both refer to the same
  // pixels, so where(), notColor() and bytes() see a drawing as soon as it is made.
  plat::Bitmap bitmap;
  std::unique_ptr<plat::DC> dc;

  // The fill is drawn through the DC itself and so counts in its drawn bounds; a test that
  // compares bounds takes them once before its own drawing.
  Canvas(int w, int h, plat::Color fill = kWhite, int bpp = 32) {
    bitmap = plat::Bitmap::create(w, h, bpp);
    dc = plat::DC::onBitmap(bitmap);
    dc->fillRect({0, 0, w, h}, plat::Brush::solid(fill));
  }
  // Pixels of one colour.
  PixelSet where(plat::Color c) const {
    PixelSet s;
    for (int y = 0; y < bitmap.height(); ++y)
      for (int x = 0; x < bitmap.width(); ++x)
        if (bitmap.pixel(x, y) == c) s.insert({x, y});
    return s;
  }
  PixelSet notColor(plat::Color c) const {
    PixelSet s;
    for (int y = 0; y < bitmap.height(); ++y)
      for (int x = 0; x < bitmap.width(); ++x)
        if (bitmap.pixel(x, y) != c) s.insert({x, y});
    return s;
  }
  std::vector<uint8_t> bytes() const { return bitmap.toPackedDib(); }
};

// Right and bottom are exclusive: (0, 0, 2, 1) gives (0,0) and (1,0), and r <= l or b <= t gives
// an empty set.
inline PixelSet rectPixels(int l, int t, int r, int b) {
  PixelSet s;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) s.insert({x, y});
  return s;
}

// The set depends only on the pixels covered, not on how the region is split into rectangles.
inline PixelSet regionPixels(const plat::Region& region) {
  PixelSet s;
  for (const plat::Rect& r : region.rects())
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) s.insert({x, y});
  return s;
}

}  // namespace drawtest
