// The running program (offscreen) for the benchmarks that measure it: the Qt
// application made, the resources of the source tree found, a scratch folder
// of the benchmark's own for the settings, and the application started and
// stopped as the program starts and stops it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/window.h"

namespace iw {
class DocMan;
class IwApp;
class IwAppAide;
}  // namespace iw

namespace benchprogram {

class BenchProgram {
public:
    // Makes the Qt application, points IW_RESOURCES at the source tree's
    // resources (IW_SOURCE_DIR) unless set, and makes the fresh folder
    // `<temp>/iw-bench-<name>-<pid>` whose "config" folder XDG_CONFIG_HOME
    // names. The application is not started yet.
    explicit BenchProgram(const std::string& name);
    // Stops the application if it runs and removes the scratch folder.
    ~BenchProgram();
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    // Resets the runtime and the windows and starts the application as the
    // program does: language module, framework, modules, control classes,
    // the aide with its frame hidden, the application object.
    // `beforeControlClasses`, when given, installs further controls before
    // the control classes are registered.
    void Start(void (*beforeControlClasses)() = nullptr);
    // Shows the frame window.
    void ShowFrame();
    // Opens a new untitled document; `doc` is it (null when none opened).
    iw::DocMan* NewDocument();
    // Releases the application and every window, deletes the aide, frees the
    // language module and resets the windows and the runtime. Nothing when
    // the application was not started or is stopped already; a benchmark
    // that must undo settings of its own once the program is gone calls it
    // from its destructor.
    void Stop();

    iw::IwAppAide* aide = nullptr;
    iw::IwApp* app = nullptr;
    iw::DocMan* doc = nullptr;
    plat::WindowId frame = 0;
    std::filesystem::path scratch;

private:
    bool started_ = false;
};

}  // namespace benchprogram
