/*
 * Supplies the default steps of a reader and the helpers that derived readers can share. Read
 * opens a stream on a file and passes it to ReadStream, which answers null unless a derived class
 * overrides it; AfterRead works later on the finished document's block. ReadFileStart tests
 * content through a file handle of its own, apart from the stream of a read.
 */
#include "Core/Db/Reader.h"

#include <cctype>
#include <cstring>

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/FileSystem.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MutantFileStream.h"

namespace iw {

IW_REGISTER_CLASS(Reader);

bool Reader::CanRead(MFile*) {
    return false;
}

void Reader::AfterRead(Object* document, MDirectory* directory) {
    auto* header = ObjectCast<IWDocHeader>(document);
    // A document that is no IWDocHeader, or whose block is missing, is left as it is.
    if (auto* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr)
        block->CheckLinksAndFonts(directory);
}

OPtr<Object> Reader::Read(MName* dataType, MFile* file, bool) {
    if (!file)
        return nullptr;
    OPtr<MStream> stream = OpenStreamForFile(file);
    // Open for the read and closed after it, also when the read raised.
    struct Closing {
        MStream& stream;
        ~Closing() {
            try {
                stream.Close();
            } catch (const ExceptionRec&) {
                // The read's own result or error is what the caller needs.
            }
        }
    } closing{*stream};
    // The closing guard already exists here, so a raise from Open also leads to Close.
    stream->Open(0);
    return ReadStream(dataType, stream.get());
}

OPtr<Object> Reader::ReadStream(MName*, MStream*) {
    return nullptr;
}

bool ReadFileStart(MFile* file, const void* expected, int32_t length, int32_t offset) {
    if (!file || !expected || length < 0 || length >= 260 || offset < 0)
        return false;
    std::string path;
    try {
        file->GetPath(path);
    } catch (const std::exception&) {
        return false;
    }
    const filesys::FileHandle handle = filesys::OpenFile(path, 0);
    if (handle == filesys::kNoFile)
        return false;
    // With length at most 259, at least one zero stays behind the bytes read, which keeps strlen
    // below inside the buffer.
    char bytes[260] = {};
    size_t got = 0;
    const bool read = filesys::SeekFile(handle, offset) &&
                      filesys::ReadFile(handle, bytes, static_cast<size_t>(length), &got);
    filesys::CloseFile(handle);
    if (!read || got < static_cast<size_t>(length))
        return false;
    const auto* want = static_cast<const char*>(expected);
    if (std::memcmp(bytes, want, static_cast<size_t>(length)) == 0)
        return true;
    if (std::memchr(want, 0, static_cast<size_t>(length)))
        return false;
    // A zero byte ends the file's text: then it cannot match.
    if (std::strlen(bytes) != static_cast<size_t>(length))
        return false;
    // Expected "%PDF" thus also matches "%pdf". The casts matter because tolower is undefined for
    // negative values other than EOF.
    for (int32_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(bytes[i])) != std::tolower(static_cast<unsigned char>(want[i])))
            return false;
    return true;
}

ReaderDocument NewReaderDocument() {
    ReaderDocument made;
    made.header = OPtr<IWDocHeader>(NewIWDocHeader());
    made.block = ObjectCast<Block>(made.header->GetBlock());
    if (!made.block)
        Raise(err::kMemory);
    // Layers are made only when no default layer exists, so a block that already has one gets no
    // second set.
    if (!made.block->GetDefaultLayer())
        made.block->CreateStandardLayers();
    made.layer = made.block->GetDefaultLayer();
    if (!made.layer)
        Raise(err::kMemory);
    return made;
}

// With nested scopes on one stream, only the one that found it closed closes it; a null stream
// makes both ends do nothing.
ReaderStreamScope::ReaderStreamScope(MStream* stream) : stream_(stream), opened_(stream && !stream->IsOpen()) {
    if (opened_)
        stream_->Open(kStreamRead);
}

ReaderStreamScope::~ReaderStreamScope() {
    if (!opened_)
        return;
    // An exception leaving a destructor would end the program.
    try {
        stream_->Close();
    } catch (const ExceptionRec&) {
    }
}

}  // namespace iw
