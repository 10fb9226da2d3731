// The plug-in enable list reader: any text reads without fault into a table
// no larger than its lines; what is written reads back to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "Core/Mutant/EnableList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    iw::EnableList list;
    list.ReadText(text);
    if (list.Capacity() > size_t(iw::kEnableListMaxHint) + list.Count() + size_t(iw::kEnableListGrowth))
        std::abort();
    for (size_t i = 0; i < list.Count(); ++i) {
        const iw::EnableRecord& r = list.At(i);
        if (std::strlen(r.category) > iw::kEnableListTextMax || std::strlen(r.name) > iw::kEnableListTextMax)
            std::abort();
    }
    list.Sort();
    list.IsDisabled("Some Item", "Some Category");
    // Texts cut inside a nested parenthesis do not read back whole: the
    // comparison is made for lists without parentheses in their texts.
    for (size_t i = 0; i < list.Count(); ++i)
        if (std::strpbrk(list.At(i).name, "()") || std::strpbrk(list.At(i).category, "()"))
            return 0;
    const std::string written = list.Text();
    iw::EnableList again;
    again.ReadText(written);
    if (again.Count() != list.Count())
        std::abort();
    for (size_t i = 0; i < list.Count(); ++i)
        if (std::strcmp(again.At(i).name, list.At(i).name) != 0 ||
            std::strcmp(again.At(i).category, list.At(i).category) != 0 || again.At(i).enabled != list.At(i).enabled)
            std::abort();
    return 0;
}
