#pragma once
// CIwFontFamily: one installed font family and the metrics of its styles
// (up to four: 0 plain, 1 bold, 2 italic, 3 bold italic). A family is made
// with its name, character set, font type and flags when the manager lists
// the installed families; its styles and their metrics are measured once,
// on the first request that needs them, from a font 512 units high (cell).
//
// Units: widths and kerning are 16.16 fractions of the em (the cell height
// minus the internal leading; kerning read in the file's own units over its
// units per em); ascent and descent are 16.16 fractions of the cell height. A code the face has no glyph for keeps the width 0x8000 (half
// an em).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Object/ClassIds.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/MetaClass.h"
#include "Core/Render/FaceFamily.h"
#include "platform/font.h"

namespace iw {

class MString;

// flags
inline constexpr uint16_t kFamilyDoubleByteSystem = 0x02;  // measure with the system (see MeasureText)
inline constexpr uint16_t kFamilyTrueType = 0x04;
inline constexpr uint16_t kFamilyDevice = 0x08;

// The character sets a family or reference stores, besides the ANSI and
// double-byte ones of CodePage.h.
inline constexpr uint8_t kCharsetSymbol = 2;
inline constexpr uint8_t kCharsetHebrew = 177;
inline constexpr uint8_t kCharsetArabic = 178;
inline constexpr uint8_t kCharsetThai = 222;

// The cell height the style tables are measured at.
inline constexpr int32_t kFamilyMeasureHeight = 512;

struct FontKernRecord {
    uint16_t first = 0;
    uint16_t second = 0;
    Fixed amount = 0;  // of the em
};

struct StyleMetrics {
    std::vector<Fixed> widths;         // 256 entries, or empty when not measured
    // The file's own advances in ems (unscaled advance / units per em), 256
    // entries; empty for a face that is not scalable.
    std::vector<Fixed> designWidths;
    std::vector<FontKernRecord> kern;  // by first, then second code; empty: no kerning table
    Fixed ascent = 0;
    Fixed descent = 0;
    Fixed averageWidth = 0;
    char postScriptName[kPostScriptNameBytes] = {};
};

class CIwFontFamily : public FaceFamily {
    IW_OBJECT_CLASS(CIwFontFamily, classid::kCIwFontFamily)
    IW_CLONEABLE(CIwFontFamily)
public:
    CIwFontFamily();
    ~CIwFontFamily() override;
    // A family as the enumeration reports it; no styles yet, no printer.
    static CIwFontFamily* New(const std::string& name, uint8_t charset, uint32_t fontType);
    // A family of fixed metrics, read from no file: all four styles, every
    // code 0.5 em wide and the space 0.25 em, ascent 0.8 and descent 0.2 of
    // the height, no kerning. Compositions measured with it are exact and do
    // not depend on the installed fonts.
    static CIwFontFamily* NewFixedMetric(const std::string& name);
    // The printer whose resident font the family is (null: a display family).
    void SetPrinter(Object* printer) { printer_ = printer; }
    Object* GetPrinter() const { return printer_.get(); }

    int32_t GetCharset(uint8_t* out) override;
    int32_t GetKernPair(int16_t style, uint8_t first, uint8_t second, Fixed* out) override;
    int32_t MeasureText(int16_t style, int16_t count, const char* bytes, Fixed* out) override;
    int32_t CharWidth(int16_t style, int16_t mode, const char* bytes, Fixed* out) override;
    int32_t HasStyle(int16_t style, bool* out) override;
    int32_t GetFlags(uint16_t* out) override;
    int32_t GetStyleMask(uint16_t* out) override;
    int32_t GetFontType(uint32_t* out) override;
    int32_t GetAscent(int16_t style, Fixed* out) override;
    int32_t GetDescent(int16_t style, Fixed* out) override;
    int32_t GetAverageWidth(int16_t style, Fixed* out) override;
    int32_t GetName(MString** out) override;
    int32_t GetPostScriptName(int16_t style, char* out) override;
    int32_t FindStyleByPostScriptName(const char* name, int16_t* out) override;

    // The advance of a run in ems from the font file's own advances (no
    // device rounding): text composition measures with these, so that
    // breaks depend on the font file alone. Runs of double-byte or
    // right-to-left text, and styles without such advances, are measured
    // as MeasureText does.
    int32_t MeasureDesignText(int16_t style, int16_t count, const char* bytes, Fixed* out);

    // The name's bytes.
    std::string NameText() const;
    // Measures the styles now (once).
    void LoadMetrics();
    const StyleMetrics& Style(int16_t style) const { return styles_[static_cast<size_t>(style & 3)]; }

protected:
    // A copy owns copies of the tables and shares the name.
    CIwFontFamily(const CIwFontFamily& other);

private:
    void AddStyle(int16_t style);
    // The pairs of a font whose em is em pixels.
    void LoadKernPairs(StyleMetrics& metrics, const void* font, int32_t em);
    void LoadWidths(StyleMetrics& metrics, const void* font);
    // The first width table of the style, else of styles 0, 1, 2, 3; null
    // when none has one.
    const std::vector<Fixed>* WidthTable(int16_t style) const;
    // The width-table sum of the bytes up to a NUL (Hebrew points add
    // nothing in a Hebrew family), and an Arabic run measured shaped.
    int64_t TableSum(int16_t style, int16_t count, const char* bytes) const;
    void MeasureArabic(int16_t style, int16_t count, const char* bytes, int64_t* total) const;
    void QueryPostScriptName(int16_t style);

    OPtr<MString> name_;
    uint8_t charset_ = 0;
    uint16_t flags_ = 0;
    uint32_t fontType_ = 0;
    uint16_t styleMask_ = 0;
    std::array<StyleMetrics, 4> styles_{};
    bool metricsLoaded_ = false;
    OPtr<Object> printer_;  // the printer that offered the family; null for display families
    // The fonts Arabic runs are shaped with at the measuring height, made on
    // first need.
    mutable std::array<plat::Font, 4> shapingFonts_{};
};

// The object's text as bytes (an MString, MName or UString), at most
// maxBytes; empty for null or another kind of object.
std::string FontNameText(const Object* name, size_t maxBytes = kPostScriptNameBytes - 1);
// Copies text into a buffer of size bytes: at most size - 1 bytes, cut at
// the first NUL, always terminated.
void CopyFontName(char* buffer, size_t size, std::string_view text);

}  // namespace iw
