/*
 * Holds dash patterns as values shared through one intern table kept in the Runtime state. A
 * pattern is filled by Init or by the stream methods and then passed to Intern, which answers the
 * equal pattern already in the table or enters this one. Equality comes from Compare, so changing
 * a pattern after it is interned would falsify its entry for every holder. Destruction takes the
 * pattern out of the table.
 */
#include "Core/Paint/LinePat.h"

#include <algorithm>
#include <cstring>

#include "Core/Object/ExceptionRec.h"
#include "Core/Props/BlockLists.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Table.h"
#include "Core/Render/DrawPort.h"

namespace iw {

IW_REGISTER_CLASS(LinePat);

namespace linepat_detail {

struct LinePatTableState : RuntimeState {
    OPtr<Table> table = NewTable();
};

Table* PatTable() {
    return Runtime::Get().State<LinePatTableState>().table.get();
}

int32_t ComparePatEntries(const Object* candidate, const Object* entry) {
    return CompareObjects(candidate, entry);
}

int32_t Sign3(int32_t a, int32_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace linepat_detail

// The table is looked up without being created, so a pattern destroyed when no table state exists
// has nothing to leave.
LinePat::~LinePat() {
    if (auto* state = Runtime::Get().StateIfPresent<linepat_detail::LinePatTableState>())
        state->table->Remove(this);
}

void LinePat::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<LinePat&>(other);
    std::swap(kind_, o.kind_);
    std::swap(count_, o.count_);
    std::swap(offset_, o.offset_);
}

// Compare, GetDashes and ApplyToPort trust count_ as the length of the element array, so a count
// read from a file must match it before anything else uses it.
void LinePat::FileFields(NoteableStream& stream) {
    stream.Short(&kind_);
    stream.Short(&count_);
    stream.Long(&offset_);
    if (stream.IsReading() && (count_ < 0 || count_ != GetElemCount()))
        Raise(err::kBadData);
}

void LinePat::FileElements(NoteableStream& stream) {
    if (stream.IsCollecting() || count_ <= 0)
        return;
    if (GetElemCount() < count_)
        Raise(err::kBadData);
    stream.Longs(count_, ElemsAs<Fixed>());
}

// Counts are compared before the dashes, so the loop indexes both arrays within their length.
// Dashes 2, 3 sort before 2, 4 when kind, count and offset agree. Sign3 compares instead of
// subtracting, which could overflow on 32-bit values.
int32_t LinePat::Compare(const Object* other) const {
    const auto* o = ObjectCast<LinePat>(other);
    if (!o)
        return MpObject::Compare(other);
    using linepat_detail::Sign3;
    if (int32_t c = Sign3(kind_, o->kind_))
        return c;
    if (int32_t c = Sign3(count_, o->count_))
        return c;
    if (int32_t c = Sign3(offset_, o->offset_))
        return c;
    for (int16_t i = 0; i < count_; ++i)
        if (int32_t c = Sign3(Dashes()[i], o->Dashes()[i]))
            return c;
    return 0;
}

Object* LinePat::ResolveAfterRead(bool*) {
    return Intern();
}

// Answers the shared pattern, not a fresh copy, so the caller must not change the result. The
// IndexOf test keeps a pattern from being listed twice in the block.
Object* LinePat::Duplicate(DocumentContext*, Block* block, Object*, DocMan*) {
    LinePat* shared = Intern();
    if (auto* list = ObjectCast<MList>(BlockDashPatterns(block)); list && list->IndexOf(shared) < 0)
        list->Append(shared);
    return shared;
}

void LinePat::Init(Fixed offset, int16_t count, const Fixed* dashes) {
    kind_ = 0;
    offset_ = offset;
    SetDashes(count, dashes);
}

// A negative count is taken as 0. count_ changes only once the array has its new size, so a failed
// resize raises with the old count in place. With null dashes the size is set but no lengths are
// copied.
void LinePat::SetDashes(int16_t count, const Fixed* dashes) {
    count = std::max<int16_t>(count, 0);
    if (!SetElemCount(count))
        Raise(err::kMemory);
    count_ = count;
    if (count > 0 && dashes)
        std::memcpy(ElemsAs<Fixed>(), dashes, static_cast<size_t>(count) * sizeof(Fixed));
}

int16_t LinePat::GetDashes(int16_t max, Fixed* out) const {
    // With four dashes stored, a max of 2 gives 2, and a negative max gives 0. The number comes
    // back even when out is null.
    const int16_t n = std::clamp<int16_t>(max, 0, count_);
    if (n > 0 && out)
        std::memcpy(out, Dashes(), static_cast<size_t>(n) * sizeof(Fixed));
    return n;
}

LinePat* LinePat::Intern() {
    return static_cast<LinePat*>(linepat_detail::PatTable()->Intern(this, linepat_detail::ComparePatEntries));
}

std::string LinePat::FormatDashes() const {
    std::string text;
    for (int16_t i = 0; i < count_; ++i) {
        text += FormatInUnits(Dashes()[i], 0);
        text += ' ';
    }
    return text;
}

void LinePat::ApplyToPort() const {
    PortSetDashPattern(count_, Dashes(), offset_);
}

// The result is either this pattern or a new clone that is not interned, so callers must tell the
// two apart by address. Raising the lengths in the clone leaves the shared pattern alone: 16384,
// 98304 becomes 32768, 98304.
LinePat* LinePat::WithMinimumDash() {
    if (std::none_of(Dashes(), Dashes() + count_, [](Fixed d) { return d < kMinimumDash; }))
        return this;
    NewGuard<LinePat> copy(static_cast<LinePat*>(Clone()));
    Fixed* d = copy->ElemsAs<Fixed>();
    for (int16_t i = 0; i < count_; ++i)
        d[i] = std::max(d[i], kMinimumDash);
    return copy.Hand();
}

LinePat* NewLinePat() {
    return NewObject<LinePat>();
}

LinePat* NewLinePatFrom(Fixed offset, int16_t count, const Fixed* dashes) {
    NewGuard<LinePat> pat(NewLinePat());
    pat->Init(offset, count, dashes);
    // Getting the same address back means the new pattern itself entered the table, so the guard
    // must let go of it.
    LinePat* shared = pat->Intern();
    if (shared == pat.get())
        return pat.Hand();
    return shared;  // the guard destroys the new one
}

int32_t LinePatTableCount() {
    return linepat_detail::PatTable()->GetCount();
}

}  // namespace iw
