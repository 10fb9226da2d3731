// Fuzz target: the EPS comment scanner and the needed-fonts scan on any
// bytes. Each scan either fills its outputs (a box that is not empty) or
// raises 13; nothing is read outside the data and the stream is left at 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Geometry/FixedRect.h"
#include "fuzz/fresh_runtime.h"
#include "import/EPSComments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (size_t(1) << 16))
        return 0;
    iw::fuzz::FreshRuntime fresh;
    iw::OPtr<iw::Data> blob(iw::NewData(static_cast<int32_t>(size)));
    if (size > 0)
        iw::BlobWriteBytes(blob.get(), 0, static_cast<int32_t>(size), data);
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
