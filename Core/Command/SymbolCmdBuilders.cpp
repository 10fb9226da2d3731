// The builders of symbol commands and the library sub-commands they record.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "Core/Command/BrushCmd.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Db/BaseDocMan.h"
#include "Core/Db/Block.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/CopyElementsCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "symbols/Brush.h"

namespace iw {

namespace symbol_builders_detail {

// Linked text: the block continues into another (4977) or from one (5025).
constexpr TagId kTextNextLink = 4977;
constexpr TagId kTextPreviousLink = 5025;
constexpr int32_t kSymbolArtWalk = 0x306;
// Differs from the art walk by the bit 0x100 alone. This mask serves the lens fill test and the
// search for instances in brush replacements; the art walk serves ContainsSymbolRef.
constexpr int32_t kSymbolMemberWalk = 0x206;

// The item joins the library at its end; undo takes it out again.
class AddChildCommand final : public SymbolSubCommand {
public:
    AddChildCommand(SymbolLibrary* library, Object* item) : library_(library), item_(item) {}
    void Do(DocMan* document) override {
        library_->AppendItem(item_.get());
        if (auto* symbol = ObjectCast<SymbolClass>(item_.get()))
            symbol->AttachToDocument(document);
    }
    void Undo(DocMan* document) override {
        if (auto* symbol = ObjectCast<SymbolClass>(item_.get()))
            symbol->DetachFromDocument(document);
        library_->Remove(item_.get());
    }

private:
    OPtr<SymbolLibrary> library_;
    // Keeps the item alive while it is out of the library, that is before the first Do and after
    // an Undo.
    OPtr<Object> item_;
};

// Takes a symbol or folder out of its library and holds it for undo. A symbol is also detached
// from the document, can have its users redrawn and can lose its editing document; for a folder,
// the editing documents are closed through CloseEditDocs instead.
class DeleteChildCommand final : public SymbolSubCommand {
public:
    // The editing document is handed in by DeleteChild when the step is built, because Do clears
    // the symbol's own pointer to it and Undo could not find it there.
    DeleteChildCommand(SymbolLibrary* library, Object* item, bool invalidate, bool closeEdit, DocMan* editDoc)
        : library_(library), item_(item), editDoc_(editDoc), invalidate_(invalidate), closeEdit_(closeEdit) {}
    void Do(DocMan* document) override {
        library_->Remove(item_.get());
        auto* symbol = ObjectCast<SymbolClass>(item_.get());
        if (symbol)
            symbol->DetachFromDocument(document);
        else if (auto* folder = ObjectCast<SymbolLibrary>(item_.get()))
            SymbolLibrary::CloseEditDocs(folder);
        if (symbol && invalidate_)
            symbol->InvalidateUsers(true);
        if (symbol && closeEdit_) {
            // The editing document closes with its symbol gone; the
            // symbol keeps the reference undo gives back.
            if (auto* edit = dynamic_cast<BaseDocMan*>(symbol->CurrentEditDocMan()))
                edit->CommitAndClose();
            symbol->SetEditDocMan(nullptr);
        }
    }
    void Undo(DocMan* document) override {
        auto* symbol = ObjectCast<SymbolClass>(item_.get());
        // The editing document is given back only while it is still open. If Do closed it, the
        // symbol returns without one.
        if (symbol && closeEdit_ && editDoc_ && !editDoc_->IsClosed())
            symbol->SetEditDocMan(editDoc_.get());
        library_->AppendItem(item_.get());
        if (symbol) {
            symbol->AttachToDocument(document);
            if (invalidate_)
                symbol->InvalidateUsers(true);
        }
    }

private:
    OPtr<SymbolLibrary> library_;
    OPtr<Object> item_;
    OPtr<DocMan> editDoc_;
    bool invalidate_, closeEdit_;
};

// One swap serves both directions: name_ holds whichever name the object does not carry at the
// moment. Renaming "A" to "B" starts with "B" in name_; Do leaves "A" there, Undo puts "A" back
// and keeps "B" for a redo.
class RenameObjectCommand final : public SymbolSubCommand {
public:
    RenameObjectCommand(Object* object, Object* name) : object_(object), name_(name) {}
    void Do(DocMan*) override { Swap(); }
    void Undo(DocMan*) override { Swap(); }

private:
    void Swap() {
        // The old name is held before the tag is overwritten, so that replacing the tag cannot
        // free it. An object without a name yields null here, and undo then passes that null back.
        OPtr<Object> old(GetTagObject(object_.get(), tag::kName));
        PutTagObject(object_.get(), tag::kName, name_.get());
        name_ = std::move(old);
    }
    OPtr<Object> object_;
    OPtr<Object> name_;
};

// Exchanges the symbol's contents with the held ones, so Do and Undo are the same step. contents_
// is the set not in use, and it may be null when the symbol had no contents before.
class ReplaceSymbolElement final : public SymbolSubCommand {
public:
    ReplaceSymbolElement(SymbolClass* symbol, Element* contents) : symbol_(symbol), contents_(contents) {}
    void Do(DocMan* document) override { Swap(document); }
    void Undo(DocMan* document) override { Swap(document); }

private:
    void Swap(DocMan* document) {
        OPtr<Element> old(symbol_->GetContents());
        // The outgoing contents are detached while they still belong to the symbol, and the
        // incoming ones are attached once they are in it. The document therefore never has both
        // sets attached through this step.
        if (old)
            old->DetachFromDocument(document);
        symbol_->SetContents(contents_.get());
        if (contents_)
            contents_->AttachToDocument(document);
        contents_ = std::move(old);
    }
    OPtr<SymbolClass> symbol_;
    OPtr<Element> contents_;
};

// The other documents showing instances of a symbol drop their selection
// (an instance selected there may be going) and redraw the instances.
class UpdateSiblingDocManCmd final : public SymbolSubCommand {
public:
    UpdateSiblingDocManCmd(MList* instances, DocMan* origin, bool invalidate)
        : instances_(instances), origin_(origin), invalidate_(invalidate) {}
    void Do(DocMan*) override { Run(); }
    void Undo(DocMan*) override { Run(); }

private:
    // Runs alike for do and undo, since both change what the instances show. Redrawing goes
    // instance by instance, but the selection is dropped once per document: five instances spread
    // over two other documents give five change notices and two cleared selections.
    void Run() {
        std::vector<DocMan*> documents;
        for (int32_t i = 0; instances_ && i < instances_->Count(); ++i) {
            auto* instance = ObjectCast<SymbolInstance>(instances_->At(i));
            auto* doc = instance ? dynamic_cast<DocMan*>(instance->GetDocContext()) : nullptr;
            // Instances whose context is not a document are passed over, as are those in the
            // document the command belongs to.
            if (!doc || doc == origin_)
                continue;
            if (invalidate_)
                doc->ElementChanged(instance, 1, true);
            if (std::find(documents.begin(), documents.end(), doc) == documents.end())
                documents.push_back(doc);
        }
        for (DocMan* doc : documents) {
            doc->SetValue("UndrawSelection", nullptr);
            doc->SetSelection(nullptr, false);
        }
    }
    OPtr<MList> instances_;
    DocMan* origin_;  // plain: compared only
    bool invalidate_;
};

// A link may be stored as an object or as a number, so both forms are tested for both directions.
// A number of 0 counts as no link, and elements other than text formatters are never linked.
bool IsLinkedText(Element* element) {
    if (!element->IsKindOf(classid::kTextFormatter))
        return false;
    return GetTagObject(element, kTextNextLink) || GetTagObject(element, kTextPreviousLink) ||
           GetTagInt(element, kTextNextLink) != 0 || GetTagInt(element, kTextPreviousLink) != 0;
}

bool TreeHasLensFill(Element* element) {
    ElemTraversal t(kSymbolMemberWalk, kTraverseNoLimit);
    t.Push(element);
    while (t.depth > 0) {
        // The current element is examined only after a step that returns true; on false the loop
        // just steps on until the depth falls to 0.
        if (!t.current->TraverseStep(t))
            continue;
        Object* fill = GetTagObject(t.current, tag::kFill);
        if (fill && fill->IsKindOf(classid::kLensFill))
            return true;
    }
    return false;
}

// The instance's own symbol is compared by address, but deeper uses inside that symbol are looked
// up by name. An instance without a symbol holds nothing.
bool InstanceHoldsSymbol(SymbolInstance* instance, SymbolClass* symbol) {
    SymbolClass* own = instance->GetSymbol();
    return own == symbol || (own && SymbolInstance::ContainsSymbolNamed(own, symbol->GetName()));
}

// A brush stroke can draw a symbol without any instance being present. An element with no stroke,
// another kind of stroke or no brush ends in a null and gives false.
bool StrokeHoldsSymbol(Element* element, SymbolClass* symbol) {
    Object* stroke = GetTagObject(element, tag::kStroke);
    auto* brushStroke = ObjectCast<BrushStroke>(stroke);
    auto* brush = brushStroke ? ObjectCast<Brush>(brushStroke->GetBrush()) : nullptr;
    return brush && BrushUsesSymbol(symbol, brush);
}

// Gives null when there is no document, no block or no library of the expected type, which
// ConvertToSymbol takes as a reason to stop.
SymbolLibrary* RootLibraryOf(DocMan* document) {
    Block* block = document ? document->AccessBlock() : nullptr;
    return block ? ObjectCast<SymbolLibrary>(block->GetSymbolLibrary()) : nullptr;
}

}  // namespace symbol_builders_detail

SymbolCmd* NewSymbolCmd(DocMan* document, MName* name) {
    return SymbolCmd::Create(document, name);
}

// Guards against a symbol that contains itself: artwork that already draws the symbol, through an
// instance or through a brush stroke at any depth the walk reaches, must not become part of its
// contents. A null element or symbol counts as no reference.
bool SymbolCmd::ContainsSymbolRef(Element* element, SymbolClass* symbol) {
    using namespace symbol_builders_detail;
    if (!element || !symbol)
        return false;
    ElemTraversal t(kSymbolArtWalk, kTraverseNoLimit);
    t.Push(element);
    while (t.depth > 0) {
        if (!t.current->TraverseStep(t))
            continue;
        if (auto* instance = ObjectCast<SymbolInstance>(t.current); instance && InstanceHoldsSymbol(instance, symbol))
            return true;
        if (StrokeHoldsSymbol(t.current, symbol))
            return true;
    }
    return false;
}

// Records the insertion; the library itself changes in AddChildCommand::Do. False means that the
// target is no library or the item is not of a kind a library takes, and that nothing was
// recorded.
bool SymbolCmd::AddChild(Object* library, Object* item) {
    auto* folder = ObjectCast<SymbolLibrary>(library);
    if (!folder || !IsLibraryItem(item))
        return false;
    AppendSubCommand(std::make_shared<symbol_builders_detail::AddChildCommand>(folder, item));
    return true;
}

// The library is taken from the item's parent tag, so an item that stands in no library cannot be
// deleted and nothing is recorded for it.
bool SymbolCmd::DeleteChild(Object* item, bool invalidate, bool closeEdit) {
    if (!IsLibraryItem(item))
        return false;
    auto* library = ObjectCast<SymbolLibrary>(GetTagObject(item, tag::kParent));
    if (!library)
        return false;
    auto* symbol = ObjectCast<SymbolClass>(item);
    DocMan* editDoc = closeEdit && symbol ? symbol->CurrentEditDocMan() : nullptr;
    AppendSubCommand(
        std::make_shared<symbol_builders_detail::DeleteChildCommand>(library, item, invalidate, closeEdit, editDoc));
    return true;
}

void SymbolCmd::Rename(Object* object, Object* name) {
    if (object && name)
        AppendSubCommand(std::make_shared<symbol_builders_detail::RenameObjectCommand>(object, name));
}

// Builds a new symbol from copies of the elements and records its insertion into the target, or
// into the root library when no target is given. The contents are set directly, without a
// ReplaceSymbolElement, because the symbol is not in the library yet and has no earlier contents
// to restore.
SymbolClass* SymbolCmd::ConvertToSymbol(MList* elements, bool makeInstance, Object* target) {
    using namespace symbol_builders_detail;
    SymbolLibrary* library = RootLibraryOf(GetDocMan());
    if (!library || !elements)
        return nullptr;
    OPtr<Object> name = SymbolLibrary::MakeUniqueName(library, classid::kSymbolClass, 0);
    OPtr<SymbolClass> symbol(NewSymbolClass(name.get(), nullptr));
    OPtr<Group> group;
    {
        // The group is created with the command's document as the current context, the same
        // document MoveIntoSymbol copies into when no context is passed.
        CurrentDocContextScope scope(GetDocMan());
        group = NewGroup();
    }
    // When no element could be taken, the method leaves before AddChild, so no empty symbol
    // reaches the library.
    if (!BuildContents(symbol.get(), group.get(), elements, makeInstance, nullptr))
        return nullptr;
    symbol->SetContents(group.get());
    AddChild(target ? target : library, symbol.get());
    return symbol.get();
}

// Adds a copy of the element to the group and leaves the original where it is; BuildContents
// records the original's deletion if an instance replaces it. False means the group is unchanged
// and the element stays in use.
bool SymbolCmd::MoveIntoSymbol(Element* element, Group* group, SymbolClass* symbol, bool envelopeRule,
                               DocumentContext* context) {
    using namespace symbol_builders_detail;
    if (!element || element->IsLocked() || ContainsSymbolRef(element, symbol) || IsLinkedText(element))
        return false;
    if (envelopeRule && element->IsKindOf(classid::kEnvelope))
        return false;
    // Only direct children of a layer are accepted. An element inside a group is refused, and
    // BuildContents relies on this when it treats the parent of a moved element as a list.
    Element* parent = element->GetParentElement();
    if (!parent || !parent->IsKindOf(classid::kLayer))
        return false;
    // Artwork with a lens fill is copied from a frozen version, which source keeps alive until the
    // copy is made. If no frozen version results, the element itself is copied.
    OPtr<Element> source(element);
    if (TreeHasLensFill(element))
        if (OPtr<Element> frozen = FreezeLensCopy(element))
            source = std::move(frozen);
    // The copies belong where the group does: the command's document unless
    // a context is given.
    OPtr<MList> copies(CopyElementsCmd(source.get(), GetDocMan(), nullptr, context ? context : GetDocMan()));
    if (!copies || copies->Count() != 1)
        return false;
    auto* copy = ObjectCast<Element>(copies->At(0));
    if (!copy)
        return false;
    copy->SetParent(group);
    group->AddElem(copy, true);
    return true;
}

// Fills the group with copies of the usable elements and centres them on the origin, so that an
// instance's matrix alone decides where the artwork appears. With makeInstance it also records the
// exchange of the originals for an instance. False means that an argument was null or no element
// could be taken.
bool SymbolCmd::BuildContents(SymbolClass* symbol, Group* group, MList* elements, bool makeInstance,
                              DocumentContext* context) {
    if (!symbol || !group || !elements)
        return false;
    // One instance inside an envelope is enough to bar envelopes from the contents, because the
    // symbol's artwork would then put an envelope within an envelope.
    bool envelopeRule = false;
    for (int32_t i = 0; MList* instances = symbol->GetInstances(); ++i) {
        if (i >= instances->Count())
            break;
        if (auto* instance = ObjectCast<Element>(instances->At(i)); instance && FindEnclosingEnvelope(instance))
            envelopeRule = true;
    }
    // Holds the originals whose copies went into the group, in list order. The refused ones go to
    // kept, which later forms the show list together with the new instance.
    std::vector<Element*> moved;
    OPtr<MList> kept(NewMList(classid::kElement));
    for (int32_t i = 0; i < elements->Count(); ++i) {
        auto* element = ObjectCast<Element>(elements->At(i));
        if (!element)
            continue;
        if (MoveIntoSymbol(element, group, symbol, envelopeRule, context))
            moved.push_back(element);
        else
            kept->Append(element);
    }
    if (moved.empty())
        return false;
    // The visual box of the moved copies (their union: the new group's own
    // box may still be the one of its empty start).
    FixedRect box{};
    // The first usable box is taken as it is. Joining it to the zeroed start would draw the origin
    // in: members spanning 10 to 20 and 30 to 50 must give 10 to 50, not 0 to 50.
    bool first = true;
    for (int16_t i = 0; i < group->GetCount(); ++i) {
        FixedRect member{};
        group->GetElem(i)->GetBBox(3, &member);
        // A reversed box marks a member without extent and is left out. A vertical line, with x0
        // equal to x1, still counts.
        if (member.x0 > member.x1 || member.y0 > member.y1)
            continue;
        box = first ? member : FixedRect{std::min(box.x0, member.x0), std::min(box.y0, member.y0),
                                         std::max(box.x1, member.x1), std::max(box.y1, member.y1)};
        first = false;
    }
    // The sum is formed in 64 bits so that two large coordinates cannot overflow before the
    // halving. A box from 100 to 300 gives a centre of 200, and the shift by -200 leaves it at
    // -100 to 100. If no member has a usable box, the centre is 0 and nothing moves.
    const Fixed cx = static_cast<Fixed>((int64_t{box.x0} + box.x1) / 2);
    const Fixed cy = static_cast<Fixed>((int64_t{box.y0} + box.y1) / 2);
    TransformRecord centre;
    MtxSetTranslate(centre.matrix, -cx, -cy);
    centre.options = 15;
    group->Transform(centre, kPartWhole, 0);
    // The members were measured before the shift, so their stored boxes are dropped, and then the
    // group's, which depends on them.
    for (int16_t i = 0; i < group->GetCount(); ++i)
        group->GetElem(i)->InvalidateBBox();
    group->InvalidateBBox();
    if (makeInstance) {
        OPtr<SymbolInstance> instance(NewSymbolInstance(symbol));
        FixedMatrix place;
        // The exact opposite of the centring shift: artwork moved by -200 is placed at +200, so it
        // appears where the originals stood.
        MtxSetTranslate(place, cx, cy);
        instance->SetInstanceMatrix(place);
        // The instance takes the first element's place: it goes in after
        // the nearest element before it that stays.
        Element* parent = moved.front()->GetParentElement();
        Element* after = nullptr;
        // Searches backwards from the first moved element and skips siblings that are moved too,
        // since they are about to go and cannot serve as an anchor. With A, B, C, D in the layer
        // and the list C, B, the search starts at B, skips it and settles on A. Without such a
        // sibling, after stays null.
        for (int32_t k = parent->IndexOfChild(moved.front()) - 1; k >= 0 && !after; --k) {
            Element* sibling = static_cast<ElemList*>(parent)->GetElem(static_cast<int16_t>(k));
            if (std::find(moved.begin(), moved.end(), sibling) == moved.end())
                after = sibling;
        }
        // A null replacement records a deletion, which is also how DeleteItem reads it back from
        // Lookup.
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            AddEntry(*it, nullptr, 1, 1);
        instance->SetParent(parent);
        AddInsertion(after, instance.get());
        kept->Append(instance.get());
        SetShowList(kept.get());
    }
    return true;
}

// Gives an existing symbol new contents. Unless the instances are to follow the change, they are
// first turned into plain artwork and the elements using its brushes are recorded, all while the
// symbol still has its old contents.
void SymbolCmd::UpdateContents(SymbolClass* symbol, MList* elements, bool keepInstances, bool makeInstance,
                               DocumentContext* context) {
    if (!symbol)
        return;
    if (!keepInstances) {
        if (MList* instances = symbol->GetInstances()) {
            // The symbol's list of instances is copied first, so the expansion works on a fixed
            // set even if the symbol's own list changes.
            OPtr<MList> snapshot(NewMList(classid::kElement));
            for (int32_t i = 0; i < instances->Count(); ++i)
                snapshot->Append(instances->At(i));
            ExpandInstances(snapshot.get(), false);
        }
        UpdateBrushUsers(symbol);
    }
    OPtr<Group> group;
    {
        CurrentDocContextScope scope(context ? context : GetDocMan());
        group = NewGroup();
    }
    // If no element could be taken, no replacement is recorded and the old contents stay, though
    // expansions recorded above remain in the command.
    if (BuildContents(symbol, group.get(), elements, makeInstance, context))
        AppendSubCommand(std::make_shared<symbol_builders_detail::ReplaceSymbolElement>(symbol, group.get()));
}

// Replaces an instance by its artwork and reports in out what stands there afterwards. An element
// that is no instance, or one that yields no artwork, is reported unchanged and nothing is
// recorded.
void SymbolCmd::ExpandInstance(Element* element, MList* out) {
    auto* instance = ObjectCast<SymbolInstance>(element);
    OPtr<Element> artwork = instance ? instance->GetArtwork() : OPtr<Element>();
    if (!artwork) {
        out->Append(element);
        return;
    }
    artwork->SetParent(instance->GetParentElement());
    // The artwork is anchored on the instance and so takes its place in the stacking order; the
    // deletion of the instance is recorded after that.
    AddInsertion(instance, artwork.get());
    AddEntry(instance, nullptr, 1, 1);
    out->Append(artwork.get());
}

// Accepts a list or a single element. Elements that are not instances pass into the result
// unchanged; instances nested inside them are not searched for, so a group is kept as it is.
void SymbolCmd::ExpandInstances(Object* elementsOrInstance, bool setShow) {
    OPtr<MList> result(NewMList(classid::kElement));
    if (auto* list = ObjectCast<MList>(elementsOrInstance)) {
        for (int32_t i = 0; i < list->Count(); ++i)
            if (auto* element = ObjectCast<Element>(list->At(i))) {
                if (element->IsKindOf(classid::kSymbolInstance))
                    ExpandInstance(element, result.get());
                else
                    result->Append(element);
            }
    } else if (auto* element = ObjectCast<Element>(elementsOrInstance)) {
        if (element->IsKindOf(classid::kSymbolInstance))
            ExpandInstance(element, result.get());
        else
            result->Append(element);
    }
    if (setShow)
        SetShowList(result.get());
}

// Created at the first need and then shared by all brush work of this command, so changes to the
// same element gather in one place. Code that only wants to read the entries looks at nested_
// itself and thereby avoids creating an empty command.
BrushCmd* SymbolCmd::NestedBrushCmd() {
    if (!nested_)
        nested_ = OPtr<Command>(BrushCmd::Create(GetDocMan(), GetName()));
    return static_cast<BrushCmd*>(nested_.get());
}

// The brush command's replacement elements may contain instances of the symbol. They are gathered
// from all entries first and expanded after the walks, so no tree is changed while it is
// traversed. Only direct instances of the symbol match, not symbols that contain it.
void SymbolCmd::ExpandInstancesInBrushUsers(SymbolClass* symbol) {
    using namespace symbol_builders_detail;
    auto* brushes = static_cast<BrushCmd*>(nested_.get());
    if (!brushes)
        return;
    OPtr<MList> found(NewMList(classid::kElement));
    for (int32_t i = 0; i < brushes->Count(); ++i) {
        auto* element = ObjectCast<Element>(brushes->GetEntry(i).replacement.get());
        ElemTraversal t(kSymbolMemberWalk, kTraverseNoLimit);
        // An entry without a replacement stands for a deleted element and has nothing to search.
        if (!element)
            continue;
        t.Push(element);
        while (t.depth > 0)
            if (t.current->TraverseStep(t))
                if (auto* instance = ObjectCast<SymbolInstance>(t.current);
                    instance && instance->GetSymbol() == symbol)
                    found->Append(instance);
    }
    if (found->Count() > 0)
        ExpandInstances(found.get(), false);
}

void SymbolCmd::UpdateBrushUsers(SymbolClass* symbol) {
    OPtr<MList> users = ElementsUsingSymbolBrushes(symbol);
    if (!users || users->Count() == 0)
        return;
    // The brushed elements are recorded as changed: their brush artwork is
    // generated anew from the symbol when they are drawn again.
    BrushCmd* brushes = NestedBrushCmd();
    // The cache is cleared on the command's copy and not on the original, which undo brings back.
    for (int32_t i = 0; i < users->Count(); ++i)
        if (auto* element = ObjectCast<Element>(users->At(i)))
            if (auto* copy = ObjectCast<Element>(brushes->GetCopy(element)))
                ClearBrushCache(copy);
    // Must follow the loop, because it searches the copies the loop has just made.
    ExpandInstancesInBrushUsers(symbol);
}

void SymbolCmd::DeleteBrushesOfSymbol(SymbolClass* symbol, bool expand) {
    OPtr<MList> brushes = BrushesUsingSymbol(symbol);
    if (!brushes || brushes->Count() == 0)
        return;
    BrushCmd* nested = NestedBrushCmd();
    for (int32_t i = 0; i < brushes->Count(); ++i)
        if (auto* brush = ObjectCast<Brush>(brushes->At(i)))
            nested->RemoveBrush(brush, expand);
    ExpandInstancesInBrushUsers(symbol);
}

bool SymbolCmd::AddSiblingUpdate(Object* item, DocMan* origin, bool invalidate) {
    if (!IsLibraryItem(item))
        return false;
    // A snapshot, because the step runs later, when the symbol's own list may have changed. For a
    // folder it stays empty.
    OPtr<MList> snapshot(NewMList(classid::kElement));
    if (auto* symbol = ObjectCast<SymbolClass>(item))
        if (MList* instances = symbol->GetInstances())
            for (int32_t i = 0; i < instances->Count(); ++i)
                snapshot->Append(instances->At(i));
    AppendSubCommand(std::make_shared<symbol_builders_detail::UpdateSiblingDocManCmd>(snapshot.get(), origin, invalidate));
    return true;
}

// Records everything needed to delete a symbol or a whole folder. A folder's items are handled
// first, by recursion, and then the folder itself; for a symbol, its brushes and instances come
// before its removal from the library. Objects of other kinds are ignored.
void SymbolCmd::DeleteItem(Object* item, bool expand) {
    if (auto* folder = ObjectCast<SymbolLibrary>(item)) {
        // The children are held in a separate list, so the recursion does not depend on the
        // folder's own list staying as it is.
        std::vector<OPtr<Object>> items;
        for (int32_t i = 0; i < folder->Count(); ++i)
            items.emplace_back(folder->At(i));
        for (const OPtr<Object>& child : items)
            DeleteItem(child.get(), expand);
    } else if (auto* symbol = ObjectCast<SymbolClass>(item)) {
        DeleteBrushesOfSymbol(symbol, expand);
        OPtr<MList> snapshot(NewMList(classid::kElement));
        if (MList* instances = symbol->GetInstances())
            for (int32_t i = 0; i < instances->Count(); ++i)
                snapshot->Append(instances->At(i));
        const bool masterPage = symbol->IsKindOf(classid::kMasterPageSymbolClass);
        for (int32_t i = 0; i < snapshot->Count(); ++i) {
            auto* instance = ObjectCast<Element>(snapshot->At(i));
            // Instances kept by fills and text (not standing in a layer)
            // are not the command's to remove.
            if (!instance || !instance->GetParentElement())
                continue;
            // An instance within an envelope is expanded even when expand is false, so the
            // envelope keeps artwork to work on. Elsewhere, expand turns an ordinary symbol's
            // instance into artwork and otherwise the instance is deleted. Master page instances
            // outside envelopes are deleted here, and expand is passed on to DeleteMasterPageUses.
            if ((expand && !masterPage) || FindEnclosingEnvelope(instance))
                ExpandInstances(instance, false);
            else
                AddEntry(instance, nullptr, 1, 1);
        }
        if (masterPage)
            DeleteMasterPageUses(static_cast<MasterPageSymbolClass*>(symbol), expand);
        else
            AddSiblingUpdate(symbol, GetDocMan(), !expand);
    } else {
        return;
    }
    // Users are redrawn only if they were not expanded, since expanded ones no longer depend on
    // the symbol.
    DeleteChild(item, !expand, true);
    // Objects the brush command replaced are shown as their replacements;
    // those this command deleted are not shown.
    if (auto* brushes = static_cast<BrushCmd*>(nested_.get())) {
        MList* show = GetAfterList();
        // Runs from the end so that RemoveAt does not shift entries still to be visited. Without a
        // list the index starts at -1 and the loop is skipped.
        for (int32_t i = show ? show->Count() - 1 : -1; i >= 0; --i) {
            Object* shown = show->At(i);
            Object* replacement = nullptr;
            if (Lookup(shown, &replacement) && !replacement)
                show->RemoveAt(i);
            else if (Element* released = brushes->FindReleased(ObjectCast<Element>(shown)))
                show->ReplaceAll(shown, released);
        }
    }
}

// Releases the pages that use the master page. Uses without a page are passed over, and if no page
// remains, no step is recorded.
void SymbolCmd::DeleteMasterPageUses(MasterPageSymbolClass* master, bool expand) {
    DocMan* document = GetDocMan();
    DocMan* main = document ? document->GetMainDocMan() : nullptr;
    MList* instances = master ? master->GetInstances() : nullptr;
    if (!main || !instances)
        return;
    OPtr<MList> pages(NewMList(classid::kObject));
    for (int32_t i = 0; i < instances->Count(); ++i)
        if (auto* use = ObjectCast<MasterPageSymbolInstance>(instances->At(i)); use && use->GetPage())
            pages->Append(use->GetPage());
    if (pages->Count() == 0)
        return;
    // As applying no master page (with release for expand): the layer
    // instances are read before any step changes what the pages name.
    DetachPageMasters(main, pages.get());
    AddLayerInstances(pages.get(), nullptr, true);
    // A null master means that the pages end up with none.
    if (expand)
        SetPagesMaster(main, pages.get(), nullptr, true);
    AddPageSegments();
}

void SymbolCmd::DeleteItems(MList* items, bool expand) {
    if (!items)
        return;
    // References are taken before the first deletion, so each item stays valid while the earlier
    // ones are being processed.
    std::vector<OPtr<Object>> list;
    for (int32_t i = 0; i < items->Count(); ++i)
        list.emplace_back(items->At(i));
    for (const OPtr<Object>& item : list)
        DeleteItem(item.get(), expand);
}

}  // namespace iw
