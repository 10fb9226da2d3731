/*
 * Runs shell commands through popen and collects what they print until the pipe ends. RunTool
 * supplies the input from a temporary file and gives a result only for exit status 0. ToolOutput
 * reads the pipe the same way but drops the status, and ToolAvailable is RunTool around the
 * shell's own lookup.
 */
#include "support/ExternalTool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace iw::test {

namespace {

// Everything the pipe gives until its end.
std::string ReadToolPipe(FILE* pipe) {
    std::string output;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    return output;
}

}  // namespace

std::optional<std::string> RunTool(const std::string& command, std::string_view input) {
    // The input goes through a temporary file so that a large input cannot
    // block against a full output pipe.
    char path[] = "/tmp/iw_tool_input_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return std::nullopt;
    // mkstemp serves to create a file with a unique name; the stream below opens it again by that
    // name.
    close(fd);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    // The parentheses apply the redirections to the whole command: in a pipeline the first program
    // gets the input, not the last.
    const std::string full = "(" + command + ") < " + path + " 2>/dev/null";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) {
        std::filesystem::remove(path);
        return std::nullopt;
    }
    std::string output = ReadToolPipe(pipe);
    const int status = pclose(pipe);
    std::filesystem::remove(path);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

std::string ToolOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        output = ReadToolPipe(pipe);
        pclose(pipe);
    }
    return output;
}

bool ToolAvailable(const std::string& program) {
    // An empty output still counts as a value, so the exit status alone decides.
    return RunTool("command -v " + program + " >/dev/null").has_value();
}

}  // namespace iw::test
