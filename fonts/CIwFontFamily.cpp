/*
 * Measures the styles of a font family and answers requests for widths, kerning, heights and
 * PostScript names from the stored results. LoadMetrics runs its work once: it asks the platform
 * for the family's faces and has AddStyle fill one StyleMetrics entry for each face that can be
 * measured. Most width requests are then sums over a 256-entry table, while some double-byte and
 * Arabic runs are measured with a font made from the face. PostScript names are fetched
 * separately, on the first request for a style, and kept in the same entry. Sums are built in 64
 * bits and clamped to the 16.16 range when stored.
 */
#include "fonts/CIwFontFamily.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <strings.h>
#include <utility>

#include "Core/Object/CharSet.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/CIwFontScripts.h"
#include "Core/Render/DrawPort.h"
#include "platform/font.h"

namespace iw {

IW_REGISTER_CLASS(CIwFontFamily);

namespace fontfamily_detail {

// Thai is counted with the double-byte sets, so in double-byte mode a Thai family takes the same
// measuring branches in MeasureText.
bool IsDoubleByteCharset(uint8_t charset) {
    return charset == kCharsetShiftJis || charset == kCharsetHangul || charset == kCharsetGb2312 ||
           charset == kCharsetBig5 || charset == kCharsetThai;
}

// value / of as a 16.16 fraction, cut toward zero: 3 of 4 gives 49152. A divisor of zero or less
// gives 0 instead of dividing, and a quotient out of range is clamped.
int32_t Ratio(int64_t value, int64_t of) {
    return of > 0 ? static_cast<int32_t>(std::clamp<int64_t>(value * 65536 / of, INT32_MIN, INT32_MAX)) : 0;
}

// The style's font at the measuring height, from the family's own face.
plat::Font StyleFont(const std::string& name, uint8_t charset, int16_t style, int32_t height,
                     const plat::FontStyleFace& face) {
    plat::LogFont lf;
    lf.height = height;
    // Bit 0 of the style is bold and bit 1 italic, so style 3 asks for weight 700 with italic.
    lf.weight = (style & 1) ? 700 : 400;
    lf.italic = (style & 2) ? 1 : 0;
    lf.charSet = charset;
    lf.faceName = name;
    return plat::createFontFromFace(face, lf);
}

// value / of as a 16.16 fraction, rounded to the nearest (halves away from 0).
int32_t RoundedRatio(int64_t value, int64_t of) {
    if (of <= 0)
        return 0;
    const int64_t scaled = value * 65536;
    // Integer division cuts toward zero, so a negative value is negated, rounded and negated back
    // to round like its positive twin. -25 of 1000 scales to -1638400; (1638400 + 500) / 1000 is
    // 1638, giving -1638.
    const int64_t q = scaled >= 0 ? (scaled + of / 2) / of : -((-scaled + of / 2) / of);
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// The style's face made one font unit a pixel (an em of units-per-em
// pixels), so that what it reports in pixels is in font units, unrounded;
// the measuring font itself when the face is not scalable or cannot be made
// so.
plat::Font FontUnitsFont(const std::string& name, uint8_t charset, int16_t style, const plat::FontStyleFace& face,
                         const plat::Font& measuring) {
    int32_t unitsPerEm = 0;
    measuring.designAdvances(&unitsPerEm);
    if (unitsPerEm <= 0)
        return measuring;
    // A negative height sets the em rather than the cell height. With 2048 units per em the font
    // is made at -2048, and a kerning amount of -100 units then reads as -100 pixels.
    plat::Font font = StyleFont(name, charset, style, -unitsPerEm, face);
    return font.empty() || font.emPixels() <= 0 ? measuring : font;
}

}  // namespace fontfamily_detail

using namespace fontfamily_detail;

std::string FontNameText(const Object* name, size_t maxBytes) {
    std::string text;
    if (!name)
        return text;
    // The kind is checked before each cast; a null pointer or an object of another kind yields an
    // empty string.
    if (name->IsKindOf(classid::kMString))
        text = std::string(static_cast<const MString*>(name)->GetText());
    else if (name->IsKindOf(classid::kUString))
        text = static_cast<const UString*>(name)->GetString();
    if (const size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    if (text.size() > maxBytes)
        text.resize(maxBytes);
    return text;
}

void CopyFontName(char* buffer, size_t size, std::string_view text) {
    // The size check also protects size - 1 below, which would wrap round for 0. With a size of 4,
    // "Arial" is stored as "Ari" and a NUL.
    if (!buffer || size == 0)
        return;
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

CIwFontFamily::CIwFontFamily() = default;
CIwFontFamily::~CIwFontFamily() = default;
CIwFontFamily::CIwFontFamily(const CIwFontFamily& other) = default;

CIwFontFamily* CIwFontFamily::New(const std::string& name, uint8_t charset, uint32_t fontType) {
    return NewObjectWith<CIwFontFamily>([&](CIwFontFamily& family) {
        MString* text = NewObject<MString>();
        text->SetCString(name);
        family.name_ = text;
        family.charset_ = charset;
        family.fontType_ = fontType;
        if (fontType & 0x04)
            family.flags_ |= kFamilyTrueType;
        // A type with neither bit 0x04 nor bit 0x01 is a device font: 0x02 sets kFamilyDevice,
        // while 0x01 alone sets neither flag.
        if (!(fontType & 0x04) && !(fontType & 0x01))
            family.flags_ |= kFamilyDevice;
    });
}

std::string CIwFontFamily::NameText() const {
    return name_ ? std::string(name_->GetText()) : std::string();
}

CIwFontFamily* CIwFontFamily::NewFixedMetric(const std::string& name) {
    CIwFontFamily* family = New(name, 0, 0x04);
    // Marking the metrics as loaded keeps LoadMetrics from asking the platform and adding to the
    // fixed values below.
    family->metricsLoaded_ = true;
    family->styleMask_ = 0x0F;
    family->flags_ |= kFamilyDoubleByteSystem;
    for (StyleMetrics& m : family->styles_) {
        m.widths.assign(256, kFixedOne / 2);
        m.widths[32] = kFixedOne / 4;
        // Equal tables make MeasureDesignText and the table path of MeasureText agree.
        m.designWidths = m.widths;
        m.ascent = 52429;  // 0.8
        // Taken as the remainder, 13107, so that ascent and descent add up to exactly one.
        m.descent = kFixedOne - 52429;
        m.averageWidth = kFixedOne / 2;
        CopyFontName(m.postScriptName, sizeof m.postScriptName, name);
    }
    return family;
}

void CIwFontFamily::LoadMetrics() {
    if (metricsLoaded_)
        return;
    // Set before the lookup, so a family the platform does not know is not looked up again here;
    // its style mask stays 0.
    metricsLoaded_ = true;
    // Display families are measured from their font files: there is no
    // printer whose context would measure them (no printer services yet).
    plat::FontFamilyStyles faces;
    if (!plat::fontFamily(NameText(), &faces))
        return;
    for (int16_t style = 0; style < 4; ++style)
        if (faces.styleMask & (1u << style))
            AddStyle(style);
}

void CIwFontFamily::AddStyle(int16_t style) {
    plat::FontFamilyStyles faces;
    if (!plat::fontFamily(NameText(), &faces))
        return;
    const plat::Font font =
        StyleFont(NameText(), charset_, style, kFamilyMeasureHeight, faces.styles[static_cast<size_t>(style)]);
    if (font.empty())
        return;
    plat::TextMetrics tm = font.metrics();
    if (tm.height <= 0)
        return;
    // The bit is set after the font and its metrics have proved usable, so a set bit means that
    // the style's entry is filled in.
    styleMask_ = static_cast<uint16_t>(styleMask_ | (1u << style));
    if (IsRightToLeftEdition() && charset_ != kCharsetHebrew && charset_ != kCharsetArabic && tm.overhang > 0)
        tm.overhang = 0;
    StyleMetrics& m = styles_[static_cast<size_t>(style)];
    // Heights are fractions of the whole cell: an ascent of 410 in a cell of 512 gives 52480,
    // about 0.8.
    m.ascent = Ratio(tm.ascent, tm.height);
    m.descent = Ratio(tm.descent, tm.height);
    // Widths are fractions of the em, the cell without its internal leading: 512 - 62 = 450, so an
    // average width of 225 gives half an em. If the leading leaves nothing, the whole cell is used
    // and the divisor stays positive.
    const int32_t em = tm.height - tm.internalLeading > 0 ? tm.height - tm.internalLeading : tm.height;
    m.averageWidth = Ratio(tm.aveCharWidth, em);
    // Pair amounts are fractions of the em, as text composition and drawing
    // apply them (times the point size), read in font units: the measuring
    // font's pixels are rounded at a cell of 512 and would lose up to a
    // thousandth of an em.
    const plat::Font kerning =
        FontUnitsFont(NameText(), charset_, style, faces.styles[static_cast<size_t>(style)], font);
    // The amounts are divided by the em of the font they were read from, which can differ from the
    // em of the measuring font used for the widths.
    LoadKernPairs(m, &kerning, kerning.emPixels());
    LoadWidths(m, &font);
    if (IsDoubleByteMode() && style == 0) {
        // Proportional double-byte glyphs (a sample narrower than three
        // quarters of an em) are measured by the system.
        if (tm.pitchAndFamily & 0x01) {
            const uint32_t sample = IsJapaneseEdition() ? 0x8175u : 0xA1B8u;
            const int32_t width = font.advance(sample);
            // 0xC000 is 0.75 in 16.16. A sample 300 wide in an em of 450 gives 43690, which is
            // below it, so MeasureText will use a font instead of counting a full em per
            // character.
            if (Ratio(width - tm.overhang, em) < 0xC000)
                flags_ |= kFamilyDoubleByteSystem;
        }
    }
}

void CIwFontFamily::LoadKernPairs(StyleMetrics& metrics, const void* fontPtr, int32_t em) {
    // The parameter is an untyped pointer, so nothing checks it: the caller must pass a
    // plat::Font.
    const auto& font = *static_cast<const plat::Font*>(fontPtr);
    const std::vector<plat::KerningPair> pairs = font.kerningPairs();
    metrics.kern.clear();
    metrics.kern.reserve(pairs.size());
    for (const plat::KerningPair& p : pairs)
        metrics.kern.push_back({p.first, p.second, RoundedRatio(p.amount, em)});
    // Sorted for the lookup; stable, so that the first of equal pairs stays
    // the one found.
    std::stable_sort(metrics.kern.begin(), metrics.kern.end(), [](const FontKernRecord& a, const FontKernRecord& b) {
        // GetKernPair searches with the same order, first code and then second; the two
        // comparisons must change together or its binary search misses pairs.
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
}

void CIwFontFamily::LoadWidths(StyleMetrics& metrics, const void* fontPtr) {
    const auto& font = *static_cast<const plat::Font*>(fontPtr);
    // MeasureText tests this bit only in its double-byte branch.
    if (!IsDoubleByteMode())
        flags_ |= kFamilyDoubleByteSystem;
    const plat::TextMetrics tm = font.metrics();
    const int32_t em = tm.height - tm.internalLeading > 0 ? tm.height - tm.internalLeading : tm.height;
    // Every code starts at half an em, so codes outside the font's first to last range keep a
    // usable width, as do those skipped in the loop.
    metrics.widths.assign(256, 0x8000);
    const std::array<int32_t, 256> advances = font.codeAdvances();
    // The overhang is taken off each advance before scaling: an advance of 230 with an overhang of
    // 5 in an em of 450 gives 225 / 450, or 32768.
    for (int c = tm.firstChar; c <= tm.lastChar; ++c) {
        const int32_t w = advances[static_cast<size_t>(c)];
        if (w < 0)
            continue;  // no glyph: half an em
        metrics.widths[static_cast<size_t>(c)] = Ratio(static_cast<int64_t>(static_cast<uint16_t>(w)) - tm.overhang, em);
    }
    int32_t unitsPerEm = 0;
    const std::array<int32_t, 256> design = font.designAdvances(&unitsPerEm);
    // An empty table is the sign, read by MeasureDesignText, that the face has no design advances.
    metrics.designWidths.clear();
    if (unitsPerEm > 0) {
        // Starting from the measured widths leaves a usable value for codes whose design advance
        // is negative. Others are replaced with rounded ratios: 1139 units of 2048 per em give
        // 36448.
        metrics.designWidths = metrics.widths;
        for (size_t c = 0; c < 256; ++c)
            if (design[c] >= 0)
                metrics.designWidths[c] =
                    static_cast<Fixed>((static_cast<int64_t>(design[c]) * 65536 + unitsPerEm / 2) / unitsPerEm);
    }
}

int32_t CIwFontFamily::MeasureDesignText(int16_t style, int16_t count, const char* bytes, Fixed* out) {
    LoadMetrics();
    const StyleMetrics& m = styles_[static_cast<size_t>(style & 3)];
    // The fallback passes the style on unmasked, so that WidthTable can still tell an out-of-range
    // style from a valid one.
    if (m.designWidths.size() != 256 || IsDoubleByteMode() || IsRightToLeftEdition())
        return MeasureText(style, count, bytes, out);
    // Adds up to the first NUL or count bytes; null bytes give 0. In the fixed-metric family "a b"
    // is 32768 + 16384 + 32768 = 81920, or 1.25 em.
    int64_t total = 0;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    for (int16_t i = 0; b && i < count && b[i]; ++i)
        total += m.designWidths[b[i]];
    if (out)
        *out = static_cast<Fixed>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    return kFontResultOk;
}

int64_t CIwFontFamily::TableSum(int16_t style, int16_t count, const char* bytes) const {
    const auto* table = WidthTable(style);
    if (!table)
        return 0;
    // bytes is read without a null check when count is positive; MeasureText calls this only with
    // a non-null pointer and a positive count.
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    // Hebrew points sit on their letters and add nothing.
    const bool hebrew = IsRightToLeftEdition() && charset_ == kCharsetHebrew;
    int64_t total = 0;
    for (int16_t i = 0; i < count && b[i]; ++i)
        if (!hebrew || !IsHebrewPoint(b[i]))
            total += (*table)[b[i]];
    return total;
}

void CIwFontFamily::MeasureArabic(int16_t style, int16_t count, const char* bytes, int64_t* total) const {
    // Arabic letters change form with their neighbours: the run is shaped
    // by the system at the measuring height, the table sum staying when no
    // font can be made.
    const int16_t s = style & 3;
    // The font is cached in a mutable slot, so this const method changes the object on first use.
    // A failed attempt leaves the slot empty and is repeated on the next run.
    plat::Font& font = shapingFonts_[static_cast<size_t>(s)];
    if (font.empty()) {
        plat::FontFamilyStyles faces;
        if (!plat::fontFamily(NameText(), &faces) || !(faces.styleMask & (1u << s)))
            return;
        font = StyleFont(NameText(), charset_, s, kFamilyMeasureHeight, faces.styles[static_cast<size_t>(s)]);
        if (font.empty())
            return;
    }
    const plat::TextMetrics tm = font.metrics();
    const int32_t em = tm.height - tm.internalLeading > 0 ? tm.height - tm.internalLeading : tm.height;
    // The run ends at the first NUL, as in TableSum, so both measure the same bytes. A shaped
    // width of 905 less an overhang of 5, in an em of 450, gives 131072, or 2 em.
    const std::string_view run(bytes, strnlen(bytes, static_cast<size_t>(count)));
    *total = (int64_t{font.shapedWidth(run)} - tm.overhang) * 65536 / std::max(em, 1);
}

// A style that was not measured borrows the first table found: if bold italic is missing, style 3
// uses the plain widths when there are any. Style 5 masks to entry 1 but fails the range check, so
// it also takes the first table. The pointer refers into styles_ and is valid while that table is
// unchanged.
const std::vector<Fixed>* CIwFontFamily::WidthTable(int16_t style) const {
    const auto& own = styles_[static_cast<size_t>(style & 3)].widths;
    if (style >= 0 && style <= 3 && !own.empty())
        return &own;
    for (const StyleMetrics& m : styles_)
        if (!m.widths.empty())
            return &m.widths;
    return nullptr;
}

int32_t CIwFontFamily::GetCharset(uint8_t* out) {
    if (!out)
        return kFontResultPointer;
    *out = charset_;
    return kFontResultOk;
}

int32_t CIwFontFamily::GetKernPair(int16_t style, uint8_t first, uint8_t second, Fixed* out) {
    if (!out)
        return kFontResultPointer;
    LoadMetrics();
    *out = 0;
    const auto& kern = styles_[static_cast<size_t>(style & 3)].kern;
    // A style without any kerning fails, whereas a pair absent from an existing table succeeds
    // with 0. The output is already 0 in both cases.
    if (style < 0 || style > 3 || kern.empty())
        return kFontResultFail;
    // lower_bound gives the first record not less than the key, which may be a different pair or
    // the end, hence the equality test below. Among duplicates it lands on the first.
    const auto it = std::lower_bound(kern.begin(), kern.end(), std::pair<uint16_t, uint16_t>(first, second),
                                     [](const FontKernRecord& r, const std::pair<uint16_t, uint16_t>& key) {
                                         return r.first != key.first ? r.first < key.first : r.second < key.second;
                                     });
    if (it != kern.end() && it->first == first && it->second == second)
        *out = it->amount;
    return kFontResultOk;
}

int32_t CIwFontFamily::MeasureText(int16_t style, int16_t count, const char* bytes, Fixed* out) {
    LoadMetrics();
    int64_t total = 0;
    if (count > 0 && bytes) {
        const auto* b = reinterpret_cast<const uint8_t*>(bytes);
        // In double-byte mode the first byte, the vertical text flag and the family's flags choose
        // the method: a full em per character, a font made for this request, or the width table.
        if (IsDoubleByteMode()) {
            const bool d = IsDoubleByteCharset(charset_);
            bool verticalText = false, verticalForms = false;
            PortGetTextFlags(&verticalText, &verticalForms);
            // Characters, a lead byte and its follower counting as one.
            const auto characters = [&]() {
                // A lead byte, its follower and an "A" count as 2 characters, so 2 em. A lead byte
                // in the last position has no follower and counts as one by itself. Unlike the
                // table sums, this count does not stop at a NUL.
                int64_t n = 0;
                for (int16_t i = 0; i < count; ++i, ++n)
                    if (d && IsLeadByte(b[i]) && i + 1 < count)
                        ++i;
                return n;
            };
            const bool leadFirst = IsLeadByte(b[0]);
            if (verticalText && d && !leadFirst) {
                total = characters() * 65536;
            } else if (d && (flags_ & kFamilyDoubleByteSystem)) {
                plat::FontFamilyStyles faces;
                plat::Font font;
                if (plat::fontFamily(NameText(), &faces) && (faces.styleMask & (1u << (style & 3))))
                    font = StyleFont(NameText(), charset_, style & 3, -500, faces.styles[static_cast<size_t>(style & 3)]);
                if (!font.empty()) {
                    const plat::TextMetrics tm = font.metrics();
                    // Kept at 1 or more because it is the divisor below.
                    const int32_t em = std::max(1, tm.height - tm.internalLeading);
                    int64_t width = 0;
                    // A lead byte and its follower form one code, high byte first: 0x82 and 0xA0
                    // become 0x82A0. The overhang is taken off once for the whole run: a net width
                    // of 750 in an em of 500 gives 98304, or 1.5 em.
                    for (int16_t i = 0; i < count; ++i) {
                        uint32_t code = b[i];
                        if (IsLeadByte(b[i]) && i + 1 < count)
                            code = (code << 8) | b[++i];
                        width += font.advance(code);
                    }
                    total = (width - tm.overhang) * 65536 / em;
                } else {
                    total = characters() * 65536;
                }
            } else if (verticalText || (d && leadFirst)) {
                // The first byte decides for the whole run, so single-byte characters after a
                // leading double-byte one are also counted as a full em here.
                total = characters() * 65536;
            } else if (const auto* table = WidthTable(style)) {
                for (int16_t i = 0; i < count && b[i]; ++i)
                    total += (*table)[b[i]];
            }
        } else {
            total = TableSum(style, count, bytes);
            // A single byte has no neighbour to join with, so its table width stands. The table
            // sum is made first because MeasureArabic leaves it in place when it cannot shape the
            // run.
            if (IsRightToLeftEdition() && charset_ == kCharsetArabic && count >= 2)
                MeasureArabic(style, count, bytes, &total);
        }
    }
    if (out)
        *out = static_cast<Fixed>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    return kFontResultOk;
}

// Below mode 2 this is the width of the first byte. Otherwise it is half the difference between
// the second and first widths, so bytes must hold two: a space and then "a" in the fixed-metric
// family give (32768 - 16384) / 2 = 8192. With no table or null bytes the width is 0.
int32_t CIwFontFamily::CharWidth(int16_t style, int16_t mode, const char* bytes, Fixed* out) {
    LoadMetrics();
    Fixed width = 0;
    if (const auto* table = WidthTable(style); table && bytes) {
        const auto* b = reinterpret_cast<const uint8_t*>(bytes);
        width = mode < 2 ? (*table)[b[0]] : ((*table)[b[1]] - (*table)[b[0]]) / 2;
    }
    if (out)
        *out = width;
    return kFontResultOk;
}

// The shift is folded into 0 to 31, as shifting by a negative or too large amount is undefined: -1
// becomes 31 and reads as false, and 33 is treated as style 1.
int32_t CIwFontFamily::HasStyle(int16_t style, bool* out) {
    if (!out)
        return kFontResultPointer;
    LoadMetrics();
    *out = (styleMask_ >> ((style % 32 + 32) % 32)) & 1;
    return kFontResultOk;
}

int32_t CIwFontFamily::GetFlags(uint16_t* out) {
    if (!out)
        return kFontResultPointer;
    *out = flags_;
    return kFontResultOk;
}

int32_t CIwFontFamily::GetStyleMask(uint16_t* out) {
    if (!out)
        return kFontResultPointer;
    LoadMetrics();
    *out = styleMask_;
    return kFontResultOk;
}

int32_t CIwFontFamily::GetFontType(uint32_t* out) {
    if (!out)
        return kFontResultPointer;
    *out = fontType_;
    return kFontResultOk;
}

// The style is masked to 0 to 3 and has no fallback to another style, unlike the widths: an
// unmeasured style reports 0. The descent and average width behave alike.
int32_t CIwFontFamily::GetAscent(int16_t style, Fixed* out) {
    if (!out)
        return kFontResultPointer;
    LoadMetrics();
    *out = styles_[static_cast<size_t>(style & 3)].ascent;
    return kFontResultOk;
}

int32_t CIwFontFamily::GetDescent(int16_t style, Fixed* out) {
    if (!out)
        return kFontResultPointer;
    LoadMetrics();
    *out = styles_[static_cast<size_t>(style & 3)].descent;
    return kFontResultOk;
}

int32_t CIwFontFamily::GetAverageWidth(int16_t style, Fixed* out) {
    if (!out)
        return kFontResultPointer;
    LoadMetrics();
    *out = styles_[static_cast<size_t>(style & 3)].averageWidth;
    return kFontResultOk;
}

// The pointer is handed out without adding a reference; a caller that keeps it must retain it.
int32_t CIwFontFamily::GetName(MString** out) {
    if (!out)
        return kFontResultPointer;
    *out = name_.get();
    return kFontResultOk;
}

void CIwFontFamily::QueryPostScriptName(int16_t style) {
    // The PostScript name a PostScript printer driver gives the face: with
    // no printer services, the name the font file itself declares.
    plat::FontFamilyStyles faces;
    // Returning here leaves the stored name empty, which GetPostScriptName answers with its
    // substitute. The caller has already limited the style to 0 to 3, as the shift and the index
    // need.
    if (!plat::fontFamily(NameText(), &faces) || !(faces.styleMask & (1u << style)))
        return;
    // The size does not matter much here, since the font is made just to read its name.
    const plat::Font font = StyleFont(NameText(), charset_, style, -12, faces.styles[static_cast<size_t>(style)]);
    char* name = styles_[static_cast<size_t>(style)].postScriptName;
    // The platform's name may be longer than the buffer: bounded, cut at
    // the first NUL.
    CopyFontName(name, kPostScriptNameBytes, font.postScriptName());
    if (char* cut = std::strstr(name, "012"))
        *cut = 0;
}

int32_t CIwFontFamily::GetPostScriptName(int16_t style, char* out) {
    if (!out)
        return kFontResultPointer;
    LoadMetrics();
    // The buffer must hold kPostScriptNameBytes. It is emptied first, so a style the family lacks
    // leaves an empty string along with kFontResultNone.
    out[0] = 0;
    if (style < 0 || style > 3 || !(styleMask_ & (1u << style)))
        return kFontResultNone;
    StyleMetrics& m = styles_[static_cast<size_t>(style)];
    if (!m.postScriptName[0])
        QueryPostScriptName(style);
    // An empty answer is not remembered: the next request asks again.
    CopyFontName(out, kPostScriptNameBytes, m.postScriptName[0] ? m.postScriptName : "courier");
    return kFontResultOk;
}

int32_t CIwFontFamily::FindStyleByPostScriptName(const char* name, int16_t* out) {
    if (!name)
        return kFontResultPointer;
    // The loop does not stop at a match, so the highest matching style wins: in a fixed-metric
    // family all four styles share one name and the answer is 3. Case is ignored. Without a match
    // the output is 0, which is also the plain style, so callers must look at the result code.
    int16_t found = -1;
    char buffer[kPostScriptNameBytes];
    for (int16_t style = 0; style < 4; ++style)
        if (GetPostScriptName(style, buffer) == kFontResultOk && strcasecmp(buffer, name) == 0)
            found = style;
    if (out)
        *out = found < 0 ? 0 : found;
    return found < 0 ? kFontResultNone : kFontResultOk;
}

}  // namespace iw
