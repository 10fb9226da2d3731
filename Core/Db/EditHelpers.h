#pragma once
// Plain functions shared by tools, elements, fills, inspectors and the
// plug-in interface: the constraint of dragged rectangles and lines, small
// Bezier and vector computations, hit-point tests of boxes, line-width
// scaling under a matrix, random numbers, the error funnel PostError, the
// user-abort test, the default draw request, the copying of
// attribute-carrying objects into another document, and a few document
// conveniences. Nothing here keeps document state.

#include <cstdint>
#include <string_view>

#include "Core/Math/FixedMatrix.h"
#include "Core/Geometry/CubicSegment.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class Block;
class DocMan;
class DocumentContext;
class Element;
class ElemList;
class DocumentView;
class MDirectory;
class MFile;
class MList;
class MName;
class MStream;
class Object;
struct DrawInfo;

// The smallest side of a dragged rectangle: 1/256.
inline constexpr Fixed kMinDragSize = 256;

// --- Dragging

// The corner of a rectangle dragged from the anchor A over the start corner
// O to the point P, under the square, proportional, axis-lock and
// from-centre switches; with outRect the resulting rectangle (each side at
// least kMinDragSize) and with outMatrix the scaling from the rectangle
// (A, O) to the new one about A.
FixedPoint ConstrainDragRect(FixedPoint anchor, FixedPoint start, FixedPoint current, bool square,
                             bool proportional, bool axisLock, bool fromCentre, FixedRect* outRect,
                             FixedMatrix* outMatrix);
// The same with the caller's smallest side.
FixedPoint ConstrainDragRectMin(FixedPoint anchor, FixedPoint start, FixedPoint current, bool square,
                                bool proportional, bool axisLock, bool fromCentre, FixedRect* outRect,
                                FixedMatrix* outMatrix, Fixed minSize);
// The end E snapped to the horizontal, the vertical or a diagonal through the
// start S; answers the length along the snapped line.
Fixed ConstrainTo45(FixedPoint start, FixedPoint end, FixedPoint* out);
// The length of the projection of (x, y) on the direction (dx, dy), scaled
// by s; negative results give 0.
Fixed ProjectedLength(Fixed s, FixedPoint vector, FixedPoint direction);

// --- Curves and vectors

// De Casteljau split at t; halves are exact halvings at t = 0.5.
void BezierSplitAt(const CubicSegment& segment, Fixed t, CubicSegment* first, CubicSegment* second);
// The polynomial form of a segment: P(t) = ((a t + b) t + c) t + d per axis.
struct PolySegment {
    FixedPoint a, b, c, d;
};
void BezierToPoly(const CubicSegment& segment, PolySegment* poly);
FixedPoint PolyPointAt(const PolySegment& poly, Fixed t);
// Handle 1: (right, top) and (left, bottom); 2: (left, top) and (right,
// bottom); 3: (left, bottom) and (right, top); 4: (right, bottom) and (left,
// top). Other numbers leave both untouched. (top is y0, bottom y1.)
void RectCornerPair(const FixedRect& rect, int32_t handle, FixedPoint* corner, FixedPoint* opposite);
void RectAroundPoint(Fixed x, Fixed y, Fixed half, FixedRect* out);
// The four corners of the rectangle under the matrix, then (with midpoints)
// the four edge midpoints, then the centre, given to test in turn; the first
// non-zero answer, else the centre's answer.
using RectPointTest = int32_t (*)(FixedPoint point, void* user);
int32_t TestRectPoints(const FixedRect& rect, const FixedMatrix* matrix, RectPointTest test, bool midpoints,
                       void* user);
// Whether P lies within 1 % of the segment's length from the line S-E.
bool IsNearLine(FixedPoint start, FixedPoint end, FixedPoint point);
bool SegmentsCross(FixedPoint a0, FixedPoint a1, FixedPoint b0, FixedPoint b1);
// -1, 0 or 1: the turn from a through b to c.
int32_t Orientation3(FixedPoint a, FixedPoint b, FixedPoint c);
// The point moved along the vector by its length (16-bit values).
void OffsetPointShort(const int16_t vector[2], const int16_t point[2], int16_t out[2]);
void GradientAxisVector(const FixedMatrix& matrix, Fixed angle, FixedPoint* out);
// A line width under a matrix (unchanged for translations and matrices
// without scale bits); near whole numbers and near the old width snap.
Fixed ScaleLineWidth(const FixedMatrix& matrix, Fixed width);
// The everything rectangle, and the empty rectangle that any union or point
// inclusion replaces at once (y grows upwards; top is the larger y).
inline constexpr FixedRect kEverythingRect{-32000 * kFixedOne, -32000 * kFixedOne, 32000 * kFixedOne,
                                           32000 * kFixedOne};
inline constexpr FixedRect kEmptyRect{32000 * kFixedOne, 32000 * kFixedOne, -32000 * kFixedOne,
                                      -32000 * kFixedOne};
// out = the empty rectangle grown by the rectangle's four corners under the
// matrix. A null matrix, one flagged as the identity, the everything
// rectangle or a mapping that fails leave out a copy of rect.
void RectTransform(const FixedMatrix* matrix, const FixedRect& rect, FixedRect* out);
// RectTransform answering the result.
FixedRect RectTransform(const FixedMatrix& matrix, const FixedRect& rect);
// out = A followed by B; A and B unchanged.
void MtxConcatCopy(const FixedMatrix& a, const FixedMatrix& b, FixedMatrix* out);

// --- Objects and documents

// Objects that carry attributes (MpObject, VMpObj, TString, PropLst) are
// copied for the target document through their Duplicate; any other object
// is answered unchanged.
Object* CloneIfAttributed(Object* object, DocumentContext* target, Block* block, Object* container,
                          DocMan* docMan);
// False when some ancestor is a layer, else true (contents of clip groups,
// tile artwork).
bool IsOutsideLayers(Element* element);

// --- Errors and aborts

// Queues an error for the main loop (code 0 is ignored; a code already
// pending is not added again; at most five; when full, the fifth becomes
// 36).
void PostError(int32_t code, int32_t word, Object* context);
struct PendingError {
    int32_t code;
    int32_t word;
    Object* context;  // retained
};
// The pending errors (up to five), and taking them out.
int32_t PendingErrorCount();
PendingError PendingErrorAt(int32_t index);
void ClearPendingErrors();
bool IdleUpdateRequested();
// Asks for an idle pass at the next empty message queue.
void RequestIdleUpdate();

// False while abort checks are switched off; else the user-abort test.
bool CheckUserAbort();
void SetAbortChecks(bool on);

// --- Drawing

// The defaults of a draw request.
void InitDrawParams(DrawInfo& info);
// With the drawing state pushed and the element's matrix applied, in black:
// fills the rectangle, or frames it and strokes both diagonals.
void DrawPlaceholderBox(const FixedRect& rect, Element* element, bool filled);

// --- Random numbers

// The minimal-standard generator: x' = 48271 x mod (2^31 - 1). The seed cell
// is the given one or a process-wide one; a zero seed starts from the clock.
int32_t ParkMillerRandom(int32_t* seed);
int32_t ParkMillerStep(int32_t value);
// Normally distributed 16.16 numbers, made in pairs.
Fixed GaussianRandom(int32_t* seed);

// Shows warning 28 at most once per run for each kind (0 or 1); answers
// whether it was shown now.
bool WarnOnce(int32_t kind);

// --- Documents and colours

// How far a cursor key moves the selection in the document: its
// "ShiftCursorKeyDistance" (default 10.0) while Shift is held, else its
// "CursorKeyDistance" (default 1.0).
Fixed CursorKeyDistance(DocMan* doc);
// After a drag with another tool: the centre of the list's bounds becomes
// the document's last snap point, the pointer tool the selected tool, the
// document goes to preview, and the view redraws the selection (a
// double-buffered view through its "RedrawSelection" key, any other the
// list's area).
void SelectPointerAfterDrag(DocMan* doc, ElemList* list, DocumentView* view);
// Every colour of the application's colour table and of each open
// document's colour list recomputes its display colour; then the
// application's "RegenPopupColorWellsFact" is set to yes, so that colour
// wells repaint.
void RefreshDisplayColors();

// What the text subsystem installs: the making of a text effect of a named
// kind with the colours of a block, and of the default hanging-punctuation
// settings.
struct TextHooks {
    Object* (*newTextEffect)(MName* kind, bool flag, Block* block) = nullptr;
    Object* (*newHangingPunctuation)() = nullptr;
};
void SetTextHooks(const TextHooks& hooks);
// A text effect of the named kind for the current document, with the
// colours of its block; null without a document or text subsystem. Errors
// are posted (PostError), not raised.
Object* NewTextEffectForDoc(MName* kind, bool flag);
// The current document's "HangingPunctuation" settings, made with their
// defaults and stored on first use; without a document new default
// settings; null when no text subsystem is installed.
OPtr<Object> DocHangingPunctuation();

// --- Files

// Writes a line feed, the whole content of the file and another line feed
// to the target; the file's stream is closed and destroyed also on error,
// which is passed on.
void CopyStream(MFile* file, MStream* target);
// The first of base0 .. base99 in the directory that names no existing
// file, as a new file object; null when all hundred exist.
OPtr<MFile> UniqueNumberedFile(MDirectory* directory, std::string_view base);

}  // namespace iw
