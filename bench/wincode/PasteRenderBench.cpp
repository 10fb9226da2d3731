// Pasting, rendering, embedding and collecting at scale: the first paste,
// the undo and the redo of a block of 10,000 elements on 50 named layers
// with 500 colours of its own; RenderBitmap of 20,000 elements at 300 dpi;
// a metafile carrying a 10 MB document; and Collect for Output copying 500
// linked images and 30 font files.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Command/Paster.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "Win/Shell/ClipRenderings.h"
#include "Win/Shell/CollectOutput.h"

namespace iw::paste_render_bench {
namespace {

namespace fs = std::filesystem;

// Builds a rectangle from a corner and a size in points. The far corner is summed in double and
// then converted, so 1.5 becomes exactly 98304 in 16.16. The conversion truncates toward zero. A
// null doc is accepted by this function's callers' use: the render benchmark builds its squares
// with no document.
OPtr<Path> Rect(DocMan* doc, double x, double y, double w, double h) {
    CurrentDocContextScope scope(doc);
    const auto F = [](double v) { return static_cast<Fixed>(v * 65536.0); };
    return NewRectPath(FixedRect{F(x), F(y), F(x + w), F(y + h)});
}

// A source document of count elements spread over layers named layers,
// with colours of its own, each element filled with one of them.
std::unique_ptr<DocMan> Source(int count, int layers, int colours) {
    auto doc = std::make_unique<DocMan>();
    Block* block = doc->AccessBlock();
    std::vector<OPtr<Color6>> own;
    for (int i = 0; i < colours; ++i) {
        OPtr<Color6> c(NewColor6());
        // The factors keep the colours distinct: red reaches 131 * 499 = 65369 for the last of 500
        // and still fits 16 bits. From index 501 on it would wrap.
        c->SetRGB(static_cast<uint16_t>(i * 131), static_cast<uint16_t>(i * 17), static_cast<uint16_t>(i * 7));
        OPtr<MString> name(NewMString("Bench colour " + std::to_string(i)));
        c->SetName(name.get());
        doc->AddToBlockList(block->GetColorList(), c.get(), kAppendIndex);
        own.push_back(c);
    }
    // These raw pointers outlive the owning pointer of each loop turn, so they rely on doc holding
    // the inserted layers. They are used only in this function, while doc exists.
    std::vector<Layer*> made;
    for (int i = 0; i < layers; ++i) {
        OPtr<MString> name(NewMString("Bench layer " + std::to_string(i)));
        OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, name.get()));
        doc->InsertElement(layer.get(), nullptr, kAppendIndex);
        made.push_back(layer.get());
    }
    for (int i = 0; i < count; ++i) {
        // Squares of 1.5 points stand 2 points apart, so neighbours leave a gap of half a point
        // and never overlap.
        OPtr<Path> p = Rect(doc.get(), (i % 100) * 2.0, (i / 100) * 2.0, 1.5, 1.5);
        OPtr<BasicFill> fill(MakeBasicFill(own[static_cast<size_t>(i % colours)].get()));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        // Layer and colour both follow from i. With 50 layers and 500 colours, colour 123 falls on
        // layer 23 every time, so a layer gets 200 of the 10,000 elements in 10 colours.
        doc->InsertElement(p.get(), made[static_cast<size_t>(i % layers)], kAppendIndex);
    }
    return doc;
}

// phase 0: the first paste; 1: its undo; 2: the redo after an undo.
void BM_PasteTenThousand(benchmark::State& state) {
    const int64_t phase = state.range(0);
    Runtime::Get().Reset();
    RegisterPrefs();
    {
        // One source serves all iterations and is built outside the timed loop. The block around
        // it frees it before the Runtime is reset.
        auto source = Source(10000, 50, 500);
        for (auto _ : state) {
            state.PauseTiming();
            // A fresh target and paster for each iteration: in a reused target the colours and
            // layers of an earlier paste could already be there, and phase 0 would no longer be a
            // first paste.
            auto target = std::make_unique<DocMan>();
            OPtr<Paster> paster(NewPaster(target.get(), source->AccessBlock(), nullptr, TransformRecord{}, nullptr,
                                          true, 31));
            // Untimed preparation. Phase 1 needs something to undo, so it pastes; phase 2 pastes
            // and undoes, which makes the timed Paste below a redo. Phase 0 skips both steps.
            if (phase >= 1)
                paster->Paste();
            if (phase >= 2)
                paster->Undo();
            state.ResumeTiming();
            if (phase == 1)
                paster->Undo();
            else
                paster->Paste();
            state.PauseTiming();
            // The counters are assigned and not summed, so the report shows the last iteration's
            // counts. They have to be read before the paster is released.
            state.counters["elements"] = paster->PastedElements()->Count();
            state.counters["colours"] = paster->AddedColors()->Count();
            state.counters["layers"] = paster->CreatedLayers()->Count();
            // The paster was built on the target, so it goes first. Both are freed with the timer
            // stopped, which keeps destruction out of the result.
            paster.reset();
            target.reset();
            // The timer has to be running again here, because the next iteration begins by pausing
            // it.
            state.ResumeTiming();
        }
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_PasteTenThousand)->ArgName("phase")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_RenderBitmapTwentyThousandAt300Dpi(benchmark::State& state) {
    Runtime::Get().Reset();
    RegisterPrefs();
    // PortInit and PortShutdown bracket the inner block, so the header, colours and fills are
    // released while the port still exists.
    PortInit();
    {
        OPtr<Object> header(NewClipboardDocument());
        Block* block = ClipboardBlock(header.get());
        OPtr<Color6> black(NewColor6());
        black->SetCMYK(0, 0, 0, 65535);
        OPtr<BasicFill> fill(MakeBasicFill(black.get()));
        // 20,000 squares over 800 x 800 points: 3,333 pixels a side.
        for (int i = 0; i < 20000; ++i) {
            // The grid is 200 columns 4 points apart by 100 rows 8 points apart. The last square
            // starts at (796, 792) and ends at (799, 795), inside the 800-point side.
            OPtr<Path> p = Rect(nullptr, (i % 200) * 4.0, (i / 200) * 8.0, 3, 3);
            p->SetAttr(PropKey(Key::kFill), fill.get());
            // The stroke is set to null explicitly, so the squares carry a fill alone.
            p->SetAttr(PropKey(Key::kStroke), nullptr);
            p->AddTo(block->GetDefaultLayer(), kAppendIndex);
        }
        for (auto _ : state) {
            // The resolution is 16.16 fixed point, hence the shift. The bitmap lives for one
            // iteration, so creating and freeing it is part of the time.
            plat::Bitmap b = RenderBitmap(header.get(), nullptr, 300 << 16, nullptr);
            benchmark::DoNotOptimize(b.row(0));
            state.counters["pixels"] = static_cast<double>(b.width()) * b.height();
        }
    }
    PortShutdown();
    Runtime::Get().Reset();
}
BENCHMARK(BM_RenderBitmapTwentyThousandAt300Dpi)->Unit(benchmark::kMillisecond);

// The document's writers stand for a 10 MB document: what is measured is
// the metafile's part, the cutting into comment records and their layout.
void BM_MetafileCarryingTenMegabytes(benchmark::State& state) {
    const bool enhanced = state.range(0) != 0;
    Runtime::Get().Reset();
    RegisterPrefs();
    PortInit();
    {
        // 10u << 20 is 10,485,760 bytes, all alike; their content is not read as a document here.
        const std::vector<uint8_t> document(10u << 20, 0x5A);
        // The writer captures document by reference, so it may run only while that vector is in
        // scope, which covers the loop below. Write takes the byte count through a pointer, so n
        // has to be a variable.
        RegisterWriter(classid::kWriter, MNameIntern("DataTypeIPTC"), [&](MStream& stream, Object*) {
            int32_t n = static_cast<int32_t>(document.size());
            stream.Write(&n, document.data());
        });
        // Both preferences are turned on, so the same set-up serves the plain run (argument 0) and
        // the enhanced one (argument 1).
        SetPrefByName("IncludeDocInWMF", "Yes");
        SetPrefByName("IncludeDocInEMF", "Yes");
        OPtr<Object> header(NewClipboardDocument());
        auto doc = std::make_unique<DocMan>();
        const FixedRect bounds{0, 0, 100 << 16, 100 << 16};
        for (auto _ : state) {
            std::vector<uint8_t> m =
                DrawElementsToMetafile(header.get(), doc.get(), true, bounds, false, enhanced, nullptr);
            benchmark::DoNotOptimize(m.data());
            state.counters["bytes"] = static_cast<double>(m.size());
        }
    }
    PortShutdown();
    Runtime::Get().Reset();
}
BENCHMARK(BM_MetafileCarryingTenMegabytes)->ArgName("enhanced")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CollectFiveHundredImagesAndThirtyFonts(benchmark::State& state) {
    Runtime::Get().Reset();
    RegisterPrefs();
    // The process id keeps two runs at the same time out of each other's files. Clearing the
    // directory first removes what an interrupted run with the same id may have left.
    const fs::path root = fs::temp_directory_path() / ("iw-collect-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "images");
    fs::create_directories(root / "fonts");
    std::vector<std::string> paths;
    const std::string image(64 * 1024, 'i');
    for (int i = 0; i < 500; ++i) {
        paths.push_back((root / "images" / ("image" + std::to_string(i) + ".tif")).string());
        // The temporary stream is closed at the end of the statement, so each file is completely
        // written before anything copies it.
        std::ofstream(paths.back(), std::ios::binary) << image;
    }
    const std::string font(200 * 1024, 'f');
    for (int i = 0; i < 30; ++i) {
        paths.push_back((root / "fonts" / ("font" + std::to_string(i) + ".ttf")).string());
        std::ofstream(paths.back(), std::ios::binary) << font;
    }
    {
        for (auto _ : state) {
            // Emptying the output directory is not timed. Without it, later iterations would meet
            // the files of the one before and measure something other than a first copy.
            state.PauseTiming();
            fs::remove_all(root / "out");
            fs::create_directories(root / "out");
            state.ResumeTiming();
            // The list is made anew inside the timed part: an iteration covers 1,060 add calls for
            // 530 distinct paths, and then the copying.
            OPtr<MList> list(NewMList(classid::kMFile));
            // Each image is listed twice, as documents placing one file
            // several times list it.
            for (const std::string& p : paths)
                AddCollectFile(list.get(), p, true);
            for (const std::string& p : paths)
                AddCollectFile(list.get(), p, true);
            const int32_t status = CopyCollectedFiles(list.get(), root / "out");
            benchmark::DoNotOptimize(status);
            state.counters["files"] = list->Count();
        }
    }
    fs::remove_all(root);
    Runtime::Get().Reset();
}
BENCHMARK(BM_CollectFiveHundredImagesAndThirtyFonts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw::paste_render_bench
