#pragma once
// The host's debug sink as the callback tests read it: every text the host
// writes for plug-in authors is kept in order.

#include <string>
#include <vector>

#include "Core/Mutant/sdk/PexSdk.h"

namespace iw::mutant_test {

inline std::vector<std::string>& SinkTexts() {
    static std::vector<std::string> texts;
    return texts;
}

inline bool SinkSaid(const std::string& text) {
    for (const std::string& s : SinkTexts())
        if (s == text)
            return true;
    return false;
}

// The sink object handed to SetModletDebugSinkForTesting.
inline ::IPexMutantDebugger* TestSink() {
    struct Sink {
        const IPexMutantDebuggerVtbl* vtbl;
    };
    static const IPexMutantDebuggerVtbl table = {
        [](::IPexMutantDebugger*, const PexGuid*, void** out) -> PexResult {
            *out = nullptr;
            return PEX_E_NOINTERFACE;
        },
        [](::IPexMutantDebugger*) -> uint32_t { return 1; },
        [](::IPexMutantDebugger*) -> uint32_t { return 1; },
        [](::IPexMutantDebugger*, const char* text) { SinkTexts().emplace_back(text); }};
    static Sink sink{&table};
    return reinterpret_cast<::IPexMutantDebugger*>(&sink);
}

}  // namespace iw::mutant_test
