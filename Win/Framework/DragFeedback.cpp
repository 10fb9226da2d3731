/*
 * Runs a drag as a modal loop that polls the mouse button and modifier keys, and ends it with a
 * drop message to the window under the cursor. DragPanelItem and DragStyle prepare the image and
 * flags, then call DragImage, which takes the capture, runs the cursor loop or BitmapLoop and
 * delivers the DropRecord. They share one DragState, which has room for one drag at a time.
 * OverlayProc paints whatever its shown bitmap holds, so a feedback call can change the picture in
 * mid-drag.
 */
#include "Win/Framework/DragFeedback.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Core/Object/Object.h"
#include "Win/Framework/CustomControl.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MWindow.h"
#include "Win/Framework/PexDialogLayer.h"
#include "Core/Props/Prefs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace dragfeedback_detail {

inline constexpr char kOverlayClass[] = "IwDragImage";

struct DragState {
    Object* object = nullptr;       // the dragged object of the running drag
    plat::WindowId lastWindow = 0;  // kept from one drag to the next
    bool colorDrag = false;
    bool styleDrag = false;
    plat::Bitmap shown;             // what the overlay shows
    int colorImage = -1;
    plat::Bitmap colorImages[kColorDragImages];
    // Set by DragImage for each drag and read by OverlayProc when it paints.
    uint32_t rop = plat::SRCCOPY;
};

DragState& TheDragState() {
    static DragState state;
    return state;
}

intptr_t OverlayProc(plat::Event& e) {
    if (e.kind == plat::Ev::Paint) {
        plat::Rect area;
        bool erase = false;
        std::unique_ptr<plat::DC> dc = plat::DC::paint(e.window, area, erase);
        DragState& st = TheDragState();
        if (dc && !st.shown.empty()) {
            plat::Rect all{0, 0, st.shown.width(), st.shown.height()};
            // Any operation but a plain copy mixes the image with what is already there, so the
            // ground is made white first: white AND a pixel gives that pixel unchanged.
            if (st.rop != plat::SRCCOPY)
                dc->fillRect(all, plat::Brush::solid(plat::rgb(255, 255, 255)));
            dc->stretchDib(all, st.shown, all, st.rop);
        }
        return 0;
    }
    // Answering 1 reports the background as erased, so the default erase does not flash between
    // two images.
    if (e.kind == plat::Ev::EraseBkgnd)
        return 1;
    return plat::defaultProc(e);
}

// The overlay: a frameless, disabled (so that hit tests pass through it)
// top-level window that shows the image.
plat::WindowId MakeOverlay(plat::Size size) {
    plat::WindowClass info;
    // The class is registered by the first drag; later drags find it and go straight to the
    // creation.
    if (!plat::classInfo(kOverlayClass, info)) {
        info = {};
        info.name = kOverlayClass;
        info.proc = OverlayProc;
        plat::registerClass(info);
    }
    plat::CreateSpec spec;
    spec.cls = kOverlayClass;
    // The window is created without the visible style; the first place call in BitmapLoop shows
    // it, already at the right spot.
    spec.style = plat::WS_POPUP | plat::WS_DISABLED;
    spec.exStyle = plat::WS_EX_TOOLWINDOW | plat::WS_EX_TOPMOST;
    spec.rect = {0, 0, size.cx, size.cy};
    return plat::create(spec);
}

uint16_t Modifiers() {
    uint16_t m = 0;
    // A negative state means the top bit is set, which marks a key as held.
    if (plat::keyState(plat::VK_SHIFT, true) < 0)
        m |= 1;
    if (plat::keyState(plat::VK_MENU, true) < 0)
        m |= 2;
    if (plat::keyState(plat::VK_CONTROL, true) < 0)
        m |= 4;
    return m;
}

// The mouse's left button, honouring swapped buttons.
bool LeftButtonDown() {
    // With swapped buttons the physical right button does the left one's work, so that is the one
    // to poll.
    uint32_t vk = plat::sysMetric(plat::SM_SWAPBUTTON) ? plat::VK_RBUTTON : plat::VK_LBUTTON;
    return plat::keyState(vk, true) < 0;
}

// The point (300, 200) becomes 300 * 65536 + 200 = 19661000.
uintptr_t Packed(plat::Point p) { return (uintptr_t(uint32_t(p.x)) << 16) | (uint32_t(p.y) & 0xFFFF); }

// Through the plug-in dialog layer's send (its slots carry the screen point
// and the object to a plug-in gadget).
void SendDragEvent(plat::WindowId w, uint32_t message, uintptr_t point, intptr_t object) {
    EUISendMessageImpl(w, int32_t(message), intptr_t(point), object);
}

// The window under a screen point (the overlay never is).
plat::WindowId WindowAt(plat::Point p) { return plat::fromPoint(p); }

// Moves the overlay with the cursor and tells the windows beneath it about the drag until the
// button is up. It expects st.shown to be filled: the overlay takes its size from that bitmap
// once, so images swapped in later should have the same size, as the colour images do.
void BitmapLoop(plat::Point hotspot, const DragIdleProc& idle,
                const DragFeedbackProc& feedback) {
    DragState& st = TheDragState();
    plat::Size size{st.shown.width(), st.shown.height()};
    plat::WindowId overlay = MakeOverlay(size);
    plat::Point cursor = plat::cursorPos();
    uint16_t modifiers = Modifiers();
    auto place = [&](plat::Point at) {
        // The hotspot is the point of the image that stays under the cursor: with the cursor at
        // (300, 200) and hotspot (6, 6) the window starts at (294, 194). SWP_NOACTIVATE leaves the
        // activation where it was.
        plat::setPos(overlay, plat::kZTop, {at.x - hotspot.x, at.y - hotspot.y, at.x - hotspot.x + size.cx,
                                            at.y - hotspot.y + size.cy},
                     plat::SWP_NOACTIVATE | plat::SWP_SHOWWINDOW);
        // A modifier change can alter the image without moving the window, so the repaint is asked
        // for explicitly; update then paints at once instead of waiting for the loop.
        plat::invalidate(overlay, static_cast<const plat::Rect*>(nullptr), false);
        plat::update(overlay);
    };
    place(cursor);
    bool first = true;
    while (LeftButtonDown()) {
        if (idle)
            idle();
        // Feedback runs before the change test, so an image it picks for newly pressed keys is
        // already in st.shown when place repaints.
        if (feedback)
            feedback(Modifiers());
        plat::Point now = plat::cursorPos();
        uint16_t mods = Modifiers();
        bool changed = !(now == cursor) || mods != modifiers;
        // The first pass goes through even with a still pointer, so that the window under the
        // cursor is compared with lastWindow at once.
        if (changed || first) {
            if (changed)
                place(now);
            cursor = now;
            modifiers = mods;
            plat::WindowId under = WindowAt(now);
            // Crossing a border sends leave to the old window before enter to the new one; a move
            // is sent only while the window stays the same, and not on the first pass.
            if (under != st.lastWindow) {
                SendDragEvent(st.lastWindow, kDragLeave, Packed(now), reinterpret_cast<intptr_t>(st.object));
                SendDragEvent(under, kDragEnter, Packed(now), reinterpret_cast<intptr_t>(st.object));
                st.lastWindow = under;
            } else if (under && !first) {
                SendDragEvent(under, kDragMove, Packed(now), reinterpret_cast<intptr_t>(st.object));
            }
            first = false;
        }
        // Paints go on while the image moves; a still pointer is polled
        // again after a short wait.
        plat::Event e;
        // Only paint events are taken from the queue; other input stays there until the drag is
        // over.
        while (plat::peekEvent(e, 0, plat::Ev::Paint, plat::Ev::Paint, true))
            plat::dispatch(e);
        // The button is tested again so that a release is not held up by the wait.
        if (!changed && LeftButtonDown())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The overlay goes before the last window lookup, and a paint handler may have closed it
    // already.
    if (plat::isWindow(overlay))
        plat::destroy(overlay);
    plat::Point at = plat::cursorPos();
    // This notice goes to the window under the image's corner, while DragImage afterwards sends
    // the drop message to the window under the cursor; near a border the two can differ.
    plat::Point corner{at.x - hotspot.x, at.y - hotspot.y};
    SendDragEvent(WindowAt(corner), kDragDrop, Packed(corner), reinterpret_cast<intptr_t>(st.object));
}

// Makes one colour image from scratch; without a device context the new bitmap is left as created.
void DrawImage(plat::Bitmap& image, int kind, uint32_t value) {
    image = plat::Bitmap::create(kColorDragImageSize, kColorDragImageSize, 32);
    std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(image);
    if (!dc)
        return;
    const plat::Rect all{0, 0, kColorDragImageSize, kColorDragImageSize};
    plat::Color white = plat::rgb(255, 255, 255), black = plat::rgb(0, 0, 0);
    if (value & 0x80000000u) {
        // No displayable colour: a white square crossed by both diagonals.
        dc->fillRect(all, plat::Brush::solid(white));
        dc->setPen({plat::PS_SOLID, 1, black});
        dc->moveTo({0, 0});
        // A line leaves out its end point, so ending at (12, 12) colours the last pixel (11, 11);
        // the other diagonal ends at (-1, 12) to reach (0, 11).
        dc->lineTo({12, 12});
        dc->moveTo({11, 0});
        dc->lineTo({-1, 12});
        return;
    }
    plat::Color c = plat::Color(value & 0x00FFFFFF);
    dc->setPen({plat::PS_SOLID, 1, black});
    dc->setBrush(plat::Brush::solid(c));
    switch (kind) {
    case 0:
        dc->rectangle(all);
        break;
    case 1:
        dc->rectangle(all);
        // Covers pixels 4 to 7 each way, a white 4 x 4 hole in the middle of the 12 x 12 square.
        dc->fillRect({4, 4, 8, 8}, plat::Brush::solid(white));
        break;
    case 2:
        dc->fillRect(all, plat::Brush::solid(white));
        dc->ellipse({1, 1, 11, 11});
        break;
    case 3: {
        dc->fillRect(all, plat::Brush::solid(white));
        const plat::Point diamond[] = {{1, 6}, {6, 11}, {11, 6}, {6, 1}};
        dc->polygon(diamond, 4);
        break;
    }
    default: {
        dc->fillRect(all, plat::Brush::solid(white));
        const plat::Point band[] = {{1, 11}, {1, 4}, {4, 8}, {11, 1}, {11, 11}};
        dc->polygon(band, 5);
        break;
    }
    }
}

// A missing preference counts as yes, which is why its presence is tested before its value.
bool SmartCursors() {
    // "Yes" unless the preference says otherwise.
    return !GetPrefValue("DoSmartCursors") || GetPrefBool("DoSmartCursors");
}

// Changes only the shared state; the repaint comes from BitmapLoop, which sees the modifier change
// in its own comparison.
void SelectColorDragImage(uint16_t modifiers) {
    DragState& st = TheDragState();
    if (!SmartCursors() || !st.colorDrag)
        return;
    int kind = ColorDragImageFor(modifiers);
    if (kind != st.colorImage) {
        st.colorImage = kind;
        st.shown = st.colorImages[kind];
    }
}

}  // namespace dragfeedback_detail

int ColorDragImageFor(uint16_t modifiers) {
    // Shift alone (1), Shift with Alt (3) and all three keys (7) have no case and give the plain
    // image.
    switch (modifiers & 7) {
    case 5: return 1;  // Shift and Control
    case 2: return 2;  // Alt
    case 4: return 3;  // Control
    case 6: return 4;  // Alt and Control
    default: return 0;
    }
}

void DrawColorDragImages(uint32_t colorValue, plat::Bitmap images[kColorDragImages]) {
    for (int i = 0; i < kColorDragImages; ++i)
        dragfeedback_detail::DrawImage(images[i], i, colorValue);
}

int CurrentColorDragImage() {
    const auto& st = dragfeedback_detail::TheDragState();
    return st.colorDrag ? st.colorImage : -1;
}

void DragImage(plat::WindowId source, const plat::Bitmap& image, uint32_t dropMessage, Object* object,
               plat::Point hotspot, uint32_t kind, const DragIdleProc& idle, const DragFeedbackProc& feedback) {
    using namespace dragfeedback_detail;  // NOLINT: the drag state of this file
    if (!(kind & (kDragIcon | kDragAsCursor | kDragBitmap)) || image.empty())
        return;
    DragState& st = TheDragState();
    st.object = object;
    plat::WindowId previousCapture = plat::setCapture(source);
    (void)previousCapture;
    st.rop = (kind & kDragAnd) ? plat::SRCAND : plat::SRCCOPY;
    // This branch sends none of the enter, move and leave notices and does not call feedback; the
    // window under the cursor hears only the drop message.
    if (kind & kDragAsCursor) {
        // The icon as the mouse cursor until the button is up.
        plat::CursorId cursor = plat::createCursor(image, hotspot);
        plat::CursorId old = plat::setCursor(cursor);
        while (LeftButtonDown()) {
            if (idle)
                idle();
            plat::Event e;
            while (plat::peekEvent(e, 0, plat::Ev::Paint, plat::Ev::Paint, true))
                plat::dispatch(e);
            if (LeftButtonDown())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        plat::setCursor(old);
        plat::destroyCursor(cursor);
    } else {
        // A colour drag has already put its image into shown and may swap it; other drags take the
        // image passed in.
        if (st.shown.empty() || !st.colorDrag)
            st.shown = image;
        BitmapLoop(hotspot, idle, feedback);
    }
    plat::Point at = plat::cursorPos();
    plat::WindowId under = WindowAt(at);
    SetTrackDone(true);
    if (under) {
        // The record lives on the stack and is valid only until send returns, so a receiver must
        // copy what it wants to keep.
        DropRecord drop{at.x, at.y, object};
        plat::send(under, plat::Ev::User, dropMessage, 0, reinterpret_cast<intptr_t>(&drop));
        // The drop handler may have destroyed the window, so it is checked again before the
        // update.
        if (plat::isWindow(under))
            plat::update(under);
    }
    plat::releaseCapture();
    st.object = nullptr;
    st.shown = plat::Bitmap();
}

void DragPanelItem(plat::WindowId source, uint32_t colorValue, Object* color) {
    using namespace dragfeedback_detail;  // NOLINT: the drag state of this file
    if (IsApplicationClosing())
        return;
    DragState& st = TheDragState();
    // Without a display palette only the palette-relative bit and the colour
    // itself count.
    uint32_t value = colorValue & 0x82FFFFFFu;
    // The value goes through whole here; DrawImage looks at the top bit first and draws the
    // crossed square. Otherwise 0x020000FF keeps its 0x02 bit here, and DrawImage strips it to the
    // colour 0x0000FF.
    if (colorValue & 0x80000000u)
        value = colorValue;
    DrawColorDragImages(value, st.colorImages);
    // Must be set before DragImage is called, which otherwise replaces shown, and
    // SelectColorDragImage does nothing without it.
    st.colorDrag = true;
    st.colorImage = 0;
    st.shown = st.colorImages[0];
    if (plat::isWindow(source))
        plat::update(source);
    try {
        DragImage(source, st.colorImages[0], kMsgColorDrop, color, {6, 6}, kDragBitmap, nullptr,
                  [](uint16_t m) { SelectColorDragImage(m); });
    } catch (const ExceptionRec&) {
        // The drag ends without a drop.
        if (plat::capture() == source)
            plat::releaseCapture();
    }
    for (plat::Bitmap& b : st.colorImages)
        b = plat::Bitmap();
    st.colorDrag = false;
    st.colorImage = -1;
}

void DragStyle(plat::WindowId source, Object* style, bool kind) {
    using namespace dragfeedback_detail;  // NOLINT: the drag state of this file
    if (IsApplicationClosing())
        return;
    const plat::Module* program = GetProgramModule();
    plat::Bitmap image = program ? program->bitmap(plat::ResId(kind ? 30041u : 30040u)) : plat::Bitmap();
    // Returning before styleDrag is set keeps IsStyleDragging false when there is no image to
    // drag.
    if (image.empty())
        return;
    DragState& st = TheDragState();
    st.styleDrag = true;
    if (plat::isWindow(source))
        plat::update(source);
    DragImage(source, image, kMsgStyleDrop, style, {6, 6}, kDragBitmap, nullptr, nullptr);
    st.styleDrag = false;
}

// Clearing the flag during a drag freezes the current image, since SelectColorDragImage then
// returns early, and CurrentColorDragImage answers -1.
void ClearColorDragFlag() { dragfeedback_detail::TheDragState().colorDrag = false; }
bool IsColorDragging() { return dragfeedback_detail::TheDragState().colorDrag; }
bool IsStyleDragging() { return dragfeedback_detail::TheDragState().styleDrag; }

}  // namespace iw
