/*
 * Two rectangle containers live here and share no data. RectList keeps its rectangles in the
 * element array of its base class, with count_ marking how many are in use; Subtract shrinks or
 * splits entries, hands a second piece to AddUnique and lets Compact drop the emptied ones.
 * FreeAreaList keeps position and size in a vector, treats width 0 as a free slot, and its
 * Subtract feeds what remains of an entry back through Add. The functions at the end forward to it
 * and accept a null list.
 */
#include "Core/Db/RectList.h"

#include <algorithm>
#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(RectList);

namespace rectlist_detail {

bool SameRect(const FixedRect& a, const FixedRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// The largest number of free areas: the 16-bit capacity of the block.
constexpr int32_t kMaxFreeAreas = 32767;

}  // namespace rectlist_detail

void RectList::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    // The cast is unchecked, so other must be a RectList.
    auto& o = static_cast<RectList&>(other);
    std::swap(count_, o.count_);
    std::swap(capacity_, o.capacity_);
}

void RectList::FileFields(NoteableStream& stream) {
    // Seeded with the current values, so one Shorts call serves both directions: writing sends
    // them, reading overwrites them.
    int16_t words[2] = {count_, capacity_};
    stream.Shorts(2, words);
    if (!stream.IsReading())
        return;
    // The element array was sized from the element count stored before the
    // fields; the entries must fit it.
    if (words[0] < 0 || words[1] < 0 || words[0] > words[1] || words[1] != GetElemCount()) {
        // Zeroed before raising, so a refused record leaves an empty list and not a count without
        // matching entries.
        count_ = capacity_ = 0;
        Raise(err::kBadData);
    }
    count_ = words[0];
    capacity_ = words[1];
}

void RectList::FileElements(NoteableStream& stream) {
    if (stream.IsCollecting() || capacity_ <= 0)
        return;
    if (GetElemCount() < capacity_)
        Raise(err::kBadData);
    // Treats the entries as one run of Fixed values, so FixedRect must stay four Fixed without
    // padding. A capacity of 3 files 12 values, even if count_ is 1.
    stream.Longs(4 * capacity_, reinterpret_cast<Fixed*>(Entries()));
}

int32_t RectList::AddUnique(const FixedRect& rect) {
    for (int32_t i = 0; i < count_; ++i)
        if (rectlist_detail::SameRect(Entries()[i], rect))
            return i;
    if (count_ >= capacity_) {
        // Computed in 32 bits so that the limit is tested before narrowing. From 0 the capacity
        // goes 3, 6, 9 and so on up to 32766; the next step, 32769, is refused.
        const int32_t grown = capacity_ + kRectListGrowth;
        if (grown > INT16_MAX || !SetElemCount(grown))
            Raise(err::kMemory);
        capacity_ = static_cast<int16_t>(grown);
    }
    Entries()[count_] = rect;
    return count_++;
}

bool RectList::Get(int32_t index, FixedRect* out) const {
    if (index < 0 || index >= count_ || index >= GetElemCount())
        return false;
    *out = Entries()[index];
    return true;
}

// Moves the kept entries down in place and in order; kept never passes i, so no unread entry is
// overwritten. Lines with x1 equal to x0 stay, and the capacity does not shrink.
void RectList::Compact() {
    int16_t kept = 0;
    for (int16_t i = 0; i < count_; ++i)
        if (Entries()[i].x1 >= Entries()[i].x0)
            Entries()[kept++] = Entries()[i];
    count_ = kept;
}

void RectList::Subtract(const FixedRect& s, bool strict) {
    bool emptied = false;
    // Pieces appended by AddUnique lie past n and are not visited; they already end at the edge of
    // s.
    const int32_t n = count_;
    for (int32_t i = 0; i < n; ++i) {
        // A copy, because the entry is overwritten below and AddUnique may resize the array.
        const FixedRect r = Entries()[i];
        if (r.x1 < r.x0)
            continue;
        if (r.x1 < s.x0 || s.x1 < r.x0 || r.y1 < s.y0 || s.y1 < r.y0)
            continue;
        if (s.x0 <= r.x0 && r.x1 <= s.x1 && s.y0 <= r.y0 && r.y1 <= s.y1) {
            // Right 0 is less than left kFixedOne, which marks the entry empty for Compact.
            // Removal waits until after the loop so that the indexes stay valid.
            Entries()[i] = FixedRect{kFixedOne, r.y0, 0, r.y1};
            emptied = true;
            continue;
        }
        // An entry is cut only when s runs across its full width or height; a corner or a partial
        // bite leaves it whole. Entry 0,0,10,10 minus -1,4,11,6 becomes 0,6,10,10 and 0,0,10,4.
        // With s as 0,4,10,6 the strict test fails on the equal edges and the entry stays.
        const bool spansX = strict ? (s.x0 < r.x0 && r.x1 < s.x1) : (s.x0 <= r.x0 && r.x1 <= s.x1);
        const bool spansY = strict ? (s.y0 < r.y0 && r.y1 < s.y1) : (s.y0 <= r.y0 && r.y1 <= s.y1);
        bool hasFirst = false;
        bool hasSecond = false;
        FixedRect first;
        FixedRect second;
        if (spansX) {
            hasFirst = s.y1 < r.y1;
            first = FixedRect{r.x0, s.y1, r.x1, r.y1};
            hasSecond = r.y0 < s.y0;
            second = FixedRect{r.x0, r.y0, r.x1, s.y0};
        } else if (spansY) {
            hasFirst = s.x1 < r.x1;
            first = FixedRect{s.x1, r.y0, r.x1, r.y1};
            hasSecond = r.x0 < s.x0;
            second = FixedRect{r.x0, r.y0, s.x0, r.y1};
        }
        if (hasFirst) {
            Entries()[i] = first;
            if (hasSecond)
                AddUnique(second);
        } else if (hasSecond) {
            Entries()[i] = second;
        }
    }
    if (emptied)
        Compact();
}

bool RectList::GetUnion(FixedRect* out) const {
    if (count_ <= 0)
        return false;
    // Strips are often lines (no width or no height), so the union keeps
    // every entry as it is rather than dropping degenerate ones.
    FixedRect u = Entries()[0];
    for (int32_t i = 1; i < count_; ++i) {
        const FixedRect& r = Entries()[i];
        u.x0 = std::min(u.x0, r.x0);
        u.y0 = std::min(u.y0, r.y0);
        u.x1 = std::max(u.x1, r.x1);
        u.y1 = std::max(u.y1, r.y1);
    }
    *out = u;
    return true;
}

RectList* NewRectList() {
    return NewObject<RectList>();
}

// --- Free areas

FreeAreaList::FreeAreaList(const FixedRect& area) : areas_(10), count_(1), capacity_(9) {
    // The vector holds one slot more than capacity_ (10 for 9), and Add keeps that relation when
    // it grows.
    areas_[0] = Area{area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0};
}

void FreeAreaList::Add(const FixedRect& r) {
    int32_t freeSlot = -1;
    for (int32_t i = 0; i < count_; ++i) {
        Area& e = areas_[static_cast<size_t>(i)];
        if (e.width != 0 && e.x <= r.x0 && e.x + e.width >= r.x1 && e.y <= r.y0 && e.y + e.height >= r.y1)
            return;
    }
    // Runs after the containment test, so nothing is freed for a rectangle that is then not added.
    // It ends with the last free slot, whether just freed or free before.
    for (int32_t i = 0; i < count_; ++i) {
        Area& e = areas_[static_cast<size_t>(i)];
        if (e.width != 0 && r.x0 <= e.x && e.x + e.width <= r.x1 && r.y0 <= e.y && e.y + e.height <= r.y1)
            e = Area{};
        if (e.width == 0)
            freeSlot = i;
    }
    const Area added{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    if (freeSlot >= 0) {
        areas_[static_cast<size_t>(freeSlot)] = added;
        return;
    }
    if (count_ >= capacity_) {
        if (capacity_ + 10 > rectlist_detail::kMaxFreeAreas)
            Raise(err::kMemory);
        capacity_ += 10;
        areas_.resize(static_cast<size_t>(capacity_) + 1);
    }
    areas_[static_cast<size_t>(count_++)] = added;
}

void FreeAreaList::Subtract(const FixedRect& s) {
    for (int32_t i = 0; i < count_; ++i) {
        // A copy, since Add may resize the vector or reuse this slot.
        const Area e = areas_[static_cast<size_t>(i)];
        if (e.width == 0)
            continue;
        const Fixed right = e.x + e.width;
        const Fixed bottom = e.y + e.height;
        if (!(s.x0 < right && e.x < s.x1 && s.y0 < bottom && e.y < s.y1))
            continue;
        // Cleared before the remainders are added; otherwise this entry would contain each of them
        // and Add would drop them all. Taking 40,40,60,60 from 0,0,100,100 leaves 0,60,100,100,
        // then 0,0,40,100, then 60,0,100,100, then 0,0,100,40, which overlap at the corners on
        // purpose. Remainders only touch s, so meeting them later in the loop changes nothing.
        areas_[static_cast<size_t>(i)] = Area{};
        if (s.y1 < bottom)
            Add(FixedRect{e.x, s.y1, right, bottom});
        if (e.x < s.x0)
            Add(FixedRect{e.x, e.y, s.x0, bottom});
        if (s.x1 < right)
            Add(FixedRect{s.x1, e.y, right, bottom});
        if (e.y < s.y0)
            Add(FixedRect{e.x, e.y, right, s.y0});
    }
}

bool FreeAreaList::FindPlace(const FixedRect& wanted, FixedRect* out) const {
    const Fixed w = wanted.x1 - wanted.x0;
    const Fixed h = wanted.y1 - wanted.y0;
    // Also the search limit: a place 32000 units away or farther is not taken.
    Fixed best = 32000 * kFixedOne;
    bool found = false;
    FixedPoint place{};
    for (int32_t i = 0; i < count_; ++i) {
        const Area& e = areas_[static_cast<size_t>(i)];
        if (e.width == 0 || e.width < w || e.height < h)
            continue;
        // Clamps the wanted left edge into the entry. With an entry from 0 to 100 and a width of
        // 20, a wanted 90 becomes 80. The width test above keeps the upper bound from falling
        // below e.x.
        const Fixed x = std::min(std::max(wanted.x0, e.x), e.x + e.width - w);
        const Fixed y = std::min(std::max(wanted.y0, e.y), e.y + e.height - h);
        const Fixed distance = FixedVectorLength(x - wanted.x0, y - wanted.y0);
        // Strictly less, so the first of equally near entries wins.
        if (distance < best) {
            best = distance;
            place = FixedPoint{x, y};
            found = true;
            if (distance == 0)
                break;
        }
    }
    if (!found)
        return false;
    *out = FixedRect{place.x, place.y, place.x + w, place.y + h};
    return true;
}

std::unique_ptr<FreeAreaList> NewFreeAreaList(const FixedRect& area) {
    return std::make_unique<FreeAreaList>(area);
}

void FreeAreaAdd(FreeAreaList* list, const FixedRect& rect) {
    if (list)
        list->Add(rect);
}

void FreeAreaSubtract(FreeAreaList* list, const FixedRect& rect) {
    if (list)
        list->Subtract(rect);
}

bool FreeAreaFindPlace(const FreeAreaList* list, const FixedRect& wanted, FixedRect* out) {
    return list && list->FindPlace(wanted, out);
}

}  // namespace iw
