// Fuzz target: the toolbar layout reader refuses whatever is not a whole
// layout and never reads outside the bytes it is given; what it accepts
// holds no more controls than the count allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "panel-library/ToolBarLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that a read past it is caught.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
  if (size)
    std::memcpy(exact.get(), data, size);
  iw::ToolBarLayout layout;
  if (iw::ReadToolBarLayout(exact.get(), size, &layout) && layout.tmpl.items.size() > 0xFFFF)
    std::abort();
  return 0;
}
