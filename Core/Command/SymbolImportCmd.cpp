#include "Core/Command/SymbolImportCmd.h"

#include <memory>
#include <utility>
#include <vector>

#include "Core/Command/ElementCmd.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Db/AddressSet.h"
#include "Core/Db/Block.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/MList.h"
#include "Core/Object/Tag.h"
#include "symbols/SymbolFiles.h"

namespace iw {

namespace symbol_import_detail {

constexpr int32_t kImportSymbolsName = 54;

// What one import adds: each item with the library it goes into, in the
// order of insertion, and the layers made for master pages. Everything is
// made when the step is built (a command under construction can use the
// copies in its later steps); do and redo only put it in, undo takes it
// out, so the target is untouched until the command runs.
class ImportSymbolsStep final : public SymbolSubCommand {
public:
    ImportSymbolsStep(DocMan* target, const std::vector<SymbolClass*>& items, Block* sourceBlock, DocMan* source)
        : sourceBlock_(sourceBlock), source_(source) {
        Block* block = target ? target->AccessBlock() : nullptr;
        root_ = OPtr<SymbolLibrary>(block ? ObjectCast<SymbolLibrary>(block->GetSymbolLibrary()) : nullptr);
        if (root_)
            Build(target, block, items);
    }

    // The copy made for the item, or null.
    SymbolClass* CopyOf(SymbolClass* item) const { return item ? cache_.Find(item) : nullptr; }

    void Do(DocMan* document) override {
        if (root_ && !dateBefore_)
            dateBefore_ = OPtr<Object>(root_->GetModified());
        for (const OPtr<Layer>& layer : layers_)
            InsertCreatedLayer(document, layer.get());
        for (auto& [library, item] : added_) {
            library->AppendItem(item.get());
            if (auto* symbol = ObjectCast<SymbolClass>(item.get()))
                symbol->AttachToDocument(document);
        }
        if (root_ && dateAfter_)
            root_->SetModified(dateAfter_.get());
        else if (root_)
            dateAfter_ = OPtr<Object>(root_->GetModified());
    }

    void Undo(DocMan* document) override {
        for (auto it = added_.rbegin(); it != added_.rend(); ++it) {
            auto& [library, item] = *it;
            if (auto* symbol = ObjectCast<SymbolClass>(item.get()))
                symbol->DetachFromDocument(document);
            library->Remove(item.get());
        }
        for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
            RemoveCreatedLayer(document, it->get());
        if (root_ && dateBefore_)
            root_->SetModified(dateBefore_.get());
    }

private:
    static Object* NameOf(Object* item) {
        if (auto* symbol = ObjectCast<SymbolClass>(item))
            return symbol->GetName();
        if (auto* library = ObjectCast<SymbolLibrary>(item))
            return library->GetName();
        return nullptr;
    }

    // The names the step will add, which the library does not hold yet.
    std::vector<const Object*> PendingNames() const {
        std::vector<const Object*> names;
        for (const auto& entry : added_)
            if (Object* name = NameOf(entry.second.get()))
                names.push_back(name);
        return names;
    }

    bool Taken(const Object* name) const {
        if (SymbolLibrary::FindByName(root_.get(), name, true))
            return true;
        for (const Object* pending : PendingNames())
            if (CompareObjects(pending, name) == 0)
                return true;
        return false;
    }

    // The folder of the target standing for the folders above the item in
    // its source: an existing one of that name, or one this step adds.
    SymbolLibrary* FolderFor(SymbolClass* item) {
        std::vector<SymbolLibrary*> chain;
        AddressSet seen;
        for (auto* up = ObjectCast<SymbolLibrary>(item->GetLibrary()); up && up->GetParent() && seen.Insert(up);
             up = ObjectCast<SymbolLibrary>(up->GetParent()))
            chain.push_back(up);
        SymbolLibrary* folder = root_.get();
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            Object* name = (*it)->GetName();
            auto* found = ObjectCast<SymbolLibrary>(SymbolLibrary::FindByName(folder, name, false));
            for (const auto& [library, added] : added_)
                if (auto* made = ObjectCast<SymbolLibrary>(added.get());
                    !found && made && library.get() == folder && CompareObjects(made->GetName(), name) == 0)
                    found = made;
            if (!found) {
                const std::vector<const Object*> pending = PendingNames();
                OPtr<Object> free = SymbolLibrary::MakeCopyName(root_.get(), name, true, &pending);
                OPtr<SymbolLibrary> made(NewSymbolLibrary(free.get()));
                added_.emplace_back(OPtr<SymbolLibrary>(folder), OPtr<Object>(made.get()));
                found = made.get();
            }
            folder = found;
        }
        return folder;
    }

    // A master page's artwork goes onto the layers of the same names: the
    // source's layers the target lacks are made (empty, the guides and
    // pages layers excepted) before the copies, which find them through
    // the cache.
    void AddMasterPageLayers(DocMan* document) {
        MList* layers = sourceBlock_ ? sourceBlock_->GetLayerList() : source_ ? source_->GetLayers() : nullptr;
        for (int32_t i = 0; layers && i < layers->Count(); ++i) {
            auto* layer = ObjectCast<Layer>(layers->At(i));
            if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer() || ObjectNameText(layer->GetName()).empty() ||
                FindLayerNamed(document, layer->GetName()))
                continue;
            bool pending = false;
            for (const OPtr<Layer>& made : layers_)
                pending = pending || ObjectNameText(made->GetName()) == ObjectNameText(layer->GetName());
            if (pending)
                continue;
            OPtr<Object> name(layer->GetName()->Clone());
            OPtr<Layer> made(NewLayer(static_cast<uint16_t>(layer->GetLayerFlags() & ~(kLayerPages | kLayerGuides)),
                                      name.get()));
            layers_.push_back(made);
            cache_.newLayers.push_back(made.get());
        }
    }

    void Build(DocMan* document, Block* block, const std::vector<SymbolClass*>& chosen) {
        for (SymbolClass* item : chosen)
            if (item && item->IsKindOf(classid::kMasterPageSymbolClass)) {
                AddMasterPageLayers(document);
                break;
            }
        for (SymbolClass* item : WithUsedSymbols(chosen)) {
            SymbolLibrary* folder = FolderFor(item);
            SymbolClass* copy = Instantiate(item, cache_, sourceBlock_, block, source_, document);
            if (!copy || copy->GetLibrary())
                continue;
            if (Taken(copy->GetName())) {
                const std::vector<const Object*> pending = PendingNames();
                OPtr<Object> name = SymbolLibrary::MakeCopyName(root_.get(), copy->GetName(), false, &pending);
                TagValue value;
                value.SetObject(name.get());
                copy->PutTag(tag::kName, &value);
            }
            added_.emplace_back(OPtr<SymbolLibrary>(folder), OPtr<Object>(copy));
        }
    }

    Block* sourceBlock_;   // plain: the source stays open while the step is built
    DocMan* source_;
    OPtr<SymbolLibrary> root_;
    InstantiateCache cache_;
    OPtr<Object> dateBefore_, dateAfter_;
    std::vector<std::pair<OPtr<SymbolLibrary>, OPtr<Object>>> added_;
    std::vector<OPtr<Layer>> layers_;
};

}  // namespace symbol_import_detail

std::vector<SymbolClass*> AppendImportSymbols(SymbolCmd* command, DocMan* target,
                                              const std::vector<SymbolClass*>& items, Block* sourceBlock,
                                              DocMan* source) {
    using namespace symbol_import_detail;
    std::vector<SymbolClass*> copies;
    if (!command || !target || items.empty() || !target->AccessBlock())
        return copies;
    auto step = std::make_shared<ImportSymbolsStep>(target, items, sourceBlock, source);
    for (SymbolClass* item : items)
        copies.push_back(step->CopyOf(item));
    command->AppendSubCommand(std::move(step));
    return copies;
}

void ImportSymbolsCmd(DocMan* target, const std::vector<SymbolClass*>& items, Block* sourceBlock,
                      DocMan* source) {
    using namespace symbol_import_detail;
    if (!target || items.empty() || !target->AccessBlock())
        return;
    OPtr<SymbolCmd> command(SymbolCmd::Create(target, GetCommandName(kImportSymbolsName)));
    AppendImportSymbols(command.get(), target, items, sourceBlock, source);
    target->DoCommand(command.get());
}

}  // namespace iw
