#pragma once
// ClipView: the view between a scroll view and the document view. It shows
// a moving window onto the document view: its origin is the document point
// at its bottom-left corner, and scrolling changes that origin. It keeps the
// origin inside the permitted range and on whole device pixels, moves the
// pixels already on screen when it scrolls, computes autoscroll and line
// scroll targets, and paints the area around the document's frame grey.
//
// Coordinates are 16.16 view coordinates with y growing upwards.

#include <cstdint>
#include <memory>

#include "Core/Object/ClassIds.h"
#include "Win/Framework/MView.h"

namespace iw {

class ClipView;
class ScrollClip;

// What the clip view needs of the scroll view around it.
class ClipScroller {
public:
    virtual ~ClipScroller() = default;
    // Scrolls the clip view to the origin (through ClipView::ScrollTo) and
    // answers the scroll view's result.
    virtual int32_t ScrollClipTo(ClipView* clip, Fixed x, Fixed y) = 0;
    virtual int32_t SyncScrollBars() = 0;
    // One line in view units, horizontally and vertically.
    virtual void GetLineSteps(Fixed* dx, Fixed* dy) = 0;
};

// Options.
inline constexpr uint16_t kClipBlitScrolling = 0x1;
inline constexpr uint16_t kClipImmediateRedraw = 0x2;
inline constexpr uint16_t kClipUnbuffered = 0x4;
// A scroll of more pixels than this in one step is not aligned to pixels.
inline constexpr int32_t kClipAlignLimit = 5000;
// The tolerance of the pixel alignment and of the geometry tests (0.01).
inline constexpr Fixed kClipTolerance = 655;
// The grey around the document's frame.
inline constexpr int32_t kClipBackgroundGrey = 0xC000;

class ClipView : public MView {
    IW_OBJECT_CLASS(ClipView, classid::kClipView)
public:
    ClipView() = default;
    ~ClipView() override;

    void SetOrigin(Fixed x, Fixed y) override;
    MCanvas* GetCanvas() override;
    void DrawSelf(const FixedRect* rects, int32_t count) override;

    virtual int32_t ScrollToNow(Fixed x, Fixed y);
    virtual void ConstrainScrollPoint(FixedPoint* point);
    virtual void ReconstrainOrigin();
    virtual MView* GetDocumentView() const { return documentView_; }
    // Interior I, document frame D (in this view's coordinates) and the
    // scroll extent E; false without a document view.
    virtual bool GetScrollGeometry(FixedRect* interior, FixedRect* document, FixedRect* extent);
    // Bits: 1 left, 2 right, 4 down, 8 up.
    virtual bool LineScrollPoint(int32_t directions, FixedPoint* out);
    virtual bool AutoscrollPoint(Fixed x, Fixed y, FixedPoint* out);
    virtual void ScrollTo(Fixed x, Fixed y);
    virtual void SetBlitScrolling(bool on) { SetOption(kClipBlitScrolling, on); }
    virtual void SetImmediateRedraw(bool on) { SetOption(kClipImmediateRedraw, on); }
    virtual void SetDocumentView(MView* view);
    virtual void SetUnbuffered(bool on) { SetOption(kClipUnbuffered, on); }

    uint16_t GetOptions() const { return options_; }
    void SetScroller(ClipScroller* scroller) { scroller_ = scroller; }
    ClipScroller* GetScroller() const { return scroller_; }
    // The clip view as its scroll view asks it (ScrollView.h). The first
    // call also makes the scroll view around the clip view (its superview,
    // when it is one) the clip view's scroller, unless one is set.
    ScrollClip* GetScrollClip();

protected:
    void Dispose() override;

private:
    void SetOption(uint16_t option, bool on) {
        options_ = static_cast<uint16_t>(on ? (options_ | option) : (options_ & ~option));
    }
    // Aligns a proposed origin to the pixel grid through the current one.
    void AlignToPixels(FixedPoint* point) const;
    void RedrawDocumentPending();

    MView* documentView_ = nullptr;  // retained
    uint16_t options_ = 0;
    ClipScroller* scroller_ = nullptr;  // the scroll view around it; not retained
    class ScrollLink;
    class ScrollerLink;
    std::unique_ptr<ScrollLink> scrollLink_;
    std::unique_ptr<ScrollerLink> scrollerLink_;
};

// A clip view with the frame; -108 when it cannot be made.
ClipView* NewClipView(const FixedRect* frame);

}  // namespace iw
