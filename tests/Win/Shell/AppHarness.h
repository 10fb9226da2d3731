// The whole application on Qt's offscreen platform for the tests that drive
// real document windows: started as the program starts it (language module,
// framework, aide with a hidden frame, application object, document
// commands), and closed without questions.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/base.h"

namespace iw {
class IwApp;
class IwAppAide;
}  // namespace iw

namespace apptest {

struct StartedApp {
    iw::IwAppAide* aide = nullptr;
    iw::IwApp* app = nullptr;
    plat::WindowId frame = 0;
};

// Loads the English language module and starts the application; the frame is
// made but not shown. The caller has reset the runtime and the windows.
StartedApp StartApplication();

// Closes every open document's windows without asking to save.
void CloseAllDocuments(iw::IwApp* app);

// Closes every open document's windows without asking to save, releases the
// application object and every window, deletes the aide and frees the
// language module; the runtime and the windows are reset.
void CloseApplication(const StartedApp& started);

// A test's own settings: a fresh folder `<temp>/<name>-<pid>` whose empty
// "config" folder XDG_CONFIG_HOME names, so that nothing the test stores
// reaches the user's settings or another test's.
std::filesystem::path MakeScratchSettings(const std::string& name);

// Unsets XDG_CONFIG_HOME and removes the folder MakeScratchSettings made.
void RemoveScratchSettings(const std::filesystem::path& dir);

// Resets the runtime and the windows, then starts the application.
StartedApp StartFreshApplication();

// Confirms (OK) each alert that opens and counts it in *seen, until *stop
// is set: a failure then shows as a failed expectation rather than a wait.
void ConfirmAlertsUntil(std::shared_ptr<int> seen, std::shared_ptr<bool> stop);

}  // namespace apptest
