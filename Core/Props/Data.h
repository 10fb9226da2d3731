#pragma once
// Persistent byte blobs: Data, one contiguous blob of at most 65532 bytes,
// and DataList, a large blob made of equal-sized Data blocks (16384 bytes by
// default), which keeps the embedded contents of placed images and EPS
// files, importer and plug-in data. DataStream reads and writes either kind
// sequentially.
//
// Every access is checked against the storage: a Data blob never grows, and
// a transfer outside it raises 4 (err::kBadData) without touching memory.
// Reading refuses a blob whose size does not fit its storage, and a
// DataList whose blocks differ in size or are not Data blocks.

#include <cstdint>

#include "Core/Props/MpObject.h"
#include "Core/Object/MStream.h"

namespace iw {

inline constexpr int32_t kMaxDataBytes = 65532;
inline constexpr int32_t kDataListBlockBytes = 16384;
inline constexpr int32_t kOldDataListBlockBytes = 2048;

// Data and DataList carry the byte-blob operations that the document objects
// with named properties declare.
class Data : public MpObject {
    IW_OBJECT_CLASS(Data, classid::kData)
    IW_CLONEABLE(Data)
public:
    Data() = default;

    size_t GetElemSize() const override { return 4; }

    // The bytes the blob can hold (4 per element).
    int32_t Capacity() const { return GetElemCount() * 4; }
    // Copies count bytes from offset; 4 outside the capacity.
    virtual void ReadBytes(int32_t offset, int32_t count, void* destination) const;
    virtual int32_t GetByteCount() const { return size_; }
    // Copies count bytes to offset and raises the size to offset + count
    // when that is larger; 4 outside the capacity (nothing written).
    virtual void WriteBytes(int32_t offset, int32_t count, const void* source);

    // The size (32-bit); reading refuses a size beyond the capacity.
    void FileFields(NoteableStream& stream) override;
    // The whole storage as raw bytes (capacity, not size).
    void FileElements(NoteableStream& stream) override;

protected:
    Data(const Data& other) = default;
    void SwapMembers(Object& other) override;

private:
    friend Data* NewData(int32_t length);
    int32_t size_ = 0;
};

// A blob with room for length bytes (rounded up to a multiple of 4) and
// size 0. 4 for a length outside 0..65532; -108 when memory runs out.
Data* NewData(int32_t length);

class DataList : public MpObject {
    IW_OBJECT_CLASS(DataList, classid::kDataList)
    IW_CLONEABLE(DataList)
public:
    DataList() = default;
    ~DataList() override;

    size_t GetElemSize() const override { return sizeof(Data*); }
    // The object's clone, then each block replaced by a clone of it.
    Object* Clone() const override;

    int32_t BlockCount() const { return GetElemCount(); }
    Data* BlockAt(int32_t index) const;
    // The capacity of the first block, or 16384 without blocks.
    int32_t BlockSize() const;
    // Grow (length, BlockSize()).
    void EnsureCapacity(int32_t length);
    // Appends blocks of blockSize bytes until length bytes fit.
    void Grow(int32_t length, int32_t blockSize);

    // The bytes at offset, across blocks; 4 outside the blocks.
    virtual void ReadBytes(int32_t offset, int32_t count, void* destination) const;
    virtual int32_t GetByteCount() const { return size_; }
    // Grows as needed, then writes; the size becomes offset + count when
    // that is larger.
    virtual void WriteBytes(int32_t offset, int32_t count, const void* source);

    // Reads the whole stream (opened here for reading and closed again, also
    // on errors, which pass on; a stream that ends before its size raises
    // -201).
    void ReadFromStream(MStream* stream);
    // This list when its blocks hold 2048 bytes, else a new list of
    // 2048-byte blocks with a copy of the bytes.
    DataList* Rechunk() const;

    // Size (32-bit), block count and reserved word (16-bit each); reading
    // refuses a count other than the element count.
    void FileFields(NoteableStream& stream) override;
    // Every block as an owned reference; reading refuses blocks that are not
    // Data or differ in size, and a size the blocks cannot hold.
    void FileElements(NoteableStream& stream) override;

protected:
    DataList(const DataList& other);
    void SwapMembers(Object& other) override;

private:
    Data** Blocks() const { return ElemsAs<Data*>(); }
    // Calls step (block, offset in block, bytes, offset in the transfer) for
    // each piece of the range.
    template <class Step>
    void Walk(int32_t offset, int32_t count, Step step) const;

    int32_t size_ = 0;
    int16_t reserved_ = 0;
};

// An empty list; with length > 0, blocks of 16384 bytes for it.
DataList* NewDataList(int32_t length);

// The byte-blob operations of a Data or DataList.
int32_t BlobByteCount(const Object* blob);
void BlobReadBytes(const Object* blob, int32_t offset, int32_t count, void* destination);
void BlobWriteBytes(Object* blob, int32_t offset, int32_t count, const void* source);

class DataStream : public MStream {
    IW_OBJECT_CLASS(DataStream, classid::kDataStream)
public:
    DataStream() = default;

    // Position 0; the mode is not checked.
    void Open(int16_t mode) override;
    void Close() override {}
    bool IsOpen() override { return static_cast<bool>(blob_); }
    int32_t GetSize() override;
    int32_t GetPosition() override { return position_; }
    // Sets the position (not checked here: reads and writes are); false.
    bool Seek(int32_t position) override;
    // Up to *count bytes from the position; true when none were left.
    bool Read(int32_t* count, void* buffer) override;
    // Writes at the position (a Data blob does not grow: 4 beyond it).
    void Write(int32_t* count, const void* buffer) override;

    Object* GetBlob() const { return blob_.get(); }

private:
    friend DataStream* NewDataStream(Object* blob);
    OPtr<Object> blob_;
    int32_t position_ = 0;
};

// A stream over a Data or DataList (retained), position 0.
DataStream* NewDataStream(Object* blob);

}  // namespace iw
