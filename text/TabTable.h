#pragma once
// TabTable: the tab stops of a paragraph (tag 5777), each a kind (0 left,
// 1 right, 2 centre, 3 decimal, 4 on a character) and a position in points
// from the paragraph's left edge, in increasing order. Past the last
// explicit stop come default stops every 36 points (kind 5).

#include <cstdint>
#include <vector>

#include "Core/Props/MpObject.h"
#include "Core/Math/FixedMath.h"

namespace iw {

class TabTable : public MpObject {
    IW_OBJECT_CLASS(TabTable, classid::kTabTable)
    IW_CLONEABLE(TabTable)
public:
    static constexpr int32_t kDefaultKind = 5;
    static constexpr Fixed kDefaultStep = 36 * kFixedOne;

    struct Stop {
        int16_t kind = 0;
        Fixed position = 0;
    };

    TabTable() = default;
    size_t GetElemSize() const override { return 6; }

    // The explicit stops.
    int32_t GetTabCount() const { return static_cast<int32_t>(stops_.size()); }
    // The kind and position of stop index; past the explicit stops the
    // default stops every 36 points beyond the last one.
    int32_t GetTab(int32_t index, Fixed* position) const;
    const std::vector<Stop>& Stops() const { return stops_; }
    // Stops sorted by position.
    void SetStops(std::vector<Stop> stops);

    // The stop count (16 bits); the stops as (kind 16 bits, position 16.16).
    void FileFields(NoteableStream& stream) override;
    void FileElements(NoteableStream& stream) override;

protected:
    TabTable(const TabTable& other) = default;
    void SwapMembers(Object& other) override;

private:
    std::vector<Stop> stops_;
};

TabTable* NewTabTable(std::vector<TabTable::Stop> stops = {});

}  // namespace iw
