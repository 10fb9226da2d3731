/*
 * Finds the active perspective grid of a document and the page it lies on, builds or reuses the
 * grid's line cache for that page, and lets the cache move the point.
 */
#include "tools/PerspectivePointSnap.h"

#include "Core/Db/DocMan.h"
#include "Core/Db/Pages.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Object/MList.h"

namespace iw {

bool SnapToPerspectiveGrid(DocMan* doc, FixedPoint* point, Fixed tolerance) {
    if (!doc || !point || !PerspectiveSnapEnabled(doc))
        return false;
    PerspectiveGrid* grid = doc->GetActivePerspectiveGrid();
    if (!grid)
        return false;
    // The page the grid is drawn on (as the document's painting takes it).
    Object* page = doc->GetValue("CurrentPage");
    if (!page)
        if (auto* pages = ObjectCast<MList>(doc->GetValue("PageList")); pages && pages->Count() > 0)
            page = pages->At(0);
    // Without any page the grid is laid out on a sheet of 612 by 792 units.
    const FixedRect pageRect = page ? PageGetRect(page) : FixedRect{0, 0, 612 * kFixedOne, 792 * kFixedOne};
    PageGridRec geometry;
    grid->GetGeometry(pageRect, &geometry);
    const GridLineCache& cache = EnsureGridLineCache(geometry, tolerance > 0 ? tolerance : kFixedOne);
    // Snapping a copy keeps the caller's point untouched on failure.
    FixedPoint snapped = *point;
    if (!cache.Snap(&snapped))
        return false;
    *point = snapped;
    return true;
}

}  // namespace iw
