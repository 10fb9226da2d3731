/*
 * Shows a live page preview in a dialog's pane, lets the user drag the artwork on the sheet, and
 * runs a smaller printer setup dialog built around that preview. All functions share one state
 * record, so one pane at a time carries the preview. InitPrintPreviewControls fills the dialog's
 * controls, UpdatePrintPreview reads the chosen page back from them, and ShowPreviewPage hooks the
 * pane and makes or refreshes the page. From then on paint and mouse events pass through
 * PreviewAreaProc. When the dialog ends, the page moves are first committed or reverted, then
 * ReleasePrintPreview unhooks the pane.
 */
#include "Win/Panels/PrintSetupPreview.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MCursor.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "print/Preview.h"
#include "print/PrintDoc.h"
#include "print/PrintPreview.h"
#include "print/PrintPreviewMgr.h"
#include "print/PrintPreviewUtil.h"

namespace iw {

namespace {

PrefDefault gPreviewModeDefault("PrintPreviewMode", "2");

// Carries the preview mode in the settings while the dialog is open; the preference of the same
// meaning is written from it on OK.
constexpr TagId kPreviewModeTag = 15643;

DocMan* DocumentOf(PrintDoc* settings) {
    return settings ? settings->GetDocument() : nullptr;
}

// A pane pixel as a y-up screen point of the preview.
FixedPoint ScreenPoint(plat::WindowId area, plat::Point p) {
    // Window pixels count down from the top, so y is flipped: in a pane 200 pixels high, pixel
    // (10, 30) becomes (10, 170), in units of kFixedOne.
    const plat::Rect c = plat::clientRect(area);
    return FixedPoint{p.x * kFixedOne, (c.height() - p.y) * kFixedOne};
}

}  // namespace

namespace setuppreview_detail {

// The manager, the pane and the pane's former procedure are set together by ShowPreviewPage and
// cleared together by ReleasePrintPreview.
struct PreviewState : RuntimeState {
    OPtr<PrintPreviewMgr> manager;
    Preview* current = nullptr;  // held by the manager's list
    OPtr<Object> settings;
    // Mouse position of the last drag step, in pane pixels; it has meaning only while dragging is
    // set.
    plat::Point last{};
    bool dragging = false;
    plat::WindowId area = 0;
    // The procedure the pane had before it was hooked. It receives the events the preview doesn't
    // handle.
    plat::WndProc areaProc;
};

PreviewState& State() {
    return Runtime::Get().State<PreviewState>();
}

// Null both when nothing is shown and when the current preview is of another type; ShowPreviewPage
// tells the two apart by looking at the state's pointer as well.
PrintPreview* CurrentPage() {
    return ObjectCast<PrintPreview>(State().current);
}

Preview* MakePagePreview(PrintDoc*, int32_t page, const FixedRect& paper, const FixedRect& imageable,
                         const FixedRect& client, uint32_t flags, plat::WindowId window) {
    return NewPrintPreview(page, paper, &imageable, &client, flags, window);
}

intptr_t PreviewAreaProc(plat::Event& e) {
    PreviewState& st = State();
    PrintPreview* preview = CurrentPage();
    switch (e.kind) {
    case plat::Ev::Paint: {
        plat::Rect painted;
        bool erase = false;
        if (auto dc = plat::DC::paint(e.window, painted, erase)) {
            if (preview)
                preview->Paint(*dc);
            else
                dc->fillRect(plat::clientRect(e.window), plat::Brush::solid(plat::rgb(160, 160, 160)));
            // The frame is drawn last so that the page can't cover it.
            const plat::Rect c = plat::clientRect(e.window);
            dc->frameRect(c, plat::Brush::solid(plat::rgb(0, 0, 0)));
        }
        return 0;
    }
    case plat::Ev::SetCursor: {
        const plat::Point p = plat::fromScreen(e.window, plat::cursorPos());
        // During a drag the page cursor stays even when the mouse has left the sheet.
        const bool onPage = st.dragging || (preview && preview->HitSheet(ScreenPoint(e.window, p)));
        const plat::CursorId cursor = LoadCursorResource(
            GetProgramModule(), plat::ResId(static_cast<uint32_t>(onPage ? kPreviewPageCursor : kPreviewOffPageCursor)));
        plat::setCursor(cursor ? cursor : plat::loadCursor(plat::IDC_ARROW));
        // A nonzero answer stops further cursor handling, which could otherwise replace the cursor
        // just set.
        return 1;
    }
    case plat::Ev::MouseMove:
        if (st.dragging && preview) {
            const plat::Point p = plat::pointOf(e.lparam);
            // The artwork follows the mouse: the page's print rectangle, the
            // part of the document the paper shows, moves the other way.
            preview->DragBy(FixedPoint{(st.last.x - p.x) * kFixedOne, (p.y - st.last.y) * kFixedOne});
            // Each step passes on only the distance since the previous one. From (100, 50) to
            // (110, 45), right and up, DragBy gets (-10, -5) times kFixedOne, and the next step
            // counts from (110, 45).
            st.last = p;
            plat::invalidate(e.window, static_cast<const plat::Rect*>(nullptr), false);
        }
        return 0;
    case plat::Ev::ButtonDown:
        if (e.code == plat::VK_LBUTTON && preview && preview->HitSheet(ScreenPoint(e.window, plat::pointOf(e.lparam)))) {
            // Capture keeps move and release events coming when the mouse leaves the pane; without
            // it a release outside would go unseen and dragging would stay set.
            plat::setCapture(e.window);
            st.dragging = true;
            st.last = plat::pointOf(e.lparam);
            return 0;
        }
        break;
    case plat::Ev::ButtonUp:
        if (e.code == plat::VK_LBUTTON && st.dragging) {
            plat::releaseCapture();
            st.dragging = false;
            return 0;
        }
        break;
    default: break;
    }
    return st.areaProc ? st.areaProc(e) : plat::defaultProc(e);
}

}  // namespace setuppreview_detail

using setuppreview_detail::State;

void InstallSetupPreview() {
    SetPrintPreviewMaker(&setuppreview_detail::MakePagePreview);
}

void CommitPagePlacement(DocMan*) {
    // Commit has to come first, since cancelling drops the offsets that are still pending.
    CommitPrintOffsets();
    CancelPendingOffsets();
}

void RevertPagePlacement(DocMan*) {
    CancelPendingOffsets();
}

Preview* GetCurrentPreview() {
    return State().current;
}

// Doesn't touch pending page moves, so callers settle those themselves. With nothing shown, a
// further call changes nothing.
void ReleasePrintPreview() {
    auto& st = State();
    // The pane may already be destroyed, so its procedure is put back only while the window
    // exists.
    if (st.area && plat::isWindow(st.area) && st.areaProc)
        plat::setProc(st.area, st.areaProc);
    st.areaProc = nullptr;
    st.area = 0;
    // Cleared along with the manager, whose list holds the preview; a pointer kept longer could
    // dangle.
    st.current = nullptr;
    st.manager = nullptr;
    st.settings = nullptr;
    st.dragging = false;
}

void ShowPreviewPage(plat::WindowId area, PrintDoc* settings, int32_t page) {
    auto& st = State();
    if (!area || !settings)
        return;
    if (!st.manager || st.area != area) {
        // Releasing first gives the former pane its own procedure back before the saved one is
        // overwritten, and ends any drag begun there.
        ReleasePrintPreview();
        st.manager = NewPrintPreviewMgr(settings, area);
        st.area = area;
        st.areaProc = plat::setProc(area, &setuppreview_detail::PreviewAreaProc);
    }
    // Set after the possible release above, which clears it; UpdatePrintPreview falls back on it
    // when called without settings.
    st.settings = settings;
    auto* current = setuppreview_detail::CurrentPage();
    if (st.current && !current) {
        st.manager->RemovePreview(st.current);
        st.current = nullptr;
    }
    // With page 3 shown, asking for page 5 drops the preview and makes a new one below, while
    // asking for page 3 again only hands over the settings and redraws.
    if (current && current->GetPageNumber() != page) {
        // The placements made on the page shown so far stay pending until
        // the dialog ends; the preview goes.
        st.manager->RemovePreview(current);
        st.current = nullptr;
    } else if (current) {
        st.manager->SetPrintDoc(settings);
        st.manager->RedrawAll();
        return;
    }
    // A failed page setup is not passed on; the preview is still requested.
    try {
        settings->SetupPage(page);
    } catch (const ExceptionRec&) {
    }
    st.manager->SetPrintDoc(settings);
    // If no preview comes back, the pane paints plain grey.
    st.current = st.manager->AddPreview(page);
    if (st.current)
        st.manager->SetCurrent(st.current);
    plat::invalidate(area, static_cast<const plat::Rect*>(nullptr), true);
}

void InitPrintPreviewControls(plat::WindowId dialog, PrintDoc* settings, bool printArea) {
    using namespace setupdlg;
    State().settings = settings;
    const int32_t mode = GetPrefInteger("PrintPreviewMode");
    PutTagInt(settings, kPreviewModeTag, mode);
    plat::show(plat::dlgItem(dialog, kTilingNote),
               GetTagInt(settings, printtag::kTiling) == kTilingAuto ? plat::SW_SHOW : plat::SW_HIDE);
    const auto send = [&](uint32_t id, uint32_t msg, uintptr_t w, intptr_t l) {
        return plat::sendDlgItem(dialog, id, plat::Ev::Control, msg, w, l);
    };
    send(kPreviewMode, plat::CB_RESETCONTENT, 0, 0);
    for (int32_t i = 1; i <= 3; ++i) {
        const std::string text = LoadLanguageListString(kPreviewModeTexts, i);
        send(kPreviewMode, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    }
    // Entries 0, 1 and 2 stand for modes 4, 1 and 2; a mode other than 1 or 2 selects entry 0.
    send(kPreviewMode, plat::CB_SETCURSEL, mode == 2 ? 2 : mode == 1 ? 1 : 0, 0);
    send(kPreviewPage, plat::CB_RESETCONTENT, 0, 0);
    DocMan* document = DocumentOf(settings);
    MList* pages = document ? document->GetPageList() : nullptr;
    const int32_t count = pages ? pages->Count() : 0;
    for (int32_t i = 1; i <= count; ++i) {
        const std::string text = std::to_string(i);
        send(kPreviewPage, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    }
    Object* currentPage = document ? document->GetValue("CurrentPage") : nullptr;
    // The list index serves directly as the entry index, so index 3 selects the text "4". A
    // missing or unlisted current page selects the first entry.
    const int32_t at = pages && currentPage ? pages->IndexOf(currentPage) : 0;
    send(kPreviewPage, plat::CB_SETCURSEL, static_cast<uintptr_t>(std::max(at, 0)), 0);
    // The disabled page box is also the record of print-area mode: UpdatePrintPreview reads it
    // back instead of taking a flag.
    for (uint32_t id : {kPreviewPage, kPreviousPage, kNextPage})
        plat::enable(plat::dlgItem(dialog, id), !printArea);
}

void UpdatePrintPreview(plat::WindowId dialog, PrintDoc* settings) {
    using namespace setupdlg;
    if (!settings)
        settings = ObjectCast<PrintDoc>(State().settings.get());
    const bool printArea = !plat::isEnabled(plat::dlgItem(dialog, kPreviewPage));
    const intptr_t at = plat::sendDlgItem(dialog, kPreviewPage, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
    // Print area is page 0. Otherwise entry 4 gives page 5, and no selection (-1) gives page 1.
    const int32_t page = printArea ? 0 : at < 0 ? 1 : static_cast<int32_t>(at) + 1;
    ShowPreviewPage(plat::dlgItem(dialog, kPreviewArea), settings, page);
}

namespace setuppreview_detail {

// Lives on the stack of RunOtherPrinterSetup, which stays there until the modal dialog has closed,
// so the dialog may keep a bare pointer to it.
struct OtherSetup {
    PrintDoc* settings = nullptr;
    bool printArea = false;
};

void StepPage(plat::WindowId dialog, int32_t step) {
    using namespace setupdlg;
    const intptr_t count = plat::sendDlgItem(dialog, kPreviewPage, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0);
    const intptr_t at = plat::sendDlgItem(dialog, kPreviewPage, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
    // Stops at both ends: with 5 pages, a step on from entry 4 stays at 4. An empty box gives 0.
    const intptr_t next = std::clamp<intptr_t>(at + step, 0, std::max<intptr_t>(count - 1, 0));
    // Selecting by message sends no change notification, so the caller must refresh the preview
    // itself.
    plat::sendDlgItem(dialog, kPreviewPage, plat::Ev::Control, plat::CB_SETCURSEL, static_cast<uintptr_t>(next), 0);
}

}  // namespace setuppreview_detail

bool RunOtherPrinterSetup(plat::WindowId owner, PrintDoc* settings, bool printArea) {
    using namespace setupdlg;
    if (!settings)
        return false;
    setuppreview_detail::OtherSetup request{settings, printArea};
    const intptr_t result = RunResourceDialog(
        kOtherPrinterSetupDialog, owner, reinterpret_cast<intptr_t>(&request), [](plat::Event& e) -> intptr_t {
            // Null until InitDialog has stored the request, hence the check before commands are
            // handled.
            auto* req = reinterpret_cast<setuppreview_detail::OtherSetup*>(plat::prop(e.window, "OtherSetup"));
            switch (e.kind) {
            case plat::Ev::InitDialog: {
                req = reinterpret_cast<setuppreview_detail::OtherSetup*>(e.lparam);
                plat::setProp(e.window, "OtherSetup", e.lparam);
                for (TagId id : {printtag::kRegistrationMarks, printtag::kCropMarks, printtag::kMirrored,
                                 printtag::kUseDescription})
                    PutTagBool(req->settings, id, false);
                // Must run before UpdatePrintPreview, which reads the page box's selection and
                // enabled state.
                InitPrintPreviewControls(e.window, req->settings, req->printArea);
                CheckDlgItem(e.window, kAutoOrientation, GetTagBool(req->settings, printtag::kAutoOrientation));
                UpdatePrintPreview(e.window, req->settings);
                CenterWindowOnFrame(e.window);
                ModalDisableWindows(e.window, true);
                return 1;
            }
            case plat::Ev::Command: {
                if (!req)
                    return 0;
                const uint32_t id = plat::loWord(e.wparam) ? plat::loWord(e.wparam) : e.code;
                const uint32_t note = plat::hiWord(e.wparam);
                DocMan* document = DocumentOf(req->settings);
                switch (id) {
                case plat::IDOK:
                    SetPrefByName("PrintPreviewMode", std::to_string(GetTagInt(req->settings, kPreviewModeTag)));
                    CommitPagePlacement(document);
                    ReleasePrintPreview();
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                case plat::IDCANCEL:
                    RevertPagePlacement(document);
                    ReleasePrintPreview();
                    EndModalDialog(e.window, plat::IDCANCEL);
                    return 1;
                case kPreviewPage:
                    // Other notifications, such as the list dropping down, need no refresh.
                    if (note == plat::CBN_SELCHANGE)
                        UpdatePrintPreview(e.window, req->settings);
                    return 1;
                case kPreviewMode:
                    if (note == plat::CBN_SELCHANGE) {
                        const intptr_t at = plat::sendDlgItem(e.window, kPreviewMode, plat::Ev::Control,
                                                              plat::CB_GETCURSEL, 0, 0);
                        // Inverse of the selection made in InitPrintPreviewControls: entry 0, or
                        // no selection, gives mode 4.
                        PutTagInt(req->settings, kPreviewModeTag, at == 1 ? 1 : at == 2 ? 2 : 4);
                        UpdatePrintPreview(e.window, req->settings);
                    }
                    return 1;
                case kAutoOrientation:
                    PutTagBool(req->settings, printtag::kAutoOrientation, IsDlgItemChecked(e.window, kAutoOrientation));
                    UpdatePrintPreview(e.window, req->settings);
                    return 1;
                case kPreviousPage:
                case kNextPage:
                    setuppreview_detail::StepPage(e.window, id == kNextPage ? 1 : -1);
                    UpdatePrintPreview(e.window, req->settings);
                    return 1;
                default: return 0;
                }
            }
            // Reached after OK and Cancel alike, so the windows disabled at opening are enabled
            // again either way.
            case plat::Ev::Destroy:
                ModalDisableWindows(e.window, false);
                plat::removeProp(e.window, "OtherSetup");
                return 0;
            default: return 0;
            }
        });
    return result == plat::IDOK;
}

}  // namespace iw
