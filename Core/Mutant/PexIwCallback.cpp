#include "Core/Mutant/PexIwCallback.h"

#include "Core/Mutant/ModletHost.h"

namespace iw {

namespace pexiwcallback_detail {

struct HostState {
    ::IPexIwCallback* callback = nullptr;
};
HostState& TheHostCallbackState() {
    static HostState state;
    return state;
}

}  // namespace pexiwcallback_detail

::IPexIwCallback* GetHostIwCallback() {
    if (::IPexIwCallback* set = pexiwcallback_detail::TheHostCallbackState().callback)
        return set;
    return GetHostIwCallbackObject();
}

void SetHostIwCallbackForTesting(::IPexIwCallback* callback) {
    pexiwcallback_detail::TheHostCallbackState().callback = callback;
}

}  // namespace iw
