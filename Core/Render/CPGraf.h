#pragma once
// The drawing port through which plug-in gadgets and the host's own gadgets
// draw: a table of five ports over platform drawing contexts, one of them
// current. A port takes a drawing context (handed in by the caller, or
// fetched for a window and given back on release), selects its own brush,
// pen, font and clip into it, and selects back what was there when it is
// released. Drawing acts on the current port and does nothing while there
// is none or its slot has been released.
//
// Ports are paired: whoever opens a port on a context it owns releases it
// (or the instance goes away) before the context does.
//
// One instance serves the whole host, so at most five ports are open at a
// time. The component runtime that makes the instance and hands out its
// interface objects comes with the plug-in host; this is the instance data
// with its init and destroy procedures and the port operations of the
// interface.

#include <cstdint>
#include <memory>

#include "platform/base.h"
#include "platform/font.h"
#include "platform/gfx.h"

namespace iw {

inline constexpr int32_t kCPGrafPortCount = 5;

// One port slot.
struct CPGrafPort {
    plat::DC* dc = nullptr;                // null while the slot is free
    plat::WindowId window = 0;             // set when the port fetched the window's context
    std::unique_ptr<plat::DC> fetched;     // that context, given back on release
    plat::Brush brush;                     // the port's own drawing objects
    plat::Pen pen;
    plat::Font font;
    plat::Region clip;
    plat::Bitmap pattern;                  // empty until one is set
    plat::Brush savedBrush;                // selected before the port took the context
    plat::Pen savedPen;
    plat::Font savedFont;
};

// The instance data of the drawing-port class.
struct CPGrafInstance {
    CPGrafPort ports[kCPGrafPortCount];
    int32_t current = -1;
};

// All slots free, no current port; answers 0 so that creation goes on.
int32_t CPGrafInstanceInit(CPGrafInstance* instance);
// Releases the ports still open (selecting back their contexts' former
// objects and giving fetched contexts back to their windows).
void CPGrafInstanceDestroy(CPGrafInstance* instance);

// The port operations over an instance's table.
class IPexCPGraf {
public:
    explicit IPexCPGraf(CPGrafInstance* owner) : owner_(owner) {}

    // Makes the port of the context current, opening it in the first free
    // slot when it has none (solid black brush, one-unit black pen, a
    // 12-point "Arial", the context's clip box as clip); with all five slots
    // taken nothing changes. Answers the context that was current before.
    plat::DC* CPInitPort(plat::DC* dc);
    // The same for the port that holds the window, or for the window's own
    // context, which the port fetches and keeps.
    plat::DC* CPGetPortForWindow(plat::WindowId window);
    // Releases the context's port, if it has one (the current index is left
    // as it is); then makes next current when given.
    void CPReleasePort(plat::DC* dc, plat::DC* next);
    // Releases the port held for the window; false when there is none.
    bool CPReleaseWindowPort(plat::WindowId window, plat::DC* next);
    // The current port's context; null when there is none.
    plat::DC* CPGetNativePort() const;

    // Drawing on the current port.
    // A solid brush and an inside-frame pen of the width (negative counts as
    // 0) in the colour, and the colour as text colour; the text colour
    // before (0 without a port).
    plat::Color CPSetForeColor(int32_t penWidth, plat::Color color);
    void CPMoveTo(int32_t x, int32_t y);
    // A pen of 2 units or more draws shifted by half its width right and
    // down; the pen ends at the point itself.
    void CPLineTo(int32_t x, int32_t y);
    void CPFillRect(const plat::Rect& rect);
    void CPFrameRect(const plat::Rect& rect);
    static plat::Color CPMakeColor(int32_t red, int32_t green, int32_t blue);

private:
    CPGrafPort* Current() const;
    int32_t SlotOfContext(const plat::DC* dc) const;
    int32_t SlotOfWindow(plat::WindowId window) const;

    CPGrafInstance* owner_;
};

}  // namespace iw
