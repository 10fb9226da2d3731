#pragma once
// TraceTool: turns what is drawn on the page into new editable paths. A
// drag traces everything inside its marquee; a click selects the colour
// region under it like a magic wand, shown by marching ants, which a
// further click converts into paths or traces inside; Shift-clicks add
// regions to the selection or take them out. Every trace goes through
// TraceArea (TraceJob.h).

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "tools/Tool.h"
#include "tools/TraceTypes.h"

namespace iw {

class Element;
class List;
class Path;

// The states of the tool.
enum TraceToolState : int16_t {
    kTraceMarquee = 0,
    kTraceClick = 1,
    kTraceSelectionReady = 2,
    kTraceExtendSelection = 3,
    kTraceInsideSelection = 4,
};

// The dialogs: the trace options and the action on a ready selection.
inline constexpr int32_t kTraceOptionsDialog = 20262;
inline constexpr int32_t kWandActionDialog = 20268;
inline constexpr uint32_t kWandTraceInsideItem = 119;
inline constexpr uint32_t kWandConvertItem = 120;
// The options dialog's controls: the combo boxes of the colour count,
// colours or greys, resolution, layers, method, colour areas and colour
// mode; the uniform-lines box, the width field and the three tolerance
// fields (each with its bar at id + 1).
inline constexpr uint32_t kTraceColorsItem = 102, kTraceGreysItem = 103, kTraceResolutionItem = 104,
                          kTraceLayersItem = 105, kTraceMethodItem = 106, kTraceAreasItem = 107,
                          kTraceColorModeItem = 116;
inline constexpr uint32_t kTraceUniformItem = 130, kTraceWidthItem = 114, kTraceConformityItem = 110,
                          kTraceNoiseItem = 112, kTraceLevelItem = 117;
// The marching ants' animation interval (times 50 ms).
inline constexpr int16_t kTraceAntsInterval = 5;

class TraceTool : public Tool {
    IW_OBJECT_CLASS(TraceTool, classid::kTraceTool)
    IW_CLONEABLE(TraceTool)
public:
    TraceTool() = default;
    ~TraceTool() override;

    Object* Init(int32_t classId) override;
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    bool DrawsFeedback() override { return true; }
    void ShowOptions() override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) override;
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;
    int32_t GetToolCmdId() override { return 637; }
    // The marching ants: requests 1 to 6 and 10 (see TraceTool.cpp).
    virtual void AnimateSelection(int16_t request, GrafView* view);

    int16_t GetState() const { return state_; }
    void SetState(int16_t state) { state_ = state; }
    FixedPoint GetClickPoint() const { return click_; }
    // The marquee of the drag (Shift square, Alt from the centre).
    FixedRect MarqueeRect() const;
    List* GetOutlines() const { return outlines_.get(); }
    List* GetSelectionPaths() const { return paths_.get(); }
    void SetSelection(OPtr<List> outlines, OPtr<List> paths);
    void ReleaseSelection();
    bool HasSelection() const;
    bool AntsVisible() const { return antsVisible_; }
    int16_t AntsPhase() const { return antsPhase_; }
    // The pen pattern of the last animation step (eight rows).
    const uint8_t* AntsPattern() const { return pattern_; }

protected:
    TraceTool(const TraceTool& other);

private:
    void RestartAnts(GrafView* view);
    void ConvertSelection(DocMan* doc);

    OPtr<List> outlines_;
    OPtr<List> paths_;
    MCursor* traceCursor_ = nullptr;    // retained
    MCursor* addCursor_ = nullptr;      // retained
    MCursor* convertCursor_ = nullptr;  // retained
    int16_t state_ = 0;
    FixedPoint click_{};
    bool antsVisible_ = false;
    int16_t antsPhase_ = 0;
    bool dialogOpen_ = false;
    uint8_t pattern_[8] = {};
};

// The shared tool, made and initialised on first use; -108 when it cannot
// be made.
TraceTool* GetTraceTool();

// The selected region under the point: the index of its filled path and
// the number of hole paths after it; a point in a hole is not on the
// region.
bool FindTracedRegionAt(List* list, Fixed x, Fixed y, int32_t* index, int32_t* holes);
// Whether any item after the first has a fill.
bool HasSeveralRegions(List* list);
// The point lies within the path's bounds and inside its outline.
bool RegionContainsPoint(Element* path, Fixed x, Fixed y);
// Black (or white) fills and black 1.0 strokes in RGB or CMYK.
void SetTracedFill(Element* path, bool rgb, bool black);
void SetTracedStroke(Element* path, bool rgb);
// Enclosing paths first; a path inside an odd number of others is white.
void StackNestedRegions(List* list, bool rgb);
// Each filled path with the unfilled ones after it made one path with
// holes.
void CombineRegionHoles(List* list);
// Every outline of the list united into one element: each grown by 1.0,
// united, cleared of overlaps and shrunk by 1.0 again (so that regions a
// pixel apart join), with the first outline's attributes. A list of fewer
// than two outlines, or one whose union covers nothing, stays as it is.
void UniteRegionOutlines(List* list);

// The two dialogs: the options dialog edits the record (false: cancelled,
// the record unchanged); the selection dialog asks for the action (0 trace
// inside, 1 convert) and answers false for Cancel. Tests replace them
// through the hooks; without hooks the resource dialogs run.
struct TraceDialogHooks {
    bool (*options)(TraceOptions* options) = nullptr;
    bool (*wandAction)(int16_t* action) = nullptr;
};
void SetTraceDialogHooksForTesting(const TraceDialogHooks& hooks);
// The options dialog over a copy of the record, copied back only on OK
// (true).
bool RunTraceOptions(TraceOptions* options);
// The wand's dialog: radio 119 (0) or 120 (1) from "WandToolOptions"; OK
// writes "0" or "1" there and answers true; Cancel writes nothing.
bool RunWandOptions();
const TraceDialogHooks& GetTraceDialogHooks();

}  // namespace iw
