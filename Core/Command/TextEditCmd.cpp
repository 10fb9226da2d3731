#include "Core/Command/TextEditCmd.h"

#include <algorithm>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/CommandDocument.h"
#include "text/TextEditOps.h"

namespace iw {

IW_REGISTER_CLASS(TextEditCmd);
IW_REGISTER_CLASS(TextTypeCmd);

namespace text_edit_cmd_detail {

int32_t LengthOf(Object* text) {
    return text ? GetTextEditOps().length(text) : 0;
}

}  // namespace text_edit_cmd_detail

Object* AppendTexts(Object* first, Object* second) {
    using namespace text_edit_cmd_detail;
    const int32_t length = LengthOf(first);
    Object* joined = GetTextEditOps().copyRange(first, 0, length);
    GetTextEditOps().replace(joined, length, 0, second);
    return joined;
}

// --- TextEditCmd

TextEditCmd::~TextEditCmd() = default;

TextEditCmd* TextEditCmd::Create(DocMan* document, MName* name, Object* text, Object* inserted) {
    return CreateCommand<TextEditCmd>(classid::kTextEditCmd, document, name, text, inserted);
}

void TextEditCmd::Init(int32_t classId, DocMan* document, MName* name, Object* text, Object* inserted) {
    using namespace text_edit_cmd_detail;
    int32_t start = 0;
    int32_t length = 0;
    if (text)
        GetTextEditOps().getSelection(text, &start, &length);
    ShowCaseCmd::Init(classId, document, name, nullptr);
    Show(false, true, false, false, false);
    // Also an empty range is kept: its copy carries the character tags at
    // the caret, which an empty paragraph takes back on Undo.
    if (text)
        removed_ = GetTextEditOps().copyRange(text, start, length);
    text_ = text;
    inserted_ = inserted;
    start_ = start;
    selectionAfterStart_ = start + LengthOf(inserted);
    selectionAfterLength_ = 0;
}

int32_t TextEditCmd::InsertedLength() const {
    return text_edit_cmd_detail::LengthOf(inserted_.get());
}

int32_t TextEditCmd::RemovedLength() const {
    return text_edit_cmd_detail::LengthOf(removed_.get());
}

void TextEditCmd::Exchange(bool forward) {
    using namespace text_edit_cmd_detail;
    if (!text_)
        return;
    Object* out = forward ? removed_.get() : inserted_.get();
    Object* in = forward ? inserted_.get() : removed_.get();
    GetTextEditOps().replace(text_.get(), start_, LengthOf(out), in);
    // The text changed: its dependants refresh after the command.
    if (auto* element = ObjectCast<Element>(text_.get()))
        if (DocMan* document = GetDocMan())
            document->QueueRedraw(element, 0x4000);
}

void TextEditCmd::Do() {
    using namespace text_edit_cmd_detail;
    if (text_)
        GetTextEditOps().getSelection(text_.get(), &selectionBeforeStart_, &selectionBeforeLength_);
    Exchange(true);
    Show(false, true, false, true, true);
    if (text_)
        GetTextEditOps().setSelection(text_.get(), selectionAfterStart_, selectionAfterLength_);
}

void TextEditCmd::Apply() {
    using namespace text_edit_cmd_detail;
    if (text_)
        GetTextEditOps().getSelection(text_.get(), &selectionBeforeStart_, &selectionBeforeLength_);
    Exchange(true);
    Show(false, true, false, false, true);
    if (text_)
        GetTextEditOps().setSelection(text_.get(), selectionAfterStart_, selectionAfterLength_);
    if (text_ && keepsWords_ && GetTextEditOps().setSelectionWords)
        GetTextEditOps().setSelectionWords(text_.get(), wordsAfter_);
}

void TextEditCmd::KeepSelectionWords(const int16_t before[4], const int16_t after[4]) {
    std::copy(before, before + 4, wordsBefore_);
    std::copy(after, after + 4, wordsAfter_);
    keepsWords_ = true;
}

void TextEditCmd::Undo() {
    using namespace text_edit_cmd_detail;
    const bool quotes = std::exchange(smartQuotes_, false);
    if (text_)
        GetTextEditOps().getSelection(text_.get(), &selectionAfterStart_, &selectionAfterLength_);
    Exchange(false);
    Show(true, false, false, true, false);
    if (text_)
        GetTextEditOps().setSelection(text_.get(), selectionBeforeStart_, selectionBeforeLength_);
    if (text_ && keepsWords_ && GetTextEditOps().setSelectionWords)
        GetTextEditOps().setSelectionWords(text_.get(), wordsBefore_);
    smartQuotes_ = quotes;
}

// --- TextTypeCmd

TextTypeCmd* TextTypeCmd::Create(DocMan* document, MName* name, Object* text, Object* inserted) {
    return CreateCommand<TextTypeCmd>(classid::kTextTypeCmd, document, name, text, inserted);
}

bool TextTypeCmd::Merge(Command* top) {
    using namespace text_edit_cmd_detail;
    auto* previous = ObjectCast<TextTypeCmd>(top);
    if (!previous || previous->text_.get() != text_.get() || !text_ || !inserted_ || RemovedLength() > 0)
        return false;
    // The typing continues the previous run exactly where it ends.
    if (start_ != previous->start_ + previous->InsertedLength())
        return false;
    GetTextEditOps().replace(text_.get(), start_, 0, inserted_.get());
    OPtr<Object> joined(AppendTexts(previous->inserted_.get(), inserted_.get()));
    previous->inserted_ = joined;
    previous->selectionAfterStart_ = previous->start_ + previous->InsertedLength();
    previous->selectionAfterLength_ = 0;
    GetTextEditOps().setSelection(text_.get(), previous->selectionAfterStart_, 0);
    if (auto* element = ObjectCast<Element>(text_.get()))
        if (DocMan* document = GetDocMan())
            document->QueueRedraw(element, 0x4000);
    return true;
}

}  // namespace iw
