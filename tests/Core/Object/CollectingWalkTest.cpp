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

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/ReferenceListing.h"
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

// --- Holds taken lazily

// A test object whose field walk has side effects (its class has no
// lister): it hands over an owned member and weak references, then, as
// seeded, releases the owned member (gathered, not yet walked) and runs an
// effect of the harness's (dropping the harness's hold on objects, perhaps
// the last reference to one gathered and not yet walked).
class EffectNode final : public Fileable {
    IW_OBJECT_CLASS(EffectNode, classid::kFileable)
public:
    Object* owned = nullptr;
    std::vector<Object*> refs;
    bool releaseOwned = false;
    std::function<void()> effect;

    ~EffectNode() override { ReleaseObj(std::exchange(owned, nullptr)); }

    void FileFields(NoteableStream& stream) override {
        Object* o = owned;
        stream.ObjectRef(&o, true);
        owned = o;
        for (Object*& ref : refs) {
            Object* c = ref;
            stream.ObjectRef(&c, false);
            ref = c;
        }
        if (releaseOwned)
            ReleaseObj(std::exchange(owned, nullptr));
        if (effect)
            effect();
    }
};

// An object that is not persistent, held only by a property list's entry:
// the walk releases it as it refuses the entry, or the list as it drops its
// memory-only entry; its end runs an effect of the harness's (observing
// the reference counts).
class EndObserver final : public Object {
public:
    std::function<void()> onEnd;
    ~EndObserver() override {
        if (onEnd)
            onEnd();
    }
};

// A filer whose quick substitute answer is armed for the classes of the
// quiet listers (paths, element property lists, member lists) and whose
// WriteSubstitute, reached by every other query and every
// kQuickSubstituteRun-th, runs an effect of the harness's (observing
// reference counts, dropping holds, starting a walk of its own).
class EffectFiler final : public Filer {
public:
    std::array<uint8_t, kClassTableSize> selfByRow{};
    std::function<void(Object*)> onQuery;

    void Arm(int32_t stepsBefore) {
        ArmQuickSubstitute(selfByRow.data());
        substituteSteps_ = stepsBefore;
    }
    Object* WriteSubstitute(Object* object) override {
        ++substituteSteps_;
        if (onQuery)
            onQuery(object);
        return object;
    }
};

// A seeded graph of paths (each with an element property list, some with
// entries, among them the memory-only one a list drops as it lists its
// references), bare element property lists with entries, member lists and
// effect nodes. Owned references (members, entries, an effect node's owned
// member) run from each object to later ones only, so that no ring forms;
// weak ones (a path's parent, an effect node's references) to any object.
// The harness holds every object but the property lists once, and the
// effects drop some of those holds while the walk runs.
class SeededEffects {
public:
    SeededEffects(uint64_t seed, EffectFiler& filer, NoteableReferenceWrapper*& collector)
        : random_(seed), filer_(filer), collector_(collector) {
        const auto n = static_cast<int32_t>(random_.Int(12, 90));
        MName* lens = MNameIntern("OriginalLens");
        MName* other = MNameIntern("CollectingWalkTest");
        for (int32_t i = 0; i < n; ++i) {
            const int64_t kind = i == 0 ? 2 : random_.Int(0, 4);
            Object* object = nullptr;
            if (kind == 0) {
                Path* path = NewPath();
                ElemPropLst* attrs = NewElemPropLst();
                path->SetAttrList(attrs);
                lists_.push_back(attrs);
                object = path;
            } else if (kind == 1) {
                object = NewMList();
            } else if (kind == 2) {
                object = NewObject<EffectNode>();
            } else if (kind == 3) {
                object = NewElemPropLst();
            } else {
                object = NewStylePropLst(nullptr);
                styles_.push_back(static_cast<int32_t>(i));
            }
            RetainObj(object);
            objects_.push_back(object);
            held_.push_back(true);
        }
        lists_.insert(lists_.begin(), objects_.begin(), objects_.end());
        const auto any = [&] { return objects_[static_cast<size_t>(random_.Int(0, n - 1))]; };
        const auto later = [&](int32_t i) -> Object* {
            return i + 1 < n ? objects_[static_cast<size_t>(random_.Int(i + 1, n - 1))] : nullptr;
        };
        for (int32_t i = 0; i < n; ++i) {
            Object* object = objects_[static_cast<size_t>(i)];
            if (auto* path = ObjectCast<Path>(object)) {
                if (random_.Int(0, 2) != 0)
                    path->SetParent(any());
                FillList(static_cast<ElemPropLst*>(path->GetAttrList()), i, lens, other, later);
            } else if (auto* list = ObjectCast<ElemPropLst>(object)) {
                FillList(list, i, lens, other, later);
            } else if (auto* members = ObjectCast<MList>(object)) {
                for (int64_t k = random_.Int(0, 6); k > 0; --k)
                    if (Object* member = later(i))
                        members->Append(member);
            } else if (auto* node = dynamic_cast<EffectNode*>(object)) {
                node->owned = RetainObj(later(i));
                node->releaseOwned = random_.Int(0, 2) == 0;
                // The root lists the key of the entries early, so that the
                // lists after it do not gather it.
                if (i == 0)
                    node->refs.push_back(other);
                for (int64_t k = random_.Int(1, 6); k > 0; --k)
                    node->refs.push_back(any());
                if (random_.Int(0, 1) == 0)
                    node->effect = [this] { Effect(false); };
            }
        }
        filer_.selfByRow[static_cast<size_t>(Path::kClassId)] = 1;
        filer_.selfByRow[static_cast<size_t>(ElemPropLst::kClassId)] = 1;
        filer_.selfByRow[static_cast<size_t>(MList::kClassId)] = 1;
        filer_.Arm(static_cast<int32_t>(random_.Int(0, 31)));
        filer_.onQuery = [this](Object* object) {
            seen.push_back(-3);
            seen.push_back(IndexOf(object));
            Effect(true);
        };
        seen = Counts();
    }
    SeededEffects(const SeededEffects&) = delete;
    SeededEffects& operator=(const SeededEffects&) = delete;
    ~SeededEffects() {
        filer_.onQuery = nullptr;
        walking_ = false;
        for (size_t i = 0; i < objects_.size(); ++i)
            if (held_[i])
                objects_[i]->Release();
    }

    Object* Root() const { return objects_[0]; }
    // An object of the graph by its index, -1 for null, -2 for any other.
    int64_t IndexOf(const Object* object) const {
        if (!object)
            return -1;
        for (size_t j = 0; j < lists_.size(); ++j)
            if (lists_[j] == object)
                return static_cast<int64_t>(j);
        return -2;
    }
    // The reference count of every object of the graph still live (-1 for
    // one that is not) and which holds the harness still keeps.
    std::vector<int64_t> Counts() const {
        std::vector<int64_t> out;
        for (const Object* object : lists_)
            out.push_back(Runtime::Get().IsLiveObject(object) ? object->GetRefCount() : -1);
        for (const bool held : held_)
            out.push_back(held ? 1 : 0);
        return out;
    }
    // What the effects saw and did, in order.
    std::vector<int64_t> seen;

private:
    // Entries, as seeded, under the memory-only key (dropped as the list
    // lists its references) and others, their values later objects or end
    // observers; and a style the list inherits from.
    void FillList(ElemPropLst* list, int32_t i, MName* lens, MName* other, const std::function<Object*(int32_t)>& later) {
        if (!styles_.empty() && random_.Int(0, 2) == 0)
            list->SetParent(objects_[static_cast<size_t>(styles_[static_cast<size_t>(
                random_.Int(0, static_cast<int64_t>(styles_.size()) - 1))])]);
        // A list that gathers its style, then an entry's later object.
        if (list->PropLst::GetParent() && random_.Int(0, 1) == 0) {
            if (Object* v = later(i))
                list->Set(other, v);
            return;
        }
        if (random_.Int(0, 1) != 0)
            return;
        const auto value = [&]() -> Object* {
            if (random_.Int(0, 2) != 0)
                return later(i);
            auto* observer = NewObject<EndObserver>();
            observer->onEnd = [this] {
                if (!walking_)
                    return;
                seen.push_back(-6);
                const std::vector<int64_t> counts = Counts();
                seen.insert(seen.end(), counts.begin(), counts.end());
            };
            return observer;
        };
        if (Object* v = value())
            list->Set(lens, v);
        if (random_.Int(0, 1) == 0)
            if (Object* v = value())
                list->Set(other, v);
    }
    // The reference counts as they stand; then, as seeded, the harness's
    // hold on an object neither listed nor on the walk is dropped when it is
    // the last reference to the object, which ends it (a gathered object is
    // held by the walk too, so is never dropped: a walk that failed to hold
    // one would drop it here, and its count differ or its memory be read
    // after its end), and, in a substitute query, a walk of its own is
    // started from such an object. (An object whose last reference is the
    // walk's ends when that hold is given up, after it was listed, which a
    // walk does not survive with holds taken either way.)
    void Effect(bool query) {
        const std::vector<int64_t> counts = Counts();
        seen.insert(seen.end(), counts.begin(), counts.end());
        const auto candidate = [&](bool last) -> int64_t {
            const auto j = static_cast<size_t>(random_.Int(1, static_cast<int64_t>(objects_.size()) - 1));
            if (!held_[j] || (last && objects_[j]->GetRefCount() != 1))
                return -1;
            const auto* f = static_cast<const Fileable*>(objects_[j]);
            if (f->GetFilerLink() != nullptr || f->GetFileIndex() != 0)
                return -1;
            return static_cast<int64_t>(j);
        };
        if (random_.Int(0, 2) != 0)
            if (const int64_t j = candidate(true); j >= 0) {
                held_[static_cast<size_t>(j)] = false;
                seen.push_back(-4);
                seen.push_back(j);
                objects_[static_cast<size_t>(j)]->Release();
            }
        // A style not met yet is written as null: a list inheriting from it
        // gathers it (held at once, as it has no quiet lister) and walks past
        // it with nothing run, then walks the entries it gathered after it,
        // not held, and gives up the holds of all of them.
        if (query && !styles_.empty() && random_.Int(0, 1) == 0) {
            const auto style = static_cast<size_t>(styles_[static_cast<size_t>(random_.Int(0, static_cast<int64_t>(styles_.size()) - 1))]);
            if (held_[style] && static_cast<const Fileable*>(objects_[style])->GetFilerLink() == nullptr &&
                static_cast<const Fileable*>(objects_[style])->GetFileIndex() == 0) {
                seen.push_back(-7);
                seen.push_back(static_cast<int64_t>(style));
                filer_.RegisterSubstitute(objects_[style], nullptr);
            }
        }
        if (query && collector_ && random_.Int(0, 3) == 0)
            if (const int64_t j = candidate(false); j >= 0) {
                seen.push_back(-5);
                seen.push_back(j);
                // Held while it is walked, as a writer's caller holds its
                // root.
                Object* start = objects_[static_cast<size_t>(j)];
                const OPtr<Object> root(start);
                collector_->ObjectRef(&start, false);
            }
    }

    test::SplitMix random_;
    bool walking_ = true;
    std::vector<int32_t> styles_;
    EffectFiler& filer_;
    NoteableReferenceWrapper*& collector_;
    // The objects the harness made and holds; the property lists of the
    // paths follow them in lists_, the indices of the graph.
    std::vector<Object*> objects_;
    std::vector<bool> held_;
    std::vector<Object*> lists_;
};

// What the collecting pass made of a fresh graph with effects: the listing
// with each object's references met, their count, the error flag, what the
// effects saw (the counts at every query and effect) and did, and the
// counts afterwards.
struct CollectedWithEffects {
    std::vector<int64_t> listed;
    std::vector<std::vector<int64_t>> met;
    size_t referenceCount = 0;
    bool errorFlag = false;
    std::vector<int64_t> seen;
    std::vector<int64_t> counts;
    size_t heldAtTheEnd = 0;
    uint64_t chainBound = 0;
    friend bool operator==(const CollectedWithEffects&, const CollectedWithEffects&) = default;
};

CollectedWithEffects CollectWithEffects(uint64_t seed, bool lazy, bool readers = true) {
    SetQuietListersEnabledForTesting(lazy);
    SetReferencePairReadersEnabledForTesting(readers);
    CPtr<EffectFiler> filer = new EffectFiler();
    filer->SetMagic("KVX5");
    NoteableReferenceWrapper* current = nullptr;
    CollectedWithEffects out;
    {
        SeededEffects graph(seed, *filer, current);
        {
            NoteableReferenceWrapper collector(*filer);
            current = &collector;
            collector.Collect(graph.Root());
            current = nullptr;
            const std::span<Object* const> met = collector.MetReferences();
            for (const ListedObject& entry : collector.Listed()) {
                out.listed.push_back(graph.IndexOf(entry.object));
                std::vector<int64_t>& own = out.met.emplace_back();
                for (uint32_t k = entry.metBegin; k < entry.metEnd; ++k)
                    own.push_back(graph.IndexOf(met[k]));
            }
            out.referenceCount = collector.ReferenceCount();
            out.chainBound = collector.ChainBound();
        }
        out.errorFlag = filer->GetErrorFlag();
        out.seen = graph.seen;
        out.counts = graph.Counts();
    }
    SetQuietListersEnabledForTesting(true);
    SetReferencePairReadersEnabledForTesting(true);
    return out;
}

// The quiet listers' walk takes its holds lazily: on seeded graphs whose
// field walks and substitute queries observe reference counts, release
// members not yet walked, drop the last reference to objects gathered and
// not yet walked and start walks of their own, it lists the same objects,
// meets the same references, flags the same error, shows every effect the
// same counts and leaves the same counts as the walk that holds every
// reference it gathers at once (the quiet listers switched off), every
// hold given up. ASan sees any object the lazy walk failed to hold.
TEST_F(CollectingWalkTest, LazyHoldsShowEveryEffectTheCountsOfHoldsTakenAtOnce) {
    size_t drops = 0;
    size_t nested = 0;
    size_t queries = 0;
    size_t ends = 0;
    size_t standIns = 0;
    for (uint64_t seed = 1; seed <= 150; ++seed) {
        const CollectedWithEffects atOnce = CollectWithEffects(seed, false);
        const CollectedWithEffects lazy = CollectWithEffects(seed, true);
        const std::string what = "seed " + std::to_string(seed);
        EXPECT_EQ(lazy.listed, atOnce.listed) << what;
        EXPECT_EQ(lazy.met, atOnce.met) << what;
        EXPECT_EQ(lazy.referenceCount, atOnce.referenceCount) << what;
        EXPECT_EQ(lazy.errorFlag, atOnce.errorFlag) << what;
        EXPECT_EQ(lazy.seen, atOnce.seen) << what;
        EXPECT_EQ(lazy.counts, atOnce.counts) << what;
        for (size_t k = 0; k + 1 < lazy.seen.size(); ++k) {
            drops += lazy.seen[k] == -4;
            nested += lazy.seen[k] == -5;
            queries += lazy.seen[k] == -3;
            ends += lazy.seen[k] == -6;
            standIns += lazy.seen[k] == -7;
        }
    }
    // The seeds reach the cases that matter.
    EXPECT_GT(drops, 100u);
    EXPECT_GT(nested, 20u);
    EXPECT_GT(queries, 300u);
    EXPECT_GT(ends, 100u);
    EXPECT_GT(standIns, 20u);
}

// A drawing's walk: paths with their property lists, in member lists and
// chained through their parents (each path's parent the path after it, not
// yet walked). The lazy walk leaves every count as it found it, and every
// progress report (a query in kQuickSubstituteRun) sees the counts the walk
// that holds at once shows it.
struct QuietWalk {
    std::vector<int32_t> seen;
    std::vector<int32_t> after;
    size_t listed = 0;
    friend bool operator==(const QuietWalk&, const QuietWalk&) = default;
};

QuietWalk WalkPathsAndLists(uint64_t seed, bool lazy, std::vector<int32_t>* before, bool readers = true) {
    SetQuietListersEnabledForTesting(lazy);
    SetReferencePairReadersEnabledForTesting(readers);
    test::SplitMix random(seed);
    std::vector<OPtr<Path>> paths;
    OPtr<MList> root(NewMList());
    for (int64_t k = random.Int(10, 300); k > 0; --k) {
        OPtr<Path> path(NewPath());
        OPtr<ElemPropLst> attrs(NewElemPropLst());
        path->SetAttrList(attrs.get());
        // In the list, or reached through the parent of the path before.
        if (paths.empty() || random.Int(0, 2) != 0)
            root->Append(path.get());
        else
            paths.back()->SetParent(path.get());
        paths.push_back(path);
    }
    const auto counts = [&paths] {
        std::vector<int32_t> out;
        for (const OPtr<Path>& path : paths)
            out.insert(out.end(), {path->GetRefCount(), path->GetAttrList()->GetRefCount()});
        return out;
    };
    if (before)
        *before = counts();
    CPtr<EffectFiler> filer = new EffectFiler();
    filer->SetMagic("KVX5");
    filer->selfByRow.fill(1);
    filer->Arm(static_cast<int32_t>(random.Int(0, 31)));
    QuietWalk out;
    filer->onQuery = [&](Object*) {
        const std::vector<int32_t> now = counts();
        out.seen.insert(out.seen.end(), now.begin(), now.end());
    };
    {
        NoteableReferenceWrapper collector(*filer);
        collector.Collect(root.get());
        out.listed = collector.Listed().size();
    }
    out.after = counts();
    SetQuietListersEnabledForTesting(true);
    SetReferencePairReadersEnabledForTesting(true);
    return out;
}

TEST_F(CollectingWalkTest, AWalkOfQuietListersShowsReportsTheCountsOfHoldsTakenAtOnce) {
    size_t reports = 0;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        std::vector<int32_t> before;
        const QuietWalk lazy = WalkPathsAndLists(seed, true, &before);
        const QuietWalk atOnce = WalkPathsAndLists(seed, false, nullptr);
        EXPECT_EQ(lazy, atOnce) << seed;
        EXPECT_EQ(lazy.after, before) << seed;
        EXPECT_EQ(lazy.listed, before.size() + 1) << seed;
        reports += lazy.seen.size() / std::max<size_t>(before.size(), 1);
    }
    EXPECT_GT(reports, 100u);
}

// A seeded drawing for the walk's quick ways with a drawing's objects: a
// path's property list and parent taken in one call without a call of the
// object's class, a member list's run of members answered by their kept
// type, listed objects marked by their own link. Member lists (nested, or
// reached only through a path's parent) hold paths, bare property lists,
// effect nodes (a class with no lister), objects that are not persistent
// (refused, which ends a run), members met before and nulls; paths share
// property lists, and their parents are null, the list that holds them, a
// path or list elsewhere, or one met already; some objects have a
// substitute registered (another of their kind, or none). What the walk
// makes of it (the listing with each object's references met, their
// count, the error flag, the queries that reach WriteSubstitute in order,
// the reference counts and links afterwards) is held against the walk with
// the quiet listers switched off, which takes every reference through the
// full checks.
struct DrawingWalk {
    std::vector<int64_t> listed;
    std::vector<std::vector<int64_t>> met;
    size_t referenceCount = 0;
    bool errorFlag = false;
    std::vector<int64_t> queries;
    std::vector<int64_t> after;
    uint64_t chainBound = 0;
    friend bool operator==(const DrawingWalk&, const DrawingWalk&) = default;
};

struct DrawingCases {
    size_t sharedLists = 0;
    size_t farParents = 0;
    size_t substitutes = 0;
    size_t refusals = 0;
};

DrawingWalk WalkSeededDrawing(uint64_t seed, bool quick, DrawingCases* cases, bool readers = true) {
    SetQuietListersEnabledForTesting(quick);
    SetReferencePairReadersEnabledForTesting(readers);
    test::SplitMix random(seed);
    std::vector<OPtr<Object>> objects;
    const auto keep = [&objects](Object* object) {
        objects.emplace_back(object);
        return object;
    };
    std::vector<MList*> lists{static_cast<MList*>(keep(NewMList()))};
    std::vector<Path*> paths;
    std::vector<MList*> holders;
    std::vector<ElemPropLst*> attrs;
    for (int64_t k = random.Int(20, 260); k > 0; --k) {
        MList* holder = lists[static_cast<size_t>(random.Int(0, static_cast<int64_t>(lists.size()) - 1))];
        const int64_t kind = random.Int(0, 15);
        if (kind == 0) {
            auto* list = static_cast<MList*>(keep(NewMList()));
            // Most lists hang in a list; the others are reached through a
            // path's parent, or not at all.
            if (random.Int(0, 3) != 0)
                holder->Append(list);
            lists.push_back(list);
        } else if (kind == 1) {
            auto* list = static_cast<ElemPropLst*>(keep(NewElemPropLst()));
            holder->Append(list);
            attrs.push_back(list);
        } else if (kind == 2) {
            holder->Append(keep(NewObject<EffectNode>()));
        } else if (kind == 3) {
            // Not persistent: refused, and the list's run ends at it.
            holder->Append(keep(NewObject<EndObserver>()));
            if (cases)
                ++cases->refusals;
        } else if (kind == 4 && !paths.empty()) {
            holder->Append(paths[static_cast<size_t>(random.Int(0, static_cast<int64_t>(paths.size()) - 1))]);
        } else if (kind == 5) {
            holder->Append(nullptr);
        } else {
            auto* path = static_cast<Path*>(keep(NewPath()));
            if (!attrs.empty() && random.Int(0, 4) == 0) {
                path->SetAttrList(attrs[static_cast<size_t>(random.Int(0, static_cast<int64_t>(attrs.size()) - 1))]);
                if (cases)
                    ++cases->sharedLists;
            } else if (random.Int(0, 9) != 0) {
                auto* list = static_cast<ElemPropLst*>(keep(NewElemPropLst()));
                path->SetAttrList(list);
                attrs.push_back(list);
            }
            holder->Append(path);
            paths.push_back(path);
            holders.push_back(holder);
        }
    }
    // The parents, set once every list is made: mostly the list that holds
    // the path (near the top of the walk when the path is walked from it).
    for (size_t i = 0; i < paths.size(); ++i) {
        const int64_t parent = random.Int(0, 5);
        Object* to = holders[i];
        if (parent == 0)
            to = nullptr;
        else if (parent == 1)
            to = lists[static_cast<size_t>(random.Int(0, static_cast<int64_t>(lists.size()) - 1))];
        else if (parent == 2)
            to = paths[static_cast<size_t>(random.Int(0, static_cast<int64_t>(paths.size()) - 1))];
        paths[i]->SetParent(to);
        if (cases && (parent == 1 || parent == 2))
            ++cases->farParents;
    }
    std::vector<Object*> index;
    for (const OPtr<Object>& object : objects)
        index.push_back(object.get());
    const auto indexOf = [&index](const Object* object) -> int64_t {
        if (!object)
            return -1;
        const auto at = std::find(index.begin(), index.end(), object);
        return at == index.end() ? -2 : at - index.begin();
    };
    CPtr<EffectFiler> filer = new EffectFiler();
    filer->SetMagic("KVX5");
    filer->selfByRow[static_cast<size_t>(Path::kClassId)] = 1;
    filer->selfByRow[static_cast<size_t>(ElemPropLst::kClassId)] = 1;
    filer->selfByRow[static_cast<size_t>(MList::kClassId)] = 1;
    filer->Arm(static_cast<int32_t>(random.Int(0, 31)));
    DrawingWalk out;
    filer->onQuery = [&](Object* object) { out.queries.push_back(indexOf(object)); };
    for (int64_t k = random.Int(0, 3); k > 0; --k) {
        // A path stands for another path or for none; a property list for
        // another list.
        if (random.Int(0, 1) == 0 && paths.size() > 1) {
            Path* replaced = paths[static_cast<size_t>(random.Int(0, static_cast<int64_t>(paths.size()) - 1))];
            Path* by = random.Int(0, 1) == 0 ? nullptr : paths[static_cast<size_t>(random.Int(0, static_cast<int64_t>(paths.size()) - 1))];
            filer->RegisterSubstitute(replaced, by);
        } else if (attrs.size() > 1) {
            filer->RegisterSubstitute(attrs[static_cast<size_t>(random.Int(0, static_cast<int64_t>(attrs.size()) - 1))],
                                      attrs[static_cast<size_t>(random.Int(0, static_cast<int64_t>(attrs.size()) - 1))]);
        }
        if (cases)
            ++cases->substitutes;
    }
    {
        NoteableReferenceWrapper collector(*filer);
        collector.Collect(lists[0]);
        const std::span<Object* const> met = collector.MetReferences();
        for (const ListedObject& entry : collector.Listed()) {
            // The object, the class its record is listed with, and whether
            // it has a record writer.
            out.listed.insert(out.listed.end(), {indexOf(entry.object), entry.record ? entry.record->classId : -1,
                                                 entry.writer ? 1 : 0});
            std::vector<int64_t>& own = out.met.emplace_back();
            for (uint32_t k = entry.metBegin; k < entry.metEnd; ++k)
                own.push_back(indexOf(met[k]));
        }
        out.referenceCount = collector.ReferenceCount();
        out.chainBound = collector.ChainBound();
    }
    out.errorFlag = filer->GetErrorFlag();
    filer->onQuery = nullptr;
    filer = nullptr;
    for (const Object* object : index) {
        out.after.push_back(object->GetRefCount());
        if (const auto* f = dynamic_cast<const Fileable*>(object))
            out.after.push_back(f->GetFilerLink() != nullptr ? 1 : 0);
    }
    SetQuietListersEnabledForTesting(true);
    SetReferencePairReadersEnabledForTesting(true);
    return out;
}

TEST_F(CollectingWalkTest, TheQuickWaysOfADrawingTakeWhatTheFullChecksTake) {
    DrawingCases cases;
    size_t listed = 0;
    for (uint64_t seed = 1; seed <= 120; ++seed) {
        const DrawingWalk quick = WalkSeededDrawing(seed, true, &cases);
        const DrawingWalk full = WalkSeededDrawing(seed, false, nullptr);
        const std::string what = "seed " + std::to_string(seed);
        EXPECT_EQ(quick.listed, full.listed) << what;
        EXPECT_EQ(quick.met, full.met) << what;
        EXPECT_EQ(quick.referenceCount, full.referenceCount) << what;
        EXPECT_EQ(quick.errorFlag, full.errorFlag) << what;
        EXPECT_EQ(quick.queries, full.queries) << what;
        EXPECT_EQ(quick.after, full.after) << what;
        listed += quick.listed.size();
    }
    // The seeds reach the cases that matter.
    EXPECT_GT(cases.sharedLists, 200u);
    EXPECT_GT(cases.farParents, 1000u);
    EXPECT_GT(cases.substitutes, 100u);
    EXPECT_GT(cases.refusals, 100u);
    EXPECT_GT(listed, 30000u);
}

// The pair readers hand a path's property list and parent, and an element
// list's parent, to the walk without their listers' calls, and a path whose
// one gathered reference is a property list that lists nothing has both
// listed without the frame: on the seeded graphs above (drawings with
// shared, bare and missing property lists, parents near and far,
// substitutes and refusals; graphs whose effects drop objects, stand styles
// in by null, start walks of their own and observe every count, with lists
// that have entries and parents; chains of paths through their parents,
// with progress reports among the queries), the walk with the readers takes
// what the walk with the listers alone takes: the same listing, references
// met, count, error flag, queries, counts and links afterwards, and the
// same bound from the walk's tree.
TEST_F(CollectingWalkTest, PairReadersAndBarePropertyListsTakeWhatTheListersTake) {
    for (uint64_t seed = 1; seed <= 120; ++seed) {
        const DrawingWalk read = WalkSeededDrawing(seed, true, nullptr, true);
        const DrawingWalk listed = WalkSeededDrawing(seed, true, nullptr, false);
        EXPECT_EQ(read, listed) << "drawing, seed " << seed;
    }
    for (uint64_t seed = 1; seed <= 150; ++seed) {
        const CollectedWithEffects read = CollectWithEffects(seed, true, true);
        const CollectedWithEffects listed = CollectWithEffects(seed, true, false);
        EXPECT_EQ(read, listed) << "effects, seed " << seed;
    }
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        const QuietWalk read = WalkPathsAndLists(seed, true, nullptr, true);
        const QuietWalk listed = WalkPathsAndLists(seed, true, nullptr, false);
        EXPECT_EQ(read, listed) << "chained paths, seed " << seed;
    }
    // Member lists nested deeper than the walk's first frames, a path with
    // a bare property list at every depth (its frame slot taken past the
    // frames' first room).
    for (const bool readers : {true, false}) {
        SetReferencePairReadersEnabledForTesting(readers);
        std::vector<OPtr<Object>> objects;
        OPtr<MList> root(NewMList());
        MList* at = root.get();
        for (int32_t depth = 0; depth < 140; ++depth) {
            OPtr<Path> path(NewPath());
            OPtr<ElemPropLst> attrs(NewElemPropLst());
            path->SetAttrList(attrs.get());
            path->SetParent(at);
            OPtr<MList> inner(NewMList());
            at->Append(path.get());
            at->Append(inner.get());
            objects.insert(objects.end(), {OPtr<Object>(path.get()), OPtr<Object>(attrs.get()), OPtr<Object>(inner.get())});
            at = inner.get();
        }
        CPtr<EffectFiler> filer = new EffectFiler();
        filer->SetMagic("KVX5");
        filer->selfByRow.fill(1);
        filer->Arm(0);
        std::vector<const Object*> listing;
        uint64_t bound = 0;
        {
            NoteableReferenceWrapper collector(*filer);
            collector.Collect(root.get());
            for (const ListedObject& entry : collector.Listed())
                listing.push_back(entry.object);
            bound = collector.ChainBound();
        }
        // Depth first: each depth's property list and path, then the
        // inner lists from the deepest up, then the root.
        ASSERT_EQ(listing.size(), objects.size() + 1) << readers;
        for (size_t depth = 0; depth < 140; ++depth) {
            EXPECT_EQ(listing[2 * depth], objects[3 * depth + 1].get()) << readers << ", depth " << depth;
            EXPECT_EQ(listing[2 * depth + 1], objects[3 * depth].get()) << readers << ", depth " << depth;
            EXPECT_EQ(listing[280 + (139 - depth)], objects[3 * depth + 2].get()) << readers << ", depth " << depth;
        }
        EXPECT_EQ(listing.back(), root.get()) << readers;
        // The root and 139 inner lists on frames, the deepest path on the
        // frame above them (its list below it), every parent near the top:
        // a tree of height 141.
        EXPECT_EQ(bound, uint64_t{142} * 143 / 2) << readers;
        for (OPtr<Object>& object : objects)
            if (auto* list = ObjectCast<MList>(object.get()))
                list->RemoveAll();
        root->RemoveAll();
    }
    SetReferencePairReadersEnabledForTesting(true);
}

// A path whose property list is listed with it, without a frame, when the
// object listed just before died in the path's own substitute query (there
// a walk of its own lists an object that the query's end then ends): the
// list's listing stops the write (the object listed last is asked for once
// anything has died), and the path is left unmarked, as the walk's
// clean-up of its frames leaves an object on the walk. The paths' queries
// reach WriteSubstitute (their class is not answered quickly), the lists'
// are answered quickly.
TEST_F(CollectingWalkTest, APathListedWithItsPropertyListIsUnmarkedWhenTheWriteStops) {
    for (const size_t at : {size_t{0}, size_t{1}, size_t{6}}) {
        OPtr<MList> root(NewMList());
        std::vector<OPtr<Path>> paths;
        for (int32_t k = 0; k < 8; ++k) {
            OPtr<Path> path(NewPath());
            OPtr<ElemPropLst> attrs(NewElemPropLst());
            path->SetAttrList(attrs.get());
            path->SetParent(root.get());
            root->Append(path.get());
            paths.push_back(path);
        }
        CPtr<EffectFiler> filer = new EffectFiler();
        filer->SetMagic("KVX5");
        filer->selfByRow[static_cast<size_t>(ElemPropLst::kClassId)] = 1;
        filer->Arm(0);
        int32_t code = 0;
        bool ended = false;
        {
            NoteableReferenceWrapper collector(*filer);
            filer->onQuery = [&](Object* object) {
                if (object != paths[at].get() || ended)
                    return;
                ended = true;
                // Listed by a walk of its own, then ended with the query.
                const OPtr<MList> once(NewMList());
                Object* start = once.get();
                collector.ObjectRef(&start, false);
                ASSERT_NE(once->GetFileIndex(), 0);
            };
            try {
                collector.Collect(root.get());
            } catch (const ExceptionRec& e) {
                code = e.code();
            }
            filer->onQuery = nullptr;
        }
        EXPECT_TRUE(ended) << at;
        EXPECT_EQ(code, err::kWriteFailed) << at;
        EXPECT_EQ(root->GetFilerLink(), nullptr) << at;
        for (const OPtr<Path>& path : paths) {
            EXPECT_EQ(path->GetFilerLink(), nullptr) << at;
            EXPECT_EQ(path->GetAttrList()->GetFilerLink(), nullptr) << at;
        }
        root->RemoveAll();
    }
}

}  // namespace collecting_walk_test
}  // namespace iw
