#pragma once
// Starts an Xvfb of the test's own on a free display (-displayfd), so that
// tests running in parallel never share a screen or a keyboard. The server
// gets SIGTERM when the test program ends, should the test not stop it.

#include <sys/types.h>

namespace iw::test {

// Starts Xvfb with one screen of the given geometry ("1024x768x24"), waits
// up to 20 seconds for it to accept clients and points DISPLAY at it, with
// QT_QPA_PLATFORM set to xcb. pid is the server's process (-1 when it could
// not be forked); false when the server did not report its display.
bool StartXvfb(const char* screen, pid_t& pid);

// Ends a server StartXvfb started and waits for it; pid becomes -1.
void StopXvfb(pid_t& pid);

}  // namespace iw::test
