// System services: special folders, dynamic libraries, atomic file writes and
// the single-instance primitive.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base.h"

namespace plat {

// Special folders. The shell folders keep their CSIDL numbers (constants.h);
// the others are numbered above them.
enum class Folder : uint32_t {
  Documents = 0x0005,       // CSIDL_PERSONAL: XDG documents folder
  Desktop = 0x0010,         // CSIDL_DESKTOPDIRECTORY: XDG desktop folder
  Fonts = 0x0014,           // CSIDL_FONTS: the user's font folder
  Templates = 0x0015,       // CSIDL_TEMPLATES: XDG templates folder
  AppData = 0x001A,         // CSIDL_APPDATA: $XDG_CONFIG_HOME
  LocalAppData = 0x001C,    // CSIDL_LOCAL_APPDATA: $XDG_DATA_HOME
  Cache = 0x0020,           // CSIDL_INTERNET_CACHE: $XDG_CACHE_HOME
  Pictures = 0x0027,        // CSIDL_MYPICTURES: XDG pictures folder
  Home = 0x0028,            // CSIDL_PROFILE: $HOME
  Program = 0x1000,         // the folder of the running program
  Temp = 0x1001,            // $TMPDIR or /tmp
  Runtime = 0x1002,         // $XDG_RUNTIME_DIR, else a private folder under Temp
  State = 0x1003,           // $XDG_STATE_HOME, else $HOME/.local/state
};

// The folder's path (no trailing '/'); empty when it cannot be found. XDG
// user folders come from user-dirs.dirs, falling back to $HOME/<name>.
std::filesystem::path folder(Folder kind);

// The folder of the application's own files inside AppData:
// $XDG_CONFIG_HOME/inkwright.
std::filesystem::path settingsFolder();

// The resources/ folder: $IW_RESOURCES when set, otherwise the first of
// <program folder>/resources and <program folder>/../resources that exists.
std::filesystem::path resourcesRoot();

// Writes the whole file atomically: a temporary file beside it, flushed to
// disk, then renamed over the old one. On failure the old file is untouched,
// the temporary file removed, and false returned with errno's text in error.
bool writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                     std::string* error = nullptr);
// The most readFile reads when its caller names no smaller limit.
inline constexpr std::uintmax_t kReadFileLimit = std::uintmax_t(256) << 20;
// Reads a whole file of at most maxBytes bytes; std::nullopt when it cannot
// be read or holds more (*tooLarge then tells which). The size is checked
// before anything is read, and never more than maxBytes + 1 bytes are read,
// so that neither a file that grows meanwhile nor a pipe or device (which
// has no size) makes the caller hold more than its limit.
std::optional<std::string> readFile(const std::filesystem::path& path, std::uintmax_t maxBytes = kReadFileLimit,
                                    bool* tooLarge = nullptr);
// The bytes an unprivileged user may still write on the file system that
// holds folder (statvfs); std::nullopt when it cannot be read (no such
// folder, no permission). A test hook, when set, answers instead.
std::optional<uint64_t> folderFreeSpace(const std::filesystem::path& folder);
void setFolderFreeSpaceHook(std::function<std::optional<uint64_t>(const std::filesystem::path&)> hook);

// The running system's kernel version (uname): major and minor from the
// release's leading numbers ("6.1.0-18-amd64" gives 6 and 1); false when the
// system does not answer.
struct SystemVersion {
  int major = 0;
  int minor = 0;
  std::string release;
};
bool systemVersion(SystemVersion* out);

// The user's country as a telephone dialling code (en_GB 44, de_DE 49),
// from the territory of the locale named by LC_ALL, LC_MESSAGES or LANG (the
// first set); 1 when there is none or it is not known.
int countryCode();
// The same for a locale name such as "de_DE.UTF-8" or "pt_BR@euro".
int countryCodeOf(std::string_view localeName);

// Starts a program with an argument vector, never through a shell: args
// are handed over as they stand (args[0] is the program's name for itself,
// the program's path when empty). A program without "/" is searched in
// PATH. The child runs on; it is reaped when it ends. False with the
// reason in error when it could not be started (not found, not
// executable).
bool launch(const std::filesystem::path& program, const std::vector<std::string>& args,
            std::string* error = nullptr);

// Runs a program with an argument vector (as launch does, never through a
// shell) and answers what it wrote on its standard output, up to maxBytes;
// std::nullopt when it could not be started or did not end with status 0.
std::optional<std::string> runForOutput(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        size_t maxBytes = 65536);
// The user's documents folder: what `xdg-user-dir DOCUMENTS` answers when
// that is an existing folder, else the home folder.
std::filesystem::path userDocumentsFolder();

// Opens a web address in the user's browser: xdg-open started with the
// address as its one argument (launch, never a shell). Only "http://" and
// "https://" addresses of at most kMaxUrlBytes bytes, without blanks or
// control characters, are opened; any other answers false (error says
// why) and starts nothing. False also when xdg-open cannot be started;
// whether the browser then shows the page is not known here.
inline constexpr size_t kMaxUrlBytes = 2048;
bool openUrl(std::string_view url, std::string* error = nullptr);
// Opens a local file in the program the desktop chooses for it: xdg-open
// started with the file's absolute path as its one argument (launch, never
// a shell). Only an existing regular file is opened; anything else answers
// false (error says why) and starts nothing. False also when xdg-open
// cannot be started.
bool openFile(const std::filesystem::path& file, std::string* error = nullptr);
// Whether openFile and openUrl can start anything: xdg-open is an
// executable file in a folder of PATH (or the test hook of openFile stands
// in for it). Commands that only open a file in the desktop's program are
// offered while this holds.
bool canOpenFiles();

// A dynamic library (dlopen). Windows library names simply fail to load, so
// callers take their "not present" paths.
class DynLib {
 public:
  DynLib() = default;
  ~DynLib();
  DynLib(DynLib&& other) noexcept;
  DynLib& operator=(DynLib&& other) noexcept;
  DynLib(const DynLib&) = delete;
  DynLib& operator=(const DynLib&) = delete;

  // Loads the library (RTLD_NOW | RTLD_LOCAL); false with error() set.
  bool open(const std::filesystem::path& path);
  void close();
  bool isOpen() const { return handle_ != nullptr; }
  // The address of an exported symbol, or nullptr.
  void* symbol(const char* name) const;
  template <typename Fn>
  Fn function(const char* name) const {
    return reinterpret_cast<Fn>(symbol(name));
  }
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// What a folder walk needs of a file: its last modification time in 100-ns
// units since 1601-01-01 UTC (the form of a Windows file time), its size
// and whether it is a folder. Symbolic links are followed.
struct FileStamp {
  uint64_t time100ns = 0;
  uint64_t size = 0;
  bool isFolder = false;
};
// The stamp of the file a path names, links followed; std::nullopt when
// it (or a link's target) does not exist or cannot be read.
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);
// The names of a folder's entries without "." and "..", in byte order;
// empty when the folder cannot be read. Entries are not followed.
std::vector<std::string> folderEntryNames(const std::filesystem::path& folder);
// Whether a path is a symbolic link, and the absolute path of what it
// finally points to (empty when it is no link or cannot be resolved).
bool isSymbolicLink(const std::filesystem::path& path);
std::filesystem::path linkTarget(const std::filesystem::path& path);

// The path of the shared object or program that holds the given address
// (dladdr); empty when unknown.
std::filesystem::path modulePathOf(const void* address);

// The receiving end of the hand-over: accepts later starts on a listening
// socket (a duplicate is kept) and reads their messages without ever
// blocking, so that a client that connects and stays silent holds up
// nobody. Peers of another user are closed at once; a connection that has
// not ended its message within `patience` is dropped, and so is the oldest
// one when more than kMaxWaiting are open. A message is cut at
// kMaxMessage bytes.
class HandOverInbox {
 public:
  explicit HandOverInbox(int listenFd, std::chrono::milliseconds patience = kPatience);
  ~HandOverInbox();
  HandOverInbox(const HandOverInbox&) = delete;
  HandOverInbox& operator=(const HandOverInbox&) = delete;

  // Accepts waiting connections, reads what every open one has sent, and
  // returns the messages of those that ended (the sender closed its end),
  // in the order the senders connected.
  std::vector<std::string> poll();
  // True while connections wait for the rest of their message.
  bool waiting() const { return !open_.empty(); }
  // The listening socket, for an event loop to watch; -1 when none.
  int listenFd() const { return listenFd_; }

  static constexpr std::chrono::milliseconds kPatience{2000};
  static constexpr size_t kMaxWaiting = 16;
  static constexpr size_t kMaxMessage = 65536;

 private:
  struct Connection {
    int fd;
    std::string message;
    std::chrono::steady_clock::time_point deadline;
  };
  int listenFd_ = -1;
  std::chrono::milliseconds patience_;
  std::vector<Connection> open_;
};

// One running instance per name, user and display: a lock file held with
// flock and a Unix socket beside it (their names carry the display the
// program shows on, $DISPLAY without its screen number, else
// $WAYLAND_DISPLAY, so that a start on one display never hands its command
// line to an instance whose windows are on another), both in a private
// folder under the runtime folder
// ($XDG_RUNTIME_DIR, else a folder inkwright-<uid> in the temporary folder).
// Every folder on that path is checked without following links: those above
// the runtime folder must belong to root or this user and, when others may
// write in them, be sticky; the runtime folder and its "inkwright" folder
// (made with mode 0700 when missing) must belong to this user and give no
// access to anyone else. When a check fails the instance is neither first
// nor able to signal one: the start runs on its own.
// The first instance owns the lock and listens; later instances connect,
// check that the listener runs as this user, and hand over a message (the
// command line), which the first instance reads with receive().
class SingleInstance {
 public:
  explicit SingleInstance(std::string name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process is now the first instance (it holds the lock and
  // listens); false when another process holds it or the folder is unusable.
  bool acquire();
  bool isFirst() const { return lockFd_ >= 0; }
  // Sends a message to the first instance; false when none listens, the
  // folder fails its checks or the listener is not this user's.
  bool signalFirst(std::string_view message);
  // Messages handed over since the last call, without blocking (see
  // HandOverInbox); only peers of this user are heard.
  std::vector<std::string> receive();
  static constexpr size_t kMaxHandOverMessage = HandOverInbox::kMaxMessage;
  // The listening socket, for an event loop to watch; -1 when not first.
  int listenFd() const { return listenFd_; }
  std::filesystem::path lockPath() const;
  std::filesystem::path socketPath() const;
  // The folder of the lock and socket once every folder on its path passed
  // the checks above (made when missing); empty otherwise.
  std::filesystem::path checkedFolder() const;
  // The part of the lock's and socket's names that names the display: ""
  // without one, else "-" and the display made safe for a file name.
  static std::string displayKey();

 private:
  std::string name_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  std::unique_ptr<HandOverInbox> inbox_;
};

namespace testing {
// Called by writeFileAtomic after the temporary file is written and before
// the rename; tests use it to stand for a crash at that point.
void setBeforeRenameHook(void (*hook)(const char* tempPath));
// Takes the place of starting xdg-open in openUrl (an accepted address is
// handed to it and its answer returned); empty: start it again.
void setOpenUrlHook(std::function<bool(const std::string& url)> hook);
// The same for openFile: the accepted file's absolute path is handed over.
void setOpenFileHook(std::function<bool(const std::string& path)> hook);
}  // namespace testing

// Tablet input: the pressure and the pen end of a pen tablet, from the tablet
// events Qt delivers to plat windows. No library is loaded by name: a tablet
// is there exactly when Qt reports a tablet device (a stylus, airbrush or
// puck). Every answer is false or empty without a tablet, and nothing is
// queued before open().
namespace tablet {
// Qt reports pressure as 0 to 1; packets carry it on the axis 0 to 1023.
inline constexpr int32_t kPressureAxisMax = 1023;
// The cursor index of a packet: which end of the pen touches.
inline constexpr uint32_t kCursorPen = 1;
inline constexpr uint32_t kCursorEraser = 2;
// Packets kept at most; a full queue drops its oldest packet.
inline constexpr size_t kMaxQueuedPackets = 1024;

struct Axis {
  int32_t minimum = 0;
  int32_t maximum = 0;
};

// One tablet event on a plat window, in the order it came.
struct Packet {
  uint32_t cursor = kCursorPen;  // kCursorPen or kCursorEraser
  uint32_t buttons = 0;          // bit 0 the tip or eraser touches, bit 1 and 2 the barrel buttons
  int32_t x = 0, y = 0;          // screen position in pixels
  int32_t pressure = 0;          // 0 to kPressureAxisMax; 0 once the pen is lifted
  WindowId window = 0;           // the window under the pen
};

// Whether Qt reports a tablet device now.
bool available();
// The normal-pressure axis of the device; false (axis untouched) without one.
bool pressureAxis(Axis& axis);
// Starts queuing the tablet events of plat windows for the frame window;
// false (nothing queued) without a tablet. Opening twice keeps one queue.
bool open(WindowId frame);
// Stops queuing and drops the queued packets.
void close();
bool isOpen();
// Takes the oldest queued packet; false when none is waiting (taking in the
// input Qt holds first, except inside a drag's own loop).
bool nextPacket(Packet& packet);

namespace testing {
// Whether available() answers as Qt says (-1, the default), or always false
// (0) or true (1): the offscreen platform reports no tablet device, so
// tests declare one before they send synthetic tablet events.
void setDevicePresent(int present);
// The axis pressureAxis answers while a device is declared ({0, 0}: Qt's
// 0 to kPressureAxisMax again).
void setPressureAxis(Axis axis);
// Queues a packet as a tablet event on a window would (only while open).
void queuePacket(const Packet& packet);
}  // namespace testing
}  // namespace tablet

}  // namespace plat
