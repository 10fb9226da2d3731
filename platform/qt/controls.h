// The standard controls' common part: the state each control window holds,
// the system procedures of the control classes, notifications and colours.
// Internal to iwplat.
#pragma once

#include "platform/controls.h"
#include "platform/font.h"

#include "winsys.h"

#include <memory>
#include <string>
#include <string_view>

class QWidget;

namespace plat::ctl {

// The state of one standard control, kept in its window record. handle()
// is the control's system procedure: what it does not handle goes to
// defWindowProc (never to defaultProc, which would come back here).
class Control {
 public:
  explicit Control(WindowId w) : id(w) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  virtual intptr_t handle(Event& e) = 0;
  // Controls that keep their text elsewhere (edits) answer it here.
  virtual bool ownText(std::string&) const { return false; }
  // The record's text was set (setText): show it.
  virtual void textChanged() { invalidate(id, static_cast<const Rect*>(nullptr), true); }
  // The Qt widget that takes the keyboard focus, if any.
  virtual QWidget* focusWidget() { return nullptr; }
  // The client area changed size.
  virtual void resized() {}

  WindowId id;
  mutable Font font;  // empty until asked for: then the default GUI font

  // SetFont, GetFont and SetRedraw, which every control answers alike
  // (SetFont with lparam 1 repaints at once); false for other events.
  bool handleCommon(Event& e, intptr_t& result);
  const Font& currentFont() const;
  // BeginPaint with the control's font selected; nullptr when there is
  // nothing to draw (SetRedraw(0), a dead window). EndPaint when the DC goes.
  std::unique_ptr<DC> beginPaint();
};

Control* controlOf(WindowId w);
template <typename T>
T* controlAs(WindowId w) {
  return dynamic_cast<T*>(controlOf(w));
}

// The system procedure of a control class: makes the control's state at
// NcCreate (when the window has none yet) and hands every event to it.
template <typename T>
intptr_t systemProc(Event& e) {
  win::WindowRecord* r = win::find(e.window);
  if (!r) return 0;
  if (!r->control) {
    if (e.kind != Ev::NcCreate) return defWindowProc(e);
    r->control = std::make_shared<T>(e.window);
  }
  std::shared_ptr<Control> keep = r->control;
  return keep->handle(e);
}

// The system procedures of the control classes.
intptr_t buttonProc(Event& e);
intptr_t staticProc(Event& e);
intptr_t editProc(Event& e);
intptr_t listBoxProc(Event& e);
intptr_t comboBoxProc(Event& e);
intptr_t comboListProc(Event& e);
intptr_t scrollBarProc(Event& e);
intptr_t tooltipProc(Event& e);
intptr_t treeViewProc(Event& e);
intptr_t trackBarProc(Event& e);
intptr_t richEditProc(Event& e);

// Registers the control and dialog classes (again after a reset).
void registerSystemClasses();
void registerControlClass(const char* name, uint32_t style, int background, WndProc proc, CursorId cursor = 0);

// Sends the parent Command with the control's id and the notification code.
intptr_t notifyParent(WindowId control, uint32_t code);
// Sends the parent (or `to`) Notify with the header filled in.
intptr_t sendNotify(WindowId control, NotifyHeader& header, int32_t code, WindowId to = 0);
// The parent of a control (its owner for pop-ups such as a combo box's list).
WindowId parentOf(WindowId control);
uint32_t controlId(WindowId control);

// Asks the parent for the colours of a CTLCOLOR_ kind: the DC gets the
// default text and background colours first, then the parent's; the answer
// is the brush to fill with.
Brush askColors(WindowId control, DC& dc, uint32_t kind);

// The icon or bitmap of a button or static (BM_SETIMAGE, STM_SETIMAGE): set
// answers the previous icon; get answers the icon or a const Bitmap*.
struct ControlImage {
  IconId icon = 0;
  Bitmap bitmap;
  intptr_t set(uintptr_t type, intptr_t handle);
  intptr_t get(uintptr_t type) const;
};

// The first row shown by a list of `rows` rows of which `fit` fit, moved to
// `wanted`; false when it stays.
bool moveTopRow(int32_t& top, int32_t wanted, int32_t rows, int32_t fit);

// A control the mouse passes through to what lies below it (statics without
// SS_NOTIFY and group boxes, whose hit test is transparent on Windows).
void passMouseThrough(WindowId control);
// Shows only the given part of a control's client area: the rest is
// transparent, showing the siblings below it and the parent.
void showOnly(WindowId control, const Region& clientPart);

// Texts compared without regard to case (lstrcmpi on the code page's ASCII).
int compareNoCase(std::string_view a, std::string_view b);

// Text without its '&' prefixes, and the mnemonic character ('&x'), 0 when
// there is none.
std::string stripPrefix(std::string_view text);
char mnemonicOf(std::string_view text);

// The raised and sunken 3D frames of push buttons and fields.
void drawButtonFace(DC& dc, const Rect& r, bool pushed, bool isDefault);
void drawSunkenField(DC& dc, const Rect& r);

// Draws the owner-drawn item: sends DrawItem to `owner` with the DC clipped
// to the item's rectangle.
void sendDrawItem(WindowId owner, DrawItemStruct& dis);

}  // namespace plat::ctl
