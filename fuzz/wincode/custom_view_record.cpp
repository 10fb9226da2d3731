// Feeds arbitrary text as a custom-view record: parsing must never raise or
// read outside the text, a record that parses keeps at most 100 characters
// of its name, and a parsed record written again parses to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Core/Db/CustomViews.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int16_t mode = 0;
    iw::Fixed zoom = 0;
    iw::FixedPoint point{0, 0};
    std::string name;
    if (!iw::ParseCustomView(text, &mode, &zoom, &point, &name))
        return 0;
    if (name.size() > iw::kMaxCustomViewName)
        std::abort();
    std::string again;
    iw::FormatCustomView(mode, zoom, point.x, point.y, name, &again);
    int16_t mode2 = 0;
    iw::Fixed zoom2 = 0;
    iw::FixedPoint point2{0, 0};
    std::string name2;
    if (!iw::ParseCustomView(again, &mode2, &zoom2, &point2, &name2) || mode2 != mode || name2 != name)
        std::abort();
    // Six decimals hold a 16.16 value to within one unit.
    if (std::abs(zoom2 - zoom) > 1 || std::abs(point2.x - point.x) > 1 || std::abs(point2.y - point.y) > 1)
        std::abort();
    return 0;
}
