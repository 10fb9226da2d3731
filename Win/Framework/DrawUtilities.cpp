/*
 * Draws colour swatches, guide colours, halftone fills and text runs, and starts colour drags for
 * plug-ins. The swatch helpers all end in DrawColorSwatch, which works on a device context, while
 * the guide, grey, halftone and text helpers act on the current drawing port, so the caller must
 * have set that port up. The plug-in drag reaches its dialog and tool area through hooks kept in
 * one global record.
 */
#include "Win/Framework/DrawUtilities.h"

#include <algorithm>
#include <memory>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/DragFeedback.h"
#include "Win/Framework/OwnerDrawnButtons.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace drawutilities_detail {

PluginColorDragHooks g_pluginDragHooks;

constexpr uint32_t kEdgeAdjust = 0x2000;

}  // namespace drawutilities_detail

// Paints in layers, each over the one before: background, frame, colour or crossed box, sunken
// edge and, for a disabled control, the hatching over everything.
void DrawColorSwatch(const SwatchRequest& request) {
    if (!request.dc)
        return;
    plat::DC& dc = *request.dc;
    const plat::Rect r = request.rect;
    uint32_t color = request.color;
    // No palette displays: the mapping bits have nothing to map through.
    if (!(color & kSwatchNoColor))
        color &= 0x00FFFFFFu;
    if (request.erase)
        dc.fillRect(r, plat::Brush{plat::BS_SOLID, plat::sysColor(plat::COLOR_WINDOW), 0, {}});
    // With a null brush, rectangle draws just the outline and leaves the inside as it is.
    const plat::Brush oldBrush = dc.setBrush(plat::Brush{plat::BS_NULL, 0, 0, {}});
    if (!request.noFrame)
        dc.rectangle(r);
    if (color & kSwatchNoColor) {
        // For a swatch from 0 to 20 the white box covers pixels 2 to 17, and the outline below
        // runs from 2 to 18, so its right and bottom sides lie just outside the white.
        const plat::Rect box{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        dc.fillRect(box, plat::Brush{plat::BS_SOLID, plat::rgb(255, 255, 255), 0, {}});
        if (request.enabled) {
            dc.moveTo({box.left, box.top});
            dc.lineTo({box.right, box.bottom});
            // Starts at bottom - 1 and aims at top - 1 because the end point is not drawn; in the
            // same example the line runs from (2, 17) to (17, 2).
            dc.moveTo({box.left, box.bottom - 1});
            dc.lineTo({box.right, box.top - 1});
        }
        dc.rectangle(plat::Rect{r.left + 2, r.top + 2, r.right - 1, r.bottom - 1});
    } else {
        // With a frame the colour stays one pixel inside, so the outline drawn above survives.
        const plat::Rect fill = request.noFrame ? r : plat::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        dc.fillRect(fill, plat::Brush{plat::BS_SOLID, color, 0, {}});
    }
    dc.setBrush(oldBrush);
    // The adjust flag lets drawEdge shrink the rectangle it is given, so it gets a copy and the
    // hatching still covers all of r.
    plat::Rect edge = r;
    plat::drawEdge(dc, edge, plat::EDGE_SUNKEN, (request.edges & kSwatchAllEdges) | drawutilities_detail::kEdgeAdjust);
    if (!request.enabled)
        FillHatchedRect(dc, r);
}

void RedrawSwatchControl(plat::WindowId window, uint32_t color, bool erase, bool noFrame, uint32_t edges) {
    if (!window || !plat::isWindow(window))
        return;
    plat::invalidate(window, static_cast<const plat::Rect*>(nullptr), erase);
    // The control's own pending paint is carried out first; left for later, it would cover the
    // swatch drawn below.
    plat::update(window);
    std::unique_ptr<plat::DC> dc = plat::DC::window(window);
    if (!dc)
        return;
    SwatchRequest request;
    request.rect = plat::clientRect(window);
    request.dc = dc.get();
    request.color = color;
    request.erase = erase;
    request.noFrame = noFrame;
    request.edges = edges;
    request.enabled = plat::isEnabled(window);
    DrawColorSwatch(request);
    // Marks the whole control as painted, so what was just drawn is not followed by another paint
    // for the same area.
    plat::validate(window, nullptr);
}

void RedrawPlainSwatch(plat::WindowId window, uint32_t color, bool erase) {
    RedrawSwatchControl(window, color, erase, false, kSwatchAllEdges);
}

void RedrawSwatchPair(plat::WindowId left, uint32_t leftColor, plat::WindowId right, uint32_t rightColor, bool erase) {
    // The side where the two swatches meet gets no edge, so the pair looks like one field.
    RedrawSwatchControl(left, leftColor, erase, false, kSwatchAllEdges & ~kSwatchEdgeRight);  // 11
    RedrawSwatchControl(right, rightColor, erase, false, kSwatchAllEdges & ~kSwatchEdgeLeft);  // 14
}

void SetGuideColor(const DrawInfo& context) {
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    const int bits = dc ? dc->caps(static_cast<int>(plat::BITSPIXEL)) : 0;
    // A one-bit device cannot show the guide colour, so it gets grey 0, as does a draw mode below
    // 2. Without a device context the depth reads 0, but only the draw mode then decides.
    if ((dc && bits < 2) || context.drawMode < 2) {
        PortSetGray(0);
        return;
    }
    uint16_t rgb[3] = {0, 65535, 65535};
    MString* text = nullptr;
    // The document's own value wins over the preference, and the preset 0, 65535, 65535 stays when
    // neither exists. A board value that is not a string gives null in the cast and counts as
    // missing.
    if (DocMan* doc = GetCurrentDocMan())
        if (BlackBoard* board = doc->GetDocBoard())
            text = dynamic_cast<MString*>(board->Lookup(MNameIntern("GuideColor")));
    if (!text)
        text = GetPrefValue("GuideColor");
    if (text)
        MStringToShorts3(text, rgb);
    PortSetColor(rgb[0], rgb[1], rgb[2]);
}

void SetLightGray() { PortSetGray(0xC000); }

void SetLightGrayToo() { PortSetGray(0xC000); }

void FillRectHalftone(const FixedRect& rect) {
    static constexpr uint8_t kCheckerboard[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    // The pattern, grey and pen mode are set between push and pop, and the catch pops too, so an
    // error leaves the port's stack balanced.
    PortPush();
    try {
        PortSetPenPattern(kCheckerboard);
        PortSetGray(0);
        PortSetPenMode(3);
        PortFillRect(rect);
    } catch (...) {
        PortPop();
        throw;
    }
    PortPop();
}

void FocusTextCanvas(bool apply) {
    // The port's own focus does exactly this: the frame's canvas becomes
    // the active one, and with apply a changed state reaches the device.
    PortFocus(apply);
}

void DrawTextRun(const int32_t words[5], int16_t count, const char* text) {
    // The focus comes before the frame is read and the font draws, so the text goes to the port's
    // canvas; without a font or text nothing is drawn.
    FocusTextCanvas(true);
    PortFrame* frame = PortCurrentFrame();
    if (frame && frame->font && text && count > 0)
        frame->font->ShowText(words[0], words[1], words[2], words[3], words[4], count, text);
}

void DrawTextRunReversible(const int32_t words[5], int16_t count, char* text, bool reverse) {
    if (!text || count <= 0) {
        PortDrawTextLen(words, count, text);
        return;
    }
    // The caller's buffer is turned round in place, so it must be writable: "abc" is drawn as
    // "cba" and is "abc" again on return, also when drawing throws.
    if (reverse)
        std::reverse(text, text + count);
    try {
        PortDrawTextLen(words, count, text);
    } catch (...) {
        if (reverse)
            std::reverse(text, text + count);
        throw;
    }
    if (reverse)
        std::reverse(text, text + count);
}

void SetPluginColorDragHooks(const PluginColorDragHooks& hooks) { drawutilities_detail::g_pluginDragHooks = hooks; }

void DragColorFromPlugin(Color6* color) {
    if (!color)
        return;
    const PluginColorDragHooks& hooks = drawutilities_detail::g_pluginDragHooks;
    uint16_t rgb[3];
    color->GetDrawRGB(rgb, kDrawPreview);
    // Both hooks are optional; without a dialog hook the drag runs with window 0 as its source.
    const plat::WindowId source = hooks.currentDialog ? hooks.currentDialog() : 0;
    // Returns only when the drag is over, so the tool area is refreshed after the drop has been
    // handled.
    DragPanelItem(source, ColorRefFromRGB48(rgb), color);
    if (hooks.refreshToolArea)
        hooks.refreshToolArea();
}

}  // namespace iw
