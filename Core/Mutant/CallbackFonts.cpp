// Fonts for plug-ins: a font found by family and style or by PostScript
// name, its name and style, the width of text in it, and whether two fonts
// are the same face. Fonts cross the interface as plain pointers to the
// program's font references (KVXFont) and are checked against the
// live-object registry on every use; a font found for the plug-in lives
// until the end of the call.

#include <algorithm>
#include <cstring>
#include <string>

#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/CallbackText.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "fonts/KVXFont.h"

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

}  // namespace callbackfonts_detail

void FillIw60FontSlots(IPexIw60CallbackVtbl& t) {
    using namespace callbackfonts_detail;
    t.IWIFindFont = FindFont;
    t.IWIGetFontNameFace = GetFontNameFace;
    t.IWIGetTextWidth = GetTextWidth;
    t.IWIFontIsSame = FontIsSame;
}

}  // namespace iw
