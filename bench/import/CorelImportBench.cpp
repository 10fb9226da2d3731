// CorelDRAW import speed: a file of about 10 MB holding 30,000 curves of 40
// points with fills and outlines, in 300 groups of 100, read by the reader
// into a new document; and the same bytes with every object flag cleared,
// which walks the chunks (each object record read into memory and passed
// over) without building anything. libcdr's cdr2raw on the same file is
// the peer (import/README.md).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Core/Db/IWDocHeader.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "import/CorelRdr.h"
#include "text/DBIFText.h"

namespace corel_import_bench {

constexpr int kGroups = 300;
constexpr int kPerGroup = 100;
constexpr int kPoints = 40;

// Writes the low byte first and drops anything above 16 bits: 300 becomes 2C 01.
std::string U16(int v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string U32(int64_t v) {
    return U16(static_cast<int>(v & 0xFFFF)) + U16(static_cast<int>((v >> 16) & 0xFFFF));
}
// The id must be four characters long. The size field holds the length without the pad byte that
// RIFF requires after odd data: three bytes of data give a size of 3 and a chunk of 12 bytes.
std::string Chunk(const std::string& id, const std::string& data) {
    std::string out = id + U32(static_cast<int64_t>(data.size())) + data;
    if (data.size() & 1)
        out += '\0';
    return out;
}
// The size includes the four bytes of the list type, so a body of 20 bytes is stored as 24. No pad
// is needed, as bodies made of padded chunks have an even length.
std::string RiffList(const std::string& type, const std::string& body) {
    return "LIST" + U32(static_cast<int64_t>(body.size()) + 4) + type + body;
}

// One curve object: geometry, outline, fill, in the record layout.
std::string Curve(uint32_t* seed) {
    // The seed belongs to the caller, so successive curves differ while each run produces the same
    // file. The low eight bits are thrown away because they repeat quickly in a generator of this
    // kind.
    auto next = [seed](int range) {
        *seed = *seed * 1664525u + 1013904223u;
        return static_cast<int>((*seed >> 8) % static_cast<uint32_t>(range));
    };
    std::string geometry = U16(kPoints) + U16(0);
    for (int i = 0; i < kPoints; ++i)
        geometry += U16(next(8000)) + U16(next(8000));
    // One type byte per point: 0x00 for the first, then 0xC0, 0xC0, 0x80 repeated. With 40 points
    // the 39 after the first make 13 whole triples, so a change to kPoints should keep it one more
    // than a multiple of three.
    for (int i = 0; i < kPoints; ++i)
        geometry += static_cast<char>(i == 0 ? 0x00 : (i % 3 == 0 ? 0x80 : (i % 3 == 1 ? 0xC0 : 0xC0)));
    // Braces list single characters here, while parentheses give a repeat count and a character;
    // swapping them changes the bytes.
    std::string outline = std::string(1, '\1') + U16(10) + std::string(4, '\0') +
                          std::string{1, 0, 0, 0, static_cast<char>(100)} + std::string(5, '\0');
    outline.resize(42, '\0');
    std::string fill = std::string(1, '\1') +
                       std::string{1, static_cast<char>(next(100)), static_cast<char>(next(100)), 0, 0} +
                       std::string(5, '\0');
    fill.resize(33, '\0');
    const std::string records[3] = {geometry, outline, fill};
    const int types[3] = {30, 10, 20};
    std::string out = U16(0) + U16(3) + U16(0) + U16(0) + U16(2);
    // The records start after a header of 10 bytes, four offsets (8 bytes) and three types (6
    // bytes), which is 24. Geometry takes 4 + 160 + 40 = 204 bytes, so the offsets are 24, 228,
    // 270 and 303.
    int offset = 12 + 4 * 3;
    for (const auto& r : records) {
        out += U16(offset);
        offset += static_cast<int>(r.size());
    }
    // The extra offset marks the end of the last record, so that its length can be worked out like
    // the others.
    out += U16(offset);
    // Types are stored in the reverse order of the offsets: 20, 10, 30 for fill, outline,
    // geometry.
    for (int i = 2; i >= 0; --i)
        out += U16(types[i]);
    for (const auto& r : records)
        out += r;
    return Chunk("lobj", out);
}

// The fixed seed makes two drawings differ in nothing but the object flag, so both benchmarks read
// the same number of bytes.
std::string Drawing(uint32_t objectFlag) {
    uint32_t seed = 7;
    std::string groups;
    const std::string flags = Chunk("flgs", U32(objectFlag));
    const std::string groupRecord = Chunk("lobj", U16(0) + U16(0) + U16(0) + U16(0) + U16(6) + U16(12));
    for (int g = 0; g < kGroups; ++g) {
        std::string members = flags;
        for (int i = 0; i < kPerGroup; ++i)
            members += Curve(&seed);
        groups += RiffList("grp ", groupRecord + RiffList("obj ", members));
    }
    const std::string body = RiffList("page", groups + Chunk("flgs", U32(0)) + Chunk("mcfg", [] {
        std::string record = std::string{1, 0} + std::string(8, '\0') + U16(4250) + U16(5500);
        record.resize(276, '\0');
        return record;
    }()));
    return "RIFF" + U32(static_cast<int64_t>(body.size()) + 4) + "CDR " + body;
}

std::string gError;
void KeepError(const std::string& text, const std::string&) {
    // A later message replaces an earlier one, so the benchmark reports the last error.
    gError = text;
}

void Read(benchmark::State& state, uint32_t objectFlag) {
    const std::string bytes = Drawing(objectFlag);
    iw::Runtime::Get().Reset();
    iw::RegisterPrefs();
    iw::SetLanguageModule(nullptr);
    iw::InstallLanguageStrings();
    iw::InstallDBIFTextServices();
    iw::SetCdrErrorBoxHook(&KeepError);
    for (auto _ : state) {
        // The copy into the data list is inside the timed loop and counts towards the result.
        iw::OPtr<iw::Object> data(iw::NewDataList(static_cast<int32_t>(bytes.size())));
        iw::BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
        iw::OPtr<iw::DataStream> stream(iw::NewDataStream(data.get()));
        iw::OPtr<iw::CorelRdr> reader(iw::NewCorelRdr());
        iw::OPtr<iw::Object> document;
        // An exception leaves document null, so it is reported below in the same way as a read
        // that returns nothing.
        try {
            document = reader->ReadStream(nullptr, stream.get());
        } catch (...) {
        }
        if (!document)
            state.SkipWithError(("the drawing was not read: " + gError).c_str());
        benchmark::DoNotOptimize(document.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void ImportCorelDrawing(benchmark::State& state) {
    Read(state, 0x0200);
}
void WalkCorelChunks(benchmark::State& state) {
    Read(state, 0);
}
BENCHMARK(ImportCorelDrawing)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WalkCorelChunks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace corel_import_bench
