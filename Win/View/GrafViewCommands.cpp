// The command operations of the document view: display modes, page
// navigation, adding, deleting and duplicating pages, fitting, the ruler
// and preference toggles, and the editing commands that run one builder on
// the view's document.
#include <algorithm>
#include <functional>

#include "Core/Db/DocMan.h"
#include "Core/Db/DocViewList.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Pages.h"
#include "Core/Props/VMpObj.h"
#include "Core/Db/PathOps.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Command/BlendBuilders.h"
#include "Core/Db/Command.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Command/PageCmd.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Render/DrawInfo.h"
#include "Win/View/GrafView.h"
#include "Win/View/IWWindow.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace grafview_commands_detail {

// The view flags that a display mode sets.
constexpr int32_t kKeylineFlag = 0;
constexpr int32_t kRulerFlag = 1;
constexpr int32_t kWebFlag = 3;
constexpr int32_t kFastFlag = 4;

// Runs the operation; an ExceptionRec is posted with context 0 and the
// command name (none when item is 0) and goes no further.
void PostingErrors(int32_t item, const std::function<void()>& operation) {
    try {
        operation();
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, item ? GetCommandName(item) : nullptr);
    }
}

Object* BoardValue(const GrafView* view, std::string_view key) {
    return view->GetValue(MNameIntern(key));
}

// The index of the current page moved by one place in the page list,
// wrapping around; a current page not in the list gives the last page
// going back, the first going on (-1 without pages).
int32_t NeighbourIndex(GrafView* view, bool forward) {
    auto* pages = ObjectCast<MList>(BoardValue(view, "PageList"));
    if (!pages || pages->Count() == 0)
        return -1;
    Object* current = BoardValue(view, "CurrentPage");
    const int32_t count = pages->Count();
    int32_t index = -1;
    for (int32_t i = 0; i < count; ++i)
        if (pages->At(i) == current)
            index = i;
    if (forward)
        return index < 0 || index + 1 >= count ? 0 : index + 1;
    return index <= 0 ? count - 1 : index - 1;
}

void FlipBoardYes(GrafView* view, std::string_view key) {
    MName* name = MNameIntern(key);
    const bool on = MStringIsYes(ObjectCast<MString>(view->GetValue(name)));
    view->SetValue(name, MStringFromBool(!on));
}

}  // namespace grafview_commands_detail

void GrafView::SetDisplayMode(int16_t mode) {
    using namespace grafview_commands_detail;
    PostingErrors(0, [&] {
        DocMan* doc = GetDocMan();
        if (!doc)
            return;
        bool keyline = false, fast = false, web = false;
        bool known = true;
        switch (mode) {
            case kDrawPreview: break;
            case kDrawFastPreview: fast = true; break;
            case kDrawKeyline: keyline = true; break;
            case kDrawWeb: web = true; break;
            case kDrawFastKeyline: keyline = fast = true; break;
            default: known = false; break;
        }
        if (known) {
            doc->SetViewFlag(this, kKeylineFlag, keyline);
            doc->SetViewFlag(this, kFastFlag, fast);
            doc->SetViewFlag(this, kWebFlag, web);
        }
        doc->NotifyChanges(false);
    });
}

void GrafView::NextPage() {
    using namespace grafview_commands_detail;
    PostingErrors(0, [&] { GoToPage(NeighbourIndex(this, true)); });
}

void GrafView::PreviousPage() {
    using namespace grafview_commands_detail;
    PostingErrors(0, [&] { GoToPage(NeighbourIndex(this, false)); });
}

void GrafView::NewWindow() {
    DocMan* doc = GetDocMan();
    if (!doc)
        return;
    try {
        if (auto* views = ObjectCast<DocViewList>(doc->GetValue("DocViewList")); views && views->IsFull()) {
            PostError(err::kViewListFull, 0, nullptr);
            return;
        }
        // The active view's state is kept; the new window opens on the
        // current page fitted with the margins of Fit Page.
        doc->SaveViewState();
        Object* page = doc->GetValue("CurrentPage");
        if (page && link_ && !GetPrefBool("CreateDefaultDoc")) {
            const FixedRect r = PageGetRect(page);
            const Fixed a = FixedMul(r.x1 - r.x0, 3276), b = FixedMul(r.y1 - r.y0, 3276);
            const FixedRect grown{r.x0 - a, r.y0 - b, r.x1 + a, r.y1 + b};
            const Fixed zoom = std::max(link_->ZoomForRect(grown), ZoomTableValue(ZoomFirstIndex()));
            const FixedPoint centre{static_cast<Fixed>((int64_t{grown.x0} + grown.x1) / 2),
                                    static_cast<Fixed>((int64_t{grown.y0} + grown.y1) / 2)};
            OPtr<MString> scale(FixedToMString(zoom));
            doc->SetDocPropValue("LastDocViewScale", scale.get());
            OPtr<MString> where(FixedPointToMString(centre.x, centre.y));
            doc->SetDocPropValue("LastDocViewCenter", where.get());
        }
        // The document's window list keeps the window; ours goes once it
        // is shown.
        IWWindow* window = NewIWWindow(doc->GetDocBoard());
        IWWindowAide* aide = window->GetWindowAide();
        window->Release();
        if (aide)
            aide->Show();
    } catch (const ExceptionRec& e) {
        // A full view list fails silently in the window's creation: the
        // command names it.
        if (e.code() == err::kCancel)
            PostError(err::kViewListFull, 0, nullptr);
        else
            PostError(e.code(), e.context(), nullptr);
    }
}

void GrafView::ZoomToPage() {
    grafview_commands_detail::PostingErrors(0, [&] {
        DocMan* doc = GetDocMan();
        MList* pages = doc ? doc->GetPageList() : nullptr;
        if (!link_ || !pages || pages->Count() == 0) {
            ZoomToObject(nullptr);
            return;
        }
        // Every page with about 5 % of the pages' extent around them, at a
        // zoom of the table's range.
        const FixedRect r = PageListBounds(pages);
        const Fixed a = FixedMul(r.x1 - r.x0, 3276), b = FixedMul(r.y1 - r.y0, 3276);
        const FixedRect grown{r.x0 - a, r.y0 - b, r.x1 + a, r.y1 + b};
        lastZoomToPageRect_ = grown;
        const Fixed zoom = std::clamp(link_->ZoomForRect(grown), ZoomTableValue(ZoomFirstIndex()),
                                      ZoomTableValue(ZoomLastIndex()));
        link_->ZoomAtPoint(zoom, FixedPoint{static_cast<Fixed>((int64_t{grown.x0} + grown.x1) / 2),
                                            static_cast<Fixed>((int64_t{grown.y0} + grown.y1) / 2)});
        SetTool(nullptr, false, false);
    });
}

void GrafView::ZoomToFitAll() {
    grafview_commands_detail::PostingErrors(0, [&] {
        DocMan* doc = GetDocMan();
        FixedRect bounds = kDrawEmptyRect;
        if (MList* layers = doc ? doc->GetLayers() : nullptr)
            for (int32_t i = 0; i < layers->Count(); ++i)
                if (auto* layer = ObjectCast<ElemList>(layers->At(i))) {
                    FixedRect b = kDrawEmptyRect;
                    layer->GetBBox(GetDrawFlags() > 1 ? 1 : 0, &b);
                    if (b.x0 < b.x1 && b.y0 < b.y1) {
                        bounds.x0 = std::min(bounds.x0, b.x0);
                        bounds.y0 = std::min(bounds.y0, b.y0);
                        bounds.x1 = std::max(bounds.x1, b.x1);
                        bounds.y1 = std::max(bounds.y1, b.y1);
                    }
                }
        if (!(bounds.x0 < bounds.x1 && bounds.y0 < bounds.y1)) {
            ZoomToObject(nullptr);
            return;
        }
        const Fixed dx = (bounds.x1 - bounds.x0) / 20, dy = (bounds.y1 - bounds.y0) / 20;
        const FixedRect grown{bounds.x0 - dx, bounds.y0 - dy, bounds.x1 + dx, bounds.y1 + dy};
        GrafViewAideLink* link = GetAideLink();
        if (!link)
            return;
        // The zoom table's range, except that pages and elements spread
        // wider than the window shows at its first entry are still fitted
        // (FitZoomFloor): clamped to the table, Fit All showed an empty
        // middle of the pasteboard between them.
        Fixed zoom = std::min(link->ZoomForRect(grown), ZoomTableValue(ZoomLastIndex()));
        zoom = std::max(zoom, FitZoomFloor());
        link->ZoomAtPoint(zoom, FixedPoint{static_cast<Fixed>((int64_t{grown.x0} + grown.x1) / 2),
                                           static_cast<Fixed>((int64_t{grown.y0} + grown.y1) / 2)});
        SetTool(nullptr, false, false);
    });
}

void GrafView::ToggleRulers() {
    grafview_commands_detail::PostingErrors(0, [&] {
        if (DocMan* doc = GetDocMan()) {
            doc->ToggleViewFlag(this, grafview_commands_detail::kRulerFlag);
            doc->NotifyChanges(false);
        }
    });
}

void GrafView::ToggleTextRulers() {
    grafview_commands_detail::PostingErrors(0, [&] { grafview_commands_detail::FlipBoardYes(this, "TextRulersVisible"); });
}

void GrafView::ToggleRemoveOriginalPaths() {
    grafview_commands_detail::PostingErrors(
        0, [&] { grafview_commands_detail::FlipBoardYes(this, "RemoveOriginalPaths"); });
}

void GrafView::Undo() {
    grafview_commands_detail::PostingErrors(0, [&] { UndoLastCommand(GetDocMan()); });
}

void GrafView::Redo() {
    grafview_commands_detail::PostingErrors(0, [&] { RedoLastCommand(GetDocMan()); });
}

void GrafView::Duplicate() {
    grafview_commands_detail::PostingErrors(33, [&] { RunDuplicateCmd(GetDocMan(), GetCommandName(33)); });
}

void GrafView::CloneCommand() {
    grafview_commands_detail::PostingErrors(36, [&] { RunCloneCmd(GetDocMan(), GetCommandName(36)); });
}

void GrafView::EmptySelected() {
    grafview_commands_detail::PostingErrors(52, [&] { RunReleaseClipCmd(GetDocMan(), GetCommandName(52)); });
}

void GrafView::Arrange(int16_t kind) {
    // The command names of the four arrangements: forward, backward, to the
    // front, to the back.
    constexpr int32_t kItems[] = {1, 27, 28, 29};
    if (kind < 0 || kind > 3)
        return;
    const int32_t item = kItems[kind];
    grafview_commands_detail::PostingErrors(item, [&] { RunArrangeCmd(GetDocMan(), GetCommandName(item), kind); });
}

void GrafView::GroupSelection(bool group) {
    const int32_t item = group ? 34 : 35;
    grafview_commands_detail::PostingErrors(item, [&] {
        DocMan* doc = GetDocMan();
        List* selection = doc ? doc->GetSelection() : nullptr;
        if (!selection || selection->Count() == 0)
            return;
        RunGroupOrUngroup(doc, GetCommandName(item), group);
    });
}

void GrafView::LockSelection(bool lock) {
    const int32_t item = lock ? 24 : 31;
    grafview_commands_detail::PostingErrors(item, [&] { RunLockCmd(GetDocMan(), GetCommandName(item), lock); });
}

void GrafView::BlendSelection() {
    grafview_commands_detail::PostingErrors(
        kBlendCommandItem, [&] { ::iw::BlendSelection(GetDocMan(), GetCommandName(kBlendCommandItem)); });
}

void GrafView::AttachBlendToPath() {
    grafview_commands_detail::PostingErrors(
        kBlendAlongPathItem, [&] { BlendAlongPath(GetDocMan(), GetCommandName(kBlendAlongPathItem)); });
}

void GrafView::PathOperation() {
    grafview_commands_detail::PostingErrors(37, [&] {
        DocMan* doc = GetDocMan();
        if (!doc)
            return;
        JoinPathsOp(PathOpContextFor(doc, GetCommandName(37)));
    });
}

void GrafView::Split() {
    grafview_commands_detail::PostingErrors(39, [&] { SplitSelectedPaths(GetDocMan(), GetCommandName(39)); });
}

// --- Pages

namespace grafview_commands_detail {

// Names of the page commands (string list 20100).
constexpr int32_t kAddPagesItem = 83;
constexpr int32_t kDeletePageItem = 84;
constexpr int32_t kDuplicatePageItem = 86;

bool Meets(const FixedRect& a, const FixedRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Where a page added like the current one is looked for: the area that
// starts at the current page's left and top edges and reaches a fifth of
// the document bounds' width to the right and a fifth of their height
// down, within the bounds, as the document panel's Add places pages. The
// placer tries rows from the area's top, so the new page stands to the
// right of the current one with their tops aligned. (The current page's
// own rectangle, which only the page itself fills, sent every added page
// to the top row of the pasteboard, thousands of points from the page the
// user was looking at.) When the row is full, the command widens the area
// to the bounds' top and right and tries again.
FixedRect AddPageArea(DocMan* document, Object* page) {
    const FixedRect rect = PageGetRect(page);
    FixedRect bounds;
    document->GetBounds(&bounds);
    const Fixed fifthWide = static_cast<Fixed>((int64_t{bounds.x1} - bounds.x0) / 5);
    const Fixed fifthHigh = static_cast<Fixed>((int64_t{bounds.y1} - bounds.y0) / 5);
    const Fixed top = std::min(rect.y1, bounds.y1);
    const Fixed left = std::max(rect.x0, bounds.x0);
    return FixedRect{left, std::max<Fixed>(bounds.y0, static_cast<Fixed>(int64_t{top} - fifthHigh)),
                     std::min<Fixed>(bounds.x1, static_cast<Fixed>(int64_t{left} + fifthWide)), top};
}

// Where a duplicate of the page goes: the square of a fifth of the
// pasteboard standing on the page's lower-left corner, cut to the document
// bounds, then to the active view's visible area (that area alone when the
// two do not meet).
FixedRect DuplicateArea(DocMan* document, Object* page, const GrafView* fallbackView) {
    const Fixed side = (kPasteboardMax - kPasteboardMin) / 5;
    const FixedRect rect = PageGetRect(page);
    FixedRect bounds;
    document->GetBounds(&bounds);
    FixedRect square{rect.x0, rect.y0, std::min(rect.x0 + side, bounds.x1), std::min(rect.y0 + side, bounds.y1)};
    BlackBoard* app = GetAppBoard();
    const auto* active = ObjectCast<GrafView>(app ? app->Lookup(MNameIntern("ActiveView")) : nullptr);
    if (!active)
        active = fallbackView;
    FixedRect visible;
    active->GetVisibleDocRect(&visible);
    if (!Meets(visible, square))
        return visible;
    return FixedRect{std::max(square.x0, visible.x0), std::max(square.y0, visible.y0),
                     std::min(square.x1, visible.x1), std::min(square.y1, visible.y1)};
}

}  // namespace grafview_commands_detail

void GrafView::AddPageLikeCurrent() {
    DocMan* doc = GetDocMan();
    Object* page = grafview_commands_detail::BoardValue(this, "CurrentPage");
    if (!doc || !page)
        return;
    const Fixed width = GetTagFixed(page, tag::kPageWidth);
    const Fixed height = GetTagFixed(page, tag::kPageHeight);
    FixedRect area = grafview_commands_detail::AddPageArea(doc, page);
    AddPagesCmd(doc, GetCommandName(grafview_commands_detail::kAddPagesItem), 1, GetTagInt(page, tag::kPageKind),
                width, height, GetTagFixed(page, tag::kPageBleed), height < width, &area, nullptr,
                GetTagObject(page, tag::kPageCustomPaper));
}

void GrafView::DeleteCurrentPage() {
    DocMan* doc = GetDocMan();
    auto* pages = ObjectCast<MList>(grafview_commands_detail::BoardValue(this, "PageList"));
    Object* page = grafview_commands_detail::BoardValue(this, "CurrentPage");
    if (!doc || !page || !pages || pages->Count() < 2)
        return;
    OPtr<AssocCmd> command =
        DeletePageCmd(doc, GetCommandName(grafview_commands_detail::kDeletePageItem), page, true);
    DoCommandUnlessEmpty(doc, command.get());
}

FixedRect GrafView::AddPageAtCornerArea(Object* page) {
    DocMan* doc = GetDocMan();
    return doc && page ? grafview_commands_detail::DuplicateArea(doc, page, this) : FixedRect{};
}

void GrafView::AddPageAtCorner() {
    DocMan* doc = GetDocMan();
    Object* page = grafview_commands_detail::BoardValue(this, "CurrentPage");
    if (!doc || !page)
        return;
    FixedRect area = grafview_commands_detail::DuplicateArea(doc, page, this);
    // At a fitted zoom the visible area holds only the page itself, and the
    // copy went to the pasteboard's top row, far from the page. When the
    // area has no free place for a page of this size, the copy is placed
    // as Add Page places a page: to the right of the current one.
    {
        OPtr<VMpObj> probe(NewVMpObj());
        PutTagFixed(probe.get(), tag::kPageWidth, GetTagFixed(page, tag::kPageWidth));
        PutTagFixed(probe.get(), tag::kPageHeight, GetTagFixed(page, tag::kPageHeight));
        if (!PlacePage(doc->GetPageList(), probe.get(), false, &area))
            area = grafview_commands_detail::AddPageArea(doc, page);
    }
    DuplicatePageAt(doc, GetCommandName(grafview_commands_detail::kDuplicatePageItem), page, &area);
}

void GrafView::SetUnits(int16_t code) {
    grafview_commands_detail::PostingErrors(0, [&] {
        DocMan* doc = GetDocMan();
        auto* units = doc ? ObjectCast<UnitHandler>(doc->GetValue("Units")) : nullptr;
        if (!units)
            return;
        OPtr<UnitHandler> copy(static_cast<UnitHandler*>(units->Clone()));
        copy->SetUnits(code);
        doc->SetCurrent("Units", copy.get());
    });
}

}  // namespace iw
