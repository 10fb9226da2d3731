/*
 * Builds the exception object and throws it, so control never returns.
 */
#include "Core/Object/ExceptionRec.h"

namespace iw {

void Raise(int32_t code, int32_t context) {
    throw ExceptionRec(code, context);
}

}  // namespace iw
