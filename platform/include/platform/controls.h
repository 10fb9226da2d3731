// Standard controls and what their messages carry. Each control is a window
// of a class registered when plat starts, named as Windows names it:
//   "Button"            push buttons, check boxes, radio buttons, group boxes, owner-drawn buttons
//   "Edit"              single- and multi-line edit fields
//   "Static"            texts, icons, frames, owner-drawn statics
//   "ListBox"           list boxes (owner-drawn, sorted, multiple selection)
//   "ComboBox"          drop-down lists and editable combo boxes (their list is a "ComboLBox" pop-up)
//   "ScrollBar"         scroll bar controls (setScroll with SB_CTL)
//   "tooltips_class32"  tooltips, also tracking ones
//   "SysTreeView32"     tree views
//   "msctls_trackbar32" track bars (TBM_SETRANGE, TBM_SETPOS, TBM_GETPOS; H/VScroll with TB_ codes)
// A control is driven by messages with their Windows numbers (Ev::Control,
// code LB_ADDSTRING ...) and tells its parent what happens with Command
// notifications (low word id, high word BN_, EN_, LBN_, CBN_ code, lparam the
// control) or Notify (NotifyHeader), all sent, not posted. Owner-drawn
// controls send MeasureItem when created and DrawItem from their paint;
// every control asks its parent for colours with CtlColor when it paints.
//
// A control's class procedure is its "system procedure": a procedure set
// with setProc sees the control's input first and passes what it does not
// swallow on to it; a class registered with a copy of the control's class
// (classInfo) that calls the copied procedure is a superclass of it.
// defaultProc of a control window is its system procedure.
#pragma once

#include <filesystem>

#include "platform/base.h"
#include "platform/gfx.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class DC;

// Answers of list and combo boxes.
inline constexpr intptr_t LB_OKAY = 0;
inline constexpr intptr_t LB_ERR = -1;
inline constexpr intptr_t LB_ERRSPACE = -2;
inline constexpr intptr_t CB_OKAY = 0;
inline constexpr intptr_t CB_ERR = -1;
inline constexpr intptr_t CB_ERRSPACE = -2;
// The longest text of one list entry, and the most entries of one list.
inline constexpr size_t kMaxListText = 32767;
inline constexpr size_t kMaxListItems = 1000000;

// Notification codes in NotifyHeader::code, numbered as Windows numbers them.
inline constexpr int32_t NM_CLICK = -2;
inline constexpr int32_t NM_DBLCLK = -3;
inline constexpr int32_t NM_RETURN = -4;
inline constexpr int32_t NM_RCLICK = -5;
inline constexpr int32_t NM_SETFOCUS = -7;
inline constexpr int32_t NM_KILLFOCUS = -8;
inline constexpr int32_t TVN_SELCHANGING = -401;
inline constexpr int32_t TVN_SELCHANGED = -402;
inline constexpr int32_t TVN_GETDISPINFO = -403;
inline constexpr int32_t TVN_ITEMEXPANDING = -405;
inline constexpr int32_t TVN_ITEMEXPANDED = -406;
inline constexpr int32_t TVN_BEGINDRAG = -407;
inline constexpr int32_t TVN_DELETEITEM = -409;
inline constexpr int32_t TVN_KEYDOWN = -412;
inline constexpr int32_t TTN_GETDISPINFO = -520;
inline constexpr int32_t TTN_SHOW = -521;
inline constexpr int32_t TTN_POP = -522;

// The text of a tool or tree item that its owner supplies on request
// (LPSTR_TEXTCALLBACK).
inline const char* const kTextCallback = reinterpret_cast<const char*>(intptr_t(-1));

// NMHDR: the first member of every Notify record.
struct NotifyHeader {
  WindowId from = 0;
  uintptr_t id = 0;
  int32_t code = 0;
};

// DRAWITEMSTRUCT: what an owner draws, with the control's paint DC (clipped
// to the item for list entries); its pixels are the control's.
struct DrawItemStruct {
  uint32_t ctlType = 0;  // ODT_ kind
  uint32_t ctlId = 0;
  int32_t itemId = -1;   // -1: no entry (an empty list, a combo box without selection)
  uint32_t itemAction = 0;  // ODA_ bits
  uint32_t itemState = 0;   // ODS_ bits
  WindowId item = 0;        // the control
  DC* dc = nullptr;
  Rect rect;
  uintptr_t itemData = 0;
};

// MEASUREITEMSTRUCT: the owner sets the item height (and width).
struct MeasureItemStruct {
  uint32_t ctlType = 0;
  uint32_t ctlId = 0;
  int32_t itemId = 0;  // combo boxes ask for -1 (the selection field) and 0 (the list)
  uint32_t itemWidth = 0;
  uint32_t itemHeight = 0;
  uintptr_t itemData = 0;
};

// ---- tooltips ----

// TOOLINFO: a tool of a tooltip. A tool with TTF_IDISHWND is the window in
// `id` (its whole client area); otherwise `rect` within `window`.
struct ToolInfo {
  uint32_t flags = 0;  // TTF_
  WindowId window = 0;  // gets the Notify of TTN_GETDISPINFO
  uintptr_t id = 0;
  Rect rect;
  const char* text = nullptr;  // code-page text (copied), or kTextCallback
  intptr_t lparam = 0;
};

// NMTTDISPINFO: the owner of a tool with kTextCallback sets `text` (read at
// once) or fills `buffer`.
struct TtDispInfo {
  NotifyHeader hdr;
  const char* text = nullptr;
  char buffer[80] = {};
  uint32_t flags = 0;
  intptr_t lparam = 0;
};

// ---- tree views ----

// Tree items: ids never reused, 0 for none; the special places of
// TVM_INSERTITEM.
using TreeItem = uintptr_t;
inline constexpr TreeItem TVI_ROOT = TreeItem(-0x10000);
inline constexpr TreeItem TVI_FIRST = TreeItem(-0x0FFFF);
inline constexpr TreeItem TVI_LAST = TreeItem(-0x0FFFE);
inline constexpr TreeItem TVI_SORT = TreeItem(-0x0FFFD);

// TVITEM: `mask` (TVIF_) names the members read or written.
struct TvItem {
  uint32_t mask = 0;
  TreeItem item = 0;
  uint32_t state = 0;      // TVIS_
  uint32_t stateMask = 0;
  std::string text;        // code-page text
  bool textCallback = false;  // TVN_GETDISPINFO supplies the text
  int32_t image = -1;      // index in the image list; -1 none
  int32_t selectedImage = -1;
  int32_t children = 0;
  intptr_t param = 0;
};

// TVINSERTSTRUCT (TVM_INSERTITEM's lparam; answers the new item).
struct TvInsert {
  TreeItem parent = TVI_ROOT;
  TreeItem after = TVI_LAST;
  TvItem item;
};

// NMTREEVIEW: selection and expansion notifications.
struct NmTreeView {
  NotifyHeader hdr;
  uint32_t action = 0;  // TVC_ or TVE_
  TvItem oldItem;
  TvItem newItem;
  Point pt;
};

// NMTVDISPINFO: the owner fills item.text for a text callback.
struct TvDispInfo {
  NotifyHeader hdr;
  TvItem item;
};

// NMTVKEYDOWN.
struct TvKeyDown {
  NotifyHeader hdr;
  uint32_t vk = 0;
  uint32_t flags = 0;
};

// TVM_GETITEMRECT's lparam: the item in, its rectangle out (wparam 1: the
// text part only).
struct TvItemRect {
  TreeItem item = 0;
  Rect rect;
};

// A tree list: TVM_SETCOLUMNS (lparam: TvColumns) gives the tree columns;
// the first holds the indented image and label, each further one a cell
// text per item (TVM_SETCELLTEXT / TVM_GETCELLTEXT, lparam: TvCell; column
// 1 is the first cell after the label). TVM_SETMULTISELECT (wparam 1) lets
// Control-click toggle rows and Shift-click select a run of them; each
// selected row has TVIS_SELECTED (TVM_SETITEM may set or clear it then),
// TVM_GETSELECTEDCOUNT answers how many are, TVN_SELCHANGED follows every
// change. TVM_GETCOLUMNX (wparam: column) answers a column's left edge.
// Columns with titles get a header row above the rows; TVM_GETHEADERRECT
// (wparam: column, lparam: Rect*) gives a title's rectangle. A width <= 0
// of the last column is its widest text or what is left, whichever is
// more; TVM_GETTOTALWIDTH answers the columns' sum, TVM_SETHOFFSET and
// TVM_GETHOFFSET the horizontal offset the rows are drawn at (clamped to
// total width - client width, at least 0). TVM_SELECTITEM with
// TVGN_DROPHILITE marks a drop target row (0 clears it). Dragging the left
// button out of a 5-pixel square around a press on a row sends
// TVN_BEGINDRAG (NmTreeView: newItem the row, pt the press point); a plain
// press on a row of a multiple selection keeps the selection until the
// button goes up without a drag.
struct TvColumns {
  std::vector<int32_t> widths;  // pixels; a width <= 0 takes what is left
  std::vector<std::string> titles;
};
struct TvCell {
  TreeItem item = 0;
  int32_t column = 0;
  std::string text;
};

// TVHITTESTINFO (TVM_HITTEST's lparam; answers the item).
struct TvHitTest {
  Point pt;
  uint32_t flags = 0;  // TVHT_
  TreeItem item = 0;
};

// ---- image lists, icons and drawing helpers ----

using ImageListId = uint32_t;
// An image list of images of one size (32 bpp, the top byte alpha).
ImageListId createImageList(int32_t cx, int32_t cy);
bool destroyImageList(ImageListId list);
// Adds an image (scaled to the list's size); its index, -1 on failure.
int32_t addImage(ImageListId list, const Bitmap& image);
int32_t imageCount(ImageListId list);
Size imageSize(ImageListId list);
bool drawImage(ImageListId list, int32_t index, DC& dc, Point at);

// The standard icons (IDI_), 32 x 32.
IconId loadIcon(uint32_t idi);
// An icon from a 32-bpp image whose top byte is its alpha.
IconId createIcon(const Bitmap& image);
bool destroyIcon(IconId icon);  // the standard icons stay
Bitmap iconImage(IconId icon);
// DrawIconEx: blends the icon onto the DC (at its own size when size is 0).
bool drawIcon(DC& dc, Point at, IconId icon, Size size = {});

// ---- icons of the desktop's icon theme, by freedesktop icon name ----

// How an icon is shown: as it is, greyed for a disabled control (as the
// theme's style greys it), lit under the pointer, or pressed.
enum class IconMode { Normal, Disabled, Active, Selected };
// Which source answered a name: the user's icon theme (and the themes it
// inherits), Breeze (Breeze Dark on a dark desktop), the program's own
// icons, or none.
enum class IconSource { None, Theme, Breeze, Own };
// The folder of the program's own icons (<name>.svg), which answer the
// names neither theme holds. Set at start-up; clears the icon cache.
void setOwnIconFolder(const std::filesystem::path& folder);
std::filesystem::path ownIconFolder();
// The source that answers a name (themes are searched on the theme paths
// of $XDG_DATA_DIRS and the user's data folder).
IconSource themeIconSource(std::string_view name);
// The named icon rendered px x px at scale (1, or 2 for a scaled screen:
// then 2px x 2px device pixels), in the mode; 32 bpp with alpha, empty when
// no source has the name. Rendered once per name, size, scale and mode.
Bitmap themeIconImage(std::string_view name, int32_t px, IconMode mode = IconMode::Normal, int32_t scale = 1);
// An icon (its image the Normal rendering at px) that remembers its name,
// so that drawIconMode renders its other modes and scales from the same
// source; the same id for the same name and size, 0 when no source has it.
IconId themeIcon(std::string_view name, int32_t px);
// The name a theme icon was made from; empty for any other icon.
std::string themeIconName(IconId icon);
// Draws the icon in a mode at its own size. A theme icon draws its mode's
// rendering (on a window whose screen is scaled, the sharp rendering at the
// screen's scale); any other icon is greyed for Disabled.
bool drawIconMode(DC& dc, Point at, IconId icon, IconMode mode);
// How many renderings the theme icon cache holds (benchmarks and tests).
size_t themeIconCacheSize();
// Takes the place of the theme Qt found for the desktop (an empty name: no
// theme of the user's), and forgets the renderings and sources known.
void setUserIconThemeForTesting(const std::string& theme);

// DrawText with DT_ flags: the text in the rectangle, '&' marking the
// underlined mnemonic unless DT_NOPREFIX. DT_CALCRECT measures instead (the
// rectangle's right and bottom are set). Answers the height of the text.
int32_t drawText(DC& dc, std::string_view text, Rect& rect, uint32_t dt);
// DrawEdge with EDGE_/BDR_ and BF_ flags; BF_MIDDLE fills the inside.
bool drawEdge(DC& dc, const Rect& rect, uint32_t edge, uint32_t flags);
// DrawFocusRect: a dotted XOR frame (drawn twice it disappears).
bool drawFocusRect(DC& dc, const Rect& rect);

}  // namespace plat

// ---- the rich-text control's editing form ----
//
// Beyond the plain edit ("RICHEDIT" above), the control holds 16-bit text
// whose positions are the owner's text positions: a paragraph end is one
// position (13 given, 13 read back), a line break (11) one position, and
// per-run character formats. An owner that must see each edit before it is
// made subclasses the control with setProc: every Char (typing, Backspace,
// Return, the Ctrl+X/C/V keys), every KeyDown of VK_DELETE and every
// WM_CUT / WM_PASTE / EM_REPLACESEL reaches its procedure first, with the
// selection still as before the edit (EM_GETSEL), so the owner can mirror
// or refuse it. Input-method results arrive as one RichEditTyped message.
namespace plat {

inline constexpr uint32_t EM_GETCHARFORMAT = 0x043A;
inline constexpr uint32_t EM_SETCHARFORMAT = 0x0444;
// wparam of EM_SETCHARFORMAT / EM_GETCHARFORMAT: 0 the insertion format
// (what typing at the caret gets), SCF_SELECTION the selected range,
// SCF_ALL the whole text.
inline constexpr uintptr_t SCF_DEFAULT = 0;
inline constexpr uintptr_t SCF_SELECTION = 1;
inline constexpr uintptr_t SCF_ALL = 4;

// A run format: face (at most kRichFaceBytes bytes, always terminated),
// height in twips, colour, character set, and the face's bold and italic.
inline constexpr size_t kRichFaceBytes = 31;
struct RichCharFormat {
  char face[32] = {};
  int32_t heightTwips = 240;
  Color color = 0;
  uint8_t charSet = 0;
  bool bold = false;
  bool italic = false;
  // Copies the name, cut to kRichFaceBytes bytes (never inside a UTF-8
  // sequence), and terminates it.
  void setFace(std::string_view name);
};

// The 16-bit text of the control (paragraph ends 13, line breaks 11).
void setRichText16(WindowId control, std::u16string_view text);
std::u16string richText16(WindowId control);
// Formats [start, end) of the control's text (end < 0: to the end).
void setRichFormat(WindowId control, int32_t start, int32_t end, const RichCharFormat& format);
// The format of the character at the position (false past the end).
bool richFormatAt(WindowId control, int32_t position, RichCharFormat* format);
// The alignment of the control's paragraphs: every paragraph, also those of
// texts set later, takes it (false for a value outside the three).
enum class RichAlign : uint32_t { Left = 1, Right = 2, Center = 3 };
bool setRichAlignment(WindowId control, RichAlign align);
// The alignment of the paragraph holding the position (0 past the end).
RichAlign richAlignmentAt(WindowId control, int32_t position);
// Types 16-bit text at the selection as input-method results arrive: the
// owner's procedure sees one Control message RichEditTyped (lparam the
// RichTyped record) first and may refuse it by returning 0.
inline constexpr uint32_t RichEditTyped = 0x04F0;
struct RichTyped {
  const char16_t* chars = nullptr;
  size_t count = 0;
};
void typeRichText16(WindowId control, std::u16string_view text);

}  // namespace plat
