/*
 * Keeps symbols in nested libraries and brushes in flat lists, and reports what happens to them. A
 * library is both listener and sender: it listens to every item it takes in and broadcasts its own
 * insertions, removals and renames, so entering and leaving items must go together with starting
 * and stopping to listen. Brush lists reach the brush code only through a shared table of hooks,
 * any of which may be null. The naming functions try numbered candidates until a search finds none
 * of that name, and DuplicateBrush uses the same lookup by name to bring a brush into another
 * block's list.
 */
#include "Core/Db/SymbolLibrary.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Core/Object/NoteableStream.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DateTime.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/ElementTypes.h"

namespace iw {

IW_REGISTER_CLASS(SymbolLibrary);
IW_REGISTER_CLASS(BrushList);

namespace {

Object* NewNow() {
    return NewDateTime();
}

Object* ItemName(const Object* item) {
    TagValue value;
    item->GetTag(tag::kName, &value);
    return value.AsObject();
}

// An item that is not Fileable is passed over silently.
void SetItemParent(Object* item, Object* parent) {
    const TagValue value = TagValue::Obj(parent);
    if (auto* fileable = dynamic_cast<Fileable*>(item))
        fileable->PutTag(tag::kParent, &value);
}

}  // namespace

// The gate for everything that enters a library. Null gives false, so the insertion methods ignore
// it.
bool IsLibraryItem(const Object* object) {
    return object && (object->IsKindOf(classid::kSymbolLibrary) || object->IsKindOf(classid::kSymbolClass));
}

// Null for anything that is neither library nor symbol, which makes StartListening and
// StopListening do nothing for it.
SymbolEvents* SymbolEventsOf(Object* item) {
    if (auto* library = ObjectCast<SymbolLibrary>(item))
        return library;
    if (auto* symbol = ObjectCast<SymbolClass>(item))
        return symbol;
    return nullptr;
}

// The name is shared, the date is cloned and the parent is the same plain pointer. The items
// copied by MList are dropped with the base class's RemoveAll, because the one of this class would
// clear their parent, which is still the source library.
SymbolLibrary::SymbolLibrary(const SymbolLibrary& other)
    : MList(other),
      ISymbolNotify(),
      SymbolEvents(),
      name_(RetainObj(other.name_)),
      modified_(other.modified_ ? RetainObj(other.modified_->Clone()) : nullptr),
      parent_(other.parent_),
      expanded_(other.expanded_) {
    // The items stay with the source, which remains their parent.
    MList::RemoveAll();
    Compact();
}

SymbolLibrary::~SymbolLibrary() {
    // Items may live on through other references, and they hold this library as a plain pointer,
    // so it must be unlinked from each before it goes.
    for (int32_t i = 0; i < Count(); ++i)
        StopListening(At(i));
    ReleaseObj(std::exchange(modified_, nullptr));
    ReleaseObj(std::exchange(name_, nullptr));
    ClearListeners();
}

// Reading and writing share this sequence, so its order is part of the file format. The last
// argument is true for the two members retained here and false for the parent, which is not.
// expanded_ is not filed.
void SymbolLibrary::FileFields(NoteableStream& stream) {
    MList::FileFields(stream);
    stream.ObjectRef(&name_, true);
    stream.ObjectRef(&modified_, true);
    stream.ObjectRef(&parent_, false);
}

// Listeners are not filed, so the links to the items are rebuilt here, once MList has finished
// resolving. AddListener ignores duplicates, so an item already listened to does no harm.
Object* SymbolLibrary::ResolveAfterRead(bool* flag) {
    Object* self = MList::ResolveAfterRead(flag);
    for (int32_t i = 0; i < Count(); ++i)
        StartListening(At(i));
    return self;
}

// Both libraries let go of their items before the swap, because afterwards neither could tell
// which items it had been listening to. The libraries' own listeners are not exchanged here: they
// stay with the object they registered with.
void SymbolLibrary::SwapMembers(Object& other) {
    auto& o = static_cast<SymbolLibrary&>(other);
    // The listening follows the items.
    for (int32_t i = 0; i < Count(); ++i)
        StopListening(At(i));
    for (int32_t i = 0; i < o.Count(); ++i)
        o.StopListening(o.At(i));
    MList::SwapMembers(other);
    std::swap(name_, o.name_);
    std::swap(modified_, o.modified_);
    std::swap(parent_, o.parent_);
    std::swap(expanded_, o.expanded_);
    for (int32_t i = 0; i < Count(); ++i)
        StartListening(At(i));
    for (int32_t i = 0; i < o.Count(); ++i)
        o.StartListening(o.At(i));
}

// An unknown tag overwrites the caller's value with an empty one.
void SymbolLibrary::GetTag(TagId id, TagValue* value) const {
    if (id == tag::kName)
        value->SetObject(name_);
    else if (id == tag::kParent)
        value->SetObject(parent_);
    else
        *value = TagValue();
}

void SymbolLibrary::PutTag(TagId id, const TagValue* value) {
    Object* object = value ? value->AsObject() : nullptr;
    if (id == tag::kName) {
        // A null or a value that isn't a string is ignored, so a name can be replaced but not
        // cleared this way.
        if (!object || !object->IsKindOf(classid::kUString))
            return;
        // The new name is retained before the old one is released, so setting the same object
        // again can't drop its last reference.
        ReleaseObj(std::exchange(name_, RetainObj(object)));
        // The qualifier is needed because ISymbolNotify declares methods of the same names: this
        // one broadcasts, while the other is what a listener receives.
        SymbolEvents::SymbolRenamed(this);
        Touch();
        SymbolEvents::SymbolRenamed(this);
    } else if (id == tag::kParent) {
        // Not retained, unlike the name, so that a parent and its items don't keep each other
        // alive. The removal methods clear it through SetItemParent.
        parent_ = object;
    }
}

void SymbolLibrary::SetModified(Object* date) {
    if (date)
        ReleaseObj(std::exchange(modified_, RetainObj(date)));
}

// Sets the date without telling anyone; callers that want it shown broadcast SymbolInfoChanged
// themselves.
void SymbolLibrary::Touch() {
    OPtr<Object> now(NewNow());
    ReleaseObj(std::exchange(modified_, RetainObj(now.get())));
}

void SymbolLibrary::StartListening(Object* item) {
    if (SymbolEvents* events = SymbolEventsOf(item))
        events->AddListener(this);
}

void SymbolLibrary::StopListening(Object* item) {
    if (SymbolEvents* events = SymbolEventsOf(item))
        events->RemoveListener(this);
}

void SymbolLibrary::InsertAt(int32_t index, Object* item) {
    if (!IsLibraryItem(item))
        return;
    StartListening(item);
    // If the list can't take the item, listening is undone and the exception goes on, so no
    // notification is sent for an item that never entered.
    try {
        MList::InsertAt(index, item);
    } catch (...) {
        StopListening(item);
        throw;
    }
    // Listeners are told once the item is in the list but before its parent is set below, so they
    // should rely on the library passed to them and not on the item's parent tag.
    SymbolEvents::SymbolAdded(this, item);
    Touch();
    SymbolEvents::SymbolInfoChanged(this);
    SetItemParent(item, this);
}

bool SymbolLibrary::AppendItem(Object* item) {
    if (!IsLibraryItem(item))
        return false;
    InsertAt(Count(), item);
    return true;
}

bool SymbolLibrary::PrependItem(Object* item) {
    if (!IsLibraryItem(item))
        return false;
    InsertAt(0, item);
    return true;
}

void SymbolLibrary::RemoveAt(int32_t index) {
    // RemoveAt takes a slot; the slot may hold a hole while the list is
    // being walked (a hole is never a live object).
    Object* item = nullptr;
    // The index counts raw slots, holes included: three items and one hole make four slots, so
    // index 3 is still in range. A slot that holds no live object leaves item null, and only
    // LibraryChanged is then sent.
    if (index >= 0 && index < Count() + Holes()) {
        Object* slot = RawSlots()[index];
        if (Holes() == 0 || IsValidObject(slot))
            item = slot;
    }
    // Holds the item to the end of the method: MList::RemoveAt may give up the last other
    // reference, yet LibraryChanged still passes the item on. SymbolRemoved is sent while the item
    // is still listed, LibraryChanged once it is out.
    OPtr<Object> held(item);
    if (item) {
        StopListening(item);
        SymbolEvents::SymbolRemoved(this, item);
        SetItemParent(item, nullptr);
        Touch();
        SymbolEvents::SymbolInfoChanged(this);
    }
    MList::RemoveAt(index);
    SymbolEvents::LibraryChanged(this, item);
}

// Follows the sequence of RemoveAt for an item given by pointer. One that isn't listed goes
// straight to MList, without any notification.
int32_t SymbolLibrary::MarkRemoved(Object* item) {
    if (!item || IndexOf(item) < 0)
        return MList::MarkRemoved(item);
    OPtr<Object> held(item);
    StopListening(item);
    SymbolEvents::SymbolRemoved(this, item);
    SetItemParent(item, nullptr);
    Touch();
    SymbolEvents::SymbolInfoChanged(this);
    const int32_t index = MList::MarkRemoved(item);
    SymbolEvents::LibraryChanged(this, item);
    return index;
}

void SymbolLibrary::RemoveAll() {
    // References are collected first, so the walk isn't disturbed if a listener alters the
    // library, and each item lives through its own notification. Listeners hear SymbolRemoved for
    // each item, then a single SymbolInfoChanged while the list is still filled, and no
    // LibraryChanged.
    std::vector<OPtr<Object>> items;
    for (int32_t i = 0; i < Count(); ++i)
        items.emplace_back(At(i));
    for (const OPtr<Object>& item : items) {
        StopListening(item.get());
        SymbolEvents::SymbolRemoved(this, item.get());
        SetItemParent(item.get(), nullptr);
    }
    Touch();
    SymbolEvents::SymbolInfoChanged(this);
    MList::RemoveAll();
}

// Searches depth first in list order, testing an item's own name before going into it. If a nested
// library holding an X stands before a direct item X, the recursive search gives the nested one
// and the plain search the direct one. The starting library's own name isn't tested, and the
// result is not retained for the caller.
Object* SymbolLibrary::FindByName(const SymbolLibrary* library, const Object* name, bool recursive) {
    if (!library || !name)
        return nullptr;
    for (int32_t i = 0; i < library->Count(); ++i) {
        Object* item = library->At(i);
        if (!item)
            continue;
        if (Object* own = ItemName(item); own && CompareObjects(own, name) == 0)
            return item;
        if (recursive)
            if (auto* inner = ObjectCast<SymbolLibrary>(item))
                if (Object* found = FindByName(inner, name, true))
                    return found;
    }
    return nullptr;
}

namespace {

int32_t BaseNameItem(int32_t classId) {
    switch (classId) {
    case classid::kSymbolClass:
        return 75;
    case classid::kSymbolLibrary:
        return 76;
    case classid::kMasterPageSymbolClass:
        return 77;
    default:
        return 78;
    }
}

constexpr int32_t kNamesList = 20163;
constexpr int32_t kCopyPrefixItem = 13;

}  // namespace

// Gives the first free name after passing over skip free ones. With -01 taken and skip 1, -02 is
// free but passed over and -03 is returned. Nested libraries are searched too, but not those
// above, so names are unique only below the library given. A null library takes nothing, so with
// skip 0 the answer ends in -01.
OPtr<Object> SymbolLibrary::MakeUniqueName(const SymbolLibrary* library, int32_t classId, int32_t skip) {
    const std::string base = LoadListString(kNamesList, BaseNameItem(classId));
    OPtr<UString> candidate(NewUString());
    for (int32_t n = 1;; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "-%02d", n);
        candidate->SetCString(base + number);
        if (FindByName(library, candidate.get(), true))
            continue;
        if (skip-- <= 0)
            return OPtr<Object>(candidate.get());
    }
}

OPtr<Object> SymbolLibrary::MakeCopyName(const SymbolLibrary* library, const Object* name, bool onlyIfTaken,
                                         const std::vector<const Object*>* alsoTaken) {
    // A name counts as taken if the library or any level below it has it, or if alsoTaken lists
    // it. The second part covers names that are not in the library itself; null entries are
    // skipped.
    auto borne = [&](const Object* candidate) {
        if (FindByName(library, candidate, true))
            return true;
        for (size_t i = 0; alsoTaken && i < alsoTaken->size(); ++i)
            if ((*alsoTaken)[i] && CompareObjects((*alsoTaken)[i], candidate) == 0)
                return true;
        return false;
    };
    // A free name comes back as a new string and not as the caller's object. A name that is no
    // UString gives an empty one.
    if (onlyIfTaken && !borne(name)) {
        OPtr<UString> same(NewUString());
        if (const auto* text = ObjectCast<UString>(const_cast<Object*>(name)))
            same->SetChars(text->GetWText());
        return OPtr<Object>(same.get());
    }
    const auto* text = ObjectCast<UString>(const_cast<Object*>(name));
    const std::string original = text ? text->GetString() : std::string();
    const std::string prefix = LoadListString(kNamesList, kCopyPrefixItem);
    OPtr<UString> candidate(NewUString());
    // The first try has no number, so the sequence is prefix and name, then the same with (2), (3)
    // and so on.
    for (int32_t n = 1;; ++n) {
        char number[16] = "";
        if (n > 1)
            std::snprintf(number, sizeof number, "(%d)", n);
        // Prefix and number are kept whole; the name gives way.
        const size_t fixed = prefix.size() + std::strlen(number);
        // With a limit of 20 bytes, a prefix of 8 and the number (2), 9 bytes remain for the name.
        // If prefix and number alone fill the limit, room is 0 and the resize below cuts what is
        // left over.
        const size_t room = fixed < kMaxCopyNameBytes ? kMaxCopyNameBytes - fixed : 0;
        std::string text8 = prefix + original.substr(0, room) + number;
        if (text8.size() > kMaxCopyNameBytes)
            text8.resize(kMaxCopyNameBytes);
        candidate->SetCString(text8);
        if (!borne(candidate.get()))
            return OPtr<Object>(candidate.get());
    }
}

// Fills in the parent of items below that have none and leaves existing parents alone. Nested
// libraries are walked, but their own parent is not set here.
void SymbolLibrary::AssignMissingParents(SymbolLibrary* library) {
    for (int32_t i = 0; library && i < library->Count(); ++i) {
        Object* item = library->At(i);
        if (auto* inner = ObjectCast<SymbolLibrary>(item)) {
            AssignMissingParents(inner);
            continue;
        }
        if (!item)
            continue;
        TagValue parent;
        item->GetTag(tag::kParent, &parent);
        if (!parent.AsObject())
            SetItemParent(item, library);
    }
}

// Detaches the edit document from every symbol at any depth. A null library ends the loop at once,
// as in the other walks here.
void SymbolLibrary::CloseEditDocs(SymbolLibrary* library) {
    for (int32_t i = 0; library && i < library->Count(); ++i) {
        Object* item = library->At(i);
        if (auto* inner = ObjectCast<SymbolLibrary>(item))
            CloseEditDocs(inner);
        else if (auto* symbol = ObjectCast<SymbolClass>(item))
            symbol->SetEditDocMan(nullptr);
    }
}

void SymbolLibrary::ListenToNested(SymbolLibrary* library) {
    for (int32_t i = 0; library && i < library->Count(); ++i) {
        Object* item = library->At(i);
        if (auto* inner = ObjectCast<SymbolLibrary>(item))
            ListenToNested(inner);
        else if (auto* symbol = ObjectCast<SymbolClass>(item))
            symbol->ListenToNestedNow();
    }
}

// Appends in depth-first list order and doesn't clear out first, so results can be added to a list
// already begun.
void SymbolLibrary::CollectMasterPages(SymbolLibrary* library, MList* out) {
    for (int32_t i = 0; library && out && i < library->Count(); ++i) {
        Object* item = library->At(i);
        if (auto* inner = ObjectCast<SymbolLibrary>(item))
            CollectMasterPages(inner, out);
        else if (item && item->IsKindOf(classid::kMasterPageSymbolClass))
            out->Append(item);
    }
}

namespace brushlist_detail {
// A local static is built on first use, so the table is ready even when it is reached during the
// start-up of another source file. All brush lists share it.
BrushListHooks& Hooks() {
    static BrushListHooks hooks;
    return hooks;
}
}  // namespace brushlist_detail

// Replaces the whole table: a hook left null in the new one is switched off, and the code here
// tests each before calling it. Brushes already in a list are not run through the new hooks.
void SetBrushListHooks(const BrushListHooks& hooks) {
    brushlist_detail::Hooks() = hooks;
}

const BrushListHooks& GetBrushListHooks() {
    return brushlist_detail::Hooks();
}

BrushList::BrushList() {
    SetElemClass(classid::kBrush);
}

// A copy observes nothing and is observed by nobody: its brushes are heard
// through the list they were entered into.
BrushList::BrushList(const BrushList& other) : MList(other), IBrushNotify() {}

// Runs before the MList part is destroyed, while the brushes can still be reached. Observers are
// not told.
BrushList::~BrushList() {
    if (auto detach = brushlist_detail::Hooks().detach)
        for (int32_t i = 0; i < Count(); ++i)
            if (Object* brush = At(i); brush && brush->IsKindOf(classid::kBrush))
                detach(this, brush);
}

void BrushList::AddListObserver(IBrushListNotify* observer) {
    if (observer && std::find(listObservers_.begin(), listObservers_.end(), observer) == listObservers_.end())
        listObservers_.push_back(observer);
}

void BrushList::RemoveListObserver(IBrushListNotify* observer) {
    if (observer)
        listObservers_.remove(observer);
}

// The member pointer selects which notification is sent. An observer added during the walk is not
// in the copy and first hears of the next event.
void BrushList::Tell(void (IBrushListNotify::*what)(Object*), Object* brush) {
    // An observer may stop observing while it is told.
    const std::vector<IBrushListNotify*> observers(listObservers_.begin(), listObservers_.end());
    for (IBrushListNotify* o : observers)
        if (std::find(listObservers_.begin(), listObservers_.end(), o) != listObservers_.end())
            (o->*what)(brush);
}

// Unregistering from the symbols is the brush code's observer's part.
void BrushList::BrushWillChange(Brush*) {}

void BrushList::BrushDidChange(Brush* brush) {
    // The notification names a Brush while the list holds Objects, so a hook translates. A brush
    // that isn't in this list, or any brush when the hook is missing, is not reported.
    auto objectOf = brushlist_detail::Hooks().objectOf;
    Object* object = objectOf && brush ? objectOf(brush) : nullptr;
    if (object && IndexOf(object) >= 0)
        Tell(&IBrushListNotify::BrushChanged, object);
}

// Brushes are detached as in the destructor: neither the left hook nor BrushRemoved is called for
// them.
void BrushList::RemoveAll() {
    if (auto detach = brushlist_detail::Hooks().detach)
        for (int32_t i = 0; i < Count(); ++i)
            if (Object* brush = At(i); brush && brush->IsKindOf(classid::kBrush))
                detach(this, brush);
    MList::RemoveAll();
}

void BrushList::FileFields(NoteableStream& stream) {
    MList::FileFields(stream);
    if (!stream.IsReading())
        return;
    // The hook can only run after MList::FileFields has filled the list, and it has no part in
    // writing.
    if (auto read = brushlist_detail::Hooks().read)
        for (int32_t i = 0; i < Count(); ++i)
            if (Object* brush = At(i); brush && brush->IsKindOf(classid::kBrush))
                read(this, brush);
}

void BrushList::InsertAt(int32_t index, Object* brush) {
    if (!brush || !brush->IsKindOf(classid::kBrush))
        return;
    // The hook or an observer may take the brush out again, so it is held until all have been
    // told. The hook comes first, which means observers see a brush the brush code already knows.
    OPtr<Object> held(brush);
    MList::InsertAt(index, brush);
    if (auto entered = brushlist_detail::Hooks().entered)
        entered(this, brush);
    Tell(&IBrushListNotify::BrushAdded, brush);
}

// The reverse of InsertAt: the hook and the observers are called while the brush is still listed,
// and it is held past its removal. An index out of range does nothing.
void BrushList::RemoveAt(int32_t index) {
    if (index < 0 || index >= Count())
        return;
    OPtr<Object> brush(At(index));
    if (auto left = brushlist_detail::Hooks().left; left && brush)
        left(this, brush.get());
    if (brush && brush->IsKindOf(classid::kBrush))
        Tell(&IBrushListNotify::BrushRemoved, brush.get());
    MList::RemoveAt(index);
}

int32_t BrushList::Remove(Object* brush) {
    // The plain removal goes through RemoveAt, which hands the brush over.
    if (!brush || !brush->IsKindOf(classid::kBrush))
        return 0;
    return MList::Remove(brush);
}

int32_t BrushList::MarkRemoved(Object* brush) {
    if (!brush || !brush->IsKindOf(classid::kBrush))
        return 0;
    OPtr<Object> held(brush);
    // The hook and the observers hear only of a brush that is really listed; MList is called
    // either way.
    if (IndexOf(brush) >= 0) {
        if (auto left = brushlist_detail::Hooks().left)
            left(this, brush);
        Tell(&IBrushListNotify::BrushRemoved, brush);
    }
    return MList::MarkRemoved(brush);
}

// Gives the first free number, starting at -01. Without the nameOf hook no name can be looked up,
// so every name seems free and -01 is returned.
OPtr<Object> BrushList::MakeUniqueName() const {
    constexpr int32_t kBrushBaseItem = 80;
    const std::string base = LoadListString(kNamesList, kBrushBaseItem);
    OPtr<UString> candidate(NewUString());
    for (int32_t n = 1;; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "-%02d", n);
        candidate->SetCString(base + number);
        if (!FindByName(candidate.get()))
            return OPtr<Object>(candidate.get());
    }
}

// Works like the library's version but has no length limit: if the prefixed name is taken, (2) is
// added, then (3).
OPtr<Object> BrushList::MakeCopyName(const Object* name, bool onlyIfTaken) const {
    const auto* text = ObjectCast<UString>(const_cast<Object*>(name));
    const std::string original = text ? text->GetString() : std::string();
    OPtr<UString> candidate(NewUString());
    if (onlyIfTaken && !FindByName(name)) {
        candidate->SetCString(original);
        return OPtr<Object>(candidate.get());
    }
    const std::string prefix = LoadListString(kNamesList, kCopyPrefixItem);
    for (int32_t n = 1;; ++n) {
        char number[16] = "";
        if (n > 1)
            std::snprintf(number, sizeof number, "(%d)", n);
        candidate->SetCString(prefix + original + number);
        if (!FindByName(candidate.get()))
            return OPtr<Object>(candidate.get());
    }
}

// The first match in list order wins, and it is returned without being retained for the caller.
Object* BrushList::FindByName(const Object* name) const {
    auto nameOf = brushlist_detail::Hooks().nameOf;
    for (int32_t i = 0; nameOf && i < Count(); ++i)
        if (Object* brush = At(i); brush && CompareObjects(nameOf(brush), name) == 0)
            return brush;
    return nullptr;
}

// Sets the name without the type check and notifications of PutTag, as it is meant for a library
// that is just being created.
void SymbolLibrary::Setup(Object* name) {
    ReleaseObj(std::exchange(name_, RetainObj(name)));
    Touch();
}

SymbolLibrary* NewSymbolLibrary(Object* name) {
    return NewObjectWith<SymbolLibrary>([&](SymbolLibrary& library) { library.Setup(name); });
}

BrushList* NewBrushList() {
    return NewObject<BrushList>();
}

Object* DuplicateBrush(Object* brush, Block*, Block* target, DocMan* document) {
    if (!brush || !target)
        return nullptr;
    auto* list = ObjectCast<MList>(target->GetBrushList());
    if (!list)
        return nullptr;
    for (int32_t i = 0; i < list->Count(); ++i) {
        Object* entry = list->At(i);
        // The same object or an equal one of the same class is reused, so duplicating a brush
        // within its own list adds nothing. The class is compared first, so unlike objects are
        // never compared by content.
        if (entry == brush || (entry && entry->GetClassId() == brush->GetClassId() && CompareObjects(entry, brush) == 0))
            return entry;
    }
    // Brushes cross documents by name: the target's brush of that name,
    // whatever its tips.
    auto* brushes = ObjectCast<BrushList>(list);
    // Only a BrushList can be searched by name; with a plain list, or without the hook, the step
    // is passed over and a copy is made.
    if (auto nameOf = brushlist_detail::Hooks().nameOf; brushes && nameOf)
        if (Object* same = brushes->FindByName(nameOf(brush)))
            return same;
    // A copy whose tips use the target's symbols of the same names.
    OPtr<Object> copy(brushlist_detail::Hooks().copyFor ? brushlist_detail::Hooks().copyFor(brush, target, document)
                                                        : brush->Clone());
    // A copy that could not be made is reported as lack of memory, so null is returned only for a
    // missing brush, target or list.
    if (!copy)
        Raise(err::kMemory);
    if (document)
        document->AddToBlockList(list, copy.get(), kAppendIndex);
    else
        list->Append(copy.get());
    // The local reference ends with this return; the list's own reference is what keeps the copy
    // alive for the caller.
    return copy.get();
}

}  // namespace iw
