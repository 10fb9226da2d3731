/*
 * Shows one page, or the print area as page 0, to scale on a picture of the paper sheet. Two
 * canvases are kept: the sheet with its marks, redrawn when the marks-dirty flag is set, and the
 * page picture; Paint copies the first to the window and stretches the visible part of the second
 * over it. Changes to the paper, imageable area or pane run through Layout, while a new position
 * is written to the document at once. Draw merely asks for a repaint. Screen rectangles are
 * fixed-point with y upwards and become window pixels at the last step.
 */
#include "print/PrintPreview.h"

#include <algorithm>
#include <cmath>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Pages.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "print/PreviewCanvas.h"
#include "print/PrintPreviewMgr.h"
#include "print/PrintPreviewUtil.h"

namespace iw {

namespace printpreview_detail {

bool SameFixedRect(const FixedRect& a, const FixedRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Inverted rectangles count as empty too, not just those of zero width or height.
bool HasNoArea(const FixedRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

FixedPoint SizeOf(const FixedRect& r) {
    FixedPoint size{};
    RectSize(&r, &size);
    return size;
}

int32_t Pixel(Fixed v) {
    return static_cast<int32_t>(std::lround(FixedToDouble(v)));
}

// A y-up screen rectangle as window pixels (rows counted from the top).
plat::Rect ToPixels(const FixedRect& r, int32_t clientHeight) {
    // Turning the axis over makes y1 the top: in a client area 400 high, y from 100 to 150 becomes
    // rows 250 to 300.
    return plat::Rect{Pixel(r.x0), clientHeight - Pixel(r.y1), Pixel(r.x1), clientHeight - Pixel(r.y0)};
}

plat::Point ToPixel(Fixed x, Fixed y, int32_t clientHeight) {
    return plat::Point{Pixel(x), clientHeight - Pixel(y)};
}

void Line(plat::DC& dc, plat::Point a, plat::Point b) {
    dc.moveTo(a);
    dc.lineTo(b);
}

// A black hairline square frame filled with the colour.
void Swatch(plat::DC& dc, const FixedRect& r, plat::Color fill, int32_t clientHeight) {
    const plat::Rect p = ToPixels(r, clientHeight);
    dc.fillRect(p, plat::Brush::solid(fill));
    // The frame follows the fill, which covers the same rectangle and would paint over it.
    dc.frameRect(p, plat::Brush::solid(plat::rgb(0, 0, 0)));
}

// A circle of 0.75 of the square's width and a cross through its centre.
void RegistrationTarget(plat::DC& dc, const FixedRect& r, int32_t clientHeight) {
    const Fixed w = r.x1 - r.x0;
    const Fixed cx = r.x0 + w / 2, cy = r.y0 + (r.y1 - r.y0) / 2;
    // In a square 6 pixels wide the circle is 4.5 across, so the cross reaches beyond it on all
    // four sides.
    const Fixed d = FixedMul(w, 3 * kFixedOne / 4);
    const FixedRect circle{cx - d / 2, cy - d / 2, cx + d / 2, cy + d / 2};
    dc.setBrush(plat::Brush::null());
    dc.ellipse(ToPixels(circle, clientHeight));
    const Fixed wholeX = FixedRoundWhole(cx), wholeY = FixedRoundWhole(cy);
    Line(dc, ToPixel(wholeX, FixedRoundWhole(r.y1), clientHeight), ToPixel(wholeX, FixedRoundWhole(r.y0), clientHeight));
    Line(dc, ToPixel(FixedRoundWhole(r.x0), wholeY, clientHeight), ToPixel(FixedRoundWhole(r.x1), wholeY, clientHeight));
}

}  // namespace printpreview_detail

using namespace printpreview_detail;

PrintPreview::~PrintPreview() = default;

void PrintPreview::InitPrint(int32_t page, const FixedRect& paper, const FixedRect* imageable, const FixedRect* area,
                             uint32_t flags, plat::WindowId window) {
    // The checks run before any field is set. Page 0 is accepted in print-area mode alone, and a
    // dead window throws just as a page number out of range does.
    const bool printArea = InPrintAreaMode();
    if (page < 0 || (page == 0 && !printArea) || page > PageCount())
        throw ExceptionRec(0);
    if (!window || !plat::isWindow(window))
        throw ExceptionRec(0);
    pageNumber_ = static_cast<int16_t>(page);
    paper_ = paper;
    // Without an imageable area the whole paper counts as printable.
    imageable_ = imageable ? *imageable : paper;
    if (area) {
        area_ = *area;
    } else {
        ClientRectFixed(window, &area_);
    }
    // y grows upwards: the top inset lowers y1, the bottom one raises y0.
    area_.x0 += 10 * kFixedOne;
    area_.y1 -= 10 * kFixedOne;
    area_.y0 += 10 * kFixedOne;
    area_.x1 -= 8 * kFixedOne;
    PrintRectByNumber(page, &position_);
    // The base call is deliberate: this class's SetFlags would answer a change of the manual-tiles
    // bit by storing the position and setting a rectangle before Init has run.
    Preview::SetFlags(flags | kPrintPreviewMarksDirty);
    // Sheet and imageable area on screen from the paper, the imageable area
    // and the pane area.
    FixedRect sheet = paper_, shown = imageable_;
    FixedPoint fit{kFixedOne, kFixedOne};
    FitScale(&paper_, &area_, &fit, true);
    sheetScale_ = fit.x;
    RectToOrigin(&sheet, nullptr);
    RectScale(&sheet, &fit, true);
    CentreRect(&sheet, &area_);
    // The imageable area is taken relative to the paper's corner, scaled, then moved onto the
    // centred sheet. With the paper at 0, an imageable left edge of 18, a fit of 0.5 and the sheet
    // at x 40, it lands at 18 * 0.5 + 40 = 49.
    const FixedPoint back{-paper_.x0, -paper_.y0};
    RectOffset(&shown, &back);
    RectScale(&shown, &fit, true);
    const FixedPoint onSheet{sheet.x0, sheet.y0};
    RectOffset(&shown, &onSheet);
    // An imageable area without any extent would leave nothing to show the page in, so the whole
    // sheet stands in for it.
    const FixedRect view = HasNoArea(shown) ? sheet : shown;
    // Grow reads the page number and the flags stored above, so Init has to come after both.
    Init(classid::kPrintPreview, Grow(position_), sheet, &view, ScalePair{fit.x, fit.y}, kPreviewRoom | 0x2, window);
}

// The print area has no bleed of its own, and a page that cannot be found counts as having none.
Fixed PrintPreview::Bleed() {
    if (pageNumber_ == 0)
        return 0;
    Object* page = PageByNumber(pageNumber_);
    return page ? GetTagFixed(page, tag::kPageBleed) : 0;
}

FixedRect PrintPreview::Grow(const FixedRect& r) {
    const Fixed bleed = Bleed();
    FixedRect grown{r.x0 - bleed, r.y0 - bleed, r.x1 + bleed, r.y1 + bleed};
    // With manual tiles the low edges follow the page's own origin instead of the bleed: an origin
    // 72 in from the corner makes the shown part start at r.x0 + 72. The high edges keep their
    // bleed.
    if (GetFlags() & kPrintPreviewManualTiles) {
        FixedPoint offset{};
        GetViewOffset(&offset, previewkind::kOriginOffset);
        grown.x0 = r.x0 + offset.x;
        grown.y0 = r.y0 + offset.y;
    }
    RectClamp(&grown, nullptr);
    return grown;
}

// Repeats InitPrint's sheet arithmetic after the paper, imageable area or pane has changed, then
// hands the results to the base's rectangles and scale. The two calculations must stay alike, or
// the sheet would jump at the first resize.
void PrintPreview::Layout() {
    FixedPoint fit{kFixedOne, kFixedOne};
    FitScale(&paper_, &area_, &fit, true);
    FixedRect sheet = paper_, shown = imageable_;
    RectToOrigin(&sheet, nullptr);
    RectScale(&sheet, &fit, true);
    CentreRect(&sheet, &area_);
    const FixedPoint back{-paper_.x0, -paper_.y0};
    RectOffset(&shown, &back);
    RectScale(&shown, &fit, true);
    const FixedPoint onSheet{sheet.x0, sheet.y0};
    RectOffset(&shown, &onSheet);
    Preview::SetRect(sheet, previewkind::kTarget);
    Preview::SetRect(HasNoArea(shown) ? sheet : shown, previewkind::kView);
    // A sheet that just moved keeps its picture, since the picture depends on the scale and not on
    // where the sheet stands.
    if (fit.x != sheetScale_) {
        // The picture was drawn at the old scale.
        DiscardPicture();
        sheetScale_ = fit.x;
    }
    SetScale(ScalePair{fit.x, fit.y}, previewkind::kTarget);
    // Sheet and frame may have moved, so the next Paint has to redraw the marks canvas.
    Preview::SetFlags(GetFlags() | kPrintPreviewMarksDirty);
}

// Writes the position's lower left corner to where the document keeps it: the print area's pair A,
// or the page's two placement tags. A page number that finds no page stores nothing.
void PrintPreview::StorePosition() {
    if (pageNumber_ == 0 && InPrintAreaMode()) {
        DocMan* doc = GetCurrentDocMan();
        FixedPoint origin{position_.x0, position_.y0};
        doc->AccessPrintAreaPairA(&origin, false);
        FixedPoint anchor{};
        doc->AccessPrintAreaPairB(&anchor, true);
        // Pair B is filled once, while it still holds the no-offset value, and later moves leave
        // it alone. ResetPosition goes back to it.
        if (anchor.x == kNoPrintOffset)
            doc->AccessPrintAreaPairB(&origin, false);
        return;
    }
    if (Object* page = PageByNumber(pageNumber_)) {
        PutTagFixed(page, tag::kPagePlacementX, position_.x0);
        PutTagFixed(page, tag::kPagePlacementY, position_.y0);
    }
}

// Turns a mouse movement into page units by dividing by the sheet scale and then by the page
// scale: 30 pixels at 0.5 and 0.5 are 120 units. On a mirrored page a drag to the right lowers x,
// so the picture still follows the pointer.
void PrintPreview::DragBy(FixedPoint screenDelta) {
    ScalePair target, page;
    GetScale(&target, previewkind::kTarget);
    GetScale(&page, previewkind::kPage);
    FixedPoint delta = screenDelta;
    const FixedPoint s6{target.x, target.y}, s7{page.x, page.y};
    PointScale(&delta, &s6, false);
    PointScale(&delta, &s7, false);
    if (GetOptions() & kPreviewMirror)
        delta.x = -delta.x;
    MoveBy(delta, previewkind::kPosition);
}

// Tests the whole sheet, so a point on the margin beside the page counts as a hit too.
bool PrintPreview::HitSheet(FixedPoint screenPoint) {
    FixedRect sheet;
    GetRect(&sheet, previewkind::kTarget);
    return RectContainsPoint(&sheet, &screenPoint);
}

// In print-area mode the kept pair B is first copied back over pair A. The rectangle is then
// looked up again by page number and set, which also stores it and regrows the shown part, and a
// repaint is asked for.
void PrintPreview::ResetPosition() {
    if (pageNumber_ == 0 && InPrintAreaMode()) {
        DocMan* doc = GetCurrentDocMan();
        FixedPoint anchor{};
        doc->AccessPrintAreaPairB(&anchor, true);
        doc->AccessPrintAreaPairA(&anchor, false);
    }
    FixedRect committed{};
    PrintRectByNumber(pageNumber_, &committed);
    SetRect(committed, previewkind::kPosition);
    Draw();
}

void PrintPreview::GetRect(FixedRect* out, int32_t kind) {
    if (!out)
        return;
    // Kinds this class stores or computes are answered here and the rest go to the base. GetOrigin
    // and GetSize list the same kinds, so a new case has to be added in all three.
    switch (kind) {
    case previewkind::kBled: {
        FixedRect page;
        GetRect(&page, previewkind::kPageOrArea);
        *out = Grow(page);
        return;
    }
    case previewkind::kPaper: *out = paper_; return;
    case previewkind::kPosition: *out = position_; return;
    case previewkind::kSheetArea: *out = area_; return;
    case previewkind::kImageable: *out = imageable_; return;
    case previewkind::kTrim: {
        // The page's print rectangle inside the bled rectangle the picture
        // shows, at the picture's scale on screen.
        ScalePair s6, s7;
        GetScale(&s6, previewkind::kTarget);
        GetScale(&s7, previewkind::kPage);
        const Fixed sx = FixedMul(s6.x, s7.x), sy = FixedMul(s6.y, s7.y);
        FixedRect page;
        GetRect(&page, previewkind::kPageOrArea);
        const FixedPoint size = SizeOf(page);
        FixedRect shown;
        Preview::GetRect(&shown, previewkind::kPage);
        const FixedRect dest = DestinationOnScreen();
        // How far the page starts inside the shown part, in screen units. With a bleed of 9 and
        // scales of 0.5 and 1, the shown part begins 9 before the position, so the trim starts 4.5
        // pixels in.
        const Fixed dx = FixedMul(position_.x0 - shown.x0, sx), dy = FixedMul(position_.y0 - shown.y0, sy);
        const Fixed w = FixedMul(size.x, sx), h = FixedMul(size.y, sy);
        FixedRect trim{dest.x0 + dx, dest.y0 + dy, dest.x0 + dx + w, dest.y0 + dy + h};
        if (GetOptions() & kPreviewMirror) {
            // In a mirrored picture the page's left edge lies on the right, so the same distance
            // is measured back from the destination's right edge.
            trim.x1 = dest.x1 - dx;
            trim.x0 = trim.x1 - w;
        }
        // A page larger than the imageable area is shown from the area's
        // start rather than past its far edge.
        FixedRect view;
        Preview::GetRect(&view, previewkind::kView);
        // The slide stops once the far edge is inside or the near edge meets the view's start. For
        // a view from 10 to 110 and a trim from 30 to 150 it is min(40, 20) = 20, giving 10 to
        // 130.
        if (trim.x1 > view.x1 && trim.x0 > view.x0) {
            const Fixed by = std::min(trim.x1 - view.x1, trim.x0 - view.x0);
            trim.x0 -= by;
            trim.x1 -= by;
        }
        if (trim.y1 > view.y1 && trim.y0 > view.y0) {
            const Fixed by = std::min(trim.y1 - view.y1, trim.y0 - view.y0);
            trim.y0 -= by;
            trim.y1 -= by;
        }
        *out = trim;
        return;
    }
    case previewkind::kPageOrArea:
        if (pageNumber_ == 0 && InPrintAreaMode()) {
            GetCurrentDocMan()->GetPrintArea(out, true);
            // The stored print area may have its corners in either order; swapping them gives the
            // callers x0 <= x1 and y0 <= y1.
            if (out->x0 > out->x1)
                std::swap(out->x0, out->x1);
            if (out->y0 > out->y1)
                std::swap(out->y0, out->y1);
        } else {
            PageRectByNumber(pageNumber_, out);
        }
        return;
    default: Preview::GetRect(out, kind); return;
    }
}

void PrintPreview::GetOrigin(FixedPoint* out, int32_t kind) {
    if (!out)
        return;
    // The range test leans on the numeric order of the kind constants. These kinds go through this
    // class's GetRect, so an origin agrees with its rectangle.
    if (kind == previewkind::kBled || (kind >= previewkind::kPaper && kind <= previewkind::kTrim) ||
        kind == previewkind::kPageOrArea) {
        FixedRect r;
        GetRect(&r, kind);
        *out = FixedPoint{r.x0, r.y0};
        return;
    }
    Preview::GetOrigin(out, kind);
}

void PrintPreview::GetSize(FixedPoint* out, int32_t kind) {
    if (!out)
        return;
    // Same kinds as in GetOrigin, measured on the rectangle GetRect gives.
    if (kind == previewkind::kBled || (kind >= previewkind::kPaper && kind <= previewkind::kTrim) ||
        kind == previewkind::kPageOrArea) {
        FixedRect r;
        GetRect(&r, kind);
        RectSize(&r, out);
        return;
    }
    Preview::GetSize(out, kind);
}

void PrintPreview::GetViewOffset(FixedPoint* out, int32_t kind) {
    if (!out)
        return;
    if (kind == previewkind::kImageable) {
        *out = FixedPoint{imageable_.x0 - paper_.x0, imageable_.y0 - paper_.y0};
        return;
    }
    if (kind == previewkind::kOriginOffset) {
        FixedRect page;
        GetRect(&page, previewkind::kPageOrArea);
        // Preset to the page's corner, so the offset is 0 if no origin is filled in. An origin
        // past the far edge is held to it: 700 on a page from 0 to 612 gives 612.
        FixedPoint origin{page.x0, page.y0};
        PageOriginByNumber(pageNumber_, &origin);
        *out = FixedPoint{std::min(origin.x, page.x1) - page.x0, std::min(origin.y, page.y1) - page.y0};
        return;
    }
    Preview::GetViewOffset(out, kind);
}

// The scale at which the grown page, 4 units of slack and any marks fit the imageable area, taking
// the tighter axis. A 612 by 792 page without bleed or marks needs 616 by 796; in an area of 576
// by 756 that gives min(0.935, 0.950) = 0.935. Nothing caps it at 1, so a small page is enlarged.
Fixed PrintPreview::FitFactor() {
    FixedPoint need = SizeOf(Grow(position_));
    need.x += 4 * kFixedOne;
    need.y += 4 * kFixedOne;
    if (GetFlags() & (kPrintPreviewCrop | kPrintPreviewRegistration)) {
        const Fixed m = IsDoubleByteMode() ? kPreviewMarkRoomDoubleByte : kPreviewMarkRoom;
        need.x += 4 * m;
        need.y += 4 * m;
    }
    const FixedPoint room = SizeOf(imageable_);
    // An imageable area without extent on an axis counts as scale 1 there, rather than giving a
    // zero or negative factor.
    const Fixed sx = room.x > 0 ? FixedDiv(room.x, need.x) : kFixedOne;
    const Fixed sy = room.y > 0 ? FixedDiv(room.y, need.y) : kFixedOne;
    return std::min(sx, sy);
}

void PrintPreview::GetScale(ScalePair* out, int32_t kind) {
    if (!out)
        return;
    // The fit is worked out at each call and not stored, so it follows the bleed, the marks and
    // the imageable area. The base's own page scale is left as it was for when the flag goes off.
    if (kind == previewkind::kPage && (GetFlags() & kPrintPreviewFit)) {
        const Fixed fit = FitFactor();
        *out = ScalePair{fit, fit};
        return;
    }
    Preview::GetScale(out, kind);
}

void PrintPreview::MoveBy(FixedPoint delta, int32_t kind) {
    if (kind == previewkind::kPaper || kind == previewkind::kSheetArea || kind == previewkind::kImageable ||
        kind == previewkind::kPosition) {
        FixedRect r;
        GetRect(&r, kind);
        const FixedPoint origin{r.x0 + delta.x, r.y0 + delta.y};
        // A step below 0 on either axis drops the whole move, the other axis included; nothing is
        // clamped.
        if (kind == previewkind::kPosition && (origin.x < 0 || origin.y < 0))
            return;
        MoveTo(origin, kind);
        return;
    }
    Preview::MoveBy(delta, kind);
}

void PrintPreview::MoveTo(FixedPoint origin, int32_t kind) {
    if (kind == previewkind::kPaper || kind == previewkind::kSheetArea || kind == previewkind::kImageable ||
        kind == previewkind::kPosition) {
        FixedRect r;
        GetRect(&r, kind);
        // The size is carried over, so a move cannot change it.
        const FixedRect moved{origin.x, origin.y, origin.x + (r.x1 - r.x0), origin.y + (r.y1 - r.y0)};
        // Both ends are checked here, as callers may come straight to MoveTo. SetRect itself makes
        // no such test, so a position set directly has to be in range already.
        if (kind == previewkind::kPosition &&
            (origin.x < 0 || origin.y < 0 || moved.x1 > kMaxDocCoordinate || moved.y1 > kMaxDocCoordinate))
            return;
        SetRect(moved, kind);
        return;
    }
    Preview::MoveTo(origin, kind);
}

void PrintPreview::SetRect(const FixedRect& rect, int32_t kind) {
    switch (kind) {
    case previewkind::kPaper:
    case previewkind::kImageable:
    case previewkind::kSheetArea: {
        FixedRect& stored = kind == previewkind::kPaper ? paper_ : kind == previewkind::kImageable ? imageable_ : area_;
        // An unchanged rectangle stops here, which saves the layout and a redraw of the marks.
        if (SameFixedRect(stored, rect))
            return;
        stored = rect;
        Layout();
        return;
    }
    case previewkind::kPosition:
        // The field is set first because StorePosition and Grow both work from the position. There
        // is no test for an unchanged rectangle on purpose: SetFlags sets the same position again
        // to have the shown part regrown.
        position_ = rect;
        StorePosition();
        Preview::SetRect(Grow(position_), previewkind::kPage);
        return;
    default: Preview::SetRect(rect, kind); return;
    }
}

void PrintPreview::SetFlags(uint32_t flags) {
    const uint32_t old = GetFlags();
    constexpr uint32_t kLayoutBits = kPrintPreviewFit | kPrintPreviewManualTiles | kPrintPreviewRegistration |
                                     kPrintPreviewCrop;
    // The exclusive or picks out the bits that change, so setting the same flags again does not
    // force a redraw of the marks.
    if ((old ^ flags) & kLayoutBits)
        flags |= kPrintPreviewMarksDirty;
    Preview::SetFlags(flags);
    // Grow depends on the manual-tiles bit, so the shown part is worked out again. This has to
    // follow the base call, since Grow reads the flags from there.
    if ((old ^ flags) & kPrintPreviewManualTiles)
        SetRect(position_, previewkind::kPosition);
}

void PrintPreview::SetOptions(uint32_t options) {
    const uint32_t old = GetOptions();
    Preview::SetOptions(options);
    // Mirroring moves the corner target and swaps the two colour strips, so the marks have to be
    // drawn again.
    if ((old ^ options) & kPreviewMirror)
        Preview::SetFlags(GetFlags() | kPrintPreviewMarksDirty);
}

// Where the visible part of the page lands on screen: centred in the view if it fits, else
// starting at the view's lower left corner and running past it. A part 600 wide at scales 0.5 and
// 0.8 takes 240; in a view 280 wide from x 40 it runs from 60 to 300.
FixedRect PrintPreview::DestinationOnScreen() {
    ScalePair s6, s7;
    GetScale(&s6, previewkind::kTarget);
    GetScale(&s7, previewkind::kPage);
    FixedRect visible, view;
    Preview::GetRect(&visible, previewkind::kVisible);
    Preview::GetRect(&view, previewkind::kView);
    const FixedPoint size = SizeOf(visible);
    const Fixed w = FixedMul(FixedMul(size.x, s6.x), s7.x), h = FixedMul(FixedMul(size.y, s6.y), s7.y);
    const Fixed vw = view.x1 - view.x0, vh = view.y1 - view.y0;
    const Fixed x0 = view.x0 + (w < vw ? (vw - w) / 2 : 0);
    const Fixed y0 = view.y0 + (h < vh ? (vh - h) / 2 : 0);
    return FixedRect{x0, y0, x0 + w, y0 + h};
}

Object* PrintPreview::BuildPicture() {
    DocMan* doc = GetCurrentDocMan();
    if (!doc)
        return nullptr;
    FixedRect room, bounds;
    Preview::GetRect(&room, previewkind::kRoom);
    Preview::GetRect(&bounds, previewkind::kPicture);
    ScalePair s6;
    GetScale(&s6, previewkind::kTarget);
    PreviewRenderOptions options;
    options.selectionOnly = (GetOptions() & 0x40) != 0;
    options.mirror = (GetOptions() & kPreviewMirror) != 0;
    // Drawn at the sheet scale alone. Paint's stretch adds the page scale, so the picture's size
    // does not depend on the fit.
    OffscreenCanvas* canvas = NewPreviewCanvas(doc, &room, &bounds, FixedPoint{s6.x, s6.y}, options);
    // The canvas comes with a count of 1, which the preview keeps until
    // the next picture replaces it.
    pictureHold_ = canvas;
    // Gives up the count the canvas was created with. The hold has to take it first, or this would
    // free a canvas about to be returned.
    if (canvas)
        canvas->Release();
    return canvas;
}

Object* PrintPreview::BuildTarget() {
    FixedRect client;
    ClientRectFixed(GetWindow(), &client);
    // Without a visible client area no canvas is made, and Paint leaves without drawing.
    if (RectIsVisible(&client) == false)
        return nullptr;
    // Origin 0 and scale 1 make one canvas pixel match one window pixel, so Paint can copy it
    // without stretching.
    OffscreenCanvas* canvas = NewOffscreenCanvas(FixedPoint{0, 0}, FixedPoint{kFixedOne, kFixedOne}, client, 8);
    // Held here as well: drawing through the port retains and releases it.
    targetHold_ = canvas;
    // A new sheet canvas holds no marks yet.
    Preview::SetFlags(GetFlags() | kPrintPreviewMarksDirty | kPrintPreviewErase);
    return canvas;
}

void PrintPreview::DrawMarksLayer(plat::DC& dc, int32_t clientHeight) {
    const plat::Color black = plat::rgb(0, 0, 0);
    FixedRect client;
    ClientRectFixed(GetWindow(), &client);
    if (GetFlags() & kPrintPreviewErase) {
        dc.fillRect(ToPixels(client, clientHeight), plat::sysColorBrush(plat::COLOR_BTNFACE));
        Preview::SetFlags(GetFlags() & ~kPrintPreviewErase);
    }
    // The sheet with its drop shadow.
    FixedRect sheet;
    Preview::GetRect(&sheet, previewkind::kTarget);
    // Four pixels right and down; down means a smaller y here. It is painted before the sheet, so
    // that just the strip beyond the sheet's edges stays visible.
    const FixedRect shadow{sheet.x0 + 4 * kFixedOne, sheet.y0 - 4 * kFixedOne, sheet.x1 + 4 * kFixedOne,
                           sheet.y1 - 4 * kFixedOne};
    dc.fillRect(ToPixels(shadow, clientHeight), plat::Brush::solid(plat::rgb(128, 128, 128)));
    dc.fillRect(ToPixels(sheet, clientHeight), plat::Brush::solid(plat::rgb(255, 255, 255)));
    // The imageable area: a light frame on the sheet.
    FixedRect view;
    Preview::GetRect(&view, previewkind::kView);
    if (!SameFixedRect(view, sheet))
        dc.frameRect(ToPixels(view, clientHeight), plat::Brush::solid(plat::rgb(192, 192, 192)));

    const uint32_t flags = GetFlags();
    if (!(flags & (kPrintPreviewCrop | kPrintPreviewRegistration)))
        return;
    FixedRect trim;
    GetRect(&trim, previewkind::kTrim);
    FixedRect outer = DestinationOnScreen();
    // The slide in the trim case of GetRect moves the trim towards lower x and y, so the low edges
    // are the ones to widen here.
    outer.x0 = std::min(outer.x0, trim.x0);
    outer.y0 = std::min(outer.y0, trim.y0);
    // Marks keep their size on screen whatever the scale.
    const Fixed a = 6 * kFixedOne, h = a / 2;
    dc.setPen(plat::Pen{plat::PS_SOLID, 1, black});
    if (flags & kPrintPreviewCrop) {
        // The ticks stand at the trim's edges but begin at the outer box, so they stay clear of
        // the bleed: with a trim from 50 and an outer box from 45, the tick at x 50 lies wholly
        // above or below that box.
        for (Fixed x : {trim.x0, trim.x1}) {
            Line(dc, ToPixel(x, outer.y1, clientHeight), ToPixel(x, outer.y1 + a, clientHeight));
            Line(dc, ToPixel(x, outer.y0 - a, clientHeight), ToPixel(x, outer.y0, clientHeight));
        }
        for (Fixed y : {trim.y0, trim.y1}) {
            Line(dc, ToPixel(outer.x1, y, clientHeight), ToPixel(outer.x1 + a, y, clientHeight));
            Line(dc, ToPixel(outer.x0 - a, y, clientHeight), ToPixel(outer.x0, y, clientHeight));
        }
    }
    if (flags & kPrintPreviewRegistration) {
        const bool mirrored = (GetOptions() & kPreviewMirror) != 0;
        // The side targets are centred on the trim, not on the outer box, which may reach further
        // on one side than on the other.
        const Fixed cx = trim.x0 + (trim.x1 - trim.x0) / 2, cy = trim.y0 + (trim.y1 - trim.y0) / 2;
        RegistrationTarget(dc, FixedRect{outer.x0 - a, cy - h, outer.x0, cy + h}, clientHeight);
        RegistrationTarget(dc, FixedRect{outer.x1, cy - h, outer.x1 + a, cy + h}, clientHeight);
        RegistrationTarget(dc, FixedRect{cx - h, outer.y0 - a, cx + h, outer.y0}, clientHeight);
        const FixedRect top{cx - h, outer.y1, cx + h, outer.y1 + a};
        RegistrationTarget(dc, top, clientHeight);
        // This single target sits beside the lower right corner, or the lower left one when
        // mirrored, and so shows which way round the page is.
        const Fixed cornerX0 = mirrored ? outer.x0 - a : outer.x1;
        RegistrationTarget(dc, FixedRect{cornerX0, trim.y0 + a, cornerX0 + a, trim.y0 + 2 * a}, clientHeight);
        // Colour bars beside the top target: eleven greys one way, eight
        // inks the other.
        const Fixed b = 4 * kFixedOne, gap = 3 * kFixedOne;
        const Fixed rowY0 = top.y0 + gap, rowY1 = top.y0 + gap + b;
        for (int i = 0; i <= 10; ++i) {
            // Unmirrored, the greys run leftwards from the top target: with its left edge at 100
            // the first patch starts at 93 and the last at 53.
            const Fixed x0 = mirrored ? top.x1 + i * b : top.x0 - gap - (i + 1) * b;
            // The first two patches are both black, since step 0 comes to -25 and is clamped to 0.
            // Step 2 gives 25 and step 10 gives 229.
            const int level = std::clamp((i - 1) * 255 / 10, 0, 255);
            Swatch(dc, FixedRect{x0, rowY0, x0 + b, rowY1}, plat::rgb(level, level, level), clientHeight);
        }
        const plat::Color inks[8] = {plat::rgb(0, 255, 255), plat::rgb(255, 0, 255), plat::rgb(255, 255, 0),
                                     plat::rgb(0, 0, 255),   plat::rgb(255, 0, 0),   plat::rgb(0, 255, 0),
                                     plat::rgb(0, 0, 0),     plat::rgb(0, 0, 0)};
        for (int i = 0; i < 8; ++i) {
            // The inks take the side the greys leave free, so both strips change places together
            // when mirrored.
            const Fixed x0 = mirrored ? top.x0 - gap - b - i * b : top.x1 + i * b;
            Swatch(dc, FixedRect{x0, rowY0, x0 + b, rowY1}, inks[i], clientHeight);
        }
    }
}

// Marks the whole window for repainting without erasing its background, as Paint covers the client
// area anyway. An ExceptionRec is swallowed, so callers such as ResetPosition do not fail over a
// repaint.
void PrintPreview::Draw() {
    try {
        if (GetWindow() && plat::isWindow(GetWindow()))
            plat::invalidate(GetWindow(), static_cast<const plat::Rect*>(nullptr), false);
    } catch (const ExceptionRec&) {
    }
}

void PrintPreview::Paint(plat::DC& dc) {
    try {
        FixedRect client;
        ClientRectFixed(GetWindow(), &client);
        const int32_t height = Pixel(client.y1);
        // Fetched before the dirty flag is tested, because building a new target sets that flag.
        auto* target = ObjectCast<OffscreenCanvas>(GetTarget());
        if (!target || !target->GetHDC())
            return;
        plat::DC& sheetDc = *target->GetHDC();
        // The marks stay on their canvas between paints, so a plain repaint costs one copy.
        if (GetFlags() & kPrintPreviewMarksDirty) {
            DrawMarksLayer(sheetDc, height);
            Preview::SetFlags(GetFlags() & ~kPrintPreviewMarksDirty);
        }
        const plat::Rect whole = ToPixels(client, height);
        dc.bitBlt(whole, &sheetDc, plat::Point{0, 0}, plat::SRCCOPY);
        // The visible part of the page picture in its place on the sheet,
        // inside the imageable area.
        FixedRect view;
        Preview::GetRect(&view, previewkind::kView);
        // The clip, pen and brush set from here on are undone by the restore at the end, leaving
        // the caller's device context as it came.
        const int level = dc.save();
        dc.intersectClipRect(ToPixels(view, height));
        if (auto* picture = ObjectCast<OffscreenCanvas>(GetPicture()); picture && picture->GetHDC()) {
            FixedRect visible, room;
            Preview::GetRect(&visible, previewkind::kVisible);
            Preview::GetRect(&room, previewkind::kRoom);
            ScalePair s6;
            GetScale(&s6, previewkind::kTarget);
            const int32_t pictureHeight = picture->GetBitmap().height();
            // Page units to picture pixels, counted from the room's corner at the sheet scale,
            // with rows turned over: a y of 400 above the corner at 0.5 in a picture 300 high is
            // row 300 - 200 = 100.
            const auto px = [&](Fixed v) { return Pixel(FixedMul(v - room.x0, s6.x)); };
            const auto py = [&](Fixed v) { return pictureHeight - Pixel(FixedMul(v - room.y0, s6.y)); };
            const plat::Rect source{px(visible.x0), py(visible.y1), px(visible.x1), py(visible.y0)};
            const plat::Rect destination = ToPixels(DestinationOnScreen(), height);
            // An empty source or destination skips the stretch, but the page frame below is still
            // drawn.
            if (source.right > source.left && source.bottom > source.top && destination.right > destination.left &&
                destination.bottom > destination.top)
                dc.stretchBlt(destination, picture->GetHDC(), source, plat::SRCCOPY);
        }
        // The page frame: a dashed hairline round the trim, its bottom edge
        // raised and its right edge moved in by one pixel.
        FixedRect trim;
        GetRect(&trim, previewkind::kTrim);
        trim.y0 += kFixedOne;
        trim.x1 -= kFixedOne;
        const plat::Rect frame = ToPixels(trim, height);
        dc.setPen(plat::Pen{plat::PS_DASH, 1, plat::rgb(0, 0, 0)});
        dc.setBrush(plat::Brush::null());
        dc.rectangle(frame);
        dc.restore(level);
    } catch (const ExceptionRec&) {
        // The dialog keeps running with what was drawn.
    }
}

PrintPreview* NewPrintPreview(int32_t page, const FixedRect& paper, const FixedRect* imageable,
                              const FixedRect* area, uint32_t flags, plat::WindowId window) {
    // InitPrint runs as part of the creation, so a preview handed back already has its sheet,
    // scale and position.
    return NewObjectInitWith<PrintPreview>(
        [&](PrintPreview& p) { p.InitPrint(page, paper, imageable, area, flags, window); });
}

}  // namespace iw
