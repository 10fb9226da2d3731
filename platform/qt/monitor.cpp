// The desktop's monitors: one per QScreen, or the list a test set.
#include "platform/monitor.h"

#include "platform/window.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace plat {

namespace {

// Empty until a test sets a list; monitors() then reports that list instead of the real screens.
std::optional<std::vector<Monitor>>& overridden() {
  static std::optional<std::vector<Monitor>> list;
  return list;
}

// QRect's right() and bottom() name the last pixel inside, while Rect's edges are exclusive: a
// 1920 wide screen at 0 has right() 1919 and becomes 0..1920.
Rect toRect(const QRect& q) { return {q.left(), q.top(), q.right() + 1, q.bottom() + 1}; }

int64_t overlapArea(const Rect& a, const Rect& b) {
  // Widened before subtracting, so far-apart coordinates can't overflow. Both sides must be
  // positive, or two negative ones would multiply to a positive area.
  const int64_t w = int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
  const int64_t h = int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The squared distance between two rectangles (0 when they touch).
int64_t gapSquared(const Rect& a, const Rect& b) {
  // The gap along one axis: 0..10 and 15..20 are 5 apart, overlapping or touching ranges 0.
  auto gap = [](int64_t lo1, int64_t hi1, int64_t lo2, int64_t hi2) -> int64_t {
    if (hi1 < lo2) return lo2 - hi1;
    if (hi2 < lo1) return lo1 - hi2;
    return 0;
  };
  const int64_t dx = gap(a.left, a.right, b.left, b.right);
  const int64_t dy = gap(a.top, a.bottom, b.top, b.bottom);
  return dx * dx + dy * dy;
}

}  // namespace

std::vector<Monitor> monitors() {
  if (overridden() && !overridden()->empty()) {
    std::vector<Monitor> list = *overridden();
    // The first entry of a test's list is the primary one, whatever flags the test gave.
    for (size_t i = 0; i < list.size(); ++i) list[i].primary = i == 0;
    return list;
  }
  std::vector<Monitor> list;
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QScreen* primary = app->primaryScreen();
    for (QScreen* s : app->screens()) {
      Monitor m;
      m.rect = toRect(s->geometry());
      if (m.rect.empty()) continue;
      m.work = toRect(s->availableGeometry());
      if (m.work.empty()) m.work = m.rect;
      m.primary = s == primary;
      // The primary monitor goes to the front: monitorFromWindow takes front() for a window that
      // does not exist.
      if (m.primary)
        list.insert(list.begin(), m);
      else
        list.push_back(m);
    }
    if (!list.empty() && !list.front().primary) list.front().primary = true;
  }
  // The list must never be empty, as callers use front() and index it unchecked.
  if (list.empty()) list.push_back({{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true});
  return list;
}

size_t nearestMonitorIndex(const std::vector<Monitor>& all, const Rect& r) {
  // An empty rectangle overlaps nothing, so the pixel at its top left corner stands for it.
  const Rect probe = r.empty() ? Rect{r.left, r.top, r.left + 1, r.top + 1} : r;
  size_t best = 0;
  int64_t bestArea = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const int64_t a = overlapArea(all[i].rect, probe);
    // Strictly greater, so the earlier monitor wins a tie. With monitors at 0..1920 and
    // 1920..3840, a window at 1800..2000 has 120 columns on the first and 80 on the second: the
    // first is chosen.
    if (a > bestArea) bestArea = a, best = i;
  }
  if (bestArea > 0) return best;
  // Nothing overlaps: the monitor with the smallest gap is taken.
  int64_t bestGap = INT64_MAX;
  for (size_t i = 0; i < all.size(); ++i) {
    const int64_t g = gapSquared(all[i].rect, probe);
    if (g < bestGap) bestGap = g, best = i;
  }
  return best;
}

Monitor monitorFromRect(const Rect& r) {
  const std::vector<Monitor> all = monitors();
  return all[nearestMonitorIndex(all, r)];
}

Monitor monitorFromPoint(Point p) { return monitorFromRect({p.x, p.y, p.x + 1, p.y + 1}); }

Monitor monitorFromWindow(WindowId w) {
  if (!isWindow(w)) return monitors().front();
  return monitorFromRect(windowRect(topLevel(w)));
}

void overrideMonitors(std::vector<Monitor> list) {
  if (list.empty())
    overridden().reset();
  else
    overridden() = std::move(list);
}

}  // namespace plat
