#pragma once
// TabTable: the explicit tab stops of a paragraph (tag 5777), each a kind
// (0 left, 1 right, 2 centre, 3 decimal, 4 column stop) and a position in
// points from the paragraph's left edge, in increasing order, at most one
// stop per position. Past the last explicit stop come default stops every
// 36 points (kind 5), the first of them more than 9 points beyond it.
//
// The stops are the element array: it may hold more elements than the
// count (growth adds zeroed ones, removal leaves the old last one behind);
// elements past the count are never read, but the file record carries
// every allocated element.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Props/MpObject.h"

namespace iw {

class TabTable : public MpObject {
    IW_OBJECT_CLASS(TabTable, classid::kTabTable)
    IW_CLONEABLE(TabTable)
public:
    static constexpr int32_t kDefaultKind = 5;
    static constexpr int32_t kColumnKind = 4;
    static constexpr int32_t kNoStop = 999;
    static constexpr Fixed kDefaultStep = 36 * kFixedOne;
    // The position that stands for no position (-32000.0 points).
    static constexpr Fixed kNoPosition = static_cast<Fixed>(0x83000000u);

    struct Stop {
        int16_t kind = 0;
        Fixed position = 0;
        friend bool operator==(const Stop&, const Stop&) = default;
    };

    TabTable() = default;
    // Kind (16 bits) and position (32 bits) as stored.
    size_t GetElemSize() const override { return 6; }

    // The explicit stops and 100 default stops: callers iterate over these.
    int32_t GetTabCount() const { return count_ + 100; }
    // The number of explicit stops.
    int32_t ExplicitCount() const { return count_; }
    // The kind and position of stop index: 999 and 0 for a negative index,
    // the stored stop below the count, past it a default stop (kind 5).
    int32_t GetTab(int32_t index, Fixed* position) const;
    // The index of the first explicit stop at or after the position; past
    // the last one, the index of the first default stop after it.
    int32_t TabIndexAt(Fixed position) const;
    // The kind of the explicit stop exactly at the position; 999 when none.
    int32_t FindTabKind(Fixed position) const;
    // Replaces the kind of the stop at the position or inserts one there;
    // a full array grows to count + 6 elements.
    void SetTab(int32_t kind, Fixed position);
    // Unless from is kNoPosition, removes the stop TabIndexAt(from) names
    // when it is an explicit one; unless to is kNoPosition, puts a stop of
    // the kind at to (the array resized to exactly count + 1 for a new one).
    void MoveTab(int32_t kind, Fixed from, Fixed to);
    // The width of the part of a line that begins at start: up to the first
    // column stop after start and at or before end; end - start without one.
    Fixed LineEndStop(Fixed end, Fixed start) const;
    // Fewer stops sort first; otherwise the first differing stop decides
    // (position, then kind). Against another class, Object's comparison.
    int32_t Compare(const Object* other) const override;

    // The explicit stops.
    std::vector<Stop> Stops() const;
    // Replaces the stops by these, sorted by position (a later stop at a
    // position already given wins).
    void SetStops(std::vector<Stop> stops);
    // Multiplies every explicit position by the factor; a result within -4
    // to +7 units of a multiple of 1/16 point becomes that multiple.
    void Scale(double factor);

    // The stop count (16 bits); every allocated element (kind 16 bits,
    // position 16.16). Reading refuses a count beyond the elements.
    void FileFields(NoteableStream& stream) override;
    void FileElements(NoteableStream& stream) override;

protected:
    TabTable(const TabTable& other) = default;
    void SwapMembers(Object& other) override;

private:
    // Resizes the element array (and the stops that mirror it) to n.
    void Resize(int32_t n);
    // k: the number of default steps the last explicit stop covers.
    int64_t DefaultBase() const;

    std::vector<Stop> stops_;  // every allocated element
    int32_t count_ = 0;
};

TabTable* NewTabTable(std::vector<TabTable::Stop> stops = {});
// Multiplies the table's explicit positions by the factor (layout scaling).
void ScaleTabs(TabTable* table, double factor);

// Moves a stop as TabTable::MoveTab does (kind, from, to) and keeps the
// leaders in step: one character per explicit stop, 0xFFFF for none. A
// leader of 0 keeps the stop's own, -1 sets none, any other value is the
// leader's character. A stop put where one already was keeps the leaders as
// they are; a removed stop takes its leader along; at most 256 are kept.
void MoveTabWithLeader(TabTable& table, std::u16string& leaders, int32_t kind, Fixed from, Fixed to,
                       int32_t leader);

}  // namespace iw
