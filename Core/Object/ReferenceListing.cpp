// The table of reference listers, one slot per class table row.
#include "Core/Object/ReferenceListing.h"

#include <array>

#include "Core/Object/MetaClass.h"

namespace iw {

namespace reference_listing_detail {

// Filled by namespace-scope registrations before main; constant-initialised,
// so that registrations of any translation unit find it ready.
constinit std::array<ReferenceLister, kClassTableSize> gListers{};
constinit bool gListersEnabled = true;

}  // namespace reference_listing_detail

bool RegisterReferenceLister(int32_t classId, ReferenceLister lister) {
    if (classId < 0 || classId >= kClassTableSize)
        return false;
    reference_listing_detail::gListers[static_cast<size_t>(classId)] = lister;
    return true;
}

void SetReferenceListersEnabledForTesting(bool enabled) {
    reference_listing_detail::gListersEnabled = enabled;
}

}  // namespace iw
