#pragma once
// The page geometry of a DXF text: what DxfTextGeometry works out from a
// text's insertion point, height, rotation, width factor, oblique angle,
// mirror flags and extrusion through the coordinate pipeline.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "import/DXFImport.h"

namespace iw {

struct DxfTextGeometryInput {
    DxfVec at;
    double height = 1, rotation = 0, width = 1, oblique = 0;
    // 2 mirrored in x, 4 upside down.
    int16_t generation = 0;
    DxfVec extrusion;
    double extrusionLength = 0;
    bool italic = false;
};

struct DxfTextState {
    // 0 plain, 2 italic.
    int32_t style = 0;
    // The origin of the text block's top left, 16.16 points.
    Fixed originX = 0, originY = 0;
    // The shear factor, 16.16 and as computed.
    Fixed skew = 0;
    double skewValue = 0;
    bool mirrored = false;
    Fixed rotation = 0;
    double rotationDegrees = 0;
    Fixed fontSize = 15 * kFixedOne;
    Fixed horizontalScale = kFixedOne;
};

// An oblique angle brought into [-90, 90) by steps of 180 degrees, then
// held within 85 degrees either way.
double DxfNormalizeOblique(double degrees);

// Fills the state (sets the current object matrix); false when the text is
// degenerate on the page (seen edge-on or of no size). May throw 7037.
bool DxfTextGeometry(const DxfTextGeometryInput& in, DxfTextState* state);

}  // namespace iw
