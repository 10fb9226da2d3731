#pragma once
// The print loop's abort check, in its least form: whether printing may go
// on. The user's abort request (Escape or a click on the busy indicator,
// through Core/Object/UserAbort.h's input poll) or a cancel asked for
// (RequestPrintAbort) is remembered until the next job starts
// (ResetPrintAbort, which also clears the user's earlier request); every
// check is counted. The progress window with its cancel button and the
// cancel message come with the print loop.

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
