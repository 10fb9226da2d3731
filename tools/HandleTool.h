#pragma once
// The handle tool: while a document shows transform handles around its
// selection (a frame 11 device pixels outside the selection's bounds, eight
// handles, a centre marker and bands along the frame's edges), the pointer
// is handed to this tool. Where a drag starts chooses what it does: the
// centre marker moves the transform centre, inside the frame moves the
// selection, a corner or side handle scales it with the opposite corner or
// side fixed, the band along an edge skews it, and outside the frame it
// rotates about the centre. The release commits one named command that
// also carries the transform centre before and after (undo moves the centre
// back); Alt at the release transforms a duplicate. A double click, or a
// press where nothing applies, leaves the mode for the pointer tool.
//
// y grows upwards: "top" is the larger y.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"
#include "Core/Db/ConstrainPoint.h"
#include "tools/PointerTool.h"

namespace iw {

class MName;

class HandleTool : public PointerTool {
    IW_OBJECT_CLASS(HandleTool, classid::kHandleTool)
    IW_CLONEABLE(HandleTool)
public:
    // What a drag from a point does.
    enum Mode : int16_t {
        kNothing = 0, kMoveCentre = 1, kRotate = 2, kMove = 3,
        kScaleCornerU = 4,  // top-left or bottom-right corner
        kScaleCornerD = 5,  // bottom-left or top-right corner
        kScaleSideX = 6, kScaleSideY = 7,
        kSkewHorizontal = 8,  // band along the top or bottom edge
        kSkewVertical = 9     // band along the left or right edge
    };
    static constexpr int kCursorCount = 31;

    HandleTool() = default;
    ~HandleTool() override;

    // Loads the 31 cursors once; every call sets the mode to move and the
    // track cursor to "movehnd".
    Object* Init(int32_t classId) override;
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    bool DrawsFeedback() override { return true; }
    // The centre marker where the drag takes it and the elements in full
    // under the matrix.
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    // Chooses the mode and its cursor, or gives the pointer back when
    // nothing applies or the document shows no handles.
    void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) override;
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;

    // The mode of a press at (x, y); for kRotate the octant (1 to 8) of the
    // point around the centre goes to *octant. Stores the handle and the
    // opposite point of the scale modes.
    int16_t HitTest(DocMan* doc, Fixed x, Fixed y, GrafView* view, int16_t* octant = nullptr);
    // The octant of the direction from the centre to the point:
    // 1 around 90 degrees, 2 around 45, 3 around 0, 4 around -45, 5 around
    // -90, 6 around -135, 7 around 180, 8 around 135.
    static int16_t RotateOctant(FixedPoint point, FixedPoint centre);
    MName* GetCommandName() const;

    int16_t GetMode() const { return mode_; }
    void SetMode(int16_t mode) { mode_ = mode; }
    const FixedMatrix& GetMatrix() const { return matrix_; }
    FixedPoint GetCentre() const { return centre_; }
    FixedPoint GetHandle() const { return handle_; }
    FixedPoint GetOpposite() const { return opposite_; }
    Fixed GetScaleX() const { return sx_; }
    Fixed GetScaleY() const { return sy_; }
    // The cursor of a mode (for kRotate of the octant), plain or with Alt.
    MCursor* ModeCursor(int16_t mode, int16_t octant, bool alt) const;

protected:
    HandleTool(const HandleTool& other);

private:
    // The marker point of the feedback and the centre after the drag.
    FixedPoint MovedCentre() const;
    void PublishValues();
    void ChooseTrackCursor();

    FixedMatrix matrix_ = kIdentityMatrix;
    int16_t mode_ = kMove;
    FixedPoint centre_{};
    FixedPoint handle_{};
    FixedPoint opposite_{};
    Fixed sx_ = kFixedOne;
    Fixed sy_ = kFixedOne;
    MCursor* cursors_[kCursorCount] = {};  // retained
    bool selectionCentreFlag_ = false;
    FixedPoint selectionCentre_{};
};

// The shared handle tool, made and initialised on first use; -108 when it
// cannot be made (an initialisation error is raised again after the new
// tool is released).
HandleTool* GetHandleToolInstance();

}  // namespace iw
