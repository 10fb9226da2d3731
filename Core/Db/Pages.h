#pragma once
// Page records: each page of a document is a tag set (VMpObj) in the page
// list of the document header (tag 24457). This is the part of the page
// model that the header and the native readers and writers use: the paper
// table, making a record, its rectangle and the bounds of a page list.
//
// Page record tags (16.16 unless said otherwise): 7204/7212 the bottom-left
// corner, 7220/7228 width and height, 7235 paper kind (integer), 7244 bleed,
// 7249 custom paper (object), 7281 guides (object), 7292/7300 placement,
// 7305 guide group (object), 23620/23628 print-area origin, 23636/23644.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Other/FixedRect.h"
#include "Core/Object/Tag.h"

namespace iw {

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
// Sets (or with null detaches) the object under tag 7305.
void PageSetMasterInstance(Object* page, Object* instance);

}  // namespace iw
