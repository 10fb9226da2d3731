#pragma once
// The anti-aliased scanline renderer's types: targets and their pixel
// formats, paint descriptions, stroke descriptions, colour transforms and
// curves in subpixels. The renderer itself is RasterSurface's target-bound
// form (RasterSurface::Create in RasterSurface.h); its working state lives
// in RasterScan.cpp.
//
// Coordinates: points arrive in 1/32 pixel and are mapped through the
// surface's device matrix to subpixels (4 x 4 per pixel with
// anti-aliasing, one per pixel without). Edges keep their subpixel
// coordinates as signed 16-bit values inside -32000..32000, so a target
// drawn with anti-aliasing may be at most 8000 pixels wide and tall.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iw {

class BitmapSource;

// A point in raster units (1/32 device pixel).
struct RasterPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Pixel format codes of a raster target.
inline constexpr int32_t kRasterFormat1Bit = 0;
inline constexpr int32_t kRasterFormat2Bit = 1;
inline constexpr int32_t kRasterFormat4Bit = 2;
inline constexpr int32_t kRasterFormat8Bit = 3;
inline constexpr int32_t kRasterFormat555 = 4;
inline constexpr int32_t kRasterFormat565 = 5;
inline constexpr int32_t kRasterFormat24 = 6;
inline constexpr int32_t kRasterFormat32 = 7;
inline constexpr int32_t kRasterFormat32Alpha = 8;

// The largest side in pixels of a target drawn with anti-aliasing.
inline constexpr int32_t kRasterMaxSmoothSide = 8000;
// What a failed render (a pool exhausted, a clip nested too deeply) or a
// refused target answers.
inline constexpr int32_t kRasterRenderFailed = -108;

// The palette of an indexed target: entries are 32 bits, blue in the low
// byte, then green, red and alpha; `inverse` maps a colour reduced to four
// bits per channel (red << 8 | green << 4 | blue) to the nearest index.
struct RasterPalette {
    int32_t count = 0;
    uint32_t entries[256] = {};
    uint8_t inverse[4096] = {};
};
// Fills `inverse` with the nearest entry (squared distance) to each cell's
// colour.
void BuildRasterInverseTable(RasterPalette& palette);

// The bitmap a surface renders into; supplied by the caller, not owned.
struct RasterTarget {
    int32_t format = kRasterFormat32;
    bool bottomUp = false;
    uint8_t* bits = nullptr;
    int32_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t firstPixel = 0;  // added to every x
    const RasterPalette* palette = nullptr;
};

// One pixel while composing: each lane 0..255, premultiplied by alpha.
struct WorkPixel {
    uint16_t blue = 0;
    uint16_t green = 0;
    uint16_t red = 0;
    uint16_t alpha = 0;
    friend bool operator==(const WorkPixel&, const WorkPixel&) = default;
};

// Reads a target's pixels [x0, x1) of a row as work pixels, and writes them
// back through the format's writer (ditherMode 0 none, 1 ordered, 2 error
// diffusion; error diffusion keeps its line state in `errors`, 2 lines of
// (width + 2) x 3 values, null for none).
void RasterReadRow(const RasterTarget& target, int32_t row, int32_t x0, int32_t x1, WorkPixel* out);
void RasterWriteRow(const RasterTarget& target, int32_t row, int32_t x0, int32_t x1, const WorkPixel* in,
                    int32_t ditherMode, int32_t* errors = nullptr);

// Switches the row writers of the direct formats (5-5-5, 5-6-5, 24 and 32
// bits) between their span fillers (on, the default), which fill runs of
// one pixel at once, and the per-pixel form, which writes the same bytes;
// the tests compare the two. Answers the previous setting.
bool UseRasterSpanFillers(bool on);

// Switches the direct image copies (on, the default) for surfaces made
// afterwards: an opaque image paint drawn without smoothing, transfer mode
// or colour transform into an 8-bit (not error-diffused), 5-5-5, 5-6-5 or
// 32-bit target writes its nearest source pixels straight into the rows it
// covers wholly, without composing them as work pixels. Off, every image
// goes through the sampler and the row writer; the tests compare the two.
// Answers the previous setting.
bool UseDirectImageCopies(bool on);

// d = d x (256 - source alpha) / 256 + s in every lane.
WorkPixel BlendOver(WorkPixel source, WorkPixel destination);

// Colour words: red, green, blue and alpha bytes from the low byte up.
constexpr uint32_t RasterRgba(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 0xFF) {
    return (uint32_t{alpha} << 24) | (uint32_t{blue} << 16) | (uint32_t{green} << 8) | red;
}

// A channel multiplier in 1/256 and an add term per channel.
struct ColorTransform {
    int32_t active = 0;
    int16_t alphaMul = 256, alphaAdd = 0;
    int16_t redMul = 256, redAdd = 0;
    int16_t greenMul = 256, greenAdd = 0;
    int16_t blueMul = 256, blueAdd = 0;

    void SetIdentity() { *this = ColorTransform{}; }
    uint32_t ApplyToColour(uint32_t colour) const;
    bool Equals(const ColorTransform& other) const;
};

// Paint flags.
inline constexpr uint8_t kPaintGradient = 0x10;
inline constexpr uint8_t kPaintRadial = 0x12;
inline constexpr uint8_t kPaintImage = 0x40;

// A paint's description. `matrix` (a, b, c, d, tx, ty: x' = a x + c y + tx,
// y' = b x + d y + ty) maps gradient space, where a linear ramp runs from
// x = -16384 to 16384 and a radial one from the centre to radius 16384, to
// input units (1/32 pixel).
// Images: `matrix` maps image pixels (0, 0 .. width, height) to input
// units; flags bit 0 clamps at the border (else tiled), bit 1 forbids
// smoothing.
struct PaintSpec {
    uint32_t colour = 0;  // 0: no paint
    uint8_t flags = 0;
    BitmapSource* image = nullptr;
    uint16_t transferMode = 0;  // 0 normal, 1 lighten, 2 and 3 invert
    double matrix[6] = {1, 0, 0, 1, 0, 0};
    uint8_t stopCount = 0;
    uint8_t stopPositions[255] = {};
    uint32_t stopColours[255] = {};
};

struct StrokeSpec {
    uint32_t colour = 0;
    int32_t width = 0;  // input units (1/32 pixel)
    uint16_t transferMode = 0;
};

// Fill-rule kinds of figures and edges.
inline constexpr int32_t kRasterTwoPaint = 0;
inline constexpr int32_t kRasterEvenOdd = 1;
inline constexpr int32_t kRasterNonZero = 2;

// Line caps and joins of strokes.
inline constexpr int32_t kRasterCapButt = 0;
inline constexpr int32_t kRasterCapRound = 1;
inline constexpr int32_t kRasterCapSquare = 2;
inline constexpr int32_t kRasterJoinBevel = 2;

// A quadratic curve in subpixels; a line is a curve with its control point
// at the midpoint and `straight` set.
struct RasterCurve {
    int32_t x0 = 0, y0 = 0;
    int32_t cx = 0, cy = 0;
    int32_t x1 = 0, y1 = 0;
    bool straight = false;
};

// Image flags.
inline constexpr uint8_t kImageClamp = 0x01;
inline constexpr uint8_t kImageNoSmooth = 0x02;

// An image the renderer draws as an image paint: pixels kept top-down in
// one of six depths (0 one bit, 1 two bits, 2 four bits, 3 eight bits
// through the palette, 4 sixteen bits 5-5-5, 5 thirty-two bits blue, green,
// red, alpha, premultiplied), the palette's entries blue in the low byte
// and alpha in the high one.
class BitmapSource {
public:
    // A packed device-independent bitmap: the 40-byte header, the palette
    // (the colours-used count, else 2, 16 or 256 entries for 1, 4 and 8
    // bits) and the rows (bottom-up unless the height is negative) of 1, 4,
    // 8, 16 (5-5-5), 24 or 32 bits, uncompressed. `rect` (left, top, right,
    // bottom in the bitmap's pixels, top-down) picks a part. False for a
    // header, size or rectangle the bytes do not hold; the source then has
    // no pixels.
    bool LoadDIB(const uint8_t* dib, size_t length, const int32_t* rect = nullptr);
    // 32-bit pixels' or palette entries' alpha to 255.
    void MakeOpaque();
    // 0 nothing transparent or nothing visible; 1 premultiplied already or
    // backed by a colour (*matte) to remove; 2 straight alpha.
    int32_t ScanAlpha(uint32_t* matte) const;
    void PremultiplyMatte(int32_t type, uint32_t matte, int32_t firstRow);
    void FixAlpha();
    // The pixel at (x, y), clamped into the image, premultiplied.
    struct Pixel {
        uint16_t blue, green, red, alpha;
    };
    Pixel PixelAt(int32_t x, int32_t y) const;
    // Bilinear sample at (u, v) in 16.16 image pixels (pixel i's samples at
    // u = i), the weights folded onto the border outside the image.
    Pixel Bilinear(int32_t u, int32_t v) const;
    // The same for a tiled image: coordinates wrap, the right and lower
    // neighbours of the last column and row are column and row 0.
    Pixel BilinearTiled(int32_t u, int32_t v) const;

    bool HasPixels() const { return !pixels.empty(); }

    int32_t depth = 0;
    int32_t width = 1;
    int32_t height = 1;
    int32_t rowBytes = 0;
    bool hasAlpha = false;
    bool transparentWhite = false;
    int32_t useCount = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> palette;
    // The destination rectangle in input units.
    double destLeft = 0, destTop = 0, destRight = 0, destBottom = 0;
};

// Row bytes of a source depth's rows (4-byte aligned).
int32_t DIBRowStride(int32_t depth, int32_t width);

// Tests: the most records each of the surface's pools hands out (edges,
// paints, active edges) before an allocation fails; 0 for no limit.
void SetRasterPoolLimitForTesting(int32_t records);

}  // namespace iw
