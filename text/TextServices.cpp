/*
 * Sends the editing commands' text operations to TString when the text is one, and otherwise to
 * the operations that were set before. Each wrapper tries the cast first and then falls back to
 * the table saved in TheTextServicesState, which InstallTextServices fills before it puts the
 * wrappers in place. The fallback therefore relies on that order: until the installation has run,
 * the saved table holds none of the earlier operations.
 */
#include "text/TextServices.h"
#include "Core/Db/GenerationConversions.h"

#include "Core/Object/Runtime.h"
#include "text/TextEditOps.h"
#include "text/TString.h"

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
    // The two selection word operations may be missing from the saved table, so they are tested
    // before the call. Without one, a foreign text leaves the four words as the caller passed
    // them.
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

}  // namespace text_services_detail

void InstallTextServices() {
    using namespace text_services_detail;
    const TextEditOps& current = GetTextEditOps();
    // Finding our own Replace means the wrappers are in place. Saving the table again would make
    // previous point at these wrappers, and a text that is no TString would recurse without end.
    if (current.replace == Replace)
        return;
    // Copied before SetTextEditOps, since current is a reference and may show the new table
    // afterwards.
    TheTextServicesState().previous = current;
    SetTextEditOps(TextEditOps{Selection, SetSelection, CopyRange, Replace, Length, SelectionWords, SetSelectionWords});
    // The first generation's writer takes linked containers apart.
    SetGenerationTextOps(GenerationTextOps{CopyRange, Length});
}

}  // namespace iw
