// Fuzz target: the kerning pairs of a font file's 'kern' table (read
// through FreeType by Font::kerningPairs). Font files come from anywhere (a
// document's fonts, a download), so a damaged or hostile table gives pairs
// or none, never a read out of bounds or a hang.
//
// Input: the bytes of a font file (font_input.h).
#include "fuzz/platform/font_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const plat::Font font = iw_fuzz_font::FontOfInput(data, size);
  if (font.empty()) return 0;
  iw_fuzz_font::CheckPairs(font.kerningPairs(plat::Font::KernSource::KernTable));
  iw_fuzz_font::CheckPairs(font.kerningPairs(plat::Font::KernSource::Automatic));
  return 0;
}
