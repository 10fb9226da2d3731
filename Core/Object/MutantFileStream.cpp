/*
 * Builds file streams that carry a companion object, and picks the stream through which a given
 * MFile is opened.
 */
#include "Core/Object/MutantFileStream.h"

#include "Core/Object/NewObjectWith.h"
#include "Core/Object/OleStream.h"

namespace iw {

IW_REGISTER_CLASS(MutantFileStream);

// The base is default-constructed rather than copied, so no open state comes across; InitWithFile
// then attaches the same file.
MutantFileStream::MutantFileStream(const MutantFileStream& other) : MFileStream(), attachment_(other.attachment_) {
    InitWithFile(kClassId, other.GetFile());
}

void MutantFileStream::AccessAttachment(Object** slot, bool get) {
    if (get)
        *slot = attachment_.get();
    else
        attachment_ = *slot;
}

MFileStream* OpenStreamForFile(MFile* file) {
    if (auto* embedded = ObjectCast<OleFile>(file))
        return embedded->GetStream();
    return NewObjectInitWith<MutantFileStream>(
        [&](MutantFileStream& stream) { stream.InitWithFile(MutantFileStream::kClassId, file); });
}

}  // namespace iw
