// The bitmap export options and the name list, as the user closes them:
// the resolution kept within 72..600 as it opens and on OK, the format the
// list's selection + 1, the second flag only with the first, an untouched
// first flag following "VOBUseAlpha", Cancel changing nothing; the name
// list showing every name and Cancel stopping silently; the extract
// dialog's filter, proposed name and extension for each kind of embedded
// graphic.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Import.h"
#include "Core/Db/Writer.h"
#include "Core/Props/Data.h"
#include "Core/Resources/AppResources.h"
#include "import/EPSImport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/UString.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Props/PropLst.h"
#include "Win/Framework/CommonDialogs.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Shell/FileOptionDialogs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"

namespace fwtest::file_option_dialogs_test {
namespace {

using namespace iw;

// Runs the real dialogs and answers them from inside their own modal loop. Each test first arms a
// callback, then makes the blocking call; the callback finds the open window, reads or changes its
// controls and ends it, and the checks follow once the call has returned. Drive does this for the
// bitmap options and the name list, AnswerFileDialog for the system file chooser. What the
// callbacks see comes back through captured locals or a shared record, so arming after the dialog
// opens would be too late: nothing would end it.
class FileOptionDialogsTest : public LanguageFrameworkTest {
protected:
    void Drive(const char* title, const std::function<void()>& run, const std::function<void(plat::WindowId)>& act,
               uint32_t button) {
        // Both the latch and the final verdict. It is set before act runs, so a further call of
        // the driver, even one made while act is still working, returns at once and the button is
        // posted only once.
        bool shown = false;
        RunWithDialogDriver(
            "FileOptionsTestDriver",
            [&] {
                if (shown)
                    return;
                // The title must match exactly and the dialog must be visible. Until such a window
                // exists the callback does nothing and leaves the search to its next call.
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == title) {
                        shown = true;
                        act(w);
                        // Posted after act, so the changes are already in the controls when the
                        // dialog handles the button, and the dialog is not ended while act still
                        // uses its window.
                        plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                        return;
                    }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                run();
            });
        // Without this check a dialog that never came up under this title would show only as odd
        // values in the caller's locals, since act would not have run.
        EXPECT_TRUE(shown) << title;
    }
};

TEST_F(FileOptionDialogsTest, BitmapOptionsKeepTheResolutionAndFollowTheAlphaPreference) {
    const struct {
        int16_t stored;
        const char* typed;  // null: leave the field
        bool tickFirst;     // click the first flag
        const char* alphaPref;
        std::string shown;
        int16_t resolution;
        uint8_t first;
    } cases[] = {
        {50, nullptr, false, "Yes", "72", 72, 1},     // opens as 72; untouched flag follows the preference
        {300, "1200", false, "No", "300", 600, 0},    // typed 1200 stored as 600
        {150, "10", true, "No", "150", 72, 1},        // the user ticked the flag: it is taken
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        RegisterPrefs();
        SetPrefByName("VOBUseAlpha", c.alphaPref);
        int16_t format = 3, resolution = c.stored;
        // The first flag starts at 0 in every row, so the 1 expected from the first row can only
        // come from the preference "Yes", and the 1 of the third row only from the click, its
        // preference being "No". The second flag starts at 1 and has to come back as 1 even though
        // its box opens disabled.
        uint8_t first = 0, second = 1;
        std::string shown;
        // Each of these starts at the opposite of what is expected, so a callback that did not run
        // cannot pass the checks.
        bool secondEnabledBefore = true, secondEnabledAfter = false, optionsShown = true;
        bool answer = false;
        Drive(
            "Bitmap Export Options",
            [&] { answer = RunBitmapSaveOptions(&format, &resolution, &first, &second, nullptr); },
            [&](plat::WindowId w) {
                // Read before anything is changed: the stored 50 must already show as "72" here,
                // while 300 and 150 show as they are.
                GetDlgComboText(w, kBitmapResolutionItem, &shown, 260);
                secondEnabledBefore = plat::isEnabled(plat::dlgItem(w, kBitmapSecondFlagItem));
                optionsShown = plat::isVisible(plat::dlgItem(w, kBitmapOptionsItem));
                if (c.typed) {
                    // The list choice is cleared before the text is set, so the typed number is
                    // the last thing the field receives and no list entry stands in for it.
                    SetDlgComboSel(w, kBitmapResolutionItem, -1);
                    plat::setDlgItemText(w, kBitmapResolutionItem, c.typed);
                }
                if (c.tickFirst) {
                    CheckDlgItem(w, kBitmapFirstFlagItem, true);
                    // The box was ticked by code, so the click notice is sent by hand. Sending
                    // waits for the dialog's handler, which lets the enabled state of the second
                    // flag be read right below.
                    plat::send(w, plat::Ev::Command, kBitmapFirstFlagItem,
                               plat::makeWparam(kBitmapFirstFlagItem, plat::BN_CLICKED),
                               intptr_t(plat::dlgItem(w, kBitmapFirstFlagItem)));
                    secondEnabledAfter = plat::isEnabled(plat::dlgItem(w, kBitmapSecondFlagItem));
                }
                // List positions count from 0 and formats from 1: position 1 must come back as
                // format 2, which also differs from the 3 passed in.
                SetDlgComboSel(w, kBitmapFormatItem, 1);
            },
            plat::IDOK);
        EXPECT_TRUE(answer);
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(secondEnabledBefore) << "the second flag only with the first";
        EXPECT_FALSE(optionsShown) << "no options object";
        if (c.tickFirst) {
            EXPECT_TRUE(secondEnabledAfter);
        }
        EXPECT_EQ(resolution, c.resolution);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(format, 2);
        EXPECT_EQ(second, 1);
    }
    // The Cancel case: the flag is ticked before the dialog is cancelled and the answer starts as
    // true, so the checks show both that false is returned and that the tick is dropped.
    int16_t format = 3, resolution = 150;
    uint8_t first = 0, second = 0;
    bool answer = true;
    Drive(
        "Bitmap Export Options", [&] { answer = RunBitmapSaveOptions(&format, &resolution, &first, &second, nullptr); },
        [&](plat::WindowId w) { CheckDlgItem(w, kBitmapFirstFlagItem, true); }, plat::IDCANCEL);
    EXPECT_FALSE(answer);
    EXPECT_EQ(format, 3);
    EXPECT_EQ(first, 0);
}

// An exporting writer's options: button 105 shows and asks the writer for
// its own options, without ending the dialog.
class CountingOptionsWriter : public Writer {
    IW_OBJECT_CLASS(CountingOptionsWriter, classid::kWriter)
public:
    // Only counts, so the test can tell one request from none or several.
    void ShowOptions(Object*) override { ++shown; }
    int shown = 0;
};

TEST_F(FileOptionDialogsTest, TheOptionsButtonAsksTheWriterForItsOptions) {
    OPtr<CountingOptionsWriter> writer(new CountingOptionsWriter());
    int16_t format = 1, resolution = 300;
    uint8_t first = 1, second = 0;
    bool visible = false, answer = false;
    Drive(
        "Bitmap Export Options",
        [&] { answer = RunBitmapSaveOptions(&format, &resolution, &first, &second, writer.get()); },
        [&](plat::WindowId w) {
            visible = plat::isVisible(plat::dlgItem(w, kBitmapOptionsItem));
            // Sent, not posted, so the writer has been asked before Drive posts OK. The true
            // answer afterwards shows that this button left the dialog running.
            plat::send(w, plat::Ev::Command, kBitmapOptionsItem, plat::makeWparam(kBitmapOptionsItem, plat::BN_CLICKED),
                       intptr_t(plat::dlgItem(w, kBitmapOptionsItem)));
        },
        plat::IDOK);
    EXPECT_TRUE(visible);
    EXPECT_EQ(writer->shown, 1);
    EXPECT_TRUE(answer) << "the dialog went on to OK";
}

TEST_F(FileOptionDialogsTest, TheNameListShowsTheNamesAndCancelStopsSilently) {
    // The second name has 300 characters and is expected in the list with 259, so this row proves
    // the cut; the short name would never reach the limit.
    const std::vector<std::string> names = {"Profile A.icc", std::string(300, 'x')};
    int32_t count = 0;
    size_t secondLength = 0;
    intptr_t end = 0;
    Drive(
        "Missing Profiles", [&] { end = ShowNameList(names); },
        [&](plat::WindowId w) {
            const plat::WindowId list = plat::dlgItem(w, kNameListItem);
            count = int32_t(plat::send(list, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0));
            secondLength = size_t(plat::send(list, plat::Ev::Control, plat::LB_GETTEXTLEN, 1, 0));
        },
        plat::IDOK);
    EXPECT_EQ(end, plat::IDOK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(secondLength, 259u);
    // Cancel leaves ShowNameList as an ExceptionRec, not as a return value. It is caught inside
    // the run callback so that it does not pass through Drive; the code stays -1 if nothing is
    // thrown.
    int32_t code = -1;
    Drive(
        "Missing Profiles",
        [&] {
            try {
                ShowNameList(names);
            } catch (const ExceptionRec& e) {
                code = e.code();
            }
        },
        [](plat::WindowId) {}, plat::IDCANCEL);
    EXPECT_EQ(code, err::kCancel);
}

// What the file dialog opened with, then the answer: a name typed and
// accepted, or "" for Cancel.
struct SeenFileDialog {
    bool seen = false;
    std::string key, title, filter, file;
};
// Call this before the dialog opens. It returns at once with an empty record, which the repeated
// step fills later; both share ownership of it, so neither can outlive the data. The step answers
// false to be run again and true when it is finished.
std::shared_ptr<SeenFileDialog> AnswerFileDialog(std::string answer) {
    auto seen = std::make_shared<SeenFileDialog>();
    plat::testing::repeatUntil([seen, answer] {
        const plat::WindowId frame = plat::testing::fileDialogFrame();
        if (!frame)
            return false;
        for (plat::WindowId child : plat::children(frame)) {
            // The dialog's record hangs as a property on one of the frame's children; children
            // without it are skipped. The pointer is only borrowed, so the texts are copied out
            // before the dialog is ended.
            auto* record = reinterpret_cast<CommonFileDialog*>(plat::prop(child, kCommonDialogProp));
            if (!record)
                continue;
            seen->seen = true;
            seen->key = record->GetKeyName();
            seen->title = plat::text(frame);
            seen->filter = record->GetSpec().filter;
            seen->file = record->GetSpec().file;
            // Ends the dialog when there is no answer, when the name is refused, and when the same
            // frame is still up after accepting. Otherwise the modal call would wait for ever and
            // the test would hang instead of failing.
            if (answer.empty() || !plat::testing::acceptFileDialog(answer) || plat::testing::fileDialogFrame() == frame)
                plat::endDialog(frame, 0);
            return true;
        }
        return false;
    });
    return seen;
}

// The extract dialog for each kind of embedded graphic: the filter list of
// its data type, or a filter made from the type's description; the name it
// was placed from without its folders; a name chosen without a dot takes
// the data type's extension. A linked graphic, an element that is not a
// placed graphic and Cancel give no file.
TEST_F(FileOptionDialogsTest, TheExtractDialogOffersTheTypesFilterAndTheOriginalName) {
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("iw-extract-" + std::to_string(::getpid()));
    // The save dialog moves the current folder to the chosen one (the
    // folder is removed at the end).
    const fs::path cwd = fs::current_path();
    fs::create_directories(folder);
    // Two image types outside the lists: one whose description names its
    // pattern, one whose pattern is every file (the chooser then adds no
    // extension of its own).
    MName* gif = RegisterDataType("DataTypeTestGIF");
    if (!gif)
        gif = FindDataType("DataTypeTestGIF");
    SetDataTypeDescription(gif, "GIF image (*.gif)");
    SetDataTypeRecord(gif, MatchRecordForPattern("*.gif"));
    MName* raw = RegisterDataType("DataTypeTestRaw");
    if (!raw)
        raw = FindDataType("DataTypeTestRaw");
    SetDataTypeDescription(raw, "Camera data (*.*)");
    // The description says "*.*" but the record says "*.raw", so the extension in "shot.raw" can
    // only have come from the type's record.
    SetDataTypeRecord(raw, MatchRecordForPattern("*.raw"));
    // Turns the readable form into the dialog's: "A|*.a|" becomes A, NUL, *.a, NUL and one more
    // NUL that ends the list.
    auto filterOf = [](std::string text) {
        std::replace(text.begin(), text.end(), '|', '\0');
        return text + '\0';
    };
    // Gives the graphic data of its own, and the original file name only where one is passed; the
    // EPS row passes null and so expects an empty proposed name.
    auto embedded = [](Import* graphic, const char* original) {
        OPtr<DataList> data(NewDataList(0));
        graphic->SetData(data.get());
        if (original) {
            if (!graphic->GetAttrList()) {
                OPtr<PropLst> attrs(NewPropLst());
                graphic->SetAttrList(attrs.get());
            }
            OPtr<MString> name(NewMString(original));
            graphic->SetAttr(PropKey(Key::kEmbedOriginalFileName), name.get());
        }
    };
    auto image = [&](const char* type, const char* original) {
        OPtr<ImageImport> made(NewImageImport());
        made->SetStoredDataType(MNameIntern(type));
        embedded(made.get(), original);
        return OPtr<Import>(made.get());
    };
    auto eps = [&](const char* original) {
        OPtr<EPSImport> made(NewEPSImport());
        embedded(made.get(), original);
        return OPtr<Import>(made.get());
    };
    // The original names use backslashes, colons and slashes, and each must be reduced to its last
    // part. The typed name then differs from the chosen one only where it has no dot: "badge"
    // gives "badge.png", while "shot.v2" stays.
    const struct {
        const char* label;
        OPtr<Import> graphic;
        std::string filter, proposed, typed, chosen;
    } cases[] = {
        {"TIFF from a Windows path", image("DataTypeTIFF", "C:\\art\\scans\\logo.tif"), LoadListString(1064, 2),
         "logo.tif", "logo.tif", "logo.tif"},
        {"PNG, a name without a dot", image("DataTypePNG", "HD:art:badge.png"), LoadListString(1067, 2),
         "badge.png", "badge", "badge.png"},
        {"LRG", image("DataTypeLRG", "/home/me/paint.lrg"), LoadListString(1066, 2), "paint.lrg", "paint.lrg",
         "paint.lrg"},
        {"placed EPS, no kept name", eps(nullptr), LoadListString(1065, 2), "", "figure", "figure.eps"},
        {"a description with its pattern", image("DataTypeTestGIF", "anim.gif"), "GIF image (*.gif)|*.gif|",
         "anim.gif", "frame", "frame.gif"},
        {"the type's own extension where the filter names none", image("DataTypeTestRaw", "shot.raw"),
         "Camera data (*.*)|*.*|", "shot.raw", "shot", "shot.raw"},
        {"a name with a dot keeps it", image("DataTypeTestRaw", "shot.raw"), "Camera data (*.*)|*.*|",
         "shot.raw", "shot.v2", "shot.v2"},
    };
    for (const auto& c : cases) {
        // The answer is a full path, so the result does not depend on the folder the chooser
        // starts in.
        auto seen = AnswerFileDialog((folder / c.typed).string());
        OPtr<IWFile> file;
        {
            plat::testing::ExpectModalRuns driven;
            file = AskExtractFile(c.graphic.get());
        }
        ASSERT_TRUE(seen->seen) << c.label;
        EXPECT_EQ(seen->key, "Extract") << c.label;
        EXPECT_EQ(seen->title, LoadListString(22214, kExtractTitleItem)) << c.label;
        EXPECT_EQ(seen->filter, filterOf(c.filter)) << c.label;
        EXPECT_EQ(seen->file, c.proposed) << c.label;
        ASSERT_TRUE(file) << c.label;
        std::string path;
        file->GetPath(path);
        EXPECT_EQ(path, (folder / c.chosen).string()) << c.label;
        EXPECT_FALSE(fs::exists(folder / c.chosen)) << c.label << ": choosing writes nothing";
    }
    // Nothing to extract: no dialog.
    OPtr<Import> linked = image("DataTypeTIFF", "logo.tif");
    OPtr<FileDescriptor> descriptor(NewFileDescriptor());
    FileDescriptor* slot = descriptor.get();
    // The graphic still has embedded data and an original name, so the link alone must make the
    // extract refuse it. No answer is armed for these two calls, because no dialog may open.
    linked->GetSetFileDesc(&slot, false);
    EXPECT_FALSE(AskExtractFile(linked.get()));
    EXPECT_FALSE(AskExtractFile(nullptr));
    // Cancelled.
    auto cancelled = AnswerFileDialog("");
    {
        plat::testing::ExpectModalRuns driven;
        EXPECT_FALSE(AskExtractFile(image("DataTypePNG", "a.png").get()));
    }
    EXPECT_TRUE(cancelled->seen);
    // Leaves the folder before removing it, so later tests do not run from a directory that is
    // gone.
    fs::current_path(cwd);
    fs::remove_all(folder);
}

// The pattern is the text in the last pair of brackets, so "Two (a) kinds (*.k1;*.k2)" gives
// "*.k1;*.k2" and not "a". A description that already has bars, has no brackets or never closes
// them comes back unchanged.
TEST(ExtractFilter, ADescriptionGetsItsPatternAsTheSecondHalf) {
    const struct {
        const char* description;
        const char* filter;
    } cases[] = {
        {"GIF image (*.gif)", "GIF image (*.gif)|*.gif|"},
        {"Two (a) kinds (*.k1;*.k2)", "Two (a) kinds (*.k1;*.k2)|*.k1;*.k2|"},
        {"Made (*.m)|*.m|", "Made (*.m)|*.m|"},
        {"No pattern", "No pattern"},
        {"Unclosed (*.x", "Unclosed (*.x"},
        {"", ""},
    };
    // The bars are still bars at this stage; the NUL-separated form is what the dialog itself was
    // seen with in the test above.
    for (const auto& c : cases)
        EXPECT_EQ(ExtractFilterFromDescription(c.description), c.filter) << c.description;
}

}  // namespace
}  // namespace fwtest::file_option_dialogs_test
