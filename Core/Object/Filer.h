#pragma once
// Filer: writes and reads the native document container, one graph of
// persistent objects in one byte stream.
//
// Layout (all numbers big-endian, offsets from the container start S):
//   0   magic "KVX1".."KVX5" (the last digit is the version)
//   4   the four magic bytes, each complemented
//   8   u32 offset T of the class table
//   12  object records, object 1 first, the root last; in versions 4 and 5
//       compressed as one zlib stream when the table names "FlateDecode"
//   T   class table: u16 class count C, u16 highest class id M, C class
//       entries (ancestors first), u32 object count N, N u16 class ids,
//       versions 4 and 5: the decoding filter's class name (NUL-terminated,
//       empty when plain), u32 end mark FFFFFFFF
// A class entry is a u16 class id, in versions 1 to 3 a u16 parent id, the
// NUL-terminated class name, and in versions 1 to 3 the field signature, a
// has-elements byte and, when it is 1, the element signature.
// An object record: a u16 element count when the class has elements, then
// what its FileFields and FileElements transfer.
//
// Reading refuses damaged data with ExceptionRec 4 (err::kBadData) before it
// is used: counts and ids are checked against the table's own counts and the
// stream's size, names and texts against their limits, and only classes of
// this program that are persistent (kind of Fileable) are created. The
// decoding filter named in the table is created only when it is a Filter; it
// reads no further than the table, and its data must end there whole (a
// compressed area whose stream is cut short, fails its checksum or decodes
// to more than the records take is refused). A reference to an object number
// beyond the table's count is damage too.
// A magic whose complement matches but that differs from the filer's own
// raises 7 (err::kWrongGeneration).
//
// Writing raises 60 (err::kNotPersistable) after the whole container was
// written when a field referred to something that is not a live persistent
// object (that reference was written as null).

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/Object/ByteOrder.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/IUnknownImpl.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Object.h"
#include "Core/Object/ReferenceListing.h"
#include "Core/Object/Runtime.h"

namespace iw {

class Filter;
class Fileable;
class InstanceListHolder;
class MQuickDict;
class MStream;
class NoteableReferenceWrapper;

// Limits of the reader.
inline constexpr int32_t kFilerBufferBytes = 16384;
inline constexpr int32_t kMinContainerObjects = 10;
inline constexpr int32_t kMaxClassNameLength = 259;
// Longest chain of references between the objects of one container; deeper
// nesting is refused (4) so that releasing the graph never recurses without
// bound.
inline constexpr int32_t kMaxReferenceDepth = 10000;

// filerLink value of an object for which a substitute is registered.
inline Fileable* FilerLinkSubstituted() {
    return reinterpret_cast<Fileable*>(~uintptr_t{0});
}

// An allocator that default-initialises the elements a vector would
// value-initialise: a vector of plain numbers resized with it leaves its
// new entries unset instead of zero-filling them. For the write's tables
// whose every entry is written before it is read.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        std::construct_at(p, std::forward<Args>(args)...);
    }
};
template <typename T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

// One object of a write as the collecting pass lists it, with what the
// records pass needs of it, gathered once as it is listed: one table
// instead of a list per item. Its class id for the class table is kept
// apart, two bytes an object, as the records pass meets it.
struct ListedObject {
    Fileable* object;
    // The record the walk found for the object; read only for an object
    // with a writer.
    const MetaClass* record;
    // The record writer of the object's class, null for the field walk. A
    // writer stands for objects of exactly one class, which answer one
    // record and its class id for the whole write.
    RecordWriter writer;
    // The object's own references among those the walk met:
    // [metBegin, metEnd) of MetReferences(). No two objects' ranges
    // overlap: the records pass counts on it for the room of edges (see
    // Filer::quickDeaths_).
    uint32_t metBegin;
    uint32_t metEnd;
};

// What the records pass carries through a run of records of the two
// classes it marked last (Filer::WriteRecords): the listing, the class id
// table and the edges' begins it fills, the met references, the two
// records, where the objects fetched ahead end, and the death count as the
// walk began.
struct RecordRun {
    ListedObject* listed;
    uint16_t* classIds;
    uint32_t* edgeStarts;
    Object* const* met;
    const MetaClass* first;
    const MetaClass* second;
    size_t end;
    uint64_t deathsBefore;
};
// Writes the records of a run from i on, as the records pass's own run loop
// would, and answers where it stopped: at the run's end, or at the first
// record whose writer or record is not one of the run's (the pass goes on
// from there). Made for a pair of writers by Filer::WriteRecordRun, in the
// writers' own file, so that they are called (and may be inlined) directly.
using RecordRunWriter = size_t (*)(Filer& filer, const RecordRun& run, size_t i);
// The quick way of a record writer, for a run writer: writes the record of
// object, listed as entry, when it can without a call, and answers true;
// else writes nothing, changes nothing and answers false (the run writer
// then calls the writer itself). The record's met references are
// met[entry.metBegin, entry.metEnd): the run writer has not noted them in
// the filer, nor the record as the current one, so the quick way calls
// nothing that reads them (no WriteObject, no stream call). A record it
// writes refers to exactly its met references, in order, each as the
// object listed (no substitute), so that its edges may be left implicit
// (Filer::implicitEdges_): it records them when recordEdges (a constant of
// the run writer's loop), each in the room counted for its met reference.
// steady is whether the quick reference writes are on with no object dead
// since they were (Filer::QuickWritesSteady), which the run writer asks as
// its run begins and again after each call that may change it.
using RecordQuickWriter = bool (*)(Fileable& object, Filer& filer, Object* const* met, const ListedObject& entry,
                                   bool recordEdges, bool steady);

class Filer : public IUnknownImpl {
public:
    static constexpr int32_t kClassId = 144;

    Filer();
    ~Filer() override;

    virtual bool IsKindOf(int32_t id) const;
    // The root, retained for the caller. Errors: see the top of the file;
    // the streams' errors pass through. The objects made before a failure
    // stay in the slots until the filer is destroyed or reads again; then
    // they are released, rings of owned references among them included
    // (see ReleaseRefusedObjects).
    virtual OPtr<Object> Read(MStream* stream);
    // The object to keep in the slot of an object just read; *keep starts
    // true. The base answers its argument.
    virtual Object* ReadSubstitute(Object* object, bool* keep);
    // The object to write in place of the given one, or null for a null
    // reference. The base answers its argument.
    virtual Object* WriteSubstitute(Object* object);
    // WriteSubstitute's answer, as the collecting pass asks it once for
    // every object it enters, given the object's record (GetMetaClass's
    // answer, null when not known). While a filer has the quick answer
    // armed (ArmQuickSubstitute), an object whose row of the class table is
    // marked as answering itself is answered here with its query counted
    // in substituteSteps_, unless the count would reach a multiple of
    // kQuickSubstituteRun while the filer reports progress there; every
    // other query is WriteSubstitute's.
    Object* WriteSubstituteFor(Object* object, const MetaClass* record) {
        return AnswersItselfQuickly(record) ? object : WriteSubstitute(object);
    }
    // WriteSubstituteFor's quick answer alone: true when an object of the
    // record is answered with itself without WriteSubstitute's call (its
    // query counted), false when the query is WriteSubstitute's, with
    // nothing counted. The collecting pass asks so, to know before the
    // call whether a query can run code of the filer's (Enter).
    bool AnswersItselfQuickly(const MetaClass* record) { return AnswersItselfQuicklyAt(ClassTableRow(record)); }
    // AnswersItselfQuickly for the record of the given row of the class
    // table (ClassTableRow's answer: at or past the table's size for a
    // record outside it), for a caller that keeps the row.
    bool AnswersItselfQuicklyAt(size_t row) {
        if (row < gClassRecords.size() && quickSelf_[row] == 1) [[likely]] {
            const int32_t steps = substituteSteps_ + 1;
            if ((steps & (kQuickSubstituteRun - 1)) != 0 || !quickReports_) [[likely]] {
                substituteSteps_ = steps;
                return true;
            }
        }
        return false;
    }
    // Writes the container for root at the stream's position and leaves the
    // stream at S + 12. A null root raises 4. A graph the reader would refuse
    // (fewer than kMinContainerObjects objects, a reference chain deeper
    // than kMaxReferenceDepth) raises 74 (err::kWriteFailed) with no
    // container written.
    virtual void Write(Object* root, MStream* stream);
    virtual void EndRead() {}
    virtual void EndWrite() {}
    // The encoding filter the object records are written through, or null.
    virtual Filter* GetCompressFilter() { return nullptr; }
    // The decoding filter's class name to record in the table ("" here).
    virtual void GetFilterClassName(std::string& name) { name.clear(); }

    int32_t GetVersion() const { return version_; }
    const char* GetMagic() const { return magic_; }
    // The four characters of name become the magic, its last digit the
    // version.
    void SetMagic(const char* name);
    // The number of objects: read from the table, or collected so far.
    int32_t GetObjectCount() const { return objectCount_; }
    bool GetErrorFlag() const { return errorFlag_; }
    void SetErrorFlag() { errorFlag_ = true; }
    NoteableStream* GetFieldStream() const { return fieldStream_; }
    MStream* GetByteStream() const { return byteStream_; }

    // --- Substitutes of the write pass
    // The registered substitute of an object whose filerLink marks one,
    // else the object.
    Object* ResolveSubstitute(Object* object);
    // Records substitute (retained, null allowed) for replaced (retained);
    // nothing when they are the same object.
    void RegisterSubstitute(Object* replaced, Object* substitute);
    // Resets the filerLink of every replaced object and drops the pairs.
    void ClearSubstitutes();

    // --- Buffered transfers (through the 16384-byte buffer)
    void ReadBytes(int32_t n, void* destination);
    void WriteBytes(int32_t n, const void* source) {
        // Fields of a byte or two are common: stored without a copy call.
        if (n == 1 && kFilerBufferBytes - bufferFill_ > 1) {
            writeArea_[bufferFill_++] = *static_cast<const uint8_t*>(source);
            return;
        }
        // A block that leaves room to spare (a path's points) is copied
        // here; one that would fill the buffer goes through the buffer
        // routine, which flushes it exactly when it is full.
        if (n > 1 && n < kFilerBufferBytes - bufferFill_) {
            std::memcpy(writeArea_ + bufferFill_, source, static_cast<size_t>(n));
            bufferFill_ += n;
            return;
        }
        WriteBytesThroughBuffer(n, source);
    }
    void FlushBuffer();
    void ResetBuffer();
    // The single-value reads take their bytes straight from the buffer while
    // it holds them; a value split by a refill goes through ReadBytes.
    int16_t ReadShort() {
        if (bufferFill_ - bufferPosition_ >= 2) [[likely]] {
            const uint16_t value = LoadBE16(readArea_ + bufferPosition_);
            bufferPosition_ += 2;
            return static_cast<int16_t>(value);
        }
        return static_cast<int16_t>(ReadValueBytes(2));
    }
    void ReadShorts(int32_t n, int16_t* values);
    int32_t ReadLong() {
        if (bufferFill_ - bufferPosition_ >= 4) [[likely]] {
            const uint32_t value = LoadBE32(readArea_ + bufferPosition_);
            bufferPosition_ += 4;
            return static_cast<int32_t>(value);
        }
        return static_cast<int32_t>(ReadValueBytes(4));
    }
    void ReadLongs(int32_t n, int32_t* values);
    // The buffer PutBuffered lends room of, for a stream's PutRun to lend
    // from in place (the same test and the same room).
    NoteableStream::PutRoom WriteRoom() { return NoteableStream::PutRoom{&writeArea_, &bufferFill_, kFilerBufferBytes}; }
    // The next n bytes in place when the buffer holds them all (consumed),
    // else null with nothing consumed.
    // Room for the next n bytes written, when the buffer keeps room to spare
    // after them (as WriteBytes stores in place), else null; the caller
    // fills all n.
    uint8_t* PutBuffered(int32_t n) {
        if (n <= 0 || n >= kFilerBufferBytes - bufferFill_)
            return nullptr;
        uint8_t* run = writeArea_ + bufferFill_;
        bufferFill_ += n;
        return run;
    }
    // PutBuffered for a record's run of a constant kBytes (1 to
    // kFilerBufferBytes - 1) in two steps: whether the buffer keeps room to
    // spare after them, by a compare of its fill alone, and then the room
    // (consumed, the caller fills all kBytes).
    template <int32_t kBytes>
    bool HasRoomToSpareAfter() const {
        static_assert(kBytes > 0 && kBytes < kFilerBufferBytes);
        return bufferFill_ < kFilerBufferBytes - kBytes;
    }
    template <int32_t kBytes>
    uint8_t* TakeRoomFor() {
        uint8_t* run = writeArea_ + bufferFill_;
        bufferFill_ += kBytes;
        return run;
    }
    const uint8_t* TakeBuffered(int32_t n) {
        if (n < 0 || bufferFill_ - bufferPosition_ < n)
            return nullptr;
        const uint8_t* run = readArea_ + bufferPosition_;
        bufferPosition_ += n;
        return run;
    }
    double ReadDouble();
    void ReadDoubles(int32_t n, double* values);
    // Text up to its NUL into a buffer of capacity bytes; 4 when it does not
    // fit.
    void ReadCString(char* text, int32_t capacity);
    void ReadPString(uint8_t* text, int32_t capacity);
    void ReadWString(char16_t* text, int32_t capacity);
    // Skips a NUL-terminated text.
    void SkipCString();
    // The single-value writes store straight into the buffer while it keeps
    // room to spare after them; the write that would fill it goes through
    // WriteBytes, so the buffer is flushed exactly when it is full.
    void WriteShort(int16_t value) {
        if (kFilerBufferBytes - bufferFill_ > 2) [[likely]] {
            StoreBE16(writeArea_ + bufferFill_, static_cast<uint16_t>(value));
            bufferFill_ += 2;
            return;
        }
        WriteValueBytes(2, static_cast<uint32_t>(static_cast<uint16_t>(value)));
    }
    void WriteShorts(int32_t n, const int16_t* values) {
        // A short run (a list's or a dictionary's counters) that leaves room
        // to spare is stored here, as WriteShortRuns would store it.
        if (n >= 0 && n <= 4 && 2 * n < kFilerBufferBytes - bufferFill_) {
            uint8_t* out = writeArea_ + bufferFill_;
            for (int32_t k = 0; k < n; ++k)
                StoreBE16(out + 2 * k, static_cast<uint16_t>(values[k]));
            bufferFill_ += 2 * n;
            return;
        }
        WriteShortRuns(n, values);
    }
    void WriteLong(int32_t value) {
        if (kFilerBufferBytes - bufferFill_ > 4) [[likely]] {
            StoreBE32(writeArea_ + bufferFill_, static_cast<uint32_t>(value));
            bufferFill_ += 4;
            return;
        }
        WriteValueBytes(4, static_cast<uint32_t>(value));
    }
    void WriteLongs(int32_t n, const int32_t* values);
    void WriteDouble(double value);
    void WriteDoubles(int32_t n, const double* values);

    // --- Object references
    // Reads a reference into *out (retained when retain is set); a number
    // beyond the object count, or an owned reference to the object being read, raises 4.
    void ReadObject(Object** out, bool retain);
    // Writes the number of the object's substitute or of the object.
    //
    // Most references are the next one the collecting pass met, to an
    // object it listed, no object having died since that pass began, with
    // no substitute registered for it: the number is the object's file
    // index, stored here while the buffer keeps room to spare after the
    // longer (two-short) form, as WriteObjectRef's WriteShort calls would
    // store it. Its edge goes into the room reserved for the edges, which
    // holds one for every met reference still to come (see quickDeaths_).
    // Every other reference takes WriteObjectChecked, which tests it in
    // full. Inline, as the record writers of the common classes call it for
    // each of their references.
    void WriteObject(Object* object) {
        const int32_t room = kFilerBufferBytes - bufferFill_;
        uint8_t* out = writeArea_ + bufferFill_;
        if (!object) {
            if (room > 2) {
                // A null reference: number 0, no edge.
                StoreBE16(out, 0);
                bufferFill_ += 2;
                return;
            }
        } else if (nextMetReference_ != endMetReferences_ && *nextMetReference_ == object && room > 4 &&
                   *writeDeaths_ == quickDeaths_) {
            // Met by the collecting pass, so persistent (see
            // WriteObjectChecked); met references exist only while a record
            // is written.
            auto* f = static_cast<Fileable*>(object);
            const int32_t index = f->GetFileIndex();
            const auto slot = static_cast<uint32_t>(index - 1);
            if (ListedAsItself(f, slot, writeListData_, writeListSize_, static_cast<bool>(substitutes_))) [[likely]] {
                ++nextMetReference_;
                edges_[writeEdgeCount_++] = slot;
                bufferFill_ += StoreObjectNumber(out, index);
                return;
            }
        }
        WriteObjectChecked(object);
    }
    int32_t ReadObjectRef();
    void WriteObjectRef(int32_t number);
    // WriteObject over a run of references (a record writer's, which come
    // in runs): writes objects[0, n) while each takes WriteObject's quick
    // way, and answers how many it wrote; the caller writes the one it
    // stopped at through WriteObject. What the run shares is tested once:
    // no object dies while it is written (the death count), and the
    // references it may take are bounded ahead by the room to spare in the
    // buffer (each takes at most four bytes) and the met references left
    // (each of which has its edge's room). The running state stays in
    // locals, as a store into the buffer may alias any member. Out of line
    // (Filer.cpp): the loop wants more registers than a caller's own loop
    // leaves it (a member list's writer calls it from one).
    int32_t WriteRecordObjects(Object* const* objects, int32_t n);
    // WriteObject for two references in a row (a path's attribute list and
    // parent): both are written, as WriteObject would write them, when both
    // take its quick way, with what they share tested once; else nothing is
    // written and the answer is false (the caller writes them through
    // WriteObject). All tests come before the first store.
    bool WriteRecordObjectPair(Object* first, Object* second) {
        const QuickObjectPair pair = TestQuickObjectPair(first, second);
        return pair.first > 0 && PutRecordObjectPairAndRun<false>(0, pair, 0) != nullptr;
    }
    // The file indexes of two references in a row when both take
    // WriteObject's quick way, with what they share tested once, else
    // {0, 0}; nothing is written.
    struct QuickObjectPair {
        int32_t first;
        int32_t second;
    };
    QuickObjectPair TestQuickObjectPair(Object* first, Object* second) const {
        QuickObjectPair pair{0, 0};
        FindQuickObjectPair<false>(nextMetReference_, endMetReferences_, first, second, pair);
        return pair;
    }
    // Whether the quick reference writes are on and no object died since
    // they were (each met object is persistent).
    bool QuickWritesSteady() const { return *writeDeaths_ == quickDeaths_; }
    // TestQuickObjectPair for the met references still to come [met,
    // metEnd) (a run writer's quick way: not noted in the filer; with
    // kWhole they must be the pair alone), answering whether the pair is
    // quick, with its file indexes then in pair (else pair is left as it
    // was): a caller that branches on the answer needs no test of the
    // indexes. With
    // steady (QuickWritesSteady() answered true) the death count is not
    // asked again.
    template <bool kWhole>
    bool FindQuickObjectPair(Object* const* met, Object* const* metEnd, Object* first, Object* second,
                             QuickObjectPair& pair, bool steady = false) const {
        if ((kWhole ? metEnd - met != 2 : metEnd - met < 2) || met[0] != first || met[1] != second ||
            (!steady && *writeDeaths_ != quickDeaths_)) [[unlikely]]
            return false;
        auto* a = static_cast<Fileable*>(first);
        auto* b = static_cast<Fileable*>(second);
        if (substitutes_ && (a->GetFilerLink() == FilerLinkSubstituted() ||
                             b->GetFilerLink() == FilerLinkSubstituted())) [[unlikely]]
            return false;
        const int32_t indexA = a->GetFileIndex();
        const int32_t indexB = b->GetFileIndex();
        const auto slotA = static_cast<uint32_t>(indexA - 1);
        const auto slotB = static_cast<uint32_t>(indexB - 1);
        const ListedObject* const list = writeListData_;
        const uint32_t listSize = writeListSize_;
        if (slotA >= listSize || list[slotA].object != a || slotB >= listSize || list[slotB].object != b)
            [[unlikely]]
            return false;
        pair = {indexA, indexB};
        return true;
    }
    // An element count (at most 0xFFFF, as WriteShort writes it), then the
    // two references of a pair TestQuickObjectPair just found quick (nothing
    // written since), then PutBuffered(n), with one test for room (a path's
    // record: its element count, its two references, then its fixed fields
    // and points): when the buffer keeps room to spare after the count, the
    // references' longest form and the n bytes (0 to kFilerBufferBytes -
    // 11), all are written as WriteShort, WriteObject and PutBuffered write
    // them, and the answer is the room of the n bytes after them (consumed,
    // the caller fills all n); else nothing is written and the answer is
    // null. The room test is stricter than the calls' (it counts four bytes
    // a number, however long): a record it refuses is written through
    // them, which store the same bytes.
    uint8_t* PutCountedRecordObjectPairAndRun(uint16_t count, QuickObjectPair pair, int32_t n) {
        return PutRecordObjectPairAndRun<true>(count, pair, n);
    }
    // PutCountedRecordObjectPairAndRun for a pair FindQuickObjectPair
    // found quick, in a run writer's quick way: the same stores and edges;
    // the met references noted in the filer are left as they are (the run
    // writer keeps the record's, and notes them before anything reads them).
    // Its edges are recorded when recordEdges.
    uint8_t* PutCountedRunRecordObjectPairAndRun(uint16_t count, QuickObjectPair pair, int32_t n,
                                                 bool recordEdges) {
        return PutRecordObjectPairAndRun<true, false>(count, pair, n, recordEdges);
    }

    // --- Runs of records
    // Registers run for records of the writers first and second (either
    // one written alone is a run too): the records pass hands run the
    // records it would otherwise call those writers for one at a time.
    // Answers false when the table is full.
    static bool RegisterRecordRunWriter(RecordWriter first, RecordWriter second, RecordRunWriter run);
    // The run writer registered for writer (as either of its pair), null
    // when none is or while they are switched off.
    static RecordRunWriter GetRecordRunWriter(RecordWriter writer);
    // Switches the run writers off (and on again), so that tests write the
    // same documents through the records pass's own loop and compare.
    static void SetRecordRunWritersEnabledForTesting(bool enabled);
    // The bound on the reference chains the last write took from its
    // collecting walk, in records (UINT64_MAX: none); where it is within
    // kMaxReferenceDepth the write skipped the reference-depth check.
    uint64_t LastChainBoundForTesting() const { return chainBound_; }
    // While an observer is set, every write runs the reference-depth check
    // (whatever its bound) and hands the observer the edges the check walks:
    // where each record's begin (one more entry than records, the last the
    // end) and the records' edges. Null sets none.
    using DepthCheckObserver = void (*)(std::span<const uint32_t> starts, std::span<const uint32_t> edges);
    static void SetDepthCheckObserverForTesting(DepthCheckObserver observer);
    // The records pass's run loop for records listed with the writers
    // kFirst and kSecond: the same tests, bookkeeping and calls, record by
    // record. Each record is first handed to its writer's quick way
    // (kQuickFirst, kQuickSecond), which writes what the writer would when
    // it can; where it cannot, the record's met references and the record
    // are noted as the pass's loop notes them and kFullFirst or kFullSecond
    // writes it: the writer itself, or what the writer does once its own
    // quick way has refused (the same state refuses it again).
    template <RecordWriter kFirst, RecordWriter kSecond, RecordQuickWriter kQuickFirst,
              RecordQuickWriter kQuickSecond, RecordWriter kFullFirst = kFirst, RecordWriter kFullSecond = kSecond>
    size_t WriteRecordRun(const RecordRun& run, size_t i);
    // WriteRecordRun's loop; with kImplicit (while implicitEdges_ is on) the
    // records its quick ways write leave their edges implicit.
    template <bool kImplicit, RecordWriter kFirst, RecordWriter kSecond, RecordQuickWriter kQuickFirst,
              RecordQuickWriter kQuickSecond, RecordWriter kFullFirst, RecordWriter kFullSecond>
    size_t WriteRecordRunLoop(const RecordRun& run, size_t i);
    // NoteableStream::CheckWhenReadAhead for the record being read.
    bool CheckWhenReadAhead(Object* object, void (*check)(Object* object));
    // NoteableStream::IsUnreadAhead.
    bool IsUnreadAhead(const Object* object) const { return unreadAhead_.count(object) != 0; }
    // The object slots of a read, 0-based.
    void GetSlot(int32_t index, int32_t* classId, Object** object) const;
    void SetSlot(int32_t index, int32_t classId, Object* object, bool keep);
    // The running class id of a class id read from the file; 0 for one the
    // table does not list.
    int32_t MapClassId(int32_t fileClassId) const;

protected:
    // The quick answer of WriteSubstituteFor leaves to WriteSubstitute every
    // query that makes the count a multiple of this (a filer that reports
    // progress reports there), unless it was armed as reporting nothing.
    static constexpr int32_t kQuickSubstituteRun = 32;
    static_assert((kQuickSubstituteRun & (kQuickSubstituteRun - 1)) == 0);
    // Arms WriteSubstituteFor's quick answer: selfByRow, kClassTableSize
    // entries read at every query, holds 1 for each row of the class table
    // whose objects WriteSubstitute would answer with themselves, doing
    // nothing else but counting the query in substituteSteps_; with
    // reports false, the query that makes the count a multiple of
    // kQuickSubstituteRun does nothing else either (no progress is
    // reported), and is answered quickly too. The filer disarms it as soon
    // as that may no longer hold, and when its write ends.
    void ArmQuickSubstitute(const uint8_t* selfByRow, bool reports = true) {
        quickSelf_ = selfByRow;
        quickReports_ = reports;
    }
    void DisarmQuickSubstitute() {
        quickSelf_ = kNoQuickSelf.data();
        quickReports_ = true;
    }

    // The substitute queries a filer that arms the quick answer counts
    // (for progress), which the quick answer counts too.
    int32_t substituteSteps_ = 0;

private:
    friend class FilerTransferScope;
    friend class NoteableReferenceWrapper;

    // No row answers itself: the quick answer disarmed.
    static constexpr std::array<uint8_t, kClassTableSize> kNoQuickSelf{};

    // Stores a listed object's number (1 to kMaxObjectNumber) as
    // WriteObjectRef writes it (one 16-bit word up to kMaxShortObjectNumber,
    // else two words holding kMaxShortObjectNumber minus the number) and
    // answers the bytes written. The caller tested for room for the longer
    // form. A branch picks the form: a document's numbers are short up to
    // its 65,280th object and long past it, so for each call site one form
    // runs on for thousands of objects and the branch is predicted; it costs
    // half the instructions of picking the form without one.
    static int32_t StoreObjectNumber(uint8_t* out, int32_t index) {
        if (index <= kMaxShortObjectNumber) {
            StoreBE16(out, static_cast<uint16_t>(index));
            return 2;
        }
        StoreBE32(out, static_cast<uint32_t>(kMaxShortObjectNumber) - static_cast<uint32_t>(index));
        return 4;
    }
    // Whether a met object, whose file index is slot + 1, is the listed
    // object of that slot (listed objects number at most
    // kMaxObjectNumber) without a substitute: its number is its file index.
    static bool ListedAsItself(const Fileable* f, uint32_t slot, const ListedObject* list, uint32_t listSize,
                               bool substitutes) {
        return slot < listSize && list[slot].object == f &&
               !(substitutes && f->GetFilerLink() == FilerLinkSubstituted());
    }
    // Turns the quick ways of the reference writes off for the rest of the
    // write: the room for edges may no longer hold one for each met
    // reference to come.
    void TurnQuickWritesOff() { quickDeaths_ = kNoQuickWrites; }

    // The stores of WriteRecordObjectPair and
    // PutCountedRecordObjectPairAndRun, after the test for room: the count
    // first when counted.
    // The met references noted in the filer move past the pair when
    // kNoted (they are the pair's).
    template <bool kCounted, bool kNoted = true>
    uint8_t* PutRecordObjectPairAndRun(uint16_t count, QuickObjectPair pair, int32_t n, bool recordEdges = true) {
        constexpr int32_t kLead = kCounted ? 2 : 0;
        const int32_t fill = bufferFill_;
        // fill + n does not overflow: both are at most kFilerBufferBytes.
        if (fill + n >= kFilerBufferBytes - kLead - 8) [[unlikely]]
            return nullptr;
        if constexpr (kNoted)
            nextMetReference_ += 2;
        if (recordEdges) {
            uint32_t* const edges = edges_.data() + writeEdgeCount_;
            writeEdgeCount_ += 2;
            edges[0] = static_cast<uint32_t>(pair.first - 1);
            edges[1] = static_cast<uint32_t>(pair.second - 1);
        }
        uint8_t* out = writeArea_ + fill;
        if constexpr (kCounted)
            StoreBE16(out, count);
        uint8_t* at = out + kLead;
        at += StoreObjectNumber(at, pair.first);
        at += StoreObjectNumber(at, pair.second);
        bufferFill_ = fill + static_cast<int32_t>(at - out) + n;
        return at;
    }

    // No record: what a run writer's loop has learned for a writer before
    // its first record (WriteRecordRunLoop).
    static constexpr MetaClass kNoRecordLearned{};
    // How many objects ahead the records pass fetches.
    static constexpr size_t kRecordFetchAhead = 8;
    // Asks for the first three cache lines of an object ahead of its use:
    // the fields a record reads (an element's references, flags and element
    // array) lie in them. Inlined always: inlined late into an
    // always_inline caller (the run loops' BeginQuickRunRecord), GCC took
    // the call for one without effect and dropped it with its fetches.
    [[gnu::always_inline]] static void FetchObjectAhead(const void* object) {
        const char* at = static_cast<const char*>(object);
        __builtin_prefetch(at);
        __builtin_prefetch(at + 64);
        __builtin_prefetch(at + 128);
    }
    // Once anything has died since the collecting walk began: raises
    // err::kWriteFailed unless the object listed at index is still the one
    // listed there.
    [[gnu::cold]] void CheckListedSurvives(size_t index) const;
    // Before the writer of the record listed at i, in the records pass's run
    // loops: the object checked once anything has died, the objects ahead
    // fetched, the class id, the edges' start, the record and its met
    // references noted.
    [[gnu::always_inline]] void BeginRunRecord(ListedObject* listed, uint16_t* classIds, uint32_t* edgeStarts,
                                               Object* const* met, size_t i, bool anyDied) {
        BeginQuickRunRecord(listed, classIds, edgeStarts, i, anyDied,
                            static_cast<uint16_t>(listed[i].record->classId));
        NoteRunRecord(listed[i], met, i);
    }
    // BeginRunRecord without the record and its met references noted, for
    // a run writer's quick way (which reads neither); NoteRunRecord notes
    // them. Without kEdgeStart the edges' start is left for the caller (a
    // record whose edges stay implicit has none). classId is the id of the
    // record listed at i.
    template <bool kEdgeStart = true>
    [[gnu::always_inline]] void BeginQuickRunRecord(ListedObject* listed, uint16_t* classIds, uint32_t* edgeStarts,
                                                    size_t i, bool anyDied, uint16_t classId) {
        if (anyDied) [[unlikely]]
            CheckListedSurvives(i);
        FetchObjectAhead(listed[i + kRecordFetchAhead].object);
        classIds[i] = classId;
        if constexpr (kEdgeStart)
            edgeStarts[i] = static_cast<uint32_t>(writeEdgeCount_);
    }
    // Records [begin, end) were written by a run writer's quick ways with
    // their edges left implicit: noted in implicitRecords_, joined to the
    // run noted last when they follow it. Its room was taken for the most
    // runs there can be (runs that do not follow one another have a record
    // between them).
    void NoteImplicitRecords(size_t begin, size_t end) {
        if (begin == end)
            return;
        if (!implicitRecords_.empty() && implicitRecords_.back().end == begin)
            implicitRecords_.back().end = static_cast<uint32_t>(end);
        else
            implicitRecords_.push_back(RecordSpan{static_cast<uint32_t>(begin), static_cast<uint32_t>(end)});
    }
    // Makes the edges of the records before current that were left
    // implicit, in their place among the others: afterwards edges_ and
    // writeEdgeStarts_ hold every edge recorded so far, record by record,
    // as if all had been recorded (those of the record current, begun at
    // its edges' start, after them), and implicitEdges_ is off.
    [[gnu::cold]] void MakeImplicitEdges(size_t current);
    [[gnu::always_inline]] void NoteRunRecord(const ListedObject& entry, Object* const* met, size_t i) {
        currentRecord_ = static_cast<int32_t>(i);
        nextMetReference_ = met + entry.metBegin;
        endMetReferences_ = met + entry.metEnd;
    }

    struct Slot {
        OPtr<Object> object;
        int32_t classId = 0;
        bool keep = false;
    };

    void ReadHeader(int32_t start);
    void ReadClassTable();
    void ReadRecords();
    [[gnu::noinline]] void NoteUnreadAhead(const Object* object);
    // Whether no chain of the references recorded by the write pass is
    // longer than kMaxReferenceDepth.
    bool ReferenceDepthWithinLimit() const;
    // ReferenceDepthWithinLimit for the records just read, whose references
    // edges_ holds record by record from readEdgeStarts_.
    bool ReadDepthWithinLimit() const;
    // After the records of a filtered object area: the filter delivered
    // everything it decoded and its data ended whole; 4 otherwise.
    void CheckFilteredAreaEnded(Filter& filter);
    // The object of a slot, made when it has none yet; one made for a
    // reference to a later record counts as unread ahead until its record.
    Object* SlotObject(int32_t index);
    // Runs every waiting check (see CheckWhenReadAhead), all of them also
    // when one raises; the first error passes on.
    void RunWaitingChecks();
    // Writes the records and clears each object's filer link after its
    // record; stores each object's class id in classIds (one entry a listed
    // object, in listing order) for the table: the record's for an object
    // with a writer (the one it was listed with), GetClassId's answer as its
    // record is written for any other. Answers the highest class id of the
    // objects without a record writer (a writer's class is marked in use,
    // which Write takes the highest from).
    int32_t WriteRecords(NoteableReferenceWrapper& collector, uint16_t* classIds);
    // Writes the table for the objects written, from their class ids.
    void WriteClassTable(std::span<const uint16_t> classIds, int32_t highestId);
    // The stream position less the bytes still waiting in the buffer.
    int64_t LogicalPosition() const;
    // Releases the slots' objects, last slot first. After a refused read it
    // also releases the rings of owned references among them (objects that
    // hold each other, which releasing the slots leaves alive).
    void FreeSlots();
    // The objects of a refused read, released: every object they reach
    // through owned references is counted, and those that nothing outside
    // them holds (neither directly nor through objects that hold them) are
    // emptied before they go, so that rings among them go too. An object
    // held from outside, and all it reaches, is left as it is.
    void ReleaseRefusedObjects(std::vector<OPtr<Object>> objects);
    // Sets readRefused_ and keeps the count behind ReadsUnsettled.
    void SetReadRefused(bool refused);
    void RefillBuffer();
    // The n (2 or 4) bytes of a value, most significant first, through
    // ReadBytes.
    uint32_t ReadValueBytes(int32_t n);
    void WriteBytesThroughBuffer(int32_t n, const void* source);
    // The n (2 or 4) low bytes of value, most significant first, through
    // WriteBytes.
    void WriteValueBytes(int32_t n, uint32_t value);
    // WriteShorts for any run: the values that leave room to spare in runs,
    // the one that would fill the buffer through WriteShort.
    void WriteShortRuns(int32_t n, const int16_t* values);
    // WriteObject for the references the fast path there does not take.
    void WriteObjectChecked(Object* object);
    // Until EndWriteArea, writes go straight into room the byte stream
    // lends (OpenWriteArea) whenever it lends some, a buffer's worth at a
    // time, instead of through the buffer: FlushBuffer moves on to the next
    // buffer's worth of the loan, or hands the loan's bytes over and borrows
    // the next room. The buffer must be empty.
    void BeginWriteArea();
    // Borrows room when the buffer is empty and the stream lends some.
    void BorrowWriteArea();
    // Hands over what the lent room holds (a FlushBuffer when nothing is
    // lent) and writes through the buffer again.
    void EndWriteArea();
    // Gives lent room back with nothing written (after a failure).
    void AbandonWriteArea();
    // Before a call to the stream: holds the object whose record is being
    // written, if any, until ReleaseRecordHolds at the write's end.
    void HoldObjectOfRecord();
    void ReleaseRecordHolds();

    // WriteSubstituteFor's quick answer: the rows answering themselves (see
    // ArmQuickSubstitute).
    const uint8_t* quickSelf_ = kNoQuickSelf.data();
    // Whether the query that makes the count a multiple of
    // kQuickSubstituteRun is left to WriteSubstitute (ArmQuickSubstitute).
    bool quickReports_ = true;
    int32_t version_ = 1;
    char magic_[5] = {'K', 'V', 'X', '1', 0};
    OPtr<MQuickDict> substitutes_;
    NoteableStream* fieldStream_ = nullptr;
    MStream* byteStream_ = nullptr;
    std::vector<uint16_t> classMap_;
    std::vector<Slot> slots_;
    // The target index of each reference read or written, grouped by
    // record in record order (where each record's begin is kept in
    // readEdgeStarts_ / writeEdgeStarts_), for the depth check.
    UnsetVector<uint32_t> edges_;
    // Write pass: the edges recorded so far. edges_ is sized ahead to the
    // references the collecting pass met, its entries left unset, and
    // trimmed to this count after the records; it grows past that size
    // only when more are written.
    size_t writeEdgeCount_ = 0;
    int32_t currentRecord_ = -1;
    // The last write's bound on its reference chains (Write).
    uint64_t chainBound_ = UINT64_MAX;
    // Write pass: while on, the records the run writers' quick ways write
    // record no edges and no edges' start (WriteRecords): their edges are
    // their met references, each the listed object it is, in order, and
    // MakeImplicitEdges makes them when they are needed after all. The runs
    // of such records, [begin, end), in record order; the room for the
    // listing's slots sorted by object that MakeImplicitEdges takes; the met
    // references of the write.
    bool implicitEdges_ = false;
    static inline DepthCheckObserver depthCheckObserver_ = nullptr;
    struct RecordSpan {
        uint32_t begin;
        uint32_t end;
    };
    UnsetVector<RecordSpan> implicitRecords_;
    UnsetVector<uint32_t> slotsByObject_;
    Object* const* writeMet_ = nullptr;
    // Whether the quick reference writes were still on when the records
    // pass ended: then every edge recorded is a reference the collecting
    // walk met, from the record it met it for.
    bool quickWritesLasted_ = false;
    // The objects whose records called the stream, held to the write's end
    // (HoldObjectOfRecord).
    std::vector<Object*> recordHolds_;
    // Read pass: where each record's references begin in edges_ (one more
    // entry than records, the last the end).
    std::vector<uint32_t> readEdgeStarts_;
    // Write pass: the same for the records written, noted as each record
    // begins (sized unset to the records and the end).
    UnsetVector<uint32_t> writeEdgeStarts_;
    int32_t start_ = 0;
    int32_t tableOffset_ = 0;
    // Offset from the stream's start of the first byte after the table.
    int32_t tableEnd_ = 0;
    // The objects of the write in progress, in write order: the listing's
    // entries and their number, for WriteObject's test.
    const ListedObject* writeListData_ = nullptr;
    uint32_t writeListSize_ = 0;
    // The references the collecting pass met in the fields of the record
    // being written, still to come ([next, end)), each to an object it found
    // live, and the runtime's death count when that pass began.
    Object* const* nextMetReference_ = nullptr;
    Object* const* endMetReferences_ = nullptr;
    uint64_t deathsBeforeWalk_ = 0;
    // The death count the quick ways of the reference writes (WriteObject,
    // WriteRecordObjects, PutRecordObjectPairAndRun) compare the runtime's
    // with: deathsBeforeWalk_, or kNoQuickWrites, a count never reached,
    // once they are turned off. They take no test for the room for edges:
    // while they are on, edges_ holds room for an edge for every met
    // reference still to come. The records pass turns them off when it
    // starts without that room, and WriteObjectChecked when it records an
    // edge for a reference that was not met.
    static constexpr uint64_t kNoQuickWrites = ~uint64_t{0};
    uint64_t quickDeaths_ = kNoQuickWrites;
    // The runtime's death count itself while a write runs.
    const uint64_t* writeDeaths_ = &deathsBeforeWalk_;
    int32_t bufferPosition_ = 0;
    int32_t bufferFill_ = 0;
    int32_t objectCount_ = 0;
    // Bytes the byte stream may still deliver into the buffer (-1: no
    // limit); bounds the plain object area and the table to the data.
    int64_t readLimit_ = -1;
    std::string filterName_;
    bool errorFlag_ = false;
    // The slots hold the objects of a read that raised.
    bool readRefused_ = false;
    // The object whose record was being read when the read raised.
    OPtr<Object> halfRead_;
    // Read pass: the objects a reference made ahead of their records whose
    // fields are still unread, and the checks waiting until there are none,
    // each with the record that registered it (whose slot holds the object
    // while the record keeps it).
    struct WaitingCheck {
        Object* object;
        int32_t record;
        void (*check)(Object* object);
    };
    std::unordered_set<const Object*> unreadAhead_;
    std::vector<WaitingCheck> waitingChecks_;
    // Whether writes go into room the byte stream lends when it lends some,
    // and whether writeArea_ is such room.
    bool writeAreaWanted_ = false;
    bool writeAreaLent_ = false;
    // A loan may be room for many buffers' worth: writeArea_ moves through
    // it a buffer's worth at a time. lentBefore_ bytes of it lie before
    // writeArea_ (written), lentRoom_ from writeArea_ on.
    int32_t lentBefore_ = 0;
    int32_t lentRoom_ = 0;
    uint8_t buffer_[kFilerBufferBytes];
    // Where writes store their bytes: buffer_, or a buffer's worth of lent
    // room.
    uint8_t* writeArea_ = buffer_;
    // Where reads take their bytes: buffer_, or bytes the byte stream lent
    // (ReadArea) for the current fill.
    const uint8_t* readArea_ = buffer_;
};

// Holds the filer's state for the time of one transfer: turns the redraw
// queue off, installs the byte stream, keeps an attached filter; end()
// ends and detaches the filter, restores the switch and the previous byte
// stream and clears the error flag. The destructor runs end().
template <RecordWriter kFirst, RecordWriter kSecond, RecordQuickWriter kQuickFirst, RecordQuickWriter kQuickSecond,
          RecordWriter kFullFirst, RecordWriter kFullSecond>
inline size_t Filer::WriteRecordRun(const RecordRun& run, size_t i) {
    return implicitEdges_
               ? WriteRecordRunLoop<true, kFirst, kSecond, kQuickFirst, kQuickSecond, kFullFirst, kFullSecond>(run, i)
               : WriteRecordRunLoop<false, kFirst, kSecond, kQuickFirst, kQuickSecond, kFullFirst, kFullSecond>(run,
                                                                                                                i);
}

template <bool kImplicit, RecordWriter kFirst, RecordWriter kSecond, RecordQuickWriter kQuickFirst,
          RecordQuickWriter kQuickSecond, RecordWriter kFullFirst, RecordWriter kFullSecond>
inline size_t Filer::WriteRecordRunLoop(const RecordRun& run, size_t i) {
    // In locals: the records' stores may alias anything the run points to.
    ListedObject* const listed = run.listed;
    uint16_t* const classIds = run.classIds;
    uint32_t* const edgeStarts = run.edgeStarts;
    Object* const* const met = run.met;
    const MetaClass* const first = run.first;
    const MetaClass* const second = run.second;
    const size_t end = run.end;
    const uint64_t deathsBefore = run.deathsBefore;
    const uint64_t& deaths = *writeDeaths_;
    // Whether anything died since the walk began (kDied), and whether the
    // quick reference writes are off or anything died since they were on
    // (kUnsteady, QuickWritesSteady): only a call may end an object or turn
    // the quick writes off, and the quick ways call nothing, so both are
    // asked as the run begins and again only after a record written in
    // full. In one word, which takes one register.
    constexpr uint32_t kDied = 1;
    constexpr uint32_t kUnsteady = 2;
    const auto state = [&]() __attribute__((always_inline)) {
        return (deaths != deathsBefore ? kDied : 0) | (QuickWritesSteady() ? 0 : kUnsteady);
    };
    uint32_t runState = state();
    // The record each writer's records were listed with and its class id,
    // learned at the writer's first record in the run that is one of the
    // pair: a writer stands for one class, which answers one record for
    // the whole write, so each record is compared with its writer's alone
    // (one that differs is tested against the pair and learned in turn).
    // kNoRecordLearned is no record: the first of each writer is tested.
    struct Learned {
        const MetaClass* record = &kNoRecordLearned;
        uint16_t classId = 0;
    };
    Learned learnedFirst;
    Learned learnedSecond;
    // Whether the record of entry is one of the pair: learned by its writer
    // when it is.
    const auto isOfPair = [&](const ListedObject& entry, Learned& learned) __attribute__((always_inline)) {
        const MetaClass* const record = entry.record;
        if (record == learned.record) [[likely]]
            return true;
        if (record != first && record != second)
            return false;
        learned = Learned{record, static_cast<uint16_t>(record->classId)};
        return true;
    };
    // Where the records written by the quick ways since the last one
    // noted begin (kImplicit).
    size_t implicitFrom = i;
    // A record its quick way refuses is written in full with its edges
    // recorded; the records before it that the quick ways wrote are noted
    // first, as it may need their edges made (MakeImplicitEdges). Once that
    // is done the rest of the run is the pass's own loop's.
    // Answers whether the run stops after the record.
    const auto writeInFull = [&](RecordWriter writeRecord, Fileable* object) __attribute__((always_inline)) {
        if constexpr (kImplicit) {
            NoteImplicitRecords(implicitFrom, i);
            edgeStarts[i] = static_cast<uint32_t>(writeEdgeCount_);
            implicitFrom = i + 1;
        }
        NoteRunRecord(listed[i], met, i);
        writeRecord(*object, *this, *fieldStream_);
        runState = state();
        return kImplicit && !implicitEdges_;
    };
    for (; i < end; ++i) {
        ListedObject& entry = listed[i];
        Fileable* const object = entry.object;
        // A record not of the pair, or of another writer, ends the run.
        // The record and its met references are noted only for a record
        // its quick way refuses: nothing the quick ways do reads them, and
        // the next record's begin sets them again.
        if (entry.writer == kFirst) {
            if (!isOfPair(entry, learnedFirst))
                break;
            BeginQuickRunRecord<!kImplicit>(listed, classIds, edgeStarts, i, (runState & kDied) != 0,
                                            learnedFirst.classId);
            if (!kQuickFirst(*object, *this, met, entry, !kImplicit, (runState & kUnsteady) == 0)) [[unlikely]]
                if (writeInFull(kFullFirst, object)) {
                    object->SetFilerLink(nullptr);
                    return i + 1;
                }
        } else if (entry.writer == kSecond) {
            if (!isOfPair(entry, learnedSecond))
                break;
            BeginQuickRunRecord<!kImplicit>(listed, classIds, edgeStarts, i, (runState & kDied) != 0,
                                            learnedSecond.classId);
            if (!kQuickSecond(*object, *this, met, entry, !kImplicit, (runState & kUnsteady) == 0)) [[unlikely]]
                if (writeInFull(kFullSecond, object)) {
                    object->SetFilerLink(nullptr);
                    return i + 1;
                }
        } else {
            break;
        }
        object->SetFilerLink(nullptr);
    }
    if constexpr (kImplicit)
        NoteImplicitRecords(implicitFrom, i);
    return i;
}

class FilerTransferScope {
public:
    FilerTransferScope(Filer& filer, MStream* stream);
    ~FilerTransferScope();
    FilerTransferScope(const FilerTransferScope&) = delete;
    FilerTransferScope& operator=(const FilerTransferScope&) = delete;

    void Attach(Filter* filter);
    void End();

private:
    Filer& filer_;
    MStream* savedStream_;
    OPtr<Filter> filter_;
    bool savedRedraw_;
    bool ended_ = false;
};

// The process-wide redraw-queue switch (initially on) that every container
// transfer turns off. Set answers the previous value.
bool SetRedrawQueueing(bool on);
bool IsRedrawQueueing();

// The pending property-list chain of the container being read belongs to
// the document model; the reader resets it at the start and the end of every
// read and when a filer is destroyed. The document model installs the reset.
using PendingChainReset = void (*)();
void SetPendingPropListReset(PendingChainReset reset);
// The reset the document model declares at namespace scope; a runtime that
// was given none of its own uses it.
struct PendingPropListResetProvider {
    explicit PendingPropListResetProvider(PendingChainReset reset);
};
void ResetPendingPropLists();

// Whether some filer is reading, or still holds the objects of a refused
// read: such objects may be half read. Walks of objects' fields that start
// outside the reader wait until no read is unsettled.
bool ReadsUnsettled();

// --- The three field-stream wrappers of the filer's passes

class NoteableFilerStream : public NoteableStream {
public:
    explicit NoteableFilerStream(Filer& filer) : filer_(filer) {}
    int32_t GetVersion() const override { return filer_.GetVersion(); }

protected:
    Filer& filer_;
};

class NoteableReadWrapper final : public NoteableFilerStream {
public:
    NoteableReadWrapper(Filer& filer, InstanceListHolder* holder);
    ~NoteableReadWrapper() override;

    bool IsReading() const override { return true; }
    bool IsCollecting() const override { return false; }
    void Bytes(int32_t n, void* bytes) override;
    void Chars(int32_t n, char* chars) override;
    void ClassRef(int32_t* classId) override;
    void CString(char* text, int32_t capacity) override;
    void Double(double* value) override;
    void Doubles(int32_t n, double* values) override;
    void Long(Fixed* value) override;
    void Longs(int32_t n, Fixed* values) override;
    void LongB(int32_t* value) override;
    void LongsB(int32_t n, int32_t* values) override;
    void Records16(int32_t n, Record16* records) override;
    void Handle(iw::Handle* handle) override;
    void LongC(int32_t* value) override;
    void LongsC(int32_t n, int32_t* values) override;
    void Matrix(FixedMatrix* matrix) override;
    void ObjectRef(Object** member, bool retain) override;
    void PString(uint8_t* text, int32_t capacity) override;
    void Short(int16_t* value) override;
    void Shorts(int32_t n, int16_t* values) override;
    void LongD(uint32_t* value) override;
    void LongsD(int32_t n, uint32_t* values) override;
    void ShortsB(int32_t n, uint16_t* values) override;
    void ShortB(uint16_t* value) override;
    void ShortsC(int32_t n, int16_t* values) override;
    void WString(char16_t* text, int32_t capacity) override;
    void RegisterInstance(Object* object) override;
    bool CheckWhenReadAhead(Object* object, void (*check)(Object* object)) override {
        return filer_.CheckWhenReadAhead(object, check);
    }
    bool IsUnreadAhead(const Object* object) const override { return filer_.IsUnreadAhead(object); }

private:
    const uint8_t* TakeBufferedRun(int32_t n) override { return filer_.TakeBuffered(n); }

    InstanceListHolder* holder_;  // retained
};

class NoteableWriteWrapper final : public NoteableFilerStream {
public:
    explicit NoteableWriteWrapper(Filer& filer) : NoteableFilerStream(filer) {
        putsRuns_ = true;
        putRoom_ = filer.WriteRoom();
    }

    bool IsReading() const override { return false; }
    bool IsCollecting() const override { return false; }
    void Bytes(int32_t n, void* bytes) override;
    void Chars(int32_t n, char* chars) override;
    void ClassRef(int32_t* classId) override;
    void CString(char* text, int32_t capacity) override;
    void Double(double* value) override;
    void Doubles(int32_t n, double* values) override;
    void Long(Fixed* value) override;
    void Longs(int32_t n, Fixed* values) override;
    void LongB(int32_t* value) override;
    void LongsB(int32_t n, int32_t* values) override;
    void Records16(int32_t n, Record16* records) override;
    void Handle(iw::Handle* handle) override;
    void LongC(int32_t* value) override;
    void LongsC(int32_t n, int32_t* values) override;
    void Matrix(FixedMatrix* matrix) override;
    void ObjectRef(Object** member, bool retain) override;
    void PString(uint8_t* text, int32_t capacity) override;
    void Short(int16_t* value) override;
    void Shorts(int32_t n, int16_t* values) override;
    void LongD(uint32_t* value) override;
    void LongsD(int32_t n, uint32_t* values) override;
    void ShortsB(int32_t n, uint16_t* values) override;
    void ShortB(uint16_t* value) override;
    void ShortsC(int32_t n, int16_t* values) override;
    void WString(char16_t* text, int32_t capacity) override;
    void RegisterInstance(Object*) override {}

private:
    uint8_t* PutBufferedRun(int32_t n) override { return filer_.PutBuffered(n); }
};

// A pass over objects' fields that only gathers references: every transfer
// but ObjectRef, which each pass defines, does nothing.
class NoteableCollectingStream : public ReferenceOnlyPass<NoteableFilerStream> {
public:
    using ReferenceOnlyPass<NoteableFilerStream>::ReferenceOnlyPass;
};

// The collecting pass of a write. An object on the walk or listed has its
// filerLink set to itself; destroying the wrapper unlinks every listed
// object (unless the filer did as it wrote the class table) and clears the
// filer's substitutes.
class NoteableReferenceWrapper final : public NoteableCollectingStream {
public:
    explicit NoteableReferenceWrapper(Filer& filer);
    ~NoteableReferenceWrapper() override;

    void ObjectRef(Object** member, bool retain) override;
    // ObjectRef over a run of members without a call a member: what the run
    // shares (the gathering flag, room in the vectors, the registry's page
    // and the class record last found) is read once, and each member is
    // taken as GatherChecked takes it. A member that is not a live
    // persistent object goes through GatherChecked itself (it is cleared, an
    // owned one released) and ends the run there.
    int32_t ObjectRefRun(Object** members, int32_t n, bool retain) override;
    // The two ObjectRef calls in one: inside an object's fields each member
    // is taken as ObjectRef takes it, and the pair stops after a first
    // member that is cleared; outside them the first starts a walk of its
    // own, which may change anything, and is taken alone. The common pair
    // (an element's property list and parent) is taken without a call, so
    // without registers to save; any other goes to TakePairInFull, or, with
    // the first taken, its second to TakeSecond.
    int32_t ObjectRefPair(Object** first, bool retainFirst, Object** second, bool retainSecond) override;
    // A quiet lister is about to do more than hand references over: every
    // gathered reference is held (those it gathers after are taken as
    // before: it announces each such step).
    void BeforeSideEffects() override;

    // Adds the object and, depth first, everything it refers to.
    void Collect(Object* object);
    // The listed objects in write order, each with its record, record
    // writer, met references and class id.
    const std::vector<ListedObject>& Listed() const { return listed_; }
    std::vector<ListedObject>& Listed() { return listed_; }
    // The references to persistent objects met so far (each time met).
    size_t ReferenceCount() const { return referenceCount_; }
    // The filer cleared every listed object's link itself (writing the
    // class table): destruction leaves them alone.
    void NoteLinksCleared() { linksCleared_ = true; }
    // A bound, in records, on every chain of the references the walk met,
    // record to record, proven by the walk's tree alone (see FilerWrite.cpp);
    // UINT64_MAX where the walk cannot tell.
    uint64_t ChainBound() const;
    // Every reference to a live persistent object met in the fields of the
    // listed objects, each object's in field order; the listed object i's
    // are [Listed()[i].metBegin, .metEnd) of MetReferences().
    std::span<Object* const> MetReferences() const { return {met_.begin(), met_.size()}; }
    // The runtime's death count when the wrapper was made: while it is
    // unchanged, every object the walk found live still is.
    uint64_t DeathsBeforeWalk() const { return deathsBeforeWalk_; }

private:
    // A stack of trivially copyable entries whose top is a pointer, grown by
    // doubling: the walk pushes an entry or two a reference, and a vector's
    // size arithmetic around each push costs more than the push.
    template <class T>
    class Stack {
    public:
        Stack() = default;
        Stack(const Stack&) = delete;
        Stack& operator=(const Stack&) = delete;

        T* begin() const { return begin_; }
        T* end() const { return end_; }
        size_t size() const { return static_cast<size_t>(end_ - begin_); }
        // Room for n entries in all, taken at once (std::bad_alloc when
        // memory runs out).
        void Reserve(size_t n) {
            if (static_cast<size_t>(limit_ - begin_) < n)
                Grow(n - size());
        }
        size_t Room() const { return static_cast<size_t>(limit_ - end_); }
        // Room() >= n, by the addresses: one test against the limit.
        bool HasRoomFor(size_t n) const {
            return reinterpret_cast<uintptr_t>(end_) + n * sizeof(T) <= reinterpret_cast<uintptr_t>(limit_);
        }
        // Room for n more entries, grown as Push grows it (at least
        // doubled).
        void MakeRoomFor(size_t n) {
            if (Room() < n)
                Grow(n);
        }
        void Push(const T& entry) {
            if (end_ == limit_) [[unlikely]]
                Grow(1);
            *end_++ = entry;
        }
        // Push where MakeRoomFor made the room.
        void PushInRoom(const T& entry) { *end_++ = entry; }
        // The top moved to at, within the room: the caller stored the
        // entries up to it in place, as PushInRoom would.
        void SetTop(T* at) { end_ = at; }
        // Drops the entries from the nth on, or from at on.
        void Truncate(size_t n) { end_ = begin_ + n; }
        void TruncateTo(T* at) { end_ = at; }
        // Room for n more entries (at least doubled); answers the storage
        // left, which the entries were copied from.
        [[gnu::noinline]] std::unique_ptr<T[]> Grow(size_t n);
        void Swap(Stack& other) {
            std::swap(storage_, other.storage_);
            std::swap(begin_, other.begin_);
            std::swap(end_, other.end_);
            std::swap(limit_, other.limit_);
        }

    private:

        std::unique_ptr<T[]> storage_;
        T* begin_ = nullptr;
        T* end_ = nullptr;
        T* limit_ = nullptr;
    };
    // A reference gathered from an object's fields, with the record
    // ObjectRef found a kind of Fileable (null for one not gathered there).
    // It is held (retained) from when anything could release it until the
    // object that gathered it is listed (see held_).
    struct Gathered {
        Object* object;
        const MetaClass* record;
    };
    // A dynamic type found to count like Object, with its objects' record
    // (see likeObject_).
    struct QuietType {
        const std::type_info* type = nullptr;
        const MetaClass* record = nullptr;
    };
    // An object on the walk and its gathered references: the entries
    // [next, end) of the walk's shared reference stack still to be walked,
    // [begin, end) held until its turn is over. The stack's growth moves
    // them with it (GrowReferences).
    struct Frame {
        Fileable* object;
        Gathered* begin;
        Gathered* next;
        Gathered* end;
        // What the object is listed with when its turn is over.
        const MetaClass* record;
        RecordWriter writer;
        // The object's own references in met_.
        uint32_t metBegin;
        uint32_t metEnd;
    };
    // What Enter did: nothing to walk below the object (it is listed, or
    // was not entered), or the object took a frame, with one reference to
    // walk or more.
    enum class Entered { kNoFrame, kFrame, kSingle };
    // Enters object (with its record when known) into the walk, whose top
    // frame is *top: an object with references to walk takes the frame
    // above it; entered says which. Defined inline in FilerWrite.cpp, where
    // Collect's loop is its only caller.
    inline void Enter(Object* object, const MetaClass* record, Frame*& top, std::vector<Frame>& walk,
                      Entered& entered);
    // For an object whose fields gathered one reference, which Enter would
    // enter next: when that one lists nothing below it and takes no call
    // (see FilerWrite.cpp), it is marked as on the walk, its record writer
    // stored in *writer and the answer is writer; else null, with nothing
    // done but *writer. Defined inline in FilerWrite.cpp.
    inline RecordWriter* EnterBareSingle(RecordWriter* writer);
    // Room for one more frame above top (the walk's frames are taken in
    // doubling steps).
    [[gnu::noinline]] static void GrowWalk(Frame*& top, std::vector<Frame>& walk);
    // Notes the most frames the finished walk stood on (ChainBound).
    void NoteWalkHeight(const std::vector<Frame>& walk);
    // The lister and the record writer of an object of the given record and
    // dynamic type (GetReferenceListerFor and GetRecordWriterFor), kept for
    // the last two pairs asked: a document's objects come in runs of a few
    // classes (a path and its property list).
    struct ListerMemo;
    // The entry kFirst is asked first: the object Enter asks for before its
    // substitute query was asked before the object asked last (a path
    // before the property list EnterBareSingle asked for), so it is found
    // in the older entry.
    template <size_t kFirst = 0>
    inline const ListerMemo& ListerAndWriterFor(const MetaClass* record, const Fileable& object);
    // ObjectRefPair for two references not both null, checked in full.
    [[gnu::noinline]] int32_t TakePairInFull(Object** first, bool retainFirst, Object** second, bool retainSecond);
    // ObjectRefPair's quick way for a first member that is not null, inside
    // an object's fields: taken (with room made for a second in both
    // stacks) when it is live (on the registry's page kept, or found on
    // another, which is kept then), of a kept quiet type and held by
    // another holder; else false with nothing taken.
    inline bool TakeQuickFirst(Object* first);
    // IsLiveObjectInRun with the registry's page kept, for an object not on
    // the page kept: the page it is on is kept when it is live.
    [[gnu::noinline]] bool IsLiveOnNewRunPage(const Object* object);
    // ObjectRefPair's second member once the first took the quick way: null
    // or near the top of the walk without a call, else TakeSecond.
    inline void TakeQuickSecond(Object** second, bool retainSecond);
    // The pair a quiet lister's pair reader answered for the object whose
    // fields are gathered, taken as its lister's ObjectRefPair would take it
    // when the first takes the quick way (or both are null); else false
    // with nothing taken, and the lister is called.
    inline bool TakeReadPair(ReferencePair pair);
    // ObjectRefPair's second member, inside an object's fields, once the first
    // was taken: Gather's.
    [[gnu::noinline]] int32_t TakeSecond(Object** second, bool retainSecond);
    // A member of a run (ObjectRefRun), live, whose type is not a kept
    // quiet one: GatherChecked's tests of its class id and record (the
    // record last found a kind of Fileable kept in *fileableRecord), then
    // met and, unless listed or on the walk, gathered and held unless
    // quiet, with room for both in the stacks. False, nothing taken, for a
    // member the run stops at.
    [[gnu::noinline]] bool TakeRunMemberInFull(Object* object, const MetaClass** fileableRecord);
    // ObjectRef for a reference not taken by its shortcut: checked in full.
    void GatherChecked(Object** member, bool retain);
    // GatherChecked inside an object's fields for a member that is not
    // null: answers false when the member was refused (and cleared).
    inline bool Gather(Object** member, bool retain);
    // A member that is not a live persistent object: cleared (an owned one
    // to a live object released), and the write ends with error 60.
    [[gnu::noinline]] void Refuse(Object** member, bool retain);
    // Whether object is one of the objects on top of the walk while no
    // object has died since the walk began (ObjectRef's shortcut).
    bool NearWalk(const Object* object) const {
        return (object == nearTop_[0].object || object == nearTop_[-1].object || object == nearTop_[-2].object) &&
               *deaths_ == deathsBeforeWalk_;
    }
    // ObjectRef's shortcut: a reference back to an object near the top of
    // the walk is counted and noted. Out of line, as GatherChecked, so that
    // ObjectRef itself stays a few tests and a jump (most of the references
    // it is given are null or take the shortcut).
    [[gnu::noinline]] void NoteNear(Object* object);
    // Drops the gathered references from from on, giving up their holds
    // first to last: when any of them is held, every one is held first
    // (the release of one may end another), as they all were before holds
    // were taken lazily.
    void ReleaseGathered(Gathered* from) {
        if (from < held_) [[unlikely]]
            ReleaseHeld(from);
        references_.TruncateTo(from);
    }
    [[gnu::noinline]] void ReleaseHeld(Gathered* from);
    // Holds every gathered reference not held yet, in the order they were
    // gathered: called before anything that may release an object, count
    // references or run code of another class (WriteSubstitute's call, a
    // field walk or a lister that is not quiet, a refused member's release,
    // a nested walk, the release of a hold).
    void HoldGathered() {
        if (held_ != references_.end()) [[unlikely]]
            HoldUnheld();
    }
    [[gnu::noinline]] void HoldUnheld();
    // After a reference was pushed on the gathered stack: it is held now
    // (with everything under it) unless it may go without a hold until
    // then: while a quiet lister runs (holdAtOnce_ off), an object some
    // other holder keeps alive, of a class that counts its references as
    // Object does (so that Retain and Release at the walk's times change
    // nothing anybody sees but its count). Those classes are few (a
    // drawing's paths and property lists): the last two found are kept.
    void HoldUnlessQuiet(const Object* object, const MetaClass* record) {
        // While holdAtOnce_ is set no type is kept (HoldingAtOnce), so
        // that the test of the kept types answers for it too.
        if (object->GetRefCount() != 0) {
            const std::type_info* const type = &typeid(*object);
            if (type == likeObject_[0].type || type == likeObject_[1].type || NoteCountsLikeObject(type, record))
                [[likely]]
                return;
        }
        HoldGathered();
    }
    // The kept type (see likeObject_) that type is, else null. An object of
    // it is of a class in the table whose record (the one kept) is a kind of
    // Fileable, and counts its references as Object does: GatherChecked's
    // tests of its class id and record, and HoldUnlessQuiet's of its type,
    // answer for it without its virtual calls.
    const QuietType* KeptQuietType(const std::type_info* type) const {
        if (type == likeObject_[0].type)
            return &likeObject_[0];
        if (type == likeObject_[1].type)
            return &likeObject_[1];
        return nullptr;
    }
    // Sets holdAtOnce_ for a field walk, the kept types set aside, and
    // puts both back as they were.
    class HoldingAtOnce {
    public:
        explicit HoldingAtOnce(NoteableReferenceWrapper& c)
            : collector_(c), was_(c.holdAtOnce_), kept_{c.likeObject_[0], c.likeObject_[1]} {
            c.holdAtOnce_ = true;
            c.likeObject_[0] = c.likeObject_[1] = QuietType{};
        }
        ~HoldingAtOnce() {
            collector_.holdAtOnce_ = was_;
            collector_.likeObject_[0] = kept_[0];
            collector_.likeObject_[1] = kept_[1];
        }
        HoldingAtOnce(const HoldingAtOnce&) = delete;
        HoldingAtOnce& operator=(const HoldingAtOnce&) = delete;

    private:
        NoteableReferenceWrapper& collector_;
        bool was_;
        QuietType kept_[2];
    };
    // Whether the type counts like Object (CountsLikeObject), kept when it
    // does.
    [[gnu::noinline]] bool NoteCountsLikeObject(const std::type_info* type, const MetaClass* record);
    // references_.Push, and room for n more, where the stack grows with the
    // walk's positions in it (GrowReferences).
    // The entry comes with no hold: the caller holds it or lets it go
    // without one (HoldUnlessQuiet).
    void PushGathered(const Gathered& entry) {
        if (references_.Room() == 0) [[unlikely]]
            GrowReferences(1);
        references_.PushInRoom(entry);
    }
    void MakeRoomForGathered(size_t n) {
        if (references_.Room() < n)
            GrowReferences(n);
    }
    // Room for n more gathered references: the stack grows, and the
    // positions the walk keeps in it (the frames of the walk, which only an
    // object's fields make it grow, so up to nearTop_, and the entering
    // object's first, enteredBegin_) move with it.
    [[gnu::noinline]] void GrowReferences(size_t n);
    // Lists the object (its walk is over) with its record, record writer
    // and met references. Defined inline in FilerWrite.cpp, its only
    // caller.
    inline void Append(Fileable* object, const MetaClass* record, RecordWriter writer, uint32_t metBegin,
                       uint32_t metEnd);

    std::vector<ListedObject> listed_;
    // The references gathered by the objects on the walk, each frame's above
    // its parent's (held until walked), so that the walk allocates nothing
    // per object.
    Stack<Gathered> references_;
    // The gathered references under held_ are held, those from it on are
    // not: a reference is held from the first thing that may release it,
    // which holds everything gathered before it too, so that the holds are
    // taken in the order the references were gathered and the stack's
    // cuts, last in first out, keep the line between the two. A walk of
    // quiet listers whose substitute queries take the quick answer (a
    // drawing's paths and property lists) takes no holds at all.
    Gathered* held_ = nullptr;
    // Set while a field walk that is not a quiet lister's runs: every
    // reference it gathers is held at once.
    bool holdAtOnce_ = false;
    // The last two dynamic types found to count like Object
    // (NoteCountsLikeObject), none while holdAtOnce_ is set, each with the
    // record its objects answer: such a type is exactly a class registered
    // with a quiet lister, whose class id and record come from
    // IW_OBJECT_CLASS in its own body (RegisterQuietReferenceLister checks
    // it), so every object of the type answers the same ones.
    QuietType likeObject_[2];
    size_t referenceCount_ = 0;
    Stack<Object*> met_;
    // The frames of the walk under way, and where the object whose fields
    // are gathered has its first gathered reference.
    std::vector<Frame>* walk_ = nullptr;
    Gathered* enteredBegin_ = nullptr;
    // The top frame of the walk while an object's fields are gathered; the
    // objects of it and the two frames below it are what a field refers
    // back to most often (an element's parent, with its member list between
    // them). The walk stands on kNearWalk frames of no object, so that the
    // three are there to read on a walk of any depth.
    static constexpr size_t kNearWalk = 3;
    const Frame* nearTop_ = nullptr;
    uint64_t deathsBeforeWalk_ = 0;
    // The runtime's death count itself, read where a shortcut holds only
    // while no object has died since the walk began.
    const uint64_t* deaths_ = nullptr;
    // The runtime, its registry's page last found by a lookup of the walk
    // and the record last found a kind of Fileable (a record's kinds never
    // change).
    const Runtime* runtime_ = nullptr;
    LiveObjectSet::RunPage livePage_;
    const MetaClass* fileableRecord_ = nullptr;
    // The answers ListerAndWriterFor keeps, the latest first. The tables
    // they come from are filled before main and switched on and off by
    // tests between writes, never during one.
    struct ListerMemo {
        const MetaClass* record = nullptr;
        const std::type_info* type = nullptr;
        // The class's lister: a quiet one (ReferenceListing.h) in the
        // first, any other in the second.
        ReferenceLister quietLister = nullptr;
        ReferenceLister otherLister = nullptr;
        RecordWriter writer = nullptr;
        // The quiet lister's pair reader, null for none.
        ReferencePairReader pairReader = nullptr;
        // The record's row of the class table (ClassTableRow), for the
        // quick substitute answer.
        size_t row = SIZE_MAX;
    };
    ListerMemo listerMemo_[2];
    bool gathering_ = false;
    bool linksCleared_ = false;
    // For ChainsBoundedBy: the references met that the walk did not take as
    // the reference to a child it walked or to an object near the top of
    // the walk (an ancestor), the most frames the walk stood on, and whether
    // a walk of its own ran beside it.
    size_t nonTreeReferences_ = 0;
    size_t walkFrames_ = 0;
    bool walkedApart_ = false;
};

}  // namespace iw
