// The settings store: typed values, enumeration, atomic writes, profiles.
#include "platform/constants.h"
#include "platform/settings.h"
#include "platform/sys.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Gives each test an empty settings folder of its own and a store that has nothing loaded, so the
// user's real settings are neither read nor written.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time in separate processes
    // out of each other's folders. A leftover of an earlier run under the same name is removed
    // first.
    dir_ = fs::temp_directory_path() / ("iw-settings-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    // Comes after XDG_CONFIG_HOME is set, so that nothing read from another folder stays in
    // memory.
    plat::resetSettings();
  }
  void TearDown() override {
    // The store lets go of the folder's contents before the folder is deleted.
    plat::resetSettings();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(SettingsTest, TypedValuesSurviveReload) {
  auto key = plat::RegKey::open(plat::Root::CurrentUser, "Software\\Inkwright\\10.0\\Settings", true);
  ASSERT_TRUE(key);
  // Quotes and a backslash would end or change a quoted value unless they are escaped in the file.
  // The byte 0xE9 is not valid UTF-8 here and must come back unconverted.
  ASSERT_TRUE(key->setString("Language", "English \"UK\" \\ caf\xE9"));
  // The top bit is set, so a reader that went through a signed 32-bit number would not return it
  // correctly.
  ASSERT_TRUE(key->setDword("Count", 0xDEADBEEF));
  ASSERT_TRUE(key->setValue("Blob", plat::REG_BINARY, {0, 1, 0xFF}));
  ASSERT_TRUE(key->setString("", "default"));

  plat::resetSettings();  // read everything back from the file
  // The path differs in case, and there is no create flag, so it can succeed only by finding the
  // key that was written.
  auto again = plat::RegKey::open(plat::Root::CurrentUser, "software\\INKWRIGHT\\10.0\\settings");
  ASSERT_TRUE(again) << "key names compare without case";
  std::string text;
  uint32_t number = 0;
  EXPECT_TRUE(again->stringValue("language", text));
  EXPECT_EQ(text, "English \"UK\" \\ caf\xE9");
  EXPECT_TRUE(again->dwordValue("Count", number));
  EXPECT_EQ(number, 0xDEADBEEFu);
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(again->value("Blob", type, bytes));
  EXPECT_EQ(type, plat::REG_BINARY);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 0xFF}));
  EXPECT_TRUE(again->stringValue("", text));
  EXPECT_EQ(text, "default");
}

TEST_F(SettingsTest, ValueOfAnotherTypeReadsAsAbsent) {
  auto key = plat::RegKey::open(plat::Root::CurrentUser, "Software\\Test", true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->setDword("Number", 5));
  ASSERT_TRUE(key->setString("Text", "5"));
  std::string text;
  uint32_t number = 0;
  // Values are not converted: the number 5 is not given out as text, nor the text "5" as a number.
  // To the caller this looks the same as a missing value.
  EXPECT_FALSE(key->stringValue("Number", text));
  EXPECT_FALSE(key->dwordValue("Text", number));
  EXPECT_FALSE(key->dwordValue("Missing", number));
}

TEST_F(SettingsTest, EnumerationAndRemoval) {
  // Creates A and A\\B on the way.
  ASSERT_TRUE(plat::RegKey::open(plat::Root::CurrentUser, "A\\B\\C", true));
  ASSERT_TRUE(plat::RegKey::open(plat::Root::CurrentUser, "A\\D", true));
  auto a = plat::RegKey::open(plat::Root::CurrentUser, "A");
  ASSERT_TRUE(a) << "parents are made with their children";
  // The index runs over the keys directly below, so C is not listed under A; an index past the
  // last key gives no value.
  EXPECT_EQ(a->subKey(0).value_or(""), "B");
  EXPECT_EQ(a->subKey(1).value_or(""), "D");
  EXPECT_FALSE(a->subKey(2));
  ASSERT_TRUE(a->setDword("x", 1));
  ASSERT_TRUE(a->setDword("y", 2));
  EXPECT_EQ(a->valueName(1).value_or(""), "y");
  EXPECT_TRUE(a->removeValue("x"));
  // The return value tells whether something was removed, so the second attempt fails.
  EXPECT_FALSE(a->removeValue("x"));
  EXPECT_TRUE(a->removeSubKey("B"));
  EXPECT_FALSE(plat::RegKey::open(plat::Root::CurrentUser, "A\\B\\C")) << "the subtree goes too";
  EXPECT_FALSE(plat::RegKey::open(plat::Root::LocalMachine, "Software\\X", true)) << "read-only root";
  // The file holds one entry per line, and a line break inside a name would tear its entry apart.
  EXPECT_FALSE(plat::RegKey::open(plat::Root::CurrentUser, "Bad\nName", true));
}

// _exit ends the process at once, without destructors or exit handlers that might still write. Its
// status 0 is how the parent recognises that the hook was reached.
void crashBeforeRename(const char*) { ::_exit(0); }

TEST_F(SettingsTest, CrashBetweenWriteAndRenameKeepsTheOldFile) {
  auto key = plat::RegKey::open(plat::Root::CurrentUser, "Software\\Inkwright", true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->setString("Kept", "old value"));
  fs::path file = plat::settingsFolder() / "user.reg";
  auto before = plat::readFile(file);
  ASSERT_TRUE(before);

  // The child works on a copy of the store's memory, so neither its new value nor its hook reaches
  // the parent; the file on disk is all they share.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    plat::testing::setBeforeRenameHook(crashBeforeRename);
    key->setString("Kept", "new value that never lands");
    ::_exit(1);  // not reached: the hook ends the process first
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal stops here. A child that came back from setString would end with 1
  // and fail the check below.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child stopped between write and rename";

  EXPECT_EQ(plat::readFile(file), before) << "the old file is intact";
  // The parent's memory holds the old value in any case; only after the reset does the check speak
  // about the file.
  plat::resetSettings();
  std::string text;
  auto reread = plat::RegKey::open(plat::Root::CurrentUser, "Software\\Inkwright");
  ASSERT_TRUE(reread);
  EXPECT_TRUE(reread->stringValue("Kept", text));
  EXPECT_EQ(text, "old value");
}

TEST_F(SettingsTest, MalformedLinesAreSkipped) {
  std::string text =
      "[Software\\X]\n"
      "\"good\"=dword:00000001\n"
      "\"bad dword\"=dword:xyz\n"
      "\"unterminated=sz:\"a\n"
      "\"hex\"=hex(3):01,0\n"
      "garbage line\n"
      "\"also good\"=sz:\"ok\"\n";
  // The result counts the values taken over: "good" and "also good". The section line is not
  // counted, and the lines between are dropped one by one: a bad number, a name without its
  // closing quote, a last byte of one digit, and a line with no name. Reading goes on behind each
  // of them.
  EXPECT_EQ(plat::parseSettingsText(text), 2u);
}

TEST_F(SettingsTest, ProfileStrings) {
  EXPECT_EQ(plat::profileString("inkwright.ini", "Paths", "Home", "none"), "none");
  ASSERT_TRUE(plat::writeProfileString("inkwright.ini", "Paths", "Home", "/home/x"));
  ASSERT_TRUE(plat::writeProfileString("inkwright.ini", "Other", "Key", "v"));
  // Section and key are found in another case than they were written in.
  EXPECT_EQ(plat::profileString("inkwright.ini", "paths", "HOME", "none"), "/home/x");
  // nullopt removes the key, so the default is returned again, while the other section keeps its
  // entry.
  ASSERT_TRUE(plat::writeProfileString("inkwright.ini", "Paths", "Home", std::nullopt));
  EXPECT_EQ(plat::profileString("inkwright.ini", "Paths", "Home", "gone"), "gone");
  EXPECT_EQ(plat::profileString("inkwright.ini", "Other", "Key", ""), "v");
  EXPECT_FALSE(plat::writeProfileString("inkwright.ini", "Paths", "Home", "two\nlines"));
}

TEST_F(SettingsTest, MapiFollowsWhetherXdgEmailIsOnThePath) {
  // A folder holding an executable xdg-email, and one without it.
  fs::path with = dir_ / "with", without = dir_ / "without";
  fs::create_directories(with);
  fs::create_directories(without);
  { std::ofstream(with / "xdg-email") << "#!/bin/sh\n"; }
  // A file made by ofstream has no execute permission, so it is added here.
  fs::permissions(with / "xdg-email", fs::perms::owner_all);
  const char* saved = std::getenv("PATH");
  // Copied into a string at once, because setenv may change or free what the getenv pointer refers
  // to.
  std::string restore = saved ? saved : "";
  ::setenv("PATH", (without.string() + ":" + with.string()).c_str(), 1);
  // The folder without the program comes first, so the search has to go on to the next entry.
  std::string found = plat::profileString("win.ini", "MAIL", "MAPI", "");
  ::setenv("PATH", without.c_str(), 1);
  std::string missing = plat::profileString("win.ini", "MAIL", "MAPI", "");
  ::setenv("PATH", restore.c_str(), 1);
  // PATH is already put back at this point. The answer went from 1 to 0 without a reset in
  // between, so it is worked out at each call.
  EXPECT_EQ(found, "1");
  EXPECT_EQ(missing, "0");
}

TEST_F(SettingsTest, TheRootKeyKeepsItsValuesAndListsItsKeys) {
  auto root = plat::RegKey::open(plat::Root::CurrentUser, "");
  ASSERT_TRUE(root);
  ASSERT_TRUE(root->setDword("AtRoot", 7));
  ASSERT_TRUE(root->setString("", "root default"));
  ASSERT_TRUE(plat::RegKey::open(plat::Root::CurrentUser, "Software\\Inkwright", true));
  ASSERT_TRUE(plat::RegKey::open(plat::Root::CurrentUser, "Other", true));

  plat::resetSettings();  // read everything back from the file
  auto again = plat::RegKey::open(plat::Root::CurrentUser, "");
  ASSERT_TRUE(again);
  uint32_t number = 0;
  std::string text;
  EXPECT_TRUE(again->dwordValue("AtRoot", number)) << "written and read back";
  EXPECT_EQ(number, 7u);
  EXPECT_TRUE(again->stringValue("", text));
  EXPECT_EQ(text, "root default");
  // "Software" was created before "Other", so the keys come back by name and not in order of
  // creation.
  EXPECT_EQ(again->subKey(0).value_or(""), "Other");
  EXPECT_EQ(again->subKey(1).value_or(""), "Software");
  EXPECT_FALSE(again->subKey(2)) << "only the keys directly below";
}

}  // namespace
