// The fill an element shows: an open path keeps its "fill" attribute but
// shows none, so it paints no area, is not picked inside the area it would
// enclose and writes no fill to PostScript; a closed or fill-open path and
// the closed shapes show theirs.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/Db/CompositePath.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Path.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Render/DrawPort.h"
#include "DocManTestUtil.h"
#include "ElemTestUtil.h"
#include "platform/gfx.h"
#include "tests/support/PortTestUtil.h"

namespace iw {
namespace {

using test::F;

// An L-shaped outline (0,0) (60,0) (60,60): closed it is a triangle whose
// inside holds (45, 15); open it encloses nothing.
Path* Corner(uint16_t extraFlags) {
    Path* p = test::Polyline({{0, 0}, {60, 0}, {60, 60}});
    uint16_t flags = static_cast<uint16_t>(p->GetPathFlags() | extraFlags);
    p->PointKindAccess(&flags, false);
    return p;
}

struct FlagCase {
    const char* label;
    uint16_t flags;
    bool showsFill;
};
const FlagCase kFlagCases[] = {
    {"open", 0, false},
    {"closed", kPathClosed, true},
    {"open, fill-open", kPathFillOpen, true},
    {"closed, fill-open", kPathClosed | kPathFillOpen, true},
};

class EffectiveFillTest : public test::ElementTest {};

TEST_F(EffectiveFillTest, AnOpenPathKeepsItsFillButShowsNone) {
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    for (const FlagCase& c : kFlagCases) {
        OPtr<Path> p(Corner(c.flags));
        test::SetFill(p.get(), fill.get());
        EXPECT_EQ(p->GetFill(), fill.get()) << c.label;
        EXPECT_EQ(p->GetEffectiveFill(), c.showsFill ? fill.get() : nullptr) << c.label;
    }
    // Shapes are closed; a composite path fills its members together, an
    // open member included.
    OPtr<Element> oval(NewOval(fill.get(), nullptr, test::R(0, 0, 10, 10), nullptr));
    EXPECT_EQ(oval->GetEffectiveFill(), fill.get());
    OPtr<CompositePath> composite(NewCompositePath());
    OPtr<Path> member(Corner(0));
    composite->InsertElem(member.get(), 0);
    test::SetFill(composite.get(), fill.get());
    EXPECT_EQ(composite->GetEffectiveFill(), fill.get());
    // Without a fill there is nothing to show, closed or not.
    OPtr<Path> bare(Corner(kPathClosed));
    EXPECT_EQ(bare->GetEffectiveFill(), nullptr);
}

// Drawing into a real bitmap (the platform's drawing, as the view draws).
class EffectiveFillPixels : public test::PortRuntimeTest {
protected:
    // The path drawn alone at 2 pixels a point over (0,0)-(60,60); grey
    // level of the pixel at the point (x, y), y up.
    static uint32_t GreyAt(Element* e, double x, double y) {
        OPtr<List> list(NewList(classid::kElement));
        list->Append(e);
        const plat::Bitmap b = DrawElementsToBitmap(list.get(), test::R(0, 0, 60, 60), F(2), 120, 120);
        const plat::Bitmap top = b.topDown() ? b : b.convert(24, true, {});
        return top.pixel(static_cast<int>(x * 2), 119 - static_cast<int>(y * 2)) & 0xFF;
    }
};

TEST_F(EffectiveFillPixels, AnOpenPathPaintsNoFillAndAFillOpenOneDoes) {
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    for (const FlagCase& c : kFlagCases) {
        OPtr<Path> p(Corner(c.flags));
        test::SetFill(p.get(), fill.get());
        test::SetStroke(p.get(), nullptr);
        EXPECT_EQ(GreyAt(p.get(), 45, 15), c.showsFill ? 0u : 255u) << c.label << ": inside";
        EXPECT_EQ(GreyAt(p.get(), 15, 45), 255u) << c.label << ": outside the triangle";
    }
}

TEST_F(EffectiveFillPixels, AStrokedOpenPathShowsItsStrokeOnly) {
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    OPtr<BasicLine> stroke(test::Stroke(4));
    OPtr<Path> p(Corner(0));
    test::SetFill(p.get(), fill.get());
    test::SetStroke(p.get(), stroke.get());
    EXPECT_EQ(GreyAt(p.get(), 30, 0.5), 0u) << "on the stroke";
    EXPECT_EQ(GreyAt(p.get(), 45, 15), 255u) << "inside the would-be area";
}

// Picking through the document, as the selection tool does.
class EffectiveFillPick : public test::PortRuntimeTest {};

TEST_F(EffectiveFillPick, AnOpenPathIsNotPickedInsideItsWouldBeArea) {
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    for (const FlagCase& c : kFlagCases) {
        DocMan doc;
        OPtr<Path> p(Corner(c.flags));
        test::SetFill(p.get(), fill.get());
        doc.InsertElement(p.get(), doc.GetDefaultLayer(), kAppendIndex);
        EXPECT_EQ(doc.PickAt(2, F(45), F(15), false, false, false), c.showsFill ? p.get() : nullptr)
            << c.label << ": inside";
        // The outline itself is always picked.
        EXPECT_EQ(doc.PickAt(2, F(30), F(0), false, false, false), p.get()) << c.label << ": on the outline";
        // The hit code of the element itself: 2 the fill, 0 nothing.
        HitRequest request = MakeHitRequest(F(45), F(15), F(1), 2);
        EXPECT_EQ(p->HitsPoint(request), c.showsFill ? 2 : 0) << c.label;
    }
}

// A lens shows only where its path shows a fill: the centre handle of a
// lens fill on an open path is neither hit nor a part to drag.
TEST_F(EffectiveFillTest, TheLensCentreBelongsToAShownLensOnly) {
    OPtr<LensFill> lens(NewLensFill());
    OPtr<Color6> colour(NewColor6());
    colour->SetCMYK(0, 0, 65535, 0);
    lens->InitNew(kLensTransparency, colour.get(), F(50), F(45), F(15), kLensCenterPoint, false);
    for (const FlagCase& c : kFlagCases) {
        OPtr<Path> p(Corner(c.flags));
        test::SetFill(p.get(), lens.get());
        EXPECT_EQ(p->HitTest(F(45), F(15), F(2), nullptr, nullptr), c.showsFill ? -7 : 0) << c.label;
    }
}

}  // namespace
}  // namespace iw
