// The file and colour dialogs of the program: the remembered settings read
// back from the settings store, the 256-character limit, multiple selection,
// and the position stored after a cancel. The dialogs run for real and are
// driven from inside their runs.
#include "tests/support/FrameworkSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Win/Framework/CommonDialogs.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/FileLocations.h"
#include "Win/Framework/UISettings.h"
#include "Core/Resources/LanguageLibraries.h"
#include "platform/app.h"
#include "platform/commondlg.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/settings.h"
#include "platform/dialog.h"
#include "platform/print.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;

// Each test runs on its own folder tree: a config folder holding the settings store, and a files
// folder with three small files to choose from. The tree is built before the framework starts and
// removed after it has ended, so stored positions, folders and extensions cannot pass from one
// test to the next.
class CommonDialogsTest : public FrameworkTest {
protected:
    void SetUp() override {
        // Accepting a chooser without OFN_NOCHANGEDIR moves the working folder.
        cwd = fs::current_path();
        // The process id keeps test programs running at the same time apart. Tests of one process
        // share the name, so the next line clears whatever an interrupted run may have left.
        dir = fs::temp_directory_path() / ("iw-cdlgw-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "config");
        fs::create_directories(dir / "files");
        for (const char* n : {"a.txt", "b.png", "noext"})
            std::ofstream(dir / "files" / n) << "x";
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // The config folder has to be in the environment by now, because the settings store is
        // kept below it, in inkwright/user.reg.
        FrameworkTest::SetUp();
        // After the framework's set-up, which starts a fresh object runtime
        // (the runtime holds the language module's string loader).
        ASSERT_NO_THROW(iw::LoadLanguageLibraries());
        plat::show(frame, plat::SW_SHOW);
    }
    void TearDown() override {
        FrameworkTest::TearDown();
        iw::FreeLanguageLibraries();
        ::unsetenv("XDG_CONFIG_HOME");
        // Step out of the tree before deleting it. A test may have left the process inside it, and
        // the next SetUp's current_path() throws when the working folder no longer exists.
        fs::current_path(cwd);
        fs::remove_all(dir);
    }
    // Has no slash at the end. Folders stored after a run do end in one, so comparisons with those
    // add it.
    std::string Files() const { return (dir / "files").string(); }
    // Accepts the chooser with these names once it shows.
    void AcceptWith(std::string names) {
        // The names are captured by value because the callback runs later, inside DoOpen or
        // DoSave, when this function has long returned. It is repeated until the chooser is there
        // and takes the names.
        plat::testing::repeatUntil([names] { return plat::testing::acceptFileDialog(names); });
    }

    fs::path dir, cwd;
};

// Checks the state between Init and the first run. An open dialog defaults to filter 1 and a save
// dialog to filter 2, while filterIndex itself stays at -1 until something sets it.
TEST_F(CommonDialogsTest, InitialisersSetTheSharedFlagsAndFilterIndexes) {
    iw::CommonFileDialog open;
    open.InitOpen("Open", frame, "Open a file");
    EXPECT_EQ(open.flags(), 0x81826u);
    EXPECT_EQ(open.defaultFilterIndex, 1);
    EXPECT_EQ(open.rememberFlags, 1);
    EXPECT_EQ(open.filterIndex, -1);
    iw::CommonFileDialog save;
    save.InitSaveUnowned("Save", "Save");
    EXPECT_EQ(save.defaultFilterIndex, 2);
    EXPECT_EQ(save.GetSpec().owner, 0u);
    // The length is given because the text contains null characters; without it the string would
    // end after "Text". The 24 characters are 19 for the four terminated parts, one for the
    // closing null, and "junk" after the end of the list.
    save.SetFilter(std::string("Text\0*.txt\0All\0*.*\0\0junk", 24));
    EXPECT_EQ(save.GetSpec().filter, "") << "copied into the record when it runs";
    iw::CommonFileDialog none;
    EXPECT_EQ(none.GetFileCount(), 0);
    // Filled beforehand to show that GetResult empties the string even when it has no result and
    // returns null.
    std::string out = "left over";
    EXPECT_EQ(none.GetResult(out), nullptr);
    EXPECT_EQ(out, "");
}

TEST_F(CommonDialogsTest, AMoveThenCancelStoresThePositionAndNothingElse) {
    iw::CommonFileDialog d;
    d.InitOpen("Import", frame, "Import");
    // All four kinds are asked for, so the missing folder, extension and filter index below come
    // from the cancel and not from a flag left out.
    d.rememberFlags = iw::kRememberPosition | iw::kRememberFolder | iw::kRememberExtension | iw::kRememberFilterIndex;
    d.SetInitialFolder(Files());
    plat::testing::repeatUntil([] {
        // There is no frame until the chooser is up; returning false has the callback tried again
        // later.
        plat::WindowId f = plat::testing::fileDialogFrame();
        if (!f)
            return false;
        plat::Rect r = plat::windowRect(f);
        // The offset is the target minus the present corner: with left at 40, 123 - 40 moves it by
        // 83, to 123. The size is left as it is.
        plat::setPos(f, 0, plat::offset(r, 123 - r.left, 77 - r.top), plat::SWP_NOZORDER | plat::SWP_NOSIZE);
        // Ending with 0 is the cancel, and DoOpen passes that 0 on as its result.
        plat::endDialog(f, 0);
        return true;
    });
    EXPECT_EQ(d.DoOpen(), 0);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(iw::ReadDialogPosition("Import", &x, &y));
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 77);
    std::string text;
    int32_t index = 0;
    // These readers return false when nothing is stored, which differs from an empty stored value.
    EXPECT_FALSE(iw::ReadDialogFolder("Import", &text));
    EXPECT_FALSE(iw::ReadDialogExtension("Import", &text));
    EXPECT_FALSE(iw::ReadDialogFilterIndex("Import", &index));
    EXPECT_EQ(d.GetFileCount(), 0);
    EXPECT_TRUE(plat::isEnabled(frame)) << "the frame is enabled again";
    // The next run opens where the last one was left.
    plat::Point at{-1, -1};
    // Capturing by reference works because the callback runs inside DoOpen below, while this
    // variable still lives. Its start value of -1, -1 would show a callback that never got as far
    // as the frame.
    plat::testing::repeatUntil([&at] {
        plat::WindowId f = plat::testing::fileDialogFrame();
        if (!f)
            return false;
        // The place is read before endDialog, while the window is sure to exist.
        at = {plat::windowRect(f).left, plat::windowRect(f).top};
        plat::endDialog(f, 0);
        return true;
    });
    // A second object with the same settings name. The position is found by that name, not through
    // the first object, and the remember flags InitOpen sets are enough to bring it back.
    iw::CommonFileDialog again;
    again.InitOpen("Import", frame, "Import");
    again.SetInitialFolder(Files());
    again.DoOpen();
    EXPECT_EQ(at.x, 123);
    EXPECT_EQ(at.y, 77);
}

// With multiple selection on, the result has the form of a list even when one file is chosen: the
// whole path, then two null characters.
TEST_F(CommonDialogsTest, OneFileOfAMultipleSelectionCountsOneAndStoresItsFolder) {
    iw::CommonFileDialog d;
    d.InitOpen("Open", frame, "Open");
    d.flags() |= plat::OFN_ALLOWMULTISELECT;
    // The folder is added to the flags InitOpen has set; a plain assignment would drop the default
    // one.
    d.rememberFlags |= iw::kRememberFolder;
    d.SetInitialFolder(Files());
    AcceptWith("a.txt");
    ASSERT_EQ(d.DoOpen(), 1);
    EXPECT_EQ(d.GetFileCount(), 1);
    std::string out;
    ASSERT_NE(d.GetResult(out), nullptr);
    // The two nulls are made by count, since appending the literal "\0\0" would add nothing: it
    // reads as an empty C string.
    EXPECT_EQ(out, (dir / "files" / "a.txt").string() + std::string(2, '\0'));
    std::string folder;
    ASSERT_TRUE(iw::ReadDialogFolder("Open", &folder));
    // The stored folder ends in a slash although the one handed in did not.
    EXPECT_EQ(folder, Files() + "/");
}

TEST_F(CommonDialogsTest, TheCallersFolderBeatsTheStoredOneAndANameWithoutExtensionStoresNone) {
    // Puts a folder and an extension in the store under the dialog's name, as an earlier run would
    // have. The folder does not exist, so a start there could not pass for the caller's folder.
    iw::WriteDialogFolder("Save", "/nonexistent/stored");
    iw::WriteDialogExtension("Save", "iw10");
    iw::CommonFileDialog d;
    d.InitSave("Save", frame, "Save");
    d.rememberFlags = iw::kRememberFolder | iw::kRememberExtension | iw::kRememberFilterIndex;
    d.SetInitialFolder(Files());
    // Without the overwrite prompt, choosing a file that exists raises no second question, which
    // nothing in this test would answer.
    d.flags() &= ~uint32_t(plat::OFN_OVERWRITEPROMPT);
    AcceptWith("noext");
    ASSERT_EQ(d.DoSave(), 1);
    EXPECT_EQ(d.GetSpec().initialDir, Files()) << "the caller's folder wins";
    std::string out;
    ASSERT_NE(d.GetResult(out), nullptr);
    // A single selection gives the bare path, without the closing nulls of a multiple one. The
    // file "noext" that exists is not the one chosen: the extension is added to the typed name.
    EXPECT_EQ(out, (dir / "files" / "noext.iw10").string()) << "the stored extension is the default one";
    EXPECT_EQ(iw::GetViewerFilePath(), out);
    // Without a caller's folder the stored one is taken.
    iw::WriteDialogFolder("Save", Files());
    iw::CommonFileDialog next;
    next.InitSave("Save", frame, "Save");
    next.rememberFlags = iw::kRememberFolder | iw::kRememberExtension | iw::kRememberFilterIndex;
    // Clears the "iw10" stored above. Otherwise it would be the default extension again and
    // "plain" would not stay without one.
    iw::WriteDialogExtension("Save", "");
    AcceptWith("plain");
    ASSERT_EQ(next.DoSave(), 1);
    EXPECT_EQ(next.GetSpec().initialDir, Files());
    // Starts as "unset" so that an empty extension read from the store can be told from a string
    // that was never written.
    std::string ext = "unset";
    ASSERT_TRUE(iw::ReadDialogExtension("Save", &ext));
    EXPECT_EQ(ext, "") << "a name without extension stores an empty one";
    int32_t index = 0;
    ASSERT_TRUE(iw::ReadDialogFilterIndex("Save", &index));
    // Compared with the index the dialog object holds after its run, since the stored value is to
    // follow the object.
    EXPECT_EQ(index, next.filterIndex);
}

// Without a caller's folder a chooser starts in the folder a file was last
// opened from or saved in, else in the stored one, else in the user's
// documents folder (xdg-user-dir's answer, the home folder where that
// folder does not exist): never in the folder the program was started from.
TEST_F(CommonDialogsTest, WithoutACallersFolderTheLastFolderThenTheDocumentsFolderThenHome) {
    const char* oldHome = std::getenv("HOME");
    // Copied before HOME is changed, because the pointer getenv returns may no longer hold the old
    // text after setenv.
    const std::string savedHome = oldHome ? oldHome : "";
    fs::create_directories(dir / "home");
    ::setenv("HOME", (dir / "home").c_str(), 1);
    // The working folder is made a real and usable one that differs from each expected answer, so
    // a fallback to it would show up in the comparisons.
    fs::current_path(dir / "files");  // the folder the program was started from
    // The last folder is kept outside the dialog objects, so an earlier test may have left one. It
    // would come before the other choices.
    iw::NoteLastFileFolder("");  // nothing opened or saved yet
    iw::WriteDialogFolder("Save", "");
    // Runs one save dialog without a caller's folder and returns the folder it started in. The
    // deduced return type is a plain string, so the result is a copy that outlives the dialog
    // object.
    auto startFolder = [&](const char* name) {
        iw::CommonFileDialog d;
        d.InitSave("Save", frame, "Save");
        d.rememberFlags = iw::kRememberFolder;
        d.flags() &= ~uint32_t(plat::OFN_OVERWRITEPROMPT);
        AcceptWith(name);
        EXPECT_EQ(d.DoSave(), 1);
        // The run has just stored the folder it saved in. Replacing that entry means the next call
        // must pass by a stored folder that does not exist, instead of simply returning to the
        // last one.
        iw::WriteDialogFolder("Save", "/nonexistent/stored");  // a folder since removed
        return d.GetSpec().initialDir;
    };
    // No documents folder yet: the home folder.
    EXPECT_EQ(startFolder("one"), (dir / "home").string());
    // The user's documents folder, as the desktop names it.
    fs::create_directories(dir / "home" / "Papers");
    // The desktop's own list of user folders, looked up in the config folder. Its $HOME stands for
    // the home folder set above, so the answer is home/Papers inside the test's tree.
    std::ofstream(dir / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    EXPECT_EQ(startFolder("two"), (dir / "home" / "Papers").string()) << "a stored folder that is gone is passed by";
    // The folder a file was last opened from or saved in comes first.
    fs::create_directories(dir / "last");
    iw::NoteLastFileFolder((dir / "last").string());
    // Papers still exists and would serve, so this shows the order of the two. The noted folder
    // comes back with a slash at its end, unlike the home and documents folders.
    EXPECT_EQ(startFolder("three"), (dir / "last").string() + "/");
    ::setenv("HOME", savedHome.c_str(), 1);
}

// Tries both sides of the limit in one run: a path of 257 characters is refused with an alert
// while the chooser stays open, then one of 256 is accepted.
TEST_F(CommonDialogsTest, AFileTextOf257CharactersBringsTheAlertAndTheDialogStays) {
    // Names making the whole path 257 and 256 characters long.
    std::string base = Files() + "/";
    // The padding depends on the folder's length. With a base of 40 characters the names get 217
    // and 216, making paths of 257 and 256.
    std::string longName(257 - base.size(), 'n'), fitting(256 - base.size(), 'f');
    // A single file name may have at most 255 bytes on common Linux file systems. Beyond that the
    // file could not be created, and the refusal would say nothing about the path limit.
    ASSERT_LE(longName.size(), 255u);
    std::ofstream(base + longName) << "x";
    std::ofstream(base + fitting) << "x";
    std::string alertText;
    int alerts = 0;
    plat::testing::ExpectModalRuns alertEndedByTheFilter;
    // The filter sees the events of the alert's own loop, which runs inside DoOpen. It holds
    // references to local variables, so it is removed as soon as DoOpen returns.
    plat::HookId hook = plat::addMessageFilter([&](int, plat::Event& e) {
        // The alert: a dialog showing its text in the alert's text item
        // (the file dialog's panel has a hidden item of that id).
        plat::WindowId box = plat::isDialog(e.window) ? e.window : plat::parent(e.window);
        // Lets events pass until the alert is up and its text filled in. An event may be for the
        // box or for one of its controls, hence the look at the parent above.
        if (!box || !plat::isVisible(plat::dlgItem(box, iw::kAlertTextItem)) ||
            plat::dlgItemText(box, iw::kAlertTextItem).empty())
            return false;
        alertText = plat::dlgItemText(box, iw::kAlertTextItem);
        ++alerts;
        plat::endDialog(box, 1);
        return true;
    });
    // 0 means the long name is still to be entered, 1 that it has been refused and the fitting one
    // is next.
    int step = 0;
    // Entering the long name brings up the alert inside that very call, and the alert's loop can
    // call this function again while step is still 0. The mark turns such nested calls away, so
    // the name is not entered twice.
    bool busy = false;
    plat::testing::repeatUntil([&] {
        if (busy)
            return false;
        busy = true;
        bool done = false;
        if (step == 0 && plat::testing::acceptFileDialog(longName))
            step = 1;
        else if (step == 1 && plat::testing::fileDialogFrame()) {
            // Still open after the refusal: a fitting name passes.
            plat::testing::acceptFileDialog(fitting);
            // Ends the repeating whether or not the name was taken; the result of DoOpen and the
            // path read below tell that.
            done = true;
        }
        busy = false;
        return done;
    });
    iw::CommonFileDialog d;
    d.InitOpen("Open", frame, "Open");
    // Nothing is to be remembered, so the run depends only on the folder given here.
    d.rememberFlags = 0;
    d.SetInitialFolder(Files());
    EXPECT_EQ(d.DoOpen(), 1);
    plat::removeHook(hook);
    // Exactly one alert: the path of 257 characters raised it and the one of 256 did not.
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(alertText, "The file name is too long. Please choose a name of at most 256 characters.");
    std::string out;
    ASSERT_NE(d.GetResult(out), nullptr);
    EXPECT_EQ(out, base + fitting);
}

TEST_F(CommonDialogsTest, SettingsReadBackAndOtherTypesReadAsAbsent) {
    EXPECT_TRUE(iw::SaveSettingPosition("Probe", 40, 60));
    int32_t x = 0, y = 0;
    ASSERT_TRUE(iw::LoadSettingPosition("Probe", x, y));
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 60);
    // The value lies in the settings file under the key and the suffix.
    std::ifstream reg(dir / "config" / "inkwright" / "user.reg");
    // The extra brackets round the first iterator are needed: without them the line declares a
    // function named all instead of a string.
    std::string all((std::istreambuf_iterator<char>(reg)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("Settings"), std::string::npos);
    EXPECT_NE(all.find("Probe Position"), std::string::npos);
    // The number 3 picks the entry that LoadSettingText3 reads. Its 259 characters and the closing
    // null make 260, the most the reader takes.
    EXPECT_TRUE(iw::SaveSettingTextN("Probe", 3, std::string(259, 'a')));
    std::string text;
    EXPECT_TRUE(iw::LoadSettingText3("Probe", text));
    // Saving has no such limit: 260 characters are stored without complaint, and only reading them
    // back fails.
    EXPECT_TRUE(iw::SaveSettingText3("Probe", std::string(260, 'a')));
    EXPECT_FALSE(iw::LoadSettingText3("Probe", text)) << "260 characters and the end do not fit";
    auto key = plat::RegKey::open(plat::Root::CurrentUser, "software\\Corvane\\Inkwright\\10\\Settings", true);
    ASSERT_TRUE(key);
    // Written past the helper functions, so the value has the right name but another type. The
    // name is the key "Number" followed by the suffix "Number", as "Probe Position" is for a
    // position.
    key->setDword("Number Number", 3);
    int32_t n = 0;
    EXPECT_FALSE(iw::LoadSettingNumber("Number", n));
}

TEST_F(CommonDialogsTest, TheColourDialogOpensAtItsStoredPlaceAndStoresItAgain) {
    iw::SaveSettingPosition("ColorDlg", 50, 40);
    iw::ColorDialog c;
    c.Init("ColorDlg", frame, "Pick a colour");
    c.color = plat::rgb(10, 20, 30);
    // With this flag the dialog starts from the colour set above, so accepting it untouched must
    // return the same colour.
    c.flags |= plat::CC_RGBINIT;
    std::string title;
    plat::Point at{-1, -1};
    plat::testing::repeatUntil([&] {
        plat::WindowId dlg = plat::activeWindow();
        // The frame can be the active window before the dialog appears, and it must not be taken
        // for the dialog.
        if (!dlg || dlg == frame || !plat::isDialog(dlg))
            return false;
        title = plat::text(dlg);
        at = {plat::windowRect(dlg).left, plat::windowRect(dlg).top};
        plat::Rect r = plat::windowRect(dlg);
        plat::setPos(dlg, 0, plat::offset(r, 70 - r.left, 30 - r.top), plat::SWP_NOZORDER | plat::SWP_NOSIZE);
        // Command 1 is the OK button. It is sent last, after the title and place have been read
        // and the window moved from 50, 40 to 70, 30.
        plat::send(dlg, plat::Ev::Command, 1, plat::makeWparam(1, 0), 0);
        return true;
    });
    EXPECT_EQ(c.Run(), 1);
    EXPECT_EQ(title, "Pick a colour");
    EXPECT_EQ(at.x, 50);
    EXPECT_EQ(at.y, 40);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(iw::LoadSettingPosition("ColorDlg", x, y));
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 30);
    // A start value unlike the expected colour, so the comparison holds only if GetColor really
    // writes it.
    plat::Color chosen = 0xFF000000u;
    c.GetColor(&chosen);
    EXPECT_EQ(chosen, plat::rgb(10, 20, 30));
    EXPECT_TRUE(plat::isEnabled(frame));
}

// The default queue is listed second, so seeing "Proofer" in the dialog shows that its mark
// decides and not the order of the list.
std::vector<plat::PrinterInfo> TwoQueues() { return {{"Laser", false}, {"Proofer", true}}; }

TEST_F(CommonDialogsTest, ThePrintDialogOpensAtItsStoredPlaceAndStoresItAgainAlsoAfterCancel) {
    // Replaces the printer list for the whole process, so the test does not depend on the
    // machine's printers. The last line of the test takes it back.
    plat::setPrintersForTesting(TwoQueues);
    iw::SaveSettingPosition("PrintDlg", 60, 45);
    iw::PrintDialog p;
    p.Init("PrintDlg", "Print Document");
    EXPECT_EQ(p.GetSpec().flags, iw::kPrintDialogFlags);
    EXPECT_EQ(iw::kPrintDialogFlags, uint32_t(plat::PD_HIDEPRINTTOFILE | plat::PD_ENABLEPRINTHOOK | plat::PD_RETURNDC |
                                                 plat::PD_NOPAGENUMS | plat::PD_NOSELECTION));
    EXPECT_EQ(p.GetSpec().copies, 1);
    std::string title, shownQueue;
    plat::Point at{-1, -1};
    plat::testing::repeatUntil([&] {
        plat::WindowId dlg = plat::activeWindow();
        if (!dlg || dlg == frame || !plat::isDialog(dlg))
            return false;
        title = plat::text(dlg);
        // Read before the selection is changed below, so it is the queue the dialog proposed by
        // itself.
        shownQueue = plat::dlgItemText(dlg, plat::kPrintDialogPrinterList);
        at = {plat::windowRect(dlg).left, plat::windowRect(dlg).top};
        plat::Rect r = plat::windowRect(dlg);
        plat::setPos(dlg, 0, plat::offset(r, 90 - r.left, 35 - r.top), plat::SWP_NOZORDER | plat::SWP_NOSIZE);
        // Selects the first entry, "Laser", in place of the default. With the 3 copies set next,
        // both results differ from what the dialog started with.
        plat::sendDlgItem(dlg, plat::kPrintDialogPrinterList, plat::Ev::Control, plat::CB_SETCURSEL, 0, 0);
        plat::setDlgItemText(dlg, plat::kPrintDialogCopies, "3");
        plat::send(dlg, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
        return true;
    });
    EXPECT_EQ(p.Run(), 1);
    EXPECT_EQ(title, "Print Document");
    EXPECT_EQ(shownQueue, "Proofer") << "the default queue comes first";
    EXPECT_EQ(at.x, 60);
    EXPECT_EQ(at.y, 45);
    EXPECT_EQ(p.GetPrinter(), "Laser");
    EXPECT_EQ(p.GetCopies(), 3);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(iw::LoadSettingPosition("PrintDlg", x, y));
    EXPECT_EQ(x, 90);
    EXPECT_EQ(y, 35);
    EXPECT_TRUE(plat::isEnabled(frame));

    // Cancelled, the position is stored all the same; the result is 0.
    iw::PrintDialog again;
    again.Init("PrintDlg", "");
    plat::testing::repeatUntil([&] {
        plat::WindowId dlg = plat::activeWindow();
        if (!dlg || dlg == frame || !plat::isDialog(dlg))
            return false;
        at = {plat::windowRect(dlg).left, plat::windowRect(dlg).top};
        plat::Rect r = plat::windowRect(dlg);
        plat::setPos(dlg, 0, plat::offset(r, 20 - r.left, 25 - r.top), plat::SWP_NOZORDER | plat::SWP_NOSIZE);
        // Cancel is sent after the move, so the new place can be stored only if the cancel path
        // stores it too.
        plat::send(dlg, plat::Ev::Command, plat::IDCANCEL, plat::makeWparam(plat::IDCANCEL, 0), 0);
        return true;
    });
    EXPECT_EQ(again.Run(), 0);
    EXPECT_EQ(at.x, 90) << "it opened where the last one was left";
    ASSERT_TRUE(iw::LoadSettingPosition("PrintDlg", x, y));
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 25);
    EXPECT_TRUE(plat::isEnabled(frame));
    // Hands the printer list back to the platform; otherwise later tests in this process would
    // still see the two made-up queues.
    plat::setPrintersForTesting(nullptr);
}

}  // namespace
}  // namespace fwtest
