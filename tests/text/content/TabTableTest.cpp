// Tab tables: explicit and default stops, finding, moving, scaling and
// comparing stops, and the stored record against its layout.

#include "text/content/TabTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "support/ContainerBytes.h"
#include "support/SplitMix.h"

namespace iw {
namespace {

// Builds tab tables from lists of stops and checks lookup, edits, scaling, comparison and storage
// on the stops that result. Explicit stops are kept in order of position, and the indexes after
// them reach default stops on a 36-point grid. MoveTab inserts, deletes or moves depending on
// which of its two positions is kNoPosition. Leader characters live outside the table in a string
// parallel to the stops, so MoveTabWithLeader has to change both together. The storage test writes
// a table into a container, reads it back and then damages its count.
constexpr Fixed P(double points) {
    return static_cast<Fixed>(points * 65536);
}

using Stops = std::vector<TabTable::Stop>;

class TabTableTest : public testing::FreshRuntimeTest {};

TEST_F(TabTableTest, DefaultStopsFollowTheLastExplicitOne) {
    struct Case {
        const char* label;
        Stops stops;
        std::vector<Fixed> firstDefaults;
    };
    // A grid stop is skipped when it lies too close after the last explicit one: 36 - 27 = 9 is
    // too near, 36 - 26 = 10 is enough. After 30 the next is therefore 72. A last stop at -20
    // still gives 36 first, not 0.
    const std::vector<Case> cases = {
        {"empty", {}, {P(36), P(72), P(108)}},
        {"last at 27: 36 is only 9 beyond", {{0, P(27)}}, {P(72), P(108)}},
        {"last at 26", {{0, P(26)}}, {P(36), P(72)}},
        {"10 and 30", {{0, P(10)}, {1, P(30)}}, {P(72), P(108)}},
        {"negative last", {{0, P(-20)}}, {P(36)}},
    };
    for (const Case& c : cases) {
        OPtr<TabTable> t(NewTabTable(c.stops));
        // The count includes 100 default stops after the explicit ones.
        EXPECT_EQ(t->GetTabCount(), static_cast<int32_t>(c.stops.size()) + 100) << c.label;
        for (size_t i = 0; i < c.firstDefaults.size(); ++i) {
            Fixed p = 0;
            EXPECT_EQ(t->GetTab(static_cast<int32_t>(c.stops.size() + i), &p), TabTable::kDefaultKind) << c.label;
            EXPECT_EQ(p, c.firstDefaults[i]) << c.label << " default " << i;
        }
        // Starts at 5 to show that a failed lookup writes 0 instead of leaving the caller's value.
        Fixed p = 5;
        EXPECT_EQ(t->GetTab(-1, &p), TabTable::kNoStop) << c.label;
        EXPECT_EQ(p, 0) << c.label;
    }
}

TEST_F(TabTableTest, IndexAtAPositionAndKindsAtPositions) {
    OPtr<TabTable> t(NewTabTable({{0, P(10)}, {2, P(30)}}));
    struct Case {
        Fixed position;
        int32_t index;
    };
    // Past the stops: the first default stop strictly after the position.
    for (const Case& c : std::vector<Case>{{P(0), 0}, {P(10), 0}, {P(11), 1}, {P(30), 1}, {P(31), 2}, {P(71), 2},
                                           {P(72), 3}, {P(107), 3}}) {
        // An explicit stop answers for its own position, so 10 gives index 0 and 11 gives 1.
        // Default stops don't: after 30 the first default is 72, so 71 gives index 2 but 72 gives
        // 3, the stop at 108.
        const int32_t index = t->TabIndexAt(c.position);
        EXPECT_EQ(index, c.index) << FixedToDouble(c.position);
        // Explicit stops are left out because one may lie exactly at the position, which this
        // strict check would reject.
        if (index >= t->ExplicitCount()) {
            Fixed p = 0;
            t->GetTab(index, &p);
            EXPECT_GT(p, c.position);
        }
    }
    // Finding a kind needs the exact position, unlike the index lookup above: 30 has a stop, 31
    // has none.
    EXPECT_EQ(t->FindTabKind(P(30)), 2);
    EXPECT_EQ(t->FindTabKind(P(31)), TabTable::kNoStop);
}

TEST_F(TabTableTest, MoveTabInsertsDeletesAndMoves) {
    const Fixed none = TabTable::kNoPosition;
    OPtr<TabTable> t(NewTabTable({{0, P(10)}, {0, P(50)}}));
    // No from position means insert, and the new stop goes to its sorted place, not to the end.
    t->MoveTab(1, none, P(30));
    EXPECT_EQ(t->Stops(), (Stops{{0, P(10)}, {1, P(30)}, {0, P(50)}}));
    // No to position means delete; the kind passed along is of no account.
    t->MoveTab(0, P(10), none);
    EXPECT_EQ(t->Stops(), (Stops{{1, P(30)}, {0, P(50)}}));
    // From names the stop at or after it.
    t->MoveTab(3, P(40), P(5));
    EXPECT_EQ(t->Stops(), (Stops{{3, P(5)}, {1, P(30)}}));
    // Onto an existing stop: its kind is replaced.
    t->MoveTab(2, none, P(30));
    EXPECT_EQ(t->Stops(), (Stops{{3, P(5)}, {2, P(30)}}));
    // From past the explicit stops removes nothing.
    t->MoveTab(0, P(200), none);
    EXPECT_EQ(t->ExplicitCount(), 2);
    // SetTab adds a stop where there is none and, at 5, replaces the kind of the one already
    // there, so positions stay unique.
    t->SetTab(4, P(20));
    t->SetTab(1, P(5));
    EXPECT_EQ(t->Stops(), (Stops{{1, P(5)}, {4, P(20)}, {2, P(30)}}));
}

// Leaders follow their stops: one character per explicit stop (0xFFFF
// none); 0 keeps a stop's own, -1 sets none.
TEST_F(TabTableTest, MovedStopsTakeTheirLeadersAlong) {
    const Fixed none = TabTable::kNoPosition;
    // Stops at 10, 30 and 50 start with leaders ".", "-" and an ellipsis. Moving 10 to 60 gives
    // the order 30, 50, 60, so the dot goes from first to last. Landing on an existing stop
    // changes no leader, even when one is given.
    const struct {
        const char* label;
        Fixed from, to;
        // Wider than a character, so -1 stays distinct from each character code, 0xFFFF included.
        int32_t leader;
        std::u16string expected;
    } cases[] = {
        {"moved past the next stop", P(10), P(60), 0, u"-\u2026."},
        {"moved in place with a new leader", P(30), P(30), u'*', u".*\u2026"},
        {"moved in place keeping its own", P(30), P(30), 0, u".-\u2026"},
        {"removed with its leader", P(30), none, 0, u".\u2026"},
        {"new stop without a leader", none, P(20), 0, u".\xFFFF-\u2026"},
        {"new stop with one", none, P(60), u'_', u".-\u2026_"},
        {"new stop set to none", none, P(5), -1, u"\xFFFF.-\u2026"},
        {"onto an existing stop keeps the leaders", none, P(30), u'#', u".-\u2026"},
    };
    for (const auto& c : cases) {
        OPtr<TabTable> t(NewTabTable({{0, P(10)}, {1, P(30)}, {2, P(50)}}));
        std::u16string leaders = u".-\u2026";
        MoveTabWithLeader(*t, leaders, 0, c.from, c.to, c.leader);
        EXPECT_EQ(leaders, c.expected) << c.label;
        // The string may be shorter than the stops but never longer, or a leader would belong to
        // no stop.
        EXPECT_LE(leaders.size(), size_t(t->ExplicitCount())) << c.label;
    }
    // A leader string shorter than the stops grows with "none".
    OPtr<TabTable> t(NewTabTable({{0, P(10)}, {0, P(20)}, {0, P(30)}}));
    std::u16string shortLeaders;
    // The stop at 30 is the third, so the empty string first gets two entries of 0xFFFF to put the
    // dot at index 2.
    MoveTabWithLeader(*t, shortLeaders, 0, P(30), P(30), u'.');
    EXPECT_EQ(shortLeaders, (std::u16string{0xFFFF, 0xFFFF, u'.'}));
}

TEST_F(TabTableTest, SeededMovesKeepTheTableSorted) {
    // A fixed seed makes a failing move number repeatable.
    test::SplitMix random(104);
    OPtr<TabTable> t(NewTabTable());
    for (int i = 0; i < 2000; ++i) {
        // Whole points in a small range make the moves meet existing stops often, so replacing and
        // removing happen as well as inserting. Both positions can be none in the same move, which
        // must leave the table in order too.
        const Fixed from = random.Int(0, 3) == 0 ? TabTable::kNoPosition : P(static_cast<double>(random.Int(0, 60)));
        const Fixed to = random.Int(0, 3) == 0 ? TabTable::kNoPosition : P(static_cast<double>(random.Int(0, 60)));
        t->MoveTab(static_cast<int32_t>(random.Int(0, 4)), from, to);
        const Stops stops = t->Stops();
        // Strictly less, so a duplicate position fails as well as a wrong order.
        for (size_t k = 1; k < stops.size(); ++k)
            ASSERT_LT(stops[k - 1].position, stops[k].position) << "move " << i;
        // A given target must hold a stop afterwards, even when from matched nothing and the move
        // became an insertion.
        if (to != TabTable::kNoPosition) {
            ASSERT_NE(t->FindTabKind(to), TabTable::kNoStop) << "move " << i;
        }
    }
}

TEST_F(TabTableTest, LineEndStopIsTheNextColumnStop) {
    // Stops of kind 4 are the ones looked for, so the one at 20 is passed over. The first argument
    // is the line's end, the second its start, and the result is a distance from the start: 200 -
    // 100 = 100. With no such stop up to 150, the end itself counts: 150 - 100 = 50.
    OPtr<TabTable> t(NewTabTable({{0, P(20)}, {4, P(100)}, {4, P(200)}}));
    EXPECT_EQ(t->LineEndStop(P(300), P(0)), P(100));
    EXPECT_EQ(t->LineEndStop(P(300), P(100)), P(100));  // from 100: the stop at 200
    EXPECT_EQ(t->LineEndStop(P(150), P(100)), P(50));   // none up to the end
    EXPECT_EQ(t->LineEndStop(P(100), P(0)), P(100));    // one exactly at the end counts
}

TEST_F(TabTableTest, ScalingSnapsToSixteenthsOfAPoint) {
    struct Case {
        Fixed position;
        double factor;
        Fixed want;
    };
    // A sixteenth of a point is 4096 units. The snapping range is uneven: up to 7 units above a
    // multiple or 4 below it snap, while 8 above and 5 below stay. A third of 10 points is 218453,
    // 1365 units from the nearest multiple (217088), so it is kept.
    const std::vector<Case> cases = {
        {P(36), 0.5, P(18)},
        {P(10), 1.0 / 3.0, 218453},      // 3.33333 points, no multiple of 4096 near
        {P(30), 0.1, P(3)},              // 196608 after rounding noise
        {4096 * 10 + 7, 1.0, 4096 * 10},  // 7 above a multiple: snapped
        {4096 * 10 + 8, 1.0, 4096 * 10 + 8},
        {4096 * 10 - 4, 1.0, 4096 * 10},  // 4 below: snapped
        {4096 * 10 - 5, 1.0, 4096 * 10 - 5},
    };
    for (const Case& c : cases) {
        OPtr<TabTable> t(NewTabTable({{0, c.position}}));
        ScaleTabs(t.get(), c.factor);
        Fixed p = 0;
        t->GetTab(0, &p);
        EXPECT_EQ(p, c.want) << c.position << " x " << c.factor;
    }
}

TEST_F(TabTableTest, ComparesByCountThenStops) {
    struct Case {
        Stops a;
        Stops b;
        int32_t want;
    };
    // The count decides first: one stop at 50 sorts before two at 10 and 20, although its position
    // is greater. Tables of equal length are then compared by their stops' positions and kinds.
    const std::vector<Case> cases = {
        {{{0, P(10)}}, {{0, P(10)}}, 0},
        {{{0, P(10)}}, {{0, P(20)}}, -1},
        {{{0, P(20)}}, {{0, P(10)}}, 1},
        {{{0, P(10)}}, {{1, P(10)}}, -1},
        {{{0, P(50)}}, {{0, P(10)}, {0, P(20)}}, -1},
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        OPtr<TabTable> a(NewTabTable(c.a));
        OPtr<TabTable> b(NewTabTable(c.b));
        EXPECT_EQ(a->Compare(b.get()), c.want);
        // Swapping the tables must exactly negate the result, as sorting needs.
        EXPECT_EQ(b->Compare(a.get()), -c.want);
    }
}

TEST_F(TabTableTest, RecordCarriesEveryAllocatedElement) {
    // Two stops, one removed: three elements allocated (the insertion grew
    // the array to exactly count + 1), count 1.
    OPtr<TabTable> t(NewTabTable({{0, P(10)}, {2, P(20)}}));
    // This leaves 10, 20, 30 in three elements. Removing 10 then shifts the others down to 20, 30
    // and leaves the old 30 in the third element.
    t->MoveTab(1, TabTable::kNoPosition, P(30));
    t->MoveTab(0, P(10), TabTable::kNoPosition);
    ASSERT_EQ(t->GetElemCount(), 3);
    // The reader wants a few objects: eight strings beside the table.
    OPtr<MList> root = NewMList();
    // With eight strings in front, the table is item 8 when read back.
    for (int i = 0; i < 8; ++i)
        root->Append(NewMString("s"));
    root->Append(t.get());
    const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    const testing::ContainerTable table = testing::ReadContainerTable(bytes);
    testing::Bytes expected;
    // Elements allocated come first, then stops in use, then two bytes of kind and four of
    // position for each element: 4 + 3 * 6 = 22 bytes. The unused element is written too.
    expected.U16(3).U16(2);
    expected.U16(2).U32(static_cast<uint32_t>(P(20)));
    expected.U16(1).U32(static_cast<uint32_t>(P(30)));
    expected.U16(1).U32(static_cast<uint32_t>(P(30)));  // the old last element, left behind
    // Searched for in all the records, so the test doesn't depend on where the table's record
    // lies.
    EXPECT_NE(std::search(table.records.begin(), table.records.end(), expected.data.begin(), expected.data.end()),
              table.records.end());
    OPtr<Object> back = testing::ReadContainer("KVX5", bytes);
    auto* read = ObjectCast<TabTable>(static_cast<MList*>(back.get())->At(8));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Stops(), (Stops{{2, P(20)}, {1, P(30)}}));
    // The table read back must equal the one written, by its stops in use.
    EXPECT_EQ(read->Compare(t.get()), 0);
    // A count beyond the elements is refused.
    std::vector<uint8_t> bad = bytes;
    // Looks for just the two counts, over the whole container; the first match has to be the
    // table's record.
    const auto at = std::search(bad.begin(), bad.end(), expected.data.begin(), expected.data.begin() + 4);
    ASSERT_NE(at, bad.end());
    // The last byte of the count becomes 4, above the three elements, so reading the stops would
    // run past them.
    at[3] = 4;
    EXPECT_EQ(testing::CodeOf([&] { testing::ReadContainer("KVX5", bad); }), err::kBadData);
}

}  // namespace
}  // namespace iw
