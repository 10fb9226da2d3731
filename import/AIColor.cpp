// Illustrator colours, patterns and gradients: the colour operators, the
// lookup of colours through the setup's definitions, the pattern operator
// and the fill of painted elements, with gradients turned into one
// graduated fill or a clip group of bands.

#include "import/AIColor.h"

#include <cmath>
#include <cstdlib>

#include "Core/Db/DBIF.h"
#include "Core/Db/Element.h"
#include "Core/Db/TileFill.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Paint/Color6.h"
#include "import/AIBody.h"
#include "import/AIHeader.h"
#include "import/AIState.h"
#include "import/AITokenizer.h"

namespace iw::ai {

namespace {

// The object on top of the building stack, retained, and popped.
Object* PopTopRetained(DBIF& d) {
    Object* top = d.PeekFileable(0);
    if (top)
        top->Retain();
    d.Pop(1);
    return top;
}

void PopInks(AIImportState& s, uint16_t* out, int32_t n) {
    for (int32_t i = n - 1; i >= 0; --i)
        out[i] = PopShort(s);
}

bool IsSpotColor(Object* o) {
    auto* c = ObjectCast<Color6>(o);
    return c && c->IsSpot(nullptr);
}

Object* GetRGBColor(AIImportState& s, const uint16_t rgb[3], bool acceptSpot) {
    const auto found = s.colors.find(ColorKey(rgb, 3));
    if (found != s.colors.end() && found->second.get() && (acceptSpot || !IsSpotColor(found->second.get()))) {
        found->second.get()->Retain();
        return found->second.get();
    }
    s.dbif->NewRGBColor(rgb[0], rgb[1], rgb[2]);
    return PopTopRetained(*s.dbif);
}

Object* GetCustomColor(AIImportState& s, const uint16_t* comps, bool rgb, uint16_t tint, const std::string& name) {
    DBIF& d = *s.dbif;
    if (tint != 65535)
        d.NewTint(tint);
    try {
        d.PushColorNamed(name.c_str());
    } catch (const ExceptionRec& e) {
        if (e.code() != dbiferr::kNamedMissing)
            throw;
        if (rgb)
            d.NewSpotColorRGB(0, comps[0], comps[1], comps[2], 45 * kFixedOne);
        else
            d.NewProcessColor(comps[0], comps[1], comps[2], comps[3]);
        d.Push(d.PeekFileable(0));
        d.AddNamedColor(name.c_str());
    }
    if (tint != 65535)
        d.ApplyColor(0);
    return PopTopRetained(d);
}

void Adopt(AIImportState& s, Object* color, int32_t which) {
    SetCurrentColor(s, color, which);
    if (color)
        color->Release();
}

void SetPatternFill(AIImportState& s) {
    s.patternName = s.text;
    s.text.clear();
    const auto found = s.patterns.find(s.patternName);
    if (found == s.patterns.end() || !found->second.get())
        Raise(kErrNotIllustrator);
    auto* source = ObjectCast<TileProc>(found->second.get());
    if (!source)
        Raise(kErrNotIllustrator);
    Object* copy = source->Clone();
    auto* fill = ObjectCast<TileProc>(copy);
    if (!fill) {
        if (copy)
            copy->Release();
        Raise(kErrNotIllustrator);
    }
    s.fillColor.Set(copy);
    TileProc::TileParams params;
    fill->AccessTileParams(true, &params);
    FixedMatrix operand;
    PopMatrix(s, &operand, true);
    const Fixed o9 = Pop(s), o8 = Pop(s), o7 = Pop(s);
    const bool o6 = PopBool(s);
    const Fixed o5 = Pop(s), o4 = Pop(s), o3 = Pop(s), o2 = Pop(s), o1 = Pop(s);
    FixedMatrix m = kIdentityMatrix;
    const auto then = [&m](const FixedMatrix& next) {
        FixedMatrix b = next;
        MtxConcat(m, b);
        m = b;
    };
    FixedMatrix t;
    if (o8 != 0) {
        const Fixed tangent = FixedTan(o8);
        if (tangent != 0 && tangent > -32 * kFixedOne && tangent < 32 * kFixedOne) {
            MtxSetRotate(t, -o9);
            then(t);
            MtxSetSkew(t, tangent, 0);
            then(t);
            MtxSetRotate(t, o9);
            then(t);
        }
    }
    if (o6) {
        MtxSetRotate(t, -o7);
        then(t);
        MtxSetScale(t, kFixedOne, -kFixedOne);
        then(t);
        MtxSetRotate(t, o7);
        then(t);
    }
    if (o5 != 0) {
        MtxSetRotate(t, o5);
        then(t);
    }
    if (o3 != kFixedOne || o4 != kFixedOne) {
        MtxSetScale(t, o3, o4);
        then(t);
    }
    if (o1 != 0 || o2 != 0) {
        MtxSetTranslate(t, o2, o1);
        then(t);
    }
    then(operand);
    params.placement = m;
    params.scaleX = params.scaleY = kFixedOne;
    params.angle = params.offsetX = params.offsetY = 0;
    fill->AccessTileParams(false, &params);
    s.textFlags |= 0x4000;
}

void PlainFill(AIImportState& s) {
    DBIF& d = *s.dbif;
    Object* fill = s.fillColor.get();
    if (fill && fill->IsKindOf(classid::kColor6)) {
        d.NewBasicFill(s.fillOverprint ? 1 : 0);
        d.Push(fill);
        d.ApplyColor(0);
        d.ApplyFill();
    } else if (fill) {
        d.PushStyleNamed(s.patternName.c_str());
        d.ApplyStyle();
        d.Push(fill);
        d.ApplyFill();
    }
}

FixedMatrix Then(const FixedMatrix& first, const FixedMatrix& second) {
    FixedMatrix b = second;
    MtxConcat(first, b);
    return b;
}

FixedMatrix Translation(Fixed x, Fixed y) {
    FixedMatrix m;
    MtxSetTranslate(m, x, y);
    return m;
}

FixedMatrix Rotation(Fixed degrees) {
    FixedMatrix m;
    MtxSetRotate(m, degrees);
    return m;
}

void Band(AIImportState& s, const FixedRect& box, bool oval, const FixedMatrix& g) {
    DBIF& d = *s.dbif;
    if (oval)
        d.NewEllipse(box);
    else
        d.NewRectangle(box, 0, 0);
    d.Push(nullptr);
    d.ApplyStroke();
    d.Transform(g);
}

void BandColor(AIImportState& s, const uint16_t ink[4], bool newColor) {
    DBIF& d = *s.dbif;
    d.NewBasicFill(s.fillOverprint ? 1 : 0);
    if (newColor) {
        d.NewProcessColor(ink[0], ink[1], ink[2], ink[3]);
    } else {
        Object* c = GetProcessColor(s, ink, false);
        d.Push(c);
        c->Release();
    }
    d.ApplyColor(0);
    d.ApplyFill();
}

void GradientFill(AIImportState& s, const GradientRecord& g) {
    DBIF& d = *s.dbif;
    auto* element = ObjectCast<Element>(d.PeekFileable(0));
    if (!element || g.stops.empty())
        return;
    const int32_t n = static_cast<int32_t>(g.stops.size()) - 1;
    // The gradient frame.
    const FixedPoint c{(s.pageWidth - 8640 * kFixedOne) / 2, (s.pageHeight + 8640 * kFixedOne) / 2};
    FixedMatrix flip;
    MtxSetScale(flip, kFixedOne, -kFixedOne);
    FixedMatrix frame = Then(Translation(-s.gradientOrigin.x, -s.gradientOrigin.y), Rotation(s.gradientAngle));
    frame = Then(frame, Translation(s.gradientOrigin.x, s.gradientOrigin.y));
    frame = Then(frame, Translation(-c.x, -c.y));
    frame = Then(frame, flip);
    frame = Then(frame, s.gradientMatrix);
    frame = Then(frame, flip);
    frame = Then(frame, Translation(c.x, c.y));
    FixedMatrix inverse;
    MtxInvert(frame, inverse);
    FixedRect b{};
    element->GetBBoxXformed(false, &inverse, &b);
    const Fixed L = s.gradientLength;
    const FixedPoint o = s.gradientOrigin;
    if (g.simple) {
        FixedRect page{};
        FixedMatrix unrotate = Then(Translation(0, 0), kIdentityMatrix);
        element->GetBBoxXformed(false, nullptr, &page);
        const Fixed cx = page.x0 + (page.x1 - page.x0) / 2, cy = page.y0 + (page.y1 - page.y0) / 2;
        unrotate = Then(Then(Translation(-cx, -cy), Rotation(-s.gradientAngle)), Translation(cx, cy));
        FixedRect r{};
        element->GetBBoxXformed(false, &unrotate, &r);
        const FixedPoint ro = MtxTransformPoint(unrotate, o.x, o.y);
        if (std::abs(static_cast<int64_t>(r.x0) - ro.x) < 2 * kFixedOne &&
            std::abs(static_cast<int64_t>(r.x1 - r.x0) - L) < 2 * kFixedOne) {
            d.NewTaperedFill(s.gradientAngle, 1);
            for (int32_t index : {1, 2}) {
                Object* color = GetProcessColor(s, g.stops[static_cast<size_t>(index == 1 ? 1 : 0)].ink, false);
                d.Push(color);
                color->Release();
                d.ApplyColor(static_cast<int16_t>(index));
            }
            d.ApplyFill();
            return;
        }
    }
    d.NewGroup(false);
    ++s.depth;
    s.counts[s.depth] = 0;
    int32_t shapes = 0;
    if (g.type == 0) {
        const Fixed start = ClampCoord(static_cast<int64_t>(o.x) + FixedMul(g.stops[static_cast<size_t>(n)].ramp, L));
        Fixed total = 0;
        for (int32_t k = n; k >= 1; --k)
            total = ClampCoord(static_cast<int64_t>(total) +
                               FixedMul(std::abs(g.stops[static_cast<size_t>(k)].ramp - g.stops[static_cast<size_t>(k - 1)].ramp), L));
        const Fixed end = ClampCoord(static_cast<int64_t>(start) + total);
        if (b.x0 < start) {
            Band(s, FixedRect{b.x0, b.y0, ClampFixed(static_cast<int64_t>(start) + kFixedOne), b.y1}, false, frame);
            BandColor(s, g.stops[static_cast<size_t>(n)].ink, false);
            EndElement(s);
        }
        if (end < b.x1) {
            Band(s, FixedRect{ClampFixed(static_cast<int64_t>(end) - kFixedOne), b.y0, b.x1, b.y1}, false, frame);
            BandColor(s, g.stops[0].ink, false);
            EndElement(s);
        }
        const FixedPoint axis = MtxTransformDelta(frame, kFixedOne, 0);
        const Fixed angle = FixedVectorAngle(axis.x, axis.y);
        Fixed x = start;
        for (int32_t k = n; k >= 1; --k) {
            const Fixed w = FixedMul(std::abs(g.stops[static_cast<size_t>(k)].ramp - g.stops[static_cast<size_t>(k - 1)].ramp), L);
            d.NewRectangle(FixedRect{x, b.y0, ClampCoord(static_cast<int64_t>(x) + w), b.y1}, 0, 0);
            d.Push(nullptr);
            d.ApplyStroke();
            d.NewTaperedFill(angle, 1);
            for (int32_t index : {2, 1}) {
                Object* color = GetProcessColor(s, g.stops[static_cast<size_t>(index == 2 ? k - 1 : k)].ink, false);
                d.Push(color);
                color->Release();
                d.ApplyColor(static_cast<int16_t>(index));
            }
            d.ApplyFill();
            d.Transform(frame);
            EndElement(s);
            x = ClampCoord(static_cast<int64_t>(x) + w);
        }
    } else {
        const int64_t radius = std::abs(static_cast<int64_t>(L));
        FixedRect box{ClampCoord(o.x - radius), ClampCoord(o.y - radius), ClampCoord(o.x + radius),
                      ClampCoord(o.y + radius)};
        for (int32_t k = n; k >= 1 && shapes < kMaxShapesPerGradient; --k) {
            const GradientStop& A = g.stops[static_cast<size_t>(k)];
            const GradientStop& Z = g.stops[static_cast<size_t>(k - 1)];
            uint16_t mid[4];
            int32_t diff[4];
            for (int32_t i = 0; i < 4; ++i) {
                mid[i] = static_cast<uint16_t>(A.ink[i] / 2 + Z.ink[i] / 2);
                diff[i] = Z.ink[i] - A.ink[i];
            }
            int32_t steps = std::max(GradientBandCount(s.resolution, diff) / 5, 20);
            // Past the caps fewer, wider bands cover the same interval.
            steps = std::min(steps, kMaxBandsPerInterval);
            steps = std::min(steps, std::max(1, kMaxShapesPerGradient - shapes));
            const int32_t h = std::max(steps / 2, 1);
            const Fixed dstep = FixedMul(ClampFixed(radius) / steps, std::abs(A.ramp - Z.ramp));
            const Fixed m = A.midpoint;
            const double sm = (FixedToDouble(m) / 2 - 0.13) / 0.74;
            const Fixed S = 2 * DoubleToFixed(sm) - kFixedOne;
            for (int32_t i = 0; i < steps; ++i) {
                const int32_t j = i < h ? i : i - h;
                const Fixed v = static_cast<Fixed>(static_cast<int64_t>(j) * 65536 / h);
                Fixed u = v;
                if (S < 0) {
                    const Fixed w = (kFixedOne - v) - LogEase(kFixedOne - v);
                    u = v + FixedMul(S, w);
                } else if (S > 0) {
                    const Fixed w = v - LogEase(v);
                    u = v + FixedMul(S, w);
                }
                u = std::clamp(u, 0, kFixedOne);
                uint16_t ink[4];
                if (i < h)
                    InterpolateInks(A.ink, mid, u, ink);
                else
                    InterpolateInks(mid, Z.ink, u, ink);
                Band(s, box, !(k == n && i == 0), frame);
                BandColor(s, ink, true);
                EndElement(s);
                ++shapes;
                const Fixed inset = std::max(0, FixedMul(dstep, std::clamp(i < h ? m : 2 * kFixedOne - m, 0, 2 * kFixedOne)));
                box.x0 = ClampCoord(static_cast<int64_t>(box.x0) + inset);
                box.y0 = ClampCoord(static_cast<int64_t>(box.y0) + inset);
                box.x1 = ClampCoord(static_cast<int64_t>(box.x1) - inset);
                box.y1 = ClampCoord(static_cast<int64_t>(box.y1) - inset);
                if (box.x1 < box.x0 || box.y1 < box.y0)
                    break;
            }
        }
    }
    --s.depth;
    d.MakeClipGroup();
}

}  // namespace

void SetCurrentColor(AIImportState& s, Object* color, int32_t which) {
    if (which & 1)
        s.fillColor.Set(color);
    if (which & 2)
        s.strokeColor.Set(color);
    s.textFlags |= 0x4000;
}

Object* MakeGray(AIImportState& s, uint16_t tint) {
    DBIF& d = *s.dbif;
    if (tint == 0) {
        d.PushWhite();
    } else if (tint == 65535) {
        d.PushBlack();
    } else {
        d.NewTint(tint);
        d.PushBlack();
        d.ApplyColor(0);
    }
    return PopTopRetained(d);
}

Object* GetProcessColor(AIImportState& s, const uint16_t cmyk[4], bool greyShortcut) {
    const auto found = s.colors.find(ColorKey(cmyk, 4));
    if (found != s.colors.end() && found->second.get() && (greyShortcut || !IsSpotColor(found->second.get()))) {
        found->second.get()->Retain();
        return found->second.get();
    }
    if (!greyShortcut || cmyk[0] != 0 || cmyk[1] != 0 || cmyk[2] != 0) {
        s.dbif->NewProcessColor(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        return PopTopRetained(*s.dbif);
    }
    return MakeGray(s, cmyk[3]);
}

void PopMatrix(AIImportState& s, FixedMatrix* m, bool withOffset) {
    Fixed ty = Pop(s), tx = Pop(s);
    const Fixed dd = Pop(s), c = Pop(s), b = Pop(s), a = Pop(s);
    if (withOffset) {
        tx += s.dx;
        ty += s.dy;
    }
    MtxSetValues(*m, a, b, c, dd, tx, ty);
}

bool ColorOperator(AIImportState& s, const std::string& op) {
    const bool stroke = !op.empty() && ((op.size() == 1 && op[0] >= 'A' && op[0] <= 'Z') ||
                                        (op.size() == 2 && op[1] >= 'A' && op[1] <= 'Z'));
    const int32_t which = stroke ? 2 : 1;
    if (op == "g" || op == "G") {
        const uint16_t grey = PopShort(s);
        Adopt(s, MakeGray(s, static_cast<uint16_t>(65535 - grey)), which);
        return true;
    }
    if (op == "k" || op == "K") {
        uint16_t cmyk[4];
        PopInks(s, cmyk, 4);
        Adopt(s, GetProcessColor(s, cmyk, true), which);
        return true;
    }
    if (op == "x" || op == "X") {
        const uint16_t tint = PopShort(s);
        uint16_t cmyk[4];
        PopInks(s, cmyk, 4);
        const std::string name = s.text;
        s.text.clear();
        Adopt(s, GetCustomColor(s, cmyk, false, static_cast<uint16_t>(65535 - tint), name), which);
        return true;
    }
    if (op == "Xa" || op == "XA") {
        uint16_t rgb[3];
        PopInks(s, rgb, 3);
        Adopt(s, GetRGBColor(s, rgb, true), which);
        return true;
    }
    if (op == "Xx" || op == "XX" || op == "Xk" || op == "XK") {
        const int32_t kind = PopInt(s);
        const uint16_t tint = PopShort(s);
        uint16_t comps[4] = {};
        const bool rgb = kind != 0;
        PopInks(s, comps, rgb ? 3 : 4);
        const std::string name = s.text;
        s.text.clear();
        Adopt(s, GetCustomColor(s, comps, rgb, static_cast<uint16_t>(65535 - tint), name),
              (op == "XX" || op == "XK") ? 2 : 1);
        return true;
    }
    if (op == "O") {
        s.fillOverprint = PopBool(s);
        return true;
    }
    if (op == "R") {
        s.strokeOverprint = PopBool(s);
        return true;
    }
    if (op == "p") {
        SetPatternFill(s);
        return true;
    }
    if (op == "P") {
        SetCurrentColor(s, s.black.get(), 2);
        s.text.clear();
        return true;
    }
    if (op == "Bb") {
        s.fillKind = 3;
        return true;
    }
    if (op == "Bg") {
        s.gradientName = s.text;
        s.text.clear();
        PopMatrix(s, &s.gradientMatrix, false);
        s.gradientLength = Pop(s);
        s.gradientAngle = Pop(s);
        s.gradientOrigin = PopPoint(s);
        Discard(s, 1);
        return true;
    }
    if (op == "BB") {
        Discard(s, 1);
        if (s.compoundDepth == 0)
            s.fillKind = 0;
        return true;
    }
    if (op == "Bc" || op == "Bm") {
        Discard(s, 6);
        return true;
    }
    if (op == "Bh") {
        Discard(s, 4);
        return true;
    }
    if (op == "Ar") {
        s.resolution = Pop(s);
        return true;
    }
    if (op == "Ap") {
        Discard(s, 1);
        return true;
    }
    if (op == "XP" || op == "XT" || (op.size() == 2 && op[0] == 'B')) {
        s.text.clear();
        return true;
    }
    return false;
}

void ApplyCurrentFill(AIImportState& s) {
    if (!s.paintFill || s.compoundDepth > 0)
        return;
    if (s.fillKind == 3) {
        const auto found = s.gradients.find(s.gradientName);
        if (found != s.gradients.end()) {
            GradientFill(s, found->second);
            return;
        }
        if (s.fillColor.get() && !s.fillColor.get()->IsKindOf(classid::kColor6))
            return;
    }
    PlainFill(s);
}

int32_t GradientBandCount(Fixed resolution, const int32_t diff[4]) {
    const double g = FixedToDouble(resolution) / 60.0;
    const double a = std::ceil(g * std::sin(M_PI / 4)), b = std::ceil(g * std::cos(M_PI / 4));
    const uint32_t w = static_cast<uint32_t>(b * b + a * a + 1);
    uint32_t D = 0;
    for (int32_t i = 0; i < 4; ++i)
        D = std::max(D, static_cast<uint32_t>(std::abs(diff[i])));
    const uint64_t r = ((static_cast<uint64_t>(w) * D + 32768) >> 16) + 2;
    return static_cast<int32_t>(std::min<uint64_t>(r, 256));
}

Fixed LogEase(Fixed x) { return DoubleToFixed(std::log10(9.0 * FixedToDouble(x) + 1.0)); }

void InterpolateInks(const uint16_t a[4], const uint16_t b[4], Fixed t, uint16_t out[4]) {
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t ha = a[i] / 2;
        const int32_t diff = b[i] / 2 - ha;
        const int32_t v = (ha + static_cast<int32_t>((static_cast<int64_t>(t) * diff) >> 16)) * 2;
        out[i] = static_cast<uint16_t>(std::clamp(v, 0, 65535));
    }
}

}  // namespace iw::ai
