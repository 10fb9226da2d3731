// The "Static" class: texts, icons, bitmaps, rectangles, frames, etched
// lines and owner-drawn statics, drawn by plat.
#include "controls.h"

namespace plat::ctl {

namespace {

// Window procedure object for the control: handle() offers events to handleCommon() first and
// treats only what that leaves, and paint() does all the drawing. The current icon or bitmap lives
// in image_, which the STM_ messages swap and paint() reads.
class StaticControl : public Control {
 public:
  using Control::Control;
  intptr_t handle(Event& e) override;

 private:
  // The low five bits of the style hold one type number, not flags, so compare it with ==. Style
  // 0x0201 gives 1, SS_CENTER; the 0x0200 bit is SS_CENTERIMAGE and is tested apart.
  uint32_t kind() const { return style(id) & 0x1F; }
  void paint();

  ControlImage image_;
};

void StaticControl::paint() {
  auto dc = beginPaint();
  if (!dc) return;
  DC& d = *dc;
  Rect client = clientRect(id);
  uint32_t st = style(id);
  auto solid = [](int c) { return Brush::solid(sysColor(c)); };
  // These kinds are pure decoration, so they return before the parent is asked for colors.
  switch (kind()) {
    case SS_BLACKRECT: d.fillRect(client, solid(COLOR_WINDOWFRAME)); return;
    case SS_GRAYRECT: d.fillRect(client, solid(COLOR_BTNSHADOW)); return;
    case SS_WHITERECT: d.fillRect(client, solid(COLOR_WINDOW)); return;
    case SS_BLACKFRAME: d.frameRect(client, solid(COLOR_WINDOWFRAME)); return;
    case SS_GRAYFRAME: d.frameRect(client, solid(COLOR_BTNSHADOW)); return;
    case SS_WHITEFRAME: d.frameRect(client, solid(COLOR_WINDOW)); return;
    case SS_ETCHEDHORZ: drawEdge(d, client, EDGE_ETCHED, BF_TOP); return;
    case SS_ETCHEDVERT: drawEdge(d, client, EDGE_ETCHED, BF_LEFT); return;
    case SS_ETCHEDFRAME: drawEdge(d, client, EDGE_ETCHED, BF_RECT); return;
    default: break;
  }
  if (kind() == SS_OWNERDRAW) {
    DrawItemStruct dis;
    dis.ctlType = ODT_STATIC;
    dis.ctlId = controlId(id);
    dis.itemId = 0;
    dis.itemAction = ODA_DRAWENTIRE;
    // Only the disabled state is reported to the parent.
    dis.itemState = isEnabled(id) ? 0 : ODS_DISABLED;
    dis.item = id;
    dis.dc = &d;
    dis.rect = client;
    sendDrawItem(parentOf(id), dis);
    return;
  }
  Brush background = askColors(id, d, CTLCOLOR_STATIC);
  // Asking for colors can run the parent's code, which may destroy this control. Nothing of the
  // object may be touched after that, so the check must stay directly behind the call.
  if (!isWindow(id)) return;
  d.fillRect(client, background);
  Rect inner = client;
  // The edge goes on after the fill, which would otherwise cover it. Icon, bitmap and text then
  // start one pixel further in.
  if (st & SS_SUNKEN) {
    drawEdge(d, client, BDR_SUNKENOUTER, BF_RECT);
    inner = {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  }
  if (kind() == SS_ICON) {
    Bitmap image = iconImage(image_.icon);
    Point at = inner.left == client.left ? Point{0, 0} : Point{1, 1};
    // Centering measures against the whole client area: a 32x32 icon in a 100x50 control lands at
    // (34, 9). An icon larger than the control gets a negative offset and is cut evenly on both
    // sides.
    if ((st & SS_CENTERIMAGE) && !image.empty())
      at = {(client.width() - image.width()) / 2, (client.height() - image.height()) / 2};
    drawIcon(d, at, image_.icon);
    return;
  }
  if (kind() == SS_BITMAP) {
    const Bitmap& b = image_.bitmap;
    if (!b.empty())
      d.stretchDib({inner.left, inner.top, inner.left + b.width(), inner.top + b.height()}, b, {0, 0, b.width(), b.height()},
                   SRCCOPY);
    return;
  }
  uint32_t dt = DT_EXPANDTABS;
  switch (kind()) {
    case SS_CENTER: dt |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: dt |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: dt |= DT_SINGLELINE; break;
    default: dt |= DT_WORDBREAK; break;
  }
  if (st & SS_NOPREFIX) dt |= DT_NOPREFIX;
  // DT_VCENTER works only together with DT_SINGLELINE, so word breaking has to be taken out again
  // here.
  if (st & SS_CENTERIMAGE) dt = (dt & ~uint32_t(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
  if (!isEnabled(id)) d.setTextColor(sysColor(COLOR_GRAYTEXT));
  d.setBkMode(TRANSPARENT);
  drawText(d, text(id), inner, dt);
}

intptr_t StaticControl::handle(Event& e) {
  intptr_t result = 0;
  if (handleCommon(e, result)) return result;
  switch (e.kind) {
    case Ev::Create:
      // Without SS_NOTIFY the control has no use for clicks, so they go to what lies beneath it.
      if (!(style(id) & SS_NOTIFY)) passMouseThrough(id);
      return 0;
    case Ev::Paint: paint(); return 0;
    // Claims the erase as done, because paint() fills the background itself; erasing here too
    // would flicker.
    case Ev::EraseBkgnd: return 1;
    case Ev::GetDlgCode: return DLGC_STATIC;
    case Ev::ButtonDown:
      if ((style(id) & SS_NOTIFY) && e.code == VK_LBUTTON) notifyParent(id, STN_CLICKED);
      return 0;
    case Ev::ButtonDblClk:
      if ((style(id) & SS_NOTIFY) && e.code == VK_LBUTTON) notifyParent(id, STN_DBLCLK);
      return 0;
    case Ev::Enable:
      invalidate(id, static_cast<const Rect*>(nullptr), true);
      return 0;
    case Ev::Control:
      switch (e.code) {
        case STM_SETICON:
        case STM_SETIMAGE: {
          // STM_SETICON carries the handle in wparam and implies the type, while STM_SETIMAGE has
          // the type in wparam and the handle in lparam. The previous handle goes back to the
          // sender.
          intptr_t old = e.code == STM_SETICON ? image_.set(IMAGE_ICON, intptr_t(e.wparam)) : image_.set(e.wparam, e.lparam);
          invalidate(id, static_cast<const Rect*>(nullptr), true);
          return old;
        }
        case STM_GETICON: return image_.get(IMAGE_ICON);
        case STM_GETIMAGE: return image_.get(e.wparam);
        default: return 0;
      }
    default: return defWindowProc(e);
  }
}

}  // namespace

intptr_t staticProc(Event& e) { return systemProc<StaticControl>(e); }

}  // namespace plat::ctl
