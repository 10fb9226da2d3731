#pragma once
// The menu commands of the document view: GrafViewAide::ObeyCommand maps a
// command id to one of the command operations below and reports whether it
// handled it; an id it does not know goes on to the next responder. The
// operations are virtual so that a derived aide's command set can replace
// single commands.
//
// Draw modes are those of DrawInfo.h (0 keyline, 1 fast keyline, 2
// preview, 9 fast preview, 8 web).

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Math/FixedMath.h"
#include "platform/base.h"

namespace iw {

class DocMan;
class Element;
class GrafView;
class GrafViewAide;
class MName;
class Object;

// The zoom of a magnification command (432 to 445): 0 for 432, then 1/16
// doubling up to 256; 0 for other ids.
Fixed MagnificationForCommand(int32_t id);
// The path operation (PathOps.h) of a Combine menu id; 0 for other ids.
int16_t PathOperationKind(int32_t id);
// The unit code (UnitHandler.h) of a Document Units menu id (717 to 723,
// 800); points for other ids.
int16_t DocumentUnitsCode(int32_t id);
// The display-mode toggles: keyline and preview exchanged (1 and 9, 0 and
// 2; web gives keyline); fast display on or off (0 and 1, 2 and 9; web
// gives keyline).
int16_t KeylineToggledMode(int16_t mode);
int16_t FastToggledMode(int16_t mode);
// Web display: in web mode the saved mode comes back; otherwise the mode
// is saved (one value for the whole process) and web mode is the answer.
int16_t WebToggledMode(int16_t mode);

// The command name of a menu item's text: the text before its first tab
// and its first full stop, letters and spaces only.
std::string CommandTextFromMenuText(std::string_view text);
// The interned name of the item of that menu id.
MName* CommandNameFromMenu(int32_t menuId);

// Has the document windows' scroll views mark the zoom they show in the
// View > Magnification submenu of the current menu bar (the item of 50 %,
// 100 %, 200 % or 400 %, or no item); installed once at start-up.
void InstallMagnificationCheck();

// The File menu's document commands and mail, which the application
// shell carries out: Save As, Revert, Export (with the dialog's mode, or
// again without it) on a document's family, and sending the current or
// every open document by mail. Installed at start-up; a command without
// its hook does nothing.
struct ViewFileCommandHooks {
    void (*saveAs)(DocMan* doc) = nullptr;
    void (*revert)(DocMan* doc) = nullptr;
    void (*exportDocument)(DocMan* doc, int32_t mode, bool again) = nullptr;
    void (*mailDocuments)(bool allDocuments) = nullptr;
};
void SetViewFileCommandHooks(const ViewFileCommandHooks& hooks);
const ViewFileCommandHooks& GetViewFileCommandHooks();

// View > Keyline, Fast Display and Web Display checked as the draw mode
// shows: keyline in the keyline modes, fast in both fast modes, web in web
// mode (on the current menu bar; nothing without one).
void CheckDrawModeItems(int16_t mode);

// The point edits of the selection, each one association command named by
// item 44 (an edit that changes no point adds no undo step): the point
// type of the selected points, the selected paths opened or closed, and
// the first or second handle of the selected points retracted onto the
// anchor. The view's operations of the same names run them.
void SetSelectionPointTypes(DocMan* document, int16_t type);
void SetSelectionPathsClosed(DocMan* document, bool closed);
void RetractSelectedHandles(DocMan* document, bool first);

// Whether the view's dispatcher knows the id (259 to 824, the ids of its
// table; 503 and 533 included).
bool IsViewCommandId(int32_t id);

// The custom-view name prefix (item 1 of list 25112) followed by the first
// number from count + 1 up that no view of the document uses.
std::string NewCustomViewName(DocMan* document);

class ViewCommands {
public:
    ViewCommands(GrafView* view, GrafViewAide* aide);
    virtual ~ViewCommands();
    ViewCommands(const ViewCommands&) = delete;
    ViewCommands& operator=(const ViewCommands&) = delete;

    // Handles one command; true when handled. Without the command-id flag
    // the item id is the command.
    bool ObeyCommand(int32_t itemId, Object* context, bool hasCommandId, int32_t command);
    // Whether ObeyCommand would carry the command out, asked without
    // running anything: false for ids outside the table, for 503 and 533
    // (which go on to the next responder), and for commands whose service
    // is not there (not built yet, or its hook not installed).
    bool HasCommand(int32_t itemId, bool hasCommandId, int32_t command);
    // Ends print-area editing by choosing the pointer tool; true when it
    // did.
    bool LeavePrintAreaMode(Object* context);

    GrafView* GetView() const { return view_; }
    GrafViewAide* GetAide() const { return aide_; }
    DocMan* GetDocument() const;

    // --- Magnification
    virtual void ZoomToTableEntry(Object* context, int32_t itemId);
    virtual void FitPage(Object* context, int32_t itemId);
    virtual void FitAll(Object* context, int32_t itemId);
    virtual void ZoomToSelection();
    // --- Display
    virtual void ToggleKeyline();
    virtual void ToggleFastDisplay();
    virtual void ToggleWebDisplay();
    virtual void ToggleRulers();
    virtual void ToggleTextRulers();
    virtual void ToggleGridDisplay();
    virtual void ToggleSnapToGrid();
    virtual void ToggleSnapToGuides();
    virtual void ToggleSnapToPoints();
    virtual void ToggleLayersShown();
    virtual void ToggleLayersLocked();
    // --- Pages and windows
    virtual void NextPage();
    virtual void PreviousPage();
    // A further window on the view's document (error 52 when its view list
    // is full).
    virtual void NewWindow();
    // The printer choice of the document window's scroll view.
    virtual void ChooseDocumentPrinter();
    // --- Custom views
    virtual void NewCustomView();
    virtual void EditViews();
    // The document's custom units (the units dialog).
    virtual void EditUnits();
    virtual void PreviousCustomView();
    virtual void ChooseCustomView(Object* context, int32_t itemId);
    virtual void ApplyCustomView(std::string_view name);
    // --- Perspective grids
    virtual void ToggleGridShown();
    virtual void DefineGrids();
    virtual void SwapGrids();
    virtual void ChooseGrid(Object* context, int32_t itemId);
    // --- Tools
    virtual void ChooseToolCommand(Object* context, int32_t itemId);
    // --- Selection
    virtual void ToggleLayerOnlySelection();
    virtual void SelectAllOnLayerOrPage();
    virtual void SelectAllOnPage();
    virtual void DeselectCommand();
    // --- Editing, clipboard, points and alignment (EditingCommands.cpp)
    // Cut, copy and paste go to a text box of the active panel when it
    // holds the focus; clear to whatever window of the active panel holds
    // it. Otherwise the view's document runs the builder.
    virtual void CutCommand();
    virtual void CopyCommand();
    virtual void PasteCommand();
    virtual void ClearCommand();
    virtual void PasteInFrontCommand();
    virtual void PasteBehindCommand();
    virtual void PasteInsideCommand();
    // Copy Attributes puts the first selected element (with its fill,
    // stroke and halftone) on the clipboard; Paste Attributes gives the
    // selection the attributes last copied.
    virtual void CopyAttributesCommand();
    virtual void PasteAttributesCommand();
    // 569, 570, 571: the selected points get point type 0, 2, 1.
    virtual void SetPointType(Object* context, int32_t itemId);
    // 572 open, 573 closed: every selected path.
    virtual void SetPathsClosed(Object* context, int32_t itemId);
    // 604 to 609: the selection aligned by the id's pair of choices.
    virtual void AlignSelection(Object* context, int32_t itemId);
    virtual void RepeatAlign();
    virtual void IncreaseStrokeWidth();
    virtual void DecreaseStrokeWidth();
    virtual void TransformAgainCommand();
    virtual void SelectMembersCommand();
    // The envelope commands of the Envelope submenu and of the perspective
    // grid's release items (693 to 699, 797, 798) on the document's
    // selection, when the envelope commands' test says they can act there;
    // 788 deletes the current preset.
    virtual void EnvelopeCommand(int32_t id);
    // The view's own point commands on the document's selected paths: 704
    // closes and 705 opens the unlocked ones, 724 to 726 set point type 0,
    // 2, 1 on the selected points, 727 and 728 retract the first or second
    // control handle of the selected points onto them.
    void ViewPointCommand(int32_t id);
    // Sends the clipboard message to the focused text box of the active
    // panel; true when it took it.
    bool RedirectToPanelText(uint32_t message);
    // --- End of editing, clipboard, points and alignment.
    // --- Path operations: the operation of the Combine menu id on the
    // document's selection, named by the menu item's text; its error is
    // posted with that name.
    virtual void PathOperation(int32_t id);
    // --- Dialogs and documents
    virtual void RasterizeCommand();
    virtual void EditCursorDistance();
    // The links dialog over the placed graphics of the current document.
    virtual void ShowLinksDialog();
    // Export Symbols... (830) and Import Symbols... (829) of the document.
    virtual void ExportSymbols();
    virtual void ImportSymbols();
    // Modify > Symbol > Master Page: the current page's master page opened
    // in its window, or a new master page made from the current page.
    void MasterPageMenuCommand();
    // Modify > Apply Master Page (the only master page, else the one chosen
    // among the document's and the other open documents') and Release
    // Master Page, on the current page; grey when there is nothing to apply
    // or release. Convert to Master Page: the current page becomes a master
    // page with its artwork and guides (grey when it uses one already).
    bool CanApplyMasterPage();
    void ApplyMasterPageCommand();
    bool CanReleaseMasterPage();
    void ReleaseMasterPageCommand();
    bool CanConvertToMasterPage();
    void ConvertToMasterPageCommand();
    virtual void MailDocument();
    virtual void MailAllDocuments();
    virtual void NotImplemented();
    // The trace tool's pending feedback on the active view ends (mode 4).
    virtual void EndTraceFeedback();
    // The draw-mode hook: the view's mode (no redraw when unchanged) and the
    // check marks of 311, 702 and 577.
    virtual void DrawModeChanged(int16_t mode);

private:
    // Carries the command out when run is set; answers whether it has a
    // handler either way.
    bool Dispatch(int32_t id, int32_t itemId, Object* context, bool run);
    void SetMode(int16_t mode);
    void RedrawGrids(Object* first, Object* second);

    GrafView* view_;       // not retained
    GrafViewAide* aide_;   // not retained; may be null
};

// The view whose commands an aide carries out: the aide's manager when it
// is a document view, else the application's "ActiveView" when that view's
// aide is this one. Replaceable for the windows that bind views otherwise.
using AideViewResolver = GrafView* (*)(GrafViewAide* aide);
void SetAideViewResolver(AideViewResolver resolver);
GrafView* ResolveAideView(GrafViewAide* aide);

// The document dialogs the view's commands open, which the panels provide
// and install at start-up (InstallDocumentDialogs): the custom units of the
// document, the definition of its perspective grids (owned by the frame
// window) and the links (owned by the frame window). A command whose dialog
// is not installed does nothing.
struct DocumentDialogHooks {
    void (*editUnits)(DocMan* doc) = nullptr;
    intptr_t (*defineGrids)(DocMan* doc, plat::WindowId parent) = nullptr;
    intptr_t (*showLinks)(plat::WindowId owner) = nullptr;
    // The colour mixer's colour (null while there is none), which Add Mixer
    // Colour adds.
    Object* (*mixerColor)() = nullptr;
    // The symbol files of the document: its symbols exported to a file, or
    // a file's symbols imported into it (owned by the frame window).
    intptr_t (*exportSymbols)(DocMan* doc, plat::WindowId owner) = nullptr;
    intptr_t (*importSymbols)(DocMan* doc, plat::WindowId owner) = nullptr;
    // The current document's output options (command 299).
    intptr_t (*outputOptions)() = nullptr;
    // The document report: its options, then the viewer (command 495).
    intptr_t (*documentReport)() = nullptr;
    // The constrain angle (command 545) and the grid (command 535) of the
    // document.
    intptr_t (*constrain)(DocMan* doc) = nullptr;
    intptr_t (*editGrid)(DocMan* doc) = nullptr;
    // Asks the name of a new custom view (command 664); false (the name
    // empty) when the user cancels and no view is made.
    bool (*askCustomViewName)(DocMan* doc, std::string* name) = nullptr;
    // The guides dialog of the view's document (command 496, and a double
    // click on a guide, which preselects it; guide may be null).
    intptr_t (*editGuides)(GrafView* view, Element* guide) = nullptr;
    // Modify > Brush > New Brush (command 804): a brush made from the
    // current document's selection in the brush editing dialog.
    void (*newBrushFromSelection)() = nullptr;
};
void SetDocumentDialogHooks(const DocumentDialogHooks& hooks);
const DocumentDialogHooks& GetDocumentDialogHooks();

}  // namespace iw
