// The page command that moves page items switches run-around watching off
// while it runs (the columns it moves keep their wrap lists); the command
// reaches the text subsystem's switch through its hook.

#include "Core/Command/PageCmd.h"
#include "text/content/RunArndWatcher.h"

namespace iw {

namespace run_arnd_watching_detail {

void SwitchWatching(DocMan* document, bool on) {
    (void)document;
    SetRunAroundWatching(on);
}

[[maybe_unused]] const bool g_switchInstalled = (SetRunaroundWatcherSwitch(&SwitchWatching), true);

}  // namespace run_arnd_watching_detail

}  // namespace iw
