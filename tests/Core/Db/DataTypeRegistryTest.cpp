/*
 * Exercises the registry that ties an interned type name to a description, a primary record and a
 * list of match records. A type is registered first, then records are added under the returned
 * key, and lookups go from a name, a record or a list position back to that key. The tests also
 * check the stored bytes, the file filters built from patterns, file extensions and the rows of
 * the paste list. All calls work on one current registry, which the fixture replaces before each
 * test.
 */
#include "Core/Db/DataTypeRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Data.h"
#include "Core/Resources/DataTypeKeys.h"
#include "Core/Resources/LanguageStrings.h"
#include "support/CommandTestDocument.h"

namespace iw {
namespace {

class DataTypeRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { NewDataTypeRegistry(); }
    void TearDown() override { Runtime::Get().Reset(); }

    // Registers a type and adds one match record per pattern, in the given order. RegisterDataType
    // answers null for a name already present, so the name must be new to the current registry.
    static MName* Type(const char* name, std::initializer_list<const char*> patterns) {
        MName* key = RegisterDataType(name);
        for (const char* p : patterns)
            AddMatchRecord(key, MatchRecordForPattern(p));
        return key;
    }
};

TEST_F(DataTypeRegistryTest, RegistrationKeepsTheFirstEntryAndItsStoredForm) {
    MName* tiff = RegisterDataType("DataTypeTestTIFF");
    ASSERT_EQ(tiff, MNameIntern("DataTypeTestTIFF"));
    SetDataTypeDescription(tiff, "TIFF image");
    // A second registration answers null and leaves the first entry alone, as the unchanged
    // description shows below.
    EXPECT_EQ(RegisterDataType("DataTypeTestTIFF"), nullptr);
    std::string name, description;
    ASSERT_TRUE(GetDataTypeNames(tiff, &name, &description));
    EXPECT_EQ(name, "DataTypeTestTIFF");
    EXPECT_EQ(description, "TIFF image");
    EXPECT_EQ(FindDataType("DataTypeTestTIFF"), tiff);
    EXPECT_EQ(FindDataType("DataTypeNeverRegistered"), nullptr);
    EXPECT_FALSE(GetDataTypeNames(MNameIntern("DataTypeNeverRegistered"), &name, nullptr));

    // The stored form: description, a zero primary record, then the match
    // records as 24-byte blobs with the pattern at offset 12.
    MatchRecord record = MatchRecordForPattern("tif");
    record.typeCode = 0x54494646;  // 'TIFF'
    record.codeC = 1;
    AddMatchRecord(tiff, record);
    auto* entry = dynamic_cast<MList*>(GetDataTypeRegistry()->Lookup(tiff));
    ASSERT_NE(entry, nullptr);
    // Three items: the description at 0, the primary record at 1 and the single match record at 2.
    // Further match records would follow from there.
    ASSERT_EQ(entry->Count(), 3);
    auto* primary = dynamic_cast<Data*>(entry->At(1));
    auto* match = dynamic_cast<Data*>(entry->At(2));
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(primary->GetByteCount(), 24);
    unsigned char bytes[24];
    primary->ReadBytes(0, 24, bytes);
    for (unsigned char b : bytes)
        EXPECT_EQ(b, 0);
    match->ReadBytes(0, 24, bytes);
    uint32_t code = 0, flags = 0;
    // The words are copied out of the byte buffer, which need not be aligned for them. The type
    // code is at offset 0 and code C at 20, so the pattern at 12 has eight bytes, seven characters
    // and the terminating zero.
    std::memcpy(&code, bytes, 4);
    std::memcpy(&flags, bytes + 20, 4);
    EXPECT_EQ(code, 0x54494646u);
    EXPECT_EQ(flags, 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 12), "tif");

    MatchRecord primaryRecord = MatchRecordForPattern(".tif");
    SetDataTypeRecord(tiff, primaryRecord);
    MatchRecord back;
    ASSERT_TRUE(GetDataTypeRecord(tiff, &back));
    EXPECT_STREQ(back.pattern, ".tif");
    EXPECT_FALSE(GetDataTypeRecord(MNameIntern("DataTypeNeverRegistered"), &back));
    // Patterns are cut to seven characters.
    EXPECT_STREQ(MatchRecordForPattern("*.longextension").pattern, "*.longe");
}

TEST_F(DataTypeRegistryTest, FiltersFromThePrimaryOrTheMatchRecords) {
    MName* tiff = Type("DataTypeTestTIFF", {"tif", ".tiff"});
    // Patterns are brought to one form for the filter: "tif" and ".tiff" both gain what they lack
    // of "*.", and are joined with a semicolon in the order they were added.
    EXPECT_EQ(GetDataTypeFilter(tiff, false), "*.tif;*.tiff");
    // True asks for the primary record alone. It is still all zero here, so the filter is empty
    // even though match records exist.
    EXPECT_EQ(GetDataTypeFilter(tiff, true), "");
    SetDataTypeRecord(tiff, MatchRecordForPattern("tif"));
    EXPECT_EQ(GetDataTypeFilter(tiff, true), "*.tif");
    // A record without a pattern adds nothing and no separator.
    MatchRecord codeOnly;
    codeOnly.typeCode = 7;
    AddMatchRecord(tiff, codeOnly);
    EXPECT_EQ(GetDataTypeFilter(tiff, false), "*.tif;*.tiff");
    EXPECT_EQ(GetDataTypeFilter(MNameIntern("DataTypeNeverRegistered"), false), "");
}

TEST_F(DataTypeRegistryTest, MatchingByEachFieldAndLaterRegistrationsWin) {
    MName* tiff = Type("DataTypeTestTIFF", {"*.tif"});
    MName* first = RegisterDataType("DataTypeZFirst");
    MName* second = RegisterDataType("DataTypeAASecond");  // sorts before the first by name
    MatchRecord shared;
    shared.typeCode = 0x1234;
    shared.codeB = 99;
    AddMatchRecord(first, shared);
    AddMatchRecord(second, shared);
    MatchRecord flagged;
    flagged.codeC = 5;
    AddMatchRecord(first, flagged);

    // The MatchRecord initialisers give the type code first, code B third, the pattern fourth and
    // code C last, and a zero or empty field takes no part in the match. Patterns are compared
    // without regard to case, leading "*." or a trailing semicolon, but "tiff" does not match
    // "tif".
    const struct {
        MatchRecord query;
        MName* want;
        bool byTypeCode;
    } cases[] = {
        {MatchRecordForPattern(".TIF"), tiff, false},
        {MatchRecordForPattern("tif;"), tiff, false},
        {MatchRecordForPattern("tiff"), nullptr, false},
        {MatchRecord{0x1234, 0, 0, {}, 0}, second, true},
        {MatchRecord{0, 0, 99, {}, 0}, second, false},
        {MatchRecord{0, 0, 0, {}, 5}, first, false},
        // Code C is tried before the type code.
        {MatchRecord{0x1234, 0, 0, {}, 5}, first, false},
        // A code that matches nothing falls through to the pattern.
        {[] { MatchRecord r = MatchRecordForPattern("tif"); r.typeCode = 0x7777; return r; }(), tiff, false},
        {MatchRecord{}, nullptr, false},
    };
    for (const auto& c : cases) {
        // The flag starts as the opposite of the expected answer, so the check fails unless the
        // call writes it, also when nothing matches.
        bool byType = !c.byTypeCode;
        EXPECT_EQ(FindDataTypeByMatch(c.query, &byType), c.want) << c.query.pattern << " " << c.query.typeCode;
        EXPECT_EQ(byType, c.byTypeCode) << c.query.pattern << " " << c.query.typeCode;
    }
    EXPECT_EQ(DataTypeCount(), 3);
    // Positions follow the order of registration, not the names: the type registered last is at 2,
    // and a position past the end answers null.
    EXPECT_EQ(DataTypeAt(0), tiff);
    EXPECT_EQ(DataTypeAt(2), second);
    EXPECT_EQ(DataTypeAt(3), nullptr);
}

TEST_F(DataTypeRegistryTest, FileExtensionsAndPasteSpecialRows) {
    // The extension runs from the last dot and keeps it, cut to seven characters in all:
    // ".verylongext" becomes ".verylo". No dot gives an empty string, a final dot gives just the
    // dot.
    const struct {
        const char* path;
        const char* want;
    } extensions[] = {{"picture.jpeg", ".jpeg"},      {"noextension", ""},   {"/a.b/c.tiff", ".tiff"},
                      {"archive.tar.gz", ".gz"},      {"x.verylongext", ".verylo"}, {"trailing.", "."}};
    for (const auto& e : extensions)
        EXPECT_EQ(GetFileExtension(e.path), e.want) << e.path;

    test::LoadEnglishLists();
    InternDataTypeItems();
    // A null type has a row of its own below, 13, so an item that was not interned would be looked
    // up as if it were no type at all.
    ASSERT_NE(DataTypeItem(kDataTypeBitmap), nullptr);
    const struct {
        MName* type;
        int16_t row;
    } rows[] = {
        {MNameIntern("DataTypeASCII"), 1},          {DataTypeItem(kDataTypeBitmap), 2},
        {DataTypeItem(kDataTypeWMF), 3},            {DataTypeItem(kDataTypeDIB), 4},
        {DataTypeItem(kDataTypeEPSDocument), 5},    {MNameIntern("DataTypeEPS"), 6},
        {MNameIntern("DataTypeRTF"), 11},           {MNameIntern("DataTypeIPTC"), 12},
        {DataTypeItem(kDataTypeEMF), 14},           {MNameIntern("DataTypeKVX3"), 16},
        {MNameIntern("DataTypePNG"), 17},           {MNameIntern("DataTypeKVX4"), 18},
        {MNameIntern("DataTypeTIFF"), 13},          {nullptr, 13},
    };
    for (const auto& r : rows)
        EXPECT_EQ(PasteSpecialIndexOfDataType(r.type), r.row) << r.row;
    SetLanguageModule(nullptr);
}

TEST_F(DataTypeRegistryTest, ANewRegistryStartsEmpty) {
    Type("DataTypeTestTIFF", {"tif"});
    NewDataTypeRegistry();
    EXPECT_EQ(DataTypeCount(), 0);
    EXPECT_EQ(FindDataType("DataTypeTestTIFF"), nullptr);
    // The same name registers again with a key instead of null, which shows that the old entry
    // went away with the old registry.
    EXPECT_NE(RegisterDataType("DataTypeTestTIFF"), nullptr);
}

}  // namespace
}  // namespace iw
