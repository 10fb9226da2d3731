#pragma once
// Xform: a matrix and its inverse, held by groups transformed as a unit.
// Never changed once made: a group that changes its transform makes a new
// one. Both matrices are filed.

#include "Core/Db/MpObject.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

class Xform : public MpObject {
    IW_OBJECT_CLASS(Xform, classid::kXform)
    IW_CLONEABLE(Xform)
public:
    Xform() = default;

    const FixedMatrix& GetMatrix() const { return matrix_; }
    const FixedMatrix& GetInverse() const { return inverse_; }
    // The matrix and its inverse; false (the inverse the identity) when the
    // matrix is singular.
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

// A new transform holding matrix and its inverse; -108 when memory runs out.
Xform* NewXform(const FixedMatrix& matrix);

}  // namespace iw
