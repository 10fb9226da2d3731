#pragma once
// The save path's writing of a document into a file: every writer
// registered for the data type runs in registration order, each on a
// stream of its own opened on the target file. A writer that writes the
// file itself (Writer::WriteSpecial) is not given a stream.

#include <cstdint>

namespace iw {

class MFile;
class MName;
class MStream;
class Object;
class Writer;

// For each writer of the data type: WriteSpecial, else a new file stream
// on target, RunWriter, AfterWrite. An error ends the loop (the failing
// writer's AfterWrite does not run) and passes on. A data type without
// writers writes nothing. page is the page record of a one-page export or
// null; finalFile the file that target will become (writers that name
// side files after the document use it).
void WriteWithWriters(int32_t writerClass, MName* dataType, MFile* target, Object* header, Object* page,
                      MFile* finalFile, Object* binding);
// Runs one writer on one stream: opens it for writing, Write, closes it
// (also when Write raises).
void RunWriter(Writer* writer, MName* dataType, MStream* stream, Object* header, Object* page, MFile* finalFile);
// Whether any writer is registered for the data type.
bool HasRegisteredWriter(MName* dataType);
// The first writer registered for the data type, or null.
Writer* FirstRegisteredWriter(MName* dataType);

}  // namespace iw
