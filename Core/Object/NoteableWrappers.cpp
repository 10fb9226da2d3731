// The read and write wrappers: how an object's fields go through the filer,
// with the conversions the stored form needs (matrices, handles, strings).
#include "Core/Object/Filer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Assert.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/FilerCounts.h"
#include "Core/Object/Filter.h"
#include "Core/Object/FlateFilter.h"
#include "Core/Object/InstanceListHolder.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/OwnedRings.h"
#include "Core/Object/Runtime.h"

namespace iw {

using filer_detail::CheckCount;

NoteableReadWrapper::NoteableReadWrapper(Filer& filer, InstanceListHolder* holder)
    : NoteableFilerStream(filer), holder_(holder) {
    // Lets TakeRun reach TakeBufferedRun; while this is false TakeRun answers null and callers
    // transfer field by field.
    takesRuns_ = true;
    // This reference keeps the holder alive for RegisterInstance until the destructor gives it
    // back.
    RetainObj(holder_);
}

NoteableReadWrapper::~NoteableReadWrapper() {
    ReleaseObj(holder_);
}

void NoteableReadWrapper::Bytes(int32_t n, void* bytes) { filer_.ReadBytes(n, bytes); }
void NoteableReadWrapper::Chars(int32_t n, char* chars) { filer_.ReadBytes(n, chars); }

// ReadShort answers a signed value, so the cast to uint16_t has to come before the widening: the
// stored id 0x8001 arrives as -32767 and must be looked up as 32769.
void NoteableReadWrapper::ClassRef(int32_t* classId) {
    *classId = filer_.MapClassId(static_cast<uint16_t>(filer_.ReadShort()));
}

void NoteableReadWrapper::CString(char* text, int32_t capacity) { filer_.ReadCString(text, capacity); }
void NoteableReadWrapper::Double(double* value) { *value = filer_.ReadDouble(); }
void NoteableReadWrapper::Doubles(int32_t n, double* values) { filer_.ReadDoubles(n, values); }
void NoteableReadWrapper::Long(Fixed* value) { *value = filer_.ReadLong(); }
void NoteableReadWrapper::Longs(int32_t n, Fixed* values) { filer_.ReadLongs(n, values); }
void NoteableReadWrapper::LongB(int32_t* value) { *value = filer_.ReadLong(); }
void NoteableReadWrapper::LongsB(int32_t n, int32_t* values) { filer_.ReadLongs(n, values); }
void NoteableReadWrapper::LongC(int32_t* value) { *value = filer_.ReadLong(); }
void NoteableReadWrapper::LongsC(int32_t n, int32_t* values) { filer_.ReadLongs(n, values); }
void NoteableReadWrapper::LongD(uint32_t* value) { *value = static_cast<uint32_t>(filer_.ReadLong()); }

// Reads one by one because the elements are unsigned while ReadLong answers signed values. The
// cast keeps the bits, so -1 becomes 4294967295.
void NoteableReadWrapper::LongsD(int32_t n, uint32_t* values) {
    CheckCount(n);
    for (int32_t i = 0; i < n; ++i)
        values[i] = static_cast<uint32_t>(filer_.ReadLong());
}

// Each record takes 4 + 2 + 2 + 8 = 16 stored bytes. The three numbers are read as numbers, the
// last 8 bytes are copied as they stand, and Records16 of the write wrapper must keep the same
// order.
void NoteableReadWrapper::Records16(int32_t n, Record16* records) {
    CheckCount(n);
    for (int32_t i = 0; i < n; ++i) {
        records[i].a = static_cast<uint32_t>(filer_.ReadLong());
        records[i].b = static_cast<uint16_t>(filer_.ReadShort());
        records[i].c = static_cast<uint16_t>(filer_.ReadShort());
        filer_.ReadBytes(8, records[i].bytes);
    }
}

void NoteableReadWrapper::Handle(iw::Handle* handle) {
    uint8_t present = 0;
    filer_.ReadBytes(1, &present);
    if (!present) {
        *handle = nullptr;
        return;
    }
    // The cast restores sizes above 32767: 40000 arrives as -25536 and becomes 40000 again.
    const auto size = static_cast<uint16_t>(filer_.ReadShort());
    // A stored size of 0 still makes a handle, so an empty handle and an absent one stay distinct
    // after reading.
    iw::Handle made = HandleNew(size, false);
    if (!made)
        Raise(err::kMemory);
    // The new handle stays in a local until its bytes have arrived, so the member never points at
    // a handle that was disposed after a failed read.
    try {
        filer_.ReadBytes(size, HandleDeref(made));
    } catch (...) {
        HandleDispose(made);
        *handle = nullptr;
        throw;
    }
    *handle = made;
}

namespace {

// The matrix values the flags call for in versions 4 and 5, in stored order
// a, b, c, d, tx, ty.
struct MatrixSlot {
    // A pointer to member, so that reading and writing a matrix walk the same table. The table's
    // order is therefore the stored order, and changing it changes the format for both.
    int32_t FixedMatrix::*value;
    uint16_t flag;
    // The flags of a and d say that the value is 1.0, so those are stored when the bit is clear;
    // the other four say that the value is not zero, so those are stored when the bit is set.
    bool storedWhenSet;
    bool isOne;  // the value when not stored: 1.0, else 0
};

constexpr MatrixSlot kMatrixSlots[] = {
    {&FixedMatrix::a, kMtxAIsOne, false, true},  {&FixedMatrix::b, kMtxBNonZero, true, false},
    {&FixedMatrix::c, kMtxCNonZero, true, false}, {&FixedMatrix::d, kMtxDIsOne, false, true},
    {&FixedMatrix::tx, kMtxTxNonZero, true, false}, {&FixedMatrix::ty, kMtxTyNonZero, true, false},
};

// Decides for the reader and the writer alike, which keeps them in step. In version 5, flags
// holding just kMtxAIsOne and kMtxTxNonZero store two values, d and then tx: a is known to be 1.0,
// and b, c and ty are known to be 0.
bool MatrixValueStored(uint16_t flags, const MatrixSlot& slot, int32_t version) {
    // Tested before the identity flag, because these versions store all six values even for an
    // identity matrix.
    if (version <= 3)
        return true;
    if (flags & kMtxIdentity)
        return false;
    return ((flags & slot.flag) != 0) == slot.storedWhenSet;
}

}  // namespace

void NoteableReadWrapper::Matrix(FixedMatrix* matrix) {
    const auto flags = static_cast<uint16_t>(filer_.ReadShort());
    // A value left out as 1.0 must be rebuilt in the matrix's own number format: float bits when
    // kMtxFloat is set, else fixed point. Zero needs no such choice, as its bits are 0 in both.
    const int32_t one = (flags & kMtxFloat) ? MtxFloatBits(1.0f) : kFixedOne;
    matrix->flags = flags;
    // Not part of the stored form, so it is set here.
    matrix->zero = 0;
    for (const MatrixSlot& slot : kMatrixSlots)
        matrix->*slot.value = MatrixValueStored(flags, slot, GetVersion()) ? filer_.ReadLong()
                              : slot.isOne                                  ? one
                                                                            : 0;
}

void NoteableReadWrapper::ObjectRef(Object** member, bool retain) { filer_.ReadObject(member, retain); }
void NoteableReadWrapper::PString(uint8_t* text, int32_t capacity) { filer_.ReadPString(text, capacity); }
void NoteableReadWrapper::Short(int16_t* value) { *value = filer_.ReadShort(); }
void NoteableReadWrapper::Shorts(int32_t n, int16_t* values) { filer_.ReadShorts(n, values); }
void NoteableReadWrapper::ShortsC(int32_t n, int16_t* values) { filer_.ReadShorts(n, values); }
void NoteableReadWrapper::ShortB(uint16_t* value) { *value = static_cast<uint16_t>(filer_.ReadShort()); }

void NoteableReadWrapper::ShortsB(int32_t n, uint16_t* values) {
    CheckCount(n);
    for (int32_t i = 0; i < n; ++i)
        values[i] = static_cast<uint16_t>(filer_.ReadShort());
}

void NoteableReadWrapper::WString(char16_t* text, int32_t capacity) { filer_.ReadWString(text, capacity); }

void NoteableReadWrapper::RegisterInstance(Object* object) {
    // Without a holder the object is simply not registered.
    if (holder_)
        holder_->Register(object);
}

void NoteableWriteWrapper::Bytes(int32_t n, void* bytes) { filer_.WriteBytes(n, bytes); }
void NoteableWriteWrapper::Chars(int32_t n, char* chars) { filer_.WriteBytes(n, chars); }
// Only the low 16 bits are stored, so a class id has to fit in 0..65535 to be read back.
void NoteableWriteWrapper::ClassRef(int32_t* classId) { filer_.WriteShort(static_cast<int16_t>(*classId)); }

void NoteableWriteWrapper::CString(char* text, int32_t capacity) {
    // The search stops at capacity, so a buffer without a NUL is not read past its end.
    const void* end = capacity > 0 ? std::memchr(text, 0, static_cast<size_t>(capacity)) : nullptr;
    if (!end)
        Raise(err::kWriteFailed);
    // The count includes the NUL: "abc" stores 4 bytes, and whatever follows the NUL in the buffer
    // is left out.
    filer_.WriteBytes(static_cast<int32_t>(static_cast<const char*>(end) - text) + 1, text);
}

void NoteableWriteWrapper::Double(double* value) { filer_.WriteDouble(*value); }
void NoteableWriteWrapper::Doubles(int32_t n, double* values) { filer_.WriteDoubles(n, values); }
void NoteableWriteWrapper::Long(Fixed* value) { filer_.WriteLong(*value); }
void NoteableWriteWrapper::Longs(int32_t n, Fixed* values) { filer_.WriteLongs(n, values); }
void NoteableWriteWrapper::LongB(int32_t* value) { filer_.WriteLong(*value); }
void NoteableWriteWrapper::LongsB(int32_t n, int32_t* values) { filer_.WriteLongs(n, values); }
void NoteableWriteWrapper::LongC(int32_t* value) { filer_.WriteLong(*value); }
void NoteableWriteWrapper::LongsC(int32_t n, int32_t* values) { filer_.WriteLongs(n, values); }
void NoteableWriteWrapper::LongD(uint32_t* value) { filer_.WriteLong(static_cast<int32_t>(*value)); }

// Mirrors the reader's LongsD: the cast to signed changes no bits, so values above 2147483647
// survive the round trip.
void NoteableWriteWrapper::LongsD(int32_t n, uint32_t* values) {
    CheckCount(n);
    for (int32_t i = 0; i < n; ++i)
        filer_.WriteLong(static_cast<int32_t>(values[i]));
}

void NoteableWriteWrapper::Records16(int32_t n, Record16* records) {
    CheckCount(n);
    for (int32_t i = 0; i < n; ++i) {
        filer_.WriteLong(static_cast<int32_t>(records[i].a));
        filer_.WriteShort(static_cast<int16_t>(records[i].b));
        filer_.WriteShort(static_cast<int16_t>(records[i].c));
        filer_.WriteBytes(8, records[i].bytes);
    }
}

void NoteableWriteWrapper::Handle(iw::Handle* handle) {
    if (!*handle) {
        const uint8_t absent = 0;
        filer_.WriteBytes(1, &absent);
        return;
    }
    const size_t size = HandleSize(*handle);
    // The size is stored in 16 bits. The test comes before the presence byte, so a handle that is
    // too large raises before any part of its field is written.
    if (size > static_cast<size_t>(kMaxStoredHandleBytes))
        Raise(err::kWriteFailed);
    const uint8_t present = 1;
    filer_.WriteBytes(1, &present);
    filer_.WriteShort(static_cast<int16_t>(size));
    // An empty handle is stored as the presence byte and a size of 0, 3 bytes in all.
    if (size > 0)
        filer_.WriteBytes(static_cast<int32_t>(size), HandleDeref(*handle));
}

// The flags decide what is kept, so they must agree with the values before writing. In versions 4
// and 5, a tx of 5 with kMtxTxNonZero clear is not stored and reads back as 0.
void NoteableWriteWrapper::Matrix(FixedMatrix* matrix) {
    filer_.WriteShort(static_cast<int16_t>(matrix->flags));
    for (const MatrixSlot& slot : kMatrixSlots)
        if (MatrixValueStored(matrix->flags, slot, GetVersion()))
            filer_.WriteLong(matrix->*slot.value);
}

void NoteableWriteWrapper::ObjectRef(Object** member, bool) { filer_.WriteObject(*member); }

void NoteableWriteWrapper::PString(uint8_t* text, int32_t capacity) {
    // text[0] is promoted to int, so a length of 255 gives 256 and does not wrap; such a text
    // needs a capacity of at least 256.
    if (text[0] + 1 > capacity)
        Raise(err::kWriteFailed);
    filer_.WriteBytes(text[0] + 1, text);
}

void NoteableWriteWrapper::Short(int16_t* value) { filer_.WriteShort(*value); }
void NoteableWriteWrapper::Shorts(int32_t n, int16_t* values) { filer_.WriteShorts(n, values); }
void NoteableWriteWrapper::ShortsC(int32_t n, int16_t* values) { filer_.WriteShorts(n, values); }
void NoteableWriteWrapper::ShortB(uint16_t* value) { filer_.WriteShort(static_cast<int16_t>(*value)); }

void NoteableWriteWrapper::ShortsB(int32_t n, uint16_t* values) {
    CheckCount(n);
    for (int32_t i = 0; i < n; ++i)
        filer_.WriteShort(static_cast<int16_t>(values[i]));
}

void NoteableWriteWrapper::WString(char16_t* text, int32_t capacity) {
    int32_t length = 0;
    // The bound is tested before the character is read. Ending with length equal to capacity means
    // that no terminator was found, and nothing has been written by then.
    while (length < capacity && text[length] != 0)
        ++length;
    if (length >= capacity)
        Raise(err::kWriteFailed);
    // Runs up to and including length so that the terminating 0 is stored too: a text of two
    // characters takes three shorts.
    for (int32_t i = 0; i <= length; ++i)
        filer_.WriteShort(static_cast<int16_t>(text[i]));
}

// ObjectRefOf calls this before it retains the object or assigns the member, so a refused
// reference leaves the member as it was.
void NoteableStream::RaiseKindMismatch() {
    Raise(err::kBadData);
}

}  // namespace iw
