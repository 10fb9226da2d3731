/*
 * Turns the "|"-separated file type filter into a NUL-separated list with lower-case patterns and
 * one extra NUL at the end.
 */
#include <cctype>
#include <string>

#include "import/FileRecognition.h"
#include "Win/Panels/LinksDialog.h"

namespace iw {

std::string ChangeLinkFileFilter() {
    std::string text;
    BuildFileTypeFilter(8, &text, nullptr);
    std::string out;
    bool pattern = false;
    size_t start = 0;
    // Names and patterns alternate: "Tiff|*.TIF|" gives "Tiff\0*.tif\0\0". Text after the last bar
    // is dropped.
    for (size_t bar = text.find('|'); bar != std::string::npos; start = bar + 1, bar = text.find('|', start)) {
        std::string part = text.substr(start, bar - start);
        if (pattern)
            for (char& c : part)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out += part;
        out += '\0';
        pattern = !pattern;
    }
    out += '\0';
    return out;
}

}  // namespace iw
