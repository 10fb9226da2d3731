#include "Core/Db/Xform.h"

#include <utility>

namespace iw {

IW_REGISTER_CLASS(Xform);

void Xform::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<Xform&>(other);
    std::swap(matrix_, o.matrix_);
    std::swap(inverse_, o.inverse_);
    std::swap(invertible_, o.invertible_);
}

bool Xform::SetMatrix(const FixedMatrix& matrix) {
    matrix_ = matrix;
    MtxClassify(matrix_);
    invertible_ = MtxInvert(matrix_, inverse_);
    return invertible_;
}

Xform* NewXform(const FixedMatrix& matrix) {
    return NewObjectWith<Xform>([&matrix](Xform& x) { x.SetMatrix(matrix); });
}

}  // namespace iw
