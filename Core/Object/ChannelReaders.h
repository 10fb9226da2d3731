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
    // The first document the readers of the data type read from the file
    // (linking the files it imports when asked), or null; a reader's raise
    // passes on.
    OPtr<Object> (*readFile)(MName* dataType, MFile* file, bool linkImports) = nullptr;
    // The same on a stream, each reader starting at the stream's position.
    OPtr<Object> (*readStream)(MName* dataType, MStream* stream) = nullptr;
    // Runs every writer of the data type on the stream for the document.
    void (*writeStream)(MName* dataType, MStream* stream, Object* document) = nullptr;
};
void SetChannelReaders(const ChannelReaders& readers);
const ChannelReaders& GetChannelReaders();

}  // namespace iw
