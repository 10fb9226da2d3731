// Damaged copies of a saved plain container whose reference numbers name
// other objects: the files the reader's checks of read-ahead objects meet.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Db/ArrowPath.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MName.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LinePat.h"
#include "Core/Paint/Procedure.h"
#include "support/ContainerBytes.h"
#include "support/RaisedCode.h"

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

// Makes the process's intern tables of shared colours, arrowheads, line
// patterns and fills, which the runtime makes on first use and keeps (like
// the names of its name table).
inline void MakeInternTables() {
    ArrowTableCount();
    LinePatTableCount();
    ProcedureTableCount();
    OPtr<Color6> color(NewColor6());
    Color6::Intern(color.get());
}

// What an open of damaged bytes came to: the code it raised (0 when none)
// and the objects it left alive once released, new names and the intern
// tables aside.
struct CountedOpen {
    int32_t code = 0;
    int64_t leftAlive = 0;
};

// Runs open (an open of damaged bytes, with whatever the test does to the
// document, released when it returns) and counts what it left alive. Some
// damaged documents that open keep rings alive after their release, which
// the count reports for the test to judge: the leak checker ignores what
// the open allocates.
inline CountedOpen CountOpen(const std::function<void()>& open) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler ignore;
#endif
    CountedOpen result;
    MakeInternTables();
    const size_t liveBefore = Runtime::Get().LiveObjectCount();
    const int32_t namesBefore = NameTableUsed();
    result.code = RaisedCode(open);
    const auto names = static_cast<size_t>(NameTableUsed() - namesBefore);
    result.leftAlive =
        static_cast<int64_t>(Runtime::Get().LiveObjectCount()) - static_cast<int64_t>(liveBefore + names);
    return result;
}

}  // namespace iw::test
