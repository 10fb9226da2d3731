#pragma once
// CustomProc: a fill or stroke whose look comes from a named PostScript
// procedure of the printer prolog: the fill procedures (bricks, tiger
// teeth, hatch, noises, squares, circles, leaves, grass), the textures and
// the strokes (the ropes and neon). It keeps the procedure's display name
// and a short list of typed parameters; printed, it writes one line that
// pushes the parameters and calls the procedure, and it notes the prolog
// templates that define it. On screen a custom fill shows as a pattern in
// its colour, a custom stroke as a plain stroke. A shared procedure
// (Procedure.h): change a copy, then intern it.

#include <cstdint>
#include <string>

#include "Core/Paint/Procedure.h"

namespace iw {

class MName;

// Parameter types.
enum CustomParamType : uint8_t {
    kCustomColor = 0,      // a Color6 (interned)
    kCustomDash = 1,       // a LinePat
    kCustomWidth = 2,      // 16.16 points
    kCustomLength = 3,     // 16.16 points: a length, size or spacing
    kCustomAngle = 4,      // 16.16 degrees
    kCustomLong = 5,       // a 32-bit value
    kCustomCount = 6,      // a 16-bit count
    kCustomBool = 7,       // a byte, 0 or 1
    kCustomPercent = 8,    // 16.16, 100.0 = 100 %
    kCustomByte = 9,       // a byte
    kCustomObject = 10,    // an object
};

// One parameter as it is kept in the element array.
struct CustomParam {
    uint8_t type = 0;
    uint8_t byteValue = 0;   // types 7 and 9
    int16_t shortValue = 0;  // type 6
    int32_t value = 0;       // types 2, 3, 4, 5 and 8
    Object* object = nullptr;  // types 0, 1 and 10, retained
};

// Kinds in the procedure tables.
inline constexpr int16_t kCustomKindTexture = 1;
inline constexpr int16_t kCustomKindFill = 2;
inline constexpr int16_t kCustomKindRope = 3;
inline constexpr int16_t kCustomKindNeon = 4;

// Flag bits.
inline constexpr uint16_t kCustomIsStroke = 1;
inline constexpr uint16_t kCustomFirstIsColor = 2;

// The error of a parameter index or type that does not match.
inline constexpr int32_t kErrCustomParam = 24;

class CustomProc : public Procedure {
    IW_OBJECT_CLASS(CustomProc, classid::kCustomProc)
    IW_CLONEABLE(CustomProc)
public:
    CustomProc() = default;
    ~CustomProc() override;

    // The name (a name or null), flags and count (16 bits each); a count
    // that differs from the element count refuses the container (4).
    void FileFields(NoteableStream& stream) override;
    // Per parameter: type and byte value (raw bytes), the short, the 32-bit
    // value and the object; an unknown type, or a colour or dash parameter
    // holding another kind of object, refuses the container (4).
    void FileElements(NoteableStream& stream) override;
    size_t GetElemSize() const override { return sizeof(CustomParam); }
    // Tag 801 answers the name.
    void GetTag(TagId id, TagValue* value) const override;

    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    int32_t GetIntProp(MName* name, int32_t index) override;
    int16_t GetShortProp(MName* name, int32_t index) override;
    Object* GetObjectProp(MName* name, int32_t index) override;
    void SetIntProp(MName* name, int32_t index, int32_t value) override;
    void SetObjectProp(MName* name, int32_t index, Object* value) override;
    int16_t GetEditorId() override;
    // The inks of the colour and dash parameters; with resources, the
    // templates of the procedure (when its text can be made).
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t withResources) override;
    int32_t CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const override;
    void ReplaceColor(Object* color, Object* replacement) override;
    void Draw(DrawInfo& request, const FigureShape& shape) override;
    // The generated line inside a saved graphics state (which also keeps
    // the path); nothing when no text can be made.
    void WritePS(PSEmitter* emitter, Element* figure, bool keepPath) override;
    void GetLineParams(LineParams* record, bool read) override;
    void AccessColor(Object** slot, int16_t index, bool read) override;
    Procedure* Transformed(const TransformRecord& transform) override;

    // The value of parameter index into value (Object*, int32_t, int16_t
    // or uint8_t by type); error 24 when the index or the type does not
    // match.
    void GetParam(int16_t index, uint8_t type, void* value) const;
    void SetParam(int16_t index, uint8_t type, const void* value);
    // Appends a parameter of type with value (null: zero).
    void AddParam(uint8_t type, const void* value);
    int16_t GetParamCount() const { return count_; }
    const CustomParam* Params() const { return ElemsAs<CustomParam>(); }

    void SetName(const char* name);
    MName* GetName() const { return name_; }
    std::string GetNameText() const;
    uint16_t GetFlags() const { return flags_; }
    void SetFlags(uint16_t flags) { flags_ = flags; }
    bool IsStroke() const { return (flags_ & kCustomIsStroke) != 0; }
    // The instruction kind of the named procedure (kCustomKindTexture ...
    // kCustomKindNeon); -1 for a name in neither table.
    int16_t InstructionKind() const {
        int16_t kind = -1, number = 0;
        return Lookup(&kind, &number) ? kind : int16_t(-1);
    }

    // The PostScript line of the procedure, and its templates (147, the
    // main template, the sub-template, 0 for none); false (nothing made)
    // for an unknown name or a rope without length, width or colour.
    // deviceColor: colours go through the output colour management; with
    // the emitter a spot tint is its ink procedure (PSEmitter::SpotColorProc).
    bool GeneratePS(std::string* text, uint16_t templates[4], bool deviceColor,
                    const PSEmitter* emitter = nullptr) const;

protected:
    CustomProc(const CustomProc& other);
    void SwapMembers(Object& other) override;

private:
    CustomParam* MutableParams() { return ElemsAs<CustomParam>(); }
    // The table entry of the name: kind and number; false when in neither.
    bool Lookup(int16_t* kind, int16_t* number) const;
    // The parameter index of a property, or -1.
    int32_t PropIndex(MName* name) const;
    int32_t FirstOfType(uint8_t type) const;

    MName* name_ = nullptr;  // retained
    uint16_t flags_ = 0;
    int16_t count_ = 0;
};

// A fill procedure (numbers 0 to 9) with its default parameters and null
// colours; any other number gives an empty procedure without a name.
CustomProc* NewCustomFill(int16_t number);
// A texture (numbers 1 to 9) in colour.
CustomProc* NewCustomTexture(int16_t number, Object* color);
// Kind 4: neon of the width; otherwise rope number (0 to 21).
CustomProc* NewCustomStroke(int16_t number, int16_t kind, Object* color, Fixed width, Fixed length, Fixed spacing);

}  // namespace iw
