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
#include "Core/Object/Filter.h"
#include "Core/Object/FlateFilter.h"
#include "Core/Object/InstanceListHolder.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/OwnedRings.h"
#include "Core/Object/Runtime.h"

namespace iw {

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

void CheckCount(int32_t n) {
    if (n < 0)
        RaiseAssertion(__FILE__, __LINE__, "negative field count");
}

constexpr uint32_t kEndMark = 0xFFFFFFFFu;

// How many objects ahead the record pass fetches.
constexpr size_t kRecordFetchAhead = 2;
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

Fileable* FilerLinkSubstituted() {
    return reinterpret_cast<Fileable*>(~uintptr_t{0});
}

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
        writeAreaLent_ = false;
        writeArea_ = buffer_;
        byteStream_->CloseWriteArea(std::exchange(bufferFill_, 0));
        byteStream_->Flush();
    } else if (bufferFill_ > 0) {
        if (!byteStream_)
            Raise(err::kStreamNotOpen);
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

void Filer::BeginWriteArea() {
    writeAreaWanted_ = true;
    BorrowWriteArea();
}

void Filer::BorrowWriteArea() {
    if (writeAreaLent_ || bufferFill_ != 0 || !byteStream_)
        return;
    if (uint8_t* area = byteStream_->OpenWriteArea(kFilerBufferBytes)) {
        writeArea_ = area;
        writeAreaLent_ = true;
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
    byteStream_->CloseWriteArea(0);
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
            edges_.emplace_back(currentRecord_, number - 1);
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

void Filer::WriteObject(Object* object) {
    // Most references are the next one the collecting pass met, to an
    // object it listed, no object having died since that pass began, with
    // no substitute registered for it: the number is the object's file
    // index, stored here while the buffer keeps room to spare after the
    // longer (two-short) form, as WriteObjectRef's WriteShort calls would
    // store it. Its edge goes into the room reserved for the edges. Every
    // other reference takes WriteObjectChecked, which tests it in full.
    if (!object && kFilerBufferBytes - bufferFill_ > 2) {
        // A null reference: number 0, no edge.
        StoreBE16(writeArea_ + bufferFill_, 0);
        bufferFill_ += 2;
        return;
    }
    if (object && nextMetReference_ != endMetReferences_ && *nextMetReference_ == object &&
        kFilerBufferBytes - bufferFill_ > 4 && currentRecord_ >= 0 && writeEdgeCount_ < edges_.size() &&
        Runtime::Get().ObjectDeaths() == deathsBeforeWalk_) {
        // Met by the collecting pass, so persistent (see WriteObjectChecked).
        auto* f = static_cast<Fileable*>(object);
        const int32_t index = f->GetFileIndex();
        // Listed objects number at most kMaxObjectNumber (Append).
        const bool listed = index >= 1 && index <= static_cast<int32_t>(writeList_->size()) &&
                            (*writeList_)[static_cast<size_t>(index - 1)] == f;
        if (listed && !(substitutes_ && f->GetFilerLink() == FilerLinkSubstituted())) [[likely]] {
            ++nextMetReference_;
            edges_[writeEdgeCount_++] = {currentRecord_, index - 1};
            uint8_t* out = writeArea_ + bufferFill_;
            if (index <= kMaxShortObjectNumber) {
                StoreBE16(out, static_cast<uint16_t>(index));
                bufferFill_ += 2;
            } else {
                StoreBE32(out, static_cast<uint32_t>(kMaxShortObjectNumber) - static_cast<uint32_t>(index));
                bufferFill_ += 4;
            }
            return;
        }
    }
    WriteObjectChecked(object);
}

void Filer::WriteObjectChecked(Object* object) {
    // The collecting pass met the same fields in the same order: a reference
    // it met here went to an object it found live, which is live still while
    // no object has died since; any other is checked with the registry.
    bool knownLive = false;
    if (object && nextMetReference_ != endMetReferences_ && *nextMetReference_ == object) {
        ++nextMetReference_;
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
        const bool listed = writeList_ && index >= 1 && index <= static_cast<int32_t>(writeList_->size()) &&
                            (*writeList_)[static_cast<size_t>(index - 1)] == f;
        if (listed)
            number = index;
        else if (f->GetFilerLink() != FilerLinkSubstituted())
            errorFlag_ = true;
    } else if (object) {
        errorFlag_ = true;
    }
    if (number > 0 && currentRecord_ >= 0) {
        if (writeEdgeCount_ < edges_.size())
            edges_[writeEdgeCount_] = {currentRecord_, number - 1};
        else
            edges_.emplace_back(currentRecord_, number - 1);
        ++writeEdgeCount_;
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

// Whether no chain of references among the records is longer than
// kMaxReferenceDepth. Record i's references are the targets of
// edges[starts[i]] up to edges[starts[i + 1]]; starts has one entry more
// than there are records. Depth first without recursion: a node's state and
// depth share one entry, and the deepest reference of a node on the walk is
// kept in its frame.
bool ReferenceChainsWithinLimit(const std::vector<uint32_t>& starts,
                                const std::vector<std::pair<int32_t, int32_t>>& edges) {
    constexpr int32_t kUnseen = -2;
    constexpr int32_t kOnWalk = -1;
    const size_t n = starts.empty() ? 0 : starts.size() - 1;
    std::vector<int32_t> depth(n, kUnseen);
    struct Frame {
        uint32_t node;
        uint32_t next;
        int32_t deepest;
    };
    std::vector<Frame> walk;
    for (size_t rootNode = 0; rootNode < n; ++rootNode) {
        if (depth[rootNode] != kUnseen)
            continue;
        depth[rootNode] = kOnWalk;
        walk.push_back(Frame{static_cast<uint32_t>(rootNode), starts[rootNode], 0});
        while (!walk.empty()) {
            Frame& top = walk.back();
            if (top.next < starts[top.node + 1]) {
                const auto target = static_cast<uint32_t>(edges[top.next++].second);
                const int32_t d = depth[target];
                if (d == kUnseen) {
                    depth[target] = kOnWalk;
                    walk.push_back(Frame{target, starts[target], 0});
                } else {
                    // A reference back into the walk (kOnWalk) closes a
                    // cycle and adds no depth.
                    top.deepest = std::max(top.deepest, d);
                }
                continue;
            }
            const int32_t done = top.deepest + 1;
            if (done > kMaxReferenceDepth)
                return false;
            depth[top.node] = done;
            walk.pop_back();
            if (!walk.empty())
                walk.back().deepest = std::max(walk.back().deepest, done);
        }
    }
    return true;
}

}  // namespace

bool Filer::ReferenceDepthWithinLimit() const {
    return ReferenceChainsWithinLimit(writeEdgeStarts_, edges_);
}

bool Filer::ReadDepthWithinLimit() const {
    return ReferenceChainsWithinLimit(readEdgeStarts_, edges_);
}

// --- Writing

void Filer::Write(Object* root, MStream* stream) {
    if (!stream)
        Raise(err::kStreamNotOpen);
    if (!root || !IsValidObject(root) || !root->IsKindOf(classid::kFileable))
        Raise(err::kBadData);
    errorFlag_ = false;
    filterName_.clear();
    GetFilterClassName(filterName_);
    if (filterName_.size() > static_cast<size_t>(kMaxClassNameLength))
        Raise(err::kWriteFailed);
    ClearSubstitutes();

    FilerTransferScope scope(*this, stream);
    NoteableReferenceWrapper collector(*this);
    struct RestoreState {
        Filer& filer;
        NoteableStream* savedFields;
        ~RestoreState() {
            // Room still lent after a failure goes back with nothing
            // written: the stream keeps what was handed over before.
            try {
                filer.AbandonWriteArea();
            } catch (...) {
                // The write's own error is what the caller sees.
            }
            filer.fieldStream_ = savedFields;
            filer.writeList_ = nullptr;
            filer.nextMetReference_ = filer.endMetReferences_ = nullptr;
            filer.currentRecord_ = -1;
            filer.edges_.clear();
            filer.writeEdgeStarts_.clear();
            filer.classIds_.clear();
        }
    } restore{*this, std::exchange(fieldStream_, &collector)};
    objectCount_ = 0;
    edges_.clear();
    collector.Collect(root);
    writeList_ = &collector.Listed();
    // The reader refuses a container of fewer objects: nothing is written.
    if (objectCount_ < kMinContainerObjects)
        Raise(err::kWriteFailed);

    // Kept before the stream grows, so that the memory stream's block is
    // not hemmed in by these vectors' growth: the edges (no more than the
    // references the collecting pass met), where each record's edges begin
    // and a class id per object.
    writeEdgeCount_ = 0;
    try {
        edges_.resize(collector.ReferenceCount());
        writeEdgeStarts_.reserve(collector.Listed().size() + 1);
        classIds_.reserve(collector.Listed().size());
    } catch (const std::bad_alloc&) {
        // They grow as they are filled instead.
    }
    const int32_t start = stream->GetPosition();
    bufferPosition_ = bufferFill_ = 0;
    Filter* filter = GetCompressFilter();
    const bool filtered = filter && !filterName_.empty();
    // A plain container's header and records go straight into the stream
    // when it lends room.
    if (!filtered)
        BeginWriteArea();
    const uint8_t zeros[12] = {};
    WriteBytes(12, zeros);

    NoteableWriteWrapper writer(*this);
    fieldStream_ = &writer;
    ClearClassUsed();
    if (filtered) {
        FlushBuffer();
        scope.Attach(filter);
        filter->SetSource(stream);
        byteStream_ = filter;
        filter->Begin();
    }
    classIds_.clear();
    int32_t highestId = WriteRecords(collector);
    // Nor does it take reference chains deeper than its limit; the header
    // stays unwritten, so what was written is no container.
    if (!ReferenceDepthWithinLimit())
        Raise(err::kWriteFailed);
    EndWriteArea();
    if (filtered) {
        filter->End();
        byteStream_ = stream;
        filter->SetSource(nullptr);
    }
    MarkClassUsed(classid::kFileable);
    for (const MetaClass* record : GetSortedClassTable())
        if (record->IsInUse())
            highestId = std::max(highestId, record->classId);

    const int64_t tableOffset = int64_t{stream->GetPosition()} - start;
    BeginWriteArea();
    WriteClassTable(collector.Listed(), highestId);
    collector.NoteLinksCleared();
    WriteLong(static_cast<int32_t>(kEndMark));
    EndWriteArea();

    stream->Seek(start);
    uint8_t header[12];
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<uint8_t>(magic_[i]);
        header[4 + i] = static_cast<uint8_t>(~header[i]);
    }
    StoreBE32(header + 8, static_cast<uint32_t>(tableOffset));
    WriteBytes(12, header);
    FlushBuffer();

    EndWrite();
    if (errorFlag_) {
        errorFlag_ = false;
        Raise(err::kNotPersistable);
    }
}

int32_t Filer::WriteRecords(const NoteableReferenceWrapper& collector) {
    const std::vector<Fileable*>& objects = collector.Listed();
    Object* const* met = collector.MetReferences().data();
    const auto& metRanges = collector.MetReferenceRanges();
    deathsBeforeWalk_ = collector.DeathsBeforeWalk();
    int32_t highestId = 0;
    currentRecord_ = -1;
    // Objects of a few classes come in runs, often alternating (an element
    // and its property list): a class is marked once per run of the last
    // two classes marked.
    const MetaClass* marked[2] = {nullptr, nullptr};
    const size_t count = objects.size();
    // Where each record's edges begin, for the depth check: the edges arrive
    // grouped by their record, in record order.
    writeEdgeStarts_.resize(count + 1);
    for (size_t i = 0; i < count; ++i) {
        writeEdgeStarts_[i] = static_cast<uint32_t>(writeEdgeCount_);
        if (i + kRecordFetchAhead < count)
            __builtin_prefetch(objects[i + kRecordFetchAhead]);
        Fileable* object = objects[i];
        ++currentRecord_;
        const int32_t classId = object->GetClassId();
        highestId = std::max(highestId, classId & 0xFFFF);
        const MetaClass* record = object->GetMetaClass();
        if (record && record->HasElems()) {
            const int32_t n = object->GetElemCount();
            if (n > 0xFFFF)
                Raise(err::kWriteFailed);
            WriteShort(static_cast<int16_t>(n));
        }
        nextMetReference_ = met + metRanges[i].first;
        endMetReferences_ = met + metRanges[i].second;
        object->WriteTo(*fieldStream_);
        // The class's record once more: writing may not change it, but the
        // mark goes to the record the object answers after its write.
        record = object->GetMetaClass();
        if (record && record != marked[0] && record != marked[1]) {
            record->SetInUse(true);
            marked[1] = marked[0];
            marked[0] = record;
        }
        // The object's last visit: its class id is kept for the table (a
        // class's id is fixed), and its filer link is cleared here instead
        // of in a pass of its own. References to it that follow find it by
        // its file index.
        classIds_.push_back(static_cast<int16_t>(classId));
        object->SetFilerLink(nullptr);
    }
    nextMetReference_ = endMetReferences_ = nullptr;
    currentRecord_ = -1;
    writeEdgeStarts_[count] = static_cast<uint32_t>(writeEdgeCount_);
    edges_.resize(writeEdgeCount_);
    return highestId;
}

void Filer::WriteClassTable(const std::vector<Fileable*>& objects, int32_t highestId) {
    std::vector<const MetaClass*> used;
    for (const MetaClass* record : GetSortedClassTable())
        if (record->IsInUse())
            used.push_back(record);
    WriteShort(static_cast<int16_t>(used.size()));
    WriteShort(static_cast<int16_t>(highestId));
    const auto writeText = [this](const std::string& text) {
        WriteBytes(static_cast<int32_t>(text.size() + 1), text.c_str());
    };
    for (const MetaClass* record : used) {
        WriteShort(static_cast<int16_t>(record->classId));
        if (version_ <= 3) {
            const MetaClass* parent = record->Parent();
            WriteShort(static_cast<int16_t>(parent ? parent->classId : 0));
        }
        writeText(record->name);
        if (version_ <= 3) {
            writeText(record->GetFieldSignature());
            const uint8_t hasElems = record->HasElems() ? 1 : 0;
            WriteBytes(1, &hasElems);
            if (hasElems)
                writeText(record->GetElemSignature());
        }
    }
    WriteLong(static_cast<int32_t>(objects.size()));
    // The class ids the records pass kept, one per object.
    WriteShorts(static_cast<int32_t>(classIds_.size()), classIds_.data());
    if (version_ >= 4)
        writeText(filterName_);
}

// --- The collecting pass

NoteableReferenceWrapper::NoteableReferenceWrapper(Filer& filer)
    : NoteableCollectingStream(filer), deathsBeforeWalk_(Runtime::Get().ObjectDeaths()) {
    // Every object listed is live, so the live objects bound the lists of
    // listed objects and their reference ranges: room for them is taken once
    // rather than by doubling (for a large document each doubling copies the
    // list and touches fresh pages). The references met are not bounded so,
    // but in a document they come to about two per object (an element refers
    // to its parent and its property list, a property list to its style, and
    // every element is a member of its parent's list): twice the live count
    // is their first room, and they grow past it only when there are more.
    // The room is only address space until it is filled.
    try {
        const size_t live = Runtime::Get().LiveObjectCount();
        listed_.reserve(live);
        metRanges_.reserve(live);
        met_.reserve(2 * live);
    } catch (const std::bad_alloc&) {
        // They grow as they are filled instead.
    }
}

NoteableReferenceWrapper::~NoteableReferenceWrapper() {
    if (!linksCleared_)
        for (Fileable* object : listed_)
            object->SetFilerLink(nullptr);
    filer_.ClearSubstitutes();
}

namespace {

// A persistent object of a class with a record, else null; object is known
// to be live. *recordOut, when given, receives the object's record.
Fileable* LiveAsWritable(Object* object, const MetaClass** recordOut = nullptr) {
    // Kind of Fileable by its record (a class without one is not writable).
    const MetaClass* record = object ? object->GetMetaClass() : nullptr;
    if (recordOut)
        *recordOut = record;
    return record && record->IsKindOf(classid::kFileable) ? static_cast<Fileable*>(object) : nullptr;
}

// A live persistent object of a class with a record, else null.
Fileable* AsWritable(Object* object) {
    return object && IsValidObject(object) ? LiveAsWritable(object) : nullptr;
}

}  // namespace

void NoteableReferenceWrapper::ObjectRef(Object** member, bool retain) {
    Object* object = *member;
    if (!object)
        return;
    // A reference back to an object near the top of the walk (an element's
    // to its parent): that object is live while no object has died since
    // the walk began, persistent, and marked as on the walk, so it is
    // neither checked nor gathered.
    if (gathering_ && (object == nearWalk_[0] || object == nearWalk_[1] || object == nearWalk_[2]) &&
        Runtime::Get().ObjectDeaths() == deathsBeforeWalk_) {
        NoteNear(object);
        return;
    }
    GatherChecked(member, retain);
}

void NoteableReferenceWrapper::NoteNear(Object* object) {
    ++referenceCount_;
    met_.push_back(object);
}

void NoteableReferenceWrapper::GatherChecked(Object** member, bool retain) {
    Object* object = *member;
    const MetaClass* record = nullptr;
    Fileable* writable = IsValidObject(object) ? LiveAsWritable(object, &record) : nullptr;
    if (!writable) {
        // Not something a document can hold: the member is cleared (an owned
        // reference to a live object released), the write goes on and ends
        // with error 60.
        *member = nullptr;
        if (retain && IsValidObject(object))
            object->Release();
        filer_.SetErrorFlag();
        return;
    }
    ++referenceCount_;
    if (gathering_)
        met_.push_back(writable);
    // An object already listed or on the walk stays so until the walk ends,
    // and Enter stops at it: it need not be gathered (most references are
    // such, an element's to its parent among them).
    const Fileable* link = writable->GetFilerLink();
    if (gathering_ && ((link && link != FilerLinkSubstituted()) || writable == tail_))
        return;
    if (gathering_) {
        // Inside an object's FileFields: its references are walked after it,
        // each with its record (a class never changes, and the object is
        // held until it is walked).
        references_.push_back(Gathered{OPtr<Object>(object), record});
        return;
    }
    Collect(object);
}

void NoteableReferenceWrapper::Collect(Object* object) {
    if (gathering_) {
        // Inside an object's FileFields: its references are walked after it.
        references_.push_back(Gathered{OPtr<Object>(object), nullptr});
        return;
    }
    // Depth first without recursion, so that deep graphs cannot exhaust the
    // stack: an object's references are gathered from its fields, then each
    // is walked in field order, and the object is listed after all of them.
    std::vector<Frame> walk;
    try {
        Enter(object, nullptr, walk);
        while (!walk.empty()) {
            Frame& top = walk.back();
            if (top.next < top.end) {
                const Gathered& next = references_[top.next++];
                Enter(next.object.get(), next.record, walk);
                continue;
            }
            Fileable* done = top.object;
            const std::pair<uint32_t, uint32_t> metRange{top.metBegin, top.metEnd};
            references_.resize(top.begin);
            walk.pop_back();
            done->SetFilerLink(nullptr);
            Append(done);
            metRanges_.push_back(metRange);
        }
    } catch (...) {
        for (Frame& frame : walk)
            frame.object->SetFilerLink(nullptr);
        references_.clear();
        throw;
    }
}

void NoteableReferenceWrapper::Enter(Object* object, const MetaClass* record, std::vector<Frame>& walk) {
    // Every object entered is known to be live: the root was checked by
    // Write, a reference by ObjectRef, and the gathered references are held
    // until they are walked. A reference ObjectRef gathered comes with the
    // record it found a kind of Fileable.
    const MetaClass* passedRecord = record;
    Fileable* passed = record ? static_cast<Fileable*>(object) : LiveAsWritable(object, &passedRecord);
    if (!passed)
        return;
    // An object that stands for itself was checked already: only a
    // different object is checked again.
    Object* resolved = passed->GetFilerLink() == FilerLinkSubstituted() ? filer_.ResolveSubstitute(passed) : passed;
    Fileable* p = resolved == passed ? passed : AsWritable(resolved);
    if (!p || p->GetFilerLink() != nullptr || p == tail_)
        return;
    Object* substitute = filer_.WriteSubstitute(p);
    if (!substitute) {
        passed->SetFileIndex(0);
        return;
    }
    Fileable* q = substitute == p ? p : AsWritable(substitute);
    if (!q) {
        filer_.SetErrorFlag();
        return;
    }
    if (q->GetFilerLink() != nullptr || q == tail_)
        return;
    // Marked while it is being walked, so that a cycle back to it stops.
    q->SetFilerLink(q);
    const size_t begin = references_.size();
    const size_t metBegin = met_.size();
    static_assert(kNearWalk == 3);
    const size_t depth = walk.size();
    const Frame* above = walk.data() + depth;
    nearWalk_[0] = depth > 0 ? above[-1].object : nullptr;
    nearWalk_[1] = depth > 1 ? above[-2].object : nullptr;
    nearWalk_[2] = depth > 2 ? above[-3].object : nullptr;
    gathering_ = true;
    try {
        q->FileFields(*this);
        // The record fetched above answers for the object passed in, which
        // is nearly always the one walked.
        if (q == passed ? passedRecord->HasElems() : HasElems(q))
            q->FileElements(*this);
    } catch (...) {
        gathering_ = false;
        q->SetFilerLink(nullptr);
        references_.resize(begin);
        met_.resize(metBegin);
        throw;
    }
    gathering_ = false;
    if (met_.size() > UINT32_MAX)
        Raise(err::kWriteFailed);
    walk.push_back(Frame{q, begin, begin, references_.size(), static_cast<uint32_t>(metBegin),
                         static_cast<uint32_t>(met_.size())});
}

void NoteableReferenceWrapper::Append(Fileable* object) {
    if (filer_.objectCount_ >= kMaxObjectNumber)
        Raise(err::kWriteFailed);
    if (tail_)
        tail_->SetFilerLink(object);
    else
        head_ = object;
    tail_ = object;
    listed_.push_back(object);
    object->SetFileIndex(++filer_.objectCount_);
}

// --- Read and write wrappers

NoteableReadWrapper::NoteableReadWrapper(Filer& filer, InstanceListHolder* holder)
    : NoteableFilerStream(filer), holder_(holder) {
    takesRuns_ = true;
    RetainObj(holder_);
}

NoteableReadWrapper::~NoteableReadWrapper() {
    ReleaseObj(holder_);
}

void NoteableReadWrapper::Bytes(int32_t n, void* bytes) { filer_.ReadBytes(n, bytes); }
void NoteableReadWrapper::Chars(int32_t n, char* chars) { filer_.ReadBytes(n, chars); }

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

void NoteableReadWrapper::LongsD(int32_t n, uint32_t* values) {
    CheckCount(n);
    for (int32_t i = 0; i < n; ++i)
        values[i] = static_cast<uint32_t>(filer_.ReadLong());
}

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
    const auto size = static_cast<uint16_t>(filer_.ReadShort());
    iw::Handle made = HandleNew(size, false);
    if (!made)
        Raise(err::kMemory);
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
    int32_t FixedMatrix::*value;
    uint16_t flag;
    bool storedWhenSet;
    bool isOne;  // the value when not stored: 1.0, else 0
};

constexpr MatrixSlot kMatrixSlots[] = {
    {&FixedMatrix::a, kMtxAIsOne, false, true},  {&FixedMatrix::b, kMtxBNonZero, true, false},
    {&FixedMatrix::c, kMtxCNonZero, true, false}, {&FixedMatrix::d, kMtxDIsOne, false, true},
    {&FixedMatrix::tx, kMtxTxNonZero, true, false}, {&FixedMatrix::ty, kMtxTyNonZero, true, false},
};

bool MatrixValueStored(uint16_t flags, const MatrixSlot& slot, int32_t version) {
    if (version <= 3)
        return true;
    if (flags & kMtxIdentity)
        return false;
    return ((flags & slot.flag) != 0) == slot.storedWhenSet;
}

}  // namespace

void NoteableReadWrapper::Matrix(FixedMatrix* matrix) {
    const auto flags = static_cast<uint16_t>(filer_.ReadShort());
    const int32_t one = (flags & kMtxFloat) ? MtxFloatBits(1.0f) : kFixedOne;
    matrix->flags = flags;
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
    if (holder_)
        holder_->Register(object);
}

void NoteableWriteWrapper::Bytes(int32_t n, void* bytes) { filer_.WriteBytes(n, bytes); }
void NoteableWriteWrapper::Chars(int32_t n, char* chars) { filer_.WriteBytes(n, chars); }
void NoteableWriteWrapper::ClassRef(int32_t* classId) { filer_.WriteShort(static_cast<int16_t>(*classId)); }

void NoteableWriteWrapper::CString(char* text, int32_t capacity) {
    const void* end = capacity > 0 ? std::memchr(text, 0, static_cast<size_t>(capacity)) : nullptr;
    if (!end)
        Raise(err::kWriteFailed);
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
    if (size > static_cast<size_t>(kMaxStoredHandleBytes))
        Raise(err::kWriteFailed);
    const uint8_t present = 1;
    filer_.WriteBytes(1, &present);
    filer_.WriteShort(static_cast<int16_t>(size));
    if (size > 0)
        filer_.WriteBytes(static_cast<int32_t>(size), HandleDeref(*handle));
}

void NoteableWriteWrapper::Matrix(FixedMatrix* matrix) {
    filer_.WriteShort(static_cast<int16_t>(matrix->flags));
    for (const MatrixSlot& slot : kMatrixSlots)
        if (MatrixValueStored(matrix->flags, slot, GetVersion()))
            filer_.WriteLong(matrix->*slot.value);
}

void NoteableWriteWrapper::ObjectRef(Object** member, bool) { filer_.WriteObject(*member); }

void NoteableWriteWrapper::PString(uint8_t* text, int32_t capacity) {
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
    while (length < capacity && text[length] != 0)
        ++length;
    if (length >= capacity)
        Raise(err::kWriteFailed);
    for (int32_t i = 0; i <= length; ++i)
        filer_.WriteShort(static_cast<int16_t>(text[i]));
}

void NoteableStream::RaiseKindMismatch() {
    Raise(err::kBadData);
}

}  // namespace iw
