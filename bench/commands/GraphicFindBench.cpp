// Graphic find and replace over large documents: a find by fill colour over
// 100,000 rectangles (a fifth of them red: a selection holds at most 32,000
// elements), the colour change of red to
// blue on 20,000 elements half of which use a 50 % tint of red (the change
// built, run and pushed, then undone), and the shape search for a square
// among 10,000 paths: squares and rectangles of any size and turn,
// triangles and hexagons.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "Core/Command/GraphicFind.h"
#include "Core/Command/GraphicFindCriteria.h"
#include "Core/Command/GraphicReplace.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropertyNames.h"

namespace iw::graphicfind_bench {
namespace {

// Times searches and a colour change over generated documents. The helpers put shapes straight
// into layers chosen by LayerFor, and the benchmarks give them known fills or outlines, so the
// share of matching elements is fixed by the index pattern. A find can repeat on the document as
// it stands, while the colour change is undone in every pass. Colours and the search pattern are
// made before the loop and held until it ends.
constexpr Fixed kPoint = 65536;

OPtr<Color6> Shared(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    OPtr<Color6> color(NewColor6());
    color->SetCMYK(c, m, y, k);
    // The result of InternColor is what callers use both in the fills and as the colour to search
    // for, so both sides refer to the same object.
    return OPtr<Color6>(InternColor(color.get()));
}

void Fill(Element* e, Object* color) {
    // Every element gets a fill object of its own, even where the colour is shared.
    OPtr<BasicFill> fill(MakeBasicFill(color));
    e->SetAttr(PropKey(Key::kFill), fill.get());
}

// A layer holds at most 32,767 elements: every 25,000 go on a new one.
Element* LayerFor(DocMan* doc, int32_t i) {
    constexpr int32_t kPerLayer = 25000;
    // Indices must come in rising order, once each, because a new layer is made exactly when i
    // reaches a multiple of 25,000. Indices up to 24,999 use the default layer, 25,000 adds a
    // second one, and 25,001 to 49,999 find it as the last in the list. For 100,000 elements this
    // makes four layers in use.
    if (i < kPerLayer)
        return doc->GetDefaultLayer();
    MList* layers = doc->AccessBlock()->GetLayers();
    auto* last = ObjectCast<Element>(layers->At(layers->Count() - 1));
    if (i % kPerLayer == 0) {
        OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, nullptr));
        doc->InsertElement(layer.get(), nullptr, kAppendIndex);
        // The pointer stays valid after the local OPtr ends because the document now holds the
        // layer.
        last = layer.get();
    }
    return last;
}

Path* AddRect(DocMan* doc, int32_t i, Fixed side) {
    OPtr<Path> p;
    {
        CurrentDocContextScope scope(doc);
        // The grid has 300 columns, 20 points apart. Index 99,999 falls in row 333, so y is 6,660
        // * 65,536 = 436,469,760, well inside a signed 32-bit value; a much larger count would
        // need this checked again.
        const Fixed x = (i % 300) * 20 * kPoint, y = (i / 300) * 20 * kPoint;
        p = NewRectPath(FixedRect{x, y, x + side, y + side});
    }
    // Straight into the layer: the document's change list (for views
    // there are none of) would grow past its limit.
    LayerFor(doc, i)->InsertElem(p.get(), kAppendIndex);
    // The layer keeps the path alive once p is released, so the caller gets a borrowed pointer.
    return p.get();
}

FindScope WholeDocument(DocMan* doc) { return FindScope{nullptr, doc, kFindScopeDocument, kFindSelectReplace}; }

void BM_FindByFillColour(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        const auto count = static_cast<int32_t>(state.range(0));
        auto doc = std::make_unique<DocMan>();
        OPtr<Color6> red = Shared(0, 65535, 65535, 0), blue = Shared(65535, 65535, 0, 0),
                     green = Shared(65535, 0, 65535, 0);
        // Red takes one slot in five, so 100,000 rectangles hold 20,000 red ones, under the
        // selection limit of 32,000. Changing the slots or the count has to respect that limit.
        Color6* colours[] = {red.get(), blue.get(), green.get(), blue.get(), green.get()};
        for (int32_t i = 0; i < count; ++i)
            Fill(AddRect(doc.get(), i, 10 * kPoint), colours[i % 5]);
        int32_t found = 0;
        for (auto _ : state)
            found = FindColor(WholeDocument(doc.get()), red.get(), kFindFillBit, true);
        state.counters["found"] = found;
        state.SetItemsProcessed(state.iterations() * count);
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_FindByFillColour)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReplaceColourWithTints(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        const auto count = static_cast<int32_t>(state.range(0));
        auto doc = std::make_unique<DocMan>();
        OPtr<Color6> red = Shared(0, 65535, 65535, 0), blue = Shared(65535, 65535, 0, 0);
        OPtr<TintColor6> tint(NewTintColor6());
        // The tint is built on red itself, and 32,768 of 65,535 is about half strength.
        tint->Init(red.get(), 32768);
        // Both base colours and the tint go into the document's colour list before any element
        // uses them.
        MList* list = doc->AccessBlock()->GetColorList();
        for (Color6* c : {static_cast<Color6*>(red.get()), static_cast<Color6*>(blue.get()),
                          static_cast<Color6*>(tint.get())})
            list->Append(c);
        for (int32_t i = 0; i < count; ++i)
            Fill(AddRect(doc.get(), i, 10 * kPoint), i % 2 ? static_cast<Color6*>(tint.get()) : red.get());
        int32_t changed = 0;
        for (auto _ : state) {
            changed = ChangeColor(WholeDocument(doc.get()), red.get(), blue.get(), kFindFillBit, true);
            // Without the undo, the second pass would start from a document whose red has already
            // been changed to blue.
            doc->UndoCommand();
        }
        state.counters["changed"] = changed;
        state.SetItemsProcessed(state.iterations() * count);
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_ReplaceColourWithTints)->Arg(20000)->Unit(benchmark::kMillisecond);

// A closed path through the points of a regular polygon.
Path* AddPolygon(DocMan* doc, int32_t i, int32_t corners) {
    Path* made = nullptr;
    {
        CurrentDocContextScope scope(doc);
        made = NewObjectWith<Path>([&](Path& p) {
            p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
            // Cells are 30 points wide with the centre at 15. A radius of 10 keeps the shape
            // between 5 and 25 in its cell, however it is turned.
            const double cx = (i % 100) * 30.0 + 15, cy = (i / 100) * 30.0 + 15;
            for (int32_t k = 0; k < corners; ++k) {
                // The corners are spread evenly round the circle and the whole shape is turned by
                // 0.1 radian per index. For i = 1 with 4 corners the centre is (45, 15) and the
                // first corner is near (54.95, 16.00). The conversion to Fixed drops the remaining
                // fraction, so sides agree only to within tiny rounding differences.
                const double a = 2 * M_PI * k / corners + i * 0.1;
                p.AppendPoint(MakeCornerPoint(Fixed((cx + 10 * std::cos(a)) * kPoint),
                                              Fixed((cy + 10 * std::sin(a)) * kPoint)));
            }
            p.SetClosed(true, true);
        });
    }
    // The OPtr takes over the new path and lets go at the end of the function; by then the layer
    // holds it, so the returned pointer is borrowed.
    OPtr<Path> hold(made);
    LayerFor(doc, i)->InsertElem(made, kAppendIndex);
    return made;
}

void BM_FindGraphicByShape(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        const auto count = static_cast<int32_t>(state.range(0));
        auto doc = std::make_unique<DocMan>();
        for (int32_t i = 0; i < count; ++i) {
            // Cases 0 and 1 both produce squares, so half of the paths are squares; the other half
            // are triangles and hexagons.
            switch (i % 4) {
                case 0: {
                    // Sides run from 5 to 21 points. For i = 92 the side is 5 + 92 % 17 = 12 and
                    // the rotation value is 92 % 90 = 2.
                    Path* p = AddRect(doc.get(), i, (5 + i % 17) * kPoint);
                    TransformRecord turn;
                    // The matrix is a rotation without any translation, so it turns the square
                    // about the origin and moves it off its grid place too.
                    MtxSetRotate(turn.matrix, (i % 90) * kPoint);
                    p->Transform(turn, kPartWhole, 0);
                    break;
                }
                case 1:
                    AddPolygon(doc.get(), i, 4);
                    break;
                case 2:
                    AddPolygon(doc.get(), i, 3);
                    break;
                default:
                    AddPolygon(doc.get(), i, 6);
                    break;
            }
        }
        OPtr<Path> pattern;
        {
            // The pattern is made with no current document, as it is compared with the document's
            // paths and never inserted.
            CurrentDocContextScope scope(nullptr);
            pattern = NewRectPath(FixedRect{0, 0, 10 * kPoint, 10 * kPoint});
        }
        int32_t found = 0;
        for (auto _ : state)
            found = FindGraphic(WholeDocument(doc.get()), pattern.get(), kShapeOutline);
        state.counters["found"] = found;
        state.SetItemsProcessed(state.iterations() * count);
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_FindGraphicByShape)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw::graphicfind_bench
