// Fuzz target: the help map (context id, path, "|" and a title per line) of
// any bytes. Every topic kept is a path without blanks, line breaks or "|",
// taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Win/Framework/IWHelp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const iw::HelpMap map = iw::ParseHelpMap(bytes);
    for (const auto& [id, path] : map) {
        if (path.empty() || path.size() > size || path.find_first_of(" \t\r\n|") != std::string::npos)
            std::abort();
        if (bytes.find(path) == std::string_view::npos)
            std::abort();
    }
    return 0;
}
