// Application sound events: the event's WAV file from the user's sound
// scheme or the program's resources, parsed here and played through ALSA's
// shared library, loaded when first needed. Without the library or a
// playback device nothing is heard and playSound answers false.
#include "platform/sound.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/settings.h"
#include "platform/sys.h"

namespace plat {

namespace sound_detail {

uint32_t ReadLe32(const char* p) {
  return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
         uint32_t(uint8_t(p[3])) << 24;
}

uint16_t ReadLe16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }

struct SoundState {
  std::mutex lock;
  SoundSink sink;
};

SoundState& TheSoundState() {
  static SoundState state;
  return state;
}

// The part of ALSA's interface that playing a clip needs; the numbers are
// those of its public headers.
struct AlsaPcm;
constexpr int kStreamPlayback = 0;
constexpr int kOpenNonBlocking = 1;
constexpr int kFormatU8 = 1;
constexpr int kFormatS16Le = 2;
constexpr int kAccessRwInterleaved = 3;
constexpr unsigned kLatencyMicroseconds = 100000;

using PcmOpen = int (*)(AlsaPcm**, const char*, int, int);
using PcmSetParams = int (*)(AlsaPcm*, int, int, unsigned, unsigned, int, unsigned);
using PcmNonBlock = int (*)(AlsaPcm*, int);
using PcmWriteI = long (*)(AlsaPcm*, const void*, unsigned long);
using PcmRecover = int (*)(AlsaPcm*, int, int);
using PcmDrain = int (*)(AlsaPcm*);
using PcmClose = int (*)(AlsaPcm*);
using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetErrorHandler = int (*)(ErrorHandler);

// ALSA reports a missing card on stderr before it fails; a machine without
// sound is not an error here.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

struct Alsa {
  DynLib lib;
  PcmOpen open = nullptr;
  PcmSetParams setParams = nullptr;
  PcmNonBlock nonBlock = nullptr;
  PcmWriteI writei = nullptr;
  PcmRecover recover = nullptr;
  PcmDrain drain = nullptr;
  PcmClose close = nullptr;
  bool ready = false;
};

// Loaded once; not ready when the library or one of its functions is missing.
Alsa& TheAlsa() {
  static Alsa alsa = [] {
    Alsa a;
    if (!a.lib.open("libasound.so.2")) return a;
    a.open = a.lib.function<PcmOpen>("snd_pcm_open");
    a.setParams = a.lib.function<PcmSetParams>("snd_pcm_set_params");
    a.nonBlock = a.lib.function<PcmNonBlock>("snd_pcm_nonblock");
    a.writei = a.lib.function<PcmWriteI>("snd_pcm_writei");
    a.recover = a.lib.function<PcmRecover>("snd_pcm_recover");
    a.drain = a.lib.function<PcmDrain>("snd_pcm_drain");
    a.close = a.lib.function<PcmClose>("snd_pcm_close");
    if (auto quiet = a.lib.function<SetErrorHandler>("snd_lib_error_set_handler")) quiet(&QuietAlsa);
    a.ready = a.open && a.setParams && a.nonBlock && a.writei && a.recover && a.drain && a.close;
    return a;
  }();
  return alsa;
}

// Plays the clip on the default device and waits for its end.
bool PlayOnDevice(const SoundClip& clip) {
  Alsa& alsa = TheAlsa();
  if (!alsa.ready) return false;
  AlsaPcm* pcm = nullptr;
  // Opened without blocking, so that a busy device fails at once instead of
  // holding up the caller.
  if (alsa.open(&pcm, "default", kStreamPlayback, kOpenNonBlocking) < 0 || !pcm) return false;
  const int format = clip.bitsPerSample == 8 ? kFormatU8 : kFormatS16Le;
  bool played = alsa.nonBlock(pcm, 0) >= 0 &&
                alsa.setParams(pcm, format, kAccessRwInterleaved, clip.channels, clip.rate, 1,
                               kLatencyMicroseconds) >= 0;
  const size_t frameBytes = size_t(clip.channels) * (clip.bitsPerSample / 8);
  size_t done = 0;
  const size_t frames = clip.frameCount();
  while (played && done < frames) {
    long n = alsa.writei(pcm, clip.samples.data() + done * frameBytes, frames - done);
    if (n < 0) n = alsa.recover(pcm, int(n), 1);
    if (n < 0) {
      played = false;
      break;
    }
    done += size_t(n);
  }
  if (played) alsa.drain(pcm);
  alsa.close(pcm);
  return played;
}

bool PlainEventName(std::string_view event) {
  return !event.empty() && event.front() != '.' && event.find('/') == std::string_view::npos &&
         event.find('\\') == std::string_view::npos && event.find('\0') == std::string_view::npos;
}

}  // namespace sound_detail

bool parseWav(std::string_view bytes, SoundClip* out) {
  using sound_detail::ReadLe16;
  using sound_detail::ReadLe32;
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return false;
  SoundClip clip;
  bool haveFormat = false;
  size_t at = 12;
  while (bytes.size() - at >= 8) {
    const std::string_view id = bytes.substr(at, 4);
    const uint32_t size = ReadLe32(bytes.data() + at + 4);
    at += 8;
    const size_t available = bytes.size() - at;
    if (id == "fmt ") {
      if (size < 16 || available < 16) return false;
      const char* f = bytes.data() + at;
      if (ReadLe16(f) != 1) return false;  // PCM only
      clip.channels = ReadLe16(f + 2);
      clip.rate = ReadLe32(f + 4);
      clip.bitsPerSample = ReadLe16(f + 14);
      if (clip.channels < 1 || clip.channels > 8) return false;
      if (clip.rate < 1 || clip.rate > 384000) return false;
      if (clip.bitsPerSample != 8 && clip.bitsPerSample != 16) return false;
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) return false;
      const size_t frameBytes = size_t(clip.channels) * (clip.bitsPerSample / 8);
      size_t length = size < available ? size : available;
      length -= length % frameBytes;
      clip.samples.assign(bytes.data() + at, bytes.data() + at + length);
      *out = std::move(clip);
      return true;
    }
    if (size > available) return false;
    // Chunks are padded to an even length (the pad byte of the last one may
    // be missing).
    at += size;
    if ((size & 1) && at < bytes.size()) ++at;
  }
  return false;
}

std::filesystem::path soundFile(std::string_view event) {
  if (!sound_detail::PlainEventName(event)) return {};
  const std::string key = "AppEvents\\Schemes\\Apps\\Inkwright\\" + std::string(event) + "\\.Current";
  if (auto scheme = RegKey::open(Root::CurrentUser, key)) {
    std::string chosen;
    if (scheme->stringValue("", chosen)) {
      if (chosen.empty()) return {};
      std::error_code error;
      return std::filesystem::is_regular_file(chosen, error) ? std::filesystem::path(chosen)
                                                              : std::filesystem::path();
    }
  }
  const std::filesystem::path root = resourcesRoot();
  if (root.empty()) return {};
  std::filesystem::path own = root / "program" / "sounds" / (std::string(event) + ".wav");
  std::error_code error;
  return std::filesystem::is_regular_file(own, error) ? own : std::filesystem::path();
}

bool playSound(std::string_view event) {
  const std::filesystem::path file = soundFile(event);
  if (file.empty()) return false;
  // An event sound is a short clip: a larger chosen file is not read into
  // memory at all.
  constexpr std::uintmax_t kLargestClip = 16u << 20;
  const std::optional<std::string> bytes = readFile(file, kLargestClip);
  SoundClip clip;
  if (!bytes || !parseWav(*bytes, &clip) || clip.frameCount() == 0) return false;
  auto& state = sound_detail::TheSoundState();
  std::unique_lock<std::mutex> hold(state.lock);
  if (state.sink) {
    SoundSink sink = state.sink;
    hold.unlock();
    sink(event, clip);
    return true;
  }
  // One clip at a time: a second caller waits for the device.
  return sound_detail::PlayOnDevice(clip);
}

void setSoundSink(SoundSink sink) {
  auto& state = sound_detail::TheSoundState();
  std::lock_guard<std::mutex> hold(state.lock);
  state.sink = std::move(sink);
}

}  // namespace plat
