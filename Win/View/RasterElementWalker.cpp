#include "Win/View/RasterElementWalker.h"

#include <algorithm>
#include <new>
#include <cmath>

#include "Core/Db/ArrowPath.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/ContourFill.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Figure.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/Group.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/TempImage.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Path.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/GradientDrawing.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/RasterScan.h"
#include "text/composition/TextFormatter.h"
#include "text/TextInPath.h"
#include "platform/gfx.h"

namespace iw {

namespace rasterwalker_detail {

// The figure's outline through the port's matrix into the surface, curves
// in pieces of about two device pixels.
class SurfaceFeeder : public PortPathWalker {
public:
    explicit SurfaceFeeder(RasterSurface& surface) : surface_(surface) {}
    void MoveTo(Fixed x, Fixed y) override {
        last_ = Device(x, y);
        surface_.MoveTo(last_.x, last_.y);
    }
    void LineTo(Fixed x, Fixed y) override {
        last_ = Device(x, y);
        surface_.LineTo(last_.x, last_.y);
    }
    void CurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3) override {
        const RasterSurface::Point p0 = last_, p1 = Device(x1, y1), p2 = Device(x2, y2), p3 = Device(x3, y3);
        const double reach = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                             std::hypot(p3.x - p2.x, p3.y - p2.y);
        const int pieces = std::isfinite(reach) ? std::clamp(static_cast<int>(reach / 2.0), 1, 256) : 1;
        for (int i = 1; i <= pieces; ++i) {
            const double t = static_cast<double>(i) / pieces;
            const double u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            surface_.LineTo(a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y);
        }
        last_ = p3;
    }
    void ClosePath() override { surface_.ClosePath(); }

private:
    static RasterSurface::Point Device(Fixed x, Fixed y) {
        FixedPoint d;
        PortTransformPoint(x, y, d);
        return {FixedToDouble(d.x), FixedToDouble(d.y)};
    }
    RasterSurface& surface_;
    RasterSurface::Point last_{0, 0};
};

// A colour object as a colour word: its display RGB through the active
// lens effects of the mode.
uint32_t ColorWord(Object* color, int16_t mode, uint8_t opacity = 0xFF) {
    uint16_t rgb[3] = {0, 0, 0};
    if (auto* c = ObjectCast<Color6>(color)) {
        c->GetDrawRGB(rgb, mode);
        if (!c->IsRegistration())
            ApplyLensEffectsRGB(rgb, rgb, mode);
    }
    return RasterColorWord(static_cast<uint8_t>(rgb[0] >> 8), static_cast<uint8_t>(rgb[1] >> 8),
                           static_cast<uint8_t>(rgb[2] >> 8), opacity);
}

uint32_t PortColorWord() {
    const PortFrame* f = PortCurrentFrame();
    if (!f)
        return RasterColorWord(0, 0, 0);
    return RasterColorWord(static_cast<uint8_t>(f->color[0] >> 8), static_cast<uint8_t>(f->color[1] >> 8),
                           static_cast<uint8_t>(f->color[2] >> 8));
}

RasterSurface::Point Device(FixedPoint p) {
    FixedPoint d;
    PortTransformPoint(p.x, p.y, d);
    return {FixedToDouble(d.x), FixedToDouble(d.y)};
}

// A length of the user space in whole device units (at least 1).
int32_t DeviceWidth(Fixed width) {
    FixedPoint dx;
    FixedPoint dy;
    PortTransformDelta(width, 0, dx);
    PortTransformDelta(0, width, dy);
    const double a = std::hypot(FixedToDouble(dx.x), FixedToDouble(dx.y));
    const double b = std::hypot(FixedToDouble(dy.x), FixedToDouble(dy.y));
    const double w = std::sqrt(a * b);
    return std::isfinite(w) ? std::clamp(static_cast<int32_t>(std::lround(w)), 1, 4096) : 1;
}

// Lens overlays walked inside one another beyond this depth draw through
// the port (the lens's own nesting limits then apply).
constexpr int32_t kMaxLensDepth = 8;

bool SkippedStroke(Object* stroke) {
    return stroke && (stroke->IsKindOf(classid::kCustomProc) || stroke->IsKindOf(classid::kPSLine) ||
                      stroke->IsKindOf(classid::kPatternLine));
}

// The figure classes the walker paints on the surface itself.
bool WalkedClass(Element* e) {
    return e->IsKindOf(classid::kClipGroup) || e->IsKindOf(classid::kCompositePath) || e->IsKindOf(classid::kPath) ||
           e->IsKindOf(classid::kOval) || e->IsKindOf(classid::kRectFigure);
}

bool IsTextClass(Element* e) {
    return e->IsKindOf(classid::kTFOnPath) || e->IsKindOf(classid::kTextColumn) || e->IsKindOf(classid::kTextInPath);
}

// Pops what Walk pushed, also when an error travels through.
class StackEntry {
public:
    StackEntry(std::vector<Element*>& stack, Element* element, bool push) : stack_(stack), pushed_(push) {
        if (push)
            stack_.push_back(element);
    }
    ~StackEntry() {
        if (pushed_ && !stack_.empty())
            stack_.pop_back();
    }
    StackEntry(const StackEntry&) = delete;
    StackEntry& operator=(const StackEntry&) = delete;

private:
    std::vector<Element*>& stack_;
    bool pushed_;
};

struct WalkerState : RuntimeState {
    RasterPassStats last;
};
WalkerState& TheWalkerState() { return Runtime::Get().State<WalkerState>(); }

std::unique_ptr<RasterWalkerBase> MakeWalker(RasterSurface& surface) {
    return std::make_unique<RasterElementWalker>(surface);
}

// Declared before the port's saver of a drawing through the port, so that
// it ends after the saver has put the port's state back: that state is then
// applied to the canvas at once. The surface paints on the canvas's device
// directly, not through the port, so the clips of the open levels set for
// the drawing must not stay on the device for its next paint (they would
// cut off, for example, the clip path's stroke painted when its level
// closes).
struct PortStateBackOnCanvas {
    PortStateBackOnCanvas() = default;
    PortStateBackOnCanvas(const PortStateBackOnCanvas&) = delete;
    PortStateBackOnCanvas& operator=(const PortStateBackOnCanvas&) = delete;
    ~PortStateBackOnCanvas() {
        try {
            PortFocus(true);
        } catch (...) {
            // The drawing's own error is what the caller sees.
        }
    }
};

}  // namespace rasterwalker_detail

using namespace rasterwalker_detail;

void InstallRasterElementWalker() { SetRasterWalkerMaker(&MakeWalker); }

RasterPassStats LastRasterPassStats() { return TheWalkerState().last; }

bool RasterVisitFigure(DrawInfo& context, Element* element) {
    RasterSurface* surface = CurrentRasterSurface();
    auto* walker = surface ? dynamic_cast<RasterElementWalker*>(surface->Walker()) : nullptr;
    if (!walker || !element)
        return false;
    return walker->Walk(context, element, true);
}

// --- RasterElementWalker

bool RasterElementWalker::Walk(DrawInfo& context, Element* element, bool push) {
    if (!element)
        return true;
    if (push && elements_.empty()) {
        context_ = &context;
        elementFlags_ = element->GetFlags();
        ++walks_;
    }
    StackEntry entry(elements_, element, push);
    try {
        if (element->IsKindOf(classid::kClipGroup)) {
            WalkClipGroup(element);
        } else if (element->IsKindOf(classid::kCompositePath) || element->IsKindOf(classid::kPath)) {
            WalkShape(element);
        } else if (element->IsKindOf(classid::kImageImport)) {
            WalkImage(element);
        } else if (element->IsKindOf(classid::kOval) || element->IsKindOf(classid::kRectFigure)) {
            WalkConverted(element);
        } else if (IsTextClass(element)) {
            WalkText(element);
        } else {
            return false;
        }
    } catch (...) {
        flushAfterPaint_ = true;
        elementFlags_ = 0;
        textClip_ = false;
        textDrawing_ = false;
        if (push && elements_.size() == 1)
            shapes_.clear();
        throw;
    }
    return true;
}

void RasterElementWalker::TakeShapeState(Element* shape) {
    attrs_ = shape->GetAttrList();
    closed_ = shape->IsClosed();
    fillable_ = IsFillable(shape).fillable;
    evenOdd_ = shape->IsEvenOdd();
}

void RasterElementWalker::WalkShape(Element* shape) {
    TakeShapeState(shape);
    shapes_.push_back(shape);
    try {
        PaintCurrent();
    } catch (...) {
        shapes_.pop_back();
        throw;
    }
    shapes_.pop_back();
    if (!shapes_.empty())
        TakeShapeState(shapes_.back());
}

void RasterElementWalker::WalkConverted(Element* shape) {
    OPtr<Object> converted(shape->ConvertToPath(nullptr));
    auto* path = ObjectCast<Element>(converted.get());
    if (!path)
        return;
    WalkShape(path);
}

void RasterElementWalker::AddCurrentShape() {
    if (shapes_.empty())
        return;
    PortNewPath();
    if (CurrentRasterSurface() == surface_) {
        // The outline reaches the surface through the port's raster
        // variants, in device pixels.
        AddOutlineToRaster(shapes_.back());
    } else {
        shapes_.back()->AddOutlineToPort();
        SurfaceFeeder feeder(*surface_);
        PortWalkPath(feeder);
    }
    PortNewPath();
    surface_->evenOdd = evenOdd_;
    surface_->EndShape();
}

void RasterElementWalker::PaintCurrent() {
    if (shapes_.empty())
        return;
    Element* shape = shapes_.back();
    Object* strokeObj = nullptr;
    GetEffectiveAttrs(attrs_, nullptr, nullptr, &strokeObj);
    auto* fill = ObjectCast<Procedure>(shape->GetEffectiveFill());
    auto* stroke = ObjectCast<Procedure>(strokeObj);
    const int32_t mode = surface_->mode;
    if (elementFlags_ & kElemGuide) {
        // Outline drawing: a plain line of the port's width and colour in
        // place of any stroke, and no fill.
        surface_->stroke = RasterStrokeRecordWide{DeviceWidth(PortGetLineWidth()), PortColorWord()};
        surface_->FeedStroke();
        ++surface_->pathCounter;
        AddCurrentShape();
        if (!closed_)
            surface_->StrokePending();
    } else {
        if (fill && fillable_) {
            if (mode != kRasterModeClosing)
                PaintFill(fill);
        } else if (mode == kRasterModeCollecting) {
            PaintMask();
        }
        if (mode == kRasterModePlain || mode == kRasterModeClipped) {
            // Artwork pasted inside the shape shows through it, over the
            // fill and under the stroke, as the preview draws it.
            Object* contentsObj = nullptr;
            GetEffectiveAttrs(attrs_, &contentsObj, nullptr, nullptr);
            if (auto* contents = ObjectCast<Element>(contentsObj); contents && closed_)
                WalkContents(shape, contents);
        }
        if (stroke && mode != kRasterModeCollecting) {
            PaintStroke(stroke);
            LineParams params;
            stroke->GetLineParams(&params, true);
            if (!closed_ && !textDrawing_ && !shape->IsKindOf(classid::kCompositePath)) {
                PaintArrowhead(ObjectCast<Element>(params.startArrow), fill, stroke, true);
                PaintArrowhead(ObjectCast<Element>(params.endArrow), fill, stroke, false);
            }
        }
    }
    if (flushAfterPaint_ && surface_->mode == kRasterModePlain)
        surface_->Flush();
}

void RasterElementWalker::PaintSolid(uint32_t color) {
    surface_->paint = RasterPaintRecord{};
    surface_->paint.kind = kRasterPaintSolid;
    surface_->paint.color = color;
    surface_->FeedPaint();
    ++surface_->pathCounter;
    AddCurrentShape();
    if (!closed_)
        surface_->PaintPending();
}

void RasterElementWalker::PaintMask() { PaintSolid(kRasterMaskColor); }

void RasterElementWalker::PaintFill(Procedure* fill) {
    const int16_t drawMode = context_ ? context_->drawMode : kDrawWeb;
    Element* shape = shapes_.back();
    const bool collecting = surface_->mode == kRasterModeCollecting;
    if (auto* basic = ObjectCast<BasicFill>(fill)) {
        PaintSolid(ColorWord(basic->GetColor(), drawMode));
        return;
    }
    if (auto* contour = ObjectCast<ContourFill>(fill)) {
        // Bands that follow the outline: the fill's pieces (a clip group of
        // the outline, the base shape and the band copies) walked as a clip
        // group outside a clip definition, a mask inside one.
        if (collecting) {
            PaintMask();
            return;
        }
        OPtr<Element> pieces(
            contour->BuildContours(shape, HighQualityGradients(), false, false, false, nullptr, false));
        if (!pieces)
            return;
        pieces->Release();  // BuildContours retained it for the caller
        WalkExpanded(pieces.get());
        return;
    }
    if (auto* gradient = dynamic_cast<GradientFill*>(fill)) {
        const bool radial = ObjectCast<RadialFill>(fill) != nullptr;
        RasterPaintRecord record;
        record.kind = radial ? kRasterPaintRadial : kRasterPaintLinear;
        MultiColorList* list = gradient->ManyStopCount() > 0 ? gradient->GetList() : nullptr;
        if (list) {
            const int16_t n = list->GetCount();
            for (int16_t i = 0; i < n; ++i) {
                // Radial lists run from the outer edge inwards; the surface's
                // radial positions run from the centre out.
                const int16_t at = radial ? static_cast<int16_t>(n - 1 - i) : i;
                const int64_t p = std::clamp<int64_t>(list->GetPosition(at), 0, kFixedOne);
                const int64_t byte = radial ? (0xFF0000 - p * 255) >> 16 : (p * 255) >> 16;
                record.stops.push_back(
                    RasterStop{ColorWord(list->GetColor(at), drawMode), static_cast<uint8_t>(std::clamp<int64_t>(byte, 0, 255))});
            }
        } else if (radial) {
            record.stops = {RasterStop{ColorWord(gradient->GetColor2(), drawMode), 0},
                            RasterStop{ColorWord(gradient->GetColor(), drawMode), 255}};
        } else {
            record.stops = {RasterStop{ColorWord(gradient->GetColor(), drawMode), 0},
                            RasterStop{ColorWord(gradient->GetColor2(), drawMode), 255}};
        }
        record.color = record.stops.front().color;
        if (auto* r = ObjectCast<RadialFill>(fill)) {
            FixedPoint centre{0, 0};
            Fixed radius = 0;
            r->GetCenterAndRadius(shape, &centre, &radius, nullptr);
            const RasterSurface::Point c = Device(centre);
            const RasterSurface::Point edge = Device(FixedPoint{centre.x + radius, centre.y});
            const RasterSurface::Point edgeY = Device(FixedPoint{centre.x, centre.y + radius});
            record.geometry.x0 = c.x;
            record.geometry.y0 = c.y;
            record.geometry.radius =
                std::max(std::hypot(edge.x - c.x, edge.y - c.y), std::hypot(edgeY.x - c.x, edgeY.y - c.y));
        } else if (auto* t = ObjectCast<TaperedFill>(fill)) {
            // The outline's bounds in the gradient's frame: position 0 along
            // its left side, 255 along its right, turned by the angle about
            // the centre of the bounds.
            const Fixed angle = t->GetAngle();
            FixedPoint c{0, 0};
            const FixedRect box = TaperedFill::RotatedBounds(shape, -angle, &c);
            FixedMatrix rotate;
            MtxSetRotate(rotate, angle);
            const Fixed midY = static_cast<Fixed>((int64_t{box.y0} + box.y1) / 2);
            auto turned = [&](Fixed x) {
                const FixedPoint offset = MtxTransformPoint(rotate, x - c.x, midY - c.y);
                return FixedPoint{c.x + offset.x, c.y + offset.y};
            };
            const FixedPoint a = turned(box.x0);
            const FixedPoint b = turned(box.x1);
            const RasterSurface::Point da = Device(a);
            const RasterSurface::Point db = Device(b);
            record.geometry = RasterGradientGeometry{da.x, da.y, db.x, db.y, 0};
        }
        surface_->paint = std::move(record);
        surface_->FeedPaint();
        ++surface_->pathCounter;
        AddCurrentShape();
        if (!closed_)
            surface_->PaintPending();
        return;
    }
    if (auto* lens = ObjectCast<LensFill>(fill)) {
        int16_t type = 0;
        Object* color = nullptr;
        Fixed amount = 0;
        FixedPoint centre{0, 0};
        uint16_t flags = 0;
        lens->GetParams(&type, &color, &amount, &centre, &flags);
        if ((type == 0 || type == 2 || type == 3) && (flags & 0x7) == 0) {
            // One colour at the lens's opacity: amount is a 16.16 percentage,
            // so 100 % is 255 and 50 % is 127.
            const int64_t fraction = int64_t{amount} / 100;
            const auto opacity = static_cast<uint8_t>(std::clamp<int64_t>((fraction - 1) >> 8, 0, 255));
            uint32_t word = 0;
            if (type == 0)
                word = ColorWord(color, drawMode, opacity);
            else if (type == 2)
                word = RasterColorWord(255, 255, 255, opacity);
            else
                word = RasterColorWord(0, 0, 0, opacity);
            PaintSolid(collecting ? kRasterMaskColor : word);
            return;
        }
        if (collecting) {
            PaintMask();
            return;
        }
        // Any other lens: the fill builds the element that shows the lens
        // effect over the element being drawn (a copy with the paper seen
        // through the lens as its fill and what lies under the lens as its
        // contents). Its fill, already through the lens, is walked as it is;
        // its contents are walked inside the shape with the lens's effect
        // active, so that their colours pass through it as in the preview.
        // The copy carries no stroke: the element's own is painted next.
        Element* under = elements_.empty() ? shape : elements_.back();
        if (lensDepth_ >= kMaxLensDepth) {
            FillThroughPort(fill);
            return;
        }
        OPtr<Element> shown(lens->Expand(under, nullptr, 0, false));
        if (!shown)
            return;
        MName* contentsKey = PropKey(Key::kContents);
        OPtr<Element> contents(ObjectCast<Element>(shown->GetAttr(contentsKey)));
        shown->RemoveAttr(contentsKey);
        shown->RemoveAttr(PropKey(Key::kStroke));
        ++lensDepth_;
        try {
            WalkExpanded(shown.get());
            if (contents && lens->PushEffect(under, drawMode)) {
                try {
                    WalkContents(shape, contents.get());
                } catch (...) {
                    PopLensEffect();
                    throw;
                }
                PopLensEffect();
            }
        } catch (...) {
            --lensDepth_;
            throw;
        }
        --lensDepth_;
        return;
    }
    if (collecting)
        PaintMask();
    else
        FillThroughPort(fill);
}

void RasterElementWalker::PaintStroke(Procedure* stroke) {
    if (SkippedStroke(stroke))
        return;
    if (stroke->IsKindOf(classid::kBrushStroke)) {
        WalkBrushStroke(stroke);
        return;
    }
    LineParams params;
    stroke->GetLineParams(&params, true);
    const int16_t drawMode = context_ ? context_->drawMode : kDrawWeb;
    surface_->stroke = RasterStrokeRecordWide{DeviceWidth(params.width), ColorWord(params.color, drawMode)};
    surface_->FeedStroke();
    ++surface_->pathCounter;
    AddCurrentShape();
    if (!closed_)
        surface_->StrokePending();
}

void RasterElementWalker::PaintArrowhead(Element* arrowElement, Procedure* fill, Procedure* stroke, bool atStart) {
    auto* arrow = ObjectCast<ArrowPath>(arrowElement);
    if (!arrow || shapes_.empty())
        return;
    Element* figure = shapes_.back();
    FixedMatrix placement = kIdentityMatrix;
    arrow->PlaceAtEnd(figure, atStart, &placement, atStart);
    PortSaver saver;
    PortConcat(placement);
    const uint16_t flags = arrow->GetArrowFlags();
    const bool savedClosed = closed_;
    const bool savedEvenOdd = evenOdd_;
    closed_ = arrow->IsClosed();
    evenOdd_ = arrow->IsEvenOdd();
    shapes_.push_back(arrow);
    try {
        const int16_t drawMode = context_ ? context_->drawMode : kDrawWeb;
        if (flags & kArrowFill) {
            // The head takes the figure's solid fill, else the stroke colour.
            LineParams params;
            stroke->GetLineParams(&params, true);
            auto* basic = ObjectCast<BasicFill>(fill);
            PaintSolid(ColorWord(basic ? basic->GetColor() : params.color, drawMode));
        }
        if ((flags & kArrowStroke) && !SkippedStroke(stroke)) {
            LineParams params;
            stroke->GetLineParams(&params, true);
            // The pen is not scaled by the placement.
            FixedMatrix inverse;
            MtxInvert(placement, inverse);
            surface_->stroke = RasterStrokeRecordWide{DeviceWidth(params.width), ColorWord(params.color, drawMode)};
            {
                PortSaver unscaled;
                PortConcat(inverse);
                surface_->stroke.width = DeviceWidth(params.width);
            }
            surface_->FeedStroke();
            ++surface_->pathCounter;
            AddCurrentShape();
            if (!closed_)
                surface_->StrokePending();
        }
    } catch (...) {
        shapes_.pop_back();
        closed_ = savedClosed;
        evenOdd_ = savedEvenOdd;
        throw;
    }
    shapes_.pop_back();
    closed_ = savedClosed;
    evenOdd_ = savedEvenOdd;
}

void RasterElementWalker::DrawClipElement(Element* clip) {
    if (IsTextClass(clip)) {
        WalkText(clip);
        return;
    }
    if (!Walk(*context_, clip, false))
        WalkShape(clip);  // any other figure: its outline
}

void RasterElementWalker::DrawMember(Element* member) {
    if (!member || member->IsHidden())
        return;
    if (member->IsKindOf(classid::kImageImport)) {
        WalkImage(member);
        return;
    }
    if (IsTextClass(member)) {
        WalkText(member);
        return;
    }
    // Its own drawing: the figures within come back through the dispatcher
    // (and are clipped by the surface's levels). A member of a class the
    // walker does not paint may draw through the port directly: the port is
    // clipped to the same outlines for it, over what was painted before it.
    if (WalkedClass(member)) {
        member->Draw(*context_);
        return;
    }
    surface_->Flush();
    const PortStateBackOnCanvas back;
    PortSaver saver;
    ClipPortToOpenLevels();
    member->Draw(*context_);
}

void RasterElementWalker::WalkClipGroup(Element* group) {
    Element* clip = group->GetCount() > 0 ? group->GetElem(0) : nullptr;
    if (!clip || !context_)
        return;
    if (clip->GetClassId() == classid::kTextColumn) {
        WalkTextColumnClip(group, clip);
        return;
    }
    const int32_t modeBefore = surface_->mode;
    flushAfterPaint_ = false;
    const bool clipText = clip->IsKindOf(classid::kTextInPath) || clip->IsKindOf(classid::kTFOnPath);
    if (clipText)
        textClip_ = true;
    DrawClipElement(clip);
    bool useLevel = true;
    if (surface_->imageClipSwitch && context_->target) {
        for (int16_t i = 0; i < group->GetCount() && useLevel; ++i)
            if (group->GetElem(i) == context_->target)
                useLevel = false;
    }
    auto restore = [&] {
        textClip_ = false;
        surface_->mode = modeBefore;
        flushAfterPaint_ = !noFlush_;
    };
    // Set while the group's level is open on the surface (from BeginClip
    // to CloseClip), so that an error anywhere in between closes it.
    bool levelOpen = false;
    try {
        if (useLevel) {
            surface_->BeginClip();
            levelOpen = true;
            DrawClipElement(clip);
            surface_->EndClipPath();
            clipElements_.push_back(clip);
        }
        for (int16_t i = 1; i < group->GetCount(); ++i)
            DrawMember(group->GetElem(i));
        if (useLevel) {
            clipElements_.pop_back();
            surface_->CloseClip();
            levelOpen = false;
            DrawClipElement(clip);
            surface_->ResetMode();
        }
    } catch (...) {
        if (!clipElements_.empty() && clipElements_.back() == clip)
            clipElements_.pop_back();
        if (levelOpen)
            surface_->CloseClip();
        restore();
        throw;
    }
    restore();
    if (flushAfterPaint_ && surface_->mode == kRasterModePlain)
        surface_->Flush();
}

bool RasterElementWalker::ComposeImageSmoothly(Element* image) {
    if (!surface_->AntiAliased() || !context_)
        return false;
    auto* placed = static_cast<ImageImport*>(image);
    FixedMatrix placement = kIdentityMatrix;
    FixedRect rect{};
    placed->GetRect(&placement, &rect);
    const FixedPoint corners[4] = {MtxTransformPoint(placement, rect.x0, rect.y0),
                                   MtxTransformPoint(placement, rect.x1, rect.y0),
                                   MtxTransformPoint(placement, rect.x1, rect.y1),
                                   MtxTransformPoint(placement, rect.x0, rect.y1)};
    RasterSurface::Point quad[4];
    for (int i = 0; i < 4; ++i)
        quad[i] = Device(corners[i]);
    surface_->Flush();
    // The engine draws the image into two snapshots of its box, one on
    // black and one on white: where they differ the image lets the ground
    // through, which gives each pixel's alpha (255 less the difference) and
    // its premultiplied colour (the pixel on black).
    FixedRect box{};
    image->GetBBoxXformed(false, nullptr, &box);
    const Fixed margin = 2 * std::max<Fixed>(context_->pixelSize, 1);
    box = FixedRect{box.x0 - margin, box.y0 - margin, box.x1 + margin, box.y1 + margin};
    {
        // Only the part on the canvas: a large image seen close up would
        // otherwise make snapshots far larger than the view.
        FixedPoint a, b;
        PortInverseTransformPoint(0, 0, a);
        PortInverseTransformPoint(surface_->Width() * kFixedOne, surface_->Height() * kFixedOne, b);
        const FixedRect canvas{std::min(a.x, b.x) - margin, std::min(a.y, b.y) - margin, std::max(a.x, b.x) + margin,
                               std::max(a.y, b.y) + margin};
        box = FixedRect{std::max(box.x0, canvas.x0), std::max(box.y0, canvas.y0), std::min(box.x1, canvas.x1),
                        std::min(box.y1, canvas.y1)};
        if (box.x0 >= box.x1 || box.y0 >= box.y1)
            return true;  // nothing of it on the canvas
    }
    OPtr<TempImage> shots[2];
    {
        const PortStateBackOnCanvas back;
        PortSaver saver;
        for (int k = 0; k < 2; ++k) {
            shots[k] = NewTempImage(nullptr, box, false, 0);
            if (!shots[k] || !shots[k]->GetCanvas() || shots[k]->GetCanvas()->GetBitmap().empty())
                return false;
            plat::DC* dc = shots[k]->GetCanvas()->GetHDC();
            const plat::Rect& r = shots[k]->GetDeviceRect();
            if (!dc)
                return false;
            dc->fillRect(plat::Rect{0, 0, r.right - r.left, r.bottom - r.top},
                         plat::Brush::solid(k == 0 ? plat::rgb(0, 0, 0) : plat::rgb(255, 255, 255)));
            shots[k]->BeginDrawing();
            DrawInfo local = *context_;
            local.fastVisitor = nullptr;
            try {
                image->Draw(local);
            } catch (...) {
                shots[k]->EndDrawing();
                throw;
            }
            shots[k]->EndDrawing();
            context_->drawnCount = local.drawnCount;
        }
    }
    const plat::Bitmap& black = shots[0]->GetCanvas()->GetBitmap();
    const plat::Bitmap& white = shots[1]->GetCanvas()->GetBitmap();
    const plat::Rect area = shots[0]->GetDeviceRect();
    const int32_t w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0 || black.width() < w || black.height() < h || white.width() < w || white.height() < h)
        return false;
    BitmapSource source;
    source.depth = 5;
    source.width = w;
    source.height = h;
    source.rowBytes = w * 4;
    try {
        source.pixels.assign(static_cast<size_t>(source.rowBytes) * static_cast<size_t>(h), 0);
    } catch (const std::bad_alloc&) {
        return false;  // drawn through the port instead
    }
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* out = source.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(source.rowBytes);
        for (int32_t x = 0; x < w; ++x) {
            const plat::Color b = black.pixel(x, y), v = white.pixel(x, y);
            const int32_t onBlack[3] = {plat::blueOf(b), plat::greenOf(b), plat::redOf(b)};
            const int32_t onWhite[3] = {plat::blueOf(v), plat::greenOf(v), plat::redOf(v)};
            int32_t through = 0;
            for (int c = 0; c < 3; ++c)
                through += std::max(0, onWhite[c] - onBlack[c]);
            const int32_t alpha = std::clamp(255 - (through + 1) / 3, 0, 255);
            for (int c = 0; c < 3; ++c)
                out[4 * x + c] = static_cast<uint8_t>(std::min(alpha, onBlack[c]));
            out[4 * x + 3] = static_cast<uint8_t>(alpha);
        }
    }
    // The engine fills the pixels whose centres lie in the image; the smooth
    // edge also covers part of the ring outside them, which takes the
    // colour of its drawn neighbour.
    const std::vector<uint8_t> drawn = source.pixels;
    auto at = [&](int32_t x, int32_t y) { return drawn.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 4; };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (at(x, y)[3] != 0)
                continue;
            const int32_t near[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : near)
                if (n[0] >= 0 && n[1] >= 0 && n[0] < w && n[1] < h && at(n[0], n[1])[3] == 255) {
                    std::copy(at(n[0], n[1]), at(n[0], n[1]) + 4,
                              source.pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 4);
                    break;
                }
        }
    for (size_t i = 3; i < source.pixels.size(); i += 4)
        source.hasAlpha = source.hasAlpha || source.pixels[i] != 255;
    return surface_->ComposeImage(source, quad, area.left, area.top);
}

void RasterElementWalker::WalkImage(Element* image) {
    const bool inClip = surface_->mode == kRasterModeClipped;
    const bool ownLevel = inClip && ((image->GetFlags() & 0x60) != 0 || surface_->imageClipSwitch);
    if (!ownLevel) {
        if (!ComposeImageSmoothly(image))
            DrawThroughPort(image);
        return;
    }
    const int32_t modeBefore = surface_->mode;
    surface_->BeginClip();
    {
        // The placed image's rectangle as a closed four-sided path in mask
        // paint.
        FixedRect box;
        image->GetBBoxXformed(false, nullptr, &box);
        const RasterSurface::Point corners[4] = {Device({box.x0, box.y0}), Device({box.x1, box.y0}),
                                                 Device({box.x1, box.y1}), Device({box.x0, box.y1})};
        surface_->paint = RasterPaintRecord{kRasterPaintSolid, kRasterMaskColor, {}, {}};
        surface_->FeedPaint();
        ++surface_->pathCounter;
        surface_->MoveTo(corners[0].x, corners[0].y);
        for (int i = 1; i < 4; ++i)
            surface_->LineTo(corners[i].x, corners[i].y);
        surface_->ClosePath();
        surface_->evenOdd = false;
        surface_->EndShape();
    }
    surface_->EndClipPath();
    try {
        if (!ComposeImageSmoothly(image))
            DrawThroughPort(image);
    } catch (...) {
        surface_->CloseClip();
        surface_->mode = modeBefore;
        throw;
    }
    surface_->CloseClip();
    surface_->mode = modeBefore;
}

void RasterElementWalker::WalkTextColumnClip(Element* group, Element* column) {
    // The column is drawn, then shapes a clip level of its own outline, the
    // contents show inside it, and the column's text goes on top.
    const int32_t modeBefore = surface_->mode;
    const bool flushBefore = flushAfterPaint_;
    flushAfterPaint_ = false;
    bool levelOpen = false;
    try {
        WalkText(column);
        surface_->BeginClip();
        levelOpen = true;
        WalkText(column);
        surface_->EndClipPath();
        clipElements_.push_back(column);
        for (int16_t i = 1; i < group->GetCount(); ++i)
            DrawMember(group->GetElem(i));
    } catch (...) {
        if (!clipElements_.empty() && clipElements_.back() == column)
            clipElements_.pop_back();
        if (levelOpen)
            surface_->CloseClip();
        surface_->mode = modeBefore;
        flushAfterPaint_ = flushBefore;
        throw;
    }
    clipElements_.pop_back();
    surface_->CloseClip();
    surface_->ResetMode();
    surface_->mode = modeBefore;
    flushAfterPaint_ = !noFlush_;
    WalkText(column);
    if (flushAfterPaint_ && surface_->mode == kRasterModePlain)
        surface_->Flush();
}

void RasterElementWalker::WalkContents(Element* shape, Element* contents) {
    ContentsEntry entry(ContentsWalk::kDraw, contents);
    if (!entry.Entered())
        return;  // contents met again inside themselves are left out
    const int32_t modeBefore = surface_->mode;
    const bool flushBefore = flushAfterPaint_;
    flushAfterPaint_ = false;
    bool levelOpen = false;
    auto close = [&] {
        if (!clipElements_.empty() && clipElements_.back() == shape)
            clipElements_.pop_back();
        if (levelOpen)
            surface_->CloseClip();
        surface_->mode = modeBefore;
        flushAfterPaint_ = flushBefore;
        TakeShapeState(shape);
    };
    try {
        surface_->BeginClip();
        levelOpen = true;
        PaintMask();
        surface_->EndClipPath();
        clipElements_.push_back(shape);
        if (contents->IsKindOf(classid::kClipGroup) ||
            (contents->IsKindOf(classid::kElemList) && contents != shape && contents->GetCount() > 0 &&
             contents->GetElem(0) == shape)) {
            // The members after the clipping path.
            for (int16_t i = 1; i < contents->GetCount(); ++i)
                DrawMember(contents->GetElem(i));
        } else {
            DrawMember(contents);
        }
    } catch (...) {
        close();
        throw;
    }
    close();
}

void RasterElementWalker::WalkExpanded(Element* shown) {
    // An element made for this drawing only (a fill's pieces, a lens's
    // overlay): walked like the document's own, or drawn by itself when the
    // walker leaves its class to its own drawing.
    if (!context_ || !shown)
        return;
    if (!Walk(*context_, shown, true))
        DrawMember(shown);
    if (!shapes_.empty())
        TakeShapeState(shapes_.back());
}

void RasterElementWalker::WalkBrushStroke(Procedure* stroke) {
    // The brush's artwork along the element being drawn: its figures come
    // back through the dispatcher to this walker, in their order.
    Element* under = elements_.empty() ? shapes_.back() : elements_.back();
    if (!context_ || !under)
        return;
    surface_->Flush();
    FigureShape shape;
    shape.element = under;
    shape.evenOdd = evenOdd_;
    stroke->Draw(*context_, shape);
    if (!shapes_.empty())
        TakeShapeState(shapes_.back());
}

void RasterElementWalker::DrawTextBox(Element* text) {
    // The text's background box (the text's fill and stroke) as a
    // rectangle of its frame under the block's matrix; while a clip is
    // collected the box shapes it even without paint.
    auto* block = AsTextFormatter(text);
    if (!block)
        return;
    Object* fill = GetTagObject(text, tag::kFill);
    Object* stroke = GetTagObject(text, tag::kStroke);
    if (!fill && !stroke && surface_->mode != kRasterModeCollecting)
        return;
    OPtr<Path> box(NewRectPath(block->Frame()));
    if (!box)
        return;
    if (fill)
        box->SetAttr(PropKey(Key::kFill), fill);
    if (stroke)
        box->SetAttr(PropKey(Key::kStroke), stroke);
    PortSaver saver;
    PortConcat(block->BlockMatrix());
    WalkShape(box.get());
}

void RasterElementWalker::WalkText(Element* text) {
    if (!context_)
        return;
    const bool clipText = textClip_ || surface_->mode == kRasterModeCollecting;
    if (!textDrawing_) {
        const bool saved = textDrawing_;
        textDrawing_ = true;
        try {
            Element* effect = ObjectCast<Element>(GetTagObject(text, tag::kTextPath));
            if (effect && (GetTagBool(text, tag::kTextOnPathSwitch) || surface_->mode == kRasterModeCollecting)) {
                // The path the text shows, under the text's matrix.
                PortSaver saver;
                if (auto* block = AsTextFormatter(text))
                    PortConcat(block->BlockMatrix());
                if (!Walk(*context_, effect, true))
                    DrawMember(effect);
            } else if (!effect) {
                DrawTextBox(text);
            }
        } catch (...) {
            textDrawing_ = saved;
            throw;
        }
        textDrawing_ = saved;
    }
    if (clipText) {
        // As a clip: the text's outline shapes the level.
        if (surface_->mode == kRasterModeCollecting) {
            const bool savedClosed = closed_;
            closed_ = true;
            shapes_.push_back(text);
            evenOdd_ = false;
            try {
                PaintMask();
            } catch (...) {
                shapes_.pop_back();
                closed_ = savedClosed;
                throw;
            }
            shapes_.pop_back();
            closed_ = savedClosed;
        }
        if (surface_->mode != kRasterModePlain)
            return;
    }
    const bool saved = textDrawing_;
    textDrawing_ = true;
    try {
        DrawThroughPort(text);
    } catch (...) {
        textDrawing_ = saved;
        throw;
    }
    textDrawing_ = saved;
}

void RasterElementWalker::ClipPortToOpenLevels() {
    for (Element* clip : clipElements_) {
        PortNewPath();
        clip->AddOutlineToPort();
        if (clip->IsEvenOdd())
            PortEoClip();
        else
            PortClip();
        PortNewPath();
    }
}

void RasterElementWalker::DrawThroughPort(Element* element) {
    surface_->Flush();
    const PortStateBackOnCanvas back;
    PortSaver saver;
    ClipPortToOpenLevels();
    DrawInfo local = *context_;
    local.fastVisitor = nullptr;  // its figures are drawn by the port, in order
    element->Draw(local);
    context_->drawnCount = local.drawnCount;
}

void RasterElementWalker::FillThroughPort(Procedure* fill) {
    surface_->Flush();
    const PortStateBackOnCanvas back;
    PortSaver saver;
    ClipPortToOpenLevels();
    FigureShape shape;
    shape.element = shapes_.back();
    shape.evenOdd = evenOdd_;
    PortNewPath();
    shape.element->AddOutlineToPort();
    if (!closed_)
        PortClosePath();
    DrawInfo local = *context_;
    local.fastVisitor = nullptr;
    fill->Draw(local, shape);
    PortNewPath();
}

void RasterElementWalker::StrokeThroughPort(Procedure* stroke) {
    surface_->Flush();
    const PortStateBackOnCanvas back;
    PortSaver saver;
    ClipPortToOpenLevels();
    FigureShape shape;
    shape.element = shapes_.back();
    shape.evenOdd = evenOdd_;
    PortNewPath();
    shape.element->AddOutlineToPort();
    DrawInfo local = *context_;
    local.fastVisitor = nullptr;
    stroke->Draw(local, shape);
    PortNewPath();
}

// --- RasterWebPass

RasterWebPass::RasterWebPass(DrawInfo& info) {
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!dc)
        return;
    plat::Rect clip;
    dc->clipBox(clip);
    InstallRasterElementWalker();
    surface_ = std::make_unique<RasterSurface>(dc, std::max(0, clip.right), std::max(0, clip.bottom));
    // The view's anti-aliased display mode: figures compose through the
    // 4 x 4 supersampled renderer.
    surface_->SetAntiAliased(true);
    previous_ = CurrentRasterSurface();
    SetCurrentRasterSurface(surface_.get());
    info.fastVisitor = &RasterVisitFigure;
}

RasterWebPass::~RasterWebPass() {
    if (!surface_)
        return;
    try {
        Finish();
    } catch (...) {
        // Nothing may escape a destructor; the pass ends either way.
    }
    RasterPassStats& stats = TheWalkerState().last;
    stats = RasterPassStats{};
    if (auto* walker = dynamic_cast<RasterElementWalker*>(surface_->Walker()))
        stats.walks = walker->Walks();
    stats.shapesPainted = surface_->ShapesPainted();
    stats.clipLevelsOpened = surface_->ClipLevelsOpened();
    SetCurrentRasterSurface(previous_);
}

void RasterWebPass::LimitTo(const FixedRect* rects, int32_t count) {
    if (surface_)
        surface_->LimitComposeTo(rects, count);
}

void RasterWebPass::Finish() {
    if (surface_)
        surface_->Flush();
}

}  // namespace iw
