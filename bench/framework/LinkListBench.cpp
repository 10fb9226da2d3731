// The links dialog's list of a document of 2,000 placed graphics: half
// linked to files that exist, a quarter to files moved away, a quarter
// embedded, every tenth inside a group. A round collects the list and
// describes every entry as the dialog does when it opens, then drops it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Object/MFile.h"
#include "Core/Object/UString.h"
#include "Core/Props/Data.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Panels/LinkList.h"
#include "import/EPSImport.h"

namespace {

using namespace iw;

// The path goes in twice, as text and as an MFile made from the same string. GetSetFileDesc takes
// the address of a pointer, so a raw slot is passed while d goes on owning the descriptor until
// the function returns.
void LinkGraphicTo(Import* graphic, const std::string& path) {
    OPtr<FileDescriptor> d(NewFileDescriptor());
    OPtr<UString> text(NewUString(path.c_str()));
    d->SetPath(text.get());
    OPtr<MFile> file(NewMFile(path, nullptr));
    d->SetFile(file.get());
    FileDescriptor* slot = d.get();
    graphic->GetSetFileDesc(&slot, false);
}

void BM_CollectAndDescribe2000Links(benchmark::State& state) {
    LoadLanguageLibraries();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "iw-bench-links";
    std::filesystem::create_directories(folder);
    const std::string present = (folder / "present.eps").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a graphic is linked to it.
    std::ofstream(present, std::ios::binary) << std::string(4096, 'p');
    auto doc = std::make_unique<DocMan>();
    // CollectLinks and GetLinkInfo take no document, so it has to be made current before the timed
    // loop and stay so through it.
    SetCurrentDocMan(doc.get());
    Layer* layer = doc->GetDefaultLayer();
    const std::string bytes(256, 'e');
    for (int i = 0; i < 2000; ++i) {
        OPtr<EPSImport> eps(NewEPSImport());
        // Remainders 0 and 1 share the one present file, 2 gets a name of its own that is never
        // created (gone-6.eps for i = 6), and 3 carries 256 bytes of data and no path.
        if (i % 4 < 2) {
            LinkGraphicTo(eps.get(), present);
        } else if (i % 4 == 2) {
            LinkGraphicTo(eps.get(), (folder / ("gone-" + std::to_string(i) + ".eps")).string());
        } else {
            OPtr<DataList> data(NewDataList(0));
            BlobWriteBytes(data.get(), 0, int32_t(bytes.size()), bytes.data());
            eps->SetData(data.get());
        }
        // Fifty to a row, 12 units apart and 10 wide: i = 137 lands in column 37 of row 2, at x =
        // 444, y = 24.
        const Fixed x = (i % 50) * 12 * kFixedOne, y = (i / 50) * 12 * kFixedOne;
        eps->SetBounds(FixedRect{x, y, x + 10 * kFixedOne, y + 10 * kFixedOne});
        // These indexes are even, so a grouped graphic is always a linked one: i = 20 has the
        // present file, i = 10 a missing one.
        if (i % 10 == 0) {
            OPtr<Group> group(NewGroup());
            group->InsertElem(eps.get(), kAppendIndex);
            doc->InsertElement(group.get(), layer, kAppendIndex);
        } else {
            doc->InsertElement(eps.get(), layer, kAppendIndex);
        }
    }
    LinkItem item;
    for (auto _ : state) {
        const int32_t count = CollectLinks();
        for (int32_t i = 0; i < count; ++i)
            GetLinkInfo(i, &item);
        DiscardLinks();
        benchmark::DoNotOptimize(item.size);
        // Only 1,800 graphics lie directly on the layer; the other 200 are counted only if the
        // collection goes into the groups.
        if (count != 2000)
            state.SkipWithError("not every graphic listed");
    }
    // The document stops being current before it is destroyed, so the current pointer never refers
    // to a deleted one.
    SetCurrentDocMan(nullptr);
    doc.reset();
    std::filesystem::remove_all(folder);
    FreeLanguageLibraries();
}
BENCHMARK(BM_CollectAndDescribe2000Links)->Unit(benchmark::kMillisecond);

}  // namespace
