#pragma once
// PasteBd: the application's paste board as the element commands see it.
// It holds the document that the last copy put on the clipboard (here: the
// elements of its layers, in order) and answers whether it can paste.
//
// This is the part the envelope commands use; clipboard formats, delayed
// rendering and the exchange with other programs come with the clipboard
// subsystem.

#include <vector>

#include "Core/Object/Object.h"

namespace iw {

class Element;

class PasteBd {
public:
    // The application board's "Pasteboard" value.
    static PasteBd& Get();

    // Replaces the clipboard's contents by clones of the elements.
    void PutElements(const std::vector<Element*>& elements);
    // The elements of the clipboard document's layers (owned by the board).
    const std::vector<OPtr<Element>>& LayerElements() const { return elements_; }
    // The aide's answer: the clipboard holds something to paste.
    bool AideCall() const { return !elements_.empty(); }
    void Clear() { elements_.clear(); }

private:
    std::vector<OPtr<Element>> elements_;
};

}  // namespace iw
