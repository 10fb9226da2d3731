#include "Core/Object/BufferedFilter.h"

#include <algorithm>
#include <cstring>

namespace iw {

IW_REGISTER_CLASS(BufferedFilter);

BufferedFilter::~BufferedFilter() {
    FreeBuffer();
}

void BufferedFilter::AllocateBuffer() {
    if (!buffer_)
        buffer_ = static_cast<uint8_t*>(ObjAlloc(static_cast<size_t>(bufferSize_)));
}

void BufferedFilter::FreeBuffer() {
    ObjFree(buffer_);
    buffer_ = nullptr;
}

void BufferedFilter::CheckUsable() {
    if (!IsUsable())
        Raise(err::kStreamNotOpen);
    AllocateBuffer();
}

void BufferedFilter::Fill() {
    if (mode_ != kStreamRead && mode_ != kStreamReadWrite)
        return;
    MStream& source = Source();
    const int32_t remembered = source.GetPosition();
    source.Seek(bufferPos_);
    int32_t count = bufferSize_;
    source.Read(&count, buffer_);
    valid_ = std::clamp(count, 0, bufferSize_);
    state_ &= ~kModified;
    source.Seek(remembered);
}

void BufferedFilter::SetBufferSize(int32_t n) {
    if (IsUsable() && buffer_ && (state_ & kWritten))
        Flush();
    FreeBuffer();
    if (n > 0)
        bufferSize_ = n;
    // The buffer restarts at the current position, so no cursor can lie
    // beyond a smaller buffer.
    bufferPos_ += cursor_;
    cursor_ = 0;
    valid_ = 0;
    state_ &= ~kModified;
    AllocateBuffer();
}

void BufferedFilter::SetMode(int16_t mode) {
    MStream& source = Source();
    if (IsUsable() && buffer_ && (state_ & kWritten))
        Flush();
    mode_ = mode;
    AllocateBuffer();
    state_ = 0;
    bufferPos_ = cursor_ = valid_ = 0;
    size_ = source.GetSize();
    state_ = kSizeKnown;
    Seek(source.GetPosition());
}

void BufferedFilter::Close() {
    CheckUsable();
    MStream& source = Source();
    Flush();
    source.Close();
    state_ &= ~(kWritten | kSizeKnown);
}

void BufferedFilter::Flush() {
    CheckUsable();
    if (!(state_ & kWritten))
        return;
    MStream& source = Source();
    source.Seek(bufferPos_);
    int32_t count = valid_;
    source.Write(&count, buffer_);
    if (count < valid_)
        Raise(err::kWriteFailed);
    size_ = std::max(size_, bufferPos_ + valid_);
    // The position stays where it was; the buffer restarts there.
    bufferPos_ += cursor_;
    cursor_ = valid_ = 0;
    state_ &= ~(kWritten | kModified);
}

int32_t BufferedFilter::GetSize() {
    if (!IsUsable())
        Raise(err::kStreamNotOpen);
    if (!(state_ & kSizeKnown)) {
        size_ = Source().GetSize();
        state_ |= kSizeKnown;
    }
    return size_;
}

int32_t BufferedFilter::GetPosition() {
    CheckUsable();
    return bufferPos_ + cursor_;
}

void BufferedFilter::Open(int16_t mode) {
    MStream& source = Source();
    AllocateBuffer();
    source.Open(mode);
    bufferPos_ = cursor_ = valid_ = size_ = 0;
    state_ = kWritten | kSizeKnown;
}

bool BufferedFilter::Read(int32_t* count, void* buffer) {
    // Most reads are a few bytes the buffer already holds: they are copied
    // at once, the sizes of single values without a call.
    const int32_t wanted = *count;
    if (wanted > 0 && buffer_ && IsUsable() && wanted <= valid_ - cursor_) {
        const uint8_t* from = buffer_ + cursor_;
        auto* out = static_cast<uint8_t*>(buffer);
        switch (wanted) {
        case 1:
            *out = *from;
            break;
        case 2:
            std::memcpy(out, from, 2);
            break;
        case 4:
            std::memcpy(out, from, 4);
            break;
        case 8:
            std::memcpy(out, from, 8);
            break;
        default:
            std::memcpy(out, from, static_cast<size_t>(wanted));
            break;
        }
        cursor_ += wanted;
        return false;
    }
    return ReadRefilling(count, buffer);
}

bool BufferedFilter::ReadRefilling(int32_t* count, void* buffer) {
    CheckUsable();
    int32_t remaining = *count;
    if (remaining <= 0)
        return false;
    auto* out = static_cast<uint8_t*>(buffer);
    for (;;) {
        const int32_t n = std::min(remaining, std::max(0, valid_ - cursor_));
        if (n > 0) {
            std::memcpy(out, buffer_ + cursor_, static_cast<size_t>(n));
            cursor_ += n;
            out += n;
            remaining -= n;
        }
        if (remaining == 0)
            return false;
        // Bytes written into the buffer go to the source before it is
        // refilled, so a read after a write never loses them.
        if (state_ & kWritten)
            Flush();
        bufferPos_ += valid_;
        cursor_ -= valid_;
        valid_ = 0;  // the old bytes do not belong to the moved window
        Fill();
        if (valid_ == 0)
            Raise(err::kReadPastEnd);
        cursor_ = std::min(cursor_, valid_);
    }
}

bool BufferedFilter::Seek(int32_t position) {
    CheckUsable();
    if (position < 0)
        Raise(err::kSeekPastEnd);
    if (bufferPos_ <= position && position < bufferPos_ + valid_) {
        cursor_ = position - bufferPos_;
    } else {
        if (position > size_)
            Raise(err::kSeekPastEnd);
        Flush();
        valid_ = 0;
        if (mode_ == kStreamRead || mode_ == kStreamReadWrite) {
            bufferPos_ = position - position % bufferSize_;
            cursor_ = position % bufferSize_;
        } else {
            // A buffer that is never filled starts exactly at the position:
            // an aligned start would pass stale bytes before the cursor on.
            bufferPos_ = position;
            cursor_ = 0;
        }
    }
    MStream& source = Source();
    source.Seek(std::min(position, source.GetSize()));
    return position >= size_;
}

void BufferedFilter::Write(int32_t* count, const void* buffer) {
    CheckUsable();
    int32_t remaining = *count;
    if (remaining <= 0)
        return;
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (;;) {
        const int32_t n = std::min(remaining, std::max(0, bufferSize_ - cursor_));
        if (n > 0) {
            // Filling first keeps the bytes around a partial overwrite.
            if (!(state_ & kModified) && bufferPos_ < size_)
                Fill();
            std::memcpy(buffer_ + cursor_, in, static_cast<size_t>(n));
            state_ |= kWritten | kModified;
        }
        cursor_ += n;
        valid_ = std::max(valid_, cursor_);
        size_ = std::max(size_, bufferPos_ + valid_);
        in += n;
        remaining -= n;
        if (remaining == 0)
            return;
        // The buffer is full: pass it on, or, when it holds nothing written
        // (a read ended exactly at its end), just move it on.
        if (state_ & kWritten) {
            Flush();
        } else {
            bufferPos_ += cursor_;
            cursor_ = valid_ = 0;
            state_ &= ~kModified;
        }
    }
}

}  // namespace iw
