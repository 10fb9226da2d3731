/*
 * Keeps a document's pages as tagged records, finds room for them on the pasteboard and shows them
 * through page elements. The free functions read and write the records' tags; y grows upwards, so
 * a page's stored position is its lower left corner. ComputeBleedStrips leaves line segments in
 * the records, which PageElem::Draw later turns into the bleed outline and the shadow. A PageElem
 * holds its own copy of the page's rectangle, brought up to date by RefreshFromPage, and collects
 * the spot colours used on the page. BuildPageElements joins records, elements and guide groups in
 * the document's layers.
 */
#include "Core/Db/Pages.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Core/Props/ContainerServices.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Props/PropLst.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/RectList.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/RasterPass.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw {

IW_REGISTER_CLASS(PageElem);

namespace {

// Millimetres to 16.16 points at 72 / 25.4 points per millimetre, nearest.
constexpr Fixed Mm(int32_t mm) {
    // Scaling by 10 / 254 keeps the division in integers, and adding 127, half the divisor, rounds
    // to nearest for sizes that are not negative. 210 mm give about 595.28 points. The product
    // needs 64 bits: for 420 mm it is near 19.8 billion.
    return static_cast<Fixed>((int64_t{mm} * 72 * 65536 * 10 + 127) / 254);
}

constexpr Fixed Pt(int32_t pt) {
    return pt * kFixedOne;
}

// Selects the JIS B sizes instead of the ISO ones in PaperSize.
bool JapaneseEdition() {
    return Runtime::Get().editionCode == 1;
}

}  // namespace

void PaperSize(int32_t kind, bool landscape, Fixed* width, Fixed* height) {
    // Width and height are read as well as written: the two kinds that return early leave the
    // caller's values alone, and landscape has no effect on them. Kinds without a case of their
    // own get 612 x 792 points.
    Fixed w = *width;
    Fixed h = *height;
    switch (kind) {
    case kPaperCallersSize:
    case kPaperCustom:
        return;
    case 3:
    case 4:
        w = Mm(210), h = Mm(297);
        break;
    case 5:
        w = JapaneseEdition() ? Mm(182) : Mm(176);
        h = JapaneseEdition() ? Mm(257) : Mm(250);
        break;
    case 6:
        w = Pt(612), h = Pt(1008);
        break;
    case 7:
        w = Mm(297), h = Mm(420);
        break;
    case 8:
        w = Mm(148), h = Mm(210);
        break;
    case 9:
        w = JapaneseEdition() ? Mm(257) : Mm(250);
        h = JapaneseEdition() ? Mm(364) : Mm(353);
        break;
    case 10:
        w = Pt(792), h = Pt(1224);
        break;
    case 12:
        w = Pt(400), h = Pt(550);
        break;
    default:
        w = Pt(612), h = Pt(792);
        break;
    }
    // The table holds upright sizes, so kind 6 in landscape becomes 1008 x 612.
    if (landscape)
        std::swap(w, h);
    *width = w;
    *height = h;
}

VMpObj* NewPageRecord(int32_t kind, Fixed bleed, bool landscape, Fixed width, Fixed height, Object* customPaper) {
    return NewObjectWith<VMpObj>([&](VMpObj& page) {
        Fixed w = width;
        Fixed h = height;
        // For a custom kind the width and height passed in reach the record unchanged; for a
        // listed kind they are replaced.
        PaperSize(kind, landscape, &w, &h);
        // A new page starts at the origin in all its position pairs; PlacePage can give it a real
        // place later.
        for (TagId id : {tag::kPageX, tag::kPageY, tag::kPagePrintX, tag::kPagePrintY, tag::kPagePlacementX,
                         tag::kPagePlacementY, tag::kPagePlacedX, tag::kPagePlacedY})
            PutTagFixed(&page, id, 0);
        PutTagFixed(&page, tag::kPageWidth, w);
        PutTagFixed(&page, tag::kPageHeight, h);
        PutTagInt(&page, tag::kPageKind, kind);
        PutTagFixed(&page, tag::kPageBleed, bleed);
        if (kind == kPaperCustom && customPaper)
            PutTagObject(&page, tag::kPageCustomPaper, customPaper);
        // Called last, so the guide service receives a record that already has its size, kind and
        // bleed.
        PageCreateGuides(&page);
    });
}

FixedRect PageGetRect(const Object* page) {
    const Fixed x = GetTagFixed(page, tag::kPageX);
    const Fixed y = GetTagFixed(page, tag::kPageY);
    return FixedRect{x, y, x + GetTagFixed(page, tag::kPageWidth), y + GetTagFixed(page, tag::kPageHeight)};
}

void PageBoundRect(Object* page) {
    if (!page)
        return;
    // Each value is limited on its own and written back only when it changes, so a page within the
    // limits is not touched.
    for (TagId id : {tag::kPageX, tag::kPageY, tag::kPageWidth, tag::kPageHeight}) {
        const Fixed value = GetTagFixed(page, id);
        const Fixed bounded = std::clamp(value, -kMaxPageCoordinate, kMaxPageCoordinate);
        if (bounded != value)
            PutTagFixed(page, id, bounded);
    }
}

FixedRect PageListBounds(const MList* pages) {
    FixedRect bounds{};
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        const FixedRect r = PageGetRect(pages->At(i));
        // The first page replaces the zero rectangle instead of being joined to it; otherwise the
        // bounds would always take in the origin. A null or empty list gives the zero rectangle.
        if (i == 0) {
            bounds = r;
            continue;
        }
        bounds.x0 = std::min(bounds.x0, r.x0);
        bounds.y0 = std::min(bounds.y0, r.y0);
        bounds.x1 = std::max(bounds.x1, r.x1);
        bounds.y1 = std::max(bounds.y1, r.y1);
    }
    return bounds;
}


}  // namespace iw

namespace iw {

namespace pages_detail {

// Positions found by PlacePage and SnapPageToGrid follow this grid of 36 points. The gap is six
// grid steps, while the centre, at 55.5 steps, lies between two grid lines.
constexpr Fixed kGrid = 36 * kFixedOne;
constexpr Fixed kGap = 216 * kFixedOne;
constexpr Fixed kCentre = 1998 * kFixedOne;

// Integer division drops the remainder towards zero, which already rounds negative values up, so
// only the others need the addition. 37 points become 72 and -37 become -36.
Fixed RoundUp(Fixed v) {
    const int64_t q = (int64_t{v} + (v >= 0 ? kGrid - 1 : 0)) / kGrid;
    return static_cast<Fixed>(q * kGrid);
}

// The mirror case of RoundUp: only negative values need the correction. 37 points become 36 and
// -37 become -72.
Fixed RoundDown(Fixed v) {
    const int64_t q = (int64_t{v} - (v < 0 ? kGrid - 1 : 0)) / kGrid;
    return static_cast<Fixed>(q * kGrid);
}

// Halves go up: 18 points become 36 and -18 become 0.
Fixed RoundNearest(Fixed v) {
    return RoundDown(v + kGrid / 2);
}

FixedRect RectOf(const Object* page, bool useBleed) {
    FixedRect r = PageGetRect(page);
    if (useBleed)
        PageGetBleedRect(page, &r);
    return r;
}

// All four edges belong to the rectangle, so a point on an edge shared by two pages lies in both.
bool Contains(const FixedRect& r, Fixed x, Fixed y) {
    return r.x0 <= x && x <= r.x1 && r.y0 <= y && y <= r.y1;
}

// Rectangles that only share an edge do not overlap, which lets pages lie side by side.
bool StrictlyOverlap(const FixedRect& a, const FixedRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Keeps the page's four position pairs in step; changing kPageX alone would leave the print
// position at the old place.
void SetPlacement(Object* page, Fixed x, Fixed y) {
    for (TagId id : {tag::kPageX, tag::kPagePrintX, tag::kPagePlacementX, tag::kPagePlacedX})
        PutTagFixed(page, id, x);
    for (TagId id : {tag::kPageY, tag::kPagePrintY, tag::kPagePlacementY, tag::kPagePlacedY})
        PutTagFixed(page, id, y);
}

RectList* SegmentList(std::initializer_list<FixedRect> segments) {
    // The guard holds the list while segments are added; Hand then passes it to the caller, who
    // has to release it.
    NewGuard<RectList> list(NewRectList());
    for (const FixedRect& s : segments)
        list->AddUnique(s);
    return list.Hand();
}

}  // namespace pages_detail

Fixed PageGetBleedRect(const Object* page, FixedRect* out) {
    // The bleed widens the page by the same amount on all four sides; it is also returned for
    // callers that need only the number.
    const Fixed bleed = GetTagFixed(page, tag::kPageBleed);
    const FixedRect r = PageGetRect(page);
    *out = FixedRect{r.x0 - bleed, r.y0 - bleed, r.x1 + bleed, r.y1 + bleed};
    return bleed;
}

namespace pages_detail {

// Clearing the 16 fraction bits rounds towards minus infinity in two's complement: 1.25 becomes 1
// and -0.5 becomes -1.
Fixed FloorPoint(Fixed v) {
    return static_cast<Fixed>(static_cast<uint32_t>(v) & 0xFFFF0000u);
}

Fixed CeilPoint(Fixed v) {
    // Added in 64 bits because values near the top of the range would overflow. The sum is limited
    // first, so the largest result is 32767 points.
    const int64_t up = static_cast<int64_t>(v) + 0xFFFF;
    return static_cast<Fixed>(static_cast<uint64_t>(std::min<int64_t>(up, INT32_MAX)) & 0xFFFF0000u);
}

FixedRect RoundOut(const FixedRect& r) {
    return FixedRect{FloorPoint(r.x0), FloorPoint(r.y0), CeilPoint(r.x1), CeilPoint(r.y1)};
}

}  // namespace pages_detail

void PageContentBounds(Object* header, Object* page, FixedRect* out) {
    // An inverted rectangle stands for no content. It is stored first, so each early return below
    // reports it, and callers have to test for x0 > x1.
    const FixedRect empty{32767 * kFixedOne, 32767 * kFixedOne, -32767 * kFixedOne, -32767 * kFixedOne};
    *out = empty;
    auto* h = ObjectCast<IWDocHeader>(header);
    if (!h)
        return;
    // Without a page the first one of the document is taken.
    if (!page)
        if (MList* pages = h->GetPageList(); pages && pages->Count() > 0)
            page = pages->At(0);
    auto* block = ObjectCast<Block>(h->GetBlock());
    if (!page || !block)
        return;
    FixedRect bleed;
    PageGetBleedRect(page, &bleed);
    // Starts inverted so that it still is if no element adds its bounds; the test below then
    // recognises an empty result.
    FixedRect bounds{32000 * kFixedOne, 32000 * kFixedOne, -32000 * kFixedOne, -32000 * kFixedOne};
    block->GetElementBounds(true, h->TestFlags(0x80), true, &bounds, &bleed);
    if (bounds.x0 > bounds.x1 || bounds.y0 > bounds.y1)
        return;
    bounds = pages_detail::RoundOut(bounds);
    FixedRect clipped;
    // Rounding again after the clip is needed because the bleed edges can lie at fractions of a
    // point. The result may therefore reach past the bleed by less than one point.
    if (!FixedRectIntersect(bounds, bleed, clipped))
        return;
    *out = pages_detail::RoundOut(clipped);
}

FixedRect PageGetPrintRect(Object* page) {
    Fixed x = GetTagFixed(page, tag::kPagePrintX);
    Fixed y = GetTagFixed(page, tag::kPagePrintY);
    // A print position of (0, 0) counts as not set. It is then taken from the page's position and
    // stored, so this getter can change the record.
    if (x == 0 && y == 0) {
        x = GetTagFixed(page, tag::kPageX);
        y = GetTagFixed(page, tag::kPageY);
        PutTagFixed(page, tag::kPagePrintX, x);
        PutTagFixed(page, tag::kPagePrintY, y);
    }
    return FixedRect{x, y, x + GetTagFixed(page, tag::kPageWidth), y + GetTagFixed(page, tag::kPageHeight)};
}

Object* PageGetGuides(const Object* page) {
    return GetTagObject(page, tag::kPageGuides);
}

void PageSetGuides(Object* page, Object* guides) {
    PutTagObject(page, tag::kPageGuides, guides);
}

Object* PageGetGuideGroup(const Object* page) {
    return GetTagObject(page, tag::kPageGuideGroup);
}

void PageSetGuideGroup(Object* page, Object* group) {
    PutTagObject(page, tag::kPageGuideGroup, group);
}

bool PageHasGuidesTag(Object* page) {
    // A null page, or one that is not a VDict, counts as having no such tag.
    auto* dict = ObjectCast<VDict>(page);
    return dict && dict->TagState(tag::kPageGuides) != 0;
}

bool PageHasGuideGroupTag(Object* page) {
    auto* dict = ObjectCast<VDict>(page);
    return dict && dict->TagState(tag::kPageGuideGroup) != 0;
}

bool PageHasGuides(Object* page) {
    return PageHasGuidesTag(page) || PageHasGuideGroupTag(page);
}

void PageCreateGuides(Object* page) {
    // The guides come from a service that may not be installed; the page then goes without them.
    if (const auto createGuides = GetContainerServices().createPageGuides)
        createGuides(page);
}

bool PagesOverlap(MList* pages, const FixedRect& rect, FixedRect* out) {
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        const FixedRect p = PageGetRect(pages->At(i));
        // Only the existing page is widened by the gap, and the test is strict, so a distance of
        // exactly 216 points is accepted. The page reported through out is the plain one, without
        // the gap.
        const FixedRect grown{p.x0 - pages_detail::kGap, p.y0 - pages_detail::kGap, p.x1 + pages_detail::kGap,
                              p.y1 + pages_detail::kGap};
        if (pages_detail::StrictlyOverlap(rect, grown)) {
            if (out)
                *out = p;
            return true;
        }
    }
    return false;
}

bool PlacePage(MList* pages, Object* page, bool nearSearch, const FixedRect* area) {
    using namespace pages_detail;
    // Searches in rows from the top of the area downwards, each from left to right, and takes the
    // first place that keeps the gap to the other pages. On failure the page is put at the origin
    // and the result is false.
    const Fixed w = GetTagFixed(page, tag::kPageWidth);
    const Fixed h = GetTagFixed(page, tag::kPageHeight);
    if (!pages || pages->Count() == 0) {
        // A first page is centred and then moved to the grid by its left and top edges. For 612 x
        // 792 points the left edge is 1998 - 306 = 1692, and the top 1998 + 396 = 2394 goes down
        // to 2376, which puts the bottom at 1584.
        const Fixed top = RoundDown(kCentre + h / 2);
        SetPlacement(page, RoundUp(kCentre - w / 2), top - h);
        return true;
    }
    // Sorting by x makes PagesOverlap report the leftmost page in the way. It is a separate list,
    // so the document's page order stays as it is.
    OPtr<List> sorted(SortPagesByPosition(pages));
    FixedRect bounds{kGap, kGap, 3780 * kFixedOne, 3780 * kFixedOne};
    // The caller's area counts only when nearSearch is false.
    if (!nearSearch)
        bounds = area ? *area : FixedRect{kGap, kGap, 15876 * kFixedOne, 15876 * kFixedOne};
    Fixed upper = bounds.y1;
    // Compared in 64 bits, as a tall page could take the difference below the range of Fixed.
    while (int64_t{upper} - h >= bounds.y0) {
        const Fixed top = RoundDown(upper);
        const Fixed bottom = top - h;
        Fixed left = RoundUp(bounds.x0);
        Fixed lower = bounds.y0;
        while (int64_t{left} + w <= bounds.x1) {
            FixedRect met;
            if (!PagesOverlap(sorted.get(), FixedRect{left, bottom, left + w, top}, &met)) {
                SetPlacement(page, left, bottom);
                return true;
            }
            // Jumps past the page in the way instead of trying each grid step. If that page ends
            // at x = 828, the next try is at 828 + 216 = 1044.
            const Fixed next = RoundUp(met.x1 + kGap);
            // Remembers the highest bottom edge among the pages met in this row. The next row
            // starts one gap below it, the first height at which one of those pages is out of the
            // way.
            lower = std::max(lower, met.y0);
            // Ends the row if the position did not move right; the test on nextUpper does the same
            // for the rows, so the search cannot run forever.
            if (next <= left)
                break;
            left = next;
        }
        const Fixed nextUpper = lower - kGap;
        if (nextUpper >= upper)
            break;
        upper = nextUpper;
    }
    SetPlacement(page, 0, 0);
    return false;
}

Object* FindPageAt(MList* pages, FixedPoint point, bool useBleed) {
    // The first match in list order wins, also where pages overlap or share an edge.
    for (int32_t i = 0; pages && i < pages->Count(); ++i)
        if (pages_detail::Contains(pages_detail::RectOf(pages->At(i), useBleed), point.x, point.y))
            return pages->At(i);
    return nullptr;
}

Object* FindPageTouching(MList* pages, const FixedRect& rect, bool useBleed) {
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        const FixedRect r = pages_detail::RectOf(pages->At(i), useBleed);
        // A page matches when at least one corner of the rectangle lies in it, edges included. A
        // rectangle that encloses the page with room to spare has no corner in it and does not
        // match.
        if (pages_detail::Contains(r, rect.x0, rect.y0) || pages_detail::Contains(r, rect.x1, rect.y0) ||
            pages_detail::Contains(r, rect.x0, rect.y1) || pages_detail::Contains(r, rect.x1, rect.y1))
            return pages->At(i);
    }
    return nullptr;
}

Object* FindNearestPage(MList* pages, Fixed x, Fixed y, Fixed distance) {
    // Returns the first page in list order that lies within the distance on both axes; the
    // distances of several candidates are not compared.
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        const FixedRect r = PageGetRect(pages->At(i));
        const FixedRect grown{r.x0 - distance, r.y0 - distance, r.x1 + distance, r.y1 + distance};
        if (pages_detail::Contains(grown, x, y))
            return pages->At(i);
    }
    return nullptr;
}

namespace pages_detail {

// The pages inside the rectangle from index first on (first is inside).
List* PagesInRectFrom(MList* pages, int32_t first, const FixedRect& rect, bool useBleed) {
    NewGuard<List> found(NewList(classid::kObject));
    for (int32_t i = first; i < pages->Count(); ++i) {
        const FixedRect r = RectOf(pages->At(i), useBleed);
        if (rect.x0 <= r.x0 && r.x1 <= rect.x1 && rect.y0 <= r.y0 && r.y1 <= rect.y1)
            found->Append(pages->At(i));
    }
    return found.Hand();
}

}  // namespace pages_detail

List* PagesInRect(MList* pages, const FixedRect& rect, bool useBleed) {
    // The list is made only once a page is found inside, so the result is null, not an empty list,
    // when there is none. The caller owns the list.
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        const FixedRect r = pages_detail::RectOf(pages->At(i), useBleed);
        if (rect.x0 <= r.x0 && r.x1 <= rect.x1 && rect.y0 <= r.y0 && r.y1 <= rect.y1)
            return pages_detail::PagesInRectFrom(pages, i, rect, useBleed);
    }
    return nullptr;
}

Object* FindOverlappingPage(MList* pages, Object* page, Object* excluded, bool useBleed) {
    const FixedRect r = pages_detail::RectOf(page, useBleed);
    // A page that reaches beyond the pasteboard is returned as its own obstacle, so a null result
    // means that the position is free and within the limits.
    if (r.x0 < kPasteboardMin || r.y0 < kPasteboardMin || r.x1 > kPasteboardMax || r.y1 > kPasteboardMax)
        return page;
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        Object* other = pages->At(i);
        if (other == excluded || other == page)
            continue;
        if (pages_detail::StrictlyOverlap(r, pages_detail::RectOf(other, useBleed)))
            return other;
    }
    return nullptr;
}

void SnapPageToGrid(FixedRect* rect) {
    // The left and top edges decide, and the whole rectangle moves with them, so its size stays
    // the same. A left edge at 100 goes to 108 and a top at 800 to 792, which gives dx = 8 and dy
    // = -8.
    const Fixed dx = pages_detail::RoundNearest(rect->x0) - rect->x0;
    const Fixed dy = pages_detail::RoundNearest(rect->y1) - rect->y1;
    *rect = FixedRect{rect->x0 + dx, rect->y0 + dy, rect->x1 + dx, rect->y1 + dy};
}

List* SortPagesByPosition(MList* pages) {
    // A page goes before the first page with a greater x, or an equal x and
    // a greater y: a stable sort by (x, y).
    struct Keyed {
        Fixed x, y;
        Object* page;
    };
    // The positions are read once in advance, so the comparisons need no tag lookups. The caller
    // owns the list returned, and the list passed in is not reordered.
    std::vector<Keyed> keyed;
    for (int32_t i = 0; pages && i < pages->Count(); ++i)
        keyed.push_back(Keyed{GetTagFixed(pages->At(i), tag::kPageX), GetTagFixed(pages->At(i), tag::kPageY),
                              pages->At(i)});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    NewGuard<List> sorted(NewList(classid::kVMpObj));
    for (const Keyed& k : keyed)
        sorted->Append(k.page);
    return sorted.Hand();
}

void SortPagesForReading(MList* pages) {
    if (!pages)
        return;
    OPtr<List> order(NewList(pages->GetElemClass()));
    for (int32_t i = 0; i < pages->Count(); ++i) {
        Object* page = pages->At(i);
        const FixedRect p = PageGetRect(page);
        // Half the height is added to y0 because the sum y0 + y1 could overflow.
        const Fixed centre = p.y0 + (p.y1 - p.y0) / 2;
        int32_t at = order->Count();
        for (int32_t j = 0; j < order->Count(); ++j) {
            const FixedRect q = PageGetRect(order->At(j));
            const Fixed qCentre = q.y0 + (q.y1 - q.y0) / 2;
            // The page goes before the first one whose top is at or below its centre, or which
            // starts further right and has its centre below this page's top. With two pages at y 0
            // to 792, x = 0 goes before x = 828 by the second test; a page at y 1008 to 1800 goes
            // before both by the first. Without a match it goes to the end.
            if (centre >= q.y1 || (p.x0 < q.x0 && qCentre < p.y1)) {
                at = j;
                break;
            }
        }
        order->InsertAt(at, page);
    }
    // The list keeps its identity (and its class: a page list may be a
    // plain MList, which a List cannot swap with); the order holds the
    // pages meanwhile.
    pages->RemoveAll();
    for (int32_t i = 0; i < order->Count(); ++i)
        pages->Append(order->At(i));
}

void ComputeBleedStrips(MList* pages) {
    // Each page's strips depend on the positions of all the others, so moving a single page makes
    // the strips of its neighbours out of date too.
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        Object* page = pages->At(i);
        FixedRect b;
        PageGetBleedRect(page, &b);
        const FixedRect p = PageGetRect(page);
        // The four sides of the bleed rectangle, as segments without thickness. What lies under
        // another page's bleed is cut away below, so adjoining bleeds show no line between them.
        OPtr<RectList> outline(pages_detail::SegmentList({FixedRect{b.x0, b.y1, b.x1, b.y1},
                                                          FixedRect{b.x1, b.y0, b.x1, b.y1},
                                                          FixedRect{b.x0, b.y0, b.x1, b.y0},
                                                          FixedRect{b.x0, b.y0, b.x0, b.y1}}));
        // Only the right and bottom edges cast a shadow. Both segments run one point past the
        // lower right corner they share. They are cut by the other pages themselves, not by their
        // bleeds.
        OPtr<RectList> shadow(pages_detail::SegmentList(
            {FixedRect{p.x1, p.y0 - kFixedOne, p.x1, p.y1}, FixedRect{p.x0, p.y0, p.x1 + kFixedOne, p.y0}}));
        for (int32_t j = 0; j < pages->Count(); ++j) {
            if (j == i)
                continue;
            FixedRect otherBleed;
            PageGetBleedRect(pages->At(j), &otherBleed);
            outline->Subtract(otherBleed, false);
            shadow->Subtract(PageGetRect(pages->At(j)), false);
        }
        PutTagObject(page, tag::kPageBleedStrips, outline.get());
        PutTagObject(page, tag::kPageShadowStrips, shadow.get());
    }
}

// --- PageElem

PageElem::PageElem(const PageElem& other)
    : Element(other),
      page_(RetainObj(other.page_)),
      x_(other.x_),
      y_(other.y_),
      width_(other.width_),
      height_(other.height_),
      bleed_(other.bleed_),
      colors_(static_cast<MList*>(RetainObj(other.colors_))),
      transient_(other.transient_),
      masterPage_(other.masterPage_) {}

PageElem::~PageElem() {
    // The element holds one reference each to its page and its colour list; both are given back
    // here.
    ReleaseObj(std::exchange(page_, nullptr));
    ReleaseObj(std::exchange(colors_, nullptr));
}

void PageElem::SwapMembers(Object& other) {
    // Covers the same fields as the copy constructor; a new field has to be added in both places.
    Element::SwapMembers(other);
    auto& o = static_cast<PageElem&>(other);
    std::swap(page_, o.page_);
    std::swap(x_, o.x_);
    std::swap(y_, o.y_);
    std::swap(width_, o.width_);
    std::swap(height_, o.height_);
    std::swap(bleed_, o.bleed_);
    std::swap(colors_, o.colors_);
    std::swap(transient_, o.transient_);
    std::swap(masterPage_, o.masterPage_);
}

void PageElem::SetPage(Object* page) {
    // The new page is retained before the old one is released, so setting the same page again
    // cannot destroy it in between.
    Object* old = std::exchange(page_, RetainObj(page));
    ReleaseObj(old);
    RefreshFromPage();
}

void PageElem::RepointPage(Object* page) {
    // Unlike SetPage, this leaves the stored rectangle and bleed as they are; RefreshFromPage has
    // to be called if they should follow the new record.
    Object* old = std::exchange(page_, RetainObj(page));
    ReleaseObj(old);
}

void PageElem::RefreshFromPage() {
    // Without a page the last known geometry stays in force.
    if (!page_)
        return;
    x_ = GetTagFixed(page_, tag::kPageX);
    y_ = GetTagFixed(page_, tag::kPageY);
    width_ = GetTagFixed(page_, tag::kPageWidth);
    height_ = GetTagFixed(page_, tag::kPageHeight);
    bleed_ = GetTagFixed(page_, tag::kPageBleed);
}

void PageElem::MoveBy(Fixed dx, Fixed dy) {
    // Moves the element's copy only. The page record keeps its position, and the next
    // RefreshFromPage brings that back unless the record is moved too.
    x_ += dx;
    y_ += dy;
}

void PageElem::GetBBoxXformed(bool, const FixedMatrix*, FixedRect* out) {
    // The shadow falls to the right and below, so those two sides get at least 32 points even
    // without a bleed. With a bleed of 9 the box grows by 9 at the left and top and by 32 at the
    // right and bottom.
    const Fixed margin = std::max(bleed_, 32 * kFixedOne);
    *out = FixedRect{x_ - bleed_, y_ - margin, x_ + width_ + margin, y_ + height_ + bleed_};
}

void PageElem::PathForAll(const FixedMatrix*, OutlineSink& sink) {
    sink.MoveTo(x_, y_);
    sink.LineTo(x_ + width_, y_);
    sink.LineTo(x_ + width_, y_ + height_);
    sink.LineTo(x_, y_ + height_);
    sink.ClosePath();
}

void PageElem::Draw(DrawInfo& context) {
    constexpr int16_t kDrawHidden = 3;
    if (context.drawMode == kDrawHidden)
        return;
    // Falls back to one point per pixel when the context gives no size, so the shadow keeps a
    // width.
    const Fixed pixel = context.pixelSize > 0 ? context.pixelSize : kFixedOne;
    const Fixed thick = 3 * pixel;
    const FixedRect page = GetRect();
    PortSaver saver;
    PortSetGray(32768);
    PortSetLineWidth(0);
    // Mode 8 draws the shadow and the frame through the rasteriser's
    // rectangles, smoothed with the artwork.
    const bool raster = context.drawMode == kDrawFast && RasterDrawing();
    FixedRect segment;
    // The bleed outline is left out in this mode, while the shadow and the frame are still drawn.
    if (context.drawMode != kDrawFast)
        if (auto* outline = ObjectCast<RectList>(page_ ? GetTagObject(page_, tag::kPageBleedStrips) : nullptr))
            for (int32_t i = 0; outline->Get(i, &segment); ++i)
                PortFrameRect(segment);
    if (auto* shadow = ObjectCast<RectList>(page_ ? GetTagObject(page_, tag::kPageShadowStrips) : nullptr)) {
        for (int32_t i = 0; shadow->Get(i, &segment); ++i) {
            FixedRect strip;
            // ComputeBleedStrips makes vertical segments for the right edge and horizontal ones
            // for the bottom, and cutting keeps that direction, so equal x values identify the
            // side.
            if (segment.x0 == segment.x1) {
                // The right edge: a strip to its right, from three pixels
                // below the page's top when it starts there.
                const Fixed top = segment.y1 >= page.y1 ? segment.y1 - thick : segment.y1;
                strip = FixedRect{segment.x0, segment.y0, segment.x0 + thick, top};
            } else {
                // The bottom edge: a strip below it, from three pixels in
                // from the page's left when it starts there.
                const Fixed left = segment.x0 <= page.x0 ? segment.x0 + thick : segment.x0;
                strip = FixedRect{left, segment.y0 - thick, segment.x1, segment.y0};
            }
            // A piece shorter than three pixels at the page's top or left can turn inside out when
            // its end is moved, and must not be filled.
            if (strip.x0 < strip.x1 && strip.y0 < strip.y1) {
                if (raster)
                    RasterFillRect(strip);
                else
                    PortFillRect(strip);
            }
        }
    }
    // The frame comes last so that its line lies over the shadow's edge.
    PortSetGray(0);
    if (raster)
        RasterFrameRect(page);
    else
        PortFrameRect(page);
}

void PageElem::PutTag(TagId id, const TagValue* value) {
    Element::PutTag(id, value);
    // The user word is written to the page record as well, so that record and element carry the
    // same number. Other tags stay with the element.
    if (id == tag::kUserWord && page_)
        if (auto* record = ObjectCast<Fileable>(page_))
            record->PutTag(id, value);
}

namespace pages_detail {

// A spot ink or the registration colour (judged on the base colour).
bool IsPageSpot(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    // A tint is judged by the colour it is based on; null or an object that is not a Color6 gives
    // false.
    Color6* base = c ? c->GetBaseColor() : nullptr;
    SpotRecord record;
    return base && base->IsSpot(&record) && (record.kind == kSpotInk || record.kind == kSpotRegistration);
}

}  // namespace pages_detail

void PageElem::NoteColor(Object* color, const FixedRect& rect) {
    const FixedRect bleedRect{x_ - bleed_, y_ - bleed_, x_ + width_ + bleed_, y_ + height_ + bleed_};
    // Touching the edge of the bleed counts as being on the page. Only colours accepted by
    // IsPageSpot are collected.
    if (rect.x1 < bleedRect.x0 || bleedRect.x1 < rect.x0 || rect.y1 < bleedRect.y0 || bleedRect.y1 < rect.y0)
        return;
    if (!pages_detail::IsPageSpot(color))
        return;
    if (!colors_)
        colors_ = static_cast<MList*>(RetainObj(NewList(classid::kColor6)));
    // The search keeps each colour object in the list once, however often it is offered.
    if (colors_->IndexOf(color) < 0)
        colors_->Append(color);
}

bool PageElem::UsesColor(Object* color, int32_t, bool, DocMan*) {
    // Other colours are never collected, so nothing is known about them and they count as used. A
    // spot colour counts only if NoteColor has recorded it.
    if (!pages_detail::IsPageSpot(color))
        return true;
    return colors_ && colors_->IndexOf(color) >= 0;
}

void PageElem::ClearColors() {
    // Empties the list in place. An element made by copying shares its colour list, so the colours
    // disappear there too.
    if (colors_)
        colors_->RemoveAll();
}

namespace pages_detail {

// The pages of the current document keep the spot inks used within them.
void OfferToCurrentPages(Color6* color, const FixedRect* area) {
    DocumentContext* context = GetCurrentDocContext();
    MList* layers = context ? context->GetLayers() : nullptr;
    // Stands in when no area is given, so the colour is offered to all pages on the pasteboard.
    const FixedRect everywhere{kPasteboardMin, kPasteboardMin, kPasteboardMax, kPasteboardMax};
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || !layer->IsPagesLayer())
            continue;
        for (int16_t j = 0; j < layer->GetCount(); ++j)
            if (auto* page = ObjectCast<PageElem>(layer->GetElem(j)))
                page->NoteColor(color, area ? *area : everywhere);
    }
}

// The comma expression installs the hook while static objects are initialised; the constant itself
// is not read.
[[maybe_unused]] const bool kPageInkHookInstalled = (SetPageInkHook(OfferToCurrentPages), true);

}  // namespace pages_detail

PageElem* NewPageElem(Element* parent, Object* page) {
    return NewObjectWith<PageElem>([&](PageElem& element) {
        // The element is attached and has its colour list before SetPage fills in the rectangle.
        element.Attach(parent, nullptr);
        element.colors_ = static_cast<MList*>(RetainObj(NewList(classid::kColor6)));
        element.SetPage(page);
        TagValue word;
        if (page) {
            page->GetTag(tag::kUserWord, &word);
            // Calls the base version because PageElem::PutTag would write the word straight back
            // to the page it was just read from.
            element.Element::PutTag(tag::kUserWord, &word);
        }
    });
}

}  // namespace iw

// --- The document's page services

namespace iw {

MList* DocMan::GetPageList() {
    IWDocHeader* header = GetHeader();
    return header ? header->GetPageList() : nullptr;
}

// -- pages: page elements on opening
void DocMan::BuildPageElements() {
    MList* layers = GetLayers();
    MList* pages = GetPageList();
    Layer* pagesLayer = nullptr;
    Layer* guidesLayer = nullptr;
    // Both layers are needed, and nothing is changed if one is missing. Should several layers
    // qualify, the last one is taken.
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i))) {
            if (layer->IsPagesLayer())
                pagesLayer = layer;
            else if (layer->IsGuidesLayer())
                guidesLayer = layer;
        }
    if (!pagesLayer || !guidesLayer)
        return;
    // Makes this document the current one until the function returns, for code that asks for the
    // current context.
    CurrentDocContextScope scope(this);
    pagesLayer->SetLayerFlags(static_cast<uint16_t>(pagesLayer->GetLayerFlags() | kLayerVisible));
    pagesLayer->SetLocked(true);
    // The file's placeholder (an empty guides element) gives way to the
    // pages' guide groups.
    if (guidesLayer->GetCount() > 0)
        guidesLayer->RemoveElem(guidesLayer->GetElem(0));
    StylePropLst* style = block_ ? block_->GetDefaultStyle() : nullptr;
    // Gives a serial number only to objects whose user word is still zero, so existing numbers
    // survive. A negative serial leaves the object without one.
    const auto number = [this](Object* object) {
        if (!block_ || GetTagInt(object, tag::kUserWord) != 0)
            return;
        if (const int32_t serial = block_->NextSerial(); serial >= 0)
            PutTagInt(object, tag::kUserWord, serial);
    };
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        Object* page = pages->At(i);
        // Has to come before NewPageElem, which copies the page's user word into the element.
        number(page);
        OPtr<PageElem> element(NewPageElem(pagesLayer, page));
        if (PropLst* list = element->GetAttrList(); list && style)
            list->SetParent(style);
        pagesLayer->InsertElem(element.get(), kAppendIndex);
        pagesLayer->RelinkChildren();
        auto* group = ObjectCast<Element>(PageGetGuideGroup(page));
        if (!group) {
            OPtr<Group> made(NewGuideGroup());
            // The page's tag has to hold the group from here on, because made gives up its
            // reference at the end of this block while group is still used below.
            PageSetGuideGroup(page, made.get());
            group = made.get();
        }
        number(group);
        SetGuidesPage(group, page);
        auto* guides = ObjectCast<Guides>(PageGetGuides(page));
        // Guides that already name a page keep it.
        if (guides && !guides->GetPage())
            guides->SetPage(page);
        // The group is numbered, tied to its page and matched with the guides before it enters the
        // layer.
        SyncGuideFigures(group, guides);
        guidesLayer->InsertElem(group, kAppendIndex);
    }
}
// -- end pages

PageElem* DocMan::FindPageElem(Object* page) {
    // A null page is turned away first, or it would match an element that has no page. The
    // comparison is by identity, so an equal copy of the record is not found.
    Layer* pages = page ? FindPagesLayer() : nullptr;
    for (int16_t i = 0; pages && i < pages->GetCount(); ++i)
        if (auto* element = ObjectCast<PageElem>(pages->GetElem(i)); element && element->GetPage() == page)
            return element;
    return nullptr;
}

}  // namespace iw
