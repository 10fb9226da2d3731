// The selection's text size for the line effects made in a view
// (TEffect::CurrentTextSize): the font size at the selection start of the
// first text container with a text, times the copyfit scale it last found.
// Installed below, when the program loads: the effects live beneath the
// containers and do not know them.

#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VeltoManager.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TEffect.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace selection_text_size_detail {

Fixed SelectionTextSize(VeltoManager* manager) {
    auto* selection = manager ? ObjectCast<List>(manager->GetValue(MNameIntern("Selection"))) : nullptr;
    for (int32_t i = 0; selection && i < selection->Count(); ++i) {
        auto* container = ObjectCast<TextFormatter>(selection->At(i));
        if (!container || !container->GetText())
            continue;
        int32_t start = 0;
        int32_t length = 0;
        container->GetText()->GetSelection(&start, &length);
        auto* font = ObjectCast<KVXFont>(GetTagObject(container->GetText()->CharTagsAt(start), tag::kFont));
        const Fixed scale =
            HasTag(container, tag::kCopyfitFound) ? GetTagFixed(container, tag::kCopyfitFound) : kFixedOne;
        return font ? FixedMul(font->GetSize(), scale) : 0;
    }
    return 0;
}

[[maybe_unused]] const bool g_selectionTextSizeInstalled = (SetSelectionTextSizeHook(&SelectionTextSize), true);

}  // namespace selection_text_size_detail

}  // namespace iw
