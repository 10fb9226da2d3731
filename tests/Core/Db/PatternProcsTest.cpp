// Pattern fills and strokes: defaults, the pattern digits written to
// PostScript, blending, properties, storing, and their output rendered by
// Ghostscript. Also the base services every procedure offers: colour
// replacement, shape clips, gradient positions and the resources notes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Db/ContainerRoundTrip.h"
#include "Core/Db/Path.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/PatternProcs.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/PSEmitter.h"
#include "support/Ghostscript.h"

namespace iw {
namespace {

// Each test runs between two Runtime resets. TearDown also runs after a failed ASSERT, so what one
// test leaves in the Runtime does not reach the next.
class PatternProcsTest : public ::testing::Test {
protected:
    // The last argument of setenv, 1, replaces a value already in the environment, so the
    // resources come from the source tree whatever the caller's shell has set.
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        Runtime::Get().Reset();
    }
    void TearDown() override { Runtime::Get().Reset(); }

    // Components run from 0 to 65535 for full ink, so Cmyk(0, 65535, 65535, 0) appears in
    // PostScript as [0 1 1 0]. The caller holds the colour through the OPtr and has to keep it
    // while passing the raw pointer on.
    static OPtr<Color6> Cmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
        OPtr<Color6> color(NewColor6());
        color->SetCMYK(c, m, y, k);
        return color;
    }
};

// One point in 16.16 fixed form. Widths and miter limits are written as multiples of it, so 3 *
// kPatternPt comes out as "3 setlinewidth".
constexpr Fixed kPatternPt = kFixedOne;

// A container holds at least a few objects: the list gets empty lists
// after the objects under test.
OPtr<Object> RoundTrip(MList* list) {
    // The padding goes behind the caller's objects, so they keep their indices and can be read
    // back with At(0) and At(1). The list passed in grows by ten entries.
    for (int i = 0; i < 10; ++i) {
        OPtr<MList> pad(NewMList(0));
        list->Append(pad.get());
    }
    return test::ContainerRoundTrip(list, "KVX5");
}
// Eight rows of eight bits. The rows come in pairs, and 01/80, F0/0F and 55/AA are each other's
// mirror image, so a missing or doubled bit reversal shows in the digits. 00 and FF stay as they
// are when mirrored.
constexpr uint8_t kStripes[8] = {0x01, 0x80, 0xF0, 0x0F, 0x00, 0xFF, 0x55, 0xAA};

// The prolog the procedure asks for, the square 0 0 .. 50 50 as the
// figure's path, the procedure's output and a page end.
std::string SquareProgram(Procedure* proc, int32_t flags, bool keepPath, const std::string& after = "") {
    // The order matters: resource needs must be noted before WriteResources puts the definitions
    // out, and those must stand before the path and the paint that use them. The 1 passed to
    // CollectInks asks for the notes; with 0 a pattern fill notes nothing.
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, flags));
    emitter->NeedResource(kPSOutlineProcSet);
    proc->CollectInks(emitter.get(), nullptr, 1);
    emitter->WriteResources();
    // m and L are not PostScript operators, so the resources written just before have to define
    // them.
    emitter->Write("0 0 m 50 0 L 50 50 L 0 50 L closepath\n");
    proc->WritePS(emitter.get(), nullptr, keepPath);
    // This text runs after the procedure's output and before the page is shown, which lets a test
    // use the path that keepPath leaves behind.
    emitter->Write(after);
    emitter->Write("showpage\n");
    return emitter->GetOutput();
}

// A pattern stroke fresh from the factory has no bit set in its pattern. Reset turns it into the
// solid default with a one point width, so code that creates a procedure without calling Set has
// to call Reset.
TEST_F(PatternProcsTest, ResetGivesTheSolidPatternAndTheStrokeDefaults) {
    OPtr<PatternLine> line(NewPatternLine());
    uint8_t bytes[8] = {};
    // With true, AccessPattern copies the eight bytes out into the array. The same array is read
    // again after Reset, so the second check sees new values and not leftovers.
    line->AccessPattern(true, bytes);
    EXPECT_EQ(std::string(bytes, bytes + 8), std::string(8, '\0'));  // factory objects are zero
    line->Reset();
    line->AccessPattern(true, bytes);
    EXPECT_EQ(std::string(bytes, bytes + 8), std::string(8, '\xFF'));
    EXPECT_EQ(line->GetWidth(), kPatternPt);
    EXPECT_EQ(line->GetMiterLimit(), kDefaultMiterLimit);
    EXPECT_EQ(line->GetColor(), nullptr);
    OPtr<PatternFill> fill(NewPatternFill());
    fill->Reset();
    EXPECT_EQ(fill->PatternHex(false), "FFFFFFFFFFFFFFFF");
}

// Mirroring reverses the bits inside each byte and leaves the order of the bytes alone: 0x01
// becomes 0x80 and 0xF0 becomes 0x0F, while row 0 stays row 0.
TEST_F(PatternProcsTest, PatternDigitsAndTheirMirroredBitOrder) {
    OPtr<PatternFill> fill(NewPatternFill());
    fill->Set(nullptr, kStripes);
    EXPECT_EQ(fill->PatternHex(false), "0180F00F00FF55AA");
    EXPECT_EQ(fill->PatternHex(true), "80010FF000FFAA55");
    // The emitter's flags choose the bit order, not the fill: the same object writes both forms.
    for (int32_t flags : {0, kPSMirrored}) {
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, flags));
        fill->WritePS(emitter.get(), nullptr, false);
        const char* digits = flags ? "<80010FF000FFAA55>" : "<0180F00F00FF55AA>";
        EXPECT_NE(emitter->GetOutput().find(digits), std::string::npos) << emitter->GetOutput();
        EXPECT_NE(emitter->GetOutput().find("false IwPatFill"), std::string::npos);
    }
}

// The keep flag decides how the output ends. grestore brings back the path saved with the graphics
// state, so a kept path needs nothing more, and newpath follows when the path is to be dropped.
// The false before IwPatFill stays the same in both cases, so it is not the keep flag.
TEST_F(PatternProcsTest, TemplatesByKindAndKeepPath) {
    OPtr<Color6> red = Cmyk(0, 65535, 65535, 0);
    OPtr<PatternFill> fill(NewPatternFill());
    fill->Set(red.get(), kStripes);
    OPtr<PatternLine> line(NewPatternLine());
    // The join comes before the cap in the arguments. They are given different values, 1 and 2, so
    // that exchanging them would show up in the setlinejoin and setlinecap lines.
    line->Set(red.get(), kStripes, 3 * kPatternPt, 1, 2, 5 * kPatternPt);
    struct Case {
        Procedure* proc;
        bool keep;
        const char* tail;
    } cases[] = {{fill.get(), false, "[0 1 1 0] false IwPatFill grestore newpath"},
                 {fill.get(), true, "[0 1 1 0] false IwPatFill grestore\n"},
                 {line.get(), false, "[0 1 1 0] IwPatStroke grestore newpath"},
                 {line.get(), true, "[0 1 1 0] IwPatStroke grestore\n"}};
    for (const Case& c : cases) {
        // A new emitter for each case, so that a match can come from this case's output alone.
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        c.proc->WritePS(emitter.get(), nullptr, c.keep);
        const std::string& out = emitter->GetOutput();
        EXPECT_NE(out.find(c.tail), std::string::npos) << out;
        if (c.proc == line.get()) {
            EXPECT_NE(out.find("3 setlinewidth"), std::string::npos) << out;
            EXPECT_NE(out.find("2 setlinecap"), std::string::npos) << out;
            EXPECT_NE(out.find("1 setlinejoin"), std::string::npos) << out;
            EXPECT_NE(out.find("5 setmiterlimit"), std::string::npos) << out;
            // An empty dash array makes the line solid whatever dash was in force before.
            EXPECT_NE(out.find("[] 0 setdash"), std::string::npos) << out;
        }
    }
}

// The third argument of CollectInks switches the notes on. Both fills need the same two resources,
// and the second fill adds no repeated entry. The comparison is between vectors, so the order 236,
// 68 is checked as well.
TEST_F(PatternProcsTest, ResourcesAreNotedOnceAndOnlyWhenAsked) {
    OPtr<PatternFill> a(NewPatternFill()), b(NewPatternFill());
    a->Set(nullptr, kStripes);
    b->Set(nullptr, kSolidPattern);
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    a->CollectInks(emitter.get(), nullptr, 0);
    EXPECT_TRUE(emitter->GetResourceKeys().empty());
    a->CollectInks(emitter.get(), nullptr, 1);
    b->CollectInks(emitter.get(), nullptr, 1);
    EXPECT_EQ(emitter->GetResourceKeys(), (std::vector<uint16_t>{236, 68}));
}

// Eight pattern bytes have no meaningful halfway form, so a blend carries one pattern or the
// other. The change falls exactly on kFixedHalf: one unit below it the first pattern still
// applies.
TEST_F(PatternProcsTest, BlendingTakesTheSecondPatternFromTheMiddle) {
    OPtr<Color6> c1 = Cmyk(0, 0, 0, 0), c2 = Cmyk(0, 0, 0, 65535);
    OPtr<PatternFill> a(NewPatternFill()), b(NewPatternFill());
    a->Set(c1.get(), kSolidPattern);
    b->Set(c2.get(), kStripes);
    for (Fixed t : {kFixedHalf - 1, kFixedHalf, kFixedOne}) {
        int16_t difference = -1;
        OPtr<Object> mid(a->Interpolate(b.get(), t, 0, &difference));
        auto* fill = ObjectCast<PatternFill>(mid.get());
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->PatternHex(false), t < kFixedHalf ? "FFFFFFFFFFFFFFFF" : "0180F00F00FF55AA") << t;
    }
    // With 1 as the third argument the same two fills give no object, so callers have to expect
    // null as well as an exception.
    EXPECT_EQ(a->Interpolate(b.get(), kFixedHalf, 1, nullptr), nullptr);
    OPtr<BasicFill> basic(MakeBasicFill(c1.get()));
    try {
        // A fill of another kind is refused by an exception and not by null. Reaching the next
        // line means that nothing was thrown.
        a->Interpolate(basic.get(), kFixedHalf, 0, nullptr);
        ADD_FAILURE() << "blending with a basic fill";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), kErrCannotBlend);
    }

    OPtr<PatternLine> l1(NewPatternLine()), l2(NewPatternLine());
    l1->Set(c1.get(), kSolidPattern, 2 * kPatternPt, 1, 1, 2 * kPatternPt);
    // The width 400 and miter limit 100 lie above what a blend allows. At t = 1 an unlimited blend
    // would return them as they are, so the smaller results below come from the limits. Join and
    // cap differ from the first stroke's for the same reason: to show which one wins.
    l2->Set(c2.get(), kStripes, 400 * kPatternPt, 0, 0, 100 * kPatternPt);
    OPtr<Object> end(l1->Interpolate(l2.get(), kFixedOne, 0, nullptr));
    auto* line = ObjectCast<PatternLine>(end.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetWidth(), 288 * kPatternPt);    // limited for blends
    EXPECT_EQ(line->GetMiterLimit(), 3754936);  // 57.2958
    EXPECT_EQ(line->GetJoin(), 1);              // join and cap of the first stroke
}

TEST_F(PatternProcsTest, PropertiesComparisonAndScaling) {
    OPtr<PatternFill> fill(NewPatternFill());
    OPtr<PatternLine> a(NewPatternLine()), b(NewPatternLine());
    EXPECT_EQ(fill->GetShortProp(PropName(Prop::kProcType), 0), 8);
    EXPECT_EQ(a->GetShortProp(PropName(Prop::kProcType), 0), 9);
    EXPECT_EQ(fill->GetEditorId(), 309);
    EXPECT_EQ(a->GetEditorId(), 311);
    // The two strokes differ in width alone, 1 against 7 points. The plain comparison sees that,
    // and the one with true as its last argument leaves the width out and finds them equal.
    a->Set(nullptr, kStripes, 1 * kPatternPt, 0, 0, kDefaultMiterLimit);
    b->Set(nullptr, kStripes, 7 * kPatternPt, 0, 0, kDefaultMiterLimit);
    EXPECT_NE(a->CompareFields(b.get(), false, false), 0);
    EXPECT_EQ(a->CompareFields(b.get(), false, true), 0);
    // Pattern bytes compare as signed bytes: 0x80 sorts before 0x01.
    uint8_t high[8] = {0x80, 0, 0, 0, 0, 0, 0, 0}, low[8] = {0x01, 0, 0, 0, 0, 0, 0, 0};
    OPtr<PatternFill> h(NewPatternFill()), l(NewPatternFill());
    h->Set(nullptr, high);
    l->Set(nullptr, low);
    // As signed bytes 0x80 is -128 and 0x01 is 1, hence less. An unsigned comparison, 128 against
    // 1, would turn the order round.
    EXPECT_LT(h->CompareFields(l.get(), false, false), 0);

    // An interned stroke may be shared, so scaling has to return a new object and leave the shared
    // one as it was: 7 x 2 = 14 points in the result, still 7 in b.
    OPtr<Procedure> shared(InternProcedure(b.get()));
    TransformRecord t;
    MtxSetScale(t.matrix, 2 * kPatternPt, 2 * kPatternPt);
    OPtr<Procedure> scaled(shared->Transformed(t));
    ASSERT_NE(scaled.get(), shared.get());
    EXPECT_EQ(static_cast<PatternLine*>(scaled.get())->GetWidth(), 14 * kPatternPt);
    EXPECT_EQ(b->GetWidth(), 7 * kPatternPt);
    LineParams p;
    a->GetLineParams(&p, true);
    EXPECT_EQ(p.isStroke, 1);
    // A pattern stroke has no dash, and its line parameters say so with a null pointer, which
    // users of LineParams must check for.
    EXPECT_EQ(p.dash, nullptr);
}

TEST_F(PatternProcsTest, StoredFormRoundTripsAndRefusesAForeignColour) {
    OPtr<Color6> red = Cmyk(0, 65535, 65535, 0);
    OPtr<PatternLine> line(NewPatternLine());
    line->Set(red.get(), kStripes, 3 * kPatternPt, 1, 2, 5 * kPatternPt);
    OPtr<PatternFill> fill(NewPatternFill());
    fill->Set(red.get(), kStripes);
    // Interned before the container is read and held until the end of the test. The reader then
    // finds this equal stroke and returns it, so At(0) is the same pointer as line and not just an
    // equal object. The fill is not interned here and is compared by value.
    OPtr<Procedure> shared(InternProcedure(line.get()));
    OPtr<MList> list(NewMList(0));
    list->Append(line.get());
    list->Append(fill.get());
    OPtr<Object> back = RoundTrip(list.get());
    auto* read = ObjectCast<MList>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(CompareObjects(read->At(0), line.get()), 0);
    EXPECT_EQ(CompareObjects(read->At(1), fill.get()), 0);
    EXPECT_EQ(read->At(0), line.get());  // interned: the shared equal stroke

    // A pattern fill whose colour slot holds a list is refused.
    OPtr<PatternFill> bad(NewPatternFill());
    // Reset gives the fill a valid pattern, so the list in the colour slot is the one thing wrong
    // with it.
    bad->Reset();
    OPtr<MList> notAColour(NewMList(0));
    Object* raw = notAColour.get();
    // With false, AccessColor stores the object in the slot. No exception is expected here,
    // outside the try block; the refusal has to come from the round trip.
    bad->AccessColor(&raw, 0, false);
    OPtr<MList> holder(NewMList(0));
    holder->Append(bad.get());
    try {
        RoundTrip(holder.get());
        ADD_FAILURE() << "a list read as a colour";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kBadData);
    }
}

TEST_F(PatternProcsTest, DrawingPaintsWithThePenPattern) {
    OPtr<Color6> red = Cmyk(0, 65535, 65535, 0);
    OPtr<PatternFill> fill(NewPatternFill());
    fill->Set(red.get(), kStripes);
    OPtr<PatternLine> line(NewPatternLine());
    line->Set(red.get(), kStripes, 3 * kPatternPt, 0, 0, kDefaultMiterLimit);
    RecordingPort port;
    // Draw takes no port argument. The scope makes the recording port the current one, and it has
    // to outlive both Draw calls.
    PortScope scope(&port);
    DrawInfo request;
    // The pixel size is in points, so 1 / 0.5 = 2 pixels per point, which is the number at the end
    // of the penpat line.
    request.pixelSize = kFixedOne / 2;  // 144 dpi: 2 pixels per bit
    FigureShape shape;
    // Kind 3 is the oval, as the filloval and frameoval lines show. It is drawn from the
    // rectangle, so no path has to be built.
    shape.kind = 3;
    shape.rect = FixedRect{0, 0, 20 * kPatternPt, 10 * kPatternPt};
    fill->Draw(request, shape);
    EXPECT_EQ(port.Count("penpat 0180F00F00FF55AA 2"), 1);
    EXPECT_EQ(port.Count("filloval 0 0 20 10"), 1);
    // Without this the fill's penpat line would still be counted and the count below would be 2.
    port.ClearLog();
    line->Draw(request, shape);
    EXPECT_EQ(port.Count("penpat 0180F00F00FF55AA 2"), 1);
    EXPECT_EQ(port.Count("frameoval 0 0 20 10"), 1);
    EXPECT_EQ(port.Count("linewidth 3"), 1);
}

// Ghostscript renders the pattern: the set bits are painted in the colour,
// the clear bits leave the page white, and nothing is painted outside.
TEST_F(PatternProcsTest, GhostscriptPaintsThePatternInsideThePath) {
    OPtr<Color6> black = Cmyk(0, 0, 0, 65535);
    // The highest bit is the leftmost column, so 0xF0 paints the left four columns of each eight.
    const uint8_t halves[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};
    OPtr<PatternFill> fill(NewPatternFill());
    fill->Set(black.get(), halves);
    for (bool keep : {false, true}) {
        // IwFill fills whatever path is current, so it paints something here only if the procedure
        // has kept the path.
        const std::string program = SquareProgram(fill.get(), 0, keep, keep ? "IwFill\n" : "");
        const test::GreyImage image = test::RenderPostScript(program);
        ASSERT_FALSE(image.pixels.empty()) << program;
        if (keep) {
            // Column 6 is clear in the pattern, so it can be dark only through the second fill.
            // The checks of the clear columns would fail here, hence the continue.
            EXPECT_LT(image.At(6, 20), 128);  // the kept path filled afterwards
            continue;
        }
        // Cells of 8 points: columns 0-3 of each painted, 4-7 clear.
        for (int x : {1, 9, 17, 33})
            EXPECT_LT(image.At(x, 20), 128) << x;
        // Each of these columns leaves 5 when divided by 8, for example 45 = 5 x 8 + 5, and so
        // falls in the clear half of its cell.
        for (int x : {5, 13, 21, 45})
            EXPECT_GT(image.At(x, 20), 200) << x;
        // The square ends at 50 in both directions. These two points lie beyond it, one along each
        // axis, where a pattern that was not clipped to the path would have gone on.
        EXPECT_GT(image.At(60, 20), 200);
        EXPECT_GT(image.At(20, 60), 200);
    }
    // Mirrored: the painted half moves to the right of each cell.
    const test::GreyImage mirrored = test::RenderPostScript(SquareProgram(fill.get(), kPSMirrored, false));
    ASSERT_FALSE(mirrored.pixels.empty());
    // 0xF0 mirrored is 0x0F: column 1 is now clear and column 5 painted, the reverse of the checks
    // above.
    EXPECT_GT(mirrored.At(1, 20), 200);
    EXPECT_LT(mirrored.At(5, 20), 128);

    OPtr<PatternLine> line(NewPatternLine());
    // The 6 point line is centred on the path and covers 3 points on either side, so (25, 1) lies
    // on it, while (25, 25) is 25 points from every edge.
    line->Set(black.get(), kSolidPattern, 6 * kPatternPt, 0, 0, kDefaultMiterLimit);
    for (bool keep : {false, true}) {
        // In the keep case the path is still current after the stroke, and the newpath handed in
        // drops it before the page ends.
        const test::GreyImage stroked = test::RenderPostScript(SquareProgram(line.get(), 0, keep, keep ? "newpath\n" : ""));
        ASSERT_FALSE(stroked.pixels.empty()) << keep;
        EXPECT_LT(stroked.At(25, 1), 128) << keep;   // on the outline
        EXPECT_GT(stroked.At(25, 25), 200) << keep;  // the inside is not painted
    }
}

// The colour operand of every kind reaches Ghostscript: process CMYK, RGB
// ("[r g b -1]") and a spot tint ("[tint index]"), which paints in the
// colour in force, the tint the writer sets first: half the ink's
// magenta, 1 - 0.59 x 0.5 of white on a grey device.
TEST_F(PatternProcsTest, ColourOperandsOfEveryKindRender) {
    OPtr<Color6> black = Cmyk(0, 0, 0, 65535);
    OPtr<SpotColor6> gold(NewSpotColor6());
    gold->SetCMYK(0, 65535, 0, 0);
    SpotRecord screen{kSpotInk, -kFixedOne, 5, 3};
    gold->AccessScreen(&screen, false);
    OPtr<TintColor6> half(NewTintColor6());
    // 32768 is half of the 16-bit range and is written as 0.5. The expected grey is (1 - 0.59 x
    // 0.5) x 255, about 180, which the limits 170 to 192 enclose.
    half->Init(gold.get(), 32768);
    struct Case {
        Color6* color;
        const char* operand;
        int low;
        int high;
    } cases[] = {{black.get(), "[0 0 0 1]", 0, 60}, {half.get(), "[0.5 3]", 170, 192}};
    for (const Case& c : cases) {
        OPtr<PatternFill> fill(NewPatternFill());
        fill->Set(c.color, kSolidPattern);
        const std::string program = SquareProgram(fill.get(), 0, false);
        // The operand is looked for in the text first, so a wrong grey below points to how the
        // operand is interpreted and not to how it was written.
        EXPECT_NE(program.find(c.operand), std::string::npos) << program;
        const test::GreyImage image = test::RenderPostScript(program);
        ASSERT_FALSE(image.pixels.empty()) << program;
        EXPECT_GE(image.At(25, 25), c.low) << c.operand;
        EXPECT_LE(image.At(25, 25), c.high) << c.operand;
    }
    // The RGB form, as the colour texts of RGB output write it: blue is
    // dark (read as CMYK it would be a light yellow).
    std::string program;
    // Appends resource 68 to the program. It must come first, as it brings the definition of
    // IwSetColorArray that the next line calls.
    RunPostResource(program, 68);
    program += "[0 0 1 -1] IwSetColorArray 0 0 50 50 rectfill showpage\n";
    const test::GreyImage blue = test::RenderPostScript(program);
    ASSERT_FALSE(blue.pixels.empty()) << program;
    // With the usual grey weights blue gives 0.11 x 255, about 28, while full yellow ink would
    // give 0.89 x 255, about 227. The limit of 110 lies well between the two.
    EXPECT_LE(blue.At(25, 25), 110);
}

// --- The base services

TEST_F(PatternProcsTest, ReplaceColorSwapsOnlyTheMatchingColour) {
    OPtr<Color6> red = Cmyk(0, 65535, 65535, 0), blue = Cmyk(65535, 65535, 0, 0), green = Cmyk(65535, 0, 65535, 0);
    OPtr<PatternFill> fill(NewPatternFill());
    fill->Set(red.get(), kStripes);
    // The fill stores an interned colour, so the test fetches the stored object instead of using
    // red. A call that names another colour must leave this very pointer in place.
    Object* interned = fill->GetColor();
    fill->ReplaceColor(blue.get(), green.get());
    EXPECT_EQ(fill->GetColor(), interned);
    fill->ReplaceColor(interned, blue.get());
    // The new colour is interned on the way in as well, so the pointers can be compared directly.
    EXPECT_EQ(fill->GetColor(), InternColor(blue.get()));
    OPtr<BasicLine> line(MakeBasicLine(red.get(), kPatternPt));
    // The replacement is made on a clone, and the width is compared afterwards to show that the
    // colour alone was exchanged.
    OPtr<BasicLine> copy(static_cast<BasicLine*>(line->Clone()));
    copy->ReplaceColor(line->GetColor(), green.get());
    EXPECT_EQ(CompareObjects(copy->GetColor(), green.get()), 0);
    EXPECT_EQ(line->GetWidth(), copy->GetWidth());
}

TEST_F(PatternProcsTest, BaseAnswersForGradientsAndExpansion) {
    OPtr<PatternFill> fill(NewPatternFill());
    EXPECT_EQ(fill->FractionAt(10 * kPatternPt, 10 * kPatternPt, nullptr), 0);
    // Just a non-null value for Expand to overwrite. The test does not read through this pointer;
    // it checks that Expand sets it to null when there is nothing to expand.
    Element* parent = reinterpret_cast<Element*>(fill.get());
    EXPECT_EQ(fill->Expand(nullptr, &parent, 0, true), nullptr);
    EXPECT_EQ(parent, nullptr);
}

TEST_F(PatternProcsTest, ClipShapeByKind) {
    RecordingPort port;
    PortScope scope(&port);
    FigureShape shape;
    shape.rect = FixedRect{0, 0, 8 * kPatternPt, 4 * kPatternPt};
    shape.radius = kPatternPt;
    struct Case {
        int16_t kind;
        bool evenOdd;
        const char* line;
    } cases[] = {{0, false, "clip"}, {0, true, "eoclip"}, {1, false, "cliprect 0 0 8 4"}};
    for (const Case& c : cases) {
        port.ClearLog();
        shape.kind = c.kind;
        shape.evenOdd = c.evenOdd;
        ClipShape(shape);
        EXPECT_EQ(port.Count(c.line), 1) << c.line;
        if (c.kind == 0) {
            ASSERT_FALSE(port.Log().empty());
            // The clip has used the path, and newpath must come last so that the path does not run
            // on into the next shape. The rectangle of kind 1 is clipped without a path and is not
            // held to this.
            EXPECT_EQ(port.Log().back(), "newpath");
        }
    }
    for (int16_t kind : {2, 3}) {  // built as a path, clipped, then a new path
        port.ClearLog();
        // shape.evenOdd is still false from the last case above, and the counts of clip are taken
        // with that setting.
        shape.kind = kind;
        ClipShape(shape);
        EXPECT_EQ(port.Count("clip"), 1) << kind;
        EXPECT_EQ(port.Log().back(), "newpath") << kind;
    }
}

TEST_F(PatternProcsTest, FindResourceKeyKeepsEachNumberOnce) {
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    for (uint16_t n : {236, 68, 236, 147, 68, 147})
        emitter->FindResourceKey(n);
    // The third, fifth and sixth numbers are repeats. The rest keep the order in which they were
    // first noted.
    EXPECT_EQ(emitter->GetResourceKeys(), (std::vector<uint16_t>{236, 68, 147}));
}

// --- Brush strokes (the stored form and the procedure protocol)

TEST_F(PatternProcsTest, BrushStrokeStoresComparesAndScales) {
    // Neither stroke has a brush, so the scale, 1 against 2 points, is what tells them apart.
    OPtr<BrushStroke> a(NewBrushStroke(nullptr, kPatternPt)), b(NewBrushStroke(nullptr, 2 * kPatternPt));
    EXPECT_LT(a->CompareFields(b.get(), false, false), 0);
    // A brush stroke answers the width property with its scale, and it has no miter limit to
    // report.
    EXPECT_EQ(a->GetIntProp(PropName(Prop::kWidth), 0), kPatternPt);
    EXPECT_EQ(a->GetIntProp(PropName(Prop::kMiterLimit), 0), 0);
    EXPECT_EQ(a->GetEditorId(), 518);
    OPtr<Object> mid(a->Interpolate(b.get(), kFixedHalf, 0, nullptr));
    ASSERT_NE(ObjectCast<BrushStroke>(mid.get()), nullptr);
    // Halfway between 1 and 2 points: 1 + 0.5 = 1.5.
    EXPECT_EQ(static_cast<BrushStroke*>(mid.get())->GetScale(), kPatternPt + kFixedHalf);
    int16_t difference = -1;
    OPtr<BrushStroke> equal(NewBrushStroke(nullptr, kPatternPt));
    // Blending equal strokes creates nothing: the first stroke itself comes back and the
    // difference is set to 0.
    EXPECT_EQ(a->Interpolate(equal.get(), kFixedHalf, 0, &difference), a.get());
    EXPECT_EQ(difference, 0);
    TransformRecord t;
    MtxSetScale(t.matrix, 3 * kPatternPt, 3 * kPatternPt);
    OPtr<Procedure> scaled(b->Transformed(t));
    EXPECT_EQ(static_cast<BrushStroke*>(scaled.get())->GetScale(), 6 * kPatternPt);
    EXPECT_EQ(a->Duplicate(nullptr, nullptr, nullptr, nullptr), nullptr);  // no brush: none
    EXPECT_FALSE(ElementHasBrush(nullptr, nullptr));

    OPtr<MList> list(NewMList(0));
    list->Append(b.get());
    OPtr<Object> back = RoundTrip(list.get());
    auto* read = ObjectCast<MList>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(CompareObjects(read->At(0), b.get()), 0);
}

// The brush subsystem hands the artwork through the element's brush hooks;
// the stroke prints it inside a saved graphics state.
TEST_F(PatternProcsTest, BrushStrokePrintsTheArtworkOfItsElement) {
    // Static, because the hook below is a lambda without captures, and such a lambda can read a
    // static but not a local variable.
    static Object* marker = nullptr;
    OPtr<BrushStroke> stroke(NewBrushStroke(nullptr, kPatternPt));
    marker = stroke.get();
    BrushHooks hooks;
    hooks.getBrushArtwork = [](Object* s, Element*) -> Element* {
        // The hook answers for the stroke under test alone; any other object gets no artwork.
        if (s != marker)
            return nullptr;
        Path* square = NewRectPath(FixedRect{10 * kPatternPt, 10 * kPatternPt, 40 * kPatternPt, 40 * kPatternPt});
        OPtr<Color6> black(NewColor6());
        black->SetCMYK(0, 0, 0, 65535);
        OPtr<BasicFill> fill(MakeBasicFill(black.get()));
        square->SetAttr(PropKey(Key::kFill), fill.get());
        // No OPtr in the hook holds the square, so it is handed out with a reference of its own.
        return static_cast<Element*>(RetainObj(square));
    };
    // The hooks are global. The old set is put back before the first ASSERT, which could otherwise
    // leave the function with the test's hook still installed.
    const BrushHooks saved = GetBrushHooks();
    SetBrushHooks(hooks);
    OPtr<Path> line(NewRectPath(FixedRect{0, 0, 50 * kPatternPt, 50 * kPatternPt}));
    line->SetAttr(PropKey(Key::kStroke), stroke.get());
    EXPECT_TRUE(ElementHasBrush(line.get(), nullptr));
    EXPECT_FALSE(ElementHasBrush(line.get(), line.get()));  // another brush
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    emitter->NeedResource(kPSOutlineProcSet);
    emitter->WriteResources();
    // Marks the end of the prolog, so that the check below applies to the stroke's own output.
    const size_t start = emitter->GetOutput().size();
    stroke->WritePS(emitter.get(), line.get(), false);
    SetBrushHooks(saved);
    const std::string out = emitter->GetOutput().substr(start);
    // rfind with position 0 can match at the very start and nowhere else, so the result 0 means
    // that the output begins with this text.
    EXPECT_EQ(out.rfind("gsave\nnewpath\n", 0), 0u) << out;
    const test::GreyImage image = test::RenderPostScript(emitter->GetOutput() + "showpage\n");
    ASSERT_FALSE(image.pixels.empty()) << emitter->GetOutput();
    EXPECT_LT(image.At(25, 25), 128);
    // (45, 45) lies inside the element's 50 point square but outside the artwork, which ends at
    // 40. White here shows that the element's own outline was not painted.
    EXPECT_GT(image.At(45, 45), 200);
}

}  // namespace
}  // namespace iw
