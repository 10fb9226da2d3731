#pragma once
// IwAppAide: the product's application aide, the one MApp of the process. It
// creates the hidden frame window with the menu bar, runs the application
// (start-up, window placement, the start-up document, the main loop,
// shut-down), owns the main message loop and its idle step, handles the
// frame's messages, and is the last responder for menu commands: its
// command switch maps the application's command ids to its handlers.
//
// Handlers whose services are not part of the program yet (panels,
// toolbars, inspectors, preferences sheet, plug-ins, help movies) are
// handled and do nothing; documents are made and opened through hooks that
// the document commands install.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Win/Framework/MApp.h"
#include "platform/base.h"

namespace iw {

class IWFile;
struct LinkedFileRecord;
class MDirectory;
class MFile;
class MList;
class MMenu;
class MName;
class VeltoPanel;

class IwAppAide : public MApp {
    IW_OBJECT_CLASS(IwAppAide, classid::kIwAppAide)
public:
    IwAppAide() = default;
    ~IwAppAide() override;

    bool ObeyCommand(int32_t itemId, Object* menu, bool useCommand, int32_t command) override;
    // The command switch asked without running (DoCommand's keys).
    bool CanObeyCommand(int32_t itemId, bool useCommand, int32_t command) override;
    MApp* CreateFrameWindow(int32_t classId, int showCommand) override;
    void CreateClientWindow(plat::WindowId frame) override;
    intptr_t FrameWindowProc(plat::Event& e) override;
    int32_t Run(int showCommand) override;
    // Closes the tablet context and forgets the tablet, then the frame's
    // shut-down.
    void ShutDown() override;
    Word Quit() override;
    void BecomeCurrent() override { SetCurrentAide(this); }
    bool IsCurrent() override { return GetCurrentAide() == this; }
    void EnableToolbarItem(int32_t item, bool enable) override;
    void SetViewToggleButton(bool on) override;

    // The command switch: true for every key it carries out, also when its
    // handler fails (the error is queued for the idle report); with run
    // clear it only answers, running nothing. The commands of services not
    // in the program yet (panels, inspectors, preferences, customisation,
    // collect for output, help, movies) are not handled.
    bool DoCommand(int32_t itemId, Object* menu, bool grouped, int32_t command, bool run = true);

    void SetStartupFiles(const std::optional<std::string>& path, int32_t printFlag);
    const std::optional<std::string>& GetStartupPath() const { return startupPath_; }
    void SetEmbeddingMode(int32_t mode) { embeddingMode_ = mode; }
    int32_t GetEmbeddingMode() const { return embeddingMode_; }
    MMenu* GetMenu() const;

    // Command handlers.
    virtual void OpenDocuments();
    virtual void NewDocument();
    virtual void ImportFile();
    // The data type of a file (an IWFile, else the internal check fails
    // with -1): the recognition of FileRecognition.h.
    virtual MName* RecogniseDataType(Object* file);
    // The path record of a file: "WINDOWS", NUL, the full path, NUL.
    virtual std::string MakePathRecord(MFile* file);
    // Kind 3: the user's PostScript include file when it exists; else null.
    virtual OPtr<IWFile> FindUserIncludeFile(int16_t kind);
    // The yes/no question of item 2 of list 20800: 1 yes, 3 no, else 0.
    virtual int32_t AskConfirmation();
    // The data-type keys, the command names, the board lists of the key
    // list and the two standing folders.
    virtual void InitDataTypesAndFolders();

    // Opens a file as a document with a window; its data type. Raises (after
    // the alert) on failure.
    MName* OpenFileIntoDocument(IWFile* file);
    // The same without raising: null on failure.
    MName* OpenFileQuietly(IWFile* file);
    // The Open dialog over the readers (mode 4) or importers (mode 1).
    static OPtr<MList> RunFileOpenDialog(int32_t mode, int32_t type, bool wrap);

    // Start-up services: the panels shown once the frame is visible, the
    // panel id a transform page maps to, the search for a linked file.
    virtual void ShowStartupPanels();
    virtual int32_t MapPanelId(int32_t panelId);
    // Brings a panel's window to full size: a rolled-up panel that may be
    // maximised (CanMaximizeWindow) is sent SC_MAXIMIZE and the answer is
    // state 1; any other window (none, the frame, one without the bit) is
    // left alone and the state goes back to 0.
    static int32_t BringPanelToFullSize(plat::WindowId panel);
    // Binds the descriptor's file: the stored path, then the remembered
    // linked-file folder, then the hint's folder; with ask, the Locate
    // dialog. True when bound.
    virtual bool LocateLinkedFile(LinkedFileRecord* descriptor, MDirectory* folderHint, bool ask,
                                  std::string_view title);
    const std::string& GetLinkedFolder() const { return linkedFolder_; }
    void SetLinkedFolder(const std::string& folder) { linkedFolder_ = folder; }
    bool StartupPanelsShown() const { return startupPanelsShown_; }
    virtual void CloseActiveWindow();
    // The Window menu's arrangements of the document windows (disabled ones
    // stay where they are): Cascade, Tile (659: horizontally, else
    // vertically) and Arrange Icons.
    virtual void CascadeWindows();
    virtual void TileWindows(int32_t command);
    virtual void ArrangeIcons();
    // Activates the document window at the index the menu keeps for the
    // listed-window item (its data), in the application board's
    // document-window list; nothing when there is no window there.
    virtual void ActivateListedWindow();
    virtual void QuitCommand();
    virtual void ToggleAllPanels();
    // Edit > Preferences...: the Preferences sheet on its remembered page.
    virtual void OpenPreferences();
    // Command 576: the welcome centre, owned by the frame.
    virtual void RunToolsDialog();
    // The open-or-close command of a panel: opens it when it has no sheet
    // yet; shows its hidden tabbed panel; brings its tab forward; closes
    // it when it already shows in front.
    virtual void TogglePanelCommand(int32_t panelId, int32_t command, bool visible);
    // Command 288: the object inspector (the element switcher, panel 120).
    virtual void ToggleObjectPanel();
    virtual void PlayHelpMovie(int32_t command);

    // --- Window, panel and application commands
    // The About box.
    virtual void ShowAbout();
    // Panels shown or hidden through their menu item's state (Align 24,
    // Spelling 378, Find Text 370, Transform 453): see TogglePanelByMenu.
    virtual void ToggleAlignPanel();
    virtual void ToggleSpellingPanel();
    virtual void ToggleFindTextPanel();
    virtual void OpenFindTextPanel();
    virtual void ToggleTransformPanel();
    // Menu item 345 as above, then the font panel (154) and the text
    // inspector (433) shown and activated.
    virtual void ShowTextPanels();
    // The toggle commands: TogglePanelCommand with the panel.
    virtual void ToggleColorPanel();
    virtual void ToggleColorMixer();
    virtual void ToggleFindPanel();
    virtual void ToggleHalftonePanel();
    virtual void ToggleLayersPanel();
    virtual void ToggleSymbolLibraryPanel();
    virtual void ToggleStylesPanel();
    virtual void ToggleTintsPanel();
    // The transform pages shown without activation (539 scale, 540 move,
    // 541 rotate, 542 reflect, 543 skew).
    virtual void ShowTransformPage(int32_t command);
    // A page of an inspector (479-489, 559-563; others nothing).
    virtual void ShowInspectorPage(int32_t command);
    // The customisation sheet for 578, 595 and 596.
    virtual void OpenCustomizeSheet(int32_t command);
    // The toolbox command (333): only the toolbar follows.
    virtual void ToolboxCommand();

    // The three-valued state of a command's menu item (0 not shown, 1 shown,
    // 2 hidden by hide-all), found by its path; 0 for an item without one.
    int32_t GetMenuItemState(int32_t command);
    // Stores the state and redraws the menu bar; the previous state.
    int32_t SetMenuItemState(int32_t command, int32_t state);
    // The menu-check step of a panel command: state 0 or 2 becomes 1 with
    // every panel hidden by hide-all shown again and 292 ticked; state 1
    // unrolls a rolled-up panel (staying 1) or becomes 0. True for 1.
    bool TogglePanelByMenu(int32_t panelId, int32_t* state);
    plat::WindowId FindPanelWindow(int32_t panelId);
    VeltoPanel* FindPanelObject(int32_t panelId);
    // Shows the panels hide-all hid (state 2) or hides the shown ones
    // (state 1) of the hide-all table, the toolbox never; then the panel
    // groups.
    void ShowHideAllPanels(bool show);
    // The panels of the hide-all table that were open at the last quit.
    void ReopenStartupPanels();
    // Asks for one idle pass.
    void RequestIdleFlag();

    // Frame visibility for embedding: hides the frame and remembers the show
    // command for ShowDeferredFrame.
    bool IsHiddenForEmbedding() const { return framePending_; }
    void HideForEmbedding(int showCommand);
    void ShowDeferredFrame();
    // Whether Escape is down now (the asynchronous key state): long drawing
    // stops early. A press is also latched as the user's abort request, which
    // the long operations poll and the next idle step clears.
    static bool IsEscapePressed();

    // The main loop: MDI keys, frame accelerators, the port reset between
    // messages, the active modeless window's navigation, dispatch, idle.
    // Errors of a message are shown (code 0 silently) and the loop goes on.
    void MainMessageLoop(bool welcome);
    void OnIdle();
    // The idle step of modal dialogs' loops (the foreground-idle hook the
    // frame's creation installs): the application's idle pass that was
    // asked for runs, so that what a dialog applies shows while it is open.
    // Errors are shown as the main loop shows them.
    void OnModalIdle(int code);
    // shell: whether the last OpenDocuments ended in an error (any code,
    // after showing it), so that a drop of several files stops there.
    bool LastOpenFailed() const { return lastOpenFailed_; }
    // Dropped files: each in order becomes the start-up path (print flag 0)
    // and is opened; a failing one ends the drop.
    void OpenDroppedFiles(const std::vector<std::string>& files);
    void SetLastOpenFailed(bool failed) { lastOpenFailed_ = failed; }

private:
    void CloseSequence(plat::Event& e, bool fromEndSession);
    void RefreshAfterActivation(bool activated);

    std::optional<std::string> startupPath_;
    int32_t printFlag_ = 0;
    int32_t embeddingMode_ = 0;
    bool framePending_ = false;
    int pendingShow_ = 0;
    std::string linkedFolder_;
    OPtr<Object> menuBar_;
    bool startupPanelsShown_ = false;
    // A show-or-hide-all pass started by 292 or by a single panel command.
    bool allPanelsPass_ = false, singlePanelPass_ = false;
    bool lastOpenFailed_ = false;
    uint32_t modalIdleHook_ = 0;
};

// The print command posted after opening a start-up document with "-p".
inline constexpr uint32_t kPrintCommand = 301;
// The frame's window-placement class id and the window menu's position.
inline constexpr int32_t kFramePlacementClass = 216;
inline constexpr int32_t kWindowMenuPosition = 6;
// Private frame messages.
inline constexpr uint32_t kActivationRefreshMessage = 32768, kHelpMessage = 32769, kShowPanelsMessage = 32785;

// The aide with its hidden frame; -108 when the frame cannot be made.
IwAppAide* NewAppAide(int showCommand);
// The aide's saving of the preferences (at quit, and when the preferences
// dialog closes): the tabbed panel groups' state first (every group
// unrolled, its position, tab list, visibility and roll-up flag recorded),
// then the preferences file. Never stops quitting; answers whether the file
// was written.
bool SaveApplicationPreferences();

// The status-bar text of a menu item: ids up to 346 item id - 256 of list
// 25070, 347 to 828 item id - 387 of list 25080, others empty.
std::string MenuItemStatusText(int32_t itemId);
// The frame's title in a language mode ("Corvane Inkwright 10", "10J" ...).
std::string FrameTitle(int32_t languageMode);

// The process-wide flags of the aide.
bool IsAppStarted();
bool IsActivationRefreshing();

// Seams for tests: an installed hook takes the opening of the start-up
// path, or the making of a new document, over; the program installs none.
using OpenDocumentHook = void (*)(const std::string& path);
void SetOpenDocumentHookForTesting(OpenDocumentHook hook);
using NewDocumentHook = void (*)();
void SetNewDocumentHookForTesting(NewDocumentHook hook);
OpenDocumentHook GetOpenDocumentHook();
NewDocumentHook GetNewDocumentHook();

// The current aide's menu item states (0 without an aide).
int32_t GetMenuItemState(int32_t command);
int32_t SetMenuItemState(int32_t command, int32_t state);
// Whether the panel of an id is part of the program (its own class, not
// the panel factory's stand-in): the toolbox, the transform panel and its
// pages, the object, fill and stroke inspectors, the layers panel and the
// colour list.
bool IsPanelBuilt(int32_t panelId);
// The panel an inspector page command shows (0 for another command).
int32_t InspectorPagePanel(int32_t command);
// The pairs of the hide-all pass: (menu command, panel id), in order.
inline constexpr int32_t kHideAllPanels[][2] = {{333, 426}, {533, 150}, {269, 24}, {338, 453}, {323, 378}, {503, 370}};

// Puts the document area (the multiple-document client) in what the
// visible control bars leave of the frame's client area.
void LayOutAroundControlBars(plat::WindowId frame, plat::WindowId client);

}  // namespace iw
