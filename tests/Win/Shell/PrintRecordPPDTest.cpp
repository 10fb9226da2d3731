// Binding a printer description to a print record: the tags stored, a null
// source, a PPD found again by name in the application's PPD folder, the
// record's screen given to the parser, and sources that name no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Core/Object/MFile.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Props/VMpObj.h"
#include "Core/Resources/AppFolders.h"
#include "Win/Shell/PrintRecordPPD.h"
#include "print/PPDParser.h"
#include "tests/support/CommandTestDocument.h"
#include "tests/support/ExternalTool.h"

namespace iw {
namespace {

namespace fs = std::filesystem;

// A small description that cupstestppd accepts.
constexpr char kPPD[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TESTPRN.PPD"
*Manufacturer: "Test"
*Product: "(Test Printer)"
*ModelName: "Test Printer"
*ShortNickName: "Test Printer"
*NickName: "Test Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/US Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter/US Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/US Letter: "18 36 594 756"
*DefaultPaperDimension: Letter
*PaperDimension Letter/US Letter: "612 792"
*DefaultResolution: 2400dpi
*DefaultFont: Courier
*Font Courier: Standard "(002.004S)" Standard ROM
)PPD";

// The result of GetTag is not looked at: a tag that was never stored shows up as a value whose
// AsObject is null, which the tests below rely on. Object pointers taken from it are borrowed from
// the record.
TagValue Tag(Object* record, TagId id) {
    TagValue v;
    record->GetTag(id, &v);
    return v;
}

// Every test starts with a new record that already holds a resolution and a screen ruling, and
// with a valid description on disk in a folder of its own.
class PrintRecordPPDTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        // The custom screen's name ends in a text from these lists, so they must be loaded before
        // a description is bound.
        test::LoadEnglishLists();
        record = NewVMpObj();
        // The resolution is a plain integer, while the ruling is 16.16 fixed point: 150 << 16 is
        // 9830400, which stands for 150.0 lines per inch.
        const TagValue dpi = TagValue::Int(2400), lpi = TagValue::Fixed(150 << 16);
        record->PutTag(tag::kPrintResolution, &dpi);
        record->PutTag(tag::kPrintScreenRuling, &lpi);
        folder = fs::temp_directory_path() / ("iw-ppd-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        ppd = folder / "Test.ppd";
        // The unnamed stream is closed at the end of this statement, so the whole text is on disk
        // before a test reads it.
        std::ofstream(ppd) << kPPD;
    }
    void TearDown() override {
        // The record is let go first, while the runtime its objects belong to has not yet been
        // reset.
        record = nullptr;
        fs::remove_all(folder);
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }
    OPtr<VMpObj> record;
    fs::path folder, ppd;
};

TEST_F(PrintRecordPPDTest, TheFixtureIsAValidDescription) {
    // The tool is optional on a test machine, so its absence skips this check instead of failing
    // it.
    if (!test::ToolAvailable("cupstestppd"))
        GTEST_SKIP() << "cupstestppd (cups-client) is not installed";
    const std::optional<std::string> out = test::RunTool("cupstestppd -W none " + ppd.string());
    EXPECT_TRUE(out.has_value()) << "cupstestppd refused the fixture";
}

TEST_F(PrintRecordPPDTest, BindingStoresTheParserTheFileAndItsTexts) {
    OPtr<MFile> file(NewMFile(ppd.string(), nullptr));
    EXPECT_TRUE(SetPrintRecordPPD(record.get(), file.get()));
    auto* parser = static_cast<PPDParser*>(Tag(record.get(), tag::kPrintPPDParser).AsObject());
    // Asserted, not just expected, because the following lines dereference the pointer. The cast
    // above checks nothing itself; the IsKindOf test confirms the class.
    ASSERT_NE(parser, nullptr);
    EXPECT_TRUE(parser->IsKindOf(classid::kPPDParser));
    Object* descriptorObject = Tag(record.get(), tag::kPrintPPDFile).AsObject();
    ASSERT_NE(descriptorObject, nullptr);
    ASSERT_TRUE(descriptorObject->IsKindOf(classid::kFileDescriptor));
    auto* descriptor = static_cast<FileDescriptor*>(descriptorObject);
    EXPECT_EQ(descriptor->GetPathText(), "Test.ppd") << "the file's name as its path text";
    // The file type field carries the modification time here, cut to 32 bits, so the expected
    // value is cut the same way.
    EXPECT_EQ(descriptor->GetFileType(), uint32_t(file->GetModTime())) << "the modification time";
    EXPECT_NE(descriptor->GetFile(), nullptr);
    ASSERT_NE(descriptor->GetFileRef(), nullptr);
    auto* path = static_cast<MString*>(Tag(record.get(), tag::kPrintPPDPath).AsObject());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetText(), ppd.string());
    auto* folderName = static_cast<MString*>(Tag(record.get(), tag::kPrintPPDFolderName).AsObject());
    ASSERT_NE(folderName, nullptr);
    // The folder has no trailing separator: for /tmp/iw-ppd-42/Test.ppd the path tag holds all of
    // it, this one /tmp/iw-ppd-42, and the descriptor only Test.ppd.
    EXPECT_EQ(folderName->GetText(), folder.string());

    // 2400 dpi and 150 lpi: the custom screen.
    const PPDScreen* screen = parser->CustomScreen();
    ASSERT_NE(screen, nullptr);
    // The ruling and resolution put on the record in SetUp give the first part, 150lpi.2400dpi,
    // and the suffix comes from the loaded text list.
    EXPECT_EQ(screen->name, "150lpi.2400dpi" + LoadListString(kPPDTextList, kCustomScreenSuffixItem));
    EXPECT_EQ(screen->lpi, 150);
    EXPECT_EQ(screen->dpi, 2400);
    // The entry keeps the ruling in fixed point, 9830400, whereas the screen's own lpi is the
    // whole number 150.
    EXPECT_EQ(screen->entries[4].frequency, 150 << 16);

    // A null source clears the parser and the file, not the texts.
    EXPECT_FALSE(SetPrintRecordPPD(record.get(), nullptr));
    // From here on the parser and screen pointers fetched above are not used again, since the
    // record no longer holds that parser.
    EXPECT_EQ(Tag(record.get(), tag::kPrintPPDParser).AsObject(), nullptr);
    EXPECT_EQ(Tag(record.get(), tag::kPrintPPDFile).AsObject(), nullptr);
    EXPECT_NE(Tag(record.get(), tag::kPrintPPDPath).AsObject(), nullptr);
    EXPECT_NE(Tag(record.get(), tag::kPrintPPDFolderName).AsObject(), nullptr);

    // A made parser is taken as it is.
    OPtr<PPDParser> made = LoadPPDFromPath(ppd.string());
    ASSERT_NE(made.get(), nullptr);
    EXPECT_TRUE(SetPrintRecordPPD(record.get(), made.get()));
    // The tag was empty just before, so finding this very pointer shows the call stored the given
    // object and did not parse the file again.
    EXPECT_EQ(Tag(record.get(), tag::kPrintPPDParser).AsObject(), made.get());
}

TEST_F(PrintRecordPPDTest, APPDFromAVanishedFolderIsFoundInThePPDFolder) {
    const fs::path ppds = GetAppFolderPath(kPPDFolderKind);
    // With an empty folder path the copy below would land in the working directory.
    ASSERT_FALSE(ppds.empty());
    fs::create_directories(ppds);
    // Without the overwrite option a Test.ppd already in that folder would make the copy throw.
    fs::copy_file(ppd, ppds / "Test.ppd", fs::copy_options::overwrite_existing);
    OPtr<MFile> elsewhere(NewMFile("/no/such/machine/folder/Test.ppd", nullptr));
    // The search by name is only put to the test if the given path really leads nowhere.
    ASSERT_FALSE(elsewhere->Exists());
    EXPECT_TRUE(SetPrintRecordPPD(record.get(), elsewhere.get()));
    auto* path = static_cast<MString*>(Tag(record.get(), tag::kPrintPPDPath).AsObject());
    ASSERT_NE(path, nullptr);
    // Compared as paths, not as strings, so a doubled separator would not count as a difference.
    EXPECT_EQ(fs::path(path->GetText()), ppds / "Test.ppd");

    // Absent.ppd is in neither place, so the lookup by name fails as well and the loader gives
    // null.
    OPtr<MFile> nowhere(NewMFile("/no/such/machine/folder/Absent.ppd", nullptr));
    EXPECT_EQ(LoadPPD(nowhere.get()).get(), nullptr);
    // This folder is not the fixture's own, so TearDown would leave the copy there for later
    // lookups by name to find.
    fs::remove(ppds / "Test.ppd");
}

// A descriptor without an open file is read through its path record, not
// stored as the parser; one naming nothing stores nothing.
TEST_F(PrintRecordPPDTest, ADescriptorWithoutAnOpenFileIsReadFromItsPath) {
    OPtr<FileDescriptor> byPath(NewFileDescriptor());
    OPtr<UString> text(NewUString(ppd.string().c_str()));
    // Only the path is set and no file is attached, so the description can be reached through this
    // text alone.
    byPath->SetPath(text.get());
    EXPECT_TRUE(SetPrintRecordPPD(record.get(), byPath.get()));
    Object* parser = Tag(record.get(), tag::kPrintPPDParser).AsObject();
    ASSERT_NE(parser, nullptr);
    EXPECT_TRUE(parser->IsKindOf(classid::kPPDParser)) << "a parser, not the descriptor";

    // The first record already holds a parser from the binding above, so only a new one can show
    // that a refused source stores nothing.
    OPtr<VMpObj> fresh(NewVMpObj());
    OPtr<FileDescriptor> empty(NewFileDescriptor());
    EXPECT_FALSE(SetPrintRecordPPD(fresh.get(), empty.get()));
    EXPECT_EQ(Tag(fresh.get(), tag::kPrintPPDParser).AsObject(), nullptr) << "nothing stored";
    // A string object is neither a file, a descriptor nor a parser. It is refused by its class,
    // and its text is not tried as a path.
    OPtr<MString> stranger(NewMString("not a parser"));
    EXPECT_FALSE(SetPrintRecordPPD(fresh.get(), stranger.get()));
    EXPECT_EQ(Tag(fresh.get(), tag::kPrintPPDParser).AsObject(), nullptr);
}

}  // namespace
}  // namespace iw
