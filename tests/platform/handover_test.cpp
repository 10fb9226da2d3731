// A later start hands its command line to the running instance: the frame is
// restored and raised, gets kHandOverMessage, and reads the line once.
#include "platform/sys.h"

#include "window_support.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using namespace wintest;

// One process plays both starts: the fixture's first instance holds the lock and serves
// hand-overs, while later() makes a short-lived second instance that fails to get the lock and
// sends its line. The line is then picked up in the event loop, so the tests wait with runUntil
// before they look at the frame, the log or the stored line. At most one line is stored, and
// reading it empties the store. The last test talks to the socket directly, to play a slow sender.
class HandOver : public Windows {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    runtime = fs::temp_directory_path() / ("iw-handover-" + std::to_string(::getpid()));
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    first = std::make_unique<plat::SingleInstance>("INKWRIGHT_TEST_HANDOVER");
    ASSERT_TRUE(first->acquire());
    // No frame exists yet. The name given here is matched against windows made later, so it has to
    // be the same as the class registered below.
    ASSERT_TRUE(plat::serveHandOver(*first, "TOLVAPP10.0"));
    registerLogged("TOLVAPP10.0");
  }
  void TearDown() override {
    Windows::TearDown();
    // The instance goes before its directory is removed, since its socket lives on a path of its
    // own.
    first.reset();
    fs::remove_all(runtime);
  }
  // True means that the line was handed over, not that the frame has heard of it. The second
  // instance is gone by the time this returns, and the line has to outlast it.
  bool later(const std::string& line) {
    plat::SingleInstance second("INKWRIGHT_TEST_HANDOVER");
    EXPECT_FALSE(second.acquire()) << "the lock is held";
    return second.signalFirst(line);
  }
  // Counts only the hand-over messages, as other user events may be in the same log.
  size_t handOvers() {
    size_t n = 0;
    for (const Event& e : log.of(Ev::User))
      if (e.code == plat::kHandOverMessage) ++n;
    return n;
  }

  fs::path runtime;
  std::unique_ptr<plat::SingleInstance> first;
};

TEST_F(HandOver, TheFrameIsRestoredAndReadsTheLineOnce) {
  WindowId frame = make("TOLVAPP10.0", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, {0, 0, 300, 200});
  plat::show(frame, plat::SW_MINIMIZE);
  drain();
  log.clear();
  ASSERT_TRUE(later("drawing.iwd /p"));
  ASSERT_TRUE(runUntil([&] { return handOvers() == 1; }));
  EXPECT_FALSE(plat::isIconic(frame)) << "restored";
  EXPECT_EQ(plat::activeWindow(), frame);
  EXPECT_EQ(log.of(Ev::User)[0].window, frame);
  std::string line;
  ASSERT_TRUE(plat::readForwardedCommandLine(line));
  EXPECT_EQ(line, "drawing.iwd /p");
  EXPECT_FALSE(plat::readForwardedCommandLine(line)) << "read once";
  // A failed read also empties the string, so the text of the read before does not linger in it.
  EXPECT_EQ(line, "");
}

TEST_F(HandOver, OfTwoHandOversTheLaterIsReadAndLongLinesAreCut) {
  WindowId frame = make("TOLVAPP10.0", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, {0, 0, 300, 200});
  (void)frame;
  drain();
  log.clear();
  ASSERT_TRUE(later("first.iwd"));
  ASSERT_TRUE(later(std::string(300, 'x')));
  // Both lines are sent before the loop is run. Each brings its own message, but there is room for
  // one line, so the 300 bytes replace the first line and are cut to 259.
  ASSERT_TRUE(runUntil([&] { return handOvers() == 2; }));
  std::string line;
  ASSERT_TRUE(plat::readForwardedCommandLine(line));
  EXPECT_EQ(line, std::string(plat::kMaxHandOverBytes, 'x')) << "at most 259 bytes, of the later line";
  EXPECT_FALSE(plat::readForwardedCommandLine(line));
}

TEST_F(HandOver, AnEmptyLineOnlyRestoresAndRaises) {
  WindowId other = make("Logged", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, {0, 0, 100, 100});
  WindowId frame = make("TOLVAPP10.0", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, {0, 0, 300, 200});
  plat::activate(other);
  drain();
  log.clear();
  ASSERT_TRUE(later(""));
  // An empty line brings no message, so the activation is the only thing to wait for. The drain
  // afterwards gives a stray message the chance to show up before the count.
  ASSERT_TRUE(runUntil([&] { return plat::activeWindow() == frame; }));
  drain();
  EXPECT_EQ(handOvers(), 0u);
  std::string line;
  EXPECT_FALSE(plat::readForwardedCommandLine(line));
}

TEST_F(HandOver, WithoutAFrameTheLineIsDroppedNotKept) {
  ASSERT_TRUE(later("lost.iwd"));
  // Served: the connection has left the listening socket's queue (it is
  // accepted and, being complete, read in the same turn).
  ASSERT_TRUE(runUntil([&] {
    // A listening socket is readable while a connection waits to be accepted. The timeout of 0
    // makes this a mere look, so the loop is never held up.
    pollfd p{first->listenFd(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
  }));
  drain();
  // A frame made afterwards and an empty hand-over (which only raises it)
  // find nothing left of the lost line.
  WindowId other = make("Logged", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, {0, 0, 100, 100});
  WindowId frame = make("TOLVAPP10.0", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, {0, 0, 300, 200});
  plat::activate(other);
  drain();
  log.clear();
  ASSERT_TRUE(later(""));
  ASSERT_TRUE(runUntil([&] { return plat::activeWindow() == frame; })) << "the later hand-over was served";
  drain();
  EXPECT_EQ(handOvers(), 0u);
  std::string line;
  EXPECT_FALSE(plat::readForwardedCommandLine(line)) << "the line without a frame was not kept";
  EXPECT_EQ(line, "");
  // Resetting early is fine for the tear-down, whose second reset finds an empty pointer.
  first.reset();
  plat::SingleInstance orphan("INKWRIGHT_TEST_HANDOVER_NONE");
  EXPECT_FALSE(orphan.signalFirst("x")) << "nobody listens: the later start just ends";
}

TEST_F(HandOver, ASilentSenderHoldsUpNeitherTheLoopNorOthers) {
  WindowId frame = make("TOLVAPP10.0", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, {0, 0, 300, 200});
  (void)frame;
  drain();
  log.clear();
  // A sender that connects, sends half a line and then waits.
  int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = first->socketPath().string();
  // Strictly less, because the copy below takes the terminating zero as well.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // MSG_NOSIGNAL turns a closed connection into an error result; a SIGPIPE would end the whole
  // test run.
  ASSERT_EQ(::send(silent, "half", 4, MSG_NOSIGNAL), 4);
  // A later start meanwhile is served while the silent one stays open.
  ASSERT_TRUE(later("drawing.iwd"));
  ASSERT_TRUE(runUntil([&] { return handOvers() == 1; }));
  std::string line;
  ASSERT_TRUE(plat::readForwardedCommandLine(line));
  EXPECT_EQ(line, "drawing.iwd") << "the unfinished line is not taken for a whole one";
  // The silent sender finishes (within its patience): its line arrives whole.
  ASSERT_EQ(::send(silent, " done", 5, MSG_NOSIGNAL), 5);
  ::close(silent);
  // The sender closes its socket without any end mark, so it is the close that completes the line.
  // The two pieces are joined in the order sent.
  ASSERT_TRUE(runUntil([&] { return handOvers() == 2; }));
  ASSERT_TRUE(plat::readForwardedCommandLine(line));
  EXPECT_EQ(line, "half done");
}

}  // namespace
