#include "Core/Mutant/UnkHolder.h"

#include <utility>

namespace iw {

IW_REGISTER_CLASS(UnkHolder);

namespace {

void ReleaseQuietly(IPexUnknown* unknown) {
    if (!unknown)
        return;
    try {
        unknown->vtbl->Release(unknown);
    } catch (...) {
        // A plug-in's release that fails leaves nothing for the host to undo.
    }
}

}  // namespace

UnkHolder::~UnkHolder() {
    ReleaseQuietly(std::exchange(unknown_, nullptr));
}

void UnkHolder::Hold(IPexUnknown* unknown) {
    if (unknown == unknown_)
        return;
    if (unknown)
        unknown->vtbl->AddRef(unknown);
    ReleaseQuietly(std::exchange(unknown_, unknown));
}

UnkHolder* NewUnkHolder(IPexUnknown* unknown) {
    UnkHolder* holder = NewObject<UnkHolder>();
    holder->Hold(unknown);
    return holder;
}

}  // namespace iw
