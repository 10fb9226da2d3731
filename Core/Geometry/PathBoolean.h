#pragma once
// Boolean path operations. One engine, PathResolve, turns any set of closed
// contours into a clean region: it splits the curves at every crossing, keeps
// the pieces that separate filled from unfilled area under a fill mode,
// traces the faces on both sides of them into new contours, keeps of those
// one set that uses every kept piece once, orients them (filled area on the
// right: filled outer boundaries positive, holes reversed) and numbers them
// into groups (each filled outer contour a new group, each hole the group of
// the smallest outer contour around it; sorted by ascending group, the outer
// contour first). Overlap removal, union, intersection and subtraction are
// thin wrappers around it.
//
// Results are new records; operands are left unchanged. A result has
// overlapFree = 1 when the engine can vouch for it: every kept piece used
// exactly once and every contour with the filled area on one side. Otherwise
// (degenerate input whose pieces could not all be traced) it is 0, and the
// next boolean operation resolves the result again before using it.
// Errors: 47 for a runaway trace (or for degenerate input whose splitting
// or snapping goes beyond bounds that grow with the input), 0 when the
// user cancelled, and the pool and
// record errors of PHandle.h. After an error the caller runs PHandleFreeAll.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace iw {

struct PHandle;

// Fill modes applied to a winding number w.
inline constexpr int kFillNonZero = 0;   // w != 0
inline constexpr int kFillEvenOdd = 1;   // |w| odd
inline constexpr int kFillTwice = 2;     // w > 1
inline constexpr int kFillPositive = 3;  // w > 0
inline constexpr int kFillOnce = 4;      // w = 1

bool FillMode(int16_t winding, int mode);

// The engine. selfCrossings = 1 also splits each contour at its own
// crossings. Filled areas that meet only at points come back, with
// touchRule = 0, as one outline that runs round them and touches itself
// there (the contours around the unfilled faces); with touchRule = 1 each
// filled face keeps contours of its own, so no contour is touched by one
// nested inside it. Null, or a path without closed contours, gives null.
PHandle* PathResolve(PHandle* ph, int mode, int touchRule, int selfCrossings);
// Overlap removal under the path's own fill rule; userWord copied.
PHandle* PHandleRemoveOverlap(PHandle* ph, int touchRule);
// Removes offset loops of the wrong orientation after a negative inset.
PHandle* PHandleInsetCleanup(PHandle* ph);
// Either operand may be null.
PHandle* PHandleBoolean(PHandle* a, PHandle* b, int mode, int touchRule);
// The area inside both.
PHandle* PHandleIntersect(PHandle* a, PHandle* b, int touchRule);
// The area inside either.
PHandle* PHandleUnion(PHandle* a, PHandle* b, int touchRule);
// The area of b not covered by a.
PHandle* PHandleCombine(PHandle* a, PHandle* b, int touchRule);
// Every contour of a, then every contour of b, in a new record.
PHandle* PHandleConcat(PHandle* a, PHandle* b);

// On by default: PathResolve answers an input that is a single loop touching
// nothing without the general tracing, and an edge continuing a straight
// edge through a vertex nothing else reaches shares its side count, with the
// same result. Off, every input takes the general path (tests compare the
// two). Returns how many inputs were answered directly since the last call.
int64_t PathResolveShortcuts(bool enabled);

// For the tests: true makes the split search the plain way (the join of
// near vertex ends scans every end in its window, the crossing search
// takes every reach near an edge), the reference its shortcuts are checked
// against. Results are the same either way.
void PathBooleanSetPlainSearch(bool plain);

// For the tests: how many loops the split found would not change when
// paired with themselves, and so did not pair, since the last call.
int64_t PathBooleanSelfPassesSkipped();

// For the tests: how many loops the split paired with themselves by walking
// each edge's neighbours along the loop instead of searching, and how many
// of those handed the rest of the pass to the search when a piece moved
// farther than the walk allows, since the last call.
struct PathSelfWalks {
    int64_t walked = 0;
    int64_t handedOver = 0;
};
PathSelfWalks PathBooleanSelfPassesWalked();

// For the tests: how far (in raw units, along each axis) the pieces of a
// loop walked along its list may move before the walk hands the pass to
// the search; 0 keeps the split's own. Results are the same either way.
void PathBooleanSetSelfWalkMarginForTesting(int64_t margin);

// For the tests: the split starts with startWork subdivision steps instead
// of its own (which grows with the edges), and takes the steps of the
// straight pairs it left untaken once apartKept of them wait instead of
// past its own cap, so that small inputs reach the bounds. 0 keeps the
// split's own value.
void PathBooleanSetSplitWorkForTesting(int64_t startWork, size_t apartKept);

// For the tests: with whole set, every pass of the split after the first
// pairs the whole arrangement again instead of the edges moved since the
// pass before alone, the reference the later passes are checked against.
void PathBooleanSetWholeRepassForTesting(bool whole);
// The edges the later passes of the split took up again (moved or split
// since the pass before) since the last call; read by the tests, and reset.
int64_t PathBooleanRepassedEdges();

// For the tests: the vertex join that ends the split, run alone on straight
// loops given by their vertices as raw (x, y) pairs (edge k of a loop runs
// from vertex k to the next, the last back to the first; edges are numbered
// loop by loop). The pairs in merged have their vertex rings merged first,
// in order, as the split merges those of the ends it joins, and the edges
// in collapsed are marked collapsed, as the split marks those it shrank to
// nothing. Gives, for each
// edge after the join, its end, the edge after it in its vertex ring and
// whether a move marked it collapsed. Any arrangement left standing is
// freed first.
struct PathJoinedEdge {
    int32_t x = 0;
    int32_t y = 0;
    int32_t ring = 0;
    bool collapsed = false;
};
std::vector<PathJoinedEdge> PathBooleanJoinForTesting(const std::vector<std::vector<std::pair<int32_t, int32_t>>>& loops,
                                                      const std::vector<std::pair<int32_t, int32_t>>& merged,
                                                      const std::vector<int32_t>& collapsed = {});

// The booleans of two operands made of straight segments, with at least
// minNodes nodes between them, are worked out in one arrangement of both
// operands' edges (split at every crossing once, each piece classified by
// both operands' windings) instead of resolving each operand first; input
// that arrangement cannot vouch for (curves, edges that touch or overlap)
// takes the general path. On by default; tests turn it off or change the
// size to compare the two. Returns how many booleans it answered since
// the last call.
int64_t PathBooleanSetOverlay(bool enabled, int64_t minNodes);

// Scratch management; PHandleFreeAll runs both.
void ArrangementFree();
void ContainTreeFree();

}  // namespace iw
