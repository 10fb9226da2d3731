// Application sound events: WAV parsing, the event's file (the user's sound
// scheme, then the program's own), no default sound, and the sink that
// stands for the device.
#include "platform/settings.h"
#include "platform/sound.h"
#include "platform/sys.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds small WAV files in memory and checks which of them plat::parseWav accepts, then plays
// named events against a scratch folder tree. Wav() lays out the chunks with the two little-endian
// writers around bytes from Samples(); the result is parsed directly or written to disk for
// playSound to find. The SoundEvents fixture points the configuration and resource folders at its
// own directory and installs a sink that notes the event name and frame count of a clip. heard_
// and frames_ grow together, so a refused sound shows as a missing entry.
void PutLe16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}
void PutLe32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// A WAV file written out field by field from the RIFF layout.
std::string Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                const std::string& extraChunk = {}) {
  // The RIFF size counts from "WAVE" onward, so the body is put together first and its length goes
  // in front. Without an extra chunk the header is 44 bytes, which the cuts in the tests rely on.
  std::string body = "WAVE";
  body += extraChunk;
  body += "fmt ";
  PutLe32(body, 16);
  PutLe16(body, format);
  PutLe16(body, channels);
  PutLe32(body, rate);
  // Bytes per second, followed by bytes per frame: 16-bit stereo at 8000 gives 32000 and 4.
  PutLe32(body, rate * channels * (bits / 8));
  PutLe16(body, uint16_t(channels * (bits / 8)));
  PutLe16(body, bits);
  body += "data";
  PutLe32(body, uint32_t(data.size()));
  body += data;
  std::string file = "RIFF";
  PutLe32(file, uint32_t(body.size()));
  return file + body;
}

// The bytes run 3, 10, 17 and so on, wrapping at 256; the tests look at how many there are, not at
// their values.
std::string Samples(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(char(i * 7 + 3));
  return s;
}

TEST(SoundWav, ReadsPcmAndRefusesTheRest) {
  std::string list = "LIST";  // an odd-sized chunk with its pad byte
  // The size says 3 although four bytes follow, because the pad is not counted. A reader that
  // forgets to skip it would look for "fmt " one byte too early.
  PutLe32(list, 3);
  list += "abc";
  list.push_back('\0');
  std::string dataFirst = "RIFF";
  PutLe32(dataFirst, 12);
  dataFirst += "WAVEdata";
  PutLe32(dataFirst, 0);
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    uint16_t channels, bits;
    uint32_t rate;
    size_t frames;
  };
  // Frames are the data bytes divided by channels times bytes per sample. The cut file keeps its
  // 44 header bytes and 10 of 16 data bytes; at 4 bytes a frame that leaves 2 whole frames and
  // drops the last 2 bytes.
  const Case cases[] = {
      {"16-bit mono", Wav(1, 1, 22050, 16, Samples(200)), true, 1, 16, 22050, 100},
      {"8-bit stereo", Wav(1, 2, 8000, 8, Samples(10)), true, 2, 8, 8000, 5},
      {"a chunk before fmt", Wav(1, 1, 11025, 16, Samples(8), list), true, 1, 16, 11025, 4},
      {"data cut short keeps whole frames", Wav(1, 2, 8000, 16, Samples(16)).substr(0, 44 + 10), true, 2, 16, 8000,
       2},
      {"float samples", Wav(3, 1, 8000, 16, Samples(4)), false, 0, 0, 0, 0},
      {"24 bits", Wav(1, 1, 8000, 24, Samples(6)), false, 0, 0, 0, 0},
      {"no channels", Wav(1, 0, 8000, 16, Samples(4)), false, 0, 0, 0, 0},
      {"nine channels", Wav(1, 9, 8000, 16, Samples(36)), false, 0, 0, 0, 0},
      {"rate 0", Wav(1, 1, 0, 16, Samples(4)), false, 0, 0, 0, 0},
      {"data before fmt", dataFirst, false, 0, 0, 0, 0},
      {"not RIFF", "RIFX" + Wav(1, 1, 8000, 16, Samples(4)).substr(4), false, 0, 0, 0, 0},
      {"fmt cut short", Wav(1, 1, 8000, 16, Samples(4)).substr(0, 30), false, 0, 0, 0, 0},
      {"empty", std::string(), false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    plat::SoundClip clip;
    // A marker that no accepted case has as its rate: if it is still there after a refusal, the
    // caller's clip was not written to.
    clip.rate = 77;
    EXPECT_EQ(plat::parseWav(c.bytes, &clip), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(clip.rate, 77u) << c.what << ": left unchanged";
      continue;
    }
    EXPECT_EQ(clip.channels, c.channels) << c.what;
    EXPECT_EQ(clip.bitsPerSample, c.bits) << c.what;
    EXPECT_EQ(clip.rate, c.rate) << c.what;
    EXPECT_EQ(clip.frameCount(), c.frames) << c.what;
  }
}

TEST(SoundWav, DamagedFilesNeverReadPastTheirEnd) {
  const std::string good = Wav(1, 2, 22050, 16, Samples(400));
  std::mt19937 random(20261214);
  for (size_t cut = 0; cut <= good.size(); ++cut) {
    std::string prefix = good.substr(0, cut);  // a copy of its own, so ASan sees an overrun
    plat::SoundClip clip;
    if (plat::parseWav(prefix, &clip)) {
      EXPECT_LE(clip.samples.size(), prefix.size());
    }
  }
  for (int i = 0; i < 500; ++i) {
    std::string bad = good;
    // The first 48 bytes are the header and four bytes of data, so the damage falls mostly on
    // sizes and format fields. The fixed seed makes a failure repeatable.
    for (int k = 0; k < 4; ++k) bad[random() % 48] = char(random());
    plat::SoundClip clip;
    if (plat::parseWav(bad, &clip)) {
      EXPECT_LE(clip.samples.size(), bad.size());
    }
  }
}

class SoundEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("iw-sound-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
    fs::create_directories(dir_ / "resources" / "program" / "sounds");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("IW_RESOURCES", (dir_ / "resources").c_str(), 1);
    plat::resetSettings();
    plat::setSoundSink([this](std::string_view event, const plat::SoundClip& clip) {
      heard_.emplace_back(event);
      frames_.push_back(clip.frameCount());
    });
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture, so it is taken out before the fixture is
    // destroyed.
    plat::setSoundSink({});
    ::unsetenv("IW_RESOURCES");
    plat::resetSettings();
    fs::remove_all(dir_);
  }
  void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void Choose(const std::string& event, const std::string& file) {
    auto key = plat::RegKey::open(plat::Root::CurrentUser,
                                  "AppEvents\\Schemes\\Apps\\Inkwright\\" + event + "\\.Current", true);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->setString("", file));
  }
  fs::path dir_;
  std::vector<std::string> heard_;
  std::vector<size_t> frames_;
};

TEST_F(SoundEvents, TheProgramsFileThenTheUsersChoiceAndNeverADefault) {
  Write(dir_ / "resources" / "program" / "sounds" / "SnapGrid.wav", Wav(1, 1, 8000, 16, Samples(20)));
  EXPECT_TRUE(plat::playSound("SnapGrid"));
  // The user's choice wins over the program's file.
  Write(dir_ / "mine.wav", Wav(1, 1, 8000, 8, Samples(33)));
  Choose("SnapGrid", (dir_ / "mine.wav").string());
  EXPECT_TRUE(plat::playSound("SnapGrid"));
  EXPECT_EQ(heard_, (std::vector<std::string>{"SnapGrid", "SnapGrid"}));
  // Both entries carry the same event name, so the frame counts tell the files apart: 20 bytes of
  // 16-bit mono are 10 frames, 33 bytes of 8-bit mono are 33.
  EXPECT_EQ(frames_, (std::vector<size_t>{10, 33}));
  // An empty choice switches the event off; an event without any file, a
  // chosen file that is gone and a file that is no PCM WAV play nothing.
  Choose("SnapGrid", "");
  Choose("SnapPoint", (dir_ / "gone.wav").string());
  Write(dir_ / "resources" / "program" / "sounds" / "SnapObject.wav", "not a sound");
  for (const char* event : {"SnapGrid", "SnapHGuide", "SnapPoint", "SnapObject"})
    EXPECT_FALSE(plat::playSound(event)) << event;
  EXPECT_EQ(heard_.size(), 2u);
}

// A chosen file far larger than any event sound is refused before it is
// read (a sparse file: no disk space is used).
TEST_F(SoundEvents, AHugeChosenFileIsNotRead) {
  const fs::path huge = dir_ / "huge.wav";
  Write(huge, Wav(1, 1, 8000, 16, Samples(20)));
  // The valid header stays in front, which leaves the size of 4 GiB as the reason to refuse. The
  // cast comes before the shift because 4 << 30 does not fit an int.
  fs::resize_file(huge, std::uintmax_t(4) << 30);
  Choose("SnapGrid", huge.string());
  EXPECT_FALSE(plat::playSound("SnapGrid"));
  EXPECT_TRUE(heard_.empty());
}

TEST_F(SoundEvents, EventNamesAreNotPaths) {
  // The file lies one level above "sounds", just where "../x" would lead if the name were simply
  // joined to that folder.
  Write(dir_ / "resources" / "program" / "x.wav", Wav(1, 1, 8000, 16, Samples(4)));
  for (const char* event : {"../x", "..\\x", ".hidden", "", "a/b"}) {
    EXPECT_TRUE(plat::soundFile(event).empty()) << event;
    EXPECT_FALSE(plat::playSound(event)) << event;
  }
  EXPECT_TRUE(heard_.empty());
}

TEST_F(SoundEvents, TheShippedSnapSoundsArePcmClips) {
  const char* source = std::getenv("IW_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "IW_SOURCE_DIR not set";
  ::setenv("IW_RESOURCES", (fs::path(source) / "resources").c_str(), 1);
  // The configuration folder is still the empty scratch one, so no user's choice can stand in for
  // a shipped file.
  for (const char* event : {"SnapGrid", "SnapHGuide", "SnapVGuide", "SnapPoint", "SnapObject"})
    EXPECT_TRUE(plat::playSound(event)) << event;
  ASSERT_EQ(heard_.size(), 5u);
  for (size_t frames : frames_) EXPECT_GT(frames, 100u);
}

}  // namespace
