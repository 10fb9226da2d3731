/*
 * Stores byte blobs either in one element array or in a list of equal blocks, and checks a
 * transfer's range before copying memory. A list transfer is cut by Walk into one piece per block,
 * and each piece goes through the block's own checked read or write. The free blob functions pick
 * the kind at run time, and the stream adds a position on top of them. Storage size and used size
 * are separate: blocks give the capacity, size_ the bytes in use, and filing needs the element
 * count in place before the fields are read.
 */
#include "Core/Props/Data.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(Data);
IW_REGISTER_CLASS(DataList);
IW_REGISTER_CLASS(DataStream);

namespace {

// offset and count describe a range inside limit bytes, else 4.
void CheckRange(int64_t offset, int64_t count, int64_t limit) {
    // The sum is taken in 64 bits, so an offset near INT32_MAX plus a count cannot wrap to a
    // negative value and pass. A zero count at exactly the limit is accepted.
    if (offset < 0 || count < 0 || offset + count > limit)
        Raise(err::kBadData);
}

}  // namespace

// --- Data

Data* NewData(int32_t length) {
    if (length < 0 || length > kMaxDataBytes)
        Raise(err::kBadData);
    Data* data = NewObject<Data>();
    // Elements are 4 bytes, so the length rounds up: 5 gives (5 + 3) / 4 = 2 elements and a
    // capacity of 8.
    if (!data->SetElemCount((length + 3) / 4)) {
        delete data;
        Raise(err::kMemory);
    }
    return data;
}

void Data::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    // size_ must move along with the base's members; it is meaningful only next to the storage it
    // was checked against.
    std::swap(size_, static_cast<Data&>(other).size_);
}

void Data::ReadBytes(int32_t offset, int32_t count, void* destination) const {
    CheckRange(offset, count, Capacity());
    // An empty blob may have no array, and memcpy needs valid pointers even for zero bytes.
    if (count > 0)
        std::memcpy(destination, static_cast<const uint8_t*>(GetElems()) + offset, static_cast<size_t>(count));
}

void Data::WriteBytes(int32_t offset, int32_t count, const void* source) {
    CheckRange(offset, count, Capacity());
    if (count > 0)
        std::memcpy(static_cast<uint8_t*>(GetElems()) + offset, source, static_cast<size_t>(count));
    // The size only rises: with size 10, 4 bytes at 2 leave it at 10, while 4 bytes at 8 make it
    // 12.
    size_ = std::max(size_, offset + count);
}

void Data::FileFields(NoteableStream& stream) {
    int32_t size = size_;
    stream.LongC(&size);
    if (stream.IsReading()) {
        // Compared with the capacity, so the elements must already be allocated when the fields
        // are read.
        if (size < 0 || size > Capacity())
            Raise(err::kBadData);
        size_ = size;
    }
}

void Data::FileElements(NoteableStream& stream) {
    if (Capacity() > 0)
        stream.Bytes(Capacity(), GetElems());
}

// --- DataList

DataList* NewDataList(int32_t length) {
    // A negative length ends in Grow, which returns because it is not above the size of 0.
    return NewObjectWith<DataList>([length](DataList& list) {
        if (length != 0)
            list.EnsureCapacity(length);
    });
}

DataList::DataList(const DataList& other) : MpObject(other), size_(other.size_), reserved_(other.reserved_) {
    // Raised before the loop below would index a null array. No block has been retained yet, and a
    // constructor that throws does not run its destructor, so the counts stay even.
    if (other.BlockCount() > 0 && !GetElems())
        Raise(err::kMemory);
    // The copied block pointers become references of the copy.
    for (int32_t i = 0; i < BlockCount(); ++i)
        RetainObj(Blocks()[i]);
}

DataList::~DataList() {
    for (int32_t i = 0; i < BlockCount(); ++i)
        ReleaseObj(std::exchange(Blocks()[i], nullptr));
}

void DataList::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<DataList&>(other);
    std::swap(size_, o.size_);
    std::swap(reserved_, o.reserved_);
}

Object* DataList::Clone() const {
    auto* copy = static_cast<DataList*>(MpObject::Clone());
    try {
        for (int32_t i = 0; i < copy->BlockCount(); ++i) {
            Data*& slot = copy->Blocks()[i];
            if (!slot)
                continue;
            // The slot keeps its shared block until the clone exists. If cloning throws, every
            // slot still holds one counted reference, and deleting the copy releases exactly
            // those.
            Data* own = static_cast<Data*>(RetainObj(slot->Clone()));
            ReleaseObj(std::exchange(slot, own));
        }
    } catch (...) {
        delete copy;
        throw;
    }
    return copy;
}

Data* DataList::BlockAt(int32_t index) const {
    if (index < 0 || index >= BlockCount() || !Blocks()[index])
        Raise(err::kBadData);
    return Blocks()[index];
}

int32_t DataList::BlockSize() const {
    // The first block speaks for all of them, so a list that has blocks must grow by that same
    // size.
    if (BlockCount() == 0 || !Blocks()[0])
        return kDataListBlockBytes;
    return Blocks()[0]->Capacity();
}

void DataList::EnsureCapacity(int32_t length) {
    Grow(length, BlockSize());
}

void DataList::Grow(int32_t length, int32_t blockSize) {
    if (length <= size_ || blockSize <= 0)
        return;
    const int64_t missing = int64_t{length} - int64_t{BlockCount()} * blockSize;
    if (missing <= 0)
        return;
    // With one block of 16384 and length 40000, 23616 bytes are missing; rounded to a multiple of
    // 4 and then up to whole blocks, that adds 2, for a total of 3.
    const int64_t rounded = (missing + 3) / 4 * 4;
    const int64_t added = (rounded + blockSize - 1) / blockSize;
    const int64_t total = BlockCount() + added;
    // FileFields writes the block count as 16 bits, so a longer list could not be filed.
    if (total > 0xFFFF)
        Raise(err::kMemory);
    const int32_t old = BlockCount();
    if (!SetElemCount(static_cast<int32_t>(total)))
        Raise(err::kMemory);
    try {
        for (int32_t i = old; i < total; ++i)
            Blocks()[i] = static_cast<Data*>(RetainObj(NewData(blockSize)));
    } catch (...) {
        // Keep only the blocks that were made.
        int32_t made = old;
        // The scan relies on new slots being null until filled, and stops at the first one without
        // a block.
        while (made < total && Blocks()[made])
            ++made;
        SetElemCount(made);
        throw;
    }
}

template <class Step>
void DataList::Walk(int32_t offset, int32_t count, Step step) const {
    const int32_t blockSize = BlockSize();
    // The whole range is checked before the first step, so a bad range transfers nothing. Without
    // blocks the limit is 0, while BlockSize still gives a nonzero divisor.
    CheckRange(offset, count, int64_t{BlockCount()} * blockSize);
    int32_t block = offset / blockSize;
    int32_t inner = offset % blockSize;
    int32_t done = 0;
    while (done < count) {
        // With blocks of 16384, 1000 bytes at 16000 become 384 bytes at 16000 in block 0, then 616
        // at 0 in block 1 with done at 384.
        const int32_t n = std::min(count - done, blockSize - inner);
        step(BlockAt(block), inner, n, done);
        done += n;
        ++block;
        inner = 0;
    }
}

void DataList::ReadBytes(int32_t offset, int32_t count, void* destination) const {
    auto* out = static_cast<uint8_t*>(destination);
    Walk(offset, count, [&](Data* d, int32_t at, int32_t n, int32_t done) { d->ReadBytes(at, n, out + done); });
}

void DataList::WriteBytes(int32_t offset, int32_t count, const void* source) {
    if (count <= 0)
        return;
    // The end must fit size_, which is 32-bit; this also keeps the plain offset + count below from
    // overflowing.
    if (offset < 0 || int64_t{offset} + count > INT32_MAX)
        Raise(err::kBadData);
    if (int64_t{BlockCount()} * BlockSize() < int64_t{offset} + count)
        EnsureCapacity(offset + count);
    const auto* in = static_cast<const uint8_t*>(source);
    Walk(offset, count, [&](Data* d, int32_t at, int32_t n, int32_t done) { d->WriteBytes(at, n, in + done); });
    size_ = std::max(size_, offset + count);
}

void DataList::ReadFromStream(MStream* stream) {
    if (!stream)
        Raise(err::kStreamNotOpen);
    bool opened = false;
    try {
        stream->Open(kStreamRead);
        opened = true;
        const int32_t size = stream->GetSize();
        // Room for the whole stream is made up front, so the writes in the loop need no further
        // growth.
        EnsureCapacity(size);
        std::vector<uint8_t> piece(kDataListBlockBytes);
        int32_t offset = 0;
        while (offset < size) {
            int32_t count = std::min(size - offset, kDataListBlockBytes);
            // count goes in as the bytes wanted and comes back as the bytes delivered, which may
            // be fewer; the offset advances by the latter. Zero must raise, or the loop would
            // never end.
            stream->Read(&count, piece.data());
            if (count <= 0)
                Raise(err::kReadPastEnd);
            WriteBytes(offset, count, piece.data());
            offset += count;
        }
        stream->Close();
    } catch (...) {
        if (opened) {
            try {
                stream->Close();
            } catch (const std::exception&) {
                // The first error is the one to report.
            }
        }
        throw;
    }
}

DataList* DataList::Rechunk() const {
    // The result can be this very list, so a caller cannot assume it owns a fresh object.
    if (BlockSize() == kOldDataListBlockBytes)
        return const_cast<DataList*>(this);
    return NewObjectWith<DataList>([this](DataList& copy) {
        // Growing first fixes the copy's block size at 2048; otherwise the first write would add
        // default blocks. A size of 5000 gives 3 blocks, filled with 2048, 2048 and 904 bytes.
        copy.Grow(size_, kOldDataListBlockBytes);
        uint8_t piece[kOldDataListBlockBytes];
        for (int32_t offset = 0; offset < size_; offset += kOldDataListBlockBytes) {
            const int32_t n = std::min(kOldDataListBlockBytes, size_ - offset);
            ReadBytes(offset, n, piece);
            copy.WriteBytes(offset, n, piece);
        }
    });
}

void DataList::FileFields(NoteableStream& stream) {
    int32_t size = size_;
    auto count = static_cast<uint16_t>(BlockCount());
    stream.LongC(&size);
    stream.ShortB(&count);
    stream.Short(&reserved_);
    if (stream.IsReading()) {
        // Only the sign of the size can be judged here, as the blocks are not read yet;
        // FileElements checks the upper limit.
        if (size < 0 || count != BlockCount())
            Raise(err::kBadData);
        size_ = size;
    }
}

void DataList::FileElements(NoteableStream& stream) {
    for (int32_t i = 0; i < BlockCount(); ++i) {
        if (stream.IsReading()) {
            Data* block = nullptr;
            stream.ObjectRefOf(&block, true);
            Blocks()[i] = block;
        } else {
            Object* block = Blocks()[i];
            stream.ObjectRef(&block, true);
            Blocks()[i] = static_cast<Data*>(block);
        }
    }
    if (!stream.IsReading())
        return;
    // Equal blocks that hold the size: the block walk relies on it.
    const int32_t blockSize = BlockSize();
    for (int32_t i = 0; i < BlockCount(); ++i)
        if (!Blocks()[i] || Blocks()[i]->Capacity() != blockSize || blockSize == 0)
            Raise(err::kBadData);
    // Without blocks the loop above checks nothing, and this test then lets only size 0 through.
    if (int64_t{size_} > int64_t{BlockCount()} * blockSize)
        Raise(err::kBadData);
}

// --- Blob dispatch

int32_t BlobByteCount(const Object* blob) {
    if (const auto* d = ObjectCast<Data>(blob))
        return d->GetByteCount();
    if (const auto* l = ObjectCast<DataList>(blob))
        return l->GetByteCount();
    // Any other object counts as empty, in line with the read and write below, which accept a zero
    // count for it.
    return 0;
}

void BlobReadBytes(const Object* blob, int32_t offset, int32_t count, void* destination) {
    if (const auto* d = ObjectCast<Data>(blob))
        d->ReadBytes(offset, count, destination);
    else if (const auto* l = ObjectCast<DataList>(blob))
        l->ReadBytes(offset, count, destination);
    else if (count > 0)
        Raise(err::kBadData);
}

void BlobWriteBytes(Object* blob, int32_t offset, int32_t count, const void* source) {
    if (auto* d = ObjectCast<Data>(blob))
        d->WriteBytes(offset, count, source);
    else if (auto* l = ObjectCast<DataList>(blob))
        l->WriteBytes(offset, count, source);
    else if (count > 0)
        Raise(err::kBadData);
}

// --- DataStream

DataStream* NewDataStream(Object* blob) {
    DataStream* stream = NewObject<DataStream>();
    stream->blob_ = blob;
    return stream;
}

void DataStream::Open(int16_t) {
    position_ = 0;
}

int32_t DataStream::GetSize() {
    return BlobByteCount(blob_.get());
}

bool DataStream::Seek(int32_t position) {
    position_ = position;
    return false;
}

bool DataStream::Read(int32_t* count, void* buffer) {
    // With 100 bytes and position 90, a request for 16 yields 10, and the next one yields 0 and
    // returns true. A position past the end also clamps to 0.
    const int32_t n = std::clamp(std::min(*count, GetSize() - position_), 0, INT32_MAX);
    if (n > 0)
        BlobReadBytes(blob_.get(), position_, n, buffer);
    position_ += n;
    *count = n;
    return n == 0;
}

void DataStream::Write(int32_t* count, const void* buffer) {
    const int32_t n = std::max(0, *count);
    BlobWriteBytes(blob_.get(), position_, n, buffer);
    // Advanced only after the write, so a write that raises leaves the position where it was.
    position_ += n;
}

}  // namespace iw
