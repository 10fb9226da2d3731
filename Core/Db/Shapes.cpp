#include "Core/Db/Shapes.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "Core/Db/DBIF.h"
#include "Core/Db/Path.h"
#include "Core/Db/PropLst.h"
#include "Core/Db/PropertyNames.h"
#include "Core/Db/Xform.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(RectFigure);
IW_REGISTER_CLASS(Oval);

namespace {

FixedRect Normalized(const FixedRect& r) {
    return FixedRect{std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

// Maps the walk of the own outline through a matrix.
class MappedSink : public OutlineSink {
public:
    MappedSink(OutlineSink& sink, const FixedMatrix* matrix) : sink_(sink), matrix_(matrix) {}
    void MoveTo(Fixed x, Fixed y) override {
        const FixedPoint p = Map(x, y);
        sink_.MoveTo(p.x, p.y);
    }
    void LineTo(Fixed x, Fixed y) override {
        const FixedPoint p = Map(x, y);
        sink_.LineTo(p.x, p.y);
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        const FixedPoint a = Map(c1x, c1y), b = Map(c2x, c2y), p = Map(x, y);
        sink_.CurveTo(a.x, a.y, b.x, b.y, p.x, p.y);
    }
    void ClosePath() override { sink_.ClosePath(); }

private:
    FixedPoint Map(Fixed x, Fixed y) const { return matrix_ ? MtxTransformPoint(*matrix_, x, y) : FixedPoint{x, y}; }
    OutlineSink& sink_;
    const FixedMatrix* matrix_;
};

// The walk into the document-building pen.
class PenSink : public OutlineSink {
public:
    explicit PenSink(DBIF& dbif) : dbif_(dbif) {}
    void MoveTo(Fixed x, Fixed y) override { dbif_.PenMoveTo(x, y); }
    void LineTo(Fixed x, Fixed y) override { dbif_.PenLineTo(x, y); }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        dbif_.PenCurveTo(c1x, c1y, c2x, c2y, x, y);
    }
    void ClosePath() override { dbif_.PenClose(); }

private:
    DBIF& dbif_;
};

}  // namespace

// --- ShapeFigure

ShapeFigure::ShapeFigure(const ShapeFigure& other)
    : Figure(other), frame_(other.frame_), transform_(static_cast<Xform*>(RetainObj(other.transform_))) {}

void ShapeFigure::FileFields(NoteableStream& stream) {
    Figure::FileFields(stream);
    stream.ObjectRefOf(&transform_, true);
    Fixed frame[4] = {frame_.x0, frame_.y0, frame_.x1, frame_.y1};
    stream.Longs(4, frame);
    if (stream.IsReading())
        frame_ = FixedRect{frame[0], frame[1], frame[2], frame[3]};
}

void RectFigure::FileFields(NoteableStream& stream) {
    ShapeFigure::FileFields(stream);
    stream.Long(&radiusX_);
    stream.Long(&radiusY_);
}

ShapeFigure::~ShapeFigure() {
    ReleaseObj(std::exchange(transform_, nullptr));
}

void ShapeFigure::SwapMembers(Object& other) {
    Figure::SwapMembers(other);
    auto& o = static_cast<ShapeFigure&>(other);
    std::swap(frame_, o.frame_);
    std::swap(transform_, o.transform_);
}

void ShapeFigure::SetFrame(const FixedRect& frame) {
    frame_ = Normalized(frame);
    InvalidateBBox();
}

void ShapeFigure::GetTransforms(FixedMatrix* matrix, FixedMatrix* inverse) const {
    GetOwnTransforms(transform_, matrix, inverse);
}

int16_t ShapeFigure::GetMatrix(FixedMatrix* toPage, FixedMatrix* fromPage, bool withOwn) {
    const int16_t result = Element::GetMatrix(toPage, fromPage, withOwn);
    return withOwn ? AddOwnTransform(transform_, toPage, fromPage, result) : result;
}

bool ShapeFigure::GetShapeTransform(FixedMatrix* out) {
    if (out)
        *out = transform_ ? transform_->GetMatrix() : kIdentityMatrix;
    return transform_ != nullptr;
}

void ShapeFigure::AccessFrame(FixedRect* frame, bool get) {
    if (!frame)
        return;
    if (get)
        *frame = frame_;
    else
        SetFrame(*frame);
}

void ShapeFigure::SetOwnTransform(const FixedMatrix* matrix) {
    OPtr<Xform> made(matrix ? NewXform(*matrix) : nullptr);
    if (made && !made->IsInvertible())
        return;
    Xform* old = std::exchange(transform_, static_cast<Xform*>(RetainObj(made.get())));
    ReleaseObj(old);
    InvalidateBBox();
}

void ShapeFigure::PathForAll(const FixedMatrix* matrix, OutlineSink& sink) {
    if (!transform_) {
        MappedSink mapped(sink, matrix);
        WalkOwnOutline(mapped);
        return;
    }
    FixedMatrix m = matrix ? *matrix : kIdentityMatrix;
    MtxConcat(transform_->GetMatrix(), m);  // the own transform first
    MappedSink mapped(sink, &m);
    WalkOwnOutline(mapped);
}

void ShapeFigure::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    // The own transform followed by the record's matrix.
    FixedMatrix m = transform_ ? transform_->GetMatrix() : kIdentityMatrix;
    FixedMatrix step = transform.matrix;
    MtxConcat(m, step);
    m = step;
    FixedPoint corners[4];
    const Object* parent = GetParent();
    const bool inPathText = parent && parent->IsKindOf(classid::kPathText);
    const bool axisAligned = MtxTransformRect(m, frame_.x0, frame_.y0, frame_.x1, frame_.y1, corners);
    if (!inPathText && axisAligned && !(m.flags & kMtxFloat)) {
        // The image is still an axis-aligned rectangle: the frame takes it,
        // the radii follow the change of each side, the transform goes.
        const FixedRect old = Normalized(frame_);
        const FixedRect mapped = Normalized(FixedRect{corners[0].x, corners[0].y, corners[2].x, corners[2].y});
        auto ratio = [](Fixed now, Fixed before) { return before > 0 ? FixedDiv(now, before) : kFixedOne; };
        ScaleExtras(ratio(mapped.x1 - mapped.x0, old.x1 - old.x0), ratio(mapped.y1 - mapped.y0, old.y1 - old.y0));
        frame_ = mapped;
        SetOwnTransform(nullptr);
    } else {
        SetOwnTransform(&m);
    }
    Figure::Transform(transform, part, flags);
}

Object* ShapeFigure::ConvertToPath(AssocCmd*) {
    std::unique_ptr<DBIF, void (*)(DBIF*)> dbif(DBIFCreate(GetDocContext()), DBIFDestroy);
    dbif->PenBegin(true);
    PenSink sink(*dbif);
    FixedMatrix own = transform_ ? transform_->GetMatrix() : kIdentityMatrix;
    MappedSink mapped(sink, &own);
    WalkOwnOutline(mapped);
    Element* composite = dbif->PenEnd();
    if (!composite || composite->GetCount() == 0)
        return nullptr;
    // The built path stays with the pen's container; the caller gets a copy.
    NewGuard<Path> path(static_cast<Path*>(composite->GetElem(0)->Clone()));
    path->SetParent(GetParent());
    path->SetEvenOdd(false);
    if (PropLst* list = GetAttrList()) {
        OPtr<PropLst> copy(static_cast<PropLst*>(list->Clone()));
        path->SetAttrList(copy.get());
    }
    return path.Hand();
}

// --- RectFigure

void RectFigure::SwapMembers(Object& other) {
    ShapeFigure::SwapMembers(other);
    auto& o = static_cast<RectFigure&>(other);
    std::swap(radiusX_, o.radiusX_);
    std::swap(radiusY_, o.radiusY_);
}

void RectFigure::SetRadii(Fixed rx, Fixed ry) {
    radiusX_ = rx;
    radiusY_ = ry;
    InvalidateBBox();
}

void RectFigure::ScaleExtras(Fixed sx, Fixed sy) {
    radiusX_ = FixedMul(radiusX_, sx);
    radiusY_ = FixedMul(radiusY_, sy);
}

void RectFigure::WalkOwnOutline(OutlineSink& sink) {
    const FixedRect r = frame_;
    // Negative radii count as 0; no radius passes half the side.
    const Fixed rx = std::clamp(radiusX_, 0, (r.x1 - r.x0) / 2);
    const Fixed ry = std::clamp(radiusY_, 0, (r.y1 - r.y0) / 2);
    if (rx == 0 || ry == 0) {
        sink.MoveTo(r.x0, r.y0);
        sink.LineTo(r.x1, r.y0);
        sink.LineTo(r.x1, r.y1);
        sink.LineTo(r.x0, r.y1);
        sink.ClosePath();
        return;
    }
    const Fixed kx = FixedMul(rx, kQuarterEllipse);
    const Fixed ky = FixedMul(ry, kQuarterEllipse);
    sink.MoveTo(r.x0 + rx, r.y0);
    sink.LineTo(r.x1 - rx, r.y0);
    sink.CurveTo(r.x1 - rx + kx, r.y0, r.x1, r.y0 + ry - ky, r.x1, r.y0 + ry);
    sink.LineTo(r.x1, r.y1 - ry);
    sink.CurveTo(r.x1, r.y1 - ry + ky, r.x1 - rx + kx, r.y1, r.x1 - rx, r.y1);
    sink.LineTo(r.x0 + rx, r.y1);
    sink.CurveTo(r.x0 + rx - kx, r.y1, r.x0, r.y1 - ry + ky, r.x0, r.y1 - ry);
    sink.LineTo(r.x0, r.y0 + ry);
    sink.CurveTo(r.x0, r.y0 + ry - ky, r.x0 + rx - kx, r.y0, r.x0 + rx, r.y0);
    sink.ClosePath();
}

int32_t RectFigure::GetIntProp(MName* name, int32_t index) {
    if (name == PropName(Prop::kRoundness))
        return radiusX_;
    return ShapeFigure::GetIntProp(name, index);
}

void RectFigure::SetIntProp(MName* name, int32_t index, int32_t value) {
    if (name == PropName(Prop::kRoundness)) {
        SetRadii(value, value);
        return;
    }
    ShapeFigure::SetIntProp(name, index, value);
}

// --- Oval

void Oval::WalkOwnOutline(OutlineSink& sink) {
    const FixedRect r = Normalized(frame_);
    const Fixed cx = r.x0 / 2 + r.x1 / 2;
    const Fixed cy = r.y0 / 2 + r.y1 / 2;
    const Fixed rx = r.x1 / 2 - r.x0 / 2;
    const Fixed ry = r.y1 / 2 - r.y0 / 2;
    const Fixed kx = FixedMul(rx, kQuarterEllipse);
    const Fixed ky = FixedMul(ry, kQuarterEllipse);
    sink.MoveTo(r.x0, cy);
    sink.CurveTo(r.x0, cy + ky, cx - kx, r.y1, cx, r.y1);
    sink.CurveTo(cx + kx, r.y1, r.x1, cy + ky, r.x1, cy);
    sink.CurveTo(r.x1, cy - ky, cx + kx, r.y0, cx, r.y0);
    sink.CurveTo(cx - kx, r.y0, r.x0, cy - ky, r.x0, cy);
    sink.ClosePath();
}

// --- Factories

namespace {

template <class T>
void SetupShape(T& shape, Object* fill, Object* stroke, const FixedRect& rect, Object* parent) {
    shape.Attach(parent, nullptr);
    if (fill)
        shape.SetAttr(PropKey(Key::kFill), fill);
    if (stroke)
        shape.SetAttr(PropKey(Key::kStroke), stroke);
    shape.SetFrame(rect);
}

}  // namespace

RectFigure* NewRectFigure(Object* fill, Object* stroke, Fixed radiusX, Fixed radiusY, const FixedRect& rect,
                          Object* parent) {
    return NewObjectWith<RectFigure>([&](RectFigure& r) {
        SetupShape(r, fill, stroke, rect, parent);
        r.SetRadii(radiusX, radiusY);
    });
}

Oval* NewOval(Object* fill, Object* stroke, const FixedRect& rect, Object* parent) {
    return NewObjectWith<Oval>([&](Oval& o) { SetupShape(o, fill, stroke, rect, parent); });
}

}  // namespace iw
