#pragma once
// LassoTool: selection with a hand-drawn outline. While the button is held
// the pointer positions are recorded as a temporary path; the release
// selects what lies inside that outline (or, with "LassoContactSensitive",
// what it touches). Alt works inside groups and selects single path
// points; Shift adds to the selection (and takes enclosed elements other
// than paths out again); Ctrl draws the outline from straight segments
// (each motion replaces the last point). A click, or an outline of fewer
// than three points, is a click of the pointer tool.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "tools/Tool.h"

namespace iw {

class Path;

// The modifier bit with which a motion replaces the last lasso point.
inline constexpr int32_t kLassoStraight = 0x800;

class LassoTool : public Tool {
    IW_OBJECT_CLASS(LassoTool, classid::kLassoTool)
    IW_CLONEABLE(LassoTool)
public:
    LassoTool() = default;
    ~LassoTool() override;

    // Loads the cursor "lasso" once (the default cursor); a second
    // initialisation answers the shared tool.
    Object* Init(int32_t classId) override;
    // The press: a new lasso path starting at the point.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    // The lasso options dialog (contact sensitive).
    void ShowOptions() override;
    // The selection by the outline (see the header comment).
    void TrackEnd(DocMan* doc, GrafView* view) override;
    // A straight corner point appended (with Ctrl the last one replaced
    // first); no snapping.
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    // The lasso shows neither hover nor snap cursors.
    void SetHoverCursor(MCursor*) override {}
    // The recorded outline, stroked inverted.
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    int32_t FeedbackFlags(DrawEnvZero*) override { return 6; }
    void TrackCleanup() override;
    int32_t GetToolCmdId() override { return 639; }

    virtual bool IsContactSensitive() { return contact_; }
    virtual void SetContactSensitive(bool on) { contact_ = on; }

    // The recorded outline (null outside a track).
    Path* GetLassoPath() const { return path_; }
    bool NoMotion() const { return noMotion_; }

protected:
    LassoTool(const LassoTool& other);

private:
    MCursor* lassoCursor_ = nullptr;  // retained
    Path* path_ = nullptr;            // owned
    bool noMotion_ = true;
    bool contact_ = false;
};

// The shared lasso tool, made and initialised on first use; -108 when it
// cannot be made.
LassoTool* GetLassoTool();
// "LassoContactSensitive" (default "No").
bool ReadLassoContactSensitive();
// The lasso's options dialog is RunLassoOptions (tools/ToolOptionDialogs.h).

}  // namespace iw
