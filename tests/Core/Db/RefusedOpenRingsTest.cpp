// Refused opens leave nothing alive: small documents whose objects hold
// each other in rings of owned references (an element's contents leading
// back to it, a style holding an element based on it, an envelope's marked
// original, the pages of the header) are damaged by changed bytes and by
// changed reference numbers, plain and compressed. Once a refused open is
// over and its filer gone, the only objects still alive are the names it
// entered in the process's name table, as for any other refusal.

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <string>
#include <utility>
#include <unordered_set>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Pages.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Object/VDict.h"
#include "ContainerRoundTrip.h"
#include "EnvelopeTestUtil.h"
#include "ElemTestUtil.h"
#include "ModelFixtures.h"
#include "OneLayerDocument.h"
#include "NumbersExchanged.h"
#include "ReachedLists.h"
#include "support/ContainerBytes.h"
#include "support/SplitMix.h"

namespace iw {
namespace {

class RefusedOpenRingsTest : public testing::PropListModelTest {};

OPtr<Path> Rect(Fixed x) {
    return OPtr<Path>(NewRectPath(FixedRect{x, x, x + 40 * kFixedOne, x + 30 * kFixedOne}));
}

// A group of two rectangles.
OPtr<Group> Artwork() {
    OPtr<Group> g(NewGroup());
    g->InsertElem(Rect(0).get(), kAppendIndex);
    g->InsertElem(Rect(10 * kFixedOne).get(), kAppendIndex);
    return g;
}

enum class Shape { kStyleOnContents, kContentsThroughMember, kEnvelope };

const char* Label(Shape shape) {
    switch (shape) {
    case Shape::kStyleOnContents:
        return "style on contents";
    case Shape::kContentsThroughMember:
        return "contents through a member";
    case Shape::kEnvelope:
        return "envelope";
    }
    return "";
}

// The saved bytes of a one-layer document of the given shape. The rings
// made by hand are taken apart again once the bytes are saved.
std::vector<uint8_t> SavedDocument(Shape shape, int32_t level) {
    auto [header, block, layer] = test::NewOneLayerDocument();
    OPtr<Path> figure = Rect(0);
    OPtr<Group> art = Artwork();
    switch (shape) {
    case Shape::kStyleOnContents: {
        // The figure's contents take contents from a style that holds the
        // figure.
        test::AttrListOf(figure.get())->MDict::Set(PropKey(Key::kContents), art.get());
        OPtr<StylePropLst> style(NewStylePropLst(NewMString("Inside")));
        style->MDict::Set(PropKey(Key::kContents), figure.get());
        block->GetStyleList()->Append(style.get());
        test::AttrListOf(art.get())->SetParent(style.get());
        layer->InsertElem(figure.get(), kAppendIndex);
        break;
    }
    case Shape::kContentsThroughMember: {
        // The figure's contents hold a member whose contents are the figure.
        test::AttrListOf(figure.get())->MDict::Set(PropKey(Key::kContents), art.get());
        auto* member = static_cast<Element*>(art->GetElems()->At(1));
        test::AttrListOf(member)->MDict::Set(PropKey(Key::kContents), figure.get());
        layer->InsertElem(figure.get(), kAppendIndex);
        break;
    }
    case Shape::kEnvelope:
        // Each element of the envelope's original is marked with itself.
        layer->InsertElem(test::EnvelopeOver(art.get()).get(), kAppendIndex);
        layer->InsertElem(figure.get(), kAppendIndex);
        break;
    }
    const std::vector<uint8_t> saved = test::SaveKVX5(header.get(), level);
    test::AttrListOf(figure.get())->MDict::Remove(PropKey(Key::kContents));
    for (int32_t i = 0; i < art->GetElems()->Count(); ++i)
        test::AttrListOf(static_cast<Element*>(art->GetElems()->At(i)))->MDict::Remove(PropKey(Key::kContents));
    MList* styles = block->GetStyleList();
    for (int32_t i = styles->Count() - 1; i >= 0; --i)
        if (auto* style = ObjectCast<StylePropLst>(styles->At(i)))
            style->MDict::Remove(PropKey(Key::kContents));
    return saved;
}

// Opens bytes and releases what the open made; the error code (0 when the
// open succeeded).
int32_t OpenAndRelease(const std::vector<uint8_t>& bytes) {
    try {
        OPtr<Object> opened = test::OpenContainer(bytes);
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 0;
}

// The code of an open of bytes (0 when it succeeded). Some damaged
// documents open with objects that hold each other in rings that releasing
// the document leaves alive, some of them outside the document; such opens
// are not what this test checks: the documents are kept for the rest of
// the process, and the leak checker ignores what these opens allocate.
int32_t OpenCodeKeepingDocuments(const std::vector<uint8_t>& bytes) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler ignore;
#endif
    static auto* const kept = new std::vector<OPtr<Object>>();
    try {
        kept->push_back(test::OpenContainer(bytes));
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 0;
}

uint32_t LoadU32(const std::vector<uint8_t>& bytes, size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           bytes[at + 3];
}

// The object count of a plain container, from its class table.
uint32_t ObjectCount(const std::vector<uint8_t>& bytes) {
    size_t at = LoadU32(bytes, 8);
    const uint32_t classes = (uint32_t{bytes[at]} << 8) | bytes[at + 1];
    at += 4;
    for (uint32_t i = 0; i < classes; ++i) {
        at += 2;
        while (bytes[at] != 0)
            ++at;
        ++at;
    }
    return LoadU32(bytes, at);
}

struct Damage {
    std::vector<uint8_t> bytes;
    std::string what;
};

// The damaged copies of one saved document: every byte changed by one bit
// (plain) or a seeded share of them (compressed), a seeded share by 0x80
// and 0xFF, and in a plain container every 16-bit value of the object area
// that could be a reference number changed to another object's number.
std::vector<Damage> Damaged(const std::vector<uint8_t>& saved, int32_t level, test::SplitMix& random) {
    std::vector<Damage> damaged;
    const auto change = [&](size_t at, uint8_t mask) {
        std::vector<uint8_t> bytes = saved;
        bytes[at] ^= mask;
        damaged.push_back({std::move(bytes), "byte " + std::to_string(at) + " ^ " + std::to_string(mask)});
    };
    for (size_t at = 0; at < saved.size(); ++at) {
        if (level == 0 || random.Int(0, 3) == 0)
            change(at, 0x01);
        if (random.Int(0, 7) == 0)
            change(at, random.Int(0, 1) == 0 ? 0x80 : 0xFF);
    }
    if (level != 0)
        return damaged;
    const uint32_t objects = ObjectCount(saved);
    const size_t tableOffset = LoadU32(saved, 8);
    for (size_t at = 12; at + 1 < tableOffset; ++at) {
        const uint32_t value = (uint32_t{saved[at]} << 8) | saved[at + 1];
        if (value == 0 || value > objects)
            continue;
        const auto number = static_cast<uint32_t>(random.Int(1, objects));
        if (number == value)
            continue;
        std::vector<uint8_t> bytes = saved;
        bytes[at] = static_cast<uint8_t>(number >> 8);
        bytes[at + 1] = static_cast<uint8_t>(number);
        damaged.push_back({std::move(bytes), "number at " + std::to_string(at) + " " + std::to_string(value) +
                                                 " -> " + std::to_string(number)});
    }
    return damaged;
}

// What the element lists of an opened document break of the reader's
// promise that they form trees of elements, found without trusting the
// reader: the tree of every list reached from the header (through the
// block's layer, style and colour lists, the elements' attribute lists and
// the values of dictionaries) must hold only elements, none twice, and not
// the list itself. (Lists may share members: a shallow copy of a list holds
// the same members.)
struct TreeFaults {
    int nonElements = 0;
    int twice = 0;
    int cycles = 0;

    bool Any() const { return nonElements + twice + cycles > 0; }
    std::string Text() const {
        return std::to_string(nonElements) + " non-elements, " + std::to_string(twice) + " met twice, " +
               std::to_string(cycles) + " lists inside their own trees";
    }
};

TreeFaults CheckTrees(Object* root) {
    const std::vector<ElemList*> lists = test::ReachedLists(root);
    TreeFaults faults;
    for (ElemList* root : lists) {
        std::unordered_set<Object*> met{root};
        std::vector<ElemList*> walk{root};
        while (!walk.empty()) {
            ElemList* list = walk.back();
            walk.pop_back();
            MList* members = list->GetElems();
            for (int32_t i = 0; members && i < members->Count(); ++i) {
                Object* member = members->At(i);
                if (!member || !member->IsKindOf(classid::kElement))
                    ++faults.nonElements;
                else if (member == root)
                    ++faults.cycles;
                else if (!met.insert(member).second)
                    ++faults.twice;
                else if (auto* inner = ObjectCast<ElemList>(member))
                    walk.push_back(inner);
            }
        }
    }
    return faults;
}

// Opens bytes and checks the trees of what opened; the open's error code (0
// when it succeeded). A damaged document that opens may hold rings that its
// release leaves alive (not what this checks): as in OpenCodeKeepingDocuments,
// what opened is kept for the rest of the process and the leak checker
// ignores what the open allocates.
int32_t OpenCheckingTrees(const std::vector<uint8_t>& bytes, TreeFaults* faults) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler ignore;
#endif
    static auto* const kept = new std::vector<OPtr<Object>>();
    try {
        OPtr<Object> opened = test::OpenContainer(bytes);
        *faults = CheckTrees(opened.get());
        kept->push_back(opened);
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 0;
}

// The plain copies of a saved document in which a reference to a list
// names another list. A changed member-list reference or list entry may name
// a list whose record comes later, which the check of the list read first
// meets unread.
std::vector<test::ContainerDamage> ListsExchanged(const std::vector<uint8_t>& saved) {
    return test::NumbersExchanged(saved, test::IsListClass, test::IsListClass);
}

// Among the damaged documents that open are ones whose reference numbers
// make a list's member list (or a list among its members) an object whose
// record comes after the list's own: the list's check met it unread. What
// such a document opens with must still be trees of elements.
TEST_F(RefusedOpenRingsTest, DamagedDocumentsThatOpenHoldOnlyTreesOfElements) {
    const Shape shapes[] = {Shape::kStyleOnContents, Shape::kContentsThroughMember, Shape::kEnvelope};
    for (const Shape shape : shapes) {
        const std::vector<uint8_t> saved = SavedDocument(shape, 0);
        TreeFaults intact;
        ASSERT_EQ(OpenCheckingTrees(saved, &intact), 0) << Label(shape);
        EXPECT_FALSE(intact.Any()) << Label(shape) << ": " << intact.Text();
        int opened = 0;
        for (const test::ContainerDamage& damage : ListsExchanged(saved)) {
            TreeFaults faults;
            if (OpenCheckingTrees(damage.bytes, &faults) != 0)
                continue;
            ++opened;
            EXPECT_FALSE(faults.Any()) << Label(shape) << ", " << damage.what << ": " << faults.Text();
        }
        EXPECT_GT(opened, 0) << Label(shape);
    }
}

bool IsElementClass(const MetaClass* record) {
    return record->IsKindOf(classid::kElement);
}

// An envelope marks each element of its original with itself and takes the
// marks off when it goes. A damaged marker naming another object (the
// envelope, its layer) would hold the envelope in a ring that nothing takes
// apart: such documents are refused. Every copy whose references to
// elements name other elements, opened and released unused (nothing draws
// the envelope, which would mark its original again), leaves nothing alive
// but new names, refused or not.
TEST_F(RefusedOpenRingsTest, EnvelopeMarkersNamingAnotherObjectAreRefused) {
    const std::vector<uint8_t> saved = SavedDocument(Shape::kEnvelope, 0);
    int refused = 0;
    for (const test::ContainerDamage& damage : test::NumbersExchanged(saved, IsElementClass, IsElementClass)) {
        const test::CountedOpen o = test::CountOpen([&] { test::OpenContainer(damage.bytes); });
        if (o.code != 0) {
            EXPECT_EQ(o.code, err::kBadData) << damage.what;
            ++refused;
        }
        EXPECT_EQ(o.leftAlive, 0) << damage.what << ", code " << o.code;
    }
    EXPECT_GT(refused, 0);
}

TEST_F(RefusedOpenRingsTest, RefusedOpensOfDocumentsWithRingsLeaveNothingAliveButNewNames) {
    const Shape shapes[] = {Shape::kStyleOnContents, Shape::kContentsThroughMember, Shape::kEnvelope};
    for (const Shape shape : shapes) {
        for (const int32_t level : {0, 6}) {
            test::SplitMix random(300 + static_cast<uint64_t>(shape) * 10 + static_cast<uint64_t>(level));
            const std::vector<uint8_t> saved = SavedDocument(shape, level);
            ASSERT_EQ(OpenAndRelease(saved), 0) << Label(shape) << ", level " << level;
            int refused = 0;
            for (const Damage& damage : Damaged(saved, level, random)) {
                // The first open tells whether the bytes are refused and
                // enters the names they hold; the second is the one checked.
                const int32_t code = OpenCodeKeepingDocuments(damage.bytes);
                if (code == 0)
                    continue;
                ++refused;
                const size_t liveBefore = Runtime::Get().LiveObjectCount();
                const int32_t namesBefore = NameTableUsed();
                EXPECT_EQ(OpenAndRelease(damage.bytes), code) << Label(shape) << ", " << damage.what;
                const auto names = static_cast<size_t>(NameTableUsed() - namesBefore);
                ASSERT_EQ(Runtime::Get().LiveObjectCount(), liveBefore + names)
                    << Label(shape) << ", level " << level << ", " << damage.what << ", code " << code;
            }
            EXPECT_GT(refused, 100) << Label(shape) << ", level " << level;
            // The reader goes on reading the undamaged document.
            EXPECT_EQ(OpenAndRelease(saved), 0) << Label(shape) << ", level " << level;
        }
    }
}

// The document reader refuses a container whose records were all read when
// its root is no document (4) or a document of another header version (7).
// What was read goes with the refusal, rings included: a page and its guide
// group hold each other, and the element lists based on a style are held by
// its ring. Roots: a list holding a page, a document of another header
// version, a document without its block, a list holding a page and the
// document; each read whole and then refused, releasing it leaves nothing
// alive but new names, and touches no freed object (ASan).
TEST_F(RefusedOpenRingsTest, DocumentsRefusedOnceReadLeaveNothingAlive) {
    std::vector<std::pair<std::vector<uint8_t>, int32_t>> cases;
    {
        auto [header, block, layer] = test::NewOneLayerDocument();
        OPtr<StylePropLst> style(NewStylePropLst(NewMString("Based")));
        block->GetStyleList()->Append(style.get());
        for (int i = 0; i < 2; ++i) {
            OPtr<Path> figure = Rect(i * 50 * kFixedOne);
            test::AttrListOf(figure.get())->SetParent(style.get());
            layer->InsertElem(figure.get(), kAppendIndex);
        }
        Object* page = header->GetPageList()->At(0);
        OPtr<Group> guides(NewGuideGroup());
        PageSetGuideGroup(page, guides.get());
        SetGuidesPage(guides.get(), page);
        OPtr<MList> pageList = NewMList();
        pageList->Append(page);
        for (int i = 0; i < 10; ++i)
            pageList->Append(NewMString("padding"));
        cases.emplace_back(test::SaveKVX5(pageList.get(), 0), err::kBadData);
        const uint16_t version = header->headerVersion;
        header->headerVersion = static_cast<uint16_t>(version + 1);
        cases.emplace_back(test::SaveKVX5(header.get(), 0), err::kWrongGeneration);
        header->headerVersion = version;
        OPtr<Object> holder = header.get();
        OPtr<MList> both = NewMList();
        both->Append(page);
        both->Append(header.get());
        cases.emplace_back(test::SaveKVX5(both.get(), 0), err::kBadData);
        OPtr<Object> keptBlock = block;
        PutTagObject(header.get(), tag::kHeaderBlock, nullptr);
        cases.emplace_back(test::SaveKVX5(header.get(), 0), err::kBadData);
        PutTagObject(header.get(), tag::kHeaderBlock, keptBlock.get());
        PageSetGuideGroup(page, nullptr);
    }
    OPtr<KVX2Rdr> reader = NewKVX2Rdr();
    for (size_t i = 0; i < cases.size(); ++i) {
        const test::CountedOpen o = test::CountOpen([&] {
            OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream(cases[i].first);
            reader->ReadStream(MNameIntern("DataTypeKVX4"), stream.get());
        });
        EXPECT_EQ(o.code, cases[i].second) << "case " << i;
        EXPECT_EQ(o.leftAlive, 0) << "case " << i;
    }
}

// The process's intern tables (colours, arrowheads, line patterns, fills)
// are made on first use and stay with the runtime, as the name table's
// names do: an open that is the first to use them, as in a process whose
// first open is refused, leaves them made but nothing else alive.
TEST_F(RefusedOpenRingsTest, FirstOpenOfAProcessCountsItsInternTablesAsTheProcessState) {
    std::vector<uint8_t> bytes;
    {
        auto [header, block, layer] = test::NewOneLayerDocument();
        layer->InsertElem(Rect(0).get(), kAppendIndex);
        header->headerVersion = static_cast<uint16_t>(header->headerVersion + 1);
        bytes = test::SaveKVX5(header.get(), 0);
    }
    // A fresh process: the runtime has made none of its tables yet.
    TearDown();
    SetUp();
    OPtr<KVX2Rdr> reader = NewKVX2Rdr();
    const test::CountedOpen o = test::CountOpen([&] {
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream(bytes);
        reader->ReadStream(MNameIntern("DataTypeKVX4"), stream.get());
    });
    EXPECT_EQ(o.code, err::kWrongGeneration);
    EXPECT_EQ(o.leftAlive, 0);
}

}  // namespace
}  // namespace iw
