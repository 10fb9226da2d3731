#pragma once
// Document views and their windows: the installation that gives every
// document window its document view (a GrafView on the window's board with a
// GrafViewAide inside the window's clip view), and MemoryViewAide, the aide
// of a view drawn into a memory bitmap (tests, windowless drawing), with the
// zoom and scroll position of a window.

#include <cstdint>
#include <memory>

#include "Win/View/GrafView.h"

namespace plat {
class Bitmap;
class DC;
}  // namespace plat

namespace iw {

class BlackBoard;
class DocMan;
class IWScrollView;
class MCanvas;
class VeltoManager;
struct DrawInfo;

// Installs the document views of document windows (DocWindowHooks'
// newDocumentView and attachDocumentView), the clip view of scroll views
// (SetClipViewFactory) and the snap cursor of the document's active view
// (SnapFeedbackHooks' showCursor). The program's start-up calls it once;
// calling it again changes nothing.
void InstallDocumentViews();
// The two window hooks on their own: a GrafView on the window's board, and
// the view given its aide inside the scroll view's clip view.
VeltoManager* NewDocumentViewForWindow(BlackBoard* windowBoard);
void AttachDocumentViewToWindow(VeltoManager* documentView, IWScrollView* scrollView);
// The named cursor of cursor list 227 handed to the document's active view;
// nothing without a view aide or a name.
void ShowSnapCursor(DocMan* doc, const char* name);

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
