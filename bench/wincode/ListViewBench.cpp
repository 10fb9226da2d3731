// Speed of the list view with a colour list of 1,000 colours: filling the
// rows (each appended row keeps the newest in sight) with the refresh, and
// scrolling line by line through all of them with the owner painting each
// uncovered row as a swatch.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Paint/Color6.h"
#include "Win/Panels/ListView.h"
#include "Win/Framework/MApp.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace {

// Fills and scrolls a list view placed in a real dialog window. The setup makes the dialog and the
// colours, then a control and the view on it, and it links view and owner both ways. Rows carry
// the colours as their objects; when the view wants a row painted it calls the owner, which
// fetches the row, its rectangle and the drawing context back from the view. Each benchmark
// deletes its view itself, before the setup's destructor takes down the dialog.
constexpr int kBenchColours = 1000;

class SwatchOwner : public iw::ListOwner {
public:
    // Null until NewView sets it, which is why painting tests it first.
    iw::ListView* view = nullptr;
    bool CanDrawList() override { return true; }
    void DrawListRow(int32_t index, int32_t) override {
        plat::Rect r;
        iw::ListElement* row = view ? view->GetRow(index) : nullptr;
        if (!row || view->GetRowRect(index, &r) < 0 || !view->GetDrawDC())
            return;
        auto* colour = iw::ObjectCast<iw::Color6>(row->GetObject());
        // Stays black when the row's object is not a colour.
        uint16_t rgb[3] = {0, 0, 0};
        if (colour)
            colour->GetDrawRGB(rgb, 0);
        // The swatch is as wide as the row is high, less its margins: a row with left 0, top 0 and
        // bottom 15 fills from (2, 1) to (15, 14), a 13-pixel square. The shifts keep the high
        // byte of each 16-bit channel, so 65535 becomes 255.
        view->GetDrawDC()->fillRect({r.left + 2, r.top + 1, r.left + r.bottom - r.top, r.bottom - 1},
                                    plat::Brush::solid(plat::rgb(uint8_t(rgb[0] >> 8), uint8_t(rgb[1] >> 8), uint8_t(rgb[2] >> 8))));
    }
};

struct ListBenchSetup {
    plat::WindowId dialog = 0;
    SwatchOwner owner;
    std::vector<iw::OPtr<iw::Color6>> colours;

    ListBenchSetup() {
        // A static initialiser runs once per process, so later setups do not start the platform
        // again.
        static bool started = plat::init(0, nullptr);
        (void)started;
        iw::Runtime::Get().Reset();
        plat::testing::resetWindows();
        iw::InstallFrameworkStartUp();
        iw::StartUpModules();
        plat::DlgTemplate t;
        t.style = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CAPTION;
        t.dlu = {0, 0, 200, 300};
        dialog = plat::createDialog(t, 0, [](plat::Event& e) -> intptr_t { return e.kind == plat::Ev::InitDialog ? 1 : 0; }, 0);
        for (int i = 0; i < kBenchColours; ++i) {
            colours.emplace_back(iw::NewColor6());
            // Red climbs and green falls within 16 bits: the last colour has 64,935 and 600. Blue
            // wraps through the mask, so i = 68 gives 66,436 - 65,536 = 900.
            colours.back()->SetRGB(uint16_t(i * 65), uint16_t(65535 - i * 65), uint16_t((i * 977) & 0xFFFF));
        }
    }
    ~ListBenchSetup() {
        plat::destroy(dialog);
        // Members are destroyed only after the destructor's body, which would be after the runtime
        // reset; clearing here releases the colours before it.
        colours.clear();
        plat::testing::resetWindows();
        iw::Runtime::Get().Reset();
    }
    iw::ListView* NewView() {
        plat::CreateSpec spec;
        spec.cls = "STATIC";
        spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
        spec.parent = dialog;
        spec.rect = {4, 4, 204, 404};
        spec.id = 500;
        // The control has to exist first, since the view is made from the dialog and the control's
        // id.
        plat::create(spec);
        iw::ListView* view = iw::NewListView(&owner, dialog, 500, 15, 30);
        owner.view = view;
        return view;
    }
    void Fill(iw::ListView* view) {
        view->RemoveAllRows();
        // The row count serves as the index, so each element goes in after the last one.
        for (int i = 0; i < kBenchColours; ++i)
            view->SetRow(iw::NewListElement(colours[size_t(i)].get(), int16_t(i)), view->GetRowCount());
        view->Refresh();
    }
};

void BM_FillListViewWithThousandColours(benchmark::State& state) {
    ListBenchSetup setup;
    iw::ListView* view = setup.NewView();
    for (auto _ : state) {
        setup.Fill(view);
        // Brings the pending painting into the timed pass, which would otherwise cover only the
        // row changes.
        plat::update(view->GetWindow());
    }
    state.SetItemsProcessed(state.iterations() * kBenchColours);
    delete view;
}
BENCHMARK(BM_FillListViewWithThousandColours)->Unit(benchmark::kMillisecond);

void BM_ScrollThousandColoursByLines(benchmark::State& state) {
    ListBenchSetup setup;
    iw::ListView* view = setup.NewView();
    // Filled once before the loop, so only scrolling and its painting are timed.
    setup.Fill(view);
    int64_t steps = 0;
    for (auto _ : state) {
        // Each pass goes back to the top; without it the second pass would find the last row in
        // sight and do nothing.
        view->ScrollRows(plat::SB_TOP, 0);
        // Ends when the bottom row is the last index, 999 for 1,000 rows.
        while (view->GetBottomRow() < view->GetRowCount() - 1) {
            plat::send(view->GetWindow(), plat::Ev::VScroll, plat::SB_LINEDOWN, plat::SB_LINEDOWN, 0);
            ++steps;
        }
    }
    // Items here are line steps and not rows, as the rows in sight at the top need no step.
    state.SetItemsProcessed(steps);
    delete view;
}
BENCHMARK(BM_ScrollThousandColoursByLines)->Unit(benchmark::kMillisecond);

}  // namespace
