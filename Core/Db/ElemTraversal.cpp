#include "Core/Db/ElemTraversal.h"

#include "Core/Db/Element.h"
#include "Core/Object/ExceptionRec.h"

namespace iw {

void ElemTraversal::Push(Element* element) {
    if (depth >= kTraverseMaxDepth)
        Raise(err::kTraversalStack);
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
    if (phase == kPhaseContents && (!(flags & kTraverseContents) || depth >= depthLimit))
        phase = kPhaseMembers;
    if (phase == kPhaseMembers && (!(flags & kTraverseMembers) || depth >= depthLimit))
        phase = kPhaseTiles;
    if (phase == kPhaseTiles && (!(flags & kTraverseTiles) || depth >= depthLimit))
        phase = kPhaseEnvelopeSource;
}

bool TraversalFinds(Element* root, const Element* target, uint32_t flags) {
    ElemTraversal t(flags);
    t.Push(root);
    while (t.depth > 0)
        if (t.current->TraverseStep(t) && t.current == target)
            return true;
    return false;
}

}  // namespace iw
