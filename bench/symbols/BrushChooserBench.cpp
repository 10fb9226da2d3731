// The brush chooser on Qt's offscreen platform: 200 brushes (each a tip of
// a filled square along the preview's line) drawn row by row, as a full
// repaint of the chooser draws them, with their previews made fresh each
// time (a new chooser) or taken from the chooser's own store.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/Path.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "Win/Panels/BrushListView.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "symbols/Brush.h"

namespace brush_chooser_bench {

using namespace iw;

// Times the painting of a brush list view's rows straight into a bitmap, by calling the view's row
// drawing directly. ChooserFixture supplies the window, a document, one symbol and 200 brushes
// that share it; DrawAll then hands the view one draw request per row. The two benchmarks differ
// in the life of the view: one builds a view in each round, the other draws one view once before
// timing starts and then keeps using it. The width is that of three brush cells.
constexpr int32_t kBrushes = 200, kWidth = 3 * kBrushCellWidth;

struct ChooserFixture {
    std::unique_ptr<DocMan> doc;
    OPtr<SymbolClass> symbol;
    OPtr<MList> brushes;
    plat::WindowId box = 0;
    ChooserFixture() {
        // A platform already named in the environment is kept. The default has to be set before
        // plat::init, which starts the toolkit.
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Being static, this runs init once per process, although a fixture is built each time a
        // benchmark function is entered.
        static bool started = plat::init(0, nullptr);
        (void)started;
        Runtime::Get().Reset();
        PortInit();
        doc = std::make_unique<DocMan>();
        {
            CurrentDocContextScope scope(doc.get());
            OPtr<Path> p(NewRectPath(FixedRect{0, 0, 10 * kFixedOne, 10 * kFixedOne}));
            OPtr<Color6> colour(NewColor6());
            colour->SetRGB(0x2000, 0x6000, 0xE000);
            OPtr<BasicFill> fill(MakeBasicFill(colour.get()));
            p->SetAttr(PropKey(Key::kFill), fill.get());
            symbol = NewSymbolClass(nullptr, p.get());
        }
        brushes = NewMList();
        for (int32_t i = 0; i < kBrushes; ++i) {
            OPtr<UString> name(NewUString(("Brush " + std::to_string(i + 1)).c_str()));
            OPtr<Brush> brush(NewBrush(name.get()));
            OPtr<BrushTip> tip(NewBrushTip(symbol.get()));
            brush->AddTip(tip.get());
            brushes->Append(brush.get());
        }
        plat::CreateSpec s;
        s.cls = "ListBox";
        s.style = plat::WS_POPUP | plat::LBS_OWNERDRAWFIXED | plat::LBS_NOINTEGRALHEIGHT;
        s.rect = {0, 0, kWidth, 400};
        box = plat::create(s);
    }
    // The window goes first, then the brushes, the symbol their tips use and the document. The
    // pointers are cleared by hand because members are otherwise released only after this body,
    // and so after PortShutdown.
    ~ChooserFixture() {
        plat::destroy(box);
        brushes = nullptr;
        symbol = nullptr;
        doc.reset();
        PortShutdown();
    }
    static void DrawAll(BrushListView& view, plat::DC& dc) {
        for (int32_t row = 0; row < view.Rows(); ++row) {
            plat::DrawItemStruct item{};
            item.itemId = row;
            item.dc = &dc;
            // Every row lands at the top of the target, over the one before it, so a bitmap one
            // cell high is enough.
            item.rect = {0, 0, kWidth, kBrushCellHeight};
            view.DrawRow(item);
        }
    }
};

void BM_BrushChooserFirstDraw(benchmark::State& state) {
    ChooserFixture f;
    plat::Bitmap target = plat::Bitmap::create(kWidth, kBrushCellHeight, 32);
    auto dc = plat::DC::onBitmap(target);
    for (auto _ : state) {
        BrushListView view(f.box);
        view.SetBrushes(f.brushes.get());
        ChooserFixture::DrawAll(view, *dc);
    }
    // The rate counts brushes, 200 a round, not rows.
    state.SetItemsProcessed(state.iterations() * kBrushes);
}
BENCHMARK(BM_BrushChooserFirstDraw)->Unit(benchmark::kMillisecond);

void BM_BrushChooserRedraw(benchmark::State& state) {
    ChooserFixture f;
    plat::Bitmap target = plat::Bitmap::create(kWidth, kBrushCellHeight, 32);
    auto dc = plat::DC::onBitmap(target);
    // Declared after the fixture, so the view is destroyed before the window and the brushes it
    // was given.
    BrushListView view(f.box);
    view.SetBrushes(f.brushes.get());
    ChooserFixture::DrawAll(view, *dc);
    for (auto _ : state)
        ChooserFixture::DrawAll(view, *dc);
    state.SetItemsProcessed(state.iterations() * kBrushes);
}
BENCHMARK(BM_BrushChooserRedraw)->Unit(benchmark::kMillisecond);

}  // namespace brush_chooser_bench
