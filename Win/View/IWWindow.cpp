/*
 * Builds and runs the document windows: a window object holds a board of view keys and finds its
 * document through it, and its aide owns the platform window, turning platform events into
 * drawing, typing, scrolling, drops and closing. Creation runs from the installed hook through the
 * window's initialisation, which sets up the board, rulers, optional track display and document
 * view before the window joins the document's list. The window methods find the rulers and view
 * again by their keys on that board, so an absent view is a normal state that they test for.
 * Closing goes the other way: the view is released first, then the window leaves the document,
 * then the aide goes. The tool, paste and drawing work is reached through a table of optional
 * hooks, and the state common to all document windows lives in one runtime record.
 */
#include "Win/View/IWWindow.h"
#include "Win/View/SymbolWindow.h"
#include "Win/Framework/IWHelp.h"

#include <algorithm>
#include <utility>

#include "Core/Command/SymbolLibraryCmds.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocViewList.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AppShell.h"  // activation: the current document
#include "Core/Props/BlackBoard.h"
#include "Core/Render/Canvas.h"
#include "Win/View/GrafView.h"
#include "Core/Object/IWFile.h"
#include "Win/View/ContextMenus.h"
#include "Win/Framework/CustomControl.h"
#include "Core/Db/DocPrinter.h"
#include "Core/Db/FontNameList.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MView.h"
#include "Win/Framework/PanelLibrary.h"
#include "Win/Framework/TrackModifiers.h"
#include "Core/Props/Prefs.h"
#include "Win/View/Rulers.h"
#include "Win/View/ScrollView.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/app.h"
#include "platform/base.h"
#include "platform/constants.h"
#include "platform/dnd.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/mdi.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(IWWindow);
IW_REGISTER_CLASS(IWWindowAide);

namespace iwwindow_detail {

// The positions matter. IWWindow::InitWithBoard declares entries 0 to 4 from the document's
// default flags, 5 to 7 as false and 8 to 11 as null, so a key inserted or moved here needs its
// loops and kFlagIndex changed with it.
const std::vector<std::string_view> kWindowKeys = {
    "ViewKeylineFlag",      "ViewWebFlag",       "ViewRulerFlag", "ViewTrackFlag", "ViewFastDrawing",
    "ViewClipUpdateFlag",   "ViewTopUpdateFlag", "ViewSelectUpdateFlag", "GrafView", "RulerMgr",
    "TrackDisplay",         "ViewClosing",
};

// The document's default view flag of the eight flag keys' first five
// (0 keyline, 3 web, 1 rulers, 2 tracking display, 4 fast drawing): a bit
// of the header's view flags.
constexpr int32_t kFlagIndex[5] = {0, 3, 1, 2, 4};
// Lines a wheel notch scrolls, each an eighth of the window.
constexpr int32_t kWheelLinesPerNotch = 3;

// One record for all document windows, not one per window. A close in progress or a waiting lead
// byte in one window is therefore seen by the others too.
struct WindowShared : RuntimeState {
    MList* documentWindows = nullptr;  // retained; the document-window list
    DocWindowHooks hooks;
    SaveChangesQuestion question = nullptr;
    int32_t saveDialogFlag = 0;
    // Set through SetKeyPendingFlag and used up by the next key release in HandleKeyUp, which
    // clears it.
    bool keyPending = false;
    bool closeInProgress = false;
    // First half of a double-byte character, kept between two HandleChar calls; 0 means none is
    // waiting.
    uint8_t leadByte = 0;
    Object* lastRealized = nullptr;  // not retained; compared only
    plat::Brush controlBrush;
    // Cleared to have the brush made again at the next request, as after a change of the system
    // colours.
    bool controlBrushMade = false;
    ~WindowShared() override { ReleaseObj(std::exchange(documentWindows, nullptr)); }
};

WindowShared& Shared() {
    return Runtime::Get().State<WindowShared>();
}

// Made at the first request and kept by one reference that the record's destructor gives back. Its
// entries are IWWindowAide objects, not IWWindow objects: InitAide appends them and Dispose
// removes them.
MList* DocumentWindows() {
    WindowShared& s = Shared();
    if (!s.documentWindows) {
        s.documentWindows = NewMList(classid::kObject);
        s.documentWindows->Retain();
    }
    return s.documentWindows;
}

MName* Key(std::string_view name) {
    return MNameIntern(name);
}

// A missing document or header, or an index outside 0 to 4, reads as false, so a window without a
// document starts with its flags off.
bool DocumentViewFlag(DocMan* doc, int32_t index) {
    // The document keeps its default view flags as named bits of its
    // header's flag words, which the document manager reads.
    if (!doc || !DocumentHeaderOf(doc) || index < 0 || index > 4)
        return false;
    return doc->GetViewFlag(nullptr, index);
}

bool ShiftHeld() {
    MApp* aide = GetFrameAide();
    return aide && (aide->GetKeyState() & kModShift);
}

bool CtrlHeld() {
    MApp* aide = GetFrameAide();
    return aide && (aide->GetKeyState() & kModCtrl);
}

// Translates a virtual key into the code that HandleKey takes; 0 means the key is no special key
// and goes on to default handling. The codes do not follow the order of the keys: 37, 38, 39 and
// 40 give 1, 3, 2 and 4.
int16_t SpecialKeyCode(uintptr_t vk) {
    switch (vk) {
        case 37: return 1;
        case 39: return 2;
        case 38: return 3;
        case 40: return 4;
        case 33: return 5;
        case 34: return 6;
        case 46: return 7;
        case 9: return 9;
        case 36: return 10;
        case 35: return 11;
        case 45: return 12;
        case 13: return 13;
        case 120: return 14;
        case 27: return 15;
        default: return 0;
    }
}

// The aide of a window object, when it is a document window's.
IWWindowAide* AideOf(Object* window) {
    if (!window || !window->IsKindOf(classid::kIWWindow))
        return nullptr;
    // PeekAide is used here and on the other teardown and failure paths, and a null aide is an
    // expected answer.
    Object* aide = static_cast<IWWindow*>(window)->PeekAide();
    return aide && aide->IsKindOf(classid::kIWWindowAide) ? static_cast<IWWindowAide*>(aide) : nullptr;
}

// Clears the close mark however the close ends.
struct CloseMark {
    CloseMark() { Shared().closeInProgress = true; }
    ~CloseMark() { Shared().closeInProgress = false; }
    // Not copyable, because the end of a copy would clear the mark while the close is still
    // running.
    CloseMark(const CloseMark&) = delete;
    CloseMark& operator=(const CloseMark&) = delete;
};

}  // namespace iwwindow_detail

// The document's own setting wins; without one the distance is 1 unit, or 10 with Shift, in Fixed.
Fixed GetNudgeDistance(DocMan* doc, bool shift) {
    const auto* value = doc ? ObjectCast<MString>(doc->GetValue(shift ? "ShiftCursorKeyDistance" : "CursorKeyDistance"))
                            : nullptr;
    return value ? MStringToFixed(value) : (shift ? 10 : 1) * kFixedOne;
}

// --- Shared services

void InternWindowKeys() {
    for (std::string_view k : iwwindow_detail::kWindowKeys)
        MNameIntern(k);
}

const std::vector<std::string_view>& WindowKeyNames() {
    return iwwindow_detail::kWindowKeys;
}

void SetDocWindowHooks(const DocWindowHooks& hooks) {
    iwwindow_detail::Shared().hooks = hooks;
}

const DocWindowHooks& GetDocWindowHooks() {
    return iwwindow_detail::Shared().hooks;
}

void SetSaveDialogFlag(int32_t value) {
    iwwindow_detail::Shared().saveDialogFlag = value;
}

int32_t GetSaveDialogFlag() {
    return iwwindow_detail::Shared().saveDialogFlag;
}

void SetKeyPendingFlag(bool on) {
    iwwindow_detail::Shared().keyPending = on;
}

bool GetKeyPendingFlag() {
    return iwwindow_detail::Shared().keyPending;
}

void SetSaveChangesQuestion(SaveChangesQuestion question) {
    iwwindow_detail::Shared().question = question;
}

Object* DocumentFileOf(DocMan* doc) {
    Object* document = doc ? doc->GetValue("Document") : nullptr;
    // The class is compared exactly, so an object of a derived class gives null as well; callers
    // must accept a null file.
    if (!document || document->GetClassId() != classid::kIWDoc)
        return nullptr;
    return static_cast<IWDoc*>(document)->GetFile();
}

// An installed question replaces the built-in one completely. CanClose reads the answer: 1 saves,
// 2 closes without saving, and any other value keeps the window open.
int32_t AskSaveChanges(DocMan* doc, Object* file, bool ask) {
    if (SaveChangesQuestion question = iwwindow_detail::Shared().question)
        return question(doc, file, ask);
    std::string name = DocumentDisplayName(file);
    return AskSaveChangesNamed(name, false);
}

// Returns a pointer into the shared record, so the address stays the same when the brush is made
// again. WindowProc hands this pointer out as the result of the control colour event.
const plat::Brush* DocumentControlBrush() {
    iwwindow_detail::WindowShared& s = iwwindow_detail::Shared();
    if (!s.controlBrushMade) {
        s.controlBrush = plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE));
        s.controlBrushMade = true;
    }
    return &s.controlBrush;
}

VeltoManager* GetWindowDocumentView(IWWindow* window) {
    if (!window)
        return nullptr;
    Object* value = window->GetValue(iwwindow_detail::Key("GrafView"));
    return ObjectCast<VeltoManager>(value);
}

namespace iwwindow_detail {

// The window's document view stops listening and leaves the document's view
// list and the window's board.
void ReleaseDocumentView(IWWindow* window) {
    VeltoManager* view = GetWindowDocumentView(window);
    if (!view)
        return;
    // Keeps the view alive through the steps below, since leaving the view list and the board may
    // drop the references that held it.
    OPtr<VeltoManager> held(view);
    if (auto* documentView = ObjectCast<GrafView>(view))
        documentView->Detach();
    if (DocMan* doc = window->GetDocument())
        if (auto* views = ObjectCast<DocViewList>(doc->GetValue("DocViewList")))
            views->RemoveView(view);
    // With the key cleared a second call finds no view and returns at once. Dispose relies on this
    // when Close has already released the view.
    window->SetValue(Key("GrafView"), nullptr);
}

}  // namespace iwwindow_detail

// --- IWWindow

IWWindow::~IWWindow() = default;

// The caller gets a window that carries one reference, taken before initialisation. A failure
// gives that reference back and passes the exception on; for an ExceptionRec an aide that was
// already made is deleted first.
IWWindow* NewIWWindow(BlackBoard* documentBoard) {
    auto* window = new IWWindow();
    window->Retain();
    try {
        window->InitWithBoard(IWWindow::kClassId, documentBoard);
    } catch (const ExceptionRec& e) {
        if (Object* aide = window->PeekAide())
            if (aide->IsKindOf(classid::kIWWindowAide))
                static_cast<IWWindowAide*>(aide)->Delete();
        window->Release();
        throw;
    } catch (...) {
        window->Release();
        throw;
    }
    return window;
}

namespace iwwindow_detail {

DocumentWindow* NewDocumentWindowForBoard(BlackBoard* documentBoard) {
    return NewIWWindow(documentBoard);
}

}  // namespace iwwindow_detail

// Must run before documents open windows through the hook; it also installs the symbol windows.
void InstallDocumentWindows() {
    SetNewDocumentWindowHook(&iwwindow_detail::NewDocumentWindowForBoard);
    InstallSymbolWindows();
}

VeltoManager* IWWindow::InitWithBoard(int32_t classId, BlackBoard* documentBoard) {
    using iwwindow_detail::Key;
    DocMan* doc = documentBoard ? ObjectCast<DocMan>(documentBoard->Lookup(Key("DocMan"))) : nullptr;
    auto* views = doc ? ObjectCast<DocViewList>(doc->GetValue("DocViewList")) : nullptr;
    // The limit is tested before the board, rulers or view are made, so a refused window leaves
    // nothing behind in the document.
    if (views && views->IsFull())
        Raise(0, 0);
    // The window has a board of its own with the document's board as parent. Two windows on one
    // document can thus differ in their keyline or ruler flags while both find the document's
    // keys.
    OPtr<BlackBoard> board(NewBlackBoard());
    // The key's position and the document's flag number differ: i = 1 declares ViewWebFlag from
    // flag 3, and i = 2 declares ViewRulerFlag from flag 1.
    for (int32_t i = 0; i < 5; ++i)
        board->Declare(Key(iwwindow_detail::kWindowKeys[static_cast<size_t>(i)]),
                       MStringFromBool(iwwindow_detail::DocumentViewFlag(doc, iwwindow_detail::kFlagIndex[i])));
    for (int32_t i = 5; i < 8; ++i)
        board->Declare(Key(iwwindow_detail::kWindowKeys[static_cast<size_t>(i)]), MStringFromBool(false));
    // Declared empty here so that the keys exist on this window's board before the managers below
    // are published under them.
    for (int32_t i = 8; i < 12; ++i)
        board->Declare(Key(iwwindow_detail::kWindowKeys[static_cast<size_t>(i)]), nullptr);
    board->SetParent(documentBoard);
    VeltoManager::InitWithBoard(classId, board.get());
    Subscribe(Key("Document"), selector::kManagers, false);
    Subscribe(Key("DocAlterStatus"), selector::kManagers, true);

    OPtr<RulerMgr> rulers(NewRulerMgr(board.get()));
    rulers->AttachWindow(this);
    SetValue(Key("RulerMgr"), rulers.get());

    const DocWindowHooks& hooks = GetDocWindowHooks();
    if (hooks.newTrackDisplay) {
        OPtr<VeltoManager> track(hooks.newTrackDisplay(board.get()));
        if (track) {
            track->AttachWindow(this);
            SetValue(Key("TrackDisplay"), track.get());
        }
    }
    {
        // The view enters the document's view list before it is published under GrafView. With no
        // view made, the window still exists, but its aide skips painting until there is one.
        OPtr<VeltoManager> view(NewDocumentView(board.get()));
        if (view) {
            if (views)
                views->AddView(view.get());
            SetValue(Key("GrafView"), view.get());
            view->AttachWindow(this);
            if (hooks.attachDocumentView)
                if (IWWindowAide* aide = GetWindowAide())
                    hooks.attachDocumentView(view.get(), aide->GetScrollView());
        }
    }
    // The window joins the list before the broadcast because titles are numbered from that list.
    // Opening a second window so turns the first one's title from "name" into "name:1" and gives
    // this one "name:2".
    if (doc) {
        doc->AddWindow(this);
        doc->BroadcastValue("Document", doc->GetValue("Document"));
    }
    return this;
}

// Without a hook the answer is null, which InitWithBoard accepts.
VeltoManager* IWWindow::NewDocumentView(BlackBoard* windowBoard) {
    const DocWindowHooks& hooks = GetDocWindowHooks();
    return hooks.newDocumentView ? hooks.newDocumentView(windowBoard) : nullptr;
}

Object* IWWindow::CreateAide() {
    IWWindowAide* aide = NewIWWindowAide(0);
    // The manager keeps the reference SetAide takes; the responder's own
    // reference stays until its window goes.
    return aide;
}

DocMan* IWWindow::GetDocument() const {
    return DocManFromManager(const_cast<IWWindow*>(this));
}

void IWWindow::SetWindowTitle(const std::string& title) {
    if (IWWindowAide* aide = GetWindowAide())
        aide->SetTitle(title);
}

void IWWindow::SelectWindow() {
    if (IWWindowAide* aide = GetWindowAide())
        aide->Select();
}

void IWWindow::ShowWindow() {
    if (IWWindowAide* aide = GetWindowAide())
        aide->Show();
}

// True says that the request reached a scroll view, not that a font changed; false means there is
// no aide or scroll view yet.
bool IWWindow::RefreshDocumentFonts(DocMan* doc, bool check) {
    Object* aide = PeekAide();
    if (!aide || !aide->IsKindOf(classid::kIWWindowAide))
        return false;
    IWScrollView* scroll = static_cast<IWWindowAide*>(aide)->GetScrollView();
    if (!scroll)
        return false;
    scroll->RefreshDocumentFonts(doc, check);
    return true;
}

IWWindowAide* IWWindow::GetWindowAide() {
    Object* aide = GetAide();
    return aide && aide->IsKindOf(classid::kIWWindowAide) ? static_cast<IWWindowAide*>(aide) : nullptr;
}

// Counts positions in the document's window list, leaving out test movie windows. With windows A,
// movie, B the results are A 1, movie 0, B 2. When at most one real window is left the result is
// 0, which BuildTitle takes as "no number".
int32_t IWWindow::GetWindowNumber() const {
    DocMan* doc = GetDocument();
    MList* list = doc ? doc->GetWindowList() : nullptr;
    if (!list)
        return 0;
    // The test movie window is no view of the document: it takes no number
    // and gives none.
    int32_t real = 0, number = 0;
    for (int32_t i = 0; i < list->Count(); ++i) {
        Object* w = list->At(i);
        if (w && w->IsKindOf(classid::kIWWindow) && static_cast<IWWindow*>(w)->IsSWFViewer())
            continue;
        ++real;
        if (w == this)
            number = real;
    }
    return real <= 1 ? 0 : number;
}

// Rebuilds the whole title at each change of "Document", so the number, file name and modified
// mark agree. The mark is appended last, after the name and number. Other keys leave the title
// alone.
void IWWindow::KeyChanged(Object* key, Object*) {
    if (key != iwwindow_detail::Key("Document"))
        return;
    auto* aide = iwwindow_detail::AideOf(this);
    if (!aide)
        return;
    std::string title;
    DocMan* doc = GetDocument();
    // A sub-document's window (a master page being edited) names what it
    // edits after the document: "Plan.iwd : Master Page-01".
    if (doc && doc->IsSubDocument())
        title = doc->TitleForFile(ObjectCast<MFile>(DocumentFileOf(doc)));
    else
        aide->BuildTitle(DocumentFileOf(doc), &title, GetWindowNumber());
    // "Document" is broadcast again whenever the document's changed state
    // flips, so the mark comes and goes with it.
    if (doc)
        doc->AppendModifiedMark(&title);
    aide->SetTitle(title);
}

void IWWindow::ForgetViewKeys() {
    using iwwindow_detail::Key;
    Unsubscribe(Key("Document"));
    Unsubscribe(Key("DocAlterStatus"));
    SetValue(Key("RulerMgr"), nullptr);
    SetValue(Key("TrackDisplay"), nullptr);
    SetValue(Key("GrafView"), nullptr);
}

// Decides whether the window may go, without closing it. A sub-document's window may go at once,
// as may one of two or more real windows, since the document stays open in another. Only the last
// real window of a modified document leads to the question.
bool IWWindow::CanClose(bool ask) {
    DocMan* doc = GetDocument();
    if (!doc || doc->IsSubDocument())
        return true;
    if (MList* list = doc->GetWindowList()) {
        int32_t real = 0;
        for (int32_t i = 0; i < list->Count(); ++i) {
            Object* w = list->At(i);
            if (w && !(w->IsKindOf(classid::kIWWindow) && static_cast<IWWindow*>(w)->IsSWFViewer()))
                ++real;
        }
        if (real >= 2)
            return true;
    }
    if (!doc->IsModified())
        return true;
    switch (AskSaveChanges(doc, DocumentFileOf(doc), ask)) {
        // After a failed save the window stays open when ask is true; with ask false it closes all
        // the same.
        case 1: return doc->Save() || !ask;
        case 2: return true;
        default: return false;
    }
}

// The order is fixed: ViewClosing goes out while the view is still in place, the view and keys go
// next, and the window leaves the document's list before the rest are counted. Counting earlier
// would include this window, and the document would never be seen as having none left.
void IWWindow::Close() {
    // The window and the document are held to the end of the method, because the steps below drop
    // references to both.
    OPtr<IWWindow> hold(this);
    OPtr<DocMan> doc(GetDocument());
    if (doc && doc->IsSubDocument())
        doc->GetMainDocMan()->RemoveEditWindow(this);
    Broadcast(iwwindow_detail::Key("ViewClosing"), nullptr);
    iwwindow_detail::ReleaseDocumentView(this);
    ForgetViewKeys();
    if (doc) {
        doc->RemoveWindow(this);
        MList* rest = doc->GetWindowList();
        int32_t count = rest ? rest->Count() : 0;
        if (count == 1) {
            Object* last = rest->At(0);
            // A test movie window does not keep a document open: when it is the one window left it
            // is closed, and the document with it.
            if (last && last->IsKindOf(classid::kIWWindow) && static_cast<IWWindow*>(last)->IsSWFViewer()) {
                static_cast<IWWindow*>(last)->Close();
                doc->Close();
            }
        } else if (count == 0) {
            doc->Close();
        }
        // The windows left renumber their titles: "name:1" and "name:2"
        // become "name" again when one remains.
        if (count > 0 && doc->GetWindowList() && doc->GetWindowList()->Count() > 0)
            doc->BroadcastValue("Document", doc->GetValue("Document"));
    }
    Unsubscribe(nullptr);
    if (IWWindowAide* aide = iwwindow_detail::AideOf(this)) {
        // Closing takes the aide through its own teardown, so a reference is held until the call
        // has returned.
        aide->Retain();
        aide->Close();
        aide->Release();
    }
    ReleaseAide();
}

MList* DocumentWindowList() {
    return iwwindow_detail::DocumentWindows();
}

// Gives the windows whose paint was dropped a new paint event. The skipped mark is not cleared
// here but by WindowProc when a paint really goes ahead, so a window that is put off again is
// found by the next call.
void RepaintWindowsSkippedWhileBusy() {
    MList* windows = DocumentWindowList();
    for (int32_t i = 0; windows && i < windows->Count(); ++i) {
        auto* aide = ObjectCast<IWWindowAide>(windows->At(i));
        // A window still without its document view would only skip again.
        IWScrollView* scroll = aide ? aide->GetScrollView() : nullptr;
        if (aide && aide->IsPaintSkipped() && scroll && scroll->GetDocumentView() && plat::isWindow(aide->GetHWND()))
            plat::invalidate(aide->GetHWND(), static_cast<const plat::Rect*>(nullptr), true);
    }
}

// --- IWWindowAide

IWWindowAide::~IWWindowAide() {
    ReleaseObj(std::exchange(palette_, nullptr));
    // The pointer is cleared as it is taken. Dispose does the same, so the listener is removed and
    // the reference released once, whichever runs first.
    if (BlackBoard* board = std::exchange(listenedBoard_, nullptr)) {
        board->RemoveListener(nullptr, this);
        board->Release();
    }
}

// After a failed initialisation an aide that already has references goes through Delete; one
// without any is deleted directly. Either way the exception goes on to the caller.
IWWindowAide* NewIWWindowAide(int32_t flag) {
    auto* aide = new IWWindowAide();
    try {
        aide->InitAide(IWWindowAide::kClassId, flag);
    } catch (...) {
        if (aide->GetRefCount() > 0)
            aide->Delete();
        else
            delete aide;
        throw;
    }
    return aide;
}

void IWWindowAide::InitAide(int32_t classId, int32_t flag) {
    InitWindow(classId, reinterpret_cast<void*>(static_cast<intptr_t>(flag)));
    MView* root = GetRootView();
    FixedRect frame;
    root->GetFrame(&frame);
    IWScrollView* scroll = NewIWScrollView(&frame);
    root->SetFlag4(true);
    scroll->SetBinding(kScrollViewBinding);
    root->AddSubview(scroll);
    // Kept without a reference of its own beside the root view's subview. Dispose sets it to null
    // without releasing it, which is why the event methods test it before use.
    scrollView_ = scroll;
    scroll->SetupHorizontalBar(0);
    scroll->SetupVerticalBar(0);
    scroll->SetBlitScrolling(true);
    scroll->SetLiveScrolling(true);
    // This is the starting value; later changes of the preference arrive in KeyChanged under the
    // same name.
    scroll->SetImmediateRedraw(GetPrefBool("DrawWhileScrolling"));
    // Comes last, so that an aide whose setup raised an exception is never in the list.
    iwwindow_detail::DocumentWindows()->Append(this);
}

plat::WindowId IWWindowAide::CreateWindow(void* creationArgument) {
    plat::CreateSpec spec;
    spec.cls = kDocumentWindowClass;
    spec.exStyle = plat::WS_EX_MDICHILD;
    spec.style = plat::WS_HSCROLL | plat::WS_VSCROLL;
    spec.parent = GetMDIClientWindow();
    MApp* app = GetFrameAide();
    plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    // A minimised frame has no useful client area to fit the window into, so the platform chooses
    // the place and size.
    if (frame && plat::isIconic(frame)) {
        spec.rect = plat::Rect{int32_t(plat::CW_USEDEFAULT), int32_t(plat::CW_USEDEFAULT), int32_t(plat::CW_USEDEFAULT),
                               int32_t(plat::CW_USEDEFAULT)};
    } else {
        // The client area, above the rows of minimised windows, so that
        // their icons stay in sight.
        spec.rect = plat::mdi::areaAboveIcons(spec.parent);
    }
    spec.param = this;
    (void)creationArgument;
    // Creating the window can change which aide counts as active. The one from before is put back,
    // so that a window becomes active through Select with its document and view, not merely by
    // being created.
    MWindow* previous = GetActiveWindowAide();
    SetFlags(0);
    plat::WindowId handle = plat::create(spec);
    if (app && GetActiveWindowAide() != previous)
        app->SetActiveWindowAide(previous);
    // WindowProc may have set the handle already, during the creation event; this covers the case
    // where it did not.
    SetHandle(handle);
    if (handle)
        plat::validate(handle, nullptr);
    return handle;
}

void IWWindowAide::Dispose() {
    // A window that goes without its manager's Close still lets go of its
    // document view, which would otherwise keep the window's board alive.
    if (auto* window = ObjectCast<IWWindow>(GetManager()))
        iwwindow_detail::ReleaseDocumentView(window);
    // Taken off the list before the teardown goes on, so that RepaintWindowsSkippedWhileBusy does
    // not meet a half-disposed aide.
    iwwindow_detail::DocumentWindows()->Remove(this);
    // The drop target's callbacks hold a bare pointer to this aide, so it is revoked while the
    // window still exists and before the aide goes.
    if (dropRegistered_ && GetHWND() && plat::isWindow(GetHWND()))
        plat::revokeDropTarget(GetHWND());
    dropRegistered_ = false;
    scrollView_ = nullptr;
    if (BlackBoard* board = std::exchange(listenedBoard_, nullptr)) {
        board->RemoveListener(nullptr, this);
        board->Release();
    }
    AWindowAide::Dispose();
}

DocMan* IWWindowAide::GetDocument() const {
    return DocManFromManager(GetManager());
}

void IWWindowAide::SetManager(VeltoManager* manager) {
    AWindowAide::SetManager(manager);
    BlackBoard* board = manager ? manager->GetBoard() : nullptr;
    // The new board is retained before the old one is released, so setting a manager with the same
    // board cannot destroy it in between. The old listeners go before the new ones are added
    // below, so none is registered twice.
    RetainObj(board);
    if (BlackBoard* old = std::exchange(listenedBoard_, board)) {
        old->RemoveListener(nullptr, this);
        old->Release();
    }
    if (board)
        for (std::string_view k : {"ColorList", "ColorChanged", "PaletteListChanged", "DynamicScrollBarThumbs",
                                   "DrawWhileScrolling", "CustomViewsChanged"})
            if (board->DeclaringBoard(iwwindow_detail::Key(k)))
                board->AddListener(iwwindow_detail::Key(k), this, selector::kManagers);
}

void IWWindowAide::KeyChanged(Object* key, Object* value) {
    using iwwindow_detail::Key;
    bool yes = MStringIsYes(ObjectCast<MString>(value));
    if (key == Key("DynamicScrollBarThumbs")) {
        if (scrollView_)
            scrollView_->SetLiveScrolling(yes);
    } else if (key == Key("DrawWhileScrolling")) {
        if (scrollView_)
            scrollView_->SetImmediateRedraw(yes);
    } else if (key == Key("ColorList") || key == Key("PaletteListChanged")) {
        // RealizeDocPalette reports no change, so in practice PaletteListChanged repaints the
        // window and ColorList alone does not.
        bool changed = RealizeDocPalette(key, value, false);
        if ((changed || key == Key("PaletteListChanged")) && GetHWND())
            plat::invalidate(GetHWND(), static_cast<const plat::Rect*>(nullptr), false);
    }
}

Object* IWWindowAide::SetEmbedMenus(bool) {
    // Documents are never OLE embeddings here.
    return GetEmbedObject();
}

Object* IWWindowAide::GetEmbedObject() {
    return nullptr;
}

// Joins the display name and the number: "Plan" with 2 gives "Plan:2", and with 0 just "Plan".
void IWWindowAide::BuildTitle(Object* file, std::string* out, int32_t number) {
    std::string name = DocumentDisplayName(file);
    *out = number != 0 ? name + ":" + std::to_string(number) : name;
}

// Runs the whole drag and returns its effect, 1 for a copy or 2 for a move; the allowed value 3 is
// both bits together. Without a window handle nothing is dragged and the result is 0.
uint32_t IWWindowAide::StartDrag(const std::vector<uint32_t>& formats) {
    if (!GetHWND())
        return 0;
    plat::DragSpec spec;
    spec.formats = formats;
    spec.allowed = 3;
    spec.render = [this](uint32_t format, std::vector<uint8_t>& data) { return DropRender(format, data); };
    // Tells the drop callbacks that the data comes from this window, which makes a drop here a
    // move by default. It must be reset on the exception path too, or later drags from elsewhere
    // would count as moves.
    outgoing_ = true;
    uint32_t effect = 0;
    try {
        effect = plat::doDragDrop(GetHWND(), spec);
    } catch (...) {
        outgoing_ = false;
        throw;
    }
    outgoing_ = false;
    return effect;
}

void IWWindowAide::SetPaletteObject(Object* palette) {
    // Retained before the old one is released, so that passing the palette already held does not
    // destroy it.
    RetainObj(palette);
    ReleaseObj(std::exchange(palette_, palette));
}

bool IWWindowAide::RealizeDocPalette(Object* key, Object*, bool foreground) {
    // The display is always true colour: there is no palette to realise, so
    // nothing ever changes; the foreground document is still remembered.
    DocMan* doc = GetDocument();
    if (!doc)
        return false;
    iwwindow_detail::WindowShared& s = iwwindow_detail::Shared();
    if (!key && foreground && s.lastRealized == doc)
        return false;
    if (foreground)
        s.lastRealized = doc;
    return false;
}

void IWWindowAide::DrawAll() {
    DrawAreas(nullptr, 0);
}

// Areas are in the root view's coordinates. A null pointer or a count of 0 means the whole
// interior, which is how DrawAll uses it.
void IWWindowAide::DrawAreas(const FixedRect* areas, int32_t count) {
    MView* root = GetRootView();
    if (!root)
        return;
    if (areas && count > 0) {
        root->Draw(areas, count);
    } else {
        FixedRect interior;
        root->GetInterior(&interior);
        root->Draw(&interior, 1);
    }
}

void IWWindowAide::Paint() {
    plat::WindowId w = GetHWND();
    if (!scrollView_ || !scrollView_->GetDocumentView()) {
        plat::Rect r;
        bool erase = false;
        // Opens and closes a paint without drawing, so that the platform considers the area
        // painted and does not keep sending the event.
        plat::DC::paint(w, r, erase);
        // Drawn once the document view is there (RepaintWindowsSkippedWhileBusy).
        paintSkipped_ = true;
        return;
    }
    // Inverted ruler marks would be drawn over: they go first.
    if (auto* manager = ObjectCast<VeltoManager>(GetManager()))
        if (Object* rulers = manager->GetValue(iwwindow_detail::Key("RulerMgr")))
            if (rulers->GetClassId() == classid::kRulerMgr && static_cast<RulerMgr*>(rulers)->RulersShown())
                static_cast<RulerMgr*>(rulers)->EraseMarks();
    // Read before the paint DC is opened, because beginning the paint clears the window's update
    // region.
    plat::Region region = plat::updateRegion(w);
    if (region.empty())
        return;
    // The bounding box, then every rectangle of the region.
    updateList_.clear();
    updateList_.push_back(region.box());
    for (const plat::Rect& r : region.rects())
        updateList_.push_back(r);
    plat::Rect client = plat::clientRect(w);
    plat::Rect paintRect;
    bool erase = false;
    auto dc = plat::DC::paint(w, paintRect, erase);
    std::vector<FixedRect> areas;
    areas.reserve(updateList_.size());
    MView* root = GetRootView();
    for (const plat::Rect& r : updateList_) {
        auto whole = [](int32_t v) { return static_cast<Fixed>(static_cast<int16_t>(v)) * kFixedOne; };
        // Window pixels count down from the top and Fixed coordinates count up from the bottom, so
        // y is turned over, with two pixels of margin on each side. With a client height of 400,
        // the rectangle left 20, top 10, right 100, bottom 50 becomes x 18 to 102 and y 348 to
        // 392.
        FixedRect a{whole(r.left - 2), whole(client.bottom - r.bottom - 2), whole(r.right + 2),
                    whole(client.bottom - r.top + 2)};
        // The corners are put in order again because the cut to 16 bits in the lambda can reverse
        // them.
        if (a.x0 > a.x1)
            std::swap(a.x0, a.x1);
        if (a.y0 > a.y1)
            std::swap(a.y0, a.y1);
        FixedRect local;
        root->ConvertRectFrom(nullptr, a, &local);
        areas.push_back(local);
    }
    // An ExceptionRec ends this drawing pass and goes no further, so a failed drawing does not
    // reach the event loop; other exceptions pass through.
    try {
        DrawAreas(areas.data(), static_cast<int32_t>(areas.size()));
    } catch (const ExceptionRec&) {
    }
}

// ---- activation (begin)
namespace iwwindow_activation_detail {

bool IsActiveDocument(DocMan* doc) {
    return MStringIsYes(ObjectCast<MString>(doc->GetValue("DocActive")));
}

// The document of the window that became active becomes the current one.
// The document current before lets go first, so that one document at most
// is active and the application's "CurrentDocBB" names the active window's.
void MakeDocumentCurrent(DocMan* doc) {
    DocMan* previous = GetCurrentDocMan();
    // A document that is current but not active does not return here; it is activated below.
    if (previous == doc && IsActiveDocument(doc))
        return;
    if (previous && previous != doc && IsActiveDocument(previous))
        previous->Deactivate();
    doc->Activate();
}

}  // namespace iwwindow_activation_detail

void IWWindowAide::PanelDeactivated() {
    // Null stands for "no document window follows", so the document view is deactivated as well as
    // the scroll view.
    Deactivate(nullptr);
}
// ---- activation (end)

void IWWindowAide::Select() {
    DocMan* doc = GetDocument();
    if (!scrollView_ || !doc)
        return;
    if (auto* manager = ObjectCast<VeltoManager>(GetManager()))
        if (Object* rulers = manager->GetValue(iwwindow_detail::Key("RulerMgr")))
            if (rulers->GetClassId() == classid::kRulerMgr && static_cast<RulerMgr*>(rulers)->RulersShown())
                static_cast<RulerMgr*>(rulers)->EraseMarks();
    // Ruler marks are erased before the window comes forward. After it the document is made
    // current, then its view is activated and the scroll view last, so the view wakes up with its
    // own document already current.
    MWindow::Select();
    RealizeDocPalette(nullptr, nullptr, true);
    // ---- activation (begin)
    iwwindow_activation_detail::MakeDocumentCurrent(doc);
    // ---- activation (end)
    if (auto* window = ObjectCast<IWWindow>(GetManager()))
        if (VeltoManager* view = GetWindowDocumentView(window))
            view->Activate();
    scrollView_->Activate(true);
}

void IWWindowAide::Deactivate(MWindow* next) {
    if (!scrollView_)
        return;
    // When another document window follows, this window's view is not deactivated here and only
    // its scroll view is; for any other successor, or none, the view goes inactive too.
    if (!(next && next->IsKindOf(classid::kIWWindowAide)))
        if (auto* window = ObjectCast<IWWindow>(GetManager()))
            if (VeltoManager* view = GetWindowDocumentView(window))
                view->Deactivate();
    scrollView_->Activate(false);
}

// Phase 1 chooses the view under the pointer as the target. Other phases stay with that target, so
// a drag that leaves the view still reaches it.
void IWWindowAide::MouseOver(int16_t phase, Fixed x, Fixed y) {
    MRespond* target = GetTarget();
    if (phase == 1) {
        if (MView* root = GetRootView())
            if (MView* view = root->FindSubviewAt(x, y)) {
                SetTarget(view);
                target = GetTarget();
            }
    }
    // The aide can be its own target; the event is not handed back to itself.
    if (target && target != this)
        target->Track(phase, x, y);
}

void IWWindowAide::RegisterDrop() {
    plat::DropTarget target;
    target.enter = [this](const plat::DragData& data, plat::Point client, uint32_t keyState, uint32_t) {
        return DropQueryEffect(data, plat::toScreen(GetHWND(), client), keyState);
    };
    target.over = [this](plat::Point, uint32_t keyState, uint32_t) -> uint32_t {
        return outgoing_ ? ((keyState & 0x20) ? 1u : 2u) : 1u;
    };
    target.leave = [] {};
    target.drop = [this](const plat::DragData& data, plat::Point client, uint32_t keyState, uint32_t) {
        // The effect is worked out again at the drop, so the keys held at release decide between
        // copy and move.
        plat::Point screen = plat::toScreen(GetHWND(), client);
        return DropPerform(data, screen, keyState, DropQueryEffect(data, screen, keyState));
    };
    dropRegistered_ = plat::registerDropTarget(GetHWND(), std::move(target));
}

// Gives 0 when no importer accepts the data. A drag from this window gives 2, or 1 while bit 0x20
// of the key state is set; a drag from elsewhere gives 1.
uint32_t IWWindowAide::DropQueryEffect(const plat::DragData& data, plat::Point, uint32_t keyState) {
    const DocWindowHooks& hooks = GetDocWindowHooks();
    if (!hooks.findDragImporter || !hooks.findDragImporter(data))
        return 0;
    if (outgoing_)
        return (keyState & 0x20) ? 1 : 2;
    return 1;
}

uint32_t IWWindowAide::DropPerform(const plat::DragData& data, plat::Point screen, uint32_t, uint32_t effect) {
    if (effect == 0)
        return 0;
    auto* window = ObjectCast<IWWindow>(GetManager());
    VeltoManager* view = window ? GetWindowDocumentView(window) : nullptr;
    if (!view)
        return effect;
    // The point goes from the screen to the window, then to Fixed window coordinates, and last
    // into the document view's own coordinates, which is what the hooks take. With no document
    // view it stays in window coordinates.
    plat::Point client = plat::fromScreen(GetHWND(), screen);
    FixedPoint device = WindowPointToFixed(client.x, client.y, GetHWND());
    FixedPoint point = device;
    if (scrollView_)
        if (MView* docView = scrollView_->GetDocumentView())
            docView->ConvertPointFrom(nullptr, device.x, device.y, &point);
    const DocWindowHooks& hooks = GetDocWindowHooks();
    // A move shifts the view's present selection and does not read the dragged data; only the copy
    // below uses it.
    if (effect == 2) {
        if (hooks.moveSelectionTo)
            hooks.moveSelectionTo(view, point);
        return 2;
    }
    if (hooks.pasteAt)
        hooks.pasteAt(view, data, point);
    // A master page dragged out of the Library panel renders nothing when
    // asked for its data: it goes onto the page under the drop point.
    if (GetDraggedMasterPage())
        ApplyDraggedMasterPageAt(GetDocument(), point.x, point.y);
    return 1;
}

// A format that was not offered for export returns true with the output untouched. False means
// that there is no view or hook, or that writing raised an ExceptionRec.
bool IWWindowAide::DropRender(uint32_t format, std::vector<uint8_t>& out) {
    const DocWindowHooks& hooks = GetDocWindowHooks();
    std::vector<uint32_t> formats = hooks.dragExportFormats ? hooks.dragExportFormats() : std::vector<uint32_t>{};
    if (std::find(formats.begin(), formats.end(), format) == formats.end())
        return true;
    auto* window = ObjectCast<IWWindow>(GetManager());
    VeltoManager* view = window ? GetWindowDocumentView(window) : nullptr;
    if (!view || !hooks.renderSelection)
        return false;
    // The drag's colour conversion applies while the selection is written;
    // the EPS preference is restored however the writing ends.
    MString* saved = GetPrefValue("EPSColorConversionType");
    // The text is copied, since the preference is about to be overwritten; a missing preference
    // counts as "0". With no drag preference either, this same text is set again and the
    // conversion does not change.
    std::string previous = saved ? saved->GetString() : std::string("0");
    struct Restore {
        std::string text;
        ~Restore() { SetPrefByName("EPSColorConversionType", text); }
    } restore{previous};
    MString* drag = GetPrefValue("DragColorConversionType");
    SetPrefByName("EPSColorConversionType", drag ? drag->GetString() : previous);
    try {
        return hooks.renderSelection(view, format, out);
    } catch (const ExceptionRec&) {
        return false;
    }
}

void IWWindowAide::DropFiles(uintptr_t drop) {
    auto* window = ObjectCast<IWWindow>(GetManager());
    VeltoManager* view = window ? GetWindowDocumentView(window) : nullptr;
    const DocWindowHooks& hooks = GetDocWindowHooks();
    try {
        // All dropped files are placed at the same point. An ExceptionRec from one of them ends
        // the loop, and the files after it are not placed, but the drop handle is still released
        // below.
        plat::Point client = plat::dropPoint(drop);
        FixedPoint device = WindowPointToFixed(client.x, client.y, GetHWND());
        FixedPoint point = device;
        if (scrollView_)
            if (MView* docView = scrollView_->GetDocumentView())
                docView->ConvertPointFrom(nullptr, device.x, device.y, &point);
        // Every local path, whatever its length.
        for (const std::string& path : plat::droppedFiles(drop))
            if (view && hooks.placeFileAt)
                hooks.placeFileAt(view, path, point);
    } catch (const ExceptionRec&) {
    }
    plat::dragFinish(drop);
}

intptr_t IWWindowAide::HandleClose(plat::Event&) {
    iwwindow_detail::WindowShared& s = iwwindow_detail::Shared();
    // A second close event can arrive while the save question is open. It is ignored, and it
    // leaves before the mark is made so that it cannot clear the mark of the first.
    if (s.closeInProgress)
        return 0;
    iwwindow_detail::CloseMark mark;
    // The aide, the window and the document are all held, since the closes below may drop the last
    // other references while this method still uses them.
    OPtr<IWWindowAide> hold(this);
    auto* window = ObjectCast<IWWindow>(GetManager());
    if (!window)
        return 0;
    OPtr<IWWindow> heldWindow(window);
    OPtr<DocMan> doc(window->GetDocument());
    try {
        // With Shift all of the document's windows close, taking the first of the list each time
        // because Close removes it. With three real windows, two close without a question and the
        // third asks about changes. A refusal must leave the loop, or the same window would be
        // asked about forever.
        if (iwwindow_detail::ShiftHeld() && doc) {
            while (MList* list = doc->GetWindowList()) {
                if (list->Count() == 0)
                    break;
                Object* first = list->At(0);
                if (!first || !first->IsKindOf(classid::kIWWindow))
                    break;
                OPtr<IWWindow> w(static_cast<IWWindow*>(first));
                if (doc->IsModified())
                    if (IWWindowAide* aide = iwwindow_detail::AideOf(w.get()))
                        aide->DrawAll();
                if (!w->CanClose(true))
                    break;
                w->Close();
            }
        } else {
            SetSaveDialogFlag(1);
            if (window->CanClose(true))
                window->Close();
        }
    } catch (const ExceptionRec& err) {
        // Code 0 is a quiet stop; other codes beep. The window list control is refreshed below in
        // either case.
        if (err.code() != 0)
            plat::beep();
    }
    CToolBar::SendCtrlMessage(kWindowListControl, kWindowListRefresh, 0, 0);
    return 0;
}

intptr_t IWWindowAide::HandleKeyDown(plat::Event& e) {
    const DocWindowHooks& hooks = GetDocWindowHooks();
    DocMan* current = GetDocument();
    // While the page tool is current, Delete, Backspace and the arrows act on the page first. The
    // method does not return here, so the key also goes through the handling below.
    if (current && hooks.pageToolCurrent && hooks.pageToolCurrent(current)) {
        const uintptr_t vk = e.wparam;
        if ((vk == plat::VK_DELETE || vk == plat::VK_BACK) && hooks.pageToolDelete) {
            hooks.pageToolDelete(current);
        } else if (vk >= plat::VK_LEFT && vk <= plat::VK_DOWN && hooks.pageToolNudge) {
            Fixed d = GetNudgeDistance(current, iwwindow_detail::ShiftHeld());
            Fixed dx = vk == plat::VK_LEFT ? -d : vk == plat::VK_RIGHT ? d : 0;
            Fixed dy = vk == plat::VK_UP ? d : vk == plat::VK_DOWN ? -d : 0;
            hooks.pageToolNudge(current, dx, dy);
        }
    }
    NotifyModifiersChanged();
    // Ctrl with this key is turned into a typed straight quote, single (39) or with Shift double
    // (34). It is sent as a character event and so takes the path of other typing.
    if (e.wparam == plat::VK_OEM_7 && iwwindow_detail::CtrlHeld()) {
        uintptr_t ch = iwwindow_detail::ShiftHeld() ? 34 : 39;
        plat::send(GetHWND(), plat::Ev::Char, static_cast<uint32_t>(ch), ch, 0);
        return 0;
    }
    if (MRespond* target = GetTarget()) {
        // A special key ends here, so default handling does not see it. Other keys go on to
        // DefaultProc, as do all keys when there is no target.
        if (int16_t code = iwwindow_detail::SpecialKeyCode(e.wparam)) {
            target->HandleKey(code);
            return 0;
        }
    }
    return DefaultProc(e);
}

intptr_t IWWindowAide::HandleKeyUp(plat::Event& e) {
    if (e.wparam == plat::VK_APPS) {
        intptr_t result = DefaultProc(e);
        // The modifier state is announced again here only when the menu returned 0.
        if (ShowContextMenu(GetHWND(), plat::Point{5, 5}, -1) == 0)
            NotifyModifiersChanged();
        return result;
    }
    if (e.wparam == plat::VK_ESCAPE) {
        plat::send(GetHWND(), plat::Ev::KeyDown, plat::VK_ESCAPE, plat::VK_ESCAPE, 0);
    }
    NotifyModifiersChanged();
    iwwindow_detail::WindowShared& s = iwwindow_detail::Shared();
    if (s.keyPending) {
        plat::Event waiting;
        // Looks without removing anything. If no further key event is waiting, character 0 is
        // posted, so the window gets one more character event after the pending key.
        if (!plat::peekEvent(waiting, GetHWND(), plat::Ev::KeyDown, plat::Ev::SysChar, false))
            plat::post(GetHWND(), plat::Ev::Char, 0, 0, 0);
    }
    s.keyPending = false;
    return DefaultProc(e);
}

intptr_t IWWindowAide::HandleChar(plat::Event& e) {
    MRespond* target = GetTarget();
    if (!target)
        return 0;
    const uint32_t ch = static_cast<uint32_t>(e.wparam & 0xFF);
    iwwindow_detail::WindowShared& s = iwwindow_detail::Shared();
    if (ch == 8) {
        target->HandleKey(kKeyBackspace);
        return 0;
    }
    // Bit 24 marks an extended key. Character 46 with it is Delete; without it, it is a typed full
    // stop and goes on as text.
    if (ch == 46 && (e.lparam & (1 << 24))) {
        target->HandleKey(kKeyDelete);
        return 0;
    }
    MApp* app = GetFrameAide();
    // A held space bar picks the hand, and its repeats are no typing; while
    // text is edited on the canvas the space bar is a character like any
    // other (it picks no tool then either).
    if (ch == ' ' && app && (app->GetKeyState() & kModSpace) && !TextEditingActive())
        return 0;
    if (s.leadByte) {
        // The waiting byte is cleared before the character is delivered. A second byte of 64 to
        // 254 other than 127 completes the pair: 0x82 then 0xA0 gives 0x82A0. With any other byte,
        // the lead byte is delivered alone.
        uint8_t lead = std::exchange(s.leadByte, uint8_t{0});
        int32_t code = (ch < 64 || ch > 254 || ch == 127) ? lead : (lead << 8) + static_cast<int32_t>(ch);
        target->HandleChar(static_cast<int16_t>(code));
        return 0;
    }
    // A double-byte lead byte typed alone waits for its trail byte.
    if (IsCJKEdition() && (static_cast<uintptr_t>(e.lparam) >> 16) == 0 && IsLeadByte(static_cast<uint8_t>(ch))) {
        s.leadByte = static_cast<uint8_t>(ch);
        return 0;
    }
    // The byte is sign-extended, so characters from 128 up arrive as negative numbers: 0xE9
    // arrives as -23. Receivers have to mask it to get the byte back.
    target->HandleChar(static_cast<int16_t>(static_cast<int8_t>(ch)));
    return 0;
}

// The wheel scrolls the document itself rather than through the scroll
// bars' line steps: a bar position is 1/8192 of the scroll distance, so that
// at high zooms a bar line (at least one position) was most of a window or
// more. A notch is three lines of an eighth of the window, as the bars'
// line at ordinary zooms; Shift or a sideways wheel scrolls horizontally.
intptr_t IWWindowAide::HandleWheel(plat::Event& e) {
    if (!scrollView_)
        return MWindow::WindowProc(e);
    const size_t axis = e.code == 1 || (e.wparam & plat::MK_SHIFT) ? 0 : 1;
    // Fine wheels send parts of a notch, so the rest is kept for each axis. With a WHEEL_DELTA of
    // 120, two events of 80 give no notch and a rest of 80, then one notch and a rest of 40, which
    // scrolls three lines.
    wheelRemainder_[axis] += static_cast<int16_t>(plat::hiWord(e.wparam));
    const int32_t notches = wheelRemainder_[axis] / static_cast<int32_t>(plat::WHEEL_DELTA);
    wheelRemainder_[axis] -= notches * static_cast<int32_t>(plat::WHEEL_DELTA);
    // A notch away from the user (a positive delta) scrolls up or left.
    scrollView_->ScrollLines(axis == 1, -notches * iwwindow_detail::kWheelLinesPerNotch);
    return 0;
}

intptr_t IWWindowAide::HandleRightRelease(plat::Event& e) {
    const bool ctrl = (e.wparam & plat::MK_CONTROL) != 0;
    // The base handling runs first, so the release is dealt with before a menu opens. Ctrl, or the
    // preference that makes the right button the magnifier, leaves the menu out.
    intptr_t result = MWindow::WindowProc(e);
    if (ctrl || GetPrefBool("WindowsRBIsMag"))
        return result;
    // The pointer tools' context menu: the one the selection chooses, at
    // the pointer. (Tools with menus of their own come with their tracking.)
    auto* window = ObjectCast<IWWindow>(GetManager());
    if (!window || !GetWindowDocumentView(window))
        return result;
    ShowContextMenu(GetHWND(), plat::pointOf(e.lparam), -1);
    return result;
}

intptr_t IWWindowAide::HandlePrivate(plat::Event& e) {
    const DocWindowHooks& hooks = GetDocWindowHooks();
    if (e.code == kMsgColorDrop || e.code == kMsgStyleDrop) {
        // The event carries a pointer to the sender's record in screen coordinates, so the record
        // has to stay valid until this returns.
        const auto* record = reinterpret_cast<const DropRecord*>(e.lparam);
        auto* window = ObjectCast<IWWindow>(GetManager());
        VeltoManager* view = window ? GetWindowDocumentView(window) : nullptr;
        BlackBoard* app = GetAppBoard();
        Object* active = app ? app->Lookup(iwwindow_detail::Key("ActiveView")) : nullptr;
        // A colour or style is accepted only by the window whose view is the active one; otherwise
        // it beeps and nothing changes.
        if (record && view && active == view) {
            plat::Point client = plat::fromScreen(GetHWND(), plat::Point{record->x, record->y});
            FixedPoint device = WindowPointToFixed(client.x, client.y, GetHWND());
            FixedPoint point = device;
            if (scrollView_)
                if (MView* docView = scrollView_->GetDocumentView())
                    docView->ConvertPointFrom(nullptr, device.x, device.y, &point);
            if (e.code == kMsgColorDrop && hooks.clickObjectAt)
                hooks.clickObjectAt(view, record->object, point);
            else if (e.code == kMsgStyleDrop && hooks.dropStyleAt)
                hooks.dropStyleAt(view, record->object, point);
        } else {
            plat::beep();
        }
        return DefaultProc(e);
    }
    if (e.code == kMsgColorQuery) {
        // The eyedropper: the colour the active view shows under the point.
        auto* slot = reinterpret_cast<Object**>(e.lparam);
        // Here the point is already in window coordinates and is not converted from the screen.
        // Returning 1 means the question was answered, even if the slot holds null because no
        // colour was found; 0 means a pointer was missing.
        const auto* at = reinterpret_cast<const plat::Point*>(e.wparam);
        if (!slot || !at)
            return 0;
        *slot = nullptr;
        auto* window = ObjectCast<IWWindow>(GetManager());
        VeltoManager* view = window ? GetWindowDocumentView(window) : nullptr;
        if (view && hooks.paintAt) {
            FixedPoint device = WindowPointToFixed(at->x, at->y, GetHWND());
            FixedPoint point = device;
            if (scrollView_)
                if (MView* docView = scrollView_->GetDocumentView())
                    docView->ConvertPointFrom(nullptr, device.x, device.y, &point);
            *slot = hooks.paintAt(view, point);
        }
        return 1;
    }
    // Repeats tracking at the pointer's present place without a mouse event, so a drag can go on
    // while the mouse stands still.
    if (e.code == kMsgTrackStep) {
        plat::Point client = plat::fromScreen(GetHWND(), plat::cursorPos());
        FixedPoint p = WindowPointToFixed(client.x, client.y, GetHWND());
        if (MRespond* target = GetTarget())
            target->Track(1, p.x, p.y);
        return 0;
    }
    if (e.code == kMsgHelpTopic) {
        ShowHelpTopic(0);
        return 0;
    }
    return DefaultProc(e);
}

intptr_t IWWindowAide::WindowProc(plat::Event& e) {
    using plat::Ev;
    switch (e.kind) {
        case Ev::Create:
            LoadContextMenus();
            plat::acceptFiles(e.window, true);
            // The creation event can arrive before CreateWindow has the handle, and RegisterDrop
            // below needs it, so it is set here.
            if (!GetHWND())
                SetHandle(e.window);
            RegisterDrop();
            return MWindow::WindowProc(e);
        case Ev::Destroy:
            plat::acceptFiles(e.window, false);
            iwwindow_detail::Shared().controlBrushMade = false;
            FreeContextMenus();
            return MWindow::WindowProc(e);
        case Ev::SysColorChange:
            iwwindow_detail::Shared().controlBrushMade = false;
            DocumentControlBrush();
            return MWindow::WindowProc(e);
        case Ev::CtlColor:
            if (e.code == plat::CTLCOLOR_EDIT || e.code == plat::CTLCOLOR_LISTBOX) {
                const plat::Brush* brush = DocumentControlBrush();
                if (auto* dc = reinterpret_cast<plat::DC*>(e.wparam)) {
                    dc->setBkMode(plat::TRANSPARENT);
                    dc->setBkColor(plat::sysColor(plat::COLOR_BTNFACE));
                    dc->setTextColor(plat::sysColor(plat::COLOR_BTNTEXT));
                }
                return reinterpret_cast<intptr_t>(brush);
            }
            return MWindow::WindowProc(e);
        case Ev::Timer: {
            const DocWindowHooks& hooks = GetDocWindowHooks();
            auto* window = ObjectCast<IWWindow>(GetManager());
            VeltoManager* view = window ? GetWindowDocumentView(window) : nullptr;
            if (e.code == kViewIdleTimer) {
                // The idle step runs only in the window that has the keyboard focus.
                if (plat::focus() == e.window && view && hooks.viewIdleStep)
                    hooks.viewIdleStep(view);
                return 0;
            }
            if (e.code == kTraceTimer) {
                // The timer goes on for as long as the step reports true; a missing view or hook
                // counts as finished and stops it.
                bool traced = view && hooks.traceToolStep &&
                              hooks.traceToolStep(view, GetPrefBool("BufferedDrawing") ? 3 : 4);
                if (!traced)
                    plat::killTimer(e.window, kTraceTimer);
            }
            return MWindow::WindowProc(e);
        }
        case Ev::Paint: {
            MApp* app = GetFrameAide();
            if (app && app->NeedsIdle()) {
                // Cleared before Paint and not after, because Paint sets it again when the
                // document view is not there yet.
                paintSkipped_ = false;
                Paint();
            } else {
                plat::Rect r;
                bool erase = false;
                plat::DC::paint(e.window, r, erase);
                paintSkipped_ = true;
            }
            return 0;
        }
        case Ev::Close:
            return HandleClose(e);
        case Ev::GetMinMaxInfo: {
            intptr_t result = MWindow::WindowProc(e);
            // The base handling fills in the sizes first; the minimum set afterwards therefore
            // stands.
            if (auto* info = reinterpret_cast<plat::MinMaxInfo*>(e.lparam))
                info->minTrackSize = plat::Point{kMinDocWindowWidth, kMinDocWindowHeight};
            return result;
        }
        case Ev::KeyDown:
            if (IsTrackingMouse()) {
                // A drag keeps its tool, which takes the arrows and Escape
                // as its keys (the view hands them to the tracking tool).
                const intptr_t result = MWindow::WindowProc(e);
                if (MRespond* target = GetTarget())
                    if (int16_t code = iwwindow_detail::SpecialKeyCode(e.wparam))
                        target->HandleKey(code);
                return result;
            }
            return HandleKeyDown(e);
        case Ev::KeyUp:
            if (IsTrackingMouse())
                return MWindow::WindowProc(e);
            return HandleKeyUp(e);
        case Ev::Char:
            if (IsTrackingMouse()) {
                // Typed keys during a drag go to the tracking tool.
                const auto ch = static_cast<uint32_t>(e.wparam & 0xFF);
                // Only printable ASCII, 32 to 126, reaches the tool; other characters are dropped
                // for the length of the drag.
                if (MRespond* target = GetTarget(); target && ch >= 32 && ch < 127)
                    target->HandleChar(static_cast<int16_t>(ch));
                return 0;
            }
            return HandleChar(e);
        case Ev::SysKeyUp:
            NotifyModifiersChanged();
            // Releasing Alt alone is taken here, so the platform's default handling does not move
            // the focus to the menu bar.
            if (e.wparam == plat::VK_MENU)
                return 0;
            return MWindow::WindowProc(e);
        case Ev::SysKeyDown:
            NotifyModifiersChanged();
            return MWindow::WindowProc(e);
        case Ev::HScroll:
        case Ev::VScroll:
            // A null lparam marks the window's own scroll bars; events from scroll bar controls
            // carry the control and go to the base class.
            if (e.lparam == 0 && scrollView_) {
                scrollView_->HandleScrollBar(e.kind == Ev::VScroll, static_cast<int16_t>(e.code),
                                             static_cast<int32_t>(plat::hiWord(e.wparam)));
                return 0;
            }
            return MWindow::WindowProc(e);
        case Ev::MouseWheel:
            return HandleWheel(e);
        case Ev::ButtonDown:
            // The focus is taken before the click is handled, so typing that follows the click
            // comes to this window.
            if (plat::focus() != e.window)
                plat::setFocus(e.window);
            return MWindow::WindowProc(e);
        case Ev::ButtonUp:
            if (e.code == plat::VK_RBUTTON)
                return HandleRightRelease(e);
            return MWindow::WindowProc(e);
        case Ev::DropFiles:
            DropFiles(e.wparam);
            return 0;
        case Ev::User:
            return HandlePrivate(e);
        default:
            return MWindow::WindowProc(e);
    }
}

}  // namespace iw
