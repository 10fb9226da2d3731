#include "Core/Command/CopyCmd.h"

#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Layer.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Props/PropLst.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Command/PasteBd.h"
#include "text/composition/TextFormatter.h"

namespace iw {

IW_REGISTER_CLASS(CopyCmd);

namespace copy_cmd_detail {

// The flag-word bit of a matrix that is the identity.
constexpr uint16_t kIdentityMark = 0x400;
// The serial counter of a clipboard copy's block.
constexpr int32_t kClipboardSerialMark = -1;

Layer* EnclosingLayer(Element* element) {
    for (Element* e = element ? element->GetParentElement() : nullptr; e; e = e->GetParentElement())
        if (auto* layer = ObjectCast<Layer>(e))
            return layer;
    return nullptr;
}

// The clipboard block's layer standing for the source layer: the one of the
// same name (made when missing), the default layer for a nameless one.
Layer* ClipboardLayerFor(Block* block, Layer* source) {
    Object* name = source ? source->GetName() : nullptr;
    const std::string text = ObjectNameText(name);
    if (text.empty())
        return block->GetDefaultLayer();
    MList* layers = block->GetLayers();
    for (int32_t i = 0; i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)); layer && ObjectNameText(layer->GetName()) == text)
            return layer;
    OPtr<Object> own(name->Clone());
    OPtr<Layer> layer(NewLayer(source->GetLayerFlags() & (kLayerVisible | kLayerForeground), own.get()));
    layers->Append(layer.get());
    return layer.get();
}

// The elements of a copy that hold attribute lists of their own: its
// members, the path a text flows in or along and an envelope's original.
std::vector<Element*> PartsOf(Element* element) {
    std::vector<Element*> parts;
    for (int16_t i = 0; i < element->GetCount(); ++i)
        if (Element* member = element->GetElem(i))
            parts.push_back(member);
    if (auto* text = dynamic_cast<TextFormatter*>(element)) {
        if (Element* path = text->GetPath())
            parts.push_back(path);
    } else if (auto* envelope = ObjectCast<Envelope>(element)) {
        if (Element* original = envelope->GetOriginal())
            parts.push_back(original);
    }
    return parts;
}

// Every attribute list of the copy's tree (the copy and its parts) based
// on a style the clipboard block does not hold is based on that style's
// copy in the clipboard block instead (the style of the same name there,
// else a copy added to it), with the values the change of base would alter
// kept: the copy is otherwise left based on the document's own style, which
// goes when the document closes while the clipboard keeps the copy.
void BaseOnClipboardStyles(Element* element, Block* block, DocMan* document) {
    PropLst* list = element->GetAttrList();
    if (auto* style = ObjectCast<StylePropLst>(list ? list->GetParent() : nullptr);
        style && block->GetStyleList()->IndexOf(style) < 0) {
        OPtr<Object> copy(style->Duplicate(document, block, nullptr, document));
        if (auto* base = ObjectCast<PropLst>(copy.get()); base && base != style) {
            list->SetParent(base);
            list->AttachToParent(0);
            list->CarryOverValues(style, base, document, block, document);
        }
    }
    for (Element* part : PartsOf(element))
        BaseOnClipboardStyles(part, block, document);
}

// The list's own fill and stroke use the clipboard block's colours: each
// named colour becomes the block's colour of that name, a copy of the
// document's added to the block's colour list when the block has none (the
// list starts empty, so it holds only the colours the copy uses). The copy
// then no longer shares colour objects with the document, whose colour
// edits change the colour in place: the clipboard keeps what was copied.
// Unnamed colours are shared values and stay as they are.
void UseOwnColors(PropLst* list, Block* block, DocMan* document) {
    if (!list)
        return;
    for (Key key : {Key::kFill, Key::kStroke}) {
        Object* value = nullptr;
        if (!list->FindOwn(PropKey(key), &value) || !value)
            continue;
        OPtr<Object> own(CloneIfAttributed(value, document, block, nullptr, document));
        // Stored as it is: the list's inheriting rules would drop a value
        // equal to its style's and lose the clipboard's colour again.
        if (own && own.get() != value)
            list->MDict::Set(PropKey(key), own.get());
    }
}

// UseOwnColors over the copy's tree (the copy and its parts, as styles are
// rebased). Lists shared by two parts are seen twice; the second time their
// colours are the block's already and stay.
void UseClipboardColors(Element* element, Block* block, DocMan* document) {
    UseOwnColors(element->GetAttrList(), block, document);
    for (Element* part : PartsOf(element))
        UseClipboardColors(part, block, document);
}

// Every object of the copy's tree, the copy first, reported to the
// document's watchers as copied to the clipboard.
void TellCopiedToClipboard(DocMan* document, Element* copy) {
    ElemTraversal walk(kTraverseMembers, kTraverseNoLimit);
    walk.Push(copy);
    while (walk.depth > 0)
        if (walk.current->TraverseStep(walk))
            document->TellWatchersElementCopied(walk.current, nullptr);
}

}  // namespace copy_cmd_detail

CopyCmd::~CopyCmd() = default;

void CopyCmd::SwapMembers(Object& other) {
    ShowCaseCmd::SwapMembers(other);
    auto& o = static_cast<CopyCmd&>(other);
    std::swap(clipboard_, o.clipboard_);
    std::swap(service_, o.service_);
    std::swap(types_, o.types_);
    std::swap(selection_, o.selection_);
    std::swap(elements_, o.elements_);
}

void CopyCmd::Init(int32_t classId, DocMan* document, MName* name, MList* elements, Object* selection,
                   PasteBd* service, MList* types) {
    using namespace copy_cmd_detail;
    // The whole copy runs outside any document's context: what it makes
    // belongs to the clipboard document.
    CurrentDocContextScope outside(nullptr);
    ShowCaseCmd::Init(classId, document, name, nullptr);
    SetUndoable(false);
    OPtr<MList> list(elements ? static_cast<MList*>(elements->Clone()) : NewMList(classid::kElement));
    OPtr<Object> contents(NewClipboardDocument());
    Block* block = ClipboardBlock(contents.get());
    // The clipboard block's serial counter (value C) marks a copy.
    block->SetSerialCounter(kClipboardSerialMark);
    // The lists the style copies make are gathered in the scratch list,
    // emptied before the copy and after it.
    struct ScratchScope {
        ScratchScope() { GetScratchPropLstList(); }
        ~ScratchScope() { GetScratchPropLstList(); }
    } scratch;
    // The document's watchers hear that a copy begins; they are handed the
    // command, through which they reach the clipboard manager it copies
    // into.
    if (document)
        document->TellWatchersCopyBegin(this);
    {
        CurrentDocContextScope scope(nullptr);
        for (int32_t i = 0; i < list->Count(); ++i) {
            // Text blocks answer as elements without being of the element
            // class.
            auto* fileable = ObjectCast<Fileable>(list->At(i));
            auto* element = fileable && fileable->IsElement() ? static_cast<Element*>(fileable) : nullptr;
            if (!element)
                continue;
            Layer* layer = ClipboardLayerFor(block, EnclosingLayer(element));
            // The element's own duplicate: text blocks are elements the
            // class table does not file under the element classes, so no
            // cast by kind finds their duplicate.
            auto* copy = static_cast<Element*>(element->Duplicate(nullptr, block, layer, document));
            if (!copy)
                continue;
            BaseOnClipboardStyles(copy, block, document);
            UseClipboardColors(copy, block, document);
            TransformRecord toPage;
            toPage.options = 15;
            element->GetMatrix(&toPage.matrix, nullptr, false);
            if (!(toPage.matrix.flags & copy_cmd_detail::kIdentityMark))
                copy->Transform(toPage, kPartWhole, 0);
            // The watchers hear of every object of the copy, depth first
            // through the groups; the clipboard manager is reached through
            // the command they were given when the copy began.
            if (document)
                TellCopiedToClipboard(document, copy);
        }
        // The symbols the copied instances brought into the clipboard's
        // library hold copies of the source's contents, based on its styles
        // as well.
        MList* symbols = ObjectCast<MList>(block->GetSymbolLibrary());
        for (int32_t i = 0; symbols && i < symbols->Count(); ++i)
            if (auto* symbol = ObjectCast<SymbolClass>(symbols->At(i)); symbol && symbol->GetContents())
                BaseOnClipboardStyles(symbol->GetContents(), block, document);
    }
    clipboard_ = std::move(contents);
    service_ = service;
    types_ = types ? OPtr<MList>(static_cast<MList*>(types->Clone())) : OPtr<MList>();
    selection_ = OPtr<Object>(selection);
    elements_ = std::move(list);
}

void CopyCmd::Do() {
    PasteBd* service = service_ ? service_ : &PasteBd::Get();
    service->Put(clipboard_.get(), types_.get(), selection_.get(), GetDocMan());
    // The copy has ended: the watchers hear it, and the selection snapshot
    // is taken again.
    if (DocMan* document = GetDocMan())
        document->TellWatchersCopyDone(this);
}

CopyCmd* NewCopyCmd(DocMan* document, MName* name, MList* elements, Object* selection, PasteBd* service,
                    MList* types) {
    return CreateCommand<CopyCmd>(classid::kCopyCmd, document, name, elements, selection, service, types);
}

}  // namespace iw
