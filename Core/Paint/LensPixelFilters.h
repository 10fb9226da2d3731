#pragma once
// The pixel filters the program registers with the raster image library
// (RasterLibInit): runs of placed-image pixels pass through the active lens
// colour effects and then, with colour management on, to display colours.
// Their layouts are the library's: 4-byte pixels R, G, B, unused, or C, M,
// Y, K.

#include <cstdint>

namespace iw {

// RGB runs: through the lens effects when a colour lens is active; then,
// in colour-management modes 2 and 3, to the display's colours (mode 4
// converts nothing); in those three modes the fourth byte becomes 0 and
// the answer is 0. Otherwise 1.
int LensRgbPixelFilter(uint8_t* pixels, uint32_t count, void* data);
// CMYK runs: through the lens effects when a colour lens is active; then,
// in colour-management modes 2 and 3, to display RGB through the composite
// transform (R, G, B, 0 a pixel; mode 4 gives the plain conversion), 0.
// Otherwise 1 with the inks in place.
int LensCmykPixelFilter(uint8_t* pixels, uint32_t count, void* data);

// Registers the two filters with the raster image library for the process
// (its instance kept until exit); the shell calls it at start-up. Again
// later it does nothing.
void InstallLensPixelFilters();

}  // namespace iw
