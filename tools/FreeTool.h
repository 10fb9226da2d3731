#pragma once
// FreeTool: reshapes existing paths by dragging. In push/pull mode
// ("FreeToolPushPull", inverted by Alt at the press) a press away from the
// selected path pushes it with a circle that follows the pointer (a dent),
// a press on a path pulls the path there with the stretch on each side
// following with a smooth falloff ("FreeToolLength" long). In the other
// mode a circle smudges the points under it along the drag with a strength
// falloff. Rectangles and ellipses are reshaped as paths. The result
// replaces the element in one command (item 97 of the command names), or,
// when Alt goes down only during the drag, is added as a copy. Locked
// elements, envelopes and guides are never reshaped.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "tools/FreeToolGeometry.h"
#include "tools/Tool.h"

namespace iw {

class Element;
class Path;

inline constexpr int32_t kFreeformCommandItem = 97;
// Sample arrays hold this many samples.
inline constexpr int32_t kFreeSampleCapacity = 130;
// The smudge walk gives up after this many points or passes.
inline constexpr int32_t kSmudgeWalkLimit = 5000;
// The pull region's longest stretch on each side.
inline constexpr double kPullRegionLength = 501.0;

class FreeTool : public Tool {
    IW_OBJECT_CLASS(FreeTool, classid::kFreeTool)
    IW_CLONEABLE(FreeTool)
public:
    enum State : int16_t { kIdle = 0, kPulling = 1, kPushing = 2, kBending = 3, kSmudging = 4 };

    FreeTool() = default;
    ~FreeTool() override;

    Object* Init(int32_t classId) override;
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    bool DrawsFeedback() override { return true; }
    // The freeform options dialog (template 20269).
    void ShowOptions() override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    bool KeyHook(int32_t key, DocMan* doc) override;
    void ModifiersChanged() override {}
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void TrackMoveWithPressure(Fixed x, Fixed y, int32_t pressure, DocMan* doc) override;
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) override;
    bool WantsPressure() override;
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;
    int32_t GetToolCmdId() override { return 631; }

    // The tool's own steps.
    bool PointerNearSelectedPath(DocMan* doc, FixedPoint p);
    void StartPull(const freeform::Poly& path, const freeform::PathHit& grab);
    // The stretch of the path from the grabbed position along direction (+1
    // forwards, -1 backwards) up to length, wrapping on a closed path, as an
    // open path starting at the grabbed point; *covered gets its length.
    static freeform::Poly CutRun(const freeform::Poly& path, const freeform::PathHit& grab, int direction,
                                 double length, double* covered);
    void DisplaceSamples();
    void PathFromSamples();
    void PushPoints(int32_t index, freeform::DPt p);
    void SmudgePoints(freeform::DPt p, freeform::DPt v);
    // Moves the working copy's points (anchor and both handles) along v by
    // |v| x (1 - (e / r)^s), e their distance from p; no point moves when
    // |v| is not shorter than the radius. Answers whether any moved.
    bool DisplaceByFalloff(const std::vector<int32_t>& points, freeform::DPt p, freeform::DPt v);
    void ReleaseTrackObjects();
    // The pushed or smudged working copy with each run of moved points
    // refitted within the refit tolerance (runs of fewer than three points
    // as they are; every point moved: the whole path).
    freeform::Poly RefitPushed() const;

    // What a test reads.
    int16_t State() const { return state_; }
    double Radius() const { return radius_; }
    double Strength() const { return strength_; }
    double StrengthFactor() const;
    const std::vector<freeform::DPt>& BackSamples() const { return back_; }
    const std::vector<freeform::DPt>& ForwardSamples() const { return forward_; }
    const std::vector<double>& BackArcs() const { return backArc_; }
    const std::vector<double>& ForwardArcs() const { return forwardArc_; }
    int32_t BackInfluence() const { return backInfluence_; }
    int32_t ForwardInfluence() const { return forwardInfluence_; }
    const freeform::Poly& WorkingCopy() const { return work_; }
    const freeform::Poly& Preview() const { return preview_; }
    bool PullArmed() const { return pullArmed_; }
    int32_t SmudgeSteps() const { return smudgeSteps_; }

protected:
    FreeTool(const FreeTool& other);

private:
    // Takes the element (or what stands for it) as the target; false for one
    // that is never reshaped.
    bool TakeTarget(Element* e, bool selected);
    OPtr<Element> BuildResult();
    // The element a release without a result replaces by itself, or null.
    Element* ReselectedWithoutResult() const;
    OPtr<Element> ElementFromPoly(const freeform::Poly& poly) const;
    void SampleRun(const freeform::Poly& run, double runLength, std::vector<freeform::DPt>* samples,
                   std::vector<double>* arcs, int32_t* influence);
    // The smudge's densifying of the segment leading into a run, from the
    // run's end point at distance e from the circle's centre.
    void DensifyIntoRun(int32_t segment, bool runAtEnd, double e);

    MCursor* forPush_ = nullptr;
    MCursor* forPull_ = nullptr;
    MCursor* pushNow_ = nullptr;
    MCursor* pullNow_ = nullptr;
    MCursor* optCopy_ = nullptr;
    int16_t state_ = kIdle;
    OPtr<Element> source_;  // a rectangle or ellipse reshaped as its path
    OPtr<Element> target_;  // the path reshaped
    FixedMatrix toPage_ = kIdentityMatrix;
    FixedMatrix fromPage_ = kIdentityMatrix;
    freeform::Poly targetPoly_;  // the target in page space, as it was
    freeform::Poly work_;        // pushing and smudging
    freeform::Poly preview_;     // pulling
    freeform::PathHit grab_;
    std::vector<freeform::DPt> back_, forward_, backRest_, forwardRest_;
    std::vector<double> backArc_, forwardArc_;
    int32_t backInfluence_ = 0, forwardInfluence_ = 0;
    double radius_ = 25, halfLength_ = 50, refitTolerance_ = 2.75, strength_ = 50;
    double regionLength_ = kPullRegionLength;
    bool pushPullMode_ = true;
    bool bend_ = false;
    bool pullArmed_ = false;
    bool notSelected_ = false;
    bool fromPointer_ = false;  // the target was found under the pointer, not in the selection
    bool pushed_ = false;
    bool altAtDown_ = false;
    bool shiftOriginTaken_ = false;
    FixedPoint shiftOrigin_{};
    int32_t pressureCalls_ = 0;
    int32_t smudgeSteps_ = 0;
};

FreeTool* GetFreeTool();

// The options dialog (template 20269, position "FreeformDlg") over the main
// window; its end code (1 OK, 2 Cancel, 0 without the template). OK writes
// the "FreeTool..." preferences of both modes.
inline constexpr int32_t kFreeformOptionsDialog = 20269;
// Its controls: the mode radios, the bend combo box, the number fields
// (each with its bar at id + 1) and the pressure boxes.
inline constexpr uint32_t kFreePushPullItem = 101, kFreeSmudgeItem = 102, kFreeBendItem = 122;
inline constexpr uint32_t kFreeLengthItem = 124, kFreeSizePItem = 105, kFreePrecPItem = 108;
inline constexpr uint32_t kFreeSizeGItem = 112, kFreePrecGItem = 118, kFreeStrengthItem = 115;
inline constexpr uint32_t kFreeSizePresPItem = 130, kFreeLengthPresItem = 131, kFreeSizePresGItem = 127,
                          kFreeStrengthPresItem = 128;
intptr_t RunFreeformOptions();

}  // namespace iw
