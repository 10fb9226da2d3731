// The text-processing base's walk over the text blocks of a document.

#include "Win/Panels/TextEditor.h"

#include <algorithm>

#include "Core/Command/TextEditCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Pages.h"
#include "Core/Db/OrderList.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/TextPresenter.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"

namespace iw {

IW_REGISTER_CLASS(TextEditor);

namespace texteditor_detail {

// Indexed by byte minus 0x80, with 0 marking a byte that has no character here. 0x20AC is entry 0
// and belongs to byte 0x80; 0x2019 is entry 18 and belongs to byte 0x92. CharTo1252 searches the
// table and CharFrom1252 indexes it, so the order of the entries carries the mapping.
constexpr char16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

TString* TextOfBlock(Object* element) {
    return element ? ObjectCast<TString>(GetTagObject(element, tag::kText)) : nullptr;
}

// The work list in page order: a story's first block goes in after the
// entries of the pages before its own, the pages counted from the
// document's current page and wrapping around; a block on no page goes
// last. Each story once.
struct BlockOrder {
    // Both pointers are borrowed: CollectText owns the list for as long as this struct sits on its
    // stack.
    List* blocks;
    DocMan* document;

    // The rank of a block's page: 0 the current page, then on.
    int32_t PageRank(Element* block) const {
        MList* pages = document->GetPageList();
        if (!pages || pages->Count() == 0)
            return INT32_MAX;
        FixedRect box;
        block->GetBBox(0, &box);
        Object* page = FindPageAt(pages, FixedPoint{box.x0, box.y0}, false);
        const int32_t at = page ? pages->IndexOf(page) : -1;
        if (at < 0)
            return INT32_MAX;
        // A current page that is not in the list gives -1, raised to 0 here, so the ranks then
        // count from the first page.
        const int32_t current = std::max(0, pages->IndexOf(document->GetValue("CurrentPage")));
        return (at - current + pages->Count()) % pages->Count();
    }

    // A selected block may sit anywhere in its chain and is traced back to the first one. In the
    // walk over the layers a later block is skipped instead, because its first block is expected
    // to come by itself.
    void AddStory(Element* element, bool fromSelection) {
        if (!element || !element->IsKindOf(classid::kTextFormatter) || !TextOfBlock(element))
            return;
        if (!fromSelection && GetTagObject(element, tag::kPrevBlock))
            return;  // the story is added by its first block
        if (element->IsLocked() && GetPrefBool("SuperLocked"))
            return;
        // The first block of the chain stands for the story.
        Element* first = element;
        // The chain is followed backwards until no previous block is left. Coming back to the
        // starting element ends the loop, and the guard bounds a chain that circles without
        // passing through it.
        for (int32_t guard = 0; guard < 100000; ++guard) {
            auto* previous = ObjectCast<Element>(GetTagObject(first, tag::kPrevBlock));
            if (!previous || previous == element)
                break;
            first = previous;
        }
        // Stories are told apart by their text object, so two selected blocks of one chain lead to
        // a single entry.
        TString* text = TextOfBlock(first);
        for (int32_t i = 0; i < blocks->Count(); ++i)
            if (TextOfBlock(blocks->At(i)) == text)
                return;
        const int32_t rank = PageRank(first);
        int32_t at = blocks->Count();
        // The new block goes in before the first entry of a strictly higher rank, so blocks of
        // equal rank keep the order they arrived in. With ranks 0, 2, 2 in the list, a block of
        // rank 1 goes in at index 1 and one of rank 2 at the end.
        for (int32_t i = 0; i < blocks->Count(); ++i)
            if (PageRank(static_cast<Element*>(blocks->At(i))) > rank) {
                at = i;
                break;
            }
        blocks->InsertAt(at, first);
    }
};

}  // namespace texteditor_detail

using namespace texteditor_detail;

// A character without a byte becomes 1 instead of being dropped, because CurrentText8 relies on
// one byte for each character to keep positions equal to those of the text.
char CharTo1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] == c && c != 0)
            return static_cast<char>(0x80 + i);
    return '\x01';
}

char16_t CharFrom1252(unsigned char c) {
    if (c >= 0x80 && c < 0xA0)
        return kHigh1252[c - 0x80] ? kHigh1252[c - 0x80] : char16_t(c);
    return char16_t(c);
}

TextEditor::~TextEditor() = default;

// The new list is built aside and stored in the members once it has entries. ResetWalk has already
// cleared the old walk by then, so after a false return Walking() is false and ProcessNext ends at
// once.
bool TextEditor::CollectText(bool first, bool all) {
    (void)first;
    ResetWalk();
    DocMan* document = GetCurrentDocMan();
    if (!document)
        return false;
    document->BroadcastValue("TextSessionStart", nullptr);
    OPtr<List> blocks(NewList(classid::kElement));
    BlockOrder order{blocks.get(), document};
    List* selection = document->GetSelection();
    bool anySelected = false;
    if (!all && selection)
        for (int32_t i = 0; i < selection->Count(); ++i)
            if (auto* element = ObjectCast<Element>(selection->At(i))) {
                anySelected = true;
                // Groups and their members, depth first.
                ElemTraversal t(kTraverseMembers, kTraverseNoLimit);
                t.Push(element);
                while (t.depth > 0)
                    if (t.current->TraverseStep(t))
                        order.AddStory(t.current, true);
            }
    // A selection without usable text, such as a lone picture, leaves the list empty. The flag
    // then stays false and the walk falls back to the layers below.
    selectionOnly_ = anySelected && blocks->Count() > 0;
    if (blocks->Count() == 0 && document->GetOrderList())
        // The visible ordinary layers (never the pages or the guides).
        document->GetOrderList()->ForEachElement(
            [](Element* e, void* user) {
                static_cast<BlockOrder*>(user)->AddStory(e, false);
                return true;
            },
            &order, nullptr, nullptr, true, true);
    if (blocks->Count() == 0)
        return false;
    blocks_ = blocks;
    document_ = document;
    index_ = 0;
    position_ = 0;
    end_ = -1;
    wrap_ = 0;
    lastSelected_ = nullptr;
    // This needs blocks_, index_ and document_ in place, since it looks up the current block and
    // may change position_, end_ and wrap_ and append to the list.
    StartFromCaret();
    return true;
}

// A caret at 0 or at the very end needs no split, and the text is then walked whole. With the
// caret at 40 of 100 characters and the list A, B, C, the list becomes A, B, C, A: the walk takes
// A from 40 to 100, then B and C, then A from 0 to 40.
void TextEditor::StartFromCaret() {
    TextFormatter* block = CurrentBlock();
    TString* text = CurrentText();
    if (!block || !text || !document_)
        return;
    // Only the text being edited in the active view has a caret of the
    // user's; another block's stored selection is whatever was left there.
    auto* view = ObjectCast<GrafView>(document_->GetValue("ActiveView"));
    OnscreenTextMgr* manager = view ? ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr"))) : nullptr;
    TextPresenter* presenter = manager ? manager->GetPresenter() : nullptr;
    if (!presenter || presenter->GetText() != static_cast<Object*>(text))
        return;
    int32_t start = 0, length = 0;
    text->GetSelection(&start, &length);
    const auto total = static_cast<int32_t>(text->Characters().size());
    if (length > 0) {
        // A selection: exactly the selection.
        position_ = std::clamp(start, 0, total);
        end_ = std::clamp(start + length, position_, total);
    } else if (start > 0 && start < total) {
        // A caret inside: from the caret on first, the text before it last.
        position_ = start;
        wrap_ = start;
        blocks_->Append(block);
    }
}

// The stored end is cut to the present length because edits during the walk can shorten the text:
// an end of 40 in a text now 30 long gives 30.
int32_t TextEditor::End() const {
    TString* text = CurrentText();
    const auto total = text ? static_cast<int32_t>(text->Characters().size()) : 0;
    return end_ < 0 ? total : std::min(end_, total);
}

// On a stop, index_ and position_ stay as they are, so the next call resumes in the same block. A
// ProcessText that answers 0 or 2 must therefore move the position itself, or it meets the same
// place again; with 2 and no progress this loop would not end.
bool TextEditor::ProcessNext() {
    while (blocks_ && index_ < blocks_->Count()) {
        const int32_t result = ProcessText();
        if (result == 0)
            return true;
        if (result == 1) {
            ++index_;
            position_ = 0;
            end_ = -1;
            // The last entry is the first block again when the walk began
            // at a caret inside it: its text before the caret.
            if (wrap_ > 0 && index_ == blocks_->Count() - 1) {
                end_ = wrap_;
                wrap_ = 0;
            }
        }
    }
    return false;
}

// The end of the session is broadcast before document_ is cleared, as the pointer is needed for
// it. Without a walk nothing is sent, so repeated calls do no harm.
void TextEditor::ResetWalk() {
    if (document_)
        document_->BroadcastValue("TextSessionEnd", nullptr);
    blocks_ = OPtr<List>();
    index_ = 0;
    position_ = 0;
    end_ = -1;
    wrap_ = 0;
    selectionOnly_ = false;
    document_ = nullptr;
    lastSelected_ = nullptr;
}

int32_t TextEditor::BlockCount() const {
    return blocks_ ? blocks_->Count() : 0;
}

TextFormatter* TextEditor::CurrentBlock() const {
    if (!blocks_ || index_ < 0 || index_ >= blocks_->Count())
        return nullptr;
    return static_cast<TextFormatter*>(ObjectCast<Element>(blocks_->At(index_)));
}

TString* TextEditor::CurrentText() const {
    return TextOfBlock(CurrentBlock());
}

std::string TextEditor::CurrentText8() const {
    std::string out;
    if (TString* text = CurrentText())
        for (char16_t c : text->Characters())
            out.push_back(CharTo1252(c));
    return out;
}

// The range is set on the text itself, which is also where ReplaceSelection reads it from;
// selecting a range comes before replacing it.
void TextEditor::SelectText(int32_t start, int32_t length, bool show) {
    TextFormatter* block = CurrentBlock();
    TString* text = CurrentText();
    if (!block || !text || !document_)
        return;
    if (lastSelected_ && lastSelected_ != block)
        if (TString* old = TextOfBlock(lastSelected_); old && old != text)
            old->SetSelection(0, 0);
    lastSelected_ = block;
    List* selection = document_->GetSelection();
    // The document's selection is left alone when it already is exactly this block.
    if (!selection || selection->Count() != 1 || selection->At(0) != block)
        document_->SetSelectionElement(block, true);
    text->SetSelection(start, length);
    if (!show)
        return;
    // The view edits the block, so that the range shows as selected text.
    if (auto* view = ObjectCast<GrafView>(document_->GetValue("ActiveView"))) {
        if (OnscreenTextMgr* manager = EnsureTextManager(view)) {
            manager->BeginEditing(block);
            if (TextPresenter* presenter = manager->GetPresenter())
                presenter->AttachText(block);
            // The range is set again after editing has begun and the text is attached, so that it
            // is the one in force when the manager is told of the change.
            text->SetSelection(start, length);
            manager->SelectionChanged(ObjectCast<MList>(document_->GetSelection()));
        }
    }
}

// The inserted text takes its character tags from the start of the selection, so a replacement
// keeps the look of what it replaces. Empty input leaves inserted null, and the command then gets
// no text to put in.
void TextEditor::ReplaceSelection(std::string_view bytes) {
    TString* text = CurrentText();
    if (!text || !document_)
        return;
    int32_t start = 0, length = 0;
    text->GetSelection(&start, &length);
    OPtr<TString> inserted;
    if (!bytes.empty()) {
        std::u16string wide;
        for (char c : bytes)
            wide.push_back(CharFrom1252(static_cast<unsigned char>(c)));
        inserted = OPtr<TString>(NewTStringFromWide(text->CharTagsAt(start), wide.data(), int32_t(wide.size())));
    }
    OPtr<TextEditCmd> edit(TextEditCmd::Create(document_, MNameIntern("Spelling"), text, inserted.get()));
    document_->DoCommand(edit.get());
}

}  // namespace iw
