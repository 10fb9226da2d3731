/*
 * Keeps tab stops sorted by position, one per position, and continues them with evenly spaced
 * default stops past the last explicit one. The first count_ entries of stops_ are in use and the
 * rest is spare room. The vector's length has to match the element count set by Resize, because
 * filing relies on it. Lookups depend on the sorting, which SetTab, MoveTab and SetStops maintain.
 * MoveTabWithLeader wraps MoveTab to keep a separate string of leader characters in step, indexed
 * like the stops.
 */
#include "text/content/TabTable.h"

#include <algorithm>
#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(TabTable);

namespace {

Fixed Saturate(int64_t v) {
    return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void TabTable::Resize(int32_t n) {
    // Raised before stops_ is touched. The upper limit also keeps the count within the 16 bits
    // that FileFields gives it.
    if (n < 0 || n > 0x7FFF || !SetElemCount(n))
        Raise(err::kMemory);
    stops_.resize(static_cast<size_t>(n));
}

// Counts the whole default steps passed by the last explicit stop plus 9.0, so that a default stop
// never follows it too closely. If the step were 36.0, a last stop at 30.0 would give 39 / 36 = 1,
// and the first default stop would stand at 72.0, not at 36.0.
int64_t TabTable::DefaultBase() const {
    if (count_ == 0)
        return 0;
    const int64_t last = stops_[static_cast<size_t>(count_ - 1)].position;
    return (last + 9 * int64_t{kFixedOne}) / kDefaultStep;  // toward zero
}

int32_t TabTable::GetTab(int32_t index, Fixed* position) const {
    if (index < 0) {
        *position = 0;
        return kNoStop;
    }
    if (index < count_) {
        *position = stops_[static_cast<size_t>(index)].position;
        return stops_[static_cast<size_t>(index)].kind;
    }
    // Indices past the explicit stops run on along the default grid. In an empty table index 0
    // stands at one step and index 1 at two. 64-bit arithmetic and Saturate keep huge indices from
    // wrapping.
    const int64_t j = int64_t{index} - count_ + DefaultBase();
    *position = Saturate((j + 1) * kDefaultStep);
    return kDefaultKind;
}

// Finds the first explicit stop at or after the position, otherwise an index on the default grid:
// in an empty table 1.5 steps gives index 1, the stop at two steps. A position after the last stop
// but before the grid's base makes q negative, and it is raised to 0, the first default stop.
int32_t TabTable::TabIndexAt(Fixed position) const {
    for (int32_t i = 0; i < count_; ++i)
        if (stops_[static_cast<size_t>(i)].position >= position)
            return i;
    const int64_t q = (int64_t{position} - DefaultBase() * kDefaultStep) / kDefaultStep;
    return static_cast<int32_t>(std::clamp<int64_t>(count_ + std::max<int64_t>(q, 0), 0, INT32_MAX));
}

int32_t TabTable::FindTabKind(Fixed position) const {
    for (int32_t i = 0; i < count_; ++i)
        if (stops_[static_cast<size_t>(i)].position == position)
            return stops_[static_cast<size_t>(i)].kind;
    return kNoStop;
}

void TabTable::SetTab(int32_t kind, Fixed position) {
    int32_t at = 0;
    while (at < count_ && stops_[static_cast<size_t>(at)].position < position)
        ++at;
    if (at < count_ && stops_[static_cast<size_t>(at)].position == position) {
        stops_[static_cast<size_t>(at)].kind = static_cast<int16_t>(kind);
        return;
    }
    // Grows by six slots at a time so that a series of new stops doesn't resize for each one.
    if (count_ >= static_cast<int32_t>(stops_.size()))
        Resize(count_ + 6);
    stops_.insert(stops_.begin() + at, Stop{static_cast<int16_t>(kind), position});
    // Drops the spare slot at the end that the insertion pushed out, so the vector's length still
    // equals the element count.
    stops_.pop_back();
    ++count_;
}

// kNoPosition as from adds a stop, as to it deletes one. The removal takes the first stop at or
// after from, and a from past the explicit stops removes nothing.
void TabTable::MoveTab(int32_t kind, Fixed from, Fixed to) {
    if (from != kNoPosition) {
        const int32_t index = TabIndexAt(from);
        if (index >= 0 && index < count_) {
            // The old last element stays behind the count.
            std::copy(stops_.begin() + index + 1, stops_.begin() + count_, stops_.begin() + index);
            --count_;
        }
    }
    if (to == kNoPosition)
        return;
    int32_t at = 0;
    while (at < count_ && stops_[static_cast<size_t>(at)].position < to)
        ++at;
    if (at < count_ && stops_[static_cast<size_t>(at)].position == to) {
        stops_[static_cast<size_t>(at)].kind = static_cast<int16_t>(kind);
        return;
    }
    Resize(count_ + 1);
    // The stops from at onward move up one place, last first, into the slot Resize just
    // guaranteed.
    std::copy_backward(stops_.begin() + at, stops_.begin() + count_, stops_.begin() + count_ + 1);
    stops_[static_cast<size_t>(at)] = Stop{static_cast<int16_t>(kind), to};
    ++count_;
}

// Answers a distance from start, not a position: with start 10.0, end 100.0 and a column stop at
// 60.0 it is 50.0, and without such a stop 90.0. The sorting allows the early break.
Fixed TabTable::LineEndStop(Fixed end, Fixed start) const {
    for (int32_t i = 0; i < count_; ++i) {
        const Stop& stop = stops_[static_cast<size_t>(i)];
        if (stop.position > end)
            break;
        if (stop.kind == kColumnKind && stop.position > start)
            return Saturate(int64_t{stop.position} - start);
    }
    return Saturate(int64_t{end} - start);
}

// Spare slots don't count, so tables with the same stops but different room are equal.
int32_t TabTable::Compare(const Object* other) const {
    if (!other || !other->IsKindOf(classid::kTabTable))
        return MpObject::Compare(other);
    const auto& o = static_cast<const TabTable&>(*other);
    if (count_ != o.count_)
        return count_ < o.count_ ? -1 : 1;
    for (int32_t i = 0; i < count_; ++i) {
        const Stop& a = stops_[static_cast<size_t>(i)];
        const Stop& b = o.stops_[static_cast<size_t>(i)];
        if (a.position != b.position)
            return a.position < b.position ? -1 : 1;
        if (a.kind != b.kind)
            return a.kind < b.kind ? -1 : 1;
    }
    return 0;
}

std::vector<TabTable::Stop> TabTable::Stops() const {
    return std::vector<Stop>(stops_.begin(), stops_.begin() + count_);
}

void TabTable::SetStops(std::vector<Stop> stops) {
    // The sort must be stable: stops at one position keep the order they were given in, which lets
    // the loop below keep the last of them.
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.position < b.position; });
    // One stop per position: the later one given wins.
    std::vector<Stop> unique;
    for (const Stop& s : stops) {
        if (!unique.empty() && unique.back().position == s.position)
            unique.back() = s;
        else
            unique.push_back(s);
    }
    // Checked before anything is stored, so a list that is too long leaves the table as it was.
    if (unique.size() > 500)
        Raise(err::kMemory);
    Resize(static_cast<int32_t>(unique.size()));
    stops_ = std::move(unique);
    count_ = static_cast<int32_t>(stops_.size());
}

// The stops are not sorted again, so the factor must not be negative.
void TabTable::Scale(double factor) {
    for (int32_t i = 0; i < count_; ++i) {
        Stop& stop = stops_[static_cast<size_t>(i)];
        const int64_t r = DoubleToFixed(FixedToDouble(stop.position) * factor);
        // Results from 4 units below to 7 above a multiple of 1/16 (4096 units) snap to it, which
        // absorbs rounding from repeated scaling: 1572861 becomes 1572864, exactly 24.0, while
        // 1572872 stays.
        const int64_t multiple = ((r + 4) >> 12) << 12;  // at or below r + 4
        stop.position = Saturate(r - multiple < 8 ? multiple : r);
    }
}

void TabTable::FileFields(NoteableStream& stream) {
    int16_t count = static_cast<int16_t>(count_);
    stream.Short(&count);
    if (stream.IsReading()) {
        // The element count must already be known when the fields are read, since the stops in use
        // can't outnumber the slots.
        if (count < 0 || count > GetElemCount())
            Raise(err::kBadData);
        count_ = count;
    }
}

void TabTable::FileElements(NoteableStream& stream) {
    if (stream.IsReading())
        stops_.assign(static_cast<size_t>(std::max(GetElemCount(), 0)), Stop{});
    if (stream.IsCollecting())
        return;
    // Spare slots are filed too. Reading expects as many entries as the element count says, so
    // writing relies on stops_ having that length.
    for (Stop& stop : stops_) {
        stream.Short(&stop.kind);
        stream.LongC(&stop.position);
    }
}

void TabTable::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<TabTable&>(other);
    std::swap(stops_, o.stops_);
    std::swap(count_, o.count_);
}

TabTable* NewTabTable(std::vector<TabTable::Stop> stops) {
    TabTable* table = NewObject<TabTable>();
    try {
        table->SetStops(std::move(stops));
    } catch (...) {
        // Taking and dropping a reference disposes of the half-made table before the exception
        // goes on.
        table->Retain();
        table->Release();
        throw;
    }
    return table;
}

void ScaleTabs(TabTable* table, double factor) {
    if (table)
        table->Scale(factor);
}

// A leader of 0 means "keep": a moved stop takes its character along and a new one gets none. A
// negative leader stores 0xFFFF, "none".
void MoveTabWithLeader(TabTable& table, std::u16string& leaders, int32_t kind, Fixed from, Fixed to,
                       int32_t leader) {
    auto stored = [](int32_t value) { return value < 0 ? char16_t{0xFFFF} : static_cast<char16_t>(value); };
    // The source index must be taken before MoveTab and the target index after it, because the
    // move renumbers the stops.
    const int32_t source = from == TabTable::kNoPosition ? -1 : table.TabIndexAt(from);
    // Adding a stop where one already stands just changes its kind, so no character may be
    // inserted.
    const bool moveLeaders = !(from == TabTable::kNoPosition && to != TabTable::kNoPosition &&
                               table.FindTabKind(to) != TabTable::kNoStop);
    table.MoveTab(kind, from, to);
    const int32_t target = to == TabTable::kNoPosition ? -1 : table.TabIndexAt(to);
    if (!moveLeaders)
        return;
    auto len = [&] { return static_cast<int32_t>(leaders.size()); };
    // Leaders of stops that had none yet are "none". A new stop's leader is
    // inserted, so only the stops before it need one first.
    const int32_t need = source < 0 ? target : std::max(source, target) + 1;
    if (need > len() && need <= table.ExplicitCount() + 1)
        leaders.resize(static_cast<size_t>(need), char16_t{0xFFFF});
    if (source == target) {
        if (source >= 0 && source < len() && leader != 0)
            leaders[static_cast<size_t>(source)] = stored(leader);
    } else if (target < 0) {
        if (source >= 0 && source < len())
            leaders.erase(static_cast<size_t>(source), 1);
    } else if (source < 0) {
        leaders.insert(std::min<size_t>(static_cast<size_t>(target), leaders.size()), 1,
                       stored(leader != 0 ? leader : -1));
    } else if (source < len()) {
        char16_t moved = leaders[static_cast<size_t>(source)];
        if (leader != 0)
            moved = stored(leader);
        // With stops at 36, 72 and 108 and leaders "abc", moving 36 to 90 gives source 0 and
        // target 1: the erase leaves "bc" and the insert makes "bac". The target already counts
        // without the old stop, so erasing has to come first.
        leaders.erase(static_cast<size_t>(source), 1);
        leaders.insert(std::min<size_t>(static_cast<size_t>(target), leaders.size()), 1, moved);
    }
    if (leaders.size() > 256)
        leaders.resize(256);
}

}  // namespace iw
