// The bound on reference chains as the writer and the reader apply it, on
// the same seeded graphs of lists: chains about as long as the bound, with
// breaks and extra references to lower ranks (the longest chain worked out
// here from the graph), and graphs whose references also lead back up the
// chain (cycles), for which the two sides must agree: what the writer
// writes, the reader takes and writes again byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MList.h"
#include "ContainerTestSupport.h"
#include "support/SplitMix.h"

namespace iw {
namespace depth_test {

using testing::CodeOf;

class ContainerDepthTest : public testing::FreshRuntimeTest {};

// Lists that refer to each other: node i holds the nodes in refs[i], in
// order; the node of highest rank is the root.
struct ListGraph {
    std::vector<OPtr<MList>> nodes;
    std::vector<std::vector<int>> refs;

    explicit ListGraph(std::vector<std::vector<int>> edges) : refs(std::move(edges)) {
        for (size_t i = 0; i < refs.size(); ++i)
            nodes.push_back(NewMList());
        for (size_t i = 0; i < refs.size(); ++i)
            for (int target : refs[i])
                nodes[i]->Append(nodes[static_cast<size_t>(target)].get());
    }
    ListGraph(const ListGraph&) = delete;
    ListGraph& operator=(const ListGraph&) = delete;
    // Emptied so that cycles let go.
    ~ListGraph() {
        for (OPtr<MList>& node : nodes)
            node->RemoveAll();
    }
    MList* Root() const { return nodes.back().get(); }
    // For graphs whose references all go to lower ranks: the objects on the
    // longest chain from the root (which is at least as long as the chain
    // from any node the root leads to).
    int LongestChain() const {
        std::vector<int> depth(refs.size(), 0);
        for (size_t r = 0; r < refs.size(); ++r) {
            for (int t : refs[r])
                depth[r] = std::max(depth[r], depth[static_cast<size_t>(t)]);
            ++depth[r];
        }
        return depth.back();
    }
};

// n nodes: each refers to the next lower rank except at the breaks, to up to
// two more lower ranks at random, and with backRefs set also to up to that
// many higher ranks (which close cycles).
std::vector<std::vector<int>> RandomEdges(test::SplitMix& random, int n, int breaks, int backRefs) {
    std::vector<std::vector<int>> refs(static_cast<size_t>(n));
    std::vector<int> cut;
    for (int i = 0; i < breaks; ++i)
        cut.push_back(static_cast<int>(random.Int(1, n - 1)));
    for (int r = 1; r < n; ++r) {
        auto& mine = refs[static_cast<size_t>(r)];
        if (std::find(cut.begin(), cut.end(), r) == cut.end())
            mine.push_back(r - 1);
        for (int64_t k = random.Int(0, 2); k > 0; --k)
            mine.push_back(static_cast<int>(random.Int(0, r - 1)));
    }
    for (int r = 0; r + 1 < n && backRefs > 0; ++r)
        for (int64_t k = random.Int(0, 40) == 0 ? random.Int(1, backRefs) : 0; k > 0; --k)
            refs[static_cast<size_t>(r)].push_back(static_cast<int>(random.Int(r + 1, n - 1)));
    return refs;
}

TEST_F(ContainerDepthTest, WriterAndReaderDrawTheSameLine) {
    struct Case {
        uint64_t seed;
        int nodes;
        int breaks;
        int backRefs;
    };
    const Case cases[] = {
        {11, 40, 0, 0},
        {12, kMaxReferenceDepth, 0, 0},
        {13, kMaxReferenceDepth + 1, 0, 0},
        {14, kMaxReferenceDepth + 1, 1, 0},
        {15, kMaxReferenceDepth + 30, 2, 0},
        {16, kMaxReferenceDepth + 30, 0, 0},
        {17, 300, 2, 2},
        {18, kMaxReferenceDepth - 5, 0, 1},
        {19, kMaxReferenceDepth + 5, 1, 2},
        {20, kMaxReferenceDepth + 30, 3, 3},
    };
    for (const Case& c : cases) {
        test::SplitMix random(c.seed);
        ListGraph graph(RandomEdges(random, c.nodes, c.breaks, c.backRefs));
        std::vector<uint8_t> bytes;
        const int32_t written = CodeOf([&] { bytes = testing::WriteContainer("KVX5", graph.Root()); });
        if (c.backRefs == 0) {
            const int longest = graph.LongestChain();
            EXPECT_EQ(written, longest > kMaxReferenceDepth ? err::kWriteFailed : 1)
                << "seed " << c.seed << ", longest chain " << longest;
        } else {
            EXPECT_TRUE(written == 1 || written == err::kWriteFailed) << "seed " << c.seed << ": " << written;
        }
        if (written != 1)
            continue;
        std::vector<uint8_t> again;
        const int32_t read = CodeOf([&] {
            OPtr<Object> root = testing::ReadContainer("KVX5", bytes);
            again = testing::WriteContainer("KVX5", root.get());
            // The lists read hold each other when the graph had cycles: each
            // is emptied, its members kept here until the end.
            std::vector<OPtr<MList>> held{OPtr<MList>(static_cast<MList*>(root.get()))};
            for (size_t next = 0; next < held.size(); ++next) {
                MList* list = held[next].get();
                for (int32_t i = 0; i < list->Count(); ++i)
                    held.emplace_back(static_cast<MList*>(list->At(i)));
                list->RemoveAll();
            }
        });
        EXPECT_EQ(read, 1) << "seed " << c.seed;
        EXPECT_EQ(again, bytes) << "seed " << c.seed;
    }
}

}  // namespace depth_test
}  // namespace iw
