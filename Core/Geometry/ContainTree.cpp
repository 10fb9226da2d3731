#include "Core/Geometry/ContainTree.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathState.h"
#include "Core/Geometry/Winding.h"

namespace iw {

namespace {

// The segments of a contour, at least one: what one relation costs is
// counted as the product of the two contours' segments.
int64_t NestSegments(const PContour* c) {
    return std::max<int64_t>(1, int64_t{c->nodeCount} - 1);
}

// A relation of two contours answered by the crossing searches of their
// segments, each of which is bounded on its own. The nesting's work is
// bounded too: each relation takes the product of the two contours'
// segments from work, and the nesting raises 47 when it runs out.
int NestRelation(const PContour* a, const PContour* b, int64_t& work) {
    work -= NestSegments(a) * NestSegments(b);
    if (work < 0) PHandleRaise(err::kRunaway);
    return ContourRelation(a, b, true);
}

TreePlace NestPlace(ContainTreeNode* node, ContainTreeNode* added, int64_t& work) {
    if (!node->contour) return TreePlace::Descend;
    int r = NestRelation(node->contour, added->contour, work);
    if (r == kRelTouchBoth) {
        // Touching in both senses: siblings when the new contour plainly lies
        // inside (or around) the parent, else the new one goes below.
        const ContainTreeNode* parent = node->parent;
        if (parent && parent->contour) {
            const int p = NestRelation(parent->contour, added->contour, work);
            r = (p == kRelBInside || p == kRelAInside) ? kRelApart : kRelBInside;
        } else {
            r = kRelBInside;
        }
    }
    switch (r) {
        case kRelIdentical:
        case kRelBInside:
        case kRelBInsideTouching:
            return TreePlace::Descend;
        case kRelAInside:
        case kRelAInsideTouching:
            return TreePlace::Enclose;
        default:
            return TreePlace::Sibling;
    }
}

}  // namespace

ContainTreeNode* ContainTreeNodeNew(PContour* contour) {
    ContainTreeNode* node = PathPoolNew<ContainTreeNode>();
    node->contour = contour;
    ++PathState().liveTreeNodes;
    return node;
}

void ContainTreeNodeFree(ContainTreeNode* node) {
    std::vector<ContainTreeNode*> pending;
    if (node) pending.push_back(node);
    while (!pending.empty()) {
        ContainTreeNode* n = pending.back();
        pending.pop_back();
        if (n->firstChild) pending.push_back(n->firstChild);
        if (n->next) pending.push_back(n->next);
        PathPoolFree(n);
        --PathState().liveTreeNodes;
    }
}

bool ContainTreeInsertWith(ContainTreeNode* start, ContainTreeNode* added, const TreeClassifier& classify) {
    // An enclosing node sets off three further insertions: the enclosed node
    // below the new one, the new one from where the enclosed node stood, and
    // each detached following sibling from that same place. They run in that
    // order from an explicit stack (pushed in reverse), so a long chain of
    // enclosures cannot overflow the call stack. The answer is that of the
    // insertion of the caller's node, which the second of the three carries
    // on; the others only rearrange the tree.
    struct Insertion {
        ContainTreeNode* start;
        ContainTreeNode* added;
        bool answers;  // its outcome is the caller's answer
    };
    std::vector<Insertion> pending{{start, added, true}};
    bool placed = false;
    while (!pending.empty()) {
        const Insertion job = pending.back();
        pending.pop_back();
        ContainTreeNode* node = job.start;
        ContainTreeNode* const adding = job.added;
        for (bool walking = true; walking;) {
            switch (classify(node, adding)) {
                case TreePlace::Skip:
                    if (job.answers) placed = false;
                    walking = false;
                    break;
                case TreePlace::Descend:
                    if (node->firstChild) {
                        node = node->firstChild;
                        continue;
                    }
                    node->firstChild = adding;
                    adding->parent = node;
                    if (job.answers) placed = true;
                    walking = false;
                    break;
                case TreePlace::Sibling:
                    if (node->next) {
                        node = node->next;
                        continue;
                    }
                    node->next = adding;
                    adding->prev = node;
                    adding->parent = node->parent;
                    if (job.answers) placed = true;
                    walking = false;
                    break;
                case TreePlace::Enclose: {
                    ContainTreeNode* before = node->prev;
                    ContainTreeNode* parent = node->parent;
                    if (before) before->next = nullptr;
                    else if (parent) parent->firstChild = nullptr;
                    ContainTreeNode* const from = before ? before : parent;
                    const size_t firstFollowing = pending.size();
                    for (ContainTreeNode* d = node; d;) {
                        ContainTreeNode* following = d->next;
                        d->next = d->prev = d->parent = nullptr;
                        if (d != node) pending.push_back({from, d, false});
                        d = following;
                    }
                    // The following siblings were pushed in list order; the
                    // first of them must run first, so it goes on top.
                    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstFollowing), pending.end());
                    pending.push_back({from, adding, job.answers});
                    pending.push_back({adding, node, false});
                    walking = false;
                    break;
                }
            }
        }
    }
    return placed;
}

void NestTreeFree() {
    PathLibraryState& st = PathState();
    ContainTreeNodeFree(st.nestTree);
    st.nestTree = nullptr;
}

int64_t NestTreeWork(const PHandle* ph) {
    int64_t segments = 0;
    if (ph) {
        for (const PContour* c = ph->contours; c; c = c->next) segments += NestSegments(c);
    }
    // Products of 32-bit counts; far beyond any path's before it overflows.
    segments = std::min<int64_t>(segments, int64_t{1} << 28);
    return kNestWorkPerSquare * segments * segments + kNestWorkBase;
}

void NestTreeInsert(ContainTreeNode* start, ContainTreeNode* added, int64_t& work) {
    ContainTreeInsertWith(start, added,
                          [&work](ContainTreeNode* node, ContainTreeNode* adding) { return NestPlace(node, adding, work); });
}

ContainTreeNode* NestTreeBuild(PHandle* ph) {
    NestTreeFree();
    ContainTreeNode* root = ContainTreeNodeNew(nullptr);
    PathState().nestTree = root;
    if (!ph) return root;
    int64_t work = NestTreeWork(ph);
    // Every node made, so that a nesting that raises frees each of them
    // once, wherever the insertion left it (some may be out of the tree).
    std::vector<ContainTreeNode*> made{root};
    size_t contours = 0;
    for (const PContour* c = ph->contours; c; c = c->next) ++contours;
    made.reserve(contours + 1);
    try {
        for (PContour* c = ph->contours; c; c = c->next) {
            ContainTreeNode* node = ContainTreeNodeNew(c);
            made.push_back(node);
            NestTreeInsert(root->firstChild ? root->firstChild : root, node, work);
        }
    } catch (...) {
        PathState().nestTree = nullptr;
        for (ContainTreeNode* n : made) {
            n->firstChild = n->next = nullptr;
            ContainTreeNodeFree(n);
        }
        throw;
    }
    return root;
}

PHandle* PHandleOrientByNesting(PHandle* ph) {
    if (ph) {
        PHandleCheckLive(ph);
        for (PContour* c = ph->contours; c; c = c->next) {
            c->reversed = 0;
            if (ContourDirection(c) == kOrientNegative) {
                ContourReverse(c);
                c->reversed = 1;
            }
        }
    }
    ContainTreeNode* root = NestTreeBuild(ph);
    // Depth-first over the tree with an explicit stack of (node, depth).
    std::vector<std::pair<ContainTreeNode*, int>> pending;
    if (root->firstChild) pending.emplace_back(root->firstChild, 1);
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (node->next) pending.emplace_back(node->next, depth);
        PContour* c = node->contour;
        const uint8_t flip = depth % 2 == 0 ? 1 : 0;
        if (flip) ContourReverse(c);
        c->reversed ^= flip;
        c->depth = static_cast<uint8_t>(depth);
        if (node->firstChild) pending.emplace_back(node->firstChild, depth + 1);
    }
    NestTreeFree();
    return ph;
}

}  // namespace iw
