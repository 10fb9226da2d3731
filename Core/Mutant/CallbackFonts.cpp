// Fonts for plug-ins: a font found by family and style or by PostScript
// name, its name and style, the width of text in it, and whether two fonts
// are the same face. Fonts cross the interface as plain pointers to the
// program's font references (KVXFont) and are checked against the
// live-object registry on every use; a font found for the plug-in lives
// until the end of the call.

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/CallbackText.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Render/CIwFont.h"
#include "fonts/KVXFont.h"
#include "platform/font.h"

namespace iw {

KVXFont* CbkCheckFont(const void* object, const char* name) {
    if (!name)
        name = "";
    if (!object) {
        CbkDebugPrint("%s: NULL object\n", name);
        return nullptr;
    }
    if (!IsValidObject(object)) {
        CbkDebugPrint("%s: invalid object (expecting font object)\n", name);
        return nullptr;
    }
    try {
        auto* font = static_cast<Object*>(const_cast<void*>(object));
        if (!font->IsKindOf(classid::kKVXFont)) {
            CbkDebugPrint("%s: object is not a font\n", name);
            return nullptr;
        }
        return static_cast<KVXFont*>(font);
    } catch (const ExceptionRec&) {
        CbkDebugPrint("%s: bad font object\n", name);
        return nullptr;
    }
}

namespace callbackfonts_detail {

// A font name as embedded files and generated fonts give it: a subset tag
// ("ABCDEF+"), a trailing "012" and a leading "Gen_" or "Gen " go.
std::string PlainFontName(const char* text, size_t room) {
    std::string name(text, strnlen(text, room));
    if (name.size() >= 8 && name[6] == '+')
        name.erase(0, 7);
    if (name.size() >= 3 && name.compare(name.size() - 3, 3, "012") == 0)
        name.resize(name.size() - 3);
    if (name.compare(0, 4, "Gen_") == 0 || name.compare(0, 4, "Gen ") == 0)
        name.erase(0, 4);
    return name;
}

void* FindFont(::IPexIw60Callback*, const PexFontRequest* request, int32_t size) {
    return CbkGuarded<void*>(nullptr, [&]() -> void* {
        if (!request)
            return nullptr;
        const bool byPsName = request->byPsName != 0;
        const std::string name =
            PlainFontName(byPsName ? request->psName : request->familyName, sizeof request->psName);
        if (name.empty())
            return nullptr;
        MName* interned = MNameIntern(name);
        OPtr<KVXFont> font(byPsName ? FindKVXFontByPSName(interned, size)
                                    : CreateKVXFont(classid::kKVXFont, interned, request->style, size));
        if (!font)
            return nullptr;
        CbkKeepTillExit(font.get());
        return font.get();
    });
}

int32_t GetFontNameFace(::IPexIw60Callback*, void* object, char* buffer, int32_t* style) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        KVXFont* font = CbkCheckFont(object, "IWIGetFontNameFace");
        if (!font)
            return 0;
        if (buffer) {
            // 259 characters and the terminator.
            const std::string family = font->GetFamilyText().substr(0, PEX_FONT_NAME_MAX - 1);
            std::memcpy(buffer, family.c_str(), family.size() + 1);
        }
        if (style)
            *style = font->GetStyle();
        return 1;
    });
}

int32_t GetTextWidth(::IPexIw60Callback*, void* object, const char* text, int32_t* out, int32_t count) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        KVXFont* font = CbkCheckFont(object, "IWIGetTextWidth");
        if (!font)
            return 0;
        Fixed width = 0;
        if (text && count > 0)
            width = font->MeasureText(int16_t(std::min<int32_t>(count, 32767)), text);
        if (out) {
            out[0] = width;
            out[1] = 0;
        }
        return 1;
    });
}

int32_t FontIsSame(::IPexIw60Callback*, void* first, void* second, int32_t* same) {
    if (same)
        *same = 0;
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        KVXFont* a = CbkCheckFont(first, "IWIFontIsSame");
        KVXFont* b = a ? CbkCheckFont(second, "IWIFontIsSame") : nullptr;
        if (!a || !b)
            return 0;
        if (same)
            *same = a == b || (a->GetFamilyText() == b->GetFamilyText() && a->GetStyle() == b->GetStyle());
        return 1;
    });
}

int32_t Saturate(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void CopyName(char* out, size_t room, const std::string& text) {
    const size_t n = std::min(text.size(), room - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// The widths and the system's own metrics, from the face made at 1000
// pixels to the em: one pixel is one thousandth of the em.
void ReadSystemFont(const plat::Font& system, PexFontMetrics* out) {
    if (system.empty())
        return;
    const plat::TextMetrics tm = system.metrics();
    out->widths = PEX_FONT_METRICS_WIDTHS;
    out->widthsValid = 1;
    out->firstChar = tm.firstChar;
    out->lastChar = tm.lastChar;
    const int64_t em = int64_t(tm.height) - tm.internalLeading;
    constexpr int32_t kTableEntries = int32_t(sizeof out->widthTable / sizeof out->widthTable[0]);
    for (int32_t code = tm.firstChar, i = 0; code <= tm.lastChar && i < kTableEntries; ++code, ++i) {
        int32_t measured = system.advance(uint32_t(code));
        if (measured < 0) {
            CbkDebugPrint("Error : GetTextExtentPoint32\n");
            measured = 0;
        }
        const int64_t width = em > 0 ? (int64_t(measured) - tm.overhang) * 65536 / em * 1000 : 0;
        out->widthTable[i][0] = Saturate(width);
        out->widthTable[i][1] = 0;
    }
    int32_t tenths = 0;
    if (system.italicAngle(&tenths)) {
        out->italicAngle = Saturate(int64_t(tenths) * 65536 / 10);
        out->flags9070[7] = 1;
    }
    out->avgWidth = Saturate(int64_t(tm.aveCharWidth) * 65536);
    out->leading = Saturate(int64_t(tm.externalLeading) * 65536);
    out->maxWidth = Saturate(int64_t(tm.maxCharWidth) * 65536);
    // A set pitch bit marks a variable pitch.
    out->fixedPitch = (tm.pitchAndFamily & 1) ? 0 : 1;
    out->systemFontRead = 16;
    out->symbolCharset = tm.charSet == 2 ? 1 : 0;
    out->flags9070[2] = out->flags9070[3] = out->flags9070[4] = 1;
}

}  // namespace callbackfonts_detail

void FillFontMetrics(KVXFont* font, const plat::Font& system, PexFontMetrics* out) {
    using namespace callbackfonts_detail;
    char family[PEX_FONT_NAME_MAX] = {};
    int32_t style = 0;
    Fixed size = 0;
    font->GetNameStyleSize(family, &style, &size);
    out->widths = 0;
    out->firstCharPtr = 0;
    out->lastCharPtr = 0;
    out->widthsValid = 0;
    out->firstChar = 32;
    out->lastChar = 255;
    out->ascent = Saturate(int64_t(font->GetAscent()) * 1000);
    out->descent = Saturate(int64_t(font->GetDescent()) * 1000);
    out->capHeight = int32_t(0.85 * out->ascent / 65536.0);
    FixedRect box{};
    font->GetFontBBox(&box);
    const Fixed corners[4] = {box.x0, box.y0, box.x1, box.y1};
    for (int i = 0; i < 4; ++i)
        out->fontBBox[i] = Saturate(int64_t(corners[i]) * 1000);
    out->italicAngle = (style & 2) ? -12 * 65536 : 0;
    const int64_t height = int64_t(out->ascent) + out->descent;
    out->reserved8248 = out->reserved8256 = out->reserved8268 = 0;
    out->reserved8276 = out->reserved8280 = 0;
    out->avgWidth = Saturate(height / 2);
    out->leading = 0;
    out->maxWidth = Saturate(height * 2);
    out->halfHeight = Saturate(height / 2);
    out->xHeight = int32_t(0.6 * out->ascent / 65536.0);
    out->styleBits = int16_t(style & 3);
    out->isTrueType = font->IsTrueType() ? 1 : 0;
    out->isTextFont = font->IsTextEncoded() ? 1 : 0;
    std::memset(out->styledName, 0, sizeof out->styledName);
    if (out->isTrueType) {
        std::string styled = family;
        if ((style & 3) == 3)
            styled += ",BoldItalic";
        else if (style & 1)
            styled += ",Bold";
        else if (style & 2)
            styled += ",Italic";
        CopyName(out->styledName, sizeof out->styledName, styled);
    }
    char psName[PEX_FONT_NAME_MAX] = {};
    font->GetPostScriptName(psName, 0);
    std::memset(out->psName, 0, sizeof out->psName);
    CopyName(out->psName, 256, psName[0] ? std::string(psName) : std::string(family));
    out->fixedPitch = 0;
    out->systemFontRead = 1;
    out->symbolCharset = 0;
    out->reserved9063 = 0;
    out->charsetSupported = 1;
    std::memset(out->reserved9065, 0, sizeof out->reserved9065);
    out->flag9069 = 1;
    std::memset(out->flags9070, 0, sizeof out->flags9070);
    out->firstCharPtr = PEX_FONT_METRICS_FIRST_CHAR;
    out->lastCharPtr = PEX_FONT_METRICS_LAST_CHAR;
    ReadSystemFont(system, out);
}

namespace callbackfonts_detail {

int32_t GetFontMetrics(::IPexIw60Callback*, void* object, PexFontMetrics* out, int32_t) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        KVXFont* font = CbkCheckFont(object, "IWIGetFontMetrics");
        if (!font || !out)
            return 0;
        int32_t charset = 0;
        const bool doubleByte = font->IsDbcs(&charset);
        plat::Font system;
        CIwFont* face = nullptr;
        font->GetFont(&face);
        if (face && face->GetFontHandle(1000, &system) != kFontResultOk)
            system = plat::Font();
        ReleaseObj(face);
        FillFontMetrics(font, system, out);
        return doubleByte ? charset : 0;
    });
}

// The rectangle at word 3 of the record moved by (word 1 * b, word 2 * a)
// through the plug-in interface's own matrix operations.
int32_t GetFontBBox(::IPexIw60Callback* self, const int32_t* record, int32_t a, int32_t b, int32_t* out) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        void* made = nullptr;
        const PexResult asked = self ? self->vtbl->QueryInterface(self, &PexIID_IPexIwMtx, &made) : PEX_E_FAILED;
        if (asked != 0 || !made)
            throw ExceptionRec(int32_t(asked ? asked : PEX_E_FAILED));
        auto* mtx = static_cast<::IPexIwMtx*>(made);
        struct Release {
            ::IPexIwMtx* m;
            ~Release() { m->vtbl->Release(m); }
        } release{mtx};
        if (!record || !out)
            return 0;
        // Products wrap as 32-bit integers do.
        const int32_t tx = int32_t(uint32_t(record[1]) * uint32_t(b));
        const int32_t ty = int32_t(uint32_t(record[2]) * uint32_t(a));
        PexFixedMatrix matrix{};
        mtx->vtbl->MtxSetValues(mtx, &matrix, 65536, 0, 0, 65536, tx, ty);
        const PexFixedPoint low{record[3], record[4]};
        const PexFixedPoint high{record[5], record[6]};
        PexFixedPoint mappedLow{}, mappedHigh{};
        mtx->vtbl->MtxMapPoint(mtx, &matrix, &low, &mappedLow);
        mtx->vtbl->MtxMapPoint(mtx, &matrix, &high, &mappedHigh);
        out[0] = std::min(mappedLow.x, mappedHigh.x);
        out[1] = std::min(mappedLow.y, mappedHigh.y);
        out[2] = std::max(mappedLow.x, mappedHigh.x);
        out[3] = std::max(mappedLow.y, mappedHigh.y);
        return 1;
    });
}

}  // namespace callbackfonts_detail

void FillIw60FontSlots(IPexIw60CallbackVtbl& t) {
    using namespace callbackfonts_detail;
    t.IWIGetFontBBox = GetFontBBox;
    t.IWIFindFont = FindFont;
    t.IWIGetFontMetrics = GetFontMetrics;
    t.IWIGetFontNameFace = GetFontNameFace;
    t.IWIGetTextWidth = GetTextWidth;
    t.IWIFontIsSame = FontIsSame;
}

}  // namespace iw
