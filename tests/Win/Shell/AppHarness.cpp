/*
 * Builds a complete application inside a test process and takes it down again. StartApplication
 * returns pointers that the test later hands to CloseApplication, which closes the documents
 * first, while the application object can still list them, and resets the runtime near the end.
 * The scratch settings functions work through an environment variable, so one folder at a time is
 * in force for the whole process.
 */
#include "tests/Win/Shell/AppHarness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Shell/DocCommands.h"
#include "Win/Shell/EnvelopeCombo.h"
#include "Win/View/IWWindow.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MWindow.h"
#include "Win/Framework/Alerts.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace apptest {

using namespace iw;

StartedApp StartApplication() {
    StartedApp s;
    EXPECT_NO_THROW(LoadLanguageLibraries());
    InstallFrameworkStartUp();
    StartUpModules();
    // The envelope toolbar's preset list, as the program registers it with
    // the module's controls.
    InstallEnvelopeComboClass();
    RegisterEnvelopeComboClass();
    s.aide = NewAppAide(plat::SW_HIDE);
    s.frame = s.aide->GetFrameWindow();
    IwApp::InternAppKeys();
    s.app = GetIwApp();
    s.aide->InitDataTypesAndFolders();
    s.app->StartUp();
    SetCloseDocumentHook(&CloseDocumentWindows);
    return s;
}

void CloseAllDocuments(IwApp* app) {
    // A null app, or a value that is no MList, leaves docs null and the loop is skipped.
    auto* docs = dynamic_cast<MList*>(app ? app->GetValue(AppKey("DocList")) : nullptr);
    while (docs && docs->Count() > 0) {
        // The last entry is taken afresh on each round, so the loop relies on CloseDocumentWindows
        // taking its document off the list.
        auto* board = dynamic_cast<BlackBoard*>(docs->At(docs->Count() - 1));
        auto* doc = board ? dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan"))) : nullptr;
        if (doc)
            CloseDocumentWindows(doc, false);
        else
            docs->RemoveAt(docs->Count() - 1);
    }
}

void CloseApplication(const StartedApp& started) {
    CloseAllDocuments(started.app);
    SetCloseDocumentHook(nullptr);
    ReleaseIwApp();
    MList* list = GetWindowList();
    while (list && list->Count() > 0)
        static_cast<MWindow*>(list->At(list->Count() - 1))->Delete();
    // The frame may already have gone with the window list above, so it is destroyed only if it
    // still exists.
    if (plat::isWindow(started.frame))
        plat::destroy(started.frame);
    if (started.aide)
        started.aide->Delete();
    plat::testing::resetWindows();
    UnregisterEnvelopeComboClass();
    Runtime::Get().Reset();
    FreeLanguageLibraries();
}

std::filesystem::path MakeScratchSettings(const std::string& name) {
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time apart; anything left under the
    // same name is removed before use.
    const fs::path dir = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "config");
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    return dir;
}

void RemoveScratchSettings(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    ::unsetenv("XDG_CONFIG_HOME");
    // A test, or the program under test, may leave a folder inside the
    // scratch folder current (or one already removed): leave it before the
    // scratch folder goes, so that the tests after this one still have a
    // current folder.
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    // Paths are compared part by part, not as text: with dir /tmp/a-12 the folder /tmp/a-12/config
    // counts as inside, while /tmp/a-123 differs in its last part and stays current.
    if (ec || std::mismatch(dir.begin(), dir.end(), cwd.begin(), cwd.end()).first == dir.end())
        fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(dir);
}

StartedApp StartFreshApplication() {
    Runtime::Get().Reset();
    plat::testing::resetWindows();
    return StartApplication();
}

void ConfirmAlertsUntil(std::shared_ptr<int> seen, std::shared_ptr<bool> stop) {
    plat::testing::repeatUntil([seen = std::move(seen), stop = std::move(stop)] {
        // The flag is looked at before any alert, so an alert still open when *stop is set is
        // neither counted nor confirmed.
        if (*stop)
            return true;
        if (plat::WindowId alert = GetOpenAlert()) {
            ++*seen;
            plat::post(alert, plat::Ev::Command, plat::IDOK, plat::IDOK, intptr_t(plat::dlgItem(alert, plat::IDOK)));
        }
        return false;
    });
}

}  // namespace apptest
