// Metafile and Micrografx reader speed: playing a 20 MB enhanced metafile
// of 200,000 shape records (polygons, rectangles, pens and brushes), and
// reading a Micrografx stream of 50,000 records. The peer figure for the
// metafile (emf2svg-conv on the same file) is noted in bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "import/EMFRdr.h"
#include "import/MGXRdr.h"
#include "import/emf/EmfRecords.h"
#include "text/DBIFText.h"

namespace metafile_import_bench {

using namespace iw;

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The size field counts the type and itself as well as the fields: a rectangle with four fields
// gives 8 + 16 = 24. As everything is 32 bits wide, records stay aligned to four bytes.
void Record(std::vector<uint8_t>& out, uint32_t type, const std::vector<int32_t>& fields) {
    Put32(out, type);
    Put32(out, static_cast<uint32_t>(8 + 4 * fields.size()));
    for (int32_t v : fields)
        Put32(out, static_cast<uint32_t>(v));
}

// A metafile of about 20 MB: every fourth record selects a pen or brush,
// the rest are twelve-point polygons and rectangles.
std::vector<uint8_t> BigMetafile(int32_t records) {
    std::vector<uint8_t> body;
    // Object handles start at 1, since 0 stands for the metafile itself: the pen gets 1 and the
    // brush 2. Colours hold red in the low byte, so the pen is red and the brush green.
    Record(body, 38, {1, 0, 1, 0, 0x0000FF});
    Record(body, 39, {2, 0, 0x00FF00, 0});
    for (int32_t i = 0; i < records; ++i) {
        const int32_t x = (i * 37) % 500, y = (i * 53) % 700;
        switch (i % 4) {
        case 0:
            Record(body, 37, {1 + i % 2});
            break;
        case 1:
            Record(body, 43, {x, y, x + 20, y + 10});
            break;
        default: {
            // Four zeros for the bounds, then the point count, which must equal the number of
            // pairs pushed below. The record comes to 8 + 4 * 29 = 124 bytes.
            std::vector<int32_t> f = {0, 0, 0, 0, 12};
            for (int32_t k = 0; k < 12; ++k) {
                f.push_back(x + (k * 7) % 30);
                f.push_back(y + (k * 11) % 25);
            }
            Record(body, 3, f);
            break;
        }
        }
    }
    // The header is built after the body because it states the size of the whole file. Its 22
    // values make up the 88 bytes given as its length.
    std::vector<uint8_t> out;
    Put32(out, 1);
    Put32(out, 88);
    for (int i = 0; i < 8; ++i)
        Put32(out, 0);
    Put32(out, emf::kSignature);
    Put32(out, 0x10000);
    // The 20 is the end record added last: 8 bytes plus three fields.
    Put32(out, static_cast<uint32_t>(88 + body.size() + 20));
    // The 4 covers the header, the two create records and the end record.
    Put32(out, static_cast<uint32_t>(records + 4));
    Put32(out, 4);  // handles
    for (int i = 0; i < 7; ++i)
        Put32(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    // The last field repeats the record's own length, 20, as the format requires. Changing the
    // number of fields means changing this and the file size above.
    Record(out, 14, {0, 16, 20});
    return out;
}

void BM_PlayTwentyMegabyteMetafile(benchmark::State& state) {
    Runtime::Get().Reset();
    RegisterPrefs();
    InstallDBIFTextServices();
    const std::vector<uint8_t> file = BigMetafile(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        bool embedded = false;
        OPtr<Object> document = ReadMetafileBytes(file.data(), file.size(), &embedded);
        benchmark::DoNotOptimize(document.get());
    }
    state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_PlayTwentyMegabyteMetafile)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlayTwentyMegabyteMetafile)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadMicrografxStream(benchmark::State& state) {
    Runtime::Get().Reset();
    // The explicit length is that of the first record: a length of 4, a type byte and four bytes
    // of data.
    std::string bytes("\x04\xFFhead", 6);
    for (int32_t i = 0; i < 50000; ++i) {
        const int32_t length = 8 + i % 40;
        // Every seventh record uses the long form, 0xFF and a 16-bit length. For i = 7 the length
        // is 15 + 200 = 215, written FF D7 00. Short lengths end at 47, so they cannot be mistaken
        // for the marker.
        if (i % 7 == 0) {
            bytes.push_back('\xFF');
            bytes.push_back(static_cast<char>(length + 200));
            // The long lengths run from 208 to 247, so the high byte is zero; a larger addend
            // would need it computed.
            bytes.push_back(0);
        } else {
            bytes.push_back(static_cast<char>(length));
        }
        bytes.push_back(static_cast<char>(1 + i % 30));
        // The length covers the data alone, not the type byte before it.
        bytes.append(static_cast<size_t>(i % 7 == 0 ? length + 200 : length), 'x');
    }
    // The list starts empty and grows with the write.
    OPtr<DataList> data(NewDataList(0));
    data->WriteBytes(0, static_cast<int32_t>(bytes.size()), bytes.data());
    OPtr<MGXRdr> reader(NewMGXRdr());
    for (auto _ : state) {
        OPtr<DataStream> stream(NewDataStream(data.get()));
        OPtr<Object> document = reader->ReadStream(nullptr, stream.get());
        benchmark::DoNotOptimize(document.get());
    }
}
BENCHMARK(BM_ReadMicrografxStream)->Unit(benchmark::kMillisecond);

}  // namespace metafile_import_bench
