#pragma once
// AssocCmd: the undo mechanism of element edits. An edit is made on a copy
// of each element (copied on first use, GetCopy); doing the command
// exchanges the contents of every target with its copy in place, so the
// element objects in the document keep their identity; undoing exchanges
// them back. The same table records deletions (no replacement) and
// insertions (no target).
//
// This is the part of the command that element code uses; the selection
// lists, the transform memory and the command stack come with the commands
// subsystem.

#include <cstdint>
#include <vector>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

class DocMan;
class Element;
class MQuickDict;

class AssocCmd : public Object {
    IW_OBJECT_CLASS(AssocCmd, classid::kAssocCmd)
public:
    struct Entry {
        OPtr<Object> target;       // null: an insertion
        OPtr<Object> replacement;  // null: a deletion
        int16_t position = 0x7FFF;
        uint8_t applyLevel = 1;
        uint8_t revertLevel = 1;
    };

    AssocCmd();
    ~AssocCmd() override;

    void SetDocument(DocMan* document) { document_ = document; }
    DocMan* GetDocument() const { return document_; }

    // The editable copy of element (cloned and recorded on first use).
    Object* GetCopy(Object* element) { return GetCopyAt(element, 1, 1); }
    Object* GetCopyAt(Object* element, int32_t applyLevel, int32_t revertLevel);
    // Whether the command holds target; its replacement (null when absent).
    bool Lookup(Object* target, Object** replacement);
    // target replaced by replacement; (element, null) a deletion; (null,
    // element) an insertion at the end of the element's parent. Elements of
    // different sizes become a deletion and an insertion after the target.
    void Associate(Object* target, Object* replacement);
    void AddEntry(Object* target, Object* replacement, int32_t applyLevel, int32_t revertLevel);
    // An insertion of element (its parent set) after `after` in the parent.
    void AddInsertion(Element* after, Element* element);

    // Exchanges targets and replacements, removes the deletions and inserts
    // the insertions (Do); the reverse (Undo).
    void Do();
    void Undo();

    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    const Entry& EntryAt(int32_t index) const { return entries_[static_cast<size_t>(index)]; }
    bool IsEmpty() const { return entries_.empty(); }
    int32_t FindEntry(Object* target) const;

private:
    void SwapPairs(bool forward);

    DocMan* document_ = nullptr;
    OPtr<MQuickDict> table_;
    std::vector<Entry> entries_;
};

// A new command for the document (which may be null); -108 when memory runs
// out.
AssocCmd* NewAssocCmd(DocMan* document);

}  // namespace iw
