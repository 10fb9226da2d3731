/*
 * Turns the regions of a bitmap into fitted paths. A tracer scans the working rectangle row by
 * row; at an unmarked pixel that contradicts the state kept for the row, Follow walks the region's
 * boundary clockwise, collecting points and leaving 2-bit marks. The scan reads these marks in
 * later rows to know which regions it is in, so the marks must be complete even for contours that
 * yield no path. AddTracedPath then fits, finishes and paints the points. WandFloodFill instead
 * reduces a bitmap to the clicked region, with index 0 as the outside, which is how
 * TraceRegionOutlines reads it in click mode.
 */
#include "tools/TraceOutline.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/UserAbort.h"
#include "Core/Props/PropLst.h"

namespace iw {

// ---- Marks

ContourMarks::ContourMarks(int32_t width, int32_t height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), rowBytes_((std::max(width, 0) + 3) / 4) {
    // Four pixels share a byte, so a row of width 5 takes 2 bytes. Zero means that no contour has
    // visited the pixel.
    bits_.assign(static_cast<size_t>(rowBytes_) * static_cast<size_t>(height_), 0);
}

// The leftmost pixel of a byte sits in its top two bits: x = 5 is the second pixel of byte 1 and
// is shifted down by 4.
uint8_t ContourMarks::Get(int32_t x, int32_t y) const {
    // Follow's colour rule looks at neighbours that may lie outside; they read as unvisited.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const uint8_t b = bits_[static_cast<size_t>(y) * static_cast<size_t>(rowBytes_) + static_cast<size_t>(x / 4)];
    return static_cast<uint8_t>((b >> ((3 - x % 4) * 2)) & 3);
}

// Replaces the two bits without combining; callers that may revisit a pixel go through
// CombineContourMark first.
void ContourMarks::Set(int32_t x, int32_t y, uint8_t mark) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    static constexpr uint8_t kClear[4] = {0x3F, 0xCF, 0xF3, 0xFC};
    uint8_t& b = bits_[static_cast<size_t>(y) * static_cast<size_t>(rowBytes_) + static_cast<size_t>(x / 4)];
    b = static_cast<uint8_t>((b & kClear[x % 4]) | ((mark & 3) << ((3 - x % 4) * 2)));
}

void ContourMarks::Clear() {
    std::fill(bits_.begin(), bits_.end(), 0);
}

// Codes a boundary pixel from the direction p of arrival and d of departure, numbered as in kDx.
// As walks run clockwise, a downward passage is a right edge (2, the scan leaves the region) and
// an upward one a left edge (1, the scan enters it). Turns and horizontal runs give 3, visited
// without a change of depth. Arriving by 0 and leaving by 2, the top right corner of a block,
// gives 2.
uint8_t ContourMarkCode(int p, int d) {
    if (p <= 3)
        return d >= 1 && d <= 4 ? 2 : 3;
    return d >= 1 && d <= 4 ? 3 : 1;
}

// Merges a new code c into the mark m of a pixel passed again. 3 is neutral and gives way to the
// other code, while 1 and 2 cancel to 3: in a line one pixel wide the way down writes 2 and the
// way up 1, and the scan must enter and leave there at once.
uint8_t CombineContourMark(uint8_t m, uint8_t c) {
    static constexpr uint8_t kTable[4][4] = {{0, 1, 2, 3}, {0, 1, 3, 1}, {0, 3, 2, 2}, {0, 1, 2, 3}};
    return m == 0 ? c : kTable[m & 3][c & 3];
}

// Spread between the largest positive and the largest negative channel difference, the same in
// both argument orders. Both extremes start at 0, so a pure grey shift counts once: black to white
// gives 65535 >> 7 = 511, while full red to full green gives 131070 >> 7 = 1023, the maximum.
int32_t TraceColorDistance(const uint16_t a[3], const uint16_t b[3]) {
    int32_t most = 0, least = 0;
    for (int i = 0; i < 3; ++i) {
        const int32_t d = static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
        most = std::max(most, d);
        least = std::min(least, d);
    }
    return (most - least) >> 7;
}

namespace traceoutline_detail {

// Steps run clockwise with y growing downwards: 0 is right, 2 down, 4 left, 6 up, and odd numbers
// are diagonals. The mark codes, the turns in Follow and its diagonal test depend on this order.
constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// The working rectangle in whole pixels. Region tests call Inside before they read a pixel, so
// neighbours beyond the edges count as outside.
struct Work {
    int32_t l = 0, t = 0, r = 0, b = 0;  // r and b exclusive
    bool Inside(int32_t x, int32_t y) const { return x >= l && x < r && y >= t && y < b; }
    bool OnBorder(int32_t x, int32_t y) const { return x == l || y == t || x == r - 1 || y == b - 1; }
};

// The bitmap's bounds are 16.16 fixed point; the shift drops the fraction. Left and top are held
// at 0 or above so that pixel indices cannot go negative.
Work WorkOf(const TraceBitmap& bm) {
    Work w;
    w.l = std::max<int32_t>(0, bm.left >> 16);
    w.t = std::max<int32_t>(0, bm.top >> 16);
    w.r = bm.right >> 16;
    w.b = bm.bottom >> 16;
    return w;
}

// The size of the whole bitmap the marks cover: the working rectangle's far
// edges (the working area never lies outside the bitmap).
ContourMarks MarksFor(const Work& w) {
    return ContourMarks(std::max(w.r, 0), std::max(w.b, 0));
}

// The target's colour table; all white without one.
const TraceColorTable& TableOf(const TraceTarget& target) {
    static const TraceColorTable kWhite = [] {
        TraceColorTable t;
        for (auto& e : t.rgb)
            e[0] = e[1] = e[2] = 65535;
        return t;
    }();
    return target.colors ? *target.colors : kWhite;
}

// When a walk may refuse a diagonal step that merely touches a corner: under kHoles for hole
// contours, under kColour for all contours. Ink therefore joins across corners while the white of
// a hole does not, so the two cannot cross at the same corner.
enum class Diagonal { kNone, kHoles, kColour };
// kSkipped means that nothing was marked, so the scan must not jump ahead; kAborted leaves an
// unfinished contour.
enum class Outcome { kClosed, kSkipped, kAborted };

// One contour walk. in(x, y) is the region test of this contour (false
// outside the working rectangle).
template <class In>
Outcome Follow(ContourMarks& marks, TracePointBuffer* points, const Work& w, int32_t x0, int32_t y0, const In& in,
               bool hole, Diagonal rule, TraceOptions* options, bool whiteBorderError, bool startCheck,
               int32_t* rightmost) {
    // A start pixel joined to its region solely through the row above is no top of a contour, so
    // it is refused before any mark or point is written.
    if (startCheck) {
        bool above = false, below = false;
        for (int d = 5; d <= 7; ++d)
            above = above || in(x0 + kDx[d], y0 + kDy[d]);
        for (int d = 0; d <= 4; ++d)
            below = below || in(x0 + kDx[d], y0 + kDy[d]);
        if (above && !below)
            return Outcome::kSkipped;
    }
    // Without a buffer the walk still marks the boundary, which the scan needs for its depth.
    if (points) {
        points->Reset();
        points->Add(MakeTracePoint(x0, y0));
    }
    int32_t x = x0, y = y0;
    // The pretended arrival makes the search at the first pixel begin to the right, and p = 0
    // codes it as reached from the left.
    int d = 1, p = 0;
    *rightmost = x0;
    // Bounded walk: a boundary visits each pixel from at most eight sides.
    const int64_t stepLimit = 8 * static_cast<int64_t>(w.r - w.l + 2) * static_cast<int64_t>(w.b - w.t + 2) + 16;
    int64_t steps = 0;
    // Walks around ink under kHoles take diagonals freely.
    const bool diagonalRule = rule == Diagonal::kColour || (rule == Diagonal::kHoles && hole);
    for (;;) {
        // Read before the new mark is written, so that a second passage is merged and not
        // overwritten.
        const uint8_t m = marks.Get(x, y);
        // The search begins two steps anticlockwise of the last heading and turns clockwise, which
        // keeps the outside on the left hand. After a step down (2) it tries 0, 1, 2 and so on.
        d = (d + 6) & 7;
        // On the start row the upward directions are not tried first; heading right, the search
        // begins at 0 instead of 6.
        if (y == y0 && d >= 5)
            d = 0;
        int found = -1;
        for (int tries = 0; tries < 8;) {
            const int nx = x + kDx[d], ny = y + kDy[d];
            if (in(nx, ny)) {
                // A diagonal step needs the next neighbour clockwise to be in the region too,
                // otherwise the pixels touch at a corner alone. Under the colour rule, with
                // askBeforeRetry set, an unmarked pixel on either side of the diagonal also lets
                // the step through.
                if ((d & 1) && diagonalRule) {
                    const int o = (d + 1) & 7;
                    bool take = in(x + kDx[o], y + kDy[o]);
                    if (!take && rule == Diagonal::kColour && options && options->askBeforeRetry) {
                        const int q = (d + 7) & 7;
                        take = marks.Get(x + kDx[q], y + kDy[q]) == 0 || marks.Get(x + kDx[o], y + kDy[o]) == 0;
                    }
                    // Moves on by two directions, since the neighbour between them has just been
                    // tested and found outside.
                    if (!take) {
                        d = (d + 2) & 7;
                        tries += 2;
                        continue;
                    }
                }
                found = d;
                break;
            }
            // Set for index 0 in the colour trace: a white contour that meets the edge of the
            // working rectangle ends the whole trace with the trace limit. The flag is cleared
            // first so that the retry runs without a question.
            if (whiteBorderError && w.OnBorder(x, y)) {
                if (options)
                    options->askBeforeRetry = 0;
                Raise(kErrTraceLimit);
            }
            d = (d + 1) & 7;
            ++tries;
        }
        if (found < 0) {
            // An isolated pixel: nothing moves; the contour is closed.
            marks.Set(x, y, 3);
            return Outcome::kClosed;
        }
        const uint8_t code = ContourMarkCode(p, found);
        marks.Set(x, y, m ? CombineContourMark(m, code) : code);
        // Records how far the contour reaches on its start row, where the scan resumes.
        if (y == y0 && x > *rightmost)
            *rightmost = x;
        x += kDx[found];
        y += kDy[found];
        p = found;
        // The start point is not added a second time here; AddTracedPath closes the point list.
        if (x == x0 && y == y0)
            return Outcome::kClosed;
        if (points)
            points->Add(MakeTracePoint(x, y));
        if (++steps > stepLimit)
            Raise(kErrTraceLimit);
        // Polls for an abort once in 1024 steps, as a single contour can be very long.
        if ((steps & 1023) == 0 && CheckUserAbort())
            return Outcome::kAborted;
    }
}

// The fill and stroke of a finished contour, and what it adds to the
// result.
struct Finish {
    // Defaults handed to FinishTracedPath; the colour tracers replace some of them.
    Fixed offset = -4 * kFixedOne;
    Fixed straighten = 4 * kFixedOne;
    const FixedRect* clip = nullptr;
};

// Fits one contour and appends it to result. A null fill or stroke removes that attribute, while
// keepStroke leaves whatever stroke the fitted path has.
void AddTracedPath(const TraceTarget& target, TracePointBuffer& points, const Finish& finish, Object* fill,
                   Object* stroke, bool keepStroke, List* result, bool wand) {
    // Contours of fewer than twice the noise setting in points are dropped: with the default 5,
    // nine points yield no path and ten do. The wand accepts even a single pixel.
    const int16_t noise = target.fit && target.fit->options ? target.fit->options->noise : 5;
    if (wand ? points.Count() < 1 : points.Count() < 2 * noise)
        return;
    // Repeats the first point to close the contour. The buffer stays changed, so a caller that
    // uses the points afterwards gets the closed list.
    points.Add(points.At(0));
    OPtr<Path> path = FitTracePoints(*target.fit, points, target.layer);
    if (!path)
        return;
    FinishTracedPath(path.get(), finish.offset, finish.straighten, finish.clip);
    if (fill)
        path->SetAttr(PropKey(Key::kFill), fill);
    else
        path->RemoveAttr(PropKey(Key::kFill));
    if (!keepStroke) {
        if (stroke)
            path->SetAttr(PropKey(Key::kStroke), stroke);
        else
            path->RemoveAttr(PropKey(Key::kStroke));
    }
    result->Append(path.get());
}

// The parity scan over the working rectangle: in(x, y) the region test,
// start(x, y, hole, depth0) walks and finishes a contour and answers false
// to stop (abort).
template <class In, class Start>
void ParityScan(const Work& w, ContourMarks& marks, const In& in, const Start& start) {
    // The depth starts again at 0 in each row, rising at mark 1 and falling at mark 2. An odd
    // depth predicts a region pixel; an unmarked pixel that disagrees begins a new contour, a hole
    // if the depth is odd. In the middle row of a 3 by 3 block the marks 1, 0, 2 take the depth
    // through 1, 1, 0, and nothing starts.
    for (int32_t y = w.t; y < w.b; ++y) {
        int32_t count = 0;
        for (int32_t x = w.l; x < w.r; ++x) {
            const uint8_t m = marks.Get(x, y);
            if (m == 1) {
                ++count;
            } else if (m == 2) {
                --count;
            } else if (m == 0) {
                const bool odd = (count & 1) != 0;
                const bool inside = in(x, y);
                if (inside != odd) {
                    int32_t rightmost = x;
                    bool skipped = false;
                    if (!start(x, y, odd, count, &rightmost, &skipped))
                        return;
                    // The start row must not be counted: its first pixel gets 3 and not 1, so the
                    // top row of a 3 by 3 block reads 3, 3, 2 and would drive the depth to -1. The
                    // scan resumes just after the rightmost pixel.
                    if (!skipped)
                        x = rightmost;
                    if (CheckUserAbort())
                        return;
                }
            }
        }
    }
}

}  // namespace traceoutline_detail


// Traces black and white art in one scan: ink contours get the default fill, holes the white fill,
// and the fitted stroke is kept.
OPtr<List> Trace1BitOutlines(const TraceBitmap& bm, const TraceTarget& target) {
    using namespace traceoutline_detail;
    OPtr<List> result(NewList());
    const Work w = WorkOf(bm);
    ContourMarks marks = MarksFor(w);
    TracePointBuffer points;
    const int16_t kind = target.fit && target.fit->options ? target.fit->options->pathKind : 0;
    auto ink = [&](int32_t x, int32_t y) { return w.Inside(x, y) && TraceInk(bm, x, y); };
    auto white = [&](int32_t x, int32_t y) { return w.Inside(x, y) && !TraceInk(bm, x, y); };
    Finish finish;
    auto start = [&](int32_t x, int32_t y, bool hole, int32_t count, int32_t* rightmost, bool* skipped) {
        // With outer edges alone wanted, contours found at a depth other than 0 are walked without
        // points: they give no path, but their marks keep the depth right further down.
        const bool record = kind != kTraceOuterEdges || count == 0;
        Outcome o = hole ? Follow(marks, record ? &points : nullptr, w, x, y, white, true, Diagonal::kHoles, nullptr,
                                  false, true, rightmost)
                         : Follow(marks, record ? &points : nullptr, w, x, y, ink, false, Diagonal::kHoles, nullptr,
                                  false, true, rightmost);
        if (o == Outcome::kSkipped) {
            *skipped = true;
            return true;
        }
        if (record)
            AddTracedPath(target, points, finish, hole ? target.whiteFill : target.defaultFill, nullptr, true,
                          result.get(), false);
        // On an abort the points gathered so far have already gone to AddTracedPath, and the list
        // built up to then is returned.
        return o != Outcome::kAborted;
    };
    ParityScan(w, marks, ink, start);
    return result;
}

// Runs the same scan and walks as Trace1BitOutlines but collects no points, so the result is the
// marks themselves.
ContourMarks Trace1BitMarks(const TraceBitmap& bm, const TraceOptions&) {
    using namespace traceoutline_detail;
    const Work w = WorkOf(bm);
    ContourMarks marks = MarksFor(w);
    auto ink = [&](int32_t x, int32_t y) { return w.Inside(x, y) && TraceInk(bm, x, y); };
    auto white = [&](int32_t x, int32_t y) { return w.Inside(x, y) && !TraceInk(bm, x, y); };
    auto start = [&](int32_t x, int32_t y, bool hole, int32_t, int32_t* rightmost, bool* skipped) {
        Outcome o = hole ? Follow(marks, nullptr, w, x, y, white, true, Diagonal::kHoles, nullptr, false, true,
                                  rightmost)
                         : Follow(marks, nullptr, w, x, y, ink, false, Diagonal::kHoles, nullptr, false, true,
                                  rightmost);
        *skipped = o == Outcome::kSkipped;
        return o != Outcome::kAborted;
    };
    ParityScan(w, marks, ink, start);
    return marks;
}

namespace traceoutline_detail {

// The rows and columns of the working rectangle that hold a non-white
// pixel (empty content leaves the rectangle as it was).
void CropToContent(TraceBitmap& bm) {
    const Work w = WorkOf(bm);
    // The limits start inverted, so a rectangle without content ends with r < l.
    int32_t l = w.r, t = w.b, r = w.l - 1, b = w.t - 1;
    for (int32_t y = w.t; y < w.b; ++y)
        for (int32_t x = w.l; x < w.r; ++x)
            if (TraceIndex(bm, x, y) != 0) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                b = std::max(b, y);
            }
    if (r < l)
        return;
    // The far edges are exclusive: content in columns 3 to 5 gives left 3 and right 6. The
    // caller's bitmap is changed, so WorkOf must be called again afterwards.
    bm.left = l * kFixedOne;
    bm.top = t * kFixedOne;
    bm.right = (r + 1) * kFixedOne;
    bm.bottom = (b + 1) * kFixedOne;
}

// The most frequent colour index on the working top row and left column;
// the lowest index on ties, 255 only when strictly more frequent.
uint8_t FindBackgroundColor(const TraceBitmap& bm) {
    const Work w = WorkOf(bm);
    std::array<int32_t, 256> counts{};
    for (int32_t x = w.l; x < w.r; ++x)
        ++counts[TraceIndex(bm, x, w.t)];
    // Starts one row down because the corner pixel was already counted with the top row.
    for (int32_t y = w.t + 1; y < w.b; ++y)
        ++counts[TraceIndex(bm, w.l, y)];
    int best = 0;
    for (int i = 1; i < 255; ++i)
        if (counts[static_cast<size_t>(i)] > counts[static_cast<size_t>(best)])
            best = i;
    if (counts[255] > counts[static_cast<size_t>(best)])
        best = 255;
    return static_cast<uint8_t>(best);
}

}  // namespace traceoutline_detail

// Treats every index but the background as one region. In click mode the background is 0 and holes
// are traced as well; otherwise the bitmap is cropped in place, its background looked up, and the
// outermost contours alone become paths with a black line.
OPtr<List> TraceRegionOutlines(TraceBitmap& bm, const TraceTarget& target, int16_t, List* outlines) {
    using namespace traceoutline_detail;
    OPtr<List> result(NewList());
    const TraceOptions* options = target.fit ? target.fit->options : nullptr;
    const bool wand = options && options->mode == kTraceModeClick;
    uint8_t background = 0;
    // Cropping comes first, because the background is counted along the edges of the cropped
    // rectangle.
    if (!wand) {
        CropToContent(bm);
        background = FindBackgroundColor(bm);
    }
    const Work w = WorkOf(bm);
    uint8_t match[256];
    for (int i = 0; i < 256; ++i)
        match[i] = i == background ? 0 : 255;
    ContourMarks marks = MarksFor(w);
    TracePointBuffer points;
    auto in = [&](int32_t x, int32_t y) { return w.Inside(x, y) && match[TraceIndex(bm, x, y)] != 0; };
    auto out = [&](int32_t x, int32_t y) { return w.Inside(x, y) && match[TraceIndex(bm, x, y)] == 0; };
    const bool cmyk = options && options->cmyk;
    OPtr<Object> black = NewBlackFill(cmyk);
    OPtr<Object> line = NewBlackLine(cmyk, kFixedOne);
    Finish finish;
    auto start = [&](int32_t x, int32_t y, bool hole, int32_t count, int32_t* rightmost, bool* skipped) {
        const bool record = wand || count == 0;
        const bool check = background == 0;
        Outcome o = hole ? Follow(marks, record ? &points : nullptr, w, x, y, out, true, Diagonal::kHoles, nullptr,
                                  false, check, rightmost)
                         : Follow(marks, record ? &points : nullptr, w, x, y, in, false, Diagonal::kHoles, nullptr,
                                  false, check, rightmost);
        if (o == Outcome::kSkipped) {
            *skipped = true;
            return true;
        }
        if (record) {
            // In click mode the outermost contours get the black fill; holes and islands, met at a
            // deeper level, get none.
            Object* fill = wand && count == 0 ? black.get() : nullptr;
            const int32_t before = result->Count();
            AddTracedPath(target, points, finish, fill, wand ? nullptr : line.get(), false, result.get(), wand);
            // The outline is added when the fitted path really was, so the two lists grow in step.
            // The count is compared because AddTracedPath may drop a contour without notice.
            if (wand && outlines && result->Count() > before) {
                // The corner outline of the same points, pixel units, with
                // the same fill (the selection's marching ants).
                OPtr<Path> outline = PolygonPathFromPoints(points, target.layer);
                FinishTracedPath(outline.get(), finish.offset, 0, nullptr);
                if (fill)
                    outline->SetAttr(PropKey(Key::kFill), fill);
                outline->RemoveAttr(PropKey(Key::kStroke));
                outlines->Append(outline.get());
            }
        }
        return o != Outcome::kAborted;
    };
    ParityScan(w, marks, in, start);
    return result;
}

// Traces all colours in one scan. Holes are not walked as such: an enclosed colour, index 0
// included, becomes a path of its own, appended after the one around it. One set of marks serves
// all colours, since a walk marks pixels of its own colour alone.
OPtr<List> TraceColorOutlines(const TraceBitmap& bm, const TraceTarget& target, Fixed) {
    using namespace traceoutline_detail;
    OPtr<List> result(NewList());
    // The const is cast away because askBeforeRetry is cleared in the caller's record before the
    // trace limit is raised.
    TraceOptions* options = target.fit ? const_cast<TraceOptions*>(target.fit->options) : nullptr;
    const Work w = WorkOf(bm);
    ContourMarks marks = MarksFor(w);
    TracePointBuffer points;
    Finish finish;
    finish.offset = -8 * kFixedOne;
    finish.straighten = 12 * kFixedOne;
    const bool cmyk = options && options->cmyk;
    const bool greys = options && options->greys;
    std::vector<uint8_t> stack;
    for (int32_t y = w.t; y < w.b; ++y) {
        // The stack holds the colours of the regions the scan is in, with index 0 as the ground. A
        // left edge pushes, a right edge pops, and an unmarked pixel that differs from the top
        // starts a contour. Inside colour 5, an unmarked 7 starts one; in the next row the left
        // edge of the 7 pushes it and its right edge brings 5 back.
        stack.assign(1, 0);
        for (int32_t x = w.l; x < w.r; ++x) {
            const uint8_t m = marks.Get(x, y);
            const uint8_t c = TraceIndex(bm, x, y);
            if (m == 1) {
                stack.push_back(c);
            } else if (m == 2) {
                // The ground entry stays, so back() has a value throughout the row.
                if (stack.size() > 1)
                    stack.pop_back();
            } else if (m == 0 && c != stack.back()) {
                auto same = [&](int32_t px, int32_t py) { return w.Inside(px, py) && TraceIndex(bm, px, py) == c; };
                int32_t rightmost = x;
                const Outcome o =
                    Follow(marks, &points, w, x, y, same, false, Diagonal::kColour, options, c == 0, true, &rightmost);
                if (o == Outcome::kSkipped)
                    continue;
                // A full result raises the trace limit before the list
                // itself would fail; the diagonal flag is cleared first so
                // that the retry runs without asking.
                if (result->Count() >= kTracePathCapacity) {
                    if (options)
                        options->askBeforeRetry = 0;
                    Raise(kErrTraceLimit);
                }
                OPtr<Object> fill = NewTracedFill(TableOf(target).rgb[c], cmyk, greys);
                AddTracedPath(target, points, finish, fill.get(), nullptr, false, result.get(), false);
                if (o == Outcome::kAborted || CheckUserAbort())
                    return result;
                x = rightmost;
            }
        }
    }
    return result;
}

// Traces one colour per pass. In a union pass the region is all pending colours together, so later
// paths lie over earlier ones: if 2, 1 and 3 are met in that order, the first pass covers all
// three with the fill of 2, the next covers 1 and 3, the last 3 alone. With a quantised selection
// the selected colours go through union passes, then the rest through exact ones.
OPtr<List> TraceIsolatedColorOutlines(const TraceBitmap& bm, const TraceTarget& target, Fixed,
                                      const uint8_t* selection, bool quantised) {
    using namespace traceoutline_detail;
    OPtr<List> result(NewList());
    const TraceOptions* options = target.fit ? target.fit->options : nullptr;
    const bool cmyk = options && options->cmyk;
    const bool greys = options && options->greys;
    const Work w = WorkOf(bm);
    ContourMarks marks = MarksFor(w);
    TracePointBuffer points;
    Finish finish;
    finish.straighten = 12 * kFixedOne;
    // Pending colours; in the union passes a pixel is in the region while
    // its colour is pending, in the exact passes only the pass colour.
    bool pending[256] = {};
    // Index 0 is never pending and so gets no pass.
    for (int i = 1; i < 256; ++i)
        pending[i] = true;
    std::vector<uint8_t> order;
    if (quantised && selection) {
        for (int i = 1; i < 256; ++i)
            if (selection[i])
                order.push_back(static_cast<uint8_t>(i));
    }
    int32_t scanRow = w.t;
    // Finds the next pending colour in scan order, or -1. Pending colours are only ever removed,
    // so the search can resume at the row of the last find.
    auto nextColor = [&](bool unionPass) -> int {
        for (int32_t y = scanRow; y < w.b; ++y)
            for (int32_t x = w.l; x < w.r; ++x) {
                const uint8_t c = TraceIndex(bm, x, y);
                if (c != 0 && pending[c] && (!unionPass || order.empty() || selection[c])) {
                    scanRow = y;
                    return c;
                }
            }
        return -1;
    };
    auto runPass = [&](int colour, bool exact) {
        // The region differs from pass to pass, so old marks would give false depths.
        marks.Clear();
        OPtr<List> pass(NewList());
        auto in = [&](int32_t x, int32_t y) {
            if (!w.Inside(x, y))
                return false;
            const uint8_t c = TraceIndex(bm, x, y);
            return exact ? c == colour : (c != 0 && pending[c]);
        };
        auto out = [&](int32_t x, int32_t y) { return w.Inside(x, y) && !in(x, y); };
        OPtr<Object> fill = NewTracedFill(TableOf(target).rgb[colour], cmyk, greys);
        bool aborted = false;
        auto start = [&](int32_t x, int32_t y, bool hole, int32_t, int32_t* rightmost, bool* skipped) {
            Outcome o = hole ? Follow(marks, &points, w, x, y, out, true, Diagonal::kHoles, nullptr, false, true,
                                      rightmost)
                             : Follow(marks, &points, w, x, y, in, false, Diagonal::kHoles, nullptr, false, true,
                                      rightmost);
            if (o == Outcome::kSkipped) {
                *skipped = true;
                return true;
            }
            AddTracedPath(target, points, finish, hole ? target.whiteFill : fill.get(), nullptr, false, pass.get(),
                          false);
            aborted = o == Outcome::kAborted;
            return !aborted;
        };
        ParityScan(w, marks, in, start);
        for (int32_t i = 0; i < pass->Count(); ++i)
            result->Append(pass->At(i));
        // Cleared after the scan, because the region test of a union pass reads pending while it
        // runs.
        pending[colour] = false;
        return !aborted && !CheckUserAbort();
    };
    if (!order.empty()) {
        for (int c; (c = nextColor(true)) >= 0 && selection[c];)
            if (!runPass(c, false))
                return result;
        // The search returns to the top, as the union passes ran past rows holding unselected
        // colours.
        scanRow = w.t;
        for (int c; (c = nextColor(false)) >= 0;)
            if (!runPass(c, true))
                return result;
        return result;
    }
    for (int c; (c = nextColor(false)) >= 0;)
        if (!runPass(c, false))
            return result;
    return result;
}

// Selects the pixels connected to the click whose colour is within tolerance of the seed's, and
// rewrites the bitmap so that index 0 is everything outside the selection.
void WandFloodFill(TraceBitmap& bm, const FixedRect& area, FixedPoint click, int16_t tolerance,
                   const TraceColorTable& colors) {
    using namespace traceoutline_detail;
    const Work w = WorkOf(bm);
    if (w.r <= w.l || w.b <= w.t)
        return;
    // Position within the area from 0 to 1; an area of no extent gives 0.
    auto fraction = [](Fixed v, Fixed a, Fixed b) {
        if (b == a)
            return 0.0;
        return std::clamp(FixedToDouble(v - a) / FixedToDouble(b - a), 0.0, 1.0);
    };
    const double t = fraction(click.x, area.x0, area.x1);
    const double u = fraction(click.y, area.y0, area.y1);
    // Rows count downwards while the area's y grows upwards, so y is mirrored: with rows 0 to 80,
    // a click a quarter of the way up lands on row 60. A click on the far edge gives w.r or w.b,
    // which the clamp brings back to the last pixel.
    int32_t sx = static_cast<int32_t>((1 - t) * w.l + t * w.r);
    int32_t sy = static_cast<int32_t>((1 - u) * w.b + u * w.t);
    sx = std::clamp(sx, w.l, w.r - 1);
    sy = std::clamp(sy, w.t, w.b - 1);
    const uint8_t s = TraceIndex(bm, sx, sy);
    int32_t tol = tolerance;
    // The seed counts as white if it is index 0 or within tolerance of index 0's colour.
    const bool whiteSeed = !(s != 0 && TraceColorDistance(colors.rgb[s], colors.rgb[0]) > tol);
    if (whiteSeed) {
        // The border becomes index 255 and the tolerance stops short of it,
        // so that the fill cannot run through the border.
        for (int32_t x = w.l; x < w.r; ++x) {
            SetTraceIndex(bm, x, w.t, 255);
            SetTraceIndex(bm, x, w.b - 1, 255);
        }
        for (int32_t y = w.t; y < w.b; ++y) {
            SetTraceIndex(bm, w.l, y, 255);
            SetTraceIndex(bm, w.r - 1, y, 255);
        }
        // The seed is moved off the border just painted, where the rectangle is wide enough to
        // have an interior.
        if (w.r - w.l > 2)
            sx = std::clamp(sx, w.l + 1, w.r - 2);
        if (w.b - w.t > 2)
            sy = std::clamp(sy, w.t + 1, w.b - 2);
        // With a distance of 511 between the seed and index 255, a tolerance of 600 becomes 510.
        const int32_t edge = TraceColorDistance(colors.rgb[s], colors.rgb[255]);
        if (tol >= edge)
            tol = edge - 1;
    }
    // Read again, since the seed may have moved to another pixel.
    const uint8_t seed = TraceIndex(bm, sx, sy);
    // The verdict per colour index, -1 until first asked, so the distance is worked out once for
    // each colour.
    int8_t judged[256];
    std::fill(std::begin(judged), std::end(judged), int8_t{-1});
    auto matches = [&](uint8_t c) {
        if (judged[c] < 0) {
            bool ok = TraceColorDistance(colors.rgb[seed], colors.rgb[c]) <= tol;
            // For a coloured seed the filled pixels keep their index, and a filled 0 would read as
            // outside.
            if (c == 0 && !whiteSeed)
                ok = false;
            judged[c] = ok ? 1 : 0;
        }
        return judged[c] == 1;
    };
    // Sized from the bitmap's origin and not from the working rectangle, so x and y index it
    // directly.
    const int32_t width = w.r, height = w.b;
    std::vector<uint8_t> filled(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    auto at = [&](int32_t x, int32_t y) -> uint8_t& {
        return filled[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    };
    // Two frontiers of fixed capacity, grown by 100 up to the limit.
    struct Frontier {
        std::vector<std::pair<int32_t, int32_t>> items;
        size_t capacity = kWandFrontierStart;
        void Add(int32_t x, int32_t y) {
            // The limit applies to one ring of the fill, not to the whole area. Clearing the items
            // leaves the capacity as grown.
            if (items.size() + 1 >= capacity) {
                if (capacity >= static_cast<size_t>(kWandFrontierLimit))
                    Raise(kErrTraceLimit);
                capacity += kWandFrontierGrowth;
            }
            items.emplace_back(x, y);
        }
    };
    Frontier current, next;
    // The seed is selected without a colour test.
    at(sx, sy) = 1;
    current.Add(sx, sy);
    // Spreads ring by ring in all eight directions, so regions joined at a corner are filled
    // together.
    while (!current.items.empty()) {
        next.items.clear();
        for (const auto& [x, y] : current.items)
            for (int d = 0; d < 8; ++d) {
                const int32_t nx = x + kDx[d], ny = y + kDy[d];
                if (!w.Inside(nx, ny) || at(nx, ny))
                    continue;
                if (!matches(TraceIndex(bm, nx, ny)))
                    continue;
                // Marked when queued, not when expanded, so that a pixel enters a frontier once.
                at(nx, ny) = 1;
                next.Add(nx, ny);
            }
        std::swap(current, next);
    }
    for (int32_t y = w.t; y < w.b; ++y)
        for (int32_t x = w.l; x < w.r; ++x) {
            // A white seed may itself have index 0, so its result is rewritten as 1 and 0, which
            // also removes the painted border. For a coloured seed it is enough to clear the
            // unfilled pixels.
            if (whiteSeed)
                SetTraceIndex(bm, x, y, at(x, y) ? 1 : 0);
            else if (!at(x, y))
                SetTraceIndex(bm, x, y, 0);
        }
}

}  // namespace iw
