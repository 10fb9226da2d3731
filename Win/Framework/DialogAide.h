#pragma once
// DialogAide: the window-side controller of a dialog, inspector page or
// panel sheet. It keeps the template id (and the one before it), the dialog
// window, the owner it works for, the target it edits (the only counted
// reference it holds), the panel sheet that holds the dialog and a closing
// flag that keeps the aide and its sheet from destroying each other twice.
// Subclasses create the dialog (RunResourceDialog, CreateResourceDialog),
// bind it at InitDialog (SetWindowObject, SetDialogWindow) and override the
// hooks.
//
// Every operation that uses the dialog window checks first that it is a
// live window and does nothing otherwise.

#include <cstdint>
#include <functional>
#include <string_view>

#include "Win/Framework/APAide.h"
#include "platform/base.h"
#include "platform/window.h"

namespace iw {

class KUISheet;

class DialogAide : public APAide {
    IW_OBJECT_CLASS(DialogAide, classid::kDialogAide)
public:
    DialogAide() = default;
    // Destroys a live dialog window (forgetting it as the active panel
    // dialog), drops owner, window and sheet and releases the target.
    ~DialogAide() override;

    VeltoAide* InitAide(int32_t classId) override;
    // The panel's menu item (by the aide's class id) checked while shown.
    virtual void Shown();
    virtual void Hidden();
    void Open() override { Shown(); }
    void Close() override { Hidden(); }
    // Makes the dialog the active window; a disabled dialog is enabled with
    // all its descendants.
    void Activate() override;
    virtual void CloseManager();
    // Enables or disables every descendant of the dialog; the dialog itself
    // stays enabled (it can still be moved and closed) and is repainted.
    void Enable(bool flag) override;
    virtual void DialogHook1() {}
    virtual int16_t GetDialogId() const { return dialogId_; }
    virtual bool IsClosing() const { return closing_; }
    virtual Object* GetOwner() const { return owner_; }
    virtual plat::WindowId GetDialogWindow() const { return window_; }
    virtual int16_t GetPreviousDialogId() const { return previousId_; }
    virtual KUISheet* GetSheet() const { return sheet_; }
    virtual Object* GetTarget() const { return target_; }
    virtual void DialogHook2() {}
    virtual void SetDialogId(int16_t id);
    virtual void SetClosing(bool on) { closing_ = on; }
    virtual void SetOwner(Object* owner) { owner_ = owner; }
    virtual void SetDialogWindow(plat::WindowId window) { window_ = window; }
    virtual void SetInitialFocus() {}
    // See DialogAide.cpp: null without a dialog; the active window when the
    // dialog could not become the active panel dialog.
    virtual plat::WindowId BecomeActiveDialog();
    virtual void SetPreviousDialogId(int16_t id) { previousId_ = id; }
    virtual void SetSheet(KUISheet* sheet) { sheet_ = sheet; }
    // Retains the new target and releases the old one; nothing for the same.
    virtual void SetTarget(Object* target);
    virtual void AttributeChanged(Object*) {}
    virtual Object* GetEditedValue() { return nullptr; }
    virtual Object* GetEditedAttribute() { return nullptr; }
    virtual Object* GetSecondValue() { return nullptr; }
    virtual void SetEditedValue(Object*) {}
    virtual void SetColor(Object*, bool) {}
    virtual void SetSecondValue(Object*) {}

private:
    bool HasWindow() const;

    int16_t dialogId_ = 0;
    int16_t previousId_ = 0;
    plat::WindowId window_ = 0;
    Object* owner_ = nullptr;   // not retained
    Object* target_ = nullptr;  // retained
    bool closing_ = false;
    KUISheet* sheet_ = nullptr;  // not retained
};

// The string of the language module's string table that names the menu
// path checked while an aide of that class is shown; 0 for other classes.
int32_t ShownMenuPathString(int32_t aideClassId);

// The dialog procedure of a resource dialog.
using DialogProc = plat::WndProc;
// Runs the language module's dialog template `id` modally over the parent;
// the value the procedure ends it with, or 0 when there is no template.
intptr_t RunResourceDialog(int32_t id, plat::WindowId parent, intptr_t param, const DialogProc& proc);
// Whether the language module has the dialog template `id`.
bool HasResourceDialog(int32_t id);
// Creates the template as a modeless dialog; null when the template is
// missing or creation failed.
plat::WindowId CreateResourceDialog(int32_t id, plat::WindowId parent, intptr_t param, const DialogProc& proc);

// Ends the modal dialog with `result`, enabling again first the windows
// ModalDisableWindows disabled for it, so that the frame can take the
// activation back when the dialog is hidden.
void EndModalDialog(plat::WindowId dialog, intptr_t result);

// What a modal dialog that keeps its position answers to the events its own
// handling leaves: Cancel ends it (EndModalDialog) and gives 1; as it is
// destroyed its position is kept under `positionKey`; anything else 0.
intptr_t CancelOrKeepPosition(plat::Event& e, std::string_view positionKey);

// Runs the language module's warning template modally over the frame,
// centred on it with the other windows disabled; `init`, when given, fills
// the dialog as it opens. OK and Cancel end it with their id, and *ticked
// tells whether the "do not warn again" box (item `box`) was ticked then.
// 0 when there is no template.
intptr_t RunDontWarnAgainDialog(int32_t templateId, uint32_t box, bool* ticked,
                                const std::function<void(plat::WindowId)>& init = {});

// Enables or disables the window after its descendants (deepest first);
// "MenuButton" children (any letter case) are repainted at once, since an
// inner button draws their faces. 0 for a null or dead window, else 1.
int32_t EnableWindowTree(plat::WindowId window, bool enable);
// SetRedraw with the flag to every descendant, deepest first, then the window.
void SetRedrawTree(plat::WindowId window, bool redraw);
// Shows or hides each direct child, then the window itself.
void ShowWindowTree(plat::WindowId window, bool show);

}  // namespace iw
