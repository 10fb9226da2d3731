/*
 * Keeps tab stops sorted by position, continues them with computed default stops on lookup, and
 * streams them with the vector sized from the inherited element count, which SetStops keeps in
 * step.
 */
#include "text/TabTable.h"

#include <algorithm>
#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(TabTable);

int32_t TabTable::GetTab(int32_t index, Fixed* position) const {
    if (index >= 0 && index < GetTabCount()) {
        *position = stops_[static_cast<size_t>(index)].position;
        return stops_[static_cast<size_t>(index)].kind;
    }
    const Fixed last = stops_.empty() ? 0 : std::max<Fixed>(stops_.back().position, 0);
    const int32_t past = std::max(index - GetTabCount(), 0);
    // Defaults fall on multiples of the step strictly beyond the last stop: with one stop at 50
    // points, index 1 gives (1 + 1 + 0) * 36 = 72 and index 2 gives 108, while a stop at exactly
    // 72 is followed by 108.
    const int64_t base = (static_cast<int64_t>(last) / kDefaultStep + 1 + past) * kDefaultStep;
    *position = static_cast<Fixed>(std::min<int64_t>(base, 32000LL * kFixedOne));
    return kDefaultKind;
}

void TabTable::SetStops(std::vector<Stop> stops) {
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.position < b.position; });
    // The count is set before the vector is replaced, so a refusal leaves the old stops in place.
    if (stops.size() > 500 || !SetElemCount(static_cast<int32_t>(stops.size())))
        Raise(err::kMemory);
    stops_ = std::move(stops);
}

void TabTable::FileFields(NoteableStream& stream) {
    int16_t count = static_cast<int16_t>(stops_.size());
    stream.Short(&count);
    if (stream.IsReading() && (count < 0 || count > GetElemCount()))
        Raise(err::kBadData);
}

void TabTable::FileElements(NoteableStream& stream) {
    if (stream.IsReading())
        stops_.assign(static_cast<size_t>(GetElemCount()), Stop{});
    if (stream.IsCollecting())
        return;
    for (Stop& stop : stops_) {
        stream.Short(&stop.kind);
        stream.LongC(&stop.position);
    }
}

void TabTable::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    std::swap(stops_, static_cast<TabTable&>(other).stops_);
}

TabTable* NewTabTable(std::vector<TabTable::Stop> stops) {
    TabTable* table = NewObject<TabTable>();
    try {
        table->SetStops(std::move(stops));
    } catch (...) {
        // Nothing owns the new table yet, so taking and dropping a reference disposes of it.
        table->Retain();
        table->Release();
        throw;
    }
    return table;
}

}  // namespace iw
