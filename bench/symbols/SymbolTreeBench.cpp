// The Library panel's tree on Qt's offscreen platform: filling it from a
// library of 5,000 symbols in 100 folders (every folder open, so every row
// is shown), and sorting all of it again by name, as the sort button does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "Core/Db/Path.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Win/Panels/SymbolTree.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace symbol_tree_bench {

using namespace iw;

// Times how a tree control is filled from a symbol library and how it is sorted again. Library
// builds 100 folders of 50 symbols with names out of order, and TreeFixture connects a SymbolTree
// to a real tree window but leaves it empty. Each benchmark then sets the library itself and puts
// the tree back to its starting state with the timer paused.
OPtr<Object> Name(const std::string& text) {
    OPtr<UString> name(NewUString());
    name->SetCString(text);
    return OPtr<Object>(name.get());
}

// Folders named in reverse order and symbols in a shuffled order, so that
// sorting has work to do.
OPtr<SymbolLibrary> Library(int32_t folders, int32_t perFolder) {
    OPtr<SymbolLibrary> root(NewSymbolLibrary(Name("Root").get()));
    for (int32_t f = 0; f < folders; ++f) {
        OPtr<SymbolLibrary> folder(NewSymbolLibrary(Name("Folder " + std::to_string(folders - f)).get()));
        // Folders are opened before the tree sees them, so that the symbol rows are shown as well.
        folder->SetExpanded(1);
        root->AppendItem(folder.get());
        for (int32_t s = 0; s < perFolder; ++s) {
            // Steps through the numbers in a scattered order: with 50 to a folder s = 0, 1, 2, 3
            // gives 0, 19, 38, 7. Since 7919 is prime, no number repeats unless perFolder is a
            // multiple of it.
            const int32_t n = (s * 7919) % perFolder;
            OPtr<Path> art(NewRectPath(FixedRect{0, 0, 20 * kFixedOne, 10 * kFixedOne}));
            OPtr<SymbolClass> symbol(
                NewSymbolClass(Name("Symbol " + std::to_string(f) + "-" + std::to_string(n)).get(), art.get()));
            folder->AppendItem(symbol.get());
        }
    }
    return root;
}

struct TreeFixture {
    plat::WindowId window = 0;
    OPtr<SymbolLibrary> library;
    SymbolTree tree;
    TreeFixture() {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static bool started = plat::init(0, nullptr);
        (void)started;
        Runtime::Get().Reset();
        plat::CreateSpec spec;
        spec.cls = "SysTreeView32";
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE | plat::TVS_HASBUTTONS | plat::TVS_HASLINES |
                     plat::TVS_LINESATROOT | plat::TVS_SHOWSELALWAYS;
        spec.rect = {0, 0, 240, 400};
        window = plat::create(spec);
        tree.Attach(window);
        library = Library(100, 50);
    }
    // The tree gives up the library and then the window before that window is destroyed; the
    // library itself is released afterwards with the other members.
    ~TreeFixture() {
        tree.SetLibrary(nullptr);
        tree.Detach();
        if (window)
            plat::destroy(window);
    }
};

void BM_SymbolTreeFill(benchmark::State& state) {
    TreeFixture f;
    for (auto _ : state) {
        f.tree.SetLibrary(f.library.get());
        benchmark::DoNotOptimize(f.tree.ShownItems().size());
        state.PauseTiming();
        // Empties the tree off the clock, so the next round fills it from nothing.
        f.tree.SetLibrary(nullptr);
        state.ResumeTiming();
    }
    // 5,000 symbols and 100 folders; the figure is fixed here and must follow the sizes given to
    // Library.
    state.SetItemsProcessed(state.iterations() * 5100);
}
BENCHMARK(BM_SymbolTreeFill)->Unit(benchmark::kMillisecond);

void BM_SymbolTreeResort(benchmark::State& state) {
    TreeFixture f;
    // Sorting is off before the library is set, so the first timed call has unsorted rows to work
    // on.
    f.tree.SetSorted(false);
    f.tree.SetLibrary(f.library.get());
    for (auto _ : state) {
        f.tree.SetSorted(true);
        state.PauseTiming();
        f.tree.SetSorted(false);
        // Setting the library again after sorting is switched off rebuilds the rows for the next
        // round.
        f.tree.SetLibrary(f.library.get());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 5100);
}
BENCHMARK(BM_SymbolTreeResort)->Unit(benchmark::kMillisecond);

}  // namespace symbol_tree_bench
