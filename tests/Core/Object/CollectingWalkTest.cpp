// The collecting pass of the container writer walks the graph depth first:
// each object's references are gathered from its fields, walked in field
// order, and the object is listed after them. The walk takes shortcuts of
// its own: two references handed over in one call (ObjectRefPair) are
// taken as the two ObjectRef calls would take them, and the one reference
// of an object that has no other is entered at once instead of on the
// walk's next turn. Here seeded graphs of test objects hold both against
// the plain forms: the pair against its two calls one by one (with members
// that are nulls, objects on the walk or listed, objects the registry does
// not know, objects that are not persistent and objects only the member
// holds), and the whole walk against a plain recursive walk of the same
// graph (the listing, and each object's references met in field order).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/PropLst.h"
#include "support/GenerationSaves.h"
#include "support/SplitMix.h"

namespace iw {
namespace collecting_walk_test {

class CollectingWalkTest : public testing::WriterSwitchesTest {};

// Whether the test objects hand their two references over in one pair call
// or in two ObjectRef calls.
bool gTakesPairs = true;

// A persistent test object: two references (the first owned when
// ownsFirst, the second when ownsSecond), taken as an element takes its
// property list and parent, then weak references to its children one at a
// time. Its class has no lister, so the walk takes its fields.
class PairedNode final : public Fileable {
    IW_OBJECT_CLASS(PairedNode, classid::kFileable)
public:
    Object* first = nullptr;
    Object* second = nullptr;
    bool ownsFirst = false;
    bool ownsSecond = false;
    std::vector<Object*> children;

    ~PairedNode() override { Clear(); }

    void FileFields(NoteableStream& stream) override {
        if (gTakesPairs) {
            Object* a = first;
            Object* b = second;
            if (stream.ObjectRefPair(&a, ownsFirst, &b, ownsSecond) == 2) {
                second = b;
            } else {
                first = a;
                b = second;
                stream.ObjectRef(&b, ownsSecond);
                second = b;
            }
        } else {
            Object* a = first;
            stream.ObjectRef(&a, ownsFirst);
            first = a;
            Object* b = second;
            stream.ObjectRef(&b, ownsSecond);
            second = b;
        }
        for (Object*& child : children) {
            Object* c = child;
            stream.ObjectRef(&c, false);
            child = c;
        }
    }

    // Drops every reference, releasing the owned ones.
    void Clear() {
        if (ownsFirst && first)
            first->Release();
        if (ownsSecond && second)
            second->Release();
        first = second = nullptr;
        children.clear();
    }
};

// A seeded graph: a tree of nodes (each node's children listed in it, a
// parent a few nodes before its children, now and then one long chain or one
// wide node), whose pair members are seeded among null, the node's parent
// or grandparent (on top of the walk when the node is walked), the node
// itself, any node, and, when strays are asked for, a node the registry no
// longer knows and a file (not persistent) held from outside or only by the
// member.
class SeededNodes {
public:
    SeededNodes(uint64_t seed, bool strays) {
        test::SplitMix random(seed);
        const auto n = static_cast<int32_t>(random.Int(8, 160));
        const int64_t shape = random.Int(0, 5);
        for (int32_t i = 0; i < n; ++i)
            nodes_.push_back(OPtr<PairedNode>(NewObject<PairedNode>()));
        std::vector<int32_t> parents(static_cast<size_t>(n), -1);
        for (int32_t i = 1; i < n; ++i) {
            // A chain deeper than the walk's first frames, a node wider than
            // the first room for gathered references, a chain that ends in
            // such a node (the room grows under the chain's frames), or a
            // bushy tree.
            const int32_t parent = shape == 0   ? i - 1
                                   : shape == 1 ? 0
                                   : shape == 2 ? std::min(i - 1, n / 2)
                                                : static_cast<int32_t>(random.Int(std::max(0, i - 4), i - 1));
            parents[static_cast<size_t>(i)] = parent;
            nodes_[static_cast<size_t>(parent)]->children.push_back(nodes_[static_cast<size_t>(i)].get());
        }
        for (int32_t i = 0; i < n; ++i) {
            PairedNode& node = *nodes_[static_cast<size_t>(i)];
            const int32_t parent = parents[static_cast<size_t>(i)];
            const int32_t grandparent = parent >= 0 ? parents[static_cast<size_t>(parent)] : -1;
            for (Object** member : {&node.first, &node.second}) {
                const bool owned = random.Int(0, 1) == 1;
                Object* target = nullptr;
                switch (random.Int(0, strays ? 7 : 5)) {
                    case 0:
                        break;
                    case 1:
                        target = parent >= 0 ? nodes_[static_cast<size_t>(parent)].get() : nullptr;
                        break;
                    case 2:
                        target = grandparent >= 0 ? nodes_[static_cast<size_t>(grandparent)].get() : nullptr;
                        break;
                    case 3:
                        target = &node;
                        break;
                    case 6: {
                        // Kept alive here, but no longer known to the
                        // registry: to the writer a dangling member.
                        PairedNode* stranger = NewObject<PairedNode>();
                        RetainObj(stranger);
                        strangers_.push_back(stranger);
                        Runtime::Get().NoteObjectDied(stranger);
                        target = stranger;
                        break;
                    }
                    case 7: {
                        OPtr<MFile> file(NewMFile("seeded", nullptr));
                        if (random.Int(0, 1) == 0)
                            held_.push_back(file);
                        target = file.get();
                        if (owned)
                            RetainObj(target);
                        *member = target;
                        (member == &node.first ? node.ownsFirst : node.ownsSecond) = owned;
                        continue;
                    }
                    default:
                        target = nodes_[static_cast<size_t>(random.Int(0, n - 1))].get();
                        break;
                }
                // A node or a stranger is owned only now and then, so that
                // rings of owned references stay rare; Clear breaks them.
                const bool owns = owned && target && random.Int(0, 2) == 0;
                if (owns)
                    RetainObj(target);
                *member = target;
                (member == &node.first ? node.ownsFirst : node.ownsSecond) = owns;
            }
        }
    }
    SeededNodes(const SeededNodes&) = delete;
    SeededNodes& operator=(const SeededNodes&) = delete;
    ~SeededNodes() {
        // The registry knows the strangers again; a member the writer
        // cleared gave up its reference as it released it, or took the
        // stranger for dead and released nothing.
        for (PairedNode* stranger : strangers_)
            Runtime::Get().NoteObjectBorn(stranger);
        for (OPtr<PairedNode>& node : nodes_)
            node->Clear();
        for (PairedNode* stranger : strangers_)
            while (stranger->GetRefCount() > 1)
                stranger->Release();
        for (PairedNode* stranger : strangers_)
            ReleaseObj(stranger);
    }

    PairedNode* Root() const { return nodes_[0].get(); }
    const std::vector<OPtr<PairedNode>>& Nodes() const { return nodes_; }
    // A node by its index, a file held here by 100000 and its index, a
    // stranger by 200000 and its index, null as -1, anything else as -2.
    int64_t IndexOf(const Object* object) const {
        if (!object)
            return -1;
        for (size_t j = 0; j < nodes_.size(); ++j)
            if (nodes_[j].get() == object)
                return static_cast<int64_t>(j);
        for (size_t j = 0; j < held_.size(); ++j)
            if (held_[j].get() == object)
                return 100000 + static_cast<int64_t>(j);
        for (size_t j = 0; j < strangers_.size(); ++j)
            if (strangers_[j] == object)
                return 200000 + static_cast<int64_t>(j);
        return -2;
    }
    // Every node's members and reference count, and the count of each file
    // held here, as they stand.
    std::vector<int64_t> Contents() const {
        std::vector<int64_t> out;
        for (const OPtr<PairedNode>& node : nodes_) {
            out.insert(out.end(), {IndexOf(node->first), IndexOf(node->second), node->GetRefCount()});
            for (const Object* child : node->children)
                out.push_back(IndexOf(child));
        }
        for (const OPtr<MFile>& file : held_)
            out.push_back(file->GetRefCount());
        return out;
    }

private:
    std::vector<OPtr<PairedNode>> nodes_;
    std::vector<OPtr<MFile>> held_;
    std::vector<PairedNode*> strangers_;
};

// What the collecting pass made of a fresh seeded graph: the listing with
// each object's references met (as the graph's indices), their count, the
// error flag and the graph afterwards (and before).
struct Collected {
    std::vector<int64_t> listed;
    std::vector<std::vector<int64_t>> met;
    size_t referenceCount = 0;
    bool errorFlag = false;
    std::vector<int64_t> contents;
    std::vector<int64_t> contentsBefore;
    friend bool operator==(const Collected&, const Collected&) = default;
};

Collected CollectSeeded(uint64_t seed, bool strays, bool pairs) {
    gTakesPairs = pairs;
    SeededNodes nodes(seed, strays);
    Collected out;
    out.contentsBefore = nodes.Contents();
    CPtr<Filer> filer = new Filer();
    filer->SetMagic("KVX5");
    {
        NoteableReferenceWrapper collector(*filer);
        collector.Collect(nodes.Root());
        const std::span<Object* const> met = collector.MetReferences();
        for (const ListedObject& entry : collector.Listed()) {
            out.listed.push_back(nodes.IndexOf(entry.object));
            std::vector<int64_t>& own = out.met.emplace_back();
            for (uint32_t k = entry.metBegin; k < entry.metEnd; ++k)
                own.push_back(nodes.IndexOf(met[k]));
        }
        out.referenceCount = collector.ReferenceCount();
    }
    out.errorFlag = filer->GetErrorFlag();
    out.contents = nodes.Contents();
    gTakesPairs = true;
    return out;
}

// The pair call takes its two members as the two ObjectRef calls take them:
// on seeded graphs both list the same objects in the same order, meet the
// same references, count them alike, clear the same members (releasing the
// owned ones) and end with the same error flag.
TEST_F(CollectingWalkTest, APairOfReferencesIsTakenAsItsTwoCallsOneByOne) {
    int flagged = 0;
    size_t listed = 0;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        for (const bool strays : {false, true}) {
            const Collected single = CollectSeeded(seed, strays, false);
            const Collected paired = CollectSeeded(seed, strays, true);
            const std::string what = "seed " + std::to_string(seed) + (strays ? ", strays" : "");
            EXPECT_EQ(paired.listed, single.listed) << what;
            EXPECT_EQ(paired.met, single.met) << what;
            EXPECT_EQ(paired.referenceCount, single.referenceCount) << what;
            EXPECT_EQ(paired.errorFlag, single.errorFlag) << what;
            EXPECT_EQ(paired.contents, single.contents) << what;
            EXPECT_FALSE(single.errorFlag && !strays) << what;
            flagged += single.errorFlag;
            listed += single.listed.size();
        }
    }
    // The seeds reach the cases that matter.
    EXPECT_GT(flagged, 20);
    EXPECT_GT(listed, 2000u);
}

// A plain recursive walk of a graph of valid objects: each object's
// references in field order (all of them met), those neither listed nor on
// the walk gathered, each gathered one walked in turn, the object listed
// after them.
class PlainWalk {
public:
    explicit PlainWalk(const SeededNodes& nodes) : nodes_(nodes) {}
    void Enter(PairedNode* node) {
        if (state_[node] != kNone)
            return;
        state_[node] = kOnWalk;
        std::vector<int64_t> own;
        std::vector<PairedNode*> gathered;
        std::vector<Object*> references{node->first, node->second};
        references.insert(references.end(), node->children.begin(), node->children.end());
        for (Object* reference : references) {
            if (!reference)
                continue;
            own.push_back(nodes_.IndexOf(reference));
            auto* target = static_cast<PairedNode*>(reference);
            if (state_[target] == kNone)
                gathered.push_back(target);
        }
        for (PairedNode* target : gathered)
            Enter(target);
        state_[node] = kListed;
        listed.push_back(nodes_.IndexOf(node));
        met.push_back(own);
    }
    std::vector<int64_t> listed;
    std::vector<std::vector<int64_t>> met;

private:
    enum State { kNone, kOnWalk, kListed };
    const SeededNodes& nodes_;
    std::map<const PairedNode*, State> state_;
};

// The walk with its shortcuts (a frame's single reference entered at once,
// the pair call, the objects near the top of the walk taken without the
// registry) lists and meets what the plain recursive walk does, on trees
// with chains of single children, chains deeper than the walk's first
// frames and nodes wider than the first room for gathered references; and
// it leaves the graph as it found it, every hold given up.
TEST_F(CollectingWalkTest, TheWalkListsWhatAPlainRecursiveWalkLists) {
    size_t singles = 0;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        for (const bool pairs : {true, false}) {
            const Collected walked = CollectSeeded(seed, false, pairs);
            gTakesPairs = pairs;
            SeededNodes nodes(seed, false);
            PlainWalk plain(nodes);
            plain.Enter(nodes.Root());
            gTakesPairs = true;
            const std::string what = "seed " + std::to_string(seed) + (pairs ? ", pairs" : ", one by one");
            EXPECT_EQ(walked.listed, plain.listed) << what;
            EXPECT_EQ(walked.met, plain.met) << what;
            size_t total = 0;
            for (const std::vector<int64_t>& own : plain.met)
                total += own.size();
            EXPECT_EQ(walked.referenceCount, total) << what;
            EXPECT_FALSE(walked.errorFlag) << what;
            // Every hold the walk took on a gathered reference is given up.
            EXPECT_EQ(walked.contents, walked.contentsBefore) << what;
            for (const OPtr<PairedNode>& node : nodes.Nodes())
                singles += node->children.size() == 1;
        }
    }
    EXPECT_GT(singles, 500u);
}

// Outside an object's fields the first member of a pair starts a walk of
// its own, which may change anything: the pair stops after it, and the
// caller hands the second over alone.
TEST_F(CollectingWalkTest, OutsideAWalkAPairTakesItsFirstMemberAlone) {
    SeededNodes nodes(7, false);
    CPtr<Filer> filer = new Filer();
    filer->SetMagic("KVX5");
    std::vector<const Object*> alone;
    {
        NoteableReferenceWrapper collector(*filer);
        collector.Collect(nodes.Root());
        for (const ListedObject& entry : collector.Listed())
            alone.push_back(entry.object);
    }
    NoteableReferenceWrapper collector(*filer);
    Object* first = nodes.Root();
    Object* second = nodes.Nodes().back().get();
    EXPECT_EQ(collector.ObjectRefPair(&first, false, &second, false), 1);
    std::vector<const Object*> listed;
    for (const ListedObject& entry : collector.Listed())
        listed.push_back(entry.object);
    EXPECT_EQ(listed, alone);
    EXPECT_EQ(first, nodes.Root());
    // Two null members take nothing in either case.
    Object* none = nullptr;
    Object* nothing = nullptr;
    EXPECT_EQ(collector.ObjectRefPair(&none, true, &nothing, false), 2);
}

// A pass that clears every member it is given, releasing an owned one (as
// the collecting pass clears one that is no live persistent object), and
// records the calls.
class ClearingPass final : public ReferenceOnlyPass<NoteableStream> {
public:
    void ObjectRef(Object** member, bool retain) override {
        calls.emplace_back(*member, retain);
        if (retain && *member)
            (*member)->Release();
        *member = nullptr;
    }
    int32_t GetVersion() const override { return 5; }
    std::vector<std::pair<Object*, bool>> calls;
};

// The listers that hand two references over in one call stop after a first
// member the pass changed, as the pair's contract asks, and hand the second
// over again as its member is then: the calls are those of the field walk,
// and an element's property list is cleared before its parent is taken.
TEST_F(CollectingWalkTest, ListersHandTheSecondReferenceOverAgainWhenThePassClearsTheFirst) {
    OPtr<StylePropLst> style(NewStylePropLst(nullptr));
    OPtr<ElemPropLst> list(NewElemPropLst());
    list->SetParent(style.get());
    ClearingPass walked;
    list->FileFields(walked);
    list->FileElements(walked);
    ClearingPass listed;
    GetReferenceLister(ElemPropLst::kClassId)(*list, listed);
    EXPECT_EQ(listed.calls, walked.calls);
    ASSERT_GE(listed.calls.size(), 2u);
    EXPECT_EQ(listed.calls[0].first, static_cast<Object*>(style.get()));
    EXPECT_EQ(listed.calls[1].first, nullptr);

    OPtr<Path> path(NewPath());
    OPtr<ElemPropLst> attrs(NewElemPropLst());
    path->SetAttrList(attrs.get());
    ClearingPass pathListed;
    GetReferenceLister(Path::kClassId)(*path, pathListed);
    ASSERT_EQ(pathListed.calls.size(), 2u);
    EXPECT_EQ(pathListed.calls[0], std::make_pair(static_cast<Object*>(attrs.get()), true));
    EXPECT_EQ(path->GetAttrList(), nullptr);
    EXPECT_EQ(pathListed.calls[1], std::make_pair(static_cast<Object*>(nullptr), false));
}

}  // namespace collecting_walk_test
}  // namespace iw
