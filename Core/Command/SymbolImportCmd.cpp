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

// What one import added: each item with the library it went into, in the
// order of insertion.
class ImportSymbolsStep final : public SymbolSubCommand {
public:
    ImportSymbolsStep(std::vector<SymbolClass*> items, Block* sourceBlock, DocMan* source)
        : sourceBlock_(sourceBlock), source_(source) {
        for (SymbolClass* item : items)
            items_.emplace_back(item);
    }

    void Do(DocMan* document) override {
        Block* block = document ? document->AccessBlock() : nullptr;
        root_ = OPtr<SymbolLibrary>(block ? ObjectCast<SymbolLibrary>(block->GetSymbolLibrary()) : nullptr);
        if (!root_)
            return;
        dateBefore_ = OPtr<Object>(root_->GetModified());
        try {
            Build(document, block);
        } catch (...) {
            Undo(document);
            added_.clear();
            layers_.clear();
            throw;
        }
        dateAfter_ = OPtr<Object>(root_->GetModified());
    }

    void Redo(DocMan* document) override {
        for (const OPtr<Layer>& layer : layers_)
            InsertCreatedLayer(document, layer.get());
        for (auto& [library, item] : added_) {
            library->AppendItem(item.get());
            if (auto* symbol = ObjectCast<SymbolClass>(item.get()))
                symbol->AttachToDocument(document);
        }
        if (root_ && dateAfter_)
            root_->SetModified(dateAfter_.get());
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
    void Add(SymbolLibrary* library, Object* item) {
        added_.emplace_back(OPtr<SymbolLibrary>(library), OPtr<Object>(item));
        library->AppendItem(item);
    }

    // The folder of the target standing for the folders above the item in
    // its source, made where missing.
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
            if (!found) {
                OPtr<Object> free = SymbolLibrary::MakeCopyName(root_.get(), name, true);
                OPtr<SymbolLibrary> made(NewSymbolLibrary(free.get()));
                Add(folder, made.get());
                found = made.get();
            }
            folder = found;
        }
        return folder;
    }

    // A master page's artwork goes onto the layers of the same names: the
    // source's layers the target lacks are made first (empty, the guides
    // and pages layers excepted).
    void AddMasterPageLayers(DocMan* document) {
        MList* layers = sourceBlock_ ? sourceBlock_->GetLayerList() : source_ ? source_->GetLayers() : nullptr;
        for (int32_t i = 0; layers && i < layers->Count(); ++i) {
            auto* layer = ObjectCast<Layer>(layers->At(i));
            if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer() || ObjectNameText(layer->GetName()).empty() ||
                FindLayerNamed(document, layer->GetName()))
                continue;
            OPtr<Object> name(layer->GetName()->Clone());
            OPtr<Layer> made(NewLayer(static_cast<uint16_t>(layer->GetLayerFlags() & ~(kLayerPages | kLayerGuides)),
                                      name.get()));
            InsertCreatedLayer(document, made.get());
            layers_.push_back(made);
        }
    }

    void Build(DocMan* document, Block* block) {
        std::vector<SymbolClass*> chosen;
        for (const OPtr<SymbolClass>& item : items_)
            chosen.push_back(item.get());
        for (SymbolClass* item : chosen)
            if (item && item->IsKindOf(classid::kMasterPageSymbolClass)) {
                AddMasterPageLayers(document);
                break;
            }
        InstantiateCache cache;
        for (SymbolClass* item : WithUsedSymbols(chosen)) {
            SymbolLibrary* folder = FolderFor(item);
            SymbolClass* copy = Instantiate(item, cache, sourceBlock_, block, source_, document);
            if (!copy || copy->GetLibrary())
                continue;
            if (SymbolLibrary::FindByName(root_.get(), copy->GetName(), true)) {
                OPtr<Object> name = SymbolLibrary::MakeCopyName(root_.get(), copy->GetName(), false);
                TagValue value;
                value.SetObject(name.get());
                copy->PutTag(tag::kName, &value);
            }
            Add(folder, copy);
            copy->AttachToDocument(document);
        }
    }

    std::vector<OPtr<SymbolClass>> items_;
    Block* sourceBlock_;   // plain: the source stays open while the import runs
    DocMan* source_;
    OPtr<SymbolLibrary> root_;
    OPtr<Object> dateBefore_, dateAfter_;
    std::vector<std::pair<OPtr<SymbolLibrary>, OPtr<Object>>> added_;
    std::vector<OPtr<Layer>> layers_;
};

}  // namespace symbol_import_detail

void ImportSymbolsCmd(DocMan* target, const std::vector<SymbolClass*>& items, Block* sourceBlock,
                      DocMan* source) {
    using namespace symbol_import_detail;
    if (!target || items.empty() || !target->AccessBlock())
        return;
    OPtr<SymbolCmd> command(SymbolCmd::Create(target, GetCommandName(kImportSymbolsName)));
    command->AppendSubCommand(std::make_shared<ImportSymbolsStep>(items, sourceBlock, source));
    target->DoCommand(command.get());
}

}  // namespace iw
