// Feeds arbitrary text to the printer description reader: any text gives a
// description, papers only with the numbers their lines need.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20))
    return 0;
  const plat::PrinterDescription d =
      plat::parsePrinterDescription(std::string_view(reinterpret_cast<const char*>(data), size));
  if (d.fonts.size() > size || d.papers.size() > size)
    std::abort();
  if (d.resolutionX < 0 || d.resolutionY < 0)
    std::abort();
  return 0;
}
