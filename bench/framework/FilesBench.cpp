// Speed of files and documents: recognising the format of 10,000 files of
// mixed kinds (first bytes, name and no cached key), and opening a native
// document of 20,000 elements until its window is shown and the events of
// the opening are handled.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Paint/BasicProcs.h"
#include "Win/Shell/AppServices.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Shell/DocCommands.h"
#include "Core/Object/IWFile.h"
#include "Win/Shell/FileDialogs.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MWindow.h"
#include "import/IPTCFormats.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace filesbench_detail {

namespace fs = std::filesystem;

// The application as the program starts it, hidden, with its data types,
// folders and start-up lists; settings in a folder of the benchmark's own.
class FilesApp {
public:
    // Clears any folder left behind, points the settings there and then starts the application in
    // order: language libraries, start-up modules, aide, keys, data types and the application's
    // own start-up. The frame is made hidden and shown last, when the rest is in place.
    explicit FilesApp(const fs::path& dir) : dir_(dir) {
        static bool started = plat::init(0, nullptr);
        (void)started;
        fs::remove_all(dir_);
        // The config folder exists and XDG_CONFIG_HOME points to it before the application starts,
        // which keeps the user's own settings out of the run.
        fs::create_directories(dir_ / "config");
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        iw::Runtime::Get().Reset();
        plat::testing::resetWindows();
        iw::LoadLanguageLibraries();
        iw::InstallFrameworkStartUp();
        iw::StartUpModules();
        aide_ = iw::NewAppAide(plat::SW_HIDE);
        iw::IwApp::InternAppKeys();
        app_ = iw::GetIwApp();
        aide_->InitDataTypesAndFolders();
        app_->StartUp();
        // Installed after start-up and removed in the destructor once the documents are closed.
        iw::SetCloseDocumentHook(&iw::CloseDocumentWindows);
        plat::show(aide_->GetFrameWindow(), plat::SW_SHOW);
    }
    // Undoes the constructor roughly in reverse. Documents go first because CloseDocuments still
    // asks app_ for its list; the windows, the frame and the aide follow, and the Runtime is reset
    // after them.
    ~FilesApp() {
        CloseDocuments();
        iw::SetCloseDocumentHook(nullptr);
        iw::ReleaseIwApp();
        // Deletes from the end until the list is empty, so it relies on Delete taking the window
        // off the list.
        iw::MList* list = iw::GetWindowList();
        while (list && list->Count() > 0)
            static_cast<iw::MWindow*>(list->At(list->Count() - 1))->Delete();
        // The frame may already have been destroyed, hence the test.
        if (plat::isWindow(aide_->GetFrameWindow()))
            plat::destroy(aide_->GetFrameWindow());
        aide_->Delete();
        plat::testing::resetWindows();
        iw::Runtime::Get().Reset();
        iw::FreeLanguageLibraries();
        ::unsetenv("XDG_CONFIG_HOME");
        // The overload with an error code does not throw when the folder cannot be removed, which
        // matters in a destructor.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Closes documents from the last to the first. The list is read again on each pass because
    // closing a document changes it.
    void CloseDocuments() {
        auto* docs = dynamic_cast<iw::MList*>(app_->GetValue(iw::AppKey("DocList")));
        while (docs && docs->Count() > 0) {
            // An entry that is no board, or whose board holds no DocMan, is taken off the list
            // directly. Otherwise the count would not fall and the loop would meet the same entry
            // for ever.
            auto* board = dynamic_cast<iw::BlackBoard*>(docs->At(docs->Count() - 1));
            auto* doc = board ? dynamic_cast<iw::DocMan*>(board->Lookup(iw::AppKey("DocMan"))) : nullptr;
            if (doc)
                iw::CloseDocumentWindows(doc, false);
            else
                docs->RemoveAt(docs->Count() - 1);
        }
    }
    // Runs until the queue is empty, so events posted by a handler during the loop are handled as
    // well.
    static void HandleEvents() {
        plat::Event e;
        while (plat::peekEvent(e, 0, plat::Ev::Null, plat::Ev::Null, true))
            plat::dispatch(e);
    }
    iw::IwAppAide* Aide() const { return aide_; }
    const fs::path& Dir() const { return dir_; }

private:
    fs::path dir_;
    // Both pointers are raw: the destructor ends the application through ReleaseIwApp and the aide
    // through its Delete.
    iw::IwAppAide* aide_ = nullptr;
    iw::IwApp* app_ = nullptr;
};

// The process id keeps runs at the same time apart, and the given word keeps the two benchmarks of
// one run apart.
fs::path BenchFolder(const char* what) {
    return fs::temp_directory_path() / ("iw-files-bench-" + std::string(what) + "-" + std::to_string(::getpid()));
}

// Ten kinds of first bytes under six kinds of names, 10,000 files.
void BM_RecogniseDataType(benchmark::State& state) {
    FilesApp app(BenchFolder("recognise"));
    const std::string text = "some plain text that is long enough for every offset of the table";
    // The four characters replace four of the zero bytes, so the header stays 44 bytes long with
    // its signature at offset 40, where the EMF format has it.
    std::string emf(44, '\0');
    emf.replace(40, 4, " EMF");
    // Entries with zero bytes inside are given an explicit length, because a string made from a
    // plain literal would end at the first zero.
    const std::string kinds[] = {
        std::string("\x1C\x01\x00\x00\x02\x00\x00\x04", 8) + text,
        "KVX4" + text,
        std::string("II*\0", 4) + text,
        std::string("\x89PNG\r\n\x1A\n", 8) + text,
        std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + text,
        emf + text,
        std::string("\xD7\xCD\xC6\x9A", 4) + text,
        "ZORV" + text,
        text,
        "ab",
    };
    // Names cycle by 6 and contents by 10, so the pairs repeat after 30 files. Content 0, for
    // example, meets .iw10, .bin and .txt (files 0, 10 and 20).
    const char* extensions[] = {".iw10", ".tif", ".txt", "", ".bin", ".eps"};
    std::vector<std::string> paths;
    fs::create_directories(app.Dir() / "files");
    for (int i = 0; i < 10000; ++i) {
        const fs::path path = app.Dir() / "files" / ("f" + std::to_string(i) + extensions[i % 6]);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the next one is begun.
        std::ofstream(path, std::ios::binary) << kinds[i % 10];
        paths.push_back(path.string());
    }
    for (auto _ : state) {
        for (const std::string& path : paths) {
            // A new file object is made for each recognition, so nothing remembered in the object
            // can shorten a later pass. Making it is part of the time.
            iw::OPtr<iw::IWFile> file = iw::NewIWFile(path, nullptr);
            benchmark::DoNotOptimize(app.Aide()->RecogniseDataType(file.get()));
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(paths.size()));
}
BENCHMARK(BM_RecogniseDataType)->Unit(benchmark::kMillisecond);

// A native document of 20,000 rectangles written once; each iteration opens
// it into a document with its window and handles the events that follows,
// then closes it (not timed).
void BM_OpenLargeDocument(benchmark::State& state) {
    FilesApp app(BenchFolder("open"));
    const fs::path path = app.Dir() / "large.iw10";
    {
        // The block drops the document, file and writer before timing starts, so the iterations
        // work from the file on disk.
        iw::OPtr<iw::IWDoc> doc(iw::IWDoc::Create(nullptr, nullptr));
        doc->NewContent(false);
        auto* header = dynamic_cast<iw::IWDocHeader*>(doc->GetRoot());
        auto* block = dynamic_cast<iw::Block*>(header->GetBlock());
        iw::Layer* layer = block->GetDefaultLayer();
        for (int i = 0; i < 20000; ++i) {
            // Lays out 200 columns and 100 rows, each rectangle 2 wide and 5 high with a gap of 1.
            // The last, i = 19999, starts at 597, 594 and ends at 599, 599.
            const int x = (i % 200) * 3, y = (i / 200) * 6;
            iw::OPtr<iw::Path> rect;
            {
                // The path is made with no current document; the scope ends before the path is
                // added to its layer.
                iw::CurrentDocContextScope scope(nullptr);
                rect = iw::OPtr<iw::Path>(iw::NewRectPath(iw::FixedRect{
                    x * iw::kFixedOne, y * iw::kFixedOne, (x + 2) * iw::kFixedOne, (y + 5) * iw::kFixedOne}));
            }
            rect->AddTo(layer, iw::kAppendIndex);
        }
        iw::OPtr<iw::MFile> file(iw::NewMFile(path.string(), nullptr));
        iw::OPtr<iw::IPTCWriter> writer(iw::NewIPTCWriter());
        iw::WriteDocumentSafely(file.get(), writer.get(), iw::MNameIntern("DataTypeIPTC"), header);
    }
    for (auto _ : state) {
        iw::OPtr<iw::IWFile> file = iw::OpenIWFileAtPath(path.string());
        app.Aide()->OpenFileIntoDocument(file.get());
        FilesApp::HandleEvents();
        // The check and the closing are left out of the time; the opening and its events are
        // already counted.
        state.PauseTiming();
        // Exactly one document must be open: none means the opening failed, more means an earlier
        // one was left over.
        if (iw::OpenDocumentCount() != 1)
            state.SkipWithError("the document did not open");
        app.CloseDocuments();
        // Handled while the timer is paused, so that events left by the closing are not charged to
        // the next opening.
        FilesApp::HandleEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenLargeDocument)->Unit(benchmark::kMillisecond);

}  // namespace filesbench_detail
