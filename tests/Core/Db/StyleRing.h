#pragma once
// The ring of lists that depend on a style, as the tests of styles read it.

#include <vector>

#include "Core/Props/PropLst.h"

namespace iw::test {

// The ring of the style from its head, or empty when it is broken (a
// member whose links or parent disagree).
inline std::vector<PropLst*> StyleRing(StylePropLst* style) {
    std::vector<PropLst*> ring;
    PropLst* head = style->GetDependents();
    for (PropLst* list = head; list;) {
        PropLst* next = list->GetNextDependent();
        if (list->GetParent() != style || !next || next->GetPrevDependent() != list || ring.size() > 100000)
            return {};
        ring.push_back(list);
        list = next;
        if (list == head)
            break;
    }
    return ring;
}

}  // namespace iw::test
