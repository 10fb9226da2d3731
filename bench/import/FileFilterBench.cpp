// Speed of the file dialogs' type filters: every filter (Open, Import, Save
// As, Export, Change Link) built over a data-type registry of the known
// formats and 120 more types, each with a reader and a writer, as a program
// with many plug-in formats has them.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/Reader.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "import/FileRecognition.h"

namespace {

class AnyReader : public iw::Reader {
public:
    bool WantsFixup() override { return false; }
    iw::OPtr<iw::Object> Read(iw::MName*, iw::MFile*, bool) override { return nullptr; }
};

void BM_BuildAllFileFilters(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::NewDataTypeRegistry();
    iw::RegisterKnownDataTypes();
    iw::OPtr<iw::Reader> reader(new AnyReader);
    iw::OPtr<iw::Writer> writer(new iw::Writer);
    const int types = int(state.range(0));
    for (int i = 0; i < types; ++i) {
        const std::string name = "DataTypeBench" + std::to_string(i);
        iw::MName* key = iw::RegisterDataType(name);
        // Descriptions in mixed case, so that the byte order matters.
        iw::SetDataTypeDescription(key, (i % 2 ? "format " : "Format ") + std::to_string(types - i));
        const std::string extension = "b" + std::to_string(i);
        iw::SetDataTypeRecord(key, iw::MatchRecordForPattern(extension));
        iw::AddMatchRecord(key, iw::MatchRecordForPattern(extension));
        iw::RegisterReader(iw::classid::kReader, key, reader.get());
        iw::RegisterWriter(iw::classid::kWriter, key, writer.get());
    }
    size_t bytes = 0;
    for (auto _ : state) {
        for (int mode : {1, 4, 2, 3, 8}) {
            std::string filter, extensions;
            iw::BuildFileTypeFilter(mode, &filter, &extensions);
            bytes += filter.size();
            benchmark::DoNotOptimize(filter);
        }
    }
    state.counters["filter_bytes"] = double(bytes) / double(state.iterations());
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_BuildAllFileFilters)->Arg(120)->Unit(benchmark::kMicrosecond);

}  // namespace
