/*
 * Controls a dialog window on behalf of an aide, and holds the free functions that run, create and
 * end template dialogs and that enable, redraw or show whole trees of windows. A template number
 * goes through FindTemplate to the language module, and the platform then drives the dialog
 * through the procedure it was given. A modal procedure that disables the other windows at
 * InitDialog has to leave through EndModalDialog, because that is where they are enabled again.
 */
#include "Win/Framework/DialogAide.h"

#include <string>
#include <utility>

#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/MApp.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/resources.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

namespace dialogaide_detail {

bool IsMenuButtonClass(const std::string& name) {
    static const char kName[] = "menubutton";
    // The length test rejects longer names such as "menubutton2" and keeps the index below inside
    // kName. Only ASCII capitals are folded, so the result does not depend on the locale.
    if (name.size() != sizeof(kName) - 1)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != kName[i])
            return false;
    }
    return true;
}

const plat::DlgTemplate* FindTemplate(int32_t id) {
    const plat::Module* lang = GetLanguageModule();
    // A negative id is turned away before the cast, which would otherwise make it a huge unsigned
    // resource number.
    return lang && id >= 0 ? lang->dialog(plat::ResId(uint32_t(id))) : nullptr;
}

}  // namespace dialogaide_detail

IW_REGISTER_CLASS(DialogAide);

DialogAide::~DialogAide() {
    if (HasWindow()) {
        // The active-dialog record is cleared before the window is destroyed, so that it does not
        // keep a dead handle. Owner and target are still set while destroy runs and its events
        // arrive.
        if (GetActiveModelessWindow() == window_)
            SetActiveModelessWindow(0);
        plat::destroy(window_);
    }
    owner_ = nullptr;
    window_ = 0;
    sheet_ = nullptr;
    SetTarget(nullptr);
}

bool DialogAide::HasWindow() const { return window_ && plat::isWindow(window_); }

VeltoAide* DialogAide::InitAide(int32_t classId) {
    APAide::InitAide(classId);
    dialogId_ = 0;
    previousId_ = 0;
    owner_ = nullptr;
    window_ = 0;
    // The target goes through SetTarget because it is the counted field; a plain assignment would
    // leak its reference. The window is merely forgotten here, not destroyed.
    SetTarget(nullptr);
    closing_ = false;
    sheet_ = nullptr;
    return this;
}

int32_t ShownMenuPathString(int32_t aideClassId) {
    // AlignMgrAide, SearchTextAide, SpellPanel, XformSwitchAide.
    struct Entry {
        int32_t classId, stringId;
    };
    static const Entry kPaths[] = {{25, 269}, {classid::kSearchTextAide, 503}, {379, 323}, {454, 338}};
    for (const Entry& e : kPaths)
        if (e.classId == aideClassId)
            return e.stringId;
    return 0;
}

void DialogAide::Shown() {
    if (int32_t path = ShownMenuPathString(GetClassId()))
        CheckMenuPathItem(path, true);
}

void DialogAide::Hidden() {
    if (int32_t path = ShownMenuPathString(GetClassId()))
        CheckMenuPathItem(path, false);
}

void DialogAide::Activate() {
    if (!HasWindow())
        return;
    plat::activate(window_);
    // Enable(false) leaves the dialog itself enabled, so this test does not undo it: controls
    // greyed that way stay grey when the dialog is activated.
    if (!plat::isEnabled(window_))
        EnableWindowTree(window_, true);
}

void DialogAide::CloseManager() {
    if (auto* panel = ObjectCast<VeltoPanel>(GetManager()))
        ClosePanelManager(panel);
}

void DialogAide::Enable(bool flag) {
    if (!HasWindow())
        return;
    EnableWindowTree(window_, flag);
    // EnableWindowTree ends with the root, so after Enable(false) the dialog is disabled at this
    // point and has to be enabled again.
    plat::enable(window_, true);
    plat::update(window_);
}

void DialogAide::SetDialogId(int16_t id) {
    // Setting the same id twice makes both fields equal: 300, then 301 leaves 300 as the previous
    // id, and another 301 leaves 301.
    previousId_ = dialogId_;
    dialogId_ = id;
}

plat::WindowId DialogAide::BecomeActiveDialog() {
    if (!HasWindow())
        return 0;
    plat::WindowId active = plat::activeWindow();
    // An active parent or owner counts as well as the dialog itself, since the dialog may be a
    // page inside a sheet or a window owned by the frame.
    if (active == window_ || active == plat::parent(window_) || active == plat::owner(window_)) {
        SetActiveModelessWindow(window_);
        SetInitialFocus();
        return window_;
    }
    return active;
}

void DialogAide::SetTarget(Object* target) {
    if (target == target_)
        return;
    // The new target is retained before the old one is released, in case the old one holds the
    // last other reference to it. The field is already changed when Release runs, so code called
    // from there sees the new target.
    if (target)
        target->Retain();
    if (Object* old = std::exchange(target_, target))
        old->Release();
}

intptr_t RunResourceDialog(int32_t id, plat::WindowId parent, intptr_t param, const DialogProc& proc) {
    const plat::DlgTemplate* tmpl = dialogaide_detail::FindTemplate(id);
    if (!tmpl)
        return 0;
    // The modal run is announced around the dialog's whole life.
    struct Announce {
        Announce() { NoteModalRun(0, true); }
        ~Announce() { NoteModalRun(0, false); }
    } announce;
    return plat::dialogBox(*tmpl, parent, proc, param);
}

bool HasResourceDialog(int32_t id) {
    return dialogaide_detail::FindTemplate(id) != nullptr;
}

plat::WindowId CreateResourceDialog(int32_t id, plat::WindowId parent, intptr_t param, const DialogProc& proc) {
    const plat::DlgTemplate* tmpl = dialogaide_detail::FindTemplate(id);
    return tmpl ? plat::createDialog(*tmpl, parent, proc, param) : 0;
}

void EndModalDialog(plat::WindowId dialog, intptr_t result) {
    ModalDisableWindows(dialog, false);
    plat::endDialog(dialog, result);
}

intptr_t CancelOrKeepPosition(plat::Event& e, std::string_view positionKey) {
    if (e.kind == plat::Ev::Command && e.code == plat::IDCANCEL) {
        EndModalDialog(e.window, plat::IDCANCEL);
        return 1;
    }
    // Saving at Destroy covers every way the dialog can close, not just Cancel.
    if (e.kind == plat::Ev::Destroy)
        SaveWindowPos(e.window, positionKey);
    return 0;
}

intptr_t RunDontWarnAgainDialog(int32_t templateId, uint32_t box, bool* ticked,
                                const std::function<void(plat::WindowId)>& init) {
    *ticked = false;
    MApp* app = GetCurrentAide();
    const plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    // Capturing init by reference is sound because the modal run ends before this function
    // returns. An ExceptionRec is stopped inside the procedure and answered with 0, so it does not
    // pass through the platform's event dispatch.
    return RunResourceDialog(templateId, frame, 0, [box, ticked, &init](plat::Event& e) -> intptr_t {
        try {
            switch (e.kind) {
                case plat::Ev::InitDialog:
                    if (init)
                        init(e.window);
                    CenterWindowOnFrame(e.window);
                    ModalDisableWindows(e.window, true);
                    return 1;
                case plat::Ev::Command:
                    if (e.code == plat::IDOK || e.code == plat::IDCANCEL) {
                        *ticked = plat::isDlgButtonChecked(e.window, box) == plat::BST_CHECKED;
                        EndModalDialog(e.window, e.code);
                        return 1;
                    }
                    return 0;
                default:
                    return 0;
            }
        } catch (const ExceptionRec&) {
            return 0;
        }
    });
}

int32_t EnableWindowTree(plat::WindowId window, bool enable) {
    if (!window || !plat::isWindow(window))
        return 0;
    for (plat::WindowId child : plat::children(window)) {
        EnableWindowTree(child, enable);
        // The recursive call has already set the child's own state, so the repaint shows the final
        // one. The child is checked again because its handlers may have destroyed it meanwhile.
        if (plat::isWindow(child) && dialogaide_detail::IsMenuButtonClass(plat::className(child))) {
            plat::invalidate(child, static_cast<const plat::Rect*>(nullptr), true);
            plat::update(child);
        }
    }
    plat::enable(window, enable);
    return 1;
}

void SetRedrawTree(plat::WindowId window, bool redraw) {
    if (!window || !plat::isWindow(window))
        return;
    for (plat::WindowId child : plat::children(window))
        SetRedrawTree(child, redraw);
    plat::send(window, plat::Ev::SetRedraw, redraw, redraw, 0);
}

void ShowWindowTree(plat::WindowId window, bool show) {
    if (!window || !plat::isWindow(window))
        return;
    int command = show ? plat::SW_SHOW : plat::SW_HIDE;
    // Grandchildren keep their own shown or hidden state, unlike in the two recursive functions
    // above.
    for (plat::WindowId child : plat::children(window))
        plat::show(child, command);
    plat::show(window, command);
}

}  // namespace iw
