// The blend element's conversion, reordering, start points, hit testing,
// drawing of the path and PostScript (spot-to-spot steps split into two
// overprinting tints, checked on Ghostscript's separated plates).

#include <algorithm>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/PathWalker.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Props/Prefs.h"
#include "Core/Paint/PSEmitter.h"
#include "support/Ghostscript.h"
#include "support/ExternalTool.h"

namespace iw::test {
namespace {

// Matches are counted without overlap, since each search resumes behind the whole of the last
// match: "aa" is found once in "aaa". The part must not be empty, because the position would then
// never advance and the loop would not end.
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Blend() builds the off-path blends directly. The on-path tests use its result only as the source
// for Init on a second blend, which needs its own SetKeyRecords and Rebuild before it is measured
// or drawn.
class BlendOutputTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        RegisterPrefs();
    }
    // A plain blend of the keys with evenly spaced steps.
    static OPtr<NewBlend> Blend(std::initializer_list<Element*> keys, int16_t steps) {
        // OPtr holds the new blend and the key list, so the list is released on return while the
        // caller receives the blend.
        OPtr<NewBlend> blend(NewNewBlend());
        OPtr<MList> list(NewMList());
        for (Element* k : keys)
            list->Append(k);
        blend->InitFromList(list.get(), nullptr);
        blend->SetShortProp(PropName(Prop::kSteps), 0, steps);
        // The start is a percentage in 16.16 fixed point, one of steps + 1 equal gaps. With 3
        // steps it is 25, with 4 steps 20; with no steps it is the full 100, so the divisor is
        // never zero.
        const Fixed start = static_cast<Fixed>((int64_t{100} << 16) / (steps + 1));
        blend->SetIntProp(PropName(Prop::kStart), 0, start);
        // Taking the finish from 100 rather than dividing again keeps the two ends symmetric when
        // the division truncates. With 2 steps the start falls just below 33.3333 and the finish
        // lies above 66.6666 by the matching amount.
        blend->SetIntProp(PropName(Prop::kFinish), 0, 100 * kFixedOne - start);
        blend->SetKeyRecords(nullptr, false, false);
        blend->Rebuild();
        return blend;
    }
    static void SetFill(Element* e, Object* fill) { e->SetAttr(PropKey(Key::kFill), fill); }
};

// Three keys leave two spans, and each span with steps gives one group, so the list holds 3 parts
// without steps and 3 + 2 = 5 with them. The number of steps changes the size of a group, not the
// number of groups.
TEST_F(BlendOutputTest, ConvertToPathListsThePartsTopFirst) {
    OPtr<Path> a(RectPath(0, 0, 10, 10)), b(RectPath(100, 0, 110, 10)), c(RectPath(200, 0, 210, 10));
    struct Case {
        int16_t steps;
        int32_t parts;  // keys and step groups
    };
    for (const Case& t : {Case{0, 3}, Case{2, 5}}) {
        OPtr<NewBlend> blend = Blend({a.get(), b.get(), c.get()}, t.steps);
        OPtr<Object> converted(blend->ConvertToPath(nullptr));
        auto* parts = ObjectCast<MList>(converted.get());
        ASSERT_TRUE(parts);
        ASSERT_EQ(parts->Count(), t.parts) << t.steps;
        int32_t groups = 0;
        // Groups are told from keys by class alone, which works because the keys here are plain
        // paths.
        for (int32_t i = 0; i < parts->Count(); ++i)
            if (parts->At(i)->IsKindOf(classid::kGroup)) {
                ++groups;
                EXPECT_EQ(ObjectCast<Element>(parts->At(i))->GetCount(), t.steps);
            }
        EXPECT_EQ(groups, t.steps ? 2 : 0) << "no step groups without steps";
        // The keys start at x = 0, 100 and 200, so the left edge of a box is enough to tell which
        // key stands at either end of the list.
        FixedRect top, bottom;
        ObjectCast<Element>(parts->At(0))->GetBBox(0, &top);
        ObjectCast<Element>(parts->At(parts->Count() - 1))->GetBBox(0, &bottom);
        EXPECT_EQ(top.x0, F(200)) << "the last key is on top";
        EXPECT_EQ(bottom.x0, 0) << "key 0 ends the list";
    }
}

// A flat fill and a graded fill have no steps between them. The blend is still built: it carries
// kBlendInvalid, and both drawing and conversion fall back to the keys alone.
TEST_F(BlendOutputTest, IncompatibleFillsSuppressStepsAndTheKeysStillDraw) {
    OPtr<Path> a(RectPath(0, 0, 10, 10)), b(RectPath(100, 0, 110, 10));
    OPtr<BasicFill> plain(Fill(0, 0, 0, 65535));
    OPtr<Color6> white(Cmyk(0, 0, 0, 0)), black(Cmyk(0, 0, 0, 65535));
    OPtr<TaperedFill> graded(NewTaperedFill());
    graded->Init(white.get(), black.get(), 0, 1);
    SetFill(a.get(), plain.get());
    SetFill(b.get(), graded.get());
    // The warning count runs on across blends, so the test compares it with the value taken just
    // before the build instead of with 1.
    const int32_t before = WarningCount(kBlendWarning);
    OPtr<NewBlend> blend = Blend({a.get(), b.get()}, 4);
    EXPECT_TRUE(blend->GetBlendFlags() & kBlendInvalid);
    EXPECT_EQ(WarningCount(kBlendWarning), before + 1);
    DrawInfo info;
    blend->Draw(info);
    // With its 4 steps the blend would have drawn 6 elements.
    EXPECT_EQ(info.drawnCount, 2) << "both keys, no steps";
    OPtr<Object> converted(blend->ConvertToPath(nullptr));
    // Just the two keys are listed; a suppressed span adds no empty group.
    EXPECT_EQ(ObjectCast<MList>(converted.get())->Count(), 2);
}

// The spacing is the length divided by keys - 1, on a closed path too: 400 / 2 = 200, not 400 / 3.
// Key 1 therefore sits at the opposite corner (100, 100), and key 2 at distance 400, which is the
// corner where key 0 lies.
TEST_F(BlendOutputTest, ThreeKeysOnAClosedPathSpreadOverItsLength) {
    // All three keys share one place on the page, so the distances found below can come only from
    // the path.
    OPtr<Path> a(RectPath(0, 0, 10, 10)), b(RectPath(0, 0, 10, 10)), c(RectPath(0, 0, 10, 10));
    OPtr<NewBlend> source = Blend({a.get(), b.get(), c.get()}, 2);
    OPtr<Path> circuit(Polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true));
    OPtr<NewBlend> blend(NewNewBlend());
    blend->Init(source.get(), circuit.get(), nullptr);
    // Init leaves the blend dirty, so the records and the rebuild come before the path walker and
    // the spacing are read.
    blend->SetKeyRecords(nullptr, false, false);
    blend->Rebuild();
    const Fixed length = blend->GetPathWalker().total;
    EXPECT_EQ(length, F(400));
    EXPECT_EQ(blend->KeySpacing(), length / 2);
    FixedMatrix m;
    ASSERT_TRUE(blend->GetStepMatrix(blend->KeyAt(2), &m));
    // The matrix holds 16.16 fixed values; dividing by 65536 gives page units.
    EXPECT_NEAR(m.tx / 65536.0, 0, 0.01) << "key 2 at 2 x (L / 2): the path's end";
    EXPECT_NEAR(m.ty / 65536.0, 0, 0.01);
    ASSERT_TRUE(blend->GetStepMatrix(blend->KeyAt(1), &m));
    EXPECT_NEAR(m.tx / 65536.0, 100, 0.01);
    EXPECT_NEAR(m.ty / 65536.0, 100, 0.01);
}

// With two keys, a move that changes the order swaps them, whichever key is moved. The start point
// records must be swapped along with the keys, or b's corner 2 would be applied to a and the steps
// would join the wrong corners.
TEST_F(BlendOutputTest, MovingTheFirstKeyBackReversesAndKeepsStartPoints) {
    OPtr<Path> a(Polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
    OPtr<Path> b(Polyline({{100, 0}, {110, 0}, {110, 10}, {100, 10}}, true));
    PathPoint p;
    // AccessPoint reads the point with true and stores it with false. The whole point is copied
    // out, marked and written back, so its anchor and handles stay as they were.
    b->AccessPoint(2, &p, true);
    p.marks |= kPointSelected;
    b->AccessPoint(2, &p, false);
    OPtr<NewBlend> blend = Blend({a.get(), b.get()}, 3);
    // The selected corner of b has become its start point; a, with nothing selected, keeps 0.
    ASSERT_EQ(blend->Records()[1].startPoint, 2);
    EXPECT_EQ(blend->MoveChild(b.get(), 0), 0) << "moving the last key in front reverses too";
    EXPECT_EQ(blend->KeyAt(0), b.get());
    EXPECT_EQ(blend->Records()[0].startPoint, 2) << "each start point stays with its key";
    EXPECT_EQ(blend->Records()[1].startPoint, 0);
    EXPECT_TRUE(blend->GetBlendFlags() & kBlendDirty);
    // b is already key 0 here, so the same call that swapped the keys above must now leave them
    // alone.
    EXPECT_EQ(blend->MoveChild(b.get(), 0), 0) << "a move that does not reverse changes nothing";
    EXPECT_EQ(blend->KeyAt(0), b.get());
}

// Reversing has to change three things together: the key order, the turn of each key and the
// direction of the path. The keys keep their own geometry about the origin and are placed by the
// path, so their stored boxes show the turn.
TEST_F(BlendOutputTest, ReversingOnAPathTurnsKeysAndReversesThePath) {
    OPtr<Path> a(RectPath(0, 0, 10, 20)), b(RectPath(0, 0, 10, 20));
    OPtr<NewBlend> source = Blend({a.get(), b.get()}, 2);
    OPtr<Path> line(Polyline({{0, 0}, {200, 0}}));
    OPtr<NewBlend> blend(NewNewBlend());
    blend->Init(source.get(), line.get(), nullptr);
    blend->SetKeyRecords(nullptr, false, false);
    blend->Rebuild();
    Element* first = blend->KeyAt(0);
    FixedRect before;
    // This box is the key's own, before it is placed on the path; the placed box would also change
    // with the position along the line.
    first->GetBBoxXformed(false, nullptr, &before);
    blend->MoveChild(first, 1);
    EXPECT_EQ(blend->KeyAt(1), first);
    FixedRect after;
    first->GetBBoxXformed(false, nullptr, &after);
    // A half turn takes (x, y) to (-x, -y), so the old right edge becomes the new left edge and
    // the old top the new bottom.
    EXPECT_EQ(after.x0, -before.x1) << "turned by 180 degrees about the origin";
    EXPECT_EQ(after.y0, -before.y1);
    PathPoint start;
    // The path follows the two keys in the list, at index 2, and stays there after the swap. Its
    // point 0 was at x = 0 before the reversal.
    ObjectCast<Path>(blend->GetKeys()->At(2))->AccessPoint(0, &start, true);
    EXPECT_EQ(start.anchor.x, F(200)) << "the path runs the other way";
    // Moving the path to the back puts it behind; to the front, in front.
    Element* path = blend->KeyAt(2);
    // The place of the path in the stacking order is carried by the kBlendPathBehind flag, which
    // is what both moves are checked by.
    blend->MoveChild(path, 0);
    EXPECT_TRUE(blend->GetBlendFlags() & kBlendPathBehind);
    blend->MoveChild(path, 2);
    EXPECT_FALSE(blend->GetBlendFlags() & kBlendPathBehind);
}

TEST_F(BlendOutputTest, ReadingRebuildsTheSameStartPointsAndSteps) {
    OPtr<Path> a(Polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
    OPtr<Path> b(Polyline({{100, 0}, {110, 0}, {110, 10}, {100, 10}}, true));
    PathPoint p;
    // Corner 3 is chosen because it is not the default 0, so a start point that was lost could not
    // pass for one that was restored.
    b->AccessPoint(3, &p, true);
    p.marks |= kPointSelected;
    b->AccessPoint(3, &p, false);
    OPtr<NewBlend> blend = Blend({a.get(), b.get()}, 3);
    const int16_t s0 = blend->Records()[0].startPoint, s1 = blend->Records()[1].startPoint;
    // The middle of the three steps is kept as the reference. It is a separate element, so the
    // later rebuild does not alter it.
    OPtr<Element> stepBefore = blend->MakeStep(0, 1);
    // Clearing both records first proves that the values checked next are set by ResolveAfterRead
    // and are not left over from the build.
    blend->Records()[0].startPoint = blend->Records()[1].startPoint = 0;
    bool flag = false;
    // The call answers the blend itself, so no other object takes its place.
    EXPECT_EQ(blend->ResolveAfterRead(&flag), blend.get());
    EXPECT_EQ(blend->Records()[0].startPoint, s0);
    EXPECT_EQ(blend->Records()[1].startPoint, s1);
    blend->Rebuild();
    OPtr<Element> stepAfter = blend->MakeStep(0, 1);
    // The anchors are compared exactly, point by point. A different start point would pair other
    // corners of the two squares and shift them, even where the outline of the step looked the
    // same.
    for (int16_t i = 0; i < stepBefore->GetPointCount(); ++i) {
        PathPoint x, y;
        stepBefore->AccessPoint(i, &x, true);
        stepAfter->AccessPoint(i, &y, true);
        EXPECT_EQ(x.anchor, y.anchor) << i;
    }
    // The selections made for the reading are cleared again.
    b->AccessPoint(3, &p, true);
    EXPECT_FALSE(p.marks & kPointSelected);
}

// An open path can be joined only from its first or last point. Of the three points here,
// selecting the middle one throws and selecting point 2 is accepted.
TEST_F(BlendOutputTest, StartPointOfAnOpenPathMustBeAnEnd) {
    OPtr<Path> open(Polyline({{0, 0}, {5, 5}, {10, 0}}));
    PathPoint p;
    open->AccessPoint(1, &p, true);
    p.marks |= kPointSelected;
    open->AccessPoint(1, &p, false);
    EXPECT_THROW(BlendStartPoint(open.get()), ExceptionRec);
    open->AccessPoint(1, &p, true);
    // The selection on point 1 has to go before point 2 is tried, so that one point alone is
    // selected.
    p.marks = 0;
    open->AccessPoint(1, &p, false);
    // The point is read afresh because the store writes all of it; reusing p would move point 2
    // onto the anchor of point 1.
    open->AccessPoint(2, &p, true);
    p.marks |= kPointSelected;
    open->AccessPoint(2, &p, false);
    EXPECT_EQ(BlendStartPoint(open.get()), 2);
    open->AccessPoint(2, &p, true);
    EXPECT_FALSE(p.marks & kPointSelected) << "deselected once taken";
}

// A deep hit on a step gives the key at the nearer end of its span, and a plain hit gives the
// blend. The step at 40 has its middle 40 from the middle of a and 60 from that of b, so it
// answers a; the step at 60 is the mirror case and answers b.
TEST_F(BlendOutputTest, DeepHitOnAStepAnswersTheNearerKey) {
    // Steps at x = 20, 40, 60, 80 (10 wide) between keys at 0 and 100.
    OPtr<Path> a(RectPath(0, 0, 10, 10)), b(RectPath(100, 0, 110, 10));
    // Each probe lies 5 units from the nearest edge, ten times the tolerance of 0.5, so the hits
    // depend on the filled inside and not on the outline.
    OPtr<BasicFill> black(Fill(0, 0, 0, 65535));
    SetFill(a.get(), black.get());
    SetFill(b.get(), black.get());
    OPtr<NewBlend> blend = Blend({a.get(), b.get()}, 4);
    struct Case {
        double x;
        Element* want;
    };
    for (const Case& c : {Case{25, a.get()}, Case{45, a.get()}, Case{65, b.get()}, Case{85, b.get()}, Case{5, a.get()}}) {
        HitRequest request = MakeHitRequest(F(c.x), F(5), F(0.5));
        int16_t state = 0;
        EXPECT_EQ(blend->HitElement(request, true, false, nullptr, &state), c.want) << c.x;
        EXPECT_EQ(blend->HitElement(request, false, false, nullptr, &state), blend.get()) << c.x;
    }
    // The point is 40 above the tops of the shapes, so not even the blend is answered.
    HitRequest miss = MakeHitRequest(F(15), F(50), F(0.5));
    int16_t state = 0;
    EXPECT_EQ(blend->HitElement(miss, true, false, nullptr, &state), nullptr);
    // A pick on a step keeps the picked element alive.
    Element* picked = blend->PickAt(F(45), F(5), 2);
    ASSERT_TRUE(picked);
    EXPECT_EQ(LastPickedBlendStep(), picked);
}

// The two keys and two steps make 4 drawn elements, and outline mode adds the path as the fifth.
// kShowPath is left untouched, so the test also relies on its being off in a new blend.
TEST_F(BlendOutputTest, PathWithoutShowPathDrawsOnlyInOutlineModeAndLast) {
    OPtr<Path> a(RectPath(-5, -5, 5, 5)), b(RectPath(-5, -5, 5, 5));
    OPtr<NewBlend> source = Blend({a.get(), b.get()}, 2);
    OPtr<Path> line(Polyline({{0, 0}, {200, 0}}));
    OPtr<NewBlend> blend(NewNewBlend());
    blend->Init(source.get(), line.get(), nullptr);
    blend->SetKeyRecords(nullptr, false, false);
    blend->Rebuild();
    for (const auto& [mode, drawn] : {std::pair{kDrawPicture, 4}, std::pair{kDrawOutline, 5}}) {
        DrawInfo info;
        info.drawMode = mode;
        blend->Draw(info);
        EXPECT_EQ(info.drawnCount, drawn) << mode;
    }
}

// Two spot inks (numbers 0 and 1) with the names the job gives them.
OPtr<SpotColor6> SpotInk(uint16_t number, uint16_t c, uint16_t m, uint16_t y) {
    // The components run from 0 to 65535, with black fixed at 0. The number is what makes two inks
    // differ for the blend, and AccessScreen with false stores the record, as AccessPoint does
    // with a point.
    OPtr<SpotColor6> spot(NewSpotColor6());
    spot->SetCMYK(c, m, y, 0);
    SpotRecord record{kSpotInk, kScreenAngleUnset, 1, number};
    spot->AccessScreen(&record, false);
    return spot;
}

// The order of the calls matters: usage is collected first, the resources found are written next,
// and the drawing comes last, since PostScript must define a name before using it. The closing
// showpage puts out the page when the program is run.
std::string BlendProgram(NewBlend* blend, int32_t flags) {
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 72, 0, flags | kPSLevel2Output));
    emitter->NeedResource(kPSOutlineProcSet);
    blend->CollectPSUsage(emitter.get(), nullptr, 1);
    emitter->WriteResources();
    blend->WritePS(emitter.get());
    emitter->Write("showpage\n");
    return emitter->GetOutput();
}

TEST_F(BlendOutputTest, SpotToSpotStepsAreWrittenTwiceWithOverprint) {
    OPtr<Path> a(RectPath(0, 40, 10, 60)), b(RectPath(90, 40, 100, 60));
    OPtr<SpotColor6> inkA = SpotInk(0, 0, 65535, 65535), inkB = SpotInk(1, 65535, 0, 0);
    OPtr<BasicFill> fa(MakeBasicFill(inkA.get())), fb(MakeBasicFill(inkB.get()));
    SetFill(a.get(), fa.get());
    SetFill(b.get(), fb.get());
    const int16_t steps = 3;
    OPtr<NewBlend> blend = Blend({a.get(), b.get()}, steps);
    ASSERT_FALSE(blend->GetBlendFlags() & kBlendInvalid);
    // The inks differ, yet the blend above is valid: incompatible spots do not suppress the steps,
    // they only change how the steps can be written.
    EXPECT_FALSE(blend->SpotColorsCompatible());
    // The same blend is written under four sets of flags, and the plain program is the baseline
    // that the others are counted against.
    const std::string plain = BlendProgram(blend.get(), 0);
    const std::string split = BlendProgram(blend.get(), 0x10);
    const std::string composite = BlendProgram(blend.get(), 0x4000);
    const std::string off = BlendProgram(blend.get(), 0x10 | 0x40000);
    // Each of the 3 steps is filled a second time while the keys are still filled once, so the
    // count rises by 3 and does not double.
    EXPECT_EQ(Occurrences(split, "IwFill"), Occurrences(plain, "IwFill") + steps) << split;
    // Adding 0x40000 brings the count back to the plain one although 0x10 is still set.
    EXPECT_EQ(Occurrences(off, "IwFill"), Occurrences(plain, "IwFill"));
    // Here the choice is left to the running program: each step has one conditional with two
    // branches. The opening text is specific to it and counted outright, while the separators may
    // occur elsewhere, so the plain count is taken off.
    EXPECT_EQ(Occurrences(composite, "iwiscomposite spotascmyk or { "), static_cast<size_t>(steps));
    EXPECT_EQ(Occurrences(composite, "} { ") - Occurrences(plain, "} { "), static_cast<size_t>(steps));
    EXPECT_EQ(Occurrences(composite, "} ifelse ") - Occurrences(plain, "} ifelse "), static_cast<size_t>(steps));
    // Every program runs in Ghostscript (the composite test defined first).
    for (const std::string& program :
         {plain, split, "/iwiscomposite true def /spotascmyk false def\n" + composite}) {
        // With the two names defined as true and false, the "or" gives true, so the first branch
        // of each conditional is the one that runs.
        EXPECT_FALSE(RenderPostScript(program).pixels.empty()) << program;
    }
}

// tiffsep with overprint (overprint mode 1, so that a copy leaves the inks
// it does not name alone) shows the weights of the split steps on the
// plates: ink A (magenta and yellow) at (S - j)/(S + 1) from the first copy,
// ink B (cyan) at (j + 1)/(S + 1) from the overprinting second copy. These
// inks have no names, so they print as their process equivalents; named
// inks get plates of their own (the next test).
TEST_F(BlendOutputTest, TiffsepShowsTheWeightsOfSplitSteps) {
    if (!ToolAvailable("gs") || !ToolAvailable("convert"))
        GTEST_SKIP() << "Ghostscript or ImageMagick missing";
    OPtr<Path> a(RectPath(0, 40, 10, 60)), b(RectPath(90, 40, 100, 60));
    OPtr<SpotColor6> inkA = SpotInk(0, 0, 65535, 65535), inkB = SpotInk(1, 65535, 0, 0);
    OPtr<BasicFill> fa(MakeBasicFill(inkA.get())), fb(MakeBasicFill(inkB.get()));
    SetFill(a.get(), fa.get());
    SetFill(b.get(), fb.get());
    OPtr<NewBlend> blend = Blend({a.get(), b.get()}, 2);
    const std::string program = "1 .setoverprintmode\n" + BlendProgram(blend.get(), 0x10);
    // The process id in the directory name keeps test processes running at the same time from
    // reading each other's plates.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("iw_blend_tiffsep_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string out = (dir / "page.tif").string();
    // At 72 dpi one point is one pixel, so the page is 100 x 100 pixels and blend coordinates can
    // be used directly. The program goes in through standard input.
    ASSERT_TRUE(RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -dOverprint=/enable -sDEVICE=tiffsep -r72 -g100x100 "
                        "-sOutputFile=" + out + " -",
                        program)
                    .has_value());
    // A missing plate and a failed conversion both come back as an empty string, which the size
    // checks then turn into a test failure.
    auto plate = [&](const std::string& part) -> std::string {
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().filename().string().find(part) != std::string::npos) {
                auto grey = RunTool("convert '" + entry.path().string() + "' -depth 8 gray:-");
                return grey ? *grey : std::string();
            }
        return std::string();
    };
    const std::string cyan = plate("Cyan"), magenta = plate("Magenta");
    // The plates are already in memory, so the directory goes before the checks; a failing check
    // would return early and leave it behind.
    std::filesystem::remove_all(dir);
    // One byte for each of 100 x 100 pixels. The check also guards the indexing below.
    ASSERT_EQ(cyan.size(), 10000u);
    ASSERT_EQ(magenta.size(), 10000u);
    // Image rows run from the top and page y from the bottom, hence 99 - y: the point (35, 50) is
    // byte 49 * 100 + 35 = 4935. Grey 255 is bare paper, so the subtraction gives 0 for no ink and
    // 255 for full ink.
    auto ink = [](const std::string& g, int x, int y) {
        return 255 - static_cast<uint8_t>(g[static_cast<size_t>((99 - y) * 100 + x)]);
    };
    // Steps 0 and 1 lie at x 30..40 and 60..70.
    struct Case {
        int x;
        int cyan, magenta;
    };
    // With 2 steps, step 0 has 2/3 of ink A and 1/3 of ink B, which is 170 and 85 out of 255, and
    // step 1 has them exchanged. The margin of 12 takes up rounding and tint rendering.
    for (const Case& c : {Case{35, 85, 170}, Case{65, 170, 85}}) {
        EXPECT_NEAR(ink(cyan, c.x, 50), c.cyan, 12) << c.x;
        EXPECT_NEAR(ink(magenta, c.x, 50), c.magenta, 12) << c.x;
    }
}


// Named spot inks come out on plates of their own: the split steps of a
// blend from ink A to ink B put (S - j)/(S + 1) of A on A's plate and, from
// the overprinting second copy, (j + 1)/(S + 1) of B on B's plate, and
// nothing on the process plates.
TEST_F(BlendOutputTest, TiffsepPutsNamedSpotStepsOnTheirOwnPlates) {
    if (!ToolAvailable("gs") || !ToolAvailable("convert"))
        GTEST_SKIP() << "Ghostscript or ImageMagick missing";
    OPtr<Path> a(RectPath(0, 40, 10, 60)), b(RectPath(90, 40, 100, 60));
    OPtr<SpotColor6> inkA = SpotInk(0, 0, 65535, 65535), inkB = SpotInk(1, 65535, 0, 0);
    OPtr<UString> nameA(NewUString("InkA")), nameB(NewUString("InkB"));
    // The name is what gives an ink its own Separation colour space, and so its own plate; the
    // numbers and process values are the same as in the test before.
    inkA->SetName(nameA.get());
    inkB->SetName(nameB.get());
    OPtr<BasicFill> fa(MakeBasicFill(inkA.get())), fb(MakeBasicFill(inkB.get()));
    SetFill(a.get(), fa.get());
    SetFill(b.get(), fb.get());
    OPtr<NewBlend> blend = Blend({a.get(), b.get()}, 2);
    // No overprint mode is set this time. That mode concerns zero components of process colours,
    // while a Separation colour that overprints leaves the other plates alone in either mode.
    const std::string program = BlendProgram(blend.get(), 0x10);
    EXPECT_NE(program.find("/Separation (InkA)"), std::string::npos);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("iw_blend_spotplates_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string out = (dir / "page.tif").string();
    ASSERT_TRUE(RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -dOverprint=/enable -sDEVICE=tiffsep -r72 -g100x100 "
                        "-sOutputFile=" + out + " -",
                        program)
                    .has_value());
    auto plate = [&](const std::string& part) -> std::string {
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().filename().string().find("(" + part + ")") != std::string::npos) {
                auto grey = RunTool("convert '" + entry.path().string() + "' -depth 8 gray:-");
                return grey ? *grey : std::string();
            }
        return std::string();
    };
    const std::string plateA = plate("InkA"), plateB = plate("InkB"), cyan = plate("Cyan"), magenta = plate("Magenta");
    std::filesystem::remove_all(dir);
    ASSERT_EQ(plateA.size(), 10000u);
    ASSERT_EQ(plateB.size(), 10000u);
    ASSERT_EQ(cyan.size(), 10000u);
    auto ink = [](const std::string& g, int x, int y) {
        return 255 - static_cast<uint8_t>(g[static_cast<size_t>((99 - y) * 100 + x)]);
    };
    struct Case {
        int x;
        int a, b;
    };
    // The keys, then steps 0 and 1 at x 30..40 and 60..70.
    for (const Case& c : {Case{5, 255, 0}, Case{95, 0, 255}, Case{35, 170, 85}, Case{65, 85, 170}}) {
        EXPECT_NEAR(ink(plateA, c.x, 50), c.a, 12) << c.x;
        EXPECT_NEAR(ink(plateB, c.x, 50), c.b, 12) << c.x;
        // The process plates are compared without a margin because no ink at all may reach them,
        // not even a trace from the process equivalents of the spots.
        EXPECT_EQ(ink(cyan, c.x, 50), 0) << c.x;
        EXPECT_EQ(ink(magenta, c.x, 50), 0) << c.x;
    }
}

}  // namespace
}  // namespace iw::test
