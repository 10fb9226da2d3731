#include "Core/Command/TextEditCmd.h"

#include <algorithm>
#include <utility>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/VDict.h"
#include "Core/Props/PropLst.h"
#include "text/content/TextTagIds.h"
#include "text/composition/TextEditOps.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TString.h"

namespace iw {

IW_REGISTER_CLASS(TextEditCmd);
IW_REGISTER_CLASS(TextTypeCmd);

namespace text_edit_cmd_detail {

int32_t LengthOf(Object* text) {
    return text ? GetTextEditOps().length(text) : 0;
}

// The manual kerning that stands before a position of a styled text (after
// the character at position - 1); 0 at the start and for plain texts.
int32_t KerningBefore(Object* text, int32_t position) {
    auto* styled = ObjectCast<TString>(text);
    if (!styled || position <= 0)
        return 0;
    char16_t c = 0;
    Fixed kerning = 0;
    styled->CharsAt(position - 1, &c, 1, &kerning);
    return kerning;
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
    if (text && !GetTextEditOps().getSelection(text, &start, &length)) {
        start = 0;
        length = 0;
    }
    ShowCaseCmd::Init(classId, document, name, nullptr);
    Show(false, true, false, false, false);
    // Also an empty range is kept: its copy carries the character tags at
    // the caret, which an empty paragraph takes back on Undo. It holds no
    // characters, so nothing counts as removed.
    if (text)
        removed_ = GetTextEditOps().copyRange(text, start, length);
    text_ = text;
    inserted_ = inserted;
    start_ = start;
    kerningBefore_ = KerningBefore(text, start);
    kerningAtEnd_ = length > 0 ? KerningBefore(text, start + length) : 0;
    selectionAfterStart_ = start + LengthOf(inserted);
    selectionAfterLength_ = 0;
}

int32_t TextEditCmd::InsertedLength() const {
    return text_edit_cmd_detail::LengthOf(inserted_.get());
}

int32_t TextEditCmd::RemovedLength() const {
    return text_edit_cmd_detail::LengthOf(removed_.get());
}

void TextEditCmd::ApplyReplace(Object* text, Object* newText, int32_t position, int32_t removedLength,
                               int32_t insertedLength) {
    if (!text)
        return;
    auto* styled = ObjectCast<TString>(text);
    if (styled) {
        // Commands nested in a multiple command report everything changed.
        const bool nested = IsNested();
        PutTagInt(styled, tag::kTextEditStart, nested ? -1 : position);
        PutTagInt(styled, tag::kTextRemoved, nested ? 0 : removedLength);
        PutTagInt(styled, tag::kTextInserted, nested ? 32000 : insertedLength);
    }
    GetTextEditOps().replace(text, position, removedLength, newText);
    if (styled && smartQuotes_ && newText && insertedLength > 0)
        styled->SmartenQuotes(position, insertedLength);
    // The text changed: its dependents (the blocks showing it, the editing
    // state) hear it now, the blocks redraw after the command.
    if (styled) {
        styled->NoteChange(0x4000);
        styled->NotifyDependents(GetDocMan());
        // A story no view edits (Replace All changes every story, and its
        // undo and redo reach them all) has nobody to compose its blocks
        // from the new characters: they are marked to compose again.
        if (!TextHasEditingState(styled))
            MarkTextContainersToCompose(GetDocMan(), styled);
    } else if (auto* element = ObjectCast<Element>(text)) {
        if (DocMan* document = GetDocMan())
            document->QueueRedraw(element, 0x4000);
    }
}

void TextEditCmd::Exchange(bool forward) {
    using namespace text_edit_cmd_detail;
    if (!text_)
        return;
    Object* out = forward ? removed_.get() : inserted_.get();
    Object* in = forward ? inserted_.get() : removed_.get();
    const int32_t outLength = LengthOf(out);
    const int32_t inLength = LengthOf(in);
    ApplyReplace(text_.get(), in, start_, outLength, inLength);
    if (forward)
        AfterInsert();
    if (!forward)
        if (auto* styled = ObjectCast<TString>(text_.get())) {
            // The replacement cleared the kerning at its seams.
            if (start_ > 0)
                styled->SetKernAt(start_, kerningBefore_);
            if (inLength > 0)
                styled->SetKernAt(start_ + inLength, kerningAtEnd_);
        }
}

void TextEditCmd::ShowTextSelection(int32_t start, int32_t length) {
    if (!text_)
        return;
    auto* styled = ObjectCast<TString>(text_.get());
    DocMan* document = GetDocMan();
    List* selection = document ? document->GetSelection() : nullptr;
    if (styled && selection && selection->Count() > 0) {
        bool same = true;
        for (int32_t i = 0; same && i < selection->Count(); ++i) {
            auto* element = ObjectCast<Element>(selection->At(i));
            same = element && element->IsKindOf(classid::kTextFormatter) &&
                   GetTagObject(element, tag::kText) == styled;
        }
        if (!same) {
            styled->ClearSelection();
            return;
        }
    }
    GetTextEditOps().setSelection(text_.get(), start, length);
}

void TextEditCmd::Do() {
    using namespace text_edit_cmd_detail;
    if (text_)
        GetTextEditOps().getSelection(text_.get(), &selectionBeforeStart_, &selectionBeforeLength_);
    Exchange(true);
    Show(false, true, false, true, true);
    ShowTextSelection(selectionAfterStart_, selectionAfterLength_);
}

void TextEditCmd::Apply() {
    using namespace text_edit_cmd_detail;
    if (text_)
        GetTextEditOps().getSelection(text_.get(), &selectionBeforeStart_, &selectionBeforeLength_);
    Exchange(true);
    Show(false, true, false, false, true);
    ShowTextSelection(selectionAfterStart_, selectionAfterLength_);
    if (text_ && keepsWords_ && GetTextEditOps().setSelectionWords)
        GetTextEditOps().setSelectionWords(text_.get(), wordsAfter_);
}

void TextEditCmd::KeepSelectionWords(const int16_t before[4], const int16_t after[4]) {
    std::copy(before, before + 4, wordsBefore_);
    std::copy(after, after + 4, wordsAfter_);
    keepsWords_ = true;
}

void TextEditCmd::KeepBlockFrame(Object* block) {
    auto* formatter = ObjectCast<TextFormatter>(block);
    if (!formatter || GetTagInt(formatter, tag::kAutoExpand) == 0) {
        frameBlock_.reset();
        return;
    }
    frameBlock_ = OPtr<Object>(formatter);
    frameWidth_ = GetTagFixed(formatter, tag::kRowWidth);
    frameHeight_ = GetTagFixed(formatter, tag::kColumnHeight);
}

void TextEditCmd::RestoreBlockFrame() {
    // Before the text goes back: its composition starts from this frame.
    auto* formatter = ObjectCast<TextFormatter>(frameBlock_.get());
    if (!formatter || GetTagInt(formatter, tag::kAutoExpand) == 0)
        return;
    PutTagFixed(formatter, tag::kRowWidth, frameWidth_);
    PutTagFixed(formatter, tag::kColumnHeight, frameHeight_);
    formatter->InvalidateBBox();
}

void TextEditCmd::Undo() {
    using namespace text_edit_cmd_detail;
    // The removed text goes back exactly as it was.
    const bool quotes = std::exchange(smartQuotes_, false);
    try {
        if (text_)
            GetTextEditOps().getSelection(text_.get(), &selectionAfterStart_, &selectionAfterLength_);
        RestoreBlockFrame();
        Exchange(false);
        Show(true, false, false, true, false);
        ShowTextSelection(selectionBeforeStart_, selectionBeforeLength_);
        if (text_ && keepsWords_ && GetTextEditOps().setSelectionWords)
            GetTextEditOps().setSelectionWords(text_.get(), wordsBefore_);
    } catch (...) {
        smartQuotes_ = quotes;
        throw;
    }
    smartQuotes_ = quotes;
}

// --- TextTypeCmd

namespace text_edit_cmd_detail {

// The "TextStyle" tag set of a style.
VDict* TextStyleSet(PropLst* style) {
    return style ? ObjectCast<VDict>(style->Get(MNameIntern("TextStyle"))) : nullptr;
}

// A paragraph end typed at the end of its paragraph: the style the new
// paragraph takes (the next style of the paragraph's style), its name and
// where in the typed text the new paragraph starts. False when none.
bool FindNextStyle(DocMan* document, TString* text, VDict* tags, TString* typed, OPtr<VDict>* set,
                   OPtr<Object>* styleName, int32_t* offset) {
    if (!document || !text || !tags || !typed || typed->Count() < 2)
        return false;
    int32_t start = 0, length = 0;
    if (!text->GetSelection(&start, &length) || length != 0)
        return false;
    TString::ParagraphInfo info;
    if (!text->GetParagraphInfo(-1, start, &info) || info.start + info.length != start + 1)
        return false;
    Block* block = document->AccessBlock();
    // The style of the paragraph the Return ends; the typing tags' when it
    // names none.
    Object* name = GetTagObject(text->ParaTagsAt(start), tag::kStyleName);
    if (!name)
        name = GetTagObject(tags, tag::kStyleName);
    auto* style = block && name ? static_cast<PropLst*>(block->FindStyleNamed(name)) : nullptr;
    VDict* styleSet = TextStyleSet(style);
    Object* nextName = styleSet ? GetTagObject(styleSet, tag::kNextStyle) : nullptr;
    if (!nextName || nextName == name)
        return false;
    auto* next = static_cast<PropLst*>(block->FindStyleNamed(nextName));
    VDict* nextSet = TextStyleSet(next);
    if (!nextSet)
        return false;
    *set = nextSet;
    *styleName = nextName;
    *offset = typed->ParagraphStart(1);
    // What is typed next in the new paragraph has its style.
    OPtr<VDict> merged(NewTagSet());
    if (auto* current = ObjectCast<VDict>(document->GetValue("TextAttrsCur")))
        ::iw::MergeTags(merged.get(), current);
    ::iw::MergeTags(merged.get(), nextSet);
    document->SetValue("TextAttrsCur", merged.get());
    document->MarkSelectionStale(true);
    return true;
}

// The paragraph that starts at position takes the style's attributes and
// names it.
void ApplyStyleAt(Object* text, int32_t position, VDict* set, Object* name) {
    auto* styled = ObjectCast<TString>(text);
    if (!styled || !set)
        return;
    TString::ParagraphInfo info;
    if (!styled->GetParagraphInfo(-1, position, &info))
        return;
    // The range holds the paragraph's end, so that an empty paragraph is
    // reached too, and nothing of the next one.
    const int32_t length = std::max(info.length, 1);
    styled->ApplyTags(info.start, length, set, set, false);
    TagValue value;
    value.SetObject(name);
    styled->PutParaTag(tag::kStyleName, &value, info.start, length);
}

}  // namespace text_edit_cmd_detail

TextTypeCmd* TextTypeCmd::Create(DocMan* document, MName* name, Object* text, Object* inserted) {
    return CreateCommand<TextTypeCmd>(classid::kTextTypeCmd, document, name, text, inserted);
}

TextTypeCmd* TextTypeCmd::CreateTyping(DocMan* document, MName* name, Object* text, VDict* tags,
                                       const char16_t* chars, int32_t count, Object* container) {
    using namespace text_edit_cmd_detail;
    OPtr<VDict> own;
    if (!tags) {
        own = NewTagSet();
        tags = own.get();
    }
    OPtr<TString> typed(NewTStringFromWide(tags, chars, std::max(count, 0)));
    // A text built from characters ending in a line break ends with an
    // empty paragraph; the typed characters are what was typed.
    if (count > 0 && chars[count - 1] == 11)
        typed->DropEmptyLastParagraph();
    OPtr<VDict> set;
    OPtr<Object> styleName;
    int32_t offset = 0;
    const bool next = FindNextStyle(document, ObjectCast<TString>(text), tags, typed.get(), &set, &styleName, &offset);
    TextTypeCmd* command = Create(document, name, text, typed.get());
    command->KeepBlockFrame(container);
    if (next) {
        command->nextStyleSet_ = set;
        command->nextStyleName_ = styleName;
        command->nextStyleOffset_ = offset;
    }
    return command;
}

void TextTypeCmd::GetParts(Object** removed, Object** inserted, int32_t* start) const {
    if (removed)
        *removed = removed_.get();
    if (inserted)
        *inserted = inserted_.get();
    if (start)
        *start = start_;
}

void TextTypeCmd::SetParts(Object* removed, Object* inserted, int32_t start) {
    removed_ = removed;
    inserted_ = inserted;
    start_ = start;
}

void TextTypeCmd::AfterInsert() {
    if (nextStyleSet_)
        text_edit_cmd_detail::ApplyStyleAt(text_.get(), start_ + nextStyleOffset_, nextStyleSet_.get(),
                                           nextStyleName_.get());
}

bool TextTypeCmd::Merge(Command* top) {
    using namespace text_edit_cmd_detail;
    auto* previous = ObjectCast<TextTypeCmd>(top);
    if (!previous || previous->GetClassId() != classid::kTextTypeCmd || !text_ ||
        previous->text_.get() != text_.get())
        return false;
    const int32_t removed = RemovedLength();
    const int32_t inserted = InsertedLength();
    if (removed > 0 && inserted > 0)
        return false;
    if (inserted == 0 && removed != 1)
        return false;
    if (start_ + removed != previous->start_ + previous->InsertedLength())
        return false;
    Absorb(previous);
    return true;
}

void TextTypeCmd::Absorb(TextTypeCmd* top) {
    using namespace text_edit_cmd_detail;
    Object* text = text_.get();
    const int32_t b = top->InsertedLength();
    int32_t caret = 0;
    int32_t start0 = top->start_;
    OPtr<Object> newRemoved = top->removed_;
    OPtr<Object> newInserted = top->inserted_;
    if (InsertedLength() > 0) {
        newInserted = b > 0 ? OPtr<Object>(AppendTexts(top->inserted_.get(), inserted_.get())) : inserted_;
        top->smartQuotes_ = top->smartQuotes_ || smartQuotes_;
        const bool quotes = std::exchange(top->smartQuotes_, smartQuotes_);
        top->ApplyReplace(text, inserted_.get(), start0 + b, 0, InsertedLength());
        top->smartQuotes_ = quotes;
        if (nextStyleSet_) {
            text_edit_cmd_detail::ApplyStyleAt(text, start0 + b + nextStyleOffset_, nextStyleSet_.get(),
                                               nextStyleName_.get());
            // Redo of the run gives the new paragraph the style again.
            if (!top->nextStyleSet_) {
                top->nextStyleSet_ = nextStyleSet_;
                top->nextStyleName_ = nextStyleName_;
                top->nextStyleOffset_ = b + nextStyleOffset_;
            }
        }
        caret = start0 + b + InsertedLength();
    } else if (b > 0) {
        // Backspace over the run's last typed character.
        newInserted = GetTextEditOps().copyRange(top->inserted_.get(), 0, b - 1);
        if (b - 1 == 0)
            newInserted = nullptr;
        top->ApplyReplace(text, nullptr, start0 + b - 1, 1, 0);
        caret = start0 + b - 1;
    } else {
        // Backspace before what the run removed so far: that character goes
        // in front of the removed text.
        newRemoved = top->removed_ && LengthOf(top->removed_.get()) > 0
                         ? OPtr<Object>(AppendTexts(removed_.get(), top->removed_.get()))
                         : removed_;
        start0 -= 1;
        top->kerningBefore_ = kerningBefore_;
        top->ApplyReplace(text, nullptr, start0, 1, 0);
        caret = start0;
    }
    top->SetParts(newRemoved.get(), newInserted.get(), start0);
    top->selectionAfterStart_ = caret;
    top->selectionAfterLength_ = 0;
    GetTextEditOps().setSelection(text, caret, 0);
}

Command* NewDeleteCmd(DocMan* document, MName* name, Object* text) {
    using namespace text_edit_cmd_detail;
    if (!text || LengthOf(text) <= 0)
        return nullptr;
    int32_t s = 0, n = 0;
    if (!GetTextEditOps().getSelection(text, &s, &n) || n <= 0)
        return nullptr;
    auto* styled = ObjectCast<TString>(text);
    bool inside = true;
    if (styled) {
        TString::ParagraphInfo info;
        inside = styled->GetParagraphInfo(-1, s, &info) && s + n < info.start + info.length;
    }
    if (inside) {
        return TextTypeCmd::Create(document, name, text, nullptr);
    }
    // A paragraph end goes: an element command on the text's copy.
    NewGuard<AssocCmd> command(AssocCmd::Create(document, name));
    auto* copy = ObjectCast<TString>(command->GetCopy(styled));
    if (!copy)
        return nullptr;
    copy->Replace(s, n, nullptr);
    copy->SetSelection(s, 0);
    return command.Hand();
}

}  // namespace iw
