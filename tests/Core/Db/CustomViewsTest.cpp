// Custom-view records: their text, the parse of that text, the list
// operations on a document, and the list's trip through the container.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/CustomViews.h"
#include "support/CommaLocale.h"

namespace iw {
namespace customviewstest {

constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

class CustomViewRecords : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(CustomViewRecords, FormatWritesLetterNumbersAndNameSeparatedByBlanks) {
    struct Case {
        int16_t mode;
        Fixed zoom, x, y;
        const char* name;
        const char* text;
    } cases[] = {
        {2, F(1), F(100), F(200), "Overview", "P 1.000000 100.000000 200.000000 Overview"},
        {0, F(0.5), F(-12.25), F(0), "Keyline view", "K 0.500000 -12.250000 0.000000 Keyline view"},
        {1, F(2), F(0), F(0), "a", "L 2.000000 0.000000 0.000000 a"},
        {8, F(64), F(1), F(1), "web", "A 64.000000 1.000000 1.000000 web"},
        {9, F(0.25), F(3), F(4), "fast", "F 0.250000 3.000000 4.000000 fast"},
        {3, F(1), F(0), F(0), "print mode", "P 1.000000 0.000000 0.000000 print mode"},
        {2, 6554, 1, -1, "raw", "P 0.100006 0.000015 -0.000015 raw"},
    };
    for (const Case& c : cases) {
        std::string text;
        FormatCustomView(c.mode, c.zoom, c.x, c.y, c.name, &text);
        EXPECT_EQ(text, c.text) << c.name;
    }
}

// Under a locale whose decimal mark is a comma (the running program takes
// the user's locale), the records still hold "." and read back whole.
TEST_F(CustomViewRecords, NumbersKeepTheDotWhateverTheLocale) {
    test::CommaLocaleScope comma;
    ASSERT_TRUE(comma.Active()) << comma.Reason();
    // The locale is really in force: "%f" writes a comma.
    ASSERT_EQ(test::PrintfFixed(1.5), "1,500000");

    std::string text;
    FormatCustomView(2, F(1), F(100), F(200), "Overview", &text);
    EXPECT_EQ(text, "P 1.000000 100.000000 200.000000 Overview");
    FormatCustomView(0, F(0.5), F(-12.25), F(3.75), "n", &text);
    EXPECT_EQ(text, "K 0.500000 -12.250000 3.750000 n");

    // Through the document's list: added, found and read back.
    DocMan doc;
    ASSERT_TRUE(AddCustomView(&doc, 0, 2, F(1.5), F(100.25), F(-200.5), "Overview"));
    MString* record = FindCustomView(&doc, "Overview");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->GetText()), "P 1.500000 100.250000 -200.500000 Overview");
    int16_t mode = -1;
    Fixed zoom = 0;
    FixedPoint p{0, 0};
    std::string name;
    ASSERT_TRUE(ParseCustomViewRecord(record, &mode, &zoom, &p, &name));
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(zoom, F(1.5));
    EXPECT_EQ(p.x, F(100.25));
    EXPECT_EQ(p.y, F(-200.5));
    EXPECT_EQ(name, "Overview");
    // A record with comma numbers (as a "%f" in such a locale writes them)
    // reads as the same view.
    Fixed commaZoom = 0;
    FixedPoint commaPoint{0, 0};
    ASSERT_TRUE(ParseCustomView("P 1,500000 100,250000 -200,500000 Overview", nullptr, &commaZoom, &commaPoint,
                                nullptr));
    EXPECT_EQ(commaZoom, zoom);
    EXPECT_EQ(commaPoint.x, p.x);
    EXPECT_EQ(commaPoint.y, p.y);
}

TEST_F(CustomViewRecords, ParseReadsModeZoomPointAndName) {
    int16_t mode = -1;
    Fixed zoom = 0;
    FixedPoint p{0, 0};
    std::string name;
    ASSERT_TRUE(ParseCustomView("P 1.000000 100.000000 200.000000 Overview", &mode, &zoom, &p, &name));
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(zoom, F(1));
    EXPECT_EQ(p.x, F(100));
    EXPECT_EQ(p.y, F(200));
    EXPECT_EQ(name, "Overview");

    for (auto [letter, m] : {std::pair{'A', 8}, {'F', 9}, {'K', 0}, {'L', 1}, {'P', 2}}) {
        std::string text = std::string(1, letter) + " 1.0 2.0 3.0 name with  blanks ";
        ASSERT_TRUE(ParseCustomView(text, &mode, nullptr, nullptr, &name)) << letter;
        EXPECT_EQ(mode, m);
        EXPECT_EQ(name, "name with  blanks ");
    }
    // Every output may be left out.
    EXPECT_TRUE(ParseCustomView("K 1 2 3 x", nullptr, nullptr, nullptr, nullptr));
}

TEST_F(CustomViewRecords, ParseRefusesBadRecordsKeepingWhatWasRead) {
    const char* bad[] = {
        "", "B 1.0 2.0 3.0 x", "p 1.0 2.0 3.0 x", "Q 1.0 2.0 3.0 x", "P", "P 1.0", "P 1.0 2.0 3.0",
        "P x 2.0 3.0 name", "P 1.0 2..0 3.0 name", "P 1.0  2.0 3.0 name",
    };
    for (const char* text : bad)
        EXPECT_FALSE(ParseCustomView(text, nullptr, nullptr, nullptr, nullptr)) << '"' << text << '"';

    int16_t mode = -1;
    Fixed zoom = 0;
    FixedPoint p{7, 7};
    EXPECT_FALSE(ParseCustomView("K 2.0 5.0 oops 4.0 n", &mode, &zoom, &p, nullptr));
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(zoom, F(2));
    EXPECT_EQ(p.x, F(5));
    EXPECT_EQ(p.y, 7) << "the field that did not read keeps its value";
}

TEST_F(CustomViewRecords, LongNamesReadBackAsTheirFirstHundredCharacters) {
    std::string longName(150, 'n');
    for (size_t i = 0; i < longName.size(); ++i)
        longName[i] = static_cast<char>('a' + i % 26);
    std::string text;
    FormatCustomView(2, F(1), 0, 0, longName, &text);
    std::string name;
    ASSERT_TRUE(ParseCustomView(text, nullptr, nullptr, nullptr, &name));
    EXPECT_EQ(name, longName.substr(0, 100));

    // A very long text (beyond 511 characters) still reads.
    std::string huge;
    FormatCustomView(2, F(1), 0, 0, std::string(600, 'z'), &huge);
    ASSERT_TRUE(ParseCustomView(huge, nullptr, nullptr, nullptr, &name));
    EXPECT_EQ(name, std::string(100, 'z'));
}

TEST_F(CustomViewRecords, DocumentListAddsFindsRenamesAndRemoves) {
    DocMan doc;
    MList* list = doc.AccessBlock()->GetCustomViews();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(AddCustomView(&doc, -1, 2, F(1), F(100), F(200), "Overview"));
    EXPECT_TRUE(AddCustomView(&doc, -1, 0, F(2), F(0), F(0), "Detail"));
    EXPECT_FALSE(AddCustomView(&doc, -1, 1, F(4), 0, 0, "Overview")) << "names are unique";
    EXPECT_TRUE(AddCustomView(&doc, 0, 8, F(0.5), 0, 0, "First"));
    ASSERT_EQ(list->Count(), 3);
    std::string name;
    GetCustomViewName(static_cast<MString*>(list->At(0)), &name);
    EXPECT_EQ(name, "First");

    MString* overview = FindCustomView(&doc, "Overview");
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(overview->GetText(), "P 1.000000 100.000000 200.000000 Overview");
    EXPECT_EQ(FindCustomView(&doc, "overview"), nullptr) << "names compare case-sensitively";

    // A new name renames the record where it stands.
    EXPECT_TRUE(SetCustomView(&doc, "Overview", 0, F(3), F(1), F(2), "Whole page"));
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->At(1), overview);
    EXPECT_EQ(overview->GetText(), "K 3.000000 1.000000 2.000000 Whole page");
    EXPECT_EQ(FindCustomView(&doc, "Overview"), nullptr);
    // An unknown name appends.
    EXPECT_TRUE(SetCustomView(&doc, "Missing", 1, F(1), 0, 0, "Appended"));
    ASSERT_EQ(list->Count(), 4);
    GetCustomViewName(static_cast<MString*>(list->At(3)), &name);
    EXPECT_EQ(name, "Appended");

    // Records that do not parse have no name.
    OPtr<MString> junk(NewMString("X 1 2 3 Detail"));
    list->Append(junk.get());
    EXPECT_NE(FindCustomView(&doc, "Detail"), junk.get());

    EXPECT_TRUE(RemoveCustomView(&doc, "Detail"));
    EXPECT_FALSE(RemoveCustomView(&doc, "Detail"));
    EXPECT_EQ(FindCustomView(&doc, "Detail"), nullptr);
    EXPECT_EQ(FindCustomView(nullptr, "First"), nullptr);
    EXPECT_FALSE(AddCustomView(nullptr, -1, 2, F(1), 0, 0, "x"));
}

TEST_F(CustomViewRecords, TheListTravelsThroughTheContainerByteForByte) {
    DocMan doc;
    ASSERT_TRUE(AddCustomView(&doc, -1, 2, F(1), F(100), F(200), "Overview"));
    ASSERT_TRUE(AddCustomView(&doc, -1, 9, F(6.5), F(-3.125), F(40), "Fast detail"));
    MList* list = doc.AccessBlock()->GetCustomViews();
    // The list inside a root list padded to ten objects, as a document's
    // property list holds it.
    OPtr<MList> root(NewMList());
    root->Append(list);
    for (int i = 0; root->Count() < 10; ++i) {
        OPtr<MString> pad(NewMString("pad" + std::to_string(i)));
        root->Append(pad.get());
    }
    std::vector<uint8_t> first;
    try {
        first = testing::WriteContainer("KVX4", root.get());
    } catch (const ExceptionRec& e) {
        FAIL() << "write raised " << e.code();
    }
    OPtr<Object> back = testing::ReadContainer("KVX4", first);
    ASSERT_TRUE(back);
    auto* readRoot = ObjectCast<MList>(back.get());
    ASSERT_NE(readRoot, nullptr);
    auto* readList = ObjectCast<MList>(readRoot->At(0));
    ASSERT_NE(readList, nullptr);
    ASSERT_EQ(readList->Count(), 2);
    EXPECT_EQ(static_cast<MString*>(readList->At(0))->GetText(), "P 1.000000 100.000000 200.000000 Overview");
    EXPECT_EQ(static_cast<MString*>(readList->At(1))->GetText(), "F 6.500000 -3.125000 40.000000 Fast detail");
    std::vector<uint8_t> second = testing::WriteContainer("KVX4", readRoot);
    EXPECT_EQ(first, second);
    // The record text is stored as it stands, with its terminating NUL.
    std::string needle = "P 1.000000 100.000000 200.000000 Overview";
    needle.push_back('\0');
    std::string bytes(first.begin(), first.end());
    EXPECT_NE(bytes.find(needle), std::string::npos);
}

// The oracle on the document itself: the block holding its
// "DocumentCustomViews" property goes through the container and comes back
// with the same records, and a block read from the container is written
// again byte for byte. (The very first write of a block made in memory
// differs from later ones: its empty dash-pattern and arrowhead lists name
// an element class that reading does not keep.)
TEST_F(CustomViewRecords, TheDocumentCustomViewsPropertyRoundTripsByteForByte) {
    DocMan doc;
    ASSERT_TRUE(AddCustomView(&doc, -1, 2, F(1), F(100), F(200), "Overview"));
    ASSERT_TRUE(AddCustomView(&doc, -1, 0, F(0.25), F(-7.5), F(1e4), std::string(150, 'w')));
    std::vector<uint8_t> bytes;
    try {
        bytes = testing::WriteContainer("KVX4", doc.AccessBlock());
    } catch (const ExceptionRec& e) {
        FAIL() << "write raised " << e.code();
    }
    std::vector<std::vector<uint8_t>> writes;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        OPtr<Object> back = testing::ReadContainer("KVX4", bytes);
        auto* read = ObjectCast<Block>(back.get());
        ASSERT_NE(read, nullptr);
        MList* views = read->GetCustomViews();
        ASSERT_NE(views, nullptr);
        ASSERT_EQ(views->Count(), 2);
        EXPECT_EQ(static_cast<MString*>(views->At(0))->GetText(), "P 1.000000 100.000000 200.000000 Overview");
        EXPECT_EQ(static_cast<MString*>(views->At(1))->GetText(),
                  "K 0.250000 -7.500000 10000.000000 " + std::string(150, 'w'));
        bytes = testing::WriteContainer("KVX4", read);
        writes.push_back(bytes);
    }
    EXPECT_EQ(writes[0], writes[1]);
}

}  // namespace customviewstest
}  // namespace iw
