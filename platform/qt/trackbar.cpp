// The track bar control ("msctls_trackbar32"): a Qt slider filling the
// control. TBM_SETRANGE (lparam: low word the minimum, high word the
// maximum), TBM_SETPOS (lparam the position, clamped into the range) and
// TBM_GETPOS drive it; the user's moves reach the parent as HScroll (VScroll
// with TBS_VERT) with the control in lparam and wparam's low word the code:
// TB_LINEUP .. TB_BOTTOM for a step or a jump, TB_THUMBTRACK while the thumb
// is dragged and TB_THUMBPOSITION when it is let go (with the position in
// the high word), then TB_ENDTRACK after every move.
#include "controls.h"
#include "winsys.h"

#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

namespace plat::ctl {

namespace {

class TrackBarControl : public Control {
 public:
  using Control::Control;
  intptr_t handle(Event& e) override;
  void resized() override {
    WindowRecord* r = find(id);
    if (slider_ && r) slider_->setGeometry(0, 0, r->clientArea.width(), r->clientArea.height());
  }
  QWidget* focusWidget() override { return slider_; }

 private:
  void report(uint32_t code) {
    WindowRecord* r = find(id);
    if (!r) return;
    const int32_t pos = code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? pos_ : 0;
    const Ev kind = (r->style & TBS_VERT) ? Ev::VScroll : Ev::HScroll;
    win::fromQt([&] { send(parentOf(id), kind, code, makeWparam(code, uint32_t(pos)), intptr_t(id)); });
  }
  void sync() {
    if (!slider_) return;
    QSignalBlocker block(slider_.data());
    slider_->setRange(min_, max_);
    slider_->setValue(pos_);
  }
  void setPos(int32_t pos) { pos_ = std::clamp(pos, min_, std::max(min_, max_)); }

  QPointer<QSlider> slider_;
  int32_t min_ = 0, max_ = 100, pos_ = 0;
  bool dragging_ = false;
};

intptr_t TrackBarControl::handle(Event& e) {
  intptr_t result = 0;
  if (handleCommon(e, result)) return result;
  switch (e.kind) {
    case Ev::Create: {
      WindowRecord* r = find(id);
      if (!r || !r->clientWidget) return -1;
      slider_ = new QSlider((r->style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, r->clientWidget);
      slider_->setFocusPolicy(Qt::NoFocus);
      slider_->setTickPosition(QSlider::TicksBelow);
      slider_->setTickInterval(1);
      slider_->setPageStep(1);
      sync();
      resized();
      slider_->show();
      const WindowId self = id;
      QObject::connect(slider_, &QAbstractSlider::actionTriggered, slider_, [this, self](int action) {
        if (!find(self)) return;
        uint32_t code;
        switch (action) {
          case QAbstractSlider::SliderSingleStepAdd: code = TB_LINEDOWN; break;
          case QAbstractSlider::SliderSingleStepSub: code = TB_LINEUP; break;
          case QAbstractSlider::SliderPageStepAdd: code = TB_PAGEDOWN; break;
          case QAbstractSlider::SliderPageStepSub: code = TB_PAGEUP; break;
          case QAbstractSlider::SliderToMinimum: code = TB_TOP; break;
          case QAbstractSlider::SliderToMaximum: code = TB_BOTTOM; break;
          default: return;  // the thumb's moves come through sliderMoved
        }
        setPos(slider_->sliderPosition());
        report(code);
        if (find(self)) report(TB_ENDTRACK);
      });
      QObject::connect(slider_, &QAbstractSlider::sliderMoved, slider_, [this, self](int position) {
        if (!find(self)) return;
        dragging_ = true;
        setPos(position);
        report(TB_THUMBTRACK);
      });
      QObject::connect(slider_, &QAbstractSlider::sliderReleased, slider_, [this, self] {
        if (!find(self) || !dragging_) return;
        dragging_ = false;
        report(TB_THUMBPOSITION);
        if (find(self)) report(TB_ENDTRACK);
      });
      return 0;
    }
    case Ev::GetDlgCode: return DLGC_WANTARROWS;
    case Ev::Paint:
      beginPaint();
      return 0;
    case Ev::KeyDown: {
      uint32_t code;
      int32_t pos = pos_;
      switch (e.wparam) {
        case VK_UP:
        case VK_LEFT: code = TB_LINEUP, pos -= 1; break;
        case VK_DOWN:
        case VK_RIGHT: code = TB_LINEDOWN, pos += 1; break;
        case VK_PRIOR: code = TB_PAGEUP, pos -= 1; break;
        case VK_NEXT: code = TB_PAGEDOWN, pos += 1; break;
        case VK_HOME: code = TB_TOP, pos = min_; break;
        case VK_END: code = TB_BOTTOM, pos = max_; break;
        default: return defWindowProc(e);
      }
      setPos(pos);
      sync();
      report(code);
      report(TB_ENDTRACK);
      return 0;
    }
    case Ev::Control:
      switch (e.code) {
        case TBM_GETPOS: return pos_;
        case TBM_GETRANGEMIN: return min_;
        case TBM_GETRANGEMAX: return max_;
        case TBM_SETRANGE:
          min_ = int16_t(uint32_t(e.lparam) & 0xFFFF);
          max_ = int16_t((uint32_t(e.lparam) >> 16) & 0xFFFF);
          setPos(pos_);
          sync();
          return 0;
        case TBM_SETPOS:
          setPos(int32_t(e.lparam));
          sync();
          return 0;
        default: return 0;
      }
    case Ev::Enable:
      if (slider_) slider_->setEnabled(e.wparam != 0);
      return 0;
    default: return defWindowProc(e);
  }
}

}  // namespace

intptr_t trackBarProc(Event& e) { return systemProc<TrackBarControl>(e); }

}  // namespace plat::ctl
