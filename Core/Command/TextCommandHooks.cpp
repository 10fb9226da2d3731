#include "Core/Command/TextCommandHooks.h"

#include "Core/Command/TextEffects.h"
#include "Core/Command/TransformBuilders.h"
#include <algorithm>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/LinkCheck.h"
#include "Core/Db/FormatSummary.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/MList.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/FormatRecords.h"

namespace iw {

namespace text_command_hooks_detail {

// The fonts of a text store (a block's tag-5105 text): every font its
// paragraphs name, in order.
void CollectTextFonts(Object* text, MList* out) {
    if (auto* t = ObjectCast<TString>(text))
        t->CollectOrReplaceFonts(out, nullptr, nullptr);
}

TString* TextOfBlock(Object* block) {
    auto* formatter = ObjectCast<TextFormatter>(block);
    return formatter ? formatter->GetText() : nullptr;
}

// The document bounds of the block's selected characters; false without a
// selection inside the text (the element itself is what is selected then).
bool SelectedRangeBounds(Object* block, FixedRect* out) {
    TString* text = TextOfBlock(block);
    int32_t start = 0;
    int32_t length = 0;
    if (!text || !text->GetSelection(&start, &length) || length <= 0)
        return false;
    return RangeBounds(static_cast<Element*>(block), out, start, length);
}

// The character and paragraph attributes of the block's selected
// characters, or of all of them when nothing inside it is selected; a caret
// gives the attributes of the character before it.
void SummarizeText(Object* block, CharFormatSummary* chars, ParaFormatSummary* paras) {
    TString* text = TextOfBlock(block);
    if (!text)
        return;
    int32_t start = 0;
    int32_t length = 0;
    text->GetSelection(&start, &length);
    CharFormat charFormat;
    ParaFormat paraFormat;
    if (!text->GetRangeFormats(start, length, &charFormat, &paraFormat))
        return;
    charFormat.AddTo(chars);
    paraFormat.AddTo(paras);
}

// Whether the text names a font of the family and style of font.
bool TextNamesFont(TString* text, KVXFont* font) {
    OPtr<List> fonts(NewList());
    text->CollectOrReplaceFonts(fonts.get(), nullptr, nullptr);
    for (int32_t i = 0; i < fonts->Count(); ++i)
        if (auto* f = ObjectCast<KVXFont>(fonts->At(i));
            f && f->GetStyle() == font->GetStyle() && f->GetFamilyText() == font->GetFamilyText())
            return true;
    return false;
}

// A missing font's replacement: every text of every layer that names the
// old font takes the new one at its own sizes, and every block whose text
// changed composes again from its start.
void ReplaceTextFont(Block* block, Object* oldObject, Object* newObject) {
    auto* oldFont = ObjectCast<KVXFont>(oldObject);
    auto* newFont = ObjectCast<KVXFont>(newObject);
    MList* layers = block ? block->GetLayers() : nullptr;
    if (!oldFont || !newFont || !layers)
        return;
    std::vector<TextFormatter*> changed;
    for (int32_t i = layers->Count() - 1; i >= 0; --i) {
        auto* layer = ObjectCast<Element>(layers->At(i));
        if (!layer)
            continue;
        ElemTraversal t(0x526, kTraverseNoLimit);
        t.Push(layer);
        while (t.depth > 0) {
            if (!t.current->TraverseStep(t))
                continue;
            auto* formatter = ObjectCast<TextFormatter>(t.current);
            TString* text = formatter ? formatter->GetText() : nullptr;
            if (!text || !TextNamesFont(text, oldFont))
                continue;
            text->CollectOrReplaceFonts(nullptr, oldFont, newFont);
            if (std::find(changed.begin(), changed.end(), formatter) == changed.end())
                changed.push_back(formatter);
        }
    }
    for (TextFormatter* formatter : changed)
        formatter->Recompose(-1, 0);
}

}  // namespace text_command_hooks_detail

void InstallTextCommandHooks() {
    SetTextFontsHook(&text_command_hooks_detail::CollectTextFonts);
    SetTextRangeBoundsHook(&text_command_hooks_detail::SelectedRangeBounds);
    SetTextSummaryHook(&text_command_hooks_detail::SummarizeText);
    GetLinkCheckServices().replaceTextFont = &text_command_hooks_detail::ReplaceTextFont;
    InstallTextEffectHooks();
}

}  // namespace iw
