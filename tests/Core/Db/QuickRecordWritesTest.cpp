// The records pass takes shortcuts for the records of the common classes: a
// path's element count, references, fixed fields and points, and an element
// property list's record, go into the buffer after one test for room; a
// reference the collecting pass met takes its number and edge without a
// test for the room of the edge; runs of such records are written in a loop
// of their own. Each shortcut is held here against the general way on
// seeded documents, written with the record writers and through the field
// walks alone (the same bytes and error), in the generation before the
// point count decides how many points are stored and in the newest, through
// a stream that lends the writer room and through one that does not:
// documents past the short object numbers, where the buffer's end falls
// anywhere in the records; substitutes for lists, paths and fills
// (registered, and null ones); an object dying during the collecting pass
// or during the records (the quick ways are off from then on); and records
// whose write makes references the collecting pass did not meet (edges the
// quick ways did not count on, after which they are off too).
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/Filer.h"
#include "Core/Object/FlateFilter.h"
#include "Core/Object/MList.h"
#include "Core/Object/Memory.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/ReferenceListing.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Object/Tag.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/PropLst.h"
#include "ElemTestUtil.h"
#include "support/SplitMix.h"

namespace iw {
namespace quick_record_writes_test {

using test::F;

class QuickRecordWritesTest : public test::ElementTest {
protected:
    void SetUp() override {
        test::ElementTest::SetUp();
        CreateSharedFlateEncoder();
        SetSharedFlateLevel(0);
    }
    void TearDown() override {
        SetRecordWritersEnabledForTesting(true);
        Filer::SetRecordRunWritersEnabledForTesting(true);
        Filer::SetDepthCheckObserverForTesting(nullptr);
        test::ElementTest::TearDown();
    }
};

// A path of the test's own (keeping the path's class id, so that no record
// writer stands for it and its record takes the field walk) whose write
// pass may let an object die before its fields, or write a reference more
// after them than the collecting pass met (a fill the document holds, so
// that its edge is one the quick ways did not count on).
class OddPath : public Path {
    IW_OBJECT_CLASS(OddPath, classid::kPath)
public:
    bool dying = false;
    Object* extra = nullptr;
    void FileFields(NoteableStream& stream) override {
        const bool writing = !stream.IsReading() && !stream.IsCollecting();
        if (writing && dying) {
            OPtr<MList> passing = NewMList();
        }
        Path::FileFields(stream);
        if (writing && extra)
            stream.ObjectRef(&extra, false);
    }
};

// What a seeded document holds besides its paths. The document goes first,
// before the style its lists are based on.
struct Shared {
    OPtr<BasicFill> fills[2] = {test::Fill(0, 65535, 65535, 0), test::Fill(65535, 0, 0, 0)};
    OPtr<BasicLine> stroke{test::Stroke(2)};
    OPtr<StylePropLst> style{NewStylePropLst(NewMString("Seeded style"))};
    // Stand-ins a substituting filer writes in place of lists and paths.
    OPtr<ElemPropLst> spareList{NewElemPropLst()};
    OPtr<Path> sparePath{test::RectPath(0, 0, 5, 5)};
    OPtr<IWDocHeader> header = NewIWDocHeaderWithDefaults();
    OPtr<Layer> layer{NewLayer(kLayerVisible | kLayerForeground, NewMString("Foreground"))};
    std::vector<OPtr<OddPath>> odd;

    Shared() {
        auto* block = static_cast<Block*>(header->GetBlock());
        block->GetLayerList()->Append(layer.get());
        block->SetDefaultLayer(layer.get());
    }
};

// A path of seeded points (mostly a few, now and then more than a block of
// 64) and serial number, open or closed, with no property list, an empty
// one, entries, spare slots or a parent style (unless not sharing: then
// none refers to what others refer to, as in most drawings, and the walk's
// tree bounds the reference chains).
Path* SeededPath(test::SplitMix& random, const Shared& shared, bool odd, bool sharing = true) {
    const int64_t shape = random.Int(0, 19);
    const auto points = static_cast<int32_t>(shape == 0 ? random.Int(60, 140) : random.Int(0, 9));
    const auto fill = [&](Path& p) {
        p.SetupTrack(nullptr, nullptr, nullptr, random.Int(0, 1) == 1, 0, nullptr);
        for (int32_t i = 0; i < points; ++i) {
            PathPoint point = MakeCornerPoint(F(static_cast<double>(random.Int(-500, 500))),
                                              F(static_cast<double>(random.Int(-500, 500))));
            if (random.Int(0, 2) == 0) {
                point.kind = 2;
                point.handleModes = kHandlesFixed;
                point.in = {point.anchor.x - F(1), point.anchor.y + F(2)};
                point.out = {static_cast<Fixed>(random.Int(INT32_MIN, INT32_MAX)), point.anchor.y};
            }
            p.AppendPoint(point);
        }
    };
    Path* path = odd ? static_cast<Path*>(NewObjectWith<OddPath>([&](OddPath& p) { fill(p); }))
                     : NewObjectWith<Path>([&](Path& p) { fill(p); });
    // A serial number of its own, any 32 bits.
    const TagValue serial = TagValue::Int(static_cast<int32_t>(random.Int(INT32_MIN, INT32_MAX)));
    path->PutTag(tag::kUserWord, &serial);
    // Flags and a flatness of their own too, taken from the serial number's
    // bits (the seeded draws stay as they were), so that each of the fixed
    // fields has bytes unlike its neighbours'.
    const auto bits = static_cast<uint32_t>(serial.AsInt());
    path->SetFlags(static_cast<uint16_t>(bits >> 9));
    int16_t flatness = static_cast<int16_t>(bits * 2654435761u >> 16);
    path->AccessFlatness(&flatness, false);
    const int64_t attributes = random.Int(0, 7);
    switch (sharing || attributes == 0 || attributes > 4 ? attributes : 0) {
        case 0:
            break;
        case 1:
            test::SetFill(path, shared.fills[random.Int(0, 1)].get());
            break;
        case 2:
            test::SetFill(path, shared.fills[0].get());
            test::SetStroke(path, shared.stroke.get());
            break;
        case 3:
            test::SetFill(path, shared.fills[1].get());
            test::AttrListOf(path)->SetCapacity(4);
            break;
        case 4:
            test::AttrListOf(path)->SetParent(shared.style.get());
            break;
        default:
            // An empty list, as most elements have.
            test::AttrListOf(path);
            break;
    }
    return path;
}

// The shared holder's document filled with a seeded number of elements,
// paths in groups of up to a thousand, some of them odd paths (which the
// holder keeps).
IWDocHeader* SeededDocument(uint64_t seed, int32_t elements, Shared& shared, bool sharing = true) {
    test::SplitMix random(seed);
    OPtr<Group> group;
    for (int32_t i = 0; i < elements; ++i) {
        if (i % 1000 == 0 || random.Int(0, 200) == 0) {
            group = NewGroup();
            shared.layer->InsertElem(group.get(), kAppendIndex);
        }
        const bool odd = random.Int(0, 150) == 0;
        OPtr<Path> path(SeededPath(random, shared, odd, sharing));
        if (odd)
            shared.odd.emplace_back(static_cast<OddPath*>(path.get()));
        group->InsertElem(path.get(), kAppendIndex);
    }
    return shared.header.get();
}

// How a write goes wrong for the quick ways: substitutes, an object dying
// during the collecting pass (at a seeded substitute query), odd paths
// dying during the records or making references the walk did not meet.
struct Trouble {
    bool substitutes = false;
    bool dyingInWalk = false;
    bool dyingInRecords = false;
    bool unmetReferences = false;
};

// A generation filer that substitutes seeded lists (a stand-in list), paths
// and groups listed already (a stand-in path) and fills (null, which ends
// the write with 60), and may let an object die at a seeded substitute
// query; its decisions follow the order of the queries, which the record
// writers do not change.
template <class Base>
class TroubleFiler final : public Base {
public:
    TroubleFiler(uint64_t seed, const Trouble& trouble, const Shared& shared)
        : random_(seed), trouble_(trouble), shared_(shared), dyingAt_(random_.Int(0, 3000)) {}
    Object* WriteSubstitute(Object* object) override {
        if (trouble_.dyingInWalk && queries_++ == dyingAt_) {
            OPtr<MList> passing = NewMList();
        }
        Object* converted = Base::WriteSubstitute(object);
        if (!trouble_.substitutes || converted != object)
            return converted;
        // One list and one path in forty or so; one of the two shared fills
        // or both. As the next group is met, the group before it, listed by
        // now but its record not written yet, may be given a substitute
        // too (as a layer's conversion may give one to an object listed
        // already): the records of its members, written before its own,
        // must refer to the substitute.
        const int64_t roll = random_.Int(0, 40);
        Object* standIn = nullptr;
        if (object->GetClassId() == Group::kClassId) {
            if (lastGroup_ && roll % 2 == 0)
                this->RegisterSubstitute(lastGroup_, shared_.sparePath.get());
            lastGroup_ = object;
        } else if (roll == 0 && object->GetClassId() == ElemPropLst::kClassId && object != shared_.spareList.get()) {
            standIn = shared_.spareList.get();
        } else if (roll == 1 && object->GetClassId() == Path::kClassId && object != shared_.sparePath.get()) {
            standIn = shared_.sparePath.get();
        } else if (roll < 25 && object->GetClassId() == BasicFill::kClassId) {
            return nullptr;
        }
        if (!standIn)
            return converted;
        this->RegisterSubstitute(object, standIn);
        return standIn;
    }

private:
    test::SplitMix random_;
    Trouble trouble_;
    const Shared& shared_;
    int64_t queries_ = 0;
    int64_t dyingAt_;
    Object* lastGroup_ = nullptr;
};

struct Written {
    std::vector<uint8_t> bytes;
    int32_t code = 0;
    int32_t objects = 0;
    bool operator==(const Written& other) const { return code == other.code && bytes == other.bytes; }
};

Written Write(Object* root, const char* magic, bool lending, uint64_t seed, const Trouble& trouble,
              const Shared& shared) {
    CPtr<Filer> filer = magic[3] >= '5'
                            ? static_cast<Filer*>(new TroubleFiler<KVX5Filer>(seed, trouble, shared))
                            : static_cast<Filer*>(new TroubleFiler<KVX3Filer>(seed, trouble, shared));
    filer->SetMagic(magic);
    Written written;
    if (!lending) {
        OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
        written.code = testing::CodeOf([&] { filer->Write(root, out.get()); });
        written.bytes = out->bytes;
    } else {
        OPtr<PCStream> out = NewPCStream(nullptr);
        out->Open(kStreamWrite);
        written.code = testing::CodeOf([&] { filer->Write(root, out.get()); });
        out->Close();
        if (Handle block = out->GetHandle()) {
            const auto* bytes = static_cast<const uint8_t*>(HandleDeref(block));
            written.bytes.assign(bytes, bytes + HandleSize(block));
            HandleDispose(block);
        }
    }
    written.objects = filer->GetObjectCount();
    return written;
}

// The odd paths set for the trouble: one in three dies as its record is
// written, or makes a reference more.
void SetOddPaths(const Shared& shared, const Trouble& trouble) {
    for (size_t i = 0; i < shared.odd.size(); ++i) {
        shared.odd[i]->dying = trouble.dyingInRecords && i % 3 == 0;
        shared.odd[i]->extra = trouble.unmetReferences && i % 3 == 1 ? shared.fills[i % 2].get() : nullptr;
    }
}

// The document written with the record writers (and their shortcuts) and
// through the field walks alone, in both generations and through both kinds
// of stream: the same bytes and the same error; and with the writers but
// without the run writers (the records pass's own loop calling each
// writer): the same again. Answers how many objects the last write listed.
int32_t ExpectWritersWriteTheWalksBytes(Object* root, uint64_t seed, const Trouble& trouble, const Shared& shared,
                                        const char* what) {
    SetOddPaths(shared, trouble);
    int32_t objects = 0;
    for (const char* magic : {"KVX3", "KVX5"})
        for (const bool lending : {false, true}) {
            SetRecordWritersEnabledForTesting(false);
            const Written walked = Write(root, magic, lending, seed, trouble, shared);
            SetRecordWritersEnabledForTesting(true);
            Filer::SetRecordRunWritersEnabledForTesting(false);
            const Written looped = Write(root, magic, lending, seed, trouble, shared);
            Filer::SetRecordRunWritersEnabledForTesting(true);
            const Written written = Write(root, magic, lending, seed, trouble, shared);
            EXPECT_GT(walked.bytes.size(), 12u) << what;
            EXPECT_EQ(looped.code, walked.code) << what << ", " << magic << (lending ? ", lending" : ", plain");
            EXPECT_TRUE(looped.bytes == walked.bytes)
                << what << ", " << magic << (lending ? ", lending" : ", plain") << ", without the run writers";
            EXPECT_EQ(written.code, walked.code) << what << ", " << magic << (lending ? ", lending" : ", plain");
            EXPECT_TRUE(written.bytes == walked.bytes)
                << what << ", " << magic << (lending ? ", lending" : ", plain") << ": " << written.bytes.size()
                << " bytes against " << walked.bytes.size();
            objects = written.objects;
        }
    SetOddPaths(shared, Trouble{});
    return objects;
}

TEST_F(QuickRecordWritesTest, SeededDocumentsWriteTheWalksBytesWhateverTroublesTheQuickWays) {
    const struct {
        const char* name;
        Trouble trouble;
    } troubles[] = {
        {"untroubled", {}},
        {"substitutes", {.substitutes = true}},
        {"an object dying in the walk", {.dyingInWalk = true}},
        {"objects dying in the records", {.dyingInRecords = true}},
        {"references the walk did not meet", {.unmetReferences = true}},
        {"all of them", {true, true, true, true}},
    };
    int failing = 0;
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        Shared shared;
        IWDocHeader* document = SeededDocument(seed, static_cast<int32_t>(300 + 700 * seed), shared);
        ASSERT_FALSE(shared.odd.empty()) << "seed " << seed;
        for (const auto& [name, trouble] : troubles) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << name);
            ExpectWritersWriteTheWalksBytes(document, seed, trouble, shared, name);
            SetRecordWritersEnabledForTesting(true);
            failing += Write(document, "KVX5", false, seed, trouble, shared).code != 0;
        }
    }
    // Null substitutes for fills end some writes with 60.
    EXPECT_GT(failing, 0);
}

// What the depth check was handed by the last write that ran it.
struct CheckedEdges {
    bool ran = false;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> edges;
    bool operator==(const CheckedEdges&) const = default;
};
CheckedEdges gChecked;

void NoteCheckedEdges(std::span<const uint32_t> starts, std::span<const uint32_t> edges) {
    gChecked = CheckedEdges{true, {starts.begin(), starts.end()}, {edges.begin(), edges.end()}};
}

// The write's edges and the check's answer, with the depth check run
// whatever the walk's bound.
std::pair<CheckedEdges, int32_t> CheckedWrite(Object* root, const char* magic, uint64_t seed, const Trouble& trouble,
                                              const Shared& shared) {
    gChecked = CheckedEdges{};
    Filer::SetDepthCheckObserverForTesting(&NoteCheckedEdges);
    const int32_t code = Write(root, magic, false, seed, trouble, shared).code;
    Filer::SetDepthCheckObserverForTesting(nullptr);
    return {std::move(gChecked), code};
}

// Where the walk's bound spares the depth check, the records the run
// writers' quick ways write record no edges; when the check is run after
// all (here always: at the end of the write, or once a record makes a
// reference the walk did not meet, in the middle of the records) their
// edges are made from the listing. The check must be handed the very
// edges the records pass's own loop records, record by record, whatever
// the troubles: substitutes (whose edges are recorded), objects dying in
// the records (their edges made by address), unmet references early and
// late in the records.
TEST_F(QuickRecordWritesTest, TheDepthCheckIsHandedTheSameEdgesWhenTheQuickWaysLeftThemImplicit) {
    const struct {
        const char* name;
        Trouble trouble;
    } troubles[] = {
        {"untroubled", {}},
        {"substitutes", {.substitutes = true}},
        {"objects dying in the records", {.dyingInRecords = true}},
        {"references the walk did not meet", {.unmetReferences = true}},
        {"all of them", {true, true, true, true}},
    };
    int made = 0;
    for (uint64_t seed = 11; seed <= 16; ++seed) {
        Shared shared;
        // Documents whose lists share styles and fills, and (most) whose
        // paths refer to nothing any other refers to, where the walk bounds
        // the chains.
        const bool sharing = seed % 3 == 0;
        IWDocHeader* document = SeededDocument(seed, static_cast<int32_t>(900 * (seed - 9)), shared, sharing);
        for (const auto& [name, trouble] : troubles) {
            SetOddPaths(shared, trouble);
            for (const char* magic : {"KVX3", "KVX5"}) {
                SCOPED_TRACE(::testing::Message() << "seed " << seed << (sharing ? ", sharing, " : ", ") << name
                                                  << ", " << magic);
                Filer::SetRecordRunWritersEnabledForTesting(false);
                const auto [looped, loopedCode] = CheckedWrite(document, magic, seed, trouble, shared);
                Filer::SetRecordRunWritersEnabledForTesting(true);
                const auto [run, runCode] = CheckedWrite(document, magic, seed, trouble, shared);
                EXPECT_EQ(runCode, loopedCode);
                EXPECT_EQ(run.ran, looped.ran);
                EXPECT_TRUE(run == looped) << run.edges.size() << " edges against " << looped.edges.size();
                made += run.ran;
            }
        }
        SetOddPaths(shared, Trouble{});
    }
    EXPECT_GT(made, 0);
}

// Odd paths (field walks) late in the records: the first reference the
// walk did not meet comes after thousands of records whose edges the quick
// ways left implicit, and they are made then, in the middle of a record.
TEST_F(QuickRecordWritesTest, EdgesLeftImplicitAreMadeInTheMiddleOfTheRecords) {
    Shared shared;
    IWDocHeader* document = SeededDocument(5, 3000, shared, false);
    OPtr<Group> late = NewGroup();
    shared.layer->InsertElem(late.get(), kAppendIndex);
    OPtr<Path> referred{test::RectPath(0, 0, 5, 5)};
    late->InsertElem(referred.get(), kAppendIndex);
    for (int i = 0; i < 3; ++i) {
        OPtr<OddPath> odd = NewObjectWith<OddPath>([](OddPath& p) {
            p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
            p.AppendPoint(MakeCornerPoint(F(1), F(2)));
        });
        odd->extra = i == 1 ? static_cast<Object*>(late.get()) : referred.get();
        late->InsertElem(odd.get(), kAppendIndex);
        shared.odd.emplace_back(odd.get());
    }
    for (const char* magic : {"KVX3", "KVX5"}) {
        SCOPED_TRACE(magic);
        Filer::SetRecordRunWritersEnabledForTesting(false);
        const auto [looped, loopedCode] = CheckedWrite(document, magic, 5, Trouble{}, shared);
        Filer::SetRecordRunWritersEnabledForTesting(true);
        const auto [run, runCode] = CheckedWrite(document, magic, 5, Trouble{}, shared);
        EXPECT_EQ(runCode, 1);
        EXPECT_EQ(runCode, loopedCode);
        ASSERT_TRUE(run.ran);
        EXPECT_GT(run.edges.size(), 6000u);
        EXPECT_TRUE(run == looped) << run.edges.size() << " edges against " << looped.edges.size();
    }
    for (const auto& odd : shared.odd)
        odd->extra = nullptr;
}

// Past 65280 objects the references to the later ones take the two-short
// form: a path's pair then takes up to eight bytes, four each whatever its
// form in the test for room, and the buffer's end falls at hundreds of
// places in the records, in both forms.
TEST_F(QuickRecordWritesTest, DocumentsPastTheShortObjectNumbersWriteTheWalksBytes) {
    Shared shared;
    IWDocHeader* document = SeededDocument(77, 36500, shared);
    const Trouble troubles[] = {{}, {.substitutes = true, .dyingInRecords = true}};
    for (const Trouble& trouble : troubles) {
        const int32_t objects = ExpectWritersWriteTheWalksBytes(document, 77, trouble, shared,
                                                                trouble.substitutes ? "troubled" : "untroubled");
        EXPECT_GT(objects, kMaxShortObjectNumber + 1000);
    }
}

// The writers that leave the records pass no element count to write are
// the path's (both of its encoders) and the element property list's; the
// member list's writer has the pass write its count.
TEST_F(QuickRecordWritesTest, ThePathAndListWritersWriteTheirElementCounts) {
    EXPECT_TRUE(RecordWriterWritesElemCount(&Path::WriteRecord));
    EXPECT_TRUE(RecordWriterWritesElemCount(Path::RecordWriterForProcessor()));
    EXPECT_TRUE(RecordWriterWritesElemCount(&ElemPropLst::WriteRecord));
    EXPECT_FALSE(RecordWriterWritesElemCount(GetRecordWriter(MList::kClassId)));
    EXPECT_FALSE(RecordWriterWritesElemCount(nullptr));
}

// The runs of a path's writers and the element property list's have a run
// writer (either writer finds it); the member list's writer and none have
// none, nor does any while the run writers are off.
TEST_F(QuickRecordWritesTest, PathsAndTheirListsHaveARunWriter) {
    const RecordRunWriter run = Filer::GetRecordRunWriter(Path::RecordWriterForProcessor());
    EXPECT_NE(run, nullptr);
    EXPECT_EQ(Filer::GetRecordRunWriter(&ElemPropLst::WriteRecord), run);
    EXPECT_NE(Filer::GetRecordRunWriter(&Path::WriteRecord), nullptr);
    EXPECT_EQ(Filer::GetRecordRunWriter(GetRecordWriter(MList::kClassId)), nullptr);
    EXPECT_EQ(Filer::GetRecordRunWriter(nullptr), nullptr);
    Filer::SetRecordRunWritersEnabledForTesting(false);
    EXPECT_EQ(Filer::GetRecordRunWriter(Path::RecordWriterForProcessor()), nullptr);
}

}  // namespace quick_record_writes_test
}  // namespace iw
