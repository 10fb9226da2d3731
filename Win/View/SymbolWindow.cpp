/*
 * Builds a symbol's editing window from nested platform windows and puts one aide in charge of
 * them. NewSymbolWindow makes the model object, whose CreateAide hands the document to the aide;
 * CreateWindow then makes the container, the bar with its check box and the inner document window,
 * parents before children. The two window procedures find the aide through the window handle and
 * pass it resizing, focus and clicks. ForgetHandle and Dispose zero the stored handles, which the
 * other methods test before use.
 */
#include "Win/View/SymbolWindow.h"

#include <algorithm>

#include "Core/Db/BaseDocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/mdi.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(SymbolWindow);
IW_REGISTER_CLASS(SymbolWindowAide);

namespace symbol_window_detail {

// The bar's texts: item 1 half the check box's width, item 5 its text.
constexpr int32_t kBarStrings = 25407;
constexpr int32_t kBarWidthItem = 1;
constexpr int32_t kBarTextItem = 5;
constexpr int32_t kCheckBoxLeft = 20;
constexpr int32_t kCheckBoxTop = 6;
constexpr int32_t kCheckBoxHeight = 16;

SymbolWindowAide* AideOfWindow(plat::WindowId window) {
    return ObjectCast<SymbolWindowAide>(GetWindowObject(window));
}

// The container: the sizing of its two children, otherwise the document
// windows' procedure (activation, closing, keys) on the same aide.
intptr_t ContainerProc(plat::Event& e) {
    using plat::Ev;
    if (e.kind == Ev::Size) {
        // A minimised container has no useful client area, so the children keep their sizes until
        // a later size message.
        if (SymbolWindowAide* aide = AideOfWindow(e.window); aide && e.code != plat::SIZE_MINIMIZED)
            aide->LayoutChildren();
        return plat::mdi::defChildProc(e);
    }
    if (e.kind == Ev::SetFocus) {
        // The keys go to the document window inside.
        if (SymbolWindowAide* aide = AideOfWindow(e.window); aide && plat::isWindow(aide->GetHWND()))
            plat::setFocus(aide->GetHWND());
        return 0;
    }
    if (e.kind == Ev::Paint || e.kind == Ev::EraseBkgnd || e.kind == Ev::Size)
        return plat::mdi::defChildProc(e);
    return MWindowWndProc(e);
}

// The bar: an etched edge one pixel inside, and the check box's command.
intptr_t BarProc(plat::Event& e) {
    using plat::Ev;
    switch (e.kind) {
        case Ev::Paint: {
            plat::Rect paintRect;
            bool erase = false;
            std::unique_ptr<plat::DC> dc = plat::DC::paint(e.window, paintRect, erase);
            if (!dc)
                return 0;
            plat::Rect edge = plat::clientRect(e.window);
            dc->fillRect(edge, plat::sysColorBrush(plat::COLOR_BTNFACE));
            edge = plat::Rect{edge.left + 1, edge.top + 1, edge.right - 1, edge.bottom - 1};
            plat::drawEdge(*dc, edge, plat::EDGE_ETCHED, plat::BF_RECT);
            return 0;
        }
        case Ev::Command:
            if (plat::loWord(e.wparam) == kAutoUpdateCheckBox && plat::hiWord(e.wparam) == plat::BN_CLICKED) {
                // An ExceptionRec from the document ends here as a beep, because it must not
                // unwind through the window system that called this procedure.
                if (SymbolWindowAide* aide = AideOfWindow(e.window))
                    try {
                        aide->CheckBoxClicked();
                    } catch (const ExceptionRec&) {
                        plat::beep();
                    }
                return 0;
            }
            return plat::defWindowProc(e);
        default:
            return plat::defWindowProc(e);
    }
}

// Registered on first use; the window system of a new application (a test
// starting the program again) has none, so the classes are looked up.
void RegisterClasses() {
    plat::WindowClass known;
    if (plat::classInfo(kSymbolContainerClass, known) && plat::classInfo(kSymbolBarClass, known))
        return;
    plat::WindowClass container;
    container.name = kSymbolContainerClass;
    container.style = plat::CS_HREDRAW | plat::CS_VREDRAW;
    container.proc = ContainerProc;
    container.background = plat::COLOR_BTNFACE + 1;
    container.icon = plat::themeIcon("inkwright", 16);
    plat::WindowClass bar;
    bar.name = kSymbolBarClass;
    bar.style = plat::CS_OWNDC | plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW;
    bar.proc = BarProc;
    bar.background = plat::COLOR_BTNFACE + 1;
    plat::registerClass(container);
    plat::registerClass(bar);
    // Success is judged by looking the classes up again, not by what registerClass answers, so a
    // class that was there beforehand is no failure.
    if (!plat::classInfo(kSymbolContainerClass, known) || !plat::classInfo(kSymbolBarClass, known))
        Raise(err::kMemory);
}

}  // namespace symbol_window_detail

// --- SymbolWindow

SymbolWindow* NewSymbolWindow(SymbolDocMan* document) {
    // The count taken here passes to the caller on success and is given back by Release on
    // failure. docMan_ is set before InitWithBoard so that CreateAide finds the document whenever
    // it is asked.
    auto* window = new SymbolWindow();
    window->Retain();
    window->docMan_ = document;
    try {
        window->InitWithBoard(SymbolWindow::kClassId, document ? document->GetDocBoard() : nullptr);
    } catch (...) {
        if (auto* aide = ObjectCast<SymbolWindowAide>(window->PeekAide()))
            aide->Delete();
        window->Release();
        throw;
    }
    return window;
}

Object* SymbolWindow::CreateAide() {
    return NewSymbolWindowAide(docMan_);
}

namespace symbol_window_detail {

Object* MakeSymbolWindow(SymbolDocMan* document) {
    return NewSymbolWindow(document);
}

}  // namespace symbol_window_detail

void InstallSymbolWindows() {
    SetSymbolWindowMaker(&symbol_window_detail::MakeSymbolWindow);
}

// --- SymbolWindowAide

SymbolWindowAide* NewSymbolWindowAide(SymbolDocMan* document) {
    auto* aide = new SymbolWindowAide();
    aide->docMan_ = document;
    aide->autoUpdate_ = document && document->GetAutoUpdate();
    try {
        aide->InitAide(SymbolWindowAide::kClassId, 0);
    } catch (...) {
        // An aide that already has a count is taken down through Delete; one whose count is still
        // zero is freed directly.
        if (aide->GetRefCount() > 0)
            aide->Delete();
        else
            delete aide;
        throw;
    }
    return aide;
}

SymbolWindowAide::~SymbolWindowAide() = default;

// Both rectangles must share one coordinate system, and the result is in that same system. With a
// client of 0, 0, 800, 600 and step 22, an active window at 100, 100, 500, 400 gives 122, 122,
// 522, 422.
plat::Rect CascadeSymbolWindow(const plat::Rect& active, const plat::Rect& client, int32_t step) {
    plat::Rect r{active.left + step, active.top + step, active.right + step, active.bottom + step};
    const int32_t slackX = client.width() - active.width();
    const int32_t slackY = client.height() - active.height();
    // With less than four steps of spare room either way, the shifted window is cut at the
    // client's right and bottom edges. Step 22 asks for 88 pixels: 0, 0, 790, 560 leaves 10 across
    // and becomes 22, 22, 800, 582.
    if (slackX < 4 * step || slackY < 4 * step) {
        r.right = std::min(r.right, client.right);
        r.bottom = std::min(r.bottom, client.bottom);
    } else if (r.right > client.right || r.bottom > client.bottom) {
        // With room to spare the size is kept and the cascade restarts: 390, 100, 790, 400 would
        // reach 812, so the result is 0, 0, 400, 300.
        r = plat::Rect{client.left, client.top, client.left + active.width(), client.top + active.height()};
    }
    return r;
}

plat::WindowId SymbolWindowAide::CreateWindow(void*) {
    using namespace symbol_window_detail;
    RegisterClasses();
    const plat::WindowId client = GetMDIClientWindow();
    MApp* app = GetFrameAide();
    const plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    plat::Rect rect;
    if (frame && plat::isIconic(frame)) {
        const int32_t d = int32_t(plat::CW_USEDEFAULT);
        rect = plat::Rect{d, d, d, d};
    } else {
        MWindow* active = GetActiveWindowAide();
        // For another symbol window GetHWND2 is its container, so the cascade follows the outer
        // frame and not the inner document.
        plat::WindowId activeWindow = active ? active->GetHWND2() : 0;
        const plat::Rect area = plat::mdi::areaAboveIcons(client);
        const plat::Point clientOrigin = plat::toScreen(client, plat::Point{0, 0});
        if (activeWindow && plat::isWindow(activeWindow) && !plat::isIconic(activeWindow)) {
            const plat::Rect activeRect = plat::windowRect(activeWindow);
            plat::Rect clientRect = plat::clientRect(client);
            // windowRect answers in screen coordinates and clientRect in the window's own, so the
            // client is moved by its origin first. The result is moved back below, as a child's
            // position counts from its parent's client area.
            clientRect = plat::Rect{clientRect.left + clientOrigin.x, clientRect.top + clientOrigin.y,
                                    clientRect.right + clientOrigin.x, clientRect.bottom + clientOrigin.y};
            const int32_t step = plat::sysMetric(plat::SM_CYSIZE) + 4;
            rect = CascadeSymbolWindow(activeRect, clientRect, step);
            rect = plat::Rect{rect.left - clientOrigin.x, rect.top - clientOrigin.y, rect.right - clientOrigin.x,
                              rect.bottom - clientOrigin.y};
        } else {
            rect = plat::Rect{area.left, area.top, area.left + area.width() * 3 / 4, area.top + area.height() * 3 / 4};
        }
    }
    // Remembered because creating the inner window can change the active aide; it is put back
    // below.
    MWindow* previous = GetActiveWindowAide();
    SetFlags(0);

    plat::CreateSpec spec;
    spec.cls = kSymbolContainerClass;
    spec.exStyle = plat::WS_EX_MDICHILD | plat::WS_EX_DLGMODALFRAME;
    spec.style = plat::WS_CLIPCHILDREN;
    spec.parent = client;
    spec.rect = rect;
    spec.param = this;
    container_ = plat::create(spec);
    if (!container_)
        Raise(err::kMemory);
    const plat::Rect inside = plat::clientRect(container_);

    plat::CreateSpec barSpec;
    barSpec.cls = kSymbolBarClass;
    barSpec.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_CLIPCHILDREN;
    barSpec.parent = container_;
    barSpec.rect = plat::Rect{0, 0, inside.width(), kSymbolBarHeight};
    bar_ = plat::create(barSpec);
    if (!bar_)
        Raise(err::kMemory);
    // BarProc reaches the aide through this binding; without it clicks on the check box would be
    // ignored.
    SetWindowObject(bar_, this);

    // Collects the digits and skips other characters: "60" gives 6, then 60, and a box 120 pixels
    // wide from 20 to 140. A text without digits gives width 0.
    int32_t half = 0;
    const std::string widthText = LoadListString(kBarStrings, kBarWidthItem);
    for (char c : widthText)
        if (c >= '0' && c <= '9')
            half = half * 10 + (c - '0');
    plat::CreateSpec boxSpec;
    boxSpec.cls = "Button";
    boxSpec.text = LoadListString(kBarStrings, kBarTextItem);
    boxSpec.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX;
    boxSpec.parent = bar_;
    boxSpec.id = kAutoUpdateCheckBox;
    boxSpec.rect = plat::Rect{kCheckBoxLeft, kCheckBoxTop, kCheckBoxLeft + 2 * half, kCheckBoxTop + kCheckBoxHeight};
    checkBox_ = plat::create(boxSpec);
    // A missing check box is tolerated, unlike a missing container or bar, which raises.
    if (checkBox_)
        plat::send(checkBox_, plat::Ev::Control, plat::BM_SETCHECK, autoUpdate_ ? plat::BST_CHECKED : 0, 0);

    plat::CreateSpec docSpec;
    docSpec.cls = kDocumentWindowClass;
    docSpec.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_HSCROLL | plat::WS_VSCROLL;
    docSpec.parent = container_;
    docSpec.rect = plat::Rect{0, kSymbolBarHeight, inside.width(), inside.bottom};
    docSpec.param = this;
    plat::WindowId handle = plat::create(docSpec);
    if (app && GetActiveWindowAide() != previous)
        app->SetActiveWindowAide(previous);
    SetHandle(handle);
    // Validating drops the paint that creation left pending in the document window, while the bar
    // is marked for a full repaint.
    if (handle)
        plat::validate(handle, nullptr);
    plat::invalidate(bar_, static_cast<const plat::Rect*>(nullptr), true);
    return handle;
}

// Works from the container's present client size: 500 by 300 puts the bar at 0 to 28 and the
// document at 28 to 300. The max keeps the document's height from going negative; at 20 high it
// becomes 28 to 28.
void SymbolWindowAide::LayoutChildren() {
    if (!container_)
        return;
    const plat::Rect inside = plat::clientRect(container_);
    if (bar_)
        plat::setPos(bar_, plat::kZTop, plat::Rect{0, 0, inside.width(), kSymbolBarHeight},
                     plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    if (GetHWND())
        plat::setPos(GetHWND(), plat::kZTop,
                     plat::Rect{0, kSymbolBarHeight, inside.width(), std::max(kSymbolBarHeight, inside.bottom)},
                     plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

// autoUpdate_ decides: it is flipped without reading the control, and the control's mark is then
// set to match, so the two agree even though the button toggles itself.
void SymbolWindowAide::CheckBoxClicked() {
    autoUpdate_ = !autoUpdate_;
    if (checkBox_)
        plat::send(checkBox_, plat::Ev::Control, plat::BM_SETCHECK, autoUpdate_ ? plat::BST_CHECKED : 0, 0);
    if (docMan_)
        docMan_->SetAutoUpdate(autoUpdate_);
}

// Drops the aide's copy of the given handle, so the tests for zero elsewhere keep it from being
// used again.
void SymbolWindowAide::ForgetHandle(plat::WindowId handle) {
    IWWindowAide::ForgetHandle(handle);
    if (handle == container_)
        container_ = 0;
    if (handle == bar_)
        bar_ = 0;
    if (handle == checkBox_)
        checkBox_ = 0;
}

void SymbolWindowAide::Dispose() {
    // Taken out of the member first, so code run by the base class's Dispose sees no container,
    // while the local copy keeps the handle for the destruction below.
    const plat::WindowId container = std::exchange(container_, 0);
    IWWindowAide::Dispose();
    // The bindings are cleared before the container is destroyed, so late messages find no aide.
    // The bar and the check box need no destroy call of their own, since child windows go with
    // their parent.
    for (plat::WindowId w : {std::exchange(checkBox_, 0), std::exchange(bar_, 0)})
        if (w && plat::isWindow(w))
            ClearWindowObject(w);
    if (container && plat::isWindow(container)) {
        ClearWindowObject(container);
        DestroyMDIChild(container);
        if (plat::isWindow(container))
            plat::destroy(container);
    }
    docMan_ = nullptr;
}

// Unlike Select, this stops at the container and leaves the base class out.
void SymbolWindowAide::Activate() {
    if (container_)
        plat::mdi::activate(GetMDIClientWindow(), container_);
}

void SymbolWindowAide::Select() {
    if (container_)
        plat::mdi::activate(GetMDIClientWindow(), container_);
    IWWindowAide::Select();
}

void SymbolWindowAide::Show() {
    if (container_) {
        plat::mdi::activate(GetMDIClientWindow(), container_);
        plat::show(container_, plat::SW_SHOW);
    }
    IWWindowAide::Show();
}

void SymbolWindowAide::Hide() {
    if (container_)
        plat::show(container_, plat::SW_HIDE);
    IWWindowAide::Hide();
}

// The text goes to both places; GetTitle reads the container's and uses the base class's once
// there is no container.
void SymbolWindowAide::SetTitle(const std::string& text) {
    if (container_)
        plat::setText(container_, text);
    IWWindowAide::SetTitle(text);
}

std::string SymbolWindowAide::GetTitle() {
    return container_ ? plat::text(container_) : IWWindowAide::GetTitle();
}

// Replaces what out held, so out must not be null; without a document the title is empty, and the
// number is ignored.
void SymbolWindowAide::BuildTitle(Object* file, std::string* out, int32_t) {
    *out = docMan_ ? docMan_->TitleForFile(ObjectCast<MFile>(file)) : std::string();
}

}  // namespace iw
