#include "Win/View/OnscreenMgr.h"

#include "Win/View/ToolSource.h"

#include <cstdint>
#include <algorithm>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/DocViewList.h"
#include "Core/Db/Element.h"
#include "Core/Db/RectList.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/Command.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Command/TextEditCmd.h"
#include "Core/Command/TransformBuilders.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/View/GrafView.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Props/Prefs.h"
#include "Win/View/RulerPresenter.h"
#include "Win/View/TextPresenter.h"
#include "Win/View/GrafViewAide.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw {

namespace onscreen_mgr_detail {

constexpr int16_t kTextIdlePeriod = 700;
constexpr Fixed kEverything = 32000 * kFixedOne;

FixedRect EmptyRect() {
    return FixedRect{kEverything, kEverything, -kEverything, -kEverything};
}

void Grow(FixedRect& r, const FixedRect& by) {
    r = FixedRect{std::min(r.x0, by.x0), std::min(r.y0, by.y0), std::max(r.x1, by.x1), std::max(r.y1, by.y1)};
}

TString* TextOf(Element* e) {
    return ObjectCast<TString>(GetTagObject(e, tag::kText));
}

Object* ViewValue(GrafView* view, const char* key) {
    return view ? view->GetValue(MNameIntern(key)) : nullptr;
}

}  // namespace onscreen_mgr_detail

// --- OnscreenMgr

OnscreenMgr::~OnscreenMgr() = default;

void OnscreenMgr::InitManager(DocMan* document) {
    document_ = document;
    view_ = nullptr;
    idlePeriod_ = 0;
    editBounds_ = onscreen_mgr_detail::EmptyRect();
}

void OnscreenMgr::AttachView(GrafView* view) {
    view_ = view;
    attachedPeriod_ = idlePeriod_;
    if (view && idlePeriod_ > 0)
        view->SetIdleTimer(idlePeriod_);
    if (BlackBoard* board = view ? view->GetBoard() : nullptr)
        board->AddListener(MNameIntern("Selection"), this, selector::kManagers);
}

void OnscreenMgr::DetachView(GrafView* view) {
    if (view) {
        view->SetIdleTimer(0);
        if (BlackBoard* board = view->GetBoard())
            board->RemoveListener(MNameIntern("Selection"), this);
    }
    view_ = nullptr;
    attachedPeriod_ = 0;
}

void OnscreenMgr::OnSelector8(Object* key, Object* value) {
    if (key == MNameIntern("Selection"))
        SelectionChanged(ObjectCast<MList>(value));
}

bool OnscreenMgr::HandleClick(Object**, Fixed, Fixed) {
    return false;
}

// --- OnscreenTextMgr

OnscreenTextMgr::OnscreenTextMgr() = default;

OnscreenTextMgr::~OnscreenTextMgr() {
    if (auto* presenter = ObjectCast<TextPresenter>(presenter_.get()))
        presenter->AttachText(nullptr);
    if (ruler_)
        ruler_->SetTextElement(nullptr);
    SetTextEditingActive(false);
}

OnscreenTextMgr* NewOnscreenTextMgr(DocMan* document) {
    NewGuard<OnscreenTextMgr> mgr(NewObject<OnscreenTextMgr>());
    mgr->InitManager(document);
    return mgr.Hand();
}

void OnscreenTextMgr::InitManager(DocMan* document) {
    OnscreenMgr::InitManager(document);
    ruler_ = NewRulerPresenter(this);
    dirty_ = NewRectList();
    presenter_ = TextPresenter::Create(this);
    idlePeriod_ = onscreen_mgr_detail::kTextIdlePeriod;
}

void OnscreenTextMgr::AttachView(GrafView* view) {
    OnscreenMgr::AttachView(view);
    if (BlackBoard* board = view ? view->GetBoard() : nullptr)
        board->AddListener(MNameIntern("TextRulersVisible"), this, selector::kManagers);
    SetTextEditingActive(true);
}

void OnscreenTextMgr::DetachView(GrafView* view) {
    if (BlackBoard* board = view ? view->GetBoard() : nullptr)
        board->RemoveListener(MNameIntern("TextRulersVisible"), this);
    OnscreenMgr::DetachView(view);
    SetTextEditingActive(false);
}

void OnscreenTextMgr::OnSelector8(Object* key, Object* value) {
    OPtr<OnscreenTextMgr> hold(this);
    OnscreenMgr::OnSelector8(key, value);
    if (key != MNameIntern("TextRulersVisible") || MStringIsYes(ObjectCast<MString>(value)))
        return;
    // The ruler went away: its areas are drawn afresh in every view.
    EraseRuler();
    if (document_)
        document_->UpdateSelection(false);
    if (view_)
        view_->SetValue(MNameIntern("AppIdle"), nullptr);
}

void OnscreenTextMgr::GetTag(TagId id, TagValue* value) const {
    switch (id) {
    case tag::kOsDirtyRects: value->SetObject(dirty_.get()); return;
    case tag::kOsTextPresenter: value->SetObject(presenter_.get()); return;
    case tag::kOsRulerPresenter: value->SetObject(ruler_.get()); return;
    default: VDict::GetTag(id, value);
    }
}

void OnscreenTextMgr::PutTag(TagId id, const TagValue* value) {
    Object* object = value ? value->AsObject() : nullptr;
    switch (id) {
    case tag::kOsDirtyRects: dirty_ = ObjectCast<RectList>(object); return;
    case tag::kOsTextPresenter: presenter_ = object; return;
    case tag::kOsRulerPresenter: ruler_ = ObjectCast<RulerPresenter>(object); return;
    default: VDict::PutTag(id, value);
    }
}

uint16_t OnscreenTextMgr::TagState(TagId id) {
    if (id == tag::kOsTextPresenter || id == tag::kOsRulerPresenter)
        return 7;
    return VDict::TagState(id);
}

FixedRect OnscreenTextMgr::ComputeEditBounds(Fixed p) const {
    using namespace onscreen_mgr_detail;
    const bool ruler = GetPrefBool("TextRulersVisible");
    const Fixed w = ruler ? 105 * p : 0;
    const Fixed h = ruler ? 44 * p : 0;
    const Fixed m = ruler ? 2 * FixedMul(p, 10 * kFixedOne + kFixedOne / 2) : 0;
    FixedRect all = EmptyRect();
    for (int32_t i = 0; elements_ && i < elements_->Count(); ++i) {
        auto* e = ObjectCast<Element>(elements_->At(i));
        if (!e)
            continue;
        FixedRect r{};
        e->GetBBox(0, &r);
        r = FixedRect{r.x0 - 10 * p, r.y0 - m, std::max(r.x1 + 4 * p + m, r.x0 - 10 * p + w), r.y1 + h};
        Grow(all, r);
    }
    return all;
}

bool OnscreenTextMgr::RefreshEditBounds() {
    if (!view_)
        return false;
    const FixedRect bounds = ComputeEditBounds(view_->GetPixelSize());
    const bool changed = bounds.x0 != editBounds_.x0 || bounds.y0 != editBounds_.y0 ||
                         bounds.x1 != editBounds_.x1 || bounds.y1 != editBounds_.y1;
    if (changed && document_ && editBounds_.x0 < editBounds_.x1)
        document_->InvalidateRect(editBounds_);
    editBounds_ = bounds;
    return changed;
}

void OnscreenTextMgr::BeginEditing(Element* element) {
    OPtr<OnscreenTextMgr> hold(this);
    ruler_->Update(element);
    if (auto* presenter = GetPresenter())
        presenter->AttachText(ObjectCast<TextFormatter>(element));
    if (element && document_) {
        FixedRect r{};
        element->GetBBox(1, &r);
        document_->InvalidateRect(r);
        document_->UpdateSelection(false);
    }
}

void OnscreenTextMgr::SelectionChanged(MList* selection) {
    using namespace onscreen_mgr_detail;
    OPtr<OnscreenTextMgr> hold(this);
    // The target: the one text every selected block shows, with a range.
    TString* target = nullptr;
    OPtr<List> newElements;
    for (int32_t i = 0; selection && i < selection->Count(); ++i) {
        auto* e = ObjectCast<Element>(selection->At(i));
        TString* text = e && e->IsKindOf(classid::kTextFormatter) ? TextOf(e) : nullptr;
        if (!text || (target && text != target)) {
            target = nullptr;
            break;
        }
        target = text;
    }
    int32_t start = 0, length = 0;
    if (target && !target->GetSelection(&start, &length))
        target = nullptr;
    if (target) {
        newElements = GetChainElements(ObjectCast<Element>(selection->At(0)));
        SetTextEditingActive(true);
        if (newElements->Count() != selection->Count())
            target = nullptr;
    }
    OPtr<List> oldElements = elements_;
    Element* oldFirst = oldElements && oldElements->Count() > 0 ? ObjectCast<Element>(oldElements->At(0)) : nullptr;
    if (target != text_.get() && text_) {
        // The old text's ruler goes; a new target's ruler is drawn where
        // it belongs.
        EraseRuler();
        text_->ClearSelection();
        for (int32_t i = 0; oldElements && i < oldElements->Count(); ++i) {
            auto* e = ObjectCast<Element>(oldElements->At(i));
            if (!e)
                continue;
            if (document_)
                document_->ElementChanged(e, 0, true);
            // Editing ended without a new selection (a tool took it over):
            // the documents that mirror this one learn that the text changed.
            if (!selection)
                if (DocumentContext* context = e->GetDocContext())
                    context->FireItemChanged(e);
        }
    }
    if (target && (target != text_.get() || start != selStart_ || length != selLength_))
        ruler_->Update(ObjectCast<Element>(newElements->At(0)));
    text_ = target;
    elements_ = target ? newElements : OPtr<List>();
    if (auto* presenter = GetPresenter())
        presenter->AttachText(target && elements_->Count() > 0 ? ObjectCast<TextFormatter>(elements_->At(0)) : nullptr);
    selStart_ = start;
    selLength_ = length;
    if (!RefreshEditBounds() && elements_ && view_)
        editBounds_ = ComputeEditBounds(view_->GetPixelSize());
    // A block made by a click and never typed into goes when editing moves
    // elsewhere after a tool drag.
    Element* newFirst = elements_ && elements_->Count() > 0 ? ObjectCast<Element>(elements_->At(0)) : nullptr;
    if (oldFirst && oldFirst != newFirst && document_ && !document_->GetValue("ModalTextDialog") &&
        (!view_ || (view_->GetViewFlags() & kViewTracking) != 0) && oldFirst->IsKindOf(classid::kTextFormatter) &&
        GetTagInt(oldFirst, tag::kAutoExpand) == 3 && !GetTagObject(oldFirst, tag::kPrevBlock) &&
        !GetTagObject(oldFirst, tag::kNextBlock) && GetTagInt(TextOf(oldFirst), tag::kTextPositions) < 2) {
        OPtr<List> doomed(NewList(classid::kElement));
        doomed->Append(oldFirst);
        DeleteElements(document_.get(), GetCommandName(38), doomed.get());
    }
    if (!target) {
        SetTextEditingActive(false);
        if (view_)
            ReleaseOnscreenMgr(view_);
    }
}

void OnscreenTextMgr::EraseRuler() {
    FixedRect bounds{};
    if (!ruler_ || !ruler_->GetElement() || !ruler_->GetRulerBounds(&bounds))
        return;
    // The ruler is drawn over the artwork in the selection pass, and
    // nothing draws it once editing ends: its area is given to the view,
    // which draws it again at the next idle pass. The document's dirty area
    // alone waits for the next change that tells the views to draw.
    if (view_)
        view_->InvalidateDocRects(&bounds, 1, false);
    else if (document_)
        document_->InvalidateRect(bounds);
}

bool OnscreenTextMgr::NeedsFeedback(GrafView*) {
    return dirty_ && dirty_->GetCount() > 0;
}

void OnscreenTextMgr::Idle() {
    // The caret blinks through a redraw of the selection; the timer runs on.
    ++idleTicks_;
    if (auto* presenter = GetPresenter(); presenter && presenter->GetText()) {
        OPtr<TextPresenter> hold(presenter);
        presenter->Idle();
        return;
    }
    if (view_) {
        view_->SetValue(MNameIntern("RedrawSelection"), MStringFromBool(true));
        view_->SetIdleTimer(onscreen_mgr_detail::kTextIdlePeriod);
    }
}

void OnscreenTextMgr::DrawEditing(DrawInfo& info) {
    if (TextPresenter* presenter = GetPresenter(); presenter && presenter->GetText()) {
        OPtr<TextPresenter> hold(presenter);
        presenter->DrawSelection(info);
        // What waited to be redrawn is drawn now: the caret blinks again
        // on the next idle tick.
        if (dirty_)
            dirty_->Subtract(FixedRect{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2}, false);
        // The ruler of the edited block floats above it, over the text.
        if (ruler_ && ruler_->GetElement() && view_) {
            try {
                ruler_->DrawRuler(view_->GetPixelSize());
            } catch (const ExceptionRec&) {
                // A ruler that cannot draw leaves the text drawn.
            }
        }
    }
}

bool OnscreenTextMgr::HandleClick(Object** tool, Fixed x, Fixed y) {
    if (!view_)
        return false;
    if (ruler_->IsShown() && !(GetTrackModifiers() & 0x40000000) && ruler_->PointInRuler(x, y)) {
        // The text ruler tool edits the ruler's markers; without it the
        // presenter stands there, which tracks nothing.
        const ViewToolHooks& hooks = GetViewToolHooks();
        Object* rulerTool = hooks.rulerTool ? hooks.rulerTool() : nullptr;
        *tool = rulerTool ? rulerTool : ruler_.get();
        return true;
    }
    return false;
}

void OnscreenTextMgr::TextCommand(int32_t code) {
    OPtr<OnscreenTextMgr> hold(this);
    TextPresenter* presenter = GetPresenter();
    OPtr<TextPresenter> holdPresenter(presenter);
    if (code == 0) {
        // What is still buffered goes in before the edit ends.
        if (presenter)
            presenter->FlushTyping(document_.get(), true);
        if (text_) {
            text_->ClearSelection();
            if (document_)
                document_->UpdateSelection(false);
        }
        return;
    }
    const int32_t key = PresenterKeyFor(code);
    if (presenter && presenter->GetText() && key != 0) {
        TextKeyEvent event{document_.get(), key, GetTrackModifiers()};
        presenter->HandleKey(event);
        if (text_)
            text_->GetSelection(&selStart_, &selLength_);
        return;
    }
    // A character typed (not a control code, not one of the editing keys'
    // codes from 0xFE00 up).
    if (text_ && code >= 32 && code != 127 && code < 0xFE00)
        TextAction(code);
}

int32_t OnscreenTextMgr::PresenterKeyFor(int32_t code) {
    switch (code) {
    case kTextLeft: return kPresenterLeft;
    case kTextUp: return kPresenterUp;
    case kTextRight: return kPresenterRight;
    case kTextDown: return kPresenterDown;
    case kTextHome: return kPresenterHome;
    case kTextEnd: return kPresenterEnd;
    case 8: case 9: case 11: case 13: case 27: case 127: return code;
    default: break;
    }
    // Characters; the view's other command codes (0xFE00 up) are not keys.
    return code >= 32 && code < 0xFE00 ? code : 0;
}

TextPresenter* OnscreenTextMgr::GetPresenter() const {
    return ObjectCast<TextPresenter>(presenter_.get());
}

bool OnscreenTextMgr::SelectWholeText() {
    if (!text_)
        return false;
    // Without a selection the text answers start 0 and its position count.
    int32_t start = 0, length = 0;
    text_->ClearSelection();
    text_->GetSelection(&start, &length);
    text_->SetSelection(0, length);
    selStart_ = 0;
    selLength_ = length;
    if (document_)
        for (int32_t i = 0; elements_ && i < elements_->Count(); ++i)
            if (auto* e = ObjectCast<Element>(elements_->At(i)))
                document_->ElementChanged(e, 0, true);
    return true;
}

void OnscreenTextMgr::TextAction(int32_t code) {
    OPtr<OnscreenTextMgr> hold(this);
    if (!text_ || !document_ || code <= 0 || code > 0xFFFF)
        return;
    if (TextPresenter* presenter = GetPresenter(); presenter && presenter->GetText() == text_.get()) {
        OPtr<TextPresenter> holdPresenter(presenter);
        presenter->TypeChar(document_.get(), static_cast<char16_t>(code));
        text_->GetSelection(&selStart_, &selLength_);
        return;
    }
    const char16_t c = static_cast<char16_t>(code);
    // A number typed into right-to-left text under a Hebrew or Arabic
    // keyboard goes in at its run's start, so that it reads left to right;
    // the caret stays there while the run goes on.
    int32_t point = selStart_;
    if (selLength_ == 0) {
        text_->BidiInsertPoint(selStart_, 0, &point, &c, 1);
        if (point != selStart_)
            text_->SetSelection(point, 0);
    }
    // The typed text carries the place's paragraph tags as well as its
    // character tags: typed into an empty paragraph it takes that
    // paragraph's place with the paragraph's own format.
    OPtr<VDict> tags(NewTagSet());
    ::iw::MergeTags(tags.get(), text_->ParaTagsAt(selStart_));
    ::iw::MergeTags(tags.get(), text_->CharTagsAt(selStart_));
    OPtr<TString> typed(NewTStringFromWide(tags.get(), &c, 1));
    // A text built from a line break ends with an empty paragraph; the
    // typed break is the one character alone.
    if (c == 11)
        typed->DropEmptyLastParagraph();
    OPtr<TextTypeCmd> command(TextTypeCmd::Create(document_.get(), GetCommandName(1), text_.get(), typed.get()));
    document_->DoMergingCommand(command.get());
    if (selLength_ == 0 && text_->BidiRunActive())
        text_->SetSelection(point, 0);
    text_->GetSelection(&selStart_, &selLength_);
}

// --- The view's manager

OnscreenTextMgr* EnsureTextManager(GrafView* view) {
    if (!view)
        return nullptr;
    Object* current = onscreen_mgr_detail::ViewValue(view, "OSMgr");
    if (auto* text = ObjectCast<OnscreenTextMgr>(current))
        return text;
    if (current)
        ReleaseOnscreenMgr(view);
    OPtr<OnscreenTextMgr> mgr(NewOnscreenTextMgr(view->GetDocMan()));
    view->SetValue(MNameIntern("OSMgr"), mgr.get());
    mgr->AttachView(view);
    return mgr.get();
}

void OnscreenTextMgr::FinishEditingOnRelease() {
    OPtr<OnscreenTextMgr> hold(this);
    if (TextPresenter* presenter = GetPresenter()) {
        OPtr<TextPresenter> holdPresenter(presenter);
        presenter->FlushTyping(document_.get(), true);
    }
    if (!text_)
        return;
    int32_t start = 0, length = 0;
    if (!text_->GetSelection(&start, &length))
        return;
    text_->ClearSelection();
    // The text ruler goes with the edit: its area is drawn afresh.
    EraseRuler();
    // The blocks draw their text themselves again, without caret or range.
    for (int32_t i = 0; document_ && elements_ && i < elements_->Count(); ++i)
        if (auto* e = ObjectCast<Element>(elements_->At(i)))
            document_->ElementChanged(e, 0, true);
}

void ReleaseOnscreenMgr(GrafView* view) {
    OPtr<Object> held(onscreen_mgr_detail::ViewValue(view, "OSMgr"));
    auto* mgr = ObjectCast<OnscreenMgr>(held.get());
    if (!mgr)
        return;
    if (auto* text = ObjectCast<OnscreenTextMgr>(mgr))
        text->FinishEditingOnRelease();
    view->SetValue(MNameIntern("OSMgr"), nullptr);
    mgr->DetachView(view);
    // In-place text editing has ended: the toolbox may leave the text tool.
    if (mgr->IsKindOf(classid::kOnscreenTextMgr))
        if (auto ended = GetViewToolHooks().textEditingEnded)
            ended();
}

OnscreenTextMgr* StartTextEditingFor(GrafView* view, MList* selection) {
    using namespace onscreen_mgr_detail;
    if (!view || !selection || selection->Count() == 0 || ViewValue(view, "OSMgr"))
        return nullptr;
    auto* first = ObjectCast<Element>(selection->At(0));
    TString* text = first ? TextOf(first) : nullptr;
    int32_t start = 0, length = 0;
    if (!text || !text->GetSelection(&start, &length))
        return nullptr;
    OnscreenTextMgr* mgr = EnsureTextManager(view);
    OPtr<OnscreenTextMgr> hold(mgr);
    mgr->BeginEditing(first);
    mgr->SelectionChanged(selection);
    return ObjectCast<OnscreenTextMgr>(ViewValue(view, "OSMgr"));
}

void EndOnscreenEditingInViews(DocMan* document, Object* view) {
    if (auto* grafView = ObjectCast<GrafView>(view)) {
        ReleaseOnscreenMgr(grafView);
        return;
    }
    auto* views = document ? ObjectCast<DocViewList>(document->GetValue("DocViewList")) : nullptr;
    std::vector<OPtr<GrafView>> all;
    for (int32_t i = 0; views && i < views->CountViews(); ++i)
        if (auto* v = ObjectCast<GrafView>(views->GetView(i)))
            all.emplace_back(v);
    for (const OPtr<GrafView>& v : all)
        ReleaseOnscreenMgr(v.get());
}

void InstallOnscreenEditingEnd() {
    SetOnscreenEndHook(&EndOnscreenEditingInViews);
}

}  // namespace iw
