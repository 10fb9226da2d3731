#pragma once
// PHandle: the working form of a path for all path geometry (boolean
// operations, offsetting, fitting, envelope mapping, hit testing). Records,
// contours and nodes live in the private pools of the path library
// (PathPool.h); the library keeps a list of live records, and
// PHandleFreeAll ends every job at once.
//
// Coordinates are 16.16 values in document space, y growing upwards.
// Errors are thrown as ExceptionRec: 8200 for a record that is not alive or a
// segment without a contour, 8203 for a corrupt pool block, -108 when memory
// runs out, 47 for a runaway trace, and 0 when the user cancelled (the abort
// check is polled at every pool allocation).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/CubicSegment.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

// The module-wide tolerance: 0.0050048828125.
inline constexpr Fixed kPathTolerance = 328;
inline constexpr uint32_t kPHandleLiveTag = 0xF00DCAFE;
inline constexpr uint32_t kPHandleFreedTag = 0xFFFFFFFF;
// Bounds of a record to which nothing was appended yet: min 32000.0, max -32000.0.
inline constexpr Fixed kEmptyBoundsMin = 0x7D000000;
inline constexpr Fixed kEmptyBoundsMax = static_cast<Fixed>(0x83000000u);

// One anchor. c1 and c2 are the control points of the segment that ends here.
struct PNode {
    PNode* next = nullptr;
    FixedPoint c1, c2, anchor;
    Fixed width = 0;  // stroke width at this anchor; 0: the operation's distance
};

// A contour is closed exactly when it has more than one node and its last
// anchor equals its first; its first node holds the start point three times.
struct PContour {
    PContour* next = nullptr;
    FixedRect bounds;
    int32_t nodeCount = 0;
    PNode* head = nullptr;
    PNode* tail = nullptr;
    int32_t group = 0;     // region number given by the boolean operations
    uint8_t depth = 0;     // nesting depth written by PHandleOrientByNesting
    uint8_t reversed = 0;  // set when PHandleOrientByNesting turned the contour
};

struct PHandle {
    PHandle* next = nullptr;  // live list
    PHandle* prev = nullptr;
    FixedRect bounds;           // only ever extended, except by PHandleUpdateBounds
    int32_t contourCount = 0;
    PContour* contours = nullptr;  // newest first
    Fixed currentWidth = 0;        // copied into each appended node
    uint32_t tag = kPHandleLiveTag;
    int32_t userWord = 0;         // carried along, never interpreted
    uint8_t nonZeroWinding = 1;   // 1 nonzero fill rule, 0 even-odd
    uint8_t overlapFree = 0;      // 1 for results of the overlap-resolution engine
};

// Records.
PHandle* PHandleNew();
// Ignores null and anything that is not a live record of the library.
void PHandleFree(PHandle* ph);
// Frees every live record, discards all scratch state and releases the pools.
void PHandleFreeAll();
// A copy whose contours come in reverse list order, rebuilt with clean-up;
// same currentWidth and userWord, winding and overlap flags as new.
PHandle* PHandleDuplicate(PHandle* ph);

// Building.
void PHandleMoveTo(PHandle* ph, Fixed x, Fixed y);
void PHandleCurveTo(PHandle* ph, Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y);
void PHandleLineTo(PHandle* ph, Fixed x, Fixed y);
// PHandleCurveTo for each of segments[0] to segments[count - 1] in turn
// (their start points are not read: each starts at the contour's current
// point): the same nodes in the same pool blocks, the same bounds, the same
// errors. Straight segments (c1 = c2 = end, or c1 at the current point and
// c2 = end) skip the normalisation and loop tests, whose outcome for them is
// known; an error part way keeps the segments stored before it, with their
// bounds.
void PHandleCurveToRun(PHandle* ph, const CubicSegment* segments, size_t count);
// The segments PHandleCurveTo stores for s, s.p0 being the contour's current
// point and head its first anchor, under the current clean-up switch: none
// (dropped), s as rewritten, or the two halves of a split loop, in order.
// Returns their count; nothing is allocated or changed.
int PHandleCurveToSegments(const CubicSegment& s, const FixedPoint& head, CubicSegment out[2]);
// Whether PHandleCurveTo stores the segment s from the current point `from`
// as the straight node c1 = c2 = end: it is in that form already, or in the
// line form from `from` (c1 = from, c2 = end), which normalisation rewrites
// into it whether the clean-up is on or off.
inline bool PHandleStoredStraight(const CubicSegment& s, const FixedPoint& from) {
    return PointsEqual(s.c2, s.p3) && (PointsEqual(s.c1, s.p3) || PointsEqual(s.c1, from));
}
// Whether the clean-up of PHandleCurveTo drops the straight segment (c1 =
// c2 = end) from the current point p0, head being the contour's first
// anchor. Nothing else changes a straight segment: it needs no
// normalisation and has no loop. It closes on itself exactly when the end
// is p0 (and is dropped then), and otherwise it is tiny, and dropped unless
// it ends on the first anchor, when the end lies within the tolerance of p0
// in both coordinates.
inline bool PHandleCleanupDropsStraight(const FixedPoint& p0, const FixedPoint& end, const FixedPoint& head) {
    if (PointsEqual(end, p0)) return true;
    // -kPathTolerance < d < kPathTolerance, in one unsigned comparison.
    const auto near = [](int64_t d) {
        return static_cast<uint64_t>(d + (kPathTolerance - 1)) < static_cast<uint64_t>(2 * kPathTolerance - 1);
    };
    const bool tiny = near(int64_t{end.x} - p0.x) && near(int64_t{end.y} - p0.y);
    return tiny && !PointsEqual(end, head);
}
// PHandleCurveToSegments with the clean-up switch as it stands passed in
// (cleanup): the straight segments, most of them, answered in line.
inline int PHandleStoredForm(const CubicSegment& s, const FixedPoint& head, bool cleanup, CubicSegment out[2]) {
    if (!PHandleStoredStraight(s, s.p0)) return PHandleCurveToSegments(s, head, out);
    if (cleanup && PHandleCleanupDropsStraight(s.p0, s.p3, head)) return 0;
    out[0] = CubicSegment{s.p0, s.p3, s.p3, s.p3};
    return 1;
}
// The segments PHandleAppendContour stores for contour, from its first
// anchor, appended to out; true when the copy is closed (ContourIsClosed).
bool ContourStoredSegments(const PContour* contour, std::vector<CubicSegment>& out);
// Reads the segments PHandleAppendContour stores for a contour (those
// ContourStoredSegments lists) a few at a time, without a list of them all.
class ContourStoredReader {
public:
    explicit ContourStoredReader(const PContour* contour);
    // Writes the next stored segments to out, at most capacity (2 or more),
    // and returns their count; 0 once every segment was read.
    size_t Read(CubicSegment* out, size_t capacity);
    // The end of the last segment read; the first anchor before any.
    const FixedPoint& At() const { return at_; }

private:
    const PNode* node_ = nullptr;
    FixedPoint head_{};
    FixedPoint at_{};
};
// Append after normalisation only: nothing is dropped, no loop is split.
void PHandleAppendCurve(PHandle* ph, Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y);
void PHandleAppendLine(PHandle* ph, Fixed x, Fixed y);
// Drops segments within 10922 raw of the current point; appends others as
// given and splits loops.
void PHandleCurveToCoarse(PHandle* ph, Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y);
// Appends as given (no normalisation, no loop split) with the node width
// given; drops tiny segments as PHandleCurveTo does, whatever the clean-up
// switch says. 8200 without a current contour.
void PHandleCurveToWidth(PHandle* ph, Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y, Fixed width);
void PHandleClosePath(PHandle* ph);
void PHandleAppendContour(PHandle* ph, const PContour* contour);

// Queries and edits.
void PHandleGetBounds(PHandle* ph, FixedPoint& minPoint, FixedPoint& maxPoint);
void PHandleUpdateBounds(PHandle* ph);
int32_t PHandleCountContours(PHandle* ph, int32_t* open, int32_t* closed);
int32_t PHandleCountNodes(PHandle* ph);
void PHandleReverse(PHandle* ph);
void PHandleSetWidth(PHandle* ph, Fixed width);
void PHandleSetWinding(PHandle* ph, bool nonZero);
void PHandleSetUserWord(PHandle* ph, int32_t word);
int32_t PHandleGetUserWord(PHandle* ph);

// The walker's callbacks; any may be empty. A straight segment goes to lineTo,
// or to curveTo when there is no lineTo.
struct PHandleWalker {
    std::function<void(Fixed x, Fixed y)> moveTo;
    std::function<void(Fixed x, Fixed y)> lineTo;
    std::function<void(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y)> curveTo;
    std::function<void()> close;
    std::function<void()> groupChange;
};
void PHandleForAll(PHandle* ph, const PHandleWalker& walker);

// Module settings.
using PHandleAbortProc = bool (*)();
void PHandleSetAbortProc(PHandleAbortProc proc);
void PHandleEnableAbort(bool on);
void PHandleEnableCleanup(bool on);

// Throws 8200 unless ph is a live record (its tag is checked; a null ph fails).
void PHandleCheckLive(const PHandle* ph);
// Throws ExceptionRec(code); a user cancel (8201) is thrown as 0.
[[noreturn]] void PHandleRaise(int32_t code);
// Errors reach callers only as exceptions: always 0.
int32_t PHandleLastError();

// Returns the library to its start-up state: frees everything, restores the
// abort and clean-up switches and removes the abort callback.
void PathLibraryReset();

// Segment clean-up used while appending. NormalizeSegment rewrites degenerate
// segments, and those whose control points lie within the tolerance of the
// chord, into the straight form c1 = c2 = end.
void NormalizeSegment(CubicSegment& s);
// Whether the control legs make the segment loop back over itself.
bool SegmentHasLoop(const CubicSegment& s);
// The parameter of least speed inside the loop (one half when none).
Fixed SegmentLoopSplitParam(const CubicSegment& s);

// Contour edits shared by the geometry operations.
void ContourReverse(PContour* contour);
// Splits the segment ending at node (prev is the node before it, or null for
// the head) at t, unless t lies within 131 raw of either end.
void ContourSplitSegmentAt(PContour* contour, PNode* prev, PNode* node, Fixed t);
// Replaces node by the two halves first and second of its segment; the new
// node's width interpolates linearly at t.
void ContourInsertSplit(PContour* contour, PNode* prev, PNode* node, const CubicSegment& first,
                        const CubicSegment& second, Fixed t);
void ContourSplitLineAtMiddle(PContour* contour, PNode* prev, PNode* node);
// The segment that ends at node, starting at the previous anchor.
inline CubicSegment ContourSegment(const PNode* prev, const PNode* node) {
    return CubicSegment{prev->anchor, node->c1, node->c2, node->anchor};
}
bool ContourIsClosed(const PContour* contour);
// Returns a contour unlinked from its record, and its nodes, to the pools.
void ContourFree(PContour* contour);

}  // namespace iw
