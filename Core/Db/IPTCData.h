#pragma once
// IPTCData: the IPTC datasets a document carries (caption, keywords,
// credits...), kept by the document header in memory (the IPTC document
// files carry them through save and open). Entries are addressed by record,
// dataset and repeat index and kept in key order.
//
// With it, the stream routines of IPTC-IIM data that the open dialog's
// preview needs: reading one dataset header, and finding the thumbnail
// datasets (2:200 its kind, 2:201 a second value, 2:202 its data).

#include <cstdint>
#include <vector>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

class MStream;

// The key of (record, dataset, repeat index): record * 2^24 + dataset *
// 2^16 + index for records 1 to 6, datasets 0 to 255 and indexes 0 to
// 65535; 0 (which no operation accepts) for anything else, so records 7 to
// 9 (the object data and its sizes) are never stored.
uint32_t IptcKey(int32_t record, int32_t dataset, int32_t index);

class IPTCData : public Object {
    IW_OBJECT_CLASS(IPTCData, classid::kIPTCData)
    IW_CLONEABLE(IPTCData)
public:
    struct Entry {
        uint32_t key = 0;
        std::vector<uint8_t> data;
    };

    IPTCData() = default;

    // Number of datasets held.
    int32_t GetEntryCount() const { return static_cast<int32_t>(entries_.size()); }
    const std::vector<Entry>& Entries() const { return entries_; }

    // Binary search: true when the key is held; index where it is or
    // would be inserted.
    bool FindKey(uint32_t key, int32_t* index) const;
    // Replaces or inserts the entry (kept in key order); no data removes it.
    void SetEntry(uint32_t key, std::vector<uint8_t> data);
    // A copy of the bytes; no bytes (or a length not above 0) removes the
    // dataset. An invalid key does nothing.
    void SetDataset(int32_t record, int32_t dataset, int32_t index, const void* bytes, int32_t length);
    // The value as two big-endian bytes at index 0.
    void SetDatasetShort(int32_t record, int32_t dataset, uint16_t value);
    // The entry's bytes, or null.
    const std::vector<uint8_t>* FindData(int32_t record, int32_t dataset, int32_t index) const;
    // Whether the entry exists; with a buffer copies at most bufferLength
    // bytes and *outLength is the count copied, else the entry's length.
    bool GetDataset(int32_t record, int32_t dataset, int32_t index, void* buffer, int32_t bufferLength,
                    int32_t* outLength) const;
    // Consecutive entries from (record, dataset, 0); 0 when that is absent.
    int32_t CountRepeats(int32_t record, int32_t dataset) const;
    // record -1: every entry; dataset -1: every entry of the record;
    // otherwise the entries of (record, dataset).
    void Remove(int32_t record, int32_t dataset);

    // Reads dataset headers from the start of a stream with the signature
    // until an invalid header or the 8:10 header (consumed: the stream then
    // stands at the object data). With keep every dataset but 2:200-2:202
    // is stored under its repeat index (consecutive datasets of the same
    // record and dataset count from 0). A length past the stream's end is
    // an invalid header. False without the signature (the stream back at
    // 0) or when a read raises.
    bool ReadFromStream(MStream* stream, bool keep);
    // Every entry in key order: a 5-byte header below 0x8000 bytes, else
    // the 9-byte extended one. 2:202 is the document's thumbnail (a BMP of
    // its preview), its length filled in after it; when the thumbnail
    // fails the dataset is left out.
    void WriteToStream(MStream* stream, Object* document) const;

protected:
    IPTCData(const IPTCData& other) = default;
    void SwapMembers(Object& other) override;

private:
    std::vector<Entry> entries_;
};

// An empty set; -108 when memory runs out.
IPTCData* NewIPTCData();

// n (1 to 4) big-endian bytes from the stream; -1 for another n or when
// they do not all come.
int64_t ReadBigEndianValue(MStream* stream, int32_t n);
// One dataset header at the stream's position: 0x1C, record, dataset and a
// 16-bit length, or 0x80 and the count (1 to 4) of the length bytes that
// follow. False when the five bytes do not come, the first is not 0x1C or
// the length cannot be read.
bool ReadIptcHeader(MStream* stream, int32_t* record, int32_t* dataset, int64_t* length);
// From the stream's position, reads datasets while their record is below 3:
// 2:200 gives the kind, 2:201 (after 2:200) the second value, and 2:202
// (after 2:201) ends the search with its length and the position of its
// data. Other datasets are skipped. Any failure, a dataset reaching past
// the stream's end or a record of 3 or more first gives false.
bool FindThumbnailDatasets(MStream* stream, int32_t* kind, int32_t* second, int32_t* length, int32_t* position);

}  // namespace iw
