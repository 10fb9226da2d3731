// Starting outside programs: posix_spawn with an argument vector, the
// environment passed on, the child reaped by a detached waiter; web
// addresses handed to xdg-open the same way.
#include "platform/sys.h"

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace plat {

bool launch(const std::filesystem::path& program, const std::vector<std::string>& args, std::string* error) {
  const std::string path = program.string();
  if (path.empty()) {
    if (error) *error = "no program";
    return false;
  }
  std::vector<std::string> words = args;
  if (words.empty()) words.push_back(path);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const bool searched = path.find('/') == std::string::npos;
  const int rc = searched ? posix_spawnp(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ)
                          : posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return false;
  }
  // A program that cannot be executed ends at once with status 127 on
  // C libraries that report exec failures late; the start counts as failed.
  int status = 0;
  const pid_t done = waitpid(pid, &status, WNOHANG);
  if (done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    if (error) *error = "the program could not be executed";
    return false;
  }
  if (done != pid) {
    std::thread([pid] {
      int s = 0;
      while (waitpid(pid, &s, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  return true;
}

std::optional<std::string> runForOutput(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        size_t maxBytes) {
  const std::string path = program.string();
  if (path.empty()) return std::nullopt;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> words = args;
  if (words.empty()) words.push_back(path);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const bool searched = path.find('/') == std::string::npos;
  const int rc = searched ? posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environ)
                          : posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const size_t room = maxBytes - std::min(maxBytes, out.size());
    out.append(buffer, std::min(size_t(n), room));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::filesystem::path userDocumentsFolder() {
  std::error_code ec;
  if (auto answer = runForOutput("xdg-user-dir", {"xdg-user-dir", "DOCUMENTS"})) {
    std::string text = *answer;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::filesystem::path folder(text);
    if (folder.is_absolute() && std::filesystem::is_directory(folder, ec)) return folder;
  }
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home);
  return folder(Folder::Documents);
}

namespace launch_detail {

std::function<bool(const std::string&)>& OpenUrlHook() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}

std::function<bool(const std::string&)>& OpenFileHook() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}

// An address xdg-open may be given: http or https (case-insensitive), and
// nothing a browser or a desktop file would split or misread.
bool IsWebAddress(std::string_view url, std::string* error) {
  auto startsNoCase = [&](std::string_view prefix) {
    return url.size() >= prefix.size() && ::strncasecmp(url.data(), prefix.data(), prefix.size()) == 0;
  };
  const size_t scheme = startsNoCase("http://") ? 7 : startsNoCase("https://") ? 8 : 0;
  if (scheme == 0) {
    if (error) *error = "not an http or https address";
    return false;
  }
  if (url.size() == scheme || url.size() > kMaxUrlBytes) {
    if (error) *error = "the address is empty or too long";
    return false;
  }
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) {
      if (error) *error = "the address holds a blank or a control character";
      return false;
    }
  return true;
}

}  // namespace launch_detail

bool openUrl(std::string_view url, std::string* error) {
  if (!launch_detail::IsWebAddress(url, error)) return false;
  const std::string address(url);
  if (const auto& hook = launch_detail::OpenUrlHook()) return hook(address);
  return launch("xdg-open", {"xdg-open", address}, error);
}

bool openFile(const std::filesystem::path& file, std::string* error) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec || file.empty() || !std::filesystem::is_regular_file(absolute, ec)) {
    if (error) *error = "not an existing file";
    return false;
  }
  const std::string path = absolute.lexically_normal().string();
  if (const auto& hook = launch_detail::OpenFileHook()) return hook(path);
  return launch("xdg-open", {"xdg-open", path}, error);
}

namespace launch_detail {

bool ProgramOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= dirs.size()) {
    const size_t colon = dirs.find(':', pos);
    const std::string dir = dirs.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    std::error_code ec;
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (!dir.empty() && std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return true;
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return false;
}

}  // namespace launch_detail

bool canOpenFiles() {
  if (launch_detail::OpenFileHook()) return true;
  return launch_detail::ProgramOnPath("xdg-open");
}

namespace testing {
void setOpenFileHook(std::function<bool(const std::string& path)> hook) {
  launch_detail::OpenFileHook() = std::move(hook);
}
void setOpenUrlHook(std::function<bool(const std::string& url)> hook) {
  launch_detail::OpenUrlHook() = std::move(hook);
}
}  // namespace testing

}  // namespace plat
