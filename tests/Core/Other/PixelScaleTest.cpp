/*
 * Checks two 16-bit multiply-and-divide helpers against hand-worked results, covering rounding,
 * negative operands, the limits and a zero divisor.
 */
#include <gtest/gtest.h>

#include "Core/Object/ExceptionRec.h"
#include "Core/Other/PixelScale.h"

namespace iw {
namespace {

TEST(MulDivRound16, RoundsAwayFromZeroAndClamps) {
    struct Case {
        const char* label;
        int32_t a;
        int16_t b, c, d;
        int16_t out;
        int32_t answer;
    };
    // 201 x 1 / 2 is 100.5, which rounds to 101, and the addend -100 brings it to 1. The lower
    // limit is -32767, not -32768.
    const Case cases[] = {
        {"-10 x 1 / 3", -10, 1, 3, 0, -3, 0},
        {"-10 x 2 / 3", -10, 2, 3, 0, -7, 0},
        {"201 x 1 / 2 + -100", 201, 1, 2, -100, 1, 0},
        {"negative divisor", 10, 1, -4, 0, -3, 0},
        {"above", 40000, 1, 1, 0, 32767, 1},
        {"below", -40000, 1, 1, 5, -32767, -1},
    };
    for (const Case& c : cases) {
        int16_t out = 0;
        EXPECT_EQ(MulDivRound16(c.a, c.b, c.c, c.d, &out), c.answer) << c.label;
        EXPECT_EQ(out, c.out) << c.label;
    }
    int16_t out = 0;
    EXPECT_THROW(MulDivRound16(1, 1, 0, 0, &out), ExceptionRec);
}

TEST(MulDivSat16, Saturates) {
    EXPECT_EQ(MulDivSat16(10, 10, 3, 0), 33);
    // The last argument enlarges the product before the truncating division: (100 + 2) / 3 = 34,
    // then the sign.
    EXPECT_EQ(MulDivSat16(-10, 10, 3, 2), -34);
    EXPECT_EQ(MulDivSat16(32767, 32767, 1, 0), 32767);
    EXPECT_EQ(MulDivSat16(32767, 32767, -1, 0), -32767);
}

}  // namespace
}  // namespace iw
