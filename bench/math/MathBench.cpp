// Throughput of the maths library's hot operations: the 16.16 multiply and
// divide, matrix concatenation and point mapping.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Core/Math/FixedMatrix.h"

namespace iw {
namespace {

constexpr size_t kCount = 4096;  // a power of two, indexed with a mask

// Values within +-limit; products of two stay in range for limit 181.
std::vector<Fixed> Operands(uint32_t seed, int32_t limit = 1000) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<Fixed> dist(-limit * kFixedOne, limit * kFixedOne);
    std::vector<Fixed> v(kCount);
    for (Fixed& x : v) {
        x = dist(gen);
        if (x == 0) x = 1;
    }
    return v;
}

std::vector<FixedMatrix> Matrices(uint32_t seed, bool floats) {
    std::vector<Fixed> v = Operands(seed);
    std::vector<FixedMatrix> m(kCount);
    for (size_t i = 0; i < kCount; ++i) {
        FixedMatrix r{}, t{};
        MtxSetRotate(r, v[i] % (360 * kFixedOne));
        MtxSetTranslate(t, v[(i + 1) % kCount], v[(i + 2) % kCount]);
        MtxConcat(r, t);
        if (floats) {
            MtxSetFloatValues(t, FixedToDouble(t.a), FixedToDouble(t.b), FixedToDouble(t.c), FixedToDouble(t.d),
                              FixedToDouble(t.tx), FixedToDouble(t.ty));
        }
        m[i] = t;
    }
    return m;
}

// One binary operation over operand arrays of the given magnitude.
template <Fixed (*Op)(Fixed, Fixed)>
void BenchBinary(benchmark::State& state, int32_t limit) {
    const std::vector<Fixed> a = Operands(1, limit), b = Operands(2, limit);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Op(a[i], b[i]));
        i = (i + 1) & (kCount - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FixedMul(benchmark::State& state) { BenchBinary<FixedMul>(state, 181); }
BENCHMARK(BM_FixedMul);

void BM_FixedDiv(benchmark::State& state) { BenchBinary<FixedDiv>(state, 1000); }
BENCHMARK(BM_FixedDiv);

// Argument: 0 for 16.16 matrices, 1 for float matrices.
void BM_MtxConcat(benchmark::State& state) {
    const std::vector<FixedMatrix> a = Matrices(5, state.range(0) != 0), b = Matrices(6, state.range(0) != 0);
    size_t i = 0;
    for (auto _ : state) {
        FixedMatrix m = b[i];
        MtxConcat(a[i], m);
        benchmark::DoNotOptimize(m);
        i = (i + 1) & (kCount - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MtxConcat)->Arg(0)->Arg(1);

void BM_MtxTransformPoint(benchmark::State& state) {
    const std::vector<FixedMatrix> m = Matrices(7, false);
    const std::vector<Fixed> x = Operands(8), y = Operands(9);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MtxTransformPoint(m[i], x[i], y[i]));
        i = (i + 1) & (kCount - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MtxTransformPoint);

}  // namespace
}  // namespace iw
