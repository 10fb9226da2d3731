#pragma once
// AssocCmd: the undo mechanism of nearly every element edit. It records a
// table of associations between target elements and their replacements:
// an edit is made on a copy of each element (copied on first use,
// GetCopy); doing the command exchanges the contents of every target with
// its copy in place, so the element objects in the document keep their
// identity while their contents change; undoing exchanges them back. The
// same entries record deletions (target only) and insertions (replacement
// only); the index an element is taken out at is stored, so a deletion
// comes back exactly where it was.
//
// Each entry carries two refresh levels (0 to 15) for the document's
// exchange, one used when the command is applied and one when it is
// reverted; lower levels refresh more, 0 and 1 ask for the full exchange.

#include <cstdint>
#include <vector>

#include "Core/Db/ShowCaseCmd.h"

namespace iw {

class DocumentContext;
class Element;
class MQuickDict;

class AssocCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(AssocCmd, classid::kAssocCmd)
    IW_CLONEABLE(AssocCmd)
public:
    // Option bits. kAssocChangeBits: exchanged elements report change bits
    // 0x4000 instead of 0x8000; kAssocCopiesOnly: copies are made and
    // remembered but no entry is recorded, so doing changes nothing.
    static constexpr uint16_t kAssocChangeBits = 1;
    static constexpr uint16_t kAssocCopiesOnly = 2;
    // The position of an entry that goes at the end of its parent.
    static constexpr int16_t kAtEnd = 0x7FFF;
    // Entry storage grows and shrinks in steps of this many entries.
    static constexpr int32_t kCapacityStep = 200;

    struct Entry {
        OPtr<Object> target;       // null: an insertion
        OPtr<Object> replacement;  // null: a deletion
        int16_t position = kAtEnd;
        uint8_t applyLevel = 1;
        uint8_t revertLevel = 1;
    };

    AssocCmd();
    // Releases the table, then both references of every entry, then the
    // show-case lists.
    ~AssocCmd() override;

    // Class id 39: ShowCaseCmd::Init without show objects, an empty table,
    // the current selection as the list to show after the command.
    static AssocCmd* Create(DocMan* document, MName* name);
    void Init(DocMan* document, MName* name);
    using ShowCaseCmd::Init;

    // The editable copy of element, made and recorded on first use; a
    // second request lowers the entry's levels to the smaller ones.
    Object* GetCopy(Object* element) { return GetCopyAt(element, 1, 1); }
    Object* GetCopyAt(Object* element, int32_t applyLevel, int32_t revertLevel);
    // Forgets the copy of element GetCopy made, for an edit of the copy
    // that turned out to change nothing: its entry and its mapping go.
    void DropCopy(Object* element);
    // Whether the table holds target; its replacement (null when absent).
    bool Lookup(Object* target, Object** replacement);
    // target replaced by replacement; (element, null) a deletion; (null,
    // element) an insertion at the end of the element's parent. Objects of
    // different sizes cannot exchange contents in place: the replacement is
    // inserted after the target and the target deleted.
    void Associate(Object* target, Object* replacement);
    void AddEntry(Object* target, Object* replacement, int32_t applyLevel, int32_t revertLevel);
    // An insertion of element (its parent set) after `after` in the parent
    // (at index 0 when `after` is null or not found), levels 1 and 1.
    void AddInsertion(Element* after, Element* element);
    // Puts newObject in place of the replacement *ref (the first exchange
    // entry holding it) and stores the entry's target into *ref; true when
    // done or *ref already is newObject.
    bool ReplaceCopy(Object** ref, Object* newObject);
    // Turns every exchange of objects of different sizes into an insertion
    // of the replacement after the target and a deletion of the target.
    void SplitClassChanges();

    void SetFlag(uint16_t bits, bool on);
    void SetFlagOn(bool on) { SetFlag(kAssocChangeBits, on); }
    uint16_t GetOptions() const { return options_; }
    // The document context made current while copies are made (null: each
    // element's own document).
    void SetCopyContext(DocumentContext* context) { copyContext_ = context; }
    MQuickDict* GetTable() const { return table_.get(); }
    bool IsEmpty() const override { return entries_.empty(); }
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    int32_t GetCapacity() const { return capacity_; }
    // The index of target's entry; -1 when none (always with copies only).
    int32_t FindEntry(Object* target) const;
    const Entry& GetEntry(int32_t index) const { return entries_[static_cast<size_t>(index)]; }
    const Entry& EntryAt(int32_t index) const { return GetEntry(index); }
    void SetEntry(int32_t index, Object* target, Object* replacement, int16_t position, int32_t applyLevel,
                  int32_t revertLevel);
    // Nothing with copies only.
    void AppendEntry(Object* target, Object* replacement, int32_t applyLevel, int32_t revertLevel,
                     int16_t position);
    void RemoveEntry(int32_t index);

    // Show(before); Apply; Show(after, with the recorded transform).
    void Do() override;
    // Show(capture after); Revert; Show(select before).
    void Undo() override;
    // Marks the command as a transform, then records the transform.
    void RecordTransform(const FixedMatrix& matrix, bool setAccumulate, bool reset) override;
    // The entries forward, then the changed elements announced.
    void Apply() override;
    // The entries backward, then the changed elements announced.
    virtual void Revert();
    // Sets the document's "ItemChange" to the target of every exchange.
    void NotifyChanged();

protected:
    AssocCmd(const AssocCmd& other);
    void SwapMembers(Object& other) override;

private:
    void SwapPairs(bool forward);
    void AdjustCapacity();

    DocumentContext* copyContext_ = nullptr;
    OPtr<MQuickDict> table_;
    // Counts are 32-bit: thousands of elements changing class record two
    // entries each.
    int32_t capacity_ = 0;
    std::vector<Entry> entries_;
    bool transformRecorded_ = false;
    uint16_t options_ = 0;
};

// AssocCmd::Create with no name.
AssocCmd* NewAssocCmd(DocMan* document);

}  // namespace iw
