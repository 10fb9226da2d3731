// Signals as events of the loop: a posted signal reaches its window, the end
// of the session calls its function once from the loop, and the watchdog
// ends a process whose loop never comes to the signal.
#include "platform/signals.h"

#include "window_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

namespace {

using namespace wintest;

class Signals : public Windows {
 protected:
  void TearDown() override {
    plat::stopPostingSignals();
    Windows::TearDown();
  }
};

TEST_F(Signals, APostedSignalReachesItsWindowAndTheSessionsEndIsCalledOnce) {
  registerLogged("SIGNALTEST");
  WindowId w = make("SIGNALTEST", plat::WS_OVERLAPPEDWINDOW, {0, 0, 100, 100});
  drain();
  log.clear();
  ASSERT_TRUE(plat::postOnSignals({SIGUSR2}, w, Ev::User, 1234));
  std::vector<int> ended;
  ASSERT_TRUE(plat::onSessionEndSignals({SIGUSR1, SIGHUP}, [&](int sig) { ended.push_back(sig); }, 30));

  ASSERT_EQ(::raise(SIGUSR2), 0);
  ASSERT_TRUE(runUntil([&] { return !log.of(Ev::User).empty(); }));
  EXPECT_EQ(log.of(Ev::User).front().code, 1234u);
  EXPECT_TRUE(ended.empty());

  // The first end of the session counts; a second one, of either signal, is
  // not acted on again.
  ASSERT_EQ(::raise(SIGUSR1), 0);
  ASSERT_EQ(::raise(SIGHUP), 0);
  ASSERT_EQ(::raise(SIGUSR1), 0);
  ASSERT_TRUE(runUntil([&] { return !ended.empty(); }));
  runUntil([] { return false; }, 100);
  EXPECT_EQ(ended, std::vector<int>{SIGUSR1});
  // The handling stopped, the watchdog armed by the first signal goes with
  // it: this process lives on.
  plat::stopPostingSignals();
  EXPECT_EQ(::alarm(0), 0u);
}

// A process busy elsewhere never reads the pipe: the watchdog ends it with
// 128 + the signal's number once the grace time is over.
TEST_F(Signals, TheWatchdogEndsAProcessWhoseLoopNeverComes) {
  ASSERT_TRUE(plat::onSessionEndSignals({SIGUSR1}, [](int) {}, 1));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The handlers came with the fork; no loop runs here.
    for (int i = 0; i < 100; ++i) ::usleep(100000);
    ::_exit(3);
  }
  ::usleep(100000);
  ASSERT_EQ(::kill(child, SIGUSR1), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGUSR1);
}

}  // namespace
