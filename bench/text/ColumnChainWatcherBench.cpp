// Text columns in numbers: a copyfit search along a chain of 10 linked
// blocks, and the run-around watcher's work after one of 500 run-around
// objects moves in a document of 5,000 elements.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/VMpObj.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/composition/TextColumn.h"
#include "text/composition/RunArndWatcher.h"

namespace iw::column_chain_watcher_bench {
namespace {

// Both benchmarks build their objects once, outside the timed loop, and time only the work
// repeated on them. The chain benchmark passes a text position from block to block through tags:
// the end character stored on one block becomes the first character of the next, so the blocks
// have to be recomposed front to back. The watcher benchmark fills a document, has it updated,
// fetches the watcher from the document's values and then calls it directly around each move of
// one path. Both begin by resetting the shared Runtime, so neither starts from what an earlier
// benchmark left there.
constexpr Fixed kPt = kFixedOne;

// The size is in Fixed units, so ten points are passed as 10 * kPt; a bare 10 would be a tiny
// fraction of a point.
OPtr<VDict> Tags(Fixed size) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, size));
    PutTagObject(tags.get(), tag::kFont, font.get());
    PutTagInt(tags.get(), tag::kAlignment, 0);
    return tags;
}

// Both pieces are six characters long and the window 494 to 499 is six wide, so one return falls
// in each run of 500. The first paragraph grows to 498, gets "ends.\r" and closes at 504.
// Story(400) stays below the window and is a single paragraph without a return.
std::u16string Story(size_t n) {
    std::u16string chars;
    while (chars.size() < n)
        chars += chars.size() % 500 < 494 ? u"chain " : u"ends.\r";
    // The last piece can overshoot: for 400 the loop stops at 402, and the cut brings it back to
    // exactly n.
    chars.resize(n);
    return chars;
}

void BM_CopyfitSearchOnA10BlockChain(benchmark::State& state) {
    Runtime::Get().Reset();
    OPtr<VDict> tags = Tags(10 * kPt);
    const std::u16string chars = Story(12000);
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    std::vector<OPtr<TextColumn>> chain;
    for (int i = 0; i < 10; ++i) {
        // Blocks stand side by side, 200 points apart: block 0 at 0, block 9 at 1,800.
        chain.emplace_back(NewTextColumn(nullptr, text.get(), 200 * kPt, 180 * kPt, 0, 1, i * 200 * kPt, 300 * kPt));
        // Here kPt serves as the number one in Fixed, so the search bounds are 0.25 and 4.
        PutTagFixed(chain.back().get(), tag::kCopyfitMin, kPt / 4);
        PutTagFixed(chain.back().get(), tag::kCopyfitMax, 4 * kPt);
    }
    // Starting at 1 links nine neighbouring pairs in both directions and leaves the first block
    // without a previous one and the last without a next one.
    for (size_t i = 1; i < chain.size(); ++i) {
        PutTagObject(chain[i - 1].get(), tag::kNextBlock, chain[i].get());
        PutTagObject(chain[i].get(), tag::kPrevBlock, chain[i - 1].get());
    }
    for (auto _ : state) {
        // Front to back, each block from where the one before it ended.
        for (size_t i = 0; i < chain.size(); ++i) {
            // Block 0 keeps its own start. If it ends at character 700, block 1 starts at 700,
            // which holds only because block 0 was recomposed earlier in this same pass.
            if (i > 0)
                PutTagInt(chain[i].get(), tag::kFirstChar, GetTagInt(chain[i - 1].get(), tag::kEndChar));
            // Set again in every pass, so that each timed recompose is asked for a search and not
            // just the first one.
            PutTagBool(chain[i].get(), tag::kCopyfitPending, true);
            chain[i]->Recompose(-1, 0);
        }
        benchmark::DoNotOptimize(GetTagInt(chain.back().get(), tag::kEndChar));
    }
    // Neighbours refer to each other both ways, so the links are cut while all ten blocks still
    // exist.
    for (size_t i = 1; i < chain.size(); ++i) {
        PutTagObject(chain[i - 1].get(), tag::kNextBlock, nullptr);
        PutTagObject(chain[i].get(), tag::kPrevBlock, nullptr);
    }
    // Without this the vector would let go of the blocks at the end of the function, after the
    // Reset below.
    chain.clear();
    Runtime::Get().Reset();
}
BENCHMARK(BM_CopyfitSearchOnA10BlockChain)->Unit(benchmark::kMillisecond);

// 4,450 plain rectangles, 500 run-around rectangles and 50 text columns
// spread over a 2,000-point square; one run-around object moves 100 points
// right and back, withdrawn before and entered after each move as the
// transform command's bracket has the watcher do.
void BM_WatcherAfterMovingOneOf500(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        // The inner block ends the life of the document and the tags before the last Reset runs.
        DocMan doc;
        Element* layer = doc.GetDefaultLayer();
        std::mt19937 rng(5);
        // A 30-point rectangle placed at 1,960 ends at 1,990, still inside the square.
        std::uniform_int_distribution<int> at(0, 1960);
        OPtr<VDict> tags = Tags(10 * kPt);
        const std::u16string chars = Story(400);
        // Plain pointers that own nothing: they stay usable only while the document keeps the
        // inserted paths.
        std::vector<Path*> runaround;
        for (int i = 0; i < 5000; ++i) {
            const int x = at(rng), y = at(rng);
            // Takes i = 0, 100 up to 4,900, which makes the 50 columns. The test for run-around
            // objects below wants a remainder of 5 by ten, so the two never meet.
            if (i % 100 == 0) {
                OPtr<TextColumn> column;
                {
                    CurrentDocContextScope scope(&doc);
                    OPtr<TString> text(
                        NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
                    column = NewTextColumn(nullptr, text.get(), 150 * kPt, 150 * kPt, 0, 1, x * kPt, (y + 150) * kPt);
                }
                doc.InsertElement(column.get(), layer, kAppendIndex);
                continue;
            }
            OPtr<Path> p;
            {
                CurrentDocContextScope scope(&doc);
                p = NewRectPath(FixedRect{x * kPt, y * kPt, (x + 30) * kPt, (y + 30) * kPt});
                if (i % 10 == 5) {
                    OPtr<VMpObj> record(NewObject<VMpObj>());
                    for (TagId id : {6972, 6980, 6988, 6964})
                        PutTagFixed(record.get(), id, 6 * kPt);
                    PutTagObject(p.get(), tag::kRunaround, record.get());
                }
            }
            doc.InsertElement(p.get(), layer, kAppendIndex);
            // Asks the path itself, so the list holds exactly those that carry the record.
            if (HasTag(p.get(), tag::kRunaround))
                runaround.push_back(p.get());
        }
        doc.UpdateAfterChange(false, false);
        auto* watchers = ObjectCast<MList>(doc.GetValue("Watchers"));
        auto* watcher = watchers && watchers->Count() > 0 ? ObjectCast<RunArndWatcher>(watchers->At(0)) : nullptr;
        // Covers a missing or empty list as well as a cast that yields null, since the loop below
        // uses the watcher unchecked.
        if (!watcher) {
            state.SkipWithError("no run-around watcher");
            return;
        }
        // Of 500 entries this is index 250, the path made at i = 2,505.
        Path* mover = runaround[runaround.size() / 2];
        Fixed step = 100 * kPt;
        for (auto _ : state) {
            // What the transform command's bracket makes the watcher do for
            // the object: withdrawn where it was, entered where it is.
            watcher->RemoveFromWrapLists(mover, true);
            TransformRecord r;
            MtxSetTranslate(r.matrix, step, 0);
            mover->Transform(r, -1, 0);
            watcher->AddToWrapLists(mover, true);
            // Turning the sign round keeps the path within 100 points of its start, however many
            // iterations the library chooses to run.
            step = -step;
        }
        state.counters["run-around objects"] = static_cast<double>(runaround.size());
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_WatcherAfterMovingOneOf500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw::column_chain_watcher_bench
