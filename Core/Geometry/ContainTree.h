#pragma once
// Containment trees of closed contours: the boolean engine classifies its
// result contours with one, and PHandleOrientByNesting orients every contour
// of a path by its nesting depth (outermost positive, holes negative, and so
// on). Nodes come from the path pools; the trees are scratch state that
// PHandleFreeAll discards.

#include <cstdint>
#include <functional>

namespace iw {

struct PHandle;
struct PContour;

struct ContainTreeNode {
    PContour* contour = nullptr;  // null for the root
    ContainTreeNode* firstChild = nullptr;
    ContainTreeNode* parent = nullptr;
    ContainTreeNode* next = nullptr;  // next sibling
    ContainTreeNode* prev = nullptr;  // previous sibling
    int16_t winding = 0;              // winding of the source just inside the contour
    bool touched = false;             // a contour placed below touches this one
};

// A node with its links cleared, counted as live.
ContainTreeNode* ContainTreeNodeNew(PContour* contour);
// Frees the node, its children and its following siblings (iteratively, so
// deep trees cannot overflow the stack).
void ContainTreeNodeFree(ContainTreeNode* node);

// Where a walk that inserts a new node goes from the node it stands at.
enum class TreePlace { Descend, Sibling, Enclose, Skip };
using TreeClassifier = std::function<TreePlace(ContainTreeNode* node, ContainTreeNode* added)>;
// Places added below or beside start. Enclose moves the node and its
// following siblings below added where they lie inside it. Returns false
// when the classifier skipped the new node (it is then not in the tree).
bool ContainTreeInsertWith(ContainTreeNode* start, ContainTreeNode* added, const TreeClassifier& classify);

// Orients every contour by its nesting depth, in place; sets each contour's
// depth (1 outermost) and reversed (1 when it now runs the other way).
// Returns ph; null gives null. Raises 47 where the nesting runs out of work
// (NestTreeWork), the contours as they were turned by then.
PHandle* PHandleOrientByNesting(PHandle* ph);
// The work the nesting of ph may do: each relation of two contours takes
// the product of their segments (at least 1 each). With S the path's
// segments so counted, kNestWorkPerSquare * S * S + kNestWorkBase: room for
// every pair of contours to be related 32 times, where the insertion of a
// contour relates it to each contour at most once or twice, and enclosing
// contours move their siblings once. Relations that disagree (each contour
// found inside the other where a crossing of near-tangent curves was not
// found) moved two contours below each other without end.
inline constexpr int64_t kNestWorkPerSquare = 16;
inline constexpr int64_t kNestWorkBase = 4096;
int64_t NestTreeWork(const PHandle* ph);
// Builds the module's nesting tree of ph (freeing any earlier one); raises
// 47 when the insertions take more than NestTreeWork(ph), the tree and its
// nodes then freed.
ContainTreeNode* NestTreeBuild(PHandle* ph);
// Inserts added from start, the relations taken from work.
void NestTreeInsert(ContainTreeNode* start, ContainTreeNode* added, int64_t& work);
void NestTreeFree();

}  // namespace iw
