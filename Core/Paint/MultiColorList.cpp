/*
 * Keeps gradient stops in a plain element array whose colour pointers each own one reference.
 * Since the array moves stops as raw bytes, the methods here balance those references by hand
 * whenever a stop is copied, replaced or dropped. InsertStop keeps the positions ascending, and
 * ColorAt relies on that order to find the pair around a position. Interpolate and Duplicate build
 * their results in a guard, so an exception on the way destroys the unfinished list.
 */
#include "Core/Paint/MultiColorList.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/Props/MpObject.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Props/AttributedCopy.h"

namespace iw {

IW_REGISTER_CLASS(MultiColorList);

namespace multicolorlist_detail {

inline constexpr int32_t kCannotBlendLists = 16;

int32_t ThreeWay(int64_t a, int64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace multicolorlist_detail

MultiColorList::MultiColorList(const MultiColorList& other) : Fileable(other), word_(other.word_) {
    // The base copy brings over the pointers alone, so each colour needs a reference of its own
    // here; without it both lists would release the same one.
    for (int32_t i = 0; i < GetElemCount(); ++i)
        RetainObj(Stops()[i].color);
}

MultiColorList::~MultiColorList() {
    for (int32_t i = 0; i < GetElemCount(); ++i)
        ReleaseObj(std::exchange(Stops()[i].color, nullptr));
}

void MultiColorList::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    std::swap(word_, static_cast<MultiColorList&>(other).word_);
}

void MultiColorList::FileFields(NoteableStream& stream) {
    int16_t word = static_cast<int16_t>(word_);
    stream.Short(&word);
    if (stream.IsReading())
        word_ = static_cast<uint16_t>(word);
}

void MultiColorList::FileElements(NoteableStream& stream) {
    // Stop indices are 16-bit.
    if (stream.IsReading() && GetElemCount() > 32767)
        Raise(err::kBadData);
    for (int32_t i = 0; i < GetElemCount(); ++i) {
        ColorStop& stop = Stops()[i];
        if (stream.IsReading()) {
            // What the element memory held before the read is not a valid colour, so it is cleared
            // before use. The key is not in the stream and starts at 0.
            stop.color = nullptr;
            stop.key = 0;
        }
        // The colour is read into a local and enters the stop only after its class is checked. A
        // wrong object is released here while the stop still holds null, so the destructor does
        // not release it a second time.
        Object* color = stop.color;
        stream.ObjectRef(&color, true);
        if (stream.IsReading() && color && !color->IsKindOf(classid::kColor6)) {
            ReleaseObj(color);
            Raise(err::kBadData);
        }
        stop.color = color;
        stream.Long(&stop.position);
        stream.Long(&stop.third);
    }
}

// This getter and the three after it answer null or 0 for an index outside the list, so callers
// need not check the range first.
Object* MultiColorList::GetColor(int16_t index) const {
    return index >= 0 && index < GetElemCount() ? Stops()[index].color : nullptr;
}

Fixed MultiColorList::GetPosition(int16_t index) const {
    return index >= 0 && index < GetElemCount() ? Stops()[index].position : 0;
}

intptr_t MultiColorList::GetKey(int16_t index) const {
    return index >= 0 && index < GetElemCount() ? Stops()[index].key : 0;
}

Fixed MultiColorList::GetThird(int16_t index) const {
    return index >= 0 && index < GetElemCount() ? Stops()[index].third : 0;
}

void MultiColorList::SetKey(int16_t index, intptr_t key) {
    if (index >= 0 && index < GetElemCount())
        Stops()[index].key = key;
}

void MultiColorList::SetColor(int16_t index, Object* color) {
    if (index < 0 || index >= GetElemCount())
        return;
    // The new colour is retained before the old one is released, so setting the colour a stop
    // already has cannot destroy it in between.
    Object* old = std::exchange(Stops()[index].color, RetainObj(color));
    ReleaseObj(old);
}

void MultiColorList::InsertStop(Object* color, Fixed position, intptr_t key) {
    const int32_t n = GetElemCount();
    // Passing over equal positions puts the new stop behind them: with stops at 0, 32768 and
    // 65536, one inserted at 32768 lands at index 2.
    int32_t at = 0;
    while (at < n && Stops()[at].position <= position)
        ++at;
    // The limit keeps every index within 16 bits. Raising here, before the colour is retained,
    // leaks no reference.
    if (n >= 32767 || !SetElemCount(n + 1))
        Raise(err::kMemory);
    // The array is fetched after the resize, which may have moved it.
    ColorStop* stops = Stops();
    std::memmove(stops + at + 1, stops + at, sizeof(ColorStop) * static_cast<size_t>(n - at));
    stops[at] = ColorStop{RetainObj(color), position, -kFixedOne, key};
}

// Removes the first stop with the key and no other, which matters because stops read from a file
// or made by Interpolate all start with key 0. The colour is released last, when the list no
// longer refers to it.
void MultiColorList::RemoveStopByKey(intptr_t key) {
    const int32_t n = GetElemCount();
    for (int32_t i = 0; i < n; ++i) {
        if (Stops()[i].key != key)
            continue;
        Object* color = Stops()[i].color;
        std::memmove(Stops() + i, Stops() + i + 1, sizeof(ColorStop) * static_cast<size_t>(n - i - 1));
        SetElemCount(n - 1);
        ReleaseObj(color);
        return;
    }
}

void MultiColorList::ReplaceColorByKey(intptr_t key, Object* color) {
    for (int32_t i = 0; i < GetElemCount(); ++i) {
        if (Stops()[i].key == key) {
            SetColor(static_cast<int16_t>(i), color);
            return;
        }
    }
}

bool MultiColorList::IsEndKey(intptr_t key) const {
    const int32_t n = GetElemCount();
    return n > 0 && (Stops()[0].key == key || Stops()[n - 1].key == key);
}

Object* MultiColorList::ColorAt(Fixed t) const {
    const int32_t n = GetElemCount();
    if (n == 0)
        return nullptr;
    if (t <= 0)
        return Stops()[0].color;
    if (t >= kFixedOne)
        return Stops()[n - 1].color;
    // The first pair whose range includes t, both ends counted, gives the colour. With stops at 0,
    // 16384 and 65536, t = 32768 falls in the second pair: 16384 of a span of 49152 is about
    // 21845, a third of the way. A single stop forms no pair, so any t between the ends gives
    // null.
    for (int32_t i = 0; i + 1 < n; ++i) {
        const ColorStop& a = Stops()[i];
        const ColorStop& b = Stops()[i + 1];
        if (a.position > t || t > b.position)
            continue;
        const Fixed span = b.position - a.position;
        // Two stops at one position: the later one's colour (no 0 / 0).
        if (span <= 0)
            return BlendAttrCached(a.color, b.color, kFixedOne);
        const Fixed u = std::clamp(FixedDiv(t - a.position, span), 0, kFixedOne);
        return BlendAttrCached(a.color, b.color, u);
    }
    return nullptr;
}

// With checkOnly set, no list is built and the answer is null; only the largest colour difference
// is reported. Blending a list with itself answers that same list, not a copy.
Object* MultiColorList::Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) {
    if (other == this) {
        if (difference)
            *difference = 0;
        return checkOnly ? nullptr : this;
    }
    auto* o = ObjectCast<MultiColorList>(other);
    if (!o || o->GetElemCount() != GetElemCount())
        Raise(multicolorlist_detail::kCannotBlendLists);
    int16_t largest = 0;
    NewGuard<MultiColorList> result(checkOnly ? nullptr : NewMultiColorList());
    for (int32_t i = 0; i < GetElemCount(); ++i) {
        int16_t d = 0;
        // InsertStop takes its own reference, so this one can be dropped at the end of each round.
        OPtr<Object> color(InterpolateAttr(Stops()[i].color, o->Stops()[i].color, t, checkOnly, &d));
        // Measures are unsigned 16-bit values.
        if (static_cast<uint16_t>(d) > static_cast<uint16_t>(largest))
            largest = d;
        if (checkOnly)
            continue;
        const Fixed p = Stops()[i].position;
        const Fixed q = o->Stops()[i].position;
        // A t outside 0 to 1.0 takes the nearer end's position unchanged. Between them, p = 16384
        // and q = 49152 at t = 32768 give 32768.
        const Fixed position = t < 0 ? p : t > kFixedOne ? q : p + FixedMul(t, q - p);
        result->InsertStop(color.get(), position, 0);
    }
    if (difference)
        *difference = largest;
    return checkOnly ? nullptr : result.Hand();
}

bool MultiColorList::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) const {
    for (int32_t i = 0; i < GetElemCount(); ++i) {
        auto* c = ObjectCast<MpObject>(Stops()[i].color);
        if (c && c->UsesColor(color, flags, redraw, docMan))
            return true;
    }
    return false;
}

// The clone starts with the same colours, and only those that CloneIfAttributed replaces are
// exchanged. If none is, the guard destroys the clone and the caller gets this list back, so the
// result may be shared.
MultiColorList* MultiColorList::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    NewGuard<MultiColorList> copy(static_cast<MultiColorList*>(Clone()));
    bool changed = false;
    for (int32_t i = 0; i < GetElemCount(); ++i) {
        OPtr<Object> color(CloneIfAttributed(Stops()[i].color, target, block, container, docMan));
        if (color.get() != Stops()[i].color) {
            copy->SetColor(static_cast<int16_t>(i), color.get());
            changed = true;
        }
    }
    return changed ? copy.Hand() : this;
}

// All positions are compared before any colour, so a difference in position decides even when an
// earlier stop's colour differs. The word, the third values and the keys take no part: lists that
// differ only there compare equal.
int32_t MultiColorList::CompareFields(const MultiColorList* other, bool deep) const {
    using multicolorlist_detail::ThreeWay;
    if (other == this)
        return 0;
    if (int32_t c = ThreeWay(GetElemCount(), other->GetElemCount()))
        return c;
    for (int32_t i = 0; i < GetElemCount(); ++i)
        if (int32_t c = ThreeWay(Stops()[i].position, other->Stops()[i].position))
            return c;
    for (int32_t i = 0; i < GetElemCount(); ++i) {
        const Object* a = Stops()[i].color;
        const Object* b = other->Stops()[i].color;
        if (deep) {
            if (int32_t c = CompareObjects(a, b))
                return c;
        } else if (a != b) {
            // std::less gives a total order even for unrelated addresses, which the plain operator
            // does not promise. The order means nothing beyond this run of the program.
            return std::less<const Object*>()(a, b) ? -1 : 1;
        }
    }
    return 0;
}

MultiColorList* NewMultiColorList() {
    return NewObject<MultiColorList>();
}

MultiColorList* UsableList(Object* list) {
    auto* l = ObjectCast<MultiColorList>(list);
    return l && l->GetCount() > 0 ? l : nullptr;
}

// Two missing lists are equal by the first test, and the null checks must come before
// CompareFields, which reads through both pointers.
int32_t CompareColorLists(const MultiColorList* a, const MultiColorList* b, bool deep) {
    if (a == b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    return a->CompareFields(b, deep);
}

}  // namespace iw
