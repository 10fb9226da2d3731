#include "Core/Command/TextCommandHooks.h"

#include "Core/Command/TextEffects.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/Block.h"
#include "Core/Db/FormatSummary.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/MList.h"
#include "text/TString.h"
#include "text/TextFormatter.h"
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

}  // namespace text_command_hooks_detail

void InstallTextCommandHooks() {
    SetTextFontsHook(&text_command_hooks_detail::CollectTextFonts);
    SetTextRangeBoundsHook(&text_command_hooks_detail::SelectedRangeBounds);
    SetTextSummaryHook(&text_command_hooks_detail::SummarizeText);
    InstallTextEffectHooks();
}

}  // namespace iw
