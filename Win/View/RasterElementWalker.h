#pragma once
// The raster element walker: in web mode (draw mode 8) the figure-drawing
// dispatcher hands every figure to the walker of the current raster
// surface instead of painting it through the port. The walker decides, by
// element class, how the element becomes surface outlines, fills in the
// surface's paint record (solid colour, linear or radial gradient, mask)
// or stroke record, and drives the surface's clip levels for clip groups,
// images and text. One walker belongs to each surface (made and destroyed
// with it, through the maker InstallRasterElementWalker installs).
//
// RasterWebPass opens a web-mode pass on the port's current canvas: it
// makes the surface, makes it current, sets the pass record's visitor, and
// at its end flushes what is pending onto the canvas.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Render/DrawInfo.h"
#include "Core/Render/RasterSurface.h"

namespace iw {

class Element;
class Procedure;
class PropLst;

class RasterElementWalker : public RasterWalkerBase {
public:
    explicit RasterElementWalker(RasterSurface& surface) : surface_(&surface) {}

    // Handles the element by its class; answers false for classes the walker
    // leaves to their own drawing. With push, the element is on the element
    // stack for the duration (and the draw context and element flags are
    // taken from the call when the stack was empty).
    bool Walk(DrawInfo& context, Element* element, bool push);
    // Fills and strokes the shape on top of the shape stack.
    void PaintCurrent();
    // Adds the outline of the top shape to the surface (nothing when the
    // shape stack is empty).
    void AddCurrentShape();

    // Between top-level walks both stacks are empty.
    int32_t Walks() const { return walks_; }
    size_t ElementDepth() const { return elements_.size(); }
    size_t ShapeDepth() const { return shapes_.size(); }
    uint16_t ElementFlags() const { return elementFlags_; }
    bool FlushAfterPaint() const { return flushAfterPaint_; }
    void SetNoFlush(bool noFlush) { noFlush_ = noFlush; }

private:
    void WalkShape(Element* shape);
    void WalkClipGroup(Element* group);
    void WalkImage(Element* image);
    // Anti-aliased display: the image as an image paint with smooth edges;
    // false when it must be drawn through the port instead.
    bool ComposeImageSmoothly(Element* image);
    void WalkText(Element* text);
    void WalkTextColumnClip(Element* group, Element* column);
    void WalkContents(Element* shape, Element* contents);
    void WalkExpanded(Element* shown);
    void WalkBrushStroke(Procedure* stroke);
    void DrawTextBox(Element* text);
    void WalkConverted(Element* shape);
    void DrawClipElement(Element* clip);
    void DrawMember(Element* member);
    void TakeShapeState(Element* shape);

    void PaintFill(Procedure* fill);
    void PaintMask();
    void PaintSolid(uint32_t color);
    void PaintStroke(Procedure* stroke);
    void PaintArrowhead(Element* arrow, Procedure* fill, Procedure* stroke, bool atStart);
    // Lets an element or a fill draw itself through the port: what is
    // pending goes onto the canvas first, and the open clip elements clip
    // the port.
    void DrawThroughPort(Element* element);
    void FillThroughPort(Procedure* fill);
    void StrokeThroughPort(Procedure* stroke);
    void ClipPortToOpenLevels();

    RasterSurface* surface_;
    DrawInfo* context_ = nullptr;
    uint16_t elementFlags_ = 0;
    int32_t walks_ = 0;
    bool closed_ = false;
    bool fillable_ = false;
    bool noFlush_ = false;
    bool flushAfterPaint_ = true;
    bool textClip_ = false;
    bool textDrawing_ = false;
    bool evenOdd_ = false;
    PropLst* attrs_ = nullptr;
    std::vector<Element*> elements_;
    std::vector<Element*> shapes_;
    // The clip elements of the open clip levels, outermost first.
    std::vector<Element*> clipElements_;
    // Lens overlays being walked inside one another.
    int32_t lensDepth_ = 0;
};

// Installs the maker that gives every raster surface its walker.
void InstallRasterElementWalker();

// The pass record's visitor in web mode: the current surface's walker
// walks the element (pushed). False when there is no surface or the walker
// leaves the element to its own drawing.
bool RasterVisitFigure(DrawInfo& context, Element* element);

// What the last finished web-mode pass did: the figures its walker walked,
// the shapes its surface painted and the clip levels it opened.
struct RasterPassStats {
    int32_t walks = 0;
    int32_t shapesPainted = 0;
    int32_t clipLevelsOpened = 0;
};
RasterPassStats LastRasterPassStats();

// A web-mode pass over the port's current canvas (see above). Without a
// canvas the pass is inert and the record is left as it was.
class RasterWebPass {
public:
    explicit RasterWebPass(DrawInfo& info);
    ~RasterWebPass();
    RasterWebPass(const RasterWebPass&) = delete;
    RasterWebPass& operator=(const RasterWebPass&) = delete;
    // Flushes what is pending onto the canvas (also done at the end).
    void Finish();
    // The pass redraws only these rectangles (user units of the port, which
    // maps them to the canvas): composed pixels go there only.
    void LimitTo(const FixedRect* rects, int32_t count);
    RasterSurface* Surface() const { return surface_.get(); }

private:
    std::unique_ptr<RasterSurface> surface_;
    RasterSurface* previous_ = nullptr;
};

}  // namespace iw
