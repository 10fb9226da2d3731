// Modal runs no test drives: each kind ends at once as cancelled, before it
// is shown, and fails the test with a message naming it; runs a test drives
// go on as before, and without the report (the program) a run waits for
// input.
#include "dialog_support.h"

#include "platform/commondlg.h"
#include "platform/propsheet.h"
#include "support/plat/UnexpectedModals.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace dlgtest;
namespace fs = std::filesystem;

const char* const kGuarded = R"(
dialog 300 "Unasked" rect 0 0 120 60 style WS_POPUP|WS_CAPTION
  control 310 STATIC "Nobody answers this" rect 5 5 100 10
  control 1 BUTTON "OK" rect 5 30 40 14 style BS_DEFPUSHBUTTON|WS_TABSTOP
  control 2 BUTTON "Cancel" rect 50 30 40 14 style WS_TABSTOP
end
dialog 301 "Page" rect 0 0 120 60 style WS_POPUP|WS_CAPTION
  control 311 BUTTON "On the page" rect 5 5 60 14 style WS_TABSTOP
end
)";

constexpr intptr_t kBackstopEnded = -7;

class ModalGuard : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    owner = popup({0, 0, 100, 100});
    drain();
    // Should a run wait for input after all, this ends it, so that the test
    // fails instead of hanging; it is no driver (it expects nothing).
    backstop = std::make_unique<QTimer>();
    QObject::connect(backstop.get(), &QTimer::timeout, [this] {
      backstopFired = true;
      if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
      for (WindowId w : plat::topLevels())
        if (w != owner && plat::isVisible(w)) plat::endDialog(w, kBackstopEnded);
    });
    backstop->start(2000);
  }
  void TearDown() override {
    backstop.reset();
    Dialogs::TearDown();
  }

  // A dialog procedure that counts what it gets: shows, Cancel commands;
  // on Cancel it ends the dialog with 2 when endsOnCancel.
  plat::WndProc counting(bool endsOnCancel) {
    return [this, endsOnCancel](Event& e) -> intptr_t {
      if (e.kind == Ev::ShowWindow && e.wparam) ++shows;
      if (e.kind == Ev::Command && e.code == plat::IDCANCEL) {
        ++cancels;
        if (endsOnCancel) plat::endDialog(e.window, plat::IDCANCEL);
        return 1;
      }
      return e.kind == Ev::InitDialog ? 1 : 0;
    };
  }

  WindowId owner = 0;
  std::unique_ptr<QTimer> backstop;
  bool backstopFired = false;
  int shows = 0;
  int cancels = 0;
  Resources res{kGuarded};
};

// Each kind of run, started with nothing to drive it: its result is the
// cancelled one and the failure names it.
TEST_F(ModalGuard, AnUndrivenRunEndsAtOnceAsCancelledAndFailsTheTest) {
  plat::MenuId menu = plat::createPopupMenu();
  plat::appendMenu(menu, 0, 41, "&First");
  plat::appendMenu(menu, plat::MF_SEPARATOR, 0, "");
  plat::appendMenu(menu, 0, 42, "Se&cond");
  plat::SheetSpec sheet;
  sheet.owner = owner;
  sheet.caption = "Settings";
  sheet.pages.push_back({&res.dialog(301), [](Event& e) -> intptr_t { return e.kind == Ev::InitDialog; }, 0});
  plat::FileDialogSpec open;
  open.owner = owner;
  open.title = "Open Something";
  open.flags = plat::OFN_NOCHANGEDIR;
  const struct {
    const char* label;
    std::function<intptr_t()> run;
    intptr_t cancelled;
    int cancels;  // Cancel commands the dialog procedure got
    std::string named;
  } cases[] = {
      {"a dialog that ends itself on Cancel",
       [&] { return plat::dialogBox(res.dialog(300), owner, counting(true), 0); }, plat::IDCANCEL, 1,
       "dialog \"Unasked\" with \"Nobody answers this\", \"OK\", \"Cancel\""},
      {"a dialog that ignores Cancel",
       [&] { return plat::dialogBox(res.dialog(300), owner, counting(false), 0); }, plat::IDCANCEL, 1,
       "dialog \"Unasked\""},
      {"a property sheet", [&] { return plat::propertySheet(sheet); }, 0, 0, "dialog \"Settings\""},
      {"a file dialog", [&] { return intptr_t(plat::openFileDialog(open)); }, 0, 0, "dialog \"Open Something\""},
      {"a tracked menu",
       [&] { return intptr_t(plat::trackPopup(menu, plat::TPM_RETURNCMD, {10, 10}, owner)); }, 0, 0,
       "menu with \"&First\", \"Se&cond\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    shows = cancels = 0;
    intptr_t result = 12345;
    EXPECT_NONFATAL_FAILURE(result = c.run(), c.named);
    EXPECT_EQ(result, c.cancelled);
    EXPECT_EQ(cancels, c.cancels);
    EXPECT_EQ(shows, 0) << "never shown";
    EXPECT_TRUE(plat::isEnabled(owner));
    EXPECT_EQ(plat::topLevels(), (std::vector<WindowId>{owner})) << "nothing left open";
  }
  EXPECT_FALSE(backstopFired) << "a run waited for input";
  plat::destroyMenu(menu);
}

// The question whether to replace a file, asked from inside the step that
// accepts the file dialog (the step's timer cannot fire again to answer it),
// is answered No: the dialog stays, and the step then cancels it.
TEST_F(ModalGuard, AnUndrivenQuestionIsAnsweredNo) {
  fs::path dir = fs::temp_directory_path() / ("iw_modal_guard_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "kept.txt") << "kept";
  plat::FileDialogSpec save;
  save.owner = owner;
  save.initialDir = dir.string();
  save.flags = plat::OFN_OVERWRITEPROMPT | plat::OFN_NOCHANGEDIR;
  bool stayed = false;
  plat::testing::repeatUntil([&] {
    if (!plat::testing::fileDialogFrame()) return false;
    plat::testing::acceptFileDialog("kept.txt");
    stayed = plat::testing::fileDialogFrame() != 0;
    plat::endDialog(plat::testing::fileDialogFrame(), 0);
    return true;
  });
  bool saved = true;
  EXPECT_NONFATAL_FAILURE(saved = plat::saveFileDialog(save), "kept.txt already exists");
  EXPECT_FALSE(saved);
  EXPECT_TRUE(stayed) << "No keeps the dialog";
  EXPECT_FALSE(backstopFired) << "the question waited for input";
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Runs a test drives go on as before; once the driver is done, a run that
// follows is not expected any more.
TEST_F(ModalGuard, DrivenRunsWaitAndTheDriverEndsThem) {
  plat::testing::repeatUntil([this] {
    for (WindowId w : plat::topLevels())
      if (w != owner && plat::isVisible(w)) return plat::endDialog(w, 7);
    return false;
  });
  EXPECT_EQ(plat::dialogBox(res.dialog(300), owner, counting(true), 0), 7);
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(cancels, 0);

  {
    plat::testing::ExpectModalRuns expected;
    QTimer::singleShot(0, [this] {
      for (WindowId w : plat::topLevels())
        if (w != owner && plat::isVisible(w)) plat::endDialog(w, 8);
    });
    EXPECT_EQ(plat::dialogBox(res.dialog(300), owner, counting(true), 0), 8);
  }
  EXPECT_EQ(shows, 2);
  EXPECT_EQ(cancels, 0);

  EXPECT_NONFATAL_FAILURE(plat::dialogBox(res.dialog(300), owner, counting(true), 0), "dialog \"Unasked\"");
  EXPECT_EQ(shows, 2);
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(backstopFired);
}

// The message box shown now, or null.
QMessageBox* shownMessageBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// A run that started while its driver lived and is still open once the
// driver is done (it answered true without ending the run): the run does
// not wait for input that would never come; it ends as cancelled and fails
// the test. The question whether to replace a file is asked from a plain Qt
// timer while the driver lives; after it was answered No its file dialog
// stays open, undriven too.
TEST_F(ModalGuard, ARunStillOpenWhenItsDriverIsDoneEndsAndFailsTheTest) {
  plat::MenuId menu = plat::createPopupMenu();
  plat::appendMenu(menu, 0, 41, "&First");
  fs::path dir = fs::temp_directory_path() / ("iw_modal_guard_left_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "kept.txt") << "kept";
  plat::FileDialogSpec save;
  save.owner = owner;
  save.title = "Keep It";
  save.initialDir = dir.string();
  save.flags = plat::OFN_OVERWRITEPROMPT | plat::OFN_NOCHANGEDIR;
  const auto anotherWindowShown = [this] {
    for (WindowId w : plat::topLevels())
      if (w != owner && plat::isVisible(w)) return true;
    return false;
  };
  bool acceptQueued = false;
  const struct {
    const char* label;
    std::function<bool()> driver;  // answers true once the run is shown
    std::function<intptr_t()> run;
    intptr_t cancelled;
    int cancels;  // Cancel commands the dialog procedure got
    std::vector<std::string> named;  // the failures, in order
  } cases[] = {
      {"a dialog", anotherWindowShown,
       [&] { return plat::dialogBox(res.dialog(300), owner, counting(false), 0); }, plat::IDCANCEL, 1,
       {"dialog \"Unasked\" with \"Nobody answers this\", \"OK\", \"Cancel\", still open when its driver was done"}},
      {"a tracked menu", [] { return QApplication::activePopupWidget() != nullptr; },
       [&] { return intptr_t(plat::trackPopup(menu, plat::TPM_RETURNCMD, {10, 10}, owner)); }, 0, 0,
       {"menu with \"&First\", still open when its driver was done"}},
      {"a question in a file dialog",
       [&] {
         if (plat::testing::fileDialogFrame() && !acceptQueued) {
           acceptQueued = true;
           QTimer::singleShot(0, [] { plat::testing::acceptFileDialog("kept.txt"); });
         }
         return shownMessageBox() != nullptr;
       },
       [&] { return intptr_t(plat::saveFileDialog(save)); }, 0, 0,
       {"kept.txt already exists.\nDo you want to replace it?, still open when its driver was done",
        "dialog \"Keep It\", still open when its driver was done"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    shows = cancels = 0;
    backstopFired = false;
    intptr_t result = 12345;
    int steps = 0;
    plat::testing::repeatUntil([&] {
      ++steps;
      return c.driver();
    });
    ::testing::TestPartResultArray failures;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      result = c.run();
    }
    EXPECT_EQ(failures.size(), int(c.named.size()));
    for (int i = 0; i < std::min(failures.size(), int(c.named.size())); ++i)
      EXPECT_THAT(failures.GetTestPartResult(i).message(), ::testing::HasSubstr(c.named[size_t(i)])) << i;
    EXPECT_EQ(result, c.cancelled);
    EXPECT_EQ(cancels, c.cancels);
    EXPECT_GT(steps, 0);
    EXPECT_TRUE(plat::isEnabled(owner));
    EXPECT_EQ(plat::topLevels(), (std::vector<WindowId>{owner})) << "nothing left open";
    EXPECT_EQ(shownMessageBox(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(backstopFired) << "the run waited for input";
  }
  plat::destroyMenu(menu);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A driver still waiting for its run when its test ends (the run never
// came) ends with the test: the next test's runs are not expected, and its
// step does not act on them. The two tests run in this order.
TEST_F(ModalGuard, ADriverWhoseRunNeverCameIsStillWaitingAtTheEnd) {
  plat::testing::repeatUntil([] { return false; });
  drain();
}

TEST_F(ModalGuard, AndTheNextTestsRunsAreNotExpected) {
  EXPECT_NONFATAL_FAILURE(plat::dialogBox(res.dialog(300), owner, counting(true), 0), "dialog \"Unasked\"");
  EXPECT_EQ(shows, 0);
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(backstopFired) << "the run waited for input";
}

// Without a report (the program never sets one) a run nobody expects waits
// for input; a timer that expects nothing ends it here.
TEST_F(ModalGuard, WithoutAReportRunsWaitForInput) {
  plat::testing::setUnexpectedModalReport(nullptr);
  QTimer::singleShot(0, [this] {
    for (WindowId w : plat::topLevels())
      if (w != owner && plat::isVisible(w)) plat::endDialog(w, 9);
  });
  intptr_t result = plat::dialogBox(res.dialog(300), owner, counting(true), 0);
  iw::test::ReportUnexpectedModals();
  EXPECT_EQ(result, 9);
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(cancels, 0);
}

}  // namespace
