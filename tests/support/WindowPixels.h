// The client-area pixels of a window, read through a window DC, as COLORREF
// values (0x00BBGGRR), for comparing drawings.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx.h"
#include "platform/window.h"

namespace fwtest {

// Equality needs the same size and the same value in each place, so a part cut out with copy() can
// be compared with a part cut from another snapshot.
struct WindowPixels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> colours;

    // A point outside gives 0xFFFFFFFF, which no 0x00BBGGRR colour can equal. Rows lie one after
    // another: with width 10, (3, 2) is colours[23].
    uint32_t pixel(int32_t x, int32_t y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0xFFFFFFFFu : colours[size_t(y) * size_t(width) + size_t(x)];
    }
    // Reads through pixel(), so a rectangle may reach over the edge; the places outside are filled
    // with 0xFFFFFFFF.
    WindowPixels copy(int32_t x0, int32_t y0, int32_t w, int32_t h) const {
        WindowPixels out{w, h, {}};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                out.colours.push_back(pixel(x0 + x, y0 + y));
        return out;
    }
    friend bool operator==(const WindowPixels& a, const WindowPixels& b) {
        return a.width == b.width && a.height == b.height && a.colours == b.colours;
    }
};

// Without a DC the result is the 0 by 0 snapshot, so a caller can tell by the size.
inline WindowPixels SnapshotWindow(plat::WindowId w) {
    WindowPixels out;
    auto dc = plat::DC::window(w);
    if (!dc)
        return out;
    const plat::Bitmap& bitmap = dc->bitmap();
    out.width = bitmap.width();
    out.height = bitmap.height();
    out.colours.reserve(size_t(out.width) * size_t(out.height));
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            out.colours.push_back(bitmap.pixel(x, y));
    return out;
}

}  // namespace fwtest
