// A plug-in with a dialog of its own, as the program runs it: the C sample
// plug-in (tests/Core/Mutant/plugins/DialogSample.c, SDK headers alone) is
// found by the host in its own folder with its resources beside it, and its
// menu item builds the described dialog through IPexEUI, fills and runs it
// modally and reports the values it read back in its log.
#include "tests/support/FrameworkSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Core/Mutant/EuiItems.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PluginModules.h"
#include "Win/Framework/PexDialogLayer.h"
#include "platform/window.h"

namespace iw {
namespace plugindialog_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::pair<std::string, ::IPexDictionary*>> gEntries;
std::string gCache;

fs::path PluginDir() {
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins";
}

class PluginDialogTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        EuiLayer() = EuiLayerState{};
        InstallPexDialogLayer();
        ASSERT_EQ(EuiInitialize(), 0);
        root = fs::temp_directory_path() / ("iw_plugindialog_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "plugins");
        gCache = (root / "cache").native();
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return gCache; };
        hooks.addMenuItem = [](const char* category, const char* name, ::IPexDictionary* entry, bool,
                               ModletItemRecord* out) {
            gEntries.emplace_back(std::string(category) + "/" + name, entry);
            out->commandId = uint16_t(1000 + gEntries.size());
        };
        gEntries.clear();
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root / "plugins").native());
        marker = root / "marker";
        ::setenv("IW_SAMPLE_MARKER", marker.c_str(), 1);
        ::setenv("IW_SAMPLE_DIALOG_AUTO", "1", 1);
    }
    void TearDown() override {
        ::unsetenv("IW_SAMPLE_MARKER");
        ::unsetenv("IW_SAMPLE_DIALOG_AUTO");
        StopModletHost(true);
        ForgetPluginModules();
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        EuiShutdown();
        SetEuiItemServices({});
        EuiLayer() = EuiLayerState{};
        fs::remove_all(root);
        FrameworkTest::TearDown();
    }
    // Starts the host and runs the sample's menu item; its log line.
    std::string RunSample() {
        StartModletHost(kModletStartFull);
        ::IPexDictionary* item = nullptr;
        for (const auto& [path, entry] : gEntries)
            if (path == "Sample Dialogs/Sample Copies...")
                item = entry;
        EXPECT_NE(item, nullptr);
        if (!item)
            return {};
        EXPECT_EQ(RunModletItem(item, false), 0);
        std::ifstream in(marker);
        std::string line;
        std::getline(in, line);
        return line;
    }
    int DialogsLeft() const {
        int n = 0;
        for (plat::WindowId w : plat::topLevels())
            n += GetItemKind(w) == kKindModalDialog;
        return n;
    }

    fs::path root, marker;
};

TEST_F(PluginDialogTest, TheDescribedDialogRunsAndGivesItsValues) {
    const fs::path folder = root / "plugins" / "dialog_sample";
    fs::create_directories(folder);
    fs::copy(PluginDir() / "dialog_sample", folder, fs::copy_options::recursive);
    ASSERT_TRUE(fs::exists(folder / "resources" / "dialog_sample.iwr"));
    EXPECT_EQ(RunSample(),
              "dialog 1 source=description title=Sample Copies copies=5 text=5 offset=1 direction=2 error=0 swatch=ff8000");
    EXPECT_EQ(DialogsLeft(), 0) << "the plug-in destroyed its dialog";
}

// A library without a resources folder has no description: the sample
// builds the same dialog item by item, and its string list is missing too.
TEST_F(PluginDialogTest, WithoutResourcesThePluginBuildsItsDialogItself) {
    fs::copy_file(PluginDir() / "dialog_sample" / "dialog_sample.m32", root / "plugins" / "dialog_sample.m32");
    EXPECT_EQ(RunSample(), "dialog 1 source=built title=Sample Copies copies=5 text=5 offset=1 direction=2 error=0 swatch=ff8000");
    EXPECT_EQ(DialogsLeft(), 0);
}

}  // namespace
}  // namespace plugindialog_test
}  // namespace iw
