#pragma once
// The program's own controls: each is a window class whose procedure makes
// a control object when its window is made (NcCreate) and binds it to the
// window through the property "CustomControlObject"; the object goes at
// NcDestroy. Dialog and panel templates name the classes, so the names are
// an external interface ("COLORWEELL" as it stands).
//
// Classes are registered with use counts: the first registration registers
// the class, the last unregistration removes it; a failed registration
// leaves the count at 0 so that a later call tries again. The application
// registers the module's classes at start-up and removes them at exit
// (RegisterModuleClasses, below); "ListButton", "PopupButton" and
// "PopupListWindow" are registered by the controls that contain them, for
// as long as any of those exists.
//
// Controls tell their owner through Command events whose high word is a
// private notification code, and take private messages from 0x8000 on
// (plat: Ev::User with the number as the code).

#include <cstdint>
#include <string_view>

#include "platform/base.h"
#include "platform/event.h"
#include "platform/gfx.h"

namespace plat {
struct CreateSpec;
}  // namespace plat

namespace plat {
struct WindowClass;
}  // namespace plat

namespace iw {

class Object;

inline constexpr char kColorPitClass[] = "COLORPIT";
inline constexpr char kColorWellClass[] = "COLORWEELL";
inline constexpr char kListButtonClass[] = "ListButton";
inline constexpr char kFontComboClass[] = "FontCombo";
inline constexpr char kMenuButtonClass[] = "MenuButton";
inline constexpr char kPopupButtonClass[] = "PopupButton";
inline constexpr char kPopupListClass[] = "PopupListWindow";

inline constexpr char kCustomControlProp[] = "CustomControlObject";
inline constexpr char kColorPitProp[] = "ColorPitObject";

// Notification codes (high word of a Command's wparam).
inline constexpr uint16_t kNotifyColorChanged = 0x801B;  // lparam: the new colour
inline constexpr uint16_t kNotifyPitClicked = 0x801F;    // lparam: the click, x low, y high
inline constexpr uint16_t kNotifyListDropping = 0x8023;  // lparam: the list button
inline constexpr uint16_t kNotifyListChosen = 1;         // lparam: the list button
inline constexpr uint16_t kNotifyFontChosen = 9;         // lparam: the inner combo box
inline constexpr uint16_t kNotifyMenuClosed = 0x8114;    // lparam: the menu button
inline constexpr uint16_t kNotifyMenuChosen = 0x8115;    // lparam: the popup button

// Private messages.
inline constexpr uint32_t kMsgPanelHelp = 0x8001;
inline constexpr uint32_t kMsgColorDrop = 0x8002;  // lparam: DropRecord*
inline constexpr uint32_t kMsgStyleDrop = 0x8018;  // lparam: DropRecord*
inline constexpr uint32_t kMsgSetColorSilently = 0x801C;
inline constexpr uint32_t kMsgGetColor = 0x801D;
inline constexpr uint32_t kMsgSetColor = 0x801E;
inline constexpr uint32_t kMsgGetPopupButton = 0x8020;
inline constexpr uint32_t kMsgFindItemData = 0x8021;
inline constexpr uint32_t kMsgGetListBox = 0x8022;
inline constexpr uint32_t kMsgIsListShown = 0x8024;
inline constexpr uint32_t kMsgRefresh = 0x8100;  // the popup button: wparam a const plat::Bitmap* (or 0)

// Child ids inside the controls.
inline constexpr uint32_t kWellPitId = 156;
inline constexpr uint32_t kWellListButtonId = 157;
inline constexpr uint32_t kPopupButtonId = 124;
inline constexpr uint32_t kFontComboBoxId = 15003;

// The drop record of the drop messages: the cursor on the screen at the
// release and the dragged object; valid only during the call.
struct DropRecord {
    int32_t x = 0;
    int32_t y = 0;
    Object* object = nullptr;
};

// The base of the program's controls (a plain class, not an Object).
class CustomControl {
public:
    // Stores the window and the owner, reads the control id from the window
    // and attaches the object to it.
    CustomControl(plat::WindowId window, plat::WindowId owner);
    CustomControl(const CustomControl&) = delete;
    CustomControl& operator=(const CustomControl&) = delete;

    virtual intptr_t SendToParent(plat::Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam);
    // Stores the object under GetPropName() of the window.
    virtual void Attach(plat::WindowId window);
    // Destroys and frees the object (the procedure calls it at NcDestroy).
    virtual void Delete();
    // Removes the property when the window still exists.
    virtual ~CustomControl();
    virtual plat::WindowId GetHWND() const { return window_; }
    // The window's current id (not the one stored at construction).
    virtual int32_t GetID() const;
    virtual const char* GetPropName() const { return kCustomControlProp; }
    // The previous owner.
    plat::WindowId SetOwner(plat::WindowId owner);
    plat::WindowId GetOwner() const { return owner_; }
    int32_t GetStoredID() const { return id_; }

    // The control bound to a window, or null.
    static CustomControl* FromWindow(plat::WindowId window);

protected:
    // A Command to the parent: the control's id in the low word, the code in
    // the high word.
    void Notify(uint16_t code, intptr_t lparam);

private:
    plat::WindowId window_ = 0;
    plat::WindowId owner_ = 0;
    int32_t id_ = 0;
};

// A control of this program's classes: what it does not take goes to the
// default handling of its class.
class ProgramControl : public CustomControl {
public:
    using CustomControl::CustomControl;
    // True with *result set when the control took the event.
    virtual bool Handle(plat::Event&, intptr_t*) { return false; }
};

// The popup button ("PopupButton"): a superclass of the system push button
// whose face the program draws: the window text at the left, a bitmap (the
// drop-down arrow, bitmap 3200 of the program's resources) at the right, and
// between them a content area its parent draws on DrawItem (ODT_BUTTON,
// ODA_DRAWENTIRE, ODS_FOCUS, the working rectangle; clipped to leave the
// arrow out). Held down for 250 ms it clicks itself once, so that its parent
// can open a list or menu while the mouse is still down. 0x8020 answers the
// button's window; 0x8100 gives it another bitmap.
class PopupButton : public ProgramControl {
public:
    static constexpr uint32_t kHoldTimer = 120;
    static constexpr uint32_t kHoldMs = 250;
    static constexpr uint32_t kArrowBitmap = 3200;
    // The style bit that chooses the alternate (small) dialog font.
    static constexpr uint32_t kAlternateFontStyle = 0x100;

    PopupButton(plat::WindowId window, plat::WindowId owner);
    bool Handle(plat::Event& e, intptr_t* result) override;

    // The window's text copied into out: at most size - 1 characters and a
    // terminating 0 (nothing when size is 0); answers the characters copied.
    size_t GetText(char* out, size_t size) const;
    // Replaces the right-hand bitmap (the old one is released) and repaints.
    void SetBitmap(const plat::Bitmap& bitmap);
    const plat::Bitmap& GetBitmap() const { return bitmap_; }
    // The pushed state last given (BM_SETSTATE or the button's own press):
    // 1 starts the hold timer, anything else stops it.
    void SetState(bool pushed);
    bool IsPressed() const { return pressed_; }
    bool UsesAlternateFont() const { return alternateFont_; }

    // The rectangle the content and the arrow share: the client area with
    // its left edge 4 in and its bottom 3 up.
    static plat::Rect WorkingRect(const plat::Rect& client);
    // Where the bitmap goes in a working rectangle: a bitmap wider or taller
    // than h (the rectangle's height + 1) fills the h x h square at the right
    // edge; a smaller one keeps its size 5 pixels from the right edge,
    // centred vertically.
    static plat::Rect BitmapPlace(const plat::Rect& working, plat::Size bitmap);
    // The part of the working rectangle the parent draws in (the arrow's
    // square left out).
    static plat::Rect ContentClip(const plat::Rect& working);

private:
    void Paint();
    intptr_t Base(plat::Event& e);

    plat::Bitmap bitmap_;
    bool pressed_ = false;
    bool alternateFont_ = false;
};

// The popup button bound to a window of its class, or null.
PopupButton* PopupButtonOf(plat::WindowId window);

// Increments the count; registers the class when it was 0. A failed
// registration sets the count back to 0. True when the class is registered.
bool RegisterControlClass(const plat::WindowClass& description, int32_t& useCount);
// Decrements the count; unregisters the class when it was 1.
void UnregisterControlClass(std::string_view name, int32_t& useCount);

// The colour pit and the colour well are the panels' controls (ColorPit.h):
// the panels install how to make their objects (InstallColorControls) before
// the control classes are registered. A window of either class made without
// them gets no control object and behaves as a plain window.
using ControlMaker = void (*)(plat::WindowId window, const plat::CreateSpec& spec);
struct ColorControlMakers {
    ControlMaker colorPit = nullptr;
    ControlMaker colorWell = nullptr;
};
void SetColorControlMakers(const ColorControlMakers& makers);

// The counted registrations of each control class. The colour pit's failure
// shows "Erroring Color Pit Class" captioned "REGISTER ERROR" (owned by the
// active window) and leaves the count at 0.
bool RegisterColorPitClass();
void UnregisterColorPitClass();
bool RegisterColorWellClass();
void UnregisterColorWellClass();
bool RegisterListButtonClass();
void UnregisterListButtonClass();
bool RegisterFontComboClass();
void UnregisterFontComboClass();
bool RegisterMenuButtonClass();
void UnregisterMenuButtonClass();
bool RegisterPopupButtonClass();
void UnregisterPopupButtonClass();
bool RegisterPopupListClass();
void UnregisterPopupListClass();
// The use count of one of the classes above (0 for other names).
int32_t ControlClassUseCount(std::string_view name);

// The module's control classes, registered once at start-up in this order:
// "COLORWEELL", "COLORPIT", "MenuButton", "FontCombo", the envelope combo
// (through its installed registration), "PopupSlider", the five popup
// colour-well classes and "WindowCombo"; unregistered in the same order at
// exit. A registration that fails leaves its count at 0 and the others go on.
void RegisterModuleClasses();
void UnregisterModuleClasses();
inline void RegisterStartUpControlClasses() { RegisterModuleClasses(); }
inline void UnregisterStartUpControlClasses() { UnregisterModuleClasses(); }

// A counted class of this program made by a higher layer: each window gets
// the ProgramControl `make` builds at NcCreate (bound to it, deleted at
// NcDestroy), whatever the control leaves goes to the default handling,
// and an exception of the control answers 0. The cursor is the arrow.
using ProgramControlMaker = void (*)(plat::WindowId window, const plat::CreateSpec& spec);
bool RegisterProgramControlClass(std::string_view name, uint32_t style, int background, ProgramControlMaker make);
void UnregisterProgramControlClass(std::string_view name);

// The envelope combo's class lives with the toolbar that shows it; its owner
// installs how to register and unregister it. Without one the start-up
// registration passes over it.
struct EnvelopeComboClassHooks {
    bool (*registerClass)() = nullptr;
    void (*unregisterClass)() = nullptr;
};
void SetEnvelopeComboClassHooks(const EnvelopeComboClassHooks& hooks);

}  // namespace iw
