#pragma once
// Renders a PostScript program with Ghostscript's png16m device as an RGB
// image of width x height pixels at 72 dpi, read back through ImageMagick.
// Device colours convert by the plain formulas (UseFastColor), so that CMYK
// c, m, y, k shows as 1 - min(1, c + k) red and so on.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace iw::test {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // red, green, blue; top row first
    // The pixel at (x, y) in PostScript points, origin bottom-left.
    std::array<int, 3> At(int x, int y) const {
        const size_t at = 3 * static_cast<size_t>((height - 1 - y) * width + x);
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }
};

// Empty pixels when Ghostscript or ImageMagick is missing or reports an
// error.
RgbImage RenderPostScriptRGB(const std::string& program, int width = 100, int height = 100);

}  // namespace iw::test
