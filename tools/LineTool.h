#pragma once
// The line tool: a straight two-point path from the press to the release,
// or centred on the press with Alt (the "drawcenter" cursor); Shift holds
// it horizontal, vertical or diagonal in the constrain frame. One command
// at the release; a click without motion makes nothing.

#include "Core/Math/FixedMath.h"
#include "tools/Tool.h"

namespace iw {

// The command name of the line (an item of the command-name list).
inline constexpr int32_t kLineCommandItem = 11;

class LineTool : public Tool {
    IW_OBJECT_CLASS(LineTool, classid::kLineTool)
    IW_CLONEABLE(LineTool)
public:
    LineTool() = default;
    ~LineTool() override;
    // "cross" the default cursor, "drawcenter" the tracking cursor while
    // Alt is held; initialising a second line tool answers the shared one.
    Object* Init(int32_t classId) override;
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    bool DrawsFeedback() override { return true; }
    void TrackEnd(DocMan* doc, GrafView* view) override;
    void ModifiersChanged() override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    // The inverted hairline between the two ends.
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) override;
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;
    int32_t GetToolCmdId() override { return 626; }

    // The two ends for the recorded points: the press and the pointer, or
    // with Alt the corners of the box centred on the press, the first on
    // the press's side of the pointer.
    void LineEnds(FixedPoint* first, FixedPoint* second) const;

protected:
    LineTool(const LineTool& other);

private:
    void UpdateTrackCursor();
    MCursor* centreCursor_ = nullptr;  // retained
    bool gridSnapped_ = false;         // the last motion snapped to the perspective grid
};

// The shared line tool; -108 when it cannot be made.
LineTool* GetLineTool();

}  // namespace iw
