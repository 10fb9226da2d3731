// Fuzz target: the event-sound WAV reader on any bytes. A clip it accepts
// has the format it checks for and whole frames taken from the input; a
// refused input leaves the clip as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::SoundClip clip;
  clip.channels = 99;
  const bool ok = plat::parseWav(std::string_view(reinterpret_cast<const char*>(data), size), &clip);
  if (!ok) {
    if (clip.channels != 99 || !clip.samples.empty()) std::abort();
    return 0;
  }
  const size_t frame = size_t(clip.channels) * (clip.bitsPerSample / 8);
  if (clip.channels < 1 || clip.channels > 8 || (clip.bitsPerSample != 8 && clip.bitsPerSample != 16) ||
      clip.rate < 1 || clip.rate > 384000 || frame == 0 || clip.samples.size() % frame != 0 ||
      clip.samples.size() > size)
    std::abort();
  return 0;
}
