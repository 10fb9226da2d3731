#pragma once
// DrawInfo: the draw request passed down the element tree, and the drawing
// environment of tracking feedback (DrawEnv). Views fill the request; the
// elements read the mode, the update rectangle, the matrix to the device,
// the pixel size and the exclusion list, count what they draw, and copy it
// when they draw a member differently (keyline, outline).

#include <cstdint>

#include "Core/Math/FixedMatrix.h"
#include "Core/Other/FixedRect.h"

namespace iw {

class DocumentContext;
class Element;
class MList;
class Object;

// Draw modes: 0 and 1 outline views, 4 filled boxes, 8 fast display, 2 and
// above pictures.
inline constexpr int16_t kDrawOutline = 0;
inline constexpr int16_t kDrawKeylineOutline = 1;
inline constexpr int16_t kDrawPicture = 2;
inline constexpr int16_t kDrawFast = 8;

struct DrawInfo {
    Object* view = nullptr;
    DocumentContext* document = nullptr;  // members this document does not own are skipped
    Object* target = nullptr;              // the current target (an instance object) or null
    FixedRect updateRect{32000 * kFixedOne, 32000 * kFixedOne, -32000 * kFixedOne, -32000 * kFixedOne};
    const FixedRect* docBounds = nullptr;
    FixedRect clipRect{32000 * kFixedOne, 32000 * kFixedOne, -32000 * kFixedOne, -32000 * kFixedOne};
    int16_t flag = 1;
    int32_t result = 0;       // copied back by groups from their working copy
    Fixed scale = kFixedOne;
    int32_t counter = 0;      // elements drawn so far
    int32_t startCount = 0;   // draw from this count on (0: everything)
    int32_t reserved = 0;
    int16_t mode = kDrawPicture;
    bool showPages = true;
    bool showGuides = true;
    FixedMatrix matrix = kIdentityMatrix;  // document to device
    MList* exclusions = nullptr;
    Fixed pixelSize = kFixedOne;  // one device pixel in document units
    // The view's per-element progress step (default: count the element) and
    // visibility test of a device box (default: everything visible).
    void (*progressStep)(DrawInfo& info) = nullptr;
    bool (*isVisible)(const DrawInfo& info, const FixedRect& deviceBox) = nullptr;
    // The application's fast-display visitor (draw mode 8); null: none.
    void (*fastVisitor)(DrawInfo& info, Element* element) = nullptr;
    // The areas being painted (document space) and their count.
    const FixedRect* rects = nullptr;
    int32_t rectCount = 0;
    // The painted area written back after a paint.
    FixedRect paintedArea{};
    // Set: the background was painted already (a repaint leaves it alone).
    bool background = false;
    // Progress left by an interrupted pass, and the drawing word a pass
    // started from.
    int32_t progress = 0;
    int32_t previousProgress = 0;
    // The colour guides are drawn in (16-bit red, green, blue).
    uint16_t guideColor[3] = {0, 39321, 65535};
};

// The drawing environment of tracking feedback: handles and outlines drawn
// while something is dragged.
class DrawEnv {
public:
    virtual ~DrawEnv() = default;
    virtual void DrawHandle(int16_t kind, Fixed x, Fixed y) = 0;
    // An outline through the given points (closed).
    virtual void FramePolygon(const FixedPoint* points, int32_t count) = 0;
    virtual void FramePath(Element* figure, const FixedMatrix* matrix, int32_t flag) = 0;
    // A handle line from an anchor to its handle, drawn by exclusive-or (a
    // second call erases it). Environments that show no handle lines keep
    // the default, which draws nothing.
    virtual void DrawLine(FixedPoint from, FixedPoint to) {
        (void)from;
        (void)to;
    }
};

}  // namespace iw
