/*
 * Fetches documents through the hooks that GetChannelReaders answers and keeps them: FileChannel
 * on the first GetDocument, OLEChannel whenever ReadDocument is called. A hook that is not set
 * acts like a data type without readers.
 */
#include "Core/Object/Channel.h"

#include "Core/Object/ChannelReaders.h"
#include "Core/Object/MFile.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/IWFile.h"

namespace iw {

IW_REGISTER_CLASS(Channel);
IW_REGISTER_CLASS(FileChannel);
IW_REGISTER_CLASS(OLEChannel);

// --- FileChannel

void FileChannel::InitWithFile(int32_t classId, MFile* file) {
    Object::Init(classId);
    file_ = file;
}

void FileChannel::GetName(std::string& out) {
    if (file_)
        file_->GetName(out);
    else
        out.clear();
}

Object* FileChannel::GetDocument() {
    if (!document_ && file_) {
        // The data type is determined again on each call until a document is kept, even while no
        // read hook is set.
        MName* dataType = AppOpenFile(file_.get());
        if (auto read = GetChannelReaders().readFile)
            document_ = read(dataType, file_.get());
    }
    return document_.get();
}

FileChannel* NewFileChannel(MFile* file) {
    return NewObjectInitWith<FileChannel>([&](FileChannel& c) { c.InitWithFile(FileChannel::kClassId, file); });
}

// --- OLEChannel

bool OLEChannel::ReadDocument(MName* dataType, MStream* stream) {
    try {
        auto read = GetChannelReaders().readStream;
        // Without a hook the kept document becomes null and the answer is still true, so true does
        // not promise a document.
        document_ = read ? read(dataType, stream) : nullptr;
    } catch (const ExceptionRec&) {
        document_.reset();
        return false;
    }
    return true;
}

void OLEChannel::WriteDocument(MName* dataType, MStream* stream) {
    if (auto write = GetChannelReaders().writeStream)
        write(dataType, stream, document_.get());
}

}  // namespace iw
