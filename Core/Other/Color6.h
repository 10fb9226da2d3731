#pragma once
// Color6: the process colour of the current document format. It holds up to
// three sets of 16-bit components (RGB, CMYK, six inks) in its element
// array, a cached display colour, a name and flags. Unnamed colours are
// interned by value in one process-wide table, so equal unnamed colours are
// one object; named colours stay distinct.
//
// This is the part of the colour classes that fills, strokes and element
// code use; spot and tint colours, colour management and the older colour
// classes follow with the colour subsystem.

#include <cstdint>

#include "Core/Db/MpObject.h"

namespace iw {

inline constexpr uint16_t kColorModelRGB = 0x1;
inline constexpr uint16_t kColorModelCMYK = 0x2;
inline constexpr uint16_t kColorModelSixInk = 0x8;

class Color6 : public MpObject {
    IW_OBJECT_CLASS(Color6, classid::kColor6)
    IW_CLONEABLE(Color6)
public:
    Color6() = default;
    // Leaves the colour table; releases the names.
    ~Color6() override;

    size_t GetElemSize() const override { return 4; }
    // CMYK black: model 2, C = M = Y = 0, K = 65535, display (0, 0, 0).
    Object* Init(int32_t classId) override;
    // By value: class, name, model, flags, components.
    int32_t Compare(const Object* other) const override;
    // The name, display colour and model flags, colour flags and, in the
    // fifth generation, the library name.
    void FileFields(NoteableStream& stream) override;
    // The components as 32-bit values; reading refuses (4) fewer than the
    // model flags call for.
    void FileElements(NoteableStream& stream) override;
    // Recomputes the display colour; an unnamed colour answers the shared
    // equal one.
    Object* ResolveAfterRead(bool* flag) override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    // The same colour blends to itself; two colours to the CMYK mixture at t
    // (interned); no other colour leaves this one.
    Object* Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) override;
    // A named colour is copied, an unnamed one answered in its shared form.
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    // Tag 801 is the name.
    void GetTag(TagId id, TagValue* value) const override;
    void PutTag(TagId id, const TagValue* value) override;

    void SetRGB(uint16_t r, uint16_t g, uint16_t b);
    void SetCMYK(uint16_t c, uint16_t m, uint16_t y, uint16_t k);
    // CMYK components, from RGB by the built-in rule when none are stored.
    void GetCMYK(uint16_t out[4]) const;
    void GetRGB(uint16_t out[3]) const;
    void GetDisplayRGB(uint16_t out[3]) const;
    uint16_t GetModel() const;
    uint16_t GetModelFlags() const { return model_; }
    bool IsWhite() const;
    bool CanOverprint() const;
    Object* GetName() const { return name_; }
    void SetName(Object* name);
    // Recomputes the display colour.
    void Update();

protected:
    Color6(const Color6& other);
    void SwapMembers(Object& other) override;

private:
    uint16_t Component(int32_t index) const { return static_cast<uint16_t>(ElemsAs<int32_t>()[index]); }
    int32_t CmykOffset() const { return (model_ & kColorModelRGB) ? 3 : 0; }

    Object* name_ = nullptr;         // retained
    Object* libraryName_ = nullptr;  // retained
    uint16_t display_[3] = {0, 0, 0};
    uint16_t model_ = 0;
    uint16_t colorFlags_ = 0;
};

Color6* NewColor6();
// A named colour is answered as it is; an unnamed one by the table's equal
// colour (this one entered when none).
Color6* InternColor(Color6* color);

}  // namespace iw
