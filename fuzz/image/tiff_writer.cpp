// Fuzz target: the converting TIFF writer over any file the front end
// opens. The first byte picks the compression, predictor, tiles, depth,
// plain flag and a budget; the written file is opened again by our reader
// and its rows are read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/TiffWriter.h"
#include "Core/Object/MStream.h"
#include "Core/Object/PCStream.h"

// Input bytes flow from a memory source through the writer into a stream backed by a growing
// handle, then out of a copy of that handle into the reader. The write and the read-back share
// nothing but those bytes, so the second half runs even when the writer could not be created or
// wrote nothing. No result is compared with an expected one; a finding shows up as a crash, a hang
// or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One byte for the choices and at least one for the image, so the source below is never empty.
    if (size < 2)
        return 0;
    const uint8_t choice = data[0];
    iw::MemoryIOSource source{data + 1, size - 1};
    const iw::TiffIOContext in = iw::MemoryIO(&source);
    iw::Handle block = iw::HandleNew(0, false);
    iw::OPtr<iw::PCStream> stream(iw::NewPCStream(block));
    stream->Open(iw::kStreamReadWrite);
    const iw::TiffIOContext out = iw::StreamIO(stream.get());
    iw::Handle params = nullptr;
    if (iw::TiffWriterCreate(nullptr, &params) == 0) {
        // For example, choice 0x56 gives index 2 (compression 5), predictor 2, no tiles, keepDepth
        // 1, plain 0, budget 0xE800 and threshold 0xFFFFFFFF.
        const uint32_t compressions[4] = {0, 1, 5, 32773};
        const uint32_t compression = compressions[choice & 3];
        const uint32_t predictor = (choice & 4) ? 2 : 0;
        const uint32_t tiled = (choice >> 3) & 1;
        const uint32_t keepDepth = (choice >> 4) & 1;
        const uint32_t plain = (choice >> 5) & 1;
        const uint32_t budget = (choice & 0x40) ? 0xE800 : 0x4000000;
        const uint32_t threshold = (choice & 0x80) ? 100 : 0xFFFFFFFF;
        iw::TiffWriterSet(params, iw::tiffw::kSource, &in);
        iw::TiffWriterSet(params, iw::tiffw::kDestination, &out);
        iw::TiffWriterSet(params, iw::tiffw::kCompression, &compression);
        iw::TiffWriterSet(params, iw::tiffw::kPredictor, &predictor);
        iw::TiffWriterSet(params, iw::tiffw::kTiled, &tiled);
        iw::TiffWriterSet(params, iw::tiffw::kKeepDepth, &keepDepth);
        iw::TiffWriterSet(params, iw::tiffw::kPlain, &plain);
        iw::TiffWriterSet(params, iw::tiffw::kBudget, &budget);
        iw::TiffWriterSet(params, iw::tiffw::kThumbnailThreshold, &threshold);
        // A source that fails to open skips only the write; the query and the dispose still run on
        // that state.
        if (iw::TiffWriterSet(params, iw::tiffw::kOpenSource, nullptr) == 0)
            iw::TiffWriterWrite(params);
        int32_t rect[4];
        iw::TiffWriterGet(params, iw::tiffw::kRectangle, rect, sizeof rect);
        iw::TiffWriterDispose(params);
    }
    stream->Close();
    // The bytes are copied because the block is disposed before the reader runs.
    std::vector<uint8_t> written(static_cast<const uint8_t*>(iw::HandleDeref(block)),
                                 static_cast<const uint8_t*>(iw::HandleDeref(block)) + iw::HandleSize(block));
    iw::HandleDispose(block);
    iw::MemoryIOSource again{written.data(), written.size()};
    const iw::TiffIOContext io = iw::MemoryIO(&again);
    iw::Handle image = nullptr;
    uint32_t type = 0;
    if (iw::RasterOpenImage(nullptr, &image, io, &type) == 0) {
        uint32_t width = 0, height = 0;
        iw::RasterGetAttribute(image, iw::attr::kWidth, &width, 4);
        iw::RasterGetAttribute(image, iw::attr::kHeight, &height, 4);
        std::vector<uint8_t> row(8 * 1024);
        // The row buffer has 8 bytes for each of at most 1024 pixels, so wider images are read
        // only in part.
        const uint32_t count = width < 1024 ? width : 1024;
        for (uint32_t y = 0; y < height && y < 64; ++y)
            iw::RasterReadPixels(image, io, y, 0, count, row.data(), row.size());
        iw::RasterCloseImage(image);
    }
    return 0;
}
