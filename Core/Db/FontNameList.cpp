#include "Core/Db/FontNameList.h"

#include <algorithm>
#include <utility>

#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/DocPrinter.h"
#include "platform/base.h"
#include "platform/constants.h"
#include "platform/font.h"

namespace iw {

namespace fontnamelist_detail {

struct FontNameState : RuntimeState {
    MList* list = nullptr;  // retained
    FontNameSource installed = nullptr;
    PrinterFontSource printer = nullptr;
    // What the list was built for: the printer whose fonts it holds (empty
    // for none) and the edition's rule for vertical variants. The list is
    // made again only when these differ or the fonts changed (stale).
    std::string builtFor;
    bool builtCjk = false;
    bool stale = true;
    ~FontNameState() override { ReleaseObj(std::exchange(list, nullptr)); }
};

FontNameState& State() {
    return Runtime::Get().State<FontNameState>();
}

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
    s.stale = true;
}

void InvalidateFontNameList() {
    if (auto* s = Runtime::Get().StateIfPresent<fontnamelist_detail::FontNameState>())
        s->stale = true;
}

bool IsCJKEdition() {
    switch (plat::codePage()) {
        case 932: case 936: case 949: case 950: return true;
        default: return false;
    }
}

void BuildFontNameList(Object* header) {
    fontnamelist_detail::FontNameState& s = fontnamelist_detail::State();
    const bool cjk = IsCJKEdition();
    std::string printer;
    if (!(header && header->GetClassId() == classid::kIWDocHeader && GetDocumentPrinter(&printer, header)))
        printer.clear();
    // Walking the installed fonts is costly and a document window does it
    // at every activation: the list stands while the printer and the fonts
    // are those it was made for.
    if (s.list && !s.stale && s.builtFor == printer && s.builtCjk == cjk)
        return;
    ReleaseObj(std::exchange(s.list, nullptr));
    OPtr<MList> list(NewMList(classid::kObject));
    fontnamelist_detail::AppendNames(list.get(), InstalledFontNames(), cjk);
    if (!printer.empty() && s.printer)
        fontnamelist_detail::AppendNames(list.get(), s.printer(printer), cjk);
    s.list = list.get();
    s.list->Retain();
    s.builtFor = printer;
    s.builtCjk = cjk;
    s.stale = false;
}

MList* GetFontNameList() {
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
