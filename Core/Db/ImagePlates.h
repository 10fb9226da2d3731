#pragma once
// The separation decisions of placed raster images: on which plate an image
// prints, and whether on the other plates it is knocked out (its rectangle
// painted without ink) or omitted (nothing written). And the pixel snapping
// of image resizes, so that every image pixel covers a whole number of
// output pixels.
//
// Plate kinds: 0 composite or other, 1 black, 2 cyan, 3 magenta, 4 yellow
// (the process plates), 5 to 7 further plates.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

enum class ImagePlateAction : uint8_t {
    kPrint,     // the image is written
    kOmit,      // nothing is written
    kKnockOut,  // the image's rectangle is painted without ink
};

// The single-channel colour of an image, as the decision sees it.
enum class ImageColorKind : uint8_t {
    kNone,     // no image colour
    kProcess,  // a process colour: its CMYK inks decide
    kSpot,     // a spot colour (with the spot switch of the job clear)
};

struct ImagePlateQuery {
    bool transparent = false;      // flags bit 0x01
    bool overprint = false;        // the fill's overprint, when the colour can overprint
    bool colorImage = false;       // the image has colour channels
    int16_t imageKind = 0;         // 0, 1 grey; 2 RGB; 3 CMYK
    int16_t depth = 8;             // bits per pixel
    ImageColorKind colorKind = ImageColorKind::kNone;
    uint16_t cmyk[4] = {};         // process colour inks
    int16_t spotPlateKind = 0;     // the spot colour's plate kind (5 prints on every plate)
    int16_t spotInk = 0;           // its base colour's ink number
    uint8_t spotFlags = 0;         // the second spot parameter's flag byte (0x02, 0x04)
    Fixed spotPercent = 0;         // and its percentage (16.16)
    Fixed tint = kFixedOne;        // the colour's tint, a fraction of 1 (16.16)
    int16_t plateKind = 0;         // the emitter's current plate
    int16_t plateInk = 0;
};

struct ImagePlateDecision {
    ImagePlateAction action = ImagePlateAction::kPrint;
    // The overprint flag handed to the image writer: the query's, and also
    // set for a spot colour whose spot parameters turn a knock-out into an
    // omission.
    bool overprint = false;
};

// The decision for one separation plate (separations on).
ImagePlateDecision DecideImagePlate(const ImagePlateQuery& query);

// The pixel snapping of a resize: the factor of one axis for a new frame
// length in points (16.16) at the output resolution (pixels per inch) and
// the image's crop length in pixels: round((length x resolution / 72 + 0.5)
// / crop), 0 becoming 1 and a negative factor (a flipped frame) staying
// negative. A resolution or crop of 0 or below gives 1.
int32_t PixelSnapFactor(Fixed lengthPt, int32_t resolution, int32_t cropPixels);
// The constrained form: the factor that is smaller as a signed number gives
// its magnitude to the other axis, each axis keeping its sign.
void ConstrainPixelFactors(int32_t* fx, int32_t* fy);
// The frame length in points that a factor gives: crop x factor x 72 /
// resolution (0 for a resolution of 0 or below).
Fixed PixelSnapLength(int32_t cropPixels, int32_t factor, int32_t resolution);

}  // namespace iw
