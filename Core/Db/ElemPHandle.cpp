/*
 * Turns elements into path records and path records back into elements. On the way out, Convert
 * creates a PHandle, wraps it in a sink and lets the element's PathForAll drive that sink; the
 * public variants differ in the append calls they use and in whether an open filled path gets
 * closed. On the way back, BuildElements walks the record and replays its contours through the pen
 * of a DBIF builder. The path library keeps its last error in shared state, so a walk is followed
 * by PHandleCheckError. When that raises, the PHandles have been freed, including ones a caller
 * still holds.
 */
#include "Core/Db/ElemPHandle.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Core/Db/DBIF.h"
#include "Core/Db/Element.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Geometry/PHandle.h"

namespace iw {

namespace {

enum class AppendForm { kCleaning, kCoarse, kExact };

// The outline walk into a PHandle.
class PHandleSink : public OutlineSink {
public:
    PHandleSink(PHandle* ph, AppendForm form) : ph_(ph), form_(form) {}
    void MoveTo(Fixed x, Fixed y) override { PHandleMoveTo(ph_, x, y); }
    void LineTo(Fixed x, Fixed y) override {
        switch (form_) {
        case AppendForm::kCleaning:
            PHandleLineTo(ph_, x, y);
            break;
        case AppendForm::kCoarse:
            // The coarse form has one append call for both kinds of segment: a line goes in as a
            // curve whose two control points sit on its end point.
            PHandleCurveToCoarse(ph_, x, y, x, y, x, y);
            break;
        case AppendForm::kExact:
            PHandleAppendLine(ph_, x, y);
            break;
        }
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        switch (form_) {
        case AppendForm::kCleaning:
            PHandleCurveTo(ph_, c1x, c1y, c2x, c2y, x, y);
            break;
        case AppendForm::kCoarse:
            PHandleCurveToCoarse(ph_, c1x, c1y, c2x, c2y, x, y);
            break;
        case AppendForm::kExact:
            PHandleAppendCurve(ph_, c1x, c1y, c2x, c2y, x, y);
            break;
        }
    }
    void ClosePath() override { PHandleClosePath(ph_); }

private:
    PHandle* ph_;
    AppendForm form_;
};

// Filled although open: a Path with flag bit 2 and without bit 0.
bool FilledOpenPath(Element* element) {
    auto* path = ObjectCast<Path>(element);
    // Both bits are masked before comparing, so a path that has both set counts as closed and
    // gives false, as does an element that is not a Path.
    return path && (path->GetPathFlags() & (kPathFillOpen | kPathClosed)) == kPathFillOpen;
}

enum class Closing { kNone, kWhenFilled, kAlways };

PHandle* Convert(Element* element, const FixedMatrix* matrix, AppendForm form, Closing closing) {
    PHandle* ph = PHandleNew();
    PHandleSink sink(ph, form);
    element->PathForAll(matrix, sink);
    // If this raises, ph has been freed along with the other records, so Convert has nothing to
    // clean up.
    PHandleCheckError();
    if (closing != Closing::kNone && FilledOpenPath(element)) {
        TagValue fill;
        element->GetTag(tag::kFill, &fill);
        // kAlways closes the path even when it has no fill object; kWhenFilled needs one.
        if (closing == Closing::kAlways || fill.AsObject())
            PHandleClosePath(ph);
    }
    // The record takes the opposite sense of the element's rule: an even-odd element sets winding
    // to false.
    PHandleSetWinding(ph, !element->IsEvenOdd());
    return ph;
}

// Builds elements from a PHandle through the pen (drop distance eps, 0: keep
// everything).
Element* BuildElements(PHandle* ph, const FixedMatrix* matrix, bool dropping) {
    if (!ph)
        return nullptr;
    // The builder is destroyed on every way out, including an error raised during the walk, and
    // the unfinished elements go with it.
    std::unique_ptr<DBIF, void (*)(DBIF*)> dbif(DBIFCreate(nullptr), DBIFDestroy);
    dbif->PenBegin(true);
    Fixed eps = 0;
    if (dropping) {
        FixedPoint minPoint{}, maxPoint{};
        PHandleGetBounds(ph, minPoint, maxPoint);
        // An empty record has inverted bounds: nothing to drop then.
        const int64_t w = static_cast<int64_t>(maxPoint.x) - minPoint.x;
        const int64_t h = static_cast<int64_t>(maxPoint.y) - minPoint.y;
        // The drop distance is a hundredth of the shorter side, capped. A box of 20 by 5 units has
        // a short side of 327680 in 16.16, so eps is 3276; a 200 by 200 box would give 131072 and
        // is cut to 10922. The lower limit of 0 covers inverted bounds.
        eps = static_cast<Fixed>(std::clamp<int64_t>(std::min(w, h) / 100, 0, kMaxDropDistance));
    }
    // The last kept point, in the record's own coordinates before the matrix, so that it compares
    // with eps in the units of the bounds.
    FixedPoint previous{};
    auto map = [matrix](Fixed x, Fixed y) { return matrix ? MtxTransformPoint(*matrix, x, y) : FixedPoint{x, y}; };
    // Points may lie at opposite ends of the coordinate range: the
    // distances are taken in 64 bits.
    auto near = [&](Fixed x, Fixed y) {
        // The comparison is strict: with eps 0 no point is near, not even one equal to the
        // previous point.
        return std::abs(int64_t{x} - previous.x) < eps && std::abs(int64_t{y} - previous.y) < eps;
    };
    PHandleWalker walker;
    walker.moveTo = [&](Fixed x, Fixed y) {
        previous = FixedPoint{x, y};
        const FixedPoint p = map(x, y);
        dbif->PenMoveTo(p.x, p.y);
    };
    walker.lineTo = [&](Fixed x, Fixed y) {
        // A dropped point does not become previous, so short steps add up. With eps 100, points at
        // 60 and 120 from a kept point at 0 give one line, to 120.
        if (dropping && near(x, y))
            return;
        previous = FixedPoint{x, y};
        const FixedPoint p = map(x, y);
        dbif->PenLineTo(p.x, p.y);
    };
    walker.curveTo = [&](Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
        // A curve goes only when its control points are near as well; a loop that returns to its
        // start with distant control points is kept.
        if (dropping && near(c1x, c1y) && near(c2x, c2y) && near(x, y))
            return;
        previous = FixedPoint{x, y};
        const FixedPoint a = map(c1x, c1y), b = map(c2x, c2y), p = map(x, y);
        dbif->PenCurveTo(a.x, a.y, b.x, b.y, p.x, p.y);
    };
    walker.close = [&]() { dbif->PenClose(); };
    walker.groupChange = []() {};
    PHandleForAll(ph, walker);
    PHandleCheckError();
    Element* composite = dbif->PenEnd();
    if (!composite || composite->GetCount() == 0)
        return nullptr;
    if (composite->GetCount() == 1) {
        Element* only = composite->GetElem(0);
        // The reference is taken while the builder still lives, since returning destroys it. The
        // parent is then cleared because it was the composite, which the caller does not receive.
        RetainObj(only);
        only->SetParent(nullptr);
        return only;
    }
    RetainObj(composite);
    return composite;
}

}  // namespace

int32_t PHandleCheckError() {
    const int32_t code = PHandleLastError();
    if (code == 0)
        return 0;
    // The records are freed first because Raise does not come back here.
    PHandleFreeAll();
    Raise(code == err::kPathCancel ? err::kCancel : err::kMemory);
}

PHandle* ElemToPHandle(Element* element, const FixedMatrix* matrix) {
    return Convert(element, matrix, AppendForm::kCleaning, Closing::kWhenFilled);
}

PHandle* ElemToPHandlePlain(Element* element, const FixedMatrix* matrix) {
    return Convert(element, matrix, AppendForm::kCleaning, Closing::kNone);
}

PHandle* ElemToPHandleCoarse(Element* element, const FixedMatrix* matrix) {
    return Convert(element, matrix, AppendForm::kCoarse, Closing::kAlways);
}

PHandle* ElemToPHandleExact(Element* element, const FixedMatrix* matrix) {
    return Convert(element, matrix, AppendForm::kExact, Closing::kNone);
}

PHandle* ElemListToPHandle(MList* elements) {
    PHandle* ph = PHandleNew();
    PHandleSink sink(ph, AppendForm::kCleaning);
    for (int32_t i = 0; i < elements->Count(); ++i) {
        auto* element = ObjectCast<Element>(elements->At(i));
        if (!element)
            continue;
        // Preset to identity because GetMatrix can leave the matrix untouched, for instance when
        // the parent is a symbol.
        FixedMatrix matrix = kIdentityMatrix;
        element->GetMatrix(&matrix, nullptr, false);
        element->PathForAll(&matrix, sink);
        PHandleCheckError();
    }
    auto* first = elements->Count() > 0 ? ObjectCast<Element>(elements->At(0)) : nullptr;
    // Entries that are not elements are skipped above; if the first entry is one of those, or the
    // list is empty, winding is set to true.
    PHandleSetWinding(ph, !(first && first->IsEvenOdd()));
    return ph;
}

Element* PHandleToElems(PHandle* ph, const FixedMatrix* matrix) {
    return BuildElements(ph, matrix, true);
}

void PHandleToElemsExact(PHandle* ph, const FixedMatrix* matrix, Element** result) {
    *result = BuildElements(ph, matrix, false);
}

void PHandleAppendPHandle(PHandle* target, PHandle* source) {
    PHandleWalker walker;
    walker.moveTo = [target](Fixed x, Fixed y) { PHandleMoveTo(target, x, y); };
    walker.lineTo = [target](Fixed x, Fixed y) { PHandleLineTo(target, x, y); };
    walker.curveTo = [target](Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
        PHandleCurveTo(target, c1x, c1y, c2x, c2y, x, y);
    };
    walker.close = [target]() { PHandleClosePath(target); };
    walker.groupChange = []() {};
    PHandleForAll(source, walker);
    PHandleCheckError();
}

int32_t PHandleCountByWalk(PHandle* ph) {
    int32_t contours = 0;
    PHandleWalker walker;
    // A contour is counted at its move, so the segments after it need no callbacks.
    walker.moveTo = [&contours](Fixed, Fixed) { ++contours; };
    PHandleForAll(ph, walker);
    PHandleCheckError();
    return contours;
}

}  // namespace iw
