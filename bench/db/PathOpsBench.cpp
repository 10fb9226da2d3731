// Path operation speed: Union and Inset of two 10,000-point outlines and
// Divide of figures at its 500-point limit, each run as a command in a
// document and undone again.
#include <benchmark/benchmark.h>

#include <cmath>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathOps.h"
#include "Core/Object/MList.h"
#include "Core/Db/AssocCmd.h"

namespace path_ops_bench {

// A closed wavy ring of n corner points around (cx, 0).
iw::Path* WavyRing(int n, double cx) {
    iw::Path* path = iw::NewPath();
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        // The radius swings between 990 and 1010 in 40 waves around the ring. With 10,000 points
        // that makes 250 points to a wave.
        const double r = 1000.0 + 10.0 * std::sin(40 * a);
        path->AppendPoint(iw::MakeCornerPoint(static_cast<iw::Fixed>((cx + r * std::cos(a)) * 65536),
                                              static_cast<iw::Fixed>(r * std::sin(a) * 65536)));
    }
    // The loop stops one step short of a full turn, so closing the path supplies the last segment
    // without a duplicate point.
    path->SetClosed(true, false);
    return path;
}

// Holds a document with two rings and a selection listing both. Their centres are 800 apart and
// their radii about 1000, so the outlines cross and the operations have real intersections to
// resolve.
struct Document {
    iw::DocMan doc;
    iw::OPtr<iw::List> selection{iw::NewList()};
    explicit Document(int n) {
        for (double cx : {0.0, 800.0}) {
            iw::OPtr<iw::Path> ring(WavyRing(n, cx));
            doc.InsertElement(ring.get(), doc.GetDefaultLayer(), iw::kAppendIndex);
            selection->Append(ring.get());
        }
    }
    iw::PathOpContext Context() {
        // The context carries plain pointers to this object's members, so it must not outlive the
        // object.
        iw::PathOpContext c;
        c.document = &doc;
        c.selection = selection.get();
        c.currentLayer = doc.GetDefaultLayer();
        return c;
    }
};

void BM_Union10000(benchmark::State& state) {
    Document d(10000);
    for (auto _ : state) {
        iw::OPtr<iw::AssocCmd> cmd = iw::UnionIntersectOp(d.Context(), iw::kPathOpUnion);
        // Undoing brings back the two original rings, so the next pass gets the same input. It is
        // part of the measured time and is skipped when the operation returned no command.
        if (cmd)
            cmd->Undo();
    }
}
BENCHMARK(BM_Union10000)->Unit(benchmark::kMillisecond);

void BM_Inset10000(benchmark::State& state) {
    Document d(10000);
    for (auto _ : state) {
        iw::OPtr<iw::AssocCmd> cmd = iw::InsetPathOp(d.Context(), 5 * iw::kFixedOne, 0, 253212, 1, 0);
        if (cmd)
            cmd->Undo();
    }
}
BENCHMARK(BM_Inset10000)->Unit(benchmark::kMillisecond);

void BM_Divide500(benchmark::State& state) {
    // Each of the two rings gets 500 points here, against 10,000 in the other benchmarks, so the
    // times are not directly comparable.
    Document d(500);
    for (auto _ : state) {
        iw::OPtr<iw::AssocCmd> cmd = iw::DividePathsOp(d.Context());
        if (cmd)
            cmd->Undo();
    }
}
BENCHMARK(BM_Divide500)->Unit(benchmark::kMillisecond);

}  // namespace path_ops_bench
