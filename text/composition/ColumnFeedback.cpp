// TextColumn's selection feedback (the cells inside the frame), the
// rubber band drawn while the block or one of its handles is dragged, and
// the turn to and from vertical text.

#include <algorithm>
#include <cstdint>

#include "Core/Db/DocManSnap.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Render/DrawPort.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/composition/TextColumn.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace column_feedback_detail {

constexpr int32_t kFeedbackConstrain = 8;

Fixed FeedbackClamp(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); }

class FeedbackPortScope {
public:
    FeedbackPortScope() { PortPush(); }
    ~FeedbackPortScope() { PortPop(); }
    FeedbackPortScope(const FeedbackPortScope&) = delete;
    FeedbackPortScope& operator=(const FeedbackPortScope&) = delete;
};

// The frame rebuilt from its anchored corner with cells of the size a new
// frame g would give (each at least 1 point).
FixedRect CellAlignedFrame(const ColumnGrid& grid, const FixedRect& g, const FixedPoint& anchor) {
    const int32_t n = grid.columns, m = grid.rows;
    const int64_t w = std::llabs(static_cast<int64_t>(g.x1) - g.x0);
    const int64_t h = std::llabs(static_cast<int64_t>(g.y1) - g.y0);
    const int64_t cellW = std::max<int64_t>(w - grid.insetLeft - static_cast<int64_t>(n - 1) * grid.columnGutter -
                                                grid.insetRight,
                                            static_cast<int64_t>(n) * kFixedOne) / n;
    const int64_t cellH = std::max<int64_t>(h - grid.insetTop - static_cast<int64_t>(m - 1) * grid.rowGutter -
                                                grid.insetBottom,
                                            static_cast<int64_t>(m) * kFixedOne) / m;
    const int64_t width = grid.insetLeft + grid.insetRight + n * cellW + static_cast<int64_t>(n - 1) * grid.columnGutter;
    const int64_t height = grid.insetTop + grid.insetBottom + m * cellH + static_cast<int64_t>(m - 1) * grid.rowGutter;
    FixedRect out{};
    if (anchor.x <= g.x0) {
        out.x0 = anchor.x;
        out.x1 = FeedbackClamp(anchor.x + width);
    } else {
        out.x1 = anchor.x;
        out.x0 = FeedbackClamp(anchor.x - width);
    }
    if (anchor.y <= g.y0) {
        out.y0 = anchor.y;
        out.y1 = FeedbackClamp(anchor.y + height);
    } else {
        out.y1 = anchor.y;
        out.y0 = FeedbackClamp(anchor.y - height);
    }
    return out;
}

// Every cell of the grid laid into the frame, drawn against the frame.
void DrawCells(DrawEnv* env, const FixedMatrix& m, const ColumnGrid& grid, const FixedRect& frame) {
    for (int32_t r = 0; r < grid.rows; ++r)
        for (int32_t c = 0; c < grid.columns; ++c)
            DrawRectEdges(env, m, grid.Cell(r, c), &frame, false);
}

}  // namespace column_feedback_detail

using namespace column_feedback_detail;

void DrawRectEdges(DrawEnv* env, const FixedMatrix& m, const FixedRect& rect, const FixedRect* reference,
                   bool fill) {
    if (!env)
        return;
    // Corners from the top left, clockwise: top, right, bottom and left
    // edges follow them.
    const FixedPoint p[4] = {MtxTransformPoint(m, rect.x0, rect.y1), MtxTransformPoint(m, rect.x1, rect.y1),
                             MtxTransformPoint(m, rect.x1, rect.y0), MtxTransformPoint(m, rect.x0, rect.y0)};
    const bool skip[4] = {reference && rect.y1 == reference->y1, reference && rect.x1 == reference->x1,
                          reference && rect.y0 == reference->y0, reference && rect.x0 == reference->x0};
    if (!reference || fill) {
        if (!skip[0] && !skip[1] && !skip[2] && !skip[3]) {
            env->FramePolygon(p, 4);
            return;
        }
    }
    for (int32_t i = 0; i < 4; ++i)
        if (!skip[i])
            env->DrawLine(p[i], p[(i + 1) % 4]);
}

void TextColumn::DrawSelection(FixedRect* widen, DrawEnv* environment) {
    TextBlock::DrawSelection(widen, environment);
    // A shaped block or a text along a path shows no grid.
    if (!environment || GetPath() || IsKindOf(classid::kTFOnPath))
        return;
    FixedMatrix m = kIdentityMatrix;
    GetMatrix(&m, nullptr, true);
    const ColumnGrid grid = ReadColumnGrid(this);
    FixedRect frame{};
    GetTextBounds(&frame, false);
    DrawCells(environment, m, grid, frame);
}

void TextColumn::CollectHandles(FixedRect* box, DrawEnv* environment) {
    FeedbackPortScope port;
    try {
        DrawSelection(box, environment);
    } catch (const ExceptionRec&) {
        // The feedback is not drawn; the view goes on.
    }
}

void TextColumn::DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                              bool memberFlag) {
    if (IsKindOf(classid::kTFOnPath)) {
        TextBlock::DrawPartDrag(part, flags, transform, env, memberFlag);
        return;
    }
    if (!env)
        return;
    if (auto* zero = ObjectCast<DrawEnvZero>(env))
        zero->SetColorFromLayer(this);
    FixedMatrix page = kIdentityMatrix;
    GetMatrix(&page, nullptr, true);  // the block transform, then the element to the page
    if (part < 1) {
        FixedMatrix r = transform.matrix;
        if (flags & kFeedbackConstrain) {
            const FixedPoint moved = MtxTransformPoint(r, 0, 0);
            FixedPoint snapped{};
            SnapTransformPoint(0, 0, moved.x, moved.y, &snapped);
            FixedMatrix shift = kIdentityMatrix;
            MtxSetTranslate(shift, snapped.x - moved.x, snapped.y - moved.y);
            MtxConcat(r, shift);
            r = shift;
        }
        MtxConcat(page, r);  // the block to the page, then the drag
        FixedRect frame{};
        GetTextBounds(&frame, false);
        DrawRectEdges(env, r, frame, nullptr, false);
        return;
    }
    FixedPoint anchor{};
    const FixedRect g = DraggedFrame(transform, part, flags, &anchor);
    ColumnGrid grid = ReadColumnGrid(this);
    const FixedRect frame = CellAlignedFrame(grid, g, anchor);
    // The grid as the drag would make it, in the new frame.
    grid.originX = frame.x0;
    grid.originY = frame.y1;
    grid.cellWidth = FeedbackClamp((static_cast<int64_t>(frame.x1) - frame.x0 - grid.insetLeft - grid.insetRight -
                              static_cast<int64_t>(grid.columns - 1) * grid.columnGutter) / grid.columns);
    grid.cellHeight = FeedbackClamp((static_cast<int64_t>(frame.y1) - frame.y0 - grid.insetTop - grid.insetBottom -
                               static_cast<int64_t>(grid.rows - 1) * grid.rowGutter) / grid.rows);
    DrawRectEdges(env, page, frame, nullptr, false);
    if (!GetPath())
        DrawCells(env, page, grid, frame);
}

void TextColumn::SetVertical(bool toVertical) {
    // The grid is transposed exactly: cell sizes, gutters and counts change
    // places and the insets turn a quarter, all stored as they come. (Going
    // through the frame-keeping rules one tag after the other would resize
    // the cells at each step, so that a block turned and turned back would
    // not come back to its grid.)
    const ColumnGrid old = ReadColumnGrid(this);
    const int32_t columns = GetTagInt(this, tag::kColumns), rows = GetTagInt(this, tag::kRows);
    StoreFixed(tag::kRowWidth, old.cellHeight);
    StoreFixed(tag::kColumnHeight, old.cellWidth);
    StoreFixed(tag::kRowGutter, old.columnGutter);
    StoreFixed(tag::kColumnGutter, old.rowGutter);
    const TagValue newRows = TagValue::Int(columns), newColumns = TagValue::Int(rows);
    StoreTag(tag::kRows, &newRows);
    StoreTag(tag::kColumns, &newColumns);
    const TagId insets[4] = {tag::kInsetLeft, tag::kInsetTop, tag::kInsetRight, tag::kInsetBottom};
    const TagId pathInsets[4] = {tag::kPathInsetLeft, tag::kPathInsetTop, tag::kPathInsetRight,
                                 tag::kPathInsetBottom};
    for (const TagId* ids : {insets, pathInsets}) {
        Fixed v[4];
        for (int32_t i = 0; i < 4; ++i)
            v[i] = GetTagFixed(this, ids[i]);
        // To vertical: bottom = left, left = top, top = right, right =
        // bottom; back the other way round.
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t to = toVertical ? (i + 3) % 4 : (i + 1) % 4;
            StoreFixed(ids[to], v[i]);
        }
    }
    // A quarter turn about the frame origin: clockwise to vertical (lines
    // then run down the page, one after the other to the left), back the
    // other way. The turned frame keeps the top-left corner of the frame it
    // had, so the block stays where it stood.
    const ColumnGrid grid = ReadColumnGrid(this);
    const FixedRect frame = grid.Frame();
    FixedMatrix turn = kIdentityMatrix;
    MtxSetTranslate(turn, -grid.originX, -grid.originY);
    MtxRotateQuarter(turn, toVertical ? -1 : 1);
    FixedPoint corners[4];
    MtxTransformRect(turn, frame.x0, frame.y0, frame.x1, frame.y1, corners);
    FixedRect turned{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const FixedPoint& p : corners) {
        turned.x0 = std::min(turned.x0, p.x);
        turned.x1 = std::max(turned.x1, p.x);
        turned.y0 = std::min(turned.y0, p.y);
        turned.y1 = std::max(turned.y1, p.y);
    }
    FixedMatrix place = kIdentityMatrix;
    MtxSetTranslate(place, FeedbackClamp(static_cast<int64_t>(grid.originX) - turned.x0),
                    FeedbackClamp(static_cast<int64_t>(grid.originY) - turned.y1));
    MtxConcat(turn, place);  // the turn, then into place
    FixedMatrix block = BlockMatrix();
    MtxConcat(place, block);  // the turn, then the block transform
    OPtr<Xform> xform(NewXform(block));
    PutTagObject(this, tag::kBlockTransform, xform.get());
    // The text is told its writing direction changed: every glyph is
    // measured anew along the other axis, so the text records a change of
    // its whole content (start -1, 32000 inserted, nothing removed) and no
    // composer refits only around its last edit. The composition reads the
    // direction itself from the block's vertical setting (5187), which the
    // caller stores next.
    if (TString* text = GetText()) {
        PutTagInt(text, tag::kTextEditStart, -1);
        PutTagInt(text, tag::kTextInserted, 32000);
        PutTagInt(text, tag::kTextRemoved, 0);
    }
    PutTagBool(this, tag::kRecompose, true);
    InvalidateBBox();
}

}  // namespace iw
