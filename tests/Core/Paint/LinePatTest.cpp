// Dash patterns and halftone screens: sharing, ordering, storing, the
// minimum dash of old containers, and the dash written to PostScript.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Db/ContainerRoundTrip.h"
#include "Core/Db/GenerationConversions.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Halftone.h"
#include "Core/Paint/LinePat.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Props/Prefs.h"
#include "Core/Paint/PSEmitter.h"
#include "support/Ghostscript.h"

namespace iw {
namespace {

class LinePatTest : public ::testing::Test {
protected:
    // The resource directory is set before the reset, so whatever looks it up afterwards finds the
    // source tree's copy. The final 1 replaces a value already in the environment.
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        Runtime::Get().Reset();
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

// One point in fixed point. Lengths and offsets are written as multiples of it, and kPt / 4 is
// exactly a quarter point.
constexpr Fixed kPt = kFixedOne;

// Writes object in a list (a container holds at least ten objects: padding
// patterns follow it) and answers the first member read back.
OPtr<Object> StoredAndRead(Object* object, const char* magic) {
    OPtr<MList> list(NewMList(0));
    list->Append(object);
    for (int i = 0; i < 10; ++i) {
        // The padding lengths run from 100 to 109 points and must differ: equal patterns are one
        // shared object, so ten equal ones would add a single object to the container. They also
        // stay clear of the lengths the tests use.
        const Fixed pad[] = {(100 + i) * kPt};
        OPtr<LinePat> p(NewLinePatFrom(0, 1, pad));
        list->Append(p.get());
    }
    OPtr<Object> back = test::ContainerRoundTrip(list.get(), magic);
    auto* read = ObjectCast<MList>(back.get());
    // A null answer means that the container gave back no list or an empty one; callers find it
    // through a failed cast or comparison.
    if (!read || read->Count() < 1)
        return OPtr<Object>();
    return OPtr<Object>(read->At(0));
}

TEST_F(LinePatTest, EqualPatternsAreOneObjectAndOrderByCountThenOffset) {
    const Fixed a[] = {2 * kPt, 3 * kPt};
    const Fixed b[] = {2 * kPt, 3 * kPt, 4 * kPt};
    OPtr<LinePat> p1(NewLinePatFrom(0, 2, a));
    OPtr<LinePat> p2(NewLinePatFrom(0, 2, a));
    EXPECT_EQ(p1.get(), p2.get());
    OPtr<LinePat> shifted(NewLinePatFrom(kPt, 2, a));
    // The negative offset is deliberate: if offsets were compared before counts, this pattern
    // would sort first instead of last.
    OPtr<LinePat> longer(NewLinePatFrom(-5 * kPt, 3, b));
    EXPECT_NE(shifted.get(), p1.get());
    EXPECT_EQ(CompareObjects(p1.get(), shifted.get()), -1);   // offset 0 < 1
    EXPECT_EQ(CompareObjects(shifted.get(), longer.get()), -1);  // count 2 < 3 despite the offset
    // Four pointers but three patterns, as p1 and p2 hold the same one.
    EXPECT_EQ(LinePatTableCount(), 3);
    // Both holders have to let go before the pattern can leave the table; after the first reset p1
    // still keeps it alive.
    p2.reset();
    p1.reset();
    EXPECT_EQ(LinePatTableCount(), 2);  // a destroyed pattern leaves the table
}

TEST_F(LinePatTest, GetDashesCopiesAtMostMax) {
    const Fixed d[] = {1 * kPt, 2 * kPt, 3 * kPt};
    OPtr<LinePat> p(NewLinePatFrom(0, 3, d));
    Fixed out[3] = {0, 0, 0};
    // The answer is the number of lengths copied. The third slot keeps its initial 0, which shows
    // that nothing was written past the maximum.
    EXPECT_EQ(p->GetDashes(2, out), 2);
    EXPECT_EQ(out[1], 2 * kPt);
    EXPECT_EQ(out[2], 0);
    // A maximum above the pattern's count is harmless to the three-element array, since only the
    // three existing lengths are copied.
    EXPECT_EQ(p->GetDashes(10, out), 3);
}

TEST_F(LinePatTest, WithMinimumDashRaisesShortDashes) {
    const Fixed shortDashes[] = {kPt / 4, 2 * kPt};
    OPtr<LinePat> p(NewLinePatFrom(0, 2, shortDashes));
    OPtr<LinePat> raised(p->WithMinimumDash());
    ASSERT_NE(raised.get(), p.get());
    Fixed out[2];
    raised->GetDashes(2, out);
    // The quarter point is raised to half a point, while the 2 point length beside it is left
    // alone.
    EXPECT_EQ(out[0], kPt / 2);
    EXPECT_EQ(out[1], 2 * kPt);
    // Exactly half a point is long enough already. With nothing to raise, the pattern answers
    // itself instead of a copy.
    const Fixed fine[] = {kPt / 2, kPt};
    OPtr<LinePat> q(NewLinePatFrom(0, 2, fine));
    EXPECT_EQ(q->WithMinimumDash(), q.get());
}

TEST_F(LinePatTest, FormatDashesEndsEachLengthWithABlank) {
    const Fixed d[] = {3 * kPt, kPt + kFixedHalf};
    OPtr<LinePat> p(NewLinePatFrom(0, 2, d));
    EXPECT_EQ(p->FormatDashes(), "3 1.5 ");
    OPtr<LinePat> empty(NewLinePat());
    EXPECT_EQ(empty->FormatDashes(), "");
}

// The stored record: kind and count (16 bits), offset, the lengths; reading
// gives back the shared pattern, and the first generations raise short
// dashes to half a point.
TEST_F(LinePatTest, ContainerRoundTrip) {
    const Fixed d[] = {kPt / 4, 6 * kPt};
    OPtr<LinePat> p(NewLinePatFrom(kPt, 2, d));
    for (const char* magic : {"KVX5", "KVX3"}) {
        OPtr<Object> back = StoredAndRead(p.get(), magic);
        // Comparing pointers is enough because p is still alive: reading an equal pattern finds it
        // in the table rather than making a second one.
        EXPECT_EQ(back.get(), p.get()) << magic;
    }
    // The conversions are installed before the KVX1 trip, the one expected to change the lengths:
    // 1/4 point comes back as 1/2, and the offset of 1 point is kept.
    SetGenerationConversions(ReadGenerationConversion, WriteGenerationConversion);
    OPtr<Object> old = StoredAndRead(p.get(), "KVX1");
    auto* raised = ObjectCast<LinePat>(old.get());
    ASSERT_NE(raised, nullptr);
    Fixed out[2];
    raised->GetDashes(2, out);
    EXPECT_EQ(out[0], kPt / 2);
    EXPECT_EQ(raised->GetOffset(), kPt);
    Fixed mine[2];
    p->GetDashes(2, mine);
    EXPECT_EQ(mine[0], kPt / 4);  // the document keeps its own pattern
}

TEST_F(LinePatTest, StrokesShareTheInternedDashAndDrawIt) {
    const Fixed d[] = {4 * kPt, 2 * kPt};
    // Init fills a pattern directly, so this one is not the shared object even though its lengths
    // equal those of the next. The stroke must swap it for the shared one when it is set.
    OPtr<LinePat> fresh(NewLinePat());
    fresh->Init(0, 2, d);
    OPtr<LinePat> shared(NewLinePatFrom(0, 2, d));
    OPtr<BasicLine> line(NewBasicLine());
    line->Set(nullptr, fresh.get(), 2 * kPt, 0, 0, kDefaultMiterLimit, 0);
    EXPECT_EQ(line->GetObjectProp(PropName(Prop::kDash), 0), shared.get());

    RecordingPort port;
    // Makes the recording port the current one for as long as the scope lasts, so the drawing
    // below ends up in its log.
    PortScope scope(&port);
    DrawInfo request;
    FigureShape shape;
    shape.kind = 3;
    shape.rect = FixedRect{0, 0, 10 * kPt, 10 * kPt};
    line->Draw(request, shape);
    // The log gives the offset first and then the lengths: offset 0, dash 4, gap 2.
    EXPECT_EQ(port.Count("dashpattern 0 4 2"), 1);
    EXPECT_EQ(port.Count("frameoval 0 0 10 10"), 1);
    // An entry with an offset but no lengths is a solid line. Being last in the log, it shows that
    // the dash does not carry over to later drawing.
    EXPECT_EQ(port.Log().back(), "dashpattern 0");  // removed after the frame
}

// The emitter writes the lengths and the offset; Ghostscript draws the gaps.
TEST_F(LinePatTest, EmitterWritesTheDashesAndGhostscriptDrawsThem) {
    const Fixed d[] = {10 * kPt, 10 * kPt};
    OPtr<LinePat> p(NewLinePatFrom(0, 2, d));
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    // SetState takes the address of the value, so the pattern needs an Object pointer variable of
    // its own.
    Object* dash = p.get();
    emitter->SetState(kPSDash, &dash);
    EXPECT_EQ(emitter->GetOutput(), "[10 10 ] 0 setdash\n");
    // The line is 20 units wide around y = 50, so the samples lie well inside it. Along x there is
    // ink from 0 to 10, a gap to 20 and ink again to 30; 5, 15 and 25 are the middles.
    const std::string program = emitter->GetOutput() + "20 setlinewidth 0 50 moveto 100 50 lineto stroke showpage\n";
    const test::GreyImage image = test::RenderPostScript(program);
    // Stops here if nothing was rendered, before the samples index into an empty image.
    ASSERT_FALSE(image.pixels.empty());
    EXPECT_LT(image.At(5, 50), 128);    // first dash
    EXPECT_GT(image.At(15, 50), 128);   // gap
    EXPECT_LT(image.At(25, 50), 128);   // second dash
}

TEST_F(LinePatTest, BadStoredCountIsRefused) {
    // A pattern whose count field disagrees with its element array.
    const Fixed d[] = {kPt, kPt};
    // Built with Init and not through NewLinePatFrom, so the damage below is done to a private
    // pattern and not to a shared one.
    OPtr<LinePat> p(NewLinePat());
    p->Init(0, 2, d);
    p->SetElemCount(1);  // the array no longer matches the count
    try {
        StoredAndRead(p.get(), "KVX5");
        FAIL() << "read a pattern whose count disagrees with its lengths";
    } catch (const ExceptionRec& e) {
        // Any ExceptionRec lands in this handler, so the code is checked to tell bad data from
        // other failures.
        EXPECT_EQ(e.code(), err::kBadData);
    }
}

// --- Halftones

TEST_F(LinePatTest, HalftoneScreenAndOrder) {
    MName* round = HalftoneScreenName(1);
    ASSERT_NE(round, nullptr);
    OPtr<Halftone> h(NewHalftone(round, 45 * kPt, 85));
    Object* spot = nullptr;
    Fixed angle = 0, frequency = 0;
    h->GetScreen(&spot, &angle, &frequency);
    EXPECT_EQ(spot, round);
    EXPECT_EQ(angle, 45 * kPt);
    // The frequency goes in as the plain number 85 and comes out in fixed point.
    EXPECT_EQ(frequency, 85 * kPt);
    OPtr<Halftone> steep(NewHalftone(round, 60 * kPt, 10));
    OPtr<Halftone> fine(NewHalftone(round, 45 * kPt, 150));
    // The angle decides before the frequency: 45 degrees sorts before 60 even at 150 against 10.
    // At equal angles the lower frequency comes first, 85 before 150.
    EXPECT_EQ(CompareObjects(h.get(), steep.get()), -1);
    EXPECT_EQ(CompareObjects(fine.get(), steep.get()), -1);
    EXPECT_EQ(CompareObjects(h.get(), fine.get()), -1);
    OPtr<Halftone> line(NewHalftone(HalftoneScreenName(2), 45 * kPt, 85));
    // Angle and frequency are equal, so only the screen name can tell these apart. The test fixes
    // no order between them, just that they differ.
    EXPECT_NE(CompareObjects(h.get(), line.get()), 0);
}

TEST_F(LinePatTest, HalftoneSecondWordIsStoredNotCompared) {
    OPtr<Halftone> h(NewHalftone(HalftoneScreenName(3), 15 * kPt, 60));
    OPtr<Object> back = StoredAndRead(h.get(), "KVX5");
    auto* read = ObjectCast<Halftone>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(CompareObjects(read, h.get()), 0);
    Object* spot = nullptr;
    // Outputs that are not wanted may be null.
    read->GetScreen(&spot, nullptr, nullptr);
    EXPECT_EQ(spot, HalftoneScreenName(3));
}

TEST_F(LinePatTest, HalftoneRebase) {
    OPtr<Halftone> own(NewHalftone(HalftoneScreenName(0), 45 * kPt, 85));
    OPtr<Halftone> oldParent(NewHalftone(HalftoneScreenName(0), 45 * kPt, 85));
    OPtr<Halftone> newParent(NewHalftone(HalftoneScreenName(1), 30 * kPt, 100));
    // Own equals the old parent, so it follows the new one. The result has the new parent's values
    // but is a separate object.
    OPtr<Object> followed(own->Rebase(PropValue{oldParent.get()}, PropValue{newParent.get()}));
    ASSERT_NE(followed.get(), nullptr);
    EXPECT_NE(followed.get(), newParent.get());
    EXPECT_EQ(CompareObjects(followed.get(), newParent.get()), 0);
    // Own held nothing beyond the old parent's values, so without a new parent nothing remains and
    // the answer is null.
    EXPECT_EQ(own->Rebase(PropValue{oldParent.get()}, PropValue::None()), nullptr);
    OPtr<Halftone> differing(NewHalftone(HalftoneScreenName(2), 10 * kPt, 50));
    // A halftone that differs from the old parent answers null when there is a new parent, and
    // itself when there is none.
    EXPECT_EQ(differing->Rebase(PropValue{oldParent.get()}, PropValue{newParent.get()}), nullptr);
    EXPECT_EQ(differing->Rebase(PropValue{oldParent.get()}, PropValue::None()), differing.get());
}

// --- Overprint preview and shapes

TEST_F(LinePatTest, OverprintPreviewPaintsThePatternWhenAsked) {
    OPtr<Color6> color(NewColor6());
    color->SetCMYK(0, 65535, 0, 0);
    OPtr<BasicFill> fill(MakeBasicFill(color.get(), true));
    RecordingPort port;
    PortScope scope(&port);
    DrawInfo request;
    request.pixelSize = kFixedOne / 4;  // 288 dpi: (288 + 36) / 72 = 4 pixels per bit
    FigureShape shape;
    shape.kind = 2;
    shape.rect = FixedRect{0, 0, 20 * kPt, 10 * kPt};
    shape.radius = 3 * kPt;
    fill->Draw(request, shape);
    EXPECT_EQ(port.Count("penpat FFCFB7B7B7CFFFFF 4"), 0);  // preference off
    EXPECT_EQ(port.Count("fillroundrect 0 0 20 10 3"), 1);
    SetPrefByName("ShowOverprintPreview", "Yes");
    // The last number of a penpat line is the pixels per pattern bit. A pixel size of 1 is 72 dpi,
    // and (72 + 36) / 72 rounds down to 1. A size of 4 is 18 dpi, where (18 + 36) / 72 rounds down
    // to 0 and is raised to 1. Modes 5, 6 and 9 set no pattern even with the preference on.
    struct Case {
        int16_t mode;
        Fixed pixelSize;
        int penpats;
        const char* line;
    } cases[] = {{kDrawPicture, kFixedOne / 4, 1, "penpat FFCFB7B7B7CFFFFF 4"},
                 {kDrawPicture, kFixedOne, 1, "penpat FFCFB7B7B7CFFFFF 1"},
                 {kDrawPicture, 4 * kFixedOne, 1, "penpat FFCFB7B7B7CFFFFF 1"},
                 {5, kFixedOne, 0, ""},
                 {6, kFixedOne, 0, ""},
                 {9, kFixedOne, 0, ""}};
    for (const Case& c : cases) {
        // The log keeps growing across draws, so it is emptied to count this case alone.
        port.ClearLog();
        request.drawMode = c.mode;
        request.pixelSize = c.pixelSize;
        fill->Draw(request, shape);
        int n = 0;
        // Finding the word at position 0 is a prefix test, so a penpat line counts whatever its
        // bits and scale are.
        for (const auto& l : port.Log())
            n += l.rfind("penpat", 0) == 0;
        EXPECT_EQ(n, c.penpats) << c.mode;
        if (c.penpats) {
            EXPECT_EQ(port.Count(c.line), 1) << c.mode;
        }
    }
}

TEST_F(LinePatTest, FillShapeKinds) {
    RecordingPort port;
    PortScope scope(&port);
    DrawInfo request;
    OPtr<BasicFill> fill(MakeBasicFill(nullptr));
    FigureShape shape;
    shape.rect = FixedRect{0, 0, 8 * kPt, 4 * kPt};
    shape.radius = kPt;
    // Indexed by shape kind. Kinds start at 1, so slot 0 is only a filler and is never read. The
    // radius is set for every kind but shows up in the rounded rectangle alone.
    const char* expected[] = {nullptr, "fillrect 0 0 8 4", "fillroundrect 0 0 8 4 1", "filloval 0 0 8 4"};
    for (int16_t kind = 1; kind <= 3; ++kind) {
        port.ClearLog();
        shape.kind = kind;
        fill->Draw(request, shape);
        EXPECT_EQ(port.Count(expected[kind]), 1) << kind;
    }
}

}  // namespace
}  // namespace iw
