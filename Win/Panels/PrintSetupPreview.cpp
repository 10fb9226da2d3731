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
#include "print/PrintPreviewMgr.h"

namespace iw {

namespace {

PrefDefault gPreviewModeDefault("PrintPreviewMode", "2");

constexpr TagId kPreviewModeTag = 15643;
// A page without a pending placement holds -1.0 in both pending tags.
constexpr Fixed kNoPlacement = -kFixedOne;

DocMan* DocumentOf(PrintDoc* settings) {
    return settings ? settings->GetDocument() : nullptr;
}

Object* PageRecord(DocMan* document, int32_t page) {
    MList* pages = document ? document->GetPageList() : nullptr;
    if (!pages || page < 1 || page > pages->Count())
        return nullptr;
    return pages->At(page - 1);
}

// The page's print origin in document coordinates: the pending placement,
// else the committed one, else the page's own corner.
FixedPoint PrintOrigin(Object* page) {
    const FixedRect r = PageGetRect(page);
    const Fixed px = GetTagFixed(page, tag::kPagePlacementX), py = GetTagFixed(page, tag::kPagePlacementY);
    if (HasTag(page, tag::kPagePlacementX) && (px != kNoPlacement || py != kNoPlacement))
        return FixedPoint{px, py};
    const Fixed cx = GetTagFixed(page, tag::kPagePrintX), cy = GetTagFixed(page, tag::kPagePrintY);
    if (cx != 0 || cy != 0)
        return FixedPoint{cx, cy};
    return FixedPoint{r.x0, r.y0};
}

}  // namespace

// The least print preview: the sheet fitted into the pane, the printable
// area on it and the page placed where it prints, centred in the printable
// area and moved by the page's placement.
class PagePreview : public Preview {
public:
    void Setup(PrintDoc* job, int32_t page, const FixedRect& paper, const FixedRect& imageable,
               const FixedRect& client) {
        job_ = job;
        pageNumber_ = page;
        paper_ = paper;
        imageable_ = imageable;
        client_ = client;
        Place();
    }
    bool HitPage(plat::Point p) const {
        const plat::Rect r = PageOnScreen();
        return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    }
    // Moves the page by a mouse move in pixels; the placement follows.
    void DragBy(int32_t dx, int32_t dy) {
        if (scale_ <= 0 || pageNumber_ < 1)
            return;
        const FixedPoint delta{DoubleToFixed(dx / scale_), DoubleToFixed(-dy / scale_)};
        // The page stays on the drawing area's positive side (MoveBy).
        MoveBy(delta, previewkind::kPage);
        FixedRect after;
        GetRect(&after, previewkind::kPage);
        StorePosition(after);
    }
    void Paint(plat::DC& dc) const {
        const plat::Rect client{0, 0, static_cast<int32_t>(client_.x1 >> 16), static_cast<int32_t>(client_.y1 >> 16)};
        dc.fillRect(client, plat::Brush::solid(plat::rgb(160, 160, 160)));
        const plat::Rect sheet = OnScreen(paper_);
        dc.fillRect(plat::Rect{sheet.left + 4, sheet.top + 4, sheet.right + 4, sheet.bottom + 4},
                    plat::Brush::solid(plat::rgb(90, 90, 90)));
        dc.fillRect(sheet, plat::Brush::solid(plat::rgb(255, 255, 255)));
        dc.frameRect(sheet, plat::Brush::solid(plat::rgb(0, 0, 0)));
        const plat::Rect printable = OnScreen(imageable_);
        dc.frameRect(printable, plat::Brush::solid(plat::rgb(150, 150, 200)));
        const plat::Rect page = PageOnScreen();
        dc.fillRect(page, plat::Brush::solid(plat::rgb(205, 220, 245)));
        dc.frameRect(page, plat::Brush::solid(plat::rgb(20, 40, 120)));
    }
    void SetRect(const FixedRect& rect, int32_t kind) override {
        if (kind == previewkind::kPaper || kind == previewkind::kImageable) {
            FixedRect& stored = kind == previewkind::kPaper ? paper_ : imageable_;
            if (stored.x0 == rect.x0 && stored.y0 == rect.y0 && stored.x1 == rect.x1 && stored.y1 == rect.y1)
                return;
            stored = rect;
            Place();
            return;
        }
        Preview::SetRect(rect, kind);
    }
    void Draw() override {
        if (GetWindow())
            plat::invalidate(GetWindow(), static_cast<const plat::Rect*>(nullptr), false);
    }
    int32_t PageNumber() const { return pageNumber_; }

private:
    void Place() {
        const double cw = FixedToDouble(client_.x1 - client_.x0) - 18, ch = FixedToDouble(client_.y1 - client_.y0) - 20;
        const double pw = std::max(1.0, FixedToDouble(paper_.x1 - paper_.x0));
        const double ph = std::max(1.0, FixedToDouble(paper_.y1 - paper_.y0));
        scale_ = std::max(0.01, std::min(cw / pw, ch / ph));
        left_ = 10 + (cw - pw * scale_) / 2;
        top_ = 10 + (ch - ph * scale_) / 2;
        FixedRect shown = imageable_;
        PrintDoc* job = ObjectCast<PrintDoc>(job_.get());
        if (Object* page = PageRecord(DocumentOf(job), pageNumber_)) {
            const FixedRect r = PageGetRect(page);
            const Fixed w = r.x1 - r.x0, h = r.y1 - r.y0;
            // Centred in the printable area, moved by the placement.
            const FixedPoint origin = PrintOrigin(page);
            const Fixed x = imageable_.x0 + ((imageable_.x1 - imageable_.x0) - w) / 2 + (r.x0 - origin.x);
            const Fixed y = imageable_.y0 + ((imageable_.y1 - imageable_.y0) - h) / 2 + (r.y0 - origin.y);
            shown = FixedRect{std::max<Fixed>(x, 0), std::max<Fixed>(y, 0), std::max<Fixed>(x, 0) + w,
                              std::max<Fixed>(y, 0) + h};
        }
        Preview::SetRect(shown, previewkind::kPage);
    }
    // The page record's pending placement from the page's place on the paper.
    void StorePosition(const FixedRect& placed) {
        PrintDoc* job = ObjectCast<PrintDoc>(job_.get());
        Object* page = PageRecord(DocumentOf(job), pageNumber_);
        if (!page)
            return;
        const FixedRect r = PageGetRect(page);
        const Fixed w = r.x1 - r.x0, h = r.y1 - r.y0;
        const Fixed cx = imageable_.x0 + ((imageable_.x1 - imageable_.x0) - w) / 2;
        const Fixed cy = imageable_.y0 + ((imageable_.y1 - imageable_.y0) - h) / 2;
        PutTagFixed(page, tag::kPagePlacementX, r.x0 - (placed.x0 - cx));
        PutTagFixed(page, tag::kPagePlacementY, r.y0 - (placed.y0 - cy));
    }
    plat::Rect OnScreen(const FixedRect& r) const {
        const double ph = FixedToDouble(paper_.y1 - paper_.y0);
        const auto x = [&](Fixed v) { return static_cast<int32_t>(std::lround(left_ + FixedToDouble(v) * scale_)); };
        const auto y = [&](Fixed v) {
            return static_cast<int32_t>(std::lround(top_ + (ph - FixedToDouble(v)) * scale_));
        };
        return plat::Rect{x(r.x0), y(r.y1), x(r.x1), y(r.y0)};
    }
    plat::Rect PageOnScreen() const {
        FixedRect page;
        const_cast<PagePreview*>(this)->GetRect(&page, previewkind::kPage);
        return OnScreen(page);
    }

    OPtr<Object> job_;
    int32_t pageNumber_ = 0;
    FixedRect paper_{}, imageable_{}, client_{};
    double scale_ = 1, left_ = 0, top_ = 0;
};

namespace setuppreview_detail {

struct PreviewState : RuntimeState {
    OPtr<PrintPreviewMgr> manager;
    Preview* current = nullptr;  // held by the manager's list
    OPtr<Object> settings;
    plat::Point last{};
    bool dragging = false;
    plat::WindowId area = 0;
    plat::WndProc areaProc;
    // The last page preview this file made: the current preview is one of
    // its own only when it is this one.
    Preview* made = nullptr;
};

PreviewState& State() {
    return Runtime::Get().State<PreviewState>();
}

PagePreview* CurrentPage() {
    PreviewState& st = State();
    return st.current && st.current == st.made ? static_cast<PagePreview*>(st.current) : nullptr;
}

Preview* MakePagePreview(PrintDoc* job, int32_t page, const FixedRect& paper, const FixedRect& imageable,
                         const FixedRect& client, uint32_t flags, plat::WindowId window) {
    PagePreview* made = NewObjectInitWith<PagePreview>([&](PagePreview& p) {
        p.Init(classid::kPreview, paper, client, nullptr, ScalePair{}, 0, window);
        p.SetFlags(flags);
        p.Setup(job, page, paper, imageable, client);
    });
    State().made = made;
    return made;
}

intptr_t PreviewAreaProc(plat::Event& e) {
    PreviewState& st = State();
    PagePreview* preview = CurrentPage();
    switch (e.kind) {
    case plat::Ev::Paint: {
        plat::Rect painted;
        bool erase = false;
        if (auto dc = plat::DC::paint(e.window, painted, erase)) {
            if (preview)
                preview->Paint(*dc);
            else
                dc->fillRect(plat::clientRect(e.window), plat::Brush::solid(plat::rgb(160, 160, 160)));
            const plat::Rect c = plat::clientRect(e.window);
            dc->frameRect(c, plat::Brush::solid(plat::rgb(0, 0, 0)));
        }
        return 0;
    }
    case plat::Ev::SetCursor: {
        const plat::Point p = plat::fromScreen(e.window, plat::cursorPos());
        const bool onPage = st.dragging || (preview && preview->HitPage(p));
        const plat::CursorId cursor = LoadCursorResource(
            GetProgramModule(), plat::ResId(static_cast<uint32_t>(onPage ? kPreviewPageCursor : kPreviewOffPageCursor)));
        plat::setCursor(cursor ? cursor : plat::loadCursor(plat::IDC_ARROW));
        return 1;
    }
    case plat::Ev::MouseMove:
        if (st.dragging && preview) {
            const plat::Point p = plat::pointOf(e.lparam);
            preview->DragBy(p.x - st.last.x, p.y - st.last.y);
            st.last = p;
            plat::invalidate(e.window, static_cast<const plat::Rect*>(nullptr), false);
        }
        return 0;
    case plat::Ev::ButtonDown:
        if (e.code == plat::VK_LBUTTON && preview && preview->HitPage(plat::pointOf(e.lparam))) {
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

void CommitPagePlacement(DocMan* document) {
    MList* pages = document ? document->GetPageList() : nullptr;
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        Object* page = pages->At(i);
        if (!HasTag(page, tag::kPagePlacementX))
            continue;
        const Fixed x = GetTagFixed(page, tag::kPagePlacementX), y = GetTagFixed(page, tag::kPagePlacementY);
        if (x != kNoPlacement || y != kNoPlacement) {
            PutTagFixed(page, tag::kPagePrintX, x);
            PutTagFixed(page, tag::kPagePrintY, y);
        }
        PutTagFixed(page, tag::kPagePlacementX, kNoPlacement);
        PutTagFixed(page, tag::kPagePlacementY, kNoPlacement);
    }
}

void RevertPagePlacement(DocMan* document) {
    MList* pages = document ? document->GetPageList() : nullptr;
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        Object* page = pages->At(i);
        if (!HasTag(page, tag::kPagePlacementX))
            continue;
        PutTagFixed(page, tag::kPagePlacementX, kNoPlacement);
        PutTagFixed(page, tag::kPagePlacementY, kNoPlacement);
    }
}

Preview* GetCurrentPreview() {
    return State().current;
}

void ReleasePrintPreview() {
    auto& st = State();
    if (st.area && plat::isWindow(st.area) && st.areaProc)
        plat::setProc(st.area, st.areaProc);
    st.areaProc = nullptr;
    st.area = 0;
    st.current = nullptr;
    st.made = nullptr;
    st.manager = nullptr;
    st.settings = nullptr;
    st.dragging = false;
}

void ShowPreviewPage(plat::WindowId area, PrintDoc* settings, int32_t page) {
    auto& st = State();
    if (!area || !settings)
        return;
    if (!st.manager || st.area != area) {
        ReleasePrintPreview();
        st.manager = NewPrintPreviewMgr(settings, area);
        st.area = area;
        st.areaProc = plat::setProc(area, &setuppreview_detail::PreviewAreaProc);
    }
    st.settings = settings;
    auto* current = setuppreview_detail::CurrentPage();
    if (st.current && !current) {
        st.manager->RemovePreview(st.current);
        st.current = nullptr;
    }
    if (current && current->PageNumber() != page) {
        // The placements made on the page shown so far stay pending until
        // the dialog ends; the preview goes.
        st.manager->RemovePreview(current);
        st.current = nullptr;
    } else if (current) {
        st.manager->SetPrintDoc(settings);
        st.manager->RedrawAll();
        return;
    }
    try {
        settings->SetupPage(page);
    } catch (const ExceptionRec&) {
    }
    st.manager->SetPrintDoc(settings);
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
    const int32_t at = pages && currentPage ? pages->IndexOf(currentPage) : 0;
    send(kPreviewPage, plat::CB_SETCURSEL, static_cast<uintptr_t>(std::max(at, 0)), 0);
    for (uint32_t id : {kPreviewPage, kPreviousPage, kNextPage})
        plat::enable(plat::dlgItem(dialog, id), !printArea);
}

void UpdatePrintPreview(plat::WindowId dialog, PrintDoc* settings) {
    using namespace setupdlg;
    if (!settings)
        settings = ObjectCast<PrintDoc>(State().settings.get());
    const bool printArea = !plat::isEnabled(plat::dlgItem(dialog, kPreviewPage));
    const intptr_t at = plat::sendDlgItem(dialog, kPreviewPage, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
    const int32_t page = printArea ? 0 : at < 0 ? 1 : static_cast<int32_t>(at) + 1;
    ShowPreviewPage(plat::dlgItem(dialog, kPreviewArea), settings, page);
}

namespace setuppreview_detail {

struct OtherSetup {
    PrintDoc* settings = nullptr;
    bool printArea = false;
};

void StepPage(plat::WindowId dialog, int32_t step) {
    using namespace setupdlg;
    const intptr_t count = plat::sendDlgItem(dialog, kPreviewPage, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0);
    const intptr_t at = plat::sendDlgItem(dialog, kPreviewPage, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
    const intptr_t next = std::clamp<intptr_t>(at + step, 0, std::max<intptr_t>(count - 1, 0));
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
            auto* req = reinterpret_cast<setuppreview_detail::OtherSetup*>(plat::prop(e.window, "OtherSetup"));
            switch (e.kind) {
            case plat::Ev::InitDialog: {
                req = reinterpret_cast<setuppreview_detail::OtherSetup*>(e.lparam);
                plat::setProp(e.window, "OtherSetup", e.lparam);
                for (TagId id : {printtag::kRegistrationMarks, printtag::kCropMarks, printtag::kMirrored,
                                 printtag::kUseDescription})
                    PutTagBool(req->settings, id, false);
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
                    if (note == plat::CBN_SELCHANGE)
                        UpdatePrintPreview(e.window, req->settings);
                    return 1;
                case kPreviewMode:
                    if (note == plat::CBN_SELCHANGE) {
                        const intptr_t at = plat::sendDlgItem(e.window, kPreviewMode, plat::Ev::Control,
                                                              plat::CB_GETCURSEL, 0, 0);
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
