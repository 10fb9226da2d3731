#pragma once
// PerspectiveEnvelope: the envelope the perspective tool puts around
// artwork placed on a plane of a perspective grid. Its outline keeps its
// four corner points, whose opposite edges point at up to two vanishing
// points; the contents are mapped onto it in true perspective by repeated
// halving of the quadrilateral through its vanishing points, instead of the
// ordinary envelope's mesh. No point can be added to it, smoothed or cut.

#include <cstdint>

#include "Core/Db/Envelope.h"

namespace iw {

class PerspectiveEnvelope : public Envelope {
    IW_OBJECT_CLASS(PerspectiveEnvelope, classid::kPerspectiveEnvelope)
    IW_CLONEABLE(PerspectiveEnvelope)
public:
    // The cells of the unit square along each side.
    static constexpr int32_t kCells = 32;

    struct Vanishing {
        FixedPoint first{}, second{};
        uint8_t firstValid = 0, secondValid = 0;
    };

    PerspectiveEnvelope() = default;

    // The envelope's fields, then the stroke scale (32 bits).
    void FileFields(NoteableStream& stream) override;
    void InsertPoint(int16_t index, const PathPoint& point, bool recompute) override;
    bool SplitAt(KnifeRecord& record) override;
    void SmoothPoint(int16_t segment, int16_t kind, Fixed x, Fixed y) override;
    bool IsPerspective() const override { return true; }
    // The two vanishing points of the outline's points 0 to 3; true.
    bool BuildMesh() override;
    void FreeMesh() override {}
    // A clone with every point mapped onto the envelope in perspective and
    // its stroke scaled; null on any error.
    OPtr<Element> DistortObject(Element* element, const FixedRect& source) override;

    void SetStrokeScale(Fixed factor) { strokeScale_ = factor; }
    Fixed GetStrokeScale() const { return strokeScale_; }
    const Vanishing& GetVanishing() const { return vanishing_; }

    // The cell (column, row) of fractions u, v of the unit square and the
    // position inside it; a whole part of 32 is cell 31 at fraction 1.0.
    static void CellOf(Fixed u, Fixed v, int32_t* column, int32_t* row, Fixed* fx, Fixed* fy);
    // The point of the cell at the fractions, mapped onto the envelope.
    FixedPoint MapPoint(int32_t column, int32_t row, Fixed fx, Fixed fy) const;

protected:
    PerspectiveEnvelope(const PerspectiveEnvelope& other) = default;
    void SwapMembers(Object& other) override;

private:
    Vanishing vanishing_;
    Fixed strokeScale_ = kFixedOne;
};

// A new empty perspective envelope; -108 when memory runs out.
PerspectiveEnvelope* NewPerspectiveEnvelope();

}  // namespace iw
