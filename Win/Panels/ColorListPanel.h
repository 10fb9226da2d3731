#pragma once
// The colour list panel. ColorLP (class 77) is its model side: a list panel
// over the document's "ColorList" whose current item is "CurrentColor"; it
// applies the current colour (or none) to the selection's fill, stroke or
// both, adds, duplicates, renames, converts, replaces and removes colours,
// each as one undoable document command. ColorLPAide (78) is its window
// side: sheet 20271 with the list view (control 103) of colour rows and
// the None row, the fill, stroke and both targets (30051, 30052, 30057),
// the drop well (303) and the panel menu (20271, button 100).
//
// Rows: the first N colours (N the document header's count of leading
// standard colours, tag 24507), the None row, then the other colours.
//
// Removal (RemoveColors, RemoveColorReplacingUses) takes no panel: the
// plug-in callbacks call it with the document alone.

#include <cstdint>
#include <string>

#include "Win/Panels/ListPanel.h"
#include "platform/controls.h"

namespace iw {

class Color6;
class DocMan;
class MList;

inline constexpr int32_t kColorListSheet = 20271;
inline constexpr uint32_t kColorMenuButton = 100, kColorListItem = 103, kColorDropWell = 303;
inline constexpr uint32_t kFillTargetButton = 30051, kStrokeTargetButton = 30052, kBothTargetButton = 30057;
// Panel commands.
inline constexpr uint32_t kColorNewCommand = 201, kColorDuplicateCommand = 202, kColorRemoveCommand = 203,
                          kColorMakeSpotCommand = 204, kColorMakeProcessCommand = 205, kColorToCMYKCommand = 206,
                          kColorToRGBCommand = 207, kColorImportCommand = 209, kColorExportCommand = 210,
                          kColorReplaceCommand = 211, kColorGridCommand = 212;
inline constexpr uint32_t kColorLibraryCommandBase = 50000;
// Undo names (command-name list 20100).
inline constexpr int32_t kUndoColorChange = 22, kUndoFillColor = 20, kUndoStrokeColor = 21, kUndoBothColors = 23;
// Row flags.
inline constexpr uint16_t kColorRowRename = 1, kColorRowApply = 2, kColorRowDrag = 4, kColorRowRemove = 8,
                          kColorRowDuplicate = 32;
// The drop well's picture (program module): its 10 x 10 part at (2, 2).
inline constexpr int32_t kDropWellPicture = 3100;
// The header tag of the count of leading standard colours.
inline constexpr int32_t kStandardColorCountTag = 24507;

class ColorLPAide;

class ColorLP : public ListPanel {
    IW_OBJECT_CLASS(ColorLP, classid::kColorLP)
public:
    ColorLP() = default;

    void Notify(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return classid::kColorLPAide; }
    Object* CreateAide() override;
    Object* GetAide() override;
    void AttachDocument() override;

    MName* GetCurrentKey() override;
    MName* GetChangedKey() override;
    MName* GetListKey() override;

    // The current colour (none for the None row) onto the selection's fill,
    // stroke or both, as the aide's target says.
    void ApplyItem() override;
    void ApplyCode(int32_t code);
    // The colour (none for codes 3 to 5) onto the selection as the code says.
    void ApplyColorCode(int32_t code, Object* color);
    void DuplicateItem() override;
    void NewItem() override;
    void RenameItem(int32_t index, const std::string& text) override;

    // Kinds: 0 RGB, 1 CMYK, 2 spot, 3 process.
    void ConvertColors(MList* colors, int32_t kind);
    // The colour at the index takes the dropped colour's values.
    void ReplaceColorValues(int32_t index, Color6* dropped);
    void AddTintWithBase(Color6* base, Color6* tint);
    // Adds the colour (named, not from EPS) at the end and makes it current.
    void AddColor(Color6* color);

    Color6* GetCurrentColor();
    ColorLPAide* GetColorAide();
};

ColorLP* NewColorLP();

// The colour list's removals for a document, with or without a panel.
// Modes: 5 removes only unused colours; 1 and 4 also used ones that do not
// come from a placed EPS file, every use (tints included) taking an
// unnamed process copy of the colour's values; other modes remove nothing.
// One undoable command; the colours removed are taken out of the list.
void RemoveDocumentColors(DocMan* document, MList* colors, int32_t mode);
// Every use of the colour (and of its tints) in the document's elements
// becomes an unnamed process copy of its values, and the tints and the
// colour leave the colour list; the parts are added to `into`.
void RemoveColorReplacingUses(DocMan* document, Color6* color, class MultiCmd* into);
// The same; without mayBeUsed (a colour known to be unused) its own uses
// are not looked for.
void RemoveColorReplacingUses(DocMan* document, Color6* color, class MultiCmd* into, bool mayBeUsed);
// The replacement takes the colour's place in the list and every use of
// it; the colour leaves the list.
void ReplaceColorEverywhere(DocMan* document, Color6* color, Color6* replacement, class MultiCmd* into);
// Whether an element of the document uses the colour.
bool DocumentUsesColor(DocMan* document, Color6* color);
// Every style of the document whose fill or stroke (a text style: its text
// fill) uses the colour takes an unnamed process copy of it instead, one
// style command each, done and added to `into`.
// With a replacement the styles take it instead of the copy.
void ReplaceColorInStyles(DocMan* document, Color6* color, class MultiCmd* into, Color6* replacement = nullptr);
// Every element of the symbols of the library (nested libraries too) whose
// fill or stroke uses the colour takes an unnamed process copy of it: one
// command a library, done and added to `into` when it changed anything.
void ReplaceColorInSymbols(DocMan* document, Object* library, Color6* color, class MultiCmd* into,
                           Color6* replacement = nullptr);
// Every use of the colour in elements, styles and symbols becomes a use of
// the replacement (the colour stays in the list).
void ReplaceColorUses(DocMan* document, Color6* color, Color6* replacement, class MultiCmd* into);
// The colour leaves the list (a command with the undo name, done and added).
void RemoveListColor(DocMan* document, Color6* color, class MultiCmd* into, int32_t undoName);
// The display text of the colour's values (the Alt-click description).
std::string DescribeColor(Color6* color);
// Paints the drop well: white with the picture centred.
void PaintColorDropWell(plat::WindowId well);

// Pick mode: while a modal dialog of the system runs, the tabbed panels
// of the colour list and of the mixer stay enabled, so that colours can be
// dragged out of them into the dialog's colour controls; the colour list
// then only lets colours be dragged out of its swatches and ignores drops,
// drops on its target buttons and its panel menu. Installed as the modal
// run observer of ModalDisableWindows at start-up.
void NoteModalDialogRun(plat::WindowId dialog, bool begins);
bool IsColorListPickMode();

class ColorLPAide : public ListPanelAide {
    IW_OBJECT_CLASS(ColorLPAide, classid::kColorLPAide)
public:
    ColorLPAide() = default;
    ~ColorLPAide() override;

    VeltoAide* InitAide(int32_t classId) override;
    void Enable(bool flag) override;
    void InitSheetWindow(plat::WindowId dialog);
    intptr_t SheetEvent(plat::Event& e);
    void RunCommand(uint32_t command);

    void AddRow(Object* color, int32_t index) override;
    void DrawRow(int32_t row, int32_t mode) override;
    bool RowEvent(int32_t row, int32_t event, int32_t x, int32_t y) override;
    void DropOnRow(int32_t row, int32_t x, int32_t y, Object* object) override;
    void DragRowOut(int32_t row) override;
    void ActivateRow(int32_t row) override;
    void ResetRows(int32_t count) override;
    void ShowCurrent(int32_t index) override;
    void MoveRow(int32_t from, int32_t to) override;
    void MarkCurrentRow(int32_t index, bool pending) override;
    void UpdateMenus() override;

    // 0 fill, 1 stroke, 2 both.
    int32_t GetColorTarget() const;
    void SetColorTarget(int32_t target);
    // The code of ApplyItem: 1/4 fill, 0/3 stroke, 2/5 both (3 to 5: none).
    int32_t GetApplyTarget();
    Color6* GetNewColor();
    void ShowSelectionColors(Object* fill, Object* stroke);
    void AddDroppedColor(Color6* color);

    // Row and list index with the None row.
    int32_t StandardCount();
    int32_t RowOfIndex(int32_t index);
    int32_t IndexOfRow(int32_t row);
    bool IsNoneRow(int32_t row);
    bool IsEditingName() const;
    plat::WindowId GetNameEditor() const { return nameEditor_; }
    void CancelNameEdit();
    ColorLP* GetColorLP() const;
    plat::MenuId GetPanelMenu() const;
    // While the replace dialog is open every item of the menus is grey.
    bool IsReplaceDialogOpen() const;
    void SetReplaceDialogOpen(bool open);
    // The colours the targets show.
    Object* GetShownFill() const;
    Object* GetShownStroke() const;
    // A colour dropped at the screen point on a target button applies to
    // the selection at once; false when the point is on none.
    bool DropOnTarget(int32_t x, int32_t y, Color6* color);
    void DrawTargetButton(const plat::DrawItemStruct& item);
    void RepaintTargets();

private:
    void StartNameEdit(int32_t row);
    plat::WindowId nameEditor_ = 0;
    int16_t savedTop_ = 0, savedBottom_ = 0, savedCount_ = -1;
};

}  // namespace iw
