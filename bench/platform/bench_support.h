// Helpers of the platform benchmarks: the Qt application, plain windows and
// the queue drained.
#pragma once

#include "platform/app.h"
#include "platform/window.h"

#include <cstdlib>

namespace benchsupport {

// The Qt application; without a display the benchmarks run offscreen.
inline void ensureApp() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  plat::init(0, nullptr);
}

// A window of a class (registered afresh) with the procedure given.
inline plat::WindowId makeWindow(const char* cls, plat::Rect rect, plat::WndProc proc,
                                 uint32_t style = plat::WS_POPUP | plat::WS_VISIBLE) {
  plat::WindowClass c;
  c.name = cls;
  c.proc = std::move(proc);
  c.backgroundBrush = plat::Brush::solid(plat::rgb(255, 255, 255));
  plat::unregisterClass(cls);
  plat::registerClass(c);
  plat::CreateSpec s;
  s.cls = cls;
  s.style = style;
  s.rect = rect;
  return plat::create(s);
}

inline void drainQueue() {
  plat::Event e;
  while (plat::peekEvent(e)) plat::dispatch(e);
}

}  // namespace benchsupport
