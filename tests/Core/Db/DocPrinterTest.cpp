// The document printer and the font-name list: binding a document to a
// printer from its "winPrinter" property, the alert for a missing printer,
// and the shared list of font names (fontconfig's families; CJK editions
// without vertical variants).
#include "tests/support/FrameworkSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Core/Db/IWDocHeader.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "support/ExternalTool.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Db/DocPrinter.h"
#include "Core/Db/FontNameList.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Db/Reader.h"
#include "Core/Db/ReaderRegistry.h"
#include "platform/print.h"

namespace fwtest {
namespace docprintertest {

// Checks printer binding and font names against fixed lists that the fixture installs in place of
// the system's. Tests put raw text into the document with Store, then bind it, read it through a
// registered reader or build the font list. They look at the outcome in two ways:
// GetDocumentPrinterProperty gives the stored text, GetDocumentPrinter the name as the printer
// list spells it. The alert hook reports through the two globals here. Printers, code page and
// application board are shared by the whole process, so TearDown puts them back.
int gAlerts = 0;
std::string gAlertName;

std::vector<plat::PrinterInfo> TwoPrinters() {
    return {{"Office_Laser", false}, {"PDF", true}};
}
std::vector<plat::PrinterInfo> NoPrinters() {
    return {};
}

class DocumentPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        iw::Runtime::Get().Reset();
        gAlerts = 0;
        gAlertName.clear();
        plat::setPrintersForTesting(TwoPrinters);
        iw::DocPrinterHooks hooks;
        hooks.missingPrinterAlert = [](const std::string& name) {
            ++gAlerts;
            gAlertName = name;
        };
        iw::SetDocPrinterHooks(hooks);
        // The leading @ marks a vertical variant, which the CJK test expects to be left out. With
        // no second source the list holds installed names only.
        iw::SetFontNameSources([] { return std::vector<std::string>{"Alpha", "@Vertical", "Beta"}; }, nullptr);
        header = iw::NewIWDocHeaderWithDefaults();
    }
    void TearDown() override {
        header = nullptr;
        plat::setPrintersForTesting(nullptr);
        // The CJK test leaves 932 set; without this the tests after it would run as a CJK edition.
        plat::setCodePage(1252);
        iw::SetAppBoard(nullptr);
        iw::Runtime::Get().Reset();
    }
    // Writes the property directly, because SetDocumentPrinterName would already cut the name at
    // the comma and put it in upper case.
    void Store(const char* text) {
        iw::OPtr<iw::MString> value(iw::NewMString(text));
        static_cast<iw::Fileable*>(header->GetPropDict())->Set(iw::MNameIntern("winPrinter"), value.get());
    }
    iw::OPtr<iw::IWDocHeader> header;
};

TEST_F(DocumentPrinter, BindingFollowsTheStoredName) {
    // Result 1 means the stored name was matched, 2 that none was stored, 4 that no printer has
    // the name. For example "office_laser,LPT1:" is cut at the comma, matched to Office_Laser
    // ignoring case and stored again as OFFICE_LASER, while "Gone,LPT2:" matches nothing, so the
    // property is emptied and one alert raised.
    struct Case {
        const char* stored;
        int32_t result;
        const char* after;
        int alerts;
    } cases[] = {
        {"office_laser,LPT1:", 1, "OFFICE_LASER", 0},
        {"OFFICE_LASER", 1, "OFFICE_LASER", 0},
        {"pdf", 1, "PDF", 0},
        {"", 2, "PDF", 0},
        {"Gone,LPT2:", 4, "", 1},
        {"Gone", 4, "", 1},
    };
    for (const Case& c : cases) {
        gAlerts = 0;
        Store(c.stored);
        EXPECT_EQ(iw::BindDocumentPrinter(header.get(), nullptr), c.result) << c.stored;
        EXPECT_EQ(iw::GetDocumentPrinterProperty(header.get()), c.after) << c.stored;
        EXPECT_EQ(gAlerts, c.alerts) << c.stored;
    }
    EXPECT_EQ(gAlertName, "Gone") << "the alert names the printer";
    ASSERT_NE(iw::GetFontNameList(), nullptr) << "binding rebuilds the font-name list";

    // No printer at all: nothing stored, result 2.
    plat::setPrintersForTesting(NoPrinters);
    Store("");
    EXPECT_EQ(iw::BindDocumentPrinter(header.get(), nullptr), 2);
    EXPECT_EQ(iw::GetDocumentPrinterProperty(header.get()), "");
    std::string printer;
    // With no stored name and no default printer there is nothing to fall back on, so the lookup
    // fails.
    EXPECT_FALSE(iw::GetDocumentPrinter(&printer, header.get()));
}

TEST_F(DocumentPrinter, NoAlertWhileAFileIsPlaced) {
    iw::OPtr<iw::BlackBoard> app(iw::NewBlackBoard());
    app->Declare(iw::MNameIntern("WeArePlacingFile"), iw::SharedYes());
    iw::SetAppBoard(app.get());
    Store("Gone");
    // Placing a file silences the alert only; the result is 4 as in the ordinary case.
    EXPECT_EQ(iw::BindDocumentPrinter(header.get(), nullptr), 4);
    EXPECT_EQ(gAlerts, 0);
    EXPECT_EQ(iw::GetDocumentPrinterProperty(header.get()), "") << "the property is still removed";
}

TEST_F(DocumentPrinter, PrinterNamesAreStoredCutAndInUpperCase) {
    // The setter does not look the name up: this printer is not in the list and is stored all the
    // same.
    iw::SetDocumentPrinterName("My Printer,USB1", header.get());
    EXPECT_EQ(iw::GetDocumentPrinterProperty(header.get()), "MY PRINTER");
    std::string printer;
    Store("office_laser");
    ASSERT_TRUE(iw::GetDocumentPrinter(&printer, header.get()));
    EXPECT_EQ(printer, "Office_Laser") << "found ignoring case";
    Store("unknown");
    // The lookup succeeds for an unknown name too, so a true result does not mean that the stored
    // printer exists.
    ASSERT_TRUE(iw::GetDocumentPrinter(&printer, header.get()));
    EXPECT_EQ(printer, "PDF") << "an unknown name gives the default printer";
}

// A reader that answers the test's document for any file or stream, where
// it stands (no post-read move).
class HeaderReader : public iw::Reader {
public:
    explicit HeaderReader(iw::Object* document) : document_(document) {}
    bool WantsFixup() override { return false; }
    // Both reads hand out the one document without looking at the input, so the test can compare
    // the result with its header by pointer.
    iw::OPtr<iw::Object> Read(iw::MName*, iw::MFile*, bool) override { return document_; }
    iw::OPtr<iw::Object> ReadStream(iw::MName*, iw::MStream*) override { return document_; }

private:
    iw::OPtr<iw::Object> document_;
};

// A document read from a file is bound to its printer before anyone sees
// it, with no window: the stored name is matched (cut and in upper case),
// none stored takes the default printer, a printer that is gone is
// forgotten and reported, but not while a file is placed. A stream read
// leaves the name alone.
TEST_F(DocumentPrinter, AFileReadChecksTheDocumentsPrinter) {
    // The process id keeps test runs at the same time from sharing the file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("iw-docprinter-" + std::to_string(::getpid()) + ".iw10");
    // The text is never parsed. The temporary stream closes at the end of this statement, so the
    // file is complete before it is used.
    std::ofstream(path, std::ios::binary) << "document";
    iw::OPtr<iw::MFile> file(iw::NewMFile(path.string(), nullptr));
    iw::OPtr<HeaderReader> reader(new HeaderReader(header.get()));
    iw::MName* type = iw::MNameIntern("DataTypePrinterCheck");
    iw::RegisterReader(iw::classid::kReader, type, reader.get());
    iw::OPtr<iw::BlackBoard> app(iw::NewBlackBoard());
    // Declared once here; the loop below only changes its value with Set.
    app->Declare(iw::MNameIntern("WeArePlacingFile"), iw::SharedNo());
    iw::SetAppBoard(app.get());
    struct Case {
        const char* stored;
        bool placing;
        const char* after;
        int alerts;
    } cases[] = {
        {"office_laser,LPT1:", false, "OFFICE_LASER", 0},
        {"", false, "PDF", 0},
        {"Gone,LPT2:", false, "", 1},
        {"Gone", true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        gAlerts = 0;
        Store(c.stored);
        app->Set(iw::MNameIntern("WeArePlacingFile"), c.placing ? iw::SharedYes() : iw::SharedNo());
        EXPECT_EQ(iw::FindReaderForFile(iw::classid::kReader, type, file.get(), true).get(), header.get());
        EXPECT_EQ(iw::GetDocumentPrinterProperty(header.get()), c.after);
        EXPECT_EQ(gAlerts, c.alerts);
    }
    // Only the third case raises an alert, so this name comes from "Gone,LPT2:" and shows that the
    // hook gets it already cut.
    EXPECT_EQ(gAlertName, "Gone");

    gAlerts = 0;
    Store("Gone");
    iw::OPtr<iw::MStream> stream(iw::NewFileStream(file.get()));
    stream->Open(0);
    EXPECT_EQ(iw::FindReaderByType(iw::classid::kReader, type, stream.get()).get(), header.get());
    stream->Close();
    // Binding would have removed this name even while a file is placed, as the last case above
    // shows, so its survival means that the stream read did not bind.
    EXPECT_EQ(iw::GetDocumentPrinterProperty(header.get()), "Gone");
    EXPECT_EQ(gAlerts, 0);
    std::filesystem::remove(path);
}

// Copies the strings, so the result stays valid when the shared list is rebuilt or released. A
// null list gives no names; every entry must be an MString, since the cast is unchecked.
std::vector<std::string> Names(iw::MList* list) {
    std::vector<std::string> names;
    for (int32_t i = 0; list && i < list->Count(); ++i)
        names.push_back(static_cast<iw::MString*>(list->At(i))->GetString());
    return names;
}

TEST_F(DocumentPrinter, CjkEditionsLeaveOutVerticalVariants) {
    plat::setCodePage(1252);
    iw::BuildFontNameList(nullptr);
    EXPECT_EQ(Names(iw::GetFontNameList()), (std::vector<std::string>{"Alpha", "@Vertical", "Beta"}));
    // 932 is the Japanese code page.
    plat::setCodePage(932);
    ASSERT_TRUE(iw::IsCJKEdition());
    // The edition takes effect when the list is built, so it must be built again after the code
    // page changes.
    iw::BuildFontNameList(nullptr);
    EXPECT_EQ(Names(iw::GetFontNameList()), (std::vector<std::string>{"Alpha", "Beta"}));
    iw::ReleaseSharedFontNameList();
    EXPECT_EQ(iw::GetFontNameList(), nullptr);
}

TEST_F(DocumentPrinter, PrinterFontsFollowTheInstalledOnes) {
    iw::SetFontNameSources([] { return std::vector<std::string>{"Alpha"}; },
                           [](const std::string& printer) { return std::vector<std::string>{printer + " Font"}; });
    // The font source is given the name as the printer list spells it: "pdf" is stored, yet the
    // font is "PDF Font".
    Store("pdf");
    iw::BuildFontNameList(header.get());
    EXPECT_EQ(Names(iw::GetFontNameList()), (std::vector<std::string>{"Alpha", "PDF Font"}));
}

TEST_F(DocumentPrinter, InstalledNamesAreFontconfigFamilies) {
    // Drops the fixture's fixed names, so the list is built from the fonts installed on this
    // machine.
    iw::SetFontNameSources(nullptr, nullptr);
    if (!iw::test::ToolAvailable("fc-list"))
        GTEST_SKIP() << "fc-list is not installed";
    std::optional<std::string> out = iw::test::RunTool("fc-list : family");
    ASSERT_TRUE(out.has_value());
    std::set<std::string> families;
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);) {
        // One line can hold several family names of a font, separated by commas; each counts as a
        // family of its own.
        std::istringstream parts(line);
        for (std::string family; std::getline(parts, family, ',');)
            families.insert(family);
    }
    iw::BuildFontNameList(nullptr);
    std::vector<std::string> names = Names(iw::GetFontNameList());
    ASSERT_FALSE(names.empty());
    size_t known = 0;
    for (const std::string& n : names)
        known += families.count(n);
    // Nine names in ten must be known, in whole numbers: of 50 names at least 45, since 45 * 10
    // reaches 50 * 9.
    EXPECT_GE(known * 10, names.size() * 9) << "the names are fontconfig's families";
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size()) << "each family once";
}

TEST_F(DocumentPrinter, CupsListsWithoutAServerAnswerNothing) {
    // Takes away the fixture's printers, so the calls below ask the real system, which may have
    // none.
    plat::setPrintersForTesting(nullptr);
    // Whatever this machine has, every queue is found again by its name in
    // upper case, and the default is one of them.
    std::vector<plat::PrinterInfo> list = plat::printers();
    for (const plat::PrinterInfo& p : list) {
        std::string upper = p.name;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // The answer is the queue's own spelling, not the upper-case name asked for.
        EXPECT_EQ(plat::findPrinter(upper), p.name);
    }
    std::string def = plat::defaultPrinter();
    if (!def.empty()) {
        EXPECT_EQ(plat::findPrinter(def), def);
    }
    // An empty name finds nothing, even where a default printer exists.
    EXPECT_EQ(plat::findPrinter(""), "");
}

}  // namespace docprintertest
}  // namespace fwtest
