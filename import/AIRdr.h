#pragma once
// AIRdr (class 14): the reader of Illustrator files and of the EPS files
// that Illustrator-compatible programs write, and of the clipboard's
// Illustrator data. It reads the file as tokens (it runs no PostScript) and
// builds editable elements through the document-building interface.
//
// A file that is not in the format (no "%!PS-Adobe" first line, no
// "Trailer", an embedded binary, font or native document in the header, a
// word the reader does not know) raises 14 inside the read, which makes the
// reader decline (null) so that the next reader of "DataTypeEPS" places the
// file whole; for "DataTypeAICB" the 14 reaches the paste. A user abort
// ends the read as a success with the elements finished so far.

#include <cstdint>

#include "Core/Db/Reader.h"

namespace iw {

class Block;
class DBIF;
class MStream;

class AIRdr : public Reader {
    IW_OBJECT_CLASS(AIRdr, classid::kAIRdr)
public:
    AIRdr() = default;
    // "%!PS" (either case) or the DOS EPS magic C5 D0 D3 C6 at offset 0.
    bool CanRead(MFile* file) override;
    // The document read from the stream; null when the data is not in the
    // format (not for "DataTypeAICB", which raises 14). Every other error
    // passes on with the half-built document released.
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
};

// Runs one import into the block through the interface: 0 on success,
// otherwise the error code (14, 10, 5, or a stream or building error). The
// stream is read from its current position. Never raises.
int32_t IllustratorImport(DBIF* dbif, Block* block, MStream* stream);
// The same reading at most length bytes (a binary EPS's PostScript
// section); a negative length reads to the end of the stream.
int32_t IllustratorImportSection(DBIF* dbif, Block* block, MStream* stream, int32_t length);

// The creator kind of the last import (2 by default): 1, 3, 4 and 7 for
// Illustrator 1, 3, 5 and 7, 5 for this program's earlier publishers.
int16_t LastAICreatorKindForTesting();

}  // namespace iw
