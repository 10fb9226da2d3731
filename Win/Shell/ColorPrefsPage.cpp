/*
 * Runs the colour page of the Preferences sheet and the screen calibration dialog opened from it.
 * Both edit one shared set of working colours: LoadWorkingColors fills it and its saved copy from
 * the preferences, PickSwatchColor asks for a new value, and Expand writes the answer back at 16
 * bits a channel. ApplyColorPage stores the guide and grid colours that differ from the saved
 * copy, while ApplyColorAdjustments does so for the calibration colours. Loading has to come
 * before picking or applying, because a change is found by comparing the two copies.
 */
#include "Win/Shell/ColorPrefsPage.h"

#include <cstring>
#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/CommonDialogs.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Panels/ColorPanels.h"
#include "Win/Shell/ColorManagementPage.h"
#include "Win/Shell/PrefsSheet.h"
#include "Win/Shell/PrefsStandIns.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/propsheet.h"
#include "platform/window.h"

namespace iw {

namespace colorprefs_detail {

// The position in this table is the index into WorkingColors, so the order must stay in step with
// kGuideColor (7), kGridColor (8) and the calibration swatch ids, which count from index 0.
constexpr const char* kWorkingPrefs[kWorkingColors] = {
    "ColorAdjustCyan", "ColorAdjustGreen", "ColorAdjustYellow", "ColorAdjustRed", "ColorAdjustMagenta",
    "ColorAdjustBlue", "ColorAdjustBlack", "GuideColor",        "GridColor"};
// Title items of list 20103: calibration, grid, guides.
constexpr int32_t kCalibrateTitleItem = 9, kGridTitleItem = 10, kGuideTitleItem = 11;
// CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK | CC_ENABLETEMPLATE.
constexpr uint32_t kSwatchDialogFlags = 51;

// The picker lives in a function-local static, empty until a test sets one; PickSwatchColor takes
// an empty picker as the sign to run the real dialog.
SwatchColorPicker& Picker() {
    static SwatchColorPicker picker;
    return picker;
}

// The comparison is exact at 16 bits, so two colours that look alike on screen can still count as
// different.
bool SameColor(const uint16_t a[3], const uint16_t b[3]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Keeps the high byte of each channel: 0x8012 becomes 0x80. The low byte is lost, so a colour that
// has passed through here and Expand may differ from the stored one.
plat::Color ScreenColor(const uint16_t rgb[3]) {
    return plat::rgb(uint8_t(rgb[0] >> 8), uint8_t(rgb[1] >> 8), uint8_t(rgb[2] >> 8));
}

void StoreColor(const char* name, const uint16_t rgb[3]) {
    OPtr<MString> text(Shorts3ToMString(rgb));
    StorePref(name, text->GetText());
}

// Multiplying by 257 repeats the byte in both halves, so 0 stays 0, 0x80 becomes 0x8080 and 255
// becomes 65535, the full range. ScreenColor then gives back exactly the chosen byte.
void Expand(plat::Color chosen, uint16_t out[3]) {
    out[0] = uint16_t(plat::redOf(chosen) * 257);
    out[1] = uint16_t(plat::greenOf(chosen) * 257);
    out[2] = uint16_t(plat::blueOf(chosen) * 257);
}

// A swatch with the focus is the sheet's default button, so that Enter
// picks its colour rather than closing the sheet: OK (1) loses its default
// look. When the focus leaves the swatch while it is the default, OK is the
// default again and the swatch keeps its owner-drawn style. Answers whether
// the swatch is the default now.
bool FollowSwatchFocus(plat::WindowId page, const plat::DrawItemStruct& draw) {
    const plat::WindowId sheet = plat::sheetOfPage(page);
    if (!sheet)
        return false;
    const bool focused = (draw.itemState & plat::ODS_FOCUS) != 0;
    const uint32_t current = plat::defId(sheet);
    // Comparing with the current default makes the change once per focus move. This runs during
    // painting, and BM_SETSTYLE with a last argument of 1 asks for a redraw, so sending it on each
    // paint would cause needless repainting.
    if (focused && current != draw.ctlId) {
        plat::setDefId(sheet, draw.ctlId);
        plat::sendDlgItem(sheet, plat::IDOK, plat::Ev::Control, plat::BM_SETSTYLE, plat::BS_PUSHBUTTON, 1);
    } else if (!focused && current == draw.ctlId) {
        plat::setDefId(sheet, plat::IDOK);
        plat::sendDlgItem(sheet, plat::IDOK, plat::Ev::Control, plat::BM_SETSTYLE, plat::BS_DEFPUSHBUTTON, 1);
        // The low four bits of the style hold the button type. If the swatch has lost its
        // owner-drawn type, it must get it back, or it would no longer send the DrawItem events
        // that paint its colour.
        if ((plat::style(draw.item) & 0x0F) != plat::BS_OWNERDRAW)
            plat::send(draw.item, plat::Ev::Control, plat::BM_SETSTYLE, plat::BS_OWNERDRAW, 1);
    }
    return focused;
}

// The swatch buttons: the working colour inset by 4 with a sunken inner
// edge; pressed sunken, else raised; the focus inset by 3. The default
// swatch is framed in black, its rectangle shrunk by one pixel at the right
// and bottom.
void DrawSwatchButton(plat::WindowId page, const plat::DrawItemStruct* draw) {
    if (!draw || !draw->dc)
        return;
    // Must come first: it may move the sheet's default button, and its answer decides the
    // rectangle and the black frame below.
    const bool isDefault = FollowSwatchFocus(page, *draw);
    plat::DC& dc = *draw->dc;
    const int32_t i = draw->ctlId == kGuideSwatch ? kGuideColor : kGridColor;
    const plat::Rect r = isDefault ? plat::Rect{draw->rect.left, draw->rect.top, draw->rect.right - 1,
                                                draw->rect.bottom - 1}
                                   : draw->rect;
    // The face and the colour are painted for a full redraw; a press or release repaints just the
    // edge further down.
    if (draw->itemAction & plat::ODA_DRAWENTIRE) {
        dc.fillRect(draw->rect, plat::sysColorBrush(plat::COLOR_BTNFACE));
        const plat::Rect inner{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
        dc.fillRect(inner, plat::Brush::solid(ScreenColor(GetWorkingColors().colors[i])));
        plat::drawEdge(dc, inner, plat::BDR_SUNKENINNER, plat::BF_RECT);
    }
    if (draw->itemAction & (plat::ODA_DRAWENTIRE | plat::ODA_SELECT))
        plat::drawEdge(dc, r, (draw->itemState & plat::ODS_SELECTED) ? plat::EDGE_SUNKEN : plat::EDGE_RAISED,
                       plat::BF_RECT);
    if (draw->itemState & plat::ODS_FOCUS)
        plat::drawFocusRect(dc, {r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
    // Drawn last because it uses the same rectangle as the raised or sunken edge, which would
    // otherwise cover it.
    if (isDefault)
        dc.frameRect(r, plat::Brush::solid(plat::rgb(0, 0, 0)));
}

// The update paints at once instead of waiting for the next paint message, so the new colour shows
// before the caller goes on.
void RedrawNow(plat::WindowId window) {
    plat::invalidate(window, static_cast<const plat::Rect*>(nullptr), true);
    plat::update(window);
}

// Changes just the working colour; the preference waits for ApplyColorPage. The focus goes back to
// the swatch after a cancel too, which also makes it the default button again when it is next
// drawn.
void PickPageColor(plat::WindowId page, uint32_t swatch) {
    const int32_t i = swatch == kGuideSwatch ? kGuideColor : kGridColor;
    bool cancelled = true;
    const plat::Color chosen = PickSwatchColor(page, &cancelled, i, false);
    if (!cancelled) {
        Expand(chosen, GetWorkingColors().colors[i]);
        RedrawNow(plat::dlgItem(page, swatch));
    }
    plat::setFocus(plat::dlgItem(page, swatch));
}

// ---- the page ----

void OpenColorPage(plat::WindowId page) {
    // The flags are shared and outlive the sheet, so they are cleared here; otherwise
    // ResetColorPage could act on changes from an earlier opening.
    GetCmPageFlags() = CmPageFlags{};
    if (!CmStarted())
        CmInit();
    plat::setFocus(page);
    // Takes the saved copy against which ApplyColorPage and ApplyColorAdjustments later look for
    // changes.
    LoadWorkingColors();
    SetRadioPairFromPref(page, 102, 101, "ColorListShowsText");
    SetCheckFromPref(page, 103, "AutoRenameChangedColors");
    SetCheckFromPref(page, 104, "SplitColorWell");
    InitColorManagementPage(page);
}

void ApplyColorPage(plat::WindowId page) {
    SetPrefFromRadioPair(page, 102, "ColorListShowsText");
    SetPrefFromCheck(page, 103, "AutoRenameChangedColors");
    // The preference is compared first, so that the colour mixer is redrawn only when its setting
    // really changes. ColorMixerWindow gives 0 when there is no mixer to redraw.
    if (IsDlgItemChecked(page, 104) != GetPrefBool("SplitColorWell")) {
        StorePref("SplitColorWell", IsDlgItemChecked(page, 104) ? "Yes" : "No");
        if (plat::WindowId mixer = ColorMixerWindow())
            plat::invalidate(mixer, static_cast<const plat::Rect*>(nullptr), true);
    }
    WorkingColors& w = GetWorkingColors();
    // Covers the two colours picked on the page itself. Picking a colour and confirming it
    // unchanged may still store it: 0x8012 comes back from the picker as 0x8080, which no longer
    // equals the saved value.
    for (int32_t i : {kGuideColor, kGridColor})
        if (!SameColor(w.colors[i], w.saved[i]))
            StoreColor(kWorkingPrefs[i], w.colors[i]);
    ApplyColorManagementPage(page);
}

// Undoes what the colour-management controls may already have put into effect, as far as the
// change flags tell, and then puts the calibration colours back. What has to be undone depends on
// the mode in use now.
void ResetColorPage(plat::WindowId) {
    const CmPageFlags& flags = GetCmPageFlags();
    switch (CmGetMode()) {
    case kCmTables:
        // The preference still holds the simulation from before the change, so setting it again
        // takes back the live one.
        if (flags.simulationChanged)
            CmSetMonitorSimulates(GetPrefInteger("MonitorSimulates1"));
        break;
    case kCmProfiles:
    case kCmDisplay:
        // The profiles are closed before they are opened again, and the tile procedures are
        // refreshed last so that they follow the reopened profiles. That refresh also serves a
        // changed simulation, hence the else.
        if (flags.profilesChanged) {
            CmShutdown();
            CmOpenProfiles();
            RefreshTileProcs();
        } else if (flags.simulationChanged) {
            RefreshTileProcs();
        }
        break;
    default:
        break;
    }
    RestoreWorkingColors();
}

// Answers whether the event was dealt with; *result is written only when the answer is true. For
// commands, e.code is the control's id and the high word of wparam is the notification.
bool HandleColorPage(plat::Event& e, intptr_t* result) {
    if (e.kind == plat::Ev::DrawItem && (e.wparam == kGuideSwatch || e.wparam == kGridSwatch)) {
        DrawSwatchButton(e.window, reinterpret_cast<const plat::DrawItemStruct*>(e.lparam));
        *result = 1;
        return true;
    }
    if (e.kind != plat::Ev::Command)
        return false;
    const uint32_t code = plat::hiWord(e.wparam);
    switch (e.code) {
    case kGuideSwatch:
    case kGridSwatch:
        if (code != plat::BN_CLICKED)
            return false;
        PickPageColor(e.window, e.code);
        *result = 1;
        return true;
    case kCmKindCombo:
        if (code != plat::CBN_SELCHANGE)
            return false;
        ShowColorManagementControls(e.window, GetDlgComboSel(e.window, kCmKindCombo));
        // Answers false although the controls have been switched, so the selection change still
        // counts as unhandled for the caller and *result stays untouched.
        return false;
    case 115:
        if (code != plat::BN_CLICKED)
            return false;
        // The owner is the whole sheet rather than this page, since RunColorSetupDialog disables
        // its owner and the sheet's own buttons must not work meanwhile.
        RunColorSetupDialog(plat::sheetOfPage(e.window));
        *result = 1;
        return true;
    case 122:
        if (code != plat::BN_CLICKED)
            return false;
        RunProfilesDialog();
        *result = 1;
        return true;
    default:
        return false;
    }
}

// ---- the setup dialog ----

void DrawCalibrationSwatch(const plat::DrawItemStruct* draw) {
    if (!draw || !draw->dc)
        return;
    // Swatches have every second id, with their labels between them: 101 gives 0, 103 gives 1 and
    // 113 gives 6. An id of 115 gives 7 and is refused by the range check.
    const int32_t i = int32_t(draw->ctlId - kFirstCalibrationSwatch) / 2;
    if (i < 0 || i >= kCalibrationColors)
        return;
    draw->dc->fillRect(draw->rect, plat::Brush::solid(ScreenColor(GetWorkingColors().colors[i])));
    plat::drawEdge(*draw->dc, draw->rect, plat::BDR_SUNKENINNER, plat::BF_RECT);
}

// Tests the cursor's present position against the swatches' window rectangles. The left and top
// edges belong to a swatch, the right and bottom ones do not; -1 means that none was hit.
int32_t SwatchUnderCursor(plat::WindowId dialog) {
    const plat::Point at = plat::cursorPos();
    for (int32_t i = 0; i < kCalibrationColors; ++i) {
        const plat::Rect r = plat::windowRect(plat::dlgItem(dialog, kFirstCalibrationSwatch + 2 * uint32_t(i)));
        if (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom)
            return i;
    }
    return -1;
}

// Changes the working colour and repaints all the swatches at once. Nothing is stored here, so
// Cancel in the setup dialog can still take the choice back.
void PickCalibrationColor(plat::WindowId dialog, int32_t i) {
    bool cancelled = true;
    const plat::Color chosen = PickSwatchColor(dialog, &cancelled, i, true);
    if (cancelled)
        return;
    Expand(chosen, GetWorkingColors().colors[i]);
    for (int32_t k = 0; k < kCalibrationColors; ++k)
        RedrawNow(plat::dlgItem(dialog, kFirstCalibrationSwatch + 2 * uint32_t(k)));
}

}  // namespace colorprefs_detail

using namespace colorprefs_detail;

// One set serves the page, the setup dialog and the colour picker. It keeps its values after the
// sheet closes, until LoadWorkingColors runs again.
WorkingColors& GetWorkingColors() {
    static WorkingColors colors;
    return colors;
}

// Gives null for an index outside 0 to 8, so callers with an unchecked index must test the answer.
const char* WorkingColorPref(int32_t i) {
    return i >= 0 && i < kWorkingColors ? kWorkingPrefs[i] : nullptr;
}

void LoadWorkingColors() {
    WorkingColors& w = GetWorkingColors();
    for (int32_t i = 0; i < kWorkingColors; ++i) {
        // A preference without a value leaves the working colour as it was, black if it was never
        // set. The copy below is made in either case, so a missing preference does not count as a
        // change.
        if (const MString* value = GetPrefValue(kWorkingPrefs[i]))
            MStringToShorts3(value, w.colors[i]);
        std::memcpy(w.saved[i], w.colors[i], sizeof w.saved[i]);
    }
}

// Stops before the guide and grid colours at 7 and 8. The saved copy dates from the last
// LoadWorkingColors or ApplyColorAdjustments, not from the start of the setup dialog.
void RestoreWorkingColors() {
    WorkingColors& w = GetWorkingColors();
    for (int32_t i = 0; i < kCalibrationColors; ++i)
        std::memcpy(w.colors[i], w.saved[i], sizeof w.colors[i]);
}

bool ApplyColorAdjustments() {
    WorkingColors& w = GetWorkingColors();
    bool changed = false;
    for (int32_t i = 0; i < kCalibrationColors; ++i) {
        if (SameColor(w.colors[i], w.saved[i]))
            continue;
        StoreColor(kWorkingPrefs[i], w.colors[i]);
        changed = true;
    }
    if (!changed)
        return false;
    // Moving the saved copy forward makes a second call without new choices answer false and leave
    // the display table alone.
    for (int32_t i = 0; i < kCalibrationColors; ++i)
        std::memcpy(w.saved[i], w.colors[i], sizeof w.saved[i]);
    // The display table (cyan, magenta, yellow, red, green, blue, black)
    // is read from the preferences just stored.
    LoadColorAdjustTable();
    return true;
}

void SetSwatchColorPickerForTest(SwatchColorPicker picker) { Picker() = std::move(picker); }

// Callers must look at *cancelled before using the result. It starts as true and is cleared only
// after a confirmed choice, so a failure on the way leaves it set.
plat::Color PickSwatchColor(plat::WindowId owner, bool* cancelled, int32_t swatch, bool calibration) {
    *cancelled = true;
    plat::Color color = ScreenColor(GetWorkingColors().colors[swatch]);
    const char* name = calibration ? "CalibrateClr" : "ColorDlg";
    std::string title;
    if (calibration) {
        // A calibration title is the list text followed by the text of the swatch's label: swatch
        // 2, yellow, has the label 101 + 1 + 4 = 106.
        title = LoadLanguageListString(kColorTitlesList, kCalibrateTitleItem) +
                plat::text(plat::dlgItem(owner, kFirstCalibrationSwatch + 1 + 2 * uint32_t(swatch)));
    } else {
        title = LoadLanguageListString(kColorTitlesList, swatch == kGuideColor ? kGuideTitleItem : kGridTitleItem);
    }
    try {
        bool chosen = false;
        if (Picker()) {
            chosen = Picker()(name, title, &color);
        } else {
            ColorDialog dialog;
            dialog.Init(name, owner, title);
            dialog.SetTemplate(kColorPickerTemplate);
            dialog.flags = kSwatchDialogFlags;
            dialog.color = color;
            chosen = dialog.Run() == 1;
            if (chosen)
                dialog.GetColor(&color);
        }
        if (chosen)
            *cancelled = false;
    } catch (const ExceptionRec&) {
        *cancelled = true;
    }
    // Runs after a choice, a cancel and a caught exception alike, because the dialog may have
    // covered other windows in each case.
    RefreshAppDialogs();
    // Keeps the three colour bytes and drops the top byte, so no flag bits there reach the caller.
    return color & 0x00FFFFFF;
}

// OK just closes the dialog, leaving the choices in the working colours without storing them.
// Cancel restores the saved copy before closing. An ExceptionRec is caught here and answered as
// unhandled instead of passing up through the dialog's message handling.
intptr_t ColorSetupDialogProc(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            RestoreWindowPos(e.window, kColorSetupPositionKey);
            return 1;
        case plat::Ev::Destroy:
            SaveWindowPos(e.window, kColorSetupPositionKey);
            return 0;
        case plat::Ev::DrawItem:
            DrawCalibrationSwatch(reinterpret_cast<const plat::DrawItemStruct*>(e.lparam));
            return 1;
        case plat::Ev::ButtonDown: {
            const int32_t i = SwatchUnderCursor(e.window);
            if (i < 0)
                return 0;
            PickCalibrationColor(e.window, i);
            return 1;
        }
        case plat::Ev::Command:
            if (e.code == plat::IDOK) {
                EndModalDialog(e.window, 1);
                return 1;
            }
            if (e.code == plat::IDCANCEL) {
                RestoreWorkingColors();
                EndModalDialog(e.window, 2);
                return 1;
            }
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

intptr_t RunColorSetupDialog(plat::WindowId owner) {
    plat::enable(owner, false);
    const intptr_t result = RunResourceDialog(kColorSetupDialog, owner, 0, ColorSetupDialogProc);
    // The owner was disabled by hand and has to be enabled again by hand, or the sheet would take
    // no more input.
    plat::enable(owner, true);
    return result;
}

intptr_t ColorPrefsPageProc(plat::Event& e) {
    // The routines are matched by position: open, apply, handle, reset. Swapping two of the same
    // signature would compile and, for example, store the settings on Cancel.
    static const PrefsPageRoutines routines{OpenColorPage, ApplyColorPage, HandleColorPage, ResetColorPage};
    return PrefsPageProc(e, routines);
}

}  // namespace iw
