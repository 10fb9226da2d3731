#pragma once
// Property lists: the dictionaries in which documents keep the attributes of
// things. Keys are interned names; values are any objects. A list may have a
// parent whose values it inherits (an element's list has the element's style
// as parent, a style its based-on style). A style also keeps the ring of the
// lists based on it (its dependents), so that a style edit can be pushed to
// the styles and elements below it.
//
// PropLst (337) is the plain list, StylePropLst (385) a named style,
// ElemPropLst (119) the list of one element.
//
// Reading: every list read is queued (ResolveAfterRead) and linked into its
// parent's ring only when AttachPendingPropLsts runs after the document
// header was resolved; until then AttachToParent and DetachFromParent do
// nothing, so that lists read before their parents are not linked into
// half-read rings.

#include <cstdint>
#include <vector>

#include "Core/Object/MDict.h"
#include "Core/Object/MName.h"

namespace iw {

class Block;
class DocMan;
class DocumentContext;
class Filer;
class MList;
class MName;
class PropLst;
struct ReferencePair;

// The keys registered by the property-list code, in registration order.
enum class Key : uint8_t {
    kContents, kFill, kHalftone, kIgnoredWords, kNote, kSetName, kSavedObj, kStroke,
    kMacPrintRec, kMacPageSettings, kMacPageFormat, kPrinter, kPaper, kDocXferFunc,
    kEPSTIFFRep, kPpdScreen, kPpdFile, kSettingFileName, kOldLayerName, kLastDocViewCenter,
    kLastDocViewScale, kMacSection, kMacSecList, kHangingPunctuation, kWinPrinter,
    kCustomPaperSize, kImportPreview, kLightControl, kNewGuidesPage, kGuideFigScale,
    kGuideFigType, kTextStyle, kTextDefaultAttrs, kTextStyleList, kFillMultiple,
    kStrokeMultiple, kTextEncoding, kOverridePreview, kCustomScreen, kEPSColors,
    kLayerEditColor, kUngroupWarning, kTransformAsUnitWarning, kImageSources,
    kEmbedOriginalFileName, kDocumentCustomViews, kDocumentCustomPageSizes, kEnveloperMarker,
    kPrintAreaInfo, kLayerSymbolClassDict,
};
inline constexpr int kPropLstKeyCount = 50;

// Interns the 50 keys in registration order (once per process state).
void RegisterPropLstKeys();
// The shared key (registered on first use).
MName* PropKey(Key key);
// The marker "MultiValued": different values held by a selection or a style.
MName* MultiValuedMarker();

// A value of a change record: an object (null allowed) or no entry at all.
struct PropValue {
    Object* object = nullptr;
    bool present = true;
    static PropValue None() { return PropValue{nullptr, false}; }
    friend bool operator==(const PropValue&, const PropValue&) = default;
};

// Changes computed between lists and carried to the property commands: each
// record names the list concerned, the key, the old and the new value. A
// record with a null key only makes the element be notified. Objects in the
// records are not retained.
class PropChangeList {
public:
    struct Record {
        PropLst* list;
        MName* key;
        PropValue oldValue;
        PropValue newValue;
    };

    int32_t Count() const { return static_cast<int32_t>(records_.size()); }
    const Record& At(int32_t index) const { return records_[static_cast<size_t>(index)]; }
    const std::vector<Record>& Records() const { return records_; }
    // Room grows by 5 records from an initial 2.
    int32_t Capacity() const { return capacity_; }
    void Append(PropLst* list, MName* key, PropValue oldValue, PropValue newValue);

private:
    std::vector<Record> records_;
    std::vector<OPtr<Object>> kept_;
    int32_t capacity_ = 2;
};

class PropLst : public MDict {
    IW_OBJECT_CLASS(PropLst, classid::kPropLst)
    IW_CLONEABLE(PropLst)
public:
    PropLst() = default;
    ~PropLst() override;

    // Empty dictionary, no parent, no ring links.
    Object* Init(int32_t classId) override;
    // Same entries and parent, outside any ring.
    Object* Clone() const override;
    // The dictionary's fields, then the parent (a weak reference; reading
    // takes only a style, else 4, and refuses with 4 a parent whose chain
    // leads back to this list).
    void FileFields(NoteableStream& stream) override;
    // Queues the list for AttachPendingPropLsts; a count read larger than
    // the capacity read is cut to the capacity.
    Object* ResolveAfterRead(bool* flag) override;

    // The dictionary protocol reads and writes through the chain rules.
    Object* Lookup(Object* key) override { return Get(key); }
    void Set(Object* key, Object* value) override { Put(key, value); }

    // The value of the nearest list of the chain that holds the key itself,
    // starting here; a stored null ends the search. Null when none has it.
    Object* Get(Object* key);
    // Stores the pair unless the parent chain already has an equal non-null
    // value (then the own entry is dropped: the list inherits). A text style
    // takes only "TextStyle".
    void Put(Object* key, Object* value);
    // The form for "fill" and "stroke": ignores "MultiValued" (and every put
    // into a text style), stores the shared equal procedure, and removes the
    // own entry when the chain has an equal value (two nulls are equal).
    void PutValue(Object* key, Object* value);
    // The own value only (the chain is not searched).
    bool FindOwn(Object* key, Object** value);

    PropLst* GetParent() const override { return parent_; }
    // Whether Get answers null for every key without searching: the list
    // holds no entry and has no parent.
    bool HoldsNothing() const { return Count() == 0 && !parent_; }
    // The parent list (null for none); refused silently for an object that
    // is not a list and when it and this one differ in being a text style.
    void SetParent(Object* parent) override;
    PropLst* GetNextDependent() const { return next_; }
    PropLst* GetPrevDependent() const { return prev_; }
    void SetRingLinks(PropLst* prev, PropLst* next) {
        prev_ = prev;
        next_ = next;
    }
    // Links the list into its parent's ring (nothing while lists are being
    // read or without a parent).
    void AttachToParent(int32_t flag);
    void DetachFromParent(int32_t flag);
    // True when list is this list or one of its ancestors.
    bool IsBasedOn(const PropLst* list) const;

    virtual bool IsTextStyle() { return false; }
    virtual PropLst* GetDependents() { return nullptr; }
    virtual bool AddDependent(PropLst*, int32_t) { return false; }
    virtual bool RemoveDependent(PropLst*, int32_t) { return false; }
    // The parent's effective value for key changed from oldValue to
    // newValue: records the adjusted own value in changes, and with recurse
    // passes the call on to every dependent.
    virtual void PropagateChange(PropChangeList& changes, MName* key, PropValue oldValue,
                                 PropValue newValue, bool recurse);

    // Whether the effective fill or stroke uses the colour (both are asked).
    virtual bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan);
    // The copy for another document (target null: a plain clone): keys and
    // values duplicated for the target ("EnveloperMarker" shared), the copy
    // kept in the scratch list. -108 when memory runs out.
    virtual Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan);

    // Puts the old parent's values that the new parent changes (duplicated
    // for target) into this list.
    void CarryOverValues(PropLst* oldParent, PropLst* newParent, DocumentContext* target, Block* block,
                         DocMan* docMan);
    // A new list without parent holding every effective value.
    PropLst* Flatten();
    // The differences from other (see the records' rules).
    PropChangeList Diff(PropLst* other);
    // The changes that keep this list's effective values when its parent is
    // replaced: records (this, key, none, old parent's value).
    PropChangeList ChangesForReparent(PropLst* oldParent, PropLst* newParent);
    // The changes when the element takes the flattened style: own overrides
    // of the style's keys removed, and with the flags the fill and stroke
    // pinned to their current effective values.
    PropChangeList ChangesForStyle(PropLst* style, bool withFill, bool withStroke);
    // Every record of changes passed to every dependent (ring order).
    PropChangeList CollectDependentChanges(const PropChangeList& changes);

    // Other names of the same operations.
    PropChangeList DiffParents(PropLst* oldParent, PropLst* newParent) {
        return ChangesForReparent(oldParent, newParent);
    }
    PropChangeList CollectOwnValues(PropLst* other, bool withFill, bool withStroke) {
        return ChangesForStyle(other, withFill, withStroke);
    }

protected:
    PropLst(const PropLst& other);
    void SwapMembers(Object& other) override;
    // What FileFields transfers after the dictionary's fields when not
    // reading: the parent, as a weak reference.
    void FileParentForWriting(NoteableStream& stream);
    // The base copy of Duplicate.
    PropLst* DuplicateBase(DocumentContext* target, Block* block, DocMan* docMan);
private:
    friend void AttachPendingPropLsts();
    friend void ClearPendingPropLsts();
    friend bool IsPendingPropLst(const PropLst* list);
    friend class StylePropLst;
    PropLst* parent_ = nullptr;  // not retained: the parent's ring holds this list
    PropLst* prev_ = nullptr;
    PropLst* next_ = nullptr;    // also the link of the pending-attach queue while reading
};

class StylePropLst : public PropLst {
    IW_OBJECT_CLASS(StylePropLst, classid::kStylePropLst)
    IW_CLONEABLE(StylePropLst)
public:
    StylePropLst() = default;
    // Releases the name, clears the parent of every list of the ring,
    // releases the ring, then leaves its own parent's ring.
    ~StylePropLst() override;

    Object* Init(int32_t classId) override;
    Object* Clone() const override;
    // The list's fields, then the name (owned).
    void FileFields(NoteableStream& stream) override;
    // Tag 801 is the name.
    void GetTag(TagId id, TagValue* value) const override;
    void PutTag(TagId id, const TagValue* value) override;

    bool IsTextStyle() override;
    PropLst* GetDependents() override { return dependents_; }
    bool AddDependent(PropLst* list, int32_t flag) override;
    bool RemoveDependent(PropLst* list, int32_t flag) override;
    // The style of the same name in the target block, else a copy based on
    // the duplicated parent (or the block's default style) and added to the
    // block's style list; the style itself without a target.
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;

    Object* GetName() const { return name_; }
    void SetName(Object* name);

protected:
    StylePropLst(const StylePropLst& other);
    void SwapMembers(Object& other) override;

private:
    friend class PropLst;  // an exchange of lists hands a ring's head over
    Object* name_ = nullptr;        // retained
    PropLst* dependents_ = nullptr;  // ring head; each member retained once
};

class ElemPropLst : public PropLst {
    IW_OBJECT_CLASS(ElemPropLst, classid::kElemPropLst)
    IW_CLONEABLE(ElemPropLst)
public:
    ElemPropLst() = default;

    // The list's fields, then a reference stored as null (ignored when
    // read).
    void FileFields(NoteableStream& stream) override;
    // The collecting pass's walk of an element's list (ReferenceListing.h):
    // what FileFields and FileElements do there, without the transfers of
    // the counters, which do nothing in that pass.
    static void ListFiledReferences(Fileable& object, NoteableStream& stream);
    // Its pair reader (ReferenceListing.h): the parent and the unused
    // reference of a list without entries or pair slots.
    static ReferencePair ReadFiledReferencePair(const Fileable& object);
    // The records pass's write of an element's list (ReferenceListing.h):
    // its element count (the writer writes it, RegisterElemCountWriter),
    // then FileFields and FileElements of the write pass, walked without
    // the virtual calls between them.
    static void WriteRecord(Fileable& object, Filer& filer, NoteableStream& stream);
    // WriteRecord itself, inline (ElemPropLstRecord.h) for the path's run
    // writer, which calls it directly (Core/Db/Path.cpp).
    static inline void WriteRecordInline(Fileable& object, Filer& filer);
    // Its quick way, for the common list (empty, no parent): writes the
    // record and answers true, or writes nothing and answers false
    // (WriteRecordInline writes it then). Reads no met reference.
    static inline bool WriteRecordQuickly(Fileable& object, Filer& filer);

    // Re-bases the copy on the duplicate of its style and keeps the
    // element's look where the copied style differs.
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    // An override is replaced by the parent's new value (or its own rebased
    // value for fills, strokes and halftones); without an override a record
    // with no values notifies the element.
    void PropagateChange(PropChangeList& changes, MName* key, PropValue oldValue, PropValue newValue,
                         bool recurse) override;

protected:
    ElemPropLst(const ElemPropLst& other) = default;

private:
    // WriteRecord from the element count (elems) on, for a list with
    // entries or a parent, or one that meets the end of the buffer.
    static void WriteRecordInFull(ElemPropLst& list, Filer& filer, int32_t elems);
};

// New empty lists; -108 when memory runs out.
PropLst* NewPropLst();
ElemPropLst* NewElemPropLst();
StylePropLst* NewStylePropLst(Object* name);

// True when the list itself holds "fill", "halftone" or "stroke".
bool DefinesPaint(PropLst* list);
// The first "contents", "fill" and "stroke" met in the list and then its
// ancestors (each output may be null; the given ones start as null).
void GetEffectiveAttrs(PropLst* list, Object** contents, Object** fill, Object** stroke);
inline void FindPaint(PropLst* list, Object** contents, Object** fill, Object** stroke) {
    GetEffectiveAttrs(list, contents, fill, stroke);
}

// The shared scratch list of the lists made by one copy operation: emptied
// and answered (created on first use).
MList* GetScratchPropLstList();
// The scratch list as it stands (null before first use).
MList* PeekScratchPropLstList();

// Attaches every list queued while reading to its parent and empties the
// queue (the document header calls it when it has been read).
void AttachPendingPropLsts();
// True while lists read are waiting to be attached.
bool HasPendingPropLsts();
// Whether the list is queued, waiting to be attached: during a read, true
// for every list whose record has been read, false for one that a reference
// made ahead of its record while that record is still to come.
bool IsPendingPropLst(const PropLst* list);
// Empties the queue without attaching (the container reader does this at the
// start and the end of every read).
void ClearPendingPropLsts();

}  // namespace iw
