#pragma once
// The commands that change the structure of the element tree: grouping the
// selection (GroupCmd), ungrouping and breaking apart (UngroupCmd), the four
// stacking-order commands (ArrangeCmd), moving one element before, after or
// into another (OrderCmd) and moving one entry of a document list
// (MoveItemCmd).
//
// Counts and indexes are 32-bit: commands over tens of thousands of
// elements must not wrap.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Db/ShowCaseCmd.h"

namespace iw {

class AssocCmd;
class Element;
class Group;
class Layer;
class MList;

class GroupCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(GroupCmd, classid::kGroupCmd)
public:
    // A member: the element, where it goes on the next run and the index it
    // had before the last run.
    struct Member {
        OPtr<Element> element;
        Element* destination = nullptr;  // the group or the old parent
        int32_t index = 0;
        OPtr<Object> previousLayerName;  // "oldLayerName" before grouping
        bool hadLayerName = false;
    };
    // The deepest group nesting and other nesting a group may reach.
    static constexpr int32_t kMaxGroupNesting = 8;
    static constexpr int32_t kMaxOtherNesting = 20;

    GroupCmd() = default;
    ~GroupCmd() override;

    // Groups the document's selection (unlocked elements not inside a
    // blend) into a new group at the top of the current layer, in
    // selection order. With "GroupTransformsAsUnit" the group carries an
    // identity unit transform. 10 when the members nest too deeply.
    static GroupCmd* Create(DocMan* document, MName* name);
    void Init(DocMan* document, MName* name);
    using ShowCaseCmd::Init;

    void Do() override;
    void Undo() override;
    // Nothing to group (every selected element locked or inside a blend).
    bool IsEmpty() const override { return members_.empty(); }

    Group* GetGroup() const;
    int32_t MemberCount() const { return static_cast<int32_t>(members_.size()); }
    const std::vector<Member>& Members() const { return members_; }

private:
    void MoveMembers(bool grouping);

    OPtr<Element> group_;
    OPtr<Element> layer_;
    OPtr<MList> sourceSelection_;
    std::vector<Member> members_;
};

class UngroupCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(UngroupCmd, classid::kUngroupCmd)
public:
    struct Entry {
        OPtr<Element> source;  // null for a layer the command created
        OPtr<Object> result;   // an element, a list of elements or a layer
        int32_t index = 0x7FFF;
    };

    UngroupCmd() = default;
    ~UngroupCmd() override;

    // Ungroups or breaks apart each element of the list through its own
    // conversion. With "RememberLayers" results go back to the layers they
    // were grouped from, created when missing. 0 when the user refuses an
    // ungroup warning.
    static UngroupCmd* Create(DocMan* document, MName* name, MList* list);
    void Init(DocMan* document, MName* name, MList* list);
    using ShowCaseCmd::Init;

    void Do() override;
    void Undo() override;
    // Nothing to take apart (paths, composite paths, locked elements).
    bool IsEmpty() const override { return entries_.empty(); }

    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    void ExchangeWithCopies(Object* result);

    OPtr<AssocCmd> copier_;
    bool firstRun_ = true;
    std::vector<Entry> entries_;
};

class ArrangeCmd : public Command {
    IW_OBJECT_CLASS(ArrangeCmd, classid::kArrangeCmd)
public:
    enum Kind : int32_t { kForward = 0, kBackward = 1, kToFront = 2, kToBack = 3 };
    struct Entry {
        OPtr<Element> element;
        int32_t lastIndex = 0;
        int32_t nextIndex = 0;
    };

    ArrangeCmd() = default;
    ~ArrangeCmd() override;

    // Moves the unlocked elements of the list one place forward or back, to
    // the front or to the back of their parents, keeping the relative order
    // of elements of one parent; the clipping path of a clip group keeps its
    // place under the contents, and the master-page instances at the bottom
    // of a layer stay below.
    static ArrangeCmd* Create(DocMan* document, MName* name, int32_t kind, MList* list);
    void Init(DocMan* document, MName* name, int32_t kind, MList* list);
    using Command::Init;

    void Do() override;
    void Undo() override;
    // The moves would leave every parent's children in the order they
    // have now.
    bool IsEmpty() const override;
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    void Run(bool forward);

    std::vector<Entry> entries_;
};

class OrderCmd : public Command {
    IW_OBJECT_CLASS(OrderCmd, classid::kOrderCmd)
public:
    OrderCmd() = default;
    ~OrderCmd() override;

    // Moves element before or after reference (into it, when into is set
    // and reference is a container); a container emptied by the move goes
    // with it. Without a reference the element only leaves its parent.
    static OrderCmd* Create(DocMan* document, Element* element, Element* reference, bool before, bool into);
    void Init(DocMan* document, Element* element, Element* reference, bool before, bool into);
    using Command::Init;

    void Do() override;
    void Undo() override;

private:
    OPtr<Element> element_;
    OPtr<Element> oldParent_;
    OPtr<Element> removedContainer_;
    OPtr<Element> reference_;
    int32_t oldIndex_ = 0;
    bool before_ = false;
    bool into_ = false;
};

class MoveItemCmd : public Command {
    IW_OBJECT_CLASS(MoveItemCmd, classid::kMoveItemCmd)
public:
    MoveItemCmd() = default;
    ~MoveItemCmd() override;

    // Moves entry `from` of a document list (colours, styles, layers) to
    // `to`; undo moves it back.
    static MoveItemCmd* Create(DocMan* document, MName* name, MList* list, int32_t from, int32_t to);
    void Init(DocMan* document, MName* name, MList* list, int32_t from, int32_t to);
    using Command::Init;

    void Do() override;
    void Undo() override;

private:
    OPtr<MList> list_;
    int32_t from_ = 0;
    int32_t to_ = 0;
};

// The insertion of a new element beside a source, as an OrderCmd.
OrderCmd* NewInsertAfterCmd(DocMan* document, Element* element, Element* source, bool before, bool into);

// The question hook of the ungroup warnings: answers true to go on. The
// application installs the yes/no alert that shows the warning's text
// (question 9 of the question list); without a hook the ungroup goes on.
using UngroupQuestionHook = bool (*)(const std::string& text);
void SetUngroupQuestionHook(UngroupQuestionHook hook);

}  // namespace iw
