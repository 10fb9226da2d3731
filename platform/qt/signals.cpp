// Signals through a self-pipe: the handler only writes a byte; a socket
// notifier on the pipe's reading end posts the event in plat's queue.
#include "platform/signals.h"

#include "platform/app.h"

#include "winsys.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace plat {

namespace signals_detail {

int gPipe[2] = {-1, -1};
QSocketNotifier* gNotifier = nullptr;
WindowId gWindow = 0;
Ev gKind = Ev::Null;
uint32_t gCode = 0;
std::map<int, struct sigaction> gPrevious;

extern "C" void onSignal(int) {
  int saved = errno;
  char byte = 1;
  if (gPipe[1] >= 0) {
    [[maybe_unused]] ssize_t n = ::write(gPipe[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace signals_detail

bool postOnSignals(std::initializer_list<int> which, WindowId w, Ev kind, uint32_t code) {
  namespace sd = signals_detail;
  if (!sys().app) return false;
  sd::gWindow = w;
  sd::gKind = kind;
  sd::gCode = code;
  if (sd::gPipe[0] < 0) {
    if (::pipe2(sd::gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    sd::gNotifier = new QSocketNotifier(sd::gPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(sd::gNotifier, &QSocketNotifier::activated, sd::gNotifier, [] {
      char buf[64];
      while (::read(sd::gPipe[0], buf, sizeof buf) > 0) {
      }
      win::fromQt([] {
        if (isWindow(sd::gWindow)) post(sd::gWindow, sd::gKind, sd::gCode, 0, 0);
      });
    });
  }
  for (int sig : which) {
    struct sigaction sa {};
    sa.sa_handler = sd::onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    struct sigaction old {};
    if (::sigaction(sig, &sa, &old) == 0 && !sd::gPrevious.count(sig)) sd::gPrevious[sig] = old;
  }
  return true;
}

void stopPostingSignals() {
  namespace sd = signals_detail;
  for (auto& [sig, old] : sd::gPrevious) ::sigaction(sig, &old, nullptr);
  sd::gPrevious.clear();
  delete sd::gNotifier;
  sd::gNotifier = nullptr;
  for (int& fd : sd::gPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  sd::gWindow = 0;
}

}  // namespace plat
