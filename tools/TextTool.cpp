#include "tools/TextTool.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Core/Command/CommandBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Element.h"
#include "Core/Db/RectList.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/RulerPresenter.h"
#include "Win/View/TextPresenter.h"
#include "Win/View/TrkDisp.h"
#include "Win/View/TrackFeedback.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/content/TagSets.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/TextTagIds.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(TextTool);

namespace text_tool_detail {

constexpr int32_t kNewBlockName = 77;
constexpr Fixed kClickWidth = 216 * kFixedOne;
constexpr Fixed kClickHeight = 144 * kFixedOne;
constexpr Fixed kAutoExpandWidth = 65;
constexpr Fixed kBaselineShare = 0xCCCC;
constexpr int32_t kAutoExpandBoth = 3;

struct TextToolState : RuntimeState {
    OPtr<TextTool> tool;
    TextWindowOpener opener = nullptr;
};

TextToolState& TheState() {
    return Runtime::Get().State<TextToolState>();
}

const char* const kCursorNames[8] = {"ibeam",    "ibeam45",  "ibeam90",  "ibeam135",
                                     "ibeam180", "ibeam225", "ibeam270", "ibeam315"};

TString* TextOf(Element* element) {
    return element ? ObjectCast<TString>(GetTagObject(element, tag::kText)) : nullptr;
}

// "TextEditorDialog", inverted by Alt.
bool EditsInWindow(int32_t modifiers) {
    const bool pref = GetPrefBool("TextEditorDialog");
    return (modifiers & kPresenterAlt) ? !pref : pref;
}

GrafView* ActiveView(DocMan* doc) {
    return doc ? ObjectCast<GrafView>(doc->GetValue("ActiveView")) : nullptr;
}

}  // namespace text_tool_detail

void SetTextWindowOpener(TextWindowOpener opener) {
    text_tool_detail::TheState().opener = opener;
}

TextTool::~TextTool() {
    for (MCursor*& cursor : cursors_)
        ReleaseObj(std::exchange(cursor, nullptr));
}

Object* TextTool::Init(int32_t classId) {
    auto& state = text_tool_detail::TheState();
    if (state.tool && state.tool.get() != this)
        return state.tool.get();
    Object* self = Tool::Init(classId);
    for (int32_t i = 0; i < 8; ++i) {
        MCursor* cursor = LoadToolCursorQuietly(text_tool_detail::kCursorNames[i]);
        RetainObj(cursor);
        ReleaseObj(std::exchange(cursors_[i], cursor));
    }
    SetDefaultCursor(cursors_[0]);
    return self;
}

Element* TextTool::GetCreatedBlock() const {
    return created_ && IsValidObject(created_) ? created_ : nullptr;
}

void TextTool::SetCursorForOctant(int32_t octant) {
    if (octant >= 0 && octant < 8 && cursors_[octant])
        SetDefaultCursor(cursors_[octant]);
}

TextTool* GetTextTool() {
    auto& state = text_tool_detail::TheState();
    if (!state.tool) {
        OPtr<TextTool> tool(NewToolObject<TextTool>());
        tool->Init(classid::kTextTool);
        state.tool = tool;
    }
    return state.tool.get();
}

void SetTextToolCursor(int32_t octant) {
    GetTextTool()->SetCursorForOctant(octant);
}

Element* TextTool::FindTextAt(DocMan* doc, FixedPoint point, int32_t modifiers) {
    if (!doc)
        return nullptr;
    Element* found = doc->FindNearPoint(point.x, point.y, (modifiers & 0x2) != 0);
    if (!found && (modifiers & 0x2))
        found = doc->FindNearPoint(point.x, point.y, false);
    if (!found) {
        // A press on the block's frame away from its glyphs.
        for (Element* e = doc->PickAt(2, point.x, point.y, false, false, false); e;
             e = ObjectCast<Element>(e->GetParent()))
            if (e->IsKindOf(classid::kTextFormatter)) {
                found = e;
                break;
            }
    }
    if (!found || !found->IsKindOf(classid::kTextFormatter) || !text_tool_detail::TextOf(found))
        return nullptr;
    if (GetPrefBool("SuperLocked") && found->IsLocked())
        return nullptr;
    if (!doc->OwnsElement(found))
        return nullptr;
    return found;
}

void TextTool::BindEditing(bool bind, GrafView* view) {
    if (!bind) {
        manager_ = OPtr<OnscreenTextMgr>();
        presenter_ = OPtr<TextPresenter>();
        ruler_ = OPtr<RulerPresenter>();
        return;
    }
    if (!view)
        view = text_tool_detail::ActiveView(document_);
    if (!view)
        throw ExceptionRec(0);
    OnscreenTextMgr* manager = EnsureTextManager(view);
    manager_ = manager;
    presenter_ = manager ? manager->GetPresenter() : nullptr;
    ruler_ = manager ? manager->GetRuler() : nullptr;
}

void TextTool::RangeAt(int32_t d, int32_t* start, int32_t* length) const {
    *start = d;
    *length = 0;
    TString* text = presenter_ ? presenter_->GetText() : nullptr;
    if (d < 0 || !text) {
        *start = *length = -1;
        return;
    }
    if (clickCount_ == 2) {
        int32_t s = d, n = 0;
        if (text->WordAt(d, &s, &n, nullptr)) {
            *start = s;
            *length = n;
        }
    } else if (clickCount_ >= 3) {
        TString::ParagraphInfo info;
        if (text->GetParagraphInfo(-1, d, &info)) {
            *start = info.start;
            // The paragraph with its end, but never past the text's end.
            *length = std::min(info.length, text->PositionCount() - 1 - info.start);
        }
    }
}

Tool* TextTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    using namespace text_tool_detail;
    const int32_t m = GetTrackModifiers();
    created_ = nullptr;
    Element* e = FindTextAt(doc, FixedPoint{x, y}, m);
    FixedPoint p{x, y};
    if (!e) {
        ReleaseObj(ExchangeHoverCursor(nullptr));
        if (doc)
            doc->SnapPoint(&p, view ? view->GetPixelSize() : kFixedOne, kSnapShapeTools);
    }
    Tool::TrackBegin(p.x, p.y, doc, clickInfo, view);
    document_ = doc;
    view_ = view;
    TString* t = TextOf(e);
    int32_t s = 0, n = 0;
    const bool had = t && t->GetSelection(&s, &n);
    if (t && !had && EditsInWindow(m) && TheState().opener) {
        t->SetSelection(std::max(0, static_cast<TextFormatter*>(e)->PointToCharAt(x, y, false, false)), 0);
        TheState().opener(doc, e);
        return nullptr;
    }
    if (t) {
        // Text of a block other than the selected ones: the block becomes
        // the document's selection, so that the view's text manager (which
        // follows the selection) edits it and lets the old story go.
        List* selection = doc ? doc->GetSelection() : nullptr;
        bool shown = false;
        for (int32_t i = 0; selection && i < selection->Count() && !shown; ++i)
            shown = TextOf(ObjectCast<Element>(selection->At(i))) == t;
        if (doc && !shown)
            doc->SetSelectionElement(e, true);
        BindEditing(true, view);
    }
    caretOnly_ = !had;
    creating_ = t == nullptr;
    clickCount_ = std::max<int16_t>(1, ClickCount(clickInfo));
    if (e && manager_) {
        manager_->BeginEditing(e);
        if (presenter_)
            presenter_->AttachText(static_cast<TextFormatter*>(e));
    }
    if (t && presenter_) {
        if (IsRightToLeftEdition())
            t->ResetBidiRun();
        const int32_t d = presenter_->PointToChar(x, y, 0);
        if (!had) {
            s = d;
            n = 0;
        }
        int32_t rs = 0, rn = 0;
        RangeAt(d, &rs, &rn);
        presenter_->SetAnchor(rs, rs + rn);
        if ((m & kPresenterShift) && had) {
            if (d < s + (n >> 1))
                presenter_->SetAnchor(std::max(s + n, rs + rn), std::max(s + n, rs + rn));
            else
                presenter_->SetAnchor(std::min(rs, s), std::min(rs, s));
        }
        presenter_->UnionWithAnchor(&rs, &rn);
        if (rs >= 0)
            t->SetSelection(rs, rn);
        previousStart_ = s;
        previousLength_ = n;
        rangeStart_ = rs;
        rangeLength_ = rn;
        // The view shows the selection the text had at the press.
        shownStart_ = had ? s : 0;
        shownLength_ = had ? n : 0;
        if (manager_)
            manager_->SelectionChanged(doc ? ObjectCast<MList>(doc->GetSelection()) : nullptr);
    } else {
        previousStart_ = previousLength_ = rangeStart_ = rangeLength_ = 0;
        if (doc)
            doc->UpdateSelection(true);
    }
    return this;
}

int32_t TextTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    if (creating_) {
        ReleaseObj(ExchangeHoverCursor(nullptr));
        FixedPoint p{x, y};
        if (doc)
            doc->SnapPoint(&p, pixelSize_, kSnapShapeTools);
        return Tool::TrackMove(p.x, p.y, doc);
    }
    const int32_t result = Tool::TrackMove(x, y, doc);
    if (!presenter_)
        return result;
    // A point off the glyphs (past a line's end, below or above the text)
    // tracks to the nearest character rather than keeping the caret.
    int32_t c = presenter_->DragPointToChar(x, y);
    if (IsRightToLeftEdition() && c < 0)
        c = 0;
    int32_t rs = rangeStart_, rn = 0;
    if (c != -2) {
        RangeAt(c, &rs, &rn);
        if (rs < 0) {
            rs = rangeStart_;
            rn = 0;
        }
        presenter_->UnionWithAnchor(&rs, &rn);
    }
    previousStart_ = rangeStart_;
    previousLength_ = rangeLength_;
    rangeStart_ = rs;
    rangeLength_ = rn;
    if (TString* t = presenter_->GetText(); t && rs >= 0)
        t->SetSelection(rs, std::max(rn, 0));
    return result;
}

FixedRect TextTool::DraggedRect() const {
    FixedRect box{};
    ConstrainDragRect(start_, start_, current_, (modifiers_ & kToolModConstrain) != 0, false, false,
                      (modifiers_ & kToolModFromCentre) != 0, &box, nullptr);
    return FixedRect{std::min(box.x0, box.x1), std::min(box.y0, box.y1), std::max(box.x0, box.x1),
                     std::max(box.y0, box.y1)};
}

int32_t TextTool::FeedbackFlags(DrawEnvZero* env) {
    const int32_t base = Tool::FeedbackFlags(env);
    if (!creating_ && presenter_ && env && env->IsActive())
        return base | kFeedbackKeepsSelection;
    return base;
}

void TextTool::UpdateHighlight(int32_t ns, int32_t nn) {
    if (!presenter_)
        return;
    int32_t os = shownStart_, on = shownLength_;
    if (os == ns && on == nn)
        return;
    const bool overlap = on > 0 && nn > 0 && os < ns + nn && ns < os + on;
    if (overlap && !presenter_->IsTransformed() && (os == ns || os + on == ns + nn)) {
        if (os == ns) {
            // Same start: only the difference at the end.
            const int32_t a = std::min(os + on, ns + nn), b = std::max(os + on, ns + nn);
            presenter_->InvertRange(a, b - a);
        } else {
            // Same end: only the difference at the start.
            const int32_t a = std::min(os, ns), b = std::max(os, ns);
            presenter_->InvertRange(a, b - a);
        }
    } else {
        presenter_->InvertRange(os, on);
        presenter_->InvertRange(ns, nn);
    }
    shownStart_ = ns;
    shownLength_ = nn;
    invertedHighlight_ = true;
    // The caret is taken over by the highlight while it is a range.
    if (nn > 0)
        presenter_->SetCaretHidden(true);
}

void TextTool::DrawRangeFeedback(GrafView* view, int32_t os, int32_t on, int32_t ns, int32_t nn) {
    if (!presenter_ || !view)
        return;
    if (GrafViewAideLink* link = view->GetAideLink(); link && link->IsBuffered()) {
        // A buffered view keeps the edited text in its selection layer: the
        // selection pass puts the layer back from the artwork where it drew
        // last, draws the text again with the range the drag reached
        // highlighted and shows the layer at once, while the mouse is down.
        if (os != ns || on != nn)
            view->DrawSelection(false);
        shownStart_ = ns;
        shownLength_ = nn;
        return;
    }
    OPtr<RectList> changed(NewRectList());
    OPtr<RectList> kept(NewRectList());
    presenter_->SplitRangeRects(changed.get(), kept.get(), os, on, ns, nn);
    if (changed->GetCount() == 0 && kept->GetCount() == 0)
        return;
    // Both lists' rectangles are marked for redraw: the view draws them
    // again (the artwork, then the selection layer with the edited text and
    // the new range highlighted) when it next paints, outside this pass.
    std::vector<FixedRect> areas;
    for (RectList* list : {changed.get(), kept.get()})
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            FixedRect r{};
            if (list->Get(i, &r))
                areas.push_back(r);
        }
    if (!areas.empty())
        view->InvalidateDocRects(areas.data(), static_cast<int32_t>(areas.size()), false);
    shownStart_ = ns;
    shownLength_ = nn;
}

void TextTool::DrawFeedback(GrafView* view, DrawEnvZero* env) {
    if (state_ == kEnded)
        return;
    if (creating_) {
        if (env && (current_.x != start_.x || current_.y != start_.y))
            env->FrameRect(DraggedRect(), 0, true);
    } else if (document_) {
        // A highlight inverted straight into the window keeps the block's
        // marks on: inverting commutes with the inverted marks, so the
        // picture stays the one a full redraw of the selection gives.
        const bool inverting = presenter_ && env && env->IsActive() && view &&
                               !(view->GetAideLink() && view->GetAideLink()->IsBuffered());
        if (!inverting)
            document_->SetValue("UndrawSelection", nullptr);
        if (presenter_ && presenter_->GetText() && rangeStart_ >= 0) {
            int32_t ns = rangeStart_, nn = rangeLength_;
            if (nn < 0) {
                ns += nn;
                nn = -nn;
            }
            const bool moved = ns != shownStart_ || nn != shownLength_;
            if (env && env->IsActive())
                UpdateHighlight(ns, nn);
            else if (moved)
                DrawRangeFeedback(view, shownStart_, shownLength_, ns, nn);
            // A range being dragged: the ruler shows the paragraphs it
            // covers (unless the press only placed a caret).
            if (moved && !caretOnly_ && ruler_)
                ruler_->Refresh();
        }
    }
    // The caret does not blink while the mouse drags.
    if (view)
        view->SetIdleTimer(30000);
}

void TextTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    if (!display || !creating_ || mode == kHovering)
        return;
    display->ShowRect(current_.x, current_.y, std::abs(current_.x - start_.x), std::abs(current_.y - start_.y));
}

void TextTool::CreateBlock(DocMan* doc, GrafView* view, bool inWindow) {
    using namespace text_tool_detail;
    if (!inWindow)
        BindEditing(true, view);
    const FixedRect dragged = DraggedRect();
    Fixed w = dragged.x1 - dragged.x0;
    Fixed h = dragged.y1 - dragged.y0;
    const Fixed pick = PickTolerance();
    // A click moves less than four pick distances on both axes.
    const bool click = std::abs(current_.x - start_.x) < 4 * pick && std::abs(current_.y - start_.y) < 4 * pick;
    const bool autoExpand = click && GetPrefBool("AutoExpandDefaultContainers");
    if (w < 16 * pick)
        w = kClickWidth;
    if (h < 8 * pick)
        h = kClickHeight;
    if (autoExpand)
        w = kAutoExpandWidth;
    OPtr<VDict> defaults(NewTagSet());
    auto* dflts = ObjectCast<VDict>(doc->GetValue("TextAttrsDflts"));
    // Defaults without a font (a document that never chose one): the
    // document's text defaults for the program's default font.
    if (!GetTagObject(dflts, tag::kFont)) {
        OPtr<KVXFont> font(NewKVXFont(GetDefaultFontName(), 0, 12 * kFixedOne));
        OPtr<VDict> base(GetTextDefaultTags(font.get(), doc->AccessBlock()));
        if (base)
            ::iw::MergeTags(defaults.get(), base.get());
        if (!GetTagObject(defaults.get(), tag::kFont))
            PutTagObject(defaults.get(), tag::kFont, font.get());
    }
    if (dflts)
        ::iw::MergeTags(defaults.get(), dflts);
    if (!GetTagObject(defaults.get(), tag::kFont) && GetTagObject(dflts, tag::kFont) == nullptr) {
        OPtr<KVXFont> font(NewKVXFont(GetDefaultFontName(), 0, 12 * kFixedOne));
        PutTagObject(defaults.get(), tag::kFont, font.get());
    }
    // The default size: that of the font the new text is made with (the
    // defaults' own, or the program's default font when they name none), 24
    // points without one. A growing block hangs its first baseline at the
    // click from it, so that a later click on the same spot finds the text.
    Fixed z = FontSizeOf(defaults.get());
    if (z <= 0 || !GetTagObject(defaults.get(), tag::kFont))
        z = 24 * kFixedOne;
    // The block hangs from the press point: its top left corner is there.
    const Fixed left = dragged.x0;
    const Fixed top = click ? start_.y : dragged.y1;
    SetStopAtEmptyLine(false);
    OPtr<Element> column;
    try {
        OPtr<TString> text(NewTStringFromWide(defaults.get(), nullptr, 0));
        if (!inWindow)
            text->SetSelection(0, 0);
        column = NewTextColumn(ObjectCast<Element>(doc->GetDefaultContainer()), text.get(),
                               FixedRect{left, top - h, left + w, top});
        if (autoExpand) {
            PutTagInt(column.get(), tag::kAutoExpand, kAutoExpandBoth);
            PutTagFixed(column.get(), tag::kOriginY, start_.y + FixedMul(z, kBaselineShare));
        }
        auto* block = static_cast<TextFormatter*>(column.get());
        block->Recompose(-1, 0);
        if (Block* docBlock = doc->AccessBlock())
            if (PropLst* attrs = docBlock->GetPropLst())
                column->SetAttrList(static_cast<PropLst*>(attrs->Clone()));
        SetStopAtEmptyLine(true);
    } catch (...) {
        SetStopAtEmptyLine(true);
        StopBusyIndicator();
        throw;
    }
    RunElementCommand(CommandName(kNewBlockName), doc, column.get());
    created_ = column.get();
    if (inWindow) {
        if (TheState().opener)
            TheState().opener(doc, column.get());
        return;
    }
    if (manager_) {
        manager_->BeginEditing(column.get());
        presenter_ = manager_->GetPresenter();
        if (presenter_)
            presenter_->AttachText(static_cast<TextFormatter*>(column.get()));
        manager_->SelectionChanged(ObjectCast<MList>(doc->GetSelection()));
        if (ruler_)
            ruler_->Update(column.get());
    }
    rangeStart_ = 0;
    rangeLength_ = 0;
}

void TextTool::TrackEnd(DocMan* doc, GrafView* view) {
    using namespace text_tool_detail;
    OPtr<TextTool> hold(this);
    FlagNonTextAction();
    Tool::TrackEnd(doc, view);
    if (!doc)
        doc = document_;
    const bool inWindow = creating_ && EditsInWindow(modifiers_) && TheState().opener;
    if (creating_ && doc)
        CreateBlock(doc, view ? view : view_, inWindow);
    if (inWindow) {
        StopBusyIndicator();
        BindEditing(false, nullptr);
        document_ = nullptr;
        return;
    }
    int32_t s = rangeStart_, n = rangeLength_;
    if (n < 0) {
        s += n;
        n = -n;
    }
    // The highlight the drag inverted leaves with the track: the edited
    // text's area is drawn afresh, with the range as the text now holds it.
    if (invertedHighlight_ && manager_ && (view ? view : view_)) {
        FixedRect area = manager_->GetEditBounds();
        for (int32_t i = 0; presenter_ && presenter_->GetBlocks() && i < presenter_->GetBlocks()->Count(); ++i)
            if (auto* block = ObjectCast<Element>(presenter_->GetBlocks()->At(i))) {
                FixedRect box{};
                block->GetBBox(0, &box);
                area = area.x1 <= area.x0 ? box
                                          : FixedRect{std::min(area.x0, box.x0), std::min(area.y0, box.y0),
                                                      std::max(area.x1, box.x1), std::max(area.y1, box.y1)};
            }
        const Fixed margin = 8 * PickTolerance();
        area = FixedRect{area.x0 - margin, area.y0 - margin, area.x1 + margin, area.y1 + margin};
        (view ? view : view_)->InvalidateDocRects(&area, 1, false);
    }
    invertedHighlight_ = false;
    if (presenter_ && presenter_->GetText() && s >= 0) {
        presenter_->SelectRange(s, n);
        presenter_->SetAnchor(s, s + n);
        presenter_->PublishTextAttrs(doc);
    }
    BindEditing(false, nullptr);
    document_ = nullptr;
    StopBusyIndicator();
    SetValue(MNameIntern("OverrideStickyText"), MStringFromBool(false));
}

static Tool* TextToolGetter() {
    return GetTextTool();
}

IW_REGISTER_TOOL_GETTER(classid::kTextTool, TextToolGetter);

}  // namespace iw
