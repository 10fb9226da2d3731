#pragma once
// RectList: a stored list of distinct rectangles (the bleed and shadow
// strips of pages, redraw areas of text). Entries are left, top, right,
// bottom in 16.16 (top the smaller y); an entry with right < left is empty.
// The element array holds capacity entries; the stored record is the count
// and the capacity, then every entry (the spare ones included).
//
// The free-area list keeps the free rectangles of an area as maximal
// rectangles, from which rectangles of a given size are placed and taken
// away (placement of inspectors).

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Object/Fileable.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

inline constexpr int16_t kRectListGrowth = 3;

class RectList : public Fileable {
    IW_OBJECT_CLASS(RectList, classid::kRectList)
    IW_CLONEABLE(RectList)
public:
    RectList() = default;

    size_t GetElemSize() const override { return 4 * sizeof(Fixed); }
    // Count and capacity (16 bits each); reading refuses (4) a capacity
    // that differs from the element count read before it, and a count
    // larger than the capacity.
    void FileFields(NoteableStream& stream) override;
    // Every entry of the capacity as four 32-bit values.
    void FileElements(NoteableStream& stream) override;

    // The index of the entry equal in all four values, else of the appended
    // rectangle (capacity grown by 3 when full). -108 when memory runs out
    // or the list would pass 32767 entries.
    int32_t AddUnique(const FixedRect& rect);
    // Copies entry index; false (out untouched) for an index outside
    // 0 .. count - 1.
    bool Get(int32_t index, FixedRect* out) const;
    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    // Takes the rectangle's area out of the entries it covers or spans
    // (strict: only where it passes beyond both edges of an entry).
    void Subtract(const FixedRect& rect, bool strict);
    // False for an empty list; else the smallest rectangle holding every
    // entry.
    bool GetUnion(FixedRect* out) const;

protected:
    RectList(const RectList& other) = default;
    void SwapMembers(Object& other) override;

private:
    FixedRect* Entries() const { return ElemsAs<FixedRect>(); }
    void Compact();

    int16_t count_ = 0;
    int16_t capacity_ = 0;
};

// An empty list (count and capacity 0); -108 when memory runs out.
RectList* NewRectList();

// The free-area list: entries x, y, width, height; width 0 marks a free
// slot. Starts with one entry (the whole area).
class FreeAreaList {
public:
    struct Area {
        Fixed x = 0, y = 0, width = 0, height = 0;
    };
    explicit FreeAreaList(const FixedRect& area);

    const std::vector<Area>& Areas() const { return areas_; }
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }

    // Adds a free rectangle (left, top, right, bottom) unless an entry holds
    // it; entries it holds are freed.
    void Add(const FixedRect& rect);
    // Takes the rectangle away: each entry it overlaps is replaced by its
    // remainders below, left, right and above.
    void Subtract(const FixedRect& rect);
    // The wanted rectangle moved to the nearest position inside a free entry
    // large enough; false (out untouched) when none is.
    bool FindPlace(const FixedRect& wanted, FixedRect* out) const;

private:
    std::vector<Area> areas_;  // count_ entries in use
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

// The operations under their model names.
std::unique_ptr<FreeAreaList> NewFreeAreaList(const FixedRect& area);
void FreeAreaAdd(FreeAreaList* list, const FixedRect& rect);
void FreeAreaSubtract(FreeAreaList* list, const FixedRect& rect);
bool FreeAreaFindPlace(const FreeAreaList* list, const FixedRect& wanted, FixedRect* out);

}  // namespace iw
