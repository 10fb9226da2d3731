// Speed of the drawing and cutting tools: a 5,000-sample pencil stroke
// captured, fitted and committed; a freeform pull on a 10,000-point path;
// the knife dragged across 1,000 selected paths.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "tools/FreeTool.h"
#include "tools/InkwrightTool.h"
#include "tools/KnifeTool.h"

namespace pencil_knife_bench {

// Drives the tracking methods of the pencil, freeform and knife tools directly, with synthetic
// coordinates and no view. Each benchmark builds its own document with NewDocument and ends with
// Finish. One iteration is a whole gesture, TrackBegin, TrackMove, TrackEnd, then TrackCleanup,
// followed by an undo with the clock paused so that the next round starts from the same document.
constexpr iw::Fixed Pt(double v) { return static_cast<iw::Fixed>(v * 65536.0); }

std::unique_ptr<iw::DocMan> NewDocument() {
    iw::Runtime::Get().Reset();
    iw::RegisterPrefs();
    auto doc = std::make_unique<iw::DocMan>();
    iw::SetCurrentDocMan(doc.get());
    return doc;
}

// Takes the caller's pointer by reference so that the document dies here, after it stops being the
// current one and before the runtime is reset.
void Finish(std::unique_ptr<iw::DocMan>& doc) {
    iw::SetCurrentDocMan(nullptr);
    doc.reset();
    iw::Runtime::Get().Reset();
}

// The result is a borrowed pointer: the local reference ends on return, so callers depend on the
// document keeping the inserted path alive.
iw::Path* AddPath(iw::DocMan* doc, int points, bool closed, double x0, double y0, double dx, double wobble) {
    iw::OPtr<iw::Path> path(iw::NewPath());
    path->SetupTrack(nullptr, nullptr, doc->GetDefaultContainer(), closed, 0, nullptr);
    for (int i = 0; i < points; ++i) {
        iw::PathPoint p;
        p.handleModes = 27;
        // Both handles sit on the anchor, so the segments are straight. With x0 = 0 and dx = 2,
        // point 5 lies at x = 10 and point 6 at x = 12.
        p.anchor = p.in = p.out = iw::FixedPoint{Pt(x0 + i * dx), Pt(y0 + wobble * std::sin(i * 0.3))};
        // The index is 16-bit, so a path built here must stay within 32,768 points.
        path->InsertPoint(static_cast<int16_t>(i), p, false);
    }
    doc->InsertElement(path.get(), doc->GetDefaultLayer(), iw::kAppendIndex, false, false, false, false);
    return path.get();
}

void BM_PencilStrokeOf5000Samples(benchmark::State& state) {
    auto doc = NewDocument();
    iw::InkwrightTool* pencil = iw::GetInkwrightTool();
    for (auto _ : state) {
        pencil->TrackBegin(Pt(0), Pt(0), doc.get(), 1, nullptr);
        // The press is the first sample and these 4,999 moves are the rest. The last x is 19,996
        // points, which still fits a 16.16 value held in 32 bits.
        for (int i = 1; i < 5000; ++i)
            pencil->TrackMove(Pt(i * 4.0), Pt(300 * std::sin(i / 60.0)), doc.get());
        pencil->TrackEnd(doc.get(), nullptr);
        pencil->TrackCleanup();
        state.PauseTiming();
        // Without the undo, strokes would pile up in the document and later rounds would time a
        // different state.
        doc->UndoCommand();
        state.ResumeTiming();
    }
    Finish(doc);
}
BENCHMARK(BM_PencilStrokeOf5000Samples)->Unit(benchmark::kMillisecond);

// The same stroke with the calligraphic nib: fitted, then swept into the
// nib's outline.
void BM_CalligraphicStrokeOf5000Samples(benchmark::State& state) {
    auto doc = NewDocument();
    iw::SetPrefByName("IWToolCalligraphic", "Yes");
    iw::InkwrightTool* pencil = iw::GetInkwrightTool();
    for (auto _ : state) {
        pencil->TrackBegin(Pt(0), Pt(0), doc.get(), 1, nullptr);
        for (int i = 1; i < 5000; ++i)
            pencil->TrackMove(Pt(i * 4.0), Pt(300 * std::sin(i / 60.0)), doc.get());
        pencil->TrackEnd(doc.get(), nullptr);
        pencil->TrackCleanup();
        state.PauseTiming();
        doc->UndoCommand();
        state.ResumeTiming();
    }
    // The plain pencil benchmark never sets this preference itself, so a Yes left behind could
    // change what it measures.
    iw::SetPrefByName("IWToolCalligraphic", "No");
    Finish(doc);
}
BENCHMARK(BM_CalligraphicStrokeOf5000Samples)->Unit(benchmark::kMillisecond);

void BM_FreeformPullOn10000PointPath(benchmark::State& state) {
    auto doc = NewDocument();
    iw::Path* path = AddPath(doc.get(), 10000, false, 0, 500, 1.0, 2.0);
    iw::OPtr<iw::MList> selection(iw::NewMList(iw::classid::kElement));
    selection->Append(path);
    doc->SetSelection(selection.get(), true);
    iw::FreeTool* tool = iw::GetFreeTool();
    for (auto _ : state) {
        // Repeats AddPath's formula for i = 5000, so the press lands exactly on that point of the
        // path.
        tool->TrackBegin(Pt(5000), Pt(500 + 2.0 * std::sin(5000 * 0.3)), doc.get(), 1, nullptr);
        // Pulls straight up or down at constant x, with y going from 497 to 440 in steps of 3.
        for (int i = 1; i <= 20; ++i)
            tool->TrackMove(Pt(5000), Pt(500 - 3.0 * i), doc.get());
        tool->TrackEnd(doc.get(), nullptr);
        tool->TrackCleanup();
        state.PauseTiming();
        doc->UndoCommand();
        // Selects the path again outside the clock, so every pull starts with the same one-element
        // selection. This reuses the original pointer, so the undo must leave that same object in
        // the document.
        iw::OPtr<iw::MList> again(iw::NewMList(iw::classid::kElement));
        again->Append(path);
        doc->SetSelection(again.get(), true);
        state.ResumeTiming();
    }
    Finish(doc);
}
BENCHMARK(BM_FreeformPullOn10000PointPath)->Unit(benchmark::kMillisecond);

void BM_KnifeAcross1000Paths(benchmark::State& state) {
    auto doc = NewDocument();
    iw::SetPrefByName("KnifeIsIW", "No");
    iw::OPtr<iw::MList> selection(iw::NewMList(iw::classid::kElement));
    // The paths are 22 points wide and stacked half a point apart, with base lines from y = 0 to
    // 499.5.
    for (int i = 0; i < 1000; ++i)
        selection->Append(AddPath(doc.get(), 12, false, 0, i * 0.5, 2.0, 0.2));
    iw::KnifeTool* knife = iw::GetKnifeTool();
    for (auto _ : state) {
        // Selecting the 1,000 paths is part of the measured time here, unlike in the freeform
        // benchmark.
        doc->SetSelection(selection.get(), true);
        knife->TrackBegin(Pt(11), Pt(-10), doc.get(), 1, nullptr);
        // The cut runs from y = -10 to 510 and so passes every path. Its x stays between 11 and
        // 11.5, inside the segment from x = 10 to 12, so it never meets an anchor.
        knife->TrackMove(Pt(11.5), Pt(510), doc.get());
        knife->TrackEnd(doc.get(), nullptr);
        knife->TrackCleanup();
        state.PauseTiming();
        doc->UndoCommand();
        state.ResumeTiming();
    }
    Finish(doc);
}
BENCHMARK(BM_KnifeAcross1000Paths)->Unit(benchmark::kMillisecond);

}  // namespace pencil_knife_bench
