#pragma once
// PSFill and PSLine paint a figure with the user's own PostScript text,
// written unchanged into the print stream where the fill or stroke would
// be painted. On screen a PostScript fill shows as an 8 x 8 "PS" pattern
// in its colour, a PostScript stroke as a plain stroke of its width.

#include <cstdint>
#include <string>

#include "Core/Paint/Procedure.h"

namespace iw {

class PSProc : public Procedure {
    IW_OBJECT_CLASS(PSProc, classid::kPSProc)
    IW_CLONEABLE(PSProc)
public:
    PSProc() = default;
    ~PSProc() override;

    // Colour (a colour or null) and text (a text string; older files hold
    // an 8-bit string, converted after reading); else 4.
    void FileFields(NoteableStream& stream) override;
    void ReadFrom(NoteableStream& fields) override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;
    int32_t CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const override;
    Procedure* CloneReplacing(Procedure* oldProc, Procedure* newProc) override;
    // The whole text between a saved graphics state, in the colour (and for
    // a stroke the line settings).
    void WritePS(PSEmitter* emitter, Element* figure, bool keepPath) override;
    void AccessColor(Object** slot, int16_t index, bool read) override;
    void Reset() override;
    Object* GetObjectProp(MName* name, int32_t index) override;
    void SetObjectProp(MName* name, int32_t index, Object* value) override;

    // Reset, then the text.
    void SetText(const char* text);
    // The text as bytes ("" without one).
    std::string GetTextString() const;
    Object* GetColor() const { return color_; }
    Object* GetText() const { return text_; }

protected:
    PSProc(const PSProc& other);
    void SwapMembers(Object& other) override;

    Object* color_ = nullptr;  // retained
    Object* text_ = nullptr;   // retained: a UString
};

class PSFill : public PSProc {
    IW_OBJECT_CLASS(PSFill, classid::kPSFill)
    IW_CLONEABLE(PSFill)
public:
    PSFill() = default;
    int16_t GetShortProp(MName* name, int32_t index) override;
    int16_t GetEditorId() override { return 292; }
    void Draw(DrawInfo& request, const FigureShape& shape) override;

protected:
    PSFill(const PSFill& other) = default;
};

class PSLine : public PSProc {
    IW_OBJECT_CLASS(PSLine, classid::kPSLine)
    IW_CLONEABLE(PSLine)
public:
    PSLine() = default;
    // The PSProc fields, then the width.
    void FileFields(NoteableStream& stream) override;
    int32_t CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const override;
    Procedure* CloneReplacing(Procedure* oldProc, Procedure* newProc) override;
    void Reset() override;
    int32_t GetIntProp(MName* name, int32_t index) override;
    void SetIntProp(MName* name, int32_t index, int32_t value) override;
    int16_t GetShortProp(MName* name, int32_t index) override;
    int16_t GetEditorId() override { return 295; }
    void Draw(DrawInfo& request, const FigureShape& shape) override;
    void GetLineParams(LineParams* record, bool read) override;
    Procedure* Transformed(const TransformRecord& transform) override;
    Fixed GetWidth() const { return width_; }

protected:
    PSLine(const PSLine& other) = default;
    void SwapMembers(Object& other) override;

private:
    Fixed width_ = kFixedOne;
};

PSFill* NewPSFill();
PSLine* NewPSLine();

}  // namespace iw
