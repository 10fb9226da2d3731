#pragma once
// IPTCData: the IPTC datasets a document carries (caption, keywords,
// credits...), kept by the document header in memory only. Entries are
// addressed by record, dataset and repeat index; this is the empty set the
// header makes on first request, to which the IPTC reader and writer add
// their datasets.

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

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

}  // namespace iw
