// The clipboard: plat's formats with delayed rendering, offered to other
// programs through a QMimeData that renders on demand, and other programs'
// data read back through the MIME conversions.
#include "platform/clipboard.h"

#include "transfer.h"
#include "winsys.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <unordered_map>

namespace plat {

namespace win {

// An entry without has is a promise: the format is offered, but its content is made when somebody
// asks for it. CF_BITMAP keeps its content in bitmap, the other formats in data.
struct ClipEntry {
  uint32_t format = 0;
  bool has = false;  // rendered (or given at once)
  std::vector<uint8_t> data;
  Bitmap bitmap;  // CF_BITMAP
};

// Our clipboard contents, while we own the clipboard.
struct ClipRecord {
  // 0 once the window has gone; no rendering is then asked for, and the formats still owed read as
  // empty.
  WindowId owner = 0;
  std::vector<ClipEntry> entries;  // in offer order
  // The pointer goes into the vector, so it must be looked up again after code that may add an
  // entry.
  ClipEntry* entry(uint32_t format) {
    for (ClipEntry& e : entries)
      if (e.format == format) return &e;
    return nullptr;
  }
};

struct ClipboardState {
  std::vector<std::string> names;                     // format 0xC000 + index
  std::unordered_map<std::string, uint32_t> byName;  // lower-case
  bool open = false;
  WindowId opener = 0;
  // Set when the contents are emptied or set outside a rendering; publish hands Qt a new object
  // only then.
  bool changed = false;
  std::shared_ptr<ClipRecord> ours;
  // Only its address is compared with what Qt holds now, to tell whether our contents are still
  // the current ones.
  const QMimeData* mime = nullptr;  // what we gave Qt (owned by Qt)
  std::shared_ptr<ClipRecord> rendering;  // the contents a RenderFormat writes to
  bool watching = false;
  std::vector<WindowId> listeners;  // told of every change (ClipboardUpdate)
};

namespace {

ClipboardState& state() {
  System& s = sys();
  if (!s.clipboard) s.clipboard = std::make_shared<ClipboardState>();
  return *s.clipboard;
}

QClipboard* qtClipboard() { return sys().app ? QGuiApplication::clipboard() : nullptr; }

// While the owner renders (RenderFormat, RenderAllFormats), what it sets goes
// to the contents it renders for.
class RenderingScope {
 public:
  // The former target is saved before the new one is set, so a rendering started inside another
  // gives the outer one its target back.
  explicit RenderingScope(std::shared_ptr<ClipRecord> rec) : outer_(state().rendering) { state().rendering = std::move(rec); }
  ~RenderingScope() { state().rendering = outer_; }
  RenderingScope(const RenderingScope&) = delete;
  RenderingScope& operator=(const RenderingScope&) = delete;

 private:
  std::shared_ptr<ClipRecord> outer_;
};

// Asks the owner to render a delayed format (RenderFormat); the rendering
// writes into the contents it was asked for.
void render(const std::shared_ptr<ClipRecord>& rec, uint32_t format) {
  ClipEntry* e = rec->entry(format);
  if (!e || e->has || !find(rec->owner)) return;
  // Within this scope canSet allows setting data although the clipboard may be closed, and
  // entryFor writes into rec even if the current contents have been replaced.
  RenderingScope scope(rec);
  send(rec->owner, Ev::RenderFormat, format, format, 0);
}

// The bytes of a format of ours, rendered when needed; CF_DIB and CF_BITMAP
// stand in for each other.
bool ourData(const std::shared_ptr<ClipRecord>& rec, uint32_t format, std::vector<uint8_t>& out) {
  // False means the format is not offered. An offered format that could not be rendered gives true
  // with no bytes.
  ClipEntry* e = rec->entry(format);
  if (!e && (format == CF_DIB || format == CF_BITMAP)) {
    uint32_t other = format == CF_DIB ? CF_BITMAP : CF_DIB;
    if (!rec->entry(other)) return false;
    render(rec, other);
    ClipEntry* o = rec->entry(other);
    if (!o || !o->has) {
      out.clear();
      return true;
    }
    // Both directions yield packed DIB bytes: a bitmap is converted, and a DIB is passed on as it
    // is.
    out = other == CF_BITMAP ? o->bitmap.toPackedDib() : o->data;
    return true;
  }
  if (!e) return false;
  render(rec, format);
  // The owner's handler may have added entries and moved the vector, so the earlier pointer cannot
  // be used.
  e = rec->entry(format);
  if (!e || !e->has) {
    out.clear();
    return true;
  }
  out = format == CF_BITMAP ? e->bitmap.toPackedDib() : e->data;
  return true;
}

// What Qt (and other programs) read of our contents.
class ClipMime : public QMimeData {
 public:
  explicit ClipMime(std::shared_ptr<ClipRecord> rec) : rec_(std::move(rec)) {}
  QStringList formats() const override {
    std::vector<uint32_t> offered;
    for (const ClipEntry& e : rec_->entries) offered.push_back(e.format);
    return mimeTypesOf(offered);
  }
  bool hasFormat(const QString& mime) const override { return formats().contains(mime); }

 protected:
  QVariant retrieveData(const QString& mime, QMetaType) const override {
    QByteArray bytes;
    fromQt([&] {
      // The first entry that maps to the MIME type decides, in offer order. The return leaves the
      // lambda only; without a match the result is an empty byte array.
      for (const ClipEntry& e : rec_->entries) {
        if (mimeOf(e.format) != mime) continue;
        std::vector<uint8_t> data;
        if (ourData(rec_, e.format, data)) bytes = exportData(e.format, data);
        return;
      }
    });
    return bytes;
  }

 private:
  // Shared, so Qt can still read these contents after the clipboard state has let go of them.
  std::shared_ptr<ClipRecord> rec_;
};

// Another program (or a Qt widget) took the clipboard: our contents go.
void watchClipboard() {
  ClipboardState& cs = state();
  QClipboard* cb = qtClipboard();
  // Without a Qt application watching stays false, so a later call tries again; once connected, no
  // second connection is made.
  if (cs.watching || !cb) return;
  cs.watching = true;
  QObject::connect(cb, &QClipboard::dataChanged, cb, [] {
    ClipboardState& st = state();
    QClipboard* c = qtClipboard();
    if (c && st.mime && c->mimeData() != st.mime) {
      st.ours.reset();
      st.mime = nullptr;
    }
    // Windows that went away stop listening; the others hear of it.
    std::vector<WindowId> alive;
    for (WindowId w : st.listeners)
      if (find(w)) alive.push_back(w);
    st.listeners = alive;
    for (WindowId w : alive) post(w, Ev::ClipboardUpdate, 0, 0, 0);
  });
}

// Our contents, unless another program replaced them meanwhile.
std::shared_ptr<ClipRecord> current() {
  ClipboardState& cs = state();
  QClipboard* cb = qtClipboard();
  // The same test as in the change signal, made here too so that a reader does not depend on the
  // signal having arrived. Contents not yet given to Qt have no mime and are kept.
  if (cs.ours && cs.mime && cb && cb->mimeData() != cs.mime) {
    cs.ours.reset();
    cs.mime = nullptr;
  }
  return cs.ours;
}

void publish() {
  ClipboardState& cs = state();
  QClipboard* cb = qtClipboard();
  // With no Qt clipboard yet, changed stays set and a later close can still publish.
  if (!cs.changed || !cs.ours || !cb) return;
  cs.changed = false;
  watchClipboard();
  auto* mime = new ClipMime(cs.ours);
  // Recorded before Qt gets the object: dataChanged may fire inside setMimeData, and its handler
  // would take our own data for another program's and drop it.
  cs.mime = mime;
  QtCall call;
  cb->setMimeData(mime);
  call.finish();
}

bool canSet() {
  ClipboardState& cs = state();
  return cs.open || cs.rendering;
}

ClipEntry& entryFor(uint32_t format) {
  ClipboardState& cs = state();
  std::shared_ptr<ClipRecord> rec = cs.rendering ? cs.rendering : current();
  // Data set without emptying first, while we hold no contents, starts a new record owned by the
  // window that opened the clipboard.
  if (!rec) {
    rec = std::make_shared<ClipRecord>();
    rec->owner = cs.opener;
    cs.ours = rec;
  }
  // Filling a promise does not change what is offered, so a rendering causes no new publishing.
  if (!cs.rendering) cs.changed = true;
  // Setting a format twice reuses its entry, which keeps its place in the offer order.
  if (ClipEntry* e = rec->entry(format)) return *e;
  rec->entries.push_back(ClipEntry{format, false, {}, {}});
  return rec->entries.back();
}

}  // namespace

void windowGoing(WindowId w) {
  ClipboardState& cs = state();
  // This copy keeps the record alive while the handler runs, even if the handler empties the
  // clipboard.
  std::shared_ptr<ClipRecord> rec = cs.ours;
  if (!rec || rec->owner != w) return;
  bool owes = std::any_of(rec->entries.begin(), rec->entries.end(), [](const ClipEntry& e) { return !e.has; });
  if (owes) {
    RenderingScope scope(rec);
    if (WindowRecord* r = find(w)) sendTo(*r, Ev::RenderAllFormats, 0, 0, 0);
  }
  // What was rendered stays on the clipboard; the rest reads empty.
  rec->owner = 0;
}

void resetClipboard() {
  ClipboardState& cs = state();
  cs.open = false;
  cs.opener = 0;
  cs.changed = false;
  cs.rendering.reset();
  // The contents stay readable, but with no owner the delayed formats can no longer be rendered.
  if (cs.ours) cs.ours->owner = 0;
}

}  // namespace win

using win::ClipboardState;

uint32_t registerClipboardFormat(std::string_view name) {
  if (name.empty()) return 0;
  ClipboardState& cs = win::state();
  // Names that differ only in case share one format; the first spelling is the one
  // clipboardFormatName returns.
  std::string key = win::lower(name);
  auto it = cs.byName.find(key);
  if (it != cs.byName.end()) return it->second;
  // The last number given out is 0xC000 + 0x3FFE = 0xFFFE, so the formats stay within 16 bits.
  if (cs.names.size() >= 0x3FFF) return 0;
  uint32_t format = 0xC000u + uint32_t(cs.names.size());
  cs.names.emplace_back(name);
  cs.byName.emplace(std::move(key), format);
  return format;
}

std::string clipboardFormatName(uint32_t format) {
  ClipboardState& cs = win::state();
  // The first test also keeps the unsigned subtraction from wrapping round for small format
  // numbers.
  if (format < 0xC000u || format - 0xC000u >= cs.names.size()) return {};
  return cs.names[format - 0xC000u];
}

bool openClipboard(WindowId w) {
  ClipboardState& cs = win::state();
  // A second open fails even for the window that holds the clipboard, so opens do not nest.
  if (cs.open) return false;
  cs.open = true;
  cs.opener = w;
  return true;
}

bool closeClipboard() {
  ClipboardState& cs = win::state();
  if (!cs.open) return false;
  cs.open = false;
  // Qt is told at closing and not at each set, so several formats reach other programs as one
  // change.
  win::publish();
  return true;
}

bool emptyClipboard() {
  ClipboardState& cs = win::state();
  if (!cs.open) return false;
  // A new record, not a cleared one: a ClipMime still held by Qt keeps the old contents until it
  // is replaced.
  cs.ours = std::make_shared<win::ClipRecord>();
  cs.ours->owner = cs.opener;
  cs.changed = true;
  return true;
}

bool setClipboardData(uint32_t format, std::vector<uint8_t> data) {
  // CF_BITMAP is refused because its entry holds a Bitmap and not bytes; setClipboardBitmap stores
  // it.
  if (!format || format == CF_BITMAP || !win::canSet()) return false;
  win::ClipEntry& e = win::entryFor(format);
  e.data = std::move(data);
  e.has = true;
  return true;
}

bool setClipboardDelayed(uint32_t format) {
  if (!format || !win::canSet()) return false;
  win::ClipEntry& e = win::entryFor(format);
  // Promising a format again drops what was stored for it, so the next read asks the owner.
  e.has = false;
  e.data.clear();
  e.bitmap = Bitmap();
  return true;
}

bool setClipboardBitmap(const Bitmap& bitmap) {
  if (bitmap.empty() || !win::canSet()) return false;
  win::ClipEntry& e = win::entryFor(CF_BITMAP);
  e.bitmap = bitmap.clone();
  e.has = true;
  return true;
}

std::vector<uint32_t> clipboardFormats() {
  std::vector<uint32_t> out;
  if (std::shared_ptr<win::ClipRecord> rec = win::current()) {
    // Promised formats are listed without being rendered, and the clipboard need not be open.
    for (const win::ClipEntry& e : rec->entries) out.push_back(e.format);
    return out;
  }
  QClipboard* cb = win::qtClipboard();
  const QMimeData* mime = cb ? cb->mimeData() : nullptr;
  return mime ? win::foreignFormats(*mime) : out;
}

bool isClipboardFormatAvailable(uint32_t format) {
  std::vector<uint32_t> f = clipboardFormats();
  return std::find(f.begin(), f.end(), format) != f.end();
}

bool getClipboardData(uint32_t format, std::vector<uint8_t>& data) {
  data.clear();
  ClipboardState& cs = win::state();
  if (!cs.open) return false;
  if (std::shared_ptr<win::ClipRecord> rec = win::current()) return win::ourData(rec, format, data);
  QClipboard* cb = win::qtClipboard();
  const QMimeData* mime = cb ? cb->mimeData() : nullptr;
  if (!mime) return false;
  win::QtCall call;
  bool ok = win::importData(*mime, format, data);
  call.finish();
  return ok;
}

Bitmap clipboardBitmap() {
  if (std::shared_ptr<win::ClipRecord> rec = win::current()) {
    win::render(rec, CF_BITMAP);
    if (win::ClipEntry* e = rec->entry(CF_BITMAP); e && e->has) return e->bitmap;
  }
  ClipboardState& cs = win::state();
  bool wasOpen = cs.open;
  // getClipboardData refuses a closed clipboard, so it is marked open for this one call and then
  // put back as it was.
  cs.open = true;
  std::vector<uint8_t> dib;
  bool ok = getClipboardData(CF_DIB, dib);
  cs.open = wasOpen;
  return ok ? Bitmap::fromPackedDib(dib.data(), dib.size()) : Bitmap();
}

WindowId clipboardOwner() {
  std::shared_ptr<win::ClipRecord> rec = win::current();
  return rec ? rec->owner : 0;
}

bool addClipboardFormatListener(WindowId w) {
  if (!win::find(w)) return false;
  win::ClipboardState& cs = win::state();
  if (std::find(cs.listeners.begin(), cs.listeners.end(), w) == cs.listeners.end()) cs.listeners.push_back(w);
  // Starts the watch for programs that listen but never publish; without it no change would reach
  // them.
  win::watchClipboard();
  return true;
}

bool removeClipboardFormatListener(WindowId w) {
  win::ClipboardState& cs = win::state();
  auto it = std::find(cs.listeners.begin(), cs.listeners.end(), w);
  if (it == cs.listeners.end()) return false;
  cs.listeners.erase(it);
  return true;
}

}  // namespace plat
