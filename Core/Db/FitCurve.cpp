/*
 * Fits the samples from start onward into a new path, which the fitting run fills point by point
 * through a small sink, then may swap that path for an outline. A nib takes precedence over the
 * variable widths, and these over plain pressure. When the fit yields no points or is too small,
 * the path stays null while the pressure flag is still reported.
 */
#include "Core/Db/FitCurve.h"

#include "Core/Db/Path.h"
#include "Core/Db/PathOutlines.h"

namespace iw {

namespace {

// Curve flags of every fitted point: fixed handle modes.
constexpr uint8_t kFittedHandleModes = 9;

class PathInserter final : public FitPathSink {
public:
    explicit PathInserter(Path* path) : path_(path) {}
    void InsertPoint(int32_t index, int16_t kind, FixedPoint anchor, FixedPoint in, FixedPoint out) override {
        PathPoint p;
        p.kind = kind;
        p.marks = 0;
        p.handleModes = kFittedHandleModes;
        p.anchor = anchor;
        p.in = in;
        p.out = out;
        path_->InsertPoint(static_cast<int16_t>(index), p, false);
    }

private:
    Path* path_;
};

}  // namespace

FitCurveResult FitCurve(const FitParams& params, int32_t n, FitPoint* samples, Fixed scale,
                        const FitPathSource& source, bool variable, Fixed widthA, Fixed widthB, int32_t start,
                        FitAbortCheck abortCheck, const FitNib* nib) {
    FitCurveResult answer;
    // A start equal to n passes and hands the fit zero samples.
    if (start < 0 || start > n)
        return answer;
    OPtr<Path> path(NewPath());
    path->SetupTrack(source.fill, source.stroke, source.parent, false, 0, source.list);
    PathInserter sink(path.get());
    const FitRunResult run = FitSamples(params, samples + start, n - start, scale, sink, abortCheck);
    answer.pressure = run.pressure;
    if (path->GetPointCount() == 0 || run.tooSmall)
        return answer;
    // Closing comes before the outlines below, which are built from this path.
    if (run.closed)
        path->SetClosed(true, false);
    answer.path = path;
    if (nib) {
        // Width 0 makes the outline use the pressure widths, so measured pressure overrides the
        // nib's own width.
        const Fixed width = run.pressure ? 0 : nib->width;
        if (run.pressure || width > 0) {
            OPtr<Path> outline = CalligraphicOutline(path.get(), width, nib->angle);
            // An empty outline leaves the fitted line in place with converted still false.
            if (outline && outline->GetPointCount() > 0) {
                answer.path = outline;
                answer.converted = true;
            }
        }
        return answer;
    }
    if (variable || run.pressure) {
        answer.path = variable ? MakeVariableOutline(path.get(), run.pressure ? 0 : widthB, widthA)
                               : MakePressureOutline(path.get(), kOutlineCapRound, kOutlineJoinRound, scale);
        answer.converted = true;
    }
    return answer;
}

}  // namespace iw
