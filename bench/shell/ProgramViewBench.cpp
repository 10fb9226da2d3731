// The document window of the running program (offscreen) on a mixed
// document of 6,000 objects: 1,000 text blocks of 20 characters, 100 placed
// 400 x 300 PNG images and 4,900 filled and stroked paths (rectangles,
// stars, ellipses). Timed as a user meets them: the window's whole repaint
// at Fit Page in preview mode, one drag step of the whole selection with the
// pointer tool (the motion event, the feedback drawn, the old feedback
// erased, and every paint it leaves pending), and Select All with the
// repaint of its marks.
#include <benchmark/benchmark.h>

#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchProgram.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/DocPrinter.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MWindow.h"
#include "Win/Shell/DocWindowServices.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/IWWindow.h"
#include "fonts/KVXFont.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "tests/support/WindowPixels.h"

namespace program_view_bench {

namespace fs = std::filesystem;
using namespace iw;

constexpr Fixed Pt(double v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }

constexpr int kTextBlocks = 1000;
constexpr int kImages = 100;
constexpr int kPaths = 4900;
constexpr int kImageWidth = 400, kImageHeight = 300;
// Menu commands as the frame receives them.
constexpr uint32_t kCmdFitPage = 275, kCmdSelectAll = 310, kCmdDeselect = 532;

// A 400 x 300 RGB PNG of a seeded pattern, written by libpng.
bool WritePng(const fs::path& file) {
    std::vector<uint8_t> pixels(size_t(kImageWidth) * kImageHeight * 3);
    std::mt19937 random(5);
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kImageWidth + x) * 3];
            p[0] = uint8_t(x * 255 / kImageWidth);
            p[1] = uint8_t(y * 255 / kImageHeight);
            p[2] = uint8_t(random() & 0x3F) + 128;
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kImageWidth;
    image.height = kImageHeight;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

Color6* Ink(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    Color6* colour = NewColor6();
    colour->SetCMYK(c, m, y, k);
    Color6* shared = InternColor(colour);
    if (shared != colour) {
        colour->Retain();
        colour->Release();
    }
    return shared;
}

// The running application with one document window, 1,000 x 760 pixels,
// holding the mixed document at Fit Page in preview mode.
struct ProgramFixture : benchprogram::BenchProgram {
    GrafView* view = nullptr;
    plat::WindowId hwnd = 0;
    std::vector<Element*> paths;
    bool ok = false;

    ProgramFixture() : BenchProgram("program-view") {
        Start();
        ShowFrame();
        plat::setPos(frame, 0, {0, 0, 1100, 900}, plat::SWP_NOZORDER);
        NewDocument();
        MList* windows = doc ? doc->GetWindowList() : nullptr;
        auto* window = windows && windows->Count() > 0 ? ObjectCast<IWWindow>(windows->At(0)) : nullptr;
        if (!window)
            return;
        hwnd = window->GetWindowAide()->GetHWND();
        plat::setPos(hwnd, 0, {0, 0, 1000, 760}, plat::SWP_NOZORDER);
        view = static_cast<GrafView*>(GetWindowDocumentView(window));
        if (!view || !view->GetViewAide())
            return;
        // Placed images are linked: a saved document links its image beside it.
        const char* saveAs = std::getenv("IW_BENCH_SAVE_AS");
        const fs::path png = saveAs ? fs::path(saveAs).parent_path() / "photo.png" : scratch / "photo.png";
        if (!WritePng(png))
            return;
        Fill(png);
        // With IW_BENCH_SAVE_AS set, the document is also written there in
        // the native format, to be opened in the program.
        if (saveAs) {
            MList* writers = WritersFor(AppKey("DataTypeIPTC"));
            OPtr<IWFile> file = NewIWFile(saveAs, nullptr);
            if (writers && writers->Count() > 0 && file)
                WriteDocumentSafely(file.get(), ObjectCast<Writer>(writers->At(0)), AppKey("DataTypeIPTC"),
                                    DocumentHeaderOf(doc));
        }
        Command(kCmdFitPage);
        if (view->GetDrawMode() != kDrawPreview)
            view->SetDrawMode(kDrawPreview, false);
        PaintAll();
        ok = true;
    }

    // The page's area, where the objects are spread.
    FixedRect PageArea() const {
        MList* pages = doc->GetPageList();
        if (pages && pages->Count() > 0)
            return PageGetRect(pages->At(0));
        return FixedRect{0, 0, Pt(612), Pt(792)};
    }

    void Fill(const fs::path& png) {
        Layer* layer = doc->GetDefaultLayer();
        const FixedRect area = PageArea();
        const double w = FixedToDouble(area.x1 - area.x0), h = FixedToDouble(area.y1 - area.y0);
        const double x0 = FixedToDouble(area.x0), y0 = FixedToDouble(area.y0);
        std::mt19937 random(144);
        std::uniform_real_distribution<double> fx(0, w - 40), fy(0, h - 40), size(4, 36);
        OPtr<Color6> inks[] = {OPtr<Color6>(Ink(0, 40000, 65535, 0)), OPtr<Color6>(Ink(65535, 20000, 0, 0)),
                               OPtr<Color6>(Ink(0, 0, 0, 65535)), OPtr<Color6>(Ink(20000, 65535, 0, 0))};
        {
            CurrentDocContextScope scope(doc);
            for (int i = 0; i < kPaths; ++i) {
                const double x = x0 + fx(random), y = y0 + fy(random), s = size(random);
                OPtr<BasicFill> fill(MakeBasicFill(inks[i % 4].get()));
                OPtr<BasicLine> stroke(MakeBasicLine(inks[(i + 2) % 4].get(), Pt(1)));
                const FixedRect r{Pt(x), Pt(y), Pt(x + s), Pt(y + s * 0.7)};
                OPtr<Element> path;
                switch (i % 4) {
                case 0:
                    path = OPtr<Element>(NewRectPath(r));
                    break;
                case 1: {  // a five-pointed star
                    OPtr<Path> star(NewPath());
                    for (int k = 0; k < 10; ++k) {
                        const double a = M_PI * k / 5, radius = (k % 2 ? 0.4 : 1.0) * s / 2;
                        star->AppendPoint(
                            MakeCornerPoint(Pt(x + s / 2 + radius * std::sin(a)), Pt(y + s / 2 + radius * std::cos(a))));
                    }
                    star->SetClosed(true, true);
                    path = star;
                    break;
                }
                case 2:
                    path = OPtr<Element>(NewRectFigure(nullptr, nullptr, Pt(3), Pt(3), r, nullptr));
                    break;
                default:
                    path = OPtr<Element>(NewOval(nullptr, nullptr, r, nullptr));
                    break;
                }
                path->SetAttr(PropKey(Key::kFill), fill.get());
                path->SetAttr(PropKey(Key::kStroke), stroke.get());
                doc->InsertElement(path.get(), layer, kAppendIndex);
                paths.push_back(path.get());
            }
            OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, Pt(9)));
            for (int i = 0; i < kTextBlocks; ++i) {
                OPtr<VDict> tags(NewTagSet());
                PutTagObject(tags.get(), tag::kFont, font.get());
                std::u16string chars = u"Block ";
                chars += char16_t(u'0' + (i / 100) % 10);
                chars += char16_t(u'0' + (i / 10) % 10);
                chars += char16_t(u'0' + i % 10);
                chars += u" lorem ipsu";  // 20 characters
                OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
                const double x = x0 + fx(random), y = y0 + fy(random);
                OPtr<TextFormatter> block(NewTextColumn(layer, text.get(), FixedRect{Pt(x), Pt(y), Pt(x + 110), Pt(y + 14)}));
                doc->InsertElement(block.get(), layer, kAppendIndex);
            }
        }
        // The images are placed the way a dropped file is: at a point, at
        // their natural size, one command each.
        for (int i = 0; i < kImages; ++i) {
            const FixedPoint at{Pt(x0 + fx(random) * 0.6), Pt(y0 + fy(random) * 0.6)};
            DocumentViewPlaceFileAt(view, png.string(), at);
        }
        doc->SetSelection(nullptr, true);
        doc->NotifyChanges(true);
    }

    void Command(uint32_t id) {
        plat::send(frame, plat::Ev::Command, id, id, 0);
        Pump();
    }
    // Every event waiting (paints, posted notifications) dispatched, as the
    // main loop would before it waits again; timers that fire meanwhile run
    // too, but a step is bounded.
    void Pump() {
        plat::Event e;
        for (int i = 0; i < 500 && plat::peekEvent(e); ++i)
            plat::dispatch(e);
        plat::update(hwnd);
    }
    void PaintAll() {
        plat::invalidate(hwnd, static_cast<const plat::Rect*>(nullptr), false);
        Pump();
    }
    plat::Point PixelOf(FixedPoint p) const {
        FixedPoint device{};
        view->GetViewAide()->ConvertPointTo(nullptr, p.x, p.y, &device);
        const int32_t height = plat::clientRect(hwnd).height();
        return plat::Point{FixedRoundWhole(device.x) >> 16, height - (FixedRoundWhole(device.y) >> 16)};
    }
    // The pointer goes where the event says, as a real mouse's would: the
    // view asks the pointer's position to tell a drag out of the window.
    void Mouse(plat::Ev kind, plat::Point px) {
        plat::testing::setPointer(plat::toScreen(hwnd, px));
        const uint32_t keys = kind == plat::Ev::ButtonUp ? 0u : uint32_t{plat::MK_LBUTTON};
        plat::send(hwnd, kind, kind == plat::Ev::MouseMove ? 0u : uint32_t{plat::VK_LBUTTON}, keys,
                   plat::makeLparam(px.x, px.y));
    }
    // With IW_BENCH_DUMP_DIR set, the window's pixels as a binary PPM named
    // after the moment, to look at what the runs drew.
    void Dump(const char* name) const {
        const char* dir = std::getenv("IW_BENCH_DUMP_DIR");
        if (!dir)
            return;
        const fwtest::WindowPixels pixels = fwtest::SnapshotWindow(hwnd);
        std::FILE* out = std::fopen((fs::path(dir) / (std::string(name) + ".ppm")).c_str(), "wb");
        if (!out)
            return;
        std::fprintf(out, "P6 %d %d 255\n", pixels.width, pixels.height);
        for (uint32_t c : pixels.colours) {
            const uint8_t rgb[3] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
            std::fwrite(rgb, 1, 3, out);
        }
        std::fclose(out);
    }
    int32_t Selected() const { return doc->GetSelection() ? doc->GetSelection()->Count() : 0; }
};

ProgramFixture& Fixture() {
    static ProgramFixture fixture;
    return fixture;
}

void BM_ProgramFitPageRedraw(benchmark::State& state) {
    ProgramFixture& f = Fixture();
    if (!f.ok) {
        state.SkipWithError("the document window did not open");
        return;
    }
    f.Command(kCmdDeselect);
    for (auto _ : state)
        f.PaintAll();
    f.Dump("fit-page");
    state.counters["objects"] = kTextBlocks + kImages + kPaths;
}
BENCHMARK(BM_ProgramFitPageRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgramSelectAll(benchmark::State& state) {
    ProgramFixture& f = Fixture();
    if (!f.ok) {
        state.SkipWithError("the document window did not open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        f.Command(kCmdDeselect);
        state.ResumeTiming();
        f.Command(kCmdSelectAll);
    }
    f.Dump("select-all");
    state.counters["selected"] = f.Selected();
}
BENCHMARK(BM_ProgramSelectAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// One motion of a drag of everything with the pointer tool, pressed on a
// selected path; the drag is released and undone after the runs.
void BM_ProgramDragStep(benchmark::State& state) {
    ProgramFixture& f = Fixture();
    if (!f.ok) {
        state.SkipWithError("the document window did not open");
        return;
    }
    f.Command(kCmdSelectAll);
    // Each run presses another path, so that two runs never make a double
    // click.
    static size_t run = 0;
    Element* pressed = f.paths[(run++ * 97) % f.paths.size()];
    FixedRect box{};
    pressed->GetBBox(0, &box);
    const plat::Point press = f.PixelOf(FixedPoint{box.x0 / 2 + box.x1 / 2, box.y0 / 2 + box.y1 / 2});
    f.Mouse(plat::Ev::ButtonDown, press);
    // Past the dead zone first.
    f.Mouse(plat::Ev::MouseMove, plat::Point{press.x + 8, press.y + 6});
    f.Pump();
    // The class of the tool tracking the drag (the mover, 104).
    Object* tracker = f.view->GetTrackingTool();
    state.counters["tracker"] = tracker ? tracker->GetClassId() : 0;
    int step = 0;
    for (auto _ : state) {
        ++step;
        const int dx = 10 + (step % 40) * 3, dy = 8 + (step % 40) * 2;
        f.Mouse(plat::Ev::MouseMove, plat::Point{press.x + dx, press.y + dy});
        f.Pump();
    }
    f.Dump("drag-step");
    f.Mouse(plat::Ev::ButtonUp, plat::Point{press.x + 20, press.y + 12});
    f.Pump();
    state.counters["selected"] = f.Selected();
    // The release moved everything (the path's new box): undone, so that
    // the document stays as the other rows found it.
    FixedRect after{};
    pressed->GetBBox(0, &after);
    const bool moved = after.x0 != box.x0 || after.y0 != box.y0;
    state.counters["moved"] = moved;
    // The undo of that move, its redo and the undo again, each with the
    // paints it leaves pending (milliseconds, one of each per call).
    if (moved) {
        const auto t0 = std::chrono::steady_clock::now();
        f.doc->UndoCommand();
        f.Pump();
        const auto t1 = std::chrono::steady_clock::now();
        f.doc->RedoCommand();
        f.Pump();
        const auto t2 = std::chrono::steady_clock::now();
        f.doc->UndoCommand();
        const auto t3 = std::chrono::steady_clock::now();
        state.counters["undo_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
        state.counters["redo_ms"] = std::chrono::duration<double, std::milli>(t2 - t1).count();
        state.counters["undo2_ms"] = std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    f.Pump();
}
BENCHMARK(BM_ProgramDragStep)->Unit(benchmark::kMillisecond)->UseRealTime();


}  // namespace program_view_bench
