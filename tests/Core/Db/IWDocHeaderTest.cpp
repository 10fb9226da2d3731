/*
 * Checks the document header by writing it with the filer of each format generation, KVX1 to KVX5,
 * and reading the bytes back. SampleHeader builds a header with telling values, WriteWithFiler
 * turns it into bytes and ReadBack makes a new header from them, so a test can change a field, or
 * the bytes themselves, between the steps. Writing also changes the header being written: it
 * refreshes the page and paper fields and clears a flag for old generations, so several tests look
 * at the source after the write. Other tests cover defaults by edition, access through tags and
 * the exchange of settings.
 */
#include "Core/Db/IWDocHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Pages.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Object/UString.h"
#include "Core/Object/UnitHandler.h"
#include "ModelFixtures.h"
#include "Core/Props/Prefs.h"
#include "support/ContainerBytes.h"
#include "Core/Object/VDict.h"

namespace iw {
namespace {

using testing::CodeOf;
using testing::MemoryTestStream;

// Holds the two halves of a round trip. They share no state, so a test may write one header
// several times, or read bytes it has patched by hand.
class IWDocHeaderTest : public testing::ModelTest {
protected:
    // Writes the header with a filer of the generation (no writer steps).
    std::vector<uint8_t> WriteWithFiler(const char* magic, Object* root) {
        // The fourth character picks the filer. KVX1 and KVX2 share KVX1Filer, and the SetMagic
        // call below tells them apart. The casts give the arms one pointer type, which the
        // conditional operator needs.
        CPtr<Filer> filer = magic[3] >= '5' ? static_cast<Filer*>(new KVX5Filer())
                            : magic[3] == '4' ? static_cast<Filer*>(new KVX4Filer())
                            : magic[3] == '3' ? static_cast<Filer*>(new KVX3Filer())
                                              : new KVX1Filer();
        filer->SetMagic(magic);
        OPtr<MemoryTestStream> stream = new MemoryTestStream();
        filer->Write(root, stream.get());
        return stream->bytes;
    }
    OPtr<IWDocHeader> ReadBack(const std::vector<uint8_t>& bytes) {
        OPtr<MemoryTestStream> stream = new MemoryTestStream(bytes);
        // The filer is chosen from the stream itself, so the reader is not told which generation
        // was written.
        CPtr<Filer> filer = ReadWithKVXFiler(stream.get());
        OPtr<Object> root = filer->Read(stream.get());
        return ObjectCast<IWDocHeader>(root.get());
    }
};

// A header with enough objects for a container, and fields away from their
// defaults.
OPtr<IWDocHeader> SampleHeader() {
    OPtr<IWDocHeader> h = NewIWDocHeaderWithDefaults();
    // Four vertical guides at 10, 20, 30 and 40 units, held as text in raw 16.16 numbers: the
    // first is "v 655360", 10 * 65536.
    for (int i = 0; i < 4; ++i)
        testing::FixtureGuides(h->GetBlock())->Append(NewMString("v " + std::to_string((i + 1) * 10 * kFixedOne)));
    // The field holds the default font's name from Init, retained: it gives
    // that one up for the new name.
    ReleaseObj(std::exchange(h->defaultFontName, RetainObj(MNameIntern("Garamond"))));
    h->defaultFontStyle = 2;
    h->byteA = 7;
    // 200 does not fit a signed byte, so it comes back whole only if the field is unsigned all the
    // way.
    h->byteB = 200;
    // A different value in each slot, so that two fields swapped or shifted by one show up in the
    // comparison.
    for (int i = 0; i < IWDocHeader::kFixedFieldCount; ++i)
        h->fixed[i] = (i + 1) * 0x12345;
    h->optionsA = -5;
    h->optionBits = 0x55;
    for (int i = 0; i < IWDocHeader::kFixedField2Count; ++i)
        h->fixed2[i] = (i + 3) * kFixedOne;
    for (int i = 0; i < IWDocHeader::kShortFieldCount; ++i)
        h->shorts[i] = static_cast<int16_t>(i * 1000 + 1);
    h->colourMode = 3;
    h->byteC = 9;
    h->shortB = -7;
    h->compressionLevel = 6;
    h->version5Word = 77;
    OPtr<UnitHandler> units = NewUnitHandler();
    units->SetUnits(kUnitMillimetres);
    h->GetUnitHandlers()->Append(units.get());
    return h;
}

TEST_F(IWDocHeaderTest, NewHeaderDefaults) {
    OPtr<IWDocHeader> h = NewIWDocHeaderWithDefaults();
    EXPECT_TRUE(h->GetBlock()->IsKindOf(classid::kBlock));
    EXPECT_TRUE(h->GetPropDict()->IsKindOf(classid::kPropLst));
    EXPECT_EQ(h->fixed[IWDocHeader::kDefaultFontSize], 24 * kFixedOne);
    EXPECT_EQ(h->fixed[IWDocHeader::kFixB], -2 * kFixedOne);
    // The field stands at 100 although the page in the page list is 612 wide. The two agree after
    // a write, which copies the page's size into the header.
    EXPECT_EQ(h->fixed[IWDocHeader::kPageWidth], 100 * kFixedOne);
    EXPECT_EQ(h->fixed[IWDocHeader::kPaperWidth], 612 * kFixedOne);
    EXPECT_EQ(h->fixed[IWDocHeader::kPaperHeight], 792 * kFixedOne);
    EXPECT_EQ(h->optionBits, 49);
    EXPECT_EQ(h->fixed2[IWDocHeader::kFixK], 6 * kFixedOne);
    EXPECT_EQ(h->fixed2[IWDocHeader::kFixL], kFixedOne);
    EXPECT_EQ(h->fixed2[IWDocHeader::kFixM], 45 * kFixedOne);
    EXPECT_EQ(h->shorts[IWDocHeader::kShortA], 300);
    EXPECT_EQ(h->shorts[IWDocHeader::kPageKind], 2);
    EXPECT_EQ(h->shorts[IWDocHeader::kPageFlags], 64);
    EXPECT_EQ(h->shorts[IWDocHeader::kScreenRuling], 60);
    // Snap to guides and the standing bits; keyline (0x1) clear: preview.
    EXPECT_EQ(h->shorts[IWDocHeader::kViewFlags], 4760);
    // 33920 is 0x8480, with the top bit set. The field is a signed short and holds it as -31616,
    // hence the cast before comparing.
    EXPECT_EQ(static_cast<uint16_t>(h->shorts[IWDocHeader::kDocFlags]), 33920);
    EXPECT_EQ(h->compressionLevel, 1);
    EXPECT_EQ(h->version5Word, 1);
    EXPECT_EQ(h->GetUnitHandlers()->GetElemClass(), classid::kUnitHandler);
    EXPECT_EQ(h->GetColourProfile(), nullptr);
    // One page of the header's kind (letter), in the page list.
    MList* pages = h->GetPageList();
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->Count(), 1);
    EXPECT_EQ(GetTagFixed(pages->At(0), tag::kPageWidth), 612 * kFixedOne);
    // The tag answers the very list the header uses, not a copy, so pages added through either are
    // seen by both.
    EXPECT_EQ(GetTagObject(h.get(), tag::kHeaderPages), pages);
    // The print properties of a new document.
    auto* props = static_cast<Fileable*>(h->GetPropDict());
    EXPECT_EQ(static_cast<UString*>(props->Lookup(HeaderKey("paper")))->GetString(), "Letter");
    EXPECT_EQ(static_cast<UString*>(props->Lookup(HeaderKey("ppdScreen")))->GetString(), "Default");
    // The key is present with a null value. Lookup alone could not tell this from a missing key,
    // so both calls are needed.
    EXPECT_TRUE(props->Contains(HeaderKey("printer")));
    EXPECT_EQ(props->Lookup(HeaderKey("printer")), nullptr);
}

TEST_F(IWDocHeaderTest, EastAsianEditionsHaveTheirOwnDefaults) {
    // Must be set before the header is made, because the defaults are chosen while it is built.
    Runtime::Get().editionCode = 1;
    OPtr<IWDocHeader> h = NewIWDocHeader();
    // In 16.16, 39011981 / 65536 is 595.276 and 55174088 / 65536 is 841.89: the A4 sides of 210
    // and 297 mm in points.
    EXPECT_EQ(h->fixed[IWDocHeader::kPaperWidth], 39011981);
    EXPECT_EQ(h->fixed[IWDocHeader::kPaperHeight], 55174088);
    EXPECT_EQ(h->optionBits, 41);
    EXPECT_EQ(h->fixed2[IWDocHeader::kFixK], 1800 * kFixedOne);
    EXPECT_EQ(h->fixed2[IWDocHeader::kFixL], 127 * kFixedOne);
    EXPECT_EQ(h->fixed2[IWDocHeader::kFixO], 928856);
    EXPECT_EQ(h->shorts[IWDocHeader::kPageKind], 4);
    EXPECT_EQ(h->colourMode, 4);
    // Kind 4 is A4.
    EXPECT_EQ(GetTagFixed(h->GetPageList()->At(0), tag::kPageWidth), 39011981);
}

TEST_F(IWDocHeaderTest, TagsReachTheFields) {
    OPtr<IWDocHeader> h = NewIWDocHeader();
    // Zero and negative values come back as one unit, while a positive value such as 3 is kept as
    // given.
    PutTagFixed(h.get(), tag::kHeaderFixL, 0);
    EXPECT_EQ(GetTagFixed(h.get(), tag::kHeaderFixL), kFixedOne);
    PutTagFixed(h.get(), tag::kHeaderFixL, -5);
    EXPECT_EQ(GetTagFixed(h.get(), tag::kHeaderFixL), kFixedOne);
    PutTagFixed(h.get(), tag::kHeaderFixL, 3 * kFixedOne);
    EXPECT_EQ(GetTagFixed(h.get(), tag::kHeaderFixL), 3 * kFixedOne);
    // 0x0240 is 0x200 and 0x40. TestFlags looks at these document flags, so 0x40 is found and 0x01
    // is not.
    PutTagInt(h.get(), tag::kHeaderDocFlags, 0x0240);
    EXPECT_TRUE(h->TestFlags(0x40));
    EXPECT_FALSE(h->TestFlags(0x01));
    // Starts at 99 to show that an unknown tag overwrites the value with 0 and does not leave the
    // caller's old one.
    TagValue v = TagValue::Int(99);
    h->GetTag(12345, &v);
    EXPECT_EQ(v.AsInt(), 0);
    EXPECT_EQ(h->TagState(tag::kHeaderBlock), 15);
    EXPECT_EQ(h->TagState(tag::kHeaderMemObject), 7);
    EXPECT_EQ(h->TagState(12345), 0);
    OPtr<MList> other = NewMList(classid::kVMpObj);
    PutTagObject(h.get(), tag::kHeaderPages, other.get());
    EXPECT_EQ(h->GetPageList(), other.get());
    OPtr<MString> profile = NewMString("profile");
    // Setting a profile has a side effect: it also switches the colour mode to 8.
    h->SetColourProfile(profile.get());
    EXPECT_EQ(h->colourMode, 8);
    EXPECT_EQ(h->GetIptcData(), h->GetIptcData());
}

TEST_F(IWDocHeaderTest, EveryGenerationReadsBackFieldForField) {
    for (const char* magic : {"KVX1", "KVX2", "KVX3", "KVX4", "KVX5"}) {
        OPtr<IWDocHeader> h = SampleHeader();
        // KVX1 is written with header version 3 and the later generations with 4, and the number
        // must come back unchanged.
        h->headerVersion = magic[3] == '1' ? 3 : 4;
        const std::vector<uint8_t> bytes = WriteWithFiler(magic, h.get());
        OPtr<IWDocHeader> back = ReadBack(bytes);
        ASSERT_TRUE(back) << magic;
        const int version = magic[3] - '0';
        EXPECT_EQ(back->headerVersion, h->headerVersion) << magic;
        EXPECT_EQ(back->defaultFontName, MNameIntern("Garamond")) << magic;
        EXPECT_EQ(back->defaultFontStyle, 2) << magic;
        EXPECT_EQ(back->byteA, 7) << magic;
        EXPECT_EQ(back->byteB, 200) << magic;
        for (int i = 0; i < IWDocHeader::kFixedFieldCount; ++i)
            EXPECT_EQ(back->fixed[i], h->fixed[i]) << magic << " " << i;
        EXPECT_EQ(back->optionsA, -5) << magic;
        EXPECT_EQ(back->optionBits, 0x55) << magic;
        for (int i = 0; i < IWDocHeader::kFixedField2Count; ++i)
            EXPECT_EQ(back->fixed2[i], h->fixed2[i]) << magic;
        for (int i = 0; i < IWDocHeader::kShortFieldCount; ++i) {
            // The source is read after the write, so a flag that writing clears in it is already
            // gone from the expected value.
            int16_t expected = h->shorts[i];
            if (i == IWDocHeader::kPageFlags)
                expected |= 0x40;  // set on every read
            EXPECT_EQ(back->shorts[i], expected) << magic << " " << i;
        }
        EXPECT_EQ(back->colourMode, 3) << magic;
        EXPECT_EQ(back->byteC, 9) << magic;
        EXPECT_EQ(back->shortB, -7) << magic;
        auto* block = ObjectCast<Block>(back->GetBlock());
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(testing::FixtureGuides(block)->Count(), 4) << magic;
        // The header passed the end of the read on to its block.
        EXPECT_NE(block->GetInstanceList(), nullptr) << magic;
        // Level and unit list are stored from KVX4 on. Earlier generations lose the sample's 6 and
        // its millimetre entry, and the reader supplies the preference and an empty list that
        // still knows its element class.
        if (version >= 4) {
            EXPECT_EQ(back->compressionLevel, 6) << magic;
            ASSERT_EQ(back->GetUnitHandlers()->Count(), 1) << magic;
            EXPECT_EQ(static_cast<UnitHandler*>(back->GetUnitHandlers()->At(0))->GetUnits(), kUnitMillimetres);
        } else {
            EXPECT_EQ(back->compressionLevel, 1) << magic;  // the preference
            EXPECT_EQ(back->GetUnitHandlers()->Count(), 0) << magic;
            EXPECT_EQ(back->GetUnitHandlers()->GetElemClass(), classid::kUnitHandler) << magic;
        }
        // The word exists in KVX5 alone. A KVX4 file keeps level 6 but gives this field its
        // default 1 in place of 77.
        EXPECT_EQ(back->version5Word, version >= 5 ? 77 : 1) << magic;
        // The properties and the page list came along.
        auto* props = static_cast<Fileable*>(back->GetPropDict());
        EXPECT_EQ(static_cast<UString*>(props->Lookup(HeaderKey("paper")))->GetString(), "Letter") << magic;
        ASSERT_NE(back->GetPageList(), nullptr) << magic;
        EXPECT_EQ(back->GetPageList()->Count(), 1) << magic;
        // Writing is deterministic.
        EXPECT_EQ(WriteWithFiler(magic, back.get()), WriteWithFiler(magic, back.get())) << magic;
    }
}

TEST_F(IWDocHeaderTest, TheVersion5RecordHasFourMoreBytes) {
    OPtr<IWDocHeader> h = SampleHeader();
    SetSharedFlateLevel(0);
    h->compressionLevel = 0;
    const testing::ContainerTable t4 = testing::ReadContainerTable(WriteWithFiler("KVX4", h.get()));
    const testing::ContainerTable t5 = testing::ReadContainerTable(WriteWithFiler("KVX5", h.get()));
    // Four more bytes of the header, two of the block's brush-list reference
    // and two of each colour's library-name reference.
    size_t colours = 0;
    for (uint16_t id : t5.objectClassIds)
        colours += id == classid::kColor6 || id == classid::kSpotColor6 || id == classid::kTintColor6;
    // At least one colour must be there, or the two bytes per colour would go unchecked. With
    // three colours the KVX5 records are 4 + 2 + 6 = 12 bytes longer.
    EXPECT_GT(colours, 0u);
    EXPECT_EQ(t5.records.size(), t4.records.size() + 4 + 2 + 2 * colours);
    // The header record is the last one: its bytes, written out from the
    // layout. The unit list is the object before the header.
    const uint32_t n = static_cast<uint32_t>(t5.objectClassIds.size());
    // References in a record are one-based object numbers, so index i answers i + 1, and 0 stands
    // for no object. For a class that occurs more than once this finds the first.
    const auto numberOf = [&](uint16_t classId) {
        for (uint32_t i = 0; i < n; ++i)
            if (t5.objectClassIds[i] == classId)
                return i + 1;
        return 0u;
    };
    EXPECT_EQ(t5.objectClassIds[n - 2], classid::kMList);
    EXPECT_EQ(t5.objectClassIds[n - 1], classid::kIWDocHeader);
    testing::Bytes b;
    // The record opens with four 16-bit words: the header version, a zero, then the numbers of the
    // block and the property list.
    b.U16(h->headerVersion).U16(0).U16(numberOf(classid::kBlock)).U16(numberOf(classid::kPropLst));
    const std::vector<uint8_t> written = t5.records;
    // The KVX5 header record is 119 bytes long and ends the records, so its start is counted back
    // from the end.
    const size_t record = written.size() - 119;
    // defaultFontName: the interned name's number, read from the record.
    const uint32_t fontNumber = (written[record + 8] << 8) | written[record + 9];
    ASSERT_GT(fontNumber, 0u);
    EXPECT_EQ(t5.objectClassIds[fontNumber - 1], classid::kMName);
    b.U16(fontNumber).U16(2).U8(7).U8(200);
    for (int i = 0; i < IWDocHeader::kFixedFieldCount; ++i)
        b.U32(static_cast<uint32_t>(h->fixed[i]));
    // Negative values go out in two's complement: -5 becomes 0xFFFFFFFB here, and -7 becomes
    // 0xFFF9 in the 16-bit field further down.
    b.U32(static_cast<uint32_t>(-5)).U32(0x55);
    for (int i = 0; i < IWDocHeader::kFixedField2Count; ++i)
        b.U32(static_cast<uint32_t>(h->fixed2[i]));
    for (int i = 0; i < IWDocHeader::kShortFieldCount; ++i)
        b.U16(static_cast<uint16_t>(h->shorts[i]));
    b.U8(3).U8(9).U16(static_cast<uint16_t>(-7));
    // The unit list sits at index n - 2 and so has number n - 1. After a zero word come the level,
    // set to 0 above, and the 32-bit word 77, the four bytes that KVX4 does not have.
    b.U16(n - 1).U16(0).U8(0).U32(77);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + static_cast<long>(record), written.end()), b.data);
}

TEST_F(IWDocHeaderTest, OlderGenerationsStoreTheOldColourModes) {
    struct Case {
        uint8_t mode;
        int edition;
        uint8_t stored;
    };
    // Each row is mode, edition, stored mode. Mode 7 is stored as 0 and mode 6 as 4. Mode 5
    // becomes 4 in edition 0 but stays 5 in edition 1, and modes 3 and 8 pass through.
    const std::vector<Case> cases = {{7, 0, 0}, {6, 0, 4}, {5, 0, 4}, {5, 1, 5}, {3, 0, 3}, {8, 0, 8}};
    for (const Case& c : cases) {
        Runtime::Get().editionCode = c.edition;
        OPtr<IWDocHeader> h = SampleHeader();
        h->colourMode = c.mode;
        h->headerVersion = 4;
        OPtr<IWDocHeader> back = ReadBack(WriteWithFiler("KVX3", h.get()));
        EXPECT_EQ(back->colourMode, c.stored) << int(c.mode) << " edition " << c.edition;
        EXPECT_EQ(h->colourMode, c.mode);  // the document keeps its mode
        // KVX4 stores the mode as it is: 7 comes back as 7, where KVX3 gave 0.
        OPtr<IWDocHeader> newer = ReadBack(WriteWithFiler("KVX4", h.get()));
        EXPECT_EQ(newer->colourMode, c.mode);
    }
}

TEST_F(IWDocHeaderTest, ReadingAnOlderGenerationTakesThePreferenceAndClearsTheFlag) {
    // The preference is text and out of range on purpose: 12 is cut to 9, the highest level. KVX2
    // stores no level, so the sample's 6 plays no part.
    SetPrefByName("InkwrightDocumentCompressionLevel", "12");
    OPtr<IWDocHeader> h = SampleHeader();
    // 0x2000 is the flag that an old generation drops, and 0x0011 stands for the bits that must
    // survive beside it.
    h->shorts[IWDocHeader::kViewFlags] = 0x2000 | 0x0011;
    OPtr<IWDocHeader> back = ReadBack(WriteWithFiler("KVX2", h.get()));
    EXPECT_EQ(back->compressionLevel, 9);
    EXPECT_EQ(back->shorts[IWDocHeader::kViewFlags], 0x0011);
    EXPECT_EQ(back->GetColourProfile(), nullptr);
    EXPECT_EQ(back->GetUnitHandlers()->Count(), 0);
    EXPECT_EQ(h->shorts[IWDocHeader::kViewFlags], 0x0011);  // cleared by the transfer itself
}

TEST_F(IWDocHeaderTest, ADocumentFromBeforePagesGainsOnePage) {
    OPtr<IWDocHeader> h = SampleHeader();
    // Page kind 0 leaves the size to the two fields below, so the page made on reading is 500 by
    // 300.
    h->shorts[IWDocHeader::kPageKind] = 0;
    h->fixed[IWDocHeader::kPageWidth] = 500 * kFixedOne;
    h->fixed[IWDocHeader::kPageHeight] = 300 * kFixedOne;
    h->shorts[IWDocHeader::kViewFlags] = 0;
    testing::FixtureGuides(h->GetBlock())->Append(NewMString("h " + std::to_string(7 * kFixedOne)));
    // The page list lives in the property dictionary under this key. Without it GetPageList has
    // nothing to find, and the reader has to build a page.
    static_cast<Fileable*>(h->GetPropDict())->Remove(HeaderKey("pages"));
    // WriteTo leaves the header's page fields as they are without a page
    // list; the filer alone writes it.
    OPtr<IWDocHeader> back = ReadBack(WriteWithFiler("KVX5", h.get()));
    MList* pages = back->GetPageList();
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->Count(), 1);
    Object* page = pages->At(0);
    EXPECT_EQ(GetTagFixed(page, tag::kPageWidth), 500 * kFixedOne);
    EXPECT_EQ(GetTagFixed(page, tag::kPageHeight), 300 * kFixedOne);
    // Started at 0, so the reader itself set 0x1000 when it added the page.
    EXPECT_EQ(back->shorts[IWDocHeader::kViewFlags], 0x1000);
    // The guides of the guides layer went to the page's guides.
    auto* guides = ObjectCast<MList>(GetTagObject(page, tag::kPageGuides));
    ASSERT_NE(guides, nullptr);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < guides->Count(); ++i)
        texts.push_back(static_cast<MString*>(guides->At(i))->GetString());
    // The horizontal guide was appended last but comes second: the guides are taken in pairs, one
    // vertical and one horizontal, until one kind runs out. The remaining verticals then follow in
    // their old order.
    EXPECT_EQ(texts, (std::vector<std::string>{"v " + std::to_string(10 * kFixedOne), "h " + std::to_string(7 * kFixedOne),
                                               "v " + std::to_string(20 * kFixedOne), "v " + std::to_string(30 * kFixedOne),
                                               "v " + std::to_string(40 * kFixedOne)}));
}

TEST_F(IWDocHeaderTest, WritingRefreshesThePageAndPaperFields) {
    OPtr<IWDocHeader> h = SampleHeader();
    Object* page = h->GetPageList()->At(0);
    PutTagFixed(page, tag::kPageWidth, 900 * kFixedOne);
    // Larger than a header may hold: the field ends up at kMaxHeaderPageSide, while the page in
    // the list is not checked here.
    PutTagFixed(page, tag::kPageHeight, 3000 * kFixedOne);
    PutTagInt(page, tag::kPageKind, 7);
    PutTagFixed(page, tag::kPageBleed, 9 * kFixedOne);
    // The first two numbers are the paper's width and height. They win over the paper size the
    // header had before.
    const Fixed paper[4] = {300 * kFixedOne, 400 * kFixedOne, 0, 0};
    static_cast<Fileable*>(h->GetPropDict())->Set(HeaderKey("CustomPaperSize"), FixedRectToMString(paper));
    // The bytes are thrown away. What counts is what the write does to the header's own fields.
    WriteWithFiler("KVX5", h.get());
    EXPECT_EQ(h->fixed[IWDocHeader::kPageWidth], 900 * kFixedOne);
    EXPECT_EQ(h->fixed[IWDocHeader::kPageHeight], kMaxHeaderPageSide);
    EXPECT_EQ(h->shorts[IWDocHeader::kPageKind], 7);
    EXPECT_EQ(h->fixed[IWDocHeader::kBleedA], 9 * kFixedOne);
    EXPECT_EQ(h->fixed[IWDocHeader::kBleedB], 9 * kFixedOne);
    // Bit 0 is clear while the page sits at the origin, and the moved page below sets it.
    EXPECT_EQ(h->shorts[IWDocHeader::kPageFlags] & 1, 0);
    EXPECT_EQ(h->fixed[IWDocHeader::kPaperWidth], 300 * kFixedOne);
    EXPECT_EQ(h->fixed[IWDocHeader::kPaperHeight], 400 * kFixedOne);
    // A moved page: the bounds' far corner, no bleed, kind 0.
    PutTagFixed(page, tag::kPageX, 10 * kFixedOne);
    PutTagFixed(page, tag::kPageHeight, 100 * kFixedOne);
    WriteWithFiler("KVX5", h.get());
    // x 10 plus width 900 gives 910.
    EXPECT_EQ(h->fixed[IWDocHeader::kPageWidth], 910 * kFixedOne);
    EXPECT_EQ(h->shorts[IWDocHeader::kPageKind], 0);
    EXPECT_EQ(h->fixed[IWDocHeader::kBleedA], 0);
    EXPECT_EQ(h->shorts[IWDocHeader::kPageFlags] & 1, 1);
}

TEST_F(IWDocHeaderTest, CustomPaperFollowsThePaperProperty) {
    OPtr<IWDocHeader> h = SampleHeader();
    auto* props = static_cast<Fileable*>(h->GetPropDict());
    // A paper name that begins with "Other" is enough here for the paper fields to be turned into
    // a CustomPaperSize property.
    props->Set(HeaderKey("paper"), NewUString("Other (custom)"));
    // 0x18000 is 1.5 units. The fraction shows that the size survives its trip through text.
    h->fixed[IWDocHeader::kPaperWidth] = 0x18000;
    h->fixed[IWDocHeader::kPaperHeight] = 2 * kFixedOne;
    h->GetPageList()->RemoveAll();  // WriteTo keeps the paper fields: no page to take them from
    props->Remove(HeaderKey("pages"));
    OPtr<IWDocHeader> back = ReadBack(WriteWithFiler("KVX5", h.get()));
    auto* size = ObjectCast<MString>(static_cast<Fileable*>(back->GetPropDict())->Lookup(HeaderKey("CustomPaperSize")));
    ASSERT_NE(size, nullptr);
    Fixed rect[4];
    MStringToFixedRect(size, rect);
    EXPECT_EQ(rect[0], 0x18000);
    EXPECT_EQ(rect[1], 2 * kFixedOne);
    // With a named paper a custom size makes no sense, so the entry set on the next line must be
    // gone after the round trip.
    props->Set(HeaderKey("paper"), NewUString("Letter"));
    props->Set(HeaderKey("CustomPaperSize"), NewMString("1 2 0 0"));
    back = ReadBack(WriteWithFiler("KVX5", h.get()));
    EXPECT_FALSE(static_cast<Fileable*>(back->GetPropDict())->Contains(HeaderKey("CustomPaperSize")));
}

TEST_F(IWDocHeaderTest, SettingsExportAndImportKeepTheBits) {
    for (int edition : {0, 1}) {
        Runtime::Get().editionCode = edition;
        OPtr<IWDocHeader> h = NewIWDocHeader();
        for (uint16_t docMode = 0; docMode < 4; ++docMode) {
            // The values cover no bits, all but the sign, all bits and two mixtures. Traced for
            // 0x1234 with docMode 1: the masks leave 0x0030, the mode adds 0x0200, and with 0x40
            // clear the 0x04 bit is kept, which gives 0x0234. Bits 0x40 and 0x04 are never set
            // together. The casts give the list one element type.
            for (const int16_t flags : {int16_t(0x0000), int16_t(0x7FFF), int16_t(-1), int16_t(0x1234), int16_t(0x4A5A)}) {
                // Every bit the settings carry; bits 12 and 13 are not among them.
                h->shorts[IWDocHeader::kDocFlags] = static_cast<int16_t>(
                    (flags & ~0x0E00 & ~0x44 & ~0x3000) | (docMode << 9) | ((flags & 0x40) ? 0x40 : (flags & 0x04)));
                // 0x40 is set each time, beside bits 1 to 4: for 0x1234 the result is 0x54.
                h->shorts[IWDocHeader::kPageFlags] = static_cast<int16_t>(0x40 | (flags & 0x1E));
                // Bit 0x08 makes the trip in edition 1 alone, so it is left out of the input for
                // edition 0.
                h->optionBits = edition ? (flags & 0xFF) : (flags & 0xF7);
                h->shorts[IWDocHeader::kScreenRuling] = 133;
                h->byteC = 4;
                h->optionsA = 17;
                h->fixed2[IWDocHeader::kFixN] = 5 * kFixedOne;
                // Copies taken before the export, so the comparison is with what was set even if
                // exporting touched the header.
                const int16_t docFlags = h->shorts[IWDocHeader::kDocFlags];
                const int16_t pageFlags = h->shorts[IWDocHeader::kPageFlags];
                const int32_t optionBits = h->optionBits;
                OPtr<VDict> settings = NewVDict();
                h->ExportSettings(settings.get());
                // The ruling is a whole number in the header but a 16.16 number in the settings,
                // so 133 leaves as 133 * 65536.
                EXPECT_EQ(GetTagFixed(settings.get(), 15548), 133 * kFixedOne);
                // A second, new header receives the settings, so values set on the first can reach
                // it in no other way.
                OPtr<IWDocHeader> other = NewIWDocHeader();
                other->ImportSettings(settings.get());
                EXPECT_EQ(other->shorts[IWDocHeader::kDocFlags], docFlags) << flags << " mode " << docMode;
                EXPECT_EQ(other->shorts[IWDocHeader::kPageFlags], pageFlags) << flags;
                EXPECT_EQ(other->optionBits, optionBits) << flags;
                EXPECT_EQ(other->shorts[IWDocHeader::kScreenRuling], 133);
                EXPECT_EQ(other->byteC, 4);
                EXPECT_EQ(other->optionsA, 17);
                EXPECT_EQ(other->fixed2[IWDocHeader::kFixN], 5 * kFixedOne);
            }
        }
    }
    // The exact screen ruling travels as decimal text both ways.
    OPtr<IWDocHeader> h = NewIWDocHeader();
    OPtr<VDict> settings = NewVDict();
    PutTagFixed(settings.get(), 15548, 0x857FFF);  // 133.49998
    PutTagBool(settings.get(), 15274, true);
    h->ImportSettings(settings.get());
    // The field keeps the rounded 133, yet the export below gives back 0x857FFF, so the exact
    // value is held beside it.
    EXPECT_EQ(h->shorts[IWDocHeader::kScreenRuling], 133);
    OPtr<VDict> again = NewVDict();
    h->ExportSettings(again.get());
    EXPECT_EQ(GetTagFixed(again.get(), 15548), 0x857FFF);
    h->shorts[IWDocHeader::kScreenRuling] = 150;  // the text no longer matches the ruling
    h->ExportSettings(again.get());
    EXPECT_EQ(GetTagFixed(again.get(), 15548), 150 * kFixedOne);
    // A custom paper size sets "paper" to "Other".
    PutTagObject(settings.get(), 15489, NewMString("1 2 0 0"));
    h->ImportSettings(settings.get());
    auto* paper = ObjectCast<UString>(static_cast<Fileable*>(h->GetPropDict())->Lookup(HeaderKey("paper")));
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->GetString(), "Other");
}

TEST_F(IWDocHeaderTest, DamagedFieldsAreRefused) {
    // A header whose block reference names an object of another class.
    SetSharedFlateLevel(0);
    OPtr<IWDocHeader> h = SampleHeader();
    std::vector<uint8_t> bytes = WriteWithFiler("KVX5", h.get());
    const testing::ContainerTable t = testing::ReadContainerTable(bytes);
    // The 12 bytes are what stands before the records in the file, the header record is the last
    // 119 bytes of the records, and the block's number is 4 bytes into it. This holds for
    // uncompressed records, hence level 0 above.
    const size_t blockRef = 12 + t.records.size() - 119 + 4;
    const uint32_t blockNumber = (bytes[blockRef] << 8) | bytes[blockRef + 1];
    ASSERT_EQ(t.objectClassIds[blockNumber - 1], classid::kBlock);
    // The number patched in below is 1, the first object. Were that a block, the reference would
    // still be valid and nothing would be refused.
    ASSERT_NE(t.objectClassIds[0], classid::kBlock);
    bytes[blockRef] = 0;
    bytes[blockRef + 1] = 1;
    EXPECT_EQ(CodeOf([&] { ReadBack(bytes); }), err::kBadData);
}

// Replaces every big-endian occurrence of a 32-bit marker; answers how many.
int ReplacePageWord(std::vector<uint8_t>& bytes, uint32_t marker, uint32_t value) {
    int found = 0;
    // Steps by one byte because records mix 8, 16 and 32-bit fields, so a word may start at any
    // offset. Adding 4 on the left keeps an input shorter than 4 bytes from wrapping the unsigned
    // size.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        // Each byte is widened to unsigned first: shifted left by 24 as an int, a byte of 0x80 or
        // more would not fit.
        const uint32_t word = (uint32_t{bytes[i]} << 24) | (uint32_t{bytes[i + 1]} << 16) |
                              (uint32_t{bytes[i + 2]} << 8) | bytes[i + 3];
        if (word != marker)
            continue;
        for (int k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<uint8_t>(value >> (24 - 8 * k));
        ++found;
    }
    return found;
}

TEST_F(IWDocHeaderTest, PageRectanglesFromAFileAreBoundedSoTheyCanBeSaved) {
    // Position and size at the ends of the 16.16 range make x + width and
    // y + height overflow when the document is saved again.
    struct Case {
        uint32_t x, y, width, height;
    };
    // In the last row x is 1 and width 32767. Their sum, 32768, is just past what a signed 16.16
    // number can hold, although each value alone is in range.
    const Case cases[] = {
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
        {0x80000000, 0x80000000, 0x80000000, 0x80000000},
        {0x40000000, 0xC0000000, 0x40000000, 0xBFFFFFFF},
        {0x00010000, 0x00020000, 0x7FFF0000, 0x7FFF0000},
    };
    for (const Case& c : cases) {
        OPtr<IWDocHeader> h = SampleHeader();
        Object* page = h->GetPageList()->At(0);
        // Four distinct, ordinary sizes that the writer accepts. They are swapped for the extreme
        // values in the finished bytes, so the reader meets numbers that never went through the
        // setters or the writer.
        constexpr uint32_t kMarkers[4] = {0x1234ABC1, 0x1234ABC2, 0x1234ABC3, 0x1234ABC4};
        const TagId ids[4] = {tag::kPageX, tag::kPageY, tag::kPageWidth, tag::kPageHeight};
        const uint32_t values[4] = {c.x, c.y, c.width, c.height};
        for (int k = 0; k < 4; ++k)
            PutTagFixed(page, ids[k], static_cast<Fixed>(kMarkers[k]));
        std::vector<uint8_t> bytes = WriteWithFiler("KVX3", h.get());
        // Exactly one hit per marker: none would mean the value was not stored plainly, and more
        // would mean that another field was changed too.
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(ReplacePageWord(bytes, kMarkers[k], values[k]), 1) << k;
        OPtr<IWDocHeader> back = ReadBack(bytes);
        ASSERT_TRUE(back);
        Object* read = back->GetPageList()->At(0);
        for (int k = 0; k < 4; ++k) {
            // Through int32_t first to get the sign, so 0x80000000 counts as -32768 units, then in
            // 64 bits, where the clamp cannot overflow.
            const int64_t stored = static_cast<int32_t>(values[k]);
            const int64_t expected = std::clamp<int64_t>(stored, -kMaxPageCoordinate, kMaxPageCoordinate);
            EXPECT_EQ(GetTagFixed(read, ids[k]), expected) << std::hex << values[k];
        }
        const FixedRect r = PageGetRect(read);
        // The sum is formed in 64 bits, so a corner that had wrapped around in 32 bits would not
        // match it.
        EXPECT_EQ(r.x1, int64_t{r.x0} + GetTagFixed(read, tag::kPageWidth));
        EXPECT_EQ(r.y1, int64_t{r.y0} + GetTagFixed(read, tag::kPageHeight));
        // Saved again, in every generation, and read back the same.
        for (const char* magic : {"KVX1", "KVX3", "KVX5"}) {
            // The values are already within the bound, so this second reading must leave them as
            // they are.
            OPtr<IWDocHeader> again = ReadBack(WriteWithFiler(magic, back.get()));
            ASSERT_TRUE(again) << magic;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(GetTagFixed(again->GetPageList()->At(0), ids[k]), GetTagFixed(read, ids[k])) << magic;
        }
    }
}

}  // namespace
}  // namespace iw
