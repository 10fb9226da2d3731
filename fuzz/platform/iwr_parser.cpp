// Fuzz target: the .iwr resource reader must reject any malformed text with
// a message and never read out of bounds.
#include "platform/resources.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::Module module;
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!module.parse(text, "fuzz.iwr", {}, &error) && error.empty()) __builtin_trap();
  // Reading back what was parsed must be safe too.
  std::string item;
  module.findListItem(1u, 1, item);
  module.raw(plat::ResId("UILIST"), plat::ResId("U"));
  return 0;
}
