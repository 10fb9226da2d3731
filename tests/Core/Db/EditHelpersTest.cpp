/*
 * Checks the helpers behind interactive editing: constrained drags, curve and line arithmetic,
 * line widths, random numbers, pending errors, drawing defaults, redraws and small file jobs. The
 * arithmetic tests hand in plain values and compare exact fixed-point results, or allow a
 * tolerance where roots or random numbers come in. Others work on state that outlives a single
 * call, such as the pending errors, the current document and the text hooks, so the fixture resets
 * the runtime around each test. A fake view and a few hook functions record or imitate what a
 * window and the text subsystem would do. The file tests add a scratch directory of their own on
 * top of that fixture.
 */
#include <gtest/gtest.h>

#include "support/FixedLiterals.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/Channel.h"
#include "Core/Object/MFile.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Db/AppShell.h"
#include "Win/View/GrafView.h"
#include "Core/Props/Prefs.h"

namespace iw {
namespace {

using testlit::F;

// Lets the tables below give points in whole units; F turns each number into fixed point.
FixedPoint P(double x, double y) {
    return FixedPoint{F(x), F(y)};
}

class EditHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(EditHelpersTest, ConstrainedDrags) {
    struct Case {
        const char* label;
        FixedPoint start, current;
        bool square, proportional;
        FixedPoint corner;
    };
    // The anchor is the origin in each case. A square takes the larger extent and keeps both
    // signs: (30, -10) becomes (30, -30) and (-5, 20) becomes (-20, 20). The proportional case
    // starts from 100 by 50; the drag scales x by 2 and y by 1.2, the larger factor wins and the
    // corner is (200, 100).
    const Case cases[] = {
        {"square", P(50, 50), P(30, -10), true, false, P(30, -30)},
        {"square, other side", P(50, 50), P(-5, 20), true, false, P(-20, 20)},
        {"proportional", P(100, 50), P(200, 60), false, true, P(200, 100)},
        {"free", P(100, 50), P(7, 9), false, false, P(7, 9)},
    };
    for (const Case& c : cases) {
        FixedRect rect;
        // The rectangle and the matrix are separate outputs, and the calls in this test pass null
        // for the one they do not need.
        const FixedPoint corner = ConstrainDragRect(P(0, 0), c.start, c.current, c.square, c.proportional, false,
                                                    false, &rect, nullptr);
        EXPECT_EQ(corner, c.corner) << c.label;
    }
    FixedRect rect;
    ConstrainDragRect(P(0, 0), P(100, 50), P(200, 60), false, true, false, false, &rect, nullptr);
    EXPECT_EQ(rect.x1 - rect.x0, F(200));
    EXPECT_EQ(rect.y1 - rect.y0, F(100));
    // A drag of nothing still gives a rectangle of 1/256.
    ConstrainDragRect(P(10, 10), P(10, 10), P(10, 10), false, false, false, false, &rect, nullptr);
    EXPECT_EQ(rect.x1 - rect.x0, kMinDragSize);
    EXPECT_EQ(rect.y1 - rect.y0, kMinDragSize);
    // With the last flag set, the smallest rectangle comes out twice as wide, 2/256 in place of
    // 1/256.
    ConstrainDragRect(P(10, 10), P(10, 10), P(10, 10), false, false, false, true, &rect, nullptr);
    EXPECT_EQ(rect.x1 - rect.x0, 2 * kMinDragSize);
    // The scaling matrix from the old rectangle to the new one.
    FixedMatrix m;
    ConstrainDragRect(P(0, 0), P(10, 10), P(20, 5), false, false, false, false, nullptr, &m);
    // Seen from the origin, the drag from (10, 10) to (20, 5) doubles x and halves y, so the
    // matrix must carry the old corner exactly onto the new one.
    EXPECT_EQ(MtxTransformPoint(m, F(10), F(10)), P(20, 5));
    // Axis lock keeps the start corner's x when the drag is mostly vertical.
    const FixedPoint locked = ConstrainDragRect(P(0, 0), P(10, 10), P(12, 40), true, false, true, false, nullptr, nullptr);
    // The drag moves 2 in x and 30 in y, so x falls back to 10. The square flag is set too, but
    // the lock prevails: a square would have ended at (40, 40).
    EXPECT_EQ(locked, P(10, 40));
}

// The nearest multiple of 45 degrees wins, with the change at 22.5. (10, 3) lies at about 17
// degrees and goes flat to (10, 0); (10, 5) lies at about 27 and goes to the diagonal, where the
// larger extent gives (10, 10). The return value is that larger extent without its sign: 20 for
// (-3, -20).
TEST_F(EditHelpersTest, SnapTo45) {
    FixedPoint out;
    ConstrainTo45(P(0, 0), P(10, 3), &out);
    EXPECT_EQ(out, P(10, 0));
    ConstrainTo45(P(0, 0), P(10, 5), &out);
    EXPECT_EQ(out, P(10, 10));
    ConstrainTo45(P(0, 0), P(2, -10), &out);
    EXPECT_EQ(out, P(0, -10));
    EXPECT_EQ(ConstrainTo45(P(0, 0), P(-3, -20), &out), F(20));
}

TEST_F(EditHelpersTest, BezierSplitAndPolynomial) {
    const CubicSegment s{P(0, 0), P(10, 20), P(30, 20), P(40, 0)};
    CubicSegment a, b;
    BezierSplitAt(s, kFixedHalf, &a, &b);
    EXPECT_EQ(a.p3, b.p0);
    // At one half the curve point is (p0 + 3 p1 + 3 p2 + p3) / 8: x = (0 + 30 + 90 + 40) / 8 = 20
    // and y = (0 + 60 + 60 + 0) / 8 = 15.
    EXPECT_EQ(a.p3, P(20, 15));
    PolySegment poly;
    BezierToPoly(s, &poly);
    // The polynomial form has to give the same midpoint as the split, and the end points without
    // rounding error.
    EXPECT_EQ(PolyPointAt(poly, kFixedHalf), P(20, 15));
    EXPECT_EQ(PolyPointAt(poly, 0), s.p0);
    EXPECT_EQ(PolyPointAt(poly, kFixedOne), s.p3);
}

TEST_F(EditHelpersTest, RectCornersAndPoints) {
    const FixedRect r{F(1), F(2), F(3), F(4)};
    FixedPoint c{}, o{};
    // Corner 1 is the one at x1 and y0, here (3, 2), and the second output is the corner
    // diagonally opposite, (1, 4).
    RectCornerPair(r, 1, &c, &o);
    EXPECT_EQ(c, P(3, 2));
    EXPECT_EQ(o, P(1, 4));
    FixedPoint untouched = P(9, 9);
    // An index that names no corner leaves both outputs as they were, so a caller has to set them
    // beforehand.
    RectCornerPair(r, 5, &untouched, &untouched);
    EXPECT_EQ(untouched, P(9, 9));
    int calls = 0;
    // Returning 0 asks for the next point, so this callback sees all of them: nine with the flag
    // set and five without.
    auto count = [](FixedPoint, void* user) -> int32_t {
        ++*static_cast<int*>(user);
        return 0;
    };
    TestRectPoints(r, nullptr, count, true, &calls);
    EXPECT_EQ(calls, 9);
    calls = 0;
    TestRectPoints(r, nullptr, count, false, &calls);
    EXPECT_EQ(calls, 5);
    auto centreOnly = [](FixedPoint p, void*) -> int32_t { return p == FixedPoint{F(2), F(3)} ? 7 : 0; };
    // The centre of the rectangle, (2, 3), is among the five points, and the first result other
    // than 0 comes back to the caller.
    EXPECT_EQ(TestRectPoints(r, nullptr, centreOnly, false, nullptr), 7);
}

TEST_F(EditHelpersTest, LinesAndTurns) {
    EXPECT_TRUE(IsNearLine(P(0, 0), P(100, 0), P(50, 0.5)));
    EXPECT_FALSE(IsNearLine(P(0, 0), P(100, 0), P(50, 5)));
    // The third point is the end of the line itself: it lies on the line, yet it does not count as
    // near it.
    EXPECT_FALSE(IsNearLine(P(0, 0), P(100, 0), P(100, 0)));
    // The sign is that of the cross product of the two steps: (10, 0) followed by (0, 10) gives
    // +100 and so 1, while a point on the line gives 0.
    EXPECT_EQ(Orientation3(P(0, 0), P(10, 0), P(10, 10)), 1);
    EXPECT_EQ(Orientation3(P(0, 0), P(10, 0), P(10, -10)), -1);
    EXPECT_EQ(Orientation3(P(0, 0), P(10, 0), P(5, 0)), 0);
    EXPECT_TRUE(SegmentsCross(P(0, 0), P(10, 10), P(0, 10), P(10, 0)));
    // Parallel segments never meet, so this also covers the case where a division by their cross
    // product would be by zero.
    EXPECT_FALSE(SegmentsCross(P(0, 0), P(10, 0), P(0, 5), P(10, 5)));
}

TEST_F(EditHelpersTest, LineWidthsUnderMatrices) {
    FixedMatrix m;
    MtxSetScale(m, F(2.004), F(2.004));
    EXPECT_EQ(ScaleLineWidth(m, F(1)), F(2));  // near a whole number
    MtxSetScale(m, F(1.995), F(1.995));
    EXPECT_EQ(ScaleLineWidth(m, F(1)), F(2));
    // 1.98 is 0.02 away from 2, too far to be rounded, whereas 2.004 and 1.995 above were pulled
    // to the whole number.
    MtxSetScale(m, F(1.98), F(1.98));
    EXPECT_NEAR(FixedToDouble(ScaleLineWidth(m, F(1))), 1.98, 0.0002);
    MtxSetScale(m, F(1.002), F(1.002));
    // 3.3 times 1.002 is 3.3066. That is no whole number, but it is so close to the width before
    // scaling that the old width is kept, which stops tiny scalings from making widths drift.
    EXPECT_EQ(ScaleLineWidth(m, F(3.3)), F(3.3));  // near the old width
    EXPECT_EQ(ScaleLineWidth(kIdentityMatrix, F(5)), F(5));
    // A translation moves the line without changing its width.
    MtxSetTranslate(m, F(40), F(2));
    EXPECT_EQ(ScaleLineWidth(m, F(5)), F(5));
    MtxSetScale(m, F(200), F(200));  // the double-precision branch
    EXPECT_EQ(ScaleLineWidth(m, F(1)), F(200));
}

TEST_F(EditHelpersTest, ParkMillerIsTheMinimalStandard) {
    int32_t seed = 1;
    EXPECT_EQ(ParkMillerRandom(&seed), 48271);
    // The standard library's minstd_rand uses the multiplier 48271 and the modulus 2147483647, so
    // from the same seed both must give the same sequence. The seed is passed by address because
    // each call stores the next state in it.
    std::minstd_rand reference(1);
    seed = 1;
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(ParkMillerRandom(&seed), static_cast<int32_t>(reference())) << i;
    EXPECT_EQ(ParkMillerStep(1), 48271);
    int32_t zero = 0;
    EXPECT_GT(ParkMillerRandom(&zero), 0);  // a zero seed starts from the clock
}

TEST_F(EditHelpersTest, GaussianNumbersComeInPairs) {
    // A fixed seed makes the run repeatable. For 20000 numbers of mean 0 and variance 1, the mean
    // strays by about 0.007 and the mean square by about 0.01, so 0.05 leaves ample room.
    int32_t seed = 12345;
    double sum = 0, squares = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double v = FixedToDouble(GaussianRandom(&seed));
        sum += v;
        squares += v * v;
    }
    EXPECT_NEAR(sum / n, 0, 0.05);
    EXPECT_NEAR(squares / n, 1, 0.05);
}

TEST_F(EditHelpersTest, PostErrorKeepsFiveDistinctErrors) {
    OPtr<MString> context(NewMString("file"));
    // Code 0 means no error and is not recorded.
    PostError(0, 0, context.get());
    EXPECT_EQ(PendingErrorCount(), 0);
    PostError(-108, 1, context.get());
    PostError(-108, 2, nullptr);  // already pending
    EXPECT_EQ(PendingErrorCount(), 1);
    // The pending entry holds a reference of its own to the context. The second post of -108 was
    // dropped, so it neither added a reference nor cleared the context.
    EXPECT_EQ(context->GetRefCount(), 2);
    PostError(4, 0, nullptr);
    PostError(7, 0, nullptr);
    PostError(22, 0, context.get());
    PostError(30, 0, nullptr);
    EXPECT_EQ(PendingErrorCount(), 5);
    // Five entries are the limit. The sixth error is not added; the last slot then reads
    // kPostErrorFull without a context, and the entry before it still holds 22.
    PostError(23, 0, nullptr);
    EXPECT_EQ(PendingErrorCount(), 5);
    EXPECT_EQ(PendingErrorAt(4).code, err::kPostErrorFull);
    EXPECT_EQ(PendingErrorAt(4).context, nullptr);
    EXPECT_EQ(PendingErrorAt(3).code, 22);
    EXPECT_EQ(context->GetRefCount(), 3);  // entries of -108 and 22
    EXPECT_TRUE(IdleUpdateRequested());
    ClearPendingErrors();
    // Clearing gives back the references held by the entries for -108 and 22, so only the one held
    // by this test is left.
    EXPECT_EQ(context->GetRefCount(), 1);
}

TEST_F(EditHelpersTest, PostErrorKeepsFilesAndChannelsByName) {
    OPtr<MFile> file(NewMFile("/tmp/drawing.iw", nullptr));
    OPtr<FileChannel> channel(NewFileChannel(file.get()));
    // Read after the channel is made, so that a reference the channel may hold is already part of
    // the count.
    const int32_t fileRefs = file->GetRefCount();
    PostError(1005, 0, file.get());
    PostError(74, 0, channel.get());
    ASSERT_EQ(PendingErrorCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        // Whether a file or a channel was posted, the entry holds a string with the last part of
        // the path. The file itself is not retained, as the unchanged reference count confirms.
        const MString* name = ObjectCast<MString>(PendingErrorAt(i).context);
        ASSERT_NE(name, nullptr) << i;
        EXPECT_EQ(name->GetText(), "drawing.iw") << i;
    }
    EXPECT_EQ(file->GetRefCount(), fileRefs);
    ClearPendingErrors();
}

TEST_F(EditHelpersTest, DrawParamsDefaults) {
    DrawInfo info;
    // Set to something other than the default, so the check shows that InitDrawParams overwrites
    // an old value and does not rely on a fresh structure.
    info.drawMode = 7;
    InitDrawParams(info);
    EXPECT_EQ(info.drawMode, kDrawPicture);
    EXPECT_EQ(info.pixelSize, kFixedOne);
    ASSERT_NE(info.updateRects, nullptr);
    EXPECT_EQ(info.updateRectCount, 1);
    EXPECT_EQ(info.updateRects->x0, F(-36));
    EXPECT_EQ(info.updateRects->y0, F(-36));
    EXPECT_EQ(info.updateRects->x1, F(16128));
    EXPECT_EQ(info.updateRects->y1, F(16128));
    // The rectangle starts inside out, its low edge at 32000 and a high edge at -32000. Growing it
    // by minimum and maximum then takes on the bounds of the first rectangle added.
    EXPECT_EQ(info.passRect.x0, F(32000));
    EXPECT_EQ(info.passRect.y1, F(-32000));
    EXPECT_EQ(info.boundsFilter.x0, F(32000));
    EXPECT_EQ(info.greekSize, 0);
    EXPECT_EQ(info.drawnCount, 0);
    EXPECT_EQ(info.progressDeadline, 0u);
    EXPECT_TRUE(info.highQualityGradients);
    EXPECT_TRUE(info.drawTextEffects);
    EXPECT_EQ(info.lensKey, nullptr);
    EXPECT_EQ(info.matrix.a, kFixedOne);
}

TEST_F(EditHelpersTest, OutsideLayersAndWarnings) {
    OPtr<Layer> layer(NewLayer(kLayerForeground, nullptr));
    OPtr<Path> inside(NewRectPath(FixedRect{0, 0, F(1), F(1)}));
    OPtr<Path> loose(NewRectPath(FixedRect{0, 0, F(1), F(1)}));
    layer->InsertElem(inside.get(), kAppendIndex);
    EXPECT_FALSE(IsOutsideLayers(inside.get()));
    EXPECT_TRUE(IsOutsideLayers(loose.get()));
    // Each index is answered with true once and with false from then on, independently of the
    // others. Three calls thus give two warnings, which is what the count below sees.
    EXPECT_TRUE(WarnOnce(0));
    EXPECT_FALSE(WarnOnce(0));
    EXPECT_TRUE(WarnOnce(1));
    EXPECT_EQ(WarningCount(28), 2);
}

TEST_F(EditHelpersTest, GradientAxis) {
    FixedPoint v;
    GradientAxisVector(kIdentityMatrix, 0, &v);
    // a and d share a sign: the angle turns a quarter and back.
    EXPECT_NEAR(FixedToDouble(v.x), 23169, 1);
    EXPECT_NEAR(FixedToDouble(v.y), 0, 1);
}

TEST_F(EditHelpersTest, ProjectionsAndShortOffsets) {
    struct Case {
        const char* label;
        Fixed scale;
        FixedPoint vector, direction;
        double length;
    };
    // The length is the dot product with the direction, divided by the direction's length and
    // multiplied by the scale. For (3, 4) along (2, 2) that is 14 / 2.828, about 4.95, the same as
    // 7 divided by the root of 2. A vector pointing away gives 0 and not -3, and a direction of
    // length 0 gives 0 in place of a division by zero.
    const Case cases[] = {
        {"along the axis", kFixedOne, P(3, 4), P(1, 0), 3},
        {"diagonal direction", kFixedOne, P(3, 4), P(2, 2), 7 / std::sqrt(2.0)},
        {"scaled by one half", kFixedOne / 2, P(10, 0), P(5, 0), 5},
        {"pointing away", kFixedOne, P(-3, 1), P(1, 0), 0},
        {"no direction", kFixedOne, P(3, 4), P(0, 0), 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FixedToDouble(ProjectedLength(c.scale, c.vector, c.direction)), c.length, 1e-3) << c.label;

    const int16_t vector[2] = {3, 4};
    const int16_t point[2] = {10, 20};
    int16_t out[2];
    OffsetPointShort(vector, point, out);
    EXPECT_EQ(out[0], 13);
    EXPECT_EQ(out[1], 24);
    const int16_t none[2] = {0, 0};
    OffsetPointShort(none, point, out);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 20);
}

TEST_F(EditHelpersTest, CursorKeysMoveByTheDocumentsDistance) {
    DocMan doc;
    // With no value set, or with no document at all, the distance falls back to 1.
    EXPECT_EQ(CursorKeyDistance(&doc), F(1));
    EXPECT_EQ(CursorKeyDistance(nullptr), F(1));
    // The document stores the distance as text, so it has to be parsed into fixed point on the way
    // out.
    OPtr<MString> distance(NewMString("2.5"));
    doc.SetValue("CursorKeyDistance", distance.get());
    EXPECT_EQ(CursorKeyDistance(&doc), F(2.5));
}

// Records the requests a view receives in place of drawing. The class id given to the constructor
// decides which kind of drawing environment the helper believes it is dealing with, and so which
// way of redrawing it picks.
class FakeView : public GrafView {
public:
    explicit FakeView(int32_t env) : env_(env) {}
    int32_t GetDrawEnvClassId() const override { return env_; }
    // The key arrives as a view of someone else's characters, so it is copied into a string that
    // lasts until the test looks at it.
    void SetBoardKey(std::string_view key) override { keys.emplace_back(key); }
    void RedrawArea(const FixedRect& area) override { areas.push_back(area); }
    std::vector<std::string> keys;
    std::vector<FixedRect> areas;

private:
    int32_t env_;
};

TEST_F(EditHelpersTest, PointerToolAfterADrag) {
    DocMan doc;
    OPtr<ElemList> list(NewObject<ElemList>());
    OPtr<Path> path(NewRectPath(FixedRect{F(10), F(20), F(30), F(60)}));
    list->InsertElem(path.get(), kAppendIndex);
    FakeView buffered(classid::kDrawEnvDouble);
    SelectPointerAfterDrag(&doc, list.get(), &buffered);
    // The snap point is the centre of the path's rectangle: (10 + 30) / 2 = 20 and (20 + 60) / 2 =
    // 40.
    EXPECT_EQ(doc.GetLastSnapPoint(), P(20, 40));
    EXPECT_TRUE(doc.GetPreview());
    EXPECT_EQ(GetSelectedTool(), SharedPointerTool());
    // A double-buffered view is told by key to redraw the selection and gets no area; the plain
    // view below gets one area, the bounds of the list, and no key.
    EXPECT_EQ(buffered.keys, std::vector<std::string>{"RedrawSelection"});
    EXPECT_TRUE(buffered.areas.empty());

    FakeView plain(0);
    SelectPointerAfterDrag(&doc, list.get(), &plain);
    EXPECT_TRUE(plain.keys.empty());
    ASSERT_EQ(plain.areas.size(), 1u);
    FixedRect bounds;
    list->GetBBox(0, &bounds);
    EXPECT_EQ(plain.areas[0].x0, bounds.x0);
    EXPECT_EQ(plain.areas[0].y1, bounds.y1);
}

TEST_F(EditHelpersTest, DisplayColoursRefreshAndWellsRepaint) {
    DocMan doc;
    OPtr<Color6> app(NewColor6());
    app->SetRGB(65535, 0, 0);
    GetAppColorTable()->Append(app.get());
    OPtr<Color6> own(NewColor6());
    own->SetRGB(0, 0, 65535);
    doc.AccessBlock()->GetColorList()->Append(own.get());
    // Checked before the refresh, so that the true found afterwards can only come from
    // RefreshDisplayColors.
    EXPECT_FALSE(GetPrefBool("RegenPopupColorWellsFact"));
    RefreshDisplayColors();
    uint16_t rgb[3];
    own->GetDisplayRGB(rgb);
    EXPECT_EQ(rgb[2], 65535);
    EXPECT_TRUE(GetPrefBool("RegenPopupColorWellsFact"));
}

// Imitates the text subsystem's effect maker. Raising without a block proves that the helper hands
// over the current document's block, and the returned text shows which kind and flag arrived:
// "ZoomText+" for true.
Object* MakeEffect(MName* kind, bool flag, Block* block) {
    if (!block)
        Raise(-108);
    return NewMString(std::string(kind->GetText()) + (flag ? "+" : "-"));
}

// Needs no return statement, because Raise leaves by an exception.
Object* MakeFailingEffect(MName*, bool, Block*) {
    Raise(4);
}

// Makes a new object on every call, so getting the same address twice means that the first one was
// kept.
Object* MakeHangingPunctuation() {
    return NewMString("hanging");
}

TEST_F(EditHelpersTest, TextEffectsAndHangingPunctuationOfTheCurrentDocument) {
    MName* kind = MNameIntern("ZoomText");
    EXPECT_EQ(NewTextEffectForDoc(kind, true), nullptr);  // no text subsystem
    EXPECT_EQ(DocHangingPunctuation().get(), nullptr);
    SetTextHooks(TextHooks{MakeEffect, MakeHangingPunctuation});
    // The hook is in place, but there is no current document to take a block from. The result is
    // null and no error is left pending, as the count of exactly one at the end of the test bears
    // out.
    EXPECT_EQ(NewTextEffectForDoc(kind, true), nullptr);  // no document

    OPtr<Object> loose = DocHangingPunctuation();
    ASSERT_NE(loose.get(), nullptr);
    // Without a document nothing else keeps the object, so the caller holds the only reference.
    EXPECT_EQ(loose->GetRefCount(), 1);

    DocMan doc;
    SetCurrentDocMan(&doc);
    OPtr<Object> effect(NewTextEffectForDoc(kind, true));
    ASSERT_NE(ObjectCast<MString>(effect.get()), nullptr);
    EXPECT_EQ(ObjectCast<MString>(effect.get())->GetText(), "ZoomText+");

    OPtr<Object> first = DocHangingPunctuation();
    OPtr<Object> second = DocHangingPunctuation();
    // With a current document the object is made once, stored as a document value and handed out
    // again from there.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(doc.GetValue("HangingPunctuation"), first.get());

    SetTextHooks(TextHooks{MakeFailingEffect, MakeHangingPunctuation});
    // The exception raised in the hook does not reach the caller: it becomes a pending error with
    // the same code, and the result is null.
    EXPECT_EQ(NewTextEffectForDoc(kind, false), nullptr);
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 4);
    ClearPendingErrors();
}

class HelperFilesTest : public EditHelpersTest {
protected:
    void SetUp() override {
        EditHelpersTest::SetUp();
        // Process id and test name together keep test programs running side by side out of each
        // other's files.
        dir = std::filesystem::temp_directory_path() /
              ("iw-helpers-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left, since the
        // numbering test depends on which files exist.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        EditHelpersTest::TearDown();
    }
    void Write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of the statement and
        // the file is complete when Write returns.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string ReadBack(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir;
};

TEST_F(HelperFilesTest, CopyStreamFramesTheFileWithLineFeeds) {
    std::string content;
    for (int i = 0; i < 700; ++i)
        content += static_cast<char>('a' + i % 26);
    Write("source.ps", content);
    OPtr<MFile> source(NewMFile((dir / "source.ps").string(), nullptr));
    OPtr<MFile> target(NewMFile((dir / "target.ps").string(), nullptr));
    OPtr<MFileStream> out(NewFileStream(target.get()));
    out->Open(1);
    CopyStream(source.get(), out.get());
    // Closed before the file is read back, so the comparison sees the finished contents, including
    // the line feed at the end.
    out->Close();
    EXPECT_EQ(ReadBack("target.ps"), "\n" + content + "\n");

    OPtr<MFile> missing(NewMFile((dir / "missing.ps").string(), nullptr));
    OPtr<MFileStream> again(NewFileStream(target.get()));
    again->Open(1);
    // A source that cannot be opened raises an error. The target stream still belongs to the
    // caller, who has to close it in that case too.
    EXPECT_THROW(CopyStream(missing.get(), again.get()), ExceptionRec);
    again->Close();
}

TEST_F(HelperFilesTest, UniqueNumberedFileSkipsExistingNames) {
    OPtr<MDirectory> directory(NewMDirectory(nullptr, dir.string()));
    Write("scratch0", "x");
    Write("scratch1", "x");
    OPtr<MFile> file = UniqueNumberedFile(directory.get(), "scratch");
    ASSERT_NE(file.get(), nullptr);
    std::string name;
    file->GetName(name);
    EXPECT_EQ(name, "scratch2");
    // Only the name is found. The file is not created, so a second call made before anything is
    // written would give the same name again.
    EXPECT_FALSE(file->Exists());

    // With scratch0 and scratch1 from above, this takes all the numbers from 0 to 99. The search
    // then gives up and returns null, which callers have to expect.
    for (int i = 2; i < 100; ++i)
        Write("scratch" + std::to_string(i), "x");
    EXPECT_EQ(UniqueNumberedFile(directory.get(), "scratch").get(), nullptr);
}

}  // namespace
}  // namespace iw
