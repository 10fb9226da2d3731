#pragma once
// MName: an interned MString, one object per distinct text for the whole
// process, so that names (attribute names, board keys, dictionary keys)
// compare by identity. The process-wide name table holds one reference to
// every name and never removes one.

#include <cstdint>
#include <string_view>

#include "Core/Object/MString.h"

namespace iw {

// Nodes of the name table are numbered with 16 bits; interning beyond the
// last number raises -108 (err::kMemory).
inline constexpr int32_t kNameTableInitialSlots = 1200;
inline constexpr int32_t kNameTableGrowth = 20;
inline constexpr int32_t kNameTableMaxNodes = 65535;
inline constexpr int32_t kNameBuckets = 71;

class MName : public MString {
    IW_OBJECT_CLASS(MName, classid::kMName)
public:
    MName() = default;

    // Identity: names are equal only when they are the same object.
    int32_t Compare(const Object* other) const override;
    // After reading: the name already interned with the same text, or this
    // one, entered in the table.
    Object* ResolveAfterRead(bool* flag) override;
};

// The unique name for text, created and entered in the table when new. The
// table's reference is the only one the call accounts for.
MName* MNameIntern(std::string_view text);
// The name already interned for text, or null: never enters a name, so
// that a text the program does not know leaves the table as it was.
MName* FindInternedName(std::string_view text);
// MNameIntern, retained once more for a caller that keeps the name.
MName* InternName(std::string_view text);
// Creates the name table (1200 node slots) when it does not exist yet.
void InitNameTable();
// Bucket of a text: the bytes added up as signed 8-bit values, the sum taken
// as an unsigned 32-bit number, modulo 71.
uint32_t NameBucket(std::string_view text);
// Node slots of the table (0 before it exists) and the last node handed out.
int32_t NameTableCapacity();
int32_t NameTableUsed();

}  // namespace iw
