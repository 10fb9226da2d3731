#pragma once
// InkwrightLineTool: the stroke capture of the pencil and the knife. One drag
// is recorded as integer samples relative to its first point, four sample
// units to a device pixel at every zoom, each with a width; the stroke is
// drawn piece by piece while the drag runs (accumulating in the feedback
// layer, or as an inverted rubber band while straight segments are drawn),
// and at the release the samples are fitted into a path (FitCurve), or a
// press without motion with variable width becomes a round dot.
//
// While dragging: Alt draws a straight segment from where Alt went down
// (Shift snaps it to 45-degree steps), Ctrl walks back over the stroke and
// erases it sample by sample (never the first), a position within three
// pixels of the last sample only raises that sample's width. With variable
// width the width follows the pen pressure (TrackMoveWithPressure), and
// without a tablet the keys 1 and 2 ([ and ], Left and Right) step it by an
// eighth.

#include <cstdint>
#include <vector>

#include "Core/Geometry/CurveFit.h"
#include "Core/Geometry/FixedRect.h"
#include "tools/Tool.h"

namespace iw {

class Block;
class Element;
class Path;

// The sample buffer is made for this many samples and grows by as many.
inline constexpr int32_t kSampleBlock = 128;
// A width above this many sample units (four pixels) makes a press without
// motion a dot.
inline constexpr int16_t kDotMinimumWidth = 16;
// The empty stroke box.
inline constexpr FixedRect kEmptyStrokeBox{32000 * kFixedOne, 32000 * kFixedOne, -32000 * kFixedOne,
                                           -32000 * kFixedOne};

class InkwrightLineTool : public Tool {
    IW_OBJECT_CLASS(InkwrightLineTool, classid::kInkwrightLineTool)
    IW_CLONEABLE(InkwrightLineTool)
public:
    InkwrightLineTool() = default;
    ~InkwrightLineTool() override;

    // The press: a fresh buffer with the first sample. Width: with variable
    // width the current width clamped into [minimum, maximum], else 0.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    bool DrawsFeedback() override { return true; }
    // Releases the held objects and frees the sample buffer.
    void TrackCleanup() override;
    // With pressure: 1, [ and Left lower the width fraction by an eighth,
    // 2, ] and Right raise it; answers whether it changed.
    bool KeyHook(int32_t key, DocMan* doc) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    // With variable width the width follows the pressure (16.16, 0 to 1.0),
    // then the motion as TrackMove.
    void TrackMoveWithPressure(Fixed x, Fixed y, int32_t pressure, DocMan* doc) override;
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    // 3 (inverted on the window) while straight, else 0 (accumulating).
    int32_t FeedbackFlags(DrawEnvZero* env) override;
    int16_t AutoScrollMode() override { return kAutoScrollNone; }
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;

    // The tool's own steps.
    void AddSample(Fixed x, Fixed y, Fixed width);
    void EraseBack();
    // The samples fitted into a new path in document space (or the dot);
    // null when the stroke gives none (a single sample without variable
    // width, or a failed fit). outline tells whether the answer is a filled
    // outline. Raises what the fit raises, with nothing made left behind.
    OPtr<Element> BuildPath(DocMan* doc, bool* outline);
    FitParams SetFitSettings() const;
    void DrawLastSegment(DrawEnvZero* env, bool erase);

    // The state a test or a subclass reads.
    int32_t SampleCount() const { return count_; }
    const FitPoint& Sample(int32_t i) const { return samples_[static_cast<size_t>(i)]; }
    size_t BufferCapacity() const { return samples_.size(); }
    FixedPoint SamplePoint(int32_t i) const;  // in document units
    Fixed SampleWidth(int32_t i) const;       // in document units
    FixedPoint Origin() const { return origin_; }
    const FixedRect& StrokeBox() const { return strokeBox_; }
    Fixed CurrentWidth() const { return currentWidth_; }
    Fixed MinimumWidth() const { return minWidth_; }
    Fixed MaximumWidth() const { return maxWidth_; }
    bool VariableWidth() const { return variable_; }
    bool Straight() const { return straight_; }
    int16_t JoinDistance() const { return joinDistance_; }
    int16_t Precision() const { return precision_; }
    // The scale from document units to sample units (16.16).
    Fixed SampleScale() const { return scale_; }

    // What the options set before a press.
    void SetCaptureOptions(bool hideDots, bool variable, Fixed minWidth, Fixed maxWidth, bool calligraphic,
                           Fixed nibAngle, int16_t precision);
    void SetCurrentWidth(Fixed width) { currentWidth_ = width; }
    void SetForcedStraight(bool on) { forcedStraight_ = on; }

    // The view's call when a track starts with a tool that wants pressure:
    // for an InkwrightLineTool with variable width, the previous width takes
    // the current one and the current width follows the pressure.
    static void SetWidthFromPressure(Object* tool, int32_t pressure);

protected:
    InkwrightLineTool(const InkwrightLineTool& other);
    void ReleaseHeld();
    void DrawLineSegment(DrawEnvZero* env, FixedPoint a, FixedPoint b, Fixed width, bool joined, bool erase);
    void DrawNibSegment(DrawEnvZero* env, FixedPoint a, FixedPoint b, Fixed width, bool joined, bool erase);
    FitPoint ToSample(Fixed x, Fixed y, Fixed width) const;

    OPtr<Object> heldList_;
    OPtr<Object> heldPath_;
    FixedPoint lastAccepted_{};
    FixedRect strokeBox_ = kEmptyStrokeBox;
    Fixed onePixel_ = 4 * kFixedOne;
    Fixed scale_ = 4 * kFixedOne;
    Fixed inverse_ = kFixedOne / 4;
    int32_t count_ = 0;
    std::vector<FitPoint> samples_;
    bool draw_ = false;
    bool erase_ = false;
    bool straight_ = false;
    bool prevStraight_ = false;
    bool hideDots_ = false;
    int16_t precision_ = 5;
    bool variable_ = false;
    bool calligraphic_ = false;
    bool forcedStraight_ = false;
    Fixed minWidth_ = kFixedOne;
    Fixed maxWidth_ = 16 * kFixedOne;
    Fixed prevWidth_ = 0;
    Fixed currentWidth_ = 0;
    int16_t joinDistance_ = 12;
    Fixed nibAngle_ = 0;
    FixedPoint origin_{};
};

}  // namespace iw
