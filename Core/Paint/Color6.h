#pragma once
// The colours of the current document format.
//
// Color6 is a process colour: up to three sets of 16-bit components (RGB;
// CMYK; six inks C, M, Y, K, orange, green) in its element array, a cached
// display colour, a name and flags. SpotColor6 is a spot ink (also the
// standard white, black and registration colours and the process plates);
// TintColor6 is a percentage of a base colour and derives every value from
// that base.
//
// Unnamed colours are interned by value in one process-wide table, so that
// equal unnamed colours are one object; named colours stay distinct objects
// and live in a document's colour list. Interned colours are never changed:
// a change is made on a copy, which is then interned.
//
// Conversions between RGB and CMYK follow the colour-management mode
// (ColorManagement.h); spot colours leave colour management off unless the
// setting "CMSpotColor" asks for it.

#include <cstdint>
#include <string>

#include "Core/Props/MpObject.h"

namespace iw {

class MList;
class UString;
struct FixedRect;

// Model flags: which component sets the element array holds, in this order.
inline constexpr uint16_t kColorModelRGB = 0x1;
inline constexpr uint16_t kColorModelCMYK = 0x2;
inline constexpr uint16_t kColorModelSixInk = 0x8;

// Colour flags.
inline constexpr uint16_t kColorFromEPS = 0x2;       // came with a placed EPS file
inline constexpr uint16_t kColorNotNormalInk = 0x4;  // not a normal ink

// Spot kinds of a SpotColor6.
inline constexpr int16_t kSpotInk = 0;
inline constexpr int16_t kSpotBlackPlate = 1;
inline constexpr int16_t kSpotCyanPlate = 2;
inline constexpr int16_t kSpotMagentaPlate = 3;
inline constexpr int16_t kSpotYellowPlate = 4;
inline constexpr int16_t kSpotRegistration = 5;
inline constexpr int16_t kSpotOrangePlate = 6;
inline constexpr int16_t kSpotGreenPlate = 7;

// The angle of a spot colour whose screen angle is not set.
inline constexpr Fixed kScreenAngleUnset = -kFixedOne;

// What a spot colour tells about its screen (IsSpot, AccessScreen).
struct SpotRecord {
    int16_t kind = kSpotInk;
    Fixed angle = kScreenAngleUnset;
    uint16_t flags = 0;
    uint16_t number = 0;
};

// tint x v / 65535 in unsigned 32-bit arithmetic.
uint16_t TintScale16(uint16_t tint, uint16_t v);
// v lightened towards white by a tint: v + (65535 - tint) x (65535 - v) / 65535.
uint16_t TintLighten16(uint16_t tint, uint16_t v);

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
    // By value: class, components, flags, names (then the subclasses' own
    // fields). Equal unnamed colours compare 0.
    int32_t Compare(const Object* other) const override;
    // Name, display colour and model flags, colour flags and, in the fifth
    // generation, the library name.
    void FileFields(NoteableStream& stream) override;
    // The components as 32-bit values; reading refuses (4) fewer than the
    // model flags call for.
    void FileElements(NoteableStream& stream) override;
    // Recomputes the display colour; an unnamed colour answers the shared
    // equal one.
    Object* ResolveAfterRead(bool* flag) override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    // The colour between this one and other at t (16.16 from 0 to 1.0), see
    // Color6.cpp; the difference is ColorDifference (at most 32767). The
    // answer is a new colour (not retained), or this one.
    Object* Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) override;
    // The copy for another document: DuplicateInList with the target
    // block's colour list and no source list.
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    // Tags 801 (name) and 857 (library name).
    void GetTag(TagId id, TagValue* value) const override;
    void PutTag(TagId id, const TagValue* value) override;
    void RemoveTag(TagId id) override;
    uint16_t TagState(TagId id) override;

    // The copy of this colour for the target colour list: by name (a colour
    // of the other spot-ness gives "name-n"), else by value, else a clone
    // (named) or the shared colour (unnamed). A named result is appended to
    // the target list unless a source list is given and this colour is not
    // in it. Answers a colour (not retained beyond the list's reference).
    virtual Color6* DuplicateInList(MList* sourceList, MList* targetList);
    // Notes the colour's inks with the emitter and offers the colour to the
    // pages of the current document.
    virtual void CollectInks(PSEmitter* emitter, const FixedRect* area);
    // Null for a process colour; a spot answers itself; a tint its base's
    // base colour, or its base.
    virtual Color6* GetBaseColor();
    // The model flags, RGB dropped when CMYK is also stored.
    virtual uint16_t GetModel() const;
    virtual void GetSixInks(uint16_t out[6]) const;
    virtual void GetCMYK(uint16_t out[4]) const;
    virtual void GetRGB(uint16_t out[3]) const;
    virtual void GetDisplayRGB(uint16_t out[3]) const;
    virtual void AccessSpotWord(uint16_t* value, bool read);
    virtual void AccessScreen(SpotRecord* record, bool read);
    virtual bool IsRegistration() const;
    virtual bool IsTint() const;
    // New colours (not retained) of the other class family.
    virtual Color6* ToProcessCopy() const;
    virtual Color6* ToSpotCopy() const;
    // False for a process colour; a spot fills the record (when given).
    virtual bool IsSpot(SpotRecord* record) const;
    // 0 for a process colour, 65535 for a spot, the effective tint of a tint.
    virtual uint16_t GetTint() const;
    // Recomputes the display colour.
    virtual void Update();
    // The equivalent colour of the older family (not retained).
    virtual Object* ToOldColor() const;

    void SetRGB(uint16_t r, uint16_t g, uint16_t b);
    // Keeps RGB components when present; drops six inks (and their model bit).
    void SetCMYK(uint16_t c, uint16_t m, uint16_t y, uint16_t k);
    void SetSixInks(uint16_t c, uint16_t m, uint16_t y, uint16_t k, uint16_t orange, uint16_t green);
    void SetFromEPS(bool on);
    void SetNormalInk(bool on);
    bool IsNormalInk() const { return (colorFlags_ & (kColorFromEPS | kColorNotNormalInk)) == 0; }
    bool IsFromEPS() const { return (colorFlags_ & kColorFromEPS) != 0; }
    uint16_t GetModelFlags() const { return model_; }
    uint16_t GetColorFlags() const { return colorFlags_; }
    bool IsWhite() const;
    bool CanOverprint() const;
    bool CanBlendWith(Color6* other, bool strict);
    // Display colour, model flags, colour flags, names and components into
    // target, which then updates its display colour.
    void CopyTo(Color6* target) const;
    // New colours of the same spot-ness from this colour's CMYK or RGB.
    Color6* CopyAsCMYK() const;
    Color6* CopyAsRGB() const;
    // The colour painted for a drawing mode (3: only pure white stays, 4:
    // black, 7: grey under "VOBBgAlpha").
    void GetDrawRGB(uint16_t out[3], int16_t mode) const;
    // Sets the port's colour to GetDrawRGB through the active lens effects
    // (the registration colour passes unchanged).
    void SetPortColor(int16_t mode) const;
    // The label of the colour list panel: the name and each model's values.
    std::string GetListLabel() const;

    Object* GetName() const { return name_; }
    void SetName(Object* name);
    Object* GetLibraryName() const { return libraryName_; }
    void SetLibraryName(Object* name);
    // The name's text ("" for an unnamed colour).
    std::string GetNameText() const;

    static Color6* Intern(Color6* color);

protected:
    Color6(const Color6& other);
    void SwapMembers(Object& other) override;
    uint16_t Component(int32_t index) const { return static_cast<uint16_t>(ElemsAs<int32_t>()[index]); }
    int32_t CmykOffset() const { return (model_ & kColorModelRGB) ? 3 : 0; }
    void SetDisplay(const uint16_t rgb[3]);
    // The built-in, table or profile conversion of the RGB source by mode.
    void RGBSourceToCMYK(uint16_t out[4]) const;
    // Compares the Color6 fields of two colours of one class.
    int32_t CompareBase(const Color6& other) const;

    uint16_t display_[3] = {0, 0, 0};
    uint16_t model_ = 0;
    uint16_t colorFlags_ = 0;

private:
    Object* name_ = nullptr;         // retained
    Object* libraryName_ = nullptr;  // retained
};

class SpotColor6 : public Color6 {
    IW_OBJECT_CLASS(SpotColor6, classid::kSpotColor6)
    IW_CLONEABLE(SpotColor6)
public:
    SpotColor6() = default;

    // Color6's defaults, spot kind 0, angle -1.0, spot flags 1.
    Object* Init(int32_t classId) override;
    int32_t Compare(const Object* other) const override;
    void FileFields(NoteableStream& stream) override;

    Color6* GetBaseColor() override { return this; }
    uint16_t GetModel() const override;
    void GetSixInks(uint16_t out[6]) const override;
    void GetCMYK(uint16_t out[4]) const override;
    void AccessSpotWord(uint16_t* value, bool read) override;
    void AccessScreen(SpotRecord* record, bool read) override;
    bool IsRegistration() const override { return kind_ == kSpotRegistration; }
    bool IsSpot(SpotRecord* record) const override;
    uint16_t GetTint() const override { return 65535; }
    void Update() override;
    Object* ToOldColor() const override;

    // RGB components and display, kind, angle, spot flags 1, model 1.
    void InitRGB(const uint16_t rgb[3], int16_t kind, Fixed angle);
    int16_t GetSpotKind() const { return kind_; }
    void SetSpotKind(int16_t kind) { kind_ = kind; }

protected:
    SpotColor6(const SpotColor6& other) = default;
    void SwapMembers(Object& other) override;

private:
    uint16_t spotWord_ = 0;
    int16_t kind_ = kSpotInk;
    Fixed angle_ = 0;
    uint16_t spotFlags_ = 0;
    uint16_t spotNumber_ = 0;
};

class TintColor6 : public Color6 {
    IW_OBJECT_CLASS(TintColor6, classid::kTintColor6)
    IW_CLONEABLE(TintColor6)
public:
    TintColor6() = default;
    ~TintColor6() override;

    Object* Init(int32_t classId) override;
    int32_t Compare(const Object* other) const override;
    // The base is class-checked (4 for anything but a colour).
    void FileFields(NoteableStream& stream) override;
    // Refuses (4) a chain of bases that loops, then as Color6.
    Object* ResolveAfterRead(bool* flag) override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    Color6* DuplicateInList(MList* sourceList, MList* targetList) override;
    void CollectInks(PSEmitter* emitter, const FixedRect* area) override;

    Color6* GetBaseColor() override;
    uint16_t GetModel() const override;
    void GetSixInks(uint16_t out[6]) const override;
    void GetCMYK(uint16_t out[4]) const override;
    void GetRGB(uint16_t out[3]) const override;
    void GetDisplayRGB(uint16_t out[3]) const override;
    bool IsRegistration() const override;
    bool IsTint() const override { return true; }
    Color6* ToProcessCopy() const override;
    Color6* ToSpotCopy() const override;
    bool IsSpot(SpotRecord* record) const override;
    uint16_t GetTint() const override;
    void Update() override;
    Object* ToOldColor() const override;

    // The base (retained as it is) and the tint; a base whose chain leads
    // back to this colour is refused (4).
    void Init(Color6* base, uint16_t tint);
    // The shared form of the colour becomes the base.
    void SetBaseColor(Color6* color);
    Color6* GetBase() const { return base_; }
    uint16_t GetOwnTint() const { return tint_; }

protected:
    TintColor6(const TintColor6& other);
    void SwapMembers(Object& other) override;

private:
    // Raises 4 when following the bases from this colour comes back to a
    // colour met before.
    void CheckChain() const;

    Color6* base_ = nullptr;  // retained
    uint16_t tint_ = 0;
    uint16_t reserved_ = 0;
};

Color6* NewColor6();
SpotColor6* NewSpotColor6();
TintColor6* NewTintColor6();
// Color6::Intern under the name the element code uses.
inline Color6* InternColor(Color6* color) { return Color6::Intern(color); }

// The pages of the current document see every colour whose inks are
// collected for output and keep the spot inks used within the area. The
// document model installs the hook; without one nothing happens.
using PageInkHook = void (*)(Color6* color, const FixedRect* area);
void SetPageInkHook(PageInkHook hook);
void OfferColorToPages(Color6* color, const FixedRect* area);

// 0 for the same colour; 65535 for a spot that is not white against white;
// for two spots of one base the difference of their tints; otherwise the
// largest difference of the CMYK inks.
int32_t ColorDifference(Color6* a, Color6* b);

}  // namespace iw
