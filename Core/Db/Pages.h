#pragma once
// Page records: each page of a document is a tag set (VMpObj) in the page
// list of the document header (tag 24457), on one pasteboard (-36 to 16128
// points, y growing upward). The paper table, making and placing records,
// their rectangles and lookups, the strips drawn around them, and PageElem,
// the element of the pages layer that stands for a page.
//
// Page record tags (16.16 unless said otherwise): 7204/7212 the bottom-left
// corner, 7220/7228 width and height, 7235 paper kind (integer), 7244 bleed,
// 7249 custom paper (object), 7281 guides (object), 7292/7300 placement,
// 7305 guide group (object), 23620/23628 print-area origin, 23636/23644.

#include <cstdint>

#include "Core/Db/Element.h"
#include "Core/Math/FixedMath.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/Tag.h"

namespace iw {

class List;
class MList;
class Object;
class VMpObj;

namespace tag {
inline constexpr TagId kPageX = 7204;
inline constexpr TagId kPageY = 7212;
inline constexpr TagId kPageWidth = 7220;
inline constexpr TagId kPageHeight = 7228;
inline constexpr TagId kPageKind = 7235;
inline constexpr TagId kPageBleed = 7244;
inline constexpr TagId kPageCustomPaper = 7249;
inline constexpr TagId kPageGuides = 7281;
inline constexpr TagId kPagePlacedX = 7292;
inline constexpr TagId kPagePlacedY = 7300;
inline constexpr TagId kPageGuideGroup = 7305;
inline constexpr TagId kPagePrintX = 23620;
inline constexpr TagId kPagePrintY = 23628;
inline constexpr TagId kPagePlacementX = 23636;
inline constexpr TagId kPagePlacementY = 23644;
inline constexpr TagId kPageBleedStrips = 23585;
inline constexpr TagId kPageShadowStrips = 23593;
inline constexpr TagId kPageElement = 23699;
}  // namespace tag

inline constexpr int32_t kPaperCustom = 11;
inline constexpr int32_t kPaperCallersSize = 0;

// The paper table: the size of a paper kind in points, portrait unless
// landscape (then the width is the larger). Kinds 0 and 11 leave the values
// as they are.
void PaperSize(int32_t kind, bool landscape, Fixed* width, Fixed* height);
// A new page record at 0, 0 of the kind's size (the caller's for kinds 0 and
// 11), with its bleed, the custom paper (kind 11 only) and its guides.
// -108 when memory runs out (the half-made record released).
VMpObj* NewPageRecord(int32_t kind, Fixed bleed, bool landscape, Fixed width, Fixed height,
                      Object* customPaper = nullptr);
// x, y, x + width, y + height.
FixedRect PageGetRect(const Object* page);
// The largest magnitude a page record's position and size may have: half the
// 16.16 range, so that x + width and y + height stay within 32 bits.
inline constexpr Fixed kMaxPageCoordinate = 0x3FFFFFFF;
// Brings the position and size of a page record read from a file within
// kMaxPageCoordinate; values inside are left as they are.
void PageBoundRect(Object* page);
// The union of the page rectangles of a list; zeros for an empty list.
FixedRect PageListBounds(const MList* pages);
// The rectangle grown by the bleed on every side; the bleed.
Fixed PageGetBleedRect(const Object* page, FixedRect* out);
// The print area: its origin (tags 23620, 23628; a zero origin becomes the
// page's corner, stored in the record) and the page's size.
FixedRect PageGetPrintRect(Object* page);
// The box of the printing elements on the page (the header's first page
// when none is given): the block's element bounds with stroke, foreground
// layers only (visible ones only when bit 7 of header tag 24419 is set),
// clipped to the page's bleed rectangle and rounded outward to whole
// points; the empty rectangle (32767, 32767, -32767, -32767) when nothing
// lies on it.
void PageContentBounds(Object* header, Object* page, FixedRect* out);
// The guides element (tag 7281) and the guide group (tag 7305).
Object* PageGetGuides(const Object* page);
void PageSetGuides(Object* page, Object* guides);
Object* PageGetGuideGroup(const Object* page);
void PageSetGuideGroup(Object* page, Object* group);
// Sets (or with null detaches) the object under tag 7305: the guide group
// under the name the header uses.
inline void PageSetMasterInstance(Object* page, Object* instance) {
    PageSetGuideGroup(page, instance);
}
// True for a page record holding tag 7281 or 7305.
bool PageHasGuides(Object* page);
bool PageHasGuideGroupTag(Object* page);
bool PageHasGuidesTag(Object* page);
// The page's guides element and guide group (through the installed service).
void PageCreateGuides(Object* page);

// --- Page lists
inline constexpr Fixed kPasteboardMin = -36 * kFixedOne;
inline constexpr Fixed kPasteboardMax = 16128 * kFixedOne;
// Gives the page a free position (near search: within 216..3780, else the
// area when given, else the pasteboard less 252 points on each side); false,
// the page at 0, 0, when there is none.
bool PlacePage(MList* pages, Object* page, bool nearSearch, const FixedRect* area);
Object* FindPageAt(MList* pages, FixedPoint point, bool useBleed);
Object* FindPageTouching(MList* pages, const FixedRect& rect, bool useBleed);
Object* FindNearestPage(MList* pages, Fixed x, Fixed y, Fixed distance);
// A new list (not retained) of the pages inside the rectangle; null for none.
List* PagesInRect(MList* pages, const FixedRect& rect, bool useBleed);
// The page itself when it leaves the pasteboard, else the first other page
// (not excluded) that strictly overlaps it; null when free.
Object* FindOverlappingPage(MList* pages, Object* page, Object* excluded, bool useBleed);
// Whether the rectangle strictly overlaps a page grown by 216 points; out
// gets that page's rectangle.
bool PagesOverlap(MList* pages, const FixedRect& rect, FixedRect* out);
// Moves the rectangle so that its left and top edges lie on the nearest
// multiple of 36 points.
void SnapPageToGrid(FixedRect* rect);
// A new list (not retained) ordered by x, then y.
List* SortPagesByPosition(MList* pages);
// Reorders the list for reading: top to bottom, left to right.
void SortPagesForReading(MList* pages);
// Tags 23585 and 23593 of every page: the outline segments of its bleed
// rectangle and its two shadow segments that no other page covers.
void ComputeBleedStrips(MList* pages);

// PageElem: the element of the pages layer that draws a page. It stores no
// fields of its own and is rebuilt from its page record.
class PageElem : public Element {
    IW_OBJECT_CLASS(PageElem, classid::kPageElem)
    IW_CLONEABLE(PageElem)
public:
    PageElem() = default;
    ~PageElem() override;
    // No inspector has a page of this id, so the page shown stays.
    int32_t GetEditorKind() override { return 441; }

    Object* GetPage() const { return page_; }
    void SetPage(Object* page);
    // Refers to the record without reading it again: the shape read from
    // another record stays (a record about to take that one's contents).
    void RepointPage(Object* page);
    // x, y, width, height and bleed from the record again.
    void RefreshFromPage();
    void MoveBy(Fixed dx, Fixed dy);
    FixedRect GetRect() const { return FixedRect{x_, y_, x_ + width_, y_ + height_}; }
    Fixed GetBleed() const { return bleed_; }
    // The master page applied to the page (not retained; null for none),
    // set while the master page's instance for the page is in the document.
    Object* GetMasterPage() const { return masterPage_; }
    void SetMasterPage(Object* masterPage) { masterPage_ = masterPage; }

    // The page, its bleed and room for the shadow below and to the right.
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    void PathForAll(const FixedMatrix* matrix, OutlineSink& sink) override;
    // Nothing in mode 3; otherwise in mid-grey the uncovered bleed outline
    // (not in mode 8) and the shadow strips three device pixels thick, then
    // the page frame in black.
    void Draw(DrawInfo& context) override;
    int32_t HitTest(Fixed, Fixed, Fixed, const FixedMatrix*, Object**) override { return 0; }
    int32_t SelectTest(int16_t, const FixedRect*, Fixed, const FixedMatrix*, void*, bool*) override { return 0; }
    void GetHandles(int16_t* count, FixedPoint*) override { *count = 0; }
    bool IsEvenOdd() override { return false; }
    bool IsClosed() override { return true; }
    int16_t GetPointCount() override { return 0; }
    // Pages move only through page commands.
    void Transform(const TransformRecord&, int32_t, int32_t) override {}
    void MapToRect(const FixedRect&) override {}
    // Tag 1627 is also written on the page record.
    void PutTag(TagId id, const TagValue* value) override;

    // Spot colours used on the page (separations).
    void NoteColor(Object* color, const FixedRect& rect);
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    void ClearColors();
    MList* GetColors() const { return colors_; }

protected:
    PageElem(const PageElem& other);
    void SwapMembers(Object& other) override;

private:
    friend PageElem* NewPageElem(Element* parent, Object* page);
    Object* page_ = nullptr;  // retained
    Fixed x_ = 0, y_ = 0, width_ = 0, height_ = 0, bleed_ = 0;
    MList* colors_ = nullptr;  // retained
    int32_t transient_ = 0;
    Object* masterPage_ = nullptr;  // not retained: the library holds it
};

// A page element for the record, attached to the parent (the pages layer)
// with an empty attribute list; the record's tag 23699 names it.
PageElem* NewPageElem(Element* parent, Object* page);

}  // namespace iw
