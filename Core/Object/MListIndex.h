#pragma once
// MListIndex: a membership index kept beside a list, so that "is it already
// listed?" costs a hash look-up instead of a walk of the list. The list stays
// the record (order, stored form, notices); the index only answers
// questions about it. It follows the list's revision: edits its owner notes
// (NoteAdded, NoteRemoved) keep it current, any other edit of the list makes
// it index the list anew at the next question. Short lists are walked.

#include <cstdint>
#include <unordered_map>

namespace iw {

class MList;
class Object;

class MListIndex {
public:
    // Lists shorter than this are walked instead of indexed.
    static constexpr int32_t kIndexedFrom = 32;

    MListIndex() = default;
    // A copy starts empty: it indexes its own list when first asked.
    MListIndex(const MListIndex&) {}
    MListIndex& operator=(const MListIndex&) {
        Forget();
        return *this;
    }

    // Whether obj is an entry of list (a null list holds nothing).
    bool Contains(const MList* list, const Object* obj);
    // The position of obj's first entry in list, or -1. An entry listed
    // once is looked for first next to the position found last (lists are
    // mostly edited in order), then the list is walked.
    int32_t Find(const MList* list, const Object* obj);
    // The owner added obj to list, whose revision was revisionBefore just
    // before the edit.
    void NoteAdded(const MList* list, uint64_t revisionBefore, const Object* obj);
    // The owner removed one entry obj from list.
    void NoteRemoved(const MList* list, uint64_t revisionBefore, const Object* obj);
    // Drops the index (it is rebuilt at the next question).
    void Forget();

private:
    bool Current(const MList* list, uint64_t revision) const { return list_ == list && revision_ == revision; }
    void Rebuild(const MList* list);

    std::unordered_map<const Object*, int32_t> counts_;  // entry -> times listed
    const MList* list_ = nullptr;
    uint64_t revision_ = 0;
    int32_t lastFound_ = 0;
};

}  // namespace iw
