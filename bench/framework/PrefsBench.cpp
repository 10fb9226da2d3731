// Speed of the Preferences sheet and the Missing Fonts dialog, each run
// modally and driven from inside its loop: opening the sheet and showing
// all ten pages; showing all ten pages, changing every check box of each
// and applying them with OK; and the Missing Fonts dialog with 500 missing
// names over a 2,000-font list, all selected and replaced at once.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MApp.h"
#include "Win/Shell/MissingFontsDialog.h"
#include "Win/Shell/PrefsSheet.h"
#include "fonts/KVXFont.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/propsheet.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace {

namespace fs = std::filesystem;

// The framework with the language module and the preferences, settings in
// a folder of the benchmark's own.
class PrefsBenchApp {
public:
    // The settings folder and the environment variables are in place before the modules start and
    // the preferences are registered, so neither step sees the user's own settings. The runtime
    // and windows are reset first, because an earlier benchmark in the same process may have used
    // them.
    PrefsBenchApp() {
        static bool started = plat::init(0, nullptr);
        (void)started;
        dir_ = fs::temp_directory_path() / ("iw-bench-prefs-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        const char* source = std::getenv("IW_SOURCE_DIR");
        if (!std::getenv("IW_RESOURCES") && source)
            ::setenv("IW_RESOURCES", (fs::path(source) / "resources").c_str(), 1);
        iw::Runtime::Get().Reset();
        plat::testing::resetWindows();
        iw::InstallFrameworkStartUp();
        iw::StartUpModules();
        iw::LoadLanguageLibraries();
        iw::RegisterPrefs();
    }
    ~PrefsBenchApp() {
        iw::FreeLanguageLibraries();
        plat::testing::resetWindows();
        iw::Runtime::Get().Reset();
        // Removed last, after the language libraries, the windows and the runtime have been dealt
        // with.
        fs::remove_all(dir_);
    }

private:
    fs::path dir_;
};

// Runs f while step runs from inside its loops until it answers true.
void Drive(std::function<bool()> step, const std::function<void()>& f) {
    // The step has to be registered first: f runs a modal dialog and does not return until
    // something inside its loop closes it. Each false answer means the step is called again.
    plat::testing::repeatUntil(std::move(step));
    f();
}

// Tab ids run on from kSheetTabFirstId, so page i is reached by clicking that id plus i.
void ShowEveryPage(plat::WindowId sheet) {
    for (uint32_t i = 0; i < iw::kPrefsPageCount; ++i)
        plat::sendDlgItem(sheet, plat::kSheetTabFirstId + i, plat::Ev::Control, plat::BM_CLICK, 0, 0);
}

void BM_PrefsSheetAllPages(benchmark::State& state) {
    PrefsBenchApp app;
    for (auto _ : state) {
        Drive(
            [] {
                const plat::WindowId sheet = plat::activeSheet();
                // The step can run before the sheet is up; answering false makes it try again.
                if (!sheet)
                    return false;
                ShowEveryPage(sheet);
                // Closing the sheet is what lets ShowPreferencesSheet return and the round end.
                // Cancel leaves the preferences as they were for the next round.
                plat::sheetPressButton(sheet, plat::PSBTN_CANCEL);
                return true;
            },
            [] { iw::ShowPreferencesSheet(0); });
    }
}
BENCHMARK(BM_PrefsSheetAllPages)->Unit(benchmark::kMillisecond);

void BM_PrefsSheetApplyEverything(benchmark::State& state) {
    PrefsBenchApp app;
    for (auto _ : state) {
        Drive(
            [] {
                const plat::WindowId sheet = plat::activeSheet();
                if (!sheet)
                    return false;
                for (uint32_t i = 0; i < iw::kPrefsPageCount; ++i) {
                    plat::sendDlgItem(sheet, plat::kSheetTabFirstId + i, plat::Ev::Control, plat::BM_CLICK, 0, 0);
                    // Asked for after the click on the tab, since the click changes which page is
                    // current.
                    const plat::WindowId page = plat::sheetCurrentPage(sheet);
                    for (plat::WindowId child : plat::children(page)) {
                        // The low four bits of a button's style hold its type; the rest are flags,
                        // so comparing the whole style would miss most buttons. Visibility and
                        // enabling are tested just before each click, so a control that an earlier
                        // click disabled is passed over. Radio buttons are clicked in turn, which
                        // leaves the last one of a group chosen.
                        const uint32_t kind = plat::style(child) & 0xF;
                        if (plat::isVisible(child) && plat::isEnabled(child) &&
                            (kind == plat::BS_AUTOCHECKBOX || kind == plat::BS_AUTORADIOBUTTON))
                            plat::send(child, plat::Ev::Control, plat::BM_CLICK, 0, 0);
                    }
                }
                plat::sheetPressButton(sheet, plat::PSBTN_OK);
                return true;
            },
            [] { iw::ShowPreferencesSheet(0); });
    }
}
BENCHMARK(BM_PrefsSheetApplyEverything)->Unit(benchmark::kMillisecond);

void BM_MissingFontsReplaceAll(benchmark::State& state) {
    PrefsBenchApp app;
    // With just these two families installed, no "Missing n" name has a match.
    iw::SetInstalledFontFamiliesForTest({{"Fullface", 0xF}, {"Plainy", 0x1}});
    iw::OPtr<iw::MList> fonts(iw::NewMList());
    for (int i = 0; i < 2000; ++i) {
        // 500 is a multiple of both 4 and 20, so the style and size repeat along with the family:
        // entries 3, 503, 1003 and 1503 are all "Missing 3" with style 3 and size 11. The 2,000
        // entries therefore hold 500 different fonts, four times each.
        const std::string family = "Missing " + std::to_string(i % 500);
        iw::OPtr<iw::KVXFont> font(iw::NewKVXFont(iw::MNameIntern(family), i % 4, (8 + i % 20) << 16));
        fonts->Append(font.get());
    }
    // Matches by exact title among the dialogs that can take input, and gives 0 if there is none.
    // A dialog disabled while another runs on top of it is not found.
    auto find = [](const char* title) -> plat::WindowId {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::isEnabled(w) && plat::text(w) == title)
                return w;
        return 0;
    };
    for (auto _ : state) {
        // Starts again at 0 each round. The step holds it by reference, which is sound because
        // Drive returns only after the dialog has closed.
        int stage = 0;
        Drive(
            [&] {
                if (stage == 0) {
                    const plat::WindowId missing = find("Missing Fonts");
                    if (!missing)
                        return false;
                    // Posted, not sent: the replace button opens a second modal dialog, and a sent
                    // command would keep this step waiting inside it. The queue keeps the order,
                    // so everything is selected before the replacement starts.
                    plat::post(missing, plat::Ev::Command, iw::kSelectAllButton, iw::kSelectAllButton, 0);
                    plat::post(missing, plat::Ev::Command, iw::kReplaceButton, iw::kReplaceButton, 0);
                    stage = 1;
                    return false;
                }
                if (stage == 1) {
                    const plat::WindowId replace = find("Replace Font");
                    if (!replace)
                        return false;
                    plat::post(replace, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
                    stage = 2;
                    return false;
                }
                // Waits until the second dialog has gone and the first can take input again, so
                // that OK closes the list only after the replacement.
                const plat::WindowId missing = find("Missing Fonts");
                if (!missing || find("Replace Font"))
                    return false;
                plat::post(missing, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
                return true;
            },
            [&] {
                iw::OPtr<iw::MList> replaced(iw::ReportMissingFontsWithDialog(fonts.get()));
                benchmark::DoNotOptimize(replaced.get());
            });
    }
    // The families were set through a free function and not through app, so they are replaced by
    // an empty list here, before another benchmark runs.
    iw::SetInstalledFontFamiliesForTest({});
}
BENCHMARK(BM_MissingFontsReplaceAll)->Unit(benchmark::kMillisecond);

}  // namespace
