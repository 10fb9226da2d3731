// The bound on reference chains, checked against a plain walk kept here:
// one frame a record, every record entered, depths in 32 bits. The writer
// and the reader must answer alike for every graph, cyclic ones included
// (where the depths follow from the order of the walk), so the check must
// answer exactly as this walk does: seeded sparse, dense and cyclic graphs,
// graphs of many roots and leaves, chains a few records either side of the
// bound, the document shape of groups whose members refer back to them,
// and drawings listed as the writer lists them. Beyond the answer at given
// bounds, the deepest depth the plain walk finishes is pinned.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Object/Filer.h"
#include "Core/Object/ReferenceDepth.h"
#include "support/SplitMix.h"

namespace iw {
namespace reference_depth_test {

using test::SplitMix;

// The plain depth-first walk: roots in order, each record's references in
// order; a reference to a record on the walk adds no depth. With deepest
// given, the walk also tells the deepest depth it finished.
bool PlainWalkWithinLimit(const std::vector<uint32_t>& starts, const std::vector<uint32_t>& edges, int32_t limit,
                          int32_t* deepest = nullptr) {
    constexpr int32_t kUnseen = -2;
    constexpr int32_t kOnWalk = -1;
    const size_t n = starts.empty() ? 0 : starts.size() - 1;
    std::vector<int32_t> depth(n, kUnseen);
    struct Frame {
        uint32_t node;
        uint32_t next;
        int32_t deepest;
    };
    std::vector<Frame> walk;
    for (size_t rootNode = 0; rootNode < n; ++rootNode) {
        if (depth[rootNode] != kUnseen)
            continue;
        depth[rootNode] = kOnWalk;
        walk.push_back(Frame{static_cast<uint32_t>(rootNode), starts[rootNode], 0});
        while (!walk.empty()) {
            Frame& top = walk.back();
            if (top.next < starts[top.node + 1]) {
                const uint32_t target = edges[top.next++];
                const int32_t d = depth[target];
                if (d == kUnseen) {
                    depth[target] = kOnWalk;
                    walk.push_back(Frame{target, starts[target], 0});
                } else {
                    top.deepest = std::max(top.deepest, d);
                }
                continue;
            }
            const int32_t done = top.deepest + 1;
            if (done > limit)
                return false;
            if (deepest)
                *deepest = std::max(*deepest, done);
            depth[top.node] = done;
            walk.pop_back();
            if (!walk.empty())
                walk.back().deepest = std::max(walk.back().deepest, done);
        }
    }
    return true;
}

// A graph as the filers keep it: record i refers to edges[starts[i]] up to
// edges[starts[i + 1]].
struct Graph {
    std::vector<uint32_t> starts{0};
    std::vector<uint32_t> edges;

    void AddRecord(const std::vector<uint32_t>& refs) {
        edges.insert(edges.end(), refs.begin(), refs.end());
        starts.push_back(static_cast<uint32_t>(edges.size()));
    }
    size_t Size() const { return starts.size() - 1; }
};

Graph FromLists(const std::vector<std::vector<uint32_t>>& lists) {
    Graph g;
    for (const auto& refs : lists)
        g.AddRecord(refs);
    return g;
}

// n records, each with up to maxRefs references to records anywhere
// (self-references and repeats included); leafShare in percent are given
// none.
Graph RandomGraph(SplitMix& rng, size_t n, int maxRefs, int leafShare) {
    std::vector<std::vector<uint32_t>> lists(n);
    for (auto& refs : lists) {
        if (rng.Int(0, 99) < leafShare)
            continue;
        const auto count = rng.Int(0, maxRefs);
        for (int64_t k = 0; k < count; ++k)
            refs.push_back(static_cast<uint32_t>(rng.Int(0, static_cast<int64_t>(n) - 1)));
    }
    return FromLists(lists);
}

// A chain of length records (each refers to the next, in the order given
// by forward), with extra references back up the chain (cycles) or down it
// (shortcuts) when extras is set.
Graph Chain(SplitMix& rng, size_t length, bool forward, int extras) {
    std::vector<std::vector<uint32_t>> lists(length);
    for (size_t i = 0; i + 1 < length; ++i) {
        const size_t from = forward ? i : length - 1 - i;
        const size_t to = forward ? i + 1 : length - 2 - i;
        lists[from].push_back(static_cast<uint32_t>(to));
    }
    for (int k = 0; k < extras; ++k) {
        const auto from = static_cast<size_t>(rng.Int(0, static_cast<int64_t>(length) - 1));
        lists[from].insert(lists[from].begin() + rng.Int(0, static_cast<int64_t>(lists[from].size())),
                           static_cast<uint32_t>(rng.Int(0, static_cast<int64_t>(length) - 1)));
    }
    return FromLists(lists);
}

void ExpectSameAnswer(const Graph& g, int32_t limit, const std::string& label) {
    EXPECT_EQ(ReferenceChainsWithinLimit(g.starts, g.edges, limit), PlainWalkWithinLimit(g.starts, g.edges, limit))
        << label << " records " << g.Size() << " references " << g.edges.size() << " limit " << limit;
}

// The deepest depth of the plain walk, d, pinned: the check must admit the
// graph at the bound d and refuse it at d - 1, so a walk that reaches any
// other deepest depth fails here whatever bounds the other cases try.
void ExpectSameDeepest(const Graph& g, const std::string& label) {
    int32_t deepest = 0;
    ASSERT_TRUE(PlainWalkWithinLimit(g.starts, g.edges, INT32_MAX, &deepest));
    EXPECT_TRUE(ReferenceChainsWithinLimit(g.starts, g.edges, deepest))
        << label << " records " << g.Size() << " deepest " << deepest;
    if (g.Size() > 0) {
        EXPECT_FALSE(ReferenceChainsWithinLimit(g.starts, g.edges, deepest - 1))
            << label << " records " << g.Size() << " deepest " << deepest;
    }
}

TEST(ReferenceDepthTest, AnswersAsThePlainWalkOnSeededGraphs) {
    struct Shape {
        const char* name;
        size_t minRecords;
        size_t maxRecords;
        int maxRefs;
        int leafShare;
    };
    const Shape shapes[] = {
        {"sparse", 1, 80, 2, 40},
        {"dense", 1, 24, 24, 0},
        {"leaves and roots", 10, 200, 1, 85},
        {"mixed", 1, 150, 5, 50},
    };
    int within = 0;
    int beyond = 0;
    for (const Shape& shape : shapes) {
        for (uint64_t seed = 1; seed <= 800; ++seed) {
            SplitMix rng(seed * 7919 + shape.maxRefs);
            const auto n = static_cast<size_t>(
                rng.Int(static_cast<int64_t>(shape.minRecords), static_cast<int64_t>(shape.maxRecords)));
            const Graph g = RandomGraph(rng, n, shape.maxRefs, shape.leafShare);
            ExpectSameDeepest(g, std::string(shape.name) + " seed " + std::to_string(seed));
            // Limits from 1 to past the record count, where no chain fits
            // and where every chain does.
            for (int32_t limit : {1, 2, 3, static_cast<int32_t>(rng.Int(1, static_cast<int64_t>(n) + 2)),
                                  static_cast<int32_t>(n)}) {
                const bool answer = PlainWalkWithinLimit(g.starts, g.edges, limit);
                (answer ? within : beyond) += 1;
                ExpectSameAnswer(g, limit, std::string(shape.name) + " seed " + std::to_string(seed));
            }
        }
    }
    // Both answers are well represented.
    EXPECT_GT(within, 2000);
    EXPECT_GT(beyond, 2000);
}

TEST(ReferenceDepthTest, ChainsAroundTheLimit) {
    // Chains, plain and with cycles or shortcuts, a few records either side
    // of the limit, walked from either end; deeper than the walk's first
    // frames.
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        SplitMix rng(seed);
        const auto limit = static_cast<int32_t>(rng.Int(1, 300));
        const auto length = static_cast<size_t>(std::max<int64_t>(1, limit + rng.Int(-3, 3)));
        const bool forward = (seed & 1) != 0;
        const int extras = seed % 3 == 0 ? 0 : static_cast<int>(rng.Int(1, 6));
        const Graph g = Chain(rng, length, forward, extras);
        if (extras == 0) {
            EXPECT_EQ(ReferenceChainsWithinLimit(g.starts, g.edges, limit), length <= static_cast<size_t>(limit));
        }
        ExpectSameAnswer(g, limit, "chain seed " + std::to_string(seed));
    }
}

TEST(ReferenceDepthTest, ChainsAtTheFilersBound) {
    // The bound the filers apply, and bounds either side of where the depth
    // table widens from 16 to 32 bits.
    for (int32_t limit : {kMaxReferenceDepth, INT16_MAX - 1, INT16_MAX, 40000}) {
        for (int64_t over : {0, 1}) {
            SplitMix rng(static_cast<uint64_t>(limit) * 10 + static_cast<uint64_t>(over + 1));
            const auto length = static_cast<size_t>(limit + over);
            const Graph plain = Chain(rng, length, over % 2 == 0, 0);
            EXPECT_EQ(ReferenceChainsWithinLimit(plain.starts, plain.edges, limit), over <= 0)
                << "limit " << limit << " length " << length;
            const Graph cyclic = Chain(rng, length, over % 2 != 0, 5);
            ExpectSameAnswer(cyclic, limit, "cyclic chain");
        }
    }
}

TEST(ReferenceDepthTest, LargeGraphsOnBothTables) {
    // Long chains of tens of thousands of records, walked from either end,
    // with thousands of references added anywhere along them (cycles,
    // shortcuts, shared records), and sparse random graphs as large: the
    // deepest depth pinned (so the answer is checked just at and below it,
    // on whichever table that bound takes), and the answer at the bounds
    // either side of the widening and at the filers' bound, where the walk
    // runs out of frames long before it ends.
    int wide = 0;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        SplitMix rng(seed * 65537);
        const auto n = static_cast<size_t>(rng.Int(70000, 100000));
        const Graph g = seed <= 6 ? Chain(rng, n, (seed & 1) != 0, static_cast<int>(rng.Int(10, 1000)))
                                  : RandomGraph(rng, n, 4, 5);
        const std::string label = "large seed " + std::to_string(seed);
        int32_t deepest = 0;
        ASSERT_TRUE(PlainWalkWithinLimit(g.starts, g.edges, INT32_MAX, &deepest));
        wide += deepest > INT16_MAX ? 1 : 0;
        ExpectSameDeepest(g, label);
        for (int32_t limit : {kMaxReferenceDepth, INT16_MAX - 1, INT16_MAX, deepest + 1})
            ExpectSameAnswer(g, limit, label);
    }
    // Most of them need the 32-bit table at their deepest depth.
    EXPECT_GE(wide, 3) << "deepest passes 16 bits in " << wide;
}

TEST(ReferenceDepthTest, GroupsWhoseMembersReferBack) {
    // The shape of a saved drawing: each member refers to its own leaf and
    // to its group, listed after the members; the group refers to every
    // member; groups nest in a top list. A group that holds a long chain of
    // nested groups passes the bound only by its depth.
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        SplitMix rng(seed);
        const auto groups = static_cast<int>(rng.Int(1, 30));
        const auto members = static_cast<int>(rng.Int(1, 60));
        std::vector<std::vector<uint32_t>> lists;
        std::vector<uint32_t> top;
        for (int g = 0; g < groups; ++g) {
            const auto first = static_cast<uint32_t>(lists.size());
            const auto group = static_cast<uint32_t>(first + 2 * members);
            std::vector<uint32_t> held;
            for (int m = 0; m < members; ++m) {
                const auto leaf = static_cast<uint32_t>(lists.size());
                lists.push_back({});
                lists.push_back({leaf, group});
                held.push_back(leaf + 1);
            }
            if (!top.empty() && rng.Int(0, 1) == 0)
                held.push_back(top.back());
            lists.push_back(held);
            top.push_back(group);
        }
        lists.push_back(top);
        const Graph g = FromLists(lists);
        for (int32_t limit : {1, 2, 3, 4, static_cast<int32_t>(rng.Int(2, groups + 4))})
            ExpectSameAnswer(g, limit, "groups seed " + std::to_string(seed));
    }
}

// A drawing's records as the writer lists them: a tree of groups walked
// depth first, each object listed after what it refers to except the
// objects above it on the walk. An element refers to its property list
// (a leaf, listed just before it, or after it when the list is shared with
// a later element, or one listed earlier) and to its parent, listed after
// it; some refer further up to an ancestor, some across to an element
// listed earlier. A group refers to its members in order. levels and fanOut
// set the tree's shape; no group is opened once the drawing has about
// kDrawingRecords records, which keeps wide trees finite.
constexpr size_t kDrawingRecords = 3000;

Graph DrawingGraph(SplitMix& rng, int levels, int fanOut) {
    std::vector<std::vector<uint32_t>> lists;
    std::vector<uint32_t> elements;
    // Records whose references name records not listed yet are patched
    // once those are listed: (record, slot in its list, key).
    struct Pending {
        size_t record;
        size_t slot;
        int key;
    };
    std::vector<Pending> pending;
    std::vector<uint32_t> listedGroup;  // key -> record, for groups
    int nextKey = 0;
    // Walk with an explicit stack of groups: each holds its key, its
    // ancestors' keys and its members' records so far.
    struct Open {
        int key;
        int membersLeft;
        std::vector<uint32_t> members;
    };
    std::vector<Open> walk;
    walk.push_back(Open{nextKey++, fanOut, {}});
    auto refer = [&](std::vector<uint32_t>& refs, size_t record, int key) {
        pending.push_back(Pending{record, refs.size(), key});
        refs.push_back(0);
    };
    while (!walk.empty()) {
        Open& open = walk.back();
        if (open.membersLeft == 0) {
            // The group: its members, its parent and sometimes an ancestor.
            const size_t record = lists.size();
            std::vector<uint32_t> refs = open.members;
            if (walk.size() >= 2)
                refer(refs, record, walk[walk.size() - 2].key);
            if (walk.size() >= 3 && rng.Int(0, 3) == 0)
                refer(refs, record, walk[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(walk.size()) - 3))].key);
            lists.push_back(std::move(refs));
            const int key = open.key;
            if (listedGroup.size() <= static_cast<size_t>(key))
                listedGroup.resize(static_cast<size_t>(key) + 1, UINT32_MAX);
            listedGroup[static_cast<size_t>(key)] = static_cast<uint32_t>(record);
            walk.pop_back();
            if (!walk.empty())
                walk.back().members.push_back(static_cast<uint32_t>(record));
            elements.push_back(static_cast<uint32_t>(record));
            continue;
        }
        --open.membersLeft;
        if (static_cast<int>(walk.size()) < levels && lists.size() < kDrawingRecords && rng.Int(0, 4) == 0) {
            walk.push_back(Open{nextKey++, static_cast<int>(rng.Int(0, fanOut)), {}});
            continue;
        }
        // An element and its property list.
        std::vector<uint32_t> refs;
        const auto choice = rng.Int(0, 9);
        size_t record = lists.size();
        if (choice < 7) {
            lists.push_back({});
            refs.push_back(static_cast<uint32_t>(record));
            record = lists.size();
        } else if (choice < 9 && !elements.empty()) {
            // Shares an earlier element's references' first record.
            const uint32_t other = elements[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(elements.size()) - 1))];
            refs.push_back(lists[other].empty() ? other : lists[other][0]);
        } else {
            // A property list listed after its element: a leaf the walk
            // meets first from the element.
            refs.push_back(static_cast<uint32_t>(record + 1));
        }
        refer(refs, record, walk.back().key);
        if (walk.size() >= 2 && rng.Int(0, 5) == 0)
            refer(refs, record, walk[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(walk.size()) - 2))].key);
        if (!elements.empty() && rng.Int(0, 7) == 0)
            refs.push_back(elements[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(elements.size()) - 1))]);
        if (rng.Int(0, 15) == 0)
            refs.insert(refs.begin() + rng.Int(0, static_cast<int64_t>(refs.size())), static_cast<uint32_t>(record));
        lists.push_back(std::move(refs));
        if (choice == 9 || (choice >= 7 && elements.empty()))
            lists.push_back({});
        walk.back().members.push_back(static_cast<uint32_t>(record));
        elements.push_back(static_cast<uint32_t>(record));
    }
    for (const Pending& p : pending)
        lists[p.record][p.slot] = listedGroup[static_cast<size_t>(p.key)];
    return FromLists(lists);
}

TEST(ReferenceDepthTest, DrawingsAsTheWriterListsThem) {
    // Many leaves under few parents, references back up to ancestors and
    // across to earlier elements, leaves met first from their element, and
    // self-references: the same answer as the plain walk at small bounds
    // and the same deepest depth.
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        SplitMix rng(seed * 104729);
        const auto levels = static_cast<int>(rng.Int(1, 8));
        const auto fanOut = static_cast<int>(rng.Int(1, seed % 4 == 0 ? 200 : 12));
        const Graph g = DrawingGraph(rng, levels, fanOut);
        const std::string label = "drawing seed " + std::to_string(seed);
        ExpectSameDeepest(g, label);
        for (int32_t limit : {1, 2, 3, 4, 6})
            ExpectSameAnswer(g, limit, label);
    }
}

TEST(ReferenceDepthTest, NestedGroupsAroundTheFilersBound) {
    // Groups nested in a chain near the filers' bound, each member and each
    // group referring back to its parent and each group to its members and
    // to the next group down: a drawing whose depth is set by its nesting.
    for (int64_t over : {-2, -1, 0, 1, 2}) {
        SplitMix rng(static_cast<uint64_t>(over + 10));
        const auto levels = static_cast<size_t>(kMaxReferenceDepth - 3 + over);
        std::vector<std::vector<uint32_t>> lists;
        // Listed innermost first after one shared leaf (record 0): level k's
        // member is record 2k + 1 (referring to the leaf and its group) and
        // its group record 2k + 2 (referring to the member, to the group
        // nested in it, and to its parent, listed next).
        lists.push_back({});
        for (size_t k = 0; k < levels; ++k) {
            const auto member = static_cast<uint32_t>(lists.size());
            const auto group = member + 1;
            const uint32_t parent = k + 1 < levels ? group + 2 : group;
            lists.push_back({0, group});
            std::vector<uint32_t> refs{member};
            if (k > 0)
                refs.insert(refs.begin() + rng.Int(0, 1), member - 1);
            refs.push_back(parent);
            lists.push_back(refs);
        }
        const Graph g = FromLists(lists);
        ExpectSameDeepest(g, "nested groups " + std::to_string(levels));
        ExpectSameAnswer(g, kMaxReferenceDepth, "nested groups " + std::to_string(levels));
    }
}

TEST(ReferenceDepthTest, EmptyAndDegenerateGraphs) {
    const std::vector<uint32_t> none;
    EXPECT_TRUE(ReferenceChainsWithinLimit(none, none, kMaxReferenceDepth));
    EXPECT_TRUE(ReferenceChainsWithinLimit({0}, none, kMaxReferenceDepth));
    EXPECT_TRUE(ReferenceChainsWithinLimit({0}, none, 0));
    // One record: depth 1, a self-reference adds nothing.
    const Graph self = FromLists({{0, 0}});
    EXPECT_TRUE(ReferenceChainsWithinLimit(self.starts, self.edges, 1));
    EXPECT_FALSE(ReferenceChainsWithinLimit(self.starts, self.edges, 0));
    // Two records referring to each other: the root is one deeper.
    const Graph pair = FromLists({{1}, {0}});
    EXPECT_FALSE(ReferenceChainsWithinLimit(pair.starts, pair.edges, 1));
    EXPECT_TRUE(ReferenceChainsWithinLimit(pair.starts, pair.edges, 2));
    for (const Graph* g : {&self, &pair})
        for (int32_t limit : {-1, 0, 1, 2})
            ExpectSameAnswer(*g, limit, "small");
}

}  // namespace reference_depth_test
}  // namespace iw
