#pragma once
// The PostScript writer of one placed raster image: what the image element
// hands over when the image prints on the current plate. The writer of the
// image data (sampling, colour separation, halftones, profiles) belongs to
// the raster output; until it is built, ImagePSWriter writes the image's
// visible frame as a comment so that a job shows where the image goes.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class Cache;
class MName;
class Object;
class PSEmitter;

struct ImagePSRequest {
    Cache* preview = nullptr;
    Object* color = nullptr;      // the single-channel image's colour, or null
    PSEmitter* emitter = nullptr;
    FixedRect visible{};          // the visible part on the page
    FixedMatrix matrix = kIdentityMatrix;  // the placement matrix
    Object* halftone = nullptr;
    Object* profile = nullptr;    // "ImageSources"
    MName* dataType = nullptr;
    bool overprint = false;
    bool transparent = false;
    int32_t options = 0;          // the print options word
};

void ImagePSWriter(const ImagePSRequest& request);

}  // namespace iw
