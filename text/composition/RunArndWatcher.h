#pragma once
// RunArndWatcher: the document watcher that keeps every text column's
// wrap-object list (tag 4857) in step with the run-around objects in front
// of it. It hears the document's notices (an element put in, about to be
// taken out, changed; the bracket around the grouping and transform
// commands), edits the lists and queues the columns for the document's
// deferred update, which recomposes them after the command. An element is
// a run-around object when it holds element tag 1633; a text column is any
// element of class TextColumn or derived from it.

#include <cstdint>
#include <vector>

#include "Core/Db/Watcher.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class BlackBoard;
class DocMan;
class Element;
class MList;

class RunArndWatcher : public Watcher {
    IW_OBJECT_CLASS(RunArndWatcher, classid::kRunArndWatcher)
public:
    RunArndWatcher() = default;
    ~RunArndWatcher() override;

    // The board's manager set-up, then a new empty element list.
    VeltoManager* InitWithBoard(int32_t classId, BlackBoard* board) override;

    // --- The document's notices
    void OnSelector2(Object* command) override { BeforeCommand(command); }
    void OnSelector3(Object* command) override { AfterCommand(command); }
    void OnSelector18(Object* element, Word) override;
    void OnSelector19(Object* element, Word) override;
    void ElementChanged(Element* element, int32_t flags) override;

    void BeforeCommand(Object* command);
    void AfterCommand(Object* command);
    void ElementAdded(Element* element);
    void ElementRemoving(Element* element);

    // Enters or withdraws one element as a run-around object (true) or as a
    // text column (false).
    void AddToWrapLists(Element* element, bool runaround);
    void RemoveFromWrapLists(Element* element, bool runaround);
    // Fills the element list with the candidates whose box overlaps the
    // rectangle, in stacking order from front to back.
    void CollectNear(const FixedRect& rect);
    MList* Elements() const { return elements_; }
    // The document watched, or null.
    DocMan* Document();

protected:
    RunArndWatcher(const RunArndWatcher& other);

private:
    // Whether an element with run-around may be on the drawing: while a
    // command runs (from BeforeCommand to AfterCommand) the answer found at
    // its start, raised when an exchanged element brings one; outside a
    // command always true (every operation looks).
    bool RunAroundPossible() const { return runaroundInCommand_ != 0; }
    void NoteRunAroundInside(const std::vector<OPtr<Element>>& inside);

    MList* elements_ = nullptr;  // retained; scratch space of one operation
    // -1 outside a command, else 0 or 1 (see RunAroundPossible).
    int8_t runaroundInCommand_ = -1;
};

// A watcher on the board; -108 when memory runs out.
RunArndWatcher* NewRunArndWatcher(BlackBoard* board);

// Run-around watching for every document (on at start); off, every notice
// is ignored. Answers the new state.
bool SetRunAroundWatching(bool on);
bool RunAroundWatching();

// The elements a command that is no association command exchanges (the
// grouping command's members, the stacking commands' elements), installed by
// the command layer: true when the hook knows the command, its elements
// appended to out.
using CommandMembersHook = bool (*)(Object* command, std::vector<Element*>* out);
void SetCommandMembersHook(CommandMembersHook hook);

// Whether the element may stand in a wrap-object list: a text object, or an
// element with a run-around object that is no group, blend or part of a
// composite path.
bool WrapCandidateFilter(Element* element);
// Whether the document holds any run-around object.
bool AnyRunAround(DocMan* document);
// The element's box with its overhang, grown by its standoffs.
FixedRect WrapSearchRect(Element* element);

}  // namespace iw
