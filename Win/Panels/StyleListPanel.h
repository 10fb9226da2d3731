#pragma once
// The styles panel. StyleLP (class 383) is its model side: a list panel
// over the document's "StyleList" whose current item is "CurrentStyle". It
// marks the style the selection uses, turns new, duplicate, rename, remove,
// redefine, re-parent and apply into one undoable document command each,
// and runs the preview bracket in which the fill, stroke, halftone and text
// inspectors edit a style instead of the selection ("ModalStyle").
// StyleLPAide (384) is its window side: sheet 20257 with the list view
// (control 103) of style rows and the panel menu (20257, button 100).
//
// Graphic styles go through PropLstCmd, text styles through TextStyleCmd,
// both sharing the document's restyling walk; applying goes through
// ApplyStyleToSelection.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Win/Panels/ListPanel.h"
#include "platform/base.h"
#include "platform/gfx.h"

namespace iw {

class DocMan;
class MList;
class PropLst;
class StylePropLst;
class VDict;

inline constexpr int32_t kStyleListSheet = 20257;
inline constexpr uint32_t kStyleMenuButton = 100, kStyleListItem = 103;
// Panel commands.
inline constexpr uint32_t kStyleNewCommand = 201, kStyleDuplicateCommand = 202, kStyleRemoveCommand = 203,
                          kStyleRedefineCommand = 204, kStyleParentCommand = 205, kStyleEditCommand = 206,
                          kStyleRemoveUnusedCommand = 207, kStyleDisplayModeCommand = 208,
                          kStyleImportCommand = 209, kStyleExportCommand = 210;
inline constexpr uint32_t kStyleLibraryCommandBase = 4000;
// Undo names (command-name list 20100) beyond the list panels' own.
inline constexpr int32_t kUndoApplyStyle = 64, kUndoRedefineStyle = 65;
// The shared dialog font of text style names: the bold one (kind 3; kind
// 2 is the italic one).
inline constexpr int32_t kBoldDialogFont = 3;
// The script module's marker bitmap of overridden preview cells.
inline constexpr uint32_t kStyleMarkerBitmap = 16032;
// Row flags.
inline constexpr uint16_t kStyleRowRename = 1, kStyleRowClick = 2, kStyleRowDrag = 4, kStyleRowRemove = 8,
                          kStyleRowParent = 16, kStyleRowOverridden = 0x40;
// The application folder of the style libraries.
inline constexpr int32_t kStyleLibraryFolder = 10;
// Item of string list 20163: the base of new style names.
inline constexpr int32_t kNewStyleNameItem = 21;

class StyleLPAide;

class StyleLP : public ListPanel {
    IW_OBJECT_CLASS(StyleLP, classid::kStyleLP)
public:
    StyleLP() = default;
    ~StyleLP() override;

    void Notify(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return classid::kStyleLPAide; }
    Object* CreateAide() override;
    Object* GetAide() override;
    void AttachDocument() override;

    MName* GetCurrentKey() override;
    MName* GetChangedKey() override;
    MName* GetListKey() override;

    void ApplyItem() override;
    void DuplicateItem() override;
    void NewItem() override;
    void RemoveCurrentItem() override;
    // Removes every style of the list that has a parent in one command;
    // root styles are only dropped. The list is emptied.
    void RemoveItems(MList* list) override;
    void RenameItem(int32_t index, const std::string& text) override;

    void DuplicateStyle(Object* style);
    void SetStyleParent(int32_t index);
    void RedefineStyle(int32_t index);
    // The edit bracket: while it is open "ModalStyle" is the style and the
    // fill, stroke, halftone (or text attribute) keys hold its values.
    void BeginStylePreview(int32_t index);
    void EndStylePreview(bool commit, int32_t parentIndex, bool fillUndefined, bool strokeUndefined);
    bool IsPreviewing();

    // Which style the selection summary shows, and whether to show it.
    Object* FindSelectionStyle(const struct SelectionSummary& summary, bool* show);
    void ShowSelectionStyle(const struct SelectionSummary& summary);

    // "<item 21 of 20163>-n", the first n no style bears.
    std::string MakeNewStyleName();
    // The selection's (or the defaults') text attributes as the style's
    // "TextStyle"; false when none apply.
    bool CaptureTextStyle(PropLst* style, Object* name);
    // The current value of the key stored (copied) under the property;
    // true when it was undefined or undefined was asked for.
    bool CaptureProcedure(PropLst* style, const char* key, const char* property, bool keepUndefined);
    bool CaptureHalftone(PropLst* style);
    // For redefine and commit: the selection's text style, else a cleaned
    // copy of "TextAttrsCur" (ExceptionRec 0 without one).
    void CaptureTextAttributes(PropLst* style, bool fromSelection);

    void RunStyleCommand(MName* name, PropLst* oldStyle, PropLst* newStyle, bool makeCurrent, bool withSelection);
    void RunTextStyleCommand(MName* name, PropLst* oldStyle, PropLst* newStyle);

    StylePropLst* GetCurrentStyle();
    StylePropLst* GetRootGraphicStyle();
    StylePropLst* GetRootTextStyle();
    StyleLPAide* GetStyleAide();

private:
    OPtr<Object> savedFill_, savedStroke_, savedHalftone_, savedText_;
};

StyleLP* NewStyleLP();

// The errors of a style whose new fill or stroke would draw the style
// itself.
inline constexpr int32_t kTileRecursionError = 19, kBrushRecursionError = 71;

// A tiled fill whose tile holds an element whose attributes are based on
// the style (or inherit a tiled fill through it) would draw itself: 19.
void CheckTileRecursion(PropLst* style, Object* fill);
// False when the new style's stroke is a brush stroke whose brush tips hold
// an element whose attributes are based on the style: stroking with it
// would draw the style inside itself. Redefine and commit raise 71 then,
// before any change.
bool CheckBrushStyleRecursion(PropLst* style, PropLst* newStyle);

// Every style of the document nothing uses (and that has a parent) is
// removed in one command.
void RemoveUnusedStyles(StyleLP* manager, DocMan* document);

class StyleLPAide : public ListPanelAide {
    IW_OBJECT_CLASS(StyleLPAide, classid::kStyleLPAide)
public:
    StyleLPAide() = default;
    ~StyleLPAide() override;

    VeltoAide* InitAide(int32_t classId) override;
    void Enable(bool flag) override;
    void InitSheetWindow(plat::WindowId dialog);
    intptr_t SheetEvent(plat::Event& e);
    void RunCommand(uint32_t command);

    void AddRow(Object* style, int32_t index) override;
    void DrawRow(int32_t row, int32_t mode) override;
    bool RowEvent(int32_t row, int32_t event, int32_t x, int32_t y) override;
    void RemoveCurrentRow() override;
    void DragRowOut(int32_t row) override;
    void ActivateRow(int32_t row) override;
    void UpdateMenus() override;
    void MarkCurrentRow(int32_t index, bool pending) override;
    // Highlights the style's row (null: the current style), marked when
    // the selection overrides it.
    void ShowStyle(Object* style, bool overridden);

    StyleLP* GetStyleLP() const;
    bool IsPreviewMode() const;
    bool IsEditingName() const;
    plat::WindowId GetNameEditor() const { return nameEditor_; }
    void CancelNameEdit();
    plat::MenuId GetPanelMenu() const;
    plat::MenuId GetContextMenu() const;
    // Loads the panel menu afresh with the display-mode text and the
    // library files of folder 10.
    void PreparePanelMenu();

    // The marker of overridden preview cells (bitmap 16032 of the script
    // module, empty without one).
    const plat::Bitmap& GetMarkerBitmap() const { return marker_; }

private:
    void StartNameEdit(int32_t row);
    plat::WindowId nameEditor_ = 0;
    plat::Bitmap marker_;
};

// The style library files (folder 10) appended to the menu as items from
// 4000 upwards, after a separator; none adds nothing.
void AddStyleLibraryItems(plat::MenuId menu);
// The files of the style library folder in directory order, the items'
// order; sub-folders not.
std::vector<std::filesystem::path> StyleLibraryFiles();


}  // namespace iw
