#pragma once
// Off-screen canvases of the page previews: a document page (or its
// selection) rendered into a canvas, a crossed frame standing for a page
// that is not drawn, and erasing a canvas. They sit with the print code
// rather than with the views so that the page preview of the print dialog
// (print/Preview) reaches them.
//
// RenderPreview changes process-wide drawing state while it draws (the
// ordering globals, the preview-drawing flag, the placed-image switch) and
// restores it before it returns; an error while drawing is swallowed once
// that state is restored.

#include <cstdint>

#include "Core/Geometry/FixedRect.h"

namespace iw {

class DocMan;
class MCanvas;
class OffscreenCanvas;

// Bitmaps of more than this many points on a side are made 1-bit deep.
inline constexpr Fixed kPreviewDeepLimit = 2500 * kFixedOne;

// The canvas's mapping with the uniform scale that fits rect into the
// canvas's area and its origin at rect's origin; the mapping is applied.
void FitCanvasToRect(MCanvas* canvas, const FixedRect* rect);

struct PreviewRenderOptions {
    bool selectionOnly = false;
    bool realisePalette = false;
    bool thickLines = false;
    bool normalMode = true;
    bool mirror = false;
    bool withHidden = false;
    bool withImages = true;
};

// The document's layers (or its selection) inside rect, drawn into the
// canvas over white. Nothing for null arguments.
void RenderPreview(MCanvas* canvas, DocMan* document, const FixedRect* rect, const PreviewRenderOptions& options);

// A canvas (count 1 for the caller) of rect's origin and the scale pair
// over bounds (pixels), rendered with RenderPreview; null when the document
// or rect is missing or the canvas cannot be made.
OffscreenCanvas* NewPreviewCanvas(DocMan* document, const FixedRect* rect, const FixedRect* bounds,
                                  FixedPoint scale, const PreviewRenderOptions& options);
// A 1-bit canvas made the same way with frame and both its diagonals drawn
// in black hairlines (mirrored on request); null on failure.
OffscreenCanvas* NewCrossedPreviewCanvas(DocMan* document, const FixedRect* rect, const FixedRect* bounds,
                                         const FixedRect* frame, FixedPoint scale, bool mirror);
// Fills the canvas's clip box with white.
void EraseCanvas(MCanvas* canvas);

}  // namespace iw
