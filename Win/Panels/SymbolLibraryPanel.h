#pragma once
// The Library panel. SymbolLibraryPanel (class 504) is its model side: a
// document panel that follows the current document ("DocMan") and its
// selection ("Selection"). SymbolLibraryPanelAide (505) is its window side:
// sheet 20277 in the panel groups with the options button (100, menu
// 20258), the preview (101), icon (102) and name (103) of the selected item,
// the library tree (104, a SymbolTree), the new-symbol, new-folder and
// delete buttons (105, 106, 107), the tree's scroll bars (108, 109) and the
// sort button (110). The panel's commands become undoable symbol commands
// (Core/Command/SymbolLibraryCmds.h) on the current document.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Db/Symbols.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DocPanel.h"
#include "Win/Panels/SymbolTree.h"
#include "platform/base.h"

namespace iw {

class DocMan;
class SymbolInstance;
class SymbolLibrary;

// The icons of the panel's image list, 30500 + index: 0 symbol, 1 folder,
// 2 new symbol, 3 delete, 4 and 5 the sort button off and on, 6 new
// folder, 7 master page.
inline constexpr int32_t kSymbolLibIconBase = 30500, kSymbolLibIconCount = 8;

// Draws a copy of the object (a symbol or master page: its artwork; an
// element: itself) scaled to fit the rectangle and centred in it. Artwork
// that cannot be drawn leaves the rectangle as it was.
void DrawSymbolPreview(plat::DC& target, const plat::Rect& rect, Object* object);
// The same drawn into a new picture of that size; empty without artwork.
plat::Bitmap SymbolPreviewPicture(Object* object, int32_t width, int32_t height);

inline constexpr int32_t kSymbolLibrarySheet = 20277, kSymbolLibraryMenu = 20258;
inline constexpr uint32_t kSymbolLibOptions = 100, kSymbolLibPreview = 101, kSymbolLibIcon = 102,
                          kSymbolLibName = 103, kSymbolLibTree = 104, kSymbolLibNewSymbol = 105,
                          kSymbolLibNewFolder = 106, kSymbolLibDelete = 107, kSymbolLibHScroll = 108,
                          kSymbolLibVScroll = 109, kSymbolLibSortMode = 110;
// Menu 20258 items.
inline constexpr uint32_t kSymbolLibMenuNewFolder = 200, kSymbolLibMenuNewSymbol = 201, kSymbolLibMenuRename = 202,
                          kSymbolLibMenuDelete = 203, kSymbolLibMenuDuplicate = 204, kSymbolLibMenuPreview = 205,
                          kSymbolLibMenuImport = 206, kSymbolLibMenuExport = 207, kSymbolLibMenuMasterPage = 208,
                          kSymbolLibMenuEdit = 209, kSymbolLibMenuGraphics = 210, kSymbolLibMenuMasterPages = 211;

class SymbolLibraryPanel : public DocPanel {
    IW_OBJECT_CLASS(SymbolLibraryPanel, classid::kSymbolLibraryPanel)
public:
    SymbolLibraryPanel() = default;
    void AttachDocument() override;
    void Notify(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return classid::kSymbolLibraryPanelAide; }
    Object* CreateAide() override;
    // The symbols of the selected instances become the tree's selection;
    // the new-symbol button follows whether something can become a symbol.
    void FollowSelection(Object* elements);
};

class SymbolLibraryPanelAide : public DialogAide {
    IW_OBJECT_CLASS(SymbolLibraryPanelAide, classid::kSymbolLibraryPanelAide)
public:
    SymbolLibraryPanelAide() = default;
    ~SymbolLibraryPanelAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    void Enable(bool flag) override;

    // Shows the library (null: none); nothing when it is shown already.
    void SetLibrary(SymbolLibrary* library);
    SymbolLibrary* GetLibrary() const { return tree_.GetLibrary(); }
    void SelectSymbols(const std::vector<Object*>& symbols);
    void EnableNewSymbol(bool flag);
    bool IsNewSymbolEnabled() const { return newSymbolEnabled_; }
    SymbolTree& Tree() { return tree_; }
    // Runs a button or menu command of the panel; false for other ids.
    bool RunCommand(uint32_t id);
    // The options menu with its items checked and greyed for the state.
    void PrepareMenu(plat::MenuId menu);
    // Deleting the selected items (107, 203).
    void DeleteSelected();
    // The preview's picture of the selected item (empty for a folder or
    // without one), at the preview's size.
    plat::Bitmap PreviewPicture(int32_t width, int32_t height);
    bool IsPreviewShown() const { return showPreview_; }
    void Layout();
    intptr_t SheetEvent(plat::Event& e);

    // Dragging the selected item out of the panel (from the preview or the
    // tree): the data carries the panel's format and, for a symbol, the
    // native document type of a new instance of it, written when a target
    // asks for it; a master page is only remembered for the view it is
    // dropped on. The drag's effect.
    uint32_t StartDrag();
    // What the drag's data object writes for a format; false when nothing.
    bool RenderDrag(uint32_t format, std::vector<uint8_t>& out);
    SymbolInstance* DragInstance() const { return dragInstance_.get(); }
    // Makes the drag's instance for the item, as a drag does when it starts.
    void PrepareDrag(Object* item);
    void EndDrag();
    // The tree's scroll bars (108, 109) moved.
    void Scroll(plat::Event& e);

private:
    void UpdateName();
    void InitSheet(plat::WindowId w);
    void PaintPreview(plat::WindowId w);
    void PaintIcon(plat::WindowId w);
    void PaintButton(plat::WindowId w, int32_t icon);
    intptr_t PreviewEvent(plat::Event& e, const plat::WndProc& old);
    SymbolTree tree_;
    plat::MenuId menu_ = 0;
    bool showPreview_ = true, showGraphics_ = true, showMasterPages_ = true;
    bool newSymbolEnabled_ = true;
    bool drawingPreview_ = false;
    uint32_t images_ = 0;
    plat::WindowId tips_ = 0;
    OPtr<SymbolInstance> dragInstance_;
    // A left press on the preview that may become a drag.
    bool previewPressed_ = false;
    plat::Point pressAt_;
};

SymbolLibraryPanel* NewSymbolLibraryPanel();

}  // namespace iw
