/*
 * Makes text effects in a document's colours and offers them to the editing helpers through a
 * table of function pointers. NewTextEffect does the making; the hook version receives only a
 * block, so it first finds the open document that holds it. InstallTextEffectHooks must run before
 * the helpers can reach either maker.
 */
#include "Core/Command/TextEffects.h"

#include <string_view>

#include "Core/Db/Block.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Paint/Color6.h"
#include "text/content/TEffect.h"
#include "text/content/TagSets.h"

namespace iw {

namespace text_effects_detail {

// Compares addresses, which relies on interning to give one MName for each spelling; a null kind
// matches no name.
bool IsKind(const MName* kind, std::string_view name) {
    return kind && kind == MNameIntern(name);
}

void PutColor(TEffect* effect, TagId id, Color6* color) {
    const TagValue v = TagValue::Obj(color);
    effect->PutTag(id, &v);
}

// Roles of the block's standard colours.
constexpr int32_t kPaperColor = 1;
constexpr int32_t kInkColor = 2;

}  // namespace text_effects_detail

TEffect* NewTextEffect(DocMan* document, MName* kind, Fixed size) {
    using namespace text_effects_detail;
    NewGuard<TEffect> effect(NewTEffect(kind));
    Block* block = document ? document->AccessBlock() : nullptr;
    if (!block)
        return effect.Hand();
    Color6* paper = block->FindColorOfKind(kPaperColor);
    Color6* ink = block->FindColorOfKind(kInkColor);
    if (IsKind(kind, "InlineEffect")) {
        PutColor(effect.get(), tag::kEffectColor, paper);
        PutColor(effect.get(), tag::kEffectColor2, ink);
    } else if (IsKind(kind, "ZoomEffect")) {
        PutColor(effect.get(), tag::kEffectColor, ink);
        PutColor(effect.get(), tag::kEffectColor2, paper);
    } else if (IsKind(kind, "UnderlineEffect") || IsKind(kind, "StrikethroughEffect") ||
               IsKind(kind, "HighlightEffect")) {
        // Only the line effects use size; the other kinds ignore it.
        TEffect::SetupLineEffect(effect.get(), document, ink, size);
    }
    return effect.Hand();
}

}  // namespace iw

namespace iw {

namespace text_effects_detail {

// The editing helpers hand the block of the current document; the effect
// takes its colours from the document that owns that block.
Object* NewTextEffectForBlock(MName* kind, bool, Block* block) {
    // The search runs through all open documents, so the last match wins, and a block that none of
    // them owns falls back on the current document.
    DocMan* owner = nullptr;
    for (DocMan* doc : OpenDocuments())
        if (doc->AccessBlock() == block)
            owner = doc;
    if (!owner)
        owner = GetCurrentDocMan();
    return NewTextEffect(owner, kind, 0);
}

Object* NewDefaultHangingPunctuation() {
    return NewHangingPunctuation();
}

}  // namespace text_effects_detail

void InstallTextEffectHooks() {
    TextHooks hooks;
    // Both pointers are filled in before the table is handed over in one call.
    hooks.newTextEffect = &text_effects_detail::NewTextEffectForBlock;
    hooks.newHangingPunctuation = &text_effects_detail::NewDefaultHangingPunctuation;
    SetTextHooks(hooks);
}

}  // namespace iw
