// Fuzz target: the EPS comment scanner and the needed-fonts scan on any
// bytes. The comment scan either fills its outputs (a box that is not empty)
// or raises 13, and leaves the stream at 0; the needed-fonts scan answers a
// list. Nothing is read outside the data. Both scans run inside a try: an
// error other than those is a finding, not an end of the harness.
// Inputs of any size reach the scanner whole (fuzz/input_blob.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Geometry/FixedRect.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "import/EPSComments.h"

namespace {

// The one -108 a scan may raise on bytes alone: the process-wide name table
// is full (the two scans intern the names they keep). A full list is no
// error: the scans keep what the list holds.
bool NamesRanOut(const iw::ExceptionRec& e) {
    return e.code() == iw::err::kMemory && iw::NameTableUsed() >= iw::kNameTableMaxNodes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > iw::fuzz::kMaxBlobInput)
        return 0;
    iw::fuzz::FreshRuntime fresh;
    iw::OPtr<iw::DataStream> stream = iw::fuzz::InputStream(data, size);
    if (!stream)
        return 0;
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
        if (e.code() != 13 && !NamesRanOut(e))
            std::abort();
    }
    if (stream->GetPosition() != 0)
        std::abort();
    try {
        iw::OPtr<iw::MList> missing(iw::ScanEPSNeededFonts(stream.get()));
    } catch (const iw::ExceptionRec& e) {
        if (!NamesRanOut(e))
            std::abort();
    }
    return 0;
}
