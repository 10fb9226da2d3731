// A window's own scroll bars: Qt scroll bars beside the client area whose
// actions become HScroll and VScroll events. As with Windows' bars, the
// program moves the thumb: a press on an arrow or the track asks for a line
// or page step and leaves the position alone; a drag of the thumb reports
// THUMBTRACK for each move, then THUMBPOSITION and ENDSCROLL.
#include "winsys.h"

#include <QMouseEvent>
#include <QSignalBlocker>

namespace plat {

namespace win {

void deliverScroll(WindowId w, int bar, uint32_t code, int32_t pos) {
  fromQt([&] {
    if (WindowRecord* r = find(w))
      sendTo(*r, bar == int(SB_VERT) ? Ev::VScroll : Ev::HScroll, code, makeWparam(code, uint32_t(pos)), 0);
  });
}

ScrollBarWidget::ScrollBarWidget(WindowId id, int bar, QWidget* parent)
    : QScrollBar(bar == int(SB_VERT) ? Qt::Vertical : Qt::Horizontal, parent), id_(id), bar_(bar) {
  setFocusPolicy(Qt::NoFocus);
  setTracking(false);
  setSingleStep(1);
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
    sb.stepping = true;
    deliverScroll(id_, bar_, code, 0);
    if (WindowRecord* x = win::find(id_)) setSliderPosition(x->scroll[bar_].pos);
  });
  // Without tracking, Qt only reports the dragged thumb's moves.
  connect(this, &QAbstractSlider::sliderMoved, this, [this](int position) {
    WindowRecord* r = win::find(id_);
    if (!r) return;
    ScrollBarState& sb = r->scroll[bar_];
    sb.dragging = true;
    sb.trackPos = position;
    deliverScroll(id_, bar_, SB_THUMBTRACK, position);
  });
  connect(this, &QAbstractSlider::sliderReleased, this, [this] {
    WindowRecord* r = win::find(id_);
    if (!r || !r->scroll[bar_].dragging) return;
    int32_t track = r->scroll[bar_].trackPos;
    deliverScroll(id_, bar_, SB_THUMBPOSITION, track);
    if ((r = win::find(id_))) r->scroll[bar_].dragging = false;
    deliverScroll(id_, bar_, SB_ENDSCROLL, 0);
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
    if (!r || !top || (top->id == s.active && s.appActive)) return;
    uint32_t hit = bar_ == int(SB_VERT) ? HTVSCROLL : HTHSCROLL;
    intptr_t answer = sendTo(*r, Ev::MouseActivate, 0, top->id, makeLparam(hit, int32_t(Ev::NcButtonDown)));
    if (answer == 0) answer = MA_ACTIVATE;
    if ((answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) && (top = win::find(top->id))) setActive(top, WA_CLICKACTIVE);
    eaten = answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
  });
  if (!eaten && win::find(id_)) QScrollBar::mousePressEvent(e);
}

void ScrollBarWidget::mouseReleaseEvent(QMouseEvent* e) {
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
  QSignalBlocker block(w);
  w->setRange(sb.min, sb.maxPos());
  w->setPageStep(int(std::max<uint32_t>(sb.page, 1)));
  if (!sb.dragging) {
    w->setValue(sb.pos);
    w->setSliderPosition(sb.pos);
  }
  w->setEnabled(sb.disabled != ESB_DISABLE_BOTH && sb.max > sb.min);
}

void layoutScrollBars(WindowRecord& r) {
  if (!r.outer) return;
  for (int bar = int(SB_HORZ); bar <= int(SB_VERT); ++bar) {
    bool shown = r.style & (bar == int(SB_VERT) ? WS_VSCROLL : WS_HSCROLL);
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
    const Rect& c = r.clientArea;
    if (bar == int(SB_VERT)) w->setGeometry(c.right, c.top, sysMetric(SM_CXVSCROLL), c.height());
    else w->setGeometry(c.left, c.bottom, c.width(), sysMetric(SM_CYHSCROLL));
    w->show();
  }
}

}  // namespace win

namespace {

bool validBar(int bar) { return bar == int(SB_HORZ) || bar == int(SB_VERT); }

// Shows or hides the bars by the style bits; the client area follows.
void restyle(WindowRecord& r, uint32_t style) {
  if (style == r.style) return;
  r.style = style;
  win::applyGeometry(r, r.rect, false, true, true);
}

}  // namespace

int32_t setScroll(WindowId w, int bar, const ScrollInfo& info, bool) {
  WindowRecord* r = find(w);
  if (!r || !validBar(bar)) return 0;
  win::ScrollBarState& sb = r->scroll[bar];
  if (info.mask & SIF_RANGE) {
    sb.min = info.min;
    sb.max = info.max;
  }
  if (info.mask & SIF_PAGE) sb.page = info.page;
  if (sb.max >= sb.min) sb.page = std::min<uint32_t>(sb.page, uint32_t(int64_t(sb.max) - sb.min + 1));
  if (info.mask & SIF_POS) sb.pos = info.pos;
  sb.pos = std::clamp(sb.pos, sb.min, std::max(sb.min, sb.maxPos()));
  int32_t pos = sb.pos;
  if (info.mask & (SIF_RANGE | SIF_PAGE)) {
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
  if ((r = find(w))) win::syncScrollWidget(*r, bar);
  return pos;
}

bool scrollInfo(WindowId w, int bar, ScrollInfo& info) {
  WindowRecord* r = find(w);
  if (!r || !validBar(bar)) return false;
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
  if (!r || (!validBar(bar) && bar != int(SB_BOTH))) return false;
  for (int b = int(SB_HORZ); b <= int(SB_VERT); ++b)
    if (bar == int(SB_BOTH) || bar == b) {
      r->scroll[b].disabled = esb;
      win::syncScrollWidget(*r, b);
    }
  return true;
}

}  // namespace plat
