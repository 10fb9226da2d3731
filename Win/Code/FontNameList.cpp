/*
 * Gathers the names of the installed fonts, and those of a document's printer when it has one,
 * into one list kept in the runtime's state. BuildFontNameList replaces that list, and the getters
 * lend it out without a reference, so a caller's pointer holds only until the next build or
 * release unless it retains the list. Both sources can be swapped through SetFontNameSources,
 * which shows at the next build.
 */
#include "Win/Code/FontNameList.h"

#include <algorithm>
#include <utility>

#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Win/Code/DocPrinter.h"
#include "platform/base.h"
#include "platform/constants.h"
#include "platform/font.h"

namespace iw {

namespace fontnamelist_detail {

struct FontNameState : RuntimeState {
    MList* list = nullptr;  // retained
    FontNameSource installed = nullptr;
    PrinterFontSource printer = nullptr;
    ~FontNameState() override { ReleaseObj(std::exchange(list, nullptr)); }
};

FontNameState& State() {
    return Runtime::Get().State<FontNameState>();
}

// On the CJK code pages, names starting with "@", which on Windows are the vertical-writing forms
// of fonts, are left out; elsewhere they stay.
void AppendNames(MList* list, const std::vector<std::string>& names, bool cjk) {
    for (const std::string& name : names) {
        if (name.empty() || (cjk && name[0] == '@'))
            continue;
        OPtr<MString> text(NewMString(name));
        list->Append(text.get());
    }
}

}  // namespace fontnamelist_detail

std::vector<std::string> InstalledFontNames() {
    if (FontNameSource source = fontnamelist_detail::State().installed)
        return source();
    std::vector<std::string> names;
    plat::enumFonts(plat::DEFAULT_CHARSET, {}, [&names](const plat::LogFont& lf, const plat::TextMetrics&, uint32_t) {
        names.push_back(lf.faceName);
        return true;
    });
    return names;
}

void SetFontNameSources(FontNameSource installed, PrinterFontSource printer) {
    fontnamelist_detail::FontNameState& s = fontnamelist_detail::State();
    s.installed = installed;
    s.printer = printer;
}

bool IsCJKEdition() {
    switch (plat::codePage()) {
        case 932: case 936: case 949: case 950: return true;
        default: return false;
    }
}

void BuildFontNameList(Object* header) {
    fontnamelist_detail::FontNameState& s = fontnamelist_detail::State();
    // The old list goes first, so a build that throws leaves no list rather than a stale one.
    ReleaseObj(std::exchange(s.list, nullptr));
    OPtr<MList> list(NewMList(classid::kObject));
    const bool cjk = IsCJKEdition();
    fontnamelist_detail::AppendNames(list.get(), InstalledFontNames(), cjk);
    std::string printer;
    if (header && header->GetClassId() == classid::kIWDocHeader && GetDocumentPrinter(&printer, header) &&
        s.printer)
        fontnamelist_detail::AppendNames(list.get(), s.printer(printer), cjk);
    s.list = list.get();
    // The local OPtr gives up its reference at the end of the function, so the state needs one of
    // its own.
    s.list->Retain();
}

MList* GetFontNameList() {
    // Asking makes no state, so before the first build the answer is null.
    auto* s = Runtime::Get().StateIfPresent<fontnamelist_detail::FontNameState>();
    return s ? s->list : nullptr;
}

MList* GetSharedFontNameList() {
    return GetFontNameList();
}

void ReleaseSharedFontNameList() {
    if (auto* s = Runtime::Get().StateIfPresent<fontnamelist_detail::FontNameState>())
        ReleaseObj(std::exchange(s->list, nullptr));
}

}  // namespace iw
