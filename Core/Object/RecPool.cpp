#include "Core/Object/RecPool.h"

#include <algorithm>

#include "Core/Object/BoardMessage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"

namespace iw {

IW_REGISTER_CLASS(RecPool);

void RecPool::SetCapacity(int32_t n) {
    n = std::max(n, count_);
    if (n > 0xFFFF || !SetElemCount(n))
        Raise(err::kMemory);
    capacity_ = n;
}

void RecPool::AddListener(Object* key, Object* listener, int32_t selector) {
    for (int32_t i = 0; i < count_; ++i) {
        Record& r = Records()[i];
        if (r.listener == listener && r.key == key && listener) {
            r.selector = selector;
            return;
        }
    }
    if (count_ >= capacity_)
        SetCapacity(capacity_ + kRecPoolGrowth);
    Records()[count_++] = Record{key, listener, selector};
}

void RecPool::RemoveListener(Object* key, Object* listener) {
    for (int32_t i = 0; i < count_; ++i) {
        Record& r = Records()[i];
        if (r.listener && r.listener == listener && (!key || r.key == key)) {
            r = Record{nullptr, nullptr, 0};
            ++cleared_;
        }
    }
    Compact();
}

void RecPool::Notify(Object* key, Object* value) {
    ++notifyDepth_;
    try {
        for (int32_t i = 0; i < count_; ++i) {
            const Record r = Records()[i];  // re-read: a delivery may grow or clear the pool
            // A listener that went away without leaving is skipped.
            if (r.listener && r.key == key && Runtime::Get().IsLiveObject(r.listener))
                DeliverBoardMessage(r.selector, r.listener, key, value);
        }
    } catch (...) {
        --notifyDepth_;
        Compact();
        throw;
    }
    --notifyDepth_;
    Compact();
}

void RecPool::Compact() {
    if (notifyDepth_ > 0)
        return;
    if (cleared_ > 0) {
        Record* records = Records();
        int32_t to = 0;
        for (int32_t from = 0; from < count_; ++from)
            if (records[from].listener)
                records[to++] = records[from];
        for (int32_t i = to; i < count_; ++i)
            records[i] = Record{nullptr, nullptr, 0};
        count_ = to;
        cleared_ = 0;
    }
    if (capacity_ - count_ >= kRecPoolMaxSpare) {
        // Shrinking is best effort.
        if (SetElemCount(count_ + kRecPoolGrowth))
            capacity_ = count_ + kRecPoolGrowth;
    }
}

RecPool* NewRecPool() {
    return NewObject<RecPool>();
}

}  // namespace iw
