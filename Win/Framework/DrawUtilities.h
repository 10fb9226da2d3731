#pragma once
// Small drawing routines shared by panels, elements and views: colour
// swatches in controls, the colour of guides, a light grey, a halftone
// rectangle, text runs through the port's font, and the drag of a colour out
// of a plug-in's panel. The document grid is Core/Db/DocumentGrid.h.

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "platform/base.h"

namespace plat {
class DC;
}

namespace iw {

struct DrawInfo;
class Color6;

// The flag byte of a swatch's colour value: bit 7 (0x80000000) no colour,
// bits 4 to 6 mapping through the palette.
inline constexpr uint32_t kSwatchNoColor = 0x80000000u;
inline constexpr uint32_t kSwatchPaletteBits = 0x70000000u;
// Edge flags: which sides of the sunken edge are drawn.
inline constexpr uint32_t kSwatchEdgeLeft = 1, kSwatchEdgeTop = 2, kSwatchEdgeRight = 4, kSwatchEdgeBottom = 8;
inline constexpr uint32_t kSwatchAllEdges = 15;

struct SwatchRequest {
    plat::Rect rect;        // device pixels
    plat::DC* dc = nullptr;
    uint32_t color = 0;     // 0x00BBGGRR and the flag byte
    bool erase = false;     // first fill with the system window colour
    bool noFrame = false;
    uint32_t edges = kSwatchAllEdges;
    bool enabled = true;
};

// Frame (unless noFrame), colour or the no-colour box (white, crossed when
// enabled), the sunken edge along the given sides, the hatched overlay when
// disabled. The display has no palette here, so the flag bits of a colour
// are dropped.
void DrawColorSwatch(const SwatchRequest& request);
// Repaints a control's whole client area as one swatch, enabled as the
// window is; nothing when the window does not exist.
void RedrawSwatchControl(plat::WindowId window, uint32_t color, bool erase, bool noFrame, uint32_t edges);
void RedrawPlainSwatch(plat::WindowId window, uint32_t color, bool erase);
// Two swatches read as one joined box: the left without its right edge
// (edges 11), the right without its left edge (edges 14).
void RedrawSwatchPair(plat::WindowId left, uint32_t leftColor, plat::WindowId right, uint32_t rightColor, bool erase);

// The port colour of guides: black on canvases of fewer than 2 bits per
// pixel or in keyline drawing (mode below 2), else the current document's
// "GuideColor" (default "0.0 1.0 1.0").
void SetGuideColor(const DrawInfo& context);
// Port grey level 0xC000.
void SetLightGray();
void SetLightGrayToo();
// A one-pixel black checkerboard merged (merge-not) over the rectangle, the
// port state kept.
void FillRectHalftone(const FixedRect& rect);

// Makes the current port frame's canvas the active one, deactivating the
// old; with apply, sends a changed port state to the device.
void FocusTextCanvas(bool apply);
// words: space x, space y, space character, character x, character y.
void DrawTextRun(const int32_t words[5], int16_t count, const char* text);
// With reverse, the characters are reversed in place for the drawing and
// put back afterwards (right-to-left text drawn in display order).
void DrawTextRunReversible(const int32_t words[5], int16_t count, char* text, bool reverse);

// The drag of a colour from a plug-in panel: its display value, the colour
// drag loop from the plug-in layer's current dialog, then the front document
// window's tool area refreshed.
struct PluginColorDragHooks {
    plat::WindowId (*currentDialog)() = nullptr;  // null: no plug-in dialog
    void (*refreshToolArea)() = nullptr;
};
void SetPluginColorDragHooks(const PluginColorDragHooks& hooks);
void DragColorFromPlugin(Color6* color);

}  // namespace iw
