/*
 * Captures a freehand stroke as 16-bit samples and turns it into a path. TrackBegin fixes the
 * scale and origin; each move then adds, merges or removes a sample, and DrawFeedback draws just
 * the latest piece. BuildPath fits the samples and maps the result back to document coordinates,
 * so it has to run before TrackCleanup empties them. Pressure, from the view or the keyboard, sets
 * currentWidth_, which the next sample takes over.
 */
#include "tools/InkwrightLineTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Element.h"
#include "Core/Db/FitCurve.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/ElementTypes.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/TabletInput.h"
#include "Win/View/TrkDisp.h"

namespace iw {

IW_REGISTER_CLASS(InkwrightLineTool);

namespace inkwrightline_detail {

// Modifier bits of the tracking flag word the capture reads.
constexpr int32_t kCaptureStraight = 0x400;  // Alt
constexpr int32_t kCaptureErase = 0x800;     // Ctrl
constexpr int32_t kCaptureShift = 0x08;

// The smallest pixel size the scale is made from.
constexpr Fixed kMinPixelSize = 8;

// Saturates instead of wrapping, so a point too far from the origin sticks at the limit and does
// not jump to the other side. At four units to a pixel the limit is about 8191 pixels.
int16_t ClampToSample(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// sign(d) x floor(|d| x scale), both 16.16, as a whole number of units.
int64_t ScaleDown(Fixed d, Fixed scale) {
    // The product of two 16.16 numbers has 32 fraction bits, and the shift drops them all. Working
    // on the magnitude rounds toward zero on both sides: 2.6 at scale 4 gives 10 and -2.6 gives
    // -10, where shifting the negative product would give -11.
    const int64_t m = (std::llabs(static_cast<int64_t>(d)) * static_cast<int64_t>(scale)) >> 32;
    return d < 0 ? -m : m;
}

Fixed Distance(FixedPoint a, FixedPoint b) {
    return DoubleToFixed(std::hypot(FixedToDouble(a.x - b.x), FixedToDouble(a.y - b.y)));
}

}  // namespace inkwrightline_detail

// Samples, origin, scale and count have to be copied together, since a sample has no meaning
// without the origin and scale it was made with.
InkwrightLineTool::InkwrightLineTool(const InkwrightLineTool& other)
    : Tool(other),
      heldList_(other.heldList_),
      heldPath_(other.heldPath_),
      lastAccepted_(other.lastAccepted_),
      strokeBox_(other.strokeBox_),
      onePixel_(other.onePixel_),
      scale_(other.scale_),
      inverse_(other.inverse_),
      count_(other.count_),
      samples_(other.samples_),
      draw_(other.draw_),
      erase_(other.erase_),
      straight_(other.straight_),
      prevStraight_(other.prevStraight_),
      hideDots_(other.hideDots_),
      precision_(other.precision_),
      variable_(other.variable_),
      calligraphic_(other.calligraphic_),
      forcedStraight_(other.forcedStraight_),
      minWidth_(other.minWidth_),
      maxWidth_(other.maxWidth_),
      prevWidth_(other.prevWidth_),
      currentWidth_(other.currentWidth_),
      joinDistance_(other.joinDistance_),
      nibAngle_(other.nibAngle_),
      origin_(other.origin_) {}

InkwrightLineTool::~InkwrightLineTool() = default;

// The maximum is raised to at least the minimum, so the width range used by the pressure formulas
// is not negative: 4 and 2 become 4 and 4, a constant width. currentWidth_ is not adjusted here;
// TrackBegin clamps it.
void InkwrightLineTool::SetCaptureOptions(bool hideDots, bool variable, Fixed minWidth, Fixed maxWidth,
                                          bool calligraphic, Fixed nibAngle, int16_t precision) {
    hideDots_ = hideDots;
    variable_ = variable;
    minWidth_ = minWidth;
    maxWidth_ = std::max(minWidth, maxWidth);
    calligraphic_ = calligraphic;
    nibAngle_ = nibAngle;
    precision_ = std::clamp<int16_t>(precision, 1, 10);
}

void InkwrightLineTool::ReleaseHeld() {
    heldList_.reset();
    heldPath_.reset();
}

Tool* InkwrightLineTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    using namespace inkwrightline_detail;
    Tool::TrackBegin(x, y, doc, clickInfo, view);
    // The lower limit keeps a zero pixel size out of the divisions below.
    const Fixed p = std::max(pixelSize_, kMinPixelSize);
    // Four sample units make one pixel. At pixel size 0.5 the scale is 8 and the inverse 0.125, so
    // an offset of 3 units is stored as 24 and read back as 3.
    scale_ = FixedDiv(4 * kFixedOne, p);
    inverse_ = FixedDiv(p, 4 * kFixedOne);
    samples_.assign(kSampleBlock, FitPoint{});
    lastAccepted_ = {x, y};
    // One pixel in sample units, about 4.0 whatever the zoom. The joining distance is three times
    // that, about 12 units or three pixels.
    onePixel_ = FixedMul(p, scale_);
    joinDistance_ = static_cast<int16_t>((3 * static_cast<int64_t>(onePixel_)) >> 16);
    count_ = 0;
    strokeBox_ = kEmptyStrokeBox;
    // With variable width the press itself is drawn at once; otherwise nothing shows before the
    // first move.
    draw_ = variable_;
    erase_ = straight_ = prevStraight_ = forcedStraight_ = false;
    // The width may have been set from pressure before the press, under other limits. A
    // fixed-width stroke stores zero, and its width is supplied when drawing and fitting.
    if (variable_)
        currentWidth_ = std::clamp(currentWidth_, minWidth_, maxWidth_);
    else
        currentWidth_ = 0;
    // Needs count_ at zero, because the first sample sets the origin for all later ones.
    AddSample(x, y, currentWidth_);
    return this;
}

// Ends the life of the samples: with count_ at zero, BuildPath finds nothing to fit afterwards.
void InkwrightLineTool::TrackCleanup() {
    ReleaseHeld();
    samples_.clear();
    samples_.shrink_to_fit();
    count_ = 0;
    Tool::TrackCleanup();
}

// Quantises to whole sample units, so SamplePoint returns a position up to a quarter pixel off the
// original. A negative width is stored as zero.
FitPoint InkwrightLineTool::ToSample(Fixed x, Fixed y, Fixed width) const {
    using namespace inkwrightline_detail;
    FitPoint s;
    s.x = ClampToSample(ScaleDown(x - origin_.x, scale_));
    s.y = ClampToSample(ScaleDown(y - origin_.y, scale_));
    s.flag = kFitPlain;
    s.turn = 0;
    s.width = ClampToSample(ScaleDown(std::max<Fixed>(width, 0), scale_));
    return s;
}

FixedPoint InkwrightLineTool::SamplePoint(int32_t i) const {
    const FitPoint& s = samples_[static_cast<size_t>(i)];
    return {static_cast<Fixed>(origin_.x + static_cast<int64_t>(s.x) * inverse_),
            static_cast<Fixed>(origin_.y + static_cast<int64_t>(s.y) * inverse_)};
}

Fixed InkwrightLineTool::SampleWidth(int32_t i) const {
    return static_cast<Fixed>(static_cast<int64_t>(samples_[static_cast<size_t>(i)].width) * inverse_);
}

// Stores a point in one of three ways. While the straight modifier stays on, the last sample is
// replaced, so one line follows the pointer. Freehand points close to the last sample are merged
// into it. Otherwise the point is appended, which includes the first point after a straight line,
// so that the line keeps its end.
void InkwrightLineTool::AddSample(Fixed x, Fixed y, Fixed width) {
    if (count_ == 0)
        origin_ = {x, y};
    // Grows with every point offered, including those later merged, replaced or erased, so it
    // encloses the stroke but need not fit tightly.
    strokeBox_.x0 = std::min(strokeBox_.x0, x);
    strokeBox_.y0 = std::min(strokeBox_.y0, y);
    strokeBox_.x1 = std::max(strokeBox_.x1, x);
    strokeBox_.y1 = std::max(strokeBox_.y1, y);
    FitPoint s = ToSample(x, y, width);
    bool replace = straight_ && prevStraight_;
    const bool leaving = prevStraight_ && !straight_;
    if (count_ > 0 && !straight_ && !leaving) {
        const FitPoint& last = samples_[static_cast<size_t>(count_ - 1)];
        // The merged sample keeps the old position and the larger width. With a joining distance
        // of 12 and the last sample at (100, 40), a point at (110, 45) merges, while (113, 45) is
        // appended. Slow movement therefore does not pile up samples.
        if (std::abs(last.x - s.x) <= joinDistance_ && std::abs(last.y - s.y) <= joinDistance_) {
            replace = true;
            s.x = last.x;
            s.y = last.y;
            s.width = std::max(last.width, s.width);
        }
    }
    if (replace && count_ > 0) {
        samples_[static_cast<size_t>(count_ - 1)] = s;
        return;
    }
    if (count_ >= kMaxFitSamples)
        return;  // the fitter takes no more; the stroke ends here
    if (count_ > 0 && count_ % kSampleBlock == 0 && static_cast<size_t>(count_) >= samples_.size())
        samples_.resize(samples_.size() + kSampleBlock);
    if (static_cast<size_t>(count_) >= samples_.size())
        samples_.resize(static_cast<size_t>(count_) + kSampleBlock);
    samples_[static_cast<size_t>(count_++)] = s;
    // Not updated during a straight line, so Shift snapping in TrackMove measures from where the
    // line began.
    if (!straight_)
        lastAccepted_ = {x, y};
}

int32_t InkwrightLineTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    using namespace inkwrightline_detail;
    const int32_t m = Tool::TrackMove(x, y, doc);
    // The previous state is saved before the new one is read; AddSample and the drawing need both
    // to recognise the start and end of a straight line.
    prevStraight_ = straight_;
    straight_ = forcedStraight_ || (modifiers_ & kCaptureStraight);
    erase_ = false;
    draw_ = true;
    // Shift has an effect here only together with the straight mode. The snapped point replaces
    // current_, so the sample and the display agree.
    if ((modifiers_ & kCaptureShift) && straight_) {
        FixedPoint snapped = current_;
        ConstrainTo45(lastAccepted_, current_, &snapped);
        current_ = snapped;
    }
    if (modifiers_ & kCaptureErase) {
        draw_ = false;
        EraseBack();
    } else {
        AddSample(current_.x, current_.y, currentWidth_);
    }
    return m;
}

// Removes at most one sample for each move, and only when the pointer is near the stroke's end, so
// the user erases by going back along the stroke. The first sample stays.
void InkwrightLineTool::EraseBack() {
    using namespace inkwrightline_detail;
    if (count_ <= 1)
        return;
    const FixedPoint last = SamplePoint(count_ - 1);
    Fixed reach = SnapTolerance() + SampleWidth(count_ - 1) / 2;
    // Fixed-width samples store a width of zero, so the nib's size has to be added separately.
    if (calligraphic_ && !variable_)
        reach += minWidth_ / 4;
    if (inkwrightline_detail::Distance(current_, last) <= reach) {
        // Only the count goes down. The sample stays in the buffer, where DrawLastSegment reads it
        // to paint out the piece just removed.
        --count_;
        erase_ = true;
    }
}

// The width is set before the move so that the sample made by this move already carries it. Widths
// of 2 to 10 with pressure 0.5 give 6.
void InkwrightLineTool::TrackMoveWithPressure(Fixed x, Fixed y, int32_t pressure, DocMan* doc) {
    if (variable_) {
        prevWidth_ = currentWidth_;
        currentWidth_ = minWidth_ + FixedMul(maxWidth_ - minWidth_, std::clamp<int32_t>(pressure, 0, kFixedOne));
    }
    TrackMove(x, y, doc);
}

// Accepts any object, including null, and ignores what is not a variable-width line tool. It
// changes the width without adding a sample, which makes it usable before the track begins.
void InkwrightLineTool::SetWidthFromPressure(Object* tool, int32_t pressure) {
    if (!tool || !tool->IsKindOf(classid::kInkwrightLineTool))
        return;
    auto* line = static_cast<InkwrightLineTool*>(tool);
    if (!line->variable_)
        return;
    line->prevWidth_ = line->currentWidth_;
    line->currentWidth_ =
        line->minWidth_ + FixedMul(line->maxWidth_ - line->minWidth_, std::clamp<int32_t>(pressure, 0, kFixedOne));
}

// Steps the width by an eighth of its range and repeats the move at the current point. With widths
// of 2 to 10 and a current 6, the fraction 0.5 becomes 0.625 and the width 7. If the repeated
// point merges into the last sample, the wider width wins, so a step down shows from the next
// appended sample on.
bool InkwrightLineTool::KeyHook(int32_t key, DocMan* doc) {
    if (!WantsPressure())
        return false;
    const Fixed range = maxWidth_ - minWidth_;
    const Fixed before = range > 0 ? FixedDiv(currentWidth_ - minWidth_, range) : 0;
    Fixed f = before;
    constexpr Fixed kStep = kFixedOne / 8;
    if (key == '1' || key == '[' || key == kTextLeft)
        f -= kStep;
    else if (key == '2' || key == ']' || key == kTextRight)
        f += kStep;
    f = std::clamp<Fixed>(f, 0, kFixedOne);
    // Covers both a key that is not used here and a step beyond either end of the range.
    if (f == before)
        return false;
    TrackMoveWithPressure(current_.x, current_.y, f, doc);
    // The view's pressure reading goes on from the stepped pressure.
    SetKeyboardPressure(f);
    return true;
}

int32_t InkwrightLineTool::FeedbackFlags(DrawEnvZero*) {
    return straight_ ? (kFeedbackScreenLayer | kFeedbackErases) : 0;
}

void InkwrightLineTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env || samples_.empty())
        return;
    if (draw_ || erase_)
        DrawLastSegment(env, erase_);
}

// Draws the piece between the last two samples. After an erase the removed sample sits just past
// count_, so n is one larger and the piece leading to it is painted out.
void InkwrightLineTool::DrawLastSegment(DrawEnvZero* env, bool erase) {
    const int32_t n = count_ + (erase ? 1 : 0);
    if (n < 1 || static_cast<size_t>(n) > samples_.size())
        return;
    const FixedPoint b = SamplePoint(n - 1);
    const Fixed bWidth = SampleWidth(n - 1);
    FixedPoint a = b;
    // No stored width is negative, so -1 makes a lone first sample differ from itself in the test
    // below and it is drawn as a dot.
    Fixed aWidth = -1;
    if (n >= 2) {
        a = SamplePoint(n - 2);
        aWidth = SampleWidth(n - 2);
    }
    const bool leftStraight = prevStraight_ && !straight_;
    // A merged sample that grew no wider adds nothing to draw. The end of a straight line is
    // exempt, because the finished line still has to be drawn.
    if (a.x == b.x && a.y == b.y && aWidth == bWidth && !leftStraight)
        return;
    const Fixed w = variable_ ? bWidth : (calligraphic_ ? minWidth_ : 0);
    const bool joined = prevStraight_ || straight_;
    env->Push();
    try {
        if (calligraphic_)
            DrawNibSegment(env, a, b, w, joined, erase);
        else
            DrawLineSegment(env, a, b, w, joined, erase);
        // When a straight line has just ended, the last sample is the new freehand point and the
        // line lies between the two before it. It is drawn again here as a joined piece.
        if (leftStraight && n > 2) {
            const FixedPoint c = SamplePoint(n - 3);
            const Fixed cw = variable_ ? SampleWidth(n - 2) : w;
            if (calligraphic_)
                DrawNibSegment(env, c, a, cw, true, erase);
            else
                DrawLineSegment(env, c, a, cw, true, erase);
        }
    } catch (const ExceptionRec&) {
        // A failed piece of feedback leaves the stroke as it is.
    }
    env->Pop();
}

void InkwrightLineTool::DrawLineSegment(DrawEnvZero* env, FixedPoint a, FixedPoint b, Fixed width, bool joined,
                                        bool erase) {
    // With hideDots_ set, a freehand piece shrinks to a point at b instead of a line from a.
    const FixedPoint start = (hideDots_ && !joined) ? b : a;
    env->MoveTo(start);
    env->LineTo(b);
    env->StrokeStyled(width, 1, 0, !joined, erase ? kFixedOne : 0);
}

void InkwrightLineTool::DrawNibSegment(DrawEnvZero* env, FixedPoint a, FixedPoint b, Fixed width, bool joined,
                                       bool erase) {
    // At least two pixels wide, so that a thin nib remains visible.
    width = std::max(width, 2 * pixelSize_);
    // The nib is a line through the sample at the nib's angle, and the piece is the four-sided
    // area it sweeps from a to b. A width of 8 at angle 0 gives half-vectors of (4, 0), so a line
    // from (0, 0) to (0, 10) fills x from -4 to 4.
    const FixedPoint nib{FixedMul(width, FixedCos(nibAngle_)), FixedMul(width, FixedSin(nibAngle_))};
    const FixedPoint h{nib.x / 2, nib.y / 2};
    env->Push();
    env->MoveTo({b.x + h.x, b.y + h.y});
    env->LineTo({b.x - h.x, b.y - h.y});
    if (!(hideDots_ && !joined)) {
        env->LineTo({a.x - h.x, a.y - h.y});
        env->LineTo({a.x + h.x, a.y + h.y});
        env->ClosePath();
        env->FillPath(!joined, erase ? kFixedOne : 0);
    } else {
        env->StrokeStyled(0, 1, 0, true, erase ? kFixedOne : 0);
    }
    env->Pop();
}

void InkwrightLineTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    if (!display)
        return;
    if (mode != kHovering && variable_)
        display->ShowPointWidth(current_.x, current_.y, currentWidth_);
    else
        display->ShowPoint(current_.x, current_.y);
}

FitParams InkwrightLineTool::SetFitSettings() const {
    return PencilFitParams(precision_, nullptr);
}

// Returns null when no path results, such as a fixed-width stroke of one sample. *outline reports
// whether the result is the stroke's outline rather than its centre line, and stays false on a
// null result.
OPtr<Element> InkwrightLineTool::BuildPath(DocMan* doc, bool* outline) {
    FlagNonTextAction();
    if (outline)
        *outline = false;
    Block* block = doc ? doc->AccessBlock() : nullptr;
    // The fitter's small-result check is off for the pencil (mode 1).
    static const FitToolSettings kPencilSettings{0, 1};
    FitParams params = PencilFitParams(precision_, &kPencilSettings);
    int32_t n = count_;
    // A straight line is stored without the merge test, so two samples can lie within the joining
    // distance; they count as a dot. The change is made to the local count, and count_ keeps both
    // samples for the dot code below.
    if (n == 2) {
        const FitPoint& a = samples_[0];
        const FitPoint& b = samples_[1];
        if (std::abs(a.x - b.x) <= joinDistance_ && std::abs(a.y - b.y) <= joinDistance_)
            n = 1;
    }
    OPtr<Element> result;
    try {
        if (n >= 2) {
            FitPathSource source;
            source.parent = doc ? doc->GetDefaultLayer() : nullptr;
            // The fitter gets a writable copy, since samples_ is still needed for the dot if no
            // path comes back.
            std::vector<FitPoint> work(samples_.begin(), samples_.begin() + n);
            // A calligraphic stroke is the outline its flat nib sweeps: the
            // nib's angle, and its width in sample units (the pressure
            // widths with variable width).
            FitNib nib;
            nib.angle = nibAngle_;
            nib.width = variable_ ? 0 : FixedMul(minWidth_, scale_);
            FitCurveResult fit = FitCurve(params, n, work.data(), onePixel_, source, false, 0, 0, 0, nullptr,
                                          calligraphic_ ? &nib : nullptr);
            if (fit.path) {
                // Back from sample units to the document: scaled by the
                // inverse and moved to the stroke's first point.
                TransformRecord back;
                // Scaling has to come first, or the origin would be scaled as well. With inverse
                // 0.125 and origin (100, 50), the sample (24, 0) maps to (103, 50).
                FixedMatrix scale, move;
                MtxSetScale(scale, inverse_, inverse_);
                MtxSetTranslate(move, origin_.x, origin_.y);
                MtxConcat(scale, move);
                MtxClassify(move);
                back.matrix = move;
                back.options = 8;
                fit.path->Transform(back, kPartWhole, 0);
                if (outline)
                    *outline = fit.converted;
                result = fit.path.get();
            }
        }
        // A variable-width stroke without a fitted path becomes a filled dot: a circle at the
        // widest sample, with that width as its diameter. On a tie the earliest sample is used. A
        // width of 6 at (10, 10) gives a box from 7 to 13.
        if (!result && variable_ && count_ >= 1) {
            int32_t widest = 0;
            for (int32_t i = 1; i < count_; ++i)
                if (samples_[static_cast<size_t>(i)].width > samples_[static_cast<size_t>(widest)].width)
                    widest = i;
            if (samples_[static_cast<size_t>(widest)].width > kDotMinimumWidth) {
                const FixedPoint c = SamplePoint(widest);
                const Fixed r = SampleWidth(widest) / 2;
                const FixedRect box{c.x - r, c.y - r, c.x + r, c.y + r};
                OPtr<Element> oval(NewOval(nullptr, nullptr, box, doc ? doc->GetDefaultLayer() : nullptr));
                OPtr<Object> converted(oval->ConvertToPath(nullptr));
                if (auto* path = ObjectCast<Element>(converted.get())) {
                    result = path;
                    if (outline)
                        *outline = true;
                }
            }
        }
        // An outline can cross itself where the stroke does, and the even-odd rule would leave
        // holes there. This depends on the caller passing outline; with null the rule is left as
        // it is.
        if (result && outline && *outline)
            result->SetEvenOdd(false);
    } catch (...) {
        // Stopped before the error goes on, so a failed fit does not leave the indicator running.
        StopBusyIndicator();
        throw;
    }
    (void)block;
    return result;
}

// The view hands the pressure of a press to the tool the press will use,
// before the track begins: only the stroke capture takes it.
void GrafView::SetToolPressure(int32_t pressure) {
    // A track already under way takes precedence over the tool a click would choose. No check is
    // needed here, because the callee ignores null and other tools. TrackBegin then clamps the
    // width and gives it to the first sample.
    InkwrightLineTool::SetWidthFromPressure(tracker_ ? tracker_.get() : GetClickTool(), pressure);
}

}  // namespace iw
