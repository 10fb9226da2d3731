/*
 * Reads and writes the colour classes of older documents and converts them to and from the current
 * Color6 family. On reading, FileFields fills an object, then ResolveAfterRead builds the current
 * equivalent through the virtual ToCurrentColor and answers what that colour resolves to. On
 * writing, the ToOldColor methods build an older object from a current one. The conversions return
 * objects nobody holds yet, so code that abandons one has to go through DropUnheld.
 */
#include "Core/Paint/OldColors.h"

#include <utility>

#include "Core/Props/ElementTypes.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Paint/Color6.h"

namespace iw {

IW_REGISTER_CLASS(Color);
IW_REGISTER_CLASS(ProcessColor);
IW_REGISTER_CLASS(SpotColor);
IW_REGISTER_CLASS(PantoneColor);
IW_REGISTER_CLASS(TintColor);

namespace oldcolors_detail {

// The stream moves signed shorts, so the value passes through one and keeps its bits: 65535
// travels as -1 and comes back as 65535. It is stored back only on reading, which leaves the
// source untouched when writing.
void OneShort(NoteableStream& stream, uint16_t* value) {
    int16_t v = static_cast<int16_t>(*value);
    stream.Shorts(1, &v);
    if (stream.IsReading())
        *value = static_cast<uint16_t>(v);
}

void FourShorts(NoteableStream& stream, uint16_t values[4]) {
    int16_t v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = static_cast<int16_t>(values[i]);
    stream.Shorts(4, v);
    if (stream.IsReading())
        for (int i = 0; i < 4; ++i)
            values[i] = static_cast<uint16_t>(v[i]);
}

// Angle, flags, number is the order in the file, and spot and Pantone colours share it.
void ScreenFields(NoteableStream& stream, Fixed* angle, uint16_t* flags, uint16_t* number) {
    stream.Long(angle);
    int16_t words[2] = {static_cast<int16_t>(*flags), static_cast<int16_t>(*number)};
    stream.Short(&words[0]);
    stream.Short(&words[1]);
    if (stream.IsReading()) {
        *flags = static_cast<uint16_t>(words[0]);
        *number = static_cast<uint16_t>(words[1]);
    }
}

// Frees a colour nobody holds (the factories hand out colours unheld).
void DropUnheld(Object* object) {
    if (object) {
        // The retain raises the count from zero so that the release brings it back down and frees
        // the object. An object that someone else holds survives.
        object->Retain();
        object->Release();
    }
}

// Holds value in slot in place of what slot held.
void ReplaceHeld(Object*& slot, Object* value) {
    // The new value is retained before the old one is released, so storing the object already in
    // the slot cannot free it.
    Object* old = std::exchange(slot, RetainObj(value));
    ReleaseObj(old);
}

// Swaps the screen fields that spot and Pantone colours both carry.
template <class Screened>
void SwapScreen(Screened& a, Screened& b) {
    std::swap(a.angle, b.angle);
    std::swap(a.spotFlags, b.spotFlags);
    std::swap(a.spotNumber, b.spotNumber);
}

// A spot ink of the current family with an older colour's screen.
SpotColor6* NewScreenedSpot(const uint16_t rgb[3], int16_t kind, Fixed angle, uint16_t spotFlags,
                            uint16_t spotNumber) {
    SpotColor6* color = NewSpotColor6();
    color->InitRGB(rgb, kind, angle);
    // InitRGB takes no screen flags or number; the record supplies them, with false selecting the
    // storing direction of AccessScreen.
    SpotRecord record{kind, angle, spotFlags, spotNumber};
    color->AccessScreen(&record, false);
    return color;
}

// The older K, C, M, Y order of a colour's CMYK values.
void OldKCMY(const Color6& color, uint16_t kcmy[4]) {
    // GetCMYK gives black last, and it moves to the front: 10, 20, 30, 40 becomes 40, 10, 20, 30.
    uint16_t cmyk[4];
    color.GetCMYK(cmyk);
    kcmy[0] = cmyk[3];
    kcmy[1] = cmyk[0];
    kcmy[2] = cmyk[1];
    kcmy[3] = cmyk[2];
}

// The flags word of an older spot or tint: 4 for a colour that came with an
// EPS file, else 1 for a normal ink, else 0.
uint16_t OldFlagsOf(const Color6& color) {
    // The EPS test wins, so a normal ink that came from an EPS file is written as 4, not 5.
    if (color.IsFromEPS())
        return kOldColorFromEPS;
    return color.IsNormalInk() ? kOldColorNormalInk : 0;
}

}  // namespace oldcolors_detail


// --- Color

Color::Color(const Color& other)
    : MpObject(other), word1(other.word1), rgb{other.rgb[0], other.rgb[1], other.rgb[2]}, word2(other.word2),
      flags(other.flags), name_(RetainObj(other.name_)) {}

Color::~Color() { ReleaseObj(name_); }

// The name pointers trade places together with the references they stand for, so no counts change.
// Each override swaps the parent's members first; a field added to a class has to be added to its
// swap as well.
void Color::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<Color&>(other);
    std::swap(name_, o.name_);
    std::swap(word1, o.word1);
    std::swap(rgb, o.rgb);
    std::swap(word2, o.word2);
    std::swap(flags, o.flags);
}

void Color::SetName(Object* name) {
    oldcolors_detail::ReplaceHeld(name_, name);
}

// The same calls serve reading and writing, so their order is the file layout and must not change.
void Color::FileFields(NoteableStream& stream) {
    stream.ObjectRef(&name_, true);
    oldcolors_detail::OneShort(stream, &word1);
    for (uint16_t& v : rgb)
        oldcolors_detail::OneShort(stream, &v);
    oldcolors_detail::OneShort(stream, &word2);
    oldcolors_detail::OneShort(stream, &flags);
}

// Only the name is carried over: the components and flags of a plain Color are not passed to the
// new colour.
Color6* Color::ToCurrentColor() const {
    Color6* color = NewColor6();
    color->SetName(name_);
    return color;
}

Object* Color::ResolveAfterRead(bool* flag) {
    Color6* color = ToCurrentColor();
    Object* result = nullptr;
    try {
        // The converted colour may answer another object in its place. In that case, or when it
        // raises, the conversion has no holder and is dropped.
        result = color->ResolveAfterRead(flag);
    } catch (...) {
        oldcolors_detail::DropUnheld(color);
        throw;
    }
    if (result != color)
        oldcolors_detail::DropUnheld(color);
    return result;
}

// --- ProcessColor

void ProcessColor::SwapMembers(Object& other) {
    Color::SwapMembers(other);
    std::swap(kcmy, static_cast<ProcessColor&>(other).kcmy);
}

void ProcessColor::FileFields(NoteableStream& stream) {
    Color::FileFields(stream);
    oldcolors_detail::FourShorts(stream, kcmy);
}

Color6* ProcessColor::ToCurrentColor() const {
    Color6* color = NewColor6();
    // Black is stored first but passed last.
    color->SetCMYK(kcmy[1], kcmy[2], kcmy[3], kcmy[0]);
    color->SetName(GetName());
    return color;
}

// --- SpotColor

void SpotColor::SwapMembers(Object& other) {
    Color::SwapMembers(other);
    auto& o = static_cast<SpotColor&>(other);
    std::swap(kind, o.kind);
    std::swap(word, o.word);
    oldcolors_detail::SwapScreen(*this, o);
}

void SpotColor::FileFields(NoteableStream& stream) {
    Color::FileFields(stream);
    // The two words go through locals because the stream works on signed shorts; the members
    // change only on reading.
    int16_t words[2] = {kind, static_cast<int16_t>(word)};
    stream.Short(&words[0]);
    stream.Short(&words[1]);
    if (stream.IsReading()) {
        kind = words[0];
        word = static_cast<uint16_t>(words[1]);
    }
    oldcolors_detail::ScreenFields(stream, &angle, &spotFlags, &spotNumber);
}

Color6* SpotColor::ToCurrentColor() const {
    SpotColor6* color = oldcolors_detail::NewScreenedSpot(rgb, kind, angle, spotFlags, spotNumber);
    // Both flags can be set here, although OldFlagsOf writes one at most. The member named word
    // has no counterpart and is not carried over.
    color->SetNormalInk((flags & kOldColorNormalInk) != 0);
    color->SetFromEPS((flags & kOldColorFromEPS) != 0);
    color->SetName(GetName());
    return color;
}

// --- PantoneColor

void PantoneColor::SwapMembers(Object& other) {
    Color::SwapMembers(other);
    auto& o = static_cast<PantoneColor&>(other);
    std::swap(raw, o.raw);
    std::swap(kindWord, o.kindWord);
    std::swap(kcmy, o.kcmy);
    oldcolors_detail::SwapScreen(*this, o);
}

void PantoneColor::FileFields(NoteableStream& stream) {
    Color::FileFields(stream);
    // The six bytes are kept as read, and the conversion does not look at them.
    stream.Bytes(6, raw);
    oldcolors_detail::OneShort(stream, &kindWord);
    oldcolors_detail::FourShorts(stream, kcmy);
    oldcolors_detail::ScreenFields(stream, &angle, &spotFlags, &spotNumber);
}

Color6* PantoneColor::ToCurrentColor() const {
    Color6* color = nullptr;
    // Bit 0 decides: a kind word of 3 makes a process colour and 2 a spot ink. The process branch
    // leaves out the RGB values and the screen.
    if (kindWord & 1) {
        color = NewColor6();
    } else {
        color = oldcolors_detail::NewScreenedSpot(rgb, kSpotInk, angle, spotFlags, spotNumber);
    }
    // Set last for both kinds, so the stored inks are applied after the RGB values a spot was
    // begun with.
    color->SetCMYK(kcmy[1], kcmy[2], kcmy[3], kcmy[0]);
    color->SetName(GetName());
    return color;
}

// --- TintColor

TintColor::TintColor(const TintColor& other)
    : Color(other), tint(other.tint), reserved(other.reserved), base_(RetainObj(other.base_)) {}

TintColor::~TintColor() { ReleaseObj(base_); }

void TintColor::SwapMembers(Object& other) {
    Color::SwapMembers(other);
    auto& o = static_cast<TintColor&>(other);
    std::swap(base_, o.base_);
    std::swap(tint, o.tint);
    std::swap(reserved, o.reserved);
}

void TintColor::SetBase(Object* base) {
    oldcolors_detail::ReplaceHeld(base_, base);
}

void TintColor::FileFields(NoteableStream& stream) {
    Color::FileFields(stream);
    stream.ObjectRef(&base_, true);
    // Both families are accepted, because an older base may already have been replaced by its
    // current colour. A missing base passes.
    if (stream.IsReading() && base_ && !base_->IsKindOf(classid::kColor) && !base_->IsKindOf(classid::kColor6))
        Raise(err::kBadData);
    oldcolors_detail::OneShort(stream, &tint);
    oldcolors_detail::OneShort(stream, &reserved);
}

Color6* TintColor::ToCurrentColor() const {
    // A base of the older family not yet replaced is converted here.
    OPtr<Color6> base;
    // The holder keeps a freshly converted base alive during Init and frees it if Init raises.
    // With no usable base, Init receives null.
    if (auto* current = ObjectCast<Color6>(base_))
        base = current;
    else if (auto* old = ObjectCast<Color>(base_))
        base = old->ToCurrentColor();
    TintColor6* color = NewTintColor6();
    try {
        color->Init(base.get(), tint);
    } catch (...) {
        oldcolors_detail::DropUnheld(color);
        throw;
    }
    color->SetName(GetName());
    return color;
}

// --- Writing back

Object* Color6::ToOldColor() const {
    auto* old = NewObject<ProcessColor>();
    oldcolors_detail::OldKCMY(*this, old->kcmy);
    old->SetName(GetName());
    return old;
}

Object* SpotColor6::ToOldColor() const {
    uint16_t display[3];
    GetDisplayRGB(display);
    // RGB spots and kinds other than plain ink become a SpotColor, which has a field for the kind.
    // The rest become a PantoneColor, which stores the CMYK inks.
    if (model_ == kColorModelRGB || kind_ != kSpotInk) {
        auto* old = NewObject<SpotColor>();
        std::copy(display, display + 3, old->rgb);
        old->kind = kind_;
        old->angle = angle_;
        old->spotFlags = spotFlags_;
        old->spotNumber = spotNumber_;
        old->flags = oldcolors_detail::OldFlagsOf(*this);
        old->SetName(GetName());
        return old;
    }
    auto* old = NewObject<PantoneColor>();
    // Bit 0 clear makes ToCurrentColor read this back as a spot ink.
    old->kindWord = 0;
    oldcolors_detail::OldKCMY(*this, old->kcmy);
    std::copy(display, display + 3, old->rgb);
    old->angle = angle_;
    old->spotFlags = spotFlags_;
    old->spotNumber = spotNumber_;
    old->flags = oldcolors_detail::OldFlagsOf(*this);
    old->SetName(GetName());
    return old;
}

Object* TintColor6::ToOldColor() const {
    auto* old = NewObject<TintColor>();
    // The base goes in as it is, still of the current family; nothing here converts it.
    old->SetBase(base_);
    old->tint = tint_;
    old->flags = kOldColorNormalInk;
    old->SetName(GetName());
    return old;
}

}  // namespace iw
