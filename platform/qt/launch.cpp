// Starting outside programs: posix_spawn with an argument vector, the
// environment passed on, the child reaped by a detached waiter.
#include "platform/sys.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

}  // namespace plat
