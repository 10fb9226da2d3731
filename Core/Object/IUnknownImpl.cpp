/*
 * Counts references in a plain integer and lets the last Release destroy the object.
 */
#include "Core/Object/IUnknownImpl.h"

namespace iw {

int32_t IUnknownImpl::QueryInterface(const InterfaceId& iid, void** out) {
    if (iid != kIID_IUnknown)
        return kResultNoInterface;
    if (out)
        *out = this;
    return 0;
}

int32_t IUnknownImpl::AddRef() {
    return ++refCount_;
}

int32_t IUnknownImpl::Release() {
    if (refCount_ == 0)
        return 0;
    // Kept in a local because refCount_ is gone after delete this.
    const int32_t count = --refCount_;
    if (count == 0) {
        OnFinalRelease();
        delete this;
    }
    return count;
}

}  // namespace iw
