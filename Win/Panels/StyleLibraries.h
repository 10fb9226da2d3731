#pragma once
// Style libraries: native documents whose block carries styles and the
// colours those styles use, kept in the style library folder (application
// folder 10). The styles panel imports one (command 209 or a library item
// of its menu, 4000 upwards) and exports chosen styles of the current
// document into a new one (210). Both directions run a modal dialog listing
// the styles with their samples, where the user picks the ones to take
// over: import dialog 23458, export dialog 23457 (control 100 the rows, 120
// the library's file name, OK 1 only while a row is selected, Cancel 2).
// ImpExpStyles is the aide of one run.
//
// Errors: a library that cannot be read shows error alert 4 and imports
// nothing; a paste that fails shows its error alert and changes nothing; a
// library that cannot be written shows the file's error alert, leaves no
// partly written file behind (a temporary file beside it is renamed into
// place only once complete) and the current document keeps its styles.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Object/MFile.h"
#include "Core/Object/Object.h"
#include "Win/Panels/ListView.h"
#include "platform/window.h"

namespace iw {

class Block;
class DocMan;
class MList;
class PropLst;

inline constexpr int32_t kExportStylesDialog = 23457, kImportStylesDialog = 23458;
inline constexpr uint32_t kStyleLibraryRows = 100, kStyleLibraryFileName = 120;
// The import's undo name (item of list 20100).
inline constexpr int32_t kImportStylesUndoItem = 54;
// The alert of a library that cannot be read.
inline constexpr int32_t kStyleLibraryReadAlert = 4;
// The export's save dialog: filter list and title (item of list 22214).
inline constexpr int32_t kExportStylesFilterList = 25345, kExportStylesTitle = 14;
// Paste flags of the import and export: colours, dash patterns, styles and
// brushes, no elements.
inline constexpr int32_t kStyleLibraryPasteFlags = 23;

// Row flags of the dialogs' rows: clickable, and re-parentable for a style
// with a parent (the styles panel's capability bits).
inline constexpr uint16_t kLibraryRowClick = 2, kLibraryRowParent = 16;
// The dialogs' list view: rows of cells 136 by 36 pixels, each a fill
// sample, a stroke sample (or a text sample) and the style's name.
inline constexpr int32_t kLibraryCellWidth = 136, kLibraryCellHeight = 36;
// The window property under which the dialog holds its aide.
inline constexpr char kImpExpStylesProp[] = "__OFHU_GHV_OVJK_IQ_YXCN__";
// The sample text of text styles.
inline constexpr char kLibrarySampleText[] = "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz";

// The aide of the import and export dialogs (class 470): a list panel
// aide without a manager whose list view (control 100) shows one row per
// style with its samples and name; a click chooses a row, Shift and
// Control extend the choice. It lives for one dialog run.
class ImpExpStyles : public ListPanelAide {
    IW_OBJECT_CLASS(ImpExpStyles, classid::kImpExpStyles)
public:
    ImpExpStyles() = default;
    // Releases the source, the path and the style list and forgets the
    // dialog window (the dialog ends by itself).
    ~ImpExpStyles() override;

    void AddRow(Object* style, int32_t index) override;
    void DrawRow(int32_t index, int32_t mode) override;
    bool RowEvent(int32_t index, int32_t event, int32_t x, int32_t y) override;
    void Enable(bool flag) override;

    // Export: the styles offered, after OK the styles not chosen.
    virtual MList* GetExportList() const { return list_.get(); }
    virtual const std::string& GetSourcePath() const { return path_; }
    virtual bool IsImport() const { return import_; }
    virtual void SetExportMode() { import_ = false; }
    virtual void SetExportList(MList* list) { list_ = OPtr<MList>(list); }
    virtual void SetSourcePath(std::string path) { path_ = std::move(path); }
    virtual void SetImportMode() { import_ = true; }

    // Import: the library's root once read (null until then).
    Object* GetSourceDocument() const { return source_.get(); }
    // Reads the library at the source path; on any error shows alert 4 and
    // leaves the source unset. True when read.
    bool OpenStyleSource();
    // The styles the rows show: the library's (import) or those offered
    // (export).
    MList* RowStyles() const;
    // The list view gets one row per style, none current, OK grey.
    void FillStyleRows(MList* styles);
    // The dialog's initialisation (both modes) and its OK: import keeps
    // only the chosen styles in the library, export keeps the others as the
    // list to leave out.
    void InitDialogWindow(plat::WindowId dialog);
    void ApplyChoice(const std::vector<int32_t>& chosen);
    // The indices (into RowStyles) of the rows chosen.
    std::vector<int32_t> ChosenRows() const;
    // OK enabled exactly while a row is chosen.
    void UpdateOkButton();

private:
    OPtr<Object> source_;
    std::string path_;
    bool import_ = true;
    OPtr<MList> list_;
};

// A new aide initialised with class 470; -108 without memory.
ImpExpStyles* NewImpExpStyles();
// The aide a dialog window holds under its property (null for none).
ImpExpStyles* ImpExpStylesOf(plat::WindowId dialog);
// The style's name in the area: the window colour behind it, the bold
// dialog font for a text style, the normal one for a graphic style, one
// line vertically centred, cut with an ellipsis, at most 259 characters.
void DrawStyleName(plat::DC& dc, const plat::Rect& area, PropLst* style);

// The root of the library document at the path; raises 4 when it is not a
// native document with a block, or the reader's error.
OPtr<Object> ReadStyleLibrary(const std::string& path);
// The block of a library's root (null for anything else).
Block* StyleLibraryBlock(Object* root);
// Rebuilds the block's colour list from what its styles use: for each
// style the colours of its fill (for a tiled fill those of every element
// of the tile, depth first) and of its stroke, each as the first equal
// colour of the block's list, once per use.
void CollectStyleColors(Block* block);
// Pastes the styles of the library root into the document as one undoable
// command (undo name 54); false when nothing ran. An error of the paste
// shows its alert; the document is unchanged then.
bool PasteStylesIntoDocument(DocMan* document, Object* root);
// Writes a library of the document's styles, less those of leaveOut, into
// the file: the whole file or nothing. The document's style list is the
// same afterwards whatever happened. An error shows its alert; false then.
bool WriteStyleLibrary(MFile* file, DocMan* document, MList* leaveOut);

// Import of one library file (the panel's command and its menu items):
// nothing for a path that is not a readable file; else the import dialog,
// and on OK the chosen styles are pasted into the current document.
void ImportStyleLibrary(const std::string& path);
// The export dialog over the styles offered, then the save dialog, then the
// library written.
void ExportStyleLibrary(MList* offered);

// The file dialogs of the libraries belong to the application shell, which
// installs them at start-up: the library to open (a path, empty when
// cancelled) and the library to write (null when cancelled).
struct StyleLibraryChoosers {
    std::function<std::string()> chooseImport;
    std::function<OPtr<MFile>()> chooseExport;
};
void SetStyleLibraryChoosers(StyleLibraryChoosers choosers);
const StyleLibraryChoosers& GetStyleLibraryChoosers();

// The dialog procedure of dialogs 23457 and 23458; the aide comes as the
// initialisation's parameter and is found through the window property
// afterwards. Exceptions are swallowed (answer 0).
intptr_t ImpExpStylesProc(plat::Event& e);
// The import or export dialog while it is up (0 otherwise).
plat::WindowId ShownStyleLibraryDialog();

}  // namespace iw
