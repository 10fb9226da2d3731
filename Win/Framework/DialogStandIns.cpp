/*
 * Backs the dialogs with a few process-wide values, remembered settings, a modal text box and
 * window placement. The menu checks and the viewer path live in function-local statics that last
 * for the run and are not written to the settings store. The read and write pairs pass their key
 * straight to the store and hand back its answer. Placement accepts a wanted corner when the whole
 * window fits on the screen there, and otherwise centres the window over the frame.
 */
#include "Win/Framework/DialogStandIns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Core/Object/NumberText.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/UISettings.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/window.h"

namespace iw {

namespace dialogstandins_detail {

// Built at the first call, so it can be used whatever the order in which other static objects are
// set up.
std::map<int32_t, bool>& TheMenuPathChecks() {
    static std::map<int32_t, bool> checks;
    return checks;
}

// GetViewerFilePath hands out a reference to this one string, so a caller holding it sees the text
// change at the next SetViewerFilePath.
std::string& TheViewerFilePath() {
    static std::string path;
    return path;
}

// The alert: a box with the text and an OK button, over the owner.
// GCC 12 at -O3 falsely reports the short "OK" text as read uninitialized
// once the item copies are inlined; the warning is silenced for this function.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Builds the template in memory, so the box needs no dialog resource. The answer is the id passed
// to endDialog: 1 for OK, 2 for cancel.
int32_t RunTextBox(std::string_view text, std::string_view caption, plat::WindowId owner) {
    plat::DlgTemplate box;
    box.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME;
    box.dlu = {0, 0, 200, 60};
    box.title = std::string(caption);
    plat::DlgItem label;
    label.cls = "STATIC";
    label.style = plat::WS_VISIBLE;
    label.dlu = {8, 8, 192, 34};
    label.id = 0xFFFF;
    label.text = std::string(text);
    plat::DlgItem ok;
    ok.cls = "BUTTON";
    ok.style = plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON;
    ok.dlu = {75, 40, 125, 54};
    ok.id = 1;
    ok.text = "OK";
    box.items = {label, ok};
    return static_cast<int32_t>(plat::dialogBox(box, owner, [](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::InitDialog)
            return 1;
        // No button here has id 2; it is the Win32 cancel command, which Escape and the caption's
        // close box give.
        if (e.kind == plat::Ev::Command && (e.code == 1 || e.code == 2)) {
            plat::endDialog(e.window, e.code);
            return 1;
        }
        return 0;
    }, 0));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

plat::WindowId FrameWindow() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

void CentreOnFrame(plat::WindowId window) {
    plat::Rect w = plat::windowRect(window);
    plat::Rect f = FrameWindow() ? plat::windowRect(FrameWindow()) : plat::Rect{0, 0, 0, 0};
    // An empty rectangle stands for a missing frame, and a frame without width is treated alike:
    // the screen takes its place.
    if (f.width() <= 0) {
        plat::Size s = plat::screenSize();
        f = {0, 0, s.cx, s.cy};
    }
    // The offset is the wanted corner less the present one: a frame from 0 to 1000 and a window
    // 400 wide at 50 give 300 - 50 = 250, which brings the left edge to 300.
    plat::Rect to = plat::offset(w, f.left + (f.width() - w.width()) / 2 - w.left, f.top + (f.height() - w.height()) / 2 - w.top);
    plat::setPos(window, 0, to, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_NOSIZE);
}

}  // namespace dialogstandins_detail

// The pointers of the read functions must not be null: they are dereferenced before the store is
// asked.
bool ReadDialogPosition(std::string_view key, int32_t* x, int32_t* y) { return LoadSettingPosition(key, *x, *y); }
void WriteDialogPosition(std::string_view key, int32_t x, int32_t y) { SaveSettingPosition(key, x, y); }
bool ReadDialogFolder(std::string_view key, std::string* folder) { return LoadSettingText2(key, *folder); }
void WriteDialogFolder(std::string_view key, std::string_view folder) { SaveSettingText2(key, folder); }
bool ReadDialogExtension(std::string_view key, std::string* extension) { return LoadSettingText3(key, *extension); }
void WriteDialogExtension(std::string_view key, std::string_view extension) { SaveSettingText3(key, extension); }
bool ReadDialogFilterIndex(std::string_view key, int32_t* index) { return LoadSettingNumber(key, *index); }
void WriteDialogFilterIndex(std::string_view key, int32_t index) { SaveSettingNumber(key, index); }

int32_t ShowTextBox(std::string_view text, std::string_view caption, plat::WindowId owner) {
    return dialogstandins_detail::RunTextBox(text, caption, owner);
}

void MoveWindowOrCentre(plat::WindowId window, int32_t x, int32_t y) {
    if (!plat::isWindow(window))
        return;
    const plat::Rect w = plat::windowRect(window);
    const plat::Size screen = plat::screenSize();
    // The far edges in 64 bits: a stored corner may be any int32.
    const int64_t right = int64_t(x) + w.width(), bottom = int64_t(y) + w.height();
    // The whole window must fit, not just its corner: on a screen 1920 wide, x = 1700 with a width
    // of 300 reaches 2000 and is refused. Touching the far edge is accepted, a negative corner is
    // not.
    const bool onScreen = x >= 0 && y >= 0 && right <= screen.cx && bottom <= screen.cy;
    plat::Rect to = onScreen ? plat::Rect{x, y, int32_t(right), int32_t(bottom)} : w;
    if (!onScreen) {
        dialogstandins_detail::CentreOnFrame(window);
        return;
    }
    // A window with a parent is placed in the parent's client coordinates: x = 500 on the screen
    // becomes 300 when the parent's client area starts at 200.
    if (plat::WindowId p = plat::parent(window)) {
        plat::Point o = plat::toScreen(p, {0, 0});
        to = plat::offset(to, -o.x, -o.y);
    }
    plat::setPos(window, 0, to, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_NOSIZE);
}

// The text is copied, so the view need not outlive the call.
void SetViewerFilePath(std::string_view path) { dialogstandins_detail::TheViewerFilePath() = std::string(path); }
const std::string& GetViewerFilePath() { return dialogstandins_detail::TheViewerFilePath(); }

void CheckMenuPathItem(int32_t stringId, bool checked) { dialogstandins_detail::TheMenuPathChecks()[stringId] = checked; }

bool IsMenuPathItemChecked(int32_t stringId) {
    auto& checks = dialogstandins_detail::TheMenuPathChecks();
    // A lookup with find adds no entry, unlike the index operator used for setting; an item that
    // was not recorded reads as unchecked.
    auto it = checks.find(stringId);
    return it != checks.end() && it->second;
}

}  // namespace iw
