#pragma once
// Owner-drawn 3D push buttons that show an icon or a bitmap of the language
// module (the resource id is the control's id), and the hatched fill that
// disabled buttons and disabled areas use.

#include <cstdint>

namespace plat {
class DC;
struct DrawItemStruct;
struct Rect;
}

namespace iw {

// The one-bit pattern of the hatched fill: alternate pixels.
inline constexpr uint8_t kHatchRows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

// Fills the rectangle with the hatched pattern ANDed into what is there
// (raster operation pattern AND destination), in the DC's text and
// background colours.
void FillHatchedRect(plat::DC& dc, const plat::Rect& rect);

// The button face, its edges and the focus rectangle around an image:
// pressed when the item is selected or its id is downId (never when
// flat); a disabled button has the hatched face (the pattern in the grey-text
// colour over the face colour). The image is centred and
// shifted one pixel right and down while pressed. An icon of the given
// size (0: 32 pixels) or a bitmap (0: its own size).
void DrawIconButton(const plat::DrawItemStruct& item, int32_t iconWidth, int32_t iconHeight, uint32_t downId,
                    bool flat);
void DrawBitmapButton(const plat::DrawItemStruct& item, int32_t bitmapWidth, int32_t bitmapHeight, uint32_t downId,
                      bool flat);

}  // namespace iw
