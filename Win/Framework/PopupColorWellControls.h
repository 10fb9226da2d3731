#pragma once
// The popup colour wells on screen: the floating popup that a colour well
// opens (its tools row, its chip windows, one per colour group, and the
// eyedropper over document windows), the local loop that runs while it is
// open, and the two controls that open it: the colour-well button bound to
// the selection of the current document (fill or stroke by its style bits),
// with its wrapper that puts it beside a fill or stroke icon, and the free
// colour selector of dialogs and panels, which tells its parent of every
// change. The models behind them are PopupColorWell.h's, the geometry
// PopupColorWellWindow.h's.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Object/Object.h"
#include "Core/Paint/Color6.h"
#include "Win/Framework/PopupColorWell.h"
#include "Win/Framework/PopupColorWellWindow.h"
#include "platform/base.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/gfx.h"

namespace iw {

class Color6;
class DocMan;
class MCursor;

// The window classes, registered in this order.
inline constexpr char kPopupColorWellButtonClass[] = "CORV_PopupColorWellButton";
inline constexpr char kPopupColorWellWindowClass[] = "CORV_PopupColorWellWindow";
inline constexpr char kPopupColorWellChipWindowClass[] = "CORV_PopupColorWellChipWindow";
inline constexpr char kPopupColorWellWrapperClass[] = "CORV_PopupColorWellWrapper";
inline constexpr char kPopupColorSelectorClass[] = "CORV_PopupColorSelector";

// The popup's children.
inline constexpr uint32_t kPopupGroupMenuId = 100;
inline constexpr uint32_t kPopupColorDialogId = 101;
inline constexpr uint32_t kPopupNoColorId = 102;
inline constexpr uint32_t kPopupNameFieldId = 103;
inline constexpr uint32_t kPopupPreviewId = 104;
inline constexpr uint32_t kPopupChipFrameId = 106;
inline constexpr int32_t kPopupChipTop = 21;

// Icons of the language resources: the popup's buttons and the wrapper's
// fill and stroke marks.
inline constexpr int32_t kColorDialogIcon = 30520;
inline constexpr int32_t kNoColorIcon = 30521;
inline constexpr int32_t kGroupMenuIcon = 30522;
inline constexpr int32_t kStrokeWellIcon = 30523;
inline constexpr int32_t kFillWellIcon = 30524;
// The colour dialog's template, and the selector's context menu texts.
inline constexpr int32_t kColorWellDialogTemplate = 20352;
inline constexpr int32_t kSelectorMenuList = 27003;
// The name the preview shows for no colour: item 2 of the colour-well texts.
inline constexpr int32_t kNoColorNameItem = 2;

// Style bits of the colour-well button (and its wrapper).
inline constexpr uint32_t kStrokeWellStyle = 0x100;
inline constexpr uint32_t kFillWellStyle = 0x200;
inline constexpr int32_t kWellButtonWidth = 21;
inline constexpr int32_t kWellButtonHeight = 18;

// The selector's notifications (high word of Command's wparam) and
// messages.
inline constexpr uint16_t kSelectorColorChanged = 0x801B;
inline constexpr uint16_t kSelectorDragBegins = 0x801F;
// A left click with Ctrl held: a parent that answers non-zero took it (the
// popup does not open); otherwise the click goes on as a plain one.
inline constexpr uint16_t kSelectorCtrlClicked = 0x8026;
inline constexpr uint32_t kSelectorSetColor = 0x801C;  // lparam: the colour (or null); no notification
inline constexpr uint32_t kSelectorGetColor = 0x801D;  // answers the colour shown (not retained)

// What the wells need of the shell above them: the current tool's three
// cursors swapped for the eyedropper while a popup is open (the old ones
// handed back, retained, and put back afterwards), the colour panels
// brought forward, and the colour mixer.
struct PopupColorWellShellHooks {
    std::array<MCursor*, 3> (*swapToolCursors)(MCursor* dropper) = nullptr;
    void (*restoreToolCursors)(const std::array<MCursor*, 3>& old) = nullptr;
    bool (*showColorPanels)(Object* color) = nullptr;
    bool (*isMixerOpen)() = nullptr;
    void (*sendColorToMixer)(Object* color) = nullptr;
};
void SetPopupColorWellShellHooks(const PopupColorWellShellHooks& hooks);
const PopupColorWellShellHooks& GetPopupColorWellShellHooks();

// Holds the eyedropper cursor (loaded on first use).
class DropperCursor {
public:
    DropperCursor() = default;
    virtual ~DropperCursor();
    DropperCursor(const DropperCursor&) = delete;
    DropperCursor& operator=(const DropperCursor&) = delete;
    plat::CursorId GetCursor();
    MCursor* GetCursorObject();

private:
    MCursor* cursor_ = nullptr;  // retained
};

class PopupColorWellWindow;

// What the popup asks of the control that opened it.
class IPopupColorController {
public:
    IPopupColorController() = default;
    virtual ~IPopupColorController();
    IPopupColorController(const IPopupColorController&) = delete;
    IPopupColorController& operator=(const IPopupColorController&) = delete;

    // Clears the open flag, repaints the control, hides the popup.
    virtual void Close() = 0;
    // The control's window (0 when it is gone).
    virtual plat::WindowId GetWindow() = 0;
    // The colour the control shows, or null.
    virtual OPtr<Color6> GetColor() = 0;
    virtual void SetInfo(PopupColorWellInfo* info, bool withLibraries) = 0;
    virtual bool IsOpen() = 0;
    // The local loop while the popup is open (see the .cpp).
    virtual void RunPopup(plat::WindowId control, plat::WindowId popup, MCursor* cursor);
    // Applies the colour through the model, then closes.
    virtual void PickColor(Object* color, DocMan* document);
    // Applies colour index of the group, then closes (group 0 only closes).
    virtual void PickChip(int32_t group, int32_t index, DocMan* document);
    // Colour index of the group from the catalogue (null for group 0, no
    // model or an index out of range).
    OPtr<Color6> GetChipColor(int32_t group, int32_t index);
    // The chip colour's name and whether it is a spot colour (true when the
    // colour is missing).
    std::string GetChipName(int32_t group, int32_t index, bool* spot);

    IPopupColorWell* GetModel() const { return model_.get(); }
    PopupColorWellBase* GetModelObject() const { return model_.get(); }

    // The eyedropper: the colour the document window under the event's
    // point shows there (retained), or null.
    static OPtr<Color6> ColorUnder(const plat::Event& e);

protected:
    void SetModel(OPtr<PopupColorWellBase> model);
    void DropModel();

private:
    OPtr<PopupColorWellBase> model_;
};

// The popup window (one per control).
class PopupColorWellWindow : public DropperCursor {
public:
    PopupColorWellWindow(plat::WindowId window, IPopupColorController* controller);
    ~PopupColorWellWindow() override;

    // The object of a live window of the popup class, else null.
    static PopupColorWellWindow* Find(plat::WindowId window);
    static intptr_t WindowProc(plat::Event& e);

    void BuildChildren();
    void BuildChips(PopupColorWellInfo* info, bool withLibraries);
    bool SelectGroup(int32_t group);
    void AddGroupMenuItem(const std::string& name, int32_t group);
    void ShowPreview(Object* color);
    void RunGroupMenu();
    void RunColorDialog();
    void Scroll(int code, int32_t thumb);

    plat::WindowId GetWindowId() const { return window_; }
    plat::WindowId GetChipWindow(int32_t group) const;
    plat::WindowId GetChild(uint32_t id) const;
    std::optional<plat::Color> GetPreviewValue() const { return preview_; }
    std::string GetShownName() const { return shownName_; }
    int32_t GetNameFontKind() const { return nameFontKind_; }
    plat::MenuId GetGroupMenu() const { return menu_; }
    ChipScroll GetScroll() const { return scroll_; }

    // The process-wide current group (0 until one was shown).
    static int32_t CurrentGroup();
    static void SetCurrentGroup(int32_t group);

private:
    void DrawPreview(plat::DC& dc, const plat::Rect& rect);
    void DrawChipFrame(plat::DC& dc, const plat::Rect& rect);
    void UpdateScrollRange();

    plat::WindowId window_;
    IPopupColorController* controller_;
    std::map<int32_t, plat::WindowId> chips_;
    plat::MenuId menu_ = 0;
    plat::IconId icons_[3] = {0, 0, 0};
    std::optional<plat::Color> preview_;
    std::string shownName_;
    int32_t nameFontKind_ = 0;
    ChipScroll scroll_;
    plat::Brush nameBrush_;
};

// A chip window: the colours of one group.
struct ChipWindowCreateInfo {
    IPopupColorController* controller = nullptr;
    PopupColorWellWindow* popup = nullptr;
};

class PopupColorWellChipWindow : public DropperCursor {
public:
    PopupColorWellChipWindow(plat::WindowId window, int32_t group, const ChipWindowCreateInfo& info);
    ~PopupColorWellChipWindow() override;

    static PopupColorWellChipWindow* Find(plat::WindowId window);
    static intptr_t WindowProc(plat::Event& e);

    // Copies the colours, lays them out, shapes and renders the window;
    // false for no colours or group 0.
    bool SetColors(const std::vector<plat::Color>& colors);
    int32_t HitTest(plat::Point p) const { return ChipHitTest(layout_, p.x, p.y); }
    const ChipLayout& Layout() const { return layout_; }
    int32_t Hovered() const { return hovered_; }
    int32_t Group() const { return group_; }
    const plat::Bitmap& Image() const { return image_; }
    plat::WindowId Tooltip() const { return tooltip_; }
    const std::string& TooltipText() const { return tooltipText_; }

    void Hover(plat::Point p);
    void Leave();
    void Pick(plat::Point p);

private:
    void Render();
    void Paint();
    void RepaintChip(int32_t index);
    plat::ToolInfo ToolRecord() const;

    plat::WindowId window_;
    int32_t group_;
    std::vector<plat::Color> colors_;
    ChipLayout layout_;
    plat::Bitmap image_;
    int32_t hovered_ = -1;
    plat::Point last_{-1, -1};
    bool leaveTracked_ = false;
    plat::WindowId tooltip_ = 0;
    PopupColorWellWindow* popup_;
    IPopupColorController* controller_;
    std::string tooltipText_;
};

// Places the popup beside its control on the control's monitor (resized
// too when the scroll-bar height changed since the cached one).
void PositionPopup(plat::WindowId control, plat::WindowId popup, int32_t* cachedScrollHeight);

// The common part of the two controls.
class PopupWellControl : public DropperCursor, public IPopupColorWellUI, public IPopupColorController {
public:
    explicit PopupWellControl(plat::WindowId window) : window_(window) {}
    ~PopupWellControl() override;

    // IPopupColorWellUI
    void ShowColor(Object* color) override;
    void ShowMixed() override;
    void SetInfo(PopupColorWellInfo* info, bool withLibraries) override;
    bool SelectGroup(int32_t group) override;

    // IPopupColorController
    void Close() override;
    plat::WindowId GetWindow() override;
    OPtr<Color6> GetColor() override { return color_; }
    bool IsOpen() override { return open_; }

    bool IsMixed() const { return mixed_; }
    plat::WindowId GetPopupWindow() const { return popup_; }
    PopupColorWellWindow* GetPopup() const { return PopupColorWellWindow::Find(popup_); }
    // The shown colour as a colour value (high bytes of its display RGB).
    std::optional<plat::Color> ShownValue() const;

protected:
    // Creates the popup (hidden) and fills its group menu from the catalogue.
    void CreatePopup(uint32_t exStyle);
    void FillGroupMenu();
    // Places and shows the popup while the open flag is set and runs the
    // loop; hides it otherwise.
    void OpenOrHide();
    void DestroyPopup();
    void StartColorDrag();

    plat::WindowId window_;
    plat::WindowId popup_ = 0;
    bool open_ = false;
    int32_t scrollHeight_ = 0;
    OPtr<Color6> color_;
    bool mixed_ = false;
};

// The colour-well button: a 21 x 18 swatch bound to the selection.
class PopupColorWellButton : public PopupWellControl {
public:
    using PopupWellControl::PopupWellControl;
    static PopupColorWellButton* Find(plat::WindowId window);
    static intptr_t WindowProc(plat::Event& e);
    // The window's events between its creation and its end.
    intptr_t Handle(plat::Event& e);

    void Enable(bool on) override;
    void OnCreate();
    void Paint(plat::DC& dc);
    void OnButtonDown(plat::Point p);
    void OnButtonUp(plat::Point p);
    void OnMouseMove(plat::Point p, uintptr_t keys);
    void OnColorDrop(Object* color);
    plat::Point PressPoint() const { return press_; }

private:
    plat::Point press_{-5, -5};
};

// The colour selector: any size, for dialogs and panels.
class PopupColorSelector : public PopupWellControl {
public:
    using PopupWellControl::PopupWellControl;
    static PopupColorSelector* Find(plat::WindowId window);
    static intptr_t WindowProc(plat::Event& e);
    // The window's events between its creation and its end.
    intptr_t Handle(plat::Event& e);

    void Enable(bool) override {}
    void PickColor(Object* color, DocMan* document) override;
    void PickChip(int32_t group, int32_t index, DocMan* document) override;
    void OnCreate();
    void Paint(plat::DC& dc, const plat::Rect& area);
    void OnColorDrop(Object* color);
    void RunContextMenu(plat::Point screen);
    // Context menu item 1: a named process copy joins the current
    // document's colour list as one undoable step and is shown.
    void AddToColorList();
    // Context menu item 2: the colour goes to the colour mixer.
    void EditInMixer();
    void NotifyParent(uint16_t code, intptr_t lparam);
    void OnMouseLeave();
};

// The wrapper: a colour-well button beside a fill or stroke icon.
intptr_t PopupColorWellWrapperProc(plat::Event& e);
// Where the wrapper puts its icon (16 x 16) and its button for a client
// size.
plat::Point WrapperIconPosition(int32_t width, int32_t height);
plat::Point WrapperButtonPosition(int32_t width, int32_t height);

// Registers the five classes (once; false when a registration failed) and
// unregisters them again.
bool RegisterPopupColorWellClasses();
void UnregisterPopupColorWellClasses();

}  // namespace iw
