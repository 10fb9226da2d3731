/*
 * Runs the depth-first element walk on an explicit stack and keeps the marks that stop recursive
 * walks from re-entering contents. The element at work lives in current, childIndex and phase;
 * Push parks these in saved and Pop restores them, so a parent resumes where it stopped.
 * ContentsEntry pushes a mark onto a per-walk list in runtime state and takes it off in its
 * destructor, so entries of one walk must end in reverse order of their creation.
 */
#include "Core/Db/ElemTraversal.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"

namespace iw {

void ElemTraversal::Push(Element* element) {
    if (depth >= kTraverseMaxDepth)
        Raise(err::kTraversalStack);
    // The element at depth d is parked in saved[d], so slot 0 stays unused. The check above keeps
    // d at 29 or less, the last slot.
    if (depth > 0)
        saved[depth] = Saved{current, childIndex, phase};
    ++depth;
    current = element;
    phase = kPhaseEntered;
    childIndex = kChildNotStarted;
}

void ElemTraversal::Pop() {
    if (depth <= 0)
        Raise(err::kTraversalStack);
    --depth;
    if (depth >= 1) {
        current = saved[depth].element;
        childIndex = saved[depth].childIndex;
        phase = saved[depth].phase;
    }
}

void ElemTraversal::NextPhase() {
    ++phase;
    childIndex = kChildNotStarted;
    if (phase == kPhaseVisit && depth == 1 && (flags & kTraverseSkipRoot))
        phase = kPhaseContents;
    // The tests run in phase order so that one call can skip several unwanted phases: with only
    // kTraverseTiles set, leaving phase 1 passes 2 and 3 and stops at 4. Phases from 5 on are not
    // filtered here.
    if (phase == kPhaseContents && (!(flags & kTraverseContents) || depth >= depthLimit))
        phase = kPhaseMembers;
    if (phase == kPhaseMembers && (!(flags & kTraverseMembers) || depth >= depthLimit))
        phase = kPhaseTiles;
    if (phase == kPhaseTiles && (!(flags & kTraverseTiles) || depth >= depthLimit))
        phase = kPhaseEnvelopeSource;
}

bool ElemTraversal::Holds(const Element* element) const {
    if (depth > 0 && current == element)
        return true;
    for (int16_t d = 1; d < depth; ++d)
        if (saved[d].element == element)
            return true;
    return false;
}

bool TraversalFinds(Element* root, const Element* target, uint32_t flags) {
    ElemTraversal t(flags);
    t.Push(root);
    while (t.depth > 0)
        if (t.current->TraverseStep(t) && t.current == target)
            return true;
    return false;
}

namespace {

// The contents each walk is inside, outermost first. Nesting is as deep as
// the document's contents, so a linear search is enough.
struct ContentsWalkState : RuntimeState {
    std::array<std::vector<const Element*>, static_cast<size_t>(ContentsWalk::kCount)> entered;
};

std::vector<const Element*>& EnteredBy(ContentsWalk walk) {
    return Runtime::Get().State<ContentsWalkState>().entered[static_cast<size_t>(walk)];
}

}  // namespace

ContentsEntry::ContentsEntry(ContentsWalk walk, const Element* contents) : walk_(walk) {
    entered_ = !Inside(walk, contents);
    if (entered_)
        EnteredBy(walk).push_back(contents);
}

bool ContentsEntry::Inside(ContentsWalk walk, const Element* contents) {
    const std::vector<const Element*>& entered = EnteredBy(walk);
    return std::find(entered.begin(), entered.end(), contents) != entered.end();
}

ContentsEntry::~ContentsEntry() {
    std::vector<const Element*>& entered = EnteredBy(walk_);
    // An entry that found its contents already marked pushed nothing, so it must not remove the
    // outer entry's mark.
    if (entered_ && !entered.empty())
        entered.pop_back();
}

}  // namespace iw
