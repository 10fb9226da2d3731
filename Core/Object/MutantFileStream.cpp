#include "Core/Object/MutantFileStream.h"

namespace iw {

IW_REGISTER_CLASS(MutantFileStream);

void MutantFileStream::AccessAttachment(Object** slot, bool get) {
    if (get)
        *slot = attachment_.get();
    else
        attachment_ = *slot;
}

}  // namespace iw
