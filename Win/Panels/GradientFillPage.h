#pragma once
// The multi-colour fill page MCFlEd: linear (tapered), radial and contour
// gradients with a ramp of up to 32 colour stops. Colours dropped on the
// ramp (213) or the stop strip (214) add stops; a stop dragged off the strip
// without Alt goes (the end stops never do), so that a drag moves a stop and
// an Alt-drag copies it; a stop's swatch recolours it. The angle of a linear
// gradient is item 2201 with its dial 2202, its taper list 210; the centre
// of a radial or contour gradient is the centre picker 205, the contour
// taper field 219 with its scroll bar 220. Every change but typing in the
// angle or taper fields applies at once; Enter applies everything.
//
// The page never edits a shown fill: BuildAttribute makes a new fill of the
// kind's class with a copy of the working stop list.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Win/Panels/InspectorPages.h"
#include "platform/gfx.h"

namespace iw {

class MultiColorList;
struct DropRecord;

inline constexpr int32_t kMaxGradientStops = 32;

class MCFlEd : public FillEd {
    IW_OBJECT_CLASS(MCFlEd, classid::kMCFlEd)
public:
    MCFlEd() = default;
    // The fill's kind, colours, stops, angle, tapers, centre and overprint;
    // defaults (linear, 270 degrees, taper code 1, centre in the middle,
    // contour taper 50) for what the fill does not give; without a first
    // colour the selection's or current colour, without a second the
    // document's white.
    void SetAttribute(Object* fill) override;
    // A TaperedFill, RadialFill (their X forms with overprint or more than
    // two stops) or ContourFill of the shown values.
    OPtr<Object> BuildAttribute() override;
    int32_t GetAideClassId() override { return classid::kMCFlEdAide; }
    Object* CreateAide() override;
};

class MCFlEdAide : public FillEdAide {
    IW_OBJECT_CLASS(MCFlEdAide, classid::kMCFlEdAide)
public:
    static constexpr int32_t kTemplate = 20509, kStyleTemplate = 20569;
    static constexpr int32_t kTaperList = 20503;
    static constexpr uint32_t kLinear = 30950, kRadial = 30952, kContour = 30953;
    static constexpr uint32_t kOverprint = 203, kCenter = 205, kTaper = 210, kTaperLabel = 211, kTaperLabel2 = 212;
    static constexpr uint32_t kRamp = 213, kStrip = 214, kSwatchSide = 215, kStartWell = 216, kEndWell = 217;
    static constexpr uint32_t kContourLabel = 218, kContourField = 219, kContourBar = 220;
    static constexpr uint32_t kAngle = 2201, kDial = 2202;

    MCFlEdAide() = default;
    ~MCFlEdAide() override;
    VeltoAide* InitAide(int32_t classId) override;

    struct Values {
        MultiColorList* list = nullptr;  // the working list (not retained)
        Fixed angle = 270 * kFixedOne;
        int16_t linearTaper = 1;
        Fixed centerX = kFixedOne / 2, centerY = kFixedOne / 2;
        bool overprint = false;
        int16_t contourTaper = 50;
        int16_t kind = 0;
    };
    Values GetGradientValues();
    void ShowGradientValues(MultiColorList* list, Fixed angle, int16_t linearTaper, Fixed centerX, Fixed centerY,
                            bool overprint, int16_t contourTaper, int16_t kind);
    // A copy of the list becomes the working list, with a stop window per
    // stop.
    void SetColorList(MultiColorList* list);
    void ShowKindControls(int16_t kind);

    // A colour dropped on the ramp or the strip (screen point): a new stop
    // there, applied; false when refused.
    bool DropColor(const DropRecord& drop);
    // A stop window starts a colour drag: without Alt a middle stop goes.
    void StopDragBegins(plat::WindowId stop);
    // A stop window or well reports a new colour.
    void StopRecolored(plat::WindowId stop);
    // Repaints ramp and strip without the pending apply.
    void RedrawRamps();
    // The ramp and strip procedures' paint: a pending apply is carried out.
    void CarryOutPendingApply();

    MultiColorList* GetWorkingList() const { return list_; }
    Fixed GetCenterX() const { return centerX_; }
    Fixed GetCenterY() const { return centerY_; }
    int16_t GetKind() const { return kind_; }
    int16_t GetContourTaper() const { return contourTaper_; }
    bool IsApplyPending() const { return pendingApply_; }
    // The stop window of each stop, in list order.
    std::vector<plat::WindowId> StopWindows() const;

    // Painting and tracking of the custom items (their window procedures).
    void PaintRamp(plat::WindowId ramp);
    void PaintStrip(plat::WindowId strip);
    void PaintCenter(plat::WindowId picker);
    intptr_t CenterEvent(plat::Event& e);

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
    intptr_t OnSheetOther(plat::Event& e) override;
    intptr_t OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) override;

private:
    void DestroyStopWindows();
    plat::WindowId CreateStopWindow(Fixed position, Object* color);
    // The wells 216 and 217 (the vertical layout's end stops).
    bool IsEndWell(plat::WindowId stop) const;
    // The wells shown in the vertical layout only.
    void ShowLayout();
    void PlaceStopWindows();
    void Apply();
    void TrackCenter(plat::WindowId picker, plat::Point at);
    void ContourFieldChanged();
    void ContourScroll(uint32_t request, int32_t position);

    // The items' procedures reach the aide through this token, cleared
    // when the aide goes.
    std::shared_ptr<MCFlEdAide*> token_ = std::make_shared<MCFlEdAide*>(this);
    Fixed centerX_ = kFixedOne / 2, centerY_ = kFixedOne / 2;
    bool overprint_ = false;
    MultiColorList* list_ = nullptr;  // retained working copy
    std::vector<plat::WindowId> retired_;  // stop windows still dragging
    bool pendingApply_ = false;
    bool showing_ = false;
    int16_t kind_ = 0;
    int16_t contourTaper_ = 50;
};

// The segment from colour a to colour b (display colours) painted in n
// steps along the long side of the rectangle (horizontal: left to right,
// vertical: top to bottom); logarithmic: r = log10(1 + 9 m / n).
void FillGradientStrip(plat::DC& dc, const plat::Rect& rect, plat::Color a, plat::Color b, int32_t n,
                       bool logarithmic, bool horizontal);
// The whole ramp of the list into the DC (client size of the ramp).
void DrawColorRamp(plat::DC& dc, const plat::Rect& client, MultiColorList* list, bool logarithmic);

MCFlEd* NewMCFlEd();

// The selection's common fill colour or the current colour; without
// either the document's standard colour of kind 2.
Object* SelectionFillColorOrDefault(VeltoManager* page);

}  // namespace iw
