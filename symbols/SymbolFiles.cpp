#include "symbols/SymbolFiles.h"

#include <algorithm>
#include <exception>

#include "Core/Db/AddressSet.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentFiles.h"
#include "Core/Db/IWDoc.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MName.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/MFile.h"
#include "Core/Object/Tag.h"

namespace iw {

namespace {

void CollectInstancesOf(Element* contents, std::vector<SymbolClass*>& into) {
    if (!contents)
        return;
    ElemTraversal t(0x306, kTraverseNoLimit);
    t.Push(contents);
    while (t.depth > 0) {
        if (!t.current->TraverseStep(t))
            continue;
        auto* instance = ObjectCast<SymbolInstance>(t.current);
        SymbolClass* used = instance ? instance->GetSymbol() : nullptr;
        if (used && std::find(into.begin(), into.end(), used) == into.end())
            into.push_back(used);
    }
}

}  // namespace

std::vector<SymbolClass*> WithUsedSymbols(const std::vector<SymbolClass*>& chosen) {
    std::vector<SymbolClass*> items;
    for (SymbolClass* symbol : chosen)
        if (symbol && std::find(items.begin(), items.end(), symbol) == items.end())
            items.push_back(symbol);
    // The list grows while it is walked: nested symbols are walked too.
    for (size_t i = 0; i < items.size(); ++i)
        CollectInstancesOf(items[i]->GetContents(), items);
    return items;
}

void CopySymbolsInto(const std::vector<SymbolClass*>& items, SymbolLibrary* target, InstantiateCache& cache,
                     Block* sourceBlock, Block* targetBlock, DocMan* document, DocMan* otherDocument) {
    if (!target)
        return;
    for (SymbolClass* item : items) {
        // The folders above the item, innermost first (the root has no name
        // and is not re-created).
        std::vector<SymbolLibrary*> chain;
        AddressSet seen;
        for (auto* up = ObjectCast<SymbolLibrary>(item->GetLibrary()); up && up->GetParent() && seen.Insert(up);
             up = ObjectCast<SymbolLibrary>(up->GetParent()))
            chain.push_back(up);
        SymbolLibrary* folder = target;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            Object* name = (*it)->GetName();
            auto* found = ObjectCast<SymbolLibrary>(SymbolLibrary::FindByName(folder, name, false));
            if (!found) {
                OPtr<SymbolLibrary> made(NewSymbolLibrary(name));
                folder->AppendItem(made.get());
                found = made.get();
            }
            folder = found;
        }
        SymbolClass* copy = Instantiate(item, cache, sourceBlock, targetBlock, document, otherDocument);
        if (!copy || copy->GetLibrary())
            continue;
        folder->AppendItem(copy);
        if (otherDocument)
            copy->AttachToDocument(otherDocument);
    }
}

bool ExportSymbolsToFile(MFile* file, const std::vector<SymbolClass*>& items, DocMan* source) {
    if (!file || items.empty())
        return false;
    OPtr<DocMan> made;
    // The save is an export: the new document is not bound to the file
    // and the source's state is left alone. Cleared on every way out.
    struct ExportSave {
        ExportSave() { SetLibraryExport(true); }
        ~ExportSave() { SetLibraryExport(false); }
    };
    try {
        made = OPtr<DocMan>(DocMan::Create());
        if (!made)
            return false;
        // A new document's content (pages, layers, block) for the file,
        // made while the source stays the current document.
        OPtr<IWDoc> binding(IWDoc::Create(nullptr, file));
        binding->SetFormat(MNameIntern("DataTypeIPTC"));
        {
            CurrentDocContextScope scope(made.get());
            binding->NewContent(false);
        }
        made->TakeContent(binding.get());
        Block* targetBlock = made->AccessBlock();
        auto* target = targetBlock ? ObjectCast<SymbolLibrary>(targetBlock->GetSymbolLibrary()) : nullptr;
        Block* sourceBlock = source ? source->AccessBlock() : nullptr;
        InstantiateCache cache;
        CopySymbolsInto(WithUsedSymbols(items), target, cache, sourceBlock, targetBlock, source, made.get());
        bool saved = false;
        {
            ExportSave exporting;
            saved = made->SaveAs(file);
        }
        made->Close();
        return saved;
    } catch (const std::exception&) {
        // The source is untouched; the new document is closed and goes
        // with `made`.
        if (made) {
            try {
                made->Close();
            } catch (const std::exception&) {
            }
        }
        return false;
    }
}

std::vector<SymbolClass*> SymbolsOfTree(SymbolLibrary* library) {
    std::vector<SymbolClass*> out;
    AddressSet seen;
    // Depth first, in list order.
    std::vector<std::pair<SymbolLibrary*, int32_t>> stack;
    if (library && seen.Insert(library))
        stack.emplace_back(library, 0);
    while (!stack.empty()) {
        auto& [lib, index] = stack.back();
        if (index >= lib->Count()) {
            stack.pop_back();
            continue;
        }
        Object* item = lib->At(index++);
        if (auto* inner = ObjectCast<SymbolLibrary>(item)) {
            if (seen.Insert(inner))
                stack.emplace_back(inner, 0);
        } else if (auto* symbol = ObjectCast<SymbolClass>(item)) {
            out.push_back(symbol);
        }
    }
    return out;
}

}  // namespace iw
