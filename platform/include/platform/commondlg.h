// Common dialogs: open and save, colour, print, folder and Paste Special. Each runs
// modally as a plat dialog (its owner disabled, the message filters and
// isDialogEvent on every event); the file, colour and folder choosers are
// Qt's own widgets inside it, never the desktop's native dialogs.
#pragma once

#include "platform/base.h"
#include "platform/controls.h"
#include "platform/resources.h"
#include "platform/window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Notification codes a file dialog's hook gets (in OfNotify::hdr.code).
inline constexpr int32_t CDN_INITDONE = -601;
inline constexpr int32_t CDN_SELCHANGE = -602;
inline constexpr int32_t CDN_FOLDERCHANGE = -603;
inline constexpr int32_t CDN_SHAREVIOLATION = -604;
inline constexpr int32_t CDN_HELP = -605;
inline constexpr int32_t CDN_FILEOK = -606;
inline constexpr int32_t CDN_TYPECHANGE = -607;
// The longest file text a dialog hands back.
inline constexpr size_t kMaxFileDialogText = 65536;

// OPENFILENAME.
struct FileDialogSpec {
  WindowId owner = 0;
  // Pairs of display text and pattern list ("*.txt;*.text"), each NUL-ended,
  // the list ended by an empty string.
  std::string filter;
  // In: the filter shown first, from 1 (0: the first). Out: the one chosen.
  uint32_t filterIndex = 0;
  // In: a proposed name or path. Out: the chosen path; with
  // OFN_ALLOWMULTISELECT and several files the folder, then each name, every
  // string NUL-ended and the list ended by an empty string (one chosen file
  // gives its path followed by the empty string).
  std::string file;
  std::string initialDir;
  std::string title;
  std::string defExt;  // appended (after a '.') to a name without extension
  uint32_t flags = 0;  // OFN_
  // OFN_ENABLETEMPLATE: a child dialog shown below the file chooser.
  const DlgTemplate* childTemplate = nullptr;
  // OFN_ENABLEHOOK: the child dialog's procedure (an empty child when there
  // is no template). It gets InitDialog with lparam this record, and Notify
  // with an OfNotify: CDN_INITDONE, CDN_SELCHANGE, CDN_FOLDERCHANGE,
  // CDN_TYPECHANGE and CDN_FILEOK, which it refuses by answering non-zero
  // with the dialog result 1 (setDlgResult). endDialog on the frame (the
  // child's parent) ends the dialog with that result, cancelled.
  WndProc hook;
  intptr_t custData = 0;
  // Out: the offsets of the name and of its extension in `file`.
  uint16_t fileOffset = 0;
  uint16_t extensionOffset = 0;
};

// OFNOTIFY.
struct OfNotify {
  NotifyHeader hdr;
  FileDialogSpec* spec = nullptr;
};

// GetOpenFileName and GetSaveFileName: true when the user chose (the record
// holds the result); false when cancelled. OFN_FILEMUSTEXIST,
// OFN_PATHMUSTEXIST and OFN_OVERWRITEPROMPT are checked before CDN_FILEOK.
bool openFileDialog(FileDialogSpec& spec);
bool saveFileDialog(FileDialogSpec& spec);
// What a file dialog's hook asks its frame (CDM_GETFILEPATH,
// CDM_GETFOLDERPATH, CDM_GETSPEC); `dialog` is the hook's dialog or the
// frame. Empty when nothing is chosen or the window is not a file dialog.
std::string fileDialogPath(WindowId dialog);
std::string fileDialogFolder(WindowId dialog);
std::string fileDialogSpecText(WindowId dialog);

// CHOOSECOLOR.
struct ColorDialogSpec {
  WindowId owner = 0;
  Color color = 0;       // in with CC_RGBINIT; out: the chosen colour
  Color custom[16] = {};  // the custom colours, kept in and out
  uint32_t flags = 0;    // CC_
  std::string title;
  // CC_ENABLETEMPLATE: items added below the chooser, in the dialog itself.
  const DlgTemplate* tmpl = nullptr;
  // CC_ENABLEHOOK: the dialog procedure before the default one; it gets
  // InitDialog with lparam this record and Command IDOK and IDCANCEL before
  // the dialog ends.
  WndProc hook;
  intptr_t custData = 0;
};
bool chooseColor(ColorDialogSpec& spec);

// PRINTDLG: the print queue and the number of copies. Printing goes to
// CUPS queues as raw jobs, so the dialog hands back the queue's name (what
// the device names give) and the copies (what the device mode gives); there
// is no device context.
struct PrintDialogSpec {
  WindowId owner = 0;
  uint32_t flags = 0;    // PD_
  // In: the queue shown first (empty or unknown: the default queue, else
  // the first). Out: the queue chosen.
  std::string printer;
  uint16_t copies = 1;   // in and out, 1 to 9999
  // PD_ENABLEPRINTHOOK: the dialog procedure before the default one; it
  // gets InitDialog with lparam this record, and Destroy.
  WndProc hook;
  intptr_t custData = 0;
};
// True when the user chose OK with a queue; false when cancelled or when
// there is no queue to print to (OK is then greyed).
bool printDialog(PrintDialogSpec& spec);
// The dialog's items, for the hook and for tests.
inline constexpr uint32_t kPrintDialogPrinterList = 1139;  // combo box of the queues
inline constexpr uint32_t kPrintDialogCopies = 1154;       // edit of the copies
inline constexpr uint32_t kPrintDialogNoPrinter = 1140;    // shown when there is no queue

// SHBrowseForFolder: the chosen folder in `folder` (which also gives the
// folder shown first).
bool chooseFolder(WindowId owner, std::string_view title, std::string& folder);

// The Paste Special dialog over the entries whose format the clipboard
// holds; the hook (a dialog procedure before the default one) gets
// InitDialog and Destroy. `selected` is the index into `entries` chosen.
struct PasteEntry {
  uint32_t format = 0;
  std::string name;    // shown in the list
  std::string result;  // shown below it for the chosen entry
};
struct PasteSpecialSpec {
  WindowId owner = 0;
  std::vector<PasteEntry> entries;
  WndProc hook;
  int32_t selected = -1;
};
bool pasteSpecial(PasteSpecialSpec& spec);

}  // namespace plat
