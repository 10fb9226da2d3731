#pragma once
// CorelDRAW envelopes and perspectives: both effect records become a mesh
// of 25 points (a closed ring of four sides of six segments), a mesh
// becomes an envelope record on the context's envelope stack, and every
// record on the stack warps each new element through the path library's
// envelope mapping, innermost first.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

class DBIF;
class Element;

namespace cdr {

class CdrBuf;
struct CdrContext;
struct CdrEnvelopeRecord;

// The mesh an envelope or perspective record gives: 16.16 points and the
// source rectangle (corners in order).
struct CdrMesh {
    std::vector<FixedPoint> points;
    Fixed left = 0, top = 0, right = 0, bottom = 0;
};

// An envelope effect record (22 + 4 x count bytes). kCdrBadLength when the
// count is beyond the record.
CdrMesh CdrReadEnvelope(CdrBuf& b);
// A perspective effect record (70 bytes): the 25 mesh points spaced toward
// the vanishing points of its pairs of opposite sides.
CdrMesh CdrReadPerspective(CdrBuf& b);

// A point in the file's unit.
struct CdrPoint16 {
    int32_t x = 0, y = 0;
};
// Where the line through p along d meets the line through q along e;
// false for parallel lines and for crossings beyond 32752 units.
bool CdrIntersectLines(CdrPoint16 p, CdrPoint16 d, CdrPoint16 q, CdrPoint16 e, CdrPoint16* out);
// The spacing of a receding side: 0 for n = 0, 1 for n = 6. NaN or
// infinite when a side has no length or the vanishing point lies on a
// corner.
double CdrPerspectiveParam(double a, double b, int n);
// Mesh points s to e (seven of them, either direction) along the side from
// a to b: toward the vanishing point v compared along x (alongX) or y, or
// evenly in integer sixths when the spacing is not defined.
void CdrPerspectiveSide(CdrPoint16 v, CdrPoint16 a, CdrPoint16 b, int s, int e, bool alongX,
                        std::vector<FixedPoint>* mesh);
void CdrStraightSide(CdrPoint16 a, CdrPoint16 b, int s, int e, std::vector<FixedPoint>* mesh);

// The mesh mapped through the envelope matrix becomes a record pushed on
// the stack. False (nothing pushed) for a mesh of fewer than 25 points, a
// full stack, or a mapped point 16,000 points or more from the origin.
bool CdrStoreEnvelope(const FixedMatrix& matrix, const CdrMesh& mesh, CdrContext* context);
// Every record on the stack, the last pushed first, warps the element on
// top of the building stack, which is replaced by the result. Artistic text
// (*objectType 3) first becomes a composite path of its glyph outlines
// (kCdrTextOutline when it has none); *objectType becomes 2.
void CdrApplyEnvelopes(DBIF* dbif, int16_t* objectType, CdrContext* context);
// The element warped by the record (retained for the caller), or the
// element itself (retained) when it cannot be warped.
Element* CdrWarpElement(const CdrEnvelopeRecord& record, Element* element);

}  // namespace cdr
}  // namespace iw
