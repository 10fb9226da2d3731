#include "Win/Shell/SWFViewer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "Core/Db/AppShell.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocViewList.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/WriteWithWriters.h"
#include "Core/Db/Writer.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/VDict.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/WindowBinding.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/commondlg.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace swfviewer_detail {

// Toolbar controls of the document views, off while the test window is in
// front.
constexpr uint16_t kViewOnlyControls[] = {316, 317, 497, 329};

constexpr const char* kZolt = "Zolt";
constexpr const char* kPlayerTitle = "Corvane Zolt (SWF)";

std::map<DocMan*, SWF_Viewer*>& Viewers() {
    static std::map<DocMan*, SWF_Viewer*> viewers;
    return viewers;
}

// The base name of the temporary files of one multi-page export (empty
// between exports).
std::string& TempBase() {
    static std::string base;
    return base;
}

MName* Key(std::string_view name) {
    return MNameIntern(name);
}

// A new unique empty file "swf..." in the temporary folder; its path, or
// empty when none can be made.
std::string NewUniqueTemp() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec)
        return std::string();
    std::string pattern = (dir / "swfXXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return std::string();
    close(fd);
    return pattern;
}

// The temporary movie file of a page (0: the only movie); null on failure.
OPtr<MFile> NewTempMovieFile(int32_t page) {
    std::string path = NewUniqueTemp();
    if (path.empty())
        return OPtr<MFile>();
    if (page > 0) {
        std::error_code ec;
        const std::filesystem::path made(path);
        std::string& base = TempBase();
        if (base.empty())
            base = made.filename().string();
        const std::string target = (made.parent_path() / (base + std::to_string(page))).string();
        std::filesystem::rename(made, target, ec);
        if (ec) {
            std::filesystem::remove(made, ec);
            return OPtr<MFile>();
        }
        path = target;
    }
    OPtr<MFile> file(NewObject<MFile>());
    file->Init(classid::kMFile, path, nullptr);
    return file;
}

// Writes the document in the "Zolt" format to the file; raises what the
// writer raises, 38 without a writer.
void ExportTo(DocMan* doc, MFile* file) {
    MName* zolt = Key(kZolt);
    if (!HasRegisteredWriter(zolt))
        Raise(kErrCannotWriteFile);
    doc->WriteCopy(file, zolt, nullptr);
}

struct PrefSnapshot {
    std::string allPages, startPage, endPage;
};

std::string PrefText(std::string_view name) {
    MString* v = GetPrefValue(name);
    return v ? v->GetString() : std::string();
}

}  // namespace swfviewer_detail

SWF_Viewer::~SWF_Viewer() {
    DropMovies();
    auto& viewers = swfviewer_detail::Viewers();
    for (auto it = viewers.begin(); it != viewers.end();)
        it = it->second == this ? viewers.erase(it) : std::next(it);
}

void SWF_Viewer::DropMovies() {
    for (OPtr<MFile>& movie : movies_) {
        try {
            movie->Delete();
        } catch (const ExceptionRec&) {
            // A file already gone is what was wanted.
        }
    }
    movies_.clear();
}

VeltoManager* SWF_Viewer::InitWithBoard(int32_t classId, BlackBoard* documentBoard) {
    using swfviewer_detail::Key;
    DocMan* doc = documentBoard ? ObjectCast<DocMan>(documentBoard->Lookup(Key("DocMan"))) : nullptr;
    auto* views = doc ? ObjectCast<DocViewList>(doc->GetValue("DocViewList")) : nullptr;
    if (views && views->IsFull())
        Raise(0, 0);
    OPtr<BlackBoard> board(NewBlackBoard());
    for (const char* key : {"ViewClipUpdateFlag", "ViewTopUpdateFlag", "ViewSelectUpdateFlag"})
        board->Declare(Key(key), MStringFromBool(false));
    for (const char* key : {"GrafView", "RulerMgr", "TrackDisplay", "ViewClosing"})
        board->Declare(Key(key), nullptr);
    board->SetParent(documentBoard);
    VeltoManager::InitWithBoard(classId, board.get());
    Subscribe(Key("Document"), selector::kManagers, false);
    if (views)
        views->AddView(this);
    if (doc) {
        doc->AddWindow(this);
        doc->BroadcastValue("Document", doc->GetValue("Document"));
    }
    return this;
}

Object* SWF_Viewer::CreateAide() {
    return NewSWFViewerAide();
}

void SWF_Viewer::Activate() {
    // The document first: its activation names its own view active. The
    // viewer then sets "ActiveView" through its board, which reaches the
    // board that holds the key (the document's, where the menus listen),
    // as a document view does.
    if (DocMan* doc = GetDocument())
        doc->Activate();
    if (GetBoard())
        SetValue(swfviewer_detail::Key("ActiveView"), this);
    else if (VeltoApp* app = PeekAppObject())
        app->SetValue(swfviewer_detail::Key("ActiveView"), this);
}

void SWF_Viewer::Deactivate() {
    // Only while this viewer is the active view: the window system may
    // deactivate it after the next window was activated.
    if (GetBoard()) {
        if (GetValue(swfviewer_detail::Key("ActiveView")) == this)
            SetValue(swfviewer_detail::Key("ActiveView"), nullptr);
    } else if (VeltoApp* app = PeekAppObject()) {
        if (app->GetValue(swfviewer_detail::Key("ActiveView")) == this)
            app->SetValue(swfviewer_detail::Key("ActiveView"), nullptr);
    }
}

void SWF_Viewer::KeyChanged(Object* key, Object*) {
    if (key != swfviewer_detail::Key("Document"))
        return;
    auto* aide = ObjectCast<SWF_ViewerAide>(PeekAide());
    if (!aide)
        return;
    std::string name;
    if (!GetDocumentFileName(&name))
        name = "Untitled";
    aide->SetTitle(name);
}

void SWF_Viewer::ShowWindow() {
    // The window is made on first use.
    if (auto* aide = ObjectCast<SWF_ViewerAide>(GetAide()))
        aide->Show();
}

void SWF_Viewer::SelectWindow() {
    if (auto* aide = ObjectCast<SWF_ViewerAide>(GetAide()))
        aide->Select();
}

void SWF_Viewer::Close() {
    OPtr<SWF_Viewer> hold(this);
    using swfviewer_detail::Key;
    SetValue(Key("ViewClosing"), nullptr);
    Unsubscribe(Key("Document"));
    DocMan* doc = GetDocument();
    if (doc) {
        if (auto* views = ObjectCast<DocViewList>(doc->GetValue("DocViewList")))
            views->RemoveView(this);
        doc->RemoveWindow(this);
    }
    Unsubscribe(nullptr);
    if (auto* aide = ObjectCast<SWF_ViewerAide>(PeekAide())) {
        aide->Retain();
        aide->Close();
        aide->Release();
    }
    ReleaseAide();
}

bool SWF_Viewer::GetDocumentFileName(std::string* out) {
    DocMan* doc = key_ ? key_ : GetDocument();
    IWDoc* binding = doc ? doc->GetBinding() : nullptr;
    auto* file = binding ? ObjectCast<MFile>(binding->GetFile()) : nullptr;
    if (!file || !out)
        return false;
    file->GetName(*out);
    return true;
}

bool SWF_Viewer::ExportMovies() {
    using namespace swfviewer_detail;
    DocMan* doc = GetDocument();
    if (!doc)
        return false;
    IWDocHeader* header = doc->GetHeader();
    const int32_t viewFlags = header ? GetTagInt(header, tag::kHeaderViewFlags) : 0;
    // The whole document is exported, not the selection.
    if (header)
        PutTagInt(header, tag::kHeaderViewFlags, viewFlags & ~0x4000);
    DropMovies();
    if (!key_) {
        Viewers()[doc] = this;
        key_ = doc;
    }
    const PrefSnapshot saved{PrefText("ZoltExport_AllPages"), PrefText("ZoltExport_StartPage"),
                             PrefText("ZoltExport_EndPage")};
    bool changedPrefs = false;
    bool ok = true;
    try {
        MList* pages = doc->GetPageList();
        const int32_t count = pages ? pages->Count() : 0;
        const int32_t mode = GetPrefInteger("ZoltExport_Animation");
        if (count < 2 || (mode != 1 && mode != 3)) {
            OPtr<MFile> file = NewTempMovieFile(0);
            if (!file)
                Raise(kErrCannotWriteFile);
            // Listed first, so that a failed export deletes it with the rest.
            movies_.push_back(file);
            ExportTo(doc, file.get());
        } else {
            changedPrefs = true;
            SetPrefByName("ZoltExport_AllPages", "No");
            for (int32_t i = 1; i <= count; ++i) {
                SetPrefByName("ZoltExport_StartPage", std::to_string(i));
                SetPrefByName("ZoltExport_EndPage", std::to_string(i));
                OPtr<MFile> file = NewTempMovieFile(i);
                if (!file)
                    Raise(kErrCannotWriteFile);
                movies_.push_back(file);
                ExportTo(doc, file.get());
            }
        }
    } catch (const ExceptionRec&) {
        ok = false;
    }
    if (changedPrefs) {
        SetPrefByName("ZoltExport_AllPages", saved.allPages);
        SetPrefByName("ZoltExport_StartPage", saved.startPage);
        SetPrefByName("ZoltExport_EndPage", saved.endPage);
    }
    TempBase().clear();
    if (header)
        PutTagInt(header, tag::kHeaderViewFlags, viewFlags);
    if (!ok) {
        DropMovies();
        Viewers().erase(doc);
        key_ = nullptr;
        PostError(kErrMovieExport, 0, nullptr);
    }
    if (auto* aide = ObjectCast<SWF_ViewerAide>(PeekAide()); aide && aide->GetHWND())
        plat::invalidate(aide->GetHWND(), static_cast<const plat::Rect*>(nullptr), true);
    return ok;
}

int32_t SWF_Viewer::ChosenMovie() const {
    if (movies_.empty())
        return 0;
    if (!GetPrefBool("ZoltExport_AllPages")) {
        const int32_t wanted = std::max(1, GetPrefInteger("ZoltExport_StartPage"));
        if (wanted <= static_cast<int32_t>(movies_.size()))
            return wanted;
    }
    return 1;
}

bool SWF_Viewer::ShowMovie() {
    // No movie player exists on this platform: the chosen movie stays
    // unplayed and no player call is made.
    return false;
}

bool SWF_Viewer::SaveMovieTo(const std::string& path) {
    if (movies_.empty() || path.empty())
        return false;
    try {
        if (movies_.size() == 1) {
            std::string from;
            movies_[0]->GetPath(from);
            std::error_code ec;
            // Written beside the target, then moved over it.
            const std::string temp = path + ".part";
            std::filesystem::copy_file(from, temp, std::filesystem::copy_options::overwrite_existing, ec);
            if (!ec)
                std::filesystem::rename(temp, path, ec);
            if (ec) {
                std::filesystem::remove(temp, ec);
                return false;
            }
            return true;
        }
        DocMan* doc = GetDocument();
        if (!doc)
            return false;
        OPtr<MFile> target(NewObject<MFile>());
        target->Init(classid::kMFile, path, nullptr);
        swfviewer_detail::ExportTo(doc, target.get());
        return true;
    } catch (const ExceptionRec&) {
        return false;
    }
}

bool SWF_Viewer::SaveMovie() {
    std::string name;
    if (GetDocumentFileName(&name)) {
        const size_t dot = name.find_last_of('.');
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
    }
    plat::FileDialogSpec spec;
    spec.title = LoadListString(kMovieTextList, 2);
    spec.defExt = LoadListString(kMovieTextList, 1);
    std::string filter = LoadListString(kMovieTextList, 3);
    // The last character is the list's separator: NUL in the dialog's form.
    if (!filter.empty()) {
        const char separator = filter.back();
        std::replace(filter.begin(), filter.end(), separator, '\0');
    }
    spec.filter = filter;
    spec.file = name;
    if (auto* aide = ObjectCast<SWF_ViewerAide>(PeekAide()))
        spec.owner = aide->GetHWND();
    if (!plat::saveFileDialog(spec))
        return false;
    return SaveMovieTo(spec.file);
}

SWF_Viewer* NewSWFViewer(DocMan* document) {
    auto* viewer = new SWF_Viewer();
    viewer->Retain();
    try {
        viewer->InitWithBoard(SWF_Viewer::kClassId, document ? document->GetDocBoard() : nullptr);
    } catch (...) {
        if (auto* aide = ObjectCast<SWF_ViewerAide>(viewer->PeekAide()))
            aide->Delete();
        viewer->Release();
        throw;
    }
    return viewer;
}

SWF_Viewer* FindSWFViewer(DocMan* document) {
    auto& viewers = swfviewer_detail::Viewers();
    auto it = viewers.find(document);
    return it == viewers.end() ? nullptr : it->second;
}

bool RunTestMovieCommand(DocMan* document) {
    if (!document)
        return false;
    OPtr<SWF_Viewer> viewer(FindSWFViewer(document));
    if (!viewer) {
        SWF_Viewer* made = NewSWFViewer(document);
        viewer = made;
        made->Release();
    }
    viewer->ExportMovies();
    viewer->ShowMovie();
    viewer->ShowWindow();
    viewer->KeyChanged(swfviewer_detail::Key("Document"), nullptr);
    viewer->SelectWindow();
    return !viewer->Movies().empty();
}

bool OpenZoltExportSettings() {
    MName* zolt = FindDataType(swfviewer_detail::kZolt);
    Writer* writer = zolt ? FirstRegisteredWriter(zolt) : nullptr;
    if (!writer)
        return false;
    writer->ShowOptions(nullptr);
    return true;
}

// --- The window

void SWF_ViewerAide::InitAide(int32_t classId, int32_t flag) {
    InitWindow(classId, reinterpret_cast<void*>(static_cast<intptr_t>(flag)));
    // The window answers the commands itself (it has no views).
    SetTarget(this);
}

void SWF_ViewerAide::Dispose() {
    if (auto* viewer = ObjectCast<SWF_Viewer>(GetManager()))
        if (DocMan* doc = viewer->GetDocument())
            if (auto* views = ObjectCast<DocViewList>(doc->GetValue("DocViewList")))
                views->RemoveView(viewer);
    IWWindowAide::Dispose();
    // The window turned the view-only controls and the document fields off
    // while it was in front; the next idle pass turns them back on for the
    // document window that comes to the front (the current document stays
    // the same, so no document change would do it).
    RequestIdleUpdate();
}

void SWF_ViewerAide::Select() {
    MWindow::Select();
    // The viewer's own class id: a kind test for the manager base would
    // need a class record the viewer does not have.
    if (auto* viewer = ObjectCast<SWF_Viewer>(GetManager()))
        viewer->Activate();
    // The toolbar controls that act on a document view do nothing here.
    for (uint16_t id : swfviewer_detail::kViewOnlyControls)
        CToolBar::EnableCtrl(id, 0);
}

void SWF_ViewerAide::SetTitle(const std::string& text) {
    const std::string given = text.substr(0, text.find(':'));
    MWindow::SetTitle(given + " : " + swfviewer_detail::kPlayerTitle);
}

std::string SWF_ViewerAide::ShownText() {
    std::string text = LoadListString(kMovieTextList, 4);
    if (auto* viewer = ObjectCast<SWF_Viewer>(GetManager())) {
        const int32_t chosen = viewer->ChosenMovie();
        for (size_t i = 0; i < viewer->Movies().size(); ++i) {
            std::string path;
            viewer->Movies()[i]->GetPath(path);
            text += (static_cast<int32_t>(i + 1) == chosen ? "\n> " : "\n   ") + path;
        }
    }
    return text;
}

intptr_t SWF_ViewerAide::WindowProc(plat::Event& e) {
    using plat::Ev;
    switch (e.kind) {
        case Ev::Paint: {
            plat::Rect r;
            bool erase = false;
            auto dc = plat::DC::paint(e.window, r, erase);
            if (dc) {
                const plat::Rect client = plat::clientRect(e.window);
                dc->fillRect(client, plat::sysColorBrush(plat::COLOR_WINDOW));
                dc->setBkMode(plat::TRANSPARENT);
                dc->setTextColor(plat::sysColor(plat::COLOR_WINDOWTEXT));
                plat::Rect box{client.left + 16, client.top + 16, client.right - 16, client.bottom - 16};
                plat::drawText(*dc, ShownText(), box, plat::DT_LEFT | plat::DT_WORDBREAK | plat::DT_NOPREFIX);
            }
            return 0;
        }
        case Ev::GetMinMaxInfo: {
            const intptr_t result = MWindow::WindowProc(e);
            if (auto* info = reinterpret_cast<plat::MinMaxInfo*>(e.lparam))
                info->minTrackSize = plat::Point{300, 200};
            return result;
        }
        case Ev::Close:
            // The close box (and Ctrl+F4) close the test window as File >
            // Close does: the document window's close would look for a
            // document window manager, which the viewer is not, and do
            // nothing.
            CloseViewer();
            return 0;
        case Ev::KeyDown:
        case Ev::KeyUp:
        case Ev::Char:
            // The player's keys (Enter, arrows, R) have no player to go to.
            return MWindow::DefaultProc(e);
        default:
            return IWWindowAide::WindowProc(e);
    }
}

// The aide is held until the caller returns, as a close from its own
// window is.
void SWF_ViewerAide::CloseViewer() {
    OPtr<SWF_ViewerAide> hold(this);
    if (auto* viewer = ObjectCast<SWF_Viewer>(GetManager())) {
        OPtr<SWF_Viewer> heldViewer(viewer);
        heldViewer->Close();
    }
}

bool SWF_ViewerAide::ObeyCommand(int32_t itemId, Object* menu, bool useCommand, int32_t command) {
    const int32_t key = useCommand ? command : itemId;
    if (key == 258) {
        // File > Close closes the test window (the application's close
        // would look for a document view).
        CloseViewer();
        return true;
    }
    // Save As is the movie's save.
    if (key == 814 || key == 296) {
        try {
            if (auto* viewer = ObjectCast<SWF_Viewer>(GetManager()))
                viewer->SaveMovie();
        } catch (const ExceptionRec& e) {
            PostError(e.code(), 0, nullptr);
        }
        return true;
    }
    if (key >= 807 && key <= 812)
        return true;  // the player's controls: no player
    if (key == 813) {
        // The test movie of this window's document, exported anew.
        if (auto* viewer = ObjectCast<SWF_Viewer>(GetManager()))
            if (DocMan* doc = viewer->GetDocument())
                RunTestMovieCommand(doc);
        return true;
    }
    static constexpr int32_t kPassed[] = {257, 258, 266, 267, 269, 274, 292, 293, 294, 298, 303, 322, 333, 334, 338,
                                          346, 397, 398, 399, 400, 402, 404, 479, 480, 481, 485, 487, 493, 518, 523,
                                          554, 555, 559, 560, 561, 562, 563, 568, 576, 578, 586, 587, 589, 649, 650,
                                          659, 690, 691, 700, 792, 813, 815, 816, 821, 822};
    if (std::find(std::begin(kPassed), std::end(kPassed), key) != std::end(kPassed))
        return IWWindowAide::ObeyCommand(itemId, menu, useCommand, command);
    return true;
}

bool SWF_ViewerAide::CanObeyCommand(int32_t itemId, bool useCommand, int32_t command) {
    const int32_t key = useCommand ? command : itemId;
    if (key == 814 || key == 813 || key == 258 || key == 296)
        return true;
    return IWWindowAide::CanObeyCommand(itemId, useCommand, command);
}

SWF_ViewerAide* NewSWFViewerAide() {
    auto* aide = new SWF_ViewerAide();
    try {
        aide->InitAide(SWF_ViewerAide::kClassId, 0);
    } catch (...) {
        if (aide->GetRefCount() > 0)
            aide->Delete();
        else
            delete aide;
        throw;
    }
    return aide;
}

}  // namespace iw
