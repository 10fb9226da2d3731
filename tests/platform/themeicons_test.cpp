// Icons by freedesktop name: the user's theme answers first, Breeze next,
// the program's own SVG icons last, and nothing when none holds the name;
// the theme paths come from XDG_DATA_DIRS; renderings are cached once per
// name, size, scale and mode; disabled icons are greyed; push buttons with
// such an icon show its pixels.
#include "window_support.h"

#include "platform/controls.h"
#include "platform/gfx.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace wintest;
using plat::IconMode;
using plat::IconSource;

// A flat square of one colour, as an icon file.
std::string SquareSvg(const char* colour) {
  // The square spans units 2 to 14 of a 16-unit view box, so a 16-pixel rendering has a coloured
  // middle and a two-pixel transparent margin; the tests read both.
  return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
                     "<rect x=\"2\" y=\"2\" width=\"12\" height=\"12\" fill=\"") +
         colour + "\"/></svg>\n";
}

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before any icon lookup can read it.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// This looks at the fixed system folder and ignores XDG_DATA_DIRS, so it matches what lookups can
// find only while /usr/share is on the data paths, as SetUp arranges.
bool BreezeInstalled() { return fs::exists("/usr/share/icons/breeze/index.theme"); }

// Builds a throwaway tree with a user theme, a folder of own icons and an empty data folder. The
// colours are the evidence: document-new is red in the theme and green in the own folder, so a
// pixel tells which of them answered.
class ThemeIcons : public Windows {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart; the removal that follows clears a tree
    // left by an earlier process with the same id.
    root = fs::temp_directory_path() / ("iw-themeicons-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // The user's theme: one icon, inheriting hicolor.
    Write(root / "share/icons/usertheme/index.theme",
          "[Icon Theme]\nName=User\nInherits=hicolor\nDirectories=actions/16\n\n"
          "[actions/16]\nSize=16\nType=Scalable\nMinSize=8\nMaxSize=256\n");
    Write(root / "share/icons/usertheme/actions/16/document-new.svg", SquareSvg("#ff0000"));
    // The program's own icons: one only it has, one the user's theme has too.
    Write(root / "own/tool-knife.svg", SquareSvg("#0000ff"));
    Write(root / "own/document-new.svg", SquareSvg("#00ff00"));
    fs::create_directories(root / "empty");
    // Must run before UseDataDirs overwrites the variable. If it was unset, savedDirs stays empty
    // and TearDown unsets it again instead of setting it to an empty string.
    if (const char* old = std::getenv("XDG_DATA_DIRS")) savedDirs = old;
    UseDataDirs((root / "share").string() + ":/usr/share");
  }
  void TearDown() override {
    if (savedDirs) ::setenv("XDG_DATA_DIRS", savedDirs->c_str(), 1);
    else ::unsetenv("XDG_DATA_DIRS");
    // Both overrides are replaced before the tree they refer to is deleted.
    plat::setUserIconThemeForTesting("");
    plat::setOwnIconFolder({});
    fs::remove_all(root);
    Windows::TearDown();
  }
  // Selects the user theme and own folder again on each call, so a test that changes the paths
  // differs from SetUp in the paths alone.
  void UseDataDirs(const std::string& dirs) {
    ::setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
    plat::setUserIconThemeForTesting("usertheme");
    plat::setOwnIconFolder(root / "own");
  }
  // The colour of the icon's middle pixel, and its alpha.
  static uint32_t Middle(const plat::Bitmap& image) {
    // Needs a non-empty image. Alpha is the fourth byte of a pixel: for a 16 by 16 image that is
    // byte 8 * 4 + 3 = 35 of row 8, shifted into the top bits, so opaque red reads 0xFFFF0000.
    return plat::Bitmap(image).pixelValue(image.width() / 2, image.height() / 2) |
           (uint32_t(image.row(image.height() / 2)[size_t(image.width() / 2) * 4 + 3]) << 24);
  }

  fs::path root;
  std::optional<std::string> savedDirs;
};

TEST_F(ThemeIcons, TheUsersThemeThenBreezeThenTheProgramsOwnIconsAnswerAName) {
  const struct {
    const char* name;
    IconSource source;
    uint32_t middle;  // 0: not checked
  } cases[] = {
      {"document-new", IconSource::Theme, 0xFFFF0000},  // the user's theme before the program's own
      {"tool-knife", IconSource::Own, 0xFF0000FF},
      {"no-such-icon-anywhere", IconSource::None, 0},
      {"../own/tool-knife", IconSource::None, 0},  // names are not paths
      {"", IconSource::None, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plat::themeIconSource(c.name), c.source);
    const plat::Bitmap image = plat::themeIconImage(c.name, 16);
    EXPECT_EQ(image.empty(), c.source == IconSource::None);
    if (c.middle) {
      // The sizes are asserted first because the pixel reads below index into the rows unchecked.
      ASSERT_EQ(image.width(), 16);
      ASSERT_EQ(image.height(), 16);
      EXPECT_EQ(Middle(image), c.middle);
      EXPECT_EQ(image.row(0)[3], 0) << "the corner outside the square is transparent";
    }
  }
  // The skip comes after the table, so the cases that need only the fixture's files are checked on
  // machines without Breeze too.
  if (!BreezeInstalled()) GTEST_SKIP() << "breeze-icon-theme is not installed";
  EXPECT_EQ(plat::themeIconSource("draw-rectangle"), IconSource::Breeze) << "the user's theme lacks it";
  const plat::Bitmap breeze = plat::themeIconImage("draw-rectangle", 22);
  ASSERT_EQ(breeze.width(), 22);
  // Counts only fully opaque pixels, so soft edges do not add to it; more than 20 of the 484 must
  // be solid.
  int opaque = 0;
  for (int32_t y = 0; y < 22; ++y)
    for (int32_t x = 0; x < 22; ++x) opaque += breeze.row(y)[size_t(x) * 4 + 3] == 255;
  EXPECT_GT(opaque, 20) << "Breeze's rectangle is drawn";
}

TEST_F(ThemeIcons, WithoutAnyThemeOnTheDataPathsOnlyTheProgramsOwnIconsAnswer) {
  // Drops both the fixture's share folder and /usr/share, so neither usertheme nor Breeze can be
  // found although usertheme is still the selected name.
  UseDataDirs((root / "empty").string());
  EXPECT_EQ(plat::themeIconSource("draw-rectangle"), IconSource::None);
  EXPECT_TRUE(plat::themeIconImage("draw-rectangle", 16).empty());
  EXPECT_EQ(plat::themeIcon("draw-rectangle", 16), 0u);
  EXPECT_EQ(plat::themeIconSource("document-new"), IconSource::Own) << "the user's theme is not on the paths";
  EXPECT_EQ(Middle(plat::themeIconImage("document-new", 16)), 0xFF00FF00u);
  EXPECT_EQ(plat::themeIconSource("tool-knife"), IconSource::Own);
}

TEST_F(ThemeIcons, RenderingsAreCachedOncePerNameSizeScaleAndMode) {
  // Counts are compared with this starting size because the cache may already hold entries. The
  // first +1 also relies on tool-knife at size 16 not being among them.
  const size_t before = plat::themeIconCacheSize();
  const plat::Bitmap first = plat::themeIconImage("tool-knife", 16);
  EXPECT_EQ(plat::themeIconCacheSize(), before + 1);
  EXPECT_TRUE(plat::themeIconImage("tool-knife", 16).sameAs(first)) << "the same rendering, not a new one";
  EXPECT_EQ(plat::themeIconCacheSize(), before + 1);
  const plat::Bitmap sharp = plat::themeIconImage("tool-knife", 16, IconMode::Normal, 2);
  EXPECT_EQ(sharp.width(), 32) << "twice the size for a scaled screen";
  EXPECT_EQ(plat::themeIconImage("tool-knife", 24).width(), 24);
  // Three entries: size 16 at scale 1, size 16 at scale 2 and size 24 at scale 1. The repeated
  // request added none.
  EXPECT_EQ(plat::themeIconCacheSize(), before + 3);
  // One icon per name and size; its name is remembered.
  const plat::IconId icon = plat::themeIcon("tool-knife", 16);
  ASSERT_NE(icon, 0u);
  EXPECT_EQ(plat::themeIcon("tool-knife", 16), icon);
  EXPECT_NE(plat::themeIcon("tool-knife", 24), icon);
  EXPECT_EQ(plat::themeIconName(icon), "tool-knife");
  // An icon that did not come from a theme name gives an empty name, not an error.
  EXPECT_EQ(plat::themeIconName(plat::loadIcon(plat::IDI_HAND)), "");
}

TEST_F(ThemeIcons, ADisabledIconIsTheSameIconGreyed) {
  const plat::Bitmap normal = plat::themeIconImage("document-new", 16);
  const plat::Bitmap disabled = plat::themeIconImage("document-new", 16, IconMode::Disabled);
  ASSERT_FALSE(disabled.empty());
  const plat::Color c = disabled.pixel(8, 8);
  // The source pixel is pure red, with channels 255, 0 and 0, so a difference of at most 8 shows
  // the colour is gone while leaving room for rounding.
  EXPECT_NEAR(int(plat::redOf(c)), int(plat::greenOf(c)), 8) << "grey, not red";
  EXPECT_NEAR(int(plat::greenOf(c)), int(plat::blueOf(c)), 8);
  EXPECT_EQ(disabled.row(0)[3], 0) << "the shape stays: transparent where the icon is";
  // The normal image was rendered first, so this also fails if the disabled request is answered
  // with the normal rendering.
  EXPECT_NE(normal.pixel(8, 8), disabled.pixel(8, 8));
}

TEST_F(ThemeIcons, APushButtonWithAThemeIconShowsItsPixelsAndGreysThemWhenDisabled) {
  registerLogged("Host");
  const WindowId host = make("Host", plat::WS_POPUP | plat::WS_VISIBLE, {0, 0, 100, 100});
  const WindowId button =
      make("Button", plat::WS_CHILD | plat::WS_VISIBLE | plat::BS_ICON, {10, 10, 34, 34}, host, 7);
  const plat::IconId icon = plat::themeIcon("document-new", 16);
  ASSERT_NE(icon, 0u);
  plat::send(button, Ev::Control, plat::BM_SETIMAGE, plat::IMAGE_ICON, intptr_t(icon));
  // With both an image and a text set, the pixel check below can tell which of the two the button
  // paints.
  plat::setText(button, "Nw");
  auto middle = [&] {
    // Each call forces a repaint before reading, so the pixel reflects the current enabled state.
    // The cast gives the null pointer a type, which selects the rectangle overload.
    plat::invalidate(button, static_cast<const plat::Rect*>(nullptr), true);
    plat::update(button);
    auto dc = plat::DC::window(button);
    return dc->getPixel({12, 12});
  };
  EXPECT_EQ(middle(), plat::rgb(255, 0, 0)) << "the icon's pixels, not the text";
  plat::enable(button, false);
  const plat::Color grey = middle();
  EXPECT_NE(grey, plat::rgb(255, 0, 0));
  EXPECT_NEAR(int(plat::redOf(grey)), int(plat::greenOf(grey)), 8);
}

}  // namespace
