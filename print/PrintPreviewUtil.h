#pragma once
// Free functions shared by the page previews, the print dialog and the print
// job: rectangle and scale arithmetic in 16.16 fixed point, the current
// document's page records by 1-based page number, the print offsets the
// user drags in the print preview, and drawing a document's layers (or its
// selection) for a preview.
//
// Every page record carries a committed print offset (tags 23620/23628),
// used by the print job, and a pending one (23636/23644; -1.0 on both means
// none) set while the print dialog is open. In print-area mode (the current
// document's "DoingPrintArea" is yes) page 0 stands for the print area:
// the record's first point (pair A) is its placement, the second (pair B)
// its stored anchor, the third (pair C) the placement the job uses.
//
// Null arguments make every function here return without effect: the page
// functions answer 0 or null and leave their outputs as they were.

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMath.h"
#include "platform/base.h"

namespace iw {

class DocMan;
class Object;
struct DrawInfo;

// The largest coordinate of a document (its maximum extent).
inline constexpr Fixed kMaxDocCoordinate = 16128 * kFixedOne;
// The pending offset's "none" value.
inline constexpr Fixed kNoPrintOffset = -kFixedOne;

// --- Rectangle and scale arithmetic. A scale pair is (x factor, y factor).

// Width and height as absolute values.
void RectSize(const FixedRect* rect, FixedPoint* size);
// Moves the rect so that (x0, y0) = (0, 0); offset (when asked) gets
// (-x0, -y0).
void RectToOrigin(FixedRect* rect, FixedPoint* offset);
// Multiplies (multiply set) or divides every coordinate by the pair; a
// division by a zero factor does nothing.
void RectScale(FixedRect* rect, const FixedPoint* scale, bool multiply);
void PointScale(FixedPoint* point, const FixedPoint* scale, bool multiply);
void RectOffset(FixedRect* rect, const FixedPoint* point);
// x0, y0 raised to the bounds' x0, y0 and x1, y1 lowered to the bounds' x1,
// y1; without bounds to 0 and 16128.0.
void RectClamp(FixedRect* rect, const FixedRect* bounds);
bool RectContainsPoint(const FixedRect* rect, const FixedPoint* point);
// All four coordinates equal, or both null.
bool RectsEqual(const FixedRect* a, const FixedRect* b);
// Width and height both at least 1.0.
bool RectIsVisible(const FixedRect* rect);
// Per axis outer size / inner size; uniform keeps the smaller in both.
// Nothing when the inner rect has a zero side.
void FitScale(const FixedRect* inner, const FixedRect* outer, FixedPoint* scale, bool uniform);
// Moves rect so that its centre is the centre of on.
void CentreRect(FixedRect* rect, const FixedRect* on);
// The same along one axis (y when vertical, else x); answers the vertical
// difference of the centres either way (0 for null arguments).
Fixed CentreRectOnAxis(FixedRect* rect, const FixedRect* on, bool vertical);
// The window's client rectangle in 16.16 (the zero rect for a dead window).
void ClientRectFixed(plat::WindowId window, FixedRect* rect);
// Fills the client rectangle, inset by one pixel, with the button-face
// colour.
void EraseWindowClient(plat::WindowId window);

// --- Page records of the current document.

int32_t PageCount();
// Page n (1-based); null for 0, negative or beyond the count.
Object* PageByNumber(int32_t n);
// Tags 7292/7300 of page n.
void PageOriginByNumber(int32_t n, FixedPoint* point);
// The page's rectangle, or the zero rect.
void PageRectByNumber(int32_t n, FixedRect* rect);
// The page's print rectangle; in print-area mode with n = 0 the ordered
// print area moved to the placement when the placement's x is set.
void PrintRectByNumber(int32_t n, FixedRect* rect);
// Whether the current document is in print-area mode.
bool InPrintAreaMode();
// Pending offsets with a positive coordinate become the committed ones; in
// print-area mode the placement becomes the anchor and the third point.
// Answers whether anything was committed.
bool CommitPrintOffsets();
// Committed offsets back to the page corners, pending ones to none; in
// print-area mode all three points of the area to none.
void ResetPrintOffsets();
// Pending offsets to none; in print-area mode the anchor back to the
// placement.
void CancelPendingOffsets();

// --- Drawing for a preview.

// Whether a preview is being drawn (set by RenderPreview while it draws).
bool PreviewDrawingOn();
void SetPreviewDrawing(bool on);

// Every element of a retained copy of the selection; an element under a
// transformation is drawn as a clone moved into page space.
void DrawSelectionForPreview(DocMan* document, const FixedRect* rect, DrawInfo& info);
// The layers that qualify (visible, or any with withHidden; foreground
// layers that are not guides or pages, and the pages layer), element by
// element, the user's abort request asked before each; images only with
// withImages; page elements only in print-area mode with pageElements. The
// placed-image switch is withImages while drawing and on afterwards, also
// when an error or an abort ends the drawing. Answers false when the user
// aborted.
bool DrawLayersForPreview(DocMan* document, const FixedRect* rect, DrawInfo& info, bool withHidden, bool withImages,
                          bool pageElements);

}  // namespace iw
