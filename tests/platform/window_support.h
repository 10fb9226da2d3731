// Helpers of the window tests: a fixture with the Qt application, window
// classes whose procedure logs every event, and loops that run the queue.
#pragma once

#include "platform/app.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wintest {

using plat::Ev;
using plat::Event;
using plat::WindowId;

inline const char* eventName(Ev k) {
  switch (k) {
#define IW_EV_NAME(n) \
  case Ev::n: return #n;
    IW_EV_NAME(Null) IW_EV_NAME(NcCreate) IW_EV_NAME(Create) IW_EV_NAME(Destroy) IW_EV_NAME(NcDestroy)
    IW_EV_NAME(GetMinMaxInfo) IW_EV_NAME(WindowPosChanging) IW_EV_NAME(Move) IW_EV_NAME(Size)
    IW_EV_NAME(ShowWindow) IW_EV_NAME(Enable) IW_EV_NAME(MouseActivate) IW_EV_NAME(ActivateApp)
    IW_EV_NAME(Activate) IW_EV_NAME(SetFocus) IW_EV_NAME(KillFocus) IW_EV_NAME(CaptureChanged)
    IW_EV_NAME(Paint) IW_EV_NAME(EraseBkgnd) IW_EV_NAME(SetCursor) IW_EV_NAME(KeyDown) IW_EV_NAME(KeyUp)
    IW_EV_NAME(Char) IW_EV_NAME(SysKeyDown) IW_EV_NAME(SysKeyUp) IW_EV_NAME(SysChar) IW_EV_NAME(MouseMove)
    IW_EV_NAME(ButtonDown) IW_EV_NAME(ButtonUp) IW_EV_NAME(ButtonDblClk) IW_EV_NAME(MouseWheel)
    IW_EV_NAME(HScroll) IW_EV_NAME(VScroll) IW_EV_NAME(Timer) IW_EV_NAME(SysCommand) IW_EV_NAME(Close)
    IW_EV_NAME(User) IW_EV_NAME(Quit)
#undef IW_EV_NAME
    default: return "?";
  }
}

// The events a window procedure saw, in order.
class Log {
 public:
  void add(const Event& e) { events.push_back(e); }
  void clear() { events.clear(); }
  // Names an id so that names() can tell windows apart.
  void label(WindowId w, std::string name) { labels_[w] = std::move(name); }
  // "Kind" or "Kind:label" for each event, leaving out the kinds given.
  std::vector<std::string> names(std::vector<Ev> skip = {Ev::SetCursor, Ev::NcHitTest}) const {
    std::vector<std::string> out;
    for (const Event& e : events) {
      if (std::find(skip.begin(), skip.end(), e.kind) != skip.end()) continue;
      std::string n = eventName(e.kind);
      auto it = labels_.find(e.window);
      if (it != labels_.end()) n += ":" + it->second;
      out.push_back(n);
    }
    return out;
  }
  std::vector<Event> of(Ev kind) const {
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.kind == kind) out.push_back(e);
    return out;
  }
  std::vector<Event> events;

 private:
  std::map<WindowId, std::string> labels_;
};

class Windows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
  void TearDown() override {
    // Handlers may refer to the test's locals, which are gone by now.
    handlers.clear();
    plat::testing::resetWindows();
  }

  // A class whose procedure logs each event, then runs the handler given
  // for its kind, or the default handling.
  void registerLogged(const std::string& name, uint32_t style = 0, int extra = 0) {
    plat::WindowClass c;
    c.name = name;
    c.style = style;
    c.windowExtra = extra;
    c.backgroundBrush = plat::Brush::solid(plat::rgb(255, 255, 255));
    c.proc = [this](Event& e) -> intptr_t {
      log.add(e);
      auto it = handlers.find(e.kind);
      if (it != handlers.end()) return it->second(e);
      return plat::defaultProc(e);
    };
    ASSERT_TRUE(plat::registerClass(c));
  }

  WindowId make(const std::string& cls, uint32_t style, const plat::Rect& r, WindowId parent = 0,
                uint32_t id = 0, uint32_t exStyle = 0) {
    plat::CreateSpec s;
    s.cls = cls;
    s.style = style;
    s.exStyle = exStyle;
    s.parent = parent;
    s.rect = r;
    s.id = id;
    return plat::create(s);
  }

  // A visible popup (no window-manager frame) of a logged class.
  WindowId popup(const plat::Rect& r, const std::string& cls = "Logged", uint32_t style = 0) {
    return make(cls, plat::WS_POPUP | plat::WS_VISIBLE | style, r);
  }

  WindowId childOf(WindowId parent, const plat::Rect& r, uint32_t id = 0, const std::string& cls = "Logged",
                   uint32_t style = 0) {
    return make(cls, plat::WS_CHILD | plat::WS_VISIBLE | style, r, parent, id);
  }

  // A visible top-level window with the window manager's frame.
  WindowId overlapped(const plat::Rect& r) { return make("Logged", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, r); }

  // A popup not shown yet.
  WindowId hidden(const plat::Rect& r) { return make("Logged", plat::WS_POPUP, r); }

  // Dispatches every event that waits now, without blocking.
  int drain() {
    Event e;
    int n = 0;
    while (plat::peekEvent(e, 0, Ev::Null, Ev::Null, true)) {
      plat::translate(e);
      plat::dispatch(e);
      ++n;
    }
    return n;
  }

  // Runs the loop until the condition holds or the time is up.
  bool runUntil(const std::function<bool()>& done, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Event e;
      if (plat::peekEvent(e, 0, Ev::Null, Ev::Null, true)) {
        plat::translate(e);
        plat::dispatch(e);
      } else {
        QTest::qWait(1);
      }
    }
    return true;
  }

  QWidget* client(WindowId w) { return plat::testing::clientWidget(w); }

  Log log;
  std::map<Ev, std::function<intptr_t(Event&)>> handlers;
};

// The pixel of a Qt image as a COLORREF.
inline plat::Color colorAt(const QImage& image, int x, int y) {
  QRgb p = image.pixel(x, y);
  return plat::rgb(uint8_t(qRed(p)), uint8_t(qGreen(p)), uint8_t(qBlue(p)));
}

}  // namespace wintest
