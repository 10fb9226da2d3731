#pragma once
// How channels reach the readers and writers registered for data types.
// The registry belongs to the document model (Core/Db/ReaderRegistry.h),
// which installs these at start-up (InstallChannelReaders); until it does,
// a channel reads no document and writes nothing, as with an empty
// registry.

#include "Core/Object/Object.h"

namespace iw {

class MFile;
class MName;
class MStream;

struct ChannelReaders {
    // The first document the readers of the data type read from the file,
    // or null; a reader's raise passes on. The files the document imports
    // are linked unless the preference "AlwaysEmbedImports" is on: the
    // preferences live above the object runtime, so the installed reader
    // reads it.
    OPtr<Object> (*readFile)(MName* dataType, MFile* file) = nullptr;
    // The same on a stream, each reader starting at the stream's position.
    OPtr<Object> (*readStream)(MName* dataType, MStream* stream) = nullptr;
    // Runs every writer of the data type on the stream for the document.
    void (*writeStream)(MName* dataType, MStream* stream, Object* document) = nullptr;
};
void SetChannelReaders(const ChannelReaders& readers);
const ChannelReaders& GetChannelReaders();

}  // namespace iw
