// The snapping rules against an oracle written here from their statement
// (strictly within 12 pixels; outside: left to right + gap, else right to
// left - gap, then top/bottom; like edges after an outside snap; inside a
// container), on seeded generated rectangles, and the move loop's result
// on seeded drags against the same oracle.
#include <gtest/gtest.h>

#include <cstdlib>

#include "panel_support.h"
#include "support/SplitMix.h"

namespace kuitest {
namespace {

struct Snapped {
    plat::Rect rect;
    bool hit;
};

bool Near(int32_t a, int32_t b) { return std::abs(a - b) < 12; }

bool MeetsGrown(const plat::Rect& fixed, const plat::Rect& m) {
    return m.left < fixed.right + 12 && fixed.left - 12 < m.right && m.top < fixed.bottom + 12 &&
           fixed.top - 12 < m.bottom;
}

plat::Rect At(const plat::Rect& r, int32_t left, int32_t top) {
    return {left, top, left + (r.right - r.left), top + (r.bottom - r.top)};
}

Snapped Outside(const plat::Rect& f, plat::Rect m, int32_t gap) {
    if (!MeetsGrown(f, m))
        return {m, false};
    bool hit = false;
    const int32_t w = m.right - m.left, h = m.bottom - m.top;
    if (Near(m.left, f.right))
        m = At(m, f.right + gap, m.top), hit = true;
    else if (Near(m.right, f.left))
        m = At(m, f.left - gap - w, m.top), hit = true;
    if (Near(m.top, f.bottom))
        m = At(m, m.left, f.bottom + gap), hit = true;
    else if (Near(m.bottom, f.top))
        m = At(m, m.left, f.top - gap - h), hit = true;
    return {m, hit};
}

Snapped Alike(const plat::Rect& f, plat::Rect m) {
    if (!MeetsGrown(f, m))
        return {m, false};
    bool hit = false;
    const int32_t w = m.right - m.left, h = m.bottom - m.top;
    if (Near(m.left, f.left))
        m = At(m, f.left, m.top), hit = true;
    else if (Near(m.right, f.right))
        m = At(m, f.right - w, m.top), hit = true;
    if (Near(m.top, f.top))
        m = At(m, m.left, f.top), hit = true;
    else if (Near(m.bottom, f.bottom))
        m = At(m, m.left, f.bottom - h), hit = true;
    return {m, hit};
}

plat::Rect RandomRect(iw::test::SplitMix& rng, int32_t span) {
    int32_t x = int32_t(rng.Int(0, span)), y = int32_t(rng.Int(0, span));
    return {x, y, x + int32_t(rng.Int(1, 160)), y + int32_t(rng.Int(1, 160))};
}

TEST(SnapOracle, TheRulesAgreeOnGeneratedRectangles) {
    for (uint64_t seed = 1; seed <= 2000; ++seed) {
        iw::test::SplitMix rng(seed);
        const plat::Rect fixed = RandomRect(rng, 300);
        // Often near the fixed rectangle's edges, where the rules matter.
        plat::Rect moving = RandomRect(rng, 300);
        if (rng.Int(0, 1))
            moving = At(moving, fixed.right + int32_t(rng.Int(-14, 14)), fixed.top + int32_t(rng.Int(-14, 14)));
        const int32_t gap = rng.Int(0, 1) ? 8 : 1;
        plat::Rect got = moving;
        const bool hit = iw::_SnapOutsideRect(fixed, got, gap) != 0;
        const Snapped want = Outside(fixed, moving, gap);
        ASSERT_EQ(hit, want.hit) << "seed " << seed;
        ASSERT_EQ(got, want.rect) << "seed " << seed;
        plat::Rect alike = got;
        ASSERT_EQ(iw::_SnapOutsideRectSP(fixed, alike, gap) != 0, Alike(fixed, got).hit) << "seed " << seed;
        ASSERT_EQ(alike, Alike(fixed, got).rect) << "seed " << seed;
        // Inside: no meeting test.
        plat::Rect in = moving;
        const bool inside = iw::_SnapInsideRect(fixed, in, gap) != 0;
        plat::Rect wantIn = moving;
        bool wantHit = false;
        const int32_t w = moving.right - moving.left, h = moving.bottom - moving.top;
        if (Near(moving.left, fixed.left))
            wantIn = At(wantIn, fixed.left + gap, wantIn.top), wantHit = true;
        else if (Near(moving.right, fixed.right))
            wantIn = At(wantIn, fixed.right - gap - w, wantIn.top), wantHit = true;
        if (Near(moving.top, fixed.top))
            wantIn = At(wantIn, wantIn.left, fixed.top + gap), wantHit = true;
        else if (Near(moving.bottom, fixed.bottom))
            wantIn = At(wantIn, wantIn.left, fixed.bottom - gap - h), wantHit = true;
        ASSERT_EQ(inside, wantHit) << "seed " << seed;
        ASSERT_EQ(in, wantIn) << "seed " << seed;
    }
}

using SnapDrags = PanelFixture;

// Seeded drags of one panel near three others through the real move loop:
// the panel ends where the oracle puts the outline (the first panel that
// snaps, lined up with it; else the screen).
TEST_F(SnapDrags, TheMoveLoopPutsThePanelWhereTheRulesSay) {
    const plat::Rect fixed[] = {{200, 150, 320, 260}, {420, 150, 520, 300}, {250, 340, 400, 420}};
    for (const plat::Rect& f : fixed)
        Panel(f);
    CountedPanel* moving = Panel({600, 450, 680, 520});
    const plat::Rect screen{0, 0, plat::sysMetric(plat::SM_CXSCREEN), plat::sysMetric(plat::SM_CYSCREEN)};
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        iw::test::SplitMix rng(seed);
        const plat::Rect& near = fixed[rng.Int(0, 2)];
        plat::Point at{near.right + int32_t(rng.Int(-15, 15)), near.top + int32_t(rng.Int(-15, 60))};
        if (rng.Int(0, 3) == 0)
            at = {near.left - 80 + int32_t(rng.Int(-15, 15)), near.bottom + int32_t(rng.Int(-15, 15))};
        const bool ctrl = rng.Int(0, 3) == 0;
        plat::Rect outline = At(RectOf(moving), at.x, at.y);
        plat::Rect want = outline;
        bool hit = false;
        for (const plat::Rect& f : fixed) {
            Snapped s = Outside(f, outline, ctrl ? 8 : 1);
            if (s.hit) {
                want = Alike(f, s.rect).rect;
                hit = true;
                break;
            }
        }
        if (!hit) {
            plat::Rect in = outline;
            iw::_SnapInsideRect(screen, in, ctrl ? 8 : 1);
            want = in;
        }
        iw::DRAGPANELRESULT r = DragTo(moving, at, ctrl ? plat::MK_CONTROL : 0);
        ASSERT_EQ(RectOf(moving), want) << "seed " << seed;
        if (r == iw::DRAGPANEL_DOCK) {
            // Docked: take the pair apart again for the next drag.
            moving->UnDockAllPanels();
        }
        moving->Move(600, 450);
    }
}

}  // namespace
}  // namespace kuitest
