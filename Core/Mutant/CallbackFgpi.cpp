// IPexFgpi: the file-dialog filter lists a plug-in asks of the host, built
// from the data-type registry: pairs of zero-ended texts (a type's
// description, then its patterns) ending with two zero bytes, in one block
// of the host allocator that the plug-in frees through the same allocator.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/PexRegistry.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/MName.h"

namespace iw {
namespace callbackfgpi_detail {

constexpr PexResult kOutOfMemory = PexResult(0x80040002);
constexpr PexResult kBadArgument = PexResult(0x80040001);

// The allocator of the host instance the interface object belongs to.
void* AllocatorOf(::IPexFgpi* self) {
    auto* object = reinterpret_cast<HostInterfaceObject*>(self);
    return object && object->owner ? object->owner->allocator : nullptr;
}

// A zeroed block of the host allocator, or null (an allocation failure
// raised by the program's handler is taken as none).
char* AllocateList(::IPexFgpi* self, size_t size) {
    try {
        return static_cast<char*>(HostCallocAllocRetry(size, AllocatorOf(self)));
    } catch (...) {
        return nullptr;
    }
}

PexResult GetEmptyFilterList(::IPexFgpi* self, int32_t, char** list) {
    if (!list)
        return kBadArgument;
    *list = AllocateList(self, 4);
    if (!*list)
        return kOutOfMemory;
    std::memset(*list, 0, 4);
    return 0;
}

// Bits 0 and 2 of the flags ask for the readable types with all their
// patterns, bits 1 and 3 for the writable ones with their primary pattern;
// a type both readable and writable is listed once, as readable when that
// is asked.
PexResult GetFileFilters(::IPexFgpi* self, int32_t flags, char** list) {
    if (!list)
        return kBadArgument;
    *list = nullptr;
    std::vector<std::pair<std::string, std::string>> entries;
    size_t size = 2;
    try {
        for (int32_t i = 0; i < DataTypeCount(); ++i) {
            MName* type = DataTypeAt(i);
            std::string description;
            if (!type || !GetDataTypeNames(type, nullptr, &description))
                continue;
            std::string patterns;
            if ((flags & 5) && DataTypeHasReader(type))
                patterns = GetDataTypeFilter(type, false);
            else if ((flags & 10) && DataTypeHasWriter(type))
                patterns = GetDataTypeFilter(type, true);
            if (patterns.empty())
                continue;
            size += description.size() + 1 + patterns.size() + 1;
            entries.emplace_back(std::move(description), std::move(patterns));
        }
    } catch (...) {
        return kOutOfMemory;
    }
    char* block = AllocateList(self, size);
    if (!block)
        return kOutOfMemory;
    size_t at = 0;
    for (const auto& [description, patterns] : entries) {
        std::memcpy(block + at, description.c_str(), description.size() + 1);
        at += description.size() + 1;
        std::memcpy(block + at, patterns.c_str(), patterns.size() + 1);
        at += patterns.size() + 1;
    }
    block[at] = 0;
    block[at + 1] = 0;
    *list = block;
    return 0;
}

}  // namespace callbackfgpi_detail

void FillFgpiSlots(IPexFgpiVtbl& t) {
    using namespace callbackfgpi_detail;
    t.FgpiGetEmptyFilterList = GetEmptyFilterList;
    t.FgpiGetFileFilters = GetFileFilters;
}

}  // namespace iw
