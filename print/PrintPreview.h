#pragma once
// PrintPreview (class 330): the paper preview of the print-setup dialogs. A
// sheet of the job's paper fitted into the pane, the printer's imageable
// area on it, the page (or the print area) placed on the sheet with its
// bleed and, when the job asks for them, crop marks, registration targets
// and colour bars around it. The user drags the page; its position is the
// page's pending print offset until the dialog commits or cancels it
// (CommitPrintOffsets, CancelPendingOffsets in print/PrintPreviewUtil.h).
//
// Screen rectangles (kinds 2, 4, 6, 12, 14) are window pixels in 16.16 with
// y growing upwards from the window's bottom edge; paper rectangles (10,
// 13) are points with the paper's corner at (0, 0); page rectangles (7, 8,
// 11, 16) are document units. Kinds this class adds:
//   8  the page or print area grown by the bleed      10 the sheet (paper)
//   11 the page's print rectangle, moved by the user   12 the pane area used
//   13 the imageable area (paper)                      14 the trim on screen
//   15 (a point) the page's origin point within the page rectangle
//   16 the print area (print-area mode, page 0), else the page rectangle
//
// Errors: NewPrintPreview raises ExceptionRec 0 for a page number that is
// not positive outside print-area mode or beyond the page count, and for a
// missing window (nothing made). Moves that would put the page position
// below 0 or past 16128.0 are ignored. Paint and Draw swallow every error.

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Object/ClassIds.h"
#include "print/Preview.h"

namespace plat {
class DC;
}

namespace iw {

namespace previewkind {
inline constexpr int32_t kBled = 8, kSheetArea = 12, kPosition = 11, kTrim = 14, kOriginOffset = 15,
                         kPageOrArea = 16;
}  // namespace previewkind

// State flags (Preview's flag word).
inline constexpr uint32_t kPrintPreviewErase = 0x01;
inline constexpr uint32_t kPrintPreviewMarksDirty = 0x08;

// Room left for the printer marks on each side when the fit factor is
// computed (four times on each axis).
inline constexpr Fixed kPreviewMarkRoom = 18 * kFixedOne;
inline constexpr Fixed kPreviewMarkRoomDoubleByte = 38 * kFixedOne;

class PrintPreview : public Preview {
    IW_OBJECT_CLASS(PrintPreview, classid::kPrintPreview)
    IW_CLONEABLE(PrintPreview)
public:
    PrintPreview() = default;
    ~PrintPreview() override;

    // See NewPrintPreview.
    void InitPrint(int32_t page, const FixedRect& paper, const FixedRect* imageable, const FixedRect* area,
                   uint32_t flags, plat::WindowId window);

    int32_t GetPageNumber() const { return pageNumber_; }
    // Moves the page position by a screen delta (pixels, y upward),
    // converted to document units through scales 6 and 7; x is turned
    // round when the page is mirrored.
    void DragBy(FixedPoint screenDelta);
    bool HitSheet(FixedPoint screenPoint);
    // Back to the page's committed print rectangle (print area: its anchor).
    void ResetPosition();
    void Invalidate() { ChangeFlag(kPrintPreviewMarksDirty, true); }

    // Invalidates the pane; the pane's paint calls Paint.
    void Draw() override;
    // Draws the preview into the pane's drawing context: the marks layer
    // (rebuilt when flag 0x08 is set), the page picture and the page frame.
    void Paint(plat::DC& dc);

    void GetViewOffset(FixedPoint* out, int32_t kind) override;
    void GetOrigin(FixedPoint* out, int32_t kind) override;
    void GetRect(FixedRect* out, int32_t kind) override;
    void GetScale(ScalePair* out, int32_t kind) override;
    void GetSize(FixedPoint* out, int32_t kind) override;
    void MoveBy(FixedPoint delta, int32_t kind) override;
    void SetFlags(uint32_t flags) override;
    void SetOptions(uint32_t options) override;
    void MoveTo(FixedPoint origin, int32_t kind) override;
    void SetRect(const FixedRect& rect, int32_t kind) override;

    // The factor that fits the page with its bleed, and room for the marks
    // when they are on, into the imageable area.
    Fixed FitFactor();
    // The destination of the page picture on screen (Preview kind 4 in
    // window pixels).
    FixedRect DestinationOnScreen();

protected:
    Object* BuildPicture() override;
    Object* BuildTarget() override;

private:
    void Layout();
    Fixed Bleed();
    // The rectangle grown by the bleed (x0, y0 by the origin offset with
    // flag 0x10), clamped to the document.
    FixedRect Grow(const FixedRect& r);
    void StorePosition();
    void DrawMarksLayer(plat::DC& dc, int32_t clientHeight);

    int16_t pageNumber_ = 0;
    FixedRect paper_{}, area_{}, imageable_{}, position_{};
    Fixed sheetScale_ = kFixedOne;
    // The last picture and target made, also held by Preview until it
    // discards them.
    OPtr<Object> pictureHold_, targetHold_;
};

// A print preview (count 0) of page n (0 the print area in print-area
// mode) on the paper (points, corner at (0, 0)) with the imageable area
// (the paper when null) in the window's area (its client rectangle when
// null), inset by 10.0 left, top and bottom and 8.0 right.
PrintPreview* NewPrintPreview(int32_t page, const FixedRect& paper, const FixedRect* imageable,
                              const FixedRect* area, uint32_t flags, plat::WindowId window);

}  // namespace iw
