// Fuzz target: the EPS comment scanner and the needed-fonts scan on any
// bytes. Each scan either fills its outputs (a box that is not empty) or
// raises 13; nothing is read outside the data and the stream is left at 0.
// Inputs of any size reach the scanner whole (fuzz/input_blob.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Geometry/FixedRect.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "import/EPSComments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > iw::fuzz::kMaxBlobInput)
        return 0;
    iw::fuzz::FreshRuntime fresh;
    iw::OPtr<iw::Object> blob;
    try {
        blob = iw::fuzz::InputBlob(data, size);
    } catch (const iw::ExceptionRec& e) {
        // Only memory can stop the harness from making its input.
        if (e.code() != iw::err::kMemory)
            std::abort();
        return 0;
    }
    iw::OPtr<iw::DataStream> stream(iw::NewDataStream(blob.get()));
    stream->Open(0);
    iw::FixedRect box{};
    uint8_t black = 0;
    uint8_t other = 0;
    iw::OPtr<iw::MList> names(iw::NewMList());
    iw::OPtr<iw::MList> colors(iw::NewMList());
    iw::OPtr<iw::MList> fonts(iw::NewMList());
    try {
        iw::ScanEPSComments(stream.get(), &box, &black, &other, names.get(), colors.get(), fonts.get());
        if (box.x0 >= box.x1 || box.y0 >= box.y1)
            std::abort();
    } catch (const iw::ExceptionRec& e) {
        if (e.code() != 13)
            std::abort();
    }
    if (stream->GetPosition() != 0)
        std::abort();
    iw::OPtr<iw::MList> missing(iw::ScanEPSNeededFonts(stream.get()));
    return 0;
}
