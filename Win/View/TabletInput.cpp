/*
 * Turns tablet packets and held keys into one pressure value, and switches tools when the pen is
 * turned to its eraser. The public functions share one TabletState obtained from the Runtime.
 * LoadTablet must find a usable pressure axis before OpenTabletContext will open a context;
 * ReadPressure and PollTabletCursor then take packets from the same queue. Without a tablet,
 * ReadPressure still works from the keys.
 */
#include "Win/View/TabletInput.h"

#include <algorithm>

#include "Core/Object/MName.h"
#include "Core/Object/Object.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Win/Framework/MApp.h"
#include "Win/View/ToolSource.h"
#include "platform/constants.h"
#include "platform/app.h"
#include "platform/sys.h"

namespace iw {

namespace tabletinput_detail {

struct TabletState : RuntimeState {
    bool loaded = false;
    bool contextOpen = false;
    bool openTried = false;
    int16_t minimum = 0;
    int16_t maximum = kKeyboardPressureMax;
    int16_t raw = 0;
    // Kept in axis units and added to raw, so an adjustment made by key lasts from one reading to
    // the next.
    int16_t keyOffset = 0;
    uint32_t lastResult = kNoPressureYet;
    OPtr<Object> savedTool;
    ~TabletState() override {
        if (contextOpen)
            plat::tablet::close();
    }
};

TabletState& TheState() {
    return Runtime::Get().State<TabletState>();
}

bool KeyHeld(uint32_t vk) {
    return plat::keyState(vk, true) < 0;
}

Object* AppValue(const char* key) {
    BlackBoard* board = GetAppBoard();
    return board ? board->Lookup(MNameIntern(key)) : nullptr;
}

void SetAppValue(const char* key, Object* value) {
    if (VeltoApp* app = PeekAppObject())
        app->SetValue(MNameIntern(key), value);
    else if (BlackBoard* board = GetAppBoard())
        board->Set(MNameIntern(key), value);
}

// The packet's pressure on the tablet's axis as the 16-bit raw value.
int16_t RawOf(int32_t pressure) {
    // Clamping before the cast makes 40000 read as 32767; a bare cast would wrap it to -25536.
    return static_cast<int16_t>(std::clamp<int32_t>(pressure, INT16_MIN, INT16_MAX));
}

}  // namespace tabletinput_detail

void LoadTablet() {
    using namespace tabletinput_detail;
    TabletState& s = TheState();
    // The keyboard axis is set first, so each early return below leaves a usable range.
    s.maximum = kKeyboardPressureMax;
    s.minimum = 0;
    s.loaded = false;
    if (!plat::tablet::available())
        return;
    plat::tablet::Axis axis;
    if (!plat::tablet::pressureAxis(axis))
        return;
    // The low 16 bits of the axis's ends.
    s.minimum = static_cast<int16_t>(axis.minimum & 0xFFFF);
    // The cast can turn the sign: an upper end of 65535 becomes -1 and is rejected by the test
    // below.
    s.maximum = static_cast<int16_t>(axis.maximum & 0xFFFF);
    if (s.maximum <= 0 || s.minimum > s.maximum) {
        // An axis that cannot scale a pressure: the keyboard axis instead.
        s.minimum = 0;
        s.maximum = kKeyboardPressureMax;
        return;
    }
    s.loaded = true;
}

void OpenTabletContext() {
    using namespace tabletinput_detail;
    TabletState& s = TheState();
    if (!s.loaded || s.contextOpen || s.openTried)
        return;
    MApp* app = GetCurrentAide();
    if (!app)
        return;
    // Set before the attempt and not cleared by CloseTabletContext, so one TabletState tries to
    // open a context at most once. Returning for want of an app does not use up the attempt.
    s.openTried = true;
    s.contextOpen = plat::tablet::open(app->GetFrameWindow());
}

void CloseTabletContext() {
    using namespace tabletinput_detail;
    TabletState& s = TheState();
    if (!s.contextOpen)
        return;
    plat::tablet::close();
    s.contextOpen = false;
}

void UnloadTablet() {
    CloseTabletContext();
    tabletinput_detail::TheState().loaded = false;
}

bool TabletLoaded() {
    return tabletinput_detail::TheState().loaded;
}

bool TabletContextOpen() {
    return tabletinput_detail::TheState().contextOpen;
}

bool ReadPressure(Fixed* out) {
    using namespace tabletinput_detail;
    TabletState& s = TheState();
    if (s.contextOpen) {
        plat::tablet::Packet packet;
        while (plat::tablet::nextPacket(packet))
            s.raw = RawOf(packet.pressure);
    }
    const int32_t minimum = s.minimum, maximum = s.maximum;
    const int32_t raw = std::clamp<int32_t>(s.raw, minimum, maximum);
    s.raw = static_cast<int16_t>(raw);
    int32_t offset = s.keyOffset;
    // Each call moves the offset by 2 while a key is held, and the raising keys win if both are.
    // On an axis of 0 to 1023, raw 500 and offset 0 with Right held give 502 and a pressure of 502
    // * 65536 / 1023 = 32159.
    if (KeyHeld(plat::VK_RIGHT) || KeyHeld('2'))
        offset += 2;
    else if (KeyHeld(plat::VK_LEFT) || KeyHeld('1'))
        offset -= 2;
    // Limiting the offset itself, not just the sum, lets the opposite key take effect at once
    // after a key was held at the end of the range.
    if (raw + offset > maximum)
        offset = maximum - raw;
    if (raw + offset < minimum)
        offset = minimum - raw;
    s.keyOffset = static_cast<int16_t>(offset);
    const int32_t p = std::clamp(raw + offset, minimum, maximum);
    const Fixed pressure = maximum > 0 ? static_cast<Fixed>((int64_t(p) * 65536) / maximum) : 0;
    if (out)
        *out = pressure;
    const bool changed = static_cast<uint32_t>(pressure) != s.lastResult;
    s.lastResult = static_cast<uint32_t>(pressure);
    return changed;
}

void SetKeyboardPressure(Fixed pressure) {
    using namespace tabletinput_detail;
    TabletState& s = TheState();
    const int32_t minimum = s.minimum, maximum = s.maximum;
    if (maximum <= 0)
        return;
    const int32_t raw = std::clamp<int32_t>(s.raw, minimum, maximum);
    // Adding 32768 rounds to the nearest axis unit: half pressure, 32768, on an axis up to 1023
    // gives 512, and with raw 300 the offset becomes 212.
    const int64_t wanted = (int64_t(std::clamp<Fixed>(pressure, 0, kFixedOne)) * maximum + 32768) / 65536;
    const int32_t p = std::clamp<int32_t>(int32_t(wanted), minimum, maximum);
    s.keyOffset = static_cast<int16_t>(p - raw);
    // Stored as ReadPressure would compute it, so its next call reports no change if no packet or
    // key intervenes.
    s.lastResult = static_cast<uint32_t>((int64_t(p) * 65536) / maximum);
}

void PollTabletCursor() {
    using namespace tabletinput_detail;
    TabletState& s = TheState();
    if (!s.contextOpen)
        return;
    plat::tablet::Packet packet;
    while (plat::tablet::nextPacket(packet)) {
        s.raw = RawOf(packet.pressure);
        if (packet.cursor == plat::tablet::kCursorPen && s.savedTool) {
            // Moved out first, so savedTool is already empty when the tool is set and further pen
            // packets leave the tool alone.
            OPtr<Object> saved = std::move(s.savedTool);
            SetAppValue("ActiveTool", saved.get());
        } else if (packet.cursor == plat::tablet::kCursorEraser) {
            Object* knife = ToolForCommand(kKnifeToolCommand);
            Object* current = AppValue("CurrentTool");
            if (!knife || current == knife)
                continue;
            // A tool saved earlier is kept, so further eraser packets cannot replace the one to
            // return to.
            if (!s.savedTool)
                s.savedTool = current;
            SetAppValue("ActiveTool", knife);
        }
    }
}

int16_t TabletPressureMinimum() {
    return tabletinput_detail::TheState().minimum;
}

int16_t TabletPressureMaximum() {
    return tabletinput_detail::TheState().maximum;
}

int16_t TabletKeyOffset() {
    return tabletinput_detail::TheState().keyOffset;
}

Object* TabletSavedTool() {
    return tabletinput_detail::TheState().savedTool.get();
}

}  // namespace iw
