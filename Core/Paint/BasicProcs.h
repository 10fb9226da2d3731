#pragma once
// BasicFill paints the inside of a figure with one colour; BasicLine strokes
// its outline with one colour, a width, a dash pattern, join, cap, miter
// limit and optional arrowheads. Both are shared procedures (Procedure.h):
// change a copy, then intern it.

#include <cstdint>

#include "Core/Paint/Procedure.h"

namespace iw {

class BasicFill : public Procedure {
    IW_OBJECT_CLASS(BasicFill, classid::kBasicFill)
    IW_CLONEABLE(BasicFill)
public:
    BasicFill() = default;
    ~BasicFill() override;

    // Colour (a colour or null, else 4 when read), flags, reserved word.
    void FileFields(NoteableStream& stream) override;

    Object* Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) override;
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;
    int32_t CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const override;
    Procedure* CloneReplacing(Procedure* oldProc, Procedure* newProc) override;
    void Draw(DrawInfo& request, const FigureShape& shape) override;
    void WritePS(PSEmitter* emitter, Element* figure, bool keepPath) override;
    void AccessColor(Object** slot, int16_t index, bool read) override;
    uint16_t AccessFlags(const uint16_t* flags) override;
    void Reset() override;
    // A copy with its colour through the lenses in effect; null when they
    // change nothing (BasicProcsLens.cpp).
    Procedure* CloneAdjusted() override;
    int16_t GetEditorId() override { return 42; }

    int16_t GetShortProp(MName* name, int32_t index) override;
    Object* GetObjectProp(MName* name, int32_t index) override;
    void SetShortProp(MName* name, int32_t index, int16_t value) override;
    void SetObjectProp(MName* name, int32_t index, Object* value) override;

    // Reset, then the interned colour and the flags word.
    void SetColorAndFlags(Object* color, uint16_t flags);
    Object* GetColor() const { return color_; }
    bool Overprints() const { return (flags_ & 1) != 0; }

protected:
    BasicFill(const BasicFill& other);
    void SwapMembers(Object& other) override;

private:
    Object* color_ = nullptr;  // retained, interned
    uint16_t flags_ = 0;       // bit 0 overprint
    uint16_t reserved_ = 0;
};

class BasicLine : public Procedure {
    IW_OBJECT_CLASS(BasicLine, classid::kBasicLine)
    IW_CLONEABLE(BasicLine)
public:
    BasicLine() = default;
    ~BasicLine() override;

    // Colour, dash pattern, the two arrowheads (references), miter limit,
    // width, flags, join and cap; a colour or arrowhead of another kind
    // refuses the container (4).
    void FileFields(NoteableStream& stream) override;

    Object* Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) override;
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;
    int32_t CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const override;
    Procedure* CloneReplacing(Procedure* oldProc, Procedure* newProc) override;
    void Draw(DrawInfo& request, const FigureShape& shape) override;
    void WritePS(PSEmitter* emitter, Element* figure, bool keepPath) override;
    void GetLineParams(LineParams* record, bool read) override;
    void AccessColor(Object** slot, int16_t index, bool read) override;
    uint16_t AccessFlags(const uint16_t* flags) override;
    void Reset() override;
    // A copy with its colour through the lenses in effect; null when they
    // change nothing (BasicProcsLens.cpp).
    Procedure* CloneAdjusted() override;
    Procedure* Transformed(const TransformRecord& transform) override;
    int16_t GetEditorId() override { return 44; }

    int32_t GetIntProp(MName* name, int32_t index) override;
    int16_t GetShortProp(MName* name, int32_t index) override;
    Object* GetObjectProp(MName* name, int32_t index) override;
    void SetIntProp(MName* name, int32_t index, int32_t value) override;
    void SetShortProp(MName* name, int32_t index, int16_t value) override;
    void SetObjectProp(MName* name, int32_t index, Object* value) override;

    // Reset, then the given values (colour and dash interned), the miter
    // limit limited to 50.0. (The dictionary protocol's Set stays.)
    using Procedure::Set;
    void Set(Object* color, Object* dash, Fixed width, uint8_t join, uint8_t cap, Fixed miterLimit, uint16_t flags);
    Object* GetColor() const { return color_; }
    Fixed GetWidth() const { return width_; }

protected:
    BasicLine(const BasicLine& other);
    void SwapMembers(Object& other) override;

private:
    Object* color_ = nullptr;   // retained
    Object* dash_ = nullptr;    // retained
    Object* arrow1_ = nullptr;  // retained
    Object* arrow2_ = nullptr;  // retained
    Fixed miterLimit_ = 0;
    Fixed width_ = 0;
    uint16_t flags_ = 0;
    uint8_t join_ = 0;
    uint8_t cap_ = 0;
};

// New, unset procedures (-108 when memory runs out).
BasicFill* NewBasicFill();
BasicLine* NewBasicLine();
// Shared procedures of the common kinds: a fill in colour, a stroke of
// colour and width (joins, caps and miter at their defaults).
BasicFill* MakeBasicFill(Object* color, bool overprint = false);
BasicLine* MakeBasicLine(Object* color, Fixed width);

}  // namespace iw
