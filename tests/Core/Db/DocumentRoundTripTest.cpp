// A full new document (block, standard layers, styles, colours, dash
// patterns, arrowheads, pages with guides) written into native containers of
// generations 3 to 5 and read back: the content survives, the generation
// differences of the block record hold, and the document read back writes
// the same container again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ContainerRoundTrip.h"
#include "support/ContainerBytes.h"
#include "Core/Db/Block.h"
#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Props/PropLst.h"
#include "Core/Db/RectList.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Resources/AppResources.h"
#include "Core/Props/Prefs.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw {
namespace {

class DocumentRoundTripTest : public ::testing::Test {
protected:
    // The reset comes first, so the preferences, the encoder and the string loader are set up on a
    // fresh runtime and not wiped again before the test body runs.
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        CreateSharedFlateEncoder();
        // Stands in for the program's string resources. Items count from 1 and the names from 0,
        // so item 1 of the standard names list becomes "Std0".
        SetListStringLoader([](int32_t list, int32_t item) -> std::string {
            return list == kStandardNamesList ? "Std" + std::to_string(item - 1) : std::string();
        });
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

// The fourth character of the magic picks the filer, so the string must have at least four: "KVX5"
// takes KVX5Filer, "KVX4" takes KVX4Filer and "KVX3" falls through to KVX3Filer. The casts give
// the branches of the conditional one common pointer type. Errors raised while writing pass
// through to the caller.
std::vector<uint8_t> WriteBytes(Object* root, const char* magic) {
    CPtr<Filer> filer = magic[3] >= '5' ? static_cast<Filer*>(new KVX5Filer())
                        : magic[3] == '4' ? static_cast<Filer*>(new KVX4Filer())
                                          : static_cast<Filer*>(new KVX3Filer());
    filer->SetMagic(magic);
    OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
    filer->Write(root, out.get());
    return out->bytes;
}

// The filer is chosen from the stream itself, so the caller does not name a generation. A refused
// container leaves as an ExceptionRec, which the tests catch to look at its code. The result owns
// the root; stream and reader are gone when the function returns.
OPtr<Object> ReadBytes(const std::vector<uint8_t>& bytes) {
    OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(bytes);
    CPtr<Filer> reader = ReadWithKVXFiler(in.get());
    return reader->Read(in.get());
}

std::string NameOf(Object* name) {
    auto* text = ObjectCast<UString>(name);
    return text ? text->GetString() : std::string();
}

// The content of a document as text, for comparison.
std::string Describe(IWDocHeader* header) {
    // Only the listed properties take part in the comparison. Styles, dashes, arrowheads and inks
    // are counted, not compared one by one, so a changed style with an unchanged count goes
    // unnoticed here.
    auto* block = ObjectCast<Block>(header->GetBlock());
    std::string out;
    for (int32_t i = 0; i < block->GetColorList()->Count(); ++i)
        out += "colour " + NameOf(static_cast<Color6*>(block->GetColorList()->At(i))->GetName()) + "\n";
    for (int32_t i = 0; i < block->GetLayerList()->Count(); ++i) {
        // The cast is unchecked: entries of the layer list are taken to be layers, as those of the
        // colour list are taken to be colours.
        auto* layer = static_cast<Layer*>(block->GetLayerList()->At(i));
        out += "layer " + std::to_string(layer->GetLayerFlags()) + " " + NameOf(layer->GetName()) + " " +
               std::to_string(layer->GetCount()) + (layer->GetEditColor() ? " edit" : "") + "\n";
    }
    // The default layer is described by its position in the list, because its address differs
    // between the document written and the one read back.
    out += "default layer " + std::to_string(block->GetLayerList()->IndexOf(block->GetDefaultLayer())) + "\n";
    out += "styles " + std::to_string(block->GetStyleList()->Count()) + "\n";
    out += "dashes " + std::to_string(block->GetDashPatterns()->Count()) + "\n";
    out += "arrows " + std::to_string(block->GetArrowheads()->Count()) + "\n";
    out += "inks " + std::to_string(block->GetInkList()->Count()) + "\n";
    MList* pages = header->GetPageList();
    // A header without a page list simply adds no page lines.
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        const FixedRect r = PageGetRect(pages->At(i));
        out += "page " + std::to_string(r.x0) + " " + std::to_string(r.y0) + " " + std::to_string(r.x1) + " " +
               std::to_string(r.y1) + " bleed " + std::to_string(GetTagFixed(pages->At(i), tag::kPageBleed)) + "\n";
        auto* guides = ObjectCast<Guides>(PageGetGuides(pages->At(i)));
        if (guides)
            out += "guides " + std::to_string(guides->VerticalCount()) + " " +
                   std::to_string(guides->HorizontalCount()) + "\n";
    }
    return out;
}

// Builds the document the round trips start from: the standard content of a new IWDoc plus a spot
// colour, a fourth-argument-free layer named "Notes", a second page, two guides and some block
// values, so that the description has something particular to lose.
OPtr<IWDocHeader> FullDocument() {
    OPtr<IWDoc> doc(IWDoc::Create(nullptr, nullptr));
    doc->NewContent(true);
    // The header is taken before the root is cleared. That detaches the content from doc, which is
    // released at the end of this function while the header lives on with the caller.
    OPtr<IWDocHeader> header(static_cast<IWDocHeader*>(doc->GetRoot()));
    doc->SetRoot(nullptr);
    auto* block = static_cast<Block*>(header->GetBlock());
    OPtr<SpotColor6> spot(NewSpotColor6());
    const uint16_t rgb[3] = {65535, 0, 0};
    spot->InitRGB(rgb, kSpotInk, -kFixedOne);
    OPtr<UString> name(NewUString("Signal red"));
    spot->SetName(name.get());
    block->GetColorList()->Append(spot.get());
    OPtr<Layer> extra(NewLayer(kLayerVisible | kLayerForeground, NewUString("Notes")));
    block->GetLayerList()->Append(extra.get());
    MList* pages = header->GetPageList();
    PutTagFixed(pages->At(0), tag::kPageBleed, 9 * kFixedOne);
    OPtr<VMpObj> second(NewPageRecord(3, 0, true, 0, 0));
    // The new page is placed against the pages already in the list and appended only afterwards.
    PlacePage(pages, second.get(), true, nullptr);
    pages->Append(second.get());
    auto* guides = ObjectCast<Guides>(PageGetGuides(pages->At(0)));
    // A fatal ASSERT can only be used in a function returning void, so this one records the
    // failure and the if below keeps a null pointer from being used.
    EXPECT_NE(guides, nullptr);
    if (guides) {
        // kGuideNone leaves one direction out: the first call adds a vertical guide at 100, the
        // second a horizontal one at 200, so the page is described as "guides 1 1".
        guides->InsertSorted(100 * kFixedOne, kGuideNone);
        guides->InsertSorted(kGuideNone, 200 * kFixedOne);
    }
    // Runs after the bleed is set and both pages are in the list, since it works on the list as a
    // whole.
    ComputeBleedStrips(pages);
    block->SetValues(kFixedOne, 2 * kFixedOne, 3, 4);
    uint8_t shown = 1;
    // With 0 as second argument the call stores the byte; the round trip test passes 1 to fetch
    // it.
    block->AccessGridShown(&shown, 0);
    return header;
}

TEST_F(DocumentRoundTripTest, FullBlockAndPagesSurviveGenerationsThreeToFive) {
    OPtr<IWDocHeader> header = FullDocument();
    // Taken once, before anything is written, so the three generations are held against the same
    // text.
    const std::string before = Describe(header.get());
    // Makes sure the description really shows the added colour; otherwise two texts that both lack
    // it would compare equal.
    ASSERT_NE(before.find("colour Signal red"), std::string::npos);
    for (const char* magic : {"KVX3", "KVX4", "KVX5"}) {
        const std::vector<uint8_t> bytes = WriteBytes(header.get(), magic);
        OPtr<Object> back;
        try {
            back = ReadBytes(bytes);
        } catch (const ExceptionRec& e) {
            FAIL() << magic << " raised " << e.code();
        }
        auto* read = ObjectCast<IWDocHeader>(back.get());
        ASSERT_NE(read, nullptr) << magic;
        EXPECT_EQ(Describe(read), before) << magic;
        auto* block = ObjectCast<Block>(read->GetBlock());
        EXPECT_EQ(block->GetValueA(), kFixedOne) << magic;
        EXPECT_EQ(block->GetValueC(), 3) << magic;
        // Starts from a value that is neither 0 nor 1, so a call that leaves the byte untouched
        // fails the check.
        uint8_t shown = 9;
        block->AccessGridShown(&shown, 1);
        const int generation = magic[3] - '0';
        // The grid byte from the fourth generation; the brush list from the
        // fifth; both made on demand otherwise.
        EXPECT_EQ(shown, generation >= 4 ? 1 : 0) << magic;
        // The Peek calls must come before the Get calls, which make a missing object on demand.
        // FullDocument asks for neither object, so even the fifth generation has none to read
        // back.
        EXPECT_EQ(block->PeekSymbolLibrary(), nullptr) << magic;
        EXPECT_EQ(block->PeekBrushList(), nullptr) << magic;
        EXPECT_NE(block->GetSymbolLibrary(), nullptr);
        EXPECT_NE(block->GetBrushList(), nullptr);
        // Written and read again, the document read back keeps its content.
        OPtr<Object> fresh = ReadBytes(bytes);
        // A fresh copy is written here because the Get calls above have already added a symbol
        // library and a brush list to the first one.
        OPtr<Object> twice = ReadBytes(WriteBytes(fresh.get(), magic));
        EXPECT_EQ(Describe(ObjectCast<IWDocHeader>(twice.get())), before) << magic;
    }
}

TEST_F(DocumentRoundTripTest, SymbolLibraryAndBrushListAreStoredFromTheirGenerations) {
    OPtr<IWDocHeader> header = FullDocument();
    auto* block = static_cast<Block*>(header->GetBlock());
    // Called for their effect only: both objects are made on demand, so the block now has
    // something to store. A KVX3 container then brings back neither, KVX4 the symbol library alone
    // and KVX5 both.
    block->GetSymbolLibrary();
    block->GetBrushList();
    for (const char* magic : {"KVX3", "KVX4", "KVX5"}) {
        OPtr<Object> back = ReadBytes(WriteBytes(header.get(), magic));
        auto* read = ObjectCast<Block>(ObjectCast<IWDocHeader>(back.get())->GetBlock());
        const int generation = magic[3] - '0';
        EXPECT_EQ(read->PeekSymbolLibrary() != nullptr, generation >= 4) << magic;
        EXPECT_EQ(read->PeekBrushList() != nullptr, generation >= 5) << magic;
    }
}

// A page element is rebuilt from its record: containers hold an empty
// rectangle in its place; a page record is written with copies of its
// guides and guide group, the document's own left as they are.
TEST_F(DocumentRoundTripTest, PageElementsAndPageGuidesAreWrittenAsCopies) {
    OPtr<VMpObj> page(NewPageRecord(2, 0, false, 0, 0));
    OPtr<Group> holder(NewGroup());
    OPtr<PageElem> element(NewPageElem(nullptr, page.get()));
    holder->InsertElem(element.get(), kAppendIndex);
    // One container with both (a container needs a few objects).
    OPtr<MList> root(NewList());
    // The order matters to the checks below, which expect the group at index 0 and the page record
    // at index 1.
    root->Append(holder.get());
    root->Append(page.get());
    // The addresses are kept so that the end of each round can show that the page still holds the
    // very same objects and not merely equal ones.
    Object* group = PageGetGuideGroup(page.get());
    Object* guides = PageGetGuides(page.get());
    ASSERT_NE(group, nullptr);
    for (const char* magic : {"KVX3", "KVX4", "KVX5"}) {
        std::vector<uint8_t> bytes;
        try {
            bytes = WriteBytes(root.get(), magic);
        } catch (const ExceptionRec& e) {
            FAIL() << magic << " write raised " << e.code();
        }
        OPtr<Object> back = ReadBytes(bytes);
        auto* list = ObjectCast<MList>(back.get());
        ASSERT_NE(list, nullptr) << magic;
        ASSERT_EQ(list->Count(), 2) << magic;
        auto* readHolder = ObjectCast<Group>(list->At(0));
        ASSERT_NE(readHolder, nullptr) << magic;
        ASSERT_EQ(readHolder->GetCount(), 1) << magic;
        // The element went in as a PageElem and comes back as a plain rectangle figure, so its
        // class is what tells that the replacement took place.
        EXPECT_EQ(readHolder->GetElem(0)->GetClassId(), classid::kRectFigure) << magic;
        Object* record = list->At(1);
        EXPECT_EQ(PageGetRect(record).x1, PageGetRect(page.get()).x1) << magic;
        Object* readGroup = PageGetGuideGroup(record);
        ASSERT_NE(readGroup, nullptr) << magic;
        EXPECT_EQ(readGroup->GetClassId(), classid::kGroup) << magic;
        ASSERT_NE(PageGetGuides(record), nullptr) << magic;
        EXPECT_EQ(PageGetGuides(record)->GetClassId(), classid::kGuides) << magic;
        // Clearing the group of the record read back must not reach the original page, whose group
        // and guides are compared by address right after.
        PageSetGuideGroup(record, nullptr);
        EXPECT_EQ(PageGetGuideGroup(page.get()), group);
        EXPECT_EQ(PageGetGuides(page.get()), guides);
    }
    // The page keeps its guide group through all three rounds, since each write has to start from
    // the same state; it is taken off only when the last one is done.
    PageSetGuideGroup(page.get(), nullptr);
}

// The block's references are class-checked: a record whose colour-list
// and black-colour references are exchanged refuses the container with 4.
TEST_F(DocumentRoundTripTest, BlockReferencesOfTheWrongClassRaiseFour) {
    // At level 0 Flate stores data without compressing it, so the records stand in the container
    // byte for byte and can be found and altered in place.
    SetSharedFlateLevel(0);
    OPtr<Block> block(NewBlock());
    const std::vector<uint8_t> bytes = WriteBytes(block.get(), "KVX5");
    // The untouched container must read without error, which ties the later refusal to the
    // exchanged references.
    EXPECT_NO_THROW(ReadBytes(bytes));
    const testing::ContainerTable table = testing::ReadContainerTable(bytes);
    ASSERT_EQ(table.objectClassIds.back(), classid::kBlock);
    // The block is the root, the last record: eleven references, four
    // values, three grid references, the grid byte, the symbol library and
    // the brush list.
    const size_t recordSize = 11 * 2 + 4 * 4 + 3 * 2 + 1 + 2 + 2;
    // The record size adds up to 22 + 16 + 6 + 1 + 2 + 2 = 49 bytes. The decoded records are
    // searched for in the raw container, which works only because they are stored uncompressed.
    const auto found = std::search(bytes.begin(), bytes.end(), table.records.begin(), table.records.end());
    ASSERT_NE(found, bytes.end());
    // Start of the block's record: the end of the record data less its 49 bytes.
    const size_t record = static_cast<size_t>(found - bytes.begin()) + table.records.size() - recordSize;
    std::vector<uint8_t> damaged = bytes;
    // The first two references take two bytes each, so bytes 0 and 2 and bytes 1 and 3 change
    // places. Each reference moves whole, and the byte order in which it is stored does not
    // matter.
    std::swap(damaged[record], damaged[record + 2]);
    std::swap(damaged[record + 1], damaged[record + 3]);
    // Had the two references been equal, the exchange would change nothing and the test would
    // prove nothing.
    ASSERT_NE(damaged, bytes);
    try {
        ReadBytes(damaged);
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 4);
    }
}

// Stored guide counts must fit the stored guides: a container whose
// vertical or horizontal count is negative, or whose counts add up to more
// guides than it holds, is refused with 4; counts that fit read back.
TEST_F(DocumentRoundTripTest, StoredGuideCountsBeyondTheGuidesAreRefused) {
    // Uncompressed storage again, so that the two count words can be found and patched in the
    // container.
    SetSharedFlateLevel(0);
    OPtr<Guides> g(NewGuides());
    for (int i = 1; i <= 7; ++i)
        g->InsertSorted(i * 10 * kFixedOne, kGuideNone);
    for (int i = 1; i <= 5; ++i)
        g->InsertSorted(kGuideNone, i * 10 * kFixedOne);
    // Twelve guides are inserted, yet the element count is 20. That count, not the number
    // inserted, is the limit the stored counts are held against in the cases below.
    ASSERT_EQ(g->GetElemCount(), 20);
    // A container holds ten objects at least: names ride along.
    OPtr<MList> list(NewMList(classid::kObject));
    list->Append(g.get());
    std::vector<OPtr<UString>> names;
    for (int i = 0; i < 10; ++i) {
        names.emplace_back(NewUString(("name " + std::to_string(i)).c_str()));
        list->Append(names.back().get());
    }
    const std::vector<uint8_t> bytes = WriteBytes(list.get(), "KVX5");
    // The pointer returned is borrowed from the root, so the root must stay alive while it is
    // used. A root that is no list, or an empty one, gives null.
    auto guidesOf = [](const OPtr<Object>& root) {
        auto* l = ObjectCast<MList>(root.get());
        return l && l->Count() > 0 ? ObjectCast<Guides>(l->At(0)) : nullptr;
    };
    const OPtr<Object> back = ReadBytes(bytes);
    Guides* copy = guidesOf(back);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->VerticalCount(), 7);
    // The two count words (7 and 5) as stored, in either byte order.
    const std::vector<std::vector<uint8_t>> forms = {{0, 7, 0, 5}, {7, 0, 5, 0}};
    auto at = bytes.end();
    bool bigEndian = false;
    // The loop ends at the first form found. bigEndian is set anew in each pass, so it tells which
    // form matched: true for 0, 7, 0, 5 and false for 7, 0, 5, 0.
    for (size_t k = 0; k < forms.size() && at == bytes.end(); ++k) {
        at = std::search(bytes.begin(), bytes.end(), forms[k].begin(), forms[k].end());
        bigEndian = k == 0;
    }
    ASSERT_NE(at, bytes.end());
    const size_t offset = static_cast<size_t>(at - bytes.begin());
    // With 20 elements, 15 + 5 just fits while 16 + 5 and 7 + 14 make 21 and are refused. -1 + 5
    // is only 4, so a negative count has to be caught by itself. 32767 + 32767 is 65534, which
    // would wrap to -2 in 16 bits, so the sum needs a wider type.
    const struct {
        int16_t vertical, horizontal;
        bool ok;
    } cases[] = {{7, 5, true}, {15, 5, true}, {16, 5, false}, {7, 14, false}, {-1, 5, false}, {7, -1, false},
                 {0, 0, true}, {32767, 32767, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> patched = bytes;
        // The conversion keeps the bit pattern, so -1 is patched in as FF FF; 16 becomes 00 10 or
        // 10 00, depending on the byte order found above.
        const auto v = static_cast<uint16_t>(c.vertical), h = static_cast<uint16_t>(c.horizontal);
        patched[offset + 0] = static_cast<uint8_t>(bigEndian ? v >> 8 : v & 0xFF);
        patched[offset + 1] = static_cast<uint8_t>(bigEndian ? v & 0xFF : v >> 8);
        patched[offset + 2] = static_cast<uint8_t>(bigEndian ? h >> 8 : h & 0xFF);
        patched[offset + 3] = static_cast<uint8_t>(bigEndian ? h & 0xFF : h >> 8);
        try {
            const OPtr<Object> root = ReadBytes(patched);
            Guides* read = guidesOf(root);
            // Reached only if the read raised nothing, so a case that should be refused fails
            // here, and one that should be read fails in the handler.
            EXPECT_TRUE(c.ok) << c.vertical << " " << c.horizontal << " was read";
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->VerticalCount(), c.vertical);
        } catch (const ExceptionRec& e) {
            EXPECT_FALSE(c.ok) << c.vertical << " " << c.horizontal;
            EXPECT_EQ(e.code(), 4);
        }
    }
}

}  // namespace
}  // namespace iw
