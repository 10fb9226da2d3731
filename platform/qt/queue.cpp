// The event queue: posted events, queued input, quit, paint and timers, and
// the calls that take events out of it.
#include "winsys.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace plat {

namespace win {

namespace {

// Timer due times are on this clock. It is steady, so setting the system time neither fires nor
// delays them.
uint64_t nowMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// Null for both ends means no filter; otherwise both ends are included.
bool inRange(Ev kind, Ev first, Ev last) {
  if (first == Ev::Null && last == Ev::Null) return true;
  return kind >= first && kind <= last;
}

// Time and cursor are taken when the event is made. A posted event thus carries the moment of
// posting, a Paint or Timer that of the look which produced it.
Event made(WindowId w, Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam) {
  return Event{w, kind, code, wparam, lparam, tickCount(), sys().cursorPos};
}

uint32_t inputKinds(Ev kind) {
  if (kind >= KeyFirst && kind <= KeyLast) return QS_KEY;
  if (kind == Ev::MouseMove) return QS_MOUSEMOVE;
  return QS_MOUSEBUTTON;
}

bool isKeyStroke(Ev kind) {
  return kind == Ev::KeyDown || kind == Ev::KeyUp || kind == Ev::SysKeyDown || kind == Ev::SysKeyUp;
}

// The next event for the window (0: any) in the range, in the order of
// retrieval; removed when asked. Input is left out unless withInput.
bool next(Event& e, WindowId w, Ev first, Ev last, bool remove, bool withInput = true) {
  // The order is posted events, input, quit, paint, timers; a later source is reached only when
  // the earlier ones hold nothing that matches.
  System& s = sys();
  for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
    if ((w == 0 || it->window == w) && inRange(it->kind, first, last)) {
      e = *it;
      if (remove) s.posted.erase(it);
      return true;
    }
  }
  for (size_t i = 0; withInput && i < s.input.size();) {
    Event ev;
    // Input is matched to its window at the time of the look, not when it was queued. A record
    // that no longer resolves is dropped even by a look that removes nothing, after keepKeyState
    // has seen it.
    if (!resolveInput(s.input[i], ev)) {
      keepKeyState(s.input[i]);
      s.input.erase(s.input.begin() + ptrdiff_t(i));
      continue;
    }
    if ((w == 0 || ev.window == w) && inRange(ev.kind, first, last)) {
      // A mere look stops here, so neither takeInput nor the keyboard hooks run until the event is
      // really taken.
      if (!remove) {
        e = ev;
        return true;
      }
      // Taken out of the queue before anything is called, so a nested retrieval cannot deliver it
      // a second time.
      InputRecord in = std::move(s.input[i]);
      s.input.erase(s.input.begin() + ptrdiff_t(i));
      // Activation and the cursor may send events that change the queue;
      // an eaten press leaves nothing to answer, so look again. A key the
      // keyboard hooks swallow is gone too.
      if (!takeInput(in, ev)) return next(e, w, first, last, remove, withInput);
      if (isKeyStroke(ev.kind) && callKeyboardHooks(HC_ACTION, uint32_t(ev.wparam), ev.lparam))
        return next(e, w, first, last, remove, withInput);
      e = ev;
      return true;
    }
    ++i;
  }
  // Quit belongs to no window, so a look limited to one window does not see it. Events posted
  // after postQuit still come before it.
  if (s.quitPending && w == 0 && inRange(Ev::Quit, first, last)) {
    e = made(0, Ev::Quit, uint32_t(s.quitCode), uintptr_t(s.quitCode), 0);
    if (remove) s.quitPending = false;
    return true;
  }
  if (inRange(Ev::Paint, first, last)) {
    for (auto it = s.paintSet.begin(); it != s.paintSet.end();) {
      WindowRecord* r = find(*it);
      // Entries whose window is gone or has nothing left to paint are cleared on the way. A hidden
      // window keeps its entry and is painted once it is visible.
      if (!r || !r->paintPending || r->update.empty()) {
        if (r) r->paintPending = false;
        it = s.paintSet.erase(it);
        continue;
      }
      if ((w == 0 || *it == w) && isVisibleRec(*r)) {
        e = made(*it, Ev::Paint, 0, 0, 0);
        // Made once: a Paint left unvalidated comes again only after the
        // next invalidation.
        if (remove) {
          r->paintPending = false;
          s.paintSet.erase(it);
        }
        return true;
      }
      ++it;
    }
  }
  if (inRange(Ev::Timer, first, last)) {
    uint64_t now = nowMs();
    TimerRecord* due = nullptr;
    // The timer longest overdue wins; with equal due times the one earlier in the list does.
    for (TimerRecord& t : s.timers)
      if ((w == 0 || t.window == w) && t.due <= now && (!due || t.due < due->due)) due = &t;
    if (due) {
      e = made(due->window, Ev::Timer, due->id, due->id, 0);
      // Counted from now, so missed periods merge into one event: period 50, due at 100 and taken
      // at 270, gives one Timer and the next at 320.
      if (remove) due->due = now + due->period;
      return true;
    }
  }
  return false;
}

}  // namespace

// Milliseconds until the next timer is due; -1 without timers.
int untilNextTimer() {
  System& s = sys();
  if (s.timers.empty()) return -1;
  uint64_t now = nowMs(), first = UINT64_MAX;
  for (const TimerRecord& t : s.timers) first = std::min(first, t.due);
  // 0 means a timer is already due. Long waits are capped at 2^30 ms, so the value fits an int;
  // the caller simply waits again.
  return first <= now ? 0 : int(std::min<uint64_t>(first - now, 1u << 30));
}

namespace {

// Blocks in Qt until something arrives or the next timer is due.
void waitForQt() {
  System& s = sys();
  int timeout = untilNextTimer();
  if (timeout == 0) return;
  QtCall call;
  // processEvents itself has no time limit here; this timer wakes it when the next of ours is due.
  // With -1 there is none and only Qt ends the wait.
  if (timeout > 0) s.wakeTimer->start(timeout);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  s.wakeTimer->stop();
  call.finish();
}

// Keeps what eventTime and eventPos report. Called only for events actually removed, so a look
// leaves both unchanged.
void retrieved(const Event& e) {
  System& s = sys();
  s.lastTime = e.time;
  s.lastPos = e.pos;
}

}  // namespace

// The kinds pile up until a retrieval or a status call clears them.
void noteKinds(uint32_t qs) {
  sys().newKinds |= qs;
  wakeModalPump();
}

// Takes from what is already queued, without pumping Qt. Quit comes out like any other event, so
// the caller must check the kind.
bool takeNext(Event& e, bool withInput) {
  if (!next(e, 0, Ev::Null, Ev::Null, true, withInput)) return false;
  retrieved(e);
  return true;
}

// Queued input does not count here. A paint counts only under the conditions next() sets, so true
// is not given for a hidden window's update.
bool workWaits() {
  System& s = sys();
  if (!s.posted.empty() || s.quitPending || untilNextTimer() == 0) return true;
  for (WindowId id : s.paintSet)
    if (WindowRecord* r = find(id); r && r->paintPending && !r->update.empty() && isVisibleRec(*r)) return true;
  return false;
}

void enqueueInput(InputRecord&& r) {
  noteKinds(inputKinds(r.kind));
  sys().input.push_back(std::move(r));
}

void dropEventsOf(WindowId w) {
  System& s = sys();
  s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(), [w](const Event& e) { return e.window == w; }),
                 s.posted.end());
  // Matches the target recorded with the input. Each dropped record passes through keepKeyState
  // first, as in next().
  s.input.erase(std::remove_if(s.input.begin(), s.input.end(),
                               [w](const InputRecord& r) {
                                 if (r.target != w) return false;
                                 keepKeyState(r);
                                 return true;
                               }),
                s.input.end());
  s.paintSet.erase(w);
}

// next() needs both the flag and the set entry. The set holds ids, not records, so an entry left
// by a destroyed window can be recognised.
void markPaint(WindowRecord& r) {
  r.paintPending = true;
  sys().paintSet.insert(r.id);
  noteKinds(QS_PAINT);
}

void killTimersOf(WindowId w) {
  auto& t = sys().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [w](const TimerRecord& x) { return x.window == w; }), t.end());
}

}  // namespace win

// ---- posting and sending ----

bool post(WindowId w, Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam) {
  // Window 0 is allowed and makes an event for no window; an id that is not found is refused.
  if (w && !find(w)) return false;
  sys().posted.push_back(win::made(w, kind, code, wparam, lparam));
  win::noteKinds(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
  return true;
}

// Only a flag and a code, not a queued event: a second call before retrieval replaces the code and
// still yields one Quit.
void postQuit(int exitCode) {
  win::System& s = sys();
  s.quitPending = true;
  s.quitCode = exitCode;
  win::wakeModalPump();
}

// Calls the window directly, past the queue, and returns when it has answered. A window that is
// gone answers 0.
intptr_t send(WindowId w, Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam) {
  win::rethrowOutside();
  WindowRecord* r = find(w);
  return r ? win::sendTo(*r, kind, code, wparam, lparam) : 0;
}

intptr_t dispatch(Event& e) {
  win::rethrowOutside();
  WindowRecord* r = find(e.window);
  return r ? win::callProc(*r, e) : 0;
}

// ---- retrieval ----

namespace win {
namespace {

// Posted events come before any input, so while they wait Qt need only be
// asked now and then (its timers and window-manager events keep coming).
void pumpUnlessPostedWait() {
  System& s = sys();
  uint64_t now = nowMs();
  // If events are posted and the last pump was 3 ms ago, Qt is left alone; from 5 ms on it is
  // pumped again. With nothing posted it is pumped each time.
  if (!s.posted.empty() && now - s.lastPump < 5) return;
  s.lastPump = now;
  pump();
}

}  // namespace

void pumpForPoll() {
  System& s = sys();
  const uint64_t now = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
  // In microseconds, so a program polling in a tight loop pumps at most about once a millisecond.
  // UINT64_MAX marks that no poll has pumped yet.
  if (s.lastPollPump != UINT64_MAX && now - s.lastPollPump < 1000) return;
  pump();
  s.lastPollPump = now;
}

}  // namespace win

bool getEvent(Event& e) {
  win::rethrowOutside();
  win::System& s = sys();
  for (;;) {
    win::pumpUnlessPostedWait();
    // Cleared after the pump: what this look can see no longer counts as new for queueStatus.
    s.newKinds = 0;
    if (win::next(e, 0, Ev::Null, Ev::Null, true)) {
      win::retrieved(e);
      return e.kind != Ev::Quit;
    }
    // A wake-up may bring nothing for the caller, hence the loop.
    win::waitForQt();
  }
}

bool peekEvent(Event& e, WindowId window, Ev first, Ev last, bool remove) {
  win::rethrowOutside();
  // A look that takes nothing is a poll (is Escape waiting?): pumped as the
  // polls are.
  if (window == 0 && first == Ev::Null && last == Ev::Null) win::pumpUnlessPostedWait();
  else if (!remove) win::pumpForPoll();
  else win::pump();
  // Cleared even if nothing matches the filter, so a narrow look also uses up the new bits of
  // other kinds.
  sys().newKinds = 0;
  if (!win::next(e, window, first, last, remove)) return false;
  if (remove) win::retrieved(e);
  return true;
}

namespace win {

// Waits at most once and may return with nothing queued, unlike waitEvent, which loops until an
// event is there. Both leave the event in place.
void waitOnce() {
  rethrowOutside();
  pump();
  Event e;
  if (!next(e, 0, Ev::Null, Ev::Null, false)) waitForQt();
}

}  // namespace win

void waitEvent() {
  win::rethrowOutside();
  Event e;
  for (;;) {
    win::pump();
    if (win::next(e, 0, Ev::Null, Ev::Null, false)) return;
    win::waitForQt();
  }
}

namespace {

uint32_t queueStatusAfterPump(uint32_t flags, bool poll) {
  win::rethrowOutside();
  win::System& s = sys();
  if (poll) win::pumpForPoll();
  else win::pump();
  uint32_t now = 0;
  if (!s.posted.empty()) now |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  for (const win::InputRecord& in : s.input) {
    Event ev;
    // Counted by the resolved kind; input that resolves to no window is passed over but stays
    // queued.
    if (win::resolveInput(in, ev)) now |= win::inputKinds(ev.kind);
  }
  for (WindowId id : s.paintSet)
    if (WindowRecord* r = find(id); r && r->paintPending && !r->update.empty() && win::isVisibleRec(*r)) {
      now |= QS_PAINT;
      break;
    }
  if (win::untilNextTimer() == 0) {
    now |= QS_TIMER;
    // Nothing calls noteKinds when a timer falls due, so the bit is set here and is reported as
    // new on each call while the timer waits.
    s.newKinds |= QS_TIMER;
  }
  // The high half holds what waits now, the low half what came since the last clearing. A paint
  // already reported once therefore shows in the high half only.
  uint32_t result = ((now & flags) << 16) | (s.newKinds & flags);
  s.newKinds = 0;
  return result;
}

}  // namespace

uint32_t queueStatus(uint32_t flags) { return queueStatusAfterPump(flags, false); }

uint32_t pollQueueStatus(uint32_t flags) { return queueStatusAfterPump(flags, true); }

uint32_t eventTime() { return sys().lastTime; }
Point eventPos() { return sys().lastPos; }

// ---- timers ----

uint32_t setTimer(WindowId w, uint32_t id, uint32_t ms) {
  win::System& s = sys();
  if (w && !find(w)) return 0;
  // At least 10 ms: a request for 0 would otherwise be due on every look.
  uint32_t period = std::max<uint32_t>(ms, 10);
  if (!w) {
    bool known = std::any_of(s.timers.begin(), s.timers.end(),
                             [id](const win::TimerRecord& t) { return t.window == 0 && t.id == id; });
    // Without a window the caller's id counts only if such a timer already runs, which is then
    // restarted; otherwise a fresh id is given, and the caller must keep it for killTimer.
    if (!known || id == 0) id = s.nextTimerId++;
  }
  uint64_t due = win::nowMs() + period;
  win::wakeModalPump();
  for (win::TimerRecord& t : s.timers)
    if (t.window == w && t.id == id) {
      t.period = period;
      t.due = due;
      // Restarted in place, so one window and id never have two timers. Id 0 on a window is valid
      // but returns 1, since 0 means failure.
      return id ? id : 1;
    }
  s.timers.push_back({w, id, period, due});
  return id ? id : 1;
}

// Timer events are made at retrieval, not queued, so once the record is erased none is left over
// from it.
bool killTimer(WindowId w, uint32_t id) {
  auto& t = sys().timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const win::TimerRecord& x) { return x.window == w && x.id == id; });
  if (it == t.end()) return false;
  t.erase(it);
  return true;
}

}  // namespace plat
