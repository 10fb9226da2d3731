// Application sound events: a named event ("SnapGrid" ...) plays the WAV
// file the user chose for it, or else the program's own file for it; an
// event with neither plays nothing (there is no default sound). Sound is
// optional: playing goes through ALSA's shared library when it can be
// loaded and a playback device opens, and is silent otherwise.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace plat {

// The PCM samples of a WAV file, interleaved as stored.
struct SoundClip {
  uint16_t channels = 0;
  uint32_t rate = 0;           // frames per second
  uint16_t bitsPerSample = 0;  // 8 (unsigned) or 16 (signed, little-endian)
  std::vector<uint8_t> samples;
  size_t frameCount() const {
    const size_t frame = size_t(channels) * (bitsPerSample / 8);
    return frame ? samples.size() / frame : 0;
  }
};

// Reads a RIFF WAVE file of uncompressed PCM (format 1; 1 to 8 channels of
// 8 or 16 bits; 1 to 384000 frames per second). False for anything else, a
// truncated file included; `out` is then unchanged. A data chunk longer
// than the file keeps the whole frames that are there.
bool parseWav(std::string_view bytes, SoundClip* out);

// The file of an application sound event: the default value of the user's
// sound-scheme key "AppEvents\Schemes\Apps\Inkwright\<event>\.Current"
// when it names a file (an empty value switches the event off), otherwise
// "<resources>/program/sounds/<event>.wav" when it exists; empty when
// there is none. Event names are plain names: one holding a path separator
// or starting with "." has no file.
std::filesystem::path soundFile(std::string_view event);

// Plays an application sound event and returns when it has been played.
// False when nothing was played: no file, a file that is not PCM WAV, no
// sound library or no device.
bool playSound(std::string_view event);

// Where clips go instead of the device: tests install a sink and see what
// would have been heard. An empty function restores the device.
using SoundSink = std::function<void(std::string_view event, const SoundClip& clip)>;
void setSoundSink(SoundSink sink);

}  // namespace plat
