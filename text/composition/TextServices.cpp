#include "text/composition/TextServices.h"

#include <algorithm>

#include "Core/Db/GenerationConversions.h"
#include "Core/Db/Symbols.h"

#include "Core/Object/CharSet.h"
#include "Core/Object/Runtime.h"
#include "text/content/TEffect.h"
#include "text/content/TextBlok.h"
#include "text/composition/TextEditOps.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"

namespace iw {

namespace text_services_detail {

struct TextServicesState : RuntimeState {
    TextEditOps previous;
};

TextServicesState& TheTextServicesState() {
    return Runtime::Get().State<TextServicesState>();
}

bool Selection(Object* text, int32_t* start, int32_t* length) {
    if (auto* t = ObjectCast<TString>(text))
        return t->GetSelection(start, length);
    return TheTextServicesState().previous.getSelection(text, start, length);
}

void SetSelection(Object* text, int32_t start, int32_t length) {
    if (auto* t = ObjectCast<TString>(text))
        t->SetSelection(start, length);
    else
        TheTextServicesState().previous.setSelection(text, start, length);
}

// The text effects the first generations keep under the newer tag: none
// and the character effects. Other objects there are left alone.
bool IsCharEffectValue(Object* effect) {
    if (!effect)
        return true;
    auto* teffect = ObjectCast<TEffect>(effect);
    return !teffect || TEffect::IsCharEffect(teffect);
}

// The first generation's character codes of the double-byte editions: the
// Japanese edition kept its private area 0x4000 lower, and every edition
// kept the private characters 0xFFxx as 0xF1xx.
char16_t FromStoredChar(char16_t c) {
    if (IsJapaneseEdition() && c >= 40959 && c <= 48383)
        c = static_cast<char16_t>(c + 16384);
    if ((c & 0xFF00) == 0xF100)
        c = static_cast<char16_t>(0xFF00 | (c & 0xFF));
    return c;
}

char16_t ToStoredChar(char16_t c) {
    if (IsJapaneseEdition() && c >= 57408 && c <= 64767)
        c = static_cast<char16_t>(c - 16384);
    if ((c & 0xFF00) == 0xFF00)
        c = static_cast<char16_t>(0xF100 | (c & 0xFF));
    return c;
}

void RecodeChars(Object* store, bool toStored) {
    if (auto* blok = ObjectCast<TextBlok>(store))
        blok->MapChars(toStored ? ToStoredChar : FromStoredChar);
}

Object* CopyRange(Object* text, int32_t start, int32_t length) {
    if (auto* t = ObjectCast<TString>(text))
        return t->CopyRange(start, length);
    return TheTextServicesState().previous.copyRange(text, start, length);
}

void Replace(Object* text, int32_t position, int32_t count, Object* inserted) {
    if (auto* t = ObjectCast<TString>(text)) {
        t->Replace(position, count, ObjectCast<TString>(inserted));
        return;
    }
    TheTextServicesState().previous.replace(text, position, count, inserted);
}

void SelectionWords(Object* text, int16_t words[4]) {
    if (auto* t = ObjectCast<TString>(text))
        t->GetSelectionWords(words);
    else if (TheTextServicesState().previous.getSelectionWords)
        TheTextServicesState().previous.getSelectionWords(text, words);
}

void SetSelectionWords(Object* text, const int16_t words[4]) {
    if (auto* t = ObjectCast<TString>(text))
        t->SetSelectionWords(words);
    else if (TheTextServicesState().previous.setSelectionWords)
        TheTextServicesState().previous.setSelectionWords(text, words);
}

// The characters of a styled text, without its final paragraph end.
int32_t Length(Object* text) {
    if (auto* t = ObjectCast<TString>(text))
        return t->PositionCount() - 1;
    return TheTextServicesState().previous.length(text);
}

// The inline graphics of a text block's text, for the symbols that keep
// the blocks showing their instances as users.
void WalkInlineGraphics(Element* block, void (*visit)(Object* graphic, void* user), void* user) {
    auto* formatter = ObjectCast<TextFormatter>(block);
    TString* text = formatter ? formatter->GetText() : nullptr;
    if (!text || !visit)
        return;
    struct Forward {
        void (*visit)(Object*, void*);
        void* user;
    } forward{visit, user};
    text->ForEachInlineGraphic(
        [](Object* graphic, int32_t, void* u) {
            auto* f = static_cast<Forward*>(u);
            f->visit(graphic, f->user);
        },
        &forward);
}

}  // namespace text_services_detail

void InstallTextServices() {
    using namespace text_services_detail;
    SetInlineGraphicsWalker(&WalkInlineGraphics);
    const TextEditOps& current = GetTextEditOps();
    if (current.replace == Replace)
        return;
    TheTextServicesState().previous = current;
    SetTextEditOps(TextEditOps{Selection, SetSelection, CopyRange, Replace, Length, SelectionWords, SetSelectionWords});
    // The first generation's writer takes linked containers apart.
    SetGenerationTextOps(GenerationTextOps{CopyRange, Length, IsCharEffectValue, RecodeChars});
}

void SetTextRangeParagraphTag(Object* text, TagId id, int32_t value, int32_t first, int32_t last) {
    auto* styled = ObjectCast<TString>(text);
    if (!styled)
        return;
    const int32_t count = styled->PositionCount();
    const int32_t from = std::clamp(first, 0, count);
    const int32_t to = std::clamp(last, from, count);
    // Cleared first: the paragraph tag operation works on the part of the
    // range inside a selection.
    styled->ClearSelection();
    const TagValue v = TagValue::Int(value);
    styled->PutParaTag(id, &v, from, to - from);
}

}  // namespace iw
