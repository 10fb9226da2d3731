#pragma once
// The layers panel. LayerMgr (class 192) is its model side: a document
// panel that shows the current document's layer list top layer first, and
// turns new, duplicate, rename, reorder, remove, merge, move-selection,
// show, lock and keyline changes into document operations or undoable
// commands. LayerMgrAide (193) is its window side: sheet 20531 in the
// panel groups, its list view (control 204) painting each row with the
// state icons, the layer's colour and its name, the clicks and drags on the
// row's columns, in-place renaming and the panel menu (20531) and the row
// context menu (20532).
//
// Rows: row r of a list of n layers (bottom to top) shows list index
// n - r - 1. The pages layer is the separator bar; neither it nor the
// guides layer can be renamed, removed, coloured or made current.

#include <cstdint>
#include <string>

#include "Win/Framework/DocPanel.h"
#include "Win/Panels/ListView.h"

namespace iw {

class DocMan;
class Layer;
class MList;

inline constexpr int32_t kLayersSheet = 20531;
inline constexpr int32_t kLayersContextMenu = 20532;
inline constexpr uint32_t kLayersMenuButton = 201, kLayersListItem = 204;
// Panel commands.
inline constexpr uint32_t kLayerNewCommand = 205, kLayerDuplicateCommand = 206, kLayerRemoveCommand = 207,
                          kLayerShowAllCommand = 208, kLayerHideAllCommand = 209, kLayerMergeSelectedCommand = 211,
                          kLayerMergeForegroundCommand = 212, kLayerContextMoveCommand = 213,
                          kLayerMoveSelectionCommand = 214;
// Undo names of the layer commands (command-name list 20100).
inline constexpr int32_t kUndoMoveLayer = 59, kUndoRenameLayer = 60, kUndoRemoveLayer = 61,
                         kUndoDuplicateLayer = 62, kUndoNewLayer = 63, kUndoMoveToLayer = 19,
                         kUndoMergeLayers = 104, kUndoMakeGuides = 16;
// Row columns, in list coordinates from the row's left edge.
inline constexpr int32_t kLayerVisibleColumn = 1, kLayerKeylineColumn = 12, kLayerLockColumn = 24,
                         kLayerSwatchColumn = 36, kLayerNameColumn = 50;
// Row element flags.
inline constexpr uint16_t kLayerRowRename = 1, kLayerRowCurrent = 2, kLayerRowDrag = 4, kLayerRowRemove = 8;

class LayerMgrAide;

class Element;
class Layer;
class MasterPageDocMan;

// The least form of a master page's instance tracker: an element of the
// master page's document standing on the layer joins the layer's artwork
// of that master page (its layer symbol, made when missing), in layer
// order, so that the pages using the master page show it.
void TrackMasterPageLayerElement(MasterPageDocMan* master, Layer* layer, Element* element);

class LayerMgr : public DocPanel, public ListPanelSlots {
    IW_OBJECT_CLASS(LayerMgr, classid::kLayerMgr)
public:
    LayerMgr() = default;
    ~LayerMgr() override;

    void Notify(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return classid::kLayerMgrAide; }
    Object* CreateAide() override;
    // The aide, made on the first call; a new aide is filled at once.
    Object* GetAide() override;
    void AttachDocument() override;

    // ---- the list-panel slots (rows, not list indexes)
    void DuplicateItem() override;
    void NewItem() override;
    void MoveItem(int32_t fromRow, int32_t toRow) override;
    void RemoveItems(MList* layers) override;
    void RenameItem(int32_t row, const std::string& text) override;
    void SelectItem(int32_t row) override;
    void SetPendingItem(Object* layer) override;
    // Gives a normal layer the colour (a Color6) as its "LayerEditColor".
    void SetLayerColor(int32_t row, Object* color);

    void SetLayerVisible(int32_t row, bool visible, bool immediate);
    void SetLayerKeyline(int32_t row, bool keyline, bool immediate);
    void SetLayerLocked(int32_t row, bool locked, bool immediate);
    void ShowAll();
    void HideAll();
    // The selection onto the layer (null: the current layer) as one
    // command, unless the first selected object is a page.
    void MoveSelectionToLayer(Layer* layer);
    void SelectElementsOfSelectedLayers();
    // Folds the listed layers (ordered from the top down) into the target.
    void MergeLayers(MList* layers, Layer* target);
    void Refill();
    void Fill(MList* layers);
    bool IsCurrentLayer(Object* layer);
    Layer* FindLayerNamed(Object* name);
    std::string MakeCopyName(Layer* layer);
    std::string MakeNewLayerName();
    void PrepareDuplicatedLayer(Layer* copy);

    MList* GetLayerList();
    int32_t RowOfLayer(Object* layer);
    Layer* LayerAtRow(int32_t row);
    Layer* GetPendingLayer() const { return pending_; }
    DocMan* GetDocument();
    LayerMgrAide* GetLayerAide();

private:
    void InsertLayer(Layer* layer, int32_t undoName);
    Layer* pending_ = nullptr;  // retained
};

LayerMgr* NewLayerMgr();

class LayerMgrAide : public ListPanelAide, public LayerRowTracking {
    IW_OBJECT_CLASS(LayerMgrAide, classid::kLayerMgrAide)
public:
    LayerMgrAide() = default;
    ~LayerMgrAide() override;

    // The base initialisation, then sheet 20531 in its panel group.
    VeltoAide* InitAide(int32_t classId) override;
    void Enable(bool flag) override;

    void AddRow(Object* layer, int32_t index) override;
    void DrawRow(int32_t index, int32_t mode) override;
    bool RowEvent(int32_t row, int32_t event, int32_t x, int32_t y) override;
    void DropOnRow(int32_t row, int32_t x, int32_t y, Object* object) override;
    void RemoveCurrentRow() override;
    void DragRowOut(int32_t row) override;
    void ActivateRow(int32_t row) override;
    void UpdateMenus() override;
    void MarkCurrentRow(int32_t row, bool pending) override;

    int32_t AskRemoveWithContents();
    void ClearSelection();
    void ReselectCurrent(int32_t row);
    void SelectRow(int32_t row);
    void ShowSelectedLayers(MList* layers);
    bool IsRowSelected(int32_t row) const;
    // Redraws the row of the layer that stops being current, without the
    // current-layer marker.
    void RedrawWithoutMarker(int32_t row);

    // Toggle tracking along a column while the button is held.
    void TrackLayerRow(ListView* view, int32_t row) override;
    void FinishLayerRowTracking(ListView* view) override;
    bool IsTracking() const;

    // The panel's commands (the sheet's Command ids).
    void RunCommand(uint32_t command);
    // The sheet's window procedure (its own messages; 0 for the rest).
    intptr_t SheetEvent(plat::Event& e);
    // Makes the list view over control 204 of the dialog and the menus.
    void InitSheetWindow(plat::WindowId dialog);

    bool IsEditingName() const;
    plat::WindowId GetNameEditor() const { return nameEditor_; }
    void CancelNameEdit();
    plat::MenuId GetPanelMenu() const;
    plat::MenuId GetContextMenu() const;
    LayerMgr* GetLayerMgr() const;

private:
    void StartTracking(int32_t row, int32_t column, bool value);
    void ApplyTracked(int32_t row);
    void StartNameEdit(int32_t row);
    void MergeInto(MList* layers);

    plat::WindowId nameEditor_ = 0;
    bool showCurrentMarker_ = true;
};

}  // namespace iw
