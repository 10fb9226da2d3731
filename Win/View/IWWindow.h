#pragma once
// The document window: the model side IWWindow (a VeltoWindow whose board,
// chained under the document's board, holds the window's view objects and
// view flags) and the window side IWWindowAide (the "MDOCUMENT" MDI child,
// its view tree of root view, IWScrollView with the rulers and the document
// view, its drag and drop, and its message handling).
//
// Titles: one window of a document is titled with the document's name, two
// or more with "name:n" (n from 1 in the document's window list). A name
// that ends in its file's extension loses the extension.
//
// Closing: the last real window of a modified document asks to save; a
// window of a document shown in another real window, of a sub-document or
// of an unmodified document closes at once. Shift+close closes every window
// of the document, stopping at the first that may not close.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Db/DocumentWindow.h"
#include "Core/Object/ClassIds.h"
#include "Core/Props/VeltoManager.h"
#include "Win/Framework/WindowAides.h"

namespace plat {
class DragData;
struct Brush;
}

namespace iw {

class BlackBoard;
class DocMan;
class IWScrollView;
class MFile;
class MList;

// The minimum tracking size of a document window.
inline constexpr int32_t kMinDocWindowWidth = 300;
inline constexpr int32_t kMinDocWindowHeight = 200;
// Private messages the window handles.
// (The colour and style drops, kMsgColorDrop and kMsgStyleDrop with their
// DropRecord, are in CustomControl.h.)
inline constexpr uint32_t kMsgHelpTopic = 32769;
inline constexpr uint32_t kMsgTrackStep = 32794;
// The colour under a point (the colour wells' eyedropper): wparam points
// to the plat::Point in the window's client area, lparam to an Object*
// slot that gets the colour shown there, retained, or null. Answers
// nonzero.
inline constexpr uint32_t kMsgColorQuery = 32797;
// Timers on a document window.
inline constexpr uint32_t kViewIdleTimer = 102;
inline constexpr uint32_t kTraceTimer = 103;

// The twelve keys every window board declares, interned once.
void InternWindowKeys();
const std::vector<std::string_view>& WindowKeyNames();

class IWWindow : public DocumentWindow {
    IW_OBJECT_CLASS(IWWindow, classid::kIWWindow)
public:
    IWWindow() = default;
    ~IWWindow() override;

    // Creation on the document's board: the window's board and its keys,
    // the ruler manager, the tracking display and the document view, then
    // the window joins the document's window list and every window of the
    // document renews its title. A full view list raises 0 (silent).
    VeltoManager* InitWithBoard(int32_t classId, BlackBoard* documentBoard) override;
    int32_t GetAideClassId() override { return classid::kIWWindowAide; }
    Object* CreateAide() override;
    void OnSelector8(Object* key, Object* value) override { KeyChanged(key, value); }

    virtual void KeyChanged(Object* key, Object* value);
    // The window leaves its document (the document closes with its last
    // real window) and its window goes away.
    void Close() override;
    // The document's operations on its window, done by the window's aide.
    void SetWindowTitle(const std::string& title) override;
    void SelectWindow() override;
    void ShowWindow() override;
    bool RefreshDocumentFonts(DocMan* doc, bool check) override;
    // The manager's request to close the window: Close.
    void CloseWindow() override { Close(); }
    // True when the window may close (see the top of this file); ask: a
    // failed save refuses.
    bool CanClose(bool ask) override;
    // Unsubscribes "Document" and "DocAlterStatus" and clears "RulerMgr",
    // "TrackDisplay" and "GrafView".
    virtual void ForgetViewKeys();
    // The SWF test viewer derives from the window and answers true.
    virtual bool IsSWFViewer() const { return false; }
    // The document view InitWithBoard makes on the window's board (count 1
    // for the caller): the document views' factory (DocWindowHooks); null
    // without one.
    virtual VeltoManager* NewDocumentView(BlackBoard* windowBoard);

    DocMan* GetDocument() const;
    class IWWindowAide* GetWindowAide();
    // The number in the title (0 for the only window).
    int32_t GetWindowNumber() const;
};

// A new window of the document whose board is given (count 1 for the
// caller); -108 when memory runs out; a failure of the creation destroys
// the half-built window and is passed on with its code and context.
IWWindow* NewIWWindow(BlackBoard* documentBoard);
// Installs NewIWWindow as the documents' window factory
// (SetNewDocumentWindowHook). The program's start-up calls it once.
void InstallDocumentWindows();

class IWWindowAide : public AWindowAide {
    IW_OBJECT_CLASS(IWWindowAide, classid::kIWWindowAide)
public:
    IWWindowAide() = default;
    ~IWWindowAide() override;

    // The window, its canvas and root view, then the scroll view bound to
    // the root view's size with its bars set up, and the aide joins the
    // document-window list.
    virtual void InitAide(int32_t classId, int32_t flag);

    virtual Object* SetEmbedMenus(bool on);
    virtual Object* GetEmbedObject();
    // The title for the file and window number (0: no number).
    virtual void BuildTitle(Object* file, std::string* out, int32_t number);
    virtual uint32_t StartDrag(const std::vector<uint32_t>& formats);
    virtual void SetPaletteObject(Object* palette);
    virtual Object* GetPaletteObject() const { return palette_; }
    virtual void Paint();
    virtual bool RealizeDocPalette(Object* key, Object* list, bool foreground);

    void Dispose() override;
    void SetManager(VeltoManager* manager) override;
    void Select() override;
    void DrawAll() override;
    virtual void Deactivate(MWindow* next);
    // ---- activation (begin)
    // The window stops being the active document window: its document view
    // stops being the active view (Deactivate).
    void PanelDeactivated() override;
    // ---- activation (end)
    intptr_t WindowProc(plat::Event& e) override;
    void MouseOver(int16_t phase, Fixed x, Fixed y) override;
    plat::WindowId CreateWindow(void* creationArgument) override;
    virtual IWScrollView* GetScrollView() const { return scrollView_; }
    void OnSelector8(Object* key, Object* value) override { KeyChanged(key, value); }
    virtual void KeyChanged(Object* key, Object* value);

    // The root view drawn over the areas (16.16 device rectangles), or over
    // its whole interior without areas.
    void DrawAreas(const FixedRect* areas, int32_t count);
    // The rectangle list of the last paint: bounding box first.
    const std::vector<plat::Rect>& GetUpdateList() const { return updateList_; }
    DocMan* GetDocument() const;
    // A drag started by this window is running.
    bool IsOwnDragRunning() const { return outgoing_; }
    // A paint came while the application wanted no idle updates and was
    // only validated (see RepaintWindowsSkippedWhileBusy).
    bool IsPaintSkipped() const { return paintSkipped_; }

    // The drop callbacks: the effect of a drop (0 none, 1 copy, 2 move),
    // performing it, and rendering the selection in a format.
    uint32_t DropQueryEffect(const plat::DragData& data, plat::Point screen, uint32_t keyState);
    uint32_t DropPerform(const plat::DragData& data, plat::Point screen, uint32_t keyState, uint32_t effect);
    bool DropRender(uint32_t format, std::vector<uint8_t>& out);
    void DropFiles(uintptr_t drop);

private:
    intptr_t HandleKeyDown(plat::Event& e);
    intptr_t HandleKeyUp(plat::Event& e);
    intptr_t HandleChar(plat::Event& e);
    intptr_t HandleClose(plat::Event& e);
    intptr_t HandlePrivate(plat::Event& e);
    intptr_t HandleRightRelease(plat::Event& e);
    intptr_t HandleWheel(plat::Event& e);
    void RegisterDrop();

    IWScrollView* scrollView_ = nullptr;  // a subview of the root view
    Object* palette_ = nullptr;           // retained
    BlackBoard* listenedBoard_ = nullptr;  // retained
    std::vector<plat::Rect> updateList_;
    bool outgoing_ = false;
    bool dropRegistered_ = false;
    bool paintSkipped_ = false;
    // The part of a wheel notch turned so far, per axis (horizontal, vertical).
    int32_t wheelRemainder_[2] = {0, 0};
};

// A new aide and its window; -108 when memory runs out (nothing is left).
IWWindowAide* NewIWWindowAide(int32_t flag);

// The document-window list: every initialised window aide, in the order the
// windows were made (the order of the window menu's entries), until it is
// disposed. The application board holds it under the key of item 20 of the
// data-type list.
MList* DocumentWindowList();

// Document windows paint only while the application wants idle updates
// (MApp::NeedsIdle) and once their document view is attached; a paint that
// comes otherwise (an open or a new document in progress, the view not yet
// bound) is only validated, so a window shown or uncovered then (a new
// document's window, the area under a closing file dialog) would stay
// blank. This invalidates every document window whose paint was skipped
// and that can draw now; the commands that clear the flag call it when
// they set it again, and the idle pass calls it.
void RepaintWindowsSkippedWhileBusy();

// --- Services of other parts of the program, installed by their owners.

// The window's document view (a GrafView manager on the window's board)
// and tracking display. Without them the window shows no document view.
struct DocWindowHooks {
    VeltoManager* (*newDocumentView)(BlackBoard* windowBoard) = nullptr;
    VeltoManager* (*newTrackDisplay)(BlackBoard* windowBoard) = nullptr;
    // The document view of the scroll view's clip view becomes the view of
    // the manager (GrafViewAide); nothing without it.
    void (*attachDocumentView)(VeltoManager* documentView, IWScrollView* scrollView) = nullptr;
    // The page tool is the document's current tool; its delete and nudge.
    bool (*pageToolCurrent)(DocMan* doc) = nullptr;
    void (*pageToolDelete)(DocMan* doc) = nullptr;
    void (*pageToolNudge)(DocMan* doc, Fixed dx, Fixed dy) = nullptr;
    // A colour dropped on the active view at a document point
    // (GrafView::ClickObjectAt), and a style dropped there.
    void (*clickObjectAt)(VeltoManager* documentView, Object* color, FixedPoint point) = nullptr;
    void (*dropStyleAt)(VeltoManager* documentView, Object* style, FixedPoint point) = nullptr;
    // The paint (fill or stroke colour) shown at a document point of the
    // view (GrafView::PaintAt), retained for the caller; null when none.
    Object* (*paintAt)(VeltoManager* documentView, FixedPoint point) = nullptr;
    // Drags: the first importer of "DragImportTypes" for the data (null
    // when none reads it), moving the selection to a point, pasting the
    // data at a point, writing the selection in a format, placing a file.
    Object* (*findDragImporter)(const plat::DragData& data) = nullptr;
    void (*moveSelectionTo)(VeltoManager* documentView, FixedPoint point) = nullptr;
    bool (*pasteAt)(VeltoManager* documentView, const plat::DragData& data, FixedPoint point) = nullptr;
    bool (*renderSelection)(VeltoManager* documentView, uint32_t format, std::vector<uint8_t>& out) = nullptr;
    void (*placeFileAt)(VeltoManager* documentView, const std::string& path, FixedPoint point) = nullptr;
    // The export formats of "DragExportTypes" (clipboard format numbers).
    std::vector<uint32_t> (*dragExportFormats)() = nullptr;
    // Timer 102: the document view's idle step. Timer 103: one step of the
    // trace tool's feedback (mode 3 buffered, 4 not); false when the current
    // tool is no trace tool (the timer is then killed).
    void (*viewIdleStep)(VeltoManager* documentView) = nullptr;
    bool (*traceToolStep)(VeltoManager* documentView, int16_t mode) = nullptr;
};
void SetDocWindowHooks(const DocWindowHooks& hooks);
const DocWindowHooks& GetDocWindowHooks();

// The brush edit and list-box children of document windows are painted
// with: the button face, made on first use and again after a system colour
// change.
const plat::Brush* DocumentControlBrush();

// The distance one arrow key moves the selection or the page tool's pages:
// the document's "ShiftCursorKeyDistance" with Shift, else its
// "CursorKeyDistance" (10 and 1 points when unset).
Fixed GetNudgeDistance(DocMan* doc, bool shift);

// The window's "GrafView" board value (the document view manager), or null.
VeltoManager* GetWindowDocumentView(IWWindow* window);

// The save question of a document about to close: 1 save, 2 do not save,
// 0 cancel (item 1 of string list 20800 with the document's name, item 3
// for an embedded document; alert 8212). Tests replace the question.
int32_t AskSaveChanges(DocMan* doc, Object* file, bool ask);
// The file a document is bound to; null for an unsaved or foreign one.
Object* DocumentFileOf(DocMan* doc);
using SaveChangesQuestion = int32_t (*)(DocMan* doc, Object* file, bool ask);
void SetSaveChangesQuestion(SaveChangesQuestion question);

// Flags of the application shell: a close runs through the save dialog;
// a key is pending for the next idle pass.
void SetSaveDialogFlag(int32_t value);
int32_t GetSaveDialogFlag();
void SetKeyPendingFlag(bool on);
bool GetKeyPendingFlag();

}  // namespace iw
