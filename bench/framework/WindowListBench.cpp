// Speed of the window list's modal disabling (200 floating panels, five
// dialogs one inside the other) and of the window combo box rebuilt over
// 100 document windows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MWindow.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Framework/WindowCombo.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace {

// Sets up a bare application with a hidden frame, without the panels and documents of the full
// program, and times two pieces of window bookkeeping on it. Each benchmark makes its own windows
// between the start and the end of the frame, and the end resets the window tables and the runtime
// for the next one.
struct Frame {
    iw::MApp* app = nullptr;
    plat::WindowId frame = 0;
};

Frame StartFrame() {
    static bool started = plat::init(0, nullptr);
    (void)started;
    iw::Runtime::Get().Reset();
    plat::testing::resetWindows();
    iw::InstallFrameworkStartUp();
    iw::StartUpModules();
    Frame f;
    f.app = new iw::MApp();
    f.app->CreateFrameWindow(iw::MApp::kClassId, plat::SW_HIDE);
    f.frame = f.app->GetFrameWindow();
    return f;
}

// Takes the dialogs off the list while the frame still exists, then destroys the frame and deletes
// the application. The fields are not cleared, so the structure must not be used afterwards.
void EndFrame(Frame& f) {
    for (plat::WindowId w : iw::ListedAppWindows())
        iw::UnregisterAppDialog(w);
    if (plat::isWindow(f.frame))
        plat::destroy(f.frame);
    f.app->Delete();
    plat::testing::resetWindows();
    iw::Runtime::Get().Reset();
}

void BM_ModalDisableTwoHundredPanelsFiveDeep(benchmark::State& state) {
    Frame f = StartFrame();
    plat::WindowClass cls;
    cls.name = "BenchPanel";
    // The default procedure does no work of its own, which keeps the panels' handling out of the
    // result.
    cls.proc = plat::defaultProc;
    plat::registerClass(cls);
    for (int i = 0; i < 200; ++i) {
        plat::CreateSpec spec;
        spec.cls = "BenchPanel";
        spec.style = plat::WS_POPUP;
        spec.parent = f.frame;
        spec.rect = {i, i, i + 50, i + 50};
        iw::RegisterAppDialog(plat::create(spec));
    }
    std::vector<plat::WindowId> dialogs;
    for (int i = 0; i < 5; ++i) {
        // The dialogs have no parent and are not registered, unlike the panels; they serve only as
        // the window passed to the disabling.
        plat::CreateSpec spec;
        spec.cls = "BenchPanel";
        spec.style = plat::WS_POPUP;
        spec.rect = {0, 0, 10, 10};
        dialogs.push_back(plat::create(spec));
    }
    for (auto _ : state) {
        for (plat::WindowId d : dialogs)
            iw::ModalDisableWindows(d, true);
        // Undone in the reverse order, the innermost dialog first, so each run ends as it began.
        // The index is tested before it is lowered: it runs from 4 to 0 and the unsigned value
        // does not wrap inside the loop.
        for (size_t i = dialogs.size(); i-- > 0;)
            iw::ModalDisableWindows(dialogs[i], false);
    }
    EndFrame(f);
}
BENCHMARK(BM_ModalDisableTwoHundredPanelsFiveDeep)->Unit(benchmark::kMicrosecond);

// A window with a fixed title, which lets the combo box list documents that need not exist.
class TitledWindow : public iw::MWindow {
public:
    explicit TitledWindow(std::string title) : title_(std::move(title)) {}
    std::string GetTitle() override { return title_; }

private:
    std::string title_;
};

void BM_WindowComboRebuiltOverHundredWindows(benchmark::State& state) {
    iw::LoadLanguageLibraries();
    Frame f = StartFrame();
    iw::OPtr<iw::BlackBoard> board = iw::NewBlackBoard();
    iw::SetAppBoard(board.get());
    iw::OPtr<iw::MList> windows = iw::NewMList();
    // The list goes on the application's board under its name before the combo box is created.
    board->Declare(iw::MNameIntern("DocumentWindowList"), windows.get());
    std::vector<iw::OPtr<TitledWindow>> keep;
    for (int i = 0; i < 100; ++i) {
        keep.emplace_back(new TitledWindow("Drawing " + std::to_string(i) + ".iw10*"));
        windows->Append(keep.back().get());
    }
    iw::RegisterWindowComboClass();
    plat::CreateSpec spec;
    spec.cls = iw::kWindowComboClass;
    spec.style = plat::WS_POPUP;
    spec.rect = {0, 0, 200, 22};
    const plat::WindowId outer = plat::create(spec);
    // Sent rather than posted, so the refresh is handled before the call returns and falls within
    // the timing.
    for (auto _ : state)
        plat::send(outer, plat::Ev::User, iw::kMsgRefresh, 0, 0);
    // The combo box goes before its class is unregistered, and the board is withdrawn from the
    // application while this function still holds it.
    plat::destroy(outer);
    iw::UnregisterWindowComboClass();
    windows->RemoveAll();
    iw::SetAppBoard(nullptr);
    EndFrame(f);
    iw::FreeLanguageLibraries();
}
BENCHMARK(BM_WindowComboRebuiltOverHundredWindows)->Unit(benchmark::kMicrosecond);

}  // namespace
