// The entry of inkwright: one running instance per user; a later start hands
// its command line to the running one and ends. The first instance loads its
// resources, starts the framework modules, creates the aide with its hidden
// frame, opens the splash and runs the aide. SIGINT closes the frame like its
// close box; SIGTERM and SIGHUP are the end of the session itself: the
// changed documents are written as recovery copies and the program ends
// (SessionEnd.h), within two seconds whatever it is doing.
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Win/Panels/ColorPit.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Memory.h"
#include "Core/Object/StartUp.h"
#include "Win/Shell/OleServer.h"
#include "Win/Shell/MissingFontsDialog.h"
#include "Win/Shell/CommandLine.h"
#include "Win/Shell/EditionCodePage.h"
#include "Win/Shell/EnvelopeCombo.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/BusyThread.h"
#include "Win/Framework/DllHobb.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MWindow.h"
#include "Win/Shell/PrintRecordPPD.h"
#include "Win/Shell/SessionEnd.h"
#include "Win/Shell/SplashWindows.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/font.h"
#include "platform/session.h"
#include "platform/signals.h"
#include "platform/sys.h"
#include "platform/window.h"

namespace {

// The end of the session ends the program within this time, recovery copies
// written or not.
constexpr unsigned kSessionEndGraceSeconds = 2;

// The windows still open when the run ends are deleted with it.
void DeleteOpenWindows() {
    iw::MList* list = iw::GetWindowList();
    while (list && list->Count() > 0) {
        auto* window = static_cast<iw::MWindow*>(list->At(list->Count() - 1));
        if (!window) {
            list->RemoveAt(list->Count() - 1);
            continue;
        }
        window->Delete();
    }
}

// The fonts that come with the program (the text editor window's marker
// font "Inkwright X Symbols"), in <program folder>/Fonts: registered for
// this run, so that the installed families list them.
void RegisterProgramFonts() {
    std::error_code error;
    const std::filesystem::path folder = plat::folder(plat::Folder::Program) / "Fonts";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file(error) && (ext == ".ttf" || ext == ".otf"))
            plat::addApplicationFont(entry.path().string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    iw::SetAllocatorThresholds();
    std::vector<std::string> words(argv + 1, argv + argc);
    plat::SingleInstance instance("INKWRIGHT10_APPLICATION");
    if (iw::HandedOverToRunningInstance(instance, words))
        return 0;
    if (!plat::init(argc, argv))
        return 0;
    iw::IwAppAide* aide = nullptr;
    plat::WindowId frame = 0;
    bool controlsRegistered = false;
    try {
        RegisterProgramFonts();
        iw::RegisterDllHobbClass();
        iw::LoadLanguageLibraries();
        // Script 5 of the language module is the right-to-left edition: its
        // switches and code page before anything lists fonts or reads text.
        iw::ApplyRightToLeftEdition(iw::IsRightToLeft());
        // The busy indicator takes its frames from the script library.
        iw::StartBusyThread();
        iw::InstallFrameworkStartUp();
        // Modes 1 and 4 of the display conversion, and the colour set-up
        // that runs as the preferences are read.
        iw::InstallDisplayColorManagement();
        // Print queues' descriptions are read by the PPD parser, from the
        // first one on: the drawing-port start-up's default font already
        // asks the document printer for its description.
        iw::InstallPrinterDescriptionReader();
        // A document's print job takes its printer queue's description.
        iw::InstallJobPrinterDescriptions();
        iw::StartUpModules();
        // The program's own controls, placed by class name in dialog and
        // panel templates, exist before any dialog is made.
        iw::InstallColorControls();
        // The link check's report of missing fonts asks the user.
        iw::InstallMissingFontsDialog();
        // The envelope toolbar's preset list is one of the module's classes.
        iw::InstallEnvelopeComboClass();
        iw::RegisterStartUpControlClasses();
        controlsRegistered = true;
        int32_t embedding = 0, print = 0;
        std::optional<std::string> path = iw::ParseCommandLine(words, &embedding, &print);
        aide = iw::NewAppAide(plat::SW_HIDE);
        frame = aide->GetFrameWindow();
        iw::IwApp::InternAppKeys();
        iw::GetIwApp();
        plat::serveHandOver(instance, iw::kFrameWindowClass);
        plat::postOnSignals({SIGINT}, frame, plat::Ev::Close, 0);
        plat::onSessionEndSignals({SIGTERM, SIGHUP}, &iw::EndSessionNow, kSessionEndGraceSeconds);
        plat::followSessionManager(frame);
        // A server registration that fails (always, on this desktop) is an
        // ordinary start: the frame shows as for mode 0.
        aide->SetEmbeddingMode(iw::EmbeddingModeAfterRegistration(embedding));
        iw::ShowSplash(1);
        aide->SetStartupFiles(path, print);
        aide->Run(plat::SW_SHOW);
    } catch (const iw::ExceptionRec&) {
        // Shown where it happened (the start-up message box, the run's
        // error alert); a cancelled language choice ends silently.
    } catch (const std::exception& e) {
        std::fprintf(stderr, "inkwright: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "inkwright: an unknown error ended the program\n");
    }
    plat::stopPostingSignals();
    plat::followSessionManager(0);
    iw::ReleaseIwApp();
    DeleteOpenWindows();
    if (frame && plat::isWindow(frame))
        plat::destroy(frame);
    if (aide)
        aide->Delete();
    if (controlsRegistered)
        iw::UnregisterStartUpControlClasses();
    iw::FreeLanguageLibraries();
    plat::shutdown();
    return 0;
}
