/*
 * Draws a document, or a crossed frame standing in for it, into a canvas for previews. The two New
 * functions create an offscreen canvas and fill it; RenderPreview does the document drawing and
 * also works on a canvas the caller already has. Drawing goes through the global port, so each
 * routine pushes it, sets the canvas and takes the focus before it paints, and pops it at the end.
 * RenderPreview also sets global drawing state that it must clear again afterwards.
 */
#include "print/PreviewCanvas.h"

#include "Core/Db/Block.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/OrderListPaint.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "print/PrintPreviewUtil.h"

namespace iw {

namespace previewcanvas_detail {

// The port pushed for the length of a drawing and popped on every way out.
struct PortScope {
    PortScope() { PortPush(); }
    ~PortScope() { PortPop(); }
    // A copy would pop the port a second time.
    PortScope(const PortScope&) = delete;
    PortScope& operator=(const PortScope&) = delete;
};

// Only the first corner of rect is used, as the canvas origin; the extent comes from bounds.
OffscreenCanvas* NewCanvas(const FixedRect& rect, const FixedRect& bounds, FixedPoint scale, int16_t depth) {
    return NewOffscreenCanvas(FixedPoint{rect.x0, rect.y0}, scale, bounds, depth);
}

}  // namespace previewcanvas_detail

void FitCanvasToRect(MCanvas* canvas, const FixedRect* rect) {
    if (!canvas || !rect)
        return;
    FixedPoint origin, scale;
    FixedRect bounds, visible;
    canvas->GetMapping(&origin, &scale, &bounds, &visible);
    // Bounds and visible area go back unchanged; only the origin and the scale are new.
    FitScale(rect, &bounds, &scale, true);
    canvas->SetMapping(rect->x0, rect->y0, scale.x, scale.y, bounds, visible);
}

void EraseCanvas(MCanvas* canvas) {
    if (!canvas)
        return;
    previewcanvas_detail::PortScope port;
    PortSetCanvas(canvas);
    PortForceFocus();
    canvas->EraseClipBox();
}

void RenderPreview(MCanvas* canvas, DocMan* document, const FixedRect* rect, const PreviewRenderOptions& options) {
    if (!canvas || !document || !rect)
        return;
    (void)PollAbortShowBusy();
    {
        previewcanvas_detail::PortScope port;
        FitCanvasToRect(canvas, rect);
        // The palette is selected only for a document with a block and a canvas that really is an
        // offscreen one; other canvases skip this quietly.
        if (options.realisePalette && document->AccessBlock())
            if (auto* offscreen = ObjectCast<OffscreenCanvas>(canvas))
                offscreen->SelectAppPalette();
        PortSetCanvas(canvas);
        PortForceFocus();
        canvas->EraseClipBox();
        PortSetDither(false);
        PortSetLineWidth(options.thickLines ? kFixedOne : kFixedHalf);
        DrawInfo info;
        InitDrawParams(info);
        info.document = document;
        info.greekSize = 6 * kFixedOne;
        info.pixelSize = kFixedOne;
        info.updateRects = rect;
        info.updateRectCount = 1;
        // The normal preview shows the artwork in full; the other mode is the
        // one of raster output.
        info.drawMode = options.normalMode ? kDrawPreview : 6;
        if (options.mirror) {
            // A reflection about the rect's vertical centre line.
            const Fixed centre = rect->x0 + (rect->x1 - rect->x0) / 2;
            FixedMatrix m;
            // Maps x to 2 * centre - x and leaves y alone: in a rect from 100 to 500 the centre is
            // 300, so 100 lands on 500 and 500 on 100.
            MtxSetValues(m, -kFixedOne, 0, 0, kFixedOne, 2 * centre, 0);
            PortConcat(m);
        }
        Block* block = document->AccessBlock();
        SetOrderListGlobals(document, block ? block->GetLayerList() : nullptr, nullptr, nullptr);
        SetPreviewDrawing(true);
        try {
            // In print area mode the layer drawing is used even for a selection, and selectionOnly
            // is passed on to it.
            if (!InPrintAreaMode() && options.selectionOnly)
                DrawSelectionForPreview(document, rect, info);
            else
                DrawLayersForPreview(document, rect, info, options.withHidden, options.withImages,
                                     options.selectionOnly);
        } catch (const ExceptionRec&) {
            // The preview shows what was drawn before the error.
        }
        // These globals point into the document, so they are cleared once drawing ends. An
        // ExceptionRec from the drawing is caught above and still reaches this point.
        SetOrderListGlobals(nullptr, nullptr, nullptr, nullptr);
        SetPreviewDrawing(false);
    }
    StopBusyIndicator();
}

OffscreenCanvas* NewPreviewCanvas(DocMan* document, const FixedRect* rect, const FixedRect* bounds,
                                  FixedPoint scale, const PreviewRenderOptions& options) {
    if (!document || !rect || !bounds)
        return nullptr;
    // The far corner of bounds decides, not its size: one coordinate beyond the limit is enough
    // for depth 1.
    const int16_t depth = (bounds->x1 > kPreviewDeepLimit || bounds->y1 > kPreviewDeepLimit) ? 1 : 8;
    try {
        OPtr<OffscreenCanvas> canvas(previewcanvas_detail::NewCanvas(*rect, *bounds, scale, depth));
        if (!canvas)
            return nullptr;
        // This refits the scale to rect, so the scale given at creation does not last. A drawing
        // error is caught inside and yields a partly drawn canvas, not null.
        RenderPreview(canvas.get(), document, rect, options);
        // The local OPtr releases its reference on return; this extra one keeps the canvas alive
        // and belongs to the caller.
        canvas->Retain();
        return canvas.get();
    } catch (const ExceptionRec&) {
        return nullptr;
    }
}

// The document is only checked for null and none of its content is drawn. The given scale stays in
// force, since nothing refits it here.
OffscreenCanvas* NewCrossedPreviewCanvas(DocMan* document, const FixedRect* rect, const FixedRect* bounds,
                                         const FixedRect* frame, FixedPoint scale, bool mirror) {
    if (!document || !rect || !bounds || !frame)
        return nullptr;
    try {
        OPtr<OffscreenCanvas> canvas(previewcanvas_detail::NewCanvas(*rect, *bounds, scale, 1));
        if (!canvas)
            return nullptr;
        {
            previewcanvas_detail::PortScope port;
            PortSetCanvas(canvas.get());
            PortForceFocus();
            canvas->EraseClipBox();
            if (mirror) {
                const Fixed centre = rect->x0 + (rect->x1 - rect->x0) / 2;
                FixedMatrix m;
                MtxSetValues(m, -kFixedOne, 0, 0, kFixedOne, 2 * centre, 0);
                PortConcat(m);
            }
            PortSetGray(0);
            PortSetHairline();
            PortSetDash(false);
            PortFrameRect(*frame);
            // Both diagonals go into one path as separate lines and are stroked together, after
            // the frame is done.
            PortNewPath();
            PortMoveTo(frame->x0, frame->y0);
            PortLineTo(frame->x1, frame->y1);
            PortMoveTo(frame->x0, frame->y1);
            PortLineTo(frame->x1, frame->y0);
            PortStroke();
        }
        canvas->Retain();
        return canvas.get();
    } catch (const ExceptionRec&) {
        return nullptr;
    }
}

}  // namespace iw
