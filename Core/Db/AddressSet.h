#pragma once
// AddressSet: the objects one walk over a document has met, by address. The
// walks over every element of a document (checking a tree just read,
// releasing text links before a document goes) insert each element once, so
// the set keeps its addresses in one open-addressed array: no allocation per
// entry, and a lookup touches one or two neighbouring slots.
//
// The walks meet the objects of a document in about the order they were
// made, so mostly at rising addresses. The hash keeps that order within
// each 64 KB block of addresses: a block's addresses fall on slots in their
// own order, from a start the block's number scatters. A walk then meets a
// slot outside the cache once per block rather than once per object, and
// objects at a regular stride (pages, blocks) still spread over the array.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace iw {

class AddressSet {
public:
    AddressSet() = default;

    // Adds the address; answers whether it was not in the set yet.
    [[gnu::always_inline]] bool Insert(const void* address) {
        const auto key = reinterpret_cast<uintptr_t>(address);
        if (key == 0)
            return !std::exchange(hasNull_, true);
        if (2 * (count_ + 1) > slots_.size())
            Grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == key)
                return false;
            if (slots_[i] == 0) {
                slots_[i] = key;
                ++count_;
                return true;
            }
        }
    }
    bool Contains(const void* address) const {
        const auto key = reinterpret_cast<uintptr_t>(address);
        if (key == 0)
            return hasNull_;
        if (slots_.empty())
            return false;
        const size_t mask = slots_.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == key)
                return true;
            if (slots_[i] == 0)
                return false;
        }
    }
    size_t Size() const { return count_ + (hasNull_ ? 1 : 0); }

private:
    // Objects lie at least 16 bytes apart: an address's 16-byte unit within
    // its 64 KB block is its offset from the block's start slot, which a
    // multiplicative hash of the block number (and of the low four bits,
    // which are 0 for objects) spreads over the table.
    static size_t Hash(uintptr_t key) {
        const uint64_t block = static_cast<uint64_t>(key >> 16) + static_cast<uint64_t>(key & 15) * 0x632BE5ABull;
        const uint64_t start = block * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(static_cast<uint64_t>((key >> 4) & 0xFFF) + (start ^ (start >> 29)));
    }
    void Grow() {
        std::vector<uintptr_t> old(slots_.size() < 64 ? 128 : 2 * slots_.size(), 0);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (uintptr_t key : old) {
            if (key == 0)
                continue;
            size_t i = Hash(key) & mask;
            while (slots_[i] != 0)
                i = (i + 1) & mask;
            slots_[i] = key;
        }
    }

    std::vector<uintptr_t> slots_;  // 0: free
    size_t count_ = 0;
    bool hasNull_ = false;
};

}  // namespace iw
