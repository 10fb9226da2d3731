// The bytes of a fuzz input as an installed font file: written to one
// scratch file (the platform reads faces from files, as fontconfig lists
// them), and the face's first font realised at an em of 1000 pixels; and
// the checks every reading of kerning pairs passes.
#pragma once

#include "fuzz/input_file.h"
#include "platform/font.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace iw_fuzz_font {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// The scratch file, made once per process and removed at its end.
inline const std::string& ScratchFile() {
  static const std::string path = [] {
    char name[] = "/tmp/iw-fuzz-font-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return std::string();
    ::close(fd);
    return std::string(name);
  }();
  static const bool removal = [] { return std::atexit([] { std::remove(ScratchFile().c_str()); }) == 0; }();
  (void)removal;
  return path;
}

// The font of the input's face; empty when the bytes are no face FreeType
// opens, or when the input is above 1 MB.
inline plat::Font FontOfInput(const uint8_t* data, size_t size) {
  if (size > (size_t(1) << 20)) return {};
  const std::string& path = ScratchFile();
  if (path.empty()) return {};
  if (!iw::fuzz::WriteInputFile(path, data, size)) return {};
  plat::FontStyleFace face;
  face.file = path;
  plat::LogFont lf;
  lf.height = -1000;
  lf.faceName = "Fuzzed";
  return plat::createFontFromFace(face, lf);
}

// Pairs of single-byte codes 32 to 255, amounts other than 0, no pair twice.
inline void CheckPairs(const std::vector<plat::KerningPair>& pairs) {
  std::set<std::pair<uint16_t, uint16_t>> seen;
  for (const plat::KerningPair& p : pairs) {
    Check(p.first >= 32 && p.first <= 255 && p.second >= 32 && p.second <= 255);
    Check(p.amount != 0);
    Check(seen.insert({p.first, p.second}).second);
  }
}

}  // namespace iw_fuzz_font
