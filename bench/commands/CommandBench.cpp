// Commands: doing, undoing and redoing an associating command over half of
// a large document, and pushing many commands on a shallow stack.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/CommandStack.h"

namespace iw::command_bench {
namespace {

// Do, Undo and Redo of one AssocCmd that edits 10,000 of the 20,000
// elements of a document (every other one gets locked).
void BM_AssocCmdOverHalfADocument(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        auto doc = std::make_unique<DocMan>();
        Layer* layer = doc->GetDefaultLayer();
        for (int i = 0; i < 20000; ++i) {
            OPtr<Path> p;
            {
                CurrentDocContextScope scope(doc.get());
                p = NewRectPath(FixedRect{(i % 100) * 65536, (i / 100) * 65536, (i % 100 + 1) * 65536,
                                          (i / 100 + 1) * 65536});
            }
            doc->InsertElement(p.get(), layer, 0x7FFF);
        }
        OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), nullptr));
        for (int16_t i = 0; i < layer->GetCount(); i += 2)
            static_cast<Element*>(cmd->GetCopy(layer->GetElem(i)))->SetLocked(true);
        for (auto _ : state) {
            cmd->Do();
            cmd->Undo();
            cmd->Redo();
            cmd->Undo();
        }
        state.SetItemsProcessed(state.iterations() * 4 * 10000);
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_AssocCmdOverHalfADocument)->Unit(benchmark::kMillisecond);

// 100,000 pushes on a stack of depth 10: every push past the tenth drops
// the oldest command.
void BM_PushesAtDepthTen(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        std::vector<OPtr<Command>> pool;
        for (int i = 0; i < 64; ++i)
            pool.emplace_back(NewObject<Command>());
        for (auto _ : state) {
            OPtr<CommandStack> stack(CommandStack::Create(10));
            for (int i = 0; i < 100000; ++i) {
                stack->Push(pool[static_cast<size_t>(i) & 63].get());
                if (i % 7 == 0)
                    stack->PopUndo();
            }
            benchmark::DoNotOptimize(stack->Top());
        }
        state.SetItemsProcessed(state.iterations() * 100000);
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_PushesAtDepthTen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw::command_bench
