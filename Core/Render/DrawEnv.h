#pragma once
// Drawing environments of tracking feedback: rubber bands, dragged
// outlines, selection handles and point marks drawn while the user drags.
// Tools, trackers and elements draw through the environment the document
// view hands out (DrawEnv), which hides how the view draws; the two
// environments, DrawEnvZero and DrawEnvDouble, draw elements' outlines and
// handles and are in Core/Db/DrawEnvZero.h. The handle sprites, small
// monochrome bitmaps that mark points, centres and handles, are shared by
// all environments and by element drawing.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class Element;

// The drawing environment as elements and tools reach it.
class DrawEnv : public Object {
public:
    ~DrawEnv() override = default;
    virtual void DrawHandle(int16_t kind, Fixed x, Fixed y) = 0;
    // An outline through the given points (closed).
    virtual void FramePolygon(const FixedPoint* points, int32_t count) = 0;
    virtual void FramePath(Element* figure, const FixedMatrix* matrix, int32_t flag) = 0;
    // A handle line from an anchor to its handle. Environments that show no
    // handle lines keep the default, which draws nothing.
    virtual void DrawLine(FixedPoint from, FixedPoint to) {
        (void)from;
        (void)to;
    }
};

// What draws inside a clip in ClipToElement: the contents placed at a point.
class FeedbackDrawable {
public:
    virtual ~FeedbackDrawable() = default;
    virtual void DrawAt(Fixed x, Fixed y) = 0;
};

// Environment flags.
inline constexpr uint32_t kEnvHiliteSelectedPaths = 0x1;
inline constexpr uint32_t kEnvSmallHandles = 0x2;
inline constexpr uint32_t kEnvSolidPoints = 0x4;

// DrawHandles flags.
inline constexpr int32_t kHandlesEight = 0x1;
inline constexpr int32_t kHandlesCentre = 0x2;
inline constexpr int32_t kHandlesFrameLines = 0x4;

// The pen patterns of feedback: dotted frames and the striped frame lines.
inline constexpr uint8_t kDottedPattern[8] = {0x77, 0xDD, 0xBB, 0xEE, 0x77, 0xDD, 0xBB, 0xEE};
inline constexpr uint8_t kStripedPattern[8] = {0x0F, 0x1E, 0x3C, 0x78, 0xF0, 0xE1, 0xC3, 0x87};

// ---- Handle sprites

inline constexpr int16_t kSpriteKindCount = 20;
// Made at start-up, released at shut-down; DrawHandleSprite makes them on
// first use when start-up has not.
void InitHandleSprites();
void ReleaseHandleSprites();
// The sprite's size in pixels.
int32_t HandleSpriteSize(int16_t kind, bool small);
// The sprite's pattern row by row from the top, 'X' set (for tests).
const char* const* HandleSpritePattern(int16_t kind, bool small);
// Blits the sprite centred on the point of the current port frame: inverted
// (destination inverted where the sprite is set) or copied (set pixels in
// the device's text colour, the others in its background colour).
void DrawHandleSprite(int16_t kind, Fixed x, Fixed y, bool invert, bool small);
// A square or (circular) round box of half size h whole pixels around the
// point, with the device's pen and brush.
void DrawHandleBox(FixedPoint point, int32_t halfSize, bool circular);
// The outline 0, 4, 1, 5, 2, 6, 3, 7 between the eight handle points,
// keeping 5 pixels clear of each point.
void DrawHandleFrameLines(const FixedPoint points[8]);

}  // namespace iw
