#include "Core/Command/Paster.h"

#include <string>
#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Command/ElementCmd.h"

namespace iw {

IW_REGISTER_CLASS(Paster);

namespace paster_detail {

constexpr int32_t kPasteColors = 1;
constexpr int32_t kPasteDashPatterns = 2;
constexpr int32_t kPasteElements = 8;

// The entries of the source list the target list has no equal of join the
// target's end; they are recorded in added.
void MergeEqualFree(DocMan* document, MList* target, MList* source, List* added) {
    for (int32_t i = 0; target && source && i < source->Count(); ++i) {
        Object* entry = source->At(i);
        bool known = false;
        for (int32_t k = 0; !known && k < target->Count(); ++k)
            known = target->At(k) == entry || CompareObjects(target->At(k), entry) == 0;
        if (!known) {
            document->AddToBlockList(target, entry, kAppendIndex);
            added->Append(entry);
        }
    }
}

void AddAgain(DocMan* document, MList* target, List* added) {
    for (int32_t i = 0; target && added && i < added->Count(); ++i)
        if (target->IndexOf(added->At(i)) < 0)
            document->AddToBlockList(target, added->At(i), kAppendIndex);
}

void TakeOut(DocMan* document, MList* target, List* added) {
    for (int32_t i = added ? added->Count() - 1 : -1; target && i >= 0; --i)
        if (target->IndexOf(added->At(i)) >= 0)
            document->RemoveFromBlockList(target, added->At(i));
}
constexpr int32_t kSkipOtherMasterPages = 32;

// The elements of the created layers and the pasted elements go back in
// their parents at the end, as the first paste left them.
void ReinsertAtEnd(DocMan* document, Element* element) {
    if (Element* parent = element->GetParentElement())
        document->InsertElement(element, parent, kAppendIndex);
}

}  // namespace paster_detail

Paster::~Paster() = default;

void Paster::Init(DocMan* document, Block* source, Element* target, const TransformRecord& transform,
                  Object* watcher, bool keepLayers, int32_t flags) {
    Object::Init(classid::kPaster);
    source_ = OPtr<Block>(source);
    document_ = document;
    target_ = OPtr<Element>(target);
    watcher_ = OPtr<Object>(watcher);
    transform_ = transform;
    keepLayers_ = keepLayers;
    flags_ = flags;
}

Paster* NewPaster(DocMan* document, Block* source, Element* target, const TransformRecord& transform,
                  Object* watcher, bool keepLayers, int32_t flags) {
    NewGuard<Paster> paster(NewObject<Paster>());
    paster->Init(document, source, target, transform, watcher, keepLayers, flags);
    return paster.Hand();
}

Element* Paster::TargetFor(Element* sourceLayer) {
    if (target_)
        return target_.get();
    Layer* fallback = document_->GetDefaultLayer();
    if (!keepLayers_)
        return fallback;
    auto* layer = ObjectCast<Layer>(sourceLayer);
    Object* name = layer ? layer->GetName() : nullptr;
    const std::string text = ObjectNameText(name);
    if (text.empty())
        return fallback;
    if (Layer* found = FindLayerNamed(document_, name))
        return found;
    OPtr<Object> own(name->Clone());
    OPtr<Layer> made(NewLayer(kLayerVisible | kLayerForeground, own.get()));
    InsertCreatedLayer(document_, made.get());
    layers_->Append(made.get());
    return made.get();
}

void Paster::FirstPaste() {
    using namespace paster_detail;
    Block* targetBlock = document_->AccessBlock();
    MList* targetColors = targetBlock ? targetBlock->GetColorList() : nullptr;
    const int32_t colorsBefore = targetColors ? targetColors->Count() : 0;
    MList* targetStyles = targetBlock ? targetBlock->GetStyleList() : nullptr;
    const int32_t stylesBefore = targetStyles ? targetStyles->Count() : 0;
    Object* libraryBefore = targetBlock ? targetBlock->PeekSymbolLibrary() : nullptr;
    const int32_t symbolsBefore = libraryBefore ? static_cast<MList*>(libraryBefore)->Count() : 0;
    styles_ = NewList(classid::kObject);
    symbols_ = NewList(classid::kObject);
    colors_ = NewList(classid::kObject);
    pasted_ = NewList(classid::kElement);
    layers_ = NewList(classid::kLayer);
    dashes_ = NewList(classid::kObject);
    CurrentDocContextScope scope(document_);
    if ((flags_ & kPasteDashPatterns) && targetBlock)
        MergeEqualFree(document_, targetBlock->GetDashPatterns(), source_->GetDashPatterns(), dashes_.get());
    if ((flags_ & kPasteColors) && source_->GetColorList())
        for (int32_t i = 0; i < source_->GetColorList()->Count(); ++i)
            OPtr<Object> kept(CloneIfAttributed(source_->GetColorList()->At(i), document_, targetBlock, nullptr,
                                                document_));
    if (flags_ & kPasteElements) {
        MList* layers = source_->GetLayers();
        for (int32_t i = 0; layers && i < layers->Count(); ++i) {
            auto* layer = ObjectCast<Layer>(layers->At(i));
            if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer())
                continue;
            Element* target = TargetFor(layer);
            for (int16_t k = 0; k < layer->GetCount(); ++k) {
                Element* element = layer->GetElem(k);
                if (element->IsKindOf(classid::kMasterPageLayerInstance))
                    continue;
                (void)kSkipOtherMasterPages;  // master-page documents come with master pages
                OPtr<Element> copy(
                    ObjectCast<Element>(CloneIfAttributed(element, document_, targetBlock, nullptr, document_)));
                if (!copy)
                    continue;
                if (target->IsKindOf(classid::kGroup) && element->GetParentElement() == layer &&
                    !ObjectNameText(layer->GetName()).empty()) {
                    OPtr<Object> name(layer->GetName()->Clone());
                    copy->SetAttr(OldLayerNameKey(), name.get());
                }
                copy->Transform(transform_, kPartWhole, 0);
                copy->InvalidateBBox();
                document_->InsertElement(copy.get(), target, kAppendIndex);
                pasted_->Append(copy.get());
            }
        }
    }
    // Colours the copies brought along count as added too.
    for (int32_t i = colorsBefore; targetColors && i < targetColors->Count(); ++i)
        colors_->Append(targetColors->At(i));
    // So do the styles their attribute lists were duplicated onto.
    for (int32_t i = stylesBefore; targetStyles && i < targetStyles->Count(); ++i)
        styles_->Append(targetStyles->At(i));
    // And the symbols their instances were duplicated onto, with the
    // library the first of them made.
    auto* targetSymbols = targetBlock ? ObjectCast<MList>(targetBlock->PeekSymbolLibrary()) : nullptr;
    for (int32_t i = symbolsBefore; targetSymbols && i < targetSymbols->Count(); ++i)
        symbols_->Append(targetSymbols->At(i));
    if (!libraryBefore)
        library_ = OPtr<Object>(targetSymbols);
    for (int32_t i = 0; i < pasted_->Count(); ++i)
        document_->ElementChanged(static_cast<Element*>(pasted_->At(i)), 0, false);
    watcher_.reset();
}

void Paster::Paste() {
    using namespace paster_detail;
    if (!document_ || !source_)
        return;
    if (!colors_) {
        try {
            FirstPaste();
        } catch (...) {
            Undo();
            throw;
        }
        return;
    }
    if (Block* block = document_->AccessBlock())
        for (int32_t i = 0; i < colors_->Count(); ++i)
            if (block->GetColorList()->IndexOf(colors_->At(i)) < 0)
                document_->AddToBlockList(block->GetColorList(), colors_->At(i), kAppendIndex);
    if (Block* block = document_->AccessBlock())
        AddAgain(document_, block->GetDashPatterns(), dashes_.get());
    if (Block* block = document_->AccessBlock(); block && styles_)
        for (int32_t i = 0; i < styles_->Count(); ++i)
            if (block->GetStyleList()->IndexOf(styles_->At(i)) < 0)
                document_->AddToBlockList(block->GetStyleList(), styles_->At(i), kAppendIndex);
    if (Block* block = document_->AccessBlock(); block && library_ && !block->PeekSymbolLibrary())
        block->SetSymbolLibrary(library_.get());
    if (Block* block = document_->AccessBlock(); block && symbols_)
        if (auto* library = ObjectCast<MList>(block->PeekSymbolLibrary()))
            for (int32_t i = 0; i < symbols_->Count(); ++i)
                if (library->IndexOf(symbols_->At(i)) < 0)
                    document_->AddToBlockList(library, symbols_->At(i), kAppendIndex);
    for (int32_t i = 0; i < layers_->Count(); ++i)
        InsertCreatedLayer(document_, static_cast<Layer*>(layers_->At(i)));
    for (int32_t i = 0; i < pasted_->Count(); ++i) {
        auto* element = static_cast<Element*>(pasted_->At(i));
        ReinsertAtEnd(document_, element);
        document_->ElementChanged(element, 0, false);
    }
}

void Paster::Undo() {
    if (!document_ || !pasted_)
        return;
    for (int32_t i = pasted_->Count() - 1; i >= 0; --i) {
        auto* element = static_cast<Element*>(pasted_->At(i));
        if (Element* parent = element->GetParentElement(); parent && parent->IndexOfChild(element) >= 0)
            document_->RemoveElement(element, true, true);
    }
    for (int32_t i = layers_ ? layers_->Count() - 1 : -1; i >= 0; --i)
        RemoveCreatedLayer(document_, static_cast<Layer*>(layers_->At(i)));
    if (Block* block = document_->AccessBlock())
        paster_detail::TakeOut(document_, block->GetDashPatterns(), dashes_.get());
    if (Block* block = document_->AccessBlock(); block && styles_)
        for (int32_t i = styles_->Count() - 1; i >= 0; --i)
            if (block->GetStyleList()->IndexOf(styles_->At(i)) >= 0)
                document_->RemoveFromBlockList(block->GetStyleList(), styles_->At(i));
    if (Block* block = document_->AccessBlock(); block && symbols_)
        if (auto* library = ObjectCast<MList>(block->PeekSymbolLibrary()))
            for (int32_t i = symbols_->Count() - 1; i >= 0; --i)
                if (library->IndexOf(symbols_->At(i)) >= 0)
                    document_->RemoveFromBlockList(library, symbols_->At(i));
    if (Block* block = document_->AccessBlock(); block && library_ && block->PeekSymbolLibrary() == library_.get() &&
                                                  static_cast<MList*>(library_.get())->Count() == 0)
        block->SetSymbolLibrary(nullptr);
    if (Block* block = document_->AccessBlock(); block && colors_)
        for (int32_t i = colors_->Count() - 1; i >= 0; --i)
            if (block->GetColorList()->IndexOf(colors_->At(i)) >= 0)
                document_->RemoveFromBlockList(block->GetColorList(), colors_->At(i));
}

}  // namespace iw
