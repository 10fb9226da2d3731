// Speed of the property boards and preferences: a set heard by 100
// listeners, a lookup climbing three boards, the registration, loading,
// clamping and saving of about 600 preferences, and the loading and saving
// of a file of 20,000 to 100,000 keys that no code registers.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VeltoManager.h"

namespace {

// Times the boards alone in the first two benchmarks and whole preference files in the last two.
// The listener type only counts what it hears, so a set costs little more than its delivery. The
// file benchmarks share a string loader, installed before their loops and taken out after them,
// and each writes its own temporary file to read back. Runtime resets bracket the work, and the
// board benchmarks keep their objects in an inner block so that these are gone before the last
// reset.
class BoardBenchListener : public iw::VeltoManager {
public:
    int64_t heard = 0;
    void Notify(iw::Object*, iw::Object*) override { ++heard; }
};

void BM_SetWithHundredListeners(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    {
        iw::OPtr<iw::BlackBoard> board = iw::NewBlackBoard();
        iw::MName* key = iw::MNameIntern("BenchKey");
        board->Declare(key, nullptr);
        std::vector<iw::OPtr<BoardBenchListener>> listeners;
        for (int i = 0; i < 100; ++i) {
            listeners.push_back(iw::NewObject<BoardBenchListener>());
            // The board is attached before the subscription, and the key was declared on it before
            // either.
            listeners.back()->SetBoard(board.get());
            listeners.back()->Subscribe(key, 1, false);
        }
        iw::OPtr<iw::MString> value = iw::NewMString("1");
        for (auto _ : state)
            board->Set(key, value.get());
        // Reading one listener's count keeps the notifications observable to the optimiser.
        benchmark::DoNotOptimize(listeners[99]->heard);
        listeners.clear();
    }
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_SetWithHundredListeners);

void BM_LookupThroughThreeBoards(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    {
        iw::OPtr<iw::BlackBoard> app = iw::NewBlackBoard();
        iw::OPtr<iw::BlackBoard> doc = iw::NewBlackBoard();
        iw::OPtr<iw::BlackBoard> window = iw::NewBlackBoard();
        doc->SetParent(app.get());
        // The chain runs from window to doc to app, so a lookup begun at window can climb two
        // parents.
        window->SetParent(doc.get());
        std::vector<iw::MName*> keys;
        for (int i = 0; i < 50; ++i) {
            // The 50 keys are dealt out by remainder: 0 to app, 1 to doc, 2 to window, which gives
            // 17, 17 and 16 entries to search among.
            keys.push_back(iw::MNameIntern("BenchLookup" + std::to_string(i)));
            (i % 3 == 0 ? app : i % 3 == 1 ? doc : window)->Declare(keys.back(), nullptr);
        }
        iw::MName* top = iw::MNameIntern("BenchTopKey");
        iw::OPtr<iw::MString> value = iw::NewMString("v");
        // Declared on app alone, so the timed lookup passes window and doc before it finds the
        // value.
        app->Declare(top, value.get());
        for (auto _ : state)
            benchmark::DoNotOptimize(window->Lookup(top));
        // Children are released before the boards they name as parent.
        window.reset();
        doc.reset();
        app.reset();
    }
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_LookupThroughThreeBoards);

std::string BoardBenchListString(int32_t list, int32_t item) {
    // The text given for item 3 has to equal the first line written to the files below.
    return list == iw::kPrefsFileList && item == 3 ? "Bench Header" : "";
}

void BM_RegisterLoadClampSave(benchmark::State& state) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("iw-bench-prefs-" + std::to_string(::getpid()));
    {
        // The inner block closes the stream, so the lines are on disk before the first load.
        std::ofstream out(file);
        out << "Bench Header\n";
        for (int i = 0; i < 112; ++i)
            out << "(BenchExtraKey" << i << ") (value " << i << ")\n";
        out << "(UndoCount) (500)\n";
    }
    iw::SetListStringLoader(&BoardBenchListString);
    for (auto _ : state) {
        // The reset and the registration are inside the loop and count towards the time.
        iw::Runtime::Get().Reset();
        iw::RegisterPrefs();
        iw::LoadPrefsFile(file);
        iw::ClampPrefs();
        // The save goes to the path the load reads, so from the second pass on the input is what
        // the previous save left.
        benchmark::DoNotOptimize(iw::SavePrefsFile(file));
    }
    iw::SetListStringLoader(nullptr);
    iw::Runtime::Get().Reset();
    std::filesystem::remove(file);
}
BENCHMARK(BM_RegisterLoadClampSave);

// The file's keys that no code registers are kept beside the board: the
// load grows as n log n (it was quadratic through the board's sorted
// insert, and ended with -108 at 100,000 keys).
void BM_LoadUnknownKeys(benchmark::State& state) {
    const auto keys = static_cast<int>(state.range(0));
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("iw-bench-unknown-" + std::to_string(::getpid()));
    {
        std::ofstream out(file);
        out << "Bench Header\n";
        for (int i = 0; i < keys; ++i)
            out << "(BenchStranger" << i << ") (value " << i << ")\n";
    }
    iw::SetListStringLoader(&BoardBenchListString);
    for (auto _ : state) {
        iw::Runtime::Get().Reset();
        benchmark::DoNotOptimize(iw::LoadPrefsFile(file));
        benchmark::DoNotOptimize(iw::SavePrefsFile(file));
    }
    // A key counts once per pass though it is both loaded and saved: 10 passes over 20,000 keys
    // make 200,000 items.
    state.SetItemsProcessed(state.iterations() * keys);
    iw::SetListStringLoader(nullptr);
    iw::Runtime::Get().Reset();
    std::filesystem::remove(file);
}
BENCHMARK(BM_LoadUnknownKeys)->Arg(20000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
