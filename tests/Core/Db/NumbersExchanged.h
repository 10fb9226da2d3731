// Damaged copies of a saved plain container whose reference numbers name
// other objects: the files the reader's checks of read-ahead objects meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Object/ClassIds.h"
#include "Core/Object/MetaClass.h"
#include "support/ContainerBytes.h"

namespace iw::test {

struct ContainerDamage {
    std::vector<uint8_t> bytes;
    std::string what;
};

// Every 16-bit value of the object area that is the number of an object
// whose class `from` accepts, changed to the number of every other object
// whose class `to` accepts (by the class table).
inline std::vector<ContainerDamage> NumbersExchanged(const std::vector<uint8_t>& saved,
                                                     bool (*from)(const MetaClass* record),
                                                     bool (*to)(const MetaClass* record)) {
    const testing::ContainerTable table = testing::ReadContainerTable(saved);
    std::vector<uint32_t> replacements;
    std::vector<bool> replaced(table.objectClassIds.size() + 1, false);
    for (size_t i = 0; i < table.objectClassIds.size(); ++i) {
        const testing::ContainerTable::ClassEntry* entry = table.Find(table.objectClassIds[i]);
        const MetaClass* record = entry ? FindClassByName(entry->name) : nullptr;
        if (!record)
            continue;
        if (to(record))
            replacements.push_back(static_cast<uint32_t>(i + 1));
        replaced[i + 1] = from(record);
    }
    std::vector<ContainerDamage> damaged;
    for (size_t at = 12; at + 1 < table.tableOffset; ++at) {
        const uint32_t value = (uint32_t{saved[at]} << 8) | saved[at + 1];
        if (value >= replaced.size() || !replaced[value])
            continue;
        for (const uint32_t number : replacements) {
            if (number == value)
                continue;
            std::vector<uint8_t> bytes = saved;
            bytes[at] = static_cast<uint8_t>(number >> 8);
            bytes[at + 1] = static_cast<uint8_t>(number);
            damaged.push_back({std::move(bytes), "number at " + std::to_string(at) + " " + std::to_string(value) +
                                                     " -> " + std::to_string(number)});
        }
    }
    return damaged;
}

// An object list or an element list.
inline bool IsListClass(const MetaClass* record) {
    return record->IsKindOf(classid::kMList) || record->IsKindOf(classid::kElemList);
}

}  // namespace iw::test
