/*
 * Keeps a small table of drawing ports and sends drawing calls to the context of the current one.
 * Opening a port saves the context's brush, pen and font in the slot and selects the port's own;
 * releasing puts the saved ones back before the slot is cleared. A slot counts as free exactly
 * when its context pointer is null, and the lookups, the opening and the release all rely on that.
 * The operations share the table and the current index through the instance, which must outlive
 * the interface object.
 */
#include "Core/Render/CPGraf.h"

#include <algorithm>
#include <utility>

#include "platform/constants.h"

namespace iw {

namespace {

constexpr int32_t kDefaultFontPoints = 12;

plat::Font DefaultPortFont(const plat::DC& dc) {
    plat::LogFont font;
    // Adding 36, half of 72, rounds to the nearest unit: at 100 units per inch, 1236 / 72 gives
    // 17, where plain division would give 16.
    font.height = (dc.caps(plat::LOGPIXELSY) * kDefaultFontPoints + 36) / 72;
    font.charSet = plat::ANSI_CHARSET;
    font.faceName = "Arial";
    return plat::createFont(font);
}

// The context must still exist here. Everything is selected back before the slot is overwritten,
// because that assignment destroys the saved objects, the clip and a fetched context. A free slot
// is left alone, so releasing twice does no harm.
void ReleaseSlot(CPGrafPort& port) {
    if (!port.dc)
        return;
    port.dc->setBrush(port.savedBrush);
    port.dc->setPen(port.savedPen);
    port.dc->setFont(port.savedFont);
    port.dc->selectClip(nullptr);
    port = CPGrafPort{};  // frees the port's objects and gives a fetched context back
}

}  // namespace

// Meant for a table without open ports: the slots are overwritten without selecting anything back
// into their contexts.
int32_t CPGrafInstanceInit(CPGrafInstance* instance) {
    for (CPGrafPort& port : instance->ports)
        port = CPGrafPort{};
    instance->current = -1;
    return 0;
}

void CPGrafInstanceDestroy(CPGrafInstance* instance) {
    for (CPGrafPort& port : instance->ports)
        ReleaseSlot(port);
    instance->current = -1;
}

// The index may still name a slot that has been released, so the slot's context is checked as well
// as the range.
CPGrafPort* IPexCPGraf::Current() const {
    const int32_t index = owner_->current;
    if (index < 0 || index >= kCPGrafPortCount || !owner_->ports[index].dc)
        return nullptr;
    return &owner_->ports[index];
}

// A null context must not match, since each free slot holds null.
int32_t IPexCPGraf::SlotOfContext(const plat::DC* dc) const {
    for (int32_t i = 0; i < kCPGrafPortCount; ++i)
        if (dc && owner_->ports[i].dc == dc)
            return i;
    return -1;
}

// Ports opened on a context handed in by the caller keep window 0, so 0 never matches.
int32_t IPexCPGraf::SlotOfWindow(plat::WindowId window) const {
    for (int32_t i = 0; i < kCPGrafPortCount; ++i)
        if (window && owner_->ports[i].dc && owner_->ports[i].window == window)
            return i;
    return -1;
}

plat::DC* IPexCPGraf::CPInitPort(plat::DC* dc) {
    plat::DC* before = CPGetNativePort();
    if (!dc)
        return before;
    // A context that already has a port is only made current. Opening it again would save the
    // port's own objects as the former ones. Calls do not nest: one release closes the port.
    if (const int32_t slot = SlotOfContext(dc); slot >= 0) {
        owner_->current = slot;
        return before;
    }
    for (int32_t i = 0; i < kCPGrafPortCount; ++i) {
        CPGrafPort& port = owner_->ports[i];
        if (port.dc)
            continue;
        port.dc = dc;
        port.brush = plat::Brush::solid(0);
        port.pen = plat::Pen{plat::PS_SOLID, 1, 0};
        port.font = DefaultPortFont(*dc);
        // The clip box is read before the port's own clip is selected, so it reflects the context
        // as it was handed in.
        plat::Rect box;
        dc->clipBox(box);
        port.clip = plat::Region(box);
        port.savedBrush = dc->setBrush(port.brush);
        port.savedPen = dc->setPen(port.pen);
        port.savedFont = dc->font();
        dc->setFont(port.font);
        dc->selectClip(&port.clip);
        owner_->current = i;
        return before;
    }
    // A full table gives the same kind of answer as success, which is why CPGetPortForWindow looks
    // its context up afterwards.
    return before;
}

plat::DC* IPexCPGraf::CPGetPortForWindow(plat::WindowId window) {
    if (const int32_t slot = SlotOfWindow(window); slot >= 0)
        return CPInitPort(owner_->ports[slot].dc);
    plat::DC* before = CPGetNativePort();
    std::unique_ptr<plat::DC> fetched = plat::DC::window(window);
    if (!fetched)
        return before;
    CPInitPort(fetched.get());
    const int32_t slot = SlotOfContext(fetched.get());
    if (slot < 0)
        return before;  // no free slot: the context goes back at once
    // Ownership moves into the slot only once the port is open. The move leaves the context's
    // address unchanged, so the slot's plain pointer stays valid.
    owner_->ports[slot].window = window;
    owner_->ports[slot].fetched = std::move(fetched);
    return before;
}

// Releasing first frees a slot, so next can be opened even when the table was full. If the context
// has no port, next is ignored.
void IPexCPGraf::CPReleasePort(plat::DC* dc, plat::DC* next) {
    const int32_t slot = SlotOfContext(dc);
    if (slot < 0)
        return;
    ReleaseSlot(owner_->ports[slot]);
    if (next)
        CPInitPort(next);
}

bool IPexCPGraf::CPReleaseWindowPort(plat::WindowId window, plat::DC* next) {
    const int32_t slot = SlotOfWindow(window);
    if (slot < 0)
        return false;
    CPReleasePort(owner_->ports[slot].dc, next);
    return true;
}

plat::DC* IPexCPGraf::CPGetNativePort() const {
    const CPGrafPort* port = Current();
    return port ? port->dc : nullptr;
}

plat::Color IPexCPGraf::CPSetForeColor(int32_t penWidth, plat::Color color) {
    CPGrafPort* port = Current();
    if (!port)
        return 0;
    // The brush is also kept in the slot because CPFillRect paints with that copy.
    port->brush = plat::Brush::solid(color);
    port->pen = plat::Pen{plat::PS_INSIDEFRAME, std::max(penWidth, 0), color};
    port->dc->setBrush(port->brush);
    port->dc->setPen(port->pen);
    return port->dc->setTextColor(color);
}

void IPexCPGraf::CPMoveTo(int32_t x, int32_t y) {
    if (CPGrafPort* port = Current())
        port->dc->moveTo(plat::Point{x, y});
}

void IPexCPGraf::CPLineTo(int32_t x, int32_t y) {
    CPGrafPort* port = Current();
    if (!port)
        return;
    plat::DC& dc = *port->dc;
    const int32_t width = dc.pen().width;
    if (width < 2) {
        dc.lineTo(plat::Point{x, y});
        return;
    }
    // With width 5 the shift is 2: a line from (10, 10) to (50, 10) is drawn from (12, 12) to (52,
    // 12). The final move to (50, 10) keeps the shift from adding up over joined lines.
    const int32_t half = width / 2;
    const plat::Point from = dc.currentPosition();
    dc.moveTo(plat::Point{from.x + half, from.y + half});
    dc.lineTo(plat::Point{x + half, y + half});
    dc.moveTo(plat::Point{x, y});
}

void IPexCPGraf::CPFillRect(const plat::Rect& rect) {
    if (CPGrafPort* port = Current())
        port->dc->fillRect(rect, port->brush);
}

void IPexCPGraf::CPFrameRect(const plat::Rect& rect) {
    CPGrafPort* port = Current();
    if (!port)
        return;
    plat::DC& dc = *port->dc;
    // The null brush leaves the interior untouched, so only the current pen's outline is drawn.
    const plat::Brush brush = dc.setBrush(plat::Brush::null());
    dc.rectangle(rect);
    dc.setBrush(brush);
}

// Red goes in the lowest byte: (255, 128, 0) gives 0x0080FF. Only the low eight bits of each part
// count, so 256 becomes 0.
plat::Color IPexCPGraf::CPMakeColor(int32_t red, int32_t green, int32_t blue) {
    return static_cast<plat::Color>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}

}  // namespace iw
