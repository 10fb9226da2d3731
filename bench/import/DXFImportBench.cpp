// DXF import speed: a drawing of 100,000 LINEs and 10,000 LWPOLYLINEs of
// eight vertices on ten layers, text and binary, read by the DXF reader into a new
// document. The same drawings written by ezdxf and read by its own
// readfile are the peer (import/README.md).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <string>

#include "Core/Db/IWDocHeader.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Data.h"
#include "import/DXFRdr.h"
#include "text/DBIFText.h"

namespace dxf_import_bench {

constexpr int kLines = 100000;
constexpr int kPolylines = 10000;
constexpr int kVertices = 8;
constexpr int kLayers = 10;

// Writes pairs in either encoding.
class Writer {
public:
    explicit Writer(bool binary) : binary_(binary) {
        // The length is given explicitly: 18 characters of text, then CR, LF and 0x1A make 21. The
        // closing NUL is added apart, for a signature of 22 bytes.
        if (binary_)
            out_ = std::string("AutoCAD Binary DXF\r\n\x1a", 21) + std::string(1, '\0');
    }
    // Binary codes take two bytes, low byte first, so 62 is written as 3E 00. In text a code has
    // its own line, with the value on the next.
    void Code(int code) {
        if (binary_) {
            out_.push_back(static_cast<char>(code & 0xFF));
            out_.push_back(static_cast<char>(code >> 8));
        } else {
            out_ += std::to_string(code) + "\n";
        }
    }
    void Text(int code, const std::string& value) {
        Code(code);
        out_ += value;
        out_.push_back(binary_ ? '\0' : '\n');
    }
    void Real(int code, double value) {
        Code(code);
        if (binary_) {
            // Shifting the bit pattern writes the low byte first whatever the byte order of the
            // host.
            const auto bits = std::bit_cast<uint64_t>(value);
            for (int i = 0; i < 8; ++i)
                out_.push_back(static_cast<char>(bits >> (8 * i)));
        } else {
            // std::to_string gives six decimals, and the generated coordinates have three, so the
            // text form loses nothing.
            out_ += std::to_string(value) + "\n";
        }
    }
    // The width matters only in binary, where no separator follows the value. It must be the one
    // DXF assigns to the group code, 2 for 62 and 70 and 4 for 90, or the reader would lose its
    // place in the pairs after it.
    void Int(int code, int32_t value, int bytes) {
        Code(code);
        if (binary_) {
            for (int i = 0; i < bytes; ++i)
                out_.push_back(static_cast<char>(value >> (8 * i)));
        } else {
            out_ += std::to_string(value) + "\n";
        }
    }
    const std::string& Bytes() const { return out_; }

private:
    bool binary_;
    std::string out_;
};

std::string Drawing(bool binary) {
    Writer w(binary);
    w.Text(0, "SECTION");
    w.Text(2, "HEADER");
    w.Text(9, "$EXTMIN");
    // The extents run from 0 to 50 because next() below returns at most 49.999.
    w.Real(10, 0), w.Real(20, 0), w.Real(30, 0);
    w.Text(9, "$EXTMAX");
    w.Real(10, 50), w.Real(20, 50), w.Real(30, 0);
    w.Text(0, "ENDSEC");
    w.Text(0, "SECTION");
    w.Text(2, "TABLES");
    w.Text(0, "TABLE");
    w.Text(2, "LAYER");
    // Ten layers: a layer holds at most 32,000 elements.
    for (int layer = 0; layer < kLayers; ++layer) {
        w.Text(0, "LAYER");
        w.Text(2, "L" + std::to_string(layer));
        // Colours run from 1 to 10; the + 1 avoids 0, which DXF reserves for "by block".
        w.Int(62, layer + 1, 2);
    }
    w.Text(0, "ENDTAB");
    w.Text(0, "ENDSEC");
    w.Text(0, "SECTION");
    w.Text(2, "ENTITIES");
    uint32_t seed = 99;
    // Yields multiples of 0.001 from 0 to 49.999. The seed starts at the same value for both
    // encodings, so they describe the same drawing.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % 50000 / 1000.0;
    };
    for (int i = 0; i < kLines; ++i) {
        w.Text(0, "LINE");
        // Dealing entities out in turn puts 10,000 lines and 1,000 polylines on a layer, well
        // below the limit noted above.
        w.Text(8, "L" + std::to_string(i % kLayers));
        // The comma operator evaluates from left to right, which fixes the order in which the
        // random values are drawn.
        w.Real(10, next()), w.Real(20, next()), w.Real(30, 0);
        w.Real(11, next()), w.Real(21, next()), w.Real(31, 0);
    }
    for (int i = 0; i < kPolylines; ++i) {
        w.Text(0, "LWPOLYLINE");
        w.Text(8, "L" + std::to_string(i % kLayers));
        // The vertex count comes before the vertices, and flag 1 in group 70 closes the polyline.
        // The loop must write exactly kVertices pairs to match the count.
        w.Int(90, kVertices, 4);
        w.Int(70, 1, 2);
        for (int v = 0; v < kVertices; ++v)
            w.Real(10, next()), w.Real(20, next());
    }
    w.Text(0, "ENDSEC");
    w.Text(0, "EOF");
    // Bytes() refers to a member of the local writer; returning by value copies it before the
    // writer is destroyed.
    return w.Bytes();
}

void ImportDrawing(benchmark::State& state) {
    const std::string bytes = Drawing(state.range(0) != 0);
    iw::InstallDBIFTextServices();
    for (auto _ : state) {
        // A drawing of megabytes: a list of data blocks.
        iw::OPtr<iw::Object> data(iw::NewDataList(static_cast<int32_t>(bytes.size())));
        // Filling the list is part of the timed work, as are creating the stream and the reader.
        iw::BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
        iw::OPtr<iw::DataStream> stream(iw::NewDataStream(data.get()));
        iw::OPtr<iw::PCDXFRdr> reader(iw::NewObject<iw::PCDXFRdr>());
        iw::OPtr<iw::Object> document = reader->ReadStream(nullptr, stream.get());
        if (!document)
            state.SkipWithError("the drawing was not read");
        benchmark::DoNotOptimize(document.get());
    }
    // The two encodings differ in size, so compare their times for the same drawing, not their
    // byte rates.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(ImportDrawing)->Arg(0)->Arg(1)->ArgNames({"binary"})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace dxf_import_bench
