#pragma once
// Helpers of the element tests: a fresh process state per test, points in
// whole units, shapes, colours, fills and strokes.

#include <gtest/gtest.h>

#include "support/FixedLiterals.h"

#include "Core/Db/ArrowPath.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Render/DrawPort.h"
#include "support/DocumentBuilders.h"

namespace iw::test {

using testlit::F;

class ElementTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

// A test whose drawing goes to a recording port.
class PortTest : public ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        SetCurrentPort(&port);
    }
    void TearDown() override {
        SetCurrentPort(nullptr);
        ElementTest::TearDown();
    }
    RecordingPort port;
};

inline FixedRect R(double x0, double y0, double x1, double y1) {
    return FixedRect{F(x0), F(y0), F(x1), F(y1)};
}

// A closed rectangle path (count 0; wrap in OPtr).
inline Path* RectPath(double x0, double y0, double x1, double y1) {
    return NewRectPath(R(x0, y0, x1, y1));
}

// An open polyline through the points (x, y pairs).
inline Path* Polyline(std::initializer_list<std::pair<double, double>> points, bool closed = false) {
    return NewObjectWith<Path>([&](Path& p) {
        p.SetupTrack(nullptr, nullptr, nullptr, closed, 0, nullptr);
        p.SetEvenOdd(false);
        for (const auto& [x, y] : points)
            p.AppendPoint(MakeCornerPoint(F(x), F(y)));
    });
}

inline Color6* Cmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    return testdoc::SharedCmyk(c, m, y, k);
}

inline BasicFill* Fill(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    OPtr<Color6> color(Cmyk(c, m, y, k));
    return MakeBasicFill(color.get());
}

inline BasicLine* Stroke(double width, uint16_t k = 65535) {
    OPtr<Color6> color(Cmyk(0, 0, 0, k));
    return MakeBasicLine(color.get(), F(width));
}

// A shared stroke of the width with the cap (and an end arrowhead).
inline BasicLine* StrokeWith(double width, uint8_t cap, Object* endArrow = nullptr) {
    BasicLine* stroke = NewBasicLine();
    stroke->Set(nullptr, nullptr, F(width), 0, cap, kDefaultMiterLimit, 0);
    if (endArrow)
        stroke->SetObjectProp(PropName(Prop::kArrow2), 0, endArrow);
    return static_cast<BasicLine*>(InternOrDrop(stroke));
}

// A shared, filled arrowhead through the points (closed).
inline ArrowPath* Arrowhead(std::initializer_list<std::pair<double, double>> points) {
    NewGuard<ArrowPath> arrow(NewObjectWith<ArrowPath>([&](ArrowPath& a) {
        a.SetLineParams(true, false, 0, 0, kDefaultMiterLimit, nullptr);
        for (const auto& [x, y] : points)
            a.AppendPoint(MakeCornerPoint(F(x), F(y)));
        a.SetClosed(true, false);
    }));
    ArrowPath* shared = arrow->Intern();
    return shared == arrow.get() ? arrow.Hand() : shared;
}

inline void SetFill(Element* e, Object* fill) {
    e->SetAttr(PropKey(Key::kFill), fill);
}

inline void SetStroke(Element* e, Object* stroke) {
    e->SetAttr(PropKey(Key::kStroke), stroke);
}

// The element's own property list, given an empty one first if it has none.
inline PropLst* AttrListOf(Element* e) {
    if (!e->GetAttrList()) {
        OPtr<ElemPropLst> list(NewElemPropLst());
        e->SetAttrList(list.get());
    }
    return e->GetAttrList();
}

}  // namespace iw::test
