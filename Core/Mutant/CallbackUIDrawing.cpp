// The callback slots that draw the parts of plug-in dialogs and gadgets that
// look like the application's own: bevelled boxes, etched lines, frames and
// tiles of icons, button frames, and the interface colours. They draw
// through the host's drawing port: the plug-in's port is made current for
// the call and the port that was current before is current again after it;
// a null port draws into the current port as it stands. Without a current
// port nothing is drawn.
//
// Colours are the drawing port's colour values (CPMakeColor's form).

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Core/Mutant/CPGraf.h"
#include "Core/Mutant/CallbackPaint.h"
#include "Core/Mutant/CallbackTables.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"

namespace iw {

namespace callbackuidrawing_detail {

// The plug-in's port current for the call, the previous one after it.
class PortScope {
public:
    explicit PortScope(void* port) {
        try {
            graf_ = GetHostCPGraf();
        } catch (...) {
            graf_ = nullptr;
        }
        if (!graf_ || !port)
            return;
        previous_ = graf_->vtbl->CPGetNativePort(graf_);
        if (previous_ != port) {
            graf_->vtbl->CPInitPort(graf_, port);
            switched_ = true;
        }
    }
    ~PortScope() {
        if (switched_ && previous_)
            graf_->vtbl->CPInitPort(graf_, previous_);
    }
    PortScope(const PortScope&) = delete;
    PortScope& operator=(const PortScope&) = delete;

    ::IPexCPGraf* Graf() const { return graf_ && graf_->vtbl->CPGetNativePort(graf_) ? graf_ : nullptr; }

private:
    ::IPexCPGraf* graf_ = nullptr;
    void* previous_ = nullptr;
    bool switched_ = false;
};

// Keeps the port's pen (width and colour) across a drawing.
class PenScope {
public:
    explicit PenScope(::IPexCPGraf* g) : g_(g) { g_->vtbl->CPGetPenSize(g_, &width_, &color_); }
    ~PenScope() { g_->vtbl->CPSetForeColor(g_, width_, color_); }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    ::IPexCPGraf* g_;
    int16_t width_ = 1;
    uint32_t color_ = 0;
};

// Keeps the port's clip rectangle across a drawing.
class ClipScope {
public:
    explicit ClipScope(::IPexCPGraf* g) : g_(g) { g_->vtbl->CPGetClipRect(g_, &saved_); }
    ~ClipScope() { g_->vtbl->CPSetClipRect(g_, &saved_); }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    ::IPexCPGraf* g_;
    PexRect32 saved_{};
};

// The interface colour of a kind: white, greys, the system's button face,
// shadow and highlight; 0 for any other kind.
uint32_t UIColor(int32_t kind) {
    switch (kind) {
    case 0:
    case 1: return plat::rgb(255, 255, 255);
    case 2: return plat::rgb(0xC0, 0xC0, 0xC0);
    case 3: return plat::rgb(221, 221, 221);
    case 4:
    case 5: return plat::rgb(187, 187, 187);
    case 6: return plat::rgb(136, 136, 136);
    case 7:
    case 8: return plat::rgb(119, 119, 119);
    case 11: return plat::sysColor(plat::COLOR_BTNFACE);
    case 12: return plat::sysColor(plat::COLOR_BTNSHADOW);
    case 13: return plat::sysColor(plat::COLOR_BTNHIGHLIGHT);
    default: return 0;
    }
}

void Line(::IPexCPGraf* g, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
    g->vtbl->CPSetForeColor(g, 1, color);
    g->vtbl->CPMoveTo(g, x0, y0);
    g->vtbl->CPLineTo(g, x1, y1);
}

void Fill(::IPexCPGraf* g, const PexRect32& r, uint32_t color) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    g->vtbl->CPSetForeColor(g, 1, color);
    g->vtbl->CPFillRect(g, &r);
}

void BevelBox(::IPexCPGraf* g, PexRect32 r, int32_t fill, int32_t depth, int32_t shadow, int32_t shrink) {
    PenScope pen(g);
    if (shrink && shadow > 0) {
        r.right -= shadow;
        r.bottom -= shadow;
    }
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    if (shadow > 0) {
        const uint32_t dark = UIColor(7);
        Fill(g, PexRect32{r.left + shadow, r.bottom, r.right + shadow, r.bottom + shadow}, dark);
        Fill(g, PexRect32{r.right, r.top + shadow, r.right + shadow, r.bottom}, dark);
    }
    const int32_t rings = std::min<int32_t>(std::abs(depth), std::min(r.right - r.left, r.bottom - r.top) / 2);
    if (depth == 0) {
        g->vtbl->CPSetForeColor(g, 1, 0);
        g->vtbl->CPFrameRect(g, &r);
    }
    // A raised ring is light on the top and left, dark on the bottom and
    // right; a sunken one the other way.
    const uint32_t light = UIColor(0), dark = UIColor(6);
    for (int32_t i = 0; i < rings; ++i) {
        const int32_t l = r.left + i, t = r.top + i, rr = r.right - 1 - i, b = r.bottom - 1 - i;
        const uint32_t lead = depth > 0 ? light : dark, trail = depth > 0 ? dark : light;
        Line(g, l, b, l, t, lead);
        Line(g, l, t, rr, t, lead);
        Line(g, rr, t, rr, b, trail);
        Line(g, rr, b, l - 1, b, trail);
    }
    if (fill != -1) {
        const int32_t in = depth == 0 ? 1 : rings;
        Fill(g, PexRect32{r.left + in, r.top + in, r.right - in, r.bottom - in}, uint32_t(fill));
    }
}

// The icon's width and height in pixels (0 for a handle that is no icon).
void IconSize(void* icon, int32_t* width, int32_t* height) {
    *width = *height = 0;
    const uintptr_t value = reinterpret_cast<uintptr_t>(icon);
    if (value == 0 || value > UINT32_MAX)
        return;
    const plat::Bitmap image = plat::iconImage(plat::IconId(value));
    if (image.empty())
        return;
    *width = image.width();
    *height = image.height();
}

// The part of the icon from (sx, sy), of the destination's size, drawn
// into the destination.
void IconPiece(::IPexCPGraf* g, void* icon, int32_t w, int32_t h, int32_t sx, int32_t sy, const PexRect32& dest) {
    if (dest.right <= dest.left || dest.bottom <= dest.top)
        return;
    ClipScope clip(g);
    g->vtbl->CPIntersectClipRect(g, &dest);
    const PexRect32 at{dest.left - sx, dest.top - sy, dest.left - sx + w, dest.top - sy + h};
    g->vtbl->CPDrawIcon(g, icon, &at, 0);
}

// Pieces of one source strip repeated along a span: a step of 0 or less
// draws one piece and stops.
template <class Place>
void Repeat(int32_t from, int32_t to, int32_t step, Place&& place) {
    if (step <= 0) {
        place(from, to);
        return;
    }
    for (int32_t at = from; at < to; at += step)
        place(at, std::min(at + step, to));
}

void IconFrame(::IPexCPGraf* g, void* icon, const PexRect32& r, int32_t inset) {
    int32_t w = 0, h = 0;
    IconSize(icon, &w, &h);
    if (w <= 0 || h <= 0) {
        // Nothing to step by: one piece.
        g->vtbl->CPDrawIcon(g, icon, &r, 0);
        return;
    }
    const int32_t i = std::clamp(inset, 0, std::min(w, h) / 2);
    const int32_t midW = w - 2 * i, midH = h - 2 * i;
    const int32_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
    // Corners.
    IconPiece(g, icon, w, h, 0, 0, PexRect32{l, t, l + i, t + i});
    IconPiece(g, icon, w, h, w - i, 0, PexRect32{rr - i, t, rr, t + i});
    IconPiece(g, icon, w, h, 0, h - i, PexRect32{l, b - i, l + i, b});
    IconPiece(g, icon, w, h, w - i, h - i, PexRect32{rr - i, b - i, rr, b});
    // Edges.
    Repeat(l + i, rr - i, midW, [&](int32_t a, int32_t z) {
        IconPiece(g, icon, w, h, i, 0, PexRect32{a, t, z, t + i});
        IconPiece(g, icon, w, h, i, h - i, PexRect32{a, b - i, z, b});
    });
    Repeat(t + i, b - i, midH, [&](int32_t a, int32_t z) {
        IconPiece(g, icon, w, h, 0, i, PexRect32{l, a, l + i, z});
        IconPiece(g, icon, w, h, w - i, i, PexRect32{rr - i, a, rr, z});
    });
    // The centre.
    Repeat(t + i, b - i, midH, [&](int32_t ya, int32_t yz) {
        Repeat(l + i, rr - i, midW,
               [&](int32_t xa, int32_t xz) { IconPiece(g, icon, w, h, i, i, PexRect32{xa, ya, xz, yz}); });
    });
}

void TileIcon(::IPexCPGraf* g, void* icon, const PexRect32& r, const PexRect32* clipRect, bool horizontal) {
    int32_t w = 0, h = 0;
    IconSize(icon, &w, &h);
    ClipScope clip(g);
    g->vtbl->CPIntersectClipRect(g, &r);
    if (clipRect)
        g->vtbl->CPIntersectClipRect(g, clipRect);
    const int32_t step = horizontal ? w : h;
    Repeat(horizontal ? r.left : r.top, horizontal ? r.right : r.bottom, step, [&](int32_t a, int32_t) {
        const PexRect32 at = horizontal ? PexRect32{a, r.top, a + std::max(w, 1), r.top + std::max(h, 1)}
                                        : PexRect32{r.left, a, r.left + std::max(w, 1), a + std::max(h, 1)};
        g->vtbl->CPDrawIcon(g, icon, &at, 0);
    });
}

// --- The slots

void DrawBevelBox(::IPexIwCallback*, void* port, const PexRect32* rect, int32_t fill, int32_t depth, int32_t shadow,
                  int32_t shrink) {
    CbkQuiet<int32_t>(0, [&]() -> int32_t {
        PortScope scope(port);
        if (::IPexCPGraf* g = scope.Graf(); g && rect)
            BevelBox(g, *rect, fill, depth, shadow, shrink);
        return 0;
    });
}

void DrawEtchedLine(::IPexIwCallback*, void* port, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    CbkQuiet<int32_t>(0, [&]() -> int32_t {
        PortScope scope(port);
        ::IPexCPGraf* g = scope.Graf();
        if (!g)
            return 0;
        PenScope pen(g);
        Line(g, x0, y0, x1, y1, UIColor(1));
        // The etch: beside a tall line, below a wide one.
        const bool tall = std::abs(y1 - y0) >= std::abs(x1 - x0);
        const int32_t dx = tall ? 1 : 0, dy = tall ? 0 : 1;
        Line(g, x0 + dx, y0 + dy, x1 + dx, y1 + dy, UIColor(5));
        return 0;
    });
}

void DrawIconFrame(::IPexIwCallback*, void* port, void* icon, const PexRect32* rect, int32_t inset) {
    CbkQuiet<int32_t>(0, [&]() -> int32_t {
        PortScope scope(port);
        if (::IPexCPGraf* g = scope.Graf(); g && rect && icon)
            IconFrame(g, icon, *rect, inset);
        return 0;
    });
}

void TileIconSlot(::IPexIwCallback*, void* port, void* icon, const PexRect32* rect, const PexRect32* clip,
                  int32_t horizontal) {
    CbkQuiet<int32_t>(0, [&]() -> int32_t {
        PortScope scope(port);
        if (::IPexCPGraf* g = scope.Graf(); g && rect && icon)
            TileIcon(g, icon, *rect, clip, horizontal != 0);
        return 0;
    });
}

int32_t IsColorPort(::IPexIwCallback*, void* port, int32_t device, int32_t flag) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        PortScope scope(port);
        ::IPexCPGraf* g = scope.Graf();
        return g && g->vtbl->CPGetColorDepth(g, device, flag ? 0 : 1) >= 4 ? 1 : 0;
    });
}

uint32_t GetUIColor(::IPexIwCallback*, int32_t kind, int32_t setPen) {
    return CbkQuiet<uint32_t>(0, [&]() -> uint32_t {
        PortScope scope(nullptr);
        ::IPexCPGraf* g = scope.Graf();
        if (!g)
            return 0;
        const uint32_t color = UIColor(kind);
        if (setPen) {
            int16_t width = 1;
            uint32_t old = 0;
            g->vtbl->CPGetPenSize(g, &width, &old);
            g->vtbl->CPSetForeColor(g, width, color);
        }
        return color;
    });
}

// The content is an icon drawn centred in the frame, one pixel down and
// right while pressed; the content argument is not used.
void DrawButtonFrame(::IPexIwCallback*, void* port, void* content, const PexRect32* rect, const PexRect32* clip,
                     int32_t pressed, int32_t bevelled, int32_t) {
    CbkQuiet<int32_t>(0, [&]() -> int32_t {
        PortScope scope(port);
        ::IPexCPGraf* g = scope.Graf();
        if (!g || !rect)
            return 0;
        ClipScope keep(g);
        if (clip)
            g->vtbl->CPIntersectClipRect(g, clip);
        if (bevelled) {
            BevelBox(g, *rect, int32_t(UIColor(pressed ? 13 : 11)), pressed ? -1 : 1, 1, 1);
        } else {
            PenScope pen(g);
            g->vtbl->CPSetForeColor(g, 1, UIColor(4));
            g->vtbl->CPFrameRect(g, rect);
            Fill(g, PexRect32{rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1}, UIColor(3));
        }
        if (content) {
            int32_t w = 0, h = 0;
            IconSize(content, &w, &h);
            const int32_t shift = pressed ? 1 : 0;
            const int32_t x = (rect->left + rect->right - w) / 2 + shift, y = (rect->top + rect->bottom - h) / 2 + shift;
            const PexRect32 at{x, y, x + w, y + h};
            g->vtbl->CPDrawIcon(g, content, &at, 0);
        }
        return 0;
    });
}

}  // namespace callbackuidrawing_detail

void FillUIDrawingSlots(IPexIwCallbackVtbl& t) {
    using namespace callbackuidrawing_detail;
    t.IWIDrawBevelBox = DrawBevelBox;
    t.IWIDrawEtchedLine = DrawEtchedLine;
    t.IWIDrawIconFrame = DrawIconFrame;
    t.IWITileIcon = TileIconSlot;
    t.IWIIsColorPort = IsColorPort;
    t.IWIGetUIColor = GetUIColor;
    t.IWIDrawButtonFrame = DrawButtonFrame;
}

}  // namespace iw
