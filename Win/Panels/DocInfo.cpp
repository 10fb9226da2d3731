/*
 * Keeps the document page panel in step with the document and turns its choices into page
 * commands. Published values arrive in Notify, which refreshes the shown_ record and hands it to
 * the aide; the editing methods go the other way, limiting the values they are given, running a
 * command and posting an ExceptionRec as an error. Applying, releasing and converting master pages
 * share RunOnTargetPages, which picks the pages. A page drag is a session: BeginPageDrag builds
 * the free space, ConstrainPageDrag fits each proposed rectangle into it, and ClearFreeSpace ends
 * it.
 */
#include "Win/Panels/DocInfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/MasterPageBuilders.h"
#include "Core/Command/PageCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Pages.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/VDict.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Panels/InspectorPages.h"
#include "Win/View/GrafView.h"
#include "symbols/SymbolEditDocs.h"
#include "tools/PageTool.h"

namespace iw {

namespace docinfo_detail {
constexpr int32_t kModifyPageName = 82, kAddPagesName = 83, kDeletePageName = 84, kMovePageName = 85,
                  kDuplicatePageName = 86;
// The area pages are dragged in: the pasteboard shrunk by 36 points.
constexpr Fixed kDragAreaMin = 0, kDragAreaMax = 16092 * kFixedOne;
// Both axes must be closer than this; a distance of exactly 36 points does not snap.
constexpr Fixed kCornerSnap = 36 * kFixedOne;
// The question before a page with something on it is removed (list 20801).
constexpr int32_t kRemoveFilledPageQuestion = 4;
// Indexed by page kind, giving the row in the size list. Several kinds share a row, so the way
// back through kPositionToKind may give another kind: kind 3 has row 1, and row 1 gives kind 4.
constexpr int32_t kKindToPosition[14] = {9, 6, 6, 1, 1, 4, 5, 0, 2, 3, 7, 8, 8, 0};
constexpr int32_t kPositionToKind[11] = {7, 4, 8, 9, 5, 6, 2, 10, 12, 0, 6};

// std::to_chars ignores the locale, so the decimal point is a point on every system. A number that
// does not fit the buffer is written as zero.
void AppendNumber(std::string& out, double v) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    if (ec == std::errc())
        out.append(buffer, end);
    else
        out += "0.000000";
}

Object* CurrentPageOf(DocMan* document) {
    return document ? document->GetValue("CurrentPage") : nullptr;
}

// The document must not be null; callers test it, or the current page taken from it, first.
bool IsSubDocument(DocMan* document) {
    return document->GetClassId() == classid::kMasterPageDocMan || document->GetClassId() == classid::kSymbolDocMan;
}

GrafView* ActiveView() {
    BlackBoard* board = GetAppBoard();
    return ObjectCast<GrafView>(board ? board->Lookup(MNameIntern("ActiveView")) : nullptr);
}

// Rectangles that do not meet give an inverted result, which Empty recognises: x ranges 0 to 10
// and 20 to 30 give x0 = 20 and x1 = 10.
FixedRect Intersection(const FixedRect& a, const FixedRect& b) {
    return FixedRect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
bool Empty(const FixedRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

// The rectangle's corners in the order the snap tests them: lower-left,
// upper-right, upper-left, lower-right.
void Corners(const FixedRect& r, FixedPoint out[4]) {
    out[0] = {r.x0, r.y0};
    out[1] = {r.x1, r.y1};
    out[2] = {r.x0, r.y1};
    out[3] = {r.x1, r.y0};
}

// The page tool's target pages (or the current page) that `wanted` keeps,
// given to `run`; false when none is left. A failure is posted under the
// command's name.
template <class Wanted, class Run>
bool RunOnTargetPages(DocMan* document, int32_t nameItem, Wanted wanted, Run run) {
    // The predicate receives the master page a target page uses, null for none. Kept pages go to a
    // list of their own, so the command sees no page that needs no change.
    OPtr<MList> targets(CollectTargetPages(document));
    OPtr<MList> pages(NewMList(classid::kObject));
    for (int32_t i = 0; i < targets->Count(); ++i)
        if (wanted(PageMasterPage(document, targets->At(i))))
            pages->Append(targets->At(i));
    // Returning before the command runs means a choice that affects no page leaves nothing to
    // undo.
    if (pages->Count() == 0)
        return false;
    try {
        return run(pages.get());
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, GetCommandName(nameItem));
        return false;
    }
}

}  // namespace docinfo_detail

// Custom sizes have no fixed row and give -1. A kind outside the table falls back to row 6.
int32_t DocPageListPosition(int32_t kind) {
    if (kind == kPaperCustom)
        return -1;
    return kind >= 0 && kind < 14 ? docinfo_detail::kKindToPosition[kind] : 6;
}

// Any position outside the eleven fixed rows, negative ones included, counts as a custom size.
int32_t DocPageKindOfPosition(int32_t position) {
    return position >= 0 && position <= 10 ? docinfo_detail::kPositionToKind[position] : kPaperCustom;
}

Fixed ClampPageSide(Fixed side) { return std::clamp(side, 9 * kFixedOne, 15984 * kFixedOne); }
Fixed ClampPageBleed(Fixed bleed) { return std::clamp(bleed, Fixed(0), 72 * kFixedOne); }

// Text that gives no finite number counts as 0 and is then moved into the allowed range. The first
// clamp comes before the rounding because lround has no defined result for values beyond its
// range.
int32_t ResolutionFromText(std::string_view text) {
    double v = EvalSumExpression(text);
    if (!std::isfinite(v))
        v = 0;
    v = std::clamp(v, -32767.0, 32767.0);
    return std::clamp(int32_t(std::lround(v)), kMinTargetResolution, kMaxTargetResolution);
}

std::string FormatCustomPageSize(double width, double height, std::string_view name) {
    std::string out;
    docinfo_detail::AppendNumber(out, width);
    out += ' ';
    docinfo_detail::AppendNumber(out, height);
    out += ' ';
    out.append(name);
    return out;
}

// Gives 1 inside a master page's own document, 2 when the current page carries an instance of a
// master page, and 0 otherwise, also without a document or a page. The document class is tested
// first, so 1 does not depend on a current page.
int32_t PageMasterState(DocMan* document) {
    if (!document)
        return 0;
    if (document->GetClassId() == classid::kMasterPageDocMan)
        return 1;
    Object* page = docinfo_detail::CurrentPageOf(document);
    if (!page)
        return 0;
    OPtr<MList> masters(NewMList());
    document->CollectMasterPages(masters.get());
    for (int32_t i = 0; i < masters->Count(); ++i)
        if (auto* master = ObjectCast<MasterPageSymbolClass>(masters->At(i)); master && master->FindInstanceForPage(page))
            return 2;
    return 0;
}

// The result is a new list, never null, which callers hold in an OPtr. The page tool's selection
// wins while that tool is current and has pages selected; otherwise the list holds the current
// page, or nothing.
MList* CollectTargetPages(DocMan* document) {
    MList* out = NewMList(classid::kObject);
    if (!document)
        return out;
    if (PageToolIsCurrent(document))
        if (MList* selected = GetPageTool()->GetSelectedPages())
            for (int32_t i = 0; i < selected->Count(); ++i)
                out->Append(selected->At(i));
    if (out->Count() == 0)
        if (Object* page = docinfo_detail::CurrentPageOf(document))
            out->Append(page);
    return out;
}

// Asks whether at least one target page has a master page (flag true) or lacks one (flag false). A
// mixed selection answers true to both. Documents other than the main one give false.
bool TargetPagesHaveMaster(DocMan* document, bool flag) {
    if (!document || document->GetMainDocMan() != document)
        return false;
    OPtr<MList> pages(CollectTargetPages(document));
    for (int32_t i = 0; i < pages->Count(); ++i)
        if ((PageMasterPage(document, pages->At(i)) != nullptr) == flag)
            return true;
    return false;
}

// The area starts at the current page's upper-left corner and spans a fifth of the document's
// bounds each way. With bounds of 0 to 1000 and a page whose left is 100 and top 900, it is x 100
// to 300 and y 700 to 900, then cut to the bounds.
FixedRect ComputePlacementArea(DocMan* document, int32_t overviewMode) {
    using namespace docinfo_detail;
    FixedRect bounds{};
    if (!document)
        return bounds;
    document->GetBounds(&bounds);
    FixedRect visible = bounds;
    bool haveView = false;
    // The active view counts only when it shows this document; another document's visible part
    // would put pages in an unrelated place.
    if (GrafView* view = ActiveView(); view && view->GetDocMan() == document && view->GetAideLink())
        haveView = view->GetVisibleDocRect(&visible);
    Object* page = CurrentPageOf(document);
    MList* pages = document->GetPageList();
    if (!page || !pages || pages->Count() == 0)
        return haveView ? visible : bounds;
    const FixedRect r = PageGetRect(page);
    // The differences are taken in 64 bits because the span between two 32-bit coordinates may not
    // fit in 32 bits. The edges below are limited to the 32-bit range for the same reason.
    const Fixed fifthW = Fixed((int64_t(bounds.x1) - bounds.x0) / 5);
    const Fixed fifthH = Fixed((int64_t(bounds.y1) - bounds.y0) / 5);
    FixedRect area{r.x0, Fixed(std::max<int64_t>(int64_t(r.y1) - fifthH, INT32_MIN)),
                   Fixed(std::min<int64_t>(int64_t(r.x0) + fifthW, INT32_MAX)), r.y1};
    area = Intersection(area, bounds);
    // This mode ignores what is on screen. The other modes keep to the visible part of the area,
    // and take the whole visible rectangle when the area is out of sight.
    if (overviewMode == DocInfoAide::kModeFifteenth || !haveView)
        return area;
    const FixedRect seen = Intersection(area, visible);
    return Empty(seen) ? visible : seen;
}

// Takes the first pair of corners in range, in list order and then corner order, not the nearest
// pair. Corners that already coincide also count, so true does not mean that the rectangle moved.
bool SnapToPageCorners(MList* pages, Object* dragged, FixedRect* rect) {
    using namespace docinfo_detail;
    if (!pages || !rect)
        return false;
    FixedPoint mine[4];
    Corners(*rect, mine);
    for (int32_t i = 0; i < pages->Count(); ++i) {
        Object* other = pages->At(i);
        if (!other || other == dragged)
            continue;
        FixedPoint theirs[4];
        Corners(PageGetRect(other), theirs);
        for (const FixedPoint& a : mine)
            for (const FixedPoint& b : theirs) {
                const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
                if (std::llabs(dx) < kCornerSnap && std::llabs(dy) < kCornerSnap) {
                    // Both edges of an axis move by the same amount, so the size is kept. A corner
                    // at (100, 100) near one at (120, 90) shifts the rectangle by 20 and -10.
                    rect->x0 = Fixed(rect->x0 + dx);
                    rect->x1 = Fixed(rect->x1 + dx);
                    rect->y0 = Fixed(rect->y0 + dy);
                    rect->y1 = Fixed(rect->y1 + dy);
                    return true;
                }
            }
    }
    return false;
}

// The stored pointers may refer to libraries that are already gone, so each is tested with
// IsValidObject before it is cast or called.
DocInfo::~DocInfo() {
    for (Object* library : libraries_)
        if (IsValidObject(library))
            if (auto* events = ObjectCast<SymbolLibrary>(library))
                events->RemoveListener(this);
}

void DocInfo::ListenToLibrary(DocMan* document) {
    Block* block = document ? document->AccessBlock() : nullptr;
    auto* library = block ? ObjectCast<SymbolLibrary>(block->GetSymbolLibrary()) : nullptr;
    if (!library)
        return;
    library->AddListener(this);
    // Each library is recorded once for the destructor. Libraries of documents shown earlier stay
    // in the list, so their changes still reach this panel.
    if (std::find(libraries_.begin(), libraries_.end(), library) == libraries_.end())
        libraries_.push_back(library);
}

// A change to a symbol that is not a master page leaves the list alone. A null item names no
// particular symbol, so the list is filled again to be sure.
void DocInfo::MasterPagesChanged(Object* item) {
    if (item && !ObjectCast<MasterPageSymbolClass>(item))
        return;
    if (auto* aide = ObjectCast<DocInfoAide>(PeekAide()))
        aide->FillMasterList(Document());
}

void DocInfo::SymbolAdded(Object*, Object* item) { MasterPagesChanged(item); }
void DocInfo::SymbolRenamed(Object* item) { MasterPagesChanged(item); }
void DocInfo::LibraryChanged(Object*, Object* item) { MasterPagesChanged(item); }

// Success is judged by the page count before and after, so a command that adds no page gives false
// even without an error. Documents of master pages and symbols take no new pages.
bool DocInfo::AddPages(int32_t count, int32_t kind, Fixed bleed, bool landscape, Fixed width, Fixed height,
                       const FixedRect& area, Object* customSize, Object* masterPage) {
    DocMan* document = Document();
    if (!document || docinfo_detail::IsSubDocument(document))
        return false;
    MName* name = GetCommandName(docinfo_detail::kAddPagesName);
    MList* pages = document->GetPageList();
    const int32_t before = pages ? pages->Count() : 0;
    try {
        FixedRect place = area;
        AddPagesCmd(document, name, std::clamp(count, 1, 200), kind, ClampPageSide(width), ClampPageSide(height),
                    ClampPageBleed(bleed), landscape, &place, masterPage,
                    kind == kPaperCustom ? customSize : nullptr);
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, name);
        return false;
    }
    // The list is fetched again, not reused, because the command may have changed what the
    // document returns.
    pages = document->GetPageList();
    return pages && pages->Count() > before;
}

bool DocInfo::DuplicateCurrentPage(const FixedRect& area) {
    DocMan* document = Document();
    Object* page = docinfo_detail::CurrentPageOf(document);
    if (!page || docinfo_detail::IsSubDocument(document))
        return false;
    MName* name = GetCommandName(docinfo_detail::kDuplicatePageName);
    OPtr<Object> hold(page);
    MList* pages = document->GetPageList();
    const int32_t before = pages ? pages->Count() : 0;
    try {
        DuplicatePageAt(document, name, page, &area);
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, name);
        return false;
    }
    // Keeps the original as the current page when the command has made another one current, so
    // duplicating again copies the same page.
    if (docinfo_detail::CurrentPageOf(document) != page)
        document->SetValue("CurrentPage", page);
    pages = document->GetPageList();
    return pages && pages->Count() > before;
}

bool DocInfo::NewMasterPage() {
    DocMan* document = Document();
    if (!document)
        return false;
    try {
        return NewMasterPageFromCurrentPage(document, nullptr) != nullptr;
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, GetCommandName(kNewMasterPageItem));
        return false;
    }
}

// Position 0 means no master page, and master pages count from 1: position 3 takes the entry at
// index 2. Pages that already use the chosen master page are left out, so choosing it again does
// nothing.
bool DocInfo::ApplyMasterPageAt(int32_t position) {
    DocMan* document = Document();
    if (!document || document->GetMainDocMan() != document || position < 0)
        return false;
    OPtr<MList> masters(DocumentMasterPages(document));
    MasterPageSymbolClass* master = nullptr;
    if (position > 0) {
        if (position > masters->Count())
            return false;
        master = ObjectCast<MasterPageSymbolClass>(masters->At(position - 1));
        if (!master)
            return false;
    }
    return docinfo_detail::RunOnTargetPages(
        document, kApplyMasterPageItem, [master](Object* used) { return used != master; },
        [&](MList* pages) { return ApplyMasterPageToPages(document, pages, master, false); });
}

// Only pages that have a master page are handed on. The call differs from choosing position 0 in
// its last argument.
bool DocInfo::ReleaseMasterPages() {
    DocMan* document = Document();
    if (!document)
        return false;
    return docinfo_detail::RunOnTargetPages(
        document, kReleaseMasterPageItem, [](Object* used) { return used != nullptr; },
        [&](MList* pages) { return ApplyMasterPageToPages(document, pages, nullptr, true); });
}

// Pages that already use a master page are skipped; when no others are left the result is false.
bool DocInfo::ConvertToMasterPages() {
    DocMan* document = Document();
    if (!document)
        return false;
    return docinfo_detail::RunOnTargetPages(
        document, kConvertToMasterPagesItem, [](Object* used) { return used == nullptr; },
        [&](MList* pages) { return ConvertPagesToMasterPages(document, pages); });
}

// Positions count from 1 as in ApplyMasterPageAt, but 0 is refused because there is nothing to
// edit. An edit document that already exists is brought up again; otherwise GetEditDocMan provides
// one.
DocMan* DocInfo::EditMasterPage(int32_t position) {
    DocMan* document = Document();
    if (!document || position < 1)
        return nullptr;
    OPtr<MList> masters(DocumentMasterPages(document));
    if (position > masters->Count())
        return nullptr;
    auto* master = ObjectCast<MasterPageSymbolClass>(masters->At(position - 1));
    try {
        // A master page is edited in its own document, kept with it.
        if (MasterPageDocMan* edit = master ? master->GetDocMan() : nullptr) {
            edit->ShowEditWindow();
            return edit;
        }
        return master ? GetEditDocMan(master, 0) : nullptr;
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, nullptr);
        return nullptr;
    }
}

// The free space is the drag area less every page except the dragged one, whose own place must
// stay available. It is computed once, so pages changed during the drag are not taken into
// account.
void DocInfo::BeginPageDrag(Object* page) {
    using namespace docinfo_detail;
    freeSpace_ = NewFreeSpace(FixedRect{kDragAreaMin, kDragAreaMin, kDragAreaMax, kDragAreaMax});
    dragging_ = true;
    draggedPage_ = page;
    DocMan* document = Document();
    MList* pages = document ? document->GetPageList() : nullptr;
    for (int32_t i = 0; pages && i < pages->Count(); ++i)
        if (pages->At(i) != page)
            FreeSpaceSubtract(freeSpace_, PageGetRect(pages->At(i)));
}

// The order matters: the grid first, then the nearest free place, then the corner snap. The snap
// can push the rectangle onto another page, so the free space is asked once more after it. Outside
// a drag, only the grid and the snap apply.
void DocInfo::ConstrainPageDrag(FixedRect* rect) {
    if (!rect)
        return;
    SnapPageToGrid(rect);
    if (dragging_)
        FreeSpaceNearest(freeSpace_, *rect, rect);
    DocMan* document = Document();
    if (SnapToPageCorners(document ? document->GetPageList() : nullptr, draggedPage_, rect) && dragging_)
        FreeSpaceNearest(freeSpace_, *rect, rect);
}

// The dragged page is forgotten too; otherwise a later snap would go on leaving that page out.
void DocInfo::ClearFreeSpace() {
    freeSpace_ = FreeSpace{};
    dragging_ = false;
    draggedPage_ = nullptr;
}

// A page that is already at the given corner is made current and the result is false; true means
// that a move command was run. The command takes a distance: from x 100 to x 150 it is 50. Zooming
// follows either way, but not after an error.
bool DocInfo::MoveOrSelectPage(Object* page, Fixed x, Fixed y, bool withElements, bool zoom) {
    DocMan* document = Document();
    if (!document || !page)
        return false;
    OPtr<Object> hold(page);
    const FixedRect r = PageGetRect(page);
    MName* name = GetCommandName(docinfo_detail::kMovePageName);
    bool moved = false;
    try {
        if (r.x0 == x && r.y0 == y) {
            document->SetValue("CurrentPage", page);
        } else {
            OPtr<AssocCmd> command = MovePageCmd(document, name, page, x - r.x0, y - r.y0, withElements, nullptr);
            if (command) {
                DoCommandUnlessEmpty(document, command.get());
                moved = true;
            }
        }
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, name);
        return false;
    }
    if (zoom)
        if (GrafView* view = docinfo_detail::ActiveView(); view && view->GetDocMan() == document)
            view->ZoomToObject(nullptr);
    return moved;
}

DocMan* DocInfo::Document() {
    DocMan* document = DocManFromManager(this);
    return document ? document : GetCurrentDocMan();
}

void DocInfo::AttachDocument() {
    DocPanel::AttachDocument();
    // Notify tells these keys and AppIdle apart, so a key added here needs a branch there.
    for (const char* key : {"Units", "DocMan", "CurrentDocMan", "CurrentPage", "PageList", "TargetResolution"})
        Subscribe(MNameIntern(key), 1, true);
    Subscribe(MNameIntern("AppIdle"), 1, false);
}

// Fills shown_ without touching the sheet. With no current page the former values stay, so callers
// test for a page before they show them.
void DocInfo::ShowCurrentPage(DocMan* document) {
    Object* page = docinfo_detail::CurrentPageOf(document);
    if (!page)
        return;
    shown_.kind = int32_t(GetTagInt(page, tag::kPageKind));
    shown_.width = GetTagFixed(page, tag::kPageWidth);
    shown_.height = GetTagFixed(page, tag::kPageHeight);
    shown_.bleed = GetTagFixed(page, tag::kPageBleed);
    // Orientation is read from the sides and not from a stored flag: 792 by 612 is landscape, and
    // a square page is not.
    shown_.landscape = shown_.height < shown_.width;
    shown_.customSize = shown_.kind == kPaperCustom ? GetTagObject(page, tag::kPageCustomPaper) : nullptr;
    shown_.masterState = PageMasterState(document);
    shown_.listPosition = DocPageListPosition(shown_.kind);
}

void DocInfo::Notify(Object* key, Object* value) {
    DocPanel::Notify(key, value);
    DocMan* document = Document();
    auto* aide = ObjectCast<DocInfoAide>(PeekAide());
    // shown_ may still describe an earlier page, so nothing goes to the sheet while the document
    // has no current page.
    const auto showPage = [&] {
        if (aide && document && document->GetValue("CurrentPage"))
            aide->ShowPage(shown_.kind, shown_.landscape, shown_.width, shown_.height, shown_.bleed,
                           shown_.customSize, shown_.masterState);
    };
    if (IsKey(key, "CurrentPage") || IsKey(key, "Units") || IsKey(key, "CurrentDocMan")) {
        if (!document)
            shown_.listPosition = 6;
        // shown_ has to be refreshed before showPage runs at the end of this branch, or the sheet
        // would get the values of the former page.
        ShowCurrentPage(document);
        shown_.pageListStale = true;
        if (aide && IsKey(key, "Units"))
            aide->SetTarget(value);
        if (IsKey(key, "CurrentDocMan")) {
            // The aide learns of the new document before showPage sends it a page of that
            // document.
            if (aide)
                aide->DocumentChanged(ObjectCast<DocMan>(value));
            ListenToLibrary(ObjectCast<DocMan>(value));
        }
        showPage();
    } else if (IsKey(key, "TargetResolution")) {
        auto* text = ObjectCast<MString>(value);
        // A missing value counts as 0 and is then moved into the allowed range.
        shown_.resolution = std::clamp<int32_t>(text ? MStringToShort(text) : 0, kMinTargetResolution,
                                                kMaxTargetResolution);
        if (aide)
            aide->SetResolution(shown_.resolution);
    } else if (IsKey(key, "DocMan")) {
        shown_.enabled = value != nullptr && document && document->AcceptsElements();
        if (aide) {
            aide->Enable(shown_.enabled);
            // The document the page follows changed: its master pages.
            aide->FillMasterList(ObjectCast<DocMan>(value));
        }
    } else if (IsKey(key, "PageList")) {
        // Only noted here and passed on at the next AppIdle, so a command that changes the list
        // many times refreshes the sheet once.
        shown_.pageListStale = true;
    } else if (IsKey(key, "AppIdle")) {
        if (shown_.pageListStale && aide)
            aide->PageListChanged();
        shown_.pageListStale = false;
    }
}

// The changes go into a clone, and the document's own page stays as it is until the command runs.
// True also covers the case where nothing differed; false means no page or a posted error.
bool DocInfo::ApplyPageSetup(int32_t kind, bool landscape, Fixed width, Fixed height, Fixed bleed,
                             Object* customSize) {
    using namespace docinfo_detail;
    DocMan* document = Document();
    Object* page = CurrentPageOf(document);
    if (!document || !page)
        return false;
    MName* name = GetCommandName(kModifyPageName);
    try {
        // A standard kind takes its sides from PaperSize, whatever the caller passed. The other
        // two kinds keep the caller's sides, swapped when they contradict the orientation:
        // landscape with 612 by 792 becomes 792 by 612.
        if (kind != kPaperCallersSize && kind != kPaperCustom) {
            PaperSize(kind, landscape, &width, &height);
        } else if (landscape ? width < height : width > height) {
            std::swap(width, height);
        }
        OPtr<Object> copy(page->Clone());
        PutTagInt(copy.get(), tag::kPageKind, kind);
        PutTagFixed(copy.get(), tag::kPageWidth, ClampPageSide(width));
        PutTagFixed(copy.get(), tag::kPageHeight, ClampPageSide(height));
        PutTagFixed(copy.get(), tag::kPageBleed, ClampPageBleed(bleed));
        // The record is stored with the custom kind only, so a page changed to another kind no
        // longer refers to a document size.
        PutTagObject(copy.get(), tag::kPageCustomPaper, kind == kPaperCustom ? customSize : nullptr);
        // Nothing new (Enter again, a choice that gives the same page) is no
        // change and no undo step.
        if (GetTagInt(copy.get(), tag::kPageKind) == GetTagInt(page, tag::kPageKind) &&
            GetTagFixed(copy.get(), tag::kPageWidth) == GetTagFixed(page, tag::kPageWidth) &&
            GetTagFixed(copy.get(), tag::kPageHeight) == GetTagFixed(page, tag::kPageHeight) &&
            GetTagFixed(copy.get(), tag::kPageBleed) == GetTagFixed(page, tag::kPageBleed) &&
            GetTagObject(copy.get(), tag::kPageCustomPaper) == GetTagObject(page, tag::kPageCustomPaper))
            return true;
        // Measured on the copy, since the new sides may reach beyond the page area even where the
        // old ones did not. The throw ends in the handler below, like a failing command.
        FixedRect r = PageGetRect(copy.get());
        if (r.x0 < kPageAreaMin || r.y0 < kPageAreaMin || r.x1 > kPageAreaMax || r.y1 > kPageAreaMax)
            throw ExceptionRec(kPageOutOfRange);
        OPtr<AssocCmd> command = ModifyPageCmd(document, name, page, copy.get(), true);
        if (command)
            DoCommandUnlessEmpty(document, command.get());
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, name);
        // Publishing the unchanged page again sends its real values back to the sheet, which still
        // shows the refused ones.
        document->SetValue("CurrentPage", page);
        return false;
    }
    return true;
}

// The result is false when the user declines, when the page is the document's last one, and in
// documents of master pages or symbols. A null document is covered by the test for a null page.
bool DocInfo::RemoveCurrentPage(bool ask) {
    DocMan* document = Document();
    Object* page = docinfo_detail::CurrentPageOf(document);
    if (!page || document->GetClassId() == classid::kMasterPageDocMan ||
        document->GetClassId() == classid::kSymbolDocMan)
        return false;
    auto* pages = ObjectCast<MList>(document->GetValue("PageList"));
    if (!pages || pages->Count() < 2)
        return false;
    MName* name = GetCommandName(docinfo_detail::kDeletePageName);
    try {
        if (ask) {
            FixedRect bleed{};
            // The test uses the bleed rectangle, so an element that lies only in the bleed also
            // brings up the question.
            PageGetBleedRect(page, &bleed);
            OrderList* order = document->GetOrderList();
            OPtr<List> hits(order ? order->HitTest(bleed, false, false, false, false, true, nullptr) : nullptr);
            // Instances from the master page layer do not count as content; a page with nothing
            // else on it is removed without asking.
            if (hits)
                DropMasterLayerInstances(hits.get());
            if (hits && hits->Count() > 0 && !AskYesNo(docinfo_detail::kRemoveFilledPageQuestion, nullptr, false))
                return false;
        }
        // The page is held because deleting it may end the document's own hold on it while the
        // command is still being built and run.
        OPtr<Object> hold(page);
        OPtr<AssocCmd> command = DeletePageCmd(document, name, page, true);
        if (command)
            DoCommandUnlessEmpty(document, command.get());
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, name);
        return false;
    }
    return true;
}

// Reads the document directly, so a sheet can be filled without waiting for a notification. The
// resolution is left alone when the document has none.
void DocInfo::ShowOnSheet(DocInfoAide* aide) {
    DocMan* document = Document();
    if (!aide || !document)
        return;
    ShowCurrentPage(document);
    auto* text = ObjectCast<MString>(document->GetValue("TargetResolution"));
    if (text)
        aide->SetResolution(MStringToShort(text));
    if (document->GetValue("CurrentPage"))
        aide->ShowPage(shown_.kind, shown_.landscape, shown_.width, shown_.height, shown_.bleed, shown_.customSize,
                       shown_.masterState);
}

void DocInfo::SetTargetResolution(int32_t dpi) {
    DocMan* document = Document();
    if (!document)
        return;
    // Limited before the comparison below, so an entry beyond the limit that ends up at the stored
    // value also counts as unchanged.
    dpi = std::clamp(dpi, kMinTargetResolution, kMaxTargetResolution);
    // The sheet applies the resolution with every page change; an unchanged
    // one is no change of the document.
    if (auto* now = ObjectCast<MString>(document->GetValue("TargetResolution")); now && MStringToShort(now) == dpi)
        return;
    try {
        // The value passes through a 16-bit integer, so kMaxTargetResolution must not exceed
        // 32767.
        OPtr<MString> text(ShortToMString(int16_t(dpi)));
        document->SetCurrent("TargetResolution", text.get());
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, nullptr);
    }
}

// A panel whose Init throws is deleted before the exception goes on, so callers get a fully set up
// panel or none.
DocInfo* NewDocInfo() {
    auto* panel = new DocInfo();
    try {
        panel->Init(classid::kDocInfo);
    } catch (...) {
        delete panel;
        throw;
    }
    return panel;
}

}  // namespace iw
