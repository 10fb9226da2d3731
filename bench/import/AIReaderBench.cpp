// Illustrator reader speed: tokenizing a 10 MB file, importing a drawing of
// the size of Ghostscript's tiger (240 filled and stroked curve paths), and
// a file of 10,000 radial gradients at the band cap.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "import/AIRdr.h"
#include "import/AIState.h"
#include "import/AITokenizer.h"

namespace ai_reader_bench {

using namespace iw;

// Builds one Data block when the bytes fit in kMaxDataBytes and a DataList beyond that. The casts
// give both branches of the conditional one type. The size is narrowed to int32_t, so the input
// has to stay under 2 GB.
OPtr<Object> Blob(const std::string& bytes) {
    const auto length = static_cast<int32_t>(bytes.size());
    OPtr<Object> blob(length <= kMaxDataBytes ? static_cast<Object*>(NewData(length))
                                              : static_cast<Object*>(NewDataList(length)));
    BlobWriteBytes(blob.get(), 0, length, bytes.data());
    return blob;
}

// Neither argument gets a newline added, so a non-empty setup or body must end with one; otherwise
// the DSC comment that follows would not start its line.
std::string Wrap(const std::string& body, const std::string& setup = "") {
    return "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator(TM) 5.0\n%%BoundingBox: 0 0 612 792\n%%EndComments\n"
           "%%BeginProlog\n%%EndProlog\n%%BeginSetup\n" + setup + "%%EndSetup\n" + body +
           "%%PageTrailer\n%%Trailer\n%%EOF\n";
}

// Curve paths like the tiger's: n paths of 8 curves each, filled and stroked.
std::string CurvePaths(int32_t n) {
    std::string body;
    for (int32_t i = 0; i < n; ++i) {
        // Steps of 37 and 53 scatter the start points within the page: i = 20 gives x = 50 + 740 %
        // 500 = 290 and y = 50 + 1060 % 700 = 410.
        const int32_t x = 50 + (i * 37) % 500, y = 50 + (i * 53) % 700;
        body += "0." + std::to_string(i % 10) + " 0.2 0.5 0 k\n0 0 0 1 K\n1.5 w\n";
        body += std::to_string(x) + " " + std::to_string(y) + " m\n";
        // Six operands per curve: two control points, then the end point. For x = 50, y = 50, k =
        // 0 this writes "50 80 55 30 59 50 c".
        for (int32_t k = 0; k < 8; ++k)
            body += std::to_string(x + k * 7) + " " + std::to_string(y + 30) + " " + std::to_string(x + k * 7 + 5) +
                    " " + std::to_string(y - 20) + " " + std::to_string(x + k * 7 + 9) + " " +
                    std::to_string(y + (k % 2) * 4) + " c\n";
        body += "b\n";
    }
    return body;
}

void BM_TokenizeTenMegabytes(benchmark::State& state) {
    Runtime::Get().Reset();
    std::string body;
    // The size is tested between blocks of 200 paths, so the body passes 10 MiB by less than one
    // block.
    while (body.size() < 10u * 1024 * 1024)
        body += CurvePaths(200);
    OPtr<Object> blob = Blob(Wrap(body));
    for (auto _ : state) {
        OPtr<DataStream> stream(NewDataStream(blob.get()));
        ai::AIImportState s;
        ai::InitTokenizer(s, stream.get());
        int64_t tokens = 0;
        for (;;) {
            const int32_t t = ai::NextToken(s);
            if (t == ai::kTokEnd)
                break;
            if (t == ai::kTokNumber) {
                // Numbers beyond the operand limit are still read and counted, but not pushed,
                // which keeps a long run of numbers within the stack.
                if (s.operandCount < ai::kBodyOperands)
                    ai::PushNumber(s);
            } else {
                // Any other token empties the stack, as if an operator had used up its operands,
                // so the next operator's numbers start from zero.
                ai::ClearStack(s);
            }
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_TokenizeTenMegabytes)->Unit(benchmark::kMillisecond);

void BM_ImportTigerSizedDrawing(benchmark::State& state) {
    Runtime::Get().Reset();
    RegisterPrefs();
    OPtr<Object> blob = Blob(Wrap(CurvePaths(240)));
    // One reader serves all iterations; the stream is made anew so that reading starts again at
    // the first byte.
    OPtr<AIRdr> reader(NewObject<AIRdr>());
    for (auto _ : state) {
        OPtr<DataStream> stream(NewDataStream(blob.get()));
        OPtr<Object> document = reader->ReadStream(MNameIntern("DataTypeEPS"), stream.get());
        benchmark::DoNotOptimize(document.get());
    }
}
BENCHMARK(BM_ImportTigerSizedDrawing)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_ImportTenThousandRadialGradients(benchmark::State& state) {
    Runtime::Get().Reset();
    RegisterPrefs();
    // The gradient is defined in the setup section, ahead of the body, because the Bg operators
    // there refer to it by the name (Rad). It is radial with two stops, at ramp points 100 and 0.
    const std::string setup = "%AI5_BeginGradient: (Rad)\n(Rad) 1 2 Bd\n[\n0 0 0 1 1 50 100 %_Bs\n"
                              "0 0 0 0 1 50 0 %_Bs\nBD\n%AI5_EndGradient\n";
    std::string body = "30000 Ar\n";
    for (int32_t i = 0; i < 10000; ++i) {
        // A grid of 100 columns and 100 rows: i = 250 gives x = 300, y = 14. The last square ends
        // at 600 by 699, inside the bounding box.
        const int32_t x = (i % 100) * 6, y = (i / 100) * 7;
        // The gradient's origin is the middle of a 6 by 6 square and its length is 3, so the ramp
        // reaches the sides of the square and the fill uses its full range.
        body += "Bb 2 (Rad) " + std::to_string(x + 3) + " " + std::to_string(y + 3) + " 0 3 1 0 0 1 0 0 Bg " +
                std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 6) + " " +
                std::to_string(y) + " L " + std::to_string(x + 6) + " " + std::to_string(y + 6) + " L f 0 BB\n";
    }
    OPtr<Object> blob = Blob(Wrap(body, setup));
    OPtr<AIRdr> reader(NewObject<AIRdr>());
    for (auto _ : state) {
        OPtr<DataStream> stream(NewDataStream(blob.get()));
        OPtr<Object> document = reader->ReadStream(MNameIntern("DataTypeEPS"), stream.get());
        benchmark::DoNotOptimize(document.get());
    }
}
BENCHMARK(BM_ImportTenThousandRadialGradients)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace ai_reader_bench
