#pragma once
// The outline of one character of a font reference as graphic paths: a
// compound path (CompositePath) of one closed path per contour, in points,
// the character's origin on the baseline at (0, 0) and y up. The TrueType
// route reads the platform's GGO_NATIVE outline buffer of the face at an
// em of 1000 units through the document-building interface; the type
// manager route answers none (there is no type manager here), so every
// face goes the TrueType route. CharToPaths is installed as the fonts'
// CharToPaths maker at start-up.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

class KVXFont;
class Object;

// Retained for the caller; null for a character without contours (the
// space), without a glyph, or a reference without a face. Never throws.
Object* CharToPaths(KVXFont* font, uint16_t code);
// Whether the TrueType route applies: the face is scalable.
bool IsTrueTypeFont(KVXFont* font);
// Retained for the caller, null without contours. Throws ExceptionRec
// -108 without a face and 2007 when the face gives no outline.
Object* TrueTypeCharToPaths(KVXFont* font, uint16_t code);
// None: there is no type manager.
Object* AtmCharToPaths(KVXFont* font, uint16_t code);

// Walks a GGO_NATIVE buffer (polygon headers, each followed by line and
// quadratic spline records; 16.16 points) into paths of the building
// interface's compound path, every coordinate v taken to v * size / 1000.
// Stops at a header or record that would reach beyond the buffer, or
// whose sizes do not add up.
class DBIF;
void WalkNativeOutline(DBIF* dbif, const uint8_t* buffer, uint32_t size, Fixed pointSize);

// (p + q) / 2, and the cubic's control points of the quadratic (p0, p1, p2).
FixedPoint QuadMidpoint(FixedPoint p, FixedPoint q);
void QuadToCubic(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint* c1, FixedPoint* c2);

// The outline of a glyph of the reference's face by its index (a vertical
// form, a shaped glyph) as CharToPaths gives a character's: retained for the
// caller, in points at the reference's size; null for a glyph without
// contours, an index the face lacks or a reference without a face. Never
// throws.
Object* GlyphIndexToPaths(KVXFont* font, uint32_t glyph);

// The former name of CharToPaths.
Object* GlyphOutlinePaths(KVXFont* font, uint16_t code);

}  // namespace iw
