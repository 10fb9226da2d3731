#pragma once
// The property commands. PropCmd sets one attribute on a set of elements
// (or the document defaults) and carries any batch of computed value
// changes; PropLstCmd creates, edits, deletes and applies styles, carrying
// in an embedded PropCmd every value change that keeps or gives elements
// their look. Every run of either turns each record into its inverse, so
// Do, Undo and Redo are one walk over the records.

#include <cstdint>
#include <vector>

#include "Core/Db/Command.h"

namespace iw {

class DocMan;
class Element;
class MList;
class MName;
class PropChangeList;
class PropLst;

class PropCmd : public Command {
    IW_OBJECT_CLASS(PropCmd, classid::kPropCmd)
public:
    // What a record does to its key in its list.
    enum class Action : uint8_t {
        kPut,         // puts the value
        kRemove,      // removes the list's own entry
        kNotifyOnly,  // changes nothing, only notifies the element
    };
    // The record's target: a property list, or an element whose attribute
    // list is changed and which is told.
    enum class TargetKind : uint8_t { kList, kElement };
    struct Record {
        OPtr<Object> target;
        OPtr<MName> key;
        OPtr<Object> value;
        Action action = Action::kPut;
        TargetKind kind = TargetKind::kElement;
    };

    PropCmd() = default;

    // A command putting value under key on every target (an MList of
    // elements or one element; with descend a group stands for every
    // element inside it) and, with defaults, on the document block's list.
    static PropCmd* Create(DocMan* document, MName* name, MName* key, Object* value, Object* targets,
                           bool defaults, bool descend);
    // An empty command (no key, value or records; descend set).
    virtual void Init(int32_t classId, DocMan* document, MName* name);
    using Command::Init;
    // One record per change: on element when given (told of the change),
    // else on the change's list.
    void AddChanges(const PropChangeList& changes, Element* element);

    void Do() override { Apply(); }
    void Redo() override { Apply(); }
    void Undo() override { Apply(); }

    int32_t Count() const { return static_cast<int32_t>(records_.size()); }
    const Record& RecordAt(int32_t index) const { return records_[static_cast<size_t>(index)]; }
    MName* GetKey() const { return key_.get(); }
    Object* GetValue() const { return value_.get(); }

private:
    void AddTarget(Element* element);
    void AddRecord(Record record);
    void Apply();

    OPtr<MName> key_;
    OPtr<Object> value_;
    std::vector<Record> records_;
    bool descend_ = true;
};

class PropLstCmd : public Command {
    IW_OBJECT_CLASS(PropLstCmd, classid::kPropLstCmd)
public:
    // A record: both lists an edit of first by the contents of second;
    // first only a removal from container, second only an addition at index;
    // without container a re-parenting of first onto second.
    struct Record {
        OPtr<PropLst> first;
        OPtr<PropLst> second;
        OPtr<MList> container;
        int16_t index = 0;
    };

    PropLstCmd() = default;

    // Old style a becomes new style b in the style container (a alone:
    // removed; b alone: added); with elements, b is applied to them.
    static PropLstCmd* Create(DocMan* document, MName* name, PropLst* a, PropLst* b, MList* container,
                              Object* elements);
    // The style made current when the command runs (retained).
    void SetStoredStyle(PropLst* style);

    void Do() override;
    void Redo() override { Do(); }
    void Undo() override;

    PropCmd* GetValueChanges() const { return changes_.get(); }
    int32_t Count() const { return static_cast<int32_t>(records_.size()); }
    const Record& RecordAt(int32_t index) const { return records_[static_cast<size_t>(index)]; }

private:
    void AddReparent(PropLst* list, PropLst* parent);
    void ApplyRecords();
    void SwapCurrentStyle();

    OPtr<PropCmd> changes_;
    OPtr<PropLst> storedStyle_;
    std::vector<Record> records_;
};

}  // namespace iw
