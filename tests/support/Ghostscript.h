#pragma once
// Renders a PostScript program with Ghostscript as a grey image of
// width x height pixels at 72 dpi (one byte per pixel, 0 black).

#include <cstdint>
#include <string>
#include <vector>

namespace iw::test {

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // top row first
    // The grey value at (x, y) in PostScript points, origin bottom-left.
    int At(int x, int y) const { return pixels[static_cast<size_t>((height - 1 - y) * width + x)]; }
};

// Empty pixels when Ghostscript is missing or reports an error.
GreyImage RenderPostScript(const std::string& program, int width = 100, int height = 100);

}  // namespace iw::test
