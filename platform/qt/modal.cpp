// Hooks, and plat's queue inside Qt's own modal loops.
#include "modal.h"

#include "testing.h"

#include <QTimer>

#include <algorithm>

namespace plat {

// ---- hooks ----

namespace {

HookId addHook(win::System::Hook hook) {
  win::System& s = sys();
  hook.id = s.nextHook++;
  s.hooks.push_back(std::move(hook));
  return s.hooks.back().id;
}

bool installed(HookId id) {
  const auto& hooks = sys().hooks;
  return std::any_of(hooks.begin(), hooks.end(), [id](const win::System::Hook& h) { return h.id == id; });
}

// Calls the hooks newest first until one swallows; hooks may add or remove
// hooks meanwhile.
template <typename Call>
bool callHooks(Call call) {
  std::vector<win::System::Hook> hooks = sys().hooks;
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
    if (installed(it->id) && call(*it)) return true;
  return false;
}

}  // namespace

HookId addMessageFilter(MessageFilter filter) {
  if (!filter) return 0;
  win::System::Hook h;
  h.filter = std::move(filter);
  return addHook(std::move(h));
}

HookId addKeyboardHook(KeyboardHook hook) {
  if (!hook) return 0;
  win::System::Hook h;
  h.keyboard = std::move(hook);
  return addHook(std::move(h));
}

HookId addIdleHook(IdleHook hook) {
  if (!hook) return 0;
  win::System::Hook h;
  h.idle = std::move(hook);
  return addHook(std::move(h));
}

bool removeHook(HookId id) {
  auto& hooks = sys().hooks;
  auto it = std::find_if(hooks.begin(), hooks.end(), [id](const win::System::Hook& h) { return h.id == id; });
  if (it == hooks.end()) return false;
  hooks.erase(it);
  return true;
}

bool callMessageFilter(Event& e, int code) {
  return callHooks([&](const win::System::Hook& h) { return h.filter && h.filter(code, e); });
}

namespace win {

bool callKeyboardHooks(int code, uint32_t vk, intptr_t lparam) {
  return callHooks([&](const System::Hook& h) { return h.keyboard && h.keyboard(code, vk, lparam); });
}

void callIdleHooks(int code) {
  callHooks([&](const System::Hook& h) {
    if (h.idle) h.idle(code);
    return false;
  });
}

// ---- the modal pump ----

namespace {

// How long a run left without a driver waits before it is ended: a turn of
// Qt's loop for the driver's last input.
constexpr int kUndrivenGraceMs = 10;

}  // namespace

ModalPump::ModalPump(int msgf, WindowId owner, std::function<void()> close)
    : msgf_(msgf), owner_(owner), close_(std::move(close)), timer_(new QTimer()), outer_(sys().modalPump) {
  timer_->setSingleShot(true);
  QObject::connect(timer_, &QTimer::timeout, [this] { step(); });
  sys().modalPump = this;
  timer_->start(0);
}

ModalPump::~ModalPump() {
  sys().modalPump = outer_;
  delete timer_;
  if (outer_) outer_->wake();
}

void ModalPump::wake() {
  if (closing_) return;
  if (!timer_->isActive() || timer_->remainingTime() > 0) timer_->start(0);
}

void ModalPump::rearm() {
  if (closing_) return;
  if (workWaits()) {
    timer_->start(0);
    return;
  }
  int ms = untilNextTimer();
  if (ms >= 0) timer_->start(ms);
}

void ModalPump::step() {
  System& s = sys();
  if (closing_ || s.modalPump != this) return;
  fromQt([&] {
    int handled = 0;
    Event e;
    while (handled < 100 && !closing_ && takeNext(e, false)) {
      ++handled;
      if (e.kind == Ev::Quit) {
        // The loop ends; Quit stays for the loop around it.
        postQuit(int(e.code));
        closing_ = true;
        break;
      }
      if (msgf_ >= 0 && callMessageFilter(e, msgf_)) continue;
      if (keySink && e.kind >= KeyFirst && e.kind <= KeyLast && keySink(e)) continue;
      translate(e);
      dispatch(e);
    }
    updateScreens();
    if (handled > 0) {
      idleSent_ = false;
      undriven_ = false;
    } else if (!idleSent_ && msgf_ >= 0) {
      idleSent_ = true;
      callIdleHooks(msgf_);
      if (WindowRecord* r = find(owner_)) sendTo(*r, Ev::EnterIdle, uint32_t(msgf_), uintptr_t(msgf_), intptr_t(owner_));
    }
  });
  if (s.pending) closing_ = true;
  // Idle while nothing expects the run any more (its driver is done, but the
  // run stayed): it ends as a run nothing expects. What the driver did last
  // may still wait in Qt's queue (input it synthesized): it gets a turn of
  // Qt's loop first.
  if (!closing_ && describe && !workWaits() && modalRunsUnexpected()) {
    if (!undriven_) {
      undriven_ = true;
      timer_->start(kUndrivenGraceMs);
      return;
    }
    closing_ = refuseUnexpectedModal([this] { return describe() + ", still open when its driver was done"; });
  } else {
    undriven_ = false;
  }
  if (closing_) {
    if (close_) close_();
    return;
  }
  rearm();
}

void wakeModalPump() {
  if (ModalPump* p = sys().modalPump) p->wake();
}

// ---- modal runs nobody drives (test processes) ----

bool modalRunsUnexpected() {
  const System& s = sys();
  return s.unexpectedModalReport && s.modalDriversAlive == 0;
}

bool refuseUnexpectedModal(const std::function<std::string()>& describe) {
  System& s = sys();
  if (!modalRunsUnexpected()) return false;
  // A copy: the report may set another one.
  auto report = s.unexpectedModalReport;
  report(describe());
  return true;
}

}  // namespace win

namespace testing {

void setUnexpectedModalReport(std::function<void(const std::string&)> report) {
  sys().unexpectedModalReport = std::move(report);
}

ExpectModalRuns::ExpectModalRuns() { ++sys().modalDriversAlive; }

ExpectModalRuns::~ExpectModalRuns() {
  // The last driver gone: a Qt loop that is open now is looked at again.
  if (--sys().modalDriversAlive == 0) win::wakeModalPump();
}

}  // namespace testing
}  // namespace plat
