/*
 * Holds a halftone screen as a reference-counted spot-function name with an angle and a frequency,
 * and carries it through copying, filing, ordering and inheritance. Two name tables live beside it
 * in the runtime's state and are filled on first lookup; their indexes differ, "Round dot" being 1
 * in the first and 0 in the second. Each halftone owns one reference to its spot object, which the
 * copy, Set and the destructor keep in balance.
 */
#include "Core/Paint/Halftone.h"

#include <array>
#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Runtime.h"

namespace iw {

IW_REGISTER_CLASS(Halftone);

namespace halftone_detail {

struct HalftoneScreenState : RuntimeState {
    std::array<MName*, 4> names{};
    std::array<MName*, 4> screenNames{};
};

int32_t Order3(int32_t a, int32_t b) {
    // Compares instead of subtracting, since the difference of two distant 32-bit values can
    // overflow.
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace halftone_detail

void InternHalftoneScreens() {
    auto& state = Runtime::Get().State<halftone_detail::HalftoneScreenState>();
    // The first slot doubles as the mark that the table is filled.
    if (state.names[0])
        return;
    static constexpr std::array<const char*, 4> kTexts = {"Default", "Round dot", "Line", "Ellipse"};
    for (size_t i = 0; i < kTexts.size(); ++i)
        state.names[i] = MNameIntern(kTexts[i]);
}

MName* HalftoneScreenName(int index) {
    if (index < 0 || index > 3)
        return nullptr;
    InternHalftoneScreens();
    return Runtime::Get().State<halftone_detail::HalftoneScreenState>().names[static_cast<size_t>(index)];
}

void InternScreenNames() {
    auto& state = Runtime::Get().State<halftone_detail::HalftoneScreenState>();
    if (state.screenNames[0])
        return;
    static constexpr std::array<const char*, 4> kTexts = {"Round dot", "Line", "Ellipse", "Dot"};
    for (size_t i = 0; i < kTexts.size(); ++i)
        state.screenNames[i] = MNameIntern(kTexts[i]);
}

MName* ScreenName(int index) {
    if (index < 0 || index > 3)
        return nullptr;
    InternScreenNames();
    return Runtime::Get().State<halftone_detail::HalftoneScreenState>().screenNames[static_cast<size_t>(index)];
}

Halftone::Halftone(const Halftone& other)
    : MpObject(other), spot_(RetainObj(other.spot_)), angle_(other.angle_), frequency_(other.frequency_),
      second_(other.second_) {}

Halftone::~Halftone() {
    ReleaseObj(spot_);
}

void Halftone::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    // The references travel with the swapped pointers, so no counts change.
    auto& o = static_cast<Halftone&>(other);
    std::swap(spot_, o.spot_);
    std::swap(angle_, o.angle_);
    std::swap(frequency_, o.frequency_);
    std::swap(second_, o.second_);
}

void Halftone::FileFields(NoteableStream& stream) {
    // One routine both reads and writes, so this sequence of calls is the file layout and must not
    // be reordered.
    stream.ObjectRef(&spot_, true);
    // A null spot passes; an object of another kind is refused before the numbers are read.
    if (stream.IsReading() && spot_ && !spot_->IsKindOf(classid::kMName))
        Raise(err::kBadData);
    stream.Long(&angle_);
    stream.Short(&frequency_);
    stream.Short(&second_);
}

int32_t Halftone::Compare(const Object* other) const {
    const auto* o = ObjectCast<Halftone>(other);
    if (!o)
        return MpObject::Compare(other);
    if (int32_t c = halftone_detail::Order3(angle_, o->angle_))
        return c;
    // Equal angles with frequencies 60 and 75 give -1 here, before the spots are looked at.
    if (int32_t c = halftone_detail::Order3(frequency_, o->frequency_))
        return c;
    return CompareObjects(spot_, o->spot_);
}

Object* Halftone::Rebase(PropValue oldValue, PropValue newValue) {
    Object* oldObject = oldValue.present ? oldValue.object : nullptr;
    Object* newObject = newValue.present ? newValue.object : nullptr;
    if (oldObject && CompareObjects(this, oldObject) == 0)
        return newObject ? newObject->Clone() : nullptr;
    return newObject ? nullptr : this;
}

void Halftone::GetScreen(Object** spot, Fixed* angle, Fixed* frequency) const {
    if (spot)
        *spot = spot_;
    if (angle)
        *angle = angle_;
    // 60 lines per inch become 60 * 65536 = 3932160. The shift is done unsigned so that a negative
    // frequency never shifts a signed value.
    if (frequency)
        *frequency = static_cast<Fixed>(static_cast<uint32_t>(frequency_) << 16);
}

void Halftone::Set(Object* spot, Fixed angle, int16_t frequency) {
    // The new spot is retained before the old one is released, so setting the same object again
    // cannot free it in between. second_ keeps its value.
    Object* old = std::exchange(spot_, RetainObj(spot));
    ReleaseObj(old);
    angle_ = angle;
    frequency_ = frequency;
}

Halftone* NewHalftone(Object* spot, Fixed angle, int16_t frequency) {
    // The guard holds the new object until Hand passes it to the caller.
    NewGuard<Halftone> halftone(NewObject<Halftone>());
    halftone->Set(spot, angle, frequency);
    return halftone.Hand();
}

}  // namespace iw
