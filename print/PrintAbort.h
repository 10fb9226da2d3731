#pragma once
// The print loop's abort check: whether printing may go on. The user's
// abort request (Escape or a click on the busy indicator, through
// Core/Object/UserAbort.h's input poll) or a cancel asked for
// (RequestPrintAbort) is remembered until the next job starts
// (ResetPrintAbort, which also clears the user's earlier request); every
// check is counted. The first check that finds the job cancelled shows the
// cancel message (item 8 of list 20400) in the job's status text, once per
// job.

#include <cstdint>

namespace iw {

// True while printing may go on.
bool PrintAbortCheck();
void RequestPrintAbort();
// Shows the cancel message unless this job has shown it.
void TellPrintCancelled();
// A new job: no abort requested, no checks counted.
void ResetPrintAbort();
// The checks run since the job started.
int32_t PrintAbortChecks();

}  // namespace iw
