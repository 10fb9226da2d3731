#pragma once
// The plug-in dialog layer's window side: its own event codes, the
// translation of platform events into them, the window procedure skeleton
// every plug-in dialog class runs (translation, then the plug-in's event
// procedure, then the class), the per-window properties, the item kinds,
// the gadget registry and the twelve window classes.
//
// The layer keeps a little process-wide state (EuiLayer): the current
// dialog, the two send slots that EUISendMessageImpl fills just before it
// sends an event, the last error of the latest layer call (0 success, -3
// not a window, -9 wrong kind, -10 wrong state) and the last window that
// saw the mouse. Every operation given something that is not a window does
// nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base.h"
#include "platform/event.h"

struct IPexUnknown;

namespace plat {
class Module;
}

namespace iw {

class DynArrayPtr;

// ---- event codes ----
inline constexpr int32_t kEuiCreated = 1026;
inline constexpr int32_t kEuiActivated = 1027;
inline constexpr int32_t kEuiDeactivated = 1028;
inline constexpr int32_t kEuiModalEnded = 1030;
inline constexpr int32_t kEuiModelessShown = 1031;
inline constexpr int32_t kEuiModalBegins = 1032;
inline constexpr int32_t kEuiKey = 1034;
inline constexpr int32_t kEuiDoubleClick = 1036;
inline constexpr int32_t kEuiMouseDown = 1037;
inline constexpr int32_t kEuiMouseUp = 1038;
inline constexpr int32_t kEuiDrag = 1039;
inline constexpr int32_t kEuiMoved = 1040;
inline constexpr int32_t kEuiPaint = 1041;
inline constexpr int32_t kEuiSized = 1042;
inline constexpr int32_t kEuiDestroyed = 1044;
inline constexpr int32_t kEuiHit = 1045;
inline constexpr int32_t kEuiChanging = 1046;
inline constexpr int32_t kEuiMayClose = 1048;
inline constexpr int32_t kEuiClosing = 1049;
inline constexpr int32_t kEuiGetState = 1050;
inline constexpr int32_t kEuiGetValue = 1051;
inline constexpr int32_t kEuiGetFixed = 1052;
inline constexpr int32_t kEuiGetPosition = 1053;
inline constexpr int32_t kEuiGetRect = 1054;
inline constexpr int32_t kEuiGetText = 1055;
inline constexpr int32_t kEuiSetState = 1056;
inline constexpr int32_t kEuiSetValue = 1057;
inline constexpr int32_t kEuiSetFixed = 1058;
inline constexpr int32_t kEuiSetPosition = 1059;
inline constexpr int32_t kEuiSetRect = 1060;
inline constexpr int32_t kEuiSetText = 1061;
inline constexpr int32_t kEuiMouseEntered = 1065;
inline constexpr int32_t kEuiMouseLeft = 1066;
inline constexpr int32_t kEuiMouseWithin = 1067;
inline constexpr int32_t kEuiTabOut = 1068;
inline constexpr int32_t kEuiFocusGroup = 1069;
inline constexpr int32_t kEuiItemFocus = 1071;
inline constexpr int32_t kEuiListClear = 1074;
inline constexpr int32_t kEuiListIgnored = 1075;
inline constexpr int32_t kEuiComboInsert = 1077;
inline constexpr int32_t kEuiComboRead = 1078;
inline constexpr int32_t kEuiComboFind = 1079;
inline constexpr int32_t kEuiFirstPrivate = 1026;
inline constexpr int32_t kEuiLastPrivate = 1079;
inline constexpr int32_t kEuiFirstScreenPoint = 2026;
inline constexpr int32_t kEuiLastScreenPoint = 2029;

// Attribute selectors the classes interpret.
inline constexpr int32_t kSelPlain = 0;
inline constexpr int32_t kSelRect = 1;
inline constexpr int32_t kSelSelection = 7;
inline constexpr int32_t kSelCount = 9;
inline constexpr int32_t kSelResizable = 16;
inline constexpr int32_t kSelHorzBar = 18;
inline constexpr int32_t kSelPageStep = 20;
inline constexpr int32_t kSelScrollBounds = 21;
inline constexpr int32_t kSelScrollPos = 22;
inline constexpr int32_t kSelClientRect = 23;
inline constexpr int32_t kSelLineStep = 27;
inline constexpr int32_t kSelVertBar = 28;
inline constexpr int32_t kSelRolledUp = 35;

// Modifier flags of key and mouse events.
inline constexpr int32_t kEuiCtrl = 4;
inline constexpr int32_t kEuiShift = 2;
inline constexpr int32_t kEuiAlt = 1;

// Last-error values.
inline constexpr int32_t kEuiOk = 0;
inline constexpr int32_t kEuiNotWindow = -3;
inline constexpr int32_t kEuiNoRegistration = -6;
inline constexpr int32_t kEuiNotRegistered = -7;
inline constexpr int32_t kEuiDuplicate = -8;
inline constexpr int32_t kEuiWrongKind = -9;
inline constexpr int32_t kEuiWrongState = -10;

// The Windows numbers of the platform messages the layer hands on to a
// plug-in unchanged (the codes below 1026 a plug-in can meet).
inline constexpr int32_t kWmActivate = 0x0006;
inline constexpr int32_t kWmWinIniChange = 0x001A;
inline constexpr int32_t kWmCommand = 0x0111;
inline constexpr int32_t kWmMouseMove = 0x0200;

// ---- window properties ----
inline constexpr char kPropUserProc[] = "NAME_USERPROCINDEX";
inline constexpr char kPropUserData[] = "NAME_USERDATA";
inline constexpr char kPropDlgFlags[] = "NAME_DLGFLAGS";
inline constexpr char kPropNextTab[] = "NAME_DLGNEXTTAB";
inline constexpr char kPropPrevTab[] = "NAME_DLGPREVTAB";
inline constexpr char kPropRadioCurrent[] = "NAME_RDGCURRENT";
inline constexpr char kPropRadioList[] = "NAME_RDGLIST";
inline constexpr char kPropIconButtonIcon[] = "NAME_ICONBUTTONICON";
inline constexpr char kPropIconButtonInstance[] = "NAME_ICONBUTTONINSTANCE";
inline constexpr char kPropIconButtonValue[] = "NAME_ICONBUTTONVALUE";

// Dialog flag bits.
inline constexpr intptr_t kDlgResizable = 1;
inline constexpr intptr_t kDlgRolledUp = 2;
inline constexpr intptr_t kDlgShown = 16;

// Item kinds.
enum EuiKind : int32_t {
    kKindUnknown = 0, kKindCheckBox = 1, kKindPushButton = 2, kKindRadioButton = 3, kKindGroupBox = 4,
    kKindIconButton = 5, kKindHorzScrollBar = 7, kKindVertScrollBar = 8, kKindScrollBar9 = 9, kKindDial = 10,
    kKindListBox = 11, kKindComboBox = 12, kKindEdit = 13, kKindStatic = 14, kKindRadioGroup = 15,
    kKindCustomGadget = 16, kKindModalDialog = 17, kKindModelessDialog = 18, kKindSubGroup = 19,
    kKindPopupMenu = 20, kKindScrollGroup = 21, kKindCommandMenu = 22, kKindDividerText = 23,
    kKindSortedCombo = 26, kKindButton27 = 27, kKindMultiLineEdit = 29,
};

// ---- the layer's state ----
struct EuiLayerState {
    plat::WindowId currentDialog = 0;
    intptr_t sendSlot1 = 0;
    intptr_t sendSlot2 = 0;
    int32_t lastError = 0;
    plat::WindowId defaultParent = 0;
    plat::WindowId lastMouseWindow = 0;  // replaced, never cleared
    bool initialised = false;
    // Set when a plug-in's own EUIInitialize started the layer: only then
    // does its EUITerminate end it (the program's layer stays).
    bool initialisedByPlugin = false;
    bool classesRegistered = false;
    DynArrayPtr* gadgets = nullptr;  // the gadget registry
};
EuiLayerState& EuiLayer();

// Stores the parameters in the send slots and sends the event; 0 for a
// window that is not alive.
intptr_t EUISendMessageImpl(plat::WindowId w, int32_t code, intptr_t first, intptr_t second);

// ---- translation ----

enum EuiTranslation : int32_t {
    kNotTranslated = 0,   // the plug-in sees nothing
    kFromSlots = 1,       // a private or screen-point event with the slots' parameters
    kTranslated = 2,      // translated, or passed unchanged
    kRefused = 3,         // the window refused a close: nobody handles the event
};
struct EuiEvent {
    int32_t code = 0;
    intptr_t first = 0;
    intptr_t second = 0;
};
// Translates a platform event for a window of the layer into the layer's
// event (sends the notifications of Command and the mouse crossings on the
// way) and answers how.
EuiTranslation TranslateDialogMessage(const plat::Event& e, EuiEvent& out);
// A point packed vertical low, horizontal high.
constexpr intptr_t EuiPackPoint(int32_t x, int32_t y) {
    return intptr_t(int32_t(uint32_t(uint16_t(y)) | (uint32_t(uint16_t(x)) << 16)));
}
constexpr plat::Point EuiUnpackPoint(intptr_t v) {
    return {int16_t(uint16_t(uint32_t(v) >> 16)), int16_t(uint16_t(uint32_t(v)))};
}

// A class's own handling after the skeleton: the untranslated event (a
// private event carries the slots' parameters in wparam and lparam).
using EuiClassProc = std::function<intptr_t(plat::Event& e)>;
// The window procedure of a layer class: translation, the plug-in's event
// procedure, then the class; any exception answers 0.
intptr_t RunEuiSkeleton(plat::Event& e, const EuiClassProc& classProc);
// Hands the event to the window's bound procedure ("NAME_USERPROCINDEX").
void CallUserProc(plat::WindowId w, int32_t code, intptr_t first, intptr_t second);

// ---- items ----

int32_t GetItemKind(plat::WindowId w);
// Whole class name equals the name, case ignored.
bool IsClass(plat::WindowId w, std::string_view name);
bool AllocItemUserData(plat::WindowId w, size_t size);
void FreeItemUserData(plat::WindowId w);
void SetItemDialogFont(plat::WindowId w);
void SetItemID(plat::WindowId w, int32_t id);
// Copies the window text and a NUL into the buffer of `capacity` bytes (as
// much as fits) and answers the text's length plus 2; 0 for a dead window.
int32_t GetItemText(plat::WindowId w, char* buffer, size_t capacity);
void SetItemText(plat::WindowId w, std::string_view text);
// The items of the module's "UILIST" resource inside the parent; 0 without
// a parent.
plat::WindowId LoadDialogTemplateInto(std::string_view name, const plat::Module& module, plat::WindowId parent);

// Movable global memory blocks the layer hands out (user data, titles):
// zero-filled; freeing a block that is not live is refused.
intptr_t EuiGlobalAlloc(size_t size);
bool EuiGlobalValid(intptr_t block);
void EuiGlobalFree(intptr_t block);
void* EuiGlobalLock(intptr_t block);
// Resizes a live block, keeping its bytes and zero-filling new ones; false
// (block unchanged) for a dead block or when memory runs out.
bool EuiGlobalResize(intptr_t block, size_t size);

// ---- property groups ----
struct IconButtonProps { intptr_t icon = 0; intptr_t instance = 0; intptr_t value = 0; };
struct RollRect { int32_t left = 0, top = 0, right = 0, bottom = 0; };
struct DialProps { int32_t minimum = 0, maximum = 360, value = 0, angle = 0; };
struct CmdMenuProps { intptr_t menu = 0, title = 0, icon = 0, selection = 0, origProc = 0; };
struct ScrollGroupProps {
    int32_t lineStep = 1, pageStep = 1, top = 0, left = 0, right = 0, bottom = 0, horzPos = 0, vertPos = 0, flags = 0;
};
inline constexpr int32_t kScrollHorzShown = 4;
inline constexpr int32_t kScrollVertShown = 8;

bool GetIconButtonProps(plat::WindowId w, IconButtonProps& p);
bool SetIconButtonProps(plat::WindowId w, const IconButtonProps& p);
bool GetRollRect(plat::WindowId w, RollRect& r);
bool SetRollRect(plat::WindowId w, const RollRect& r);
bool GetZipRollRect(plat::WindowId w, RollRect& r);
bool SetZipRollRect(plat::WindowId w, const RollRect& r);
// These three check the class first and do nothing (false) for another.
bool GetDialProps(plat::WindowId w, DialProps& p);
bool SetDialProps(plat::WindowId w, const DialProps& p);
bool GetCmdMenuProps(plat::WindowId w, CmdMenuProps& p);
bool SetCmdMenuProps(plat::WindowId w, const CmdMenuProps& p);
bool GetScrollGroupProps(plat::WindowId w, ScrollGroupProps& p);
bool SetScrollGroupProps(plat::WindowId w, const ScrollGroupProps& p);

// ---- gadget registry ----
struct GadgetRecord {
    IPexUnknown* proc = nullptr;  // counted
    std::string name;
};
GadgetRecord* FindGadgetRecord(DynArrayPtr* registry, std::string_view name);
bool BindGadgetProc(plat::WindowId w, DynArrayPtr* registry, std::string_view name);
// Binds a procedure object (counted) as the window's event procedure,
// releasing the previous one; null unbinds.
void BindItemProc(plat::WindowId w, IPexUnknown* proc);
// Adds (-8 when the name is taken) and removes (-7 when absent) a gadget.
int32_t RegisterGadget(std::string_view name, IPexUnknown* proc);
int32_t UnregisterGadget(std::string_view name);

// ---- classes and the layer's lifetime ----

// The twelve classes, in order. -10 when already registered.
int32_t RegisterDialogClasses();
int32_t UnregisterDialogClasses();
// Initialisation: modal lists, classes, gadget registry (-10 when done
// already); shutdown the reverse.
int32_t EuiInitialize();
int32_t EuiShutdown();

// The item factory: the window of an item kind under the parent, or 0.
plat::WindowId EuiCreateLayerItem(plat::WindowId parent, int32_t id, int32_t kind, const plat::Rect& rect,
                                  std::string_view title, std::string_view gadgetName, size_t userDataSize);
// The value setter (selectors 0, 7, 16, 18, 28, 35); false for a dead
// window.
bool EuiSetItemValue(plat::WindowId w, int32_t selector, intptr_t value);
// The modal run of a "MODALDLG": the exit code (1 or 2 from the dialog's
// own OK and Cancel, or the code of EuiEndModalRun), 0 with -9 for another
// kind (nothing else changes then).
int32_t EuiRunModal(plat::WindowId dialog, IPexUnknown* proc);
// Ends the dialog's modal run with the code; does nothing when the dialog
// is not running modally (the program's own loop is never ended).
bool EuiEndModalRun(plat::WindowId dialog, int32_t code);
// Whether the host's preference of that name is on.
bool GetBoolPrefByName(std::string_view name);

// Installs the layer as the items' maker of the UI list reader.
void InstallPexDialogLayer();

}  // namespace iw
