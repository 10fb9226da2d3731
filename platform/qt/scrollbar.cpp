// A window's own scroll bars: Qt scroll bars beside the client area whose
// actions become HScroll and VScroll events. As with Windows' bars, the
// program moves the thumb: a press on an arrow or the track asks for a line
// or page step and leaves the position alone; a drag of the thumb reports
// THUMBTRACK for each move, then THUMBPOSITION and ENDSCROLL.
#include "controls.h"
#include "winsys.h"

#include <QMouseEvent>
#include <QSignalBlocker>

namespace plat {

namespace win {

namespace {

// A control's bar index says nothing about its direction, so that comes from the window's SBS_VERT
// style; for a window's own bars the index itself decides.
bool vertical(WindowId w, int bar) { return bar == int(SB_CTL) ? (style(w) & SBS_VERT) != 0 : bar == int(SB_VERT); }

}  // namespace

// The step code travels twice, as the event's code and packed with the position into wparam. The
// handler that receives the event may destroy the window, so callers look the record up again by
// id afterwards instead of keeping a pointer or reference across this call.
void deliverScroll(WindowId w, int bar, uint32_t code, int32_t pos) {
  fromQt([&] {
    Ev kind = vertical(w, bar) ? Ev::VScroll : Ev::HScroll;
    if (bar == int(SB_CTL)) {
      // A scroll bar control reports to its parent.
      if (WindowRecord* p = find(ctl::parentOf(w))) sendTo(*p, kind, code, makeWparam(code, uint32_t(pos)), intptr_t(w));
      return;
    }
    // The last argument is 0 for a window's own bar, while a control passes its id there, so a
    // parent with several controls can tell them apart.
    if (WindowRecord* r = find(w)) sendTo(*r, kind, code, makeWparam(code, uint32_t(pos)), 0);
  });
}

ScrollBarWidget::ScrollBarWidget(WindowId id, int bar, QWidget* parent)
    : QScrollBar(vertical(id, bar) ? Qt::Vertical : Qt::Horizontal, parent), id_(id), bar_(bar) {
  setFocusPolicy(Qt::NoFocus);
  setTracking(false);
  setSingleStep(1);
  // Qt emits actionTriggered after moving the slider position but before the value follows, so the
  // slot can still override the move. With the position at 10, an arrow press makes Qt propose 11;
  // the slot puts 10 back and sends SB_LINEDOWN, and if the handler sets 11 through setScroll, the
  // final lookup shows 11.
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
    WindowRecord* r = win::find(id_);
    if (!r) return;
    ScrollBarState& sb = r->scroll[bar_];
    uint32_t code;
    switch (action) {
      case SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case SliderSingleStepSub: code = SB_LINEUP; break;
      case SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case SliderPageStepSub: code = SB_PAGEUP; break;
      case SliderToMinimum: code = SB_TOP; break;
      case SliderToMaximum: code = SB_BOTTOM; break;
      default: return;  // the thumb's moves come through sliderMoved
    }
    // The program decides the new position.
    setSliderPosition(sb.pos);
    // Set before the event goes out, because sb may be gone once the handler has run.
    // mouseReleaseEvent uses the flag to close the step with ENDSCROLL.
    sb.stepping = true;
    deliverScroll(id_, bar_, code, 0);
    if (WindowRecord* x = win::find(id_)) setSliderPosition(x->scroll[bar_].pos);
  });
  // Without tracking, Qt only reports the dragged thumb's moves.
  connect(this, &QAbstractSlider::sliderMoved, this, [this](int position) {
    WindowRecord* r = win::find(id_);
    if (!r) return;
    ScrollBarState& sb = r->scroll[bar_];
    // While this is set, syncScrollWidget leaves the thumb where the mouse holds it and scrollInfo
    // reports trackPos instead of the stored position.
    sb.dragging = true;
    sb.trackPos = position;
    deliverScroll(id_, bar_, SB_THUMBTRACK, position);
  });
  connect(this, &QAbstractSlider::sliderReleased, this, [this] {
    WindowRecord* r = win::find(id_);
    // A release without a reported move sends nothing from here.
    if (!r || !r->scroll[bar_].dragging) return;
    // Copied out first, since the record has to be looked up again after each delivery. The
    // dragging flag stays on during THUMBPOSITION so that a handler asking for SIF_TRACKPOS still
    // gets the dragged position.
    int32_t track = r->scroll[bar_].trackPos;
    deliverScroll(id_, bar_, SB_THUMBPOSITION, track);
    if ((r = win::find(id_))) r->scroll[bar_].dragging = false;
    deliverScroll(id_, bar_, SB_ENDSCROLL, 0);
    // The drag itself never wrote sb.pos. If the program did not take the new position over, this
    // puts the thumb back to the stored one.
    if ((r = win::find(id_))) syncScrollWidget(*r, bar_);
  });
}

void ScrollBarWidget::mousePressEvent(QMouseEvent* e) {
  bool eaten = false;
  fromQt([&] {
    // A press on the bar of an inactive window activates it first.
    System& s = sys();
    WindowRecord* r = win::find(id_);
    WindowRecord* top = topLevelOf(r);
    // A bar in the window that is already active skips the activation question and goes straight
    // to Qt's handling.
    if (!r || !top || (top->id == s.active && s.appActive)) return;
    uint32_t hit = bar_ == int(SB_VERT) ? HTVSCROLL : HTHSCROLL;
    intptr_t answer = sendTo(*r, Ev::MouseActivate, 0, top->id, makeLparam(hit, int32_t(Ev::NcButtonDown)));
    // An answer of 0 counts as plain activation.
    if (answer == 0) answer = MA_ACTIVATE;
    if ((answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) && (top = win::find(top->id))) setActive(top, WA_CLICKACTIVE);
    // Both EAT answers keep the press from the bar, whether or not the window was activated, so no
    // step or drag starts.
    eaten = answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
  });
  if (!eaten && win::find(id_)) QScrollBar::mousePressEvent(e);
}

void ScrollBarWidget::mouseReleaseEvent(QMouseEvent* e) {
  // Qt's part comes first: for a thumb drag it raises sliderReleased, whose handler sends its own
  // ENDSCROLL. The stepping flag below therefore covers just presses on the arrows or the track,
  // and it is cleared before the delivery so that the step ends once.
  QScrollBar::mouseReleaseEvent(e);
  WindowRecord* r = win::find(id_);
  if (r && r->scroll[bar_].stepping) {
    r->scroll[bar_].stepping = false;
    deliverScroll(id_, bar_, SB_ENDSCROLL, 0);
  }
}

void syncScrollWidget(WindowRecord& r, int bar) {
  ScrollBarWidget* w = r.bars[bar];
  if (!w) return;
  const ScrollBarState& sb = r.scroll[bar];
  // Without the block, changing range and value here would raise the slider's signals as if the
  // user had acted.
  QSignalBlocker block(w);
  w->setRange(sb.min, sb.maxPos());
  // A stored page of 0 means no page size was given; the widget still gets a step of 1.
  w->setPageStep(int(std::max<uint32_t>(sb.page, 1)));
  // Range and page may change in the middle of a drag, but the position waits until sliderReleased
  // has cleared the flag and calls this function again.
  if (!sb.dragging) {
    w->setValue(sb.pos);
    w->setSliderPosition(sb.pos);
  }
  w->setEnabled(sb.disabled != ESB_DISABLE_BOTH && sb.max > sb.min);
}

// Widgets are created the first time their style bit asks for them and are later hidden rather
// than deleted, so r.bars may hold a bar that is not on screen.
void layoutScrollBars(WindowRecord& r) {
  if (!r.outer) return;
  for (int bar = int(SB_HORZ); bar <= int(SB_VERT); ++bar) {
    // A minimised window shows no scroll bars: an icon is its caption alone.
    bool shown = (r.style & (bar == int(SB_VERT) ? WS_VSCROLL : WS_HSCROLL)) && !r.iconic;
    ScrollBarWidget* w = r.bars[bar];
    if (!shown) {
      if (w) w->hide();
      continue;
    }
    if (!w) {
      w = new ScrollBarWidget(r.id, bar, r.outer);
      r.bars[bar] = w;
      syncScrollWidget(r, bar);
    }
    // The bars lie just outside the client area, which must already leave room for them. For a
    // client area from 0,0 to 200,100 the vertical bar starts at x 200 with height 100 and the
    // horizontal one at y 100 with width 200; the corner belongs to neither.
    const Rect& c = r.clientArea;
    if (bar == int(SB_VERT)) w->setGeometry(c.right, c.top, sysMetric(SM_CXVSCROLL), c.height());
    else w->setGeometry(c.left, c.bottom, c.width(), sysMetric(SM_CYHSCROLL));
    w->show();
  }
}

}  // namespace win

namespace {

bool validBar(int bar) { return bar == int(SB_HORZ) || bar == int(SB_VERT); }
// SB_CTL addresses the bar of a scroll bar control.
bool validBar(const WindowRecord& r, int bar) { return validBar(bar) || (bar == int(SB_CTL) && r.bars[SB_CTL]); }

// Shows or hides the bars by the style bits; the client area follows.
void restyle(WindowRecord& r, uint32_t style) {
  if (style == r.style) return;
  r.style = style;
  win::applyGeometry(r, r.rect, false, true, true);
}

}  // namespace

int32_t setScroll(WindowId w, int bar, const ScrollInfo& info, bool) {
  WindowRecord* r = find(w);
  if (!r || !validBar(*r, bar)) return 0;
  win::ScrollBarState& sb = r->scroll[bar];
  if (info.mask & SIF_RANGE) {
    sb.min = info.min;
    sb.max = info.max;
  }
  if (info.mask & SIF_PAGE) sb.page = info.page;
  // The page is cut to the number of units in the range: for 0 to 100 a page of 500 becomes 101.
  // The 64-bit difference avoids overflow with a very negative minimum. This must follow the range
  // and page updates and precede the position's clamp, which depends on both.
  if (sb.max >= sb.min) sb.page = std::min<uint32_t>(sb.page, uint32_t(int64_t(sb.max) - sb.min + 1));
  if (info.mask & SIF_POS) sb.pos = info.pos;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  sb.pos = std::clamp(sb.pos, sb.min, std::max(sb.min, sb.maxPos()));
  int32_t pos = sb.pos;
  // A change of position alone does not show or hide a bar, and a control's bar is left out
  // because it is the window itself. With a range of 0 to 100, a page of 100 still scrolls, while
  // 101 covers everything.
  if ((info.mask & (SIF_RANGE | SIF_PAGE)) && bar != int(SB_CTL)) {
    // Nothing to scroll: hidden, or disabled with SIF_DISABLENOSCROLL.
    bool scrollable = sb.max > sb.min && (sb.page == 0 || int64_t(sb.page) <= int64_t(sb.max) - sb.min);
    uint32_t bit = bar == int(SB_VERT) ? WS_VSCROLL : WS_HSCROLL;
    if (scrollable) {
      sb.disabled = ESB_ENABLE_BOTH;
      restyle(*r, r->style | bit);
    } else if (info.mask & SIF_DISABLENOSCROLL) {
      sb.disabled = ESB_DISABLE_BOTH;
      restyle(*r, r->style | bit);
    } else {
      restyle(*r, r->style & ~bit);
    }
  }
  // Looked up again in case the window went away during the restyling; the position to return was
  // saved before it.
  if ((r = find(w))) win::syncScrollWidget(*r, bar);
  return pos;
}

// Fields outside the mask keep the caller's values, and on failure nothing is written.
bool scrollInfo(WindowId w, int bar, ScrollInfo& info) {
  WindowRecord* r = find(w);
  if (!r || !validBar(*r, bar)) return false;
  const win::ScrollBarState& sb = r->scroll[bar];
  if (info.mask & SIF_RANGE) {
    info.min = sb.min;
    info.max = sb.max;
  }
  if (info.mask & SIF_PAGE) info.page = sb.page;
  if (info.mask & SIF_POS) info.pos = sb.pos;
  if (info.mask & SIF_TRACKPOS) info.trackPos = sb.dragging ? sb.trackPos : sb.pos;
  return true;
}

bool showScrollBar(WindowId w, int bar, bool on) {
  WindowRecord* r = find(w);
  if (!r || (!validBar(bar) && bar != int(SB_BOTH))) return false;
  uint32_t bits = bar == int(SB_BOTH) ? (WS_HSCROLL | WS_VSCROLL) : bar == int(SB_VERT) ? WS_VSCROLL : WS_HSCROLL;
  restyle(*r, on ? r->style | bits : r->style & ~bits);
  return true;
}

bool enableScrollBar(WindowId w, int bar, uint32_t esb) {
  WindowRecord* r = find(w);
  if (!r || (!validBar(*r, bar) && bar != int(SB_BOTH))) return false;
  // This relies on SB_HORZ, SB_VERT and SB_CTL being consecutive. A slot without a widget just
  // stores the flag, which syncScrollWidget applies when the bar is created.
  for (int b = int(SB_HORZ); b <= int(SB_CTL); ++b)
    if (bar == int(SB_BOTH) || bar == b) {
      r->scroll[b].disabled = esb;
      win::syncScrollWidget(*r, b);
    }
  return true;
}

// ---- the scroll bar control ----

namespace ctl {

namespace {

// The control keeps its bar in the SB_CTL slot of its own window record, so setScroll and
// scrollInfo serve it like a window's own bars once Create has filled that slot.
class ScrollBarControl : public Control {
 public:
  using Control::Control;
  intptr_t handle(Event& e) override;
  void resized() override {
    WindowRecord* r = find(id);
    if (r && r->bars[SB_CTL]) r->bars[SB_CTL]->setGeometry(0, 0, r->clientArea.width(), r->clientArea.height());
  }
};

intptr_t ScrollBarControl::handle(Event& e) {
  intptr_t result = 0;
  if (handleCommon(e, result)) return result;
  switch (e.kind) {
    case Ev::Create: {
      WindowRecord* r = find(id);
      if (!r || !r->clientWidget) return -1;
      r->bars[SB_CTL] = new win::ScrollBarWidget(id, SB_CTL, r->clientWidget);
      r->scroll[SB_CTL] = win::ScrollBarState{};
      r->scroll[SB_CTL].max = 100;
      win::syncScrollWidget(*r, SB_CTL);
      // Earlier size changes found no bar to resize, so the new one is fitted to the client area
      // here.
      resized();
      r->bars[SB_CTL]->show();
      return 0;
    }
    case Ev::GetDlgCode: return DLGC_WANTARROWS;
    case Ev::Paint:
      // Nothing is drawn here: the Qt bar fills the client area and paints itself.
      beginPaint();
      return 0;
    // The widget takes no focus, so keys arrive at the control and are turned into step codes
    // here. Either arrow pair works whatever the bar's direction, and ENDSCROLL follows at once
    // because no mouse release will send it.
    case Ev::KeyDown: {
      uint32_t code;
      switch (e.wparam) {
        case VK_UP:
        case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN:
        case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return defWindowProc(e);
      }
      win::deliverScroll(id, SB_CTL, code, 0);
      win::deliverScroll(id, SB_CTL, SB_ENDSCROLL, 0);
      return 0;
    }
    case Ev::Control: {
      ScrollInfo si;
      switch (e.code) {
        case SBM_SETPOS: {
          ScrollInfo old;
          old.mask = SIF_POS;
          // Read before the change, because setScroll returns the new position while this message
          // answers with the old one: moving from 10 to 25 returns 10.
          scrollInfo(id, SB_CTL, old);
          si.mask = SIF_POS;
          si.pos = int32_t(intptr_t(e.wparam));
          setScroll(id, SB_CTL, si, e.lparam != 0);
          return old.pos;
        }
        case SBM_GETPOS:
          si.mask = SIF_POS;
          scrollInfo(id, SB_CTL, si);
          return si.pos;
        case SBM_SETRANGE:
          si.mask = SIF_RANGE;
          si.min = int32_t(intptr_t(e.wparam));
          si.max = int32_t(e.lparam);
          setScroll(id, SB_CTL, si, false);
          return 1;
        case SBM_GETRANGE: {
          si.mask = SIF_RANGE;
          scrollInfo(id, SB_CTL, si);
          if (auto* lo = reinterpret_cast<int32_t*>(e.wparam)) *lo = si.min;
          if (auto* hi = reinterpret_cast<int32_t*>(e.lparam)) *hi = si.max;
          return 1;
        }
        case SBM_SETSCROLLINFO:
          if (const auto* in = reinterpret_cast<const ScrollInfo*>(e.lparam)) return setScroll(id, SB_CTL, *in, e.wparam != 0);
          return 0;
        case SBM_GETSCROLLINFO:
          if (auto* out = reinterpret_cast<ScrollInfo*>(e.lparam)) return scrollInfo(id, SB_CTL, *out) ? 1 : 0;
          return 0;
        default: return 0;
      }
    }
    case Ev::Enable:
      if (WindowRecord* r = find(id); r && r->bars[SB_CTL]) r->bars[SB_CTL]->setEnabled(e.wparam != 0);
      return 0;
    default: return defWindowProc(e);
  }
}

}  // namespace

intptr_t scrollBarProc(Event& e) { return systemProc<ScrollBarControl>(e); }

}  // namespace ctl

}  // namespace plat
