// Resource modules: the string lists, string tables, dialog templates, menus,
// accelerators, cursors, icons, bitmaps, "Post" PostScript templates, UILIST
// records and raw data of one module and language, read at run time from the
// readable .iwr text files under resources/.
//
// Format (UTF-8; '#' starts a comment outside quotes; numbers are decimal or
// 0x hex; flags are constant names or numbers joined by '|'):
//   stringlist 20155            items in order, 1-based; "N text" jumps to item N
//     "Rich Text Format"
//     9 "ninth item"
//   end
//   strings                     the string table: id text
//     729 "View\\Envelope"
//   end
//   dialog 20772 "Title" rect 0 0 200 90 font "MS Shell Dlg" 8 style WS_POPUP|DS_MODALFRAME
//     control 1001 LISTBOX "" rect 7 7 186 50 style LBS_NOTIFY     (x y cx cy in DLUs)
//   end
//   menu 20260
//     popup "Toolbar"
//       item 801 "&Customize...\tCtrl+K" flags MF_CHECKED
//       separator
//     end
//   end
//   accelerators accel
//     key "K" 801 VIRTKEY CONTROL      (or a VK_ name, or a number)
//   end
//   cursor PENCIL file cursors/pencil.png hotspot 1 14
//   icon APP file app16.png file app32.png
//   bitmap 32010 file check.png
//   post 1032 <<END                   the text up to a line holding only END;
//   ...PostScript with ^0 ... ^9...    the id is the template number + 1000
//   END
//   data 301 1 file ccitt1.bin        (also: data RCDATA 20042 hex <<END ... END)
//   uilist CFisheyeDialog             converted to the UILIST byte records
//     item kind 16 id 0 name "" rect 10 10 200 40       (top left bottom right)
//       prop 25 bool "FALSE"          (bool int fixed point rect text)
//     end
//   end
// Texts are converted to the process code page when loaded.
#pragma once

#include "platform/base.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class Bitmap;

// Limits of the .iwr reader.
inline constexpr size_t kMaxResourceFileBytes = size_t(16) << 20;
inline constexpr size_t kMaxResourceTextBytes = size_t(1) << 20;   // one string or block
inline constexpr int kMaxResourceNesting = 16;                       // menus, UILIST items
inline constexpr uint32_t kMaxListItem = 65535;
// The error code of a missing resource (raised when a string list is absent).
inline constexpr int32_t kErrResourceMissing = -108;

// A missing resource that callers cannot do without; code() is -108.
class ResourceError : public std::runtime_error {
 public:
  explicit ResourceError(const std::string& what) : std::runtime_error(what) {}
  int32_t code() const { return kErrResourceMissing; }
};

struct DlgItem {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  Rect dlu;  // left, top, right, bottom in dialog units
  uint16_t id = 0;
  std::string cls;
  std::string text;
};

struct DlgTemplate {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  Rect dlu;
  std::string cls;
  std::string title;
  std::string font;
  uint16_t pt = 0;
  std::vector<DlgItem> items;
};

struct MenuItem {
  uint32_t flags = 0;  // MF_ flags; MF_POPUP for a submenu, MF_SEPARATOR
  uint16_t id = 0;
  std::string text;
  std::vector<MenuItem> items;  // of a popup
};

struct Accel {
  uint8_t flags = 0;  // FVIRTKEY FSHIFT FCONTROL FALT FNOINVERT
  uint16_t key = 0;
  uint16_t cmd = 0;
  friend bool operator==(const Accel&, const Accel&) = default;
};

class Module {
 public:
  Module();
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // The module of resourcesRoot()/<module>[/<language>] ("program";
  // "lang", "English"). nullptr with the reason in error when the folder is
  // missing or a file in it is malformed.
  static std::unique_ptr<Module> open(std::string_view module, std::string_view language = {},
                                      std::string* error = nullptr);

  // Adds every .iwr file of the folder, in name order. On failure error
  // holds "file:line: message" and the module keeps what earlier files gave.
  bool load(const std::filesystem::path& folder, std::string* error);
  // Adds one file's text; fileName names it in messages and baseDir is where
  // its image and data files are looked up (empty: files are not checked).
  // On failure nothing of this text is kept.
  bool parse(std::string_view text, std::string_view fileName, const std::filesystem::path& baseDir,
             std::string* error);

  // String lists, items counted from 1.
  bool hasList(const ResId& list) const;
  size_t listSize(const ResId& list) const;  // 0 when absent
  // The item, empty beyond the end; ResourceError (-108) when the list is absent.
  std::string listItem(const ResId& list, uint32_t item) const;
  // false when the list or the item is absent.
  bool findListItem(const ResId& list, uint32_t item, std::string& text) const;

  // The string table.
  bool string(uint32_t id, std::string& text) const;

  const DlgTemplate* dialog(const ResId& id) const;
  const std::vector<MenuItem>* menu(const ResId& id) const;
  const std::vector<Accel>* accelerators(const ResId& id) const;

  // Image files of cursors, icons and bitmaps (PNG).
  std::optional<std::filesystem::path> cursorFile(const ResId& id, Point* hotspot = nullptr) const;
  std::vector<std::filesystem::path> iconFiles(const ResId& id) const;
  std::optional<std::filesystem::path> bitmapFile(const ResId& id) const;
  // The images themselves, 32 bits per pixel, top-down; empty bitmaps when
  // absent or unreadable. icon() takes the file whose width is closest to px.
  Bitmap bitmap(const ResId& id) const;
  Bitmap icon(const ResId& id, int px) const;
  Bitmap cursor(const ResId& id, Point* hotspot) const;

  // Raw resources by type and id: "Post" templates (text), "UILIST" (the
  // byte records), numbered types such as 301 and RCDATA (10). nullptr when
  // absent.
  const std::string* raw(const ResId& type, const ResId& id) const;
  // A "Post" template by template number (resource id number + 1000).
  const std::string* postTemplate(uint32_t number) const;

  struct Data;  // the parsed resources (internal)

 private:
  std::unique_ptr<Data> data_;
};

}  // namespace plat
