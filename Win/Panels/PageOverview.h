#pragma once
// The page overview of the document page (control 105): the document's
// pages as numbered rectangles on the pasteboard. A click makes a page
// current, Shift and Ctrl clicks mark pages, a drag moves a page (snapping
// to a 36-point grid, to free space and to other pages' corners), a double
// click also zooms the active view to the page, the space bar pans the
// overview and the right button opens the page's menu. The mode, area,
// marks and drag are one set for the whole program.

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class DocInfoAide;
class DocMan;
class Object;

// The three modes: the whole document, a fifth or a fifteenth of it around
// the current page.
int32_t GetOverviewMode();
// Sets the mode; with a document the area is computed again.
void SetOverviewMode(int32_t mode, DocMan* document);
// The area shown for the current mode: the document bounds in the whole
// mode, else a square around the current page's centre whose side is the
// bounds' smaller side divided by 5 or 15.
void ComputeOverviewArea(DocMan* document);
FixedRect GetOverviewArea();
// Empties the marks (after a drag that moved a page and after a page is
// removed from the document page).
void ClearPageMarks();
bool IsOverviewPageMarked(const Object* page);
int32_t OverviewMarkCount();
// Forgets the area, marks and drag (a fresh start; for the tests too).
void ResetPageOverview();

// The area stretched onto the client rectangle with independent scales;
// document y grows upwards, pixel y downwards.
void DocRectToOverview(const FixedRect& doc, const FixedRect& area, const plat::Rect& client, plat::Rect* out);
void OverviewRectToDoc(const plat::Rect& pixels, const plat::Rect& client, const FixedRect& area, FixedRect* out);

// Installs the window procedure of control 105 for the sheet's aide.
void InstallPageOverview(DocInfoAide* aide, plat::WindowId overview);

}  // namespace iw
