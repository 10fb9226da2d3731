#pragma once
// Runs an independent tool (transicc, python3, gs...) as a test oracle: the
// command goes to /bin/sh with the input text on its standard input, and its
// standard output comes back. std::nullopt when the tool cannot be started
// or exits with an error.

#include <optional>
#include <string>
#include <string_view>

namespace iw::test {

std::optional<std::string> RunTool(const std::string& command, std::string_view input = {});
// The command's standard output whatever its exit status (empty when it
// cannot be started): for tools whose failures the test reads itself.
std::string ToolOutput(const std::string& command);
// True when the program is on PATH.
bool ToolAvailable(const std::string& program);

}  // namespace iw::test
