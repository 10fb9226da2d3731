// Starting outside programs: posix_spawn with an argument vector, the
// environment passed on, the child reaped by a detached waiter; web
// addresses handed to xdg-open the same way.
#include "platform/sys.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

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
