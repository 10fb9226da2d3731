/*
 * Counts warnings per code in runtime state; the argument is dropped, and WarningCount uses find
 * so that asking about an unshown code answers 0 without adding an entry.
 */
#include "Win/Code/Warnings.h"

#include <map>

#include "Core/Object/Runtime.h"

namespace iw {

namespace {

struct WarningState : RuntimeState {
    std::map<int32_t, int32_t> shown;
};

}  // namespace

void ShowWarning(int32_t code, int32_t) {
    ++Runtime::Get().State<WarningState>().shown[code];
}

int32_t WarningCount(int32_t code) {
    const auto& shown = Runtime::Get().State<WarningState>().shown;
    const auto it = shown.find(code);
    return it == shown.end() ? 0 : it->second;
}

}  // namespace iw
