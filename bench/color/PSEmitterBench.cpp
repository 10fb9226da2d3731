// The emitter's state cache: 1,000,000 mixed state requests of which about
// nine in ten ask for the value the printer already has, written to the
// emitter's memory stream.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"

namespace psemitter_bench {

// Replays a prepared list of state requests through SetState and measures the time and the size of
// the output. The random choices are made before the timed loop, and every pass sends the same
// list to a new emitter, so no pass starts with state left by the one before. The requests point
// at colours owned by a vector that lives until the benchmark ends.
void BM_SetStateMixedRequests(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    std::vector<iw::OPtr<iw::Color6>> colours;
    for (uint16_t k : {0, 16384, 32768, 65535}) {
        iw::OPtr<iw::Color6> c(iw::NewColor6());
        c->SetCMYK(0, 0, 0, k);
        colours.push_back(c);
    }
    // The requests: kind, and a value that changes one time in ten.
    struct Request {
        int32_t kind;
        iw::Fixed number;
        uint8_t byte;
        iw::Object* colour;
    };
    // The fixed seed gives the same sequence of requests in every run, which keeps times and byte
    // counts comparable.
    std::mt19937 random(7);
    std::vector<Request> requests(1000000);
    iw::Fixed width = iw::kFixedOne;
    uint8_t join = 0;
    size_t colour = 0;
    for (Request& r : requests) {
        const bool change = random() % 10 == 0;
        static constexpr int32_t kKinds[] = {iw::kPSLineWidth, iw::kPSLineJoin, iw::kPSColor, iw::kPSMiterLimit};
        r.kind = kKinds[random() % 4];
        // A change draws width, join and colour together, whatever the kind of this request. A
        // draw can also repeat the old value: a width of 3 has one chance in five of staying 3.
        if (change) {
            width = iw::kFixedOne * static_cast<iw::Fixed>(1 + random() % 5);
            join = static_cast<uint8_t>(random() % 3);
            colour = random() % colours.size();
        }
        r.number = width;
        r.byte = join;
        r.colour = colours[colour].get();
    }
    size_t bytes = 0;
    for (auto _ : state) {
        iw::OPtr<iw::PSEmitter> emitter(iw::PSEmitter::Create(nullptr, 300, 0, 0));
        for (const Request& r : requests) {
            switch (r.kind) {
            case iw::kPSLineJoin:
                // SetState gets the address of the field that fits the kind: a byte for the join,
                // a pointer to the object pointer for the colour. Line width and miter limit share
                // the Fixed number in the default case.
                emitter->SetState(r.kind, &r.byte);
                break;
            case iw::kPSColor:
                emitter->SetState(r.kind, &r.colour);
                break;
            default:
                emitter->SetState(r.kind, &r.number);
                break;
            }
        }
        bytes = emitter->GetOutput().size();
        benchmark::DoNotOptimize(bytes);
    }
    // This is the output size of the last pass, not a sum over the passes.
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(requests.size()));
}
BENCHMARK(BM_SetStateMixedRequests)->Unit(benchmark::kMillisecond);

}  // namespace psemitter_bench
