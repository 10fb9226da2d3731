// The drawing port's process state, shared by the files of the port: the
// frame stack, the device cache and the test port in front of them, and the
// small steps every port call takes on them (the current frame, the error
// word, marking the attributes changed).
#pragma once

#include <cstdint>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Render/DrawPort.h"

namespace iw::drawport_detail {

// The test port in front of the frame stack.
struct TestPortState : RuntimeState {
    DrawPort* current = nullptr;
};

// The frame stack and the device cache: one of each in the process.
struct PortModule : RuntimeState {
    std::vector<PortFrame> frames;
    int current = -1;  // index of the current frame; -1 before PortInit
    PortDeviceCache device;
    int16_t lastError = 0;
    // Pushes refused because the stack was full; their pops pop nothing.
    int refusedPushes = 0;
    FixedMatrix sharedIdentity{0x490, 0, kFixedOne, 0, 0, kFixedOne, 0, 0};

    ~PortModule() override;

    PortFrame& Top() { return frames[static_cast<size_t>(current)]; }

    // Releases every frame's objects and the device cache's.
    void ReleaseAll();

    static void ReleaseFrame(PortFrame& f);
};

inline PortModule* Module() {
    PortModule* m = Runtime::Get().StateIfPresent<PortModule>();
    return m && m->current >= 0 ? m : nullptr;
}

inline DrawPort* TestPort() {
    TestPortState* s = Runtime::Get().StateIfPresent<TestPortState>();
    return s ? s->current : nullptr;
}

inline PortFrame* Frame() {
    PortModule* m = Module();
    return m ? &m->Top() : nullptr;
}

inline void SetError(int32_t code) {
    if (PortModule* m = Module())
        m->lastError = static_cast<int16_t>(code);
}

inline void MarkChanged() {
    if (PortModule* m = Module())
        m->device.applyFlags |= kPortAttributesChanged;
}

inline void ResetClamps(PortFrame& f) {
    f.innerClamp = f.outerClamp = f.midClamp =
        FixedRect{-kPortClampLimit, -kPortClampLimit, kPortClampLimit, kPortClampLimit};
}

// Replaces a shared path by a new empty one before the frame changes it.
inline void OwnPath(PortFrame& f) {
    if (f.flags & kPortPathShared)
        PortRecreatePath();
}

inline Fixed AddSat(Fixed a, Fixed b) {
    return static_cast<Fixed>(std::clamp<int64_t>(static_cast<int64_t>(a) + b, INT32_MIN, INT32_MAX));
}

inline FixedRect Grow(const FixedRect& r, Fixed dx, Fixed dy) {
    return FixedRect{AddSat(r.x0, -dx), AddSat(r.y0, -dy), AddSat(r.x1, dx), AddSat(r.y1, dy)};
}

}  // namespace iw::drawport_detail
