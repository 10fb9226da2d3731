#include "fuzz/fresh_runtime.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "Core/Object/Runtime.h"

namespace iw::fuzz {

FreshRuntime::FreshRuntime() {
    Runtime::Get().Reset();
}

FreshRuntime::~FreshRuntime() {
    // The state objects go first: objects they held are not leaks.
    Runtime::Get().Reset();
    if (const size_t live = Runtime::Get().LiveObjectCount(); live != 0) {
        std::fprintf(stderr, "%zu objects outlived the input\n", live);
        std::abort();
    }
}

}  // namespace iw::fuzz
