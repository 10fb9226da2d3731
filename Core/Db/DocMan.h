#pragma once
// DocMan: the document manager as the elements see it. It owns the
// document's block (with its layers), inserts and removes elements with
// their bookkeeping (serial numbers, attach and detach), keeps the
// dependency table, records the elements a running command touched and the
// redraws it asked for, and answers the document's bounds as its context.
//
// This is the part of the manager that element code calls; the commands,
// views, selection and files of a document come with the document model.

#include <cstdint>
#include <string_view>
#include <vector>

#include "Core/Db/DocumentContext.h"
#include "Core/Object/Object.h"

namespace iw {

class AssocTable;
class Block;
class Element;
class Layer;
class MQuickDict;

class DocMan : public DocumentContext {
public:
    // A document with a block holding one foreground layer (the default
    // layer); its elements record this context. The application counts it
    // among the open documents until it goes away.
    DocMan();
    ~DocMan() override;
    DocMan(const DocMan&) = delete;

    Block* AccessBlock() const { return block_.get(); }
    Layer* GetDefaultLayer() const;
    Object* GetDefaultContainer() override;
    MList* GetLayers() override;
    void GetBounds(FixedRect* out) const override { *out = bounds_; }
    void SetBounds(const FixedRect& bounds) { bounds_ = bounds; }

    // Inserts the element into the container at the index (0x7FFF appends)
    // and attaches it: AttachToDocument, and a serial from the block for
    // every element of the tree that has none.
    void InsertElement(Element* element, Element* container, int16_t index);
    // Takes the element out of its parent and detaches it; its former
    // index. deselect and notify ask for the selection and observer
    // bookkeeping.
    int16_t RemoveElement(Element* element, bool deselect, bool notify);
    // Block lists: inserts the object (each entry of an MList, keeping
    // their order) at the index, -108 when the list holds 1000 entries;
    // removes it (answers its former index; a removed default layer makes
    // the top layer the default); moves an element into a parent at an
    // index.
    void AddToBlockList(MList* list, Object* object, int16_t index);
    int16_t RemoveFromBlockList(MList* list, Object* object);
    void MoveElement(Element* element, Element* parent, int16_t index);

    // Records an element as touched by the running command.
    void NoteAffected(Element* element, int32_t kind);
    // Queues the element for redraw after the command (false, nothing
    // queued, while redraws are switched off).
    bool QueueRedraw(Element* element, int32_t flag);
    void SetRedrawQueueOn(bool on) { redrawOn_ = on; }
    // The dependency table (created on first use).
    AssocTable* GetAssocTable();

    // The document's values ("CursorKeyDistance", "HangingPunctuation" ...):
    // null for a key never set.
    Object* GetValue(std::string_view key) const;
    void SetValue(std::string_view key, Object* value);
    // The point that snapping starts from next.
    FixedPoint GetLastSnapPoint() const { return lastSnap_; }
    void SetLastSnapPoint(FixedPoint point) { lastSnap_ = point; }
    // Whether the document's views draw in preview.
    bool GetPreview() const { return preview_; }
    void SetPreview(bool on) { preview_ = on; }

    // Whether the document has changes not saved yet.
    bool IsModified() const { return modified_; }
    void SetModified(bool on) { modified_ = on; }
    // Saves the document to its file through the save hook the document
    // files install; false when it was not saved (no hook, or it failed).
    bool Save();
    using SaveHook = bool (*)(DocMan* doc);
    static void SetSaveHook(SaveHook hook);

    const std::vector<Element*>& Affected() const { return affected_; }
    const std::vector<Element*>& QueuedRedraws() const { return redraws_; }
    void ClearRecords() {
        affected_.clear();
        redraws_.clear();
    }

private:
    OPtr<Block> block_;
    OPtr<AssocTable> assocTable_;
    OPtr<MQuickDict> values_;
    FixedPoint lastSnap_{0, 0};
    bool preview_ = false;
    FixedRect bounds_;
    bool redrawOn_ = true;
    bool modified_ = false;
    std::vector<Element*> affected_;
    std::vector<Element*> redraws_;
};

}  // namespace iw
