// The tables of reference listers and record writers, one slot per class
// table row.
#include "Core/Object/ReferenceListing.h"

#include <array>

#include "Core/Object/MetaClass.h"

namespace iw {

namespace reference_listing_detail {

// Constant-initialised, so that registrations of any translation unit find
// the tables ready.
constinit ExactTypeTable<ReferenceLister> gListers{};
constinit ExactTypeTable<RecordWriter> gRecordWriters{};

}  // namespace reference_listing_detail

bool RegisterReferenceLister(int32_t classId, ReferenceLister lister, const std::type_info& type) {
    return reference_listing_detail::gListers.Register(classId, lister, type);
}

void SetReferenceListersEnabledForTesting(bool enabled) {
    reference_listing_detail::gListers.enabled = enabled;
}

bool RegisterRecordWriter(int32_t classId, RecordWriter writer, const std::type_info& type) {
    return reference_listing_detail::gRecordWriters.Register(classId, writer, type);
}

void SetRecordWritersEnabledForTesting(bool enabled) {
    reference_listing_detail::gRecordWriters.enabled = enabled;
}

}  // namespace iw
