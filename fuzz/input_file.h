#pragma once
// The input of a fuzz target as a file, for readers that take a path: a
// scratch path of the temporary folder that is the process's own, and the
// input written there whole.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace iw::fuzz {

// <temporary folder>/iw-fuzz-<name>-<process id><extension>.
inline std::filesystem::path ScratchPath(std::string_view name, std::string_view extension = {}) {
    return std::filesystem::temp_directory_path() /
           ("iw-fuzz-" + std::string(name) + "-" + std::to_string(::getpid()) + std::string(extension));
}

// Writes the input to the file, replacing what it held; false when it
// cannot be written whole.
inline bool WriteInputFile(const std::filesystem::path& file, const uint8_t* data, size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace iw::fuzz
