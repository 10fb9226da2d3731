// Arrowheads and generated artwork for plug-ins: the outline of an
// arrowhead placed at a path's end walked through the plug-in's callbacks
// (IPexIw60Callback slot 25, IPexIw80Callback slot 4), new arrowheads and
// their line parameters (IPexIw80Callback 12 to 14), and the plain elements
// a blend or a fill stands for (IPexIw60Callback 23 and 24).
//
// Arrowheads reach plug-ins in two forms: element handles (the walks) and
// the arrowhead object itself (new, parameters, copy). An arrowhead object
// is used only after it is checked to be a live ArrowPath; where a path
// operation of the interface needs it, a handle is made for it first.

#include <cstdint>
#include <cstring>

#include "Core/Db/ArrowPath.h"
#include "Core/Db/Block.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "text/composition/TextFormatter.h"

namespace iw {

namespace callbackarrows_detail {

// The shape of a text on a path (its path element).
constexpr TagId kTextShapeTag = 5073;

Element* Resolve(::ElemHandle h, const char* name) {
    return ObjectCast<Element>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), name, kCbkRead));
}

::ElemHandle HandleOf(Object* element) {
    return reinterpret_cast<::ElemHandle>(GetElemHandle(element, false));
}

// The arrowhead object a plug-in passed: null is refused quietly, anything
// but a live arrowhead with "<name>: invalid arrow".
ArrowPath* CheckArrow(const void* value, const char* name) {
    if (!value)
        return nullptr;
    if (!IsValidObject(value) || !static_cast<const Object*>(value)->IsKindOf(classid::kArrowPath)) {
        CbkDebugPrint("%s: invalid arrow\n", name);
        return nullptr;
    }
    return static_cast<ArrowPath*>(static_cast<Object*>(const_cast<void*>(value)));
}

// An arrowhead a plug-in may change: one made during this call. Arrowheads
// of strokes are shared by every stroke that uses them, across documents,
// and are never changed in place.
ArrowPath* CheckNewArrow(const void* value, const char* name) {
    ArrowPath* arrow = CheckArrow(value, name);
    if (arrow && !CbkIsKept(arrow)) {
        CbkDebugPrint("%s: invalid arrow\n", name);
        return nullptr;
    }
    return arrow;
}

// The plug-in's own callback interface of the application object, released
// on every way out.
class Callback {
public:
    template <class I>
    explicit Callback(I* self) {
        void* made = nullptr;
        if (self && self->vtbl->QueryInterface(self, &PexIID_IPexIwCallback, &made) == 0)
            cb_ = static_cast<::IPexIwCallback*>(made);
    }
    ~Callback() {
        if (cb_)
            cb_->vtbl->Release(cb_);
    }
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;
    ::IPexIwCallback* operator->() const { return cb_; }
    ::IPexIwCallback* get() const { return cb_; }

private:
    ::IPexIwCallback* cb_ = nullptr;
};

struct LineParams {
    uint8_t cap = 0, join = 0;
    Fixed miter = 0;
    uint16_t flags = 0;
    int32_t Fill() const { return flags & kArrowFill ? 1 : 0; }
    int32_t Stroke() const { return flags & kArrowStroke ? 1 : 0; }
};

// Steps 1 to 5 of both walks: the arrowhead, its line parameters and the
// matrix that places it at the figure's start or end. False when either
// handle does not resolve.
bool Place(::ElemHandle arrowHandle, ::ElemHandle figureHandle, int32_t atStart, ArrowPath** arrow,
           Element** figure, LineParams* params, FixedMatrix* placement) {
    *arrow = ObjectCast<ArrowPath>(Resolve(arrowHandle, "IWIArrowPathForAll:Arrow"));
    if (!*arrow)
        return false;
    *figure = Resolve(figureHandle, "IWIArrowPathForAll:Figure");
    if (!*figure)
        return false;
    (*arrow)->AccessLineParams(&params->cap, &params->join, &params->miter, &params->flags, true);
    const bool onePoint = atStart != 0 && (*figure)->GetPointCount() == 1;
    *placement = kIdentityMatrix;
    (*arrow)->PlaceAtEnd(*figure, atStart != 0, placement, onePoint);
    return true;
}

int32_t Walk(::IPexIwCallback* cb, ::ElemHandle arrowHandle, const FixedMatrix& placement, void* user,
             PexPathMoveToProc moveTo, PexPathLineToProc lineTo, PexPathCurveToProc curveTo,
             PexPathCloseProc closePath) {
    PexFixedMatrix m;
    static_assert(sizeof m == sizeof placement);
    std::memcpy(&m, &placement, sizeof m);
    return cb->vtbl->IWIElemPathForAll(cb, arrowHandle, &m, user, moveTo, lineTo, curveTo, closePath);
}

int32_t ArrowPathForAll(::IPexIw60Callback* self, ::ElemHandle arrowHandle, ::ElemHandle figureHandle,
                        int32_t atStart, void* user, PexPathMoveToProc moveTo, PexPathLineToProc lineTo,
                        PexPathCurveToProc curveTo, PexPathCloseProc closePath, PexArrowParamsProc params) {
    Callback cb(self);
    if (!cb.get())
        return 0;
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        ArrowPath* arrow = nullptr;
        Element* figure = nullptr;
        LineParams p;
        FixedMatrix placement;
        if (!Place(arrowHandle, figureHandle, atStart, &arrow, &figure, &p, &placement))
            return 0;
        Walk(cb.get(), arrowHandle, placement, user, moveTo, lineTo, curveTo, closePath);
        if (params)
            params(p.Fill(), p.Stroke(), p.miter, p.cap, p.join, user);
        return 1;
    });
}

int32_t ArrowPathForAllEx(::IPexIw80Callback* self, ::ElemHandle arrowHandle, ::ElemHandle figureHandle,
                          int32_t atStart, void* user, PexPathMoveToProc moveTo, PexPathLineToProc lineTo,
                          PexPathCurveToProc curveTo, PexPathCloseProc closePath, PexArrowParamsProc begin,
                          PexArrowEndProc end) {
    Callback cb(self);
    if (!cb.get())
        return 0;
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        ArrowPath* arrow = nullptr;
        Element* figure = nullptr;
        LineParams p;
        FixedMatrix placement;
        if (!Place(arrowHandle, figureHandle, atStart, &arrow, &figure, &p, &placement))
            return 0;
        // A path that carries text: only text on a path shows arrowheads,
        // placed through the text's own transform to the page.
        if (auto* parent = ObjectCast<Element>(figure->GetParent());
            parent && parent->IsKindOf(classid::kTextColumn)) {
            if (!parent->IsKindOf(classid::kTFOnPath))
                return 1;
            FixedMatrix toPage = kIdentityMatrix;
            if (parent->GetMatrix(&toPage, nullptr, true)) {
                MtxConcat(placement, toPage);
                placement = toPage;
            }
        }
        // Closed paths carry no arrowheads.
        if (cb->vtbl->IWIPathIsClosed(cb.get(), figureHandle))
            return 1;
        if (begin)
            begin(p.Fill(), p.Stroke(), p.miter, p.cap, p.join, user);
        Walk(cb.get(), arrowHandle, placement, user, moveTo, lineTo, curveTo, closePath);
        if (end)
            end(p.Fill(), p.Stroke(), user);
        return 1;
    });
}

void* NewArrowPathSlot(::IPexIw80Callback*, int32_t count, int32_t fill, int32_t stroke, int32_t cap, int32_t join,
                       int32_t miterLimit) {
    if (count < 0)
        count = 0;
    if (count > kMaxPathPoints)
        return nullptr;
    try {
        CbkMaybeFault();
        Block* block = CbkGetCurrentBlock();
        if (!block)
            return nullptr;
        OPtr<PropLst> attrs;
        if (PropLst* defaults = block->GetPropLst())
            attrs = OPtr<PropLst>(ObjectCast<PropLst>(defaults->Clone()));
        OPtr<ArrowPath> arrow(NewArrowPath());
        arrow->SetLineParams(fill != 0, stroke != 0, uint8_t(join), uint8_t(cap), miterLimit, nullptr);
        // Room for the points the plug-in sets, all zero.
        arrow->SetupTrack(nullptr, nullptr, nullptr, false, int16_t(count), nullptr);
        for (int32_t i = 0; i < count; ++i)
            arrow->Points()[i] = PathPoint{};
        arrow->SetAttrList(attrs.get());
        CbkKeepTillExit(arrow.get());
        return arrow.get();
    } catch (...) {
        return nullptr;
    }
}

int32_t ArrowGetSetParms(::IPexIw80Callback*, void* arrowObject, int32_t cap, int32_t join, int32_t miterLimit,
                         int32_t flags, int32_t read) {
    ArrowPath* arrow = CheckArrow(arrowObject, "IWIArrowGetSetParms");
    if (!arrow)
        return 0;
    if (!read && !(arrow = CheckNewArrow(arrowObject, "IWIArrowGetSetParms")))
        return 0;
    if (read) {
        // The arguments come by value: a read would have nowhere to go.
        CbkDebugPrint("IWIArrowGetSetParms: reading is not available\n");
        return 0;
    }
    auto c = uint8_t(cap), j = uint8_t(join);
    Fixed m = miterLimit;
    auto f = uint16_t(flags);
    arrow->AccessLineParams(&c, &j, &m, &f, false);
    return 1;
}

int32_t CopyPathToArrow(::IPexIw80Callback* self, ::ElemHandle pathHandle, void* arrowObject) {
    Callback cb(self);
    if (!cb.get())
        return 0;
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        Element* path = Resolve(pathHandle, "IWICopyPathToArrow");
        if (!path)
            return 0;
        if (!path->IsKindOf(classid::kPath)) {
            CbkDebugPrint("In procedure '%s' thePath is not a path.  It must be a valid path.\n",
                          "IWICopyPathToArrow");
            return 0;
        }
        ArrowPath* arrow = CheckNewArrow(arrowObject, "IWICopyPathToArrow");
        if (!arrow)
            return 0;
        // The path operations take element handles: the arrowhead gets one.
        ::ElemHandle target = HandleOf(arrow);
        const int32_t n = cb->vtbl->IWIPathGetNumTriples(cb.get(), pathHandle);
        for (int32_t i = 0; i < n; ++i) {
            PexFixedPoint in{}, anchor{}, out{};
            if (!cb->vtbl->IWIPathGetTriple(cb.get(), pathHandle, i, &in, &anchor, &out))
                return 0;
            const int32_t tripleFlags = cb->vtbl->IWIPathGetTripleFlags(cb.get(), pathHandle, i);
            if (!cb->vtbl->IWIPathInsertTriple(cb.get(), target, i, &in, &anchor, &out, tripleFlags))
                return 0;
        }
        cb->vtbl->IWICopyAttrs(cb.get(), pathHandle, target);
        cb->vtbl->IWIPathSetClosed(cb.get(), target, cb->vtbl->IWIPathIsClosed(cb.get(), pathHandle));
        return 1;
    });
}

// --- Generated artwork

int32_t GenerateGroup(::IPexIw60Callback*, ::ElemHandle blendHandle, ::ElemHandle* out) {
    if (out)
        *out = nullptr;
    if (!out)
        return 0;
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        auto* blend = ObjectCast<NewBlend>(Resolve(blendHandle, "IWIGenerateGroup"));
        if (!blend || !blend->IsClass(classid::kNewBlend))
            return 0;
        OPtr<Group> group = blend->ExpandToGroup();
        if (!group)
            return 0;
        CbkKeepTillExit(group.get());
        *out = HandleOf(group.get());
        return 1;
    });
}

// The shape a fill is expanded on: a text's own path, or a rectangle on its
// text bounds carrying its stroke, in page space; any other element itself.
OPtr<Element> ShapeOf(Element* element) {
    auto* text = ObjectCast<TextFormatter>(element);
    if (!text)
        return OPtr<Element>(element);
    OPtr<Element> shape;
    if (auto* own = ObjectCast<Element>(GetTagObject(text, kTextShapeTag))) {
        shape = OPtr<Element>(ObjectCast<Element>(own->Clone()));
    } else {
        FixedRect bounds;
        text->GetTextBounds(&bounds, false);
        shape = OPtr<Element>(NewRectFigure(nullptr, text->GetAttr(PropKey(Key::kStroke)), 0, 0, bounds, nullptr));
    }
    FixedMatrix own;
    if (shape && text->GetBlockMatrix(&own) && !(own.flags & kMtxIdentity)) {
        TransformRecord transform;
        transform.matrix = own;
        transform.options = 8;
        shape->Transform(transform, kPartWhole, 0);
    }
    return shape;
}

int32_t GenerateGroupEx(::IPexIw60Callback*, ::ElemHandle h, void* fillValue, ::ElemHandle* out) {
    if (out)
        *out = nullptr;
    if (!fillValue || !out)
        return 0;
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        if (!IsValidObject(fillValue) || !static_cast<Object*>(fillValue)->IsKindOf(classid::kProcedure)) {
            CbkDebugPrint("%s: invalid fill\n", "IWIGenerateGroup");
            return 0;
        }
        auto* fill = static_cast<Procedure*>(static_cast<Object*>(fillValue));
        Element* element = Resolve(h, "IWIGenerateGroup");
        if (!element)
            return 0;
        if (fill->IsClass(classid::kRadialFillX) || fill->IsClass(classid::kTaperedFillX)) {
            OPtr<Element> shape = ShapeOf(element);
            if (!shape)
                return 0;
            OPtr<Element> clone(ObjectCast<Element>(shape->Clone()));
            if (!clone)
                return 0;
            PutTagObject(clone.get(), tag::kContents, nullptr);
            OPtr<Element> expanded(fill->Expand(clone.get(), nullptr, 0, true));
            auto* contents = expanded ? ObjectCast<Element>(GetTagObject(expanded.get(), tag::kContents)) : nullptr;
            if (!contents)
                return 0;
            OPtr<Element> kept(contents);
            PutTagObject(expanded.get(), tag::kContents, nullptr);
            kept->SetParent(nullptr);
            CbkKeepTillExit(kept.get());
            *out = HandleOf(kept.get());
            return 1;
        }
        if (fill->IsClass(classid::kLensFill)) {
            OPtr<Element> shape = ShapeOf(element);
            if (!shape)
                return 0;
            OPtr<Element> expanded(fill->Expand(shape.get(), nullptr, 0, true));
            if (!expanded)
                return 0;
            if (auto* contents = ObjectCast<Element>(GetTagObject(expanded.get(), tag::kContents))) {
                OPtr<Element> kept(contents);
                PutTagObject(expanded.get(), tag::kContents, nullptr);
                kept->SetParent(nullptr);
                CbkKeepTillExit(kept.get());
                expanded->AddTo(kept.get(), 0);
                *out = HandleOf(kept.get());
            } else {
                CbkKeepTillExit(expanded.get());
                *out = HandleOf(expanded.get());
            }
            return 1;
        }
        return 0;
    });
}

}  // namespace callbackarrows_detail

void FillIw60ArrowSlots(IPexIw60CallbackVtbl& t) {
    namespace d = callbackarrows_detail;
    t.IWIGenerateGroup = d::GenerateGroup;
    t.IWIGenerateGroupEx = d::GenerateGroupEx;
    t.IWIArrowPathForAll = d::ArrowPathForAll;
}

void FillIw80ArrowSlots(IPexIw80CallbackVtbl& t) {
    namespace d = callbackarrows_detail;
    t.IWIArrowPathForAllEx = d::ArrowPathForAllEx;
    t.IWINewArrowPath = d::NewArrowPathSlot;
    t.IWIArrowGetSetParms = d::ArrowGetSetParms;
    t.IWICopyPathToArrow = d::CopyPathToArrow;
}

}  // namespace iw
