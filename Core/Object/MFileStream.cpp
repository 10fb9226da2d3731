/*
 * Moves bytes between memory and a file through one handle, and narrows the file system's 64-bit
 * positions and sizes to 32 bits, raising when they do not fit. Open stores the handle that Read,
 * Write and Seek work on; Close or the destructor gives it up. Open and Close change handle_ and
 * isOpen_ together, with kNoFile marking the closed state.
 */
#include "Core/Object/MFileStream.h"

#include <algorithm>
#include <limits>

#include "Core/Object/MFile.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/OleStream.h"

namespace iw {

IW_REGISTER_CLASS(MFileStream);

namespace {

int32_t Fit32(int64_t value) {
    if (value < 0 || value > std::numeric_limits<int32_t>::max())
        Raise(err::kFileFailed);
    return static_cast<int32_t>(value);
}

}  // namespace

MFileStream::~MFileStream() {
    // The result is ignored because a destructor must not raise; call Close to learn of a failure.
    if (handle_ != filesys::kNoFile)
        filesys::CloseFile(handle_);
}

void MFileStream::InitWithFile(int32_t classId, MFile* file) {
    Object::Init(classId);
    file_ = file;
}

void MFileStream::Open(int16_t mode) {
    if (!file_)
        Raise(err::kFileFailed);
    if (handle_ != filesys::kNoFile)
        Close();
    handle_ = file_->OpenHandle(mode);
    isOpen_ = true;
}

bool MFileStream::Read(int32_t* count, void* buffer) {
    const int32_t wanted = std::max(0, *count);
    size_t got = 0;
    if (wanted > 0 && !filesys::ReadFile(handle_, buffer, static_cast<size_t>(wanted), &got))
        Raise(err::kFileFailed);
    *count = static_cast<int32_t>(got);
    return got == 0;
}

void MFileStream::Write(int32_t* count, const void* buffer) {
    const auto* data = static_cast<const uint8_t*>(buffer);
    int32_t remaining = *count;
    while (remaining > 0) {
        // 150000 bytes go out as 65535, 65535 and 18930. When a later piece fails, the earlier
        // ones have already been written.
        const int32_t piece = std::min(remaining, kFileWritePieceBytes);
        size_t put = 0;
        if (!filesys::WriteFile(handle_, data, static_cast<size_t>(piece), &put) || put != static_cast<size_t>(piece))
            Raise(err::kWriteFailed);
        data += piece;
        remaining -= piece;
    }
}

bool MFileStream::Seek(int32_t position) {
    if (!filesys::SeekFile(handle_, position))
        Raise(err::kFileFailed);
    return position == GetSize();
}

int32_t MFileStream::GetPosition() {
    if (handle_ == filesys::kNoFile)
        return 0;
    return Fit32(filesys::FilePosition(handle_));
}

int32_t MFileStream::GetSize() {
    // -1 stands for "no handle" and, like a negative answer from FileSize, leads to the file's own
    // size below.
    const int64_t size = handle_ != filesys::kNoFile ? filesys::FileSize(handle_) : -1;
    if (size >= 0)
        return Fit32(size);
    return file_ ? file_->GetSize() : 0;
}

void MFileStream::Close() {
    if (handle_ == filesys::kNoFile)
        return;
    const filesys::FileHandle handle = handle_;
    // Forgotten before the close is tried, so that a failing close leaves no handle for the
    // destructor to close again.
    handle_ = filesys::kNoFile;
    isOpen_ = false;
    if (!filesys::CloseFile(handle))
        Raise(err::kMemory);
}

MFileStream* NewFileStream(MFile* file) {
    if (auto* embedded = ObjectCast<OleFile>(file))
        return embedded->GetStream();
    return NewObjectInitWith<MFileStream>(
        [&](MFileStream& stream) { stream.InitWithFile(MFileStream::kClassId, file); });
}

}  // namespace iw
