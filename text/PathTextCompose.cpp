// TFOnPath composition: every glyph placed on its own along the polylines of
// the path, rotated or sheared to follow it. The top text runs along
// polyline 0 in the path's direction; the bottom text along polyline 1.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Core/Db/Element.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/VDict.h"
#include "text/PathTextCompose.h"
#include "text/HyphenationService.h"
#include "text/PathTextLayout.h"
#include "text/PathTextLineInfo.h"
#include "text/TFOnPath.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/composition/TextBlock.h"
#include "text/content/CharClasses.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw {
namespace pathlayout {

namespace glyph_detail {

// One whole unit of a 16.16 Fixed; the geometry below is done in doubles and converted at the
// edges.
constexpr double kUnit = 65536.0;

// Rounds to the nearest Fixed and limits the result to plus or minus 2147483647, so a far-off
// coordinate saturates instead of wrapping.
Fixed ToFixed(double v) {
    return static_cast<Fixed>(std::clamp(std::lround(v), -2147483647L, 2147483647L));
}

}  // namespace glyph_detail

using glyph_detail::kUnit;
using glyph_detail::ToFixed;

// Finds the segment holding distance a along the polyline and answers how much of that segment is
// left from there, in Fixed units; 0 means there is no place for a glyph. The segment found is
// remembered between calls, so rising positions continue from it and a falling one starts again at
// the first segment.
Fixed GlyphWalker::Walk(int64_t a, Placement* out) {
    const PathBuilderBuffer& p = *polyline_;
    const int32_t n = std::clamp<int32_t>(p.count, 0, static_cast<int32_t>(p.points.size()));
    const int64_t total = p.totalLength;
    if (n < 2 || total <= 0)
        return 0;
    const bool closed = p.closed != 0;
    int64_t wrap = 0;
    int64_t local = a;
    if (closed) {
        // Rounds the number of turns down, also for negative distances: with a total of 100, a =
        // 250 gives wrap 2 and local 50, and a = -30 gives wrap -1 and local 70.
        wrap = a >= 0 ? a / total : -((-a + total - 1) / total);
        local = a - wrap * total;
    } else if (a < 0) {
        // A position before an open path uses the first segment. MakeGlyphMatrix still works from
        // the unclamped distance, so the glyph lands on that segment's line extended backwards.
        local = 0;
    }
    if (!closed && local >= total)
        return 0;
    if (local < segmentStart_ || segment_ >= n - 1) {
        segment_ = 0;
        segmentStart_ = 0;
    }
    const auto len = [&](int32_t i) -> int64_t {
        return static_cast<size_t>(i) < p.lengths.size() ? p.lengths[static_cast<size_t>(i)] : 0;
    };
    // A position exactly on a joint belongs to the segment after it: with lengths 10 and 20,
    // distance 10 is in the second. The bound n - 2 keeps the walk on the last segment.
    while (segment_ < n - 2 && segmentStart_ + len(segment_) <= local) {
        segmentStart_ += len(segment_);
        ++segment_;
    }
    // The segment that holds the position must have a direction: step over
    // empty ones (separators) forwards, and back from the end when none
    // follows.
    int32_t s = segment_;
    while (s < n - 1 && len(s) == 0)
        ++s;
    if (s >= n - 1) {
        s = segment_;
        while (s > 0 && len(s) == 0)
            --s;
    }
    if (len(s) == 0)
        return 0;
    // Moves the start distance from the remembered segment to s, which may lie on either side of
    // it; at most one of the two loops runs.
    int64_t start = segmentStart_;
    for (int32_t i = segment_; i < s; ++i)
        start += len(i);
    for (int32_t i = s; i < segment_; ++i)
        start -= len(i);
    if (out) {
        const FixedPoint& p0 = p.points[static_cast<size_t>(s)];
        const FixedPoint& p1 = p.points[static_cast<size_t>(s + 1)];
        out->startX = p0.x / kUnit;
        out->startY = p0.y / kUnit;
        const double dx = (static_cast<double>(p1.x) - p0.x) / kUnit;
        const double dy = (static_cast<double>(p1.y) - p0.y) / kUnit;
        const double length = std::hypot(dx, dy);
        out->dirX = length > 0 ? dx / length : 1;
        out->dirY = length > 0 ? dy / length : 0;
        out->angle = std::atan2(dy, dx) * 180.0 / 3.14159265358979323846;
        // Whole turns are added back so that the caller can subtract this from its own unwrapped
        // distance: with a total of 100, distance 250 and a segment starting at 40, the start is
        // 240 and the glyph lies 10 into the segment.
        out->segmentStart = static_cast<double>(start + wrap * total) / kUnit;
    }
    const int64_t left = start + len(s) - local;
    if (!closed && s == n - 2 && left <= 0)
        return 0;
    // On a closed path at least 1 is answered, because callers take 0 as the end of the path.
    return static_cast<Fixed>(std::clamp<int64_t>(left, closed ? 1 : 0, INT32_MAX));
}

// Builds the matrix that takes x to a x + c y and y to b x + d y, with the origin kept apart from
// it. Orientation 0 rotates the glyph with the segment, 1 and 2 skew it, and 3 leaves it upright.
// The parameter b is the glyph's distance along the path, not a matrix entry.
GlyphMatrix MakeGlyphMatrix(const Placement& at, double b, double width, double shift, int32_t orientation) {
    GlyphMatrix g;
    double a = 1, bb = 0, c = 0, d = 1;
    const double rad = at.angle * 3.14159265358979323846 / 180.0;
    if (orientation == 0) {
        a = std::cos(rad);
        bb = std::sin(rad);
        c = -bb;
        d = a;
    } else if (orientation == 1 || orientation == 2) {
        double theta = at.angle;
        while (theta >= 180.0)
            theta -= 360.0;
        while (theta < -180.0)
            theta += 360.0;
        const double tr = theta * 3.14159265358979323846 / 180.0;
        // The tangent grows without bound near 90 degrees, so it is held within 100 either way.
        double t = std::clamp(std::tan(tr), -100.0, 100.0);
        // Kept away from 0 so that 1 / t stays finite.
        const double least = 327.0 / kUnit;
        if (t >= 0 && t < least)
            t = least;
        else if (t < 0 && t > -least)
            t = -least;
        double k = 1.0 / t;
        // The signs of angle and tangent differ when the segment runs backwards, beyond 90 degrees
        // either way. The scale is then negative and held just above -1, so that it counts as
        // scaled below and really turns the glyph: 135 degrees gives t = -1 and k just above -1,
        // and orientation 2 gets a near -1 and b near 1, which points along the segment. At 60
        // degrees k is about 0.58 and applies; at 30 degrees it is about 1.73 and does not.
        if ((theta < 0) != (t < 0) && theta != 0) {
            k = -std::fabs(k);
            if (k <= -1.0)
                k = -(1.0 - 1.0 / kUnit);
        } else {
            k = std::fabs(k);
        }
        const bool scaled = std::fabs(k) < 1.0;
        if (orientation == 1) {
            // Horizontal skew by -t, the vertical scale, then the rotation.
            double m00 = 1, m01 = -t, m10 = 0, m11 = 1;  // x' = x - t y
            if (scaled) {
                m10 *= k;
                m11 *= k;
            }
            // The skew leaves the x axis alone, so after the rotation the glyph's baseline still
            // points along the segment.
            const double cr = std::cos(tr), sr = std::sin(tr);
            // Rotation after: R * M (column vectors).
            const double r00 = cr * m00 - sr * m10, r01 = cr * m01 - sr * m11;
            const double r10 = sr * m00 + cr * m10, r11 = sr * m01 + cr * m11;
            a = r00;
            c = r01;
            bb = r10;
            d = r11;
        } else {
            // Vertical skew by t (y' = t x + y), the horizontal scale.
            a = scaled ? k : 1;
            bb = scaled ? t * k : t;
            c = 0;
            d = 1;
        }
    }
    // Origin: on the line of the segment holding the glyph's middle.
    const double along = b - at.segmentStart + (orientation == 3 ? width / 2 : 0);
    // The distance into the segment is negative when the glyph begins on an earlier segment and
    // only its middle reaches this one; the origin then lies on the segment's line before its
    // start.
    double ox = at.startX + along * at.dirX;
    double oy = at.startY + along * at.dirY;
    // An upright glyph has its middle put on the path and is then moved left by half its width.
    // Its shift is straight up or down, while the others shift along their own vertical axis (c,
    // d).
    if (orientation == 3) {
        ox -= width / 2;
        oy += shift;
    } else {
        ox += c * shift;
        oy += d * shift;
    }
    // A degenerate matrix is raised to a tenth in magnitude.
    if (std::fabs(a) < 0.1 && std::fabs(bb) < 0.1)
        a = a < 0 ? -0.1 : 0.1;
    if (std::fabs(d) < 0.1 && std::fabs(c) < 0.1)
        d = d < 0 ? -0.1 : 0.1;
    g.a = a;
    g.b = bb;
    g.c = c;
    g.d = d;
    g.originX = ox;
    g.originY = oy;
    return g;
}

// Chooses the translation so that the origin maps to itself, which lets a glyph be described at
// its final origin as if unrotated. For a quarter turn about (10, 0) the translation is (10, -10),
// and (10, 0) stays where it is.
FixedMatrix GlyphMatrix::AboutOrigin() const {
    FixedMatrix m = kIdentityMatrix;
    const double tx = originX - (a * originX + c * originY);
    const double ty = originY - (b * originX + d * originY);
    MtxSetValues(m, ToFixed(a * kUnit), ToFixed(b * kUnit), ToFixed(c * kUnit), ToFixed(d * kUnit),
                 ToFixed(tx * kUnit), ToFixed(ty * kUnit));
    return m;
}

}  // namespace pathlayout

namespace path_text_compose_detail {

using namespace pathlayout;

constexpr char16_t kSoftHyphenChar = 173;

// The paragraph's own alignment tag comes first, then the text defaults, then 0.
int32_t AlignmentAt(TString* text, const VDict* defaults, int32_t position) {
    TString::ParagraphInfo info;
    if (text->GetParagraphInfo(-1, position, &info) && info.tags && HasTag(info.tags, tag::kAlignment))
        return GetTagInt(info.tags, tag::kAlignment);
    return defaults ? GetTagInt(const_cast<VDict*>(defaults), tag::kAlignment) : 0;
}

// A line-breaking white space ending a fitted run is not placed.
bool IsBreakingSpace(char16_t c) { return (c < 33 || c > 127) && IsSpaceChar(c); }

}  // namespace path_text_compose_detail

// Fits a run of characters to the top polyline, then places it glyph by glyph, writing one line
// record for each glyph. When the whole run is placed, the next run is fitted for the bottom
// polyline and the second pass places it; when it is not, the second pass may go on with the
// characters left over. The end character tag and the record count are settled last, since both
// depend on how far placing came.
void TFOnPath::Compose() {
    using namespace path_text_compose_detail;
    TString* text = GetText();
    if (!text)
        return;
    auto* info = ObjectCast<PathTextLineInfo>(GetTagObject(this, kLineInfoTag));
    PathBuilderBuffer* top = nullptr;
    if (info)
        info->Get(0, nullptr, nullptr, nullptr, nullptr, &top);
    if (!top) {
        PreparePath();
        // PreparePath may have put the line info there only now, so it is fetched again.
        info = ObjectCast<PathTextLineInfo>(GetTagObject(this, kLineInfoTag));
        if (info)
            info->Get(0, nullptr, nullptr, nullptr, nullptr, &top);
        if (!top)
            return;
    }
    OPtr<VDict> ownDefaults;
    VDict* defaults = GetTextDefaults(&ownDefaults);
    LineTable* lines = EnsureLines();
    const std::u16string chars = text->Characters();
    const int32_t textLength = static_cast<int32_t>(chars.size());
    const auto charAt = [&](int32_t p) -> char16_t {
        return p >= 0 && p < textLength ? chars[static_cast<size_t>(p)] : char16_t{0};
    };
    const int32_t first = std::clamp(GetTagInt(this, tag::kFirstChar), 0, std::max(textLength, 0));
    const int32_t orientation = GetTagInt(this, onpathtag::kOrientation);
    const bool curveSpacing = GetTagBool(this, kCurveSpacingTag);
    const int32_t firstAlignment = AlignmentAt(text, defaults, first);
    const bool leftAligned = firstAlignment == 0;
    // The spacing correction moves glyphs along the path, so it is limited to rotated,
    // left-aligned text, whose start does not depend on the total width.
    const bool correct = curveSpacing && orientation == 0 && leftAligned;

    // With the correction on, glyphs can move closer together, so up to twice the length is
    // fitted. The budget below stays at the real length and decides where placing stops.
    int64_t fitWidth = top->totalLength;
    if (correct)
        fitWidth *= 2;
    int32_t records = 0;
    int32_t position = first;
    int64_t budget = top->totalLength;

    // The run fitted for the top text.
    char16_t breakChar = 0;
    Fixed ascent = 0, descent = 0;
    int32_t runCount = text->FitLine(first, static_cast<Fixed>(std::min<int64_t>(fitWidth, INT32_MAX)), defaults,
                                     &breakChar, &ascent, &descent, true, false);
    runCount = std::clamp(runCount, 0, textLength - first);
    // On a closed path the top run uses up part of the width offered to the bottom run: with 300
    // fitted and 120 used, 180 remain. An open path offers the full width again.
    if (top->closed) {
        const Fixed used = text->MeasureCharsAt(first, runCount, defaults, nullptr, nullptr, nullptr);
        fitWidth = std::max<int64_t>(fitWidth - used, 0);
    }
    int32_t runEnd = first + runCount;  // positions [position, runEnd) remain of the run
    // Two ends are kept: placing stops at placeEnd, before a trailing break character, while the
    // text continues from runEnd, after it.
    int32_t placeEnd = runEnd;
    if (runCount > 0 && IsBreakingSpace(charAt(runEnd - 1)))
        placeEnd = runEnd - 1;
    // Nothing fits, so the records of an earlier composition are dropped and the text ends where
    // it began.
    if (runCount == 0) {
        PutTagInt(this, tag::kEndChar, first);
        lines->Truncate(0);
        return;
    }

    // Pass 0 is the top text on polyline 0, pass 1 the bottom text on polyline 1; a bottom
    // alignment of -1 means there is no bottom text.
    for (int32_t i = 0; i < 2; ++i) {
        PathBuilderBuffer* polyline = nullptr;
        int16_t va = 0, vb = 0, vc = 0, vd = 0;
        if (info)
            info->Get(i, &va, &vb, &vc, &vd, &polyline);
        const int32_t align =
            i == 0 ? GetTagInt(this, onpathtag::kTopTextAlign) : GetTagInt(this, onpathtag::kBottomTextAlign);
        if (!polyline || (i == 1 && align == -1))
            break;
        const int32_t alignment = AlignmentAt(text, defaults, position);
        // With an ascent of 9 and a descent of 3, alignment 0 lowers the glyphs by 9 to hang them
        // under the path, 2 raises them by 3 to stand them on it, and any other value leaves the
        // baseline on the path.
        const double shift = align == 0 ? -ascent / kUnit : (align == 2 ? descent / kUnit : 0.0);
        // The width of the characters to place, measured in one run.
        const int32_t toPlace = std::max(placeEnd - position, 0);
        const Fixed f = text->MeasureCharsAt(position, toPlace, defaults, nullptr, nullptr, nullptr);
        const StartAndSpacing at =
            StartPosition(polyline->totalLength, polyline->closed != 0, i == 1, f, GetTagFixed(this, kStartOffsetTag),
                          GetTagFixed(this, kEndOffsetTag), alignment, toPlace);
        // The walker remembers its segment, so each polyline needs a new one.
        GlyphWalker walker(polyline);
        double glyphPos = at.start / kUnit;
        const double spacing = at.spacing / kUnit;
        const int32_t placedFrom = position;
        const int32_t recordsFrom = records;
        bool finished = false;
        // The spacing correction's state: the end point of the glyph before.
        bool havePrevious = false;
        double prevEndX = 0, prevEndY = 0;
        const int32_t fromPosition = position;
        while (position < placeEnd) {
            const char16_t c = charAt(position);
            // A soft hyphen inside the run gets no record and does not advance the glyph position.
            if (c == kSoftHyphenChar) {
                ++position;
                continue;
            }
            Fixed asc = 0, desc = 0, after = 0;
            const Fixed measured = text->MeasureCharsAt(position, 1, defaults, &asc, &desc, &after);
            const double W = measured / kUnit;
            const double A = W;
            const double height = (asc + desc) / kUnit;
            // Only left-aligned text is held to the budget: a glyph 6 wide with 5 left stops the
            // pass and stays unplaced.
            if (alignment == 0 && budget < static_cast<int64_t>(measured)) {
                finished = true;
                break;
            }
            // The glyph goes on the segment that holds its middle.
            Placement where;
            // Walks on from the glyph's start until half its width is covered. A glyph 10 wide
            // with 4 left in its segment moves on to the next one; with 6 left it stays. If the
            // path ends before the middle, the last segment found is kept.
            const auto place = [&](double b, Placement* out) -> bool {
                int64_t a = static_cast<int64_t>(std::llround(b * kUnit));
                Fixed left = walker.Walk(a, out);
                if (left == 0)
                    return false;
                int64_t walked = left;
                while (walked < static_cast<int64_t>(std::llround(W * kUnit / 2))) {
                    Placement next;
                    const Fixed more = walker.Walk(a + walked, &next);
                    if (more == 0)
                        break;
                    *out = next;
                    walked += more;
                }
                return true;
            };
            if (!place(glyphPos, &where)) {
                finished = true;
                break;
            }
            GlyphMatrix g = MakeGlyphMatrix(where, glyphPos, W, shift, orientation);
            // On a bend, rotated neighbours overlap or drift apart, so the glyph is moved towards
            // the end point of the one before. The first attempt moves it and places it anew. If
            // the remaining gap then has the opposite sign, half of it is applied and the glyph
            // placed once more; otherwise a last move ends the loop.
            if (correct && havePrevious) {
                double last = 0;
                bool corrected = false, halving = false;
                for (int32_t attempt = 0; attempt < 3; ++attempt) {
                    // The previous end point in the glyph's unrotated frame.
                    const double det = g.a * g.d - g.b * g.c;
                    if (std::fabs(det) < 1e-12)
                        break;
                    const double rx = prevEndX - g.originX, ry = prevEndY - g.originY;
                    // The x part of the inverse matrix applied to the previous end point: positive
                    // when that point lies past this glyph's origin, negative when there is a gap.
                    const double localX = (g.d * rx - g.c * ry) / det;
                    double M = localX;
                    // A distance greater than the glyph's height is not taken as a spacing error,
                    // and the glyph stays where it is.
                    if (std::fabs(M) > height)
                        M = 0;
                    // Eight tenths of the distance is taken at a time. The budget follows each
                    // move, so a glyph pulled back returns length to it.
                    const double P = 8.0 * M / 10.0;
                    if (!corrected) {
                        glyphPos += P;
                        budget -= std::llround(P * kUnit);
                        last = P;
                        corrected = true;
                    } else if ((P < 0) != (last < 0) && P != 0 && !halving) {
                        halving = true;
                        glyphPos += P / 2;
                        budget -= std::llround(P / 2 * kUnit);
                    } else {
                        glyphPos += P;
                        budget -= std::llround(P * kUnit);
                        // The final move slides the origin along the glyph's own baseline without
                        // placing it anew, so the segment and angle stay as they are.
                        g.originX += g.a * P;
                        g.originY += g.b * P;
                        break;
                    }
                    if (!place(glyphPos, &where)) {
                        finished = true;
                        break;
                    }
                    g = MakeGlyphMatrix(where, glyphPos, W, shift, orientation);
                }
                // The moved glyph no longer has a place on the path; it is left out and position
                // still points at it.
                if (finished)
                    break;
            }
            const FixedMatrix m = g.AboutOrigin();
            OPtr<Xform> xform(NewXform(m));
            LineDesc d;
            // The record holds the unrotated origin, which the matrix leaves in place, so the
            // transform can be applied to it directly.
            d.x = ToFixed(g.originX * kUnit);
            d.y = ToFixed(g.originY * kUnit);
            d.width = measured;
            d.first = position;
            d.count = 1;
            d.descent = desc;
            d.height = asc + desc;
            d.transform = xform.get();
            FixedPoint corners[4];
            MtxTransformRect(m, d.x, d.y - desc, ToFixed((g.originX + A + spacing) * kUnit), d.y - desc + asc + desc,
                             corners);
            // A rotation can make any corner the outermost one, so the box is taken over all four.
            FixedRect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
            for (const FixedPoint& q : corners) {
                box.x0 = std::min(box.x0, q.x);
                box.y0 = std::min(box.y0, q.y);
                box.x1 = std::max(box.x1, q.x);
                box.y1 = std::max(box.y1, q.y);
            }
            d.boxLeft = box.x0;
            d.boxBottom = box.y0;
            d.boxRight = box.x1;
            d.boxTop = box.y1;
            d.naturalWidth = measured;
            lines->SetLine(records, d);
            ++records;
            // The end point the next glyph's correction measures from.
            const double ex = g.originX + A + spacing, ey = g.originY + height / 3;
            const FixedPoint e = MtxTransformPoint(m, ToFixed(ex * kUnit), ToFixed(ey * kUnit));
            prevEndX = e.x / kUnit;
            prevEndY = e.y / kUnit;
            havePrevious = true;
            glyphPos += A + spacing;
            budget -= std::llround((A + spacing) * kUnit);
            ++position;
        }
        (void)fromPosition;
        if (records > recordsFrom) {
            // The last glyph of a fitted run carries the paragraph end flag
            // and, when the run ended at a break character, counts it.
            LineDesc last;
            lines->GetLine(records - 1, &last);
            // Holds only when the run was placed to its end; a run cut short gets no paragraph
            // end. A count of 2 takes in the unplaced break character: for two letters and a break
            // from position 0, the second record covers positions 1 and 2.
            if (position >= placeEnd) {
                last.flags = lineflag::kParagraphEnd;
                if (placeEnd < runEnd)
                    last.count = 2;
                lines->SetLine(records - 1, last);
            }
        }
        // The line info stores 16-bit values, so larger positions and counts are held at 32767.
        if (info)
            info->SetValues(i, static_cast<int16_t>(std::min(placedFrom, 0x7FFF)),
                            static_cast<int16_t>(std::min(position - placedFrom, 0x7FFF)),
                            static_cast<int16_t>(std::min(records - recordsFrom, 0x7FFF)),
                            static_cast<int16_t>(align));
        // Steps over the break character too, so the bottom text begins with the next paragraph.
        // If placing stopped early, position stays at the first unplaced character.
        if (position >= placeEnd) {
            position = runEnd;
            if (i == 1)
                break;
            // The next paragraph becomes the bottom text.
            if (position >= textLength - 1 || fitWidth <= 0 || GetTagInt(this, onpathtag::kBottomTextAlign) == -1)
                break;
            // This run, with its own ascent and descent, is fitted here because the second pass
            // only places what it finds.
            runCount = text->FitLine(position, static_cast<Fixed>(std::min<int64_t>(fitWidth, INT32_MAX)), defaults,
                                     &breakChar, &ascent, &descent, false, false);
            runCount = std::clamp(runCount, 0, textLength - position);
            if (runCount == 0)
                break;
            runEnd = position + runCount;
            placeEnd = runEnd;
            if (IsBreakingSpace(charAt(runEnd - 1)))
                placeEnd = runEnd - 1;
            // Text that is not left-aligned is placed without a budget test and can have taken it
            // below zero.
            budget = std::max<int64_t>(budget, 0);
        } else if (finished && alignment == 0 && polyline->closed) {
            break;  // the budget ran out
        }
    }
    PutTagInt(this, tag::kEndChar, position);
    // Records were overwritten from 0 upwards, so those left from a longer composition before are
    // cut off here.
    lines->Truncate(records);
}

// Composes the whole text whatever the arguments are, since each glyph's place depends on the ones
// before it.
void TFOnPath::Recompose(int32_t from, int32_t flag) {
    (void)from;
    (void)flag;
    if (!GetText())
        return;
    // The run is bracketed by the hyphenation service's pair, also when
    // the composition throws.
    struct HyphenationBracket {
        HyphenationBracket() { BeginHyphenation(); }
        ~HyphenationBracket() { EndHyphenation(); }
        HyphenationBracket(const HyphenationBracket&) = delete;
        HyphenationBracket& operator=(const HyphenationBracket&) = delete;
    } bracket;
    Compose();
    // Reached only when Compose returned, so after a throw both tags remain and the text still
    // counts as needing composition.
    RemoveTag(tag::kRecompose);
    RemoveTag(onpathtag::kNeedsRecomposition);
    // The glyph boxes have changed, so a bounding box computed earlier no longer holds.
    InvalidateBBox();
}

// Remakes the polylines from the path without composing the text; an element without a path is
// left alone.
void TFOnPath::UpdateWrapShape() {
    if (GetPath())
        PreparePath();
}

}  // namespace iw
