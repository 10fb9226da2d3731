/*
 * Keeps a working copy of a document's guides, page by page, that can be edited without changing
 * the document, and then turns the differences into a single command. Create makes one record per
 * page, and SelectPage reads a page's guides on its first visit and makes it current for the edits
 * and queries. A record's entries hold the listed guides first and then the pending ones, which
 * have left the list but still exist in the document. BuildCommand walks both parts and decides
 * from an entry's place, its path and its changed flag whether to add, move, release or remove a
 * guide.
 */
#include "Win/Panels/GuideDialogMgr.h"

#include <algorithm>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"
#include "Core/Props/PropLst.h"

namespace iw {

namespace guidemgr_detail {

// The scale value kept for a scale and the scale handed out for a value:
// each the other's reciprocal; a zero gives zero rather than a division
// fault.
Fixed Reciprocal(Fixed value) {
    // With a scale of 2.0 this gives 0.5, and 0.5 gives 2.0 again, so the same function serves for
    // storing and for reading back.
    return value == 0 ? 0 : FixedDiv(kFixedOne, value);
}

// Compares identity, not content: two separate color objects with equal values count as different.
bool SameColor(Object* a, Object* b) {
    return a == b;
}

}  // namespace guidemgr_detail

// The position goes into one of two coordinate slots and kGuideNone into the other. Any type other
// than kGuideHorizontal takes the first slot, so callers have to sort out path guides beforehand.
Element* NewGuidePath(Block* block, Object* color, const FixedRect& page, int16_t type, Fixed position,
                      Fixed scaleValue) {
    const bool horizontal = type == kGuideHorizontal;
    return NewDefaultGuideFigure(block, color, page, horizontal ? kGuideNone : position,
                                 horizontal ? position : kGuideNone, scaleValue);
}

// Strips what makes an element a guide, the flag and the two guide attributes, and recurses so
// that guides nested in groups lose them too. The element is changed directly, with no command to
// record it, which is why BuildCommand calls this on a clone.
void ReleaseGuidePath(Element* element) {
    if (!element)
        return;
    element->SetFlags(static_cast<uint16_t>(element->GetFlags() & ~kElemGuide));
    element->RemoveAttr(PropKey(Key::kGuideFigType));
    element->RemoveAttr(PropKey(Key::kGuideFigScale));
    if (element->IsKindOf(classid::kGroup))
        for (int16_t i = 0; i < element->GetCount(); ++i)
            ReleaseGuidePath(element->GetElem(i));
}

// A null document, or one without a page list, gives a manager with no records; SelectPage then
// answers -1.
GuideDialogMgr* GuideDialogMgr::Create(DocMan* document) {
    auto* manager = NewObject<GuideDialogMgr>();
    if (!manager)
        throw ExceptionRec(err::kMemory);
    // The guard owns the manager while the records are filled, until Hand passes it to the caller.
    NewGuard<GuideDialogMgr> hold(manager);
    manager->Init(classid::kGuideDialogMgr);
    MList* pages = document ? ObjectCast<MList>(document->GetValue("PageList")) : nullptr;
    // Records are added in page list order, so a record's index is also its page's index. Guides
    // are not read yet.
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        GuidePageRecord record;
        record.page = pages->At(i);
        record.group = ObjectCast<Element>(record.page ? PageGetGuideGroup(record.page) : nullptr);
        manager->pages_.push_back(std::move(record));
    }
    return hold.Hand();
}

const GuidePageRecord* GuideDialogMgr::Record(int32_t index) const {
    return index >= 0 && index < int32_t(pages_.size()) ? &pages_[size_t(index)] : nullptr;
}

GuidePageRecord* GuideDialogMgr::Current() {
    return current_ >= 0 && current_ < int32_t(pages_.size()) ? &pages_[size_t(current_)] : nullptr;
}

const GuidePageRecord* GuideDialogMgr::Current() const {
    return current_ >= 0 && current_ < int32_t(pages_.size()) ? &pages_[size_t(current_)] : nullptr;
}

Object* GuideDialogMgr::PageAt(int32_t index) const {
    const GuidePageRecord* record = Record(index);
    return record ? record->page : nullptr;
}

// Inserts count blank entries when count is positive and erases -count entries when it is
// negative, keeping the listed or pending total in step. The other methods find the border between
// the two parts from these totals, so entries should not be added or erased without them.
void GuideDialogMgr::InsertEntries(GuidePageRecord& record, int32_t index, int32_t count, bool listed) {
    const int32_t used = record.listed + record.pending;
    if (count > 0) {
        index = std::clamp(index, 0, used);
        // Room is kept ahead of need: with 4 entries used and a capacity of 5, adding one makes 5
        // >= 5 and raises the capacity to 8.
        if (used + count >= record.capacity) {
            record.capacity = static_cast<int16_t>(std::min(used + count + 3, 0x7FFF));
            record.entries.reserve(size_t(record.capacity));
        }
        record.entries.insert(record.entries.begin() + index, size_t(count), GuideEntry{});
        (listed ? record.listed : record.pending) += static_cast<int16_t>(count);
    } else if (count < 0) {
        // An erase stops at the end of the entries: with 6 used, index 3 and count -5, only 3 go.
        const int32_t n = std::min(-count, used - index);
        if (index < 0 || n <= 0)
            return;
        // The part that loses the entries is judged by the start index, before the totals change.
        const bool inListed = index < record.listed;
        record.entries.erase(record.entries.begin() + index, record.entries.begin() + index + n);
        (inListed ? record.listed : record.pending) -= static_cast<int16_t>(n);
    }
}

// Rebuilds the record from the document, dropping whatever entries it held. A page without a guide
// group ends up built with an empty list.
void GuideDialogMgr::ReadEntries(GuidePageRecord& record) {
    record.built = true;
    Element* group = record.group.get();
    const int32_t n = group ? CountGuides(group) : 0;
    record.entries.clear();
    record.capacity = static_cast<int16_t>(std::min(n + 1, 0x7FFF));
    record.entries.reserve(size_t(record.capacity));
    for (int32_t i = 0; i < n; ++i) {
        Element* figure = FindNthGuide(group, i);
        if (!figure)
            continue;
        GuideEntry entry;
        entry.path = figure;
        Object* color = nullptr;
        int32_t type = kGuidePathType;
        GetGuideInfo(figure, &color, &entry.position, &entry.scaleValue, &type);
        entry.color = color;
        // Anything that is neither vertical nor horizontal is treated as a path guide, so later
        // code has just three types to tell apart.
        entry.type = static_cast<int16_t>(type == kGuideVertical || type == kGuideHorizontal ? type : kGuidePathType);
        record.entries.push_back(std::move(entry));
    }
    record.listed = static_cast<int16_t>(record.entries.size());
    record.pending = 0;
}

// Clamps the index to the existing pages: with 3 pages, 7 selects page 2 and -4 selects page 0.
// Answers the index actually selected.
int16_t GuideDialogMgr::SelectPage(int32_t index) {
    if (pages_.empty())
        return current_ = -1;
    current_ = static_cast<int16_t>(std::clamp<int32_t>(index, 0, int32_t(pages_.size()) - 1));
    GuidePageRecord& record = pages_[size_t(current_)];
    // Reading happens once per page, so edits survive when the user leaves a page and comes back.
    if (!record.built)
        ReadEntries(record);
    return current_;
}

// Adds a guide to the current page and answers its index, or -1 without a page. The entry's path
// stays null, which is how BuildCommand recognises a guide that has yet to be created.
int32_t GuideDialogMgr::AddGuide(int16_t type, Fixed scale, Fixed position, Object* color) {
    GuidePageRecord* record = Current();
    if (!record)
        return -1;
    // The end of the list is also the start of the pending part: with 3 listed and 2 pending, the
    // new entry takes index 3 and the pending ones shift to 4 and 5.
    const int32_t at = record->listed;
    InsertEntries(*record, at, 1, true);
    GuideEntry& entry = record->entries[size_t(at)];
    entry.color = color;
    entry.position = position;
    entry.scaleValue = guidemgr_detail::Reciprocal(scale);
    entry.type = type;
    return at;
}

// Indexes at or past the listed count are ignored, so a pending entry cannot be marked.
void GuideDialogMgr::Mark(int32_t index) {
    if (GuidePageRecord* record = Current(); record && index >= 0 && index < record->listed)
        record->entries[size_t(index)].marked = 1;
}

void GuideDialogMgr::Unmark(int32_t index) {
    if (GuidePageRecord* record = Current(); record && index >= 0 && index < record->listed)
        record->entries[size_t(index)].marked = 0;
}

// Any output pointer may be null. On a bad index the answer is false and the outputs keep their
// old values.
bool GuideDialogMgr::GetEntry(int32_t index, int16_t* type, Fixed* position, Fixed* scale, Object** color,
                              bool* marked) const {
    const GuidePageRecord* record = Current();
    if (!record || index < 0 || index >= record->listed)
        return false;
    const GuideEntry& entry = record->entries[size_t(index)];
    if (type)
        *type = entry.type;
    if (position)
        *position = entry.position;
    if (scale)
        *scale = guidemgr_detail::Reciprocal(entry.scaleValue);
    if (color)
        *color = entry.color.get();
    if (marked)
        *marked = entry.marked != 0;
    return true;
}

// A null path finds nothing, though new entries have null paths themselves. When there is no
// match, index receives -1 and the other outputs are left alone.
void GuideDialogMgr::FindEntry(Element* path, int32_t* index, int16_t* type, Fixed* position, Fixed* scale,
                               Object** color, bool* marked) const {
    const GuidePageRecord* record = Current();
    int32_t found = -1;
    for (int32_t i = 0; record && path && i < record->listed && found < 0; ++i)
        if (record->entries[size_t(i)].path.get() == path)
            found = i;
    if (index)
        *index = found;
    if (found >= 0)
        GetEntry(found, type, position, scale, color, marked);
}

// Applies the given values to the marked guides and flags them for BuildCommand. A path or mixed
// type, kGuideNoValue and the multi-valued marker each mean "leave as it is", while a null color
// is a real value and is stored. The answer is the number of listed guides, not of edited ones.
int32_t GuideDialogMgr::EditMarked(int16_t type, Fixed position, Fixed scale, Object* color) {
    GuidePageRecord* record = Current();
    if (!record)
        return 0;
    Object* mixed = MultiValuedMarker();
    for (int32_t i = 0; i < record->listed; ++i) {
        GuideEntry& entry = record->entries[size_t(i)];
        if (!entry.marked)
            continue;
        if (type != kGuidePathType && type != kGuideTypeMixed) {
            entry.type = type;
            entry.changed = 1;
        }
        if (position != kGuideNoValue) {
            entry.position = position;
            entry.changed = 1;
        }
        if (scale != kGuideNoValue) {
            entry.scaleValue = guidemgr_detail::Reciprocal(scale);
            entry.changed = 1;
        }
        if (color != mixed) {
            entry.color = color;
            entry.changed = 1;
        }
    }
    return record->listed;
}

// The count covers all listed guides, marked or not, while the other outputs describe the marked
// ones. With none marked they are the mixed type, kGuideNoValue twice and a null color.
void GuideDialogMgr::SummariseMarked(int32_t* count, int16_t* type, Fixed* position, Fixed* scale,
                                     Object** color) const {
    const GuidePageRecord* record = Current();
    if (count)
        *count = record ? record->listed : 0;
    bool first = true;
    int16_t t = kGuideTypeMixed;
    Fixed p = kGuideNoValue, s = kGuideNoValue;
    Object* c = nullptr;
    for (int32_t i = 0; record && i < record->listed; ++i) {
        const GuideEntry& entry = record->entries[size_t(i)];
        if (!entry.marked)
            continue;
        if (first) {
            first = false;
            t = entry.type;
            p = entry.position;
            s = entry.scaleValue;
            c = entry.color.get();
            continue;
        }
        if (entry.type != t)
            t = kGuideTypeMixed;
        if (entry.position != p || entry.scaleValue != s)
            p = kGuideNoValue;
        if (!guidemgr_detail::SameColor(entry.color.get(), c))
            c = MultiValuedMarker();
    }
    if (type)
        *type = t;
    if (position)
        *position = p;
    // kGuideNoValue is a sentinel, so it has to pass through without being inverted.
    if (scale)
        *scale = s == kGuideNoValue ? kGuideNoValue : guidemgr_detail::Reciprocal(s);
    if (color)
        *color = c;
}

void GuideDialogMgr::MovePending(bool release) {
    GuidePageRecord* record = Current();
    if (!record)
        return;
    // Copies of the marked guides that exist in the document go to the end
    // of the pending entries, then the marked entries leave the list (with
    // a release only those with a path).
    std::vector<GuideEntry> moved;
    // The copies are collected first because appending to the entries may reallocate them and
    // would invalidate references into the vector.
    for (int32_t i = 0; i < record->listed; ++i)
        if (record->entries[size_t(i)].marked && record->entries[size_t(i)].path)
            moved.push_back(record->entries[size_t(i)]);
    for (GuideEntry& entry : moved) {
        const int32_t at = record->listed + record->pending;
        InsertEntries(*record, at, 1, false);
        // For a pending entry this flag no longer means "edited": 1 asks BuildCommand for a
        // release and 0 for a plain removal. Earlier edits must not leave a 1 behind on a deleted
        // guide.
        entry.changed = release ? 1 : 0;
        entry.marked = 0;
        record->entries[size_t(at)] = std::move(entry);
    }
    // Runs backwards so that an erase does not shift entries still to be visited: with 1 and 3
    // marked, 3 goes first and 1 keeps its index. A guide added in this session has no path, so
    // removal simply drops it and release leaves it listed.
    for (int32_t i = record->listed - 1; i >= 0; --i) {
        const GuideEntry& entry = record->entries[size_t(i)];
        if (entry.marked && (!release || entry.path))
            InsertEntries(*record, i, -1, true);
    }
}

void GuideDialogMgr::RemoveMarked() {
    MovePending(false);
}

void GuideDialogMgr::ReleaseMarked() {
    MovePending(true);
}

bool GuideDialogMgr::GetPageSize(int16_t* index, Fixed* width, Fixed* height) const {
    const GuidePageRecord* record = Current();
    if (!record)
        return false;
    // The page named by the guide group comes first and the record's own page is the fallback.
    // With neither, the sizes are 0 and the answer is still true.
    Object* page = record->group ? GetGuidesPage(record->group.get()) : nullptr;
    if (!page)
        page = record->page;
    if (index)
        *index = current_;
    if (width)
        *width = page ? GetTagFixed(page, tag::kPageWidth) : 0;
    if (height)
        *height = page ? GetTagFixed(page, tag::kPageHeight) : 0;
    return true;
}

// Answers null when there is no document or nothing to change, so the caller must check before
// using the command.
OPtr<AssocCmd> GuideDialogMgr::BuildCommand(DocMan* document, MName* name) {
    if (!document)
        return nullptr;
    OPtr<List> released(NewList());
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    // Released guides are placed in this layer; without one, a release is skipped and the guide
    // stays where it is.
    auto* layer = ObjectCast<Element>(document->GetValue("CurrentLayer"));
    for (GuidePageRecord& record : pages_) {
        // A page that was never selected was never read, so it has no edits to carry over.
        if (!record.built || !record.group)
            continue;
        Element* group = record.group.get();
        Object* page = GetGuidesPage(group);
        if (!page)
            page = record.page;
        const FixedRect rect = PageGetRect(page);
        auto* guides = ObjectCast<Guides>(PageGetGuides(page));
        const int32_t used = record.listed + record.pending;
        for (int32_t i = 0; i < used; ++i) {
            const GuideEntry& entry = record.entries[size_t(i)];
            const bool straight = entry.type == kGuideVertical || entry.type == kGuideHorizontal;
            const bool vertical = entry.type == kGuideVertical;
            Element* path = entry.path.get();
            if (!path) {
                // Only a listed vertical or horizontal entry can be created from its values; a
                // path guide needs an existing figure.
                if (i >= record.listed || !straight)
                    continue;
                OPtr<Element> made(NewGuidePath(document ? document->AccessBlock() : nullptr, entry.color.get(), rect,
                                                entry.type, entry.position, entry.scaleValue));
                made->SetParent(group);
                command->Associate(nullptr, made.get());
                // Straight guides are also kept by position in the page's Guides object, so each
                // change to a figure is matched there.
                if (guides)
                    guides->AddGuideCmd(command.get(), entry.position, vertical);
                continue;
            }
            // Releases must be tested before the general pending case below, which would otherwise
            // treat them as plain removals.
            if (i >= record.listed && entry.changed == 1) {
                // A release: an ordinary copy of the guide (a group with
                // every guide inside it released) goes to the end of the
                // current layer and the guide leaves its group; undo takes
                // the copy away and puts the guide back where it was.
                if (!layer)
                    continue;
                const bool isGroup = path->IsKindOf(classid::kGroup);
                OPtr<Element> copy(static_cast<Element*>(path->Clone()));
                ReleaseGuidePath(copy.get());
                copy->SetParent(layer);
                command->Associate(nullptr, copy.get());
                command->Associate(path, nullptr);
                if (straight && !isGroup && guides)
                    guides->RemoveGuideCmd(command.get(), entry.position, vertical);
                // Collected for the command's show list, which is set once all pages are done.
                released->Append(copy.get());
                continue;
            }
            if (i >= record.listed) {
                command->Associate(path, nullptr);
                if (straight && guides)
                    guides->RemoveGuideCmd(command.get(), entry.position, vertical);
                continue;
            }
            if (entry.changed == 1) {
                // The entry already holds the new values, so the old position and type are read
                // from the figure itself. A vertical guide moved from 72 to 100 has 72 removed
                // from the Guides object and 100 added; if it also became horizontal, the removal
                // still uses the vertical side.
                Fixed old = 0;
                int32_t oldType = -1;
                GetGuideInfo(path, nullptr, &old, nullptr, &oldType);
                MoveGuideCmd(command.get(), path, rect, entry.position, entry.scaleValue, entry.type);
                if (guides && (oldType == kGuideVertical || oldType == kGuideHorizontal))
                    guides->RemoveGuideCmd(command.get(), old, oldType == kGuideVertical);
                if (guides && straight)
                    guides->AddGuideCmd(command.get(), entry.position, vertical);
            }
        }
    }
    if (command->IsEmpty())
        return nullptr;
    command->SetShowList(released.get());
    return command;
}

}  // namespace iw
