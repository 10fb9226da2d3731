#pragma once
// MultiBufferedFilter: a cache of several blocks over the source, for random
// access with read, modify and write. Blocks cover capacity-aligned ranges of
// the stream, are used most recently first and are written back when they
// are reused, flushed or closed; each stream byte is held by at most one
// block. Modified blocks that lie beyond the source's end are written back in
// stream order, so the source never gets a hole.
//
// Until SetBlocks has made the block table, every operation raises -108
// (err::kMemory); so do operations that need a missing source.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Object/Filter.h"

namespace iw {

inline constexpr int32_t kMaxFilterBlocks = 1024;
inline constexpr int64_t kMaxFilterBlockBytes = 256 * 1024 * 1024;  // all blocks together

class MultiBufferedFilter : public Filter {
    IW_OBJECT_CLASS(MultiBufferedFilter, classid::kMultiBufferedFilter)
    IW_CLONEABLE(MultiBufferedFilter)
public:
    MultiBufferedFilter() = default;
    ~MultiBufferedFilter() override;

    // Makes the block table: count blocks (1..kMaxFilterBlocks) of capacity
    // bytes each (> 0, at most kMaxFilterBlockBytes in all). Modified blocks of an earlier table are written back
    // first. -108 when the memory cannot be had or the numbers are out of
    // range (the old table then stays).
    void SetBlocks(int32_t count, int32_t capacity);
    int32_t GetBlockCount() const { return blockCount_; }

    // Delivers what there is up to *count, stores the number in *count and
    // answers true when it was fewer than asked.
    bool Read(int32_t* count, void* buffer) override;
    void Write(int32_t* count, const void* buffer) override;
    // -203 (err::kSeekPastEnd) outside 0..size; answers position >= size.
    bool Seek(int32_t position) override;
    int32_t GetPosition() override;
    // Asks the source once and remembers the answer.
    int32_t GetSize() override;
    void Open(int16_t mode) override;
    // Writes every modified block back and empties all blocks.
    void Flush() override;
    void Close() override;

protected:
    // A copy shares only the source and the context; it has no block table.
    MultiBufferedFilter(const MultiBufferedFilter& other) : Filter(other) {}

private:
    struct Block {
        uint8_t* data = nullptr;
        int32_t start = 0;  // stream position of the first byte (a multiple of capacity)
        int32_t valid = 0;  // bytes that hold data
        int32_t capacity = 0;
        bool inUse = false;  // start names a range of the stream
        bool modified = false;
    };

    void CheckTable() const;
    void FreeTable();
    // The block that holds the capacity-aligned range around position,
    // loaded from the source when that range has data; it becomes the most
    // recently used.
    Block& FindBlock(int32_t position);
    void Empty(Block& block);
    // Writes a modified block to the source, after every modified block that
    // starts before it when it starts beyond the source's end.
    void WriteBack(Block& block);
    void WriteBlock(Block& block);

    uint8_t* blockMemory_ = nullptr;
    std::unique_ptr<Block[]> blocks_;
    std::vector<Block*> recent_;  // most recently used first
    int32_t blockCount_ = 0;
    int32_t position_ = 0;
    bool sizeKnown_ = false;
    int32_t size_ = 0;
};

}  // namespace iw
