#pragma once
// Drawing one placed raster image into the current drawing port through the
// placed-image drawing engine (Core/Render/ImageDraw.h): the geometry from
// the device corners of the visible part, the image colour, and the
// engine's options for the screen or print drawing.

#include <cstdint>

#include "Core/ImageLib/RasterFile.h"

namespace iw {

class MStream;

// Where the visible part of the image lands: the device positions of its
// top-left, top-right and bottom-left corners (doubles: far placements pass
// the 16.16 range), and that part in the image's pixels.
struct PlacedRasterGeometry {
    double left = 0, top = 0;          // top-left corner
    double acrossX = 0, acrossY = 0;   // top-right minus top-left
    double downX = 0, downY = 0;       // bottom-left minus top-left
    uint32_t cropLeft = 0, cropTop = 0, cropWidth = 0, cropHeight = 0;
};

// The farthest a drawn image's device corner may lie from the origin.
inline constexpr double kPlacedRasterMaxDevice = 30000;

// Draws the image of the display source (and the full-resolution source,
// or null) with its summary; colour (three 16-bit components, or null) is
// the image colour of grey and one-bit images; mode 5 is print drawing.
// True when the drawing ran or had nothing to show (a device corner beyond
// kPlacedRasterMaxDevice, an empty destination or clip); false when the
// image could not be drawn (the caller then shows its placeholder).
bool DrawPlacedRaster(MStream* display, MStream* full, uint32_t fileType, const RasterImageInfo& info,
                      const PlacedRasterGeometry& geometry, const uint16_t* colour, int16_t mode);

// The engine's memory settings from the preferences; the program installs
// it at start-up.
void InstallImageMemorySettings();

}  // namespace iw
