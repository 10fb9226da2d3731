// The clipboard, with Windows' numbered formats and delayed rendering, on
// the desktop's clipboard.
//
// Formats: the standard ones keep their numbers (CF_TEXT 1, CF_BITMAP 2,
// CF_METAFILEPICT 3, CF_DIB 8, CF_PALETTE 9, CF_ENHMETAFILE 14); names get
// one number each from 0xC000 (registerClipboardFormat). Data is bytes in
// the Windows form: CF_TEXT code-page text ending in a NUL, CF_DIB a packed
// DIB, CF_METAFILEPICT the three 32-bit fields of METAFILEPICT (mapping
// mode, x and y extent) followed by the metafile, CF_ENHMETAFILE the
// enhanced metafile; CF_BITMAP is a Bitmap (setClipboardBitmap).
//
// Other programs see (and plat reads from theirs) text/plain (UTF-8),
// image/bmp for CF_DIB and CF_BITMAP, image/emf, image/wmf, text/rtf for
// "Rich Text Format", image/png for "PNG", application/postscript for
// "Encapsulated PostScript", and application/x-iw-<name> for other names.
// Data of other programs is checked: sizes are capped, BMP headers and
// their offsets must agree, CF_TEXT ends at the first NUL.
#pragma once

#include "platform/base.h"
#include "platform/gfx.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The most bytes plat takes of one format another program offers.
inline constexpr size_t kMaxClipboardBytes = size_t(256) << 20;

// RegisterClipboardFormat: one number per name (names compared without
// regard to case), from 0xC000; 0 for an empty name.
uint32_t registerClipboardFormat(std::string_view name);
// GetClipboardFormatName: empty for the standard formats and unknown numbers.
std::string clipboardFormatName(uint32_t format);

// OpenClipboard: false when it is open already. The window (which may be 0)
// becomes the owner at emptyClipboard.
bool openClipboard(WindowId w);
// CloseClipboard: what was set is offered to other programs now.
bool closeClipboard();
// EmptyClipboard (clipboard open): drops every format; the opener owns the
// clipboard from now on.
bool emptyClipboard();
// SetClipboardData with data, and with none (delayed: the owner gets
// RenderFormat when someone reads the format, and renders it with
// setClipboardData; a format never rendered reads empty). Allowed while the
// clipboard is open, and while the owner renders.
bool setClipboardData(uint32_t format, std::vector<uint8_t> data);
bool setClipboardDelayed(uint32_t format);
bool setClipboardBitmap(const Bitmap& bitmap);

// The formats on the clipboard, in the order they were offered.
std::vector<uint32_t> clipboardFormats();
bool isClipboardFormatAvailable(uint32_t format);
// GetClipboardData (clipboard open): false when the format is absent or the
// clipboard is not open; a delayed format of ours is rendered first.
bool getClipboardData(uint32_t format, std::vector<uint8_t>& data);
// CF_BITMAP, also made from CF_DIB and images of other programs; empty when
// there is none.
Bitmap clipboardBitmap();
// The window that owns the clipboard; 0 when another program does.
WindowId clipboardOwner();
// AddClipboardFormatListener / RemoveClipboardFormatListener: the window
// gets Ev::ClipboardUpdate (posted) whenever the clipboard's contents
// change, by another program or by this one. False for a window that is
// not there, or (removing) not listening.
bool addClipboardFormatListener(WindowId w);
bool removeClipboardFormatListener(WindowId w);

}  // namespace plat
