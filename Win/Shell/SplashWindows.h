#pragma once
// The start-up splash and the about box. Both show a picture of the
// language module (kSplashPicture, kAboutPicture) with texts of string list
// 2002 over it; the about box adds links to the maker's web site and the
// product's page, and credits (items 3 onwards of list 15152) that start to
// scroll after ten seconds.
//
// Windows live on the main thread here, so the splash is a topmost modeless
// window of the main thread, painted at once when it opens; whatever loop
// runs (the start-up's, the main loop, a modal dialog's) delivers its timer
// and clicks, and it ends itself after three seconds or at a click. The
// start-up neither waits for it nor ends it.

#include <cstdint>

#include "platform/base.h"
#include "platform/event.h"
#include "platform/gfx.h"

namespace plat {
class Module;
}

namespace iw {

// Resources of the language module.
// The two pictures share their artwork; only the about box's shows the
// links and the credits' switch, which only it acts on.
inline constexpr uint32_t kAboutPicture = 2002, kSplashPicture = 2003;
inline constexpr uint32_t kAboutDialog = 102, kSplashDialog = 103, kHiddenMovieDialog = 105;
inline constexpr int32_t kSplashTextList = 2002;
inline constexpr int32_t kAboutFirstText = 10, kSplashFirstText = 13;
inline constexpr int32_t kMakerAddressItem = 18, kProductAddressItem = 19;
// The alert's text when no browser could be started for a link ("%s": the
// address).
inline constexpr int32_t kNoBrowserItem = 20;
inline constexpr int32_t kCreditsList = 15152, kCreditsFirstItem = 3;
inline constexpr uint32_t kHiddenMovieControl = 101;

// The timer of both windows and its periods in milliseconds.
inline constexpr uint32_t kSplashTimer = 1003;
inline constexpr uint32_t kSplashMs = 3000, kCreditsDelayMs = 10000, kCreditsStepMs = 100;

// The credits' surface (pixels) and where the about box shows it; each step
// moves the text up by kCreditsStepPx and, past its end, it enters again
// kCreditsRestart pixels below the top.
inline constexpr int32_t kCreditsWidth = 190, kCreditsHeight = 80;
inline constexpr plat::Point kCreditsOrigin{10, 195};
inline constexpr int16_t kCreditsStepPx = 2, kCreditsRestart = -75;

// Spots of the about box's picture (client pixels, right and bottom out).
inline constexpr plat::Rect kMakerLinkSpot{443, 151, 493, 176};
inline constexpr plat::Rect kProductLinkSpot{73, 153, 235, 170};
inline constexpr plat::Rect kAnimationSwitchSpot{481, 41, 499, 65};
inline constexpr plat::Rect kHiddenMovieSpot{268, 157, 275, 164};

// Mode 1: opens the splash, unless the program runs embedded (the current
// aide's embedding mode) or a splash is open; nothing happens without the
// language module's template or picture. Any other mode runs the about box
// modally over the frame window (nothing without its template).
void ShowSplash(int32_t mode);

// Raises an open splash above the windows the start-up has shown since it
// opened (the frame, the start-up panels): without a window manager the
// platform keeps no window above the others.
void KeepSplashOnTop();

// The open splash (0 when none) and whether the splash opened last has
// ended.
plat::WindowId GetSplashWindow();
bool IsSplashDone();

// The procedures of the splash (103), the about box (102) and the hidden
// movie (105).
intptr_t SplashDialogProc(plat::Event& e);
intptr_t AboutDialogProc(plat::Event& e);
intptr_t HiddenMovieDialogProc(plat::Event& e);

// The module's bitmap, 32 bits per pixel as the module reads pictures;
// empty when the module, the bitmap or its file is missing or the id is 0.
// A bitmap of 8 bits or fewer per pixel also gives its colour table as a
// palette (palette, colorCount may be null); a true-colour one an empty
// palette and 0 colours.
plat::Bitmap LoadBitmapWithPalette(const plat::Module* module, uint32_t id, uint32_t* colorCount,
                                   plat::Palette* palette);

// A timer callback that sends the timer id to the window as its timer event
// (the wait window of the error reports uses it); the message and the time
// are the timer's own and not passed on. Nothing for a dead window.
void TimerToWindow(plat::WindowId window, uint32_t message, uintptr_t timerId, uint32_t time);

// The credits: items kCreditsFirstItem onwards of the list up to the first
// empty one, each followed by a line break.
std::string LoadCreditsText();

}  // namespace iw
