#include "Win/Framework/PexDialogLayer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/EuiItems.h"
#include "Core/Mutant/sdk/PexUiProc.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Framework/PanelLibrary.h"
#include "Win/Framework/PexDialogControls.h"
#include "Win/Framework/PexDialogs.h"
#include "Win/Framework/PexEuiSlots.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Framework/UIListResource.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace iw {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The live global blocks, by handle.
std::map<intptr_t, std::unique_ptr<std::vector<uint8_t>>>& Blocks() {
    static std::map<intptr_t, std::unique_ptr<std::vector<uint8_t>>> blocks;
    return blocks;
}

int32_t Modifiers(bool ctrl, bool shift) {
    int32_t m = 0;
    if (ctrl)
        m |= kEuiCtrl;
    if (shift)
        m |= kEuiShift;
    if (plat::keyState(plat::VK_MENU, true) < 0)
        m |= kEuiAlt;
    return m;
}

int32_t MouseModifiers(uintptr_t mk) {
    return Modifiers((mk & plat::MK_CONTROL) != 0, (mk & plat::MK_SHIFT) != 0);
}

intptr_t PointOfMouse(intptr_t lparam) { return EuiPackPoint(plat::xOf(lparam), plat::yOf(lparam)); }

// The procedure object's event interface, asked for each event.
IPexUiProc* UiProcOf(plat::WindowId w) {
    auto* unk = reinterpret_cast<IPexUnknown*>(plat::prop(w, kPropUserProc));
    if (!unk)
        return nullptr;
    void* out = nullptr;
    if (unk->vtbl->QueryInterface(unk, &PexIID_IPexUiProc, &out) != PEX_OK || !out)
        return nullptr;
    return static_cast<IPexUiProc*>(out);
}

// Named property groups, read and written together.
template <size_t N>
void ReadProps(plat::WindowId w, const char* const (&names)[N], intptr_t* values) {
    for (size_t i = 0; i < N; ++i)
        values[i] = plat::prop(w, names[i]);
}
template <size_t N>
void WriteProps(plat::WindowId w, const char* const (&names)[N], const intptr_t* values) {
    for (size_t i = 0; i < N; ++i)
        plat::setProp(w, names[i], values[i]);
}

const char* const kRollNames[] = {"NAME_DLGROLLPOSLEFT", "NAME_DLGROLLPOSTOP", "NAME_DLGROLLPOSRIGHT",
                                  "NAME_DLGROLLPOSBOTTOM"};
const char* const kZipNames[] = {"NAME_DLGZROLLPOSLEFT", "NAME_DLGZROLLPOSTOP", "NAME_DLGZROLLPOSRIGHT",
                                 "NAME_DLGZROLLPOSBOTTOM"};
const char* const kDialNames[] = {"NAME_DIALMINIMUM", "NAME_DIALMAXIMUM", "NAME_DIALCURVALUE", "NAME_DIALCURANGLE"};
const char* const kCmdNames[] = {"NAME_POPHMENU", "NAME_POPTITLE", "NAME_POPHICON", "NAME_POPSELECTION",
                                 "NAME_POPORIGPROC"};
const char* const kSgNames[] = {"NAME_SGINCDELTA", "NAME_SGPGDELTA", "NAME_SGTOP",     "NAME_SGLEFT", "NAME_SGRIGHT",
                                "NAME_SGBOTTOM",   "NAME_SGHORZPOS", "NAME_SGVERTPOS", "NAME_SGFLAGS"};
const char* const kIconNames[] = {kPropIconButtonIcon, kPropIconButtonInstance, kPropIconButtonValue};

bool GetRect4(plat::WindowId w, const char* const (&names)[4], RollRect& r) {
    if (!plat::isWindow(w))
        return false;
    intptr_t v[4];
    ReadProps(w, names, v);
    r = {int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
    return true;
}
bool SetRect4(plat::WindowId w, const char* const (&names)[4], const RollRect& r) {
    if (!plat::isWindow(w))
        return false;
    const intptr_t v[4] = {r.left, r.top, r.right, r.bottom};
    WriteProps(w, names, v);
    return true;
}

// Registers one class of the layer.
// The small icon of the dialog classes (3001 of the language module).
plat::IconId gDialogIcon = 0;
plat::IconId DialogIcon() {
    if (!gDialogIcon) {
        const plat::Module* module = GetLanguageModule();
        const plat::Bitmap image = module ? module->icon(plat::ResId(3001u), 16) : plat::Bitmap();
        gDialogIcon = image.empty() ? plat::IconId(0) : plat::createIcon(image);
    }
    return gDialogIcon;
}

bool RegisterOne(const char* name, uint32_t style, int background, plat::WndProc proc, bool drawnFrame = false,
                 plat::IconId icon = 0) {
    plat::WindowClass cls;
    cls.icon = icon;
    cls.name = name;
    cls.style = style;
    cls.proc = std::move(proc);
    cls.cursor = plat::loadCursor(plat::IDC_ARROW);
    cls.background = background;
    cls.windowExtra = 30;
    cls.drawnFrame = drawnFrame;
    return plat::registerClass(cls);
}

// A system class copied under another name with the layer's procedure,
// which passes on to the copied one.
bool RegisterCopy(const char* name, const char* system,
                  intptr_t (*handler)(plat::Event&, const plat::WndProc& systemProc)) {
    plat::WindowClass cls;
    if (!plat::classInfo(system, cls))
        return false;
    plat::WndProc systemProc = cls.proc;
    cls.name = name;
    cls.proc = [handler, systemProc](plat::Event& e) {
        return RunEuiSkeleton(e, [&](plat::Event& ev) { return handler(ev, systemProc); });
    };
    return plat::registerClass(cls);
}

const char* const kClassOrder[] = {"MODALDLG", "MODELESSDLG", "SUBGROUP",     "CUSTOMGADGET",
                                   "ICONBUTTON", "SCROLLGROUP", "DIAL",       "PLIXLISTBOX",
                                   "PLIXCOMBOBOX", "RADIOGROUP", "DIVIDERTEXT", "CMDMENU"};

// The shared normal dialog font.
plat::Font& SharedDialogFont() {
    static plat::Font font;
    return font;
}

}  // namespace

EuiLayerState& EuiLayer() {
    static EuiLayerState state;
    return state;
}

intptr_t EUISendMessageImpl(plat::WindowId w, int32_t code, intptr_t first, intptr_t second) {
    if (!plat::isWindow(w))
        return 0;
    EuiLayerState& L = EuiLayer();
    L.sendSlot1 = first;
    L.sendSlot2 = second;
    const intptr_t answer = plat::send(w, plat::Ev::User, uint32_t(code), uintptr_t(first), second);
    // A window of no layer class leaves the slots unread: they are not to
    // reach a later plain send.
    L.sendSlot1 = L.sendSlot2 = 0;
    return answer;
}

// ---- global blocks ----

intptr_t EuiGlobalAlloc(size_t size) {
    auto block = std::make_unique<std::vector<uint8_t>>(std::max<size_t>(size, 1), 0);
    const intptr_t h = reinterpret_cast<intptr_t>(block.get());
    Blocks()[h] = std::move(block);
    return h;
}
bool EuiGlobalValid(intptr_t block) { return block && Blocks().count(block) != 0; }
void EuiGlobalFree(intptr_t block) { Blocks().erase(block); }
bool EuiGlobalResize(intptr_t block, size_t size) {
    auto it = Blocks().find(block);
    if (it == Blocks().end())
        return false;
    try {
        it->second->resize(std::max<size_t>(size, 1), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
void* EuiGlobalLock(intptr_t block) {
    auto it = Blocks().find(block);
    return it == Blocks().end() ? nullptr : it->second->data();
}

// ---- translation ----

EuiTranslation TranslateDialogMessage(const plat::Event& e, EuiEvent& out) {
    EuiLayerState& L = EuiLayer();
    const plat::WindowId w = e.window;
    out = {0, intptr_t(e.wparam), e.lparam};
    switch (e.kind) {
    case plat::Ev::User: {
        const int32_t code = int32_t(e.code);
        if (code >= kEuiFirstPrivate && code <= kEuiLastPrivate) {
            out = {code, L.sendSlot1, L.sendSlot2};
            L.sendSlot1 = L.sendSlot2 = 0;
            return kFromSlots;
        }
        if (code >= kEuiFirstScreenPoint && code <= kEuiLastScreenPoint) {
            const plat::Point screen = EuiUnpackPoint(L.sendSlot1);
            const plat::Point client = plat::fromScreen(w, screen);
            out = {code, EuiPackPoint(client.x, client.y), L.sendSlot2};
            L.sendSlot1 = L.sendSlot2 = 0;
            return kFromSlots;
        }
        return kNotTranslated;
    }
    case plat::Ev::Destroy:
        out = {kEuiDestroyed, 0, 0};
        return kTranslated;
    case plat::Ev::Paint:
        out = {kEuiPaint, 0, 0};
        return kTranslated;
    case plat::Ev::Move:
        out = {kEuiMoved, e.lparam, 0};
        return kTranslated;
    case plat::Ev::Size:
        out = {kEuiSized, intptr_t(plat::hiWord(uintptr_t(e.lparam))), intptr_t(plat::loWord(uintptr_t(e.lparam)))};
        return kTranslated;
    case plat::Ev::Activate: {
        const uint16_t state = plat::loWord(e.wparam);
        if (state == plat::WA_INACTIVE)
            out = {kEuiDeactivated, 0, 0};
        else if (state == plat::WA_ACTIVE || state == plat::WA_CLICKACTIVE)
            out = {kEuiActivated, 0, 0};
        else
            out.code = kWmActivate;
        return kTranslated;
    }
    case plat::Ev::Close:
        // Asked directly, not through the send slots.
        if (plat::send(w, plat::Ev::User, kEuiMayClose, 0, 0) == 0)
            return kRefused;
        out = {kEuiClosing, 0, 0};
        if (GetItemKind(w) == kKindModelessDialog)
            UnregisterAppDialog(w);
        return kTranslated;
    case plat::Ev::KeyDown:
        out = {kEuiKey, intptr_t(plat::keyChar(e.code)),
               Modifiers(plat::keyState(plat::VK_CONTROL, true) < 0, plat::keyState(plat::VK_SHIFT, true) < 0)};
        return kTranslated;
    case plat::Ev::Command: {
        const uint16_t note = plat::hiWord(e.wparam);
        const auto control = e.lparam;
        const auto id = intptr_t(plat::loWord(e.wparam));
        if (note <= 5 || note == 512)
            EUISendMessageImpl(w, kEuiHit, control, id);
        if (note == 4 || note == 512)
            EUISendMessageImpl(w, kEuiItemFocus, control, id);
        if (note == 768)
            EUISendMessageImpl(w, kEuiChanging, control, id);
        out.code = kWmCommand;
        return kTranslated;
    }
    case plat::Ev::MouseMove: {
        const int32_t mods = MouseModifiers(e.wparam);
        const intptr_t point = PointOfMouse(e.lparam);
        if (e.wparam & plat::MK_LBUTTON) {
            out = {kEuiDrag, point, mods};
            if (w != L.lastMouseWindow) {
                out.first = -1;
                const plat::WindowId previous = L.lastMouseWindow;
                L.lastMouseWindow = w;
                EUISendMessageImpl(previous, kEuiDrag, -1, mods);
            }
            return kTranslated;
        }
        out = {kWmMouseMove, point, mods};
        if (w != L.lastMouseWindow) {
            const plat::WindowId previous = L.lastMouseWindow;
            L.lastMouseWindow = w;
            EUISendMessageImpl(previous, kEuiMouseLeft, point, mods);
            EUISendMessageImpl(w, kEuiMouseEntered, point, mods);
        } else {
            EUISendMessageImpl(w, kEuiMouseWithin, point, mods);
        }
        return kTranslated;
    }
    case plat::Ev::ButtonDown:
        if (e.code != plat::VK_LBUTTON)
            return kNotTranslated;
        if (const plat::WindowId p = plat::parent(w); p && GetItemKind(p) == kKindRadioGroup) {
            const plat::Point screen = plat::toScreen(w, plat::pointOf(e.lparam));
            // Marked (bit 31) as carrying a screen point.
            plat::post(p, plat::Ev::ButtonDown, e.code, e.wparam | (uintptr_t(1) << 31),
                       plat::makeLparam(screen.x, screen.y));
        }
        out = {kEuiMouseDown, PointOfMouse(e.lparam), MouseModifiers(e.wparam)};
        return kTranslated;
    case plat::Ev::ButtonUp:
        if (e.code != plat::VK_LBUTTON)
            return kNotTranslated;
        out = {kEuiMouseUp, PointOfMouse(e.lparam), MouseModifiers(e.wparam)};
        return kTranslated;
    case plat::Ev::ButtonDblClk:
        if (e.code != plat::VK_LBUTTON)
            return kNotTranslated;
        out = {kEuiDoubleClick, PointOfMouse(e.lparam), Modifiers(false, false)};
        return kTranslated;
    case plat::Ev::SettingChange:
        out.code = kWmWinIniChange;
        return kTranslated;
    default:
        return kNotTranslated;
    }
}

void CallUserProc(plat::WindowId w, int32_t code, intptr_t first, intptr_t second) {
    if (IPexUiProc* proc = UiProcOf(w)) {
        proc->vtbl->Event(proc, w, code, first, second);
        proc->vtbl->Release(proc);
    }
}

intptr_t RunEuiSkeleton(plat::Event& e, const EuiClassProc& classProc) {
    try {
        EuiEvent t;
        const EuiTranslation r = TranslateDialogMessage(e, t);
        if (r == kRefused)
            return 0;
        if (r == kFromSlots) {
            e.wparam = uintptr_t(t.first);
            e.lparam = t.second;
        }
        if (r != kNotTranslated && plat::isWindow(e.window))
            CallUserProc(e.window, t.code, t.first, t.second);
        const plat::WindowId w = e.window;
        const bool last = e.kind == plat::Ev::NcDestroy;
        const intptr_t answer = classProc(e);
        // The window's last event lets its procedure object go.
        if (last)
            if (auto* proc = reinterpret_cast<IPexUnknown*>(plat::removeProp(w, kPropUserProc)))
                proc->vtbl->Release(proc);
        return answer;
    } catch (...) {
        return 0;
    }
}

// ---- items ----

bool IsClass(plat::WindowId w, std::string_view name) {
    return plat::isWindow(w) && EqualNoCase(plat::className(w), name);
}

int32_t GetItemKind(plat::WindowId w) {
    if (!plat::isWindow(w))
        return kKindUnknown;
    std::string cls = plat::className(w);
    if (cls.size() > 259)
        cls.resize(259);
    const uint32_t style = plat::style(w);
    if (EqualNoCase(cls, "BUTTON")) {
        if ((style & 5) == 5 || (style & 6) == 6)
            return kKindGroupBox;
        if ((style & 4) != 0 || (style & 9) == 9)
            return kKindRadioButton;
        if ((style & 2) != 0 || (style & 3) == 3)
            return kKindCheckBox;
        return kKindPushButton;
    }
    if (EqualNoCase(cls, "EDIT"))
        return (style & 4) ? kKindMultiLineEdit : kKindEdit;
    if (EqualNoCase(cls, "SCROLLBAR"))
        return (style & 1) ? kKindVertScrollBar : kKindHorzScrollBar;
    static const std::pair<const char*, int32_t> kTable[] = {
        {"PLIXCOMBOBOX", 12}, {"COMBOBOX", 12},     {"COMBOBOXSORT", 26}, {"PLIXLISTBOX", 11}, {"LISTBOX", 11},
        {"STATIC", 14},       {"CUSTOMGADGET", 16}, {"MODALDLG", 17},     {"MODELESSDLG", 18}, {"SUBGROUP", 19},
        {"ICONBUTTON", 5},    {"SCROLLGROUP", 21},  {"DIAL", 10},         {"POPUPMENU", 20},   {"RADIOGROUP", 15},
        {"DIVIDERTEXT", 23},  {"CMDMENU", 22},      {"MenuButton", 22}};
    for (const auto& [name, kind] : kTable)
        if (EqualNoCase(cls, name))
            return kind;
    return kKindUnknown;
}

bool AllocItemUserData(plat::WindowId w, size_t size) {
    if (!plat::isWindow(w))
        return false;
    return plat::setProp(w, kPropUserData, EuiGlobalAlloc(size));
}

void FreeItemUserData(plat::WindowId w) {
    if (!plat::isWindow(w))
        return;
    const intptr_t block = plat::prop(w, kPropUserData);
    if (block && EuiGlobalValid(block))
        EuiGlobalFree(block);
    plat::removeProp(w, kPropUserData);
}

void SetItemDialogFont(plat::WindowId w) {
    if (!plat::isWindow(w))
        return;
    plat::Font& font = SharedDialogFont();
    if (font.empty()) {
        font = GetDialogFont(1);
        if (font.empty()) {
            if (auto* own = reinterpret_cast<const plat::Font*>(plat::send(w, plat::Ev::GetFont, 0, 0, 0)))
                font = *own;
        }
    }
    if (!font.empty())
        plat::send(w, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&font), 0);
    plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), true);
}

void SetItemID(plat::WindowId w, int32_t id) {
    if (plat::isWindow(w))
        plat::setWindowLong(w, plat::GWL_ID, id);
}

int32_t GetItemText(plat::WindowId w, char* buffer, size_t capacity) {
    if (!plat::isWindow(w))
        return 0;
    const std::string t = plat::text(w);
    if (buffer && capacity) {
        const size_t n = std::min(t.size(), capacity - 1);
        std::memcpy(buffer, t.data(), n);
        buffer[n] = '\0';
    }
    return int32_t(t.size() + 2);
}

void SetItemText(plat::WindowId w, std::string_view text) {
    if (plat::isWindow(w))
        plat::setText(w, text);
}

plat::WindowId LoadDialogTemplateInto(std::string_view name, const plat::Module& module, plat::WindowId parent) {
    if (!plat::isWindow(parent))
        return 0;
    return LoadUIListResource(module, parent, name);
}

// ---- property groups ----

bool GetIconButtonProps(plat::WindowId w, IconButtonProps& p) {
    if (!plat::isWindow(w))
        return false;
    intptr_t v[3];
    ReadProps(w, kIconNames, v);
    p = {v[0], v[1], v[2]};
    return true;
}
bool SetIconButtonProps(plat::WindowId w, const IconButtonProps& p) {
    if (!plat::isWindow(w))
        return false;
    const intptr_t v[3] = {p.icon, p.instance, p.value};
    WriteProps(w, kIconNames, v);
    return true;
}
bool GetRollRect(plat::WindowId w, RollRect& r) { return GetRect4(w, kRollNames, r); }
bool SetRollRect(plat::WindowId w, const RollRect& r) { return SetRect4(w, kRollNames, r); }
bool GetZipRollRect(plat::WindowId w, RollRect& r) { return GetRect4(w, kZipNames, r); }
bool SetZipRollRect(plat::WindowId w, const RollRect& r) { return SetRect4(w, kZipNames, r); }

bool GetDialProps(plat::WindowId w, DialProps& p) {
    if (!IsClass(w, "DIAL"))
        return false;
    intptr_t v[4];
    ReadProps(w, kDialNames, v);
    p = {int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
    return true;
}
bool SetDialProps(plat::WindowId w, const DialProps& p) {
    if (!IsClass(w, "DIAL"))
        return false;
    const intptr_t v[4] = {p.minimum, p.maximum, p.value, p.angle};
    WriteProps(w, kDialNames, v);
    return true;
}
bool GetCmdMenuProps(plat::WindowId w, CmdMenuProps& p) {
    if (!IsClass(w, "CMDMENU") && !IsClass(w, "MenuButton"))
        return false;
    intptr_t v[5];
    ReadProps(w, kCmdNames, v);
    p = {v[0], v[1], v[2], v[3], v[4]};
    return true;
}
bool SetCmdMenuProps(plat::WindowId w, const CmdMenuProps& p) {
    if (!IsClass(w, "CMDMENU") && !IsClass(w, "MenuButton"))
        return false;
    const intptr_t v[5] = {p.menu, p.title, p.icon, p.selection, p.origProc};
    WriteProps(w, kCmdNames, v);
    return true;
}
bool GetScrollGroupProps(plat::WindowId w, ScrollGroupProps& p) {
    if (!IsClass(w, "SCROLLGROUP"))
        return false;
    intptr_t v[9];
    ReadProps(w, kSgNames, v);
    p = {int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]), int32_t(v[4]),
         int32_t(v[5]), int32_t(v[6]), int32_t(v[7]), int32_t(v[8])};
    return true;
}
bool SetScrollGroupProps(plat::WindowId w, const ScrollGroupProps& p) {
    if (!IsClass(w, "SCROLLGROUP"))
        return false;
    const intptr_t v[9] = {p.lineStep, p.pageStep, p.top, p.left, p.right, p.bottom, p.horzPos, p.vertPos, p.flags};
    WriteProps(w, kSgNames, v);
    return true;
}

// ---- gadget registry ----

GadgetRecord* FindGadgetRecord(DynArrayPtr* registry, std::string_view name) {
    if (!registry)
        return nullptr;
    for (int32_t i = 0; i < registry->count(); ++i) {
        auto* rec = static_cast<GadgetRecord*>(registry->get(i));
        if (rec && rec->name == name)
            return rec;
    }
    return nullptr;
}

void BindItemProc(plat::WindowId w, IPexUnknown* proc) {
    if (!plat::isWindow(w))
        return;
    auto* old = reinterpret_cast<IPexUnknown*>(plat::prop(w, kPropUserProc));
    if (proc)
        proc->vtbl->AddRef(proc);
    if (proc)
        plat::setProp(w, kPropUserProc, reinterpret_cast<intptr_t>(proc));
    else
        plat::removeProp(w, kPropUserProc);
    if (old)
        old->vtbl->Release(old);
}

bool BindGadgetProc(plat::WindowId w, DynArrayPtr* registry, std::string_view name) {
    if (!plat::isWindow(w))
        return false;
    GadgetRecord* rec = FindGadgetRecord(registry, name);
    if (!rec || !rec->proc)
        return false;
    BindItemProc(w, rec->proc);
    return true;
}

int32_t RegisterGadget(std::string_view name, IPexUnknown* proc) {
    EuiLayerState& L = EuiLayer();
    if (!L.gadgets || !proc || name.empty())
        return L.lastError = kEuiNoRegistration;
    if (FindGadgetRecord(L.gadgets, name))
        return L.lastError = kEuiDuplicate;
    auto* rec = new GadgetRecord{proc, std::string(name)};
    proc->vtbl->AddRef(proc);
    L.gadgets->add(rec);
    return L.lastError = kEuiOk;
}

int32_t UnregisterGadget(std::string_view name) {
    EuiLayerState& L = EuiLayer();
    GadgetRecord* rec = FindGadgetRecord(L.gadgets, name);
    if (!rec)
        return L.lastError = kEuiNotRegistered;
    L.gadgets->remove(static_cast<void*>(rec));
    if (rec->proc)
        rec->proc->vtbl->Release(rec->proc);
    delete rec;
    return L.lastError = kEuiOk;
}

// ---- classes ----

int32_t RegisterDialogClasses() {
    EuiLayerState& L = EuiLayer();
    plat::WindowClass probe;
    // (A platform reset forgets the classes; they are then made again.)
    if (L.classesRegistered && plat::classInfo("MODALDLG", probe))
        return L.lastError = kEuiWrongState;
    const uint32_t redraw = plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW;
    const int desktop = plat::COLOR_DESKTOP + 1, face = plat::COLOR_BTNFACE + 1, window = plat::COLOR_WINDOW + 1;
    auto skeleton = [](intptr_t (*handler)(plat::Event&)) {
        return [handler](plat::Event& e) { return RunEuiSkeleton(e, handler); };
    };
    // Groups and gadgets hand the default button's command to their parent
    // before anything else sees it.
    auto postingOk = [](intptr_t (*handler)(plat::Event&)) {
        return [handler](plat::Event& e) {
            if (e.kind == plat::Ev::Command && e.code == 1)
                if (const plat::WindowId p = plat::parent(e.window))
                    plat::post(p, e.kind, e.code, e.wparam, e.lparam);
            return RunEuiSkeleton(e, handler);
        };
    };
    RegisterOne("MODALDLG", redraw, desktop, skeleton(ModalDialogProc), false, DialogIcon());
    RegisterOne("MODELESSDLG", redraw, desktop,
                [](plat::Event& e) -> intptr_t {
                    if (e.kind == plat::Ev::Command && e.code == 1) {
                        ActivateFrameWindow();
                        return 1;
                    }
                    return RunEuiSkeleton(e, ModelessDialogProc);
                },
                true, DialogIcon());
    RegisterOne("SUBGROUP", redraw, desktop, skeleton(SubGroupProc));
    RegisterOne("CUSTOMGADGET", redraw, desktop, postingOk(CustomGadgetProc));
    RegisterOne("ICONBUTTON", redraw, face, skeleton(IconButtonProc));
    RegisterOne("SCROLLGROUP", redraw, desktop, postingOk(ScrollGroupProc));
    RegisterOne("DIAL", 0, face, skeleton(DialProc));
    RegisterCopy("PLIXLISTBOX", "ListBox", PlixListBoxProc);
    RegisterCopy("PLIXCOMBOBOX", "ComboBox", PlixComboBoxProc);
    RegisterOne("RADIOGROUP", 0, face, skeleton(RadioGroupProc));
    RegisterOne("DIVIDERTEXT", 0, window, skeleton(DividerTextProc));
    RegisterOne("CMDMENU", 0, desktop, skeleton(CmdMenuProc));
    L.classesRegistered = true;
    return L.lastError = kEuiOk;
}

int32_t UnregisterDialogClasses() {
    EuiLayerState& L = EuiLayer();
    if (!L.classesRegistered)
        return L.lastError = kEuiWrongState;
    for (const char* name : kClassOrder)
        plat::unregisterClass(name);
    if (gDialogIcon)
        plat::destroyIcon(gDialogIcon);
    gDialogIcon = 0;
    L.classesRegistered = false;
    return L.lastError = kEuiOk;
}

int32_t EuiInitialize() {
    EuiLayerState& L = EuiLayer();
    if (L.initialised)
        return L.lastError = kEuiWrongState;
    CreateModalLists();
    RegisterDialogClasses();
    if (!L.gadgets)
        L.gadgets = new DynArrayPtr();
    L.initialised = true;
    return L.lastError = kEuiOk;
}

int32_t EuiShutdown() {
    EuiLayerState& L = EuiLayer();
    if (!L.initialised)
        return L.lastError = kEuiWrongState;
    DestroyModalLists();
    UnregisterDialogClasses();
    if (L.gadgets) {
        while (L.gadgets->count() > 0) {
            auto* rec = static_cast<GadgetRecord*>(L.gadgets->get(0));
            L.gadgets->remove(int32_t(0));
            if (rec && rec->proc)
                rec->proc->vtbl->Release(rec->proc);
            delete rec;
        }
        delete L.gadgets;
        L.gadgets = nullptr;
    }
    L.initialised = false;
    L.currentDialog = 0;
    return L.lastError = kEuiOk;
}

// ---- the item factory ----

plat::WindowId EuiCreateLayerItem(plat::WindowId parent, int32_t id, int32_t kind, const plat::Rect& rect,
                                  std::string_view title, std::string_view gadgetName, size_t userDataSize) {
    EuiLayerState& L = EuiLayer();
    plat::WindowClass probe;
    if (!L.classesRegistered || !plat::classInfo("MODALDLG", probe))
        RegisterDialogClasses();
    plat::CreateSpec spec;
    spec.text = std::string(title);
    spec.rect = rect;
    spec.id = uint32_t(id & 0xFFFF);
    const bool topLevel = kind == kKindModalDialog || kind == kKindModelessDialog;
    spec.parent = parent;
    if (!plat::isWindow(spec.parent)) {
        MApp* app = GetFrameAide();
        spec.parent = app && plat::isWindow(app->GetFrameWindow()) ? app->GetFrameWindow() : L.defaultParent;
    }
    spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
    if (!spec.parent && !topLevel)
        return 0;
    switch (kind) {
    case kKindCheckBox:
        spec.cls = "Button";
        spec.style |= plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP;
        break;
    case kKindPushButton:
        spec.cls = "Button";
        spec.style |= (id == 1 ? plat::BS_DEFPUSHBUTTON : plat::BS_PUSHBUTTON) | plat::WS_TABSTOP;
        break;
    case kKindButton27:
        spec.cls = "Button";
        spec.style |= plat::BS_GROUPBOX;
        break;
    case kKindRadioButton:
        spec.cls = "Button";
        spec.style |= plat::BS_AUTORADIOBUTTON | plat::WS_TABSTOP;
        break;
    case kKindGroupBox:
        spec.cls = "Button";
        spec.style |= plat::BS_AUTO3STATE | plat::WS_TABSTOP;
        break;
    case kKindIconButton:
        spec.cls = "ICONBUTTON";
        spec.style |= plat::WS_TABSTOP;
        break;
    case kKindHorzScrollBar:
    case kKindVertScrollBar:
    case kKindScrollBar9:
        spec.cls = "ScrollBar";
        spec.style |= (kind == kKindVertScrollBar ? plat::SBS_VERT : plat::SBS_HORZ) | plat::WS_TABSTOP;
        break;
    case kKindDial:
        spec.cls = "DIAL";
        spec.style |= plat::WS_TABSTOP;
        break;
    case kKindListBox:
        spec.cls = "PLIXLISTBOX";
        spec.style |= plat::LBS_NOTIFY | plat::WS_BORDER | plat::WS_VSCROLL | plat::WS_TABSTOP;
        break;
    case kKindComboBox:
    case kKindPopupMenu:
    case kKindSortedCombo:
        spec.cls = "PLIXCOMBOBOX";
        spec.style |= (kind == kKindPopupMenu ? plat::CBS_DROPDOWNLIST : plat::CBS_DROPDOWN | plat::CBS_AUTOHSCROLL) |
                      plat::WS_TABSTOP | (kind == kKindSortedCombo ? plat::CBS_SORT : 0u);
        break;
    case kKindEdit:
    case kKindMultiLineEdit:
        spec.cls = "Edit";
        spec.style |= plat::WS_BORDER | plat::WS_TABSTOP |
                      (kind == kKindMultiLineEdit ? plat::ES_MULTILINE | plat::ES_AUTOVSCROLL : plat::ES_AUTOHSCROLL);
        spec.exStyle = plat::WS_EX_CLIENTEDGE;
        break;
    case kKindStatic:
        spec.cls = "Static";
        break;
    case kKindRadioGroup:
        spec.cls = "RADIOGROUP";
        spec.exStyle = plat::WS_EX_CONTROLPARENT;
        break;
    case kKindCustomGadget:
        spec.cls = "CUSTOMGADGET";
        spec.style |= plat::WS_TABSTOP;
        break;
    case kKindModalDialog:
    case kKindModelessDialog: {
        spec.cls = kind == kKindModalDialog ? "MODALDLG" : "MODELESSDLG";
        spec.style = plat::WS_POPUP | plat::WS_CAPTION |
                     (kind == kKindModalDialog ? plat::WS_DLGFRAME | plat::WS_SYSMENU
                                               : plat::WS_SYSMENU | plat::WS_MINIMIZEBOX | plat::WS_DLGFRAME);
        spec.exStyle = plat::WS_EX_CONTROLPARENT;
        // The rectangle is the client area; centred in the parent when placed
        // at 0,0. The modeless class draws its own frame around it; the
        // window manager frames the modal one outside its rectangle.
        plat::Rect r = rect;
        if (kind == kKindModelessDialog)
            plat::adjustRect(r, spec.style, false, spec.exStyle);
        if (rect.left == 0 && rect.top == 0 && spec.parent) {
            const plat::Rect pr = plat::windowRect(spec.parent);
            const int32_t w = r.right - r.left, h = r.bottom - r.top;
            r.left = pr.left + (pr.right - pr.left - w) / 2;
            r.top = pr.top + (pr.bottom - pr.top - h) / 2;
            r.right = r.left + w;
            r.bottom = r.top + h;
        }
        spec.rect = r;
        break;
    }
    case kKindSubGroup:
        spec.cls = "SUBGROUP";
        spec.exStyle = plat::WS_EX_CONTROLPARENT;
        spec.style |= plat::WS_TABSTOP;
        break;
    case kKindScrollGroup:
        spec.cls = "SCROLLGROUP";
        spec.exStyle = plat::WS_EX_CONTROLPARENT;
        spec.style |= plat::WS_BORDER | plat::WS_HSCROLL | plat::WS_VSCROLL | plat::WS_TABSTOP;
        break;
    case kKindCommandMenu:
        spec.cls = "MenuButton";
        spec.style |= plat::WS_TABSTOP;
        spec.rect.right += 15;
        spec.rect.bottom += 1;
        break;
    case kKindDividerText:
        spec.cls = "DIVIDERTEXT";
        break;
    default:
        L.lastError = kEuiWrongKind;
        return 0;
    }
    const plat::WindowId w = plat::create(spec);
    if (!w)
        return 0;
    switch (kind) {
    case kKindIconButton:
        SetIconButtonProps(w, {});
        break;
    case kKindHorzScrollBar:
    case kKindVertScrollBar:
    case kKindScrollBar9:
        plat::setWindowLong(w, plat::GWL_USERDATA, 1);  // the page step
        break;
    case kKindDial:
        SetDialProps(w, DialProps{0, 360, 0, 0});
        break;
    case kKindRadioGroup:
        plat::setProp(w, kPropRadioCurrent, 0);
        break;
    case kKindModelessDialog:
        InitRollUpMenu(w);
        RegisterAppDialog(w);
        break;
    case kKindScrollGroup: {
        const plat::Rect c = plat::clientRect(w);
        SetScrollGroupProps(w, ScrollGroupProps{1, 1, 0, 0, c.right, c.bottom, 0, 0, 0});
        plat::showScrollBar(w, plat::SB_HORZ, false);
        plat::showScrollBar(w, plat::SB_VERT, false);
        break;
    }
    case kKindCommandMenu:
        SubclassCommandMenu(w, title);
        break;
    default:
        break;
    }
    SetItemID(w, id);
    SetItemDialogFont(w);
    const bool withProc = kind == kKindModalDialog || kind == kKindModelessDialog || kind == kKindSubGroup ||
                          kind == kKindCustomGadget || kind == kKindRadioGroup || kind == kKindScrollGroup;
    if (withProc && !gadgetName.empty())
        BindGadgetProc(w, L.gadgets, gadgetName);
    if (userDataSize)
        AllocItemUserData(w, userDataSize);
    if (withProc)
        EUISendMessageImpl(w, kEuiCreated, 0, 0);
    L.lastError = kEuiOk;
    return w;
}

bool EuiSetItemValue(plat::WindowId w, int32_t selector, intptr_t value) {
    EuiLayerState& L = EuiLayer();
    if (!plat::isWindow(w)) {
        L.lastError = kEuiNotWindow;
        return false;
    }
    const int32_t kind = GetItemKind(w);
    L.lastError = kEuiOk;
    switch (kind) {
    case kKindCheckBox:
    case kKindRadioButton:
    case kKindGroupBox:
        if (selector == kSelPlain)
            plat::send(w, plat::Ev::Control, plat::BM_SETCHECK, value ? 1 : 0, 0);
        return true;
    case kKindHorzScrollBar:
    case kKindVertScrollBar:
        if (selector == kSelPlain)
            plat::send(w, plat::Ev::Control, plat::SBM_SETPOS, uintptr_t(value), 1);
        else if (selector == kSelPageStep)
            plat::setWindowLong(w, plat::GWL_USERDATA, value);
        return true;
    case kKindModalDialog:
    case kKindModelessDialog:
        if (selector == kSelResizable) {
            intptr_t flags = plat::prop(w, kPropDlgFlags);
            flags = value ? (flags | kDlgResizable) : (flags & ~kDlgResizable);
            plat::setProp(w, kPropDlgFlags, flags);
            uint32_t style = plat::style(w);
            style = value ? (style | plat::WS_THICKFRAME) : (style & ~uint32_t(plat::WS_THICKFRAME));
            plat::setWindowLong(w, plat::GWL_STYLE, intptr_t(style));
            plat::setPos(w, 0, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_FRAMECHANGED);
        } else if (selector == kSelRolledUp && kind == kKindModelessDialog) {
            if (value && !IsRolledUp(w)) {
                plat::Rect full;
                RollUpDialog(w, &full);
                SetRollRect(w, {full.left, full.top, full.right, full.bottom});
            } else if (!value && IsRolledUp(w)) {
                RollRect r;
                GetRollRect(w, r);
                RollDownDialog(w, {r.left, r.top, r.right, r.bottom});
            }
        }
        return true;
    case kKindScrollGroup:
        if (selector == kSelHorzBar || selector == kSelVertBar) {
            ScrollGroupProps p;
            GetScrollGroupProps(w, p);
            const int32_t bit = selector == kSelHorzBar ? kScrollHorzShown : kScrollVertShown;
            p.flags = value ? (p.flags | bit) : (p.flags & ~bit);
            SetScrollGroupProps(w, p);
            plat::showScrollBar(w, selector == kSelHorzBar ? plat::SB_HORZ : plat::SB_VERT, value != 0);
            return true;
        }
        break;
    default:
        break;
    }
    EUISendMessageImpl(w, kEuiSetValue, selector, value);
    return true;
}

namespace {
// The dialogs whose modal runs are going on, innermost last.
std::vector<plat::WindowId>& RunningModals() {
    static std::vector<plat::WindowId> running;
    return running;
}
}  // namespace

int32_t EuiRunModal(plat::WindowId dialog, IPexUnknown* proc) {
    EuiLayerState& L = EuiLayer();
    if (GetItemKind(dialog) != kKindModalDialog) {
        L.lastError = kEuiWrongKind;
        return 0;
    }
    const plat::WindowId focus = plat::focus();
    const plat::WindowId current = L.currentDialog;
    const plat::WindowId active = plat::activeWindow();
    plat::setFocus(dialog);
    L.currentDialog = dialog;
    if (proc)
        BindItemProc(dialog, proc);
    BeginModalDisable(dialog);
    RunningModals().push_back(dialog);
    EUISendMessageImpl(dialog, kEuiModalBegins, 0, 0);
    plat::show(dialog, plat::SW_SHOW);
    plat::setProp(dialog, kPropDlgFlags, plat::prop(dialog, kPropDlgFlags) | kDlgShown);
    plat::activate(dialog);
    plat::releaseCapture();
    int32_t result = 0;
    plat::Event e;
    for (;;) {
        if (!plat::getEvent(e)) {
            result = int32_t(e.wparam);
            break;
        }
        if (plat::isWindow(dialog) && plat::isDialogEvent(dialog, e))
            continue;
        plat::translate(e);
        plat::dispatch(e);
    }
    auto& running = RunningModals();
    if (auto it = std::find(running.begin(), running.end(), dialog); it != running.end())
        running.erase(it);
    if (plat::isWindow(active))
        plat::activate(active);
    plat::show(dialog, plat::SW_HIDE);
    plat::setProp(dialog, kPropDlgFlags, plat::prop(dialog, kPropDlgFlags) & ~kDlgShown);
    EUISendMessageImpl(dialog, kEuiModalEnded, 0, 0);
    EndModalDisable(dialog);
    if (proc)
        BindItemProc(dialog, nullptr);
    if (plat::isWindow(focus))
        plat::setFocus(focus);
    L.currentDialog = current;
    L.lastError = kEuiOk;
    return result;
}

bool EuiEndModalRun(plat::WindowId dialog, int32_t code) {
    const auto& running = RunningModals();
    if (std::find(running.begin(), running.end(), dialog) == running.end())
        return false;
    plat::postQuit(code);
    return true;
}

bool GetBoolPrefByName(std::string_view name) { return GetPrefBool(name); }

void InstallPexDialogLayer() {
    SetEuiItemServices(PexEuiItemServices());
    SetEuiSlotFiller(&FillPexEuiSlots);
}

}  // namespace iw
