#pragma once
// IwApp: the one application object. Its board is the application board,
// child of the preferences board and parent of every document board. It
// declares the application-wide keys, runs the start-up sequence once the
// main window exists, decides whether the program may quit, runs the idle
// pass and keeps the readers and writers of each data type.

#include <cstdint>
#include <string_view>

#include "Core/Object/MName.h"
#include "Win/Framework/MenuManager.h"
#include "Core/Props/VeltoManager.h"

namespace iw {

class DocMan;
class IWDoc;
class MDict;
class MList;
class MString;

// The shared names: the application keys, the document-level keys, the
// data types. Interned once by InternAppKeys.
inline constexpr int32_t kAppKeyCount = 83;
// A shared name by its text (interned on demand).
MName* AppKey(std::string_view name);

class IwApp : public VeltoApp {
    IW_OBJECT_CLASS(IwApp, classid::kIwApp)
public:
    IwApp() = default;
    ~IwApp() override;

    // Interns the shared names and the shared yes and no values; answers
    // how many names it interned (83).
    static int32_t InternAppKeys();

    // The application board under a new preferences board, the application
    // keys declared in order, the panel list and the default document board.
    Object* Init(int32_t classId) override;
    void OnSelector8(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return classid::kIwAppAide; }
    Object* CreateAide() override;
    bool CanQuit(bool strict) override;

    // The start-up sequence; a failing step is reported (context 105) and
    // raised again.
    void StartUp();
    bool CloseAllDocuments(bool keepChanges, bool skipSaving, bool strict);
    Object* GetCurrentTool() { return GetValue(AppKey("CurrentTool")); }
    // "CurrentTool" becomes the tool (none: "SelectedTool" when the active
    // and current tools agree, else the current one); "ActiveTool" the
    // temporary tool the modifier keys choose, or the tool.
    void SetTool(Object* tool);
    // The same: the chosen tool (Ctrl or the right button the pointer, with
    // Alt the subselect tool; Ctrl+Space or the right button as zoom the
    // zoom tool; Space the hand; Alt over a pointer tool the subselect
    // tool) gets ModifiersChanged and becomes "ActiveTool".
    void ChooseActiveTool(Object* tool);
    void RefreshToolCursor();
    // With the toolbox open, selects the tool of the key's position; false
    // without a toolbox.
    bool SelectToolByKey(char key);
    // A key the document view leaves to the application: a tool shortcut
    // makes the tool of its toolbox position the "SelectedTool".
    void HandleToolKey(int32_t key);

    // Panels by panel id (a transform page shows the transform switcher on
    // that page); failures are posted and what was found is answered.
    VeltoPanel* FindPanel(int32_t panelId);
    VeltoPanel* ShowPanel(int32_t panelId, bool show, bool activate, bool reuse);
    VeltoPanel* TogglePanel(int32_t panelId, bool reuse, bool show);

    // Opens a document binding with a window (see OpenDocumentFile).
    DocMan* OpenDocument(IWDoc* binding, bool withWindow);
    DocMan* OpenSourceDocument(IWDoc* binding, bool withWindow);
    // One idle pass: the pending errors, then "AppIdle".
    void Idle();

    void RegisterReaders();
    void RegisterWriters();

private:
    void* reserve_ = nullptr;  // held for the whole run
};

// The application (made and initialised on first call); null-free.
IwApp* GetIwApp();
// The application when it exists, else null.
IwApp* PeekIwApp();
// Ends the application object (the program's last step).
void ReleaseIwApp();

// Records an error for the next idle pass: PostError's table of five
// entries (one per code; a sixth code overwrites the fifth with code 36).
void QueuePendingError(int32_t code, int32_t detail, Object* object);

// Readers and writers by data type, kept in "Readers" and "Writers".
MList* ReadersFor(MName* dataType);
MList* WritersFor(MName* dataType);
bool HasReadersFor(MName* dataType);
// The last reader of the data type that imports through a format-translation
// component, or with allFiles also the catch-all reader; null when none.
Object* FindComponentReader(MName* dataType, bool allFiles);
bool HasWritersFor(MName* dataType);

// Hooks of the services that come with other parts of the program: how an
// error is put in front of the user, the quit question (1 discard, 3
// review, 0 cancel), and how one document is asked to close.
using ErrorReportHook = void (*)(int32_t code, int32_t context, const MString* argument);
void SetErrorReportHook(ErrorReportHook hook);
using QuitQuestionHook = int32_t (*)();
void SetQuitQuestionHook(QuitQuestionHook hook);
using CloseDocumentHook = bool (*)(DocMan* doc, bool strict);
void SetCloseDocumentHook(CloseDocumentHook hook);

inline constexpr int32_t kStartUpErrorContext = 105;


}  // namespace iw
