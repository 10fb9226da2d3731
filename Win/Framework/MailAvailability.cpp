/*
 * Reads the win.ini switch first and asks the platform only when it is "1".
 */
#include "Win/Framework/MailAvailability.h"

#include "platform/mail.h"
#include "platform/settings.h"

namespace iw {

bool ProbeSimpleMapi() {
    return plat::profileString("win.ini", "MAIL", "MAPI", "0") == "1" && plat::mailAvailable();
}

}  // namespace iw
