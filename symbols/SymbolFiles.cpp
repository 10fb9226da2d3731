/*
 * Turns a choice of symbols into a file by closing the list over what those symbols use, copying
 * it into a freshly made document and saving that document. The closure works on a growing list
 * that holds a symbol once, so symbols that use one another still end the walk. Copying rebuilds
 * the folder path above an item before instantiating it, with one cache shared by the whole batch.
 * The export needs its steps in order: content for the new document, then layers, then copies,
 * then the save. SymbolsOfTree goes the other way and flattens a library tree into a list.
 */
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
#include "Core/Db/EditUtilities.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Object/MList.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/MFile.h"
#include "Core/Object/Tag.h"

namespace iw {

namespace {

// Appends the symbols instanced in the artwork to the list, skipping ones already there, so the
// order of first meeting is kept. Null contents add nothing.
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

// The symbols used by a master page's artwork, on every layer it has
// artwork on.
void CollectMasterPageInstances(MasterPageSymbolClass* master, std::vector<SymbolClass*>& into) {
    // Artwork of a master page is reached through its own document, layer by layer, rather than
    // through GetContents. Without that document, or without a layer list, nothing is collected.
    MasterPageDocMan* docMan = master->GetDocMan();
    MList* layers = docMan ? docMan->GetLayers() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        MasterPageLayerElement* art = nullptr;
        if (!docMan->GetLayerSymbol(ObjectCast<Layer>(layers->At(i)), false, &art) || !art)
            continue;
        for (int32_t k = 0; k < art->ChildCount(); ++k)
            CollectInstancesOf(ObjectCast<Element>(art->GetChildren()->At(k)), into);
    }
}

// A new document taking master pages gets the source's named layers it
// lacks (empty), so that their artwork keeps its layers.
void AddLayersForMasterPages(const std::vector<SymbolClass*>& items, DocMan* source, DocMan* target) {
    // Nothing is added unless both documents exist and at least one item is a master page.
    if (!source || !target || std::none_of(items.begin(), items.end(), [](SymbolClass* item) {
            return item && item->IsKindOf(classid::kMasterPageSymbolClass);
        }))
        return;
    MList* layers = source->GetLayers();
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        // The target is searched again for each layer, so a name that occurs twice in the source
        // is made once. Guides, pages and unnamed layers are passed over.
        if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer() || ObjectNameText(layer->GetName()).empty() ||
            FindLayerNamed(target, layer->GetName()))
            continue;
        OPtr<Object> name(layer->GetName()->Clone());
        OPtr<Layer> made(NewLayer(static_cast<uint16_t>(layer->GetLayerFlags() & ~(kLayerPages | kLayerGuides)),
                                  name.get()));
        // Foreground layers go to the end of the layer list and the others to its start, which
        // keeps the two groups apart.
        target->InsertElement(made.get(), nullptr, made->IsForeground() ? kAppendIndex : 0);
    }
}

}  // namespace

std::vector<SymbolClass*> WithUsedSymbols(const std::vector<SymbolClass*>& chosen) {
    std::vector<SymbolClass*> items;
    for (SymbolClass* symbol : chosen)
        if (symbol && std::find(items.begin(), items.end(), symbol) == items.end())
            items.push_back(symbol);
    // The list grows while it is walked: nested symbols are walked too.
    for (size_t i = 0; i < items.size(); ++i) {
        // The collectors append to the vector being walked, which can move its storage. Hence the
        // loop goes by index and hands over the pointer, not a reference into the vector.
        if (auto* master = ObjectCast<MasterPageSymbolClass>(items[i]))
            CollectMasterPageInstances(master, items);
        else
            CollectInstancesOf(items[i]->GetContents(), items);
    }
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
        // Stops the climb if the parent links ever come back to a library already visited.
        AddressSet seen;
        for (auto* up = ObjectCast<SymbolLibrary>(item->GetLibrary()); up && up->GetParent() && seen.Insert(up);
             up = ObjectCast<SymbolLibrary>(up->GetParent()))
            chain.push_back(up);
        SymbolLibrary* folder = target;
        // Walks the chain backwards, outermost folder first. For an item in root/A/B the chain is
        // B, A, so A is found or made in the target and then B inside A.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            Object* name = (*it)->GetName();
            auto* found = ObjectCast<SymbolLibrary>(SymbolLibrary::FindByName(folder, name, false));
            if (!found) {
                OPtr<SymbolLibrary> made(NewSymbolLibrary(name));
                folder->AppendItem(made.get());
                // The raw pointer is used after the local owner has gone, so it relies on the
                // parent folder keeping the library it was just given.
                found = made.get();
            }
            folder = found;
        }
        SymbolClass* copy = Instantiate(item, cache, sourceBlock, targetBlock, document, otherDocument);
        // A copy that already sits in a library stays there and is not appended a second time.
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
            // The new document is current only while its content is made; the scope ends before
            // any copying starts.
            CurrentDocContextScope scope(made.get());
            binding->NewContent(false);
        }
        made->TakeContent(binding.get());
        Block* targetBlock = made->AccessBlock();
        auto* target = targetBlock ? ObjectCast<SymbolLibrary>(targetBlock->GetSymbolLibrary()) : nullptr;
        Block* sourceBlock = source ? source->AccessBlock() : nullptr;
        InstantiateCache cache;
        // The layers must be in place before the master pages that refer to them are copied.
        AddLayersForMasterPages(items, source, made.get());
        CopySymbolsInto(WithUsedSymbols(items), target, cache, sourceBlock, targetBlock, source, made.get());
        bool saved = false;
        {
            // The export flag covers the save alone and is down again before the document is
            // closed.
            ExportSave exporting;
            saved = made->SaveAs(file);
        }
        made->Close();
        return saved;
    } catch (const std::exception&) {
        // The source is untouched; the new document is closed and goes
        // with `made`.
        if (made) {
            // Closing may throw as well, and an exception leaving this handler would reach the
            // caller in place of the false result.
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
    // The set holds libraries only: a library met twice is walked once, while symbols are listed
    // as often as they are met. A null library gives an empty list.
    if (library && seen.Insert(library))
        stack.emplace_back(library, 0);
    while (!stack.empty()) {
        auto& [lib, index] = stack.back();
        if (index >= lib->Count()) {
            stack.pop_back();
            continue;
        }
        // The index is advanced before anything is pushed. Growing the stack can invalidate the
        // references lib and index, so neither may be touched after the emplace_back below.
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
