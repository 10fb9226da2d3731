// Writing a native container: the collecting pass over the objects that the
// root reaches, the class table and the records.
#include "Core/Object/Filer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>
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
#include "Core/Object/ReferenceListing.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace {

constexpr uint32_t kEndMark = 0xFFFFFFFFu;

// Whether the object listed at index is still the one listed there. Once
// listed, an object is kept alive by the document alone until its record is
// written, so a side effect in between (a field walk, a substitute query, a
// stream's write) may end it; its address may then be free or another
// object's. The registry tells whether something lives there, and only a
// persistent object numbered as the listing numbered it is the same one (an
// object made since has no number, or a number of its own).
bool ListedObjectSurvives(const Fileable* object, size_t index) {
    if (!Runtime::Get().IsLiveObject(object))
        return false;
    const MetaClass* record = object->GetMetaClass();
    return record && record->IsKindOf(classid::kFileable) &&
           static_cast<size_t>(object->GetFileIndex()) == index + 1;
}

// How many gathered references ahead the collecting walk fetches what they
// refer to (the records pass's distance is Filer::kRecordFetchAhead).
constexpr size_t kWalkFetchAhead = 4;
// How many members ahead a run of a list's members asks for the registry's
// key slot of a member's page, and for its bitmap word: a member costs a
// few nanoseconds, a miss a hundred, and the bitmap is asked for once its
// slot is in.
constexpr int32_t kRunProbeAhead = 128;
constexpr int32_t kRunBitsAhead = 48;

// The bytes per object of the last plain container written, in sixteenths
// of a byte. A plain write takes that much room per object in its stream
// before it starts, and an eighth more, so that the stream's block does not
// grow (and copy what it holds) step by step: documents are saved again and
// again at about the size they had, and one that has grown a little since
// still fits.
std::atomic<uint64_t> gPlainSixteenthsPerObject{0};

// Asks for the first three cache lines of an object ahead of its use: the
// fields a record or a lister reads (an element's references, flags and
// element array) lie in them.
inline void FetchObjectAhead(const void* object) {
    const char* at = static_cast<const char*>(object);
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
    __builtin_prefetch(at + 128);
}

}  // namespace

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
            filer.writeListData_ = nullptr;
            filer.writeListSize_ = 0;
            filer.writeDeaths_ = &filer.deathsBeforeWalk_;
            filer.nextMetReference_ = filer.endMetReferences_ = nullptr;
            filer.currentRecord_ = -1;
            filer.ReleaseRecordHolds();
            filer.edges_.clear();
            filer.writeEdgeStarts_.clear();
            filer.implicitEdges_ = false;
            filer.implicitRecords_.clear();
            filer.writeMet_ = nullptr;
        }
    } restore{*this, std::exchange(fieldStream_, &collector)};
    objectCount_ = 0;
    edges_.clear();
    collector.Collect(root);
    writeListData_ = collector.Listed().data();
    writeListSize_ = static_cast<uint32_t>(collector.Listed().size());
    writeDeaths_ = &Runtime::Get().ObjectDeathCount();
    // The reader refuses a container of fewer objects: nothing is written.
    if (objectCount_ < kMinContainerObjects)
        Raise(err::kWriteFailed);

    // Kept before the stream grows, so that the memory stream's block is
    // not hemmed in by these vectors' growth: the edges (no more than the
    // references the collecting pass met) and where each record's edges
    // begin; the class ids, two bytes a listed object, which the records
    // pass stores for the table. None is cleared first: the records pass
    // writes every entry that is read.
    writeEdgeCount_ = 0;
    try {
        edges_.resize(collector.ReferenceCount());
        writeEdgeStarts_.reserve(collector.Listed().size() + 1);
    } catch (const std::bad_alloc&) {
        // They grow as they are filled instead.
    }
    UnsetVector<uint16_t> classIds(collector.Listed().size());
    const int32_t start = stream->GetPosition();
    bufferPosition_ = bufferFill_ = 0;
    Filter* filter = GetCompressFilter();
    const bool filtered = filter && !filterName_.empty();
    // A plain container's header and records go straight into the stream
    // when it lends room.
    if (!filtered) {
        if (const uint64_t perObject = gPlainSixteenthsPerObject.load(std::memory_order_relaxed); perObject > 0) {
            const uint64_t room = perObject * static_cast<uint64_t>(objectCount_) / 16;
            stream->ReserveWrite(static_cast<int32_t>(std::min<uint64_t>(room + room / 8, INT32_MAX)));
        }
        BeginWriteArea();
    }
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
    int32_t highestId = WriteRecords(collector, classIds.data());
    // Nor does it take reference chains deeper than its limit; the header
    // stays unwritten, so what was written is no container. Where every
    // edge recorded is a reference the collecting walk met (the quick writes
    // lasted; a substitute's edge goes to the object the walk entered in the
    // place of the one met) the walk's tree may bound the chains already,
    // and then the check's own walk is spared.
    // The edges left implicit are made only for the check's walk.
    chainBound_ = quickWritesLasted_ ? collector.ChainBound() : UINT64_MAX;
    if (chainBound_ > static_cast<uint64_t>(kMaxReferenceDepth) || depthCheckObserver_) {
        if (implicitEdges_) {
            MakeImplicitEdges(collector.Listed().size());
            edges_.resize(writeEdgeCount_);
        }
        if (depthCheckObserver_)
            depthCheckObserver_(writeEdgeStarts_, edges_);
        if (!ReferenceDepthWithinLimit())
            Raise(err::kWriteFailed);
    }
    implicitEdges_ = false;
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
    WriteClassTable(classIds, highestId);
    collector.NoteLinksCleared();
    WriteLong(static_cast<int32_t>(kEndMark));
    EndWriteArea();
    if (!filtered)
        gPlainSixteenthsPerObject.store(
            static_cast<uint64_t>(int64_t{stream->GetPosition()} - start) * 16 / static_cast<uint64_t>(objectCount_),
            std::memory_order_relaxed);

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

int32_t Filer::WriteRecords(NoteableReferenceWrapper& collector, uint16_t* const classIds) {
    std::vector<ListedObject>& objects = collector.Listed();
    Object* const* met = collector.MetReferences().data();
    deathsBeforeWalk_ = collector.DeathsBeforeWalk();
    // The quick ways of the reference writes take an edge's room for each
    // met reference without a test: they are on when edges_ holds room for
    // all of them (each listed object's met references are its own, so
    // they are written once at most), as Write sized it.
    quickDeaths_ =
        edges_.size() - writeEdgeCount_ >= collector.MetReferences().size() ? deathsBeforeWalk_ : kNoQuickWrites;
    // Where the collecting walk's tree bounds the chains of the met
    // references within the reader's limit, the depth check's walk is
    // spared as long as every edge is a met reference (Write): the records
    // that the run writers' quick ways write, whose edges are exactly their
    // met references, then record none, and their edges are made from the
    // listing only if the check is run after all (MakeImplicitEdges). That
    // takes the listing's objects to be distinct, as they are when none has
    // died since the walk began, and room for the runs of such records and
    // for the listing's slots sorted by object, taken now (only address
    // space until it is used), so that making them takes no memory.
    implicitEdges_ = false;
    implicitRecords_.clear();
    writeMet_ = met;
    if (quickDeaths_ != kNoQuickWrites && *writeDeaths_ == deathsBeforeWalk_ &&
        collector.ChainBound() <= static_cast<uint64_t>(kMaxReferenceDepth)) {
        try {
            implicitRecords_.reserve(objects.size() / 2 + 1);
            slotsByObject_.reserve(objects.size());
            implicitEdges_ = true;
        } catch (const std::bad_alloc&) {
            // Every edge is recorded instead.
        }
    }
    struct QuickWritesOff {
        Filer& filer;
        ~QuickWritesOff() { filer.TurnQuickWritesOff(); }
    } quickWritesOff{*this};
    int32_t highestId = 0;
    currentRecord_ = -1;
    // Objects of a few classes come in runs, often alternating (an element
    // and its property list): a class is marked once per run of the last
    // two classes marked, and a record writer's class is asked once per
    // such run too whether the pass writes an element count before its
    // records: when it has elements and its writer does not write the count
    // itself (the answers, as the class and the table of writers, are one
    // for the whole write).
    struct Marked {
        const MetaClass* record;
        bool countsElems;
    };
    Marked marked[2] = {{nullptr, false}, {nullptr, false}};
    const auto mark = [&marked](const MetaClass* record) {
        record->SetInUse(true);
        marked[1] = marked[0];
        marked[0] = Marked{record, record->HasElems() &&
                                       !RecordWriterWritesElemCount(GetRecordWriter(record->classId))};
        return marked[0].countsElems;
    };
    // An element array's count comes before the record; the reader takes
    // no more than 16 bits of it.
    const auto writeElemCount = [this](Fileable& object) {
        const int32_t n = object.GetElemCount();
        if (n > 0xFFFF)
            Raise(err::kWriteFailed);
        WriteShort(static_cast<int16_t>(n));
    };
    const size_t count = objects.size();
    ListedObject* const listed = objects.data();
    // A listed object that died before its record would be read from freed
    // memory: once anything has died since the walk began, each record's
    // object is asked for before it is read, and the write stops at the
    // first one gone (what was written is no container: its header is
    // never written).
    const uint64_t& deaths = *writeDeaths_;
    const uint64_t deathsBefore = deathsBeforeWalk_;
    const auto checkListed = [&](size_t i) __attribute__((always_inline)) {
        if (deaths != deathsBefore) [[unlikely]]
            CheckListedSurvives(i);
    };
    // Where each record's edges begin, for the depth check: the edges arrive
    // grouped by their record, in record order.
    writeEdgeStarts_.resize(count + 1);
    uint32_t* const edgeStarts = writeEdgeStarts_.data();
    const auto writeRecordAt = [&](size_t i) __attribute__((always_inline)) {
        checkListed(i);
        edgeStarts[i] = static_cast<uint32_t>(writeEdgeCount_);
        ListedObject& entry = listed[i];
        Fileable* object = entry.object;
        currentRecord_ = static_cast<int32_t>(i);
        if (const RecordWriter writeRecord = entry.writer) {
            // A class that writes its record alone stores the walk's very
            // bytes without a virtual transfer a field; its record and class
            // id are the ones the walk listed it with (such a class answers
            // one record for the whole write, and a writer only stores bytes
            // and references). Its id is left out of the highest here: its
            // record is marked in use (before its record, which changes no
            // mark), and Write takes the highest id from every record in use.
            const MetaClass* record = entry.record;
            classIds[i] = static_cast<uint16_t>(record->classId);
            const bool countsElems = record == marked[0].record   ? marked[0].countsElems
                                     : record == marked[1].record ? marked[1].countsElems
                                                                  : mark(record);
            if (countsElems)
                writeElemCount(*object);
            nextMetReference_ = met + entry.metBegin;
            endMetReferences_ = met + entry.metEnd;
            writeRecord(*object, *this, *fieldStream_);
        } else {
            // The field walk: the object is asked for its class id and
            // record now, as the walk of the collecting pass may have changed
            // what it answers.
            const int32_t classId = object->GetClassId();
            classIds[i] = static_cast<uint16_t>(classId);
            highestId = std::max(highestId, classId & 0xFFFF);
            const MetaClass* record = object->GetMetaClass();
            if (record && record->HasElems())
                writeElemCount(*object);
            nextMetReference_ = met + entry.metBegin;
            endMetReferences_ = met + entry.metEnd;
            object->WriteTo(*fieldStream_);
            // The class's record once more: a field walk may not change it,
            // but the mark goes to the record the object answers after its
            // write.
            record = object->GetMetaClass();
            if (record && record != marked[0].record && record != marked[1].record)
                mark(record);
        }
        // The object's last visit: its filer link is cleared here instead
        // of in a pass of its own. References to it that follow find it by
        // its file index.
        object->SetFilerLink(nullptr);
    };
    // The objects a few records ahead are fetched as the records are
    // written; the last few records have none to fetch, and are written in
    // a loop of their own so that the others need no test for it.
    const size_t fetching = count > kRecordFetchAhead ? count - kRecordFetchAhead : 0;
    size_t i = 0;
    while (i < fetching) {
        FetchObjectAhead(listed[i + kRecordFetchAhead].object);
        writeRecordAt(i++);
        // Then the run of objects that follows of the two classes marked
        // last, when both have writers that leave the pass no element count
        // to write (a drawing's paths and their property lists): each such
        // record is the writer's call alone, in a loop that keeps less to
        // carry across the call. The marks and the answers stay as they are
        // through the run.
        if (marked[0].countsElems || marked[1].countsElems)
            continue;
        const MetaClass* const first = marked[0].record;
        const MetaClass* const second = marked[1].record;
        // A pair of writers with a run writer of their own (a path's and
        // its property list's) has the run written by it, the writers
        // called directly; the loop below goes on where it stops.
        if (i < fetching)
            if (const RecordRunWriter run = GetRecordRunWriter(listed[i].writer))
                i = run(*this, RecordRun{listed, classIds, edgeStarts, met, first, second, fetching, deathsBefore},
                        i);
        for (; i < fetching; ++i) {
            ListedObject& entry = listed[i];
            const RecordWriter writeRecord = entry.writer;
            if (!writeRecord || (entry.record != first && entry.record != second))
                break;
            BeginRunRecord(listed, classIds, edgeStarts, met, i, deaths != deathsBefore);
            Fileable* const object = entry.object;
            writeRecord(*object, *this, *fieldStream_);
            object->SetFilerLink(nullptr);
        }
    }
    for (; i < count; ++i)
        writeRecordAt(i);
    nextMetReference_ = endMetReferences_ = nullptr;
    currentRecord_ = -1;
    quickWritesLasted_ = quickDeaths_ != kNoQuickWrites;
    writeEdgeStarts_[count] = static_cast<uint32_t>(writeEdgeCount_);
    edges_.resize(writeEdgeCount_);
    return highestId;
}

void Filer::CheckListedSurvives(size_t index) const {
    if (!ListedObjectSurvives(writeListData_[index].object, index))
        Raise(err::kWriteFailed);
}

void Filer::WriteClassTable(std::span<const uint16_t> classIds, int32_t highestId) {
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
    WriteLong(static_cast<int32_t>(classIds.size()));
    // The class id of each object, as the records pass stored it: the ids
    // that leave room to spare are stored in runs, as WriteShort stores
    // each; the one that would fill the buffer goes through WriteShort, so
    // the flushes fall where they always do.
    const uint16_t* id = classIds.data();
    const uint16_t* const end = id + classIds.size();
    while (id != end) {
        const auto run = std::min(end - id, static_cast<ptrdiff_t>((kFilerBufferBytes - bufferFill_ - 1) / 2));
        uint8_t* out = writeArea_ + bufferFill_;
        for (ptrdiff_t k = 0; k < run; ++k)
            StoreBE16(out + 2 * k, id[k]);
        bufferFill_ += static_cast<int32_t>(2 * run);
        id += run;
        if (id != end)
            WriteShort(static_cast<int16_t>(*id++));
    }
    if (version_ >= 4)
        writeText(filterName_);
}

// --- The collecting pass

NoteableReferenceWrapper::NoteableReferenceWrapper(Filer& filer)
    : NoteableCollectingStream(filer),
      deathsBeforeWalk_(Runtime::Get().ObjectDeaths()),
      deaths_(&Runtime::Get().ObjectDeathCount()),
      runtime_(&Runtime::Get()) {
    // ObjectRef, ObjectRefPair and ObjectRefRun pass null members by.
    ignoresNullReferences_ = true;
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
        met_.Reserve(2 * live);
    } catch (const std::bad_alloc&) {
        // They grow as they are filled instead.
    }
}

uint64_t NoteableReferenceWrapper::ChainBound() const {
    // The walk is a depth-first tree over the listed objects, no deeper than
    // the most frames it stood on: an object entered with n frames above the
    // first ones lies at depth n. A reference the walk took to a child it
    // entered and walked goes one level down that tree; one to an object
    // near the top of the walk goes up, to an ancestor. A chain of distinct
    // records over such references alone is a run of steps down, a step up
    // to an ancestor not in the chain, another run down, and so on. Every
    // ancestor of a run's last record is an ancestor of its first or lies on
    // the run, so each run starts above the run before it: with a tree of
    // height h there are at most h + 1 runs, the one starting at depth d at
    // most h - d + 1 records long, and the chain is at most
    // (h + 1)(h + 2) / 2 records long. Every other reference the walk met
    // joins two such chains at most once, so with n of them no chain of
    // distinct records is longer than (n + 1) times that. A record's depth
    // in the reference-depth check is the length of such a chain from it.
    if (walkedApart_)
        return UINT64_MAX;
    const uint64_t h = walkFrames_;
    const uint64_t n = nonTreeReferences_;
    if (h >= (uint64_t{1} << 20) || n >= (uint64_t{1} << 20))
        return UINT64_MAX;
    return (n + 1) * ((h + 1) * (h + 2) / 2);
}

NoteableReferenceWrapper::~NoteableReferenceWrapper() {
    if (!linksCleared_) {
        // A listed object may have died since (the write stops for it):
        // only the survivors are touched.
        const bool anyDied = *deaths_ != deathsBeforeWalk_;
        for (size_t i = 0; i < listed_.size(); ++i)
            if (!anyDied || ListedObjectSurvives(listed_[i].object, i))
                listed_[i].object->SetFilerLink(nullptr);
    }
    // The substitutes' release may end objects gathered without a hold
    // (the stack is empty unless a walk was left unfinished).
    HoldGathered();
    filer_.ClearSubstitutes();
    ReleaseGathered(references_.begin());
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

// IsValidObject's answer (live in the registry, of a class in the table),
// inline: the collecting pass asks it for most references it meets.
inline bool IsValidForWrite(const Object* object) {
    return object && Runtime::Get().IsLiveObject(object) &&
           static_cast<uint32_t>(object->GetClassId()) < static_cast<uint32_t>(kClassTableSize);
}

// A live persistent object of a class with a record, else null.
Fileable* AsWritable(Object* object) {
    return IsValidForWrite(object) ? LiveAsWritable(object) : nullptr;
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
    if (gathering_ && NearWalk(object)) {
        NoteNear(object);
        return;
    }
    GatherChecked(member, retain);
}

void NoteableReferenceWrapper::NoteNear(Object* object) {
    ++referenceCount_;
    met_.Push(object);
}

template <class T>
std::unique_ptr<T[]> NoteableReferenceWrapper::Stack<T>::Grow(size_t n) {
    static_assert(std::is_trivially_copyable_v<T>);
    const size_t count = size();
    const size_t room = std::max({count + n, 2 * static_cast<size_t>(limit_ - begin_), size_t{64}});
    std::unique_ptr<T[]> grown = std::make_unique_for_overwrite<T[]>(room);
    if (count > 0)
        std::memcpy(grown.get(), begin_, count * sizeof(T));
    std::swap(storage_, grown);
    begin_ = storage_.get();
    end_ = begin_ + count;
    limit_ = begin_ + room;
    return grown;
}

void NoteableReferenceWrapper::GrowReferences(size_t n) {
    Gathered* const before = references_.begin();
    // Kept until the positions into it have moved.
    const std::unique_ptr<Gathered[]> left = references_.Grow(n);
    Gathered* const after = references_.begin();
    const auto moved = [before, after](Gathered* at) { return after + (at - before); };
    if (walk_) {
        const auto top = static_cast<size_t>(nearTop_ - walk_->data());
        for (size_t i = 0; i <= top; ++i) {
            Frame& frame = (*walk_)[i];
            if (frame.object) {
                frame.begin = moved(frame.begin);
                frame.next = moved(frame.next);
                frame.end = moved(frame.end);
            }
        }
    }
    // Only an object's fields make the stack grow: its first gathered
    // reference is there, which is the stack's end (before its first room,
    // no position) when it began.
    enteredBegin_ = moved(enteredBegin_);
    held_ = moved(held_);
}

void NoteableReferenceWrapper::GatherChecked(Object** member, bool retain) {
    if (gathering_) {
        if (*member)
            Gather(member, retain);
        else
            Refuse(member, retain);
        return;
    }
    Object* object = *member;
    Fileable* writable = IsValidForWrite(object) ? LiveAsWritable(object) : nullptr;
    if (!writable) {
        Refuse(member, retain);
        return;
    }
    ++referenceCount_;
    Collect(object);
}

void NoteableReferenceWrapper::Refuse(Object** member, bool retain) {
    // Not something a document can hold: the member is cleared (an owned
    // reference to a live object released), the write goes on and ends with
    // error 60.
    Object* object = *member;
    *member = nullptr;
    if (retain && IsValidObject(object)) {
        // Its release may end objects gathered without a hold.
        HoldGathered();
        object->Release();
    }
    filer_.SetErrorFlag();
}

[[gnu::always_inline]] inline bool NoteableReferenceWrapper::Gather(Object** member, bool retain) {
    Object* object = *member;
    // IsValidForWrite, then LiveAsWritable, with the registry's page and the
    // record found a kind of Fileable kept from the reference before: an
    // element's property lists lie on the pages of the lists before it, and
    // most references are to objects of the classes of the references
    // before. An object of a kept quiet type answers its class id and record
    // by its type: they are the kept ones, without the two calls.
    if (!runtime_->IsLiveObjectInRun(object, &livePage_)) [[unlikely]] {
        Refuse(member, retain);
        return false;
    }
    const QuietType* const kept = KeptQuietType(&typeid(*object));
    const MetaClass* record;
    if (kept) [[likely]] {
        record = kept->record;
    } else {
        if (static_cast<uint32_t>(object->GetClassId()) >= static_cast<uint32_t>(kClassTableSize)) [[unlikely]] {
            Refuse(member, retain);
            return false;
        }
        record = object->GetMetaClass();
        if (record != fileableRecord_) {
            if (!record || !record->IsKindOf(classid::kFileable)) [[unlikely]] {
                Refuse(member, retain);
                return false;
            }
            fileableRecord_ = record;
        }
    }
    auto* writable = static_cast<Fileable*>(object);
    ++referenceCount_;
    met_.Push(writable);
    // An object already listed or on the walk (its filer link is itself)
    // stays so until the walk ends, and Enter stops at it: it need not be
    // gathered (most references are such, an element's to its parent among
    // them).
    const Fileable* link = writable->GetFilerLink();
    if (link && link != FilerLinkSubstituted()) {
        // Listed already or on the walk: not a reference to a child, and
        // one to an ancestor only when near the top of the walk.
        if (!gathering_ || !NearWalk(writable))
            ++nonTreeReferences_;
        return true;
    }
    // Inside an object's FileFields: its references are walked after it,
    // each with its record (a class never changes, and the object is held
    // from when anything could release it until it is walked).
    PushGathered(Gathered{object, record});
    if (kept) {
        // HoldUnlessQuiet with its type known to be kept.
        if (object->GetRefCount() == 0) [[unlikely]]
            HoldGathered();
    } else {
        HoldUnlessQuiet(object, record);
    }
    return true;
}

void NoteableReferenceWrapper::ReleaseHeld(Gathered* from) {
    HoldGathered();
    for (Gathered* entry = from; entry != references_.end(); ++entry)
        entry->object->Release();
    held_ = from;
}

void NoteableReferenceWrapper::HoldUnheld() {
    // Those not held yet count their references as Object does: Retain
    // runs nothing else.
    for (Gathered* entry = held_; entry != references_.end(); ++entry)
        entry->object->Retain();
    held_ = references_.end();
}

bool NoteableReferenceWrapper::NoteCountsLikeObject(const std::type_info* type, const MetaClass* record) {
    // While references are held at once the kept types are set aside, and
    // none is kept.
    if (holdAtOnce_ || !record || !CountsLikeObject(record->classId, *type))
        return false;
    likeObject_[1] = likeObject_[0];
    likeObject_[0] = QuietType{type, record};
    return true;
}

void NoteableReferenceWrapper::BeforeSideEffects() {
    HoldGathered();
}

bool NoteableReferenceWrapper::IsLiveOnNewRunPage(const Object* object) {
    return runtime_->IsLiveObjectInRun(object, &livePage_);
}

[[gnu::always_inline]] inline bool NoteableReferenceWrapper::TakeQuickFirst(Object* a) {
    // Gather's steps for an object of a kept type that needs no hold, with
    // room for it and a second member in both stacks.
    if (!runtime_->IsLiveObjectOnRunPage(a, livePage_) && !IsLiveOnNewRunPage(a)) [[unlikely]]
        return false;
    const QuietType* const kept = KeptQuietType(&typeid(*a));
    if (!kept || a->GetRefCount() == 0 || !met_.HasRoomFor(2) || references_.Room() == 0) [[unlikely]]
        return false;
    auto* writable = static_cast<Fileable*>(a);
    ++referenceCount_;
    met_.PushInRoom(writable);
    const Fileable* link = writable->GetFilerLink();
    if (!link || link == FilerLinkSubstituted())
        references_.PushInRoom(Gathered{a, kept->record});
    else if (!NearWalk(a))
        ++nonTreeReferences_;
    return true;
}

[[gnu::always_inline]] inline void NoteableReferenceWrapper::TakeQuickSecond(Object** second, bool retainSecond) {
    Object* const b = *second;
    if (!b)
        return;
    if (NearWalk(b)) [[likely]] {
        // The room was made for it with the first.
        ++referenceCount_;
        met_.PushInRoom(b);
        return;
    }
    TakeSecond(second, retainSecond);
}

int32_t NoteableReferenceWrapper::ObjectRefPair(Object** first, bool retainFirst, Object** second,
                                                bool retainSecond) {
    // The common pair, taken here as TakePairInFull takes it but without a
    // call, so without registers to save: inside an object's fields, a
    // first member on the registry's page kept from the reference before
    // (an element's property list lies on the page of the lists before
    // it), of a kept quiet type, some other holder keeping it alive, with
    // room for both in the stacks, and a second that is null or near the
    // top of the walk (its parent). Any other pair goes to TakePairInFull
    // before anything is taken, or, with the first taken, its second to
    // TakeSecond.
    Object* const a = *first;
    if (!gathering_ || !a || !TakeQuickFirst(a)) [[unlikely]] {
        // Two null references take nothing.
        if (!a && !*second)
            return 2;
        return TakePairInFull(first, retainFirst, second, retainSecond);
    }
    TakeQuickSecond(second, retainSecond);
    return 2;
}

[[gnu::always_inline]] inline bool NoteableReferenceWrapper::TakeReadPair(ReferencePair pair) {
    // The lister would hand the pair to ObjectRefPair (its second not
    // owned), or nothing when both are null: taken as ObjectRefPair takes
    // it where that needs no call for the first, else left to the lister
    // with nothing taken. ListsMoreThanPair() is no aligned address, so the
    // registry's page refuses it as any object not on it.
    Object* const a = pair.first;
    if (!a)
        return !pair.second;
    if (!TakeQuickFirst(a)) [[unlikely]]
        return false;
    // The lister's copy of its second, which Gather may clear.
    Object* b = pair.second;
    TakeQuickSecond(&b, false);
    return true;
}

int32_t NoteableReferenceWrapper::TakeSecond(Object** second, bool retainSecond) {
    Gather(second, retainSecond);
    return 2;
}

int32_t NoteableReferenceWrapper::TakePairInFull(Object** first, bool retainFirst, Object** second,
                                                 bool retainSecond) {
    if (!gathering_) [[unlikely]] {
        ObjectRef(first, retainFirst);
        return 1;
    }
    // The first goes without ObjectRef's shortcut for the objects near the
    // top of the walk: such an object comes out of Gather's tests the same
    // (counted, met, not gathered), and an element's property list never
    // is one.
    if (*first && !Gather(first, retainFirst))
        return 1;
    Object* const object = *second;
    if (!object)
        return 2;
    if (NearWalk(object)) {
        ++referenceCount_;
        met_.Push(object);
        return 2;
    }
    Gather(second, retainSecond);
    return 2;
}

int32_t NoteableReferenceWrapper::ObjectRefRun(Object** members, int32_t n, bool retain) {
    if (n <= 0)
        return 0;
    if (!gathering_) {
        // Outside an object's fields a reference starts a walk of its own,
        // which may change anything: one at a time.
        ObjectRef(members, retain);
        return 1;
    }
    // Every member takes GatherChecked's way, ObjectRef's shortcut for the
    // objects near the top of the walk included: such an object is live,
    // persistent and on the walk, so it is counted, met and not gathered
    // there too, and a list's members are seldom such objects (their test
    // would cost every member more than it saves).
    const Runtime& runtime = *runtime_;
    const auto count = static_cast<size_t>(n);
    // Room for the whole run, grown as Push grows it (at least doubled), so
    // that runs handed over one after another do not copy the stacks each.
    met_.MakeRoomFor(count);
    MakeRoomForGathered(count);
    // A run's members go without a hold as any gathered reference does
    // (HoldUnlessQuiet): a list's members are walked over many turns, and
    // held from the first of them that may release anything (a field walk,
    // a progress report of the substitute queries) on.
    const size_t metBefore = met_.size();
    // A run's members mostly lie on the pages of the ones before and are of
    // the class of the one before: the registry's page and the record last
    // found a kind of Fileable are kept across the run. Nothing is born or
    // dies while a member is taken here (the registry's run is steady), but
    // what a call may run: after one the kept page is checked.
    LiveObjectSet::RunPage livePage;
    const MetaClass* fileableRecord = nullptr;
    // The registry's entries for the members ahead, asked for before their
    // lookups: for a large list they lie outside the cache. A fetch never
    // faults, so any entry may be fetched (a null member's too: it asks for
    // no page's entry, or the first page's, and changes no answer); the
    // loop runs in three parts so that no member's turn tests where the
    // run ends: both fetches, the nearer one alone, none.
    uintptr_t probedPage = 0;
    uintptr_t fetchedPage = 0;
    static_assert(kRunBitsAhead < kRunProbeAhead);
    // The tops of the two stacks are kept here across the run (the stores
    // of the pushes may alias any member) and stored back before anything
    // that reads them; the room for the run is there.
    Object** met = met_.end();
    Gathered* gathered = references_.end();
    // The kept quiet type of the member last found of one (a run's members
    // are mostly of one class), with its record.
    const std::type_info* runType = nullptr;
    const MetaClass* runRecord = nullptr;
    // One member's turn: false where the run stops at it, nothing taken.
    const auto take = [&](Object* object) __attribute__((always_inline)) {
        if (!object)
            return true;
        // IsValidForWrite, then LiveAsWritable, as Gather takes them (an
        // object of a kept quiet type answers by its type).
        if (!runtime.IsLiveObjectInSteadyRun(object, &livePage))
            return false;
        const std::type_info* const type = &typeid(*object);
        if (type != runType) [[unlikely]] {
            const QuietType* const kept = KeptQuietType(type);
            if (!kept) {
                met_.SetTop(met);
                references_.SetTop(gathered);
                const bool taken = TakeRunMemberInFull(object, &fileableRecord);
                met = met_.end();
                gathered = references_.end();
                runtime.CheckLiveRunPage(&livePage);
                return taken;
            }
            runType = type;
            runRecord = kept->record;
        }
        auto* writable = static_cast<Fileable*>(object);
        *met++ = writable;
        const Fileable* link = writable->GetFilerLink();
        if (link && link != FilerLinkSubstituted()) {
            if (!NearWalk(writable))
                ++nonTreeReferences_;
            return true;
        }
        *gathered++ = Gathered{object, runRecord};
        // HoldUnlessQuiet with its type known to be kept.
        if (object->GetRefCount() == 0) [[unlikely]] {
            met_.SetTop(met);
            references_.SetTop(gathered);
            HoldGathered();
            runtime.CheckLiveRunPage(&livePage);
        }
        return true;
    };
    // The member the run stops at, else null.
    const auto takeAll = [&]() __attribute__((always_inline)) -> Object** {
        Object** at = members;
        for (Object** const end = members + std::max(n - kRunProbeAhead, 0); at != end; ++at) {
            runtime.FetchLiveProbeAhead(at[kRunProbeAhead], &probedPage);
            runtime.FetchLiveBitsAhead(at[kRunBitsAhead], &fetchedPage);
            if (!take(*at)) [[unlikely]]
                return at;
        }
        for (Object** const end = members + std::max(n - kRunBitsAhead, 0); at < end; ++at) {
            runtime.FetchLiveBitsAhead(at[kRunBitsAhead], &fetchedPage);
            if (!take(*at)) [[unlikely]]
                return at;
        }
        for (Object** const end = members + n; at < end; ++at)
            if (!take(*at)) [[unlikely]]
                return at;
        return nullptr;
    };
    Object** const stop = takeAll();
    met_.SetTop(met);
    references_.SetTop(gathered);
    // Each reference counted is met once.
    referenceCount_ += met_.size() - metBefore;
    if (!stop)
        return n;
    // Not something a document can hold: cleared (and released) as
    // GatherChecked clears it, which ends the run.
    GatherChecked(stop, retain);
    return static_cast<int32_t>(stop - members) + 1;
}

bool NoteableReferenceWrapper::TakeRunMemberInFull(Object* object, const MetaClass** fileableRecord) {
    if (static_cast<uint32_t>(object->GetClassId()) >= static_cast<uint32_t>(kClassTableSize))
        return false;
    const MetaClass* const record = object->GetMetaClass();
    if (record != *fileableRecord) {
        if (!record || !record->IsKindOf(classid::kFileable))
            return false;
        *fileableRecord = record;
    }
    auto* writable = static_cast<Fileable*>(object);
    met_.PushInRoom(writable);
    const Fileable* link = writable->GetFilerLink();
    if (link && link != FilerLinkSubstituted()) {
        if (!NearWalk(writable))
            ++nonTreeReferences_;
        return true;
    }
    references_.PushInRoom(Gathered{object, record});
    HoldUnlessQuiet(object, record);
    return true;
}

[[gnu::always_inline]] inline void NoteableReferenceWrapper::Append(Fileable* object, const MetaClass* record,
                                                                    RecordWriter writer, uint32_t metBegin,
                                                                    uint32_t metEnd) {
    // A listed object keeps the filer link it was walked with, itself: the
    // mark of an object listed or on the walk, which the records pass clears
    // as it writes the object's record.
    // The object listed last is kept alive by the document alone; once
    // anything has died since the walk began it is asked for before the
    // next is listed: the write stops for a listed object gone. On a stop
    // the object, neither listed nor on the walk, is unmarked.
    if (filer_.objectCount_ >= kMaxObjectNumber ||
        (*deaths_ != deathsBeforeWalk_ && !listed_.empty() &&
         !ListedObjectSurvives(listed_.back().object, listed_.size() - 1))) [[unlikely]] {
        object->SetFilerLink(nullptr);
        Raise(err::kWriteFailed);
    }
    // An object with a writer is of exactly the writer's class, whose
    // record's id it answers (the records pass stores it for the class
    // table); any other's id is asked as its record is written.
    listed_.push_back(ListedObject{object, record, writer, metBegin, metEnd});
    object->SetFileIndex(++filer_.objectCount_);
}

template <size_t kFirst>
[[gnu::always_inline]] inline const NoteableReferenceWrapper::ListerMemo&
NoteableReferenceWrapper::ListerAndWriterFor(const MetaClass* record, const Fileable& object) {
    // Kept by the type_info object the object answers: the tables' answer
    // depends only on the record's class id and the dynamic type, and
    // another type_info object of the same type only takes an entry of its
    // own.
    const std::type_info* type = &typeid(object);
    static_assert(kFirst < 2);
    if (const ListerMemo& memo = listerMemo_[kFirst]; memo.record == record && memo.type == type) [[likely]]
        return memo;
    if (const ListerMemo& memo = listerMemo_[1 - kFirst]; memo.record == record && memo.type == type) [[likely]]
        return memo;
    listerMemo_[1] = listerMemo_[0];
    const ReferenceLister found = GetReferenceListerFor(record->classId, object);
    const bool quiet = IsQuietReferenceLister(record->classId, found);
    listerMemo_[0] = ListerMemo{record, type, quiet ? found : nullptr, quiet ? nullptr : found,
                                GetRecordWriterFor(record->classId, object),
                                quiet ? GetReferencePairReader(record->classId) : nullptr, ClassTableRow(record)};
    return listerMemo_[0];
}

void NoteableReferenceWrapper::NoteWalkHeight(const std::vector<Frame>& walk) {
    // The frames above the walk's first kNearWalk bound the depth of every
    // object in the walk's tree (an object without a frame lies one below
    // the top one). A frame is never cleared when it is left, and the walk's
    // frames start as none, so the highest frame that holds an object is the
    // most the walk stood on: found once here rather than at every push.
    for (size_t at = walk.size(); at-- > kNearWalk;)
        if (walk[at].object) {
            walkFrames_ = std::max(walkFrames_, at - (kNearWalk - 1));
            return;
        }
}

void NoteableReferenceWrapper::GrowWalk(Frame*& top, std::vector<Frame>& walk) {
    const auto at = static_cast<size_t>(top - walk.data());
    walk.resize(2 * walk.size());
    top = walk.data() + at;
}

[[gnu::always_inline]] inline RecordWriter* NoteableReferenceWrapper::EnterBareSingle(RecordWriter* writer) {
    // The one reference gathered, as Enter would enter it on the walk's
    // next turn: gathered with its record (so live and persistent),
    // neither listed nor on the walk nor substituted, of a class whose pair
    // reader finds nothing to list (an element's property list without
    // parent or entries), and answered itself by the quick substitute
    // answer (asked last: it counts the query). It is marked as Enter marks
    // it, and its writer given.
    const Gathered only = references_.end()[-1];
    if (!only.record) [[unlikely]]
        return nullptr;
    auto* const single = static_cast<Fileable*>(only.object);
    if (single->GetFilerLink() != nullptr) [[unlikely]]
        return nullptr;
    const ListerMemo& listing = ListerAndWriterFor(only.record, *single);
    const ReferencePairReader reader = listing.pairReader;
    if (!reader) [[unlikely]]
        return nullptr;
    *writer = listing.writer;
    if (const ReferencePair pair = reader(*single); pair.first || pair.second) [[unlikely]]
        return nullptr;
    if (!filer_.AnswersItselfQuicklyAt(listing.row)) [[unlikely]]
        return nullptr;
    single->SetFilerLink(single);
    return writer;
}

[[gnu::always_inline]] inline void NoteableReferenceWrapper::Enter(Object* object, const MetaClass* record,
                                                                   Frame*& top, std::vector<Frame>& walk,
                                                                   Entered& entered) {
    entered = Entered::kNoFrame;
    // Every object entered is known to be live: the root was checked by
    // Write, a reference by ObjectRef, and the gathered references are held
    // until they are walked. A reference ObjectRef gathered comes with the
    // record it found a kind of Fileable.
    const MetaClass* passedRecord = record;
    Fileable* passed = record ? static_cast<Fileable*>(object) : LiveAsWritable(object, &passedRecord);
    if (!passed) {
        ++nonTreeReferences_;
        return;
    }
    // An object that stands for itself was checked already: only a
    // different object is checked again.
    Object* resolved = passed->GetFilerLink() == FilerLinkSubstituted() ? filer_.ResolveSubstitute(passed) : passed;
    Fileable* p = resolved == passed ? passed : AsWritable(resolved);
    if (!p || p->GetFilerLink() != nullptr) {
        // Reached already over another reference: the one gathered here
        // goes to a descendant that is not a child, or elsewhere.
        ++nonTreeReferences_;
        return;
    }
    // The quick answer runs nothing; WriteSubstitute may run anything (a
    // progress report), so everything gathered is held before its call.
    // The quick answer reads the record's row, kept in the lister memo: the
    // memo of the object passed in is found first, and kept when the quick
    // answer answers the object itself (the object walked then); after
    // WriteSubstitute's call, which may run a walk of its own and so change
    // the memo, it is found again below.
    static constexpr ListerMemo kNone{};
    const ListerMemo* listing = nullptr;
    if (p == passed) {
        const ListerMemo& found = ListerAndWriterFor<1>(passedRecord, *p);
        if (filer_.AnswersItselfQuicklyAt(found.row)) [[likely]]
            listing = &found;
    }
    Object* substitute = p;
    if (!listing) {
        HoldGathered();
        substitute = filer_.WriteSubstitute(p);
    }
    if (!substitute) {
        passed->SetFileIndex(0);
        ++nonTreeReferences_;
        return;
    }
    Fileable* q = substitute == p ? p : AsWritable(substitute);
    if (!q) {
        filer_.SetErrorFlag();
        ++nonTreeReferences_;
        return;
    }
    if (q->GetFilerLink() != nullptr) {
        ++nonTreeReferences_;
        return;
    }
    // Marked while it is being walked, so that a cycle back to it stops.
    q->SetFilerLink(q);
    enteredBegin_ = references_.end();
    const size_t metBegin = met_.size();
    // The walk starts on kNearWalk frames of no object (see Collect), so
    // that the top ones are there to read.
    static_assert(kNearWalk == 3);
    nearTop_ = top;
    // The record fetched above answers for the object passed in, which is
    // nearly always the one walked.
    const MetaClass* walkedRecord = q == passed ? passedRecord : q->GetMetaClass();
    // The lister and the record writer of the object's class: the writer
    // is listed with the object for the records pass.
    if (!listing)
        listing = walkedRecord ? &ListerAndWriterFor(walkedRecord, *q) : &kNone;
    const RecordWriter writer = listing->writer;
    gathering_ = true;
    try {
        // A class that lists its references alone is asked for them; any
        // other walks its fields, whose other transfers do nothing here.
        // Only a quiet lister runs with references gathered and not held;
        // any other walk may release objects, so everything gathered is held
        // before it and what it gathers is held at once.
        if (const ReferenceLister quiet = listing->quietLister) [[likely]] {
            // A class with a pair reader hands the common pair over without
            // its lister's calls; every other case is the lister's.
            const ReferencePairReader reader = listing->pairReader;
            if (!reader || !TakeReadPair(reader(*q)))
                quiet(*q, *this);
        } else {
            // The memo stays as it is until the next object is entered.
            const ReferenceLister lister = listing->otherLister;
            HoldGathered();
            const HoldingAtOnce holding(*this);
            if (lister) {
                lister(*q, *this);
            } else {
                q->FileFields(*this);
                if (walkedRecord && walkedRecord->HasElems())
                    q->FileElements(*this);
            }
        }
    } catch (...) {
        gathering_ = false;
        q->SetFilerLink(nullptr);
        ReleaseGathered(enteredBegin_);
        met_.Truncate(metBegin);
        throw;
    }
    gathering_ = false;
    Gathered* const begin = enteredBegin_;
    const size_t metEnd = met_.size();
    if (metEnd > UINT32_MAX)
        Raise(err::kWriteFailed);
    Gathered* const end = references_.end();
    // What is listed now, without a frame: the object when it has nothing
    // to walk below it (an element's property list, a path without one);
    // or, when its one reference lists nothing below it and takes no call
    // (EnterBareSingle: a path's property list), that one first, exactly as
    // the walk would list it on its next turn, then, with that one's hold
    // given up, the object, as on the turn after.
    Fileable* listed = q;
    const MetaClass* listedRecord = walkedRecord;
    RecordWriter listedWriter = writer;
    auto listedMetBegin = static_cast<uint32_t>(metBegin);
    if (end != begin) {
        if (top + 1 == walk.data() + walk.size()) [[unlikely]]
            GrowWalk(top, walk);
        if (end != begin + 1 || !EnterBareSingle(&listedWriter)) {
            *++top = Frame{q, begin, begin, end, walkedRecord, writer, static_cast<uint32_t>(metBegin),
                           static_cast<uint32_t>(metEnd)};
            entered = end == begin + 1 ? Entered::kSingle : Entered::kFrame;
            return;
        }
        // The object would have stood on the frame above top: the walk's
        // height counts it (NoteWalkHeight reads the frames' objects alone).
        top[1].object = q;
        listed = static_cast<Fileable*>(begin->object);
        listedRecord = begin->record;
        listedMetBegin = static_cast<uint32_t>(metEnd);
    }
    for (;;) {
        try {
            Append(listed, listedRecord, listedWriter, listedMetBegin, static_cast<uint32_t>(metEnd));
            if (listed != q)
                ReleaseGathered(begin);
        } catch (...) {
            // Off the walk, as the walk's clean-up of its frames leaves it
            // (Append unmarks the object it stops at).
            if (listed != q)
                q->SetFilerLink(nullptr);
            throw;
        }
        if (listed == q)
            return;
        listed = q;
        listedRecord = walkedRecord;
        listedWriter = writer;
        listedMetBegin = static_cast<uint32_t>(metBegin);
    }
}

void NoteableReferenceWrapper::Collect(Object* object) {
    if (gathering_) {
        // Inside an object's FileFields: its references are walked after it
        // (a null one would enter nothing), this one held at once, as it
        // comes without the checks.
        if (!object)
            return;
        PushGathered(Gathered{object, nullptr});
        HoldGathered();
        return;
    }
    // A walk started while another is under way (outside an object's
    // fields, by a reference handed to this pass directly) gathers into a
    // stack of its own, so that the other walk's positions stay where they
    // are; each takes its stack back as it ends.
    // The other walk's references are all held first: this one may
    // release anything.
    struct Nesting {
        NoteableReferenceWrapper& collector;
        std::vector<Frame>* outerWalk;
        const Frame* outerTop;
        Gathered* outerHeld;
        bool outerHoldAtOnce;
        QuietType outerLikeObject[2];
        Stack<Gathered> outerReferences;
        explicit Nesting(NoteableReferenceWrapper& c)
            : collector(c),
              outerWalk(c.walk_),
              outerTop(c.nearTop_),
              outerHeld(c.held_),
              outerHoldAtOnce(c.holdAtOnce_),
              outerLikeObject{c.likeObject_[0], c.likeObject_[1]} {
            if (outerWalk) {
                // A walk of its own takes references outside any object's
                // fields: the walk's tree says nothing of them.
                collector.walkedApart_ = true;
                collector.HoldGathered();
                outerHeld = collector.held_;
                outerReferences.Swap(collector.references_);
                collector.held_ = collector.references_.begin();
                collector.holdAtOnce_ = false;
            }
        }
        ~Nesting() {
            if (outerWalk) {
                outerReferences.Swap(collector.references_);
                collector.held_ = outerHeld;
                collector.holdAtOnce_ = outerHoldAtOnce;
                collector.likeObject_[0] = outerLikeObject[0];
                collector.likeObject_[1] = outerLikeObject[1];
            }
            collector.walk_ = outerWalk;
            collector.nearTop_ = outerTop;
        }
    } nesting(*this);
    // Depth first without recursion, so that deep graphs cannot exhaust the
    // stack: an object's references are gathered from its fields, then each
    // is walked in field order, and the object is listed after all of them.
    // Enter is inlined here, at the loop's calls: the root enters first,
    // then each gathered reference in turn.
    // Beneath the walk's frames, kNearWalk of no object, which Enter reads
    // as the top of the walk while fewer objects are on it; a frame of no
    // object is the walk's end.
    constexpr size_t kFirstFrames = 64;
    std::vector<Frame> walk(kFirstFrames, Frame{});
    Frame* top = walk.data() + (kNearWalk - 1);
    walk_ = &walk;
    try {
        Object* entering = object;
        const MetaClass* enteringRecord = nullptr;
        // Whether the object of the frame under the one Enter may push has
        // one reference, which Enter is entering.
        bool holding = false;
        for (;;) {
            Entered entered;
            Enter(entering, enteringRecord, top, walk, entered);
            // The one reference of a frame that has no other is entered at
            // once, as the walk's next turn would enter it; when it took no
            // frame, its object's turn is over as it would be on the turn
            // after that.
            bool listHeld = false;
            if (holding) {
                holding = false;
                if (entered == Entered::kNoFrame)
                    listHeld = true;
                else
                    top[-1].next = top[-1].end;
            }
            if (entered == Entered::kSingle) {
                holding = true;
                const Gathered& only = *top->begin;
                entering = only.object;
                enteringRecord = only.record;
                continue;
            }
            // The next reference to walk: the top frame's next one, once the
            // objects whose references are all walked are listed.
            for (;;) {
                Fileable* const done = top->object;
                if (listHeld) {
                    // Its one reference is the last one gathered.
                    listHeld = false;
                    ReleaseGathered(top->begin);
                } else {
                    if (!done) {
                        NoteWalkHeight(walk);
                        return;
                    }
                    if (top->next < top->end)
                        break;
                    ReleaseGathered(top->begin);
                }
                const MetaClass* const doneRecord = top->record;
                const RecordWriter doneWriter = top->writer;
                const uint32_t metBegin = top->metBegin;
                const uint32_t metEnd = top->metEnd;
                --top;
                Append(done, doneRecord, doneWriter, metBegin, metEnd);
            }
            // The memory an object a few turns ahead reads next (a member's
            // property list), fetched while this one is walked: the member
            // lists' relinking has brought the members themselves in
            // already, but not what they refer to.
            const Gathered* const gathered = top->next++;
            if (top->end - gathered > static_cast<ptrdiff_t>(kWalkFetchAhead))
                if (const Gathered& ahead = gathered[kWalkFetchAhead]; ahead.record)
                    if (const void* memory = static_cast<const Fileable*>(ahead.object)->WalkAheadMemory())
                        FetchObjectAhead(memory);
            entering = gathered->object;
            enteringRecord = gathered->record;
        }
    } catch (...) {
        for (Frame* frame = walk.data(); frame <= top; ++frame)
            if (frame->object)
                frame->object->SetFilerLink(nullptr);
        ReleaseGathered(references_.begin());
        throw;
    }
}

}  // namespace iw
