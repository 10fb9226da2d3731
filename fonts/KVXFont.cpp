/*
 * Describes a font as a dictionary of family, style and size tags and binds it to a CIwFont face
 * on demand. Lookups ask the font manager first and fall back to a substitute; GetFont caches the
 * face, scaled to the size, and the metric, charset and PostScript methods work through it. A
 * change of family, style or size therefore needs the cached face dropped, as WithSize and Rebind
 * do. The pending font change feeds ApplyFontChange, which answers a new font, and the script
 * functions use it to move between a Latin and a script family.
 */
#include "fonts/KVXFont.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ContainerServices.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/FontChange.h"
#include "fonts/TypeManager.h"
#include "platform/app.h"
#include "platform/font.h"

namespace iw {

IW_REGISTER_CLASS(KVXFont);

namespace kvxfont_detail {

// keyboardScript is the last KeyboardScript answer that NeedsFontSwitch acted on. printable has
// room for the 224 codes from 32 to 255 and a closing zero.
struct KVXFontState : RuntimeState {
    int32_t keyboardScript = 0;
    std::array<uint8_t, 225> printable{};
    bool printableMade = false;
};

// Installed before main runs by text composition: outside the resettable
// process state.
CharToPathsFn& CharToPathsMaker() {
    static CharToPathsFn fn = nullptr;
    return fn;
}

KVXFontState& KVXState() {
    return Runtime::Get().State<KVXFontState>();
}

// The text-attribute tags of a run's dictionary (text composition's).
inline constexpr TagId kAttrFontName = 5945;
inline constexpr TagId kAttrFontStyle = 5955;
inline constexpr TagId kAttrFontSize = 5940;

UString* NewFamilyString(std::string_view text) {
    return NewUString(std::string(text).c_str());
}

// A 16.16 product taken through 64 bits and clamped, so that a large size cannot wrap to the other
// sign. 1.5 times 2.0 is 98304 * 131072 >> 16 = 196608, which is 3.0.
Fixed Mul(Fixed a, Fixed b) {
    return static_cast<Fixed>(std::clamp<int64_t>((int64_t{a} * b) >> 16, INT32_MIN, INT32_MAX));
}

// The same scale both ways: measures a face gives in ems come out in the units of the size.
FixedMatrix ScaleMatrix(Fixed size) {
    FixedMatrix m{};
    MtxSetScale(m, size, size);
    return m;
}

// Answers a clone and not the default font itself, because callers set a matrix on the face they
// get and would otherwise rescale the shared default. Null when there is no default font.
CIwFont* CopyOfDefault() {
    CIwFont* def = nullptr;
    if (GetDefaultFontObject(&def) != kFontResultOk || !def)
        return nullptr;
    CIwFont* copy = nullptr;
    def->Clone(&copy);
    ReleaseObj(def);
    return copy;  // retained
}

// The face of a family in a style: the style itself when the family has
// it, else its first existing style (from 1 for a plain request, else from
// 0, as a reference to an installed family falls back). Null when the
// family is missing.
CIwFont* FaceInStyle(CIwFontMgr* manager, const std::string& family, int32_t style) {
    CIwFont* face = nullptr;
    if (!manager || family.empty())
        return nullptr;
    if (manager->FindFont(family.c_str(), static_cast<int16_t>(style), &face) == kFontResultOk)
        return face;
    // The style asked for has already failed. For a request of 2 in a family that has only 1, the
    // order is 2, 0, 1; a plain request has tried 0 and starts at 1.
    for (int16_t s = style == 0 ? 1 : 0; s < 4; ++s)
        if (manager->FindFont(family.c_str(), s, &face) == kFontResultOk)
            return face;
    return nullptr;
}

// The face a reference to a missing family binds to (retained): the family
// fontconfig substitutes for the name in the asked style (Liberation Serif
// for Times New Roman), else the default font's family, both in the asked
// style when they have it; a copy of the default font when neither answers.
CIwFont* SubstituteFace(const std::string& name, int32_t style) {
    CIwFontMgr* manager = GetFontMgr();
    // A style outside 0 to 3 is looked up as plain.
    const int32_t asked = style >= 0 && style <= 3 ? style : 0;
    if (manager && !name.empty())
        if (CIwFont* face = FaceInStyle(manager, plat::substituteFamily(name, asked), asked))
            return face;
    // A plain request skips this step, since the copy of the default font below serves it.
    if (MName* def = GetDefaultFontName(); manager && def && asked != 0)
        if (CIwFont* face = FaceInStyle(manager, def->GetString(), asked))
            return face;
    return CopyOfDefault();
}

std::string FaceFamilyName(CIwFont* face) {
    FaceFamily* family = nullptr;
    if (!face || face->GetFamily(&family) != kFontResultOk || !family)
        return {};
    MString* name = nullptr;
    family->GetName(&name);
    // The text is copied out before the family is released, so nothing refers to the name object
    // afterwards.
    std::string text = name ? std::string(name->GetText()) : std::string();
    ReleaseObj(family);
    return text;
}

}  // namespace kvxfont_detail

using namespace kvxfont_detail;

KVXFont::~KVXFont() = default;

// The copy shares the bound face with the original. Whoever then changes its size must drop the
// face first, or the original's scale would be in use.
KVXFont::KVXFont(const KVXFont& other)
    : VDict(other), state_(other.state_), face_(other.face_), spaceWidth_(other.spaceWidth_),
      spaceWidthSize_(other.spaceWidthSize_) {}

// ---- Making and binding

KVXFont* NewKVXFont(Object* familyName, int32_t style, Fixed size) {
    const std::string requested = FontNameText(familyName);
    CIwFont* face = nullptr;
    bool found = false;
    int32_t usedStyle = style;
    if (CIwFontMgr* manager = GetFontMgr(); manager && !requested.empty()) {
        if (manager->FindFont(requested.c_str(), static_cast<int16_t>(style), &face) == kFontResultOk) {
            found = true;
        } else {
            // The first existing style, from 1 for a plain request, else from 0.
            for (int16_t s = style == 0 ? 1 : 0; s < 4 && !found; ++s)
                if (manager->FindFont(requested.c_str(), s, &face) == kFontResultOk) {
                    found = true;
                    usedStyle = s;
                }
        }
    }
    if (!found)
        face = SubstituteFace(requested, style);
    // hold takes its own reference and the lookup's is given back on the next line, so the face
    // lives to the end of this function even when making the font throws.
    OPtr<CIwFont> hold(face);
    ReleaseObj(face);
    if (face)
        face->SetMatrix(ScaleMatrix(size));
    // Made without the class's init operation, which answers another
    // reference: only the class id is set here.
    auto* made = new KVXFont();
    // Going through KVXFont::Init here would call NewKVXFont again without end.
    made->VDict::Init(classid::kKVXFont);
    try {
        KVXFont& font = *made;
        font.state_ = 0;
        // The style that was found is stored, not the one asked for: a request of 3 met by style 1
        // is stored as 1, and a later BindFont then finds it exactly. For a missing family the
        // requested style stays.
        PutTagInt(&font, tag::kFontStyle, usedStyle);
        PutTagFixed(&font, tag::kFontSize, size);
        font.face_ = face;
        // The family's own form when found; the requested name when missing,
        // so that the document keeps naming it.
        const std::string own = found ? kvxfont_detail::FaceFamilyName(face) : requested;
        OPtr<UString> name(NewFamilyString(own));
        PutTagObject(&font, tag::kFontFamily, name.get());
        // This comes after the family tag and the face are set, because it reads both to decide
        // whether a name is recorded and which one.
        font.RecordPostScriptName(1);
        if (face) {
            // Stored now so that Charset need not ask the face. Without a face the tag stays unset
            // and Charset settles it on first use.
            uint8_t charset = 0;
            if (FaceFamily* family = face->MeasuringFamily())
                family->GetCharset(&charset);
            PutTagInt(&font, tag::kFontCharset, charset);
        }
    } catch (...) {
        // The half-made font must go before the exception travels on, as no caller has seen it
        // yet.
        delete made;
        throw;
    }
    return made;
}

// The answer is a new reference to the default family, plain, at size 1.0, and not this object.
// Callers must go on with the returned pointer.
Object* KVXFont::Init(int32_t classId) {
    VDict::Init(classId);
    return NewKVXFont(DefaultFontName(), 0, kFixedOne);
}

KVXFont* NewDefaultKVXFont(Fixed size) {
    // The prototype only lends its Init; the font made is a separate object.
    OPtr<KVXFont> prototype(new KVXFont());
    auto* made = static_cast<KVXFont*>(prototype->Init(classid::kKVXFont));
    if (size == kFixedOne)
        return made;
    // WithSize answers a clone, so the font of size 1.0 is held just until the clone exists.
    OPtr<KVXFont> hold(made);
    return KVXFont::WithSize(made, size);
}

// The first argument has no effect on the result.
KVXFont* CreateKVXFont(int32_t, Object* familyName, int32_t style, Fixed size) {
    return NewKVXFont(familyName, style, size);
}

MName* DefaultFontName() {
    return GetDefaultFontName();
}

// Sets found only when the manager has this family in exactly this style; a null or substitute
// face leaves it false. An ExceptionRec from the manager counts as not found, and one from the
// substitution falls back to a copy of the default font, so a font problem does not stop the
// document.
CIwFont* KVXFont::LookUpFace(bool* found) {
    *found = false;
    CIwFont* face = nullptr;
    const std::string name = GetFamilyText();
    try {
        if (CIwFontMgr* manager = GetFontMgr(); manager && !name.empty())
            *found = manager->FindFont(name.c_str(), static_cast<int16_t>(GetStyle()), &face) == kFontResultOk;
    } catch (const ExceptionRec&) {
        *found = false;
    }
    if (!*found) {
        try {
            face = SubstituteFace(name, GetStyle());
        } catch (const ExceptionRec&) {
            face = CopyOfDefault();
        }
    }
    return face;  // retained
}

// Replaces the face without touching its matrix; the caller must have scaled it.
void KVXFont::CacheFace(CIwFont* face) {
    face_ = face;
}

int32_t KVXFont::GetFont(CIwFont** out) {
    if (!out)
        return kFontResultPointer;
    // The face is looked up on the first call only. Later calls answer the cached one, even if the
    // tags have changed since, until face_ is reset or replaced.
    if (!face_) {
        bool found = false;
        CIwFont* face = LookUpFace(&found);
        if (face) {
            // The matrix has to be set before the face is cached, since later calls hand it out as
            // it is.
            face->SetMatrix(ScaleMatrix(GetSize()));
            face_ = face;
            ReleaseObj(face);
        }
    }
    *out = static_cast<CIwFont*>(RetainObj(face_.get()));
    return face_ ? kFontResultOk : kFontResultNone;
}

namespace {

// The document model asks whether a font reference names an installed font
// (the documents' font check after opening, the header's default font).
const ContainerServiceProvider kFontBinding([](ContainerServices& services) {
    // An object that is no KVXFont answers false, the same as a font that is not installed.
    services.bindFont = [](Object* font) {
        auto* reference = ObjectCast<KVXFont>(font);
        return reference && reference->BindFont();
    };
});

}  // namespace

// Tells whether the family is installed in the stored style, and replaces a substitute once the
// real family can be found. A face that already belongs to the named family is kept when the
// lookup succeeds, so its matrix and identity stay.
bool KVXFont::BindFont() {
    CIwFont* current = nullptr;
    GetFont(&current);
    OPtr<CIwFont> hold(current);
    ReleaseObj(current);
    const bool substitute = !current || FaceFamilyName(current) != GetFamilyText();
    bool found = false;
    CIwFont* face = LookUpFace(&found);
    OPtr<CIwFont> fresh(face);
    ReleaseObj(face);
    if (substitute || !found) {
        if (face) {
            // The new face takes over the matrix of the one it replaces, so text keeps its scale;
            // the size alone is used when nothing was bound.
            FixedMatrix m = ScaleMatrix(GetSize());
            if (current)
                current->GetMatrix(&m);
            face->SetMatrix(m);
        }
        face_ = face;
    }
    return found;
}

void KVXFont::Rebind() {
    // Without this reset GetFont would answer the old face and look nothing up.
    face_.reset();
    CIwFont* face = nullptr;
    GetFont(&face);
    ReleaseObj(face);
}

KVXFont* KVXFont::WithSize(const KVXFont* font, Fixed size) {
    if (!font)
        return NewKVXFont(nullptr, 0, size);
    // The clone carries every tag over, so family and style stay as they were; the given font is
    // not changed.
    auto* copy = static_cast<KVXFont*>(font->Object::Clone());
    PutTagFixed(copy, tag::kFontSize, size);
    // The clone shares the original's face, whose matrix is for the old size. Dropping it makes
    // the next GetFont bind one at the new size.
    copy->face_.reset();
    return copy;
}

// Tries ever looser spellings of a PostScript name. DemoSansPSMT is asked for as it stands, then
// as DemoSans, then as Demo_Sans. Null when none is known to the manager.
KVXFont* FindKVXFontByPSName(Object* postScriptName, Fixed size) {
    std::string name = FontNameText(postScriptName);
    if (const size_t cut = name.find("012"); cut != std::string::npos)
        name.resize(cut);
    if (name.rfind("Gen_", 0) == 0)
        name.erase(0, 4);
    CIwFontMgr* manager = GetFontMgr();
    if (!manager || name.empty())
        return nullptr;
    char family[kPostScriptNameBytes];
    int16_t style = 0;
    const auto ask = [&](const std::string& candidate) {
        return manager->FindByPostScriptName(candidate.c_str(), family, &style) == kFontResultOk;
    };
    bool found = ask(name);
    if (!found) {
        std::string shorter = name;
        // The longer ending is tested first; otherwise a name ending in PSMT would lose only its
        // MT. The length tests keep at least one character.
        if (shorter.size() > 4 && shorter.compare(shorter.size() - 4, 4, "PSMT") == 0)
            shorter.resize(shorter.size() - 4);
        else if (shorter.size() > 2 && shorter.compare(shorter.size() - 2, 2, "MT") == 0)
            shorter.resize(shorter.size() - 2);
        if (shorter != name) {
            // name itself is shortened, so the split below works without the ending.
            name = shorter;
            found = ask(name);
        }
    }
    if (!found) {
        std::string split;
        for (size_t i = 0; i < name.size(); ++i) {
            // An underscore goes only between a lower-case and an upper-case letter: a run of
            // capitals such as ABC stays whole.
            if (i > 0 && name[i] >= 'A' && name[i] <= 'Z' && name[i - 1] >= 'a' && name[i - 1] <= 'z')
                split += '_';
            split += name[i];
        }
        found = ask(split);
    }
    if (!found)
        return nullptr;
    return NewKVXFont(MNameIntern(family), style, size);
}

KVXFont* MakeFontFromPostScriptName(Object* postScriptName, Fixed size, bool* doubleByte, bool* supported,
                                    int32_t* charset) {
    OPtr<KVXFont> found(FindKVXFontByPSName(postScriptName, size));
    // A match whose style cannot be bound is dropped. The font is then made under the PostScript
    // name itself, so the document still names what it asked for.
    if (found && !found->BindFont())
        found.reset();
    KVXFont* font = found ? found.get() : NewKVXFont(postScriptName, 0, size);
    // The caller gets a reference of its own, which also keeps a found font alive when found lets
    // go at the return.
    RetainObj(font);
    int32_t set = 0;
    const bool dbcs = font->IsDbcs(&set);
    if (doubleByte)
        *doubleByte = dbcs;
    if (supported)
        *supported = IsCharsetSupported(set);
    if (charset)
        *charset = set;
    return font;
}

// ---- Reading

Fixed KVXFont::GetSize() const {
    return GetTagFixed(this, tag::kFontSize);
}

Object* KVXFont::GetFamilyName() const {
    return GetTagObject(this, tag::kFontFamily);
}

std::string KVXFont::GetFamilyText() const {
    return FontNameText(GetFamilyName());
}

int32_t KVXFont::GetStyle() const {
    return GetTagInt(this, tag::kFontStyle);
}

// Null pointers are skipped. The name buffer must hold kPostScriptNameBytes.
void KVXFont::GetNameStyleSize(char* name, int32_t* style, Fixed* size) const {
    if (name)
        CopyFontName(name, kPostScriptNameBytes, GetFamilyText());
    if (style)
        *style = GetStyle();
    if (size)
        *size = GetSize();
}

// The result is cleared before the dictionary is checked, so a null or foreign object leaves
// default values and not old ones. The family and attribute pointers are not retained here.
void GetFontAttrs(const Object* dictionary, FontAttrs* out) {
    if (!out)
        return;
    *out = FontAttrs{};
    if (!dictionary || !dictionary->IsKindOf(classid::kVDict))
        return;
    out->size = GetTagFixed(dictionary, tag::kFontSize);
    out->style = GetTagInt(dictionary, tag::kFontStyle);
    out->family = GetTagObject(dictionary, tag::kFontFamily);
    out->attribute = GetTagObject(dictionary, tag::kFontAttribute);
}

// Operation 1 sets the state, 2 clears bits, 3 adds bits and 4 tests them; other values just read
// it. From state 6, operation 2 with 2 leaves 4, 3 with 1 gives 7, and 4 with 3 answers 2 without
// changing anything.
uint32_t KVXFont::StateOp(uint32_t value, int32_t operation) {
    switch (operation) {
        case 1: state_ = value; return state_;
        case 2: state_ &= ~value; return state_;
        case 3: state_ |= value; return state_;
        case 4: return state_ & value;
        default: return state_;
    }
}

// Takes over style, family and attribute but not the size. A negative style or an absent tag in
// the source keeps this font's own value.
void KVXFont::CopyFontAttrs(Object* source) {
    if (!source || !source->IsKindOf(classid::kKVXFont))
        return;
    auto* other = static_cast<KVXFont*>(source);
    if (other->GetStyle() >= 0)
        PutTagInt(this, tag::kFontStyle, other->GetStyle());
    if (Object* family = other->GetFamilyName())
        PutTagObject(this, tag::kFontFamily, family);
    if (Object* attribute = GetTagObject(other, tag::kFontAttribute))
        PutTagObject(this, tag::kFontAttribute, attribute);
    // The cached face belongs to the former family and style and has to be looked up again.
    Rebind();
}

// ---- Comparing

bool KVXFont::Equals(const KVXFont* other, bool ignoreSize) const {
    if (!other)
        return false;
    return GetStyle() == other->GetStyle() && CompareObjects(GetFamilyName(), other->GetFamilyName()) == 0 &&
           (ignoreSize || GetSize() == other->GetSize());
}

bool KVXFont::KernsWith(const KVXFont* other, bool ignoreSize) const {
    return other == this || Equals(other, ignoreSize);
}

// Codes from 0x2001 to 0x27FF are first turned into the charset's own code. The high byte then
// decides: 0x8140 has 0x81, a lead byte in Shift-JIS, while a code up to 0xFF is never
// double-byte.
bool IsDbcsChar(char16_t character, int32_t charset) {
    if (character >= 0x2001 && character <= 0x27FF)
        character = DbcsCharForSpecial(character, charset);
    if (character <= 0xFF)
        return false;
    return IsDbcsLeadByteEx(charset, static_cast<uint8_t>(character >> 8));
}

// Answers other itself on a match. Another font matches by family and style at any size; any other
// object matches only when it is the very object held as the family name.
Object* KVXFont::MatchFont(Object* other) const {
    if (!other)
        return nullptr;
    if (other->IsKindOf(classid::kKVXFont))
        return Equals(static_cast<KVXFont*>(other), true) ? other : nullptr;
    return other == GetFamilyName() ? other : nullptr;
}

// Size does not count here, and two null references match.
bool FontRefsMatch(const KVXFont* a, const KVXFont* b) {
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->GetFamilyText() == b->GetFamilyText() && a->GetStyle() == b->GetStyle();
}

// ---- Metrics

Fixed KVXFont::GetAscent() {
    CIwFont* face = nullptr;
    GetFont(&face);
    Fixed v = 0;
    if (face)
        face->GetAscent(&v);
    ReleaseObj(face);
    return v;
}

Fixed KVXFont::GetDescent() {
    CIwFont* face = nullptr;
    GetFont(&face);
    Fixed v = 0;
    if (face)
        face->GetDescent(&v);
    ReleaseObj(face);
    return v;
}

Fixed KVXFont::MeasureText(int16_t count, const char* bytes) {
    CIwFont* face = nullptr;
    GetFont(&face);
    FixedPoint p{0, 0};
    if (face) {
        // The font file's own advances in ems, through the face's matrix.
        if (auto* family = ObjectCast<CIwFontFamily>(face->MeasuringFamily())) {
            Fixed advance = 0;
            family->MeasureDesignText(face->GetStyle(), count, bytes, &advance);
            // The identity stands in if the face leaves the matrix unset.
            FixedMatrix m = kIdentityMatrix;
            face->GetMatrix(&m);
            // An advance of 0.5 em through the matrix of a 12-point font gives 6 points.
            p = MtxTransformDelta(m, advance, 0);
        } else {
            face->MeasureText(count, bytes, &p);
        }
    }
    ReleaseObj(face);
    return p.x;
}

Fixed KVXFont::CharWidth(int16_t mode, const char* bytes) {
    CIwFont* face = nullptr;
    GetFont(&face);
    FixedPoint p{0, 0};
    if (face)
        face->CharWidth(mode, bytes, &p);
    ReleaseObj(face);
    return p.x;
}

Fixed KVXFont::GetKernPair(uint16_t first, uint16_t second) {
    // Codes above 255 become bytes; the bytes are the display codes
    // (text composition's display table maps them one to one until it
    // supplies its own).
    const auto toByte = [](uint16_t c) { return c > 255 ? WCharToByte(static_cast<char16_t>(c)) : static_cast<uint8_t>(c); };
    CIwFont* face = nullptr;
    GetFont(&face);
    Fixed amount = 0;
    if (face)
        if (FaceFamily* family = face->MeasuringFamily())
            family->GetKernPair(face->GetStyle(), toByte(first), toByte(second), &amount);
    // The amount goes out as the family gave it, without the face's matrix. It is 0 when there is
    // no face or family.
    ReleaseObj(face);
    return amount;
}

void KVXFont::GetFontBBox(FixedRect* out) {
    if (!out)
        return;
    // The box never gets smaller than -0.25 to 1.0 in height, and its left edge lies about 0.1
    // outside the origin. An ascent of 0.9 and a descent of 0.3 give y from -0.3 to 1.0.
    const Fixed ascent = GetAscent(), descent = GetDescent();
    out->x0 = -6553;
    out->y0 = std::min<Fixed>(-descent, -(kFixedOne / 4));
    out->x1 = kFixedOne;
    out->y1 = std::max<Fixed>(ascent, kFixedOne);
}

void KVXFont::GetAscentVector(Fixed scale, FixedPoint* out) {
    // The ascent points to negative y: scale 12 and ascent 0.75 give (0, -9).
    if (out)
        *out = FixedPoint{0, -Mul(scale, GetAscent())};
}

void KVXFont::GetVerticalGlyphOffset(const FixedMatrix& portMatrix, const char* text, const VerticalGlyph& g,
                                     FixedPoint* out) {
    if (!out)
        return;
    // In 16.16 these are 0.8, one twelfth, 0.2 and one half; they are multiplied by the size
    // below.
    constexpr Fixed k08 = 52428, kTwelfth = 5461, k02 = 13107, kHalf = 32768;
    const Fixed s = g.size;
    FixedPoint offset{0, 0};
    if (g.upright) {
        // Upright text without glyph forms stays on the baseline, and only a two-byte character
        // moves, by a twelfth of the size to the left: about 1 point at size 12.
        offset = g.glyphForms ? FixedPoint{g.baseline, Mul(Mul(s, k08), g.scaleY)}
                              : FixedPoint{g.byteCount == 2 ? -Mul(s, kTwelfth) : 0, g.baseline};
    } else {
        bool verticalText = false, verticalForms = false;
        // The width has to be measured with vertical text switched off, so the port's flags are
        // saved, changed for this one call and put back.
        PortGetTextFlags(&verticalText, &verticalForms);
        PortSetTextFlags(false, g.glyphForms);
        const Fixed w = MeasureText(static_cast<int16_t>(g.byteCount), text);
        PortSetTextFlags(verticalText, verticalForms);
        const Fixed a = GetAscent();
        CIwFont* face = nullptr;
        GetFont(&face);
        const bool typeManager = IsTypeManagerFont(face);
        ReleaseObj(face);
        if (typeManager) {
            // Half the scaled width is taken off the baseline to centre the glyph along the line:
            // a width of 10 at scale 1.0 and baseline 100 gives 95.
            offset = FixedPoint{Mul(Mul(s, k08), g.scaleX), g.baseline - Mul(w, g.scaleY) / 2};
        } else if (g.glyphForms) {
            offset = FixedPoint{Mul(Mul(s, a), g.scaleX), g.baseline - Mul(w, g.scaleY) / 2};
        } else {
            // The part of 0.8 em that the ascent leaves over. At size 10, ascent 0.7 and scale 1.0
            // it is about 1, so x moves by 1 and y ends at the baseline - 5 + 3, which is 2 less
            // than the baseline.
            const Fixed rest = Mul(s, k08 - a);
            offset = FixedPoint{Mul(rest, g.scaleX), g.baseline - s / 2 + Mul(rest + Mul(s, k02), g.scaleY) -
                                                         Mul(Mul(s, kHalf), g.scaleY - kFixedOne)};
        }
    }
    *out = MtxTransformDelta(portMatrix, offset.x, offset.y);
}

// ---- Characters and scripts

int32_t KVXFont::Charset() {
    // The tag serves as a cache: a value once stored is answered without asking the face.
    if (TagState(tag::kFontCharset))
        return GetTagInt(this, tag::kFontCharset);
    CIwFont* face = nullptr;
    GetFont(&face);
    uint8_t charset = 0;
    if (face)
        if (FaceFamily* family = face->MeasuringFamily())
            family->GetCharset(&charset);
    ReleaseObj(face);
    // The 0 of a font without a face or family is stored like any other answer.
    PutTagInt(this, tag::kFontCharset, charset);
    return charset;
}

bool KVXFont::IsDbcs(int32_t* charset) {
    const int32_t set = Charset();
    if (charset)
        *charset = set;
    return IsDbcsCharset(set);
}

// The charset alone is not enough: the edition must be right-to-left and the script of the charset
// must be enabled.
bool KVXFont::IsRightToLeft() {
    if (!IsRightToLeftEdition())
        return false;
    const int32_t set = Charset();
    return (set == kCharsetHebrew && HebrewEnabled()) || (set == kCharsetArabic && ArabicEnabled());
}

bool KVXFont::IsArabic() {
    return IsRightToLeftEdition() && ArabicEnabled() && Charset() == kCharsetArabic;
}

bool IsCharsetSupported(int32_t) {
    return true;
}

bool GetEditionCharset(int32_t, int32_t* out) {
    static constexpr int32_t kSets[5] = {0, kCharsetShiftJis, kCharsetBig5, kCharsetGb2312, kCharsetHangul};
    const int edition = GetEditionCode();
    // The edition is the index: edition 1 gives Shift-JIS. For an edition outside 1 to 4 the
    // caller's value stays untouched although the answer is true, so it must be set beforehand.
    if (out && edition >= 1 && edition <= 4)
        *out = kSets[edition];
    return true;
}

bool IsLeadByteInCharset(uint16_t code, int32_t charset) {
    if (code >= 0x2001 && code <= 0x27FF) {
        const std::string bytes = WCharsToBytes(std::u16string(1, static_cast<char16_t>(code)));
        // Two bytes are packed with the first one high, so 0x81 and 0x40 become 0x8140. A single
        // byte leaves the high byte 0.
        code = bytes.size() >= 2 ? static_cast<uint16_t>((static_cast<uint8_t>(bytes[0]) << 8) | static_cast<uint8_t>(bytes[1]))
                                 : static_cast<uint16_t>(bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]));
    }
    const auto high = static_cast<uint8_t>(code >> 8);
    // A charset that is not double-byte falls back to the general lead-byte test.
    if (IsDbcsCharset(charset))
        return IsDbcsLeadByteEx(charset, high);
    return IsLeadByte(high);
}

bool IsOpeningBracket(KVXFont* font, uint16_t code) {
    if (!font)
        return false;
    CIwFont* face = nullptr;
    font->GetFont(&face);
    // Starts with the flag set, so a font without a face or family answers false.
    uint16_t flags = kFamilyDoubleByteSystem;
    if (face)
        if (FaceFamily* family = face->MeasuringFamily())
            family->GetFlags(&flags);
    ReleaseObj(face);
    // In this range of Shift-JIS the opening marks have odd codes and their closing partners the
    // even code after: 0x8169 opens a parenthesis and 0x816A closes it.
    return !(flags & kFamilyDoubleByteSystem) && font->IsDbcs() && (code & 1) && code >= 0x8165 && code <= 0x8179;
}

bool IsJapaneseDigit(uint16_t code) {
    // Besides the ASCII digits this takes the full-width digits 0 to 9 of Shift-JIS.
    return IsJapaneseEdition() && ((code >= '0' && code <= '9') || (code >= 0x824F && code <= 0x8258));
}

void ToSymbolCodes(const uint8_t* bytes, uint16_t* out, int32_t count) {
    if (!bytes || !out)
        return;
    // Control codes and the blank stay as they are and the rest move up by 0xF100: 0x41 becomes
    // 0xF141. out must have room for count codes.
    for (int32_t i = 0; i < count; ++i)
        out[i] = bytes[i] <= 32 ? bytes[i] : static_cast<uint16_t>(0xF100 + bytes[i]);
}

void InitFontTables() {
    KVXFontState& s = KVXState();
    // The index is the code less 32, so the letter A, code 65, is at 33. The zero at 224 ends the
    // list, and no earlier entry is zero.
    for (int c = 32; c < 256; ++c)
        s.printable[static_cast<size_t>(c - 32)] = static_cast<uint8_t>(c);
    s.printable[224] = 0;
    s.printableMade = true;
}

const uint8_t* PrintableCodes() {
    // The table is filled on first use, and again after the runtime's state has been made anew.
    if (!KVXState().printableMade)
        InitFontTables();
    return KVXState().printable.data();
}

void SetCharToPathsHook(CharToPathsFn fn) {
    CharToPathsMaker() = fn;
}

Object* CallCharToPaths(KVXFont* font, uint16_t code) {
    CharToPathsFn fn = CharToPathsMaker();
    // Without an installed hook the answer is null, which HasOutlines takes as having no outlines.
    return fn ? fn(font, code) : nullptr;
}

bool KVXFont::HasOutlines() {
    if (TagState(tag::kFontHasOutlines))
        return GetTagInt(this, tag::kFontHasOutlines) != 0;
    static constexpr uint16_t kDoubleByteSamples[] = {0x8141, 0xE0A1, 0xA4A1, 0xA440, 0xA8B1, 0xB8DE, 0};
    bool yes = false;
    try {
        if (IsDbcs()) {
            // The zero ends the samples, and the first one that yields paths settles the question.
            // The paths themselves are not needed and are released at once.
            for (const uint16_t* c = kDoubleByteSamples; *c && !yes; ++c) {
                Object* paths = CallCharToPaths(this, *c);
                yes = paths != nullptr;
                ReleaseObj(paths);
            }
        } else {
            Object* paths = CallCharToPaths(this, 'A');
            yes = paths != nullptr;
            ReleaseObj(paths);
        }
    } catch (const ExceptionRec&) {
        yes = false;
    }
    // The answer is stored even when the test threw, so the question is put to the hook once for
    // this font.
    PutTagInt(this, tag::kFontHasOutlines, yes ? 1 : 0);
    return yes;
}

Object* KVXFont::CharToPathsBound(uint16_t code) {
    // Binding first lets a family that has become available replace a substitute before its
    // outlines are taken.
    BindFont();
    return CallCharToPaths(this, code);
}

// ---- Font changes

KVXFont* KVXFont::ApplyFontChange() {
    const FontChange& change = GetFontChange();
    Object* family = change.family ? static_cast<Object*>(change.family) : GetFamilyName();
    Fixed size = GetSize();
    // A step wins over a size, and a size of 0 or less keeps the present one: 12 points with a
    // step of -2 give 10, whatever change.size says.
    if (change.sizeStep != 0)
        size = SteppedFontSize(size, change.sizeStep);
    else if (change.size > 0)
        size = change.size;
    const int32_t style = change.style != -1 ? change.style : GetStyle();
    KVXFont* made = NewKVXFont(family, style, size);
    if (IsRightToLeftEdition()) {
        // The name is read back from the new font, which carries an installed family's own
        // spelling, and is remembered under the script that font turned out to have.
        MName* name = MNameIntern(made->GetFamilyText());
        if (made->IsRightToLeft())
            SetCurrentScriptFontName(name);
        else
            SetCurrentLatinFontName(name);
    }
    return made;
}

KVXFont* MakeScriptFont(const Object* attributes, int32_t script) {
    const FontChange& change = GetFontChange();
    FontAttrs attrs;
    GetFontAttrs(attributes, &attrs);
    // Script 1 takes the script family and any other value the Latin one; the attributes' family
    // serves only when none is remembered.
    MName* family = script == 1 ? GetCurrentScriptFontName() : GetCurrentLatinFontName();
    const int32_t style = change.style != -1 ? change.style : attrs.style;
    Fixed size = change.size > 0 ? change.size : attrs.size;
    // Attributes without a size would otherwise give a font of size 0. A pending size step is not
    // used here.
    size = std::max<Fixed>(size, kFixedOne);
    return NewKVXFont(family ? static_cast<Object*>(family) : attrs.family, style, size);
}

KVXFont* SwitchFontForScript(KVXFont* font, bool wantDoubleByte) {
    if (!font)
        return nullptr;
    MName* name = wantDoubleByte ? GetCurrentScriptFontName() : GetCurrentLatinFontName();
    // The font itself comes back when nothing has to change, so the answer is not necessarily a
    // new object.
    if (!name || font->IsDbcs() == wantDoubleByte)
        return font;
    // This must be a copy and not a reference, because SetFontChange below overwrites the state
    // that GetFontChange refers to.
    const FontChange saved = GetFontChange();
    // The state lets go of the pending family when the temporary change goes in, so it is held
    // here until it is put back.
    OPtr<MName> keep(saved.family);
    // Only the family is set; the other values each mean to keep the font's own.
    SetFontChange(name, -kFixedOne, -1, 0);
    KVXFont* made = font->ApplyFontChange();
    SetFontChange(keep.get(), saved.size, saved.style, saved.sizeStep);
    return made;
}

int32_t KeyboardScript() {
    switch (plat::keyboardLayoutLanguage()) {
    case kHebrewKeyboard:
        return 1;
    case kArabicKeyboard:
        return 2;
    default:
        return 0;
    }
}

// Brings the keyboard into line with the font, but leaves it alone when no group is known or the
// active one already serves.
void SelectKeyboardForFont(KVXFont* font) {
    if (!font)
        return;
    // The keyboard a font's script wants: Hebrew or Arabic for right-to-left
    // fonts, for other fonts any layout that is neither (US English first).
    const uint16_t wanted = !font->IsRightToLeft() ? kUsEnglishKeyboard
                            : font->IsArabic()     ? kArabicKeyboard
                                                   : kHebrewKeyboard;
    const auto suits = [wanted](uint16_t language) {
        if (wanted == kUsEnglishKeyboard)
            return language != kHebrewKeyboard && language != kArabicKeyboard;
        return language == wanted;
    };
    // Only the groups the desktop configured are switched to; a keyboard
    // that already suits is left as it is.
    const std::vector<uint16_t> groups = plat::keyboardLayoutLanguages();
    const int active = plat::keyboardLayoutGroup();
    if (groups.empty() || active < 0)
        return;
    // The group number and the list come from separate calls, so the number is checked against the
    // list's length before it is used.
    if (static_cast<size_t>(active) < groups.size() && suits(groups[static_cast<size_t>(active)]))
        return;
    // The exact language goes first, then any that suits. With Hebrew and French groups and a
    // Latin font, US English is not found and French is selected.
    auto it = std::find(groups.begin(), groups.end(), wanted);
    if (it == groups.end())
        it = std::find_if(groups.begin(), groups.end(), suits);
    if (it != groups.end())
        plat::selectKeyboardLayoutGroup(static_cast<int>(it - groups.begin()));
}

// A true answer has a side effect: the family to switch to is now in the pending change, with its
// size, style and step kept. The caller can then apply it.
bool NeedsFontSwitch(KVXFont* font, uint16_t code) {
    const FontChange& change = GetFontChange();
    if (IsDoubleByteMode()) {
        if (font && !font->IsDbcs() && IsLeadByte(static_cast<uint8_t>(code >> 8))) {
            MName* name = GetCurrentScriptFontName() ? GetCurrentScriptFontName() : DefaultFontName();
            SetFontChange(name, change.size, change.style, change.sizeStep);
            return true;
        }
        return false;
    }
    if (IsRightToLeftEdition()) {
        KVXFontState& s = KVXState();
        const int32_t k = KeyboardScript();
        // Only a change since the last switch counts. Going from a Latin to a Hebrew keyboard
        // answers true once, and further characters answer false until the layout's script changes
        // again.
        if (k == s.keyboardScript)
            return false;
        s.keyboardScript = k;
        SetFontChange(k == 0 ? GetCurrentLatinFontName() : GetCurrentScriptFontName(), change.size, change.style,
                      change.sizeStep);
        return true;
    }
    return false;
}

namespace kvxfont_detail {
// The font components of a text attribute set.
constexpr TagId kSizePart = 5940, kFamilyPart = 5945, kStylePart = 5955;

// Reads either string class and answers empty for other objects. The const_cast is there because
// ObjectCast takes a pointer to non-const; nothing is written.
std::string StringText(const Object* value) {
    if (const auto* u = ObjectCast<UString>(const_cast<Object*>(value)))
        return u->GetString();
    if (const auto* m = ObjectCast<MString>(const_cast<Object*>(value)))
        return std::string(m->GetString());
    return {};
}

struct FontControlsState : RuntimeState {
    FontControlsShower shower = nullptr;
};
FontControlsState& FontControlsSt() {
    return Runtime::Get().State<FontControlsState>();
}
}  // namespace kvxfont_detail

void SetFontControlsShower(FontControlsShower shower) {
    kvxfont_detail::FontControlsSt().shower = shower;
}

void ShowFontInFontList(KVXFont* font, const Object* attributes) {
    std::string family;
    int32_t style = -1;
    Fixed size = 0;
    using namespace kvxfont_detail;
    // The attributes win over the font. A part they lack goes to the shower as empty text, style
    // -1 or size 0 and is not filled in from the font.
    if (auto* tags = const_cast<Object*>(attributes)) {
        if (HasTag(tags, kFamilyPart))
            family = StringText(GetTagObject(tags, kFamilyPart));
        if (HasTag(tags, kStylePart))
            style = GetTagInt(tags, kStylePart);
        if (HasTag(tags, kSizePart))
            size = GetTagFixed(tags, kSizePart);
    } else if (font) {
        family = font->GetFamilyText();
        style = font->GetStyle();
        size = font->GetSize();
    }
    // The family typed in last for each kind of script, which the script
    // switch of the keyboard goes back to.
    if (font && !family.empty()) {
        MName* name = MNameIntern(family);
        if (font->IsDbcs() || font->IsRightToLeft())
            SetCurrentScriptFontName(name);
        else
            SetCurrentLatinFontName(name);
    }
    if (FontControlsShower shower = kvxfont_detail::FontControlsSt().shower)
        shower(family, style, size);
}

void FontHookNoOp() {}

int32_t ZeroAdvanceCorrection() {
    return 0;
}

bool FalseCharTest(uint16_t) {
    return false;
}

void KVXFont::SetPortFont(const FixedMatrix* matrix) {
    CIwFont* face = nullptr;
    GetFont(&face);
    // Without a face the port keeps the font it has.
    if (!face)
        return;
    OPtr<CIwFont> hold(face);
    ReleaseObj(face);
    if (!matrix) {
        PortSetFont(face);
        return;
    }
    CIwFont* copy = nullptr;
    // The matrix goes into a separate copy, so the face cached in this font keeps its scale for
    // measuring. If no copy comes back, the plain face is set.
    PortTransformFont(face, *matrix, &copy);
    OPtr<CIwFont> holdCopy(copy);
    ReleaseObj(copy);
    PortSetFont(copy ? copy : face);
}

// ---- Font files

int32_t FindFontFile(KVXFont* font, char* path) {
    if (path)
        path[0] = 0;
    if (!font)
        return 0;
    // One lookup of the family's style face stands for the registry's
    // lists of TrueType and Type 1 files.
    std::string file;
    const int kind = plat::findFontFile(font->GetFamilyText(), font->GetStyle(), &file);
    // Kind 1 is answered at once. Kind 3 waits until the type manager has been asked, whose own
    // path is answered as 2.
    if (kind == 1) {
        CopyFontName(path, kPostScriptNameBytes, file);
        return 1;
    }
    // A Type 1 file: the type manager's own list first, when one runs.
    if (AtmStartup() == 1) {
        AtmFontSpec spec;
        CopyFontName(spec.faceName, sizeof spec.faceName, font->GetFamilyText());
        spec.style = AtmStyleBits(font->GetStyle());
        AtmFontPaths paths;
        if (AtmGetFontPaths(4, spec, &paths) >= 0) {
            CopyFontName(path, kPostScriptNameBytes, paths.paths[0]);
            return 2;
        }
    }
    if (kind == 3) {
        CopyFontName(path, kPostScriptNameBytes, file);
        return 3;
    }
    return 0;
}

// ---- PostScript

void KVXFont::GetPostScriptName(char* name, int32_t) {
    if (!name)
        return;
    // The buffer must hold kPostScriptNameBytes. A leading @ of the family is kept as the first
    // byte, and the rest is written behind it with one byte less room.
    name[0] = 0;
    const std::string family = GetFamilyText();
    size_t at = 0;
    if (!family.empty() && family[0] == '@') {
        name[0] = '@';
        at = 1;
    }
    char* out = name + at;
    const size_t room = kPostScriptNameBytes - at;
    // A name recorded for the job goes before whatever the face would answer.
    if (Object* job = GetTagObject(this, tag::kFontJobPSName)) {
        CopyFontName(out, room, FontNameText(job));
    } else {
        const int edition = GetEditionCode();
        // The fallback is written first and replaced only when the face gives a name that is not
        // empty.
        CopyFontName(out, room, edition == 1 ? "Mincho" : "Courier");
        CIwFont* face = nullptr;
        GetFont(&face);
        char buffer[kPostScriptNameBytes] = {};
        if (face && face->GetPostScriptName(buffer) == kFontResultOk && buffer[0]) {
            // The platform's name may be longer than the buffer: bounded and
            // cut at the first NUL, then at "012".
            CopyFontName(out, room, buffer);
            if (char* cut = std::strstr(out, "012"))
                *cut = 0;
        }
        ReleaseObj(face);
    }
    // PostScript names cannot contain blanks: Demo Sans becomes Demo-Sans.
    for (char* p = name; *p; ++p)
        if (*p == ' ')
            *p = '-';
}

void KVXFont::ForgetPostScriptName() {
    // From here on GetPostScriptName goes by the face again.
    RemoveTag(tag::kFontJobPSName);
}

void KVXFont::RecordPostScriptName(int32_t force) {
    // A TrueType face gets no recorded name, so IsStandardPostScriptFont answers false unless the
    // tag was there already.
    if (IsTrueType())
        return;
    Object* recorded = GetTagObject(this, tag::kFontPSName);
    const std::string old = FontNameText(recorded);
    // With force 0 a recorded name stays; any other value works it out afresh, though the tag is
    // written only when the name differs.
    if (!old.empty() && force == 0)
        return;
    char name[kPostScriptNameBytes];
    GetPostScriptName(name, 0);
    if (!name[0] || old == name)
        return;
    PutTagObject(this, tag::kFontPSName, MNameIntern(name));
}

bool KVXFont::IsStandardPostScriptFont() {
    // Makes sure a name is recorded before the tag is read. The comparison is exact, including
    // case, and the first letter picks the list.
    RecordPostScriptName(0);
    const std::string name = FontNameText(GetTagObject(this, tag::kFontPSName));
    if (name.empty())
        return false;
    static const char* const kCourier[] = {"Courier", "Courier-Oblique", "Courier-Bold", "Courier-BoldOblique"};
    static const char* const kHelvetica[] = {"Helvetica", "Helvetica-Italic", "Helvetica-Bold", "Helvetica-BoldItalic"};
    static const char* const kTimes[] = {"Times-Roman", "Times-Italic", "Times-Bold", "Times-BoldItalic"};
    const auto any = [&name](const char* const(&names)[4]) {
        return std::any_of(std::begin(names), std::end(names), [&name](const char* n) { return name == n; });
    };
    switch (name[0]) {
        case 'C': return any(kCourier);
        case 'H': return any(kHelvetica);
        case 'S': return name == "Symbol";
        case 'T': return any(kTimes);
        case 'Z': return name == "ZapfDingbats";
        default: return false;
    }
}

bool IsTextEncodedFace(CIwFont* face) {
    FaceFamily* family = face ? face->MeasuringFamily() : nullptr;
    if (!family)
        return false;
    MString* name = nullptr;
    uint8_t charset = 0;
    family->GetName(&name);
    family->GetCharset(&charset);
    // A face without a name can still pass; one without a family cannot.
    return (!name || name->GetText() != "ZapfDingbats") && charset == 0;
}

bool KVXFont::IsTextEncoded() {
    CIwFont* face = nullptr;
    GetFont(&face);
    const bool encoded = IsTextEncodedFace(face);
    ReleaseObj(face);
    return encoded;
}

bool KVXFont::IsTrueType() {
    CIwFont* face = nullptr;
    GetFont(&face);
    const bool trueType = IsTrueTypeFace(face);
    ReleaseObj(face);
    return trueType;
}

}  // namespace iw
