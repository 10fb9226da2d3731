// Fuzz target: the text lexicons of the spelling-checker kit (the user
// dictionary's file). The bytes are read as a lexicon: every entry kept is
// a word of 1 to 80 bytes without control bytes (a replacement likewise),
// what is written back reads as the same entries, and a session with the
// lexicon open checks the input's own text and lists the lexicon without
// reading out of bounds.
#include "platform/spell.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Clean(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 32) return false;
  return s.size() <= size_t(plat::kSpellMaxWord);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t(1) << 16)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  plat::TextLexicon lexicon;
  if (!plat::parseTextLexicon(bytes, &lexicon)) return 0;
  for (const auto& [word, replacement] : lexicon.entries) {
    Check(!word.empty() && Clean(word) && Clean(replacement));
  }
  plat::TextLexicon again;
  Check(plat::parseTextLexicon(plat::formatTextLexicon(lexicon), &again));
  Check(again.entries == lexicon.entries && again.language == lexicon.language);

  static const int32_t session = plat::spellOpenSession();
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("iw-fuzz-lexicon-" + std::to_string(::getpid()) + ".tlx")).string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  const int32_t lex = plat::spellOpenLex(session, path);
  Check(lex > 0);
  plat::spellSetOption(session, plat::kSpellOptReportDoubled, 1);
  int32_t cursor = 0;
  std::string word, replacement;
  while (cursor < int32_t(bytes.size())) {
    const int32_t result = plat::spellCheckString(session, bytes, &cursor, &word, &replacement);
    if (result == plat::kSpellOk) break;
    Check(cursor >= 0 && size_t(cursor) + word.size() <= bytes.size());
    cursor += int32_t(word.size() ? word.size() : 1);
  }
  std::string contents;
  Check(plat::spellGetLex(session, lex, &contents) >= 0);
  Check(plat::spellCloseLex(session, lex) == 0);
  std::filesystem::remove(path);
  return 0;
}
