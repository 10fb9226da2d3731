#include "Core/Object/PCStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "Core/Object/NewObjectWith.h"

namespace iw {

IW_REGISTER_CLASS(PCStream);

namespace {

// A new or resized block; any failure (the first one of the process, which
// the out-of-memory handler reports as -1100, included) raises -108.
Handle BlockOrRaise(Handle (*allocate)(Handle, size_t), Handle block, size_t size) {
    Handle result = nullptr;
    try {
        result = allocate(block, size);
    } catch (const ExceptionRec&) {
        result = nullptr;
    }
    if (!result)
        Raise(err::kMemory);
    return result;
}

Handle NewEmptyBlock(Handle, size_t size) {
    return HandleNew(size, true);
}

int32_t BlockLength(Handle block) {
    return static_cast<int32_t>(std::min<size_t>(HandleSize(block), std::numeric_limits<int32_t>::max()));
}

}  // namespace

PCStream::~PCStream() {
    Unlock();
}

void PCStream::InitWithHandle(int32_t classId, Handle block) {
    Object::Init(classId);
    handle_ = block;
    pointer_ = nullptr;
    position_ = 0;
    noUnlock_ = false;
    size_ = BlockLength(block);
}

void PCStream::Unlock() {
    if (pointer_ && !noUnlock_)
        HandleUnlock(handle_);
    pointer_ = nullptr;
}

void PCStream::Open(int16_t) {
    if (handle_ && !pointer_)
        pointer_ = HandleLock(handle_);
    position_ = 0;
}

void PCStream::Close() {
    Unlock();
}

bool PCStream::Read(int32_t* count, void* buffer) {
    const int32_t n = std::clamp(*count, 0, size_ - position_);
    if (n > 0)
        std::memcpy(buffer, static_cast<const uint8_t*>(HandleDeref(handle_)) + position_, static_cast<size_t>(n));
    position_ += n;
    *count = n;
    return n == 0;
}

const uint8_t* PCStream::ReadArea(int32_t* count) {
    const int32_t n = std::clamp(*count, 0, size_ - position_);
    if (n == 0 || !handle_)
        return nullptr;
    const uint8_t* area = static_cast<const uint8_t*>(HandleDeref(handle_)) + position_;
    position_ += n;
    *count = n;
    return area;
}

void PCStream::Write(int32_t* count, const void* buffer) {
    const int32_t n = *count;
    if (n <= 0)
        return;
    const int64_t end = int64_t{position_} + n;
    if (end > std::numeric_limits<int32_t>::max())
        Raise(err::kMemory);
    if (!handle_) {
        handle_ = BlockOrRaise(NewEmptyBlock, nullptr, 0);
        TakeReservedRoom();
    }
    if (end > size_) {
        // The block's recorded size stays the stream's length; its
        // allocation reserves ahead geometrically, and the bytes it gains are
        // not zero-filled since this write fills them at once.
        BlockOrRaise(HandleGrowUnset, handle_, static_cast<size_t>(end));
        size_ = static_cast<int32_t>(end);
        if (pointer_)
            pointer_ = HandleLock(handle_);
    }
    std::memcpy(static_cast<uint8_t*>(HandleDeref(handle_)) + position_, buffer, static_cast<size_t>(n));
    position_ = static_cast<int32_t>(end);
}

uint8_t* PCStream::OpenWriteArea(int32_t bytes) {
    if (bytes <= 0 || areaBytes_ >= 0)
        return nullptr;
    // Only room past the end of the stream and of its block is lent: bytes
    // lent and then handed back unwritten after a failure must not have
    // overwritten anything the stream holds.
    if (handle_ && (position_ != size_ || HandleSize(handle_) != static_cast<size_t>(size_)))
        return nullptr;
    const int64_t end = int64_t{position_} + bytes;
    if (end > std::numeric_limits<int32_t>::max())
        return nullptr;
    // Room that cannot be had is not lent, and the stream stays as it was:
    // the writer's own Write then grows the block by what it needs, or
    // raises as it always did.
    Handle made = nullptr;
    if (!handle_) {
        try {
            made = HandleNew(0, true);
        } catch (const ExceptionRec&) {
            made = nullptr;
        }
        if (!made)
            return nullptr;
        handle_ = made;
        TakeReservedRoom();
    }
    areaMadeBlock_ = made != nullptr;
    areaBlockSize_ = HandleSize(handle_);
    if (static_cast<size_t>(end) > areaBlockSize_) {
        Handle grown = nullptr;
        try {
            grown = HandleGrowUnset(handle_, static_cast<size_t>(end));
        } catch (const ExceptionRec&) {
            grown = nullptr;
        }
        if (!grown) {
            if (made)
                HandleDispose(std::exchange(handle_, nullptr));
            return nullptr;
        }
        if (pointer_)
            pointer_ = HandleLock(handle_);
    }
    areaBytes_ = bytes;
    return static_cast<uint8_t*>(HandleDeref(handle_)) + position_;
}

int32_t PCStream::FreeWriteRoom() {
    if (!handle_ || areaBytes_ >= 0 || position_ != size_ || HandleSize(handle_) != static_cast<size_t>(size_))
        return 0;
    // All the allocation holds past the end: a loan grows the block within
    // it and its close gives back what was not written in place
    // (CloseWriteArea), so that the block ends as the Writes would leave it.
    const size_t capacity = HandleCapacity(handle_);
    const auto end = static_cast<size_t>(size_);
    if (capacity <= end)
        return 0;
    return static_cast<int32_t>(std::min<size_t>(capacity - end, static_cast<size_t>(std::numeric_limits<int32_t>::max() - size_)));
}

void PCStream::CloseWriteArea(int32_t written) {
    if (areaBytes_ < 0)
        return;
    const int32_t n = std::clamp(written, 0, std::exchange(areaBytes_, -1));
    if (n == 0 && areaMadeBlock_) {
        HandleDispose(std::exchange(handle_, nullptr));
        pointer_ = nullptr;
        return;
    }
    const int32_t end = position_ + n;
    // A write past the length sets the block's size to its end (see Write);
    // any other leaves the size it had. Either is at most the size the loan
    // gave the block, so the block only shrinks.
    const size_t blockSize = end > size_ ? static_cast<size_t>(end) : areaBlockSize_;
    size_ = std::max(size_, end);
    position_ = end;
    // The room lent and not written goes back where the block lies: a
    // shrink to a small part of the allocation would move the block and
    // give up the room the next loan (or a reservation) counts on.
    HandleShrinkInPlace(handle_, blockSize);
}

void PCStream::ReserveWrite(int32_t bytes) {
    if (bytes <= 0)
        return;
    const auto end = static_cast<size_t>(
        std::min<int64_t>(int64_t{position_} + bytes, std::numeric_limits<int32_t>::max()));
    if (!handle_) {
        reserved_ = end;
        return;
    }
    if (areaBytes_ < 0 && HandleReserve(handle_, end) && pointer_)
        pointer_ = HandleLock(handle_);
}

void PCStream::TakeReservedRoom() {
    if (const size_t room = std::exchange(reserved_, 0); room > 0 && HandleReserve(handle_, room) && pointer_)
        pointer_ = HandleLock(handle_);
}

bool PCStream::Seek(int32_t position) {
    position_ = std::clamp(position, 0, size_);
    return false;
}

void PCStream::TrimToText() {
    if (!handle_)
        return;
    const auto* bytes = static_cast<const char*>(HandleLock(handle_));
    const void* zero = bytes ? std::memchr(bytes, 0, static_cast<size_t>(size_)) : nullptr;
    if (zero)
        size_ = static_cast<int32_t>(static_cast<const char*>(zero) - bytes);
    HandleUnlock(handle_);
    position_ = std::min(position_, size_);
}

PCStream* NewPCStream(Handle block) {
    return NewObjectInitWith<PCStream>([&](PCStream& stream) { stream.InitWithHandle(PCStream::kClassId, block); });
}

void TrimToText(PCStream* stream) {
    stream->TrimToText();
}

}  // namespace iw
