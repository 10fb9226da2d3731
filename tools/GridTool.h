#pragma once
// GridTool (class 163, tool command 641): the perspective grid tool, one
// instance per process. Pressed on a part of the document's current grid
// (a vanishing point, the horizon, the ground line, a wall edge or a grid
// line) it drags that part on a working copy of the grid and commits the
// copy as one GridCmd (with Alt as a new grid with the next free number);
// a double click shows or hides planes. Pressed on an element it drags the
// element: the arrow keys choose a plane (Left the left wall, Right the
// right wall, Down the floor, Up the turned floor), Esc goes back to flat,
// Space mirrors, 1 to 6 grow or shrink it; on release it becomes a
// perspective envelope whose corners are the projection of its bounds on
// the plane, or without a plane it is moved (with Alt copied).
//
// Every change is one command named item 108 of the command names, so one
// undo removes it. Projection failures (parallel lines, results of 17000
// points or more, points beyond a vanishing point) keep the previous quad.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Db/PerspectiveGrid.h"
#include "tools/GridPlanes.h"
#include "tools/Tool.h"

namespace iw {

class Element;
class MCursor;
class PerspectiveGrid;

// Grid parts under the pointer: 0 none, 1 left VP, 2 right VP, 3 third VP,
// 4 horizon, 5 ground line and floor lines, 6 left side, 7 right side.
inline constexpr int16_t kGridPartNone = 0, kGridPartLeftVP = 1, kGridPartRightVP = 2, kGridPartThirdVP = 3,
                         kGridPartHorizon = 4, kGridPartGround = 5, kGridPartLeftSide = 6,
                         kGridPartRightSide = 7;
// The command name of every commit.
inline constexpr int32_t kGridCommandItem = 108;
// The closest two vanishing points, or the horizon and the ground line, may
// come; the distance within which a wall edge takes the other's x.
inline constexpr Fixed kGridMinSeparation = 5 * kFixedOne;

// Where a perspective envelope lies on a plane of a grid: its corners, the
// flat position of its anchor-side corner, its flat size and whether its
// corner order is mirrored against the plane's directions.
struct GridPlacement {
    int16_t plane = 0;
    gridplane::Quad corners{};
    FixedPoint flatPos{};
    FixedRect flatBounds{};
    bool mirrored = false;
};

// Whether the element is a perspective envelope with four plain corners
// lying on the plane of the grid record: every corner short of the
// vanishing points, its edges meeting within 1 point of them (parallel
// without them), and its flat source projected again from its anchor-side
// corner giving its corners within 1 point. out receives the placement.
bool IsOnGridPlane(Element* element, const PageGridRec& grid, int16_t plane, GridPlacement* out);
// The corners of flat bounds placed at the flat position on the plane, in
// the order the tool stores them (mirrored as the plane's directions and
// the mirror flag ask); false when the projection fails.
bool PlaceOnGridPlane(const PageGridRec& grid, int16_t plane, FixedPoint flatPos, const FixedRect& flatBounds,
                      FixedPoint ratios, FixedPoint steps, bool mirrored, gridplane::Quad* out);

class GridTool : public Tool {
    IW_OBJECT_CLASS(GridTool, classid::kGridTool)
public:
    GridTool() = default;
    ~GridTool() override;
    GridTool& operator=(const GridTool&) = delete;

    // Loads the seven cursors on the first call ("gridcursor" the default);
    // always clears the hovered part and sets the track cursor to
    // "gridcursor".
    Object* Init(int32_t classId) override;

    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    bool KeyHook(int32_t key, DocMan* doc) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    bool ClickSetsActivePage() override { return false; }
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) override;
    void UpdateTrackDisplay(TrkDisp*, int16_t) override {}
    int32_t GetToolCmdId() override { return 641; }
    bool DrawsFeedback() override { return true; }

    // The part of the document's current grid under the point for the
    // pixel size (0 when grids are hidden or there is none).
    int16_t FindPart(DocMan* doc, FixedPoint q, Fixed pixelSize) const;

    // --- The track, for the view's feedback and for tests
    int16_t GetHoveredPart() const { return part_; }
    int16_t GetPlane() const { return plane_; }
    bool IsMirrored() const { return mirrored_; }
    FixedPoint GetSteps() const { return steps_; }
    const gridplane::Quad& GetQuad() const { return quad_; }
    const FixedRect& GetFlatBounds() const { return flatBounds_; }
    Object* GetTarget() const { return target_.get(); }
    // The working copy of the grid while a part is dragged, else null.
    PerspectiveGrid* GetWorkingGrid() const;
    // The elements that follow the dragged grid part (Shift), with their
    // new corners.
    size_t AttachedCount() const { return attached_.size(); }
    const gridplane::Quad& AttachedQuad(size_t i) const { return attached_[i].quad; }

private:
    bool GridMode() const;
    void ApplyPartDrag(FixedPoint d);
    void ReprojectElement();
    bool ChoosePlane(int16_t plane);
    void ResetTrack();
    void CommitGrid(DocMan* doc);
    void CommitElement(DocMan* doc);
    void SetPartCursor(int16_t part);
    bool Moved() const;
    void CollectAttached(DocMan* doc);
    void ReprojectAttached();

    struct Attached {
        OPtr<Element> element;
        GridPlacement placement;
        gridplane::Quad quad{};
    };

    OPtr<Object> target_;
    OPtr<Object> work_;
    std::unique_ptr<PageGridRec> startRec_;
    std::unique_ptr<PageGridRec> workRec_;
    FixedRect page_{};
    int16_t part_ = 0;
    int16_t dragPart_ = 0;
    FixedRect flatBounds_{};
    FixedPoint anchor_{};
    FixedPoint grab_{};
    gridplane::Quad quad_{};
    int16_t plane_ = 0;
    bool mirrored_ = false;
    bool placed_ = false;
    FixedPoint steps_{};
    FixedPoint ratios_{};
    FixedPoint scale_{kFixedOne, kFixedOne};
    std::vector<Attached> attached_;
    bool attachedCollected_ = false;
    // vanishingpt, horiline, floorplain, leftside, rightside, gridcursor,
    // optgridcursor.
    std::array<MCursor*, 7> cursors_{};
};

// The process's grid tool, made on first use (-108 when memory runs out).
GridTool* GetGridTool();

}  // namespace iw
