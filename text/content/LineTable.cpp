/*
 * Keeps composed lines as records in the element array and puts lines from 32000 on into a second
 * table hung off record 0's line tags. Reads go through Holder, which turns a line index into a
 * table and a slot; SetLine and Truncate call themselves on the second table for the lines it
 * holds. The count covers both tables, so both methods set it again after changing the
 * continuation. Records past the count own no line tags, and copying, reading and truncating all
 * restore that rule. On reading, the count must be known before the records are filed, and
 * ResolveAfterRead then tidies the result.
 */
#include "text/content/LineTable.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/Object/Assert.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/VDict.h"

namespace iw {

IW_REGISTER_CLASS(LineTable);

namespace {

constexpr int32_t kLastOwnRecord = kLineTableRecords - 1;
constexpr int32_t kMaxLines = 0x7FFF;
// SetLine grows the array by this many records beyond the one it needs, and Truncate leaves up to
// this many unused, so small edits do not resize each time.
constexpr int32_t kSpareRecords = 5;

}  // namespace

LineTable::LineTable(const LineTable& other) : MpObject(other), count_(other.count_) {
    if (other.GetElemCount() > 0 && !GetElems())
        Raise(err::kMemory);
    // The copied records still hold the source's tag pointers without a reference of their own.
    // Left in place, they would be released by both destructors.
    for (int32_t i = 0; i < GetElemCount(); ++i)
        Records()[i].lineTags = nullptr;
}

LineTable::~LineTable() {
    // The count may include the continuation's lines, so it is limited to the records in this
    // array. Releasing record 0's tags also gives up this table's hold on the continuation.
    const int32_t n = std::min(OwnRecords(), GetElemCount());
    for (int32_t i = 0; i < n; ++i)
        ReleaseObj(std::exchange(Records()[i].lineTags, nullptr));
}

void LineTable::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    std::swap(count_, static_cast<LineTable&>(other).count_);
}

void LineTable::ResizeRecords(int32_t n) {
    if (!SetElemCount(n))
        Raise(err::kMemory);
}

LineTable* LineTable::Continuation() const {
    if (count_ <= 0 || GetElemCount() <= 0)
        return nullptr;
    auto* table = ObjectCast<LineTable>(GetTagObject(Records()[0].lineTags, tag::kLineTable));
    // A table that names itself counts as having no continuation; otherwise SetLine and Truncate
    // would call themselves on the same table.
    return table == this ? nullptr : table;
}

const LineTable* LineTable::Holder(int32_t index, int32_t* at) const {
    // A continuation holds fewer than 32000 lines (the count stops at
    // 32767), so one step reaches every line.
    if (index >= kLineTableRecords) {
        const LineTable* next = Continuation();
        if (next && next->count_ > 0 && next->GetElemCount() > 0) {
            *at = std::min(index - kLineTableRecords, std::min(next->OwnRecords(), next->GetElemCount()) - 1);
            return next;
        }
        index = kLastOwnRecord;
    }
    *at = std::min(index, std::min(OwnRecords(), GetElemCount()) - 1);
    return this;
}

const LineRecord& LineTable::RecordAt(int32_t index) const {
    if (count_ <= 0 || GetElemCount() <= 0)
        RaiseAssertion(__FILE__, __LINE__, "LineTable::RecordAt on an empty table");
    int32_t at = 0;
    const LineTable* holder = Holder(std::clamp(index, 0, count_ - 1), &at);
    return holder->Records()[at];
}

LineRecord& LineTable::RecordAt(int32_t index) {
    return const_cast<LineRecord&>(static_cast<const LineTable*>(this)->RecordAt(index));
}

int32_t LineTable::CountLines() const {
    int32_t n = count_;
    // Stops at the last segment that has characters; empty segments before it still count.
    while (n > 0 && RecordAt(n - 1).count == 0)
        --n;
    return n;
}

void LineTable::GetLine(int32_t index, LineDesc* out) const {
    const auto i = static_cast<int16_t>(index);
    const int32_t last = count_ - 1;
    int32_t use = i;
    bool clear = last < 0;
    if (!clear && (i < 0 || i > last)) {
        use = std::clamp<int32_t>(i, 0, last);
        clear = use > kLastOwnRecord;
    }
    if (clear || GetElemCount() <= 0) {
        const Fixed right = out->boxRight;
        const Fixed top = out->boxTop;
        *out = LineDesc{};
        out->boxRight = right;
        out->boxTop = top;
        out->height = kFixedOne;
        out->baselineStep = kFixedOne;
        return;
    }
    int32_t at = 0;
    const LineTable* holder = Holder(use, &at);
    const LineRecord& r = holder->Records()[at];
    out->x = r.x;
    out->y = r.y;
    out->width = r.width;
    // The record keeps the text position in 16 signed bits and it is read back unsigned, so 40000
    // is stored as -25536 and returns as 40000.
    out->first = static_cast<uint16_t>(r.first);
    out->count = r.count;
    out->boxLeft = r.boxLeft;
    out->boxBottom = r.boxBottom;
    out->boxRight = r.boxRight;
    out->boxTop = r.boxTop;
    out->descent = r.descent;
    out->height = r.height;
    out->flags = r.flags;
    out->kindA = r.kindA;
    out->kindB = r.kindB;
    out->baselineStep = r.baselineStep;
    out->naturalWidth = r.naturalWidth;
    out->transform = r.lineTags ? GetTagObject(r.lineTags, tag::kLineTransform) : nullptr;
    out->leader = r.lineTags ? static_cast<int16_t>(GetTagInt(r.lineTags, tag::kLineLeader)) : 0;
}

int32_t LineTable::SetLine(int32_t index, const LineDesc& desc) {
    const int32_t i = std::min(std::max(index, 0), count_);
    if (i >= kLineTableRecords) {
        if (i >= kMaxLines)
            Raise(err::kMemory);
        LineRecord& head = Records()[0];
        // Record 0 is in use by now, since 32000 lines precede this one, but it may never have
        // needed tags of its own.
        if (!head.lineTags)
            head.lineTags = static_cast<VDict*>(RetainObj(NewVDict()));
        LineTable* next = Continuation();
        if (!next) {
            OPtr<LineTable> made(NewLineTable());
            PutTagObject(head.lineTags, tag::kLineTable, made.get());
            next = made.get();
        }
        next->SetLine(i - kLineTableRecords, desc);
        count_ = next->count_ + kLineTableRecords;
        return i;
    }
    // Resizing comes before the record reference is taken, as it may move the array. An empty
    // table grows to 6 records for its first line.
    if (i + 1 >= GetElemCount())
        ResizeRecords(i + 1 + kSpareRecords);
    LineRecord& r = Records()[i];
    if (i == count_) {
        r.lineTags = nullptr;  // records past the count own nothing
        ++count_;
    }
    r.x = desc.x;
    r.y = desc.y;
    r.width = desc.width;
    r.first = static_cast<int16_t>(desc.first);
    r.count = desc.count;
    r.boxLeft = desc.boxLeft;
    r.boxBottom = desc.boxBottom;
    r.boxRight = desc.boxRight;
    r.boxTop = desc.boxTop;
    r.height = desc.height;
    r.descent = desc.descent;
    r.flags = desc.flags;
    r.kindA = desc.kindA;
    r.kindB = desc.kindB;
    r.baselineStep = desc.baselineStep;
    r.naturalWidth = desc.naturalWidth;
    // Most lines need no dictionary, so none is made for a null transform with leader 0 or -1; the
    // leader then reads back as 0. A record that already has tags is still written, so that old
    // values do not survive.
    if (!desc.transform && (desc.leader == 0 || desc.leader == -1) && !r.lineTags)
        return i;
    if (!r.lineTags)
        r.lineTags = static_cast<VDict*>(RetainObj(NewVDict()));
    PutTagObject(r.lineTags, tag::kLineTransform, desc.transform);
    PutTagInt(r.lineTags, tag::kLineLeader, desc.leader);
    return i;
}

void LineTable::Truncate(int32_t n) {
    if (count_ <= 0 || n >= count_)
        return;
    n = std::max(n, 0);
    // The whole continuation goes when the cut is at or below 32000, and the tags of the dropped
    // records are released while the old count still tells which are in use. A cut at 32010
    // instead shortens the continuation to 10 lines.
    if (n <= kLineTableRecords) {
        if (GetElemCount() > 0 && Records()[0].lineTags)
            Records()[0].lineTags->RemoveTag(tag::kLineTable);
        count_ = std::min(count_, kLineTableRecords);
        const int32_t held = std::min(count_, GetElemCount());
        for (int32_t k = n; k < held; ++k)
            ReleaseObj(std::exchange(Records()[k].lineTags, nullptr));
    } else if (LineTable* next = Continuation()) {
        next->Truncate(n - kLineTableRecords);
    }
    count_ = n;
    // Cutting to 10 lines leaves an array of 15 records alone and shrinks one of 16. Above 32000
    // this array stays full.
    if (GetElemCount() - n > kSpareRecords && n <= kLineTableRecords)
        ResizeRecords(n);
}

void LineTable::SetFlags(int32_t index, uint16_t flags) {
    // An index out of range is ignored here, because RecordAt would limit it and change another
    // line's flags.
    if (index >= 0 && index < count_)
        RecordAt(index).flags = flags;
}

void LineTable::ShiftFirst(int32_t from, int16_t delta) {
    if (delta == 0)
        return;
    for (int32_t i = std::max(from, 0); i < count_; ++i) {
        LineRecord& r = RecordAt(i);
        // The sum is cut to 16 bits, which suits the unsigned reading in GetLine: 32767 plus 1 is
        // stored as -32768 and read as 32768.
        r.first = static_cast<int16_t>(r.first + delta);
    }
}

Object* LineTable::Clone() const {
    return CopyTable(true);
}

Object* LineTable::CopyTable(bool withContinuation) const {
    NewGuard<LineTable> copy(static_cast<LineTable*>(MpObject::Clone()));
    const int32_t n = std::min(OwnRecords(), GetElemCount());
    for (int32_t i = 0; i < n; ++i)
        if (VDict* tags = Records()[i].lineTags)
            copy->Records()[i].lineTags = static_cast<VDict*>(RetainObj(tags->Clone()));
    // Only a table past 32000 lines has a continuation, and the
    // continuation none of its own: a damaged file whose tables name each
    // other is not followed round.
    if (const LineTable* next = withContinuation && count_ > kLineTableRecords ? Continuation() : nullptr) {
        OPtr<Object> nextCopy(next->CopyTable(false));
        // Replaces the continuation named in the cloned tags, so the copy does not share its lines
        // with the source. Record 0 of the copy has tags here, since the continuation was found
        // through the source's.
        PutTagObject(copy->Records()[0].lineTags, tag::kLineTable, nextCopy.get());
    }
    return copy.Hand();
}

void LineTable::FileFields(NoteableStream& stream) {
    auto count = static_cast<int16_t>(count_);
    stream.Short(&count);
    if (stream.IsReading()) {
        // The array must already have its size here. A count of 32005 needs only 32000 records,
        // the rest being the continuation's.
        if (count < 0 || std::min<int32_t>(count, kLineTableRecords) > GetElemCount())
            Raise(err::kBadData);
        // Records that are not read own nothing.
        for (int32_t i = 0; i < GetElemCount(); ++i)
            Records()[i].lineTags = nullptr;
        count_ = count;
    }
}

void LineTable::FileElements(NoteableStream& stream) {
    // The order and widths of the fields below are the file format, used for both reading and
    // writing, so height stays before descent although LineDesc has them the other way round.
    const int32_t n = stream.GetVersion() >= 5 ? std::min(OwnRecords(), GetElemCount()) : GetElemCount();
    for (int32_t i = 0; i < n; ++i) {
        LineRecord& r = Records()[i];
        if (stream.IsCollecting()) {
            // While references are being collected only the line tags matter; the plain fields are
            // passed over.
            Object* tags = r.lineTags;
            stream.ObjectRef(&tags, true);
            continue;
        }
        stream.Long(&r.x);
        stream.Long(&r.y);
        stream.Long(&r.width);
        stream.Short(&r.first);
        stream.Short(&r.count);
        stream.Long(&r.boxLeft);
        stream.Long(&r.boxBottom);
        stream.Long(&r.boxRight);
        stream.Long(&r.boxTop);
        stream.Long(&r.height);
        stream.Long(&r.descent);
        auto flags = static_cast<int16_t>(r.flags);
        stream.Short(&flags);
        uint8_t kinds[2] = {r.kindA, r.kindB};
        stream.Bytes(2, kinds);
        stream.Long(&r.baselineStep);
        Object* tags = r.lineTags;
        stream.ObjectRef(&tags, true);
        if (stream.IsReading()) {
            r.flags = static_cast<uint16_t>(flags);
            r.kindA = kinds[0];
            r.kindB = kinds[1];
            // This field is not in the file, so it is cleared rather than left with whatever the
            // new array held.
            r.naturalWidth = 0;
            // A reference to anything but a dictionary is dropped.
            if (tags && !ObjectCast<VDict>(tags)) {
                ReleaseObj(tags);
                tags = nullptr;
            }
            r.lineTags = static_cast<VDict*>(tags);
        }
    }
}

Object* LineTable::ResolveAfterRead(bool* flag) {
    const int32_t own = std::min(OwnRecords(), GetElemCount());
    // Older files fill every allocated record, so those past the count can arrive with tags, which
    // the destructor would not reach.
    for (int32_t i = own; i < GetElemCount(); ++i)
        ReleaseObj(std::exchange(Records()[i].lineTags, nullptr));
    for (int32_t i = 0; i + 1 < own; ++i) {
        LineRecord& r = Records()[i];
        const LineRecord& next = Records()[i + 1];
        // A box from 100 to 500 followed by a tab segment at x 300 on the same baseline ends at
        // 300, so the two boxes do not overlap.
        if ((next.flags & lineflag::kTabSegment) && next.y == r.y && next.x > r.x && next.x < r.boxRight)
            r.boxRight = next.x;
    }
    return MpObject::ResolveAfterRead(flag);
}

LineTable* NewLineTable() {
    return NewObject<LineTable>();
}

}  // namespace iw
