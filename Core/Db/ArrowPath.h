#pragma once
// Arrowheads and line elements. An ArrowPath is a path in the arrowhead's
// own coordinates (placement puts its origin on the end of the stroked path
// and turns its positive x axis into the outward direction there) plus the
// line parameters with which it is filled and stroked. Arrowheads are shared:
// equal ones are interned in one process-wide table, so every stroke that
// uses an arrowhead refers to the same object, across documents too. A
// shared arrowhead is never changed; the setters are for new ones.
//
// LineElement ("Line" in files) is a figure that carries four stored numbers
// that nothing reads.

#include <cstdint>

#include "Core/Db/Path.h"

namespace iw {

// Arrowhead flags.
inline constexpr uint16_t kArrowFill = 0x1;
inline constexpr uint16_t kArrowStroke = 0x2;
inline constexpr uint16_t kArrowScaleFromMinimum = 0x4;

class ArrowPath : public Path {
    IW_OBJECT_CLASS(ArrowPath, classid::kArrowPath)
    IW_CLONEABLE(ArrowPath)
public:
    ArrowPath() = default;
    // Leaves the arrowhead table.
    ~ArrowPath() override;

    // Orders arrowheads: path flags, point count, miter limit, flags (signed),
    // join, cap (unsigned), then the point records byte by byte (signed).
    int32_t Compare(const Object* other) const override;
    // The path's fields, then the miter limit, the flags, the join and the
    // cap.
    void FileFields(NoteableStream& stream) override;
    // Drops the attribute list and answers the shared equal arrowhead.
    Object* ResolveAfterRead(bool* flag) override;
    // The shared equal arrowhead, added to the block's arrowhead list when
    // missing there; no copy is made.
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;

    // get: stores cap, join, miter limit and flags; otherwise sets them
    // (null pointers: 0, and the miter limit 3.8637).
    void AccessLineParams(uint8_t* cap, uint8_t* join, Fixed* miterLimit, uint16_t* flags, bool get);
    // An empty open path with the parent and no attributes, and the given
    // parameters.
    void SetLineParams(bool fill, bool stroke, uint8_t join, uint8_t cap, Fixed miterLimit, Object* parent);
    // The matrix placing the arrowhead at one end of the element's outline
    // (out is left as given when the element has no stroke).
    void PlaceAtEnd(Element* element, bool atStart, FixedMatrix* out, bool first);
    // The shared equal arrowhead (this one entered when none).
    ArrowPath* Intern();

    Fixed GetMiterLimit() const { return miterLimit_; }
    uint16_t GetArrowFlags() const { return arrowFlags_; }
    uint8_t GetJoin() const { return join_; }
    uint8_t GetCap() const { return cap_; }

protected:
    ArrowPath(const ArrowPath& other) = default;
    void SwapMembers(Object& other) override;

private:
    Fixed miterLimit_ = 0;
    uint16_t arrowFlags_ = 0;
    uint8_t join_ = 0;
    uint8_t cap_ = 0;
};

// The direction of the outline at one end (index 0 the start, else the
// point index of the end): anchor minus the reference point.
FixedPoint ArrowDirection(Element* element, int16_t index, int16_t count, bool first);
// The scale of an arrowhead at a stroke width (see PlaceAtEnd).
Fixed ArrowScale(Fixed width, bool fromMinimum);
ArrowPath* NewArrowPath();
int32_t ArrowTableCount();

class LineElement : public Figure {
    IW_OBJECT_CLASS(LineElement, classid::kLineElement)
    IW_CLONEABLE(LineElement)
public:
    LineElement() = default;
    // The figure's fields, then the four values.
    void FileFields(NoteableStream& stream) override;
    int32_t values[4] = {0, 0, 0, 0};

protected:
    LineElement(const LineElement& other) = default;
    void SwapMembers(Object& other) override;
};

}  // namespace iw
