// The drag frame: a window dragged through plat's drag and drop with an
// outline that follows the pointer and cursors per effect.
#include "panel-library/DragWindow.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "panel-library/LibraryFrame.h"
#include "platform/app.h"
#include "platform/clipboard.h"
#include "platform/constants.h"
#include "platform/dnd.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace {

// ---- the library's cursors ----

constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu, kRed = 0xFFD01010u;

// A 32 by 32 drawing surface with 32 bits a pixel. The shapes are painted over each other in call
// order, so a later box or plus covers the arrow where they overlap.
struct Canvas {
    plat::Bitmap bits = plat::Bitmap::create(32, 32, 32);
    void put(int32_t x, int32_t y, uint32_t argb) {
        // The pixel is copied straight into the row's memory, so a point off the canvas has to be
        // dropped here.
        if (x < 0 || y < 0 || x >= 32 || y >= 32)
            return;
        std::memcpy(bits.row(y) + size_t(x) * 4, &argb, 4);
    }
    // The arrow pointer with its point at (0, 0): white inside a black edge.
    void arrow() {
        for (int32_t y = 0; y <= 16; ++y) {
            // The right edge moves out 5 pixels for 8 rows: row 8 reaches x = 5 and the last row,
            // 16, reaches x = 10.
            const int32_t w = (y * 5) / 8;
            for (int32_t x = 0; x <= w; ++x)
                put(x, y, (x == 0 || x == w || y == 16) ? kBlack : kWhite);
        }
    }
    void box(int32_t l, int32_t t, int32_t r, int32_t b, bool dashed) {
        for (int32_t x = l; x <= r; ++x) {
            // Dashes run two pixels black, two white, counted from the corner: offsets 0 and 1 are
            // black, 2 and 3 white, 4 and 5 black again.
            uint32_t c = (!dashed || ((x - l) / 2) % 2 == 0) ? kBlack : kWhite;
            put(x, t, c);
            put(x, b, c);
        }
        for (int32_t y = t; y <= b; ++y) {
            uint32_t c = (!dashed || ((y - t) / 2) % 2 == 0) ? kBlack : kWhite;
            put(l, y, c);
            put(r, y, c);
        }
    }
};

plat::CursorId MakeCursor(uint32_t id) {
    Canvas c;
    plat::Point hot{0, 0};
    switch (id) {
    case 100:  // move: the pointer carrying a dashed box
        c.arrow();
        c.box(12, 18, 26, 28, true);
        break;
    case 101:  // copy: the same with a plus
        c.arrow();
        c.box(12, 18, 26, 28, true);
        // The plus is centred on (19, 23), the middle of the box that spans 12 to 26 and 18 to 28.
        for (int32_t i = -3; i <= 3; ++i) {
            c.put(19 + i, 23, kBlack);
            c.put(19, 23 + i, kBlack);
        }
        break;
    case 102:  // refused: a barred ring around the hotspot
        hot = {15, 15};
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                // The middle of a 32-pixel canvas falls between pixels 15 and 16, so distances are
                // taken from 15.5 while the hotspot has to be the whole pixel 15.
                const double d = std::hypot(x - 15.5, y - 15.5);
                const bool ring = d >= 8.5 && d <= 11.5;
                // The two halves cancel to |x - y| < 2, a diagonal three pixels wide from top left
                // to bottom right. It runs to 9.0, just inside the ring's 8.5, so no gap shows
                // between them.
                const bool bar = d < 9.0 && std::abs((x - 15.5) - (y - 15.5)) < 2.0;
                if (ring || bar)
                    c.put(x, y, kRed);
                else if ((d > 11.5 && d <= 12.5) || (d >= 7.5 && d < 8.5 && !bar))
                    c.put(x, y, kWhite);
            }
        break;
    case 103:  // a floating toolbar: a box with a caption strip
        c.arrow();
        c.box(10, 16, 28, 28, false);
        for (int32_t x = 10; x <= 28; ++x)
            c.put(x, 18, kBlack);
        break;
    case 104:  // docking into a top or bottom bar: a wide, flat box
        c.arrow();
        c.box(6, 20, 30, 26, false);
        break;
    case 105:  // docking into a left or right bar: a tall, narrow box
        c.arrow();
        c.box(16, 8, 22, 31, false);
        break;
    default:
        return 0;
    }
    return plat::createCursor(c.bits, hot);
}

// ---- the drags ----

struct DragFrameState {
    // Cursors already made, by number. LibraryCursor fills this and hands out the same cursor for
    // the rest of the run.
    std::map<uint32_t, plat::CursorId> cursors;
    plat::CursorId lastCursor = 0;
    std::unique_ptr<plat::ScreenOverlay> overlay;
    // The outlines now on the screen, keyed by frame address. A frame has to leave the map before
    // it dies, which its destructor does by toggling a shown outline off.
    std::map<const CDragWindow*, plat::Rect> shown;
};

DragFrameState& DF() {
    // The state is never deleted, so a drag frame that is itself static can still reach it from
    // its destructor.
    static DragFrameState* s = new DragFrameState();
    return *s;
}

// Writes the low n bytes of v, lowest first; out must already hold at + n bytes. With n = 4,
// 0x1234 becomes 34 12 00 00.
void PutLE(std::vector<uint8_t>& out, size_t at, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

uint64_t GetLE(const std::vector<uint8_t>& in, size_t at, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= uint64_t(in[at + i]) << (8 * i);
    return v;
}

}  // namespace

plat::CursorId LibraryCursor(uint32_t id) {
    DragFrameState& s = DF();
    auto it = s.cursors.find(id);
    if (it != s.cursors.end())
        return it->second;
    plat::CursorId c = MakeCursor(id);
    // A cursor that could not be made is not remembered, so the next request for that number tries
    // again.
    if (c)
        s.cursors[id] = c;
    return c;
}

CDragWindow::CDragWindow()
    : moveCursor_(LibraryCursor(100)), copyCursor_(LibraryCursor(101)), refusedCursor_(LibraryCursor(102)) {}

// window_ and shown_ keep their defaults: the copy has no outline on the screen, and its
// destructor must not toggle one.
CDragWindow::CDragWindow(const CDragWindow& other)
    : session_(other.session_), lastPos_(other.lastPos_), outline_(other.outline_), effects_(other.effects_),
      moveCursor_(other.moveCursor_), copyCursor_(other.copyCursor_), refusedCursor_(other.refusedCursor_) {}

CDragWindow& CDragWindow::operator=(const CDragWindow& other) {
    if (this != &other) {
        session_ = other.session_;
        lastPos_ = other.lastPos_;
        outline_ = other.outline_;
        effects_ = other.effects_;
        moveCursor_ = other.moveCursor_;
        copyCursor_ = other.copyCursor_;
        refusedCursor_ = other.refusedCursor_;
    }
    return *this;
}

CDragWindow::~CDragWindow() {
    // An outline still shown goes with the frame.
    if (shown_)
        DrawDragFrame();
}

uint32_t CDragWindow::WindowFormat() {
    static const uint32_t f = plat::registerClipboardFormat("CF_HWND");
    return f;
}

uint32_t CDragWindow::ObjectFormat() {
    static const uint32_t f = plat::registerClipboardFormat("CF_AWINDOW");
    return f;
}

plat::CursorId CDragWindow::LastCursor() { return DF().lastCursor; }

std::vector<plat::Rect> CDragWindow::ShownFrames() {
    std::vector<plat::Rect> out;
    for (auto& [frame, r] : DF().shown)
        out.push_back(r);
    return out;
}

long CDragWindow::DoDrag(plat::WindowId window, uint32_t effects) {
    effects_ = effects;
    return _DoDrag(nullptr, window);
}

long CDragWindow::DoDrag(AWindow* object, uint32_t effects) {
    effects_ = effects;
    return _DoDrag(object, 0);
}

void CDragWindow::DrawDragFrame() {
    DragFrameState& s = DF();
    if (!s.overlay)
        s.overlay = std::make_unique<plat::ScreenOverlay>();
    // The toggle erases only what was drawn with the same rectangle, so outline_ must not change
    // while shown_ is true.
    s.overlay->toggle(outline_, 1);
    shown_ = !shown_;
    if (shown_)
        s.shown[this] = outline_;
    else
        s.shown.erase(this);
}

// Packs the window or object into a drag session, tags the window with this frame and blocks in
// doDragDrop until the drag ends. The tag and the outline are taken away on the throwing path as
// well.
long CDragWindow::_DoDrag(AWindow* object, plat::WindowId window) {
    if (object)
        window = object->GetHandle();
    session_.reset();
    // Without a live window there is nothing to drag: the drag ends before
    // anything is drawn.
    if (!window || !plat::isWindow(window))
        return 0;
    auto session = std::make_shared<plat::DragSpec>();
    const uint32_t format = object ? ObjectFormat() : WindowFormat();
    std::vector<uint8_t> block;
    if (object) {
        // The object's address and, to check it against, its window.
        block.assign(16, 0);
        PutLE(block, 0, uint64_t(reinterpret_cast<uintptr_t>(object)), 8);
        PutLE(block, 8, uint64_t(window), 4);
    } else {
        block.assign(4, 0);
        PutLE(block, 0, uint64_t(window), 4);
    }
    session->formats = {format};
    // The lambda holds its own copies of the format and the bytes, so it needs nothing from this
    // call's locals.
    session->render = [format, block](uint32_t f, std::vector<uint8_t>& out) {
        if (f != format)
            return false;
        out = block;
        return true;
    };
    session->allowed = effects_;
    // Only the window is captured; the frame is looked up through the property each time, so
    // feedback after the property is removed finds no frame.
    session->feedback = [window](uint32_t effect) { _Source_FeedBack(window, effect); };
    session->moveCursor = moveCursor_;
    session->copyCursor = copyCursor_;
    session->refusedCursor = refusedCursor_;
    session_ = session;
    window_ = window;
    // This has to come before doDragDrop, since feedback reaches the frame only through this
    // property.
    plat::setProp(window, kTagProperty, reinterpret_cast<intptr_t>(this));

    lastPos_ = plat::cursorPos();
    outline_ = plat::windowRect(window);
    DrawDragFrame();
    long result = 0;
    try {
        result = long(plat::doDragDrop(window, *session));
    } catch (...) {
        if (shown_)
            DrawDragFrame();
        // The window may have been destroyed while the drag ran, so it is tested again before the
        // property is touched.
        if (plat::isWindow(window))
            plat::removeProp(window, kTagProperty);
        window_ = 0;
        throw;
    }
    // A target that took the drop erased the outline itself; whatever is
    // left goes now, every outline of the drag with it (one drag frame
    // drags at a time).
    if (shown_)
        DrawDragFrame();
    if (DF().overlay)
        DF().overlay->clear();
    DF().shown.clear();
    if (plat::isWindow(window))
        plat::removeProp(window, kTagProperty);
    window_ = 0;
    return result;
}

long CDragWindow::_OnSourceFeedback(uint32_t effect) {
    DragFrameState& s = DF();
    static bool busy = false;
    const FeedbackTurn turn(busy, effect);
    if (turn.Skip())
        return 0;
    if (effect == plat::DRAG_MOVED) {
        // The outline follows by the pointer's change, keeping its offset from the pointer: from
        // (100, 50) to (110, 45) it goes 10 right and 5 up. It is erased before its numbers change
        // and drawn after.
        const plat::Point now = plat::cursorPos();
        if (shown_)
            DrawDragFrame();
        outline_.left += now.x - lastPos_.x;
        outline_.right += now.x - lastPos_.x;
        outline_.top += now.y - lastPos_.y;
        outline_.bottom += now.y - lastPos_.y;
        DrawDragFrame();
        lastPos_ = now;
    }
    switch (effect) {
    case 0: s.lastCursor = refusedCursor_; break;
    case 1: s.lastCursor = copyCursor_; break;
    case 2: s.lastCursor = moveCursor_; break;
    default: break;
    }
    // Values without a case above keep the earlier choice, and the cursor is set again even then.
    if (s.lastCursor)
        plat::setCursor(s.lastCursor);
    return 0;
}

long CDragWindow::_Source_FeedBack(plat::WindowId window, uint32_t effect) {
    CDragWindow* frame = GetObjectPtr(window);
    return frame ? frame->_OnSourceFeedback(effect) : 0;
}

CDragWindow* CDragWindow::GetObjectPtr(plat::WindowId window) {
    if (!window || !plat::isWindow(window))
        return nullptr;
    return reinterpret_cast<CDragWindow*>(plat::prop(window, kTagProperty));
}

plat::WindowId CDragWindow::GetWindowFromDropObject(const plat::DragData& data) {
    std::vector<uint8_t> bytes;
    if (!data.has(WindowFormat()) || !data.get(WindowFormat(), bytes) || bytes.size() < 4)
        return 0;
    // The first four bytes are the window number, as _DoDrag writes them for a bare window.
    const plat::WindowId w = plat::WindowId(GetLE(bytes, 0, 4));
    return plat::isWindow(w) ? w : 0;
}

AWindow* CDragWindow::GetAWindowFromDropObject(const plat::DragData& data) {
    std::vector<uint8_t> bytes;
    if (!data.has(ObjectFormat()) || !data.get(ObjectFormat(), bytes) || bytes.size() < 16)
        return nullptr;
    const auto w = plat::WindowId(GetLE(bytes, 8, 4));
    AWindow* bound = plat::isWindow(w) ? AWindow::FromWindow(w) : nullptr;
    // The address in the data is only compared, never followed. The pointer returned comes from
    // the window's own binding, so an object that has gone or been replaced gives null.
    if (!bound || reinterpret_cast<uintptr_t>(bound) != uintptr_t(GetLE(bytes, 0, 8)))
        return nullptr;
    return bound;
}

}  // namespace iw
