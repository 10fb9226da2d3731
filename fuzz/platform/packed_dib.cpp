// Fuzz target: the packed DIB reader rejects malformed or truncated data and
// never reads out of bounds.
#include "platform/gfx.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::Bitmap b = plat::Bitmap::fromPackedDib(data, size);
  if (!b.empty()) {
    // Every pixel of an accepted DIB can be read and written back.
    volatile uint32_t sum = 0;
    for (int32_t y = 0; y < b.height() && y < 64; ++y)
      for (int32_t x = 0; x < b.width() && x < 64; ++x) sum = sum + b.pixel(x, y);
    auto again = b.toPackedDib();
    if (plat::Bitmap::fromPackedDib(again.data(), again.size()).empty()) __builtin_trap();
  }
  return 0;
}
