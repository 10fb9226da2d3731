/*
 * Keeps a colour as 16-bit channel values in the element array, with model_ telling which groups
 * are stored, RGB first, then CMYK, then six inks, and display_ caching the screen RGB that Update
 * derives from them. Spot colours run the same readers with colour management off unless a setting
 * asks for it; tints hold no channel values of their own once they have a base, but read the base
 * and scale the result. Because the readers are virtual, a call on a tint of a tint runs down the
 * chain and applies the tints on the way back. Code that changes RGB or CMYK components must call
 * Update afterwards. Unnamed colours are shared by value through one table, so callers go on with
 * the object Intern returns, while named colours keep their identity and are matched by name in
 * document lists.
 */
#include "Core/Paint/Color6.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "Core/Props/ElementTypes.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Table.h"
#include "Core/Object/UString.h"
#include "Core/Props/BlockLists.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Paint/ColorListFind.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Props/Prefs.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(Color6);
IW_REGISTER_CLASS(SpotColor6);
IW_REGISTER_CLASS(TintColor6);

namespace color6_detail {

// Grey drawing of the background mode 7.
const PrefDefault kPrefVOBBgAlpha("VOBBgAlpha", "No");

constexpr TagId kLibraryNameTag = 857;

// The table of shared unnamed colours, kept as runtime state. Intern fills it, and a colour takes
// itself out in its destructor.
struct ColorTableState : RuntimeState {
    OPtr<Table> table = NewTable();
};

int32_t CompareEntries(const Object* candidate, const Object* entry) {
    return CompareObjects(candidate, entry);
}

// Compares rather than subtracts, so that values at the ends of the 32-bit range cannot overflow
// and turn the order round.
template <class T>
int32_t Three(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Callers pass values that may miss the range by a little: 65536 - t with t = 0 gives 65536, one
// more than 16 bits hold, and a plain cast would turn a full tint into 0.
uint16_t ClampFraction(int32_t v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); }

// a + t x (b - a), the product a 16.16 multiplication, limited to 0..65535.
uint16_t Mix(uint16_t a, uint16_t b, Fixed t) {
    // The difference is taken signed, so falling channels work too: a = 30000, b = 10000, t =
    // 32768 (one half) gives 30000 - 10000 = 20000.
    return ClampFraction(a + FixedMul(t, static_cast<int32_t>(b) - a));
}

// Spot colours leave colour management off unless "CMSpotColor" asks for
// it: modes 2 to 4 count as mode 0 while the spot computes.
struct SpotModeScope {
    SpotModeScope() {
        const int mode = CmGetMode();
        if (mode >= kCmTables && mode <= kCmDisplay && !CmSpotColorsManaged())
            scope.emplace(kCmOff);
    }
    // Empty when the current mode may stand. Otherwise the override lasts as long as this object,
    // so it has to be declared before the base class reader is called and stay in scope until that
    // returns.
    std::optional<CmScopedMode> scope;
};

std::string Percent(uint16_t v) { return std::to_string(FixedToPercent(v)) + "%"; }

}  // namespace color6_detail


// For inks: tint 0 gives no ink and 65535 leaves v as it is. The product is taken unsigned because
// 65535 x 65535 = 4294836225 fits 32 bits unsigned but not signed.
uint16_t TintScale16(uint16_t tint, uint16_t v) {
    return static_cast<uint16_t>(static_cast<uint32_t>(tint) * v / 65535u);
}

// For light values: moves v towards white by the part the tint leaves open. Tint 65535 keeps v,
// tint 0 gives 65535, and tint 32768 on v = 0 gives 0 + 32767 x 65535 / 65535 = 32767.
uint16_t TintLighten16(uint16_t tint, uint16_t v) {
    return static_cast<uint16_t>(v + static_cast<uint32_t>(65535 - tint) * (65535u - v) / 65535u);
}

// --- Color6

Color6::Color6(const Color6& other)
    : MpObject(other),
      display_{other.display_[0], other.display_[1], other.display_[2]},
      model_(other.model_),
      colorFlags_(other.colorFlags_),
      name_(RetainObj(other.name_)),
      libraryName_(RetainObj(other.libraryName_)) {}

Color6::~Color6() {
    // Looks for the table without asking for one to be made, since a colour may die when there is
    // none. Without the removal the table would keep a pointer to a dead colour.
    if (auto* state = Runtime::Get().StateIfPresent<color6_detail::ColorTableState>())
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

// Starts as solid CMYK black: no cyan, magenta or yellow and full black. The display values are
// set to 0 directly to match, without a conversion. Names and colorFlags_ are left alone.
Object* Color6::Init(int32_t classId) {
    MpObject::Init(classId);
    if (!SetElemCount(4))
        Raise(err::kMemory);
    int32_t* c = ElemsAs<int32_t>();
    c[0] = c[1] = c[2] = 0;
    c[3] = 65535;
    model_ = kColorModelCMYK;
    display_[0] = display_[1] = display_[2] = 0;
    return this;
}

// Orders by element count, then elements, flags, model and the two names. The cached display
// values take no part, so colours with equal components match whatever screen values they hold.
int32_t Color6::CompareBase(const Color6& o) const {
    if (int32_t c = color6_detail::Three<int16_t>(static_cast<int16_t>(GetElemCount()), static_cast<int16_t>(o.GetElemCount())))
        return c;
    for (int32_t i = 0; i < GetElemCount(); ++i)
        if (int32_t c = color6_detail::Three(ElemsAs<int32_t>()[i], o.ElemsAs<int32_t>()[i]))
            return c;
    if (int32_t c = color6_detail::Three(static_cast<int16_t>(colorFlags_), static_cast<int16_t>(o.colorFlags_)))
        return c;
    if (int32_t c = color6_detail::Three(model_, o.model_))
        return c;
    if (int32_t c = CompareObjects(name_, o.name_))
        return c;
    return CompareObjects(libraryName_, o.libraryName_);
}

int32_t Color6::Compare(const Object* other) const {
    if (other == this)
        return 0;
    const auto* o = ObjectCast<Color6>(other);
    if (!o)
        return Object::Compare(other);
    // Two colours of different classes do not compare equal, which is what lets SpotColor6 and
    // TintColor6 cast other to their own type once this has returned 0.
    if (int32_t c = color6_detail::Three(GetClassId(), o->GetClassId()))
        return c;
    return CompareBase(*o);
}

// One routine reads and writes, so the order of the calls is the file layout. The unsigned words
// pass through signed copies, 65535 travelling as -1, and are taken back just when reading.
void Color6::FileFields(NoteableStream& stream) {
    stream.ObjectRef(&name_, true);
    int16_t words[4] = {static_cast<int16_t>(display_[0]), static_cast<int16_t>(display_[1]),
                        static_cast<int16_t>(display_[2]), static_cast<int16_t>(model_)};
    stream.Shorts(4, words);
    int16_t flags = static_cast<int16_t>(colorFlags_);
    stream.Short(&flags);
    // Streams below version 5 carry no library name; reading one leaves libraryName_ as it was.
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
        // The stored count must cover the groups model_ claims, for instance 3 + 4 + 6 = 13 with
        // all three bits set; otherwise the component readers would run past the array. This needs
        // model_ to have been read already.
        const int32_t needed = ((model_ & kColorModelRGB) ? 3 : 0) + ((model_ & kColorModelCMYK) ? 4 : 0) +
                               ((model_ & kColorModelSixInk) ? 6 : 0);
        if (GetElemCount() < needed)
            Raise(err::kBadData);
    }
}

Object* Color6::ResolveAfterRead(bool*) {
    // The screen values are worked out anew under the settings now in effect instead of trusting
    // those in the stream. Intern may then answer with an equal colour already shared, so the
    // caller must use the returned object in place of this one.
    Update();
    return Intern(this);
}

bool Color6::UsesColor(Object* color, int32_t, bool, DocMan*) {
    return color == this;
}

// Blends towards other, t being 16.16 with 65536 as the far end. The measure is written first, so
// a caller that sets checkOnly gets it without anything being built. The result may be this colour
// itself rather than a new object.
Object* Color6::Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) {
    auto* o = ObjectCast<Color6>(other);
    if (difference)
        // The 16-bit field carries the whole measure (0 to 65535); readers
        // take it as unsigned.
        *difference = static_cast<int16_t>(static_cast<uint16_t>(std::min(ColorDifference(this, o), 65535)));
    if (checkOnly)
        return nullptr;
    if (o == this)
        return this;
    // A named colour fading to nothing or to white becomes a tint of itself, so it keeps its link
    // to the named colour: t = 16384 gives tint 49152, three quarters. This comes before the null
    // test below, which handles unnamed colours.
    if (name_ && (!o || o->IsWhite())) {
        TintColor6* tint = NewTintColor6();
        tint->Init(this, color6_detail::ClampFraction(65536 - t));
        return tint;
    }
    if (!o)
        return this;
    if (o->GetName() && IsWhite()) {
        TintColor6* tint = NewTintColor6();
        tint->Init(o, color6_detail::ClampFraction(t));
        return tint;
    }
    Color6* base = GetBaseColor();
    // Two tints of one base blend by tint alone and stay on that base. A plain Color6 answers null
    // for its base, so the null test keeps two unrelated plain colours from matching here.
    if (base && base == o->GetBaseColor()) {
        TintColor6* tint = NewTintColor6();
        tint->Init(base, color6_detail::Mix(GetTint(), o->GetTint(), t));
        return tint;
    }
    Color6* mix = NewColor6();
    // GetModel hides RGB when CMYK is stored as well, so colours holding both are mixed as inks.
    // If either side lacks CMYK, both are read as RGB. The mix is a plain colour without a name.
    if ((GetModel() & kColorModelCMYK) && (o->GetModel() & kColorModelCMYK)) {
        uint16_t a[4], b[4];
        GetCMYK(a);
        o->GetCMYK(b);
        mix->SetCMYK(color6_detail::Mix(a[0], b[0], t), color6_detail::Mix(a[1], b[1], t), color6_detail::Mix(a[2], b[2], t), color6_detail::Mix(a[3], b[3], t));
    } else {
        uint16_t a[3], b[3];
        GetRGB(a);
        o->GetRGB(b);
        mix->SetRGB(color6_detail::Mix(a[0], b[0], t), color6_detail::Mix(a[1], b[1], t), color6_detail::Mix(a[2], b[2], t));
    }
    return mix;
}

Object* Color6::Duplicate(DocumentContext*, Block* block, Object*, DocMan*) {
    // With no source list there is no membership test, so a named result joins the block's list
    // whenever it is not there yet.
    return DuplicateInList(nullptr, BlockColorList(block));
}

namespace color6_detail {

// Appends a named result to the target list unless it is there, or unless
// the colour is absent from the source list that was given.
void AppendIfWanted(Color6* original, Color6* result, MList* sourceList, MList* targetList) {
    if (!targetList || !result || !result->GetName())
        return;
    if (sourceList && sourceList->IndexOf(original) < 0)
        return;
    if (targetList->IndexOf(result) < 0)
        targetList->Append(result);
}

// The first colour of the list equal to colour by value.
Color6* FindByValue(MList* list, Color6* color) {
    if (!list)
        return nullptr;
    for (int32_t i = 0; i < list->Count(); ++i) {
        auto* entry = ObjectCast<Color6>(list->At(i));
        if (entry && CompareObjects(entry, color) == 0)
            return entry;
    }
    return nullptr;
}

}  // namespace color6_detail

// Finds or makes this colour's counterpart for the target list. A colour with name text is matched
// by name, others by value. A null target list finds nothing and has nothing added to it.
Color6* Color6::DuplicateInList(MList* sourceList, MList* targetList) {
    if (!GetNameText().empty()) {
        if (Color6* found = ListFindByKey(targetList, name_)) {
            // Same name and both spot or both not is enough to reuse the entry; the components are
            // not compared. If just one of them is a spot, the two cannot stand for each other,
            // and a uniquely named entry is used instead.
            if (found->IsSpot(nullptr) == IsSpot(nullptr))
                return found;
            Color6* renamed = ListFindOrRenameUnique(targetList, this);
            color6_detail::AppendIfWanted(this, renamed, sourceList, targetList);
            return renamed;
        }
    } else if (Color6* found = color6_detail::FindByValue(targetList, this)) {
        return found;
    }
    // Intern hands named colours back unchanged, so a named one is cloned to give the target an
    // object of its own, while an unnamed one can be shared. AppendIfWanted then skips the unnamed
    // result.
    Color6* result = name_ ? static_cast<Color6*>(Clone()) : Intern(this);
    color6_detail::AppendIfWanted(this, result, sourceList, targetList);
    return result;
}

// The emitter is optional; the pages are offered the colour either way.
void Color6::CollectInks(PSEmitter* emitter, const FixedRect* area) {
    if (emitter)
        emitter->RegisterInk(this);
    OfferColorToPages(this, area);
}

void Color6::GetTag(TagId id, TagValue* value) const {
    if (!value)
        return;
    if (id == tag::kName)
        *value = TagValue::Obj(name_);
    else if (id == color6_detail::kLibraryNameTag)
        *value = TagValue::Obj(libraryName_);
    else
        MpObject::GetTag(id, value);
}

void Color6::PutTag(TagId id, const TagValue* value) {
    if (id == tag::kName)
        SetName(value ? value->AsObject() : nullptr);
    else if (id == color6_detail::kLibraryNameTag)
        SetLibraryName(value ? value->AsObject() : nullptr);
    else
        MpObject::PutTag(id, value);
}

void Color6::RemoveTag(TagId id) {
    if (id == tag::kName)
        SetName(nullptr);
    else if (id == color6_detail::kLibraryNameTag)
        SetLibraryName(nullptr);
    else
        MpObject::RemoveTag(id);
}

uint16_t Color6::TagState(TagId id) {
    if (id == tag::kName)
        return name_ ? 1 : 0;
    if (id == color6_detail::kLibraryNameTag)
        return libraryName_ ? 1 : 0;
    return MpObject::TagState(id);
}

void Color6::SetName(Object* name) {
    // The new name is retained before the old one is released, so setting the name already held
    // cannot destroy it in between.
    Object* old = std::exchange(name_, RetainObj(name));
    ReleaseObj(old);
}

void Color6::SetLibraryName(Object* name) {
    Object* old = std::exchange(libraryName_, RetainObj(name));
    ReleaseObj(old);
}

// Empty for a missing name and also for a name object that is not a UString. Intern and
// AppendIfWanted test the object instead, so a name object with empty text still counts as a name
// there.
std::string Color6::GetNameText() const {
    const auto* text = ObjectCast<UString>(name_);
    return text ? text->GetString() : std::string();
}

// Null means the colour is not derived from another one.
Color6* Color6::GetBaseColor() { return nullptr; }

// A colour holding both RGB and CMYK answers as CMYK, so Update and IsWhite go by its inks. GetRGB
// tests model_ itself and still returns the stored RGB.
uint16_t Color6::GetModel() const {
    uint16_t m = model_;
    if ((m & kColorModelRGB) && (m & kColorModelCMYK))
        m &= static_cast<uint16_t>(~kColorModelRGB);
    return m;
}

// Takes stored six inks first, then a conversion from stored RGB, then the four inks with orange
// and green at 0. RGB is preferred here even when CMYK is stored too.
void Color6::GetSixInks(uint16_t out[6]) const {
    if (model_ & kColorModelSixInk) {
        const int32_t offset = CmykOffset() + ((model_ & kColorModelCMYK) ? 4 : 0);
        for (int i = 0; i < 6; ++i)
            out[i] = Component(offset + i);
        return;
    }
    if (model_ & kColorModelRGB) {
        uint8_t inks[6];
        CmRGBToSixInks(static_cast<uint8_t>(Component(0) >> 8), static_cast<uint8_t>(Component(1) >> 8),
                       static_cast<uint8_t>(Component(2) >> 8), inks, true);
        // The conversion works in 8 bits, so a full ink comes back as 255 << 8 = 65280, not 65535.
        for (int i = 0; i < 6; ++i)
            out[i] = static_cast<uint16_t>(inks[i] << 8);
        return;
    }
    GetCMYK(out);
    out[4] = out[5] = 0;
}

void Color6::RGBSourceToCMYK(uint16_t out[4]) const {
    uint16_t rgb[3];
    if (model_ & kColorModelRGB) {
        for (int i = 0; i < 3; ++i)
            rgb[i] = Component(i);
    } else {
        // Without stored RGB the cached screen values are the only source left, so display_ must
        // be filled before this is called.
        for (int i = 0; i < 3; ++i)
            rgb[i] = display_[i];
    }
    // 0xFF00 is 255 in the high byte, so anything that is white in 8 bits gets no ink at all. This
    // runs before the mode is looked at, which keeps a conversion from putting a faint ink on
    // white.
    if (rgb[0] >= 0xFF00 && rgb[1] >= 0xFF00 && rgb[2] >= 0xFF00) {
        std::fill(out, out + 4, 0);
        return;
    }
    const int mode = CmGetMode();
    // Table mode without loaded tables drops through to the plain conversion at the end, as do the
    // modes not named here.
    if (mode == kCmTables && CmHasTables()) {
        CmTableRGBToCMYK(rgb, out);
    } else if (mode == kCmProfiles || mode == kCmDisplay) {
        const uint8_t bytes[3] = {static_cast<uint8_t>(rgb[0] >> 8), static_cast<uint8_t>(rgb[1] >> 8),
                                  static_cast<uint8_t>(rgb[2] >> 8)};
        uint8_t inks[4];
        SeparateRGBToCMYK8(bytes, inks, kAllPlates, false);
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<uint16_t>(inks[i] << 8);
    } else {
        RGBToCMYKRec(rgb, out);
    }
}

void Color6::GetCMYK(uint16_t out[4]) const {
    if (model_ & kColorModelCMYK) {
        for (int i = 0; i < 4; ++i)
            out[i] = Component(CmykOffset() + i);
        return;
    }
    RGBSourceToCMYK(out);
}

void Color6::GetRGB(uint16_t out[3]) const {
    if (model_ & kColorModelRGB) {
        for (int i = 0; i < 3; ++i)
            out[i] = Component(i);
    } else {
        // Goes through the virtual reader, so a tint answers with its tinted screen values.
        GetDisplayRGB(out);
    }
}

void Color6::GetDisplayRGB(uint16_t out[3]) const {
    for (int i = 0; i < 3; ++i)
        out[i] = display_[i];
}

void Color6::AccessSpotWord(uint16_t*, bool) {}

// Plain colours have no screen; the record is left untouched, so a caller must set it up
// beforehand or ask IsSpot first.
void Color6::AccessScreen(SpotRecord*, bool) {}

bool Color6::IsRegistration() const { return false; }

bool Color6::IsTint() const { return false; }

Color6* Color6::ToProcessCopy() const {
    Color6* copy = NewColor6();
    CopyTo(copy);
    return copy;
}

Color6* Color6::ToSpotCopy() const {
    if (IsKindOf(classid::kSpotColor6))
        return static_cast<Color6*>(Clone());
    SpotColor6* copy = NewSpotColor6();
    // CopyTo fills the Color6 part alone; the new spot's kind, angle and other spot fields keep
    // the values it was created with.
    CopyTo(copy);
    return copy;
}

bool Color6::IsSpot(SpotRecord*) const { return false; }

uint16_t Color6::GetTint() const { return 0; }

void Color6::SetDisplay(const uint16_t rgb[3]) {
    for (int i = 0; i < 3; ++i)
        display_[i] = rgb[i];
}

// Derives display_ from the components. It must run after they change or the colour management
// settings do, since the screen readers return the cached values.
void Color6::Update() {
    uint16_t rgb[3];
    if (GetModel() & kColorModelRGB) {
        uint16_t stored[3];
        for (int i = 0; i < 3; ++i)
            stored[i] = Component(i);
        CmRGBToDisplay(stored, rgb);
    } else {
        uint16_t cmyk[4];
        GetCMYK(cmyk);
        ColorToDisplayRGB(cmyk, rgb);
    }
    SetDisplay(rgb);
}

// Replaces whatever was stored: the array shrinks to three and model_ is assigned, not added to,
// so earlier CMYK or six-ink values are gone.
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
    // Stored RGB stays in front and the inks go behind it. GetModel then prefers CMYK, so Update
    // takes the screen values from the new inks.
    const int32_t offset = CmykOffset();
    if (!SetElemCount(offset + 4))
        Raise(err::kMemory);
    int32_t* c = ElemsAs<int32_t>() + offset;
    c[0] = cyan;
    c[1] = magenta;
    c[2] = yellow;
    c[3] = black;
    // The six inks stored after the CMYK are gone with the shorter array,
    // so their model bit goes too.
    model_ = static_cast<uint16_t>((model_ & kColorModelRGB) | kColorModelCMYK);
    Update();
}

// Adds the six inks behind the groups already stored, which stay as they are. Update does not read
// this group directly, so the screen values are left alone.
void Color6::SetSixInks(uint16_t c, uint16_t m, uint16_t y, uint16_t k, uint16_t orange, uint16_t green) {
    const int32_t offset = CmykOffset() + ((model_ & kColorModelCMYK) ? 4 : 0);
    if (!SetElemCount(offset + 6))
        Raise(err::kMemory);
    int32_t* e = ElemsAs<int32_t>() + offset;
    const uint16_t inks[6] = {c, m, y, k, orange, green};
    for (int i = 0; i < 6; ++i)
        e[i] = inks[i];
    model_ |= kColorModelSixInk;
}

void Color6::SetFromEPS(bool on) {
    colorFlags_ = on ? (colorFlags_ | kColorFromEPS) : (colorFlags_ & static_cast<uint16_t>(~kColorFromEPS));
}

// The stored bit means the opposite of the argument, so cleared flags stand for a normal ink.
void Color6::SetNormalInk(bool on) {
    colorFlags_ = on ? (colorFlags_ & static_cast<uint16_t>(~kColorNotNormalInk)) : (colorFlags_ | kColorNotNormalInk);
}

// Inks must be exactly 0, but RGB counts as white from 65280 up, which is 255 in 8 bits. The
// values are read through the virtual readers, so a tint of 0 is white whatever its base.
bool Color6::IsWhite() const {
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
    if (!IsWhite())
        return true;
    // White lays down no process ink, so it has nothing to overprint with; a spot with normal ink
    // is still an ink of its own and may.
    return IsSpot(nullptr) && IsNormalInk();
}

bool Color6::CanBlendWith(Color6* other, bool strict) {
    if (!other || IsWhite() || other->IsWhite())
        return true;
    auto countsAsSpot = [strict](Color6* c) {
        SpotRecord record;
        if (!c->IsSpot(&record))
            return false;
        // Unless strict, a spot of the black plate kind counts as a process colour, since it
        // prints as black.
        return strict || record.kind != kSpotBlackPlate;
    };
    // Different bases matter just when at least one side counts as a spot. Tints of one base pass
    // whatever their strength.
    if (GetBaseColor() != other->GetBaseColor() && (countsAsSpot(this) || countsAsSpot(other)))
        return false;
    return true;
}

// Copies the Color6 part, names included; fields added by a derived target stay as they were. The
// model and display values go over before Update, which picks its source by the model and may fall
// back on the display values.
void Color6::CopyTo(Color6* target) const {
    if (!target || target == this)
        return;
    if (!target->SetElemCount(GetElemCount()))
        Raise(err::kMemory);
    std::copy(ElemsAs<int32_t>(), ElemsAs<int32_t>() + GetElemCount(), target->ElemsAs<int32_t>());
    target->SetDisplay(display_);
    target->model_ = model_;
    target->colorFlags_ = colorFlags_;
    target->SetName(name_);
    target->SetLibraryName(libraryName_);
    target->Update();
}

// The inks are read with any tint already applied. The copy keeps being a spot or not, but carries
// no name, flags or base.
Color6* Color6::CopyAsCMYK() const {
    uint16_t cmyk[4];
    GetCMYK(cmyk);
    Color6* copy = IsSpot(nullptr) ? static_cast<Color6*>(NewSpotColor6()) : NewColor6();
    copy->SetCMYK(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    return copy;
}

Color6* Color6::CopyAsRGB() const {
    uint16_t rgb[3];
    GetRGB(rgb);
    Color6* copy = IsSpot(nullptr) ? static_cast<Color6*>(NewSpotColor6()) : NewColor6();
    copy->SetRGB(rgb[0], rgb[1], rgb[2]);
    return copy;
}

void Color6::GetDrawRGB(uint16_t out[3], int16_t mode) const {
    GetDisplayRGB(out);
    if (GetModel() & kColorModelCMYK) {
        uint16_t cmyk[4];
        GetCMYK(cmyk);
        // Nearly full black is drawn as pure black whatever the other inks and the conversion say,
        // which could otherwise leave a dark grey.
        if (cmyk[3] > 65520)
            out[0] = out[1] = out[2] = 0;
    }
    // Mode 3 leaves pure white alone and blackens the rest, so even 65534 in one channel turns
    // black; mode 4 blackens white too.
    if (mode == 3) {
        if (!(out[0] == 65535 && out[1] == 65535 && out[2] == 65535))
            out[0] = out[1] = out[2] = 0;
    } else if (mode == 4) {
        out[0] = out[1] = out[2] = 0;
    } else if (mode == 7 && GetPrefBool("VOBBgAlpha")) {
        // A plain average of the three: 65535, 0, 0 gives 21845. The sum is taken in 32 bits
        // because three full channels exceed 16.
        const auto grey = static_cast<uint16_t>((static_cast<uint32_t>(out[0]) + out[1] + out[2]) / 3);
        out[0] = out[1] = out[2] = grey;
    }
}

void Color6::SetPortColor(int16_t mode) const {
    uint16_t rgb[3];
    GetDrawRGB(rgb, mode);
    // A registration colour is set as it is; lens effects apply to the others, written back over
    // the same array.
    if (!IsRegistration())
        ApplyLensEffectsRGB(rgb, rgb, mode);
    PortSetColor(rgb[0], rgb[1], rgb[2]);
}

std::string Color6::GetListLabel() const {
    std::string label = GetNameText().substr(0, 260);
    // The raw model_ is used so that a colour holding RGB and CMYK lists both. A tint's own model_
    // says nothing about its base, so there the virtual GetModel is asked.
    uint16_t model = IsTint() ? GetModel() : model_;
    if (model & kColorModelRGB) {
        uint16_t rgb[3];
        GetRGB(rgb);
        label += " (" + std::to_string(rgb[0] >> 8) + "," + std::to_string(rgb[1] >> 8) + "," +
                 std::to_string(rgb[2] >> 8) + ")";
    }
    if (model & kColorModelCMYK) {
        uint16_t cmyk[4];
        GetCMYK(cmyk);
        label += " [" + color6_detail::Percent(cmyk[0]) + "," + color6_detail::Percent(cmyk[1]) + "," + color6_detail::Percent(cmyk[2]) + "," +
                 color6_detail::Percent(cmyk[3]) + "]";
    }
    if (model & kColorModelSixInk) {
        uint16_t inks[6];
        GetSixInks(inks);
        label += " <";
        for (int i = 0; i < 6; ++i) {
            if (i)
                label += ',';
            label += color6_detail::Percent(inks[i]);
        }
        label += ">";
    }
    return label;
}

// Null and named colours come back as they are. For others the result may be a different, equal
// object, and changing a shared colour changes it for whoever else holds it.
Color6* Color6::Intern(Color6* color) {
    if (!color || color->GetName())
        return color;
    return static_cast<Color6*>(
        Runtime::Get().State<color6_detail::ColorTableState>().table->Intern(color, color6_detail::CompareEntries));
}

// --- SpotColor6

void SpotColor6::SwapMembers(Object& other) {
    Color6::SwapMembers(other);
    auto& o = static_cast<SpotColor6&>(other);
    std::swap(spotWord_, o.spotWord_);
    std::swap(kind_, o.kind_);
    std::swap(angle_, o.angle_);
    std::swap(spotFlags_, o.spotFlags_);
    std::swap(spotNumber_, o.spotNumber_);
}

Object* SpotColor6::Init(int32_t classId) {
    Color6::Init(classId);
    spotWord_ = 0;
    kind_ = kSpotInk;
    angle_ = kScreenAngleUnset;
    spotFlags_ = 1;
    spotNumber_ = 0;
    // Runs last because GetCMYK goes by kind_: the kind must be in place before the screen values
    // are derived.
    Update();
    return this;
}

int32_t SpotColor6::Compare(const Object* other) const {
    if (int32_t c = Color6::Compare(other))
        return c;
    if (other == this)
        return 0;
    // The cast holds because the base comparison returned 0, which means equal classes. Just angle
    // and kind are added to the order; spotWord_, spotFlags_ and spotNumber_ do not keep two spots
    // apart.
    const auto& o = *static_cast<const SpotColor6*>(other);
    if (int32_t c = color6_detail::Three(angle_, o.angle_))
        return c;
    return color6_detail::Three(kind_, o.kind_);
}

void SpotColor6::FileFields(NoteableStream& stream) {
    Color6::FileFields(stream);
    int16_t words[2] = {static_cast<int16_t>(spotWord_), kind_};
    stream.Short(&words[0]);
    stream.Short(&words[1]);
    Fixed angle = angle_;
    stream.Long(&angle);
    int16_t tail[2] = {static_cast<int16_t>(spotFlags_), static_cast<int16_t>(spotNumber_)};
    stream.Short(&tail[0]);
    stream.Short(&tail[1]);
    if (stream.IsReading()) {
        spotWord_ = static_cast<uint16_t>(words[0]);
        kind_ = words[1];
        angle_ = angle;
        spotFlags_ = static_cast<uint16_t>(tail[0]);
        spotNumber_ = static_cast<uint16_t>(tail[1]);
    }
}

uint16_t SpotColor6::GetModel() const {
    // A spot that is not a normal ink presents itself as CMYK even when RGB is stored, so callers
    // that go by the model read it through GetCMYK, which converts.
    if (colorFlags_ & kColorNotNormalInk)
        return kColorModelCMYK;
    return Color6::GetModel();
}

void SpotColor6::GetSixInks(uint16_t out[6]) const {
    if (kind_ == kSpotBlackPlate) {
        std::fill(out, out + 6, 0);
        out[3] = 65535;
        return;
    }
    color6_detail::SpotModeScope scope;
    Color6::GetSixInks(out);
}

void SpotColor6::GetCMYK(uint16_t out[4]) const {
    // The black plate kind is full black by definition; its stored components are not looked at.
    if (kind_ == kSpotBlackPlate) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 65535;
        return;
    }
    color6_detail::SpotModeScope scope;
    Color6::GetCMYK(out);
}

void SpotColor6::AccessSpotWord(uint16_t* value, bool read) {
    if (!value)
        return;
    if (read)
        *value = spotWord_;
    else
        spotWord_ = *value;
}

void SpotColor6::AccessScreen(SpotRecord* record, bool read) {
    if (!record)
        return;
    if (read) {
        record->angle = angle_;
        record->flags = spotFlags_;
        record->number = spotNumber_;
        record->kind = kind_;
    } else {
        // The record's kind is not taken over when writing; it is filled in just for reading.
        angle_ = record->angle;
        spotFlags_ = record->flags;
        spotNumber_ = record->number;
    }
}

bool SpotColor6::IsSpot(SpotRecord* record) const {
    if (record)
        *record = SpotRecord{kind_, angle_, spotFlags_, spotNumber_};
    return true;
}

void SpotColor6::Update() {
    // Holds for the whole update, so the display conversion and the GetCMYK call inside it see the
    // same mode.
    color6_detail::SpotModeScope scope;
    Color6::Update();
}

void SpotColor6::InitRGB(const uint16_t rgb[3], int16_t kind, Fixed angle) {
    if (!SetElemCount(3))
        Raise(err::kMemory);
    for (int i = 0; i < 3; ++i)
        ElemsAs<int32_t>()[i] = rgb[i];
    // The given values stand in until Update replaces them. Kind and model are set before that
    // call, because the readers it uses go by them.
    SetDisplay(rgb);
    kind_ = kind;
    angle_ = angle;
    spotFlags_ = 1;
    model_ = kColorModelRGB;
    Update();
}

// --- TintColor6

TintColor6::TintColor6(const TintColor6& other)
    : Color6(other), base_(static_cast<Color6*>(RetainObj(other.base_))), tint_(other.tint_),
      reserved_(other.reserved_) {}

TintColor6::~TintColor6() { ReleaseObj(base_); }

void TintColor6::SwapMembers(Object& other) {
    Color6::SwapMembers(other);
    auto& o = static_cast<TintColor6&>(other);
    std::swap(base_, o.base_);
    std::swap(tint_, o.tint_);
    std::swap(reserved_, o.reserved_);
}

Object* TintColor6::Init(int32_t classId) {
    Color6::Init(classId);
    tint_ = 0;
    reserved_ = 0;
    return this;
}

int32_t TintColor6::Compare(const Object* other) const {
    if (int32_t c = Color6::Compare(other))
        return c;
    if (other == this)
        return 0;
    const auto& o = *static_cast<const TintColor6*>(other);
    if (int32_t c = color6_detail::Three(tint_, o.tint_))
        return c;
    // Bases are compared by address, so tints of equal but separate base objects stay distinct.
    // SetBaseColor interns its colour, which brings equal unnamed bases to one address.
    return color6_detail::Three(reinterpret_cast<uintptr_t>(base_), reinterpret_cast<uintptr_t>(o.base_));
}

void TintColor6::FileFields(NoteableStream& stream) {
    Color6::FileFields(stream);
    Object* base = base_;
    stream.ObjectRef(&base, true);
    if (stream.IsReading()) {
        // The kind is checked before the cast. A base of another kind has its reference given back
        // and the read is refused, with base_ still holding its former value.
        if (base && !base->IsKindOf(classid::kColor6)) {
            ReleaseObj(base);
            Raise(err::kBadData);
        }
        Object* old = std::exchange(base_, static_cast<Color6*>(base));
        if (old != base)
            ReleaseObj(old);
    }
    int16_t words[2] = {static_cast<int16_t>(tint_), static_cast<int16_t>(reserved_)};
    stream.Short(&words[0]);
    stream.Short(&words[1]);
    if (stream.IsReading()) {
        tint_ = static_cast<uint16_t>(words[0]);
        reserved_ = static_cast<uint16_t>(words[1]);
    }
}

// Raises when the chain of bases comes back to a colour already passed. For A on B on A: seen
// starts as A, B is added, then A is found again. Without this, GetBaseColor, GetModel and the
// other readers that recurse through the base would not end.
void TintColor6::CheckChain() const {
    std::vector<const Color6*> seen{this};
    for (const Color6* c = base_; c; c = c->IsTint() ? static_cast<const TintColor6*>(c)->base_ : nullptr) {
        if (std::find(seen.begin(), seen.end(), c) != seen.end())
            Raise(err::kBadData);
        seen.push_back(c);
    }
}

Object* TintColor6::ResolveAfterRead(bool* flag) {
    try {
        // Has to come before the inherited step, whose Update reads through the base and would run
        // round a loop.
        CheckChain();
    } catch (...) {
        // Dropping the base breaks the loop, so that its colours can go.
        ReleaseObj(std::exchange(base_, nullptr));
        throw;
    }
    return Color6::ResolveAfterRead(flag);
}

bool TintColor6::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    if (color == this)
        return true;
    // The recursion reaches the bottom first, so on redraw a nested tint refreshes its screen
    // values before the tints built on it read them.
    if (base_ && base_->UsesColor(color, flags, redraw, docMan)) {
        if (redraw)
            Update();
        return true;
    }
    return false;
}

Color6* TintColor6::DuplicateInList(MList* sourceList, MList* targetList) {
    // A named tint is matched by name alone, others by value; unlike the Color6 version, a match
    // need not agree on being a spot.
    Color6* found = GetNameText().empty() ? color6_detail::FindByValue(targetList, this) : ListFindByKey(targetList, GetName());
    Color6* result = found;
    if (!result) {
        // The base is brought over first, since the new tint has to refer to the target's own
        // base. No source list is passed on, so a named base joins the target list even if the
        // source list lacks it.
        Color6* newBase = base_ ? base_->DuplicateInList(nullptr, targetList) : nullptr;
        if (newBase == base_) {
            result = Intern(this);
        } else {
            // A clone with the new base, replaced by an equal shared tint
            // when the table holds one.
            auto* copy = static_cast<TintColor6*>(Clone());
            try {
                copy->SetBaseColor(newBase);
            } catch (...) {
                // The fresh clone has no holder yet; taking one reference and giving it back is
                // what destroys it. The same pair below drops a clone that an equal shared tint
                // has replaced.
                copy->Retain();
                copy->Release();
                throw;
            }
            result = Intern(copy);
            if (result != copy) {
                copy->Retain();
                copy->Release();
            }
        }
    }
    // Tests the original against the source list and the result against the target. Unlike
    // AppendIfWanted it asks for no name, so unnamed tints are listed as well.
    if (targetList && !(sourceList && sourceList->IndexOf(this) < 0) && targetList->IndexOf(result) < 0)
        targetList->Append(result);
    return result;
}

void TintColor6::CollectInks(PSEmitter* emitter, const FixedRect* area) {
    Color6::CollectInks(emitter, area);
    if (base_)
        base_->CollectInks(emitter, area);
}

// Goes down to the colour at the bottom of the chain, not the direct base, so a tint of a tint
// matches other tints of the same ink.
Color6* TintColor6::GetBaseColor() {
    if (!base_)
        return nullptr;
    Color6* baseBase = base_->GetBaseColor();
    return baseBase ? baseBase : base_;
}

namespace color6_detail {

// Reads count values from a tint's base and applies the tint to each; false
// when the tint has no base, so that the caller reads the colour's own.
bool ReadTintedBase(const Color6* base, void (Color6::*read)(uint16_t*) const, uint16_t (*apply)(uint16_t, uint16_t),
                    uint16_t tint, uint16_t* out, int count) {
    if (!base)
        return false;
    (base->*read)(out);
    // The base may be a tint itself and has then applied its own share already: full ink through
    // two tints of 32768 gives 32768, then 32768 x 32768 / 65535 = 16384.
    for (int i = 0; i < count; ++i)
        out[i] = apply(tint, out[i]);
    return true;
}

}  // namespace color6_detail

uint16_t TintColor6::GetModel() const { return base_ ? base_->GetModel() : Color6::GetModel(); }

void TintColor6::GetSixInks(uint16_t out[6]) const {
    if (!color6_detail::ReadTintedBase(base_, &Color6::GetSixInks, TintScale16, tint_, out, 6))
        Color6::GetSixInks(out);
}

void TintColor6::GetCMYK(uint16_t out[4]) const {
    if (!color6_detail::ReadTintedBase(base_, &Color6::GetCMYK, TintScale16, tint_, out, 4))
        Color6::GetCMYK(out);
}

// RGB and screen values are lightened towards white, while the ink readers above scale towards 0;
// both mean a paler colour.
void TintColor6::GetRGB(uint16_t out[3]) const {
    if (!color6_detail::ReadTintedBase(base_, &Color6::GetRGB, TintLighten16, tint_, out, 3))
        Color6::GetRGB(out);
}

void TintColor6::GetDisplayRGB(uint16_t out[3]) const {
    if (!color6_detail::ReadTintedBase(base_, &Color6::GetDisplayRGB, TintLighten16, tint_, out, 3))
        Color6::GetDisplayRGB(out);
}

bool TintColor6::IsRegistration() const {
    Color6* base = const_cast<TintColor6*>(this)->GetBaseColor();
    return base && base->IsRegistration();
}

// Makes a plain colour holding the tinted values, with no link to the base.
Color6* TintColor6::ToProcessCopy() const {
    Color6* copy = NewColor6();
    SpotRecord record;
    // A black plate base must go through its inks, where its fixed black shows: tint 32768 gives
    // 0, 0, 0, 32768. Its RGB would be the stored components instead. The record is filled only if
    // IsSpot answers true, hence the order of the tests.
    if ((IsSpot(&record) && record.kind == kSpotBlackPlate) || !(GetModel() & kColorModelRGB)) {
        uint16_t cmyk[4];
        GetCMYK(cmyk);
        copy->SetCMYK(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    } else {
        uint16_t rgb[3];
        GetRGB(rgb);
        copy->SetRGB(rgb[0], rgb[1], rgb[2]);
    }
    return copy;
}

Color6* TintColor6::ToSpotCopy() const {
    SpotColor6* copy = NewSpotColor6();
    if (GetModel() & kColorModelRGB) {
        uint16_t rgb[3];
        GetRGB(rgb);
        copy->InitRGB(rgb, kSpotInk, kScreenAngleUnset);
    } else {
        uint16_t cmyk[4];
        GetCMYK(cmyk);
        copy->SetCMYK(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    }
    return copy;
}

bool TintColor6::IsSpot(SpotRecord* record) const {
    Color6* base = const_cast<TintColor6*>(this)->GetBaseColor();
    return base && base->IsSpot(record);
}

// Multiplies the tints down the chain to give the strength relative to the bottom colour
// GetBaseColor returns: 32768 on 32768 gives 16384. FixedMul takes 65536 as one, so two full tints
// of 65535 give 65534.
uint16_t TintColor6::GetTint() const {
    Fixed tint = tint_;
    std::vector<const Color6*> seen{this};
    for (const Color6* c = base_; c && c->IsTint(); c = static_cast<const TintColor6*>(c)->base_) {
        if (std::find(seen.begin(), seen.end(), c) != seen.end())
            Raise(err::kBadData);
        seen.push_back(c);
        tint = FixedMul(tint, static_cast<const TintColor6*>(c)->tint_);
    }
    return static_cast<uint16_t>(std::clamp<Fixed>(tint, 0, 65535));
}

// Derives the screen values from the base, so it has to run again when the base changes. RGB bases
// are lightened on the screen side; for others the inks are scaled first and then converted. With
// no base the cached values stay.
void TintColor6::Update() {
    if (!base_)
        return;
    uint16_t rgb[3];
    if (GetModel() & kColorModelRGB) {
        base_->GetDrawRGB(rgb, 0);
        for (uint16_t& v : rgb)
            v = TintLighten16(tint_, v);
    } else {
        uint16_t cmyk[4];
        GetCMYK(cmyk);
        ColorToDisplayRGB(cmyk, rgb);
    }
    SetDisplay(rgb);
}

void TintColor6::Init(Color6* base, uint16_t tint) {
    Color6* old = std::exchange(base_, static_cast<Color6*>(RetainObj(base)));
    tint_ = tint;
    try {
        // The new base is already in place, as the check walks from this tint. The old one keeps
        // its reference until the check passes, so it can be put back on failure.
        CheckChain();
    } catch (...) {
        ReleaseObj(std::exchange(base_, old));
        throw;
    }
    ReleaseObj(old);
    if (base_)
        Update();
}

void TintColor6::SetBaseColor(Color6* color) {
    // Shares the base first, so that tints of equal unnamed colours end up on one object and can
    // compare equal.
    Color6* shared = Intern(color);
    Color6* old = std::exchange(base_, static_cast<Color6*>(RetainObj(shared)));
    try {
        CheckChain();
    } catch (...) {
        ReleaseObj(std::exchange(base_, old));
        throw;
    }
    ReleaseObj(old);
    Update();
}

// --- Factories and helpers

namespace color6_detail {
PageInkHook gPageInkHook = nullptr;
}  // namespace color6_detail

void SetPageInkHook(PageInkHook hook) { color6_detail::gPageInkHook = hook; }

void OfferColorToPages(Color6* color, const FixedRect* area) {
    // Until a hook is set, offering a colour does nothing.
    if (color6_detail::gPageInkHook && color)
        color6_detail::gPageInkHook(color, area);
}

Color6* NewColor6() { return NewObject<Color6>(); }

SpotColor6* NewSpotColor6() { return NewObject<SpotColor6>(); }

TintColor6* NewTintColor6() { return NewObject<TintColor6>(); }

// Gives 0 for the same object up to 65535 for a missing colour; Interpolate reports this as its
// measure.
int32_t ColorDifference(Color6* a, Color6* b) {
    if (a == b)
        return 0;
    if (!a || !b)
        return 65535;
    const bool aSpot = a->IsSpot(nullptr);
    const bool bSpot = b->IsSpot(nullptr);
    // A spot against white counts as the largest step, however pale the spot is.
    if ((aSpot && !a->IsWhite() && b->IsWhite()) || (bSpot && !b->IsWhite() && a->IsWhite()))
        return 65535;
    // Spots on one base differ by tint alone, so their inks need no conversion.
    if (aSpot && bSpot && a->GetBaseColor() == b->GetBaseColor())
        return std::abs(static_cast<int32_t>(a->GetTint()) - b->GetTint());
    uint16_t x[4], y[4];
    a->GetCMYK(x);
    b->GetCMYK(y);
    int32_t largest = 0;
    // The largest single channel counts, not the sum: black 65535 against black 32768 gives 32767
    // when the other inks agree.
    for (int i = 0; i < 4; ++i)
        largest = std::max(largest, std::abs(static_cast<int32_t>(x[i]) - y[i]));
    return largest;
}

}  // namespace iw
