// Painting composed lines on a 1600 x 1000 bitmap through the drawing port
// (DejaVu Sans, 10 points): a block of 2,000 words in paragraphs of ten
// lines at 100 % and at 800 %, the repaint of one line after a typed
// character in that block, and the highlight of a 10,000-character
// selection over its lines.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "platform/gfx.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace {

// The three benchmarks share a Block, which builds a bitmap, a drawing context on it, a canvas on
// that and the text, and makes the canvas the current one of the port. Drawing goes through this
// global port, so a benchmark has to set the port's matrix after building its Block and before it
// paints. Lines are cut by counting 60 characters, not by fitting, so the time holds no line
// breaking.
constexpr int kWidth = 1600, kHeight = 1000;
constexpr int kLineChars = 60;
constexpr int kLinesPerParagraph = 10;

// Only one may live at a time, since construction and destruction both reset the Runtime and the
// port that all drawing shares.
struct Block {
    std::vector<iw::OPtr<iw::Paragraph>> paragraphs;
    plat::Bitmap bitmap;
    std::unique_ptr<plat::DC> dc;
    iw::OPtr<iw::MCanvas> canvas;
    int words = 0;

    Block() {
        iw::Runtime::Get().Reset();
        iw::PortInit();
        bitmap = plat::Bitmap::create(kWidth, kHeight, 32);
        dc = plat::DC::onBitmap(bitmap);
        iw::CanvasContext context;
        // The canvas works through this plain pointer, so the DC has to outlive it.
        context.dc = dc.get();
        canvas = iw::NewMCanvasForContext(&context);
        iw::PortPush();
        iw::PortSetCanvas(canvas.get());
        std::mt19937 rng(2000);
        // Counts words over all paragraphs but stops only between them, so the total can pass
        // 2,000; the label of the paint benchmark shows the real number.
        while (words < 2000) {
            std::u16string text;
            // Whole words of 2 to 10 characters, space included, are added, so a paragraph ends up
            // with 600 to 609 characters.
            while (text.size() < static_cast<size_t>(kLineChars * kLinesPerParagraph)) {
                const size_t n = 1 + rng() % 9;
                for (size_t k = 0; k < n; ++k)
                    text += static_cast<char16_t>(u'a' + rng() % 26);
                text += u' ';
                ++words;
            }
            iw::OPtr<iw::VDict> t(iw::NewTagSet());
            iw::OPtr<iw::KVXFont> f(iw::NewKVXFont(iw::MNameIntern("DejaVu Sans"), 0, 10 * iw::kFixedOne));
            iw::PutTagObject(t.get(), iw::tag::kFont, f.get());
            paragraphs.emplace_back(
                iw::NewParagraphFromChars(t.get(), text.data(), static_cast<int32_t>(text.size())));
        }
    }
    // Takes things down in the reverse order of building: text first, then the port that uses the
    // canvas, then the canvas, then the DC it draws on. The bitmap goes last, as a member.
    ~Block() {
        paragraphs.clear();
        iw::PortShutdown();
        canvas.reset();
        dc.reset();
        iw::Runtime::Get().Reset();
    }
    // Every line of every paragraph, 12 points apart, through a zoom.
    void PaintAll(iw::Fixed zoom) {
        iw::FixedMatrix m;
        // Turns the y axis over, as positions grow upward and bitmap rows downward. At 100 % a
        // baseline at 990 lands on row 10; at 800 % it lands at 1,000 - 7,920, far outside the
        // bitmap, while the lowest one, at 42, lands on row 664.
        iw::MtxSetValues(m, zoom, 0, 0, -zoom, 0, kHeight * iw::kFixedOne);
        iw::PortSetMatrix(m);
        iw::DrawInfo info;
        int line = 0;
        for (auto& p : paragraphs)
            for (int32_t start = 0; start < p->Length(); start += kLineChars, ++line) {
                // The last line takes what is left: in a paragraph of 605 characters the eleventh
                // line starts at 600 and has 5. Vertical positions repeat after 80 lines, from 990
                // down to 42, so later lines paint over earlier ones.
                const int16_t count = static_cast<int16_t>(std::min(kLineChars, p->Length() - start));
                iw::Fixed natural = 0;
                p->RenderLine(static_cast<int16_t>(start), count, iw::kIdentityMatrix, 10 * iw::kFixedOne,
                              (990 - 12 * (line % 80)) * iw::kFixedOne, 400 * iw::kFixedOne, nullptr, info,
                              &natural, 0, 0, 0, nullptr);
            }
    }
};

void BM_PaintBlock(benchmark::State& state) {
    Block block;
    // Multiplying before dividing keeps percentages such as 150, which would otherwise be cut to
    // 1.
    const iw::Fixed zoom = static_cast<iw::Fixed>(state.range(0)) * iw::kFixedOne / 100;
    for (auto _ : state)
        block.PaintAll(zoom);
    state.SetLabel(std::to_string(block.words) + " words");
}
BENCHMARK(BM_PaintBlock)->Arg(100)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_RedrawTypedLine(benchmark::State& state) {
    Block block;
    iw::FixedMatrix m;
    iw::MtxSetValues(m, iw::kFixedOne, 0, 0, -iw::kFixedOne, 0, kHeight * iw::kFixedOne);
    iw::PortSetMatrix(m);
    iw::DrawInfo info;
    // Any paragraph has at least 600 characters, so the fifth line, characters 240 to 299, is a
    // full one.
    iw::Paragraph* p = block.paragraphs[block.paragraphs.size() / 2].get();
    iw::LineDesc line;
    line.x = 10 * iw::kFixedOne;
    line.y = 500 * iw::kFixedOne;
    line.width = 400 * iw::kFixedOne;
    line.count = kLineChars;
    line.boxLeft = line.x;
    line.boxRight = line.x + line.width;
    // The box reaches from 3 points below the baseline at 500 to 11 above it.
    line.boxBottom = 497 * iw::kFixedOne;
    line.boxTop = 511 * iw::kFixedOne;
    for (auto _ : state)
        p->RedrawLine(static_cast<int16_t>(4 * kLineChars), kLineChars, iw::kIdentityMatrix, line.x, line.y,
                      line.width, nullptr, info, &line, true, 0, 0, 0);
}
BENCHMARK(BM_RedrawTypedLine)->Unit(benchmark::kMicrosecond);

void BM_HighlightSelection(benchmark::State& state) {
    Block block;
    iw::FixedMatrix m;
    iw::MtxSetValues(m, iw::kFixedOne, 0, 0, -iw::kFixedOne, 0, kHeight * iw::kFixedOne);
    iw::PortSetMatrix(m);
    iw::PortSetPenMode(1);
    for (auto _ : state) {
        // Counts down by whole lines. With 10 characters left a full line of 60 is still
        // highlighted and the count goes to -50, hence the tests against zero or less.
        int32_t left = 10000;
        int line = 0;
        for (auto& p : block.paragraphs) {
            for (int32_t start = 0; start < p->Length() && left > 0; start += kLineChars, ++line) {
                iw::LineDesc d;
                d.x = 10 * iw::kFixedOne;
                d.y = (990 - 12 * (line % 80)) * iw::kFixedOne;
                d.width = 400 * iw::kFixedOne;
                d.count = static_cast<int16_t>(std::min(kLineChars, p->Length() - start));
                p->HiliteLineRange(d, start, 0, d.count, nullptr, 0, false);
                left -= d.count;
            }
            // The test in the inner loop ends only the current paragraph; this one ends the walk
            // over the rest.
            if (left <= 0)
                break;
        }
    }
}
BENCHMARK(BM_HighlightSelection)->Unit(benchmark::kMillisecond);

}  // namespace
