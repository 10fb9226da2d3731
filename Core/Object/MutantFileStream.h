#pragma once
// MutantFileStream: the file stream handed to import readers, writers and
// plug-in components. It keeps one retained companion object (the object
// the stream was made for), reached through AccessAttachment.

#include "Core/Object/MFileStream.h"

namespace iw {

class MutantFileStream : public MFileStream {
    IW_OBJECT_CLASS(MutantFileStream, classid::kMutantFileStream)
    IW_CLONEABLE(MutantFileStream)
public:
    MutantFileStream() = default;
    // A clone: a closed stream over the same file holding the same
    // companion (its own reference). The open handle is not shared, so
    // closing or destroying one stream never closes the other's.
    MutantFileStream(const MutantFileStream& other);

    // With get, stores the companion (or null) in *slot; else takes *slot as
    // the companion, retaining it and releasing the one held before.
    void AccessAttachment(Object** slot, bool get) override;

private:
    OPtr<Object> attachment_;
};

// The stream a reader or writer opens a file through: an embedded
// document's file (an OleFile) supplies its own stream; any other file gets
// a new MutantFileStream over it (-108 when memory runs out; an error while
// it is set up deletes it and is raised again).
MFileStream* OpenStreamForFile(MFile* file);

}  // namespace iw
