// What every standard control shares: fonts, notifications, colours, the
// registration of the control classes, and the 3D faces they draw.
#include "controls.h"

#include "platform/dialog.h"

#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cctype>

namespace plat::ctl {

// Gives the standard controls their shared behaviour, mostly as free functions that take a window
// id and look up its record with win::find. The record owns the Control, so the pointer answered
// here is borrowed and is null for a window without a record or state. Messages to the parent go
// through parentOf and are sent while the caller waits, so handlers may change the DC or structure
// passed to them. registerSystemClasses ties each class name to the procedure that serves its
// windows.
Control* controlOf(WindowId w) {
  win::WindowRecord* r = win::find(w);
  return r ? r->control.get() : nullptr;
}

// Fills the font on first use, so the address handed out by GetFont points at this member: it
// lives as long as the control, and a later SetFont changes what it shows.
const Font& Control::currentFont() const {
  if (font.empty()) font = stockFont(DEFAULT_GUI_FONT);
  return font;
}

std::unique_ptr<DC> Control::beginPaint() {
  Rect area;
  bool erase = false;
  std::unique_ptr<DC> dc = DC::paint(id, area, erase);
  win::WindowRecord* r = win::find(id);
  // The paint has already begun by this point, so with redraw off the early return still ends it
  // as dc is destroyed.
  if (!dc || !r || !r->redraw) return nullptr;
  dc->setFont(currentFont());
  return dc;
}

bool Control::handleCommon(Event& e, intptr_t& result) {
  switch (e.kind) {
    case Ev::SetFont: {
      const Font* f = reinterpret_cast<const Font*>(e.wparam);
      // The font is copied, not kept by pointer. A null or empty one clears the member, and
      // currentFont then falls back to the default GUI font.
      font = f && !f->empty() ? *f : Font();
      if (e.lparam) {
        invalidate(id, static_cast<const Rect*>(nullptr), true);
        update(id);
      }
      result = 0;
      return true;
    }
    case Ev::GetFont:
      result = reinterpret_cast<intptr_t>(&currentFont());
      return true;
    case Ev::SetRedraw:
      if (win::WindowRecord* r = win::find(id)) {
        r->redraw = e.wparam != 0;
        // While redraw is off beginPaint draws nothing, so turning it back on must invalidate the
        // whole client area to show what changed meanwhile.
        if (r->redraw) invalidate(id, static_cast<const Rect*>(nullptr), true);
      }
      result = 0;
      return true;
    default:
      return false;
  }
}

WindowId parentOf(WindowId control) {
  WindowId p = parent(control);
  return p ? p : owner(control);
}

uint32_t controlId(WindowId control) { return uint32_t(windowLong(control, GWL_ID)); }

intptr_t notifyParent(WindowId control, uint32_t code) {
  WindowId p = parentOf(control);
  uint32_t id = controlId(control);
  return send(p, Ev::Command, id, makeWparam(id, code), intptr_t(control));
}

intptr_t sendNotify(WindowId control, NotifyHeader& header, int32_t code, WindowId to) {
  header.from = control;
  header.id = controlId(control);
  header.code = code;
  WindowId target = to ? to : parentOf(control);
  return send(target, Ev::Notify, uint32_t(header.id), header.id, reinterpret_cast<intptr_t>(&header));
}

Brush askColors(WindowId control, DC& dc, uint32_t kind) {
  bool field = kind == CTLCOLOR_EDIT || kind == CTLCOLOR_LISTBOX;
  int background = field ? COLOR_WINDOW : COLOR_BTNFACE;
  dc.setTextColor(sysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
  dc.setBkColor(sysColor(background));
  dc.setBkMode(OPAQUE);
  // The defaults are set before asking, so the parent's own colours win. A nonzero answer is the
  // address of a Brush that must still exist when it is copied on the next line.
  intptr_t answer = send(parentOf(control), Ev::CtlColor, kind, reinterpret_cast<uintptr_t>(&dc), intptr_t(control));
  if (answer) return *reinterpret_cast<const Brush*>(answer);
  return sysColorBrush(background);
}

// Only an icon has a previous value to answer. A bitmap is copied over the old one in place, so 0
// comes back, as for an unknown type.
intptr_t ControlImage::set(uintptr_t type, intptr_t handle) {
  intptr_t old = 0;
  if (type == IMAGE_ICON) {
    old = intptr_t(icon);
    icon = IconId(handle);
  } else if (type == IMAGE_BITMAP) {
    const Bitmap* b = reinterpret_cast<const Bitmap*>(handle);
    bitmap = b ? *b : Bitmap();
  }
  return old;
}

intptr_t ControlImage::get(uintptr_t type) const {
  if (type == IMAGE_ICON) return intptr_t(icon);
  // This is the address of the member itself, so the next set of a bitmap changes what the holder
  // sees.
  return bitmap.empty() ? 0 : reinterpret_cast<intptr_t>(&bitmap);
}

bool moveTopRow(int32_t& top, int32_t wanted, int32_t rows, int32_t fit) {
  // With 10 rows of which 4 fit, the last top row is 6, so a wanted 8 becomes 6. The inner max
  // keeps the upper bound at 0 when all rows fit, as std::clamp needs bounds in order.
  wanted = std::clamp(wanted, 0, std::max(0, rows - fit));
  if (wanted == top) return false;
  top = wanted;
  return true;
}

void passMouseThrough(WindowId control) {
  if (win::WindowRecord* r = win::find(control); r && r->outer) r->outer->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void showOnly(WindowId control, const Region& clientPart) {
  win::WindowRecord* r = win::find(control);
  if (!r || !r->outer) return;
  QRegion shape;
  for (const Rect& rc : clientPart.rects())
    shape += QRect(rc.left + r->clientArea.left, rc.top + r->clientArea.top, rc.width(), rc.height());
  if (r->outer->mask() != shape) r->outer->setMask(shape);
}

int compareNoCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The casts matter: std::tolower is undefined for negative char values other than EOF, which
    // bytes above 127 can be.
    int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::string stripPrefix(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The character after '&' is copied unexamined, so "A && &B" gives "A & B"; a lone '&' at the
    // end is dropped.
    if (text[i] == '&') {
      if (i + 1 < text.size()) out += text[++i];
      continue;
    }
    out += text[i];
  }
  return out;
}

char mnemonicOf(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    // A doubled '&' is a literal one, and both are skipped: "A && &B" answers 'B', not '&'.
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1];
  }
  return 0;
}

void drawButtonFace(DC& dc, const Rect& r, bool pushed, bool isDefault) {
  Rect face = r;
  if (isDefault) {
    dc.frameRect(face, Brush::solid(sysColor(COLOR_WINDOWFRAME)));
    // The default frame takes one pixel on each side, so the face must shrink before its own edge
    // is drawn.
    face = {face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
  }
  if (pushed) {
    dc.frameRect(face, Brush::solid(sysColor(COLOR_BTNSHADOW)));
    dc.fillRect({face.left + 1, face.top + 1, face.right - 1, face.bottom - 1}, sysColorBrush(COLOR_BTNFACE));
    return;
  }
  drawEdge(dc, face, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

void drawSunkenField(DC& dc, const Rect& r) { drawEdge(dc, r, EDGE_SUNKEN, BF_RECT); }

void sendDrawItem(WindowId owner, DrawItemStruct& dis) {
  if (!dis.dc) return;
  // The owner may leave the DC changed; restoring to this level also discards any saves it left on
  // the stack.
  int level = dis.dc->save();
  dis.dc->intersectClipRect(dis.rect);
  send(owner, Ev::DrawItem, dis.ctlId, dis.ctlId, reinterpret_cast<intptr_t>(&dis));
  dis.dc->restore(level);
}

void registerControlClass(const char* name, uint32_t style, int background, WndProc proc, CursorId cursor) {
  WindowClass c;
  c.name = name;
  c.style = style | CS_GLOBALCLASS;
  c.background = background;
  c.proc = std::move(proc);
  c.cursor = cursor ? cursor : IDC_ARROW;
  registerClass(c);
}

// Backgrounds are system colour indexes plus one, the Windows convention that keeps index 0
// distinct from no brush.
void registerSystemClasses() {
  registerControlClass("Button", CS_DBLCLKS | CS_PARENTDC, COLOR_BTNFACE + 1, buttonProc);
  registerControlClass("Static", CS_PARENTDC, COLOR_BTNFACE + 1, staticProc);
  registerControlClass("Edit", CS_DBLCLKS | CS_PARENTDC, COLOR_WINDOW + 1, editProc, IDC_IBEAM);
  registerControlClass("ListBox", CS_DBLCLKS | CS_PARENTDC, COLOR_WINDOW + 1, listBoxProc);
  registerControlClass("ComboBox", CS_DBLCLKS | CS_PARENTDC, COLOR_WINDOW + 1, comboBoxProc);
  registerControlClass("ComboLBox", CS_DBLCLKS | CS_SAVEBITS, COLOR_WINDOW + 1, comboListProc);
  registerControlClass("ScrollBar", CS_DBLCLKS | CS_PARENTDC, COLOR_BTNFACE + 1, scrollBarProc);
  registerControlClass("tooltips_class32", CS_DBLCLKS | CS_SAVEBITS, COLOR_INFOBK + 1, tooltipProc);
  registerControlClass("SysTreeView32", CS_DBLCLKS, COLOR_WINDOW + 1, treeViewProc);
  registerControlClass("msctls_trackbar32", CS_DBLCLKS | CS_PARENTDC, COLOR_BTNFACE + 1, trackBarProc);
  registerControlClass("RICHEDIT", CS_DBLCLKS | CS_PARENTDC, COLOR_WINDOW + 1, richEditProc, IDC_IBEAM);
  registerControlClass(kDialogClass, CS_DBLCLKS | CS_SAVEBITS, COLOR_BTNFACE + 1, defDlgProc);
}

}  // namespace plat::ctl
