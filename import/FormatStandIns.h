#pragma once
// The readers and writers of the formats whose code is not part of the
// program yet: each is an object of its own class id that recognises and
// writes nothing, so that the registry holds every format in its place.

// The EPS placing reader has its own header; it is included here for the
// registrations that name every reader.
#include "import/EPSRdr.h"
#include "import/Reader.h"
#include "import/Writer.h"

namespace iw {

template <int32_t Id>
class FormatReader : public Reader {
    IW_OBJECT_CLASS(FormatReader, Id)
public:
    FormatReader() = default;
};

template <int32_t Id>
class FormatWriter : public Writer {
    IW_OBJECT_CLASS(FormatWriter, Id)
public:
    FormatWriter() = default;
};

using AIRdr = FormatReader<classid::kAIRdr>;
using AIWrt = FormatWriter<classid::kAIWrt>;
using ASCIIRdr = FormatReader<classid::kASCIIRdr>;
using ASCIIWrt = FormatWriter<classid::kASCIIWrt>;
using DCSWrt = FormatWriter<classid::kDCSWrt>;
using EPSWrt = FormatWriter<classid::kEPSWrt>;
using LRGRdr = FormatReader<classid::kLRGRdr>;
using PNGRdr = FormatReader<classid::kPNGRdr>;
using RTFRdr = FormatReader<classid::kRTFRdr>;
using RTFWrt = FormatWriter<classid::kRTFWrt>;
using TIFFRdr = FormatReader<classid::kTIFFRdr>;
using VEPSRdr = FormatReader<classid::kVEPSRdr>;
using PCDXFRdr = FormatReader<classid::kPCDXFRdr>;
using PSDWrt = FormatWriter<classid::kPSDWrt>;

}  // namespace iw
