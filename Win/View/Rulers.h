#pragma once
// Rulers of the document window: two strips along the top and left edges of
// the scroll view and the box where they meet, each 18 pixels thick.
//
// - RulerCell draws a ruler strip for a unit, scale, origin and zero point
//   into any rectangle; it owns no window (the text ruler uses it too).
// - IWRulerView shows one cell in the document window, draws the inverted
//   cursor and range marks, and turns presses into guide drags.
// - IWOriginView is the box where the rulers meet; a drag from it moves the
//   ruler zero point.
// - RulerMgr is the per-view manager on the view's board ("RulerMgr"); it
//   follows "ViewRulerFlag", "Units" and the tracking tool, and drives its
//   window side RulerMgrAide, which draws the marks.
//
// Coordinates are 16.16. Inside a strip "along" is the ruler's direction
// (to the right, or upwards on the vertical ruler) and "across" runs from 0
// at the edge next to the document to the thickness at the outer edge.
// Marks are drawn inverted: drawing one again removes it.

#include <array>
#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"
#include "Win/Framework/MView.h"
#include "Win/Framework/APAide.h"

namespace iw {

class BlackBoard;
class IWScrollView;
class MCanvas;
class UnitHandler;

inline constexpr Fixed kRulerThickness = 18 * kFixedOne;
inline constexpr int32_t kMaxRulerTicks = 36;
// "No cursor mark" position.
inline constexpr Fixed kNoRulerMark = -32000 * kFixedOne;

class RulerCell : public Object {
    IW_OBJECT_CLASS(RulerCell, classid::kRulerCell)
public:
    RulerCell() = default;
    ~RulerCell() override;

    // Scale 1.0, zero point 0 and a new unit handler in inches (unit 2).
    Object* Init(int32_t classId) override;

    virtual UnitHandler* GetUnitHandler() const { return unitHandler_; }
    // Draws the strip rectangle (view coordinates of the canvas) or only
    // the update rectangle of it; thickness 0 means 18. Drawing errors end
    // the drawing quietly with the device state restored.
    virtual void Draw(const FixedRect* update, const FixedRect& strip, bool baseline, MCanvas* canvas, Fixed thickness,
                      bool monochrome);
    // Replaces the handler only.
    virtual void SetUnitHandler(UnitHandler* handler);
    virtual void SetRulerOrigin(Fixed origin) { origin_ = origin; }
    virtual void SetRulerScale(Fixed scale);
    // Keeps the handler and takes its unit.
    virtual void SetUnits(UnitHandler* handler);
    virtual void SetVertical(bool vertical) { vertical_ = vertical; }
    virtual void SetZeroPoint(Fixed zero);

    // The tick layout for the thickness (recomputed when marked stale).
    void Layout(Fixed thickness);
    bool LayoutStale() const { return (flags_ & 1) != 0; }
    Fixed GetOrigin() const { return origin_; }
    Fixed GetZeroPoint() const { return zeroPoint_; }
    Fixed GetScale() const { return scale_; }
    Fixed GetMajorSpacing() const { return majorSpacing_; }
    int32_t GetLabelStep() const { return labelStep_; }
    int16_t GetSubdivisions() const { return subdivisions_; }
    int16_t GetShift() const { return shift_; }
    int32_t GetUnit() const { return unit_; }
    bool IsVertical() const { return vertical_; }
    Fixed GetTickLength(int32_t i) const { return tickLengths_[static_cast<size_t>(i)]; }
    Fixed GetTickOffset(int32_t i) const { return tickOffsets_[static_cast<size_t>(i)]; }
    // The number of 7-pixel steps in one unit of the last layout.
    int32_t GetUnitSteps() const { return unitSteps_; }

private:
    Fixed origin_ = 0;
    Fixed zeroPoint_ = 0;
    Fixed scale_ = kFixedOne;
    Fixed majorSpacing_ = 0;
    int32_t labelStep_ = 1;
    int16_t subdivisions_ = 1;
    uint8_t flags_ = 1;
    int16_t shift_ = 0;
    bool vertical_ = false;
    int32_t unit_ = 2;
    int32_t unitSteps_ = 0;
    std::array<Fixed, kMaxRulerTicks> tickLengths_{};
    std::array<Fixed, kMaxRulerTicks> tickOffsets_{};
    UnitHandler* unitHandler_ = nullptr;  // retained
};

// A new cell; -108 when memory runs out.
RulerCell* NewRulerCell();

class IWRulerView : public MView {
    IW_OBJECT_CLASS(IWRulerView, classid::kIWRulerView)
public:
    IWRulerView() = default;
    ~IWRulerView() override;

    // The view's initialisation, then its cell.
    virtual void InitRuler(const FixedRect* frame);

    // Cursor mark at a document coordinate along the ruler.
    virtual void DrawCursorMark(Fixed position);
    // The rectangle's two edges along the ruler, or the band between them.
    virtual void DrawRangeMarks(const FixedRect& rect);
    virtual void SetRulerOrigin(Fixed origin);
    virtual void SetRulerScale(Fixed scale);
    virtual void SetUnitHandler(UnitHandler* handler);
    virtual void SetUnits(UnitHandler* handler);
    virtual void SetVertical(bool vertical);
    virtual void SetZeroPoint(Fixed zero);

    void DrawSelf(const FixedRect* rects, int32_t count) override;
    MRespond* Click(const ClickInfo& info) override;
    void Track(int16_t phase, Fixed x, Fixed y) override;
    void MouseUp(Fixed x, Fixed y) override;

    RulerCell* GetCell() const { return cell_; }
    Fixed GetRulerOrigin() const { return origin_; }
    Fixed GetRulerScale() const { return scale_; }
    // The ruler position along (pixels of the view) of a document coordinate.
    Fixed MarkPosition(Fixed position) const;

protected:
    void Dispose() override;

private:
    void DrawInvertedBand(Fixed from, Fixed to);
    RulerCell* cell_ = nullptr;  // retained
    Fixed scale_ = kFixedOne;
    Fixed origin_ = 0;
};

IWRulerView* NewIWRulerView(const FixedRect* frame);

class IWOriginView : public MView {
    IW_OBJECT_CLASS(IWOriginView, classid::kIWOriginView)
public:
    IWOriginView() = default;
    void DrawSelf(const FixedRect* rects, int32_t count) override;
    MRespond* Click(const ClickInfo& info) override;
    void Track(int16_t phase, Fixed x, Fixed y) override;
    void MouseUp(Fixed x, Fixed y) override;
};

IWOriginView* NewIWOriginView(const FixedRect* frame);

// The tracking the rulers start: the guide tools from the rulers and the
// zero-point tool from the origin box run in the document view. The tools
// subsystem installs these; without them a press on a ruler tracks nothing.
enum class RulerDrag : int16_t { kHorzGuide, kVertGuide, kOrigin };
struct RulerTrackingHooks {
    // Starts tracking with the tool in the document view of the scroll view;
    // false when none started.
    bool (*begin)(IWScrollView* scrollView, RulerDrag tool, const ClickInfo& info) = nullptr;
    void (*track)(IWScrollView* scrollView, int16_t phase, Fixed x, Fixed y) = nullptr;
    // Ends the tool's tracking at the document point, committing.
    void (*end)(IWScrollView* scrollView, FixedPoint documentPoint) = nullptr;
    // "TrackUpdateInfo": the tracking tool reports its feedback to the
    // manager (SetCursorMarks or SetRangeMarks).
    void (*showFeedback)(Object* tool, class RulerMgr* manager) = nullptr;
};
void SetRulerTrackingHooks(const RulerTrackingHooks& hooks);
const RulerTrackingHooks& GetRulerTrackingHooks();

class RulerMgrAide : public APAide {
    IW_OBJECT_CLASS(RulerMgrAide, classid::kRulerMgrAide)
public:
    RulerMgrAide() = default;
    ~RulerMgrAide() override;

    // Keeps the scroll view and its two rulers.
    virtual void AttachScrollView(IWScrollView* scrollView);
    virtual void EraseMarks();
    virtual void ShowRulers(bool show);
    virtual void UnitsChanged(UnitHandler* handler);
    virtual void SetCursorMarks(Fixed x, Fixed y);
    virtual void SetRangeMarks(const FixedRect& rect);

    IWScrollView* GetScrollView() const { return scrollView_; }
    bool CursorMarksDrawn() const { return cursorDrawn_; }
    bool RangeMarksDrawn() const { return rangeDrawn_; }
    FixedPoint GetCursorMark() const { return cursor_; }
    FixedRect GetRangeMark() const { return range_; }

private:
    void DrawCursor();
    void DrawRange();
    IWScrollView* scrollView_ = nullptr;  // retained
    IWRulerView* horizontal_ = nullptr;   // retained
    IWRulerView* vertical_ = nullptr;     // retained
    FixedPoint cursor_{kNoRulerMark, kNoRulerMark};
    FixedRect range_{};
    bool cursorDrawn_ = false;
    bool rangeDrawn_ = false;
};

class RulerMgr : public VeltoManager {
    IW_OBJECT_CLASS(RulerMgr, classid::kRulerMgr)
public:
    RulerMgr() = default;
    ~RulerMgr() override;

    void Notify(Object* key, Object* value) override;
    void OnSelector21(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return classid::kRulerMgrAide; }
    Object* CreateAide() override;
    // The aide takes the window's scroll view; the manager follows
    // "ChangedFlags" (delivered at once), "ViewClosing" and "DocClosing".
    void AttachWindow(VeltoManager* windowManager) override;

    void EraseMarks();
    bool RulersShown() const { return shown_; }
    void SetCursorMarks(Fixed x, Fixed y);
    void SetRangeMarks(const FixedRect& rect);
    RulerMgrAide* GetRulerAide() const { return static_cast<RulerMgrAide*>(PeekAide()); }

private:
    void Forget();
    bool shown_ = false;
};

// A manager on the board (class id 359); -108 when memory runs out.
RulerMgr* NewRulerMgr(BlackBoard* board);

}  // namespace iw
