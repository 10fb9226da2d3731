// Signals through a self-pipe: the handler only writes the signal's number
// (and arms the watchdog of the session's end with alarm); a socket notifier
// on the pipe's reading end acts on each number from Qt's event processing.
// Everything the handlers touch is async-signal-safe: write, alarm, _exit
// and lock-free atomics.
#include "platform/signals.h"

#include "platform/app.h"

#include "winsys.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace plat {

namespace signals_detail {

// Signal numbers 1 to 64 index gKinds directly and also fit the single byte that travels through
// the pipe.
constexpr int kMaxSignal = 65;

// Both ends are -1 while the pipe is closed; openPipe and onSignal test for that.
int gPipe[2] = {-1, -1};
QSocketNotifier* gNotifier = nullptr;
// Holds the action found before a signal's first install, which stopPostingSignals puts back.
std::map<int, struct sigaction> gPrevious;

// What a signal does; read by the handler, so lock-free atomics only.
enum Kind : int { kNone = 0, kPost = 1, kSessionEnd = 2 };
std::atomic<int> gKinds[kMaxSignal];
std::atomic<int> gFirstEnd{0};     // the first session-end signal seen
std::atomic<unsigned> gGrace{2};   // the watchdog's seconds
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);

// Loop-side state.
WindowId gWindow = 0;
Ev gKind = Ev::Null;
uint32_t gCode = 0;
std::function<void(int)> gEnded;
bool gEndCalled = false;

// Leaves through _exit because destructors and atexit handlers must not run inside a signal
// handler. With SIGTERM (15) recorded first, the exit status is 128 + 15 = 143.
extern "C" void onWatchdog(int) {
  const int sig = gFirstEnd.load();
  _exit(128 + (sig > 0 ? sig : SIGALRM));
}

extern "C" void onSignal(int sig) {
  // The interrupted code may be about to read errno, which write can change.
  int saved = errno;
  if (sig > 0 && sig < kMaxSignal && gKinds[sig].load() == kSessionEnd) {
    int none = 0;
    // Only the first session-end signal swaps out the 0 and arms the alarm, so repeated signals
    // can't push the deadline back.
    if (gFirstEnd.compare_exchange_strong(none, sig)) alarm(gGrace.load());
  }
  unsigned char byte = static_cast<unsigned char>(sig);
  if (gPipe[1] >= 0) {
    [[maybe_unused]] ssize_t n = ::write(gPipe[1], &byte, 1);
  }
  errno = saved;
}

void actOn(int sig) {
  const int kind = sig > 0 && sig < kMaxSignal ? gKinds[sig].load() : kNone;
  if (kind == kPost) {
    win::fromQt([] {
      if (isWindow(gWindow)) post(gWindow, gKind, gCode, 0, 0);
    });
  } else if (kind == kSessionEnd && !gEndCalled && gEnded) {
    // Set before the call so that a further signal doesn't run the callback twice. The copy stays
    // valid even if the callback calls stopPostingSignals, which clears gEnded.
    gEndCalled = true;
    std::function<void(int)> ended = gEnded;
    win::fromQt([&] { ended(sig); });
  }
}

bool openPipe() {
  if (gPipe[0] >= 0) return true;
  // Non-blocking at both ends: a full pipe can't stall the handler, and the drain loop ends at the
  // read that finds nothing.
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  gNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(gNotifier, &QSocketNotifier::activated, gNotifier, [] {
    unsigned char buf[64];
    ssize_t n;
    while ((n = ::read(gPipe[0], buf, sizeof buf)) > 0)
      for (ssize_t i = 0; i < n; ++i) actOn(buf[i]);
  });
  return true;
}

void install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  struct sigaction old {};
  // Recorded once only; at a second install the old action would be our own handler.
  if (::sigaction(sig, &sa, &old) == 0 && !gPrevious.count(sig)) gPrevious[sig] = old;
}

}  // namespace signals_detail

bool postOnSignals(std::initializer_list<int> which, WindowId w, Ev kind, uint32_t code) {
  namespace sd = signals_detail;
  if (!sys().app || !sd::openPipe()) return false;
  sd::gWindow = w;
  sd::gKind = kind;
  sd::gCode = code;
  for (int sig : which) {
    if (sig <= 0 || sig >= sd::kMaxSignal) continue;
    sd::gKinds[sig].store(sd::kPost);
    sd::install(sig, sd::onSignal);
  }
  return true;
}

bool onSessionEndSignals(std::initializer_list<int> which, std::function<void(int)> ended, unsigned graceSeconds) {
  namespace sd = signals_detail;
  if (!sys().app || !sd::openPipe()) return false;
  sd::gEnded = std::move(ended);
  sd::gEndCalled = false;
  // alarm(0) would cancel the alarm instead of setting one, so zero becomes one second.
  sd::gGrace.store(graceSeconds > 0 ? graceSeconds : 1);
  sd::install(SIGALRM, sd::onWatchdog);
  for (int sig : which) {
    if (sig <= 0 || sig >= sd::kMaxSignal) continue;
    sd::gKinds[sig].store(sd::kSessionEnd);
    sd::install(sig, sd::onSignal);
  }
  return true;
}

void stopPostingSignals() {
  namespace sd = signals_detail;
  // The alarm goes first, since SIGALRM's restored action may end the process. Handlers are
  // withdrawn before the pipe closes, so onSignal can't write to a closed descriptor.
  alarm(0);
  for (auto& [sig, old] : sd::gPrevious) ::sigaction(sig, &old, nullptr);
  sd::gPrevious.clear();
  for (auto& kind : sd::gKinds) kind.store(sd::kNone);
  sd::gFirstEnd.store(0);
  delete sd::gNotifier;
  sd::gNotifier = nullptr;
  for (int& fd : sd::gPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  sd::gWindow = 0;
  sd::gEnded = nullptr;
  sd::gEndCalled = false;
}

}  // namespace plat
