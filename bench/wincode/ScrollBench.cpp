// Scrolling a document window of 1920 x 1080 pixels with rulers shown, line
// by line and by thumb drags, over a document of 20,000 elements (here
// rectangles the document view draws when they meet the update area):
// each step is the scroll-bar message, the scroll and the paint of the
// window. Unbuffered the document view draws its elements; buffered it
// copies the part shown from a picture of the whole document drawn once.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Render/Canvas.h"
#include "Win/View/IWWindow.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MView.h"
#include "Win/View/ScrollView.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace {

constexpr int kScrolledElements = 20000;
constexpr double kDocumentSide = 3000.0;

// What DrawDocument shows: the rectangles, and for the buffered case the picture with the device
// context open on it. The last two stay empty when buffered is false.
struct ScrollDocument {
    std::vector<iw::FixedRect> elements;
    bool buffered = false;
    plat::Bitmap picture;
    std::unique_ptr<plat::DC> pictureDC;
};
// The draw callback receives only a view, so it finds the document here. One pointer means one
// ScrollWindow at a time; null makes the callback draw nothing.
ScrollDocument* gDocument = nullptr;

// Paints the part of the document that the update asks for. Only the first rectangle is used;
// without one, the area spans -32000 to 32000, near the limits of 16.16, where 32768 would
// overflow.
void DrawDocument(iw::MView* view, const iw::FixedRect* rects, int32_t count) {
    iw::MCanvas* canvas = view->GetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!dc || !gDocument)
        return;
    iw::FixedMatrix m;
    canvas->GetMatrix(m);
    iw::FixedRect area{-32000 * iw::kFixedOne, -32000 * iw::kFixedOne, 32000 * iw::kFixedOne, 32000 * iw::kFixedOne};
    if (rects && count > 0)
        area = rects[0];
    // The matrix may flip an axis, so the corners are sorted after the transform; otherwise top
    // and bottom could come out swapped. The shift rounds down, also for negatives: -1.5 becomes
    // -2.
    auto toPixels = [&m](const iw::FixedRect& r) {
        iw::FixedPoint a = iw::MtxTransformPoint(m, r.x0, r.y0), b = iw::MtxTransformPoint(m, r.x1, r.y1);
        return plat::Rect{std::min(a.x, b.x) >> 16, std::min(a.y, b.y) >> 16, std::max(a.x, b.x) >> 16,
                          std::max(a.y, b.y) >> 16};
    };
    if (gDocument->buffered) {
        plat::Rect target = toPixels(area);
        // The document's y axis points up, so its top left corner is (0, 3000), which is row 0 of
        // the picture. Subtracting that corner's window position turns window pixels into picture
        // pixels: with the corner at row -200, window row 20 comes from picture row 220.
        iw::FixedPoint origin = iw::MtxTransformPoint(m, 0, static_cast<iw::Fixed>(kDocumentSide * 65536));
        dc->bitBlt(target, gDocument->pictureDC.get(), {target.left - (origin.x >> 16), target.top - (origin.y >> 16)},
                   plat::SRCCOPY);
        return;
    }
    plat::Brush brush = plat::Brush::solid(plat::rgb(40, 90, 160));
    for (const iw::FixedRect& e : gDocument->elements) {
        // Skips only what lies wholly outside; an element that just touches the edge of the area
        // is still drawn.
        if (e.x1 < area.x0 || e.x0 > area.x1 || e.y1 < area.y0 || e.y0 > area.y1)
            continue;
        dc->fillRect(toPixels(e), brush);
    }
}

// Owns the application, the window and the document of one run. The document is a member, so it
// lives until the destructor's body has finished deleting the windows that draw it.
struct ScrollWindow {
    class App : public iw::MApp {};
    App* app = nullptr;
    iw::IWWindowAide* aide = nullptr;
    ScrollDocument document;

    explicit ScrollWindow(bool buffered) {
        static bool started = plat::init(0, nullptr);
        (void)started;
        iw::Runtime::Get().Reset();
        plat::testing::resetWindows();
        iw::InstallFrameworkStartUp();
        iw::StartUpModules();
        app = new App();
        app->CreateFrameWindow(iw::MApp::kClassId, plat::SW_HIDE);
        app->SetNeedsIdle(true);
        plat::setPos(app->GetFrameWindow(), 0, {0, 0, 2000, 1200}, plat::SWP_NOZORDER);
        std::mt19937 random(7);
        // A corner is at most 2980 and a size at most 20, so every rectangle stays within the
        // 3000-point page.
        std::uniform_real_distribution<double> at(0, kDocumentSide - 20);
        std::uniform_real_distribution<double> size(2, 20);
        for (int i = 0; i < kScrolledElements; ++i) {
            double x = at(random), y = at(random);
            document.elements.push_back({iw::DoubleToFixed(x), iw::DoubleToFixed(y), iw::DoubleToFixed(x + size(random)),
                                         iw::DoubleToFixed(y + size(random))});
        }
        document.buffered = buffered;
        // Set before any window is created, so that a paint finds the document.
        gDocument = &document;
        aide = iw::NewIWWindowAide(0);
        aide->Show();
        plat::setPos(aide->GetHWND(), 0, {0, 0, 1920, 1080}, plat::SWP_NOZORDER);
        iw::FixedRect page{0, 0, iw::DoubleToFixed(kDocumentSide), iw::DoubleToFixed(kDocumentSide)};
        iw::MView* view = iw::NewMView(&page);
        view->SetDrawCallbackForTesting(DrawDocument);
        iw::IWScrollView* scroll = aide->GetScrollView();
        // The document view goes in first; the scroll bars are synchronised last, once the rulers
        // are shown and the origin is set.
        scroll->SetDocumentView(view);
        scroll->ShowRulers(true);
        scroll->GetClipView()->SetOrigin(0, 0);
        scroll->SyncScrollBars(scroll->GetClip());
        if (buffered) {
            // The picture of the whole document, drawn once.
            document.picture = plat::Bitmap::create(static_cast<int32_t>(kDocumentSide), static_cast<int32_t>(kDocumentSide), 32);
            document.pictureDC = plat::DC::onBitmap(document.picture);
            plat::Brush brush = plat::Brush::solid(plat::rgb(40, 90, 160));
            // Flips y, since row 0 of the picture is the document's top: an element from y 100 to
            // 110 fills rows 2890 to 2900. DrawDocument relies on this layout when it copies.
            for (const iw::FixedRect& e : document.elements)
                document.pictureDC->fillRect({e.x0 >> 16, int32_t(kDocumentSide) - (e.y1 >> 16), e.x1 >> 16,
                                              int32_t(kDocumentSide) - (e.y0 >> 16)},
                                             brush);
        }
        // Handles the events queued by the set-up, so they do not count in the first timed step.
        // The picture has to exist by now, because a buffered paint copies from it.
        Pump();
    }
    ~ScrollWindow() {
        // Cleared first, so a paint during the teardown returns early and draws nothing.
        gDocument = nullptr;
        iw::MList* list = iw::GetWindowList();
        // Deletes from the end and reads the count again each time. The loop ends only because
        // deleting a window also takes it off the list.
        while (list && list->Count() > 0)
            static_cast<iw::MWindow*>(list->At(list->Count() - 1))->Delete();
        if (plat::isWindow(app->GetFrameWindow()))
            plat::destroy(app->GetFrameWindow());
        app->Delete();
        plat::testing::resetWindows();
        iw::Runtime::Get().Reset();
    }
    // Removes and dispatches events until the queue is empty, including any that the handlers post
    // on the way.
    static void Pump() {
        plat::Event e;
        while (plat::peekEvent(e, 0, plat::Ev::Null, plat::Ev::Null, true))
            plat::dispatch(e);
    }
    // Sends one scroll-bar message and then drains the queue, so the paint it causes falls in the
    // same timed step. The code sits in the low 16 bits and the thumb position above it, so a
    // thumb of 1000 adds 1000 << 16.
    void Message(plat::Ev kind, uint32_t code, uint32_t thumb) {
        plat::send(aide->GetHWND(), kind, code, code | (uintptr_t{thumb} << 16), 0);
        Pump();
    }
};

void BM_LineScroll(benchmark::State& state) {
    ScrollWindow window(state.range(0) != 0);
    bool down = true;
    int steps = 0;
    for (auto _ : state) {
        window.Message(plat::Ev::VScroll, down ? plat::SB_LINEDOWN : plat::SB_LINEUP, 0);
        // Goes 40 lines down and then 40 up, so the view moves back and forth over one stretch and
        // does not run on toward the end of the document.
        if (++steps == 40) {
            steps = 0;
            down = !down;
        }
    }
}
BENCHMARK(BM_LineScroll)->Arg(0)->Arg(1)->ArgName("buffered")->Unit(benchmark::kMillisecond);

void BM_ThumbScroll(benchmark::State& state) {
    ScrollWindow window(state.range(0) != 0);
    uint32_t thumb = 1000;
    for (auto _ : state) {
        window.Message(plat::Ev::HScroll, plat::SB_THUMBTRACK, thumb);
        // The thumb steps from 1000 to 7000 by 250 and starts over: 25 positions, the step back to
        // 1000 being the one long jump.
        thumb = thumb >= 7000 ? 1000 : thumb + 250;
    }
}
BENCHMARK(BM_ThumbScroll)->Arg(0)->Arg(1)->ArgName("buffered")->Unit(benchmark::kMillisecond);

}  // namespace
