/*
 * Keeps the application's single paste board; new clones are completed before they replace the old
 * contents.
 */
#include "Win/Code/PasteBd.h"

#include "Core/Db/Element.h"

namespace iw {

PasteBd& PasteBd::Get() {
    static PasteBd board;
    return board;
}

void PasteBd::PutElements(const std::vector<Element*>& elements) {
    std::vector<OPtr<Element>> copies;
    for (Element* e : elements)
        copies.emplace_back(static_cast<Element*>(e->Clone()));
    elements_ = std::move(copies);
}

}  // namespace iw
