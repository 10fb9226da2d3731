#pragma once
// The launch component of this desktop: launch and edit hands a placed
// image to one of the desktop's programs for its type (plat's desktop
// editors) or to a program the user picks, started on the linked file or on
// a temporary copy of the embedded bytes, and waits in dialog 30700 until
// the file changes (the editor saved it) or the user says the edit is done.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Mutant/ComponentTransfer.h"
#include "platform/base.h"
#include "tools/LaunchAndEdit.h"
#include "tools/LaunchComponent.h"

namespace iw {

// The editor choice (a list of the desktop's programs for the type, and
// Other Program... for any program).
inline constexpr int32_t kEditorChoiceDialog = 30702;
inline constexpr uint32_t kEditorChoiceList = 101, kEditorChoiceOther = 103, kEditorChoiceText = 104,
                          kEditorChoiceNone = 105;

// The editor record's kinds (its first byte); the rest is the desktop file
// id or the program's path, UTF-8, ended by a zero byte.
inline constexpr uint8_t kEditorRecordDesktopEntry = 'D', kEditorRecordProgram = 'P';

// The component knows the formats of the host's clipboard format table
// (Core/Mutant/ClipFormatTable.h) by name; each offers the desktop's
// programs of its MIME type.
// A new component (the factory the host is given).
std::unique_ptr<LaunchComponent> MakeDesktopEditorComponent();
// Registers the component at start-up.
void InstallDesktopEditorComponent();
// The editor choice while it runs (0 otherwise), for the tests that drive it.
plat::WindowId ShownEditorChoice();

// The desktop's programs for a component format ("kPexCfFormat_PNG") as
// enumerated components: kind 1 the program the desktop opens the type
// with, kind 2 its other programs for the type, kind 4 the programs of
// other image types. Started with a file (the argument a const
// std::filesystem::path*), a program opens it; stopping it leaves it
// running. A format the component does not know offers none.
ComponentRef<ComponentEnumerator> NewDesktopProgramEnumerator(const std::string& formatName);
// The program a desktop program component stands for: its name and its
// desktop file (a chosen program's path). False for other components.
bool GetDesktopProgram(EnumeratedComponent* component, std::string* name, std::string* path);

}  // namespace iw
