// Fuzz target: a desktop entry as another program may leave it in the data
// folders. Reading it never reads out of bounds, and the argument list made
// from its Exec line (unless the entry is refused) holds the file's whole
// path in one argument after the program, whatever the line's quotes,
// escapes and field codes.
#include "platform/editors.h"
#include "fuzz/input_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file = iw::fuzz::ScratchPath("desktop", ".desktop");
  iw::fuzz::WriteInputFile(file, data, size);
  const std::string path = "/tmp/a b;$(x)\"q'%f%%.png";
  if (std::optional<plat::DesktopHandler> h = plat::readDesktopFile(file, "fuzz.desktop")) {
    const std::vector<std::string> args = plat::handlerArguments(*h, path);
    // Some argument after the program holds the whole path (alone, or in
    // a word such as "--file=%f"): it was never split or re-read.
    if (args.empty() ||
        std::none_of(args.begin() + 1, args.end(), [&](const std::string& a) { return a.find(path) != std::string::npos; }))
      std::abort();
  }
  std::filesystem::remove(file);
  return 0;
}
