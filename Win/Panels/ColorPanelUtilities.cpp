/*
 * Finds, locks, enables and raises the colour list, mixer and tints sheets inside their tabbed
 * panels. No panel pointer is kept between calls: functions look panels up afresh by class id, and
 * the one lasting state is the replaceable opener function. BringForward decides for a single
 * sheet whether to open, select, restore or close; the public Bring functions wrap it, two of them
 * passing a colour on afterwards. ShowColorPanels combines them according to which panels exist
 * and whether they share a container.
 */
#include "Win/Panels/ColorPanelUtilities.h"

#include "Core/Db/AppShell.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Paint/Color6.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/PanelLibrary.h"
#include "Win/Panels/ColorPanels.h"
#include "Win/Panels/PanelGroups.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

plat::Color SwatchColor(Object* color) {
    auto* c = color ? ObjectCast<Color6>(color) : nullptr;
    if (!c)
        return plat::rgb(255, 255, 255);
    // GetDrawRGB delivers three 16-bit channels, which ColorRefFromRGB48 packs into the one value
    // the platform draws with.
    uint16_t rgb[3] = {};
    c->GetDrawRGB(rgb, 0);
    return plat::Color(ColorRefFromRGB48(rgb));
}

namespace colorpanelutil_detail {

constexpr int32_t kColorListAide = 78;
constexpr int32_t kTintsAide = 424;

// The flag acts on the whole tabbed panel, so other sheets sharing that panel are affected as
// well.
bool EnablePanelOf(int32_t classId, bool flag) {
    KUITabPanel* panel = FindSheetTabPanel(classId);
    if (!panel || !plat::isWindow(panel->GetHandle()))
        return false;
    panel->Enable(flag);
    return true;
}

}  // namespace colorpanelutil_detail

// Goes from class id to panel to sheet to aide. Callers also use a null result as the test for
// "not open", as SendColorListCommand does before opening the list.
Object* FindSheetAide(int32_t classId) {
    KUISheet* sheet = FindGroupSheet(FindSheetTabPanel(classId), classId);
    if (!sheet || !sheet->GetHandle() || !plat::isWindow(sheet->GetHandle()))
        return nullptr;
    return SheetAide(sheet);
}

void LockColorPanels(bool allow) {
    KUITabPanel* list = FindSheetTabPanel(colorpanelutil_detail::kColorListAide);
    KUITabPanel* mixer = FindSheetTabPanel(classid::kColorMixerSwitcher);
    if (!allow) {
        if (list)
            list->SelectSheet(FindGroupSheet(list, colorpanelutil_detail::kColorListAide));
        // With one shared panel, selecting the mixer here would replace the list sheet just
        // selected, hence the comparison.
        if (mixer && mixer != list)
            mixer->SelectSheet(FindGroupSheet(mixer, classid::kColorMixerSwitcher));
    }
    for (KUITabPanel* p : {list, mixer}) {
        if (!p)
            continue;
        p->SetTabDragFlag(allow);
        p->SetTabSelectFlag(allow);
    }
}

bool EnableColorMixerPanel(bool flag) { return colorpanelutil_detail::EnablePanelOf(classid::kColorMixerSwitcher, flag); }
bool EnableColorListPanel(bool flag) { return colorpanelutil_detail::EnablePanelOf(colorpanelutil_detail::kColorListAide, flag); }
bool EnableTintsPanel(bool flag) { return colorpanelutil_detail::EnablePanelOf(colorpanelutil_detail::kTintsAide, flag); }

// ---- bringing the colour panels forward ----

namespace colorpanelutil_detail {

constexpr int32_t kMixerAide = classid::kColorMixerSwitcher;
// The opener takes panel numbers (77, 423) while sheet lookups take aide class ids (78, 424); the
// two sets must not be mixed.
constexpr int32_t kColorListPanel = 77;
constexpr int32_t kTintsPanel = 423;

// Returned by reference so that SetColorPanelOpener can assign to it; null means OpenColorPanel
// falls back to ShowAppPanel.
ColorPanelOpener& TheColorPanelOpener() {
    static ColorPanelOpener opener = nullptr;
    return opener;
}

void OpenColorPanel(int32_t panelId) {
    if (ColorPanelOpener open = TheColorPanelOpener())
        open(panelId);
    else
        ShowAppPanel(panelId, true, true, true);
}

KUISheet* SheetOf(KUITabPanel* panel, int32_t aideId) { return panel ? FindGroupSheet(panel, aideId) : nullptr; }

// False both for a sheet that is not open and for one lying behind another sheet of its panel.
bool IsCurrentSheet(KUITabPanel* panel, int32_t aideId) {
    KUISheet* sheet = SheetOf(panel, aideId);
    return sheet && panel->GetCurrentSheet() == sheet;
}

intptr_t PanelSysCommand(KUITabPanel* panel, uint32_t command) {
    if (!panel || !plat::isWindow(panel->GetHandle()))
        return 0;
    return plat::send(panel->GetHandle(), plat::Ev::SysCommand, command, command, 0);
}

bool IsRolledUp(KUITabPanel* panel) { return panel && panel->IsPanelMinimized(); }

// The three steps of bringing one colour panel forward; `opened` tells
// whether step 1 opened it.
bool BringForward(int32_t aideId, bool* opened) {
    // Cleared first, so the caller's flag is defined on every path that follows.
    if (opened)
        *opened = false;
    KUITabPanel* panel = FindSheetTabPanel(aideId);
    KUISheet* sheet = SheetOf(panel, aideId);
    if (!panel || !sheet) {
        // The mixer is created through its aide and does not pass through the opener function; the
        // other two do. True then means that opening was requested.
        if (aideId == kMixerAide)
            NewColorMixerSwitcher();
        else
            OpenColorPanel(aideId == kColorListAide ? kColorListPanel : kTintsPanel);
        if (opened)
            *opened = true;
        return true;
    }
    // A sheet behind another is only ever raised here, never closed. For a list behind the mixer
    // in a rolled-up panel the steps are restore, select, return true.
    if (panel->GetCurrentSheet() != sheet) {
        if (IsRolledUp(panel))
            PanelSysCommand(panel, plat::SC_RESTORE);
        panel->SelectSheet(sheet);
        return true;
    }
    if (IsRolledUp(panel)) {
        PanelSysCommand(panel, plat::SC_RESTORE);
        return true;
    }
    if (IsStyleEditDialogOpen())
        return true;
    // Only a sheet that is current and not rolled up gets here, which makes a second call on a
    // visible panel act as a toggle.
    PanelSysCommand(panel, plat::SC_CLOSE);
    return false;
}

// The mixer's aide gets the colour first, then SetMixerColor records it and tells the tints aide
// if it differs from the recorded one. Item 100 of the tints dialog is sent the colour in either
// case.
void GiveMixerColor(Object* color) {
    if (!color || !ColorMixerWindow())
        return;
    if (auto* aide = ObjectCast<DialogAide>(FindSheetAide(kMixerAide)))
        aide->SetColor(color, false);
    SetMixerColor(color);
    if (auto* tints = ObjectCast<DialogAide>(FindSheetAide(kTintsAide)))
        if (plat::WindowId item = plat::dlgItem(tints->GetDialogWindow(), 100))
            plat::send(item, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(color));
}

}  // namespace colorpanelutil_detail

void SetColorPanelOpener(ColorPanelOpener opener) { colorpanelutil_detail::TheColorPanelOpener() = opener; }

void SendColorListCommand() {
    namespace du = colorpanelutil_detail;
    if (!FindSheetAide(du::kColorListAide))
        du::OpenColorPanel(du::kColorListPanel);
    // Looked up again because the sheet may have been opened just above; if there is still none,
    // the command is dropped.
    if (KUISheet* sheet = du::SheetOf(FindSheetTabPanel(du::kColorListAide), du::kColorListAide))
        if (plat::isWindow(sheet->GetHandle()))
            plat::send(sheet->GetHandle(), plat::Ev::Command, 201, plat::makeWparam(201, 0), 0);
}

void SendColorListValueCommand(intptr_t value) {
    namespace du = colorpanelutil_detail;
    if (!FindSheetAide(du::kColorListAide))
        du::OpenColorPanel(du::kColorListPanel);
    if (KUISheet* sheet = du::SheetOf(FindSheetTabPanel(du::kColorListAide), du::kColorListAide))
        if (plat::isWindow(sheet->GetHandle()))
            plat::send(sheet->GetHandle(), plat::Ev::Command, 215, plat::makeWparam(215, 0), value);
}

bool BringColorListForward() { return colorpanelutil_detail::BringForward(colorpanelutil_detail::kColorListAide, nullptr); }

bool BringTintsForward() {
    namespace du = colorpanelutil_detail;
    bool result = du::BringForward(du::kTintsAide, nullptr);
    // A false result means the tints panel was just closed, so there is nothing to show the colour
    // in.
    if (result && ColorMixerWindow())
        if (auto* mixer = ObjectCast<DialogAide>(FindSheetAide(du::kMixerAide)))
            ShowColorInTintPanel(mixer->GetEditedAttribute());
    return result;
}

bool BringColorMixerForward(Object* color) {
    namespace du = colorpanelutil_detail;
    bool opened = false;
    bool result = du::BringForward(du::kMixerAide, &opened);
    if (result)
        du::GiveMixerColor(color);
    return result;
}

bool ShowColorPanels(Object* color, int32_t requester) {
    namespace du = colorpanelutil_detail;
    // All three are looked up before anything opens, so a non-null t further down means the tints
    // panel was already open on entry.
    KUITabPanel* m = FindSheetTabPanel(du::kMixerAide);
    KUITabPanel* l = FindSheetTabPanel(du::kColorListAide);
    KUITabPanel* t = FindSheetTabPanel(du::kTintsAide);
    if (m && l && m == l) {
        if (!du::IsCurrentSheet(l, du::kColorListAide))
            BringColorListForward();
        // A panel has one current sheet, so raising tints in this same panel would cover the list
        // again.
        if (t == l)
            return false;
        return BringTintsForward();
    }
    if (l && !m) {
        BringColorMixerForward(color);
        // Tested only after the mixer has opened, since that can change the current sheet of the
        // list's panel. A list that is current must not go through BringColorListForward, which
        // would close it; it is restored directly instead.
        if (!du::IsCurrentSheet(l, du::kColorListAide))
            BringColorListForward();
        else if (du::IsRolledUp(l))
            du::PanelSysCommand(l, plat::SC_RESTORE);
        return t ? true : BringTintsForward();
    }
    if (m && !l) {
        BringColorListForward();
        if (!du::IsCurrentSheet(m, du::kMixerAide))
            BringColorMixerForward(color);
        else if (du::IsRolledUp(m))
            du::PanelSysCommand(m, plat::SC_RESTORE);
        return t ? true : BringTintsForward();
    }
    if (!m && !l) {
        BringColorMixerForward(color);
        // Looked up afresh: if the list came up along with the mixer, bringing it forward again
        // could close it.
        if (!FindSheetTabPanel(du::kColorListAide))
            BringColorListForward();
        return t ? true : BringTintsForward();
    }
    // Both open in separate panels.
    bool mixerCurrent = du::IsCurrentSheet(m, du::kMixerAide), listCurrent = du::IsCurrentSheet(l, du::kColorListAide);
    // Sampled before anything is raised. A mixer raised just below still counts as not current, so
    // the same call does not toggle it away.
    bool mixerRolled = du::IsRolledUp(m), listRolled = du::IsRolledUp(l);
    if (!mixerCurrent)
        BringColorMixerForward(color);
    if (!listCurrent)
        BringColorListForward();
    if (!t)
        return BringTintsForward();
    if (mixerCurrent && listCurrent && !mixerRolled && !listRolled && !IsStyleEditDialogOpen()) {
        // All in front: toggle them away, keeping the requester's own.
        if (requester != 2)
            du::PanelSysCommand(m, plat::SC_CLOSE);
        if (requester != 1)
            du::PanelSysCommand(l, plat::SC_CLOSE);
        // With requester 1 the mixer closes, the list stays, and this call closes the tints if
        // they are in front; hidden or rolled-up tints are shown instead.
        if (requester != 3)
            BringTintsForward();
        return false;
    }
    // Only current sheets need this, because BringForward has already restored the panels of the
    // others.
    if (listRolled && listCurrent)
        du::PanelSysCommand(l, plat::SC_RESTORE);
    if (mixerRolled && mixerCurrent)
        return du::PanelSysCommand(m, plat::SC_RESTORE) != 0;
    return false;
}

}  // namespace iw
