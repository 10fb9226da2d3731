// The text-processing base's walk over the text blocks of a document.

#include "Win/Panels/TextEditor.h"

#include <algorithm>

#include "Core/Command/TextEditCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/OrderList.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/TextPresenter.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"

namespace iw {

IW_REGISTER_CLASS(TextEditor);

namespace texteditor_detail {

constexpr char16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

TString* TextOfBlock(Object* element) {
    return element ? ObjectCast<TString>(GetTagObject(element, tag::kText)) : nullptr;
}

// Blocks of one story share their text: the first block stands for it.
void AddBlock(List* blocks, Element* element) {
    TString* text = TextOfBlock(element);
    if (!text || !element->IsKindOf(classid::kTextFormatter))
        return;
    for (int32_t i = 0; i < blocks->Count(); ++i)
        if (TextOfBlock(blocks->At(i)) == text)
            return;
    blocks->Append(element);
}

}  // namespace texteditor_detail

using namespace texteditor_detail;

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

bool TextEditor::CollectText(bool first, bool all) {
    (void)first;
    ResetWalk();
    DocMan* document = GetCurrentDocMan();
    if (!document)
        return false;
    OPtr<List> blocks(NewList(classid::kElement));
    List* selection = document->GetSelection();
    if (!all && selection)
        for (int32_t i = 0; i < selection->Count(); ++i)
            if (auto* element = ObjectCast<Element>(selection->At(i)))
                AddBlock(blocks.get(), element);
    selectionOnly_ = blocks->Count() > 0;
    if (!selectionOnly_ && document->GetOrderList())
        document->GetOrderList()->ForEachElement(
            [](Element* e, void* user) {
                AddBlock(static_cast<List*>(user), e);
                return true;
            },
            blocks.get(), nullptr, nullptr, true, false);
    if (blocks->Count() == 0)
        return false;
    blocks_ = blocks;
    document_ = document;
    index_ = 0;
    position_ = 0;
    return true;
}

bool TextEditor::ProcessNext() {
    while (blocks_ && index_ < blocks_->Count()) {
        const int32_t result = ProcessText();
        if (result == 0)
            return true;
        if (result == 1) {
            ++index_;
            position_ = 0;
        }
    }
    return false;
}

void TextEditor::ResetWalk() {
    blocks_ = OPtr<List>();
    index_ = 0;
    position_ = 0;
    selectionOnly_ = false;
    document_ = nullptr;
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

void TextEditor::SelectText(int32_t start, int32_t length, bool show) {
    TextFormatter* block = CurrentBlock();
    TString* text = CurrentText();
    if (!block || !text || !document_)
        return;
    List* selection = document_->GetSelection();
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
            text->SetSelection(start, length);
            manager->SelectionChanged(ObjectCast<MList>(document_->GetSelection()));
        }
    }
}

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
