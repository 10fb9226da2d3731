#pragma once
// MpObject: the base of every document object that carries named properties
// (elements, fills and strokes, colours, halftones, text objects, blocks,
// data blobs). It adds no fields: only the property protocol addressed by
// interned names (PropertyNames.h), the attribute-list and dependency hooks,
// and neutral bodies for the document-object operations that elements give
// meaning to.
//
// Every property operation takes an index second: the point index for point
// properties of paths, ignored by everything else. A getter of a name that a
// class does not answer gives 0, null or (0, 0); setters ignore such names.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Fileable.h"

namespace iw {

class AssocCmd;
class AssocTable;
class Block;
class DocMan;
class MName;
class PSEmitter;
class PropLst;
struct FixedRect;
struct PropValue;

class MpObject : public Fileable {
    IW_OBJECT_CLASS(MpObject, classid::kMpObject)
    IW_CLONEABLE(MpObject)
public:
    MpObject() = default;
    // A dependent that goes leaves every dependency table that names it.
    ~MpObject() override;

    // MpObject answers no tag: the value becomes 0 (null).
    void GetTag(TagId id, TagValue* value) const override;

    // --- Dependencies: forwarded to the AssocTable under tag 17193.
    // Records (element, word, kind); without a table of its own the object
    // asks GetAssocSource; with neither nothing happens.
    virtual void SetAssoc(Object* element, int32_t word, int16_t kind);
    virtual void ForgetAssoc(Object* element);
    virtual void MarkAssocChanged(int32_t bits);
    // Delivers pending changes to the dependents (this object as source and
    // as the other object).
    virtual void UpdateAssoc(void* argument);
    // A table supplied by the object when it keeps none under tag 17193
    // (the document manager does); null by default.
    virtual AssocTable* GetAssocSource();

    // --- Document-object protocol (neutral bodies)
    virtual bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan);
    virtual int16_t ClipDepth();
    // The copy for another document (target null: the same document); the
    // object's Clone by default.
    virtual Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan);
    virtual PropLst* GetAttrList();
    // The style the attribute list is based on (its parent), or null. With
    // ownPaint given: true when the list itself holds "fill", "halftone" or
    // "stroke".
    virtual PropLst* GetStyle(bool* ownPaint);
    virtual int32_t GetEditorKind();
    // An element's inspector page is its editor kind.
    int32_t GetInspectorPageId() override { return GetEditorKind(); }
    virtual Object* ShallowClone();
    virtual void AttachToDocument(DocMan* docMan);
    virtual void DetachFromDocument(DocMan* docMan);
    virtual bool AttrChanged(MName* name, DocMan* docMan);
    // The prescan before PostScript output.
    virtual void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag);
    // PutTag / RemoveTag on the editable copy the command keeps of this object.
    virtual void CopyPutTag(AssocCmd* command, TagId id, const TagValue* value);
    virtual void CopyRemoveTag(AssocCmd* command, TagId id);
    virtual void SetAttrList(PropLst* list);

    // --- As a property value
    // The object a property list stores for this value: values kept in a
    // process-wide table of equal values (fills and strokes) answer the
    // table's shared one, other objects themselves.
    virtual Object* SharedValue();
    // The own value an attribute list keeps for this object when its
    // parent's value for the same key changes from oldValue to newValue
    // (null: the own value is no longer needed). Fills, strokes and
    // halftones compare and adapt; other objects are kept as they are.
    virtual Object* Rebase(PropValue oldValue, PropValue newValue);

    // --- Tag protocol: MpObject keeps no tags.
    void PutTag(TagId id, const TagValue* value) override;
    void RemoveTag(TagId id) override;
    uint16_t TagState(TagId id) override;

    // --- Named properties
    virtual int32_t GetIntProp(MName* name, int32_t index);
    virtual int16_t GetShortProp(MName* name, int32_t index);
    virtual Object* GetObjectProp(MName* name, int32_t index);
    virtual void GetPointProp(MName* name, int32_t index, FixedPoint* out);
    virtual void SetIntProp(MName* name, int32_t index, int32_t value);
    virtual void SetShortProp(MName* name, int32_t index, int16_t value);
    virtual void SetObjectProp(MName* name, int32_t index, Object* value);
    virtual void SetPointProp(MName* name, int32_t index, Fixed x, Fixed y);

protected:
    MpObject(const MpObject& other) = default;
};

// Write only when the value read with the getter of the same kind differs
// (16-bit comparison for shorts, identity for objects); each answers the
// value held afterwards.
int32_t SetIntPropIfChanged(MpObject* object, MName* name, int32_t index, int32_t value);
int16_t SetShortPropIfChanged(MpObject* object, MName* name, int32_t index, int32_t value);
Object* SetObjectPropIfChanged(MpObject* object, MName* name, int32_t index, Object* value);
// Nothing when (x, y) lies outside the bounds of the object's document
// (edges included; -36.0 to 16128.0 without a document); otherwise writes
// when x or y differs from the point read.
void SetPointPropIfChanged(MpObject* object, MName* name, int32_t index, Fixed x, Fixed y);

// The attribute between a and b at fraction t (16.16): a's Interpolate with
// b; with only b present, b's Interpolate with null at 1.0 - t; with neither,
// null and a zero status.
Object* InterpolateAttr(Object* a, Object* b, Fixed t, int32_t mode, int16_t* status);

}  // namespace iw
