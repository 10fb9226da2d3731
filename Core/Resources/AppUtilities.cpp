#include "Core/Resources/AppUtilities.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Core/Object/ByteOrder.h"
#include "platform/resources.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

bool LoadColorNamePattern(int32_t n, int16_t* code, std::string* pattern) {
    const std::string* table = FindLanguageResource(plat::ResId(10u), plat::ResId(kColorNamePatternResource));
    if (!table || table->size() < 2 || n < 0)
        return false;
    const std::string_view data(*table);
    if (static_cast<uint32_t>(n) >= LoadLE16(data.data()))
        return false;
    size_t at = 2;
    for (int32_t i = 0;; ++i) {
        if (at + 2 > data.size())
            return false;
        const auto entryCode = static_cast<int16_t>(LoadLE16(data.data() + at));
        at += 2;
        const size_t end = data.find('\0', at);
        if (end == std::string_view::npos)
            return false;
        if (i == n) {
            *code = entryCode;
            *pattern = std::string(data.substr(at, std::min(end - at, kColorNamePatternMax)));
            return true;
        }
        at = end + 1;
    }
}

}  // namespace iw
