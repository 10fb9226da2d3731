// Common dialogs: open and save with filters, multiple selection, a child
// template driven by a hook with the CDN_ notifications, colour, folder and
// Paste Special, each run modally and driven from inside its run.
#include "platform/clipboard.h"
#include "platform/commondlg.h"
#include "platform/print.h"

#include "dialog_support.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace dlgtest;

// Runs common dialogs modally and works them from inside their own run, since the call does not
// return until the dialog ends. A test first queues an action with withFileDialog, when or later,
// or from a hook, and then calls plat; the action fires in the dialog's loop, fills in or inspects
// the dialog, and ends it. The spec structure carries settings in and results out, so the test
// reads it again after the call. Hooks record what the dialog sent them, and the templates here
// add controls to the dialogs that ask for one.
const char* const kTemplates = R"(
dialog 20350 "" rect 0 0 200 30 style WS_CHILD|DS_CONTROL
  control 4096 BUTTON "&Options..." rect 5 5 60 14 style WS_TABSTOP
  control 4098 BUTTON "Search" rect 70 5 60 14 style BS_AUTOCHECKBOX|WS_TABSTOP
end
dialog 20352 "" rect 0 0 120 20 style WS_CHILD
  control 500 STATIC "Extra" rect 5 5 60 10
end
)";

// Skips hidden choosers, since a widget may outlive the run that showed it. Gives null while none
// is up, which is what withFileDialog waits on.
QFileDialog* openFileWidget() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* fd = qobject_cast<QFileDialog*>(w); fd && fd->isVisible()) return fd;
  return nullptr;
}

// What the chooser's Open or Save button does.
void accept(QFileDialog* fd) { static_cast<QDialog*>(fd)->accept(); }

class CommonDialogs : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    // The process id keeps test programs that run at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("iw-cdlg-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sub");
    for (const char* n : {"a.txt", "b.png", "c.txt"}) std::ofstream(dir / n) << "x";
    owner = popup({0, 0, 100, 100});
  }
  void TearDown() override {
    Dialogs::TearDown();
    fs::remove_all(dir);
  }
  // Runs f once the file dialog is up.
  void withFileDialog(std::function<void(QFileDialog*)> f) {
    // Has to be set up before the modal call, which blocks. The chooser is looked up again when f
    // runs, as it does not exist yet at this point.
    when([] { return openFileWidget() != nullptr; }, [f = std::move(f)] { f(openFileWidget()); });
  }

  fs::path dir;
  WindowId owner = 0;
  Resources res{kTemplates};
};

TEST_F(CommonDialogs, OpenTakesFiltersAndTheirIndexBothWays) {
  plat::FileDialogSpec spec;
  spec.owner = owner;
  // The filter is pairs of display text and patterns, each string NUL-ended, with one more NUL to
  // close the list. The length is given because the text holds NULs: 37 characters written out
  // plus the literal's own terminator make 38.
  spec.filter = std::string("Text files\0*.txt\0Images\0*.png;*.jpg\0\0", 38);
  spec.filterIndex = 2;
  spec.initialDir = dir.string();
  spec.flags = plat::OFN_FILEMUSTEXIST | plat::OFN_NOCHANGEDIR;
  std::string shownFilter;
  bool ownerDisabled = false;
  withFileDialog([&](QFileDialog* fd) {
    // Read during the run, as the owner is enabled again by the time the call returns.
    ownerDisabled = !plat::isEnabled(owner);
    shownFilter = fd->selectedNameFilter().toStdString();
    fd->selectNameFilter("Text files (*.txt)");
    fd->selectFile("c.txt");
    accept(fd);
  });
  ASSERT_TRUE(plat::openFileDialog(spec));
  EXPECT_TRUE(ownerDisabled);
  EXPECT_EQ(shownFilter, "Images (*.png *.jpg)") << "filter index 2 in";
  EXPECT_EQ(spec.filterIndex, 1u) << "the chosen filter out";
  EXPECT_EQ(spec.file, (dir / "c.txt").string());
  // Both offsets index into file: the name starts after the folder and its slash, the extension
  // after the dot.
  EXPECT_EQ(spec.fileOffset, dir.string().size() + 1);
  EXPECT_EQ(spec.file.substr(spec.extensionOffset), "txt");
  EXPECT_TRUE(plat::isEnabled(owner));

  withFileDialog([](QFileDialog* fd) { static_cast<QDialog*>(fd)->reject(); });
  EXPECT_FALSE(plat::openFileDialog(spec)) << "cancelled";
}

// The type list names each entry's patterns once, whether or not its display
// text already names them.
TEST_F(CommonDialogs, TypeListNamesThePatternsOnce) {
  plat::FileDialogSpec spec;
  spec.owner = owner;
  spec.filter = std::string("Drawing (*.png)\0*.png\0Images (*.png;*.jpg)\0*.png;*.jpg\0Text\0*.txt;*.text\0\0", 75);
  spec.filterIndex = 1;
  spec.initialDir = dir.string();
  spec.flags = plat::OFN_FILEMUSTEXIST | plat::OFN_NOCHANGEDIR;
  std::vector<std::string> shown;
  withFileDialog([&](QFileDialog* fd) {
    auto* types = fd->findChild<QComboBox*>("fileTypeCombo");
    // If the combo box is not found, shown stays empty and the comparison below fails, instead of
    // a null pointer being used.
    for (int i = 0; types && i < types->count(); ++i) shown.push_back(types->itemText(i).toStdString());
    fd->selectNameFilter("Text (*.txt *.text)");
    fd->selectFile("a.txt");
    accept(fd);
  });
  ASSERT_TRUE(plat::openFileDialog(spec));
  // Only Text gets its patterns appended. The other two already name theirs, and the semicolon in
  // Images becomes a space.
  EXPECT_EQ(shown, (std::vector<std::string>{"Drawing (*.png)", "Images (*.png *.jpg)", "Text (*.txt *.text)"}));
  EXPECT_EQ(spec.filterIndex, 3u);
  EXPECT_EQ(spec.file, (dir / "a.txt").string());
}

TEST_F(CommonDialogs, MultipleSelectionGivesTheFolderThenTheNames) {
  plat::FileDialogSpec spec;
  spec.initialDir = dir.string();
  spec.flags = plat::OFN_ALLOWMULTISELECT | plat::OFN_FILEMUSTEXIST | plat::OFN_EXPLORER | plat::OFN_NOCHANGEDIR;
  withFileDialog([](QFileDialog* fd) {
    fd->findChild<QLineEdit*>("fileNameEdit")->setText("\"a.txt\" \"c.txt\"");
    accept(fd);
  });
  ASSERT_TRUE(plat::openFileDialog(spec));
  // After the folder come a NUL, each name with its NUL, and a closing NUL: 1 + 5 + 1 + 5 + 1 + 1
  // = 14 characters. The first name therefore starts one past the folder's length.
  EXPECT_EQ(spec.file, dir.string() + std::string("\0a.txt\0c.txt\0\0", 14));
  EXPECT_EQ(spec.fileOffset, dir.string().size() + 1);

  withFileDialog([](QFileDialog* fd) {
    fd->selectFile("a.txt");
    accept(fd);
  });
  ASSERT_TRUE(plat::openFileDialog(spec));
  EXPECT_EQ(spec.file, (dir / "a.txt").string() + std::string(2, '\0')) << "one file: its path, then the end";
}

TEST_F(CommonDialogs, AHookedTemplateHearsTheNotificationsAndMayRefuse) {
  plat::FileDialogSpec spec;
  spec.initialDir = dir.string();
  spec.filter = std::string("Text\0*.txt\0All\0*\0\0", 19);
  spec.flags = plat::OFN_ENABLEHOOK | plat::OFN_ENABLETEMPLATE | plat::OFN_EXPLORER | plat::OFN_NOCHANGEDIR;
  // The spec holds only the template's address, so res has to live until the call returns.
  spec.childTemplate = &res.dialog(20350);
  std::vector<int32_t> codes;
  WindowId hookDialog = 0;
  bool parentIsFrame = false, itemsThere = false;
  intptr_t initParam = 0;
  std::string pathAtOk;
  int fileOks = 0;
  // The hook serves the child dialog, not the chooser: e.window is the child made from the
  // template, and its parent is the frame that stands for the whole dialog.
  spec.hook = [&](Event& e) -> intptr_t {
    if (e.kind == Ev::InitDialog) {
      hookDialog = e.window;
      initParam = e.lparam;
      itemsThere = plat::dlgItem(e.window, 4096) && plat::dlgItem(e.window, 4098);
      parentIsFrame = plat::parent(e.window) != 0;
      return 1;
    }
    if (e.kind == Ev::Notify) {
      auto* n = reinterpret_cast<plat::OfNotify*>(e.lparam);
      codes.push_back(n->hdr.code);
      // Only the first CDN_FILEOK is refused. The refusal is a non-zero dialog result together
      // with a non-zero return; the second notification falls through to 0 and is accepted.
      if (n->hdr.code == plat::CDN_FILEOK && ++fileOks == 1) {
        pathAtOk = plat::fileDialogPath(e.window);
        plat::setDlgResult(e.window, 1);
        return 1;
      }
    }
    return 0;
  };
  withFileDialog([&](QFileDialog* fd) {
    // Going to sub and back causes a folder change yet ends where a.txt is.
    fd->setDirectory(QString::fromStdString((dir / "sub").string()));
    fd->setDirectory(QString::fromStdString(dir.string()));
    fd->selectNameFilter("All (*)");
    fd->selectFile("a.txt");
    accept(fd);  // refused by the hook
    EXPECT_EQ(openFileWidget(), fd) << "the dialog stays";
    accept(fd);
  });
  ASSERT_TRUE(plat::openFileDialog(spec));
  EXPECT_EQ(initParam, reinterpret_cast<intptr_t>(&spec));
  EXPECT_TRUE(itemsThere);
  EXPECT_TRUE(parentIsFrame);
  EXPECT_EQ(pathAtOk, (dir / "a.txt").string()) << "the hook reads the path";
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), plat::CDN_INITDONE);
  // Only presence is checked, so the test does not depend on how often or in what order these
  // come.
  for (int32_t c : {plat::CDN_FOLDERCHANGE, plat::CDN_TYPECHANGE, plat::CDN_SELCHANGE})
    EXPECT_NE(std::find(codes.begin(), codes.end(), c), codes.end()) << c;
  EXPECT_EQ(std::count(codes.begin(), codes.end(), plat::CDN_FILEOK), 2);
  EXPECT_EQ(spec.filterIndex, 2u);

  // The hook can end the dialog through its frame.
  spec.hook = [&](Event& e) -> intptr_t {
    // The frame is ended from a timer, after this notification has returned. Its id is copied into
    // the lambda because e is gone by then; the result 0 makes the call return false.
    if (e.kind == Ev::Notify && reinterpret_cast<plat::OfNotify*>(e.lparam)->hdr.code == plat::CDN_INITDONE)
      later(10, [frame = plat::parent(e.window)] { plat::endDialog(frame, 0); });
    return 0;
  };
  EXPECT_FALSE(plat::openFileDialog(spec));
}

TEST_F(CommonDialogs, SaveAppendsTheDefaultExtension) {
  plat::FileDialogSpec spec;
  spec.initialDir = dir.string();
  spec.defExt = "iw10";
  // The name is only proposed, and accept() confirms it unchanged. As drawing has no extension,
  // iw10 is added.
  spec.file = "drawing";
  spec.flags = plat::OFN_NOCHANGEDIR;
  withFileDialog([](QFileDialog* fd) { accept(fd); });
  ASSERT_TRUE(plat::saveFileDialog(spec));
  EXPECT_EQ(spec.file, (dir / "drawing.iw10").string());
}

// The keyboard is in the name field once the dialog is up, also after the
// frame itself took plat's focus (as the active window does when the window
// manager activates it): a name typed and Enter save under that name.
TEST_F(CommonDialogs, ANameTypedAtOnceAndEnterSaveUnderThatName) {
  // A hook may also ask for the template's usual first focus (InitDialog
  // answered non-zero): the name field keeps the keyboard all the same.
  for (const int hooked : {0, 1, 2}) {
    SCOPED_TRACE(hooked == 2 ? "with a hooked template asking for its focus" : hooked ? "with a hooked template" : "plain");
    plat::FileDialogSpec spec;
    spec.initialDir = dir.string();
    spec.defExt = "iw10";
    spec.file = "Untitled-1";
    spec.flags = plat::OFN_NOCHANGEDIR;
    if (hooked) {
      spec.flags |= plat::OFN_ENABLEHOOK | plat::OFN_ENABLETEMPLATE;
      spec.childTemplate = &res.dialog(20350);
      // Both hooked runs bring template controls that could take the keyboard; only in this one
      // does the hook answer InitDialog with 1.
      if (hooked == 2) spec.hook = [](Event& e) -> intptr_t { return e.kind == Ev::InitDialog ? 1 : 0; };
      else spec.hook = [](Event&) -> intptr_t { return 0; };
    }
    QString first, focused;
    withFileDialog([&](QFileDialog* fd) {
      // Where the keyboard is as the dialog comes up, and after the frame
      // took plat's focus.
      if (QWidget* at = fd->window()->focusWidget()) first = at->objectName();
      // plat's focus goes to the frame, but the Qt focus read next must still be on the name
      // field.
      plat::setFocus(plat::testing::fileDialogFrame());
      // Where the window's keys go once it is active (offscreen no window
      // is active to Qt, so the application's focus widget stays null).
      QWidget* keys = fd->window()->focusWidget();
      focused = keys ? keys->objectName() : QString();
      if (!keys) return;
      // Selects the proposed name so that typing replaces it; otherwise the text would be added to
      // Untitled-1.
      QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(keys, QStringLiteral("typed"));
      QTest::keyClick(keys, Qt::Key_Return);
    });
    // Kept here and asserted only after the two focus checks, so that a failed save still reports
    // where the keyboard was.
    const bool saved = plat::saveFileDialog(spec);
    EXPECT_EQ(first, QStringLiteral("fileNameEdit"));
    EXPECT_EQ(focused, QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(spec.file, (dir / "typed.iw10").string());
  }
}

// Enter or Escape in the chooser ends the dialog after the input queued
// before it: a modifier released just before (Shift of Ctrl+Shift+S, still
// in the queue) reads up once the dialog is over, so that the next shortcut
// is not taken as one with Shift.
TEST_F(CommonDialogs, AKeyReleasedAsTheChooserEndsReadsUpAfterIt) {
  const struct {
    const char* label;
    Qt::Key key;
    bool saved;
  } cases[] = {{"Enter", Qt::Key_Return, true}, {"Escape", Qt::Key_Escape, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    plat::setFocus(owner);
    // The press is dispatched before the dialog opens, so that Shift is down at the start;
    // keyState is negative while a key is down.
    plat::testing::queueKey(plat::VK_SHIFT, true);
    Event e;
    while (plat::peekEvent(e, 0, Ev::Null, Ev::Null, true)) plat::dispatch(e);
    ASSERT_LT(plat::keyState(plat::VK_SHIFT), 0) << "Shift reads down";
    plat::FileDialogSpec spec;
    spec.owner = owner;
    spec.initialDir = dir.string();
    spec.file = "released";
    spec.flags = plat::OFN_NOCHANGEDIR;
    withFileDialog([&](QFileDialog* fd) {
      // The release waits in the queue as the key ends the chooser.
      plat::testing::queueKey(plat::VK_SHIFT, false);
      auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QTest::keyClick(name ? static_cast<QWidget*>(name) : fd, c.key);
    });
    // Both ways out are covered: Enter saves and gives true, Escape gives false.
    EXPECT_EQ(plat::saveFileDialog(spec), c.saved);
    EXPECT_GE(plat::keyState(plat::VK_SHIFT), 0) << "Shift still reads down";
  }
}

// A name without extension takes the extension of the type chosen; a type
// whose pattern names no single extension leaves the default.
TEST_F(CommonDialogs, SaveAppendsTheChosenTypesExtension) {
  struct Case {
    const char* filter;
    const char* typed;
    const char* expected;
  };
  const std::string types = std::string("Drawing\0*.iw10\0Picture\0*.eps;*.ai\0Anything\0*.*\0\0", 49);
  // Of several patterns the first gives the extension: plan becomes plan.eps under Picture, while
  // plan.ai keeps the one it has. The pattern *.* names none, so plan takes defExt and becomes
  // plan.iw10.
  for (const Case& c : {Case{"Drawing (*.iw10)", "plan", "plan.iw10"}, Case{"Picture (*.eps *.ai)", "plan", "plan.eps"},
                        Case{"Picture (*.eps *.ai)", "plan.ai", "plan.ai"},
                        Case{"Anything (*.*)", "plan", "plan.iw10"}}) {
    plat::FileDialogSpec spec;
    spec.initialDir = dir.string();
    spec.defExt = "iw10";
    spec.filter = types;
    spec.flags = plat::OFN_NOCHANGEDIR;
    withFileDialog([&](QFileDialog* fd) {
      fd->selectNameFilter(c.filter);
      fd->findChild<QLineEdit*>("fileNameEdit")->setText(c.typed);
      accept(fd);
    });
    ASSERT_TRUE(plat::saveFileDialog(spec)) << c.filter;
    EXPECT_EQ(spec.file, (dir / c.expected).string()) << c.filter;
  }
}

// A name holding quotes is one name: saved where typed (relative to the
// folder shown, or as a whole path), and an existing one opened, also where
// several names may be chosen. A fully quoted list keeps its meaning.
TEST_F(CommonDialogs, ANameHoldingQuotesIsOneName) {
  const std::string existing = "x\"y.txt";
  std::ofstream(dir / existing) << "x";
  struct Case {
    bool save;
    std::string typed;
    std::string expected;  // the path the dialog gives
  };
  // A single NUL. Added twice, it gives the ending of one choice under OFN_ALLOWMULTISELECT: the
  // NUL after the path and the one that closes the list.
  const std::string multi = std::string("\0", 1);
  // The save cases cover quotes inside a name, a name without extension, which gets .txt, a whole
  // path into sub, and a name quoted as a whole, which loses its quotes. The open cases choose the
  // existing file by name and by path.
  const Case cases[] = {
      {true, "say \"hi\".txt", (dir / "say \"hi\".txt").string()},
      {true, "a\"b.txt", (dir / "a\"b.txt").string()},
      {true, "it's \"best\" & co", (dir / "it's \"best\" & co.txt").string()},
      {true, (dir / "sub" / "q\"x.txt").string(), (dir / "sub" / "q\"x.txt").string()},
      {true, "\"plain.txt\"", (dir / "plain.txt").string()},
      {false, existing, (dir / existing).string() + multi + multi},
      {false, (dir / existing).string(), (dir / existing).string() + multi + multi},
  };
  for (const Case& c : cases) {
    plat::FileDialogSpec spec;
    spec.initialDir = dir.string();
    spec.defExt = "txt";
    // Only opening asks for several names, the setting under which quoted text could be read as a
    // list.
    spec.flags = plat::OFN_NOCHANGEDIR |
                 (c.save ? 0u : plat::OFN_ALLOWMULTISELECT | plat::OFN_FILEMUSTEXIST | plat::OFN_EXPLORER);
    withFileDialog([&](QFileDialog* fd) {
      fd->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(c.typed));
      accept(fd);
      // A name the chooser refused leaves it waiting: it is cancelled.
      if (openFileWidget() == fd) static_cast<QDialog*>(fd)->reject();
    });
    ASSERT_TRUE(c.save ? plat::saveFileDialog(spec) : plat::openFileDialog(spec)) << c.typed;
    EXPECT_EQ(spec.file, c.expected) << c.typed;
  }
}

TEST_F(CommonDialogs, ColourWithInitialColourHookAndTemplate) {
  plat::ColorDialogSpec spec;
  spec.owner = owner;
  spec.color = plat::rgb(10, 20, 30);
  spec.flags = plat::CC_RGBINIT | plat::CC_ENABLEHOOK | plat::CC_ENABLETEMPLATE;
  spec.tmpl = &res.dialog(20352);
  spec.custom[3] = plat::rgb(1, 2, 3);
  std::vector<std::string> seen;
  WindowId dialog = 0;
  spec.hook = [&](Event& e) -> intptr_t {
    if (e.kind == Ev::InitDialog) {
      dialog = e.window;
      // InitDialog hands the hook the address of the caller's spec in lparam. Item 500 of the
      // template is found through the same window that later takes OK.
      seen.push_back(e.lparam == reinterpret_cast<intptr_t>(&spec) ? "init with spec" : "init");
      if (plat::dlgItem(e.window, 500)) seen.push_back("template item");
    }
    if (e.kind == Ev::Command && e.code == plat::IDOK) seen.push_back("ok");
    return 0;
  };
  QColor shown;
  // Runs once the dialog is up: InitDialog has set dialog by then, and the opening colour has to
  // be read before it is replaced.
  later(30, [&] {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* cd = qobject_cast<QColorDialog*>(w)) {
        shown = cd->currentColor();
        cd->setCurrentColor(QColor(200, 100, 50));
      }
    plat::send(dialog, Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
  });
  ASSERT_TRUE(plat::chooseColor(spec));
  EXPECT_EQ(shown, QColor(10, 20, 30));
  EXPECT_EQ(spec.color, plat::rgb(200, 100, 50));
  EXPECT_EQ(spec.custom[3], plat::rgb(1, 2, 3)) << "custom colours kept";
  EXPECT_EQ(seen, (std::vector<std::string>{"init with spec", "template item", "ok"}));
}

// A start folder that does not exist (a Documents folder never made), or
// none, opens the chooser in the current folder, whatever folder an earlier
// chooser showed.
TEST_F(CommonDialogs, AMissingStartFolderOpensInTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is put back at the end. The checks in
  // the loop are EXPECTs, which do not leave the test before that.
  const fs::path cwd = fs::current_path();
  const struct {
    const char* label;
    fs::path current;
    std::string start;
    fs::path shown;
  } cases[] = {
      {"an existing start folder", dir, (dir / "sub").string(), dir / "sub"},
      {"a missing start folder", dir, (dir / "sub" / "missing").string(), dir},
      {"the same missing folder again", dir / "sub", (dir / "sub" / "missing").string(), dir / "sub"},
      {"a missing folder elsewhere", dir, "/nonexistent-iw-folder/Documents", dir},
      {"no start folder", dir / "sub", "", dir / "sub"},
  };
  // The order of the cases matters: the third asks for the same missing folder from another
  // current folder, so a folder remembered from the run before would show up as wrong.
  for (const auto& c : cases) {
    fs::current_path(c.current);
    plat::FileDialogSpec spec;
    spec.owner = owner;
    spec.initialDir = c.start;
    spec.flags = plat::OFN_NOCHANGEDIR;
    std::string shown;
    // Waits for plat's frame instead of the Qt widget, as the folder is asked for through plat.
    when([] { return plat::testing::fileDialogFrame() != 0; }, [&shown] {
      const WindowId frame = plat::testing::fileDialogFrame();
      shown = plat::fileDialogFolder(frame);
      // Ending the frame with 0 counts as a cancel, hence the false expected below.
      plat::endDialog(frame, 0);
    });
    EXPECT_FALSE(plat::openFileDialog(spec)) << c.label;
    EXPECT_EQ(shown, c.shown.string()) << c.label;
  }
  fs::current_path(cwd);
}

TEST_F(CommonDialogs, FolderChooser) {
  std::string folder = dir.string();
  withFileDialog([&](QFileDialog* fd) {
    fd->selectFile(QString::fromStdString((dir / "sub").string()));
    accept(fd);
  });
  ASSERT_TRUE(plat::chooseFolder(owner, "Pick", folder));
  EXPECT_EQ(folder, (dir / "sub").string());
}

TEST_F(CommonDialogs, PasteSpecialOffersWhatTheClipboardHolds) {
  uint32_t png = plat::registerClipboardFormat("PNG");
  ASSERT_TRUE(plat::openClipboard(owner));
  plat::emptyClipboard();
  // Text and PNG are put there but no bitmap, so one of the three entries below must be left out
  // of the list.
  plat::setClipboardData(plat::CF_TEXT, {'t', 0});
  plat::setClipboardData(png, {1, 2});
  plat::closeClipboard();
  plat::PasteSpecialSpec spec;
  spec.owner = owner;
  spec.entries = {{plat::CF_DIB, "Bitmap", "a bitmap"}, {plat::CF_TEXT, "Text", "plain text"}, {png, "PNG", "a picture"}};
  std::vector<Ev> hookSaw;
  int listed = -1;
  spec.hook = [&](Event& e) -> intptr_t {
    if (e.kind == Ev::InitDialog || e.kind == Ev::Destroy) hookSaw.push_back(e.kind);
    // The choice is made from a timer, once InitDialog has been handled and the list is filled; d
    // is a copy because e is gone by then.
    if (e.kind == Ev::InitDialog)
      later(20, [&, d = e.window] {
        WindowId list = 0;
        for (WindowId c : plat::children(d))
          if (plat::className(c) == "ListBox") list = c;
        listed = int(plat::send(list, Ev::Control, plat::LB_GETCOUNT, 0, 0));
        // Rows count from 0. With Bitmap left out they are Text and PNG, so row 1 is PNG, which is
        // entry 2 of the spec.
        plat::send(list, Ev::Control, plat::LB_SETCURSEL, 1, 0);
        plat::send(d, Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
      });
    return 0;
  };
  ASSERT_TRUE(plat::pasteSpecial(spec));
  EXPECT_EQ(listed, 2) << "the bitmap is not on the clipboard";
  EXPECT_EQ(spec.selected, 2) << "an index into the entries";
  EXPECT_EQ(hookSaw, (std::vector<Ev>{Ev::InitDialog, Ev::Destroy}));
}

// The flag marks the default queue: Proofer here, though it is second in the list.
std::vector<plat::PrinterInfo> ThreeQueues() { return {{"Laser", false}, {"Proofer", true}, {"Wide", false}}; }
std::vector<plat::PrinterInfo> NoQueues() { return {}; }

TEST_F(CommonDialogs, ThePrintDialogChoosesAQueueAndACountOfCopies) {
  struct Case {
    const char* label;
    std::vector<plat::PrinterInfo> (*queues)();
    const char* asked;   // the queue the caller shows first
    const char* copies;  // typed before OK ("" leaves the field)
    const char* shown;   // the queue shown when the dialog opens
    bool ok;
    const char* chosen;
    uint16_t chosenCopies;
  } cases[] = {
      {"the default queue comes first", ThreeQueues, "", "2", "Proofer", true, "Proofer", 2},
      {"the caller's queue, named in other case", ThreeQueues, "WIDE", "", "Wide", true, "Wide", 1},
      {"an unknown queue gives the default", ThreeQueues, "Gone", "9999", "Proofer", true, "Proofer", 9999},
      {"no queue: OK stays grey and the dialog is cancelled", NoQueues, "", "", "", false, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Has to be in place before the dialog opens, since the queues shown come from it.
    plat::setPrintersForTesting(c.queues);
    plat::PrintDialogSpec spec;
    spec.owner = owner;
    spec.flags = plat::PD_ENABLEPRINTHOOK;
    spec.printer = c.asked;
    std::vector<Ev> hookSaw;
    std::string shown, message;
    bool okEnabled = true, refusedZero = false;
    spec.hook = [&](Event& e) -> intptr_t {
      if (e.kind == Ev::InitDialog || e.kind == Ev::Destroy) hookSaw.push_back(e.kind);
      if (e.kind == Ev::InitDialog)
        later(20, [&, d = e.window] {
          shown = plat::dlgItemText(d, plat::kPrintDialogPrinterList);
          message = plat::dlgItemText(d, plat::kPrintDialogNoPrinter);
          okEnabled = plat::isEnabled(plat::dlgItem(d, plat::IDOK));
          // A count of 0 is refused: the dialog stays.
          const std::string before = plat::dlgItemText(d, plat::kPrintDialogCopies);
          plat::setDlgItemText(d, plat::kPrintDialogCopies, "0");
          if (okEnabled) {
            // OK is sent only if it is enabled. A refused count moves the focus to the copies
            // field, which is how the test tells that the dialog is still up.
            plat::send(d, Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
            refusedZero = plat::focus() == plat::dlgItem(d, plat::kPrintDialogCopies);
          }
          // An empty copies entry puts back what the field showed at the start, so the second case
          // checks the dialog's own value, 1.
          plat::setDlgItemText(d, plat::kPrintDialogCopies, *c.copies ? c.copies : before.c_str());
          const uint32_t button = okEnabled ? plat::IDOK : plat::IDCANCEL;
          plat::send(d, Ev::Command, button, plat::makeWparam(button, 0), 0);
        });
      return 0;
    };
    EXPECT_EQ(plat::printDialog(spec), c.ok);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(okEnabled, c.ok);
    // The text about a missing printer is there exactly when no queue is.
    EXPECT_EQ(message.empty(), c.ok) << message;
    if (c.ok) {
      EXPECT_TRUE(refusedZero);
      // An asked name in other case comes back in the queue's own spelling: WIDE gives Wide.
      EXPECT_EQ(spec.printer, c.chosen);
      EXPECT_EQ(spec.copies, c.chosenCopies);
    }
    EXPECT_EQ(hookSaw, (std::vector<Ev>{Ev::InitDialog, Ev::Destroy}));
  }
  plat::setPrintersForTesting(nullptr);
}

TEST_F(CommonDialogs, AnExceptionFromTheHookIsThrownFromTheDialogCall) {
  plat::FileDialogSpec spec;
  spec.owner = owner;
  spec.initialDir = dir.string();
  spec.flags = plat::OFN_ENABLEHOOK | plat::OFN_NOCHANGEDIR;
  spec.hook = [](Event& e) -> intptr_t {
    // The hook runs below Qt's own calls, so the exception has to be held there and thrown once
    // the modal run is over. The checks after the call show that the usual clean-up still took
    // place.
    if (e.kind == Ev::Notify && reinterpret_cast<plat::OfNotify*>(e.lparam)->hdr.code == plat::CDN_FILEOK)
      throw std::runtime_error("hook failed");
    return 0;
  };
  withFileDialog([](QFileDialog* fd) {
    fd->selectFile("a.txt");
    accept(fd);
  });
  EXPECT_THROW(plat::openFileDialog(spec), std::runtime_error);
  EXPECT_TRUE(plat::isEnabled(owner)) << "the owner is enabled again";
  EXPECT_EQ(plat::topLevels(), (std::vector<WindowId>{owner})) << "the dialog is gone";
}

}  // namespace
