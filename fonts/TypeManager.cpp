/*
 * Answers calls to a type manager from one shared state and turns its outline records into
 * callbacks. The state hangs on the Runtime and is reached through Atm(); start and shutdown both
 * clear it, and most wrappers look at it before they answer. AtmWalkOutlineRecords needs none of
 * it and works on the buffer and callbacks alone.
 */
#include "fonts/TypeManager.h"

#include "Core/Object/Runtime.h"

namespace iw {

namespace typemanager_detail {

// Each entry point the system would bind; all stay null on this platform.
struct AtmEntries {
    void* properlyLoaded = nullptr;
    void* finish = nullptr;
    void* fontSelected = nullptr;
    void* getFontPaths = nullptr;
    void* getOutline = nullptr;
    void* getVersion = nullptr;
    void* selectObject = nullptr;
    void* xyShowText = nullptr;
};

struct AtmState : RuntimeState {
    bool up = false;
    AtmEntries entries;
};

AtmState& Atm() {
    return Runtime::Get().State<AtmState>();
}

// The words are big-endian, x before y: the bytes 00 01 80 00 give 0x18000, which is 1.5. The
// caller must have checked that 8 bytes are there.
int32_t ReadPoint(const uint8_t* p, FixedPoint* out) {
    const auto word = [p](size_t at) {
        return static_cast<int32_t>(static_cast<uint32_t>(p[at]) << 24 | static_cast<uint32_t>(p[at + 1]) << 16 |
                                    static_cast<uint32_t>(p[at + 2]) << 8 | p[at + 3]);
    };
    *out = FixedPoint{word(0), word(4)};
    return 0;
}

}  // namespace typemanager_detail

using typemanager_detail::Atm;

uint16_t AtmStyleBits(int32_t style) {
    // Bold and italic trade places: style 1 (bold) gives bit 2 and style 2 (italic) gives bit 1,
    // while 3 has both either way.
    switch (style) {
        case 1: return 2;
        case 2: return 1;
        case 3: return 3;
        default: return 0;
    }
}

int32_t AtmStartup() {
    auto& s = Atm();
    if (s.up)
        return 1;
    // No type manager library exists for this platform: the start fails,
    // everything stays cleared, and the next call looks again.
    s.entries = {};
    s.up = false;
    return 0;
}

int32_t AtmShutdown() {
    auto& s = Atm();
    // Read before the clearing, since the result depends on the state at entry.
    const bool wasUp = s.up;
    s.entries = {};
    s.up = false;
    return wasUp ? 0 : kAtmNotRunning;
}

bool AtmIsUp() {
    return Atm().up;
}

int32_t AtmFontSelected(plat::DC*) {
    return Atm().entries.fontSelected ? 1 : 0;
}

int32_t AtmSelectObject(plat::DC*, const plat::Font&, int32_t, plat::Font*) {
    // Both answers are negative and the previous font is left unset, so a caller must not restore
    // it.
    return Atm().up ? kAtmNoEntry : kAtmNotRunning;
}

int32_t AtmXYShowText(plat::DC*, int32_t, int32_t, uint32_t, const void*, const char*, int32_t, const int32_t*,
                      const void*) {
    return 0;
}

int32_t AtmGetOutline(plat::DC*, uint16_t, const void*, const AtmOutlineCallbacks& callbacks, void*) {
    // A stopped manager is reported ahead of missing callbacks, unlike in AtmWalkOutlineRecords,
    // which checks only the callbacks.
    if (!Atm().up)
        return kAtmNotRunning;
    if (!callbacks.moveTo || !callbacks.lineTo || !callbacks.curveTo || !callbacks.closePath)
        return kAtmNoCallback;
    return kAtmNoEntry;
}

int32_t AtmGetFontPaths(int16_t, const AtmFontSpec&, AtmFontPaths*) {
    return Atm().up ? kAtmNoEntry : kAtmNotRunning;
}

int32_t AtmGetVersion() {
    return 0;
}

int32_t AtmWalkOutlineRecords(const uint8_t* buffer, size_t length, const AtmOutlineCallbacks& callbacks, void* ref) {
    using typemanager_detail::ReadPoint;
    if (!callbacks.moveTo || !callbacks.lineTo || !callbacks.curveTo || !callbacks.closePath)
        return kAtmNoCallback;
    if (!buffer)
        return 0;
    size_t offset = 0;
    while (offset + 4 <= length) {
        const uint8_t* r = buffer + offset;
        const uint16_t type = static_cast<uint16_t>(r[0] << 8 | r[1]);
        const size_t size = type == 1 ? 4 : type == 2 ? 28 : (type == 3 || type == 4) ? 12 : 0;
        // The whole record must fit before a point is read. With 30 bytes, a move-to and a line-to
        // take 24, and a curve-to in the last 6 ends the walk with 0.
        if (size == 0 || offset + size > length)
            return 0;
        int32_t go = 1;
        FixedPoint a{}, b{}, c{};
        switch (type) {
            case 1: go = callbacks.closePath(ref); break;
            case 2:
                // Points start at byte 4, after the type word and the pad.
                ReadPoint(r + 4, &a);
                ReadPoint(r + 12, &b);
                ReadPoint(r + 20, &c);
                go = callbacks.curveTo(a, b, c, ref);
                break;
            case 3:
                ReadPoint(r + 4, &a);
                go = callbacks.lineTo(a, ref);
                break;
            // Only type 4 gets here, as unknown types had size 0 above.
            default:
                ReadPoint(r + 4, &a);
                go = callbacks.moveTo(a, ref);
                break;
        }
        if (!go)
            return -8;
        offset += size;
    }
    return 0;
}

}  // namespace iw
