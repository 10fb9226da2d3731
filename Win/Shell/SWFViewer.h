#pragma once
// The test movie window: File > Test Movie exports the current document as
// SWF movies ("Zolt", through whatever writer is registered for it) into
// temporary files and shows them in a document window of their own.
// SWF_Viewer (class 521) is the model side, registered in the document's
// view list and window list; SWF_ViewerAide (class 522) the MDI child.
//
// There is no movie player on this platform: nothing is played and no
// player call is made; the window says so (item 4 of list 25403) and names
// the movie files, and export and save work as with a player.
//
// Movies: with fewer than two pages, or an animation mode
// ("ZoltExport_Animation") other than 1 and 3, one movie of the whole
// document; otherwise one movie per page, named by one temporary base with
// the page number appended, exported with "ZoltExport_AllPages" off and
// "ZoltExport_StartPage"/"ZoltExport_EndPage" set to the page (the three
// preferences are put back afterwards).
//
// While the window is in front, File > Close (258) closes it and File >
// Save As (296) saves the movie, as the window's own Save (814) does.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Object/ClassIds.h"
#include "Win/View/IWWindow.h"

namespace iw {

class DocMan;
class MFile;

// The error posted when an export fails.
inline constexpr int32_t kErrMovieExport = 44;
// The texts of the window: 1 the default extension, 2 the save dialog's
// title, 3 its filter, 4 the note that no player is available.
inline constexpr int32_t kMovieTextList = 25403;

class SWF_Viewer : public IWWindow {
    IW_OBJECT_CLASS(SWF_Viewer, classid::kSWFViewer)
public:
    SWF_Viewer() = default;
    // Deletes the movie files and leaves the process-wide map.
    ~SWF_Viewer() override;

    // Raises 0 when the document's view list is full; otherwise the board
    // (its keys under the document's board), "Document" subscribed, the
    // window in the document's view and window lists.
    VeltoManager* InitWithBoard(int32_t classId, BlackBoard* documentBoard) override;
    int32_t GetAideClassId() override { return classid::kSWFViewerAide; }
    Object* CreateAide() override;
    void Activate() override;
    void Deactivate() override;
    void Close() override;
    bool CanClose(bool) override { return true; }
    bool IsSWFViewer() const override { return true; }
    void KeyChanged(Object* key, Object* value) override;
    void ShowWindow() override;
    void SelectWindow() override;

    // Exports the movies (above); false, error 44 posted and no movie kept
    // when an export fails.
    virtual bool ExportMovies();
    // The movie the preferences choose (StartPage of the list when
    // AllPages is off, else the first); false: no player, nothing played.
    virtual bool ShowMovie();
    // The save dialog ("ExportMovie"), then SaveMovieTo; false when
    // cancelled or failed.
    virtual bool SaveMovie();
    // One movie: copied to the path; several: the document exported again
    // to the path. False on failure.
    bool SaveMovieTo(const std::string& path);
    // The document file's name; false without one.
    virtual bool GetDocumentFileName(std::string* out);

    // The movie the preferences choose (1-based index into Movies()).
    int32_t ChosenMovie() const;
    const std::vector<OPtr<MFile>>& Movies() const { return movies_; }
    DocMan* GetKeyDocument() const { return key_; }

private:
    void DropMovies();
    DocMan* key_ = nullptr;
    std::vector<OPtr<MFile>> movies_;
};

// A new test window of the document (count 1 for the caller); -108 when
// memory runs out; a failed creation is released and its error raised.
SWF_Viewer* NewSWFViewer(DocMan* document);
// The test window of a document, or null.
SWF_Viewer* FindSWFViewer(DocMan* document);
// The test-movie command: the document's window (made when missing), its
// export, its movie and the window shown. False when nothing was shown.
bool RunTestMovieCommand(DocMan* document);
// Asks the first writer of "Zolt" to show its options; false without one.
bool OpenZoltExportSettings();

class SWF_ViewerAide : public IWWindowAide {
    IW_OBJECT_CLASS(SWF_ViewerAide, classid::kSWFViewerAide)
public:
    SWF_ViewerAide() = default;
    // The MDI child alone (no views: the player draws).
    void InitAide(int32_t classId, int32_t flag) override;
    // A window that goes without its manager's Close takes the manager out
    // of the document's view list, which would otherwise keep it alive.
    void Dispose() override;
    void Select() override;
    void SetTitle(const std::string& text) override;
    intptr_t WindowProc(plat::Event& e) override;
    bool ObeyCommand(int32_t itemId, Object* menu, bool useCommand, int32_t command) override;
    bool CanObeyCommand(int32_t itemId, bool useCommand, int32_t command) override;

    // The text the window shows (the no-player note and the movie names).
    std::string ShownText();

private:
    // Closes the test window through its viewer (File > Close, the close
    // box): the document and its own windows stay.
    void CloseViewer();
};

SWF_ViewerAide* NewSWFViewerAide();

}  // namespace iw
