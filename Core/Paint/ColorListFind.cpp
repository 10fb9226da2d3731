/*
 * Looks colours up by name with one linear scan and, on request, derives a numbered variant of a
 * colour. Both entry points use that scan, so the first of several equal names wins. The list
 * itself is not changed: a new variant is handed back, not inserted.
 */
#include "Core/Paint/ColorListFind.h"

#include <string>

#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"

namespace iw {

namespace colorlistfind_detail {

Color6* FindNamed(MList* list, const std::string& name) {
    if (!list)
        return nullptr;
    for (int32_t i = 0; i < list->Count(); ++i) {
        auto* color = ObjectCast<Color6>(list->At(i));
        if (color && color->GetName() && color->GetNameText() == name)
            return color;
    }
    return nullptr;
}

}  // namespace colorlistfind_detail

Color6* ListFindByKey(MList* list, Object* key) {
    const auto* text = ObjectCast<UString>(key);
    if (!text)
        return nullptr;
    return colorlistfind_detail::FindNamed(list, text->GetString());
}

Color6* ListFindOrRenameUnique(MList* list, Color6* color) {
    if (!color || !color->GetName())
        return nullptr;
    const bool spot = color->IsSpot(nullptr);
    const std::string base = color->GetNameText();
    // The list holds at most 31999 colours, so a free name comes soon.
    for (int32_t n = 1;; ++n) {
        // For a spot colour "Red" where "Red-1" is a process colour and "Red-2" is unused, n = 1
        // finds a colour of the other kind and goes on, and n = 2 ends in a clone named "Red-2".
        const std::string name = base + "-" + std::to_string(n);
        Color6* found = colorlistfind_detail::FindNamed(list, name);
        if (found && found->IsSpot(nullptr) == spot)
            return found;
        if (!found) {
            auto* copy = static_cast<Color6*>(color->Clone());
            OPtr<UString> text(NewUString(name.c_str()));
            copy->SetName(text.get());
            return copy;
        }
    }
}

}  // namespace iw
