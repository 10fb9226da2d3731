// A class's reference lister stands for its field walk in the collecting
// pass of the container writer, so it must make the very ObjectRef calls the
// walk makes there: the same members, values, retain flags and order, in
// every generation, with the same side effects. Here each lister is held
// against its class's walk on seeded objects, every registered lister must
// have a case here, and seeded documents must write the same bytes with the
// listers as through the field walks alone. Record writers stand for the
// walk in the records pass: seeded documents write the same bytes with them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Db/ArrowPath.h"
#include "Core/Db/Block.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Object/FlateFilter.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/ReferenceListing.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "support/DocumentBuilders.h"
#include "support/GenerationSaves.h"
#include "support/SplitMix.h"

namespace iw {
namespace reference_listers_test {

class ReferenceListersTest : public testing::WriterSwitchesTest {};

Fixed Units(int64_t n) {
    return static_cast<Fixed>(n * kFixedOne);
}

// One ObjectRef call as the collecting pass receives it: the member's place
// in the object walked (its offset in the object, or past the object's size
// its offset in the element array; -1 for a copy on the stack, which the
// pass may clear without changing the object), its value and the retain
// flag.
struct RefCall {
    std::ptrdiff_t memberOffset;
    Object* value;
    bool retain;
    friend bool operator==(const RefCall&, const RefCall&) = default;
};

// A collecting pass that records the references it is given and leaves the
// members as they are; when ignoresNulls, it says it takes nothing of null
// references (NoteableStream::IgnoresNullReferences).
class RecordingPass final : public ReferenceOnlyPass<NoteableStream> {
public:
    RecordingPass(const Object& walked, int32_t version, bool ignoresNulls = false)
        : begin_(reinterpret_cast<const char*>(&walked)),
          size_(walked.GetInstanceSize()),
          elems_(static_cast<const char*>(walked.GetElems())),
          elemsSize_(static_cast<size_t>(walked.GetElemCount()) * walked.GetElemSize()),
          version_(version) {
        ignoresNullReferences_ = ignoresNulls;
    }
    void ObjectRef(Object** member, bool retain) override {
        const auto* at = reinterpret_cast<const char*>(member);
        std::ptrdiff_t offset = -1;
        if (at >= begin_ && at < begin_ + size_)
            offset = at - begin_;
        else if (elems_ && at >= elems_ && at < elems_ + elemsSize_)
            offset = static_cast<std::ptrdiff_t>(size_) + (at - elems_);
        calls.push_back(RefCall{offset, *member, retain});
    }
    int32_t GetVersion() const override { return version_; }
    std::vector<RefCall> calls;

private:
    const char* begin_;
    size_t size_;
    const char* elems_;
    size_t elemsSize_;
    int32_t version_;
};

// How many objects the pair readers answered with their pair, and with
// ListsMoreThanPair().
size_t gReadPairs = 0;
size_t gListsMore = 0;

// The calls of the class's field walk and of its lister over the same
// object, and the pair its class's pair reader answers.
void ExpectListerMatchesWalk(Fileable& object, const char* what) {
    const ReferenceLister lister = GetReferenceLister(object.GetClassId());
    ASSERT_NE(lister, nullptr) << what;
    for (const int32_t version : {3, 4, 5}) {
        RecordingPass walk(object, version);
        object.FileFields(walk);
        if (HasElems(&object))
            object.FileElements(walk);
        RecordingPass listed(object, version);
        lister(object, listed);
        EXPECT_EQ(listed.calls, walk.calls) << what << ", generation " << version;
        EXPECT_FALSE(walk.calls.empty()) << what;
        // A pass that takes nothing of null references may be spared calls
        // for them, never any other.
        RecordingPass sparing(object, version, true);
        lister(object, sparing);
        const auto nonNull = [](std::vector<RefCall> calls) {
            std::erase_if(calls, [](const RefCall& call) { return !call.value; });
            return calls;
        };
        EXPECT_EQ(nonNull(sparing.calls), nonNull(walk.calls)) << what << ", generation " << version;
        // A pair reader answers the pair such a pass is handed, the second
        // not owned, when that pair is all the lister hands it; any other
        // object lists more.
        const ReferencePairReader reader = GetReferencePairReader(object.GetClassId());
        if (!reader)
            continue;
        const ReferencePair pair = reader(object);
        if (pair.first == ListsMoreThanPair()) {
            ++gListsMore;
            continue;
        }
        ++gReadPairs;
        // At most the pair, in one call (the base's two ObjectRef calls).
        EXPECT_LE(sparing.calls.size(), 2u) << what;
        std::vector<Object*> handed;
        for (const RefCall& call : nonNull(sparing.calls))
            handed.push_back(call.value);
        std::vector<Object*> read;
        for (Object* value : {pair.first, pair.second})
            if (value)
                read.push_back(value);
        EXPECT_EQ(handed, read) << what << ", generation " << version;
        if (sparing.calls.size() == 2) {
            EXPECT_EQ(sparing.calls[0].value, pair.first) << what;
            EXPECT_FALSE(sparing.calls[1].retain) << what;
        }
    }
}

// A path of n seeded corner points.
Path* SeededPath(test::SplitMix& random, int32_t n) {
    return NewObjectWith<Path>([&](Path& p) {
        p.SetupTrack(nullptr, nullptr, nullptr, random.Int(0, 1) == 1, 0, nullptr);
        for (int32_t i = 0; i < n; ++i)
            p.AppendPoint(MakeCornerPoint(Units(random.Int(-500, 500)), Units(random.Int(-500, 500))));
    });
}

// A fill, a stroke and a stroke with an arrowhead (a path of a subclass,
// which has no lister of its own and takes the field walk).
struct Paints {
    OPtr<BasicFill> fill;
    OPtr<BasicLine> stroke;
    OPtr<BasicLine> arrowed;
    Paints() {
        OPtr<Color6> black(testdoc::SharedCmyk(0, 0, 0, 65535));
        fill = MakeBasicFill(black.get());
        stroke = MakeBasicLine(black.get(), Units(2));
        NewGuard<ArrowPath> arrow(NewObjectWith<ArrowPath>([&](ArrowPath& a) {
            a.SetLineParams(true, false, 0, 0, kDefaultMiterLimit, nullptr);
            a.AppendPoint(MakeCornerPoint(0, 0));
            a.AppendPoint(MakeCornerPoint(Units(-6), Units(3)));
            a.AppendPoint(MakeCornerPoint(Units(-6), Units(-3)));
            a.SetClosed(true, false);
        }));
        ArrowPath* sharedArrow = arrow->Intern();
        OPtr<ArrowPath> held(sharedArrow == arrow.get() ? arrow.Hand() : sharedArrow);
        BasicLine* line = NewBasicLine();
        line->Set(nullptr, nullptr, Units(1), 0, 1, kDefaultMiterLimit, 0);
        line->SetObjectProp(PropName(Prop::kArrow2), 0, held.get());
        arrowed = static_cast<BasicLine*>(InternOrDrop(line));
    }
};

TEST_F(ReferenceListersTest, EveryListerMakesItsFieldWalksCalls) {
    Paints paints;
    std::set<int32_t> covered;
    test::SplitMix random(111);
    OPtr<Group> group(NewGroup());
    OPtr<StylePropLst> style(NewStylePropLst(NewMString("Seeded style")));
    for (int round = 0; round < 24; ++round) {
        // A path with no attributes, with a fill, a stroke or both, alone or
        // in a group.
        OPtr<Path> path(SeededPath(random, static_cast<int32_t>(random.Int(0, 9))));
        const int64_t paint = random.Int(0, 3);
        if (paint & 1)
            path->SetAttr(PropKey(Key::kFill), paints.fill.get());
        if (paint & 2)
            path->SetAttr(PropKey(Key::kStroke), paints.stroke.get());
        if (random.Int(0, 1) == 1)
            group->InsertElem(path.get(), kAppendIndex);
        ExpectListerMatchesWalk(*path, "path");
        covered.insert(Path::kClassId);

        // An element's list with seeded entries and spare slots, with and
        // without a parent.
        OPtr<ElemPropLst> list(NewElemPropLst());
        if (random.Int(0, 1) == 1)
            list->SetParent(style.get());
        list->SetCapacity(static_cast<int32_t>(random.Int(0, 6)));
        for (int64_t k = random.Int(0, 4); k > 0; --k)
            list->Set(MNameIntern(random.Int(0, 1) ? "SeededKeyA" : "SeededKeyB"),
                      random.Int(0, 1) ? static_cast<Object*>(paints.fill.get()) : paints.stroke.get());
        ExpectListerMatchesWalk(*list, "element's list");
        covered.insert(ElemPropLst::kClassId);

        // A member list with seeded entries, nulls, holes (entries removed
        // while it was iterated) and spare slots.
        OPtr<MList> members(NewMList());
        std::vector<OPtr<Object>> removed;
        for (int64_t k = random.Int(1, 40); k > 0; --k) {
            switch (random.Int(0, 3)) {
                case 0:
                    members->Append(nullptr);
                    break;
                case 1: {
                    removed.push_back(OPtr<Object>(NewMList()));
                    members->Append(removed.back().get());
                    break;
                }
                default:
                    members->Append(random.Int(0, 1) ? static_cast<Object*>(path.get()) : group.get());
                    break;
            }
        }
        for (OPtr<Object>& gone : removed)
            if (random.Int(0, 2) != 0)
                members->MarkRemoved(gone.get());
        members->SetCapacity(members->Capacity() + static_cast<int32_t>(random.Int(0, 12)));
        ExpectListerMatchesWalk(*members, "member list");
        covered.insert(MList::kClassId);
    }
    for (int32_t id = 0; id < kClassTableSize; ++id) {
        if (GetReferenceLister(id)) {
            EXPECT_TRUE(covered.count(id)) << "class " << id << " lists its references without a case here";
        }
        // A pair reader comes with its class's quiet lister.
        if (GetReferencePairReader(id)) {
            EXPECT_TRUE(IsQuietReferenceLister(id, GetReferenceLister(id))) << "class " << id;
        }
    }
    EXPECT_TRUE(GetReferencePairReader(Path::kClassId));
    EXPECT_TRUE(GetReferencePairReader(ElemPropLst::kClassId));
    // Both answers are held against the listers.
    EXPECT_GT(gReadPairs, 50u);
    EXPECT_GT(gListsMore, 20u);
}

TEST_F(ReferenceListersTest, AnElementsListDropsWhatIsKeptOnlyInMemoryAsItsWalkDoes) {
    Paints paints;
    MName* memoryOnly = MNameIntern("OriginalLens");
    OPtr<ElemPropLst> list(NewElemPropLst());
    list->Set(PropKey(Key::kFill), paints.fill.get());
    list->Set(memoryOnly, paints.stroke.get());
    ASSERT_EQ(list->GetEntryCount(), 2);
    RecordingPass listed(*list, 5);
    GetReferenceLister(ElemPropLst::kClassId)(*list, listed);
    EXPECT_EQ(list->GetEntryCount(), 1);
    for (const RefCall& call : listed.calls)
        EXPECT_NE(call.value, static_cast<Object*>(memoryOnly));
    EXPECT_FALSE(list->Contains(memoryOnly));
}

// A seeded document: nested groups, composite paths, paths of 0 to 700
// points, rectangles, shared fills and strokes (one with an arrowhead),
// element lists with a parent style.
OPtr<IWDocHeader> SeededDocument(uint64_t seed, const Paints& paints, StylePropLst* style) {
    test::SplitMix random(seed);
    OPtr<IWDocHeader> header = NewIWDocHeaderWithDefaults();
    auto* block = static_cast<Block*>(header->GetBlock());
    OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, NewMString("Foreground")));
    block->GetLayerList()->Append(layer.get());
    block->SetDefaultLayer(layer.get());
    std::vector<ElemList*> containers{layer.get()};
    const auto elements = static_cast<int32_t>(random.Int(30, 200));
    for (int32_t i = 0; i < elements; ++i) {
        ElemList* into = containers[static_cast<size_t>(random.Int(0, static_cast<int64_t>(containers.size()) - 1))];
        OPtr<Element> element;
        switch (random.Int(0, 5)) {
            case 0: {
                OPtr<Group> group(NewGroup());
                containers.push_back(group.get());
                element = group.get();
                break;
            }
            case 1: {
                OPtr<CompositePath> composite(NewCompositePath());
                for (int64_t k = random.Int(1, 3); k > 0; --k) {
                    OPtr<Path> part(SeededPath(random, static_cast<int32_t>(random.Int(2, 12))));
                    composite->InsertElem(part.get(), kAppendIndex);
                }
                element = composite.get();
                break;
            }
            case 2: {
                const int32_t sizes[] = {0, 1, 700};
                element = SeededPath(random, sizes[random.Int(0, 2)]);
                break;
            }
            case 3: {
                const Fixed x = Units(random.Int(-300, 300));
                const Fixed y = Units(random.Int(-300, 300));
                element = NewRectFigure(nullptr, nullptr, Units(random.Int(0, 4)), Units(random.Int(0, 4)),
                                        FixedRect{x, y, x + Units(20), y + Units(10)}, nullptr);
                break;
            }
            default:
                element = SeededPath(random, static_cast<int32_t>(random.Int(2, 30)));
                break;
        }
        if (random.Int(0, 2) == 0)
            element->SetAttr(PropKey(Key::kFill), paints.fill.get());
        if (random.Int(0, 2) == 0)
            element->SetAttr(PropKey(Key::kStroke), random.Int(0, 1) ? paints.stroke.get() : paints.arrowed.get());
        if (random.Int(0, 3) == 0 && element->GetAttrList())
            element->GetAttrList()->SetParent(style);
        into->InsertElem(element.get(), kAppendIndex);
    }
    return header;
}

std::vector<uint8_t> Save(Object* root, const char* magic, int32_t level) {
    return testing::SaveWithGeneration(root, magic, level, false);
}

TEST_F(ReferenceListersTest, DocumentsWriteTheSameBytesWithTheListersAsWithTheFieldWalks) {
    Paints paints;
    OPtr<StylePropLst> style(NewStylePropLst(NewMString("Seeded style")));
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        OPtr<IWDocHeader> document = SeededDocument(seed, paints, style.get());
        for (const char* magic : {"KVX3", "KVX4", "KVX5"})
            for (const int32_t level : {0, 1}) {
                SetReferenceListersEnabledForTesting(false);
                const std::vector<uint8_t> walked = Save(document.get(), magic, level);
                SetReferenceListersEnabledForTesting(true);
                const std::vector<uint8_t> listed = Save(document.get(), magic, level);
                EXPECT_EQ(listed, walked) << "seed " << seed << ", " << magic << ", level " << level;
                EXPECT_GT(listed.size(), 12u);
            }
    }
}

// The bytes of a plain save with the listers and the writers off (every
// object walks its fields in both passes); both are on again afterwards.
std::vector<uint8_t> SaveByFieldWalks(Object* root, const char* magic) {
    SetReferenceListersEnabledForTesting(false);
    SetRecordWritersEnabledForTesting(false);
    std::vector<uint8_t> walked = Save(root, magic, 0);
    SetReferenceListersEnabledForTesting(true);
    SetRecordWritersEnabledForTesting(true);
    return walked;
}

// The bytes saved through a stream that lends the writer room of its own
// (a memory block of the runtime: the records go straight into it), or
// through one that does not (the writer's own buffer, handed on as it fills).
std::vector<uint8_t> SaveThrough(Object* root, const char* magic, int32_t level, bool lendingStream) {
    return testing::SaveWithGeneration(root, magic, level, lendingStream);
}

// A record writer stands for its class's field walk in the records pass:
// seeded documents (paths of 0 to 700 points, so that runs of points meet
// the end of the writer's buffer at every offset) write the same bytes with
// the writers as through the walks, in every generation, plain and
// compressed, through either kind of stream.
TEST_F(ReferenceListersTest, DocumentsWriteTheSameBytesWithTheRecordWritersAsWithTheFieldWalks) {
    // The classes the seeded documents hold whose records a writer may
    // write: a registered writer of any other class has no case here.
    const std::set<int32_t> covered{Path::kClassId, ElemPropLst::kClassId, MList::kClassId};
    for (int32_t id = 0; id < kClassTableSize; ++id) {
        if (GetRecordWriter(id)) {
            EXPECT_TRUE(covered.count(id)) << "class " << id << " writes its records without a case here";
        }
    }
    // A writer writes the elements too: the classes have them.
    OPtr<Path> path(NewPath());
    OPtr<ElemPropLst> list(NewElemPropLst());
    EXPECT_TRUE(HasElems(path.get()));
    EXPECT_TRUE(HasElems(list.get()));
    EXPECT_NE(GetRecordWriter(Path::kClassId), nullptr);
    EXPECT_NE(GetRecordWriter(ElemPropLst::kClassId), nullptr);
    OPtr<MList> members(NewMList());
    EXPECT_TRUE(HasElems(members.get()));
    EXPECT_NE(GetRecordWriter(MList::kClassId), nullptr);
    Paints paints;
    OPtr<StylePropLst> style(NewStylePropLst(NewMString("Seeded style")));
    for (uint64_t seed = 11; seed <= 16; ++seed) {
        OPtr<IWDocHeader> document = SeededDocument(seed, paints, style.get());
        for (const char* magic : {"KVX3", "KVX4", "KVX5"})
            for (const int32_t level : {0, 1})
                for (const bool lending : {false, true}) {
                    SetRecordWritersEnabledForTesting(false);
                    const std::vector<uint8_t> walked = SaveThrough(document.get(), magic, level, lending);
                    SetRecordWritersEnabledForTesting(true);
                    const std::vector<uint8_t> written = SaveThrough(document.get(), magic, level, lending);
                    EXPECT_EQ(written, walked) << "seed " << seed << ", " << magic << ", level " << level
                                               << (lending ? ", lending stream" : ", plain stream");
                    EXPECT_GT(written.size(), 12u);
                }
    }
}

// The lists' end: every list is emptied, between the registry knowing the
// strangers again and the strangers losing the references a write that
// cleared them did not give up (it took them for dead).
template <class EmptyLists>
void EndListsWithStrangers(const std::vector<MList*>& strangers, EmptyLists emptyLists) {
    for (MList* stranger : strangers)
        Runtime::Get().NoteObjectBorn(stranger);
    emptyLists();
    for (MList* stranger : strangers)
        while (stranger->GetRefCount() > 1)
            stranger->Release();
    for (MList* stranger : strangers)
        ReleaseObj(stranger);
}

// A seeded graph of member lists with every kind of entry a writer meets in
// them: other lists (the root, the list itself, lists above it, any list),
// nulls, repeated entries, objects that are not persistent (held from
// outside, or only by the list, so that clearing one ends it in the middle
// of the walk), entries the live-object registry does not know (a member
// left dangling), holes (entries removed while the list was iterated) and
// spare slots. Every list is reached through the first entries of the lists
// before it. About half the graphs hold no member that is not a live
// persistent object, so that their writes end without an error.
class SeededLists {
public:
    explicit SeededLists(uint64_t seed) {
        test::SplitMix random(seed);
        const bool strays = random.Int(0, 1) == 1;
        const auto n = static_cast<int32_t>(random.Int(12, 80));
        for (int32_t i = 0; i < n; ++i)
            nodes_.push_back(OPtr<MList>(NewMList()));
        for (int32_t i = 1; i < n; ++i) {
            MList* above = nodes_[static_cast<size_t>(random.Int(std::max(0, i - 3), i - 1))].get();
            above->Append(nodes_[static_cast<size_t>(i)].get());
        }
        std::vector<std::pair<MList*, Object*>> holes;
        for (int32_t i = 0; i < n; ++i) {
            MList* list = nodes_[static_cast<size_t>(i)].get();
            for (int64_t k = random.Int(0, 60); k > 0; --k) {
                switch (random.Int(0, 9)) {
                    case 0:
                        list->Append(nullptr);
                        break;
                    case 1:
                        list->Append(nodes_[0].get());
                        break;
                    case 2:
                        list->Append(list);
                        break;
                    case 3:
                        if (strays && random.Int(0, 3) == 0) {
                            OPtr<MFile> file(NewMFile("seeded", nullptr));
                            list->Append(file.get());
                            if (random.Int(0, 1) == 0)
                                held_.push_back(file);
                        } else {
                            list->Append(nodes_[static_cast<size_t>(random.Int(0, n - 1))].get());
                        }
                        break;
                    case 4:
                        if (strays && random.Int(0, 3) == 0) {
                            // Kept alive here, but no longer known to the
                            // registry: to the writer a dangling member.
                            MList* stranger = NewMList();
                            RetainObj(stranger);
                            strangers_.push_back(stranger);
                            list->Append(stranger);
                            Runtime::Get().NoteObjectDied(stranger);
                        } else {
                            // An entry removed while the list was iterated.
                            OPtr<MFile> file(NewMFile("removed", nullptr));
                            list->Append(file.get());
                            holes.emplace_back(list, file.get());
                            if (random.Int(0, 1) == 0)
                                held_.push_back(file);
                        }
                        break;
                    default:
                        list->Append(nodes_[static_cast<size_t>(random.Int(std::max(0, i - 4), n - 1))].get());
                        break;
                }
            }
            if (random.Int(0, 2) == 0)
                list->SetCapacity(list->Capacity() + static_cast<int32_t>(random.Int(0, 25)));
        }
        for (const auto& [list, entry] : holes)
            list->MarkRemoved(entry);
    }
    SeededLists(const SeededLists&) = delete;
    SeededLists& operator=(const SeededLists&) = delete;
    ~SeededLists() {
        EndListsWithStrangers(strangers_, [this] {
            for (OPtr<MList>& node : nodes_)
                node->RemoveAll();
        });
    }

    MList* Root() const { return nodes_[0].get(); }
    size_t HoleCount() const {
        size_t holes = 0;
        for (const OPtr<MList>& node : nodes_)
            holes += static_cast<size_t>(node->Holes());
        return holes;
    }
    // Every list's counters and live entries as they stand: a list by its
    // index, a file held here by its index and reference count, null as -1,
    // anything else as -2.
    std::vector<int64_t> Contents() const {
        std::vector<int64_t> out;
        for (const OPtr<MList>& node : nodes_) {
            out.insert(out.end(), {node->Count(), node->Capacity(), node->Holes(), -9});
            for (int32_t k = 0; k < node->Count(); ++k) {
                const Object* entry = node->At(k);
                out.push_back(IndexOf(entry));
            }
        }
        for (const OPtr<MFile>& file : held_)
            out.push_back(file->GetRefCount());
        return out;
    }
    // A list by its index, a file held here by 100000 and its index, null
    // as -1, anything else as -2.
    int64_t IndexOf(const Object* entry) const {
        if (!entry)
            return -1;
        for (size_t j = 0; j < nodes_.size(); ++j)
            if (nodes_[j].get() == entry)
                return static_cast<int64_t>(j);
        for (size_t j = 0; j < held_.size(); ++j)
            if (held_[j].get() == entry)
                return 100000 + static_cast<int64_t>(j);
        return -2;
    }

private:
    std::vector<OPtr<MList>> nodes_;
    std::vector<OPtr<MFile>> held_;
    std::vector<MList*> strangers_;
};

struct ListsWritten {
    std::vector<uint8_t> bytes;
    int32_t code = 0;
    std::vector<int64_t> contents;
    size_t holes = 0;
};

// Fresh lists (the graph made by Lists from the seed) written by a plain
// filer of the generation, with the lists' lister and record writer on or
// off.
template <class Lists>
ListsWritten WriteListsOf(uint64_t seed, const char* magic, bool listers, bool writers) {
    SetReferenceListersEnabledForTesting(listers);
    SetRecordWritersEnabledForTesting(writers);
    Lists lists(seed);
    ListsWritten out;
    if constexpr (requires { lists.HoleCount(); })
        out.holes = lists.HoleCount();
    CPtr<Filer> filer = new Filer();
    filer->SetMagic(magic);
    OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
    out.code = testing::CodeOf([&] { filer->Write(lists.Root(), stream.get()); });
    out.bytes = stream->bytes;
    out.contents = lists.Contents();
    SetReferenceListersEnabledForTesting(true);
    SetRecordWritersEnabledForTesting(true);
    return out;
}

ListsWritten WriteSeededLists(uint64_t seed, const char* magic, bool listers, bool writers) {
    return WriteListsOf<SeededLists>(seed, magic, listers, writers);
}

// The member list's lister hands each run of entries between holes to the
// collecting pass at once, and its record writer stores the references
// straight through the filer: on seeded lists both write the very bytes of
// the field walks, end with the same error (60 for the members that are no
// live persistent objects), and leave the lists as the walks leave them
// (those members cleared, the owned ones released), in every generation
// (the first three write the spare slots too).
TEST_F(ReferenceListersTest, MemberListsWriteTheSameBytesWithTheirListerAndWriterAsWithTheFieldWalks) {
    int failing = 0;
    size_t holes = 0;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        for (const char* magic : {"KVX3", "KVX4", "KVX5"}) {
            const ListsWritten walked = WriteSeededLists(seed, magic, false, false);
            ASSERT_GT(walked.bytes.size(), 12u) << "seed " << seed << ", " << magic;
            ASSERT_TRUE(walked.code == 1 || walked.code == err::kNotPersistable) << "seed " << seed;
            failing += walked.code == err::kNotPersistable;
            holes += walked.holes;
            const std::pair<bool, bool> switches[] = {{true, true}, {true, false}, {false, true}};
            for (const auto& [listers, writers] : switches) {
                const ListsWritten fast = WriteSeededLists(seed, magic, listers, writers);
                const std::string what = "seed " + std::to_string(seed) + ", " + magic + ", lister " +
                                         (listers ? "on" : "off") + ", writer " + (writers ? "on" : "off");
                EXPECT_EQ(fast.code, walked.code) << what;
                EXPECT_EQ(fast.bytes, walked.bytes) << what;
                EXPECT_EQ(fast.contents, walked.contents) << what;
            }
        }
    }
    // The seeds reach the cases that matter.
    EXPECT_GT(failing, 10);
    EXPECT_LT(failing, 110);
    EXPECT_GT(holes, 40u);
}

// The object of an entry of the collecting pass's listing, whichever form
// the entries take.
const Object* ListedObjectOf(Fileable* entry) {
    return entry;
}
template <class Entry>
const Object* ListedObjectOf(const Entry& entry) {
    return entry.object;
}

// What the collecting pass made of a fresh seeded graph: the listing and
// the references met (as the graph's indices), their count, the error flag
// and the lists afterwards.
struct ListsCollected {
    std::vector<int64_t> listed;
    std::vector<int64_t> met;
    size_t referenceCount = 0;
    bool errorFlag = false;
    std::vector<int64_t> contents;
    friend bool operator==(const ListsCollected&, const ListsCollected&) = default;
};

ListsCollected CollectSeededLists(uint64_t seed, const char* magic, bool listers) {
    SetReferenceListersEnabledForTesting(listers);
    SeededLists lists(seed);
    ListsCollected out;
    CPtr<Filer> filer = new Filer();
    filer->SetMagic(magic);
    {
        NoteableReferenceWrapper collector(*filer);
        collector.Collect(lists.Root());
        for (const auto& entry : collector.Listed())
            out.listed.push_back(lists.IndexOf(ListedObjectOf(entry)));
        for (const Object* reference : collector.MetReferences())
            out.met.push_back(lists.IndexOf(reference));
        out.referenceCount = collector.ReferenceCount();
    }
    out.errorFlag = filer->GetErrorFlag();
    out.contents = lists.Contents();
    SetReferenceListersEnabledForTesting(true);
    return out;
}

// The collecting pass takes each run of a list's entries in one call
// (ObjectRefRun) where the field walk hands them over one at a time: on the
// seeded graphs both list the same objects in the same order, meet the same
// references in the same order (those to the lists on top of the walk, to
// lists listed or on the walk, and to lists still to be gathered), count
// them alike, and clear the same members with the same error flag.
TEST_F(ReferenceListersTest, TheCollectingPassTakesAListsRunsAsItTakesItsEntriesOneAtATime) {
    int flagged = 0;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        for (const char* magic : {"KVX3", "KVX5"}) {
            const ListsCollected single = CollectSeededLists(seed, magic, false);
            const ListsCollected runs = CollectSeededLists(seed, magic, true);
            const std::string what = "seed " + std::to_string(seed) + ", " + magic;
            EXPECT_EQ(runs.listed, single.listed) << what;
            EXPECT_EQ(runs.met, single.met) << what;
            EXPECT_EQ(runs.referenceCount, single.referenceCount) << what;
            EXPECT_EQ(runs.errorFlag, single.errorFlag) << what;
            EXPECT_EQ(runs.contents, single.contents) << what;
            EXPECT_GT(single.listed.size(), 11u) << what;
            flagged += single.errorFlag;
        }
    }
    EXPECT_GT(flagged, 5);
    EXPECT_LT(flagged, 75);
}

// Long runs of members of many classes, for the collecting pass's run
// (ObjectRefRun) against the entries taken one at a time: lists of lengths
// either side of the run's fetch distances (48 and 128 members ahead) and
// of the stacks' first room, a few thousand long, and for the first seed
// lists of 8,000 past 0xFFFF members in all (numbers past the short ones
// in the records).
// Members are paths (a kept quiet type), lists (another), strings (a
// persistent class without a lister), files (not persistent: held from
// outside, or only by the list, so that clearing one ends it in the middle
// of a run), strangers the registry no longer knows, nulls, the list itself
// and the root (on the walk), and objects met already; the objects are made
// in a shuffled order, so that runs cross the registry's pages every few
// members or every member.
class LongRunLists {
public:
    explicit LongRunLists(uint64_t seed) {
        test::SplitMix random(seed);
        root_ = NewMList();
        Track(root_.get());
        constexpr int32_t kLengths[] = {0, 1, 2, 47, 48, 49, 127, 128, 129, 130, 176, 177, 300, 2500};
        const int32_t lists = static_cast<int32_t>(random.Int(4, 9));
        std::vector<int32_t> lengths;
        for (int32_t k = 0; k < lists; ++k)
            lengths.push_back(kLengths[random.Int(0, std::size(kLengths) - 1)]);
        if (seed == 1)
            lengths.insert(lengths.end(), 9, 8000);
        // The members' objects, made first in one order and handed out in
        // another: paths and lists in blocks (neighbours on the registry's
        // pages), strings and the rest scattered among them.
        int32_t total = 0;
        for (const int32_t length : lengths)
            total += length;
        std::vector<Object*> pool;
        for (int32_t k = 0; k < total; ++k) {
            Object* made = nullptr;
            switch (random.Int(0, 15)) {
                case 0:
                    made = NewMString("member");
                    break;
                case 1:
                    made = NewMList();
                    break;
                default:
                    made = SeededPath(random, static_cast<int32_t>(random.Int(1, 3)));
                    break;
            }
            owned_.push_back(OPtr<Object>(made));
            Track(made);
            pool.push_back(made);
        }
        if (random.Int(0, 1) == 0) {
            // Shuffled in blocks of a few, so that most pages still come in
            // runs; else members follow the order they were made in.
            const size_t block = static_cast<size_t>(random.Int(1, 12));
            for (size_t k = 0; k + block < pool.size(); k += block)
                std::swap_ranges(pool.begin() + static_cast<std::ptrdiff_t>(k),
                                 pool.begin() + static_cast<std::ptrdiff_t>(k + block),
                                 pool.begin() + static_cast<std::ptrdiff_t>(random.Int(k, pool.size() - block)));
        }
        const bool strays = random.Int(0, 2) != 0;
        size_t next = 0;
        for (const int32_t length : lengths) {
            OPtr<MList> list(NewMList());
            Track(list.get());
            root_->Append(list.get());
            for (int32_t k = 0; k < length; ++k) {
                Object* member = pool[next++];
                switch (random.Int(0, 40)) {
                    case 0:
                        member = nullptr;
                        break;
                    case 1:
                        member = list.get();
                        break;
                    case 2:
                        member = root_.get();
                        break;
                    case 3:
                        // Met already, in this list or another.
                        member = pool[static_cast<size_t>(random.Int(0, next - 1))];
                        break;
                    case 4:
                        if (strays) {
                            OPtr<MFile> file(NewMFile("seeded", nullptr));
                            Track(file.get());
                            if (random.Int(0, 1) == 0)
                                held_.push_back(file);
                            list->Append(file.get());
                            continue;
                        }
                        break;
                    case 5:
                        if (strays) {
                            // Kept alive here, but no longer known to the
                            // registry: to the writer a dangling member.
                            MList* stranger = NewMList();
                            RetainObj(stranger);
                            strangers_.push_back(stranger);
                            list->Append(stranger);
                            Runtime::Get().NoteObjectDied(stranger);
                            continue;
                        }
                        break;
                    default:
                        break;
                }
                list->Append(member);
            }
            lists_.push_back(list);
        }
    }
    LongRunLists(const LongRunLists&) = delete;
    LongRunLists& operator=(const LongRunLists&) = delete;
    ~LongRunLists() {
        EndListsWithStrangers(strangers_, [this] {
            for (OPtr<MList>& list : lists_)
                list->RemoveAll();
            root_->RemoveAll();
        });
    }

    MList* Root() const { return root_.get(); }
    // An object by the order it was made in (files dying in the write
    // included), null as -1, anything else as -2.
    int64_t IndexOf(const Object* entry) const {
        if (!entry)
            return -1;
        const auto found = index_.find(entry);
        return found == index_.end() ? -2 : found->second;
    }
    // Every list's counters and live entries as they stand, then the held
    // files' reference counts.
    std::vector<int64_t> Contents() const {
        std::vector<int64_t> out;
        for (const OPtr<MList>& list : lists_) {
            out.insert(out.end(), {list->Count(), list->Capacity(), list->Holes(), -9});
            for (int32_t k = 0; k < list->Count(); ++k)
                out.push_back(IndexOf(list->At(k)));
        }
        for (const OPtr<MFile>& file : held_)
            out.push_back(file->GetRefCount());
        return out;
    }

private:
    void Track(const Object* object) { index_.emplace(object, static_cast<int64_t>(index_.size())); }

    OPtr<MList> root_;
    std::vector<OPtr<MList>> lists_;
    std::vector<OPtr<Object>> owned_;
    std::vector<OPtr<MFile>> held_;
    std::vector<MList*> strangers_;
    std::unordered_map<const Object*, int64_t> index_;
};

ListsCollected CollectLongRunLists(uint64_t seed, bool listers) {
    SetReferenceListersEnabledForTesting(listers);
    LongRunLists lists(seed);
    ListsCollected out;
    CPtr<Filer> filer = new Filer();
    filer->SetMagic("KVX5");
    {
        NoteableReferenceWrapper collector(*filer);
        collector.Collect(lists.Root());
        for (const auto& entry : collector.Listed())
            out.listed.push_back(lists.IndexOf(ListedObjectOf(entry)));
        for (const Object* reference : collector.MetReferences())
            out.met.push_back(lists.IndexOf(reference));
        out.referenceCount = collector.ReferenceCount();
    }
    out.errorFlag = filer->GetErrorFlag();
    out.contents = lists.Contents();
    SetReferenceListersEnabledForTesting(true);
    return out;
}

ListsWritten WriteLongRunLists(uint64_t seed, bool listers) {
    return WriteListsOf<LongRunLists>(seed, "KVX5", listers, listers);
}

// On the long seeded runs the collecting pass lists, meets, counts and
// clears what the entries taken one at a time do, and the writes store the
// same bytes and end with the same error as the field walks'.
TEST_F(ReferenceListersTest, LongRunsOfManyClassesAreTakenAsTheirEntriesOneAtATime) {
    int flagged = 0;
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        const std::string what = "seed " + std::to_string(seed);
        const ListsCollected single = CollectLongRunLists(seed, false);
        const ListsCollected runs = CollectLongRunLists(seed, true);
        EXPECT_EQ(runs.listed, single.listed) << what;
        EXPECT_EQ(runs.met, single.met) << what;
        EXPECT_EQ(runs.referenceCount, single.referenceCount) << what;
        EXPECT_EQ(runs.errorFlag, single.errorFlag) << what;
        EXPECT_EQ(runs.contents, single.contents) << what;
        flagged += single.errorFlag;
        if (seed == 1) {
            EXPECT_GT(single.listed.size(), 70000u);
        }
        if (seed <= 6) {
            const ListsWritten walked = WriteLongRunLists(seed, false);
            const ListsWritten fast = WriteLongRunLists(seed, true);
            EXPECT_EQ(fast.code, walked.code) << what;
            EXPECT_EQ(fast.bytes, walked.bytes) << what;
            EXPECT_EQ(fast.contents, walked.contents) << what;
        }
    }
    EXPECT_GT(flagged, 4);
    EXPECT_LT(flagged, 24);
}

// A subclass that keeps the path's class id and stores a field of its own
// (a test class; the program's classes have ids of their own): neither the
// path's lister nor its record writer may stand for it.
class TaggedPath : public Path {
    IW_OBJECT_CLASS(TaggedPath, classid::kPath)
public:
    int16_t tag = 0x5A5A;
    int walks = 0;
    void FileFields(NoteableStream& stream) override {
        ++walks;
        Path::FileFields(stream);
        stream.Short(&tag);
    }
};

TEST_F(ReferenceListersTest, ASubclassThatKeepsTheClassIdTakesItsOwnFieldWalk) {
    Paints paints;
    OPtr<StylePropLst> style(NewStylePropLst(NewMString("Seeded style")));
    OPtr<IWDocHeader> document = SeededDocument(21, paints, style.get());
    OPtr<TaggedPath> tagged(NewObject<TaggedPath>());
    tagged->AppendPoint(MakeCornerPoint(Units(1), Units(2)));
    tagged->SetAttr(PropKey(Key::kFill), paints.fill.get());
    static_cast<Block*>(document->GetBlock())->GetDefaultLayer()->InsertElem(tagged.get(), kAppendIndex);
    EXPECT_EQ(GetReferenceListerFor(Path::kClassId, static_cast<Fileable&>(*tagged)), nullptr);
    EXPECT_EQ(GetRecordWriterFor(Path::kClassId, static_cast<Fileable&>(*tagged)), nullptr);
    OPtr<Path> plain(NewPath());
    EXPECT_NE(GetRecordWriterFor(Path::kClassId, static_cast<Fileable&>(*plain)), nullptr);
    for (const char* magic : {"KVX3", "KVX5"}) {
        const std::vector<uint8_t> walked = SaveByFieldWalks(document.get(), magic);
        tagged->walks = 0;
        const std::vector<uint8_t> written = Save(document.get(), magic, 0);
        EXPECT_EQ(written, walked) << magic;
        // Walked in the collecting pass and in the records pass.
        EXPECT_EQ(tagged->walks, 2) << magic;
    }
}

// Paths of the subclass among plain paths (which answer the same record),
// in runs of either and with and without a property list, a plain one
// first: the collecting pass keeps the lister and writer answers of the
// last classes it met by record and dynamic type, and neither kind may take
// the other's answer however they alternate.
TEST_F(ReferenceListersTest, SubclassesAmongTheirBaseClassKeepTheirOwnFieldWalks) {
    Paints paints;
    OPtr<StylePropLst> style(NewStylePropLst(NewMString("Seeded style")));
    OPtr<IWDocHeader> document = SeededDocument(22, paints, style.get());
    OPtr<Group> group(NewGroup());
    static_cast<Block*>(document->GetBlock())->GetDefaultLayer()->InsertElem(group.get(), kAppendIndex);
    std::vector<OPtr<TaggedPath>> tagged;
    const std::string kinds = "PTPTTPPTPTTTPP";
    for (size_t i = 0; i < kinds.size(); ++i) {
        OPtr<Path> path;
        if (kinds[i] == 'T') {
            tagged.push_back(OPtr<TaggedPath>(NewObject<TaggedPath>()));
            path = tagged.back().get();
        } else {
            path = NewPath();
        }
        path->AppendPoint(MakeCornerPoint(Units(static_cast<int32_t>(i)), Units(2)));
        if (i % 3 != 0)
            path->SetAttr(PropKey(Key::kFill), paints.fill.get());
        group->InsertElem(path.get(), kAppendIndex);
    }
    for (const char* magic : {"KVX3", "KVX5"}) {
        const std::vector<uint8_t> walked = SaveByFieldWalks(document.get(), magic);
        for (const OPtr<TaggedPath>& path : tagged)
            path->walks = 0;
        const std::vector<uint8_t> written = Save(document.get(), magic, 0);
        EXPECT_EQ(written, walked) << magic;
        for (size_t k = 0; k < tagged.size(); ++k)
            EXPECT_EQ(tagged[k]->walks, 2) << magic << ", tagged path " << k;
    }
}

}  // namespace reference_listers_test
}  // namespace iw
