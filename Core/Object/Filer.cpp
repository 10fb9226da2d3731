#include "Core/Object/Filer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#include "Core/Object/ReferenceDepth.h"
#include "Core/Object/Runtime.h"

namespace iw {

using filer_detail::CheckCount;

namespace {

struct ContainerState : RuntimeState {
    bool redrawQueueing = true;
    PendingChainReset pendingReset = nullptr;
};

ContainerState& TheContainerState() {
    return Runtime::Get().State<ContainerState>();
}

// A vector of n default elements; -108 instead of std::bad_alloc.
template <class V>
void ResizeOrRaise(V& v, size_t n) {
    try {
        v.resize(n);
    } catch (const std::bad_alloc&) {
        Raise(err::kMemory);
    }
}

// How many slots ahead releasing the objects read fetches.
constexpr size_t kReleaseFetchAhead = 8;

// Characters up to and including a 0 into a buffer of capacity characters;
// a text that does not fit is refused with 4, the buffer still terminated.
template <class Char, class ReadOne>
void FilerReadTerminated(Char* text, int32_t capacity, ReadOne readOne) {
    if (capacity < 1)
        RaiseAssertion(__FILE__, __LINE__, "text buffer without room");
    for (int32_t i = 0;; ++i) {
        const Char c = readOne();
        if (i == capacity - 1 && c != 0) {
            text[i] = 0;
            Raise(err::kBadData);
        }
        text[i] = c;
        if (c == 0)
            return;
    }
}

}  // namespace

namespace filer_detail {

void RaiseNegativeCount() {
    RaiseAssertion(__FILE__, __LINE__, "negative field count");
}

// The compressed object area as the decoding filter's source: reads stop at
// the class table, so damaged compressed data cannot run on into it.
class ObjectAreaWindow final : public MStream {
public:
    ObjectAreaWindow(MStream* source, int64_t length) : source_(source), remaining_(std::max<int64_t>(length, 0)) {}

    bool Read(int32_t* count, void* buffer) override {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(std::max(*count, 0), remaining_));
        int32_t got = want;
        if (want > 0)
            source_->Read(&got, buffer);
        got = std::clamp(got, 0, want);
        remaining_ -= got;
        *count = got;
        return got < want || remaining_ == 0;
    }
    bool AtEnd() override { return remaining_ == 0 || source_->AtEnd(); }
    void Flush() override { source_->Flush(); }
    int32_t GetPosition() override { return source_->GetPosition(); }
    int32_t GetSize() override { return source_->GetSize(); }
    bool IsOpen() override { return source_->IsOpen(); }

private:
    OPtr<MStream> source_;
    int64_t remaining_;
};

}  // namespace filer_detail

bool SetRedrawQueueing(bool on) {
    return std::exchange(TheContainerState().redrawQueueing, on);
}

bool IsRedrawQueueing() {
    return TheContainerState().redrawQueueing;
}

void SetPendingPropListReset(PendingChainReset reset) {
    TheContainerState().pendingReset = reset;
}

namespace {
PendingChainReset gProvidedPendingReset = nullptr;
}  // namespace

PendingPropListResetProvider::PendingPropListResetProvider(PendingChainReset reset) {
    gProvidedPendingReset = reset;
}

void ResetPendingPropLists() {
    PendingChainReset reset = TheContainerState().pendingReset;
    if (!reset)
        reset = gProvidedPendingReset;
    if (reset)
        reset();
}

// --- FilerTransferScope

FilerTransferScope::FilerTransferScope(Filer& filer, MStream* stream)
    : filer_(filer), savedStream_(filer.byteStream_), savedRedraw_(SetRedrawQueueing(false)) {
    filer_.byteStream_ = stream;
}

FilerTransferScope::~FilerTransferScope() {
    try {
        End();
    } catch (const std::exception&) {
        // The transfer's own error is what the caller sees.
    }
}

void FilerTransferScope::Attach(Filter* filter) {
    filter_ = filter;
}

void FilerTransferScope::End() {
    if (ended_)
        return;
    ended_ = true;
    OPtr<Filter> filter = std::move(filter_);
    SetRedrawQueueing(savedRedraw_);
    filer_.byteStream_ = savedStream_;
    filer_.errorFlag_ = false;
    if (filter) {
        // The filter keeps no hold on the stream once the transfer is over,
        // also when ending it fails.
        try {
            filter->End();
        } catch (...) {
            filter->SetSource(nullptr);
            throw;
        }
        filter->SetSource(nullptr);
    }
}

// --- Filer: set-up and substitutes

Filer::Filer() = default;

Filer::~Filer() {
    ClearSubstitutes();
    FreeSlots();
    ResetPendingPropLists();
}

bool Filer::IsKindOf(int32_t id) const {
    return id == kClassId || id == classid::kObject;
}

void Filer::SetMagic(const char* name) {
    std::memcpy(magic_, name, 4);
    magic_[4] = 0;
    version_ = magic_[3] - '0';
}

Object* Filer::ReadSubstitute(Object* object, bool*) {
    return object;
}

Object* Filer::WriteSubstitute(Object* object) {
    return object;
}

Object* Filer::ResolveSubstitute(Object* object) {
    auto* f = ObjectCast<Fileable>(object);
    if (!substitutes_ || !f || f->GetFilerLink() != FilerLinkSubstituted())
        return object;
    Object* substitute = nullptr;
    return substitutes_->Find(object, &substitute) ? substitute : object;
}

void Filer::RegisterSubstitute(Object* replaced, Object* substitute) {
    if (replaced == substitute)
        return;
    auto* f = ObjectCast<Fileable>(replaced);
    if (!f)
        return;
    if (!substitutes_)
        substitutes_ = NewMQuickDict(true);
    substitutes_->Set(replaced, substitute);
    f->SetFilerLink(FilerLinkSubstituted());
}

void Filer::ClearSubstitutes() {
    OPtr<MQuickDict> dict = std::move(substitutes_);
    if (!dict)
        return;
    for (int32_t i = dict->Count() - 1; i >= 0; --i) {
        Object* key = nullptr;
        dict->GetAt(i, &key, nullptr);
        if (auto* f = ObjectCast<Fileable>(key))
            f->SetFilerLink(nullptr);
    }
}

void Filer::FreeSlots() {
    // Checks still waiting belong to a read refused before the records they
    // waited for: they go unrun.
    waitingChecks_.clear();
    unreadAhead_.clear();
    // A refused read may have left objects that hold each other in a ring
    // (a forward reference made the object of a later record, which then
    // refers back): those still alive after the release are examined.
    // Without room for their addresses they are released as before.
    std::vector<Object*> refused;
    if (readRefused_) {
        try {
            refused.reserve(slots_.size());
        } catch (const std::bad_alloc&) {
        }
        if (refused.capacity() >= slots_.size())
            for (const Slot& slot : slots_)
                if (slot.object)
                    refused.push_back(slot.object.get());
    }
    // Parents come after the objects they refer to: releasing from the last
    // slot lets each object go while its children are still held, so no
    // release cascades through the whole graph. Releasing reads every
    // object, which a large read has long left out of the cache: the objects
    // a few slots further are fetched meanwhile.
    while (!slots_.empty()) {
        if (slots_.size() > kReleaseFetchAhead)
            __builtin_prefetch(slots_[slots_.size() - 1 - kReleaseFetchAhead].object.get());
        OPtr<Object> object = std::move(slots_.back().object);
        slots_.pop_back();
        object.reset();
    }
    edges_.clear();
    // The filer's destructor comes here too: a failure (no memory for the
    // counts) leaves alive what is not released by then.
    try {
        if (!refused.empty()) {
            // An address whose object went names no object, or one made
            // since (examined like the others: it goes only when nothing
            // outside the objects examined holds it).
            std::vector<OPtr<Object>> alive;
            const Runtime& runtime = Runtime::Get();
            for (Object* object : refused)
                if (runtime.IsLiveObject(object))
                    alive.emplace_back(object);
            if (!alive.empty())
                ReleaseRefusedObjects(std::move(alive));
        }
    } catch (...) {
    }
    halfRead_.reset();
    SetReadRefused(false);
}

namespace {

// The filers whose slots hold the objects of a read under way or of a
// refused read not yet released.
struct UnsettledReadsState : RuntimeState {
    int32_t count = 0;
};

}  // namespace

void Filer::SetReadRefused(bool refused) {
    if (readRefused_ == refused)
        return;
    readRefused_ = refused;
    auto& state = Runtime::Get().State<UnsettledReadsState>();
    if (refused)
        ++state.count;
    else if (state.count > 0)  // a runtime reset since has forgotten it
        --state.count;
}

bool ReadsUnsettled() {
    const auto* state = Runtime::Get().StateIfPresent<UnsettledReadsState>();
    return state && state->count > 0;
}

void Filer::ReleaseRefusedObjects(std::vector<OPtr<Object>> objects) {
    // The object whose record was being read when the read was refused is
    // held over the whole release, and its fields, which may be half read,
    // are not walked.
    ReleaseUnheldRings(std::move(objects), GetVersion(), std::move(halfRead_));
}

// --- Buffered transfers

void Filer::RefillBuffer() {
    if (!byteStream_)
        Raise(err::kStreamNotOpen);
    int32_t want = kFilerBufferBytes;
    if (readLimit_ >= 0)
        want = static_cast<int32_t>(std::min<int64_t>(want, readLimit_));
    // A stream that keeps its bytes in memory lends them: read in place,
    // without a copy, and all the bytes up to the limit in one fill.
    const uint8_t* area = nullptr;
    int32_t got = 0;
    if (want > 0) {
        const int32_t lend = readLimit_ > want ? static_cast<int32_t>(std::min<int64_t>(readLimit_, INT32_MAX)) : want;
        got = lend;
        area = byteStream_->ReadArea(&got);
        if (area) {
            got = std::clamp(got, 0, lend);
        } else {
            got = want;
            byteStream_->Read(&got, buffer_);
            got = std::clamp(got, 0, want);
        }
    }
    if (got == 0)
        Raise(err::kBadData);
    if (readLimit_ >= 0)
        readLimit_ -= got;
    readArea_ = area ? area : buffer_;
    bufferPosition_ = 0;
    bufferFill_ = got;
}

void Filer::ReadBytes(int32_t n, void* destination) {
    CheckCount(n);
    auto* out = static_cast<uint8_t*>(destination);
    while (n > 0) {
        if (bufferPosition_ >= bufferFill_)
            RefillBuffer();
        const int32_t k = std::min(n, bufferFill_ - bufferPosition_);
        std::memcpy(out, readArea_ + bufferPosition_, static_cast<size_t>(k));
        bufferPosition_ += k;
        out += k;
        n -= k;
    }
}

void Filer::WriteBytesThroughBuffer(int32_t n, const void* source) {
    CheckCount(n);
    const auto* in = static_cast<const uint8_t*>(source);
    while (n > 0) {
        const int32_t k = std::min(n, kFilerBufferBytes - bufferFill_);
        std::memcpy(writeArea_ + bufferFill_, in, static_cast<size_t>(k));
        bufferFill_ += k;
        in += k;
        n -= k;
        if (bufferFill_ == kFilerBufferBytes)
            FlushBuffer();
    }
}

void Filer::FlushBuffer() {
    if (writeAreaLent_) {
        // While the loan holds a buffer's worth more, the next buffer's
        // worth follows in it: the bytes are where handing them over and
        // borrowing again would have put them, without a call to the stream
        // (which a loan lets do nothing else meanwhile).
        if (writeAreaWanted_ && lentRoom_ - bufferFill_ >= kFilerBufferBytes) {
            const int32_t fill = std::exchange(bufferFill_, 0);
            writeArea_ += fill;
            lentRoom_ -= fill;
            lentBefore_ += fill;
            bufferPosition_ = 0;
            return;
        }
        HoldObjectOfRecord();
        writeAreaLent_ = false;
        writeArea_ = buffer_;
        byteStream_->CloseWriteArea(std::exchange(lentBefore_, 0) + std::exchange(bufferFill_, 0));
        lentRoom_ = 0;
        byteStream_->Flush();
    } else if (bufferFill_ > 0) {
        if (!byteStream_)
            Raise(err::kStreamNotOpen);
        HoldObjectOfRecord();
        const int32_t fill = std::exchange(bufferFill_, 0);
        int32_t count = fill;
        byteStream_->Write(&count, buffer_);
        if (count != fill)
            Raise(err::kWriteFailed);
        byteStream_->Flush();
    }
    bufferPosition_ = 0;
    if (writeAreaWanted_)
        BorrowWriteArea();
}

void Filer::HoldObjectOfRecord() {
    // A call to the stream may run anything, the end of objects among it:
    // the object whose record is being written (kept alive by the document
    // alone) is held from the first such call of its record to the write's
    // end, so that its writer goes on reading a live object.
    if (currentRecord_ < 0 || !writeListData_)
        return;
    Object* const object = writeListData_[static_cast<size_t>(currentRecord_)].object;
    if (!recordHolds_.empty() && recordHolds_.back() == object)
        return;
    recordHolds_.push_back(object);
    object->Retain();
}

void Filer::ReleaseRecordHolds() {
    for (Object* object : std::exchange(recordHolds_, {}))
        object->Release();
}

void Filer::BeginWriteArea() {
    writeAreaWanted_ = true;
    BorrowWriteArea();
}

void Filer::BorrowWriteArea() {
    if (writeAreaLent_ || bufferFill_ != 0 || !byteStream_)
        return;
    HoldObjectOfRecord();
    // Room the stream holds already is borrowed all at once, many buffers'
    // worth (the stream's memory ends as the Writes of the bytes would
    // leave it); room it would have to take, a buffer's worth at a time, so
    // that it takes memory exactly as those Writes would.
    const int32_t free = byteStream_->FreeWriteRoom();
    const int32_t loan = free >= 2 * kFilerBufferBytes ? free : kFilerBufferBytes;
    if (uint8_t* area = byteStream_->OpenWriteArea(loan)) {
        writeArea_ = area;
        writeAreaLent_ = true;
        lentRoom_ = loan;
        lentBefore_ = 0;
    }
}

void Filer::EndWriteArea() {
    writeAreaWanted_ = false;
    FlushBuffer();
}

void Filer::AbandonWriteArea() {
    writeAreaWanted_ = false;
    if (!writeAreaLent_)
        return;
    writeAreaLent_ = false;
    writeArea_ = buffer_;
    bufferFill_ = 0;
    lentRoom_ = 0;
    // The buffers' worth the loan held before the current one stay written,
    // as they would had each been handed over when full.
    byteStream_->CloseWriteArea(std::exchange(lentBefore_, 0));
}

void Filer::ResetBuffer() {
    if (byteStream_)
        byteStream_->Flush();
    bufferPosition_ = 0;
    bufferFill_ = 0;
    readArea_ = buffer_;
}

uint32_t Filer::ReadValueBytes(int32_t n) {
    uint8_t b[4];
    ReadBytes(n, b);
    return n == 2 ? LoadBE16(b) : LoadBE32(b);
}

void Filer::ReadShorts(int32_t n, int16_t* values) {
    CheckCount(n);
    int32_t i = 0;
    while (i < n) {
        // The values the buffer holds whole are taken in one run.
        const int32_t run = std::min(n - i, (bufferFill_ - bufferPosition_) / 2);
        const uint8_t* in = readArea_ + bufferPosition_;
        for (int32_t k = 0; k < run; ++k)
            values[i + k] = static_cast<int16_t>(LoadBE16(in + 2 * k));
        bufferPosition_ += 2 * run;
        i += run;
        if (i < n)
            values[i++] = ReadShort();
    }
}

void Filer::ReadLongs(int32_t n, int32_t* values) {
    CheckCount(n);
    int32_t i = 0;
    while (i < n) {
        const int32_t run = std::min(n - i, (bufferFill_ - bufferPosition_) / 4);
        const uint8_t* in = readArea_ + bufferPosition_;
        for (int32_t k = 0; k < run; ++k)
            values[i + k] = static_cast<int32_t>(LoadBE32(in + 4 * k));
        bufferPosition_ += 4 * run;
        i += run;
        if (i < n)
            values[i++] = ReadLong();
    }
}

double Filer::ReadDouble() {
    uint8_t b[8];
    ReadBytes(8, b);
    return LoadBEDouble(b);
}

void Filer::ReadDoubles(int32_t n, double* values) {
    CheckCount(n);
    for (int32_t i = 0; i < n; ++i)
        values[i] = ReadDouble();
}

void Filer::ReadCString(char* text, int32_t capacity) {
    FilerReadTerminated(text, capacity, [this] {
        char c;
        ReadBytes(1, &c);
        return c;
    });
}

void Filer::SkipCString() {
    for (;;) {
        char c;
        ReadBytes(1, &c);
        if (c == 0)
            return;
    }
}

void Filer::ReadPString(uint8_t* text, int32_t capacity) {
    uint8_t length = 0;
    ReadBytes(1, &length);
    if (length + 1 > capacity)
        Raise(err::kBadData);
    text[0] = length;
    ReadBytes(length, text + 1);
}

void Filer::ReadWString(char16_t* text, int32_t capacity) {
    FilerReadTerminated(text, capacity, [this] { return static_cast<char16_t>(ReadShort()); });
}

void Filer::WriteValueBytes(int32_t n, uint32_t value) {
    uint8_t b[4];
    if (n == 2)
        StoreBE16(b, static_cast<uint16_t>(value));
    else
        StoreBE32(b, value);
    WriteBytesThroughBuffer(n, b);
}

void Filer::WriteShortRuns(int32_t n, const int16_t* values) {
    CheckCount(n);
    int32_t i = 0;
    while (i < n) {
        // The values that leave room to spare are stored in one run, as
        // WriteShort stores each; the one that would fill the buffer goes
        // through WriteShort, so the flushes fall where they always do.
        const int32_t run = std::min(n - i, (kFilerBufferBytes - bufferFill_ - 1) / 2);
        uint8_t* out = writeArea_ + bufferFill_;
        for (int32_t k = 0; k < run; ++k)
            StoreBE16(out + 2 * k, static_cast<uint16_t>(values[i + k]));
        bufferFill_ += 2 * run;
        i += run;
        if (i < n)
            WriteShort(values[i++]);
    }
}

void Filer::WriteLongs(int32_t n, const int32_t* values) {
    CheckCount(n);
    int32_t i = 0;
    while (i < n) {
        const int32_t run = std::min(n - i, (kFilerBufferBytes - bufferFill_ - 1) / 4);
        uint8_t* out = writeArea_ + bufferFill_;
        for (int32_t k = 0; k < run; ++k)
            StoreBE32(out + 4 * k, static_cast<uint32_t>(values[i + k]));
        bufferFill_ += 4 * run;
        i += run;
        if (i < n)
            WriteLong(values[i++]);
    }
}

void Filer::WriteDouble(double value) {
    uint8_t b[8];
    StoreBEDouble(b, value);
    WriteBytes(8, b);
}

void Filer::WriteDoubles(int32_t n, const double* values) {
    CheckCount(n);
    for (int32_t i = 0; i < n; ++i)
        WriteDouble(values[i]);
}

// --- Object references

int32_t Filer::ReadObjectRef() {
    const auto first = static_cast<uint16_t>(ReadShort());
    if (first <= kMaxShortObjectNumber)
        return first;
    const auto second = static_cast<uint16_t>(ReadShort());
    const uint32_t stored = (uint32_t{first} << 16) | second;
    return static_cast<int32_t>(static_cast<uint32_t>(kMaxShortObjectNumber) - stored);
}

void Filer::WriteObjectRef(int32_t number) {
    if (number < 0 || number > kMaxObjectNumber)
        Raise(err::kWriteFailed);
    if (number <= kMaxShortObjectNumber) {
        WriteShort(static_cast<int16_t>(number));
        return;
    }
    const uint32_t stored = static_cast<uint32_t>(kMaxShortObjectNumber) - static_cast<uint32_t>(number);
    WriteShort(static_cast<int16_t>(stored >> 16));
    WriteShort(static_cast<int16_t>(stored & 0xFFFF));
}

Object* Filer::SlotObject(int32_t index) {
    Slot& slot = slots_[static_cast<size_t>(index)];
    if (!slot.object) {
        const MetaClass* record = GetClassRecord(slot.classId);
        if (!record)
            Raise(err::kBadData);
        slot.object = record->New();
        slot.keep = true;
        if (index > currentRecord_)
            NoteUnreadAhead(slot.object.get());
    }
    return slot.object.get();
}

// Out of line: objects made ahead of their records are few, and the set's
// code kept the common path of SlotObject from being inlined.
void Filer::NoteUnreadAhead(const Object* object) {
    unreadAhead_.insert(object);
}

bool Filer::CheckWhenReadAhead(Object* object, void (*check)(Object* object)) {
    if (unreadAhead_.empty() || currentRecord_ < 0 || !object || !check)
        return false;
    waitingChecks_.push_back(WaitingCheck{object, currentRecord_, check});
    return true;
}

void Filer::RunWaitingChecks() {
    // A check that fails leaves its object safe to release (a list it
    // refuses is emptied): the others still run. An object its record did
    // not keep (a substitute or another answer of ResolveAfterRead took its
    // place) is part of nothing the read makes: its check does not run, and
    // it is not touched (it may be gone).
    std::vector<WaitingCheck> checks = std::exchange(waitingChecks_, {});
    std::exception_ptr first;
    for (const WaitingCheck& waiting : checks) {
        if (slots_[static_cast<size_t>(waiting.record)].object.get() != waiting.object)
            continue;
        try {
            waiting.check(waiting.object);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void Filer::ReadObject(Object** out, bool retain) {
    const int32_t number = ReadObjectRef();
    Object* object = nullptr;
    // A number beyond the table names no object: damaged data.
    if (number < 0 || number > objectCount_ || number > static_cast<int32_t>(slots_.size()))
        Raise(err::kBadData);
    if (number > 0) {
        // Most references name an object made already: its slot answers it
        // without a call.
        Object* made = slots_[static_cast<size_t>(number - 1)].object.get();
        object = made ? made : SlotObject(number - 1);
        if (currentRecord_ >= 0)
            edges_.push_back(static_cast<uint32_t>(number - 1));
    }
    if (retain) {
        // An owned reference from a record to itself (a list holding itself,
        // a dictionary its own value) makes an object that owns itself and
        // is never released, whether the read goes on to succeed or not.
        if (number - 1 == currentRecord_ && number > 0)
            Raise(err::kBadData);
        RetainObj(object);
    }
    *out = object;
}

int32_t Filer::WriteRecordObjects(Object* const* objects, int32_t n) {
    if (*writeDeaths_ != quickDeaths_ || n <= 0)
        return 0;
    Object* const* const met = nextMetReference_;
    const int32_t fill0 = bufferFill_;
    const auto bufferRoom = static_cast<size_t>(std::max(kFilerBufferBytes - fill0 - 1, 0) / 4);
    const size_t bound =
        std::min({static_cast<size_t>(n), bufferRoom, static_cast<size_t>(endMetReferences_ - met)});
    uint8_t* const start = writeArea_ + fill0;
    uint8_t* out = start;
    uint32_t* edge = edges_.data() + writeEdgeCount_;
    const ListedObject* const list = writeListData_;
    const uint32_t listSize = writeListSize_;
    const bool substitutes = static_cast<bool>(substitutes_);
    Object* const* next = met;
    Object* const* const end = met + bound;
    for (; next != end; ++next, ++objects, ++edge) {
        Object* const object = *objects;
        if (*next != object)
            break;
        auto* f = static_cast<Fileable*>(object);
        const int32_t index = f->GetFileIndex();
        const auto slot = static_cast<uint32_t>(index - 1);
        if (!ListedAsItself(f, slot, list, listSize, substitutes)) [[unlikely]]
            break;
        *edge = slot;
        out += StoreObjectNumber(out, index);
    }
    const auto k = static_cast<size_t>(next - met);
    nextMetReference_ = next;
    bufferFill_ = fill0 + static_cast<int32_t>(out - start);
    writeEdgeCount_ += k;
    return static_cast<int32_t>(k);
}

namespace {

// The run writers and the writer pairs they stand for (a few: one a pair of
// common classes).
struct RecordRunEntry {
    RecordWriter first;
    RecordWriter second;
    RecordRunWriter run;
};
std::array<RecordRunEntry, 4> gRecordRunWriters{};
bool gRecordRunWritersEnabled = true;

}  // namespace

bool Filer::RegisterRecordRunWriter(RecordWriter first, RecordWriter second, RecordRunWriter run) {
    for (RecordRunEntry& entry : gRecordRunWriters) {
        if (!entry.run) {
            entry = RecordRunEntry{first, second, run};
            return true;
        }
    }
    return false;
}

RecordRunWriter Filer::GetRecordRunWriter(RecordWriter writer) {
    if (!writer || !gRecordRunWritersEnabled)
        return nullptr;
    for (const RecordRunEntry& entry : gRecordRunWriters)
        if (entry.run && (entry.first == writer || entry.second == writer))
            return entry.run;
    return nullptr;
}

void Filer::SetRecordRunWritersEnabledForTesting(bool enabled) {
    gRecordRunWritersEnabled = enabled;
}

void Filer::SetDepthCheckObserverForTesting(DepthCheckObserver observer) {
    depthCheckObserver_ = observer;
}

void Filer::MakeImplicitEdges(size_t current) {
    implicitEdges_ = false;
    const std::span<const RecordSpan> spans(implicitRecords_);
    const ListedObject* const list = writeListData_;
    uint32_t* const starts = writeEdgeStarts_.data();
    // An implicit edge goes to the slot its met object was listed in (the
    // quick way found it there). The listing's objects are distinct, so
    // the slots sorted by object find it by the object's address alone: it
    // may have died since.
    slotsByObject_.resize(writeListSize_);
    for (uint32_t slot = 0; slot < writeListSize_; ++slot)
        slotsByObject_[slot] = slot;
    const auto byObject = [list](uint32_t a, uint32_t b) {
        return std::less<const void*>()(list[a].object, list[b].object);
    };
    std::sort(slotsByObject_.begin(), slotsByObject_.end(), byObject);
    const auto slotOf = [&](const Object* object) {
        const auto at = std::lower_bound(slotsByObject_.begin(), slotsByObject_.end(), object,
                                         [list](uint32_t slot, const Object* target) {
                                             return std::less<const void*>()(list[slot].object, target);
                                         });
        if (at == slotsByObject_.end() || list[*at].object != object) [[unlikely]]
            Raise(err::kWriteFailed);
        return *at;
    };
    // The recorded edges of the records before current are edges_[0,
    // explicitBefore), the record current's after them.
    const size_t explicitBefore = current < writeListSize_ ? starts[current] : writeEdgeCount_;
    const size_t partial = writeEdgeCount_ - explicitBefore;
    size_t implicitCount = 0;
    for (const RecordSpan& span : spans)
        for (uint32_t r = span.begin; r < span.end; ++r)
            implicitCount += list[r].metEnd - list[r].metBegin;
    const size_t total = explicitBefore + implicitCount;
    if (edges_.size() < total + partial)
        edges_.resize(total + partial);
    uint32_t* const edges = edges_.data();
    std::memmove(edges + total, edges + explicitBefore, partial * sizeof(uint32_t));
    // From the last record to the first, each record's edges moved to their
    // place (never below where they were: only edges are put in before
    // them) or made, and its count of edges kept in its start; then the
    // counts summed into starts.
    size_t to = total;
    size_t from = explicitBefore;
    size_t span = spans.size();
    for (size_t r = current; r-- > 0;) {
        while (span > 0 && spans[span - 1].begin > r)
            --span;
        const ListedObject& entry = list[r];
        if (span > 0 && r < spans[span - 1].end) {
            for (uint32_t m = entry.metEnd; m-- > entry.metBegin;)
                edges[--to] = slotOf(writeMet_[m]);
            starts[r] = entry.metEnd - entry.metBegin;
        } else {
            const size_t begin = starts[r];
            const size_t n = from - begin;
            to -= n;
            std::memmove(edges + to, edges + begin, n * sizeof(uint32_t));
            from = begin;
            starts[r] = static_cast<uint32_t>(n);
        }
    }
    size_t at = 0;
    for (size_t r = 0; r < current; ++r) {
        const size_t n = starts[r];
        starts[r] = static_cast<uint32_t>(at);
        at += n;
    }
    starts[current] = static_cast<uint32_t>(total);
    writeEdgeCount_ = total + partial;
    implicitRecords_.clear();
}

void Filer::WriteObjectChecked(Object* object) {
    // The collecting pass met the same fields in the same order: a reference
    // it met here went to an object it found live, which is live still while
    // no object has died since; any other is checked with the registry.
    bool knownLive = false;
    bool met = false;
    if (object && nextMetReference_ != endMetReferences_ && *nextMetReference_ == object) {
        ++nextMetReference_;
        met = true;
        knownLive = Runtime::Get().ObjectDeaths() == deathsBeforeWalk_;
    }
    Fileable* f = nullptr;
    if (knownLive) {
        // The collecting pass met only persistent objects (it found each
        // one's record a kind of Fileable), and a class never changes.
        f = static_cast<Fileable*>(object);
    } else {
        if (object && !IsValidObject(object)) {
            errorFlag_ = true;
            object = nullptr;
        }
        f = ObjectCast<Fileable>(object);
    }
    // The substitute's number when one is registered (ResolveSubstitute,
    // with the object's kind tested once).
    if (f && substitutes_ && f->GetFilerLink() == FilerLinkSubstituted()) {
        Object* substitute = nullptr;
        if (substitutes_->Find(object, &substitute)) {
            object = substitute;
            f = ObjectCast<Fileable>(object);
        }
    }
    int32_t number = 0;
    if (f) {
        const int32_t index = f->GetFileIndex();
        const bool listed = index >= 1 && static_cast<uint32_t>(index) <= writeListSize_ &&
                            writeListData_[static_cast<size_t>(index - 1)].object == f;
        if (listed)
            number = index;
        else if (f->GetFilerLink() != FilerLinkSubstituted())
            errorFlag_ = true;
    } else if (object) {
        errorFlag_ = true;
    }
    if (number > 0 && currentRecord_ >= 0) {
        // The first edge that is no met reference: the edges left implicit
        // may be wanted after all, and are made before it.
        if (!met && implicitEdges_)
            MakeImplicitEdges(static_cast<size_t>(currentRecord_));
        if (writeEdgeCount_ < edges_.size())
            edges_[writeEdgeCount_] = static_cast<uint32_t>(number - 1);
        else
            edges_.push_back(static_cast<uint32_t>(number - 1));
        ++writeEdgeCount_;
        // An edge without a met reference takes room kept for the met ones
        // to come, which the quick ways count on.
        if (!met)
            TurnQuickWritesOff();
    }
    WriteObjectRef(number);
}

void Filer::GetSlot(int32_t index, int32_t* classId, Object** object) const {
    if (index < 0 || index >= static_cast<int32_t>(slots_.size()))
        RaiseAssertion(__FILE__, __LINE__, "object slot out of range");
    const Slot& slot = slots_[static_cast<size_t>(index)];
    if (classId)
        *classId = slot.classId;
    if (object)
        *object = slot.object.get();
}

void Filer::SetSlot(int32_t index, int32_t classId, Object* object, bool keep) {
    if (index < 0 || index >= static_cast<int32_t>(slots_.size()))
        RaiseAssertion(__FILE__, __LINE__, "object slot out of range");
    Slot& slot = slots_[static_cast<size_t>(index)];
    slot.object = object;
    slot.classId = classId;
    slot.keep = keep;
}

int32_t Filer::MapClassId(int32_t fileClassId) const {
    if (fileClassId < 0 || fileClassId >= static_cast<int32_t>(classMap_.size()))
        return 0;
    return classMap_[static_cast<size_t>(fileClassId)];
}

// --- Reading

int64_t Filer::LogicalPosition() const {
    return int64_t{byteStream_->GetPosition()} - (bufferFill_ - bufferPosition_);
}

OPtr<Object> Filer::Read(MStream* stream) {
    if (!stream)
        Raise(err::kStreamNotOpen);
    filterName_.clear();
    ResetPendingPropLists();
    FreeSlots();
    classMap_.clear();
    objectCount_ = 0;
    // Until the read succeeds, what the slots hold is a refused read's.
    SetReadRefused(true);
    OPtr<InstanceListHolder> holder = NewInstanceListHolder();
    NoteableReadWrapper wrapper(*this, holder.get());
    struct RestoreState {
        Filer& filer;
        NoteableStream* savedFields;
        ~RestoreState() {
            filer.fieldStream_ = savedFields;
            filer.currentRecord_ = -1;
            filer.readLimit_ = -1;
        }
    } restore{*this, std::exchange(fieldStream_, &wrapper)};
    bufferPosition_ = bufferFill_ = 0;
    readArea_ = buffer_;

    FilerTransferScope scope(*this, stream);
    const int32_t start = stream->GetPosition();
    ReadHeader(start);
    ReadClassTable();
    if (objectCount_ < kMinContainerObjects)
        Raise(err::kBadData);

    // The object area: plain records end at the table; a decoding filter
    // stops at the end of its own data.
    stream->Seek(start + 12);
    ResetBuffer();
    readLimit_ = tableOffset_ - 12;
    OPtr<Filter> filter;
    if (!filterName_.empty()) {
        const MetaClass* record = FindClassByName(filterName_);
        if (record && record->IsKindOf(classid::kFilter) && record->CanCreate()) {
            filter = static_cast<Filter*>(record->New());
            scope.Attach(filter.get());
            OPtr<MStream> area(new filer_detail::ObjectAreaWindow(stream, readLimit_));
            filter->SetSource(area.get());
            byteStream_ = filter.get();
            filter->Begin();
            readLimit_ = -1;
        }
    }
    ReadRecords();
    if (filter) {
        CheckFilteredAreaEnded(*filter);
        ResetBuffer();
        filter->End();
        filter->SetSource(nullptr);
        byteStream_ = stream;
    }
    if (!ReadDepthWithinLimit())
        Raise(err::kBadData);
    EndRead();
    scope.End();
    classMap_.clear();

    OPtr<Object> root = slots_.back().object;
    SetReadRefused(false);
    FreeSlots();
    ResetPendingPropLists();
    // A caller reading an embedded container goes on after its table.
    if (int64_t{start} + tableEnd_ <= stream->GetSize())
        stream->Seek(start + tableEnd_);
    auto* rootFileable = ObjectCast<Fileable>(root.get());
    if (!rootFileable)
        Raise(err::kBadData);
    rootFileable->ReadComplete(holder.get());
    return root;
}

void Filer::ReadHeader(int32_t start) {
    uint8_t header[8];
    ReadBytes(8, header);
    for (int i = 0; i < 4; ++i)
        if (header[4 + i] != static_cast<uint8_t>(~header[i]))
            Raise(err::kBadData);
    if (std::memcmp(header, magic_, 4) != 0)
        Raise(err::kWrongGeneration);
    const auto tableOffset = static_cast<uint32_t>(ReadLong());
    const int64_t size = byteStream_->GetSize();
    if (tableOffset < 12 || int64_t{start} + tableOffset > size)
        Raise(err::kBadData);
    start_ = start;
    tableOffset_ = static_cast<int32_t>(tableOffset);
    byteStream_->Seek(start + tableOffset_);
    ResetBuffer();
    readLimit_ = size - (int64_t{start} + tableOffset_);
    tableEnd_ = tableOffset_;
}

void Filer::ReadClassTable() {
    const auto classCount = static_cast<uint16_t>(ReadShort());
    const auto highestId = static_cast<uint16_t>(ReadShort());
    ResizeOrRaise(classMap_, size_t{highestId} + 1);
    std::fill(classMap_.begin(), classMap_.end(), uint16_t{0});
    char name[kMaxClassNameLength + 1];
    for (int32_t i = 0; i < classCount; ++i) {
        const auto fileId = static_cast<uint16_t>(ReadShort());
        if (version_ <= 3)
            ReadShort();  // the parent's id: descriptive only
        ReadCString(name, sizeof name);
        if (version_ <= 3) {
            SkipCString();  // field signature
            uint8_t hasElems = 0;
            ReadBytes(1, &hasElems);
            if (hasElems)
                SkipCString();  // element signature
        }
        const MetaClass* record = FindClassByName(name);
        // Only persistent classes: the reader calls ReadFrom on every object.
        if (fileId > highestId || !record || record->classId <= 0 || !record->IsKindOf(classid::kFileable))
            Raise(err::kBadData);
        classMap_[fileId] = static_cast<uint16_t>(record->classId);
    }
    const auto objectCount = static_cast<uint32_t>(ReadLong());
    // Every object has its u16 class id in the table: a count the rest of the
    // data cannot hold is damage, refused before slots are made.
    const int64_t available = (bufferFill_ - bufferPosition_) + std::max<int64_t>(readLimit_, 0);
    if (objectCount > static_cast<uint32_t>(kMaxObjectNumber) || int64_t{objectCount} * 2 > available)
        Raise(err::kBadData);
    ResizeOrRaise(slots_, objectCount);
    objectCount_ = static_cast<int32_t>(objectCount);
    for (Slot& slot : slots_) {
        const auto fileId = static_cast<uint16_t>(ReadShort());
        const int32_t classId = MapClassId(fileId);
        if (classId == 0)
            Raise(err::kBadData);
        slot.classId = classId;
    }
    if (version_ >= 4) {
        char filter[kMaxClassNameLength + 1];
        ReadCString(filter, sizeof filter);
        filterName_ = filter;
    }
    // The end mark is written, never read.
    tableEnd_ = static_cast<int32_t>(LogicalPosition() - start_) + 4;
}

void Filer::ReadRecords() {
    ResizeOrRaise(readEdgeStarts_, static_cast<size_t>(objectCount_) + 1);
    for (int32_t i = 0; i < objectCount_; ++i) {
        currentRecord_ = i;
        readEdgeStarts_[static_cast<size_t>(i)] = static_cast<uint32_t>(edges_.size());
        // An object a reference made ahead of its record has its slot.
        const bool madeAhead = slots_[static_cast<size_t>(i)].object.get() != nullptr;
        Object* object = SlotObject(i);
        const int32_t classId = slots_[static_cast<size_t>(i)].classId;
        // The object's record answers both its kind and whether an element
        // count comes first (as ObjectCast and HasElems would, with one call).
        const MetaClass* record = object->GetMetaClass();
        if (!object->IsKindOf(classid::kFileable, record))
            Raise(err::kBadData);
        auto* fileable = static_cast<Fileable*>(object);
        if (record && record->HasElems()) {
            const auto n = static_cast<uint16_t>(ReadShort());
            if (!fileable->SetElemCount(n))
                Raise(err::kMemory);
        }
        // An object whose fields raised while read is kept aside for the
        // release after the refusal, which must not walk them. One whose
        // check after reading raised has its fields whole, and the release
        // walks it like the others.
        Object* kept = nullptr;
        bool keep = true;
        try {
            fileable->ReadFrom(*fieldStream_);
        } catch (...) {
            halfRead_ = object;
            throw;
        }
        // Once no object made ahead has its fields unread, the checks
        // that waited for them see every object made so far read.
        if (madeAhead && unreadAhead_.erase(object) != 0 && unreadAhead_.empty() && !waitingChecks_.empty())
            RunWaitingChecks();
        Object* resolved = fileable->ResolveAfterRead(&keep);
        kept = ReadSubstitute(resolved, &keep);
        SetSlot(i, classId, kept, keep);
    }
    readEdgeStarts_[static_cast<size_t>(objectCount_)] = static_cast<uint32_t>(edges_.size());
    currentRecord_ = -1;
}

void Filer::CheckFilteredAreaEnded(Filter& filter) {
    // Decoded bytes the records did not take, or data the filter still has
    // to give, mean the records and the area disagree.
    if (bufferPosition_ < bufferFill_)
        Raise(err::kBadData);
    uint8_t extra = 0;
    int32_t count = 1;
    filter.Read(&count, &extra);
    if (count > 0)
        Raise(err::kBadData);
    // A compressed area must end whole: a stream cut short or with a wrong
    // checksum is damage even when the records were satisfied.
    if (auto* flate = ObjectCast<FlateDecode>(&filter); flate && !flate->Finished())
        Raise(err::kBadData);
}

namespace {

// The first entry from `from` on that equals value, n when none: sixteen
// bytes of a 16-bit table at a time where the processor compares lanes
// (SSE2), else eight bytes at a time (the lowest lane equal to value is the
// lowest flagged by the zero-lane test; lanes above it may be flagged
// falsely, never one below).
template <typename Depth>
size_t FindDepth(const Depth* depth, size_t from, size_t n, Depth value) {
    size_t i = from;
#if defined(__SSE2__)
    if constexpr (sizeof(Depth) == 2) {
        // Sixteen bytes at a time: a mask bit pair per equal lane.
        const __m128i pattern = _mm_set1_epi16(value);
        for (; i + 8 <= n; i += 8) {
            const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + i));
            if (const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(word, pattern))))
                return i + static_cast<size_t>(std::countr_zero(equal) / 2);
        }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr int kBits = 8 * sizeof(Depth);
        constexpr size_t kLanes = sizeof(uint64_t) / sizeof(Depth);
        constexpr uint64_t kOnes = ~uint64_t{0} / ((uint64_t{1} << kBits) - 1);
        constexpr uint64_t kHigh = kOnes << (kBits - 1);
        const uint64_t pattern = kOnes * static_cast<std::make_unsigned_t<Depth>>(value);
        for (; i + kLanes <= n; i += kLanes) {
            uint64_t word;
            std::memcpy(&word, depth + i, sizeof word);
            const uint64_t x = word ^ pattern;
            if (const uint64_t zero = (x - kOnes) & ~x & kHigh)
                return i + static_cast<size_t>(std::countr_zero(zero) / kBits);
        }
    }
    for (; i < n; ++i)
        if (depth[i] == value)
            return i;
    return n;
}

// The walk keeps the record it is at in locals and only the records above
// it on the frames. Depth is the type of the depth table: 16 bits for the
// bound in use, which halves the table the walk touches at random. A
// finished record holds its depth (1 and up), a record on the walk -1
// (below every depth, so it adds nothing to a maximum) and a record not yet
// met 0. A record without references has depth 1 whether the walk enters it
// or meets it finished, so all of them are given it before the walk, which
// then enters only records with references.
//
// A record met for the first time is first scanned where it lies: its
// references are read, without a mark and without a frame, while each one
// names a finished record or one on the walk. Most records of a drawing
// end there (a path refers to its finished property list and to its group
// on the walk) and are given their depth at once, as the walk would have
// after entering them and reading the same references, since reading a met
// record changes nothing. At the first reference to a record not yet met
// (the record itself among them, which is why no mark is needed) the
// record is entered as on the plain walk, from that reference on, with the
// deepest depth read so far. So the order of entering and reading, and
// every depth, are those of the one-frame-a-record walk.
template <typename Depth>
bool WalkReferenceChains(std::span<const uint32_t> starts, std::span<const uint32_t> edges, int32_t limit) {
    constexpr Depth kUnseen = 0;
    constexpr Depth kOnWalk = -1;
    const size_t n = starts.size() - 1;
    const uint32_t* const start = starts.data();
    const uint32_t* const target = edges.data();
    // The limit is below the table type's largest value (the 16-bit table
    // is used only then), so it is compared in that type.
    const auto bound = static_cast<Depth>(limit);
    // Every entry is written by the pass below, so the table is not
    // cleared first.
    const auto depthTable = std::make_unique_for_overwrite<Depth[]>(n);
    Depth* const depth = depthTable.get();
    size_t i = 0;
#if defined(__SSE2__)
    if constexpr (sizeof(Depth) == 2) {
        // Eight records at a time: the equal begins of records and their
        // successors give all-ones lanes, packed to 16 bits and cut to 1.
        const __m128i one = _mm_set1_epi16(1);
        for (; i + 8 <= n; i += 8) {
            const auto* at = reinterpret_cast<const __m128i*>(start + i);
            const auto* next = reinterpret_cast<const __m128i*>(start + i + 1);
            const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(at), _mm_loadu_si128(next));
            const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(at + 1), _mm_loadu_si128(next + 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(depth + i), _mm_and_si128(_mm_packs_epi32(low, high), one));
        }
    }
#endif
    for (; i < n; ++i)
        depth[i] = start[i] == start[i + 1] ? Depth{1} : kUnseen;
    // A record above the one the walk is at: its next reference and the
    // deepest of those it has met.
    struct Frame {
        const uint32_t* next;
        uint32_t node;
        Depth deepest;
    };
    // Each record on the frames finishes at least one deeper than the one
    // above it, so with limit - 1 frames taken and one more wanted the
    // lowest of them is bound to pass the limit: the answer is known then,
    // and the frames never grow (so the walk makes no call, and the
    // compiler keeps its state in registers). Only the frames used are
    // touched.
    const size_t capacity = std::min(static_cast<size_t>(limit) - 1, n);
    const auto frames = std::make_unique_for_overwrite<Frame[]>(capacity);
    Frame* const bottom = frames.get();
    Frame* const last = bottom + capacity;
    Frame* top = bottom;
    for (size_t root = FindDepth(depth, 0, n, kUnseen); root < n; root = FindDepth(depth, root + 1, n, kUnseen)) {
        depth[root] = kOnWalk;
        auto node = static_cast<uint32_t>(root);
        const uint32_t* next = target + start[root];
        const uint32_t* end = target + start[root + 1];
        Depth deepest = 0;
        for (;;) {
            while (next != end) {
                const uint32_t t = *next++;
                Depth d = depth[t];
                if (d == kUnseen) {
                    // Not a leaf, so it has a reference to read.
                    const uint32_t* scan = target + start[t];
                    const uint32_t* const scanEnd = target + start[t + 1];
                    Depth scanned = 0;
                    do {
                        const Depth e = depth[*scan];
                        if (e == kUnseen)
                            break;
                        scanned = std::max(scanned, e);
                    } while (++scan != scanEnd);
                    if (scan != scanEnd) {
                        if (top == last)
                            return false;
                        depth[t] = kOnWalk;
                        *top++ = Frame{next, node, deepest};
                        node = t;
                        next = scan;
                        end = scanEnd;
                        deepest = scanned;
                        continue;
                    }
                    d = static_cast<Depth>(scanned + 1);
                    if (d > bound)
                        return false;
                    depth[t] = d;
                }
                deepest = std::max(deepest, d);
            }
            const auto done = static_cast<Depth>(deepest + 1);
            if (done > bound)
                return false;
            depth[node] = done;
            if (top == bottom)
                break;
            --top;
            node = top->node;
            next = top->next;
            end = target + start[node + 1];
            deepest = std::max(top->deepest, done);
        }
    }
    return true;
}

}  // namespace

bool ReferenceChainsWithinLimit(std::span<const uint32_t> starts, std::span<const uint32_t> edges, int32_t limit) {
    const size_t n = starts.empty() ? 0 : starts.size() - 1;
    if (limit < 1)
        return n == 0;
    // A depth d > 1 is one more than a depth d - 1 met over a reference of
    // the record's own, so a chain of d - 1 distinct records with
    // references (and as many references) leads down from it: with no more
    // records than the limit, or fewer references, no depth passes it.
    const auto bound = static_cast<size_t>(limit);
    if (n <= bound || edges.size() < bound)
        return true;
    if (limit < INT16_MAX)
        return WalkReferenceChains<int16_t>(starts, edges, limit);
    return WalkReferenceChains<int32_t>(starts, edges, limit);
}

bool Filer::ReferenceDepthWithinLimit() const {
    return ReferenceChainsWithinLimit(std::span<const uint32_t>(writeEdgeStarts_), edges_, kMaxReferenceDepth);
}

bool Filer::ReadDepthWithinLimit() const {
    return ReferenceChainsWithinLimit(std::span<const uint32_t>(readEdgeStarts_), edges_, kMaxReferenceDepth);
}
}  // namespace iw
