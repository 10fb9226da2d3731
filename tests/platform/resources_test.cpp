// The .iwr reader and the resource module.
#include "platform/constants.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const char* kSample = R"IWR(# sample module
stringlist 20155
  "Rich Text Format"
  "caf\xC3\xA9"      # UTF-8 in the file
  5 "fifth"
end
stringlist STR_NAMES
  "zero"
end
strings
  729 "View\\Envelope\\Presets"
end
dialog 20772 "Target Printer" rect 0 0 200 90 font "MS Shell Dlg" 8 style WS_POPUP|WS_CAPTION|DS_MODALFRAME
  control 1001 LISTBOX "" rect 7 7 186 50 style LBS_NOTIFY|WS_VSCROLL
  control -1 "STATIC" "Name:" rect 7 60 40 8
  control 1 BUTTON "OK" rect 90 70 50 14 style BS_DEFPUSHBUTTON exstyle 0x4
end
menu 20260
  popup "Toolbar"
    item 801 "&Customize...\tCtrl+K"
    separator
    item 802 "Hidden" flags MF_GRAYED|MF_CHECKED
  end
end
accelerators accel
  key "k" 801 VIRTKEY CONTROL
  key VK_F1 802 SHIFT
  key "a" 803
end
post 1029 <<END
newpath
^0 ^1 moveto
END
data RCDATA 20042 hex <<END
01 00, 05 00 61 2A 00
END
data 301 1 <<TXT
table text
TXT
uilist CFisheyeDialog
  item kind 16 id 7 name "Fish" rect 10 20 200 40
    prop 25 bool "FALSE"
  end
  item kind 15 id 8 name "" rect 1 2 3 4
    item kind 5 id 9 name "r" rect 0 0 0 0
    end
  end
end
)IWR";

TEST(PlatResources, ParsesEveryKind) {
  plat::Module m;
  std::string error;
  ASSERT_TRUE(m.parse(kSample, "sample.iwr", {}, &error)) << error;

  // Items count from 1, and the size is the highest number, not the count of texts. After items 1
  // and 2 the text numbers the next one 5, so 3 and 4 exist but are empty.
  EXPECT_EQ(m.listSize(20155), 5u);
  EXPECT_EQ(m.listItem(20155, 1), "Rich Text Format");
  // The two UTF-8 bytes C3 A9 become the single byte E9.
  EXPECT_EQ(m.listItem(20155, 2), "caf\xE9") << "converted to code page 1252";
  EXPECT_EQ(m.listItem(20155, 3), "") << "a skipped item is empty";
  EXPECT_EQ(m.listItem(20155, 5), "fifth");
  EXPECT_EQ(m.listItem(20155, 6), "") << "beyond the end";
  EXPECT_EQ(m.listItem(plat::ResId("str_names"), 1), "zero") << "names compare without case";

  std::string s;
  EXPECT_TRUE(m.string(729, s));
  EXPECT_EQ(s, "View\\Envelope\\Presets");

  const plat::DlgTemplate* d = m.dialog(20772);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->title, "Target Printer");
  // Flag names joined by | in the text are looked up and combined into one value.
  EXPECT_EQ(d->style, plat::WS_POPUP | plat::WS_CAPTION | plat::DS_MODALFRAME);
  EXPECT_EQ(d->font, "MS Shell Dlg");
  EXPECT_EQ(d->pt, 8);
  EXPECT_EQ(d->dlu, (plat::Rect{0, 0, 200, 90}));
  ASSERT_EQ(d->items.size(), 3u);
  EXPECT_EQ(d->items[0].cls, "LISTBOX");
  EXPECT_EQ(d->items[0].style, plat::LBS_NOTIFY | plat::WS_VSCROLL);
  // The id is kept in 16 bits, so -1 reads back as 0xFFFF.
  EXPECT_EQ(d->items[1].id, 0xFFFF) << "-1 is the static id";
  // The text gives x, y, width and height, while the template stores edges: 90 + 50 = 140 and 70 +
  // 14 = 84.
  EXPECT_EQ(d->items[2].dlu, (plat::Rect{90, 70, 140, 84}));
  EXPECT_EQ(d->items[2].exStyle, 4u);

  const auto* menu = m.menu(20260);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->size(), 1u);
  EXPECT_EQ((*menu)[0].flags, plat::MF_POPUP);
  // The separator takes a place of its own among the popup's items, so "Hidden" has index 2.
  ASSERT_EQ((*menu)[0].items.size(), 3u);
  EXPECT_EQ((*menu)[0].items[0].text, "&Customize...\tCtrl+K");
  EXPECT_EQ((*menu)[0].items[1].flags, plat::MF_SEPARATOR);
  EXPECT_EQ((*menu)[0].items[2].flags, plat::MF_GRAYED | plat::MF_CHECKED);

  const auto* accel = m.accelerators(plat::ResId("ACCEL"));
  ASSERT_NE(accel, nullptr);
  ASSERT_EQ(accel->size(), 3u);
  // With VIRTKEY the letter is stored as a key code, so "k" becomes 'K'. The third entry has no
  // VIRTKEY and keeps 'a' as a character.
  EXPECT_EQ((*accel)[0], (plat::Accel{plat::FVIRTKEY | plat::FCONTROL, 'K', 801}));
  EXPECT_EQ((*accel)[1], (plat::Accel{plat::FVIRTKEY | plat::FSHIFT, plat::VK_F1, 802}));
  EXPECT_EQ((*accel)[2], (plat::Accel{0, 'a', 803}));

  // The template number is the resource id less 1000, so 29 finds "post 1029".
  const std::string* post = m.postTemplate(29);
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(*post, "newpath\n^0 ^1 moveto\n");
  // Compares pointers, not texts: both lookups must lead to the same stored string.
  EXPECT_EQ(m.raw(plat::ResId("post"), 1029), post);

  // The type written as RCDATA in the text is found under the number 10.
  const std::string* rc = m.raw(10u, 20042);
  ASSERT_NE(rc, nullptr);
  // The length 7 is given because the data contains zero bytes, which would otherwise end the
  // literal early. Spaces, the comma and the line end between the hex digits add nothing.
  EXPECT_EQ(*rc, std::string("\x01\x00\x05\x00\x61\x2A\x00", 7));
  ASSERT_NE(m.raw(301u, 1), nullptr);
  EXPECT_EQ(*m.raw(301u, 1), "table text\n");
}

TEST(PlatResources, UiListBytesFollowTheRecordLayout) {
  plat::Module m;
  std::string error;
  ASSERT_TRUE(m.parse(kSample, "sample.iwr", {}, &error)) << error;
  const std::string* ui = m.raw(plat::ResId("UILIST"), plat::ResId("cfisheyedialog"));
  ASSERT_NE(ui, nullptr);
  // Integers: low 16 bits little-endian, then 0 and ','. Texts: NUL then ','.
  auto i16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), '\0', ','}; };
  // The length 2 keeps the NUL in the string, so "Fish" takes six bytes.
  auto txt = [](const std::string& t) { return t + std::string("\0,", 2); };
  // Each record closes with -2, and a property's id, type and value come before that mark.
  // Rectangle numbers are decimal texts exactly as written, not edges worked out from a size as in
  // dialogs. A nested item follows its container's closing mark, and the whole list ends with two
  // bare bytes, FD FF.
  std::string expected = i16(16) + i16(7) + txt("Fish") + txt("10") + txt("20") + txt("200") + txt("40") +
                         i16(25) + i16(0) + txt("FALSE") + i16(-2) +
                         i16(15) + i16(8) + txt("") + txt("1") + txt("2") + txt("3") + txt("4") + i16(-2) +
                         i16(5) + i16(9) + txt("r") + txt("0") + txt("0") + txt("0") + txt("0") + i16(-2) +
                         // The container's nested items end with the record
                         // plug-ins ship: kind -1, id 0, "Default", no rectangle.
                         i16(-1) + i16(0) + txt("Default") + txt("0") + txt("0") + txt("0") + txt("0") + i16(-2) +
                         std::string("\xFD\xFF", 2);
  EXPECT_EQ(*ui, expected);
}

TEST(PlatResources, MissingListRaisesMinus108) {
  plat::Module m;
  // The error pointer may be null when the caller does not want the message.
  ASSERT_TRUE(m.parse("stringlist 1\n\"a\"\nend\n", "x.iwr", {}, nullptr));
  EXPECT_FALSE(m.hasList(2));
  try {
    // listItem throws for a missing list, whereas an item number beyond the end of an existing
    // list gives an empty text.
    m.listItem(2, 1);
    FAIL() << "no exception";
  } catch (const plat::ResourceError& e) {
    EXPECT_EQ(e.code(), -108);
  }
  std::string text;
  // findListItem throws in neither case: a missing list and a missing item both return false.
  EXPECT_FALSE(m.findListItem(2, 1, text));
  EXPECT_FALSE(m.findListItem(1, 2, text));
}

TEST(PlatResources, MalformedInputNamesFileAndLine) {
  // The label only names the case in a failure report. The message is compared in full, so any
  // change of wording in the parser must be made here too.
  struct Case {
    const char* label;
    const char* text;
    const char* message;
  } cases[] = {
      {"unknown kind", "\n\nwidget 5\n", "bad.iwr:3: unknown resource kind 'widget'"},
      {"missing end", "stringlist 1\n\"a\"\n", "bad.iwr:2: missing 'end' of stringlist"},
      {"unclosed string", "stringlist 1\n\"abc\nend\n", "bad.iwr:2: string without closing quote"},
      {"bad escape", "stringlist 1\n\"a\\q\"\nend\n", "bad.iwr:2: unknown escape \\q in string"},
      {"falling item numbers", "stringlist 1\n3 \"c\"\n2 \"b\"\nend\n", "bad.iwr:3: item numbers must rise"},
      {"unknown flag", "dialog 1 \"t\" rect 0 0 1 1 style WS_NOPE\nend\n", "bad.iwr:1: unknown flag 'WS_NOPE'"},
      {"duplicate list", "stringlist 1\nend\nstringlist 1\nend\n", "bad.iwr:3: duplicate string list #1"},
      {"post below 1000", "post 28 <<E\nx\nE\n", "bad.iwr:1: a \"Post\" id is the template number + 1000"},
      {"unclosed heredoc", "post 1028 <<E\nx\n", "bad.iwr:1: missing closing 'E'"},
      {"bad number", "stringlist 12ab\nend\n", "bad.iwr:1: bad number '12ab'"},
      {"id out of range", "stringlist 70000\nend\n", "bad.iwr:1: list id out of range"},
      {"absolute file", "bitmap 1 file /etc/passwd\n", "bad.iwr:1: file names are relative to the resource folder"},
      {"escaping file", "bitmap 1 file ../x.png\n", "bad.iwr:1: file names may not leave the resource folder"},
      {"cursor without hotspot", "cursor 1 file a.png\n", "bad.iwr:1: cursor without a hotspot"},
      {"nested too deep in uilist", "uilist U\nitem kind 16 id 1 name \"\" rect 0 0 0 0\nitem kind 1 id 2 name \"\" rect 0 0 0 0\nend\nend\nend\n",
       "bad.iwr:3: only kinds 15 and 19 hold items"},
      {"uilist edge beyond 16 bits", "uilist U\nitem kind 16 id 1 name \"\" rect 0 -40000 10 10\nend\nend\n",
       "bad.iwr:2: a rectangle value out of range"},
      {"odd hex", "data 5 5 hex <<E\n0\nE\n", "bad.iwr:3: odd number of hex digits in data"},
  };
  // A fresh module for every case, so that nothing from one text can cause a duplicate in the
  // next. Lines count from 1, and the reported one depends on the error: a missing 'end' names the
  // last line, an unclosed heredoc the line that opened it.
  for (const auto& c : cases) {
    plat::Module m;
    std::string error;
    EXPECT_FALSE(m.parse(c.text, "bad.iwr", {}, &error)) << c.label;
    EXPECT_EQ(error, c.message) << c.label;
  }
}

TEST(PlatResources, FailedParseKeepsNothingOfThatText) {
  plat::Module m;
  ASSERT_TRUE(m.parse("stringlist 1\n\"a\"\nend\n", "a.iwr", {}, nullptr));
  std::string error;
  // List 2 is valid by itself, but list 1 clashes with the one from a.iwr, so the whole second
  // text is refused and list 2 with it.
  EXPECT_FALSE(m.parse("stringlist 2\n\"b\"\nend\nstringlist 1\nend\n", "b.iwr", {}, &error));
  // A clash with an earlier text is reported without a line number, unlike a duplicate inside one
  // text.
  EXPECT_EQ(error, "b.iwr: duplicate resource #1");
  EXPECT_FALSE(m.hasList(2));
  EXPECT_EQ(m.listItem(1, 1), "a");
}

TEST(PlatResources, LoadsAFolderAndChecksFiles) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("iw-res-" + std::to_string(::getpid()));
  fs::create_directories(dir / "img");
  // The content is no image on purpose: loading checks that the file exists and does not decode
  // it.
  std::ofstream(dir / "img" / "a.png") << "not really a png";
  // The stream is a temporary that is closed at the end of the statement, so the text is on disk
  // before load runs.
  std::ofstream(dir / "1.iwr") << "bitmap 5 file img/a.png\nstringlist 9\n\"x\"\nend\n";
  // The first image exists and the second does not; one missing file is enough to refuse 2.iwr.
  std::ofstream(dir / "2.iwr") << "icon APP file img/a.png file img/missing.png\n";
  plat::Module m;
  std::string error;
  EXPECT_FALSE(m.load(dir, &error));
  EXPECT_EQ(error, (dir / "2.iwr").string() + ":1: missing file 'img/missing.png'");
  // Failure counts per .iwr file: 1.iwr keeps its resources although load as a whole returns
  // false. The path comes back joined to the folder.
  EXPECT_EQ(m.bitmapFile(5).value_or(""), dir / "img" / "a.png") << "the first file was kept";
  EXPECT_EQ(m.listItem(9, 1), "x");
  fs::remove_all(dir);
}

// A file past the parser's limit is refused before it is read: a large
// (sparse) file at once, and a device without a size after the limit, not
// at its endless end. Data files named by a resource likewise.
TEST(PlatResources, FilesPastTheLimitAreNotRead) {
  fs::path dir = fs::temp_directory_path() / ("iw-res-large-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // Creates an empty file; the block closes it before it is resized.
    std::ofstream big(dir / "big.iwr");
  }
  // One byte over the limit, the smallest size that must be refused.
  fs::resize_file(dir / "big.iwr", plat::kMaxResourceFileBytes + 1);
  plat::Module m;
  std::string error;
  EXPECT_FALSE(m.load(dir, &error));
  EXPECT_EQ(error, (dir / "big.iwr").string() + ":1: file too large");
  // Each refused file is removed so that the next load can only fail on the case that follows.
  fs::remove(dir / "big.iwr");
  fs::create_symlink("/dev/zero", dir / "zero.iwr");
  EXPECT_FALSE(m.load(dir, &error));
  EXPECT_EQ(error, (dir / "zero.iwr").string() + ":1: file too large");
  fs::remove(dir / "zero.iwr");
  {
    std::ofstream data(dir / "big.bin");
  }
  fs::resize_file(dir / "big.bin", plat::kMaxResourceFileBytes + 1);
  std::ofstream(dir / "data.iwr") << "data RCDATA 5 file big.bin\n";
  EXPECT_FALSE(m.load(dir, &error));
  // The error names the .iwr file and the line that refers to the data, not big.bin itself.
  EXPECT_EQ(error, (dir / "data.iwr").string() + ":1: data file too large");
  fs::remove_all(dir);
}

}  // namespace
