// The conversion of a double to Fixed against std::round on a seeded table:
// ties, their neighbours, every magnitude, the 32-bit limits and the values
// beyond them, with the overflow flag included.
#include "Core/Math/FixedMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace iw::fixed_rounding_test {

struct Rounded {
    Fixed value;
    bool overflow;
};

// The conversion written with the library rounding.
Rounded RoundReference(double x) {
    if (std::isnan(x)) return {0, true};
    const double r = std::round(x * 65536.0);
    if (r >= 2147483647.0) return {kFixedMax, r > 2147483647.0};
    if (r <= -2147483648.0) return {kFixedMin, r < -2147483648.0};
    return {static_cast<Fixed>(r), false};
}

TEST(FixedRounding, DoubleToFixedRoundsAsRoundAndSaturates) {
    const double inf = std::numeric_limits<double>::infinity();
    // Raw values (multiples of a unit), converted below by the division.
    std::vector<double> raws = {0.0,           -0.0,          0.5,          -0.5,          1.5,
                                -1.5,          2.5,           -2.5,         0.49999999999999994,
                                -0.49999999999999994,         2147483646.5, 2147483646.4999998,
                                2147483647.0,  2147483647.4999998,          2147483647.5,
                                -2147483647.5, -2147483648.0, -2147483648.4999998,
                                -2147483648.5, 4503599627370495.5,          -4503599627370495.5,
                                1e300,         -1e300,        inf,          -inf,
                                std::nan("")};
    std::mt19937 rng(24680);
    for (int k = 0; k < 20000; ++k) {
        const double magnitude = std::ldexp(1.0, static_cast<int>(rng() % 36) - 2);
        const double v = std::floor(std::uniform_real_distribution<double>(-1, 1)(rng) * magnitude) + 0.5;
        raws.push_back(v);
        raws.push_back(std::nextafter(v, 0.0));
        raws.push_back(std::nextafter(v, v > 0 ? 1e300 : -1e300));
        raws.push_back(std::uniform_real_distribution<double>(-1, 1)(rng) * magnitude);
    }
    for (double raw : raws) {
        // Division by a power of two is exact: the conversion multiplies back
        // to the same raw value.
        const double x = raw / 65536.0;
        const Rounded want = RoundReference(x);
        FixedOverflowTest();
        ASSERT_EQ(DoubleToFixed(x), want.value) << raw;
        ASSERT_EQ(FixedOverflowTest(), want.overflow) << raw;
    }
}

}  // namespace iw::fixed_rounding_test
