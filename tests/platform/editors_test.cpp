// The desktop's editors: handlers of a type from desktop entries and
// mimeapps.list, argument lists that keep a file name whole whatever it
// holds, a real start of a handler script, and the file watch.
#include "platform/editors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace editors_test {
namespace {

// The folders are made first because ofstream does not create them. An existing file is truncated
// and rewritten in place, so it keeps its inode, which the watch test relies on.
void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Binary and read whole, so NUL bytes survive; a file that cannot be opened reads as an empty
// string.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A private set of XDG folders, put back afterwards.
class EditorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time in separate folders.
    root = fs::temp_directory_path() / ("iw-editors-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left.
    fs::remove_all(root);
    fs::create_directories(root);
    for (const char* v : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                          "XDG_CURRENT_DESKTOP"}) {
      const char* old = std::getenv(v);
      // The value is copied before setenv below can invalidate getenv's pointer. nullopt marks a
      // variable that was not set, so that TearDown unsets it again instead of leaving it empty.
      saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "sysdata").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "sysconfig").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
  }
  void TearDown() override {
    for (auto& [name, value] : saved)
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    fs::remove_all(root);
  }
  // An id with a slash lands in a subfolder, and writing the same id again replaces the entry.
  void Entry(const fs::path& dataDir, const std::string& id, const std::string& body) {
    WriteText(dataDir / "applications" / id, "[Desktop Entry]\nType=Application\n" + body);
  }
  fs::path root;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Keeps the order, so comparing the ids also checks the sorting.
std::vector<std::string> Ids(const std::vector<plat::DesktopHandler>& hs) {
  std::vector<std::string> out;
  for (const auto& h : hs) out.push_back(h.id);
  return out;
}

// Four of the entries remain: chosen.desktop leads as the default, then come Alpha (mine), Okular
// and Zeta Paint by name. The hidden, removed and Type=Link entries and the one whose TryExec
// program does not exist drop out.
TEST_F(EditorsTest, HandlersComeDefaultsFirstThenTheOthersByName) {
  const fs::path data = root / "data", sys = root / "sysdata";
  Entry(sys, "zeta.desktop", "Name=Zeta Paint\nExec=zeta %f\nMimeType=image/png;image/jpeg;\n");
  Entry(sys, "alpha.desktop", "Name=alpha viewer\nExec=alpha %U\nMimeType=image/png;\n");
  Entry(sys, "chosen.desktop", "Name=Chosen\nExec=chosen %f\nMimeType=text/plain;\n");
  Entry(sys, "hidden.desktop", "Name=Hidden\nExec=h %f\nHidden=true\nMimeType=image/png;\n");
  Entry(sys, "gone.desktop", "Name=Gone\nExec=g %f\nTryExec=/no/such/program\nMimeType=image/png;\n");
  Entry(sys, "removed.desktop", "Name=Removed\nExec=r %f\nMimeType=image/png;\n");
  WriteText(sys / "applications" / "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nExec=l\nMimeType=image/png;\n");
  // The user's own copy of an id hides the system's.
  Entry(data, "alpha.desktop", "Name=Alpha (mine)\nExec=alpha-mine %f\nMimeType=image/png;\n");
  // The subfolder becomes part of the id: kde/okular.desktop is found as kde-okular.desktop.
  Entry(sys, "kde/okular.desktop", "Name=Okular\nExec=okular %u\nMimeType=image/png;\n");
  // missing.desktop has no entry and is passed over for the next default. chosen.desktop counts
  // although its own MimeType names only text/plain.
  WriteText(root / "config" / "mimeapps.list",
            "[Default Applications]\nimage/png=missing.desktop;chosen.desktop;\n"
            "[Removed Associations]\nimage/png=removed.desktop;\n");

  const std::vector<plat::DesktopHandler> png = plat::desktopHandlers("image/png");
  EXPECT_EQ(Ids(png), (std::vector<std::string>{"chosen.desktop", "alpha.desktop", "kde-okular.desktop",
                                                 "zeta.desktop"}));
  // Stops the test here on a wrong count, as png[1] is read next.
  ASSERT_EQ(png.size(), 4u);
  EXPECT_EQ(png[1].name, "Alpha (mine)");
  EXPECT_EQ(png[1].exec, (std::vector<std::string>{"alpha-mine", "%f"}));
  // zeta.desktop handles two image types but is still listed once.
  EXPECT_EQ(Ids(plat::desktopHandlers("image/*")), Ids(png)) << "the handlers of every image type";
  EXPECT_TRUE(plat::desktopHandlers("application/x-nothing-opens-this").empty());
  EXPECT_TRUE(plat::desktopHandlers("").empty());
  ASSERT_TRUE(plat::desktopHandler("kde-okular.desktop"));
  // A hidden entry is not found by its id either.
  EXPECT_FALSE(plat::desktopHandler("hidden.desktop"));
  EXPECT_FALSE(plat::desktopHandler("../sysdata/applications/zeta.desktop"));
}

TEST_F(EditorsTest, TheFileIsAlwaysOneArgumentWhateverItsNameHolds) {
  struct Case {
    std::string exec;     // the Exec value as a desktop file holds it
    std::string file;     // a file name under /tmp/x
    std::vector<std::string> args;  // with @F standing for the file's path
  };
  // A file code is replaced where it stands, as in --file=%f; without one the path is appended,
  // and a second %f adds nothing. %c gives the name, %k the desktop file and %% a percent sign,
  // while %i and %d add no argument here. The \s of the last case becomes a space that separates
  // two arguments. Codes inside the file's own name, as in "%f %u %%.png", stay as they are.
  const Case cases[] = {
      {"edit %f", "a b.png", {"edit", "@F"}},
      {"edit %U --new", "quote\" 'single'.png", {"edit", "@F", "--new"}},
      {"edit", "semi;colon && rm -rf ~.png", {"edit", "@F"}},
      {"edit --file=%f", "$(touch pwned) `id`.png", {"edit", "--file=@F"}},
      {"\"/opt/my editor/bin/ed\" \"--title=a \\\"b\\\"\" %f %f", "%f %u %%.png",
       {"/opt/my editor/bin/ed", "--title=a \"b\"", "@F"}},
      {"edit %i %c %k %d %% 100%%", "x.png", {"edit", "Name", "/apps/e.desktop", "%", "100%", "@F"}},
      {"edit\\s--wide %F", "tab\there.png", {"edit", "--wide", "@F"}},
  };
  for (const Case& c : cases) {
    Entry(root / "data", "e.desktop", "Name=Name\nExec=" + c.exec + "\n");
    std::optional<plat::DesktopHandler> h = plat::desktopHandler("e.desktop");
    ASSERT_TRUE(h) << c.exec;
    // A fixed path makes the argument for %k predictable, whatever the temporary folder is called.
    h->desktopFile = "/apps/e.desktop";
    const std::string path = "/tmp/x/" + c.file;
    std::vector<std::string> want = c.args;
    for (std::string& a : want)
      if (size_t at = a.find("@F"); at != std::string::npos) a.replace(at, 2, path);
    EXPECT_EQ(plat::handlerArguments(*h, path), want) << c.exec;
  }
  // A program given by path is not split at its space, and the file follows as the second
  // argument.
  EXPECT_EQ(plat::handlerArguments(plat::programHandler("/usr/bin/my tool"), "/tmp/a;b.png"),
            (std::vector<std::string>{"/usr/bin/my tool", "/tmp/a;b.png"}));
  // With no command the list is empty; it does not hold the file alone.
  EXPECT_TRUE(plat::handlerArguments(plat::DesktopHandler{}, "/tmp/a.png").empty());
}

// A handler script started for real: it writes its arguments, one per
// NUL-ended record, and touches the file; nothing in the file's name runs.
TEST_F(EditorsTest, ALaunchedHandlerGetsTheExactArgumentsAndItsSaveIsSeen) {
  const fs::path bin = root / "bin", record = root / "argv.bin", pictures = root / "pics";
  // $2 is the file, after --edit. The script writes its record before the touch, so the record is
  // complete once the watch reports the change.
  WriteText(bin / "handler.sh",
            "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$IW_RECORD\"\nsleep 0.2\ntouch -- \"$2\"\n");
  ::chmod((bin / "handler.sh").c_str(), 0755);
  ::setenv("IW_RECORD", record.c_str(), 1);
  Entry(root / "data", "fake.desktop",
        "Name=Fake Editor\nExec=\"" + (bin / "handler.sh").string() + "\" --edit %f\nMimeType=image/png;\n");
  const std::string names[] = {"with space.png", "q\"uo'te.png", "semi;colon.png", "$(touch pwned).png"};
  for (const std::string& name : names) {
    const fs::path file = pictures / name;
    WriteText(file, "old");
    // With the old time an hour back, the script's touch surely changes it, even where file times
    // are coarse.
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
    // Otherwise the record of the previous name could be read in place of this one.
    fs::remove(record);
    const std::vector<plat::DesktopHandler> hs = plat::desktopHandlers("image/png");
    ASSERT_EQ(hs.size(), 1u);
    // Made before the launch, so that its starting state is the file before the handler's save.
    plat::FileWatch watch(file);
    EXPECT_FALSE(watch.changed());
    std::string error;
    ASSERT_TRUE(plat::launchHandler(hs[0], file, &error)) << error;
    bool seen = false;
    // Polls for up to 100 times 50 ms, about 5 seconds, and stops at the first reported change.
    // One poll after the save is not enough, as a change must be seen twice alike.
    for (int i = 0; i < 100 && !seen; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      seen = watch.changed();
    }
    EXPECT_TRUE(seen) << name;
    const std::string got = ReadText(record);
    // The NULs are added as single characters because a string literal would be cut at the first
    // one. A name split at its space would show up as an extra record.
    EXPECT_EQ(got, std::string("--edit") + '\0' + file.string() + '\0') << name;
  }
  // Had a shell run the $(touch pwned) in the last name, the file would appear in the handler's
  // working folder; the current folder and the pictures' folder are both checked.
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
  EXPECT_FALSE(fs::exists(pictures / "pwned"));
  ::unsetenv("IW_RECORD");
}

TEST_F(EditorsTest, TheWatchWaitsForASettledChangeAndSeesAReplacedFile) {
  const fs::path file = root / "w.png";
  WriteText(file, "one");
  // Sets the time back before the watch starts, so that the rewrite below differs in time as well
  // as in length (3 bytes, then 4).
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
  plat::FileWatch watch(file);
  EXPECT_FALSE(watch.changed());
  EXPECT_FALSE(watch.changed()) << "nothing happened";
  WriteText(file, "two!");
  EXPECT_FALSE(watch.changed()) << "first sight: maybe still being written";
  EXPECT_TRUE(watch.changed()) << "the same again: settled";
  // Takes the present state as the new starting point, so the change already reported is not
  // reported again.
  watch.rebase();
  EXPECT_FALSE(watch.changed());
  // Saved by writing a new file and renaming it over the old one.
  WriteText(root / "w.tmp", "two!");
  // Same length and same time as the old file, so only the inode tells them apart. The new file is
  // made while the old one still exists and therefore cannot be given its inode number.
  fs::last_write_time(root / "w.tmp", fs::last_write_time(file));
  fs::remove(file);
  EXPECT_FALSE(watch.changed()) << "gone for a moment is no change";
  fs::rename(root / "w.tmp", file);
  // The replacement also needs two equal looks: the first only notes it, the second reports it.
  EXPECT_FALSE(watch.changed());
  EXPECT_TRUE(watch.changed()) << "another inode";
}

// The desktop's MIME database (the machine's own XDG folders).
TEST(PlatEditors, TypesOfFilesAndBytes) {
  const fs::path root = fs::temp_directory_path() / ("iw-mimetypes-" + std::to_string(::getpid()));
  // Only the first 16 bytes of an image, so the type has to be recognised from the start of the
  // data.
  const std::vector<uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  EXPECT_EQ(plat::mimeTypeOfData(png), "image/png");
  // Without a suffix the name gives no hint, and the type must come from the content. Building the
  // string from iterators keeps the zero bytes.
  WriteText(root / "noext", std::string(png.begin(), png.end()));
  EXPECT_EQ(plat::mimeTypeOfFile(root / "noext"), "image/png");
  EXPECT_EQ(plat::preferredSuffix("image/png"), "png");
  EXPECT_EQ(plat::preferredSuffix("no/such-type"), "");
  // Reached even after a failed check, as the EXPECT macros do not leave the test.
  fs::remove_all(root);
}

}  // namespace
}  // namespace editors_test
