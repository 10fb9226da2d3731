#pragma once
// ASheetManager and KUISheet: the sheets of tabbed panels.
//
// ASheetManager is a panel that holds sheets: a list of entries (the sheet
// and a host-chosen unique id, -1 for none) with a cursor on the current
// one, and the flag of a selection of "none" (index -1). KUISheet is one
// page: a child dialog made from its own template, running the host's sheet
// procedure after the library's handling, with a tab button in the tabbed
// panel (TabbedPanel.h), an optional tab image and an optional options menu.
// A sheet may hold nested sheets of its own; their windows exist only while
// they are current.
//
// Ownership: a sheet whose window exists belongs to the window (the window's
// end deletes it); a sheet without a window belongs to the list that holds
// it, which deletes it when the list is freed (_FreeSheetList).

#include <cstdint>
#include <string>
#include <vector>

#include "panel-library/FloatingPanel.h"
#include "platform/base.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

class KUISheet;
class KUITabPanel;

// The messages the library sends to a sheet procedure (lparam 0 for all;
// the answers are not used).
inline constexpr uint32_t kKUIMsgHelp = 32769;     // the panel's help button
inline constexpr uint32_t kKUIMsgOptions = 32813;  // wparam: the options button's screen rectangle
inline constexpr uint32_t kKUIMsgDragTab = 32814;  // the user starts dragging the sheet's tab

// The control ids of sheet and panel templates.
inline constexpr uint16_t kKUIPlaceholderId = 32700;
inline constexpr uint16_t kKUITabButtonId = 32701;
inline constexpr uint16_t kKUITabImageId = 32702;
inline constexpr uint16_t kKUIHelpButtonId = 32703;
inline constexpr uint16_t kKUIOptionsButtonId = 32704;
inline constexpr uint32_t kKUIFirstTabId = 5000;
inline constexpr int32_t kKUITabHeight = 16;

// The background of the tabs that are not current and of the folder's
// stripes: the colour's HSL lightness times 0.85, each channel truncated.
plat::Color KUIDarkenedColor(plat::Color c);
// The same for COLOR_BTNFACE.
plat::Color KUIDarkenedFace();

// Whether the pointer names a sheet object that has not been deleted.
bool KUISheetIsLive(const KUISheet* sheet);

class ASheetManager : public KUIPanel {
public:
    ASheetManager() = default;
    ~ASheetManager() override;

    // Appends an entry; 0 when the sheet is null. The first sheet of an
    // empty manager becomes current (enabled and shown when it has a
    // window); later sheets with a window are disabled and hidden.
    int32_t AddPanelSheet(KUISheet* sheet, long uid);
    // Removes the entry (the sheet object stays); 1, or 0 when absent or
    // for a negative index. A cursor at or after the removed index moves
    // to the new last entry (-1 for an empty list).
    virtual int32_t RemovePanelSheet(int32_t index);
    virtual int32_t RemovePanelSheet(long uid);
    virtual int32_t RemovePanelSheet(KUISheet* sheet);
    // The selection: each answers the sheet current before the call (null
    // when there was none, and then nothing changes). Index -1 hides the
    // current sheet and keeps the cursor ("none").
    virtual KUISheet* SelectSheet(int32_t index);
    virtual KUISheet* SelectSheet(long uid);
    virtual KUISheet* SelectSheet(KUISheet* sheet);

    KUISheet* GetCurrentSheet() const { return GetSheet(cursor_); }
    int32_t GetCurrentSheetIndex() const { return cursor_; }
    long GetCurrentSheetUID() const;
    long SetCurrentSheetUID(long uid);
    long SetSheetUID(int32_t index, long uid);
    long GetSheetUID(int32_t index) const;
    // The index, or -2 when absent (an id of -1 matches nothing).
    int32_t GetSheetIndex(const KUISheet* sheet) const;
    int32_t GetSheetIndex(long uid) const;
    KUISheet* FindSheet(long uid) const;
    KUISheet* GetSheet(int32_t index) const;
    int32_t GetPanelSheetCount() const { return int32_t(entries_.size()); }
    bool GetLastSheetNone() const { return lastNone_; }
    // From the last entry to the first: deletes the sheets whose window is
    // gone and frees every entry.
    void _FreeSheetList();

protected:
    enum class Key { Sheet, Uid, Index };
    KUISheet* _BaseSelect(Key key, const KUISheet* sheet, long uid, int32_t index);
    int32_t _RemoveAt(int32_t index);

    struct Entry {
        KUISheet* sheet = nullptr;
        long uid = -1;
    };
    std::vector<Entry> entries_;
    int32_t cursor_ = -1;
    bool lastNone_ = false;
};

class KUISheet : public ASheetManager {
public:
    KUISheet();
    // Stores the procedure and the flag, then makes the window (Create).
    KUISheet(const plat::ResId& tmpl, void* data, plat::WindowId parent, plat::WndProc proc,
             const plat::Module* module, bool hasOptions);
    ~KUISheet() override;

    intptr_t _Dispatch(plat::Event& e) override;
    // A child dialog: sizeable with a sizing border, WS_EX_CONTROLPARENT,
    // the style kept to its font bit plus WS_CHILD, WS_CLIPSIBLINGS,
    // DS_CONTROL and DS_3DLOOK.
    void _VerifyPanelTemplate(plat::DlgTemplate* tmpl) override;
    // Sheets are not in the panel list.
    void _AddHandleToList(KUIPanel*) override {}
    void _RemoveHandleFromList(KUIPanel*) override {}
    int32_t Create(const plat::ResId& tmpl, void* data, plat::WindowId parent, const plat::Module* module) override;
    KUISheet* SelectSheet(int32_t index) override;
    KUISheet* SelectSheet(long uid) override;
    KUISheet* SelectSheet(KUISheet* sheet) override;
    intptr_t OnDestroy() override;

    // A nested sheet whose window is made when it is first selected.
    KUISheet* LoadKUISheet(const plat::ResId& tmpl, void* data, plat::WndProc proc);
    void _AddKUISheet(KUISheet* sheet);
    // Sizes this sheet to hold its largest nested sheet.
    void CalcTabSheetSize();
    // CalcTabSheetSize, then the tabbed panel holding this sheet sizes
    // itself again: a newly shown nested sheet may be taller or smaller
    // than the one it replaces.
    void FollowShownSheet();
    const plat::WndProc& GetSheetWndProc() const { return proc_; }
    void SetSheetWndProc(plat::WndProc proc) { proc_ = std::move(proc); }
    bool HasOptions(const bool* set = nullptr);
    // Tells the sheet procedure that the tab is being dragged; 0.
    DRAGPANELRESULT DragTab(plat::Point* at);
    // Sends one of the host messages to the sheet procedure.
    intptr_t SendToSheetProc(uint32_t message, uintptr_t wparam);

    // ---- the tab button ----
    int32_t GetTabButtonID() const { return tabId_; }
    int32_t SetTabButtonID(int32_t id);
    void GetTabButtonSize(plat::Size* size) const;
    // Only the width is taken; the height is always 16.
    plat::Size SetTabButtonSize(const plat::Size* size);
    int32_t GetTabButtonSide() const { return tabSide_; }
    int32_t SetTabButtonSide(int32_t side);
    plat::WndProc GetTabButtonProc() const { return tabProc_; }
    plat::WndProc SetTabButtonProc(plat::WndProc proc);
    plat::WindowId GetTabButtonHandle() const;
    plat::WindowId SetTabButtonHandle(plat::WindowId button);
    const plat::Bitmap& GetTabButtonImage() const { return tabImage_; }
    plat::Bitmap SetTabButtonImage(plat::Bitmap image);
    int32_t GetTabButtonType() const { return tabType_; }
    int32_t SetTabButtonType(int32_t type);
    plat::Color GetTabImageTransparentColor() const { return transparent_; }
    plat::Color SetTabImageTransparentColor(plat::Color c);
    int32_t IsKUISheetSizeable() const { return sheetSizeable_; }
    int32_t SetKUISheetSizeable(int32_t on);
    int32_t InitTabButton();
    void CalcTabSize();
    void LoadTabImage();
    // The tab's text: the tab button's text, or the text kept for a sheet
    // whose button is not made yet.
    std::string GetTabText() const;
    void SetTabText(const std::string& text);

    int32_t DrawTab(const plat::DrawItemStruct* item, int32_t selected);
    int32_t DrawTabImage(plat::DC& dc, const plat::Rect& rect, int32_t selected);
    int32_t DrawTabText(plat::DC& dc, const plat::Rect& rect, int32_t selected);
    static int32_t DrawTabBorder(plat::DC& dc, const plat::Rect& rect, int32_t selected, int32_t side);

    // The tabbed panel bound to the parent of the sheet's window (the
    // panel the sheet was filed in while it has no window).
    KUITabPanel* GetKUITabPanel() const;
    int32_t GetMinReSize(plat::Size& size) const;
    int32_t _DelayLoad(KUISheet* sheet);
    int32_t _DelayUnload(KUISheet* sheet);
    intptr_t OnInitDialog();

    const plat::ResId& GetTemplate() const { return tmpl_; }
    void* GetCreationData() const { return data_; }
    const plat::Module* GetTemplateModule() const { return module_; }

    // The manager whose list holds this sheet (kept by the lists).
    ASheetManager* listedIn_ = nullptr;
    // The panel the sheet was filed in (for a sheet without a window).
    KUITabPanel* filedIn_ = nullptr;

private:
    // Loads the sheets named by the placeholders (32700) among the window's
    // children, removing the placeholders.
    void _LoadPlaceholders(plat::WindowId window, void* data);

    int32_t tabId_ = 0;
    plat::Size tabSize_{0, kKUITabHeight};
    int32_t tabSide_ = 3;
    plat::WindowId tabButton_ = 0;
    plat::Bitmap tabImage_;
    plat::WndProc tabProc_;
    int32_t sheetSizeable_ = 0;
    int32_t tabType_ = 0;
    plat::Color transparent_ = plat::rgb(0, 255, 0);
    plat::WndProc proc_;
    bool hasOptions_ = false;
    plat::ResId tmpl_;
    void* data_ = nullptr;
    const plat::Module* module_ = nullptr;
    plat::Size minReSize_{0, 0};
    std::string tabText_;
};

}  // namespace iw
