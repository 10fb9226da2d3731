// The editing commands over large selections: grouping, ungrouping,
// bringing to front and duplicating 10,000 elements, each with its undo and
// redo.

#include <benchmark/benchmark.h>

#include <memory>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Command/DuplicateCmd.h"
#include "Core/Command/GroupCmd.h"

namespace iw::edit_command_bench {
namespace {

// Times editing commands by running one command object back and forth over a large document.
// RunCycle makes the document, calls the benchmark's factory once and then repeats do, undo, redo,
// undo; the last undo restores the state that the next Do expects. The factories differ in the
// command they create and in the preparation it needs, and that preparation stays outside the
// timing.
constexpr int kElements = 10000;

// A document whose default layer holds the rectangles, all selected.
std::unique_ptr<DocMan> LargeDocument() {
    auto doc = std::make_unique<DocMan>();
    Layer* layer = doc->GetDefaultLayer();
    OPtr<List> all(NewList(classid::kElement));
    for (int i = 0; i < kElements; ++i) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            // Rows of 100 unit squares: i = 250 gives the square from (50, 2) to (51, 3).
            p = NewRectPath(FixedRect{(i % 100) * 65536, (i / 100) * 65536, (i % 100 + 1) * 65536,
                                      (i / 100 + 1) * 65536});
        }
        doc->InsertElement(p.get(), layer, 0x7FFF);
        all->Append(p.get());
    }
    doc->SetSelection(all.get(), false);
    return doc;
}

// Runs the command, then undo, redo and undo again, per iteration.
template <class Make>
void RunCycle(benchmark::State& state, Make make) {
    Runtime::Get().Reset();
    {
        std::unique_ptr<DocMan> doc = LargeDocument();
        // The OPtr takes over the raw pointer that the factory returns. Being declared after doc,
        // the command is released before the document it works on.
        OPtr<Command> cmd(make(doc.get()));
        for (auto _ : state) {
            cmd->Do();
            cmd->Undo();
            cmd->Redo();
            cmd->Undo();
        }
        // Four steps over the whole document count as 4 * 10,000 = 40,000 items per pass.
        state.SetItemsProcessed(state.iterations() * 4 * kElements);
    }
    Runtime::Get().Reset();
}

void BM_GroupTenThousand(benchmark::State& state) {
    // No element list is passed here; LargeDocument has left all its elements selected.
    RunCycle(state, [](DocMan* doc) -> Command* { return GroupCmd::Create(doc, nullptr); });
}
BENCHMARK(BM_GroupTenThousand)->Unit(benchmark::kMillisecond);

void BM_UngroupTenThousand(benchmark::State& state) {
    RunCycle(state, [](DocMan* doc) -> Command* {
        // One group of all the elements, selected.
        OPtr<GroupCmd> group(GroupCmd::Create(doc, nullptr));
        // Do has to run before GetGroup is asked for the new group. This command is never undone,
        // so the document enters the timed loop already grouped.
        group->Do();
        OPtr<List> selection(NewList(classid::kElement));
        selection->Append(group->GetGroup());
        return UngroupCmd::Create(doc, nullptr, selection.get());
    });
}
BENCHMARK(BM_UngroupTenThousand)->Unit(benchmark::kMillisecond);

void BM_BringToFrontTenThousand(benchmark::State& state) {
    RunCycle(state, [](DocMan* doc) -> Command* {
        // Every other element goes to the front.
        OPtr<List> half(NewList(classid::kElement));
        Layer* layer = doc->GetDefaultLayer();
        // The indices 0, 2, 4 up to 9,998 pick 5,000 of the 10,000 elements, so the moved ones and
        // the others alternate in the starting order.
        for (int16_t i = 0; i < layer->GetCount(); i += 2)
            half->Append(layer->GetElem(i));
        return ArrangeCmd::Create(doc, nullptr, ArrangeCmd::kToFront, half.get());
    });
}
BENCHMARK(BM_BringToFrontTenThousand)->Unit(benchmark::kMillisecond);

void BM_DuplicateTenThousand(benchmark::State& state) {
    RunCycle(state, [](DocMan* doc) -> Command* {
        TransformRecord move;
        MtxSetTranslate(move.matrix, 10 * 65536, -10 * 65536);
        move.options = 12;
        // The record is a local of the factory, so its address is good only until CreateDuplicate
        // returns. The selection is the full one made by LargeDocument.
        return DuplicateCmd::CreateDuplicate(doc, nullptr, doc->GetSelection(), &move, nullptr);
    });
}
BENCHMARK(BM_DuplicateTenThousand)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw::edit_command_bench
