/*
 * Places, draws and hit-tests a small ruler that keeps its size on screen while it turns and
 * mirrors with its text block. PlaceRuler derives the ruler matrix, its inverse and the pixel
 * scale from the block's matrix and the view's pixel size. Bounds, point tests and drop positions
 * read that stored state, so they answer for the last placement; DrawRuler places the ruler anew
 * before it draws. Marker shapes come from one table that also yields the bounds for hits and drag
 * limits, so changing a shape changes all of these together.
 */
#include "Win/View/RulerPresenter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/Db/Element.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Render/DrawPort.h"
#include "Core/Props/Prefs.h"
#include "text/composition/TString.h"
#include "text/content/TabTable.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "Core/Object/VDict.h"

namespace iw {

IW_REGISTER_CLASS(RulerPresenter);

namespace ruler_presenter_detail {

// The value for "no position". In 16.16 it still fits a signed 32-bit number, whose lower end is
// -32768.0.
constexpr Fixed kNone = -32000 * kFixedOne;

struct Shape {
    int n;
    FixedPoint p[6];
};

Fixed U(int v) {
    return v * kFixedOne;
}

// The first (and for tab kinds the second) polyline of a marker.
int MarkerPoints(int32_t kind, FixedPoint* out) {
    // Appends points from index at and returns the next free index, so a second call continues
    // where the first ended and the final result is the total. Kind 3 is the longest with 5 + 5 =
    // 10 points; a caller's array must hold at least that many.
    auto put = [&](std::initializer_list<std::pair<int, int>> pts, int at) {
        for (auto [x, y] : pts)
            out[at++] = FixedPoint{U(x), U(y)};
        return at;
    };
    int n = 0;
    switch (kind) {
    case 0: n = put({{-2, 3}, {0, 1}, {3, 4}}, 0); return put({{0, 1}, {0, 7}, {3, 7}}, n);
    case 1: n = put({{-2, 3}, {0, 1}, {3, 4}}, 0); return put({{0, 1}, {0, 7}, {-2, 7}}, n);
    case 2: n = put({{-2, 3}, {0, 1}, {3, 4}}, 0); return put({{0, 1}, {0, 8}}, n);
    case 3: n = put({{-2, 3}, {0, 1}, {2, 3}, {0, 1}, {0, 8}}, 0); return put({{2, 6}, {3, 6}, {3, 7}, {2, 7}, {2, 6}}, n);
    case 4: n = put({{-2, 3}, {0, 1}, {3, 4}}, 0); return put({{-2, 5}, {0, 3}, {2, 5}, {0, 3}, {0, 8}}, n);
    case 5: return put({{0, 1}, {3, 4}, {0, 7}}, 0);
    case 6: return put({{0, 6}, {4, 6}, {0, 11}}, 0);
    case 7:
    case 9: return put({{0, 1}, {4, 5}, {0, 5}}, 0);
    case 8: return put({{0, 1}, {0, 5}, {-4, 5}}, 0);
    default: return 0;
    }
}

// The number of points of the first polyline of a marker.
int FirstPolylineLength(int32_t kind) {
    // Kinds 5 to 9 have three points in all, so this equals their total and DrawMarker never
    // starts a second polyline for them.
    return kind == 3 ? 5 : (kind <= 4 ? 3 : 3);
}

void Grey(uint16_t level) {
    PortSetColor(level, level, level);
}

}  // namespace ruler_presenter_detail

RulerPresenter::~RulerPresenter() = default;

RulerPresenter* NewRulerPresenter(OnscreenTextMgr* manager) {
    NewGuard<RulerPresenter> ruler(NewObject<RulerPresenter>());
    // The ruler stores the manager as a plain pointer, so the manager has to outlive the ruler or
    // be replaced through SetManager.
    ruler->SetManager(manager);
    return ruler.Hand();
}

// Besides the element this settles both state flags. The paragraph tags are fetched just for the
// mixed flag they report and dropped at once; an element without text leaves mixed_ false.
// Geometry stays as it was until PlaceRuler runs.
void RulerPresenter::SetTextElement(Element* element) {
    element_ = element;
    shown_ = element && GetPrefBool("TextRulersVisible") && !element->IsKindOf(classid::kTFOnPath);
    mixed_ = false;
    if (auto* f = AsTextFormatter(element))
        if (TString* text = f->GetText()) {
            OPtr<VDict> settings(text->GetRulerParagraphTags(&mixed_));
        }
}

bool RulerPresenter::MatrixMirrors(const FixedMatrix& m) {
    // Summed in 64 bits because two large 32-bit entries could overflow. With (1, 0, 0, -1) the
    // diagonal wins and the signs differ: mirrored. A quarter turn (0, 1, -1, 0) takes the other
    // branch, where b and c differ in sign: not mirrored, while (0, 1, 1, 0) is.
    const int64_t diag = std::llabs(m.a) + std::llabs(m.d);
    const int64_t off = std::llabs(m.b) + std::llabs(m.c);
    if (off >= diag)
        return m.b != 0 && m.c != 0 && ((m.b > 0) == (m.c > 0));
    return (m.a > 0) != (m.d > 0);
}

void RulerPresenter::PlaceRuler(Fixed pixel, const FixedRect* visible) {
    auto* f = AsTextFormatter(element_.get());
    shown_ = f && GetPrefBool("TextRulersVisible") && !f->IsKindOf(classid::kTFOnPath);
    if (!f)
        return;
    // A pixel size of zero or less reuses the one from the last placement.
    const Fixed p = pixel > 0 ? pixel : pixel_;
    const FixedMatrix m = f->BlockMatrix();
    const bool mirrored = MatrixMirrors(m);
    FixedPoint a{};
    GetTextOrigin(f, &a);
    // A block measures its ruler from its content top and from the left of
    // the column holding the selection start, so that indents and tabs
    // read against the column being edited (a composed view when the
    // block waits for composing: placing the ruler changes no document).
    if (f->IsKindOf(classid::kTextBlock)) {
        OPtr<TextFormatter> composed = ComposedView(f);
        if (composed)
            static_cast<TextBlock*>(composed.get())->GetRulerOrigin(&a);
    }
    FixedMatrix inverse;
    MtxInvert(m, inverse);
    // Subtracting the image of the origin removes the translation, leaving the document's y axis
    // as seen in text space. A negative u.y means the text stands upside down, and such a ruler is
    // not floated.
    const FixedPoint u0 = MtxTransformPoint(inverse, 0, 0);
    const FixedPoint u1 = MtxTransformPoint(inverse, 0, kFixedOne);
    const FixedPoint u{u1.x - u0.x, u1.y - u0.y};
    if (u.y >= 0 && visible && GetPrefBool("FloatTextRulers")) {
        // The extent of all columns stacked with their gaps: 2 columns of 200 with an inset of 10
        // give 410. It caps the shift below.
        const int32_t columns = std::max(GetTagInt(f, tag::kRows), 1);
        const Fixed w = columns * GetTagFixed(f, tag::kColumnHeight) + (columns - 1) * GetTagFixed(f, tag::kInset);
        const FixedPoint t = MtxTransformPoint(m, a.x, a.y);
        Fixed e = 0;
        if (u.y == 0 && u.x > 0) {
            if (t.x < visible->x0 + 47 * p)
                e = t.x - 50 * p - visible->x0;
        } else if (u.y == 0) {
            if (t.x > visible->x1 - 47 * p)
                e = visible->x1 - 47 * p - t.x;
        } else if (t.y > visible->y1 - 50 * p) {
            // The shortfall comes out negative. In an upright, unscaled block with p 1.0,
            // visible->y1 700 and t.y 680, e is 650 - 680 = -30 and the ruler moves down 30.
            e = visible->y1 - 50 * p - t.y;
        }
        // A shift as long as the whole stack is dropped, so the ruler does not float past the
        // columns it belongs to.
        if (e < 0 && -e < w)
            a.y += e;
    }
    // Compared before anchor_ is overwritten and before the frame raises a.y, so moved_ reports a
    // change of the text origin. InvalidateRuler reads it to decide whether the old area needs
    // redrawing.
    moved_ = a.x != anchor_.x || a.y != anchor_.y;
    anchor_ = a;
    // Above the frame's top when the text origin lies lower (the first
    // baseline of a block): the ruler keeps clear of the first line, and a
    // press in it stays a press in the text.
    {
        const FixedRect frame = f->Frame();
        if (frame.y1 > frame.y0 && frame.y1 > a.y)
            a.y = frame.y1;
    }
    // The lift is a distance in document units and a.y is in text units, hence the division by the
    // block's vertical scale: with p 0.5 and a block scaled by 2, 44 * 0.5 / 2 = 11. The lower
    // bound of 1 keeps a collapsed matrix from dividing by zero.
    const FixedPoint up = MtxTransformDelta(m, 0, kFixedOne);
    // The ruler hangs above the text, its lower edge (the tab well's, 43
    // pixels down the ruler) one pixel above the text origin: the first
    // line stays visible under it.
    a.y += FixedDiv(kRulerLift * p, std::max<Fixed>(FixedVectorLength(up.x, up.y), 1));
    // Scale, rotation, translation: ruler pixels to document units.
    const FixedPoint along = MtxTransformDelta(m, kFixedOne, 0);
    // The direction comes from the text's x axis alone, so a skewed or unevenly scaled block still
    // gets a rectangular ruler of one uniform scale.
    const double angle = std::atan2(static_cast<double>(along.y), static_cast<double>(along.x));
    const double s = static_cast<double>(p) / kFixedOne;
    const double sy = mirrored ? -s : s;
    const FixedPoint at = MtxTransformPoint(m, a.x, a.y);
    // Ruler y grows downwards: a ruler point (x, y) is (x, -y) along the text.
    FixedMatrix r;
    MtxSetFloatValues(r, s * std::cos(angle), s * std::sin(angle), sy * std::sin(angle), -sy * std::cos(angle),
                      static_cast<double>(at.x) / kFixedOne, static_cast<double>(at.y) / kFixedOne);
    MtxNormalize(r);
    matrix_ = r;
    MtxInvert(matrix_, inverse_);
    // Ruler pixels per text unit: a block scaled by 2 at p 0.5 gives 4.0, and a row width of 200
    // then becomes a ruler 800 long. Narrow blocks are held at kMinLength, which leaves room for
    // the 82 pixels of the tab well.
    pixelScale_ = FixedDiv(FixedVectorLength(along.x, along.y), p);
    pixel_ = p;
    const Fixed width = GetTagFixed(f, tag::kRowWidth);
    rect_.x1 = std::max(FixedMul(width, pixelScale_), kMinLength);
}

bool RulerPresenter::GetRulerBounds(FixedRect* out) const {
    FixedPoint corners[4];
    // A turned ruler gives four corners off the axes; the result is the upright box around them
    // and so covers more than the ruler itself.
    MtxTransformRect(matrix_, rect_.x0 - kFixedOne, rect_.y0 - kFixedOne, rect_.x1 + kFixedOne, rect_.y1 + kFixedOne,
                     corners);
    FixedRect r{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const FixedPoint& c : corners)
        r = FixedRect{std::min(r.x0, c.x), std::min(r.y0, c.y), std::max(r.x1, c.x), std::max(r.y1, c.y)};
    *out = r;
    return true;
}

bool RulerPresenter::PointInRuler(Fixed x, Fixed y) const {
    if (!shown_)
        return false;
    const FixedPoint q = MtxTransformPoint(inverse_, x, y);
    auto* f = AsTextFormatter(element_.get());
    const Fixed body = f ? FixedMul(GetTagFixed(f, tag::kRowWidth), pixelScale_) : 0;
    // The ruler is L-shaped: a well 82 by 43 and a band 24 high along the full length. On a ruler
    // of the least length, (100, 20) hits the band while (100, 30) misses both.
    const bool well = q.x >= 0 && q.x <= 82 * kFixedOne && q.y >= 0 && q.y <= 43 * kFixedOne;
    const bool band = q.x >= 0 && q.x <= std::max(body, kMinLength) && q.y >= 0 && q.y <= 24 * kFixedOne;
    return well || band;
}

Fixed RulerPresenter::DragY(int32_t kind, Fixed rulerY, Fixed dy) const {
    // Indent markers stay on the baseline at 14, and so does a tab within the band. A tab pulled
    // out of the band follows the pointer, held so that its shape stays between 0 and 43: kind 0
    // spans 1 to 7, so its y runs from -1 to 36.
    if (kind >= 6 || (rulerY >= 0 && rulerY <= 23 * kFixedOne))
        return 14 * kFixedOne;
    const FixedRect b = MarkerBounds(kind);
    return std::clamp(rulerY + dy, -b.y0, 43 * kFixedOne - b.y1);
}

Fixed RulerPresenter::DropPosition(int32_t kind, Fixed rulerX, Fixed rulerY) const {
    const FixedRect b = MarkerBounds(kind == 9 ? 7 : kind);
    // Clamped by the marker's own extent so that the whole shape stays on the ruler: kind 0
    // reaches from -2 to 3, so x runs from 2 to the length less 3. The result is divided back into
    // text units.
    const Fixed x = std::clamp(rulerX, -b.x0, rect_.x1 - b.x1);
    if (kind <= 4 && (rulerY < 0 || rulerY > 23 * kFixedOne))
        return ruler_presenter_detail::kNone;
    return pixelScale_ != 0 ? FixedDiv(x, pixelScale_) : x;
}

void RulerPresenter::DrawMarker(int32_t kind, Fixed x, Fixed y) {
    using namespace ruler_presenter_detail;
    FixedPoint pts[12];
    const int n = MarkerPoints(kind, pts);
    if (n == 0)
        return;
    const int first = FirstPolylineLength(kind);
    // Tab shapes are open lines and get stroked; the triangles are closed at their last point and
    // filled.
    const bool filled = kind >= 5;
    PortSetColor(0, 0, 0);
    PortNewPath();
    for (int i = 0; i < n; ++i) {
        if (i == 0 || i == first)
            PortMoveTo(x + pts[i].x, y + pts[i].y);
        else
            PortLineTo(x + pts[i].x, y + pts[i].y);
        if (filled && (i == first - 1 || i == n - 1))
            PortClosePath();
    }
    if (filled)
        PortFill();
    else
        PortStroke();
}

void RulerPresenter::DrawRulerBody(Fixed length, bool mixed) {
    using namespace ruler_presenter_detail;
    PortSetLineWidth(0);
    auto outline = [&] {
        PortNewPath();
        PortMoveTo(0, 0);
        PortLineTo(0, U(43));
        PortLineTo(U(82), U(43));
        PortLineTo(U(82), U(24));
        PortLineTo(length, U(24));
        PortLineTo(length, 0);
        PortClosePath();
    };
    // Painted from back to front: white body, grey band for mixed paragraphs, then the outline and
    // baseline, which the shading would otherwise cover.
    outline();
    Grey(0xFFFF);
    PortFill();
    if (mixed) {
        Grey(0x8080);
        PortFillRect(FixedRect{0, 0, length, U(24)});
    }
    PortSetColor(0, 0, 0);
    outline();
    PortStroke();
    PortNewPath();
    PortMoveTo(0, U(14));
    PortLineTo(length, U(14));
    PortStroke();
    for (int k = 0; k < 5; ++k) {
        // Buttons are 12 wide at a pitch of 15, so the fifth spans 65 to 77, inside the well's 82.
        // The marker's anchor sits 6 pixels in, at the button's middle.
        const Fixed bx = U(5 + 15 * k);
        const Fixed by = U(26);
        Grey(0x8080);
        PortFrameRect(FixedRect{bx, by, bx + U(12), by + U(12)});
        Grey(0xFFFF);
        PortFrameRect(FixedRect{bx + U(1), by, bx + U(12), by + U(11)});
        Grey(0xC0C0);
        PortFillRect(FixedRect{bx + U(1), by + U(1), bx + U(11), by + U(11)});
        DrawMarker(k, U(11 + 15 * k), U(27));
    }
}

void RulerPresenter::DrawRuler(Fixed pixel) {
    if (!element_)
        return;
    // Placing comes first because it also settles shown_ again, so a preference switched off since
    // the last drawing takes effect here.
    PlaceRuler(pixel, nullptr);
    if (!shown_)
        return;
    auto* f = AsTextFormatter(element_.get());
    OPtr<VDict> settings;
    if (TString* text = f ? f->GetText() : nullptr)
        settings = text->GetRulerParagraphTags(&mixed_);
    PortPush();
    try {
        // From here on everything is drawn in ruler space. The port is popped on both ways out,
        // since a matrix left behind would distort whatever is drawn next.
        PortConcat(matrix_);
        DrawRulerBody(rect_.x1, mixed_);
        const Fixed width = GetTagFixed(f, tag::kRowWidth);
        const Fixed left = GetTagFixed(settings.get(), tag::kLeftIndent);
        const Fixed firstLine = left + GetTagFixed(settings.get(), tag::kFirstIndent);
        const Fixed limit = width - GetTagFixed(settings.get(), tag::kRightIndent);
        // Tabs at or before both line starts, or at or past the right indent, are not drawn. With
        // a left indent of 36 and a first-line indent of -18, lowest is 18: a tab at 30 shows, one
        // at 18 does not.
        const Fixed lowest = std::min(left, firstLine);
        if (auto* tabs = ObjectCast<TabTable>(GetTagObject(settings.get(), tag::kTabTable)))
            for (int32_t i = 0; i < tabs->GetTabCount(); ++i) {
                Fixed q = 0;
                const int32_t k = tabs->GetTab(i, &q);
                if (k <= 5 && q > lowest && q < limit)
                    DrawMarker(k, FixedMul(q, pixelScale_), 14 * kFixedOne);
            }
        if (firstLine >= 0 && firstLine < limit)
            DrawMarker(6, FixedMul(firstLine, pixelScale_), 14 * kFixedOne);
        if (left >= 0 && left < limit)
            DrawMarker(7, FixedMul(left, pixelScale_), 14 * kFixedOne);
        if (left < limit)
            DrawMarker(8, FixedMul(limit, pixelScale_), 14 * kFixedOne);
    } catch (...) {
        PortPop();
        throw;
    }
    PortPop();
}

int32_t RulerPresenter::HitTabWell(Fixed x, Fixed y) {
    if (!(y > 26 * kFixedOne && y < 38 * kFixedOne))
        return -1;
    for (int32_t k = 0; k < 5; ++k) {
        const Fixed left = (3 + 15 * k) * kFixedOne;
        if (x >= left && x < left + 12 * kFixedOne)
            return k;
    }
    return -1;
}

FixedRect RulerPresenter::MarkerBounds(int32_t kind) {
    FixedPoint pts[12];
    const int n = ruler_presenter_detail::MarkerPoints(kind, pts);
    // The empty rectangle for an unknown kind makes HitTestMarkers refuse it.
    if (n == 0)
        return FixedRect{};
    FixedRect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (int i = 1; i < n; ++i)
        r = FixedRect{std::min(r.x0, pts[i].x), std::min(r.y0, pts[i].y), std::max(r.x1, pts[i].x),
                      std::max(r.y1, pts[i].y)};
    return r;
}

// Tries the tab well first, then the indents, then the tab stops in table order, and the first hit
// wins. The outputs are written just on a hit, so a caller must not read them after false.
bool RulerPresenter::HitTestMarkers(VDict* settings, Fixed x, Fixed y, Fixed pixelScale, Fixed width,
                                    int32_t* kind, Fixed* position, Fixed* dx, Fixed* dy) {
    const int32_t well = HitTabWell(x, y);
    if (well >= 0) {
        const FixedRect b = MarkerBounds(well);
        *kind = well;
        *position = ruler_presenter_detail::kNone;
        *dx = -FixedDiv((b.x0 + b.x1) / 2, pixelScale);
        *dy = -FixedDiv((b.y0 + b.y1) / 2, pixelScale);
        return true;
    }
    const Fixed e = FixedDiv(x, pixelScale);
    const Fixed left = GetTagFixed(settings, tag::kLeftIndent);
    auto hits = [&](int32_t k, Fixed q) {
        const FixedRect b = MarkerBounds(k);
        if (b.x0 == b.x1 && b.y0 == b.y1)
            return false;
        // Two extra pixels on either side make thin markers easier to grab. At a pixel scale of 4,
        // kind 7 (0 to 4 wide) is hit from q - 0.5 to q + 1.5 in text units; across the ruler
        // nothing is added.
        const Fixed from = FixedDiv(b.x0 - 2 * kFixedOne, pixelScale) + q;
        const Fixed to = FixedDiv(b.x1 + 2 * kFixedOne, pixelScale) + q;
        const Fixed ry = y - 14 * kFixedOne;
        if (e < from || e > to || ry < b.y0 || ry > b.y1)
            return false;
        *kind = k;
        *position = q;
        *dx = q - e;
        *dy = 14 * kFixedOne - y;
        return true;
    };
    // The left and first-line markers can share one x and are told apart by y: kind 7 reaches from
    // 1 to 5 below the baseline, kind 6 from 6 to 11. Indents are tested before tabs, so an indent
    // lying over a tab stop is the one picked up.
    if (hits(7, left) || hits(6, left + GetTagFixed(settings, tag::kFirstIndent)) ||
        hits(8, width - GetTagFixed(settings, tag::kRightIndent)))
        return true;
    if (auto* tabs = ObjectCast<TabTable>(GetTagObject(settings, tag::kTabTable)))
        for (int32_t i = 0; i < tabs->GetTabCount(); ++i) {
            Fixed q = 0;
            const int32_t k = tabs->GetTab(i, &q);
            if (k <= 4 && hits(k, q))
                return true;
        }
    return false;
}

}  // namespace iw
