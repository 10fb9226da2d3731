// The "tooltips_class32" class: a pop-up drawn by plat that shows the text
// of the tool under the mouse (fed with TTM_RELAYEVENT) after a delay, or,
// for tracking tools, wherever TTM_TRACKPOSITION puts it. Texts given as
// kTextCallback are asked of the tool's window with TTN_GETDISPINFO.
#include "controls.h"

#include <algorithm>
#include <cstring>

namespace plat::ctl {

namespace {

// Shows one tip at a time for a list of tools, each known by its window and id. A relayed mouse
// move picks the tool and starts the show timer; when it fires, handle looks the tool up again,
// calls show and starts the hide timer. Tracking bypasses relay and these timers and calls show
// straight from message. The current tool is kept as a window and id rather than a pointer,
// because notifications sent on the way can run code that changes the tool list.
constexpr uint32_t kShowTimer = 1;
constexpr uint32_t kHideTimer = 2;
constexpr int32_t kMarginX = 4;
constexpr int32_t kMarginY = 2;

class TooltipControl : public Control {
 public:
  using Control::Control;
  intptr_t handle(Event& e) override;

 private:
  struct Tool {
    // The text pointer in here is cleared when the tool is added, since the caller's string need
    // not outlive the message; the copy is in text.
    ToolInfo info;
    std::string text;
    // The text is asked for each time it is needed, and text stays empty.
    bool callback = false;
  };

  Tool* findTool(WindowId window, uintptr_t toolId);
  Tool* toolAt(WindowId window, Point client);
  std::string textOf(const Tool& t);
  void show(Tool& t, Point screen, bool exact);
  void hide();
  void relay(const Event& m);
  void paint();
  intptr_t message(Event& e);

  std::vector<Tool> tools_;
  bool active_ = true;
  bool shown_ = false;
  // Stays set after hide, so a tip dismissed by a click or by time does not return while the mouse
  // remains on the same tool. relay clears it once the mouse is on no tool.
  WindowId curWindow_ = 0;  // the tool shown or waited for
  uintptr_t curId_ = 0;
  bool tracking_ = false;
  Point trackPos_;
  // Zero or less means a single line; a positive value is the width in pixels at which the text
  // wraps.
  int32_t maxWidth_ = -1;
  Color bk_ = sysColor(COLOR_INFOBK);
  Color fg_ = sysColor(COLOR_INFOTEXT);
  // Delays in milliseconds: this one before a first tip, autopop_ for how long a tip stays, and
  // reshow_ when the mouse goes from a shown tip to another tool.
  uint32_t initial_ = 500;
  uint32_t autopop_ = 5000;
  uint32_t reshow_ = 100;
  // The text as last measured. paint draws this copy, so painting sends no notification and the
  // text fits the window.
  std::string shownText_;
};

// The result points into tools_ and is good only until the list changes. After anything that sends
// a message, look the tool up again.
TooltipControl::Tool* TooltipControl::findTool(WindowId window, uintptr_t toolId) {
  for (Tool& t : tools_)
    if (t.info.window == window && t.info.id == toolId) return &t;
  return nullptr;
}

// The first match in list order wins where rectangles overlap. With TTF_IDISHWND the tool is a
// whole window given by its id, and its rectangle is ignored. Tracking tools are passed over
// because the mouse does not trigger them.
TooltipControl::Tool* TooltipControl::toolAt(WindowId window, Point client) {
  for (Tool& t : tools_) {
    if (t.info.flags & TTF_TRACK) continue;
    if (t.info.flags & TTF_IDISHWND) {
      if (WindowId(t.info.id) == window) return &t;
      continue;
    }
    if (t.info.window == window && t.info.rect.contains(client)) return &t;
  }
  return nullptr;
}

std::string TooltipControl::textOf(const Tool& t) {
  if (!t.callback) return t.text;
  TtDispInfo info;
  info.lparam = t.info.lparam;
  info.flags = t.info.flags;
  info.hdr = {id, t.info.id, TTN_GETDISPINFO};
  send(t.info.window, Ev::Notify, uint32_t(t.info.id), t.info.id, reinterpret_cast<intptr_t>(&info));
  // The window may answer with a pointer or fill the buffer. Both reads are bounded, so text
  // without a NUL ends at 4096 bytes or at the buffer's size. The tool itself is not used after
  // the send, as the handler may have removed it.
  if (info.text && info.text != kTextCallback) return std::string(info.text, strnlen(info.text, 4096));
  return std::string(info.buffer, strnlen(info.buffer, sizeof info.buffer));
}

// With exact set, screen is taken as the top left corner as it is; otherwise the tip is moved to
// fit on the screen. The tool's keys are copied first because textOf may run the window's handler,
// after which t may no longer be valid.
void TooltipControl::show(Tool& t, Point screen, bool exact) {
  WindowId window = t.info.window;
  uintptr_t toolId = t.info.id;
  std::string text = textOf(t);
  // Covers a tool removed by its own handler, and an empty text, which hides the tip rather than
  // showing an empty box.
  if (!isWindow(id) || !findTool(window, toolId) || text.empty()) {
    hide();
    return;
  }
  shownText_ = text;
  auto dc = DC::memory(nullptr);
  dc->setFont(currentFont());
  uint32_t dt = DT_NOPREFIX | DT_EXPANDTABS;
  // The height starts at 0 and is filled in by DT_CALCRECT. A text measured as 100 by 16 gives a
  // client area of 108 by 20 with the margins.
  Rect measure{0, 0, maxWidth_ > 0 ? maxWidth_ : 4096, 0};
  if (maxWidth_ > 0) dt |= DT_WORDBREAK;
  else dt |= DT_SINGLELINE;
  drawText(*dc, text, measure, dt | DT_CALCRECT);
  Rect client{0, 0, measure.width() + 2 * kMarginX, measure.height() + 2 * kMarginY};
  Rect rect = win::windowRectFor(style(id), uint32_t(windowLong(id, GWL_EXSTYLE)), client);
  Point at = screen;
  if (!exact) {
    Size s = screenSize();
    // On a screen 1920 wide, a tip 200 wide asked for at 1800 goes to 1720. The inner max keeps
    // the upper bound from falling below 0, so a tip wider than the screen starts at 0.
    at.x = std::clamp(at.x, 0, std::max(0, s.cx - rect.width()));
    at.y = std::clamp(at.y, 0, std::max(0, s.cy - rect.height()));
  }
  Rect place = offset(rect, at.x - rect.left, at.y - rect.top);
  NotifyHeader hdr{id, toolId, TTN_SHOW};
  send(window, Ev::Notify, uint32_t(toolId), toolId, reinterpret_cast<intptr_t>(&hdr));
  // The handler of TTN_SHOW may have destroyed the tip's window.
  if (!isWindow(id)) return;
  setPos(id, kZTopMost, place, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  shown_ = true;
  curWindow_ = window;
  curId_ = toolId;
  // A tip shown again at the same place and size would otherwise keep its old text.
  invalidate(id, static_cast<const Rect*>(nullptr), true);
}

// The timers are stopped even when nothing is shown, which also cancels a tip still waiting to
// appear.
void TooltipControl::hide() {
  killTimer(id, kShowTimer);
  killTimer(id, kHideTimer);
  if (!shown_) return;
  // Cleared before the notification, so a handler that makes the tip hide again gets no second
  // TTN_POP.
  shown_ = false;
  setPos(id, 0, {}, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  NotifyHeader hdr{id, curId_, TTN_POP};
  if (isWindow(curWindow_)) send(curWindow_, Ev::Notify, uint32_t(curId_), curId_, reinterpret_cast<intptr_t>(&hdr));
}

void TooltipControl::relay(const Event& m) {
  if (!active_ || tracking_) return;
  switch (m.kind) {
    case Ev::MouseMove: {
      Tool* t = toolAt(m.window, pointOf(m.lparam));
      if (!t) {
        hide();
        curWindow_ = 0;
        curId_ = 0;
        return;
      }
      // The mouse is still on the tool that is shown, waited for or already dismissed, so the
      // running delay is not restarted.
      if (t->info.window == curWindow_ && t->info.id == curId_ && (shown_ || curWindow_)) return;
      // Read before hide clears it: it selects the shorter delay when a tip was already up.
      bool wasShown = shown_;
      hide();
      curWindow_ = t->info.window;
      curId_ = t->info.id;
      setTimer(id, kShowTimer, wasShown ? reshow_ : initial_);
      return;
    }
    case Ev::ButtonDown:
    case Ev::ButtonUp:
    case Ev::ButtonDblClk:
    case Ev::MouseWheel:
      hide();
      return;
    default: return;
  }
}

void TooltipControl::paint() {
  auto dc = beginPaint();
  if (!dc) return;
  Rect client = clientRect(id);
  dc->fillRect(client, Brush::solid(bk_));
  dc->frameRect(client, Brush::solid(sysColor(COLOR_WINDOWFRAME)));
  dc->setTextColor(fg_);
  dc->setBkMode(TRANSPARENT);
  Rect text{kMarginX, kMarginY, client.right - kMarginX, client.bottom - kMarginY};
  // The margins and wrapping flags must match those in show, or the lines would break differently
  // from the measured size.
  drawText(*dc, shownText_, text, DT_NOPREFIX | DT_EXPANDTABS | (maxWidth_ > 0 ? DT_WORDBREAK : DT_SINGLELINE));
}

intptr_t TooltipControl::message(Event& e) {
  auto info = [&]() { return reinterpret_cast<ToolInfo*>(e.lparam); };
  switch (e.code) {
    case TTM_ADDTOOL: {
      const ToolInfo* in = info();
      if (!in) return 0;
      // Adding a tool again replaces the old entry, so a window and id pair occurs only once in
      // the list.
      tools_.erase(std::remove_if(tools_.begin(), tools_.end(),
                                  [&](const Tool& x) { return x.info.window == in->window && x.info.id == in->id; }),
                   tools_.end());
      Tool t;
      t.info = *in;
      // The marker is recognised by its address, before the text is read as a string.
      t.callback = in->text == kTextCallback;
      if (in->text && !t.callback) t.text = std::string(in->text, strnlen(in->text, 4096));
      t.info.text = nullptr;
      tools_.push_back(std::move(t));
      return 1;
    }
    case TTM_DELTOOL: {
      const ToolInfo* in = info();
      if (!in) return 0;
      // Also stops the show timer if this tool was only waited for.
      if (in->window == curWindow_ && in->id == curId_) hide();
      tools_.erase(std::remove_if(tools_.begin(), tools_.end(),
                                  [&](const Tool& x) { return x.info.window == in->window && x.info.id == in->id; }),
                   tools_.end());
      return 0;
    }
    case TTM_NEWTOOLRECT:
      if (const ToolInfo* in = info())
        if (Tool* t = findTool(in->window, in->id)) t->info.rect = in->rect;
      return 0;
    case TTM_UPDATETIPTEXT:
    case TTM_SETTOOLINFO:
      if (const ToolInfo* in = info())
        if (Tool* t = findTool(in->window, in->id)) {
          if (e.code == TTM_SETTOOLINFO) {
            t->info.flags = in->flags;
            t->info.rect = in->rect;
            t->info.lparam = in->lparam;
          }
          t->callback = in->text == kTextCallback;
          t->text = in->text && !t->callback ? std::string(in->text, strnlen(in->text, 4096)) : std::string();
          // A visible tip is measured again at its present corner, so it changes size without
          // moving.
          if (shown_ && curWindow_ == in->window && curId_ == in->id) {
            Rect r = windowRect(id);
            show(*t, {r.left, r.top}, true);
          }
        }
      return 0;
    case TTM_GETTOOLINFO:
      if (ToolInfo* out = info())
        if (Tool* t = findTool(out->window, out->id)) {
          *out = t->info;
          // The text itself is not handed out here, only whether it is a callback; TTM_GETTEXT
          // copies it.
          out->text = t->callback ? kTextCallback : nullptr;
          return 1;
        }
      return 0;
    case TTM_GETTEXT:
      if (ToolInfo* out = info())
        if (Tool* t = findTool(out->window, out->id)) {
          // The text is copied into the caller's buffer (text points to it),
          // at most wparam bytes with the NUL.
          char* buffer = const_cast<char*>(out->text);
          std::string s = textOf(*t);
          if (buffer && e.wparam > 0) {
            // With wparam 10 and a text of 20 bytes, 9 bytes and the NUL are copied. The result is
            // still 20, so the caller can tell that the text was cut.
            size_t n = std::min<size_t>(s.size(), e.wparam - 1);
            std::memcpy(buffer, s.data(), n);
            buffer[n] = 0;
          }
          return intptr_t(s.size());
        }
      return 0;
    case TTM_GETTOOLCOUNT: return intptr_t(tools_.size());
    case TTM_ACTIVATE:
      active_ = e.wparam != 0;
      if (!active_) hide();
      return 0;
    case TTM_TRACKACTIVATE: {
      const ToolInfo* in = info();
      Tool* t = in ? findTool(in->window, in->id) : nullptr;
      if (!e.wparam || !t) {
        tracking_ = false;
        hide();
        return 0;
      }
      // While this is set relay ignores the mouse. No hide timer is started here, so the tip stays
      // until tracking is switched off or something else hides it.
      tracking_ = true;
      curWindow_ = t->info.window;
      curId_ = t->info.id;
      show(*t, trackPos_, (t->info.flags & TTF_ABSOLUTE) != 0);
      return 0;
    }
    case TTM_TRACKPOSITION:
      // Remembered even when no tip is up, because TTM_TRACKACTIVATE shows the tip at this
      // position.
      trackPos_ = pointOf(e.lparam);
      if (tracking_ && shown_)
        if (Tool* t = findTool(curWindow_, curId_)) {
          Rect r = windowRect(id);
          Point at = trackPos_;
          if (!(t->info.flags & TTF_ABSOLUTE)) {
            Size s = screenSize();
            at.x = std::clamp(at.x, 0, std::max(0, s.cx - r.width()));
            at.y = std::clamp(at.y, 0, std::max(0, s.cy - r.height()));
          }
          // Only moves the window: the text is not asked for again and no TTN_SHOW is sent.
          setPos(id, kZTopMost, {at.x, at.y, at.x + r.width(), at.y + r.height()}, SWP_NOACTIVATE | SWP_NOSIZE);
        }
      return 0;
    case TTM_RELAYEVENT:
      if (const Event* m = reinterpret_cast<const Event*>(e.lparam)) relay(*m);
      return 0;
    case TTM_POP: hide(); return 0;
    case TTM_UPDATE:
      if (shown_)
        if (Tool* t = findTool(curWindow_, curId_)) {
          Rect r = windowRect(id);
          show(*t, {r.left, r.top}, true);
        }
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      int32_t old = maxWidth_;
      maxWidth_ = int32_t(e.lparam);
      return old;
    }
    case TTM_GETMAXTIPWIDTH: return maxWidth_;
    case TTM_SETTIPBKCOLOR: bk_ = Color(e.wparam); return 0;
    case TTM_SETTIPTEXTCOLOR: fg_ = Color(e.wparam); return 0;
    case TTM_SETDELAYTIME: {
      // The low word is read as signed, so 0xFFFF is -1, and a negative delay restores the
      // default.
      int32_t ms = int16_t(loWord(uintptr_t(e.lparam)));
      switch (e.wparam) {
        case TTDT_AUTOMATIC:
          initial_ = ms < 0 ? 500 : uint32_t(ms);
          // The other two delays follow the initial one: 200 gives 2000 and 40, and the default
          // 500 gives the default 5000 and 100.
          autopop_ = initial_ * 10;
          reshow_ = initial_ / 5;
          break;
        case TTDT_INITIAL: initial_ = ms < 0 ? 500 : uint32_t(ms); break;
        case TTDT_AUTOPOP: autopop_ = ms < 0 ? 5000 : uint32_t(ms); break;
        case TTDT_RESHOW: reshow_ = ms < 0 ? 100 : uint32_t(ms); break;
        default: break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      switch (e.wparam) {
        case TTDT_INITIAL: return initial_;
        case TTDT_AUTOPOP: return autopop_;
        case TTDT_RESHOW: return reshow_;
        default: return initial_;
      }
    default: return 0;
  }
}

intptr_t TooltipControl::handle(Event& e) {
  intptr_t result = 0;
  if (handleCommon(e, result)) return result;
  switch (e.kind) {
    case Ev::Paint: paint(); return 0;
    // paint fills the whole client area, so no separate erase is needed.
    case Ev::EraseBkgnd: return 1;
    // A click on the tip must not take the activation from the window in use.
    case Ev::MouseActivate: return MA_NOACTIVATE;
    case Ev::ButtonDown: hide(); return 0;
    case Ev::Timer:
      if (e.code == kShowTimer) {
        // Stopped at once, so that each wait shows the tip only once.
        killTimer(id, kShowTimer);
        if (Tool* t = findTool(curWindow_, curId_)) {
          Point c = cursorPos();
          // Places the tip below the pointer rather than under it: a cursor height of 32 gives 21
          // pixels.
          show(*t, {c.x, c.y + sysMetric(SM_CYCURSOR) * 2 / 3}, false);
          // show may have ended by hiding, so shown_ is tested first. A delay of 0 leaves the tip
          // up with no time limit.
          if (shown_ && autopop_ > 0) setTimer(id, kHideTimer, autopop_);
        }
      } else if (e.code == kHideTimer) {
        hide();
      }
      return 0;
    case Ev::Control: return message(e);
    default: return defWindowProc(e);
  }
}

}  // namespace

intptr_t tooltipProc(Event& e) { return systemProc<TooltipControl>(e); }

}  // namespace plat::ctl
