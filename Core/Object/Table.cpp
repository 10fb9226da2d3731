#include "Core/Object/Table.h"

#include "Core/Object/Assert.h"
#include "Core/Object/ExceptionRec.h"

namespace iw {

IW_REGISTER_CLASS(Table);

Object* Table::At(int32_t index) const {
    if (index < 0 || index >= count_)
        RaiseAssertion(__FILE__, __LINE__, "Table index out of range");
    return Slots()[index];
}

Object* Table::Intern(Object* candidate, TableCompare compare) {
    int32_t low = 0;
    int32_t high = count_;
    int32_t index = 0;
    while (low < high) {
        const int32_t mid = (low + high - 1) / 2;
        const int32_t result = compare(candidate, Slots()[mid]);
        if (result == 0)
            return Slots()[mid];
        if (result < 0)
            high = mid;
        else
            low = mid + 1;
    }
    index = low;
    const int32_t newCount = count_ + 1;
    if (newCount >= capacity_) {
        const int32_t grown = capacity_ + kTableGrowth;
        if (grown > 0xFFFF || !SetElemCount(grown))
            Raise(err::kMemory);
        capacity_ = grown;
    }
    Object** slots = Slots();
    for (int32_t i = count_; i > index; --i)
        slots[i] = slots[i - 1];
    slots[index] = candidate;
    count_ = newCount;
    return candidate;
}

void Table::Remove(const Object* obj) {
    Object** slots = Slots();
    for (int32_t i = 0; i < count_; ++i) {
        if (slots[i] == obj) {
            for (int32_t j = i; j + 1 < count_; ++j)
                slots[j] = slots[j + 1];
            slots[--count_] = nullptr;
            return;
        }
    }
}

Table* NewTable() {
    return NewObject<Table>();
}

}  // namespace iw
