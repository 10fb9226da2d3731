// Plat's queue inside Qt's own modal loops (QMenu::exec, QDrag::exec, message
// boxes): a timer that runs at once whenever plat has work (posted events,
// paints, due timers) and otherwise waits for the next timer. Internal to
// iwplat.
#pragma once

#include "winsys.h"

#include <functional>
#include <string>

class QTimer;

namespace plat::win {

class ModalPump {
 public:
  // Events pass the message filters with `msgf` (-1: none) before they are
  // handled; `owner` gets EnterIdle (msgf) when the queue empties (0:
  // nobody); `close` ends the Qt loop (Quit arrived, or a procedure threw).
  ModalPump(int msgf, WindowId owner, std::function<void()> close);
  ~ModalPump();
  ModalPump(const ModalPump&) = delete;
  ModalPump& operator=(const ModalPump&) = delete;

  // Keys taken from plat's queue go here instead of being dispatched (a
  // menu takes them); true when taken.
  std::function<bool(const Event&)> keySink;
  // Names the run for the report of a run left open once nothing drives it
  // (test processes: refuseUnexpectedModal); a pump without it is not
  // checked (a drag ends by itself).
  std::function<std::string()> describe;
  void wake();
  int msgf() const { return msgf_; }

 private:
  void step();
  void rearm();

  int msgf_;
  WindowId owner_;
  std::function<void()> close_;
  QTimer* timer_;
  ModalPump* outer_;
  bool idleSent_ = false;
  bool closing_ = false;
  bool undriven_ = false;  // found idle with nothing driving it once
};

}  // namespace plat::win
