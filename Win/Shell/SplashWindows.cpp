/*
 * Runs two windows built from language-module resources: a modeless splash that ends on a timer or
 * a click, and a modal about box with clickable spots and scrolling credits. The splash keeps its
 * window and picture in runtime-wide state, because its opener returns while the window is still
 * up. The about box keeps its record on the stack of RunAbout and reaches it through a window
 * property. In both, the picture is loaded before the dialog is created, since InitDialog sizes
 * the window to it. The dialog procedures turn an exception into an unhandled event.
 */
#include "Win/Shell/SplashWindows.h"

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/DialogPositions.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/Alerts.h"
#include "Core/Db/AppShell.h"
#include "Win/Framework/DialogStandIns.h"
#include "Core/Resources/ErrorTexts.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Framework/MApp.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/resources.h"
#include "platform/sys.h"
#include "platform/window.h"

namespace iw {

namespace splash_detail {

// Lines of text over the picture are this tall.
constexpr int32_t kLineHeight = 15;
// The lines' distances from the left (splash) and right (about box) edges.
constexpr int32_t kTextMargin = 5;
// The top of the first line above the bottom edge, and the extra gap the
// splash leaves before its fourth line.
constexpr int32_t kSplashFirstLine = 85, kAboutFirstLine = 50, kSplashGap = 5;
constexpr int32_t kSplashLines = 5, kAboutLines = 3;
constexpr char kAboutProp[] = "AboutBoxState";

// Outlives the call that opens the splash. A window of 0 means none is open, but the id can also
// be that of a window already gone, so OpenSplash and GetSplashWindow test it with isWindow. The
// done flag also reads false before the first splash; it becomes true when a splash ends and false
// again when the next one opens.
struct SplashState : RuntimeState {
    plat::WindowId window = 0;
    bool done = false;
    // True while EndSplash runs, so that an event delivered while the window is hidden or
    // destroyed cannot start the ending a second time.
    bool ending = false;
    plat::Bitmap picture;
};

SplashState& TheSplashState() {
    return Runtime::Get().State<SplashState>();
}

// One run of the about box.
struct AboutBox {
    plat::Bitmap picture;
    std::string credits;
    plat::Bitmap surface;      // the credits' 190 x 80 pixels once drawn
    int32_t offset = 0;        // how far the text has moved up
    int32_t textHeight = -1;   // measured on the first step
    // False during the opening delay and after the switch has stopped the credits; the timer
    // handler uses it to tell the delay's tick from a scroll step.
    bool animating = false;
    // Set by the first closing command. Later ones still in the queue are then ignored, so the
    // other windows are enabled again just once.
    bool ended = false;
    // The keys whose press reached the box (virtual keys).
    std::bitset<256> pressed;
};

// The pointer leads to a local variable of RunAbout. InitDialog stores it and Destroy removes it;
// when this gives null, the procedure leaves the event unhandled.
AboutBox* AboutOf(plat::WindowId box) {
    return reinterpret_cast<AboutBox*>(plat::prop(box, kAboutProp));
}

// Checks the window as well as the aide, so callers get either a live frame or 0. At 0 the dialogs
// get no owner and EndSplash activates nothing.
plat::WindowId FrameWindow() {
    MApp* aide = GetCurrentAide();
    const plat::WindowId frame = aide ? aide->GetFrameWindow() : 0;
    return frame && plat::isWindow(frame) ? frame : 0;
}

// Turns a text that cannot be loaded into an empty string: a missing item leaves a blank line over
// the picture, and in LoadCreditsText it ends the credits. Only ExceptionRec is caught; anything
// else goes on to the caller.
std::string ListText(int32_t list, int32_t item) {
    try {
        return LoadListString(list, item);
    } catch (const ExceptionRec&) {
        return {};
    }
}

// Sizes the window so that its client area takes the picture, keeping its
// top-left corner.
void FitToPicture(plat::WindowId window, const plat::Bitmap& picture) {
    if (picture.empty())
        return;
    // Outer minus inner size is what the borders take. With an outer width of 410, a client width
    // of 400 and a picture 500 wide, the window becomes 510 wide and its client area 500.
    const plat::Rect outer = plat::windowRect(window), inner = plat::clientRect(window);
    const int32_t w = picture.width() + outer.width() - inner.width();
    const int32_t h = picture.height() + outer.height() - inner.height();
    plat::setPos(window, 0, {outer.left, outer.top, outer.left + w, outer.top + h},
                 plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

void DrawPicture(plat::DC& dc, plat::WindowId window, const plat::Bitmap& picture) {
    if (picture.empty())
        return;
    dc.setStretchMode(plat::COLORONCOLOR);
    dc.stretchDib(plat::clientRect(window), picture, {0, 0, picture.width(), picture.height()}, plat::SRCCOPY);
}

// Items first .. first + count - 1 of list 2002, one line each; lineTop
// gives a line's top from its index.
template <class LineTop>
void DrawLines(plat::DC& dc, plat::WindowId window, int32_t first, int32_t count, uint32_t align, LineTop lineTop) {
    const plat::Rect client = plat::clientRect(window);
    dc.setFont(GetDialogFont(1));
    dc.setBkMode(plat::TRANSPARENT);
    dc.setTextColor(plat::rgb(0, 0, 0));
    for (int32_t i = 0; i < count; ++i) {
        const std::string text = ListText(kSplashTextList, first + i);
        const int32_t top = lineTop(client, i);
        // The margin is the same on both sides, so one rectangle serves left-aligned and
        // right-aligned lines. DT_NOPREFIX below shows an ampersand as it is instead of
        // underlining the next letter.
        plat::Rect line{kTextMargin, top, client.right - kTextMargin, top + kLineHeight};
        plat::drawText(dc, text, line, align | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
    }
}

// Ends the splash: its timer, its window and its picture go; the frame
// comes to the front when it is there to take the user's input.
void EndSplash(plat::WindowId window) {
    SplashState& st = TheSplashState();
    // The window must be the one on record, so a late event for an earlier splash does nothing.
    if (st.window != window || st.ending)
        return;
    st.ending = true;
    plat::killTimer(window, kSplashTimer);
    // Set before the window is hidden, so that code run by the calls below already sees the splash
    // as done.
    st.done = true;
    plat::show(window, plat::SW_HIDE);
    plat::destroy(window);
    st.window = 0;
    st.picture = {};
    st.ending = false;
    // A frame that is hidden, or disabled as under a modal dialog, is not activated, since it
    // could not take input.
    if (const plat::WindowId frame = FrameWindow(); frame && plat::isVisible(frame) && plat::isEnabled(frame))
        plat::activate(frame);
}

// The credits at the current offset into the surface, then onto the box.
void ShowCredits(plat::WindowId box, AboutBox& about) {
    // No surface exists before the first scroll step, so until then a repaint leaves the picture's
    // own pixels in the credits' place. It also means that textHeight has been set whenever the
    // drawing below runs.
    if (about.surface.empty())
        return;
    if (std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(about.surface)) {
        dc->fillRect({0, 0, kCreditsWidth, kCreditsHeight}, plat::Brush::solid(plat::rgb(255, 255, 255)));
        dc->setFont(GetDialogFont(1));
        dc->setBkMode(plat::TRANSPARENT);
        dc->setTextColor(plat::rgb(0, 0, 0));
        // A positive offset moves the top of the text above the surface. At offset 30 and a height
        // of 200 the rectangle runs from -30 to 170, and the 80 rows of the surface show text rows
        // 30 to 109.
        plat::Rect text{0, -about.offset, kCreditsWidth, -about.offset + about.textHeight};
        plat::drawText(*dc, about.credits, text, plat::DT_WORDBREAK | plat::DT_NOPREFIX);
    }
    // The text is composed off screen and copied in one go, so the white fill does not flash on
    // the box before the text.
    if (std::unique_ptr<plat::DC> dc = plat::DC::window(box))
        dc->stretchDib({kCreditsOrigin.x, kCreditsOrigin.y, kCreditsOrigin.x + kCreditsWidth,
                        kCreditsOrigin.y + kCreditsHeight},
                       about.surface, {0, 0, kCreditsWidth, kCreditsHeight}, plat::SRCCOPY);
}

void ScrollCredits(plat::WindowId box, AboutBox& about) {
    if (about.surface.empty())
        about.surface = plat::Bitmap::create(kCreditsWidth, kCreditsHeight, 32);
    if (about.textHeight < 0) {
        // Set to 0 before measuring, so that a failed device context is not tried again at each
        // step.
        about.textHeight = 0;
        if (std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(about.surface)) {
            // Font, width and wrapping must match those in ShowCredits, or the measured height
            // would not fit the text drawn there.
            dc->setFont(GetDialogFont(1));
            plat::Rect measure{0, 0, kCreditsWidth, 0};
            about.textHeight =
                plat::drawText(*dc, about.credits, measure, plat::DT_WORDBREAK | plat::DT_NOPREFIX | plat::DT_CALCRECT);
        }
    }
    // With a text height of 200 the offset runs 2, 4 and so on to 200, where the last row has just
    // left the top. The next step gives 202, which is past the end, so it becomes -75 and the text
    // enters again with its first 5 pixel rows inside the 80-pixel surface.
    about.offset += kCreditsStepPx;
    if (about.offset > about.textHeight)
        about.offset = kCreditsRestart;
    ShowCredits(box, about);
}

// Flag and timer change together. Switching on sets the opening delay's timer id again with the
// step period. The offset is left alone, so scrolling resumes where it stopped.
void SetAnimation(plat::WindowId box, AboutBox& about, bool on) {
    about.animating = on;
    if (on)
        plat::setTimer(box, kSplashTimer, kCreditsStepMs);
    else
        plat::killTimer(box, kSplashTimer);
}

// A browser that starts is left to show the page; when none can be
// started the user is told, over the box, which stays open either way.
void OpenAddress(plat::WindowId box, int32_t item) {
    const std::string address = ListText(kSplashTextList, item);
    if (plat::openUrl(address))
        return;
    ShowAlertDialog(FillMessageTemplate(ListText(kSplashTextList, kNoBrowserItem), {address}), kWarningAlertStyle,
                    box);
}

// Whether a key event is part of a key press the box saw. The letter that
// chose the box in its menu, and Alt held for the menu, went down in the menu
// and come up (or repeat, held) over the box: the user has not pressed a key
// on the box yet, and closing then would take the box away before it shows.
bool KeyPressedOnBox(AboutBox& about, const plat::Event& e) {
    using plat::Ev;
    // The mask keeps the index within the 256 bits of pressed.
    const uint32_t key = e.code & 0xFF;
    // The high word of lparam carries the repeat flag, which tells a held key from a fresh press.
    const bool repeat = ((uintptr_t(e.lparam) >> 16) & plat::KF_REPEAT) != 0;
    switch (e.kind) {
        case Ev::KeyDown:
        case Ev::SysKeyDown:
            if (repeat && !about.pressed[key])
                return false;
            about.pressed.set(key);
            return true;
        case Ev::KeyUp:
        case Ev::SysKeyUp:
            // Bits are not cleared on release. Alt held since the menu has no bit, so its release
            // gives false; a key pressed on the box set its bit on the way down.
            return about.pressed[key];
        // A character event carries a character, not a virtual key, so it cannot be looked up in
        // pressed; a repeated one counts as soon as some key went down here.
        default:
            // A character: typed by a fresh press, or repeated by a key
            // pressed here.
            return !repeat || about.pressed.any();
    }
}

// Posts the command instead of ending the dialog here, so that clicks and keys leave through the
// same Command case as Escape, which stops the timer and enables the other windows.
void CloseAbout(plat::WindowId box) {
    plat::post(box, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
}

// Owned by the frame, not by the about box. Without the module or its template it does nothing,
// and the caller closes the about box all the same.
void RunHiddenMovie() {
    const plat::Module* module = GetLanguageModule();
    const plat::DlgTemplate* tmpl = module ? module->dialog(plat::ResId(kHiddenMovieDialog)) : nullptr;
    if (tmpl)
        plat::dialogBox(*tmpl, FrameWindow(), HiddenMovieDialogProc, 0);
}

void OpenSplash() {
    SplashState& st = TheSplashState();
    if (st.window && plat::isWindow(st.window))
        return;
    // An aide of another type does not count as embedded, so the splash opens for it.
    if (auto* aide = dynamic_cast<IwAppAide*>(GetCurrentAide()); aide && aide->GetEmbeddingMode() != 0)
        return;
    const plat::Module* module = GetLanguageModule();
    const plat::DlgTemplate* tmpl = module ? module->dialog(plat::ResId(kSplashDialog)) : nullptr;
    if (!tmpl)
        return;
    // Stored in the state before the dialog is created, because InitDialog reads it there; the
    // failure below clears it again.
    st.picture = LoadBitmapWithPalette(module, kSplashPicture, nullptr, nullptr);
    if (st.picture.empty())
        return;
    const plat::WindowId window = plat::createDialog(*tmpl, 0, SplashDialogProc, 0);
    if (!window) {
        st.picture = {};
        return;
    }
    // Recorded only after creation, so a handler that runs during createDialog must go by the
    // event's window.
    st.window = window;
    st.done = false;
    plat::setPos(window, plat::kZTopMost, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
    plat::show(window, plat::SW_SHOW);
    // Painted now: the start-up goes on without returning to a loop.
    plat::update(window);
}

// The record may live on this stack because dialogBox returns only when the box has ended. Unlike
// the splash, the box also runs without its picture; sizing and drawing then do nothing.
void RunAbout() {
    const plat::Module* module = GetLanguageModule();
    const plat::DlgTemplate* tmpl = module ? module->dialog(plat::ResId(kAboutDialog)) : nullptr;
    if (!tmpl)
        return;
    AboutBox about;
    about.picture = LoadBitmapWithPalette(module, kAboutPicture, nullptr, nullptr);
    about.credits = LoadCreditsText();
    plat::dialogBox(*tmpl, FrameWindow(), AboutDialogProc, reinterpret_cast<intptr_t>(&about));
}

}  // namespace splash_detail

// Resets both outputs first, so each return leaves them defined. A bitmap of 8 bits with 256
// colour-table entries gives a count of 256 and a palette in the same order, so its pixel values
// still index it.
plat::Bitmap LoadBitmapWithPalette(const plat::Module* module, uint32_t id, uint32_t* colorCount,
                                   plat::Palette* palette) {
    if (colorCount)
        *colorCount = 0;
    if (palette)
        *palette = plat::Palette();
    if (!module || id == 0)
        return {};
    plat::Bitmap bitmap = module->bitmap(plat::ResId(id));
    if (bitmap.empty() || bitmap.bpp() > 8)
        return bitmap;
    std::vector<plat::PaletteEntry> entries;
    for (const plat::RgbQuad& q : bitmap.colorTable())
        entries.push_back({q.red, q.green, q.blue, 0});
    // Counted before the entries are moved into the palette, since the move may leave the vector
    // empty.
    if (colorCount)
        *colorCount = uint32_t(entries.size());
    if (palette)
        *palette = plat::Palette(std::move(entries));
    return bitmap;
}

// With A and B in items 3 and 4 and item 5 empty, the result is A and B, each with its line break.
// An empty item 3 gives an empty string, and kMaxListItem bounds the loop when no item is empty.
std::string LoadCreditsText() {
    std::string text;
    for (uint32_t item = kCreditsFirstItem; item <= plat::kMaxListItem; ++item) {
        const std::string line = splash_detail::ListText(kCreditsList, int32_t(item));
        if (line.empty())
            break;
        text += line;
        text += "\r\n";
    }
    return text;
}

// Mode 1 returns with the splash still open, whereas any other value blocks until the about box
// has closed.
void ShowSplash(int32_t mode) {
    if (mode == 1)
        splash_detail::OpenSplash();
    else
        splash_detail::RunAbout();
}

void KeepSplashOnTop() {
    if (const plat::WindowId splash = GetSplashWindow()) {
        // Raised without activation, so the window that has the input keeps it.
        plat::setPos(splash, plat::kZTop, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE);
        plat::update(splash);
    }
}

plat::WindowId GetSplashWindow() {
    const plat::WindowId window = splash_detail::TheSplashState().window;
    return window && plat::isWindow(window) ? window : 0;
}

bool IsSplashDone() {
    return splash_detail::TheSplashState().done;
}

intptr_t SplashDialogProc(plat::Event& e) {
    using namespace splash_detail;
    using plat::Ev;
    try {
        switch (e.kind) {
            case Ev::InitDialog: {
                FitToPicture(e.window, TheSplashState().picture);
                // Centred after sizing, since the position depends on the final size.
                CenterWindowOnFrame(e.window);
                plat::setTimer(e.window, kSplashTimer, kSplashMs);
                return 0;
            }
            case Ev::Paint: {
                plat::Rect area;
                bool erase = false;
                if (std::unique_ptr<plat::DC> dc = plat::DC::paint(e.window, area, erase)) {
                    DrawPicture(*dc, e.window, TheSplashState().picture);
                    DrawLines(*dc, e.window, kSplashFirstText, kSplashLines, plat::DT_LEFT,
                              [](const plat::Rect& client, int32_t i) {
                                  // With the client bottom at 300 the tops are 215, 230, 245, 265
                                  // and 280: the gap shifts the fourth and fifth lines, and the
                                  // last one ends 5 pixels above the edge.
                                  const int32_t gap = i >= 3 ? kSplashGap : 0;
                                  return client.bottom - kSplashFirstLine + i * kLineHeight + gap;
                              });
                }
                return 1;
            }
            case Ev::Timer:
                if (e.code != kSplashTimer)
                    return 0;
                EndSplash(e.window);
                return 1;
            case Ev::ButtonDown:
                EndSplash(e.window);
                return 1;
            case Ev::Destroy: {
                SplashState& st = TheSplashState();
                // Also covers a splash destroyed by something other than EndSplash. The state ends
                // up the same, but the frame is not brought forward from here.
                if (st.window == e.window) {
                    st.window = 0;
                    st.done = true;
                    st.picture = {};
                }
                return 0;
            }
            default:
                return 0;
        }
    } catch (...) {
        return 0;
    }
}

intptr_t AboutDialogProc(plat::Event& e) {
    using namespace splash_detail;
    using plat::Ev;
    try {
        // Handled before the record is looked up, because the property that leads to it is set in
        // this branch.
        if (e.kind == Ev::InitDialog) {
            auto* about = reinterpret_cast<AboutBox*>(e.lparam);
            if (!about) {
                plat::endDialog(e.window, plat::IDCANCEL);
                return 1;
            }
            plat::setProp(e.window, kAboutProp, e.lparam);
            FitToPicture(e.window, about->picture);
            CenterWindowOnFrame(e.window);
            plat::setPos(e.window, plat::kZTop, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
            plat::setTimer(e.window, kSplashTimer, kCreditsDelayMs);
            about->animating = false;
            // Paired with the call in the Command case, so a new way of closing the box has to
            // pass through there too.
            ModalDisableWindows(e.window, true);
            return 0;
        }
        AboutBox* about = AboutOf(e.window);
        if (!about)
            return 0;
        switch (e.kind) {
            case Ev::Paint: {
                plat::Rect area;
                bool erase = false;
                if (std::unique_ptr<plat::DC> dc = plat::DC::paint(e.window, area, erase)) {
                    DrawPicture(*dc, e.window, about->picture);
                    DrawLines(*dc, e.window, kAboutFirstText, kAboutLines, plat::DT_RIGHT,
                              [](const plat::Rect& client, int32_t i) {
                                  return client.bottom - kAboutFirstLine + i * kLineHeight;
                              });
                }
                // The credits keep the place they had scrolled to.
                ShowCredits(e.window, *about);
                return 1;
            }
            case Ev::Timer:
                if (e.code != kSplashTimer)
                    return 0;
                // The first tick, ten seconds after opening, only switches the animation on; the
                // credits first move 100 milliseconds later. A click on the switch during the
                // delay starts them early.
                if (about->animating)
                    ScrollCredits(e.window, *about);
                else
                    SetAnimation(e.window, *about, true);
                return 1;
            case Ev::ButtonDown: {
                // Links and the switch need the left button, the hidden spot the right one. A left
                // click at (100, 160) opens the product's address, a right click there closes the
                // box, and a right click at (270, 160) runs the hidden dialog first.
                const plat::Point at = plat::pointOf(e.lparam);
                if (e.code == plat::VK_LBUTTON && kMakerLinkSpot.contains(at)) {
                    OpenAddress(e.window, kMakerAddressItem);
                } else if (e.code == plat::VK_LBUTTON && kProductLinkSpot.contains(at)) {
                    OpenAddress(e.window, kProductAddressItem);
                } else if (e.code == plat::VK_LBUTTON && kAnimationSwitchSpot.contains(at)) {
                    SetAnimation(e.window, *about, !about->animating);
                } else if (e.code == plat::VK_RBUTTON && kHiddenMovieSpot.contains(at)) {
                    RunHiddenMovie();
                    CloseAbout(e.window);
                } else {
                    CloseAbout(e.window);
                }
                return 1;
            }
            case Ev::KeyDown:
            case Ev::KeyUp:
            case Ev::Char:
            case Ev::SysKeyDown:
            case Ev::SysKeyUp:
            case Ev::SysChar:
                if (KeyPressedOnBox(*about, e))
                    CloseAbout(e.window);
                return 1;
            case Ev::Command:
                // Escape and the close box arrive as Cancel.
                if (e.code != plat::IDOK && e.code != plat::IDCANCEL)
                    return 0;
                // Keys and clicks may post several before the run ends.
                if (about->ended)
                    return 1;
                about->ended = true;
                plat::killTimer(e.window, kSplashTimer);
                ModalDisableWindows(e.window, false);
                plat::endDialog(e.window, plat::IDOK);
                return 1;
            case Ev::Destroy:
                // The record goes when RunAbout returns, so the property must not keep pointing to
                // it.
                plat::removeProp(e.window, kAboutProp);
                return 0;
            default:
                return 0;
        }
    } catch (...) {
        return 0;
    }
}

intptr_t HiddenMovieDialogProc(plat::Event& e) {
    using plat::Ev;
    try {
        switch (e.kind) {
            case Ev::InitDialog: {
                CenterWindowOnFrame(e.window);
                plat::setPos(e.window, plat::kZTop, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
                ModalDisableWindows(e.window, true);
                // The movie (resource "SPLA" 17000) plays only through a
                // movie player, which this platform does not have: as when
                // the resource is missing, the dialog closes at once.
                plat::post(e.window, Ev::Close, 0, 0, 0);
                return 1;
            }
            case Ev::Command:
                if (e.code != plat::IDOK && e.code != plat::IDCANCEL)
                    return 0;
                // This dialog has no record, so a window property serves as its ended flag and
                // keeps a second command from enabling the windows twice.
                if (plat::prop(e.window, "HiddenMovieEnded"))
                    return 1;
                plat::setProp(e.window, "HiddenMovieEnded", 1);
                ModalDisableWindows(e.window, false);
                plat::endDialog(e.window, plat::IDOK);
                return 1;
            // The posted Close arrives here and is left unhandled; the procedure itself ends the
            // dialog only on the OK or Cancel command.
            default:
                return 0;
        }
    } catch (...) {
        return 0;
    }
}

void TimerToWindow(plat::WindowId window, uint32_t message, uintptr_t timerId, uint32_t time) {
    (void)message;
    (void)time;
    // The id goes out twice: cut to 32 bits as the event's code, which the procedures above
    // compare with kSplashTimer, and whole as the next argument.
    if (window && plat::isWindow(window))
        plat::send(window, plat::Ev::Timer, uint32_t(timerId), timerId, 0);
}

}  // namespace iw
