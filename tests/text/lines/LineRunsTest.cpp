// Run records of composed lines, and the line hit tests and measures: the
// hit test against a brute-force nearest-boundary search over the measured
// widths of seeded random lines, the greeked bar in pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "support/PortTestUtil.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineRuns.h"

namespace iw::line_runs_test {
namespace {

Fixed Pt(double v) { return DoubleToFixed(v); }

// One tag set carries font and alignment for the whole text, so the paragraph starts out as a
// single style run. The length is passed explicitly, so separators and soft hyphens inside the
// text count as ordinary characters.
OPtr<Paragraph> RunsPara(const std::u16string& text, double size, int32_t alignment = 0) {
    OPtr<VDict> t(NewTagSet());
    OPtr<KVXFont> f(NewKVXFont(MNameIntern("Liberation Sans"), 0, Pt(size)));
    PutTagObject(t.get(), tag::kFont, f.get());
    PutTagInt(t.get(), tag::kAlignment, alignment);
    return OPtr<Paragraph>(NewParagraphFromChars(t.get(), text.data(), int32_t(text.size())));
}

// The x and y of the line keep their LineDesc defaults here; the greeking test sets its own.
LineDesc RunsLine(int32_t first, int16_t count, double width = 1000) {
    LineDesc line;
    line.first = first;
    line.count = count;
    line.width = Pt(width);
    line.height = Pt(14);
    line.descent = Pt(3);
    return line;
}

// An owned copy of one record, so the checks made after the enumeration do not lean on the
// record's pointers. The x is in points.
struct Seen {
    std::u16string chars;
    int16_t count;
    uint8_t fallback;
    std::string fontName;
    double x;
};

// The enumeration hands back the pointer given to it as user; it must be the vector of Seen that
// Runs passes, as the cast cannot check it.
void Collect(const LineRunRecord& r, void* user) {
    auto* out = static_cast<std::vector<Seen>*>(user);
    // Zero filled, so a record without a font name is kept with an empty name.
    char name[260] = {};
    if (r.fontName)
        r.fontName->GetCString(name, sizeof name);
    out->push_back({std::u16string(r.characters, r.characters + r.count), r.count, r.fallback, name,
                    FixedToDouble(r.x)});
}

class LineRunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
    }
    void TearDown() override { Runtime::Get().Reset(); }
    std::vector<Seen> Runs(Paragraph* p, LineDesc line, int32_t flags) {
        std::vector<Seen> seen;
        p->EnumerateLineRuns(Collect, kIdentityMatrix, &line, 0, nullptr, flags, &seen, 0);
        return seen;
    }
};

TEST_F(LineRunsTest, ChunksOfALine) {
    {
        SCOPED_TRACE("130 plain characters: 64, 64 and 2, placed along the line");
        OPtr<Paragraph> p = RunsPara(std::u16string(130, u'l'), 10);
        const std::vector<Seen> runs = Runs(p.get(), RunsLine(0, 130), 0);
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[0].count, 64);
        EXPECT_EQ(runs[1].count, 64);
        EXPECT_EQ(runs[2].count, 2);
        // fontTools: 'l' advances 455 of 2048 units.
        EXPECT_NEAR(runs[1].x, 64 * 455 * 10.0 / 2048, 0.01);
        // Each run starts where the one before ends: 64 * 455 * 10 / 2048 = 142.1875 points for
        // the second, twice that, 284.375, for the third.
        EXPECT_NEAR(runs[2].x, 128 * 455 * 10.0 / 2048, 0.01);
        EXPECT_EQ(runs[0].fontName, "Liberation Sans");
    }
    {
        SCOPED_TRACE("in a double-byte edition chunks hold at most 31 characters");
        // The edition code outlives this block, so it goes back to 0 as soon as the runs are
        // collected.
        SetEditionCode(1);
        OPtr<Paragraph> p = RunsPara(std::u16string(130, u'l'), 10);
        const std::vector<Seen> runs = Runs(p.get(), RunsLine(0, 130), 0);
        SetEditionCode(0);
        std::vector<int16_t> counts;
        for (const Seen& r : runs)
            counts.push_back(r.count);
        // Four full chunks take 124 characters and leave 6.
        EXPECT_EQ(counts, (std::vector<int16_t>{31, 31, 31, 31, 6}));
    }
    {
        SCOPED_TRACE("a soft hyphen ending the line is a '-' in writer mode");
        OPtr<Paragraph> p = RunsPara(u"hyphen\u00AD", 10);
        // The soft hyphen is the seventh character, so a count of 7 makes it the last of the line.
        const std::vector<Seen> runs = Runs(p.get(), RunsLine(0, 7), line_runs::kWriterMode);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].chars, u"hyphen-");
    }
    {
        SCOPED_TRACE("a Symbol fallback character is a chunk of its own");
        OPtr<Paragraph> p = RunsPara(u"a\u03B1b", 10);  // alpha: no 8-bit code of its own
        const std::vector<Seen> runs = Runs(p.get(), RunsLine(0, 3), 0);
        // The alpha in the middle splits the line in three: the characters on either side share a
        // font but not a run.
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[1].fallback, 1);
        EXPECT_EQ(runs[1].fontName, "Symbol");
        EXPECT_EQ(runs[1].chars, std::u16string(1, char16_t{0x61}));  // alpha in the Symbol encoding
        EXPECT_EQ(runs[2].fontName, "Liberation Sans");
    }
    {
        SCOPED_TRACE("a line that is only a line separator yields no run");
        OPtr<Paragraph> p = RunsPara(u"\u2028", 10);
        // The count is 1, not 0, so it is the separator itself that yields no run.
        EXPECT_TRUE(Runs(p.get(), RunsLine(0, 1), 0).empty());
        EXPECT_TRUE(Runs(p.get(), RunsLine(0, 1), line_runs::kWriterMode).empty());
    }
}

TEST_F(LineRunsTest, PointToOffsetFindsTheNearestBoundary) {
    // A fixed seed and plain remainders give the same 40 texts on each run, so the round and x in
    // a failure message are enough to find the case again.
    std::mt19937 random(99);
    const std::u16string letters = u"abcdefghijklmnopqrstuvwxyz WMil.,";
    for (int round = 0; round < 40; ++round) {
        std::u16string text;
        // Lengths run from 3 to 32 characters, sizes below from 8 to 27 points, and alignments
        // from 0 to 2.
        const int n = 3 + int(random() % 30);
        for (int i = 0; i < n; ++i)
            text += letters[random() % letters.size()];
        text[0] = u'x';
        text.back() = u'x';  // no trailing space: every character is laid out
        const int32_t alignment = int32_t(random() % 3);
        OPtr<Paragraph> p = RunsPara(text, 8 + double(random() % 20), alignment);
        const LineDesc line = RunsLine(0, int16_t(n), 1000);
        // The measured boundaries: width of the first k characters.
        std::vector<double> w(size_t(n) + 1, 0);
        // Entry 0 stays 0, the boundary before the first character. As the line starts at
        // character 0, an index into w is also the offset the hit test should report.
        for (int k = 1; k <= n; ++k)
            w[size_t(k)] = FixedToDouble(p->MeasureChars(0, k, nullptr, nullptr, nullptr, nullptr, nullptr));
        // The widths in w start at 0, but the hit test takes a position in the line, so each probe
        // is moved by the space the alignment puts before the text.
        const double shift = FixedToDouble(p->AlignmentOffset(const_cast<LineDesc*>(&line), nullptr, 0));
        for (int probe = 0; probe < 20; ++probe) {
            // Probes lie from 1 point up to just short of the text's end, which is why the hit
            // test must report each as on the text.
            const double x = 1 + double(random() % 10000) / 10000 * (w.back() - 1);
            // Brute force: the boundary nearest x, a tie going to the later one.
            size_t best = 0;
            // The <= lets a later boundary win a tie: with boundaries at 0 and 10, an x of 5 gives
            // index 1.
            for (size_t k = 0; k < w.size(); ++k)
                if (std::abs(x - w[k]) <= std::abs(x - w[best]))
                    best = k;
            int16_t found = -1;
            const bool on = p->PointToOffset(0, n, line.width, Pt(x + shift), 0, nullptr, &found, nullptr, line);
            EXPECT_TRUE(on);
            EXPECT_EQ(found, int16_t(best)) << "text " << round << " x " << x;
        }
    }
    // Exactly at a character's midpoint: the boundary after it.
    OPtr<Paragraph> p = RunsPara(u"HH", 100);
    const LineDesc line = RunsLine(0, 2, 1000);
    const double h = 1479 * 100.0 / 2048;  // fontTools
    int16_t found = -1;
    EXPECT_TRUE(p->PointToOffset(0, 2, line.width, Pt(h / 2), 0, nullptr, &found, nullptr, line));
    // One H is 72.22 points wide, so the probe at 36.11 is as far from boundary 0 as from boundary
    // 1.
    EXPECT_EQ(found, 1);
    // Far right of a short line, in the right half of what is left: one past the end.
    EXPECT_FALSE(p->PointToOffset(0, 2, line.width, Pt(900), 0, nullptr, &found, nullptr, line));
    EXPECT_EQ(found, 3);
    // The text ends at 144.43 and leaves 855.57 points, whose middle is at 572.22. The 900 above
    // lies right of it, while this probe at 204.43 lies left.
    EXPECT_FALSE(p->PointToOffset(0, 2, line.width, Pt(2 * h + 60), 0, nullptr, &found, nullptr, line));
    EXPECT_EQ(found, 2) << "the left half keeps the line's end";
    // A soft hyphen at the found boundary is passed.
    OPtr<Paragraph> soft = RunsPara(u"H\u00ADH", 100);
    const LineDesc softLine = RunsLine(0, 3, 1000);
    // The probe at 54.16 is past the middle of the first H, so the nearest boundary is 1. The soft
    // hyphen stands there, and the result moves on to 2.
    EXPECT_TRUE(soft->PointToOffset(0, 3, softLine.width, Pt(h * 0.75), 0, nullptr, &found, nullptr, softLine));
    EXPECT_EQ(found, 2);
}

TEST_F(LineRunsTest, MeasuresOfAlignedLines) {
    OPtr<Paragraph> p = RunsPara(u"HH", 100, 2);  // centred
    LineDesc line = RunsLine(0, 2, 1000);
    const double natural = 2 * 1479 * 100.0 / 2048;
    EXPECT_NEAR(FixedToDouble(p->AlignmentOffset(&line, nullptr, 0)), (1000 - natural) / 2, 0.01);
    // Starts at -1 so that the 0 checked below shows the call wrote it.
    Fixed indent = -1;
    // One H of two: 427.78 points of offset plus 72.22 make 500, the middle of the line, where
    // centred text of two equal letters must split.
    EXPECT_NEAR(FixedToDouble(p->MeasureLine(0, 1, 2, line.width, nullptr, &indent, 0, line)),
                (1000 - natural) / 2 + natural / 2, 0.01);
    EXPECT_EQ(indent, 0);
    Fixed x = 0;
    // The result equals the line's two characters; the start comes back through x and must agree
    // with AlignmentOffset.
    EXPECT_EQ(p->LayOutLineAt(0, 2, line.width, nullptr, &x, &line), 2);
    EXPECT_NEAR(FixedToDouble(x), (1000 - natural) / 2, 0.01);
}

class GreekLineTest : public test::PortCanvasTest {};

TEST_F(GreekLineTest, AGreyBarOverTheLaidOutWidthAndNothingForAnEmptyLine) {
    // This fixture does not derive from LineRunsTest, so the font setup is repeated here.
    plat::testing::useFontConfig("");
    OPtr<Paragraph> p = RunsPara(u"llll", 10);
    UseDeviceSpace();
    // The empty line goes first, while the canvas is still blank; after the real bar a count of 0
    // could not be checked. It has a width of 150, so a bar drawn from the width alone would show.
    LineDesc empty = RunsLine(0, 0, 150);
    empty.x = Pt(20);
    empty.y = Pt(50);
    p->GreekLine(0, empty, kIdentityMatrix, nullptr, nullptr);
    EXPECT_EQ(CountPainted(), 0);
    LineDesc line = empty;
    line.count = 4;
    line.descent = Pt(10);
    p->GreekLine(0, line, kIdentityMatrix, nullptr, nullptr);
    const plat::Rect box = PaintedBox();
    // Four letters take 8.89 points, so the bar ends near 28.9 and not at the line's full width of
    // 150.
    const double width = 4 * 455 * 10.0 / 2048;  // fontTools
    EXPECT_NEAR(box.left, 20, 1);
    EXPECT_NEAR(box.right, 20 + width, 1);
    EXPECT_NEAR(box.bottom - box.top, 10, 1);
    EXPECT_EQ(PortFrameDepth(), 1) << "the port is popped";
}

}  // namespace
}  // namespace iw::line_runs_test
