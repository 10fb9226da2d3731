/*
 * Shows the halftone published as "CurrentHalftone" in a dialog page and turns the page's controls
 * back into one undoable command. Values arrive through Notify and end in ShowHalftone; user input
 * arrives in SheetEvent and runs through ApplyControls and ReadHalftoneControls to ApplyHalftone.
 * On both paths an angle or frequency of -1.0 stands for an empty field. The flag showing_ is set
 * while the code itself writes to the controls, so that these writes are not taken for typing.
 * InitAide picks one of two hosts, the style dialog or a panel sheet, and the destructor must take
 * down the same one.
 */
#include "Win/Panels/HalftonePage.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Core/Command/ColorBuilders.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/NumberText.h"
#include "Core/Paint/Halftone.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/PageAides.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(HtoneEd);
IW_REGISTER_CLASS(HtoneEdAide);

namespace halftone_page_detail {

constexpr int32_t kUndoItem = 66;
// Range of the scroll bar. The frequency field goes down to 4, so a typed 10 is valid and the bar
// merely rests at 20.
constexpr int32_t kBarLow = 20, kBarHigh = 300;

// Interns the screen names before the lookup, so a caller can compare the result by pointer
// without arranging any set-up first.
MName* ScreenName(int index) {
    InternHalftoneScreens();
    return HalftoneScreenName(index);
}

}  // namespace halftone_page_detail

namespace hpd = halftone_page_detail;

// Names are interned, so comparing pointers is enough. The search starts at 1 because 0 is both
// the entry of the default screen and the answer for null or an unknown name.
int32_t ScreenListIndex(Object* screen) {
    for (int i = 1; i < 4; ++i)
        if (screen && screen == hpd::ScreenName(i))
            return i;
    return 0;
}

// ---- HtoneEd

void HtoneEd::AttachDocument() {
    DocPanel::AttachDocument();
    Subscribe(MNameIntern("CurrentHalftone"), 1, true);
    Subscribe(MNameIntern("DocMan"), 1, true);
}

void HtoneEd::Notify(Object* key, Object* value) {
    DocPanel::Notify(key, value);
    // A value that comes while there is no aide is dropped here. Nothing is lost, as the
    // InitDialog handler reads "CurrentHalftone" from the page again.
    auto* aide = ObjectCast<HtoneEdAide>(PeekAide());
    if (!aide)
        return;
    if (key == MNameIntern("DocMan"))
        aide->Enable(DocManFromManager(this) != nullptr && value != nullptr);
    else if (key == MNameIntern("CurrentHalftone"))
        aide->ShowHalftone(value);
}

Object* HtoneEd::CreateAide() { return MakePageAide<HtoneEdAide>(this, classid::kHtoneEdAide); }

// Builds the halftone from the three values and hands it to SetHalftone as one named command. A
// failure is posted under the command's name and does not reach the event handler.
void HtoneEd::ApplyHalftone(Object* screen, Fixed angle, Fixed frequency) {
    DocMan* doc = DocManFromManager(this);
    if (!doc)
        return;
    MName* name = GetCommandName(hpd::kUndoItem);
    try {
        OPtr<Object> halftone;
        // All three values must be at their defaults to remove the halftone. The default screen
        // with an angle of 45 and an empty frequency still builds a halftone, with frequency -1.
        const bool none = screen == hpd::ScreenName(0) && angle == -kFixedOne && frequency == -kFixedOne;
        if (!none) {
            // Converts 16.16 to the nearest whole number, so 53.6 becomes 54. A negative frequency
            // is mapped to -1 and not rounded.
            const auto whole = int16_t(frequency < 0 ? -1 : std::lround(frequency / 65536.0));
            halftone = NewHalftone(screen, angle, whole);
        }
        // With none set, halftone is still null here, and that null is what asks for the removal.
        SetHalftone(doc, name, halftone.get());
    } catch (const ExceptionRec& x) {
        PostError(x.code(), 0, name);
    }
}

// ---- HtoneEdAide

namespace halftone_page_detail {

// One handle for the whole program. InitAide sets it, and both the Destroy event and the aide's
// destructor clear it.
plat::WindowId& StyleChild() {
    static plat::WindowId child = 0;
    return child;
}

}  // namespace halftone_page_detail

plat::WindowId GetStyleHalftoneChild() {
    // The handle is tested again at each call, so a window that has gone reads as 0.
    plat::WindowId w = hpd::StyleChild();
    return w && plat::isWindow(w) ? w : 0;
}

HtoneEdAide::~HtoneEdAide() {
    // The flag is cleared first, because the child dialog's callback tests it and then stops
    // forwarding messages to this aide.
    if (inStyleDialog_) {
        // Inside the style dialog: the dialog owns the window, which only
        // forgets its aide.
        inStyleDialog_ = false;
        if (plat::WindowId w = GetDialogWindow(); w && plat::isWindow(w))
            SetWindowObject(w, nullptr);
        // Cleared only while it still names this aide's window, as a later aide may have stored
        // its own child there.
        if (hpd::StyleChild() == GetDialogWindow())
            hpd::StyleChild() = 0;
        SetDialogWindow(0);
        return;
    }
    // The aide lets go of the sheet before tearing it down. The tab is taken out of the panel
    // while the sheet still exists, and the sheet is deleted directly only if it has no live
    // window to destroy.
    KUISheet* sheet = GetSheet();
    SetSheet(nullptr);
    if (sheet && KUISheetIsLive(sheet)) {
        if (KUITabPanel* panel = sheet->GetKUITabPanel())
            panel->RemovePanelSheet(sheet);
        if (plat::WindowId w = sheet->GetHandle(); w && plat::isWindow(w))
            plat::destroy(w);
        else
            delete sheet;
    }
    SetDialogWindow(0);
}

VeltoAide* HtoneEdAide::InitAide(int32_t classId) {
    DialogAide::InitAide(classId);
    if (plat::WindowId host = GetStyleHostWindow(); host && plat::isWindow(host)) {
        // The graphic-style dialog is open: the page is a modeless child
        // dialog of its window, remembered as the style dialog's halftone
        // child.
        inStyleDialog_ = true;
        // inStyleDialog_ has to be set before the dialog is created, since the callback returns 0
        // without it and would swallow messages sent during creation. The callback captures a
        // plain pointer, so it checks that the aide is still valid on each message.
        HtoneEdAide* self = this;
        plat::WindowId child = CreateResourceDialog(kStyleTemplate, host, 0, [self](plat::Event& e) -> intptr_t {
            return IsValidObject(self) && self->inStyleDialog_ ? self->SheetEvent(e) : 0;
        });
        hpd::StyleChild() = child;
        if (child)
            plat::show(child, plat::SW_SHOW);
        return this;
    }
    KUITabPanel* panel = LoadPanelSheet(kTemplate, this, nullptr, nullptr, true);
    KUISheet* sheet = GetSheet();
    if (!panel || !sheet)
        return this;
    panel->SetSheetUID(panel->GetSheetIndex(sheet), classid::kHtoneEd);
    plat::WndProc groups = sheet->GetSheetWndProc();
    HtoneEdAide* self = this;
    // The aide sees each message first, and the sheet's earlier procedure gets what SheetEvent
    // answers with 0. A non-zero result from SheetEvent therefore keeps the message from the
    // earlier procedure.
    sheet->SetSheetWndProc([self, groups](plat::Event& e) -> intptr_t {
        if (IsValidObject(self))
            if (intptr_t own = self->SheetEvent(e))
                return own;
        return groups ? groups(e) : 0;
    });
    // The window exists before the procedure above is installed, so the page's set-up is started
    // by hand. The event goes straight to SheetEvent and does not pass through the earlier
    // procedure.
    if (plat::WindowId w = sheet->GetHandle()) {
        plat::Event init{};
        init.window = w;
        init.kind = plat::Ev::InitDialog;
        SheetEvent(init);
    }
    return this;
}

// Switches the controls with the flag but leaves the page's own window enabled in both cases.
void HtoneEdAide::Enable(bool flag) {
    if (plat::WindowId w = GetDialogWindow(); w && plat::isWindow(w)) {
        EnableWindowTree(w, flag);
        plat::enable(w, true);
    }
}

void HtoneEdAide::ShowHalftone(Object* halftone) {
    plat::WindowId w = GetDialogWindow();
    if (!w || !plat::isWindow(w))
        return;
    // Writing the fields below raises change notes, which the Command handler ignores while this
    // flag is set.
    showing_ = true;
    Fixed angle = -kFixedOne, frequency = -kFixedOne;
    // The marker for mixed values is no halftone, so it is tested before the cast. It selects no
    // entry, and angle and frequency stay at -1.0, which empties both fields.
    if (halftone == MultiValuedMarker()) {
        SetDlgComboSel(w, kScreen, -1);
    } else if (auto* h = halftone ? ObjectCast<Halftone>(halftone) : nullptr) {
        Object* screen = nullptr;
        h->GetScreen(&screen, &angle, &frequency);
        SetDlgComboSel(w, kScreen, ScreenListIndex(screen));
    } else {
        SetDlgComboSel(w, kScreen, 0);
    }
    if (angle < 0)
        plat::setDlgItemText(w, kAngle, "");
    else
        plat::setDlgItemText(w, kAngle, FormatFixedDecimals(angle, 2));
    // The dial is repainted explicitly, because the handler that does so after a change of the
    // angle text is muted by showing_.
    plat::invalidate(plat::dlgItem(w, kDial), static_cast<const plat::Rect*>(nullptr), true);
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS;
    if (frequency < 0) {
        plat::setDlgItemText(w, kFrequency, "");
        info.pos = 0;
    } else {
        // A stored frequency outside 4 to 300 is shown at the nearer limit, so 2.5 appears as 4.
        const Fixed clamped = std::clamp(frequency, Fixed(4 * kFixedOne), Fixed(300 * kFixedOne));
        plat::setDlgItemText(w, kFrequency, FixedToText(clamped));
        info.pos = int32_t(std::lround(clamped / 65536.0));
    }
    plat::setScroll(plat::dlgItem(w, kFrequencyBar), plat::SB_CTL, info);
    showing_ = false;
}

void HtoneEdAide::ReadHalftoneControls(Object** screen, Fixed* angle, Fixed* frequency) {
    plat::WindowId w = GetDialogWindow();
    // With no entry selected the index is -1, which reads as entry 0, the default screen.
    const int32_t entry = w ? GetDlgComboSel(w, kScreen) : 0;
    *screen = hpd::ScreenName(entry >= 1 && entry <= 3 ? entry : 0);
    *angle = IsDlgItemEmpty(w, kAngle) ? -kFixedOne : GetDlgItemAngle(w, kAngle);
    if (IsDlgItemEmpty(w, kFrequency)) {
        *frequency = -kFixedOne;
    } else {
        // An empty field has already given -1.0. Text that does not parse counts as 4, and a
        // number is limited to the range, so 500 becomes 300.
        Fixed typed = 0;
        if (!ParseDlgItemFixed(w, kFrequency, &typed))
            typed = 4 * kFixedOne;
        *frequency = std::clamp(typed, Fixed(4 * kFixedOne), Fixed(300 * kFixedOne));
    }
}

void HtoneEdAide::ApplyControls() {
    auto* page = ObjectCast<HtoneEd>(GetManager());
    if (!page)
        return;
    // Holds a reference so that the page outlives the call even if notifications from the command
    // let go of it.
    OPtr<HtoneEd> hold(page);
    Object* screen = nullptr;
    Fixed angle = 0, frequency = 0;
    ReadHalftoneControls(&screen, &angle, &frequency);
    page->ApplyHalftone(screen, angle, frequency);
}

// Moves the bar and the frequency text together but applies nothing until the scroll ends, so a
// whole drag makes one command.
void HtoneEdAide::Scroll(uint32_t request, int32_t position) {
    plat::WindowId w = GetDialogWindow();
    plat::WindowId bar = plat::dlgItem(w, kFrequencyBar);
    plat::ScrollInfo info;
    info.mask = plat::SIF_ALL;
    plat::scrollInfo(bar, plat::SB_CTL, info);
    // Steps start from the bar's position, not from the text: with 10 typed the bar stands at 20,
    // and one line down gives 21.
    int32_t pos = info.pos;
    switch (request) {
    case plat::SB_LINEUP: pos -= 1; break;
    case plat::SB_LINEDOWN: pos += 1; break;
    case plat::SB_PAGEUP: pos -= 10; break;
    case plat::SB_PAGEDOWN: pos += 10; break;
    case plat::SB_THUMBPOSITION:
    case plat::SB_THUMBTRACK: pos = position; break;
    case plat::SB_ENDSCROLL: ApplyControls(); return;
    default: return;
    }
    // A page down from 295 gives 305, which is brought back to 300.
    pos = std::clamp(pos, hpd::kBarLow, hpd::kBarHigh);
    info.mask = plat::SIF_POS;
    info.pos = pos;
    plat::setScroll(bar, plat::SB_CTL, info);
    // Without the flag the new text would come back as a change note and set the bar a second
    // time.
    showing_ = true;
    plat::setDlgItemText(w, kFrequency, std::to_string(pos));
    showing_ = false;
}

// Handles the messages of both hosts. A non-zero result means the message was dealt with; an
// exception ends here as 0.
intptr_t HtoneEdAide::SheetEvent(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            SetWindowObject(e.window, this);
            SetDialogWindow(e.window);
            showing_ = true;
            plat::setDlgItemText(e.window, kFrequency, "4");
            plat::setDlgItemText(e.window, kAngle, "0");
            // Filled only if the list is still empty. Items 1 to 4 land at entries 0 to 3, the
            // numbering ScreenListIndex and ReadHalftoneControls rely on.
            if (plat::sendDlgItem(e.window, kScreen, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0) <= 0)
                for (int32_t item = 1; item <= 4; ++item) {
                    const std::string text = LoadLanguageListString(kScreenList, item);
                    plat::sendDlgItem(e.window, kScreen, plat::Ev::Control, plat::CB_ADDSTRING, 0,
                                      reinterpret_cast<intptr_t>(text.c_str()));
                }
            plat::ScrollInfo info;
            info.mask = plat::SIF_RANGE | plat::SIF_POS;
            info.min = hpd::kBarLow;
            info.max = hpd::kBarHigh;
            info.pos = hpd::kBarLow;
            plat::setScroll(plat::dlgItem(e.window, kFrequencyBar), plat::SB_CTL, info);
            if (plat::WindowId dial = plat::dlgItem(e.window, kDial)) {
                plat::WndProc old = plat::proc(dial);
                // Painting, mouse and cursor messages go to the angle dial's procedure; everything
                // else stays with the control's previous one.
                plat::setProc(dial, [old](plat::Event& ev) -> intptr_t {
                    switch (ev.kind) {
                    case plat::Ev::Paint:
                    case plat::Ev::ButtonDown:
                    case plat::Ev::MouseMove:
                    case plat::Ev::ButtonUp:
                    case plat::Ev::SetCursor: return AngleDialProc(ev);
                    default: return old ? old(ev) : plat::defaultProc(ev);
                    }
                });
            }
            showing_ = false;
            // Values published before the window existed could not be shown, so the page catches
            // up with the current halftone and document here.
            if (auto* page = ObjectCast<HtoneEd>(GetManager())) {
                ShowHalftone(page->GetValue(MNameIntern("CurrentHalftone")));
                Enable(DocManFromManager(page) != nullptr);
            }
            return 0;
        }
        case plat::Ev::Destroy:
            if (GetDialogWindow() == e.window) {
                SetDialogWindow(0);
                if (inStyleDialog_) {
                    // The style dialog closed first: the aide becomes a
                    // panel sheet again and its page stops following the
                    // document.
                    inStyleDialog_ = false;
                    if (hpd::StyleChild() == e.window)
                        hpd::StyleChild() = 0;
                    if (auto* page = ObjectCast<HtoneEd>(GetManager()))
                        page->Hide();
                }
            }
            return 0;
        case plat::Ev::Command: {
            // Drops the notes raised by the page's own writes to its controls.
            if (showing_)
                return 0;
            const uint32_t note = plat::hiWord(e.wparam);
            plat::WindowId w = e.window;
            switch (e.code) {
            case kScreen:
                if (note == plat::CBN_SELCHANGE)
                    ApplyControls();
                return 1;
            case kAngle:
                // Typing an angle only redraws the dial. The value is applied by Enter, or along
                // with any other control that applies.
                if (note == plat::EN_CHANGE)
                    plat::invalidate(plat::dlgItem(w, kDial), static_cast<const plat::Rect*>(nullptr), true);
                return 1;
            case kDialChangedCommand:
                ApplyControls();
                return 1;
            case kFrequency:
                if (note == plat::EN_CHANGE) {
                    int32_t typed = 0;
                    if (GetDlgItemLong(w, kFrequency, &typed)) {
                        plat::ScrollInfo info;
                        info.mask = plat::SIF_POS;
                        // Typing moves the bar but leaves the text alone: 12 puts the bar at 20
                        // while the field keeps 12.
                        info.pos = std::clamp(typed, hpd::kBarLow, hpd::kBarHigh);
                        plat::setScroll(plat::dlgItem(w, kFrequencyBar), plat::SB_CTL, info);
                    }
                }
                return 1;
            case plat::IDOK:
                ApplyControls();
                ActivateFrameWindow();
                return 1;
            default:
                return 0;
            }
        }
        case plat::Ev::HScroll:
        case plat::Ev::VScroll:
            // The message's lparam names the scroll bar that sent it, and other bars are left to
            // the default handling.
            if (plat::WindowId(e.lparam) == plat::dlgItem(e.window, kFrequencyBar)) {
                Scroll(e.code, int32_t(plat::hiWord(e.wparam)));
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

}  // namespace iw
