/*
 * Gives a combo box a vertical slider that pops up from its arrow and edits the same number as its
 * text field. Attach hooks the combo's window procedure; a press on the arrow then reaches
 * ComboProc, which calls Open to create the slider window and give it the mouse capture. From
 * there SliderProc turns mouse positions into values through SetFromY, and SetValue keeps the text
 * and value_ together. Both windows find their object through a window property, so the hook and
 * the slider window must be gone before the object is.
 */
#include "Win/Framework/PopupSlider.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "Win/Framework/CustomControl.h"

#include <vector>
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"

namespace iw {

namespace popupslider_detail {

// One count for the whole process, handed by reference to both RegisterControlClass and
// UnregisterControlClass; the two must work on the same variable.
int32_t& SliderClassCount() {
    static int32_t count = 0;
    return count;
}

PopupSlider* SliderOf(plat::WindowId w) { return reinterpret_cast<PopupSlider*>(plat::prop(w, kPopupSliderProp)); }

plat::Rect Inflate(plat::Rect r, int32_t d) { return {r.left - d, r.top - d, r.right + d, r.bottom + d}; }

// What a bound does to a value beyond it: the remainder of the division by
// the bound (truncated toward zero) when wrapping, else the bound. A bound of
// 0 has no remainder: it clamps.
int32_t Bring(int32_t value, int32_t bound, bool wrap) {
    // With a bound of 360, the value 370 wraps to 10, or becomes 360 without wrapping.
    if (wrap && bound != 0)
        return value % bound;
    return bound;
}

bool RegisterSliderClass() {
    plat::WindowClass wc;
    wc.name = kPopupSliderClass;
    wc.style = plat::CS_GLOBALCLASS | plat::CS_HREDRAW | plat::CS_VREDRAW;
    wc.background = plat::COLOR_BTNFACE + 1;
    wc.cursor = plat::IDC_ARROW;
    wc.proc = [](plat::Event& e) -> intptr_t {
        // The object arrives as the creation parameter and is stored before the lookup below, so
        // SliderProc already sees this event. Anything sent earlier finds no property and gets
        // default handling.
        if (e.kind == plat::Ev::Create) {
            const auto* spec = reinterpret_cast<const plat::CreateSpec*>(e.lparam);
            if (spec && spec->param)
                plat::setProp(e.window, kPopupSliderProp, reinterpret_cast<intptr_t>(spec->param));
        }
        if (PopupSlider* s = SliderOf(e.window))
            return s->SliderProc(e);
        return plat::defaultProc(e);
    };
    return RegisterControlClass(wc, SliderClassCount());
}

}  // namespace popupslider_detail

namespace ps = popupslider_detail;

bool RegisterPopupSliderClass() {
    return ps::RegisterSliderClass();
}

void UnregisterPopupSliderClass() {
    UnregisterControlClass(kPopupSliderClass, ps::SliderClassCount());
}

int32_t PopupSliderClassUseCount() {
    return ps::SliderClassCount();
}

bool ReadLeadingInt(std::string_view text, int32_t* out) {
    // strtoll needs a terminated string, which a string_view does not promise, hence the copy,
    // limited to 255 characters.
    std::string s(text.substr(0, std::min<size_t>(text.size(), 255)));
    const char* begin = s.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would reject a good
    // number. Trailing text is accepted: "12 pt" reads as 12, while "pt" fails and leaves the
    // output untouched.
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// The slider goes first because its window still points here. The combo's hook captures this
// object, so the former procedure must be back before the memory is released.
PopupSlider::~PopupSlider() {
    Close();
    if (combo_ && plat::isWindow(combo_)) {
        if (previous_)
            plat::setProc(combo_, previous_);
        plat::removeProp(combo_, kPopupSliderProp);
    }
    if (registered_)
        UnregisterControlClass(kPopupSliderClass, ps::SliderClassCount());
}

bool PopupSlider::Attach(plat::WindowId combo, int32_t sliderMin, int32_t sliderMax, int32_t initial, int32_t lower,
                         int32_t upper, bool wrap) {
    if (!combo || !plat::isWindow(combo) || plat::className(combo) != "ComboBox")
        return false;
    sliderMin_ = sliderMin;
    sliderMax_ = sliderMax;
    lower_ = lower;
    upper_ = upper;
    wrap_ = wrap;
    value_ = initial > lower && initial < upper ? initial : lower;
    // An object takes at most one registration, however often it is attached; the destructor gives
    // back that one.
    if (!registered_)
        registered_ = ps::RegisterSliderClass();
    combo_ = combo;
    plat::setProp(combo, kPopupSliderProp, reinterpret_cast<intptr_t>(this));
    previous_ = plat::setProc(combo, [this](plat::Event& e) { return ComboProc(e); });
    // The first child is taken as the edit field, and the arrow is what lies to its right. Without
    // a child the whole client area counts as arrow.
    const std::vector<plat::WindowId> kids = plat::children(combo);
    edit_ = kids.empty() ? 0 : kids.front();
    arrow_ = plat::clientRect(combo);
    if (edit_)
        arrow_.left = plat::clientRect(edit_).right;
    SetValue(value_);
    return true;
}

void PopupSlider::SetValue(int32_t value) {
    // Changing the text can bring an EN_UPDATE back through ComboProc, which also writes value_;
    // the assignment below comes last and settles it. The bounds are not checked here.
    if (edit_ && plat::isWindow(edit_))
        plat::setText(edit_, std::to_string(value));
    value_ = value;
}

// The bounds are applied on reading, not while typing, so a half-typed number may be out of range
// for a moment. A corrected value is also written back to the text.
int32_t PopupSlider::GetValue() {
    if (value_ > upper_)
        SetValue(ps::Bring(value_, upper_, wrap_));
    if (value_ < lower_)
        SetValue(ps::Bring(value_, lower_, wrap_));
    return value_;
}

plat::Rect PopupSlider::TrackRect() const {
    return {6, 4, kWidth - 6, kHeight - 4};
}

plat::Point PopupSlider::ThumbCentre(int32_t value) const {
    const plat::Rect t = TrackRect();
    // The value may lie outside the slider's own range, which is separate from lower_ and upper_;
    // the thumb then rests at an end. The minimum is at the bottom: in a range of 0 to 100, 25
    // sits a quarter of the way up.
    value = std::max(std::min(value, sliderMax_), sliderMin_);
    const int64_t span = int64_t(sliderMax_) - sliderMin_;
    const int32_t y = span == 0 ? t.bottom
                                : int32_t(t.bottom - (int64_t(t.bottom) - t.top) * (int64_t(value) - sliderMin_) / span);
    return {(t.left + t.right) / 2, y};
}

plat::Rect PopupSlider::ThumbRect(int32_t value) const {
    const plat::Point c = ThumbCentre(value);
    return {c.x - 4, c.y - 3, c.x + 4, c.y + 3};
}

// The reverse of ThumbCentre. While the mouse is captured y can lie above or below the track, and
// the clamp turns that into the maximum or minimum.
int32_t PopupSlider::ValueAtY(int32_t y) const {
    const plat::Rect t = TrackRect();
    const int64_t v = sliderMin_ + (int64_t(t.bottom) - y) * (int64_t(sliderMax_) - sliderMin_) / (t.bottom - t.top);
    return int32_t(std::clamp<int64_t>(v, sliderMin_, sliderMax_));
}

void PopupSlider::Open(plat::Point p) {
    // A 7 by 7 pixel square in screen coordinates around the click, which MouseMove tests so that
    // a slight tremble does not start a drag.
    deadZone_ = {p.x - 3, p.y - 3, p.x + 4, p.y + 4};
    openingValue_ = value_;
    dragging_ = false;
    const plat::Rect combo = plat::windowRect(combo_);
    plat::CreateSpec spec;
    spec.cls = kPopupSliderClass;
    spec.style = plat::WS_POPUP;
    spec.exStyle = plat::WS_EX_TOPMOST;
    spec.parent = combo_;
    spec.rect = {combo.right - kWidth, combo.bottom - kHeight, combo.right, combo.bottom};
    spec.param = this;
    slider_ = plat::create(spec);
    if (!slider_)
        return;
    // The thumb's centre under the click.
    const plat::Point c = ThumbCentre(value_);
    // A click at (300, 200) with the thumb's centre at (10, 50) puts the window at (290, 150). The
    // rectangle given at creation is only provisional.
    const int32_t left = p.x - c.x, top = p.y - c.y;
    plat::move(slider_, {left, top, left + kWidth, top + kHeight}, false);
    plat::show(slider_, plat::SW_SHOWNOACTIVATE);
    // The button went down over the combo; capture sends the following moves and the release to
    // the slider, so one press can open and drag.
    plat::setCapture(slider_);
}

void PopupSlider::Close() {
    // Cleared before destroying, because destruction sends CaptureChanged and Destroy back to
    // SliderProc. Their tests against slider_ then fail and Close is not entered a second time.
    const plat::WindowId w = std::exchange(slider_, plat::WindowId(0));
    dragging_ = false;
    if (w && plat::isWindow(w))
        plat::destroy(w);
}

void PopupSlider::NotifyDialog() {
    const uint32_t id = uint32_t(plat::windowLong(combo_, plat::GWL_ID)) & 0xFFFF;
    // The parent gets the message a combo sends on losing focus, so it can treat the slider's
    // value like a finished entry.
    if (const plat::WindowId parent = plat::parent(combo_))
        plat::send(parent, plat::Ev::Command, id, plat::makeWparam(id, plat::CBN_KILLFOCUS), intptr_t(combo_));
}

void PopupSlider::SetFromY(int32_t y) {
    // Taken before the value changes, since the old thumb position must be repainted as well as
    // the new one.
    const plat::Rect before = ps::Inflate(ThumbRect(value_), 3);
    SetValue(ValueAtY(y));
    const plat::Rect after = ps::Inflate(ThumbRect(value_), 3);
    if (slider_) {
        plat::invalidate(slider_, &before, true);
        plat::invalidate(slider_, &after, true);
    }
    // Silent during a drag; the release clears dragging_ first and so sends a single notification.
    if (!dragging_)
        NotifyDialog();
}

intptr_t PopupSlider::ComboProc(plat::Event& e) {
    auto pass = [&]() -> intptr_t { return previous_ ? previous_(e) : plat::defaultProc(e); };
    switch (e.kind) {
    case plat::Ev::ButtonDown:
        if (e.code == plat::VK_LBUTTON && arrow_.contains(plat::pointOf(e.lparam))) {
            Open(plat::toScreen(combo_, plat::pointOf(e.lparam)));
            return 0;
        }
        return pass();
    case plat::Ev::ButtonDblClk:
        // Swallowed, so a quick second click does not reach the combo's own handling.
        return 0;
    case plat::Ev::Command:
        if (plat::hiWord(e.wparam) == plat::EN_UPDATE && edit_ && plat::WindowId(e.lparam) == edit_) {
            int32_t v = 0;
            // Follows the typing without rewriting the text; unreadable text keeps the last
            // number.
            if (ReadLeadingInt(plat::text(edit_), &v))
                value_ = v;
        }
        return pass();
    case plat::Ev::Destroy: {
        Close();
        // The local copy still handles this event after previous_ is emptied, which keeps the
        // destructor from restoring it again.
        plat::WndProc previous = std::move(previous_);
        previous_ = {};
        if (previous)
            plat::setProc(combo_, previous);
        plat::removeProp(combo_, kPopupSliderProp);
        return previous ? previous(e) : plat::defaultProc(e);
    }
    default:
        return pass();
    }
}

intptr_t PopupSlider::SliderProc(plat::Event& e) {
    const plat::WindowId w = e.window;
    switch (e.kind) {
    case plat::Ev::Paint: {
        plat::Rect paintRect;
        bool erase = false;
        std::unique_ptr<plat::DC> dc = plat::DC::paint(w, paintRect, erase);
        if (!dc)
            return 0;
        const plat::Rect client = plat::clientRect(w);
        dc->fillRect(client, plat::sysColorBrush(plat::COLOR_BTNFACE));
        plat::drawEdge(*dc, client, plat::EDGE_RAISED, plat::BF_RECT);
        plat::drawEdge(*dc, TrackRect(), plat::EDGE_SUNKEN, plat::BF_RECT);
        const plat::Rect thumb = ThumbRect(value_);
        dc->fillRect(thumb, plat::sysColorBrush(plat::COLOR_BTNFACE));
        plat::drawEdge(*dc, thumb, plat::EDGE_RAISED, plat::BF_RECT);
        return 0;
    }
    case plat::Ev::EraseBkgnd:
        // Paint fills the whole client area, so erasing first would only add flicker.
        return 1;
    case plat::Ev::ButtonDown: {
        const plat::Point p = plat::pointOf(e.lparam);
        if (!plat::clientRect(w).contains(p)) {
            // Capture also delivers presses outside the slider. Giving it up leads to
            // CaptureChanged, which closes the window.
            plat::releaseCapture();
            return 0;
        }
        dragging_ = true;
        // A press within 6 pixels of the thumb grabs it without a jump; elsewhere the thumb moves
        // to the pointer at once.
        if (!ps::Inflate(ThumbRect(value_), 6).contains(p))
            SetFromY(p.y);
        return 0;
    }
    case plat::Ev::MouseMove: {
        const plat::Point p = plat::pointOf(e.lparam);
        if (!dragging_) {
            if (!(e.wparam & plat::MK_LBUTTON) || deadZone_.contains(plat::toScreen(w, p)))
                return 0;
            dragging_ = true;
        }
        SetFromY(p.y);
        return 0;
    }
    case plat::Ev::ButtonUp:
        // The release of a plain opening click finds no drag and leaves the slider open for a
        // second press. After a drag it closes only if the value differs from the one at opening.
        if (dragging_) {
            dragging_ = false;
            SetFromY(plat::pointOf(e.lparam).y);
            if (value_ != openingValue_)
                Close();
        }
        return 0;
    case plat::Ev::KeyDown:
        if (e.wparam == plat::VK_RETURN || e.wparam == plat::VK_ESCAPE) {
            Close();
            return 0;
        }
        return plat::defaultProc(e);
    case plat::Ev::CaptureChanged:
        // Another window took the mouse: the slider goes.
        if (slider_ == w)
            Close();
        return 0;
    case plat::Ev::Destroy:
        if (plat::capture() == w)
            plat::releaseCapture();
        // Holds only when the window is destroyed by something other than Close; clearing it keeps
        // a dead window from being used later.
        if (slider_ == w)
            slider_ = 0;
        return 0;
    default:
        return plat::defaultProc(e);
    }
}

}  // namespace iw
