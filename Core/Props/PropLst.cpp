#include "Core/Props/PropLst.h"

#include <array>
#include <utility>
#include <vector>

#include "Core/Props/ContainerServices.h"
#include "Core/Props/ElemPropLstRecord.h"
#include "Core/Props/BlockLists.h"
#include "Core/Props/MpObject.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/ReferenceListing.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/AttributedCopy.h"

namespace iw {

IW_REGISTER_CLASS(PropLst);
IW_REGISTER_CLASS(StylePropLst);
IW_REGISTER_CLASS(ElemPropLst);
[[maybe_unused]] static const bool kElemPropLstListsItsReferences =
    RegisterQuietReferenceLister<ElemPropLst>(&ElemPropLst::ListFiledReferences,
                                              &ElemPropLst::ReadFiledReferencePair);
[[maybe_unused]] static const bool kElemPropLstWritesItsRecord =
    RegisterRecordWriter(ElemPropLst::kClassId, &ElemPropLst::WriteRecord, typeid(ElemPropLst)) &&
    RegisterElemCountWriter(&ElemPropLst::WriteRecord);

namespace {

constexpr TagId kNameTag = 801;  // a style's name

constexpr std::array<const char*, kPropLstKeyCount> kKeyTexts = {
    "contents",          "fill",           "halftone",           "IgnoredWords",
    "note",              "SetName",        "SavedObj",           "stroke",
    "MacPrintRec",       "MacPageSettings", "MacPageFormat",     "printer",
    "paper",             "DocXferFunc",    "EPSTIFFRep",         "ppdScreen",
    "ppdFile",           "SettingFileName", "oldLayerName",      "LastDocViewCenter",
    "LastDocViewScale",  "MacSection",     "MacSecList",         "HangingPunctuation",
    "winPrinter",        "CustomPaperSize", "ImportPreview",     "LightControl",
    "NewGuidesPage",     "GuideFigScale",  "GuideFigType",       "TextStyle",
    "TextDefaultAttrs",  "TextStyleList",  "FillMultiple",       "StrokeMultiple",
    "TextEncoding",      "OverridePreview", "CustomScreen",      "EPSColors",
    "LayerEditColor",    "UngroupWarning", "TransformAsUnitWarning", "ImageSources",
    "EmbedOriginalFileName", "DocumentCustomViews", "DocumentCustomPageSizes", "EnveloperMarker",
    "PrintAreaInfo",     "LayerSymbolClassDict",
};

struct PropLstState : RuntimeState {
    std::array<MName*, kPropLstKeyCount> keys{};
    bool registered = false;
    MName* multiValued = nullptr;
    PropLst* pending = nullptr;  // queue head, linked through the next links
    OPtr<MList> scratch;
    // The styles being duplicated into a block, innermost last, with their
    // copies once made (null before).
    struct Duplicating {
        const PropLst* style;
        const Block* block;
        PropLst* copy;
    };
    std::vector<Duplicating> duplicating;
};

PropLstState& ThePropLstState() {
    return Runtime::Get().State<PropLstState>();
}

// A style's values can lead back to the style (contents, or tile or lens
// artwork, based on it): duplicating its values then meets the style again
// before its copy is in the target's style list. The style is marked while
// it is duplicated, and met again it answers the copy being made (a fresh
// copy in the scratch list, so nothing is carried over to the lists based
// on it), and the copies lead back to the copy as the originals lead back
// to the original. A style whose values lead nowhere back is never met
// again, and its copy is made as before.
class DuplicatingStyle {
public:
    DuplicatingStyle(const PropLst* style, const Block* block) {
        ThePropLstState().duplicating.push_back({style, block, nullptr});
    }
    ~DuplicatingStyle() { ThePropLstState().duplicating.pop_back(); }
    DuplicatingStyle(const DuplicatingStyle&) = delete;
    DuplicatingStyle& operator=(const DuplicatingStyle&) = delete;

    // The entry of the style's duplication into the block, or null.
    static PropLstState::Duplicating* Find(const PropLst* style, const Block* block) {
        for (PropLstState::Duplicating& d : ThePropLstState().duplicating)
            if (d.style == style && d.block == block)
                return &d;
        return nullptr;
    }
};

bool IsFillOrStroke(Object* key) {
    return key == PropKey(Key::kFill) || key == PropKey(Key::kStroke);
}

bool SameKey(Object* a, Object* b) {
    return a == b || CompareObjects(a, b) == 0;
}

// Rebases an own value against the parent's change (MpObject::Rebase: fills,
// strokes and halftones adapt); other values (and a null one) are answered as
// they are.
Object* RebaseOverride(Object* own, PropValue oldValue, PropValue newValue) {
    auto* value = ObjectCast<MpObject>(own);
    return value ? value->Rebase(oldValue, newValue) : own;
}

}  // namespace

void RegisterPropLstKeys() {
    PropLstState& state = ThePropLstState();
    if (state.registered)
        return;
    for (size_t i = 0; i < kKeyTexts.size(); ++i)
        state.keys[i] = MNameIntern(kKeyTexts[i]);
    state.registered = true;
}

MName* PropKey(Key key) {
    PropLstState& state = ThePropLstState();
    if (!state.registered)
        RegisterPropLstKeys();
    return state.keys[static_cast<size_t>(key)];
}

MName* MultiValuedMarker() {
    PropLstState& state = ThePropLstState();
    if (!state.multiValued)
        state.multiValued = MNameIntern("MultiValued");
    return state.multiValued;
}

// --- PropChangeList

void PropChangeList::Append(PropLst* list, MName* key, PropValue oldValue, PropValue newValue) {
    if (Count() >= capacity_)
        capacity_ += 5;
    records_.push_back(Record{list, key, oldValue, newValue});
    // The records may carry objects made for them (rebased copies); the
    // change list keeps them alive.
    kept_.emplace_back(oldValue.object);
    kept_.emplace_back(newValue.object);
}

// --- PropLst

PropLst::PropLst(const PropLst& other) : MDict(other), parent_(other.parent_) {}

PropLst::~PropLst() {
    // A list destroyed while queued for attaching leaves the queue.
    PropLstState* state = Runtime::Get().StateIfPresent<PropLstState>();
    if (state && state->pending) {
        for (PropLst** link = &state->pending; *link; link = &(*link)->next_) {
            if (*link == this) {
                *link = next_;
                break;
            }
        }
    }
}

Object* PropLst::Init(int32_t classId) {
    MDict::Init(classId);
    parent_ = prev_ = next_ = nullptr;
    return this;
}

Object* PropLst::Clone() const {
    auto* copy = static_cast<PropLst*>(MDict::Clone());
    copy->prev_ = copy->next_ = nullptr;
    return copy;
}

void PropLst::SwapMembers(Object& other) {
    MDict::SwapMembers(other);
    auto& o = static_cast<PropLst&>(other);
    std::swap(parent_, o.parent_);
    std::swap(prev_, o.prev_);
    std::swap(next_, o.next_);
    // A list in a style's ring of dependents is named by its neighbours and
    // the ring's head, and held once by the ring: the exchange hands its
    // place in the ring to the list that now holds its links, so that the
    // ring never names a list outside it (which its style would release
    // again when it goes) nor skips one.
    const auto exchanged = [&](PropLst* list) -> PropLst* {
        return list == this ? &o : list == &o ? this : list;
    };
    // (The links were exchanged above: each list's former links are the
    // other's now.)
    const bool wasInRing = o.prev_ != nullptr;
    const bool otherWasInRing = prev_ != nullptr;
    StylePropLst* heads[2] = {nullptr, nullptr};
    for (PropLst* list : {this, &o}) {
        if (!list->prev_)
            continue;
        list->prev_ = exchanged(list->prev_);
        list->next_ = exchanged(list->next_);
        auto* style = ObjectCast<StylePropLst>(list->parent_);
        if (style && style != heads[0])
            heads[heads[0] ? 1 : 0] = style;
    }
    for (PropLst* list : {this, &o}) {
        if (list->prev_) {
            list->prev_->next_ = list;
            list->next_->prev_ = list;
        }
    }
    for (StylePropLst* style : heads)
        if (style)
            style->dependents_ = exchanged(style->dependents_);
    if (wasInRing != otherWasInRing) {
        PropLst* joined = wasInRing ? static_cast<PropLst*>(&o) : this;
        PropLst* left = wasInRing ? this : static_cast<PropLst*>(&o);
        joined->Retain();
        left->Release();  // the caller holds both lists over the exchange
    }
}

void PropLst::FileFields(NoteableStream& stream) {
    MDict::FileFields(stream);
    if (stream.IsReading()) {
        StylePropLst* parent = nullptr;
        stream.ObjectRefOf(&parent, false);
        // A parent chain that leads back to this list would make every
        // lookup endless, also those the reading itself makes (the
        // conversions of the elements read): the container is refused as
        // soon as the list that closes the loop is read. No chain among the
        // lists read before this one loops, so the walk ends.
        for (const PropLst* p = parent; p; p = p->parent_)
            if (p == this)
                Raise(err::kBadData);
        parent_ = parent;
        prev_ = next_ = nullptr;
    } else {
        FileParentForWriting(stream);
    }
}

void PropLst::FileParentForWriting(NoteableStream& stream) {
    Object* parent = parent_;
    stream.ObjectRef(&parent, false);
}

Object* PropLst::ResolveAfterRead(bool*) {
    // The dictionary's counts were checked against each other when read.
    PropLstState& state = ThePropLstState();
    prev_ = nullptr;
    next_ = state.pending;
    state.pending = this;
    return this;
}

Object* PropLst::Get(Object* key) {
    for (PropLst* list = this; list; list = list->parent_) {
        Object* value = nullptr;
        if (list->MDict::Find(key, &value))
            return value;
    }
    return nullptr;
}

void PropLst::Put(Object* key, Object* value) {
    if (IsTextStyle()) {
        if (key == PropKey(Key::kTextStyle))
            MDict::Set(key, value);
        return;
    }
    if (parent_) {
        Object* inherited = parent_->Get(key);
        if (inherited && CompareObjects(inherited, value) == 0) {
            MDict::Remove(key);
            return;
        }
    }
    MDict::Set(key, value);
}

void PropLst::PutValue(Object* key, Object* value) {
    if (IsTextStyle() || value == MultiValuedMarker())
        return;
    OPtr<Object> hold(value);  // a candidate the table does not take goes away here
    auto* candidate = ObjectCast<MpObject>(value);
    Object* shared = candidate ? candidate->SharedValue() : value;
    // Two nulls compare equal: a null where the chain has none removes the
    // own entry.
    if (CompareObjects(parent_ ? parent_->Get(key) : nullptr, shared) == 0) {
        MDict::Remove(key);
        return;
    }
    MDict::Set(key, shared);
}

bool PropLst::FindOwn(Object* key, Object** value) {
    return MDict::Find(key, value);
}

void PropLst::SetParent(Object* parent) {
    auto* list = ObjectCast<PropLst>(parent);
    if (parent && (!list || list->IsTextStyle() != IsTextStyle()))
        return;
    parent_ = list;
}

void PropLst::AttachToParent(int32_t flag) {
    if (HasPendingPropLsts() || !parent_)
        return;
    parent_->AddDependent(this, flag);
}

void PropLst::DetachFromParent(int32_t flag) {
    // The list's own fields first: every element that goes asks, and most
    // lists are in no parent's chain.
    if (!parent_ || (!prev_ && !next_) || HasPendingPropLsts())
        return;
    parent_->RemoveDependent(this, flag);
}

bool PropLst::IsBasedOn(const PropLst* list) const {
    for (const PropLst* p = this; p; p = p->parent_)
        if (p == list)
            return true;
    return false;
}

void PropLst::PropagateChange(PropChangeList& changes, MName* key, PropValue oldValue, PropValue newValue,
                              bool recurse) {
    Object* own = nullptr;
    if (FindOwn(key, &own) && own) {
        Object* result = RebaseOverride(own, oldValue, newValue);
        if (result != own)
            changes.Append(this, key, oldValue, result ? PropValue{result} : PropValue::None());
    }
    if (!recurse)
        return;
    PropLst* head = GetDependents();
    if (!head)
        return;
    PropLst* list = head;
    do {
        PropLst* following = list->next_;
        list->PropagateChange(changes, key, oldValue, newValue, true);
        list = following;
    } while (list && list != head);
}

bool PropLst::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    bool uses = false;
    if (auto* fill = ObjectCast<MpObject>(Get(PropKey(Key::kFill))))
        uses = fill->UsesColor(color, flags, redraw, docMan);
    if (auto* stroke = ObjectCast<MpObject>(Get(PropKey(Key::kStroke))))
        uses = stroke->UsesColor(color, flags, redraw, docMan) || uses;
    return uses;
}

PropLst* PropLst::DuplicateBase(DocumentContext* target, Block* block, DocMan* docMan) {
    NewGuard<PropLst> copy(static_cast<PropLst*>(Clone()));
    // The copy of a style being duplicated is held by the scratch list from
    // the start: its own values can hand it out before they are done.
    MList* scratch = PeekScratchPropLstList();
    bool held = false;
    if (PropLstState::Duplicating* d = DuplicatingStyle::Find(this, block); d && !d->copy) {
        d->copy = copy.get();
        (scratch ? scratch : (scratch = GetScratchPropLstList()))->Append(copy.get());
        held = true;
    }
    if (target) {
        try {
            // Duplicate every pair first, then put them back: a key that is
            // replaced moves its pair to the end.
            std::vector<std::pair<OPtr<Object>, OPtr<Object>>> pairs;
            std::vector<Object*> oldKeys;
            MName* marker = PropKey(Key::kEnveloperMarker);
            for (int32_t i = 0; i < copy->Count(); ++i) {
                Object* key = nullptr;
                Object* value = nullptr;
                copy->GetAt(i, &key, &value);
                oldKeys.push_back(key);
                pairs.emplace_back(CloneIfAttributed(key, target, block, nullptr, docMan),
                                   key == marker ? value : CloneIfAttributed(value, target, block, nullptr, docMan));
            }
            for (size_t i = 0; i < pairs.size(); ++i) {
                if (pairs[i].first.get() != oldKeys[i])
                    copy->MDict::Remove(oldKeys[i]);
                copy->MDict::Set(pairs[i].first.get(), pairs[i].second.get());
            }
        } catch (...) {
            if (held)
                scratch->Remove(copy.Hand());  // the scratch list held the only reference
            throw;
        }
    }
    if (!held) {
        scratch = PeekScratchPropLstList();
        (scratch ? scratch : GetScratchPropLstList())->Append(copy.get());
    }
    return copy.Hand();
}

Object* PropLst::Duplicate(DocumentContext* target, Block* block, Object*, DocMan* docMan) {
    return DuplicateBase(target, block, docMan);
}

void PropLst::CarryOverValues(PropLst* oldParent, PropLst* newParent, DocumentContext* target, Block* block,
                              DocMan* docMan) {
    const PropChangeList changes = ChangesForReparent(oldParent, newParent);
    for (const PropChangeList::Record& r : changes.Records()) {
        if (!r.newValue.present)
            continue;
        OPtr<Object> value(CloneIfAttributed(r.newValue.object, target, block, nullptr, docMan));
        if (IsFillOrStroke(r.key))
            PutValue(r.key, value.get());
        else
            Put(r.key, value.get());
    }
}

PropLst* PropLst::Flatten() {
    NewGuard<PropLst> flat(static_cast<PropLst*>(Clone()));
    flat->parent_ = nullptr;
    for (PropLst* ancestor = parent_; ancestor; ancestor = ancestor->parent_) {
        for (int32_t i = 0; i < ancestor->Count(); ++i) {
            Object* key = nullptr;
            Object* value = nullptr;
            ancestor->GetAt(i, &key, &value);
            bool held = false;
            for (int32_t j = 0; j < flat->Count() && !held; ++j) {
                Object* k = nullptr;
                flat->GetAt(j, &k, nullptr);
                held = SameKey(k, key);
            }
            if (held)
                continue;
            if (IsFillOrStroke(key))
                flat->PutValue(key, value);
            else
                flat->Put(key, value);
        }
    }
    return flat.Hand();
}

PropChangeList PropLst::Diff(PropLst* other) {
    PropChangeList changes;
    for (int32_t i = 0; i < Count(); ++i) {
        Object* key = nullptr;
        Object* value = nullptr;
        GetAt(i, &key, &value);
        bool found = false;
        Object* otherValue = nullptr;
        for (int32_t j = 0; other && j < other->Count() && !found; ++j) {
            Object* k = nullptr;
            other->GetAt(j, &k, &otherValue);
            found = SameKey(k, key);
        }
        if (!found) {
            changes.Append(this, static_cast<MName*>(key), PropValue{value}, PropValue::None());
            continue;
        }
        if (value == otherValue)
            continue;
        if (value && otherValue && value->GetClassId() == otherValue->GetClassId() &&
            CompareObjects(value, otherValue) == 0)
            continue;
        changes.Append(this, static_cast<MName*>(key), PropValue{value}, PropValue{otherValue});
    }
    for (int32_t j = 0; other && j < other->Count(); ++j) {
        Object* k = nullptr;
        Object* otherValue = nullptr;
        other->GetAt(j, &k, &otherValue);
        bool held = false;
        for (int32_t i = 0; i < Count() && !held; ++i) {
            Object* key = nullptr;
            GetAt(i, &key, nullptr);
            held = SameKey(key, k);
        }
        if (!held)
            changes.Append(this, static_cast<MName*>(k), PropValue::None(), PropValue{otherValue});
    }
    return changes;
}

PropChangeList PropLst::ChangesForReparent(PropLst* oldParent, PropLst* newParent) {
    OPtr<PropLst> oldFlat(oldParent ? oldParent->Flatten() : NewPropLst());
    OPtr<PropLst> newFlat(newParent ? newParent->Flatten() : NewPropLst());
    for (int32_t i = 0; i < Count(); ++i) {
        Object* key = nullptr;
        GetAt(i, &key, nullptr);
        oldFlat->MDict::Remove(key);
        newFlat->MDict::Remove(key);
    }
    const PropChangeList diff = oldFlat->Diff(newFlat.get());
    PropChangeList changes;
    for (const PropChangeList::Record& r : diff.Records())
        changes.Append(this, r.key, PropValue::None(), r.oldValue);
    return changes;
}

PropChangeList PropLst::ChangesForStyle(PropLst* style, bool withFill, bool withStroke) {
    PropChangeList changes;
    bool any = false;
    for (int32_t i = 0; style && i < style->Count(); ++i) {
        Object* key = nullptr;
        style->GetAt(i, &key, nullptr);
        Object* own = nullptr;
        if (FindOwn(key, &own)) {
            changes.Append(this, static_cast<MName*>(key), PropValue{own}, PropValue::None());
            any = true;
        }
    }
    if (!any)
        changes.Append(this, nullptr, PropValue{}, PropValue{});
    MName* fill = PropKey(Key::kFill);
    MName* stroke = PropKey(Key::kStroke);
    if (withFill && !FindOwn(fill, nullptr))
        changes.Append(this, fill, PropValue::None(), PropValue{Get(fill)});
    if (withStroke && !FindOwn(stroke, nullptr))
        changes.Append(this, stroke, PropValue::None(), PropValue{Get(stroke)});
    return changes;
}

PropChangeList PropLst::CollectDependentChanges(const PropChangeList& changes) {
    PropChangeList result;
    for (const PropChangeList::Record& r : changes.Records()) {
        PropLst* head = GetDependents();
        if (!head)
            continue;
        PropLst* list = head;
        do {
            PropLst* following = list->next_;
            list->PropagateChange(result, r.key, r.oldValue, r.newValue, true);
            list = following;
        } while (list && list != head);
    }
    return result;
}

// --- StylePropLst

StylePropLst::StylePropLst(const StylePropLst& other) : PropLst(other), name_(RetainObj(other.name_)) {}

StylePropLst::~StylePropLst() {
    ReleaseObj(std::exchange(name_, nullptr));
    // Lists read but not yet attached name this style without being in its
    // ring.
    if (PropLstState* state = Runtime::Get().StateIfPresent<PropLstState>())
        for (PropLst* list = state->pending; list; list = list->next_)
            if (list->parent_ == this)
                list->parent_ = nullptr;
    // The ring: every member loses this parent and its ring reference.
    if (PropLst* head = std::exchange(dependents_, nullptr)) {
        PropLst* list = head;
        do {
            PropLst* following = list->next_;
            list->parent_ = nullptr;
            list->prev_ = list->next_ = nullptr;
            list->Release();
            list = following;
        } while (list && list != head);
    }
    // Still linked into the parent's ring only when destroyed by force; leave
    // it without touching the reference the ring held.
    if (parent_ && prev_) {
        auto* parentStyle = static_cast<StylePropLst*>(parent_);
        if (next_ == this) {
            if (parentStyle->dependents_ == this)
                parentStyle->dependents_ = nullptr;
        } else {
            prev_->next_ = next_;
            next_->prev_ = prev_;
            if (parentStyle->dependents_ == this)
                parentStyle->dependents_ = next_;
        }
        prev_ = next_ = nullptr;
    }
}

Object* StylePropLst::Init(int32_t classId) {
    PropLst::Init(classId);
    ReleaseObj(std::exchange(name_, nullptr));
    dependents_ = nullptr;
    return this;
}

void StylePropLst::FileFields(NoteableStream& stream) {
    PropLst::FileFields(stream);
    stream.ObjectRef(&name_, true);
}

Object* StylePropLst::Clone() const {
    auto* copy = static_cast<StylePropLst*>(PropLst::Clone());
    copy->dependents_ = nullptr;
    return copy;
}

void StylePropLst::SwapMembers(Object& other) {
    PropLst::SwapMembers(other);
    auto& o = static_cast<StylePropLst&>(other);
    std::swap(name_, o.name_);
    std::swap(dependents_, o.dependents_);
    // The members of each ring name the style that now holds the ring as
    // their parent (the style clears their parent when it goes).
    for (StylePropLst* style : {this, &o}) {
        StylePropLst* former = style == this ? &o : this;
        PropLst* head = style->dependents_;
        for (PropLst* list = head; list;) {
            if (list->parent_ == former)
                list->parent_ = style;
            list = list->next_;
            if (list == head)
                break;
        }
    }
}

void StylePropLst::GetTag(TagId id, TagValue* value) const {
    if (id == kNameTag && value)
        *value = TagValue::Obj(name_);
}

void StylePropLst::PutTag(TagId id, const TagValue* value) {
    if (id == kNameTag)
        SetName(value ? value->AsObject() : nullptr);
}

void StylePropLst::SetName(Object* name) {
    Object* old = std::exchange(name_, RetainObj(name));
    ReleaseObj(old);
}

bool StylePropLst::IsTextStyle() {
    return FindOwn(PropKey(Key::kTextStyle), nullptr);
}

bool StylePropLst::AddDependent(PropLst* list, int32_t) {
    // Links to itself are stale unless the list is this ring's only member:
    // then it is linked already, and linking it anew would retain it a
    // second time that nothing ever releases (a copied tile's members are
    // attached by their own copy and again when the tile is linked).
    if (list->prev_ == list && list->next_ == list && dependents_ != list)
        list->prev_ = list->next_ = nullptr;
    if (list->prev_)
        return true;
    list->Retain();
    PropLst* head = dependents_;
    if (head && head != list) {
        PropLst* last = head->prev_;
        list->prev_ = last;
        list->next_ = head;
        last->next_ = list;
        head->prev_ = list;
    } else {
        list->prev_ = list->next_ = list;
    }
    dependents_ = list;
    return false;
}

bool StylePropLst::RemoveDependent(PropLst* list, int32_t) {
    if (!list->prev_)
        return false;
    if (list->next_ == list) {
        dependents_ = nullptr;
    } else {
        dependents_ = list->next_;
        list->prev_->next_ = list->next_;
        list->next_->prev_ = list->prev_;
    }
    list->prev_ = list->next_ = nullptr;
    list->Release();
    return true;
}

Object* StylePropLst::Duplicate(DocumentContext* target, Block* block, Object*, DocMan* docMan) {
    if (!target)
        return this;
    MList* styles = BlockStyleList(block);
    for (int32_t i = 0; styles && i < styles->Count(); ++i) {
        auto* style = ObjectCast<StylePropLst>(styles->At(i));
        if (style && CompareObjects(style->name_, name_) == 0)
            return style;
    }
    if (PropLstState::Duplicating* d = DuplicatingStyle::Find(this, block); d && d->copy)
        return d->copy;
    DuplicatingStyle marker(this, block);
    StylePropLst* copy = static_cast<StylePropLst*>(DuplicateBase(target, block, docMan));
    PropLst* oldParent = parent_;
    OPtr<Object> newParent;
    if (oldParent) {
        newParent = CloneIfAttributed(oldParent, target, block, nullptr, docMan);
    } else if (block) {
        newParent = IsTextStyle() ? BlockRootTextStyle(block) : BlockDefaultStyle(block);
    }
    auto* parentList = ObjectCast<PropLst>(newParent.get());
    copy->parent_ = nullptr;
    copy->SetParent(parentList);
    copy->AttachToParent(0);
    MList* scratch = PeekScratchPropLstList();
    if (parentList && !(scratch && scratch->IndexOf(parentList) >= 0))
        copy->CarryOverValues(oldParent, parentList, target, block, docMan);
    if (styles)
        styles->Append(copy);
    return copy;
}

// --- ElemPropLst

namespace {

// The reference an element's list stores after its parent: always null.
void FileElemPropLstUnusedReference(NoteableStream& stream) {
    Object* unused = nullptr;
    stream.ObjectRef(&unused, false);
}

}  // namespace

void ElemPropLst::FileFields(NoteableStream& stream) {
    PropLst::FileFields(stream);
    FileElemPropLstUnusedReference(stream);
}

void ElemPropLst::ListFiledReferences(Fileable& object, NoteableStream& stream) {
    auto& list = static_cast<ElemPropLst&>(object);
    // As MDict::FileFields when not reading: the entries kept only in
    // memory go first. A list with entries may release one, which a quiet
    // lister announces; an empty one (most are) drops nothing.
    if (list.Count() != 0) [[unlikely]] {
        stream.BeforeSideEffects();
        list.DropMemoryOnlyEntries();
    }
    // FileParentForWriting and the unused reference in one call; a pass
    // that stops after the parent is handed the unused one alone. Most lists
    // have no parent: both are null, and a pass that takes nothing of null
    // references (the collecting pass) is not called for them.
    Object* parent = list.PropLst::GetParent();
    if (parent || !stream.IgnoresNullReferences()) [[unlikely]] {
        Object* unused = nullptr;
        if (stream.ObjectRefPair(&parent, false, &unused, false) < 2) [[unlikely]]
            FileElemPropLstUnusedReference(stream);
    }
    list.FilePairsNotReading(stream);
}

ReferencePair ElemPropLst::ReadFiledReferencePair(const Fileable& object) {
    const auto& list = static_cast<const ElemPropLst&>(object);
    // ListFiledReferences with no entries and no pair slots (most lists):
    // nothing but the parent and the unused reference, both null for most.
    if (list.Count() != 0 || list.GetElemCount() != 0) [[unlikely]]
        return ReferencePair{ListsMoreThanPair(), nullptr};
    return ReferencePair{list.PropLst::GetParent(), nullptr};
}

void ElemPropLst::WriteRecord(Fileable& object, Filer& filer, NoteableStream&) {
    WriteRecordInline(object, filer);
}

[[gnu::noinline]] void ElemPropLst::WriteRecordInFull(ElemPropLst& list, Filer& filer, int32_t elems) {
    filer.WriteShort(static_cast<int16_t>(elems));
    // MDict::FileFields (the memory-only entries dropped, the counters),
    // then PropLst's parent and the unused reference, as FileFields writes
    // them, then the entries (FileElements). References go through the
    // filer's WriteObject, as the write stream's ObjectRef hands them on.
    list.DropMemoryOnlyEntries();
    const auto count = static_cast<uint16_t>(list.Count());
    const auto capacity = static_cast<uint16_t>(list.Capacity());
    PropLst* parent = list.PropLst::GetParent();
    const int32_t slots = list.FiledPairSlots(filer.GetVersion());
    uint8_t* run = nullptr;
    if (!parent && (run = filer.PutBuffered(8)) != nullptr) {
        // Most lists have no parent: the counters and two null references
        // (number 0, no edge) in one run of the buffer, which keeps room to
        // spare after it as each of those writes would.
        StoreBE16(run, count);
        StoreBE16(run + 2, capacity);
        StoreBE32(run + 4, 0);
    } else {
        const int16_t counters[2] = {static_cast<int16_t>(count), static_cast<int16_t>(capacity)};
        filer.WriteShorts(2, counters);
        filer.WriteObject(parent);
        filer.WriteObject(nullptr);
    }
    if (slots > 0)
        list.WritePairSlots(filer, slots);
}

Object* ElemPropLst::Duplicate(DocumentContext* target, Block* block, Object*, DocMan* docMan) {
    ElemPropLst* copy = static_cast<ElemPropLst*>(DuplicateBase(target, block, docMan));
    if (target) {
        try {
            PropLst* oldParent = GetParent();
            OPtr<Object> newParent(oldParent ? CloneIfAttributed(oldParent, target, block, nullptr, docMan)
                                             : nullptr);
            auto* parentList = ObjectCast<PropLst>(newParent.get());
            copy->SetParent(parentList);
            copy->AttachToParent(0);
            MList* scratch = PeekScratchPropLstList();
            if (parentList && !(scratch && scratch->IndexOf(parentList) >= 0))
                copy->CarryOverValues(oldParent, parentList, target, block, docMan);
        } catch (...) {
            copy->DetachFromParent(0);
            if (MList* scratch = PeekScratchPropLstList())
                scratch->Remove(copy);  // the scratch list held the only reference
            throw;
        }
    }
    return copy;
}

void ElemPropLst::PropagateChange(PropChangeList& changes, MName* key, PropValue oldValue, PropValue newValue,
                                  bool) {
    Object* own = nullptr;
    if (!FindOwn(key, &own)) {
        changes.Append(this, key, PropValue{}, PropValue{});
        return;
    }
    Object* candidate = newValue.present ? newValue.object : nullptr;
    if (own && oldValue.present && newValue.present && own->IsKindOf(classid::kProcedure))
        candidate = RebaseOverride(own, oldValue, newValue);
    const PropValue recorded = candidate ? PropValue{candidate} : PropValue::None();
    if (recorded.present && candidate == own)
        return;
    changes.Append(this, key, oldValue, recorded);
}

// --- Factories and helpers

PropLst* NewPropLst() {
    return NewObject<PropLst>();
}

ElemPropLst* NewElemPropLst() {
    return NewObject<ElemPropLst>();
}

StylePropLst* NewStylePropLst(Object* name) {
    return NewObjectWith<StylePropLst>([name](StylePropLst& style) { style.SetName(name); });
}

bool DefinesPaint(PropLst* list) {
    return list && (list->FindOwn(PropKey(Key::kFill), nullptr) || list->FindOwn(PropKey(Key::kHalftone), nullptr) ||
                    list->FindOwn(PropKey(Key::kStroke), nullptr));
}

void GetEffectiveAttrs(PropLst* list, Object** contents, Object** fill, Object** stroke) {
    Object** outs[3] = {contents, fill, stroke};
    MName* keys[3] = {PropKey(Key::kContents), PropKey(Key::kFill), PropKey(Key::kStroke)};
    bool wanted[3] = {contents != nullptr, fill != nullptr, stroke != nullptr};
    for (Object** out : outs)
        if (out)
            *out = nullptr;
    for (PropLst* p = list; p && (wanted[0] || wanted[1] || wanted[2]); p = p->GetParent()) {
        for (int i = 0; i < 3; ++i) {
            if (wanted[i] && p->FindOwn(keys[i], outs[i]))
                wanted[i] = false;
        }
    }
}

MList* GetScratchPropLstList() {
    PropLstState& state = ThePropLstState();
    if (!state.scratch)
        state.scratch = NewMList(classid::kPropLst);
    else
        state.scratch->RemoveAll();
    return state.scratch.get();
}

MList* PeekScratchPropLstList() {
    return ThePropLstState().scratch.get();
}

void AttachPendingPropLsts() {
    PropLstState& state = ThePropLstState();
    // One walk over the queue takes every list out of it and checks the
    // parent chains; the lists with a parent stay chained, in queue order,
    // through the same links, and are attached only after the walk, so that
    // a refused container leaves no list in a ring. A parent chain read from
    // a container that leads back into itself would make every lookup
    // endless: the container is refused, with every link cleared as
    // ClearPendingPropLsts would.
    PropLst* attachHead = nullptr;
    PropLst* attachTail = nullptr;
    PropLst* list = std::exchange(state.pending, nullptr);
    while (list) {
        PropLst* following = std::exchange(list->next_, nullptr);
        if (list->parent_) {
            PropLst* slow = list;
            PropLst* fast = list;
            while (fast && fast->parent_) {
                fast = fast->parent_->parent_;
                slow = slow->parent_;
                if (fast && fast == slow) {
                    while (following)
                        following = std::exchange(following->next_, nullptr);
                    while (attachHead)
                        attachHead = std::exchange(attachHead->next_, nullptr);
                    Raise(err::kBadData);
                }
            }
            (attachTail ? attachTail->next_ : attachHead) = list;
            attachTail = list;
        }
        list = following;
    }
    while (attachHead) {
        PropLst* following = std::exchange(attachHead->next_, nullptr);
        attachHead->AttachToParent(0);
        attachHead = following;
    }
}

bool HasPendingPropLsts() {
    PropLstState* state = Runtime::Get().StateIfPresent<PropLstState>();
    return state && state->pending;
}

bool IsPendingPropLst(const PropLst* list) {
    PropLstState* state = Runtime::Get().StateIfPresent<PropLstState>();
    if (!state || !list)
        return false;
    for (const PropLst* queued = state->pending; queued; queued = queued->next_)
        if (queued == list)
            return true;
    return false;
}

void ClearPendingPropLsts() {
    PropLstState& state = ThePropLstState();
    PropLst* list = std::exchange(state.pending, nullptr);
    while (list)
        list = std::exchange(list->next_, nullptr);
}

// The container's reader and the document header reach the pending queue
// through their seams.
const ContainerServiceProvider kPendingAttach([](ContainerServices& services) {
    services.attachPendingPropLists = AttachPendingPropLsts;
});

}  // namespace iw
