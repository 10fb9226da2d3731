// Text inside and along a path in the selection protocol: the selection
// test that lets the path's points be picked, the drag feedback of the path
// and the composed baselines, the marquee copy, the handle a link curve
// ends on, and the plain block an importer turns area text back into.

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "Core/Db/DocManSnap.h"
#include "Core/Db/Element.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/PathBuilder.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Render/DrawPort.h"
#include "text/PathTextLayout.h"
#include "text/PathTextLineInfo.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/composition/TextColumn.h"
#include "text/composition/LineSpans.h"
#include "text/content/LineTable.h"

namespace iw {

namespace text_in_path_selection_detail {

constexpr int32_t kDragConstrain = 8;
constexpr int32_t kIgnorePaths = 4;

FixedMatrix PageMatrixOfText(Element* e) {
    FixedMatrix m = kIdentityMatrix;
    e->GetMatrix(&m, nullptr, true);
    return m;
}

// The vertex nearest to (x, y) among points mapped by m, separators
// skipped; false when there is none.
bool NearestVertex(const FixedPoint* points, size_t count, const FixedMatrix& m, Fixed x, Fixed y,
                   FixedPoint* out) {
    bool found = false;
    int64_t best = 0;
    for (size_t i = 0; i < count; ++i) {
        if (IsSubpathSeparator(points[i]))
            continue;
        const FixedPoint p = MtxTransformPoint(m, points[i].x, points[i].y);
        const int64_t dx = int64_t{p.x} - x, dy = int64_t{p.y} - y;
        // Squared in 1/256 pt, so that page-sized distances do not overflow.
        const int64_t d = (dx >> 8) * (dx >> 8) + (dy >> 8) * (dy >> 8);
        if (!found || d < best) {
            best = d;
            *out = p;
            found = true;
        }
    }
    return found;
}

// Draws every point a path reports as the handle of its kind and grows the
// box by the mark's size around it. Stateless: the same points give the
// same marks, so that the view's second drawing takes them off exactly.
class PathPointMarksSink final : public PointSink {
public:
    PathPointMarksSink(DrawEnv* env, FixedRect* box, Fixed grow) : env_(env), box_(box), grow_(grow) {}
    void ReportPoint(int16_t kind, Fixed x, Fixed y) override {
        if (env_)
            env_->DrawHandle(kind, x, y);
        if (!box_)
            return;
        box_->x0 = std::min<Fixed>(box_->x0, x - grow_);
        box_->y0 = std::min<Fixed>(box_->y0, y - grow_);
        box_->x1 = std::max<Fixed>(box_->x1, x + grow_);
        box_->y1 = std::max<Fixed>(box_->y1, y + grow_);
    }

private:
    DrawEnv* env_;
    FixedRect* box_;
    Fixed grow_;
};

// Ten screen units in page units, as the marker's margin.
Fixed PathMarkMargin() {
    FixedPoint d{};
    PortInverseTransformDelta(0, 10 * kFixedOne, d);
    return std::max<Fixed>(FixedVectorLength(d.x, d.y), 1);
}

}  // namespace text_in_path_selection_detail

using namespace text_in_path_selection_detail;

int32_t TextInPath::SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix,
                               void* data, bool* keep) {
    // A click on the marker or a handle answers that part before anything
    // else sees the click.
    if ((mode == 2 || mode == 4) && rect) {
        const int32_t hit = HitTest(rect->x0, rect->y1, tolerance, matrix, nullptr);
        if (hit >= -6 && hit <= kPartSpecial3) {
            if (keep)
                *keep = true;
            return hit;
        }
    }
    int32_t start = 0, length = 0;
    TString* text = GetText();
    const bool editing = text && text->GetSelection(&start, &length);
    const int32_t options = data ? *static_cast<const int32_t*>(data) : 0;
    Element* path = GetPath();
    if (editing || !path || (options & kIgnorePaths))
        return Element::SelectTest(mode, rect, tolerance, matrix, data, keep);
    // The path lies in the text's own space: its page matrix is the text's
    // (the caller's matrix is the text's page matrix already).
    const FixedMatrix m = matrix ? *matrix : PageMatrixOfText(this);
    return path->SelectTest(mode, rect, tolerance, &m, data, keep);
}

void TextInPath::DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                              bool memberFlag) {
    if (!env)
        return;
    Element* path = GetPath();
    if (!path) {
        TextColumn::DrawPartDrag(part, flags, transform, env, memberFlag);
        return;
    }
    bool whole = part == kPartWhole;
    if (part == kPartWholeCopy) {
        const int16_t selected = path->CountSelectedPoints();
        whole = selected == 0 || selected >= path->GetPointCount();
    }
    // As in Transform: a path takes -2 as the whole of it, so only some of
    // its points selected are dragged as part 0.
    path->DrawPartDrag(part == kPartWholeCopy && !whole ? kPartNone : part, flags, transform, env, memberFlag);
    if (!whole)
        return;
    FixedMatrix drag = transform.matrix;
    if (flags & kDragConstrain) {
        // Only the move of the origin, snapped to the grid.
        const FixedPoint moved = MtxTransformPoint(drag, 0, 0);
        FixedPoint snapped{};
        SnapTransformPoint(0, 0, moved.x, moved.y, &snapped);
        drag = kIdentityMatrix;
        MtxSetTranslate(drag, snapped.x, snapped.y);
    }
    LineTable* lines = Lines();
    if (!lines)
        return;
    FixedMatrix dragged = drag;
    MtxConcat(PageMatrixOfText(this), dragged);  // the text to the page, then the drag
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        if (d.count <= 0)
            continue;
        FixedMatrix m = dragged;
        // A glyph placed along a path keeps its own matrix.
        if (auto* own = ObjectCast<Xform>(d.transform))
            MtxConcat(own->GetMatrix(), m);
        const FixedPoint a = MtxTransformPoint(m, d.x, d.y);
        const FixedPoint b = MtxTransformPoint(m, d.x + d.width, d.y);
        env->DrawLine(a, b);
    }
}

void TextInPath::DrawPathPointMarks(FixedRect* box, DrawEnv* environment) {
    Element* path = GetPath();
    if (!path || !environment)
        return;
    int32_t start = 0, length = 0;
    if (TString* text = GetText(); text && text->GetSelection(&start, &length))
        return;
    // The path is the text's child: the points it reports are mapped
    // through the text's matrix to the page. The path's own marks drawing
    // (its outline and the handle lines it remembers as drawn) is not used:
    // its outline would cancel the inverted baselines that lie on it.
    PathPointMarksSink sink(environment, box, PathMarkMargin());
    path->ReportPoints(nullptr, &sink);
}

bool TextInPath::CopyIfInRect(Element* target, CopyRequest& request) {
    if (this == request.excluded)
        return false;
    Element* path = GetPath();
    const bool border = GetTagBool(this, tag::kDisplayBorder);
    if (border && path && path == request.excluded)
        return false;
    if (!WantedByCopyRequest(request))
        return true;
    OPtr<Element> copy(static_cast<Element*>(Clone()));
    copy->SetParent(nullptr);
    if (auto* text = ObjectCast<TextInPath>(copy.get()); text && border && path && ObjectCast<LensFill>(path->GetFill()))
        if (Element* own = text->GetPath()) {
            const TagValue original = TagValue::Obj(path);
            own->PutTag(kOriginalLensTag, &original);
        }
    copy->Transform(request.transform, kPartWhole, 0);
    if (target)
        target->InsertElem(copy.get(), 1);
    return true;
}

bool TextInPath::NearestVertexTo(Fixed x, Fixed y, FixedPoint* out) {
    if (!InsideShape() && GetPath())
        UpdateWrapShape();
    const WrapPolygon* shape = InsideShape();
    if (!shape)
        return false;
    return NearestVertex(shape->points.data(), shape->points.size(), PageMatrixOfText(this), x, y, out);
}

void TextInPath::NearestHandle(Fixed x, Fixed y, FixedPoint* out) {
    FixedPoint p{};
    if (NearestVertexTo(x, y, &p)) {
        if (out)
            *out = p;
        return;
    }
    TextColumn::NearestHandle(x, y, out);
}

void TFOnPath::NearestHandle(Fixed x, Fixed y, FixedPoint* out) {
    auto polyline = [this]() -> PathBuilderBuffer* {
        auto* info = ObjectCast<PathTextLineInfo>(GetTagObject(this, pathlayout::kLineInfoTag));
        PathBuilderBuffer* top = nullptr;
        if (info)
            info->Get(0, nullptr, nullptr, nullptr, nullptr, &top);
        return top;
    };
    PathBuilderBuffer* top = polyline();
    if (!top) {
        Recompose(-1, 0);
        top = polyline();
    }
    if (top) {
        const size_t n = static_cast<size_t>(std::clamp<int32_t>(top->count, 0, static_cast<int32_t>(top->points.size())));
        FixedPoint p{};
        if (NearestVertex(top->points.data(), n, PageMatrixOfText(this), x, y, &p)) {
            if (out)
                *out = p;
            return;
        }
    }
    TextInPath::NearestHandle(x, y, out);
}

TextColumn* TextInPath::MakeTextColumn() {
    TString* text = GetText();
    if (!text || !GetPath())
        return nullptr;
    try {
        if (!InsideShape())
            UpdateWrapShape();
        if (!InsideShape())
            return nullptr;
        NewGuard<TextColumn> block(NewTextColumn(GetParentElement(), text, GetTagFixed(this, tag::kColumnHeight),
                                                 GetTagFixed(this, tag::kRowWidth),
                                                 GetTagFixed(this, tag::kColumnGutter),
                                                 std::max(GetTagInt(this, tag::kColumns), 1),
                                                 GetTagFixed(this, tag::kOriginX), GetTagFixed(this, tag::kOriginY)));
        TextColumn* b = block.get();
        b->Recompose(-1, 0);
        if (Xform* own = GetBlockTransform()) {
            OPtr<Xform> copy(NewXform(own->GetMatrix()));
            PutTagObject(b, tag::kBlockTransform, copy.get());
        }
        PutTagInt(b, tag::kRows, std::max(GetTagInt(this, tag::kRows), 1));
        PutTagInt(b, tag::kFirstChar, GetTagInt(this, tag::kFirstChar));
        for (TagId id : {tag::kColumnRule, tag::kRowRule})
            PutTagInt(b, id, GetTagInt(this, id));
        PutTagFixed(b, tag::kRowGutter, GetTagFixed(this, tag::kRowGutter));
        if (MList* list = WrapObjects()) {
            OPtr<Object> own(list->Clone());
            PutTagObject(b, tag::kWrapList, own.get());
        }
        for (TagId id : {tag::kNextBlock, tag::kPrevBlock})
            if (Object* link = GetTagObject(this, id))
                PutTagObject(b, id, link);
        PutTagBool(b, tag::kModifyLeading, GetTagBool(this, tag::kModifyLeading));
        PutTagFixed(b, tag::kLeadingMinimum, GetTagFixed(this, tag::kLeadingMinimum));
        PutTagBool(b, tag::kCopyfitPending, GetTagBool(this, tag::kCopyfitPending));
        PutTagFixed(b, tag::kCopyfitMin, GetTagFixed(this, tag::kCopyfitMin));
        PutTagFixed(b, tag::kCopyfitMax, GetTagFixed(this, tag::kCopyfitMax));
        PutTagBool(b, tag::kBalance, GetTagBool(this, tag::kBalance));
        PutTagBool(b, tag::kDisplayBorder, GetTagBool(this, tag::kDisplayBorder));
        PutTagInt(b, tag::kAutoExpand, kExpandHeight);
        for (TagId inset : {tag::kPathInsetLeft, tag::kPathInsetTop, tag::kPathInsetRight, tag::kPathInsetBottom,
                            tag::kInsetLeft, tag::kInsetTop, tag::kInsetRight, tag::kInsetBottom})
            PutTagFixed(b, inset, 0);
        b->FitFrameToText(true, true);
        return block.Hand();
    } catch (const ExceptionRec&) {
        return nullptr;
    }
}

}  // namespace iw
