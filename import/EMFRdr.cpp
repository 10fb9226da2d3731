#include "import/EMFRdr.h"

#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Props/Data.h"
#include "import/emf/EmfPlayer.h"
#include "import/emf/EmfRecords.h"

namespace iw {

IW_REGISTER_CLASS(EMFRdr);

namespace emfrdr_detail {

// Whether the post-read step runs on the last document read: not on an
// embedded document, which keeps the place it was saved at.
bool gFixup = true;

// The stream's bytes from its start; the stream is opened when it is not.
std::vector<uint8_t> StreamBytes(MStream* stream) {
    std::vector<uint8_t> bytes;
    ReaderStreamScope streamScope(stream);
    stream->Seek(0);
    uint8_t chunk[65536];
    for (;;) {
        int32_t count = sizeof chunk;
        const bool ended = stream->Read(&count, chunk);
        if (count > 0)
            bytes.insert(bytes.end(), chunk, chunk + count);
        if (ended || count <= 0)
            break;
    }
    return bytes;
}

}  // namespace emfrdr_detail

using emfrdr_detail::gFixup;
using emfrdr_detail::StreamBytes;

bool EMFRdr::CanRead(MFile* file) {
    const uint8_t signature[4] = {' ', 'E', 'M', 'F'};
    return ReadFileStart(file, signature, 4, 40);
}

bool EMFRdr::WantsFixup() {
    return gFixup;
}

OPtr<Object> ReadMetafileBytes(const uint8_t* bytes, size_t length, bool* embeddedFound) {
    *embeddedFound = false;
    ReaderDocument document = NewReaderDocument();
    OPtr<DataList> embedded;
    {
        struct BuilderScope {
            DBIF* dbif = DBIFCreate(nullptr);
            ~BuilderScope() { DBIFDestroy(dbif); }
        } builder;
        builder.dbif->SetDoc(document.header.get());
        const int16_t code = EmfPlay(builder.dbif, document.block, bytes, length, &embedded);
        if (code != 0)
            Raise(code);
    }
    if (embedded) {
        *embeddedFound = true;
        // The picture built so far goes; the document comes from the data.
        document = ReaderDocument{};
        OPtr<DataStream> stream(NewDataStream(embedded.get()));
        stream->Open(kStreamRead);
        OPtr<Object> read = FindReaderByType(classid::kReader, MNameIntern("DataTypeIPTC"), stream.get());
        stream->Close();
        return read;
    }
    document.block->FixListClasses();
    return OPtr<Object>(document.header.get());
}

OPtr<Object> EMFRdr::ReadStream(MName*, MStream* stream) {
    gFixup = true;
    if (!stream)
        return nullptr;
    try {
        const std::vector<uint8_t> bytes = StreamBytes(stream);
        bool embedded = false;
        OPtr<Object> document = ReadMetafileBytes(bytes.data(), bytes.size(), &embedded);
        gFixup = !embedded;
        return document;
    } catch (...) {
        gFixup = true;
        throw;
    }
}

}  // namespace iw
