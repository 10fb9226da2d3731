// The text operations of the callback table: one command of 10,000
// IWITextSetCharAttrs calls on alternating ranges of a 30,000-character
// story (every other one bold at 14 points, the others plain at 10, so each
// call splits or joins runs), and IWIFindFont for 1,000 seeded requests
// (installed families in their four styles, PostScript names, and names no
// face answers to); and the character-group walk over a story of 50,000
// characters in linked columns, against the PostScript writer's own run
// enumeration of the same blocks (the peer).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Mutant/sdk/PexTextRecords.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextFormatter.h"
#include "text/lines/LineRuns.h"
#include "text/content/TextTags.h"

namespace iw::textcallbackbench {

// A story holds at most 32,000 positions.
constexpr int32_t kStoryChars = 30000;

// A running component host (built-in plug-ins only) and its callback
// interfaces, for the length of one benchmark.
struct Host {
    // The runtime is reset and the drawing port started before the host, and the destructor undoes
    // this in reverse. A benchmark declares its Host first, so the documents and text it makes
    // afterwards are destroyed before the host stops.
    Host() {
        Runtime::Get().Reset();
        PortInit();
        root = std::filesystem::temp_directory_path() / ("iw_textcbbench_" + std::to_string(::getpid()));
        // A folder left by an earlier process that had the same id is cleared first, so the
        // plug-in folder starts empty.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "plugins");
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return std::string(); };
        hooks.addMenuItem = [](const char*, const char*, ::IPexDictionary*, bool, ModletItemRecord*) {};
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        cb = GetHostIwCallbackObject();
        void* made = nullptr;
        if (cb && cb->vtbl->QueryInterface(cb, &PexIID_IPexIw60Callback, &made) == 0)
            iw60 = static_cast<::IPexIw60Callback*>(made);
    }
    ~Host() {
        CbkEndPluginCall();
        // The interface obtained in the constructor carries a reference, which is given back while
        // the host is still running.
        if (iw60)
            iw60->vtbl->Release(iw60);
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        PortShutdown();
        Runtime::Get().Reset();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    ::IPexIwCallback* cb = nullptr;
    ::IPexIw60Callback* iw60 = nullptr;
};

// Words of 2 to 9 letters with a paragraph break every 500 characters or so.
std::u16string StoryChars() {
    // The fixed seed makes the text the same on each call, so benchmarks that build it separately
    // work on equal stories.
    std::mt19937 rng(159);
    std::u16string s;
    while (static_cast<int32_t>(s.size()) < kStoryChars - 1) {
        const int n = 2 + static_cast<int>(rng() % 8);
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char16_t>(u'a' + rng() % 26));
        // One word in 80 on average ends a paragraph. Words average 5.5 letters and a separator,
        // which makes about 520 characters to a paragraph.
        s.push_back(rng() % 80 == 0 ? u'\r' : u' ');
    }
    // The loop stops at or just past the target, so this only cuts the last word short and never
    // pads the story with zero characters. The result is 29,999 characters, one below the
    // constant.
    s.resize(kStoryChars - 1);
    return s;
}

void BM_SetCharAttrsAlternatingRanges(benchmark::State& state) {
    Host host;
    auto doc = std::make_unique<DocMan>();
    SetCurrentDocMan(doc.get());
    Layer* layer = doc->GetDefaultLayer();
    const std::u16string chars = StoryChars();
    OPtr<VDict> tags(NewTagSet());
    // Sizes are fixed point with 16 fraction bits, so 12 points is 12 << 16.
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, 12 << 16));
    PutTagObject(tags.get(), tag::kFont, font.get());
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextFormatter> block;
    {
        // The document context is needed only while the column is made, so the scope ends before
        // the block is inserted.
        CurrentDocContextScope scope(doc.get());
        block = NewTextColumn(layer, text.get(), FixedRect{0, 0, 600 << 16, 800 << 16});
    }
    doc->InsertElement(block.get(), layer, kAppendIndex);
    ::IPexIwCallback* cb = host.cb;
    TextCharAttrs bold, plain;
    for (TextCharAttrs* a : {&bold, &plain}) {
        std::memset(a, 0, sizeof *a);
        cb->vtbl->IWIInitCharAttrs(cb, a);
        // Clears the run of flags from setFill to usePsName, so that only the two set below take
        // effect. The length is a count of elements used as a count of bytes, so it relies on
        // these flags being one byte each and lying together in the record.
        std::memset(&a->setFill, 0, size_t(&a->usePsName - &a->setFill) + 1);
        a->setStyle = 1;
        a->setPointSize = 1;
    }
    bold.styleIndex = 1, bold.pointSize = 14 << 16;
    plain.styleIndex = 0, plain.pointSize = 10 << 16;
    int64_t applied = 0;
    for (auto _ : state) {
        // The handle is fetched inside the loop because each pass ends the plug-in call it was
        // obtained in.
        const ::ElemHandle h = reinterpret_cast<::ElemHandle>(GetElemHandle(block.get(), true));
        cb->vtbl->IWIBeginCommand(cb, "Style");
        // Ranges of 3 to 12 characters stepping 5 at a time through the story.
        for (int i = 0; i < 10000; ++i) {
            // Positions wrap at 29,980, so call 5,996 starts again at 0. The highest position is
            // 29,975, and with the longest count of 12 the range ends at 29,987, still inside the
            // story.
            const int32_t position = (i * 5) % (kStoryChars - 20);
            // Counts run from 3 to 12, often longer than the step of 5, so neighbouring ranges
            // overlap. Call 1 covers 5 to 14 in plain, then call 2 covers 10 to 16 in bold and
            // takes over part of it.
            const int32_t count = 3 + (i * 7) % 10;
            applied += cb->vtbl->IWITextSetCharAttrs(cb, h, position, count, (i & 1) ? &plain : &bold);
        }
        cb->vtbl->IWIEndCommand(cb);
        CbkEndPluginCall();
        // The undo is left out of the time. It takes the story back to its single style, so a
        // later pass does not start from runs that are already split.
        state.PauseTiming();
        doc->UndoCommand();
        state.ResumeTiming();
    }
    // Each call is expected to return 1, so the sum must be 10,000 for each pass; anything else
    // marks the result as invalid.
    if (applied != int64_t(state.iterations()) * 10000)
        state.SkipWithError("a range was not set");
    // The block is let go before its document, and the current-document pointer is cleared before
    // the document it names is deleted.
    block.reset();
    SetCurrentDocMan(nullptr);
    doc.reset();
}
BENCHMARK(BM_SetCharAttrsAlternatingRanges)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindFontThousandNames(benchmark::State& state) {
    Host host;
    auto doc = std::make_unique<DocMan>();
    SetCurrentDocMan(doc.get());
    const char* families[] = {"Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans",
                              "DejaVu Serif", "DejaVu Sans Mono"};
    const char* psNames[] = {"LiberationSans-Bold", "LiberationSerif-Italic", "LiberationMono",
                             "DejaVuSans-Oblique"};
    std::mt19937 rng(1000);
    std::vector<PexFontRequest> requests(1000);
    for (int i = 0; i < 1000; ++i) {
        PexFontRequest& r = requests[i];
        // Zeroing the record leaves byPsName at 0 for the requests by family and the style at 0
        // wherever none is drawn.
        std::memset(&r, 0, sizeof r);
        // Picks 0 to 5 ask for a family, 6 to 8 for a PostScript name and 9 for a missing face, so
        // the mix is about 60, 30 and 10 per cent.
        const unsigned pick = rng() % 10;
        if (pick < 6) {
            std::strncpy(r.familyName, families[rng() % 6], 255);
            r.style = static_cast<int16_t>(rng() % 4);
        } else if (pick < 9) {
            r.byPsName = 1;
            std::strncpy(r.psName, psNames[rng() % 4], 255);
        } else {
            std::strncpy(r.familyName, ("No Such Face " + std::to_string(rng() % 100000)).c_str(), 255);
        }
    }
    int64_t found = 0;
    for (auto _ : state) {
        // Sizes cycle through 8 to 27 points, so request 25 asks for 13. The comparison adds 1 for
        // each font returned, which makes the counter at most 1,000 for a pass.
        for (int i = 0; i < 1000; ++i)
            found += host.iw60->vtbl->IWIFindFont(host.iw60, &requests[i], (8 + i % 20) << 16) != nullptr;
        // The fonts are kept till the plug-in call ends.
        CbkEndPluginCall();
    }
    state.counters["fonts"] = double(found) / double(state.iterations());
    SetCurrentDocMan(nullptr);
    doc.reset();
}
BENCHMARK(BM_FindFontThousandNames)->Unit(benchmark::kMillisecond);

// A story of 50,000 characters: more than one text holds, so two texts of
// 25,000 in two blocks each, composed.
struct WalkStory {
    std::unique_ptr<DocMan> doc;
    std::vector<OPtr<TextFormatter>> blocks;
    int64_t characters = 0;
    WalkStory() {
        doc = std::make_unique<DocMan>();
        SetCurrentDocMan(doc.get());
        Layer* layer = doc->GetDefaultLayer();
        std::u16string chars = StoryChars();
        // Cuts the 29,999 generated characters to 25,000. Both texts are made from this one
        // string, so they have the same content but are separate objects.
        chars.resize(25000);
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, 10 << 16));
        PutTagObject(tags.get(), tag::kFont, font.get());
        for (int story = 0; story < 2; ++story) {
            OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
            OPtr<TextFormatter> block;
            {
                CurrentDocContextScope scope(doc.get());
                // A single tall column for each text. The height of 30,000 points is close to the
                // limit: a signed 32-bit value with 16 fraction bits stops just below 32,768.
                block = NewTextColumn(layer, text.get(), FixedRect{0, 0, 600 << 16, 30000 << 16});
            }
            doc->InsertElement(block.get(), layer, kAppendIndex);
            // Composing here keeps the line layout out of both timed loops, which then only walk
            // finished lines.
            block->Recompose(-1, 0);
            blocks.push_back(block);
            characters += int64_t(chars.size());
        }
    }
    ~WalkStory() {
        // The blocks are released while the document and the runtime still exist.
        blocks.clear();
        SetCurrentDocMan(nullptr);
        doc.reset();
    }
};

void BM_CharGroupWalk50000(benchmark::State& state) {
    Host host;
    WalkStory story;
    int64_t shown = 0;
    for (auto _ : state) {
        for (const OPtr<TextFormatter>& block : story.blocks) {
            CharGroupRec r;
            // The record holds the state of the walk, so the order is fixed: initialise it, attach
            // the element, then ask for groups until the call returns zero. Each block starts with
            // a fresh record.
            host.iw60->vtbl->IWIInitCharGroupRec(host.iw60, &r);
            host.iw60->vtbl->IWICharGroupSetElem(host.iw60, &r,
                                                 reinterpret_cast<::ElemHandle>(GetElemHandle(block.get(), true)));
            while (host.iw60->vtbl->IWITextElemGetNextCharGroup(host.iw60, &r))
                shown += r.length;
        }
        CbkEndPluginCall();
    }
    // The sum runs over all passes, so it is divided by their number to give the characters of one
    // walk.
    state.counters["chars"] = double(shown) / double(state.iterations());
    if (shown == 0)
        state.SkipWithError("no groups");
}
BENCHMARK(BM_CharGroupWalk50000)->Unit(benchmark::kMillisecond);

void BM_WriterRunEnumeration50000(benchmark::State& state) {
    Host host;
    // Must come after the Host, which resets the runtime these objects live in. The peer makes no
    // use of the callback table but needs that same setting.
    WalkStory story;
    int64_t shown = 0;
    for (auto _ : state) {
        // The callback captures nothing, so it can be passed as a plain function, and the running
        // sum reaches it through the user pointer. It adds the count of each run, where the other
        // benchmark adds the length of each group.
        for (const OPtr<TextFormatter>& block : story.blocks)
            static_cast<TextBlock*>(block.get())
                ->EnumerateGlyphRuns([](const LineRunRecord& r, void* user) { *static_cast<int64_t*>(user) += r.count; },
                                     0, &shown);
    }
    state.counters["chars"] = double(shown) / double(state.iterations());
}
BENCHMARK(BM_WriterRunEnumeration50000)->Unit(benchmark::kMillisecond);

}  // namespace iw::textcallbackbench
