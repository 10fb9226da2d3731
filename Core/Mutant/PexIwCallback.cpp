#include "Core/Mutant/PexIwCallback.h"

namespace iw {

namespace pexiwcallback_detail {

class FixMath final : public IPexIwFixMath {
public:
    Fixed FixMathDiv(Fixed a, Fixed b) override { return FixedDiv(a, b); }
    Fixed FixMathMul(Fixed a, Fixed b) override { return FixedMul(a, b); }
    Fixed FixMathRoundWhole(Fixed a) override { return FixedRoundWhole(a); }
};

class Mtx final : public IPexIwMtx {
public:
    int32_t MtxIsIdentityFlag(const FixedMatrix* matrix) override {
        return (matrix->flags & kMtxIdentity) != 0 ? 1 : 0;
    }
    int32_t MtxInverse(const FixedMatrix* matrix, FixedMatrix* out) override {
        return MtxInvert(*matrix, *out) ? 1 : 0;
    }
    void MtxMapPoint(const FixedMatrix* matrix, FixedPoint* point) override {
        *point = MtxTransformPoint(*matrix, point->x, point->y);
    }
};

struct HostState {
    IPexIwCallback* callback = nullptr;
};

}  // namespace pexiwcallback_detail

IPexIwFixMath* HostFixMath() {
    static pexiwcallback_detail::FixMath math;
    return &math;
}

IPexIwMtx* HostMtx() {
    static pexiwcallback_detail::Mtx mtx;
    return &mtx;
}

namespace pexiwcallback_detail {
HostState& TheHostCallbackState() {
    static HostState state;
    return state;
}
}  // namespace pexiwcallback_detail

IPexIwCallback* GetHostIwCallback() {
    return pexiwcallback_detail::TheHostCallbackState().callback;
}

void SetHostIwCallback(IPexIwCallback* callback) {
    pexiwcallback_detail::TheHostCallbackState().callback = callback;
}

}  // namespace iw
