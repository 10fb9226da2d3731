/*
 * Supplies the default behaviour of property-carrying objects. Dependency calls go to a table that
 * the object finds through its own virtual GetTag, so a class joins in by answering that tag; most
 * other bodies do nothing or give a neutral value. The free functions at the end build on the
 * virtual getters and setters to skip needless writes, and on Interpolate to blend two attributes.
 */
#include "Core/Props/MpObject.h"

#include "Core/Props/AssocTable.h"
#include "Core/Props/CommandCopies.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Props/PropLst.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

IW_REGISTER_CLASS(MpObject);

namespace {

// Null for an object whose GetTag does not answer the tag, which turns the forwarding calls below
// into no-ops.
AssocTable* OwnTable(const MpObject* object) {
    TagValue value;
    object->GetTag(tag::kAssocTable, &value);
    return ObjectCast<AssocTable>(value.AsObject());
}

}  // namespace

MpObject::~MpObject() {
    // Derived destructors have already run here, so a virtual call on this object would reach only
    // the bodies of MpObject and its bases.
    AssocTablesForget(this);
}

void MpObject::GetTag(TagId, TagValue* value) const {
    // Resetting the value keeps a caller from reading a stale result left by an earlier query.
    if (value)
        *value = TagValue();
}

void MpObject::SetAssoc(Object* element, int32_t word, int16_t kind) {
    AssocTable* table = OwnTable(this);
    // Only recording falls back to a supplied table; forgetting, marking and updating use the
    // object's own table alone.
    if (!table)
        table = GetAssocSource();
    if (table)
        table->Set(element, word, kind);
}

void MpObject::ForgetAssoc(Object* element) {
    if (AssocTable* table = OwnTable(this))
        table->Forget(element);
}

void MpObject::MarkAssocChanged(int32_t bits) {
    if (AssocTable* table = OwnTable(this))
        table->MarkChanged(bits);
}

void MpObject::UpdateAssoc(void* argument) {
    if (AssocTable* table = OwnTable(this))
        table->UpdateDependents(this, this, argument);
}

AssocTable* MpObject::GetAssocSource() {
    return nullptr;
}

bool MpObject::UsesColor(Object*, int32_t, bool, DocMan*) {
    return false;
}

int16_t MpObject::ClipDepth() {
    return 0;
}

Object* MpObject::Duplicate(DocumentContext*, Block*, Object*, DocMan*) {
    return Clone();
}

PropLst* MpObject::GetAttrList() {
    return nullptr;
}

// Works through the virtual GetAttrList, so overriding that one is enough. ownPaint is written
// even when null is returned, and is false without a list.
PropLst* MpObject::GetStyle(bool* ownPaint) {
    PropLst* list = GetAttrList();
    if (ownPaint)
        *ownPaint = list && DefinesPaint(list);
    return list ? list->GetParent() : nullptr;
}

int32_t MpObject::GetEditorKind() {
    return 0;
}

Object* MpObject::ShallowClone() {
    return Clone();
}

Object* MpObject::SharedValue() {
    return this;
}

Object* MpObject::Rebase(PropValue, PropValue) {
    return this;
}

void MpObject::AttachToDocument(DocMan*) {}

void MpObject::DetachFromDocument(DocMan*) {}

bool MpObject::AttrChanged(MName*, DocMan*) {
    return false;
}

void MpObject::CollectPSUsage(PSEmitter*, FixedRect*, int32_t) {}

void MpObject::CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) {
    // Without a copy in the command nothing is written, and this object itself stays untouched.
    // The cast is unchecked and relies on the copy being a Fileable, as this object is.
    if (Object* copy = CommandCopyOf(command, this))
        static_cast<Fileable*>(copy)->PutTag(id, value);
}

void MpObject::CopyRemoveTag(AssocCmd* command, TagId id) {
    if (Object* copy = CommandCopyOf(command, this))
        static_cast<Fileable*>(copy)->RemoveTag(id);
}

void MpObject::SetAttrList(PropLst*) {}

void MpObject::PutTag(TagId, const TagValue*) {}

void MpObject::RemoveTag(TagId) {}

uint16_t MpObject::TagState(TagId) {
    return 0;
}

int32_t MpObject::GetIntProp(MName*, int32_t) {
    return 0;
}

int16_t MpObject::GetShortProp(MName*, int32_t) {
    return 0;
}

Object* MpObject::GetObjectProp(MName*, int32_t) {
    return nullptr;
}

void MpObject::GetPointProp(MName*, int32_t, FixedPoint* out) {
    if (out)
        *out = FixedPoint{0, 0};
}

void MpObject::SetIntProp(MName*, int32_t, int32_t) {}

void MpObject::SetShortProp(MName*, int32_t, int16_t) {}

void MpObject::SetObjectProp(MName*, int32_t, Object*) {}

void MpObject::SetPointProp(MName*, int32_t, Fixed, Fixed) {}

int32_t SetIntPropIfChanged(MpObject* object, MName* name, int32_t index, int32_t value) {
    const int32_t current = object->GetIntProp(name, index);
    if (current == value)
        return current;
    object->SetIntProp(name, index, value);
    return value;
}

int16_t SetShortPropIfChanged(MpObject* object, MName* name, int32_t index, int32_t value) {
    const int16_t current = object->GetShortProp(name, index);
    // Narrowing comes before the comparison: 65537 becomes 1 and matches a stored 1, where the
    // wide value would differ and cause a write on each call.
    const auto wanted = static_cast<int16_t>(value);
    if (current == wanted)
        return current;
    object->SetShortProp(name, index, wanted);
    return wanted;
}

Object* SetObjectPropIfChanged(MpObject* object, MName* name, int32_t index, Object* value) {
    Object* current = object->GetObjectProp(name, index);
    if (current == value)
        return current;
    object->SetObjectProp(name, index, value);
    return value;
}

// A point outside is dropped whole, not clamped: with bounds starting at -36.0, x = -36.0 passes,
// but x = -36.5 leaves y unwritten too.
void SetPointPropIfChanged(MpObject* object, MName* name, int32_t index, Fixed x, Fixed y) {
    FixedRect bounds;
    GetElementDocBounds(object, &bounds);
    if (!FixedRectContains(bounds, x, y))
        return;
    // Starts at (0, 0) in case an override of GetPointProp leaves the output alone.
    FixedPoint current{};
    object->GetPointProp(name, index, &current);
    if (current.x != x || current.y != y)
        object->SetPointProp(name, index, x, y);
}

Object* InterpolateAttr(Object* a, Object* b, Fixed t, int32_t mode, int16_t* status) {
    // An a that is not a Fileable counts as absent. b is passed on unchecked, so Interpolate has
    // to cope with a null b.
    if (auto* fa = ObjectCast<Fileable>(a))
        return fa->Interpolate(b, t, mode, status);
    // b now takes the starting place, so the fraction is reversed: t = 0.25 (0x4000) becomes
    // 0x10000 - 0x4000 = 0xC000, or 0.75.
    if (auto* fb = ObjectCast<Fileable>(b))
        return fb->Interpolate(nullptr, kFixedOne - t, mode, status);
    if (status)
        *status = 0;
    return nullptr;
}

}  // namespace iw
