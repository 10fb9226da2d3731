#pragma once
// Small routines of the wizard and property-sheet dialogs: owner-drawn
// check-list items, list boxes of the files of an application folder and
// their selection as file channels, placing files into a document, setting
// the page size, joining names, and icons on buttons and statics.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base.h"
#include "platform/event.h"

namespace plat {
struct DrawItemStruct;
struct MeasureItemStruct;
}  // namespace plat

namespace iw {

class DocMan;
class MList;

// The folder names below the language folder (items of this list).
inline constexpr int32_t kDialogFolderList = 24503;
// Undo names (items of the command names list).
inline constexpr int32_t kPlaceFilesUndoItem = 54;
inline constexpr int32_t kPageSizeUndoItem = 82;

// An item of a check list is as high as the text of the list's font above
// its baseline. Answers 1.
int32_t MeasureOwnerDrawItem(plat::WindowId listBox, plat::MeasureItemStruct* measure);
// A check-list item: a box at the left (the item selected: checked), then
// the text; disabled items draw their check and text grey. Only whole draws
// and selection changes of real items draw. Answers 1.
int32_t DrawOwnerDrawItem(const plat::DrawItemStruct* draw);

// The language folder with the item of the folder names list below it;
// the item's backslashes (or slashes) separate folders. The language
// folder itself when the list or the item is missing.
std::filesystem::path BuildAppFilePath(int32_t item);
// The names of the folder's regular files that may be read and written,
// sorted, in place of what the list box held (nothing when the list box
// does not exist).
void FillFileListBoxFromFolder(plat::WindowId dialog, uint32_t listId, const std::filesystem::path& folder);
void FillFileListBox(plat::WindowId dialog, uint32_t listId, int32_t folderItem);
// Empties the list and appends a file channel for every selected entry (all
// selected ones of a multiple-selection box, else its current one), its
// file in the folder, of the data type "DataTypeIPTC".
void GetListBoxSelectionFromFolder(plat::WindowId dialog, uint32_t listId, MList* out,
                                   const std::filesystem::path& folder);
void GetListBoxSelection(plat::WindowId dialog, uint32_t listId, MList* out, int32_t folderItem);

// Places each file of the list of file channels, one command each; a file
// that cannot be read or placed is skipped. The number placed.
int32_t PlaceFilesInDocument(DocMan* document, MList* files);
// The current page takes the paper kind, orientation and size (a width or
// height of 0: the paper's own) as one undoable step.
void SetDocumentPageSize(DocMan* document, int32_t paperKind, bool landscape, int32_t width, int32_t height);
// For each element: the prefix (when given), the element's name and the
// separator, appended to text, which grows as needed.
void JoinListNames(MList* list, std::string& text, std::string_view separator, const char* prefix);

// Puts an icon on a button of style BS_ICON or a static of style SS_ICON:
// the icon named by the control's id (byId) or its text, 16 pixels for size
// 1 and 32 otherwise, from the language resources, else the program's own.
// Another control is left alone and its low two style bits answered.
intptr_t SetControlIcon(plat::WindowId control, int32_t size, bool byId);

}  // namespace iw
