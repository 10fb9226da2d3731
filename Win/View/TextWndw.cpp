#include "Win/View/TextWndw.h"

#include <algorithm>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/CharSet.h"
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
#include "Core/Db/Block.h"
#include "Core/Db/Layer.h"
#include "Core/Command/CopyCmd.h"
#include "Core/Command/PasteBd.h"
#include "Core/Object/DocContext.h"
#include "Core/Props/AttributedCopy.h"
#include "text/composition/TextFormatter.h"
#include "Core/Object/MList.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "fonts/KVXFont.h"
#include "platform/app.h"
#include "text/composition/TextColumn.h"
#include "text/content/TextTagIds.h"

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
    return window ? window->MakeAttributes(nullptr, nullptr) : nullptr;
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

void ApplyStyleHook(Object* window, PropLst* style) {
    if (TextWndw* text = WindowOf(window))
        text->ApplyStyle(style, -1);
}

void ChangeCaseHook(Object* window, int32_t caseKind) {
    if (TextWndw* text = WindowOf(window))
        text->TransformText(caseKind, nullptr);
}

// The right-to-left edition keeps the numbers of right-to-left text in the
// order the page draws them, and most of its characters in the symbol
// range; the window's control is bidirectional and Unicode. The window's
// copy therefore starts from the story with its number runs in reading
// order, and what the window commits goes back to the stored order and
// symbols. The story itself is never changed by opening: the page goes on
// showing it as it is while the window is open. Outside the right-to-left
// edition both are plain clones.
OPtr<TString> WindowFormOf(TString* stored) {
    OPtr<TString> copy(static_cast<TString*>(stored->Clone()));
    copy->ReverseNumberRunsExported();
    return copy;
}

OPtr<TString> StoredFormOf(TString* shown) {
    OPtr<TString> copy(static_cast<TString*>(shown->Clone()));
    copy->ReverseNumberRunsExported();
    copy->MapRightToLeftSymbols();
    return copy;
}

// A clone of a tag set held as a board value (a new empty set for none).
OPtr<VDict> TypingAttributes(DocMan* document) {
    auto* current = document ? dynamic_cast<VDict*>(document->GetValue("TextAttrsCur")) : nullptr;
    return OPtr<VDict>(CloneTags(current));
}

// The widest line an auto-width block takes before its width is fixed
// (288 points).
constexpr Fixed kAutoWidthLimit = 288 * kFixedOne;
// A size change smaller than this (about 0.001 point) keeps the font.
constexpr Fixed kLeastSizeChange = 66;

// The run's tags changed by the pending attribute set: the range kerning
// added to the run's own, or the run's font rebuilt with the pending size,
// style or family, or the pending set as it is.
VDict* PendingRunTags(VDict* run, Object* /*composer*/) {
    VDict* pending = TheTextWndwState().pending.get();
    if (!pending)
        return CloneTags(run);
    if (run && HasTag(run, tag::kRangeKern) && HasTag(pending, tag::kRangeKern)) {
        // The run's kerning to 0.0001, plus the pending amount.
        const int64_t own = GetTagFixed(run, tag::kRangeKern);
        const int64_t tenThousandths = (own * 10000 + (own >= 0 ? kFixedOne / 2 : -kFixedOne / 2)) / kFixedOne;
        const auto rounded = static_cast<Fixed>(tenThousandths * kFixedOne / 10000);
        VDict* result = CloneTags(run);
        PutTagFixed(result, tag::kRangeKern, rounded + GetTagFixed(pending, tag::kRangeKern));
        return result;
    }
    auto* font = run ? ObjectCast<KVXFont>(GetTagObject(run, tag::kFont)) : nullptr;
    const bool changesFont = HasTag(pending, tag::kPendingSize) || HasTag(pending, tag::kPendingStyle) ||
                             HasTag(pending, tag::kPendingFamily);
    NewGuard<VDict> result(CloneTags(pending));
    if (font && !HasTag(pending, tag::kFont) && changesFont) {
        Fixed size = font->GetSize();
        int32_t style = font->GetStyle();
        Object* family = font->GetFamilyName();
        bool changed = false;
        if (HasTag(pending, tag::kPendingSize)) {
            const Fixed wanted = GetTagFixed(pending, tag::kPendingSize);
            if (std::abs(int64_t(wanted) - size) >= kLeastSizeChange) {
                size = wanted;
                changed = true;
            }
        }
        if (HasTag(pending, tag::kPendingStyle)) {
            const int32_t wanted = GetTagInt(pending, tag::kPendingStyle) & 0xFFFF;
            changed = changed || wanted != style;
            style = wanted;
        }
        if (Object* wanted = GetTagObject(pending, tag::kPendingFamily); wanted && wanted != family) {
            family = wanted;
            changed = true;
        }
        if (changed && family) {
            OPtr<KVXFont> made(CreateKVXFont(0, family, style, size));
            PutTagObject(result.get(), tag::kFont, made.get());
        }
    }
    if (changesFont)
        for (TagId id : {tag::kPendingSize, tag::kPendingStyle, tag::kPendingFamily})
            result->RemoveTag(id);
    return result.Hand();
}

// Sets the pending attributes for the time of one application.
struct PendingAttrsScope {
    explicit PendingAttrsScope(VDict* tags) { TheTextWndwState().pending = tags; }
    ~PendingAttrsScope() { TheTextWndwState().pending = nullptr; }
    PendingAttrsScope(const PendingAttrsScope&) = delete;
    PendingAttrsScope& operator=(const PendingAttrsScope&) = delete;
};

// A text style's attribute set.
VDict* StyleTags(PropLst* style) {
    return style ? ObjectCast<VDict>(style->Get(PropKey(Key::kTextStyle))) : nullptr;
}

// From the start of the paragraph holding start to the end of the one
// holding the range's end (its end mark left out unless the range ends
// right at a paragraph's start).
void WidenToParagraphs(const TString* text, int32_t* start, int32_t* length) {
    TString::ParagraphInfo first, last;
    const int32_t end = *start + *length;
    if (!text->GetParagraphInfo(-1, *start, &first))
        return;
    int32_t newEnd = end;
    if (text->GetParagraphInfo(-1, end, &last)) {
        if (!(end == last.start && *length > 0))
            newEnd = last.start + last.length - 1;
    } else {
        newEnd = std::max(text->PositionCount() - 1, first.start);
    }
    *start = first.start;
    *length = std::max(newEnd - first.start, 0);
}

// The command names of the window's copy (20120, 49) and paste (20120, 50).
constexpr int32_t kCopyNameItem = 49;
constexpr int32_t kPasteNameItem = 50;

// The text containers of an element tree, depth first: their texts once
// each, and the first container.
void CollectTexts(Element* element, std::vector<TString*>* texts, Element** first, int depth) {
    if (!element || depth > 256)
        return;
    if (element->IsKindOf(classid::kTextFormatter)) {
        if (auto* text = ObjectCast<TString>(GetTagObject(element, tag::kText))) {
            if (std::find(texts->begin(), texts->end(), text) == texts->end())
                texts->push_back(text);
            if (!*first)
                *first = element;
        }
    }
    for (int16_t i = 0; i < element->GetCount(); ++i)
        CollectTexts(element->GetElem(i), texts, first, depth + 1);
}

// The containers linked with the container, from the first of the chain.
OPtr<List> LinkedChain(Element* container) {
    OPtr<List> chain(NewList(classid::kElement));
    Element* first = container;
    for (int guard = 0; guard < 100000; ++guard) {
        auto* previous = ObjectCast<Element>(GetTagObject(first, kPrevBlockTag));
        if (!previous || previous == container)
            break;
        first = previous;
    }
    for (Element* e = first; e && chain->IndexOf(e) < 0; e = ObjectCast<Element>(GetTagObject(e, kNextBlockTag)))
        chain->Append(e);
    return chain;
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
    apply.applyStyle = ApplyStyleHook;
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
    records_[0].text = WindowFormOf(text);
    records_[0].text->ClearSelection();
    text->ClearSelection();
    if (container) {
        // The page shows what the window edits: the envelope, or the whole
        // chain of linked containers.
        OPtr<List> selected;
        if (envelope && envelope->IsKindOf(classid::kEnvelope)) {
            selected = OPtr<List>(NewList(classid::kElement));
            selected->Append(envelope);
        } else {
            selected = LinkedChain(container);
        }
        document->SetSelection(selected.get(), true);
        document->SnapshotSelection(false, true);
        document->SetValue("DrawChgSelection", nullptr);
    }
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
    // The pending attributes change each run from its own tags.
    const bool pending = kind == text_wndw_detail::kPendingAttrKind;
    if (selectionLength_ > 0) {
        if (text)
            text->RestyleRange(selectionStart_, selectionLength_, container_.get(), kind, producer,
                               pending ? text_wndw_detail::PendingRunTags : nullptr);
        Redisplay();
        return true;
    }
    OPtr<VDict> change;
    if (pending) {
        OPtr<VDict> typing = text_wndw_detail::TypingAttributes(document_);
        change = OPtr<VDict>(MakeAttributes(typing.get(), container_.get()));
    } else {
        change = OPtr<VDict>(BuildAttrTags(kind, producer));
    }
    if (!change)
        return true;
    OPtr<VDict> typing = text_wndw_detail::TypingAttributes(document_);
    MergeTags(typing.get(), change.get());
    document_->SetValue("TextAttrsCur", typing.get());
    if (TextWindowAide* aide = GetWindowAide())
        aide->SetInsertionFormat(typing.get());
    return true;
}

VDict* TextWndw::MakeAttributes(VDict* runTags, Object* composer) {
    return text_wndw_detail::PendingRunTags(runTags, composer);
}

void TextWndw::ApplyStyle(PropLst* style, int32_t position) {
    using namespace text_wndw_detail;
    if (!IsOpen())
        return;
    VDict* styleTags = style && style->IsTextStyle() ? StyleTags(style) : nullptr;
    if (!styleTags) {
        plat::beep();
        return;
    }
    PendingAttrsScope scope(styleTags);
    TString* text = PushUndo(false, selectionStart_, selectionLength_);
    if (!text)
        return;
    int32_t start = selectionStart_, length = selectionLength_;
    const bool inSelection = length > 0 && position >= start && position <= start + length;
    if (position >= 0 && !inSelection) {
        if (GetPrefBool("ApplyStylesByParagraph")) {
            start = position;
            length = 0;
        } else {
            start = 0;
            length = text->PositionCount() - 1;
        }
    }
    start = std::clamp(start, 0, std::max(text->PositionCount() - 1, 0));
    length = std::clamp(length, 0, std::max(text->PositionCount() - 1 - start, 0));
    WidenToParagraphs(text, &start, &length);
    // An empty paragraph is reached through its end mark.
    text->ApplyToRange(start, std::max(length, 1), nullptr, 0, PendingRunTags, container_.get());
    // What is typed next has the style too.
    OPtr<VDict> typing = TypingAttributes(document_);
    OPtr<VDict> change(PendingRunTags(typing.get(), container_.get()));
    if (change) {
        MergeTags(typing.get(), change.get());
        document_->SetValue("TextAttrsCur", typing.get());
    }
    Redisplay();
    ShowSelectionAttributes();
}

void TextWndw::CommitText(bool cancel, bool keepOpen) {
    using namespace text_wndw_detail;
    TString* current = GetCurrentText();
    TString* first = records_.empty() ? nullptr : records_[0].text.get();
    if (!document_ || !source_ || !current || !first)
        return;
    OPtr<AssocCmd> command(AssocCmd::Create(document_, GetCommandName(kCommitNameItem)));
    OPtr<TString> replacement(StoredFormOf(cancel ? first : current));
    replacement->ClearSelection();
    // The whole story may have changed: its containers compose it again
    // from the start (an auto-width block takes its new width).
    const TagValue whole = TagValue::Int(-1);
    replacement->PutTag(tag::kTextEditStart, &whole);
    source_->PutTag(tag::kTextEditStart, &whole);
    command->Associate(source_.get(), replacement.get());
    // An auto-width block that showed all of its text and now gets a line
    // wider than 288 points keeps a width of 288 points instead of growing.
    Element* container = container_.get();
    if (!cancel && container && current->PositionCount() > 2 &&
        GetTagInt(container, tag::kEndChar) + 2 >= source_->PositionCount()) {
        const int32_t autoSize = GetTagInt(container, tag::kAutoExpand);
        bool autoWidth = autoSize == 1 || autoSize == 3;
        const bool autoHeight = autoSize == 2 || autoSize == 3;
        auto* attrs = ObjectCast<VDict>(GetTagObject(container, tag::kBlockAttrs));
        const bool fixWidth = autoWidth && current->WidestParagraph(attrs) > kAutoWidthLimit &&
                              GetTagFixed(container, tag::kRowWidth) < kAutoWidthLimit;
        if (fixWidth)
            autoWidth = false;
        OPtr<VDict> reset;
        if (!autoWidth && attrs) {
            // The container's own set stays as it is until the command runs.
            reset = CloneTags(attrs);
            ResetJustification(reset.get(), false);
            if (reset->Count() == attrs->Count())
                reset = nullptr;  // nothing to reset
        }
        const int32_t sizing = (autoWidth ? 1 : 0) + (autoHeight ? 2 : 0);
        // The container is copied only for a change: an exchanged copy
        // would take the container's pending composition with it.
        if (fixWidth || reset || sizing != autoSize) {
            auto* copy = static_cast<Element*>(command->GetCopy(container));
            if (fixWidth)
                PutTagFixed(copy, tag::kRowWidth, kAutoWidthLimit);
            if (reset)
                PutTagObject(copy, tag::kBlockAttrs, reset.get());
            PutTagInt(copy, tag::kAutoExpand, sizing);
            PutTagBool(copy, tag::kRecompose, true);
        }
    }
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

bool TextWndw::InsertChars(int32_t position, int32_t replaced, const std::u16string& chars, bool merge) {
    using namespace text_wndw_detail;
    TString* current = GetCurrentText();
    if (!current || chars.empty())
        return false;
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
    // The control holds Unicode; the double-byte editions store their
    // characters as the edition's two-byte codes, which the page draws.
    std::u16string stored(chars);
    if (IsDoubleByteMode())
        std::transform(stored.begin(), stored.end(), stored.begin(), UnicodeToStoredChar);
    OPtr<TString> piece(NewTStringFromWide(tags.get(), stored.data(), count));
    // A paragraph end typed at the end of a paragraph whose style names a
    // next style: the new paragraph takes that style.
    OPtr<VDict> nextTags;
    OPtr<Object> nextName;
    if (replaced == 0 && count <= 10 && piece->Count() > 1) {
        TString::ParagraphInfo info;
        Block* block = document_ ? document_->AccessBlock() : nullptr;
        if (block && current->GetParagraphInfo(-1, position, &info) && info.start + info.length - 1 == position) {
            Object* name = GetTagObject(current->ParaTagsAt(position), tag::kStyleName);
            VDict* styleTags = name ? StyleTags(block->FindStyleNamed(name)) : nullptr;
            Object* next = styleTags ? GetTagObject(styleTags, tag::kNextStyle) : nullptr;
            if (next && CompareObjects(next, name) != 0) {
                nextTags = StyleTags(block->FindStyleNamed(next));
                if (nextTags)
                    nextName = next;
            }
        }
    }
    TString* text = PushUndo(merge && replaced == 0, position, 0);
    OPtr<TString> before(static_cast<TString*>(text->Clone()));
    try {
        // The range is removed first: a replacement that reaches the last
        // paragraph end would take the inserted text's own last paragraph
        // end with it.
        if (replaced > 0)
            text->Replace(position, replaced, nullptr);
        text->Replace(position, 0, piece.get());
        if (nextTags) {
            PendingAttrsScope scope(nextTags.get());
            const int32_t from = position + piece->ParagraphStart(1);
            const int32_t length = std::max(position + count - from, 1);
            text->ApplyToRange(from, length, nullptr, 0, PendingRunTags, container_.get());
            TagValue value;
            value.SetObject(nextName.get());
            text->PutParaTag(tag::kStyleName, &value, from, length);
        }
    } catch (...) {
        // The copy stays as it was.
        records_[static_cast<size_t>(undoIndex_)].text = before;
        throw;
    }
    selectionStart_ = position + count;
    selectionLength_ = 0;
    if (!nextTags)
        return false;
    // What is typed next in the new paragraph has the style.
    OPtr<VDict> typing = TypingAttributes(document_);
    MergeTags(typing.get(), nextTags.get());
    document_->SetValue("TextAttrsCur", typing.get());
    return true;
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
            if (changed) {
                document_->SetValue("TextAttrsCur", changed.get());
                // What is typed next shows in the new attributes.
                if (TextWindowAide* aide = GetWindowAide())
                    aide->SetInsertionFormat(changed.get());
            }
        }
    }
    if (selectionLength_ > 0)
        Redisplay();
}

bool TextWndw::Copy() {
    using namespace text_wndw_detail;
    TString* current = GetCurrentText();
    if (!current || !document_)
        return true;
    if (selectionLength_ <= 0)
        return true;  // a caret copies nothing
    if (!container_)
        return false;
    try {
        // A container like the window's, unlinked, holding the selected
        // range: the clipboard gets it as the page's copy would.
        OPtr<Element> copy(static_cast<Element*>(container_->Clone()));
        for (TagId id : {kNextBlockTag, kPrevBlockTag, tag::kDependencyTable})
            copy->RemoveTag(id);
        OPtr<TString> range(current->CopyRange(selectionStart_, selectionLength_));
        range->ClearSelection();
        PutTagObject(copy.get(), tag::kText, range.get());
        copy->SetParent(nullptr);
        if (auto* composer = ObjectCast<TextFormatter>(copy.get()))
            composer->Recompose(-1, 0);
        OPtr<List> elements(NewList(classid::kElement));
        elements->Append(copy.get());
        OPtr<CopyCmd> command(NewCopyCmd(document_, GetCommandName(kCopyNameItem), elements.get(), nullptr,
                                         &PasteBd::Get(), ObjectCast<MList>(document_->GetValue("SelWriteTypes"))));
        command->Do();
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, GetCommandName(kCopyNameItem));
    }
    return true;
}

bool TextWndw::Paste() {
    using namespace text_wndw_detail;
    TString* current = GetCurrentText();
    if (!current || !document_)
        return true;
    try {
        OPtr<Object> contents(PasteBd::Get().GetContents(true, nullptr));
        Block* clipboard = contents ? ClipboardBlock(contents.get()) : nullptr;
        std::vector<TString*> texts;
        Element* first = nullptr;
        MList* layers = clipboard ? clipboard->GetLayers() : nullptr;
        for (int32_t i = 0; layers && i < layers->Count(); ++i)
            CollectTexts(ObjectCast<Layer>(layers->At(i)), &texts, &first, 0);
        if (texts.empty())
            return false;
        OPtr<TString> joined(texts[0]->CopyRange(0, texts[0]->PositionCount() - 1));
        for (size_t i = 1; i < texts.size(); ++i) {
            OPtr<TString> next(texts[i]->CopyRange(0, texts[i]->PositionCount() - 1));
            joined->Replace(joined->PositionCount() - 1, 0, next.get());
        }
        OPtr<Object> converted(CloneIfAttributed(joined.get(), dynamic_cast<DocumentContext*>(contents.get()),
                                                 document_->AccessBlock(), nullptr, document_));
        auto* pasted = ObjectCast<TString>(converted.get());
        if (!pasted)
            return false;
        pasted->ClearSelection();
        const int32_t count = pasted->PositionCount() - 1;
        // The window holds at most 28000 characters, the replaced selection
        // not counted.
        if (current->PositionCount() - selectionLength_ + count > kMaxWindowText)
            Raise(err::kMemory);
        // The sizes as the clipboard's container showed them, then as the
        // window's container shows them.
        if (auto* from = ObjectCast<TextFormatter>(first))
            pasted->ScaleTags(0, count, from, false);
        if (auto* to = ObjectCast<TextFormatter>(container_.get()))
            pasted->ScaleTags(0, count, to, true);
        TString* text = PushUndo(false, selectionStart_, selectionLength_);
        OPtr<TString> before(static_cast<TString*>(text->Clone()));
        try {
            if (selectionLength_ > 0)
                text->Replace(selectionStart_, selectionLength_, nullptr);
            text->Replace(selectionStart_, 0, pasted);
        } catch (...) {
            records_[static_cast<size_t>(undoIndex_)].text = before;
            throw;
        }
        selectionStart_ += count;
        selectionLength_ = 0;
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, GetCommandName(kPasteNameItem));
    }
    Redisplay();
    return true;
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
    records_[static_cast<size_t>(undoIndex_)].text = text_wndw_detail::WindowFormOf(source_.get());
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
