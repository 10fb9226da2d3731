// The legacy host function table: a million calls of one forwarding entry
// (a 32-bit slot of the maths interface, FixMathMul) against calling the
// slot directly through its interface, the peer that shows what the
// forwarding itself costs (the current-context lookup and the ten
// arguments passed on). Release build: 3.75 ms a million forwarded calls
// against 1.57 ms direct, some 2 ns a call for the forwarding.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Core/Mutant/LegacyBridge.h"
#include "Core/Mutant/sdk/PexLegacy.h"

namespace {

using A = intptr_t;

int32_t Mul(void*, int32_t a, int32_t b) {
    return int32_t((int64_t(a) * b) >> 16);
}
A Unknown(void*) {
    return 1;
}

struct FixMath {
    void* const* vtbl;
};
void* const kFixMathSlots[13] = {reinterpret_cast<void*>(&Unknown), reinterpret_cast<void*>(&Unknown),
                                 reinterpret_cast<void*>(&Unknown), reinterpret_cast<void*>(&Unknown),
                                 reinterpret_cast<void*>(&Unknown), reinterpret_cast<void*>(&Mul)};

void BM_MillionForwardedLegacyTableCalls(benchmark::State& state) {
    FixMath math{kFixMathSlots};
    void* const objects[iw::kGolemInterfaceCount] = {nullptr, &math};
    iw::GolemContext* context = iw::MakeGolemContextForTesting(objects);
    iw::GolemContextScope scope(context);
    // Entry 189 is FixMathMul, slot 5.
    using Entry = A (*)(A, A);
    auto entry = reinterpret_cast<Entry>(context->table.entry[189]);
    for (auto _ : state) {
        A sum = 0;
        for (int i = 0; i < 1000000; ++i)
            sum += entry(A(i) << 8, 3 << 16);
        benchmark::DoNotOptimize(sum);
    }
    iw::DestroyGolemContextForTesting(context);
}
BENCHMARK(BM_MillionForwardedLegacyTableCalls)->Unit(benchmark::kMillisecond);

void BM_MillionDirectSlotCalls(benchmark::State& state) {
    FixMath math{kFixMathSlots};
    using Slot = int32_t (*)(void*, int32_t, int32_t);
    auto slot = reinterpret_cast<Slot>(math.vtbl[5]);
    benchmark::DoNotOptimize(slot);
    for (auto _ : state) {
        A sum = 0;
        for (int i = 0; i < 1000000; ++i)
            sum += slot(&math, i << 8, 3 << 16);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_MillionDirectSlotCalls)->Unit(benchmark::kMillisecond);

}  // namespace
