// Elliptical arcs, text run-around, zooming the active view and the mouse
// button for plug-ins (IPexIw80Callback slots 3, 5, 7 to 10).
//
// An arc is inscribed in a rectangle and made of cubic segments of at most
// a quarter turn. Every segment is the standard circular one, scaled to the
// ellipse: for a segment of angle phi the handles lie at k = 4/3 tan(phi/4)
// times the radius along the tangents of its ends, that is at the angles
// atan(k) and phi - atan(k) from its start, at sqrt(1 + k^2) times the
// radius. The angles and radii stay in double precision until each point
// is rounded once to 16.16.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/Element.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMath.h"
#include "Core/Math/MouseState.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/VMpObj.h"

namespace iw {

namespace callbackarcs_detail {

constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kFullTurn = int64_t(360) * 65536;
constexpr int64_t kQuarterTurn = int64_t(90) * 65536;
// The run-around standoffs in the run-around object: left, top, right,
// bottom.
constexpr TagId kStandoffTags[4] = {6972, 6964, 6980, 6988};

Fixed Round(double v) {
    const double r = std::nearbyint(v * 65536.0);
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return Fixed(r);
}

struct Ellipse {
    double cx, cy, rx, ry;  // points
    // The point at the angle (degrees) with the radii scaled by factor.
    PexFixedPoint At(double degrees, double factor) const {
        const double t = degrees * kPi / 180.0;
        return PexFixedPoint{Round(cx + std::cos(t) * rx * factor), Round(cy + std::sin(t) * ry * factor)};
    }
};

}  // namespace callbackarcs_detail

int32_t ComputeArcTriples(const PexFixedRect& rect, int32_t start, int32_t sweep, PexArcTriple* out, int32_t flags) {
    using namespace callbackarcs_detail;
    // Half sizes by an arithmetic shift, the centre halfway (64-bit, so
    // that no corner overflows).
    const int64_t x0 = rect.x0, y0 = rect.y0, x1 = rect.x1, y1 = rect.y1;
    Ellipse e;
    e.rx = double((x1 - x0) >> 1) / 65536.0;
    e.ry = double((y1 - y0) >> 1) / 65536.0;
    e.cx = double((x0 + x1) >> 1) / 65536.0;
    e.cy = double((y0 + y1) >> 1) / 65536.0;
    // The start in [0, 360); the sweep's size below a full turn, its sign
    // the direction.
    int64_t s = int64_t(start) % kFullTurn;
    if (s < 0)
        s += kFullTurn;
    const double dir = sweep >= 0 ? 1.0 : -1.0;
    const int64_t size = (sweep >= 0 ? int64_t(sweep) : -int64_t(sweep)) % kFullTurn;
    double angle = double(s) / 65536.0;
    int32_t count = 0;
    const PexFixedPoint first = e.At(angle, 1.0);
    out[count++] = PexArcTriple{first, first, first, 0};
    PexFixedPoint end = first;
    auto segment = [&](double phi) {
        const double half = phi * kPi / 360.0;
        const double k = 4.0 / 3.0 * (1.0 - std::cos(half)) / std::sin(half);
        const double m = std::sqrt(1.0 + k * k);
        const double a1 = std::asin(k / m) * 180.0 / kPi;
        const double a2 = std::asin((std::sin(2 * half) - k * std::cos(2 * half)) / m) * 180.0 / kPi;
        out[count - 1].out = e.At(angle + dir * a1, m);
        const PexFixedPoint c2 = e.At(angle + dir * a2, m);
        angle += dir * phi;
        end = e.At(angle, 1.0);
        out[count++] = PexArcTriple{c2, end, end, 0};
    };
    for (int64_t n = size / kQuarterTurn; n > 0; --n)
        segment(90.0);
    if (const int64_t rest = size % kQuarterTurn)
        segment(double(rest) / 65536.0);
    if (flags & PEX_ARC_PIE) {
        const PexFixedPoint centre{Fixed((x0 + x1) >> 1), Fixed((y0 + y1) >> 1)};
        out[count++] = PexArcTriple{end, centre, centre, 0};
    }
    return count;
}

namespace callbackarcs_detail {

void ReservedSlot7(::IPexIw80Callback*, int32_t, int32_t) {}

int32_t MouseStillDownSlot(::IPexIw80Callback*) { return MouseStillDown() ? 1 : 0; }

int32_t ZoomViewToRect(::IPexIw80Callback*, const PexFixedPoint* first, const PexFixedPoint* second) {
    if (!first || !second)
        return 0;
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        DocMan* document = CbkGetDocMan("IWIGetViewRect");
        auto* view = ObjectCast<DocumentView>(document ? document->GetValue("ActiveView") : nullptr);
        if (!view)
            return 0;
        const FixedRect r{std::min(first->x, second->x), std::min(first->y, second->y),
                          std::max(first->x, second->x), std::max(first->y, second->y)};
        const FixedPoint centre{Fixed((int64_t(r.x0) + r.x1) / 2), Fixed((int64_t(r.y0) + r.y1) / 2)};
        view->ZoomTo(true, r, centre, 1);
        return 1;
    });
}

int32_t GetArcPath(::IPexIw80Callback*, const PexFixedRect* rect, int32_t start, int32_t sweep, PexArcTriple* out,
                   int32_t flags) {
    if (!rect || !out)
        return 0;
    return ComputeArcTriples(*rect, start, sweep, out, flags);
}

::ElemHandle NewArcPath(::IPexIw80Callback* self, const PexFixedRect* rect, int32_t start, int32_t sweep,
                        int32_t flags) {
    if (!rect || !self)
        return nullptr;
    PexArcTriple triples[PEX_ARC_MAX_TRIPLES];
    const int32_t count = ComputeArcTriples(*rect, start, sweep, triples, flags);
    if (count <= 0)
        return nullptr;
    void* made = nullptr;
    if (self->vtbl->QueryInterface(self, &PexIID_IPexIwCallback, &made) != 0 || !made)
        return nullptr;
    auto* cb = static_cast<::IPexIwCallback*>(made);
    ::ElemHandle path = cb->vtbl->IWIPathNew(cb, 0);
    if (!path) {
        CbkReportError(-108);
    } else {
        for (int32_t i = 0; i < count; ++i)
            cb->vtbl->IWIPathInsertTriple(cb, path, i, &triples[i].in, &triples[i].anchor, &triples[i].out, 1);
        if (flags != 0)
            cb->vtbl->IWIPathSetClosed(cb, path, 1);
    }
    cb->vtbl->Release(cb);
    return path;
}

int32_t CreateRunAround(::IPexIw80Callback*, ::ElemHandle h, const PexRunAround* record) {
    if (!record)
        return 0;
    try {
        CbkMaybeFault();
        // A document element resolves to its copy in the open command, so
        // the run-around is undone with the command; outside a command the
        // resolution reports and gives nothing.
        Object* element =
            CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), "IWICreateRunAround:pElem", kCbkWrite);
        if (!element)
            return 0;
        OPtr<VMpObj> runAround(NewVMpObj());
        const Fixed values[4] = {record->left, record->top, record->right, record->bottom};
        for (int i = 0; i < 4; ++i)
            PutTagFixed(runAround.get(), kStandoffTags[i], values[i]);
        PutTagObject(element, tag::kRunaround, runAround.get());
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // namespace callbackarcs_detail

void FillIw80ArcSlots(IPexIw80CallbackVtbl& t) {
    namespace d = callbackarcs_detail;
    t.IWIReservedSlot7 = d::ReservedSlot7;
    t.IWIMouseStillDown = d::MouseStillDownSlot;
    t.IWIZoomViewToRect = d::ZoomViewToRect;
    t.IWIGetArcPath = d::GetArcPath;
    t.IWINewArcPath = d::NewArcPath;
    t.IWICreateRunAround = d::CreateRunAround;
}

}  // namespace iw
