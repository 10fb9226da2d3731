#pragma once
// EMFRdr: the reader of enhanced metafiles. It plays the metafile into a
// new document; a metafile the program wrote with its document included
// opens as that document, read back by the native readers.

#include <cstdint>

#include "Core/Db/Reader.h"
#include "import/AllRdr.h"

namespace iw {

namespace classid {
inline constexpr int32_t kEMFRdr = 463;
}  // namespace classid

class EMFRdr : public EdgeRdr {
    IW_OBJECT_CLASS(EMFRdr, classid::kEMFRdr)
public:
    EMFRdr() = default;
    // " EMF" at offset 40: the header record's signature.
    bool CanRead(MFile* file) override;
    // False after a read that found an embedded document (that document is
    // where it was saved), true otherwise.
    bool WantsFixup() override;
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
};

// The metafile's bytes played into a document: its header, or (with an
// embedded document) that document read through the native readers.
// Raises the player's error; sets *embeddedFound.
OPtr<Object> ReadMetafileBytes(const uint8_t* bytes, size_t length, bool* embeddedFound);

}  // namespace iw
