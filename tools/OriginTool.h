#pragma once
// The zero-point tool: a drag that starts in the box where the two rulers
// meet moves the ruler origin of the current page (its tags 7292 and 7300,
// also the origin of the snapping grid). Two lines through the pointer
// across the visible area show the new zero point; on release the page's
// origin moves there as one command. A double click in the box puts the
// origin back on the page's own corner.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/FixedRect.h"
#include "tools/ToolInstances.h"

namespace iw {

class DocMan;
class DrawEnvZero;
class GrafView;

// The command name of an origin change: item 14 of the command names.
inline constexpr int32_t kOriginCommandItem = 14;
// Snapping of origin drags (grid, guides and points).
inline constexpr int32_t kOriginSnapFlags = 79;

class OriginTool : public Tool {
    IW_OBJECT_CLASS(OriginTool, classid::kOriginTool)
public:
    OriginTool();

    // Mouse down at a document point (snapped); the visible area is taken.
    // A double click resets the current page's origin to its corner.
    void TrackBegin(FixedPoint point, int16_t clicks, DocMan* doc, GrafView* view);
    // Drag: snapped; with constrain (Shift) held to multiples of 45 degrees
    // about the press point.
    void TrackMove(FixedPoint point, bool constrain, DocMan* doc);
    // Mouse up: each coordinate of the release point inside the visible
    // area's extent becomes the page's origin (the old one is kept for a
    // coordinate outside it); nothing when that is the press point or the
    // old origin.
    void TrackEnd(DocMan* doc);
    // Two lines through the current point across the visible area.
    void DrawFeedback(DrawEnvZero* env);
    int16_t AutoScrollMode() override { return kAutoScrollNone; }
    bool ClickSetsActivePage() override { return false; }

    // --- The tool protocol (a press in the rulers' corner, through the
    // view's dispatch): the operations above, Shift constraining.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;

    FixedPoint GetPressPoint() const { return press_; }
    // The horizontal and the vertical line of the last DrawFeedback.
    FixedRect HorizontalLine() const { return horizontal_; }
    FixedRect VerticalLine() const { return vertical_; }

private:
    FixedPoint Snap(FixedPoint point, DocMan* doc) const;
    FixedPoint press_{};
    FixedRect visible_{};
    Fixed pixelSize_ = kFixedOne;
    FixedRect horizontal_{};
    FixedRect vertical_{};
};

// The process's zero-point tool, made on first use.
OriginTool* GetOriginTool();

// The page whose ruler origin the rulers show: the document's "CurrentPage",
// else its first page; null without pages.
Object* RulerOriginPage(DocMan* doc);
// The page's ruler origin (tags 7292, 7300).
FixedPoint PageRulerOrigin(Object* page);
// Moves the page's ruler origin to (x, y) as a command (item 14); nothing
// when the point lies outside the document's drawing area.
void SetPageOrigin(DocMan* doc, Object* page, Fixed x, Fixed y);

}  // namespace iw
