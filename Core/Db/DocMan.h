#pragma once
// DocMan: the manager of one open document. A board manager whose board is
// the document's own (chained to the application board) and the document
// context of every element of the document. It owns the content (the
// block with its layers and lists), the live selection (OrderList and
// SelectManager), the undo stack, the lists of elements touched by the
// running command, the change record published to the board, the snapping
// state and the transform memory.
//
// Every change goes through it: commands start with DoCommand, elements go
// in and out through the placement operations, block lists change through
// the block-list operations, and the outside world learns of changes
// through board keys set by PublishChanges (at idle, or at once inside
// BeginSyncChangeNotify / EndSyncChangeNotify).
//
// Master pages and symbols are edited as sub-documents; a main document and
// its sub-documents form a family, and most publication goes to the whole
// family (BroadcastValue).

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <string_view>
#include <vector>

#include "Core/Props/DocumentContext.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Layer.h"
#include "Core/Props/VeltoManager.h"

namespace iw {

class AssocTable;
class Block;
class DocumentView;
class IWDoc;
class IWDocHeader;
class MFile;
class PerspectiveGrid;
struct DrawInfo;
class BlackBoard;
class Command;
class CommandStack;
class Element;
class Layer;
class List;
class MList;
class MListIndex;
class MName;
class MQuickDict;
class MultiCmd;
class OrderList;
class PageElem;
class SelectManager;
class Watcher;
struct SelectionRequest;
struct SelectionSummary;

// Stale bit 0: the selection snapshot and summary must be recomputed.
inline constexpr uint16_t kStaleSelection = 0x1;
// Mode of a command run.
inline constexpr int32_t kRunDo = 0;
inline constexpr int32_t kRunRedo = 1;
inline constexpr int32_t kRunUndo = 2;
// The preference "UndoCount" when it is not registered.
inline constexpr uint16_t kDefaultUndoCount = 10;
// Passes of the drain loops per initially queued element.
inline constexpr int32_t kDrainPassesPerElement = 50;
// Block lists refuse insertion at this many entries.
inline constexpr int32_t kBlockListLimit = 1000;

// What changed since the last publication; null (zero) entries are not
// pending. Objects are retained.
struct DocChangeRecord {
    bool flagsChanged = false;
    OPtr<MList> changedColors;
    OPtr<Object> colorList;
    OPtr<Object> alterStatus;
    OPtr<Object> currentLayer;
    OPtr<Object> changedLayer;
    OPtr<Object> layerList;
    OPtr<Object> selection;
    OPtr<Object> changedStyle;
    OPtr<Object> styleList;
    OPtr<Object> units;
    OPtr<Object> dashPatterns;
    OPtr<Object> arrowheads;
};

// The block list an operation works on.
enum class BlockListKind : uint8_t { kColors, kLayers, kStyles, kDashPatterns, kArrowheads, kOther };

class DocMan : public VeltoManager, public DocumentContext {
    IW_OBJECT_CLASS(DocMan, classid::kDocMan)
public:
    // A usable document: created (command stack of "UndoCount" commands)
    // and opened on new content (a block with one visible foreground layer
    // as the default layer), its board under the application's board, its
    // selection objects made. It counts among the application's open
    // documents until it goes away.
    DocMan();
    ~DocMan() override;
    DocMan(const DocMan&) = delete;

    // A new document on the heap (retained by the caller), optionally the
    // sub-document of main (master page or symbol editing).
    static DocMan* Create(DocMan* main = nullptr);

    int32_t GetAideClassId() override { return 99; }
    void Activate() override;
    void Deactivate() override;
    void OnSelector8(Object* key, Object* value) override;

    // --- Content
    // The block (null before opening). With a block given, replaces it.
    Block* AccessBlock() const { return block_; }
    void ReplaceBlock(Block* block);
    Layer* GetDefaultLayer() const;
    BlackBoard* GetDocBoard() const { return GetBoard(); }

    // --- DocumentContext
    Object* GetDefaultContainer() override;
    MList* GetLayers() override;
    void GetBounds(FixedRect* out) const override { *out = bounds_; }
    void SetBounds(const FixedRect& bounds) { bounds_ = bounds; }
    // The bounds become the union of the page rectangles, grown on both
    // sides of each axis by half the difference to the width and height
    // (halves truncated towards zero): the pages sit centred in an area of
    // that size. Without pages the bounds stay.
    void SetDocumentBounds(Fixed width, Fixed height);
    // Sets the bounds to the full document area.
    void ResetDirtyRect();
    Layer* GetGuidesLayer() override;
    bool IsSubDocument() const override { return mainDoc_ != nullptr; }

    // --- Family
    DocMan* GetMainDocMan() { return mainDoc_ ? mainDoc_ : this; }
    MList* GetSubDocuments() const { return subDocs_; }
    void AddSubDocument(DocMan* document);
    // The main document is being destroyed: a sub-document lets go of what
    // it keeps in the shared content (nothing by default).
    virtual void MainDocumentGoing() {}
    void RemoveSubDocument(DocMan* document);
    // A document-wide change begins (true) or ends (false): passed to
    // every other document of the family; symbol sub-documents refresh
    // their undo state at the end.
    virtual void BroadcastToOthers(bool begin, Command* command);
    // How often BroadcastToOthers reached this document (begin, end).
    int32_t GlobalChangeBegins() const { return globalBegins_; }
    int32_t GlobalChangeEnds() const { return globalEnds_; }

    // --- Board values
    using VeltoManager::GetValue;
    using VeltoManager::SetValue;
    // The value of the key through the board chain; null for a key nobody
    // declares.
    Object* GetValue(std::string_view key) const;
    Object* FindValue(std::string_view key) const { return GetValue(key); }
    // Sets the key where it is declared; a key nobody declares is declared
    // on this document's board.
    void SetValue(std::string_view key, Object* value);
    // Sets the key on every document of the family: sub-documents first,
    // the main document last.
    void BroadcastValue(Object* key, Object* value);
    void BroadcastValue(std::string_view key, Object* value);
    // For every (key, value) of the dictionary: the key's current value is
    // recorded, then the new value set; the dictionary of previous values
    // (null for an empty or missing dictionary).
    MQuickDict* SwapValues(MQuickDict* values);
    // The document's named settings ("PrintAreaInfo", "LastDocViewScale"
    // ...): null for a key never set.
    Object* GetDocPropValue(std::string_view key) const;
    void SetDocPropValue(std::string_view key, Object* value);
    // The current attribute values ("CurrentLayer", "CurrentStyle" ...).
    void SetCurrent(std::string_view key, Object* value);

    // --- Command cycle
    // Runs a new command: global commands are wrapped and run on the main
    // document; an undoable command is pushed first. Answers 1 when a
    // command was run, 0 for null.
    int32_t DoCommand(Command* command);
    // Runs the command in mode 0 (do), 1 (redo) or 2 (undo).
    virtual void RunCommand(Command* command, int32_t mode);
    virtual Command* UndoCommand();
    virtual Command* RedoCommand();
    // Offers the command to the top of the stack first (typing).
    void DoMergingCommand(Command* command);
    void AfterCommand(bool merging);
    void PublishUndoState();
    // The document's own stack; a sub-document that shares its main
    // document's (SetMainDocument) has none and answers the main one's.
    CommandStack* GetCommandStack() const {
        return commandStack_ || !mainDoc_ ? commandStack_ : mainDoc_->GetCommandStack();
    }
    // Drains the dependency queue and the touched list and, with reselect,
    // refreshes the selection snapshot.
    void UpdateAfterChange(bool reselect, bool views);
    void SetBuildingMultiCmd(MultiCmd* command);
    MultiCmd* GetBuildingMultiCmd() const { return building_; }
    bool IsRunningCommand() const { return touched_ != nullptr; }
    // Starts (on) or ends the record of the elements the running command
    // touches; RunCommand brackets every run with it, and code that runs a
    // command outside the stack (a nested family document) does the same.
    void SetCommandRunning(bool on);

    // --- Change publication
    DocChangeRecord& Changes() { return changes_; }
    void NotifyChanges(bool force);
    void PublishChanges(bool all);

    // --- Modified state
    bool IsModified();
    void SetModified(bool on);
    void MarkSaved();
    void CountDone();
    void CountRedone();
    void CountUndone();
    void UpdateModified(bool force);
    // Saves the document into its file (DocManFiles.cpp): a document whose
    // file is not the one it was read from, or that cannot be written
    // there, goes through Save As, and so does one whose writer fails (the
    // old file stays). A test may install a hook that takes the save over.
    // False when not saved; a save marks the document saved.
    bool Save();
    using SaveHook = bool (*)(DocMan* doc);
    static void SetSaveHookForTesting(SaveHook hook);

    // --- Selection
    OrderList* GetOrderList() const { return orderList_; }
    SelectManager* GetSelectManager() const { return selectManager_; }
    // The selection snapshot (also "Selection").
    List* GetSelection() const { return selection_; }
    // The list becomes the selection (null: nothing selected); with reset
    // the transform memory is reset.
    void SetSelection(MList* list, bool reset);
    // Selects every selectable element of the visible, unlocked ordinary
    // layers (or nothing); true when the selection changed.
    bool SelectAllOrNone(bool select);
    // Selects what Select All would take that is not selected now, letting
    // go of what was; a selection change like SelectAllOrNone, never an
    // undo step. True when the selection changed.
    bool InvertSelection();
    // The selection summary must be recomputed at the next publication.
    void MarkSelectionStale(bool on);
    // Replaces the snapshot by the order list's selection; with publish the
    // change is published as "Selection".
    void SnapshotSelection(bool rebuild, bool publish);
    void UpdateSelection(bool reselect);
    uint16_t GetStaleBits() const { return staleBits_; }
    // A copy of the selection summary (its references counted).
    void GetSelectionInfo(SelectionSummary* out);
    bool SelectionChanged() const { return selectionChanged_; }

    // --- Placement operations
    // The element and every element inside it that names no document
    // context name this one, in a master page's document only.
    void AdoptUnowned(Element* element);
    // Numbers the new subtree, tells it it enters the document, puts it in
    // (a layer into the layer list), then notes, dirties and announces it as
    // asked. In a master page's document an element that names no document
    // (as the tools make them) becomes the master page's first, so that it
    // is master artwork the pages show.
    void InsertElement(Element* element, Element* parent, int16_t index, bool dirty = true, bool unused = false,
                       bool notify = true, bool note = true);
    void InsertElementInto(Element* element, Element* container, int16_t index);
    // Takes the element out (announced first when notify is set); its former
    // index, 0x7fff for an element without parent.
    int16_t RemoveElement(Element* element, bool dirty, bool notify);
    void MoveElement(Element* element, Element* parent, int16_t index);
    void MoveElementQuiet(Element* element, Element* parent, int16_t index, bool note);
    void ReplaceElement(Element* oldElement, Element* newElement, bool dirty, bool note);
    void ElementChanged(Element* element, int32_t flags, bool dirty);
    // The element keeps its place and identity and takes the replacement's
    // contents. Modes 0, 1 and 5+ dirty, 2 and 3 note, 4 does neither.
    void ExchangeElement(Element* element, Element* replacement, bool invalidate, int32_t mode, int32_t bits);
    void ExchangeContents(Element* container, Element* other, int32_t unused, bool invalidate);
    bool InvalidateDifference(Element* a, Element* b);
    // Records the element as touched by the running command (once: only when
    // not there yet), else on the compound command being built.
    void NoteAffected(Element* element, int32_t once);
    // Marks the bits in the element's dependency record and queues it once;
    // false while dependency updating is off.
    bool QueueRedraw(Element* element, int32_t bits);
    void SetRedrawQueueOn(bool on) { redrawOn_ = on; }
    void NumberElements();
    // The dependency table ("AssocTable").
    AssocTable* GetAssocTable();

    // --- Block lists
    BlockListKind KindOfList(const MList* list) const;
    // Inserts the object (or each entry of an MList, in order) at the index
    // (0x7fff: the end); -108 when the list holds 1000 entries or more.
    void AddToBlockList(MList* list, Object* object, int16_t index);
    // Removes the object (or each entry of an MList); the former index.
    int16_t RemoveFromBlockList(MList* list, Object* object);
    void MoveInBlockList(MList* list, int16_t from, int16_t to);
    void ReplaceInBlockList(MList* list, Object* oldObject, Object* newObject);
    void AddChangedColor(Object* color);
    void RefreshStyleList();
    void RefreshDashPatterns();
    void RefreshArrowheads();
    void RenameObject(Object* object, Object* name);
    void SetItemChange(Object* object);

    // --- Layer state
    void SetLayersVisible(Layer* layer, bool visible);
    void SetLayersLocked(Layer* layer, bool locked);
    void SetLayersKeyline(Layer* layer, bool keyline);
    void SetElementsLocked(Object* elements, bool locked);
    // Every layer whose pending-change mark is set (the layers panel sets it
    // when it switches the layer's visibility), from the top down, loses the
    // mark and reports its members changed with their areas; when any had
    // it, the selection is brought in line between "CmdBegin" and "CmdEnd"
    // and the document counts as modified.
    void FlushLayerChanges();

    // --- Watchers (the "Watchers" list, from its end to its start; only
    // entries that are Watchers are told)
    // Delivers a notice by code: 2 and 3 before and after a structure change
    // (the object is the command), 14 and 15, 18 inserted, 19 about to be
    // removed; other codes tell nobody.
    void NotifyWatchers(int32_t code, Object* object);
    void TellWatchers(int32_t selectorCode, Element* element) { NotifyWatchers(selectorCode, element); }
    // The six hooks, in the Watcher's slot order.
    void TellWatchersCopyBegin(Object* object);
    void TellWatchersPasted(Object* pasted, Object* target, bool flag);
    void TellWatchersElementCopied(Element* element, Element* copy);
    void ReportCopy(Element* element, Element* copy) { TellWatchersElementCopied(element, copy); }
    void TellWatchersCopiesMade(Object* copies, Object* elements);
    void NotifyWatchersChanged(Element* element, int32_t flags);
    // Hook 6, then the selection snapshot is rebuilt and published.
    void TellWatchersCopyDone(Object* object);
    // A paste's source element and its copy, with the paste's watcher
    // argument.
    void TellWatchersElementPasted(Element* source, Element* copy, Object* argument);

    // --- Transform memory
    bool GetTransformMemory(TransformRecord* accumulated, TransformRecord* last) const;
    void SetTransformMemory(const TransformRecord& accumulated, const TransformRecord& last);
    void SetAccumulateTransform(bool on) { accumulate_ = on; }
    void RecordTransform(const TransformRecord& transform, bool reset);

    // --- Snapping and view state kept for tools
    FixedPoint GetLastSnapPoint() const { return lastSnap_; }
    void SetLastSnapPoint(FixedPoint point) { lastSnap_ = point; }
    // Moves the point onto a guide, page edge, element point or the grid as
    // the flags and the snap switches allow; the candidate snap kind (0 none,
    // 1 grid, 2 horizontal, 3 vertical, 4 point, 5 other guide).
    int32_t SnapPoint(FixedPoint* point, Fixed pixelSize, int32_t flags);
    int32_t GetSnapKind() const { return snapKind_; }
    int32_t GetCandidateSnapKind() const { return candidateSnapKind_; }
    bool IsSameSnap() const { return sameSnap_; }
    // Reading: the reference point (the selection's centre when unset);
    // writing stores a point other than (0, 0).
    FixedPoint AccessSnapState(FixedPoint* point, bool read);
    // The five view flags ("ViewKeylineFlag" ...), per view or as the
    // document's defaults.
    bool GetViewFlag(DocumentView* view, int32_t index);
    void SetViewFlag(DocumentView* view, int32_t index, bool value);
    void ToggleViewFlag(DocumentView* view, int32_t index);
    void SetDrawGrid(bool on);
    void SetDrawGridOnFamily(bool on);
    void SetCurrentOnFamily(std::string_view key, Object* value);
    // The print area ("PrintAreaInfo"): reading gives zeros without record;
    // writing stores a new record.
    void GetPrintArea(FixedRect* rect, bool read);
    void AccessPrintAreaPairA(FixedPoint* pair, bool read);
    void AccessPrintAreaPairB(FixedPoint* pair, bool read);
    void AccessPrintAreaPairC(FixedPoint* pair, bool read);
    void ApplyPrintArea();
    bool PrintAreaToolActive();
    // Perspective grids: the active one when shown (else null), whether
    // they are shown, and showing them.
    PerspectiveGrid* GetActivePerspectiveGrid();
    bool PerspectiveGridShown();
    void ShowPerspectiveGrid(bool show);
    void ShowPerspectiveGridsOnFamily(bool show);
    // The master pages of the symbol library, sorted by name.
    void CollectMasterPages(MList* out);
    // The page records of the document (header tag 24457); null without.
    // A sub-document answers its own.
    virtual MList* GetPageList();
    // The page element that stands for the page record on the first pages
    // layer (later pages layers are not searched); null when none.
    virtual PageElem* FindPageElem(Object* page);
    // -- pages: page elements on opening
    // Mirrors every page record on the pages layer (visible and locked) by
    // a new page element, and puts every page's guide group (made when it
    // has none) on the guides layer in place of the layer's first element;
    // pages without an element number get one. Nothing without a pages and
    // a guides layer.
    void BuildPageElements();
    // -- end pages
    void SetCurrentPageAt(FixedPoint point);

    // --- Selection operations
    // Mode 0 replaces, 1 adds the current selection to the list, 2 takes
    // the current selection minus the list.
    void ReplaceSelection(MList* list, int32_t mode);
    void SetSelectionElement(Element* element, bool reset);
    void InvalidateRect(const FixedRect& rect);
    void ClearSelectionBounds();
    void ResetChangedSelection(int32_t mode);
    List* GetChangedSelection() const { return changedSelection_; }
    void HideSelection();
    void ShowHiddenElements();
    bool HasHiddenElements() const { return hiddenElements_; }
    void SelectGroupMembers();
    void SelectEnclosingGroups();
    void SelectOnCurrentPage(int32_t mode);
    void SelectOnPage(int32_t mode);
    // The elements on the page's bleed rectangle (hidden ones dropped).
    List* PageElements(Object* page);
    // Selection by rectangle (the marquee and the region tools): with
    // selectedOnly the selected elements are tested, last to first, and the
    // first non-zero select test answers (its element in request.element);
    // otherwise every element of this document on the unlocked, visible
    // ordinary layers whose box meets the rectangle is tested and the ones
    // the tests select join the selection and the changed-selection list.
    // Answers the last non-zero test answer. Errors of a test propagate,
    // keeping what was selected before them.
    int32_t SelectInRect(SelectionRequest& request);
    // One element tested with the request; a change of its selection is
    // recorded (and the order list rebuilt from the changed list when it
    // is selected). Answers the test's answer.
    int32_t SelectElementInRect(SelectionRequest& request);
    // The selection put into paint order (OrderList::Rebuild).
    bool RebuildSelection(MList* dropped = nullptr);
    // The selection split around the child index of container (or the
    // layer at index without one), as OrderList::SelectRange: new lists,
    // the caller holds them; both null without an order list.
    void SelectAndReport(Element* container, int16_t index, List** lower, List** upper);
    // The marquee's hit test, and the top-level and deep hit tests of the
    // visible, unlocked layers (new lists, top layer first; null without an
    // order list).
    List* HitTest(const FixedRect& rect, bool contain, bool groupMode, bool includeUnselectable, MList* exclusions);
    List* HitTestTop(const FixedRect& rect, bool contain, bool groupMode);
    List* HitTestDeep(const FixedRect& rect, bool contain, bool groupMode);
    // The element under the point (pick distance in pixels).
    Element* PickAt(int16_t mode, Fixed x, Fixed y, bool preferBelow, bool searchSelection, bool substitute);
    Element* FindNearPoint(Fixed x, Fixed y, bool selectionOnly);
    Fixed GetPickDistance() const { return pickDistance_ * kFixedOne; }

    // --- Drawing in views
    void DrawRects(DocumentView* view, const FixedRect* rects, int32_t count, DrawInfo& info);
    void DrawOffscreen(DocumentView* view, DrawInfo& info);
    void DrawSelectionMarks(DocumentView* view, const FixedRect* rects, int32_t count, FixedRect* out, DrawInfo& info);
    void DrawHandlesBox(DocumentView* view, FixedRect* out, DrawInfo& info);
    void DrawChangedSelection(DocumentView* view, DrawInfo& info);
    // The pasteboard's surround; a master page's document adds its page.
    virtual void DrawBackground(DocumentView* view, bool mask, DrawInfo* info = nullptr);
    // After a change, every view of "DocViewList" learns what to redraw: its
    // document's order list decides (OrderList::ViewChanged); a non-empty
    // redraw area sets the view's "ViewClipUpdateFlag", a top update its
    // "ViewTopUpdateFlag", a pending selection of this document its
    // "ViewSelectUpdateFlag".
    void UpdateViewFlags(bool selectionPending);
    void SetPreviewMode(bool on);
    bool NeedsRedraw() const;
    bool ViewNeedsRedraw(DocumentView* view) const;
    static bool IsDrawing();
    void ResetViewUpdateFlags();
    void PrepareAllViews();
    int32_t GetDrawingWord() const { return drawingWord_; }
    bool GetHandlesMode() const { return handlesMode_; }
    void SetHandlesMode(bool on) { handlesMode_ = on; }
    // --- Transform handles (the handle tool's frame around the selection)
    // Whether the document shows them (the handles mode).
    bool HasTransformHandles() const { return handlesMode_; }
    // Turns them on or off; off also ends the pointer tool's hovering in
    // the mode.
    void SetTransformHandles(bool on);
    // Draws the frame, the eight handles and the centre marker 11 device
    // pixels outside the selection's box (12 in a buffered view), inverted
    // in an unbuffered view so that drawing twice erases them; the view's
    // selection drawing calls it with the marks (DrawSelectionMarks).
    void DrawTransformHandles(DocumentView* view, FixedRect* out, DrawInfo& info);
    // The centre the handles transform about: read, the stored centre (the
    // selection's bounds centre while none is stored); write, stores a
    // point other than (0, 0).
    FixedPoint AccessTransformCenter(FixedPoint* point, bool read) { return AccessSnapState(point, read); }
    // The view of the board key "ActiveView" when it is a document view.
    DocumentView* GetActiveGrafView() const;
    // A sub-document that edits a master page (pasteboard grey, first page
    // white): set by MasterPageDocMan.
    bool IsMasterPageDocument() const { return masterPage_; }
    void SetMasterPageDocument(bool on) { masterPage_ = on; }
    // The document header: the root of "Document", else one of the
    // document's own made on first use.
    IWDocHeader* GetHeader();
    // The grid numerator and denominator (header tags 24492, 24500).
    void GetGridSpacing(Fixed* numerator, Fixed* denominator);
    // The switch bits of header tag 24411.
    int32_t GetSnapSwitches();
    bool GetPreview() const { return preview_; }
    void SetPreview(bool on) { preview_ = on; }

    // --- Windows
    // "WindowList" on the board chain.
    MList* GetWindowList() const;
    // Appends (removes) the window and sets "WindowList" again.
    void AddWindow(Object* window);
    void RemoveWindow(Object* window);
    // The main document's list of sub-document edit windows: added once,
    // removed, and asked to close from the last to the first.
    void AddEditWindow(Object* window);
    void RemoveEditWindow(Object* window);
    void CloseEditWindows();
    MList* GetEditWindows() const { return editWindows_; }

    // Closes the document: leaves "DocList", drops the command stack, clears
    // "DocMan" (which may destroy a document no one else holds).
    virtual void Close();
    bool IsClosed() const { return closed_; }
    // Opened without a window of its own (a plug-in's hidden document): it
    // has no windows to close, and closing it closes the document.
    bool IsHeadless() const { return headless_; }
    void SetHeadless(bool on) { headless_ = on; }

    // --- Document files (DocManFiles.cpp)
    // The file binding ("Document"), or null.
    IWDoc* GetBinding() const;
    // Save As with the given file (a copy of it is used), or with the Save
    // As dialog when null; true when the document is now bound to the
    // written file.
    // With a format, the copy is written in it (a native one rebinds the
    // document; another one writes an exported copy).
    bool SaveAs(MFile* file, MName* format = nullptr);
    bool SaveAsDefault() { return SaveAs(nullptr); }
    // The Export command (mode of the dialog); true when the document was
    // saved in its own format by it.
    bool Export(int32_t mode);
    // Writes the page records from index first onward, one per file of the
    // list, as copies of the type.
    void ExportPages(int32_t first, MList* files, MName* type);
    bool PageHasSelection(Object* page);
    // Writes a copy of the binding with the file and type; the document's
    // own binding does not change.
    void WriteCopy(MFile* file, MName* type, Object* page);
    // Writes the binding's file: 49 when another open document uses it, 51
    // for a format refused over the document's own open file, 38 when it
    // cannot be written; the writers write a temporary file that then
    // replaces the file. Errors leave the file as it was.
    void WriteDocument(IWDoc* binding, Object* page, MFile* currentFile);
    // Reads the document's file again into this document, keeping its
    // windows, after the user confirms.
    void Revert();
    // The title of a window of the document on the file (the display name
    // and "*" when the family has changes), and setting it.
    virtual std::string TitleForFile(MFile* file);
    virtual void SetTitleFromFile(Object* window, MFile* file);
    void AppendModifiedMark(std::string* title);
    // Stores the view of the document (OwnGrafView) in the header: scale,
    // centre and the view flags as the document defaults; nothing without
    // such a view.
    void SaveViewState();
    // The view whose state a save records: the application's active view
    // when it shows this document, else the first of the document's own
    // views in "DocViewList"; null when the document has no window.
    DocumentView* OwnGrafView() const;
    void GetFileName(std::string* out);
    // The aide of the document files' dialogs and questions (class 99).
    Object* CreateAide() override;
    // The binding's content becomes the document's: the block and its
    // lists, "Document", "PageList" and "CurrentPage".
    void TakeContent(IWDoc* binding);
    // After the content was read: a document whose linked files were found
    // at other places, or whose missing fonts were replaced in its text,
    // while it was read counts as changed, since its file still names the
    // old places and fonts until it is saved.
    void MarkChangedByReadCheck();

protected:
    // Makes this document a sub-document of main (before it is used): it
    // shares the main document's command stack.
    void SetMainDocument(DocMan* main);
    // A sub-document with a command stack of its own (a symbol's editing
    // document): the stack replaces the shared one (null: shared again).
    void SetOwnCommandStack(CommandStack* stack);
    void MarkClosed() { closed_ = true; }
    // A sub-document closed with its window and shown again is open again.
    void MarkOpen() { closed_ = false; }
    bool SaveDocument();

public:
    // The records of the running command, for tests and tools.
    std::vector<Element*> Affected() const;
    MList* GetDependencyQueue() const { return depQueue_; }

private:
    // Runs a change of the order list's selection as every selection
    // command does: the transform memory is reset, the views take the old
    // marks off before and draw the new ones after, and a change is
    // published. The change's answer: whether the selection changed.
    bool ChangeSelection(bool (*change)(OrderList& list, bool flag), bool flag);
    void CreateDocument(DocMan* main);
    void CreateDocBoard();
    void DeclareKey(std::string_view key, Object* value);
    void InvalidateElement(Element* element);
    void NoteChanged(Element* element);
    void InvalidateParentContainer(Element* element);
    void NumberSubtree(Element* element);
    void PutInPlace(Element* element, Element* parent, int16_t index);
    void RecomputeForeground();
    void PendList(BlockListKind kind);
    void SetLayerPending(Layer* layer, bool single);
    Layer* FindPagesLayer() const;
    void DrainQueue(MList*& queue, bool touched);
    void RunSelectionChange(bool removed);
    // The value hook's page steps: a changed page list or current page, and
    // the unit handler of a new current page.
    void PageItemChanged(Object* item);
    void RebuildUnits(Object* page);
    // Calls the function for every Watcher of "Watchers", from the last to
    // the first (each held for the call).
    void ForEachWatcher(const std::function<void(Watcher*)>& fn);

    DocChangeRecord changes_;
    TransformRecord accumulated_;
    TransformRecord last_;
    FixedRect bounds_;
    FixedPoint lastSnap_{0, 0};
    FixedPoint candidateSnap_{0, 0};
    FixedPoint referencePoint_{0, 0};
    MList* editWindows_ = nullptr;    // retained
    MList* subDocs_ = nullptr;        // retained
    DocMan* mainDoc_ = nullptr;       // not retained: the main document holds its sub-documents
    Block* block_ = nullptr;          // retained
    OrderList* orderList_ = nullptr;  // retained
    SelectManager* selectManager_ = nullptr;  // retained
    CommandStack* commandStack_ = nullptr;    // retained; none in a sub-document sharing its main's
    MList* depQueue_ = nullptr;       // retained
    // Which elements depQueue_ holds (queueing a change does not walk it).
    std::unique_ptr<MListIndex> depIndex_;
    MList* touched_ = nullptr;        // retained while a command runs
    // Set while a command is undone: the elements it puts back are the ones
    // the document held before, numbered or not, so none is numbered anew.
    bool numberingHeld_ = false;
    List* selection_ = nullptr;       // retained
    List* changedSelection_ = nullptr;  // retained
    MultiCmd* building_ = nullptr;    // retained
    OPtr<MQuickDict> docProps_;       // the named settings
    int32_t drawingWord_ = 0;
    // The start and end of a drawing pass: the interrupted pass's progress
    // moves into the info as the previous one, and an interrupted pass
    // leaves its progress (at least 1) for the next.
    void BeginDrawingPass(DrawInfo& info);
    void EndDrawingPass(const DrawInfo* info, bool interrupted);
    uint16_t staleBits_ = 0;
    int16_t snapKind_ = -1;
    int16_t candidateSnapKind_ = 0;
    int16_t snapDistance_ = 3;
    int16_t pickDistance_ = 3;
    bool drawing_ = false;
    bool selectionChanged_ = false;
    bool accumulate_ = false;
    bool sameSnap_ = false;
    bool snapSounds_ = false;
    bool snapSoundsOnMouseUp_ = false;
    bool hiddenElements_ = false;
    OPtr<Object> ownHeader_;
    MList* watchers_ = nullptr;       // retained: the "Watchers" list made with the board
    bool masterPage_ = false;
    bool handlesMode_ = false;
    bool headless_ = false;
    bool preview_ = false;
    bool redrawOn_ = true;
    bool closed_ = false;
    int32_t globalBegins_ = 0;
    int32_t globalEnds_ = 0;
};

// A request of DocMan::SelectInRect: the select-test kind (4 and 8 also
// let go of selected elements that are neither paths nor clip groups; 7
// and 8 test by overlap, the others by containment), the rectangle in page
// coordinates, the tolerance handed to each test, the flag word handed to
// each test as its option word (bit kEnterGroups: members at any depth are
// tested, else the layers' own elements), whether only the selection is
// tested, and the element whose test answered (out).
struct SelectionRequest {
    static constexpr int32_t kEnterGroups = 0x4;
    Element* element = nullptr;
    int16_t kind = 5;
    FixedRect rect{};
    Fixed tolerance = 0;
    int32_t flags = 0;
    bool selectedOnly = false;
};

// The document of any manager through its board key "DocMan", or null.
DocMan* DocManFromManager(VeltoManager* manager);

// The current document context (GetCurrentDocContext); when it is a
// document manager, that of the document's main document, so that work
// begun in a master-page or symbol window makes its objects for the
// document they are stored in. Null when no context is current.
DocumentContext* GetCurrentMainContext();

// The bounds (kind 0 geometric, 1 with the visual overhang) of the elements
// of a selection together with what their transform handles must enclose:
// the handle points of an oval that clips a clipping group, and the whole
// text element a selected path of a text lies in.
void SelectionBoundsWithCentres(List* list, int16_t kind, FixedRect* out);
// The bounds the transform handles frame: the selection's box with what its
// handles must enclose.
void GetTransformBounds(List* list, FixedRect* out);

// The counter that makes NotifyChanges publish at once; End never goes
// below zero.
void BeginSyncChangeNotify();
void EndSyncChangeNotify();
int32_t SyncChangeNotifyCount();
// Publishes every queued document in queue order (at idle). While any
// document waits, a timer keeps the event loop waking for the idle pass.
void FlushPendingDocChanges();
// Takes a document out of the queue (a reverted or destroyed document).
void ForgetPendingDocChanges(DocMan* doc);
int32_t PendingDocChangeCount();

// Two upper-case hexadecimal digits per byte, high digit first; the end of
// the output.
char* HexEncodeBytes(const uint8_t* bytes, int32_t count, char* out);

// The interned name of item n of the command-name list 20100.
MName* CommandName(int32_t item);

// Walks a family: the sub-documents of the main document in list order,
// then the main document, then null.
class DocManIterator {
public:
    explicit DocManIterator(DocMan* doc);
    DocMan* Next();

private:
    DocMan* main_;
    int32_t index_ = 0;
    bool mainDone_ = false;
};

}  // namespace iw
