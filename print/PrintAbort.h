#pragma once
// The print loop's abort check, in its least form: whether printing may go
// on. A user's cancel (RequestPrintAbort: the cancel button of a progress
// window, a job cancelled from the queue) is remembered until the next job
// starts (ResetPrintAbort); every check is counted so that a job can tell
// how often it polled. The progress window that polls for the user's abort
// and shows the cancel message comes with the print loop.

#include <cstdint>

namespace iw {

// True while printing may go on.
bool PrintAbortCheck();
void RequestPrintAbort();
// A new job: no abort requested, no checks counted.
void ResetPrintAbort();
// The checks run since the job started.
int32_t PrintAbortChecks();

}  // namespace iw
