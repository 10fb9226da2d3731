#include "Core/Object/OleStream.h"

#include <algorithm>

#include "Core/Object/NewObjectWith.h"

namespace iw {

IW_REGISTER_CLASS(OleStream);
IW_REGISTER_CLASS(OleFile);

// --- OleStream

void OleStream::InitWithIStream(int32_t classId, MStream* stream) {
    Object::Init(classId);
    inner_ = stream;
}

void OleStream::Open(int16_t) {
    Seek(0);
}

bool OleStream::Read(int32_t* count, void* buffer) {
    const int32_t wanted = std::max(0, *count);
    *count = 0;
    if (!inner_)
        return false;
    int32_t got = wanted;
    try {
        inner_->Read(&got, buffer);
    } catch (const ExceptionRec&) {
        return false;
    }
    *count = std::clamp(got, 0, wanted);
    return *count == 0;
}

void OleStream::Write(int32_t* count, const void* buffer) {
    const int32_t wanted = std::max(0, *count);
    if (!inner_) {
        *count = 0;
        if (wanted > 0)
            Raise(err::kWriteFailed);
        return;
    }
    int32_t written = wanted;
    try {
        inner_->Write(&written, buffer);
    } catch (const ExceptionRec&) {
        Raise(err::kWriteFailed);
    }
    if (written < wanted)
        Raise(err::kWriteFailed);
    *count = written;
}

bool OleStream::Seek(int32_t position) {
    if (!inner_ || position < 0)
        return false;
    try {
        inner_->Seek(position);
    } catch (const ExceptionRec&) {
        return false;
    }
    return true;
}

int32_t OleStream::GetPosition() {
    if (!inner_)
        return 0;
    try {
        return inner_->GetPosition();
    } catch (const ExceptionRec&) {
        return 0;
    }
}

int32_t OleStream::GetSize() {
    if (!inner_)
        return 0;
    const int32_t remembered = GetPosition();
    int32_t size = 0;
    try {
        size = inner_->GetSize();
    } catch (const ExceptionRec&) {
        size = 0;
    }
    Seek(remembered);
    return size;
}

OleStream* NewOleStream(MStream* stream) {
    return NewObjectInitWith<OleStream>([&](OleStream& s) { s.InitWithIStream(OleStream::kClassId, stream); });
}

// --- OleFile

void OleFile::InitWithStream(int32_t classId, OleStream* stream) {
    Object::Init(classId);
    stream_ = stream;
}

OleFile* NewOleFile(OleStream* stream) {
    return NewObjectInitWith<OleFile>([&](OleFile& file) { file.InitWithStream(OleFile::kClassId, stream); });
}

}  // namespace iw
