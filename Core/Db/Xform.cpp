/*
 * Loads, sets and swaps a matrix together with its inverse and the flag that says whether the
 * inverse is real, and combines an object's own transform with page matrices. Every setter and
 * both NewXform forms end in InitWithMatrix, so the inverse comes from the normalised matrix. The
 * free functions take a null transform as the identity.
 */
#include "Core/Db/Xform.h"

#include <utility>

#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(Xform);

void Xform::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<Xform&>(other);
    std::swap(matrix_, o.matrix_);
    std::swap(inverse_, o.inverse_);
    std::swap(invertible_, o.invertible_);
}

void Xform::FileFields(NoteableStream& stream) {
    stream.Matrix(&matrix_);
    stream.Matrix(&inverse_);
    // The trial inversion only sets the flag, which is not filed; the inverse read from the stream
    // is kept if it succeeds.
    if (stream.IsReading()) {
        MtxNormalize(matrix_);
        MtxNormalize(inverse_);
        FixedMatrix check;
        invertible_ = MtxInvert(matrix_, check);
        if (!invertible_)
            inverse_ = kIdentityMatrix;
    }
}

bool Xform::InitWithMatrix(FixedMatrix& matrix) {
    GuardDegenerateScale(matrix);
    matrix_ = matrix;
    MtxNormalize(matrix_);
    invertible_ = MtxInvert(matrix_, inverse_);
    return invertible_;
}

bool Xform::SetMatrix(const FixedMatrix& matrix) {
    FixedMatrix copy = matrix;
    return InitWithMatrix(copy);
}

void GetOwnTransforms(const Xform* own, FixedMatrix* matrix, FixedMatrix* inverse) {
    if (matrix)
        *matrix = own ? own->GetMatrix() : kIdentityMatrix;
    if (inverse)
        *inverse = own ? own->GetInverse() : kIdentityMatrix;
}

int16_t AddOwnTransform(const Xform* own, FixedMatrix* toPage, FixedMatrix* fromPage, int16_t result) {
    if (!own)
        return result;
    if (toPage) {
        FixedMatrix m = *toPage;
        MtxConcat(own->GetMatrix(), m);
        *toPage = m;
    }
    // The way back runs in the opposite order: the page matrix is undone first, the own transform
    // last.
    if (fromPage) {
        FixedMatrix m = own->GetInverse();
        MtxConcat(*fromPage, m);
        *fromPage = m;
    }
    return static_cast<int16_t>(result | 1);
}

Xform* NewXform(FixedMatrix& matrix) {
    return NewObjectWith<Xform>([&matrix](Xform& x) { x.InitWithMatrix(matrix); });
}

Xform* NewXform(const FixedMatrix& matrix) {
    FixedMatrix copy = matrix;
    return NewXform(copy);
}

}  // namespace iw
