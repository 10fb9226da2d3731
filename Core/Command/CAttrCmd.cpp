#include "Core/Command/CAttrCmd.h"

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/MList.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Db/EditUtilities.h"
#include "text/composition/TextEditOps.h"
#include "Core/Command/PasteBd.h"
#include "Core/Command/AttributeColors.h"
#include "Core/Object/VDict.h"

namespace iw {

IW_REGISTER_CLASS(CAttrCmd);

namespace cattr_cmd_detail {

// The text of a text block and the tags a copied range's block loses (the
// text-flow links and the tag of the flow's first block).
constexpr TagId kBlockText = 5105;
constexpr TagId kFlowTags[] = {4977, 5025, 17193};

// The first element of the clipboard document's ordinary layers.
Element* FirstCopiedElement(Object* contents) {
    Block* block = ClipboardBlock(contents);
    MList* layers = block ? block->GetLayers() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (layer && !layer->IsGuidesLayer() && !layer->IsPagesLayer() && layer->GetCount() > 0)
            return layer->GetElem(0);
    }
    return nullptr;
}

bool HasFillOrStroke(Element* element) {
    return element && (element->GetAttr(PropKey(Key::kFill)) || element->GetAttr(PropKey(Key::kStroke)));
}

}  // namespace cattr_cmd_detail

CAttrCmd::~CAttrCmd() = default;

CAttrCmd* CAttrCmd::Create(DocMan* document, MName* name, MList* elements, Object* selection, PasteBd* service,
                           MList* types) {
    return CreateCommand<CAttrCmd>(document, name, elements, selection, service, types);
}

void CAttrCmd::Init(DocMan* document, MName* name, MList* elements, Object* selection, PasteBd* service,
                    MList* types) {
    using namespace cattr_cmd_detail;
    CopyCmd::Init(kCAttrCmdClass, document, name, elements, selection, service, types);
    Element* first = FirstCopiedElement(GetClipboardDocument());
    if (first && first->IsKindOf(classid::kClipGroup))
        first = first->GetCount() > 0 ? first->GetElem(0) : nullptr;
    OPtr<Element> original;
    if (auto* envelope = ObjectCast<Envelope>(first)) {
        original = envelope->CopyOriginal();
        first = original.get();
    }
    if (HasFillOrStroke(first)) {
        PasteBd* board = service ? service : &PasteBd::Get();
        board->CopyAttributes(first);
        // The copied element holds the clipboard's own copies of the
        // document's colours; the record is to name the document's own
        // colours, as a paste of attributes back into this document gives
        // them, so its fill and stroke are taken back to them by name. The
        // copy adds nothing to the document.
        MapRecordColorsToDocument(board->Attributes(), document, false);
    }
}

void CopyAttributes(DocMan* document, MName* name, PasteBd* service, MList* formats, MList* list) {
    using namespace cattr_cmd_detail;
    if (!document)
        return;
    if (!formats)
        formats = ObjectCast<MList>(document->GetValue("SelWriteTypes"));
    OPtr<List> elements(NewList(classid::kElement));
    MList* from = list ? list : document->GetSelection();
    for (int32_t i = 0; from && i < from->Count(); ++i)
        elements->Append(from->At(i));
    if (elements->Count() == 0)
        return;
    Object* first = elements->At(0);
    if (first->IsKindOf(classid::kTextFormatter)) {
        Object* text = GetTagObject(first, kBlockText);
        int32_t start = 0;
        int32_t length = 0;
        if (text && GetTextEditOps().getSelection(text, &start, &length)) {
            if (length <= 0)
                return;  // a caret copies nothing
            OPtr<Object> range(GetTextEditOps().copyRange(text, start, length));
            OPtr<Object> copy(first->Clone());
            if (auto* tags = ObjectCast<Fileable>(copy.get()))
                for (TagId id : kFlowTags)
                    tags->RemoveTag(id);
            PutTagObject(copy.get(), kBlockText, range.get());
            OPtr<List> copies(NewList(classid::kElement));
            copies->Append(copy.get());
            OPtr<CAttrCmd> command(CAttrCmd::Create(document, name, copies.get(), nullptr, service, formats));
            command->Do();
            return;
        }
    }
    // Independent copies, made through a command that is never run.
    OPtr<AssocCmd> scratch(NewAssocCmd(document));
    for (int32_t i = 0; i < elements->Count(); ++i)
        if (Object* element = elements->At(i))
            scratch->GetCopy(element);
    DetachTextCopies(scratch.get(), elements.get());
    OPtr<List> copies = CopiesFromAssoc(scratch.get());
    OPtr<List> selection(static_cast<List*>(copies->Clone()));
    OPtr<CAttrCmd> command(CAttrCmd::Create(document, name, copies.get(), selection.get(), service, formats));
    command->Do();
}

}  // namespace iw
