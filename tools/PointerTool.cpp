#include "tools/PointerTool.h"
#include "tools/CanvasMenu.h"

#include "tools/DragGuideTool.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <utility>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Command/EnvelopeCmd.h"
#include "Core/Db/Element.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/View/ContextMenus.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "text/composition/TextFormatter.h"
#include "text/TextHandleParts.h"
#include "tools/PageTool.h"
#include "tools/TextLinkTools.h"
#include "tools/ToolInstances.h"
#include "tools/ToolOptionDialogs.h"
#include "platform/app.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(PointerTool);
IW_REGISTER_CLASS(SelectTool);

namespace pointertool_detail {

PrefDefault gEnableHandles("EnableTransformHandles", "Yes");
PrefDefault gSuperLocked("SuperLocked", "Yes");
PrefDefault gTextEditorDialog("TextEditorDialog", "No");

struct PointerToolState : RuntimeState {
    OPtr<SelectTool> select;
    // The plain pointer tool of the last Alt double click on an image, kept
    // until the next one so that the view's track can hold it.
    OPtr<Tool> plainPointer;
};

PointerToolState& TheState() {
    return Runtime::Get().State<PointerToolState>();
}

// A preference that is "Yes" when it was never set.
bool PrefOnByDefault(std::string_view name) {
    return !GetPrefValue(name) || GetPrefBool(name);
}

bool IsMasterInstance(const Element* e) {
    return e && e->IsKindOf(classid::kMasterPageLayerInstance);
}

// The text block a hit stands for: the hit itself, or the first member of
// a hit clip group, when it is an editable text block.
Element* TextBlockOf(Element* hit) {
    if (!hit)
        return nullptr;
    if (hit->IsKindOf(classid::kTextFormatter))
        return hit;
    if (hit->IsKindOf(classid::kClipGroup) && hit->GetCount() > 0)
        if (Element* first = hit->GetElem(0); first && first->IsKindOf(classid::kTextFormatter))
            return first;
    return nullptr;
}

// The selection snapshot as published: rebuilt from the order list, the
// summary marked for recomputing, the change announced.
void CommitSelection(DocMan* doc) {
    doc->SnapshotSelection(true, true);
    doc->MarkSelectionStale(true);
    doc->NotifyChanges(false);
}

// A copy of the document's selection list (the drag set of a move).
OPtr<Object> SelectionCopy(DocMan* doc) {
    OPtr<MList> copy(NewMList(classid::kElement));
    if (List* selection = doc->GetSelection())
        for (int32_t i = 0; i < selection->Count(); ++i)
            copy->Append(selection->At(i));
    return OPtr<Object>(copy.get());
}

// Alt alone of Shift, Alt and Ctrl in the raw key word.
bool AltAloneDown() {
    MApp* app = GetCurrentAide();
    const uint16_t keys = app ? app->GetKeyState() : 0;
    return (keys & (kModShift | kModAlt | kModCtrl)) == kModAlt;
}

// Whether the drag set is one placed image (alone or in a list).
bool SingleImage(Object* set) {
    Element* single = ObjectCast<Element>(set);
    if (auto* list = ObjectCast<MList>(set))
        single = list->Count() == 1 ? ObjectCast<Element>(list->At(0)) : nullptr;
    return single && single->IsKindOf(classid::kImageImport);
}

// Whether the point lies within the tolerance of (px, py) on both axes.
bool Near(Fixed x, Fixed y, Fixed px, Fixed py, Fixed tolerance) {
    return std::abs(int64_t(x) - px) <= tolerance && std::abs(int64_t(y) - py) <= tolerance;
}

}  // namespace pointertool_detail

// --- PointerTool

PointerTool::PointerTool(const PointerTool& other)
    : Tool(other),
      dragSet_(other.dragSet_),
      guidePage_(other.guidePage_),
      textBlock_(other.textBlock_),
      handlePoint_(other.handlePoint_),
      dragKind_(other.dragKind_),
      partCode_(other.partCode_),
      guideIndex_(other.guideIndex_),
      clickInfo_(other.clickInfo_),
      horizontalGuide_(other.horizontalGuide_),
      handleFlag_(other.handleFlag_),
      contact_(other.contact_) {}

PointerTool::~PointerTool() = default;

void PointerTool::CopyState(const Tool* source) {
    Tool::CopyState(source);
    const auto* from = source ? ObjectCast<PointerTool>(const_cast<Tool*>(source)) : nullptr;
    if (!from || from == this)
        return;
    dragSet_ = from->dragSet_;
    guidePage_ = from->guidePage_;
    textBlock_ = from->textBlock_;
    handlePoint_ = from->handlePoint_;
    dragKind_ = from->dragKind_;
    partCode_ = from->partCode_;
    guideIndex_ = from->guideIndex_;
    clickInfo_ = from->clickInfo_;
    horizontalGuide_ = from->horizontalGuide_;
    handleFlag_ = from->handleFlag_;
    contact_ = from->contact_;
}

void PointerTool::TrackCleanup() {
    dragSet_ = nullptr;
    guidePage_ = nullptr;
    textBlock_ = nullptr;
}

void PointerTool::ShowOptions() {
    RunPointerOptions(this);
}

bool PointerTool::TryTransformHandles(DocMan* doc, Fixed x, Fixed y, int32_t modifiers) {
    using namespace pointertool_detail;
    if (ClickCount(clickInfo_) <= 1 || IsKindOf(classid::kPageTool) || IsKindOf(classid::kCropTool) ||
        doc->GetHandlesMode() || (modifiers & (kToolModFromCentre | kPointerThrough)) ||
        !PrefOnByDefault("EnableTransformHandles"))
        return false;
    Element* hit = doc->PickAt(2, x, y, false, true, false);
    if (!hit)
        return false;
    const Fixed tolerance = PickTolerance();
    if (hit->IsKindOf(classid::kTFOnPath) || hit->IsKindOf(classid::kTextInPath)) {
        // Text on a path enters the mode only from its text; the text's own
        // path is not reachable here yet, so a click on it stays a click.
        return false;
    }
    if (hit->IsKindOf(classid::kTextFormatter)) {
        // Only the frame's edges away from their middles.
        FixedRect box{};
        hit->GetBBox(0, &box);
        const Fixed midX = box.x0 + (box.x1 - box.x0) / 2, midY = box.y0 + (box.y1 - box.y0) / 2;
        const struct {
            bool onSide;
            Fixed midX, midY;
        } sides[] = {
            {std::abs(int64_t(x) - box.x0) <= tolerance && y >= box.y0 - tolerance && y <= box.y1 + tolerance,
             box.x0, midY},
            {std::abs(int64_t(x) - box.x1) <= tolerance && y >= box.y0 - tolerance && y <= box.y1 + tolerance,
             box.x1, midY},
            {std::abs(int64_t(y) - box.y0) <= tolerance && x >= box.x0 - tolerance && x <= box.x1 + tolerance,
             midX, box.y0},
            {std::abs(int64_t(y) - box.y1) <= tolerance && x >= box.x0 - tolerance && x <= box.x1 + tolerance,
             midX, box.y1},
        };
        bool enters = false;
        for (const auto& side : sides)
            if (side.onSide && !Near(x, y, side.midX, side.midY, tolerance))
                enters = true;
        if (!enters)
            return false;
    }
    if (hit->IsKindOf(classid::kClipGroup)) {
        FixedRect box{};
        hit->GetBBox(0, &box);
        if (Near(x, y, box.x0 + (box.x1 - box.x0) / 2, box.y0 + (box.y1 - box.y0) / 2, tolerance))
            return false;
    }
    EnterTransformHandles(doc);
    return true;
}

void PointerTool::SelectAtPoint(DocMan* doc, Fixed x, Fixed y, int32_t modifiers) {
    using namespace pointertool_detail;
    int32_t m = modifiers;
    if (IsSubselect())
        m |= kAllAltBits;
    const bool shift = (m & kPointerExtend) != 0;
    const bool inside = (m & kPointerInsideGroups) != 0;
    dragSet_ = nullptr;
    dragKind_ = kDragMarquee;
    partCode_ = 0;
    handleFlag_ = false;
    OrderList* order = doc ? doc->GetOrderList() : nullptr;
    if (!order)
        return;
    const Fixed tolerance = PickTolerance();

    // Ctrl with the right button: the element under the pointer, through
    // the selection.
    if (m & kPointerThrough) {
        Element* hit = doc->PickAt(2, x, y, true, false, inside);
        if (hit && !IsMasterInstance(hit)) {
            if (!shift) {
                doc->SetValue("UndrawSelection", nullptr);
                order->SelectAll(false);
            }
            order->SetSelected(hit, true);
            CommitSelection(doc);
            dragSet_ = SelectionCopy(doc);
            dragKind_ = kDragMove;
            partCode_ = kPartWholeSelection;
            doc->SetValue("RedrawSelection", nullptr);
            return;
        }
        if (!shift) {
            doc->SetValue("UndrawSelection", nullptr);
            order->SelectAll(false);
        }
    } else {
        // The link marker of a selected text block, or a handle of a
        // selected text on a path: the drag goes to the text tools.
        if (List* selection = doc->GetSelection())
            for (int32_t i = selection->Count() - 1; i >= 0; --i) {
                auto* e = ObjectCast<Element>(selection->At(i));
                const int32_t code = TextMarkerPartAt(TextBlockOf(e), x, y, tolerance, pixelSize_);
                if (code == 0 || e->IsLocked())
                    continue;
                dragSet_ = OPtr<Object>(e);
                dragKind_ = static_cast<int16_t>(-code);
                partCode_ = code;
                handleFlag_ = true;
                handlePoint_ = start_;
                return;
            }
        // A part (handle or point) of a selected element, top element first.
        SelectionRequest part;
        part.kind = shift ? 4 : 2;
        part.rect = FixedRect{x, y, x, y};
        part.tolerance = tolerance;
        part.flags = m;
        part.selectedOnly = true;
        const int32_t code = doc->SelectInRect(part);
        if (code != 0 && part.element) {
            Element* e = part.element;
            if (e->IsKindOf(classid::kPath) || e->IsKindOf(classid::kClipGroup) || e->IsKindOf(classid::kTextInPath))
                doc->SetValue("DrawChgSelection", nullptr);
            handlePoint_ = start_;
            bool found = false;
            FixedPoint own{};
            if (e->GetPartLocation(code, &found, &own) && found) {
                FixedMatrix toPage = kIdentityMatrix;
                e->GetMatrix(&toPage, nullptr, true);
                handlePoint_ = MtxTransformPoint(toPage, own.x, own.y);
            }
            dragKind_ = code <= -3 && code >= -6 ? int16_t(-code) : int16_t(kDragMove);
            if (code < 0 || ((code & 0x100000) && !(code & 0x200000))) {
                dragSet_ = OPtr<Object>(e);
                partCode_ = code;
            } else {
                dragSet_ = SelectionCopy(doc);
                partCode_ = (code & 0x200000) ? code : kPartWholeSelection;
            }
            handleFlag_ = true;
            return;
        }
        // A click on a selected element moves the selection (Shift takes it
        // out instead).
        if (!(m & kPointerInsideGroups) || shift) {
            Element* hit = doc->PickAt(2, x, y, false, true, false);
            if (hit && !IsMasterInstance(hit)) {
                if (shift) {
                    // The marks of an unbuffered view invert: they go while
                    // the selection they show is still the same; the release
                    // draws the new ones.
                    doc->SetValue("UndrawSelection", nullptr);
                    order->SetSelected(hit, !order->IsSelected(hit));
                    CommitSelection(doc);
                } else {
                    dragSet_ = SelectionCopy(doc);
                    dragKind_ = kDragMove;
                    partCode_ = kPartWholeSelection;
                    textBlock_ = TextBlockOf(hit);
                }
                // The highlights of the parts go, except the point selection
                // of another path that shows only some of its points.
                if (List* selection = doc->GetSelection())
                    for (int32_t i = 0; i < selection->Count(); ++i) {
                        auto* path = ObjectCast<Path>(selection->At(i));
                        if (!path)
                            continue;
                        if (path != hit && path->CountSelectedPoints() > 0 && !path->IsWholeSelected()) {
                            handleFlag_ = true;
                            continue;
                        }
                        path->SelectAllPoints(false);
                    }
                doc->SetValue("DrawChgSelection", nullptr);
                return;
            }
        }
        // A guide.
        if (Element* hit = doc->PickAt(2, x, y, false, false, true); hit && hit->IsGuide()) {
            dragSet_ = OPtr<Object>(hit);
            dragKind_ = kDragGuide;
            partCode_ = kPartWholeSelection;
            Object* page = nullptr;
            if (GrabbedGuideFields(hit, &page, &guideIndex_, &horizontalGuide_))
                guidePage_ = page;
            return;
        }
        if (!shift) {
            doc->SetValue("UndrawSelection", nullptr);
            if (List* selection = doc->GetSelection())
                for (int32_t i = 0; i < selection->Count(); ++i)
                    if (auto* path = ObjectCast<Path>(selection->At(i)))
                        path->SelectAllPoints(false);
            order->SelectAll(false);
        }
    }
    // Any element under the pointer.
    Element* hit = doc->PickAt(2, x, y, false, false, inside);
    if (hit && !IsMasterInstance(hit) && !hit->IsGuide()) {
        if (shift)
            doc->SetValue("UndrawSelection", nullptr);
        order->SetSelected(hit, true);
        CommitSelection(doc);
        dragSet_ = SelectionCopy(doc);
        dragKind_ = kDragMove;
        partCode_ = kPartWholeSelection;
        doc->SetValue(shift ? "DrawChgSelection" : "RedrawSelection", nullptr);
        textBlock_ = TextBlockOf(hit);
        return;
    }
    CommitSelection(doc);
}

Tool* PointerTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    using namespace pointertool_detail;
    ReleaseObj(ExchangeHoverCursor(nullptr));
    contact_ = ReadContactSensitive();
    FixedPoint p{x, y};
    if (doc)
        doc->SnapPoint(&p, view ? view->GetPixelSize() : kFixedOne, kSnapPointerTools);
    Tool::TrackBegin(p.x, p.y, doc, clickInfo, view);
    if (IsKindOf(classid::kHandleTool))
        return nullptr;
    clickInfo_ = static_cast<int16_t>(clickInfo);
    handlePoint_ = start_;
    textBlock_ = nullptr;
    if (!doc)
        return this;
    if (TryTransformHandles(doc, p.x, p.y, modifiers_))
        return nullptr;
    // Shift in transform-handle mode: the handles go before the selection
    // changes and come back for the new one.
    const bool redrawHandles = (modifiers_ & kPointerExtend) && doc->GetHandlesMode();
    if (redrawHandles)
        doc->SetValue("UndrawSelection", nullptr);
    SelectAtPoint(doc, p.x, p.y, modifiers_);
    if (redrawHandles)
        doc->SetValue("RedrawSelection", nullptr);
    // The tool that tracks the rest of the drag: the select tool's marquee
    // from empty space, the drag tool for a move or a handle (a crop tool
    // keeps its own drags). The guide drag goes to the guide drag tool; text link and text-block handle
    // drags stay with the select tool until their tools exist.
    Tool* drag = GetSelectToolInstance();
    // A grabbed guide goes to the guide drag tool.
    if (dragKind_ == kDragGuide)
        drag = GetDragNewGuideTool();
    // The link marker goes to the link tool, the handles of text on a path
    // to the path-text tool in the handle's mode.
    if (dragKind_ == kDragTextLink) {
        drag = GetLinkTextTool();
    } else if (dragKind_ >= kDragTextStart && dragKind_ <= kDragTextRange) {
        ChooChooTextTool* pathText = GetPathTextTool();
        pathText->SetMode(static_cast<int16_t>(-dragKind_));
        drag = pathText;
    }
    if (dragKind_ == kDragMove) {
        if (IsKindOf(classid::kCropTool)) {
            drag = this;
        } else if (ClickCount(clickInfo_) > 1 && AltAloneDown() && SingleImage(dragSet_.get())) {
            // An Alt double click on a placed image: a plain pointer tool
            // ends the track, whose release opens the image's editor.
            OPtr<Tool> plain(NewToolObject<PointerTool>());
            plain->Init(classid::kPointerTool);
            TheState().plainPointer = plain;
            drag = plain.get();
        } else if (Tool* mover = GetToolOfClass(classid::kDragPartTool)) {
            drag = mover;
        }
    }
    // Locked elements do not move.
    if (auto* list = ObjectCast<MList>(dragSet_.get())) {
        OPtr<MList> kept(NewMList(classid::kElement));
        for (int32_t i = 0; i < list->Count(); ++i)
            if (auto* e = ObjectCast<Element>(list->At(i)); e && !e->IsLocked())
                kept->Append(e);
        dragSet_ = OPtr<Object>(kept.get());
    }
    if (textBlock_ && ClickCount(clickInfo_) > 1 && !(textBlock_->IsLocked() && PrefOnByDefault("SuperLocked"))) {
        OPtr<Element> block(textBlock_);
        EditTextAtPoint(block.get(), doc, view, modifiers_, p.x, p.y);
        return nullptr;
    }
    if (drag != this) {
        drag->CopyState(this);
        TrackCleanup();
        drag->TakeOverTrack(p.x, p.y, doc, clickInfo, view);
    }
    return drag;
}

void PointerTool::EditTextAtPoint(Element* block, DocMan* doc, GrafView* view, int32_t modifiers, Fixed, Fixed) {
    using namespace pointertool_detail;
    auto* formatter = ObjectCast<TextFormatter>(block);
    if (!formatter || !formatter->GetText())
        return;
    bool window = GetPrefBool("TextEditorDialog");
    if ((modifiers & kToolModFromCentre) || IsSubselect())
        window = !window;
    if (window) {
        ShowAppPanel(kTextEditorPanel, true, true, true);
        return;
    }
    List* selection = doc->GetSelection();
    if (!view || !selection || selection->Count() != 1)
        return;
    OnscreenTextMgr* editor = EnsureTextManager(view);
    if (!editor)
        return;
    // The view's text manager is the text-editing object; it follows the
    // document's "Selection" list itself, and a value that is not a list
    // would end the editing it just began, so "Selection" stays the list.
    editor->BeginEditing(block);
    SetSelectedTool(GetToolForCommand(kTextToolCommand));
}

void PointerTool::TrackEnd(DocMan* doc, GrafView* view) {
    Tool::TrackEnd(doc, view);
    if (!doc || ClickCount(clickInfo_) <= 1)
        return;
    // A double click on a single element: an Alt double click opens a
    // placed image in its editor, a double click on an envelope edits the
    // enveloped text under the press.
    Element* single = ObjectCast<Element>(dragSet_.get());
    if (auto* list = ObjectCast<MList>(dragSet_.get()))
        single = list->Count() == 1 ? ObjectCast<Element>(list->At(0)) : nullptr;
    if (!single)
        return;
    MApp* app = GetCurrentAide();
    const uint16_t keys = app ? app->GetKeyState() : 0;
    const bool altAlone = (keys & (kModShift | kModAlt | kModCtrl)) == kModAlt;
    if (altAlone && single->IsKindOf(classid::kImageImport)) {
        if (view)
            view->LaunchAndEdit();
        return;
    }
    if (auto* envelope = ObjectCast<Envelope>(single)) {
        const Fixed pixel = view ? view->GetPixelSize() : kFixedOne;
        const int64_t pick = int64_t{GetPrefValue("PickDistance") ? GetPrefInteger("PickDistance") : 3} * pixel;
        EditEnvelopedText(envelope, start_.x, start_.y, static_cast<Fixed>(std::min<int64_t>(pick, INT32_MAX)));
    }
}

// --- SelectTool

Object* SelectTool::Init(int32_t classId) {
    pointertool_detail::PointerToolState& state = pointertool_detail::TheState();
    if (classId == classid::kSelectTool && state.select && state.select.get() != this)
        return state.select.get();
    Object* self = PointerTool::Init(classId);
    const plat::CursorId shown = plat::cursor();
    OPtr<MCursor> arrow(LoadMCursor(classid::kMCursor, "arrow"));
    if (shown && plat::cursor() != shown)
        plat::setCursor(shown);
    SetDefaultCursor(arrow.get());
    return self;
}

Tool* SelectTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    Object* current = doc ? doc->GetValue("CurrentTool") : nullptr;
    if (current && current != this && current->IsKindOf(classid::kPageTool))
        if (auto* page = ObjectCast<PageTool>(current))
            page->ClearPageSelection();
    return PointerTool::TrackBegin(x, y, doc, clickInfo, view);
}

void SelectTool::TrackEnd(DocMan* doc, GrafView* view) {
    PointerTool::TrackEnd(doc, view);
    if (!doc)
        return;
    int32_t m = modifiers_;
    Object* current = doc->GetValue("CurrentTool");
    if (current && current->IsKindOf(classid::kSubSelectTool))
        m |= kAllAltBits;
    const bool shift = (m & kPointerExtend) != 0;
    if (dragKind_ == kDragMarquee && (start_.x != current_.x || start_.y != current_.y)) {
        SelectionRequest request;
        request.rect = FixedRect{std::min(start_.x, current_.x), std::min(start_.y, current_.y),
                                 std::max(start_.x, current_.x), std::max(start_.y, current_.y)};
        request.tolerance = PickTolerance();
        request.flags = m;
        doc->SetValue("UndrawSelection", nullptr);
        if (shift) {
            request.kind = contact_ ? 8 : 4;
        } else {
            if (OrderList* order = doc->GetOrderList())
                order->SelectAll(false);
            request.kind = contact_ ? 7 : 3;
        }
        doc->SelectInRect(request);
    }
    pointertool_detail::CommitSelection(doc);
    doc->SetValue("RedrawSelection", nullptr);
    doc->SetValue("ObjectPicked", nullptr);
}

void SelectTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env || dragKind_ != kDragMarquee)
        return;
    const FixedRect box{std::min(start_.x, current_.x), std::min(start_.y, current_.y),
                        std::max(start_.x, current_.x), std::max(start_.y, current_.y)};
    env->FrameRect(box, 0, false);
}

void SelectTool::Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) {
    PointerTool::Hover(x, y, doc, view, env);
    DocMan* current = GetCurrentDocMan();
    hovering_ = doc && current == doc && doc->GetHandlesMode();
    SetPointerToolHoverFlag(hovering_);
    if (hovering_)
        SetSelectedTool(GetHandleTool());
}

int32_t SelectTool::DoContextMenu() {
    // The right button is the magnifier modifier, or the canvas menu opens
    // at the pointer.
    CanvasMenu menu;
    menu.Init(this);
    return menu.Run();
}

SelectTool* GetSelectToolInstance() {
    OPtr<SelectTool>& slot = pointertool_detail::TheState().select;
    if (!slot) {
        OPtr<SelectTool> tool(NewToolObject<SelectTool>());
        tool->Init(classid::kSelectTool);
        slot = tool;
    }
    return slot.get();
}

Tool* GetHandleTool() {
    return GetToolOfClass(classid::kHandleTool);
}

static Tool* SelectToolGetter() {
    return GetSelectToolInstance();
}

IW_REGISTER_TOOL_GETTER(classid::kSelectTool, SelectToolGetter);

void EnterTransformHandles(DocMan* doc) {
    if (!doc)
        return;
    // The marks come off while they are still drawn without the handles
    // (marks are drawn by inverting), and come back with them.
    doc->SetValue("UndrawSelection", nullptr);
    // The handles transform about the centre of the selection's bounds.
    if (List* selection = doc->GetSelection(); selection && selection->Count() > 0) {
        FixedPoint centre{};
        selection->GetBoundsCenter(&centre);
        doc->AccessTransformCenter(&centre, false);
    }
    doc->SetTransformHandles(true);
    SetSelectedTool(GetHandleTool());
    doc->SetValue("RedrawSelection", nullptr);
}

}  // namespace iw
