/*
 * Builds the plug-in toolbar buttons by copying a prototype control out of a hidden template
 * dialog, then giving the copy its component's id, name and icon. Creation and synchronisation
 * both go through ClonePluginButton, which calls SetupPluginButton to record the window under its
 * component's class in a shared runtime state. A refresh empties that record first and lets the
 * walk over the toolbars fill it again, so enabling by class works on the current windows. A
 * pressed button finds its way back to its component through the control id alone.
 */
#include "Win/Shell/PluginButtons.h"

#include <cstring>

#include <algorithm>
#include <utility>

#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/MApp.h"
#include "Win/Shell/ToolbarStates.h"
#include "Win/Shell/Toolbars.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace pluginbuttons_detail {

// A vector of pairs is searched linearly by class id. The window ids are plain numbers and not
// owned, so an entry can outlast its window until the next refresh clears the map.
struct PluginState : RuntimeState {
    // Class id -> its buttons, in the order the classes were first met.
    std::vector<std::pair<PexGuid, std::vector<plat::WindowId>>> classes;
};

PluginState& PluginSt() {
    return Runtime::Get().State<PluginState>();
}

plat::WindowId PluginFrame() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

// The hidden template dialog with the prototypes; 0 without the template.
plat::WindowId MakeTemplateDialog() {
    // The module's template is const, so the visible style is taken off a copy. Whoever calls this
    // must destroy the dialog once the prototypes have been read.
    const plat::Module* module = GetLanguageModule();
    const plat::DlgTemplate* t = module ? module->dialog(plat::ResId(kPluginButtonTemplate)) : nullptr;
    if (!t)
        return 0;
    plat::DlgTemplate hidden = *t;
    hidden.style &= ~plat::WS_VISIBLE;
    return plat::createDialog(hidden, 0, [](plat::Event&) -> intptr_t { return 0; }, 0);
}

// The clone receives the same property as its source, so a clone of a clone still carries the
// callback.
void CopyCloneCallback(plat::WindowId source, plat::WindowId clone) {
    plat::setProp(clone, kCloneCallbackProperty, plat::prop(source, kCloneCallbackProperty));
}

using CloneCallback = void (*)(plat::WindowId, plat::WindowId);

void SetCloneCallback(plat::WindowId button) {
    // Going through a typed variable makes the compiler check the signature before the pointer
    // becomes an integer; code reading the property has to cast back to exactly this function
    // type.
    CloneCallback fn = &CopyCloneCallback;
    plat::setProp(button, kCloneCallbackProperty, reinterpret_cast<intptr_t>(fn));
}

void PluginSetIcon(CComponent* component, plat::WindowId button, int32_t w, int32_t h) {
    if (!component)
        return;
    // A plug-in's item is asked for its icon when its first button is made.
    if (component->icon.empty())
        component->icon = FetchComponentIcon(*component);
    if (component->icon.empty())
        return;
    const plat::Bitmap image = PluginButtonImage(component->icon, w, h);
    if (const plat::IconId icon = image.empty() ? 0 : plat::createIcon(image))
        plat::send(button, plat::Ev::Control, plat::BM_SETIMAGE, plat::IMAGE_ICON, intptr_t(icon));
}

// Both halves of a pair must agree: an operation item on the tools toolbar gives false, as does
// any command other than these two.
bool OfferedBy(const CComponent& c, uint32_t toolbarCommand) {
    return (toolbarCommand == kPluginOperationsToolbarCommand && c.itemIid == kIID_IPexIwButtonItem) ||
           (toolbarCommand == kPluginToolsToolbarCommand && c.itemIid == kIID_IPexIwToolItem);
}

}  // namespace pluginbuttons_detail

using namespace pluginbuttons_detail;

plat::Bitmap PluginButtonImage(const plat::Bitmap& icon, int32_t width, int32_t height) {
    if (icon.empty() || width <= 0 || height <= 0)
        return {};
    plat::Bitmap out = plat::Bitmap::create(width, height, 32);
    // A new 32-bit bitmap is opaque black; the button's image is clear
    // around the icon.
    for (int32_t y = 0; y < height; ++y)
        std::memset(out.row(y), 0, size_t(width) * 4);
    // Whole pixels with their alpha: a pixel value carries no alpha, and an
    // icon's clear parts must stay clear on the button.
    const plat::Bitmap source = icon.bpp() == 32 ? icon : icon.convert(32);
    // Pixels falling outside the button are dropped, not scaled. A 16 by 16 icon on a 24 by 24
    // button covers (4, 5) to (19, 20); a 24 by 24 icon there keeps just its first 20 columns and
    // 19 rows.
    for (int32_t y = 0; y < source.height(); ++y)
        for (int32_t x = 0; x < source.width(); ++x) {
            const int32_t tx = x + kPluginIconX, ty = y + kPluginIconY;
            if (tx < width && ty < height)
                std::memcpy(out.row(ty) + size_t(tx) * 4, source.row(y) + size_t(x) * 4, 4);
        }
    return out;
}

void SetupPluginButton(CComponent* component, plat::WindowId button) {
    if (!component || !button)
        return;
    // The id written here is what RunPluginButtonWith later looks up, and the text is what
    // SyncPluginButtons looks up, so both must be set before the button is used.
    plat::setWindowLong(button, plat::GWL_ID, component->commandId);
    plat::setText(button, component->name);
    auto& classes = PluginSt().classes;
    auto it = std::find_if(classes.begin(), classes.end(),
                           [&](const auto& entry) { return entry.first == component->classId; });
    if (it == classes.end()) {
        classes.push_back({component->classId, {button}});
        return;
    }
    // Setting up the same button twice must not list it twice; SyncPluginButtons runs this again
    // on buttons that already exist.
    if (std::find(it->second.begin(), it->second.end(), button) == it->second.end())
        it->second.push_back(button);
}

plat::WindowId ClonePluginButton(CComponent* component, plat::WindowId parent, plat::WindowId prototype) {
    if (!component || !component->inToolbar || !prototype || !plat::isWindow(prototype))
        return 0;
    const plat::Rect r = plat::windowRect(prototype);
    // Class, style and size come from the live prototype, so it must still exist here. The child
    // style is added because the copy lives inside the toolbar, and the rectangle starts at 0, 0
    // for the caller to place.
    plat::CreateSpec s;
    s.cls = plat::className(prototype);
    s.style = plat::style(prototype) | plat::WS_CHILD;
    s.exStyle = uint32_t(plat::windowLong(prototype, plat::GWL_EXSTYLE));
    s.parent = parent;
    s.id = uint32_t(component->commandId);
    s.rect = {0, 0, r.width(), r.height()};
    const plat::WindowId button = plat::create(s);
    if (!button)
        return 0;
    SetupPluginButton(component, button);
    SetCloneCallback(button);
    PluginSetIcon(component, button, r.width(), r.height());
    return button;
}

plat::WindowId CreatePluginToolbar(const std::string& title, uint32_t commandId, const PexGuid& itemIid) {
    (void)commandId;
    const uint32_t item = itemIid == kIID_IPexIwButtonItem ? kOperationPrototypeItem
                          : itemIid == kIID_IPexIwToolItem ? kToolPrototypeItem
                                                           : 0;
    if (item == 0)
        return 0;
    CComponentRegistry& registry = GetComponentRegistry();
    // The registry holds the enumeration position itself, since Next takes no argument. Nothing
    // that runs while the toolbar is being built may restart it.
    registry.RestartEnumeration(&itemIid);
    const plat::WindowId dialog = MakeTemplateDialog();
    const plat::WindowId prototype = dialog ? plat::child(dialog, item) : 0;
    const int32_t step = prototype ? plat::windowRect(prototype).width() : 0;
    int32_t counter = 0;
    const plat::WindowId toolbar = CToolBar::CreateDynamicToolBar(
        PluginFrame(), title,
        [&](void*, plat::WindowId bar, plat::WindowId* control) -> int32_t {
            CComponent* c = registry.Next();
            if (!c)
                return 0;
            *control = 0;
            if (c->inToolbar)
                if (const plat::WindowId button = ClonePluginButton(c, bar, prototype)) {
                    const plat::Rect r = plat::windowRect(button);
                    plat::move(button, {step * counter, 0, step * counter + r.width(), r.height()}, false);
                    *control = button;
                }
            ++counter;
            return 1;
        },
        nullptr);
    // The dialog goes only after the toolbar is made, because the callback above reads the
    // prototype for every button it clones.
    if (dialog)
        plat::destroy(dialog);
    return toolbar;
}

int32_t SyncPluginButtons(CToolBar* toolbar, plat::WindowId window) {
    if (!toolbar || !window)
        return 1;
    CComponentRegistry& registry = GetComponentRegistry();
    // The children are held in a local list, because the loop removes and destroys controls of the
    // toolbar as it goes.
    const std::vector<plat::WindowId> children = toolbar->Children();
    for (plat::WindowId control : children) {
        // Only the low 16 bits of the id count, and controls below the plug-in range are left
        // alone: 10499 is skipped, 10500 is handled.
        if ((plat::windowLong(control, plat::GWL_ID) & 0xFFFF) < kFirstPluginButtonId)
            continue;
        CComponent* c = registry.FindByName(plat::text(control).substr(0, kMaxPluginButtonText));
        if (!c)
            continue;
        if (!c->inToolbar) {
            // The toolbar lets go of the control and lays itself out before the window is
            // destroyed, so it does not hold a dead window.
            toolbar->RemoveWindow(control, 0);
            toolbar->Update();
            plat::destroy(control);
            continue;
        }
        SetupPluginButton(c, control);
        SetCloneCallback(control);
        const plat::Rect cr = plat::clientRect(control);
        PluginSetIcon(c, control, cr.width(), cr.height());
    }
    // From here on buttons are added, which concerns the two plug-in toolbars alone; on other
    // toolbars the existing plug-in buttons have been brought up to date and the work ends.
    // Returning 1 matches the other exits.
    const uint32_t command = ToolbarCommandOf(window);
    if (command != kPluginOperationsToolbarCommand && command != kPluginToolsToolbarCommand)
        return 1;
    const plat::WindowId dialog = MakeTemplateDialog();
    const uint32_t item = command == kPluginOperationsToolbarCommand ? kOperationPrototypeItem : kToolPrototypeItem;
    const plat::WindowId prototype = dialog ? plat::child(dialog, item) : 0;
    registry.RestartEnumeration(nullptr);
    for (CComponent* c = registry.Next(); c; c = registry.Next()) {
        // HasCtrl keeps a component from getting a second button, so running the synchronisation
        // again adds nothing new.
        if (!c->inToolbar || !OfferedBy(*c, command) || toolbar->HasCtrl(uint32_t(c->commandId)))
            continue;
        if (const plat::WindowId button = ClonePluginButton(c, window, prototype)) {
            toolbar->InsertWindow(button, nullptr);
            toolbar->Update();
        }
    }
    if (dialog)
        plat::destroy(dialog);
    return 1;
}

void RefreshPluginButtons() {
    // Clearing must come first: the walk adds the buttons it finds again, while those of destroyed
    // windows or vanished components drop out.
    PluginSt().classes.clear();
    CToolBar::Enumerate([](CToolBar* bar, plat::WindowId w, void*) { return SyncPluginButtons(bar, w); }, nullptr);
    UpdateToolbarStates();
}

void EnablePluginButtons(const PexGuid& classId, bool enable) {
    for (const auto& [cls, buttons] : PluginSt().classes)
        if (cls == classId)
            for (plat::WindowId b : buttons)
                if (plat::isWindow(b))
                    plat::enable(b, enable);
}

std::vector<plat::WindowId> PluginButtonsOfClass(const PexGuid& classId) {
    for (const auto& [cls, buttons] : PluginSt().classes)
        if (cls == classId)
            return buttons;
    return {};
}

void RunPluginButtonWith(plat::WindowId button, bool ctrlDown) {
    if (!button)
        return;
    CComponent* c = GetComponentRegistry().FindByKey(int32_t(plat::windowLong(button, plat::GWL_ID)));
    if (!c)
        return;
    // An operation is noted as the last item even when it has no click handler. A tool is not
    // clicked at all: it becomes the active tool, and the tool buttons are then updated to show
    // it.
    if (c->itemIid == kIID_IPexIwButtonItem) {
        if (c->click)
            c->click(ctrlDown ? 1 : 0);
        NoteLastPluginItem(c);
    } else if (c->itemIid == kIID_IPexIwToolItem) {
        IWISetActiveTool(c->entry);
        UpdateToolButtons(false);
    }
}

void RunPluginButton(plat::WindowId button) {
    // The down flag is the top bit of the key state, which makes the value negative while the key
    // is held.
    RunPluginButtonWith(button, plat::keyState(plat::VK_CONTROL, true) < 0);
}

}  // namespace iw
