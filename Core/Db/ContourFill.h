#pragma once
// ContourFill: a radial gradient whose bands follow the figure's own
// outline. The figure is painted with the centre colour (the last stop);
// copies of its outline, stroked ever narrower from the edge inwards, carry
// the colours of the stops. The contour amount ("taper", 0..100, 50 in a
// new fill) is the share of the radius the gradient spans.
//
// Every use builds the pieces first (BuildContours): a clip group of the
// outline, the base shape and the band copies, which is then drawn, written
// as PostScript, picked or handed over as ordinary elements.

#include <cstdint>

#include "Core/Db/GradientFills.h"

namespace iw {

class ContourFill : public RadialFillX {
    IW_OBJECT_CLASS(ContourFill, classid::kContourFill)
    IW_CLONEABLE(ContourFill)
public:
    ContourFill() = default;

    // RadialFillX's fields, then the contour amount.
    void FileFields(NoteableStream& stream) override;
    // Only with another ContourFill (else 16): the radial blend with the
    // amount blended too.
    Object* Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) override;
    int16_t GetShortProp(MName* name, int32_t index) override;
    void SetShortProp(MName* name, int32_t index, int16_t value) override;
    int32_t CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const override;
    void Draw(DrawInfo& request, const FigureShape& shape) override;
    void WritePS(PSEmitter* emitter, Element* figure, bool keepPath) override;
    Object* GetColorAt(Fixed x, Fixed y, Fixed u, Fixed v, Element* figure) override;
    Element* Expand(Element* element, Element** outParent, Fixed addedAngle, bool force) override;
    // Expand with the halving flag of the band counts.
    Element* ExpandHalving(Element* element, Element** outParent, bool force, bool halving);

    // The pieces for the element (retained for the caller), or null when the
    // radius is 0: quality q, output o (PostScript or expansion), PostScript
    // w, separations s, an optional container to add to, halving h. The
    // fill itself is not changed (the centre used is computed on copies).
    Element* BuildContours(Element* element, bool quality, bool output, bool postscript, bool separate,
                           Element* container, bool halving);

    int16_t GetAmount() const { return amount_; }

protected:
    ContourFill(const ContourFill& other) = default;
    void SwapMembers(Object& other) override;

private:
    int16_t amount_ = 50;
};

ContourFill* NewContourFill();

// A white colour that overprints like white: for a PostScript fill that
// overprints, RGB (1, 1, 1) of 65535 or the inks (0, 0, 0, 1) of 65535;
// otherwise the colour itself. Retained for the caller.
Object* SubstituteOverprintWhite(Object* color, bool postscript, bool overprint);
// The wide-stroke replacement of a band copy stroked width wide (step the
// width change per band); the copy itself when the conversion fails.
Element* OutlineWideStroke(Element* copy, Fixed width, Fixed step);

}  // namespace iw
