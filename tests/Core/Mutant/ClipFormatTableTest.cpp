// The component host's clipboard format table: the host's raster types by
// name, a name given before the first use kept, and refusals.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/Db/ImageImport.h"
#include "Core/Mutant/ClipFormatTable.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"

namespace iw::clip_format_table_test {
namespace {

// Reads the clipboard format table back as ordered pairs of type name and text, and checks what
// fills it. The fixture empties the shared table around each test, so the first read inside a test
// triggers the filling. One test starts from that filling, the other adds names ahead of it. Type
// names are compared as pointers, which works because interning gives one MName per text.
std::vector<std::pair<MName*, std::string>> Entries() {
    std::vector<std::pair<MName*, std::string>> out;
    MDict* table = GetClipboardFormatTable();
    for (int32_t i = 0; i < table->Count(); ++i) {
        Object* key = nullptr;
        Object* value = nullptr;
        table->GetAt(i, &key, &value);
        auto* name = ObjectCast<MString>(value);
        out.emplace_back(ObjectCast<MName>(key), name ? name->GetString() : "<not a string>");
    }
    return out;
}

// Reset on both sides: names added by one test would otherwise stay in the shared dictionary and
// change the next test's order and count.
class ClipFormatTableTest : public ::testing::Test {
protected:
    void SetUp() override { ResetClipboardFormatTable(); }
    void TearDown() override { ResetClipboardFormatTable(); }
};

TEST_F(ClipFormatTableTest, FirstUseNamesTheFourRasterTypesInOrder) {
    const std::vector<std::pair<MName*, std::string>> expected{{DataTypeTIFF(), "kPexCfFormat_TIFF"},
                                                               {DataTypeLRG(), "kPexCfFormat_LRG"},
                                                               {DataTypePNG(), "kPexCfFormat_PNG"},
                                                               {DataTypeBMP(), "kPexCfFormat_BMP"}};
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(GetClipboardFormatTable(), GetClipboardFormatTable()) << "one dictionary";
    EXPECT_EQ(ClipboardFormatName(DataTypePNG()), "kPexCfFormat_PNG");
    EXPECT_EQ(ClipboardFormatName(MNameIntern("DataTypeNoSuchFormat")), "");
    EXPECT_EQ(ClipboardFormatName(nullptr), "");
    // A full start's registration fills nothing twice.
    RegisterTranslationFormats();
    EXPECT_EQ(Entries(), expected);
}

TEST_F(ClipFormatTableTest, ANameGivenFirstStaysAndLaterNamesAreRefused) {
    // Must come before the first read. Once the table is filled, PNG has a name and this call
    // would be refused.
    ASSERT_TRUE(AddClipboardFormatName(DataTypePNG(), "Portable Network Graphics"));
    MName* other = MNameIntern("DataTypeSomeTranslation");
    ASSERT_TRUE(AddClipboardFormatName(other, "kSomeFormat"));
    const std::vector<std::pair<MName*, std::string>> entries = Entries();
    // Two names given here plus TIFF, LRG and BMP from the filling.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(ClipboardFormatName(DataTypePNG()), "Portable Network Graphics") << "the filling kept it";
    EXPECT_EQ(ClipboardFormatName(DataTypeTIFF()), "kPexCfFormat_TIFF");
    EXPECT_EQ(ClipboardFormatName(other), "kSomeFormat");
    // In order: a type named by the filling, one named by a caller, no type, and an empty text.
    struct Case {
        MName* type;
        const char* name;
    } refused[] = {{DataTypeTIFF(), "again"}, {other, "again"}, {nullptr, "x"}, {MNameIntern("DataTypeEmpty"), ""}};
    for (const Case& c : refused)
        EXPECT_FALSE(AddClipboardFormatName(c.type, c.name)) << c.name;
    EXPECT_EQ(Entries(), entries);
}

}  // namespace
}  // namespace iw::clip_format_table_test
