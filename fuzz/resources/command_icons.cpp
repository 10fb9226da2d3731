// Feeds arbitrary bytes to the command icon table's reader: it must skip
// whatever is not a line of an id and one plain icon name, and every name
// it keeps must be plain (no path, no blank).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Core/Resources/CommandIcons.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto table = iw::ParseCommandIcons(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [id, name] : table) {
        if (id <= 0 || id > 0xFFFF || name.empty() || name.front() == '.' ||
            name.find_first_of("/ \t\r\n#") != std::string_view::npos)
            std::abort();
    }
    return 0;
}
