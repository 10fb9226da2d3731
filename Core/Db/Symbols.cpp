#include "Core/Db/Symbols.h"
#include "Core/Db/BrushStroke.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Core/Db/AddressSet.h"
#include "Core/Db/Block.h"
#include "Core/Db/ElemList.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "Core/Db/NewBlend.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/DateTime.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MList.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/TileFill.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/OrderList.h"
#include "Core/Object/DocContext.h"
#include "Core/Db/BaseDocMan.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"

namespace iw {

IW_REGISTER_CLASS(SymbolClass);
IW_REGISTER_CLASS(SymbolInstance);

// --- SymbolClass

namespace {

// Symbols read whose contents' nested symbols are not yet heard.
struct PendingListenState : RuntimeState {
    int32_t count = 0;
};

PendingListenState& ThePendingState() {
    return Runtime::Get().State<PendingListenState>();
}

// The instances of the list that name the symbol (plainly: the symbol
// holds them, not they the symbol).
std::vector<SymbolInstance*> InstancesNaming(const MList* instances, const SymbolClass* symbol) {
    std::vector<SymbolInstance*> naming;
    for (int32_t i = 0; instances && i < instances->Count(); ++i)
        if (auto* instance = ObjectCast<SymbolInstance>(instances->At(i)); instance && instance->GetSymbol() == symbol)
            naming.push_back(instance);
    return naming;
}

// The value of the key in the element's attributes as drawing finds it:
// its own list's, else the nearest style's. The chain is walked once (a
// style chain of a read not yet settled may lead back to itself).
Object* AttrSeenByDrawing(Element* element, MName* key) {
    AddressSet lists;
    for (PropLst* list = element->GetAttrList(); list && lists.Insert(list); list = list->GetParent()) {
        Object* value = nullptr;
        if (list->FindOwn(key, &value))
            return value;
    }
    return nullptr;
}

// The elements drawn with an element beyond its members: its contents, and
// the tile of a tiled fill or the snapshot of a lens filling it.
template <typename Push>
void PushDrawnWith(Element* element, MName* fillKey, MName* contentsKey, Push&& push) {
    if (!element->GetAttrList())
        return;
    if (auto* contents = ObjectCast<Element>(AttrSeenByDrawing(element, contentsKey)))
        push(contents);
    Object* fill = AttrSeenByDrawing(element, fillKey);
    if (auto* tile = ObjectCast<TileProc>(fill))
        push(tile->GetTile());
    else if (auto* lens = ObjectCast<LensFill>(fill))
        push(lens->GetSnapshot());
}

// Whether an instance of the symbol lies in its contents: the contents
// themselves, a member of an element list, a blend's key or prepared path,
// an envelope's original, an element's contents or its fill's tile or lens
// snapshot, or one of these in the contents of the symbol of an instance
// met. Every element is taken once (the contents of a symbol with many
// instances are walked once), without recursion: a damaged tree may be
// deep or lead back to itself.
bool ContentsHoldAnInstanceOf(const SymbolClass* symbol) {
    AddressSet seen;
    std::vector<Element*> pending;
    const auto push = [&pending](Element* element) {
        if (element)
            pending.push_back(element);
    };
    auto pushMembers = [&push](const MList* list) {
        for (int32_t i = 0; list && i < list->Count(); ++i)
            push(ObjectCast<Element>(list->At(i)));
    };
    MName* const fillKey = PropKey(Key::kFill);
    MName* const contentsKey = PropKey(Key::kContents);
    push(symbol->GetContents());
    while (!pending.empty()) {
        Element* e = pending.back();
        pending.pop_back();
        if (!seen.Insert(e))
            continue;
        PushDrawnWith(e, fillKey, contentsKey, push);
        if (auto* envelope = ObjectCast<Envelope>(e))
            push(envelope->GetOriginal());
        if (auto* instance = ObjectCast<SymbolInstance>(e)) {
            const SymbolClass* named = instance->GetSymbol();
            if (named == symbol)
                return true;
            if (Element* contents = named ? named->GetContents() : nullptr)
                pending.push_back(contents);
        } else if (auto* list = ObjectCast<ElemList>(e)) {
            pushMembers(list->GetElems());
        } else if (auto* blend = ObjectCast<NewBlend>(e)) {
            pushMembers(blend->GetKeys());
            pushMembers(blend->GetFromList());
            pushMembers(blend->GetToList());
        }
    }
    return false;
}

}  // namespace

SymbolClass::SymbolClass(const SymbolClass& other)
    : Fileable(other),
      ISymbolNotify(),
      SymbolEvents(),
      name_(RetainObj(other.name_)),
      contents_(static_cast<Element*>(RetainObj(other.contents_))),
      modified_(RetainObj(other.modified_)),
      parent_(other.parent_),
      tileUsers_(static_cast<MList*>(RetainObj(NewMList(classid::kObject)))),
      textUsers_(static_cast<MList*>(RetainObj(NewMList(classid::kObject)))) {
    // A copy starts without instances and without brush uses.
}

SymbolClass::~SymbolClass() {
    // An instance the list keeps alive may outlive the symbol (a refused
    // read releases the symbol while a half-read record still holds the
    // instance): it no longer names the symbol once the symbol is gone.
    for (SymbolInstance* instance : InstancesNaming(instances_, this))
        instance->SetSymbol(nullptr);
    ReleaseObj(std::exchange(modified_, nullptr));
    ReleaseObj(std::exchange(textUsers_, nullptr));
    ReleaseObj(std::exchange(tileUsers_, nullptr));
    if (listenPending_)
        --ThePendingState().count;
    if (contents_ && contents_->GetParent() == this) {
        if (listenPending_)
            contents_->SetParent(nullptr);
        else
            AttachContents(contents_, this, false);
    }
    ReleaseObj(std::exchange(contents_, nullptr));
    ReleaseObj(std::exchange(name_, nullptr));
    ReleaseObj(std::exchange(instances_, nullptr));
    ReleaseObj(std::exchange(editDoc_, nullptr));
    ClearListeners();
}

void SymbolClass::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    auto& o = static_cast<SymbolClass&>(other);
    // The instances go with their list and name the symbol that now holds
    // it, so that its destruction clears their reference to it.
    const std::vector<SymbolInstance*> toOther = InstancesNaming(instances_, this);
    const std::vector<SymbolInstance*> toThis = InstancesNaming(o.instances_, &o);
    std::swap(instances_, o.instances_);
    std::swap(name_, o.name_);
    std::swap(contents_, o.contents_);
    std::swap(modified_, o.modified_);
    std::swap(parent_, o.parent_);
    std::swap(tileUsers_, o.tileUsers_);
    std::swap(textUsers_, o.textUsers_);
    std::swap(brushUses_, o.brushUses_);
    for (SymbolInstance* instance : toOther)
        instance->SetSymbol(&o);
    for (SymbolInstance* instance : toThis)
        instance->SetSymbol(this);
}

void SymbolClass::FileFields(NoteableStream& stream) {
    Fileable::FileFields(stream);
    stream.ObjectRef(&name_, true);
    stream.ObjectRefOf(&contents_, true);
    stream.ObjectRef(&modified_, true);
    stream.ObjectRef(&parent_, false);
    stream.ObjectRefOf(&tileUsers_, true);
    // An instance inside its own symbol would be measured and drawn inside
    // itself without end; files written never hold one. Such a loop of
    // references (symbol, contents, ..., instance, symbol) has a reference
    // to a record further on, so the symbol's record is read while an object
    // made ahead of its record is unread: the symbol itself (named by an
    // instance read before it) or one further on the loop. The check then
    // waits until every object made is read, and walks the contents whole.
    // A symbol read with nothing unread ahead is on no loop and costs
    // nothing here.
    if (stream.IsReading())
        stream.CheckWhenReadAhead(this, &SymbolClass::CheckReadContents);
}

void SymbolClass::CheckReadContents(Object* object) {
    if (ContentsHoldAnInstanceOf(static_cast<SymbolClass*>(object)))
        Raise(err::kBadData);
}

Object* SymbolClass::ResolveAfterRead(bool* flag) {
    Object* self = Fileable::ResolveAfterRead(flag);
    if (!textUsers_)
        textUsers_ = static_cast<MList*>(RetainObj(NewMList(classid::kObject)));
    if (contents_) {
        ClaimReadElement(contents_, this);
        contents_->SetParent(this);
        // The nested symbols are heard once the whole file is read: records
        // further on may still be unread or replaced now.
        if (!listenPending_) {
            listenPending_ = true;
            ++ThePendingState().count;
        }
    }
    ClaimReadList(tileUsers_, this);
    ClaimReadList(instances_, this);
    return self;
}

void SymbolClass::GetTag(TagId id, TagValue* value) const {
    if (id == tag::kName)
        value->SetObject(name_);
    else if (id == tag::kParent)
        value->SetObject(parent_);
    else
        *value = TagValue();
}

void SymbolClass::PutTag(TagId id, const TagValue* value) {
    Object* object = value ? value->AsObject() : nullptr;
    if (id == tag::kName) {
        if (!object || !object->IsKindOf(classid::kUString))
            return;
        ReleaseObj(std::exchange(name_, RetainObj(object)));
        ReleaseObj(std::exchange(modified_, RetainObj(NewDateTime())));
        SymbolEvents::SymbolRenamed(this);
        SymbolEvents::SymbolInfoChanged(this);
    } else if (id == tag::kParent) {
        parent_ = object;
    }
}

void SymbolClass::AttachContents(Element* element, SymbolClass* owner, bool attach) {
    if (!element)
        return;
    element->SetParent(attach ? owner : nullptr);
    if (!owner)
        return;
    ElemTraversal t(0x306, kTraverseNoLimit);
    t.Push(element);
    while (t.depth > 0) {
        if (!t.current->TraverseStep(t))
            continue;
        auto* instance = ObjectCast<SymbolInstance>(t.current);
        SymbolClass* nested = instance ? instance->GetSymbol() : nullptr;
        if (!nested || nested == owner || !IsValidObject(nested))
            continue;
        if (attach)
            nested->AddListener(owner);
        else
            nested->RemoveListener(owner);
    }
}

void SymbolClass::ListenToNestedNow() {
    if (!listenPending_)
        return;
    listenPending_ = false;
    --ThePendingState().count;
    AttachContents(contents_, this, true);
}

void SymbolClass::EnsureTreeListening() {
    if (ThePendingState().count <= 0)
        return;
    AddressSet seen;
    Object* root = nullptr;
    for (Object* up = parent_; up && seen.Insert(up);) {
        auto* library = ObjectCast<SymbolLibrary>(up);
        if (!library)
            break;
        root = library;
        up = library->GetParent();
    }
    if (auto* library = ObjectCast<SymbolLibrary>(root))
        SymbolLibrary::ListenToNested(library);
    ListenToNestedNow();
}

void SymbolClass::SetContents(Element* contents) {
    EnsureTreeListening();
    ListenToNestedNow();
    InvalidateUsers(false);
    SymbolEvents::SymbolWillChange(this);
    if (contents_ && contents_->GetParent() == this)
        AttachContents(contents_, this, false);
    ReleaseObj(std::exchange(contents_, static_cast<Element*>(RetainObj(contents))));
    AttachContents(contents_, this, true);
    InvalidateUsers(true);
    SymbolEvents::SymbolDidChange(this);
    ReleaseObj(std::exchange(modified_, RetainObj(NewDateTime())));
    SymbolEvents::SymbolInfoChanged(this);
    NotifyInstancesChanged();
}

namespace {

struct SymbolDocumentTest final : DocumentContextCallback {
    bool found = false;
    void VisitSymbolDocument(DocumentContext*, void*) override { found = true; }
};

bool IsSymbolDocument(DocumentContext* context) {
    if (!context)
        return false;
    SymbolDocumentTest test;
    context->Visit(&test, nullptr);
    return test.found;
}

DocMan* DocumentOf(const Fileable* object) {
    if (DocMan* doc = object ? dynamic_cast<DocMan*>(object->GetDocContext()) : nullptr)
        return doc;
    return GetCurrentDocMan();
}

}  // namespace

void SymbolClass::InvalidateUsers(bool after) {
    std::vector<OPtr<SymbolInstance>> instances;
    for (int32_t i = 0; instances_ && i < instances_->Count(); ++i)
        if (auto* instance = ObjectCast<SymbolInstance>(instances_->At(i)))
            instances.emplace_back(instance);
    for (const OPtr<SymbolInstance>& instance : instances) {
        DocMan* doc = DocumentOf(instance.get());
        if (after) {
            instance->InvalidateBBox();
            if (instance->GetParentElement())
                NoteElemChanged(instance.get());
        }
        FixedRect box{};
        instance->GetBBox(1, &box);
        if (doc)
            doc->ElementChanged(instance.get(), after ? 1 : 0, true);
    }
    if (!after)
        return;
    for (int32_t i = 0; tileUsers_ && i < tileUsers_->Count(); ++i) {
        auto* user = ObjectCast<Element>(tileUsers_->At(i));
        if (!user || user->IsKindOf(classid::kBlock))
            continue;
        FixedRect box{};
        user->GetBBox(1, &box);
        if (DocMan* doc = DocumentOf(user))
            doc->InvalidateRect(box);
    }
    for (int32_t i = 0; textUsers_ && i < textUsers_->Count(); ++i) {
        auto* user = ObjectCast<Element>(textUsers_->At(i));
        if (!user)
            continue;
        DocMan* doc = DocumentOf(user);
        FixedRect box{};
        user->GetBBox(1, &box);
        if (doc)
            doc->InvalidateRect(box);
        // The text block recomposes through its own change report.
        user->InvalidateBBox();
        NoteElemChanged(user);
        user->GetBBox(1, &box);
        if (doc)
            doc->InvalidateRect(box);
    }
}

void SymbolClass::ChildChanged(Element*) {
    EnsureTreeListening();
    InvalidateUsers(false);
    InvalidateUsers(true);
    SymbolEvents::SymbolChanged(this);
}

bool SymbolClass::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    if (!contents_ || !contents_->UsesColor(color, flags, redraw, docMan))
        return false;
    if (redraw) {
        InvalidateUsers(true);
        SymbolEvents::SymbolChanged(this);
    }
    return true;
}

void SymbolClass::NotifyInstancesChanged() {
    for (int32_t i = 0; instances_ && i < instances_->Count(); ++i)
        if (auto* instance = ObjectCast<SymbolInstance>(instances_->At(i)))
            if (auto* doc = dynamic_cast<DocMan*>(instance->GetDocContext()))
                doc->ElementChanged(instance, 1, true);
}

void SymbolClass::SymbolChanged(Object* symbol) {
    SymbolDidChange(symbol);
}

void SymbolClass::SymbolWillChange(Object*) {
    InvalidateUsers(false);
    SymbolEvents::SymbolWillChange(this);
}

void SymbolClass::SymbolDidChange(Object*) {
    if (contents_)
        contents_->InvalidateBBox();
    InvalidateUsers(true);
    SymbolEvents::SymbolDidChange(this);
}

void SymbolClass::AddBrushUse() {
    ++brushUses_;
    SymbolEvents::SymbolUseCountChanged(this, GetUseCount());
}

void SymbolClass::RemoveBrushUse() {
    --brushUses_;
    SymbolEvents::SymbolUseCountChanged(this, GetUseCount());
}

void SymbolClass::SetEditDocMan(DocMan* document) {
    Object* doc = document ? static_cast<VeltoManager*>(document) : nullptr;
    Object* old = editDoc_ ? static_cast<VeltoManager*>(editDoc_) : nullptr;
    RetainObj(doc);
    editDoc_ = document;
    ReleaseObj(old);
}

void SymbolClass::AttachToDocument(DocMan* docMan) {
    if (contents_)
        contents_->AttachToDocument(docMan);
}

void SymbolClass::DetachFromDocument(DocMan* docMan) {
    if (contents_)
        contents_->DetachFromDocument(docMan);
    SetEditDocMan(nullptr);
}

void SymbolClass::AddTileUser(Object* user, SymbolInstance* instance) {
    if (!user || !tileUsers_ || tileUsers_->IndexOf(user) >= 0)
        return;
    tileUsers_->Append(user);
    RegisterInstance(instance);
}

void SymbolClass::RemoveTileUser(Object* user, SymbolInstance* instance) {
    if (tileUsers_ && user)
        tileUsers_->Remove(user);
    if (!IsHeldByTileUser(instance))
        UnregisterInstance(instance);
}

bool SymbolClass::IsHeldByTileUser(SymbolInstance* instance) const {
    MName* const fillKey = PropKey(Key::kFill);
    for (int32_t i = 0; instance && tileUsers_ && i < tileUsers_->Count(); ++i) {
        auto* user = ObjectCast<Element>(tileUsers_->At(i));
        auto* tile = user ? ObjectCast<TileProc>(AttrSeenByDrawing(user, fillKey)) : nullptr;
        if (tile && tile->GetTile() && TraversalFinds(tile->GetTile(), instance, 0x306))
            return true;
    }
    return false;
}

void SymbolClass::AddTextUser(Object* block, SymbolInstance* instance) {
    if (block && textUsers_ && textUsers_->IndexOf(block) < 0)
        textUsers_->Append(block);
    RegisterInstance(instance);
}

void SymbolClass::RemoveTextUser(Object* block, SymbolInstance* instance) {
    if (block && textUsers_)
        textUsers_->Remove(block);
    UnregisterInstance(instance);
}

MList* SymbolClass::EnsureInstances() {
    if (!instances_)
        instances_ = static_cast<MList*>(RetainObj(NewMList(classid::kSymbolInstance)));
    return instances_;
}

int32_t SymbolClass::GetUseCount() const {
    return (instances_ ? instances_->Count() : 0) + brushUses_;
}

void SymbolClass::RegisterInstance(SymbolInstance* instance) {
    if (!instance)
        return;
    // Instances in a symbol's own editing document are never counted.
    if (IsSymbolDocument(instance->GetDocContext()))
        return;
    MList* list = EnsureInstances();
    if (list->IndexOf(instance) >= 0)
        return;
    list->Append(instance);
    SymbolEvents::SymbolUseCountChanged(this, list->Count());
}

void SymbolClass::UnregisterInstance(SymbolInstance* instance) {
    MList* list = EnsureInstances();
    if (instance && list->IndexOf(instance) >= 0)
        list->Remove(instance);
    SymbolEvents::SymbolUseCountChanged(this, list->Count());
}

void SymbolClass::Setup(Object* name, Element* contents) {
    ReleaseObj(std::exchange(name_, RetainObj(name)));
    EnsureInstances();
    if (!tileUsers_)
        tileUsers_ = static_cast<MList*>(RetainObj(NewMList(classid::kObject)));
    if (!textUsers_)
        textUsers_ = static_cast<MList*>(RetainObj(NewMList(classid::kObject)));
    SetContents(contents);
}

SymbolClass* NewSymbolClass(Object* name, Element* contents) {
    return NewObjectWith<SymbolClass>([&](SymbolClass& symbol) { symbol.Setup(name, contents); });
}

namespace {

// Whether the library or a library nested in it holds the symbol.
bool LibraryHolds(const MList* library, const SymbolClass* symbol) {
    for (int32_t i = 0; library && i < library->Count(); ++i) {
        Object* entry = library->At(i);
        if (entry == symbol)
            return true;
        if (entry && entry->IsKindOf(classid::kSymbolLibrary) && LibraryHolds(static_cast<MList*>(entry), symbol))
            return true;
    }
    return false;
}

// The first symbol of the name in the library or a library nested in it.
SymbolClass* SymbolNamed(const MList* library, const Object* name) {
    for (int32_t i = 0; library && i < library->Count(); ++i) {
        Object* entry = library->At(i);
        if (auto* symbol = ObjectCast<SymbolClass>(entry); symbol && CompareObjects(symbol->GetName(), name) == 0)
            return symbol;
        if (entry && entry->IsKindOf(classid::kSymbolLibrary))
            if (SymbolClass* found = SymbolNamed(static_cast<MList*>(entry), name))
                return found;
    }
    return nullptr;
}

}  // namespace

SymbolClass* SymbolFor(SymbolClass* symbol, DocumentContext* target, Block* block, DocMan* docMan) {
    if (!symbol || !block)
        return symbol;
    auto* library = ObjectCast<MList>(block->GetSymbolLibrary());
    if (!library || LibraryHolds(library, symbol))
        return symbol;
    if (SymbolClass* found = SymbolNamed(library, symbol->GetName()))
        return found;
    // Listed before its contents are copied, so that an instance of it
    // inside them finds it by name.
    OPtr<SymbolClass> copy(NewSymbolClass(symbol->GetName(), nullptr));
    library->Append(copy.get());
    TagValue parent;
    parent.SetObject(library);
    copy->PutTag(tag::kParent, &parent);
    if (Element* contents = symbol->GetContents()) {
        OPtr<Element> own(static_cast<Element*>(contents->Duplicate(target, block, nullptr, docMan)));
        copy->SetContents(own.get());
    }
    return copy.get();
}

// --- SymbolInstance

SymbolInstance::SymbolInstance(const SymbolInstance& other)
    : Element(other), matrix_(other.matrix_), symbol_(other.symbol_) {}

SymbolInstance::~SymbolInstance() {
    ReleaseObj(std::exchange(cachedArtwork_, nullptr));
}

void SymbolInstance::SwapMembers(Object& other) {
    Element::SwapMembers(other);
    auto& o = static_cast<SymbolInstance&>(other);
    std::swap(matrix_, o.matrix_);
    std::swap(symbol_, o.symbol_);
    std::swap(cachedArtwork_, o.cachedArtwork_);
}

void SymbolInstance::FileFields(NoteableStream& stream) {
    Element::FileFields(stream);
    stream.ObjectRefOf(&symbol_, false);
    stream.Matrix(&matrix_);
    // A symbol that stores its instance list lists this instance there; its
    // own record, read later, would otherwise replace a list made here.
    if (!stream.IsReading() || !symbol_)
        return;
    if (!symbol_->FilesInstances())
        symbol_->RegisterInstance(this);
    else if (!stream.CheckWhenReadAhead(this, &SymbolInstance::CheckListedBySymbol))
        CheckListedBySymbol(this);
}

void SymbolInstance::CheckListedBySymbol(Object* object) {
    // An instance its symbol does not list escapes the symbol's count of
    // uses, and would name the symbol after it went (deleted as unused).
    auto* instance = static_cast<SymbolInstance*>(object);
    const MList* instances = instance->symbol_ ? instance->symbol_->GetInstances() : nullptr;
    if (instance->symbol_ && (!instances || instances->IndexOf(instance) < 0))
        Raise(err::kBadData);
}

void SymbolInstance::PutTag(TagId id, const TagValue* value) {
    if (id == tag::kFill || id == tag::kStroke)
        return;
    Element::PutTag(id, value);
}

void SymbolInstance::CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) {
    // The copy would ignore them as the instance does: no copy is made, so
    // that a command records no edit that changes nothing.
    if (id == tag::kFill || id == tag::kStroke)
        return;
    Element::CopyPutTag(command, id, value);
}

namespace {

struct DuplicateState : RuntimeState {
    bool nested = true;
};

DuplicateState& TheDuplicateState() {
    return Runtime::Get().State<DuplicateState>();
}

}  // namespace

bool DuplicateNestedSymbols() {
    return TheDuplicateState().nested;
}

void SetDuplicateNestedSymbols(bool on) {
    TheDuplicateState().nested = on;
}

SymbolClass* InstantiateCache::Find(const SymbolClass* source) const {
    for (const auto& [from, copy] : copies)
        if (from == source)
            return copy.get();
    return nullptr;
}

void InstantiateNested(Element* artwork, InstantiateCache& cache, Block* sourceBlock, Block* targetBlock,
                       DocMan* document, DocMan* otherDocument) {
    if (!artwork)
        return;
    std::vector<SymbolInstance*> nested;
    ElemTraversal t(0x306, kTraverseNoLimit);
    t.Push(artwork);
    while (t.depth > 0)
        if (t.current->TraverseStep(t))
            if (auto* instance = ObjectCast<SymbolInstance>(t.current))
                nested.push_back(instance);
    for (SymbolInstance* instance : nested) {
        SymbolClass* from = instance->GetSymbol();
        SymbolClass* to = Instantiate(from, cache, sourceBlock, targetBlock, document, otherDocument);
        if (from && from != to)
            from->UnregisterInstance(instance);
        instance->SetSymbol(to);
        instance->InvalidateBBox();
        if (to)
            to->RegisterInstance(instance);
    }
}

SymbolClass* Instantiate(SymbolClass* symbol, InstantiateCache& cache, Block* sourceBlock, Block* targetBlock,
                         DocMan* document, DocMan* otherDocument) {
    if (!symbol)
        return nullptr;
    if (SymbolClass* known = cache.Find(symbol))
        return known;
    if (auto* master = ObjectCast<MasterPageSymbolClass>(symbol))
        return InstantiateMasterPage(master, cache, sourceBlock, otherDocument);
    OPtr<SymbolClass> copy(NewSymbolClass(symbol->GetName(), nullptr));
    SymbolClass* made = copy.get();
    cache.copies.emplace_back(symbol, std::move(copy));
    if (Element* contents = symbol->GetContents()) {
        const bool was = DuplicateNestedSymbols();
        SetDuplicateNestedSymbols(false);
        OPtr<Element> own;
        try {
            own = OPtr<Element>(static_cast<Element*>(contents->Duplicate(document, targetBlock, nullptr, document)));
        } catch (...) {
            SetDuplicateNestedSymbols(was);
            throw;
        }
        SetDuplicateNestedSymbols(was);
        // The nested instances name copies made for the same target.
        InstantiateNested(own.get(), cache, sourceBlock, targetBlock, document, otherDocument);
        made->SetContents(own.get());
    }
    return made;
}

bool SymbolInstance::ContainsSymbolNamed(SymbolClass* symbol, Object* name) {
    if (!symbol || !name)
        return false;
    // Each symbol is asked once: a damaged library may nest symbols in a
    // circle.
    AddressSet seen;
    std::vector<SymbolClass*> pending{symbol};
    while (!pending.empty()) {
        SymbolClass* s = pending.back();
        pending.pop_back();
        if (!seen.Insert(s))
            continue;
        if (CompareObjects(s->GetName(), name) == 0)
            return true;
        Element* contents = s->GetContents();
        if (!contents)
            continue;
        ElemTraversal t(0x302, kTraverseNoLimit);
        t.Push(contents);
        while (t.depth > 0) {
            if (!t.current->TraverseStep(t))
                continue;
            if (auto* nested = ObjectCast<SymbolInstance>(t.current); nested && nested->GetSymbol())
                pending.push_back(nested->GetSymbol());
            // A brush stroke paints the symbols of its brush's tips.
            if (auto tips = GetBrushListHooks().tipSymbols)
                if (auto* stroke = ObjectCast<BrushStroke>(t.current->GetAttr(PropKey(Key::kStroke))))
                    for (SymbolClass* used : tips(stroke->GetBrush()))
                        pending.push_back(used);
        }
    }
    return false;
}

Object* SymbolInstance::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    // A symbol cannot be placed into its own definition: into the editing
    // document of a symbol this instance's symbol holds (or is), the copy
    // is the instance's artwork.
    if (docMan && static_cast<DocumentContext*>(docMan) == GetCurrentDocContext() &&
        IsSymbolDocument(docMan)) {
        auto* edited = ObjectCast<SymbolClass>(static_cast<BaseDocMan*>(docMan)->GetEditedObject());
        if (edited && ContainsSymbolNamed(symbol_, edited->GetName())) {
            OPtr<Element> artwork = GetArtwork();
            if (artwork)
                return artwork->Duplicate(target, block, container, docMan);
        }
    }
    NewGuard<SymbolInstance> copy(static_cast<SymbolInstance*>(Element::Duplicate(target, block, container, docMan)));
    if (!DuplicateNestedSymbols())
        return copy.Hand();
    if (SymbolClass* symbol = SymbolFor(symbol_, target, block, docMan); symbol != symbol_) {
        // A copy put into a container registered with the old symbol.
        if (symbol_)
            symbol_->UnregisterInstance(copy.get());
        copy->symbol_ = symbol;
        copy->InvalidateBBox();
        symbol->RegisterInstance(copy.get());
    }
    return copy.Hand();
}

void SymbolInstance::SetInstanceMatrix(const FixedMatrix& matrix) {
    matrix_ = matrix;
    InvalidateBBox();
}

Element* SymbolInstance::GetContents() const {
    return symbol_ ? symbol_->GetContents() : nullptr;
}

OPtr<Element> SymbolInstance::GetArtwork() {
    if (cachedArtwork_)
        return OPtr<Element>(cachedArtwork_);
    Element* contents = GetContents();
    return contents ? Expand(contents) : OPtr<Element>();
}

namespace {

// The filer remembered by the conversions for older generations.
struct OldFormatState : RuntimeState {
    Filer* filer = nullptr;  // plain: the filer outlives its write
};

OldFormatState& TheOldFormatState() {
    return Runtime::Get().State<OldFormatState>();
}

}  // namespace

Filer* OldFormatFiler() {
    return TheOldFormatState().filer;
}

void RememberOldFormatFiler(Filer& filer) {
    TheOldFormatState().filer = &filer;
}

void ClearOldFormatFiler() {
    TheOldFormatState().filer = nullptr;
}

OPtr<Object> SymbolInstance::WriteForOldFormat(Filer& filer) {
    RememberOldFormatFiler(filer);
    if (filer.GetVersion() >= 4)
        return OPtr<Object>(this);
    OPtr<Element> artwork = GetArtwork();
    if (!artwork)
        return OPtr<Object>(this);
    // The filer converts the artwork as any object of the generation; the
    // result is held here until the caller registers it for the instance.
    return OPtr<Object>(filer.WriteSubstitute(artwork.get()));
}

OPtr<Element> SymbolInstance::Expand(Element* contents) {
    if (!contents)
        return {};
    OPtr<Element> copy(static_cast<Element*>(contents->Clone()));
    copy->SetParent(nullptr);
    if (auto* group = ObjectCast<Group>(copy.get())) {
        FixedMatrix own = kIdentityMatrix;
        group->GetTransform(&own);
        FixedMatrix combined = matrix_;
        MtxConcat(own, combined);  // the group's own transform first, then the instance's
        group->SetOwnTransform(&combined);
    } else {
        TransformRecord transform;
        transform.matrix = matrix_;
        transform.options = 15;
        copy->Transform(transform, kPartWhole, 0);
    }
    return copy;
}

void SymbolInstance::AttachToDocument(DocMan* docMan) {
    if (symbol_)
        symbol_->RegisterInstance(this);
    Element::AttachToDocument(docMan);
}

void SymbolInstance::DetachFromDocument(DocMan* docMan) {
    // Held across the removal: the symbol's list may be its last owner.
    OPtr<Object> self(this);
    if (symbol_)
        symbol_->UnregisterInstance(this);
    if (Element* parent = GetParentElement())
        parent->ChildChanged(this);
    // The symbol whose contents held the instance stops listening to this
    // instance's symbol.
    AddressSet seen;
    for (Object* up = GetParent(); up && seen.Insert(up);) {
        if (auto* outer = ObjectCast<SymbolClass>(up)) {
            if (symbol_ && IsValidObject(symbol_))
                symbol_->RemoveListener(outer);
            break;
        }
        auto* fileable = dynamic_cast<Fileable*>(up);
        up = fileable ? fileable->GetParent() : nullptr;
    }
    Element::DetachFromDocument(docMan);
}

FixedRect SymbolInstance::NormalizeBounds(const FixedRect& box) {
    if (box.x0 >= box.x1 || box.y0 >= box.y1)
        return FixedRect{-kFixedOne, -kFixedOne, kFixedOne, kFixedOne};
    return box;
}

void SymbolInstance::GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) {
    Element* contents = GetContents();
    if (!contents)
        return;
    FixedMatrix m = matrix ? *matrix : kIdentityMatrix;
    MtxConcat(matrix_, m);  // the instance's matrix first, then the given one
    FixedRect box{};
    contents->GetBBox(withStroke ? 1 : 2, &box);
    box = NormalizeBounds(box);
    FixedPoint corners[4];
    MtxTransformRect(m, box.x0, box.y0, box.x1, box.y1, corners);
    *out = FixedRect{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (int i = 1; i < 4; ++i) {
        out->x0 = std::min(out->x0, corners[i].x);
        out->y0 = std::min(out->y0, corners[i].y);
        out->x1 = std::max(out->x1, corners[i].x);
        out->y1 = std::max(out->y1, corners[i].y);
    }
}

int16_t SymbolInstance::GetMatrix(FixedMatrix* toPage, FixedMatrix* fromPage, bool withOwn) {
    int16_t result = Element::GetMatrix(toPage, fromPage, withOwn);
    if (!withOwn)
        return result;
    // Symbol space to the parent's space first, then on to the page; and
    // back through the inverse last.
    if (toPage)
        MtxConcat(matrix_, *toPage);
    if (fromPage) {
        FixedMatrix inverse;
        MtxInvert(matrix_, inverse);
        MtxConcat(*fromPage, inverse);
        *fromPage = inverse;
    }
    return static_cast<int16_t>(result | 1);
}

void SymbolInstance::PathForAll(const FixedMatrix* matrix, OutlineSink& sink) {
    FixedRect box{};
    GetBBox(1, &box);
    const FixedPoint points[4] = {{box.x1, box.y1}, {box.x0, box.y1}, {box.x0, box.y0}, {box.x1, box.y0}};
    for (int i = 0; i < 4; ++i) {
        const FixedPoint p = matrix ? MtxTransformPoint(*matrix, points[i].x, points[i].y) : points[i];
        if (i == 0)
            sink.MoveTo(p.x, p.y);
        else
            sink.LineTo(p.x, p.y);
    }
    sink.ClosePath();
}

void SymbolInstance::InitInstance(SymbolClass* symbol) {
    Attach(nullptr, nullptr);
    symbol_ = symbol;
    SetAttr(PropKey(Key::kFill), nullptr);
    SetAttr(PropKey(Key::kStroke), nullptr);
}

SymbolInstance* NewSymbolInstance(SymbolClass* symbol) {
    return NewObjectWith<SymbolInstance>([&](SymbolInstance& instance) { instance.InitInstance(symbol); });
}

// --- Drawing, walking and output of instances

namespace {

// Draws the contents under the instance matrix; the port and the context
// are restored and an error while the contents draw is dropped.
template <typename DrawContents>
void DrawThrough(SymbolInstance& instance, DrawInfo& context, Element* contents, DrawContents&& draw) {
    DrawInfo local = context;
    // The contents belong to the symbol: the pass's document takes them.
    AcceptAllScope all(context.document);
    PortSaver saver;
    if (local.drawMode > 1 && local.drawMode != 8 && instance.IsKeyline()) {
        local.drawMode = kDrawKeyline;
        PortSetGray(0);
    }
    PortConcat(instance.GetInstanceMatrix());
    FixedMatrix full = kIdentityMatrix;
    instance.GetMatrix(&full, nullptr, true);
    // Inside another instance's artwork the parents end at that symbol,
    // which every instance of it shares: the placement of the instance
    // being drawn comes from the drawing context, or the rectangle tests
    // would look for the nested artwork where the symbol itself lies.
    if (ObjectCast<SymbolInstance>(context.target))
        MtxConcat(full, local.matrix);
    else
        local.matrix = full;
    local.target = &instance;
    try {
        draw(local, contents);
    } catch (const std::exception&) {
        // Bad artwork must not stop the view from drawing the rest.
    }
    context.drawnCount = local.drawnCount;
}

}  // namespace

void SymbolInstance::Draw(DrawInfo& context) {
    Element* contents = GetContents();
    if (!contents)
        return;
    // An instance showing a lens is redrawn with the lenses: it joins the
    // view document's lens elements once.
    if (ContentsHaveLensFill())
        if (auto* doc = dynamic_cast<DocMan*>(context.document); doc && doc->GetOrderList())
            doc->GetOrderList()->NoteLensElement(this);
    DrawThrough(*this, context, contents, [](DrawInfo& local, Element* c) { c->Draw(local); });
}

bool SymbolInstance::DrawUnlessSelf(DrawInfo& context, Element* excluded) {
    Element* contents = GetContents();
    if (!contents)
        return true;
    bool answer = true;
    DrawThrough(*this, context, contents,
                [&](DrawInfo& local, Element* c) { answer = c->DrawUnlessSelf(local, excluded); });
    return answer;
}

bool SymbolInstance::TraverseStep(ElemTraversal& t) {
    if (t.phase != kPhaseSymbolArt)
        return Element::TraverseStep(t);
    t.NextPhase();
    // Only walks that ask for symbol artwork go in: the contents are shared
    // by every instance, and the walks that edit what they meet must not
    // edit them through one instance.
    Element* inner = (t.flags & kTraverseSymbolArt) ? (cachedArtwork_ ? cachedArtwork_ : GetContents()) : nullptr;
    // A damaged file may lead the artwork back into itself; the walk's
    // stack is bounded too.
    if (inner && !t.Holds(inner) && t.depth < kTraverseMaxDepth - 1)
        t.Push(inner);
    return false;
}

bool SymbolInstance::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    return symbol_ && symbol_->UsesColor(color, flags, redraw, docMan);
}

void SymbolInstance::WritePS(PSEmitter* emitter) {
    OPtr<Element> artwork = GetArtwork();
    if (!artwork)
        return;
    ReleaseObj(std::exchange(cachedArtwork_, static_cast<Element*>(RetainObj(artwork.get()))));
    try {
        artwork->WritePS(emitter);
    } catch (const std::exception&) {
        // Dropped: the page goes on without this instance.
    }
    ReleaseObj(std::exchange(cachedArtwork_, nullptr));
}

void SymbolInstance::SetCachedElement(Element* element) {
    ReleaseObj(std::exchange(cachedArtwork_, static_cast<Element*>(RetainObj(element))));
}

bool SymbolInstance::ContentsHaveLensFill() {
    Element* contents = GetContents();
    if (!contents)
        return false;
    ElemTraversal t(0x306, kTraverseNoLimit);
    t.Push(contents);
    while (t.depth > 0)
        if (t.current->TraverseStep(t) && HasLensFill(t.current))
            return true;
    return false;
}

}  // namespace iw
