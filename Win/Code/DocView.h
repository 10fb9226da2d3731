#pragma once
// Drawing a document into a view: the least forms of the document manager's
// view services that the document view calls (drawing rectangles of the
// document, the dirty area of each view and its pending redraw, the view
// flags), until the document display of the document model provides them;
// and MemoryViewAide, the aide of a view drawn into a memory bitmap (tests,
// windowless drawing), with the zoom and scroll position of a window.

#include <cstdint>
#include <memory>

#include "Win/Code/GrafView.h"

namespace plat {
class Bitmap;
class DC;
}  // namespace plat

namespace iw {

class DocMan;
class MCanvas;
struct DrawInfo;

// Draws the document's rectangles (region convention) into the view's bound
// canvas: each rectangle is painted white, then every layer draws, the
// background layers first; keyline modes draw in black hairlines. The pass
// rectangle grows by the rectangles. Empties the lens stack first.
void DocViewDrawView(DocMan* doc, GrafView* view, const FixedRect* rects, int32_t count, DrawInfo& info);
// Adds a rectangle to the dirty area of the view, or of every view of the
// document (view null); the view's board flag "ViewClipUpdateFlag" and an
// idle update ask for the redraw.
void DocViewInvalidateRect(DocMan* doc, GrafView* view, const FixedRect& rect);
// Whether the view has a dirty area or its "ViewClipUpdateFlag" or
// "ViewTopUpdateFlag" is yes.
bool DocViewHasPendingUpdate(DocMan* doc, GrafView* view);
// Draws the view's dirty area and empties it.
void DocViewDrawPending(DocMan* doc, GrafView* view, DrawInfo& info);
// Forgets the dirty area of a view that goes away.
void DocViewForget(GrafView* view);

// A view's aide on a white 32-bit memory bitmap of the given size. The
// document point at the bottom-left corner and the zoom place the document;
// a new aide shows zoom 1.0 with the document origin at the bottom-left.
class MemoryViewAide : public GrafViewAideLink {
public:
    MemoryViewAide(int32_t width, int32_t height);
    ~MemoryViewAide() override;
    MemoryViewAide(const MemoryViewAide&) = delete;
    MemoryViewAide& operator=(const MemoryViewAide&) = delete;

    Fixed GetPixelSize() override;
    Fixed GetZoom() override { return zoom_; }
    bool GetVisibleRect(FixedRect& out) override;
    void ZoomAtPoint(Fixed zoom, FixedPoint centre) override;
    Fixed ZoomForRect(const FixedRect& rect) override;
    void ZoomForRectRelative(const FixedRect& rect, Fixed* zoom, FixedPoint* centre) override;
    void ScrollBy(Fixed dx, Fixed dy) override;
    void SetDocFrame(const FixedRect& frame) override { frame_ = frame; }
    void SetIdleTimer(int32_t milliseconds) override { idleTimer_ = milliseconds; }
    void BeginLayer(int16_t layer) override;
    void EndLayer(int16_t layer) override;
    void CopyLayerUp(int16_t layers) override;
    MCanvas* GetDrawCanvas() override;
    bool IsBuffered() override { return false; }

    // Places the document point at the bottom-left corner at the zoom.
    void SetOrigin(FixedPoint bottomLeft, Fixed zoom);
    FixedPoint GetOrigin() const { return origin_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    const plat::Bitmap& GetBitmap() const;
    plat::DC* GetDC() const;
    // Paints the whole bitmap white.
    void Clear();
    int32_t CopyUpCount() const { return copyUps_; }
    const FixedRect& GetDocFrame() const { return frame_; }

private:
    void ApplyMapping();

    struct Surface;
    std::unique_ptr<Surface> surface_;
    int32_t width_;
    int32_t height_;
    FixedPoint origin_{0, 0};
    Fixed zoom_ = kFixedOne;
    FixedRect frame_{};
    int32_t idleTimer_ = 0;
    int32_t copyUps_ = 0;
    int32_t layerDepth_ = 0;
};

}  // namespace iw
