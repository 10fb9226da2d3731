#include "Win/View/GrafView.h"
#include "Win/View/RasterElementWalker.h"
#include "Win/View/ToolSource.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/RulerPresenter.h"
#include "Win/View/TextPresenter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocViewList.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Layer.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/RasterPass.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/ViewCommands.h"
#include "platform/base.h"

namespace iw {

IW_REGISTER_CLASS(GrafView);

namespace grafview_detail {

const PrefDefault kViewingSetsActivePage("ViewingSetsActivePage", "Yes");
const PrefDefault kDrawTextEffects("DrawTextEffects", "Yes");
const PrefDefault kDrawWhileScrolling("DrawWhileScrolling", "No");
const PrefDefault kHiliteSelectedPaths("HiliteSelectedPaths", "No");
const PrefDefault kUseSmallHandles("UseSmallHandles", "Yes");
const PrefDefault kShowSolidPoints("ShowSolidPoints", "No");

struct GrafViewState : RuntimeState {
    int32_t passCount = 0;
    bool zoomingToObject = false;
};

GrafViewState& TheGrafViewState() { return Runtime::Get().State<GrafViewState>(); }

MName* Key(std::string_view name) { return MNameIntern(name); }

// Keys subscribed at initialisation (selector 1, no immediate delivery).
constexpr std::string_view kBoardKeys[] = {"DrawWhileScrolling", "HiliteSelectedPaths", "UseSmallHandles",
                                           "ShowSolidPoints", "CurrentDocMan", "DocIdle", "DocClosing",
                                           "TrackBegin", "TrackMoved", "TrackMovedSetup", "TrackEnd",
                                           "TrackEndSetup"};
// Keys subscribed once the view is activated.
constexpr std::string_view kActiveKeys[] = {"AppIdle", "ChangedFlags", "CmdBegin", "CmdEnd", "CurrentSelection",
                                            "DocMan", "DrawChgSelection", "GuideColor", "RedrawSelection",
                                            "Selection", "UndrawSelection"};

bool IsYes(Object* value) { return MStringIsYes(ObjectCast<MString>(value)); }

FixedRect Grow(const FixedRect& r, Fixed dx, Fixed dy) { return FixedRect{r.x0 - dx, r.y0 - dy, r.x1 + dx, r.y1 + dy}; }

bool IsEmpty(const FixedRect& r) { return r.x0 > r.x1 || r.y0 > r.y1; }

// The selected elements by identity (never dereferenced).
std::vector<const void*> SelectionIdentity(DocMan* doc) {
    std::vector<const void*> ids;
    if (List* selection = doc ? doc->GetSelection() : nullptr)
        for (int32_t i = 0; i < selection->Count(); ++i)
            ids.push_back(selection->At(i));
    return ids;
}

FixedRect Union(const FixedRect& a, const FixedRect& b) {
    if (IsEmpty(a))
        return b;
    return FixedRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

FixedPoint Centre(const FixedRect& r) {
    return FixedPoint{static_cast<Fixed>((int64_t{r.x0} + r.x1) / 2), static_cast<Fixed>((int64_t{r.y0} + r.y1) / 2)};
}

Fixed Fraction(Fixed value, int32_t numerator) { return static_cast<Fixed>(int64_t{value} * numerator / 65536); }

// A document preference: the document's board chain first, then the
// preferences.
bool DocPrefYes(DocMan* doc, std::string_view name) {
    if (doc)
        if (Object* value = doc->GetValue(name))
            return IsYes(value);
    return GetPrefBool(name);
}

Fixed DocPrefWholePoints(DocMan* doc, std::string_view name) {
    MString* text = nullptr;
    if (doc)
        text = ObjectCast<MString>(doc->GetValue(name));
    if (!text)
        text = GetPrefValue(name);
    if (!text)
        return 0;
    return static_cast<Fixed>(std::clamp<int32_t>(MStringToLong(text), -32767, 32767)) * kFixedOne;
}

// The document of the view activated last (compared only).
DocMan*& TheLastActivatedDocument() {
    static DocMan* document = nullptr;
    return document;
}

}  // namespace grafview_detail

GrafView::GrafView() = default;

GrafView::~GrafView() {
    if (GrafViewAideLink* link = std::exchange(link_, nullptr))
        link->ViewGone();
    viewAide_ = nullptr;
}

// --- The editing helpers' operations

int32_t GrafView::GetDrawEnvClassId() const {
    DrawEnvZero* env = link_ ? link_->GetDrawEnv() : nullptr;
    return env ? env->GetClassId() : 0;
}

void GrafView::SetBoardKey(std::string_view key) {
    BlackBoard* board = GetBoard();
    if (!board)
        return;
    // A view on a board that does not declare the key (a view without a
    // window) keeps the key on its own board.
    if (!board->DeclaringBoard(grafview_detail::Key(key)))
        board->Declare(grafview_detail::Key(key), nullptr);
    SetValue(grafview_detail::Key(key), SharedYes());
}

void GrafView::RedrawArea(const FixedRect& area) { InvalidateDocRects(&area, 1, false); }

void GrafView::ShowNamedCursor(const char* name) {
    if (!name)
        return;
    // A snap cursor is the active tool's hover cursor, which the view shows
    // when the tool republishes itself.
    if (auto show = GetViewToolHooks().showSnapCursor; show && show(name))
        return;
    if (!viewAide_)
        return;
    OPtr<MCursor> cursor(LoadMCursor(classid::kMCursor, name));
    if (cursor)
        viewAide_->SetToolCursor(cursor.get());
}

// --- Manager

Object* GrafView::CreateAide() {
    GrafViewAide* aide = NewGrafViewAide();
    aide->SetManager(this);
    return aide;
}

Object* GrafView::GetAide() {
    return viewAide_ ? viewAide_ : VeltoManager::GetAide();
}

void GrafView::SetViewAide(GrafViewAide* aide) {
    if (aide == viewAide_)
        return;
    if (GrafViewAide* old = std::exchange(viewAide_, nullptr))
        if (old->GetManager() == this)
            old->SetManager(nullptr);
    viewAide_ = aide;
    link_ = aide ? aide->GetViewLink() : nullptr;
    if (aide)
        aide->SetManager(this);
}

void GrafView::ForgetAide() {
    viewAide_ = nullptr;
    link_ = nullptr;
}

VeltoManager* GrafView::InitWithBoard(int32_t classId, BlackBoard* board) {
    VeltoManager::InitWithBoard(classId, board);
    for (std::string_view key : grafview_detail::kBoardKeys)
        Subscribe(grafview_detail::Key(key), selector::kNotify, false);
    return this;
}

void GrafView::Activate() {
    if (!activated_) {
        activated_ = true;
        Subscribe(grafview_detail::Key("ActiveTool"), selector::kNotify, true);
        for (std::string_view key : grafview_detail::kActiveKeys)
            Subscribe(grafview_detail::Key(key), selector::kNotify, false);
        Subscribe(grafview_detail::Key("CurrentPage"), selector::kNotify, true);
        Subscribe(grafview_detail::Key("PageList"), selector::kNotify, false);
        if (GetBoard())
            SetValue(grafview_detail::Key("ActiveView"), this);
        // The View menu's mode checks are those of the window in front.
        CheckDrawModeItems(drawMode_);
        // Coming from another document, a handle tool gives way to the
        // pointer tool and the document leaves its preview mode.
        DocMan* doc = GetDocMan();
        DocMan*& last = grafview_detail::TheLastActivatedDocument();
        if (last != doc && tool_ && tool_->IsKindOf(classid::kHandleTool)) {
            SetSelectedTool(SharedPointerTool());
            if (doc) {
                doc->SetPreviewMode(false);
                doc->SetValue("RedrawSelection", nullptr);
            }
        }
        last = doc;
        // An editor left by another view of the document works here now.
        if (auto* mgr = ObjectCast<OnscreenMgr>(GetValue(grafview_detail::Key("OSMgr"))); mgr && mgr->GetView() != this) {
            OPtr<OnscreenMgr> hold(mgr);
            if (GrafView* other = mgr->GetView())
                mgr->DetachView(other);
            mgr->AttachView(this);
        }
    }
}

void GrafView::Deactivate() {
    // The editor is let go: released in a master-page document, detached
    // (and kept for the next activation) in any other.
    if (GetBoard())
        if (auto* mgr = ObjectCast<OnscreenMgr>(GetValue(grafview_detail::Key("OSMgr"))); mgr && mgr->GetView() == this) {
            DocMan* doc = GetDocMan();
            if (doc && doc->IsKindOf(classid::kMasterPageDocMan))
                ReleaseOnscreenMgr(this);
            else
                mgr->DetachView(this);
        }
    activated_ = false;
    Unsubscribe(grafview_detail::Key("ActiveTool"));
    for (std::string_view key : grafview_detail::kActiveKeys)
        Unsubscribe(grafview_detail::Key(key));
    if (GetBoard() && GetValue(grafview_detail::Key("ActiveView")) == this)
        SetValue(grafview_detail::Key("ActiveView"), nullptr);
}

void GrafView::Detach() {
    Deactivate();
    Unsubscribe(nullptr);
    if (GrafViewAideLink* link = std::exchange(link_, nullptr))
        link->ViewGone();
    viewAide_ = nullptr;
    tool_.reset();
    tempTool_.reset();
    tracker_.reset();
}

void GrafView::AttachWindow(VeltoManager*) {
    DocMan* doc = GetDocMan();
    if (link_ && doc) {
        FixedRect bounds;
        doc->GetBounds(&bounds);
        link_->SetDocFrame(bounds);
    }
    FixedRect visible{};
    GetVisibleDocRect(visible);
    layers_.SetAll(visible);
    flags_ = 0;
    SetDrawMode(ComputeDrawMode(), false);
    // The remembered view: the document's own settings (saved with it by
    // its last save), else the values its board was given.
    const auto remembered = [doc](std::string_view key) -> Object* {
        if (!doc)
            return nullptr;
        Object* stored = doc->GetDocPropValue(key);
        return stored ? stored : doc->GetValue(key);
    };
    Object* centreText = remembered("LastDocViewCenter");
    Object* scaleText = remembered("LastDocViewScale");
    // A remembered centre off the pasteboard (a damaged or foreign value)
    // would show an empty white area: the view is fitted instead.
    FixedPoint centre{};
    bool onPasteboard = false;
    if (auto* text = ObjectCast<MString>(centreText)) {
        MStringToFixedPoint(text, &centre.x, &centre.y);
        FixedRect bounds{};
        doc->GetBounds(&bounds);
        onPasteboard = centre.x >= bounds.x0 && centre.x <= bounds.x1 && centre.y >= bounds.y0 && centre.y <= bounds.y1;
    }
    const double scale = ObjectCast<MString>(scaleText) ? MStringToDouble(ObjectCast<MString>(scaleText)) : 0.0;
    if (doc && grafview_detail::DocPrefYes(doc, "RememberDocumentView") && onPasteboard &&
        ObjectCast<MString>(scaleText) && std::isfinite(scale) && link_) {
        const double last = FixedToDouble(ZoomTableValue(ZoomLastIndex()));
        const double first = FixedToDouble(ZoomTableValue(ZoomFirstIndex()));
        const double clamped = std::max(std::min(scale, last), first);
        link_->ZoomAtPoint(DoubleToFixed(clamped), centre);
    } else {
        ZoomToObject(nullptr);
    }
    // A remembered view may show a page other than the current one: that
    // page becomes current before the window is first drawn, so that its
    // rulers measure from it at once.
    flags_ |= kViewCheckActivePage;
    UpdateActivePage();
}

namespace grafview_detail {
std::vector<GrafView*> DocumentViewsOf(GrafView* view);
}  // namespace grafview_detail

void GrafView::Notify(Object* key, Object* value) {
    using grafview_detail::Key;
    VeltoManager::Notify(key, value);
    if (TrackFeedbackKey(key, value))
        return;
    if (key == Key("ChangedFlags")) {
        SetDrawMode(ComputeDrawMode(), true);
    } else if (key == Key("AppIdle") || key == Key("DocIdle")) {
        if (!GetBoard() || !GetValue(Key("ModalStyle"))) {
            UpdateActivePage();
            PrepareOffscreen();
        }
    } else if (key == Key("GuideColor")) {
        InvalidateDocRects(nullptr, 0, true);
    } else if (key == Key("DocMan")) {
        flags_ |= kViewDocChanged;
        InvalidateDocRects(nullptr, 0, true);
    } else if (key == Key("CmdBegin") || key == Key("UndrawSelection")) {
        UndrawSelectionInViews(this);
    } else if (key == Key("CmdEnd")) {
        DocMan* doc = GetDocMan();
        if (!(flags_ & kViewHiliteDrawn) && !(doc && doc->ViewNeedsRedraw(this)))
            RedrawSelectionInViews(this, false);
    } else if (key == Key("DrawChgSelection")) {
        for (GrafView* v : grafview_detail::DocumentViewsOf(this))
            v->ReplaceSelectionMarks();
    } else if (key == Key("RedrawSelection")) {
        if (value) {
            if (link_)
                link_->OnscreenIdle();
        } else if (!RedrawEditedTextArea()) {
            UndrawSelectionInViews(this);
            RedrawSelectionInViews(this, false);
        }
    } else if (key == Key("Selection")) {
        // A caret or a range in the first selected element's text starts
        // in-place editing there.
        if (!GetValue(Key("OSMgr")))
            StartTextEditingFor(this, ObjectCast<MList>(value));
    } else if (key == Key("ActiveTool")) {
        SetTool(nullptr, false, false);
    } else if (key == Key("DocClosing")) {
        flags_ &= ~kViewHiliteDrawn;
    }
}

// --- Zoom table

int32_t GrafView::ZoomLastIndex() { return std::clamp(MaxZoomLevel(), 0, 18); }

Fixed GrafView::ZoomTableValue(int32_t index) { return ZoomLevelValue(std::clamp(index, 0, 18)); }

Fixed GrafView::ZoomTableStep(Fixed zoom, int32_t steps) {
    const int32_t last = ZoomLastIndex();
    const int32_t first = ZoomFirstIndex();
    const Fixed tenth = grafview_detail::Fraction(zoom, 6553);
    const Fixed target = steps > 0 ? zoom + tenth : zoom - tenth;
    int32_t i = 0;
    while (i < last && ZoomTableValue(i) < target)
        ++i;
    int32_t index = i + steps - (steps > 0 ? 1 : 0);
    index = std::min(index, last);
    index = std::max(index, first);
    return ZoomTableValue(index);
}

void GrafView::ZoomTo(bool byRect, const FixedRect& rect, FixedPoint point, int32_t steps) {
    if (!link_)
        return;
    Fixed zoom = kFixedOne;
    FixedPoint centre = point;
    if (byRect) {
        if (steps >= 1) {
            zoom = link_->ZoomForRect(rect);
            centre = grafview_detail::Centre(rect);
        } else {
            link_->ZoomForRectRelative(rect, &zoom, &centre);
        }
        zoom = std::min(zoom, ZoomTableValue(ZoomLastIndex()));
        zoom = std::max(zoom, ZoomTableValue(ZoomFirstIndex()));
    } else if (steps != 0) {
        zoom = ZoomTableStep(link_->GetZoom(), steps);
    }
    link_->ZoomAtPoint(zoom, centre);
    SetTool(nullptr, false, false);
}

Fixed GrafView::FitZoomFloor() const {
    const Fixed first = ZoomTableValue(ZoomFirstIndex());
    DocMan* doc = GetDocMan();
    if (!link_ || !doc)
        return first;
    FixedRect bounds{};
    doc->GetBounds(&bounds);
    if (bounds.x1 <= bounds.x0 || bounds.y1 <= bounds.y0)
        return first;
    const Fixed whole = link_->ZoomForRect(bounds);
    return whole > 0 ? std::min(first, whole) : first;
}

void GrafView::ZoomToObject(Object* object) {
    auto& state = grafview_detail::TheGrafViewState();
    if (state.zoomingToObject || !link_)
        return;
    state.zoomingToObject = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{state.zoomingToObject};
    DocMan* doc = GetDocMan();
    Object* page = object;
    if (!page && doc)
        page = doc->GetValue("CurrentPage");
    if (page && page->IsKindOf(classid::kVMpObj)) {
        const FixedRect r = PageGetRect(page);
        const Fixed w = r.x1 - r.x0;
        const Fixed h = r.y1 - r.y0;
        const FixedRect grown =
            grafview_detail::Grow(r, grafview_detail::Fraction(w, 3276), grafview_detail::Fraction(h, 3276));
        const Fixed zoom = std::max(link_->ZoomForRect(grown), FitZoomFloor());
        link_->ZoomAtPoint(zoom, grafview_detail::Centre(grown));
        SetTool(nullptr, false, false);
        return;
    }
    FixedRect bounds = kDrawEmptyRect;
    if (doc && doc->AccessBlock())
        if (MList* layers = doc->GetLayers())
            for (int32_t i = 0; i < layers->Count(); ++i)
                if (auto* layer = ObjectCast<ElemList>(layers->At(i))) {
                    FixedRect b = kDrawEmptyRect;
                    layer->GetBBox(drawMode_ > 1 ? 1 : 0, &b);
                    if (!grafview_detail::IsEmpty(b))
                        bounds = grafview_detail::Union(bounds, b);
                }
    if (grafview_detail::IsEmpty(bounds)) {
        link_->ZoomAtPoint(kFixedOne, FixedPoint{0, 0});
        return;
    }
    const FixedRect grown =
        grafview_detail::Grow(bounds, (bounds.x1 - bounds.x0) / 20, (bounds.y1 - bounds.y0) / 20);
    ZoomTo(true, grown, FixedPoint{0, 0}, 1);
}

void GrafView::ZoomToBounds(Object* list) {
    FixedRect bounds = kDrawEmptyRect;
    const int16_t withHandles = drawMode_ > 1 ? 1 : 0;
    if (auto* elements = ObjectCast<ElemList>(list)) {
        elements->GetBBox(withHandles, &bounds);
    } else if (auto* items = ObjectCast<MList>(list)) {
        // A plain list of elements, as the document's selection is.
        for (int32_t i = 0; i < items->Count(); ++i)
            if (auto* element = ObjectCast<Element>(items->At(i))) {
                FixedRect b = kDrawEmptyRect;
                element->GetBBox(withHandles, &b);
                if (!grafview_detail::IsEmpty(b))
                    bounds = grafview_detail::Union(bounds, b);
            }
    }
    if (grafview_detail::IsEmpty(bounds)) {
        ZoomToObject(nullptr);
        return;
    }
    const FixedRect grown =
        grafview_detail::Grow(bounds, (bounds.x1 - bounds.x0) / 20, (bounds.y1 - bounds.y0) / 20);
    ZoomTo(true, grown, FixedPoint{0, 0}, 1);
}

// --- State

DocMan* GrafView::GetDocMan() const {
    if (!GetBoard())
        return nullptr;
    return ObjectCast<DocMan>(GetValue(grafview_detail::Key("DocMan")));
}

int16_t GrafView::DrawModeForFlags(bool keyline, bool fast, bool web) {
    if (web)
        return kDrawWeb;
    if (keyline)
        return fast ? kDrawFastKeyline : kDrawKeyline;
    return fast ? kDrawFastPreview : kDrawPreview;
}

bool GrafView::ViewFlag(std::string_view key) const {
    return GetBoard() && grafview_detail::IsYes(GetValue(grafview_detail::Key(key)));
}

int16_t GrafView::ComputeDrawMode() const {
    return DrawModeForFlags(ViewFlag("ViewKeylineFlag"), ViewFlag("ViewFastDrawing"), ViewFlag("ViewWebFlag"));
}

void GrafView::SetDrawMode(int16_t mode, bool redraw) {
    const int16_t previous = drawMode_;
    drawMode_ = mode;
    if (link_)
        link_->DrawModeChanged(mode);
    if (redraw && mode != previous) {
        FixedRect visible;
        if (GetVisibleDocRect(visible))
            DrawRects(&visible, 1);
    }
}

int32_t GrafView::DrawingPassCount() { return grafview_detail::TheGrafViewState().passCount; }

bool GrafView::GetVisibleDocRect(FixedRect* out) const {
    if (!link_) {
        *out = kDrawEmptyRect;
        return false;
    }
    return link_->GetVisibleRect(*out);
}

Fixed GrafView::GetPixelSize() const { return link_ ? link_->GetPixelSize() : kFixedOne; }

bool GrafView::GetBoardFlag(std::string_view key) const { return ViewFlag(key); }

void GrafView::ClearBoardKey(std::string_view key) {
    if (GetBoard())
        SetValue(grafview_detail::Key(key), SharedNo());
}

Fixed GrafView::GetZoom() { return link_ ? link_->GetZoom() : kFixedOne; }

void GrafView::SetIdleTimer(int32_t milliseconds) {
    if (link_)
        link_->SetIdleTimer(milliseconds);
}

void GrafView::GetVisibleCenter(FixedPoint& out) {
    FixedRect visible;
    GetVisibleDocRect(visible);
    if (DocMan* doc = GetDocMan()) {
        FixedRect bounds;
        doc->GetBounds(&bounds);
        visible = FixedRect{std::max(visible.x0, bounds.x0), std::max(visible.y0, bounds.y0),
                            std::min(visible.x1, bounds.x1), std::min(visible.y1, bounds.y1)};
    }
    out = grafview_detail::Centre(visible);
}

void GrafView::CenterOnObject(Object* object) {
    auto* element = ObjectCast<Element>(object);
    if (!element || !link_)
        return;
    FixedRect bounds;
    element->GetBBox(0, &bounds);
    link_->ZoomAtPoint(link_->GetZoom(), grafview_detail::Centre(bounds));
}

void GrafView::ScrollBy(Fixed dx, Fixed dy) {
    if ((dx == 0 && dy == 0) || !link_)
        return;
    link_->ScrollBy(dx, dy);
}

// --- Drawing

void GrafView::BeginLayerDrawing(int16_t layer) {
    if (link_)
        link_->BeginLayer(layer);
}

void GrafView::EndLayerDrawing(int16_t layer) {
    if (link_)
        link_->EndLayer(layer);
}

void GrafView::InvalLayerRect(int16_t layer, const FixedRect* rect) {
    if (rect && grafview_detail::IsEmpty(*rect))
        return;
    FixedRect visible{};
    GetVisibleDocRect(visible);
    layers_.InvalLayerRect(layer, rect, visible);
}

namespace grafview_detail {

// Layer copies without an aide that keeps layers: nothing to copy.
struct NoLayerCopies final : LayerCopier {
    void RestoreLayerRect(int16_t, const FixedRect&) override {}
    void CopyLayerUp(int16_t, const FixedRect&) override {}
};

}  // namespace grafview_detail

void GrafView::RestoreLayer(int16_t layer) {
    grafview_detail::NoLayerCopies none;
    LayerCopier* copier = link_ ? link_->GetLayerCopier() : nullptr;
    layers_.RestoreLayer(layer, copier ? *copier : none);
}

void GrafView::UpdateLayer(int16_t layer) {
    grafview_detail::NoLayerCopies none;
    LayerCopier* copier = link_ ? link_->GetLayerCopier() : nullptr;
    layers_.UpdateLayer(layer, copier ? *copier : none);
}

void GrafView::InitDrawInfo(DrawInfo& info) {
    InitDrawParams(info);
    DocMan* doc = GetDocMan();
    info.document = doc;
    info.view = this;
    info.passRect = kDrawEmptyRect;
    info.drawMode = drawMode_;
    info.highQualityGradients = grafview_detail::DocPrefYes(doc, "HighQualityGrads");
    info.drawTextEffects = grafview_detail::DocPrefYes(doc, "DrawTextEffects");
    info.greekSize = grafview_detail::DocPrefWholePoints(doc, "GreekTextBelow");
    if (IsFastMode(drawMode_)) {
        info.highQualityGradients = false;
        info.drawTextEffects = false;
        info.greekSize = grafview_detail::DocPrefWholePoints(nullptr, "FastPreviewGreekSize");
    }
    info.pixelSize = GetPixelSize();
    info.progressDeadline = plat::tickCount() + kFirstProgressDelayMs;
}

void GrafView::ShowDrawProgress(DrawInfo& info) {
    const uint32_t now = plat::tickCount();
    if (static_cast<int32_t>(now - info.progressDeadline) < 0 || !info.view)
        return;
    BeginLayerDrawing(kLayerArtwork);
    if (link_)
        link_->CopyLayerUp(3);
    EndLayerDrawing(kLayerArtwork);
    info.progressDeadline = now + kProgressIntervalMs;
}

void GrafView::DrawDocumentPass(DrawInfo& info, const FixedRect* rects, int32_t count) {
    DocMan* doc = GetDocMan();
    if (info.drawMode != kDrawWeb) {
        doc->DrawRects(this, rects, count, info);
        return;
    }
    // Web mode: the pass renders through the anti-aliased raster pass and the
    // pixels are copied to the canvas at its end.
    RasterPassTarget target;
    BeginRasterDraw(&target);
    try {
        // The figures go to the raster surface's walker; what is pending
        // reaches the canvas when the pass ends.
        RasterWebPass pass(info);
        pass.LimitTo(rects, count);
        doc->DrawRects(this, rects, count, info);
        pass.Finish();
    } catch (...) {
        EndRasterDraw(&target, info.passRect);
        throw;
    }
    EndRasterDraw(&target, info.passRect);
}

void GrafView::DrawRects(const FixedRect* rects, int32_t count) {
    DrawInfo info;
    if (link_)
        link_->WillDraw();
    BeginLayerDrawing(kLayerArtwork);
    try {
        if (GetDocMan()) {
            flags_ &= ~kViewDocChanged;
            InitDrawInfo(info);
            DrawDocumentPass(info, rects, count);
            ++grafview_detail::TheGrafViewState().passCount;
            InvalLayerRect(kLayerArtwork, info.passRect);
        }
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 110, nullptr);
    }
    EndLayerDrawing(kLayerArtwork);
    if (!(flags_ & kViewTracking))
        DrawSelection(false);
    if (link_)
        link_->DidDraw();
}

void GrafView::PrepareOffscreen() {
    DocMan* doc = GetDocMan();
    if (!doc)
        return;
    auto* views = ObjectCast<DocViewList>(doc->GetValue("DocViewList"));
    std::vector<GrafView*> list;
    if (views) {
        for (int32_t i = 0; i < views->CountViews(); ++i)
            if (auto* view = ObjectCast<GrafView>(views->GetView(i)); view && view->GetDocMan())
                list.push_back(view);
    }
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
    // A symbol document shares its main document's view list: each view
    // draws what its own document changed.
    bool pending = false;
    for (GrafView* view : list)
        pending = pending || view->GetDocMan()->ViewNeedsRedraw(view);
    if (!pending) {
        if (link_) {
            link_->WillDraw();
            link_->OnscreenIdle();
            link_->DidDraw();
        }
        return;
    }
    if (link_)
        link_->WillDraw();
    // Inverted marks come off before the artwork under them is drawn again.
    if (!(flags_ & kViewTracking))
        UndrawSelectionInViews(this);
    for (GrafView* view : list) {
        GrafViewAideLink* link = view->GetAideLink();
        if (link)
            link->WillDraw();
        bool begun = false;
        try {
            view->BeginLayerDrawing(kLayerArtwork);
            begun = true;
            DrawInfo info;
            view->InitDrawInfo(info);
            if (info.drawMode == kDrawWeb) {
                RasterPassTarget target;
                BeginRasterDraw(&target);
                try {
                    RasterWebPass pass(info);
                    view->GetDocMan()->DrawOffscreen(view, info);
                    pass.Finish();
                } catch (...) {
                    EndRasterDraw(&target, info.passRect);
                    throw;
                }
                EndRasterDraw(&target, info.passRect);
            } else {
                view->GetDocMan()->DrawOffscreen(view, info);
            }
            ++grafview_detail::TheGrafViewState().passCount;
            view->InvalLayerRect(kLayerArtwork, info.passRect);
            view->EndLayerDrawing(kLayerArtwork);
        } catch (const ExceptionRec& e) {
            if (begun)
                view->EndLayerDrawing(kLayerArtwork);
            PostError(e.code(), 110, nullptr);
        }
        if (link)
            link->DidDraw();
    }
    if (!(flags_ & kViewTracking))
        RedrawSelectionInViews(this, false);
    // Every view has drawn the changes: the document's redraw records are
    // done with.
    for (GrafView* view : list)
        if (DocMan* own = view->GetDocMan(); !own->NeedsRedraw())
            own->ClearSelectionBounds();
    if (link_)
        link_->DidDraw();
}

void GrafView::InvalidateDocRects(const FixedRect* rects, int32_t count, bool wholeDocument) {
    DocMan* doc = GetDocMan();
    if (!doc)
        return;
    FixedRect single;
    if (!rects || count == 0) {
        if (wholeDocument)
            doc->GetBounds(&single);
        else
            GetVisibleDocRect(single);
        rects = &single;
        count = 1;
    }
    const int32_t first = count > 1 ? 1 : 0;
    for (int32_t i = first; i < count; ++i)
        doc->InvalidateRect(rects[i]);
    // The dirty area is the document's; the views it concerns are told to
    // draw it at the next idle pass.
    SetBoardKey("ViewClipUpdateFlag");
    if (wholeDocument)
        if (auto* views = ObjectCast<DocViewList>(doc->GetValue("DocViewList")))
            for (int32_t i = 0; i < views->CountViews(); ++i)
                if (auto* view = ObjectCast<GrafView>(views->GetView(i)))
                    view->SetBoardKey("ViewClipUpdateFlag");
    doc->UpdateSelection(false);
    RequestIdleUpdate();
}

void GrafView::RequestIdleRefresh() {
    flags_ |= kViewDocChanged | kViewCheckActivePage;
    RequestIdleUpdate();
}

void GrafView::ZoomChanged(Fixed zoom) {
    DocMan* doc = GetDocMan();
    if (!doc)
        return;
    OPtr<MString> text(FixedToMString(zoom));
    doc->SetValue("LastDocViewScale", text.get());
}

void GrafView::UpdateActivePage() {
    if (!(flags_ & kViewCheckActivePage))
        return;
    flags_ &= ~kViewCheckActivePage;
    DocMan* doc = GetDocMan();
    if (!doc || !grafview_detail::DocPrefYes(doc, "ViewingSetsActivePage"))
        return;
    auto* pages = ObjectCast<MList>(doc->GetValue("PageList"));
    FixedRect visible;
    if (!pages || !GetVisibleDocRect(visible))
        return;
    if (Object* current = doc->GetValue("CurrentPage")) {
        const FixedRect r = PageGetRect(current);
        if (r.x0 <= visible.x0 && r.y0 <= visible.y0 && r.x1 >= visible.x1 && r.y1 >= visible.y1)
            return;
    }
    const FixedPoint c = grafview_detail::Centre(visible);
    Object* best = nullptr;
    double bestDistance = 0;
    for (int32_t i = 0; i < pages->Count(); ++i) {
        Object* page = pages->At(i);
        if (!page)
            continue;
        const FixedPoint p = grafview_detail::Centre(PageGetRect(page));
        const double dx = FixedToDouble(p.x) - FixedToDouble(c.x);
        const double dy = FixedToDouble(p.y) - FixedToDouble(c.y);
        const double d = dx * dx + dy * dy;
        if (!best || d < bestDistance) {
            best = page;
            bestDistance = d;
        }
    }
    if (best && best != doc->GetValue("CurrentPage"))
        doc->SetValue("CurrentPage", best);
}

void GrafView::OnScreenManagerIdle() {
    if (!GetBoard())
        return;
    if (auto* mgr = ObjectCast<OnscreenMgr>(GetValue(grafview_detail::Key("OSMgr"))); mgr && mgr->GetView() == this) {
        OPtr<OnscreenMgr> hold(mgr);
        try {
            mgr->Idle();
        } catch (const ExceptionRec& e) {
            PostError(e.code(), 0, nullptr);
        }
    }
}

// --- Selection highlight

void GrafView::DrawSelection(bool full) {
    (void)full;  // the marks of every selected element are drawn either way
    DocMan* doc = GetDocMan();
    if (!doc)
        return;
    const bool buffered = link_ && link_->IsBuffered();
    const int16_t layer = buffered ? 1 : kLayerArtwork;
    bool begun = false;
    try {
        BeginLayerDrawing(layer);
        begun = true;
        if (buffered)
            RestoreLayer(1);
        DrawInfo info;
        InitDrawInfo(info);
        FixedRect drawn = kDrawEmptyRect;
        // On an unbuffered view the marks are inverted over everything else,
        // the edited text included, so that drawing them once more takes
        // them off and leaves the text's pixels whole.
        if (buffered)
            doc->DrawSelectionMarks(this, nullptr, 0, &drawn, info);
        // Text edited in place: the editing state draws it with its
        // highlight and caret (the blocks leave text with a selection to it).
        if (auto* mgr = ObjectCast<OnscreenMgr>(GetValue(grafview_detail::Key("OSMgr"))); mgr && mgr->GetView() == this) {
            OPtr<OnscreenMgr> hold(mgr);
            if (!marksOnly_)
                mgr->DrawEditing(info);
            if (auto* text = ObjectCast<OnscreenTextMgr>(mgr)) {
                auto add = [&drawn](const FixedRect& r) {
                    if (!grafview_detail::IsEmpty(r))
                        drawn = grafview_detail::IsEmpty(drawn)
                                    ? r
                                    : FixedRect{std::min(drawn.x0, r.x0), std::min(drawn.y0, r.y0),
                                                std::max(drawn.x1, r.x1), std::max(drawn.y1, r.y1)};
                };
                add(text->GetEditBounds());
                // The ruler keeps its least length past a narrow block's
                // edit area: its whole area is part of what this pass drew,
                // so that the next pass takes all of it off again.
                FixedRect ruler{};
                if (RulerPresenter* presenter = text->GetRuler();
                    !marksOnly_ && presenter && presenter->IsShown() && presenter->GetElement() &&
                    presenter->GetRulerBounds(&ruler))
                    add(ruler);
            }
        }
        if (!buffered)
            doc->DrawSelectionMarks(this, nullptr, 0, &drawn, info);
        List* selection = doc->GetSelection();
        if (selection && selection->Count() > 0)
            ++grafview_detail::TheGrafViewState().passCount;
        flags_ |= kViewHiliteDrawn;
        marksDrawnFor_ = grafview_detail::SelectionIdentity(doc);
        marksArea_ = grafview_detail::IsEmpty(drawn) ? drawn
                                                      : grafview_detail::Grow(drawn, 4 * GetPixelSize(), 4 * GetPixelSize());
        if (buffered && !grafview_detail::IsEmpty(drawn)) {
            const Fixed margin = 4 * GetPixelSize();
            const FixedRect grown = grafview_detail::Grow(drawn, margin, margin);
            InvalLayerRect(1, &grown);
        }
        if (buffered)
            UpdateLayer(1);
        begun = false;
        EndLayerDrawing(layer);
    } catch (const ExceptionRec& e) {
        if (begun)
            EndLayerDrawing(layer);
        PostError(e.code(), 0, nullptr);
    }
    ClearBoardKey("ViewSelectUpdateFlag");
}

void GrafView::ReplaceSelectionMarks() {
    if (link_ && link_->IsBuffered()) {
        DrawSelection(false);
        return;
    }
    if (!(flags_ & kViewHiliteDrawn)) {
        // The marks were taken off before the selection changed (a Shift
        // click does so): the new selection's marks go on now, unless a
        // track owns the window or a pending pass draws them after the
        // artwork. A click that ends without a move draws nothing more.
        DocMan* doc = GetDocMan();
        if (!(flags_ & kViewTracking) && doc && !doc->ViewNeedsRedraw(this))
            DrawSelection(false);
        return;
    }
    flags_ &= ~kViewHiliteDrawn;
    marksDrawnFor_.clear();
    const FixedRect area = marksArea_;
    if (grafview_detail::IsEmpty(area) || (flags_ & kViewTracking)) {
        // Nothing was marked, or a track owns the window: the area is drawn
        // at the next pass, which draws the marks after it.
        if (!grafview_detail::IsEmpty(area))
            InvalidateDocRects(&area, 1, false);
        else
            DrawSelection(false);
        return;
    }
    // The artwork under the old marks, then every mark of the selection.
    DrawRects(&area, 1);
}

bool GrafView::RedrawEditedTextArea() {
    // The marks are inverted and come off by drawing them again, but text
    // edited in place is painted over what is there: drawn again on an
    // unbuffered view it would thicken its smoothed glyphs and leave the
    // pixels of characters that went. Its area is drawn afresh instead, the
    // artwork first, then the marks and the edited text once.
    if (link_ && link_->IsBuffered())
        return false;
    auto* text = ObjectCast<OnscreenTextMgr>(GetValue(grafview_detail::Key("OSMgr")));
    if (!text || text->GetView() != this)
        return false;
    if (RedrawChangedTextLines(text))
        return true;
    FixedRect area = marksArea_;
    const FixedRect edit = text->GetEditBounds();
    if (!grafview_detail::IsEmpty(edit)) {
        const Fixed margin = 4 * GetPixelSize();
        const FixedRect grown = grafview_detail::Grow(edit, margin, margin);
        area = grafview_detail::IsEmpty(area)
                   ? grown
                   : FixedRect{std::min(area.x0, grown.x0), std::min(area.y0, grown.y0), std::max(area.x1, grown.x1),
                               std::max(area.y1, grown.y1)};
    }
    if (grafview_detail::IsEmpty(area) || (flags_ & kViewTracking))
        return false;
    // Whole handles: a mark cut by the area's edge would be inverted again
    // outside it.
    const Fixed handles = 8 * GetPixelSize();
    area = grafview_detail::Grow(area, handles, handles);
    flags_ &= ~kViewHiliteDrawn;
    marksDrawnFor_.clear();
    DrawRects(&area, 1);
    return true;
}

namespace grafview_detail {

// The union of the blocks' boxes; false when an entry is not an element.
bool BlocksArea(MList* blocks, FixedRect* area) {
    for (int32_t i = 0; i < blocks->Count(); ++i) {
        auto* e = ObjectCast<Element>(blocks->At(i));
        if (!e)
            return false;
        FixedRect box{};
        e->GetBBox(0, &box);
        *area = i == 0 ? box
                       : FixedRect{std::min(area->x0, box.x0), std::min(area->y0, box.y0),
                                   std::max(area->x1, box.x1), std::max(area->y1, box.y1)};
    }
    return true;
}

// Whether an element other than the blocks (or what holds them) lies under
// their boxes: the lines' white-outs would cover it, so the editing area
// is drawn afresh instead.
bool ArtworkUnderBlocks(DocMan* doc, MList* blocks) {
    OrderList* order = doc ? doc->GetOrderList() : nullptr;
    if (!order || !blocks || blocks->Count() == 0)
        return true;
    FixedRect area{};
    if (!BlocksArea(blocks, &area))
        return true;
    struct Search {
        MList* blocks;
        bool found = false;
    } search{blocks, false};
    order->ForEachElement(
        [](Element* e, void* user) {
            auto* s = static_cast<Search*>(user);
            for (int32_t i = 0; i < s->blocks->Count(); ++i)
                if (s->blocks->At(i) == e)
                    return true;
            s->found = true;
            return false;
        },
        &search, nullptr, &area, true, true);
    return search.found;
}

// Whether the document grid or a shown guide meets the blocks' boxes: the
// lines' white-outs would cover it until the next full redraw, so the
// editing area is drawn afresh instead.
bool GridOrGuidesUnderBlocks(DocMan* doc, MList* blocks) {
    if (!doc || !blocks || blocks->Count() == 0)
        return true;
    FixedRect area{};
    if (!BlocksArea(blocks, &area))
        return true;
    const auto meets = [](const FixedRect& a, const FixedRect& b) {
        return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
    };
    // The grid is drawn over the whole document area.
    if (doc->GetSnapSwitches() & 0x20) {
        Fixed numerator = 0, denominator = 0;
        doc->GetGridSpacing(&numerator, &denominator);
        FixedRect bounds{};
        doc->GetBounds(&bounds);
        if (numerator > 0 && denominator > 0 && meets(bounds, area))
            return true;
    }
    Layer* layer = doc->GetGuidesLayer();
    if (!layer || !layer->IsVisible())
        return false;
    for (int16_t i = 0; i < layer->GetCount(); ++i) {
        auto* guides = ObjectCast<Guides>(layer->GetElem(i));
        if (!guides) {
            // The figures that show the guides (a group of lines) or
            // anything else there: judged by each member's box.
            Element* other = layer->GetElem(i);
            const int16_t held = other ? other->GetCount() : 0;
            const int16_t members = held > 0 ? held : 1;
            for (int16_t k = 0; other && k < members; ++k) {
                Element* member = held > 0 ? other->GetElem(k) : other;
                FixedRect box{};
                if (member)
                    member->GetBBox(0, &box);
                if (member && meets(box, area))
                    return true;
            }
            continue;
        }
        const int32_t count =
            GetTagInt(guides, tag::kGuidesVerticalCount) + GetTagInt(guides, tag::kGuidesHorizontalCount);
        for (int32_t k = 0; k < count; ++k) {
            FixedPoint at{kGuideNone, kGuideNone};
            guides->AccessGuide(k, &at, true);
            // (a hairline: a point either side)
            if ((at.x != kGuideNone && at.x >= area.x0 - kFixedOne && at.x <= area.x1 + kFixedOne) ||
                (at.y != kGuideNone && at.y >= area.y0 - kFixedOne && at.y <= area.y1 + kFixedOne))
                return true;
        }
    }
    return false;
}

}  // namespace grafview_detail

bool GrafView::RedrawChangedTextLines(OnscreenTextMgr* text) {
    // Only lines changed: the marks come off (they are inverted over the
    // text), the changed lines are erased and drawn again with the caret,
    // and the marks go back on. Anything else draws the area afresh.
    TextPresenter* presenter = text->GetPresenter();
    DocMan* doc = GetDocMan();
    DrawEnvZero* env = link_ ? link_->GetDrawEnv() : nullptr;
    if (!presenter || !presenter->HasChangedLines() || !doc || !env || !env->IsActive() || (flags_ & kViewTracking))
        return false;
    const bool marked = (flags_ & kViewHiliteDrawn) != 0;
    if (marked && grafview_detail::SelectionIdentity(doc) != marksDrawnFor_)
        return false;
    if (grafview_detail::ArtworkUnderBlocks(doc, presenter->GetBlocks()) ||
        grafview_detail::GridOrGuidesUnderBlocks(doc, presenter->GetBlocks()))
        return false;
    OPtr<TextPresenter> hold(presenter);
    bool begun = false, drawn = false;
    try {
        BeginLayerDrawing(kLayerArtwork);
        begun = true;
        DrawInfo info;
        InitDrawInfo(info);
        if (marked) {
            FixedRect area = kDrawEmptyRect;
            info.takingMarksOff = true;
            doc->DrawSelectionMarks(this, nullptr, 0, &area, info);
            info.takingMarksOff = false;
            flags_ &= ~kViewHiliteDrawn;
            marksDrawnFor_.clear();
        }
        drawn = presenter->DrawChangedLines(info);
        begun = false;
        EndLayerDrawing(kLayerArtwork);
    } catch (const ExceptionRec& e) {
        if (begun)
            EndLayerDrawing(kLayerArtwork);
        PostError(e.code(), 0, nullptr);
    }
    // Not drawn: the caller draws the area afresh (the marks are off).
    if (!drawn)
        return false;
    marksOnly_ = true;
    DrawSelection(false);
    marksOnly_ = false;
    return true;
}

void GrafView::RedrawSelectionMarks() {
    if ((link_ && link_->IsBuffered()) || (flags_ & kViewHiliteDrawn))
        return;
    marksOnly_ = true;
    DrawSelection(false);
    marksOnly_ = false;
}

void GrafView::UndrawSelection() {
    const bool drawn = (flags_ & kViewHiliteDrawn) != 0;
    flags_ &= ~kViewHiliteDrawn;
    DocMan* doc = GetDocMan();
    if (!drawn || !doc || (link_ && link_->IsBuffered()))
        return;
    if (grafview_detail::SelectionIdentity(doc) != marksDrawnFor_) {
        // The selection changed behind the marks: drawing the new one would
        // not take the old marks off, so their area is drawn afresh.
        if (!grafview_detail::IsEmpty(marksArea_))
            InvalidateDocRects(&marksArea_, 1, false);
        marksDrawnFor_.clear();
        return;
    }
    bool begun = false;
    try {
        BeginLayerDrawing(kLayerArtwork);
        begun = true;
        DrawInfo info;
        InitDrawInfo(info);
        FixedRect drawnArea = kDrawEmptyRect;
        // Every mark comes off, the handle lines paths keep drawn included.
        info.takingMarksOff = true;
        doc->DrawSelectionMarks(this, nullptr, 0, &drawnArea, info);
        begun = false;
        EndLayerDrawing(kLayerArtwork);
    } catch (const ExceptionRec& e) {
        if (begun)
            EndLayerDrawing(kLayerArtwork);
        PostError(e.code(), 0, nullptr);
    }
}

namespace grafview_detail {

// The document views of the view's document, the view itself among them.
std::vector<GrafView*> DocumentViewsOf(GrafView* view) {
    std::vector<GrafView*> list;
    DocMan* doc = view ? view->GetDocMan() : nullptr;
    if (auto* views = doc ? ObjectCast<DocViewList>(doc->GetValue("DocViewList")) : nullptr)
        for (int32_t i = 0; i < views->CountViews(); ++i)
            if (auto* other = ObjectCast<GrafView>(views->GetView(i)); other && other->GetDocMan())
                list.push_back(other);
    if (view && std::find(list.begin(), list.end(), view) == list.end())
        list.push_back(view);
    return list;
}

}  // namespace grafview_detail

void GrafView::RedrawSelectionInViews(GrafView* view, bool full) {
    for (GrafView* v : grafview_detail::DocumentViewsOf(view))
        v->DrawSelection(full);
}

void GrafView::UndrawSelectionInViews(GrafView* view) {
    for (GrafView* v : grafview_detail::DocumentViewsOf(view))
        v->UndrawSelection();
}

// --- Tool

void GrafView::SetTool(Object* tool, bool temporary, bool replace) {
    if (!tool && GetBoard())
        tool = GetValue(grafview_detail::Key("ActiveTool"));
    if (!tool)
        return;
    if (replace) {
        tool_ = tool;
        tempTool_.reset();
    } else if (temporary) {
        tempTool_ = tool;
    } else {
        tool_ = tool;
    }
}

}  // namespace iw
