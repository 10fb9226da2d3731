// Application folders on a resources tree and settings folder of the test's
// own (seeding by copy and rename, the empty output-settings folder), the
// language choice kept in the settings store, the language and script
// modules, the user-interface settings store, and the small geometry and
// DIB helpers of the folders' unit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MonitorPlacement.h"
#include "Win/Framework/UISettings.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/settings.h"
#include "platform/window.h"

namespace {

using namespace iw;
namespace fs = std::filesystem;

// The parent folders are created first because std::ofstream does not create them. An existing
// file is replaced, which lets a test write a language's lists again with another script item.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The text is a raw string, so the doubled backslashes reach the file as written and the line
// breaks are real ones. Item positions count as much as wording: the first item of list 9999 is
// the script placeholder, and the folder tests expect names such as Configuration, Xtras,
// PostScript and Settings from here. Renaming or moving an item changes the paths and value names
// the tests compare.
constexpr char kEnglishLists[] = R"(
stringlist 9999
  "%s"
end
stringlist 4035
  "Toolbars"
  "Output Settings"
  "Keyboard Shortcuts"
  "Configuration"
  "Styles"
  "Xtras"
  "PPDs"
  "PostScript"
  "Envelopes"
  "Symbols"
  "Brushes"
  "Color"
  "Movies"
  "Help"
  "Context Help"
  "inkwright"
  "Settings"
end
stringlist 30200
  "Color Libraries"
end
stringlist 9887
  "software\\Test\\Settings"
  "software\\Test\\Warnings"
end
stringlist 9888
  " Position"
  " Text"
  " Text2"
  " Number"
end
)";

// Swaps the first "%s" of the template, two characters long, for the script text: "5" gives the
// item "5" in quotes, and an empty argument leaves an empty quoted item. The template must keep
// its placeholder, since replace throws when find returns npos.
std::string ListsWithScript(const std::string& script) {
    std::string text = kEnglishLists;
    text.replace(text.find("%s"), 2, script);
    return text;
}

// Gives each test its own resources tree and settings folder, reached through IW_RESOURCES and
// XDG_CONFIG_HOME. The environment, the settings store, the Runtime and the loaded modules belong
// to the whole process, so SetUp and TearDown both reset them to keep one test from seeing
// another's state.
class AppFoldersTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, because several tests create windows, timers
    // and dialogs through the platform layer.
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    void SetUp() override {
        // The process id keeps test programs that run side by side out of each other's folders.
        // Within one process the path is the same for every test, so whatever is there is removed
        // first.
        base_ = fs::temp_directory_path() / ("iw-folders-" + std::to_string(getpid()));
        fs::remove_all(base_);
        root_ = base_ / "resources";
        config_ = base_ / "config";
        fs::create_directories(config_);
        // Both variables must be set before plat::resetSettings below, because the store takes up
        // its folder from the environment after a reset.
        Save("IW_RESOURCES", root_);
        Save("XDG_CONFIG_HOME", config_);
        // With IW_SOURCE_DIR unset the first part is empty and the path becomes the relative
        // resources/program, so the test then has to be started from the source folder. A missing
        // file makes copy_file throw, which fails the test in SetUp.
        const fs::path source = fs::path(IW_SOURCE_DIR_OR_EMPTY()) / "resources" / "program";
        fs::create_directories(root_ / "program");
        for (const char* name : {"strings.iwr", "dialogs.iwr"})
            fs::copy_file(source / name, root_ / "program" / name);
        // English with script 0 is the only language at the start of every test. Tests that need a
        // real choice add a second folder, and those that need another sole language remove this
        // one first.
        AddLanguage("English", "0");
        fs::create_directories(root_ / "script" / "IwResource");
        WriteFile(root_ / "script" / "IwResource" / "s.iwr", "# empty\n");
        // State from the preceding test is dropped before the strings are installed and the
        // program module is loaded, so the module comes from the new tree.
        plat::resetSettings();
        Runtime::Get().Reset();
        SetLanguageModule(nullptr);
        InstallLanguageStrings();
        ASSERT_TRUE(LoadProgramModule());
    }
    // The libraries are freed while the temporary tree still exists, then the environment is put
    // back, and only then is the store reset, so that it does not go on using the old folder. The
    // tree goes last, and the error_code overload keeps a failed removal from throwing out of
    // TearDown.
    void TearDown() override {
        FreeLanguageLibraries();
        // An empty saved value stands for a variable that was not set, so it is removed rather
        // than set to an empty string.
        for (const auto& [name, value] : saved_) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        plat::resetSettings();
        Runtime::Get().Reset();
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    // Returns an empty string for an unset variable, because a std::string must not be built from
    // a null pointer.
    static std::string IW_SOURCE_DIR_OR_EMPTY() {
        const char* dir = std::getenv("IW_SOURCE_DIR");
        return dir ? dir : "";
    }
    // The old value is copied into the map before setenv runs, since the pointer from getenv may
    // no longer be valid once the variable changes.
    void Save(const std::string& name, const fs::path& value) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? old : "";
        setenv(name.c_str(), value.c_str(), 1);
    }
    // A language is just a folder under lang with a lists.iwr file. The script is passed as text
    // so that tests can also write an empty item or a number outside the known editions. A second
    // call for the same folder overwrites its lists.
    void AddLanguage(const std::string& folder, const std::string& script) {
        WriteFile(root_ / "lang" / folder / "lists.iwr", ListsWithScript(script));
    }

    fs::path base_, root_, config_;
    std::map<std::string, std::string> saved_;
};

TEST_F(AppFoldersTest, FirstStartSeedsTheUserFolderThenEachKind) {
    const fs::path defaults = root_ / "lang" / "English" / "Settings";
    WriteFile(defaults / "Inkwright Preferences", "prefs");
    WriteFile(defaults / "PostScript" / "inc.ps", "%!");
    WriteFile(defaults / "Output Settings" / "o.txt", "o");

    // This first request finds no user folder, so it copies the language's Settings tree there,
    // subfolders included.
    const fs::path user = GetAppFolderPath(kAppFolderUser);
    EXPECT_EQ(user, config_ / "inkwright" / "English" / "Configuration");
    EXPECT_TRUE(fs::exists(user / "Inkwright Preferences"));
    EXPECT_TRUE(fs::exists(user / "PostScript" / "inc.ps"));
    // The search covers the parent of Configuration because the temporary copy is made beside the
    // final folder and then renamed into place.
    for (const auto& entry : fs::directory_iterator(user.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".seed"), std::string::npos) << "no temporary left";

    // Only the subfolder is removed while the user folder stays, so the file can come back only
    // through the seeding of this one kind, not through the first-start copy.
    fs::remove_all(user / "PostScript");
    EXPECT_EQ(GetAppFolderPath(kAppFolderPostScript), user / "PostScript");
    EXPECT_TRUE(fs::exists(user / "PostScript" / "inc.ps")) << "the kind's own subfolder is seeded";

    // The defaults do contain Output Settings/o.txt, so an empty folder after this call shows that
    // the kind was created without copying.
    fs::remove_all(user / "Output Settings");
    const fs::path output = GetAppFolderPath(kAppFolderOutputSettings);
    EXPECT_TRUE(fs::is_directory(output));
    EXPECT_TRUE(fs::is_empty(output)) << "kind 7 is made empty, never seeded";

    const fs::path styles = GetAppFolderPath(10);
    EXPECT_TRUE(fs::is_directory(styles)) << "no seed: created empty";
    EXPECT_EQ(GetAppFolderPath(kAppFolderLanguage), root_ / "lang" / "English");
    EXPECT_EQ(GetAppFolderPath(kAppFolderProgram), root_);
    EXPECT_EQ(GetAppFolderPath(1), root_ / "lang" / "English" / "Xtras");
    // BuildAppFolderPath gives the path alone. Its second argument chooses the base: the user's
    // folder by default, the language's own Settings folder when true.
    EXPECT_EQ(BuildAppFolderPath(3), user / "Color Libraries");
    EXPECT_EQ(BuildAppFolderPath(3, true), defaults / "Color Libraries");
    // A kind past either end of the known range yields an empty path instead of an error.
    EXPECT_TRUE(GetAppFolderPath(20).empty());
    EXPECT_TRUE(GetAppFolderPath(-1).empty());
}

TEST_F(AppFoldersTest, AnInterruptedSeedIsNotTakenAsComplete) {
    const fs::path defaults = root_ / "lang" / "English" / "Settings";
    WriteFile(defaults / "a.txt", "a");
    WriteFile(defaults / "b.txt", "b");
    // The path is built rather than requested, so the user folder is still absent when the
    // leftover is planted next to it.
    const fs::path user = BuildAppFolderPath(kAppFolderUser);
    WriteFile(user.parent_path() / ".Configuration.seed-1" / "a.txt", "a");  // left by a killed start
    EXPECT_EQ(GetAppFolderPath(kAppFolderUser), user);
    EXPECT_TRUE(fs::exists(user / "a.txt"));
    // The leftover holds a.txt only. Had it been renamed into place as it was, b.txt would be
    // missing here, so this line is the one that proves a full copy.
    EXPECT_TRUE(fs::exists(user / "b.txt"));
}

TEST_F(AppFoldersTest, OneLanguageFolderIsChosenAndStoredWithoutTheList) {
    std::string name, folder;
    ASSERT_TRUE(GetLanguageChoice(name, folder));
    EXPECT_EQ(name, "English");
    EXPECT_EQ(folder, "English");
    // Nothing in the test calls SetLanguageChoice: the entry was written by GetLanguageChoice when
    // it settled on the only folder.
    auto key = plat::RegKey::open(plat::Root::CurrentUser, "software\\Corvane\\Inkwright\\10\\Languages");
    ASSERT_TRUE(key);
    std::string stored;
    EXPECT_TRUE(key->stringValue("", stored));
    EXPECT_EQ(stored, "English");
    EXPECT_EQ(GetLanguageIndex(), 1);
}

// A configuration folder that cannot be written (here a file stands in its
// place) keeps no choice: the program still starts in its only installed
// language, and a choice among several holds for the run.
TEST_F(AppFoldersTest, AnUnwritableSettingsStoreStillGivesTheInstalledLanguage) {
    // A regular file in place of the folder stops anything from being created beneath it for every
    // user, whereas permission bits would not hold back root.
    WriteFile(base_ / "not-a-folder", "x");
    Save("XDG_CONFIG_HOME", base_ / "not-a-folder");
    // Without this reset the store would keep using the writable folder from SetUp.
    plat::resetSettings();
    ASSERT_FALSE(plat::RegKey::open(plat::Root::CurrentUser, "software\\Corvane", true)) << "the store is read-only";
    ASSERT_NO_THROW(LoadLanguageLibraries());
    EXPECT_EQ(GetLanguageFolderName(), "English");
    ASSERT_NE(GetLanguageModule(), nullptr);
    FreeLanguageLibraries();
    ASSERT_TRUE(LoadProgramModule());
    // With a second folder there is no longer a single language to fall back on, and the English
    // used above was never stored, so the next query must fail.
    AddLanguage("French", "0");
    std::map<std::string, std::string> languages;
    ASSERT_TRUE(EnumerateLanguages(languages));
    EXPECT_EQ(languages, (std::map<std::string, std::string>{{"English", "English"}, {"French", "French"}}));
    std::string name, folder;
    EXPECT_FALSE(GetLanguageChoice(name, folder)) << "two languages and no choice";
    // A false result means only that the choice could not be written. It still takes effect in
    // memory, as the next query returns French.
    EXPECT_FALSE(SetLanguageChoice("French")) << "not stored";
    ASSERT_TRUE(GetLanguageChoice(name, folder));
    EXPECT_EQ(folder, "French");
    // The refused name also replaces the French kept for the run: the query that follows fails
    // instead of going back to the last valid choice.
    EXPECT_FALSE(SetLanguageChoice("Klingon"));
    EXPECT_FALSE(GetLanguageChoice(name, folder)) << "not a language of the program";
}

TEST_F(AppFoldersTest, AGoneLanguageIsNeitherListedNorAccepted) {
    AddLanguage("French", "0");
    std::string name, folder;
    EXPECT_FALSE(GetLanguageChoice(name, folder)) << "two languages and no choice";
    std::map<std::string, std::string> languages;
    ASSERT_TRUE(EnumerateLanguages(languages));
    EXPECT_EQ(languages.size(), 2u);
    ASSERT_TRUE(SetLanguageChoice("French"));
    ASSERT_TRUE(GetLanguageChoice(name, folder));
    EXPECT_EQ(folder, "French");
    fs::remove_all(root_ / "lang" / "French");
    // English is now the only folder, yet it is not picked by itself: a recorded choice that has
    // gone bad makes the query fail, unlike having no choice at all.
    EXPECT_FALSE(GetLanguageChoice(name, folder));
    ASSERT_TRUE(EnumerateLanguages(languages));
    EXPECT_EQ(languages.count("French"), 0u);
    // "Klingon" is not among the program's languages.
    AddLanguage("Klingon", "0");
    ASSERT_TRUE(EnumerateLanguages(languages));
    EXPECT_EQ(languages.count("Klingon"), 0u);
}

TEST_F(AppFoldersTest, FolderNamesFromTheStoreCannotLeaveTheLanguageFolders) {
    // The list covers the empty name, the parent folder, both kinds of separator and a path that
    // climbs back out of a real language folder.
    for (const char* bad : {"", "..", "../lang/English", "a/b", "a\\b", "English/.."})
        EXPECT_FALSE(LanguageFolderExists(bad)) << bad;
    // A plain name must pass, otherwise a function that refuses everything would satisfy the loop
    // above.
    EXPECT_TRUE(LanguageFolderExists("English"));
    // A stored sub-key naming an outside folder is not accepted.
    auto key = plat::RegKey::open(plat::Root::CurrentUser, "software\\Corvane\\Inkwright\\10\\Languages\\Evil",
                                  true);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->setString("", "../../program"));
    // Setting the choice succeeds because the name has an entry in the store. The folder it points
    // to is checked when the choice is read, which is where the refusal below comes from.
    ASSERT_TRUE(SetLanguageChoice("Evil"));
    std::string name, folder;
    EXPECT_FALSE(GetLanguageChoice(name, folder));
}

TEST_F(AppFoldersTest, ScriptFiveIsRightToLeftInModeZero) {
    // With English gone, Hebrew is the sole language and loads without the list being shown. Its
    // script module folder, IwResourceH, has to exist as well or loading would raise an error.
    fs::remove_all(root_ / "lang" / "English");
    AddLanguage("Hebrew", "5");
    fs::create_directories(root_ / "script" / "IwResourceH");
    WriteFile(root_ / "script" / "IwResourceH" / "s.iwr", "# Hebrew\n");
    LoadLanguageLibraries();
    EXPECT_EQ(GetLanguageFolderName(), "Hebrew");
    EXPECT_TRUE(IsRightToLeft());
    EXPECT_EQ(GetLanguageMode(), 0);
    EXPECT_EQ(GetScriptNumber(), 5);
    EXPECT_NE(GetScriptModule(), nullptr);
    EXPECT_EQ(ScriptModuleName(2), "IwResourceCT");
    // A script number without a module of its own falls back to the Roman module's name.
    EXPECT_EQ(ScriptModuleName(9), "IwResource");
}

// The start-up setting INKWRIGHT_EDITION=hebrew runs any language's texts
// as the Hebrew edition (script 5, right-to-left); other values, and no
// setting, leave the language module's own edition.
TEST_F(AppFoldersTest, TheEditionSettingChoosesTheHebrewEdition) {
    // The language stays English with script 0 throughout, but the cases that switch to script 5
    // need this module to be present.
    fs::create_directories(root_ / "script" / "IwResourceH");
    WriteFile(root_ / "script" / "IwResourceH" / "s.iwr", "# Hebrew\n");
    struct Case {
        const char* setting;  // null: none
        bool rightToLeft;
        int32_t script;
    } cases[] = {{"hebrew", true, 5}, {"Hebrew", true, 5}, {"klingon", false, 0}, {"", false, 0}, {nullptr, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(none)");
        AddLanguage("English", "0");
        if (c.setting)
            setenv("INKWRIGHT_EDITION", c.setting, 1);
        else
            unsetenv("INKWRIGHT_EDITION");
        ASSERT_NO_THROW(LoadLanguageLibraries());
        EXPECT_EQ(IsRightToLeft(), c.rightToLeft);
        EXPECT_EQ(GetScriptNumber(), c.script);
        EXPECT_EQ(GetLanguageMode(), 0);
        FreeLanguageLibraries();
    }
    // TearDown restores only the variables recorded by Save, and this one is not among them, so
    // the test clears it itself.
    unsetenv("INKWRIGHT_EDITION");
}

// The edition follows item 1 of list 9999 of the chosen language; every
// edition starts with the script modules the program ships (the double-byte
// and right-to-left editions' modules hold the same images as the Roman one).
TEST_F(AppFoldersTest, EveryEditionStartsWithTheShippedScriptModules) {
    const fs::path shipped = fs::path(IW_SOURCE_DIR_OR_EMPTY()) / "resources" / "script";
    // The fixture's stub modules make way for a link to the shipped ones. Removing the tree in
    // TearDown deletes the link itself, because remove_all does not follow symbolic links.
    fs::remove_all(root_ / "script");
    fs::create_directory_symlink(shipped, root_ / "script");
    // Items 1 to 4 give the mode of the same number, while 5 keeps mode 0 and turns on
    // right-to-left. An empty item and the unknown 9 both behave like 0.
    struct Case {
        const char* item;
        int32_t mode;
        bool rightToLeft;
        const char* module;
    } cases[] = {{"0", 0, false, "IwResource"},  {"1", 1, false, "IwResourceJ"}, {"2", 2, false, "IwResourceCT"},
                 {"3", 3, false, "IwResourceSC"}, {"4", 4, false, "IwResourceK"}, {"5", 0, true, "IwResourceH"},
                 {"", 0, false, "IwResource"},   {"9", 0, false, "IwResource"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("edition item \"") + c.item + "\"");
        AddLanguage("English", c.item);
        ASSERT_NO_THROW(LoadLanguageLibraries());
        EXPECT_EQ(GetLanguageMode(), c.mode);
        EXPECT_EQ(IsRightToLeft(), c.rightToLeft);
        EXPECT_EQ(ScriptModuleName(GetScriptNumber()), c.module);
        ASSERT_NE(GetScriptModule(), nullptr);
        // The pen tool's icon and the busy indicator's frames are there.
        EXPECT_FALSE(GetScriptModule()->icon(plat::ResId(uint32_t(627)), 16).empty());
        EXPECT_FALSE(GetScriptModule()->icon(plat::ResId(uint32_t(30450)), 16).empty());
        FreeLanguageLibraries();
        ASSERT_TRUE(LoadProgramModule());
    }
}

TEST_F(AppFoldersTest, AMissingScriptModuleShowsStringSixAndRaisesSix) {
    fs::remove_all(root_ / "script");
    // The fatal message box is closed as soon as it shows.
    plat::WindowClass cls;
    cls.name = "FoldersTestCloser";
    int seen = 0;
    std::string caption, text;
    // The handler runs from the timer while the message box holds its modal loop; without it the
    // box would wait for a user and the test would hang. It captures locals by reference, so the
    // window is destroyed before they go out of scope.
    cls.proc = [&](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::Timer)
            for (plat::WindowId w : plat::topLevels())
                if (plat::isDialog(w) && plat::text(w) == "Fatal Error") {
                    ++seen;
                    caption = plat::text(w);
                    text = plat::dlgItemText(w, 102);
                    // OK is posted, not sent, so the box handles it from its own loop after this
                    // handler has returned, and the caption and text are read before that.
                    plat::post(w, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
                }
        return plat::defaultProc(e);
    };
    plat::registerClass(cls);
    plat::CreateSpec spec;
    spec.cls = "FoldersTestCloser";
    spec.style = plat::WS_POPUP;
    spec.rect = {0, 0, 10, 10};
    const plat::WindowId closer = plat::create(spec);
    plat::setTimer(closer, 1, 5);
    plat::testing::ExpectModalRuns closerDrives;
    try {
        LoadLanguageLibraries();
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), kErrNoScriptModule);
    }
    plat::destroy(closer);
    // At least one is expected rather than exactly one, because the timer may fire again before
    // the posted OK closes the box.
    EXPECT_GE(seen, 1);
    EXPECT_EQ(text, "Can not find the iwres.dll. Exiting application!");
}

// Runs `act` on every new top-level dialog captioned `caption` while the
// code under test runs its modal loop (a plat timer).
class DialogWatcher {
public:
    // The window procedure captures nothing and finds its object through the "Watcher" window
    // property. That lets watchers share one class name and live at the same time. The property is
    // set before the timer starts, so every tick can find its object.
    DialogWatcher(std::string caption, std::function<void(plat::WindowId)> act)
        : caption_(std::move(caption)), act_(std::move(act)) {
        plat::WindowClass cls;
        cls.name = "FoldersTestWatcher";
        cls.proc = [](plat::Event& e) -> intptr_t {
            if (e.kind == plat::Ev::Timer)
                if (auto* self = reinterpret_cast<DialogWatcher*>(plat::prop(e.window, "Watcher")))
                    self->Tick();
            return plat::defaultProc(e);
        };
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = "FoldersTestWatcher";
        spec.style = plat::WS_POPUP;
        spec.rect = {0, 0, 10, 10};
        window_ = plat::create(spec);
        plat::setProp(window_, "Watcher", reinterpret_cast<intptr_t>(this));
        plat::setTimer(window_, 1, 5);
    }
    // The window holds a raw pointer to this object, so it is destroyed before the members that
    // Tick uses.
    ~DialogWatcher() { plat::destroy(window_); }
    // Counts dialogs, not timer ticks: one that stays open for three ticks adds 1.
    int seen = 0;

private:
    // The window is remembered before the action runs, so a dialog that is still closing, or a
    // tick that arrives during the action, does not trigger the action again.
    void Tick() {
        for (plat::WindowId w : plat::topLevels())
            if (w != last_ && plat::isDialog(w) && plat::text(w) == caption_) {
                last_ = w;
                ++seen;
                act_(w);
            }
    }
    std::string caption_;
    std::function<void(plat::WindowId)> act_;
    plat::testing::ExpectModalRuns expected_;
    plat::WindowId window_ = 0, last_ = 0;
};

TEST_F(AppFoldersTest, TheSpaceBarHeldAtStartShowsTheLanguageList) {
    AddLanguage("French", "0");
    ASSERT_TRUE(SetLanguageChoice("French"));
    // A valid choice and no space bar: no list.
    {
        // No dialog is expected here. The action exists so that an unwanted list would be closed
        // and counted instead of blocking the test.
        DialogWatcher watcher("Corvane Inkwright 10", [](plat::WindowId w) { plat::endDialog(w, plat::IDCANCEL); });
        ChooseLanguage();
        EXPECT_EQ(watcher.seen, 0);
        EXPECT_EQ(GetLanguageFolderName(), "French");
    }
    // The simulated key stays down for both blocks that follow and is released at the end, since
    // later tests in the process would otherwise see it held.
    plat::testing::setAsyncKey(plat::VK_SPACE, true);
    // Cancelled: the program ends silently (code 0).
    intptr_t listed = 0;
    {
        DialogWatcher watcher("Corvane Inkwright 10", [&](plat::WindowId w) {
            // The count is fetched with send because the answer is needed at once, while the list
            // still exists; the closing command is posted after it.
            listed = plat::send(plat::dlgItem(w, kLanguageListBox), plat::Ev::Control, plat::LB_GETCOUNT, 0, 0);
            plat::post(w, plat::Ev::Command, plat::IDCANCEL, plat::IDCANCEL, 0);
        });
        try {
            ChooseLanguage();
            ADD_FAILURE() << "a cancelled list goes on";
        } catch (const ExceptionRec& e) {
            // Cancelling leaves ChooseLanguage by an exception with code 0, which tells a silent
            // end from a real error.
            EXPECT_EQ(e.code(), 0);
        }
        EXPECT_EQ(watcher.seen, 1);
        EXPECT_EQ(listed, 2);
    }
    // OK with the first entry (sorted: English) changes the choice.
    {
        DialogWatcher watcher("Corvane Inkwright 10", [](plat::WindowId w) {
            // Index 0 is English because the list is sorted, so OK must replace the French stored
            // at the top of the test.
            plat::send(plat::dlgItem(w, kLanguageListBox), plat::Ev::Control, plat::LB_SETCURSEL, 0, 0);
            plat::post(w, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
        });
        ChooseLanguage();
        EXPECT_EQ(watcher.seen, 1);
        EXPECT_EQ(GetLanguageFolderName(), "English");
    }
    plat::testing::setAsyncKey(plat::VK_SPACE, false);
}

TEST_F(AppFoldersTest, NoLanguageToLoadShowsStringOneAndRaisesOne) {
    // The only language folder is gone: the list shows no language, and
    // OK there leaves the program without a language module.
    fs::remove_all(root_ / "lang" / "English");
    // Starting at -1 keeps an action that never ran from passing for a list with no entries.
    intptr_t listed = -1;
    DialogWatcher list("Corvane Inkwright 10", [&](plat::WindowId w) {
        listed = plat::send(plat::dlgItem(w, kLanguageListBox), plat::Ev::Control, plat::LB_GETCOUNT, 0, 0);
        plat::post(w, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
    });
    std::string text;
    // Two watchers are active together, each bound to its own caption. Loading first shows the
    // list, OK there yields no module, then the fatal box appears, and the exception follows once
    // that box is closed.
    DialogWatcher fatal("Fatal Error", [&](plat::WindowId w) {
        text = plat::dlgItemText(w, 102);
        plat::post(w, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
    });
    try {
        LoadLanguageLibraries();
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), kErrNoLanguageModule);
    }
    EXPECT_EQ(list.seen, 1);
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(fatal.seen, 1);
    EXPECT_EQ(text, "Can not find the IWLangResource.dll. Exiting application!");
}

TEST_F(AppFoldersTest, SettingsStoreReadsOnlyItsOwnStrings) {
    ASSERT_TRUE(SaveSettingPosition("Dlg", 40, 60));
    int32_t x = 0, y = 0;
    ASSERT_TRUE(LoadSettingPosition("Dlg", x, y));
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 60);
    // Index 1 is the " Position" entry of list 9888, so this writes a text without a blank to the
    // very value LoadSettingPosition reads. The value is found, hence true, but it does not split
    // into two numbers and x and y keep their -5.
    ASSERT_TRUE(SaveSettingTextN("NoBlank", 1, "17"));
    x = y = -5;
    EXPECT_TRUE(LoadSettingPosition("NoBlank", x, y)) << "read, pair unchanged";
    EXPECT_EQ(x, -5);
    auto key = plat::RegKey::open(plat::Root::CurrentUser, "software\\Test\\Settings");
    ASSERT_TRUE(key);
    // The value name is the setting's name plus its suffix from list 9888: "Num" and " Number". It
    // is written directly as a dword because SaveSettingNumber stores a form that
    // LoadSettingNumber accepts.
    ASSERT_TRUE(key->setDword("Num Number", 5));
    int32_t number = 0;
    EXPECT_FALSE(LoadSettingNumber("Num", number)) << "a value of another type";
    // Saving has no such limit: 260 characters are stored and then refused on reading, while 259
    // below pass.
    ASSERT_TRUE(SaveSettingText2("Long", std::string(260, 'x')));
    std::string text;
    EXPECT_FALSE(LoadSettingText2("Long", text)) << "longer than 259 characters";
    ASSERT_TRUE(SaveSettingText2("Fits", std::string(259, 'x')));
    EXPECT_TRUE(LoadSettingText2("Fits", text));
    ASSERT_TRUE(SaveSettingNumber("Count", -12));
    EXPECT_TRUE(LoadSettingNumber("Count", number));
    EXPECT_EQ(number, -12);
    EXPECT_FALSE(LoadSettingText3("Absent", text));
}

// A point is inside only when it lies strictly between the edges: with 0 to 10 on both axes, 1 and
// 9 count and 0 and 10 do not.
TEST(FolderHelpers, PointInRectOpenExcludesEveryEdge) {
    const struct {
        int32_t x, y;
        bool inside;
    } cases[] = {
        {5, 5, true}, {0, 5, false}, {10, 5, false}, {5, 0, false}, {5, 10, false}, {0, 0, false}, {10, 10, false},
        {1, 9, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PointInRectOpen(c.x, c.y, 0, 0, 10, 10), c.inside) << c.x << "," << c.y;
}

TEST(FolderHelpers, DibColourTables) {
    // Builds a 40-byte BITMAPINFOHEADER with only the size, the bit count at offset 14 and the
    // used colours at offset 32 filled in. Just the low byte of each number is written, so the
    // arguments must stay below 256.
    auto info = [](uint16_t bits, uint32_t used) {
        std::vector<uint8_t> h(40, 0);
        h[0] = 40;
        h[14] = uint8_t(bits);
        h[32] = uint8_t(used);
        return h;
    };
    // A used count above zero is taken as it is, so 8 bits with 17 gives 17. Zero means the full
    // table, 2 to the power of the bits: 256, 16 or 2. At 24 and 32 bits there is no table.
    const struct {
        uint16_t bits;
        uint32_t used, count;
    } cases[] = {{8, 17, 17}, {8, 0, 256}, {4, 0, 16}, {1, 0, 2}, {24, 0, 0}, {32, 0, 0}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> h = info(c.bits, c.used);
        EXPECT_EQ(DIBColorCount(h.data(), h.size()), c.count) << c.bits << " bits, " << c.used;
        EXPECT_EQ(DIBPaletteBytes(h.data(), h.size()), c.count * 4);
    }
    // The older 12-byte core header keeps its bit count at offset 10 and has 3-byte palette
    // entries instead of 4, so 4 bits give 16 colours and 48 bytes.
    std::vector<uint8_t> core(12, 0);
    core[0] = 12;
    core[10] = 4;
    EXPECT_EQ(DIBColorCount(core.data(), core.size()), 16u);
    EXPECT_EQ(DIBPaletteBytes(core.data(), core.size()), 48u);
    EXPECT_EQ(DIBColorCount(nullptr, 0), 0u);
    EXPECT_EQ(DIBColorCount(core.data(), 8), 0u) << "too short";
}

TEST(MonitorPlacementRules, ClampAndCentre) {
    const plat::Rect monitor{0, 0, 1920, 1080};
    // The right edge is 180 past the monitor, so the rectangle moves left from 1900 to 1720 and
    // keeps its width of 200.
    plat::Rect r{1900, 50, 2100, 150};
    ClampRectToArea(monitor, r);
    EXPECT_EQ(r.left, 1720);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.width(), 200);
    // At 2500 the rectangle is wider than the monitor and cannot fit; its left edge is then
    // aligned with the monitor's.
    plat::Rect wide{300, 20, 300 + 2500, 120};
    ClampRectToArea(monitor, wide);
    EXPECT_EQ(wide.left, 0);
    plat::Rect c{0, 0, 300, 201};
    CenterRectOnArea({0, 0, 1024, 768}, c);
    EXPECT_EQ(c.left, 362);
    // Half of 768 - 201 is 283.5, and integer division drops the fraction. The odd height is there
    // to fix this rounding.
    EXPECT_EQ(c.top, 283);
}

// The frame's first placement: the window rectangle with the window
// manager's frame around it lies wholly in the work area, title bar
// included; the frame is cut where it is larger than the area.
TEST(MonitorPlacementRules, TheWholeFrameFitsTheWorkArea) {
    // In margins the four rectangle fields are frame thicknesses, not coordinates. For the case
    // off the bottom right, the right edge becomes 1600 - 1 = 1599 and the left 1599 - 200 = 1399;
    // the bottom becomes 1000 - 5 = 995 and the top 795. A window is cut only when it is too large
    // with its frame.
    struct Case {
        const char* label;
        plat::Rect area, window, margins, expected;
    } const cases[] = {
        {"at the origin under a 20-pixel title bar", {0, 0, 1600, 1000}, {0, 0, 1200, 750}, {1, 20, 1, 5},
         {1, 20, 1201, 770}},
        {"already inside", {0, 0, 1600, 1000}, {100, 100, 500, 400}, {1, 20, 1, 5}, {100, 100, 500, 400}},
        {"as large as the area", {0, 0, 1600, 1000}, {0, 0, 1600, 1000}, {1, 20, 1, 5}, {1, 20, 1599, 995}},
        {"larger than the area", {0, 0, 1024, 768}, {-50, -50, 2000, 2000}, {4, 24, 4, 4}, {4, 24, 1020, 764}},
        {"off the bottom right", {0, 0, 1600, 1000}, {1500, 900, 1700, 1100}, {1, 20, 1, 5}, {1399, 795, 1599, 995}},
        {"below a top panel of 30 pixels", {0, 30, 1600, 1000}, {0, 0, 800, 600}, {1, 20, 1, 5}, {1, 50, 801, 650}},
        {"beside a left dock", {64, 0, 1600, 1000}, {0, 0, 800, 600}, {2, 2, 2, 2}, {66, 2, 866, 602}},
        {"without a frame", {0, 0, 1600, 1000}, {-10, -10, 790, 590}, {0, 0, 0, 0}, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        const plat::Rect got = FitWindowToArea(c.area, c.window, c.margins);
        EXPECT_EQ(got.left, c.expected.left) << c.label;
        EXPECT_EQ(got.top, c.expected.top) << c.label;
        EXPECT_EQ(got.right, c.expected.right) << c.label;
        EXPECT_EQ(got.bottom, c.expected.bottom) << c.label;
        // Adding the margins back checks the rule itself, apart from the expected numbers. For the
        // window as large as the area the result is exactly the area, so touching its edges is
        // allowed.
        const plat::Rect outer = OuterRect(got, c.margins);
        EXPECT_TRUE(outer.left >= c.area.left && outer.top >= c.area.top && outer.right <= c.area.right &&
                    outer.bottom <= c.area.bottom)
            << c.label << ": the frame leaves the work area";
    }
}

}  // namespace
