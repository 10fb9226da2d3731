// The clipboard formats of the data types: the standard numbers, the
// formats registered by name (the names other programs know), the inverse
// mapping, and the on-exit and on-read preferences with their special
// cases (PNG follows the DIB and bitmap, LRG is never kept, Illustrator
// needs the EPS pair).
#include <gtest/gtest.h>

#include <set>

#include "Core/Object/MName.h"
#include "tests/support/FrameworkSupport.h"
#include "Win/Shell/ClipFormats.h"
#include "Core/Props/Prefs.h"
#include "platform/clipboard.h"
#include "platform/constants.h"
#include "platform/resources.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw::clipformats_test {

class ClipFormats : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        SetLanguageModule(nullptr);
        FrameworkTest::SetUp();
        InstallLanguageStrings();
        RegisterPrefs();
    }
    static MName* T(const char* name) { return MNameIntern(name); }
};

TEST_F(ClipFormats, DataTypesHaveTheirFormatsAndBack) {
    const uint32_t rtf = plat::registerClipboardFormat("Rich Text Format");
    const uint32_t eps = plat::registerClipboardFormat("Encapsulated PostScript");
    const uint32_t png = plat::registerClipboardFormat("PNG");
    ASSERT_NE(rtf, 0u);
    struct Case {
        const char* type;
        uint32_t format;
    } cases[] = {
        {"DataTypeASCII", plat::CF_TEXT},  {"DataTypeBMP", plat::CF_BITMAP},   {"DataTypeWMF", plat::CF_METAFILEPICT},
        {"DataTypeDIB", plat::CF_DIB},     {"DataTypeEMF", plat::CF_ENHMETAFILE}, {"DataTypeRTF", rtf},
        {"DataTypeEPSDocument", eps},      {"DataTypePNG", png},
        {"DataTypeIPTC", RegisteredClipFormat(3)}, {"DataTypeKVX3", RegisteredClipFormat(10)},
        {"DataTypeKVX4", RegisteredClipFormat(11)}, {"DataTypeLRG", RegisteredClipFormat(9)},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.format, 0u) << c.type;
        EXPECT_EQ(DataTypeToClipFormat(T(c.type)), c.format) << c.type;
        EXPECT_EQ(ClipFormatToDataType(c.format), T(c.type)) << c.type;
    }
    // Illustrator data is offered under its own format but read as EPS;
    // the type itself has no format.
    EXPECT_EQ(DataTypeToClipFormat(T("DataTypeIllustrator3")), 0u);
    EXPECT_EQ(ClipFormatToDataType(RegisteredClipFormat(4)), T("DataTypeEPS"));
    EXPECT_EQ(DataTypeToClipFormat(T("DataTypeTIFF")), 0u);
    EXPECT_EQ(DataTypeToClipFormat(nullptr), 0u);
    EXPECT_EQ(ClipFormatToDataType(0), nullptr);
    EXPECT_EQ(ClipFormatToDataType(plat::CF_PALETTE), nullptr);
    // The private marker has its literal name and no type.
    EXPECT_EQ(PrivateClipFormat(), plat::registerClipboardFormat("_Inkwright10Private_"));
    EXPECT_EQ(ClipFormatToDataType(PrivateClipFormat()), nullptr);
    // Nine distinct registered formats.
    std::set<uint32_t> named;
    for (int32_t item : {0, 1, 2, 3, 4, 8, 9, 10, 11})
        named.insert(RegisteredClipFormat(item));
    EXPECT_EQ(named.size(), 9u);
    EXPECT_EQ(RegisteredClipFormat(5), 0u);
}

TEST_F(ClipFormats, PreferencesDecideWhatIsKeptAndRead) {
    EXPECT_TRUE(ExitConvertEnabled(plat::CF_DIB));
    SetPrefByName("OnExitConvertToDIB", "No");
    EXPECT_FALSE(ExitConvertEnabled(plat::CF_DIB));
    EXPECT_EQ(ClipFormatIfExitConverted(T("DataTypeDIB")), 0u);
    EXPECT_EQ(ClipFormatIfExitConverted(T("DataTypeBMP")), uint32_t(plat::CF_BITMAP));
    // PNG follows the DIB and the bitmap, not its own preference.
    const uint32_t png = RegisteredClipFormat(8);
    SetPrefByName("OnExitConvertToPNG", "Yes");
    EXPECT_FALSE(ExitConvertEnabled(png));
    SetPrefByName("OnExitConvertToDIB", "Yes");
    SetPrefByName("OnExitConvertToPNG", "No");
    EXPECT_TRUE(ExitConvertEnabled(png));
    // LRG is never kept at exit, whatever its preference; it is read.
    SetPrefByName("OnExitConvertToLRG", "Yes");
    EXPECT_FALSE(ExitConvertEnabled(RegisteredClipFormat(9)));
    EXPECT_TRUE(ReadConvertEnabled(RegisteredClipFormat(9)));
    // Illustrator needs both of its pair.
    const uint32_t ai = RegisteredClipFormat(4);
    EXPECT_TRUE(ExitConvertEnabled(ai));
    SetPrefByName("PostIllToClipBoardWithEPS", "No");
    EXPECT_FALSE(ExitConvertEnabled(ai));
    EXPECT_FALSE(ReadConvertEnabled(ai));
    EXPECT_TRUE(ReadConvertEnabled(RegisteredClipFormat(2)));
    SetPrefByName("OnReadConvertToEPS", "No");
    EXPECT_FALSE(ReadConvertEnabled(RegisteredClipFormat(2)));
    // Formats of no type have neither.
    EXPECT_FALSE(ExitConvertEnabled(PrivateClipFormat()));
    EXPECT_FALSE(ReadConvertEnabled(PrivateClipFormat()));
    EXPECT_FALSE(ExitConvertEnabled(plat::CF_PALETTE));
    // The native three follow one pair.
    SetPrefByName("OnExitConvertToIW", "No");
    for (int32_t item : {3, 10, 11})
        EXPECT_FALSE(ExitConvertEnabled(RegisteredClipFormat(item))) << item;
}

}  // namespace iw::clipformats_test
