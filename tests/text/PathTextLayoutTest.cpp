// Preparing the path of a text on a path: the two polylines kept in the
// line information (the second reversed on a closed path), and the default
// start and end offsets for open paths, closed paths and ovals.

#include "text/PathTextLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/VDict.h"
#include "Core/Object/StreamTestSupport.h"
#include "text/PathTextLineInfo.h"
#include "text/TFOnPath.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"

namespace iw {
namespace pathtextlayout_test {

// Builds small paths whose lengths follow from plain geometry, hands them to NewTFOnPath and reads
// back what construction left in the object's tags: two polylines in the line information, and a
// start and an end offset. Polygon makes the input and InfoOf fetches the result for the tests
// that use the fixture. One test changes the tags and calls PreparePath again, to tell offsets
// that are kept from offsets that are filled in. StartPosition is tested apart from these, as
// arithmetic on numbers alone. Lengths are 16.16 fixed point, so 1.0 is 65536.
constexpr Fixed Pt(double v) {
    return static_cast<Fixed>(v * 65536);
}

// The order of the points matters: offsets are measured along the outline from the first one, so
// the same corners listed from another start would change the expected numbers. Closing adds the
// edge back to the first point, which is therefore not repeated in the list.
OPtr<Path> Polygon(const std::vector<std::pair<double, double>>& points, bool closed) {
    OPtr<Path> path(NewPath());
    for (const auto& [x, y] : points)
        path->AppendPoint(MakeCornerPoint(Pt(x), Pt(y)));
    path->SetClosed(closed, true);
    return path;
}

// Gives null when the tag is absent, which the check without a path relies on; the other callers
// assert on the result before using it.
PathTextLineInfo* InfoOf(TFOnPath* t) {
    return ObjectCast<PathTextLineInfo>(GetTagObject(t, pathlayout::kLineInfoTag));
}

class PathTextLayoutTest : public testing::FreshRuntimeTest {};

// The first edge is sqrt(30² + 40²) = 50 long and the second 100, which makes the 150 expected of
// the polyline.
TEST_F(PathTextLayoutTest, OpenPathRunsItsWholeLengthBothPolylinesForward) {
    OPtr<TString> text(NewTStringFromText(nullptr, "Hello", 5));
    OPtr<Path> path = Polygon({{0, 0}, {30, 40}, {130, 40}}, false);
    OPtr<TFOnPath> t(NewTFOnPath(nullptr, path.get(), text.get(), nullptr, 1, 0));
    PathTextLineInfo* info = InfoOf(t.get());
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->Count(), 2);
    int16_t a = 0, b = 0, c = 0, d = 0;
    PathBuilderBuffer* top = nullptr;
    PathBuilderBuffer* bottom = nullptr;
    info->Get(0, &a, &b, &c, &d, &top);
    EXPECT_EQ((PathTextLineInfo::Values{a, b, c, d}), (PathTextLineInfo::Values{0, 5, 3, 2}));
    // This call overwrites a to c as well, but only the fourth value is compared for the second
    // entry.
    info->Get(1, &a, &b, &c, &d, &bottom);
    EXPECT_EQ(d, 0);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    EXPECT_NEAR(top->totalLength / 65536.0, 150.0, 0.01);
    EXPECT_EQ(bottom->points, top->points) << "an open path's copy keeps its direction";
    EXPECT_EQ(GetTagFixed(t.get(), pathlayout::kStartOffsetTag), 0);
    // Compared exactly, and therefore with the polyline's own length: Pt(150) could differ from it
    // by the rounding of the summed edges.
    EXPECT_EQ(GetTagFixed(t.get(), pathlayout::kEndOffsetTag), top->totalLength);
}

TEST_F(PathTextLayoutTest, ClosedPathRunsFromLeftmostToRightmostVertex) {
    OPtr<TString> text(NewTStringFromText(nullptr, "Hi", 2));
    // A diamond starting at its top: leftmost (0, 50) after one 50 x 50
    // diagonal, rightmost (100, 50) after three.
    OPtr<Path> path = Polygon({{50, 100}, {0, 50}, {50, 0}, {100, 50}}, true);
    OPtr<TFOnPath> t(NewTFOnPath(nullptr, path.get(), text.get(), nullptr, 1, 0));
    PathTextLineInfo* info = InfoOf(t.get());
    ASSERT_NE(info, nullptr);
    PathBuilderBuffer* top = nullptr;
    PathBuilderBuffer* bottom = nullptr;
    info->Get(0, nullptr, nullptr, nullptr, nullptr, &top);
    info->Get(1, nullptr, nullptr, nullptr, nullptr, &bottom);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    // One edge is sqrt(50² + 50²) = 70.71 long, so the offsets lie near 70.71 and 212.13 on an
    // outline of 282.84.
    const double side = 50 * std::sqrt(2.0);
    EXPECT_NEAR(top->totalLength / 65536.0, 4 * side, 0.01);
    EXPECT_NEAR(GetTagFixed(t.get(), pathlayout::kStartOffsetTag) / 65536.0, side, 0.01);
    EXPECT_NEAR(GetTagFixed(t.get(), pathlayout::kEndOffsetTag) / 65536.0, 3 * side, 0.01);
    // The second polyline runs the other way round, with the same length.
    ASSERT_EQ(bottom->count, top->count);
    for (int32_t i = 0; i < top->count; ++i)
        EXPECT_EQ(bottom->points[static_cast<size_t>(i)], top->points[static_cast<size_t>(top->count - 1 - i)]) << i;
    EXPECT_NEAR(bottom->totalLength / 65536.0, 4 * side, 0.01);

    // A vertical edge at the extreme is centred on; 5092 fixes both offsets;
    // offsets already present are kept.
    OPtr<Path> box = Polygon({{0, 0}, {0, 40}, {100, 40}, {100, 0}}, true);
    // The left edge covers lengths 0 to 40, with its middle at 20. The edge at y = 40 brings the
    // length to 140 and the right edge to 180, so the middle of the right edge is at 160.
    OPtr<TFOnPath> b(NewTFOnPath(nullptr, box.get(), text.get(), nullptr, 1, 0));
    EXPECT_NEAR(GetTagFixed(b.get(), pathlayout::kStartOffsetTag) / 65536.0, 20.0, 0.01)
        << "the middle of the left edge";
    EXPECT_NEAR(GetTagFixed(b.get(), pathlayout::kEndOffsetTag) / 65536.0, 160.0, 0.01);
    // Construction has already filled both offsets, so the start must be removed before
    // PreparePath fills it again. The end, present as 7, wins over the fixed offset of 30; the
    // missing start takes the 30.
    b->RemoveTag(pathlayout::kStartOffsetTag);
    PutTagFixed(b.get(), pathlayout::kEndOffsetTag, Pt(7));
    PutTagFixed(b.get(), pathlayout::kFixedOffsetTag, Pt(30));
    b->PreparePath();
    EXPECT_EQ(GetTagFixed(b.get(), pathlayout::kStartOffsetTag), Pt(30));
    EXPECT_EQ(GetTagFixed(b.get(), pathlayout::kEndOffsetTag), Pt(7));
}

TEST_F(PathTextLayoutTest, OvalRunsOverHalfItsLength) {
    OPtr<TString> text(NewTStringFromText(nullptr, "O", 1));
    OPtr<Oval> oval(NewOval(nullptr, nullptr, FixedRect{0, 0, Pt(100), Pt(100)}, nullptr));
    OPtr<TFOnPath> t(NewTFOnPath(nullptr, oval.get(), text.get(), nullptr, 1, 0));
    PathTextLineInfo* info = InfoOf(t.get());
    ASSERT_NE(info, nullptr);
    PathBuilderBuffer* top = nullptr;
    info->Get(0, nullptr, nullptr, nullptr, nullptr, &top);
    ASSERT_NE(top, nullptr);
    // The chords of a flattened circle add up to slightly less than 314.16, hence the wide
    // tolerance of 1.
    EXPECT_NEAR(top->totalLength / 65536.0, M_PI * 100, 1.0) << "flattened circle";
    EXPECT_EQ(GetTagFixed(t.get(), pathlayout::kStartOffsetTag), 0);
    EXPECT_EQ(GetTagFixed(t.get(), pathlayout::kEndOffsetTag), top->totalLength / 2);
    // Without a path nothing is prepared.
    OPtr<TFOnPath> none(NewTFOnPath(nullptr, nullptr, text.get(), nullptr, 1, 0));
    EXPECT_EQ(InfoOf(none.get()), nullptr);
}

TEST_F(PathTextLayoutTest, RangeTagsGoToTheStyledTextsParagraphs) {
    OPtr<TString> text(NewTStringFromText(nullptr, "one\rtwo\rthree", 13));
    // Set only so that the clearing checked further down has something to clear.
    text->SetSelection(1, 2);
    // Up to the end of "two": the first two paragraphs only.
    SetTextRangeTag(text.get(), 5603, 2, 0, 7);
    // The returns sit at 3 and 7, so the paragraphs begin at 0, 4 and 8, and the offsets 0, 5 and
    // 10 probe one paragraph each.
    EXPECT_EQ(GetTagInt(text->ParaTagsAt(0), 5603), 2);
    EXPECT_EQ(GetTagInt(text->ParaTagsAt(5), 5603), 2);
    EXPECT_NE(GetTagInt(text->ParaTagsAt(10), 5603), 2);
    int32_t start = 0, length = 0;
    EXPECT_FALSE(text->GetSelection(&start, &length)) << "the selection is cleared";
    // The whole text, past its end: every paragraph.
    SetTextRangeTag(text.get(), 5603, 1, 0, 32000);
    EXPECT_EQ(GetTagInt(text->ParaTagsAt(10), 5603), 1);
    // Something else than a styled text is left alone.
    OPtr<VDict> other(NewVDict());
    SetTextRangeTag(other.get(), 5603, 1, 0, 32000);
    EXPECT_FALSE(HasTag(other.get(), 5603));
}

}  // namespace pathtextlayout_test
}  // namespace iw

namespace iw {
namespace pathtextlayout_test {

TEST(PathTextStartPositionTest, AlignmentsOnOpenAndClosedPaths) {
    using pathlayout::StartPosition;
    // The alignment codes are those the labels show: 0 left, 1 right, 2 centre, 3 justify.
    struct Case {
        const char* what;
        double length;
        bool closed, bottom;
        double f, g, h;
        int32_t alignment, count;
        double start, spacing;
    };
    // Right gives h - f = 190 - 50 = 140, centre (10 + 190) / 2 - 50 / 2 = 75, and justify shares
    // 190 - 10 - 50 = 130 among the four gaps of five characters, 32.5 each. On a closed path of
    // 100, a range from 90 to 10 is 20 long across the first point, which leaves (20 - 10) / 2 =
    // 5. The mirrored start is 100 - 20 = 80. The last row would give 50 - 100 = -50 and is held
    // at 0.
    const Case cases[] = {
        {"left keeps the start", 200, false, false, 50, 10, 190, 0, 5, 10, 0},
        {"right ends at the end offset", 200, false, false, 50, 10, 190, 1, 5, 140, 0},
        {"centre on an open path: (start + end) / 2", 200, false, false, 50, 10, 190, 2, 5, 75, 0},
        {"justify spreads over the range", 200, false, false, 50, 10, 190, 3, 5, 10, 32.5},
        {"justify with one character spaces 0", 200, false, false, 50, 10, 190, 3, 1, 10, 0},
        {"closed: offsets taken modulo the length", 100, true, false, 10, 130, 150, 0, 2, 30, 0},
        {"closed centre wraps past the first point", 100, true, false, 20, 80, 100, 2, 2, 80, 0},
        {"closed bottom mirrors the offsets", 100, true, true, 10, 20, 70, 0, 2, 80, 0},
        {"closed justify across the first point", 100, true, false, 10, 90, 10, 3, 3, 90, 5},
        {"never before 0", 200, false, false, 100, 0, 50, 1, 5, 0, 0},
    };
    for (const Case& c : cases) {
        const auto r = StartPosition(Pt(c.length), c.closed, c.bottom, Pt(c.f), Pt(c.g), Pt(c.h), c.alignment, c.count);
        // One 16.16 step is about 0.000015, so 1e-3 absorbs rounding but still shows a real shift.
        EXPECT_NEAR(r.start / 65536.0, c.start, 1e-3) << c.what;
        EXPECT_NEAR(r.spacing / 65536.0, c.spacing, 1e-3) << c.what;
    }
}

}  // namespace pathtextlayout_test
}  // namespace iw
