#include "Core/Command/PasteBd.h"

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Db/ReaderRegistry.h"

namespace iw {

namespace paste_bd_detail {

struct PasteBdState : RuntimeState {
    PasteBd board;
};

// The application board's "Pasteboard" stored again with its own value:
// its listeners (the menu manager) hear that the clipboard changed.
void RepublishPasteboard() {
    BlackBoard* board = GetAppBoard();
    MName* key = MNameIntern("Pasteboard");
    if (board && board->DeclaringBoard(key))
        board->Set(key, board->Lookup(key));
}

}  // namespace paste_bd_detail

PasteBd& PasteBd::Get() {
    Runtime& runtime = Runtime::Get();
    if (auto* state = runtime.StateIfPresent<paste_bd_detail::PasteBdState>())
        return state->board;
    // The clipboard, once made, hears of every document that closes.
    SetDocumentClosingHook(&ForgetClipboardSource);
    return runtime.State<paste_bd_detail::PasteBdState>().board;
}

void PasteBd::Put(Object* contents, MList* /*types*/, Object* /*selection*/, DocMan* document) {
    document_ = document;
    SetContents(contents);
    ++puts_;
    paste_bd_detail::RepublishPasteboard();
}

Object* PasteBd::GetContents(bool /*refresh*/, Object* /*dataType*/) const {
    return contents_.get();
}

void PasteBd::ReadData(MName* dataType, MStream* stream) {
    ClearContents();
    OPtr<Object> read = FindReaderByType(classid::kReader, dataType, stream);
    if (!read)
        return;
    if (dataType != MNameIntern("DataTypeIPTC"))
        if (auto* header = ObjectCast<IWDocHeader>(read.get()))
            if (auto* props = ObjectCast<Fileable>(header->GetPropDict())) {
                MName* mark = MNameIntern("DataPasteSource");
                props->Set(mark, mark);
            }
    SetContents(read.get());
}

bool PasteBd::AideCall(int32_t mode) const {
    (void)mode;
    return !LayerElements().empty();
}

void PasteBd::CopyAttributes(Element* element) {
    OPtr<MDict> record(NewMDict());
    record->Set(PropKey(Key::kContents), nullptr);
    OPtr<MString> yes(NewMString("Yes"));
    record->Set(PropKey(Key::kNote), yes.get());
    for (Key key : {Key::kFill, Key::kStroke, Key::kHalftone}) {
        Object* value = element ? element->GetAttr(PropKey(key)) : nullptr;
        OPtr<Object> copy(value ? value->Clone() : nullptr);
        record->Set(PropKey(key), copy.get());
    }
    attributes_ = std::move(record);
}

void PasteBd::PutElements(const std::vector<Element*>& elements) {
    OPtr<Object> contents(NewClipboardDocument());
    Block* block = ClipboardBlock(contents.get());
    Layer* layer = block->GetDefaultLayer();
    for (Element* e : elements) {
        OPtr<Element> copy(static_cast<Element*>(e->Clone()));
        copy->Attach(layer, copy->GetAttrList());
        layer->InsertElem(copy.get(), kAppendIndex);
    }
    Put(contents.get(), nullptr, nullptr, nullptr);
}

std::vector<OPtr<Element>> PasteBd::LayerElements() const {
    std::vector<OPtr<Element>> out;
    Block* block = ClipboardBlock(contents_.get());
    MList* layers = block ? block->GetLayers() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer())
            continue;
        for (int16_t k = 0; k < layer->GetCount(); ++k)
            out.emplace_back(layer->GetElem(k));
    }
    return out;
}

void PasteBd::Clear() {
    contents_.reset();
    attributes_.reset();
    document_ = nullptr;
    cutFlag_ = 0;
    busy_ = false;
}

void ForgetClipboardSource(DocMan* document) {
    if (auto* state = Runtime::Get().StateIfPresent<paste_bd_detail::PasteBdState>())
        state->board.ForgetDocument(document);
}

void SetClipboardBusy(PasteBd* service, bool busy) {
    if (service)
        service->SetBusy(busy);
}

Block* ClipboardBlock(Object* contents) {
    auto* header = ObjectCast<IWDocHeader>(contents);
    return header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
}

Object* NewClipboardDocument() {
    CurrentDocContextScope scope(nullptr);
    NewGuard<IWDocHeader> header(NewIWDocHeader());
    TagValue kind = TagValue::Int(4);
    header->PutTag(tag::kHeaderVersion, &kind);
    Block* block = ObjectCast<Block>(header->GetBlock());
    if (!block)
        Raise(err::kMemory);
    OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, nullptr));
    block->GetLayers()->RemoveAll();
    block->GetLayers()->Append(layer.get());
    block->SetDefaultLayer(layer.get());
    block->GetColorList()->RemoveAll();
    return header.Hand();
}

}  // namespace iw
