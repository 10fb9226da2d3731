// Fuzz target: the settings file reader skips malformed lines and never
// reads out of bounds.
#include "platform/settings.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::parseSettingsText(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
