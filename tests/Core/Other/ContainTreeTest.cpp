/*
 * Checks how the contours of a path are turned according to how deeply they are nested.
 * PHandleOrientByNesting gives each contour a depth, starting at 1 for the outermost, and reverses
 * those whose direction does not suit that depth. It relies on a containment tree that is
 * reachable through the shared PathState and gone again when the call returns. Other tests build
 * that tree directly and then have to free it themselves, with the live node count showing whether
 * all of it went.
 */
#include "Core/Other/ContainTree.h"

#include <gtest/gtest.h>

#include "Core/Other/PathState.h"
#include "Core/Other/Winding.h"
#include "PathTestUtil.h"

namespace iw::test {
namespace {

class ContainTreeTest : public PathLibraryTest {};

// Contours are pushed to the front: the list runs from the last added.
const PContour* Nth(PHandle* ph, int fromLast) {
    // Index 0 is the contour added last. There is no range check, so fromLast must not exceed the
    // number of contours.
    const PContour* c = ph->contours;
    for (int i = 0; i < fromLast; ++i) c = c->next;
    return c;
}

TEST_F(ContainTreeTest, SquareWithHoleBothClockwise) {
    PHandle* ph = PathOf({Square(0, 0, 10, true), Square(3, 3, 4, true)});
    EXPECT_EQ(PHandleOrientByNesting(ph), ph);
    const PContour* hole = Nth(ph, 0);
    const PContour* outer = Nth(ph, 1);
    EXPECT_EQ(ContourDirection(outer), kOrientPositive);
    EXPECT_EQ(ContourDirection(hole), kOrientNegative);
    EXPECT_EQ(outer->reversed, 0);
    // Both squares were drawn clockwise, but depth 2 calls for the negative direction, so only the
    // hole is reversed.
    EXPECT_EQ(hole->reversed, 1);
    EXPECT_EQ(outer->depth, 1);
    EXPECT_EQ(hole->depth, 2);
    // A hole already drawn the other way is not turned.
    PHandle* other = PathOf({Square(0, 0, 10, true), Square(3, 3, 4, false)});
    PHandleOrientByNesting(other);
    EXPECT_EQ(Nth(other, 0)->reversed, 0);
    EXPECT_EQ(ContourDirection(Nth(other, 0)), kOrientNegative);
}

TEST_F(ContainTreeTest, ThreeNestedSquaresAlternate) {
    // Added innermost first: each later contour encloses the earlier ones.
    PHandle* ph = PathOf({Square(4, 4, 2, false), Square(2, 2, 6, false), Square(0, 0, 10, false)});
    PHandleOrientByNesting(ph);
    // Odd depths are positive and even ones negative. The outermost square was added last, so
    // Nth(ph, 0) is the one at depth 1.
    const int expectedDir[] = {kOrientPositive, kOrientNegative, kOrientPositive};
    for (int depth = 1; depth <= 3; ++depth) {
        const PContour* c = Nth(ph, depth - 1);
        EXPECT_EQ(c->depth, depth);
        EXPECT_EQ(ContourDirection(c), expectedDir[depth - 1]) << depth;
    }
    // The tree is only needed during the call: neither the pointer nor any node may remain.
    EXPECT_EQ(PathState().nestTree, nullptr);
    EXPECT_EQ(PathState().liveTreeNodes, 0);
}

TEST_F(ContainTreeTest, SeparateSquaresAreSiblings) {
    PHandle* ph = PathOf({Square(0, 0, 10, false), Square(20, 0, 10, true)});
    PHandleOrientByNesting(ph);
    for (const PContour* c = ph->contours; c; c = c->next) {
        EXPECT_EQ(c->depth, 1);
        // The squares were drawn in opposite directions, but neither contains the other, so both
        // get depth 1 and the same direction.
        EXPECT_EQ(ContourDirection(c), kOrientPositive);
    }
}

TEST_F(ContainTreeTest, NullAndEmpty) {
    EXPECT_EQ(PHandleOrientByNesting(nullptr), nullptr);
    PHandle* empty = PHandleNew();
    // A path without contours is returned as it is, and null gives null.
    EXPECT_EQ(PHandleOrientByNesting(empty), empty);
    EXPECT_EQ(empty->contours, nullptr);
}

TEST_F(ContainTreeTest, TreeShape) {
    PHandle* ph = PathOf({Square(2, 2, 3), Square(20, 20, 3), Square(0, 0, 10)});
    ContainTreeNode* root = NestTreeBuild(ph);
    ASSERT_NE(root->firstChild, nullptr);
    // The large square encloses the small one added before it.
    int top = 0;
    for (ContainTreeNode* n = root->firstChild; n; n = n->next) {
        ++top;
        EXPECT_EQ(n->parent, root);
        // Nth(ph, 0) is the large square and Nth(ph, 2) the small one added first. The loop
        // searches for it, so the test does not depend on the order of siblings.
        if (n->contour == Nth(ph, 0)) {
            ASSERT_NE(n->firstChild, nullptr);
            EXPECT_EQ(n->firstChild->contour, Nth(ph, 2));
            EXPECT_EQ(n->firstChild->parent, n);
        }
    }
    EXPECT_EQ(top, 2);
    // NestTreeBuild leaves the tree alive for its caller, so it has to be freed here.
    NestTreeFree();
    EXPECT_EQ(PathState().liveTreeNodes, 0);
}

TEST_F(ContainTreeTest, DeepTreesAreFreedWithoutRecursion) {
    // A chain of 20,000 nodes, each the only child of the one before, plus
    // long sibling runs: freeing walks them iteratively.
    ContainTreeNode* root = ContainTreeNodeNew(nullptr);
    ContainTreeNode* cur = root;
    for (int i = 0; i < 20000; ++i) {
        ContainTreeNode* child = ContainTreeNodeNew(nullptr);
        child->parent = cur;
        cur->firstChild = child;
        ContainTreeNode* sibling = ContainTreeNodeNew(nullptr);
        // The sibling is a leaf beside the child that carries the chain on, so freeing must follow
        // both next and firstChild.
        child->next = sibling;
        sibling->prev = child;
        cur = child;
    }
    // The root plus two nodes for each of 20,000 rounds makes 40,001.
    EXPECT_EQ(PathState().liveTreeNodes, 40001);
    ContainTreeNodeFree(root);
    EXPECT_EQ(PathState().liveTreeNodes, 0);
}

}  // namespace
}  // namespace iw::test
