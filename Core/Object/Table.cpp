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
    int32_t index = 0;
    const int32_t result = TableSearch(*this, candidate, compare, &index);
    if (index < count_) {
        if (result == 0)
            return Slots()[index];
        // A key after the probed element goes behind it. Any positive
        // answer counts as after, so a comparison that answers magnitudes
        // rather than exactly 1 still keeps the table in order.
        if (result > 0)
            ++index;
    }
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

int32_t TableSearch(const Table& table, const Object* key, TableCompare compare, int32_t* index) {
    // The element count is a 16-bit quantity; the table never grows past it.
    uint16_t low = 0;
    uint16_t high = static_cast<uint16_t>(table.GetCount());
    uint16_t probe = 0;
    int32_t result = 0;
    while (low < high) {
        probe = static_cast<uint16_t>(static_cast<uint16_t>(high + low - 1) >> 1);
        result = compare(key, table.At(probe));
        if (result == 0)
            break;
        if (result < 0)
            high = probe;
        else
            low = static_cast<uint16_t>(probe + 1);
    }
    if (index)
        *index = probe;
    return result;
}

Table* NewTable() {
    return NewObject<Table>();
}

}  // namespace iw
