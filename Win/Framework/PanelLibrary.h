#pragma once
// The panel library as the program reaches it. Messages to toolbar controls
// by control id go through a sender the panel library installs when it
// starts; until then a message goes nowhere and answers 0.
//
// The panel classes below are the least form of the library's floating
// panels, under the library's names, until the library itself is built:
// - AWindow: an object bound to a plat window (the property
//   "KUIWindowObject"); its dispatch sees the window's events.
// - KUIPanel: a floating panel that rolls up to its caption (style bit
//   0x10000 while rolled up) and docks other panels to itself.
// - ASheetManager, KUITabPanel: a panel holding sheets (dialog aides' pages)
//   behind tabs, one of them current.
// - KUISheet: one sheet; its window is a child dialog of the panel.
// - DynArrayPtr, OrderedPtrArray: a plain array of pointers.
// Objects delete themselves when their window goes (NcDestroy).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class DialogAide;
class KUITabPanel;

class CToolBar {
public:
    using Sender = intptr_t (*)(int32_t controlId, uint32_t message, uintptr_t wparam, intptr_t lparam);
    // Sends the message to every toolbar control of that id.
    static intptr_t SendCtrlMessage(int32_t controlId, uint32_t message, uintptr_t wparam, intptr_t lparam);
    static void SetSender(Sender sender);
};

class DynArrayPtr {
public:
    void* get(int32_t index) const;  // null outside the array
    void add(void* item);
    void remove(int32_t index);      // nothing outside the array
    int32_t count() const { return int32_t(items_.size()); }

private:
    std::vector<void*> items_;
};

class OrderedPtrArray : public DynArrayPtr {};

inline constexpr char kKUIWindowProp[] = "KUIWindowObject";
// The height of a rolled-up panel: its caption.
inline constexpr int32_t kKUICaptionHeight = 18;
inline constexpr uint32_t kKUIRolledUpStyle = 0x10000;

class AWindow {
public:
    AWindow() = default;
    AWindow(const AWindow&) = delete;
    AWindow& operator=(const AWindow&) = delete;
    virtual ~AWindow();

    plat::WindowId GetHandle() const { return window_; }
    // Binds the object to the window (and the window's events to _Dispatch).
    void Attach(plat::WindowId window);
    void Show(bool show);
    bool IsVisible() const;
    bool IsSizeable() const;
    void Enable(bool flag);
    // Moves the window's top-left corner to the screen point.
    void Move(int32_t x, int32_t y);
    void SizeAndPosition(const plat::Rect& screen);

    // The window's events; the default handling is DefaultDispatch.
    virtual intptr_t _Dispatch(plat::Event& e) { return DefaultDispatch(e); }
    intptr_t DefaultDispatch(plat::Event& e);
    virtual void OnDestroy() {}

    static AWindow* FromWindow(plat::WindowId window);

private:
    plat::WindowId window_ = 0;
};

class KUIPanel : public AWindow {
public:
    bool IsPanelMinimized() const { return minimized_; }
    bool PanelMaximizing() const { return maximizing_; }
    void SetPanelDockable(bool flag) { dockable_ = flag; }
    bool IsPanelDockable() const { return dockable_; }
    // Docks the other panel under this one (the docking group follows this
    // panel).
    void DockKUIPanel(KUIPanel* other);
    // The panels docked directly to this one, in docking order.
    const std::vector<KUIPanel*>& GetPanelDockList() const { return docked_; }
    // The panels this one is docked with (the panel it hangs on and its own
    // docked ones); empty when it has no docking wedges.
    std::vector<KUIPanel*> GetWedgeDockList() const;
    // Every panel of the docking group, the root first.
    std::vector<KUIPanel*> GetDockingGroupList();
    // The union of the window rectangles of the docking group.
    plat::Rect CalcDockedRect();
    KUIPanel* GetDockedTo() const { return dockedTo_; }

    // The rectangle a rolled-up panel gets back when unrolled, and the one
    // it takes when rolled up (screen coordinates).
    virtual plat::Rect GetRestoreRect();
    virtual plat::Rect GetMinimizeRect();
    // Where a rolled-up docked panel goes; false: where it is.
    virtual bool GetMinimizeDockPosition(plat::Point* at) {
        (void)at;
        return false;
    }
    // Keeps the panel's window on the screen.
    void _AdjustPanelOnScreen();
    // SC_MINIMIZE rolls up, SC_MAXIMIZE and SC_RESTORE unroll, SC_CLOSE
    // destroys the window; other commands answer 0.
    intptr_t OnSysCommand(uint32_t command, intptr_t lparam);
    void OnSize() {}
    intptr_t _Dispatch(plat::Event& e) override;
    ~KUIPanel() override;

private:
    void Undock();
    bool minimized_ = false;
    bool maximizing_ = false;
    bool dockable_ = true;
    plat::Rect unrolled_{};
    std::vector<KUIPanel*> docked_;
    KUIPanel* dockedTo_ = nullptr;
};

class KUISheet {
public:
    KUISheet(KUITabPanel* panel, DialogAide* aide, plat::WindowId window, std::string tabText)
        : panel_(panel), aide_(aide), window_(window), tabText_(std::move(tabText)) {}
    KUITabPanel* GetKUITabPanel() const { return panel_; }
    DialogAide* GetAide() const { return aide_; }
    plat::WindowId GetHandle() const { return window_; }
    // The least form has no tab buttons of its own.
    plat::WindowId GetTabButtonHandle() const { return 0; }
    const std::string& GetTabText() const { return tabText_; }
    void SetTabText(std::string text) { tabText_ = std::move(text); }

private:
    friend class KUITabPanel;
    KUITabPanel* panel_;
    DialogAide* aide_;  // not retained
    plat::WindowId window_;
    std::string tabText_;
    int32_t templateId_ = 0;
};

class ASheetManager : public KUIPanel {
public:
    KUISheet* GetCurrentSheet() const { return GetSheet(current_); }
    int32_t GetCurrentSheetIndex() const { return current_; }
    int32_t GetPanelSheetCount() const { return int32_t(sheets_.size()); }
    KUISheet* GetSheet(int32_t index) const;
    // Shows the sheet and hides the others.
    void SelectSheet(KUISheet* sheet);

protected:
    std::vector<std::unique_ptr<KUISheet>> sheets_;
    int32_t current_ = -1;
};

class KUITabPanel : public ASheetManager {
public:
    // Makes the panel's window from the language module's template (a
    // floating dialog with no owner); false when it cannot be made.
    bool Create(int32_t templateId, DialogAide* aide, plat::WindowId owner);
    // Loads the aide's page (its dialog template) as a new sheet; null when
    // the panel has no window.
    KUISheet* LoadKUISheet(int32_t templateId, DialogAide* aide, plat::WindowId owner, bool flag);
    // Moves the sheet into the target panel.
    void MoveKUISheet(KUITabPanel* target, KUISheet* sheet);
    // A new panel made by CloneObject with the same template.
    KUITabPanel* CloneKUITabPanel();

    virtual KUITabPanel* CloneObject() = 0;
    virtual bool GetTabDragFlag() { return tabDrag_; }
    // Takes a sheet (made by LoadKUISheet or moved here).
    virtual void AddKUISheet(plat::WindowId window, KUISheet* sheet);
    // Gives the sheet up (the caller takes it or lets it go).
    virtual std::unique_ptr<KUISheet> RemoveKUISheet(KUISheet* sheet);

    void SetTabDragFlag(bool flag) { tabDrag_ = flag; }
    void SetTabSelectFlag(bool flag) { tabSelect_ = flag; }
    bool GetTabSelectFlag() const { return tabSelect_; }
    int32_t GetTemplateId() const { return templateId_; }

    intptr_t OnCommand(plat::Event& e);
    void OnInitDialog() {}

protected:
    // Where a sheet that is added arrives before AddKUISheet files it.
    std::unique_ptr<KUISheet> arriving_;

private:
    // A page of the template inside the panel (0 without the template).
    plat::WindowId MakePage(int32_t templateId, std::string* tabText);
    int32_t templateId_ = 0;
    bool tabDrag_ = true;
    bool tabSelect_ = true;
};

}  // namespace iw
