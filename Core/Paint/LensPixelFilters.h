#pragma once
// The pixel filters the program registers with the raster image library
// (RasterLibInit): runs of placed-image pixels pass through the active lens
// colour effects and then, with colour management on, to display colours.
// Their layouts are the library's: 4-byte pixels R, G, B, unused, or C, M,
// Y, K.

#include <cstdint>

#include "Core/Paint/ColorManagement.h"

namespace iw {

// RGB runs: through the lens effects when a colour lens is active; then,
// in colour-management modes 2 and 3, to the display's colours (mode 4
// converts nothing): in mode 3 while an image profile is set (below) from
// that profile to the monitor's (through the simulated printer when the
// monitor simulates one), else the document's display rule; in those three
// modes the fourth byte becomes 0 and the answer is 0. Otherwise 1.
int LensRgbPixelFilter(uint8_t* pixels, uint32_t count, void* data);
// CMYK runs: through the lens effects when a colour lens is active; then,
// in colour-management modes 2 and 3, to display RGB through the composite
// transform (R, G, B, 0 a pixel; mode 4 gives the plain conversion), 0.
// Otherwise 1 with the inks in place.
int LensCmykPixelFilter(uint8_t* pixels, uint32_t count, void* data);

// The source profile of the RGB image being drawn, for the length of the
// drawing: in colour-management mode 3 the transform from it to the
// monitor profile is built (nothing in other modes, or when the profile is
// no RGB profile or the transform fails), and the source in force before
// comes back at the scope's end. The profile stays the caller's and must
// outlive the scope.
class ImageProfileScope {
public:
    explicit ImageProfileScope(CmProfile profile);
    ~ImageProfileScope();
    ImageProfileScope(const ImageProfileScope&) = delete;
    ImageProfileScope& operator=(const ImageProfileScope&) = delete;
    // True when the image's pixels convert through its profile.
    bool Converts() const { return xform_.IsBuilt(); }

private:
    CmXformRef xform_;
    CmXformRef previous_;
};

// Creates the raster image library's instance for the process (kept until
// exit) with the two filters as its colour callbacks; the shell calls it at
// start-up. Again later it does nothing.
void InitImageLibrary();

}  // namespace iw
