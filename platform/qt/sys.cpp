// Special folders, atomic file writes, dynamic libraries and the single
// instance.
#include "platform/sys.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace plat {

namespace {

// Null unless setBeforeRenameHook() has set it. It is a plain global without a lock.
void (*gBeforeRename)(const char*) = nullptr;

// An unset variable and an empty one look the same to callers.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

fs::path home() {
  std::string h = env("HOME");
  return h.empty() ? fs::path("/") : fs::path(h);
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback under $HOME.
fs::path xdgBase(const char* var, const char* fallback) {
  std::string v = env(var);
  if (!v.empty() && v[0] == '/') return fs::path(v);
  return home() / fallback;
}

// An XDG user folder from user-dirs.dirs (XDG_DOCUMENTS_DIR="$HOME/Documents").
fs::path xdgUserDir(const char* key, const char* fallback) {
  std::ifstream in(xdgBase("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
  std::string line;
  std::string prefix = std::string(key) + "=";
  while (std::getline(in, line)) {
    // The key must start in the first column and be followed by "=", so commented-out lines are
    // skipped.
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::string value = line.substr(prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // "$HOME/Documents" is cut after six characters to "Documents". The slash must go too, since
    // joining a path with an absolute one would discard the home folder. A bare "$HOME" has no
    // slash, hence the 5.
    if (value.compare(0, 5, "$HOME") == 0) return home() / value.substr(value.size() > 5 ? 6 : 5);
    if (!value.empty() && value[0] == '/') return fs::path(value);
  }
  return home() / fallback;
}

// Gives an empty path when the link can't be read.
fs::path programFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

// Turns any text into a single file name component: "my app/2" becomes "my_app_2". The cast
// matters because isalnum() is undefined for negative char values.
std::string safeName(std::string_view name) {
  std::string out;
  for (char c : name)
    out += (std::isalnum((unsigned char)c) || c == '-' || c == '_' || c == '.') ? c : '_';
  return out.empty() ? std::string("instance") : out;
}

}  // namespace

fs::path folder(Folder kind) {
  switch (kind) {
    case Folder::Documents: return xdgUserDir("XDG_DOCUMENTS_DIR", "Documents");
    case Folder::Desktop: return xdgUserDir("XDG_DESKTOP_DIR", "Desktop");
    case Folder::Templates: return xdgUserDir("XDG_TEMPLATES_DIR", "Templates");
    case Folder::Pictures: return xdgUserDir("XDG_PICTURES_DIR", "Pictures");
    case Folder::Fonts: return xdgBase("XDG_DATA_HOME", ".local/share") / "fonts";
    case Folder::AppData: return xdgBase("XDG_CONFIG_HOME", ".config");
    case Folder::LocalAppData: return xdgBase("XDG_DATA_HOME", ".local/share");
    case Folder::Cache: return xdgBase("XDG_CACHE_HOME", ".cache");
    case Folder::State: return xdgBase("XDG_STATE_HOME", ".local/state");
    case Folder::Home: return home();
    case Folder::Program: return programFolder();
    case Folder::Temp: {
      std::string t = env("TMPDIR");
      return (!t.empty() && t[0] == '/') ? fs::path(t) : fs::path("/tmp");
    }
    case Folder::Runtime: {
      std::string r = env("XDG_RUNTIME_DIR");
      if (!r.empty() && r[0] == '/') return fs::path(r);
      // The user id keeps users who share one temporary folder apart, as in a name ending in
      // "-1000".
      return folder(Folder::Temp) / ("inkwright-" + std::to_string(::getuid()));
    }
  }
  return {};
}

fs::path settingsFolder() { return folder(Folder::AppData) / "inkwright"; }

fs::path resourcesRoot() {
  // The variable wins without a check that the folder exists.
  std::string fromEnv = env("IW_RESOURCES");
  if (!fromEnv.empty()) return fs::path(fromEnv);
  fs::path program = programFolder();
  std::error_code ec;
  // For a program in /opt/app/bin this tries /opt/app/bin/resources, then /opt/app/resources.
  for (fs::path candidate : {program / "resources", program.parent_path() / "resources"})
    if (fs::is_directory(candidate, ec)) return candidate;
  return {};
}

namespace {
// A function-local static is built on first use, so the hook can be set even while other globals
// are still being constructed.
std::function<std::optional<uint64_t>(const fs::path&)>& FreeSpaceHook() {
    static std::function<std::optional<uint64_t>(const fs::path&)> hook;
    return hook;
}
}  // namespace

std::optional<uint64_t> folderFreeSpace(const fs::path& folder) {
    if (FreeSpaceHook())
        return FreeSpaceHook()(folder);
    struct statvfs info {};
    if (folder.empty() || ::statvfs(folder.c_str(), &info) != 0)
        return std::nullopt;
    // The product in 128 bits would be exact; blocks times block size stays
    // far below 2^64 on any real file system, so saturate rather than wrap.
    const uint64_t blocks = info.f_bavail;
    // Block counts are in units of f_frsize; f_bsize stands in when that is reported as zero.
    const uint64_t size = info.f_frsize ? info.f_frsize : info.f_bsize;
    // Dividing first avoids the overflow being tested for. With 4096-byte blocks the limit is 2^52
    // - 1 blocks, and one more yields UINT64_MAX.
    if (size != 0 && blocks > UINT64_MAX / size)
        return UINT64_MAX;
    return blocks * size;
}

// A set hook replaces the real query entirely; an empty function brings the query back.
void setFolderFreeSpaceHook(std::function<std::optional<uint64_t>(const fs::path&)> hook) {
    FreeSpaceHook() = std::move(hook);
}

// Writes a temporary file beside the target, syncs it and renames it over the target. Being in the
// same folder keeps the rename within one file system, so a reader sees the old content or the
// new, not a mixture. Syncing before the rename keeps the name from pointing at data that has not
// reached the disk. `error` may be null.
bool writeFileAtomic(const fs::path& path, std::string_view bytes, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
  };
  fs::path temp = path;
  temp += ".tmp" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(temp.string());
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close() and unlink() may overwrite errno, which fail() still needs for its text.
      int saved = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = saved;
      return fail(temp.string());
    }
    // write() may accept only part of the data, so the loop continues from there.
    done += size_t(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return fail(temp.string());
  }
  // At this point the temporary file is complete and the target still has its old content.
  if (gBeforeRename) gBeforeRename(temp.c_str());
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return fail(path.string());
  }
  return true;
}

// Gives nullopt both for a failed read and for a file over the limit; only `tooLarge` tells them
// apart, and it is reset at the start.
std::optional<std::string> readFile(const fs::path& path, std::uintmax_t maxBytes, bool* tooLarge) {
  if (tooLarge) *tooLarge = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Checks the opened descriptor, not the path, so the answer is about the very file that is read.
  // Opening a folder read-only succeeds, hence the test for one.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  const auto refuse = [&] {
    if (tooLarge) *tooLarge = true;
    return std::nullopt;
  };
  // Refuses early without reading. Only regular files qualify, since pipes and devices report no
  // useful size.
  if (S_ISREG(st.st_mode) && std::uintmax_t(st.st_size) > maxBytes) return refuse();
  // One byte past the limit tells a file that is too large.
  const std::uintmax_t most = std::min<std::uintmax_t>(maxBytes, std::numeric_limits<size_t>::max() - 1) + 1;
  std::string bytes;
  if (S_ISREG(st.st_mode)) bytes.reserve(size_t(st.st_size));
  char block[1 << 16];
  // With a limit of 10, `most` is 11: a longer stream is read up to 11 bytes and then refused, not
  // read to its end. Capping the limit before adding one keeps the sum from wrapping to zero.
  while (bytes.size() < most) {
    const size_t want = size_t(std::min<std::uintmax_t>(sizeof block, most - bytes.size()));
    const ssize_t n = ::read(fd, block, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(block, size_t(n));
  }
  // Catches streams, and files that grew after their size was taken.
  if (bytes.size() > maxBytes) return refuse();
  return bytes;
}

namespace testing {
void setBeforeRenameHook(void (*hook)(const char*)) { gBeforeRename = hook; }
}  // namespace testing

// ---- DynLib ----

DynLib::~DynLib() { close(); }

// The source gives up its handle, so the library is closed once only.
DynLib::DynLib(DynLib&& other) noexcept : handle_(other.handle_), error_(std::move(other.error_)) {
  other.handle_ = nullptr;
}

DynLib& DynLib::operator=(DynLib&& other) noexcept {
  // On self-assignment close() would drop the handle before it could be taken over.
  if (this != &other) {
    close();
    handle_ = other.handle_;
    error_ = std::move(other.error_);
    other.handle_ = nullptr;
  }
  return *this;
}

// The library held before is closed first, so a failed open leaves the object empty. RTLD_NOW
// makes missing symbols fail here and not at a later call; RTLD_LOCAL keeps the library's symbols
// from resolving references in others loaded later.
bool DynLib::open(const fs::path& path) {
  close();
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = ::dlerror();
    error_ = e ? e : "cannot load library";
    return false;
  }
  error_.clear();
  return true;
}

void DynLib::close() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

// The pointer must not be used after close() or the destructor may have unloaded the library.
void* DynLib::symbol(const char* name) const {
  if (!handle_) return nullptr;
  return ::dlsym(handle_, name);
}

fs::path modulePathOf(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  // The loader may report a relative or linked path; if it can't be resolved, it is returned as
  // reported.
  fs::path p = fs::canonical(info.dli_fname, ec);
  return ec ? fs::path(info.dli_fname) : p;
}

// ---- the hand-over's folder ----

namespace sys_handover_detail {

// A folder above the runtime folder: root's or ours, and sticky when others
// may write in it (nobody else can then rename or remove what we made).
bool trustedAncestor(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return false;
  // Mode 1777, as is usual for /tmp, passes through its sticky bit; 0777 does not.
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// The runtime folder and ours inside it: this user's, closed to others.
bool privateFolder(const struct stat& st) {
  // Any group or other bit fails: 0700 passes, 0750 does not.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Walks an absolute path from "/" one folder at a time without following
// links. The last `own` folders must be private (they are made with mode
// 0700 when missing); every folder above them must be a trusted ancestor.
// False when a folder is missing, is a link or fails its check.
bool walkFolders(const fs::path& path, size_t own) {
  if (!path.is_absolute()) return false;
  std::vector<std::string> parts;
  for (const fs::path& part : path.relative_path()) {
    std::string p = part.string();
    if (p.empty() || p == ".") continue;
    // Going up would leave the chain of folders checked so far.
    if (p == "..") return false;
    parts.push_back(std::move(p));
  }
  if (own > parts.size()) return false;
  int dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  struct stat st {};
  bool ok = ::fstat(dir, &st) == 0 && trustedAncestor(st);
  for (size_t i = 0; ok && i < parts.size(); ++i) {
    // For /run/user/1000/x with own = 2 there are four parts: indexes 0 and 1 are ancestors, 2 and
    // 3 must be private.
    bool mine = i + own >= parts.size();
    const char* name = parts[i].c_str();
    // Each name is opened relative to the folder just checked, so renaming something higher up
    // can't redirect the walk. O_NOFOLLOW makes a link fail.
    int next = ::openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && mine && ::mkdirat(dir, name, 0700) == 0)
      next = ::openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    dir = next;
    // A folder made just now goes through the same check as one that was there. After a failed
    // open `dir` is -1, which ends the loop.
    ok = dir >= 0 && ::fstat(dir, &st) == 0 && (mine ? privateFolder(st) : trustedAncestor(st));
  }
  if (dir >= 0) ::close(dir);
  return ok;
}

// Whether the other end of a connected Unix socket runs as this user.
bool peerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
         cred.uid == ::geteuid();
}

}  // namespace sys_handover_detail

// ---- HandOverInbox ----

HandOverInbox::HandOverInbox(int listenFd, std::chrono::milliseconds patience)
    : listenFd_(listenFd >= 0 ? ::fcntl(listenFd, F_DUPFD_CLOEXEC, 0) : -1), patience_(patience) {}

// Closes the inbox's own duplicate of the listening socket; the caller's descriptor remains the
// caller's. Messages not yet finished are dropped.
HandOverInbox::~HandOverInbox() {
  for (Connection& c : open_) ::close(c.fd);
  if (listenFd_ >= 0) ::close(listenFd_);
}

// Never waits, so it has to be called again and again. A message counts as complete when its
// sender closes the connection; until then the part received stays in open_ for the next call.
std::vector<std::string> HandOverInbox::poll() {
  std::vector<std::string> messages;
  if (listenFd_ < 0) return messages;
  auto now = std::chrono::steady_clock::now();
  // New connections; a flood is taken in bounded batches.
  for (int accepted = 0; accepted < 64; ++accepted) {
    int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!sys_handover_detail::peerIsUs(c)) {
      ::close(c);
      continue;
    }
    // When full, the connection accepted longest ago makes room for the new one.
    if (open_.size() >= kMaxWaiting) {
      ::close(open_.front().fd);
      open_.erase(open_.begin());
    }
    // The deadline is fixed on accepting; data arriving later does not extend it.
    open_.push_back({c, {}, now + patience_});
  }
  // What each connection has sent so far, without waiting for more.
  char buffer[4096];
  for (size_t i = 0; i < open_.size();) {
    Connection& c = open_[i];
    bool ended = false, failed = false;
    // At most 32 reads of 4096 bytes, 128 KiB, per connection and call, so one busy sender can't
    // hold up the others.
    for (int chunk = 0; chunk < 32 && !ended && !failed; ++chunk) {
      ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        // Bytes beyond kMaxMessage are read and thrown away, so the message arrives cut to that
        // length.
        size_t room = kMaxMessage - std::min(kMaxMessage, c.message.size());
        c.message.append(buffer, std::min(size_t(n), room));
      } else if (n == 0) {
        ended = true;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        break;
      } else if (errno != EINTR) {
        failed = true;
      }
    }
    // Comes before the deadline test, so a message that has ended is delivered even when late. A
    // sender that closes without sending yields an empty string.
    if (ended) messages.push_back(std::move(c.message));
    if (ended || failed || now >= c.deadline) {
      ::close(c.fd);
      // The next connection moves into index i, so i is not advanced, and `c` is no longer valid.
      open_.erase(open_.begin() + std::ptrdiff_t(i));
      continue;
    }
    ++i;
  }
  return messages;
}

// ---- SingleInstance ----

SingleInstance::SingleInstance(std::string name) : name_(safeName(name) + displayKey()) {}

// Makes the instance name differ by display, so one instance can run on each. ":0.0" becomes
// "-_0"; with no display known nothing is added.
std::string SingleInstance::displayKey() {
  const char* x = std::getenv("DISPLAY");
  std::string display = x ? x : "";
  // ":0" and ":0.0" are one display: the screen number after the display
  // number is dropped.
  size_t colon = display.rfind(':');
  if (colon != std::string::npos) {
    // Searching from the colon spares dots in a host name: "a.b:0.1" becomes "a.b:0".
    size_t dot = display.find('.', colon);
    if (dot != std::string::npos) display.erase(dot);
  }
  if (display.empty()) {
    const char* w = std::getenv("WAYLAND_DISPLAY");
    display = w ? w : "";
  }
  return display.empty() ? std::string() : "-" + safeName(display);
}

// The socket file is removed while the lock is still held. Were the lock released first, a new
// instance could bind its socket and have it deleted here. Closing the lock descriptor releases
// the lock; the lock file itself stays.
SingleInstance::~SingleInstance() {
  inbox_.reset();
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(socketPath().c_str());
  }
  if (lockFd_ >= 0) ::close(lockFd_);
}

fs::path SingleInstance::lockPath() const {
  return folder(Folder::Runtime) / "inkwright" / (name_ + ".lock");
}

fs::path SingleInstance::socketPath() const {
  return folder(Folder::Runtime) / "inkwright" / (name_ + ".sock");
}

// Gives our folder, or an empty path when the walk refuses it. The 2 covers the runtime folder and
// ours, both created if missing.
fs::path SingleInstance::checkedFolder() const {
  fs::path runtime = folder(Folder::Runtime).lexically_normal();
  if (!runtime.has_filename()) runtime = runtime.parent_path();  // a trailing '/'
  fs::path ours = runtime / "inkwright";
  return sys_handover_detail::walkFolders(ours, 2) ? ours : fs::path();
}

// Holding the file lock is what makes this the first instance. The system drops the lock when the
// process ends, so a lock file left by a crash does not block a restart.
bool SingleInstance::acquire() {
  if (lockFd_ >= 0) return true;
  if (checkedFolder().empty()) return false;
  int fd = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  std::string sock = socketPath().string();
  sockaddr_un addr{};
  // The path needs room for its closing zero, which the memcpy below includes.
  if (sock.size() >= sizeof addr.sun_path) {
    ::close(fd);
    return false;
  }
  ::unlink(sock.c_str());  // a socket left by a crashed first instance
  // Non-blocking matters to poll(): the inbox's duplicate shares this flag, and without it
  // accept4() would wait once no connection is left.
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s, 8) != 0) {
    if (s >= 0) ::close(s);
    ::close(fd);
    return false;
  }
  // Members are set only after every step has succeeded, so a failed attempt can simply be
  // repeated.
  lockFd_ = fd;
  listenFd_ = s;
  inbox_ = std::make_unique<HandOverInbox>(s);
  return true;
}

// True means the whole message was handed to the socket, not that the first instance has read it.
// The socket blocks, so a long message may wait for the reader. Closing it marks the end of the
// message for poll().
bool SingleInstance::signalFirst(std::string_view message) {
  if (checkedFolder().empty()) return false;
  std::string sock = socketPath().string();
  sockaddr_un addr{};
  if (sock.size() >= sizeof addr.sun_path) return false;
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  // The listener must run as this user, as the listener asks of us.
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !sys_handover_detail::peerIsUs(s)) {
    ::close(s);
    return false;
  }
  size_t done = 0;
  while (done < message.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the
    // process.
    ssize_t n = ::send(s, message.data() + done, message.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(s);
      return false;
    }
    done += size_t(n);
  }
  // The message waits in the socket until the first instance reads it.
  ::close(s);
  return true;
}

// Empty as well when acquire() has not succeeded, since only that creates the inbox.
std::vector<std::string> SingleInstance::receive() { return inbox_ ? inbox_->poll() : std::vector<std::string>{}; }

}  // namespace plat
