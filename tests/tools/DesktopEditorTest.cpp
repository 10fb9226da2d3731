// Launch and edit through the desktop's editors: a fake editor (a script
// the test writes, installed as a desktop entry in private XDG folders)
// gets the image's file as one exact argument, its save ends the wait, and
// the document takes the change; without any program the "no editor" path
// runs; the wait dialog's own endings.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Db/EditHelpers.h"
#include "Core/Db/ImageImport.h"
#include "Core/Object/MFile.h"
#include "Core/Object/UString.h"
#include "Core/Props/Data.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Props/Prefs.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "Win/View/ViewCommands.h"
#include "tests/tools/ToolTestSupport.h"
#include "Core/Mutant/ClipFormatTable.h"
#include "tools/ComponentDialogs.h"
#include "tools/DesktopEditorComponent.h"
#include "tools/LaunchAndEdit.h"
#include "tools/LaunchEditorRecord.h"
#include "tools/TransferWait.h"

namespace iw::tooltest {
namespace desktop_editor_test {

namespace fs = std::filesystem;

// Binary mode keeps zero bytes and exact sizes, which the argument record and the image
// comparisons depend on. A file that cannot be opened gives an empty string rather than an error,
// so an editor that never ran shows up as an empty argument list.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> TiffBytes() {
    const std::string bytes = ReadAll(fs::path(IW_TEST_DATA_DIR) / "tiff-strips" / "rgb-lzw-predictor.tif");
    return {bytes.begin(), bytes.end()};
}

// Each test runs in its own folder tree with the environment pointed at it. The usual order is to
// install an editor, place and select one image, then call Launch, which answers the modal dialogs
// while launch and edit is blocked inside them. The editor is a separate process, so what it saw
// comes back through files, read once Launch has returned.
class DesktopEditorTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        // The process id keeps test processes that run at the same time apart, and the removal
        // below clears what an earlier process with the same id may have left. The path is taken
        // before TMPDIR is changed, so the root itself lies in the real temporary folder.
        root = fs::temp_directory_path() / ("iw-desktop-editor-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data" / "applications");
        // The old values are copied out before the first setenv, since setenv may invalidate the
        // pointer getenv returned. An unset variable is kept as nullopt and not as an empty
        // string, because TearDown has to unset it again rather than set it to nothing.
        for (const char* v : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "TMPDIR"}) {
            const char* old = std::getenv(v);
            saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root / "sysdata").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root / "sysconfig").c_str(), 1);
        // The folder must exist before TMPDIR names it: temp_directory_path reports an error for a
        // path that is not a directory. The embedded image test expects its private copy below
        // this folder.
        fs::create_directories(root / "tmp");
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
        ::setenv("IW_EDIT_RECORD", (root / "argv.bin").c_str(), 1);
        SetPrefByName("WarnBeforeLaunchAndEdit", "No");
        // The embedded image test expects a file name ending in "-1", so the counter has to start
        // afresh whichever tests ran before in this process.
        ResetEmbeddedItemCounter();
        InstallDesktopEditorComponent();
        // The tests compare PendingErrorCount with exact numbers, so errors left by earlier tests
        // must not be counted.
        ClearPendingErrors();
        // The wait polls every 20 ms instead of every half second: the
        // same polls, without the idle time between them.
        SetTransferWaitMsForTesting(20);
    }
    void TearDown() override {
        SetTransferWaitMsForTesting(0);
        ClearPendingErrors();
        SetLaunchComponentFactory(nullptr);
        ResetClipboardFormatTable();
        // Puts back each saved variable, or removes it if it was unset before SetUp. This comes
        // before the folder is deleted, so the variables never name a tree that is already gone.
        for (auto& [name, value] : saved)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        ::unsetenv("IW_EDIT_RECORD");
        fs::remove_all(root);
        ToolTest::TearDown();
    }
    // The fake editor: writes its arguments (each ended by a zero byte) and
    // the bytes of the file it got, then saves a change to that file.
    void InstallFakeEditor() {
        // The space in the script's name is deliberate: the Exec line below must quote the path,
        // and the program is only found if that quoting is honoured.
        const fs::path script = root / "bin" / "fake editor.sh";
        fs::create_directories(script.parent_path());
        // The order in the script matters: the input is copied to the ".in" file before the change
        // is appended, so that file holds exactly what the editor was given. With a poll every 20
        // ms, the 0.3 s pause leaves room for about 15 polls, enough for the wait to be seen
        // before the save ends it. The temporary stream closes at the end of the statement, so the
        // script is complete on disk before it is made executable.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "printf '%s\\0' \"$@\" > \"$IW_EDIT_RECORD\"\n"
                                 "cat -- \"$1\" > \"$IW_EDIT_RECORD.in\"\n"
                                 "sleep 0.3\n"
                                 "printf 'edited' >> \"$1\"\n";
        ::chmod(script.c_str(), 0755);
        // The %f stands for a single file and is replaced by its path. The MimeType line is what
        // makes this program an editor for the TIFF images the tests place.
        std::ofstream(root / "data" / "applications" / "fake-editor.desktop")
            << "[Desktop Entry]\nType=Application\nName=Fake Editor\nExec=\"" << script.string()
            << "\" %f\nMimeType=image/tiff;image/png;\n";
    }
    // The image gets a file descriptor and no data of its own, which makes it the linked case.
    // GetSetFileDesc takes the address of a plain pointer, hence the slot variable; desc keeps the
    // object alive during the call.
    ImageImport* PlaceLinked(const fs::path& file) {
        OPtr<ImageImport> image(NewImageImport());
        image->SetBounds(FixedRect{F(20), F(20), F(80), F(80)});
        OPtr<FileDescriptor> desc(NewFileDescriptor());
        OPtr<MFile> mfile(NewMFile(file.string(), nullptr));
        desc->SetFile(mfile.get());
        OPtr<UString> text(NewUString(file.c_str()));
        desc->SetPath(text.get());
        FileDescriptor* slot = desc.get();
        image->GetSetFileDesc(&slot, false);
        return Select(image.get());
    }
    // The counterpart of PlaceLinked: the bytes go into the image's own data list and no file is
    // named, so an editor can only be given a copy.
    ImageImport* PlaceEmbedded(const std::vector<uint8_t>& bytes) {
        OPtr<ImageImport> image(NewImageImport());
        image->SetBounds(FixedRect{F(20), F(20), F(80), F(80)});
        OPtr<DataList> data(NewDataList(0));
        BlobWriteBytes(data.get(), 0, int32_t(bytes.size()), bytes.data());
        image->SetData(data.get());
        return Select(image.get());
    }
    // Makes the image the whole selection, which is what launch and edit works on. The returned
    // pointer owns nothing: the callers' OPtr is gone when they return, and the element then lives
    // on through the layer it was added to.
    ImageImport* Select(ImageImport* image) {
        Add(image);
        OPtr<MList> list(NewMList());
        list->Append(image);
        doc->SetSelection(list.get(), true);
        return image;
    }
    // Runs launch and edit; `choose` acts on the editor choice when it
    // shows (it must end it), and the wait is left to end by itself.
    struct Seen {
        bool choiceShown = false;
        bool waitShown = false;
        // The two flags start as the opposite of what the linked image test expects, so a wait
        // that never appeared cannot pass for one with the right buttons.
        bool waitOkEnabled = false, waitCancelEnabled = true;
        std::string waitText;
    };
    Seen Launch(std::function<void(plat::WindowId)> choose, bool viaCommand = false) {
        Seen seen;
        plat::testing::ExpectModalRuns driven;
        // The polling must be set up before launch and edit starts, because that call does not
        // return until its dialogs have closed. The callback captures local variables by
        // reference.
        plat::testing::repeatUntil([&]() {
            if (plat::WindowId c = ShownEditorChoice()) {
                if (!seen.choiceShown) {
                    // Set before choose runs, so a later poll that still finds the dialog open
                    // does not answer it a second time.
                    seen.choiceShown = true;
                    choose(c);
                }
                return false;
            }
            // The wait's state is taken once, at first sight, and no button is pressed here. A
            // test that uses Launch therefore needs an editor that saves, or a choice that is
            // cancelled.
            if (plat::WindowId w = ShownTransferWait(); w && !seen.waitShown) {
                seen.waitShown = true;
                seen.waitOkEnabled = plat::isEnabled(plat::dlgItem(w, plat::IDOK));
                seen.waitCancelEnabled = plat::isEnabled(plat::dlgItem(w, plat::IDCANCEL));
                seen.waitText = plat::text(plat::dlgItem(w, kTransferWaitText));
            }
            // Returning false keeps the polling alive after the choice has closed, since the wait
            // dialog comes later; stopRepeats ends it.
            return false;
        });
        if (viaCommand) {
            // The view's command 585, as the menus and the context menu send it.
            ViewCommands commands(view.get(), nullptr);
            EXPECT_TRUE(commands.HasCommand(585, false, 0)) << "the menus offer it";
            EXPECT_TRUE(commands.ObeyCommand(585, nullptr, false, 0));
        } else {
            view->LaunchAndEdit();
        }
        // Must come before the return: the callback still refers to seen and choose, which end
        // with this function.
        plat::testing::stopRepeats();
        return seen;
    }
    // Splits at the zero bytes, so spaces, quotes and line breaks inside an argument survive: "a
    // b", zero, "c", zero gives two arguments. A tail without its zero is dropped. An editor
    // started with no argument reads as one empty argument, because the shell's printf runs its
    // format once even then.
    static std::vector<std::string> RecordedArgs(const fs::path& record) {
        std::vector<std::string> args;
        std::string all = ReadAll(record), one;
        for (char c : all) {
            if (c == '\0') {
                args.push_back(one);
                one.clear();
            } else {
                one += c;
            }
        }
        return args;
    }
    fs::path root;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(DesktopEditorTest, ALinkedImageGoesToTheDesktopEditorAndItsSaveIsReadInPlace) {
    InstallFakeEditor();
    const std::vector<uint8_t> tiff = TiffBytes();
    // The name holds a space, a semicolon, a command substitution and both kinds of quotes. If a
    // shell split or expanded it on the way, the recorded argument would differ from the path, or
    // a file called "pwned" would appear.
    const fs::path file = root / "pics" / "my pic; $(touch pwned) \"q\" 'r'.tif";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), std::streamsize(tiff.size()));
    ImageImport* image = PlaceLinked(file);
    // The host's table names the image's data type with a format the
    // component knows.
    const std::string format = ClipboardFormatName(image->GetDataType());
    ASSERT_EQ(format, "kPexCfFormat_TIFF");
    ASSERT_NE(MakeDesktopEditorComponent()->FormatId(format), 0);

    int rows = -1;
    const Seen seen = Launch([&](plat::WindowId choice) {
        // The rows are counted while the dialog is open. No row is selected here, so OK takes the
        // one the dialog starts with.
        rows = int(plat::sendDlgItem(choice, kEditorChoiceList, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0));
        plat::send(choice, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
    });
    EXPECT_TRUE(seen.choiceShown);
    EXPECT_EQ(rows, 1) << "the one program of the type";
    EXPECT_TRUE(seen.waitShown);
    EXPECT_TRUE(seen.waitOkEnabled);
    EXPECT_FALSE(seen.waitCancelEnabled);
    EXPECT_NE(seen.waitText.find("Fake Editor"), std::string::npos) << seen.waitText;
    EXPECT_EQ(RecordedArgs(root / "argv.bin"), (std::vector<std::string>{file.string()}));
    EXPECT_FALSE(fs::exists(file.parent_path() / "pwned"));
    // The command's file would land in the working directory of whoever ran it, so both the
    // picture's folder and the test's own are checked.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    EXPECT_NE(ReadAll(file).find("edited"), std::string::npos) << "the wait ended on the save";
    EXPECT_EQ(PendingErrorCount(), 0);
    EXPECT_EQ(doc->UndoCommand(), nullptr) << "the same file: read again, no command";
    EXPECT_EQ(image->GetFileDesc()->GetPathText(), file.string());

    // The editor is remembered for the type: no choice the second time.
    fs::remove(root / "argv.bin");
    // The record was deleted first, so the argument check below can only be met by a second run.
    // If the choice did appear, cancelling would close it, and the test would fail on its
    // expectations instead of hanging.
    const Seen again = Launch([](plat::WindowId choice) { plat::send(choice, plat::Ev::Command, plat::IDCANCEL, 0, 0); });
    EXPECT_FALSE(again.choiceShown);
    EXPECT_TRUE(again.waitShown);
    EXPECT_EQ(RecordedArgs(root / "argv.bin"), (std::vector<std::string>{file.string()}));
}

TEST_F(DesktopEditorTest, AnEmbeddedImageIsEditedAsAPrivateCopyAndComesBackAsOneCommand) {
    InstallFakeEditor();
    const std::vector<uint8_t> tiff = TiffBytes();
    ImageImport* image = PlaceEmbedded(tiff);
    const std::string type = image->GetTypeText();
    Launch([](plat::WindowId choice) {
        plat::send(choice, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
    });
    const std::vector<std::string> args = RecordedArgs(root / "argv.bin");
    ASSERT_EQ(args.size(), 1u);
    const fs::path copy = args[0];
    // The copy sits in a folder of its own directly below TMPDIR, hence the parent of the parent.
    // The check further down that the folder is gone covers the copy as well.
    EXPECT_EQ(copy.parent_path().parent_path(), root / "tmp");
    EXPECT_EQ(copy.stem().string(), type + "-1");
    // The copy itself cannot be compared: it has been changed and removed by now. The script's
    // ".in" file was written before the change.
    EXPECT_EQ(ReadAll(root / "argv.bin.in"), std::string(tiff.begin(), tiff.end())) << "the editor got the bytes";
    EXPECT_FALSE(fs::exists(copy.parent_path())) << "the copy goes once the edit is back";
    EXPECT_EQ(PendingErrorCount(), 0);
    Layer* layer = doc->GetDefaultLayer();
    ASSERT_EQ(layer->GetCount(), 1);
    // Looks the element up anew on each call, because the edit and its undo may put another object
    // in the layer; the pointer from PlaceEmbedded is not used after the launch. The size is -1
    // when there is no image or no stream, which cannot be confused with empty content.
    auto contentSize = [&]() {
        auto* now = ObjectCast<ImageImport>(layer->GetElem(0));
        OPtr<MStream> stream = now ? now->OpenContentStream() : OPtr<MStream>();
        const int32_t size = stream ? stream->GetSize() : -1;
        if (stream)
            stream->Close();
        return size;
    };
    // The script appends "edited", six bytes, so the size must grow by exactly 6 and fall back by
    // 6 after the undo.
    EXPECT_EQ(contentSize(), int32_t(tiff.size() + 6)) << "the edited bytes";
    ASSERT_NE(doc->UndoCommand(), nullptr) << "one undoable command";
    EXPECT_EQ(contentSize(), int32_t(tiff.size())) << "undone: the bytes before";
}

// An editor that saves another picture over the linked file: the element
// shows it; Done with no save seen reads the file again in place too.
TEST_F(DesktopEditorTest, TheLinkedFileIsReadAgainAfterASaveAndAfterDone) {
    const fs::path data = fs::path(IW_TEST_DATA_DIR) / "tiff-strips";
    const fs::path script = root / "bin" / "replace.sh";
    fs::create_directories(script.parent_path());
    // With IW_EDIT_SOURCE set, the script copies that picture over the file it was given; with it
    // empty, it leaves the file alone. The final exit 0 is needed for the empty case, where the
    // failed test would otherwise become the script's exit status.
    std::ofstream(script) << "#!/bin/sh\n[ -n \"$IW_EDIT_SOURCE\" ] && sleep 0.3 && cp -- \"$IW_EDIT_SOURCE\" \"$1\"\nexit 0\n";
    ::chmod(script.c_str(), 0755);
    std::ofstream(root / "data" / "applications" / "replace.desktop")
        << "[Desktop Entry]\nType=Application\nName=Replace\nExec=" << script.string() << " %f\nMimeType=image/tiff;\n";
    const fs::path file = root / "linked.tif";
    fs::copy_file(data / "rgb-lzw-predictor.tif", file);
    ImageImport* image = PlaceLinked(file);
    // Read before the edit for the comparisons below. A linked image is read again in place, so
    // the same pointer serves through both launches, unlike in the embedded test.
    const std::string colour = image->GetTypeText();
    auto ok = [](plat::WindowId choice) {
        plat::send(choice, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
    };
    ::setenv("IW_EDIT_SOURCE", (data / "grey8-lzw.tif").c_str(), 1);
    Launch(ok);
    const std::string grey = image->GetTypeText();
    EXPECT_NE(grey, colour) << "the saved picture is shown";
    // Changed behind the program's back; the editor saves nothing and the
    // user says Done.
    ::setenv("IW_EDIT_SOURCE", "", 1);
    // The file now holds the colour picture while the element still shows the grey one. Only a
    // fresh read of the file can bring the first type text back.
    fs::copy_file(data / "rgb-lzw-predictor.tif", file, fs::copy_options::overwrite_existing);
    // Launch cannot be used for this run: it never presses a button on the wait, and this time no
    // save comes to end it. The callback answers the choice should it appear, then presses Done
    // and finishes.
    plat::testing::ExpectModalRuns driven;
    plat::testing::repeatUntil([&]() {
        if (plat::WindowId choice = ShownEditorChoice()) {
            ok(choice);
            return false;
        }
        if (plat::WindowId w = ShownTransferWait()) {
            plat::send(w, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
            return true;
        }
        return false;
    });
    // Leaves the error count at the end of the test to this second run alone.
    ClearPendingErrors();
    view->LaunchAndEdit();
    plat::testing::stopRepeats();
    ::unsetenv("IW_EDIT_SOURCE");
    EXPECT_EQ(image->GetTypeText(), colour) << "Done read the file again";
    EXPECT_TRUE(IdleUpdateRequested()) << "and the change goes out to the views";
    EXPECT_EQ(PendingErrorCount(), 0);
}

TEST_F(DesktopEditorTest, WithoutAProgramForTheTypeTheNoEditorPathRuns) {
    // A desktop entry for another type only.
    std::ofstream(root / "data" / "applications" / "text.desktop")
        << "[Desktop Entry]\nType=Application\nName=Text\nExec=true %f\nMimeType=text/plain;\n";
    PlaceEmbedded(TiffBytes());
    // The starting values are all wrong answers (-1 rows, no message, OK enabled), so a choice
    // that never opened cannot satisfy the checks.
    int rows = -1;
    bool noneShown = false, okEnabled = true;
    const Seen seen = Launch([&](plat::WindowId choice) {
        rows = int(plat::sendDlgItem(choice, kEditorChoiceList, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0));
        noneShown = plat::isVisible(plat::dlgItem(choice, kEditorChoiceNone));
        okEnabled = plat::isEnabled(plat::dlgItem(choice, plat::IDOK));
        // Cancel is the way out here, since OK is expected to be disabled. The true passed to
        // Launch sends this run through the view's command instead of the direct call, which also
        // checks that the command is offered.
        plat::send(choice, plat::Ev::Command, plat::IDCANCEL, plat::makeWparam(plat::IDCANCEL, 0), 0);
    }, true);
    EXPECT_TRUE(seen.choiceShown);
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(noneShown);
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(seen.waitShown) << "nothing was started";
    // An assertion and not an expectation, because the next line reads entry 0.
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, -1) << "no editor";
    EXPECT_EQ(doc->UndoCommand(), nullptr);
}

TEST_F(DesktopEditorTest, TheDesktopsProgramsAreComponentsGroupedByKind) {
    const fs::path apps = root / "data" / "applications";
    // The programs differ only in name and types; their command is never run, since the test only
    // lists and chooses them.
    auto entry = [&](const char* file, const char* name, const char* types) {
        std::ofstream(apps / file) << "[Desktop Entry]\nType=Application\nName=" << name
                                   << "\nExec=true %f\nMimeType=" << types << "\n";
    };
    entry("png-own.desktop", "Zebra Paint", "image/png;");
    entry("png-more.desktop", "Another PNG Tool", "image/png;image/tiff;");
    entry("jpeg.desktop", "Photo Viewer", "image/jpeg;");
    entry("text.desktop", "Text", "text/plain;");
    fs::create_directories(root / "config");
    // This makes "Zebra Paint" the default for PNG. By name it would come after "Another PNG
    // Tool", so its first place in the result has to come from this setting and not from sorting.
    std::ofstream(root / "config" / "mimeapps.list") << "[Default Applications]\nimage/png=png-own.desktop\n";

    struct Program {
        std::string name;
        int32_t kind;
        std::string path;
        // Lets whole lists be compared at once, with name, kind and path all having to match in
        // order.
        bool operator==(const Program&) const = default;
    };
    auto offered = [](const std::string& format) {
        std::vector<Program> out;
        ComponentRef<ComponentEnumerator> e = NewDesktopProgramEnumerator(format);
        EnumeratedComponent* item = nullptr;
        // Next returns 0 for as long as it delivers an item. Adopt takes over the reference that
        // came with the item, so each one is released at the end of its round.
        while (e->Next(1, &item, nullptr) == 0) {
            auto held = ComponentRef<EnumeratedComponent>::Adopt(item);
            Program p;
            EXPECT_EQ(held->GetKind(&p.kind), 0);
            EXPECT_TRUE(GetDesktopProgram(held.get(), &p.name, &p.path));
            EXPECT_EQ(ComponentName(*held), p.name);
            out.push_back(p);
        }
        return out;
    };
    // The type's own program, its other programs, then every other image
    // program once.
    const std::vector<Program> png = {{"Zebra Paint", 1, (apps / "png-own.desktop").string()},
                                      {"Another PNG Tool", 2, (apps / "png-more.desktop").string()},
                                      {"Photo Viewer", 4, (apps / "jpeg.desktop").string()}};
    // "Another PNG Tool" also handles TIFF but must be listed once, under the PNG group. The text
    // program must not appear, as it handles no image type.
    EXPECT_EQ(offered("kPexCfFormat_PNG"), png);
    EXPECT_TRUE(offered("kPexCfFormat_Unknown").empty());

    // Chosen in the component choice: the rows by kind, the last group's
    // program taken.
    ComponentRef<ComponentEnumerator> e = NewDesktopProgramEnumerator("kPexCfFormat_PNG");
    std::vector<std::string> rows;
    plat::testing::ExpectModalRuns driven;
    plat::testing::repeatUntil([&]() {
        const plat::WindowId w = ShownComponentChoice();
        if (!w)
            return false;
        // The count includes the separator rows, so three programs in three groups give five rows.
        const intptr_t count = plat::sendDlgItem(w, kComponentChoiceList, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0);
        for (intptr_t i = 0; i < count; ++i) {
            // The list writes the row's text into this buffer, so it must hold the longest row;
            // the separators are 120 dashes.
            char text[256] = {};
            plat::sendDlgItem(w, kComponentChoiceList, plat::Ev::Control, plat::LB_GETTEXT, uintptr_t(i),
                              reinterpret_cast<intptr_t>(text));
            rows.push_back(text);
        }
        // Rows count from 0 and separators take a number too: 0 is Zebra Paint, 1 dashes, 2
        // Another PNG Tool, 3 dashes, 4 Photo Viewer. The choice must map row 4 back to the third
        // program.
        plat::sendDlgItem(w, kComponentChoiceList, plat::Ev::Control, plat::LB_SETCURSEL, 4, 0);
        plat::send(w, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
        // Ends the polling after one pass; a second pass over the same dialog would add every row
        // again.
        return true;
    });
    ComponentRef<EnumeratedComponent> chosen = ChooseComponent(*e, true);
    plat::testing::stopRepeats();
    const std::string dashes(120, '-');
    EXPECT_EQ(rows, (std::vector<std::string>{"Zebra Paint", dashes, "Another PNG Tool", dashes, "Photo Viewer"}));
    std::string name, path;
    ASSERT_TRUE(GetDesktopProgram(chosen.get(), &name, &path));
    EXPECT_EQ(name, "Photo Viewer");
}

TEST_F(DesktopEditorTest, TheWaitEndsOnTheTransfersStateOrTheUsersWord) {
    struct Case {
        const char* what;
        // The 64-bit type keeps a code such as 0x800412C8 positive, so it can be compared
        // unchanged with the error the wait reports.
        std::vector<int64_t> states;  // what the polls answer, the last repeated
        uint32_t press;               // 0: none
        bool earlyAccept;
        intptr_t end;
        bool hasResult;
        int64_t error;
        bool stopped;
    };
    // The first, fourth and fifth cases end through the transfer's state with no button pressed;
    // the others need the user. Done counts as OK with or without a result: pressed at once it
    // leaves hasResult false, after a partial state it leaves it true.
    const Case cases[] = {
        {"complete", {1, 1, kTransferComplete}, 0, true, plat::IDOK, true, 0, false},
        {"Done at once", {1}, plat::IDOK, true, plat::IDOK, false, 0, true},
        {"partial, then Done", {kTransferPartial, 1}, plat::IDOK, false, plat::IDOK, true, 0, true},
        {"cancelled by the component", {1, kTransferCancelled}, 0, false, plat::IDCANCEL, false, 0, false},
        {"failed", {0x800412C8}, 0, false, plat::IDCANCEL, false, 0x800412C8, false},
        {"Cancel", {1}, plat::IDCANCEL, false, plat::IDCANCEL, false, 0, true},
    };
    for (const Case& c : cases) {
        size_t polls = 0;
        int64_t stopCode = 0;
        TransferWaitRecord r;
        // The index stops at the last state while polls goes on counting. For {1, 1,
        // kTransferComplete} the polls answer 1, 1, complete, and complete from then on. The
        // running count also tells the callback below when every state has been given out.
        r.poll = [&]() { return c.states[std::min(polls++, c.states.size() - 1)]; };
        // Stays at 0 unless the wait calls stop, which is how the test tells an ending by the user
        // from one by the transfer.
        r.stop = [&](int64_t code) { stopCode = code; };
        r.name = "Thing";
        r.earlyAccept = c.earlyAccept;
        plat::testing::ExpectModalRuns driven;
        plat::testing::repeatUntil([&]() {
            const plat::WindowId w = ShownTransferWait();
            if (!w)
                return false;
            // Pressed once the last state is reached (a partial result
            // enables OK on its way).
            if (c.press && polls >= c.states.size()) {
                // For the partial case this happens only after the second poll, when the state is
                // back to 1. OK must therefore still work because of the partial result seen
                // earlier, as earlyAccept is false there.
                plat::send(w, plat::Ev::Command, c.press, plat::makeWparam(c.press, 0), 0);
                return true;
            }
            return false;
        });
        EXPECT_EQ(RunTransferWait(r), c.end) << c.what;
        plat::testing::stopRepeats();
        EXPECT_EQ(r.hasResult, c.hasResult) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
        // Both of the user's buttons stop the transfer with the cancelled code, Done included. A
        // transfer that completed, failed or cancelled itself is not stopped again.
        EXPECT_EQ(stopCode, c.stopped ? kTransferCancelled : 0) << c.what;
        EXPECT_TRUE(r.finished);
        // The dialog must be gone before the next case starts, or its callback could press a
        // button on the old window.
        EXPECT_EQ(ShownTransferWait(), 0u);
    }
}

}  // namespace desktop_editor_test
}  // namespace iw::tooltest
