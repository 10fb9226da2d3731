#pragma once
// Dragging colours and styles between panels, controls and document windows
// without the system's drag and drop: the source captures the mouse and a
// small image follows the cursor in a frameless overlay window (nothing is
// drawn on the desktop). Windows under the cursor hear 2027 (entered), 2028
// (moved, or a modifier changed), 2029 (left) and, at the release, 2026 at
// the image's top-left corner; then the window under the cursor gets the
// drop message (0x8002 colours, 0x8018 styles) with a DropRecord - also
// when it is the source itself.

#include <cstdint>
#include <functional>

#include "platform/base.h"
#include "platform/gfx.h"

namespace iw {

class Object;

// The drag notifications; wparam packs the screen point as
// (x << 16) | (y & 0xFFFF), lparam is the dragged object.
inline constexpr uint32_t kDragDrop = 2026;
inline constexpr uint32_t kDragEnter = 2027;
inline constexpr uint32_t kDragMove = 2028;
inline constexpr uint32_t kDragLeave = 2029;

// Kind flags of DragImage.
inline constexpr uint32_t kDragIcon = 1;      // the image is a 32 x 32 icon
inline constexpr uint32_t kDragAsCursor = 2;  // the icon becomes the cursor
inline constexpr uint32_t kDragBitmap = 4;    // the image is a bitmap
inline constexpr uint32_t kDragAnd = 16;      // drawn with AND (over the overlay's white)

// The colour images: plain, fill, circle, diamond, band.
inline constexpr int kColorDragImages = 5;
inline constexpr int32_t kColorDragImageSize = 12;

using DragIdleProc = std::function<void()>;
// Told the modifier word (bit 0 Shift, 1 Alt, 2 Control) at every poll; it
// may change the image that the overlay shows next.
using DragFeedbackProc = std::function<void(uint16_t modifiers)>;

// The drag loop: runs until the left button is up. Nothing happens without
// one of the kind flags 1, 2 or 4.
void DragImage(plat::WindowId source, const plat::Bitmap& image, uint32_t dropMessage, Object* object,
               plat::Point hotspot, uint32_t kind, const DragIdleProc& idle, const DragFeedbackProc& feedback);
// The colour drag (value: a COLORREF, top bit set when there is no
// displayable colour); nothing while the application closes.
void DragPanelItem(plat::WindowId source, uint32_t colorValue, Object* color);
// The style drag with bitmap 30040 (kind false) or 30041; nothing while the
// application closes.
void DragStyle(plat::WindowId source, Object* style, bool kind);
// The styles panel's name for the style drag.
inline void StartStyleDrag(plat::WindowId source, Object* style, bool textStyle) { DragStyle(source, style, textStyle); }
void ClearColorDragFlag();
bool IsColorDragging();
bool IsStyleDragging();

// The five 12 x 12 colour images (32 bits per pixel).
void DrawColorDragImages(uint32_t colorValue, plat::Bitmap images[kColorDragImages]);
// The image the modifier keys choose (while "DoSmartCursors" holds):
// Shift+Ctrl fill, Alt circle, Ctrl diamond, Alt+Ctrl band, else plain.
int ColorDragImageFor(uint16_t modifiers);
// The image the running colour drag shows now (-1 outside a colour drag).
int CurrentColorDragImage();

}  // namespace iw
