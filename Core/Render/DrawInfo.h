#pragma once
// DrawInfo: the drawing-pass record handed by reference to every element's
// draw operation. A view pass fills the record (GrafView::InitDrawInfo); the
// elements read the draw mode, the update rectangles, the matrix, the pixel
// size and the exclusion list, count what they draw, grow the pass
// rectangle, and copy the record when they draw a member differently. The
// drawing environment of tracking feedback (DrawEnv) is in DrawEnv.h.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Render/DrawEnv.h"

namespace iw {

class DocumentContext;
class DrawView;
class Element;
class MList;
class Object;

// Draw modes. The view's modes: 0 keyline (outlines only), 1 fast keyline,
// 2 preview (full rendering), 9 fast preview (low-quality gradients, no
// text effects, text greeked below "FastPreviewGreekSize"), 8 web (a raster
// pass through the software rasteriser). Printing, export and masks use 3,
// 4, 5 and 7, whose meaning for colours is Color6::GetDrawRGB's.
inline constexpr int16_t kDrawKeyline = 0;
inline constexpr int16_t kDrawFastKeyline = 1;
inline constexpr int16_t kDrawPreview = 2;
inline constexpr int16_t kDrawWeb = 8;
inline constexpr int16_t kDrawFastPreview = 9;
// The element code's names for the same modes.
inline constexpr int16_t kDrawOutline = kDrawKeyline;
inline constexpr int16_t kDrawKeylineOutline = kDrawFastKeyline;
inline constexpr int16_t kDrawPicture = kDrawPreview;
inline constexpr int16_t kDrawFast = kDrawWeb;

// Whether the mode draws outlines only, and whether it is a fast mode.
constexpr bool IsKeylineMode(int16_t mode) { return mode == kDrawKeyline || mode == kDrawFastKeyline; }
constexpr bool IsFastMode(int16_t mode) { return mode == kDrawFastKeyline || mode == kDrawFastPreview; }

inline constexpr FixedRect kDrawEmptyRect{32000 * kFixedOne, 32000 * kFixedOne, -32000 * kFixedOne,
                                          -32000 * kFixedOne};

struct DrawInfo {
    // The defaults of InitDrawParams: no document, view or exclusion list;
    // empty pass rectangle and bounds filter; the one shared update
    // rectangle of the whole pasteboard (-36.0 .. 16128.0); mode 2.
    DrawInfo();
    DrawInfo(const DrawInfo&) = default;
    DrawInfo& operator=(const DrawInfo&) = default;
    // Copies every field, the matrix included.
    void Copy(const DrawInfo& from) { *this = from; }

    DocumentContext* document = nullptr;  // the document manager drawn; members it does not own are skipped
    DrawView* view = nullptr;             // null for printing and export passes
    MList* exclusionList = nullptr;       // elements not drawn (those being dragged)
    FixedRect passRect = kDrawEmptyRect;  // the area drawn, in document units (grown by the drawing)
    const FixedRect* updateRects = nullptr;  // the areas to draw (region convention: above 1 the first bounds the rest)
    FixedRect boundsFilter = kDrawEmptyRect;  // when not empty, elements must also overlap it
    int16_t updateRectCount = 0;
    Fixed greekSize = 0;        // text smaller than this on screen is greeked
    Fixed pixelSize = kFixedOne;  // one device pixel in document units
    int32_t drawnCount = 0;     // elements visited so far in this pass
    int32_t resumeCount = 0;    // not 0: draw only once drawnCount has reached it
    uint32_t progressDeadline = 0;  // milliseconds since start-up: show drawing progress after it
    int16_t drawMode = kDrawPreview;
    bool highQualityGradients = true;
    bool drawTextEffects = true;
    FixedMatrix matrix = kIdentityMatrix;  // applied to element bounds before the rectangle tests
    const Object* lensKey = nullptr;        // drawing under a lens stops at the element whose lens is active

    // Beyond the pass record: the current target (an instance being drawn)
    // or null, and the application's web-mode visitor of figures (null:
    // none; false from it: the figure is drawn the ordinary way).
    Object* target = nullptr;
    bool (*fastVisitor)(DrawInfo& info, Element* element) = nullptr;
    // Set: the background was painted already (a repaint leaves it alone).
    bool background = false;
    // Set: a pass that takes the selection marks off the screen (drawn by
    // exclusive-or over the same marks), so that marks kept drawn between
    // passes, such as a path's handle lines, come off too.
    bool takingMarksOff = false;
    // Set while elements are drawn again over a pass that already drew them
    // (the changed-elements pass of an update): the pixels beneath show
    // their own effects, so a lens draws its artwork again rather than
    // taking those pixels through its effects a second time.
    bool overOwnPixels = false;
    // Progress left by an interrupted pass, and the drawing word a pass
    // started from.
    int32_t progress = 0;
    int32_t previousProgress = 0;
    // The colour guides are drawn in (16-bit red, green, blue).
    uint16_t guideColor[3] = {0, 39321, 65535};
};

// Whether a box (already through the record's matrix) meets one of the
// update rectangles (skipping the bounding box of a list of several) and,
// when the bounds filter is not empty, overlaps it too. No update
// rectangles at all (null) means the whole pasteboard.
bool DrawInfoMeets(const DrawInfo& info, const FixedRect& box);
// The box grows the record's pass rectangle.
void DrawInfoAddToPass(DrawInfo& info, const FixedRect& box);
// The shared update rectangle of a default pass (-36.0 .. 16128.0).
const FixedRect& DrawPasteboardRect();
// The view's progressive display between elements (DrawView::ShowDrawProgress);
// nothing without a view.
void ShowDrawProgress(DrawInfo& info);

}  // namespace iw
