#pragma once
// IWPaletteMgr: the program's display palette (DisplayPalette.h in
// Core/Render has the palette managers' base and the functions canvases
// use): nine greys, a 5 x 5 x 5 colour cube, a range into which document
// colours are added as they are needed, and (on palette displays) three
// reserved entries changed at once by palette animation. It takes document
// colours, so it lives with them.

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Render/DisplayPalette.h"
#include "platform/base.h"

namespace iw {

class Color6;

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

}  // namespace iw
