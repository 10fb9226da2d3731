/*
 * Reads, edits and writes IPTC datasets held in one vector sorted by a packed 32-bit key. Lookups
 * and edits find their place by binary search on that key, so the sort order must survive any
 * change to the vector. ReadFromStream takes headers through ReadIptcHeader and stores data
 * through SetEntry; WriteToStream walks the vector and so emits datasets in key order.
 * FindThumbnailDatasets uses the same header reader but stores nothing. Both readers rely on
 * ReadIptcHeader leaving the stream on the first data byte.
 */
#include "Core/Db/IPTCData.h"

#include <algorithm>
#include <cstring>

#include "Core/Db/PreviewTrailer.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"

namespace iw {

IW_REGISTER_CLASS(IPTCData);

namespace iptcdata_detail {

constexpr uint8_t kMarker = 0x1C;
// The six bytes are themselves a dataset start: marker, record 1, dataset 0, length 0x0002, then
// the first data byte, 0.
constexpr uint8_t kSignature[6] = {0x1C, 0x01, 0x00, 0x00, 0x02, 0x00};

// Read puts the number of bytes it got into count, so a stream shorter than six bytes fails the
// test. The rewind matters on success too: the caller reads the signature again as the ordinary
// dataset 1:0.
bool HasIptcSignature(MStream* stream) {
    uint8_t head[6] = {};
    int32_t count = 6;
    stream->Seek(0);
    stream->Read(&count, head);
    stream->Seek(0);
    return count == 6 && std::equal(head, head + 6, kSignature);
}

void WriteHeader(MStream* stream, uint32_t key, uint32_t length) {
    // Undoes the packing of IptcKey: 0x02190003 gives record 2 and dataset 25. The repeat index in
    // the low 16 bits is not written; a reader counts it again from the order of the datasets.
    const auto record = static_cast<uint8_t>(key >> 24), dataset = static_cast<uint8_t>(key >> 16);
    // The short form has 15 bits for the length, because the top bit of the fourth byte announces
    // the extended form. A length of 0x8000 is therefore written as 80 04 00 00 80 00 after the
    // dataset number.
    if (length < 0x8000) {
        const uint8_t head[5] = {kMarker, record, dataset, static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length)};
        stream->WriteBytes(5, head);
    } else {
        const uint8_t head[9] = {kMarker, record, dataset, 0x80, 0x04, static_cast<uint8_t>(length >> 24),
                                 static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length)};
        stream->WriteBytes(9, head);
    }
}

}  // namespace iptcdata_detail

uint32_t IptcKey(int32_t record, int32_t dataset, int32_t index) {
    if (record < 1 || record > 6 || dataset < 0 || dataset > 255 || index < 0 || index > 65535)
        return 0;
    // With the index in the low bits, the repeats of a dataset are neighbours in key order: 2:25
    // gives 0x02190000, 0x02190001 and so on, before 2:26 at 0x021A0000.
    return static_cast<uint32_t>(record) << 24 | static_cast<uint32_t>(dataset) << 16 | static_cast<uint32_t>(index);
}

void IPTCData::SwapMembers(Object& other) {
    Object::SwapMembers(other);
    std::swap(entries_, static_cast<IPTCData&>(other).entries_);
}

bool IPTCData::FindKey(uint32_t key, int32_t* index) const {
    // The index is set on a miss as well, and equals the entry count when the key is above all
    // those held; SetEntry inserts at that place to keep the order.
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const Entry& e, uint32_t k) { return e.key < k; });
    if (index)
        *index = static_cast<int32_t>(it - entries_.begin());
    return it != entries_.end() && it->key == key;
}

// Since empty data erases or is ignored, no stored entry has zero bytes. Erasing one repeat does
// not renumber the ones after it.
void IPTCData::SetEntry(uint32_t key, std::vector<uint8_t> data) {
    if (key == 0)
        return;
    int32_t index = 0;
    const bool found = FindKey(key, &index);
    const auto at = entries_.begin() + index;
    if (data.empty()) {
        if (found)
            entries_.erase(at);
        return;
    }
    if (found)
        at->data = std::move(data);
    else
        entries_.insert(at, Entry{key, std::move(data)});
}

void IPTCData::SetDataset(int32_t record, int32_t dataset, int32_t index, const void* bytes, int32_t length) {
    std::vector<uint8_t> data;
    if (bytes && length > 0) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        data.assign(p, p + length);
    }
    SetEntry(IptcKey(record, dataset, index), std::move(data));
}

void IPTCData::SetDatasetShort(int32_t record, int32_t dataset, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    SetDataset(record, dataset, 0, bytes, 2);
}

const std::vector<uint8_t>* IPTCData::FindData(int32_t record, int32_t dataset, int32_t index) const {
    const uint32_t key = IptcKey(record, dataset, index);
    int32_t at = 0;
    if (key == 0 || !FindKey(key, &at))
        return nullptr;
    // The pointer leads into the entry itself, so it holds only until the set is next changed.
    return &entries_[static_cast<size_t>(at)].data;
}

bool IPTCData::GetDataset(int32_t record, int32_t dataset, int32_t index, void* buffer, int32_t bufferLength,
                          int32_t* outLength) const {
    const std::vector<uint8_t>* data = FindData(record, dataset, index);
    if (!data)
        return false;
    int32_t length = static_cast<int32_t>(data->size());
    if (buffer) {
        // A short buffer truncates without failing: for a 10-byte entry and room for 4, four bytes
        // are copied, the length reported is 4 and the result is still true. A negative room
        // counts as 0.
        length = std::min(length, std::max(bufferLength, 0));
        if (length > 0)
            std::memcpy(buffer, data->data(), static_cast<size_t>(length));
    }
    if (outLength)
        *outLength = length;
    return true;
}

int32_t IPTCData::CountRepeats(int32_t record, int32_t dataset) const {
    const uint32_t key = IptcKey(record, dataset, 0);
    int32_t at = 0;
    if (key == 0 || !FindKey(key, &at))
        return 0;
    int32_t n = 0;
    // Dropping the low 16 bits compares record and dataset alone, so the walk stops at the first
    // entry of another dataset.
    for (size_t i = static_cast<size_t>(at); i < entries_.size() && (entries_[i].key >> 16) == (key >> 16); ++i)
        ++n;
    return n;
}

void IPTCData::Remove(int32_t record, int32_t dataset) {
    std::erase_if(entries_, [&](const Entry& e) {
        const auto r = static_cast<int32_t>(e.key >> 24), d = static_cast<int32_t>((e.key >> 16) & 0xFF);
        return record == -1 || (r == record && (dataset == -1 || d == dataset));
    });
}

// Entries already held are not cleared first: a dataset read replaces the one with the same key
// and the others stay. When a read raises, what was stored before it stays too.
bool IPTCData::ReadFromStream(MStream* stream, bool keep) {
    using namespace iptcdata_detail;
    if (!stream || !HasIptcSignature(stream))
        return false;
    try {
        int32_t lastRecord = -1, lastDataset = -1, repeat = 0;
        for (;;) {
            int32_t record = 0, dataset = 0;
            int64_t length = 0;
            if (!ReadIptcHeader(stream, &record, &dataset, &length))
                break;
            if (record == 8 && dataset == 10)
                break;
            // Every length is checked against what the stream holds before
            // anything is allocated or skipped.
            const int64_t at = stream->GetPosition();
            if (length < 0 || at + length > stream->GetSize())
                break;
            // The sequence 2:25, 2:25, 2:80 gets the indexes 0, 1, 0. Datasets that are not
            // stored, such as empty ones, still advance the count.
            repeat = record == lastRecord && dataset == lastDataset ? repeat + 1 : 0;
            lastRecord = record;
            lastDataset = dataset;
            const bool thumbnail = record == 2 && dataset >= 200 && dataset <= 202;
            const uint32_t key = IptcKey(record, dataset, repeat);
            if (keep && !thumbnail && key != 0 && length > 0) {
                std::vector<uint8_t> data(static_cast<size_t>(length));
                stream->ReadBytes(static_cast<int32_t>(length), data.data());
                SetEntry(key, std::move(data));
            } else {
                stream->Seek(static_cast<int32_t>(at + length));
            }
        }
    } catch (const ExceptionRec&) {
        return false;
    }
    return true;
}

void IPTCData::WriteToStream(MStream* stream, Object* document) const {
    using namespace iptcdata_detail;
    for (const Entry& e : entries_) {
        // The bytes stored under 2:202 are not written; the entry only marks the place where the
        // thumbnail goes.
        if (e.key == IptcKey(2, 202, 0)) {
            const int32_t header = stream->GetPosition();
            const uint8_t head[9] = {kMarker, 2, 202, 0x80, 0x04, 0, 0, 0, 0};
            stream->WriteBytes(9, head);
            try {
                WritePreviewBmp(document, stream);
                const int32_t end = stream->GetPosition();
                // With the header at 100 and the end at 5109 the length is 5000, patched in at
                // 105. It is below 0x8000, yet the 9-byte form must be kept because nine bytes
                // were reserved before the size was known.
                const auto length = static_cast<uint32_t>(end - header - 9);
                stream->Seek(header);
                WriteHeader(stream, e.key, 0x8000);  // the 9-byte form
                stream->Seek(header + 5);
                const uint8_t bytes[4] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                          static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
                stream->WriteBytes(4, bytes);
                stream->Seek(end);
            } catch (const ExceptionRec&) {
                stream->Seek(header);
            }
            continue;
        }
        WriteHeader(stream, e.key, static_cast<uint32_t>(e.data.size()));
        stream->WriteBytes(static_cast<int32_t>(e.data.size()), e.data.data());
    }
}

IPTCData* NewIPTCData() {
    return NewObject<IPTCData>();
}

// The 64-bit result leaves -1 free for failure: four FF bytes give 4294967295, and the bytes 01 2C
// give 300.
int64_t ReadBigEndianValue(MStream* stream, int32_t n) {
    if (!stream || n < 1 || n > 4)
        return -1;
    unsigned char bytes[4] = {};
    int32_t count = n;
    stream->Read(&count, bytes);
    if (count != n)
        return -1;
    int64_t value = 0;
    for (int32_t i = 0; i < n; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The bytes 1C 02 19 00 05 mean record 2, dataset 25, length 5. The outputs are set only on
// success, but the stream has moved past the bytes read even on failure.
bool ReadIptcHeader(MStream* stream, int32_t* record, int32_t* dataset, int64_t* length) {
    if (!stream)
        return false;
    unsigned char head[5] = {};
    int32_t count = 5;
    stream->Read(&count, head);
    if (count != 5 || head[0] != 0x1C)
        return false;
    int64_t n;
    if (head[3] & 0x80) {
        // Only 0x80 announces an extended length, of 1 to 4 bytes.
        if (head[3] != 0x80)
            return false;
        n = ReadBigEndianValue(stream, head[4]);
    } else {
        n = (int64_t{head[3]} << 8) | head[4];
    }
    if (n < 0)
        return false;
    *record = head[1];
    *dataset = head[2];
    *length = n;
    return true;
}

// The kind and second value may already be written when the result is false, so they count only
// when it is true.
bool FindThumbnailDatasets(MStream* stream, int32_t* kind, int32_t* second, int32_t* length, int32_t* position) {
    if (!stream)
        return false;
    bool haveKind = false, haveSecond = false;
    for (;;) {
        int32_t record = 0, dataset = 0;
        int64_t n = 0;
        if (!ReadIptcHeader(stream, &record, &dataset, &n) || record >= 3)
            return false;
        const int64_t start = stream->GetPosition();
        if (start + n > stream->GetSize())
            return false;
        if (record == 2 && dataset == 202 && haveSecond) {
            if (n > INT32_MAX)
                return false;
            *length = static_cast<int32_t>(n);
            *position = static_cast<int32_t>(start);
            return true;
        }
        // A 2:201 that comes before any 2:200 is skipped like other datasets. A value that is not
        // 1 to 4 bytes long ends the search with false.
        if (record == 2 && (dataset == 200 || (dataset == 201 && haveKind))) {
            const int64_t value = ReadBigEndianValue(stream, static_cast<int32_t>(n));
            if (value < 0)
                return false;
            if (dataset == 200) {
                *kind = static_cast<int32_t>(value);
                haveKind = true;
            } else {
                *second = static_cast<int32_t>(value);
                haveSecond = true;
            }
            // Reading the value has already brought the stream to the next header, so the seek
            // below is not needed.
            continue;
        }
        stream->Seek(static_cast<int32_t>(start + n));
    }
}

}  // namespace iw
