#pragma once
// Reader: the base of every reader that turns a file or stream of some data
// type into a new document (the root document header). Readers register
// under data types (ReaderRegistry.h) and are asked in registration order.

#include <cstdint>

#include "Core/Object/Object.h"
#include "Core/Props/VeltoManager.h"

namespace iw {

class Block;
class IWDocHeader;
class Layer;
class MDirectory;
class MFile;
class MName;
class MStream;

class Reader : public VeltoManager {
    IW_OBJECT_CLASS(Reader, classid::kReader)
public:
    Reader() = default;

    // Whether the file's first bytes are of this reader's format; false.
    virtual bool CanRead(MFile* file);
    // After a document was read from a file (the directory of that file, or
    // null): the document's block checks its links, profiles and fonts.
    virtual void AfterRead(Object* document, MDirectory* directory);
    // Whether the shared post-read step moves the first page; true.
    virtual bool WantsFixup() { return true; }
    // Makes a stream for the file and reads it with ReadStream; errors pass
    // on after the stream is released.
    virtual OPtr<Object> Read(MName* dataType, MFile* file, bool link);
    // The document read from the stream, or null for another format; null
    // here.
    virtual OPtr<Object> ReadStream(MName* dataType, MStream* stream);
    // Whether this reader reads its format: false for the stand-ins
    // registered in the place of formats whose code is not part of the
    // program yet (import/FormatStandIns.h). The file dialogs offer only
    // types with a reader that reads.
    virtual bool IsFormatBuilt() { return true; }
};

// The content test behind CanRead: length bytes at offset equal expected,
// or (when expected holds no 0 byte) equal it ignoring the case of letters.
// False for a null file, a length of 260 or more, a file that cannot be
// opened or is too short. Never raises.
bool ReadFileStart(MFile* file, const void* expected, int32_t length, int32_t offset);

// The document a reader builds into: a new header (NewIWDocHeader) whose
// block has its standard layers, with the block and its default layer.
// -108 when the block or the layer is missing.
struct ReaderDocument {
    OPtr<IWDocHeader> header;
    Block* block = nullptr;
    Layer* layer = nullptr;
};
ReaderDocument NewReaderDocument();

// A reader's stream for the length of a read: opened for reading when it
// is not open yet, and what was opened here closed at the end (a failure to
// close is ignored: the read's own result stands).
class ReaderStreamScope {
public:
    explicit ReaderStreamScope(MStream* stream);
    ~ReaderStreamScope();
    ReaderStreamScope(const ReaderStreamScope&) = delete;
    ReaderStreamScope& operator=(const ReaderStreamScope&) = delete;

private:
    MStream* stream_;
    bool opened_;
};

}  // namespace iw
