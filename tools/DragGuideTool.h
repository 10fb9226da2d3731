#pragma once
// The guide drag tools the pointer hands guide drags to.
//
// DragNewGuideTool takes over a pointer drag that grabbed a guide figure:
// a vertical guide moves in x only, a horizontal one in y only, a slanted
// (path) guide freely. Dropped outside its page or outside the visible
// area the guide is deleted; with Alt (and "EnableQuickCopy") the guide
// stays and a copy lands at the drop; a double click opens the guides
// dialog for it and moves nothing.
//
// DragGuideTool moves the guide given by its page, its index in the page's
// guides element and its direction (the pointer fields it receives through
// CopyState): the drop becomes one guides command, whose position is
// (-1, -1) when the drop lies outside the visible area (the command then
// removes the guide).

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/FixedRect.h"
#include "tools/PointerTool.h"

namespace iw {

class Element;
class MCursor;

// The command name of a guide move, copy or removal: item 17 of the
// command names.
inline constexpr int32_t kMoveGuideCommandItem = 17;

class DragNewGuideTool : public PointerTool {
    IW_OBJECT_CLASS(DragNewGuideTool, classid::kDragNewGuideTool)
    IW_CLONEABLE(DragNewGuideTool)
public:
    DragNewGuideTool() = default;
    ~DragNewGuideTool() override;
    // Loads "arrow" and "quickcopy"; a second initialisation answers the
    // shared tool.
    Object* Init(int32_t classId) override;

    // The grabbed guide's type and the click count; the default cursor
    // "arrow".
    void TakeOverTrack(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    // The point snapped (grid and points, never a guide); "quickcopy" while
    // Alt would copy.
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    // Moves, copies or deletes the guide (one command), or opens the guides
    // dialog on a double click.
    void TrackEnd(DocMan* doc, GrafView* view) override;
    // The guide at its moved place (nothing before the first motion or on
    // a double click).
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    int32_t FeedbackFlags(DrawEnvZero*) override { return 3; }
    int16_t AutoScrollMode() override;

    // 0 vertical, 1 horizontal, 2 any other shape (-1 unknown).
    int32_t GetGuideType() const { return type_; }
    // The translation the drag applies to the guide: x only for a vertical
    // guide, y only for a horizontal one.
    FixedPoint GuideOffset() const;
    // Whether a drop now would copy the guide (Alt and "EnableQuickCopy").
    bool WouldCopy() const;
    MCursor* QuickCopyCursor() const { return quickCopy_; }

protected:
    DragNewGuideTool(const DragNewGuideTool& other);

private:
    Element* Figure() const;
    int32_t type_ = -1;
    int16_t clicks_ = 0;
    bool erased_ = false;
    MCursor* arrow_ = nullptr;      // retained
    MCursor* quickCopy_ = nullptr;  // retained
};

class DragGuideTool : public PointerTool {
    IW_OBJECT_CLASS(DragGuideTool, classid::kDragGuideTool)
    IW_CLONEABLE(DragGuideTool)
public:
    DragGuideTool() = default;
    ~DragGuideTool() override;
    // Loads "vmove" and "hmove"; a second initialisation answers the shared
    // tool.
    Object* Init(int32_t classId) override;

    // "vmove" for a horizontal guide, "hmove" for a vertical one.
    MCursor* GetCursor() override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    // A line across the guide's page at the pointer.
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    int32_t FeedbackFlags(DrawEnvZero*) override { return 3; }
    int16_t AutoScrollMode() override;

    // The guide the drag moves (what a pointer hands over by CopyState).
    void SetGuide(Object* page, int16_t index, bool horizontal);
    Object* GetGuidePage() const { return guidePage_.get(); }
    int16_t GetGuideIndex() const { return guideIndex_; }
    bool IsHorizontalGuide() const { return horizontalGuide_; }
    // The feedback line of the last DrawFeedback.
    FixedPoint LineFrom() const { return lineFrom_; }
    FixedPoint LineTo() const { return lineTo_; }

protected:
    DragGuideTool(const DragGuideTool& other);

private:
    MCursor* vmove_ = nullptr;  // retained
    MCursor* hmove_ = nullptr;  // retained
    FixedPoint lineFrom_{};
    FixedPoint lineTo_{};
};

// The shared instances, made on first use; -108 when memory runs out.
DragNewGuideTool* GetDragNewGuideTool();
DragGuideTool* GetDragGuideTool();

// The pointer fields of a grabbed guide figure: its page, its index in the
// page's guides element and whether it is horizontal; false for an element
// that is not a vertical or horizontal guide of a page.
bool GrabbedGuideFields(Element* figure, Object** page, int16_t* index, bool* horizontal);

}  // namespace iw
