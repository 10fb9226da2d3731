// Drag and drop: Qt's drag events on plat windows call the windows' drop
// targets, or become DropFiles for windows that accept files; doDragDrop
// runs a QDrag whose data renders on demand.
#include "platform/dnd.h"

#include "platform/app.h"

#include "modal.h"
#include "testing.h"
#include "transfer.h"
#include "winsys.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace plat {

namespace win {

struct DropTargetRecord {
  DropTarget target;
  uint32_t lastEffect = 0;
  // Local files the target refused, for a window that accepts files: the
  // drag goes on as a drop of files (DropFiles), as for a window without a
  // target.
  bool filesInstead = false;
};

namespace {

struct DropRecord {
  std::vector<std::string> files;
  Point point;
};

// A drag plat runs (doDragDrop), for targets of this program.
struct ActiveDrag {
  const DragSpec* spec = nullptr;
  bool dropped = false;
  uint32_t dropEffect = 0;
  WindowId lastTarget = 0;  // the last target the drag passed over
  uint32_t lastOver = 0;    // the effect it showed
  bool cancelled = false;   // Esc was pressed, or a modal run ended the drag
  bool delivering = false;  // the drop is being handed to a target
  Point pointer{};          // where the pointer was last seen
};

// Sees Esc before Qt's drag ends on it (installed after the drag's own
// filter, so it runs first) and lets it through.
class EscWatch : public QObject {
 public:
  explicit EscWatch(ActiveDrag& d) : d_(d) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) d_.cancelled = true;
    return false;
  }

 private:
  ActiveDrag& d_;
};

struct DragState {
  std::map<uintptr_t, DropRecord> drops;
  uintptr_t nextDrop = 1;
  ActiveDrag* active = nullptr;
  std::function<void(const QMimeData*)> driver;  // tests only
};

DragState& dragState() {
  static DragState* s = new DragState();
  return *s;
}

// The data of a drag plat runs: rendered by the source when read.
class DragMime : public QMimeData {
 public:
  explicit DragMime(const DragSpec& spec) : spec_(spec) {}
  const DragSpec& spec() const { return spec_; }
  QStringList formats() const override { return mimeTypesOf(spec_.formats); }
  bool hasFormat(const QString& mime) const override { return formats().contains(mime); }

 protected:
  QVariant retrieveData(const QString& mime, QMetaType) const override {
    QByteArray bytes;
    fromQt([&] {
      for (uint32_t f : spec_.formats) {
        if (mimeOf(f) != mime) continue;
        std::vector<uint8_t> data;
        if (spec_.render && spec_.render(f, data)) bytes = exportData(f, data);
        return;
      }
    });
    return bytes;
  }

 private:
  const DragSpec& spec_;
};

// What a target sees: the source's own rendering for a drag of this
// program, the converted MIME data for others.
// Whether a drag from another program carries local files. Its text is then
// only their names (Qt and the file managers offer the URLs as text too),
// which a drag of files from the desktop does not offer as text: the files
// are what was dragged.
bool carriesLocalFiles(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return false;
  for (const QUrl& u : mime->urls())
    if (u.isLocalFile() && !u.toLocalFile().isEmpty()) return true;
  return false;
}

class DragDataOf : public DragData {
 public:
  explicit DragDataOf(const QMimeData* mime) : mime_(mime), ours_(dynamic_cast<const DragMime*>(mime)) {}
  std::vector<uint32_t> formats() const override {
    if (ours_) return ours_->spec().formats;
    std::vector<uint32_t> out = mime_ ? foreignFormats(*mime_) : std::vector<uint32_t>{};
    if (carriesLocalFiles(mime_)) out.erase(std::remove(out.begin(), out.end(), CF_TEXT), out.end());
    return out;
  }
  bool has(uint32_t format) const override {
    std::vector<uint32_t> f = formats();
    return std::find(f.begin(), f.end(), format) != f.end();
  }
  bool get(uint32_t format, std::vector<uint8_t>& data) const override {
    data.clear();
    if (ours_) {
      const DragSpec& spec = ours_->spec();
      if (std::find(spec.formats.begin(), spec.formats.end(), format) == spec.formats.end() || !spec.render) return false;
      return spec.render(format, data);
    }
    return mime_ && importData(*mime_, format, data);
  }

 private:
  const QMimeData* mime_;
  const DragMime* ours_;
};

uint32_t keyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  return mouseKeys(buttons, mods) | ((mods & Qt::AltModifier) ? MK_ALT : 0);
}

uint32_t effectsOf(Qt::DropActions actions) {
  uint32_t e = 0;
  if (actions & Qt::CopyAction) e |= DROPEFFECT_COPY;
  if (actions & Qt::MoveAction) e |= DROPEFFECT_MOVE;
  if (actions & Qt::LinkAction) e |= DROPEFFECT_LINK;
  return e;
}

Qt::DropAction actionOf(uint32_t effect) {
  if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
  if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
  if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

// The local files of a drop, in order; other URLs are left out.
std::vector<std::string> localFiles(const QMimeData* mime) {
  std::vector<std::string> out;
  if (!mime || !mime->hasUrls()) return out;
  for (const QUrl& u : mime->urls()) {
    if (!u.isLocalFile()) continue;
    QString path = u.toLocalFile();
    if (!path.isEmpty()) out.push_back(path.toStdString());
  }
  return out;
}

bool acceptsFiles(const WindowRecord& r) { return r.acceptFiles || (r.exStyle & WS_EX_ACCEPTFILES); }

void answer(QDropEvent* e, uint32_t effect) {
  Qt::DropAction a = actionOf(effect);
  if (a == Qt::IgnoreAction) {
    e->ignore();
    return;
  }
  e->setDropAction(a);
  e->accept();
}

void feedSource(uint32_t effect) {
  ActiveDrag* d = dragState().active;
  if (!d || !d->spec->feedback) return;
  d->spec->feedback(DRAG_MOVED);
  d->spec->feedback(effect);
}

}  // namespace

void endDragForModal() {
  ActiveDrag* d = dragState().active;
  if (!d || d->delivering || d->cancelled) return;
  d->cancelled = true;
  // Qt's drag lets go of the input and its loop ends once the run is over.
  // The offscreen platform runs no drag loop of its own.
  if (!sys().offscreen) QDrag::cancel();
}

bool qtDrag(QObject* o, QEvent* e) {
  WindowRecord* r = windowOfWidget(o);
  if (!r || o != r->clientWidget.data()) return false;
  WindowId w = r->id;
  std::shared_ptr<DropTargetRecord> target = r->dropTarget;
  DragState& ds = dragState();
  if (e->type() == QEvent::DragLeave) {
    if (!target) return true;
    if (!std::exchange(target->filesInstead, false) && target->target.leave) target->target.leave();
    target->lastEffect = 0;
    return true;
  }
  auto* de = static_cast<QDropEvent*>(e);
  QPointF at = de->position();
  Point client{int32_t(at.x()), int32_t(at.y())};
  uint32_t keys = keyStateOf(de->buttons(), de->modifiers());
  uint32_t allowed = effectsOf(de->possibleActions());
  DragDataOf data(de->mimeData());
  if (target && e->type() == QEvent::DragEnter) target->filesInstead = false;
  if (target && !target->filesInstead && e->type() == QEvent::DragEnter && acceptsFiles(*r) &&
      !localFiles(de->mimeData()).empty()) {
    uint32_t effect = target->target.enter ? target->target.enter(data, client, keys, allowed) : 0;
    if (allowed) effect &= allowed;
    if (effect == 0) {
      target->filesInstead = true;
      if (target->target.leave) target->target.leave();
    } else {
      target->lastEffect = effect;
      if (ds.active) {
        ds.active->lastTarget = w;
        ds.active->lastOver = effect;
      }
      feedSource(effect);
      answer(de, effect);
      return true;
    }
  }
  if (!target || target->filesInstead) {
    // Files only, for a window that accepts them.
    std::vector<std::string> files = acceptsFiles(*r) ? localFiles(de->mimeData()) : std::vector<std::string>{};
    if (e->type() == QEvent::Drop && target) target->filesInstead = false;
    if (files.empty()) {
      de->ignore();
      return true;
    }
    if (e->type() == QEvent::Drop) {
      uintptr_t id = ds.nextDrop++;
      ds.drops[id] = DropRecord{std::move(files), client};
      post(w, Ev::DropFiles, 0, id, 0);
    }
    answer(de, DROPEFFECT_COPY);
    return true;
  }
  uint32_t effect = 0;
  switch (e->type()) {
    case QEvent::DragEnter:
      effect = target->target.enter ? target->target.enter(data, client, keys, allowed) : 0;
      break;
    case QEvent::DragMove:
      effect = target->target.over ? target->target.over(client, keys, allowed) : target->lastEffect;
      break;
    case QEvent::Drop: {
      // Qt has let go of the input: the target may run a dialog.
      struct Delivering {
        ActiveDrag* d;
        bool before;
        ~Delivering() {
          if (d) d->delivering = before;
        }
      } delivering{ds.active, ds.active && ds.active->delivering};
      if (ds.active) ds.active->delivering = true;
      effect = target->target.drop ? target->target.drop(data, client, keys, allowed) : 0;
      effect &= allowed ? allowed : ~0u;
      if (ds.active) {
        ds.active->dropped = true;
        ds.active->dropEffect = effect;
      }
      answer(de, effect);
      target->lastEffect = 0;
      return true;
    }
    default: return false;
  }
  if (allowed) effect &= allowed;
  target->lastEffect = effect;
  if (ds.active) {
    ds.active->lastTarget = w;
    ds.active->lastOver = effect;
  }
  feedSource(effect);
  answer(de, effect);
  return true;
}

}  // namespace win

bool registerDropTarget(WindowId w, DropTarget target) {
  WindowRecord* r = find(w);
  if (!r) return false;
  r->dropTarget = std::make_shared<win::DropTargetRecord>();
  r->dropTarget->target = std::move(target);
  if (r->clientWidget) r->clientWidget->setAcceptDrops(true);
  return true;
}

bool revokeDropTarget(WindowId w) {
  WindowRecord* r = find(w);
  if (!r || !r->dropTarget) return false;
  r->dropTarget.reset();
  if (r->clientWidget) r->clientWidget->setAcceptDrops(win::acceptsFiles(*r));
  return true;
}

bool acceptFiles(WindowId w, bool accept) {
  WindowRecord* r = find(w);
  if (!r) return false;
  r->acceptFiles = accept;
  if (r->clientWidget) r->clientWidget->setAcceptDrops(accept || r->dropTarget || (r->exStyle & WS_EX_ACCEPTFILES));
  return true;
}

std::vector<std::string> droppedFiles(uintptr_t drop) {
  auto& drops = win::dragState().drops;
  auto it = drops.find(drop);
  return it == drops.end() ? std::vector<std::string>{} : it->second.files;
}

Point dropPoint(uintptr_t drop) {
  auto& drops = win::dragState().drops;
  auto it = drops.find(drop);
  return it == drops.end() ? Point{} : it->second.point;
}

void dragFinish(uintptr_t drop) { win::dragState().drops.erase(drop); }

uint32_t doDragDrop(WindowId source, const DragSpec& spec) {
  win::rethrowOutside();
  WindowRecord* r = find(source);
  win::DragState& ds = win::dragState();
  if (!r || !r->clientWidget || ds.active) return 0;
  win::ActiveDrag active;
  active.spec = &spec;
  ds.active = &active;
  win::System& sy = win::sys();
  const bool outerLoop = sy.inDragLoop;
  sy.inDragLoop = true;
  struct Clear {
    win::DragState& ds;
    win::System& sy;
    bool outer;
    ~Clear() {
      ds.active = nullptr;
      sy.inDragLoop = outer;
    }
  } clear{ds, sy, outerLoop};
  Qt::DropAction result;
  {
    win::QtCall call;
    QDrag drag(r->clientWidget);
    drag.setMimeData(new win::DragMime(spec));
    if (spec.image && !spec.image->empty()) {
      Bitmap argb = spec.image->bpp() == 32 ? *spec.image : spec.image->convert(32);
      QImage image(argb.width(), argb.height(), QImage::Format_ARGB32);
      for (int y = 0; y < argb.height(); ++y) std::memcpy(image.scanLine(y), argb.row(y), size_t(argb.width()) * 4);
      drag.setPixmap(QPixmap::fromImage(image));
      drag.setHotSpot(QPoint(spec.hotspot.x, spec.hotspot.y));
    }
    Qt::DropActions allowed;
    if (spec.allowed & DROPEFFECT_COPY) allowed |= Qt::CopyAction;
    if (spec.allowed & DROPEFFECT_MOVE) allowed |= Qt::MoveAction;
    if (spec.allowed & DROPEFFECT_LINK) allowed |= Qt::LinkAction;
    QObject::connect(&drag, &QDrag::actionChanged, &drag, [&spec](Qt::DropAction a) {
      win::fromQt([&] {
        if (spec.feedback) spec.feedback(win::effectsOf(a));
      });
    });
    // The source's cursors per effect, for Qt to show during its drag.
    auto setShape = [&drag](CursorId c, Qt::DropAction a) {
      if (!c) return;
      QPixmap shape = win::qtCursor(c).pixmap();
      if (!shape.isNull()) drag.setDragCursor(shape, a);
    };
    setShape(spec.refusedCursor, Qt::IgnoreAction);
    setShape(spec.copyCursor, Qt::CopyAction);
    setShape(spec.moveCursor, Qt::MoveAction);
    // Qt tells the source nothing of the pointer's moves: plat watches it,
    // and Esc, from a timer inside the drag's loop.
    active.pointer = cursorPos();
    win::EscWatch esc(active);
    bool watching = false;
    QTimer watch;
    watch.setInterval(15);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
      if (!watching) {
        qApp->installEventFilter(&esc);
        watching = true;
      }
      // A drag ended for a modal run tells the source no more moves.
      if (active.cancelled) return;
      QPoint q = QCursor::pos();
      Point now{q.x(), q.y()};
      if (now == active.pointer) return;
      active.pointer = now;
      win::fromQt([&] {
        if (spec.feedback) spec.feedback(DRAG_MOVED);
      });
    });
    watch.start();
    win::ModalPump pump(-1, 0, nullptr);
    if (ds.driver) ds.driver(drag.mimeData());
    result = drag.exec(allowed, (allowed & Qt::MoveAction) ? Qt::MoveAction : Qt::CopyAction);
    watch.stop();
    if (watching) qApp->removeEventFilter(&esc);
    call.finish();
  }
  if (active.dropped) return active.dropEffect;
  if (active.cancelled) return DRAG_CANCELLED;
  if (result != Qt::IgnoreAction) return win::effectsOf(result);
  // Ended over a target that showed an effect, without a drop: the drag was
  // cancelled there (Qt tells a cancelled drag from one dropped on nothing
  // only by where it ended).
  if (active.lastOver && isWindow(active.lastTarget)) {
    QPoint p = QCursor::pos();
    if (windowRect(active.lastTarget).contains({p.x(), p.y()})) return DRAG_CANCELLED;
  }
  return 0;
}

}  // namespace plat

namespace plat::testing {

void setDragDriver(std::function<void(const QMimeData*)> driver) { win::dragState().driver = std::move(driver); }

uint32_t dropFilesOnWindow(WindowId target, Point client, const std::vector<std::string>& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
  mime.setUrls(urls);
  return dropOnWindow(&mime, target, client, false);
}

void moveDragPointer(Point screen) {
  setPointer(screen);
  win::ActiveDrag* d = win::dragState().active;
  if (!d || screen == d->pointer) return;
  d->pointer = screen;
  if (d->spec->feedback) d->spec->feedback(DRAG_MOVED);
}

void cancelDrag() {
  if (win::ActiveDrag* d = win::dragState().active) d->cancelled = true;
}

std::vector<CursorId> dragCursors() {
  win::ActiveDrag* d = win::dragState().active;
  if (!d) return {0, 0, 0};
  return {d->spec->refusedCursor, d->spec->copyCursor, d->spec->moveCursor};
}

uint32_t dropOnWindow(const QMimeData* mime, WindowId target, Point client, bool alt) {
  QWidget* c = clientWidget(target);
  if (!c || !mime) return 0;
  const Qt::KeyboardModifiers mods = alt ? Qt::AltModifier : Qt::NoModifier;
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(QPoint(client.x, client.y), actions, mime, Qt::LeftButton, mods);
  QApplication::sendEvent(c, &enter);
  if (!enter.isAccepted()) return 0;
  QDropEvent drop(QPointF(client.x, client.y), actions, mime, Qt::LeftButton, mods);
  QApplication::sendEvent(c, &drop);
  return drop.isAccepted() ? win::effectsOf(drop.dropAction()) : 0;
}

}  // namespace plat::testing
