#include "Core/Db/EditHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "Core/Db/Block.h"
#include "Core/Props/ContainerServices.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Props/MpObject.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/Channel.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Object/UserAbort.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Object/IWFile.h"
#include "Core/Props/Prefs.h"

namespace iw {

namespace {

inline constexpr int32_t kMaxPendingErrors = 5;
inline constexpr Fixed kSnapTolerance = 655;  // 0.01
inline constexpr Fixed kTan22_5 = 25080;      // 0.3827

struct HelperState : RuntimeState {
    int32_t parkMillerSeed = 0;
    bool gaussianKept = false;
    Fixed gaussianValue = 0;
    bool abortChecks = true;
    bool warned[2] = {false, false};
    PendingError pending[kMaxPendingErrors] = {};
    int32_t pendingCount = 0;
    bool idleUpdate = false;
    FixedRect docBounds{};
    TextHooks textHooks;
    ~HelperState() override {
        for (int32_t i = 0; i < pendingCount; ++i)
            ReleaseObj(pending[i].context);
    }
};

HelperState& TheHelperState() {
    return Runtime::Get().State<HelperState>();
}

Fixed Sign(Fixed v, Fixed magnitude) {
    return v < 0 ? -magnitude : magnitude;
}

// The square root of a non-negative 16.16 value, rounded.
Fixed FixedSqrt(Fixed v) {
    return v <= 0 ? 0 : DoubleToFixed(std::sqrt(FixedToDouble(v)));
}

FixedPoint Mid(FixedPoint a, FixedPoint b, Fixed t) {
    if (t == kFixedHalf)
        return FixedPoint{static_cast<Fixed>((static_cast<int64_t>(a.x) + b.x) >> 1),
                          static_cast<Fixed>((static_cast<int64_t>(a.y) + b.y) >> 1)};
    return FixedPoint{a.x + FixedMul(t, b.x - a.x), a.y + FixedMul(t, b.y - a.y)};
}

}  // namespace

// --- Dragging

FixedPoint ConstrainDragRectMin(FixedPoint a, FixedPoint o, FixedPoint p, bool square, bool proportional,
                                bool axisLock, bool fromCentre, FixedRect* outRect, FixedMatrix* outMatrix,
                                Fixed minSize) {
    const Fixed dx = p.x - a.x;
    const Fixed dy = p.y - a.y;
    FixedPoint corner = p;
    if (axisLock && (square || proportional)) {
        if (std::abs(p.x - o.x) < std::abs(p.y - o.y))
            corner = FixedPoint{o.x, p.y};
        else
            corner = FixedPoint{p.x, o.y};
    } else if (square) {
        const Fixed m = std::max(std::abs(dx), std::abs(dy));
        corner = FixedPoint{a.x + Sign(dx, m), a.y + Sign(dy, m)};
    } else if (proportional) {
        const Fixed spanX = std::abs(a.x - o.x);
        const Fixed spanY = std::abs(a.y - o.y);
        const Fixed fx = FixedDiv(std::abs(dx), spanX);
        const Fixed fy = FixedDiv(std::abs(dy), spanY);
        if (fy < fx)
            corner.y = a.y + Sign(dy, FixedMul(fx, spanY));
        else
            corner.x = a.x + Sign(dx, FixedMul(fy, spanX));
    }
    if (outRect) {
        if (fromCentre) {
            const Fixed hx = std::max(std::abs(corner.x - a.x), minSize);
            const Fixed hy = std::max(std::abs(corner.y - a.y), minSize);
            *outRect = FixedRect{a.x - hx, a.y - hy, a.x + hx, a.y + hy};
        } else {
            const Fixed left = std::min(a.x, corner.x);
            const Fixed top = std::min(a.y, corner.y);
            *outRect = FixedRect{left, top, std::max({a.x, corner.x, left + minSize}),
                                 std::max({a.y, corner.y, top + minSize})};
        }
    }
    if (outMatrix) {
        const Fixed sx = o.x != a.x ? FixedDiv(corner.x - a.x, o.x - a.x) : kFixedOne;
        const Fixed sy = o.y != a.y ? FixedDiv(corner.y - a.y, o.y - a.y) : kFixedOne;
        FixedMatrix toOrigin, scale, back;
        MtxSetTranslate(toOrigin, -a.x, -a.y);
        MtxSetScale(scale, sx, sy);
        MtxSetTranslate(back, a.x, a.y);
        MtxConcat(toOrigin, scale);
        MtxConcat(scale, back);
        MtxClassify(back);
        *outMatrix = back;
    }
    return corner;
}

FixedPoint ConstrainDragRect(FixedPoint anchor, FixedPoint start, FixedPoint current, bool square,
                             bool proportional, bool axisLock, bool fromCentre, FixedRect* outRect,
                             FixedMatrix* outMatrix) {
    return ConstrainDragRectMin(anchor, start, current, square, proportional, axisLock, fromCentre, outRect,
                                outMatrix, kMinDragSize);
}

Fixed ConstrainTo45(FixedPoint s, FixedPoint e, FixedPoint* out) {
    const Fixed dx = e.x - s.x;
    const Fixed dy = e.y - s.y;
    const Fixed ax = std::abs(dx);
    const Fixed ay = std::abs(dy);
    FixedPoint p;
    if (ay < ax) {
        p = ay > FixedMul(ax, kTan22_5) ? FixedPoint{e.x, s.y + Sign(dy, ax)} : FixedPoint{e.x, s.y};
    } else {
        p = ax > FixedMul(ay, kTan22_5) ? FixedPoint{s.x + Sign(dx, ay), e.y} : FixedPoint{s.x, e.y};
    }
    if (out)
        *out = p;
    return FixedVectorLength(p.x - s.x, p.y - s.y);
}

Fixed ProjectedLength(Fixed s, FixedPoint v, FixedPoint d) {
    const Fixed length = FixedVectorLength(d.x, d.y);
    if (length == 0)
        return 0;
    const int64_t dot = WideAdd(WideMultiply(v.x, d.x), WideMultiply(v.y, d.y));
    // dot / |d| keeps 16 fraction bits when dot is taken with 16 of its 32.
    const Fixed projected = WideDivide(dot, length);
    const Fixed scaled = FixedMul(projected, s);
    return scaled < 0 ? 0 : scaled;
}

// --- Curves and vectors

void BezierSplitAt(const CubicSegment& s, Fixed t, CubicSegment* first, CubicSegment* second) {
    const FixedPoint p01 = Mid(s.p0, s.c1, t);
    const FixedPoint p12 = Mid(s.c1, s.c2, t);
    const FixedPoint p23 = Mid(s.c2, s.p3, t);
    const FixedPoint p012 = Mid(p01, p12, t);
    const FixedPoint p123 = Mid(p12, p23, t);
    const FixedPoint mid = Mid(p012, p123, t);
    if (first)
        *first = CubicSegment{s.p0, p01, p012, mid};
    if (second)
        *second = CubicSegment{mid, p123, p23, s.p3};
}

void BezierToPoly(const CubicSegment& s, PolySegment* poly) {
    auto axis = [](Fixed p0, Fixed c1, Fixed c2, Fixed p3, Fixed* a, Fixed* b, Fixed* c, Fixed* d) {
        *d = p0;
        *c = 3 * (c1 - p0);
        *b = 3 * (c2 - c1) - *c;
        *a = p3 - p0 - *c - *b;
    };
    axis(s.p0.x, s.c1.x, s.c2.x, s.p3.x, &poly->a.x, &poly->b.x, &poly->c.x, &poly->d.x);
    axis(s.p0.y, s.c1.y, s.c2.y, s.p3.y, &poly->a.y, &poly->b.y, &poly->c.y, &poly->d.y);
}

FixedPoint PolyPointAt(const PolySegment& p, Fixed t) {
    return FixedPoint{FixedMul(FixedMul(FixedMul(p.a.x, t) + p.b.x, t) + p.c.x, t) + p.d.x,
                      FixedMul(FixedMul(FixedMul(p.a.y, t) + p.b.y, t) + p.c.y, t) + p.d.y};
}

void RectCornerPair(const FixedRect& r, int32_t handle, FixedPoint* corner, FixedPoint* opposite) {
    FixedPoint c, o;
    switch (handle) {
    case 1:
        c = {r.x1, r.y0};
        o = {r.x0, r.y1};
        break;
    case 2:
        c = {r.x0, r.y0};
        o = {r.x1, r.y1};
        break;
    case 3:
        c = {r.x0, r.y1};
        o = {r.x1, r.y0};
        break;
    case 4:
        c = {r.x1, r.y1};
        o = {r.x0, r.y0};
        break;
    default:
        return;
    }
    if (corner)
        *corner = c;
    if (opposite)
        *opposite = o;
}

void RectAroundPoint(Fixed x, Fixed y, Fixed half, FixedRect* out) {
    *out = FixedRect{x - half, y - half, x + half, y + half};
}

int32_t TestRectPoints(const FixedRect& r, const FixedMatrix* matrix, RectPointTest test, bool midpoints,
                       void* user) {
    FixedPoint c[4] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
    if (matrix)
        MtxTransformRect(*matrix, r.x0, r.y0, r.x1, r.y1, c);
    for (const FixedPoint& p : c)
        if (int32_t answer = test(p, user))
            return answer;
    if (midpoints) {
        const int pairs[4][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}};
        for (const auto& pair : pairs)
            if (int32_t answer = test(Mid(c[pair[0]], c[pair[1]], kFixedHalf), user))
                return answer;
    }
    const FixedPoint centre{Mid(c[0], c[2], kFixedHalf).x, Mid(c[1], c[3], kFixedHalf).y};
    return test(centre, user);
}

bool IsNearLine(FixedPoint s, FixedPoint e, FixedPoint p) {
    const auto vx = static_cast<int16_t>((e.x - s.x) >> 13);
    const auto vy = static_cast<int16_t>((e.y - s.y) >> 13);
    const auto wx = static_cast<int16_t>((p.x - s.x) >> 13);
    const auto wy = static_cast<int16_t>((p.y - s.y) >> 13);
    if ((vx == 0 && vy == 0) || (wx == 0 && wy == 0) || (wx == vx && wy == vy))
        return false;
    const int32_t cross = std::abs(ShortMul(vx, wy) - ShortMul(vy, wx));
    return cross < (ShortSquare(vx) + ShortSquare(vy)) / 100;
}

int32_t Orientation3(FixedPoint a, FixedPoint b, FixedPoint c) {
    const Fixed dx1 = b.x - a.x, dy1 = b.y - a.y;
    const Fixed dx2 = c.x - a.x, dy2 = c.y - a.y;
    const Fixed p = FixedMul(dx1, dy2);
    const Fixed q = FixedMul(dy1, dx2);
    if (p > q)
        return 1;
    if (p < q)
        return -1;
    // Collinear: 0 when c lies between a and b, else by which is farther.
    if (FixedMul(dx1, dx2) < 0 || FixedMul(dy1, dy2) < 0)
        return -1;
    if (FixedMul(dx1, dx1) + FixedMul(dy1, dy1) < FixedMul(dx2, dx2) + FixedMul(dy2, dy2))
        return 1;
    return 0;
}

bool SegmentsCross(FixedPoint a0, FixedPoint a1, FixedPoint b0, FixedPoint b1) {
    return Orientation3(a0, a1, b0) * Orientation3(a0, a1, b1) <= 0 &&
           Orientation3(b0, b1, a0) * Orientation3(b0, b1, a1) <= 0;
}

void OffsetPointShort(const int16_t vector[2], const int16_t point[2], int16_t out[2]) {
    const int16_t length = ShortVectorLength(vector[0], vector[1]);
    if (length == 0) {
        out[0] = point[0];
        out[1] = point[1];
        return;
    }
    out[0] = static_cast<int16_t>(point[0] + ShortMulDiv(vector[0], length, length));
    out[1] = static_cast<int16_t>(point[1] + ShortMulDiv(vector[1], length, length));
}

void GradientAxisVector(const FixedMatrix& m, Fixed angle, FixedPoint* out) {
    const bool quarter = (m.a > 0 && m.d > 0) || (m.a < 0 && m.d < 0);
    if (quarter)
        angle += kFixed90;
    const Fixed cosine = FixedCos(angle);
    const Fixed sine = FixedSin(angle);
    const FixedPoint probe = MtxTransformDelta(m, FixedMul(cosine, 10 * kFixedOne), FixedMul(sine, 10 * kFixedOne));
    const Fixed largest = std::max(std::abs(probe.x), std::abs(probe.y));
    const Fixed length = largest <= 10 * kFixedOne ? 23169 * kFixedOne
                                                   : FixedMulDiv(23169 * kFixedOne, 10 * kFixedOne, largest);
    FixedPoint v = MtxTransformDelta(m, FixedMul(cosine, length), FixedMul(sine, length));
    if (quarter)
        v = FixedPoint{v.y, -v.x};
    *out = v;
}

Fixed ScaleLineWidth(const FixedMatrix& m, Fixed width) {
    constexpr uint16_t kScaleBits = kMtxANonZero | kMtxBNonZero | kMtxCNonZero | kMtxDNonZero;
    if ((m.flags & kMtxIdentity) || !(m.flags & kScaleBits) || MtxIsRectilinear(m))
        return width;
    auto snap = [](Fixed v) {
        const Fixed whole = FixedRoundWhole(v);
        return std::abs(v - whole) <= kSnapTolerance ? whole : v;
    };
    const FixedPoint ex = MtxTransformDelta(m, 64 * kFixedOne, 0);
    const FixedPoint ey = MtxTransformDelta(m, 0, 64 * kFixedOne);
    const Fixed sx = snap(FixedVectorLength(ex.x, ex.y));
    const Fixed sy = snap(FixedVectorLength(ey.x, ey.y));
    Fixed factor;
    if (sx < 127 * kFixedOne && sy < 127 * kFixedOne)
        factor = static_cast<Fixed>(static_cast<uint16_t>(LongSqrt(static_cast<uint32_t>(FixedMul(sx, sy))))) << 2;
    else
        factor = DoubleToFixed(std::sqrt(FixedToDouble(sx) * FixedToDouble(sy)) / 64.0);
    const Fixed scaled = FixedMul(width, factor);
    if (std::abs(scaled - width) <= kSnapTolerance)
        return width;
    return snap(scaled);
}

void RectTransform(const FixedMatrix* matrix, const FixedRect& r, FixedRect* out) {
    const bool everything = r.x0 == kEverythingRect.x0 && r.y0 == kEverythingRect.y0 &&
                            r.x1 == kEverythingRect.x1 && r.y1 == kEverythingRect.y1;
    if (!matrix || (matrix->flags & kMtxIdentity) || everything) {
        *out = r;
        return;
    }
    FixedPoint c[4];
    try {
        MtxTransformRect(*matrix, r.x0, r.y0, r.x1, r.y1, c);
    } catch (const ExceptionRec&) {
        *out = r;
        return;
    }
    FixedRect box = kEmptyRect;
    for (const FixedPoint& p : c) {
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x);
        box.y1 = std::max(box.y1, p.y);
    }
    *out = box;
}

FixedRect RectTransform(const FixedMatrix& m, const FixedRect& r) {
    FixedRect out;
    RectTransform(&m, r, &out);
    return out;
}

void MtxConcatCopy(const FixedMatrix& a, const FixedMatrix& b, FixedMatrix* out) {
    FixedMatrix result = b;
    MtxConcat(a, result);
    *out = result;
}

// --- Objects and documents

Object* CloneIfAttributed(Object* object, DocumentContext* target, Block* block, Object* container,
                          DocMan* docMan) {
    if (auto* mp = ObjectCast<MpObject>(object))
        return mp->Duplicate(target, block, container, docMan);
    // Text containers are Elements in memory though the class table files
    // them under the text kinds: they are copied like every element, not
    // handed back themselves (a paste would put the clipboard's own text
    // block into the document, and a second paste move it).
    if (auto* element = ObjectCast<Element>(object))
        return element->Duplicate(target, block, container, docMan);
    if (auto* list = ObjectCast<PropLst>(object))
        return list->Duplicate(target, block, container, docMan);
    return object;
}

bool IsOutsideLayers(Element* element) {
    for (Element* e = element ? element->GetParentElement() : nullptr; e; e = e->GetParentElement())
        if (e->IsKindOf(classid::kLayer))
            return false;
    return true;
}

// --- Errors and aborts

// The context an error keeps, retained for the list: a file or a channel is
// kept as its name, so that the list holds no open document's objects.
static Object* PendingContext(Object* context) {
    std::string name;
    if (MFile* file = ObjectCast<MFile>(context))
        file->GetName(name);
    else if (Channel* channel = ObjectCast<Channel>(context))
        channel->GetName(name);
    else
        return RetainObj(context);
    return RetainObj(NewMString(name));
}

void PostError(int32_t code, int32_t word, Object* context) {
    if (code == 0)
        return;
    HelperState& state = TheHelperState();
    state.idleUpdate = true;
    for (int32_t i = 0; i < state.pendingCount; ++i)
        if (state.pending[i].code == code)
            return;
    if (state.pendingCount < kMaxPendingErrors) {
        state.pending[state.pendingCount++] = PendingError{code, word, PendingContext(context)};
        return;
    }
    PendingError& last = state.pending[kMaxPendingErrors - 1];
    ReleaseObj(std::exchange(last.context, nullptr));
    last.code = err::kPostErrorFull;
    last.word = 0;
}

// The container's readers and writers report through the same list.
const ContainerServiceProvider kPostErrorService([](ContainerServices& services) {
    services.postError = [](int32_t code, int32_t context) { PostError(code, context, nullptr); };
});

int32_t PendingErrorCount() {
    return TheHelperState().pendingCount;
}

PendingError PendingErrorAt(int32_t index) {
    return TheHelperState().pending[index];
}

void ClearPendingErrors() {
    HelperState& state = TheHelperState();
    for (int32_t i = 0; i < state.pendingCount; ++i)
        ReleaseObj(std::exchange(state.pending[i].context, nullptr));
    state.pendingCount = 0;
    state.idleUpdate = false;
}

bool IdleUpdateRequested() {
    return TheHelperState().idleUpdate;
}

void RequestIdleUpdate() {
    TheHelperState().idleUpdate = true;
}

bool CheckUserAbort() {
    return TheHelperState().abortChecks && UserAbortRequested();
}

void SetAbortChecks(bool on) {
    TheHelperState().abortChecks = on;
}

// --- Drawing

void InitDrawParams(DrawInfo& info) {
    // The record's constructor holds the defaults of every pass.
    info = DrawInfo{};
}

void DrawPlaceholderBox(const FixedRect& rect, Element* element, bool filled) {
    PortSaver saver;
    FixedMatrix m = kIdentityMatrix;
    if (element)
        element->GetMatrix(&m, nullptr, true);
    PortConcat(m);
    PortSetGray(0);
    if (filled) {
        PortFillRect(rect);
        return;
    }
    PortFrameRect(rect);
    PortNewPath();
    PortMoveTo(rect.x0, rect.y0);
    PortLineTo(rect.x1, rect.y1);
    PortMoveTo(rect.x1, rect.y0);
    PortLineTo(rect.x0, rect.y1);
    PortStroke();
}

// --- Random numbers

int32_t ParkMillerStep(int32_t x) {
    int32_t next = (x % 44488) * 48271 - (x / 44488) * 3399;
    if (next <= 0)
        next += 2147483647;
    return next;
}

int32_t ParkMillerRandom(int32_t* seed) {
    int32_t* cell = seed ? seed : &TheHelperState().parkMillerSeed;
    if (*cell == 0)
        *cell = static_cast<int32_t>(std::clock() & 0x7FFFFFFF);
    *cell = ParkMillerStep(*cell);
    return *cell;
}

Fixed GaussianRandom(int32_t* seed) {
    HelperState& state = TheHelperState();
    if (state.gaussianKept) {
        state.gaussianKept = false;
        return state.gaussianValue;
    }
    Fixed u = 0, v = 0, s = 0;
    do {
        u = 2 * (ParkMillerRandom(seed) & 0xFFFF) - kFixedOne;
        v = 2 * (ParkMillerRandom(seed) & 0xFFFF) - kFixedOne;
        s = FixedMul(u, u) + FixedMul(v, v);
    } while (s <= 0 || s >= kFixedOne);
    const Fixed logS = DoubleToFixed(std::log(FixedToDouble(s)));
    // -2 ln(s) / s, saturated: a tiny s gives a large (but finite) factor.
    const int64_t scaled = -2 * static_cast<int64_t>(FixedDiv(logS, s));
    const Fixed k = FixedSqrt(static_cast<Fixed>(std::min<int64_t>(scaled, kFixedMax)));
    state.gaussianValue = FixedMul(u, k);
    state.gaussianKept = true;
    return FixedMul(v, k);
}

bool WarnOnce(int32_t kind) {
    if (kind < 0 || kind > 1)
        return false;
    HelperState& state = TheHelperState();
    if (state.warned[kind])
        return false;
    state.warned[kind] = true;
    ShowWarning(28, 0);
    return true;
}

// --- Documents and colours

Fixed CursorKeyDistance(DocMan* doc) {
    const bool shift = (TrackModifiers() & kTrackShift) != 0;
    const MString* value = doc ? ObjectCast<MString>(doc->GetValue(shift ? "ShiftCursorKeyDistance"
                                                                         : "CursorKeyDistance"))
                               : nullptr;
    if (!value)
        return (shift ? 10 : 1) * kFixedOne;
    return MStringToFixed(value);
}

void SelectPointerAfterDrag(DocMan* doc, ElemList* list, DocumentView* view) {
    if (!doc || !list)
        return;
    FixedRect bounds;
    list->GetBBox(0, &bounds);
    FixedPoint centre;
    FixedRectCenter(bounds, centre);
    doc->SetLastSnapPoint(centre);
    SetSelectedTool(SharedPointerTool());
    doc->SetPreview(true);
    if (!view)
        return;
    if (view->GetDrawEnvClassId() == classid::kDrawEnvDouble)
        view->SetBoardKey("RedrawSelection");
    else
        view->RedrawArea(bounds);
}

namespace {

void UpdateColors(MList* colors) {
    if (!colors)
        return;
    for (int32_t i = 0; i < colors->Count(); ++i)
        if (Color6* color = ObjectCast<Color6>(colors->At(i)))
            color->Update();
}

}  // namespace

void RefreshDisplayColors() {
    UpdateColors(GetAppColorTable());
    for (DocMan* doc : OpenDocuments())
        if (Block* block = doc->AccessBlock())
            UpdateColors(block->GetColorList());
    SetPrefByName("RegenPopupColorWellsFact", "Yes");
}

void SetTextHooks(const TextHooks& hooks) {
    TheHelperState().textHooks = hooks;
}

Object* NewTextEffectForDoc(MName* kind, bool flag) {
    DocMan* doc = GetCurrentDocMan();
    const TextHooks& hooks = TheHelperState().textHooks;
    if (!doc || !hooks.newTextEffect)
        return nullptr;
    try {
        return hooks.newTextEffect(kind, flag, doc->AccessBlock());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
        return nullptr;
    }
}

OPtr<Object> DocHangingPunctuation() {
    DocMan* doc = GetCurrentDocMan();
    if (doc)
        if (Object* stored = doc->GetValue("HangingPunctuation"))
            return stored;
    const TextHooks& hooks = TheHelperState().textHooks;
    if (!hooks.newHangingPunctuation)
        return nullptr;
    OPtr<Object> made(hooks.newHangingPunctuation());
    if (doc)
        doc->SetValue("HangingPunctuation", made.get());
    return made;
}

// --- Files

void CopyStream(MFile* file, MStream* target) {
    OPtr<MFileStream> stream(NewFileStream(file));
    // Closed (and then destroyed with the holder) also when a transfer
    // raises.
    struct Closer {
        MFileStream* stream;
        ~Closer() {
            if (stream->IsOpen())
                stream->Close();
        }
    } closer{stream.get()};
    stream->Open(0);
    target->WriteBytes(1, "\n");
    char buffer[260];
    for (;;) {
        int32_t count = sizeof buffer;
        const bool ended = stream->Read(&count, buffer);
        if (count > 0)
            target->WriteBytes(count, buffer);
        if (ended || count == 0)
            break;
    }
    target->WriteBytes(1, "\n");
    stream->Close();
}

OPtr<MFile> UniqueNumberedFile(MDirectory* directory, std::string_view base) {
    for (int32_t n = 0; n < 100; ++n) {
        OPtr<IWFile> file = NewIWFile(std::string(base) + std::to_string(n), directory);
        if (!file->Exists())
            return file;
    }
    return nullptr;
}

}  // namespace iw
