#include "import/ReaderRegistry.h"

#include <unordered_map>
#include <vector>

#include "Core/Object/MDict.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "import/Reader.h"
#include "import/Writer.h"

namespace iw {

namespace {

struct ReaderRegistryState : RuntimeState {
    std::unordered_map<const MName*, std::vector<DocumentReader>> readers;
    std::unordered_map<const MName*, std::vector<DocumentWriter>> writers;
    // The reader and writer objects: data-type name to a list of objects in
    // registration order (the application publishes these dictionaries as
    // "Readers" and "Writers").
    OPtr<MDict> readerObjects = NewMDict();
    OPtr<MDict> writerObjects = NewMDict();
};

// Appends the object to the list kept under the data type.
void AppendToTypeList(MDict* dict, MName* dataType, Object* obj) {
    auto* list = dynamic_cast<MList*>(dict->Lookup(dataType));
    if (!list) {
        OPtr<MList> fresh = NewMList();
        dict->Set(dataType, fresh.get());
        list = fresh.get();
    }
    list->Append(obj);
}

ReaderRegistryState& Registry() {
    return Runtime::Get().State<ReaderRegistryState>();
}

// A copy of the list, so that a reader may register others while it runs.
template <class Map>
auto EntriesFor(const Map& map, const MName* dataType) {
    const auto found = map.find(dataType);
    return found == map.end() ? typename Map::mapped_type{} : found->second;
}

// Closes the stream when the read is over, also when a reader raised.
class OpenedStream {
public:
    explicit OpenedStream(MStream& stream) : stream_(stream) { stream_.Open(0); }
    ~OpenedStream() {
        try {
            stream_.Close();
        } catch (const ExceptionRec&) {
            // The read's own result or error is what the caller needs.
        }
    }
    OpenedStream(const OpenedStream&) = delete;
    OpenedStream& operator=(const OpenedStream&) = delete;

private:
    MStream& stream_;
};

}  // namespace

void RegisterReader(int32_t, MName* dataType, DocumentReader reader) {
    Registry().readers[dataType].push_back(std::move(reader));
}

void RegisterWriter(int32_t, MName* dataType, DocumentWriter writer) {
    Registry().writers[dataType].push_back(std::move(writer));
}

void RegisterReader(int32_t readerClass, MName* dataType, Reader* reader) {
    OPtr<Reader> held = reader;
    AppendToTypeList(Registry().readerObjects.get(), dataType, reader);
    // A file is read through the reader's file read (which honours the link
    // flag); a stream alone through its stream read.
    RegisterReader(readerClass, dataType, [held, dataType](MFile* file, MStream& stream, bool link) {
        return file ? held->Read(dataType, file, link) : held->ReadStream(dataType, &stream);
    });
}

void RegisterWriter(int32_t writerClass, MName* dataType, Writer* writer) {
    OPtr<Writer> held = writer;
    AppendToTypeList(Registry().writerObjects.get(), dataType, writer);
    RegisterWriter(writerClass, dataType, [held, dataType](MStream& stream, Object* document) {
        held->Write(dataType, &stream, document, nullptr, nullptr);
    });
}

OPtr<Object> FindReaderForFile(int32_t, MName* dataType, MFile* file, bool linkImports) {
    if (!dataType || !file)
        return nullptr;
    for (const DocumentReader& reader : EntriesFor(Registry().readers, dataType)) {
        OPtr<MStream> stream = NewFileStream(file);
        OPtr<Object> document;
        {
            OpenedStream open(*stream);
            document = reader(file, *stream, linkImports);
        }
        if (document)
            return document;
    }
    return nullptr;
}

OPtr<Object> FindReaderByType(int32_t, MName* dataType, MStream* stream) {
    if (!dataType || !stream)
        return nullptr;
    const int32_t start = stream->GetPosition();
    for (const DocumentReader& reader : EntriesFor(Registry().readers, dataType)) {
        stream->Seek(start);
        if (OPtr<Object> document = reader(nullptr, *stream, false))
            return document;
    }
    return nullptr;
}

void WriterFindByName(int32_t, MName* dataType, MStream* stream, Object* document) {
    if (!dataType || !stream)
        return;
    for (const DocumentWriter& writer : EntriesFor(Registry().writers, dataType))
        writer(*stream, document);
}

MDict* RegisteredReaders() {
    return Registry().readerObjects.get();
}

MDict* RegisteredWriters() {
    return Registry().writerObjects.get();
}

}  // namespace iw
