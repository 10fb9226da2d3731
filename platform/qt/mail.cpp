// The mail call over xdg-email: posix_spawnp with an argument vector, and a
// wait for the helper's exit status.
#include "platform/mail.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Mails files by running a helper found on PATH. mailFiles repeats the lookup behind
// mailAvailable, then blocks the calling thread until the helper exits. Error text is written only
// on failure, and only through a non-null pointer.
extern char** environ;

namespace plat {

namespace mail_detail {

constexpr char kMailHelper[] = "xdg-email";

bool HelperOnPath() {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  size_t pos = 0;
  // The bound includes size(), so a trailing colon gives a last, empty entry, which is skipped:
  // "/a:" yields "/a", then "".
  while (pos <= dirs.size()) {
    const size_t colon = dirs.find(':', pos);
    const std::string dir = dirs.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    if (!dir.empty() && ::access((std::filesystem::path(dir) / kMailHelper).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return false;
}

}  // namespace mail_detail

bool mailAvailable() { return mail_detail::HelperOnPath(); }

MailResult mailFiles(const std::vector<std::string>& paths, std::string* error) {
  if (!mail_detail::HelperOnPath()) {
    if (error) *error = "xdg-email is not installed";
    return MailResult::NotAvailable;
  }
  std::vector<std::string> words{mail_detail::kMailHelper};
  for (const std::string& p : paths) {
    words.push_back("--attach");
    words.push_back(p);
  }
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // These pointers alias the strings in words, which must stay unchanged until the spawn returns.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, mail_detail::kMailHelper, nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (error) *error = std::strerror(rc);
    return MailResult::Failed;
  }
  int status = 0;
  pid_t done;
  // A signal can interrupt the wait; retrying still collects the child's status.
  while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (done != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (error) *error = "xdg-email reported a failure";
    return MailResult::Failed;
  }
  return MailResult::Sent;
}

}  // namespace plat
