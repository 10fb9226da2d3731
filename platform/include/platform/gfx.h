// Drawing: bitmaps in DIB layouts, palettes, regions, pens and brushes, and
// the drawing context (DC) that keeps GDI's semantics and pixel rules:
// - rectangles and ellipses exclude their right and bottom edges; with the
//   null pen their filled area is one pixel smaller in width and height;
// - polygons and regions fill the pixels whose centres lie inside, the left
//   and top edges included and the right and bottom edges excluded;
// - a line omits its last pixel; a shape's outline and interior, and the
//   segments of a polyline, are painted as one set of pixels, so that every
//   pixel is touched once and XOR drawing done twice leaves the image as it
//   was;
// - binary raster operations (R2_) combine pen or brush with the destination,
//   ternary ones (ROP3) pattern, source and destination, bit by bit on the
//   pixel values of the destination's layout.
// Coordinates are device pixels offset by the viewport origin (MM_TEXT).
#pragma once

#include "platform/base.h"
#include "platform/constants.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

class Font;
struct TextMetrics;

// Limits of the drawing functions.
inline constexpr int32_t kMaxBitmapSide = 32767;
inline constexpr size_t kMaxBitmapBytes = size_t(1) << 30;
inline constexpr size_t kMaxPolyPolygons = 1000000;

// A colour-table entry of a DIB, in its byte order.
struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
  friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};

// A bitmap with a DIB layout: 1, 4, 8, 24 or 32 bits per pixel, rows of
// whole 32-bit words, top-down or bottom-up, a colour table for 1 to 8 bits.
// 32-bit pixels are B, G, R, X bytes (little-endian 0xXXRRGGBB, as QImage's
// RGB32 holds them). A Bitmap is a handle: copies refer to the same pixels,
// as GDI bitmap handles do; clone() makes an independent copy.
class Bitmap {
 public:
  Bitmap() = default;

  // A device-independent bitmap; pixels are 0. Without a colour table, 1 bpp
  // gets black and white, 4 and 8 bpp the default palette followed by
  // black. An empty Bitmap when the size or depth is not allowed.
  static Bitmap create(int32_t width, int32_t height, int bpp, bool topDown = true,
                       std::vector<RgbQuad> colors = {});
  // A monochrome device-dependent bitmap (CreateBitmap with 1 bpp, or a bitmap
  // compatible with a memory DC): as a transfer source its 0 bits take the
  // destination's text colour and its 1 bits the background colour.
  static Bitmap createMono(int32_t width, int32_t height);
  // Wraps pixels owned by someone else (a window's backing image); they must
  // outlive every use of the Bitmap. rowBytes may be any multiple of 4.
  static Bitmap wrap(int32_t width, int32_t height, int bpp, int32_t rowBytes, uint8_t* bits,
                     bool topDown = true);
  // A packed DIB: BITMAPINFOHEADER (40 bytes) or BITMAPCOREHEADER (12 bytes),
  // colour table, pixels; BI_RGB only. Empty when malformed or truncated.
  static Bitmap fromPackedDib(const uint8_t* data, size_t size);

  bool empty() const { return !d_; }
  int32_t width() const;
  int32_t height() const;
  int bpp() const;
  bool topDown() const;
  bool isMonoDevice() const;  // made by createMono
  int32_t rowBytes() const;
  uint8_t* bits() const;
  // Row y counted from the top of the image, whatever the row order.
  uint8_t* row(int32_t y) const;
  const std::vector<RgbQuad>& colorTable() const;
  void setColorTable(const std::vector<RgbQuad>& colors);

  // The raw pixel value: an index for 1-8 bpp, 0x00RRGGBB for 24 and 32.
  uint32_t pixelValue(int32_t x, int32_t y) const;
  void setPixelValue(int32_t x, int32_t y, uint32_t value);
  // The pixel as an RGB colour (through the colour table); 0 outside.
  Color pixel(int32_t x, int32_t y) const;

  Bitmap clone() const;
  // The packed DIB (40-byte header, colour table, pixels) in this layout.
  std::vector<uint8_t> toPackedDib() const;
  // The same pixels in another layout; colours go to the nearest entry of
  // the given table (or of the default table for that depth).
  Bitmap convert(int bpp, bool topDown = true, std::vector<RgbQuad> colors = {}) const;

  bool sameAs(const Bitmap& other) const { return d_ == other.d_; }
  struct Data;

 private:
  static std::shared_ptr<Data> describe(int32_t width, int32_t height, int bpp, int32_t rowBytes, bool topDown);
  std::shared_ptr<Data> d_;
};

struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;  // PC_RESERVED, PC_EXPLICIT, PC_NOCOLLAPSE
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// A logical palette: plain data that DCs resolve palette-index colours
// through. A handle: copies share the entries, so animating changes what
// every DC that selected it draws next.
class Palette {
 public:
  Palette() = default;
  explicit Palette(std::vector<PaletteEntry> entries);
  // The 20 static colours of the default palette.
  static Palette defaultPalette();

  bool empty() const { return !entries_; }
  size_t size() const { return entries_ ? entries_->size() : 0; }
  PaletteEntry entry(size_t index) const;
  std::vector<PaletteEntry> entries() const;
  void setEntries(size_t start, const std::vector<PaletteEntry>& entries);
  // AnimatePalette: rewrites only entries flagged PC_RESERVED.
  void animate(size_t start, const std::vector<PaletteEntry>& entries);
  void resize(size_t count);
  // GetNearestPaletteIndex: the entry closest to an RGB colour.
  uint16_t nearest(Color color) const;
  bool sameAs(const Palette& other) const { return entries_ == other.entries_; }

 private:
  std::shared_ptr<std::vector<PaletteEntry>> entries_;
};

// A set of pixels held as y-x bands of rectangles (the GDI region model).
class Region {
 public:
  Region() = default;
  explicit Region(const Rect& rect);  // CreateRectRgn: left..right-1, top..bottom-1
  // CreatePolygonRgn and CreatePolyPolygonRgn with ALTERNATE or WINDING.
  static Region polygon(const Point* points, size_t count, int fillMode);
  static Region polyPolygon(const Point* points, const int32_t* counts, size_t polygons, int fillMode);
  // CreateEllipticRgn and CreateRoundRectRgn: the shape inscribed in the
  // rectangle, sampled at pixel centres.
  static Region ellipse(const Rect& rect);
  static Region roundRect(const Rect& rect, int32_t ellipseWidth, int32_t ellipseHeight);

  // CombineRgn: this = a op b with RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF or
  // RGN_COPY (a); answers NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int combine(const Region& a, const Region& b, int mode);
  int type() const;
  bool empty() const { return rects_.empty(); }
  Rect box() const;
  bool contains(Point p) const;
  bool intersects(const Rect& r) const;
  void offset(int32_t dx, int32_t dy);
  // The rectangles in band order (top to bottom, left to right).
  const std::vector<Rect>& rects() const { return rects_; }
  friend bool operator==(const Region& a, const Region& b) { return a.rects_ == b.rects_; }

  // Builds a region from spans given row by row, top to bottom: each row is
  // a sorted list of disjoint [x0, x1) pairs (used by the rasterisers).
  class Builder {
   public:
    void addRow(int32_t y, const std::vector<int32_t>& spans);
    // Rows top..bottom-1 with the same spans; bands must come in order.
    void addBand(int32_t top, int32_t bottom, const std::vector<int32_t>& spans);
    Region finish();

   private:
    std::vector<Rect> rects_;
    size_t bandStart_ = 0;
    int32_t lastY_ = 0;
    bool any_ = false;
  };

 private:
  std::vector<Rect> rects_;
};

struct Pen {
  uint32_t style = PS_SOLID;  // PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME, PS_ALTERNATE
  int32_t width = 1;          // pixels; 0 counts as 1
  Color color = 0;
};

struct Brush {
  uint32_t style = BS_SOLID;  // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN
  Color color = 0;            // solid and hatched brushes
  uint32_t hatch = 0;         // HS_ style of a hatched brush
  Bitmap pattern;             // BS_PATTERN: its top-left 8 x 8 pixels are used

  static Brush solid(Color c) { return {BS_SOLID, c, 0, {}}; }
  static Brush null() { return {BS_NULL, 0, 0, {}}; }
  static Brush hatched(uint32_t hs, Color c) { return {BS_HATCHED, c, hs, {}}; }
  static Brush patterned(const Bitmap& b) { return {BS_PATTERN, 0, 0, b}; }
  // An 8 x 8 monochrome pattern brush from eight row bytes (bit 7 leftmost),
  // painted in the text colour where a bit is 0 and the background colour
  // where it is 1.
  static Brush pattern8x8(const uint8_t rows[8]);
};

// The display: always true colour, 32 bits per pixel, 96 dots per inch.
Size screenSize();

// A drawing context. Every operation keeps GDI's semantics and pixel rules
// (see the top of this file). Operations that draw answer false when they
// cannot (no bitmap selected, bad arguments) and then change nothing.
class DC {
 public:
  ~DC();
  DC(const DC&) = delete;
  DC& operator=(const DC&) = delete;

  // CreateCompatibleDC: a memory DC holding a 1 x 1 monochrome bitmap until
  // another is selected.
  static std::unique_ptr<DC> memory(const DC* like = nullptr);
  // A DC whose target is the given bitmap (a window's backing image or a
  // DIB); the bitmap stays selected.
  static std::unique_ptr<DC> onBitmap(const Bitmap& target);
  // An information DC for the display: capabilities and fonts, no drawing.
  static std::unique_ptr<DC> screenInfo();
  // What a printer's device answers about itself, in device dots.
  struct PrinterCaps {
    int dotsPerInchX = 0, dotsPerInchY = 0;   // LOGPIXELSX, LOGPIXELSY
    int paperWidth = 0, paperHeight = 0;      // PHYSICALWIDTH, PHYSICALHEIGHT
    int offsetX = 0, offsetY = 0;             // PHYSICALOFFSETX, PHYSICALOFFSETY
    int printableWidth = 0, printableHeight = 0;  // HORZRES, VERTRES
  };
  // An information DC for a printer: its capabilities (TECHNOLOGY is
  // DT_RASPRINTER, the sizes in millimetres follow from the dots), fonts
  // measured as on the display, no drawing.
  static std::unique_ptr<DC> printerInfo(const PrinterCaps& caps);
  // GetDC: a DC drawing into a window's backing image, which the screen
  // shows without a Paint. Windows of CS_OWNDC classes have one DC whose
  // state (pen, brush, ROP2, origin, clip ...) lasts between calls; others
  // get a fresh one each time. nullptr for dead windows and windows without
  // a backing image. After the window dies the DC draws nothing.
  static std::unique_ptr<DC> window(WindowId w);
  // BeginPaint: the window's DC clipped to its update region, whose bounds
  // go to paintRect; the region is emptied. EraseBkgnd is sent first when
  // the region was invalidated with erase; `erase` tells whether the
  // background still needs erasing (EraseBkgnd answered 0). EndPaint happens
  // when the DC is destroyed. nullptr for dead windows.
  static std::unique_ptr<DC> paint(WindowId w, Rect& paintRect, bool& erase);

  // ---- target and objects ----
  // SelectObject with a bitmap: the previous bitmap; an empty Bitmap (and
  // nothing selected) when this DC cannot take one.
  Bitmap select(const Bitmap& bitmap);
  const Bitmap& bitmap() const;
  // SelectPalette; the previous one. realizePalette() maps nothing on the
  // true-colour display and answers 0.
  Palette selectPalette(const Palette& palette);
  const Palette& palette() const;
  int realizePalette();
  Pen setPen(const Pen& pen);
  const Pen& pen() const;
  Brush setBrush(const Brush& brush);
  const Brush& brush() const;
  void setFont(const Font& font);
  const Font& font() const;

  // ---- state ----
  int save();                  // SaveDC: the new level
  bool restore(int level);     // RestoreDC: a level, or -n for n levels up
  int setRop2(int rop2);       // the previous one; 0 for codes outside 1..16
  int rop2() const;
  Color setTextColor(Color c);
  Color textColor() const;
  Color setBkColor(Color c);
  Color bkColor() const;
  int setBkMode(int mode);     // TRANSPARENT or OPAQUE
  int bkMode() const;
  int setPolyFillMode(int mode);  // ALTERNATE or WINDING
  int polyFillMode() const;
  int setStretchMode(int mode);
  int stretchMode() const;
  uint32_t setTextAlign(uint32_t align);
  uint32_t textAlign() const;
  Point setBrushOrigin(Point origin);  // device pixels
  Point brushOrigin() const;
  Point setViewportOrigin(Point origin);
  Point viewportOrigin() const;

  // ---- clipping (device coordinates) ----
  // SelectClipRgn (nullptr removes the clip); answers the region type.
  int selectClip(const Region* region);
  int intersectClipRect(const Rect& rect);  // logical coordinates
  int excludeClipRect(const Rect& rect);    // logical coordinates
  // GetClipBox in logical coordinates; the region type.
  int clipBox(Rect& box) const;
  bool hasClip() const;
  Region clipRegion() const;  // device coordinates; empty when there is none
  bool rectVisible(const Rect& rect) const;
  bool ptVisible(Point p) const;

  // ---- lines and shapes (logical coordinates) ----
  Point moveTo(Point p);  // the previous position
  Point currentPosition() const;
  bool lineTo(Point p);
  bool polyline(const Point* points, size_t count);
  bool polygon(const Point* points, size_t count);
  bool polyPolygon(const Point* points, const int32_t* counts, size_t polygons);
  bool rectangle(const Rect& r);
  bool ellipse(const Rect& r);
  bool roundRect(const Rect& r, int32_t ellipseWidth, int32_t ellipseHeight);
  bool fillRect(const Rect& r, const Brush& brush);   // no pen; right and bottom excluded
  bool frameRect(const Rect& r, const Brush& brush);  // a one-pixel frame in the brush
  bool invertRect(const Rect& r);
  bool fillRegion(const Region& region, const Brush& brush);  // region in logical coordinates
  bool paintRegion(const Region& region);                      // with the selected brush
  bool invertRegion(const Region& region);
  Color setPixel(Point p, Color c);  // the colour set; 0xFFFFFFFF outside
  Color getPixel(Point p) const;     // 0xFFFFFFFF (CLR_INVALID) outside the bitmap or clip

  // ---- transfers ----
  // PatBlt, BitBlt and StretchBlt with any ternary raster operation. A
  // monochrome device source maps 0 to the text colour and 1 to the
  // background colour; a colour source drawn into a monochrome target gives
  // 1 where it has the background colour. Negative sizes mirror.
  bool patBlt(const Rect& r, uint32_t rop3);
  bool bitBlt(const Rect& dst, const DC* src, Point srcOrigin, uint32_t rop3);
  bool stretchBlt(const Rect& dst, const DC* src, const Rect& srcRect, uint32_t rop3);
  // StretchDIBits / SetDIBitsToDevice: a DIB (its colour table gives the
  // colours of 1 to 8 bpp pixels) into this DC.
  bool stretchDib(const Rect& dst, const Bitmap& dib, const Rect& srcRect, uint32_t rop3);
  // A DIB copied (SRCCOPY) through an affine map of its pixel grid: the
  // point (u, v) of the DIB, counted in pixels from its top-left corner,
  // lands at logical (a u + c v + e, b u + d v + f). Each target pixel
  // within the clip whose centre maps inside the DIB takes the pixel under
  // that centre; the others stay. Rotations by quarter turns onto whole
  // pixels therefore copy the pixels exactly. False (nothing drawn) for an
  // empty DIB, a map that is not invertible or one that is not finite.
  struct AffineMap {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  };
  bool transformDib(const AffineMap& map, const Bitmap& dib);
  // GetDIBits: the selected bitmap in another layout.
  Bitmap toDib(int bpp, const Palette* palette = nullptr) const;
  // ScrollDC: moves the pixels of scrollRect (the whole bitmap when null) by
  // (dx, dy); only pixels inside clipRect (when given) and the DC's clip
  // change. The area of scrollRect within clipRect that no moved pixel
  // covers goes to `exposed` (device coordinates) and its bounds to
  // exposedBox (logical). False without a bitmap.
  bool scroll(int32_t dx, int32_t dy, const Rect* scrollRect, const Rect* clipRect, Region* exposed = nullptr,
              Rect* exposedBox = nullptr);

  // ---- text (font.h has the font API) ----
  bool textOut(Point p, std::string_view text);
  // ExtTextOut: ETO_OPAQUE fills rect with the background colour, ETO_CLIPPED
  // clips to it; dx gives each character's advance.
  bool extTextOut(Point p, uint32_t options, const Rect* rect, std::string_view text,
                  const int32_t* dx = nullptr);
  Size textExtent(std::string_view text) const;
  TextMetrics textMetrics() const;
  // GetCharWidth: advance widths of the code-page characters first..last.
  bool charWidths(uint32_t first, uint32_t last, int32_t* widths) const;
  // ExtTextOut with ETO_GLYPH_INDEX: glyphs of the selected font's face by
  // their index, as the face stores them (a vertical variant's quarter turn
  // does not apply: a glyph index already names the form to show), with the
  // alignment, options and rectangle of extTextOut; dx gives each glyph's
  // advance, else the glyph's own advance.
  bool glyphOut(Point p, uint32_t options, const Rect* rect, const uint32_t* glyphs, size_t count,
                const int32_t* dx = nullptr);

  // ---- information ----
  int caps(int index) const;  // GetDeviceCaps
  // The colour that a pen or solid brush of c paints on this DC's bitmap.
  Color nearestColor(Color c) const;

  struct State;

 private:
  DC();
  bool paintGlyphs(Point p, uint32_t options, const Rect* rect, const Region& visible,
                   const std::vector<uint32_t>& glyphs, const std::vector<int32_t>& advances,
                   const std::vector<std::pair<double, double>>& offsets, const std::vector<bool>& turned,
                   int32_t width);
  // Shared by the DC objects of one own DC (CS_OWNDC), as GDI hands out
  // one handle.
  std::shared_ptr<State> s_;
  // Run when the DC is destroyed: EndPaint, ReleaseDC.
  std::function<void()> release_;
  friend class DCAccess;
};

}  // namespace plat
