#pragma once
// IPTCData: the IPTC datasets a document carries (caption, keywords,
// credits...), kept by the document header in memory only. Entries are
// addressed by record, dataset and repeat index; this is the empty set the
// header makes on first request, to which the IPTC reader and writer add
// their datasets.
//
// With it, the stream routines of IPTC-IIM data that the open dialog's
// preview needs: reading one dataset header, and finding the thumbnail
// datasets (2:200 its kind, 2:201 a second value, 2:202 its data).

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

class MStream;

class IPTCData : public Object {
    IW_OBJECT_CLASS(IPTCData, classid::kIPTCData)
    IW_CLONEABLE(IPTCData)
public:
    IPTCData() = default;

    // Number of datasets held.
    int32_t GetEntryCount() const { return count_; }

protected:
    IPTCData(const IPTCData& other) = default;

private:
    int16_t count_ = 0;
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
