#pragma once
// The guide tools: a drag that starts in a ruler of a document window makes
// a ruler guide, horizontal from the horizontal ruler, vertical from the
// vertical one. While dragging, a line across the page under the pointer
// shows where the guide goes; on release a guides command adds it to that
// page. A drag from the origin box moves the ruler origin (OriginTool).
// The rulers reach the tools through their tracking hooks, which
// InstallGuideTools sets.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/FixedRect.h"
#include "tools/ToolInstances.h"

namespace iw {

class DocMan;
class DrawEnvZero;
class GrafView;

inline constexpr int32_t kGuideToolClass = 169;
inline constexpr int32_t kHorzGuideToolClass = 175;
inline constexpr int32_t kVertGuideToolClass = 445;
// The command name of a new guide: item 16 of the command names.
inline constexpr int32_t kGuideCommandItem = 16;
// Snapping of guide drags: grid and points, sounds, a fresh snap state,
// never another guide.
inline constexpr int32_t kGuideSnapFlags = 0x4D;

class GuideTool : public Tool {
public:
    GuideTool(bool horizontal);
    // HorzGuideTool or VertGuideTool by the direction.
    int32_t GetClassId() const override { return horizontal_ ? kHorzGuideToolClass : kVertGuideToolClass; }
    const MetaClass* GetMetaClass() const override { return GetClassRecord(GetClassId()); }
    size_t GetInstanceSize() const override { return sizeof(GuideTool); }
    bool IsHorizontal() const { return horizontal_; }

    // Mouse down at a document point: snapped, and the view's visible
    // rectangle taken; the drag has entered the view when the point lies
    // in it.
    void TrackBegin(FixedPoint point, DocMan* doc, GrafView* view);
    void TrackMove(FixedPoint point, DocMan* doc);
    // Mouse up: a guide on the page under the current point (none outside
    // every page, or across the page's extent).
    void TrackEnd(DocMan* doc);
    // The line of the guide across the page under the point (the visible
    // rectangle over the pasteboard).
    void DrawFeedback(DocMan* doc, DrawEnvZero* env);
    // 1 (scroll while outside the view) once the drag has entered the view
    // and "GuidesAutoscroll" is on; else 0.
    int16_t AutoScrollMode() override;
    bool ClickSetsActivePage() override { return false; }

    // --- The tool protocol (a press in a ruler, through the view's
    // dispatch): the operations above; the feedback inverts (3).
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    int32_t FeedbackFlags(DrawEnvZero* env) override;

    bool HasEntered() const { return entered_; }
    // The feedback line of the last DrawFeedback.
    FixedPoint LineFrom() const { return lineFrom_; }
    FixedPoint LineTo() const { return lineTo_; }

private:
    FixedPoint Snap(FixedPoint point, DocMan* doc) const;
    bool horizontal_;
    FixedRect visible_{};
    Fixed pixelSize_ = kFixedOne;
    bool entered_ = false;
    FixedPoint lineFrom_{};
    FixedPoint lineTo_{};
};

// The two singletons, made on first use.
GuideTool* GetHorzGuideTool();
GuideTool* GetVertGuideTool();

// Sets the rulers' tracking hooks to the guide tools and, for the origin
// box, the zero-point tool (OriginTool.h).
void InstallGuideTools();

}  // namespace iw
