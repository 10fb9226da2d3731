// Test processes run with a home of their own: the user's folders are
// neither read nor changed, and parallel processes do not meet.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QString>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? fs::path(value) : fs::path();
}

// Whether `inner` is `outer` or lies below it.
bool Within(const fs::path& inner, const fs::path& outer) {
  const auto rel = fs::weakly_canonical(inner).lexically_relative(fs::weakly_canonical(outer));
  return !rel.empty() && *rel.begin() != "..";
}

fs::path RealHome() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? fs::path(pw->pw_dir) : fs::path();
}

// A file of that name in a home shows that a test process wrote there.
constexpr const char* kMarker = "iw-test-home-marker";

// Run by the next test in a process of its own (in a shared process earlier
// suites may have pointed the variables elsewhere): checks the folders the
// process started with, leaves a marker in its home and writes the home's
// path to the file IW_TEST_HOME_REPORT names.
TEST(TestHome, AFreshProcessHasPrivateUserFolders) {
  const char* report = std::getenv("IW_TEST_HOME_REPORT");
  if (!report) GTEST_SKIP() << "run by EachProcessHasItsOwnHomeAndRemovesIt";
  const fs::path home = Variable("HOME");
  ASSERT_FALSE(home.empty());
  ASSERT_TRUE(home.is_absolute()) << home;
  ASSERT_TRUE(fs::is_directory(home)) << home;
  const fs::path root = home.parent_path();
  EXPECT_EQ(root.filename().string().rfind("iw-test-home-", 0), 0u) << home;
  const fs::path real = RealHome();
  if (!real.empty()) {
    EXPECT_FALSE(Within(home, real)) << home << " inside the user's home " << real;
    EXPECT_FALSE(Within(real, home)) << home;
  }
  struct Case {
    const char* name;
    fs::path expected;
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME", home / ".config"},
      {"XDG_DATA_HOME", home / ".local/share"},
      {"XDG_CACHE_HOME", home / ".cache"},
      {"XDG_RUNTIME_DIR", root / "run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Variable(c.name), c.expected);
    EXPECT_TRUE(fs::is_directory(c.expected));
  }
  struct stat st{};
  ASSERT_EQ(::stat((root / "run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a runtime folder only its owner may use";
  EXPECT_EQ(st.st_uid, ::getuid());

  // Where Qt keeps its own files (the file choosers' QtProject.conf goes to
  // the generic configuration folder).
  const QStandardPaths::StandardLocation locations[] = {
      QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
      QStandardPaths::GenericCacheLocation, QStandardPaths::RuntimeLocation, QStandardPaths::HomeLocation};
  for (auto location : locations) {
    const fs::path path = QStandardPaths::writableLocation(location).toStdString();
    EXPECT_TRUE(Within(path, root)) << "Qt location " << int(location) << ": " << path;
  }
  std::ofstream(home / kMarker) << "";
  std::ofstream(report) << home.string();
}

// Another process of this program: its folders are its own, not this
// process's, and go when it ends.
TEST(TestHome, EachProcessHasItsOwnHomeAndRemovesIt) {
  const fs::path home = Variable("HOME");
  const fs::path report = fs::temp_directory_path() / ("iw-test-home-report-" + std::to_string(::getpid()));
  fs::remove(report);
  const fs::path self = fs::read_symlink("/proc/self/exe");
  std::vector<std::string> env{"IW_TEST_HOME_REPORT=" + report.string()};
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=TestHome.AFreshProcessHasPrivateUserFolders";
  char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execve(self.c_str(), argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fresh process's checks failed: " << status;
  std::ifstream in(report);
  const std::string childHome{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  fs::remove(report);
  ASSERT_FALSE(childHome.empty()) << "the child did not report";
  EXPECT_NE(fs::path(childHome), home) << "a process reused another's home";
  EXPECT_FALSE(Within(childHome, home));
  EXPECT_FALSE(fs::exists(fs::path(childHome).parent_path())) << "the child's home outlived it: " << childHome;
  EXPECT_FALSE(fs::exists(home / kMarker)) << "the child wrote into this process's home";
  fs::remove(home / kMarker);
}

}  // namespace
