#include "Core/Db/MasterPageDocMan.h"

#include "Core/Db/Layer.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Props/PropLst.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"

namespace iw {

MasterPageDocMan::MasterPageDocMan(DocMan* main, Object* masterPage, Object* page)
    : BaseDocMan(main, masterPage), page_(page) {
    SetMasterPageDocument(true);
    if (page)
        if (MList* pages = GetPageList())
            pages->Append(page);
}

MasterPageDocMan::~MasterPageDocMan() = default;

MasterPageDocMan* MasterPageDocMan::Create(DocMan* main, Object* masterPage, Object* page) {
    return new MasterPageDocMan(main, masterPage, page);
}

void MasterPageDocMan::Visit(DocumentContextCallback* visitor, void* argument) {
    if (visitor)
        visitor->VisitMasterPageDocument(this, argument);
}

void MasterPageDocMan::GetContentBounds(FixedRect* out) {
    *out = FixedRect{};
    if (page_)
        *out = PageGetRect(page_.get());
}

void MasterPageDocMan::FileFields(NoteableStream& stream) {
    BaseDocMan::FileFields(stream);
    stream.ObjectRefOf(page_);
}

SymbolClass* MasterPageDocMan::GetLayerSymbol(Element* layer, bool create, MasterPageLayerElement** layerElement,
                                              bool* created) {
    if (layerElement)
        *layerElement = nullptr;
    if (created)
        *created = false;
    if (!layer)
        return nullptr;
    MName* key = PropKey(Key::kLayerSymbolClassDict);
    auto* dict = ObjectCast<MQuickDict>(layer->GetAttr(key));
    SymbolClass* symbol = dict ? ObjectCast<SymbolClass>(dict->Lookup(this)) : nullptr;
    if (!symbol && create) {
        if (!dict) {
            OPtr<MQuickDict> made(NewMQuickDict(true));
            layer->SetAttr(key, made.get());
            dict = made.get();
        }
        OPtr<MasterPageLayerElement> contents(NewMasterPageLayerElement());
        OPtr<SymbolClass> made(NewSymbolClass(GetTagObject(layer, tag::kName), contents.get()));
        dict->Set(this, made.get());
        symbol = made.get();
        if (created)
            *created = true;
    }
    if (layerElement && symbol)
        *layerElement = ObjectCast<MasterPageLayerElement>(symbol->GetContents());
    return symbol;
}

void MasterPageDocMan::BuildLayerInstances(Object* page, MList* out) {
    DocMan* main = GetMainDocMan();
    MList* layers = main ? main->GetLayers() : nullptr;
    if (!page || !out || !layers)
        return;
    FixedMatrix move;
    MtxSetTranslate(move, GetTagFixed(page, tag::kPageX), GetTagFixed(page, tag::kPageY));
    for (int32_t i = 0; i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        SymbolClass* symbol = GetLayerSymbol(layer, false);
        if (!symbol)
            continue;
        OPtr<MasterPageLayerInstance> instance(NewMasterPageLayerInstance(symbol, move, page));
        instance->SetParent(layer);
        out->Append(instance.get());
    }
}

void MasterPageDocMan::CollectLayerInstances(Object* page, MList* out) {
    DocMan* main = GetMainDocMan();
    MList* layers = main ? main->GetLayers() : nullptr;
    for (int32_t i = 0; page && out && layers && i < layers->Count(); ++i) {
        SymbolClass* symbol = GetLayerSymbol(ObjectCast<Layer>(layers->At(i)), false);
        MList* instances = symbol ? symbol->GetInstances() : nullptr;
        for (int32_t k = 0; instances && k < instances->Count(); ++k)
            if (auto* instance = ObjectCast<MasterPageLayerInstance>(instances->At(k));
                instance && instance->GetPage() == page)
                out->Append(instance);
    }
}

}  // namespace iw
