#include "Core/Db/IPTCData.h"

#include "Core/Object/MStream.h"

namespace iw {

IW_REGISTER_CLASS(IPTCData);

IPTCData* NewIPTCData() {
    return NewObject<IPTCData>();
}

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
            continue;
        }
        stream->Seek(static_cast<int32_t>(start + n));
    }
}

}  // namespace iw
