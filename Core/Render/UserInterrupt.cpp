#include "Core/Render/UserInterrupt.h"

#include "Core/Object/UserAbort.h"

#include "platform/constants.h"
#include "platform/app.h"

namespace iw {

bool IsEscapeKeyDown() {
    const bool down = plat::keyState(plat::VK_ESCAPE, true) < 0;
    // Only a press is recorded: an abort asked for otherwise stays until the
    // idle step clears it.
    if (down)
        LatchUserAbort();
    return down;
}

}  // namespace iw
