// Every test program on the program's library runs with the services the
// application's start-up installs for the folders below the shell (the
// recognition of a file's format, the questions put to the user), as the
// running program does, whether or not its tests start an application.
#include "Win/Shell/ServiceHooks.h"

namespace iw::test {

namespace {

const bool gShellServicesInstalled = [] {
    InstallShellServiceHooks();
    return true;
}();

}  // namespace

}  // namespace iw::test
