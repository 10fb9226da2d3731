#pragma once
// CropTool: crops a placed raster image by dragging one of its corner
// handles. The pixels beyond the new corner are hidden by the image's crop
// attributes ("cropoffsetx", "cropoffsety", "cropwwidth", "cropheight",
// "keepcrop"), and the placement moves so that the pixels that stay do not
// move on the page. It works on exactly one selected image; with any other
// selection the select tool takes over. Selecting and hit testing are the
// pointer tools'; a drag the pointer logic makes a move or handle drag the
// crop tool tracks itself, like the drag tool: a body drag shows the moved
// outline and changes nothing, a corner drag crops at the release (one
// command, item 96 of the command names).

#include <cstdint>
#include <memory>

#include "Core/Geometry/FixedRect.h"
#include "tools/DragPartTool.h"
#include "tools/PointerTool.h"

namespace iw {

class ImageImport;
class MCursor;

inline constexpr int32_t kCropCommandItem = 96;

// The crop of an image in raster pixels: the first visible column and row
// (rows counted down from the image's top edge), the visible width and
// height.
struct CropValues {
    int32_t ox = 0, oy = 0, cw = 0, ch = 0;
};

// The crop after dragging corner k (1 left and top edges, 2 right and top,
// 3 right and bottom, 4 left and bottom) by (dx, dy) whole raster pixels (y
// upwards) on a raster of w x h pixels, and the placement's shift in
// pixels (x, y upwards) that keeps the remaining pixels in place. The
// results stay inside the raster: never a negative width or height, never
// an offset beyond the raster.
CropValues CropByCorner(int32_t k, int32_t dx, int32_t dy, int32_t w, int32_t h, CropValues c,
                        int32_t* shiftX, int32_t* shiftY);

class CropTool : public PointerTool {
    IW_OBJECT_CLASS(CropTool, classid::kCropTool)
    IW_CLONEABLE(CropTool)
public:
    CropTool() = default;
    ~CropTool() override;

    // Loads "croptool" (the default cursor) and "cropHandle"; a second
    // initialisation answers the shared tool.
    Object* Init(int32_t classId) override;
    // The pointer's press; a move or corner drag stays with this tool.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    void TakeOverTrack(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    void ShowOptions() override {}
    void TrackEnd(DocMan* doc, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    int32_t FeedbackFlags(DrawEnvZero*) override { return 6; }
    // "cropHandle" over a corner of the one selected image, else "croptool".
    void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) override;
    int16_t AutoScrollMode() override { return movingBody_ ? kAutoScrollEdgeBand : kAutoScrollOutside; }
    bool CanDragOut() override { return movingBody_; }
    void ShowRulerPosition(RulerMgr* rulers, int16_t mode) override;
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;
    int32_t GetToolCmdId() override { return 632; }
    // The pointer tools' context menu.
    int32_t DoContextMenu() override;
    bool HasContextMenu() override { return current_.x == start_.x && current_.y == start_.y; }

    // The corner of the one selected image under the point (1 to 4 in the
    // order (x0, y0), (x1, y0), (x0, y1), (x1, y1) of its placed source
    // rectangle), 0 for none.
    int32_t HitCropCorner(DocMan* doc, Fixed x, Fixed y) const;
    // Releases the preview with the drag set.
    void TrackCleanup() override;
    bool HasStarted() const { return started_; }
    const DragPreviewImage* GetPreviewImage() const { return preview_.get(); }
    bool IsPreviewOn() const { return previewOn_; }
    bool IsMovingBody() const { return movingBody_; }
    const FixedRect& GetElementBounds() const { return elementBounds_; }

protected:
    CropTool(const CropTool& other);

private:
    // Crops a clone of the image for the drag and replaces the image.
    void Crop(DocMan* doc, ImageImport* image);

    FixedRect elementBounds_{};
    std::unique_ptr<DragPreviewImage> preview_;
    PreviewOnScreen onScreen_;
    GrafView* dragView_ = nullptr;  // not retained: the view of this track
    MCursor* cropCursor_ = nullptr;    // retained
    MCursor* handleCursor_ = nullptr;  // retained
    uint32_t pressTime_ = 0;
    int16_t previewLimit_ = 10;
    bool previewAllowed_ = false;
    bool movingBody_ = false;
    bool previewOn_ = false;      // held still: the preview shows
    bool previewToggled_ = false; // Alt pressed and let go: the other display mode
    bool previewFailed_ = false;
    bool started_ = false;
    bool selectionErased_ = false;
    bool altSeen_ = false;
    bool altReleased_ = false;
    bool tookOver_ = false;
};

// The shared crop tool, made and initialised on first use; -108 when it
// cannot be made.
CropTool* GetCropTool();

}  // namespace iw
