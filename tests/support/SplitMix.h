// A small portable random generator for seeded test and benchmark tables.
// The standard distributions differ between libraries; this one gives the
// same sequence everywhere, so a generated table is the same on every
// machine and a failing case can be named by its seed.
#pragma once

#include <cstdint>

namespace iw::test {

class SplitMix {
public:
    explicit SplitMix(uint64_t seed) : state_(seed) {}

    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A whole number in [lo, hi].
    int64_t Int(int64_t lo, int64_t hi) { return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1)); }

    // A real number in [lo, hi).
    double Real(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(Next() >> 11) / 9007199254740992.0; }

    // Up to `raw` raw fixed-point units either way, in units.
    double Jitter(int64_t raw) { return static_cast<double>(Int(-raw, raw)) / 65536; }

private:
    uint64_t state_;
};

}  // namespace iw::test
