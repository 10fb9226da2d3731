// Colour-stop lists and the gradient fills: stop order and colour lookup,
// the stored form, properties, blending, positions, the PostScript they
// write (rendered by Ghostscript and compared with the ramp computed
// independently) and the band counts of screen drawing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Db/ContainerRoundTrip.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/ContourFill.h"
#include "Core/Db/GradientFills.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Paint/GradientDrawing.h"
#include "Core/Paint/PSEmitter.h"
#include "support/ExternalTool.h"
#include "support/Ghostscript.h"

namespace iw {
namespace {

// Converts a double to 16.16 fixed point by multiplying by 65536 and cutting off the rest, without
// rounding: 0.25 gives exactly 16384, while 0.1 gives 6553 from 6553.6. Values that are not sums
// of powers of two are therefore slightly low, which is one reason several checks below allow a
// difference of 1 or 2 units.
constexpr Fixed Pt(double v) { return static_cast<Fixed>(v * 65536.0); }

// Each test starts and ends with a reset Runtime, so process-wide state set up by one test does
// not reach the next. The two helpers build and read the CMYK colours that the tests pass around
// as raw Object pointers; the owning OPtr locals must outlive the lists and fills that are checked
// against them.
class GradientFillsTest : public ::testing::Test {
protected:
    // The environment variable is set before Reset, so that the fresh state finds the source
    // tree's resources from the start. The last argument 1 overwrites a value inherited from the
    // shell.
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        Runtime::Get().Reset();
    }
    void TearDown() override { Runtime::Get().Reset(); }

    // Channels run from 0 to 65535 for full ink. The colour returned is the interned one and not
    // the local that was filled in, and the tests rely on that object's identity: many of them
    // compare colours by pointer, as in GetColor(i) against a.get().
    static OPtr<Object> Cmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
        OPtr<Color6> color(NewColor6());
        color->SetCMYK(c, m, y, k);
        return OPtr<Object>(InternColor(color.get()));
    }
    // The cast is unchecked, so the argument must be a non-null Color6; the black channel is the
    // fourth of the array.
    static uint16_t K(Object* color) {
        uint16_t cmyk[4];
        static_cast<Color6*>(color)->GetCMYK(cmyk);
        return cmyk[3];
    }
};

// Keys are numbered 1, 2, 3 in the order of the arguments, not of the positions. For stops given
// at 0.5, 0 and 1.0, key 1 belongs to the one at 0.5 even though it ends up at index 1.
OPtr<MultiColorList> Stops(std::initializer_list<std::pair<Object*, double>> stops) {
    OPtr<MultiColorList> list(NewMultiColorList());
    intptr_t key = 1;
    for (const auto& [color, position] : stops)
        list->InsertStop(color, Pt(position), key++);
    return list;
}

TEST_F(GradientFillsTest, StopsKeepPositionOrderAndInsertionOrderAtOnePosition) {
    // Four different black values keep the interned colours distinct, so each pointer identifies
    // one stop. The stops go in out of order: a at 0.5, b at 0, c at 1.0, d at 0.5. Sorted by
    // position this gives b, a, d, c, with a before d because it was inserted first.
    OPtr<Object> a = Cmyk(0, 0, 0, 1000), b = Cmyk(0, 0, 0, 2000), c = Cmyk(0, 0, 0, 3000), d = Cmyk(0, 0, 0, 4000);
    OPtr<MultiColorList> list = Stops({{a.get(), 0.5}, {b.get(), 0}, {c.get(), 1.0}, {d.get(), 0.5}});
    ASSERT_EQ(list->GetCount(), 4);
    const Fixed want[4] = {0, kFixedHalf, kFixedHalf, kFixedOne};
    Object* colors[4] = {b.get(), a.get(), d.get(), c.get()};
    for (int16_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list->GetPosition(i), want[i]);
        EXPECT_EQ(list->GetColor(i), colors[i]);
        // Stops made by InsertStop without a third value read back as -1.0 here, and the container
        // test further down expects the same after writing and reading.
        EXPECT_EQ(list->GetThird(i), -kFixedOne);
    }
    EXPECT_EQ(list->GetColor(4), nullptr);
    EXPECT_EQ(list->GetColor(-1), nullptr);
    // Key 2 is b, the stop at position 0 and so an end of the list; key 1 is a, which lies between
    // the ends.
    EXPECT_TRUE(list->IsEndKey(2));
    EXPECT_FALSE(list->IsEndKey(1));
    // Removing an unknown key changes nothing and raises nothing. Removing key 1 takes out a, so
    // index 1, where a stood, now holds d.
    list->RemoveStopByKey(99);
    EXPECT_EQ(list->GetCount(), 4);
    list->RemoveStopByKey(1);
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetColor(1), d.get());
}

TEST_F(GradientFillsTest, ColorAtBlendsThePairAroundThePosition) {
    OPtr<Object> black = Cmyk(0, 0, 0, 65535), red = Cmyk(0, 65535, 65535, 0), white = Cmyk(0, 0, 0, 0);
    OPtr<MultiColorList> list = Stops({{black.get(), 0}, {red.get(), 0.5}, {white.get(), 1.0}});
    // 0.25 is halfway from the black stop at 0 to the red stop at 0.5, so the local fraction is
    // 0.25 / 0.5 = 0.5. Black falls from 65535 and magenta rises from 0 to about 32768 each; the
    // white stop has no part in it.
    Object* at = list->ColorAt(Pt(0.25));
    ASSERT_NE(at, nullptr);
    uint16_t cmyk[4];
    static_cast<Color6*>(at)->GetCMYK(cmyk);
    // The black-red blend at 0.5.
    EXPECT_NEAR(cmyk[1], 32768, 2);
    EXPECT_NEAR(cmyk[3], 32768, 2);
    // At both ends the stop's own object comes back rather than an equal copy, which is why
    // pointers are compared.
    EXPECT_EQ(list->ColorAt(0), black.get());
    EXPECT_EQ(list->ColorAt(kFixedOne), white.get());
    // A list whose first stop is at 0.2: null before it, the first colour at 0.
    OPtr<MultiColorList> late = Stops({{black.get(), 0.2}, {white.get(), 1.0}});
    EXPECT_EQ(late->ColorAt(Pt(0.1)), nullptr);
    EXPECT_EQ(late->ColorAt(0), black.get());
    // Two stops at one position: the later stop's colour, no 0 / 0.
    OPtr<MultiColorList> step = Stops({{black.get(), 0}, {red.get(), 0.5}, {white.get(), 0.5}, {black.get(), 1.0}});
    Object* edge = step->ColorAt(kFixedHalf);
    ASSERT_NE(edge, nullptr);
    // Either colour at the shared position passes, compared by value. What the check rules out is
    // a blend of the two or some other colour.
    EXPECT_EQ(CompareObjects(edge, red.get()) == 0 || CompareObjects(edge, white.get()) == 0, true);
}

TEST_F(GradientFillsTest, ListsCompareByCountThenPositionsAndBlendPairwise) {
    OPtr<Object> a = Cmyk(0, 0, 0, 0), b = Cmyk(0, 0, 0, 65535);
    OPtr<MultiColorList> two = Stops({{a.get(), 0}, {b.get(), 1}});
    OPtr<MultiColorList> three = Stops({{a.get(), 0}, {b.get(), 0.5}, {a.get(), 1}});
    OPtr<MultiColorList> three2 = Stops({{a.get(), 0}, {b.get(), 0.7}, {a.get(), 1}});
    // The count decides first, so two stops sort before three whatever their colours. With equal
    // counts the first differing position decides: 0.5 against 0.7 gives -1.
    EXPECT_EQ(two->CompareFields(three.get(), false), -1);
    EXPECT_EQ(three->CompareFields(two.get(), false), 1);
    EXPECT_EQ(three->CompareFields(three2.get(), true), -1);
    int16_t difference = 0;
    OPtr<Object> mid(three->Interpolate(three2.get(), kFixedHalf, 0, &difference));
    auto* blended = ObjectCast<MultiColorList>(mid.get());
    ASSERT_NE(blended, nullptr);
    // Positions are blended pair by pair: halfway between 0.5 and 0.7 is 0.6. In fixed units that
    // is (32768 + 45875) / 2 = 39321.5, hence the tolerance of 1.
    EXPECT_NEAR(blended->GetPosition(1), Pt(0.6), 1);
    try {
        // Pairwise blending needs equal lengths, so two stops against three must throw code 16.
        // FAIL is reached when the call returns normally.
        two->Interpolate(three.get(), kFixedHalf, 0, &difference);
        FAIL() << "lists of different lengths blended";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 16);
    }
}

TEST_F(GradientFillsTest, FillsRoundTripThroughTheContainerAndEmptyListsCountAsNone) {
    OPtr<Object> a = Cmyk(0, 0, 0, 0), b = Cmyk(65535, 0, 0, 0), c = Cmyk(0, 0, 0, 65535);
    OPtr<MultiColorList> list = Stops({{a.get(), 0}, {b.get(), 0.25}, {c.get(), 1}});
    OPtr<TaperedFillX> linear(NewTaperedFillX());
    linear->Init(a.get(), c.get(), Pt(30), 2);
    linear->SetObjectProp(PropName(Prop::kColorList), 0, list.get());
    linear->SetShortProp(PropName(Prop::kOverprint), 0, 1);
    OPtr<RadialFillX> radial(NewRadialFillX());
    radial->Init(a.get(), c.get(), 1, Pt(0.25), Pt(0.75), 1);
    OPtr<ContourFill> contour(NewContourFill());
    contour->SetShortProp(PropName(Prop::kTaper), 0, 70);
    OPtr<MList> all(NewMList(0));
    for (Object* o : {static_cast<Object*>(linear.get()), static_cast<Object*>(radial.get()),
                      static_cast<Object*>(contour.get())})
        all->Append(o);
    // The empty lists raise the object count, because the filers refuse to write a document with
    // too few objects. They are appended after the three fills, so the fills keep the indices 0 to
    // 2 used below.
    for (int i = 0; i < 10; ++i) {
        OPtr<MList> pad(NewMList(0));
        all->Append(pad.get());
    }
    OPtr<Object> back = test::ContainerRoundTrip(all.get(), "KVX5");
    auto* list2 = ObjectCast<MList>(back.get());
    ASSERT_NE(list2, nullptr);
    // Reading creates new objects, so originals and copies are compared by value and not by
    // pointer.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CompareObjects(list2->At(i), all->At(i)), 0) << i;
    auto* linear2 = ObjectCast<TaperedFillX>(list2->At(0));
    ASSERT_NE(linear2, nullptr);
    EXPECT_EQ(linear2->GetList()->GetThird(1), -kFixedOne);
    EXPECT_EQ(linear2->GetShortProp(PropName(Prop::kOverprint), 0), 1);
    EXPECT_EQ(ObjectCast<ContourFill>(list2->At(2))->GetAmount(), 70);
    // An empty list is no list: the end colours decide.
    OPtr<MultiColorList> empty(NewMultiColorList());
    OPtr<RadialFillX> none(NewRadialFillX());
    none->Init(a.get(), c.get(), 0, 0, 0, 0);
    // The list is set but holds no stops, so GetList reports null and ColorAtPosition(0) falls
    // back to the first colour given to Init.
    none->SetObjectProp(PropName(Prop::kColorList), 0, empty.get());
    EXPECT_EQ(none->GetList(), nullptr);
    EXPECT_EQ(CompareObjects(none->ColorAtPosition(0), a.get()), 0);
}

TEST_F(GradientFillsTest, LinearDefaultsAnglesAndColourIndices) {
    // A newly created fill is still at angle 0 and ramp kind 0; the defaults of 270 degrees and
    // the even ramp, kind 1, come from Reset. Code that creates a fill without calling Reset or
    // Init gets the zeros.
    OPtr<TaperedFill> fill(NewTaperedFill());
    EXPECT_EQ(fill->GetAngle(), 0);
    EXPECT_EQ(fill->GetRampKind(), 0);
    fill->Reset();
    EXPECT_EQ(fill->GetAngle(), Pt(270));
    EXPECT_EQ(fill->GetRampKind(), 1);
    // The property setter rounds to whole degrees, so 45.6 is stored as 46. Init is given whole
    // angles throughout these tests.
    fill->SetIntProp(PropName(Prop::kAngle), 0, Pt(45.6));
    EXPECT_EQ(fill->GetAngle(), Pt(46));
    EXPECT_EQ(fill->GetShortProp(PropName(Prop::kProcType), 0), 6);
    EXPECT_EQ(fill->GetEditorId(), 223);
    Object* slot = nullptr;
    try {
        // Without a stop list index 3 is out of range for the linear class, which throws code 27
        // with context 100. The radial call at the end of the test has the same arguments and must
        // return without throwing.
        fill->AccessColor(&slot, 3, true);
        FAIL() << "index 3 accepted";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 27);
        EXPECT_EQ(e.context(), 100);
    }
    OPtr<RadialFill> radial(NewRadialFill());
    radial->AccessColor(&slot, 3, true);  // ignored by the radial classes without a list
}

TEST_F(GradientFillsTest, SettingTheListResetsTheEndColoursAndTheEndsFollowTheList) {
    OPtr<Object> a = Cmyk(0, 0, 0, 0), b = Cmyk(65535, 0, 0, 0), c = Cmyk(0, 0, 0, 65535), d = Cmyk(0, 65535, 0, 0);
    OPtr<TaperedFillX> fill(NewTaperedFillX());
    // Both ends start as d, a colour that is not in the list, so the two checks after the list is
    // set can pass only if the ends were taken from its first and last stops, a and c.
    fill->Init(d.get(), d.get(), 0, 1);
    OPtr<MultiColorList> list = Stops({{a.get(), 0}, {b.get(), 0.5}, {c.get(), 1}});
    fill->SetObjectProp(PropName(Prop::kColorList), 0, list.get());
    EXPECT_EQ(fill->GetColor(), a.get());
    EXPECT_EQ(fill->GetColor2(), c.get());
    // With a list in place, setting the second end colour also writes through to the last stop,
    // index 2 of three. List and end colours thus stay in step in both directions.
    fill->SetObjectProp(PropName(Prop::kColor2), 0, d.get());
    EXPECT_EQ(fill->GetList()->GetColor(2), d.get());
    // Two stops behave as the plain fill.
    OPtr<MultiColorList> two = Stops({{a.get(), 0}, {c.get(), 1}});
    fill->SetObjectProp(PropName(Prop::kColorList), 0, two.get());
    // A list of two stops counts as 0 here, so the fill takes the path for two plain end colours.
    // Halfway from black 0 to 65535 is 32767.5, which is rounded up to 32768.
    EXPECT_EQ(fill->ManyStopCount(), 0);
    EXPECT_EQ(K(fill->ColorAtPosition(kFixedHalf)), 32768);
}

TEST_F(GradientFillsTest, BlendingFollowsTheFamilyRules) {
    OPtr<Object> a = Cmyk(0, 0, 0, 0), c = Cmyk(0, 0, 0, 65535);
    OPtr<TaperedFill> first(NewTaperedFill());
    first->Init(a.get(), c.get(), Pt(350), 1);
    OPtr<TaperedFill> second(NewTaperedFill());
    second->Init(a.get(), c.get(), Pt(10), 2);
    int16_t difference = 0;
    // Angles are blended as plain numbers and not along the shorter way round the circle: (350 +
    // 10) / 2 = 180, where the short way would pass through 0.
    OPtr<Object> mid(first->Interpolate(second.get(), kFixedHalf, 0, &difference));
    EXPECT_EQ(static_cast<TaperedFill*>(mid.get())->GetAngle(), Pt(180));
    EXPECT_EQ(static_cast<TaperedFill*>(mid.get())->GetRampKind(), 1);  // the first fill's
    // A TaperedFill with a TaperedFillX takes the nearer class.
    OPtr<TaperedFillX> x(NewTaperedFillX());
    x->Init(a.get(), c.get(), Pt(10), 1);
    // The blend fraction selects the class of the result: at 0.25 the first operand is nearer and
    // gives TaperedFill, at 0.75 the second gives TaperedFillX.
    OPtr<Object> nearFirst(first->Interpolate(x.get(), Pt(0.25), 0, &difference));
    OPtr<Object> nearSecond(first->Interpolate(x.get(), Pt(0.75), 0, &difference));
    EXPECT_EQ(nearFirst->GetClassId(), classid::kTaperedFill);
    EXPECT_EQ(nearSecond->GetClassId(), classid::kTaperedFillX);
    // RadialFill with RadialFillX: 16.
    OPtr<RadialFill> r(NewRadialFill());
    OPtr<RadialFillX> rx(NewRadialFillX());
    try {
        r->Interpolate(rx.get(), kFixedHalf, 0, &difference);
        FAIL() << "radial classes blended";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 16);
    }
    // The first contour fill keeps its initial amount of 50 and the second is set to 100, so the
    // halfway amount is 75. The amount is reached through the kTaper property, which on the linear
    // fill sets the ramp kind.
    OPtr<ContourFill> c1(NewContourFill()), c2(NewContourFill());
    c2->SetShortProp(PropName(Prop::kTaper), 0, 100);
    OPtr<Object> cm(c1->Interpolate(c2.get(), kFixedHalf, 0, &difference));
    EXPECT_EQ(static_cast<ContourFill*>(cm.get())->GetAmount(), 75);
}

TEST_F(GradientFillsTest, RadialCentreModeSwatchAndPositions) {
    OPtr<RadialFill> fill(NewRadialFill());
    // With 0 as the last argument the centre of 0.1 passed to Init is not reported and the
    // property reads 0.5. Setting a centre property switches the mode to 1. Both coordinates are
    // then set to 0.5, so the checks that follow work from a centred fill whichever mode applies.
    fill->Init(nullptr, nullptr, 0, Pt(0.1), Pt(0.1), 0);
    EXPECT_EQ(fill->GetIntProp(PropName(Prop::kCenterX), 0), kFixedHalf);
    fill->SetIntProp(PropName(Prop::kCenterX), 0, Pt(0.5));
    EXPECT_EQ(fill->GetRadialMode(), 1);
    fill->SetIntProp(PropName(Prop::kCenterY), 0, Pt(0.5));
    // The swatch is split by distance from the centre: a point 0.30 away picks the second colour
    // and one 0.34 away the first, so the border lies between these two distances.
    EXPECT_EQ(fill->ColorPropName(Pt(0.8), Pt(0.5)), PropName(Prop::kColor2));
    EXPECT_EQ(fill->ColorPropName(Pt(0.84), Pt(0.5)), PropName(Prop::kColor));
    OPtr<RectFigure> square(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{0, 0, Pt(100), Pt(100)}, nullptr));
    // Radial positions run inwards: 1 at the centre and 0 at the corners. For this square the
    // radius is hypot(50, 50) = 70.71; the point (75, 75) is 35.36 from the centre and gives 1 -
    // 35.36 / 70.71 = 0.5.
    EXPECT_EQ(fill->FractionAt(Pt(50), Pt(50), square.get()), kFixedOne);
    EXPECT_EQ(fill->FractionAt(Pt(100), Pt(100), square.get()), 0);
    // The radius is the distance to a corner: halfway there is 0.5.
    EXPECT_NEAR(fill->FractionAt(Pt(75), Pt(75), square.get()), kFixedHalf, 2);
    // A figure collapsed to its centre: position 0, no division by zero.
    OPtr<RectFigure> dot(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{Pt(5), Pt(5), Pt(5), Pt(5)}, nullptr));
    EXPECT_EQ(fill->FractionAt(Pt(5), Pt(5), dot.get()), 0);
}

// Linear positions: the closed form (x' - L) / (R - L) of the point turned
// by -angle about the centre of the bounds.
TEST_F(GradientFillsTest, LinearFractionMatchesTheClosedForm) {
    OPtr<RectFigure> rect(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{0, 0, Pt(200), Pt(100)}, nullptr));
    // The fixed seed makes the sampled points the same on every run with a given C library, so a
    // failure can be repeated.
    std::srand(7);
    for (double angle : {0.0, 30.0, 90.0, 135.0, 270.0}) {
        OPtr<TaperedFill> fill(NewTaperedFill());
        fill->Init(nullptr, nullptr, Pt(angle), 1);
        const double rad = angle * M_PI / 180.0, cs = std::cos(-rad), sn = std::sin(-rad);
        // The limits start reversed so that the first corner sets both; after the four corners
        // they hold the extent of the turned rectangle. At 90 degrees tx becomes y - 50, the
        // limits are -50 and 50, and a point at y = 75 expects (25 + 50) / 100 = 0.75.
        double lo = 1e9, hi = -1e9;
        for (double x : {0.0, 200.0})
            for (double y : {0.0, 100.0}) {
                const double tx = (x - 100) * cs - (y - 50) * sn;
                lo = std::min(lo, tx);
                hi = std::max(hi, tx);
            }
        for (int i = 0; i < 20; ++i) {
            const double x = std::rand() % 200, y = std::rand() % 100;
            const double tx = (x - 100) * cs - (y - 50) * sn;
            const double want = std::clamp((tx - lo) / (hi - lo), 0.0, 1.0);
            EXPECT_NEAR(fill->FractionAt(Pt(x), Pt(y), rect.get()) / 65536.0, want, 0.002) << angle;
        }
    }
}

TEST_F(GradientFillsTest, StepCountsAtTheirBounds) {
    // With flags 0 and quality set, the rows fit half the length: 40 gives 20, 1000 stops at 33,
    // and 0 still gives the minimum of 2. Flag 0x20 lifts that limit to allow 500, but changes
    // nothing without quality. Under 0x4 the colour count sets the cap: 64 for 2 colours, 128 for
    // 16, 256 for 256 and 1024 for 1 << 24.
    struct Case {
        bool quality;
        uint16_t flags;
        double length;
        int32_t colors;
        int32_t want;
    } cases[] = {
        {true, 0, 0, 1 << 24, 2},       {true, 0, 40, 1 << 24, 20},   {true, 0, 1000, 1 << 24, 33},
        {true, 0x20, 1000, 1 << 24, 500}, {true, 0x40, 5000, 1 << 24, 1024},
        {false, 0, 30, 1 << 24, 5},     {false, 0, 600, 1 << 24, 9},  {false, 0x20, 600, 1 << 24, 9},
        {true, 0x4, 1000, 2, 64},       {true, 0x4, 400, 16, 50},     {true, 0x4, 4000, 16, 128},
        {false, 0x4, 4000, 256, 256},   {false, 0x4, 8000, 1 << 24, 1024}, {false, 0x4, 400, 1 << 24, 100},
        // A two-colour printer: 400 units give 400 / 8 bands, 10,000 the cap.
        {true, 0x4, 400, 2, 50},        {true, 0x4, 10000, 2, 64},    {false, 0x4, 0.01, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradientStepCount(c.quality, c.flags, Pt(c.length), c.colors), c.want)
            << c.quality << " " << c.flags << " " << c.length;
    // Kind 2 is log10(1 + 9p), which keeps both ends in place since log10(1) = 0 and log10(10) =
    // 1, and lifts the middle to log10(5.5) = 0.7404, or 48520 in fixed units. Kind 1 returns the
    // position unchanged.
    EXPECT_EQ(GradientRamp(2, kFixedOne), kFixedOne);
    EXPECT_EQ(GradientRamp(2, 0), 0);
    EXPECT_NEAR(GradientRamp(2, kFixedHalf), std::lround(std::log10(5.5) * 65536), 1);
    EXPECT_EQ(GradientRamp(1, kFixedHalf), kFixedHalf);
}

// Builds a complete page for one fill. The order matters: the procedure set and the inks must be
// registered before WriteResources writes them out, and the path must stand before WritePS, which
// paints it. The path is a fixed 100 by 100 square, so the figure passed in needs the same bounds
// for the ramp to match it.
std::string Program(Procedure* fill, Element* figure, int32_t flags) {
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, flags));
    emitter->NeedResource(kPSOutlineProcSet);
    fill->CollectInks(emitter.get(), nullptr, 1);
    emitter->WriteResources();
    emitter->Write("0 0 m 100 0 L 100 100 L 0 100 L closepath\n");
    fill->WritePS(emitter.get(), figure, false);
    emitter->Write("showpage\n");
    return emitter->GetOutput();
}

TEST_F(GradientFillsTest, PostScriptTemplatesAndEscapes) {
    OPtr<Object> a = Cmyk(0, 0, 0, 0), c = Cmyk(0, 0, 0, 65535);
    OPtr<RectFigure> square(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{0, 0, Pt(100), Pt(100)}, nullptr));
    OPtr<TaperedFill> same(NewTaperedFill());
    same->Init(c.get(), c.get(), 0, 1);
    // Equal end colours need no ramp and are written as a plain fill. The newline in the searched
    // text limits the match to the name at the end of a line, as in a call, so a mention elsewhere
    // on a line does not count.
    const std::string solid = Program(same.get(), square.get(), 0);
    EXPECT_NE(solid.find("IwFill"), std::string::npos);
    EXPECT_EQ(solid.find("IwLinearRamp\n"), std::string::npos);
    OPtr<TaperedFill> log(NewTaperedFill());
    log->Init(a.get(), c.get(), 0, 2);
    EXPECT_NE(Program(log.get(), square.get(), 0).find("{ 9 mul 1 add log }"), std::string::npos);
    // On this class the kTaper property is the ramp kind: setting it to 1 turns the logarithmic
    // fill into an even one, whose transfer procedure is written empty.
    log->SetShortProp(PropName(Prop::kTaper), 0, 1);
    EXPECT_NE(Program(log.get(), square.get(), 0).find("{ } [0 0 0 0] [0 0 0 1] IwLinearRamp"), std::string::npos);
    // Three stops: two band pairs, each a quarter point wider at both sides.
    OPtr<TaperedFillX> three(NewTaperedFillX());
    three->Init(a.get(), c.get(), 0, 1);
    OPtr<MultiColorList> list = Stops({{a.get(), 0}, {c.get(), 0.5}, {a.get(), 1}});
    three->SetObjectProp(PropName(Prop::kColorList), 0, list.get());
    const std::string bands = Program(three.get(), square.get(), 0);
    size_t count = 0;
    for (size_t at = bands.find("IwLinearRamp\n"); at != std::string::npos; at = bands.find("IwLinearRamp\n", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << bands;
    // The stop at 0.5 falls at 50 points. The pair from 50 to 100 is painted from 49.75 to 100.25
    // and the pair from 0 to 50 from -0.25 to 50.25, so the two overlap by half a point and leave
    // no gap at the joint.
    EXPECT_NE(bands.find("0 49.75 100 100.25 "), std::string::npos) << bands;
    EXPECT_NE(bands.find("0 -0.25 100 50.25 "), std::string::npos) << bands;
}

// Ghostscript paints the ramp: at 72 dpi a 100-point ramp has 50 bands of 2
// points; column x lies in band x / 2 and shows the colour at
// ramp(band / 49), p for the even ramp and log10(1 + 9p) for the
// logarithmic one. The expected columns are painted by a plain program of
// solid strips (Ghostscript's own CMYK to grey conversion on both sides).
TEST_F(GradientFillsTest, GhostscriptRendersTheRampsAtTheirPositions) {
    OPtr<Object> white = Cmyk(0, 0, 0, 0), black = Cmyk(0, 0, 0, 65535);
    OPtr<RectFigure> square(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{0, 0, Pt(100), Pt(100)}, nullptr));
    for (int16_t kind : {1, 2}) {
        OPtr<TaperedFill> fill(NewTaperedFill());
        fill->Init(white.get(), black.get(), 0, kind);
        const test::GreyImage image = test::RenderPostScript(Program(fill.get(), square.get(), 0));
        std::string strips;
        for (int x = 0; x < 100; ++x) {
            // The integer division is intended: columns 0 and 1 share band 0, columns 98 and 99
            // share band 49, where t reaches 1. Column 24 is in band 12, so t = 0.245 and the
            // logarithmic ramp gives log10(3.204) = 0.506.
            const double t = (x / 2) / 49.0;
            const double k = kind == 2 ? std::log10(1 + 9 * t) : t;
            strips += "0 0 0 " + std::to_string(k) + " setcmykcolor " + std::to_string(x) + " 0 1 100 rectfill\n";
        }
        const test::GreyImage expected = test::RenderPostScript(strips + "showpage\n");
        ASSERT_FALSE(image.pixels.empty()) << Program(fill.get(), square.get(), 0);
        ASSERT_FALSE(expected.pixels.empty());
        for (int x = 1; x < 100; x += 3)
            EXPECT_NEAR(image.At(x, 50), expected.At(x, 50), 3) << kind << " x " << x;
        // Checks the direction as well: grey values are higher for lighter pixels, and the ramp
        // runs from white on the left to black on the right.
        EXPECT_GT(image.At(2, 50), image.At(97, 50));
    }
    // Radial: the centre colour in the middle, the outer one near the corners.
    OPtr<RadialFill> radial(NewRadialFill());
    // The second colour, black, belongs to the centre and the first to the corners, in line with
    // radial positions being 1 at the centre. That is why the middle pixel must be dark and the
    // one near the corner light.
    radial->Init(white.get(), black.get(), 0, 0, 0, 0);
    const test::GreyImage rings = test::RenderPostScript(Program(radial.get(), square.get(), 0));
    ASSERT_FALSE(rings.pixels.empty());
    EXPECT_LT(rings.At(50, 50), 40);
    EXPECT_GT(rings.At(2, 2), 235);
    const double r = std::hypot(50.0, 50.0);
    EXPECT_GT(rings.At(50 + 35, 50), rings.At(50 + 10, 50));
    EXPECT_LT(rings.At(50 + 35, 50), rings.At(97, 97));
    (void)r;
}

TEST_F(GradientFillsTest, ContourAmountsAndTheirBands) {
    OPtr<Object> white = Cmyk(0, 0, 0, 0), black = Cmyk(0, 0, 0, 65535);
    OPtr<RectFigure> square(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{0, 0, Pt(100), Pt(100)}, nullptr));
    OPtr<ContourFill> fill(NewContourFill());
    fill->Init(white.get(), black.get(), 0, 0, 0, 0);
    EXPECT_EQ(fill->GetAmount(), 50);
    fill->SetShortProp(PropName(Prop::kTaper), 0, 0);
    OPtr<Element> flat(fill->BuildContours(square.get(), true, false, false, false, nullptr, false));
    ASSERT_TRUE(flat);
    // The group is used after this Release, so the OPtr holds a reference of its own; the call
    // gives back the one that came with the BuildContours result. The other BuildContours results
    // in this test are treated the same way.
    flat->Release();
    ASSERT_EQ(flat->GetCount(), 2);  // the clip path and the base shape
    // At amount 0 no bands are drawn: the shape is filled flat with the second colour, the one
    // that belongs to the centre.
    auto* base = ObjectCast<BasicFill>(flat->GetElem(1)->GetAttr(PropKey(Key::kFill)));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetColor(), black.get());
    fill->SetShortProp(PropName(Prop::kTaper), 0, 100);
    OPtr<Element> full(fill->BuildContours(square.get(), true, true, true, false, nullptr, false));
    ASSERT_TRUE(full);
    full->Release();
    ASSERT_GE(full->GetCount(), 3);
    // The strokes narrow from 2 (R + 1) toward 0 in n equal steps, band j
    // at j / n: the widest is 2 (R + 1) (1 - 1 / n).
    Fixed widest = 0;
    int bands = 0;
    // Elements without a BasicLine stroke, such as the clip path, are passed over because the cast
    // gives null. The count of strokes found serves as n in the width formula below, so it has to
    // be above 1 before it is used as a divisor.
    for (int16_t i = 0; i < full->GetCount(); ++i)
        if (auto* line = ObjectCast<BasicLine>(full->GetElem(i)->GetAttr(PropKey(Key::kStroke)))) {
            widest = std::max(widest, line->GetWidth());
            ++bands;
        }
    const double radius = std::hypot(50.0, 50.0);
    ASSERT_GT(bands, 1);
    // The radius is 70.71, so the full width would be 2 * 71.71 = 143.42. With 10 bands, for
    // example, the widest stroke would be 143.42 * 0.9 = 129.08.
    EXPECT_NEAR(widest / 65536.0, 2 * (radius + 1) * (1.0 - 1.0 / bands), 0.01);
    // An offset centre of more than one point moves the inner bands toward
    // it; exactly one point does not (on a 100-point square, 0.01 is 1 point).
    auto firstBandCentre = [&](Fixed centerX) {
        // A new fill for each call keeps the shared one untouched. The last argument 1 makes the
        // given centre count, and the amount of 100 matches the full case above.
        OPtr<ContourFill> offset(NewContourFill());
        offset->Init(white.get(), black.get(), 0, centerX, kFixedHalf, 1);
        offset->SetShortProp(PropName(Prop::kTaper), 0, 100);
        OPtr<Element> bands(offset->BuildContours(square.get(), true, true, true, false, nullptr, false));
        bands->Release();
        FixedRect box;
        bands->GetElem(1)->GetBBoxXformed(false, nullptr, &box);
        // The middle of the box in points: half the sum of its left and right edges, divided by
        // 65536 to leave fixed point.
        return (box.x0 + box.x1) / 2.0 / 65536.0;
    };
    EXPECT_NEAR(firstBandCentre(Pt(0.51)), 50.0, 1e-3);
    EXPECT_GT(firstBandCentre(Pt(0.53)), 52.0);
    // The fill is shared: building leaves its centre fields alone.
    EXPECT_EQ(fill->GetCenterX(), 0);
    // A white end of an overprinting fill is written almost white.
    OPtr<Object> almost(SubstituteOverprintWhite(white.get(), true, true));
    almost->Release();
    EXPECT_FALSE(static_cast<Color6*>(almost.get())->IsWhite());
    OPtr<Object> kept(SubstituteOverprintWhite(white.get(), true, false));
    kept->Release();
    EXPECT_EQ(kept.get(), white.get());
}


// A spot ink numbered number, CMYK 0 1 1 0.
OPtr<SpotColor6> SpotInk(uint16_t number) {
    // The CMYK values give the ink its process equivalent, while the record gives it its identity.
    // Passing false to AccessScreen stores the record in the colour; SameInkForBlend later reports
    // the number set here.
    OPtr<SpotColor6> spot(NewSpotColor6());
    spot->SetCMYK(0, 65535, 65535, 0);
    SpotRecord record{kSpotInk, kScreenAngleUnset, 1, number};
    spot->AccessScreen(&record, false);
    return spot;
}

OPtr<TintColor6> TintOf(Color6* base, uint16_t tint) {
    OPtr<TintColor6> t(NewTintColor6());
    t->Init(base, tint);
    return t;
}

// The search resumes one character after the last match, and a missing text gives 0.
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(GradientFillsTest, SpotRampsSeparatedFormsAndSixInkPlates) {
    OPtr<RectFigure> square(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{0, 0, Pt(100), Pt(100)}, nullptr));
    OPtr<SpotColor6> ink = SpotInk(3);
    OPtr<TintColor6> light = TintOf(ink.get(), 16384);
    OPtr<Object> black = Cmyk(0, 0, 0, 65535);
    // Starts at -1 so that the check for 3 proves the number was filled in. An ink and a tint of
    // it count as the same ink; a spot ink and a process colour do not.
    int16_t number = -1;
    EXPECT_TRUE(SameInkForBlend(ink.get(), light.get(), &number));
    EXPECT_EQ(number, 3);
    EXPECT_FALSE(SameInkForBlend(ink.get(), black.get(), &number));
    // Two tints of one ink: one spot ramp (linear 1044, radial 1042), unless
    // the emitter never separates (bit 18).
    OPtr<TaperedFill> linear(NewTaperedFill());
    linear->Init(ink.get(), light.get(), 0, 1);
    const std::string spot = Program(linear.get(), square.get(), 0);
    EXPECT_EQ(Occurrences(spot, "IwLinearSpotRamp\n"), 1u) << spot;
    // Ends are written as one minus the amount of ink: the full ink becomes 0 and the tint of
    // 16384, a quarter, becomes 0.75. The 3 before them is the ink number.
    EXPECT_NE(spot.find(" 3 0 0.75 IwLinearSpotRamp"), std::string::npos) << spot;
    EXPECT_EQ(Occurrences(Program(linear.get(), square.get(), 0x40000), "IwLinearSpotRamp\n"), 0u);
    OPtr<RadialFill> radial(NewRadialFill());
    radial->Init(ink.get(), light.get(), 0, 0, 0, 0);
    EXPECT_EQ(Occurrences(Program(radial.get(), square.get(), 0), "IwRadialSpotRamp\n"), 1u);
    // A spot against a process colour with bit 14: the composite
    // alternative around the separated form.
    OPtr<TaperedFill> mixed(NewTaperedFill());
    mixed->Init(ink.get(), black.get(), 0, 1);
    const std::string separated = Program(mixed.get(), square.get(), kPSEps);
    // The text is cut into the two branches of the ifelse: from open to middle the composite one,
    // with a single process ramp, and from middle to close the separated one, with one spot ramp
    // for the ink and one process ramp for black. The position open is checked before substr uses
    // it, because substr throws when the start is past the end.
    const size_t open = separated.find("iwiscomposite spotascmyk or { ");
    const size_t middle = separated.find("} { ", open);
    const size_t close = separated.find("} ifelse ", open);
    ASSERT_NE(open, std::string::npos) << separated;
    ASSERT_TRUE(open < middle && middle < close) << separated;
    EXPECT_EQ(Occurrences(separated.substr(open, middle - open), "IwLinearRamp\n"), 1u);
    EXPECT_EQ(Occurrences(separated.substr(middle, close - middle), "IwLinearSpotRamp\n"), 1u);
    EXPECT_EQ(Occurrences(separated.substr(middle, close - middle), "IwLinearRamp\n"), 1u);
    // Six-ink output: the plate values of the current plate (1283, 1284).
    OPtr<Color6> six(NewColor6());
    six->SetSixInks(0, 0, 0, 0, 65535, 0);
    OPtr<TaperedFill> plates(NewTaperedFill());
    plates->Init(six.get(), black.get(), 0, 1);
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0x100000));
    // Plates are counted from 0, so 4 selects the channel that was set to 65535 above. The first
    // colour has full ink there and is written as 0, black has none and is written as 1, as with
    // the spot ramps. No resources are written in this part, since the text of the call is all
    // that is checked.
    emitter->SetSixInkPlate(4);
    plates->WritePS(emitter.get(), square.get(), false);
    EXPECT_NE(emitter->GetOutput().find(" 4 0 1 IwLinearPlateRamp"), std::string::npos) << emitter->GetOutput();
    OPtr<RadialFill> radialPlates(NewRadialFill());
    radialPlates->Init(six.get(), black.get(), 0, 0, 0, 0);
    // No plate is chosen on this emitter, and both ends are then written as 0.
    OPtr<PSEmitter> noPlate(PSEmitter::Create(nullptr, 300, 0, 0x100000));
    radialPlates->WritePS(noPlate.get(), square.get(), false);
    EXPECT_NE(noPlate->GetOutput().find(" 0 0 IwRadialPlateRamp"), std::string::npos) << noPlate->GetOutput();
    // Every ramp template runs in Ghostscript: spot, separated, plate and
    // contour output of both geometries and of a three-stop list.
    OPtr<RadialFill> radialMixed(NewRadialFill());
    radialMixed->Init(ink.get(), black.get(), 0, 0, 0, 0);
    OPtr<RadialFillX> rings(NewRadialFillX());
    rings->Init(ink.get(), black.get(), 0, Pt(0.3), Pt(0.6), 1);
    OPtr<MultiColorList> three = Stops({{black.get(), 0}, {light.get(), 0.4}, {ink.get(), 1}});
    rings->SetObjectProp(PropName(Prop::kColorList), 0, three.get());
    OPtr<ContourFill> contour(NewContourFill());
    contour->Init(black.get(), light.get(), 0, 0, 0, 0);
    contour->SetObjectProp(PropName(Prop::kColorList), 0, three.get());
    struct Run {
        Procedure* fill;
        int32_t flags;
    } runs[] = {{linear.get(), 0},          {radial.get(), 0},      {mixed.get(), kPSEps},     {mixed.get(), 0x10},
                {radialMixed.get(), kPSEps}, {plates.get(), 0x100000}, {radialPlates.get(), 0x100000},
                {rings.get(), 0},           {rings.get(), kPSEps},  {contour.get(), 0},        {contour.get(), kPSEps}};
    // This loop checks that each program runs and yields an image, not which colours it shows. The
    // program is printed on failure because it holds everything needed to repeat the run.
    for (const Run& run : runs) {
        const std::string program = Program(run.fill, square.get(), run.flags);
        EXPECT_FALSE(test::RenderPostScript(program).pixels.empty()) << program;
    }
}

// tiffsep puts a spot ramp of a level-2 job on a plate of its own when the
// job names the ink: that plate changes from one end to the other, and the
// cyan plate stays empty. The plates are read back with ImageMagick.
TEST_F(GradientFillsTest, TiffsepPutsASpotRampOnItsOwnPlate) {
    if (!test::ToolAvailable("gs") || !test::ToolAvailable("convert"))
        GTEST_SKIP() << "Ghostscript or ImageMagick missing";
    OPtr<RectFigure> square(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{0, 0, Pt(100), Pt(100)}, nullptr));
    // Ink number 0 is the index into the IwInkNames array, whose single entry is Signal. The array
    // is put in front of the program so that it is defined before the ramp asks for the name.
    OPtr<SpotColor6> ink = SpotInk(0);
    OPtr<Object> white = Cmyk(0, 0, 0, 0);
    OPtr<TaperedFill> fill(NewTaperedFill());
    fill->Init(white.get(), ink.get(), 0, 1);
    const std::string program = "/IwInkNames [(Signal)] def\n" + Program(fill.get(), square.get(), kPSLevel2Output);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("iw_tiffsep_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string out = (dir / "page.tif").string();
    // At 72 dpi one pixel is one point, so 100 by 100 pixels cover the square exactly. The final
    // dash makes Ghostscript read the program from standard input.
    ASSERT_TRUE(test::RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffsep -r72 -g100x100 -sOutputFile=" + out + " -",
                              program)
                    .has_value());
    // tiffsep writes one file per ink with the ink's name in the file name, so a plate is found by
    // searching for that name. The quotes protect the parentheses in these names from the shell. A
    // missing plate or a failed conversion gives an empty string, which the size checks below
    // report.
    auto plate = [&](const std::string& part) -> std::string {
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().filename().string().find(part) != std::string::npos) {
                auto grey = test::RunTool("convert '" + entry.path().string() + "' -depth 8 gray:-");
                return grey ? *grey : std::string();
            }
        return std::string();
    };
    const std::string signal = plate("Signal");
    const std::string cyan = plate("Cyan");
    // Both plates are in memory by now, so the directory can go before the checks, and a failed
    // check leaves no files behind.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(signal.size(), 10000u) << "no Signal plate";
    ASSERT_EQ(cyan.size(), 10000u);
    // Image rows are stored from the top while y counts from the bottom, so y = 50 is row 49, and
    // x = 2 there is byte 4902. The cast to uint8_t is needed because char may be signed, which
    // would turn a grey of 200 into -56.
    auto at = [](const std::string& g, int x, int y) { return static_cast<uint8_t>(g[static_cast<size_t>((99 - y) * 100 + x)]); };
    EXPECT_GT(std::abs(at(signal, 2, 50) - at(signal, 97, 50)), 150);
    EXPECT_EQ(at(cyan, 2, 50), at(cyan, 97, 50));
}

}  // namespace
}  // namespace iw
