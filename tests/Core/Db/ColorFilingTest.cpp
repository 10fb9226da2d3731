// Colours in native containers: the current classes round-trip field for
// field, their records are the bytes of the layout, and the older classes
// read as current colours and are written back for the first generation.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <cstdint>
#include <vector>

#include "ContainerRoundTrip.h"
#include "Core/Db/ElemTestUtil.h"
#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/OldColors.h"
#include "support/ContainerBytes.h"

namespace iw {
namespace {

using ColorFilingTest = test::ElementTest;

OPtr<UString> FilingName(const char* text) { return OPtr<UString>(NewUString(text)); }

// A list of the colours, then (a container holds at least ten objects)
// named padding colours after them.
MList* FilingColorList(std::initializer_list<Object*> colors) {
    // The caller owns the returned list; the tests here put it straight into an OPtr.
    MList* list = NewMList(classid::kColor6);
    for (Object* c : colors)
        list->Append(c);
    // The names keep the pads apart, since equal unnamed colours are merged into one object on
    // reading. Even with a single colour, the list, that colour, five pads and five names make 12
    // objects.
    for (int i = 0; i < 5; ++i) {
        OPtr<Color6> pad(NewColor6());
        OPtr<UString> name(NewUString(("pad " + std::to_string(i)).c_str()));
        pad->SetName(name.get());
        list->Append(pad.get());
    }
    return list;
}

// Returns 0 when nothing is thrown. Only ExceptionRec is caught, so an exception of another type
// still escapes and fails the test.
int32_t FilingErrorCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 0;
}

TEST_F(ColorFilingTest, SpotAndTintRoundTripFieldForFieldAtGenerations3To5) {
    for (const char* magic : {"KVX3", "KVX4", "KVX5"}) {
        OPtr<SpotColor6> spot(NewSpotColor6());
        OPtr<UString> name = FilingName("Signal");
        spot->SetName(name.get());
        spot->SetCMYK(1000, 2000, 3000, 4000);
        uint16_t word = 0x1234;
        // The flag gives the direction of the access: false stores the value into the colour, true
        // reads it back out.
        spot->AccessSpotWord(&word, false);
        SpotRecord screen{kSpotInk, 45 * kFixedOne, 5, 0xFEDC};
        spot->AccessScreen(&screen, false);
        // This comes after AccessScreen, whose record carries kSpotInk. The kind read back must be
        // registration while angle, flags and number keep the values of the record.
        spot->SetSpotKind(kSpotRegistration);
        OPtr<TintColor6> tint(NewTintColor6());
        tint->Init(spot.get(), 40000);
        OPtr<UString> tintName = FilingName("Signal 60");
        tint->SetName(tintName.get());
        OPtr<MList> root(FilingColorList({spot.get(), tint.get()}));

        OPtr<Object> back = test::ContainerRoundTrip(root.get(), magic);
        auto* list = ObjectCast<MList>(back.get());
        ASSERT_TRUE(list) << magic;
        auto* spotBack = ObjectCast<SpotColor6>(list->At(0));
        auto* tintBack = ObjectCast<TintColor6>(list->At(1));
        ASSERT_TRUE(spotBack && tintBack) << magic;
        EXPECT_EQ(spotBack->GetNameText(), "Signal");
        uint16_t cmyk[4];
        spotBack->GetCMYK(cmyk);
        EXPECT_EQ(cmyk[0], 1000);
        EXPECT_EQ(cmyk[3], 4000);
        uint16_t wordBack = 0;
        spotBack->AccessSpotWord(&wordBack, true);
        EXPECT_EQ(wordBack, 0x1234) << magic;
        SpotRecord record;
        ASSERT_TRUE(spotBack->IsSpot(&record));
        EXPECT_EQ(record.kind, kSpotRegistration);
        EXPECT_EQ(record.angle, 45 * kFixedOne);
        EXPECT_EQ(record.flags, 5);
        EXPECT_EQ(record.number, 0xFEDC);
        // The spot is reached twice, as entry 0 and as the base of the tint. It has to come back
        // as one object, not as two equal copies.
        EXPECT_EQ(tintBack->GetBase(), spotBack) << magic;
        EXPECT_EQ(tintBack->GetOwnTint(), 40000);
        EXPECT_EQ(tintBack->GetNameText(), "Signal 60");
        EXPECT_EQ(CompareObjects(spotBack, spot.get()), 0) << magic;
    }
}

// The spot's own fields after the colour record, as the layout gives them.
TEST_F(ColorFilingTest, SpotRecordBytesFollowTheLayout) {
    OPtr<SpotColor6> spot(NewSpotColor6());
    const uint16_t rgb[3] = {0x1111, 0x2222, 0x3333};
    spot->InitRGB(rgb, kSpotInk, -kFixedOne);
    uint16_t word = 0xABCD;
    spot->AccessSpotWord(&word, false);
    // This replaces the angle of -kFixedOne given to InitRGB. 0x002D8000 is 45.5 in 16.16: 0x2D is
    // 45 and 0x8000 is one half.
    SpotRecord screen{kSpotInk, 0x002D8000, 0x0004, 0x0102};
    spot->AccessScreen(&screen, false);
    OPtr<MList> root(FilingColorList({spot.get()}));
    const std::vector<uint8_t> file = testing::WriteContainer("KVX5", root.get());
    testing::Bytes expected;
    // Components R, G, B as 32-bit values come last; before them the spot
    // fields: word, kind, angle, spot flags, spot number.
    expected.U16(0xABCD).U16(0).U32(0x002D8000).U16(4).U16(0x0102);
    // The 16-bit components are widened to 32 bits in the file, so this part takes 12 bytes, as
    // many as the spot fields before it.
    expected.U32(0x1111).U32(0x2222).U32(0x3333);
    // The 24 bytes are searched for as one unbroken run, which checks order and widths without
    // relying on where the record lies in the file.
    EXPECT_NE(std::search(file.begin(), file.end(), expected.data.begin(), expected.data.end()), file.end());
}

// A tint whose base is no colour is refused when read.
TEST_F(ColorFilingTest, TintBaseOfAnotherClassIsRefused) {
    OPtr<TintColor> tint(NewObject<TintColor>());
    OPtr<UString> notAColour = FilingName("text");
    // The older tint class accepts a text as its base in memory. Writing happens outside the
    // checked call below, so the error has to come from reading.
    tint->SetBase(notAColour.get());
    tint->tint = 100;
    OPtr<MList> root(FilingColorList({tint.get()}));
    const std::vector<uint8_t> file = testing::WriteContainer("KVX5", root.get());
    EXPECT_EQ(FilingErrorCode([&] { testing::ReadContainer("KVX5", file); }), err::kBadData);
}

TEST_F(ColorFilingTest, TintChainThatLoopsIsRefused) {
    OPtr<SpotColor6> spot(NewSpotColor6());
    OPtr<TintColor6> a(NewTintColor6());
    OPtr<TintColor6> b(NewTintColor6());
    // The chain is b to a to spot. Basing a on b would close a loop of two, and basing a on itself
    // is the shortest loop.
    a->Init(spot.get(), 30000);
    b->Init(a.get(), 30000);
    // The setters refuse a loop with 4 and keep the old base.
    EXPECT_EQ(FilingErrorCode([&] { a->Init(b.get(), 100); }), err::kBadData);
    EXPECT_EQ(a->GetBase(), spot.get());
    EXPECT_EQ(FilingErrorCode([&] { a->Init(a.get(), 100); }), err::kBadData);
}

// Older classes: each reads as the equivalent current colour.
TEST_F(ColorFilingTest, OlderClassesReadAsCurrentColours) {
    OPtr<ProcessColor> black(NewObject<ProcessColor>());
    // The older classes store black first: index 0 is black, 1 cyan and 2 magenta, while GetCMYK
    // puts cyan at 0 and black at 3. So 65535 here is expected in cmyk[3] below.
    black->kcmy[0] = 65535;
    OPtr<ProcessColor> named(NewObject<ProcessColor>());
    named->kcmy[1] = 65535;
    OPtr<UString> name = FilingName("Cyan ink");
    named->SetName(name.get());
    OPtr<PantoneColor> pantone(NewObject<PantoneColor>());
    // Bit 0 of the kind word makes this a process colour, so it must be read as a colour for which
    // IsSpot is false.
    pantone->kindWord = 1;
    pantone->kcmy[2] = 30000;
    OPtr<SpotColor> spot(NewObject<SpotColor>());
    spot->rgb[0] = 65535;
    spot->flags = kOldColorNormalInk;
    spot->angle = 15 * kFixedOne;
    spot->spotNumber = 7;
    OPtr<UString> spotName = FilingName("Red spot");
    spot->SetName(spotName.get());
    OPtr<MList> root(FilingColorList({black.get(), named.get(), pantone.get(), spot.get()}));
    for (const char* magic : {"KVX3", "KVX5"}) {
        // This colour must exist before the container is read and stay alive until the comparison,
        // because the unnamed black is matched against colours already in memory. The named cyan
        // at entry 1 keeps its own name.
        OPtr<Color6> shared(test::Cmyk(0, 0, 0, 65535));
        OPtr<Object> back = test::ContainerRoundTrip(root.get(), magic);
        auto* list = ObjectCast<MList>(back.get());
        ASSERT_TRUE(list);
        auto* k = ObjectCast<Color6>(list->At(0));
        ASSERT_TRUE(k);
        EXPECT_EQ(k->GetClassId(), classid::kColor6);
        uint16_t cmyk[4];
        k->GetCMYK(cmyk);
        EXPECT_EQ(cmyk[0], 0);
        EXPECT_EQ(cmyk[3], 65535);
        EXPECT_EQ(k->GetModelFlags(), kColorModelCMYK);
        EXPECT_EQ(k, shared.get()) << "an unnamed colour equal to one in memory becomes that colour";
        auto* c = ObjectCast<Color6>(list->At(1));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->GetNameText(), "Cyan ink");
        c->GetCMYK(cmyk);
        EXPECT_EQ(cmyk[0], 65535);
        auto* p = ObjectCast<Color6>(list->At(2));
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->IsSpot(nullptr)) << "kind bit 0: a process colour";
        p->GetCMYK(cmyk);
        EXPECT_EQ(cmyk[1], 30000);
        auto* s = ObjectCast<SpotColor6>(list->At(3));
        ASSERT_TRUE(s);
        SpotRecord record;
        s->IsSpot(&record);
        EXPECT_EQ(record.angle, 15 * kFixedOne);
        EXPECT_EQ(record.number, 7);
        EXPECT_TRUE(s->IsNormalInk());
        EXPECT_EQ(s->GetNameText(), "Red spot");
    }
}

// The first generation writes the older classes; reading them gives the
// colours back.
TEST_F(ColorFilingTest, FirstGenerationWritesOlderClasses) {
    OPtr<SpotColor6> eps(NewSpotColor6());
    const uint16_t rgb[3] = {65535, 0, 0};
    eps->InitRGB(rgb, kSpotInk, -kFixedOne);
    eps->SetFromEPS(true);
    eps->SetNormalInk(true);
    OPtr<UString> name = FilingName("EPS red");
    eps->SetName(name.get());
    OPtr<Object> old(eps->ToOldColor());
    auto* spot = ObjectCast<SpotColor>(old.get());
    ASSERT_TRUE(spot);
    // The older spot carries the EPS flag alone, so the normal-ink setting made above does not go
    // into it.
    EXPECT_EQ(spot->flags, kOldColorFromEPS);

    OPtr<Color6> process(test::Cmyk(100, 200, 300, 400));
    OPtr<TintColor6> tint(NewTintColor6());
    tint->Init(eps.get(), 20000);
    OPtr<MList> root(FilingColorList({eps.get(), process.get(), tint.get()}));
    // The file is written by hand here because the test needs the raw bytes to look at its class
    // table; the round trip further down hands back only the objects.
    const std::vector<uint8_t> file = [&] {
        CPtr<Filer> filer = new KVX1Filer();
        filer->SetMagic("KVX1");
        OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
        filer->Write(root.get(), out.get());
        return out->bytes;
    }();
    const testing::ContainerTable table = testing::ReadContainerTable(file);
    // None of the current classes may appear in the table, and each has to be replaced by its
    // older counterpart. Looking only at the colours read back would not show this, as they are
    // current classes again.
    for (uint16_t id : {classid::kSpotColor6, classid::kColor6, classid::kTintColor6})
        EXPECT_EQ(table.Find(id), nullptr) << id;
    EXPECT_NE(table.Find(classid::kSpotColor), nullptr);
    EXPECT_NE(table.Find(classid::kProcessColor), nullptr);
    EXPECT_NE(table.Find(classid::kTintColor), nullptr);

    OPtr<Object> back = test::ContainerRoundTrip(root.get(), "KVX1");
    auto* list = ObjectCast<MList>(back.get());
    ASSERT_TRUE(list);
    auto* spotBack = ObjectCast<SpotColor6>(list->At(0));
    ASSERT_TRUE(spotBack);
    // Since only the EPS flag was filed, the colour returns as not normal ink, although
    // SetNormalInk(true) was called on the original.
    EXPECT_EQ(spotBack->GetColorFlags() & (kColorFromEPS | kColorNotNormalInk), kColorFromEPS | kColorNotNormalInk);
    auto* processBack = ObjectCast<Color6>(list->At(1));
    ASSERT_TRUE(processBack);
    // The process colour has no name and the original is still in memory, so reading yields that
    // very object and pointers can be compared.
    EXPECT_EQ(processBack, process.get());
    auto* tintBack = ObjectCast<TintColor6>(list->At(2));
    ASSERT_TRUE(tintBack);
    EXPECT_EQ(tintBack->GetOwnTint(), 20000);
    EXPECT_EQ(tintBack->GetBase(), spotBack);
}

}  // namespace
}  // namespace iw

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace iw {
namespace {

// Containers of every colour class, current and older, for the native
// container fuzz target: written into $IW_WRITE_FUZZ_SEEDS when it is set,
// and read back here in any case.
TEST_F(ColorFilingTest, ColourSeedContainersReadBack) {
    OPtr<Color6> rgbCmyk(NewColor6());
    rgbCmyk->SetRGB(100, 200, 300);
    rgbCmyk->SetCMYK(4, 5, 6, 7);
    rgbCmyk->SetSixInks(1, 2, 3, 4, 5, 6);
    OPtr<SpotColor6> spot(NewSpotColor6());
    OPtr<UString> name = FilingName("Seed spot");
    spot->SetName(name.get());
    spot->SetFromEPS(true);
    OPtr<TintColor6> tint(NewTintColor6());
    tint->Init(spot.get(), 12345);
    // A tint based on a tint makes the reader follow base references two levels down to the spot.
    OPtr<TintColor6> tintOfTint(NewTintColor6());
    tintOfTint->Init(tint.get(), 54321);
    OPtr<MList> current(FilingColorList({rgbCmyk.get(), spot.get(), tint.get(), tintOfTint.get()}));

    OPtr<ProcessColor> process(NewObject<ProcessColor>());
    process->kcmy[0] = 1000;
    OPtr<PantoneColor> pantone(NewObject<PantoneColor>());
    pantone->kcmy[1] = 2000;
    OPtr<SpotColor> oldSpot(NewObject<SpotColor>());
    oldSpot->flags = kOldColorFromEPS;
    OPtr<TintColor> oldTint(NewObject<TintColor>());
    // The base is also entry 1 of the list, so the older container holds a shared reference as
    // well.
    oldTint->SetBase(pantone.get());
    oldTint->tint = 3000;
    OPtr<MList> older(FilingColorList({process.get(), pantone.get(), oldSpot.get(), oldTint.get()}));

    // A null result means the variable is not set; the containers are then only built and read
    // back, and no file is written.
    const char* folder = std::getenv("IW_WRITE_FUZZ_SEEDS");
    struct Seed {
        const char* file;
        const char* magic;
        MList* root;
    };
    for (const Seed& s : {Seed{"colours-current-kvx5", "KVX5", current.get()},
                          Seed{"colours-current-kvx3", "KVX3", current.get()},
                          Seed{"colours-older-kvx4", "KVX4", older.get()},
                          Seed{"colours-first-generation-kvx1", "KVX1", current.get()}}) {
        // The fourth character of the magic picks the filer, so "KVX4" gets a KVX4Filer and "KVX1"
        // falls through to the last branch. The casts give the branches the common type Filer*.
        CPtr<Filer> filer = s.magic[3] >= '5'   ? static_cast<Filer*>(new KVX5Filer())
                            : s.magic[3] == '4' ? static_cast<Filer*>(new KVX4Filer())
                            : s.magic[3] == '3' ? static_cast<Filer*>(new KVX3Filer())
                                                : new KVX1Filer();
        filer->SetMagic(s.magic);
        OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
        filer->Write(s.root, out.get());
        // The folder has to exist beforehand, because std::ofstream creates the file but not its
        // directory.
        if (folder) {
            std::ofstream(std::filesystem::path(folder) / s.file, std::ios::binary)
                .write(reinterpret_cast<const char*>(out->bytes.data()), static_cast<std::streamsize>(out->bytes.size()));
        }
        OPtr<Object> back = test::ContainerRoundTrip(s.root, s.magic);
        auto* list = ObjectCast<MList>(back.get());
        ASSERT_TRUE(list) << s.file;
        EXPECT_EQ(list->Count(), s.root->Count()) << s.file;
        // Both lists start with four colours, followed by the pads. IsKindOf also accepts classes
        // derived from Color6, so spots and tints pass along with plain colours.
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_TRUE(list->At(i) && list->At(i)->IsKindOf(classid::kColor6)) << s.file << " " << i;
    }
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// A file whose tint bases loop (A's base is B, B's base is A) is refused
// with 4 when read, instead of recursing without end.
TEST_F(ColorFilingTest, LoopingTintBasesInAFileAreRefused) {
    OPtr<SpotColor6> spot(NewSpotColor6());
    OPtr<TintColor6> a(NewTintColor6());
    // The two tint values serve as markers: 0x3039 and 0xD431 are searched for in the file's bytes
    // to find the records of A and B.
    a->Init(spot.get(), 0x3039);
    OPtr<TintColor6> b(NewTintColor6());
    b->Init(a.get(), 0xD431);
    OPtr<MList> root(FilingColorList({spot.get(), a.get(), b.get()}));
    std::vector<uint8_t> file = testing::WriteContainer("KVX5", root.get());
    // The untouched file must read without error; only then does the refusal at the end prove that
    // the changed reference caused it.
    EXPECT_EQ(FilingErrorCode([&] { testing::ReadContainer("KVX5", file); }), 0);
    const testing::ContainerTable table = testing::ReadContainerTable(file);
    std::vector<uint16_t> tints;
    // Object numbers in the file start at 1, so the object at index i of the table has number i +
    // 1.
    for (uint32_t i = 0; i < table.objectClassIds.size(); ++i)
        if (table.objectClassIds[i] == classid::kTintColor6)
            tints.push_back(static_cast<uint16_t>(i + 1));
    ASSERT_EQ(tints.size(), 2u);
    // Each tint record ends with its base reference, the tint and the
    // reserved word.
    const uint8_t tailA[4] = {0x30, 0x39, 0, 0};
    const auto at = std::search(file.begin(), file.end(), tailA, tailA + 4);
    ASSERT_NE(at, file.end());
    // The match begins at the tint value, and the base reference is the two bytes just before it,
    // high byte first.
    const size_t base = static_cast<size_t>(at - file.begin()) - 2;
    const uint16_t spotNumber = static_cast<uint16_t>(file[base] << 8 | file[base + 1]);
    // A is based on the spot, so the number found must belong to neither tint. This confirms that
    // the right two bytes were located.
    EXPECT_NE(spotNumber, tints[0]);
    EXPECT_NE(spotNumber, tints[1]);
    // A's base becomes the other tint, B.
    const uint8_t tailB[4] = {0xD4, 0x31, 0, 0};
    const auto atB = std::search(file.begin(), file.end(), tailB, tailB + 4);
    ASSERT_NE(atB, file.end());
    const size_t baseB = static_cast<size_t>(atB - file.begin()) - 2;
    // B is based on A, so its reference gives A's number, and the other tint must be B. This
    // avoids assuming which tint is written first: with tints 3 and 5 and a reference of 5, B is
    // 3.
    const uint16_t aNumber = static_cast<uint16_t>(file[baseB] << 8 | file[baseB + 1]);
    const uint16_t bNumber = aNumber == tints[0] ? tints[1] : tints[0];
    file[base] = static_cast<uint8_t>(bNumber >> 8);
    file[base + 1] = static_cast<uint8_t>(bNumber);
    // The looping file is saved before it is read, so it is there for the fuzz target even if the
    // read below misbehaves.
    if (const char* folder = std::getenv("IW_WRITE_FUZZ_SEEDS"))
        std::ofstream(std::filesystem::path(folder) / "colours-looping-tints-kvx5", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    EXPECT_EQ(FilingErrorCode([&] { testing::ReadContainer("KVX5", file); }), err::kBadData);
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// A tint whose base reference names an object that is no colour (here the
// name of the spot) is refused with 4.
TEST_F(ColorFilingTest, TintBaseThatIsNoColourIsRefused) {
    OPtr<SpotColor6> spot(NewSpotColor6());
    OPtr<UString> name = FilingName("Ink");
    spot->SetName(name.get());
    // Unlike the older tint given a text as its base, this one is valid in memory, and the wrong
    // reference is put into the written bytes.
    OPtr<TintColor6> tint(NewTintColor6());
    tint->Init(spot.get(), 0x3039);
    OPtr<MList> root(FilingColorList({spot.get(), tint.get()}));
    std::vector<uint8_t> file = testing::WriteContainer("KVX5", root.get());
    const testing::ContainerTable table = testing::ReadContainerTable(file);
    uint16_t text = 0;
    // Takes the first text object in the table. Numbers start at 1, so 0 can stand for "not found
    // yet" and ends up in the assertion below if there is no text at all.
    for (uint32_t i = 0; i < table.objectClassIds.size() && !text; ++i)
        if (table.objectClassIds[i] == classid::kUString)
            text = static_cast<uint16_t>(i + 1);
    ASSERT_NE(text, 0);
    const uint8_t tail[4] = {0x30, 0x39, 0, 0};
    const auto at = std::search(file.begin(), file.end(), tail, tail + 4);
    ASSERT_NE(at, file.end());
    // As in the looping file, the record ends with base, tint and reserved word, so the base lies
    // two bytes before the match.
    const size_t base = static_cast<size_t>(at - file.begin()) - 2;
    // The number now names an object that does exist but is no colour, so the refusal must come
    // from a check of its class and not from a missing object.
    file[base] = static_cast<uint8_t>(text >> 8);
    file[base + 1] = static_cast<uint8_t>(text);
    EXPECT_EQ(FilingErrorCode([&] { testing::ReadContainer("KVX5", file); }), err::kBadData);
}

}  // namespace
}  // namespace iw
