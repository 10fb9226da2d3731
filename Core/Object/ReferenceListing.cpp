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
constinit ExactTypeTable<ReferenceLister> gQuietListers{};
constinit ExactTypeTable<ReferencePairReader> gPairReaders{};
// The writers that write their element count, few (a class or two each).
constinit std::array<RecordWriter, 8> gElemCountWriters{};

}  // namespace reference_listing_detail

bool RegisterReferenceLister(int32_t classId, ReferenceLister lister, const std::type_info& type) {
    return reference_listing_detail::gListers.Register(classId, lister, type);
}

bool CountsLikeObject(int32_t classId, const std::type_info& type) {
    const auto& table = reference_listing_detail::gQuietListers;
    if (!table.Get(classId))
        return false;
    // The registered type is most often the very type_info object.
    const std::type_info* const registered = table.types[static_cast<size_t>(classId)];
    return &type == registered || type == *registered;
}

void SetQuietListersEnabledForTesting(bool enabled) {
    reference_listing_detail::gQuietListers.enabled = enabled;
}

ReferencePairReader GetReferencePairReader(int32_t classId) {
    return reference_listing_detail::gPairReaders.Get(classId);
}

void SetReferencePairReadersEnabledForTesting(bool enabled) {
    reference_listing_detail::gPairReaders.enabled = enabled;
}

void SetReferenceListersEnabledForTesting(bool enabled) {
    reference_listing_detail::gListers.enabled = enabled;
}

bool RegisterRecordWriter(int32_t classId, RecordWriter writer, const std::type_info& type) {
    return reference_listing_detail::gRecordWriters.Register(classId, writer, type);
}

bool RegisterElemCountWriter(RecordWriter writer) {
    for (RecordWriter& slot : reference_listing_detail::gElemCountWriters) {
        if (slot == writer)
            return true;
        if (!slot) {
            slot = writer;
            return true;
        }
    }
    return false;
}

bool RecordWriterWritesElemCount(RecordWriter writer) {
    if (!writer)
        return false;
    for (const RecordWriter named : reference_listing_detail::gElemCountWriters)
        if (named == writer)
            return true;
    return false;
}

void SetRecordWritersEnabledForTesting(bool enabled) {
    reference_listing_detail::gRecordWriters.enabled = enabled;
}

}  // namespace iw
