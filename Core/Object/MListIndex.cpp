/*
 * Answers membership questions from a table of counts that is valid for one list at one revision.
 * Contains picks the state: it forgets the table for a short list and rebuilds it for a stale one.
 * Find therefore calls Contains first and then reads list_ to learn whether counts_ may be used.
 */
#include "Core/Object/MListIndex.h"

#include "Core/Object/MList.h"

namespace iw {

bool MListIndex::Contains(const MList* list, const Object* obj) {
    if (!list)
        return false;
    if (list->Count() < kIndexedFrom) {
        Forget();
        return list->IndexOf(obj) >= 0;
    }
    if (!Current(list, list->Revision()))
        Rebuild(list);
    return counts_.find(obj) != counts_.end();
}

int32_t MListIndex::Find(const MList* list, const Object* obj) {
    if (!list)
        return -1;
    const bool listed = Contains(list, obj);
    if (list_ == list) {
        if (!listed)
            return -1;
        // Without holes a position is an entry's place in the list; an
        // entry listed once found there is its first entry.
        if (list->Holes() == 0 && counts_.find(obj)->second == 1) {
            // After a hit at 7 this tries 8, 7 and 6; the bounds test covers a list that has
            // shrunk since.
            for (const int32_t at : {lastFound_ + 1, lastFound_, lastFound_ - 1}) {
                if (at >= 0 && at < list->Count() && list->At(at) == obj) {
                    lastFound_ = at;
                    return at;
                }
            }
        }
    }
    const int32_t at = list->IndexOf(obj);
    if (at >= 0)
        lastFound_ = at;
    return at;
}

void MListIndex::NoteAdded(const MList* list, uint64_t revisionBefore, const Object* obj) {
    // Counts can be stepped forward only if they matched the list just before the edit; otherwise
    // an edit went unnoted.
    if (!list || !Current(list, revisionBefore)) {
        Forget();
        return;
    }
    ++counts_[obj];
    revision_ = list->Revision();
}

void MListIndex::NoteRemoved(const MList* list, uint64_t revisionBefore, const Object* obj) {
    if (!list || !Current(list, revisionBefore)) {
        Forget();
        return;
    }
    // Contains tests for the key, not its count, so a key must go when its count reaches 0.
    if (auto it = counts_.find(obj); it != counts_.end() && --it->second == 0)
        counts_.erase(it);
    revision_ = list->Revision();
}

void MListIndex::Forget() {
    if (list_)
        counts_.clear();
    list_ = nullptr;
    revision_ = 0;
}

void MListIndex::Rebuild(const MList* list) {
    counts_.clear();
    counts_.reserve(static_cast<size_t>(list->Count()));
    for (int32_t i = 0; i < list->Count(); ++i)
        ++counts_[list->At(i)];
    list_ = list;
    revision_ = list->Revision();
}

}  // namespace iw
