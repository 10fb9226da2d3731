// The rich-text control ("RICHEDIT"): a Qt text document view filling the
// control. It shows the window text (WM_SETTEXT, templates) with word wrap,
// scrolls with the window's scroll bars and the wheel, and lets the user
// select and copy; with ES_READONLY (or EM_SETREADONLY) it takes no typing.
// Typed text is taken as the edit takes it: Char events in the process code
// page. CR LF and LF both break lines. Its editing form (controls.h) holds
// 16-bit text whose paragraph ends and line breaks are one position each,
// per-run character formats (face, height in twips, colour, character set)
// and an insertion format, and types input-method results as 16-bit text.
#include "controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cstring>
#include <string>

namespace plat::ctl {

namespace {

// Goes by way of UTF-8, so toUtf8 and fromUtf8 do the code page work in both directions and Qt
// sees Unicode alone.
QString toQt(std::string_view text) { return QString::fromStdString(toUtf8(text)); }
std::string fromQString(const QString& text) { return fromUtf8(text.toStdString()); }

// The editing form's private messages (16-bit text in and out).
constexpr uint32_t kSetText16 = 0x04F1;
// Both of these pass a pointer in lparam: the set reads a u16string_view through it, the get fills
// a u16string.
constexpr uint32_t kGetText16 = 0x04F2;
// The paragraph alignment of every paragraph (wparam a RichAlign), and the
// alignment of the paragraph holding a position (wparam the position).
constexpr uint32_t kSetAlignment = 0x04F3;
constexpr uint32_t kGetAlignment = 0x04F4;

// A paragraph end (13) is a Qt paragraph separator, a line break (11) a line
// separator: both one position, as in the owner's text.
QString qtFromText16(std::u16string_view text) {
  // One unit in gives one unit out, so a position in the owner's text is the same position in the
  // document. The units 97, 13, 98 become three QChars, with the paragraph separator at position
  // 1.
  QString q;
  q.reserve(qsizetype(text.size()));
  for (char16_t c : text)
    q.append(c == 13 ? QChar(QChar::ParagraphSeparator) : c == 11 ? QChar(QChar::LineSeparator) : QChar(c));
  return q;
}

// The reverse mapping. It needs the document's raw text: toPlainText turns both separators into
// line feeds, and a paragraph end could then no longer be told from a line break.
std::u16string text16FromQt(const QString& q) {
  std::u16string out;
  out.reserve(size_t(q.size()));
  for (QChar c : q) {
    const char16_t u = c.unicode();
    out.push_back(u == QChar::ParagraphSeparator ? u'\r' : u == QChar::LineSeparator ? char16_t(11) : u);
  }
  return out;
}

QTextCharFormat qtFormatOf(const RichCharFormat& f) {
  QTextCharFormat q;
  // strnlen stops at kRichFaceBytes, so a name that fills the field needs no ending zero. An empty
  // face sets no family, and the run then takes the view's font.
  const size_t n = strnlen(f.face, kRichFaceBytes);
  if (n) q.setFontFamilies({QString::fromUtf8(f.face, qsizetype(n))});
  // A twip is a twentieth of a point: 240 twips give 12 points. The floor of 1 keeps the size
  // above zero, since formatOfQt takes a size of zero or less as not set.
  q.setFontPointSize(std::max(1, f.heightTwips) / 20.0);
  q.setForeground(QColor(redOf(f.color), greenOf(f.color), blueOf(f.color)));
  // Qt's character format has no character set, so the number rides along as a user property.
  // formatOfQt reads it from the same property and gets 0 for text that never had one.
  q.setProperty(QTextFormat::UserProperty, int(f.charSet));
  q.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
  q.setFontItalic(f.italic);
  return q;
}

RichCharFormat formatOfQt(const QTextCharFormat& q, const QFont& base) {
  RichCharFormat f;
  const QStringList families = q.fontFamilies().toStringList();
  f.setFace(families.isEmpty() ? base.family().toStdString() : families.first().toStdString());
  const double points = q.fontPointSize() > 0 ? q.fontPointSize() : base.pointSizeF();
  f.heightTwips = int32_t(points * 20.0 + 0.5);
  // Text without a foreground of its own leaves the colour as RichCharFormat initialises it.
  if (q.hasProperty(QTextFormat::ForegroundBrush)) {
    const QColor c = q.foreground().color();
    f.color = rgb(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
  }
  f.charSet = uint8_t(q.intProperty(QTextFormat::UserProperty));
  // Weights between normal and bold are folded into the one flag: DemiBold and heavier read back
  // as bold, lighter ones do not.
  f.bold = q.fontWeight() >= QFont::DemiBold;
  f.italic = q.fontItalic();
  return f;
}

// The QTextEdit owns the text, the selection and the scroll range. Window events are turned into
// Qt events or calls on it, and its signals come back as EN_CHANGE and as updates of the window's
// scroll bar. Calls into Qt are bracketed by a QtCall that is finished before the method goes on
// to window functions; signal handlers enter through fromQt.
class RichEditControl : public Control {
 public:
  using Control::Control;
  ~RichEditControl() override { forget(); }
  intptr_t handle(Event& e) override;
  // Line breaks read back as line feeds, as the edit gives them.
  bool ownText(std::string& out) const override {
    // Read from the view because typing changes the text there, and this class does not write it
    // back to the window record.
    out = view_ ? fromQString(view_->toPlainText()) : std::string();
    return true;
  }
  void textChanged() override {
    win::WindowRecord* r = win::find(id);
    if (!r || !view_) return;
    win::QtCall call;
    // setPlainText emits textChanged before it returns, so the flag must be up around the call and
    // down after it. Text set by the program is thus not reported as EN_CHANGE.
    silent_ = true;
    view_->setPlainText(toQt(r->text));
    applyAlignment();
    silent_ = false;
    call.finish();
    syncBar();
  }
  QWidget* focusWidget() override { return view_; }
  // The bar's page follows the view's height: Qt changes the page step
  // without telling the range, so the bar is set again here.
  void resized() override {
    if (!view_) return;
    view_->setGeometry(0, 0, clientRect(id).width(), clientRect(id).height());
    syncBar();
  }

 private:
  // A missing view counts as read-only, so a caller that finds this false may use view_ without a
  // further test.
  bool readOnly() const { return !view_ || view_->isReadOnly(); }
  void create();
  void forget();
  void deliver(QEvent& ev, QWidget* target);
  void mouse(Event& e);
  void key(Event& e);
  void character(uint8_t c);
  void syncBar();
  void scrollBy(Event& e);
  intptr_t message(Event& e);
  void insertTyped(const QString& text);
  // Gives every paragraph the control's alignment (a new text starts with
  // the default block format, so each text set takes it again).
  void applyAlignment();

  // The view is a child of the client widget, and Qt may delete it with that parent. The QPointer
  // then turns null, which is why the methods test it first.
  QPointer<QTextEdit> view_;
  // While set, the textChanged signal sends no EN_CHANGE to the parent.
  bool silent_ = false;
  // Set while syncBar is inside setScroll, so that a resize or signal caused by that call does not
  // enter syncBar again.
  bool syncing_ = false;
  // Kept outside the document, because replacing the text loses the block formats; applyAlignment
  // puts this value back.
  RichAlign align_ = RichAlign::Left;
  std::string lead_;  // the lead byte of a double-byte character typed
};

void RichEditControl::applyAlignment() {
  if (!view_) return;
  // Absolute: right stays right whatever the paragraph's own direction.
  Qt::Alignment a = Qt::AlignLeft | Qt::AlignAbsolute;
  if (align_ == RichAlign::Right) a = Qt::AlignRight | Qt::AlignAbsolute;
  if (align_ == RichAlign::Center) a = Qt::AlignHCenter;
  // A separate cursor on the document, so selecting everything here leaves the user's selection
  // and caret alone.
  QTextCursor c(view_->document());
  c.select(QTextCursor::Document);
  QTextBlockFormat f;
  f.setAlignment(a);
  // Merging changes the alignment and keeps the other block properties. A format change also
  // counts as a content change in Qt, so callers raise silent_ around this method.
  c.mergeBlockFormat(f);
}

void RichEditControl::create() {
  win::WindowRecord* r = win::find(id);
  // Leaving here keeps view_ null, which makes the Create event return -1.
  if (!r || !r->clientWidget) return;
  view_ = new QTextEdit(r->clientWidget);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setAcceptRichText(false);
  // The hidden vertical bar still does its work: it holds range, page and position, which syncBar
  // copies to the window's own bar and scrollBy moves.
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setLineWrapMode(QTextEdit::WidgetWidth);
  view_->setReadOnly(r->style & ES_READONLY);
  // setReadOnly chooses interaction flags itself, so these must come after it. They keep selection
  // by keyboard in a read-only control too.
  view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                 ((r->style & ES_READONLY) ? Qt::NoTextInteraction : Qt::TextEditable));
  // Qt must not move the focus by click or Tab. The window's focus leads, and the SetFocus event
  // hands it on with an explicit setFocus, which this policy does not stop.
  view_->setFocusPolicy(Qt::NoFocus);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  view_->setMouseTracking(true);
  view_->viewport()->setFocusPolicy(Qt::NoFocus);
  view_->viewport()->setMouseTracking(true);
  // Both widgets are entered under this window's id, as the viewport takes the mouse and the view
  // the keys. forget must remove the same two entries.
  win::System& s = sys();
  s.widgetIds[view_.data()] = id;
  s.widgetIds[view_->viewport()] = id;
  QPalette pal = view_->palette();
  const Color window = sysColor(COLOR_WINDOW), text = sysColor(COLOR_WINDOWTEXT);
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(g, QPalette::Base, QColor(redOf(window), greenOf(window), blueOf(window)));
    pal.setColor(g, QPalette::Text, QColor(redOf(text), greenOf(text), blueOf(text)));
  }
  view_->setPalette(pal);
  QFont qf;
  const Font& f = currentFont();
  qf.setFamily(QString::fromStdString(f.familyName()));
  qf.setPixelSize(std::max(1, f.emPixels()));
  view_->setFont(qf);
  view_->setGeometry(0, 0, r->clientArea.width(), r->clientArea.height());
  // The range changes when text is added or wraps anew, the value when the view scrolls itself,
  // for instance to follow the caret. With view_ as the context object the connections end with
  // it.
  QObject::connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, view_, [this] { syncBar(); });
  QObject::connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, view_, [this] { syncBar(); });
  QObject::connect(view_, &QTextEdit::textChanged, view_, [this] {
    if (silent_) return;
    win::fromQt([&] {
      if (isWindow(id)) notifyParent(id, EN_CHANGE);
    });
  });
  silent_ = true;
  view_->setPlainText(toQt(r->text));
  silent_ = false;
  view_->show();
  syncBar();
}

// Removes the id entries but does not delete the view, which belongs to its parent widget. It runs
// on Destroy and again from the destructor, where erasing an absent key does nothing.
void RichEditControl::forget() {
  win::System& s = sys();
  if (view_) {
    s.widgetIds.erase(view_.data());
    s.widgetIds.erase(view_->viewport());
  }
}

void RichEditControl::deliver(QEvent& ev, QWidget* target) {
  if (!target) return;
  win::System& s = sys();
  win::QtCall call;
  // A count and not a flag: a delivery started inside another one must leave it above zero until
  // the outer one ends. sendEvent returns after the event is handled, so callers may pass an event
  // from their stack.
  ++s.replaying;
  QApplication::sendEvent(target, &ev);
  --s.replaying;
  call.finish();
}

void RichEditControl::mouse(Event& e) {
  win::WindowRecord* r = win::find(id);
  if (!view_ || !r || !r->clientWidget) return;
  QWidget* target = view_->viewport();
  Point p = pointOf(e.lparam);
  // The event's point is in the client widget's coordinates, while Qt expects it relative to the
  // viewport.
  QPoint local = target->mapFrom(r->clientWidget.data(), QPoint(p.x, p.y));
  Qt::MouseButtons buttons;
  if (e.wparam & MK_LBUTTON) buttons |= Qt::LeftButton;
  Qt::MouseButton button = e.code == VK_LBUTTON ? Qt::LeftButton : Qt::NoButton;
  QEvent::Type type = QEvent::MouseMove;
  switch (e.kind) {
    case Ev::ButtonDown: type = QEvent::MouseButtonPress; break;
    case Ev::ButtonDblClk: type = QEvent::MouseButtonDblClick; break;
    case Ev::ButtonUp: type = QEvent::MouseButtonRelease; break;
    default: button = Qt::NoButton; break;
  }
  // A press, double click or release of a button other than the left ends here. A move goes on
  // with no button of its own, but with the left button in buttons while it is held, so dragging
  // extends the selection.
  if (type != QEvent::MouseMove && button == Qt::NoButton) return;
  Qt::KeyboardModifiers mods;
  if (e.wparam & MK_SHIFT) mods |= Qt::ShiftModifier;
  QMouseEvent ev(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, mods);
  deliver(ev, target);
}

void RichEditControl::key(Event& e) {
  const uint32_t vk = uint32_t(e.wparam);
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
      break;
    case VK_DELETE:
      if (readOnly()) return;
      break;
    default: return;  // the others type characters (Char)
  }
  // The event carries no text, so it can move or delete but not insert. The current modifiers go
  // with it, which lets Shift with an arrow extend the selection.
  QKeyEvent ev(QEvent::KeyPress, win::qtKeyOf(vk), win::qtModifiers());
  deliver(ev, view_);
}

void RichEditControl::character(uint8_t c) {
  if (!view_) return;
  // Ctrl with a letter arrives as the letter's place in the alphabet: 0x01 is Ctrl+A, 0x03 Ctrl+C,
  // 0x16 Ctrl+V, 0x18 Ctrl+X. They are sent as messages so that the read-only test for cut and
  // paste stays in one place, in message.
  switch (c) {
    case 0x01: send(id, Ev::Control, EM_SETSEL, 0, -1); return;
    case 0x03: send(id, Ev::Control, WM_COPY, 0, 0); return;
    case 0x18: send(id, Ev::Control, WM_CUT, 0, 0); return;
    case 0x16: send(id, Ev::Control, WM_PASTE, 0, 0); return;
    case 0x08:
      if (!readOnly()) {
        QKeyEvent ev(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        deliver(ev, view_);
      }
      return;
    default: break;
  }
  if (readOnly()) return;
  if (c == 0x0D) {
    win::QtCall call;
    view_->insertPlainText(QStringLiteral("\n"));
    call.finish();
    return;
  }
  // Other control codes, tab (0x09) and line feed (0x0A) among them, insert nothing.
  if (c < 0x20 || c == 0x7F) return;
  std::string bytes = lead_ + std::string(1, char(c));
  lead_.clear();
  const int cp = codePage();
  const bool doubleByte = cp == 932 || cp == 936 || cp == 949 || cp == 950;
  // A lead byte is held back until its second byte comes. In code page 932, 0x82 is stored, then
  // 0xA0 makes the pair 82 A0, converted as one character. The size test keeps a second byte in
  // the same range from being taken for a new lead, and 0xA1 to 0xDF in 932 are single-byte
  // katakana.
  if (doubleByte && bytes.size() == 1 && c >= 0x81 && c != 0xA0 && !(cp == 932 && c >= 0xA1 && c <= 0xDF)) {
    lead_ = bytes;
    return;
  }
  win::QtCall call;
  view_->insertPlainText(toQt(bytes));
  call.finish();
}

// silent_ stays down, so this text is reported with EN_CHANGE like typed characters. It replaces
// the selection if there is one.
void RichEditControl::insertTyped(const QString& text) {
  win::QtCall call;
  view_->insertPlainText(text);
  call.finish();
}

void RichEditControl::syncBar() {
  if (!view_ || syncing_ || !(style(id) & WS_VSCROLL)) return;
  QScrollBar* q = view_->verticalScrollBar();
  win::fromQt([&] {
    ScrollInfo si;
    // SIF_DISABLENOSCROLL leaves the bar visible but disabled when the whole text fits, so the
    // text width does not jump.
    si.mask = SIF_ALL | SIF_DISABLENOSCROLL;
    si.min = q->minimum();
    si.page = uint32_t(std::max(1, q->pageStep()));
    // Qt's maximum is the last scroll position, while the window's range counts the page too. A Qt
    // maximum of 300 with a page of 100 gives 399, whose last reachable position is 399 - 100 + 1
    // = 300.
    si.max = q->maximum() + int32_t(si.page) - 1;
    si.pos = q->value();
    syncing_ = true;
    setScroll(id, SB_VERT, si, true);
    syncing_ = false;
  });
}

void RichEditControl::scrollBy(Event& e) {
  if (!view_ || e.kind != Ev::VScroll) return;
  QScrollBar* q = view_->verticalScrollBar();
  win::QtCall call;
  // Just the Qt bar is moved here; its valueChanged signal then runs syncBar, which brings the
  // window's bar along.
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

intptr_t RichEditControl::message(Event& e) {
  if (!view_) return 0;
  switch (e.code) {
    case EM_SETREADONLY: {
      win::QtCall call;
      const bool on = e.wparam != 0;
      view_->setReadOnly(on);
      view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                     (on ? Qt::NoTextInteraction : Qt::TextEditable));
      call.finish();
      // The style word is kept in step with the view, so code that reads ES_READONLY from the
      // window sees the present state.
      uint32_t st = style(id);
      setWindowLong(id, GWL_STYLE, on ? st | ES_READONLY : st & ~uint32_t(ES_READONLY));
      return 1;
    }
    case EM_GETLINECOUNT: {
      // Lines as shown, wrapped lines counted.
      int lines = 0;
      QTextDocument* doc = view_->document();
      doc->adjustSize();
      for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
      return std::max(1, lines);
    }
    case EM_SETSEL: {
      // Character positions; -1 as the end (or a start of -1) selects to
      // the end, as the edit does.
      const int length = int(view_->toPlainText().size());
      int start = int(int32_t(e.wparam)), end = int(int32_t(e.lparam));
      // With 10 characters, 0 and -1 select 0 to 10, while a start of -1 puts an empty selection
      // at 10 whatever the end is. Values past the text are cut to 10.
      if (start < 0) start = end = length;
      if (end < 0 || end > length) end = length;
      start = std::min(start, length);
      win::QtCall call;
      QTextCursor c = view_->textCursor();
      // The start becomes the anchor and the end the caret, so an end below the start selects
      // backwards.
      c.setPosition(start);
      c.setPosition(end, QTextCursor::KeepAnchor);
      view_->setTextCursor(c);
      call.finish();
      return 0;
    }
    case EM_GETSEL: {
      const QTextCursor c = view_->textCursor();
      // Start is the lower position even for a selection made backwards. The pointers receive full
      // 32-bit values, but the packed result has 16 bits for each: position 70000 is returned
      // there as 65535.
      const uint32_t s = uint32_t(c.selectionStart()), en = uint32_t(c.selectionEnd());
      if (e.wparam) *reinterpret_cast<uint32_t*>(e.wparam) = s;
      if (e.lparam) *reinterpret_cast<uint32_t*>(e.lparam) = en;
      return makeLparam(int32_t(std::min(s, 0xFFFFu)), int32_t(std::min(en, 0xFFFFu)));
    }
    case WM_COPY: {
      win::QtCall call;
      view_->copy();
      call.finish();
      return 0;
    }
    case WM_CUT:
    case WM_PASTE: {
      if (readOnly()) return 0;
      win::QtCall call;
      if (e.code == WM_CUT) view_->cut();
      else view_->paste();
      call.finish();
      return 0;
    }
    case kSetText16: {
      const auto* text = reinterpret_cast<const std::u16string_view*>(e.lparam);
      if (!text) return 0;
      win::QtCall call;
      // Clearing and inserting both emit textChanged, and aligning may too; one raised flag covers
      // them all.
      silent_ = true;
      view_->setPlainText(QString());
      QTextCursor c(view_->document());
      c.insertText(qtFromText16(*text));
      applyAlignment();
      silent_ = false;
      call.finish();
      syncBar();
      return 1;
    }
    case kGetText16: {
      auto* out = reinterpret_cast<std::u16string*>(e.lparam);
      if (out) *out = text16FromQt(view_->document()->toRawText());
      return 1;
    }
    case kSetAlignment: {
      const auto align = static_cast<RichAlign>(e.wparam);
      // Checked before align_ is stored, because a stored value is applied again at later text
      // sets.
      if (align != RichAlign::Left && align != RichAlign::Right && align != RichAlign::Center) return 0;
      win::QtCall call;
      silent_ = true;
      align_ = align;
      applyAlignment();
      silent_ = false;
      call.finish();
      return 1;
    }
    case kGetAlignment: {
      const int pos = int(int32_t(e.wparam));
      // characterCount includes the final paragraph end, so for "abc" it is 4 and positions 0 to 3
      // are valid. An empty text still has a paragraph at position 0.
      const int length = view_->document()->characterCount();
      if (pos < 0 || pos >= length) return 0;
      const Qt::Alignment a = view_->document()->findBlock(pos).blockFormat().alignment();
      if (a & Qt::AlignRight) return intptr_t(RichAlign::Right);
      if (a & Qt::AlignHCenter) return intptr_t(RichAlign::Center);
      return intptr_t(RichAlign::Left);
    }
    case EM_SETCHARFORMAT: {
      const auto* f = reinterpret_cast<const RichCharFormat*>(e.lparam);
      if (!f) return 0;
      const QTextCharFormat q = qtFormatOf(*f);
      win::QtCall call;
      silent_ = true;
      if (e.wparam == SCF_DEFAULT) {
        view_->setCurrentCharFormat(q);
      } else {
        QTextCursor c = view_->textCursor();
        // textCursor returns a copy, so widening it to the whole document does not change the
        // selection on screen.
        if (e.wparam == SCF_ALL) c.select(QTextCursor::Document);
        c.setCharFormat(q);
        // With nothing selected there is no text to format, so the format becomes the one for the
        // next insertion.
        if (e.wparam == SCF_SELECTION && !c.hasSelection()) view_->setCurrentCharFormat(q);
      }
      silent_ = false;
      call.finish();
      return 1;
    }
    case EM_GETCHARFORMAT: {
      auto* f = reinterpret_cast<RichCharFormat*>(e.lparam);
      if (!f) return 0;
      // The position in wparam (the format of the character after it).
      const int pos = int(int32_t(e.wparam));
      // Here the final paragraph end is left out, as it has no character to report: "abc" allows
      // positions 0 to 2.
      const int length = view_->document()->characterCount() - 1;
      if (pos < 0 || pos >= length) return 0;
      QTextCursor c(view_->document());
      // charFormat describes the character before the cursor, so the cursor has to end at pos + 1
      // to report the one at pos.
      c.setPosition(pos);
      c.setPosition(pos + 1, QTextCursor::KeepAnchor);
      *f = formatOfQt(c.charFormat(), view_->font());
      return 1;
    }
    case RichEditTyped: {
      const auto* typed = reinterpret_cast<const RichTyped*>(e.lparam);
      // Null characters or a read-only control give 0 and insert nothing.
      if (!typed || !typed->chars || readOnly()) return 0;
      insertTyped(qtFromText16(std::u16string_view(typed->chars, typed->count)));
      return 1;
    }
    default: return 0;
  }
}

intptr_t RichEditControl::handle(Event& e) {
  intptr_t result = 0;
  if (handleCommon(e, result)) {
    // The view takes the font after handleCommon has dealt with the event. Runs that have a face
    // or height of their own keep it; the rest follow the new font.
    if (e.kind == Ev::SetFont && view_) {
      QFont qf;
      qf.setFamily(QString::fromStdString(font.familyName()));
      qf.setPixelSize(std::max(1, font.emPixels()));
      view_->setFont(qf);
    }
    return result;
  }
  switch (e.kind) {
    case Ev::Create:
      create();
      return view_ ? 0 : -1;
    case Ev::Destroy:
      forget();
      return defWindowProc(e);
    case Ev::Paint:
      beginPaint();
      return 0;
    // Returning 1 reports the background as erased; the view fills it with its own palette.
    case Ev::EraseBkgnd: return 1;
    case Ev::GetDlgCode: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case Ev::ButtonDown:
    case Ev::ButtonDblClk:
      if (e.code == VK_LBUTTON && focus() != id) setFocus(id);
      // setFocus notifies the parent, whose code may destroy this window, so it is checked again
      // before the capture and the mouse replay.
      if (!isWindow(id)) return 0;
      // With the capture, a drag that leaves the window still brings its moves and the release
      // here.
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
      key(e);
      return 0;
    case Ev::Char:
      character(uint8_t(e.wparam));
      return 0;
    case Ev::SetFocus:
      if (view_) view_->setFocus(Qt::OtherFocusReason);
      notifyParent(id, EN_SETFOCUS);
      return 0;
    case Ev::KillFocus:
      // Drops half of a double-byte character, which would otherwise join with the first byte
      // typed after the focus returns.
      lead_.clear();
      if (isWindow(id)) notifyParent(id, EN_KILLFOCUS);
      return 0;
    case Ev::VScroll:
      // A non-zero lparam names a scroll bar control; zero means the window's own bar, the one
      // syncBar keeps.
      if (e.lparam == 0) scrollBy(e);
      return 0;
    case Ev::Control: return message(e);
    default: return defWindowProc(e);
  }
}

}  // namespace

intptr_t richEditProc(Event& e) { return systemProc<RichEditControl>(e); }

}  // namespace plat::ctl

namespace plat {

void RichCharFormat::setFace(std::string_view name) {
  size_t n = std::min(name.size(), kRichFaceBytes);
  // Not inside a UTF-8 sequence: back up over continuation bytes.
  while (n > 0 && n < name.size() && (uint8_t(name[n]) & 0xC0) == 0x80) --n;
  // The whole field is zeroed first, so a shorter name leaves no bytes of an earlier one behind
  // it.
  std::memset(face, 0, sizeof face);
  std::memcpy(face, name.data(), n);
}

void setRichText16(WindowId control, std::u16string_view text) {
  send(control, Ev::Control, ctl::kSetText16, 0, reinterpret_cast<intptr_t>(&text));
}

// The string stays empty if the control does not answer the message.
std::u16string richText16(WindowId control) {
  std::u16string out;
  send(control, Ev::Control, ctl::kGetText16, 0, reinterpret_cast<intptr_t>(&out));
  return out;
}

void setRichFormat(WindowId control, int32_t start, int32_t end, const RichCharFormat& format) {
  // EM_SETCHARFORMAT works on the selection, so the user's is saved, moved to the range and put
  // back. Range ends follow EM_SETSEL: an end of -1 reaches to the end of the text.
  uint32_t keepStart = 0, keepEnd = 0;
  send(control, Ev::Control, EM_GETSEL, reinterpret_cast<uintptr_t>(&keepStart), reinterpret_cast<intptr_t>(&keepEnd));
  send(control, Ev::Control, EM_SETSEL, uintptr_t(start), end);
  send(control, Ev::Control, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<intptr_t>(&format));
  send(control, Ev::Control, EM_SETSEL, keepStart, intptr_t(keepEnd));
}

bool richFormatAt(WindowId control, int32_t position, RichCharFormat* format) {
  // False means a null format or a position with no character; the format is then left as it was.
  return send(control, Ev::Control, EM_GETCHARFORMAT, uintptr_t(position), reinterpret_cast<intptr_t>(format)) != 0;
}

bool setRichAlignment(WindowId control, RichAlign align) {
  return send(control, Ev::Control, ctl::kSetAlignment, uintptr_t(align), 0) != 0;
}

RichAlign richAlignmentAt(WindowId control, int32_t position) {
  // A negative position survives the unsigned cast, as the handler narrows it back to 32 bits: -1
  // travels as 0xFFFFFFFF, is read as -1 and gives 0.
  return static_cast<RichAlign>(send(control, Ev::Control, ctl::kGetAlignment, uintptr_t(uint32_t(position)), 0));
}

void typeRichText16(WindowId control, std::u16string_view text) {
  // Holds a pointer and a count, so the text needs no ending zero and is not copied here. Unlike
  // setRichText16 this inserts at the caret, respects read-only and notifies the parent.
  RichTyped typed{text.data(), text.size()};
  send(control, Ev::Control, RichEditTyped, 0, reinterpret_cast<intptr_t>(&typed));
}

}  // namespace plat
