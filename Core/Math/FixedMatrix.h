#pragma once
// 2-D affine matrices of the fixed-point maths library.
//
// A matrix maps the point (x, y) to (a x + c y + tx, b x + d y + ty). "A
// followed by B" maps a point by A first and by B second.
//
// Stored form (28 bytes, big-endian in documents and across the plug-in
// interface, written field by field by the stream code): a 16-bit flag word, a
// 16-bit zero word, then a, b, c, d, tx, ty as 32-bit values. The values are
// 16.16 numbers, or IEEE single-precision floats (their bit patterns) when the
// flag kMtxFloat is set; tx and ty are in the same units either way (points),
// so a float matrix holds a = 1.0f for the unit scale and a fixed one 0x10000.
//
// The flag word describes the contents and is recomputed by MtxClassify, which
// every operation here that builds or changes a matrix runs on its result. The
// operations compute from the six values and never trust the descriptive bits;
// only kMtxFloat selects how the values are read.

#include <bit>
#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

inline constexpr uint16_t kMtxANonZero = 0x0010;
inline constexpr uint16_t kMtxBNonZero = 0x0020;
inline constexpr uint16_t kMtxCNonZero = 0x0040;
inline constexpr uint16_t kMtxDNonZero = 0x0080;
inline constexpr uint16_t kMtxTxNonZero = 0x0100;
inline constexpr uint16_t kMtxTyNonZero = 0x0200;
inline constexpr uint16_t kMtxIdentity = 0x0400;
inline constexpr uint16_t kMtxFloat = 0x0800;
inline constexpr uint16_t kMtxAIsOne = 0x1000;
inline constexpr uint16_t kMtxDIsOne = 0x2000;
// The flag word of the identity.
inline constexpr uint16_t kMtxIdentityFlags = 0x3490;

struct FixedMatrix {
    uint16_t flags;
    uint16_t zero;
    int32_t a, b, c, d, tx, ty;
    friend bool operator==(const FixedMatrix&, const FixedMatrix&) = default;
};
static_assert(sizeof(FixedMatrix) == 28);

inline constexpr FixedMatrix kIdentityMatrix{kMtxIdentityFlags, 0, kFixedOne, 0, 0, kFixedOne, 0, 0};

// A value slot of a float matrix and the float it holds.
constexpr int32_t MtxFloatBits(float v) { return std::bit_cast<int32_t>(v); }
constexpr float MtxBitsFloat(int32_t bits) { return std::bit_cast<float>(bits); }

// What MtxClassify answers.
enum MtxKind : int32_t {
    kMtxKindIdentity = 0,   // a = d = 1, everything else 0
    kMtxKindTranslate = 1,  // a pure translation (not the identity)
    kMtxKindScale = 2,      // b = c = 0, with or without translation
    kMtxKindGeneral = 3,    // rotates or skews
};

// Recomputes the flag word from the values (keeping kMtxFloat) and answers the kind.
MtxKind MtxClassify(FixedMatrix& m);
// m becomes the given 16.16 matrix, classified; answers its kind.
MtxKind MtxSetValues(FixedMatrix& m, Fixed a, Fixed b, Fixed c, Fixed d, Fixed tx, Fixed ty);
// m becomes a float matrix with the given values (rounded to single precision), classified.
MtxKind MtxSetFloatValues(FixedMatrix& m, double a, double b, double c, double d, double tx,
                          double ty);

void MtxSetIdentity(FixedMatrix& m);
void MtxSetTranslate(FixedMatrix& m, Fixed tx, Fixed ty);
void MtxSetScale(FixedMatrix& m, Fixed sx, Fixed sy);
// Counter-clockwise by the angle in 16.16 degrees (y growing upwards).
void MtxSetRotate(FixedMatrix& m, Fixed degrees);
// x' = x + kx y, y' = ky x + y: kx and ky are the tangents of the skew angles.
void MtxSetSkew(FixedMatrix& m, Fixed kx, Fixed ky);
// m becomes m followed by count quarter turns counter-clockwise (a negative
// count turns clockwise). Exact: values are only exchanged and negated.
void MtxRotateQuarter(FixedMatrix& m, int32_t count);

// b becomes a followed by b. The result is a float matrix when either operand
// is one; a 16.16 result is computed exactly and rounded once per value.
void MtxConcat(const FixedMatrix& a, FixedMatrix& b);
// out receives the inverse of m and the answer is true; a singular m (zero
// determinant) gives the identity in out and false. out may be m. Values of a
// nearly singular matrix's inverse that do not fit saturate.
bool MtxInvert(const FixedMatrix& m, FixedMatrix& out);
// A float matrix becomes the 16.16 matrix of the same values (nearest, saturated),
// classified; a 16.16 matrix is only classified.
void MtxNormalize(FixedMatrix& m);
// Same transformation: equal values when both are 16.16 or both float; for a
// mixed pair the values compared as numbers.
bool MtxEqual(const FixedMatrix& a, const FixedMatrix& b);
// A matrix without rotation or skew (b = c = 0) whose x or y scale is too
// small for its inverse to be held in 16.16 (below 2/65536 in size, zero
// among them; a float matrix by its 16.16 value) gets 128/65536 instead,
// with the scale's sign (a zero scale becomes positive), and its flag word
// recomputed; so that a pure scale always has an inverse. Smaller scales
// that still have one are a user's values (a box made 0.01 point wide) and
// are left. Any other matrix is left as it is. Answers whether it changed m.
inline constexpr Fixed kMtxSmallestScale = 128;
inline constexpr Fixed kMtxUnscalable = 2;
bool GuardDegenerateScale(FixedMatrix& m);

// The affine map of a point.
FixedPoint MtxTransformPoint(const FixedMatrix& m, Fixed x, Fixed y);
// The linear part only (no translation), for vectors and distances.
FixedPoint MtxTransformDelta(const FixedMatrix& m, Fixed dx, Fixed dy);
// Whether m is a pure translation (a = d = 1, b = c = 0); the identity is one.
bool MtxIsRectilinear(const FixedMatrix& m);
// Maps the four corners of the rectangle x0, y0, x1, y1 into corners, in the
// order (x0, y0), (x1, y0), (x1, y1), (x0, y1), and answers whether the image
// is still an axis-aligned rectangle (b = c = 0 or a = d = 0).
bool MtxTransformRect(const FixedMatrix& m, Fixed x0, Fixed y0, Fixed x1, Fixed y1,
                      FixedPoint corners[4]);

}  // namespace iw
