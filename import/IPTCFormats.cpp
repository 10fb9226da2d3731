/*
 * Turns a document with IPTC-IIM data into one stream of datasets wrapped around the native
 * document, and reads it back. On saving, IPTCWriter refreshes the fixed datasets in the
 * document's IPTCData, streams them, opens dataset 8:10 with a zero length, lets the native writer
 * append, then goes back to fill in the length. On reading, IPTCData consumes the datasets first
 * and the native reader continues from where it left the same open stream, so that order matters.
 * A document without IPTCData is saved as plain native data.
 */
#include "import/IPTCFormats.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <new>
#include <optional>

#include "Core/Props/ContainerServices.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IPTCData.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/VDict.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "Core/Object/NewObjectWith.h"

namespace iw {

IW_REGISTER_CLASS(IPTCReader);
IW_REGISTER_CLASS(IPTCWriter);

namespace iptcformats_detail {

constexpr unsigned char kTagMarker = 0x1C;
constexpr int32_t kObjectRecord = 8, kObjectDataset = 10;
constexpr int32_t kExtendedHeaderSize = 9;

// The value goes out high byte first after a plain two-byte length. Record 1, dataset 0, value 4
// gives 1C 01 00 00 02 00 04, whose first six bytes are kIptcSignature.
void PutShortDataset(std::string& out, int record, int dataset, uint16_t value) {
    const unsigned char bytes[] = {kTagMarker, uint8_t(record), uint8_t(dataset), 0, 2, uint8_t(value >> 8),
                                   uint8_t(value)};
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The text must be shorter than 32768 bytes: the top bit of the length field marks the extended
// form that ExtendedHeader builds. The eight characters "14050900" get the length bytes 00 08.
void PutTextDataset(std::string& out, int record, int dataset, const std::string& text) {
    const unsigned char head[] = {kTagMarker, uint8_t(record), uint8_t(dataset), uint8_t(text.size() >> 8),
                                  uint8_t(text.size())};
    out.append(reinterpret_cast<const char*>(head), sizeof head);
    out += text;
}

// 80 04 says that the real length follows in four bytes. The header therefore takes 9 bytes
// whatever the length, which lets Write overwrite it in place.
std::string ExtendedHeader(int record, int dataset, uint32_t length) {
    const unsigned char bytes[] = {kTagMarker, uint8_t(record), uint8_t(dataset), 0x80, 0x04,
                                   uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                                   uint8_t(length)};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void WriteAll(MStream* stream, const std::string& bytes) {
    stream->WriteBytes(int32_t(bytes.size()), bytes.data());
}

// Opens the stream for reading and closes it on every way out.
class ReadScope {
public:
    // If Open throws, the destructor does not run, so a stream that failed to open is not closed
    // here.
    explicit ReadScope(MStream* stream) : stream_(stream) { stream_->Open(kStreamRead); }
    ~ReadScope() {
        // Destructors are noexcept by default, so an exception from Close that got out would end
        // the program, even while a read error is already unwinding.
        try {
            stream_->Close();
        } catch (const std::exception&) {
            // The read's own error is the one that matters.
        }
    }
    // A copy would close the same stream a second time.
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    MStream* stream_;
};

}  // namespace iptcformats_detail

// Holds the same seven values, in the same order, that IPTCWriter::Write puts into IPTCData. The
// time gains "00", so "140509" becomes the eight characters "14050900".
std::string IptcEnvelope(const std::string& hhmmss, const std::string& yyyymmdd) {
    using namespace iptcformats_detail;
    std::string out;
    PutShortDataset(out, 1, 0, 4);
    PutShortDataset(out, 1, 20, 20);
    PutShortDataset(out, 1, 22, 8);
    PutTextDataset(out, 1, 30, "Inkwright10");
    PutTextDataset(out, 1, 40, hhmmss + "00");
    PutTextDataset(out, 1, 70, yyyymmdd);
    PutShortDataset(out, 2, 0, 4);
    return out;
}

bool SkipIptcDatasets(MStream* stream) {
    using namespace iptcformats_detail;
    for (;;) {
        int32_t record = 0, dataset = 0;
        int64_t length = 0;
        if (!ReadIptcHeader(stream, &record, &dataset, &length))
            return false;
        if (record == kObjectRecord && dataset == kObjectDataset)
            return true;
        // Added in 64 bits, because an extended length near the 32-bit limit would overflow the
        // sum. A dataset that claims to reach past the end of the stream stops the scan, and Seek
        // takes only 32-bit positions.
        const int64_t next = int64_t(stream->GetPosition()) + length;
        if (next > stream->GetSize() || next > INT32_MAX)
            return false;
        stream->Seek(int32_t(next));
    }
}

bool IPTCReader::CanRead(MFile* file) {
    return ReadFileStart(file, kIptcSignature, 6, 0);
}

OPtr<Object> IPTCReader::ReadStream(MName*, MStream* stream) {
    if (!stream)
        return nullptr;
    iptcformats_detail::ReadScope open(stream);
    bool placing = false;
    // Without an application board the file counts as opened, not placed, and its datasets are
    // kept.
    if (BlackBoard* app = GetAppBoard())
        placing = MStringIsYes(ObjectCast<MString>(app->Lookup(MNameIntern("WeArePlacingFile"))));
    // The datasets (kept unless the file is being placed); a broken dataset
    // header ends them, and the native reader is given what follows the
    // 8:10 header, or the whole stream of a file without the signature.
    OPtr<IPTCData> data(NewIPTCData());
    const bool read = data->ReadFromStream(stream, !placing);
    OPtr<KVX2Rdr> native(NewKVX2Rdr());
    OPtr<Object> document = native->ReadOpenStream(nullptr, stream);
    // The datasets are attached only when they were read successfully and the native reader
    // returned a document header. Otherwise the document is still returned, without them.
    if (!placing && read && document)
        if (auto* header = ObjectCast<IWDocHeader>(document.get()))
            header->SetIptcData(data.get());
    return document;
}

IPTCWriter::IPTCWriter() = default;

IPTCWriter::~IPTCWriter() {
    ReleaseObj(native_);
}

namespace iptcformats_detail {
std::optional<std::tm> gTimeForTesting;
}  // namespace iptcformats_detail

// The time is copied, so the caller's struct need not outlive the call. It applies to every later
// save until null is passed.
void SetIptcTimeForTesting(const std::tm* time) {
    iptcformats_detail::gTimeForTesting.reset();
    if (time)
        iptcformats_detail::gTimeForTesting = *time;
}

void IPTCWriter::Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) {
    using namespace iptcformats_detail;
    // Created at the first save, then reused by later ones and released in the destructor.
    if (!native_) {
        native_ = NewKVX5Wrt();
        RetainObj(native_);
        native_->SetTrailer(false);
    }
    // The caller may pass either the header itself or the DocMan that holds it.
    IWDocHeader* header = ObjectCast<IWDocHeader>(document);
    if (!header)
        if (auto* docMan = ObjectCast<DocMan>(document))
            header = docMan->GetHeader();
    IPTCData* data = header ? header->GetIptcData() : nullptr;
    if (!data) {
        native_->Write(dataType, stream, document, page, file);
        return;
    }
    std::tm local{};
    if (gTimeForTesting) {
        local = *gTimeForTesting;
    } else {
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &local);
    }
    char hhmmss[40], yyyymmdd[40];  // room for any int the fields could hold
    std::snprintf(hhmmss, sizeof hhmmss, "%.02i%.02i%.02i", local.tm_hour, local.tm_min, local.tm_sec);
    std::snprintf(yyyymmdd, sizeof yyyymmdd, "%.04i%.02i%.02i", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    // These go into the document's own IPTCData, so the object in memory changes with the save.
    // They must be set before WriteToStream below.
    data->SetDatasetShort(1, 0, 4);
    data->SetDatasetShort(1, 20, 20);
    data->SetDatasetShort(1, 22, 8);
    const std::string service = "Inkwright10";
    data->SetDataset(1, 30, 0, service.data(), static_cast<int32_t>(service.size()));
    const std::string envelope = std::string(hhmmss) + "00";
    data->SetDataset(1, 40, 0, envelope.data(), static_cast<int32_t>(envelope.size()));
    data->SetDataset(1, 70, 0, yyyymmdd, static_cast<int32_t>(std::strlen(yyyymmdd)));
    data->SetDatasetShort(2, 0, 4);
    // The thumbnail: left out of documents written for the clipboard or
    // embedding, of the fallback save after a failed one, and when the
    // preference says no. (The header's version says nothing about that:
    // every document the current writers saved carries 4, as clipboard
    // documents do.)
    if (IsContainerWriteRunning() || IsRecoverySaveRunning() || !GetPrefBool("WriteKVX2ThumbnailOnSave")) {
        // Removed rather than merely not set, since the IPTCData may still hold a thumbnail entry
        // from the file it was read from or from an earlier save.
        data->Remove(2, 202);
        data->Remove(2, 201);
        data->Remove(2, 200);
    } else {
        data->SetDatasetShort(2, 200, 13);
        data->SetDatasetShort(2, 201, 0);
        data->SetDatasetShort(2, 202, 0);
    }
    data->WriteToStream(stream, header);
    // 7:10 size mode 0, then the 8:10 header whose length follows the write.
    std::string head;
    static constexpr unsigned char kSizeMode[] = {kTagMarker, 7, 10, 0, 1, 0};
    head.append(reinterpret_cast<const char*>(kSizeMode), sizeof kSizeMode);
    head += ExtendedHeader(kObjectRecord, kObjectDataset, 0);
    WriteAll(stream, head);
    // The first byte of the object data, just after the 9-byte header.
    const int32_t position = stream->GetPosition();
    native_->Write(dataType, stream, document, page, file);
    // The native writer leaves the stream after its container's header.
    const int32_t size = stream->GetSize();
    // Taken before dataset 9:10 is appended, so the length covers the native document alone. With
    // position 500 and size 20500 it is 20000, and the header at 491 gets the length bytes 00 00
    // 4E 20.
    const uint32_t length = uint32_t(size - position);
    stream->Seek(position - kExtendedHeaderSize);
    WriteAll(stream, ExtendedHeader(kObjectRecord, kObjectDataset, length));
    // Back to the end, or the closing dataset would overwrite the start of the document.
    stream->Seek(size);
    // Repeats the object's length in a plain dataset of four bytes, after the object data.
    const unsigned char confirmed[] = {kTagMarker, 9, 10, 0, 4, uint8_t(length >> 24), uint8_t(length >> 16),
                                       uint8_t(length >> 8), uint8_t(length)};
    stream->WriteBytes(int32_t(sizeof confirmed), confirmed);
}

IPTCReader* NewIPTCReader() {
    return NewObject<IPTCReader>();
}

IPTCWriter* NewIPTCWriter() {
    return NewObject<IPTCWriter>();
}

}  // namespace iw
