#pragma once
// PathSplitter: writes one element's outline as PostScript path lines ("m",
// "L", "C", each ended by CR LF) either whole, one subpath at a time (for
// strokes), or as horizontal bands (for fills of outlines too complex for a
// device's path limit). The writer's paint callback runs after each part.
//
// Bands: the outline is counted by 16-point rows; band boundaries are placed
// so that each band holds a budget of a few hundred segment ends, and every
// boundary keeps more than 470/65536 point away from every segment end.
// Each band's part of the fill is written as the outline clipped to the band:
// the pieces of the subpaths inside it, joined along the band's edges where
// the outline leaves and re-enters. Clipping each subpath to the band keeps
// the winding number of every point inside it, so painting the bands one
// after the other paints the whole fill under either rule.

#include <cstdint>
#include <functional>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class Element;
class PSEmitter;

// Segment flags.
inline constexpr uint8_t kSplitWritten = 0x01;    // written in the current band
inline constexpr uint8_t kSplitLast = 0x02;       // last segment of its subpath
inline constexpr uint8_t kSplitFirst = 0x04;      // first segment of its subpath
inline constexpr uint8_t kSplitClosed = 0x08;     // the subpath ends where it started
inline constexpr uint8_t kSplitAddedClose = 0x10; // a closing line the splitter added

struct SplitSegment {
    uint8_t kind = 1;  // 1 line, 2 curve
    uint8_t flags = 0;
    FixedPoint p[4]{};  // start, first control, second control, end
};

struct SplitCrossing {
    int32_t segment = 0;
    Fixed t = 0;
    Fixed x = 0;
    int16_t direction = 0;  // +1 towards larger y
    int32_t winding = 0;    // running sum in x order up to this one
    bool visited = false;
};

struct SplitBoundary {
    Fixed y = 0;
    std::vector<SplitCrossing> crossings;
};

// paint(emitter, last subpath closed, final call of the part, user data).
using SplitPaint = std::function<void(PSEmitter* emitter, bool closed, bool final)>;

class PathSplitter : public Object {
    IW_OBJECT_CLASS(PathSplitter, classid::kPathSplitter)
public:
    PathSplitter() = default;
    ~PathSplitter() override;

    // Prepares the element's outline under matrix (null: identity).
    // splitFill: the outline is to be filled band by band; splitSubpaths:
    // it has more than one subpath. -108 when memory runs out.
    static PathSplitter* Create(Element* element, PSEmitter* emitter, const FixedMatrix* matrix, int16_t flatness,
                                bool evenOdd, int16_t level, bool* splitFill, bool* splitSubpaths);
    // The same preparation from segments already made (tests, benchmarks).
    static PathSplitter* CreateFromSegments(std::vector<SplitSegment> segments, PSEmitter* emitter, int16_t flatness,
                                            bool evenOdd, int16_t level, bool* splitFill, bool* splitSubpaths);

    void WriteWhole(const SplitPaint& paint);
    void PaintOnly(const SplitPaint& paint);
    // True while bands remain.
    bool WriteNextBand(const SplitPaint& paint);
    // True while subpaths remain.
    bool WriteNextSubpath(const SplitPaint& paint);

    const std::vector<SplitSegment>& Segments() const { return segments_; }
    const std::vector<SplitBoundary>& Boundaries() const { return boundaries_; }
    const FixedRect& Bounds() const { return bounds_; }
    Fixed Tolerance() const { return tolerance_; }

private:
    void Prepare(int16_t flatness, bool evenOdd, int16_t level, bool* splitFill, bool* splitSubpaths);
    void CountRows(std::vector<int32_t>& rows) const;
    void PlaceBoundaries(const std::vector<int32_t>& rows, int32_t budget);
    void RecordCrossings();
    void AddCrossing(SplitBoundary& boundary, const SplitCrossing& crossing);
    void SortCrossings();
    // Calls piece(t0, t1, a, b) for each flat piece of segment i in order of t.
    template <class F>
    void ForEachFlatPiece(const SplitSegment& s, F&& piece) const;
    void WriteSegment(const SplitSegment& s);
    void WriteClose(const FixedPoint& start);
    void WriteBandSubpath(size_t first, size_t last, Fixed top, Fixed bottom, const SplitBoundary* upper,
                          const SplitBoundary* lower);

    std::vector<SplitSegment> segments_;
    std::vector<SplitBoundary> boundaries_;
    PSEmitter* emitter_ = nullptr;  // retained
    Fixed tolerance_ = 0;
    bool evenOdd_ = false;
    FixedRect bounds_{};
    std::vector<int32_t> upperIndex_, lowerIndex_;  // the band's crossings by segment
    int32_t nextBand_ = 0;
    int32_t nextSegment_ = 0;
    FixedPoint current_{};
};

}  // namespace iw
