// The shell's utilities below the user interface: the dialog font heights
// before and after the fonts exist, the cached font kinds, the constrained
// offset of a transform (in the rotated frame too), and "Post" templates
// loaded into a caller's room or missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocManSnap.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/PSEmitter.h"
#include "platform/app.h"

namespace iw {
namespace {

// The order matters: both heights are read before the first GetDialogFont call, because once a
// font exists the height comes from that font instead of the fixed 12.
TEST(AppShellUtilitiesTest, DialogFontHeightsAreTwelveUntilAFontExists) {
    ASSERT_TRUE(plat::init(0, nullptr));
    Runtime::Get().Reset();
    EXPECT_EQ(GetDialogFontHeight(), 12);
    EXPECT_EQ(GetSmallDialogFontHeight(), 12);
    for (int32_t kind : {1, 2, 3, 5}) {
        EXPECT_FALSE(GetDialogFont(kind).empty()) << kind;
        EXPECT_FALSE(GetDialogFont(kind, true).empty()) << kind;
    }
    EXPECT_TRUE(GetDialogFont(4).empty()) << "bold italic is not cached";
    EXPECT_TRUE(GetDialogFont(0).empty());
    EXPECT_EQ(GetDialogFont(2).logFont().italic, 1);
    EXPECT_EQ(GetDialogFont(3).logFont().weight, 700);
    EXPECT_NE(GetDialogFontHeight(), kDialogFontHeightUnknown);
    const int32_t h = GetDialogFont(1).logFont().height;
    // A negative font height is turned into a positive one with 3 added: -11 would give 3 + 11 =
    // 14. A height of zero or more is used as it is.
    EXPECT_EQ(GetDialogFontHeight(), h < 0 ? 3 - h : h);
    // Kind 4 can be created directly, although the cached lookup above returns an empty font for
    // it.
    EXPECT_EQ(CreateDialogFont(4, 0, false).logFont().height, -11);
    EXPECT_EQ(CreateDialogFont(4, 0, false).logFont().weight, 700);
    ReleaseDialogFonts(1);
    EXPECT_FALSE(GetDialogFont(1).empty()) << "made again after a release";
    Runtime::Get().Reset();
}

// The offset goes to the nearest axis or diagonal and keeps its larger component. (10, 3) lies
// about 17 degrees off the axis and becomes (10, 0); (10, 5) lies about 27 degrees off and becomes
// (10, 10). On a diagonal each component keeps its sign, so (-8, -7) gives (-8, -8).
TEST(AppShellUtilitiesTest, TransformOffsetsSnapToAxesAndDiagonals) {
    Runtime::Get().Reset();
    struct Case {
        const char* label;
        int32_t degrees;
        FixedPoint point, expected;
    };
    const Fixed one = kFixedOne;
    const Case cases[] = {
        {"nearly horizontal", 0, {10 * one, 3 * one}, {10 * one, 0}},
        {"nearly diagonal", 0, {10 * one, 5 * one}, {10 * one, 10 * one}},
        {"nearly vertical", 0, {-2 * one, 9 * one}, {0, 9 * one}},
        {"diagonal below", 0, {-8 * one, -7 * one}, {-8 * one, -8 * one}},
        {"rotated a quarter: nearly vertical is the frame's horizontal", 90, {3 * one, 10 * one}, {0, 10 * one}},
    };
    for (const Case& c : cases) {
        // The rotation is state shared by later calls, so each case sets its own, and the test
        // puts it back to 0 at the end.
        SetConstrainRotation(c.degrees * one);
        FixedPoint out{};
        SnapTransformPoint(0, 0, c.point.x, c.point.y, &out);
        // The tolerance is 4 units of 1/65536, which leaves room for rounding when the offset is
        // turned into the rotated frame and back.
        EXPECT_NEAR(out.x, c.expected.x, 4) << c.label;
        EXPECT_NEAR(out.y, c.expected.y, 4) << c.label;
        // About another anchor the same offsets give the same result.
        SnapTransformPoint(100 * one, -50 * one, 100 * one + c.point.x, -50 * one + c.point.y, &out);
        EXPECT_NEAR(out.x, 100 * one + c.expected.x, 4) << c.label;
        EXPECT_NEAR(out.y, -50 * one + c.expected.y, 4) << c.label;
    }
    SetConstrainRotation(0);
}

TEST(AppShellUtilitiesTest, PostTemplatesLoadIntoTheCallersRoomAndMissingOnesRaise) {
    Runtime::Get().Reset();
    // The source is installed for the whole process and reports a missing template by returning
    // false. It is taken out again at the end, so later tests do not find template 7.
    SetPostTemplateSource([](int32_t number, std::string* text) {
        if (number != 7)
            return false;
        *text = "/x 1 def";
        return true;
    });
    std::string text;
    // The text has 8 characters and fits a room of 9. A room of 5 keeps only the 4 characters "/x
    // 1", so one place is not available for text. A cut text returns false but is still handed
    // over.
    EXPECT_TRUE(LoadPostResource(7, &text, 9));
    EXPECT_EQ(text, "/x 1 def");
    EXPECT_FALSE(LoadPostResource(7, &text, 5));
    EXPECT_EQ(text, "/x 1");
    try {
        LoadPostResource(8, &text, 100);
        ADD_FAILURE() << "no error for a missing template";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -108);
    }
    try {
        std::string out;
        RunPostResource(out, 8);
        ADD_FAILURE() << "no error for a missing template";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -108);
    }
    SetPostTemplateSource(nullptr);
}

// The records of a template are its lines, whichever line ends it uses.
TEST(AppShellUtilitiesTest, PostTemplateRecordsAreItsLines) {
    Runtime::Get().Reset();
    SetPostTemplateSource([](int32_t number, std::string* text) {
        // Template 1 mixes line ends: "\r\n" counts as one end, "\n\n" leaves an empty record
        // between "bb" and "cc", and "cc" counts without any end. A line end at the very end adds
        // no empty record, and an empty template has no records at all.
        const char* texts[] = {"a\r\nbb\n\ncc", "one\rtwo\n", "", "last\r"};
        // Keeps texts[number - 1] inside the array, and makes number 9 the missing template used
        // below.
        if (number < 1 || number > 4)
            return false;
        *text = texts[number - 1];
        return true;
    });
    const struct {
        int32_t number;
        std::vector<std::string> records;
    } rows[] = {
        {1, {"a", "bb", "", "cc"}},
        {2, {"one", "two"}},
        {3, {}},
        {4, {"last"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.number);
        std::vector<std::string> seen;
        // Each record arrives as a view, so it is copied into a string that stays valid after the
        // callback returns.
        RunPostResourceRecords(row.number, [&](std::string_view r) { seen.emplace_back(r); });
        EXPECT_EQ(seen, row.records);
    }
    try {
        RunPostResourceRecords(9, [](std::string_view) {});
        ADD_FAILURE() << "no error for a missing template";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -108);
    }
    SetPostTemplateSource(nullptr);
}

}  // namespace
}  // namespace iw
