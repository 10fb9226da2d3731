// The writer takes a reference it met in the collecting pass as live without
// asking the live-object registry again, and a reference back to an object
// near the top of its walk as listed, only while no object has died since
// the walk began. Here every seeded graph is written twice, built afresh
// each time: once as it is, and once with an object dying at a chosen
// moment (before the first object is walked, half way through the walk, in
// the middle of the records, at the end) so that the writer checks every
// reference from then on. Both writes must give the same bytes and the same
// error code.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/ReferenceDepth.h"
#include "ContainerTestSupport.h"
#include "support/SplitMix.h"

namespace iw {
namespace write_speed_path_test {

using testing::CodeOf;
using testing::MemoryTestStream;

class ContainerWriteSpeedPathTest : public testing::FreshRuntimeTest {};

// Runs an action at the n-th call (0: never).
class AtCall {
public:
    AtCall(int32_t n, std::function<void()> act) : n_(n), act_(std::move(act)) {}
    void Count() {
        if (++calls_ == n_)
            act_();
    }
    int32_t Calls() const { return calls_; }

private:
    int32_t n_;
    std::function<void()> act_;
    int32_t calls_ = 0;
};

// Lets one object die.
void LetAnObjectDie() {
    OPtr<MList> passing = NewMList();
}

// A filer that runs an action at its n-th substitute query: after a death
// the collecting pass and the records after it check every reference.
class DyingWalkFiler final : public Filer {
public:
    explicit DyingWalkFiler(int32_t n, std::function<void()> act = LetAnObjectDie) : at_(n, std::move(act)) {}
    Object* WriteSubstitute(Object* object) override {
        at_.Count();
        return Filer::WriteSubstitute(object);
    }
    int32_t Calls() const { return at_.Calls(); }

private:
    AtCall at_;
};

// A stream that runs an action at its n-th write: after a death the records
// written after it are checked reference by reference.
class DyingWriteStream final : public MemoryTestStream {
public:
    explicit DyingWriteStream(int32_t n, std::function<void()> act = LetAnObjectDie) : at_(n, std::move(act)) {}
    void Write(int32_t* count, const void* buffer) override {
        at_.Count();
        MemoryTestStream::Write(count, buffer);
    }
    int32_t Calls() const { return at_.Calls(); }

private:
    AtCall at_;
};

struct Written {
    std::vector<uint8_t> bytes;
    int32_t code = 0;
    // The objects the walk passed to WriteSubstitute.
    int32_t walked = 0;
};

// Writes node 0 of a fresh graph with a filer and stream that let an object
// die at the given query / stream write (0: never).
Written WriteGraph(const std::vector<std::vector<int>>& refs, bool loose, int32_t walkDeath, int32_t writeDeath) {
    testing::RefGraph graph(refs, loose);
    CPtr<DyingWalkFiler> filer = new DyingWalkFiler(walkDeath);
    filer->SetMagic("KVX5");
    OPtr<DyingWriteStream> stream = new DyingWriteStream(writeDeath);
    Written out;
    out.code = CodeOf([&] { filer->Write(graph.nodes[0].get(), stream.get()); });
    out.bytes = stream->bytes;
    out.walked = filer->Calls();
    for (size_t i = 0; i < graph.nodes.size(); ++i)
        EXPECT_EQ(graph.nodes[i]->GetFilerLink(), nullptr) << "node " << i;
    return out;
}

// Seeded graphs: a spine that reaches some of the nodes, more references to
// random nodes (to itself, to ancestors on the walk, repeated, to nodes left
// unreachable), some to objects that are not persistent.
std::vector<std::vector<int>> RandomGraph(uint64_t seed, bool withForeign) {
    test::SplitMix random(seed);
    const int n = static_cast<int>(random.Int(10, 900));
    const int reachable = static_cast<int>(random.Int(10, n));
    std::vector<std::vector<int>> refs(static_cast<size_t>(n));
    std::vector<int> parent(static_cast<size_t>(n), 0);
    for (int i = 1; i < reachable; ++i) {
        parent[static_cast<size_t>(i)] = static_cast<int>(random.Int(std::max(0, i - 4), i - 1));
        refs[static_cast<size_t>(parent[static_cast<size_t>(i)])].push_back(i);
    }
    for (int i = 0; i < n; ++i) {
        auto& mine = refs[static_cast<size_t>(i)];
        const int extra = static_cast<int>(random.Int(0, 6));
        for (int k = 0; k < extra; ++k) {
            switch (random.Int(0, 6)) {
                case 0:
                    mine.push_back(i);
                    break;
                case 1:
                case 2: {
                    // An ancestor one to four levels up.
                    int up = i;
                    for (int64_t levels = random.Int(1, 4); levels > 0 && up != 0; --levels)
                        up = parent[static_cast<size_t>(up)];
                    mine.push_back(up);
                    break;
                }
                case 3:
                    if (!mine.empty())
                        mine.push_back(mine[static_cast<size_t>(random.Int(0, static_cast<int64_t>(mine.size()) - 1))]);
                    break;
                case 4:
                    if (withForeign) {
                        mine.push_back(-1);
                        break;
                    }
                    [[fallthrough]];
                default:
                    mine.push_back(static_cast<int>(random.Int(0, n - 1)));
                    break;
            }
            if (mine.size() > 1)
                std::swap(mine[static_cast<size_t>(random.Int(0, static_cast<int64_t>(mine.size()) - 1))], mine.back());
        }
    }
    return refs;
}

TEST_F(ContainerWriteSpeedPathTest, SeededGraphsGiveTheSameBytesWhenEveryReferenceIsChecked) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        for (const bool withForeign : {false, true}) {
            for (const bool loose : {false, true}) {
                if (loose && !withForeign)
                    continue;
                const std::vector<std::vector<int>> refs = RandomGraph(seed, withForeign);
                const Written plain = WriteGraph(refs, loose, 0, 0);
                // A reference to something not persistent is written as null
                // and the write ends with 60.
                ASSERT_TRUE(plain.code == 1 || (withForeign && plain.code == err::kNotPersistable)) << "seed " << seed;
                ASSERT_GT(plain.bytes.size(), 12u) << "seed " << seed;
                struct Death {
                    const char* label;
                    int32_t walk;
                    int32_t write;
                };
                const Death deaths[] = {
                    {"before the walk", 1, 0},
                    {"half way through the walk", plain.walked / 2 + 1, 0},
                    {"at the last object of the walk", plain.walked, 0},
                    {"at the first stream write", 0, 1},
                    {"at the second stream write", 0, 2},
                };
                for (const Death& death : deaths) {
                    const Written checked = WriteGraph(refs, loose, death.walk, death.write);
                    ASSERT_EQ(checked.code, plain.code) << "seed " << seed << ", " << death.label;
                    ASSERT_EQ(checked.bytes, plain.bytes) << "seed " << seed << ", " << death.label;
                }
            }
        }
    }
}

TEST_F(ContainerWriteSpeedPathTest, ShapedGraphsGiveTheSameBytesWhenEveryReferenceIsChecked) {
    struct Case {
        const char* label;
        std::vector<std::vector<int>> refs;
    };
    std::vector<Case> cases;
    // Members that refer to their list, to the list above it and to the
    // root: every reference back lands on the top frames of the walk.
    {
        std::vector<std::vector<int>> refs(1 + 30 + 30 * 40);
        int next = 1;
        for (int g = 0; g < 30; ++g) {
            const int group = next++;
            refs[0].push_back(group);
            refs[static_cast<size_t>(group)].push_back(0);
            for (int k = 0; k < 40; ++k) {
                const int member = next++;
                refs[static_cast<size_t>(group)].push_back(member);
                refs[static_cast<size_t>(member)] = {group, 0, member, group};
            }
        }
        cases.push_back({"groups of members referring back", refs});
    }
    // Past the short numbers, each node also referring to the root.
    {
        std::vector<std::vector<int>> refs(70000);
        for (int i = 1; i < 70000; ++i) {
            refs[static_cast<size_t>((i - 1) / 8)].push_back(i);
            refs[static_cast<size_t>(i)].push_back(0);
        }
        cases.push_back({"numbers past the short form", refs});
    }
    for (const Case& c : cases) {
        const Written plain = WriteGraph(c.refs, false, 0, 0);
        ASSERT_EQ(plain.code, 1) << c.label;
        for (const auto& [walk, write] : {std::pair{1, 0}, std::pair{plain.walked / 2, 0}, std::pair{0, 3}}) {
            const Written checked = WriteGraph(c.refs, false, walk, write);
            ASSERT_EQ(checked.code, plain.code) << c.label;
            ASSERT_EQ(checked.bytes, plain.bytes) << c.label << ", death at " << walk << "/" << write;
        }
    }
}

// A root list of groups, each a list of leaves (empty lists). The test holds
// every object but the victim, which its one list alone holds, so that
// taking it out of that list ends it.
struct VictimTree {
    OPtr<MList> root;
    std::vector<OPtr<MList>> held;
    MList* victim = nullptr;
    MList* victimList = nullptr;

    VictimTree(uint64_t seed, int32_t maxLeaves, bool groupDies) {
        test::SplitMix random(seed);
        root = NewMList();
        const auto groups = static_cast<int>(random.Int(2, 12));
        const auto victimGroup = static_cast<int>(random.Int(0, groups - 1));
        for (int g = 0; g < groups; ++g) {
            OPtr<MList> group = NewMList();
            root->Append(group.get());
            const auto leaves = static_cast<int>(random.Int(1, maxLeaves / groups));
            // The group's first, last or a middle leaf.
            const int victimLeaf = static_cast<int>(random.Int(0, 2)) == 0   ? 0
                                   : static_cast<int>(random.Int(0, 1)) == 0 ? leaves - 1
                                                                              : static_cast<int>(random.Int(0, leaves - 1));
            for (int k = 0; k < leaves; ++k) {
                OPtr<MList> leaf = NewMList();
                group->Append(leaf.get());
                if (!groupDies && g == victimGroup && k == victimLeaf) {
                    victim = leaf.get();
                    victimList = group.get();
                } else {
                    held.push_back(leaf);
                }
            }
            if (groupDies && g == victimGroup) {
                victim = group.get();
                victimList = root.get();
            } else {
                held.push_back(group);
            }
        }
    }
    VictimTree(const VictimTree&) = delete;
    VictimTree& operator=(const VictimTree&) = delete;
    ~VictimTree() {
        for (OPtr<MList>& list : held)
            list->RemoveAll();
        root->RemoveAll();
    }
};

// The write of a victim tree whose victim is ended at the n-th substitute
// query of the walk or the n-th write of the stream.
struct VictimWrite {
    int32_t code = 0;
    int32_t calls = 0;
    // The victim was listed, its record not written yet, and it died at once.
    bool diedListedBeforeItsRecord = false;
};

VictimWrite WriteVictimTree(uint64_t seed, int32_t maxLeaves, bool groupDies, int32_t walkAt, int32_t writeAt) {
    VictimTree tree(seed, maxLeaves, groupDies);
    VictimWrite out;
    bool inRecords = false;
    const auto end = [&] {
        const MList* victim = tree.victim;
        // Listed: numbered by the walk; its record not written: still linked
        // to the next object listed (the records pass clears the link).
        const bool pending = inRecords ? victim->GetFilerLink() != nullptr : victim->GetFileIndex() != 0;
        tree.victimList->Remove(tree.victim);
        out.diedListedBeforeItsRecord = pending && !Runtime::Get().IsLiveObject(victim);
    };
    CPtr<DyingWalkFiler> filer = new DyingWalkFiler(walkAt, end);
    filer->SetMagic("KVX5");
    OPtr<DyingWriteStream> stream = new DyingWriteStream(writeAt, [&] {
        inRecords = true;
        end();
    });
    out.code = CodeOf([&] { filer->Write(tree.root.get(), stream.get()); });
    out.calls = walkAt > 0 ? filer->Calls() : stream->Calls();
    EXPECT_EQ(tree.root->GetFilerLink(), nullptr);
    for (const OPtr<MList>& list : tree.held)
        EXPECT_EQ(list->GetFilerLink(), nullptr);
    return out;
}

// A listed object is kept alive by the document alone until its record is
// written. When it dies in between (here taken out of its list by a
// substitute query of the walk or a write of the stream), the write stops
// with 74 instead of reading it; a death before it was listed leaves it out,
// one after its record leaves a reference to it that is not persistent.
TEST_F(ContainerWriteSpeedPathTest, AListedObjectThatDiesBeforeItsRecordStopsTheWrite) {
    struct Sweep {
        const char* label;
        bool inRecords;
        int32_t maxLeaves;
    };
    const Sweep sweeps[] = {
        {"in the walk", false, 200},
        // Enough records for several of the filer's buffers.
        {"in the records", true, 12000},
    };
    for (const Sweep& sweep : sweeps) {
        int32_t stopped = 0;
        for (uint64_t seed = 1; seed <= 8; ++seed) {
            for (const bool groupDies : {false, true}) {
                const VictimWrite plain = WriteVictimTree(seed, sweep.maxLeaves, groupDies, sweep.inRecords ? 0 : 1 << 30,
                                                          sweep.inRecords ? 1 << 30 : 0);
                ASSERT_EQ(plain.code, 1) << sweep.label << ", seed " << seed;
                for (int32_t n = 1; n <= plain.calls; ++n) {
                    const VictimWrite w = WriteVictimTree(seed, sweep.maxLeaves, groupDies, sweep.inRecords ? 0 : n,
                                                          sweep.inRecords ? n : 0);
                    ASSERT_TRUE(w.code == 1 || w.code == err::kWriteFailed || w.code == err::kNotPersistable)
                        << sweep.label << ", seed " << seed << ", at " << n << ": " << w.code;
                    if (w.diedListedBeforeItsRecord) {
                        ASSERT_EQ(w.code, err::kWriteFailed) << sweep.label << ", seed " << seed << ", at " << n;
                        ++stopped;
                    }
                }
            }
        }
        EXPECT_GT(stopped, 0) << sweep.label;
    }
}

// The edges the records of a written graph hold, as the depth check takes
// them: each listed node's members in order, by the numbers the write gave
// them (a member that is not persistent is stored as null, no edge).
struct WrittenEdges {
    std::vector<uint32_t> starts;
    std::vector<uint32_t> edges;
};

WrittenEdges EdgesOf(const testing::RefGraph& graph) {
    std::vector<const MList*> byNumber;
    for (const OPtr<MList>& node : graph.nodes)
        if (const int32_t number = node->GetFileIndex(); number > 0) {
            if (byNumber.size() < static_cast<size_t>(number))
                byNumber.resize(static_cast<size_t>(number), nullptr);
            byNumber[static_cast<size_t>(number - 1)] = node.get();
        }
    WrittenEdges out;
    for (const MList* node : byNumber) {
        out.starts.push_back(static_cast<uint32_t>(out.edges.size()));
        if (!node)
            continue;
        for (int32_t i = 0; i < node->Count(); ++i)
            if (const auto* member = ObjectCast<MList>(node->At(i)); member && member->GetFileIndex() > 0)
                out.edges.push_back(static_cast<uint32_t>(member->GetFileIndex() - 1));
    }
    out.starts.push_back(static_cast<uint32_t>(out.edges.size()));
    return out;
}

// The writer skips the depth check where its collecting walk's tree bounds
// every chain of references already. The bound must hold on every graph:
// seeded graphs (references to the node itself, to ancestors one to four
// levels up, repeated, to nodes anywhere), trees whose nodes refer back to
// their parents, and a list whose members each refer to the one before,
// whose chain runs across the tree; the depth check's own walk, given the
// bound as its limit, must pass on each.
TEST_F(ContainerWriteSpeedPathTest, TheWalksBoundOnReferenceChainsHolds) {
    struct Shape {
        std::string label;
        std::vector<std::vector<int>> refs;
    };
    std::vector<Shape> shapes;
    for (uint64_t seed = 1; seed <= 60; ++seed)
        shapes.push_back({"seed " + std::to_string(seed), RandomGraph(seed, seed % 3 == 0)});
    // Shallow seeded trees (as drawings are) whose nodes also refer to
    // their parent, to ancestors farther up, to themselves, and now and then
    // to any node: chains through the references across the tree.
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        test::SplitMix random(seed * 7919);
        const int n = static_cast<int>(random.Int(20, 2500));
        std::vector<std::vector<int>> refs(static_cast<size_t>(n));
        std::vector<int> parent(static_cast<size_t>(n), 0);
        std::vector<int> depth(static_cast<size_t>(n), 0);
        const int64_t across = random.Int(0, 40);
        for (int i = 1; i < n; ++i) {
            int p = static_cast<int>(random.Int(0, i - 1));
            while (depth[static_cast<size_t>(p)] >= 5)
                p = parent[static_cast<size_t>(p)];
            parent[static_cast<size_t>(i)] = p;
            depth[static_cast<size_t>(i)] = depth[static_cast<size_t>(p)] + 1;
            refs[static_cast<size_t>(p)].push_back(i);
        }
        for (int i = 1; i < n; ++i) {
            auto& mine = refs[static_cast<size_t>(i)];
            switch (random.Int(0, 29)) {
                case 0:
                    break;
                case 1:
                    mine.push_back(i);
                    break;
                case 2: {
                    int up = parent[static_cast<size_t>(i)];
                    for (int64_t levels = random.Int(0, 4); levels > 0 && up != 0; --levels)
                        up = parent[static_cast<size_t>(up)];
                    mine.push_back(up);
                    break;
                }
                default:
                    mine.insert(mine.begin(), parent[static_cast<size_t>(i)]);
                    break;
            }
            if (random.Int(0, 999) < across)
                mine.push_back(static_cast<int>(random.Int(0, n - 1)));
        }
        shapes.push_back({"shallow seed " + std::to_string(seed), refs});
    }
    for (const int width : {1, 3, 40}) {
        std::vector<std::vector<int>> refs(1);
        for (int i = 1; i < 4000; ++i) {
            const int parent = (i - 1) / width;
            refs[static_cast<size_t>(parent)].push_back(i);
            refs.push_back({parent});
        }
        shapes.push_back({"tree of width " + std::to_string(width) + " referring back", refs});
    }
    for (const int n : {50, 3000}) {
        std::vector<std::vector<int>> refs(static_cast<size_t>(n) + 1);
        for (int i = 1; i <= n; ++i) {
            refs[0].push_back(i);
            if (i > 1)
                refs[static_cast<size_t>(i)].push_back(i - 1);
        }
        shapes.push_back({"members each referring to the one before, " + std::to_string(n), refs});
    }
    int bounded = 0;
    for (const Shape& shape : shapes) {
        testing::RefGraph graph(shape.refs, false);
        CPtr<Filer> filer = new Filer();
        filer->SetMagic("KVX5");
        OPtr<MemoryTestStream> stream = new MemoryTestStream();
        const int32_t code = CodeOf([&] { filer->Write(graph.nodes[0].get(), stream.get()); });
        ASSERT_TRUE(code == 1 || code == err::kNotPersistable || code == err::kWriteFailed) << shape.label;
        const uint64_t bound = filer->LastChainBoundForTesting();
        if (bound == UINT64_MAX || code == err::kWriteFailed)
            continue;
        const WrittenEdges written = EdgesOf(graph);
        const auto limit = static_cast<int32_t>(std::min<uint64_t>(bound, INT32_MAX));
        EXPECT_TRUE(ReferenceChainsWithinLimit(written.starts, written.edges, limit))
            << shape.label << ": bound " << bound;
        if (bound <= static_cast<uint64_t>(kMaxReferenceDepth))
            ++bounded;
    }
    // Many of these writes were spared the check's walk.
    EXPECT_GE(bounded, 12);
    // A chain across the tree deeper than the reader takes: its bound does
    // not spare the walk, and the write stops.
    std::vector<std::vector<int>> deep(static_cast<size_t>(kMaxReferenceDepth) + 2);
    for (int i = 1; i <= kMaxReferenceDepth + 1; ++i) {
        deep[0].push_back(i);
        if (i > 1)
            deep[static_cast<size_t>(i)].push_back(i - 1);
    }
    testing::RefGraph graph(deep, false);
    CPtr<Filer> filer = new Filer();
    filer->SetMagic("KVX5");
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    EXPECT_EQ(CodeOf([&] { filer->Write(graph.nodes[0].get(), stream.get()); }), err::kWriteFailed);
    EXPECT_GT(filer->LastChainBoundForTesting(), static_cast<uint64_t>(kMaxReferenceDepth));
}

}  // namespace write_speed_path_test
}  // namespace iw
