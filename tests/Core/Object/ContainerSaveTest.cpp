// The writer's numbering, records and table checked against a model of the
// container layout written out here: seeded graphs of lists that refer to
// each other (cycles, references to themselves, to their ancestors and to
// objects already written, repeated references, long chains), and the
// state every write leaves behind, whole or failed.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MList.h"
#include "ContainerTestSupport.h"
#include "support/ContainerBytes.h"
#include "support/SplitMix.h"

namespace iw {
namespace save_test {

using testing::Bytes;
using testing::CodeOf;
using testing::MemoryTestStream;

class ContainerSaveTest : public testing::FreshRuntimeTest {};

// A graph of lists: node i refers to the nodes in refs[i], in order.
struct Graph {
    std::vector<OPtr<MList>> nodes;
    std::vector<std::vector<int>> refs;

    explicit Graph(const std::vector<std::vector<int>>& edges) : refs(edges) {
        for (size_t i = 0; i < edges.size(); ++i)
            nodes.push_back(NewMList());
        for (size_t i = 0; i < edges.size(); ++i)
            for (int target : edges[i])
                nodes[i]->Append(nodes[static_cast<size_t>(target)].get());
    }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
    // The lists hold each other: emptied so that the cycles let go.
    ~Graph() {
        for (OPtr<MList>& node : nodes)
            node->RemoveAll();
    }
};

// The order the container lists the nodes reachable from node 0 in: each
// node after everything it refers to, references followed in order, a
// reference back to a node still being walked not followed.
std::vector<int> WriteOrder(const std::vector<std::vector<int>>& refs) {
    std::vector<int> order;
    std::vector<int> state(refs.size(), 0);  // 0 unseen, 1 on the walk, 2 listed
    std::vector<std::pair<int, size_t>> walk{{0, 0}};  // node, next reference
    state[0] = 1;
    while (!walk.empty()) {
        const int node = walk.back().first;
        const std::vector<int>& mine = refs[static_cast<size_t>(node)];
        if (walk.back().second < mine.size()) {
            const int target = mine[walk.back().second++];
            if (state[static_cast<size_t>(target)] == 0) {
                state[static_cast<size_t>(target)] = 1;
                walk.emplace_back(target, 0);
            }
            continue;
        }
        state[static_cast<size_t>(node)] = 2;
        order.push_back(node);
        walk.pop_back();
    }
    return order;
}

// The version 5 container of the graph, from the layout: the header, one
// record per list (element count, count, capacity, holes, iteration depth,
// element class, then the number of each member), the table naming Fileable
// and MList, a class id per object, no filter, the end mark.
std::vector<uint8_t> ExpectedContainer(const Graph& graph) {
    const std::vector<int> order = WriteOrder(graph.refs);
    std::vector<uint32_t> number(graph.nodes.size(), 0);
    for (size_t k = 0; k < order.size(); ++k)
        number[static_cast<size_t>(order[k])] = static_cast<uint32_t>(k + 1);
    Bytes records;
    for (int node : order) {
        const MList& list = *graph.nodes[static_cast<size_t>(node)];
        records.U16(static_cast<uint32_t>(list.GetElemCount()));
        records.U16(static_cast<uint32_t>(list.Count())).U16(static_cast<uint32_t>(list.Capacity())).U16(0).U16(0);
        records.U16(classid::kObject);
        for (int target : graph.refs[static_cast<size_t>(node)]) {
            const uint32_t n = number[static_cast<size_t>(target)];
            if (n <= static_cast<uint32_t>(kMaxShortObjectNumber))
                records.U16(n);
            else
                records.U32(static_cast<uint32_t>(kMaxShortObjectNumber) - n);
        }
    }
    Bytes b;
    b.Raw("KVX5").U8(~'K' & 0xFF).U8(~'V' & 0xFF).U8(~'X' & 0xFF).U8(~'5' & 0xFF);
    b.U32(static_cast<uint32_t>(12 + records.Size()));
    b.Raw(records.data);
    b.U16(2).U16(classid::kMList);
    b.U16(classid::kFileable).Text("Fileable").U16(classid::kMList).Text("MList");
    b.U32(static_cast<uint32_t>(order.size()));
    for (size_t k = 0; k < order.size(); ++k)
        b.U16(classid::kMList);
    b.Text("").U32(0xFFFFFFFF);
    return b.data;
}

std::vector<uint8_t> Write(Object* root, MemoryTestStream* stream = nullptr) {
    OPtr<MemoryTestStream> own = stream ? stream : new MemoryTestStream();
    CPtr<Filer> filer = new Filer();
    filer->SetMagic("KVX5");
    filer->Write(root, own.get());
    return own->bytes;
}

void ExpectLinksClear(const Graph& graph, const char* label) {
    for (size_t i = 0; i < graph.nodes.size(); ++i)
        ASSERT_EQ(graph.nodes[i]->GetFilerLink(), nullptr) << label << ", node " << i;
}

// Seeded random graphs: every node reachable from node 0 through a spine,
// further references to random nodes (earlier ones, later ones, itself, the
// same one twice), some nodes left unreachable.
std::vector<std::vector<int>> RandomGraph(uint64_t seed) {
    test::SplitMix random(seed);
    const int n = static_cast<int>(random.Int(10, 400));
    const int reachable = static_cast<int>(random.Int(10, n));
    std::vector<std::vector<int>> refs(static_cast<size_t>(n));
    for (int i = 1; i < reachable; ++i)
        refs[static_cast<size_t>(random.Int(0, i - 1))].push_back(i);
    for (int i = 0; i < n; ++i) {
        auto& mine = refs[static_cast<size_t>(i)];
        const int extra = static_cast<int>(random.Int(0, 5));
        for (int k = 0; k < extra; ++k) {
            switch (random.Int(0, 4)) {
                case 0:
                    mine.push_back(i);
                    break;
                case 1:
                    if (!mine.empty())
                        mine.push_back(mine[static_cast<size_t>(random.Int(0, static_cast<int64_t>(mine.size()) - 1))]);
                    break;
                default:
                    mine.push_back(static_cast<int>(random.Int(0, n - 1)));
                    break;
            }
            // Members shuffled in place, so that the spine is not always
            // walked first.
            if (mine.size() > 1)
                std::swap(mine[static_cast<size_t>(random.Int(0, static_cast<int64_t>(mine.size()) - 1))], mine.back());
        }
    }
    return refs;
}

TEST_F(ContainerSaveTest, SeededGraphsAreWrittenAsTheLayoutModelSays) {
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        Graph graph(RandomGraph(seed));
        const std::vector<uint8_t> bytes = Write(graph.nodes[0].get());
        ASSERT_EQ(bytes, ExpectedContainer(graph)) << "seed " << seed;
        ExpectLinksClear(graph, "after the write");
        // A second write of the same graph gives the same bytes.
        ASSERT_EQ(Write(graph.nodes[0].get()), bytes) << "seed " << seed;
    }
}

TEST_F(ContainerSaveTest, ShapedGraphsAreWrittenAsTheLayoutModelSays) {
    struct Case {
        const char* label;
        std::vector<std::vector<int>> refs;
    };
    std::vector<Case> cases;
    // A chain down to a leaf, each node also referring back to the root
    // (a reference to an object on the walk at every level).
    {
        std::vector<std::vector<int>> refs(3000);
        for (int i = 0; i + 1 < 3000; ++i)
            refs[static_cast<size_t>(i)] = {i + 1, 0};
        cases.push_back({"chain with references to the root", refs});
    }
    // One ring: each node refers to the next, the last to the first.
    {
        std::vector<std::vector<int>> refs(50);
        for (int i = 0; i < 50; ++i)
            refs[static_cast<size_t>(i)] = {(i + 1) % 50};
        cases.push_back({"ring", refs});
    }
    // A root with many members that all refer to one shared leaf and to
    // their parent, the shape of elements in a group.
    {
        std::vector<std::vector<int>> refs(402);
        for (int i = 1; i <= 400; ++i) {
            refs[0].push_back(i);
            refs[static_cast<size_t>(i)] = {401, 0, i};
        }
        cases.push_back({"group of members with a shared leaf", refs});
    }
    // More objects than short numbers reach: the last ones are referred
    // to in the long form.
    {
        constexpr int kMembers = 200;
        constexpr int kLeaves = 330;
        std::vector<std::vector<int>> refs(1 + kMembers * (kLeaves + 1));
        int next = 1;
        for (int m = 0; m < kMembers; ++m) {
            const int member = next++;
            refs[0].push_back(member);
            for (int k = 0; k < kLeaves; ++k)
                refs[static_cast<size_t>(member)].push_back(next++);
        }
        refs[1].push_back(0);
        cases.push_back({"numbers past the short form", refs});
    }
    for (const Case& c : cases) {
        Graph graph(c.refs);
        ASSERT_EQ(Write(graph.nodes[0].get()), ExpectedContainer(graph)) << c.label;
        ExpectLinksClear(graph, c.label);
    }
}

TEST_F(ContainerSaveTest, AFailedWriteLeavesEveryObjectUnlinkedAndTheNextWriteWhole) {
    // Records of some 48 KB; the stream refuses a write at the first
    // buffer's worth of records, half way, and at the end of the table. A
    // chain deeper than the reader takes is refused after the records.
    std::vector<std::vector<int>> chain(3000);
    for (int i = 0; i + 1 < 3000; ++i)
        chain[static_cast<size_t>(i)] = {i + 1, 0};
    Graph graph(chain);
    const std::vector<uint8_t> whole = Write(graph.nodes[0].get());
    ASSERT_GT(whole.size(), 3u * static_cast<size_t>(kFilerBufferBytes));
    for (const int32_t limit : {int32_t{20}, static_cast<int32_t>(whole.size() / 2), static_cast<int32_t>(whole.size() - 3)}) {
        OPtr<MemoryTestStream> stream = new MemoryTestStream();
        stream->failWritesBeyond = limit;
        EXPECT_EQ(CodeOf([&] { Write(graph.nodes[0].get(), stream.get()); }), err::kWriteFailed) << limit;
        ExpectLinksClear(graph, "after a refused stream write");
        EXPECT_EQ(Write(graph.nodes[0].get()), whole) << limit;
    }
    std::vector<std::vector<int>> refs(kMaxReferenceDepth + 2);
    for (size_t i = 0; i + 1 < refs.size(); ++i)
        refs[i] = {static_cast<int>(i + 1)};
    Graph deep(refs);
    EXPECT_EQ(CodeOf([&] { Write(deep.nodes[0].get()); }), err::kWriteFailed);
    ExpectLinksClear(deep, "after a refused deep chain");
}

}  // namespace save_test
}  // namespace iw
