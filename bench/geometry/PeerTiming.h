#pragma once
// Timing shared by the geometry benchmarks that run the project's engine
// beside Clipper and GEOS.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"

namespace iw::benchtiming {

// The median wall time of `runs` calls, in seconds.
inline double MedianSeconds(int runs, const std::function<void()>& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto s = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - s).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Runs one path-library operation, storing its result and adding its wall
// time to *total. A path-library error marks the benchmark as failed with
// the error's code, frees the library's memory and answers false, so that
// the caller leaves its loop.
template <class Op>
bool TimePathOp(benchmark::State& state, double* total, PHandle** result, Op op) {
    const auto s = std::chrono::steady_clock::now();
    try {
        *result = op();
    } catch (const ExceptionRec& e) {
        state.SkipWithError(("path library error " + std::to_string(e.code())).c_str());
        PHandleFreeAll();
        return false;
    }
    *total += std::chrono::duration<double>(std::chrono::steady_clock::now() - s).count();
    return true;
}

}  // namespace iw::benchtiming
