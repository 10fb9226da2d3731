#pragma once
// The raster surface of the web mode's element walk (draw mode 8): figures
// arrive as outlines in device pixels, each stamped with the paint record
// (solid, linear or radial gradient, mask) or stroke record current when it
// was added, and stay pending until PaintPending / StrokePending (open
// shapes, painted at once) or Flush (everything pending) composes them into
// the canvas the surface was created over. Clip levels nest: BeginClip
// starts collecting a clip (mode 2), the outlines added until EndClipPath
// become the level's coverage, and everything painted afterwards (mode 1)
// shows only inside every open level; CloseClip ends the level (mode 3, the
// clip element's own strokes go on top) and ResetMode returns to mode 1 or 0.
//
// Its plain form takes one sample per pixel at the pixel centre, with the
// non-zero rule, round joins and caps on strokes and 257-step colour ramps;
// anti-aliased (SetAntiAliased) it composes each flush through the bound
// form below (Create: 4 x 4 subpixels, edge buckets, image paints), and
// ComposeImage paints a placed image's pixels with smooth edges. Text and
// whatever else draws itself goes through the port onto the same canvas;
// the surface composes over whatever the canvas holds at each Flush, so the
// stacking order of the document is kept as long as pending figures are
// flushed before such an element draws.
//
// Main thread only. One surface is current at a time (SetCurrentRasterSurface).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Render/RasterScan.h"
#include "platform/gfx.h"

namespace iw {

class RasterSurface;
struct RasterScanState;
struct RasterPaint;

// Paint kinds.
inline constexpr int32_t kRasterPaintSolid = 0;
inline constexpr int32_t kRasterPaintLinear = 16;
inline constexpr int32_t kRasterPaintRadial = 18;
// The colour word of mask paint (what outlines collected into a clip carry).
inline constexpr uint32_t kRasterMaskColor = 0xFF0000FFu;

// Surface modes.
inline constexpr int32_t kRasterModePlain = 0;
inline constexpr int32_t kRasterModeClipped = 1;
inline constexpr int32_t kRasterModeCollecting = 2;
inline constexpr int32_t kRasterModeClosing = 3;

// Colour words: the opacity in the top byte, then blue, green and red
// (0xAABBGGRR).
constexpr uint32_t RasterColorWord(uint8_t red, uint8_t green, uint8_t blue, uint8_t opacity = 0xFF) {
    return (uint32_t{opacity} << 24) | (uint32_t{blue} << 16) | (uint32_t{green} << 8) | red;
}

struct RasterStop {
    uint32_t color = 0;
    uint8_t position = 0;  // 0..255
    friend bool operator==(const RasterStop&, const RasterStop&) = default;
};

// Gradient geometry in device pixels: a linear gradient runs from (x0, y0)
// at position 0 to (x1, y1) at 255; a radial one from its centre (x0, y0)
// at 0 to the circle of `radius` at 255.
struct RasterGradientGeometry {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    double radius = 0;
};

struct RasterPaintRecord {
    int32_t kind = kRasterPaintSolid;
    uint32_t color = 0;
    std::vector<RasterStop> stops;
    RasterGradientGeometry geometry;
};

struct RasterStrokeRecordWide {
    int32_t width = 1;  // whole device pixels, at least 1
    uint32_t color = 0;
};

// What a surface owns and the application supplies: the walker that turns
// elements into the surface's outlines. Made by the maker installed with
// SetRasterWalkerMaker when the surface is made; destroyed with it.
class RasterWalkerBase {
public:
    virtual ~RasterWalkerBase() = default;
};
using RasterWalkerMaker = std::unique_ptr<RasterWalkerBase> (*)(RasterSurface& surface);
void SetRasterWalkerMaker(RasterWalkerMaker maker);

class RasterSurface {
public:
    // Over the canvas's device pixels 0..width x 0..height; dc may be null
    // (then Flush composes into the surface's own pixels only, which
    // start white).
    RasterSurface(plat::DC* dc, int32_t width, int32_t height);
    ~RasterSurface();
    RasterSurface(const RasterSurface&) = delete;
    RasterSurface& operator=(const RasterSurface&) = delete;

    // --- The anti-aliased renderer (RasterScan.cpp): a surface bound to a
    // target. Figures become edges and paints that wait for Render, which
    // walks the rows once from top to bottom. `rect` (pixels) narrows the
    // clip to part of the target, `origin` (pixels) is subtracted from every
    // point. Null, with *error set, when the pools cannot be made or when a
    // smoothed target is wider or taller than kRasterMaxSmoothSide.
    static std::unique_ptr<RasterSurface> Create(const RasterTarget& target, const plat::Rect* rect,
                                                 const RasterPoint* origin, bool smooth, bool dither,
                                                 int32_t* error = nullptr);
    bool IsBound() const { return scan_ != nullptr; }
    // Fills the clip rectangle with `colour` at once. All ones leaves the
    // pixels transparent white, which later blends see as the background.
    void Erase(uint32_t colour);
    // The device matrix from input units (1/32 pixel) to subpixels, as
    // a, b, c, d, tx, ty; the origin offset is applied on top.
    void SetDeviceMatrix(const double matrix[6]);
    // The port's matrix (input units to pixels), the matrix that maps line
    // widths (null: the device matrix), the matrix straight to subpixels a
    // smoothing caller may give instead (null: the port's, scaled), and the
    // colour transform; the origin offset is taken off either way.
    // Drops everything drawn since the surface was made or last rendered:
    // pending edges, paints, the sequence number, clip levels, the figure in
    // progress, bitmap sources and a recorded failure. The target, its
    // rectangle and the matrices stay. The destructor resets first.
    void Reset();
    void SetMatrices(const double port[6], const double* stroke, const double* portSpace,
                     const ColorTransform& transform);
    void SetColorTransform(const ColorTransform& transform);
    void SetDitherMode(int32_t mode);
    void SetSmoothImages(bool on);
    // The element visitor raises this once per element; paints are shared
    // only within one value.
    void NextElement();
    int32_t Sequence() const;

    RasterPaint* FindPaint(const PaintSpec& spec);
    bool BeginFill(const PaintSpec* first, const PaintSpec* second, RasterPoint point, int32_t kind);
    void MoveTo(RasterPoint point);
    void FillLineTo(RasterPoint point);
    void FillCurveTo(RasterPoint control, RasterPoint end);
    void SetLineCap(int32_t cap);
    void SetLineJoin(int32_t join);
    bool BeginStroke(const StrokeSpec* spec, RasterPoint point);
    void StrokeLineTo(RasterPoint point);
    void StrokeCurveTo(RasterPoint control, RasterPoint end);
    void EndStroke();
    // Hairline pieces (widths of 1 to 3 subpixels): the two sides of the
    // segment or curve shifted across its major axis, added as edges and
    // joined to the previous piece by lines.
    void StrokeLineThin(int32_t ax, int32_t ay, int32_t bx, int32_t by);
    void StrokeCurveThin(const RasterCurve& curve);
    // The edge builders, in subpixels: false when no edge was allocated.
    bool AddLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    bool AddCurve(const RasterCurve& curve);
    void EndClip();
    void ClearClipState();
    // Bitmap sources, owned by the surface until it is destroyed.
    BitmapSource* NewBitmapSource();
    void SetSourceRect(RasterPoint a, RasterPoint b);
    // The source drawn into its destination rectangle as an image paint.
    void AddImage(BitmapSource* source, uint8_t flags);
    // Files the pending edges and scans the clip rectangle. Answers 0, or
    // kRasterRenderFailed when some figure could not be recorded or drawn
    // (a pool ran out, clips nested past the stack): the pixels are then
    // incomplete and the caller draws the area another way.
    int32_t Render();
    int32_t Failure() const;
    int32_t PendingEdges() const;
    int32_t PaintCount() const;
    int32_t ClipMarker() const;
    // The subpixel scale (4 with anti-aliasing, else 1).
    int32_t Scale() const;

    // --- What the walker sets before it adds a shape.
    int32_t mode = kRasterModePlain;
    int32_t pathCounter = 0;
    RasterPaintRecord paint;
    RasterStrokeRecordWide stroke;
    // Set: every image gets a clip level of its own inside a clip, and a
    // clip group holding the context's target element uses no clip level.
    bool imageClipSwitch = false;
    // The fill rule of the outlines filed next (set: even-odd).
    bool evenOdd = false;

    // Which record the next outlines are stamped with.
    void FeedPaint() { feedingStroke_ = false; }
    void FeedStroke() { feedingStroke_ = true; }
    bool FeedsStroke() const { return feedingStroke_; }

    // --- Outlines, in device pixels. A figure ends at the next MoveTo or at
    // EndShape, which files the outline as one pending shape.
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void ClosePath();
    void EndShape();

    // --- Painting.
    void PaintPending();   // the pending filled shapes, now
    void StrokePending();  // the pending stroked shapes, now
    void Flush();          // everything pending

    // --- Clip levels.
    void BeginClip();
    void EndClipPath();
    void CloseClip();
    void ResetMode();
    int32_t ClipDepth() const { return static_cast<int32_t>(levels_.size()); }

    // --- Bookkeeping the tests and the benchmark read.
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t PendingCount() const { return static_cast<int32_t>(pending_.size()); }
    int32_t ShapesPainted() const { return painted_; }
    int32_t ClipLevelsOpened() const { return levelsOpened_; }
    // The colour word last composed at a pixel (0 outside).
    uint32_t PixelAt(int32_t x, int32_t y) const;
    // Whether this surface composes through its fast paths (decided when it
    // is made, see UseRasterSurfaceFastPaths).
    bool UsesFastPaths() const { return fast_; }
    // Web mode: compose through the anti-aliased renderer (the view's
    // anti-aliased display mode); the plain forms stay for the rest.
    void SetAntiAliased(bool on) { antiAliased_ = on; }
    bool AntiAliased() const { return antiAliased_; }
    // Areas the anti-aliased renderer failed on and the plain form drew.
    int32_t ScanFallbacks() const { return scanFallbacks_; }
    RasterWalkerBase* Walker() const { return walker_.get(); }
    // The canvas area (device pixels) composed pixels are written to; null:
    // wherever the shapes reach. A pass that redraws part of a view limits
    // it to that part.
    void SetComposeArea(const plat::Region* area);
    // The same for rectangles in the port's user units (their device boxes
    // widened to whole pixels): what is pending is composed first under the
    // area it was drawn for, then later shapes compose only there. Nothing
    // changes for no rectangles.
    void LimitComposeTo(const FixedRect* rects, int32_t count);

    struct Point {
        double x;
        double y;
    };
    using Contour = std::vector<Point>;
    // Anti-aliased web mode: composes the source as an image paint over
    // the outline `quad` (device pixels) under the open clip levels, now,
    // after what is pending; the source's pixel (i, j) is the device pixel
    // (left + i, top + j). False, the canvas untouched, when the surface is
    // not anti-aliased or the render fails: the caller then draws the image
    // another way.
    bool ComposeImage(BitmapSource& source, const Point quad[4], int32_t left, int32_t top);
    struct Coverage;
    // A straight edge of an outline with the rows whose centres it crosses.
    struct ScanEdge {
        double ax, ay, bx, by;
        int32_t firstRow, endRow;
        int32_t winding;
    };

private:
    struct Pending {
        std::vector<Contour> contours;
        bool stroked = false;
        bool closed = false;
        bool evenOdd = false;
        RasterPaintRecord paint;
        RasterStrokeRecordWide stroke;
        std::vector<std::shared_ptr<const Coverage>> clips;
    };
    struct Level {
        std::vector<Contour> collected;
        bool evenOdd = false;
        std::shared_ptr<const Coverage> coverage;
    };

    void Paint(bool strokes);
    void Compose(const std::vector<Pending>& shapes);
    // The fast form of Compose: the same pixels, composed in a canvas-sized
    // bitmap kept for the surface's life, outlines and edges in buffers
    // reused from one call to the next.
    void ComposeFast(const std::vector<Pending>& shapes);
    void ComposeFastArea(const std::vector<Pending>& shapes, size_t from, size_t to);
    void ScanFast(const Pending& shape, size_t index);
    void OpenClips(std::vector<std::shared_ptr<const Coverage>>& clips) const;
    Contour SpareContour();
    void Recycle(std::vector<Pending>& shapes);

    RasterSurface();
    void ScanBeginClip();
    void ScanEndClipPath();
    std::unique_ptr<RasterScanState> scan_;
    // The web mode's anti-aliased compose: the shapes rendered through a
    // bound surface over the area's pixels; false when it failed.
    bool ComposeScan(const std::vector<Pending>& shapes);
    // The canvas's pixels of an area in a bitmap of their own, opaque, and
    // a bound surface over them.
    struct ScanArea {
        plat::Bitmap bitmap;
        std::unique_ptr<plat::DC> dc;
        std::unique_ptr<RasterSurface> surface;
    };
    bool GrabArea(int32_t left, int32_t top, int32_t right, int32_t bottom, ScanArea& out);

    // Writes composed pixels back to the canvas, inside the compose area.
    void WriteBack(const plat::Rect& to, plat::DC* from, plat::Point fromOrigin);
    std::optional<plat::Region> composeArea_;
    plat::DC* dc_;
    int32_t width_;
    int32_t height_;
    std::vector<uint32_t> pixels_;
    std::vector<Contour> figure_;
    bool figureClosed_ = false;
    bool feedingStroke_ = false;
    std::vector<Pending> pending_;
    std::vector<Level> levels_;
    int32_t painted_ = 0;
    int32_t levelsOpened_ = 0;
    bool antiAliased_ = false;
    int32_t scanFallbacks_ = 0;
    std::unique_ptr<RasterWalkerBase> walker_;

    // The fast paths' state: the pixels (canvas values 0x00RRGGBB) with a
    // memory DC on them, handed on to the next surface of the same size;
    // the pending shapes being composed, and per shape its outline (the
    // pending contours, or the stroke's outline in outlines_ from
    // outlineFrom_) and bounds.
    bool fast_ = false;
    plat::Bitmap store_;
    std::unique_ptr<plat::DC> storeDc_;
    // Which rows of the store hold this surface's pixels (the others are
    // white to it, whatever an earlier surface left there).
    std::vector<uint8_t> rowReady_;
    void ReadyRows(int32_t top, int32_t bottom);
    std::vector<Pending> composing_;
    std::vector<Pending> later_;
    std::vector<Contour> outlines_;
    size_t outlineCount_ = 0;
    std::vector<size_t> outlineFrom_;
    std::vector<size_t> outlineTo_;
    struct ShapeBox {
        int32_t left, top, right, bottom;
    };
    std::vector<ShapeBox> boxes_;
    std::vector<ScanEdge> edges_;
    std::vector<size_t> active_;
    // A crossing: its x and its winding, a full word so that reading the
    // pair back right after it is written is not held up.
    std::vector<std::pair<double, int64_t>> crossings_;
    std::vector<Contour> spareContours_;
    std::vector<std::vector<Contour>> spareLists_;
};

// Renders a target of any size with a bound surface per strip: the target is
// cut into strips of at most kRasterMaxSmoothSide pixels a side (one strip
// when it fits), each a surface of its own over that part of the target,
// with the strip's corner as origin. `draw` is called once per strip and
// feeds it the whole scene in the target's input units (erase, matrices and
// figures), so each strip keeps its own edges inside the 16-bit range.
// Answers 0, or the first strip's failure (kRasterRenderFailed: the pixels
// are incomplete and a caller that keeps them must not).
template <class Draw>
int32_t RenderRasterStrips(const RasterTarget& target, bool smooth, bool dither, Draw&& draw);
int32_t RasterStripCount(const RasterTarget& target, bool smooth);
// The part of `target` the strip `index` covers, and its origin.
RasterTarget RasterStripTarget(const RasterTarget& target, bool smooth, int32_t index, RasterPoint* origin);

template <class Draw>
int32_t RenderRasterStrips(const RasterTarget& target, bool smooth, bool dither, Draw&& draw) {
    const int32_t count = RasterStripCount(target, smooth);
    if (count <= 0)
        return kRasterRenderFailed;
    for (int32_t i = 0; i < count; ++i) {
        RasterPoint origin;
        const RasterTarget strip = RasterStripTarget(target, smooth, i, &origin);
        int32_t error = 0;
        std::unique_ptr<RasterSurface> surface = RasterSurface::Create(strip, nullptr, &origin, smooth, dither, &error);
        if (!surface)
            return error ? error : kRasterRenderFailed;
        draw(*surface);
        if (const int32_t result = surface->Render(); result != 0)
            return result;
    }
    return 0;
}

// Switches the surfaces made from now on between their fast paths (on, the
// default) and the general per-pixel form, which paints the same pixels; the
// tests compare the two. Answers the previous setting.
bool UseRasterSurfaceFastPaths(bool on);

// The surface of the open web-mode pass, or null.
RasterSurface* CurrentRasterSurface();
void SetCurrentRasterSurface(RasterSurface* surface);
// Drawing code that clips a pass to rectangles (user units of the port)
// tells the current surface, so that anti-aliased edges reaching past them
// are not composed over pixels the pass leaves as they are.
void LimitCurrentRasterCompose(const FixedRect* rects, int32_t count);
// The rectangle (user units) whose device box is r's widened to whole
// pixels under the port's current matrix: a pass that clears and redraws
// it touches every pixel it composes in full.
FixedRect RasterWholePixels(const FixedRect& r);

// The outline of a stroke of the given width along a contour (closed or
// open) as contours that together cover it under the non-zero rule: a band
// per segment and a round disc at every vertex, all turning the same way.
std::vector<RasterSurface::Contour> RasterStrokeOutline(const RasterSurface::Contour& contour, bool closed,
                                                        double width);
// The colour of a gradient paint at a position 0..255 (stops in order,
// clamped at both ends).
uint32_t RasterRampColor(const std::vector<RasterStop>& stops, double position);

}  // namespace iw
