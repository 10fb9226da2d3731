#include "Win/View/TextWndw.h"

#include <algorithm>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Command/ColorBuilders.h"
#include "Core/Db/Command.h"
#include "Core/Command/CommandBuilders.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/content/ContainerTagIds.h"
#include "Core/Object/VDict.h"
#include "Core/Command/TextAttrBuilders.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Db/EditHelpers.h"
#include "Win/View/TextWindowAide.h"

namespace iw {

IW_REGISTER_CLASS(TextWndw);

namespace text_wndw_detail {

// The longest text the window opens or holds.
constexpr int32_t kMaxWindowText = 28000;
// Undo steps kept above the text as opened.
constexpr int16_t kMaxUndo = 10;
// The attribute kind whose producer is the window's pending attribute set.
constexpr int32_t kPendingAttrKind = 12;
// The typing fill and stroke of "TextAttrsCur".
constexpr TagId kTextFillTag = 5817;
constexpr TagId kTextStrokeTag = 5873;
// The text window's command name: (20120, 42).
constexpr int32_t kCommitNameItem = 42;
// The delete command's name (20120, 34), and the link tags of a block.
constexpr int32_t kDeleteNameItem = 34;
constexpr TagId kNextBlockTag = 4977;
constexpr TagId kPrevBlockTag = 5025;

// The attribute set that the fill and stroke changes apply while they run
// (one for the program).
struct TextWndwState : RuntimeState {
    OPtr<VDict> pending;
};

TextWndwState& TheTextWndwState() {
    return Runtime::Get().State<TextWndwState>();
}

VDict* PendingAttrTags(Object* value) {
    auto* window = ObjectCast<TextWndw>(value);
    return window ? window->MakeAttributes(nullptr) : nullptr;
}

TextWndw* WindowOf(Object* window) {
    auto* text = ObjectCast<TextWndw>(window);
    return text && text->IsOpen() ? text : nullptr;
}

// The colour builders' requests.
void ApplyColorHook(Object* window, Object* color, int16_t kind, MName* name) {
    if (TextWndw* text = WindowOf(window))
        text->ApplyColor(color, kind, name);
}

void ApplyProcedureHook(Object* window, Object* procedure, bool stroke) {
    if (TextWndw* text = WindowOf(window))
        text->SetFillOrStroke(procedure, !stroke, nullptr);
}

void UndoHook(Object* window) {
    if (TextWndw* text = WindowOf(window))
        text->Undo();
}

void RedoHook(Object* window) {
    if (TextWndw* text = WindowOf(window))
        text->Redo();
}

// The attribute builders' requests.
void ApplyAttrHook(Object* window, Object* value, int32_t kind, TextTagCallback callback, MName* name) {
    if (TextWndw* text = WindowOf(window))
        text->ApplyAttrCallback(value, kind, callback, name);
}

void ChangeCaseHook(Object* window, int32_t caseKind) {
    if (TextWndw* text = WindowOf(window))
        text->TransformText(caseKind, nullptr);
}

// A clone of a tag set held as a board value (a new empty set for none).
OPtr<VDict> TypingAttributes(DocMan* document) {
    auto* current = document ? dynamic_cast<VDict*>(document->GetValue("TextAttrsCur")) : nullptr;
    return OPtr<VDict>(CloneTags(current));
}

}  // namespace text_wndw_detail

TextWndw::~TextWndw() = default;

TextWndw* NewTextWndw() {
    return NewObject<TextWndw>();
}

void InstallTextWndwHooks() {
    using namespace text_wndw_detail;
    ColorBuilderTextHooks colors;
    colors.applyColor = ApplyColorHook;
    colors.applyProcedure = ApplyProcedureHook;
    SetColorBuilderTextHooks(colors);
    SetModalTextHooks(ModalTextHooks{UndoHook, RedoHook});
    ModalTextApply apply;
    apply.applyAttr = ApplyAttrHook;
    apply.changeCase = ChangeCaseHook;
    SetModalTextApply(apply);
    SetAttrTagProducer(kPendingAttrKind, PendingAttrTags);
}

void TextWndw::Open(DocMan* document, TString* text, Element* container, Element* envelope) {
    using namespace text_wndw_detail;
    if (!document || !text)
        return;
    if (IsOpen())
        Close(false);
    if (text->PositionCount() > kMaxWindowText) {
        text->ClearSelection();
        Raise(err::kMemory);
    }
    InstallTextWndwHooks();
    envelope_ = envelope;
    changed_ = false;
    source_ = text;
    container_ = container;
    document_ = document;
    int32_t start = 0;
    int32_t length = 0;
    if (!text->GetSelection(&start, &length)) {
        start = 0;
        length = 0;
    }
    selectionStart_ = start;
    selectionLength_ = length;
    records_.assign(static_cast<size_t>(kMaxUndo) + 1, UndoRecord{});
    undoIndex_ = 0;
    lastIndex_ = 0;
    records_[0].text = static_cast<TString*>(text->Clone());
    records_[0].text->ClearSelection();
    text->ClearSelection();
    document->SetValue("ModalTextDialog", this);
    Redisplay();
    ShowSelectionAttributes();
}

TString* TextWndw::GetCurrentText() const {
    if (records_.empty())
        return nullptr;
    return records_[static_cast<size_t>(undoIndex_)].text.get();
}

void TextWndw::GetSelection(int32_t* start, int32_t* length) const {
    if (start)
        *start = selectionStart_;
    if (length)
        *length = selectionLength_;
}

void TextWndw::SetSelection(int32_t start, int32_t length) {
    if (!records_.empty())
        records_[static_cast<size_t>(undoIndex_)].merge = false;
    const int32_t total = GetCurrentText() ? GetCurrentText()->PositionCount() : 0;
    selectionStart_ = std::clamp(start, 0, total);
    selectionLength_ = std::clamp(length, 0, total - selectionStart_);
    ShowSelectionAttributes();
}

TString* TextWndw::PushUndo(bool merge, int32_t start, int32_t length) {
    using namespace text_wndw_detail;
    if (records_.empty())
        return nullptr;
    if (merge && undoIndex_ > 0 && records_[static_cast<size_t>(undoIndex_)].merge)
        return GetCurrentText();
    for (int16_t i = static_cast<int16_t>(undoIndex_ + 1); i <= lastIndex_; ++i)
        records_[static_cast<size_t>(i)] = UndoRecord{};
    if (undoIndex_ >= kMaxUndo) {
        // The oldest step goes; the text as opened stays.
        for (int16_t i = 1; i < undoIndex_; ++i)
            records_[static_cast<size_t>(i)] = std::move(records_[static_cast<size_t>(i + 1)]);
        records_[static_cast<size_t>(undoIndex_)] = UndoRecord{};
        --undoIndex_;
    }
    try {
        OPtr<TString> copy(static_cast<TString*>(GetCurrentText()->Clone()));
        UndoRecord& next = records_[static_cast<size_t>(undoIndex_ + 1)];
        next.text = copy;
        next.merge = merge;
        records_[static_cast<size_t>(undoIndex_)].start = start;
        next.start = start;
        records_[static_cast<size_t>(undoIndex_)].end = start + length;
        next.end = start + length;
        ++undoIndex_;
        lastIndex_ = undoIndex_;
    } catch (const ExceptionRec&) {
        // The step is not recorded.
    }
    return GetCurrentText();
}

void TextWndw::Undo() {
    if (records_.empty() || undoIndex_ < 1)
        return;
    --undoIndex_;
    const UndoRecord& record = records_[static_cast<size_t>(undoIndex_)];
    selectionStart_ = record.start;
    selectionLength_ = record.end - record.start;
    Redisplay();
}

void TextWndw::Redo() {
    if (records_.empty() || undoIndex_ >= lastIndex_)
        return;
    const UndoRecord& record = records_[static_cast<size_t>(undoIndex_)];
    selectionStart_ = record.start;
    selectionLength_ = record.end - record.start;
    ++undoIndex_;
    Redisplay();
}

void TextWndw::ApplyColor(Object* color, int16_t kind, MName* name) {
    (void)name;
    if (!IsOpen())
        return;
    const int16_t applied = kind == 0 ? kApplyStroke : kind;
    if (selectionLength_ > 0) {
        TString* text = PushUndo(false, selectionStart_, selectionLength_);
        if (text)
            text->RestyleRange(selectionStart_, selectionLength_, container_.get(), applied, color);
        Redisplay();
        return;
    }
    SetDefaultFillOrStroke(document_, "TextAttrsCur", color, applied);
}

bool TextWndw::ApplyFill(Object* value, int16_t kind, MName* name) {
    using namespace text_wndw_detail;
    if (!IsOpen())
        return true;
    OPtr<Object> fill(value);
    if (kind == kApplyFill) {
        // A colour: a basic fill of that colour.
        if (!value)
            return true;
        NewGuard<BasicFill> made(NewBasicFill());
        made->Reset();
        made->SetObjectProp(PropName(Prop::kColor), 0, value);
        fill = made.Hand();
    }
    if (selectionLength_ > 0) {
        OPtr<VDict> pending(NewTagSet());
        PutTagObject(pending.get(), kTextFillTag, fill.get());
        TheTextWndwState().pending = pending;
        ApplyAttributes(this, kPendingAttrKind, name);
        TheTextWndwState().pending = nullptr;
    } else if (kind == kApplyFill) {
        OPtr<VDict> typing = TypingAttributes(document_);
        PutTagObject(typing.get(), kTextFillTag, fill.get());
        document_->SetValue("TextAttrsCur", typing.get());
    }
    return true;
}

void TextWndw::SetFillOrStroke(Object* value, bool isFill, MName* name) {
    using namespace text_wndw_detail;
    if (!IsOpen())
        return;
    const int32_t basicClass = isFill ? classid::kBasicFill : classid::kBasicLine;
    if (!value || !value->IsKindOf(basicClass)) {
        document_->SetValue(isFill ? "FillProc" : "StrokeProc", MultiValuedMarker());
        return;
    }
    OPtr<VDict> pending(NewTagSet());
    PutTagObject(pending.get(), isFill ? kTextFillTag : kTextStrokeTag, value);
    TheTextWndwState().pending = pending;
    try {
        ApplyAttributes(this, kPendingAttrKind, name);
    } catch (...) {
        TheTextWndwState().pending = nullptr;
        throw;
    }
    TheTextWndwState().pending = nullptr;
}

bool TextWndw::ApplyAttributes(Object* producer, int32_t kind, MName* name) {
    (void)name;
    if (!IsOpen())
        return true;
    TString* text = PushUndo(false, selectionStart_, selectionLength_);
    if (selectionLength_ > 0) {
        if (text)
            text->RestyleRange(selectionStart_, selectionLength_, container_.get(), kind, producer);
        Redisplay();
        return true;
    }
    OPtr<VDict> change(BuildAttrTags(kind, producer));
    if (!change)
        return true;
    OPtr<VDict> typing = text_wndw_detail::TypingAttributes(document_);
    MergeTags(typing.get(), change.get());
    document_->SetValue("TextAttrsCur", typing.get());
    return true;
}

VDict* TextWndw::MakeAttributes(VDict* runTags) {
    VDict* pending = text_wndw_detail::TheTextWndwState().pending.get();
    return CloneTags(pending ? pending : runTags);
}

void TextWndw::CommitText(bool cancel, bool keepOpen) {
    using namespace text_wndw_detail;
    TString* current = GetCurrentText();
    TString* first = records_.empty() ? nullptr : records_[0].text.get();
    if (!document_ || !source_ || !current || !first)
        return;
    OPtr<AssocCmd> command(AssocCmd::Create(document_, GetCommandName(kCommitNameItem)));
    OPtr<TString> replacement(static_cast<TString*>((cancel ? first : current)->Clone()));
    replacement->ClearSelection();
    command->Associate(source_.get(), replacement.get());
    if (keepOpen || cancel) {
        command->Do();
        document_->UpdateSelection(false);
    } else {
        document_->DoCommand(command.get());
    }
}

void TextWndw::ReleaseTexts() {
    records_.clear();
    undoIndex_ = 0;
    lastIndex_ = 0;
    selectionStart_ = 0;
    selectionLength_ = 0;
}

void TextWndw::Close(bool commit) {
    if (!IsOpen())
        return;
    DocMan* document = document_;
    if (commit || changed_ || (source_ && source_->PositionCount() < 2))
        CommitText(!commit, false);
    // A new, empty block that the window was cancelled on goes again,
    // unless it is linked to other blocks.
    OPtr<Element> container = container_;
    auto* kept = container ? ObjectCast<TString>(GetTagObject(container.get(), tag::kText)) : nullptr;
    if (!commit && document && container && (!kept || kept->PositionCount() < 2) &&
        !GetTagObject(container.get(), text_wndw_detail::kNextBlockTag) &&
        !GetTagObject(container.get(), text_wndw_detail::kPrevBlockTag)) {
        try {
            DeleteElements(document, GetCommandName(text_wndw_detail::kDeleteNameItem), container.get());
        } catch (const ExceptionRec& e) {
            PostError(e.code(), 0, GetCommandName(text_wndw_detail::kCommitNameItem));
        }
    }
    ReleaseTexts();
    source_ = nullptr;
    container_ = nullptr;
    envelope_ = nullptr;
    document_ = nullptr;
    if (TextWindowAide* aide = GetWindowAide())
        aide->HideWindow();
    if (document)
        document->SetValue("ModalTextDialog", nullptr);
}

// --- Editing from the control

void TextWndw::InsertChars(int32_t position, int32_t replaced, const std::u16string& chars, bool merge) {
    using namespace text_wndw_detail;
    TString* current = GetCurrentText();
    if (!current || chars.empty())
        return;
    const int32_t total = current->PositionCount();
    position = std::clamp(position, 0, total);
    replaced = std::clamp(replaced, 0, total - position);
    const int32_t count = static_cast<int32_t>(chars.size());
    if (total - replaced + count > kMaxWindowText)
        Raise(err::kMemory);
    // The typing attributes: the character before the position with its
    // paragraph's tags, and what the typing attributes change.
    OPtr<VDict> tags(current->GetRangeTags(position, 0));
    if (!tags)
        tags = NewTagSet();
    if (auto* typing = document_ ? dynamic_cast<VDict*>(document_->GetValue("TextAttrsCur")) : nullptr)
        MergeTags(tags.get(), typing);
    OPtr<TString> piece(NewTStringFromWide(tags.get(), chars.data(), count));
    TString* text = PushUndo(merge && replaced == 0, position, 0);
    OPtr<TString> before(static_cast<TString*>(text->Clone()));
    try {
        // The range is removed first: a replacement that reaches the last
        // paragraph end would take the inserted text's own last paragraph
        // end with it.
        if (replaced > 0)
            text->Replace(position, replaced, nullptr);
        text->Replace(position, 0, piece.get());
    } catch (...) {
        // The copy stays as it was.
        records_[static_cast<size_t>(undoIndex_)].text = before;
        throw;
    }
    selectionStart_ = position + count;
    selectionLength_ = 0;
}

void TextWndw::DeleteText(int32_t position, int32_t count) {
    TString* current = GetCurrentText();
    if (!current || count <= 0)
        return;
    const int32_t total = current->PositionCount();
    position = std::clamp(position, 0, total);
    count = std::clamp(count, 0, total - position);
    if (count == 0)
        return;
    TString* text = PushUndo(true, position + count, 0);
    text->Replace(position, count, nullptr);
    selectionStart_ = position;
    selectionLength_ = 0;
}

void TextWndw::ApplyAttrCallback(Object* value, int32_t kind, VDict* (*callback)(VDict*, Object*), MName* name) {
    if (!IsOpen())
        return;
    if (!callback) {
        ApplyAttributes(value, kind, name);
        return;
    } else {
        TString* text = PushUndo(false, selectionStart_, selectionLength_);
        if (selectionLength_ > 0) {
            if (text)
                text->ApplyToRange(selectionStart_, selectionLength_, value, kind, callback, container_.get());
        } else {
            OPtr<VDict> typing = text_wndw_detail::TypingAttributes(document_);
            OPtr<VDict> changed(callback(typing.get(), container_.get()));
            if (changed)
                document_->SetValue("TextAttrsCur", changed.get());
        }
    }
    if (selectionLength_ > 0)
        Redisplay();
}

void TextWndw::TransformText(int32_t kind, MName* name) {
    (void)name;
    TString* current = GetCurrentText();
    if (!current)
        return;
    TString* text = PushUndo(false, selectionStart_, selectionLength_);
    if (selectionLength_ > 0)
        text->ChangeCase(selectionStart_, selectionLength_, kind);
    else
        text->ChangeCase(0, text->PositionCount(), kind);
    Redisplay();
}

void TextWndw::ApplyNow() {
    if (!IsOpen() || (!changed_ && undoIndex_ == 0))
        return;
    CommitText(false, true);
    // The window goes on from the text as committed.
    records_[static_cast<size_t>(undoIndex_)].text = static_cast<TString*>(source_->Clone());
    records_[static_cast<size_t>(undoIndex_)].text->ClearSelection();
    changed_ = true;
    ShowSelectionAttributes();
}

void TextWndw::Redisplay() {
    if (TextWindowAide* aide = GetWindowAide())
        aide->ShowText(GetCurrentText(), selectionStart_, selectionLength_);
}

VDict* TextWndw::GetAttributesAt(int32_t position) const {
    TString* text = GetCurrentText();
    if (!text || text->PositionCount() <= 1) {
        VDict* typing = document_ ? dynamic_cast<VDict*>(document_->GetValue("TextAttrsCur")) : nullptr;
        return typing ? CloneTags(typing) : nullptr;
    }
    return text->GetRangeTags(std::clamp(position, 0, text->PositionCount() - 1), 1);
}

void TextWndw::ShowSelectionAttributes() {
    using namespace text_wndw_detail;
    TString* text = GetCurrentText();
    if (!document_ || !text)
        return;
    OPtr<VDict> tags(text->GetRangeTags(selectionStart_, selectionLength_));
    if (!tags)
        return;
    document_->SetValue("TextAttrsCur", tags.get());
    Object* fill = GetTagObject(tags.get(), kTextFillTag);
    Object* stroke = GetTagObject(tags.get(), kTextStrokeTag);
    document_->SetValue("FillProc", fill ? fill : MultiValuedMarker());
    document_->SetValue("StrokeProc", stroke ? stroke : MultiValuedMarker());
    if (TextWindowAide* aide = GetWindowAide())
        aide->SetInsertionFormat(tags.get());
}

int32_t TextWndw::GetAideClassId() {
    return classid::kTextWindowAide;
}

Object* TextWndw::CreateAide() {
    TextWindowAide* aide = NewObject<TextWindowAide>();
    if (!aide)
        Raise(err::kMemory);
    aide->SetManager(this);
    aide->InitAide(classid::kTextWindowAide);
    return aide;
}

TextWindowAide* TextWndw::GetWindowAide() const {
    return ObjectCast<TextWindowAide>(PeekAide());
}

}  // namespace iw
