/*
 * Writes the program to a temporary directory named after the process, spawns gs on it with the
 * bbox device and all its output going to a log, then reads the log for the box and for errors.
 * The directory is removed at the end, whether or not the spawn succeeded.
 */
#include "support/GhostscriptBBox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace iw::test {

GhostscriptBox RunGhostscriptBBox(const std::string& program) {
    namespace fs = std::filesystem;
    GhostscriptBox box;
    const fs::path dir = fs::temp_directory_path() / ("iw-gsbbox-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path in = dir / "in.ps";
    const fs::path log = dir / "log.txt";
    std::ofstream(in, std::ios::binary) << program;
    std::vector<std::string> args = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", in.string()};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Standard error joins the log only after standard output has been opened on it; the bbox
    // device reports on standard error.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "gs", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        box.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::ifstream file(log);
        std::stringstream text;
        text << file.rdbuf();
        box.messages = text.str();
        std::istringstream lines(box.messages);
        std::string line;
        while (std::getline(lines, line)) {
            // A prefix test; 19 is the length of the prefix. When several boxes are reported, the
            // last one stays.
            if (line.rfind("%%HiResBoundingBox:", 0) == 0) {
                std::istringstream values(line.substr(19));
                box.marked = static_cast<bool>(values >> box.x0 >> box.y0 >> box.x1 >> box.y1);
            }
            // Error text in the log overrules an exit status of 0.
            if (line.find("Error") != std::string::npos)
                box.ok = false;
        }
    }
    fs::remove_all(dir);
    return box;
}

}  // namespace iw::test
