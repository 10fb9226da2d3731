// The recovery copies written when the session ends: which documents get
// one, their names and folder, their content read back by the program's own
// reader, and the documents' own files left as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/OwnedRings.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Win/Shell/SessionEnd.h"
#include "import/IPTCFormats.h"
#include "support/DocumentBuilders.h"

namespace iw {
namespace sessionendtest {

namespace fs = std::filesystem;

// The bytes are read unconverted. A file that cannot be opened gives an empty string, so a
// comparison with "original" fails for a missing file as well as for a changed one.
std::string RecoveryTestBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test works inside its own temporary root, with XDG_STATE_HOME pointing there, so the copies
// land under the test's folder and not in the user's state folder.
class SessionEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        // The process id keeps test programs running at the same time apart. Removing the folder
        // first clears what an earlier run with the same id may have left.
        root = fs::temp_directory_path() / ("iw-session-end-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "docs");
        // The value is copied into a string because setenv may invalidate the pointer getenv
        // returned. Unset and empty both become "", and TearDown unsets the variable for either.
        saved = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    }
    void TearDown() override {
        // The documents are closed while the fixture still holds them, then released, and only
        // after that is the runtime reset.
        for (auto& d : docs)
            d->Close();
        docs.clear();
        if (saved.empty())
            unsetenv("XDG_STATE_HOME");
        else
            setenv("XDG_STATE_HOME", saved.c_str(), 1);
        Runtime::Get().Reset();
        fs::remove_all(root);
    }
    // An open document bound to docs/name (whose file holds "original"
    // when made), with the given number of squares on its default layer.
    DocMan* Open(const std::string& name, bool modified, int squares, bool withFile = true) {
        // With withFile false this stays null: the document is untitled, and the name passed in is
        // not used.
        OPtr<IWFile> file;
        if (withFile) {
            // The temporary stream is closed at the end of this statement, so the bytes are on
            // disk before a document is bound to the file.
            std::ofstream(root / "docs" / name) << "original";
            OPtr<MDirectory> dir(NewMDirectory(nullptr, (root / "docs").string()));
            file = NewIWFile(name, dir.get());
        }
        OPtr<DocMan> doc = testdoc::NewNativeDocMan(file.get());
        {
            CurrentDocContextScope scope(doc.get());
            Layer* layer = static_cast<Block*>(doc->GetHeader()->GetBlock())->GetDefaultLayer();
            OPtr<Color6> ink(testdoc::SharedCmyk(0, 65535, 65535, 0));
            for (int i = 0; i < squares; ++i) {
                // Coordinates are fixed point with 16 fraction bits. Squares are 10 wide and start
                // 20 apart, so they never overlap: i = 2 gives 50 to 60 on both axes.
                const Fixed at = (10 + 20 * i) << 16;
                OPtr<Path> square(testdoc::FilledRect({at, at, at + (10 << 16), at + (10 << 16)}, ink.get()));
                square->AddTo(layer, kAppendIndex);
            }
        }
        // Set after the squares are added, so the flag is the one the caller asked for, whatever
        // adding artwork did to it.
        doc->SetModified(modified);
        docs.push_back(doc);
        return doc.get();
    }
    // The number of elements on the default layer of the document in the
    // file, read by the program's own reader; -1 when it cannot be read.
    static int32_t ElementsIn(const fs::path& path) {
        try {
            OPtr<MFile> file(NewMFile(path.string(), nullptr));
            OPtr<MStream> stream = NewFileStream(file.get());
            OPtr<IPTCReader> reader(NewIPTCReader());
            OPtr<Object> root = reader->ReadStream(MNameIntern("DataTypeIPTC"), stream.get());
            auto* header = ObjectCast<IWDocHeader>(root.get());
            if (!header)
                return -1;
            auto* block = ObjectCast<Block>(header->GetBlock());
            Layer* layer = block ? block->GetDefaultLayer() : nullptr;
            // Counted before the header is given away below, since the layer is reached through it
            // and must not be used afterwards. An empty layer gives 0, which stays distinct from
            // the -1 of a failed read.
            const int32_t count = layer ? layer->GetCount() : -1;
            // A document read holds rings (a page and its guides) that only
            // closing breaks.
            std::vector<OPtr<Object>> read;
            read.push_back(std::move(root));
            ReleaseUnheldRings(std::move(read), kNewestFilingVersion);
            return count;
        } catch (const std::exception&) {
            return -1;
        }
    }

    fs::path root;
    std::string saved;
    // Holds a reference to each document made by Open, which keeps the plain pointers it returns
    // valid until TearDown.
    std::vector<OPtr<DocMan>> docs;
};

// Only the last extension is replaced, so "logo.final.eps" keeps "logo.final". A leading dot does
// not start an extension, an empty name becomes "Untitled", and a slash turns into an underscore
// so that the name cannot point into another folder.
TEST_F(SessionEndTest, CopyNamesKeepTheStemAndTakeTheProgramsExtension) {
    struct Case {
        const char* name;
        const char* copy;
    } const cases[] = {
        {"plan.iw10", "plan (recovered).iw10"},
        {"Untitled-1", "Untitled-1 (recovered).iw10"},
        {"logo.final.eps", "logo.final (recovered).iw10"},
        {".hidden", ".hidden (recovered).iw10"},
        {"", "Untitled (recovered).iw10"},
        {"a/b.iw10", "a_b (recovered).iw10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecoveryCopyName(c.name), c.copy) << c.name;
    EXPECT_LE(RecoveryCopyName(std::string(5000, 'x')).size(), 255u) << "a name every file system takes";
}

TEST_F(SessionEndTest, ChangedDocumentsGetReadableCopiesAndTheirFilesStayAsTheyWere) {
    // The results are expected in the order of opening, with the unchanged document between these
    // two left out.
    DocMan* changed = Open("plan.iw10", true, 3);
    Open("clean.iw10", false, 1);
    DocMan* untitled = Open("", true, 2, false);
    const std::vector<RecoveryResult> results = WriteRecoveryCopies();
    // An assertion that stops the test, because the entries are indexed below.
    ASSERT_EQ(results.size(), 2u) << "only the changed documents";

    const fs::path folder = root / "state" / "inkwright" / "recovered";
    EXPECT_EQ(RecoveryFolder(), folder);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission and special bits: the folder must be
    // open to its owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    EXPECT_EQ(results[0].doc, changed);
    EXPECT_EQ(results[0].error, "");
    EXPECT_EQ(fs::path(results[0].path), folder / "plan (recovered).iw10");
    EXPECT_EQ(ElementsIn(results[0].path), 3);
    EXPECT_EQ(results[1].doc, untitled);
    EXPECT_EQ(fs::path(results[1].path), folder / "Untitled (recovered).iw10");
    EXPECT_EQ(ElementsIn(results[1].path), 2);

    // Nothing but the copies in the folder (no temporary file left), the
    // documents' files as they were, the documents still changed.
    int files = 0;
    for (const auto& e : fs::directory_iterator(folder))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2);
    EXPECT_EQ(RecoveryTestBytes(root / "docs" / "plan.iw10"), "original");
    EXPECT_EQ(RecoveryTestBytes(root / "docs" / "clean.iw10"), "original");
    // Writing a copy must not count as saving: the document stays modified and, as checked next,
    // bound to its own file and not to the copy.
    EXPECT_TRUE(changed->IsModified());
    std::string path;
    ObjectCast<MFile>(changed->GetBinding()->GetFile())->GetPath(path);
    EXPECT_EQ(fs::path(path), root / "docs" / "plan.iw10");

    // The signal number is only passed in for the report's text; no signal is raised here.
    const std::string report = RecoveryReport(SIGTERM, results);
    EXPECT_NE(report.find("SIGTERM"), std::string::npos) << report;
    EXPECT_NE(report.find("plan.iw10 -> " + results[0].path + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("(untitled) -> " + results[1].path + "\n"), std::string::npos) << report;
}

TEST_F(SessionEndTest, AMasterPagesDocumentGetsNoCopyOfItsOwn) {
    DocMan* main = Open("", true, 1, false);
    ASSERT_GT(main->GetPageList()->Count(), 0);
    OPtr<MasterPageDocMan> master(MasterPageDocMan::NewMasterPageDocMan(main, main->GetPageList()->At(0)));
    ASSERT_NE(master.get(), nullptr);
    // Marked as changed so that a missing copy cannot be explained by the document being
    // unmodified.
    master->SetModified(true);
    // It is listed among the open documents (every document manager is)
    // and shares the main document's content, whose copy holds it.
    ASSERT_NE(std::find(OpenDocuments().begin(), OpenDocuments().end(), master.get()), OpenDocuments().end());
    const std::vector<RecoveryResult> results = WriteRecoveryCopies();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].doc, main);
    int files = 0;
    for (const auto& e : fs::directory_iterator(root / "state" / "inkwright" / "recovered"))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "one \"Untitled (recovered)\" copy, not one per master page";
    // Closed here because this manager was not made by Open, so TearDown's loop does not reach it.
    master->Close();
}

TEST_F(SessionEndTest, ALaterSessionNumbersItsCopiesAndKeepsTheEarlierOnes) {
    Open("plan.iw10", true, 1);
    const fs::path folder = root / "state" / "inkwright" / "recovered";
    const std::vector<RecoveryResult> first = WriteRecoveryCopies();
    ASSERT_EQ(first.size(), 1u);
    // The first document is still open and still modified, so the second call writes copies of
    // both.
    Open("plan.iw10", true, 4);
    const std::vector<RecoveryResult> second = WriteRecoveryCopies();
    ASSERT_EQ(second.size(), 2u);
    // "plan (recovered).iw10" is taken by the first call, so the older document gets number 2 and
    // the newer one, with four squares, number 3.
    EXPECT_EQ(fs::path(second[0].path), folder / "plan (recovered 2).iw10");
    EXPECT_EQ(fs::path(second[1].path), folder / "plan (recovered 3).iw10");
    EXPECT_EQ(ElementsIn(folder / "plan (recovered).iw10"), 1) << "the earlier copy was overwritten";
    EXPECT_EQ(ElementsIn(second[1].path), 4);
}

TEST_F(SessionEndTest, AFolderThatCannotBeMadeIsReportedForEachDocument) {
    Open("plan.iw10", true, 1);
    // A file where the program's state folder should be.
    fs::create_directories(root / "state");
    // An ordinary file in the place of a folder makes creating the folder fail even for root,
    // which a folder without write permission would not.
    std::ofstream(root / "state" / "inkwright") << "in the way";
    const std::vector<RecoveryResult> results = WriteRecoveryCopies();
    ASSERT_EQ(results.size(), 1u);
    // A failed copy still yields an entry for its document, with an empty path and a filled error,
    // and the report names it.
    EXPECT_EQ(results[0].path, "");
    EXPECT_NE(results[0].error, "");
    EXPECT_NE(RecoveryReport(SIGHUP, results).find("plan.iw10: no recovery copy"), std::string::npos);
    EXPECT_EQ(RecoveryTestBytes(root / "docs" / "plan.iw10"), "original");
}

}  // namespace sessionendtest
}  // namespace iw
