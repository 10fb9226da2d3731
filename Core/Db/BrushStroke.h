#pragma once
// BrushStroke: the stroke that paints a brush's artwork along an element
// instead of a line. It holds the brush and a scale (1.0 = the tips' own
// sizes). This is the stroke's stored form and its procedure protocol; the
// artwork itself comes from the brush subsystem through the element's brush
// hooks (Element.h), which answer none until that subsystem is present.

#include <cstdint>
#include <vector>

#include "Core/Paint/Procedure.h"

namespace iw {

class BrushStroke : public Procedure {
    IW_OBJECT_CLASS(BrushStroke, classid::kBrushStroke)
    IW_CLONEABLE(BrushStroke)
public:
    BrushStroke() = default;
    ~BrushStroke() override;

    // The brush (a reference, null or a Brush, else 4), then the scale.
    void FileFields(NoteableStream& stream) override;
    // The same stroke or an equal one: itself; another stroke of the same
    // brush: the scales blended; anything else: 16.
    Object* Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) override;
    // The shared stroke of the same brush and scale; null without a brush.
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    // "width" is 1.0: a brush stroke presents itself as a 1-point line.
    int32_t GetIntProp(MName* name, int32_t index) override;
    int16_t GetEditorId() override { return 518; }
    // Brushes by identity, then the scales.
    int32_t CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const override;
    // Draws the element's brush artwork (none: nothing).
    void Draw(DrawInfo& request, const FigureShape& shape) override;
    // The artwork's PostScript inside a saved graphics state (none:
    // nothing).
    void WritePS(PSEmitter* emitter, Element* figure, bool keepPath) override;
    // The paint under (x, y) (element coordinates) of the artwork: the
    // stroke of the topmost piece whose outline lies within "PickDistance"
    // of the point, else the fill of the topmost piece that holds it; null
    // without artwork or when no piece is there.
    Object* GetColorAt(Fixed x, Fixed y, Fixed u, Fixed v, Element* figure) override;
    // The scale scaled as a line width; a copy when it changes.
    Procedure* Transformed(const TransformRecord& transform) override;

    // The element's artwork at factor times the stroke's scale (owned by
    // the caller; null without brush or artwork), made without touching the
    // element's cached artwork. A factor of 1.0 is the cached artwork.
    OPtr<Element> GetArtworkScaled(Element* element, Fixed factor);

    Object* GetBrush() const { return brush_; }
    Fixed GetScale() const { return scale_; }

protected:
    BrushStroke(const BrushStroke& other);
    void SwapMembers(Object& other) override;

private:
    friend BrushStroke* NewBrushStroke(Object* brush, Fixed scale);
    Object* brush_ = nullptr;  // retained
    Fixed scale_ = 0;
};

// A stroke of the brush (retained) at the scale (-108 when memory runs out).
BrushStroke* NewBrushStroke(Object* brush, Fixed scale);
// True when element (a figure, or a clip group or blend by its first
// member) holds a brush stroke, of brush when brush is given.
bool ElementHasBrush(Element* element, Object* brush);
// True when an element of the list, or one below it at any depth, holds a
// brush stroke (ElementHasBrush without a brush).
bool ElementsHaveBrush(const std::vector<Object*>& elements);

// The document whose brushes are being worked with: set to the brush's own
// document while a brush generates artwork, and to the main document while
// a brush is made or edited. A copy of a brush stroke made without a
// target document is made for it. Not retained; a document that goes away
// clears it (ForgetBrushGenerationDocument).
DocumentContext* GetBrushGenerationDocument();
void SetBrushGenerationDocument(DocumentContext* document);
void ForgetBrushGenerationDocument(DocumentContext* document);

}  // namespace iw
