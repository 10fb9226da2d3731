#include "Core/Render/UserInterrupt.h"

#include "platform/constants.h"
#include "platform/app.h"

namespace iw {

bool IsEscapeKeyDown() {
    return plat::keyState(plat::VK_ESCAPE, true) < 0;
}

}  // namespace iw
