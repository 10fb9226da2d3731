// Helpers of the dialog, control and menu tests: templates parsed from .iwr
// text, a logging dialog procedure, and actions run from inside modal loops.
#pragma once

#include "window_support.h"

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/menu.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace dlgtest {

using namespace wintest;
using plat::Rect;

// The resources of one .iwr text.
class Resources {
 public:
  explicit Resources(std::string_view text) {
    std::string error;
    ok_ = module_.parse(text, "test.iwr", {}, &error);
    EXPECT_TRUE(ok_) << error;
  }
  const plat::DlgTemplate& dialog(uint32_t id) const {
    const plat::DlgTemplate* d = module_.dialog(id);
    EXPECT_NE(d, nullptr) << "dialog " << id;
    static const plat::DlgTemplate none;
    return d ? *d : none;
  }
  const std::vector<plat::MenuItem>& menu(uint32_t id) const {
    const auto* m = module_.menu(id);
    EXPECT_NE(m, nullptr) << "menu " << id;
    static const std::vector<plat::MenuItem> none;
    return m ? *m : none;
  }

 private:
  plat::Module module_;
  bool ok_ = false;
};

class Dialogs : public Windows {
 protected:
  void SetUp() override { registerLogged("Logged"); }
  void TearDown() override {
    timers.clear();
    dlgHandlers.clear();
    Windows::TearDown();
  }

  // A dialog procedure that logs each event into dlgLog and runs the
  // handler given for its kind; it handles nothing else.
  plat::WndProc dialogProc() {
    return [this](Event& e) -> intptr_t {
      dlgLog.add(e);
      auto it = dlgHandlers.find(e.kind);
      if (it != dlgHandlers.end()) return it->second(e);
      return 0;
    };
  }

  // Runs f from inside the loop that runs next (a modal run), after ms.
  void later(int ms, std::function<void()> f) {
    when([] { return true; }, std::move(f), ms);
  }
  // Runs f once, from inside whatever loop runs, as soon as ready() holds
  // (asked every few milliseconds, the first time after ms). The timers go
  // with the test. Until f runs, modal runs are expected.
  void when(std::function<bool()> ready, std::function<void()> f, int ms = 5) {
    auto timer = std::make_unique<QTimer>();
    QTimer* t = timer.get();
    auto expected = std::make_shared<std::unique_ptr<plat::testing::ExpectModalRuns>>(
        std::make_unique<plat::testing::ExpectModalRuns>());
    QObject::connect(t, &QTimer::timeout, t, [t, ready = std::move(ready), f = std::move(f), expected] {
      if (!ready()) return;
      t->stop();
      expected->reset();
      f();
    });
    t->start(ms);
    timers.push_back(std::move(timer));
  }

  // A key pressed and released on the window (plat routes it to the focus).
  void key(WindowId w, Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    QWidget* target = client(w);
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, k, mods);
  }

  // The ids of the commands with notification code 0 (clicks, keys, menus).
  std::vector<uint32_t> commandIds() const {
    std::vector<uint32_t> out;
    for (const Event& e : dlgLog.of(Ev::Command))
      if (plat::hiWord(e.wparam) == 0) out.push_back(e.code);
    return out;
  }

  Log dlgLog;
  std::map<Ev, std::function<intptr_t(Event&)>> dlgHandlers;
  std::vector<std::unique_ptr<QTimer>> timers;
};

}  // namespace dlgtest
