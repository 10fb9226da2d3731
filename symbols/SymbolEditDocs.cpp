#include "symbols/SymbolEditDocs.h"

#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"

#include <utility>
#include <vector>

#include "Core/Db/Symbols.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace symbol_edit_docs_detail {

struct EditDocsState : RuntimeState {
    SymbolEditDocMaker maker = nullptr;
    // The symbol (not retained: the document retains what it edits) and
    // its edit document.
    std::vector<std::pair<SymbolClass*, DocMan*>> open;
};

EditDocsState& TheState() {
    return Runtime::Get().State<EditDocsState>();
}

}  // namespace symbol_edit_docs_detail

void SetSymbolEditDocMaker(SymbolEditDocMaker maker) {
    symbol_edit_docs_detail::TheState().maker = maker;
}

bool HasSymbolEditDocMaker() {
    return symbol_edit_docs_detail::TheState().maker != nullptr;
}

DocMan* GetEditDocMan(SymbolClass* symbol, int32_t flags) {
    auto& state = symbol_edit_docs_detail::TheState();
    if (!symbol)
        return nullptr;
    // A master page is edited in its own document, which always exists:
    // it is shown in its window (only an open one with flags bit 0).
    if (auto* master = ObjectCast<MasterPageSymbolClass>(symbol)) {
        MasterPageDocMan* docMan = master->GetDocMan();
        if (!docMan || ((flags & 1) && !docMan->GetEditWindow()))
            return nullptr;
        if (!(flags & 1))
            docMan->ShowEditWindow();
        return docMan;
    }
    // A real editing document is held by its symbol until it closes.
    if (DocMan* open = symbol->CurrentEditDocMan())
        return open;
    for (const auto& [s, doc] : state.open)
        if (s == symbol)
            return doc;
    if ((flags & 1) || !state.maker)
        return nullptr;
    DocMan* made = state.maker(symbol);
    if (made && symbol->CurrentEditDocMan() != made)
        state.open.emplace_back(symbol, made);
    return made;
}

void ForgetEditDocMan(DocMan* document) {
    auto& open = symbol_edit_docs_detail::TheState().open;
    std::erase_if(open, [document](const auto& entry) { return entry.second == document; });
}

}  // namespace iw
