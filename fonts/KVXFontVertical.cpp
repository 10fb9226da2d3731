// Vertical forms of double-byte characters: the glyph a vertical line shows
// for a character of the reference's double-byte set, read from the face
// file of the family and style the reference is bound to.

#include <map>
#include <mutex>
#include <tuple>

#include "Core/Object/CharSet.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/MString.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/FaceFamily.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/KVXFont.h"
#include "platform/font.h"

namespace iw {

namespace kvxfont_vertical_detail {

// The answers already found, per face file, face index and character, and
// the fonts asked (a face file's glyphs do not change while it is
// installed): shaping a character for its vertical form is far dearer than
// drawing it.
struct VerticalFormCache {
    std::mutex lock;
    std::map<std::tuple<std::string, int32_t, uint32_t>, uint32_t> glyphs;
    std::map<std::pair<std::string, int32_t>, plat::Font> fonts;
};

VerticalFormCache& VerticalForms() {
    static VerticalFormCache cache;
    return cache;
}

// The Unicode character of a double-byte code of the set; the typographic
// characters 0x2001 to 0x27FF are kept as they are; 0 for single-byte codes.
char32_t DbcsCodeToUnicode(char16_t code, int32_t charset) {
    if (code >= 0x2001 && code <= 0x27FF)
        return code;  // a typographic character kept as itself
    if (code <= 0xFF || !IsDbcsChar(code, charset))
        return 0;
    return CodePageToUnicode(charset, code);
}

}  // namespace kvxfont_vertical_detail

using namespace kvxfont_vertical_detail;

uint32_t KVXFont::VerticalFormGlyph(char16_t code) {
    int32_t charset = 0;
    if (!IsDbcs(&charset))
        return 0;
    const char32_t unicode = DbcsCodeToUnicode(code, charset);
    if (unicode == 0)
        return 0;
    CIwFont* face = nullptr;
    GetFont(&face);
    if (!face)
        return 0;
    OPtr<CIwFont> hold(face);
    ReleaseObj(face);
    FaceFamily* family = nullptr;
    face->GetFamily(&family);
    OPtr<FaceFamily> holdFamily(family);
    ReleaseObj(family);
    MString* name = nullptr;
    if (!family || family->GetName(&name) != 0 || !name)
        return 0;
    const std::string familyName = FontNameText(name);  // the family keeps its name
    const size_t style = static_cast<size_t>(face->GetStyle() & 3);
    VerticalFormCache& cache = VerticalForms();
    std::lock_guard<std::mutex> guard(cache.lock);
    // Only the family's own face file answers: a family read from no file
    // (or one fontconfig would only stand in for) has no vertical forms. The
    // platform's listing is asked every time, so installed fonts that
    // change are seen.
    plat::FontFamilyStyles styles;
    if (!plat::fontFamily(familyName, &styles))
        return 0;
    const plat::FontStyleFace& styleFace = styles.styles[style];
    if (styleFace.file.empty())
        return 0;
    const auto key = std::make_tuple(styleFace.file, styleFace.index, static_cast<uint32_t>(unicode));
    if (auto found = cache.glyphs.find(key); found != cache.glyphs.end())
        return found->second;
    auto& font = cache.fonts[{styleFace.file, styleFace.index}];
    if (font.empty()) {
        plat::LogFont lf;
        lf.height = -64;
        lf.faceName = styles.faceName;
        lf.charSet = static_cast<uint8_t>(charset);
        font = plat::createFontFromFace(styleFace, lf);
    }
    const uint32_t glyph = font.empty() ? 0 : font.verticalGlyph(static_cast<uint32_t>(unicode));
    cache.glyphs.emplace(key, glyph);
    return glyph;
}

}  // namespace iw
