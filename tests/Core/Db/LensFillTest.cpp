// Lens fills: the lens matrix on local copies (the shared fill never
// changes), the lens stack refusing an identical nested lens, properties,
// objects-only output, expansion limits, snapshots, the nested magnify
// matrix and image pixel colours.

#include <gtest/gtest.h>

#include <string>

#include "Core/Db/ContainerRoundTrip.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/Shapes.h"
#include "Core/Db/Xform.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/LensFill.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/LensEffects.h"
#include "Core/Render/PSEmitter.h"
#include "support/Ghostscript.h"

namespace iw {
namespace lens_fill_test {
namespace {

// Converts points to 16.16 fixed point by scaling with 65536, so 0.5 becomes 32768 and -5 becomes
// -327680. The cast drops anything below 1/65536. The whole and half values used in these tests
// convert exactly, which is why results can be compared with EXPECT_EQ and no tolerance.
constexpr Fixed LensPt(double v) { return static_cast<Fixed>(v * 65536.0); }

// The lens stack and the transformed contents cache live outside any one test object. A failed
// ASSERT returns from a test body at once and can leave a lens pushed, so TearDown empties both as
// well as resetting the runtime. Without that, one failure could make a later test see a lens that
// is still active.
class LensFillTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override {
        ClearLensEffects();
        ClearTransformedContentsCache();
        Runtime::Get().Reset();
    }
    // Builds a lens with a full yellow colour (inks run cyan, magenta, yellow, black, with 65535
    // as full). The local colour pointer is dropped on return, so the lens has to hold its own
    // reference for GetColor to work afterwards. With the default arguments no flag is set and the
    // centre is 0, 0.
    static OPtr<LensFill> Lens(int16_t type, double amount, uint16_t flags = 0, double cx = 0, double cy = 0) {
        OPtr<LensFill> lens(NewLensFill());
        OPtr<Color6> color(NewColor6());
        color->SetCMYK(0, 0, 65535, 0);
        lens->InitNew(type, color.get(), LensPt(amount), LensPt(cx), LensPt(cy), flags, false);
        return lens;
    }
    static OPtr<RectFigure> Square(double x0, double y0, double x1, double y1, Object* fill) {
        return OPtr<RectFigure>(NewRectFigure(fill, nullptr, 0, 0, FixedRect{LensPt(x0), LensPt(y0), LensPt(x1), LensPt(y1)}, nullptr));
    }
};

TEST_F(LensFillTest, MagnifyAmountIsClampedOnACopyOnly) {
    const FixedRect box{0, 0, LensPt(100), LensPt(100)};
    struct Case {
        double amount, scale;
    };
    // The cases cover both ends and the middle of the range: 0.5 is raised to 1, 250 is lowered to
    // 100, and 3 passes through.
    for (const Case& c : {Case{0.5, 1}, Case{250, 100}, Case{3, 3}}) {
        OPtr<LensFill> lens = Lens(kLensMagnify, c.amount);
        FixedMatrix m;
        ASSERT_TRUE(lens->GetLensMatrix(box, &m, false));
        EXPECT_EQ(m.a, LensPt(c.scale)) << c.amount;
        EXPECT_EQ(m.d, LensPt(c.scale));
        // Enlarged about the box centre, which stays where it is.
        const FixedPoint mid = MtxTransformPoint(m, LensPt(50), LensPt(50));
        // Keeping the centre fixed needs an offset of 50 - 50 * scale. At scale 3 that is -100,
        // and 3 * 50 - 100 gives 50 again.
        EXPECT_EQ(mid.x, LensPt(50));
        EXPECT_EQ(lens->GetAmount(), LensPt(c.amount)) << "the fill keeps its stored amount";
        // Free: contents stored about their centre go to the box centre.
        ASSERT_TRUE(lens->GetLensMatrix(box, &m, true));
        // The offset is the box centre itself here, whatever the scale, because contents stored
        // about their own centre have that centre at the origin.
        EXPECT_EQ(m.tx, LensPt(50));
    }
}

TEST_F(LensFillTest, OtherLensesShiftOnlyWithACentrePoint) {
    const FixedRect box{0, 0, LensPt(100), LensPt(60)};
    OPtr<LensFill> plain = Lens(kLensTransparency, 50);
    FixedMatrix m;
    // False means there is no lens matrix to apply: without a centre point this type leaves its
    // contents where they are.
    EXPECT_FALSE(plain->GetLensMatrix(box, &m, false));
    OPtr<LensFill> centred = Lens(kLensTransparency, 50, kLensCenterPoint, 200, 300);
    ASSERT_TRUE(centred->GetLensMatrix(box, &m, false));
    // The shift carries the viewed point to the box centre. The box is 100 by 60, so its centre is
    // 50, 30, and the viewed point 200, 300 moves by -150, -270. The scale stays at one.
    EXPECT_EQ(m.tx, LensPt(50 - 200));
    EXPECT_EQ(m.ty, LensPt(30 - 300));
    EXPECT_EQ(m.a, kFixedOne);
    // "overprint" switches the centre flag.
    plain->SetShortProp(PropName(Prop::kOverprint), 0, 1);
    EXPECT_TRUE(plain->GetLensFlags() & kLensCenterPoint);
    plain->SetShortProp(PropName(Prop::kOverprint), 0, 0);
    EXPECT_FALSE(plain->GetLensFlags() & kLensCenterPoint);
    EXPECT_EQ(plain->GetShortProp(PropName(Prop::kProcType), 0), 10);
    EXPECT_EQ(plain->GetEditorId(), 195);
}

TEST_F(LensFillTest, AnIdenticalNestedLensIsRefused) {
    OPtr<LensFill> lens = Lens(kLensInvert, 0);
    OPtr<RectFigure> outer = Square(0, 0, 50, 50, nullptr), inner = Square(10, 10, 20, 20, nullptr);
    ASSERT_TRUE(lens->PushEffect(outer.get(), 2));
    EXPECT_FALSE(lens->PushEffect(inner.get(), 2)) << "the same lens seen through itself";
    OPtr<LensFill> other = Lens(kLensDarken, 20);
    EXPECT_TRUE(other->PushEffect(inner.get(), 2));
    // Three pushes were tried but one was refused, and a refused push leaves nothing on the stack.
    // Two pops therefore balance it; popping once per attempt would be one too many.
    PopLensEffect();
    PopLensEffect();
    EXPECT_FALSE(AnyLensActive());
    // Drawing under the refused lens paints nothing.
    ASSERT_TRUE(lens->PushEffect(outer.get(), 2));
    RecordingPort port;
    // The current port is a global pointer to a local object, so it is set back to null before the
    // port goes out of scope.
    SetCurrentPort(&port);
    DrawInfo info;
    FigureShape shape;
    shape.kind = 1;
    shape.rect = FixedRect{LensPt(10), LensPt(10), LensPt(20), LensPt(20)};
    shape.element = inner.get();
    // The lens is already active for the outer figure, so Draw meets the same refusal as the
    // nested push above and leaves the port's log empty.
    lens->Draw(info, shape);
    SetCurrentPort(nullptr);
    EXPECT_TRUE(port.Log().empty()) << "nothing painted";
    PopLensEffect();
}

TEST_F(LensFillTest, LensesNeverBlendAndTheRecordRoundTrips) {
    OPtr<LensFill> a = Lens(kLensMagnify, 2, kLensCenterPoint | kLensObjectsOnly, 5, 6);
    // The lens is blended with itself, halfway, to show that even two identical lenses raise the
    // exception.
    EXPECT_THROW(a->Interpolate(a.get(), kFixedOne / 2, 0, nullptr), ExceptionRec);
    // A container holds ten objects at least: the lens figure among others.
    OPtr<Group> root(NewGroup());
    // These four squares take indexes 0 to 3, so the lens figure appended after them is element 4,
    // which is where it is looked up after reading back.
    for (int i = 0; i < 4; ++i) {
        OPtr<RectFigure> other = Square(40.0 * i, 50, 40.0 * i + 30, 80, nullptr);
        root->InsertElem(other.get(), kAppendIndex);
    }
    OPtr<RectFigure> figure = Square(0, 0, 30, 30, a.get());
    root->InsertElem(figure.get(), kAppendIndex);
    for (const char* magic : {"KVX3", "KVX5"}) {
        OPtr<Object> back = test::ContainerRoundTrip(root.get(), magic);
        auto* readRoot = ObjectCast<Group>(back.get());
        ASSERT_TRUE(readRoot) << magic;
        ASSERT_EQ(readRoot->GetCount(), 5);
        auto* read = ObjectCast<LensFill>(readRoot->GetElem(4)->GetFill());
        ASSERT_TRUE(read) << magic;
        EXPECT_EQ(read->GetType(), kLensMagnify);
        EXPECT_EQ(read->GetAmount(), LensPt(2));
        EXPECT_EQ(read->GetCenter().x, LensPt(5));
        EXPECT_EQ(read->GetLensFlags(), kLensCenterPoint | kLensObjectsOnly);
        ASSERT_TRUE(read->GetColor());
    }
}

TEST_F(LensFillTest, ObjectsOnlyPaintsNoPaper) {
    OPtr<RectFigure> figure = Square(10, 10, 90, 90, nullptr);
    for (bool objectsOnly : {false, true}) {
        OPtr<LensFill> lens = Lens(kLensTransparency, 50, objectsOnly ? kLensObjectsOnly : 0);
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 72, 0, 0));
        // The procedure set is requested before WriteResources so that it lands ahead of the
        // drawing code. The path operators m and L are not built into PostScript and must be
        // defined before the program uses them.
        emitter->NeedResource(kPSOutlineProcSet);
        emitter->WriteResources();
        // The figure's outline is written by hand, so a current path already exists when WritePS
        // adds the lens painting.
        emitter->Write("10 10 m 90 10 L 90 90 L 10 90 L closepath\n");
        lens->WritePS(emitter.get(), figure.get(), false);
        emitter->Write("showpage\n");
        const std::string program = emitter->GetOutput();
        // The fill line is matched with its newlines, so it counts just when it stands on a line
        // of its own. It must appear when the paper is painted and be absent for objects only.
        EXPECT_EQ(program.find("\ngsave IwFill grestore\n") != std::string::npos, !objectsOnly) << program;
        EXPECT_FALSE(test::RenderPostScript(program).pixels.empty()) << program;
        OPtr<Procedure> background(lens->MakeBackgroundFill(true, false));
        if (background)
            background->Release();
        EXPECT_EQ(background.get() == nullptr, objectsOnly);
        // A pick over the empty paper is plain white with objects only; the
        // paper seen through the yellow lens otherwise.
        OPtr<Object> picked(lens->GetColorAt(LensPt(50), LensPt(50), 0, 0, figure.get()));
        uint16_t inks[4];
        static_cast<Color6*>(picked.get())->GetCMYK(inks);
        if (objectsOnly) {
            EXPECT_TRUE(inks[0] == 0 && inks[1] == 0 && inks[2] == 0 && inks[3] == 0);
        } else {
            // Index 2 is yellow, the lens colour. Only its presence is checked, not the exact
            // strength at 50 percent.
            EXPECT_GT(inks[2], 0);
        }
    }
}

// The snapshot's inner group has a rotation of its own, which makes it transformed contents. The
// same lens is then expanded at two depths on either side of the limit: inside six groups the
// contents are kept, inside seven they are dropped, while the paper fill is there both times.
TEST_F(LensFillTest, ExpandingDeepInsideGroupsDropsTransformedContents) {
    // A snapshot holding one transformed group.
    OPtr<LensFill> lens = Lens(kLensTransparency, 50, kLensSnapshot);
    OPtr<Group> snapshot(NewGroup());
    OPtr<Group> turned(NewGroup());
    OPtr<RectFigure> piece = Square(0, 0, 5, 5, nullptr);
    turned->InsertElem(piece.get(), kAppendIndex);
    FixedMatrix rotate;
    MtxSetRotate(rotate, LensPt(30));
    turned->SetOwnTransform(&rotate);
    snapshot->InsertElem(turned.get(), kAppendIndex);
    lens->SetSnapshot(snapshot.get());
    for (int depth : {6, 7}) {
        OPtr<RectFigure> figure = Square(0, 0, 20, 20, lens.get());
        OPtr<Group> top(NewGroup());
        Group* inner = top.get();
        // Counting starts at 1 because the top group is already one level, so depth 6 means the
        // top group and five more. The local pointer to each new group ends with its iteration;
        // the group lives on through its parent, which keeps the raw inner pointer valid.
        for (int i = 1; i < depth; ++i) {
            OPtr<Group> next(NewGroup());
            inner->InsertElem(next.get(), kAppendIndex);
            inner = next.get();
        }
        inner->InsertElem(figure.get(), kAppendIndex);
        Element* parent = nullptr;
        OPtr<Element> expanded(lens->Expand(figure.get(), &parent, 0, false));
        // Expand reports the group that directly holds the figure through its second argument, not
        // the outermost one.
        EXPECT_EQ(parent, inner);
        EXPECT_EQ(expanded->GetAttr(PropKey(Key::kContents)) != nullptr, depth < 7) << depth;
        EXPECT_TRUE(ObjectCast<BasicFill>(expanded->GetAttr(PropKey(Key::kFill)))) << "the paper through the lens";
    }
}

TEST_F(LensFillTest, FrozenCopiesCarryTheirOriginalUntilTheCacheIsCleared) {
    OPtr<LensFill> lens = Lens(kLensInvert, 0);
    OPtr<RectFigure> figure = Square(0, 0, 20, 20, lens.get());
    // Freezing works on a copy of the figure with a lens of its own. The snapshot flag and a
    // snapshot are set on that lens, and a tag on the copy leads back to the original figure.
    OPtr<Element> copy = FreezeLensCopy(figure.get());
    ASSERT_TRUE(copy);
    TagValue value;
    copy->GetTag(kOriginalLensTag, &value);
    EXPECT_EQ(value.AsObject(), figure.get());
    auto* frozen = ObjectCast<LensFill>(copy->GetFill());
    ASSERT_TRUE(frozen);
    EXPECT_TRUE(frozen->GetLensFlags() & kLensSnapshot);
    EXPECT_TRUE(frozen->GetSnapshot());
    EXPECT_FALSE(lens->GetLensFlags() & kLensSnapshot) << "the shared lens is unchanged";
    ClearTransformedContentsCache();
    // A fresh value is used so that the object found by the first lookup cannot linger and hide a
    // tag that was not cleared.
    TagValue after;
    copy->GetTag(kOriginalLensTag, &after);
    EXPECT_EQ(after.AsObject(), nullptr);
}

TEST_F(LensFillTest, ThawingACentreOnlyLensClearsTheFlag) {
    OPtr<LensFill> lens = Lens(kLensDarken, 30, kLensCenterPoint, 40, 40);
    OPtr<RectFigure> figure = Square(0, 0, 20, 20, lens.get());
    EXPECT_TRUE(UnfreezeLens(figure.get(), true));
    // Thawing gives the figure a different lens instead of editing the shared one, so the fill has
    // to be read from the figure again. A pointer taken before the call would still show the old
    // flags.
    auto* thawed = ObjectCast<LensFill>(figure->GetFill());
    ASSERT_TRUE(thawed);
    EXPECT_EQ(thawed->GetLensFlags() & (kLensCenterPoint | kLensSnapshot), 0);
    EXPECT_FALSE(thawed->GetSnapshot());
    EXPECT_TRUE(lens->GetLensFlags() & kLensCenterPoint) << "the old lens is left alone";
    EXPECT_FALSE(UnfreezeLens(figure.get(), true)) << "nothing left to thaw";
}

TEST_F(LensFillTest, MovingTheFigureMovesTheViewedPointOnACopy) {
    OPtr<LensFill> lens = Lens(kLensMagnify, 2, kLensCenterPoint, 40, 50);
    OPtr<RectFigure> figure = Square(0, 0, 20, 20, lens.get());
    TransformRecord move;
    MtxSetTranslate(move.matrix, LensPt(10), LensPt(-5));
    figure->Transform(move, kPartWhole, 0);
    // The move is 10, -5, so the viewed point goes from 40, 50 to 50, 45. The changed centre sits
    // on a new lens, reached through the figure; other figures using the old lens would be
    // unaffected.
    auto* moved = ObjectCast<LensFill>(figure->GetFill());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->GetCenter().x, LensPt(50));
    EXPECT_EQ(moved->GetCenter().y, LensPt(45));
    EXPECT_EQ(lens->GetCenter().x, LensPt(40)) << "the shared lens keeps its centre";
}

TEST_F(LensFillTest, ResetAndReinitialisingReleaseWhatTheLensHeld) {
    OPtr<LensFill> lens = Lens(kLensMonochrome, 0);
    Object* color = lens->GetColor();
    ASSERT_TRUE(color);
    // Later counts are compared with this starting value, so the test does not depend on how many
    // references exist at this point.
    const int32_t before = color->GetRefCount();
    {
        OPtr<LensFill> copy(static_cast<LensFill*>(lens->Clone()));
        // Cloning shares the colour object and adds one reference to it; the colour itself is not
        // duplicated.
        EXPECT_EQ(color->GetRefCount(), before + 1);
        OPtr<Group> snapshot(NewGroup());
        copy->SetSnapshot(snapshot.get());
        // Initialising a lens that is already in use must let go of its old colour and snapshot
        // before the fields are replaced, or both would leak. The snapshot count of 1 that follows
        // is the local pointer's own reference.
        copy->InitNew(kLensInvert, nullptr, 0, 0, 0, 0, false);
        EXPECT_EQ(color->GetRefCount(), before) << "the copy's reference is released";
        EXPECT_EQ(snapshot->GetRefCount(), 1) << "and so is its snapshot";
        EXPECT_FALSE(copy->GetSnapshot());
    }
    // The copy has been destroyed by now. The count must not fall again, since its reference was
    // already given back during initialisation; a lower number would mean a double release.
    EXPECT_EQ(color->GetRefCount(), before);
}

TEST_F(LensFillTest, NestedMagnifyAmountsMultiply) {
    FixedMatrix m;
    EXPECT_FALSE(GetNestedMagnifyMatrix(&m));
    const Fixed two = LensPt(2), three = LensPt(3);
    PushMagnifyAmount(&two);
    PushMagnifyAmount(&three);
    ASSERT_TRUE(GetNestedMagnifyMatrix(&m));
    // The active amounts combine as a product, 2 * 3 = 6, on both axes. With nothing pushed there
    // is no matrix at all, as the checks before and after show.
    EXPECT_EQ(m.a, LensPt(6));
    EXPECT_EQ(m.d, LensPt(6));
    PopMagnifyAmount();
    PopMagnifyAmount();
    EXPECT_FALSE(GetNestedMagnifyMatrix(&m));
}

TEST_F(LensFillTest, ImagePixelInks) {
    const uint8_t greyZero[1] = {0};
    const uint8_t red[3] = {255, 0, 0};
    const uint8_t cmyk[4] = {0, 128, 255, 64};
    // Bits are read from the high end: 0xB0 is 1011 0000, and the four columns use the first four
    // bits.
    const uint8_t packed[1] = {0xB0};  // 1-bit grey: pixels 1, 0, 1, 1
    struct Case {
        const char* label;
        ImagePixels image;
        int32_t column;
        uint16_t want[4];
    };
    // Describes a one-row image, so row 0 is the row to sample. Only the data pointer is kept, so
    // the arrays above must outlive the cases.
    const auto image = [](const uint8_t* data, int16_t kind, int32_t samples, int32_t bits, int32_t columns,
                          int32_t rowBytes) {
        ImagePixels p;
        p.data = data;
        p.kind = kind;
        p.samples = samples;
        p.bits = bits;
        p.columns = columns;
        p.rows = 1;
        p.rowBytes = rowBytes;
        return p;
    };
    // Eight-bit samples widen to 16 bits by multiplying with 257: 128 gives 32896, 64 gives 16448
    // and 255 gives 65535. Red, green and blue turn into their complements, so pure red has no
    // cyan but full magenta and yellow. Kinds 0 and 1 read grey in opposite senses: a 0 is full
    // black in the first and no ink in the second. Column 99 of a four-column image is pulled back
    // to column 3, whose bit is 1.
    for (const Case& c : {
             Case{"grey 0, kind 0: black", image(greyZero, 0, 1, 8, 1, 1), 0, {0, 0, 0, 65535}},
             Case{"grey 0, kind 1: no ink", image(greyZero, 1, 1, 8, 1, 1), 0, {0, 0, 0, 0}},
             Case{"pure red", image(red, 2, 3, 8, 1, 3), 0, {0, 65535, 65535, 0}},
             Case{"CMYK", image(cmyk, 3, 4, 8, 1, 4), 0, {0, 32896, 65535, 16448}},
             Case{"1-bit kind 1, pixel 1", image(packed, 1, 1, 1, 4, 1), 0, {0, 0, 0, 65535}},
             Case{"1-bit kind 1, pixel 0", image(packed, 1, 1, 1, 4, 1), 1, {0, 0, 0, 0}},
             Case{"columns kept within the image", image(packed, 1, 1, 1, 4, 1), 99, {0, 0, 0, 65535}},
         }) {
        // Each ink starts at 1, a value no case expects, so an ink that was left unwritten shows
        // up as a failure.
        uint16_t inks[4] = {1, 1, 1, 1};
        ASSERT_TRUE(SamplePixelInks(c.image, c.column, 0, inks)) << c.label;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(inks[i], c.want[i]) << c.label << " ink " << i;
    }
    // The array holds one byte, less than a single 32-bit sample, so the refusal has to come
    // before any pixel is read.
    ImagePixels deep = image(greyZero, 0, 1, 32, 1, 1);
    uint16_t inks[4];
    EXPECT_FALSE(SamplePixelInks(deep, 0, 0, inks)) << "bit depths above 31 are refused";
    // The box spans 0 to 10 and the point is at x 20, y 5, so it misses in x alone. Unlike a
    // column number, which is clamped, a position outside the box is refused.
    EXPECT_FALSE(SampleImageColorAt(image(red, 2, 3, 8, 1, 3), FixedRect{0, 0, LensPt(10), LensPt(10)}, kFixedOne, kFixedOne,
                                    LensPt(20), LensPt(5), inks))
        << "outside the image";
}

}  // namespace
}  // namespace lens_fill_test
}  // namespace iw
