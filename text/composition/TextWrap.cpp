// Text wrap of a TextColumn: the polygons of the run-around objects the
// block avoids, rebuilt from its wrap-object list, and the line operation
// that places one visual line into the free spans those shapes leave, in up
// to three pieces on one baseline.

#include <algorithm>
#include <cstdlib>

#include "Core/Db/Element.h"
#include "Core/Db/PathBuilder.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "text/composition/TString.h"
#include "text/composition/TextColumn.h"
#include "text/content/CharClasses.h"
#include "text/composition/LineSpans.h"
#include "text/content/LineTable.h"

namespace iw {

namespace text_wrap_detail {

constexpr Fixed kQuickBand = 6 * kFixedOne;  // the quick test's band above the line's top
constexpr Fixed kBandAbove = 0xC000;         // the band reaches 0.75 of the line height above the baseline
constexpr Fixed kTallerBy = 655;             // a piece taller by more than 0.01 pt makes the line retry
constexpr Fixed kHairline = 8;               // half the width of an open path's hairline, in units
constexpr int32_t kMaxPieces = 3;
constexpr TagId kStandoffLeft = 6972;
constexpr TagId kStandoffRight = 6980;
constexpr TagId kStandoffTop = 6988;
constexpr TagId kStandoffBottom = 6964;

int32_t Sign(Fixed v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// An open outline closed into a thin band around it: the points, then the
// same points backwards, each shifted across its segment.
void CloseIntoHairline(std::vector<FixedPoint>& points) {
    std::vector<FixedPoint> out;
    out.reserve(points.size() * 2 + 1);
    // Subpath by subpath.
    size_t start = 0;
    while (start < points.size()) {
        size_t end = start;
        while (end < points.size() && !IsSubpathSeparator(points[end]))
            ++end;
        const size_t n = end - start;
        if (n > 0) {
            if (!out.empty())
                out.push_back(FixedPoint{kSubpathSeparator, kSubpathSeparator});
            for (size_t i = start; i < end; ++i)
                out.push_back(points[i]);
            for (size_t k = end; k-- > start;) {
                const size_t from = k > start ? k - 1 : start;
                const size_t to = k > start ? k : std::min(start + 1, end - 1);
                Fixed rawX = points[to].x - points[from].x;
                Fixed rawY = points[to].y - points[from].y;
                Fixed dx = rawX, dy = rawY;
                if (std::llabs(dx) < std::llabs(static_cast<int64_t>(dy)) / 4)
                    dx = 0;
                if (std::llabs(dy) < std::llabs(static_cast<int64_t>(dx)) / 4)
                    dy = 0;
                Fixed sx = kHairline * Sign(dx), sy = kHairline * Sign(dy);
                if (sx == 0)
                    sx = rawX < 0 ? -1 : 1;
                if (sy == 0)
                    sy = rawY < 0 ? -1 : 1;
                out.push_back(FixedPoint{points[k].x - sy, points[k].y + sx});
            }
        }
        start = end + 1;
    }
    points.swap(out);
}

bool StopsTheLine(char16_t c) { return c == 9 || c == 11 || c == 13 || c == 0x2028; }

// Whether a piece ending before position end cuts a word in two: the
// characters on both sides of the end are neither spaces, line ends nor a
// hyphen before it.
bool CutsAWord(const TString* text, int32_t end) {
    if (!text || end <= 0 || end >= text->PositionCount())
        return false;
    char16_t pair[2] = {0, 0};
    if (text->GetChars(pair, end - 1, 2) < 2)
        return false;
    auto breaks = [](char16_t c) { return c == 0 || IsSpaceChar(c) || StopsTheLine(c) || c == u'-'; };
    return !breaks(pair[0]) && !breaks(pair[1]) && pair[1] != u'-';
}

}  // namespace text_wrap_detail

using namespace text_wrap_detail;

void TextColumn::UpdateWrapShape() {
    wrapShapes_.reset();
    MList* list = WrapObjects();
    if (!list || list->Count() == 0)
        return;
    wrapShapes_.emplace();
    wrapShapes_->reserve(static_cast<size_t>(list->Count()));
    FixedMatrix fromPage = kIdentityMatrix;
    GetMatrix(nullptr, &fromPage, true);
    for (int32_t i = 0; i < list->Count(); ++i) {
        auto* e = ObjectCast<Element>(list->At(i));
        if (!e)
            continue;
        if (e->GetClassId() == classid::kClipGroup)
            e = e->GetElem(0);
        if (!e)
            continue;
        Object* runaround = GetTagObject(e, tag::kRunaround);
        if (!runaround)
            continue;
        FixedMatrix toPage = kIdentityMatrix;
        e->GetMatrix(&toPage, nullptr, true);
        FixedMatrix m = fromPage;
        MtxConcat(toPage, m);  // the element to the page, then the page into the block
        WrapPolygon polygon;
        PathBuilderState saved;
        PathBuilderSave(&saved);
        PathBuilderNew();
        PathBuilderBuffer* buffer = nullptr;
        try {
            PathBuilderSink sink;
            Element* outline = e;
            if (e->IsKindOf(classid::kTextFormatter))
                if (auto* path = ObjectCast<Element>(GetTagObject(e, tag::kTextPath)))
                    outline = path;
            outline->PathForAll(&m, sink);
            buffer = PathBuilderDetach();
        } catch (...) {
            PathBuilderDiscard();
            PathBuilderRestore(saved);
            throw;
        }
        PathBuilderRestore(saved);
        if (buffer) {
            polygon.points.assign(buffer->points.begin(),
                                  buffer->points.begin() + std::clamp<int32_t>(buffer->count, 0,
                                                                               static_cast<int32_t>(buffer->points.size())));
            PathBuilderFree(buffer);
        }
        for (FixedPoint& p : polygon.points)
            if (p.x == kPathBuilderSeparator && p.y == kPathBuilderSeparator)
                p = FixedPoint{kSubpathSeparator, kSubpathSeparator};
        polygon.evenOdd = e->IsEvenOdd();
        if (!e->IsClosed() && polygon.points.size() > 1) {
            polygon.evenOdd = false;
            CloseIntoHairline(polygon.points);
        }
        polygon.left = GetTagFixed(runaround, kStandoffLeft);
        polygon.right = GetTagFixed(runaround, kStandoffRight);
        polygon.top = GetTagFixed(runaround, kStandoffTop);
        polygon.bottom = GetTagFixed(runaround, kStandoffBottom);
        if (GetTagBool(this, tag::kRightToLeft))
            std::swap(polygon.left, polygon.right);
        wrapShapes_->push_back(std::move(polygon));
    }
}

int32_t TextColumn::ComposeLine(ComposeContext& context, int32_t first, int32_t index, Fixed x, Fixed y,
                                Fixed width, Fixed bottom, bool notInPath, bool firstInColumn, Fixed firstIndent,
                                char16_t* stop, bool hyphenate, const ComposeParagraph& paragraph) {
    if (firstIndent < 0) {
        x += firstIndent;
        width -= firstIndent;
        firstIndent = 0;
    }
    bool protrudes = false;
    for (const Protrusion& p : context.protrusions)
        protrudes = protrudes || p.bottom != 0;
    const WrapPolygon* polygons = wrapShapes_ && !wrapShapes_->empty() ? wrapShapes_->data() : nullptr;
    const int32_t polygonCount = polygons ? static_cast<int32_t>(wrapShapes_->size()) : 0;
    std::optional<WrapPolygon> inside;
    if (insideShape_) {
        inside = insideShape_;
        inside->left = GetTagFixed(this, tag::kPathInsetLeft);
        inside->right = GetTagFixed(this, tag::kPathInsetRight);
        inside->top = GetTagFixed(this, tag::kPathInsetTop);
        inside->bottom = GetTagFixed(this, tag::kPathInsetBottom);
    }
    const WrapPolygon* in = inside ? &*inside : nullptr;
    if (!polygons && !in && !protrudes)
        return TextBlock::ComposeLine(context, first, index, x, y, width, bottom, notInPath, firstInColumn,
                                      firstIndent, stop, hyphenate, paragraph);
    const Protrusion* slots = protrudes ? context.protrusions : nullptr;

    // Quick test: a band just above the line's top, sampled in its middle.
    FixedRect spans[kMaxPieces];
    spans[0] = FixedRect{x, y - kQuickBand, x + width, y};
    int32_t n = ComputeLineSpansSafe(spans, 2, in, polygons, polygonCount, kSpanModeQuick, slots);
    if (n == 1 && spans[0].x0 == x && spans[0].x1 == x + width) {
        const int32_t whole = TextBlock::ComposeLine(context, first, index, x, y, width, bottom, notInPath,
                                                     firstInColumn, firstIndent, stop, hyphenate, paragraph);
        if (whole == 0 || (!polygons && !in))
            return whole;
        LineDesc d;
        context.lines->GetLine(index, &d);
        FixedRect box{d.x, d.y - d.descent, d.x + d.width, d.y - d.descent + d.height};
        if (firstInColumn) {
            box.y1 = std::min(box.y1, d.y + d.baselineStep - 8);
            box.y0 = d.y - d.height / 20;
        }
        FixedRect check[2] = {box, box};
        n = ComputeLineSpansSafe(check, 2, in, polygons, polygonCount, kSpanModeNormal, slots);
        if (n == 1 && check[0].x0 == box.x0 && check[0].x1 == box.x1)
            return whole;
    }

    // The span path. The line's height, descent and advance come from the
    // line composed across the whole width; the pieces then sit on its
    // baseline in the free spans of the band it occupies.
    const bool givenForced = context.forced;
    const Fixed givenAdvance = context.forcedAdvance;
    const int32_t trial = TextBlock::ComposeLine(context, first, index, x, y, width, bottom, notInPath,
                                                 firstInColumn, firstIndent, stop, hyphenate, paragraph);
    if (trial == 0)
        return 0;
    LineDesc measured;
    context.lines->GetLine(index, &measured);
    Fixed height = measured.height, descent = measured.descent;
    const Fixed advance = y - measured.y;
    const int32_t blockFirst = GetTagInt(this, tag::kFirstChar);
    Fixed yTry = y;
    char16_t lastStop = 0;
    auto restoreForced = [&] {
        context.forced = givenForced;
        context.forcedAdvance = givenAdvance;
    };
    for (int32_t attempt = 0; attempt < 8; ++attempt) {
        const Fixed baseline = yTry - advance;
        if (baseline - descent < bottom && !firstInColumn)
            break;
        spans[0] = FixedRect{x, baseline - descent, x + width, baseline + FixedMul(height, kBandAbove)};
        n = ComputeLineSpansSafe(spans, kMaxPieces, in, polygons, polygonCount, kSpanModeNormal, slots);
        int32_t placed = 0, next = index, position = first;
        Fixed tallest = height, tallestDescent = descent;
        try {
            for (int32_t i = 0; i < n; ++i) {
                context.forced = true;
                context.forcedAdvance = y - baseline;
                char16_t pieceStop = 0;
                Fixed left = spans[i].x0, room = spans[i].x1 - spans[i].x0;
                const Fixed indent = i == 0 ? std::min(firstIndent, room) : 0;
                const int32_t made = TextBlock::ComposeLine(context, position, next, left, y, room, bottom - kQuickBand,
                                                            notInPath, firstInColumn && i == 0, indent, &pieceStop,
                                                            hyphenate, paragraph);
                if (made == 0)
                    continue;
                LineDesc d;
                context.lines->GetLine(next, &d);
                if (d.count == 0 && !StopsTheLine(pieceStop))
                    continue;
                // A word that does not fit a span beside a shape is not cut:
                // the span stays empty and the word goes on in the next span
                // or below.
                if (room < width && !(d.flags & lineflag::kSoftHyphen) && CutsAWord(GetText(), d.first + d.count))
                    continue;
                // A wider record than its span would run into the shape.
                if (d.width > room) {
                    d.width = room;
                    context.lines->SetLine(next, d);
                }
                placed += d.count;
                position = d.first + d.count;
                next = made;
                lastStop = pieceStop;
                if (d.height > tallest + kTallerBy) {
                    tallest = d.height;
                    tallestDescent = d.descent;
                }
                if (StopsTheLine(pieceStop))
                    break;
            }
        } catch (...) {
            restoreForced();
            throw;
        }
        restoreForced();
        if (placed > 0 && tallest > height + kTallerBy && attempt < 3) {
            // A taller piece needs a taller band: the line is tried again.
            height = tallest;
            descent = tallestDescent;
            continue;
        }
        if (placed > 0 || StopsTheLine(lastStop)) {
            if (stop)
                *stop = lastStop;
            return next;
        }
        // Nothing fits: the first line of a block tries 10 % and 20 % of its
        // height lower before it gives up.
        if (firstInColumn && first <= blockFirst && yTry > y - height / 6) {
            yTry -= height / 10;
            continue;
        }
        break;
    }
    // The shapes block the whole line: an empty record takes its room and
    // the text goes on below.
    if (advance < std::max(std::abs(height), kFixedOne) / 10)
        return 0;
    LineDesc empty = measured;
    empty.y = y - advance;
    empty.x = x;
    empty.width = 0;
    empty.count = 0;
    empty.first = first;
    empty.boxLeft = empty.boxRight = x;
    empty.boxBottom = empty.boxTop = empty.y;
    empty.naturalWidth = 0;
    context.lines->SetLine(index, empty);
    if (stop)
        *stop = 0;
    return index + 1;
}

}  // namespace iw
