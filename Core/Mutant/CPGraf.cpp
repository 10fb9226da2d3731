/*
 * Gives plug-ins a drawing interface: a table of C-style slots over a fixed table of ports, each
 * tying a device context to its own brush, pen, font, clip and pattern. InitPort selects a
 * context, opening a port for it if needed; drawing slots then find that port through Current and
 * do nothing without one, and ReleasePort hands the context its former objects back. Regions and
 * bitmaps go out as raw addresses owned by the instance and are looked up before use. A second
 * table loads and disposes of resources through the same instance data.
 */
#include "Core/Mutant/CPGraf.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <string>
#include <vector>

#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PluginModules.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/resources.h"

namespace iw {

namespace cpgraf_detail {

// One port: the device context (null while free), the window whose context
// the port fetched itself, the port's own drawing objects and the ones the
// context held before.
struct Port {
    plat::DC* dc = nullptr;
    // Set only by GetPortForWindow, which opens the context itself. A context passed to InitPort
    // is merely borrowed through dc.
    std::unique_ptr<plat::DC> fetched;
    plat::WindowId window = 0;
    plat::Brush brush;
    plat::Pen pen;
    plat::Font font;
    // The port's own record of its clip. Clip changes are worked out on this region and then
    // pushed into the context by ApplyClip.
    plat::Region clip;
    // While not empty it takes the place of the brush in the fill slots; outlines and erasing do
    // not use it.
    plat::Bitmap pattern;
    plat::Brush savedBrush;
    plat::Pen savedPen;
    plat::Font savedFont;
};

// The instance data behind the runtime's header: the port table and the
// objects handed out as handles (regions, bitmaps and icons), which the
// instance owns until they are disposed of or it goes.
struct Ports {
    std::array<Port, kCPGrafPortCount> ports;
    // -1 until a port is opened. It may also point at a record that has since been released, which
    // Current detects by the null dc.
    int32_t current = -1;
    // Held through pointers so that the addresses handed out stay the same when the vector grows.
    std::vector<std::unique_ptr<plat::Region>> regions;
    std::vector<std::unique_ptr<plat::Bitmap>> bitmaps;
};
// The header must stay the first member: the runtime passes a PexInstanceHeader pointer, which is
// cast to this type.
struct Instance {
    PexInstanceHeader header;
    // Allocated by CPGrafInstanceInit, deleted by CPGrafInstanceDestroy, and null if the
    // allocation failed.
    Ports* ports;
};

// The contexts InitPort may open a port on, and the program's own interface. A handle from a
// plug-in is compared with this list before it is used as a context.
struct KnownContexts : RuntimeState {
    std::vector<plat::DC*> dcs;
    ::IPexCPGraf* host = nullptr;
};
KnownContexts& Known() {
    return Runtime::Get().State<KnownContexts>();
}

// The interface object leads to its owning instance, so the drawing and the resource interface of
// one instance see the same ports and handles.
Ports* PortsOf(void* self) {
    auto* object = static_cast<HostInterfaceObject*>(self);
    return reinterpret_cast<Instance*>(object->owner)->ports;
}
Port* Current(void* self) {
    Ports* p = PortsOf(self);
    if (!p || p->current < 0 || p->current >= kCPGrafPortCount)
        return nullptr;
    Port& port = p->ports[size_t(p->current)];
    // A released record has no context, so releasing the current port leaves no current port
    // without the index being reset.
    return port.dc ? &port : nullptr;
}

// No host error leaves a slot.
template <class R, class F>
R Safe(R failure, F&& body) {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}
template <class F>
void SafeVoid(F&& body) {
    try {
        body();
    } catch (...) {
    }
}

// Reads through the pointer, so callers test for null first.
plat::Rect R(const PexRect32* r) {
    return plat::Rect{r->left, r->top, r->right, r->bottom};
}
std::vector<plat::Point> Points(const PexPoint32* points, int32_t count) {
    std::vector<plat::Point> out;
    if (!points || count <= 0)
        return out;
    out.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        out.push_back(plat::Point{points[i].x, points[i].y});
    return out;
}
// Compares addresses and never reads through the handle, so a value that is not in the list simply
// gives null.
plat::Region* FindRegion(Ports* p, void* handle) {
    for (auto& r : p->regions)
        if (r.get() == handle)
            return r.get();
    return nullptr;
}
plat::Bitmap* FindBitmap(Ports* p, void* handle) {
    for (auto& b : p->bitmaps)
        if (b.get() == handle)
            return b.get();
    return nullptr;
}
// A context with an open port counts as known even when it is not in the list; GetPortForWindow
// relies on this after taking its context off the list.
bool KnownContext(Ports* p, plat::DC* dc) {
    for (const Port& port : p->ports)
        if (port.dc == dc)
            return true;
    const auto& dcs = Known().dcs;
    return std::find(dcs.begin(), dcs.end(), dc) != dcs.end();
}

plat::Font DefaultFont(plat::DC* dc) {
    plat::LogFont lf;
    const int dpi = std::max(dc->caps(plat::LOGPIXELSY), 1);
    // 12 points in pixels, rounded to the nearest by the added 36: at 96 dots per inch (1152 + 36)
    // / 72 = 16, stored as -16.
    lf.height = -((dpi * 12 + 36) / 72);
    lf.weight = 400;
    lf.charSet = plat::ANSI_CHARSET;
    lf.faceName = "Arial";
    return plat::createFont(lf);
}

// The whole drawing surface: the clip box with no clip region.
plat::Rect PortRect(Port& port) {
    plat::Rect box{};
    const plat::Region saved = port.dc->clipRegion();
    // Remembered apart from the region, so that a context without a clip is not given one on the
    // way out.
    const bool had = port.dc->hasClip();
    port.dc->selectClip(nullptr);
    port.dc->clipBox(box);
    if (had)
        port.dc->selectClip(&saved);
    return box;
}

// Has to follow each change to port.clip; until then the context goes on drawing with the former
// clip.
void ApplyClip(Port& port) {
    port.dc->selectClip(&port.clip);
}

// The shape painted in one solid brush with no outline.
template <class F>
void PaintWith(Port& port, const plat::Brush& brush, F&& shape) {
    // The setters answer the object they replace, which is how the context gets its pen and brush
    // back afterwards.
    const plat::Pen pen = port.dc->setPen(plat::Pen{plat::PS_NULL, 0, 0});
    const plat::Brush before = port.dc->setBrush(brush);
    shape();
    port.dc->setBrush(before);
    port.dc->setPen(pen);
}

// The pattern's tiles over the region, from the bounds' top-left corner.
void PatternFill(Port& port, const plat::Region& area) {
    const plat::Bitmap& tile = port.pattern;
    // A tile without width or height would keep the loops below from advancing.
    if (tile.empty() || tile.width() <= 0 || tile.height() <= 0 || area.empty())
        return;
    const int level = port.dc->save();
    plat::Region inside;
    // The tiles are limited to the shape and the port's clip together, as selecting the shape
    // alone would replace the clip. The restore at the end brings the old clip back.
    inside.combine(port.clip, area, plat::RGN_AND);
    port.dc->selectClip(&inside);
    const plat::Rect box = area.box();
    // Whole tiles are drawn and the overhang is clipped: an area 20 wide with tiles 8 wide gets
    // tiles at 0, 8 and 16, the last one cut by 4.
    for (int32_t y = box.top; y < box.bottom; y += tile.height())
        for (int32_t x = box.left; x < box.right; x += tile.width())
            port.dc->stretchDib(plat::Rect{x, y, x + tile.width(), y + tile.height()}, tile,
                                plat::Rect{0, 0, tile.width(), tile.height()}, plat::SRCCOPY);
    port.dc->restore(level);
}

// The shape comes in two forms, a region for the pattern and a draw function for the brush; both
// must describe the same outline.
void Fill(Port& port, const plat::Region& area, void (*draw)(plat::DC*, const void*), const void* shape) {
    if (!port.pattern.empty()) {
        PatternFill(port, area);
        return;
    }
    PaintWith(port, port.brush, [&] { draw(port.dc, shape); });
}

// --- The port table

void ReleaseRecord(Ports* p, Port& port) {
    if (!port.dc)
        return;
    // The former objects go back while the context still exists; clearing the record below
    // destroys a context the port fetched itself.
    port.dc->setBrush(port.savedBrush);
    port.dc->setPen(port.savedPen);
    port.dc->setFont(port.savedFont);
    // The clip is removed rather than put back, since InitPort does not save the context's earlier
    // one.
    port.dc->selectClip(nullptr);
    // An empty record has a null dc, which marks the slot as free for InitPort.
    port = Port{};
    (void)p;
}

// Makes the context current and answers the one that was current before, for the caller to hand
// back as previous on release. The answer is the same whether or not the context was accepted.
void* InitPort(void* self, void* handle) {
    Ports* p = PortsOf(self);
    Port* before = Current(self);
    void* answer = before ? before->dc : nullptr;
    auto* dc = static_cast<plat::DC*>(handle);
    // An unknown context changes nothing; the former port stays current.
    if (!dc || !KnownContext(p, dc))
        return answer;
    for (int32_t i = 0; i < kCPGrafPortCount; ++i)
        if (p->ports[size_t(i)].dc == dc) {
            // A context that already has a port is only switched to, keeping its colours, font,
            // clip and pattern.
            p->current = i;
            return answer;
        }
    for (int32_t i = 0; i < kCPGrafPortCount; ++i) {
        Port& port = p->ports[size_t(i)];
        if (port.dc)
            continue;
        port.dc = dc;
        port.brush = plat::Brush::solid(0);
        port.pen = plat::Pen{plat::PS_SOLID, 1, 0};
        port.font = DefaultFont(dc);
        port.savedBrush = dc->setBrush(port.brush);
        port.savedPen = dc->setPen(port.pen);
        // Read before the new font is set, since setFont is not used here to answer the old one as
        // setBrush and setPen are.
        port.savedFont = dc->font();
        dc->setFont(port.font);
        plat::Rect box{};
        dc->clipBox(box);
        // The port starts with the bounds of the context's present clip. The context itself is not
        // touched until a clip slot calls ApplyClip.
        port.clip = plat::Region(box);
        p->current = i;
        return answer;
    }
    // The table is full: nothing was opened and the current port stays as it was.
    return answer;
}

// Frees the port on the given context, then makes previous current if there is one. An unknown
// handle releases nothing, but previous is still selected.
void ReleasePort(void* self, void* handle, void* previous) {
    Ports* p = PortsOf(self);
    for (Port& port : p->ports)
        if (port.dc && port.dc == handle) {
            ReleaseRecord(p, port);
            break;
        }
    if (previous)
        InitPort(self, previous);
}

}  // namespace cpgraf_detail

namespace cpgraf_slots {

using namespace cpgraf_detail;
using Self = ::IPexCPGraf;

PexResult Query(Self* self, const PexGuid* iid, void** out) {
    // The question goes to the owning instance, so each of its interfaces answers for the others
    // as well.
    IPexUnknown* owner = reinterpret_cast<IPexUnknown*>(static_cast<HostInterfaceObject*>(static_cast<void*>(self))->owner);
    return owner->vtbl->QueryInterface(owner, iid, out);
}
uint32_t AddRef(Self* self) {
    auto* object = static_cast<HostInterfaceObject*>(static_cast<void*>(self));
    IPexUnknown* owner = reinterpret_cast<IPexUnknown*>(object->owner);
    owner->vtbl->AddRef(owner);
    // A reference is counted on the instance as well as on the interface object; the answer is the
    // object's own new count.
    return uint32_t(std::atomic_ref<int32_t>(object->refs).fetch_add(1) + 1);
}

// Red is the lowest byte: 0x332211 splits into 0x11, 0x22 and 0x33. The answer is the blue part
// when blue is wanted, otherwise the colour unchanged.
uint32_t SplitColor(Self*, uint32_t color, uint8_t* red, uint8_t* green, uint8_t* blue) {
    if (red)
        *red = uint8_t(color);
    if (green)
        *green = uint8_t(color >> 8);
    if (blue) {
        *blue = uint8_t(color >> 16);
        return *blue;
    }
    return color;
}
int32_t SetPatternBitmap(Self* self, void* bitmap);
void ClearPattern(Self* self) {
    SetPatternBitmap(self, nullptr);
}
void* GetClipRgn(Self* self) {
    return Safe<void*>(nullptr, [&]() -> void* {
        Port* port = Current(self);
        if (!port)
            return nullptr;
        Ports* p = PortsOf(self);
        // A copy, so later clip changes do not reach the region handed out. It stays in the
        // instance until it is disposed of.
        p->regions.push_back(std::make_unique<plat::Region>(port->clip));
        return p->regions.back().get();
    });
}
void DrawString(Self* self, int32_t x, int32_t y, const char* text, int32_t transparent) {
    SafeVoid([&] {
        Port* port = Current(self);
        if (!port || !text || !*text)
            return;
        const int mode = port->dc->setBkMode(transparent ? plat::TRANSPARENT : plat::OPAQUE);
        const plat::TextMetrics m = port->dc->textMetrics();
        // y is the baseline, while textOut is given the top: with an ascent of 12, y = 100 draws
        // from 88.
        port->dc->textOut(plat::Point{x, y - m.ascent}, text);
        port->dc->setBkMode(mode);
    });
}
void DrawChar(Self* self, int32_t x, int32_t y, int32_t character, int32_t transparent) {
    // Only the low byte is used, and character 0 makes an empty string, for which DrawString draws
    // nothing.
    const char text[2] = {char(character), 0};
    DrawString(self, x, y, text, transparent);
}
void DrawBitmap(Self* self, void* bitmap, const PexRect32* rect, int32_t horizontal, int32_t vertical,
                PexRect32* used);
plat::IconId IconOf(void* handle);
void DrawIcon(Self* self, void* icon, const PexRect32* rect, int32_t) {
    SafeVoid([&] {
        Port* port = Current(self);
        const plat::IconId id = port && rect ? IconOf(icon) : 0;
        if (!id)
            return;
        const int level = port->dc->save();
        // The icon is drawn from the rectangle's top left without being fitted to it; the clip
        // cuts off whatever reaches beyond.
        port->dc->intersectClipRect(R(rect));
        plat::drawIcon(*port->dc, plat::Point{rect->left, rect->top}, id);
        port->dc->restore(level);
    });
}
// Icons are loaded at the size of toolbar and gadget icons.
constexpr int kGadgetIconPixels = 16;

// The image of one module; a name "#n" is the number n, no name the number.
plat::Bitmap ModuleImage(const plat::Module* m, const char* name, int32_t number, bool icon) {
    plat::ResId id;
    // "#12" means resource 12. A lone "#" has nothing after it and is taken as an ordinary name.
    if (name && name[0] == '#' && name[1]) {
        id = plat::ResId(uint32_t(std::strtoul(name + 1, nullptr, 10)));
    } else if (name && *name) {
        id = plat::ResId(name);
    } else {
        // Only the low 16 bits of the number count as a resource number.
        id = plat::ResId(uint32_t(uint16_t(number)));
    }
    return icon ? m->icon(id, kGadgetIconPixels) : m->bitmap(id);
}
// The host's own resources: the script resources, then the program's.
plat::Bitmap HostImage(const char* name, int32_t number, bool icon) {
    // The first module with a non-empty image wins, so a script resource hides a program resource
    // of the same name or number.
    for (const plat::Module* m : {GetScriptModule(), GetProgramModule()}) {
        if (!m)
            continue;
        plat::Bitmap image = ModuleImage(m, name, number, icon);
        if (!image.empty())
            return image;
    }
    return {};
}
// A bitmap as a handle the port owns, or an icon as a platform icon handle.
// The module is an address inside a plug-in's library, whose resources
// folder is read; null or an address of the program means the host's.
void* LoadImage(Self* self, void* module, const char* name, int32_t number, bool icon) {
    return Safe<void*>(nullptr, [&]() -> void* {
        const plat::Module* own = module ? PluginModuleOf(module) : nullptr;
        // An address that belongs to no known module loads nothing, rather than falling back to
        // the host's resources.
        if (module && !own)
            return nullptr;
        // An address in the language module is treated like null, so the search runs through the
        // host's modules.
        if (own == GetLanguageModule())
            own = nullptr;
        plat::Bitmap image = own ? ModuleImage(own, name, number, icon) : HostImage(name, number, icon);
        if (image.empty())
            return nullptr;
        // The two kinds of handle differ in ownership: an icon is a platform id in pointer form
        // that the caller must destroy, a bitmap is an address the instance keeps until
        // DisposeImage.
        if (icon)
            return reinterpret_cast<void*>(uintptr_t(plat::createIcon(image)));
        Ports* p = PortsOf(self);
        p->bitmaps.push_back(std::make_unique<plat::Bitmap>(std::move(image)));
        return p->bitmaps.back().get();
    });
}
plat::IconId IconOf(void* handle) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    // Icon ids fit 32 bits, so a larger value, such as a bitmap's address high in memory, is
    // refused before it is cut down to an id.
    if (value == 0 || value > UINT32_MAX)
        return 0;
    const auto id = plat::IconId(value);
    // An id without an image behind it answers 0, which callers take as no icon.
    return plat::iconImage(id).empty() ? 0 : id;
}
void DisposeImage(Self* self, void* handle) {
    // One call serves bitmaps and regions, so both lists are searched by address; a handle found
    // in neither is ignored.
    Ports* p = PortsOf(self);
    std::erase_if(p->bitmaps, [&](const std::unique_ptr<plat::Bitmap>& b) { return b.get() == handle; });
    std::erase_if(p->regions, [&](const std::unique_ptr<plat::Region>& r) { return r.get() == handle; });
}
int32_t DrawIconResource(Self* self, void* module, const char* name, const PexRect32* rect) {
    return Safe<int32_t>(0, [&]() -> int32_t {
        if (!Current(self) || !name || !*name)
            return 0;
        void* icon = LoadImage(self, module, name, 0, true);
        if (!icon)
            return 0;
        // DrawIcon lets no exception out, so the temporary icon is destroyed even if drawing
        // fails. The answer 1 tells that the icon was loaded.
        DrawIcon(self, icon, rect, 0);
        plat::destroyIcon(IconOf(icon));
        return 1;
    });
}
void MoveTo(Self* self, int32_t x, int32_t y) {
    if (Port* port = Current(self))
        port->dc->moveTo(plat::Point{x, y});
}
void LineTo(Self* self, int32_t x, int32_t y) {
    SafeVoid([&] {
        Port* port = Current(self);
        if (!port)
            return;
        if (port->pen.width < 2) {
            port->dc->lineTo(plat::Point{x, y});
            return;
        }
        // A wide pen's line runs half the width right and down of the
        // points, and the pen ends at the point itself.
        const int32_t half = port->pen.width / 2;
        // For a pen 4 wide, a line from (10, 10) to (50, 10) is drawn from (12, 12) to (52, 12).
        // The position then goes to (50, 10), so that a following line is not shifted twice.
        const plat::Point from = port->dc->currentPosition();
        port->dc->moveTo(plat::Point{from.x + half, from.y + half});
        port->dc->lineTo(plat::Point{x + half, y + half});
        port->dc->moveTo(plat::Point{x, y});
    });
}
void DrawLine(Self* self, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    MoveTo(self, x1, y1);
    LineTo(self, x2, y2);
}
void DrawBitmap(Self* self, void* bitmap, const PexRect32* rect, int32_t horizontal, int32_t vertical,
                PexRect32* used) {
    SafeVoid([&] {
        Port* port = Current(self);
        plat::Bitmap* image = port ? FindBitmap(PortsOf(self), bitmap) : nullptr;
        if (!image || !rect)
            return;
        const int32_t w = image->width(), h = image->height();
        // Space left beside the image, negative when the image is larger than the rectangle.
        const int32_t freeW = rect->right - rect->left - w, freeH = rect->bottom - rect->top - h;
        plat::Rect at = R(rect);
        // 1 aligns left, 2 right and 3 centres; any other value stretches the image across the
        // rectangle. In a width of 100, a centred image 40 wide has 60 free and starts 30 in.
        switch (horizontal) {
            case 1: at.right = at.left + w; break;
            case 2: at.left = at.right - w; break;
            case 3: at.left += int16_t(freeW) / 2; at.right = at.left + w; break;
            default: break;
        }
        switch (vertical) {
            case 1: at.bottom = at.top + h; break;
            case 2: at.top = at.bottom - h; break;
            case 3: at.top += int16_t(freeH) / 2; at.bottom = at.top + h; break;
            default: break;
        }
        const int level = port->dc->save();
        // An image larger than the rectangle is cut at its edges, for instance evenly on both
        // sides when centred.
        port->dc->intersectClipRect(R(rect));
        port->dc->stretchDib(at, *image, plat::Rect{0, 0, w, h}, plat::SRCCOPY);
        port->dc->restore(level);
        // Receives the placement before clipping, so it can reach beyond rect. It is left
        // unwritten when nothing was drawn.
        if (used)
            *used = PexRect32{at.left, at.top, at.right, at.bottom};
    });
}
int32_t DrawBitmapResource(Self* self, void* module, const char* name, const PexRect32* rect, int32_t horizontal,
                           int32_t vertical, PexRect32* used) {
    return Safe<int32_t>(0, [&]() -> int32_t {
        if (!Current(self))
            return 0;
        void* bitmap = LoadImage(self, module, name, 0, false);
        if (!bitmap)
            return 0;
        DrawBitmap(self, bitmap, rect, horizontal, vertical, used);
        // The bitmap exists for this one call; without the disposal it would stay in the
        // instance's list for as long as the instance lives.
        DisposeImage(self, bitmap);
        return 1;
    });
}
void DrawTextInRect(Self* self, const PexRect32* rect, const char* text, int32_t transparent, int32_t alignment) {
    SafeVoid([&] {
        Port* port = Current(self);
        if (!port || !rect || !text)
            return;
        // The background is filled over the whole rectangle here, so the text itself is drawn
        // transparent in either case.
        if (!transparent)
            port->dc->fillRect(R(rect), plat::Brush::solid(port->dc->bkColor()));
        const int mode = port->dc->setBkMode(plat::TRANSPARENT);
        plat::Rect box = R(rect);
        const uint32_t align = alignment == 1 ? plat::DT_RIGHT : alignment == 2 ? plat::DT_CENTER : plat::DT_LEFT;
        plat::drawText(*port->dc, text, box, plat::DT_WORDBREAK | plat::DT_NOPREFIX | align);
        port->dc->setBkMode(mode);
    });
}

// Shapes as functions of the drawing context, so that erase, fill and
// invert share them.
struct Shape {
    // A shape fills in just the members its draw function reads; the rest stay zero or empty.
    plat::Rect rect{};
    int32_t w = 0, h = 0;
    std::vector<plat::Point> points;
};
void DrawOval(plat::DC* dc, const void* s) { dc->ellipse(static_cast<const Shape*>(s)->rect); }
void DrawRect(plat::DC* dc, const void* s) {
    const plat::Rect r = static_cast<const Shape*>(s)->rect;
    // Takes the brush now in the context, which is the one PaintWith has just set.
    dc->fillRect(r, dc->brush());
}
void DrawRound(plat::DC* dc, const void* s) {
    const auto* shape = static_cast<const Shape*>(s);
    dc->roundRect(shape->rect, shape->w, shape->h);
}
void DrawPoly(plat::DC* dc, const void* s) {
    const auto* shape = static_cast<const Shape*>(s);
    // The same fill rule as in AreaOf, so a self-crossing polygon covers the same area with a
    // brush, a pattern or an inversion.
    const int before = dc->setPolyFillMode(plat::WINDING);
    dc->polygon(shape->points.data(), shape->points.size());
    dc->setPolyFillMode(before);
}
// The draw function itself names the kind of shape. Whatever is not tested for here is taken as a
// rectangle, so a new draw function needs its own case.
plat::Region AreaOf(const Shape& s, void (*draw)(plat::DC*, const void*)) {
    if (draw == DrawOval)
        return plat::Region::ellipse(s.rect);
    if (draw == DrawRound)
        return plat::Region::roundRect(s.rect, s.w, s.h);
    if (draw == DrawPoly)
        return plat::Region::polygon(s.points.data(), s.points.size(), plat::WINDING);
    return plat::Region(s.rect);
}

enum class Paint { kErase, kFill, kInvert };
void PaintShape(Self* self, Paint how, const Shape& shape, void (*draw)(plat::DC*, const void*)) {
    SafeVoid([&] {
        Port* port = Current(self);
        if (!port)
            return;
        switch (how) {
            case Paint::kErase:
                // Erasing paints in the context's background colour and ignores the pattern.
                PaintWith(*port, plat::Brush::solid(port->dc->bkColor()), [&] { draw(port->dc, &shape); });
                break;
            case Paint::kFill: Fill(*port, AreaOf(shape, draw), draw, &shape); break;
            case Paint::kInvert: {
                plat::Region area = AreaOf(shape, draw);
                // Inverting needs neither brush nor pen, only the region.
                port->dc->invertRegion(area);
                break;
            }
        }
    });
}
Shape RectShape(const PexRect32* r) {
    Shape s;
    if (r)
        s.rect = R(r);
    return s;
}
Shape RoundShape(const PexRect32* r, int32_t w, int32_t h) {
    Shape s = RectShape(r);
    s.w = w;
    s.h = h;
    return s;
}
Shape PolyShape(const PexPoint32* p, int32_t n) {
    Shape s;
    s.points = Points(p, n);
    return s;
}

void EraseOval(Self* self, const PexRect32* r) { if (r) PaintShape(self, Paint::kErase, RectShape(r), DrawOval); }
void ErasePoly(Self* self, const PexPoint32* p, int32_t n) { if (p && n > 0) PaintShape(self, Paint::kErase, PolyShape(p, n), DrawPoly); }
void EraseRect(Self* self, const PexRect32* r) { if (r) PaintShape(self, Paint::kErase, RectShape(r), DrawRect); }
void EraseRoundRect(Self* self, const PexRect32* r, int32_t w, int32_t h) { if (r) PaintShape(self, Paint::kErase, RoundShape(r, w, h), DrawRound); }
void FillOval(Self* self, const PexRect32* r) { if (r) PaintShape(self, Paint::kFill, RectShape(r), DrawOval); }
void FillPoly(Self* self, const PexPoint32* p, int32_t n) { if (p && n > 0) PaintShape(self, Paint::kFill, PolyShape(p, n), DrawPoly); }
void FillRect(Self* self, const PexRect32* r) { if (r) PaintShape(self, Paint::kFill, RectShape(r), DrawRect); }
void FillRoundRect(Self* self, const PexRect32* r, int32_t w, int32_t h) { if (r) PaintShape(self, Paint::kFill, RoundShape(r, w, h), DrawRound); }
void InvertOval(Self* self, const PexRect32* r) { if (r) PaintShape(self, Paint::kInvert, RectShape(r), DrawOval); }
void InvertPoly(Self* self, const PexPoint32* p, int32_t n) { if (p && n > 0) PaintShape(self, Paint::kInvert, PolyShape(p, n), DrawPoly); }
void InvertRect(Self* self, const PexRect32* r) { if (r) PaintShape(self, Paint::kInvert, RectShape(r), DrawRect); }
void InvertRoundRect(Self* self, const PexRect32* r, int32_t w, int32_t h) { if (r) PaintShape(self, Paint::kInvert, RoundShape(r, w, h), DrawRound); }

void ErasePort(Self* self) {
    SafeVoid([&] {
        if (Port* port = Current(self)) {
            // The rectangle covers the whole surface, but the clip is back in place by the time it
            // is painted, so just the part inside the clip is erased.
            const plat::Rect r = PortRect(*port);
            const PexRect32 rect{r.left, r.top, r.right, r.bottom};
            EraseRect(self, &rect);
        }
    });
}

void RegionPaint(Self* self, void* handle, Paint how) {
    SafeVoid([&] {
        Port* port = Current(self);
        // Only regions this instance handed out are accepted; other handles paint nothing.
        plat::Region* region = port ? FindRegion(PortsOf(self), handle) : nullptr;
        if (!region)
            return;
        switch (how) {
            case Paint::kErase: port->dc->fillRegion(*region, plat::Brush::solid(port->dc->bkColor())); break;
            case Paint::kFill:
                if (!port->pattern.empty())
                    PatternFill(*port, *region);
                else
                    port->dc->fillRegion(*region, port->brush);
                break;
            case Paint::kInvert: port->dc->invertRegion(*region); break;
        }
    });
}
void EraseRgn(Self* self, void* region) { RegionPaint(self, region, Paint::kErase); }
void FillRgn(Self* self, void* region) { RegionPaint(self, region, Paint::kFill); }
void InvertRgn(Self* self, void* region) { RegionPaint(self, region, Paint::kInvert); }
void FrameRgn(Self* self, void* handle) {
    SafeVoid([&] {
        Port* port = Current(self);
        plat::Region* region = port ? FindRegion(PortsOf(self), handle) : nullptr;
        if (!region)
            return;
        // The frame as wide and high as the pen: the region less itself
        // shrunk by the pen width on every side.
        const int32_t w = std::max(port->pen.width, 1);
        plat::Region inner;
        bool first = true;
        for (const plat::Rect& r : region->rects()) {
            // With a pen 2 wide, a rectangle from 0 to 10 shrinks to 2 to 8 on each axis.
            plat::Region part(plat::Rect{r.left + w, r.top + w, r.right - w, r.bottom - w});
            if (first) {
                inner = part;
                first = false;
            } else {
                plat::Region joined;
                joined.combine(inner, part, plat::RGN_OR);
                inner = joined;
            }
        }
        plat::Region frame;
        frame.combine(*region, inner, plat::RGN_DIFF);
        // The frame is painted as an area with the port's brush; SetForeColor gives brush and pen
        // the same colour.
        port->dc->fillRegion(frame, port->brush);
    });
}

void ClipChange(Self* self, const PexRect32* rect, int mode) {
    SafeVoid([&] {
        Port* port = Current(self);
        // An empty clip can be left alone, since neither cutting out nor intersecting could make
        // it larger.
        if (!port || !rect || port->clip.empty())
            return;
        plat::Region changed;
        changed.combine(port->clip, plat::Region(R(rect)), mode);
        port->clip = changed;
        ApplyClip(*port);
    });
}
void ExcludeClipRect(Self* self, const PexRect32* rect) { ClipChange(self, rect, plat::RGN_DIFF); }
void IntersectClipRect(Self* self, const PexRect32* rect) { ClipChange(self, rect, plat::RGN_AND); }

template <class Draw>
void Outline(Self* self, Draw&& draw) {
    SafeVoid([&] {
        Port* port = Current(self);
        if (!port)
            return;
        // With a null brush the interior stays untouched and the pen draws the outline alone.
        const plat::Brush before = port->dc->setBrush(plat::Brush::null());
        draw(port->dc);
        port->dc->setBrush(before);
    });
}
void FrameOval(Self* self, const PexRect32* r) { if (r) Outline(self, [&](plat::DC* dc) { dc->ellipse(R(r)); }); }
void FrameRect(Self* self, const PexRect32* r) { if (r) Outline(self, [&](plat::DC* dc) { dc->rectangle(R(r)); }); }
void FrameRoundRect(Self* self, const PexRect32* r, int32_t w, int32_t h) {
    if (r)
        Outline(self, [&](plat::DC* dc) { dc->roundRect(R(r), w, h); });
}
void FramePoly(Self* self, const PexPoint32* p, int32_t n) {
    if (!p || n <= 0 || !Current(self))
        return;
    // Drawn through LineTo, so the shift for wide pens applies to each side. The last line closes
    // the outline and leaves the position at the first point.
    MoveTo(self, p[0].x, p[0].y);
    for (int32_t i = 1; i < n; ++i)
        LineTo(self, p[i].x, p[i].y);
    LineTo(self, p[0].x, p[0].y);
}

uint32_t GetBackColor(Self* self) {
    Port* port = Current(self);
    return port ? port->dc->bkColor() : 0xFFFFFFu;
}
int32_t GetCharWidth(Self* self, int32_t character) {
    return Safe<int32_t>(0, [&]() -> int32_t {
        Port* port = Current(self);
        int32_t width = 0;
        // Reduced to one unsigned byte first, so a character passed as a negative char still asks
        // for a code from 128 to 255.
        const uint32_t c = uint32_t(uint8_t(character));
        return port && port->dc->charWidths(c, c, &width) ? width : 0;
    });
}
void GetClipRect(Self* self, PexRect32* rect) {
    Port* port = Current(self);
    if (!port || !rect)
        return;
    // The bounds of the port's clip; a clip that is not rectangular covers less than this.
    const plat::Rect box = port->clip.box();
    *rect = PexRect32{box.left, box.top, box.right, box.bottom};
}
int32_t GetDepth(Self* self) {
    Port* port = Current(self);
    // For example, 1 plane of 32 bits gives 32. Without a port the answer is 1.
    return port ? port->dc->caps(plat::PLANES) * port->dc->caps(plat::BITSPIXEL) : 1;
}
int32_t GetColorDepth(Self* self, int32_t, int32_t) {
    return GetDepth(self);
}
void GetFontInfo(Self* self, char* face, int32_t* style, int16_t* size) {
    SafeVoid([&] {
        Port* port = Current(self);
        if (!port)
            return;
        const plat::LogFont& lf = port->font.empty() ? plat::LogFont{} : port->font.logFont();
        if (face) {
            // At most 255 bytes plus the terminator are written, so face needs room for 256.
            const size_t n = std::min<size_t>(lf.faceName.size(), 255);
            std::memcpy(face, lf.faceName.data(), n);
            face[n] = 0;
        }
        // The same style bits SetFont takes: 1 bold, 2 italic, 4 underlined.
        if (style)
            *style = (lf.weight > 400 ? 1 : 0) | (lf.italic ? 2 : 0) | (lf.underline ? 4 : 0);
        if (size) {
            // Measured from the font in the context, not from the size asked for: 16 pixels
            // without the internal leading at 96 dots per inch are 12 points.
            const plat::TextMetrics m = port->dc->textMetrics();
            const int dpi = std::max(port->dc->caps(plat::LOGPIXELSY), 1);
            *size = int16_t((m.height - m.internalLeading) * 72 / dpi);
        }
    });
}
int32_t GetFontMetrics(Self* self, int16_t* ascent, int16_t* descent, int16_t* leading, int16_t* lineHeight) {
    return Safe<int32_t>(0, [&]() -> int32_t {
        Port* port = Current(self);
        if (!port)
            return 0;
        const plat::TextMetrics m = port->dc->textMetrics();
        if (ascent)
            *ascent = int16_t(m.ascent);
        if (descent)
            *descent = int16_t(m.descent);
        if (leading)
            *leading = int16_t(m.externalLeading);
        if (lineHeight)
            *lineHeight = int16_t(m.externalLeading + m.height);
        // The answer is the external leading, whichever of the pointers are null.
        return int16_t(m.externalLeading);
    });
}
void* GetPatternBitmap(Self* self) {
    return Safe<void*>(nullptr, [&]() -> void* {
        Port* port = Current(self);
        if (!port || port->pattern.empty())
            return nullptr;
        Ports* p = PortsOf(self);
        // The caller gets a clone, so disposing of the handle leaves the port's pattern alone.
        p->bitmaps.push_back(std::make_unique<plat::Bitmap>(port->pattern.clone()));
        return p->bitmaps.back().get();
    });
}
void* GetNativePort(Self* self) {
    Port* port = Current(self);
    // The context is lent, not handed over; it stays with the port or with whoever opened it.
    return port ? port->dc : nullptr;
}
void GetPenSize(Self* self, int16_t* width, uint32_t* color) {
    Port* port = Current(self);
    if (!port)
        return;
    if (width)
        *width = int16_t(port->pen.width);
    if (color)
        *color = port->pen.color;
}
uint32_t GetPixel(Self* self, int32_t x, int32_t y) {
    return Safe<uint32_t>(0, [&]() -> uint32_t {
        Port* port = Current(self);
        if (!port)
            return 0;
        // Read without the clip.
        const plat::Region clip = port->dc->clipRegion();
        const bool had = port->dc->hasClip();
        port->dc->selectClip(nullptr);
        const uint32_t c = port->dc->getPixel(plat::Point{x, y});
        if (had)
            port->dc->selectClip(&clip);
        return c;
    });
}
void GetPortRect(Self* self, PexRect32* rect) {
    Port* port = Current(self);
    if (!port || !rect)
        return;
    const plat::Rect r = PortRect(*port);
    *rect = PexRect32{r.left, r.top, r.right, r.bottom};
}
void GetPenPos(Self* self, int16_t* x, int16_t* y) {
    Port* port = Current(self);
    if (!port)
        return;
    const plat::Point p = port->dc->currentPosition();
    if (x)
        *x = int16_t(p.x);
    if (y)
        *y = int16_t(p.y);
}
int32_t GetPenMode(Self* self) {
    Port* port = Current(self);
    return port && port->dc->rop2() == plat::R2_XORPEN ? 1 : 0;
}
int32_t StringWidth(Self* self, const char* text) {
    return Safe<int32_t>(0, [&]() -> int32_t {
        Port* port = Current(self);
        return port && text ? port->dc->textExtent(text).cx : 0;
    });
}
uint32_t MakeColor(Self*, int32_t red, int32_t green, int32_t blue) {
    // The reverse of SplitColor: 0x11, 0x22 and 0x33 make 0x332211. Each part is cut to its low
    // byte, so 256 counts as 0.
    return uint32_t(uint8_t(red)) | uint32_t(uint8_t(green)) << 8 | uint32_t(uint8_t(blue)) << 16;
}
// The percentage is 16.16 and measures darkness: 0 and below is white, 100 and above black. 25 %
// gives 255 - 63.75, truncated to 191, or 0xBFBFBF.
uint32_t MakeGray(Self*, int32_t percent) {
    if (percent <= 0)
        return 0xFFFFFFu;
    if (percent >= 100 * 65536)
        return 0;
    // The whole level is truncated: 50 % gives 127.
    const int32_t level = int32_t(255.0 - double(percent) / 65536.0 * 2.55);
    const uint32_t g = uint32_t(std::clamp(level, 0, 255));
    return g | g << 8 | g << 16;
}
void ReleasePortSlot(Self* self, void* dc, void* previous) {
    SafeVoid([&] { ReleasePort(self, dc, previous); });
}
int32_t ReleaseWindowPort(Self* self, uint32_t window, void* previous) {
    return Safe<int32_t>(0, [&]() -> int32_t {
        Ports* p = PortsOf(self);
        for (Port& port : p->ports)
            if (port.dc && window && port.window == window) {
                ReleasePort(self, port.dc, previous);
                return 1;
            }
        return 0;
    });
}
void SetBackColor(Self* self, uint32_t color) {
    if (Port* port = Current(self))
        port->dc->setBkColor(color);
}
int32_t SetClipRgn(Self* self, void* handle);
int32_t SetClipRect(Self* self, const PexRect32* rect) {
    return Safe<int32_t>(0, [&]() -> int32_t {
        Port* port = Current(self);
        if (!port)
            return 0;
        // Replaces the clip rather than narrowing it; null opens the whole surface.
        port->clip = plat::Region(rect ? R(rect) : PortRect(*port));
        ApplyClip(*port);
        return port->clip.type();
    });
}
int32_t SetClipRgn(Self* self, void* handle) {
    return Safe<int32_t>(0, [&]() -> int32_t {
        Port* port = Current(self);
        if (!port)
            return 0;
        plat::Region* region = handle ? FindRegion(PortsOf(self), handle) : nullptr;
        // An unknown handle leaves the clip as it was, while a null handle resets it to the whole
        // surface.
        if (handle && !region)
            return 0;
        // The region is copied, so its handle can be disposed of while the clip is in use.
        port->clip = region ? *region : plat::Region(PortRect(*port));
        ApplyClip(*port);
        return port->clip.type();
    });
}
int32_t SetFont(Self* self, const char* face, int32_t style, int32_t size) {
    return Safe<int32_t>(0, [&]() -> int32_t {
        Port* port = Current(self);
        if (!port)
            return 0;
        plat::LogFont lf;
        const int dpi = std::max(port->dc->caps(plat::LOGPIXELSY), 1);
        // Points to pixels, rounded: size 10 at 96 dots per inch gives (960 + 36) / 72 = 13. A
        // negative size counts as 0.
        lf.height = -((dpi * std::max(size, 0) + 36) / 72);
        lf.weight = (style & 1) ? 700 : 400;
        lf.italic = (style & 2) ? 1 : 0;
        lf.underline = (style & 4) ? 1 : 0;
        lf.charSet = plat::ANSI_CHARSET;
        lf.pitchAndFamily = plat::FF_ROMAN | plat::VARIABLE_PITCH;
        // Cut to 31 characters, the longest face name a GDI font record holds beside its
        // terminator.
        lf.faceName = face ? std::string(face).substr(0, 31) : std::string();
        plat::Font font = plat::createFont(lf);
        // If no font could be made, the port keeps its present one.
        if (font.empty())
            return 0;
        port->font = font;
        port->dc->setFont(font);
        return 1;
    });
}
int32_t SetPatternBitmap(Self* self, void* bitmap) {
    return Safe<int32_t>(0, [&]() -> int32_t {
        Port* port = Current(self);
        if (!port)
            return 0;
        // Cleared before the handle is looked up, so an unknown handle answers 0 and leaves fills
        // with the plain brush.
        port->pattern = plat::Bitmap();
        if (!bitmap)
            return 1;
        plat::Bitmap* source = FindBitmap(PortsOf(self), bitmap);
        if (!source)
            return 0;
        // A clone again, which is why SetPatternResource can dispose of its bitmap straight
        // afterwards.
        port->pattern = source->clone();
        return port->pattern.empty() ? 0 : 1;
    });
}
int32_t SetPatternResource(Self* self, void* module, const char* name) {
    return Safe<int32_t>(0, [&]() -> int32_t {
        Port* port = Current(self);
        if (!port)
            return 0;
        port->pattern = plat::Bitmap();
        void* bitmap = LoadImage(self, module, name, 0, false);
        if (!bitmap)
            return 0;
        const int32_t done = SetPatternBitmap(self, bitmap);
        DisposeImage(self, bitmap);
        return done;
    });
}
// One colour for brush, pen and text; the answer is the former text colour.
uint32_t SetForeColor(Self* self, int32_t penWidth, uint32_t color) {
    return Safe<uint32_t>(0, [&]() -> uint32_t {
        Port* port = Current(self);
        if (!port)
            return 0;
        port->brush = plat::Brush::solid(color);
        port->pen = plat::Pen{plat::PS_INSIDEFRAME, std::max(penWidth, 0), color};
        // Set in the record and in the context: fills take the brush from the port, outlines take
        // the pen from the context.
        port->dc->setBrush(port->brush);
        port->dc->setPen(port->pen);
        return port->dc->setTextColor(color);
    });
}
void SetPixel(Self* self, int32_t x, int32_t y, uint32_t color) {
    if (Port* port = Current(self))
        port->dc->setPixel(plat::Point{x, y}, color);
}
void SetPenMode(Self* self, int32_t mode) {
    // Any mode but 1 returns to plain copying, matching the 1 or 0 GetPenMode answers.
    if (Port* port = Current(self))
        port->dc->setRop2(mode == 1 ? plat::R2_XORPEN : plat::R2_COPYPEN);
}
void* InitPortSlot(Self* self, void* dc) {
    return Safe<void*>(nullptr, [&]() -> void* { return InitPort(self, dc); });
}
// Finds or opens the port of a window and answers the context that was current before, as InitPort
// does.
void* GetPortForWindow(Self* self, uint32_t window) {
    return Safe<void*>(nullptr, [&]() -> void* {
        Ports* p = PortsOf(self);
        for (Port& port : p->ports)
            if (port.dc && window && port.window == window)
                return InitPort(self, port.dc);
        Port* before = Current(self);
        void* answer = before ? before->dc : nullptr;
        std::unique_ptr<plat::DC> dc = plat::DC::window(plat::WindowId(window));
        if (!dc)
            return answer;
        plat::DC* raw = dc.get();
        // The context is known while it is being opened.
        Known().dcs.push_back(raw);
        InitPort(self, raw);
        // Off the list again at once: from here on the open port itself makes the context known.
        std::erase(Known().dcs, raw);
        Port* opened = Current(self);
        // Ownership passes to the port only if InitPort really took the context. With a full table
        // it did not, and dc destroys the context on return.
        if (opened && opened->dc == raw) {
            opened->fetched = std::move(dc);
            opened->window = plat::WindowId(window);
        }
        return answer;
    });
}

// IPexCPRes
using Res = ::IPexCPRes;
// These slots cast to the drawing interface and share its code, since what is used of the object
// is its common HostInterfaceObject part.
PexResult ResQuery(Res* self, const PexGuid* iid, void** out) {
    return Query(reinterpret_cast<Self*>(self), iid, out);
}
uint32_t ResAddRef(Res* self) {
    return AddRef(reinterpret_cast<Self*>(self));
}
void ResDisposeIcon(Res*, void** icon) {
    if (!icon || !*icon)
        return;
    // The icon is destroyed only if the handle names one; the caller's variable is cleared in
    // either case, so it cannot be used again.
    if (const plat::IconId id = IconOf(*icon))
        plat::destroyIcon(id);
    *icon = nullptr;
}
// Serves bitmaps and regions alike and clears the caller's variable, even for a handle the
// instance does not know.
void ResDisposeObject(Res* self, void** object) {
    if (!object)
        return;
    if (*object)
        DisposeImage(reinterpret_cast<Self*>(self), *object);
    *object = nullptr;
}
int32_t ResReserved(Res*, void*) {
    return 0;
}
void* ResLoadIcon(Res* self, void* module, const char* name) {
    if (!name || !*name)
        return nullptr;
    return LoadImage(reinterpret_cast<Self*>(self), module, name, 0, true);
}
void* ResLoadBitmap(Res* self, void* module, const char* name, int32_t number) {
    // Here a null or empty name is allowed and makes number the resource, unlike in ResLoadIcon.
    return LoadImage(reinterpret_cast<Self*>(self), module, name, number, false);
}

}  // namespace cpgraf_slots

namespace cpgraf_detail {

using namespace cpgraf_slots;

uint32_t Release(::IPexCPGraf* self) {
    return HostInterfaceRelease(self);
}
uint32_t ResRelease(::IPexCPRes* self) {
    return HostInterfaceRelease(self);
}

// Filled by position, so the order must match the interface's declaration. Two slots with the same
// signature, such as EraseOval and FillOval, could change places without an error.
const ::IPexCPGrafVtbl kGrafTable = {
    Query, AddRef, Release, SplitColor, ClearPattern, GetClipRgn, DrawChar, DrawIcon, DrawIconResource,
    DrawLine, DrawBitmap, DrawBitmapResource, DrawString, DrawTextInRect, EraseOval, ErasePoly, ErasePort,
    EraseRect, EraseRgn, EraseRoundRect, ExcludeClipRect, FillOval, FillPoly, FillRect, FillRgn, FillRoundRect,
    FrameOval, FramePoly, FrameRect, FrameRgn, FrameRoundRect, GetBackColor, GetCharWidth, GetClipRect,
    GetDepth, GetFontInfo, GetFontMetrics, GetPatternBitmap, GetNativePort, GetPenSize, GetPixel, GetPortRect,
    GetPenPos, GetPenMode, GetColorDepth, StringWidth, IntersectClipRect, InvertOval, InvertPoly, InvertRect,
    InvertRgn, InvertRoundRect, LineTo, MakeColor, MakeGray, MoveTo, ReleasePortSlot, ReleaseWindowPort,
    SetBackColor, SetClipRect, SetClipRgn, SetFont, SetPatternBitmap, SetPatternResource, SetForeColor,
    SetPixel, SetPenMode, InitPortSlot, GetPortForWindow};
const ::IPexCPResVtbl kResTable = {ResQuery,    ResAddRef,    ResRelease,  ResDisposeIcon, ResDisposeObject,
                                   ResReserved, ResReserved, ResLoadIcon, ResLoadBitmap};

PexResult CreateGraf(PexInstanceHeader* owner, void** out) {
    return HostCreateInterface(owner, &kGrafTable, out);
}
PexResult CreateRes(PexInstanceHeader* owner, void** out) {
    return HostCreateInterface(owner, &kResTable, out);
}
const HostInterfaceRecord kInterfaces[] = {
    {&PexIID_IPexCPGraf, CreateGraf, "IPexCPGraf"},
    {&PexIID_IPexCPRes, CreateRes, "IPexCPRes"},
};

}  // namespace cpgraf_detail

std::span<const HostInterfaceRecord> CPGrafInterfaces() {
    return cpgraf_detail::kInterfaces;
}

// The size covers the header and the pointer to the ports; the ports themselves are allocated by
// CPGrafInstanceInit.
uint32_t CPGrafInstanceSize() {
    return uint32_t(sizeof(cpgraf_detail::Instance));
}

PexResult CPGrafInstanceInit(PexInstanceHeader* instance) {
    auto* data = reinterpret_cast<cpgraf_detail::Instance*>(instance);
    // The non-throwing form of new, so that lack of memory becomes a result code instead of an
    // exception.
    data->ports = new (std::nothrow) cpgraf_detail::Ports();
    return data->ports ? 0 : PEX_E_OUTOFMEMORY;
}

void CPGrafInstanceDestroy(PexInstanceHeader* instance) {
    auto* data = reinterpret_cast<cpgraf_detail::Instance*>(instance);
    if (!data->ports)
        return;
    // Open ports hand their contexts the former objects back before the port's own ones are
    // deleted, so the contexts must still exist at this point.
    for (cpgraf_detail::Port& port : data->ports->ports)
        cpgraf_detail::ReleaseRecord(data->ports, port);
    // The pointer is null from then on, and a second call returns at the test above.
    delete std::exchange(data->ports, nullptr);
}

::IPexCPGraf* GetHostCPGraf() {
    auto& known = cpgraf_detail::Known();
    // Created on first use and then kept; the state holds this one reference until
    // ReleaseHostCPGraf gives it back.
    if (!known.host) {
        PexSession* session = GetModletSession();
        if (!session)
            return nullptr;
        void* made = nullptr;
        if (PexResult r = PexCreateInstance(session, &PexCLSID_CPGraf, &PexIID_IPexCPGraf, &made))
            throw ExceptionRec(r);
        known.host = static_cast<::IPexCPGraf*>(made);
    }
    return known.host;
}

void ReleaseHostCPGraf() {
    // The stored pointer is cleared before the release, so nothing finds the interface through the
    // state while it is going away.
    if (::IPexCPGraf* host = std::exchange(cpgraf_detail::Known().host, nullptr))
        host->vtbl->Release(host);
}

// A context must be added here before InitPort will open a port on it. Adding one twice makes two
// entries, and removal erases both.
void AddCPGrafDeviceContext(plat::DC* dc) {
    if (dc)
        cpgraf_detail::Known().dcs.push_back(dc);
}

// Has to be called while the context still exists, as closing its port sets the former brush, pen
// and font in it.
void RemoveCPGrafDeviceContext(plat::DC* dc) {
    auto& known = cpgraf_detail::Known();
    std::erase(known.dcs, dc);
    // A port still open on the context goes with it.
    if (known.host && dc)
        cpgraf_detail::ReleasePort(known.host, dc, nullptr);
}

// Drops the pointer without releasing the reference, in contrast to ReleaseHostCPGraf.
void ForgetHostCPGraf() {
    cpgraf_detail::Known().host = nullptr;
}

}  // namespace iw
