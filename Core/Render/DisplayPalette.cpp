/*
 * Keeps track of which PaletteMgr is current and answers colour questions against palettes.
 * MakeCurrent stores the manager in module state held by the Runtime; GetAppPaletteMgr and
 * GetAppPalette read it back, and FindPaletteIndex gives up when it is unset. A manager's entries
 * grow upwards from the last used index towards the first reserved one, and AddPaletteColor keeps
 * the two apart. The same module state also remembers the last animated colour words.
 */
#include "Core/Render/DisplayPalette.h"

#include <algorithm>
#include <cstdlib>

#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "platform/gfx.h"

namespace iw {

namespace displaypalette_detail {

struct PaletteModule : RuntimeState {
    // A bare pointer, so the manager's destructor has to clear it; otherwise GetAppPaletteMgr
    // would hand out a destroyed object.
    PaletteMgr* current = nullptr;  // not retained
    uint32_t lastHighlight = 0;
    uint32_t lastOther = 0;
};

PaletteModule& Module() {
    return Runtime::Get().State<PaletteModule>();
}

bool NoPaletteHandling() {
    MCanvas* canvas = PortGetCanvas();
    // Without a canvas the answer is false, so palette handling stays in force.
    return canvas && (canvas->GetDeviceFlags() & kCanvasNoDeviceHandling);
}

}  // namespace displaypalette_detail

PaletteMgr::PaletteMgr() : palette_(std::make_unique<plat::Palette>()) {}

PaletteMgr::PaletteMgr(const PaletteMgr& other)
    : Object(other), palette_(std::make_unique<plat::Palette>()), firstReserved_(other.firstReserved_),
      lastUsed_(other.lastUsed_), flags_(0) {
    std::vector<plat::PaletteEntry> entries = other.palette_->entries();
    // The minimum means the list is only ever shortened: with a first reserved index of 150,
    // entries 0 to 149 survive and the reserved ones are dropped.
    entries.resize(std::min<size_t>(entries.size(), firstReserved_));
    *palette_ = plat::Palette(std::move(entries));
}

PaletteMgr::~PaletteMgr() {
    // Looks the state up without creating it, and leaves it alone when another manager has become
    // current since.
    if (auto* m = Runtime::Get().StateIfPresent<displaypalette_detail::PaletteModule>())
        if (m->current == this)
            m->current = nullptr;
}

const plat::Palette& PaletteMgr::MakeCurrent() {
    displaypalette_detail::Module().current = this;
    return *palette_;
}

plat::Palette CopyPalette(const PaletteMgr* manager) {
    if (!manager || manager->GetPalette().empty())
        return plat::Palette();
    std::vector<plat::PaletteEntry> entries = manager->GetPalette().entries();
    // The last used value is an index, not a count: 142 keeps 143 entries.
    entries.resize(std::min<size_t>(entries.size(), size_t{manager->GetLastUsed()} + 1));
    return plat::Palette(std::move(entries));
}

void RealizeReservedEntries(PaletteMgr* manager) {
    if (!manager)
        return;
    plat::Palette& palette = manager->GetPalette();
    const size_t first = manager->GetFirstReserved();
    // All three entries from the first reserved one must exist, or nothing is done.
    if (first + 3 > palette.size())
        return;
    std::vector<plat::PaletteEntry> entries;
    for (size_t i = first; i < first + 3; ++i)
        entries.push_back(palette.entry(i));
    palette.animate(first, entries);
}

PaletteMgr* GetAppPaletteMgr() {
    auto* m = Runtime::Get().StateIfPresent<displaypalette_detail::PaletteModule>();
    return m ? m->current : nullptr;
}

const plat::Palette* GetAppPalette() {
    PaletteMgr* manager = GetAppPaletteMgr();
    return manager && !manager->GetPalette().empty() ? &manager->GetPalette() : nullptr;
}

bool IsTrueColorDevice(const plat::DC* dc) {
    // The canvas flag is tested first, so it decides even when dc is null.
    if (displaypalette_detail::NoPaletteHandling())
        return true;
    if (!dc)
        return false;
    if (dc->caps(static_cast<int>(plat::RASTERCAPS)) & static_cast<int>(plat::RC_PALETTE))
        return false;
    return dc->caps(static_cast<int>(plat::BITSPIXEL)) > 15;
}

bool AddPaletteColor(PaletteMgr* manager, plat::Color color) {
    if (!manager || manager->GetPalette().empty())
        return false;
    plat::Palette& palette = manager->GetPalette();
    const plat::PaletteEntry nearest = palette.entry(palette.nearest(color));
    // A reserved entry does not count as a match even when its colour is equal. False here means
    // that nothing was added, because the colour is already present.
    if (!(nearest.flags & plat::PC_RESERVED) && nearest.red == plat::redOf(color) &&
        nearest.green == plat::greenOf(color) && nearest.blue == plat::blueOf(color))
        return false;
    // The new entry must stay below the reserved ones: with a first reserved index of 150, entry
    // 149 is the last that can be filled.
    if (manager->lastUsed_ + 1 >= manager->firstReserved_)
        return false;
    ++manager->lastUsed_;
    palette.setEntries(manager->lastUsed_,
                       {plat::PaletteEntry{plat::redOf(color), plat::greenOf(color), plat::blueOf(color), 0}});
    return true;
}

// A result of 0 is ambiguous: it stands for no match and also for a match on entry 0.
uint16_t FindPaletteIndex(plat::Color color, const plat::Palette* palette, int32_t tolerance) {
    if (!GetAppPaletteMgr() || displaypalette_detail::NoPaletteHandling() || !palette || palette->empty())
        return 0;
    const uint16_t index = palette->nearest(color);
    const plat::PaletteEntry e = palette->entry(index);
    if (e.flags & plat::PC_RESERVED)
        return 0;
    // Each channel is judged alone: at tolerance 8, red 100 accepts 108 but not 109.
    if (std::abs(e.red - plat::redOf(color)) <= tolerance && std::abs(e.green - plat::greenOf(color)) <= tolerance &&
        std::abs(e.blue - plat::blueOf(color)) <= tolerance)
        return index;
    return 0;
}

void NoteAnimatedColor(uint32_t colorWord) {
    auto& m = displaypalette_detail::Module();
    // The mask holds two bits and either one is enough: 0x10000005 goes to lastHighlight,
    // 0x20000005 to lastOther.
    if (colorWord & 0x50000000u)
        m.lastHighlight = colorWord;
    else
        m.lastOther = colorWord;
}

uint32_t LastAnimatedColor(bool highlightKind) {
    auto& m = displaypalette_detail::Module();
    return highlightKind ? m.lastHighlight : m.lastOther;
}

}  // namespace iw
