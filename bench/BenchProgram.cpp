/*
 * Brings the offscreen application up and down around a benchmark. The constructor only prepares
 * the process; Start and NewDocument then fill the public pointers, and Stop tears everything down
 * and clears them. The environment variables are not restored on destruction, so a later instance
 * in the same process finds IW_RESOURCES already set and keeps it.
 */
#include "bench/BenchProgram.h"

#include <unistd.h>

#include <cstdlib>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MWindow.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"

namespace benchprogram {

namespace fs = std::filesystem;
using namespace iw;

BenchProgram::BenchProgram(const std::string& name) {
    // A function-local static, so the platform is initialised once per process however many
    // instances are made.
    static bool made = plat::init(0, nullptr);
    (void)made;
    const char* source = std::getenv("IW_SOURCE_DIR");
    if (!std::getenv("IW_RESOURCES") && source)
        setenv("IW_RESOURCES", (fs::path(source) / "resources").c_str(), 1);
    // The process id keeps runs side by side apart, but two instances with one name in one process
    // share the folder, and the second wipes it.
    scratch = fs::temp_directory_path() / ("iw-bench-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch / "config");
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
}

BenchProgram::~BenchProgram() {
    Stop();
    std::error_code ec;
    // The error_code overload reports a failed removal instead of throwing, which inside a
    // destructor would end the program.
    fs::remove_all(scratch, ec);
}

void BenchProgram::Start(void (*beforeControlClasses)()) {
    Runtime::Get().Reset();
    plat::testing::resetWindows();
    started_ = true;
    LoadLanguageLibraries();
    InstallFrameworkStartUp();
    StartUpModules();
    if (beforeControlClasses)
        beforeControlClasses();
    RegisterStartUpControlClasses();
    aide = NewAppAide(plat::SW_HIDE);
    frame = aide->GetFrameWindow();
    IwApp::InternAppKeys();
    app = GetIwApp();
    aide->InitDataTypesAndFolders();
    app->StartUp();
}

void BenchProgram::ShowFrame() { plat::show(frame, plat::SW_SHOW); }

DocMan* BenchProgram::NewDocument() {
    aide->NewDocument();
    doc = GetCurrentDocMan();
    return doc;
}

void BenchProgram::Stop() {
    if (!started_)
        return;
    // Cleared before the teardown, so that a second Stop, such as the destructor's after an
    // explicit one, returns at once.
    started_ = false;
    ReleaseIwApp();
    MList* windows = GetWindowList();
    // The count is read again on each pass and the last window taken; the loop ends because Delete
    // takes windows off the list.
    while (windows && windows->Count() > 0)
        static_cast<MWindow*>(windows->At(windows->Count() - 1))->Delete();
    // The frame may already have gone with the windows above, hence the test.
    if (plat::isWindow(frame))
        plat::destroy(frame);
    if (aide)
        aide->Delete();
    UnregisterStartUpControlClasses();
    FreeLanguageLibraries();
    plat::testing::resetWindows();
    Runtime::Get().Reset();
    aide = nullptr;
    app = nullptr;
    doc = nullptr;
    frame = 0;
}

}  // namespace benchprogram
