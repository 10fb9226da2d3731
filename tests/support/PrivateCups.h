#pragma once
// A private CUPS service for one test suite: cupsd started in the
// foreground on a socket of its own, under a temporary root, with one
// PostScript file: queue (made the default) whose description is a file of
// tests/data/printers. The program's printing reaches it through
// CUPS_SERVER. Raw jobs are kept in the spool folder ("d..." files), which
// is where a test reads what was printed. Needs root and cupsd; Ready()
// answers false where either is missing, and the suite skips.

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ExternalTool.h"

namespace iw::test {

class PrivateCups {
public:
    // Starts the service with the queue `queue` described by `ppd` (a path).
    PrivateCups(const std::string& queue, const std::string& ppd) {
        namespace fs = std::filesystem;
        if (::geteuid() != 0 || !fs::exists("/usr/sbin/cupsd") || Run("command -v lpadmin").empty())
            return;
        root_ = fs::temp_directory_path() / ("iw-cups-" + std::to_string(::getpid()) + "-" + queue);
        for (const char* d : {"conf", "spool", "cache", "state", "tmp", "log"})
            fs::create_directories(root_ / d);
        const std::string sock = (root_ / "cups.sock").string();
        std::ofstream(root_ / "conf/cupsd.conf")
            << "Listen " << sock << "\nLogLevel warn\nWebInterface No\nBrowsing No\nPreserveJobFiles Yes\n"
            << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            << "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n";
        std::ofstream(root_ / "conf/cups-files.conf")
            << "ServerRoot " << (root_ / "conf").string() << "\nRequestRoot " << (root_ / "spool").string()
            << "\nCacheDir " << (root_ / "cache").string() << "\nStateDir " << (root_ / "state").string()
            << "\nTempDir " << (root_ / "tmp").string() << "\nErrorLog " << (root_ / "log/error_log").string()
            << "\nAccessLog " << (root_ / "log/access_log").string() << "\nFileDevice Yes\nUser lp\nGroup lp\n"
            << "SystemGroup root\n";
        fs::permissions(root_, fs::perms::all, fs::perm_options::replace);
        for (auto& e : fs::recursive_directory_iterator(root_))
            fs::permissions(e.path(), fs::perms::all, fs::perm_options::replace);
        daemon_ = fork();
        if (daemon_ == 0) {
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (root_ / "conf/cupsd.conf").c_str(), "-s",
                  (root_ / "conf/cups-files.conf").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100 && !fs::exists(sock); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!fs::exists(sock))
            return;
        ::setenv("CUPS_SERVER", sock.c_str(), 1);
        // The library keeps the server it first used; point it at ours.
        if (void* lib = dlopen("libcups.so.2", RTLD_NOW))
            if (auto set = reinterpret_cast<void (*)(const char*)>(dlsym(lib, "cupsSetServer")))
                set(sock.c_str());
        Run("lpadmin -p " + queue + " -E -v file:" + (root_ / "queue-output.ps").string() + " -P " + ppd);
        Run("lpadmin -d " + queue);
        ready_ = Run("lpstat -p " + queue).find(queue) != std::string::npos;
    }
    ~PrivateCups() {
        if (daemon_ > 0) {
            kill(daemon_, SIGTERM);
            waitpid(daemon_, nullptr, 0);
        }
        if (!root_.empty())
            std::filesystem::remove_all(root_);
        ::unsetenv("CUPS_SERVER");
    }
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    bool Ready() const { return ready_; }

    // The documents spooled so far, in job order.
    std::vector<std::string> SpooledJobs() const {
        std::vector<std::filesystem::path> files;
        for (auto& e : std::filesystem::directory_iterator(root_ / "spool"))
            if (e.path().filename().string().rfind("d", 0) == 0)
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<std::string> out;
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            out.push_back(s.str());
        }
        return out;
    }
    // Waits (up to 10 s) until `count` jobs are spooled and the last one
    // ends with "%%EOF" and a line end; the jobs then.
    std::vector<std::string> WaitForJobs(size_t count) const {
        std::vector<std::string> jobs;
        for (int i = 0; i < 200; ++i) {
            jobs = SpooledJobs();
            if (jobs.size() >= count && jobs.back().size() >= 6 &&
                jobs.back().compare(jobs.back().size() - 6, 6, "%%EOF\n") == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return jobs;
    }

    static std::string Run(const std::string& command) { return ToolOutput(command + " 2>&1"); }

private:
    std::filesystem::path root_;
    pid_t daemon_ = -1;
    bool ready_ = false;
};

}  // namespace iw::test
