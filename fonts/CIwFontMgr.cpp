#include "fonts/CIwFontMgr.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/CIwFont.h"
#include "Core/Resources/AppResources.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwPrinter.h"
#include "platform/font.h"

namespace iw {

namespace fontmgr_detail {

struct FontMgrState : RuntimeState {
    OPtr<CIwFontMgr> manager;
    OPtr<CIwFont> defaultFont;
    OPtr<MName> defaultName;
    OPtr<MName> scriptName;
    OPtr<MName> latinName;
    bool hebrew = true;
    bool arabic = true;
};

FontMgrState& MgrState() {
    return Runtime::Get().State<FontMgrState>();
}

std::string WithoutBlanks(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// The double-byte character set of the East-Asian edition (0 in the
// others).
uint8_t EditionDoubleByteSet() {
    switch (GetEditionCode()) {
        case 1: return kCharsetShiftJis;
        case 2: return kCharsetBig5;
        case 3: return kCharsetGb2312;
        case 4: return kCharsetHangul;
        default: return 0;
    }
}

// The system font of an East-Asian edition, in its code page.
const char* EditionSystemFont(int edition) {
    switch (edition) {
        case 1: return "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9";
        case 2: return "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9";
        case 3: return "\xCB\xCE\xCC\xE5";
        case 4: return "\xB1\xBC\xB8\xB2";
        default: return "Arial";
    }
}

// Chooses the default font: the edition's candidate, then the second
// candidate, then the family fontconfig substitutes for Arial as a metric
// alias, then the first family with its first style.
int32_t MakeDefaultFont(FontMgrState& state) {
    CIwFontMgr* manager = GetFontMgr();
    if (!manager)
        return kFontResultFail;
    const int edition = GetEditionCode();
    std::string candidate = "Arial";
    if (IsRightToLeftEdition())
        candidate = HebrewEnabled() ? "Miriam" : ArabicEnabled() ? "Andalus" : "Arial";
    else if (edition >= 1 && edition <= 4)
        candidate = EditionSystemFont(edition);
    CIwFont* face = nullptr;
    int32_t result = manager->FindFont(candidate.c_str(), 0, &face);
    const uint8_t wanted = IsRightToLeftEdition() ? (HebrewEnabled() ? kCharsetHebrew : ArabicEnabled() ? kCharsetArabic : 0)
                                                  : EditionDoubleByteSet();
    if (result != kFontResultOk && wanted) {
        // Without the edition's own face, the first installed family of the
        // edition's script (the families that cover Hebrew, Arabic or the
        // East-Asian edition's characters carry its character set), so that
        // its letters are typed in a font that shows them.
        IDklIterator* it = nullptr;
        Object* entry = nullptr;
        if (manager->EnumFamilies(&it) == kFontResultOk && it) {
            for (int32_t got = it->First(&entry); got == kFontResultOk && entry; got = it->Next(&entry)) {
                auto* family = static_cast<CIwFontFamily*>(entry);
                uint8_t charset = 0;
                family->GetCharset(&charset);
                if (charset == wanted) {
                    const std::string name = family->NameText();
                    if (manager->FindFont(name.c_str(), 0, &face) == kFontResultOk) {
                        candidate = name;
                        result = kFontResultOk;
                        break;
                    }
                }
            }
            it->Release();
        }
    }
    // The script's family becomes the script font, and Latin text switched
    // out of the script (a forced single-byte reading, a keyboard change)
    // takes Arial's stand-in.
    if (result == kFontResultOk && (IsRightToLeftEdition() || EditionDoubleByteSet())) {
        SetCurrentScriptFontName(MNameIntern(candidate));
        SetCurrentLatinFontName(MNameIntern("Arial"));
    }
    if (result != kFontResultOk) {
        candidate = (edition >= 1 && edition <= 4) ? "Arial" : "Times New Roman";
        result = manager->FindFont(candidate.c_str(), 0, &face);
    }
    if (result != kFontResultOk) {
        // The platform's metric-compatible stand-in for Arial (Liberation
        // Sans), before any family at all.
        candidate = plat::metricCompatibleFamily("Arial");
        if (!candidate.empty())
            result = manager->FindFont(candidate.c_str(), 0, &face);
    }
    if (result != kFontResultOk) {
        IDklIterator* it = nullptr;
        Object* first = nullptr;
        if (manager->EnumFamilies(&it) == kFontResultOk && it) {
            if (it->First(&first) == kFontResultOk && first) {
                auto* family = static_cast<CIwFontFamily*>(first);
                for (int16_t style = 0; style < 4; ++style) {
                    bool has = false;
                    family->HasStyle(style, &has);
                    if (has) {
                        candidate = family->NameText();
                        result = manager->FindFont(candidate.c_str(), style, &face);
                        break;
                    }
                }
            }
            it->Release();
        }
    }
    if (result != kFontResultOk || !face)
        return result == kFontResultOk ? kFontResultNone : result;
    state.defaultFont = face;
    ReleaseObj(face);
    state.defaultName = MNameIntern(candidate);
    return kFontResultOk;
}

int32_t DefaultFontObject(CIwFont** out) {
    if (!out)
        return kFontResultPointer;
    *out = nullptr;
    FontMgrState& state = MgrState();
    if (!state.defaultFont) {
        try {
            const int32_t result = MakeDefaultFont(state);
            if (result != kFontResultOk)
                return result;
        } catch (const ExceptionRec&) {
            return kFontResultFail;
        }
    }
    *out = static_cast<CIwFont*>(RetainObj(state.defaultFont.get()));
    return kFontResultOk;
}

void Refresh() {
    FontMgrState& state = MgrState();
    if (!state.manager)
        return;
    state.manager->ReleaseFamilies();
    state.manager->LoadFamilies();
    state.defaultFont.reset();
    state.defaultName.reset();
}

FaceDrawSettings DrawSettings() {
    FaceDrawSettings s;
    s.convertTextNonPS = GetPrefBool("ConvertTextNonPS");
    s.convertInWmf = GetPrefBool("ConvertTrueTypeToPathsinWMF");
    s.convertInEmf = GetPrefBool("ConvertTrueTypeToPathsinEMF");
    return s;
}

MName* DefaultNameForResources() {
    return GetDefaultFontName();
}

// The faces below this folder reach the manager through these hooks.
[[maybe_unused]] const bool kHooksInstalled = [] {
    SetFontManagerHooks(FontManagerHooks{DefaultFontObject, Refresh});
    SetFaceDrawSettingsHook(DrawSettings);
    SetDefaultFontNameHook(DefaultNameForResources);
    return true;
}();

// The names given to AddFixedMetricFamily: a plain list, kept over resets
// of the process state like the installed fonts themselves.
std::vector<std::string>& FixedMetricNames() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace fontmgr_detail

using namespace fontmgr_detail;

IW_REGISTER_CLASS(CIwFontMgr);

CIwFontMgr::~CIwFontMgr() {
    ReleaseFamilies();
}

void CIwFontMgr::LoadFamilies() {
    // One listing of the installed scalable faces stands for the
    // enumerations per character set: a family keeps the set it is listed
    // with.
    for (const plat::FontFamilyStyles& f : plat::fontFamilies()) {
        if (f.faceName.empty() || f.faceName[0] == '@' || families_.count(f.faceName))
            continue;
        if (f.fontType == 0x01)
            continue;  // raster fonts are not offered
        // The Middle-East edition lists its own right-to-left set first, as
        // the East-Asian editions do theirs: a face that covers it is a
        // Hebrew (Arabic) family even when it covers Latin as well.
        uint8_t charset = f.charSet;
        if (IsRightToLeftEdition() && charset != kCharsetSymbol) {
            const uint8_t own = HebrewEnabled() ? kCharsetHebrew : ArabicEnabled() ? kCharsetArabic : 0;
            if (own && std::find(f.rightToLeftSets.begin(), f.rightToLeftSets.end(), own) != f.rightToLeftSets.end())
                charset = own;
        }
        if (const uint8_t own = EditionDoubleByteSet(); own && charset != kCharsetSymbol &&
            std::find(f.doubleByteSets.begin(), f.doubleByteSets.end(), own) != f.doubleByteSets.end())
            charset = own;
        families_.emplace(f.faceName, OPtr<Object>(CIwFontFamily::New(f.faceName, charset, f.fontType)));
    }
    for (const std::string& name : FixedMetricNames())
        if (!families_.count(name))
            families_.emplace(name, OPtr<Object>(CIwFontFamily::NewFixedMetric(name)));
}

void CIwFontMgr::ReleaseFamilies() {
    families_.clear();
}

int32_t CIwFontMgr::FindFamily(const char* name, CIwFontFamily** out, Object* document) {
    const int32_t result = FindDisplayFamily(name, out);
    if (result != kFontResultNone)
        return result;
    // The document's printer's own families.
    Object* printer = nullptr;
    if (GetDocumentPrinter(document, &printer) == kFontResultOk && printer) {
        const int32_t found = static_cast<CIwPrinter*>(printer)->FindPrinterFont(name, out);
        ReleaseObj(printer);
        return found;
    }
    return kFontResultNone;
}

int32_t CIwFontMgr::FindDisplayFamily(const char* name, CIwFontFamily** out) {
    if (out)
        *out = nullptr;
    if (!out || !name || !name[0])
        return kFontResultPointer;
    const std::string wanted(name, strnlen(name, kPostScriptNameBytes - 1));
    CIwFontFamily* partial = nullptr;
    for (auto& [key, value] : families_) {
        auto* family = static_cast<CIwFontFamily*>(value.get());
        if (!family)
            continue;
        std::string own = family->NameText();
        if (own.size() > kPostScriptNameBytes - 1)
            own.resize(kPostScriptNameBytes - 1);
        const std::string squeezed = WithoutBlanks(own);
        if (wanted == squeezed || wanted == own) {
            *out = static_cast<CIwFontFamily*>(RetainObj(family));
            return kFontResultOk;
        }
        if (IsRightToLeftEdition() && !partial &&
            (own.find(wanted) != std::string::npos || squeezed.find(wanted) != std::string::npos))
            partial = family;
    }
    if (partial) {
        *out = static_cast<CIwFontFamily*>(RetainObj(partial));
        return kFontResultOk;
    }
    // Another name of a listed family's faces (its English name where the
    // family is listed in the user's language).
    plat::FontFamilyStyles styles;
    if (plat::fontFamily(wanted, &styles) && styles.faceName != wanted)
        if (auto it = families_.find(styles.faceName); it != families_.end() && it->second) {
            *out = static_cast<CIwFontFamily*>(RetainObj(it->second.get()));
            return kFontResultOk;
        }
    return kFontResultNone;
}

int32_t CIwFontMgr::EnumFamilies(IDklIterator** out) {
    if (!out)
        return kFontResultPointer;
    *out = NewDklIterator(families_);
    return *out ? kFontResultOk : kFontResultPointer;
}

int32_t CIwFontMgr::FindFont(const char* name, int16_t style, CIwFont** out) {
    if (!out)
        return kFontResultPointer;
    *out = nullptr;
    CIwFontFamily* family = nullptr;
    if (FindFamily(name, &family, nullptr) != kFontResultOk || !family)
        return kFontResultNone;
    OPtr<CIwFontFamily> hold(family);
    ReleaseObj(family);
    bool has = false;
    family->HasStyle(style, &has);
    if (!has)
        return kFontResultNone;
    *out = static_cast<CIwFont*>(RetainObj(CIwFont::New(family, style)));
    return kFontResultOk;
}

int32_t CIwFontMgr::FindByPostScriptName(const char* postScriptName, char* familyName, int16_t* style) {
    if (!postScriptName || !familyName)
        return kFontResultPointer;
    familyName[0] = 0;
    if (style)
        *style = 0;
    int32_t result = kFontResultNone;
    for (auto& [key, value] : families_) {
        auto* family = static_cast<CIwFontFamily*>(value.get());
        if (!family)
            continue;
        int16_t found = 0;
        result = family->FindStyleByPostScriptName(postScriptName, &found);
        if (result == kFontResultOk) {
            CopyFontName(familyName, kPostScriptNameBytes, family->NameText());
            if (style)
                *style = found;
            return kFontResultOk;
        }
    }
    // The printer's own families after the installed ones (asking for the
    // document's printer costs a round trip to the print service): a resident
    // font's family name is the PostScript name its description lists.
    Object* printer = nullptr;
    if (GetDocumentPrinter(nullptr, &printer) == kFontResultOk && printer) {
        CIwFontFamily* family = nullptr;
        const int32_t found = static_cast<CIwPrinter*>(printer)->FindPrinterFont(postScriptName, &family);
        ReleaseObj(printer);
        if (found == kFontResultOk && family) {
            CopyFontName(familyName, kPostScriptNameBytes, family->NameText());
            ReleaseObj(family);
            return kFontResultOk;
        }
    }
    return result;
}

CIwFontMgr* GetFontMgr() {
    FontMgrState& state = MgrState();
    if (!state.manager) {
        try {
            state.manager = NewObject<CIwFontMgr>();
            state.manager->LoadFamilies();
        } catch (const ExceptionRec&) {
            state.manager.reset();
        }
    }
    return state.manager.get();
}

void AddFixedMetricFamily(const std::string& name) {
    if (name.empty() || name[0] == '@')
        return;
    std::vector<std::string>& names = FixedMetricNames();
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
    if (CIwFontMgr* manager = MgrState().manager.get())
        manager->LoadFamilies();
}

MName* GetDefaultFontName() {
    FontMgrState& state = MgrState();
    if (!state.defaultFont) {
        CIwFont* face = nullptr;
        if (DefaultFontObject(&face) != kFontResultOk)
            return nullptr;
        ReleaseObj(face);
    }
    return state.defaultName.get();
}

MName* GetCurrentScriptFontName() {
    return MgrState().scriptName.get();
}
void SetCurrentScriptFontName(MName* name) {
    MgrState().scriptName = name;
}
MName* GetCurrentLatinFontName() {
    return MgrState().latinName.get();
}
void SetCurrentLatinFontName(MName* name) {
    MgrState().latinName = name;
}

bool HebrewEnabled() {
    return IsRightToLeftEdition() && MgrState().hebrew;
}
bool ArabicEnabled() {
    return IsRightToLeftEdition() && MgrState().arabic;
}
void SetMiddleEastScripts(bool hebrew, bool arabic) {
    MgrState().hebrew = hebrew;
    MgrState().arabic = arabic;
}

}  // namespace iw
