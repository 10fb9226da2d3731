#pragma once
// The aide of a page made the one way every page makes it: bound to the
// page and initialised under its class id; an error during the
// initialisation frees the aide and passes on.

#include <cstdint>

namespace iw {

template <class Aide, class Page>
Aide* MakePageAide(Page* page, int32_t aideClassId) {
    auto* aide = new Aide();
    try {
        aide->SetManager(page);
        aide->InitAide(aideClassId);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

}  // namespace iw
