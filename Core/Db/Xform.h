#pragma once
// Xform: a matrix and its inverse, held by groups transformed as a unit and
// by shapes and text containers with a transform of their own. Never
// changed once made: an element that changes its transform makes a new
// one. Both matrices are filed.
//
// A pure scale by zero is kept just off zero (GuardDegenerateScale), so it
// always has an inverse. A matrix that rotates or skews onto a line has
// none: it still transforms (artwork may be flattened on purpose), but the
// record keeps the identity as its inverse and answers IsInvertible false,
// and whatever maps points back through it treats that as "cannot map".

#include "Core/Props/MpObject.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

class Xform : public MpObject {
    IW_OBJECT_CLASS(Xform, classid::kXform)
    IW_CLONEABLE(Xform)
public:
    Xform() = default;

    // The matrix, then the inverse. Both are normalised once read (a float
    // matrix read becomes its 16.16 form); a matrix read that cannot be
    // inverted keeps the identity as its inverse.
    void FileFields(NoteableStream& stream) override;

    const FixedMatrix& GetMatrix() const { return matrix_; }
    const FixedMatrix& GetInverse() const { return inverse_; }
    // The matrix guarded against a zero scale (the caller's matrix changed
    // the same way), normalised (a float matrix in its 16.16 form), and its
    // inverse; false (the inverse the identity) when the matrix is singular.
    bool InitWithMatrix(FixedMatrix& matrix);
    // InitWithMatrix on a copy of the matrix.
    bool SetMatrix(const FixedMatrix& matrix);
    bool IsInvertible() const { return invertible_; }

protected:
    Xform(const Xform& other) = default;
    void SwapMembers(Object& other) override;

private:
    FixedMatrix matrix_ = kIdentityMatrix;
    FixedMatrix inverse_ = kIdentityMatrix;
    bool invertible_ = true;
};

// The transforms of an object that may hold an own transform: its matrix
// and inverse, the identities without one.
void GetOwnTransforms(const Xform* own, FixedMatrix* matrix, FixedMatrix* inverse);
// Puts the own transform in front of the page matrices (either may be
// null): toPage becomes own followed by toPage, fromPage becomes fromPage
// followed by the inverse. Answers result with bit 0 set when there is one.
int16_t AddOwnTransform(const Xform* own, FixedMatrix* toPage, FixedMatrix* fromPage, int16_t result);

// A new transform holding matrix and its inverse; -108 when memory runs out.
// Given a matrix that may change, a zero scale is guarded in the caller's
// matrix too.
Xform* NewXform(FixedMatrix& matrix);
Xform* NewXform(const FixedMatrix& matrix);

}  // namespace iw
