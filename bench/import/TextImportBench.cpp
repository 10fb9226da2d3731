// Text import and export speed: reading a 5 MB RTF file of 10,000
// formatted paragraphs, writing the same story as RTF, and reading a 16 MB
// plain text file. The peer for the RTF read is LibreOffice's headless
// conversion of the same file (bench/README.md).
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "import/ASCIIRdr.h"
#include "import/RTFRdr.h"
#include "import/RTFWrt.h"
#include "text/DBIFText.h"

namespace text_import_bench {

using namespace iw;

OPtr<Object> Blob(const std::string& bytes) {
    const auto length = static_cast<int32_t>(bytes.size());
    // The size decides between one block and a list of blocks; BlobWriteBytes fills either through
    // the common base type.
    OPtr<Object> blob(length <= kMaxDataBytes ? static_cast<Object*>(NewData(length))
                                              : static_cast<Object*>(NewDataList(length)));
    BlobWriteBytes(blob.get(), 0, length, bytes.data());
    return blob;
}

// 10,000 paragraphs of about 500 bytes (5 MB): bold, italic, sizes and
// colours.
std::string FormattedRtf() {
    // The colour table opens with an empty entry for the default colour, so \cf1 is red and \cf2
    // is blue.
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 DejaVu Serif;}}"
                      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n";
    for (int p = 0; p < 10000; ++p) {
        // \pard resets the paragraph properties, so the alignment of one paragraph does not carry
        // over to the next.
        rtf += "\\pard";
        rtf += p % 3 == 0 ? "\\qc " : "\\ql ";
        for (int w = 0; w < 24; ++w) {
            // Adding p shifts the pattern by one run per paragraph: paragraph 0 starts with bold,
            // paragraph 1 with italic. Neighbouring runs differ, so the reader meets a change of
            // formatting at each one.
            switch ((p + w) % 5) {
            case 0: rtf += "{\\b bold words} "; break;
            case 1: rtf += "{\\i italic text\\'e9} "; break;
            // The braces confine the formatting to the run, which is why the plain runs need no
            // codes to undo it. \fs counts half points, so 32 is 16 points.
            case 2: rtf += "{\\fs32\\cf1 large red} "; break;
            case 3: rtf += "{\\f1\\cf2 serif blue} "; break;
            default: rtf += "plain running text "; break;
            }
        }
        rtf += "\\par\n";
    }
    // Closes the group opened by {\rtf1, without which the file would be incomplete.
    return rtf + "}";
}

void BM_ReadFiveMegabyteRtf(benchmark::State& state) {
    Runtime::Get().Reset();
    RegisterPrefs();
    InstallDBIFTextServices();
    OPtr<Object> blob = Blob(FormattedRtf());
    for (auto _ : state) {
        OPtr<DataStream> stream(NewDataStream(blob.get()));
        // A new reader is made for the pass, so its construction is part of the timing.
        OPtr<RTFRdr> reader(NewObject<RTFRdr>());
        OPtr<Object> document = reader->ReadStream(MNameIntern("DataTypeRTF"), stream.get());
        benchmark::DoNotOptimize(document.get());
    }
}
BENCHMARK(BM_ReadFiveMegabyteRtf)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WriteTheStoryAsRtf(benchmark::State& state) {
    Runtime::Get().Reset();
    RegisterPrefs();
    InstallDBIFTextServices();
    OPtr<Object> blob = Blob(FormattedRtf());
    OPtr<DataStream> stream(NewDataStream(blob.get()));
    OPtr<RTFRdr> reader(NewObject<RTFRdr>());
    // The import runs once, before the timed loop, so the figure covers export alone. The
    // iterations write the same document.
    OPtr<Object> document = reader->ReadStream(MNameIntern("DataTypeRTF"), stream.get());
    for (auto _ : state) {
        const std::string rtf = RtfDocumentBytes(document.get());
        benchmark::DoNotOptimize(rtf.size());
    }
}
BENCHMARK(BM_WriteTheStoryAsRtf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadSixteenMegabytesOfPlainText(benchmark::State& state) {
    Runtime::Get().Reset();
    RegisterPrefs();
    std::string text;
    // The line is 63 bytes with its CR LF, so the loop stops after 266,306 lines, at most 62 bytes
    // past 16 MiB.
    while (text.size() < 16u * 1024 * 1024)
        text += "The quick brown fox jumps over the lazy dog, again and again.\r\n";
    OPtr<Object> blob = Blob(text);
    for (auto _ : state) {
        OPtr<DataStream> stream(NewDataStream(blob.get()));
        OPtr<ASCIIRdr> reader(NewObject<ASCIIRdr>());
        OPtr<Object> document = reader->ReadStream(nullptr, stream.get());
        benchmark::DoNotOptimize(document.get());
    }
}
BENCHMARK(BM_ReadSixteenMegabytesOfPlainText)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace text_import_bench
