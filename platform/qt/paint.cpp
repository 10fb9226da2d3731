// Painting: update regions, Paint and EraseBkgnd, window and paint DCs on
// the backing image, scrolling a window's pixels, and showing what was
// drawn on the screen.
#include "winsys.h"

#include <algorithm>

namespace plat {

namespace win {

namespace {

// Every DC state that draws into the window's image, pruned of the dead.
std::vector<std::shared_ptr<DC::State>> liveStates(WindowRecord& r) {
  // The strong pointers handed out keep the states alive while the caller works on them, even if
  // their DCs go meanwhile.
  std::vector<std::shared_ptr<DC::State>> out;
  std::vector<std::weak_ptr<DC::State>> keep;
  for (auto& weak : r.dcStates)
    if (auto st = weak.lock()) {
      out.push_back(std::move(st));
      keep.push_back(weak);
    }
  r.dcStates = std::move(keep);
  return out;
}

// Has updateScreens() look at this window, which is how drawing through a DC that stays open
// reaches the screen.
void watch(WindowRecord& r) { sys().screenWatch.insert(r.id); }

}  // namespace

// Moves the window's DCs to its current image after that was replaced. A DC that has some other
// bitmap selected keeps it; an empty `old` moves them all.
void retargetDCs(WindowRecord& r, const Bitmap& old) {
  for (auto& st : liveStates(r)) {
    if (old.empty() || st->bitmap.sameAs(old) || st->bitmap.empty()) st->bitmap = r.wrap;
    // States saved on the DC's stack hold a bitmap too; left alone, restoring one would bring the
    // old image back.
    for (auto& saved : st->stack)
      if (old.empty() || saved.bitmap.sameAs(old)) saved.bitmap = r.wrap;
    st->touched = {};
  }
}

// Cuts the DCs loose from the window's image; a DC object still held elsewhere is left with an
// empty bitmap.
void detachDCs(WindowRecord& r) {
  for (auto& st : liveStates(r)) {
    st->bitmap = Bitmap();
    for (auto& saved : st->stack) saved.bitmap = Bitmap();
  }
  r.dcStates.clear();
  r.ownDC.reset();
}

namespace {

// Marks for repainting what a DC drew; Qt shows it at its next repaint.
void show(WindowRecord& r, DC::State& st) {
  Rect dirty = st.touched;
  st.touched = {};
  // Icons that the new drawing touches are dropped before this DC's own icons are added; the other
  // way round, the drawing's dirty box could remove icons that came with it.
  if (!dirty.empty() && !r.sharpIcons.empty())
    std::erase_if(r.sharpIcons, [&](const DC::State::SharpIcon& icon) { return !intersect(icon.rect, dirty).empty(); });
  for (auto& icon : st.sharpIcons) {
    if (r.clientWidget) r.clientWidget->update(icon.rect.left, icon.rect.top, icon.rect.width(), icon.rect.height());
    r.sharpIcons.push_back(std::move(icon));
  }
  st.sharpIcons.clear();
  if (!dirty.empty() && r.clientWidget) r.clientWidget->update(dirty.left, dirty.top, dirty.width(), dirty.height());
}

}  // namespace

void updateScreens() {
  System& s = sys();
  for (auto it = s.screenWatch.begin(); it != s.screenWatch.end();) {
    WindowRecord* r = find(*it);
    if (!r) {
      it = s.screenWatch.erase(it);
      continue;
    }
    for (auto& st : liveStates(*r)) show(*r, *st);
    // A window with an open DC stays watched, since more may be drawn without another call of
    // watch().
    if (r->openDCs == 0) it = s.screenWatch.erase(it);
    else ++it;
  }
}

// A DC drawing into the window's image: the one own DC of CS_OWNDC
// windows, else a fresh state.
std::unique_ptr<DC> windowDC(WindowRecord& r, std::function<void(DC::State&)> onRelease) {
  std::shared_ptr<DC::State> st;
  // The window record owns this state, so what was set in it lasts from one DC to the next. Other
  // states are held here through weak pointers.
  if (r.cls->info.style & CS_OWNDC) {
    if (!r.ownDC) {
      r.ownDC = DCAccess::newState();
      r.dcStates.push_back(r.ownDC);
    }
    st = r.ownDC;
  } else {
    st = DCAccess::newState();
    r.dcStates.push_back(st);
  }
  st->bitmap = r.wrap;
  st->window = r.id;
  ++r.openDCs;
  watch(r);
  WindowId id = r.id;
  // The window may be gone before the DC is released, so the callback keeps an id and a weak
  // pointer and does nothing when either leads nowhere.
  std::weak_ptr<DC::State> weak = st;
  return DCAccess::make(st, [id, weak, onRelease = std::move(onRelease)] {
    WindowRecord* x = find(id);
    auto s = weak.lock();
    if (!x || !s) return;
    --x->openDCs;
    show(*x, *s);
    if (onRelease) onRelease(*s);
  });
}

}  // namespace win

// ---- update regions ----

bool invalidate(WindowId w, const Region* region, bool erase) {
  WindowRecord* r = find(w);
  if (!r) return false;
  Size cs = r->clientSize();
  Region add(Rect{0, 0, cs.cx, cs.cy});
  // Limited to the client area. The erase flag is set even when nothing is left of the region, and
  // then no paint is queued.
  if (region) add.combine(add, *region, RGN_AND);
  if (erase) r->erase = true;
  if (add.empty()) return true;
  r->update.combine(r->update, add, RGN_OR);
  win::markPaint(*r);
  return true;
}

bool invalidate(WindowId w, const Rect* rect, bool erase) {
  // A null rectangle means the whole client area; the cast picks the Region overload.
  if (!rect) return invalidate(w, static_cast<const Region*>(nullptr), erase);
  Region region(normalized(*rect));
  return invalidate(w, &region, erase);
}

bool validate(WindowId w, const Region* region) {
  WindowRecord* r = find(w);
  if (!r) return false;
  if (region) r->update.combine(r->update, *region, RGN_DIFF);
  else r->update = Region();
  // With nothing left to repaint, the queued paint and the wish to erase go too; after a partial
  // validation they stay.
  if (r->update.empty()) {
    r->erase = false;
    r->paintPending = false;
    sys().paintSet.erase(w);
  }
  return true;
}

Region updateRegion(WindowId w) {
  WindowRecord* r = find(w);
  return r ? r->update : Region();
}

bool update(WindowId w) {
  win::rethrowOutside();
  WindowRecord* r = find(w);
  if (!r) return false;
  // Having nothing to paint, or being hidden, counts as success; false means there is no such
  // window.
  if (r->update.empty() || !win::isVisibleRec(*r)) return true;
  // Taken off the paint queue before sending, so the same paint is not delivered again from there.
  // The update region stays for DC::paint to take.
  r->paintPending = false;
  sys().paintSet.erase(w);
  win::sendTo(*r, Ev::Paint, 0, 0, 0);
  return true;
}

bool scroll(WindowId w, int32_t dx, int32_t dy, const Rect* rect, const Rect* clip, Region* exposed) {
  WindowRecord* r = find(w);
  if (!r) return false;
  Size cs = r->clientSize();
  Rect client{0, 0, cs.cx, cs.cy};
  Rect src = rect ? intersect(normalized(*rect), client) : client;
  Rect clipRect = clip ? intersect(normalized(*clip), client) : client;
  Region uncovered;
  if (!r->wrap.empty()) {
    auto dc = DCAccess::make(DCAccess::newState(), nullptr);
    DCAccess::state(*dc).bitmap = r->wrap;
    dc->scroll(dx, dy, &src, &clipRect, &uncovered, nullptr);
    if (r->clientWidget) r->clientWidget->update(clipRect.left, clipRect.top, clipRect.width(), clipRect.height());
  }
  // The pending update region moves with the pixels: what moved carries
  // its validity along, what nothing covers is invalid.
  Region landed(src);
  // Where the scrolled pixels arrive. Example: a client area of 100 by 100 scrolled by dy = -10
  // gives landed rows 0..90. An invalid band at rows 50..60 moves to 40..50, and its old place,
  // lying within landed, is dropped from kept because valid pixels arrived there.
  landed.offset(dx, dy);
  landed.combine(landed, Region(clipRect), RGN_AND);
  Region moved = r->update;
  moved.combine(moved, Region(src), RGN_AND);
  moved.offset(dx, dy);
  moved.combine(moved, landed, RGN_AND);
  Region kept = r->update;
  kept.combine(kept, landed, RGN_DIFF);
  r->update = kept;
  r->update.combine(r->update, moved, RGN_OR);
  // When uncovered is not empty, the paint stays pending, since the invalidate() below adds to the
  // update region.
  if (r->update.empty() && uncovered.empty()) {
    r->paintPending = false;
    sys().paintSet.erase(w);
  }
  if (!uncovered.empty()) invalidate(w, &uncovered, true);
  if (exposed) *exposed = uncovered;
  // Child windows move along only when the whole client area scrolls, not a part of it.
  if (!rect) {
    for (WindowId c : children(w)) {
      Rect cr = windowRect(c);
      Point o = toScreen(w, {0, 0});
      // From screen to client coordinates, plus the scroll: a child at screen x 130 in a client
      // area starting at 100, scrolled by -10, goes to 20.
      Rect local = offset(cr, dx - o.x, dy - o.y);
      setPos(c, 0, local, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
  }
  return true;
}

// ---- DCs of windows ----

std::unique_ptr<DC> DC::window(WindowId w) {
  WindowRecord* r = find(w);
  if (!r) return nullptr;
  return win::windowDC(*r, nullptr);
}

std::unique_ptr<DC> DC::paint(WindowId w, Rect& paintRect, bool& erase) {
  win::System& s = sys();
  WindowRecord* r = find(w);
  erase = false;
  paintRect = {};
  if (!r) return nullptr;
  // Region and erase flag are taken and cleared before any event is sent, so an invalidate() made
  // during erasing or painting starts a new update region and queues another paint.
  Region region = r->update;
  bool needErase = r->erase;
  paintRect = region.box();
  r->update = Region();
  r->erase = false;
  r->paintPending = false;
  s.paintSet.erase(w);
  // An own DC's state outlives this DC, so the paint clip has to be removed on release or it would
  // limit later drawing.
  auto dc = win::windowDC(*r, [](DC::State& st) {
    st.hasSysClip = false;
    st.sysClip = Region();
  });
  DC::State& st = DCAccess::state(*dc);
  st.hasSysClip = true;
  st.sysClip = region;
  // A result of 0 means the window did not erase its background, and the caller is told through
  // `erase` to do it. The event carries a bare pointer to the DC, which this function still owns.
  if (needErase) erase = win::sendTo(*r, Ev::EraseBkgnd, 0, reinterpret_cast<uintptr_t>(dc.get()), 0) == 0;
  return dc;
}

}  // namespace plat
