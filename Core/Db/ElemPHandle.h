#pragma once
// The bridge between graphic elements and path records: every path
// operation turns its elements into PHandles here (walking their outlines),
// lets the path library work, and turns the result back into elements
// through the document-building pen. The conversions never free a PHandle;
// PHandleFreeAll ends a job.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"

namespace iw {

class Element;
class MList;
struct PHandle;

// The drop distance of PHandleToElems is at most this (0.1666...).
inline constexpr Fixed kMaxDropDistance = 10922;

// A pending path-library error frees every PHandle and raises 0 for a user
// cancel or -108 for anything else; otherwise 0. (The library raises its
// errors itself, so this passes in practice.)
int32_t PHandleCheckError();

// Elements to new PHandles; the fill rule comes from the element. Open
// paths filled although open are closed (ElemToPHandle: when they have a
// fill; Coarse: always).
PHandle* ElemToPHandle(Element* element, const FixedMatrix* matrix);
PHandle* ElemToPHandlePlain(Element* element, const FixedMatrix* matrix);
PHandle* ElemToPHandleCoarse(Element* element, const FixedMatrix* matrix);
PHandle* ElemToPHandleExact(Element* element, const FixedMatrix* matrix);
// Every element of the list under its own page matrix; the fill rule of the
// first (the list must hold at least one).
PHandle* ElemListToPHandle(MList* elements);

// One path per contour (points mapped by the matrix when given; segments
// within the drop distance of the previous point dropped): null for none,
// the path itself (no parent) for one, else a composite path. The result is
// retained for the caller. Errors pass on after the partial results are
// released.
Element* PHandleToElems(PHandle* ph, const FixedMatrix* matrix);
// The same without dropping anything; the result (retained) into *result.
void PHandleToElemsExact(PHandle* ph, const FixedMatrix* matrix, Element** result);

// Appends every contour of source to target.
void PHandleAppendPHandle(PHandle* target, PHandle* source);
// The number of contours, counted by walking.
int32_t PHandleCountByWalk(PHandle* ph);

}  // namespace iw
