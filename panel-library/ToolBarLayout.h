#pragma once
// The bytes of a toolbar layout file: a 104-byte header ("TBAR", 104, the
// docking side, the floating and docked rectangles, a 60-byte LOGFONTA)
// followed by an in-memory dialog template (DLGTEMPLATE, its menu, class
// and title strings, then one DLGITEMTEMPLATE per control on 4-byte
// boundaries). All fields little-endian; strings UTF-16LE with a 16-bit
// terminator, converted from and to the process code page.
//
// The reader checks every offset, count and terminator against the size it
// is given and answers false for anything that does not fit; it never reads
// outside [data, data + size). CToolBar's Save, Load and Reset
// (ToolBarMessages.h) are built on these.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/resources.h"

namespace iw {

inline constexpr uint32_t kLayoutMagic = 0x52414254u;  // "TBAR" read as a little-endian word
inline constexpr uint32_t kLayoutHeaderSize = 104;
inline constexpr size_t kLogFontBytes = 60;
// The whole path with its terminator must fit in this many bytes; a longer
// one is refused, never cut short.
inline constexpr size_t kMaxLayoutPathBytes = 260;
// Larger files are not layout files (a toolbar of 65535 controls with the
// longest texts stays far below).
inline constexpr size_t kMaxLayoutFileBytes = size_t(4) << 20;
// Texts written: the title and a control's window text, in UTF-16 units.
inline constexpr size_t kMaxLayoutTitleUnits = 1023;
inline constexpr size_t kMaxLayoutTextUnits = 255;
// DS_ABSALIGN | DS_NOFAILCREATE: no DS_SETFONT, so no font follows the title.
inline constexpr uint32_t kLayoutTemplateStyle = 0x11u;
inline constexpr uint32_t kDsSetFont = 0x40u;
inline constexpr uint32_t kLayoutEditBorder = 0x00800000u;  // WS_BORDER

struct ToolBarLayoutHeader {
    int32_t side = 0;          // 0 floating; else the control bar's side (1 left, 2 top, 3 right, 4 bottom)
    plat::Rect floating{};     // the container's window rectangle on the screen
    plat::Rect docked{};       // the toolbar in its control bar's client area; zero when floating
    bool hasFont = false;      // false: the 60 font bytes are all zero
    plat::LogFont font;
};

// A layout read back. Without the header (a file that does not begin with
// "TBAR" and 104) the whole file is the template and the header stays as
// constructed. Item rectangles are dialog units, left, top, right, bottom.
struct ToolBarLayout {
    bool hasHeader = false;
    ToolBarLayoutHeader header;
    plat::DlgTemplate tmpl;
};

// The template's own record as Save writes it: the title, the toolbar's
// extended style and the floating rectangle as x, y, width, height.
struct ToolBarLayoutTemplate {
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string title;  // code-page text
};

// One control item as written: the style and extended style as given
// (the caller adds the edit border), x, y, cx, cy in dialog units.
struct ToolBarLayoutItem {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t id = 0;
    std::string cls;   // code-page text
    std::string text;  // code-page text
};

// The header and the template's record, with the number of controls that
// will follow.
void AppendLayoutHeader(std::vector<uint8_t>& out, const ToolBarLayoutHeader& header);
void AppendLayoutTemplate(std::vector<uint8_t>& out, const ToolBarLayoutTemplate& tmpl, uint16_t count);
// One control item, starting on the next 4-byte boundary of out (the
// header is 104 bytes, so offsets in out and in the template agree on it).
void AppendLayoutItem(std::vector<uint8_t>& out, const ToolBarLayoutItem& item);

// The sound reader: false, with *out unspecified, when the bytes are not a
// whole layout (a short header or template, a count of controls past the
// end, a string without its terminator inside the data, an extended
// template, a creation-data size past the end).
bool ReadToolBarLayout(const uint8_t* data, size_t size, ToolBarLayout* out);

// The 60 bytes of a LOGFONTA, and back (the face name cut at 31 bytes).
void EncodeLogFont(const plat::LogFont& font, uint8_t out[kLogFontBytes]);
plat::LogFont DecodeLogFont(const uint8_t in[kLogFontBytes]);

// The file name "%s%s.set" of a folder (ending in a separator) and a name:
// empty when the folder or the name is empty (a file of no folder would go
// wherever the program runs), the name is "." or "..", holds a separator or a zero
// byte, or when the whole path with its terminator would pass 260 bytes.
std::string ToolBarLayoutPath(const std::string& folder, const std::string& name);

}  // namespace iw
