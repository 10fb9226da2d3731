#pragma once
// KUITabPanel: a floating panel that shows one of its sheets at a time, with
// a row of owner-drawn tab buttons across the top, a help and an options
// button at the right of that row, and a folder look: every sheet before
// the current one adds a 3-pixel darkened stripe below the tabs, and the
// tabs before the current one stand 3 pixels higher each. Its size follows
// its sheets; rolled up it keeps its tab row; a click on a tab of a
// rolled-up panel restores it. Tabs can be dragged (the sheet procedure is
// told) and sheets moved into another tabbed panel or a fresh copy of this
// one. Hosts derive their own tabbed panels from it.

#include <cstdint>

#include "panel-library/SheetManager.h"

namespace iw {

class KUITabPanel : public ASheetManager {
public:
    KUITabPanel();
    KUITabPanel(const plat::ResId& tmpl, void* data, plat::WindowId parent, const plat::Module* module);
    ~KUITabPanel() override;

    intptr_t _Dispatch(plat::Event& e) override;
    void _AddHandleToList(KUIPanel* panel) override;
    void _RemoveHandleFromList(KUIPanel* panel) override;
    int32_t Create(const plat::ResId& tmpl, void* data, plat::WindowId parent, const plat::Module* module) override;
    // The window's left and top, the client width and the tab row's height
    // + 2: a rolled-up tabbed panel keeps its tabs.
    void GetMinimizeRect(plat::Rect* r) override;
    KUISheet* SelectSheet(int32_t index) override;
    KUISheet* SelectSheet(long uid) override;
    KUISheet* SelectSheet(KUISheet* sheet) override;

    // A new window-less panel of the same class.
    virtual KUITabPanel* CloneObject() const;
    virtual int32_t GetTabDragFlag() { return tabDrag_; }
    // Files the sheet: its tab button is a clone of the template button
    // (destroyed), or a new owner-drawn button when there is none.
    virtual void AddKUISheet(plat::WindowId buttonTemplate, KUISheet* sheet);
    // 1 when the sheet left the list (the only sheet takes the panel with
    // it), 0 when it could not be removed (the list is as it was).
    virtual int32_t RemoveKUISheet(KUISheet* sheet);

    // Makes the sheet's window at once and files it; null without a window
    // of the panel or when the sheet's window cannot be made.
    KUISheet* LoadKUISheet(const plat::ResId& tmpl, void* data, plat::WndProc proc, bool hasOptions);
    int32_t DeleteKUISheet(KUISheet* sheet);
    // Moves the sheet into the target; 0 when the sheet is not here.
    int32_t MoveKUISheet(KUITabPanel* target, KUISheet* sheet);
    KUITabPanel* CloneKUITabPanel();

    void CalcTabPanelSize();
    int32_t _ResizeTabCtrls();
    void _GetTabSheetRect(plat::Rect* r) const;
    uint32_t _GetNextTabCtrlID() const;

    void SetTabDragFlag(int32_t on) { tabDrag_ = on; }
    void SetTabSelectFlag(int32_t on) { tabSelect_ = on; }
    int32_t GetTabSelectFlag() const { return tabSelect_; }
    void ForceOptionRedraw();
    // The deepest current sheet (following nested current sheets) that has
    // options and a window; null for none.
    KUISheet* FindOptionsSheet() const;
    int32_t GetTabHeight() const { return tabHeight_; }
    plat::Point GetSheetOrigin() const { return origin_; }
    plat::Size GetMinTrackSize() const { return minTrack_; }
    const plat::ResId& GetTemplate() const { return tmpl_; }
    const plat::Module* GetTemplateModule() const { return module_; }

    intptr_t OnSize(uint32_t type, int32_t cx, int32_t cy);
    intptr_t OnPaint();
    intptr_t OnInitDialog(void* data);
    intptr_t OnCommand(uint32_t notification, uint32_t id, plat::WindowId control);
    intptr_t OnDrawItem(uint32_t id, const plat::DrawItemStruct* item);
    void _DrawTabFolder(plat::DC& dc, const plat::Rect& client);
    int32_t _DrawTab(const plat::DrawItemStruct* item);
    int32_t _DrawHelp(const plat::DrawItemStruct* item);
    int32_t _DrawOptions(const plat::DrawItemStruct* item, bool pressed);

    static OrderedPtrArray m_TabPanelList;
    static OrderedPtrArray* GetTabPanelList() { return &m_TabPanelList; }
    // The library-wide minimum tab width: the text width of "a", measured
    // once per process by the first tabbed panel that initialises.
    static int32_t MinimumTabWidth();

private:
    // The tab button's procedure (subclassing every tab button).
    static intptr_t TabButtonProc(plat::Event& e);

    plat::Point origin_{0, 0};
    int32_t tabHeight_ = kKUITabHeight;
    plat::Size minTrack_{0, 0};
    int32_t tabDrag_ = 1;
    int32_t tabSelect_ = 1;
    plat::ResId tmpl_;
    const plat::Module* module_ = nullptr;
};

}  // namespace iw
