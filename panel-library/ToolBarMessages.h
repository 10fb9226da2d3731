#pragma once
// CToolBar: a window that gathers controls (buttons with icons, edit fields,
// combo boxes, separators, titles) in layout order, and the registry of all
// toolbars, through which the host reaches every copy of a control by its
// command id at once (enable, send a message, set a text) without knowing
// which toolbar holds it.
//
// Built here: the registry and its operations, toolbars from a template or
// a host callback, placing and removing controls (separators follow the
// control before them), the docked and floating extents, the layout of a
// row, a column or wrapped lines, flat buttons (a raised outline under the
// pointer, a sunken one while pressed; no capture, one pressed flag for all
// buttons), Enter in an edit field as a command, and the floating
// container, whose close box only tells the host (2001).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "panel-library/LibraryFrame.h"
#include "panel-library/ToolBarLayout.h"
#include "platform/base.h"
#include "platform/dnd.h"
#include "platform/event.h"
#include "platform/font.h"
#include "platform/window.h"

namespace iw {

class CControlBar;

// Notifications to the host (the window the toolbar was made under).
inline constexpr int32_t kTBNControlPlaced = 2000;
inline constexpr int32_t kTBNContainerClose = 2001;
inline constexpr int32_t kTBNRightClick = 2002;
inline constexpr int32_t kTBNDoubleClick = 2003;
// The room beside a text-only button's label in its cell: the face's
// border and a gap each side.
inline constexpr int32_t kTBLabelMargin = 12;
// Control ids with a fixed meaning inside a toolbar.
inline constexpr uint16_t kTBRotated1 = 93, kTBRotated2 = 94, kTBRule = 96, kTBTitleBand = 97, kTBTitle = 98,
                          kTBSeparator = 99;

// Gives a toolbar's button the icon of its command at px pixels (answers
// whether it did): the program installs it at start-up, so that buttons
// without an icon of their own show their command's icon from the icon
// theme instead of their text.
using ToolbarButtonIconHook = bool (*)(plat::WindowId button, int32_t px);
void SetToolbarButtonIconHook(ToolbarButtonIconHook hook);
ToolbarButtonIconHook GetToolbarButtonIconHook();

class CToolBar : public AWindow {
public:
    enum DOCKED : int32_t { DOCKED_HORIZONTAL = 0, DOCKED_VERTICAL = 1, DOCKED_FLOATING = 2 };
    static constexpr int32_t CONTROL_START = 7;
    static constexpr uint32_t DOCKED_STYLE = 0x54800000u;
    static constexpr uint32_t DOCKED_STYLEEX = 1u;
    static constexpr uint32_t FLOATING_STYLE = 0x44010000u;
    // One cell's client area, from the dialog base units.
    static int32_t ToolbarWidth();
    static int32_t ToolbarHeight();
    // A docked cell with its border.
    static int32_t GetDefaultWidth();
    static int32_t GetDefaultHeight();

    CToolBar();
    ~CToolBar() override;
    intptr_t _Dispatch(plat::Event& e) override;
    intptr_t DefaultDispatch(plat::Event& e) override;

    // ---- the registry (id 0 matches every control; ids compare as 16 bits) ----
    using Sender = intptr_t (*)(int32_t controlId, uint32_t message, uintptr_t wparam, intptr_t lparam);
    // A private message (Ev::User with that code) to every control of the
    // id, and to the host's own controls through the installed sender; the
    // last control's answer, 0 when none matched.
    static intptr_t SendCtrlMessage(int32_t controlId, uint32_t message, uintptr_t wparam, intptr_t lparam);
    // Any event to every matching control; the last answer, 0 for none.
    static intptr_t SendCtrlEvent(uint16_t controlId, plat::Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam);
    // The text of every matching control, each repainted before the next.
    static int32_t SetCtrlText(uint16_t controlId, const std::string& text);
    static intptr_t SendCtrlWithPropMessage(const std::string& prop, intptr_t value, plat::Ev kind, uint32_t code,
                                            uintptr_t wparam, intptr_t lparam);
    static void EnableCtrl(uint16_t controlId, int32_t enable);
    // The icon becomes the image of every matching button (BM_SETIMAGE),
    // each repainted; 0 leaves every image as it is. The number changed.
    static int32_t DrawCtrlIcon(uint16_t controlId, plat::IconId icon);
    static int32_t UpdateCtrl(uint16_t controlId);
    // Copies the matching controls up to *count; 1 with *count = the number
    // found, 0 when the array was too small (*count = the number copied).
    static int32_t GetCtrlsWithId(uint16_t controlId, plat::WindowId* out, uint32_t* count);
    // Every matching control, however many toolbars carry one.
    static std::vector<plat::WindowId> CtrlsWithId(uint16_t controlId);
    static CToolBar* FindCtrlsToolBar(plat::WindowId control);
    static void Enumerate(const std::function<int32_t(CToolBar*, plat::WindowId, void*)>& fn, void* user);
    static void ShowToolBar(plat::WindowId toolbar, int32_t show);
    static void Insert(CToolBar& bar);
    static void Remove(CToolBar& bar);
    static CToolBar* GetObjectPtr(plat::WindowId window);
    static const std::vector<CToolBar*>& Registry();
    static void SetSender(Sender sender);

    // ---- creation ----
    // A floating toolbar filled from the module's dialog template; 0 when
    // the window cannot be made (a missing template leaves it empty).
    static plat::WindowId CreateToolBar(const plat::Module* module, plat::WindowId parent, const plat::ResId& tmpl);
    // A floating toolbar filled by the callback: it answers 1 with a control
    // (made under the toolbar window it is given) while there are more.
    using ControlMaker = std::function<int32_t(void* user, plat::WindowId toolbar, plat::WindowId* control)>;
    static plat::WindowId CreateDynamicToolBar(plat::WindowId parent, const std::string& title, const ControlMaker& make,
                                               void* user);

    // ---- controls ----
    // Places the control (a child of the toolbar; another window is moved in
    // as a copy, the original destroyed) before the first control after the
    // point (toolbar client coordinates; null: the control's own place).
    // 1 when it was new here, 0 when only moved; -1 when it could not be
    // placed.
    int32_t InsertWindow(plat::WindowId control, const plat::Point* at);
    // Takes the control out of the list (not destroyed) with the separator
    // before it and a separator left at the front; 1 when it was listed.
    int32_t RemoveWindow(plat::WindowId control, int32_t update);
    int32_t HasCtrl(uint32_t id) const;
    const std::vector<plat::WindowId>& Children() const { return children_; }
    void Update();
    void Reflow(int32_t cx, int32_t cy);
    void GetRect(plat::Rect& r, DOCKED status) const;
    void _ConstrainRect(plat::Rect& r, DOCKED status) const;
    static int32_t _ShouldShowWindow(plat::WindowId control);
    DOCKED GetDockingStatus() const { return status_; }
    void SetDockingStatus(DOCKED status) { status_ = status; }
    int32_t IsDocked() const { return docked_; }
    plat::WindowId GetContainer() const { return container_; }

    // ---- docking ----
    // The place in the control bar (its client coordinates).
    const plat::Rect& GetDockedRect() const { return dockedRect_; }
    void SetDockedRect(const plat::Rect& r) { dockedRect_ = r; }
    CControlBar* GetControlBar() const { return bar_; }
    void SetControlBar(CControlBar* bar) { bar_ = bar; }
    void SetDocked(int32_t docked) { docked_ = docked; }
    // Where the toolbar was grabbed, relative to its window.
    plat::Size GetMouseOffset() const { return mouseOffset_; }
    void SetMouseOffset(plat::Size offset) { mouseOffset_ = offset; }
    // Moves the toolbar into a control bar at r (its client coordinates),
    // or, with no new parent, back into its container, which takes r (on
    // the screen). Answers the previous parent. The caller clears the
    // docked flag before undocking.
    plat::WindowId Reparent(plat::WindowId newParent, const plat::Rect& r);
    // The clipboard format of a dragged toolbar ("CF_TOOLBAR": the
    // toolbar's window as four bytes, low byte first) and the toolbar a
    // drag carries, or null.
    static uint32_t ToolBarFormat();
    static CToolBar* FromDragData(const plat::DragData& data);
    // 1 once the four control bars exist.
    static int32_t IsInitialized();

    // ---- dragging toolbars and controls ----
    // "CF_TOOLBAR" is a 156-byte block whose first four bytes hold the
    // toolbar's window; "CF_HWND" (the drag frame's) carries a control.
    static uint32_t ToolBarChildFormat();
    static CToolBar* GetToolBarFromObject(const plat::DragData& data) { return FromDragData(data); }
    // The drag of one block of data from this toolbar (moves only): 0 when
    // nothing took it, 0x2000000 when cancelled, else the effect taken.
    uint32_t DoDragDrop(uint32_t format, const std::vector<uint8_t>& block);
    // Drags the toolbar from a press at the screen point: docks it where
    // it is released over (or within 8 pixels of) a control bar, floats it
    // elsewhere. Answers 0 (handled).
    intptr_t OnLButtonDown(plat::Point screen);
    // The drag source's feedback while the toolbar is dragged.
    int32_t GiveFeedback(uint32_t effect);
    // The toolbar as a drop target (client points; MK_ key states); the
    // answers are the effects (0 refused, 1 copy, 2 move).
    uint32_t DragEnter(const plat::DragData& data, uint32_t keys, plat::Point client);
    uint32_t DragOver(uint32_t keys, plat::Point client);
    uint32_t DragLeave();
    uint32_t Drop(const plat::DragData& data, uint32_t keys, plat::Point client);
    // A control dropped onto itself: a separator added before it (right or
    // lower half) or the one before it taken away (left or upper half).
    // 1 when it was such a drop.
    int32_t _HandleSeparators(plat::WindowId control, const plat::Point& client, uint32_t effect);
    void _InsertSeparator(const plat::Rect& r);
    // Drags one of this toolbar's controls (customising, or Alt held):
    // moved or copied into another toolbar, deleted when dropped outside
    // every toolbar. Ids 93 and 94 stay where they are.
    void _DragControl(plat::WindowId control);
    // The outline of the dragged toolbar floating (screen), while shown.
    const plat::Rect& GetDragRect() const { return dragRect_; }
    static std::vector<plat::Rect> ShownDragOutlines();
    // The cursor the last toolbar drag feedback chose (103-105).
    static plat::CursorId LastDragCursor();

    // ---- tooltips ----
    // Every control is a tool of the toolbar's tooltip; the host supplies
    // the texts (TTN_GETDISPINFO reaches it as the toolbar's notification).
    plat::WindowId GetTooltip() const { return tooltip_; }
    void MakeTooltip(bool withDelays);
    void AddTip(plat::WindowId control);
    void RemoveTip(plat::WindowId control);
    plat::WindowId GetHost() const { return host_; }
    int32_t IsCustomizing() const { return customizing_; }

    // ---- customising ----
    // Every control bar is enabled; each toolbar's customising flag becomes
    // on. With on = 1 a toolbar's enabled state is kept and the toolbar and
    // its tooltip are enabled (the tooltip active); any other value gives
    // each toolbar the state it had. While customising, commands,
    // notifications and owner-draw requests stay in the library.
    static void EnableCustomize(int32_t on);

    // ---- the toolbar font ----
    // The font of the title texts (controls 97 and 98): null until the
    // host sets one. SetToolbarFont keeps a copy; an empty font clears it.
    static const plat::Font* s_hFont;
    static void SetToolbarFont(const plat::Font& font);
    static const plat::Font* GetToolbarFont() { return s_hFont; }

    // ---- layout files (ToolBarLayout.h) ----
    // The name a layout file takes: the name given, else the toolbar's
    // window text, else the text of its control 98; empty when none.
    std::string LayoutName(const char* name) const;
    // Writes folder + name + ".set" (a temporary file renamed over it);
    // nothing when no name is found, the path passes 260 bytes or the file
    // cannot be written.
    void Save(const std::string& folder, const char* name) const;
    // A floating toolbar under parent made from the file, placed and, when
    // the file says so and that control bar exists, docked as saved; 0 when
    // the file cannot be opened or read whole, or no window can be made.
    static plat::WindowId Load(const std::string& path, const plat::Module* module, plat::WindowId parent);
    // Replaces the controls with the file's and sizes the container as
    // saved; the control font, title and docking place stay. Nothing when
    // the file cannot be opened or read whole.
    void Reset(const std::string& folder, const char* name);
    // The file's bytes and what they hold while a call reads them.
    struct LayoutFile {
        std::vector<uint8_t> bytes;
        ToolBarLayout layout;
    };
    // Reads the whole file (at most kMaxLayoutFileBytes) and checks it; false
    // (and out emptied) when it cannot be opened or is not a whole layout.
    static bool _OpenFile(const std::string& path, LayoutFile* out);
    static void _CloseFile(LayoutFile& file);
    // One control's item, appended to the file's bytes.
    void _WriteChildren(plat::WindowId control, std::vector<uint8_t>& file) const;
    // The control font goes; a font whose face name is not empty becomes the
    // new one (null: none).
    void _CreateControlFont(const plat::LogFont* font);
    const plat::Font& GetControlFont() const { return controlFont_; }

private:
    static intptr_t ChildProc(plat::Event& e);
    static intptr_t ContainerProc(plat::Event& e);
    void _DrawButton(plat::WindowId button, uint32_t state);
    // The template's controls are made in a hidden dialog and moved in; with
    // withTitle the dialog's text names the toolbar and its container, which
    // takes the dialog's rectangle. With inOrder (a layout file, whose items
    // are the layout order) the controls keep the template's order instead
    // of being ordered by their places, which a vertical toolbar's hidden
    // fields no longer tell.
    void _Fill(const plat::DlgTemplate* tmpl, bool withTitle = true, bool inOrder = false);
    void _RemoveAllChildWindows();
    // A new toolbar in a new container under parent, registered; null when
    // its windows cannot be made.
    static CToolBar* _NewToolBar(plat::WindowId parent, const std::string& title, bool withDelays);
    intptr_t ToHost(plat::Event& e);

    std::vector<plat::WindowId> children_;
    DOCKED status_ = DOCKED_FLOATING;
    int32_t docked_ = 0;
    plat::WindowId container_ = 0;
    plat::WindowId host_ = 0;
    int32_t customizing_ = 0;
    plat::Rect dockedRect_{};
    CControlBar* bar_ = nullptr;
    plat::Size mouseOffset_{0, 0};
    int32_t reparenting_ = 0;
    plat::WindowId tooltip_ = 0;
    int32_t enabledBeforeCustomizing_ = 1;
    plat::Font controlFont_;
    // The font of the template's dialog, kept for the layout file when the
    // toolbar has no control font.
    bool hasTemplateFont_ = false;
    plat::LogFont templateFont_;
    // The drag of this toolbar, and the drag over it as a drop target.
    void _RegisterDropTarget();
    void _ToggleFloatingOutline();
    plat::Rect dragRect_{};
    int32_t dockedDrag_ = 0;
    int32_t dragMoved_ = 0;
    bool floatingShown_ = false;
    plat::Rect floatingDrawn_{};
    CToolBar* overToolBar_ = nullptr;   // a toolbar dragged over this one
    plat::WindowId overControl_ = 0;    // a control dragged over this one
};

}  // namespace iw
