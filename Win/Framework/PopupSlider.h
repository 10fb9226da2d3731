#pragma once
// The popup slider: turns an editable combo box holding a whole number into
// a field whose drop-down arrow opens a narrow vertical slider ("PopupSlider")
// beside it. Dragging the thumb changes the number live; releasing it tells
// the dialog (CBN_KILLFOCUS from the combo box) and closes the slider when the
// number changed, so that press, drag and release work in one gesture, while
// a click without moving leaves it open for a click on the track.
//
// Typed numbers are brought into [lower, upper]: beyond a bound they wrap
// (the remainder of the division by that bound) or are clamped. A bound of 0
// cannot be wrapped by and clamps.

#include <cstdint>
#include <string_view>

#include "platform/base.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

inline constexpr char kPopupSliderClass[] = "PopupSlider";
inline constexpr char kPopupSliderProp[] = "_X_POPUPSLIDER_X_";

// The slider window's class, counted like the other control classes
// (CustomControl.h): the start-up registration holds one count, each
// attached slider another. True when the class is registered.
bool RegisterPopupSliderClass();
void UnregisterPopupSliderClass();
// The slider class's use count.
int32_t PopupSliderClassUseCount();

class PopupSlider {
public:
    // The slider window's size.
    static constexpr int32_t kWidth = 16, kHeight = 120;

    PopupSlider() = default;
    virtual ~PopupSlider();
    PopupSlider(const PopupSlider&) = delete;
    PopupSlider& operator=(const PopupSlider&) = delete;

    // Binds to the combo box (class "ComboBox" only: false otherwise). The
    // value starts as initial when it lies strictly between the bounds,
    // else as lower; it is written into the edit field.
    bool Attach(plat::WindowId combo, int32_t sliderMin, int32_t sliderMax, int32_t initial, int32_t lower,
                int32_t upper, bool wrap);
    // Writes the number ("%d") into the edit field and keeps it.
    void SetValue(int32_t value);
    // The value brought into the bounds (each change written back).
    int32_t GetValue();

    plat::WindowId GetCombo() const { return combo_; }
    plat::WindowId GetEdit() const { return edit_; }
    plat::WindowId GetSliderWindow() const { return slider_; }
    plat::Rect GetArrowArea() const { return arrow_; }
    bool IsDragging() const { return dragging_; }
    int32_t RawValue() const { return value_; }

    // The slider's geometry in its client area.
    plat::Rect TrackRect() const;
    plat::Point ThumbCentre(int32_t value) const;
    plat::Rect ThumbRect(int32_t value) const;
    int32_t ValueAtY(int32_t y) const;

    // Opens the slider for a click at the screen point.
    void Open(plat::Point screen);
    void Close();

    intptr_t ComboProc(plat::Event& e);
    intptr_t SliderProc(plat::Event& e);

private:
    void SetFromY(int32_t y);
    void NotifyDialog();

    plat::WndProc previous_;
    plat::WindowId edit_ = 0;
    plat::WindowId combo_ = 0;
    plat::Rect arrow_;
    int32_t sliderMin_ = 0, sliderMax_ = 0;
    int32_t value_ = 0;
    int32_t lower_ = 0, upper_ = 0;
    bool wrap_ = false;
    plat::WindowId slider_ = 0;
    int32_t openingValue_ = 0;
    bool dragging_ = false;
    plat::Rect deadZone_;
    bool registered_ = false;
};

// The number at the start of a text ("42abc" gives 42, leading blanks
// skipped); false for a text that does not start with one or whose number
// does not fit in 32 bits.
bool ReadLeadingInt(std::string_view text, int32_t* out);

}  // namespace iw
