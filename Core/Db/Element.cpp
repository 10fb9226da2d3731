/*
 * Gives elements their base behaviour: filing, cloning, tags, parent links, boxes, transforms, hit
 * tests and change notes. Many methods do nothing or return a neutral value, so that a derived
 * class overrides just what it supports. GetBBox fills two cached boxes through ComputeBBox and
 * GetBBoxXformed, and InvalidateBBox clears them up the parent chain. Changes travel through
 * NoteElemChanged to the parent, at once or gathered by ChangeBatch. Interned names, the batch,
 * the clone setting and the brush hooks are shared through ElementState, which the runtime holds.
 */
#include "Core/Db/Element.h"
#include "Core/Db/Symbols.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/LensFill.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/ReferenceListing.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/RasterPass.h"
#include "Core/Props/Prefs.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Paint/ScreenDrawing.h"

namespace iw {

IW_REGISTER_CLASS(Element);

namespace {

// Mapping an element onto a rectangle carries its fills and contents along.
const PrefDefault kTransformFills("TransformFills", "Yes");
const PrefDefault kTransformContents("TransformContents", "Yes");

struct ElementState : RuntimeState {
    MName* runaround = nullptr;
    MName* originalLens = nullptr;
    MName* randomSeed = nullptr;
    bool cloneDropsCaches = true;
    bool batchOpen = false;
    std::vector<OPtr<Element>> batch;
    BrushHooks brushHooks;
    // Elements whose contents are being copied by Clone, innermost last.
    std::vector<const Element*> cloningContents;
};

ElementState& TheElementState() {
    return Runtime::Get().State<ElementState>();
}

// Interns the text on first use and keeps the name in the slot. Names are compared by pointer in
// this code, so a key has to be the interned object itself.
MName* Interned(MName*& slot, const char* text) {
    if (!slot)
        slot = MNameIntern(text);
    return slot;
}

// The attribute name behind an attribute tag; null for other tags.
MName* AttrNameOfTag(TagId id) {
    // GetTag, PutTag and RemoveTag ask here first, so a tag listed here never reaches the switches
    // of the first two. The random seed is an attribute too but is left out, because its value has
    // to be converted between text and integer.
    switch (id) {
    case tag::kFill:
        return PropKey(Key::kFill);
    case tag::kStroke:
        return PropKey(Key::kStroke);
    case tag::kContents:
        return PropKey(Key::kContents);
    case tag::kRunaround:
        return RunaroundKey();
    case tag::kOriginalLens:
        return OriginalLensKey();
    default:
        return nullptr;
    }
}

bool Overlap(const FixedRect& a, const FixedRect& b) {
    // The comparisons include the edges: a box ending at x 10 overlaps one that starts at x 10.
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// The outline walk into the current drawing port.
class PortOutline : public OutlineSink {
public:
    void MoveTo(Fixed x, Fixed y) override { PortMoveTo(x, y); }
    void LineTo(Fixed x, Fixed y) override { PortLineTo(x, y); }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        PortCurveTo(c1x, c1y, c2x, c2y, x, y);
    }
    void ClosePath() override { PortClosePath(); }
};

// Pattern tiles on the screen cover the visual bounds of the element a fill
// or stroke paints; the access is in place before any element exists.
void ShapeBoundsOfElement(Element* element, FixedRect* out) {
    element->GetBBox(1, out);
}
// The comma expression runs the installation during static initialisation; the constant exists
// only to carry that call.
[[maybe_unused]] const bool kShapeElementBoundsInstalled =
    (SetShapeElementBounds(&ShapeBoundsOfElement), true);

}  // namespace

MName* RunaroundKey() {
    return Interned(TheElementState().runaround, "Runaround");
}

MName* OriginalLensKey() {
    return Interned(TheElementState().originalLens, "OriginalLens");
}

MName* RandomSeedKey() {
    return Interned(TheElementState().randomSeed, "RandomSeed");
}

bool IsValidParent(const Object* obj) {
    // The validity test comes before IsKindOf, which needs a live object to ask.
    if (!obj || !IsValidObject(obj))
        return false;
    return obj->IsKindOf(classid::kElement) || obj->IsKindOf(classid::kVElement) ||
           obj->IsKindOf(classid::kSymbolClass);
}

HitRequest MakeHitRequest(Fixed x, Fixed y, Fixed tolerance, int16_t mode) {
    HitRequest r;
    r.x = x;
    r.y = y;
    r.tolerance = tolerance;
    // The rectangle is a square around the point: x 100, y 50 and tolerance 3 give 97, 47 to 103,
    // 53.
    r.rect = FixedRect{x - tolerance, y - tolerance, x + tolerance, y + tolerance};
    r.mode = mode;
    return r;
}

// --- Life cycle

Element::~Element() {
    // The list is unlinked while attrs_ still points to it, because LinkAttrs returns at once on a
    // null list. The exchange then clears the field before the release, so nothing run by the
    // release finds the old pointer in it.
    if (attrs_) {
        LinkAttrs(false, 0);
        ReleaseObj(std::exchange(attrs_, nullptr));
    }
    ReleaseObj(std::exchange(cached_, nullptr));
}

void Element::FileElementReferences(NoteableStream& stream) {
    if (!stream.IsReading()) {
        ListElementReferences(stream);
        return;
    }
    stream.ObjectRefOf(&attrs_, true);
    Object* parent = parent_;
    // The parent reference is read to take its place in the stream, then discarded with the local;
    // parent_ stays as it is.
    stream.ObjectRef(&parent, false);
}

void Element::ListElementReferences(NoteableStream& stream) {
    // ObjectRefOf of a pass that does not read: the list through a copy
    // that the pass may clear, stored back; then the parent through a copy.
    // Both go in one call; a pass that stops after the list (it cleared it,
    // or taking it may have done more) is handed the parent as it is after
    // the list was stored back, as the two calls one by one would hand it.
    Object* attrs = attrs_;
    Object* parent = parent_;
    if (stream.ObjectRefPair(&attrs, true, &parent, false) == 2) [[likely]]
        return;
    attrs_ = static_cast<PropLst*>(attrs);
    parent = parent_;
    stream.ObjectRef(&parent, false);
}

ReferencePair Element::ReadElementReferencePair(const Fileable& element) {
    const auto& e = static_cast<const Element&>(element);
    // The order matches ListElementReferences: attribute list first, parent second.
    return ReferencePair{e.attrs_, e.parent_};
}

void Element::FileFields(NoteableStream& stream) {
    FileElementReferences(stream);
    // The cast to signed words suits stream.Short and keeps the bit patterns; the read path casts
    // them back.
    int16_t words[2] = {static_cast<int16_t>(flags_), static_cast<int16_t>(indexInParent_)};
    // The serial number and the two words: 8 bytes, stored in one run when
    // the stream has room at hand.
    if (uint8_t* run = stream.PutRun(8)) {
        // Big-endian layout: bytes 0 to 3 the serial number, 4 and 5 the flags, 6 and 7 the index.
        // Serial 258, flags 1 and index 3 give 00 00 01 02 00 01 00 03. The read path below must
        // use the same offsets.
        StoreBE32(run, static_cast<uint32_t>(serial_));
        StoreBE16(run + 4, static_cast<uint16_t>(words[0]));
        StoreBE16(run + 6, static_cast<uint16_t>(words[1]));
        return;
    }
    if (!stream.IsReading()) {
        stream.LongC(&serial_);
        stream.Short(&words[0]);
        stream.Short(&words[1]);
        return;
    }
    // Read: taken in one run when
    // the stream has them at hand.
    if (const uint8_t* run = stream.TakeRun(8)) {
        serial_ = static_cast<int32_t>(LoadBE32(run));
        words[0] = static_cast<int16_t>(LoadBE16(run + 4));
        words[1] = static_cast<int16_t>(LoadBE16(run + 6));
    } else {
        stream.LongC(&serial_);
        stream.Short(&words[0]);
        stream.Short(&words[1]);
    }
    // The parent named in the file is not trusted (it could make the chain
    // of parents a loop): the container that holds the element sets it when
    // the container is read. That may come before this record (a member
    // list names the element ahead of its record): a parent set so is the
    // element's own and stays; an element made for this record has none.
    flags_ = static_cast<uint16_t>(words[0]);
    indexInParent_ = static_cast<uint16_t>(words[1]);
    // The boxes are not filed, so they are marked invalid and the next GetBBox computes them from
    // the geometry.
    boxesValid_ = false;
}

Object* Element::Clone() const {
    // The guard holds the new list until the copy takes it over near the end, because cloning the
    // contents or the object can raise in between.
    NewGuard<PropLst> listCopy(attrs_ ? static_cast<PropLst*>(attrs_->Clone()) : nullptr);
    if (listCopy.get()) {
        MName* contentsKey = PropKey(Key::kContents);
        Object* contents = nullptr;
        if (listCopy->FindOwn(contentsKey, &contents) && contents) {
            // Contents that lead back to an element whose contents are being
            // copied (damaged data read from a file) would be copied without
            // end: refused as damage.
            std::vector<const Element*>& cloning = TheElementState().cloningContents;
            if (std::find(cloning.begin(), cloning.end(), this) != cloning.end())
                Raise(err::kBadData);
            cloning.push_back(this);
            // The destructor removes the mark even when the nested Clone raises. A mark left
            // behind would make a later clone of this element look like a loop and be refused.
            struct Unmark {
                std::vector<const Element*>& cloning;
                ~Unmark() { cloning.pop_back(); }
            } unmark{cloning};
            OPtr<Object> contentsCopy(contents->Clone());
            // The qualified call stores into the dictionary directly, past any override in
            // PropLst.
            listCopy->MDict::Set(contentsKey, contentsCopy.get());
        }
    }
    auto* self = const_cast<Element*>(this);
    // This must come before the object is cloned, so that the copy does not pick up the cached
    // object. With the setting off, both share it and the copy takes a reference of its own.
    if (CloneDropsCaches())
        self->DropCachedObject();
    auto* copy = static_cast<Element*>(MpObject::Clone());
    RetainObj(copy->cached_);  // shared with the copy while caches are kept
    copy->attrs_ = static_cast<PropLst*>(RetainObj(listCopy.get()));
    // The copy is in no container yet, so the original's index would be wrong for it.
    copy->indexInParent_ = kNoIndexInParent;
    return copy;
}

// Exchanges the complete state of two elements, cached object and box validity included. A data
// member added to Element has to be added here as well, or it would stay behind with the wrong
// object.
void Element::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<Element&>(other);
    std::swap(attrs_, o.attrs_);
    std::swap(parent_, o.parent_);
    std::swap(serial_, o.serial_);
    std::swap(flags_, o.flags_);
    std::swap(indexInParent_, o.indexInParent_);
    std::swap(hidden_, o.hidden_);
    std::swap(cached_, o.cached_);
    std::swap(geomBox_, o.geomBox_);
    std::swap(visualBox_, o.visualBox_);
    std::swap(boxesValid_, o.boxesValid_);
}

void Element::DropCachedObject() {
    ReleaseObj(std::exchange(cached_, nullptr));
}

void Element::ValidateParent() const {
    // parent_ is a plain pointer without a reference count, so the parent may have gone away. A
    // parent that fails the check becomes null for good, and later callers see an element without
    // a parent.
    if (parent_ && !IsValidParent(parent_))
        parent_ = nullptr;
}

// --- Tags

void Element::GetTag(TagId id, TagValue* value) const {
    if (!value)
        return;
    auto* self = const_cast<Element*>(this);
    if (MName* name = AttrNameOfTag(id)) {
        *value = TagValue::Obj(self->GetAttr(name));
        return;
    }
    switch (id) {
    // The flags come out as a signed word, so 0x8000 reads as -32768; PutTag casts back to 16
    // unsigned bits and restores the same pattern.
    case tag::kElementFlags:
        *value = TagValue::Int(static_cast<int16_t>(flags_));
        return;
    case tag::kParent:
        ValidateParent();
        *value = TagValue::Obj(parent_);
        return;
    case tag::kAttributeList:
        *value = TagValue::Obj(attrs_);
        return;
    case tag::kUserWord:
        *value = TagValue::Int(serial_);
        return;
    case tag::kRandomSeed: {
        Object* text = nullptr;
        // The seed is stored as text in the element's own list. Without a list or an entry the
        // result is 0, the same as for a stored 0.
        if (attrs_ && attrs_->FindOwn(RandomSeedKey(), &text))
            *value = TagValue::Int(MStringToLong(ObjectCast<MString>(text)));
        else
            *value = TagValue::Int(0);
        return;
    }
    case tag::kChangePending:
        *value = TagValue::Bool((flags_ & kElemChangePending) != 0);
        return;
    case tag::kFigureCapability:
    case tag::kAlwaysZero:
        *value = TagValue::Int(0);
        return;
    case tag::kAlwaysOne:
        *value = TagValue::Int(1);
        return;
    case tag::kIndexInParent:
        *value = TagValue::Int(indexInParent_);
        return;
    case tag::kCachedObject:
        *value = TagValue::Obj(cached_);
        return;
    default:
        *value = TagValue();
    }
}

void Element::PutTag(TagId id, const TagValue* value) {
    // A null pointer stands for a default TagValue, so the cases below can read v without
    // checking.
    const TagValue v = value ? *value : TagValue();
    if (MName* name = AttrNameOfTag(id)) {
        SetAttr(name, v.AsObject());
        return;
    }
    switch (id) {
    case tag::kElementFlags:
        flags_ = static_cast<uint16_t>(v.AsInt());
        return;
    case tag::kParent:
        // Plug-ins reach this tag: only a live element, text element or
        // symbol (or null) becomes the parent; anything else is refused.
        if (!v.AsObject() || IsValidParent(v.AsObject()))
            SetParent(v.AsObject());
        return;
    case tag::kAttributeList:
        SetAttrList(ObjectCast<PropLst>(v.AsObject()));
        return;
    case tag::kUserWord:
        serial_ = v.AsInt();
        return;
    case tag::kRandomSeed:
        // The seed lives in the attribute list, so for an element without one the value is
        // ignored.
        if (attrs_) {
            OPtr<MString> text(LongToMString(v.AsInt()));
            attrs_->Put(RandomSeedKey(), text.get());
        }
        return;
    case tag::kChangePending:
        if (v.AsInt() != 0)
            flags_ |= kElemChangePending;
        else
            flags_ &= static_cast<uint16_t>(~kElemChangePending);
        return;
    case tag::kIndexInParent:
        indexInParent_ = static_cast<uint16_t>(v.AsInt());
        return;
    case tag::kCachedObject: {
        // The new object is retained before the old one is released. Putting the object that is
        // already there could otherwise destroy it in between. Attach and SetAttrList keep the
        // same order.
        Object* old = std::exchange(cached_, RetainObj(v.AsObject()));
        ReleaseObj(old);
        return;
    }
    default:
        return;
    }
}

void Element::RemoveTag(TagId id) {
    if (MName* name = AttrNameOfTag(id))
        RemoveAttr(name);
}

uint16_t Element::TagState(TagId id) {
    // For the optional tags the answer depends on presence: 7 when the cached object or the list's
    // own entry exists, 6 when it does not. Tags without a case, fill, stroke and contents among
    // them, give 0.
    switch (id) {
    case tag::kElementFlags:
    case tag::kParent:
    case tag::kAttributeList:
    case tag::kUserWord:
        return 15;
    case tag::kIndexInParent:
        return 7;
    case tag::kFigureCapability:
    case tag::kAlwaysOne:
    case tag::kAlwaysZero:
        return 3;
    case tag::kCachedObject:
        return cached_ ? 7 : 6;
    case tag::kRunaround:
    case tag::kRandomSeed:
    case tag::kOriginalLens: {
        MName* name = id == tag::kRunaround ? RunaroundKey() : id == tag::kRandomSeed ? RandomSeedKey() : OriginalLensKey();
        return attrs_ && attrs_->FindOwn(name, nullptr) ? 7 : 6;
    }
    default:
        return 0;
    }
}

// --- Structure

void Element::SetParent(Object* parent) {
    // Sets this side of the link only: no reference is taken and the parent's member list is not
    // touched. The parent tag checks its object first; callers of this method get no check.
    parent_ = parent;
}

Element* Element::GetParentElement() const {
    ValidateParent();
    // A parent that is a text element or a symbol gives null here, so a climb through this method
    // ends at the outermost element.
    return ObjectCast<Element>(parent_);
}

bool Element::WantsChildChangeAtOnce() {
    return false;
}

void Element::ChildChanged(Element*) {}

// By default an element has no members: the count is 0, lookups give null, and insertions and
// removals do nothing.
int16_t Element::GetCount() {
    return 0;
}

Element* Element::GetElem(int16_t) {
    return nullptr;
}

int16_t Element::IndexOfChild(Element*) {
    return 0;
}

void Element::InsertElem(Element*, int16_t) {}

void Element::InsertElemNotified(Element*, int16_t, DocMan*) {}

int16_t Element::RemoveElem(Element*) {
    return 0;
}

bool Element::CanContain(Element*) {
    return false;
}

void Element::RelinkChildren() {}

// Takes the element out of its parent: the index returned is the result of the parent's
// RemoveElem, so a call changes the tree. Without a parent element nothing is removed and the
// result is kAppendIndex.
int16_t Element::IndexInParent() {
    Element* parent = GetParentElement();
    if (!parent)
        return kAppendIndex;
    return parent->RemoveElem(this);
}

int16_t Element::RemoveVia(DocMan* docMan) {
    // With a document manager the removal goes through it; without one the element is taken out of
    // its parent directly.
    if (docMan)
        return docMan->RemoveElement(this, true, true);
    return IndexInParent();
}

void Element::AddTo(Element* container, int16_t index) {
    if (container)
        container->InsertElem(this, index);
}

void Element::AddToWith(Element* container, int16_t index, DocMan*) {
    AddTo(container, index);
}

void Element::Attach(Object* parent, PropLst* list) {
    // A null list is replaced by a new one, so an attached element has attributes to work with.
    // Lock, keyline and pending marks are cleared with the flags, and inserting the element into
    // the parent's members is left to the caller.
    PropLst* newList = list ? list : NewElemPropLst();
    Object* old = std::exchange(attrs_, static_cast<PropLst*>(RetainObj(newList)));
    ReleaseObj(old);
    flags_ = 0;
    indexInParent_ = kNoIndexInParent;
    parent_ = parent;
}

bool Element::TraverseStep(ElemTraversal& t) {
    // An element without members or contents is reported once, in the visit phase. With
    // kTraverseMembers alone the phases run 0, 1, 3, 5, 6, 7, and the last pops it. The phase is
    // advanced before true is returned, so the next call carries on after the visit.
    switch (t.phase) {
    case kPhaseVisit:
        t.NextPhase();
        return true;
    case kPhaseLeave:
        t.Pop();
        return false;
    default:
        t.NextPhase();
        return false;
    }
}

void Element::ForEachContents(ContentsCallback, void*) {}

// --- Copies

Object* Element::DeepClone() {
    return nullptr;
}

Element* Element::CopyMinusSelectedPoints() {
    return nullptr;
}

int16_t Element::GroupDepth(bool) {
    return 0;
}

Object* Element::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    NewGuard<Element> copy(static_cast<Element*>(MpObject::Duplicate(target, block, container, docMan)));
    if (block) {
        // A negative serial from the block means none is assigned, and the copy keeps the one it
        // has.
        const int32_t serial = block->NextSerial();
        if (serial >= 0)
            copy->serial_ = serial;
    }
    OPtr<Object> list(attrs_ ? CloneIfAttributed(attrs_, target, block, nullptr, docMan) : nullptr);
    // The attributes are set before the copy is inserted, so the container receives a finished
    // element. If no list was produced, this clears the copy's list.
    copy->SetAttrList(ObjectCast<PropLst>(list.get()));
    if (auto* into = ObjectCast<Element>(container)) {
        copy->AddToWith(into, kAppendIndex, docMan);
        // A copy placed in a container starts unlocked even if its original was locked; a copy
        // without an element container keeps its flags.
        copy->flags_ &= static_cast<uint16_t>(~kElemLocked);
    }
    return copy.Hand();
}

bool Element::WantedByCopyRequest(const CopyRequest& request) {
    FixedRect box;
    // The visual box is tested, so an element whose stroke alone reaches the rectangle still
    // counts.
    GetBBox(1, &box);
    if (!Overlap(box, request.rect))
        return false;
    if (!request.allowed)
        return true;
    // Listing a container allows its members too, since the climb accepts a listed ancestor.
    // Without a list everything in the rectangle is wanted.
    for (Element* e = this; e; e = e->GetParentElement())
        if (request.allowed->IndexOf(e) >= 0)
            return true;
    return false;
}

void Element::CopyInto(Element* target, const CopyRequest& request, bool clearParent, uint16_t extraOptions,
                       int16_t index) {
    OPtr<Element> copy(clearParent ? FreezeLensCopy(this) : OPtr<Element>(static_cast<Element*>(Clone())));
    if (clearParent)
        copy->SetParent(nullptr);
    // The extra options go into a local record, so the request stays unchanged for the next
    // element. The copy is transformed before it is inserted, and without a target it is not
    // inserted anywhere.
    TransformRecord record = request.transform;
    record.options |= extraOptions;
    copy->Transform(record, kPartWhole, 0);
    if (target)
        target->InsertElem(copy.get(), index);
}

bool Element::CopyIfInRect(Element* target, CopyRequest& request) {
    return CopyWholeIfInRect(target, request, false, 0, 1);
}

bool Element::CopyWholeIfInRect(Element* target, CopyRequest& request, bool clearParent, uint16_t extraOptions,
                                int16_t index) {
    // False means just that the excluded element was met. True does not say that a copy was made:
    // an element outside the rectangle returns true as well.
    if (this == request.excluded)
        return false;
    if (WantedByCopyRequest(request))
        CopyInto(target, request, clearParent, extraOptions, index);
    return true;
}

Object* Element::ConvertToPath(AssocCmd*) {
    return Clone();
}

Object* Element::SplitAtSelection() {
    // This is the element itself, not a copy, so a caller has to compare before treating the
    // result as a new object.
    return this;
}

bool Element::SwapContents(Element* other) {
    if (!other)
        return false;
    std::swap(attrs_, other->attrs_);
    std::swap(parent_, other->parent_);
    std::swap(serial_, other->serial_);
    std::swap(flags_, other->flags_);
    std::swap(indexInParent_, other->indexInParent_);
    std::swap(geomBox_, other->geomBox_);
    std::swap(visualBox_, other->visualBox_);
    std::swap(hidden_, other->hidden_);
    return true;
}

// --- Boxes and geometry

void Element::ComputeBBox(int16_t kind, FixedRect* out) {
    // Preset to identity because GetMatrix leaves the matrix as given under a text element or
    // symbol. Kind 1 asks for the visual box, other kinds for the geometric one.
    FixedMatrix matrix = kIdentityMatrix;
    GetMatrix(&matrix, nullptr, false);
    GetBBoxXformed(kind == 1, &matrix, out);
}

bool Element::GetStrokedBounds(Element*, int16_t, FixedRect*) {
    return false;
}

void Element::InvalidateBBox() {
    // A container's boxes depend on its members, so the whole chain of parent elements is
    // invalidated. Any change to geometry or stroke has to end up here, or GetBBox keeps returning
    // old boxes.
    boxesValid_ = false;
    if (Element* parent = GetParentElement())
        parent->InvalidateBBox();
}

bool Element::GetBBox(int16_t flags, FixedRect* out) {
    // Both boxes are computed together, and the flag is set last, so an error on the way leaves
    // them marked invalid. Bit 1 of flags selects the visual box widened evenly, bits 1 and 2
    // together the visual box as it is, and bit 4 cuts the result by enclosing clip groups. Bit 2
    // alone changes nothing.
    if (!boxesValid_) {
        ComputeBBox(2, &geomBox_);
        ComputeBBox(1, &visualBox_);
        boxesValid_ = true;
    }
    FixedRect r = geomBox_;
    if (flags & 1) {
        if (flags & 2) {
            r = visualBox_;
        } else {
            // The widest overhang on any side, at least one unit. Boxes
            // reach the ends of the coordinate range, so the sums are
            // taken in 64 bits and the widened box stops at those ends.
            const int64_t e = std::max({int64_t{visualBox_.x1} - geomBox_.x1, int64_t{visualBox_.y1} - geomBox_.y1,
                                        int64_t{geomBox_.x0} - visualBox_.x0, int64_t{geomBox_.y0} - visualBox_.y0,
                                        int64_t{1}});
            // For a geometric box 0, 0, 100, 50 and a visual box -2, -2, 103, 52 the overhangs are
            // 3, 2, 2 and 2. So e is 3 and the result is -3, -3, 103, 53.
            const auto moved = [](Fixed v, int64_t by) {
                return static_cast<Fixed>(std::clamp<int64_t>(v + by, INT32_MIN, INT32_MAX));
            };
            r = FixedRect{moved(r.x0, -e), moved(r.y0, -e), moved(r.x1, e), moved(r.y1, e)};
        }
    }
    if (flags & 4) {
        Element* child = this;
        for (Element* ancestor = GetParentElement(); ancestor; child = ancestor, ancestor = ancestor->GetParentElement()) {
            // Member 0 of a clip group does the clipping, so it is not cut by its own group. child
            // is the direct member of ancestor that the climb came from, which is what must be
            // compared, not this.
            if (!ancestor->IsKindOf(classid::kClipGroup) || ancestor->GetCount() == 0 || ancestor->GetElem(0) == child)
                continue;
            FixedRect clip;
            ancestor->GetBBox(0, &clip);
            const FixedRect cut{std::max(r.x0, clip.x0), std::max(r.y0, clip.y0), std::min(r.x1, clip.x1),
                                std::min(r.y1, clip.y1)};
            // Boxes that share just an edge pass this test and give a cut of zero width or height,
            // which is still a valid box.
            if (cut.x0 > cut.x1 || cut.y0 > cut.y1) {
                // The empty box just left of the clip: left one unit, right
                // two units short of the clip's left. At the bottom of the
                // coordinate range it stops there and stays empty.
                const Fixed left = static_cast<Fixed>(std::max<int64_t>(int64_t{clip.x0} - 1, int64_t{INT32_MIN} + 1));
                r = FixedRect{left, clip.y0, left - 1, clip.y0};
                // Once the box is empty, clip groups further out cannot bring anything back.
                break;
            }
            r = cut;
        }
    }
    *out = r;
    return true;
}

void Element::GetRememberedBBox(int16_t flags, FixedRect* out) {
    GetBBox(flags, out);
}

void Element::GetBBoxXformed(bool, const FixedMatrix*, FixedRect*) {}

void Element::GetBoundsUntransformed(FixedRect* out) {
    GetBBoxXformed(false, nullptr, out);
}

bool Element::GetStepMatrix(Element*, FixedMatrix*) {
    return false;
}

int16_t Element::GetMatrix(FixedMatrix* toPage, FixedMatrix* fromPage, bool) {
    // Without a parent the matrices become identity. That differs from the last return, which
    // leaves them as the caller set them, so callers that may meet both cases preset them.
    if (!parent_) {
        if (toPage)
            *toPage = kIdentityMatrix;
        if (fromPage)
            *fromPage = kIdentityMatrix;
        return 0;
    }
    ValidateParent();
    if (auto* parent = ObjectCast<Element>(parent_)) {
        int16_t result = parent->GetMatrix(toPage, fromPage, true);
        FixedMatrix step;
        // Of the parents, a blend that has a step matrix for this member adds to the result, and
        // bit 1 of the return value reports that. The recursion has already filled in the matrices
        // of the outer levels.
        if (parent->IsKindOf(classid::kNewBlend) && parent->GetStepMatrix(this, &step)) {
            result |= 1;
            // MtxConcat leaves the product in its second argument, with the first applied first: a
            // point passes through the step, then through the parent's matrix. The inverse runs
            // the other way, from the page through the parents and then through the inverted step.
            if (toPage)
                MtxConcat(step, *toPage);
            if (fromPage) {
                FixedMatrix stepInverse;
                MtxInvert(step, stepInverse);
                MtxConcat(*fromPage, stepInverse);
                *fromPage = stepInverse;
            }
        }
        return result;
    }
    // A text element or a symbol: the caller's matrices stay as given. A
    // stale parent has been cleared above.
    return 0;
}

bool Element::GetOwnInverse(FixedMatrix*) {
    return false;
}

bool Element::AccessTransform(FixedMatrix*, bool) {
    return false;
}

void Element::SetOwnTransform(const FixedMatrix*) {}

void Element::PathForAll(const FixedMatrix*, OutlineSink&) {}

void Element::AddOutlineToPort() {
    PortNewPath();
    PortOutline sink;
    PathForAll(nullptr, sink);
}

void Element::GetHandles(int16_t* count, FixedPoint* points) {
    // Starts as an empty rectangle at the origin because the base GetBBoxXformed writes nothing.
    // The four handles are then all 0, 0.
    FixedRect b{};
    GetBBoxXformed(false, nullptr, &b);
    if (points) {
        // Handle i is corner i + 1 of RectCornerPair, which the handle drags
        // use: (right, top), (left, top), (left, bottom), (right, bottom).
        points[0] = FixedPoint{b.x1, b.y0};
        points[1] = FixedPoint{b.x0, b.y0};
        points[2] = FixedPoint{b.x0, b.y1};
        points[3] = FixedPoint{b.x1, b.y1};
    }
    if (count)
        *count = 4;
}

bool Element::GetPartLocation(int32_t part, bool* found, FixedPoint* point) {
    if (!(part & kPartOutlineBits)) {
        // Handle parts count from 1: part 1 is handles[0], the corner at x1, y0. With four
        // handles, part 5 gives index 4, which fails the range test, so found is false and the
        // point is 0, 0.
        const auto index = static_cast<int16_t>(part - 1);
        int16_t count = 0;
        FixedPoint handles[kMaxHandles];
        GetHandles(&count, handles);
        if (index >= 0 && index < count && index < kMaxHandles) {
            if (point)
                *point = handles[index];
            if (found)
                *found = true;
            return true;
        }
    }
    if (point)
        *point = FixedPoint{0, 0};
    if (found)
        *found = false;
    return false;
}

bool Element::OutlineQuery(FixedRect*, HitRequest*) {
    return false;
}

void Element::ReportPoints(FixedRect*, PointSink*) {}

void Element::ReportPartDrag(PointSink* receiver, int32_t, int32_t, Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    // The receiver gets the second point first.
    if (receiver)
        receiver->ReportDrag(x1, y1, x0, y0);
}

int32_t Element::ForEachPoint(const FixedMatrix*, bool, PointCallback, void*) {
    return 0;
}

bool Element::IsEvenOdd() {
    return false;
}

void Element::SetEvenOdd(bool) {}

bool Element::IsClosed() {
    return false;
}

bool Element::IsSimple() {
    return false;
}

void Element::CloseIfEndsMeet(Fixed) {}

void Element::BlendStepHook(void*) {}

// --- Transforming

void Element::Transform(const TransformRecord& transform, int32_t part, int32_t) {
    // The base moves no geometry; it keeps the caches in step with what the derived class changes.
    // A cached object cannot be shifted, so it is dropped and the boxes are invalidated; without
    // one the boxes may be moved along.
    if (cached_) {
        InvalidateBBox();
        DropCachedObject();
    } else {
        ShiftCachedBoxes(part, transform);
    }
    // An identity transform changes nothing, so the parent is not told.
    if (!(transform.matrix.flags & kMtxIdentity))
        NoteElemChanged(this);
}

Object* Element::AssocPrepareCopy(AssocCmd* command) {
    return command ? command->GetCopy(this) : nullptr;
}

Element* Element::TransformCopy(AssocCmd* command, const TransformRecord& transform, int32_t part, int32_t flags) {
    auto* copy = ObjectCast<Element>(command ? command->GetCopy(this) : nullptr);
    if (!copy)
        return nullptr;
    FixedMatrix toPage = kIdentityMatrix;
    FixedMatrix fromPage = kIdentityMatrix;
    GetMatrix(&toPage, &fromPage, false);
    TransformRecord local = transform;
    // The transform is given in page coordinates, while the copy has its points in its parent's.
    // The product goes to the page, applies the transform and comes back. If the way to the page
    // doubles x, a page move of 10 turns x into 2x + 10 and then x + 5, a local move of 5.
    FixedMatrix m = fromPage;
    MtxConcat(transform.matrix, m);
    MtxConcat(toPage, m);
    local.matrix = m;
    copy->Transform(local, part, flags);
    return copy;
}

bool Element::ShiftCachedBoxes(int32_t part, const TransformRecord& transform) {
    FixedMatrix m = transform.matrix;
    // Shifting is exact only for a pure move of the whole element by a fixed-point matrix.
    // Scaling, rotating or moving a part changes the shape of the boxes, so those cases invalidate
    // them.
    if (MtxClassify(m) == kMtxKindTranslate && (part == kPartWhole || part == kPartWholeCopy) &&
        !(m.flags & kMtxFloat)) {
        // A box that would leave the 16.16 range (the empty box of an empty
        // group lies at +-32000 points) is recomputed instead of shifted.
        const auto fits = [&](const FixedRect& r) {
            for (int64_t v : {int64_t{r.x0} + m.tx, int64_t{r.x1} + m.tx, int64_t{r.y0} + m.ty, int64_t{r.y1} + m.ty})
                if (v < INT32_MIN || v > INT32_MAX)
                    return false;
            return true;
        };
        // For example, an edge at 32000 points moved by 1000 would pass the 16.16 limit just under
        // 32768 and wrap to a negative value.
        if (!fits(geomBox_) || !fits(visualBox_)) {
            InvalidateBBox();
            return false;
        }
        // boxesValid_ is left as it was: boxes that were invalid before are shifted without
        // effect, since GetBBox recomputes them. The parent still has to recompute, because a
        // member has moved within it.
        FixedRectOffset(geomBox_, m.tx, m.ty);
        FixedRectOffset(visualBox_, m.tx, m.ty);
        if (Element* parent = GetParentElement())
            parent->InvalidateBBox();
        return true;
    }
    InvalidateBBox();
    return false;
}

void Element::MapToRect(const FixedRect& target) {
    TransformRecord record;
    ComputeRectMapping(this, target, &record);
    Transform(record, kPartWhole, 0);
}

// --- Drawing, hit testing, selection

void Element::Draw(DrawInfo&) {}

bool Element::DrawUnlessSelf(DrawInfo& context, Element* excluded) {
    // The excluded element is left out when there is no target or the target is a master page
    // layer instance; with another target it is drawn. WritePSUnlessSelf has no such condition.
    if (this == excluded && (!context.target || context.target->IsKindOf(classid::kMasterPageLayerInstance)))
        return false;
    Draw(context);
    return true;
}

void Element::DrawPartDrag(int32_t, int32_t, const TransformRecord&, DrawEnv*, bool) {}

Element* Element::FindHit(HitRequest& request, bool, int16_t, MList*, int16_t*) {
    return HitsPoint(request) != 0 ? this : nullptr;
}

int16_t Element::HitsPoint(HitRequest&) {
    return 0;
}

int32_t Element::HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) {
    int16_t count = 0;
    FixedPoint handles[kMaxHandles];
    GetHandles(&count, handles);
    const FixedRect hit{x - tolerance, y - tolerance, x + tolerance, y + tolerance};
    // The handles are tested in order, so where several lie within the tolerance the lowest index
    // wins. On a hit out is not written; it is set to null only on a miss.
    for (int16_t i = 0; i < count && i < kMaxHandles; ++i) {
        const FixedPoint p = matrix ? MtxTransformPoint(*matrix, handles[i].x, handles[i].y) : handles[i];
        if (FixedRectContains(hit, p.x, p.y))
            return kPartHandleBase + i;
    }
    if (out)
        *out = nullptr;
    return kPartNone;
}

int32_t Element::SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix,
                            void*, bool* keep) {
    // The defaults are result 0 and keep true, which is also what an unknown mode returns.
    bool keepFlag = true;
    int32_t result = 0;
    switch (mode) {
    case 0:
    case 3:
        result = -1;
        break;
    case 1:
        keepFlag = false;
        break;
    case 2:
    case 4: {
        Object* hit = nullptr;
        // The tested point is the corner x0, y1 of the rectangle. Outline parts other than the two
        // named below count as a miss, which also clears keep.
        result = rect ? HitTest(rect->x0, rect->y1, tolerance, matrix, &hit) : 0;
        if ((result & kPartOutlineBits) && result != kPartSpecial3 && result != kPartContents)
            result = 0;
        if (result == 0)
            keepFlag = false;
        break;
    }
    case 5:
    case 6: {
        FixedRect box;
        GetBBox(0, &box);
        // A null rectangle contains nothing: mode 5 then gives 0 and keep false, while mode 6, its
        // complement, gives -1 and keep true.
        const bool inside = rect && FixedRectContainsRect(*rect, box);
        if (mode == 5) {
            result = inside ? -1 : 0;
            keepFlag = inside;
        } else {
            result = inside ? 0 : -1;
            keepFlag = !inside;
        }
        break;
    }
    case 7: {
        FixedRect box;
        // This mode uses the visual box and is content with a touch, where modes 5 and 6 need the
        // whole geometric box inside.
        GetBBox(1, &box);
        if (rect && Overlap(box, *rect))
            result = -1;
        else
            keepFlag = false;
        break;
    }
    default:
        break;
    }
    if (keep)
        *keep = keepFlag;
    return result;
}

bool Element::IsWholeSelected() {
    return true;
}

int16_t Element::CountSelectedPoints() {
    return 0;
}

bool Element::NearestOutlinePoint(HitRequest&, Fixed, FixedPoint*, Element**) {
    return false;
}

// --- PostScript

void Element::WritePS(PSEmitter*) {}

bool Element::WritePSUnlessSelf(PSEmitter* emitter, Element* excluded) {
    if (this == excluded)
        return false;
    WritePS(emitter);
    return true;
}

void Element::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t) {
    // The rectangle is the sole output here, so without it there is nothing to do. Without an
    // emitter the box is returned unmapped.
    if (!rect)
        return;
    FixedRect box;
    GetBBox(0, &box);
    *rect = RectTransform(emitter ? emitter->GetMatrix() : kIdentityMatrix, box);
}

// --- Attributes

void Element::SetAttrList(PropLst* list) {
    Object* old = std::exchange(attrs_, static_cast<PropLst*>(RetainObj(list)));
    ReleaseObj(old);
}

void Element::SetAttrListTag(PropLst* list) {
    const TagValue v = TagValue::Obj(list);
    PutTag(tag::kAttributeList, &v);
}

Object* Element::GetAttr(MName* name) {
    return attrs_ ? attrs_->Get(name) : nullptr;
}

bool Element::HasAttr(MName* name, Object** value) {
    // Asks for the list's own entry, where GetAttr uses the general lookup, so the two can differ
    // for the same name.
    return attrs_ && attrs_->FindOwn(name, value);
}

void Element::SetAttr(MName* name, Object* value) {
    if (!attrs_)
        return;
    // The visual box depends on the stroke, so the boxes must be recomputed. Fill and stroke are
    // then stored through PutValue, other names through Put.
    if (name == PropKey(Key::kStroke))
        InvalidateBBox();
    if (name == PropKey(Key::kFill) || name == PropKey(Key::kStroke))
        attrs_->PutValue(name, value);
    else
        attrs_->Put(name, value);
}

void Element::RemoveAttr(MName* name) {
    if (attrs_)
        attrs_->MDict::Remove(name);
}

bool Element::IsPaintAttr(MName*) {
    return false;
}

bool Element::AttrChanged(MName* name, DocMan* docMan) {
    // A part that is not an element of its own hands the change to its parent element, and false
    // comes back if there is none.
    if (!IsElement()) {
        Element* parent = GetParentElement();
        return parent && parent->AttrChanged(name, docMan);
    }
    NoteElemChanged(this);
    // A null name passes this test and is treated like a change of fill, stroke or contents.
    if (name && name != PropKey(Key::kContents) && name != PropKey(Key::kFill) && name != PropKey(Key::kStroke))
        return false;
    // The redraw is queued twice on purpose: here while the cached boxes are still the old ones,
    // and again after they are invalidated, so that both the area left and the area now covered
    // are asked for.
    if (docMan)
        docMan->QueueRedraw(this, 0);
    InvalidateBBox();
    ClearBrushCache(this);
    if (docMan)
        docMan->QueueRedraw(this, 0);
    return true;
}

void Element::LinkAttrs(bool attach, int32_t mode) {
    if (!attrs_)
        return;
    if (attach)
        attrs_->AttachToParent(mode);
    else
        attrs_->DetachFromParent(mode);
}

void RelinkAttrElement(Object* oldValue, Object* newValue) {
    // An unchanged value keeps its links. Otherwise the new value is attached before the old one
    // is detached, and values that are not elements are passed over.
    if (oldValue == newValue)
        return;
    if (auto* e = ObjectCast<Element>(newValue))
        e->LinkAttrs(true, 0);
    if (auto* e = ObjectCast<Element>(oldValue))
        e->LinkAttrs(false, 0);
}

Object* Element::GetFill() {
    return nullptr;
}

Object* Element::GetEffectiveFill() {
    // An open element shows no fill even if it has one, and the base IsClosed is false, so a class
    // has to override that as well as GetFill.
    return IsClosed() ? GetFill() : nullptr;
}

void Element::AccessColor(int16_t, Object** color, bool get) {
    if (get && color)
        *color = nullptr;
}

int16_t Element::AccessFlatness(int16_t*, bool) {
    return 0;
}

Object* Element::GetColorAt(Fixed, Fixed, int16_t kind) {
    Object* color = nullptr;
    // Kinds 0 and 5 select colour 0, other kinds colour 1. DropColor uses the same mapping, so a
    // colour read at a point and one dropped there concern the same paint.
    AccessColor(kind == 0 || kind == 5 ? 0 : 1, &color, true);
    return color;
}

void Element::AdjustColors() {}

int16_t Element::GetResolution() {
    return 0;
}

// --- Flags

bool Element::IsHidden() {
    return hidden_;
}

void Element::SetHidden(bool on) {
    hidden_ = on;
}

bool Element::IsLocked() {
    if (flags_ & kElemLocked)
        return true;
    // Locking is inherited: the element counts as locked if any parent element is. SetLocked
    // changes the element's own bit, so after SetLocked(false) this can still be true. The keyline
    // flag works the same way.
    Element* parent = GetParentElement();
    return parent && parent->IsLocked();
}

void Element::SetLocked(bool on) {
    flags_ = on ? (flags_ | kElemLocked) : (flags_ & static_cast<uint16_t>(~kElemLocked));
}

bool Element::IsKeyline() {
    if (flags_ & kElemKeyline)
        return true;
    Element* parent = GetParentElement();
    return parent && parent->IsKeyline();
}

void Element::SetKeyline(bool on) {
    flags_ = on ? (flags_ | kElemKeyline) : (flags_ & static_cast<uint16_t>(~kElemKeyline));
}

// --- Document and commands

void Element::AttachToDocument(DocMan* docMan) {
    if (!(flags_ & kElemChangePending))
        return;
    // A pending change is reported once and the mark cleared. Without a document manager the mark
    // is cleared with no report.
    if (docMan)
        docMan->NoteAffected(this, 1);
    flags_ &= static_cast<uint16_t>(~kElemChangePending);
}

void Element::Refresh(DocMan*) {}

void Element::DropColor(AssocCmd* command, Object* color, Fixed, Fixed, int16_t mode) {
    // The colour goes to the command's copy and the element itself stays unchanged; without a copy
    // nothing happens.
    auto* copy = ObjectCast<Element>(command ? command->GetCopy(this) : nullptr);
    if (copy)
        copy->AccessColor(mode == 0 || mode == 5 ? 0 : 1, &color, false);
}

void Element::CopyRelinkParent(AssocCmd* command) {
    if (!command)
        return;
    Object* myCopy = nullptr;
    Object* parentCopy = nullptr;
    // The copy is linked to the parent's copy only if the command knows both; otherwise its parent
    // field is left alone.
    if (command->Lookup(this, &myCopy) && parent_ && command->Lookup(parent_, &parentCopy))
        if (auto* copy = ObjectCast<Element>(myCopy))
            copy->SetParentField(parentCopy);
}

void Element::AssocDelete(AssocCmd* command, bool partial) {
    if (!command)
        return;
    if (partial) {
        // The base CopyMinusSelectedPoints returns null, so for a class that does not override it
        // a partial delete associates null, just as a full one does.
        NewGuard<Element> rest(CopyMinusSelectedPoints());
        command->Associate(this, rest.get());
    } else {
        command->Associate(this, nullptr);
    }
}

void Element::AssocTouch(AssocCmd* command) {
    if (command)
        command->Associate(this, this);
}

// --- Named properties

int32_t Element::GetIntProp(MName* name, int32_t) {
    const bool posx = name == PropName(Prop::kPosX);
    const bool posy = name == PropName(Prop::kPosY);
    const bool width = name == PropName(Prop::kWidth);
    const bool height = name == PropName(Prop::kHeight);
    if (!(posx || posy || width || height))
        return 0;
    FixedRect b{};
    // Position and size are raw Fixed values of the untransformed geometric box, position being
    // the corner x0, y0. Other names gave 0 above.
    GetBBoxXformed(false, &kIdentityMatrix, &b);
    if (posx)
        return b.x0;
    if (posy)
        return b.y0;
    return width ? b.x1 - b.x0 : b.y1 - b.y0;
}

void Element::SetIntProp(MName* name, int32_t, int32_t value) {
    const bool posx = name == PropName(Prop::kPosX);
    const bool posy = name == PropName(Prop::kPosY);
    const bool width = name == PropName(Prop::kWidth);
    const bool height = name == PropName(Prop::kHeight);
    if (!(posx || posy || width || height))
        return;
    FixedRect b{};
    GetBBoxXformed(false, &kIdentityMatrix, &b);
    FixedRect n = b;
    // Setting a position moves both edges and keeps the size, so the scale below comes out as 1.
    // Setting a size keeps x0 or y0 and moves the opposite edge.
    if (posx) {
        n.x0 = value;
        n.x1 = b.x1 + value - b.x0;
    } else if (posy) {
        n.y0 = value;
        n.y1 = b.y1 + value - b.y0;
    } else if (width) {
        n.x1 = b.x0 + value;
    } else {
        n.y1 = b.y0 + value;
    }
    // A side of zero length keeps its scale at 1 (nothing to scale), as the
    // rectangle mapping does.
    const Fixed sx = b.x1 != b.x0 ? FixedDiv(n.x1 - n.x0, b.x1 - b.x0) : kFixedOne;
    const Fixed sy = b.y1 != b.y0 ? FixedDiv(n.y1 - n.y0, b.y1 - b.y0) : kFixedOne;
    FixedMatrix toOrigin, scale, back;
    // The mapping moves the old centre to the origin, scales, and moves to the new centre. For x
    // from 10 to 30 with width set to 40, the new edges are 10 and 50 and sx is 2: 10 goes to -10,
    // -20 and then 10, while 30 goes to 10, 20 and then 50.
    MtxSetTranslate(toOrigin, -((b.x0 + b.x1) >> 1), -((b.y0 + b.y1) >> 1));
    MtxSetScale(scale, sx, sy);
    MtxSetTranslate(back, (n.x0 + n.x1) >> 1, (n.y0 + n.y1) >> 1);
    MtxConcat(toOrigin, scale);
    MtxConcat(scale, back);
    TransformRecord record;
    // After the two MtxConcat calls, which write to their second argument, back holds the whole
    // product.
    record.matrix = back;
    record.options = kXformFills | kXformContents | kXformMapped;
    Transform(record, kPartWhole, 0);
}

// --- Points

int16_t Element::GetPointCount() {
    return 0;
}

void Element::DeletePoint(int16_t) {}

void Element::AccessPoint(int16_t, PathPoint*, bool) {}

void Element::InsertPoint(int16_t, const PathPoint&, bool) {}

void Element::SetClosed(bool, bool) {}

// --- Free functions

void NoteElemChanged(Element* element) {
    if (!element)
        return;
    Element* parent = element->GetParentElement();
    if (!parent) {
        // A symbol's contents report to the symbol, which redraws its users.
        if (auto* symbol = ObjectCast<SymbolClass>(element->GetParent()))
            symbol->ChildChanged(element);
        return;
    }
    ElementState& state = TheElementState();
    // Outside a batch, or for a parent that insists on it, the container hears of the change now
    // and is told which member changed.
    if (!state.batchOpen || parent->WantsChildChangeAtOnce()) {
        parent->ChildChanged(element);
        return;
    }
    // A container is listed once however many of its members change, so it does its update work a
    // single time when the batch ends.
    for (const OPtr<Element>& listed : state.batch)
        if (listed.get() == parent)
            return;
    state.batch.emplace_back(parent);
}

bool ChangeBatch(bool end) {
    ElementState& state = TheElementState();
    if (!end) {
        // True tells the caller that it opened the batch and has to end it. A nested begin gets
        // false and must leave the end to the outer caller, since an end closes the batch at any
        // level.
        if (state.batchOpen)
            return false;
        state.batchOpen = true;
        return true;
    }
    // The list is taken and the batch closed before anyone is notified. A ChildChanged that
    // reports further changes then passes them on at once instead of adding to the list being
    // walked.
    std::vector<OPtr<Element>> listed = std::move(state.batch);
    state.batch.clear();
    state.batchOpen = false;
    for (const OPtr<Element>& container : listed)
        container->ChildChanged(nullptr);
    return false;
}

void SetCloneDropsCaches(bool on) {
    TheElementState().cloneDropsCaches = on;
}

bool CloneDropsCaches() {
    return TheElementState().cloneDropsCaches;
}

int32_t CountElements(Object* object) {
    // Lists are summed recursively, so a list of one group and one nested list adds up what each
    // holds. A container of kind ElemList counts the visits of a member walk, and anything else
    // counts as 1.
    if (auto* list = ObjectCast<MList>(object)) {
        int32_t total = 0;
        for (int32_t i = 0; i < list->Count(); ++i)
            total += CountElements(list->At(i));
        return total;
    }
    if (auto* container = ObjectCast<Element>(object); container && container->IsKindOf(classid::kElemList)) {
        int32_t count = 0;
        ElemTraversal t(kTraverseMembers);
        t.Push(container);
        while (t.depth > 0)
            if (t.current->TraverseStep(t))
                ++count;
        return count;
    }
    return 1;
}

void ReplaceInParent(Element* existing, Element* element) {
    // The parent must be fetched first, because IndexInParent removes the existing element and the
    // link may be gone afterwards. The index it returns is where the replacement goes. Without a
    // parent element, AddTo does nothing.
    Element* parent = existing->GetParentElement();
    const int16_t index = existing->IndexInParent();
    element->AddTo(parent, index);
}

namespace element_detail {

// A port path's segments in user units, to be replayed.
struct PathSegments final : PortPathWalker {
    struct Segment {
        int kind;  // 0 move, 1 line, 2 curve, 3 close
        // Coordinates in x, y pairs: a curve uses all six, a move or line the first two, a close
        // none.
        Fixed v[6];
    };
    std::vector<Segment> segments;
    void MoveTo(Fixed x, Fixed y) override { segments.push_back({0, {x, y, 0, 0, 0, 0}}); }
    void LineTo(Fixed x, Fixed y) override { segments.push_back({1, {x, y, 0, 0, 0, 0}}); }
    void CurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3) override {
        segments.push_back({2, {x1, y1, x2, y2, x3, y3}});
    }
    void ClosePath() override { segments.push_back({3, {}}); }
};

}  // namespace element_detail

void AddOutlineToRaster(Element* element) {
    if (!element)
        return;
    if (!RasterDrawing()) {
        element->AddOutlineToPort();
        return;
    }
    // The element builds its outline on the port as always; its new
    // segments are then taken off the path and added again through the
    // raster variants, which feed the surface as well as the port path.
    element_detail::PathSegments before;
    PortWalkPath(before);
    element->AddOutlineToPort();
    element_detail::PathSegments after;
    PortWalkPath(after);
    // No new segments means there is nothing to feed, and the port path stays as the element left
    // it.
    if (after.segments.size() <= before.segments.size())
        return;
    PortNewPath();
    // The earlier segments go back through the plain port calls, so this replay does not feed them
    // to the surface. With 4 segments before and 9 after, numbers 0 to 3 are restored here and 4
    // to 8 go through the raster calls below.
    for (const auto& seg : before.segments) {
        switch (seg.kind) {
        case 0: PortMoveTo(seg.v[0], seg.v[1]); break;
        case 1: PortLineTo(seg.v[0], seg.v[1]); break;
        case 2: PortCurveTo(seg.v[0], seg.v[1], seg.v[2], seg.v[3], seg.v[4], seg.v[5]); break;
        default: PortClosePath(); break;
        }
    }
    for (size_t i = before.segments.size(); i < after.segments.size(); ++i) {
        const auto& seg = after.segments[i];
        switch (seg.kind) {
        case 0: RasterMoveTo(seg.v[0], seg.v[1]); break;
        case 1: RasterLineTo(seg.v[0], seg.v[1]); break;
        case 2: RasterCurveTo(seg.v[0], seg.v[1], seg.v[2], seg.v[3], seg.v[4], seg.v[5]); break;
        default:
            // Unlike the other segment kinds, a close is issued to the raster side and to the port
            // separately.
            RasterClosePath();
            PortClosePath();
            break;
        }
    }
}

void ComputeRectMapping(Element* element, const FixedRect& target, TransformRecord* out) {
    CheckRectInDocBounds(element->GetDocContext(), target, nullptr);
    FixedRect b{};
    element->GetBBoxXformed(false, &kIdentityMatrix, &b);
    const double bw = FixedToDouble(b.x1 - b.x0);
    const double bh = FixedToDouble(b.y1 - b.y0);
    const double sx = bw != 0 ? FixedToDouble(target.x1 - target.x0) / bw : 1.0;
    const double sy = bh != 0 ? FixedToDouble(target.y1 - target.y0) / bh : 1.0;
    FixedMatrix m;
    // The offset makes the old left edge land on the target's. A box from 10 to 30 mapped to 100
    // to 140 has sx 2 and offset 100 - 20 = 80, so 10 goes to 100 and 30 to 140. A side of zero
    // length keeps scale 1 and is only moved.
    MtxSetFloatValues(m, sx, 0, 0, sy, FixedToDouble(target.x0) - FixedToDouble(b.x0) * sx,
                      FixedToDouble(target.y0) - FixedToDouble(b.y0) * sy);
    out->matrix = m;
    // This assigns rather than adds, so options already in the record are lost; a caller's own
    // have to be set after the call.
    out->options = kXformMapped;
    if (GetPrefBool("TransformFills"))
        out->options |= kXformFills;
    if (GetPrefBool("TransformContents"))
        out->options |= kXformContents;
}

Element* MapToRectCopy(Element* element, AssocCmd* command, const FixedRect& target) {
    TransformRecord record;
    ComputeRectMapping(element, target, &record);
    // The mapping is passed on as a page transform, and TransformCopy converts it for the copy.
    // The element itself is not changed.
    return element->TransformCopy(command, record, kPartWhole, 0);
}

void SetBrushHooks(const BrushHooks& hooks) {
    TheElementState().brushHooks = hooks;
}

const BrushHooks& GetBrushHooks() {
    return TheElementState().brushHooks;
}

void ClearBrushCache(Element* element) {
    // The hook is optional; until one is set the call does nothing.
    if (auto hook = TheElementState().brushHooks.clearBrushCache)
        hook(element);
}

}  // namespace iw
