#pragma once
// The native "IPTC" document files (data types "DataTypeIPTC" and
// "DataTypeIPTCTemplate"): an IPTC-IIM stream of big-endian datasets whose
// object data (dataset 8:10) is the native document. IPTCWriter writes the
// envelope and application datasets, the document's own datasets (kept in
// its header's IPTCData) and its thumbnail, then the document through a
// KVX5 writer; IPTCReader reads the datasets into the document's IPTCData
// (not when the file is being placed) and the document after the 8:10
// header, or a file without the signature as a plain native document.

#include <cstdint>
#include <ctime>
#include <string>

#include "Core/Db/Reader.h"
#include "Core/Db/Writer.h"

namespace iw {

class KVX5Wrt;

// The first six bytes of the program's IPTC files: dataset 1:00 with a
// two-byte value whose high byte is 0.
inline constexpr unsigned char kIptcSignature[6] = {0x1C, 0x01, 0x00, 0x00, 0x02, 0x00};

class IPTCReader : public Reader {
    IW_OBJECT_CLASS(IPTCReader, classid::kIPTCReader)
public:
    IPTCReader() = default;
    bool CanRead(MFile* file) override;
    bool WantsFixup() override { return false; }
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
};

class IPTCWriter : public Writer {
    IW_OBJECT_CLASS(IPTCWriter, classid::kIPTCWriter)
public:
    IPTCWriter();
    ~IPTCWriter() override;
    void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) override;

private:
    KVX5Wrt* native_ = nullptr;  // owned
};

// The local time the next saves write into 1:40 and 1:70 (null: the
// clock's).
void SetIptcTimeForTesting(const std::tm* time);

IPTCReader* NewIPTCReader();
IPTCWriter* NewIPTCWriter();

// The envelope and application datasets written before the document, for
// the local time given ("HHMMSS" and "YYYYMMDD"): 1:00, 1:20, 1:22, 1:30,
// 1:40, 1:70 and 2:00.
std::string IptcEnvelope(const std::string& hhmmss, const std::string& yyyymmdd);
// Reads dataset headers from the stream's position until the 8:10 header
// (consumed: the stream then stands at the object data) or an invalid
// header; true when 8:10 was reached.
bool SkipIptcDatasets(MStream* stream);

}  // namespace iw
