/*
 * Keeps a growable table in which count_ entries are in use and the remaining elements of entries_
 * are spare capacity. Append and Set take over the polyline they are given, while Get only lends
 * it, so a pointer from Get lasts no longer than its entry's polyline. Resize changes the object's
 * element count and entries_ together, and reading sizes entries_ from that count again, because
 * the stored form writes one record per element, used or spare.
 */
#include "text/PathTextLineInfo.h"

#include <algorithm>
#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(PathTextLineInfo);

PathTextLineInfo::~PathTextLineInfo() = default;

PathTextLineInfo::PathTextLineInfo(const PathTextLineInfo& other) : MpObject(other), count_(other.count_) {
    // Each entry of the copy owns its own polyline; a failure part-way frees
    // the copies made so far (the vector's entries release them).
    entries_.reserve(other.entries_.size());
    // Spare entries past count_ are copied too, so the copy has the same capacity.
    for (const Entry& e : other.entries_) {
        Polyline copy;
        if (e.polyline) {
            copy.reset(PathBuilderCopy(e.polyline.get()));
            if (!copy)
                Raise(err::kMemory);
        }
        entries_.push_back(Entry{e.values, std::move(copy)});
    }
}

void PathTextLineInfo::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<PathTextLineInfo&>(other);
    std::swap(entries_, o.entries_);
    std::swap(count_, o.count_);
}

// The limit of 0x7FFF keeps the capacity within the signed 16 bits FileFields writes.
void PathTextLineInfo::Resize(int32_t n) {
    if (n < 0 || n > 0x7FFF || !SetElemCount(n))
        Raise(err::kMemory);
    entries_.resize(static_cast<size_t>(n));
}

void PathTextLineInfo::Append(int16_t a, int16_t b, int16_t c, int16_t d, PathBuilderBuffer* polyline) {
    // Owned before Resize can raise, so the polyline is freed if growing fails.
    Polyline owned(polyline);
    const int32_t newCount = count_ + 1;
    // The comparison is >=, so a spare element remains after every append: the first one makes 5
    // elements, and the fifth (newCount 5, capacity 5) makes 10.
    if (newCount >= Capacity())
        Resize(Capacity() + kGrowth);
    Entry& e = entries_[static_cast<size_t>(count_)];
    e.values = Values{a, b, c, d};
    e.polyline = std::move(owned);
    count_ = newCount;
}

int32_t PathTextLineInfo::Get(int32_t index, int16_t* a, int16_t* b, int16_t* c, int16_t* d,
                              PathBuilderBuffer** polyline) const {
    int32_t sum = 0;
    // With third values 3, 4 and 5, index 2 sums to 7, index 9 to 12 and a negative index to 0.
    const int32_t before = std::clamp(index, 0, count_);
    for (int32_t i = 0; i < before; ++i)
        sum += entries_[static_cast<size_t>(i)].values.c;
    Values v;
    PathBuilderBuffer* p = nullptr;
    if (index >= 0 && index < count_) {
        v = entries_[static_cast<size_t>(index)].values;
        p = entries_[static_cast<size_t>(index)].polyline.get();
    }
    if (a)
        *a = v.a;
    if (b)
        *b = v.b;
    if (c)
        *c = v.c;
    if (d)
        *d = v.d;
    if (polyline)
        *polyline = p;
    return sum;
}

void PathTextLineInfo::Set(int32_t index, int16_t a, int16_t b, int16_t c, int16_t d, PathBuilderBuffer* polyline) {
    Polyline owned(polyline);
    if (index < 0 || index >= count_)
        Raise(err::kBadData);
    Entry& e = entries_[static_cast<size_t>(index)];
    e.values = Values{a, b, c, d};
    // Moving here would delete the very polyline the entry goes on holding.
    if (e.polyline.get() == owned.get())
        owned.release();  // the entry's own polyline handed back: kept
    else
        e.polyline = std::move(owned);
}

void PathTextLineInfo::SetValues(int32_t index, int16_t a, int16_t b, int16_t c, int16_t d) {
    if (index < 0 || index >= count_)
        Raise(err::kBadData);
    entries_[static_cast<size_t>(index)].values = Values{a, b, c, d};
}

void PathTextLineInfo::FileFields(NoteableStream& stream) {
    int16_t count = static_cast<int16_t>(count_);
    int16_t capacity = static_cast<int16_t>(Capacity());
    stream.Short(&count);
    stream.Short(&capacity);
    if (stream.IsReading()) {
        // The count is checked against the element count because FileElements sizes entries_ by
        // it; count_ must not run past entries_.
        if (count < 0 || count > GetElemCount() || capacity < count)
            Raise(err::kBadData);
        count_ = count;
    }
}

void PathTextLineInfo::FileElements(NoteableStream& stream) {
    if (stream.IsReading()) {
        // The polylines are rebuilt when the text is composed.
        entries_.clear();
        // A negative element count would become a huge size_t, hence the floor of 0.
        entries_.resize(static_cast<size_t>(std::max(GetElemCount(), 0)));
    }
    if (stream.IsCollecting())
        return;
    for (Entry& e : entries_) {
        stream.Short(&e.values.a);
        stream.Short(&e.values.b);
        stream.Short(&e.values.c);
        stream.Short(&e.values.d);
    }
}

PathTextLineInfo* NewPathTextLineInfo() {
    return NewObject<PathTextLineInfo>();
}

}  // namespace iw
