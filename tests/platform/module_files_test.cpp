// The resource modules shipped in resources/: they load, hold the lists the
// program reads, and their PostScript templates run in Ghostscript.
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

namespace {

class ModuleFiles : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("IW_RESOURCES", (fs::path(IW_SOURCE_DIR) / "resources").c_str(), 1); }
};

TEST_F(ModuleFiles, EveryModuleLoads) {
  for (auto [module, language] : {std::pair{"program", ""}, std::pair{"lang", "English"}}) {
    std::string error;
    auto m = plat::Module::open(module, language, &error);
    EXPECT_TRUE(m) << module << " " << language << ": " << error;
  }
}

TEST_F(ModuleFiles, ListsTheProgramReads) {
  auto m = plat::Module::open("lang", "English");
  ASSERT_TRUE(m);
  std::string edition = m->listItem(9999, 1);
  EXPECT_TRUE(edition.empty() || (edition.size() == 1 && edition[0] >= '0' && edition[0] <= '4'));
  struct Item {
    uint32_t list, item;
  } items[] = {{20120, 2}, {20120, 18}, {20151, 9}, {20163, 15}, {20163, 16}, {20163, 19}, {20163, 41},
               {20163, 47}, {20163, 70}, {20100, 98}, {20100, 103}, {20803, 1}, {20803, 4}, {25362, 1},
               {25362, 2}, {25410, 3}, {25410, 4}, {4035, 9}, {20217, 5}, {20218, 5}};
  for (const auto& i : items) EXPECT_FALSE(m->listItem(i.list, i.item).empty()) << i.list << " item " << i.item;
  auto program = plat::Module::open("program");
  ASSERT_TRUE(program);
  std::string text;
  EXPECT_TRUE(program->string(100, text));
  EXPECT_EQ(text, "Fatal Error");
}

// Replaces the caret escapes as the PostScript writer does; only "^9" (a
// matrix) is used by these templates.
std::string expand(const std::string& templ, const std::string& matrix) {
  std::string out;
  for (size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == '^' && i + 1 < templ.size()) {
      if (templ[++i] == '9') out += matrix;
      continue;
    }
    out += templ[i];
  }
  return out;
}

// Runs Ghostscript on a program and answers the 100 x 100 grey image
// (one byte per pixel, 0 black); empty when Ghostscript reports an error.
std::vector<uint8_t> render(const std::string& program) {
  fs::path dir = fs::temp_directory_path() / ("iw-gs-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path in = dir / "in.ps", out = dir / "out.pgm";
  std::ofstream(in) << program;
  std::string outArg = "-sOutputFile=" + out.string();
  std::vector<std::string> args = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw",
                                   "-r72", "-g100x100", outArg, in.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  std::vector<uint8_t> pixels;
  if (::posix_spawnp(&pid, "gs", nullptr, nullptr, argv.data(), environ) != 0) return pixels;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::ifstream pgm(out, std::ios::binary);
    // Header: "P5", optional "#" comment lines, width, height, maximum.
    std::string magic, line;
    int w = 0, h = 0, max = 0;
    pgm >> magic;
    pgm.get();
    while (pgm.peek() == '#') std::getline(pgm, line);
    pgm >> w >> h >> max;
    pgm.get();
    if (magic == "P5" && w == 100 && h == 100) {
      pixels.resize(100 * 100);
      pgm.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
    }
  }
  fs::remove_all(dir);
  return pixels;
}

// Grey value at x, y in PostScript points (origin bottom-left).
int at(const std::vector<uint8_t>& img, int x, int y) { return img[size_t((99 - y) * 100 + x)]; }

TEST_F(ModuleFiles, PostTemplatesRunInGhostscript) {
  auto m = plat::Module::open("lang", "English");
  ASSERT_TRUE(m);
  auto t = [&](uint32_t n) {
    const std::string* text = m->postTemplate(n);
    EXPECT_NE(text, nullptr) << "template " << n;
    return text ? expand(*text, "[2 0 0 2 0 0]") : std::string();
  };
  // Two nested squares drawn the same way round: the even-odd rule leaves a
  // hole in the middle, the non-zero rule does not.
  std::string squares = "5 5 moveto 20 0 rlineto 0 20 rlineto -20 0 rlineto closepath "
                        "10 10 moveto 10 0 rlineto 0 10 rlineto -10 0 rlineto closepath\n";
  std::string program = "%!PS\n" + t(17) + t(11) +
                        // left half: even-odd clip in a scaled system
                        t(0) + t(15) + "0 0 moveto 0 0 lineto " + t(29) + squares + t(16) + t(30) + t(29) +
                        "0 setgray 0 0 50 50 rectfill\n" + t(1) + t(17) +
                        // right half: the non-zero rule, shifted 60 points
                        t(0) + "60 0 translate " + squares + t(30) + t(29) + "0.5 setgray 0 0 50 50 rectfill\n" +
                        t(1) + t(13) +
                        // a save level nested in another, both closed again
                        t(11) + t(11) + "/Inner 1 def\n" + t(13) + t(13) +
                        "userdict /Inner known { stop } if\n"
                        "showpage\n";
  std::vector<uint8_t> img = render(program);
  ASSERT_EQ(img.size(), 10000u) << "Ghostscript failed on:\n" << program;
  // Left: the clip was scaled by 2 (square 10..50), with an even-odd hole 20..40.
  EXPECT_EQ(at(img, 15, 15), 0) << "inside the outer square";
  EXPECT_EQ(at(img, 30, 30), 255) << "the even-odd hole";
  EXPECT_EQ(at(img, 5, 5), 255) << "outside the clip";
  EXPECT_EQ(at(img, 55, 55), 255) << "the scaled square ends at 50";
  // Right: non-zero rule, unscaled square x 65..85, y 5..25, no hole.
  EXPECT_NEAR(at(img, 75, 15), 127, 2) << "the non-zero middle is filled";
  EXPECT_NEAR(at(img, 67, 7), 127, 2);
  EXPECT_EQ(at(img, 90, 15), 255);
  EXPECT_EQ(at(img, 75, 30), 255);
}

}  // namespace
