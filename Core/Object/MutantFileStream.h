#pragma once
// MutantFileStream: the file stream handed to plug-in components. It keeps
// one retained companion object, reached through AccessAttachment.

#include "Core/Object/MFileStream.h"

namespace iw {

class MutantFileStream : public MFileStream {
    IW_OBJECT_CLASS(MutantFileStream, classid::kMutantFileStream)
public:
    MutantFileStream() = default;

    // With get, stores the companion (or null) in *slot; else takes *slot as
    // the companion, retaining it and releasing the one held before.
    void AccessAttachment(Object** slot, bool get) override;

private:
    OPtr<Object> attachment_;
};

}  // namespace iw
