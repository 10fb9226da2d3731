/*
 * Draws and runs the controls that open a colour popup: a small button for fill or stroke, a free
 * selector, and a wrapper that puts an icon beside a button. Each window keeps a C++ object in its
 * user data, made at NcCreate and deleted at NcDestroy, and events reach the object through the
 * window procedure. A control owns its popup window, the popup holds one chip window per colour
 * group, and a pick goes from chip to control to the control's model, which applies it. While a
 * popup is open, RunPopup takes the program's events in a loop of its own until the control's open
 * flag goes false. The popup must exist before the model is made, and both before the group menu
 * is filled. The chosen group, the shell hooks and the wrapper icons are shared by all controls
 * through one runtime state.
 */
#include "Win/Framework/PopupColorWellControls.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Core/Command/ColorNaming.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/MString.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CommonDialogs.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/DragFeedback.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/MWindow.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/font.h"
#include "platform/menu.h"
#include "platform/monitor.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace popupwells_detail {

// One instance belongs to the runtime and is reached through TheState, so what is set here holds
// for all wells and popups at once.
struct State : RuntimeState {
    PopupColorWellShellHooks hooks;
    // Zero until a group is first selected; a popup shown before then takes the document's group.
    int32_t currentGroup = 0;
    bool registered = false;
    plat::IconId wrapperIcons[2] = {0, 0};  // stroke, fill: loaded once, kept
};
State& TheState() { return Runtime::Get().State<State>(); }

// The class name is compared before the user data is cast, because another class may keep
// something quite different there. The result is null for a dead window, and also before the
// object is stored or after NcDestroy has cleared it, so callers have to test it.
template <class T>
T* ObjectOf(plat::WindowId w, const char* cls) {
    if (!plat::isWindow(w) || plat::className(w) != cls)
        return nullptr;
    return reinterpret_cast<T*>(plat::windowLong(w, plat::GWL_USERDATA));
}

// The colour must not be null: it is used at once. Its 16-bit drawing components are brought down
// to the single value that brushes and pens take.
plat::Color ColorValue(Color6* color) {
    uint16_t rgb[3] = {0, 0, 0};
    color->GetDrawRGB(rgb, 0);
    return ColorRefFromRGB48(rgb);
}

// Compares without regard to case, since window class names such as "Button" may come back in
// another case than they were asked for. Lengths are compared first, so the loop stays inside both
// texts; the cast to unsigned char keeps tolower away from negative values, for which it is
// undefined.
bool SameText(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Zero means no icon, either because there is no language module or because it has no such image.
// The caller keeps the icon made here and has to destroy it when it is not meant to last.
plat::IconId LanguageIcon(int32_t id, int px) {
    const plat::Module* module = GetLanguageModule();
    if (!module)
        return 0;
    plat::Bitmap image = module->icon(plat::ResId(static_cast<uint32_t>(id)), px);
    return image.empty() ? 0 : plat::createIcon(image);
}

// A colour's name may be held in either of two string types, so both are tried; an object of
// another type gives empty text.
std::string TextOf(Object* name) {
    if (auto* u = ObjectCast<UString>(name))
        return u->GetString();
    if (auto* m = ObjectCast<MString>(name))
        return m->GetString();
    return {};
}

// The mouse buttons of a mouse event's key word.
constexpr uintptr_t kButtons = plat::MK_LBUTTON | plat::MK_RBUTTON | plat::MK_MBUTTON;

// Asks for the whole window to be repainted with its background erased. The check lets callers
// pass a handle that is zero or whose window has already gone.
void Invalidate(plat::WindowId w) {
    if (plat::isWindow(w))
        plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), true);
}

// The procedure of a control class whose object is made with the window
// (at NcCreate, after the default handling) and deleted with it (at
// NcDestroy); the object handles everything between.
template <class T>
intptr_t BoundControlProc(plat::Event& e, const char* cls) {
    try {
        if (e.kind == plat::Ev::NcCreate) {
            // The default handling comes first, and its answer is what the window system gets; the
            // object is attached after it, in time for Create, which follows.
            const intptr_t result = plat::defaultProc(e);
            plat::setWindowLong(e.window, plat::GWL_USERDATA, reinterpret_cast<intptr_t>(new T(e.window)));
            return result;
        }
        // Events that arrive before the object is attached or after it is detached find none and
        // get the default handling.
        T* self = ObjectOf<T>(e.window, cls);
        if (!self)
            return plat::defaultProc(e);
        if (e.kind == plat::Ev::NcDestroy) {
            // The pointer is cleared before the delete: the destructor destroys the popup, and an
            // event sent to this window during that must find no object rather than a
            // half-destroyed one.
            plat::setWindowLong(e.window, plat::GWL_USERDATA, 0);
            delete self;
            return plat::defaultProc(e);
        }
        return self->Handle(e);
    } catch (const ExceptionRec&) {
        // An ExceptionRec stops here and does not pass into the window system. By the Win32
        // convention zero from NcCreate refuses the window; for other events the default handling
        // takes over.
        return e.kind == plat::Ev::NcCreate ? 0 : plat::defaultProc(e);
    }
}

}  // namespace popupwells_detail

using namespace popupwells_detail;

void SetPopupColorWellShellHooks(const PopupColorWellShellHooks& hooks) { TheState().hooks = hooks; }
const PopupColorWellShellHooks& GetPopupColorWellShellHooks() { return TheState().hooks; }

// --- DropperCursor

DropperCursor::~DropperCursor() {
    if (cursor_)
        cursor_->Release();
}

// Loads the cursor on first use and keeps one reference, which the destructor gives back. A failed
// load is not remembered, so the next call tries again. The pointer returned is lent: the caller
// does not release it.
MCursor* DropperCursor::GetCursorObject() {
    if (!cursor_) {
        cursor_ = LoadMCursor(classid::kMCursor, "eyedropper");
        if (cursor_)
            cursor_->Retain();
    }
    return cursor_;
}

plat::CursorId DropperCursor::GetCursor() {
    MCursor* c = GetCursorObject();
    return c ? c->GetHandle() : 0;
}

// --- IPopupColorController

IPopupColorController::~IPopupColorController() { DropModel(); }

void IPopupColorController::SetModel(OPtr<PopupColorWellBase> model) { model_ = std::move(model); }

// Listening stops before the reference is dropped, so that a model still held elsewhere no longer
// calls back into this control. A second call finds no model and does nothing.
void IPopupColorController::DropModel() {
    if (model_) {
        model_->StopListening();
        model_.reset();
    }
}

// The colour is applied before the popup closes. Closing also clears the open flag, which ends the
// loop in RunPopup, and it happens even when there is no model to apply the colour. A null colour
// is a pick of "no colour".
void IPopupColorController::PickColor(Object* color, DocMan* document) {
    if (model_)
        model_->ApplyColor(color, document);
    Close();
}

OPtr<Color6> IPopupColorController::GetChipColor(int32_t group, int32_t index) {
    // GetInfo adds a use of the catalogue, so each path that gets a catalogue here has to release
    // it. Group 0 is turned away before any use is taken.
    PopupColorWellInfo* info = group != kColorGroupNone && model_ ? model_->GetInfo() : nullptr;
    if (!info)
        return {};
    // Groups from 2 up are libraries: group 3 with index 5 asks for colour 5 of library 1. The
    // result holds its own reference, so it stays good after the catalogue is released.
    OPtr<Color6> color = group == kColorGroupDocument ? info->GetDocColor(index)
                                                      : info->GetLibraryColor(group - kColorGroupFirstLibrary, index);
    info->Release();
    return color;
}

// A colour can only be found through the model, so the model needs no test of its own inside the
// branch. An index without a colour, as from a click between chips, applies nothing, but the popup
// still closes.
void IPopupColorController::PickChip(int32_t group, int32_t index, DocMan* document) {
    if (OPtr<Color6> color = GetChipColor(group, index))
        model_->ApplyColor(color.get(), document);
    Close();
}

// The name is empty when there is no model or no such colour. The spot answer is optional, and it
// is true where no colour is found, in line with ShowPreview, which writes "no colour" in the
// regular font.
std::string IPopupColorController::GetChipName(int32_t group, int32_t index, bool* spot) {
    std::string name;
    if (PopupColorWellInfo* info = model_ ? model_->GetInfo() : nullptr) {
        if (group == kColorGroupDocument)
            name = info->GetDocColorName(index);
        else if (group >= kColorGroupFirstLibrary)
            name = info->GetLibraryColorName(group - kColorGroupFirstLibrary, index);
        info->Release();
    }
    if (spot) {
        OPtr<Color6> color = GetChipColor(group, index);
        *spot = !color || color->IsSpot(nullptr);
    }
    return name;
}

// Asks the document window under the pointer for the colour at that point, for the eyedropper. The
// result is null outside document windows and where the window has no colour to give.
OPtr<Color6> IPopupColorController::ColorUnder(const plat::Event& e) {
    // The document window is the event's window or the one that holds it
    // (the view inside a document window takes the pointer).
    plat::WindowId w = e.window;
    while (w && plat::className(w) != kDocumentWindowClass)
        w = plat::parent(w);
    if (!w)
        return {};
    // A press on a window's border or title carries screen coordinates, while the other mouse
    // events carry coordinates of their own window. Both are brought to screen coordinates first
    // and then to those of the document window, which may be a parent of the event's window.
    const plat::Point screen = e.kind == plat::Ev::NcButtonDown ? plat::pointOf(e.lparam)
                                                                : plat::toScreen(e.window, plat::pointOf(e.lparam));
    const plat::Point at = plat::fromScreen(w, screen);
    Object* slot = nullptr;
    // The window reads the point and writes the object through the two addresses, both of which
    // live on this stack frame, so the message has to be sent and cannot be posted. A zero answer
    // means nothing was handed over.
    if (!plat::send(w, plat::Ev::User, kMsgGetColor, reinterpret_cast<uintptr_t>(&at),
                    reinterpret_cast<intptr_t>(&slot)))
        return {};
    OPtr<Color6> color(ObjectCast<Color6>(slot));
    // The reference is given back even when the object turns out not to be a colour; without this
    // it would stay retained for good.
    if (slot)
        slot->Release();  // the window handed it over retained
    return color;
}

// Runs the open popup and returns only when it has closed. Events are sorted by target: those that
// close the popup, those of the control, those outside both, which serve the eyedropper, and those
// of the popup and its children.
void IPopupColorController::RunPopup(plat::WindowId control, plat::WindowId popup, MCursor* cursor) {
    // Taken once, before the loop: a colour picked from another document's window goes to the
    // document that was current when the popup opened.
    DocMan* document = GetCurrentDocMan();
    const PopupColorWellShellHooks& hooks = TheState().hooks;
    std::array<MCursor*, 3> old{nullptr, nullptr, nullptr};
    // The tools' cursors are swapped only when they can be put back as well, so both hooks and a
    // cursor are required.
    const bool swapped = hooks.swapToolCursors && hooks.restoreToolCursors && cursor;
    if (swapped)
        old = hooks.swapToolCursors(cursor);
    // The popup's object is looked up on each call, since its window may have been destroyed by an
    // event handled in between. Where the pointer is over no colour, the control's own colour is
    // shown again.
    auto preview = [&](const OPtr<Color6>& color) {
        if (PopupColorWellWindow* p = PopupColorWellWindow::Find(popup)) {
            if (color)
                p->ShowPreview(color.get());
            else
                p->ShowPreview(GetColor().get());
        }
    };
    try {
        plat::Event e;
        // The open flag is looked at before each event is taken, so that the
        // event after the close stays in the queue for the program's loop.
        while (IsOpen()) {
            // A false answer is the quit event, which this loop has just consumed. It is posted
            // again with the same exit code, or the program's own loop would never see it.
            if (!plat::getEvent(e)) {
                plat::postQuit(static_cast<int>(e.code));  // the program's loop ends too
                break;
            }
            plat::translate(e);
            // Presses on a window's border or title count too, so a click on another window's
            // title bar also ends the popup.
            const bool leftPress = (e.kind == plat::Ev::ButtonDown || e.kind == plat::Ev::NcButtonDown) &&
                                   e.code == plat::VK_LBUTTON;
            // Escape, the release of Tab while Alt is held, and the loss of activation close the
            // popup. The event is still dispatched, so its target handles it as usual.
            if ((e.kind == plat::Ev::KeyDown && e.code == plat::VK_ESCAPE) ||
                (e.kind == plat::Ev::SysKeyUp && e.code == plat::VK_TAB) ||
                (e.kind == plat::Ev::Activate && plat::loWord(e.wparam) == plat::WA_INACTIVE)) {
                Close();
                plat::dispatch(e);
                break;
            }
            // The close command hides the popup and is not dispatched, because its default
            // handling would destroy the window, which is used again next time. The low four bits
            // are masked off since Win32 keeps them for itself: 0xF063 still counts as SC_CLOSE,
            // 0xF060.
            if (e.kind == plat::Ev::SysCommand && (e.code & 0xFFF0) == plat::SC_CLOSE) {
                Close();
                break;
            }
            // The control gets its own events unchanged. A press on an open well closes it in the
            // control's own handler, and the loop then ends at its next test of the open flag.
            if (e.window == control) {
                plat::dispatch(e);
                if (e.kind == plat::Ev::ButtonDblClk)
                    break;
                continue;
            }
            if (e.window != popup && !plat::isChild(popup, e.window)) {
                if (leftPress) {
                    // The dropper picks; the click does not reach the window.
                    OPtr<Color6> color = ColorUnder(e);
                    if (color)
                        PickColor(color.get(), document);
                    else
                        Close();
                    break;
                }
                // Moving over other windows previews the colour below the pointer, and unlike the
                // press the move is passed on, so those windows still follow the pointer.
                if (e.kind == plat::Ev::MouseMove)
                    preview(ColorUnder(e));
                plat::dispatch(e);
                continue;
            }
            // Among the popup's children, buttons and chip windows take a press themselves. A
            // press on the others, such as the name field or the preview, closes the popup and is
            // dropped. A press on the popup's own ground is dispatched, and its ButtonDown handler
            // closes it.
            if (leftPress && e.window != popup) {
                const std::string cls = plat::className(e.window);
                if (!SameText(cls, "Button") && cls != kPopupColorWellChipWindowClass) {
                    Close();
                    continue;
                }
            }
            plat::dispatch(e);
        }
    } catch (...) {
        // Exceptions of every type pass through here, so that the tools do not keep the eyedropper
        // after a failure; the exception then goes on to the caller.
        if (swapped)
            hooks.restoreToolCursors(old);
        throw;
    }
    if (swapped)
        hooks.restoreToolCursors(old);
}

// --- PopupColorWellWindow

int32_t PopupColorWellWindow::CurrentGroup() { return TheState().currentGroup; }
void PopupColorWellWindow::SetCurrentGroup(int32_t group) { TheState().currentGroup = group; }

// The controller is a plain pointer and is not owned. The brush is a member because the CtlColor
// answer hands out its address, which must stay good as long as the window may paint.
PopupColorWellWindow::PopupColorWellWindow(plat::WindowId window, IPopupColorController* controller)
    : window_(window), controller_(controller), nameBrush_(plat::sysColorBrush(plat::COLOR_WINDOW)) {}

// Runs at NcDestroy. The menu and the icons are made by this object and freed by it; the buttons
// were only lent the icons.
PopupColorWellWindow::~PopupColorWellWindow() {
    if (menu_)
        plat::destroyMenu(menu_);
    for (plat::IconId icon : icons_)
        if (icon)
            plat::destroyIcon(icon);
}

PopupColorWellWindow* PopupColorWellWindow::Find(plat::WindowId window) {
    return ObjectOf<PopupColorWellWindow>(window, kPopupColorWellWindowClass);
}

plat::WindowId PopupColorWellWindow::GetChild(uint32_t id) const { return plat::child(window_, id); }

// Gives 0 both for a group without an entry and for an entry whose window has died, so a result
// other than 0 is a live window.
plat::WindowId PopupColorWellWindow::GetChipWindow(int32_t group) const {
    auto it = chips_.find(group);
    return it == chips_.end() || !plat::isWindow(it->second) ? 0 : it->second;
}

void PopupColorWellWindow::BuildChildren() {
    // The tools row is laid out from the right edge. With a client width of 210 the buttons start
    // at 191, 170 and 149, and the name field runs from 44 to 145. The preview stands at the left
    // and ends at 41, so the width must be at least 207 to keep the field clear of it.
    const int32_t w = plat::clientRect(window_).right;
    icons_[0] = LanguageIcon(kGroupMenuIcon, 16);
    icons_[1] = LanguageIcon(kColorDialogIcon, 16);
    icons_[2] = LanguageIcon(kNoColorIcon, 16);
    const struct {
        uint32_t id;
        int32_t x;
        plat::IconId icon;
    } buttons[] = {{kPopupGroupMenuId, w - 19, icons_[0]},
                   {kPopupColorDialogId, w - 40, icons_[1]},
                   {kPopupNoColorId, w - 61, icons_[2]}};
    for (const auto& b : buttons) {
        plat::CreateSpec spec;
        spec.cls = "Button";
        spec.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::BS_ICON;
        spec.parent = window_;
        spec.rect = {b.x, 0, b.x + 19, 19};
        spec.id = b.id;
        plat::WindowId button = plat::create(spec);
        // A button whose icon could not be loaded is still made and works, but shows no picture.
        if (button && b.icon)
            plat::send(button, plat::Ev::Control, plat::BM_SETIMAGE, plat::IMAGE_ICON, static_cast<intptr_t>(b.icon));
    }
    plat::CreateSpec name;
    name.cls = "Edit";
    name.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::ES_READONLY;
    name.parent = window_;
    name.rect = {w - 166, 1, w - 166 + 101, 18};
    name.id = kPopupNameFieldId;
    if (plat::WindowId field = plat::create(name)) {
        const plat::Font font = GetDialogFont(1);
        plat::send(field, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&font), 0);
    }
    // The preview and the chip frame below are owner drawn: the static controls paint nothing
    // themselves but send DrawItem to the popup, which tells them apart by id.
    plat::CreateSpec preview;
    preview.cls = "Static";
    preview.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::SS_SUNKEN | plat::SS_OWNERDRAW;
    preview.parent = window_;
    preview.rect = {0, 0, 41, 19};
    preview.id = kPopupPreviewId;
    plat::create(preview);
    plat::CreateSpec frame;
    frame.cls = "Static";
    frame.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::SS_OWNERDRAW;
    frame.parent = window_;
    frame.rect = {0, kPopupChipTop, w, kPopupChipTop + kChipAreaHeight};
    frame.id = kPopupChipFrameId;
    plat::create(frame);
    // Left empty here; the control fills it in FillGroupMenu once it has a model and so knows the
    // catalogue.
    menu_ = plat::createPopupMenu();
}

// The group number serves as the menu id, so the answer of the menu can be passed straight to
// SelectGroup. Group 0 stands for a separator, which cannot be chosen.
void PopupColorWellWindow::AddGroupMenuItem(const std::string& name, int32_t group) {
    if (!menu_)
        return;
    if (group == kColorGroupNone)
        plat::appendMenu(menu_, plat::MF_SEPARATOR, 0, "");
    else
        plat::appendMenu(menu_, plat::MF_STRING, static_cast<uintptr_t>(group), name);
}

// Makes or refreshes the chip windows from the catalogue. Without the libraries only the
// document's group is touched, which is how SelectGroup refreshes it. New chip windows stay hidden
// until SelectGroup shows one.
void PopupColorWellWindow::BuildChips(PopupColorWellInfo* info, bool withLibraries) {
    if (!info)
        return;
    auto update = [&](int32_t group, std::vector<plat::Color> colors) {
        if (colors.empty())
            return;  // a group without colours keeps what it has
        plat::WindowId chip = GetChipWindow(group);
        if (!chip) {
            // Lives on the stack only for the call to create: the chip window copies the two
            // pointers out of it at NcCreate.
            ChipWindowCreateInfo create{controller_, this};
            plat::CreateSpec spec;
            spec.cls = kPopupColorWellChipWindowClass;
            spec.style = plat::WS_CHILD;
            spec.parent = window_;
            // The width is zero at first; SetColors gives the window the width its chips need.
            spec.rect = {0, kPopupChipTop, 0, kPopupChipTop + kChipAreaHeight};
            spec.id = static_cast<uint32_t>(group);
            spec.param = &create;
            chip = plat::create(spec);
        }
        PopupColorWellChipWindow* object = PopupColorWellChipWindow::Find(chip);
        // A window that cannot take its colours is destroyed and its entry removed, so the map
        // keeps no window without chips. SelectGroup then finds nothing for that group and falls
        // back to the document's.
        if (!object || !object->SetColors(colors)) {
            if (chip)
                plat::destroy(chip);
            chips_.erase(group);
            return;
        }
        chips_[group] = chip;
    };
    std::vector<plat::Color> colors;
    for (int32_t i = 0; i < info->GetDocColorCount(); ++i)
        if (OPtr<Color6> c = info->GetDocColor(i))
            colors.push_back(ColorValue(c.get()));
    update(kColorGroupDocument, std::move(colors));
    if (!withLibraries)
        return;
    for (int32_t lib = 0; lib < info->GetLibraryCount(); ++lib) {
        std::vector<plat::Color> values;
        for (int32_t j = 0; j < info->GetLibraryColorCount(lib); ++j)
            if (OPtr<Color6> c = info->GetLibraryColor(lib, j))
                values.push_back(ColorValue(c.get()));
        update(kColorGroupFirstLibrary + lib, std::move(values));
    }
}

// Builds the scroll state anew for the chip window of the current group, or an empty state when
// there is none. It has to follow each change of group or of chip count, because Scroll works on
// the state stored here.
void PopupColorWellWindow::UpdateScrollRange() {
    plat::WindowId chip = GetChipWindow(CurrentGroup());
    PopupColorWellChipWindow* object = PopupColorWellChipWindow::Find(chip);
    scroll_ = object ? MakeChipScroll(object->Layout()) : ChipScroll{};
    plat::ScrollInfo info;
    // SIF_DISABLENOSCROLL keeps the scroll bar in place, greyed, when all chips fit; otherwise the
    // bar would vanish and the client area would change its height.
    info.mask = plat::SIF_RANGE | plat::SIF_POS | plat::SIF_DISABLENOSCROLL;
    info.min = 0;
    info.max = scroll_.maximum;
    info.pos = scroll_.position;
    plat::setScroll(window_, plat::SB_HORZ, info, true);
}

// Shows the chips of one group and hides the rest. Group 0 is refused and changes nothing. The
// answer is also true when the document's group was taken in place of a group that has no chip
// window.
bool PopupColorWellWindow::SelectGroup(int32_t group) {
    if (group == kColorGroupNone)
        return false;
    SetCurrentGroup(GetChipWindow(group) ? group : kColorGroupDocument);
    // The document's colours may have changed since the last time, so that group is read again
    // whenever it is selected. SetInfo leads back through the control to BuildChips, with the
    // libraries left out because they do not depend on the document.
    if (CurrentGroup() == kColorGroupDocument && controller_) {
        if (PopupColorWellInfo* info = controller_->GetModel() ? controller_->GetModel()->GetInfo() : nullptr) {
            info->BuildDocGroup();
            controller_->SetInfo(info, false);
            info->Release();
        }
    }
    for (const auto& [g, chip] : chips_)
        if (g != CurrentGroup() && plat::isWindow(chip))
            plat::show(chip, plat::SW_HIDE);
    if (plat::WindowId chip = GetChipWindow(CurrentGroup())) {
        // The rectangle is in screen coordinates, but only its width and height are used. Placing
        // the window at x 0 also undoes any scrolling from the last time it was shown.
        const plat::Rect r = plat::windowRect(chip);
        // The chips lie over the frame drawn around their area: new child
        // windows go below their siblings, and a window drawn over by a
        // sibling above it is hidden behind it whatever it paints.
        plat::setPos(chip, plat::kZTop, {0, kPopupChipTop, r.width(), kPopupChipTop + r.height()},
                     plat::SWP_NOACTIVATE);
        // Shown without activation, so that the popup stays the active window; a loss of
        // activation would close it in RunPopup.
        plat::show(chip, plat::SW_SHOWNA);
    }
    // Comes last, because the range is taken from the group's chips as they now stand.
    UpdateScrollRange();
    return true;
}

void PopupColorWellWindow::Scroll(int code, int32_t thumb) {
    // The end of a scroll action only reports that the button was let go and carries no movement.
    if (code == plat::SB_ENDSCROLL)
        return;
    ScrollChips(scroll_, code, thumb);
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS;
    info.pos = scroll_.position;
    plat::setScroll(window_, plat::SB_HORZ, info, true);
    if (plat::WindowId chip = GetChipWindow(CurrentGroup())) {
        const plat::Rect r = plat::windowRect(chip);
        // Scrolling goes by whole chip cells: at position 3 the chip window stands three cells to
        // the left of the popup's edge, and the popup cuts off what sticks out.
        const int32_t x = -kChipCell * scroll_.position;
        plat::move(chip, {x, kPopupChipTop, x + r.width(), kPopupChipTop + r.height()}, true);
    }
}

// Shows a colour and its name in the tools row. It is called for nearly every mouse move, so it
// compares with what is already shown and touches only what has changed, which keeps the row from
// flickering.
void PopupColorWellWindow::ShowPreview(Object* colorObj) {
    auto* color = ObjectCast<Color6>(colorObj);
    std::string name;
    // True to begin with, so that "no colour" is written in the regular font.
    bool spot = true;
    std::optional<plat::Color> value;
    if (color) {
        value = ColorValue(color);
        name = TextOf(color->GetName());
        // A colour without a name of its own is shown under the name it had where it came from.
        if (name.empty())
            name = TextOf(color->GetLibraryName());
        spot = color->IsSpot(nullptr);
    } else {
        try {
            name = LoadLanguageListString(kColorWellTextsList, kNoColorNameItem);
        } catch (const ExceptionRec&) {
            // A missing text leaves the name field empty and does not stop the preview.
            name.clear();
        }
    }
    if (value != preview_) {
        preview_ = value;
        Invalidate(GetChild(kPopupPreviewId));
    }
    // Process colours read in italics (font kind 2), spot colours and no
    // colour in the regular dialog font (kind 1).
    const int32_t kind = spot ? 1 : 2;
    plat::WindowId field = GetChild(kPopupNameFieldId);
    if (kind == nameFontKind_ && name == shownName_)
        return;
    if (kind != nameFontKind_ && field) {
        plat::Font font = GetDialogFont(kind);
        // The dialog font for process colours may come without a slant; it is then copied with the
        // italic flag set, so that the two kinds of colour still look different.
        if (kind == 2 && !font.empty() && !font.logFont().italic) {
            plat::LogFont italic = font.logFont();
            italic.italic = 1;
            font = plat::createFont(italic);
        }
        plat::send(field, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&font), 1);
    }
    nameFontKind_ = kind;
    shownName_ = name;
    if (field)
        plat::setText(field, name);
}

void PopupColorWellWindow::DrawPreview(plat::DC& dc, const plat::Rect& rect) {
    if (preview_) {
        dc.fillRect(rect, plat::Brush::solid(*preview_));
        return;
    }
    // No colour: white, crossed by a grid of face-coloured lines.
    dc.fillRect(rect, plat::Brush::solid(plat::rgb(255, 255, 255)));
    const plat::Pen before = dc.setPen({plat::PS_SOLID, 1, plat::sysColor(plat::COLOR_BTNFACE)});
    // Counts back from the right edge in steps of 5. In a rectangle of 41 by 19 at the origin, the
    // upright lines stand at x 40, 35 and so on down to 0, and the level ones at y 15, 10, 5 and
    // 0.
    for (int32_t x = rect.right - 1; x >= rect.left; x -= 5) {
        dc.moveTo({x, rect.top});
        dc.lineTo({x, rect.bottom});
    }
    for (int32_t y = rect.bottom - 4; y >= rect.top; y -= 5) {
        dc.moveTo({rect.left, y});
        dc.lineTo({rect.right, y});
    }
    // The drawing context is borrowed from the DrawItem event, so its former pen is put back.
    dc.setPen(before);
}

void PopupColorWellWindow::DrawChipFrame(plat::DC& dc, const plat::Rect& rect) {
    const plat::Brush brush = dc.setBrush(plat::sysColorBrush(plat::COLOR_WINDOW));
    const plat::Pen pen = dc.setPen({plat::PS_SOLID, 1, plat::rgb(0, 0, 0)});
    dc.rectangle(rect);
    dc.setPen(pen);
    dc.setBrush(brush);
    // The frame covers the area in which the chips lie, so they are repainted after it; otherwise
    // the white of the frame could be left on top of them.
    Invalidate(GetChipWindow(CurrentGroup()));
}

// Lets the user choose a group. The preference stores the menu text and not the number, because
// the number of a library is just its place among the libraries now loaded.
void PopupColorWellWindow::RunGroupMenu() {
    if (!menu_)
        return;
    for (int32_t i = 0; i < plat::menuItemCount(menu_); ++i) {
        const uint32_t id = plat::menuItemId(menu_, i);
        // Separators have id 0, and Win32 answers 0xFFFFFFFF where an item has no id of its own;
        // neither can be ticked. The remaining ids are group numbers, so just the current group
        // gets the tick.
        if (id != 0 && id != 0xFFFFFFFFu)
            plat::checkMenuItem(menu_, id,
                                plat::MF_BYCOMMAND | (static_cast<int32_t>(id) == CurrentGroup() ? plat::MF_CHECKED
                                                                                                 : plat::MF_UNCHECKED));
    }
    plat::WindowId button = GetChild(kPopupGroupMenuId);
    const plat::Rect r = plat::windowRect(button);
    // TPM_RETURNCMD gives the chosen id back as the result instead of sending a Command event.
    // Zero means the menu was left without a choice, and the group stays as it is.
    const uint32_t chosen = plat::trackPopup(menu_, plat::TPM_RETURNCMD, {r.right, r.top}, window_);
    if (!chosen)
        return;
    SelectGroup(static_cast<int32_t>(chosen));
    // Every well shows this group next time.
    SetPrefByName("PopupColorWellMode", plat::menuString(menu_, chosen, plat::MF_BYCOMMAND));
}

void PopupColorWellWindow::RunColorDialog() {
    if (!controller_)
        return;
    // Held in its own reference across the dialog, during which the control may be given another
    // colour.
    OPtr<Color6> current = controller_->GetColor();
    // The popup is hidden before the dialog opens. This also clears the open flag, so RunPopup,
    // further up the call stack, ends as soon as the dialog returns.
    controller_->Close();
    try {
        ColorDialog dialog;
        plat::WindowId frame = 0;
        if (MApp* app = GetCurrentAide())
            frame = app->GetFrameWindow();
        dialog.Init("ColorDlg", frame, "");
        dialog.SetTemplate(kColorWellDialogTemplate);
        // Without a current colour the flag stays off, and the dialog opens with its own default.
        if (current) {
            dialog.color = ColorValue(current.get());
            dialog.flags |= plat::CC_RGBINIT;
        }
        if (!dialog.Run())
            return;
        plat::Color chosen = 0;
        dialog.GetColor(&chosen);
        OPtr<Color6> color(NewColor6());
        uint16_t rgb[3];
        RGB24ToRGB48(chosen, rgb);
        color->SetRGB(rgb[0], rgb[1], rgb[2]);
        // A null document means the current one. Going through the controller lets the selector
        // tell its parent as well.
        controller_->PickColor(color.get(), nullptr);
    } catch (const ExceptionRec&) {
        // Nothing is applied; the popup stays closed.
    }
}

// Like BoundControlProc, but the object also needs the controller, which arrives as the creation
// parameter. Handlers may end in a pick or a close; the popup is only hidden by that, so the
// object remains valid until NcDestroy.
intptr_t PopupColorWellWindow::WindowProc(plat::Event& e) {
    try {
        if (e.kind == plat::Ev::NcCreate) {
            const intptr_t result = plat::defaultProc(e);
            const auto* spec = reinterpret_cast<const plat::CreateSpec*>(e.lparam);
            // The parameter is an untyped pointer, so it has to be of exactly this type when it is
            // put in; CreatePopup casts it accordingly.
            auto* controller = spec ? static_cast<IPopupColorController*>(spec->param) : nullptr;
            auto* object = new PopupColorWellWindow(e.window, controller);
            plat::setWindowLong(e.window, plat::GWL_USERDATA, reinterpret_cast<intptr_t>(object));
            return result;
        }
        PopupColorWellWindow* self = Find(e.window);
        if (!self)
            return plat::defaultProc(e);
        switch (e.kind) {
            case plat::Ev::Create:
                self->BuildChildren();
                break;
            case plat::Ev::ShowWindow:
                // Selecting the group on each showing reads the document's colours again and
                // resets the scrolling, so the popup opens with the current colours.
                if (e.wparam)
                    self->SelectGroup(CurrentGroup() ? CurrentGroup() : kColorGroupDocument);
                break;
            case plat::Ev::ActivateApp:
                // A zero wparam means that the program is losing activation. The popup closes
                // itself this way only for button wells.
                if (!e.wparam && self->controller_) {
                    plat::WindowId control = self->controller_->GetWindow();
                    if (control && plat::className(control) == kPopupColorWellButtonClass)
                        self->controller_->Close();
                }
                return 0;
            case plat::Ev::SetCursor: {
                const auto over = static_cast<plat::WindowId>(e.wparam);
                const std::string cls = plat::className(over);
                // Over its own ground, the buttons and the name field the popup shows the
                // eyedropper and answers 1, which keeps the default handling from setting another
                // cursor. Chip windows set theirs themselves.
                if (over == e.window || SameText(cls, "Button") || SameText(cls, "Edit")) {
                    if (plat::CursorId c = self->GetCursor())
                        plat::setCursor(c);
                    return 1;
                }
                break;
            }
            case plat::Ev::DrawItem: {
                auto* item = reinterpret_cast<plat::DrawItemStruct*>(e.lparam);
                if (!item || !item->dc)
                    break;
                if (item->ctlId == kPopupPreviewId)
                    self->DrawPreview(*item->dc, item->rect);
                else if (item->ctlId == kPopupChipFrameId)
                    self->DrawChipFrame(*item->dc, item->rect);
                return 1;
            }
            case plat::Ev::Command:
                if (e.code == kPopupGroupMenuId) {
                    self->RunGroupMenu();
                    return 0;
                }
                if (e.code == kPopupColorDialogId) {
                    self->RunColorDialog();
                    return 0;
                }
                // "No colour" is picked as a null colour for the current document.
                if (e.code == kPopupNoColorId && self->controller_) {
                    self->controller_->PickColor(nullptr, nullptr);
                    return 0;
                }
                break;
            case plat::Ev::HScroll:
                // A zero lparam marks the window's own scroll bar and not a scroll bar control.
                // The thumb position comes in the upper 16 bits of wparam.
                if (e.lparam == 0) {
                    self->Scroll(static_cast<int>(e.code), static_cast<int32_t>(plat::hiWord(e.wparam)));
                    return 0;
                }
                break;
            case plat::Ev::CtlColor:
                // A read-only edit field would be painted in the grey dialog colour; the text
                // colours and the brush given here make it look like a normal window. The answer
                // is the address of the member brush, not a copy.
                if (static_cast<plat::WindowId>(e.lparam) == self->GetChild(kPopupNameFieldId)) {
                    auto* dc = reinterpret_cast<plat::DC*>(e.wparam);
                    if (dc) {
                        dc->setTextColor(plat::sysColor(plat::COLOR_WINDOWTEXT));
                        dc->setBkColor(plat::sysColor(plat::COLOR_WINDOW));
                    }
                    return reinterpret_cast<intptr_t>(&self->nameBrush_);
                }
                break;
            // Over the popup's own ground no chip is under the pointer, so the row goes back to
            // the control's colour.
            case plat::Ev::MouseMove:
                if (self->controller_)
                    self->ShowPreview(self->controller_->GetColor().get());
                break;
            case plat::Ev::ButtonDown:
                if (self->controller_)
                    self->controller_->Close();
                return 0;
            case plat::Ev::NcDestroy: {
                // Cleared before the delete, so that events sent from the destructor find no
                // object. After the delete only the event itself may be used.
                plat::setWindowLong(e.window, plat::GWL_USERDATA, 0);
                delete self;
                return plat::defaultProc(e);
            }
            default:
                break;
        }
        return plat::defaultProc(e);
    } catch (const ExceptionRec&) {
        return e.kind == plat::Ev::NcCreate ? 0 : plat::defaultProc(e);
    }
}

// --- PopupColorWellChipWindow

PopupColorWellChipWindow::PopupColorWellChipWindow(plat::WindowId window, int32_t group,
                                                   const ChipWindowCreateInfo& info)
    : window_(window), group_(group), popup_(info.popup), controller_(info.controller) {}

// The tooltip is a window owned by this one, and Win32 destroys owned windows with their owner, so
// it may already be gone.
PopupColorWellChipWindow::~PopupColorWellChipWindow() {
    if (tooltip_ && plat::isWindow(tooltip_))
        plat::destroy(tooltip_);
}

PopupColorWellChipWindow* PopupColorWellChipWindow::Find(plat::WindowId window) {
    return ObjectOf<PopupColorWellChipWindow>(window, kPopupColorWellChipWindowClass);
}

// The tooltip knows its tool by the window and the id together, so each message has to carry the
// same pair. The tool is tracked, which means Hover and Leave show, place and hide it, and its
// text is asked for through a Notify event when needed.
plat::ToolInfo PopupColorWellChipWindow::ToolRecord() const {
    plat::ToolInfo tool;
    tool.flags = plat::TTF_TRACK | plat::TTF_ABSOLUTE;
    tool.window = window_;
    tool.id = 0;
    tool.rect = plat::clientRect(window_);
    tool.text = plat::kTextCallback;
    return tool;
}

// Takes the chips of the group and sizes, shapes and redraws the window for them. An empty list or
// group 0 is refused before anything is changed, and BuildChips then destroys the window.
bool PopupColorWellChipWindow::SetColors(const std::vector<plat::Color>& colors) {
    if (colors.empty() || group_ == kColorGroupNone)
        return false;
    colors_ = colors;
    layout_ = MakeChipLayout(static_cast<int32_t>(colors_.size()));
    // The old index may lie beyond the end of the new list.
    hovered_ = -1;
    const int32_t width = ChipWindowWidth(layout_);
    const plat::Rect r = plat::windowRect(window_);
    // A child window is moved in its parent's coordinates, while windowRect answers in screen
    // coordinates. The corner is kept, so a refresh does not undo the scrolling by itself.
    const plat::Point at = plat::fromScreen(plat::parent(window_), {r.left, r.top});
    plat::move(window_, {at.x, at.y, at.x + width, at.y + kChipAreaHeight}, false);
    const plat::Region shape = ChipWindowRegion(layout_);
    // An empty region is passed as null, which gives the window its full rectangle; set as it is,
    // it would hide the window altogether.
    plat::setWindowRegion(window_, shape.empty() ? nullptr : &shape, true);
    // Has to follow the move, because the picture is made in the size of the client area.
    Render();
    if (tooltip_) {
        plat::ToolInfo tool = ToolRecord();
        plat::send(tooltip_, plat::Ev::Control, plat::TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&tool));
    }
    Invalidate(window_);
    return true;
}

// Draws the chips once into a bitmap, which Paint then copies, so that painting does not depend on
// the number of chips. It must run again whenever the colours or the size change.
void PopupColorWellChipWindow::Render() {
    const plat::Rect client = plat::clientRect(window_);
    // Each side is at least 1, so a window without extent still gets a bitmap.
    image_ = plat::Bitmap::create(std::max(1, client.right), std::max(1, client.bottom), 32);
    std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(image_);
    if (!dc)
        return;
    dc->setBrush(plat::Brush::solid(plat::rgb(255, 255, 255)));
    dc->setPen({plat::PS_SOLID, 1, plat::rgb(0, 0, 0)});
    dc->rectangle(client);
    for (size_t i = 0; i < colors_.size(); ++i) {
        dc->setBrush(plat::Brush::solid(colors_[i]));
        dc->rectangle(ChipRect(static_cast<int32_t>(i)));
    }
}

void PopupColorWellChipWindow::Paint() {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(window_, area, erase);
    if (!dc)
        return;
    if (std::unique_ptr<plat::DC> source = image_.empty() ? nullptr : plat::DC::onBitmap(image_))
        dc->bitBlt(area, source.get(), {area.left, area.top}, plat::SRCCOPY);
    // The frame round the chip under the pointer is drawn over the copied picture and not into it.
    // Repainting the chip is therefore enough to remove the frame again.
    if (hovered_ >= 0 && hovered_ < static_cast<int32_t>(colors_.size())) {
        dc->setBrush(plat::Brush::null());
        dc->setPen({plat::PS_SOLID, 1, plat::rgb(0, 255, 255)});
        dc->rectangle(ChipRect(hovered_));
    }
}

void PopupColorWellChipWindow::RepaintChip(int32_t index) {
    if (index < 0)
        return;
    const plat::Rect r = ChipRect(index);
    // No erasing is asked for: Paint covers the area from the bitmap, and clearing it first would
    // make the chip flicker.
    plat::invalidate(window_, &r, false);
}

// Follows the pointer over the chips: it keeps the tooltip beside the pointer, and when the chip
// changes it moves the frame and updates the preview and the tooltip's text.
void PopupColorWellChipWindow::Hover(plat::Point p) {
    const int32_t index = HitTest(p);
    // The window system reports the pointer's leaving just once for each request, so the request
    // is made on the first move and again after Leave has cleared the flag.
    if (!leaveTracked_) {
        plat::trackMouseLeave(window_);
        leaveTracked_ = true;
    }
    if (tooltip_) {
        plat::ToolInfo tool = ToolRecord();
        plat::send(tooltip_, plat::Ev::Control, plat::TTM_TRACKACTIVATE, 1, reinterpret_cast<intptr_t>(&tool));
        // Moves can be reported without a change of place; the tooltip is then left where it is.
        if (p.x != last_.x || p.y != last_.y) {
            const plat::Point screen = plat::cursorPos();
            plat::send(tooltip_, plat::Ev::Control, plat::TTM_TRACKPOSITION, 0,
                       plat::makeLparam(screen.x + 10, screen.y + 10));
        }
    }
    last_ = p;
    if (index == hovered_)
        return;
    // Both chips need repainting, the old one to lose its frame and the new one to gain it. An
    // index of -1 is ignored by RepaintChip.
    RepaintChip(hovered_);
    hovered_ = index;
    RepaintChip(hovered_);
    // Between chips the last chip's preview and tooltip text stay as they are.
    if (popup_ && hovered_ >= 0 && hovered_ < static_cast<int32_t>(colors_.size())) {
        // The chip's colour and name in the popup's tools row, the name in
        // the tooltip.
        OPtr<Color6> color = controller_ ? controller_->GetChipColor(group_, hovered_) : OPtr<Color6>();
        popup_->ShowPreview(color.get());
        tooltipText_ = controller_ ? controller_->GetChipName(group_, hovered_, nullptr) : std::string();
    }
}

// Undoes what Hover has set up. The flag is cleared so that the next move asks for a leave event
// again, and the last point is set outside the window so that the tooltip is placed afresh on the
// next entry.
void PopupColorWellChipWindow::Leave() {
    leaveTracked_ = false;
    RepaintChip(hovered_);
    hovered_ = -1;
    if (tooltip_) {
        plat::ToolInfo tool = ToolRecord();
        plat::send(tooltip_, plat::Ev::Control, plat::TTM_TRACKACTIVATE, 0, reinterpret_cast<intptr_t>(&tool));
    }
    last_ = {-1, -1};
}

void PopupColorWellChipWindow::Pick(plat::Point p) {
    // The point may lie on no chip; PickChip then applies nothing and just closes the popup. The
    // null document means the current one.
    if (controller_)
        controller_->PickChip(group_, HitTest(p), nullptr);
}

intptr_t PopupColorWellChipWindow::WindowProc(plat::Event& e) {
    try {
        if (e.kind == plat::Ev::NcCreate) {
            const intptr_t result = plat::defaultProc(e);
            const auto* spec = reinterpret_cast<const plat::CreateSpec*>(e.lparam);
            const auto* info = spec ? static_cast<const ChipWindowCreateInfo*>(spec->param) : nullptr;
            // The window id is the group number, as BuildChips gave it; with it the chip window
            // can ask the controller for colours and names.
            auto* object = new PopupColorWellChipWindow(e.window, spec ? static_cast<int32_t>(spec->id) : 0,
                                                        info ? *info : ChipWindowCreateInfo{});
            plat::setWindowLong(e.window, plat::GWL_USERDATA, reinterpret_cast<intptr_t>(object));
            return result;
        }
        PopupColorWellChipWindow* self = Find(e.window);
        if (!self)
            return plat::defaultProc(e);
        switch (e.kind) {
            case plat::Ev::Create: {
                plat::CreateSpec tip;
                tip.cls = "tooltips_class32";
                tip.style = plat::WS_POPUP;
                tip.parent = e.window;
                // Made at Create, before SetColors runs, which registers the tool once the window
                // has its size. Without a tooltip window the chips still work.
                self->tooltip_ = plat::create(tip);
                break;
            }
            case plat::Ev::SetCursor:
                if (plat::CursorId c = self->GetCursor()) {
                    plat::setCursor(c);
                    return 1;
                }
                break;
            case plat::Ev::Paint:
                self->Paint();
                return 0;
            case plat::Ev::ShowWindow:
                // Hiding the window under the pointer need not bring a leave event, so the tooltip
                // is taken down here as well.
                if (!e.wparam) {
                    if (self->tooltip_) {
                        plat::ToolInfo tool = self->ToolRecord();
                        plat::send(self->tooltip_, plat::Ev::Control, plat::TTM_TRACKACTIVATE, 0,
                                   reinterpret_cast<intptr_t>(&tool));
                    }
                    self->last_ = {-1, -1};
                }
                break;
            case plat::Ev::MouseMove:
                self->Hover(plat::pointOf(e.lparam));
                return 0;
            case plat::Ev::MouseLeave:
                self->Leave();
                return 0;
            case plat::Ev::ButtonUp:
                // The pick is made when the button is released, so the chip counts over which the
                // pointer then stands.
                if (e.code == plat::VK_LBUTTON) {
                    self->Pick(plat::pointOf(e.lparam));
                    return 0;
                }
                break;
            case plat::Ev::Notify: {
                auto* info = reinterpret_cast<plat::TtDispInfo*>(e.lparam);
                if (info && info->hdr.code == plat::TTN_GETDISPINFO) {
                    // The tooltip receives a pointer, not a copy, so the text has to be a member
                    // that outlives this event.
                    info->text = self->tooltipText_.c_str();
                    return 0;
                }
                break;
            }
            case plat::Ev::NcDestroy:
                plat::setWindowLong(e.window, plat::GWL_USERDATA, 0);
                delete self;
                return plat::defaultProc(e);
            default:
                break;
        }
        return plat::defaultProc(e);
    } catch (const ExceptionRec&) {
        return e.kind == plat::Ev::NcCreate ? 0 : plat::defaultProc(e);
    }
}

// --- placing the popup

void PositionPopup(plat::WindowId control, plat::WindowId popup, int32_t* cachedScrollHeight) {
    // Puts the popup beside its control, within the work area of the monitor on which the control
    // lies.
    if (!plat::isWindow(control) || !plat::isWindow(popup))
        return;
    const plat::Monitor monitor = plat::monitorFromWindow(control);
    const int32_t scrollHeight = plat::sysMetric(plat::SM_CYHSCROLL);
    const plat::Rect r = PositionPopupRect(plat::windowRect(control), monitor.work, scrollHeight);
    // The popup's height includes a scroll bar, so it is resized only when the system's scroll bar
    // height has changed. If 17 was stored and 20 is now in force, 20 is stored and the popup
    // takes the full rectangle; the next time both agree and it is only moved.
    if (cachedScrollHeight && *cachedScrollHeight != scrollHeight) {
        *cachedScrollHeight = scrollHeight;
        plat::setPos(popup, 0, r, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    } else {
        plat::setPos(popup, 0, r, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_NOSIZE);
    }
}

// --- PopupWellControl

PopupWellControl::~PopupWellControl() {
    color_.reset();
    // The popup's object holds a plain pointer to this controller, so its window is destroyed
    // while the control still exists. The base destructor drops the model afterwards.
    DestroyPopup();
}

void PopupWellControl::DestroyPopup() {
    // The control owns the popup, and the window system may have destroyed it together with the
    // control's window, so the handle is checked.
    if (popup_ && plat::isWindow(popup_))
        plat::destroy(popup_);
    popup_ = 0;
}

// An object that is not a colour leaves the control showing "no colour". The mixed state ends with
// any call.
void PopupWellControl::ShowColor(Object* color) {
    color_ = ObjectCast<Color6>(color);
    mixed_ = false;
    Invalidate(window_);
}

// The colour is dropped, so a mixed control has no colour that could be dragged or handed on.
void PopupWellControl::ShowMixed() {
    color_.reset();
    mixed_ = true;
    Invalidate(window_);
}

void PopupWellControl::SetInfo(PopupColorWellInfo* info, bool withLibraries) {
    if (PopupColorWellWindow* p = GetPopup())
        p->BuildChips(info, withLibraries);
}

bool PopupWellControl::SelectGroup(int32_t group) {
    PopupColorWellWindow* p = GetPopup();
    return p && p->SelectGroup(group);
}

plat::WindowId PopupWellControl::GetWindow() { return plat::isWindow(window_) ? window_ : 0; }

// Empty for "no colour" and for the mixed state alike; whoever has to tell them apart must look at
// the mixed flag first, as the button's Paint does.
std::optional<plat::Color> PopupWellControl::ShownValue() const {
    if (!color_)
        return std::nullopt;
    return ColorValue(color_.get());
}

// The flag is cleared first, so OpenOrHide hides the popup and does not start another loop. When
// called from inside RunPopup, the loop sees the flag at its next test and ends.
void PopupWellControl::Close() {
    open_ = false;
    Invalidate(window_);
    OpenOrHide();
}

void PopupWellControl::CreatePopup(uint32_t exStyle) {
    // Remembered because the popup's height is built from it; PositionPopup compares it with the
    // system's value on each opening.
    scrollHeight_ = plat::sysMetric(plat::SM_CYHSCROLL);
    plat::CreateSpec spec;
    spec.cls = kPopupColorWellWindowClass;
    spec.exStyle = exStyle;
    spec.style = plat::WS_POPUP | plat::WS_HSCROLL;
    spec.parent = window_;
    spec.rect = {0, 0, kPopupWidth, scrollHeight_ + kPopupExtraHeight};
    // The cast fixes the pointer's type before it becomes untyped. With several base classes the
    // address of the control and that of its controller part can differ, and the popup reads it
    // back as a controller.
    spec.param = static_cast<IPopupColorController*>(this);
    popup_ = plat::create(spec);
}

// Needs both popup and model; if either is missing the menu stays empty. With two libraries the
// items get the ids 1, a separator, 2 and 3; the separator is left out when there are no
// libraries.
void PopupWellControl::FillGroupMenu() {
    PopupColorWellWindow* p = GetPopup();
    PopupColorWellInfo* info = GetModel() ? GetModel()->GetInfo() : nullptr;
    if (!p || !info) {
        if (info)
            info->Release();
        return;
    }
    p->AddGroupMenuItem(info->GetDocGroupName(), kColorGroupDocument);
    if (info->GetLibraryCount() > 0)
        p->AddGroupMenuItem(std::string(), kColorGroupNone);
    for (int32_t i = 0; i < info->GetLibraryCount(); ++i)
        p->AddGroupMenuItem(info->GetLibraryName(i), kColorGroupFirstLibrary + i);
    info->Release();
}

// Brings the popup into line with the open flag. When opening, the call returns only after the
// popup has closed, because RunPopup runs inside it; Close calls this method again from within
// that loop to hide the window.
void PopupWellControl::OpenOrHide() {
    if (!plat::isWindow(window_) || !plat::isWindow(popup_))
        return;
    // Placed before it is shown, so that it does not appear for a moment at its former place.
    if (open_)
        PositionPopup(window_, popup_, &scrollHeight_);
    plat::show(popup_, open_ ? plat::SW_SHOW : plat::SW_HIDE);
    if (open_)
        RunPopup(window_, popup_, GetCursorObject());
}

// When there is no single colour to show, the drag is given 0x80000000 as its value and no object.
void PopupWellControl::StartColorDrag() {
    const std::optional<plat::Color> value = ShownValue();
    DragPanelItem(window_, value ? *value : 0x80000000u, color_.get());
}

// --- PopupColorWellButton

PopupColorWellButton* PopupColorWellButton::Find(plat::WindowId window) {
    return ObjectOf<PopupColorWellButton>(window, kPopupColorWellButtonClass);
}

void PopupColorWellButton::Enable(bool on) {
    if (!plat::isWindow(window_))
        return;
    plat::enable(window_, on);
    Invalidate(window_);
    // A disabled well must not keep its popup open, since a pick could still be made there.
    if (!on && open_)
        Close();
}

void PopupColorWellButton::OnCreate() {
    // Disabled before the model is made, so that an Enable coming from the model is not undone.
    Enable(false);
    const plat::Rect r = plat::windowRect(window_);
    // The corner stays where the window was created, and only the size is forced to the button's
    // own. A child is moved in its parent's coordinates, a window without a parent in screen
    // coordinates.
    const plat::Point at = plat::parent(window_) ? plat::fromScreen(plat::parent(window_), {r.left, r.top})
                                                 : plat::Point{r.left, r.top};
    plat::move(window_, {at.x, at.y, at.x + kWellButtonWidth, at.y + kWellButtonHeight}, false);
    // Must come before the model: while being made, the model hands the catalogue to this control,
    // and SetInfo drops it when there is no popup to take it.
    CreatePopup(plat::WS_EX_TOOLWINDOW | plat::WS_EX_DLGMODALFRAME);
    // The window style chooses the model, with stroke tested first. A window with neither bit has
    // no model, so its menu stays empty and its picks apply nothing.
    const uint32_t style = plat::style(window_);
    if (style & kStrokeWellStyle)
        SetModel(OPtr<PopupColorWellBase>(NewStrokePopupColorWell(this)));
    else if (style & kFillWellStyle)
        SetModel(OPtr<PopupColorWellBase>(NewFillPopupColorWell(this)));
    FillGroupMenu();
}

void PopupColorWellButton::Paint(plat::DC& dc) {
    const plat::Rect R = plat::clientRect(window_);
    const bool enabled = plat::isEnabled(window_);
    const plat::Color face = plat::sysColor(plat::COLOR_BTNFACE);
    const plat::Color shadow = plat::sysColor(plat::COLOR_BTNSHADOW);
    // When disabled, the highlight takes the face colour, which flattens the button.
    const plat::Color light = enabled ? plat::sysColor(plat::COLOR_BTNHIGHLIGHT) : face;
    plat::Color swatch = face;
    bool dash = false, slash = false;
    // The swatch has four looks: a dash for a mixed selection, the colour itself, a red slash on a
    // light ground for "no colour", and plain face colour when disabled.
    if (enabled) {
        if (mixed_) {
            dash = true;
        } else if (std::optional<plat::Color> value = ShownValue()) {
            swatch = *value;
        } else {
            swatch = plat::sysColor(plat::COLOR_BTNHIGHLIGHT);
            slash = true;
        }
    }
    auto fill = [&](int32_t l, int32_t t, int32_t r, int32_t b, plat::Color c) {
        dc.fillRect({l, t, r, b}, plat::Brush::solid(c));
    };
    auto line = [&](plat::Point a, plat::Point b, plat::Color c) {
        const plat::Pen before = dc.setPen({plat::PS_SOLID, 1, c});
        dc.moveTo(a);
        dc.lineTo(b);
        dc.setPen(before);
    };
    const plat::Color arrow = enabled ? plat::rgb(0, 0, 0) : shadow;
    // The open state is drawn pressed in, with a shadow along the top and left. The face-coloured
    // corner at the lower right is the ground of the arrow.
    if (open_) {
        fill(R.left, R.top, R.right, R.bottom, face);
        fill(R.left + 2, R.top + 2, R.right - 2, R.bottom - 2, swatch);
        line({R.left + 2, R.top + 2}, {R.right - 2, R.top + 2}, shadow);
        line({R.left + 2, R.top + 2}, {R.left + 2, R.bottom - 2}, shadow);
        fill(R.right - 8, R.bottom - 6, R.right, R.bottom, face);
    } else {
        // The raised look is built by overpainting: each fill starts one pixel further in than the
        // last and leaves a one-pixel edge of it, so the order of these lines matters.
        fill(R.left, R.top, R.right, R.bottom, light);
        fill(R.left + 1, R.top + 1, R.right, R.bottom, face);
        fill(R.left + 2, R.top + 2, R.right, R.bottom, shadow);
        fill(R.left + 3, R.top + 3, R.right, R.bottom, swatch);
        fill(R.right - 9, R.bottom - 7, R.right, R.bottom, light);
        fill(R.right - 8, R.bottom - 6, R.right, R.bottom, face);
        line({R.left + 2, R.bottom - 3}, {R.left + 12, R.bottom - 3}, light);
        line({R.right - 3, R.top + 2}, {R.right - 3, R.top + 11}, light);
        line({R.left + 2, R.bottom - 2}, {R.left + 13, R.bottom - 2}, face);
        line({R.right - 2, R.top + 2}, {R.right - 2, R.top + 12}, face);
        line({R.right - 1, R.top}, {R.right - 1, R.bottom}, shadow);
        line({R.left, R.bottom - 1}, {R.right, R.bottom - 1}, shadow);
    }
    if (dash)
        line({R.left + 5, R.top + 8}, {R.left + 16, R.top + 8}, plat::rgb(0, 0, 0));
    // Three parallel lines, each one pixel further right, make one thick stroke.
    if (slash)
        for (int32_t k = 0; k < 3; ++k)
            line({R.left + 3 + k, R.bottom - 4}, {R.right - 6 + k, R.top + 2}, plat::rgb(204, 0, 0));
    // The arrow: three lines of 5, 3 and 1 pixels.
    line({R.right - 7, R.bottom - 5}, {R.right - 2, R.bottom - 5}, arrow);
    // lineTo leaves out its end point, so a line from right - 6 to right - 3 covers 3 pixels. With
    // the right edge at 22 that is x 16, 17 and 18.
    line({R.right - 6, R.bottom - 4}, {R.right - 3, R.bottom - 4}, arrow);
    line({R.right - 5, R.bottom - 3}, {R.right - 4, R.bottom - 3}, arrow);
}

// A press on a closed well only sets the flag, which draws it pressed in; the popup itself waits
// for the release, because the press may still turn into a drag. A press on an open well closes
// it.
void PopupColorWellButton::OnButtonDown(plat::Point p) {
    if (open_) {
        open_ = false;
        Invalidate(window_);
        // A point outside the button, so that no release over the button counts as near the press.
        press_ = {-5, -5};
        Close();
    } else {
        open_ = true;
        Invalidate(window_);
        press_ = p;
    }
}

namespace popupwells_detail {
// The 4 x 4 square around the press point, right and bottom edges excluded.
bool NearPress(plat::Point press, plat::Point p) {
    // With a press at 10, x from 8 to 11 is near and 12 is not; the same holds for y.
    return p.x >= press.x - 2 && p.x < press.x + 2 && p.y >= press.y - 2 && p.y < press.y + 2;
}
}  // namespace popupwells_detail

// The popup opens only when the button is released close to where it was pressed. The call then
// lasts until the popup is closed.
void PopupColorWellButton::OnButtonUp(plat::Point p) {
    if (open_ && NearPress(press_, p))
        OpenOrHide();
}

void PopupColorWellButton::OnMouseMove(plat::Point p, uintptr_t keys) {
    // Leaving the square round the press with just the left button down makes the press a drag.
    // The flag is cleared first, so that the release does not open the popup as well. Shift and
    // Control are masked out and do not matter.
    if (open_ && !NearPress(press_, p) && (keys & kButtons) == plat::MK_LBUTTON) {
        open_ = false;
        Invalidate(window_);
        StartColorDrag();
    }
    if (PopupColorWellWindow* popup = GetPopup())
        popup->ShowPreview(color_.get());
}

// The model applies the colour to the current document, and the control then shows it directly,
// which also covers a well without a model.
void PopupColorWellButton::OnColorDrop(Object* color) {
    if (GetModel())
        GetModel()->ApplyColor(color, nullptr);
    ShowColor(color);
}

intptr_t PopupColorWellButton::WindowProc(plat::Event& e) {
    return BoundControlProc<PopupColorWellButton>(e, kPopupColorWellButtonClass);
}

intptr_t PopupColorWellButton::Handle(plat::Event& e) {
    // Called between the object's making and its deletion by BoundControlProc, which also catches
    // an ExceptionRec thrown from here.
    PopupColorWellButton* self = this;
    switch (e.kind) {
        case plat::Ev::Create:
            self->OnCreate();
            break;
        case plat::Ev::Paint: {
            plat::Rect area;
            bool erase = false;
            if (std::unique_ptr<plat::DC> dc = plat::DC::paint(e.window, area, erase))
                self->Paint(*dc);
            return 0;
        }
        // The popup closes whether the program gains or loses activation; the parameter is not
        // looked at.
        case plat::Ev::ActivateApp:
            self->Close();
            return 0;
        case plat::Ev::ButtonDown:
            if (e.code == plat::VK_LBUTTON) {
                self->OnButtonDown(plat::pointOf(e.lparam));
                return 0;
            }
            break;
        case plat::Ev::ButtonUp:
            if (e.code == plat::VK_LBUTTON) {
                self->OnButtonUp(plat::pointOf(e.lparam));
                return 0;
            }
            break;
        case plat::Ev::MouseMove:
            // Falls through to the default handling, unlike the presses and releases of the left
            // button.
            self->OnMouseMove(plat::pointOf(e.lparam), e.wparam);
            break;
        case plat::Ev::User:
            if (e.code == kMsgColorDrop) {
                const auto* drop = reinterpret_cast<const DropRecord*>(e.lparam);
                // A drop without a record is taken as a drop of "no colour".
                self->OnColorDrop(drop ? drop->object : nullptr);
                return 0;
            }
            break;
        default:
            break;
    }
    return plat::defaultProc(e);
}

// --- PopupColorSelector

PopupColorSelector* PopupColorSelector::Find(plat::WindowId window) {
    return ObjectOf<PopupColorSelector>(window, kPopupColorSelectorClass);
}

// Popup, model and menu are made in the same order as for the button, and for the same reason. The
// popup's "no colour" button is disabled, so that choice cannot be made from a selector's popup.
void PopupColorSelector::OnCreate() {
    CreatePopup(plat::WS_EX_DLGMODALFRAME);
    if (PopupColorWellWindow* p = GetPopup())
        plat::enable(p->GetChild(kPopupNoColorId), false);
    SetModel(OPtr<PopupColorWellBase>(NewSelectorColorWell(this)));
    FillGroupMenu();
}

// Tells the parent, or the owner when there is no parent, through a Command event that carries the
// control's id and a code. A colour in lparam is a plain pointer lent for the call, so a receiver
// that keeps it has to retain it.
void PopupColorSelector::NotifyParent(uint16_t code, intptr_t lparam) {
    plat::WindowId parent = plat::parent(window_);
    if (!parent)
        parent = plat::owner(window_);
    if (!parent)
        return;
    const auto id = static_cast<uint32_t>(plat::windowLong(window_, plat::GWL_ID));
    plat::send(parent, plat::Ev::Command, id, plat::makeWparam(id, code), lparam);
}

void PopupColorSelector::PickColor(Object* color, DocMan* document) {
    // The base call comes first: the model shows the picked colour in this control, and it is the
    // colour now shown that the parent is told.
    IPopupColorController::PickColor(color, document);
    NotifyParent(kSelectorColorChanged, reinterpret_cast<intptr_t>(static_cast<Object*>(color_.get())));
}

void PopupColorSelector::PickChip(int32_t group, int32_t index, DocMan* document) {
    // The base method applies the chip's colour without going through PickColor, so the parent has
    // to be told here as well. It is told even when the click hit no chip, and then gets the
    // colour that was already shown.
    IPopupColorController::PickChip(group, index, document);
    NotifyParent(kSelectorColorChanged, reinterpret_cast<intptr_t>(static_cast<Object*>(color_.get())));
}

void PopupColorSelector::Paint(plat::DC& dc, const plat::Rect& area) {
    const std::optional<plat::Color> value = ShownValue();
    // A selector without a colour is painted red.
    dc.fillRect(area, plat::Brush::solid(value ? *value : plat::rgb(255, 0, 0)));
    dc.frameRect(plat::clientRect(window_), plat::Brush::solid(plat::rgb(0, 0, 0)));
}

void PopupColorSelector::OnColorDrop(Object* color) {
    if (GetModel())
        GetModel()->ApplyColor(color, nullptr);
    // Shown before the parent is told, because the notice carries the colour that the control now
    // holds.
    ShowColor(color);
    NotifyParent(kSelectorColorChanged, reinterpret_cast<intptr_t>(static_cast<Object*>(color_.get())));
}

// Leave events are asked for when the left button goes down and called off when it is released, so
// this one means that the pointer left with the button held. That starts a drag instead of opening
// the popup.
void PopupColorSelector::OnMouseLeave() {
    open_ = false;
    const plat::Point client = plat::fromScreen(window_, plat::cursorPos());
    // The parent hears of the drag before it begins, with the pointer's place in the selector's
    // own coordinates.
    NotifyParent(kSelectorDragBegins, plat::makeLparam(client.x, client.y));
    StartColorDrag();
}

// Adds a named process copy of the shown colour to the current document's list and makes that copy
// the selector's colour. If the document, the colour, the list or the copy is missing, nothing
// changes.
void PopupColorSelector::AddToColorList() {
    DocMan* document = GetCurrentDocMan();
    if (!document || !color_)
        return;
    try {
        auto* list = ObjectCast<MList>(document->GetValue("ColorList"));
        OPtr<Color6> copy(color_->ToProcessCopy());
        if (!copy || !list)
            return;
        // The list is passed in so that the name is made with the document's present colours in
        // view; the copy is named before it joins them.
        OPtr<UString> name(MakeColorName(list, color_.get(), std::string(), nullptr));
        copy->SetName(name.get());
        // The copy is also given as the result, so it becomes the document's current colour once
        // the step is done.
        AddColorsToDocument(document, {copy.get()}, copy.get());
        ShowColor(copy.get());
        if (GetModel())
            GetModel()->ApplyColor(copy.get(), nullptr);
        NotifyParent(kSelectorColorChanged, reinterpret_cast<intptr_t>(static_cast<Object*>(color_.get())));
    } catch (const ExceptionRec&) {
        // After a failure the selector shows no colour, and the parent is told the same, so that
        // the two agree.
        ShowColor(nullptr);
        NotifyParent(kSelectorColorChanged, 0);
    }
}

// Sends the colour to the mixer, opening the colour panels first if the mixer is not open. The
// question is asked again afterwards, because showing the panels need not open the mixer. Each
// hook may be unset, and without isMixerOpen nothing is sent.
void PopupColorSelector::EditInMixer() {
    const PopupColorWellShellHooks& hooks = TheState().hooks;
    if (!color_ || !hooks.sendColorToMixer)
        return;
    if (hooks.isMixerOpen && hooks.isMixerOpen()) {
        hooks.sendColorToMixer(color_.get());
        return;
    }
    if (hooks.showColorPanels)
        hooks.showColorPanels(nullptr);
    if (hooks.isMixerOpen && hooks.isMixerOpen())
        hooks.sendColorToMixer(color_.get());
}

void PopupColorSelector::RunContextMenu(plat::Point screen) {
    if (!color_)
        return;
    plat::MenuId menu = plat::createPopupMenu();
    if (!menu)
        return;
    std::string add, edit;
    // If the texts cannot be loaded the items stay blank, but the menu still opens and its choices
    // work by number.
    try {
        add = LoadLanguageListString(kSelectorMenuList, 1);
        edit = LoadLanguageListString(kSelectorMenuList, 2);
    } catch (const ExceptionRec&) {
    }
    // Adding to the list is greyed for a colour that already has a name.
    plat::appendMenu(menu, plat::MF_STRING | (color_->GetName() ? plat::MF_GRAYED : 0), 1, add);
    plat::appendMenu(menu, plat::MF_STRING, 2, edit);
    const uint32_t chosen =
        plat::trackPopup(menu, plat::TPM_RETURNCMD | plat::TPM_NONOTIFY | plat::TPM_RIGHTBUTTON, screen, window_);
    // The menu is freed before the choice is carried out, so an exception from the action cannot
    // leave it behind.
    plat::destroyMenu(menu);
    if (chosen == 1)
        AddToColorList();
    else if (chosen == 2)
        EditInMixer();
}

intptr_t PopupColorSelector::WindowProc(plat::Event& e) {
    return BoundControlProc<PopupColorSelector>(e, kPopupColorSelectorClass);
}

intptr_t PopupColorSelector::Handle(plat::Event& e) {
    PopupColorSelector* self = this;
    switch (e.kind) {
        case plat::Ev::Create:
            self->OnCreate();
            break;
        case plat::Ev::Paint: {
            plat::Rect area;
            bool erase = false;
            if (std::unique_ptr<plat::DC> dc = plat::DC::paint(e.window, area, erase))
                self->Paint(*dc, area);
            return 0;
        }
        case plat::Ev::ActivateApp:
            self->Close();
            return 0;
        case plat::Ev::ButtonDown:
            // A Control click on a closed selector is first offered to the parent. A nonzero
            // answer means the parent has used it; otherwise it goes on below as an ordinary
            // press.
            if (e.code == plat::VK_LBUTTON && (e.wparam & plat::MK_CONTROL) && !self->open_) {
                plat::WindowId parent = plat::parent(e.window);
                const auto id = static_cast<uint32_t>(plat::windowLong(e.window, plat::GWL_ID));
                if (parent && plat::send(parent, plat::Ev::Command, id, plat::makeWparam(id, kSelectorCtrlClicked),
                                         intptr_t(e.window)) != 0)
                    return 0;
            }
            if (e.code == plat::VK_LBUTTON) {
                // As with the button, the press only sets the flag, and the popup opens on
                // release; a press while it is open closes it.
                if (self->open_)
                    self->Close();
                else
                    self->open_ = true;
                plat::trackMouseLeave(e.window);
                return 0;
            }
            if (e.code == plat::VK_RBUTTON) {
                self->RunContextMenu(plat::toScreen(e.window, plat::pointOf(e.lparam)));
                return 0;
            }
            break;
        case plat::Ev::ButtonUp:
            if (e.code == plat::VK_LBUTTON) {
                // Calls off the leave event asked for at the press, so that moving away after the
                // release does not start a drag.
                plat::trackMouseLeave(e.window, true);
                if (self->open_) {
                    // The row is set to the selector's own colour before the popup shows, since it
                    // may still hold the preview of a chip from last time.
                    if (PopupColorWellWindow* p = self->GetPopup())
                        p->ShowPreview(self->color_.get());
                    self->OpenOrHide();
                }
                return 0;
            }
            break;
        case plat::Ev::MouseMove:
            if (PopupColorWellWindow* p = self->GetPopup())
                p->ShowPreview(self->color_.get());
            break;
        // A double click opens the colour panels with the selector's colour in place of the popup.
        // This event comes because the class is registered with CS_DBLCLKS.
        case plat::Ev::ButtonDblClk:
            if (e.code == plat::VK_LBUTTON) {
                if (self->open_)
                    self->Close();
                if (TheState().hooks.showColorPanels)
                    TheState().hooks.showColorPanels(self->color_.get());
                return 0;
            }
            break;
        case plat::Ev::MouseLeave:
            self->OnMouseLeave();
            return 0;
        case plat::Ev::User:
            if (e.code == kMsgColorDrop) {
                const auto* drop = reinterpret_cast<const DropRecord*>(e.lparam);
                self->OnColorDrop(drop ? drop->object : nullptr);
                return 0;
            }
            // Sets the colour without telling the parent, so that a parent can use it from within
            // its own handling without being called back.
            if (e.code == kSelectorSetColor) {
                self->ShowColor(reinterpret_cast<Object*>(e.lparam));
                return 0;
            }
            // A colour given as a pit is given one: shown, and the parent
            // told, as a drop tells it.
            if (e.code == kMsgSetColor) {
                self->OnColorDrop(reinterpret_cast<Object*>(e.lparam));
                return 0;
            }
            // The colour is answered as a borrowed pointer, or zero for none; nothing is retained
            // for the asker, unlike the colour that ColorUnder receives.
            if (e.code == kSelectorGetColor)
                return reinterpret_cast<intptr_t>(static_cast<Object*>(self->color_.get()));
            break;
        default:
            break;
    }
    return plat::defaultProc(e);
}

// --- the wrapper

plat::Point WrapperIconPosition(int32_t w, int32_t h) {
    // A wrapper wider than it is high has the icon in its left half, otherwise the icon is in the
    // upper half; a square counts as high. At 60 by 20 the icon is at 7, 2, and at 24 by 60 it is
    // at 4, 7.
    if (h < w)
        return {(w / 2 - 16) / 2, (h - 16) / 2};
    return {(w - 16) / 2, (h / 2 - 16) / 2};
}

plat::Point WrapperButtonPosition(int32_t w, int32_t h) {
    // The button is centred in the other half, right or lower. The test has to be the same as for
    // the icon, or both would land in one half.
    if (h < w)
        return {w / 2 + (w / 2 - kWellButtonWidth) / 2, (h - kWellButtonHeight) / 2};
    return {(w - kWellButtonWidth) / 2, h / 2 + (h / 2 - kWellButtonHeight) / 2};
}

// The wrapper has no object of its own: what it needs is read from its window style, its size and
// the shared state.
intptr_t PopupColorWellWrapperProc(plat::Event& e) {
    try {
        switch (e.kind) {
            case plat::Ev::Create: {
                plat::CreateSpec spec;
                spec.cls = kPopupColorWellButtonClass;
                // The wrapper's style bits are passed on, because the button reads from them
                // whether it is a fill or a stroke well. The popup bit is taken out since the
                // button has to be a child.
                spec.style = (plat::style(e.window) & ~static_cast<uint32_t>(plat::WS_POPUP)) | plat::WS_CHILD |
                             plat::WS_VISIBLE;
                spec.parent = e.window;
                // A first place only; each Size event centres the button anew.
                spec.rect = {20, 2, 20 + kWellButtonWidth, 2 + kWellButtonHeight};
                spec.id = 1;
                plat::create(spec);
                break;
            }
            case plat::Ev::Size: {
                const int32_t w = plat::xOf(e.lparam), h = plat::yOf(e.lparam);
                const plat::Point at = WrapperButtonPosition(w, h);
                if (plat::WindowId button = plat::child(e.window, 1))
                    plat::move(button, {at.x, at.y, at.x + kWellButtonWidth, at.y + kWellButtonHeight}, true);
                break;
            }
            case plat::Ev::Paint: {
                plat::Rect area;
                bool erase = false;
                std::unique_ptr<plat::DC> dc = plat::DC::paint(e.window, area, erase);
                if (!dc)
                    return 0;
                State& st = TheState();
                // Index 0 is stroke and 1 is fill, so a wrapper without the stroke bit shows the
                // fill icon.
                const int which = (plat::style(e.window) & kStrokeWellStyle) ? 0 : 1;
                // One icon serves all wrappers of its kind. A failed load leaves zero, so the next
                // painting tries again.
                if (!st.wrapperIcons[which])
                    st.wrapperIcons[which] = LanguageIcon(which == 0 ? kStrokeWellIcon : kFillWellIcon, 16);
                const plat::Rect client = plat::clientRect(e.window);
                if (st.wrapperIcons[which])
                    plat::drawIcon(*dc, WrapperIconPosition(client.right, client.bottom), st.wrapperIcons[which],
                                   {16, 16});
                return 0;
            }
            default:
                break;
        }
        return plat::defaultProc(e);
    } catch (const ExceptionRec&) {
        return plat::defaultProc(e);
    }
}

// --- registration

bool RegisterPopupColorWellClasses() {
    State& st = TheState();
    if (st.registered)
        return true;
    // The background is a system colour index plus one, as Win32 expects, so that index 0 differs
    // from "no background". Only the selector asks for double clicks; on the button a quick second
    // click arrives as another press.
    const struct {
        const char* name;
        uint32_t style;
        int background;
        plat::WndProc proc;
    } classes[] = {
        {kPopupColorWellButtonClass, plat::CS_GLOBALCLASS | plat::CS_HREDRAW | plat::CS_VREDRAW, plat::COLOR_WINDOW + 1,
         &PopupColorWellButton::WindowProc},
        {kPopupColorWellWindowClass, plat::CS_HREDRAW | plat::CS_VREDRAW, plat::COLOR_BTNFACE + 1,
         &PopupColorWellWindow::WindowProc},
        {kPopupColorWellChipWindowClass, plat::CS_HREDRAW | plat::CS_VREDRAW, plat::COLOR_WINDOW + 1,
         &PopupColorWellChipWindow::WindowProc},
        {kPopupColorWellWrapperClass, plat::CS_GLOBALCLASS | plat::CS_HREDRAW | plat::CS_VREDRAW,
         plat::COLOR_WINDOW + 1, &PopupColorWellWrapperProc},
        {kPopupColorSelectorClass, plat::CS_GLOBALCLASS | plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW,
         plat::COLOR_WINDOW + 1, &PopupColorSelector::WindowProc},
    };
    bool ok = true;
    for (const auto& c : classes) {
        plat::WindowClass cls;
        cls.name = c.name;
        cls.style = c.style;
        cls.background = c.background;
        cls.proc = c.proc;
        // The registration stands to the left of the "and", so the remaining classes are still
        // registered after one has failed.
        ok = plat::registerClass(cls) && ok;
    }
    st.registered = true;
    return ok;
}

// Does nothing unless the classes were registered. Win32 refuses to remove a class while a window
// of it exists, so the controls have to be gone first.
void UnregisterPopupColorWellClasses() {
    State& st = TheState();
    if (!st.registered)
        return;
    for (const char* name : {kPopupColorWellButtonClass, kPopupColorWellWindowClass, kPopupColorWellChipWindowClass,
                             kPopupColorWellWrapperClass, kPopupColorSelectorClass})
        plat::unregisterClass(name);
    st.registered = false;
}

}  // namespace iw
