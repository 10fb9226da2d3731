// The state of a drawing context. Internal to iwplat.
#pragma once

#include "platform/font.h"
#include "platform/gfx.h"

#include "raster.h"

#include <vector>

namespace plat {

struct DC::State {
  // Everything SaveDC keeps.
  struct Saved {
    Bitmap bitmap;
    Palette palette;
    Pen pen;
    Brush brush = Brush::solid(rgb(255, 255, 255));
    Font font;
    int rop2 = R2_COPYPEN;
    Color textColor = 0;
    Color bkColor = rgb(255, 255, 255);
    int bkMode = OPAQUE;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    uint32_t textAlign = 0;
    Point brushOrigin;
    Point viewport;
    Point position;
    bool hasClip = false;
    Region clip;  // device coordinates
  };
  // Attributes live in the base so that SaveDC can copy them at once.
  Saved attributes;
  bool infoOnly = false;
  // An information DC of a printer answers its capabilities.
  bool printer = false;
  DC::PrinterCaps printerCaps;
  // The system clip of a paint (the update region, device coordinates): it
  // limits drawing besides the clip the program selects, and SaveDC does
  // not keep it.
  bool hasSysClip = false;
  Region sysClip;
  // The bounds of the pixels drawn since the window layer last showed them
  // on the screen (device coordinates).
  mutable Rect touched;
  void touch(const Rect& r) const { touched = unite(touched, intersect(r, bounds())); }
  std::vector<Saved> stack;
  // The window whose image a window DC draws into (0 for other DCs).
  WindowId window = 0;
  // Theme icons drawn on a window whose screen is scaled: their sharp
  // renderings (scale times the size) are shown over the window's image,
  // which holds only logical pixels.
  struct SharpIcon {
    Rect rect;  // client coordinates
    Bitmap image;
  };
  std::vector<SharpIcon> sharpIcons;

  // Shorthands for the current attributes.
  Bitmap& bitmap = attributes.bitmap;
  Palette& palette = attributes.palette;
  Pen& pen = attributes.pen;
  Brush& brush = attributes.brush;
  Font& font = attributes.font;
  int& rop2 = attributes.rop2;
  Color& textColor = attributes.textColor;
  Color& bkColor = attributes.bkColor;
  int& bkMode = attributes.bkMode;
  int& polyFillMode = attributes.polyFillMode;
  int& stretchMode = attributes.stretchMode;
  uint32_t& textAlign = attributes.textAlign;
  Point& brushOrigin = attributes.brushOrigin;
  Point& viewport = attributes.viewport;
  Point& position = attributes.position;
  bool& hasClip = attributes.hasClip;
  Region& clip = attributes.clip;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Device coordinates saturate at the 32-bit limits, far beyond any bitmap.
  Point toDevice(Point p) const {
    return {saturate32(int64_t(p.x) + viewport.x), saturate32(int64_t(p.y) + viewport.y)};
  }
  // Exact device coordinates for lines and shapes, which may reach beyond
  // the 32-bit range.
  raster::Point64 toDevice64(Point p) const { return {int64_t(p.x) + viewport.x, int64_t(p.y) + viewport.y}; }
  // A COLORREF as RGB: palette indexes through the selected palette.
  Color resolve(Color c) const;
  // The pixel value that a colour paints on the selected bitmap.
  uint32_t deviceValue(Color c) const;
  raster::Pattern brushPattern(const Brush& b) const;
  Rect bounds() const;
  Region visible() const;  // bitmap bounds within the clip
  // The part of a device region that drawing may touch, marked as touched:
  // the region itself when it lies inside the bitmap and nothing clips,
  // else scratch filled with the cut.
  const Region& clipped(const Region& deviceRegion, Region& scratch) const;
  void penPixels(const std::vector<raster::Point64>& devicePath, bool closed, Region& on, Region& gaps) const;
  void paintPen(const Region& on, const Region& gaps);
  void paintBrush(const Region& area);
  // Whether the pen's path may be drawn straight onto the bitmap pixel by
  // pixel (a solid one-pixel pen, nothing or one rectangle clipping, and
  // when idempotentOnly a raster operation that gives the same pixel when
  // it paints one twice or over the brush), with the device area it may
  // paint.
  bool solidLineArea(bool idempotentOnly, Rect& area) const;
  // Draws such a path (closed: back to its first point too).
  void drawSolidLine(const std::vector<raster::Point64>& path, bool closed, const Rect& area);
  // The same for the other operations (XOR, NOT and the like), each pixel of
  // the whole path once, as painting the path's pixels as a region would.
  void drawSolidLineOnce(const std::vector<raster::Point64>& path, const Rect& area);
  bool drawBox(const Rect& logical, double rx, double ry, bool rounded);
  // drawBox's rows painted straight from their spans, for a solid or null
  // pen when the visible area is one rectangle; false leaves the box to the
  // region drawing.
  bool drawBoxRows(double l, double t, double r, double b, double rx, double ry, bool rounded, int32_t rowsFrom,
                   int32_t rowsTo);

  // The device area drawing may touch when it is one rectangle (or none):
  // the bitmap's bounds within the clips. False when the clips leave a
  // complex region.
  bool visibleRect(Rect& area) const;
  // Whether a wide pen's pixels (a pen of more than one pixel, which has
  // no gaps) may be painted straight onto the bitmap: the fast paths are
  // on and the visible area is one rectangle, given back.
  bool widePenArea(Rect& area) const;
  // The pieces of a wide pen along a device path (a disc a point, a
  // quadrilateral a segment, all of one orientation) into the scratch
  // lists below.
  void widePenPieces(const std::vector<raster::Point64>& path, bool closed) const;
  // Paints a wide pen's pixels along a device path inside area (from
  // widePenArea), each pixel as painting its region once would.
  void paintWidePen(const std::vector<raster::Point64>& path, bool closed, const Rect& area);
  // Paints the interior of the polygons in polyPoints / polyCounts with the
  // brush under the fill mode, inside area, as painting its region would.
  void paintPolygonsDirect(const Rect& area);

  // Working lists kept from shape to shape, so that a steady stream of
  // shapes allocates nothing here.
  mutable std::vector<raster::Point64> penPath;
  mutable std::vector<uint64_t> linePixelKeys;  // drawSolidLineOnce's pixels, row then column
  mutable double discHalf = -1;  // the pen half-width discDirections belong to
  mutable std::vector<raster::PointD> discDirections;
  mutable std::vector<raster::PointD> piecePoints;
  mutable std::vector<size_t> pieceCounts;
  std::vector<raster::Point64> devicePath;
  std::vector<raster::PointD> polyPoints;
  std::vector<size_t> polyCounts;
  std::vector<int32_t> polyBands;
};

// Internal access to a DC's state, for the window layer.
class DCAccess {
 public:
  static std::unique_ptr<DC> make(std::shared_ptr<DC::State> state, std::function<void()> release) {
    std::unique_ptr<DC> dc(new DC());
    dc->s_ = std::move(state);
    dc->release_ = std::move(release);
    return dc;
  }
  static DC::State& state(DC& dc) { return *dc.s_; }
  static std::shared_ptr<DC::State> newState() { return std::make_shared<DC::State>(); }
};

}  // namespace plat
