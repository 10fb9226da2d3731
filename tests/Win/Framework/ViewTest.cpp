// Responders and views: command chains, geometry, conversions, focusing,
// update rectangles, bindings and hit tests.
#include "tests/support/FrameworkSupport.h"

#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"

namespace fwtest {
namespace {

using iw::Fixed;
using iw::FixedPoint;
using iw::FixedRect;
using iw::kFixedOne;

// Multiplying by 65536 turns a double into 16.16 fixed point and the cast drops the rest, so
// F(0.75) is 49152 and a result is off by less than 1/65536.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0); }

// Obeys exactly one number, the one in handles. The useCommand flag picks which of the two numbers
// is compared with it, and asked counts the questions, so a test can tell a refusal from never
// having been reached.
class Obeyer : public iw::MRespond {
public:
    int32_t handles = 0;
    int asked = 0;
    bool ObeyCommand(int32_t itemId, iw::Object*, bool useCommand, int32_t command) override {
        ++asked;
        return (useCommand ? command : itemId) == handles;
    }
};

TEST(ResponderTest, CommandStopsAtTheFirstResponderThatObeys) {
    iw::Runtime::Get().Reset();
    auto* a = new Obeyer();
    auto* b = new Obeyer();
    auto* c = new Obeyer();
    for (Obeyer* r : {a, b, c})
        r->Init(iw::MRespond::kClassId);
    a->SetNextResponder(b);
    b->SetNextResponder(c);
    b->handles = 500;
    // The last argument picks the key. With false the third argument is compared, so 500 matches
    // b; the call with true further down matches on its first argument, 500, and the 9 plays no
    // part.
    EXPECT_TRUE(a->HandleCommand(7, nullptr, 500, false));
    EXPECT_EQ(c->asked, 0) << "the chain stops at b";
    EXPECT_TRUE(a->HandleCommand(500, nullptr, 9, true)) << "grouped: keyed on the command number";
    // a and c still have handles 0 and b has 500, so neither 1 nor 2 matches. The question runs
    // through the whole chain and raises c->asked from 0 to 1.
    EXPECT_FALSE(a->HandleCommand(1, nullptr, 2, false));
    EXPECT_EQ(c->asked, 1) << "asked only by the command nobody obeys";
    EXPECT_EQ(c->Click({}), nullptr);

    // A clone has no next responder.
    auto* plain = new iw::MRespond();
    plain->Init(iw::MRespond::kClassId);
    // The link is set before cloning, so the null found in the copy shows that Clone leaves it out
    // and not that it was null all along.
    plain->SetNextResponder(a);
    iw::Object* copy = plain->Clone();
    EXPECT_EQ(static_cast<iw::MRespond*>(copy)->GetNextResponder(), nullptr);
    copy->Retain();
    copy->Release();
    // The element type is spelled out because a, b and c are Obeyer pointers while plain is an
    // MRespond pointer, and a bare braced list needs one common type.
    for (iw::MRespond* r : std::initializer_list<iw::MRespond*>{a, b, c, plain})
        r->Delete();
    iw::Runtime::Get().Reset();
}

TEST(ResponderTest, DeleteDropsTheOwnReferenceAndLeavesOtherHoldersAShell) {
    iw::Runtime::Get().Reset();
    auto* r = new iw::MRespond();
    r->Init(iw::MRespond::kClassId);
    EXPECT_EQ(r->GetRefCount(), 1);
    // This raises the count from 1 to 2, and the first Delete takes it back to 1. If the second
    // Delete released again, the count would reach 0 under a holder that still relies on the
    // object.
    r->Retain();  // another holder
    r->Delete();
    EXPECT_EQ(r->GetRefCount(), 1);
    r->Delete();  // a second delete changes nothing
    EXPECT_EQ(r->GetRefCount(), 1);
    r->Release();
    iw::Runtime::Get().Reset();
}

TEST(ViewGeometryTest, InteriorAndConversionOfTheExample) {
    iw::Runtime::Get().Reset();
    FixedRect frameRect{0, 0, 100 * kFixedOne, 50 * kFixedOne};
    iw::MView* super = iw::NewMView(&frameRect);
    FixedRect subFrame{0, 0, 100 * kFixedOne, 50 * kFixedOne};
    iw::MView* v = iw::NewMView(&subFrame);
    super->AddSubview(v);
    v->SetOrigin(10 * kFixedOne, 20 * kFixedOne);
    v->SetScale(2 * kFixedOne, 2 * kFixedOne);
    FixedRect interior;
    // The interior starts at the origin and spans the frame size divided by the scale: x runs from
    // 10 to 10 + 100 / 2 = 60, y from 20 to 20 + 50 / 2 = 45.
    v->GetInterior(&interior);
    EXPECT_EQ(interior.x0, 10 * kFixedOne);
    EXPECT_EQ(interior.y0, 20 * kFixedOne);
    EXPECT_EQ(interior.x1, 60 * kFixedOne);
    EXPECT_EQ(interior.y1, 45 * kFixedOne);
    FixedPoint p;
    // Going into the view divides by the scale and adds the origin: 4 / 2 + 10 = 12 and 6 / 2 + 20
    // = 23. The frame starts at 0 and adds nothing. ConvertPointTo runs it backwards, (12 - 10) *
    // 2 = 4.
    EXPECT_TRUE(v->ConvertPointFrom(super, 4 * kFixedOne, 6 * kFixedOne, &p));
    EXPECT_EQ(p.x, 12 * kFixedOne);
    EXPECT_EQ(p.y, 23 * kFixedOne);
    FixedPoint back;
    EXPECT_TRUE(v->ConvertPointTo(super, p.x, p.y, &back));
    EXPECT_EQ(back.x, 4 * kFixedOne);
    EXPECT_EQ(back.y, 6 * kFixedOne);
    // A delta is a distance, so only the scale applies, 8 / 2 = 4, and the origin stays out. In
    // the range check below, 30000 would map to (30000 - 10) * 2 = 59980, while signed 16.16 ends
    // just under 32768.
    FixedPoint d;
    EXPECT_TRUE(v->ConvertDeltaFrom(nullptr, 8 * kFixedOne, 4 * kFixedOne, &d));
    EXPECT_EQ(d.x, 4 * kFixedOne);
    EXPECT_EQ(d.y, 2 * kFixedOne);
    // Out of range results are reported.
    EXPECT_FALSE(v->ConvertPointTo(nullptr, 30000 * kFixedOne, 0, &p));
    super->Delete();
    iw::Runtime::Get().Reset();
}

TEST(ViewGeometryTest, DeepChainsRoundTripAgainstDoubles) {
    iw::Runtime::Get().Reset();
    // Ten nested views with origins and scales from a seeded table; the
    // device point of a local point is checked against the same mapping in
    // doubles.
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps at 32 bits by definition, so each run sees the same sequence and a
    // failure can be repeated.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    iw::MView* root = iw::NewMView();
    iw::MView* leaf = root;
    struct Map { double fx, fy, ox, oy, sx, sy; };
    std::vector<Map> maps;
    FixedRect rootFrame{0, 0, 800 * kFixedOne, 600 * kFixedOne};
    root->SetFrame(rootFrame);
    // The root gets no origin or scale, so its entry is the identity. It keeps the index in maps
    // equal to the depth of the view.
    maps.push_back({0, 0, 0, 0, 1, 1});
    for (int i = 0; i < 9; ++i) {
        // Initializers in braces are evaluated left to right, so the generated numbers land in the
        // same fields each time. The scales are 0.5, 0.75, 1 or 1.25, which 16.16 holds exactly.
        Map m{double(next() % 40), double(next() % 40), double(next() % 20) - 10, double(next() % 20) - 10,
              0.5 + (next() % 4) * 0.25, 0.5 + (next() % 4) * 0.25};
        FixedRect f{F(m.fx), F(m.fy), F(m.fx + 100), F(m.fy + 100)};
        iw::MView* v = iw::NewMView(&f);
        leaf->AddSubview(v);
        v->SetOrigin(F(m.ox), F(m.oy));
        v->SetScale(F(m.sx), F(m.sy));
        maps.push_back(m);
        leaf = v;
    }
    for (int k = 0; k < 50; ++k) {
        double x = double(next() % 2000) / 10 - 100, y = double(next() % 2000) / 10 - 100;
        double dx = x, dy = y;
        // Runs from the leaf to the root, as a local point travels outwards. The decrement sits in
        // the test because i is unsigned: index 0 is still handled and i is never compared below
        // zero.
        for (size_t i = maps.size(); i-- > 0;) {
            dx = (dx - maps[i].ox) * maps[i].sx + maps[i].fx;
            dy = (dy - maps[i].oy) * maps[i].sy + maps[i].fy;
        }
        FixedPoint device, local;
        ASSERT_TRUE(leaf->ConvertPointTo(nullptr, F(x), F(y), &device));
        EXPECT_NEAR(iw::FixedToDouble(device.x), dx, 1e-3) << k;
        EXPECT_NEAR(iw::FixedToDouble(device.y), dy, 1e-3) << k;
        // The input is the device point already rounded to fixed, so this check carries the
        // rounding of both directions.
        ASSERT_TRUE(leaf->ConvertPointFrom(nullptr, device.x, device.y, &local));
        EXPECT_NEAR(iw::FixedToDouble(local.x), x, 1e-3) << k;
        EXPECT_NEAR(iw::FixedToDouble(local.y), y, 1e-3) << k;
    }
    root->Delete();
    iw::Runtime::Get().Reset();
}

TEST(ViewGeometryTest, BindingSharesTheGrowthAmongFlexibleParts) {
    iw::Runtime::Get().Reset();
    struct Case {
        uint16_t binding;
        Fixed x0, width, y0, height;
        const char* label;
    };
    // The growth of 12 is split evenly among the flexible parts. Two parts get 6 each (10 to 16,
    // 20 to 26), three get 4 each (10 to 14, 20 to 24). A direction without a flexible part keeps
    // its 10 and 20.
    const Case cases[] = {
        {0x0003, 16 * kFixedOne, 26 * kFixedOne, 10 * kFixedOne, 20 * kFixedOne, "left margin and width"},
        {0x0007, 14 * kFixedOne, 24 * kFixedOne, 10 * kFixedOne, 20 * kFixedOne, "all three horizontal"},
        {0x0030, 10 * kFixedOne, 20 * kFixedOne, 16 * kFixedOne, 26 * kFixedOne, "bottom margin and height"},
        {0x0000, 10 * kFixedOne, 20 * kFixedOne, 10 * kFixedOne, 20 * kFixedOne, "fixed"},
    };
    for (const Case& c : cases) {
        FixedRect sf{0, 0, 100 * kFixedOne, 100 * kFixedOne};
        iw::MView* super = iw::NewMView(&sf);
        super->SetFlag4(true);
        FixedRect f{10 * kFixedOne, 10 * kFixedOne, 30 * kFixedOne, 30 * kFixedOne};
        iw::MView* v = iw::NewMView(&f);
        v->SetBinding(c.binding);
        super->AddSubview(v);
        // 12 divides by two and by three without a remainder, so the frames can be compared
        // exactly.
        super->ResizeBy(12 * kFixedOne, 12 * kFixedOne);
        FixedRect now;
        v->GetFrame(&now);
        EXPECT_EQ(now.x0, c.x0) << c.label;
        EXPECT_EQ(now.x1 - now.x0, c.width) << c.label;
        EXPECT_EQ(now.y0, c.y0) << c.label;
        EXPECT_EQ(now.y1 - now.y0, c.height) << c.label;
        super->Delete();
    }
    iw::Runtime::Get().Reset();
}

class CountingView : public iw::MView {
public:
    std::vector<int32_t> drawnWith;
    void DrawSelf(const FixedRect*, int32_t count) override { drawnWith.push_back(count); }
};

TEST_F(FrameworkTest, FocusStackRefusesThe32ndViewAndUnfocusChecksTheTop) {
    iw::MWindow* w = iw::NewMWindow();
    w->Show();
    iw::MView* root = w->GetRootView();
    std::vector<iw::MView*> views;
    for (int i = 0; i < 32; ++i) {
        iw::MView* v = iw::NewMView();
        root->AddSubview(v);
        views.push_back(v);
    }
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE(views[i]->FocusDraw()) << i;
    EXPECT_EQ(iw::FocusedViewCount(), 31);
    EXPECT_EQ(iw::PortFrameDepth(), 31);
    // The refused focus must not leave a half-done push: both the view count and the port frame
    // depth are checked to be 31 again afterwards.
    try {
        views[31]->FocusDraw();
        FAIL() << "the 32nd focus passed";
    } catch (const iw::ExceptionRec& e) {
        EXPECT_EQ(e.code(), -100);
    }
    EXPECT_EQ(iw::FocusedViewCount(), 31);
    EXPECT_EQ(iw::PortFrameDepth(), 31);
    try {
        // views[0] is focused but lies at the bottom of the stack, which raises -102. The same
        // call on an empty stack, at the end of the test, raises -101.
        views[0]->Unfocus();
        FAIL() << "unfocus off the top passed";
    } catch (const iw::ExceptionRec& e) {
        EXPECT_EQ(e.code(), -102);
    }
    EXPECT_EQ(iw::FocusedViewCount(), 31);
    // Views are unfocused in the reverse order of focusing, since only the top one may go.
    for (int i = 30; i >= 0; --i)
        views[i]->Unfocus();
    EXPECT_EQ(iw::PortFrameDepth(), 0);
    try {
        views[0]->Unfocus();
        FAIL();
    } catch (const iw::ExceptionRec& e) {
        EXPECT_EQ(e.code(), -101);
    }
}

TEST_F(FrameworkTest, SubviewsGetOneRectangleOfMoreThanFifteenAndHitsPreferTheLastAdded) {
    iw::MWindow* w = iw::NewMWindow();
    w->Show();
    iw::MView* root = w->GetRootView();
    auto* a = new CountingView();
    a->InitView(iw::MView::kClassId, nullptr);
    auto* b = new CountingView();
    b->InitView(iw::MView::kClassId, nullptr);
    FixedRect area{0, 0, 50 * kFixedOne, 50 * kFixedOne};
    a->SetFrame(area);
    b->SetFrame(area);
    root->AddSubview(a);
    root->AddSubview(b);
    std::vector<FixedRect> rects(20, area);
    // 20 rectangles are over the limit, so each subview is drawn with a single one; the 15 of the
    // next Draw still arrive one by one. DrawSelf runs once per Draw in both cases.
    root->Draw(rects.data(), 20);
    ASSERT_EQ(a->drawnWith.size(), 1u);
    EXPECT_EQ(a->drawnWith[0], 1);
    root->Draw(rects.data(), 15);
    EXPECT_EQ(a->drawnWith.back(), 15);
    // a and b cover the same area, so only the order of adding decides. A point outside both,
    // (100, 100), yields the root itself.
    EXPECT_EQ(root->FindSubviewAt(10 * kFixedOne, 10 * kFixedOne), b);
    EXPECT_EQ(root->FindSubviewAt(100 * kFixedOne, 100 * kFixedOne), root);
    EXPECT_EQ(iw::FocusedViewCount(), 0);
}

}  // namespace
}  // namespace fwtest
