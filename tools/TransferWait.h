#pragma once
// The wait for a component's transfer (dialog 30700): the component has
// started its work (an external editor on a file, say); the dialog polls
// the transfer twice a second until it completes, reports a partial
// result, is cancelled or fails, and the user may end the wait with OK
// (keeping what came so far) or Cancel.

#include <cstdint>
#include <functional>
#include <string>

#include "Core/Mutant/ComponentTransfer.h"
#include "platform/base.h"

namespace iw {

inline constexpr int32_t kTransferWaitDialog = 30700;
inline constexpr uint32_t kTransferWaitText = 101, kTransferWaitIcon = 102;
inline constexpr uint32_t kTransferWaitTimer = 1, kTransferWaitMs = 500;

// The states a poll answers (kTransferComplete, kTransferPartial,
// kTransferCancelled) are the component host's (Core/Mutant/ComponentTransfer.h).

struct TransferWaitRecord {
    // Lets the transfer make progress once per tick (may be empty).
    std::function<void()> step;
    // The transfer's state (above).
    std::function<int64_t()> poll;
    // Tells the component to stop (with kTransferCancelled) when the user
    // ends the wait (may be empty).
    std::function<void(int64_t)> stop;
    // The component's name: text 101 is a format whose "%s" it fills.
    std::string name;
    // Whether the user may accept before the transfer completes: OK is
    // enabled and Cancel disabled from the start, else the other way round.
    bool earlyAccept = false;

    // Out: whether a result (complete or partial) was delivered and kept;
    // the error code (0 for a cancel); whether the wait is over.
    bool hasResult = false;
    int64_t error = 0;
    bool finished = false;
};

// Runs dialog 30700 modally over the frame, centred on it with the other
// windows disabled: IDOK or IDCANCEL (IDCANCEL also when the template is
// missing, with the record's error left 0).
intptr_t RunTransferWait(TransferWaitRecord& record);
// The dialog while it runs (0 otherwise), for the tests that drive it.
plat::WindowId ShownTransferWait();
// The poll interval of the waits started from now on, for the tests that
// walk a transfer through its states (each state otherwise costs half a
// second of idle waiting); 0 puts back kTransferWaitMs.
void SetTransferWaitMsForTesting(uint32_t ms);

}  // namespace iw
