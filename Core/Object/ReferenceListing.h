#pragma once
// Reference listers: the collecting pass of the container writer only
// follows the object references of each object it meets, and the field
// walk that serves every pass (FileFields, then FileElements) spends most of
// that pass on transfers of plain fields that do nothing there. A class may
// register a lister that makes exactly the ObjectRef calls its field walk
// makes in the collecting pass (the same members, retain flags and order,
// and the same side effects on the object), and nothing else. The writer
// calls it instead of the field walk; a class without one keeps the walk.
//
// A lister stands for one class only, not for its subclasses: a subclass
// that adds fields or references has its own field walk, which the writer
// takes unless the subclass registers a lister of its own.

#include <array>
#include <cstdint>

#include "Core/Object/MetaClass.h"

namespace iw {

class Fileable;
class NoteableStream;

using ReferenceLister = void (*)(Fileable& object, NoteableStream& stream);

// Registers lister for objects of exactly classId (a class table row);
// answers true (for a namespace-scope registration), false for an id outside
// the table.
bool RegisterReferenceLister(int32_t classId, ReferenceLister lister);
namespace reference_listing_detail {
// One slot per class table row (ReferenceListing.cpp), and the testing switch.
extern std::array<ReferenceLister, kClassTableSize> gListers;
extern bool gListersEnabled;
}  // namespace reference_listing_detail

// The lister registered for classId; null when none is, when the id is
// outside the table, or while listers are switched off. Inline: the
// collecting pass asks once an object.
inline ReferenceLister GetReferenceLister(int32_t classId) {
    if (!reference_listing_detail::gListersEnabled || classId < 0 || classId >= kClassTableSize)
        return nullptr;
    return reference_listing_detail::gListers[static_cast<size_t>(classId)];
}
// Switches the listers off (and on again), so that tests write the same
// documents through the field walk alone and compare the bytes.
void SetReferenceListersEnabledForTesting(bool enabled);

}  // namespace iw
