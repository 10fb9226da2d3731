// Whole documents driven by a plug-in in the running application on Qt's
// offscreen platform: the open documents, a hidden document from open to
// close (its pages exported as PNG and EPS and read back by ImageMagick
// and Ghostscript), the save question cancelled, pasting at a point and in
// a rectangle, the clipboard as a free element, the output options, the
// print settings record with the job's PostScript rendered by Ghostscript,
// ruler origins and the file enumeration.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/MFile.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Mutant/CallbackDocuments.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/TranslationServices.h"
#include "Core/Mutant/VobReadWrite.h"
#include "Core/Props/Prefs.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/MList.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Paint/PSEmitter.h"
#include "Win/View/IWWindow.h"
#include "Win/Shell/DocCommands.h"
#include "Win/Shell/DocFields.h"
#include "Win/View/GrafView.h"
#include "panel-library/ToolBarMessages.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Object/ClassIds.h"
#include "print/PrintDoc.h"
#include "print/PrintJob.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/DocumentEditing.h"
#include "tests/support/DocumentBuilders.h"
#include "Core/Db/Path.h"
#include "Core/Paint/Color6.h"

namespace plugindocuments_test {

using namespace iw;
using apptest::AddRectPath;
using apptest::SelectAndPublish;
using apptest::XformedBox;
namespace fs = std::filesystem;

// Converts points to 16.16 fixed. The cast drops the fraction toward zero, so half a unit is added
// away from zero first to round to nearest: F(1.5) is 98304, and F(-0.25) is -16384.5 before the
// cast and -16384 after it.
constexpr Fixed F(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// A command's standard output, or "" when it did not run to a clean end.
std::string Shell(const std::string& command) {
    std::string out;
    // Mode "r" captures standard output alone. A caller that needs messages from standard error
    // has to add 2>&1 to its command.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[512];
    // Reads until fread returns 0, so the command's output is drained before pclose waits for it.
    // The block is appended by length, so a zero byte in the output does not cut it short.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    // pclose gives the wait status, which is 0 when the command exited with 0. Anything else
    // throws away the text already read, so callers can take an empty result as failure.
    return ::pclose(pipe) == 0 ? out : std::string();
}

// Shared ground for the tests: one open document in doc, the host's callback object, two further
// interfaces queried from it, and a scratch folder. Helpers that close the document also reset
// doc, so a test that goes on needs to put another open document there.
class PluginDocuments : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        StartWithDocument("iw-plugin-documents");
        // This pointer is used as the host hands it out and is not released in TearDown, unlike
        // the two interfaces queried through it below.
        cb = GetHostIwCallbackObject();
        ASSERT_NE(cb, nullptr);
        // One out parameter serves both queries, so each result is cast and stored before the next
        // query overwrites it.
        void* made = nullptr;
        ASSERT_EQ(cb->vtbl->QueryInterface(cb, &PexIID_IPexIw60Callback, &made), 0);
        iw60 = static_cast<::IPexIw60Callback*>(made);
        ASSERT_EQ(cb->vtbl->QueryInterface(cb, &PexIID_IPexIw80Callback, &made), 0);
        iw80 = static_cast<::IPexIw80Callback*>(made);
        folder = dir / "files";
        fs::create_directories(folder);
    }
    void TearDown() override {
        // The save question and the print runner are set globally by single tests. Clearing them
        // here keeps a callback from one test out of the next.
        SetSaveChangesQuestion(nullptr);
        SetPluginPrintRunnerForTesting(nullptr);
        // Each pointer is null when SetUp stopped before its query, or when a test released it
        // early and reset it, so both are tested before Release.
        for (::IPexUnknown* i : {reinterpret_cast<::IPexUnknown*>(iw60), reinterpret_cast<::IPexUnknown*>(iw80)})
            if (i)
                i->vtbl->Release(i);
        AppDocumentTest::TearDown();
    }
    // Data types are passed as interned names. Interning gives the same pointer for the same text,
    // which is why the tests can compare a binding's format with Type(...) by pointer.
    void* Type(const char* name) { return MNameIntern(name); }
    // The document saved natively at path, then closed: a file to open.
    std::string SavedDocument(const std::string& name) {
        OPtr<Color6> black(testdoc::SharedCmyk(0, 0, 0, 65535));
        const FixedRect page = PageGetRect(doc->GetPageList()->At(0));
        // The box is 100 x 50 points, set 100 points in from the page's corner. Tests that export
        // or place this document count on those two sizes: a 2 to 1 image, and a 100 x 50 bounding
        // box.
        OPtr<Path> box(testdoc::FilledRect(
            FixedRect{page.x0 + F(100), page.y0 + F(100), page.x0 + F(200), page.y0 + F(150)}, black.get()));
        doc->InsertElement(box.get(), doc->GetDefaultLayer(), kAppendIndex);
        const std::string path = (folder / name).native();
        // These checks are EXPECT and not ASSERT because a fatal GoogleTest assertion returns
        // without a value and so does not compile in a function returning a string.
        EXPECT_EQ(cb->vtbl->IWISaveDocAs(cb, doc, Type("DataTypeIPTC"), path.c_str()), 1);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(cb->vtbl->IWICloseDoc(cb, doc, 0), 1);
        // The document behind the pointer is closed now. Tests that call this helper either assign
        // doc again or work on a document they opened themselves.
        doc = nullptr;
        return path;
    }

    ::IPexIwCallback* cb = nullptr;
    ::IPexIw60Callback* iw60 = nullptr;
    ::IPexIw80Callback* iw80 = nullptr;
    fs::path folder;
};

// Takes the list of open documents at its edges: valid indexes run from 0 to count - 1, so with
// one document both 1 and -1 give null. Failed opens are then shown to leave the count at 1.
TEST_F(PluginDocuments, TheOpenDocumentsAndTheirEnds) {
    const int32_t count = cb->vtbl->IWICountOpenDocs(cb);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(cb->vtbl->IWIGetNthOpenDoc(cb, 0), doc);
    EXPECT_EQ(cb->vtbl->IWIGetNthOpenDoc(cb, count), nullptr);
    EXPECT_EQ(cb->vtbl->IWIGetNthOpenDoc(cb, -1), nullptr);
    EXPECT_EQ(cb->vtbl->IWIGetFrontDoc(cb), doc);
    EXPECT_EQ(cb->vtbl->IWIShowDoc(cb, doc), 1);
    EXPECT_EQ(cb->vtbl->IWIOpenDoc(cb, (folder / "missing.iw10").c_str()), nullptr);
    // The file name alone has 300 characters, more than the 255 that common Linux file systems
    // allow, so the open has to fail on length and not on some file that happens to exist.
    const std::string tooLong = (folder / std::string(300, 'a')).native();
    EXPECT_EQ(cb->vtbl->IWIOpenDoc(cb, tooLong.c_str()), nullptr);
    EXPECT_EQ(iw80->vtbl->IWIOpenHiddenDocument(iw80, tooLong.c_str()), nullptr);
    EXPECT_EQ(cb->vtbl->IWICountOpenDocs(cb), 1) << "nothing was opened";
}

TEST_F(PluginDocuments, AHiddenDocumentOpensExportsAndClosesWithoutAWindow) {
    // Saving through the helper closes the fixture's one document. The count therefore starts at
    // 0, and the 1 after the open can be the hidden document alone.
    const std::string path = SavedDocument("hidden.iw10");
    ASSERT_EQ(cb->vtbl->IWICountOpenDocs(cb), 0);
    auto* hidden = static_cast<DocMan*>(iw80->vtbl->IWIOpenHiddenDocument(iw80, path.c_str()));
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(cb->vtbl->IWICountOpenDocs(cb), 1);
    // No windows can show up as a missing list or as an empty one, and either is accepted.
    MList* windows = hidden->GetWindowList();
    EXPECT_TRUE(!windows || windows->Count() == 0);
    EXPECT_EQ(cb->vtbl->IWIShowDoc(cb, hidden), 0) << "a document without a window is not shown";
    {
        // Alert 49 tells the user the file is open already.
        auto seen = std::make_shared<int>(0);
        // The counter and the stop flag are shared pointers handed to the alert helper, so they do
        // not depend on this block's lifetime. Setting the flag after the two calls ends the
        // confirming.
        auto stop = std::make_shared<bool>(false);
        apptest::ConfirmAlertsUntil(seen, stop);
        EXPECT_EQ(iw80->vtbl->IWIOpenHiddenDocument(iw80, path.c_str()), nullptr) << "open already";
        EXPECT_EQ(cb->vtbl->IWIOpenDoc(cb, path.c_str()), nullptr) << "open already, without a window";
        *stop = true;
        // Two opens are refused, one by each interface, and each is expected to raise its alert,
        // hence at least 2.
        EXPECT_GE(*seen, 2);
    }

    // Each call returns the override it replaces, so the three answers form a chain: nothing was
    // set, then the hidden document, then nothing again. The test leaves no override behind for
    // the exports below.
    EXPECT_EQ(iw80->vtbl->IWISetDocOverride(iw80, hidden), nullptr);
    EXPECT_EQ(iw80->vtbl->IWISetDocOverride(iw80, nullptr), hidden) << "the previous override";
    EXPECT_EQ(iw80->vtbl->IWISetDocOverride(iw80, nullptr), nullptr) << "cleared";

    const FixedRect page = PageGetRect(hidden->GetPageList()->At(0));
    const int width = int((page.x1 - page.x0) / 65536), height = int((page.y1 - page.y0) / 65536);
    const fs::path png = folder / "page.psd", eps = folder / "page.eps";
    // The variable is called png, but the data type and the extension are those of a Photoshop
    // file, and that is what ImageMagick is given to read.
    ASSERT_EQ(iw60->vtbl->IWIExportPages(iw60, hidden, Type("DataTypePhotoshop5"), png.c_str(), 0), 1);
    ASSERT_EQ(iw60->vtbl->IWIExportPages(iw60, hidden, Type("DataTypeEPS"), eps.c_str(), 0), 1);
    // Page indexes count from 0, so 1 asks for a second page that this document does not have. The
    // next call names a valid page and an unknown data type, which fails for the other reason.
    EXPECT_EQ(iw60->vtbl->IWIExportPages(iw60, hidden, Type("DataTypePhotoshop5"), png.c_str(), 1), 0) << "no page 2";
    EXPECT_EQ(iw60->vtbl->IWIExportPages(iw60, hidden, Type("DataTypeUnknown"), png.c_str(), 0), 0);
    // The image is the artwork's box, 100 x 50 points, at the export
    // resolution; the EPS marks lie on that box in page coordinates.
    const std::string size = Shell("identify -format '%w %h ' '" + png.native() + "'");
    // The format ends in a space because identify prints one group for each image it finds in the
    // file. The sscanf below takes the first width and height and ignores the rest.
    ASSERT_FALSE(size.empty()) << "ImageMagick reads the exported image";
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &w, &h), 2);
    // The ratio is tested and not the pixel counts, so the check holds at whatever resolution the
    // export uses: 100 / 50 gives 2.0, with 0.05 left for rounding to whole pixels.
    EXPECT_NEAR(double(w) / h, 2.0, 0.05) << size;
    // Ghostscript's bbox device reports on standard error, so without 2>&1 the captured text would
    // be empty.
    const std::string box = Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + eps.native() + "' 2>&1");
    ASSERT_NE(box.find("%%HiResBoundingBox:"), std::string::npos) << box;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // In a scanf format %% matches one percent sign, so four of them match the two that start the
    // comment line. All four numbers must be read, or the sizes below would compare zeros.
    ASSERT_EQ(std::sscanf(box.c_str() + box.find("%%HiResBoundingBox:"), "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x0,
                          &y0, &x1, &y1),
              4);
    // Width and height are compared, not position, with a point and a half of slack.
    EXPECT_NEAR(x1 - x0, 100, 1.5) << box;
    EXPECT_NEAR(y1 - y0, 50, 1.5) << box;
    (void)width;
    (void)height;

    // A copy is written; the document keeps its own file.
    const fs::path copy = folder / "copy.iw10";
    EXPECT_EQ(iw80->vtbl->IWISaveDocumentCopy(iw80, hidden, Type("DataTypeIPTC"), copy.c_str()), 1);
    EXPECT_TRUE(fs::exists(copy));
    std::string own;
    ASSERT_NE(hidden->GetBinding(), nullptr);
    // The binding is looked at after the copy was written: its path still has to be the one the
    // document was opened from, or a later save would go to the copy.
    ObjectCast<MFile>(hidden->GetBinding()->GetFile())->GetPath(own);
    EXPECT_EQ(own, path);

    EXPECT_EQ(cb->vtbl->IWICloseDoc(cb, hidden, 1), 1);
    EXPECT_EQ(cb->vtbl->IWICountOpenDocs(cb), 0);
}

// The page and units fields show the document the user works on: a
// hidden document exported with no document open leaves them as the last
// closed document left them, and the application's current document stays
// none.
TEST_F(PluginDocuments, AHiddenDocumentNeverReachesThePageAndUnitsFields) {
    // The toolbar fields are looked up by id further down and must exist by then, so the frame and
    // the panels are brought up before anything else.
    aide->ShowDeferredFrame();
    aide->ShowStartupPanels();
    GrafView* view = ActiveDocView();
    ASSERT_NE(view, nullptr);
    // Two added pages and millimetres make this document differ from the one-page document closed
    // last, in both the page count and the units. Were they alike, a field that wrongly followed
    // the hidden document would go unnoticed.
    view->AddPageLikeCurrent();
    view->AddPageLikeCurrent();
    view->SetUnits(kUnitMillimetres);
    ASSERT_EQ(doc->GetPageList()->Count(), 3);
    const std::string path = SavedDocument("three-pages.iw10");
    // A one-page document in points, closed: the fields keep its page list.
    aide->NewDocument();
    // The new document becomes the current one, which is how the fixture gets hold of it.
    doc = GetCurrentDocMan();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetPageList()->Count(), 1);
    ASSERT_EQ(cb->vtbl->IWICloseDoc(cb, doc, 0), 1);
    doc = nullptr;
    const std::vector<plat::WindowId> pageFields = CToolBar::CtrlsWithId(kPageField);
    const std::vector<plat::WindowId> unitFields = CToolBar::CtrlsWithId(kUnitsField);
    ASSERT_FALSE(pageFields.empty());
    ASSERT_FALSE(unitFields.empty());
    // Both helpers ask the combo box itself, so the test sees what the control holds and not what
    // the document reports.
    auto count = [](plat::WindowId c) { return plat::send(c, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0); };
    auto chosen = [](plat::WindowId c) { return plat::send(c, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0); };
    ASSERT_EQ(count(pageFields[0]), 1);
    // The index chosen for the units is remembered and compared later, so the test does not depend
    // on the order of the list.
    const intptr_t unitBefore = chosen(unitFields[0]);

    auto* hidden = static_cast<DocMan*>(iw80->vtbl->IWIOpenHiddenDocument(iw80, path.c_str()));
    ASSERT_NE(hidden, nullptr);
    // Confirms that the reopened file kept its three pages and its millimetres. The checks on the
    // fields at the end mean something just because these values differ from what the fields show.
    ASSERT_EQ(hidden->GetPageList()->Count(), 3);
    auto* units = ObjectCast<UnitHandler>(hidden->GetValue("Units"));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->GetUnits(), kUnitMillimetres);
    for (int32_t page = 0; page < 3; ++page) {
        const fs::path eps = folder / ("p" + std::to_string(page) + ".eps");
        EXPECT_EQ(iw60->vtbl->IWIExportPages(iw60, hidden, Type("DataTypeEPS"), eps.c_str(), page), 1);
        EXPECT_TRUE(fs::exists(eps));
        // Checked after every page and not once at the end, so an export that leaves the hidden
        // document as the current one is caught at the page where it happens.
        EXPECT_EQ(GetCurrentDocMan(), nullptr) << "the previous current document again";
    }
    EXPECT_EQ(iw80->vtbl->IWISaveDocumentCopy(iw80, hidden, Type("DataTypeIPTC"), (folder / "c.iw10").c_str()), 1);
    EXPECT_EQ(cb->vtbl->IWICloseDoc(cb, hidden, 0), 1);
    // There may be several controls with the same id, and all of them are checked, though the
    // values before the export were read from the first.
    for (plat::WindowId c : pageFields)
        EXPECT_EQ(count(c), 1) << "the page field never listed the hidden document's pages";
    for (plat::WindowId c : unitFields)
        EXPECT_EQ(chosen(c), unitBefore) << "nor chose its units";
    // Reads the application's stored value directly, in addition to the GetCurrentDocMan answers
    // checked in the loop.
    EXPECT_EQ(app->GetValue(MNameIntern("CurrentDocMan")), nullptr);
}

// The prepress report of a document, read back by unrtf: it names the
// document's file. With no document, or a path too long, nothing is
// written.
TEST_F(PluginDocuments, TheScitexReportOfADocumentNamesItsFile) {
    AddRectPath(doc, 100, 100, 50, 50);
    const std::string source = (folder / "report-source.iw10").native();
    // The save gives the document a file name, which is the text searched for in the report
    // further down.
    ASSERT_EQ(cb->vtbl->IWISaveDocAs(cb, doc, Type("DataTypeIPTC"), source.c_str()), 1);
    const fs::path report = folder / "report.rtf";
    ASSERT_EQ(iw60->vtbl->IWIExportScitex(iw60, doc, report.c_str()), 1);
    ASSERT_TRUE(fs::exists(report));
    std::ifstream in(report, std::ios::binary);
    // Five bytes are enough for the opening brace, the backslash and "rtf", the signature every
    // RTF file starts with.
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "{\\rtf");
    // Messages on standard error are dropped so that they cannot pass for report text. An empty
    // result means unrtf failed or found no text.
    const std::string text = Shell("unrtf --text '" + report.native() + "' 2>/dev/null");
    ASSERT_FALSE(text.empty()) << "unrtf reads the report";
    EXPECT_NE(text.find("report-source.iw10"), std::string::npos) << text;

    const std::string tooLong = (folder / std::string(300, 'r')).native();
    EXPECT_EQ(iw60->vtbl->IWIExportScitex(iw60, doc, tooLong.c_str()), 0);
    // Anything but an open document stands for the current one; with no
    // document open there is none.
    ASSERT_EQ(cb->vtbl->IWICloseDoc(cb, doc, 0), 1);
    doc = nullptr;
    // The address of a local int is a readable pointer that is no document. It has to be treated
    // like the null in the call after it, and with nothing open both answer 0.
    int notADocument = 0;
    const fs::path none = folder / "none.rtf";
    EXPECT_EQ(iw60->vtbl->IWIExportScitex(iw60, &notADocument, none.c_str()), 0);
    EXPECT_EQ(iw60->vtbl->IWIExportScitex(iw60, nullptr, none.c_str()), 0);
    EXPECT_FALSE(fs::exists(none));
}

// A data type given with the file replaces the recognised one and is
// recorded as the binding's source format; anything but a live name fails
// without opening. Quiet mode ends with the call on every path.
TEST_F(PluginDocuments, OpenDocumentTakesTheGivenDataType) {
    const std::string path = SavedDocument("typed.iw10");
    ASSERT_EQ(cb->vtbl->IWICountOpenDocs(cb), 0);
    // The address of this int stands for a pointer that was never interned as a name.
    int notAName = 0;
    struct Case {
        const char* label;
        void* type;
    };
    // The two cases fail for different reasons: the first pointer is no name at all, the second is
    // a proper name for a type that cannot be read. Both must leave no document open and the
    // interface mode back at 0.
    for (const Case& c : {Case{"not a name", &notAName}, Case{"unknown type", Type("DataTypeUnknown")}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(iw60->vtbl->IWIOpenDocument(iw60, path.c_str(), c.type), nullptr);
        EXPECT_EQ(cb->vtbl->IWICountOpenDocs(cb), 0);
        EXPECT_EQ(CbkGetUiMode(), 0);
    }
    // Here the type is good and the file is not there, so the failure comes from the file alone.
    EXPECT_EQ(iw60->vtbl->IWIOpenDocument(iw60, (folder / "missing.iw10").c_str(), Type("DataTypeIPTC")), nullptr);

    auto* opened = static_cast<DocMan*>(iw60->vtbl->IWIOpenDocument(iw60, path.c_str(), Type("DataTypeIPTC")));
    ASSERT_NE(opened, nullptr);
    // The helper set doc to null, so the fixture is given the newly opened document as its own.
    doc = opened;
    EXPECT_EQ(CbkGetUiMode(), 0);
    ASSERT_NE(opened->GetBinding(), nullptr);
    EXPECT_EQ(opened->GetBinding()->GetSourceFormat(), Type("DataTypeIPTC"));
    EXPECT_EQ(opened->GetBinding()->GetFormat(), Type("DataTypeIPTC"));
    // Exactly one window is expected, in contrast to the hidden open, where the list is null or
    // empty.
    MList* windows = opened->GetWindowList();
    ASSERT_TRUE(windows && windows->Count() == 1) << "opened with its window";
    EXPECT_EQ(GetCurrentDocMan(), opened) << "and brought to the front";
    std::string own;
    ObjectCast<MFile>(opened->GetBinding()->GetFile())->GetPath(own);
    EXPECT_EQ(own, path) << "a native file saves back to itself";

    // Without a type the file's own is recognised; without a file a new
    // document comes.
    auto* fresh = static_cast<DocMan*>(iw60->vtbl->IWIOpenDocument(iw60, nullptr, Type("DataTypeEPS")));
    // With a null path the given type has nothing to apply to. A second document opens beside the
    // first, which accounts for the count of 2 below.
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, opened);
    EXPECT_EQ(fresh->GetBinding()->GetSourceFormat(), nullptr) << "a type without a file is not recorded";
    EXPECT_EQ(cb->vtbl->IWICountOpenDocs(cb), 2);
}

// A one-page document read back from an EPS file the program wrote is
// edited in place: it saves back to that very file as an EPS document. One
// of two pages, or one that was not read back, gets a save file of its own.
TEST_F(PluginDocuments, AOnePageEpsDocumentIsBoundBackToItsOwnFile) {
    // The reading of an EPS file's carried document: here the only reader
    // of "DataTypeEPS", which reads the native file and marks the document
    // as read back from an EPS file, unless its name says "plain".
    for (int32_t eps : {classid::kAIRdr, classid::kEPSRdr, classid::kVEPSRdr})
        UnregisterReaderObjects(eps);
    // The reader is a lambda that hands the stream to the native reader, so a test file needs no
    // real EPS content. What the test controls is the integer tag that marks a document as read
    // back.
    RegisterReader(classid::kReader, MNameIntern("DataTypeEPS"),
                   [](MFile* file, MStream& stream, bool) -> OPtr<Object> {
                       OPtr<Object> root = FindReaderByType(classid::kReader, MNameIntern("DataTypeIPTC"), &stream);
                       std::string path;
                       file->GetPath(path);
                       // The search covers the whole path and not the file name alone, so a
                       // scratch folder with "plain" in its name would switch the marking off for
                       // every case. A failed read leaves root null, and no tag is written then.
                       if (root && path.find("plain") == std::string::npos)
                           PutTagInt(root.get(), TagId(24523), 1);
                       return root;
                   });
    // The helper writes the native format whatever the extension says, which is what the reader
    // registered above expects to find.
    const std::string one = SavedDocument("one-page.eps");
    const std::string plain = (folder / "plain.eps").native();
    // Both files have the same bytes, so the name is the one thing that can make their results
    // differ.
    fs::copy_file(one, plain);
    aide->NewDocument();
    doc = GetCurrentDocMan();
    ASSERT_NE(doc, nullptr);
    // The second page is the condition under test: this file is marked as read back like the
    // first, and the page count alone keeps it from being bound to its own file.
    ActiveDocView()->AddPageLikeCurrent();
    ASSERT_EQ(doc->GetPageList()->Count(), 2);
    const std::string two = SavedDocument("two-pages.eps");

    struct Case {
        const char* label;
        std::string path;
        bool boundBack;
    };
    const Case cases[] = {{"one page, read back", one, true},
                          {"two pages", two, false},
                          {"one page, not read back", plain, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto* opened = static_cast<DocMan*>(iw60->vtbl->IWIOpenDocument(iw60, c.path.c_str(), Type("DataTypeEPS")));
        ASSERT_NE(opened, nullptr);
        IWDoc* binding = opened->GetBinding();
        ASSERT_NE(binding, nullptr);
        std::string saveTo;
        // A binding without such a file leaves saveTo empty. That satisfies the else branch below,
        // which asks merely that the path is not the opened file's.
        if (auto* file = ObjectCast<MFile>(binding->GetFile()))
            file->GetPath(saveTo);
        if (c.boundBack) {
            // Binding back shows in two places, the format and the path. Otherwise the format is
            // the native type and a save goes elsewhere, so the opened file is not overwritten.
            EXPECT_EQ(binding->GetFormat(), Type("DataTypeEPSDocument"));
            EXPECT_EQ(saveTo, c.path);
        } else {
            EXPECT_EQ(binding->GetFormat(), Type("DataTypeIPTC"));
            EXPECT_NE(saveTo, c.path);
        }
        // Each document is closed before the next case opens its own.
        EXPECT_EQ(cb->vtbl->IWICloseDoc(cb, opened, 0), 1);
    }
}

// Places a saved file by two opposite corners, first in absolute coordinates and then relative to
// a page, and reads the result from the last element of the default layer.
TEST_F(PluginDocuments, APlacedFileFillsTheRectangleOfItsPageOrOfThePasteboard) {
    const std::string path = SavedDocument("placed.iw10");
    // A null path makes a new document, needed because the helper has just closed the fixture's
    // one.
    auto* target = static_cast<DocMan*>(cb->vtbl->IWIOpenDoc(cb, nullptr));
    ASSERT_NE(target, nullptr);
    doc = target;
    const FixedRect page = PageGetRect(doc->GetPageList()->At(0));
    struct Case {
        const char* label;
        int32_t pageIndex;
        PexFixedPoint a, b;
        FixedRect expected;
    };
    // The page's corner is added to the corners in the first case and left out in the second.
    // There the point (30, 40) must land at (x + 30, y + 40), so the callback has to add the
    // offset itself.
    const Fixed x = page.x0, y = page.y0;
    const Case cases[] = {
        {"page -1: absolute points", -1, {x + F(10), y + F(20)}, {x + F(110), y + F(70)},
         {x + F(10), y + F(20), x + F(110), y + F(70)}},
        {"page 0: from the page's corner", 0, {F(30), F(40)}, {F(130), F(90)},
         {x + F(30), y + F(40), x + F(130), y + F(90)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t before = size_t(doc->GetDefaultLayer()->GetCount());
        // Kind 2 fits the placed artwork (100 x 50 points) into the
        // rectangle (100 x 50).
        ASSERT_EQ(iw60->vtbl->IWIPlaceFile(iw60, doc, path.c_str(), c.pageIndex, &c.a, &c.b, 2), 1);
        Element* layer = doc->GetDefaultLayer();
        // One file must add exactly one element, whatever it holds. The earlier case stays in the
        // layer, so the count is taken again for each case.
        ASSERT_EQ(size_t(layer->GetCount()), before + 1);
        const FixedRect box = XformedBox(layer->GetElem(layer->GetCount() - 1));
        // Each edge may be off by up to one point, since a placed file's box need not land on the
        // exact unit.
        EXPECT_NEAR(box.x0, c.expected.x0, F(1));
        EXPECT_NEAR(box.y0, c.expected.y0, F(1));
        EXPECT_NEAR(box.x1, c.expected.x1, F(1));
        EXPECT_NEAR(box.y1, c.expected.y1, F(1));
    }
    const PexFixedPoint a{0, 0};
    // One argument is wrong in each of the three calls: the kind, the page index, which counts
    // from 0 so that 5 means a sixth page, and the file.
    EXPECT_EQ(iw60->vtbl->IWIPlaceFile(iw60, doc, path.c_str(), -1, &a, &a, 3), 0) << "kind 3";
    EXPECT_EQ(iw60->vtbl->IWIPlaceFile(iw60, doc, path.c_str(), 5, &a, &a, 0), 0) << "no page 6";
    EXPECT_EQ(iw60->vtbl->IWIPlaceFile(iw60, doc, (folder / "none.iw10").c_str(), -1, &a, &a, 0), 0);
}

TEST_F(PluginDocuments, ACancelledSaveQuestionKeepsTheDocumentAndACancelledSaveAnswers0) {
    AddRectPath(doc, 10, 10, 20, 20);
    doc->SetModified(true);
    // The lambda below captures nothing, so its counter has to be static. It is set to 0 on a line
    // of its own because a static keeps its value when the test is repeated in one process.
    static int asked = 0;
    asked = 0;
    // An answer of 0 means cancel: the close reports 0 and both the document and its window stay.
    SetSaveChangesQuestion([](DocMan*, Object*, bool) {
        ++asked;
        return 0;
    });
    MList* windows = doc->GetWindowList();
    ASSERT_TRUE(windows && windows->Count() == 1);
    EXPECT_EQ(cb->vtbl->IWICloseDoc(cb, doc, 1), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cb->vtbl->IWICountOpenDocs(cb), 1);
    // The window list is fetched again after the refused close, so the check does not lean on the
    // pointer read before it.
    ASSERT_NE(doc->GetWindowList(), nullptr);
    EXPECT_EQ(doc->GetWindowList()->Count(), 1) << "the window stays";
    // A new document has no file: its save asks for one, and the user
    // cancels the dialog.
    auto stop = std::make_shared<bool>(false);
    auto dialogs = std::make_shared<int>(0);
    // The save call below does not return while its dialog is up, so the poller that ends the
    // dialog has to be installed first. It returns true to stop, and it holds the flags by shared
    // pointer so that they last as long as it does.
    plat::testing::repeatUntil([stop, dialogs] {
        if (*stop)
            return true;
        if (plat::WindowId dialog = plat::testing::fileDialogFrame()) {
            ++*dialogs;
            plat::endDialog(dialog, 0);
        }
        return false;
    });
    EXPECT_EQ(cb->vtbl->IWISaveDoc(cb, nullptr), 0) << "cancelled save dialog";
    *stop = true;
    EXPECT_GE(*dialogs, 1);
    // A cancelled save must not count as saved, so the document is still marked as modified.
    EXPECT_TRUE(doc->IsModified());
    const std::string path = (folder / "kept.iw10").native();
    // With a path given no dialog is needed, and the poller has been stopped by now. This save
    // clears the modified mark and gives the document the file that the plain save after it writes
    // to.
    EXPECT_EQ(cb->vtbl->IWISaveDocAs(cb, nullptr, Type("DataTypeIPTC"), path.c_str()), 1);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(cb->vtbl->IWISaveDoc(cb, nullptr), 1) << "a document with its file saves";
}

// Adds a known clipboard to the fixture and a way to tell pasted elements from the box that was
// copied.
class PluginPaste : public PluginDocuments {
protected:
    // A 10 x 10 box at (100, 100) copied to the clipboard; the document
    // then holds only it.
    Element* CopyBox() {
        Element* box = AddRectPath(doc, 100, 100, 10, 10);
        // The copy works on the selection, so the box is selected just for that and the selection
        // is emptied again afterwards.
        SelectAndPublish(doc, {box});
        CopySelection(doc, GetCommandName(49), nullptr, nullptr, nullptr);
        SelectAndPublish(doc, {});
        return box;
    }
    // Returns the default layer's elements apart from the given one. Null matches no element, so
    // Others(nullptr) lists the whole layer and serves as a count.
    std::vector<Element*> Others(Element* except) {
        std::vector<Element*> out;
        Element* layer = doc->GetDefaultLayer();
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            if (layer->GetElem(i) != except)
                out.push_back(layer->GetElem(i));
        return out;
    }
};

TEST_F(PluginPaste, PointsAndRectanglesPlaceThePaste) {
    Element* box = CopyBox();
    ASSERT_EQ(cb->vtbl->IWICanPaste(cb), 1);
    struct Case {
        const char* label;
        PexFixedPoint a, b;
        int16_t kind;
        // The expected box corner or centre, raw.
        bool centre;
        Fixed x, y;
    };
    // The first case uses raw units, not points, to show the halving: (0 + 3) / 2 is 1 and (0 + 5)
    // / 2 is 2 in whole numbers. The second mixes the corners, x = 200 from the first point and y
    // = 500 from the second.
    const Case cases[] = {
        {"kind 1 centres on the halved sums", {0, 0}, {3, 5}, 1, true, 1, 2},
        {"kind 0 puts the corner at (A.x, B.y)", {F(200), F(300)}, {F(400), F(500)}, 0, false, F(200), F(500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The same arguments are refused here and accepted three lines down, so the open command
        // is the sole difference.
        EXPECT_EQ(cb->vtbl->IWIPasteInRect(cb, &c.a, &c.b, c.kind, "DataTypeIPTC"), 0) << "outside a command";
        ASSERT_EQ(cb->vtbl->IWIBeginCommand(cb, "Paste"), 1);
        EXPECT_EQ(cb->vtbl->IWIPasteInRect(cb, &c.a, &c.b, c.kind, "DataTypeIPTC"), 1);
        cb->vtbl->IWIEndCommand(cb);
        // The command and the plug-in call are both finished before the pasted box is measured and
        // then undone.
        CbkEndPluginCall();
        std::vector<Element*> pasted = Others(box);
        ASSERT_EQ(pasted.size(), 1u);
        const FixedRect got = XformedBox(pasted[0]);
        if (c.centre) {
            // The tolerance is 2 raw units, about 0.00003 of a point, which is tight enough to
            // tell the centre from either corner.
            EXPECT_NEAR((got.x0 + got.x1) / 2, c.x, 2);
            EXPECT_NEAR((got.y0 + got.y1) / 2, c.y, 2);
        } else {
            EXPECT_NEAR(got.x0, c.x, 2);
            EXPECT_NEAR(got.y1, c.y, 2);
        }
        EXPECT_NEAR(got.x1 - got.x0, F(10), 2) << "at its own size";
        // Takes the paste out again so that the next case starts with the copied box alone.
        // Without it Others(box) would return two elements the second time.
        UndoLastCommand(doc);
    }
}

TEST_F(PluginPaste, TheClipboardAsAFreeElement) {
    // The clipboard outlives a single test, so it is emptied before the answers for an empty one
    // are checked.
    PasteBd::Get().ClearContents();
    EXPECT_EQ(cb->vtbl->IWICanPaste(cb), 0);
    // Errors left from earlier calls are dropped, so the count below belongs to the two pastes of
    // nothing.
    ClearPendingErrors();
    EXPECT_EQ(cb->vtbl->IWIPasteAsElem(cb), nullptr);
    EXPECT_EQ(PendingErrorCount(), 0) << "an empty clipboard posts nothing";
    const PexFixedPoint at{0, 0};
    ASSERT_EQ(cb->vtbl->IWIBeginCommand(cb, "Paste"), 1);
    // A command is open here, so the 0 comes from the empty clipboard and not from the rule that
    // pasting needs a command.
    EXPECT_EQ(cb->vtbl->IWIPasteAtPoint(cb, &at, "DataTypeIPTC"), 0);
    cb->vtbl->IWIEndCommand(cb);
    CbkEndPluginCall();
    EXPECT_EQ(PendingErrorCount(), 0) << "nor does a paste of nothing";
    Element* box = CopyBox();
    // Counts the layer before the clipboard is turned into an element. The same count afterwards
    // shows that the element stands outside the document.
    const size_t before = Others(nullptr).size();
    ::ElemHandle element = cb->vtbl->IWIPasteAsElem(cb);
    ASSERT_NE(element, nullptr);
    PexFixedPoint topLeft{}, bottomRight{};
    ASSERT_EQ(cb->vtbl->IWIElemBBox(cb, element, &topLeft, &bottomRight), 1);
    EXPECT_NEAR(bottomRight.x - topLeft.x, F(10), 2);
    EXPECT_EQ(cb->vtbl->IWIGetElemFirstChild(cb, element), nullptr) << "the box itself, not a group of one";
    EXPECT_EQ(cb->vtbl->IWIGetElemParent(cb, element), nullptr) << "its parent tag cleared";
    EXPECT_EQ(Others(nullptr).size(), before) << "nothing entered the document";
    (void)box;
    // Comes after the last use of the free element, which was obtained within this plug-in call.
    CbkEndPluginCall();
}

TEST_F(PluginDocuments, OutputOptionsRangesAndRoundTrip) {
    IWDocHeader* header = doc->GetHeader();
    // Builds 0x16B4: bit 7 is set, and the three bits from bit 9 hold 3. The remaining bits are
    // there to show that a write keeps what the record does not carry.
    PutTagInt(header, 24419, 0x1234 | 0x80 | (3 << 9));
    PutTagInt(header, 24411, 0x4001);
    PutTagInt(header, 24515, 3);
    PutTagInt(header, 24435, 100);
    PexOutputOptions read{};
    ASSERT_EQ(iw60->vtbl->IWIGetOutputOptions(iw60, doc, &read), 1);
    // The stored number and the choice differ: 3 is read as choice 2 here, and the last line of
    // the test finds choice 3 stored as 2.
    EXPECT_EQ(read.outputChoice, 2) << "stored 3 is choice 2";
    // The field is the inverse of the stored bit, which was set above and reads as 0.
    EXPECT_EQ(read.optionBit7, 0);
    EXPECT_EQ(read.viewOption, 1);
    EXPECT_EQ(read.outputFlag24515, 1);
    // Writing back the record just read must change nothing. The tag 24515 shows why this matters:
    // it reads as 1 but has to stay 3 in the header.
    ASSERT_EQ(iw60->vtbl->IWISetOutputOptions(iw60, doc, &read), 1);
    EXPECT_EQ(GetTagInt(header, 24419), 0x1234 | 0x80 | (3 << 9));
    EXPECT_EQ(GetTagInt(header, 24411), 0x4001);
    EXPECT_EQ(GetTagInt(header, 24515), 3);

    struct Case {
        const char* label;
        int32_t value, percent, choice, version;
        int32_t answer, storedValue;
    };
    // The order matters, since all cases write to the same header. The refused ones come first and
    // expect the 100 stored above, then 0 and 8 replace it. Accepted values are thus 0, or a range
    // whose edges are probed from outside by 7 and 256 and from inside by 8.
    const Case cases[] = {
        {"value 7 is below the range", 7, 0, 0, 0, 0, 100},
        {"value 256 is above it", 256, 0, 0, 0, 0, 100},
        {"percent 101", 0, 101, 0, 0, 0, 100},
        {"choice 4", 0, 0, 4, 0, 0, 100},
        {"version 1", 0, 0, 0, 1, 0, 100},
        {"value 0 stores 0", 0, 0, 0, 0, 1, 0},
        {"value 8 and percent 100", 8, 100, 3, 0, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case starts from the accepted record, so a refusal can be put down to the fields
        // the case sets.
        PexOutputOptions in = read;
        in.outputValue24435 = c.value;
        in.outputPercent24427 = c.percent;
        in.outputChoice = c.choice;
        in.version = c.version;
        const int32_t optionsBefore = GetTagInt(header, 24419);
        EXPECT_EQ(iw60->vtbl->IWISetOutputOptions(iw60, doc, &in), c.answer);
        EXPECT_EQ(GetTagInt(header, 24435), c.storedValue);
        // A refused record must leave the option bits alone too, not just the value checked above.
        if (c.answer == 0) {
            EXPECT_EQ(GetTagInt(header, 24419), optionsBefore);
        }
    }
    // Reads the three bits left by the last case, so a case added after it with another choice
    // would change this result.
    EXPECT_EQ((GetTagInt(header, 24419) >> 9) & 7, 2) << "choice 3 is stored as 2";
}

// What the replaced print runner saw. It is kept in a global because the runner is a lambda
// without captures, and the test resets it before use.
struct PrintRecord {
    int runs = 0;
    int16_t first = 0, last = 0, copies = 0;
    std::string postscript;
};
PrintRecord gPrint;

TEST_F(PluginDocuments, PrintSettingsRecordCopiesAndThePrintedPostScript) {
    AddRectPath(doc, 100, 100, 200, 100);
    gPrint = {};
    // Stands in for the printing itself: it notes the arguments, then runs the real print job into
    // memory. Its result comes back through the callback, so the checks for 1 also cover the job.
    SetPluginPrintRunnerForTesting([](DocMan* d, PrintDoc* settings, int16_t first, int16_t last, int16_t copies) {
        ++gPrint.runs;
        gPrint.first = first;
        gPrint.last = last;
        gPrint.copies = copies;
        // The job as a PostScript printer gets it.
        OPtr<PSMemoryStream> out(NewObject<PSMemoryStream>());
        PrintJobRequest r;
        r.document = d;
        r.settings = settings;
        // The record's last page is 9999 by default, as checked below, while this document has one
        // page. The smaller of the two, 1, is what gets printed.
        r.range = PrintPageRange{first, std::min<int16_t>(last, 1), 1};
        r.output = out.get();
        const bool printed = RunPrintJob(r);
        // The text is copied out while the memory stream still exists, as out gives it up at the
        // end of the lambda.
        gPrint.postscript = out->text;
        return printed;
    });
    PexPrintInfo info{};
    // Filling the record with a nonzero pattern shows which bytes the call writes: a flag it
    // skipped would still read 0x5A. The first four bytes are the version and have to be 0 for the
    // call to accept the record.
    std::memset(info.bytes, 0x5A, sizeof info.bytes);
    std::memset(info.bytes, 0, 4);
    ASSERT_EQ(iw60->vtbl->IWIGetPrintInfo(iw60, doc, &info), 1);
    int16_t word = 0;
    // The record is a plain byte array read at fixed offsets, so the two-byte number is copied out
    // and not read through a cast pointer.
    std::memcpy(&word, info.bytes + PEX_PRINT_LAST_PAGE, 2);
    EXPECT_EQ(word, 9999);
    for (int flag : {1332, 1334, 1337, 1353, 1354, 1355, 1367, 1369, 1375, 1389})
        EXPECT_EQ(info.bytes[flag], 0) << "flag " << flag << " cleared";

    struct Case {
        int16_t copies, expected;
    };
    // The number of copies is brought into the range 1 to 1000 and not refused: 0 becomes 1, 5000
    // becomes 1000, and 3 passes unchanged.
    for (const Case c : {Case{0, 1}, Case{5000, 1000}, Case{3, 3}}) {
        std::memcpy(info.bytes + PEX_PRINT_COPIES, &c.copies, 2);
        EXPECT_EQ(iw60->vtbl->IWIPrintWithInfo(iw60, doc, &info), 1);
        EXPECT_EQ(gPrint.copies, c.expected) << c.copies;
    }
    // The three prints above were counted as well, so the count starts again at 0 for the call
    // without a record.
    gPrint.runs = 0;
    EXPECT_EQ(iw60->vtbl->IWIPrintDoc(iw60, doc, 0), 1);
    EXPECT_EQ(gPrint.runs, 1);
    EXPECT_EQ(gPrint.first, 1);
    EXPECT_EQ(gPrint.copies, 1);
    ASSERT_FALSE(gPrint.postscript.empty());
    const fs::path ps = folder / "job.ps";
    std::ofstream(ps, std::ios::binary) << gPrint.postscript;
    const std::string rendered = folder / "job.ppm";
    // The trailing echo runs when Ghostscript exits with 0. Otherwise the command as a whole fails
    // and the helper returns an empty string, so "ok" cannot be found.
    const std::string log = Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -r72 -sDEVICE=ppmraw -sOutputFile='" + rendered +
                                "' '" + ps.native() + "' 2>&1 && echo ok");
    EXPECT_NE(log.find("ok"), std::string::npos) << log;
    EXPECT_GT(fs::file_size(rendered), 0u);
    // Sets the version to 1 in its lowest byte, leaving the rest of the record as the earlier
    // calls accepted it.
    std::memset(info.bytes, 0, 4);
    info.bytes[0] = 1;
    EXPECT_EQ(iw60->vtbl->IWIPrintWithInfo(iw60, doc, &info), 0) << "version 1";
}

TEST_F(PluginDocuments, RulerOriginsAndFiles) {
    MList* pages = doc->GetPageList();
    ASSERT_GT(pages->Count(), 0);
    // The origin is stored as two tags on the page, written directly here so that the getter is
    // tested apart from the setter.
    PutTagFixed(pages->At(0), tag::kPagePlacedX, F(12));
    PutTagFixed(pages->At(0), tag::kPagePlacedY, F(34));
    PexFixedPoint origin{};
    // Index -1 gives the first page's origin, and 0 is the answer for success.
    EXPECT_EQ(iw80->vtbl->IWIGetRulerOrigin(iw80, doc, -1, &origin), 0);
    EXPECT_EQ(origin.x, F(12));
    EXPECT_EQ(origin.y, F(34));
    // The page count is one past the last index, so it names no page and gets the failure code.
    EXPECT_EQ(iw80->vtbl->IWIGetRulerOrigin(iw80, doc, pages->Count(), &origin), kRulerOriginFailed);
    // The setter answers 0 here just as it does when it works, so the answer cannot show the
    // refusal. The tag read on the next line does.
    EXPECT_EQ(iw80->vtbl->IWISetRulerOrigin(iw80, doc, 0, F(1), F(2), 1), 0) << "outside a command";
    EXPECT_EQ(GetTagFixed(pages->At(0), tag::kPagePlacedX), F(12)) << "nothing changed";
    ASSERT_EQ(cb->vtbl->IWIBeginCommand(cb, "Origin"), 1);
    EXPECT_EQ(iw80->vtbl->IWISetRulerOrigin(iw80, doc, 0, F(1), F(2), 1), 0);
    cb->vtbl->IWIEndCommand(cb);
    CbkEndPluginCall();
    ASSERT_EQ(iw80->vtbl->IWIGetRulerOrigin(iw80, doc, 0, &origin), 0);
    EXPECT_EQ(origin.x, F(1));
    EXPECT_EQ(origin.y, F(2));
    // The setter's change belongs to the plug-in's command, so one undo brings back 12 for x.
    UndoLastCommand(doc);
    ASSERT_EQ(iw80->vtbl->IWIGetRulerOrigin(iw80, doc, 0, &origin), 0);
    EXPECT_EQ(origin.x, F(12)) << "undone with the plug-in's command";

    for (const char* name : {"a.txt", "b.txt", "c.dat"})
        std::ofstream(folder / name) << name;
    fs::create_directories(dir / "outside");
    std::ofstream(dir / "outside" / "x.txt") << "x";
    // The link's own name matches the pattern used below, so its absence from the result can be
    // put down to where it points.
    fs::create_symlink(dir / "outside" / "x.txt", folder / "link.txt");
    // The callbacks capture nothing and ignore their data pointer, so the names are gathered in a
    // static list, emptied before each use.
    static std::vector<std::string> seen;
    seen.clear();
    auto collect = [](const char* name, void*) -> int32_t {
        seen.emplace_back(name);
        return 1;
    };
    const std::string pattern = (folder / "*.txt").native();
    EXPECT_EQ(iw80->vtbl->IWIForEachFile(iw80, pattern.c_str(), collect, nullptr), 1);
    // A directory is read in no fixed order, so the names are sorted before they are compared.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"a.txt", "b.txt"})) << "the link out of the folder is not followed";
    seen.clear();
    // Returning 0 ends the enumeration after the first file. The call still answers 1, since a
    // file was found, and 0 is kept for a pattern that matches nothing.
    auto stop = [](const char* name, void*) -> int32_t {
        seen.emplace_back(name);
        return 0;
    };
    EXPECT_EQ(iw80->vtbl->IWIForEachFile(iw80, pattern.c_str(), stop, nullptr), 1);
    EXPECT_EQ(seen.size(), 1u) << "stopped at the first answer";
    EXPECT_EQ(iw80->vtbl->IWIForEachFile(iw80, (folder / "*.none").c_str(), collect, nullptr), 0);
    // The name may hold a wildcard: "c.*" is satisfied by c.dat, while nothing starts with "d.".
    EXPECT_EQ(iw80->vtbl->IWIFileExists(iw80, (folder / "c.*").c_str()), 1);
    EXPECT_EQ(iw80->vtbl->IWIFileExists(iw80, (folder / "d.*").c_str()), 0);
    char path[260];
    // The buffer starts without a single zero byte, so the terminator that ends the string must
    // come from the call.
    std::memset(path, 0x7F, sizeof path);
    EXPECT_EQ(iw80->vtbl->IWIGetAppFolder(iw80, 1, path), 1);
    EXPECT_LT(std::strlen(path), sizeof path);
}

// The sample plug-ins as the program runs them: the batch exporter opens
// two documents hidden and writes each page through the PPM translator;
// no window opens, every file holds the page's artwork, and the documents
// are closed again.
std::vector<std::pair<std::string, ::IPexDictionary*>> gEntries;
// Both globals serve the menu hooks below, which are lambdas without captures.
std::string gCache;

// Restarts the plug-in host on a folder holding just two sample plug-ins, runs the exporter's menu
// item with its input given through environment variables, and checks its log and the images it
// wrote.
TEST_F(PluginDocuments, TheBatchExportSampleWritesEveryPageWithoutAWindow) {
    OPtr<Color6> black(testdoc::SharedCmyk(0, 0, 0, 65535));
    const FixedRect page = PageGetRect(doc->GetPageList()->At(0));
    OPtr<Path> box(testdoc::FilledRect(FixedRect{page.x0 + F(10), page.y0 + F(10), page.x0 + F(60), page.y0 + F(40)},
                                       black.get()));
    doc->InsertElement(box.get(), doc->GetDefaultLayer(), kAppendIndex);
    const std::string a = (folder / "a.iw10").native(), b = (folder / "b.iw10").native();
    ASSERT_EQ(cb->vtbl->IWISaveDocAs(cb, doc, Type("DataTypeIPTC"), a.c_str()), 1);
    // The second document has a background as large as its page.
    OPtr<Path> background(testdoc::FilledRect(page, black.get()));
    // Index 0 puts the background ahead of the box already in the layer, so the second file holds
    // both while the first keeps the box alone.
    doc->InsertElement(background.get(), doc->GetDefaultLayer(), 0);
    ASSERT_EQ(cb->vtbl->IWISaveDocAs(cb, doc, Type("DataTypeIPTC"), b.c_str()), 1);
    // The document itself moves on to a third file: the two are not open.
    ASSERT_EQ(cb->vtbl->IWISaveDocAs(cb, doc, Type("DataTypeIPTC"), (folder / "c.iw10").c_str()), 1);
    const int32_t windowsBefore = int32_t(doc->GetWindowList()->Count());
    const int32_t documentsBefore = cb->vtbl->IWICountOpenDocs(cb);

    const fs::path plugins = dir / "plugins", out = dir / "out", marker = dir / "marker";
    fs::create_directories(plugins);
    fs::create_directories(out);
    const fs::path built = fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins";
    for (const char* name : {"batch_export.m32", "sample_translator.m32"})
        fs::copy_file(built / name, plugins / name);
    // The program's hooks are kept to be put back at the end. The test's set starts as a copy of
    // them, so the hooks it does not replace go on working.
    const ModletShellHooks program = GetModletShellHooks();
    // The host's interface objects go with the host.
    for (::IPexUnknown* i : {reinterpret_cast<::IPexUnknown*>(iw60), reinterpret_cast<::IPexUnknown*>(iw80)})
        i->vtbl->Release(i);
    // TearDown releases what is not null, so resetting these prevents a second Release on objects
    // of the stopped host. The callback pointer came from that host too and is dropped with them.
    iw60 = nullptr;
    iw80 = nullptr;
    cb = nullptr;
    // The translators' writers are dropped before the host that runs the plug-ins stops, in the
    // same order as at the end of the test.
    ForgetTranslatorWriters();
    StopModletHost(true);
    gEntries.clear();
    gCache = (dir / "cache").native();
    ModletShellHooks hooks = program;
    hooks.prepareMenus = [] { return gCache; };
    hooks.addMenuItem = [](const char* category, const char* name, ::IPexDictionary* entry, bool,
                           ModletItemRecord* record) {
        gEntries.emplace_back(std::string(category) + "/" + name, entry);
        // Gives each item a number of its own, starting at 3001 because the entry has been added
        // already.
        record->commandId = uint16_t(3000 + gEntries.size());
    };
    // The hooks, the folder and the environment are all in place before the host starts, as
    // starting it loads the plug-ins and builds the menu entries.
    SetModletShellHooks(hooks);
    SetModletFolderForTesting(plugins.native());
    ::setenv("IW_BATCH_SOURCES", (a + ":" + b).c_str(), 1);
    ::setenv("IW_BATCH_FOLDER", out.c_str(), 1);
    ::setenv("IW_BATCH_TYPE", "DataTypePPM", 1);
    ::setenv("IW_SAMPLE_MARKER", marker.c_str(), 1);
    StartModletHost(kModletStartFull);
    // Comes after the start, since the translators to register are brought by the plug-ins.
    RegisterTranslatorReadersWriters();
    ::IPexDictionary* item = nullptr;
    for (const auto& [path, entry] : gEntries)
        if (path == "Sample Documents/Batch Export")
            item = entry;
    ASSERT_NE(item, nullptr);
    // At 72 pixels an inch one point is one pixel, so the sizes in points can be compared with the
    // images directly.
    SetPrefByName("VOBResolution", "72");
    EXPECT_EQ(RunModletItem(item, false), 0);
    std::ifstream in(marker);
    std::string line, all;
    // Every line is joined with its line end, so the search below matches a line's ending exactly
    // and "batch 2 2 0" cannot be the start of a longer number.
    while (std::getline(in, line))
        all += line + "\n";
    EXPECT_NE(all.find("batch 2 2 0\n"), std::string::npos) << all << "two opened, two files, none shown";
    EXPECT_EQ(OpenDocumentCount(), documentsBefore) << "both closed again";
    EXPECT_EQ(int32_t(doc->GetWindowList()->Count()), windowsBefore);
    // A raster export covers the page's artwork, as File > Export of the
    // page does: the 50 x 30 point box at 72 pixels an inch, and the page's
    // size where a background covers the page.
    const std::string pageSize = "PPM " + std::to_string((page.x1 - page.x0) / 65536) + " " +
                                 std::to_string((page.y1 - page.y0) / 65536);
    // The files are named by document and page, both counted from 1. The box gives 60 - 10 = 50 by
    // 40 - 10 = 30, and the second file has the page's whole points as its size.
    for (const auto& [name, size] : {std::pair<const char*, std::string>{"1-1.ppm", "PPM 50 30"}, {"2-1.ppm", pageSize}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(out / name));
        EXPECT_EQ(Shell("identify -format '%m %w %h' '" + (out / name).native() + "'"), size);
    }
    // The environment belongs to the process, so the variables are removed before other tests run.
    for (const char* name : {"IW_BATCH_SOURCES", "IW_BATCH_FOLDER", "IW_BATCH_TYPE", "IW_SAMPLE_MARKER"})
        ::unsetenv(name);
    // Undoes the setup in turn: writers, host, translators, folder, and last the program's own
    // hooks.
    ForgetTranslatorWriters();
    StopModletHost(true);
    ClearTranslatorsForTesting();
    SetModletFolderForTesting("");
    SetModletShellHooks(program);
}

}  // namespace plugindocuments_test
