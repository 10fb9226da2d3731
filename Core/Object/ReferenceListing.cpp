// The tables of reference listers and record writers, one slot per class
// table row.
#include "Core/Object/ReferenceListing.h"

#include <array>

#include "Core/Object/MetaClass.h"

namespace iw {

namespace reference_listing_detail {

// Filled by namespace-scope registrations before main; constant-initialised,
// so that registrations of any translation unit find it ready.
constinit std::array<ReferenceLister, kClassTableSize> gListers{};
constinit std::array<const std::type_info*, kClassTableSize> gListerTypes{};
constinit bool gListersEnabled = true;
constinit std::array<RecordWriter, kClassTableSize> gRecordWriters{};
constinit std::array<const std::type_info*, kClassTableSize> gRecordWriterTypes{};
constinit bool gRecordWritersEnabled = true;

}  // namespace reference_listing_detail

bool RegisterReferenceLister(int32_t classId, ReferenceLister lister, const std::type_info& type) {
    if (classId < 0 || classId >= kClassTableSize)
        return false;
    reference_listing_detail::gListers[static_cast<size_t>(classId)] = lister;
    reference_listing_detail::gListerTypes[static_cast<size_t>(classId)] = &type;
    return true;
}

void SetReferenceListersEnabledForTesting(bool enabled) {
    reference_listing_detail::gListersEnabled = enabled;
}

bool RegisterRecordWriter(int32_t classId, RecordWriter writer, const std::type_info& type) {
    if (classId < 0 || classId >= kClassTableSize)
        return false;
    reference_listing_detail::gRecordWriters[static_cast<size_t>(classId)] = writer;
    reference_listing_detail::gRecordWriterTypes[static_cast<size_t>(classId)] = &type;
    return true;
}

void SetRecordWritersEnabledForTesting(bool enabled) {
    reference_listing_detail::gRecordWritersEnabled = enabled;
}

}  // namespace iw
