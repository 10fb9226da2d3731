// The table of reference listers, one slot per class table row.
#include "Core/Object/ReferenceListing.h"

#include <array>

#include "Core/Object/MetaClass.h"

namespace iw {

namespace {

// Filled by namespace-scope registrations before main; constant-initialised,
// so that registrations of any translation unit find it ready.
constinit std::array<ReferenceLister, kClassTableSize> g_referenceListers{};
constinit bool g_referenceListersEnabled = true;

}  // namespace

bool RegisterReferenceLister(int32_t classId, ReferenceLister lister) {
    if (classId < 0 || classId >= kClassTableSize)
        return false;
    g_referenceListers[static_cast<size_t>(classId)] = lister;
    return true;
}

ReferenceLister GetReferenceLister(int32_t classId) {
    if (!g_referenceListersEnabled || classId < 0 || classId >= kClassTableSize)
        return nullptr;
    return g_referenceListers[static_cast<size_t>(classId)];
}

void SetReferenceListersEnabledForTesting(bool enabled) {
    g_referenceListersEnabled = enabled;
}

}  // namespace iw
