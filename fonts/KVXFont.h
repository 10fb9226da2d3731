#pragma once
// KVXFont: the font reference documents store with their text. It names a
// family, a style and a size, and remembers a few derived facts (the
// character set, a PostScript name); every run of text in that font shares
// it. At run time it binds itself lazily to an installed face (CIwFont)
// through the font manager, falling back to a copy of the default font when
// its family is missing (it keeps naming its own family then), and caches
// that face scaled to its size, so metrics come out in points.
//
// Stored form: its tag dictionary, entries in ascending tag order: 3601
// family name (UString), 3611 style, 3620 size (16.16 points), 3625 an
// attribute that travels with the font, 3635 character set, 3641 a recorded
// PostScript name (MName); 19986 (whether outlines can be made) and 20313
// (the PostScript name of the font program sent to the current print job)
// live in memory only, like the state word and the face.

#include <cstdint>
#include <string>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/VDict.h"

namespace iw {

class CIwFont;
class MName;
class MStream;

namespace tag {
inline constexpr TagId kFontFamily = 3601;      // object: the family name
inline constexpr TagId kFontStyle = 3611;       // integer: 0 plain, 1 bold, 2 italic, 3 bold italic
inline constexpr TagId kFontAttribute = 3625;   // object: travels with the font
inline constexpr TagId kFontCharset = 3635;     // integer: the bound family's character set
inline constexpr TagId kFontPSName = 3641;      // object (MName): recorded PostScript name
inline constexpr TagId kFontHasOutlines = 19986;  // byte, not stored
inline constexpr TagId kFontJobPSName = 20313;    // object (MName), not stored
}  // namespace tag

// The record of GetFontAttrs.
struct FontAttrs {
    Fixed size = 0;
    int32_t style = 0;
    Object* family = nullptr;
    Object* attribute = nullptr;
};

// A glyph of vertical East-Asian text (GetVerticalGlyphOffset).
struct VerticalGlyph {
    int32_t byteCount = 1;
    Fixed size = 0;
    Fixed baseline = 0;
    Fixed scaleX = kFixedOne;
    Fixed scaleY = kFixedOne;
    bool glyphForms = false;
    bool upright = false;
};

class KVXFont : public VDict {
    IW_OBJECT_CLASS(KVXFont, classid::kKVXFont)
    IW_CLONEABLE(KVXFont)
public:
    KVXFont() = default;
    ~KVXFont() override;
    // The class's init operation: sets the class id and answers a new
    // reference (count 0) of the default font, plain, 1 point; this one is
    // left as it was made. NewKVXFont does not run it.
    Object* Init(int32_t classId) override;

    // ---- Binding
    // The cached face (binding first when there is none), retained for the
    // caller; null when there is no default font either.
    int32_t GetFont(CIwFont** out);
    // Binds again; whether the family and style are installed. A reference
    // bound to a substitute moves to the real face once its family exists.
    bool BindFont();
    void Rebind();
    // A clone (count 0) with the size set and no cached face.
    static KVXFont* WithSize(const KVXFont* font, Fixed size);

    // ---- Reading
    Fixed GetSize() const;
    Object* GetFamilyName() const;
    // The family name's bytes (at most 259).
    std::string GetFamilyText() const;
    int32_t GetStyle() const;
    // name: 260 bytes.
    void GetNameStyleSize(char* name, int32_t* style, Fixed* size) const;
    // 1 sets the state word to value, 2 clears value's bits, 3 sets them, 4
    // answers state & value; any other operation answers the state word.
    uint32_t StateOp(uint32_t value, int32_t operation);
    // From another reference: its style (when not negative), family (when
    // set) and tag 3625 (when set); then binds again.
    void CopyFontAttrs(Object* source);

    // ---- Comparing
    bool Equals(const KVXFont* other, bool ignoreSize) const;
    // Whether two references may be pair-kerned together: the same style
    // and an equal family, and the same size unless ignoreSize.
    bool KernsWith(const KVXFont* other, bool ignoreSize) const;
    // For a reference: other when Equals (ignoring size); for another
    // object: other when it is this reference's very family name object.
    Object* MatchFont(Object* other) const;

    // ---- Metrics through the bound face
    // Ascent and descent as fractions of the em.
    Fixed GetAscent();
    Fixed GetDescent();
    // In points at the reference's size.
    Fixed MeasureText(int16_t count, const char* bytes);
    Fixed CharWidth(int16_t mode, const char* bytes);
    // The family's kerning of the pair for this style (a 16.16 fraction of
    // the em); codes above 255 are first turned into bytes.
    Fixed GetKernPair(uint16_t first, uint16_t second);
    // In ems: left -0.1, bottom min(-descent, -0.25), right 1.0, top max(ascent, 1.0).
    void GetFontBBox(FixedRect* out);
    void GetAscentVector(Fixed scale, FixedPoint* out);
    void GetVerticalGlyphOffset(const FixedMatrix& portMatrix, const char* text, const VerticalGlyph& glyph,
                                FixedPoint* out);
    // The vertical form of a double-byte character of the reference's set
    // (a code of the set; the typographic characters 0x2001 to 0x27FF as
    // themselves): the index of the glyph the bound family's own face file
    // offers for the character on a vertical line (its vertical
    // substitutions, else the character's vertical presentation form), to
    // be drawn upright in the character's cell (PortShowGlyphs). 0 when the
    // character keeps its horizontal form: no vertical form, a single-byte
    // reference or code, a family read from no file.
    uint32_t VerticalFormGlyph(char16_t code);

    // ---- Composition's space width
    // The advance of a space that text composition measured for this
    // reference, kept in memory beside the dictionary (an entry, even a
    // memory-only one, would change the dictionary's stored counters); 0
    // when none was kept at the reference's present size.
    Fixed CachedSpaceWidth() const { return spaceWidthSize_ == GetSize() ? spaceWidth_ : 0; }
    void SetCachedSpaceWidth(Fixed width) {
        spaceWidth_ = width;
        spaceWidthSize_ = GetSize();
    }

    // ---- Characters and scripts
    // The character set (tag 3635, else the bound family's, then stored);
    // true for the double-byte sets 128, 129, 134, 136.
    bool IsDbcs(int32_t* charset = nullptr);
    bool IsRightToLeft();
    bool IsArabic();
    // Whether outline paths can be made (cached in tag 19986).
    bool HasOutlines();
    // BindFont, then the character's outline paths (retained for the
    // caller) or null.
    Object* CharToPathsBound(uint16_t code);

    // ---- Font changes
    // A new reference (count 0) with the pending font change applied.
    KVXFont* ApplyFontChange();
    // Makes the bound face the port's font; with a matrix, a clone of the
    // face whose matrix is the face's followed by the given one.
    void SetPortFont(const FixedMatrix* matrix);

    // ---- PostScript
    // name: 260 bytes; '@' of a vertical face stays first. Every blank becomes '-'.
    void GetPostScriptName(char* name, int32_t flag);
    void ForgetPostScriptName();
    // Records the PostScript name of a face that is not TrueType in tag 3641.
    void RecordPostScriptName(int32_t force);
    // One of the fourteen standard printer fonts, by the recorded name.
    bool IsStandardPostScriptFont();
    bool IsTextEncoded();
    bool IsTrueType();
    // The font's set-up in a job (the snippets of PSFontDownload.h, "^0"
    // the PostScript name with flag, "^1" number): with preamble snippet 53
    // first, then 250, which re-encodes the font to the encoding of the
    // text bytes, or 249, which keeps the font's own (a symbol or
    // ZapfDingbats face, a face whose name marks a converted TrueType font).
    // A double-byte TrueType font the user refuses to print raises 0.
    void WriteFontSetup(MStream* stream, int32_t number, int32_t flag, bool withPreamble);

protected:
    KVXFont(const KVXFont& other);

private:
    friend KVXFont* NewKVXFont(Object* familyName, int32_t style, Fixed size);
    // The face of tag 3601 and 3611 from the manager, else a copy of the
    // default font; null when neither.
    CIwFont* LookUpFace(bool* found);
    void CacheFace(CIwFont* face);
    int32_t Charset();

    uint32_t state_ = 0;
    OPtr<CIwFont> face_;
    Fixed spaceWidth_ = 0;
    Fixed spaceWidthSize_ = -1;
};

// A new reference (count 0) with the family name, style and size (see
// above). An ExceptionRec -108 when memory runs out; an error while it is
// set up destroys it and passes the error on.
KVXFont* NewKVXFont(Object* familyName, int32_t style, Fixed size);
// A new reference (count 0) of the default font, plain, at the size: the
// class's init operation's reference, sized.
KVXFont* NewDefaultKVXFont(Fixed size);
// NewKVXFont; the class id argument is ignored.
KVXFont* CreateKVXFont(int32_t classId, Object* familyName, int32_t style, Fixed size);
// The default font's name, as GetDefaultFontName.
MName* DefaultFontName();
// Whether a character's high byte is a lead byte of the character set's
// code page; the typographic characters 0x2001 to 0x27FF are first turned
// into their code-page form.
bool IsDbcsChar(char16_t character, int32_t charset);
// A new reference (count 0) of the family whose style has the PostScript
// name (generated names "Gen_...012", "...MT", "...PSMT" and names without
// the underscores between words are tried too), or null.
KVXFont* FindKVXFontByPSName(Object* postScriptName, Fixed size);
// FindKVXFontByPSName when it binds, else a reference named by the
// PostScript name itself, plain; retained for the caller.
KVXFont* MakeFontFromPostScriptName(Object* postScriptName, Fixed size, bool* doubleByte, bool* supported,
                                    int32_t* charset);
// Tags 3620, 3611, 3601 and 3625 among a dictionary's entries; 0 when absent.
void GetFontAttrs(const Object* dictionary, FontAttrs* out);
// The same object, or equal family names (bytes) and styles; sizes are not compared.
bool FontRefsMatch(const KVXFont* a, const KVXFont* b);

// ---- Character-set services
bool IsCharsetSupported(int32_t charset);
// The edition's double-byte set (128, 136, 134, 129 for editions 1 to 4);
// nothing written in the other editions. Always true.
bool GetEditionCharset(int32_t any, int32_t* out);
bool IsLeadByteInCharset(uint16_t code, int32_t charset);
bool IsOpeningBracket(KVXFont* font, uint16_t code);
bool IsJapaneseDigit(uint16_t code);
// Bytes up to 32 copied, the others 0xF100 + byte.
void ToSymbolCodes(const uint8_t* bytes, uint16_t* out, int32_t count);
// The printable-code table: the codes 32 to 255 and a NUL (224 bytes).
void InitFontTables();
const uint8_t* PrintableCodes();

// Whether a face gets the re-encoding set-up: its family is not named
// "ZapfDingbats" and its character set is 0.
bool IsTextEncodedFace(CIwFont* face);

// ---- Script switching and keyboards
// A new reference for text typed in another script (1 right-to-left).
KVXFont* MakeScriptFont(const Object* attributes, int32_t script);
KVXFont* SwitchFontForScript(KVXFont* font, bool wantDoubleByte);
// The keyboard layouts' languages the script switching knows.
inline constexpr uint16_t kUsEnglishKeyboard = 0x0409;
inline constexpr uint16_t kHebrewKeyboard = 1037;
inline constexpr uint16_t kArabicKeyboard = 1025;
// The active keyboard layout's script: 1 Hebrew (1037), 2 Arabic (1025),
// else 0 (also when the platform knows no layout).
int32_t KeyboardScript();
// Switches the keyboard to a configured layout that suits the font's
// script: Arabic for an Arabic font, Hebrew for another right-to-left font,
// for other fonts any layout that is neither (US English first). Nothing
// happens when the active layout already suits, no configured layout does,
// or the font is null.
void SelectKeyboardForFont(KVXFont* font);
bool NeedsFontSwitch(KVXFont* font, uint16_t code);
// Tells the font controls to show the family, style and size: taken from
// the attributes' font components (5945 family, 5955 style, 5940 size; a
// missing one gives no family, style -1, size 0) when attributes are given,
// else from the reference. The family is also remembered as the current
// script (double-byte or right-to-left) or Latin family. Nothing is shown
// while no font controls are installed.
void ShowFontInFontList(KVXFont* font, const Object* attributes);
// The font controls (the font manager installs them when it is made).
using FontControlsShower = void (*)(const std::string& family, int32_t style, Fixed size);
void SetFontControlsShower(FontControlsShower shower);
void FontHookNoOp();
int32_t ZeroAdvanceCorrection();
bool FalseCharTest(uint16_t code);

// ---- Font files
// 0 none, 1 a TrueType or OpenType file, 2 a Type 1 file named by the type
// manager, 3 a Type 1 file; path: 260 bytes.
int32_t FindFontFile(KVXFont* font, char* path);

// ---- Outline paths of characters (text composition's service)
// The character's outline paths in points (at the reference's size, from
// the origin of its baseline), retained for the caller, or null. Text
// composition installs the maker; without one there are none.
using CharToPathsFn = Object* (*)(KVXFont* font, uint16_t code);
void SetCharToPathsHook(CharToPathsFn fn);
Object* CallCharToPaths(KVXFont* font, uint16_t code);

}  // namespace iw
