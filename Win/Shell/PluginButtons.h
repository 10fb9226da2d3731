#pragma once
// The plug-in toolbar buttons: the two toolbars built from the component
// registry (operations: components offering IPexIwButtonItem; tools:
// IPexIwToolItem), their buttons copied from the prototypes of the hidden
// template 23460, kept in step with the registry whenever it changes, the
// map from a component class to its buttons (so a class is enabled or
// disabled at once) and running a pressed button.

#include <cstdint>
#include <string>

#include "platform/gfx.h"
#include <vector>

#include "Core/Mutant/PexRegistry.h"
#include "platform/base.h"

namespace iw {

class CComponent;
class CToolBar;

inline constexpr uint32_t kPluginButtonTemplate = 23460;
inline constexpr uint32_t kToolPrototypeItem = 1, kOperationPrototypeItem = 2;
inline constexpr char kCloneCallbackProperty[] = "_X_TOOLBAR_CLONE_CALLBACK_PROPERTY_X_";
// Plug-in buttons carry ids from this one up.
inline constexpr int32_t kFirstPluginButtonId = 10500;
// A component's icon lands at this offset in its button's image.
inline constexpr int32_t kPluginIconX = 4, kPluginIconY = 5;
inline constexpr size_t kMaxPluginButtonText = 255;

// A toolbar of every marked component offering the interface (0 for
// another interface or when no window could be made).
plat::WindowId CreatePluginToolbar(const std::string& title, uint32_t commandId, const PexGuid& itemIid);
// The registry's change callback: the class map made afresh from every
// toolbar's plug-in buttons, unmarked components' buttons removed, newly
// marked ones added, then the toolbar states.
void RefreshPluginButtons();
int32_t SyncPluginButtons(CToolBar* toolbar, plat::WindowId window);
// A button for the component copied from the prototype under the parent;
// 0 for no component or an unmarked one.
plat::WindowId ClonePluginButton(CComponent* component, plat::WindowId parent, plat::WindowId prototype);
void SetupPluginButton(CComponent* component, plat::WindowId button);
void EnablePluginButtons(const PexGuid& classId, bool enable);
// The buttons listed for a class (empty when it has no entry).
std::vector<plat::WindowId> PluginButtonsOfClass(const PexGuid& classId);
// Runs the component of the button: an operation's click with 1 when Ctrl
// is held (asynchronous key state), else 0, noted as the last plug-in item;
// a tool becomes the plug-in callback's active tool. Nothing when the
// button's id names no component.
void RunPluginButton(plat::WindowId button);
// A double click on a plug-in tool's button (the toolbar's double-click
// notification): the options of the tool, which the click before made the
// chosen tool. False for another button or without a live tool.
bool ShowPluginToolOptions(int32_t commandId);
void RunPluginButtonWith(plat::WindowId button, bool ctrlDown);
// The button image of a component's icon: transparent, the icon at (4, 5).
plat::Bitmap PluginButtonImage(const plat::Bitmap& icon, int32_t width, int32_t height);

}  // namespace iw
