#pragma once
// LineTable: the composed lines of a text container (tag 4969), one record
// per line segment in composition order. A row on the page may be several
// segments side by side; its last segment carries flag 0x08. The records
// are the element array and the table is saved with the document.
//
// One table holds at most 32000 records; lines beyond continue in a
// further table hung off record 0's line tags (tag 4969 there), so that
// every index stays a 16-bit number. The count counts the continuation's
// lines too and, being 16 bits, stops at 32767.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Props/MpObject.h"

namespace iw {

class VDict;

namespace tag {
inline constexpr TagId kLineTable = 4969;     // a container's lines; in record 0's tags the continuation
inline constexpr TagId kLineTransform = 4921;  // a segment's own transform (an Xform)
inline constexpr TagId kLineLeader = 5179;     // the segment's 16-bit value (a tab leader character)
}  // namespace tag

// Composition flags of a record (stored and returned unchanged).
namespace lineflag {
inline constexpr uint16_t kParagraphEnd = 0x02;
inline constexpr uint16_t kColumnLast = 0x04;
inline constexpr uint16_t kRowEnd = 0x08;
inline constexpr uint16_t kTabSegment = 0x10;
inline constexpr uint16_t kSoftHyphen = 0x20;
inline constexpr uint16_t kColumnFirst = 0x40;
inline constexpr uint16_t kEndedAtTab = 0x80;
inline constexpr uint16_t kLeader = 0x100;
inline constexpr uint16_t kCjkRules = 0x200;
}  // namespace lineflag

// The form in which lines are read and written.
struct LineDesc {
    Fixed x = 0;
    Fixed y = 0;
    Fixed width = 0;
    int32_t first = 0;
    int16_t count = 0;
    Fixed boxLeft = 0;
    Fixed boxBottom = 0;
    Fixed boxRight = 0;
    Fixed boxTop = 0;
    Fixed descent = 0;
    Fixed height = 0;
    uint16_t flags = 0;
    uint8_t kindA = 0;
    uint8_t kindB = 0;
    Fixed baselineStep = 0;
    Object* transform = nullptr;  // not retained
    Fixed naturalWidth = 0;
    int16_t leader = 0;
};

// One record as the element array holds it.
struct LineRecord {
    Fixed x;
    Fixed y;
    Fixed width;
    int16_t first;
    int16_t count;
    Fixed boxLeft;
    Fixed boxBottom;
    Fixed boxRight;
    Fixed boxTop;
    Fixed height;
    Fixed descent;
    uint16_t flags;
    uint8_t kindA;
    uint8_t kindB;
    Fixed baselineStep;
    VDict* lineTags;  // owned
    Fixed naturalWidth;  // memory only
};

inline constexpr int32_t kLineTableRecords = 32000;

class LineTable : public MpObject {
    IW_OBJECT_CLASS(LineTable, classid::kLineTable)
    IW_CLONEABLE(LineTable)
public:
    LineTable() = default;
    // Releases the line tags of the records in use.
    ~LineTable() override;

    size_t GetElemSize() const override { return sizeof(LineRecord); }

    int32_t GetCount() const { return count_; }
    // The count without the trailing segments that hold no character.
    int32_t CountLines() const;
    // Fills the description of line index. An index out of range is
    // clamped; an empty table, or a clamped index above 31999, gives the
    // cleared description (height and baseline step 1.0; box right and top
    // left as they were). Never fails.
    void GetLine(int32_t index, LineDesc* out) const;
    // Stores the description as line index (past the count: appended);
    // answers the index used. Lines from 32000 on go to the continuation
    // table, made on demand. -108 when memory runs out or the count would
    // pass 32767.
    int32_t SetLine(int32_t index, const LineDesc& desc);
    // Removes the lines from n on.
    void Truncate(int32_t n);
    void SetFlags(int32_t index, uint16_t flags);
    // Adds delta to the first text position of every line from max(from, 0)
    // on; nothing for 0.
    void ShiftFirst(int32_t from, int16_t delta);
    // The record that holds line index (limited to the count, continuation
    // followed). The table must not be empty.
    LineRecord& RecordAt(int32_t index);
    const LineRecord& RecordAt(int32_t index) const;
    // The continuation table (tag 4969 of record 0's line tags), or null.
    LineTable* Continuation() const;

    // A copy whose records own clones of their line tags, the continuation
    // a clone too.
    Object* Clone() const override;
    // The count (16 bits); then the records: in generation 5 and later the
    // records in use, in older ones every allocated record. Reading refuses
    // a negative count or one beyond the records.
    void FileFields(NoteableStream& stream) override;
    void FileElements(NoteableStream& stream) override;
    // Releases the line tags of records past the count; a tab segment that
    // follows on the same baseline within the box of the one before cuts
    // that box's right side at its x.
    Object* ResolveAfterRead(bool* flag) override;

protected:
    // Copies the count and the records; the copy's records hold no line
    // tags until Clone gives them theirs.
    LineTable(const LineTable& other);
    void SwapMembers(Object& other) override;

private:
    LineRecord* Records() const { return ElemsAs<LineRecord>(); }
    // The copy; with withContinuation the continuation is copied too (a
    // continuation's own copy never follows one further).
    Object* CopyTable(bool withContinuation) const;
    // Records held in this table's own array.
    int32_t OwnRecords() const { return count_ < kLineTableRecords ? count_ : kLineTableRecords; }
    // The table and index that hold line index (a valid line).
    const LineTable* Holder(int32_t index, int32_t* at) const;
    void ResizeRecords(int32_t n);

    int32_t count_ = 0;
};

// An empty table; -108 when memory runs out.
LineTable* NewLineTable();

}  // namespace iw
