// The code of the ExceptionRec a piece of test code raises.
#pragma once

#include <cstdint>
#include <functional>

#include "Core/Object/ExceptionRec.h"

namespace iw::test {

// The code raised by run; 0 when it raises nothing.
inline int32_t RaisedCode(const std::function<void()>& run) {
    try {
        run();
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 0;
}

}  // namespace iw::test
