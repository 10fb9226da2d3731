// The "Edit" class: a Qt line edit (a plain-text edit with ES_MULTILINE)
// inside the control's window. Plat takes the widget's input like any
// window's and queues it for the control; the control's procedure gives the
// keys and clicks back to the widget, so that a procedure set on the control
// sees (and may swallow) them first. Characters are typed from Char events,
// as Windows edits type them.
#include "controls.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <climits>
#include <cstring>

namespace plat::ctl {

// Wraps a Qt text widget so that it behaves like a Windows edit control. Events enter through
// editProc and EditControl::handle, which replays mouse and navigation input to the widget, turns
// typed bytes into insertions and answers the edit messages. Changes in the widget come back
// through Qt signals and become parent notifications or scroll bar updates. The widget holds the
// live text and selection as UTF-16 positions, while messages count code-page bytes, so offsets
// are converted on the way in and out. Create must come first, since the widget pointers are null
// until then.
class ComboBoxControl;
bool comboTakesKey(WindowId combo, Event& e);
bool comboDropped(WindowId combo);

namespace {

// The colours the parent asks for (CtlColor), applied to the widget's
// palette each time it paints. The selection shows in the highlight colours
// while the control has the focus, or always with ES_NOHIDESEL; otherwise
// it is drawn in the text's own colours, so that it does not show.
void applyColors(QWidget* widget, WindowId control, bool readOnly) {
  win::fromQt([&] {
    if (!isWindow(control) || !parentOf(control)) return;
    // Nothing is drawn on this one-pixel bitmap; its DC only carries the text and background
    // colours that the parent sets while answering.
    auto dc = DC::onBitmap(Bitmap::create(1, 1, 32));
    // A read-only or disabled edit asks as a static control does, so the parent can give it other
    // colours than one that can be typed in.
    uint32_t kind = readOnly || !isEnabled(control) ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
    Brush b = askColors(control, *dc, kind);
    auto qc = [](Color c) { return QColor(redOf(c), greenOf(c), blueOf(c)); };
    // A brush that is not solid has no single colour for the palette, so the DC's background
    // colour stands in for it.
    QColor base = qc(b.style == BS_SOLID ? b.color : dc->bkColor());
    QColor text = qc(dc->textColor());
    bool shown = focus() == control || (style(control) & ES_NOHIDESEL);
    QColor highlight = shown ? qc(sysColor(COLOR_HIGHLIGHT)) : base;
    QColor highlighted = shown ? qc(sysColor(COLOR_HIGHLIGHTTEXT)) : text;
    QPalette pal = widget->palette();
    bool same = true;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
      same = same && pal.color(g, QPalette::Base) == base && pal.color(g, QPalette::Text) == text &&
             pal.color(g, QPalette::Highlight) == highlight && pal.color(g, QPalette::HighlightedText) == highlighted;
    // This runs inside paintEvent, and setting a palette asks for another repaint. Without this
    // return each paint would cause the next one without end.
    if (same) return;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
      pal.setColor(g, QPalette::Base, base);
      pal.setColor(g, QPalette::Window, base);
      pal.setColor(g, QPalette::Text, text);
      pal.setColor(g, QPalette::Highlight, highlight);
      pal.setColor(g, QPalette::HighlightedText, highlighted);
    }
    widget->setPalette(pal);
  });
}

// Qt's line or plain-text edit, in the colours the parent gives.
template <typename Base>
class ColoredEdit : public Base {
 public:
  ColoredEdit(WindowId id, QWidget* parent) : Base(parent), id_(id) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    // The colours are asked for before the base class paints, so a changed answer from the parent
    // shows at the next repaint with no message of its own.
    applyColors(this, id_, this->isReadOnly());
    Base::paintEvent(e);
  }
  // An edit keeps its selection when the focus leaves it (Qt's line edit
  // drops it unless the window lost the activation); it is only hidden.
  void focusOutEvent(QFocusEvent* e) override {
    QFocusEvent kept(e->type(), Qt::ActiveWindowFocusReason);
    Base::focusOutEvent(&kept);
  }

 private:
  WindowId id_;
};

using LineWidget = ColoredEdit<QLineEdit>;
using TextWidget = ColoredEdit<QPlainTextEdit>;

// Text crosses between the control's code page and Qt's strings only through this pair, by way of
// UTF-8.
QString toQt(std::string_view text) { return QString::fromStdString(toUtf8(text)); }
std::string fromQString(const QString& text) { return fromUtf8(text.toStdString()); }

// Code-page bytes of the text's first `pos` characters, and the character
// position of a byte offset.
size_t bytesBefore(const QString& text, int pos) { return fromQString(text.left(pos)).size(); }
// Adds up the bytes character by character, keeping a surrogate pair together so that it is
// converted as a whole. An offset inside a double-byte character moves past it: with one two-byte
// character first, offset 1 gives position 1. Offsets beyond the end give the text's length.
int positionOf(const QString& text, size_t bytes) {
  size_t count = 0;
  for (int i = 0; i < text.size();) {
    int n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    if (count >= bytes) return i;
    count += fromQString(text.mid(i, n)).size();
    i += n;
  }
  return int(text.size());
}

class EditControl : public Control {
 public:
  using Control::Control;
  // The widget map is keyed by address, so entries must go before the widgets do. Destroy has
  // normally done this already; erasing a key again does nothing.
  ~EditControl() override { forgetWidgets(); }
  intptr_t handle(Event& e) override;
  bool ownText(std::string& out) const override {
    // Reads the widget and not the window record, because typing changes the widget's text only.
    out = fromQString(plainText());
    return true;
  }
  void textChanged() override;
  QWidget* focusWidget() override { return widget(); }
  void resized() override {
    if (QWidget* w = widget()) w->setGeometry(0, 0, clientRect(id).width(), clientRect(id).height());
  }

 private:
  QWidget* widget() const { return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(text_); }
  // A plain-text edit takes its mouse input on its viewport and its keys on the edit itself, hence
  // a target apart from widget().
  QWidget* mouseTarget() const { return line_ ? static_cast<QWidget*>(line_) : text_ ? text_->viewport() : nullptr; }
  bool multiline() const { return text_ != nullptr; }
  QString plainText() const { return line_ ? line_->text() : text_ ? text_->toPlainText() : QString(); }
  // Without a widget the answer is true, which keeps insert and the editing messages from using a
  // null pointer.
  bool readOnly() const { return line_ ? line_->isReadOnly() : text_ ? text_->isReadOnly() : true; }

  void create();
  void forgetWidgets();
  void changed();
  void deliver(QEvent& ev, QWidget* target);
  void mouse(Event& e);
  void key(Event& e);
  void character(uint8_t c);
  void insert(const QString& s);
  void selection(int& start, int& end) const;
  void setSelection(int start, int end);
  void syncBar(int bar);
  void scrollBy(Event& e);
  intptr_t message(Event& e);

  // At most one of the two is set, chosen in create from ES_MULTILINE. They are QPointers because
  // Qt's parent widget owns the widgets and can delete them first; they then read as null.
  QPointer<LineWidget> line_;
  QPointer<TextWidget> text_;
  bool modified_ = false;
  bool silent_ = false;  // text set while the control is made: no notifications
  bool syncing_ = false;
  std::string lead_;     // the lead byte of a double-byte character typed
  // Counted in code-page bytes, not characters, and compared in insert.
  uint32_t limit_ = 0x7FFFFFFE;
};

void EditControl::create() {
  win::WindowRecord* r = win::find(id);
  // Without a client widget nothing is made, and both pointers stay null for the other methods to
  // test.
  if (!r || !r->clientWidget) return;
  uint32_t st = r->style;
  win::System& s = sys();
  QWidget* w;
  if (st & ES_MULTILINE) {
    text_ = new TextWidget(id, r->clientWidget);
    text_->setFrameShape(QFrame::NoFrame);
    // Qt's own bars stay hidden, but they still hold range and position; syncBar copies these to
    // the window's bars and scrollBy moves them.
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lines wrap at the widget's width unless the style lets the text scroll sideways.
    bool wrap = !(st & (ES_AUTOHSCROLL | WS_HSCROLL));
    text_->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    text_->setTabChangesFocus(true);
    text_->setReadOnly(st & ES_READONLY);
    text_->viewport()->setFocusPolicy(Qt::NoFocus);
    text_->viewport()->setMouseTracking(true);
    // The viewport is a widget of its own and receives the mouse input, so it has to lead to this
    // control as well as the edit does.
    s.widgetIds[text_->viewport()] = id;
    QObject::connect(text_->verticalScrollBar(), &QScrollBar::rangeChanged, text_, [this] { syncBar(SB_VERT); });
    QObject::connect(text_->verticalScrollBar(), &QScrollBar::valueChanged, text_, [this] { syncBar(SB_VERT); });
    QObject::connect(text_->horizontalScrollBar(), &QScrollBar::rangeChanged, text_, [this] { syncBar(SB_HORZ); });
    QObject::connect(text_->horizontalScrollBar(), &QScrollBar::valueChanged, text_, [this] { syncBar(SB_HORZ); });
    QObject::connect(text_, &QPlainTextEdit::textChanged, text_, [this] { changed(); });
    w = text_;
  } else {
    line_ = new LineWidget(id, r->clientWidget);
    line_->setFrame(false);
    line_->setReadOnly(st & ES_READONLY);
    // Qt's line edit has a much lower maximum by default and would cut long text; the control's
    // own limit is kept by insert.
    line_->setMaxLength(INT_MAX);
    if (st & ES_PASSWORD) line_->setEchoMode(QLineEdit::Password);
    // Left, centre and right alignment share the two lowest style bits, as one value and not as
    // separate flags.
    uint32_t align = st & 3;
    line_->setAlignment(align == ES_CENTER ? Qt::AlignHCenter : align == ES_RIGHT ? Qt::AlignRight : Qt::AlignLeft);
    QObject::connect(line_, &QLineEdit::textChanged, line_, [this] { changed(); });
    w = line_;
  }
  // Keeps Qt from moving the focus by click or Tab. Explicit setFocus calls still work, and the
  // SetFocus event makes one.
  w->setFocusPolicy(Qt::NoFocus);
  w->setMouseTracking(true);
  w->setContextMenuPolicy(Qt::NoContextMenu);
  s.widgetIds[w] = id;
  QFont qf;
  const Font& f = currentFont();
  qf.setFamily(QString::fromStdString(f.familyName()));
  // Qt refuses a pixel size of zero or less, so 1 is the smallest passed on.
  qf.setPixelSize(std::max(1, f.emPixels()));
  w->setFont(qf);
  w->setGeometry(0, 0, r->clientArea.width(), r->clientArea.height());
  // The signals are already connected, so without this flag the first text would send EN_UPDATE
  // and EN_CHANGE while the control is still being created.
  silent_ = true;
  if (line_) line_->setText(toQt(r->text));
  else text_->setPlainText(toQt(r->text));
  silent_ = false;
  w->show();
}

void EditControl::forgetWidgets() {
  win::System& s = sys();
  if (line_) s.widgetIds.erase(line_.data());
  if (text_) {
    s.widgetIds.erase(text_.data());
    s.widgetIds.erase(text_->viewport());
  }
}

void EditControl::changed() {
  if (silent_) return;
  win::fromQt([&] {
    if (!isWindow(id)) return;
    // The parent may destroy the control while it handles EN_UPDATE. The id is therefore copied to
    // a local, and the window is checked again before EN_CHANGE.
    WindowId self = id;
    notifyParent(self, EN_UPDATE);
    if (isWindow(self)) notifyParent(self, EN_CHANGE);
  });
}

void EditControl::textChanged() {
  win::WindowRecord* r = win::find(id);
  if (!r || !widget()) return;
  // Text set from outside counts as unmodified. The flag is cleared before the widget changes,
  // because setting the text raises changed(), and the parent may ask EM_GETMODIFY in reply.
  modified_ = false;
  win::QtCall call;
  if (line_) line_->setText(toQt(r->text));
  else text_->setPlainText(toQt(r->text));
  call.finish();
}

void EditControl::deliver(QEvent& ev, QWidget* target) {
  if (!target) return;
  win::System& s = sys();
  win::QtCall call;
  // Marks events that the control itself sends to the widget, for the length of sendEvent. It is a
  // count and not a flag, so a delivery nested in another leaves it above zero until the outer one
  // ends.
  ++s.replaying;
  QApplication::sendEvent(target, &ev);
  --s.replaying;
  call.finish();
}

void EditControl::mouse(Event& e) {
  QWidget* target = mouseTarget();
  win::WindowRecord* r = win::find(id);
  if (!target || !r || !r->clientWidget) return;
  Point p = pointOf(e.lparam);
  // The event's point is relative to the control's client area; the widget needs it in its own
  // coordinates.
  QPoint local = target->mapFrom(r->clientWidget.data(), QPoint(p.x, p.y));
  Qt::MouseButtons buttons;
  if (e.wparam & MK_LBUTTON) buttons |= Qt::LeftButton;
  if (e.wparam & MK_RBUTTON) buttons |= Qt::RightButton;
  if (e.wparam & MK_MBUTTON) buttons |= Qt::MiddleButton;
  Qt::MouseButton button = e.code == VK_RBUTTON ? Qt::RightButton : e.code == VK_MBUTTON ? Qt::MiddleButton : Qt::LeftButton;
  QEvent::Type type = QEvent::MouseMove;
  switch (e.kind) {
    case Ev::ButtonDown: type = QEvent::MouseButtonPress; break;
    case Ev::ButtonDblClk: type = QEvent::MouseButtonDblClick; break;
    case Ev::ButtonUp: type = QEvent::MouseButtonRelease; break;
    // A move has no button that caused it; the buttons held down are passed separately in the
    // mask.
    default: button = Qt::NoButton; break;
  }
  Qt::KeyboardModifiers mods;
  if (e.wparam & MK_SHIFT) mods |= Qt::ShiftModifier;
  if (e.wparam & MK_CONTROL) mods |= Qt::ControlModifier;
  QMouseEvent ev(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, mods);
  deliver(ev, target);
}

void EditControl::key(Event& e) {
  uint32_t vk = uint32_t(e.wparam);
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_DELETE:
    case VK_INSERT:
      break;
    // Passing these on as well would type them twice, since their characters arrive again through
    // Char.
    default: return;  // the others type characters (Char)
  }
  if (vk == VK_DELETE && readOnly()) return;
  QKeyEvent ev(QEvent::KeyPress, win::qtKeyOf(vk), win::qtModifiers());
  deliver(ev, widget());
}

void EditControl::insert(const QString& s) {
  if (readOnly()) return;
  std::string now = fromQString(plainText());
  int start = 0, end = 0;
  selection(start, end);
  // The insertion replaces the selection, so the selected bytes do not count. With a limit of 5,
  // "hello" with "ell" selected takes two more bytes: 5 - 3 + 2 is 4. Text that goes over is
  // refused whole, and the parent gets EN_MAXTEXT.
  size_t selected = fromQString(plainText().mid(start, end - start)).size();
  if (now.size() - selected + fromQString(s).size() > limit_) {
    notifyParent(id, EN_MAXTEXT);
    return;
  }
  // Set before the widget changes, so that a parent asking EM_GETMODIFY while it handles EN_CHANGE
  // already gets 1.
  modified_ = true;
  win::QtCall call;
  if (line_) line_->insert(s);
  else text_->insertPlainText(s);
  call.finish();
}

void EditControl::character(uint8_t c) {
  uint32_t st = style(id);
  // Keys made here go straight to the widget through deliver and do not pass the control's
  // procedure again.
  auto keyPress = [&](int key, Qt::KeyboardModifiers mods) {
    QKeyEvent ev(QEvent::KeyPress, key, mods);
    deliver(ev, widget());
  };
  switch (c) {
    case 0x08:
      if (!readOnly()) {
        modified_ = true;
        keyPress(Qt::Key_Backspace, Qt::NoModifier);
      }
      return;
    case 0x01: keyPress(Qt::Key_A, Qt::ControlModifier); return;
    // The clipboard and undo characters are sent as messages instead of being carried out here, so
    // a procedure set on the control sees them too.
    case 0x03: send(id, Ev::Control, WM_COPY, 0, 0); return;
    case 0x16: send(id, Ev::Control, WM_PASTE, 0, 0); return;
    case 0x18: send(id, Ev::Control, WM_CUT, 0, 0); return;
    case 0x1A: send(id, Ev::Control, WM_UNDO, 0, 0); return;
    case 0x0D:
      // Only a multi-line edit takes line breaks and tabs; in a single line both are dropped.
      if (multiline()) insert(QStringLiteral("\n"));
      return;
    case 0x09:
      if (multiline()) insert(QStringLiteral("\t"));
      return;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) return;
  std::string bytes = lead_ + std::string(1, char(c));
  lead_.clear();
  int cp = codePage();
  bool doubleByte = cp == 932 || cp == 936 || cp == 949 || cp == 950;
  // A lead byte is no character yet, so it waits in lead_ for the next call. In code page 932,
  // 0x82 is held, and a following 0xA0 makes bytes two long, which passes this test and is
  // inserted as one character. The bytes 0xA1 to 0xDF are left out for 932 because they are whole
  // katakana characters there.
  if (doubleByte && bytes.size() == 1 && c >= 0x81 && c != 0xA0 && !(cp == 932 && c >= 0xA1 && c <= 0xDF)) {
    lead_ = bytes;
    return;
  }
  if ((st & ES_NUMBER) && !(c >= '0' && c <= '9')) {
    beep();
    return;
  }
  QString s = toQt(bytes);
  // The case changes after the conversion, so it works on whole characters and not on the bytes of
  // a double-byte one.
  if (st & ES_UPPERCASE) s = s.toUpper();
  if (st & ES_LOWERCASE) s = s.toLower();
  insert(s);
}

void EditControl::selection(int& start, int& end) const {
  if (line_) {
    // Qt gives -1 as the selection's start when nothing is selected, so the caret then serves as
    // both ends.
    start = line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
    end = line_->hasSelectedText() ? start + int(line_->selectedText().size()) : start;
  } else if (text_) {
    QTextCursor c = text_->textCursor();
    start = c.selectionStart();
    end = c.selectionEnd();
  } else {
    start = end = 0;
  }
}

// Takes positions in Qt's text with start not above end, and leaves the caret at end.
void EditControl::setSelection(int start, int end) {
  win::QtCall call;
  if (line_) {
    line_->setCursorPosition(start);
    // Qt wants a length here, not an end: 2 to 5 becomes (2, 3). An empty range needs only the
    // caret placed above, which also drops the old selection.
    if (end != start) line_->setSelection(start, end - start);
    // Qt's line edit shows its caret with a new selection, focused or not;
    // an edit without the focus shows none.
    if (focus() != id && line_->hasSelectedText()) {
      QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
      QCoreApplication::sendEvent(line_, &out);
    }
  } else if (text_) {
    QTextCursor c = text_->textCursor();
    // The first call moves anchor and caret to start; the second moves only the caret, which
    // selects the text between them.
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    text_->setTextCursor(c);
  }
  call.finish();
}

// The window's own scroll bar shows the plain-text edit's.
void EditControl::syncBar(int bar) {
  // While setScroll runs, a further range or value signal must not start another update.
  if (!text_ || syncing_) return;
  uint32_t bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  if (!(style(id) & bit)) return;
  QScrollBar* q = bar == SB_VERT ? text_->verticalScrollBar() : text_->horizontalScrollBar();
  win::fromQt([&] {
    ScrollInfo si;
    si.mask = SIF_ALL | SIF_DISABLENOSCROLL;
    si.min = q->minimum();
    si.page = uint32_t(std::max(1, q->pageStep()));
    // Qt's maximum is the last scroll position, while a Windows range includes the final page.
    // With a maximum of 90 and a page of 10 the range ends at 99, and 99 - 10 + 1 is 90 again.
    si.max = q->maximum() + int32_t(si.page) - 1;
    si.pos = q->value();
    syncing_ = true;
    setScroll(id, bar, si, true);
    syncing_ = false;
  });
}

void EditControl::scrollBy(Event& e) {
  if (!text_) return;
  QScrollBar* q = e.kind == Ev::VScroll ? text_->verticalScrollBar() : text_->horizontalScrollBar();
  // Only Qt's bar is moved here. Its valueChanged signal then runs syncBar, which brings the
  // window's bar to the same position.
  win::QtCall call;
  switch (loWord(e.wparam)) {
    case SB_LINEUP: q->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case SB_LINEDOWN: q->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case SB_PAGEUP: q->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case SB_PAGEDOWN: q->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case SB_TOP: q->setValue(q->minimum()); break;
    case SB_BOTTOM: q->setValue(q->maximum()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: q->setValue(int16_t(hiWord(e.wparam))); break;
    default: break;
  }
  call.finish();
}

intptr_t EditControl::message(Event& e) {
  QString all = plainText();
  switch (e.code) {
    case EM_GETSEL: {
      int start = 0, end = 0;
      selection(start, end);
      // The results are byte offsets: two double-byte characters before the caret give 4, not 2.
      // Either pointer may be null, and the full values go only through the pointers, since each
      // half of the return value stops at 0xFFFF.
      uint32_t bs = uint32_t(bytesBefore(all, start)), be = uint32_t(bytesBefore(all, end));
      if (e.wparam) *reinterpret_cast<uint32_t*>(e.wparam) = bs;
      if (e.lparam) *reinterpret_cast<uint32_t*>(e.lparam) = be;
      return makeLparam(int32_t(std::min(bs, 0xFFFFu)), int32_t(std::min(be, 0xFFFFu)));
    }
    case EM_SETSEL: {
      int32_t s0 = int32_t(e.wparam), s1 = int32_t(e.lparam);
      // A negative start removes the selection and leaves the caret where it began. A negative
      // end, tested below, means the end of the text, so 0 and -1 select everything.
      if (s0 < 0) {
        int start = 0, end = 0;
        selection(start, end);
        setSelection(start, start);
        return 0;
      }
      int a = positionOf(all, size_t(s0));
      int b = s1 < 0 ? int(all.size()) : positionOf(all, size_t(s1));
      // The ends may come in either order: 5 and 2 select the same text as 2 and 5.
      setSelection(std::min(a, b), std::max(a, b));
      return 0;
    }
    case EM_REPLACESEL: {
      const char* t = reinterpret_cast<const char*>(e.lparam);
      // A null pointer counts as empty text, which deletes the selection. The limit checked in
      // insert is not applied to this message.
      QString s = toQt(t ? std::string_view(t) : std::string_view());
      if (readOnly()) return 0;
      modified_ = true;
      win::QtCall call;
      if (line_) line_->insert(s);
      else text_->insertPlainText(s);
      call.finish();
      return 0;
    }
    case EM_GETMODIFY: return modified_ ? 1 : 0;
    case EM_SETMODIFY: modified_ = e.wparam != 0; return 0;
    // Zero asks for the largest limit. The comparison is made at full pointer width, before the
    // cast, so a value above 32 bits is capped and not cut down to its low bits.
    case EM_LIMITTEXT: limit_ = e.wparam ? uint32_t(std::min<uintptr_t>(e.wparam, 0x7FFFFFFE)) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return intptr_t(limit_);
    case EM_SETREADONLY:
      if (line_) line_->setReadOnly(e.wparam);
      if (text_) text_->setReadOnly(e.wparam);
      // The widget's flag decides what can be edited; the style bit is kept in step so that the
      // window's style says the same.
      setWindowLong(id, GWL_STYLE, e.wparam ? style(id) | ES_READONLY : style(id) & ~ES_READONLY);
      return 1;
    case EM_SETPASSWORDCHAR:
      if (line_) line_->setEchoMode(e.wparam ? QLineEdit::Password : QLineEdit::Normal);
      return 0;
    case EM_GETLINECOUNT: return text_ ? text_->document()->blockCount() : 1;
    case EM_LINEINDEX: {
      if (!text_) return 0;
      int line = int32_t(e.wparam);
      // A negative number asks for the line with the caret. A line that does not exist gives -1
      // below.
      if (line < 0) line = text_->textCursor().blockNumber();
      QTextBlock b = text_->document()->findBlockByNumber(line);
      return b.isValid() ? intptr_t(bytesBefore(all, b.position())) : -1;
    }
    case EM_LINEFROMCHAR: {
      if (!text_) return 0;
      int pos = int32_t(e.wparam) < 0 ? text_->textCursor().position() : positionOf(all, e.wparam);
      return text_->document()->findBlock(pos).blockNumber();
    }
    case EM_LINELENGTH: {
      if (!text_) return intptr_t(fromQString(all).size());
      // The parameter is a byte offset somewhere in the line, not a line number; a negative one
      // means the caret's line.
      int pos = int32_t(e.wparam) < 0 ? text_->textCursor().position() : positionOf(all, e.wparam);
      return intptr_t(fromQString(text_->document()->findBlock(pos).text()).size());
    }
    case EM_GETLINE: {
      char* buffer = reinterpret_cast<char*>(e.lparam);
      if (!buffer) return 0;
      uint16_t room;
      // The caller stores the buffer's size in its first two bytes, so it must be read before the
      // text overwrites it. memcpy is used because the buffer need not be aligned. No terminating
      // zero is written; the returned count tells where the line ends.
      std::memcpy(&room, buffer, 2);
      std::string line = text_ ? fromQString(text_->document()->findBlockByNumber(int(e.wparam)).text()) : fromQString(all);
      size_t n = std::min<size_t>(room, line.size());
      std::memcpy(buffer, line.data(), n);
      return intptr_t(n);
    }
    case EM_CANUNDO:
      return line_ ? line_->isUndoAvailable() : text_ ? text_->document()->isUndoAvailable() : 0;
    case EM_UNDO:
    case WM_UNDO: {
      win::QtCall call;
      if (line_) line_->undo();
      if (text_) text_->undo();
      call.finish();
      return 1;
    }
    case EM_EMPTYUNDOBUFFER:
      if (text_) text_->document()->clearUndoRedoStacks();
      return 0;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR: {
      // Copying changes nothing and stays allowed in a read-only edit; the other three are
      // refused.
      if (e.code != WM_COPY && readOnly()) return 0;
      win::QtCall call;
      if (line_) {
        if (e.code == WM_CUT) line_->cut();
        else if (e.code == WM_COPY) line_->copy();
        else if (e.code == WM_PASTE) line_->paste();
        else line_->del();
      } else if (text_) {
        if (e.code == WM_CUT) text_->cut();
        else if (e.code == WM_COPY) text_->copy();
        else if (e.code == WM_PASTE) text_->paste();
        else text_->textCursor().removeSelectedText();
      }
      call.finish();
      return 0;
    }
    default: return 0;
  }
}

intptr_t EditControl::handle(Event& e) {
  intptr_t result = 0;
  if (handleCommon(e, result)) {
    // The widget keeps a font of its own, so a new control font has to be set on it too, once the
    // common handling is done.
    if (e.kind == Ev::SetFont && widget()) {
      QFont qf;
      const Font& f = currentFont();
      qf.setFamily(QString::fromStdString(f.familyName()));
      qf.setPixelSize(std::max(1, f.emPixels()));
      widget()->setFont(qf);
    }
    return result;
  }
  WindowId p = parentOf(id);
  switch (e.kind) {
    case Ev::Create:
      create();
      return 0;
    case Ev::Destroy:
      forgetWidgets();
      return defWindowProc(e);
    case Ev::Paint:
      // The widget lies over the whole client area and draws the text itself, so nothing more is
      // painted here.
      beginPaint();
      return 0;
    case Ev::EraseBkgnd: return 1;
    case Ev::GetDlgCode: {
      intptr_t code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (multiline()) code |= DLGC_WANTALLKEYS;
      // While the combo box's list is open, the edit asks for all keys, so that a dialog does not
      // take Enter or Escape before comboTakesKey sees them.
      if (comboDropped(p)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case Ev::ButtonDown:
    case Ev::ButtonDblClk:
      if (e.code == VK_LBUTTON && focus() != id) setFocus(id);
      // Taking the focus notifies the parent, whose code may destroy this window, so it is checked
      // before the capture is set and the click passed on.
      if (!isWindow(id)) return 0;
      // With the capture held, a selection can be dragged beyond the control's edges; ButtonUp
      // lets it go.
      if (e.code == VK_LBUTTON) setCapture(id);
      mouse(e);
      return 0;
    case Ev::ButtonUp:
      if (capture() == id) releaseCapture();
      mouse(e);
      return 0;
    case Ev::MouseMove:
      mouse(e);
      return 0;
    case Ev::KeyDown:
      // The combo box comes first, so a key it takes does not also move the caret.
      if (comboTakesKey(p, e)) return 0;
      key(e);
      return 0;
    case Ev::Char:
      character(uint8_t(e.wparam));
      return 0;
    case Ev::SetFocus:
      if (QWidget* w = widget()) {
        w->setFocus(Qt::OtherFocusReason);
        w->update();  // the selection shows again
      }
      notifyParent(id, EN_SETFOCUS);
      return 0;
    case Ev::KillFocus:
      // A lead byte left waiting must not join the first character typed after the focus returns.
      lead_.clear();
      // The selection stays, hidden unless ES_NOHIDESEL keeps it in sight.
      if (QWidget* w = widget()) w->update();
      if (isWindow(id)) notifyParent(id, EN_KILLFOCUS);
      return 0;
    case Ev::HScroll:
    case Ev::VScroll:
      // A zero lparam means the window's own scroll bar; notices from a scroll bar control carry
      // its handle and are ignored.
      if (e.lparam == 0) scrollBy(e);
      return 0;
    case Ev::Control: return message(e);
    default: return defWindowProc(e);
  }
}

}  // namespace

intptr_t editProc(Event& e) { return systemProc<EditControl>(e); }

}  // namespace plat::ctl
