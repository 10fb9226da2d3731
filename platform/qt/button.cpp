// The "Button" class: push buttons, check boxes, radio buttons, three-state
// boxes, group boxes and owner-drawn buttons, drawn by plat.
#include "controls.h"
#include "dialogstate.h"

namespace plat::ctl {

namespace {

// The style bits that say which kind of button it is (BS_TYPEMASK).
constexpr uint32_t kButtonTypeMask = 0x0F;

// One class serves all the button types. The type is read from the style bits at each use and not
// stored, so BM_SETSTYLE can turn one type into another on a live control.
class ButtonControl : public Control {
 public:
  using Control::Control;
  intptr_t handle(Event& e) override;
  // The label's rectangle in a group box's shape is measured from the text, so new text needs a
  // new shape. For the other types shapeGroup returns at once.
  void textChanged() override {
    Control::textChanged();
    shapeGroup();
  }
  void resized() override { shapeGroup(); }

 private:
  uint32_t kind() const { return style(id) & kButtonTypeMask; }
  bool isPush() const { return kind() == BS_PUSHBUTTON || kind() == BS_DEFPUSHBUTTON; }
  bool isCheck() const {
    uint32_t k = kind();
    return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE;
  }
  bool isRadio() const { return kind() == BS_RADIOBUTTON || kind() == BS_AUTORADIOBUTTON; }
  void redraw() {
    invalidate(id, static_cast<const Rect*>(nullptr), false);
    update(id);
  }
  // An unchanged state returns before the repaint, so mouse moves during a press and repeated
  // key-downs cost no drawing.
  void setPushed(bool on) {
    if (pushed_ == on) return;
    pushed_ = on;
    redraw();
  }
  void click();
  void paint();
  void paintPush(DC& dc, const Rect& client);
  void paintCheck(DC& dc, const Rect& client, const Brush& background);
  void paintGroup(DC& dc, const Rect& client, const Brush& background);
  Region groupShape(DC& dc, const Rect& client, Rect* label);
  void shapeGroup();
  void paintOwner(DC& dc, const Rect& client);
  void drawLabel(DC& dc, Rect area, uint32_t dt, bool focusRect);

  // Holds BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE (0, 1, 2); click relies on these numbers
  // to step through three states.
  uint32_t check_ = BST_UNCHECKED;
  bool pushed_ = false;
  bool focus_ = false;
  // Set from the left button's press until its release or the loss of the capture. While it is
  // set, mouse moves decide pushed_ and the space bar starts no press.
  bool tracking_ = false;
  // Set while the space bar is held after a key-down seen here. Losing the focus clears it, so a
  // key-up that comes later makes no click.
  bool spaceDown_ = false;
  ControlImage image_;
};

// The automatic radio buttons of the button's group: from the item that
// starts the group (WS_GROUP) to the item before the next group.
std::vector<WindowId> radioGroup(WindowId button) {
  // The group is collected in sibling order. With A (WS_GROUP), B, C, D (WS_GROUP), E and C as the
  // button, the list grows to A, B, C and the walk stops at D. With E as the button, D empties the
  // list and the group is D, E.
  std::vector<WindowId> siblings = children(parent(button));
  std::vector<WindowId> group;
  bool inGroup = false;
  for (WindowId w : siblings) {
    if (style(w) & WS_GROUP) {
      if (inGroup) break;
      group.clear();
    }
    group.push_back(w);
    if (w == button) inGroup = true;
  }
  std::vector<WindowId> radios;
  // Other controls in the group, plain BS_RADIOBUTTON ones included, are left out, so click does
  // not change them.
  for (WindowId w : group)
    if ((style(w) & 0x0F) == BS_AUTORADIOBUTTON && className(w) == className(button)) radios.push_back(w);
  return radios;
}

void ButtonControl::click() {
  // The messages sent below run handlers that may destroy this button. The local copy lets the
  // last line test the window without reading a member.
  WindowId self = id;
  switch (kind()) {
    // The state changes through BM_SETCHECK and not by writing check_, so the value check, the
    // repaint and the tab stop are handled in one place.
    case BS_AUTOCHECKBOX: send(id, Ev::Control, BM_SETCHECK, check_ ? BST_UNCHECKED : BST_CHECKED, 0); break;
    // Steps 0, 1, 2 and back to 0: unchecked, checked, indeterminate, unchecked.
    case BS_AUTO3STATE: send(id, Ev::Control, BM_SETCHECK, (check_ + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON:
      for (WindowId w : radioGroup(id))
        if (w != id) send(w, Ev::Control, BM_SETCHECK, BST_UNCHECKED, 0);
      send(id, Ev::Control, BM_SETCHECK, BST_CHECKED, 0);
      break;
    default: break;
  }
  // The parent hears of the click after the state has changed, so a BM_GETCHECK from its handler
  // reads the new state.
  if (isWindow(self)) notifyParent(self, BN_CLICKED);
}

void ButtonControl::drawLabel(DC& dc, Rect area, uint32_t dt, bool focusRect) {
  std::string label = text(id);
  bool enabled = isEnabled(id);
  if (!enabled) dc.setTextColor(sysColor(COLOR_GRAYTEXT));
  dc.setBkMode(TRANSPARENT);
  dc.setFont(currentFont());
  uint32_t st = style(id);
  // DT_VCENTER works for single lines only, so both flags go and the wrapped text is centred by
  // its measured height below.
  if (st & BS_MULTILINE) dt = (dt & ~uint32_t(DT_SINGLELINE | DT_VCENTER)) | DT_WORDBREAK;
  Rect measured = area;
  int32_t h = drawText(dc, label, measured, dt | DT_CALCRECT);
  // With an area 40 high and text 26 high the top moves down 7. Text taller than the area would
  // give a negative shift, which is held at 0 so that its first line stays visible.
  if (!(dt & DT_SINGLELINE)) {
    // Centre a wrapped label vertically by hand.
    area.top += std::max(0, (area.height() - h) / 2);
  }
  drawText(dc, label, area, dt);
  if (focusRect && focus_ && !label.empty()) {
    Rect f = area;
    // A single line's focus rectangle hugs the text: in an area from 17 to 117 with text 40 wide,
    // left-aligned text gives 17 to 57 and right-aligned text 77 to 117. Wrapped text gets the
    // whole area.
    if (dt & DT_SINGLELINE) {
      int32_t w = measured.width();
      if (dt & DT_CENTER) f.left = area.left + (area.width() - w) / 2;
      else if (dt & DT_RIGHT) f.left = area.right - w;
      f.right = f.left + w;
      int32_t fh = dc.textMetrics().height;
      f.top = area.top + (area.height() - fh) / 2;
      f.bottom = f.top + fh;
    }
    drawFocusRect(dc, {f.left - 1, f.top, f.right + 1, f.bottom});
  }
}

void ButtonControl::paintPush(DC& dc, const Rect& client) {
  uint32_t st = style(id);
  bool isDefault = kind() == BS_DEFPUSHBUTTON;
  // A check box or radio button drawn as a push button (BS_PUSHLIKE) stays
  // pressed while checked.
  bool down = pushed_ || ((st & BS_PUSHLIKE) && kind() != BS_PUSHBUTTON && !isDefault && check_ == BST_CHECKED);
  drawButtonFace(dc, client, down, isDefault);
  dc.setTextColor(sysColor(COLOR_BTNTEXT));
  int inset = isDefault ? 3 : 2;
  Rect area{client.left + inset, client.top + inset, client.right - inset, client.bottom - inset};
  // Only the content shifts while the button is down; the focus rectangle below is computed from
  // the client area and stays in place.
  if (down) area = offset(area, 1, 1);
  // BS_ICON wins over BS_BITMAP when both are set. A style bit without an image leaves this empty,
  // and the text is drawn instead.
  Bitmap image = (st & BS_ICON) ? iconImage(image_.icon) : ((st & BS_BITMAP) ? image_.bitmap : Bitmap());
  if (!image.empty()) {
    Point at{area.left + (area.width() - image.width()) / 2, area.top + (area.height() - image.height()) / 2};
    if (st & BS_ICON) {
      drawIconMode(dc, at, image_.icon, isEnabled(id) ? IconMode::Normal : IconMode::Disabled);
    } else {
      dc.stretchDib({at.x, at.y, at.x + image.width(), at.y + image.height()}, image,
                    {0, 0, image.width(), image.height()}, SRCCOPY);
    }
  } else {
    // BS_CENTER is the BS_LEFT and BS_RIGHT bits together, so it also serves as the mask. Neither
    // bit or both bits give centred text.
    uint32_t h = st & BS_CENTER;
    uint32_t dt = DT_SINGLELINE | DT_VCENTER | (h == BS_LEFT ? DT_LEFT : h == BS_RIGHT ? DT_RIGHT : DT_CENTER);
    drawLabel(dc, area, dt, false);
  }
  if (focus_) drawFocusRect(dc, {client.left + inset + 1, client.top + inset + 1, client.right - inset - 1,
                                 client.bottom - inset - 1});
}

void ButtonControl::paintCheck(DC& dc, const Rect& client, const Brush& background) {
  // The whole area is filled first because the handler answers EraseBkgnd without painting; old
  // label pixels would otherwise remain.
  dc.fillRect(client, background);
  constexpr int32_t kBox = 13;
  bool leftText = style(id) & BS_LEFTTEXT;
  int32_t top = client.top + (client.height() - kBox) / 2;
  int32_t left = leftText ? client.right - kBox : client.left;
  Rect box{left, top, left + kBox, top + kBox};
  Brush inside = sysColorBrush(pushed_ || !isEnabled(id) ? COLOR_BTNFACE : COLOR_WINDOW);
  if (isRadio()) {
    // The old pen and brush are kept and put back after the circle and its dot, so the changes do
    // not reach later drawing on this DC.
    Pen oldPen = dc.setPen({PS_SOLID, 1, sysColor(COLOR_BTNSHADOW)});
    Brush oldBrush = dc.setBrush(inside);
    dc.ellipse(box);
    if (check_ == BST_CHECKED) {
      dc.setPen({PS_NULL, 1, 0});
      dc.setBrush(Brush::solid(sysColor(isEnabled(id) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT)));
      // The uneven margins make up for the null pen, which fills one pixel less to the right and
      // bottom. From a 13-pixel box, 4 and 3 leave 6, of which 5 are filled, so the dot has 4
      // pixels free on each side.
      dc.ellipse({box.left + 4, box.top + 4, box.right - 3, box.bottom - 3});
    }
    dc.setPen(oldPen);
    dc.setBrush(oldBrush);
  } else {
    drawSunkenField(dc, box);
    dc.fillRect({box.left + 2, box.top + 2, box.right - 2, box.bottom - 2},
                check_ == BST_INDETERMINATE ? sysColorBrush(COLOR_BTNFACE) : inside);
    if (check_ != BST_UNCHECKED) {
      // A check mark of 3-pixel strokes, grey as the label while disabled.
      Brush mark = Brush::solid(sysColor(check_ == BST_INDETERMINATE ? COLOR_BTNSHADOW
                                         : isEnabled(id)            ? COLOR_WINDOWTEXT
                                                                    : COLOR_GRAYTEXT));
      int32_t x0 = box.left + 3, y0 = box.top + 5;
      for (int i = 0; i < 7; ++i) {
        // The columns start 0, 1, 2, 3, 2, 1, 0 pixels below y0, so the mark's lowest point is its
        // fourth column. That column ends at box.top + 11, the bottom of the 9 by 9 field inside
        // the border.
        int32_t y = i < 3 ? y0 + i : y0 + 4 - (i - 2);
        dc.fillRect({x0 + i, y, x0 + i + 1, y + 3}, mark);
      }
    }
  }
  Rect label = leftText ? Rect{client.left, client.top, box.left - 4, client.bottom}
                        : Rect{box.right + 4, client.top, client.right, client.bottom};
  drawLabel(dc, label, DT_SINGLELINE | DT_VCENTER | (leftText ? DT_RIGHT : DT_LEFT), true);
}

// A group box shows only its etched frame and its label: the controls
// inside it (below it in the z-order when listed after it) and the parent
// show through the rest, which is transparent. The shape follows the box's
// size, text and font from the moment it is made, not from its first paint:
// until then the box would be an opaque sheet over its neighbours, and a
// neighbour painted before it (a control that takes the focus as the
// dialog appears, a line edit Qt draws itself) stayed covered where the
// window system did not expose it again when the shape arrived.
Region ButtonControl::groupShape(DC& dc, const Rect& client, Rect* label) {
  // The font must be set before the height is read. paintGroup also relies on it: it reads the
  // text metrics from the same DC after this call.
  dc.setFont(currentFont());
  int32_t h = dc.textMetrics().height;
  // The frame begins half a text height down, so its top line runs behind the middle of the label:
  // 8 pixels down for text 16 high.
  Rect frame{client.left, client.top + h / 2, client.right, client.bottom};
  Region shown(frame);
  shown.combine(shown, Region(Rect{frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom - 2}), RGN_DIFF);
  *label = {};
  std::string text = plat::text(id);
  if (!text.empty()) {
    // For a client area starting at 0 and text 50 wide, the measured text spans 8 to 58 and the
    // label 7 to 60. A longer text is cut 7 pixels before the right side, which keeps the frame's
    // corner visible.
    Rect measure{client.left + 8, client.top, client.right - 8, client.top + h};
    drawText(dc, text, measure, DT_SINGLELINE | DT_CALCRECT);
    *label = {client.left + 7, client.top, std::min(client.right - 7, measure.right + 2), client.top + h};
    shown.combine(shown, Region(*label), RGN_OR);
  }
  return shown;
}

void ButtonControl::shapeGroup() {
  // The text, size and font hooks call this for all button types, so the others leave here.
  if (kind() != BS_GROUPBOX || !isWindow(id)) return;
  // This DC serves only to measure the text, since no paint is under way. Without one the window
  // keeps the shape it has.
  std::unique_ptr<DC> dc = DC::memory(nullptr);
  if (!dc) return;
  Rect label;
  showOnly(id, groupShape(*dc, clientRect(id), &label));
}

void ButtonControl::paintGroup(DC& dc, const Rect& client, const Brush& background) {
  Rect label;
  Region shown = groupShape(dc, client, &label);
  int32_t h = dc.textMetrics().height;
  // Must match the frame in groupShape, or the edge would be drawn partly outside the region that
  // is shown.
  Rect frame{client.left, client.top + h / 2, client.right, client.bottom};
  drawEdge(dc, frame, EDGE_ETCHED, BF_RECT);
  if (!label.empty()) {
    // Filled after the edge, to wipe out the piece of the top line that runs behind the text.
    dc.fillRect(label, background);
    drawLabel(dc, {label.left + 1, label.top, label.right, label.bottom}, DT_SINGLELINE | DT_LEFT | DT_TOP, false);
  }
  showOnly(id, shown);
}

void ButtonControl::paintOwner(DC& dc, const Rect& client) {
  DrawItemStruct dis;
  dis.ctlType = ODT_BUTTON;
  dis.ctlId = controlId(id);
  dis.itemId = 0;
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = (pushed_ ? ODS_SELECTED : 0) | (focus_ ? ODS_FOCUS : 0) | (isEnabled(id) ? 0 : ODS_DISABLED);
  dis.item = id;
  // Points at the DC that paint holds for this one paint, so the receiver must not keep it after
  // the call.
  dis.dc = &dc;
  dis.rect = client;
  sendDrawItem(parentOf(id), dis);
}

void ButtonControl::paint() {
  auto dc = beginPaint();
  if (!dc) return;
  Rect client = clientRect(id);
  Brush background = askColors(id, *dc, CTLCOLOR_BTN);
  // Asking for the colours can run program code, so the window is tested again before its style is
  // read.
  if (!isWindow(id)) return;
  switch (kind()) {
    case BS_OWNERDRAW: paintOwner(*dc, client); break;
    case BS_GROUPBOX: paintGroup(*dc, client, background); break;
    case BS_USERBUTTON:
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON: paintPush(*dc, client); break;
    default:
      if (style(id) & BS_PUSHLIKE) paintPush(*dc, client);
      else paintCheck(*dc, client, background);
      break;
  }
}

intptr_t ButtonControl::handle(Event& e) {
  intptr_t result = 0;
  // Events the common code has handled end here. A new font is the one that needs more work,
  // because the group box's shape depends on the text height.
  if (handleCommon(e, result)) {
    if (e.kind == Ev::SetFont) shapeGroup();
    return result;
  }
  switch (e.kind) {
    case Ev::Create:
      if (kind() == BS_GROUPBOX) {
        passMouseThrough(id);
        shapeGroup();
      }
      return 0;
    case Ev::Paint: paint(); return 0;
    case Ev::EraseBkgnd: return 1;
    // Tells dialog code what the button is, so that it can find the default push button and move
    // the default look.
    case Ev::GetDlgCode:
      switch (kind()) {
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
      }
    case Ev::ButtonDown:
    case Ev::ButtonDblClk:
      if (e.code != VK_LBUTTON || kind() == BS_GROUPBOX) return defWindowProc(e);
      // Without BS_NOTIFY the second press of a double click counts as an ordinary press, so fast
      // clicking toggles a check box each time.
      if (e.kind == Ev::ButtonDblClk && (isRadio() || isCheck()) && (style(id) & BS_NOTIFY)) {
        notifyParent(id, BN_DOUBLECLICKED);
        return 0;
      }
      if (focus() != id) setFocus(id);
      // Moving the focus sends notifications whose handlers may destroy the button, so it is
      // tested before the capture is taken.
      if (!isWindow(id)) return 0;
      setCapture(id);
      tracking_ = true;
      setPushed(true);
      return 0;
    case Ev::MouseMove:
      if (tracking_) setPushed(clientRect(id).contains(pointOf(e.lparam)));
      return 0;
    case Ev::ButtonUp:
      if (e.code != VK_LBUTTON || !tracking_) return defWindowProc(e);
      {
        bool inside = clientRect(id).contains(pointOf(e.lparam));
        // Cleared before the capture is released, so a CaptureChanged event raised by that call
        // finds no press to cancel.
        tracking_ = false;
        releaseCapture();
        setPushed(false);
        // The click comes last, with the button already drawn up: its handler may run for long or
        // destroy the control, and no member is read after it.
        if (inside) click();
      }
      return 0;
    case Ev::CaptureChanged:
      // Losing the capture in the middle of a press cancels it: the button comes up and no click
      // follows.
      if (tracking_) {
        tracking_ = false;
        setPushed(false);
      }
      return 0;
    case Ev::KeyDown:
      if (e.wparam == VK_SPACE && !tracking_ && kind() != BS_GROUPBOX) {
        spaceDown_ = true;
        setPushed(true);
        return 0;
      }
      return defWindowProc(e);
    case Ev::KeyUp:
      if (e.wparam == VK_SPACE && spaceDown_) {
        spaceDown_ = false;
        setPushed(false);
        click();
        return 0;
      }
      return defWindowProc(e);
    case Ev::Char:
      return 0;
    case Ev::SetFocus:
      focus_ = true;
      redraw();
      dlg::noteFocus(id, true);
      if (style(id) & BS_NOTIFY) notifyParent(id, BN_SETFOCUS);
      return 0;
    case Ev::KillFocus:
      focus_ = false;
      spaceDown_ = false;
      // Written directly because the redraw below paints the change and the lost focus together. A
      // mouse press in progress keeps its look, since its release or the loss of the capture will
      // end it.
      if (pushed_ && !tracking_) pushed_ = false;
      redraw();
      dlg::noteFocus(id, false);
      if (style(id) & BS_NOTIFY) notifyParent(id, BN_KILLFOCUS);
      return 0;
    case Ev::Enable:
      redraw();
      return 0;
    case Ev::Control:
      switch (e.code) {
        case BM_GETCHECK: return isCheck() || isRadio() ? check_ : 0;
        case BM_SETCHECK: {
          uint32_t v = uint32_t(e.wparam);
          // A value the type cannot show becomes plain checked: 5 is stored as 1 everywhere, and 2
          // as 1 except in the three-state types.
          if (v > BST_INDETERMINATE || (v == BST_INDETERMINATE && kind() != BS_3STATE && kind() != BS_AUTO3STATE))
            v = v ? BST_CHECKED : BST_UNCHECKED;
          if (!isCheck() && !isRadio()) return 0;
          if (v != check_) {
            check_ = v;
            redraw();
          }
          // A checked radio button becomes the group's tab stop.
          if (kind() == BS_AUTORADIOBUTTON)
            setWindowLong(id, GWL_STYLE, v == BST_CHECKED ? style(id) | WS_TABSTOP : style(id) & ~WS_TABSTOP);
          return 0;
        }
        // The check state uses the low two bits and the flags lie above them, so a checked button
        // with the focus gives 1 | 8 = 9.
        case BM_GETSTATE: return check_ | (pushed_ ? BST_PUSHED : 0) | (focus_ ? BST_FOCUS : 0);
        case BM_SETSTATE: setPushed(e.wparam != 0); return 0;
        case BM_SETSTYLE:
          // The button's type only: the dialog moving the default look from
          // button to button keeps their images, alignment and notify bits.
          setWindowLong(id, GWL_STYLE, (style(id) & ~kButtonTypeMask) | (uint32_t(e.wparam) & kButtonTypeMask));
          if (e.lparam) redraw();
          return 0;
        case BM_CLICK:
          // A full press and release, so focus, capture and notifications follow the same path as
          // with the mouse. The position 0 is the client area's top left corner, which counts as
          // inside, so the release clicks.
          send(id, Ev::ButtonDown, VK_LBUTTON, MK_LBUTTON, 0);
          send(id, Ev::ButtonUp, VK_LBUTTON, 0, 0);
          return 0;
        case BM_GETIMAGE: return image_.get(e.wparam);
        case BM_SETIMAGE: {
          intptr_t old = image_.set(e.wparam, e.lparam);
          redraw();
          return old;
        }
        default: return 0;
      }
    default: return defWindowProc(e);
  }
}

}  // namespace

intptr_t buttonProc(Event& e) { return systemProc<ButtonControl>(e); }

}  // namespace plat::ctl
