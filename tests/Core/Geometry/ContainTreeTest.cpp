#include "Core/Geometry/ContainTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PathState.h"
#include "Core/Geometry/Winding.h"
#include "PathTestUtil.h"
#include "tests/support/SplitMix.h"

namespace iw::test {
namespace {

class ContainTreeTest : public PathLibraryTest {};

// Contours are pushed to the front: the list runs from the last added.
const PContour* Nth(PHandle* ph, int fromLast) {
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
    const int expectedDir[] = {kOrientPositive, kOrientNegative, kOrientPositive};
    for (int depth = 1; depth <= 3; ++depth) {
        const PContour* c = Nth(ph, depth - 1);
        EXPECT_EQ(c->depth, depth);
        EXPECT_EQ(ContourDirection(c), expectedDir[depth - 1]) << depth;
    }
    EXPECT_EQ(PathState().nestTree, nullptr);
    EXPECT_EQ(PathState().liveTreeNodes, 0);
}

TEST_F(ContainTreeTest, SeparateSquaresAreSiblings) {
    PHandle* ph = PathOf({Square(0, 0, 10, false), Square(20, 0, 10, true)});
    PHandleOrientByNesting(ph);
    for (const PContour* c = ph->contours; c; c = c->next) {
        EXPECT_EQ(c->depth, 1);
        EXPECT_EQ(ContourDirection(c), kOrientPositive);
    }
}

TEST_F(ContainTreeTest, NullAndEmpty) {
    EXPECT_EQ(PHandleOrientByNesting(nullptr), nullptr);
    PHandle* empty = PHandleNew();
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
        if (n->contour == Nth(ph, 0)) {
            ASSERT_NE(n->firstChild, nullptr);
            EXPECT_EQ(n->firstChild->contour, Nth(ph, 2));
            EXPECT_EQ(n->firstChild->parent, n);
        }
    }
    EXPECT_EQ(top, 2);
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
        child->next = sibling;
        sibling->prev = child;
        cur = child;
    }
    EXPECT_EQ(PathState().liveTreeNodes, 40001);
    ContainTreeNodeFree(root);
    EXPECT_EQ(PathState().liveTreeNodes, 0);
}


// Insertion with a classifier of closed intervals: a node whose interval
// lies inside the new one is enclosed, one around (or equal to) the new
// one is descended into, overlapping or apart ones are siblings. A new
// interval with a negative start is skipped. Nodes carry their interval
// by id; the root (id 0) surrounds everything.
struct CtreeSpan {
    int lo, hi;
};

class CtreeSpans {
public:
    explicit CtreeSpans(int count) : spans_(size_t(count) + 1, CtreeSpan{0, 0}) {
        for (int i = 0; i <= count; ++i) {
            nodes_.push_back(ContainTreeNodeNew(nullptr));
            ids_[nodes_.back()] = i;
        }
    }
    ~CtreeSpans() {
        // Every node is freed alone: trees under test may leave some out.
        for (ContainTreeNode* n : nodes_) {
            n->firstChild = n->next = nullptr;
            ContainTreeNodeFree(n);
        }
    }
    ContainTreeNode* operator[](int id) const { return nodes_[size_t(id)]; }
    void Set(int id, int lo, int hi) { spans_[size_t(id)] = {lo, hi}; }
    TreePlace Place(ContainTreeNode* node, ContainTreeNode* added) const {
        const CtreeSpan a = spans_[size_t(ids_.at(added))];
        if (a.lo < 0) return TreePlace::Skip;
        const int id = ids_.at(node);
        if (id == 0) return TreePlace::Descend;
        const CtreeSpan n = spans_[size_t(id)];
        if (n.lo <= a.lo && a.hi <= n.hi) return TreePlace::Descend;
        if (a.lo <= n.lo && n.hi <= a.hi) return TreePlace::Enclose;
        return TreePlace::Sibling;
    }
    TreeClassifier Classifier() const {
        return [this](ContainTreeNode* n, ContainTreeNode* a) { return Place(n, a); };
    }
    // The tree below the root as "id(children) id ...", with every link
    // (parent, previous sibling) checked against the walk.
    std::string Shape() const {
        std::string out;
        std::vector<std::pair<const ContainTreeNode*, bool>> pending;  // (node, closing)
        if (nodes_[0]->firstChild) pending.emplace_back(nodes_[0]->firstChild, false);
        while (!pending.empty()) {
            auto [n, closing] = pending.back();
            pending.pop_back();
            if (closing) {
                out += ")";
                continue;
            }
            const ContainTreeNode* parent = n->parent;
            EXPECT_TRUE(n->prev ? n->prev->next == n && n->prev->parent == parent : parent->firstChild == n);
            out += " " + std::to_string(ids_.at(n));
            if (n->next) pending.emplace_back(n->next, false);
            if (n->firstChild) {
                out += "(";
                pending.emplace_back(n, true);
                pending.emplace_back(n->firstChild, false);
            }
        }
        return out;
    }

private:
    std::vector<CtreeSpan> spans_;
    std::vector<ContainTreeNode*> nodes_;
    std::unordered_map<const ContainTreeNode*, int> ids_;
};

// The insertion as it stood when each enclosure recursed, kept to compare
// the stack-based walk with.
bool CtreeRecursiveInsert(ContainTreeNode* start, ContainTreeNode* added, const TreeClassifier& classify) {
    ContainTreeNode* node = start;
    for (;;) {
        switch (classify(node, added)) {
            case TreePlace::Skip:
                return false;
            case TreePlace::Descend:
                if (node->firstChild) {
                    node = node->firstChild;
                    continue;
                }
                node->firstChild = added;
                added->parent = node;
                return true;
            case TreePlace::Sibling:
                if (node->next) {
                    node = node->next;
                    continue;
                }
                node->next = added;
                added->prev = node;
                added->parent = node->parent;
                return true;
            case TreePlace::Enclose: {
                ContainTreeNode* before = node->prev;
                ContainTreeNode* parent = node->parent;
                if (before) before->next = nullptr;
                else if (parent) parent->firstChild = nullptr;
                std::vector<ContainTreeNode*> detached;
                for (ContainTreeNode* d = node; d;) {
                    ContainTreeNode* following = d->next;
                    d->next = d->prev = d->parent = nullptr;
                    detached.push_back(d);
                    d = following;
                }
                CtreeRecursiveInsert(added, node, classify);
                ContainTreeNode* from = before ? before : parent;
                const bool placed = CtreeRecursiveInsert(from, added, classify);
                for (size_t i = 1; i < detached.size(); ++i) CtreeRecursiveInsert(from, detached[i], classify);
                return placed;
            }
        }
    }
}

TEST_F(ContainTreeTest, InsertionGivesTheHandWorkedNestings) {
    // Intervals inserted in order from the root's first child (the root
    // while it has none); the expected trees are worked by hand.
    const struct {
        std::vector<CtreeSpan> spans;  // ids 1, 2, ...
        const char* shape;
        std::vector<bool> placed;
    } cases[] = {
        {{{0, 10}, {1, 2}, {3, 4}}, " 1( 2 3)", {true, true, true}},
        {{{1, 2}, {3, 4}, {0, 10}}, " 3( 1 2)", {true, true, true}},
        {{{3, 4}, {1, 2}, {5, 6}, {0, 5}}, " 4( 1 2) 3", {true, true, true, true}},
        {{{2, 3}, {1, 4}, {0, 5}}, " 3( 2( 1))", {true, true, true}},
        {{{0, 1}, {4, 5}, {2, 3}, {2, 9}}, " 1 4( 2 3)", {true, true, true, true}},
        {{{0, 5}, {0, 5}, {1, 2}}, " 1( 2( 3))", {true, true, true}},
        {{{0, 4}, {2, 6}, {3, 4}}, " 1( 3) 2", {true, true, true}},
        {{{1, 2}, {-1, 9}, {3, 4}}, " 1 3", {true, false, true}},
    };
    for (const auto& c : cases) {
        const int n = int(c.spans.size());
        CtreeSpans t(n);
        std::vector<bool> placed;
        for (int i = 1; i <= n; ++i) {
            t.Set(i, c.spans[size_t(i) - 1].lo, c.spans[size_t(i) - 1].hi);
            ContainTreeNode* start = t[0]->firstChild ? t[0]->firstChild : t[0];
            placed.push_back(ContainTreeInsertWith(start, t[i], t.Classifier()));
        }
        EXPECT_EQ(t.Shape(), c.shape);
        EXPECT_EQ(placed, c.placed);
    }
}

TEST_F(ContainTreeTest, InsertionMatchesTheRecursiveWalkOnSeededIntervals) {
    // Seeded intervals (nested, apart, overlapping, repeated, some skipped)
    // inserted into two trees, one by the recursive walk and one by the
    // stack-based one, from seeded starting nodes already in the tree.
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        SplitMix rng(seed);
        const int n = int(rng.Int(1, 24));
        CtreeSpans mine(n), theirs(n);
        std::vector<int> inTree{0};
        for (int i = 1; i <= n; ++i) {
            const int lo = int(rng.Int(rng.Int(0, 9) == 0 ? -1 : 0, 30));
            const int hi = std::max(lo, 0) + int(rng.Int(0, 30));
            mine.Set(i, lo, hi);
            theirs.Set(i, lo, hi);
            int from = inTree[size_t(rng.Int(0, int64_t(inTree.size()) - 1))];
            if (from == 0 && mine[0]->firstChild) from = -1;
            ContainTreeNode* a = from < 0 ? mine[0]->firstChild : mine[from];
            ContainTreeNode* b = from < 0 ? theirs[0]->firstChild : theirs[from];
            const bool placed = ContainTreeInsertWith(a, mine[i], mine.Classifier());
            ASSERT_EQ(placed, CtreeRecursiveInsert(b, theirs[i], theirs.Classifier())) << "seed " << seed;
            if (placed) inTree.push_back(i);
            ASSERT_EQ(mine.Shape(), theirs.Shape()) << "seed " << seed << ", interval " << i;
        }
    }
}

TEST_F(ContainTreeTest, LongChainsOfEnclosuresDoNotOverflowTheStack) {
    const int count = 100000;
    {
        // Intervals inserted innermost first: each encloses the tree so far.
        CtreeSpans t(count);
        for (int i = 1; i <= count; ++i) {
            t.Set(i, count - i, count + i);
            ContainTreeInsertWith(t[0]->firstChild ? t[0]->firstChild : t[0], t[i], t.Classifier());
        }
        int depth = 0;
        for (const ContainTreeNode* n = t[0]->firstChild; n; n = n->firstChild, ++depth)
            EXPECT_EQ(n->next, nullptr);
        EXPECT_EQ(depth, count);
    }
    {
        // A run of siblings, each around the ones after it, and a new
        // interval around them all entered at the last: every enclosure
        // moves on to the sibling before.
        CtreeSpans t(count + 1);
        for (int i = 1; i <= count; ++i) {
            t.Set(i, i, 2 * count - i);
            t[i]->parent = t[0];
            if (i == 1) t[0]->firstChild = t[i];
            else {
                t[i]->prev = t[i - 1];
                t[i - 1]->next = t[i];
            }
        }
        t.Set(count + 1, 0, 2 * count);
        EXPECT_TRUE(ContainTreeInsertWith(t[count], t[count + 1], t.Classifier()));
        ASSERT_EQ(t[0]->firstChild, t[count + 1]);
        EXPECT_EQ(t[count + 1]->next, nullptr);
        int depth = 0;
        for (const ContainTreeNode* n = t[count + 1]->firstChild; n; n = n->firstChild, ++depth) {
            EXPECT_EQ(n, t[depth + 1]);
            EXPECT_EQ(n->next, nullptr);
        }
        EXPECT_EQ(depth, count);
    }
}

// A loop of one curve and a triangle whose side runs along it (the boolean
// fuzz target's seed "nesting_each_inside_the_other"): each one's start
// lies inside the other and their crossing is not found, so each is taken
// to lie inside the other, and the insertion
// moved them below each other without end. The nesting's work runs out and
// it raises 47, its tree and nodes freed.
TEST_F(ContainTreeTest, RelationsThatDisagreeEndWithTheRunawayError) {
    auto build = [] {
        PHandle* ph = PHandleNew();
        PHandleMoveTo(ph, 0, 0);
        PHandleCurveTo(ph, 0x20000, 3840000, -0xF000, -256, 0, 0);
        PHandleMoveTo(ph, 0, 256);
        PHandleLineTo(ph, 0x1F0000, -0x10000);
        PHandleLineTo(ph, -0xF0000, -0xF0000);
        PHandleClosePath(ph);
        return ph;
    };
    PHandle* ph = build();
    ASSERT_EQ(ph->contourCount, 2);
    const PContour* a = ph->contours;
    const PContour* b = a->next;
    EXPECT_EQ(ContourRelation(a, b, true), kRelAInside);
    EXPECT_EQ(ContourRelation(b, a, true), kRelAInside) << "each inside the other";
    try {
        PHandleOrientByNesting(ph);
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kRunaway);
    }
    EXPECT_EQ(PathState().nestTree, nullptr);
    EXPECT_EQ(PathState().liveTreeNodes, 0) << "every node freed, those out of the tree too";
    try {
        NestTreeBuild(build());
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kRunaway);
    }
    EXPECT_EQ(PathState().liveTreeNodes, 0);
    // The library goes on.
    PHandle* sound = PathOf({Square(0, 0, 10, true), Square(3, 3, 4, true)});
    PHandleOrientByNesting(sound);
    EXPECT_EQ(Nth(sound, 0)->depth, 2);
}

// Many contours nest within the work: rings of circles with squares between
// them, entered in seeded orders (enclosing contours after the ones they
// enclose, so that siblings move), each at its depth.
TEST_F(ContainTreeTest, ManyNestedContoursStayWithinTheirWork) {
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        SplitMix rng(seed);
        struct Shape {
            bool circle;
            double x, y, size;
            int depth;
        };
        std::vector<Shape> shapes;
        const int rings = 16;
        for (int r = 1; r <= rings; ++r) shapes.push_back({true, 0, 0, 20.0 * r, rings - r + 1});
        // Squares in the annulus between rings r and r + 1 (inside ring r + 1
        // only), and inside the innermost ring.
        for (int i = 0; i < 120; ++i) {
            const int r = int(rng.Int(0, rings - 1));
            const double radius = 20.0 * r + 10;
            const double angle = rng.Real(0, 6.283185307179586);
            shapes.push_back({false, radius * std::cos(angle) - 1, radius * std::sin(angle) - 1, 2, rings - r + 1});
        }
        for (size_t i = shapes.size() - 1; i > 0; --i) std::swap(shapes[i], shapes[size_t(rng.Int(0, int64_t(i)))]);
        PHandle* ph = PHandleNew();
        for (const Shape& s : shapes) {
            if (s.circle) AddCircle(ph, s.x, s.y, s.size, rng.Int(0, 1) == 0);
            else AddPolygon(ph, Square(s.x, s.y, s.size, rng.Int(0, 1) == 0));
        }
        PHandleOrientByNesting(ph);
        // Contours run from the last added.
        const PContour* c = ph->contours;
        for (size_t i = shapes.size(); i-- > 0; c = c->next) {
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->depth, shapes[i].depth) << "seed " << seed << ", shape " << i;
            EXPECT_EQ(ContourDirection(c), shapes[i].depth % 2 ? kOrientPositive : kOrientNegative);
        }
        EXPECT_EQ(PathState().liveTreeNodes, 0);
    }
}

}  // namespace
}  // namespace iw::test
