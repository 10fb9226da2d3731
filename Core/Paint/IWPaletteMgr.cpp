/*
 * Lays out the display palette in index order (greys, colour cube, free room, reserved entries)
 * and then changes single entries of it. InitForDisplay sets firstReserved_ and lastUsed_ to match
 * that layout, and AnimateColor relies on firstReserved_ to find its entries, so the layout and
 * these fields have to change together.
 */
#include "Core/Paint/IWPaletteMgr.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Core/Paint/Color6.h"
#include "platform/gfx.h"

namespace iw {

Object* IWPaletteMgr::Init(int32_t classId) {
    int32_t size = 0;
    if (std::unique_ptr<plat::DC> dc = plat::DC::memory())
        if (dc->caps(static_cast<int>(plat::RASTERCAPS)) & static_cast<int>(plat::RC_PALETTE))
            size = dc->caps(static_cast<int>(plat::SIZEPALETTE));
    InitForDisplay(classId, size);
    return this;
}

void IWPaletteMgr::InitForDisplay(int32_t classId, int32_t paletteSize) {
    PaletteMgr::Init(classId);
    const bool paletteDevice = paletteSize > 0;
    // A size of 0 is laid out like a 256-entry display, but without reserved entries.
    const int32_t s = paletteDevice ? paletteSize : 256;
    if (s < 256)
        return;
    // For 256 entries n is at most 250, which leaves the reserved ones at n - 3 to n - 1.
    int32_t n = std::min<int32_t>(s - 6, kPaletteMaxEntries);
    std::vector<plat::PaletteEntry> entries(static_cast<size_t>(n));
    if (paletteDevice) {
        for (int32_t i = n - 3; i < n; ++i)
            entries[static_cast<size_t>(i)] = plat::PaletteEntry{255, 255, 255, static_cast<uint8_t>(plat::PC_RESERVED)};
    }
    for (int i = 0; i < kPaletteGreyCount; ++i) {
        // Runs from 25 to 230; black and white come from the cube's corners.
        const auto v = static_cast<uint8_t>((256 * (i + 1)) / 10);
        entries[static_cast<size_t>(i)] = plat::PaletteEntry{v, v, v, 0};
    }
    static constexpr uint8_t kLevels[5] = {0, 64, 128, 192, 255};
    size_t index = kPaletteGreyCount;
    for (uint8_t r : kLevels)
        for (uint8_t g : kLevels)
            for (uint8_t b : kLevels)
                entries[index++] = plat::PaletteEntry{r, g, b, 0};
    *palette_ = plat::Palette(std::move(entries));
    // Without a palette device this equals the palette's size, which makes AnimateColor return
    // early.
    firstReserved_ = static_cast<uint16_t>(paletteDevice ? n - 3 : n);
    lastUsed_ = kPaletteFirstAdded - 1;
    flags_ = 0;
    RealizeReservedEntries(this);
}

bool IWPaletteMgr::AddColor(Color6* color) {
    if (!color)
        return false;
    uint16_t rgb[3];
    // Components are 16 bits wide; the palette takes their high bytes.
    color->GetDisplayRGB(rgb);
    return AddPaletteColor(this, plat::rgb(static_cast<uint8_t>(rgb[0] >> 8), static_cast<uint8_t>(rgb[1] >> 8),
                                           static_cast<uint8_t>(rgb[2] >> 8)));
}

void IWPaletteMgr::AnimateColor(uint32_t& colorWord) {
    if (firstReserved_ + 3u > palette_->size())
        return;  // no reserved entries: nothing to animate
    uint16_t index;
    // 0x10000000 wins when both flags are set; with neither, the last reserved entry is used.
    if (colorWord & 0x10000000u)
        index = static_cast<uint16_t>(firstReserved_ + 1);
    else if (colorWord & 0x20000000u)
        index = firstReserved_;
    else
        index = static_cast<uint16_t>(firstReserved_ + 2);
    // Called while the word still holds the colour, because it becomes an index reference below.
    NoteAnimatedColor(colorWord);
    palette_->animate(index, {plat::PaletteEntry{plat::redOf(colorWord), plat::greenOf(colorWord),
                                                 plat::blueOf(colorWord), static_cast<uint8_t>(plat::PC_RESERVED)}});
    colorWord = plat::paletteIndex(index);
}

bool IWPaletteMgr::ReplaceColor(plat::Color oldColor, plat::Color newColor) {
    const uint16_t index = FindPaletteIndex(oldColor, palette_.get(), 0);
    if (index < 125)
        return false;
    palette_->setEntries(index, {plat::PaletteEntry{plat::redOf(newColor), plat::greenOf(newColor),
                                                    plat::blueOf(newColor), 0}});
    return true;
}

IWPaletteMgr* NewIWPaletteMgr() {
    return NewObject<IWPaletteMgr>();
}

}  // namespace iw
