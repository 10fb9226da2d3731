#pragma once
// RecPool: the listener records of a property board. Each record names a
// board key, a listener and the selector code delivered to it. Neither key
// nor listener is retained. Removal during a notification only clears the
// record; cleared records are squeezed out when no notification runs.

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

inline constexpr int32_t kRecPoolGrowth = 5;
inline constexpr int32_t kRecPoolMaxSpare = 11;  // at this many spare records the pool shrinks to 5 spare

class RecPool : public Object {
    IW_OBJECT_CLASS(RecPool, classid::kRecPool)
public:
    struct Record {
        Object* key;
        Object* listener;
        int32_t selector;
    };

    RecPool() = default;

    size_t GetElemSize() const override { return sizeof(Record); }

    // A record with the same key and listener takes the new selector;
    // otherwise a record is appended (growing by 5). -108 when memory runs
    // out.
    void AddListener(Object* key, Object* listener, int32_t selector);
    // Clears every record of the listener for key (any key when key is
    // null), then compacts.
    void RemoveListener(Object* key, Object* listener);
    // Delivers (selector, listener, key, value) to every record of key in
    // index order; records added meanwhile are reached, removed ones
    // skipped. Compacts afterwards, also when a delivery raises.
    void Notify(Object* key, Object* value) override;
    // Squeezes out cleared records when no notification runs; keeps at
    // most 10 spare records.
    void Compact();
    // Resizes the storage to n records (not below the records in use).
    void SetCapacity(int32_t n);

    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    int32_t GetCleared() const { return cleared_; }
    const Record& RecordAt(int32_t index) const { return Records()[index]; }

private:
    Record* Records() const { return ElemsAs<Record>(); }
    int32_t capacity_ = 0;
    int32_t count_ = 0;
    int32_t cleared_ = 0;
    int32_t notifyDepth_ = 0;
};

RecPool* NewRecPool();

}  // namespace iw
