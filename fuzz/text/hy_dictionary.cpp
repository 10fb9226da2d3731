// The hyphenation dictionary reader: an input is a whole .hyp file, opened
// and then asked for the points of a few words, checked and ranked.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/input_file.h"
#include "text/hyphenation/HyLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto path = iw::fuzz::ScratchPath("hy_dictionary", ".hyp");
    if (!iw::fuzz::WriteInputFile(path, data, size))
        return 0;
    int32_t error = 0;
    iw::HyHandle* h = iw::HyOpen(path.c_str(), 0, &error);
    if (!h)
        return 0;
    static const char* const kWords[] = {"hyphenation", "x1ray", "dog's", "big-red-top",
                                         "antidisestablishmentarianismantidisestablishmentarianism",
                                         "\x89t\x82", "a"};
    for (const char* w : kWords) {
        std::vector<uint8_t> points(std::strlen(w) + 1, 0);
        const uint8_t* word = reinterpret_cast<const uint8_t*>(w);
        iw::HyHyphenate(word, points.data(), h);
        iw::HyCheckPoints(word, points.data());
        iw::HyRankPoints(word, points.data(), h);
    }
    iw::HyClose(h);
    return 0;
}
