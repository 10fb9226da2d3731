#include "print/PrintAbort.h"

#include "Core/Object/Runtime.h"
#include "Core/Object/UserAbort.h"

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
    // The user's Escape (or a click on the busy indicator) cancels the job.
    if (!s.aborted && UserAbortRequested())
        s.aborted = true;
    return !s.aborted;
}

void RequestPrintAbort() {
    TheAbortState().aborted = true;
}

void ResetPrintAbort() {
    PrintAbortState& s = TheAbortState();
    s.aborted = false;
    s.checks = 0;
    ResetUserAbort();
}

int32_t PrintAbortChecks() {
    return TheAbortState().checks;
}

}  // namespace iw
