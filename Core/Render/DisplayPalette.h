#pragma once
// The program's display palette. PaletteMgr owns a logical palette;
// IWPaletteMgr builds the program's one: nine greys, a 5 x 5 x 5 colour
// cube, a range into which document colours are added as they are needed,
// and (on palette displays) three reserved entries changed at once by
// palette animation. The manager of the active window is the application
// palette that canvases select before drawing.

#include <cstdint>
#include <memory>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "platform/base.h"

namespace plat {
class DC;
class Palette;
}  // namespace plat

namespace iw {

class Color6;

// Entries of the program palette.
inline constexpr uint16_t kPaletteGreyCount = 9;
inline constexpr uint16_t kPaletteFirstAdded = 143;
inline constexpr uint16_t kPaletteMaxEntries = 8000;

class PaletteMgr : public Object {
    IW_OBJECT_CLASS(PaletteMgr, classid::kPaletteMgr)
    IW_CLONEABLE(PaletteMgr)
public:
    PaletteMgr();
    ~PaletteMgr() override;

    // Makes this the application palette manager; its palette.
    virtual const plat::Palette& MakeCurrent();

    const plat::Palette& GetPalette() const { return *palette_; }
    plat::Palette& GetPalette() { return *palette_; }
    uint16_t GetFirstReserved() const { return firstReserved_; }
    uint16_t GetLastUsed() const { return lastUsed_; }
    uint32_t GetFlags() const { return flags_; }

protected:
    // The copy holds a new palette of the first-reserved-index many entries;
    // flags 0.
    PaletteMgr(const PaletteMgr& other);

    std::unique_ptr<plat::Palette> palette_;
    uint16_t firstReserved_ = 0;
    uint16_t lastUsed_ = 0;
    uint32_t flags_ = 0;

    friend bool AddPaletteColor(PaletteMgr* manager, plat::Color color);
};

class IWPaletteMgr : public PaletteMgr {
    IW_OBJECT_CLASS(IWPaletteMgr, classid::kIWPaletteMgr)
    IW_CLONEABLE(IWPaletteMgr)
public:
    IWPaletteMgr() = default;

    // Builds the program palette for the display (palette size from a
    // memory context compatible with the screen).
    Object* Init(int32_t classId) override;
    // The same for a display of the given palette size (0: no palette,
    // true colour); below 256 entries no palette is made.
    void InitForDisplay(int32_t classId, int32_t paletteSize);
    // Adds the colour's drawing RGB; false when present or full.
    virtual bool AddColor(Color6* color);
    // Animates the reserved entry chosen by the colour word's flag bits to
    // its colour and turns the word into a palette-index reference.
    virtual void AnimateColor(uint32_t& colorWord);
    // Overwrites the entry holding the old colour exactly, when its index is
    // 125 or above.
    virtual bool ReplaceColor(plat::Color oldColor, plat::Color newColor);

protected:
    IWPaletteMgr(const IWPaletteMgr&) = default;
};

// -108 when out of memory; the manager exists even without a palette.
IWPaletteMgr* NewIWPaletteMgr();
// A copy of entries 0 to the last used one (empty without a manager).
plat::Palette CopyPalette(const PaletteMgr* manager);
void RealizeReservedEntries(PaletteMgr* manager);
// The application palette manager's palette, or null.
const plat::Palette* GetAppPalette();
PaletteMgr* GetAppPaletteMgr();
bool IsTrueColorDevice(const plat::DC* dc);
bool AddPaletteColor(PaletteMgr* manager, plat::Color color);
// The index of the nearest entry of the palette when each component lies
// within the tolerance and the entry is not reserved; 0 otherwise, and
// without an application palette or palette handling.
uint16_t FindPaletteIndex(plat::Color color, const plat::Palette* palette, int32_t tolerance);
// The last animated colour words: of the kinds 0x10000000 and 0x40000000,
// and of every other kind.
uint32_t LastAnimatedColor(bool highlightKind);

}  // namespace iw
