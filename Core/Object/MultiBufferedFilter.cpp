/*
 * Serves reads and writes at any position from equal-sized memory blocks, going to the source only
 * for ranges it lacks or has changed. Read and Write split a request at block boundaries and get
 * each piece through FindBlock, which moves the block to the front of recent_ and, when it needs
 * room, gives up the last one through Empty and WriteBack. size_ runs ahead of the source while
 * written bytes wait in blocks. SetBlocks has to run first, and Flush or Close before destruction,
 * since the destructor writes nothing back.
 */
#include "Core/Object/MultiBufferedFilter.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace iw {

IW_REGISTER_CLASS(MultiBufferedFilter);

MultiBufferedFilter::~MultiBufferedFilter() {
    FreeTable();
}

void MultiBufferedFilter::FreeTable() {
    ObjFree(blockMemory_);
    blockMemory_ = nullptr;
    blocks_.reset();
    recent_.clear();
    blockCount_ = 0;
}

void MultiBufferedFilter::CheckTable() const {
    if (!blockMemory_ || !blocks_ || recent_.empty() || blockCount_ <= 0)
        Raise(err::kMemory);
}

void MultiBufferedFilter::SetBlocks(int32_t count, int32_t capacity) {
    // The product is taken in 64 bits: 1024 blocks of 4194304 bytes make 4294967296, which would
    // wrap to 0 in 32 bits and pass.
    if (count < 1 || count > kMaxFilterBlocks || capacity < 1 || int64_t{count} * capacity > kMaxFilterBlockBytes)
        Raise(err::kMemory);
    if (blockCount_ > 0)
        Flush();
    auto* memory = static_cast<uint8_t*>(ObjAlloc(static_cast<size_t>(count) * static_cast<size_t>(capacity)));
    std::unique_ptr<Block[]> blocks;
    std::vector<Block*> recent;
    // Both allocations happen here, so the push_back calls below stay within the reserved room and
    // cannot throw. memory is a raw pointer and must be freed by hand on failure.
    try {
        blocks.reset(new Block[static_cast<size_t>(count)]);
        recent.reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        ObjFree(memory);
        Raise(err::kMemory);
    }
    for (int32_t i = 0; i < count; ++i) {
        Block& block = blocks[static_cast<size_t>(i)];
        block.data = memory + static_cast<size_t>(i) * static_cast<size_t>(capacity);
        block.capacity = capacity;
        recent.push_back(&block);
    }
    FreeTable();
    blockMemory_ = memory;
    blocks_ = std::move(blocks);
    recent_ = std::move(recent);
    blockCount_ = count;
}

void MultiBufferedFilter::WriteBlock(Block& block) {
    MStream& source = Source();
    source.Seek(block.start);
    int32_t count = block.valid;
    source.Write(&count, block.data);
    // A short write leaves modified set, so the block still counts as unsaved.
    if (count < block.valid)
        Raise(err::kWriteFailed);
    block.modified = false;
}

void MultiBufferedFilter::WriteBack(Block& block) {
    if (!block.modified || block.valid == 0) {
        block.modified = false;
        return;
    }
    // With an empty source and 4096-byte blocks, writing back the block at 4096 first writes the
    // modified block at 0. A block that starts exactly at the end simply appends.
    if (block.start > Source().GetSize()) {
        std::vector<Block*> before;
        for (Block* other : recent_) {
            if (other != &block && other->modified && other->valid > 0 && other->start < block.start)
                before.push_back(other);
        }
        std::sort(before.begin(), before.end(), [](const Block* a, const Block* b) { return a->start < b->start; });
        for (Block* other : before)
            WriteBlock(*other);
    }
    WriteBlock(block);
}

void MultiBufferedFilter::Empty(Block& block) {
    // Has to come before the reset, because the write needs start and valid.
    WriteBack(block);
    block.inUse = false;
    block.start = 0;
    block.valid = 0;
    block.modified = false;
}

MultiBufferedFilter::Block& MultiBufferedFilter::FindBlock(int32_t position) {
    const int32_t capacity = recent_.front()->capacity;
    // With capacity 4096, position 10000 gives 10000 - 1808 = 8192.
    const int32_t start = position - position % capacity;
    auto hit = std::find_if(recent_.begin(), recent_.end(),
                            [start](const Block* b) { return b->inUse && b->start == start; });
    if (hit == recent_.end()) {
        auto unused = std::find_if(recent_.begin(), recent_.end(), [](const Block* b) { return !b->inUse; });
        hit = unused != recent_.end() ? unused : recent_.end() - 1;
        Empty(**hit);
    }
    // Keeps the order of the other blocks: A B C D with C chosen becomes C A B D. If the block is
    // still in use after this it was a hit, since Empty clears the flag on a miss.
    std::rotate(recent_.begin(), hit, hit + 1);
    Block& block = *recent_.front();
    if (block.inUse)
        return block;
    block.start = start;
    block.valid = 0;
    block.modified = false;
    if (start < GetSize()) {
        MStream& source = Source();
        source.Seek(start);
        int32_t count = capacity;
        source.Read(&count, block.data);
        block.valid = std::clamp(count, 0, capacity);
    }
    // Set only after the load, so an error from Seek or Read leaves the block unused instead of
    // naming a range it does not hold.
    block.inUse = true;
    return block;
}

bool MultiBufferedFilter::Read(int32_t* count, void* buffer) {
    CheckTable();
    const int32_t wanted = std::max(0, *count);
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t delivered = 0;
    while (delivered < wanted && position_ < GetSize()) {
        Block& block = FindBlock(position_);
        const int32_t offset = position_ - block.start;
        const int32_t n = std::min(wanted - delivered, block.valid - offset);
        // The source gave fewer bytes than its size promised; without this the loop would not end.
        if (n <= 0)
            break;
        std::memcpy(out + delivered, block.data + offset, static_cast<size_t>(n));
        delivered += n;
        position_ += n;
    }
    *count = delivered;
    return delivered < wanted;
}

void MultiBufferedFilter::Write(int32_t* count, const void* buffer) {
    CheckTable();
    const int32_t wanted = std::max(0, *count);
    if (int64_t{position_} + wanted > INT32_MAX)
        Raise(err::kWriteFailed);
    // Loads size_ before the loop raises it; a first query after that would replace the raised
    // value with the source's size.
    GetSize();
    const auto* in = static_cast<const uint8_t*>(buffer);
    int32_t written = 0;
    while (written < wanted) {
        Block& block = FindBlock(position_);
        const int32_t offset = position_ - block.start;
        // The memory may still hold bytes of an earlier range, so the gap is cleared before it
        // counts as valid.
        if (offset > block.valid)
            std::memset(block.data + block.valid, 0, static_cast<size_t>(offset - block.valid));
        const int32_t n = std::min(wanted - written, block.capacity - offset);
        std::memcpy(block.data + offset, in + written, static_cast<size_t>(n));
        block.valid = std::max(block.valid, offset + n);
        block.modified = true;
        written += n;
        position_ += n;
        size_ = std::max(size_, position_);
    }
    *count = written;
}

bool MultiBufferedFilter::Seek(int32_t position) {
    CheckTable();
    if (position < 0 || position > GetSize())
        Raise(err::kSeekPastEnd);
    position_ = position;
    return position >= size_;
}

int32_t MultiBufferedFilter::GetPosition() {
    CheckTable();
    return position_;
}

int32_t MultiBufferedFilter::GetSize() {
    CheckTable();
    if (!sizeKnown_) {
        size_ = Source().GetSize();
        sizeKnown_ = true;
    }
    return size_;
}

void MultiBufferedFilter::Open(int16_t mode) {
    CheckTable();
    MStream& source = Source();
    Flush();
    source.Open(mode);
    position_ = 0;
    sizeKnown_ = false;
    GetSize();
}

void MultiBufferedFilter::Flush() {
    CheckTable();
    std::vector<Block*> modified;
    for (Block* block : recent_) {
        if (block->modified && block->valid > 0)
            modified.push_back(block);
    }
    // Ascending order fills the source front to back, so WriteBlock can be called without
    // WriteBack's look at earlier blocks. The Empty calls below then have nothing left to write.
    std::sort(modified.begin(), modified.end(), [](const Block* a, const Block* b) { return a->start < b->start; });
    for (Block* block : modified)
        WriteBlock(*block);
    for (Block* block : recent_)
        Empty(*block);
}

void MultiBufferedFilter::Close() {
    CheckTable();
    MStream& source = Source();
    Flush();
    source.Close();
    sizeKnown_ = false;
}

}  // namespace iw
