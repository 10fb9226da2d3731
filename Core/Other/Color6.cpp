/*
 * Holds a colour as an array of components, with the RGB set first when its flag is present and
 * the CMYK set after it. The setters rewrite the array and the model flags together and then call
 * Update, which derives the cached display colour. Readers take a stored set where there is one
 * and otherwise compute or borrow the values. Unnamed colours go through InternColor, so code must
 * carry on with the object it returns, which may differ from the one passed in.
 */
#include "Core/Other/Color6.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Core/Db/ElementTypes.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Table.h"
#include "Core/Other/FixedRect.h"

namespace iw {

IW_REGISTER_CLASS(Color6);

namespace {

struct ColorTableState : RuntimeState {
    OPtr<Table> table = NewTable();
};

int32_t CompareColorEntries(const Object* candidate, const Object* entry) {
    return CompareObjects(candidate, entry);
}

int32_t ThreeWayCompare(int32_t a, int32_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

Color6::Color6(const Color6& other)
    : MpObject(other),
      name_(RetainObj(other.name_)),
      libraryName_(RetainObj(other.libraryName_)),
      display_{other.display_[0], other.display_[1], other.display_[2]},
      model_(other.model_),
      colorFlags_(other.colorFlags_) {}

Color6::~Color6() {
    // The table has to drop this colour before it is gone. StateIfPresent avoids creating a table
    // merely to remove from it.
    if (auto* state = Runtime::Get().StateIfPresent<ColorTableState>())
        state->table->Remove(this);
    ReleaseObj(name_);
    ReleaseObj(libraryName_);
}

void Color6::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<Color6&>(other);
    std::swap(name_, o.name_);
    std::swap(libraryName_, o.libraryName_);
    std::swap(display_, o.display_);
    std::swap(model_, o.model_);
    std::swap(colorFlags_, o.colorFlags_);
}

Object* Color6::Init(int32_t classId) {
    MpObject::Init(classId);
    SetCMYK(0, 0, 0, 65535);
    return this;
}

int32_t Color6::Compare(const Object* other) const {
    if (other == this)
        return 0;
    const auto* o = ObjectCast<Color6>(other);
    if (!o)
        return Object::Compare(other);
    if (int32_t c = ThreeWayCompare(GetClassId(), o->GetClassId()))
        return c;
    if (int32_t c = CompareObjects(name_, o->name_))
        return c;
    if (int32_t c = ThreeWayCompare(model_, o->model_))
        return c;
    if (int32_t c = ThreeWayCompare(colorFlags_, o->colorFlags_))
        return c;
    // Settling the counts first keeps the loop below inside both arrays. The display colour and
    // the library name take no part in the comparison.
    if (int32_t c = ThreeWayCompare(GetElemCount(), o->GetElemCount()))
        return c;
    for (int32_t i = 0; i < GetElemCount(); ++i)
        if (int32_t c = ThreeWayCompare(Component(i), o->Component(i)))
            return c;
    return 0;
}

void Color6::FileFields(NoteableStream& stream) {
    stream.ObjectRef(&name_, true);
    // The unsigned values pass through signed 16-bit words with their bits unchanged: 65535
    // travels as -1 and is 65535 again when read back.
    int16_t words[4] = {static_cast<int16_t>(display_[0]), static_cast<int16_t>(display_[1]),
                        static_cast<int16_t>(display_[2]), static_cast<int16_t>(model_)};
    stream.Shorts(4, words);
    int16_t flags = static_cast<int16_t>(colorFlags_);
    stream.Short(&flags);
    if (stream.GetVersion() >= 5)
        stream.ObjectRef(&libraryName_, true);
    if (stream.IsReading()) {
        for (int i = 0; i < 3; ++i)
            display_[i] = static_cast<uint16_t>(words[i]);
        model_ = static_cast<uint16_t>(words[3]);
        colorFlags_ = static_cast<uint16_t>(flags);
    }
}

void Color6::FileElements(NoteableStream& stream) {
    stream.LongsC(GetElemCount(), ElemsAs<int32_t>());
    if (stream.IsReading()) {
        // The sets add up, so flags for RGB and CMYK together need 7 components. Without this
        // check Component could read past the end of the array.
        const int32_t needed = ((model_ & kColorModelRGB) ? 3 : 0) + ((model_ & kColorModelCMYK) ? 4 : 0) +
                               ((model_ & kColorModelSixInk) ? 6 : 0);
        if (GetElemCount() < needed)
            Raise(err::kBadData);
    }
}

Object* Color6::ResolveAfterRead(bool*) {
    Update();
    return InternColor(this);
}

bool Color6::UsesColor(Object* color, int32_t, bool, DocMan*) {
    return color == this;
}

Object* Color6::Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) {
    auto* o = ObjectCast<Color6>(other);
    uint16_t a[4], b[4];
    GetCMYK(a);
    if (o)
        o->GetCMYK(b);
    int32_t largest = 0;
    for (int i = 0; o && i < 4; ++i)
        largest = std::max(largest, std::abs(static_cast<int32_t>(a[i]) - b[i]));
    // The difference is written before the early returns, so a check-only call still gets it. It
    // is the largest CMYK channel gap, capped for the 16-bit result: black against white gives
    // 65535, stored as 32767.
    if (difference)
        *difference = static_cast<int16_t>(std::min(largest, 32767));
    if (checkOnly)
        return nullptr;
    if (!o || o == this)
        return this;
    uint16_t mix[4];
    // The gap is taken as a signed 32-bit value so that a channel can also fall. From 10000 to
    // 30000 with t at one half the result is 20000.
    for (int i = 0; i < 4; ++i)
        mix[i] = static_cast<uint16_t>(a[i] + FixedMul(t, static_cast<int32_t>(b[i]) - a[i]));
    Color6* color = NewColor6();
    color->SetCMYK(mix[0], mix[1], mix[2], mix[3]);
    Color6* shared = InternColor(color);
    // An equal colour was already in the table, so the new mixture is surplus; taking and dropping
    // a reference disposes of it.
    if (shared != color) {
        color->Retain();
        color->Release();
    }
    return shared;
}

Object* Color6::Duplicate(DocumentContext*, Block*, Object*, DocMan*) {
    return name_ ? Clone() : InternColor(this);
}

void Color6::GetTag(TagId id, TagValue* value) const {
    if (value)
        *value = id == tag::kName ? TagValue::Obj(name_) : TagValue();
}

void Color6::PutTag(TagId id, const TagValue* value) {
    if (id == tag::kName)
        SetName(value ? value->AsObject() : nullptr);
}

void Color6::SetName(Object* name) {
    // The new name is retained before the old one is released, so setting the same name again
    // cannot destroy it in between.
    Object* old = std::exchange(name_, RetainObj(name));
    ReleaseObj(old);
}

// Replaces whatever sets were stored: the array shrinks or grows to three components and the CMYK
// and six-ink flags are cleared.
void Color6::SetRGB(uint16_t r, uint16_t g, uint16_t b) {
    if (!SetElemCount(3))
        Raise(err::kMemory);
    int32_t* c = ElemsAs<int32_t>();
    c[0] = r;
    c[1] = g;
    c[2] = b;
    model_ = kColorModelRGB;
    Update();
}

void Color6::SetCMYK(uint16_t cyan, uint16_t magenta, uint16_t yellow, uint16_t black) {
    // A stored RGB set is kept in front. With model 1 the array grows to 7, CMYK takes indexes 3
    // to 6 and the model becomes 3; a six-ink flag is dropped.
    const int32_t offset = (model_ & kColorModelRGB) ? 3 : 0;
    if (!SetElemCount(offset + 4))
        Raise(err::kMemory);
    int32_t* c = ElemsAs<int32_t>() + offset;
    c[0] = cyan;
    c[1] = magenta;
    c[2] = yellow;
    c[3] = black;
    model_ = static_cast<uint16_t>((model_ & kColorModelRGB) | kColorModelCMYK);
    Update();
}

uint16_t Color6::GetModel() const {
    uint16_t m = model_;
    // When both sets are stored CMYK leads, so flags 3 answer 2. Update and IsWhite follow this
    // choice, while GetRGB still returns the stored RGB set.
    if ((m & kColorModelRGB) && (m & kColorModelCMYK))
        m &= static_cast<uint16_t>(~kColorModelRGB);
    return m;
}

void Color6::GetRGB(uint16_t out[3]) const {
    if (model_ & kColorModelRGB) {
        for (int i = 0; i < 3; ++i)
            out[i] = Component(i);
    } else {
        GetDisplayRGB(out);
    }
}

void Color6::GetDisplayRGB(uint16_t out[3]) const {
    for (int i = 0; i < 3; ++i)
        out[i] = display_[i];
}

void Color6::GetCMYK(uint16_t out[4]) const {
    if (model_ & kColorModelCMYK) {
        for (int i = 0; i < 4; ++i)
            out[i] = Component(CmykOffset() + i);
        return;
    }
    uint16_t rgb[3];
    GetRGB(rgb);
    // Near-white, with each channel at least 65280, becomes no ink at all. An equal grey uses
    // black alone, so 16384 in each channel gives K 49151. Other colours are complemented with no
    // black: pure red gives (0, 65535, 65535, 0).
    if (rgb[0] >= 0xFF00 && rgb[1] >= 0xFF00 && rgb[2] >= 0xFF00) {
        out[0] = out[1] = out[2] = out[3] = 0;
    } else if (rgb[0] == rgb[1] && rgb[1] == rgb[2]) {
        out[0] = out[1] = out[2] = 0;
        out[3] = static_cast<uint16_t>(65535 - rgb[0]);
    } else {
        out[0] = static_cast<uint16_t>(65535 - rgb[0]);
        out[1] = static_cast<uint16_t>(65535 - rgb[1]);
        out[2] = static_cast<uint16_t>(65535 - rgb[2]);
        out[3] = 0;
    }
}

bool Color6::IsWhite() const {
    // CMYK white must be exactly zero in each ink, whereas RGB white has the same tolerance as in
    // GetCMYK.
    if (!(GetModel() & kColorModelRGB)) {
        uint16_t cmyk[4];
        GetCMYK(cmyk);
        return cmyk[0] == 0 && cmyk[1] == 0 && cmyk[2] == 0 && cmyk[3] == 0;
    }
    uint16_t rgb[3];
    GetRGB(rgb);
    return rgb[0] >= 65280 && rgb[1] >= 65280 && rgb[2] >= 65280;
}

bool Color6::CanOverprint() const {
    return !IsWhite();
}

void Color6::Update() {
    if (GetModel() & kColorModelRGB) {
        for (int i = 0; i < 3; ++i)
            display_[i] = Component(i);
        return;
    }
    uint16_t cmyk[4];
    GetCMYK(cmyk);
    RGBColor16 rgb;
    CMYKToRGB(CMYKColor{cmyk[0], cmyk[1], cmyk[2], cmyk[3]}, rgb);
    display_[0] = rgb.red;
    display_[1] = rgb.green;
    display_[2] = rgb.blue;
}

Color6* NewColor6() {
    return NewObject<Color6>();
}

Color6* InternColor(Color6* color) {
    // Null and named colours bypass the table. For the rest an equal colour may come back instead
    // of the argument, and since that object is shared, changing it in place would affect all its
    // users.
    if (!color || color->GetName())
        return color;
    return static_cast<Color6*>(Runtime::Get().State<ColorTableState>().table->Intern(color, CompareColorEntries));
}

}  // namespace iw
