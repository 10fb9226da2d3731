// Special folders, dynamic libraries, web addresses and the single instance.
#include "platform/sys.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Exercises the platform layer with real files, sockets, environment variables and child
// processes, in scratch folders named after the process id. What would be opened in a browser is
// observed in two ways: through a hook that collects the strings, and through a script named
// xdg-open put first on PATH. The single-instance tests need no second process: one SingleInstance
// object takes the lock and listens, others signal it, and receive() hands back their messages.
// The environment is shared by the whole process, so tests set it just before the calls that
// depend on it, and the HandOverFolders fixture puts back the variables it saved.
TEST(PlatFolders, XdgFoldersFollowTheEnvironment) {
  fs::path dir = fs::temp_directory_path() / ("iw-folders-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The process's own folders come back for the tests after this one.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const std::string config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  ::setenv("HOME", "/home/someone", 1);
  {
    // The inner scope closes the stream, so the text is in the file before plat::folder reads it.
    std::ofstream dirs(dir / "user-dirs.dirs");
    dirs << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DESKTOP_DIR=\"/srv/desk\"\n";
  }
  EXPECT_EQ(plat::folder(plat::Folder::AppData), dir);
  // $HOME inside the file is replaced by the variable's value, while the desktop entry is already
  // absolute and is taken as it stands. The folders need not exist: nothing here creates
  // /home/someone.
  EXPECT_EQ(plat::folder(plat::Folder::Documents), fs::path("/home/someone/Dokumente"));
  EXPECT_EQ(plat::folder(plat::Folder::Desktop), fs::path("/srv/desk"));
  EXPECT_EQ(plat::folder(plat::Folder::Pictures), fs::path("/home/someone/Pictures")) << "fallback";
  EXPECT_EQ(plat::settingsFolder(), dir / "inkwright");
  ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
  // A relative XDG_CONFIG_HOME counts as unset, so the answer is .config under HOME.
  EXPECT_EQ(plat::folder(plat::Folder::AppData), fs::path("/home/someone/.config"));
  EXPECT_FALSE(plat::folder(plat::Folder::Program).empty());
  fs::remove_all(dir);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

TEST(PlatDynLib, LoadsSymbolsAndFailsOnWindowsNames) {
  plat::DynLib lib;
  ASSERT_TRUE(lib.open("libm.so.6")) << lib.error();
  auto cosine = lib.function<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  // Calling through the pointer shows that it really leads to the function, which a check for null
  // alone would not.
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(lib.symbol("no_such_symbol_here"), nullptr);
  plat::DynLib windows;
  EXPECT_FALSE(windows.open("MAPI32.DLL"));
  EXPECT_FALSE(windows.error().empty());
  // Asking for a symbol after a failed open is allowed and gives null.
  EXPECT_EQ(windows.symbol("MAPISendDocuments"), nullptr);
  EXPECT_FALSE(plat::modulePathOf(reinterpret_cast<const void*>(&plat::folder)).empty());
}

// Only http and https addresses without blanks or control characters
// reach the browser; nothing else is started.
TEST(PlatOpenUrl, OnlyWebAddressesReachTheBrowser) {
  std::vector<std::string> opened;
  // The hook takes the place of the browser and reports success. It refers to the local vector, so
  // it has to be removed before the test returns.
  plat::testing::setOpenUrlHook([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  struct Case {
    const char* label;
    std::string url;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"https", "https://www.corvane.example/", true},
      {"http in capitals, query and fragment", "HTTP://x.example/a?b=c&d=e;f#g", true},
      {"shell characters stay characters", "https://x.example/$(id)`id`|x", true},
      {"longest", "https://x.example/" + std::string(plat::kMaxUrlBytes - 18, 'a'), true},
      {"too long", "https://x.example/" + std::string(plat::kMaxUrlBytes - 17, 'a'), false},
      {"empty", "", false},
      {"scheme alone", "https://", false},
      {"a file", "file:///etc/passwd", false},
      {"an option", "--help", false},
      {"a script", "javascript:alert(1)", false},
      {"no scheme", "www.corvane.example", false},
      {"a blank", "https://x.example/a b", false},
      {"a line break", "https://x.example/\n--x", false},
      {"a delete", "https://x.example/\x7f", false},
      {"a NUL", std::string("https://x.example/\0x", 20), false},
  };
  for (const Case& c : cases) {
    opened.clear();
    std::string error;
    EXPECT_EQ(plat::openUrl(c.url, &error), c.opens) << c.label;
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.label;
    if (c.opens && !opened.empty()) {
      // The address must arrive byte for byte, with the capitals of "HTTP" and the shell
      // characters as they were.
      EXPECT_EQ(opened[0], c.url) << c.label;
    }
    if (!c.opens) {
      EXPECT_FALSE(error.empty()) << c.label;
    }
  }
  plat::testing::setOpenUrlHook(nullptr);
}

// Without the hook, xdg-open is started with the address as its one
// argument (a stand-in on PATH writes down what it was given).
TEST(PlatOpenUrl, XdgOpenGetsTheAddressAsOneArgument) {
  const fs::path dir = fs::temp_directory_path() / ("iw-xdg-open-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path record = dir / "args";
  {
    std::ofstream script(dir / "xdg-open");
    // The brackets make the number of arguments visible: two arguments would give two pairs. The
    // output is written under another name and then moved, so the record appears complete and the
    // waiting loop cannot read half of it.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"" << record.string()
           << ".part\"\nmv \"" << record.string() << ".part\" \"" << record.string() << "\"\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  const char* oldPath = std::getenv("PATH");
  // The value is copied because the pointer from getenv may no longer be valid once setenv has
  // changed PATH.
  const std::string saved = oldPath ? oldPath : "";
  ::setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);
  const std::string url = "https://x.example/a b";
  EXPECT_FALSE(plat::openUrl(url)) << "refused before anything starts";
  // If a shell evaluated this address, the command in it would create the file "ran". ${IFS} would
  // supply the blank between command and name, since an address with a real blank is refused.
  const std::string tricky = "https://x.example/?q=$(touch${IFS}" + (dir / "ran").string() + ")&x=';'";
  EXPECT_TRUE(plat::openUrl(tricky));
  // The script runs in a process of its own and may finish after openUrl has returned, so the test
  // looks for its record for up to 500 times 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::setenv("PATH", saved.c_str(), 1);
  std::ifstream in(record);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "[" + tricky + "]");
  EXPECT_FALSE(fs::exists(dir / "ran")) << "no shell ran the address";
  fs::remove_all(dir);
}

// Only an existing regular file reaches xdg-open, as its absolute path and
// its one argument (a stand-in on PATH writes down what it was given).
TEST(PlatOpenFile, AnExistingFileIsHandedOverAsItsAbsolutePath) {
  const fs::path dir = fs::temp_directory_path() / ("iw-open-file-" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub dir");
  // The blanks and the apostrophe would split or break the path if it passed through a shell
  // command line unquoted.
  const fs::path file = dir / "sub dir" / "it's a page.htm";
  { std::ofstream(file) << "<html></html>"; }
  std::vector<std::string> opened;
  plat::testing::setOpenFileHook([&](const std::string& path) {
    opened.push_back(path);
    return true;
  });
  struct Case {
    const char* label;
    fs::path path;
    bool opens;
  };
  const Case cases[] = {
      {"an existing file", file, true},
      {"a relative spelling of it", fs::relative(file, fs::current_path()), true},
      {"a folder", dir, false},
      {"a missing file", dir / "none.htm", false},
      {"empty", fs::path(), false},
  };
  for (const Case& c : cases) {
    opened.clear();
    std::string error;
    EXPECT_EQ(plat::openFile(c.path, &error), c.opens) << c.label;
    // This has to be an ASSERT, since opened[0] is read right after it.
    ASSERT_EQ(opened.size(), c.opens ? 1u : 0u) << c.label;
    if (c.opens) {
      // The relative spelling must come out as the same absolute path as the first case.
      EXPECT_EQ(opened[0], file.string()) << c.label;
    } else {
      EXPECT_FALSE(error.empty()) << c.label;
    }
  }
  // With the hook gone, the next call to openFile takes the real way through xdg-open.
  plat::testing::setOpenFileHook(nullptr);

  const fs::path record = dir / "args";
  {
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"" << record.string()
           << ".part\"\nmv \"" << record.string() << ".part\" \"" << record.string() << "\"\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  ::setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);
  EXPECT_TRUE(plat::openFile(file));
  for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::setenv("PATH", saved.c_str(), 1);
  std::ifstream in(record);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "[" + file.string() + "]");
  fs::remove_all(dir);
}

TEST(PlatSingleInstance, SecondInstanceHandsOverItsMessage) {
  fs::path runtime = fs::temp_directory_path() / ("iw-run-" + std::to_string(::getpid()));
  fs::create_directories(runtime);
  // create_directories leaves the mode to the umask; this sets it to 0700 whatever the umask is.
  fs::permissions(runtime, fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  plat::SingleInstance first("INKWRIGHT10_APPLICATION");
  ASSERT_TRUE(first.acquire());
  EXPECT_TRUE(first.isFirst());
  EXPECT_GE(first.listenFd(), 0);
  EXPECT_TRUE(first.receive().empty());

  // Same name, same process: the lock must keep out another object here just as it would another
  // process.
  plat::SingleInstance second("INKWRIGHT10_APPLICATION");
  EXPECT_FALSE(second.acquire()) << "the lock is held";
  EXPECT_TRUE(second.signalFirst("drawing.iwd /p"));
  // An empty message is still delivered, so two entries come back, in the order they were sent.
  EXPECT_TRUE(second.signalFirst(""));
  auto messages = first.receive();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "drawing.iwd /p");
  EXPECT_EQ(messages[1], "");

  plat::SingleInstance other("ANOTHER");
  EXPECT_FALSE(other.signalFirst("x")) << "nobody listens";
  fs::remove_all(runtime);
}

// ---- the hand-over's folders and peers ----

// A scratch folder for the runtime and temporary folders of one test; the
// environment is put back afterwards.
class HandOverFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("iw-folders-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    fs::permissions(base, fs::perms::owner_all);
    // An optional keeps "unset" apart from "set but empty", so that TearDown can unset the one and
    // restore the other.
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* v = std::getenv(name);
      saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    fs::remove_all(base);
  }
  // Without XDG_RUNTIME_DIR, with the temporary folder at `tmp`.
  void fallbackIn(const fs::path& tmp) {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", tmp.c_str(), 1);
  }
  // For user id 1000 this is tmp/inkwright-1000. It mirrors the name the platform code is expected
  // to choose, so the two must change together.
  fs::path fallbackFolder(const fs::path& tmp) { return tmp / ("inkwright-" + std::to_string(::getuid())); }
  // Gives a connected descriptor that the caller has to close, or -1; a socket that could not
  // connect is closed here.
  static int connectTo(const fs::path& socket) {
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string p = socket.string();
    // At most all but the last byte of sun_path is filled. As addr starts zeroed, the path stays
    // terminated even if it had to be cut.
    std::memcpy(addr.sun_path, p.c_str(), std::min(p.size() + 1, sizeof addr.sun_path - 1));
    if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return s;
    if (s >= 0) ::close(s);
    return -1;
  }

  fs::path base;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Each display has its own instance: a start on another display is first
// there, and the screen number does not make another display.
TEST_F(HandOverFolders, EachDisplayHasItsOwnInstance) {
  // Added to the fixture's list, so TearDown restores these two as well.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
  }
  ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  // Null unsets the variable, while "" sets it to nothing; the cases below expect the same empty
  // key from both.
  const auto on = [](const char* display, const char* wayland) {
    if (display) ::setenv("DISPLAY", display, 1);
    else ::unsetenv("DISPLAY");
    if (wayland) ::setenv("WAYLAND_DISPLAY", wayland, 1);
    else ::unsetenv("WAYLAND_DISPLAY");
  };
  struct Case {
    const char* display;
    const char* wayland;
    const char* key;
  };
  // The key is "-" and the display name without its screen number, with ":" turned into "_":
  // "host:12.0" loses ".0" and becomes "-host_12". DISPLAY wins when both variables are set; the
  // Wayland name is used when DISPLAY is missing.
  for (const Case& c : {Case{":7", nullptr, "-_7"}, Case{":7.1", nullptr, "-_7"}, Case{"host:12.0", "w-0", "-host_12"},
                        Case{nullptr, "wayland-1", "-wayland-1"}, Case{"", nullptr, ""}, Case{nullptr, nullptr, ""}}) {
    on(c.display, c.wayland);
    EXPECT_EQ(plat::SingleInstance::displayKey(), c.key) << (c.display ? c.display : "(none)");
  }

  on(":7", nullptr);
  plat::SingleInstance first("IW_DISPLAYS");
  ASSERT_TRUE(first.acquire());
  // ":7.0" and ":7" give the same key, so this start meets the lock that is already held.
  on(":7.0", nullptr);
  plat::SingleInstance sameDisplay("IW_DISPLAYS");
  EXPECT_FALSE(sameDisplay.acquire());
  EXPECT_TRUE(sameDisplay.signalFirst("here"));
  on(":8", nullptr);
  plat::SingleInstance otherDisplay("IW_DISPLAYS");
  EXPECT_FALSE(otherDisplay.signalFirst("not there")) << "nobody listens on :8";
  EXPECT_TRUE(otherDisplay.acquire()) << "first on its own display";
  EXPECT_NE(otherDisplay.socketPath(), first.socketPath());
  // DISPLAY is ":8" by now, yet the first instance still reads from the socket it opened for ":7".
  EXPECT_EQ(first.receive(), std::vector<std::string>{"here"});
  EXPECT_TRUE(otherDisplay.receive().empty());
}

TEST_F(HandOverFolders, TheFallbackFolderIsMadePrivateAndWorks) {
  fs::path tmp = base / "tmp";
  fs::create_directories(tmp);
  // The sticky bit is what makes a folder writable by all acceptable here: it keeps other users
  // from renaming or removing entries they do not own. The same mode without it is refused further
  // down.
  fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);  // like /tmp: 1777
  fallbackIn(tmp);
  plat::SingleInstance first("IW_FALLBACK");
  ASSERT_TRUE(first.acquire());
  EXPECT_EQ(first.checkedFolder(), fallbackFolder(tmp) / "inkwright");
  for (const fs::path& made : {fallbackFolder(tmp), fallbackFolder(tmp) / "inkwright"}) {
    // lstat does not follow links, so a link in place of the folder would show up as itself and
    // not with its target's mode and owner.
    struct stat st {};
    ASSERT_EQ(::lstat(made.c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
    EXPECT_EQ(st.st_uid, ::geteuid()) << made;
  }
  plat::SingleInstance second("IW_FALLBACK");
  EXPECT_FALSE(second.acquire());
  EXPECT_TRUE(second.signalFirst("from the fallback"));
  EXPECT_EQ(first.receive(), std::vector<std::string>{"from the fallback"});
}

// Folders someone else could have made or could change: the instance is
// neither first nor able to signal, and nothing is made inside them.
TEST_F(HandOverFolders, FoldersOthersControlOrLinksAreRefused) {
  struct Case {
    const char* label;
    std::function<void(const fs::path& tmp)> prepare;
  } cases[] = {
      {"the fallback folder open to all",
       [this](const fs::path& tmp) {
         fs::create_directory(fallbackFolder(tmp));
         fs::permissions(fallbackFolder(tmp), fs::perms::all);
       }},
      {"the fallback folder readable by the group",
       [this](const fs::path& tmp) {
         fs::create_directory(fallbackFolder(tmp));
         // Mode 0750: reading by the group is already too much, even though it cannot write.
         fs::permissions(fallbackFolder(tmp), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
       }},
      {"the fallback folder a link to a private folder",
       [this](const fs::path& tmp) {
         fs::create_directory(tmp / "elsewhere");
         fs::permissions(tmp / "elsewhere", fs::perms::owner_all);
         // The target is private and belongs to this user, so the link itself is the reason for
         // the refusal.
         fs::create_directory_symlink(tmp / "elsewhere", fallbackFolder(tmp));
       }},
      {"our folder inside it a link",
       [this](const fs::path& tmp) {
         fs::create_directory(fallbackFolder(tmp));
         fs::permissions(fallbackFolder(tmp), fs::perms::owner_all);
         fs::create_directory(tmp / "elsewhere");
         fs::permissions(tmp / "elsewhere", fs::perms::owner_all);
         // The outer folder is in order this time, which shows that the inner level is checked for
         // links too.
         fs::create_directory_symlink(tmp / "elsewhere", fallbackFolder(tmp) / "inkwright");
       }},
      {"our folder inside it open to all",
       [this](const fs::path& tmp) {
         fs::create_directory(fallbackFolder(tmp));
         fs::permissions(fallbackFolder(tmp), fs::perms::owner_all);
         fs::create_directory(fallbackFolder(tmp) / "inkwright");
         fs::permissions(fallbackFolder(tmp) / "inkwright", fs::perms::all);
       }},
      {"the temporary folder writable by all but not sticky",
       [](const fs::path& tmp) { fs::permissions(tmp, fs::perms::all); }},
      {"the temporary folder a file", [](const fs::path& tmp) {
         fs::remove(tmp);
         std::ofstream(tmp) << "x";
       }}};
  int n = 0;
  for (const auto& k : cases) {
    fs::path tmp = base / ("tmp" + std::to_string(n++));
    fs::create_directories(tmp);
    // Each case gets a new folder that starts out private, so what prepare() changes is the one
    // thing wrong with it.
    fs::permissions(tmp, fs::perms::owner_all);
    k.prepare(tmp);
    fallbackIn(tmp);
    plat::SingleInstance first("IW_REFUSED");
    EXPECT_TRUE(first.checkedFolder().empty()) << k.label;
    EXPECT_FALSE(first.acquire()) << k.label;
    EXPECT_FALSE(first.signalFirst("x")) << k.label;
    // With an error code the checks do not throw, also in the case where tmp has become a plain
    // file.
    std::error_code ec;
    EXPECT_FALSE(fs::exists(tmp / "elsewhere" / "inkwright", ec)) << k.label << ": nothing made through the link";
    EXPECT_FALSE(fs::exists(tmp / "elsewhere" / "IW_REFUSED.lock", ec)) << k.label;
  }
}

TEST_F(HandOverFolders, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  fs::path tmp = base / "tmp";
  fs::create_directories(tmp);
  fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
  fallbackIn(tmp);
  // Made first by another user, with the mode we would have chosen.
  fs::create_directory(fallbackFolder(tmp));
  fs::permissions(fallbackFolder(tmp), fs::perms::owner_all);
  // The mode is 0700 as required, which leaves the owner as the ground for refusing.
  ASSERT_EQ(::chown(fallbackFolder(tmp).c_str(), 65534, 65534), 0);
  plat::SingleInstance first("IW_OTHER");
  EXPECT_FALSE(first.acquire());
  EXPECT_FALSE(first.signalFirst("x"));
  // The same for XDG_RUNTIME_DIR, and for a folder above it owned by someone
  // other than root or us.
  fs::path runtime = base / "run";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  ASSERT_EQ(::chown(runtime.c_str(), 65534, 65534), 0);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_FALSE(first.acquire());
  // Here "run" is private and ours, but the owner of the folder above could rename it and set up
  // another under the same name.
  fs::path above = base / "above";
  fs::create_directories(above / "run");
  fs::permissions(above / "run", fs::perms::owner_all);
  ASSERT_EQ(::chown(above.c_str(), 65534, 65534), 0);
  ::setenv("XDG_RUNTIME_DIR", (above / "run").c_str(), 1);
  EXPECT_FALSE(first.acquire());
}

TEST_F(HandOverFolders, ALaterStartTalksOnlyToAListenerOfThisUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "a listener of another user needs root";
  fs::path runtime = base / "run";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  plat::SingleInstance later("IW_HIJACK");
  // Asked before the bind below, which needs the socket's folder to exist.
  fs::path folder = later.checkedFolder();
  ASSERT_FALSE(folder.empty());
  // A listener at the instance's socket whose process runs as another user
  // (the credentials are those in force when it starts listening).
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = later.socketPath().string();
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Bound while still root, because the folder has mode 0700 and the other user could not create
  // the socket in it.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::seteuid(65534), 0);
  int listened = ::listen(s, 4);
  // Root is taken back before the result of listen is asserted; otherwise a failure would leave
  // the following tests running as the other user.
  ASSERT_EQ(::seteuid(0), 0);
  ASSERT_EQ(listened, 0);
  EXPECT_FALSE(later.signalFirst("secret.iwd")) << "the listener is not ours";
  // It got a connection that carried nothing.
  int c = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
  if (c >= 0) {
    char buffer[64];
    // A result of 0 means that the peer closed the connection without sending a byte.
    EXPECT_EQ(::recv(c, buffer, sizeof buffer, 0), 0) << "nothing was sent";
    ::close(c);
  }
  ::close(s);
}

TEST_F(HandOverFolders, ReadingNeverWaitsForASilentSender) {
  fs::path runtime = base / "run";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  plat::SingleInstance first("IW_SILENT");
  ASSERT_TRUE(first.acquire());
  int silent = connectTo(first.socketPath());
  ASSERT_GE(silent, 0);
  // A message ends when its sender closes the connection. This one stays open after three bytes,
  // so "par" is not yet a message.
  ASSERT_EQ(::send(silent, "par", 3, MSG_NOSIGNAL), 3);
  plat::SingleInstance second("IW_SILENT");
  ASSERT_TRUE(second.signalFirst("whole"));
  EXPECT_EQ(first.receive(), std::vector<std::string>{"whole"}) << "at once, without the unfinished one";
  EXPECT_TRUE(first.receive().empty());
  ASSERT_EQ(::send(silent, "tial", 4, MSG_NOSIGNAL), 4);
  ::close(silent);
  // The first three bytes were kept inside the instance between the calls to receive(), and the
  // close now completes them.
  EXPECT_EQ(first.receive(), std::vector<std::string>{"partial"}) << "finished later, read whole";

  // Without patience an unfinished sender is dropped at once; what it sends
  // afterwards is lost. The oldest of too many waiting senders goes as well.
  plat::HandOverInbox impatient(first.listenFd(), std::chrono::milliseconds(0));
  int slow = connectTo(first.socketPath());
  ASSERT_GE(slow, 0);
  EXPECT_TRUE(impatient.poll().empty());
  // The send that follows may hit a connection already closed at this end; MSG_NOSIGNAL turns that
  // into an error instead of a SIGPIPE that would end the test program.
  EXPECT_FALSE(impatient.waiting());
  ::send(slow, "late", 4, MSG_NOSIGNAL);
  ::close(slow);
  EXPECT_TRUE(impatient.poll().empty());

  plat::HandOverInbox patient(first.listenFd());
  std::vector<int> crowd;
  // The loop runs to kMaxWaiting inclusive, which makes one sender too many. Polling after each
  // connection has them accepted one by one in this order, so it is clear which is the oldest.
  for (size_t i = 0; i <= plat::HandOverInbox::kMaxWaiting; ++i) {
    crowd.push_back(connectTo(first.socketPath()));
    ASSERT_GE(crowd.back(), 0);
    EXPECT_TRUE(patient.poll().empty());
  }
  for (int fd : crowd) {
    ::send(fd, "m", 1, MSG_NOSIGNAL);
    ::close(fd);
  }
  EXPECT_EQ(patient.poll().size(), plat::HandOverInbox::kMaxWaiting) << "the oldest was dropped";
}

// readFile reads at most its limit: a file of exactly the limit is read, a
// larger one (however large: the size is checked first) and a device
// without a size that gives more are refused and said to be too large; a
// missing file or a folder only cannot be read.
TEST(PlatReadFile, ReadsNoMoreThanItsLimit) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("iw-readfile-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "small", std::ios::binary) << std::string(3000, 's');
  {
    // The scope creates an empty file and closes it before it is resized.
    std::ofstream huge(dir / "huge");
  }
  // 300 << 20 is 300 MiB, far above the 1 MiB limit used for this file.
  fs::resize_file(dir / "huge", std::uintmax_t(300) << 20);  // sparse
  struct Case {
    fs::path path;
    std::uintmax_t limit;
    // No value means that nothing could be read, which differs from 0, an empty but successful
    // read as from /dev/null.
    std::optional<size_t> size;
    bool tooLarge;
  };
  // The 3000-byte file meets its limit exactly and then misses it by one. /dev/zero reports no
  // size, so there the limit has to act while reading.
  const Case cases[] = {
      {dir / "small", 3000, 3000, false},  {dir / "small", 2999, std::nullopt, true},
      {dir / "small", 0, std::nullopt, true}, {dir / "huge", 1 << 20, std::nullopt, true},
      {"/dev/zero", 1 << 20, std::nullopt, true}, {"/dev/null", 10, 0, false},
      {dir / "absent", 10, std::nullopt, false}, {dir, 1 << 20, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so the check below fails unless readFile sets
    // the flag, on success as well.
    bool tooLarge = !c.tooLarge;
    const std::optional<std::string> bytes = plat::readFile(c.path, c.limit, &tooLarge);
    EXPECT_EQ(bytes ? std::optional<size_t>(bytes->size()) : std::nullopt, c.size) << c.path << " " << c.limit;
    EXPECT_EQ(tooLarge, c.tooLarge) << c.path << " " << c.limit;
  }
  // The limit may be left out; the default has room for these 3000 bytes.
  EXPECT_EQ(plat::readFile(dir / "small").value_or(""), std::string(3000, 's'));
  fs::remove_all(dir);
}

}  // namespace
