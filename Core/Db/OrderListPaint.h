#pragma once
// The painting globals of the order list (set while a paint runs, so that
// lens fills and plug-in drawing can paint what lies under them), the
// overlays painted over the layers, and the rasteriser's rectangle
// operations of draw mode 8.

#include "Core/Geometry/FixedRect.h"

namespace iw {

class DocMan;
class Element;
class DocumentView;
class MList;
class OrderList;
struct DrawInfo;

struct OrderListGlobals {
    DocMan* document = nullptr;
    MList* layers = nullptr;
    Element* excluded = nullptr;
    OrderList* orderList = nullptr;
};

OrderListGlobals& GetOrderListGlobals();
void SetOrderListGlobals(DocMan* document, MList* layers, Element* excluded, OrderList* list);

// The first page filled in the current grey (raster fill in mode 8).
void PaintMasterPageFrame(DocMan* document, DrawInfo& context);
// The active perspective grid on the current page, when its bounds meet
// the painted area.
void PaintPerspectiveGrid(DocMan* document, const FixedRect& painted, DrawInfo& context);
// The print area framed with a fine dot pattern one device pixel wide.
void PaintPrintArea(DocMan* document, DocumentView* view);
// The grid inside each page from its placement, and on the pasteboard.
void PaintGrid(DocMan* document, const FixedRect& painted, DrawInfo& context);

}  // namespace iw
