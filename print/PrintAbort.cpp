#include "print/PrintAbort.h"

#include "Core/Object/Runtime.h"

namespace iw {

namespace {

struct PrintAbortState : RuntimeState {
    bool aborted = false;
    int32_t checks = 0;
};

PrintAbortState& TheAbortState() {
    return Runtime::Get().State<PrintAbortState>();
}

}  // namespace

bool PrintAbortCheck() {
    PrintAbortState& s = TheAbortState();
    ++s.checks;
    return !s.aborted;
}

void RequestPrintAbort() {
    TheAbortState().aborted = true;
}

void ResetPrintAbort() {
    PrintAbortState& s = TheAbortState();
    s.aborted = false;
    s.checks = 0;
}

int32_t PrintAbortChecks() {
    return TheAbortState().checks;
}

}  // namespace iw
