#pragma once
// PatternFill paints a figure with a repeating 8 x 8 one-bit pattern in one
// colour; PatternLine strokes the outline with such a pattern and the usual
// width, join, cap and miter limit. Both share PatternProc, which holds the
// colour and the pattern. They are shared procedures (Procedure.h): change
// a copy, then intern it.

#include <cstdint>
#include <string>

#include "Core/Paint/Procedure.h"

namespace iw {

// The solid pattern of a reset procedure.
inline constexpr uint8_t kSolidPattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

class PatternProc : public Procedure {
    IW_OBJECT_CLASS(PatternProc, classid::kPatternProc)
    IW_CLONEABLE(PatternProc)
public:
    PatternProc() = default;
    ~PatternProc() override;

    // Colour (a colour or null, else 4), then the 8 pattern bytes.
    void FileFields(NoteableStream& stream) override;
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    // The colour's inks; with resources, also the pattern templates 236
    // and 68.
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t withResources) override;
    int32_t CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const override;
    Procedure* CloneReplacing(Procedure* oldProc, Procedure* newProc) override;
    void AccessColor(Object** slot, int16_t index, bool read) override;
    void Reset() override;
    Object* GetObjectProp(MName* name, int32_t index) override;
    void SetObjectProp(MName* name, int32_t index, Object* value) override;

    // Reset, then the interned colour and the 8 bytes.
    void Set(Object* color, const uint8_t* pattern);
    // read: copies the 8 bytes out; else copies 8 bytes in (nothing for
    // null).
    void AccessPattern(bool read, uint8_t* bytes);
    Object* GetColor() const { return color_; }
    const uint8_t* GetPattern() const { return pattern_; }

    // The pattern as 16 upper-case hexadecimal digits, each byte's bits
    // reversed when mirrored.
    std::string PatternHex(bool mirrored) const;

protected:
    PatternProc(const PatternProc& other);
    void SwapMembers(Object& other) override;
    // The template run of the output: 38 to 41.
    void WritePatternTemplate(PSEmitter* emitter, int32_t number, const std::string& evenOdd);

    Object* color_ = nullptr;  // retained, interned
    uint8_t pattern_[8] = {};
};

class PatternFill : public PatternProc {
    IW_OBJECT_CLASS(PatternFill, classid::kPatternFill)
    IW_CLONEABLE(PatternFill)
public:
    PatternFill() = default;

    // The pattern of this fill below t = 0.5, the other's from 0.5 on; the
    // colours blended.
    Object* Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) override;
    int16_t GetShortProp(MName* name, int32_t index) override;
    int16_t GetEditorId() override { return 309; }
    void Draw(DrawInfo& request, const FigureShape& shape) override;
    // Template 38 (39 when the path is kept): pattern, colour, fill rule.
    void WritePS(PSEmitter* emitter, Element* figure, bool keepPath) override;

protected:
    PatternFill(const PatternFill& other) = default;
};

class PatternLine : public PatternProc {
    IW_OBJECT_CLASS(PatternLine, classid::kPatternLine)
    IW_CLONEABLE(PatternLine)
public:
    PatternLine() = default;

    // The PatternProc fields, then miter limit, width, join, cap and the
    // reserved word.
    void FileFields(NoteableStream& stream) override;
    Object* Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) override;
    int32_t CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const override;
    Procedure* CloneReplacing(Procedure* oldProc, Procedure* newProc) override;
    void Draw(DrawInfo& request, const FigureShape& shape) override;
    // The line settings, no dash, then template 40 (41 when the path is
    // kept): pattern and colour.
    void WritePS(PSEmitter* emitter, Element* figure, bool keepPath) override;
    void GetLineParams(LineParams* record, bool read) override;
    void Reset() override;
    Procedure* Transformed(const TransformRecord& transform) override;
    int16_t GetEditorId() override { return 311; }

    int32_t GetIntProp(MName* name, int32_t index) override;
    int16_t GetShortProp(MName* name, int32_t index) override;
    void SetIntProp(MName* name, int32_t index, int32_t value) override;
    void SetShortProp(MName* name, int32_t index, int16_t value) override;

    // PatternProc::Set, then the four stroke values (stored as given).
    using PatternProc::Set;
    void Set(Object* color, const uint8_t* pattern, Fixed width, uint8_t join, uint8_t cap, Fixed miterLimit);
    Fixed GetWidth() const { return width_; }
    Fixed GetMiterLimit() const { return miterLimit_; }
    uint8_t GetJoin() const { return join_; }
    uint8_t GetCap() const { return cap_; }

protected:
    PatternLine(const PatternLine& other) = default;
    void SwapMembers(Object& other) override;

private:
    Fixed miterLimit_ = 0;
    Fixed width_ = 0;
    uint8_t join_ = 0;
    uint8_t cap_ = 0;
    int16_t reserved_ = 0;
};

// New procedures, all zero until read or set (-108 when memory runs out).
PatternFill* NewPatternFill();
PatternLine* NewPatternLine();

}  // namespace iw
