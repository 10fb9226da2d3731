#pragma once
// DragPartTool: the drag the pointer tools hand over for a move or a
// handle drag (drag kind 1). It moves the selection, drags one handle or
// part of an element, or copies the selection while moving it (Alt, with
// "EnableQuickCopy", or the right button). It never becomes current from
// the toolbox: it receives the pointer tool's state through CopyState and
// starts in TakeOverTrack.
//
// While tracking it waits for a threshold (4.5 device pixels, 2.5 once the
// button was held still for the double-click time), snaps the whole
// selection's box to the grid, guides and points (by whole grid steps from
// where it was with "RelativeGrid"), constrains along the constrain angle
// with Shift, and shows either a preview image of the moved artwork (when
// the button was held still first, up to "PreviewDragLimit" elements) or
// the moved box's outline. The release commits one command: the move
// (command name item 7) or the moved copies (item 36), and publishes the
// offset as "XformMove".

#include <cstdint>
#include <memory>

#include "Core/Geometry/FixedRect.h"
#include "tools/PointerTool.h"

namespace iw {

class MCursor;
class OffscreenCanvas;

// The command names of the commit: the move, the moved copies, the text
// block's handle action of a double click.
inline constexpr int32_t kMoveCommandItem = 7;
inline constexpr int32_t kCopyCommandItem = 36;
inline constexpr int32_t kTextHandleCommandItem = 67;
// The right-button menu: its list, the move and copy choices.
inline constexpr int32_t kMoveMenuList = 25305;
inline constexpr int32_t kMoveChoice = 1, kCopyChoice = 2;
// The part code of a handle drag that moves the element's own handle
// (the lens centre of a lens fill, a clip group's contents...).
inline constexpr int32_t kPartOwnHandle = -7;

// The offscreen image of the dragged artwork: the elements drawn on white
// at the view's scale into an image of their visual box. It is put on the
// window with source and destination: over white paper it shows the
// artwork's own colours, where it passes over other artwork it darkens it
// as a print would, and its white surroundings leave the window as it is.
class DragPreviewImage {
public:
    DragPreviewImage() = default;
    ~DragPreviewImage();
    DragPreviewImage(const DragPreviewImage&) = delete;
    DragPreviewImage& operator=(const DragPreviewImage&) = delete;

    // Draws the elements (an element or a list) in the display mode
    // (preview when true, keyline otherwise) at pixelSize document units a
    // pixel; false when they have no area or the image would be larger than
    // kMaxSide pixels a side (nothing is kept then). Errors of the drawing
    // propagate.
    bool Build(Object* elements, Fixed pixelSize, bool previewMode);
    // Puts the image on the port's canvas with its box moved by (dx, dy),
    // with the canvas's copy mode (0 copy, 1 not (source xor destination),
    // 2 source and destination).
    void DrawMoved(Fixed dx, Fixed dy, int16_t mode) const;
    // The device pixel of the port's canvas where the image's top-left
    // corner goes with its box moved by (dx, dy).
    void DeviceTopLeft(Fixed dx, Fixed dy, int32_t* x, int32_t* y) const;
    const FixedRect& GetBounds() const { return bounds_; }
    bool GetMode() const { return mode_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    OffscreenCanvas* GetCanvas() const { return canvas_; }

    static constexpr int32_t kMaxSide = 4096;

private:
    OffscreenCanvas* canvas_ = nullptr;  // owned
    FixedRect bounds_{};
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool mode_ = false;
};

// Where a preview image shows in an unbuffered view and the pixels it
// covers there, for taking it off again.
struct PreviewOnScreen {
    bool shown = false;
    FixedPoint offset{};
    OPtr<Object> under;  // an offscreen canvas of the image's size
    int32_t x = 0, y = 0;
};

// One drawing of a preview image as tracking feedback with its box moved by
// d: a buffered view (its feedback layer restored already) gets the image
// when the point moved; an unbuffered one alternates between showing it
// (the window's pixels under it kept first) and, when it shows at the same
// offset, taking it off by putting those pixels back, so that the
// selection marks and everything else under it come back as they were.
void DrawPreviewFeedback(const DragPreviewImage& image, GrafView* view, DrawEnvZero* env, FixedPoint d, bool moved,
                         Fixed pixelSize, PreviewOnScreen* state);

class DragPartTool : public PointerTool {
    IW_OBJECT_CLASS(DragPartTool, classid::kDragPartTool)
    IW_CLONEABLE(DragPartTool)
public:
    // The hold state: a collector that has not moved yet, moved (or any
    // other drag set), held still until the idle step.
    enum HoldState : uint8_t { kHoldCollector = 0, kHoldMoved = 1, kHoldStill = 2 };

    DragPartTool() = default;
    ~DragPartTool() override;

    // Default cursor "arrow"; loads "arrow", "move" and "quickcopy". A second
    // initialisation answers the shared tool.
    Object* Init(int32_t classId) override;

    void ShowRulerPosition(RulerMgr* rulers, int16_t mode) override;
    void TakeOverTrack(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void Idle() override;
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    int32_t FeedbackFlags(DrawEnvZero*) override { return 6; }
    bool CanDragOut() override { return wholeDrag_; }
    int16_t AutoScrollMode() override { return wholeDrag_ ? kAutoScrollEdgeBand : kAutoScrollOutside; }
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;
    // The right button while dragging: the move and copy choices (99 when
    // dismissed, which cancels the drag).
    int32_t DoContextMenu() override;
    bool HasContextMenu() override { return current_.x == start_.x && current_.y == start_.y; }
    // Releases the preview image with the drag set.
    void TrackCleanup() override;

    // --- State of the drag (read by tests and the view's displays)
    const FixedRect& GetDragBounds() const { return dragBounds_; }
    bool IsPreviewAllowed() const { return previewAllowed_; }
    bool IsWholeDrag() const { return wholeDrag_; }
    bool IsCopying() const { return copy_; }
    bool HasStarted() const { return started_; }
    bool IdleSeen() const { return idleSeen_; }
    uint8_t GetHoldState() const { return holdState_; }
    const DragPreviewImage* GetPreviewImage() const { return preview_.get(); }
    bool PreviewFailed() const { return previewFailed_; }
    // The translation of the drag now: the current point minus the handle
    // point.
    FixedPoint GetOffset() const {
        return FixedPoint{current_.x - handlePoint_.x, current_.y - handlePoint_.y};
    }
    // The threshold in document units: 4.5 pixels, 2.5 after the idle step.
    Fixed Threshold() const;
    // The copy flag from the keys held now: Alt (with "EnableQuickCopy" and
    // the arrowhead editor not running) or the right button.
    static bool CopyKeysDown();

protected:
    DragPartTool(const DragPartTool& other);

private:
    // The elements the drag acts on, each once (a list's members or the
    // single element).
    int32_t DragSetCount() const;
    void BuildPreview(bool mode);
    void DropPreview();
    void SetCursorIfChanged(MCursor* cursor);
    // The snapping and constraint of a motion (step 6 of the motion).
    FixedPoint SnapMotion(DocMan* doc, FixedPoint p);
    // The text block's handle action of a double click, and the lens
    // centre move of a Shift click; both only when the point did not move.
    void CommitClick(DocMan* doc);
    void CommitMove(DocMan* doc);
    void PublishOffset(FixedPoint offset);

    FixedRect dragBounds_{};
    FixedRect previewBounds_{};
    MCursor* arrowCursor_ = nullptr;      // retained
    MCursor* moveCursor_ = nullptr;       // retained
    MCursor* quickCopyCursor_ = nullptr;  // retained
    std::unique_ptr<DragPreviewImage> preview_;
    GrafView* dragView_ = nullptr;  // not retained: the view of this drag
    uint32_t pressTime_ = 0;
    int16_t previewLimit_ = 10;
    uint8_t holdState_ = kHoldMoved;
    bool previewAllowed_ = false;
    bool wholeDrag_ = false;
    bool previewMode_ = false;
    bool previewToggled_ = false;
    bool copy_ = false;
    // Per drag.
    bool started_ = false;
    bool idleSeen_ = false;
    bool selectionErased_ = false;
    bool previewFailed_ = false;
    bool altAtFirstMotion_ = false;
    bool firstMotionSeen_ = false;
    bool altReleased_ = false;
    bool committedCommand_ = false;
    // Where the preview image shows in an unbuffered view.
    PreviewOnScreen onScreen_;
    // The right-button menu's choice (0 none, 1 move, 2 copy): it holds
    // for the rest of the drag, whatever keys the release finds.
    int32_t menuChoice_ = 0;
};

// The shared drag tool, made and initialised on first use; -108 when it
// cannot be made.
DragPartTool* GetDragPartTool();

}  // namespace iw
