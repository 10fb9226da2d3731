// Special folders, dynamic libraries and the single instance.
#include "platform/sys.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(PlatFolders, XdgFoldersFollowTheEnvironment) {
  fs::path dir = fs::temp_directory_path() / ("iw-folders-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  ::setenv("HOME", "/home/someone", 1);
  {
    std::ofstream dirs(dir / "user-dirs.dirs");
    dirs << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DESKTOP_DIR=\"/srv/desk\"\n";
  }
  EXPECT_EQ(plat::folder(plat::Folder::AppData), dir);
  EXPECT_EQ(plat::folder(plat::Folder::Documents), fs::path("/home/someone/Dokumente"));
  EXPECT_EQ(plat::folder(plat::Folder::Desktop), fs::path("/srv/desk"));
  EXPECT_EQ(plat::folder(plat::Folder::Pictures), fs::path("/home/someone/Pictures")) << "fallback";
  EXPECT_EQ(plat::settingsFolder(), dir / "inkwright");
  ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
  EXPECT_EQ(plat::folder(plat::Folder::AppData), fs::path("/home/someone/.config"));
  EXPECT_FALSE(plat::folder(plat::Folder::Program).empty());
  fs::remove_all(dir);
}

TEST(PlatDynLib, LoadsSymbolsAndFailsOnWindowsNames) {
  plat::DynLib lib;
  ASSERT_TRUE(lib.open("libm.so.6")) << lib.error();
  auto cosine = lib.function<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(lib.symbol("no_such_symbol_here"), nullptr);
  plat::DynLib windows;
  EXPECT_FALSE(windows.open("MAPI32.DLL"));
  EXPECT_FALSE(windows.error().empty());
  EXPECT_EQ(windows.symbol("MAPISendDocuments"), nullptr);
  EXPECT_FALSE(plat::modulePathOf(reinterpret_cast<const void*>(&plat::folder)).empty());
}

TEST(PlatSingleInstance, SecondInstanceHandsOverItsMessage) {
  fs::path runtime = fs::temp_directory_path() / ("iw-run-" + std::to_string(::getpid()));
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  plat::SingleInstance first("INKWRIGHT10_APPLICATION");
  ASSERT_TRUE(first.acquire());
  EXPECT_TRUE(first.isFirst());
  EXPECT_GE(first.listenFd(), 0);
  EXPECT_TRUE(first.receive().empty());

  plat::SingleInstance second("INKWRIGHT10_APPLICATION");
  EXPECT_FALSE(second.acquire()) << "the lock is held";
  EXPECT_TRUE(second.signalFirst("drawing.iwd /p"));
  EXPECT_TRUE(second.signalFirst(""));
  auto messages = first.receive();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "drawing.iwd /p");
  EXPECT_EQ(messages[1], "");

  plat::SingleInstance other("ANOTHER");
  EXPECT_FALSE(other.signalFirst("x")) << "nobody listens";
  fs::remove_all(runtime);
}

}  // namespace
