#pragma once
// The program's display palette. PaletteMgr owns a logical palette; the
// program's one is built by IWPaletteMgr (Core/Paint/IWPaletteMgr.h). The
// manager of the active window is the application palette that canvases
// select before drawing.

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
// and of every other kind. NoteAnimatedColor records one (palette
// animation, IWPaletteMgr::AnimateColor).
uint32_t LastAnimatedColor(bool highlightKind);
void NoteAnimatedColor(uint32_t colorWord);

}  // namespace iw
