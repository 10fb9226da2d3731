/*
 * Checks how a UnitHandler turns lengths in points into text of a chosen unit, and typed text,
 * including small sums, back into points. The current unit drives both directions: it picks the
 * format and gives a bare number its meaning. Coordinates add the handler's origin when parsed and
 * take it off when formatted. A custom unit scales values by its own ratio and can be looked up by
 * name in a list of handlers.
 */
#include "Core/Object/UnitHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/Object/MList.h"
#include "Core/Object/NumberText.h"
#include "StreamTestSupport.h"

namespace iw {
namespace {

class UnitHandlerTest : public testing::FreshRuntimeTest {
protected:
    // Makes a new handler for each case, so a grid, origin or custom unit set in one cannot reach
    // another.
    OPtr<UnitHandler> Handler(int16_t unit) {
        OPtr<UnitHandler> h = NewUnitHandler();
        h->SetUnits(unit);
        return h;
    }
};

TEST_F(UnitHandlerTest, FormatsInEachUnit) {
    struct Case {
        int16_t unit;
        double points;
        const char* full;
        const char* trimmed;
    };
    // A pica is 12 points, so 18 gives 1P6, and -3 keeps its sign although the pica count is 0.
    // Values such as 11.99999 round up to 12.0000 points and must carry into the next pica, or
    // they would print as 0P12. The unknown unit 99 is formatted like points.
    const std::vector<Case> cases = {
        {kUnitPoints, 18, "18.0000", "18"},
        {kUnitPicas, 18, "1P6.0000", "1P6"},
        {kUnitPicas, -3, "-0P3.0000", "-0P3"},
        {kUnitPicas, 11.99999, "1P0.0000", "1P0"},
        {kUnitPicas, -11.99999, "-1P0.0000", "-1P0"},
        {kUnitPicas, -23.99999, "-2P0.0000", "-2P0"},
        {kUnitInches, 72, "1.000000", "1"},
        {kUnitDecimalInches, 36, "0.500000", "0.5"},
        {kUnitMillimetres, 72, "25.40000", "25.4"},
        {kUnitCentimetres, 72, "2.54000", "2.54"},
        {kUnitKyu, 72, "101.600", "101.6"},
        {kUnitWholePoints, 10.6, "11.0", "11"},
        {99, 1.5, "1.5000", "1.5"},
    };
    for (const Case& c : cases) {
        OPtr<UnitHandler> h = Handler(c.unit);
        const Fixed v = DoubleToFixed(c.points);
        EXPECT_EQ(h->FormatValue(v, false), c.full) << c.unit << " " << c.points;
        EXPECT_EQ(h->FormatValue(v, true), c.trimmed) << c.unit << " " << c.points;
    }
}

TEST_F(UnitHandlerTest, ParsesTypedTextIntoPoints) {
    struct Case {
        int16_t unit;
        const char* text;
        double points;
    };
    // A bare number takes the handler's unit, or acts as a plain factor: "2*3i" is 2 * 216 = 432.
    // Dividing two lengths gives their ratio, 216 / 72 = 3. Where the operation has no usable
    // result, as in "2i*3i", "4/2i" and "5/0", the left operand stands. Blanks are skipped, so "1
    // 0" is 10, and text without a number parses successfully as 0.
    const std::vector<Case> cases = {
        {kUnitPoints, "1i+6pt", 78},      {kUnitPoints, "2*3i", 432},     {kUnitPoints, "6i/2", 216},
        {kUnitPoints, "1p6", 18},          {kUnitPoints, "6pt+100", 6},    {kUnitPoints, "p6", 6},
        {kUnitPoints, "1 0", 10},          {kUnitPoints, "3i/1i", 3},      {kUnitPoints, "2i*3i", 144},
        {kUnitPoints, "4/2i", 4},          {kUnitPoints, "5/0", 5},        {kUnitPoints, "10x", 10},
        {kUnitPoints, "2.6X", 3},          {kUnitPoints, "1c", 72 / 2.54}, {kUnitPoints, "4q", 72 / 101.6 * 4},
        {kUnitPoints, "abc", 0},           {kUnitMillimetres, "10", 10 * 72 / 25.4},
        {kUnitPicas, "2", 24},             {kUnitInches, "1-0.5", 36},     {kUnitPoints, "-3+5", 2},
    };
    for (const Case& c : cases) {
        OPtr<UnitHandler> h = Handler(c.unit);
        // Preset to values no case expects, so an output that is left unwritten fails the checks.
        double v = -1;
        int32_t overflow = 9;
        EXPECT_TRUE(h->ParseToPoints(c.text, &v, 0, &overflow)) << c.text;
        EXPECT_NEAR(v, c.points, 1e-9) << c.text;
        EXPECT_EQ(overflow, 0) << c.text;
    }
}

TEST_F(UnitHandlerTest, OverflowStepAndCoordinates) {
    OPtr<UnitHandler> points = Handler(kUnitPoints);
    double v = -1;
    int32_t overflow = 0;
    EXPECT_FALSE(points->ParseToPoints("40000", &v, 0, &overflow));
    // On overflow the value is set to 0 instead of being clamped, and the sign of overflow tells
    // which end was passed. The accepted range includes -32768 but not 32768, like the whole part
    // of a Fixed.
    EXPECT_EQ(v, 0);
    EXPECT_EQ(overflow, 1);
    EXPECT_FALSE(points->ParseToPoints("-32769", &v, 0, &overflow));
    EXPECT_EQ(overflow, -1);
    EXPECT_TRUE(points->ParseToPoints("-32768", &v, 0, &overflow));
    EXPECT_FALSE(points->ParseToPoints("32768", &v, 0, &overflow));
    // Rounding to a step in the handler's unit.
    OPtr<UnitHandler> mm = Handler(kUnitMillimetres);
    EXPECT_TRUE(mm->ParseToPoints("10.26", &v, 0.5, &overflow));
    // The step applies in millimetres, before the conversion to points: 10.26 / 0.5 is 20.52,
    // which rounds to 21 steps or 10.5 mm.
    EXPECT_NEAR(v, 10.5 * 72 / 25.4, 1e-9);
    Fixed f = 0;
    EXPECT_EQ(points->ParseFixed("1.5", &f, 0, &overflow), 0x18000);
    EXPECT_EQ(f, 0x18000);
    EXPECT_EQ(points->ParseValue("99999", &overflow), 0);
    // Coordinates: clamped, rounded, then the origin added.
    points->SetOrigin(100 * kFixedOne, -50 * kFixedOne);
    // The clamp to 16164 comes before the origin is added, so the result, 16264, may lie beyond
    // the clamp.
    EXPECT_EQ(points->ParseCoord(0, "20000", &overflow), DoubleToFixed(16164 + 100));
    EXPECT_EQ(points->ParseCoord(1, "-20000", &overflow), DoubleToFixed(-16164 - 50));
    EXPECT_EQ(points->ParseCoord(1, "10.00004", &overflow), DoubleToFixed(10 - 50));
    // Index 2 is neither of the two origin axes, so the value comes back without an offset.
    EXPECT_EQ(points->ParseCoord(2, "7", &overflow), 7 * kFixedOne);
    // Formatting takes the origin off again: 101 - 100 is 1, and on the other axis -49 + 50 is 1.
    EXPECT_EQ(points->FormatCoord(0, 101 * kFixedOne, true), "1");
    EXPECT_EQ(points->FormatCoordTrimmed(1, -49 * kFixedOne), "1");
}

TEST_F(UnitHandlerTest, SetUnitsGridsAndTheUserUnit) {
    struct Case {
        int16_t unit;
        int32_t num, den;
    };
    // Grids are kept as a ratio in points so that they stay exact: 1800 / 127 is 5 mm, which has
    // no finite decimal form, and 72 / 10 is a tenth of an inch.
    for (const Case& c : std::vector<Case>{{kUnitPoints, 6, 1},
                                           {kUnitPicas, 6, 1},
                                           {kUnitInches, 9, 1},
                                           {kUnitDecimalInches, 72, 10},
                                           {kUnitMillimetres, 1800, 127},
                                           {kUnitKyu, 1800, 127},
                                           {kUnitCentimetres, 1800, 127},
                                           {kUnitWholePoints, 6, 1}}) {
        OPtr<UnitHandler> h = Handler(c.unit);
        int32_t num = 0, den = 0;
        h->GetGrid(&num, &den);
        EXPECT_EQ(num, c.num) << c.unit;
        EXPECT_EQ(den, c.den) << c.unit;
    }
    OPtr<UnitHandler> h = NewUnitHandler();
    CustomUnit unit;
    h->GetCustomUnit(&unit);
    EXPECT_EQ(unit.num, 0);
    EXPECT_EQ(unit.flag, 1);
    h->SetGrid(0, 5);  // refused
    // Still the starting grid of 6 / 1, because a numerator of 0 is turned down as a whole and the
    // 5 is not stored either.
    EXPECT_EQ(h->GridAsDouble(), 6.0);
    // The sign is dropped, so the grid becomes 0.25.
    h->SetGridFromDouble(-0.25);
    EXPECT_DOUBLE_EQ(h->GridAsDouble(), 0.25);
    // A user unit of 2 points each, shown with two decimals as inches are.
    std::strcpy(unit.name, "half-picas");
    unit.num = 2 * kFixedOne;
    unit.den = kFixedOne;
    unit.base = kUnitPoints;
    unit.display = kUnitInches;
    unit.flag = 0;
    h->SetCustomUnit(unit);
    // Setting the custom unit also makes it the current unit, with no separate SetUnits call.
    EXPECT_EQ(h->GetUnits(), kUnitCustom);
    // 10 points at 2 points a unit are 5 units; parsing "3" below goes the other way and gives 6
    // points.
    EXPECT_EQ(h->FormatValue(10 * kFixedOne, true), "5");
    double v = 0;
    int32_t overflow = 0;
    EXPECT_TRUE(h->ParseToPoints("3", &v, 0, &overflow));
    EXPECT_DOUBLE_EQ(v, 6);
    // 72 points to the inch divided by 2 points a unit.
    EXPECT_EQ(h->CustomUnitsPerInch(), 36);
    char name[kCustomUnitNameBytes];
    EXPECT_TRUE(GetCustomUnitName(h.get(), name));
    EXPECT_STREQ(name, "half-picas");
    EXPECT_FALSE(GetCustomUnitName(h.get(), nullptr));
    OPtr<MList> list = NewMList(classid::kUnitHandler);
    // The temporary handler is gone after this statement, so entry 0 lives on only through the
    // list's own reference.
    list->Append(Handler(kUnitPoints).get());
    list->Append(h.get());
    int32_t index = -1, count = -1;
    EXPECT_TRUE(FindCustomUnit(list.get(), "half-picas", &index, &count));
    // The index is a position in the whole list, so the plain points handler at 0 is counted in
    // it. A failed search sets it to -1.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(FindCustomUnit(list.get(), "other", &index, &count));
    EXPECT_EQ(index, -1);
}

TEST_F(UnitHandlerTest, RoundToStepRoundsHalvesAwayFromZero) {
    EXPECT_DOUBLE_EQ(RoundToStep(2.5, 1, 0), 3);
    // The half moves away from zero, to -3; adding 0.5 and taking the floor would give -2.
    EXPECT_DOUBLE_EQ(RoundToStep(-2.5, 1, 0), -3);
    EXPECT_DOUBLE_EQ(RoundToStep(2.4, 1, 0), 2);
    // 1234567 is above the limit of 1000000, so it is rounded to tens: 123456.7 becomes 123457
    // steps.
    EXPECT_DOUBLE_EQ(RoundToStep(1234567, 1, 1000000), 1234570);  // the step grew to 10
    EXPECT_DOUBLE_EQ(PointsPerUnit(kUnitKyu), 72 / 101.6);
    // An unknown unit code counts as points, with a factor of 1.
    EXPECT_DOUBLE_EQ(PointsPerUnit(42), 1);
}

}  // namespace
}  // namespace iw
