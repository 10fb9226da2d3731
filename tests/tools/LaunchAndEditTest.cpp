// Launch and edit of placed images through a launch component that the
// test plays: the editor chosen once and remembered, the names handed
// over, and what the returned file or data does to the document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/EditHelpers.h"
#include "Core/Db/ImageImport.h"
#include "Core/Object/MFile.h"
#include "Core/Object/UString.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Props/Prefs.h"
#include "tests/tools/ToolTestSupport.h"
#include "Core/Mutant/ClipFormatTable.h"
#include "Core/Object/MName.h"
#include "tools/LaunchAndEdit.h"
#include "tools/LaunchComponent.h"
#include "Core/Db/Shapes.h"

namespace iw::tooltest {
namespace launch_and_edit_test {

// What the played component saw and answers.
struct Script {
    // Both counters go up on entry to their call, so resolves also counts attempts that end in
    // kLaunchEditorNotFound.
    int chooses = 0;
    int resolves = 0;
    std::vector<LaunchTransfer> launches;
    int64_t launchCode = kLaunchOk;
    LaunchResult result;
};
// The factory is a plain function without room for state, so the component finds the running
// test's script through this pointer. Its methods use it unchecked, so they may run only between
// the fixture's SetUp and TearDown.
Script* g_script = nullptr;

class PlayedEditor : public LaunchEditorObject {
public:
    EditorRecord GetRecord() const override {
        // Only the two ends of the 512 bytes are marked. ResolveEditor tests byte 0, so an editor
        // is found again only if the record chosen earlier came back from the preferences with
        // that byte intact.
        EditorRecord r{};
        r[0] = 0x12;
        r[511] = 0x34;
        return r;
    }
    std::string GetName() const override { return "/usr/bin/played-editor"; }
};

class PlayedComponent : public LaunchComponent {
public:
    // Two answers are enough to tell which name was looked up: 7 for the one TIFF name, 9 for any
    // other.
    int32_t FormatId(const std::string& name) override { return name == "kPexCfFormat_TIFF" ? 7 : 9; }
    int64_t ResolveEditor(const RememberedEditor& remembered, std::unique_ptr<LaunchEditorObject>* editor) override {
        ++g_script->resolves;
        if (remembered.record[0] != 0x12)
            return kLaunchEditorNotFound;
        *editor = std::make_unique<PlayedEditor>();
        return kLaunchOk;
    }
    int64_t ChooseEditor(int32_t, std::unique_ptr<LaunchEditorObject>* editor) override {
        ++g_script->chooses;
        *editor = std::make_unique<PlayedEditor>();
        return kLaunchOk;
    }
    int64_t LaunchAndWait(LaunchEditorObject&, const LaunchTransfer& transfer, LaunchResult* result) override {
        g_script->launches.push_back(transfer);
        *result = g_script->result;
        return g_script->launchCode;
    }
};

std::unique_ptr<LaunchComponent> MakePlayed() {
    return std::make_unique<PlayedComponent>();
}

class LaunchAndEditTest : public ToolTest {
protected:
    // The script is in place before the factory that leads to it. The counter is reset so that
    // embedded names start at -1 in each test, and errors are cleared last so that only those
    // posted by the test body are counted.
    void SetUp() override {
        ToolTest::SetUp();
        g_script = &script;
        SetLaunchComponentFactory(&MakePlayed);
        ResetEmbeddedItemCounter();
        SetPrefByName("WarnBeforeLaunchAndEdit", "No");
        dir = std::filesystem::temp_directory_path() / ("iw_launch_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ClearPendingErrors();
    }
    void TearDown() override {
        ClearPendingErrors();
        // The factory goes before g_script is nulled, so no played component can be made that
        // would follow a null pointer. The format table is reset because one test puts its own
        // name in it.
        SetLaunchComponentFactory(nullptr);
        ResetClipboardFormatTable();
        g_script = nullptr;
        std::filesystem::remove_all(dir);
        ToolTest::TearDown();
    }
    // A placed image on the page, selected, of a data type the format
    // table carries.
    ImageImport* Placed(const char* linkedName) {
        // The local OPtr ends with this function, so the raw pointer handed back relies on the
        // document that Add puts the image in.
        OPtr<ImageImport> image(NewImageImport());
        image->SetBounds(FixedRect{F(20), F(20), F(80), F(80)});
        if (linkedName) {
            const std::string path = File(linkedName);
            OPtr<FileDescriptor> desc(NewFileDescriptor());
            OPtr<MFile> file(NewMFile(path, nullptr));
            desc->SetFile(file.get());
            OPtr<UString> text(NewUString(path.c_str()));
            desc->SetPath(text.get());
            FileDescriptor* slot = desc.get();
            image->GetSetFileDesc(&slot, false);
        }
        Add(image.get());
        OPtr<MList> list(NewMList());
        list->Append(image.get());
        doc->SetSelection(list.get(), true);
        return image.get();
    }
    std::string File(const char* name) {
        const std::string path = (dir / name).string();
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before its path is returned. An existing file of that name is overwritten.
        std::ofstream(path) << "bytes of " << name;
        return path;
    }
    std::string LinkedPath(ImageImport* image) {
        return image->GetFileDesc() ? image->GetFileDesc()->GetPathText() : "";
    }
    Script script;
    std::filesystem::path dir;
};

TEST_F(LaunchAndEditTest, ALinkedGraphicBackAsTheSameFileRecordsNoCommand) {
    ImageImport* image = Placed("same.tif");
    script.result.returned = true;
    // The answer names the path the image already has; that equality, not a missing answer, is why
    // no command is recorded.
    script.result.file = LinkedPath(image);
    view->LaunchAndEdit();
    EXPECT_EQ(PendingErrorCount(), 0);
    ASSERT_EQ(script.launches.size(), 1u);
    EXPECT_EQ(script.launches[0].format, 7);
    EXPECT_FALSE(script.launches[0].embedded);
    EXPECT_EQ(script.launches[0].filePath, LinkedPath(image));
    EXPECT_EQ(script.launches[0].itemName, "same.tif");
    EXPECT_EQ(script.chooses, 1);
    EXPECT_EQ(LinkedPath(image), (dir / "same.tif").string());
    // UndoCommand would carry out an undo if there were one, so null also shows that Placed leaves
    // nothing on the stack.
    EXPECT_EQ(doc->UndoCommand(), nullptr) << "nothing to undo";
    // The chosen editor was remembered: the next launch resolves it.
    view->LaunchAndEdit();
    // The first launch had nothing remembered and went straight to the choice, so the single
    // resolve belongs to the second.
    EXPECT_EQ(script.chooses, 1);
    EXPECT_EQ(script.resolves, 1);
}

TEST_F(LaunchAndEditTest, ALinkedGraphicBackAsAnotherFileIsOneUndoableCommand) {
    ImageImport* image = Placed("before.tif");
    const std::string before = LinkedPath(image);
    script.result.returned = true;
    script.result.file = File("after.tif");
    view->LaunchAndEdit();
    EXPECT_EQ(PendingErrorCount(), 0);
    EXPECT_EQ(LinkedPath(image), script.result.file);
    // This check does the undo itself, so it has to come before the path is compared with the old
    // one; one call is enough to bring it back.
    EXPECT_NE(doc->UndoCommand(), nullptr);
    EXPECT_EQ(LinkedPath(image), before);
}

TEST_F(LaunchAndEditTest, EmbeddedGraphicsAreNamedInLaunchOrderAndNeedData) {
    Placed(nullptr);
    script.result.returned = true;
    view->LaunchAndEdit();  // no data came back: 14
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 14);
    ClearPendingErrors();
    view->LaunchAndEdit();
    ASSERT_EQ(script.launches.size(), 2u);
    EXPECT_TRUE(script.launches[0].embedded);
    const std::string type = ObjectCast<ImageImport>(doc->GetSelection()->At(0))->GetTypeText();
    EXPECT_EQ(script.launches[0].itemName, type + "-1");
    // The first launch used up its number although it ended in an error.
    EXPECT_EQ(script.launches[1].itemName, type + "-2");
}

TEST_F(LaunchAndEditTest, AMissingRecordKeyAsksForTheEditorAgain) {
    ImageImport* image = Placed("keys.tif");
    script.result.returned = true;
    script.result.file = LinkedPath(image);
    view->LaunchAndEdit();
    ASSERT_EQ(script.chooses, 1);
    // One empty key of the eight spoils the whole record. It is rejected before the component is
    // asked, so resolves stays 0 and chooses goes to 2.
    SetPrefByName(EditorRecordKey(image->GetTypeText(), 192), "");
    view->LaunchAndEdit();
    EXPECT_EQ(script.chooses, 2);
    EXPECT_EQ(script.resolves, 0);
}

TEST_F(LaunchAndEditTest, LaunchFailuresAreReportedByTheirMappedCodes) {
    Placed("fails.tif");
    struct Case {
        // Held in 64 bits, so 0x80040002 stays the positive 2147745794 and does not turn negative
        // as it would in a signed 32-bit value.
        int64_t code;
        int32_t posted;  // 0: nothing
    } cases[] = {{0x80040002, 44}, {0x800412C4, 28}, {0x80045208, 0}, {0x800412C8, 59}};
    for (const Case& c : cases) {
        ClearPendingErrors();
        script.launchCode = c.code;
        view->LaunchAndEdit();
        ASSERT_EQ(PendingErrorCount(), c.posted ? 1 : 0) << std::hex << c.code;
        if (c.posted) {
            EXPECT_EQ(PendingErrorAt(0).code, c.posted);
        }
    }
}

TEST_F(LaunchAndEditTest, AnEditorThatHandsNothingBackReportsNothingAndRecordsNothing) {
    ImageImport* image = Placed("nothing.tif");
    const std::string before = LinkedPath(image);
    script.result.returned = false;
    view->LaunchAndEdit();
    EXPECT_EQ(PendingErrorCount(), 0);
    EXPECT_EQ(script.launches.size(), 1u);
    EXPECT_EQ(LinkedPath(image), before);
    EXPECT_EQ(doc->UndoCommand(), nullptr);
    // Without a component nothing is launched and the graphic has no
    // component format.
    SetLaunchComponentFactory(nullptr);
    view->LaunchAndEdit();
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 14);
    EXPECT_EQ(script.launches.size(), 1u);
}

TEST_F(LaunchAndEditTest, ALinkedGraphicWhoseFileIsGoneRaises2005) {
    ImageImport* image = Placed("gone.tif");
    // The descriptor still holds the path, but nothing is there any more; the check comes before
    // the launch, so launches stays empty.
    std::filesystem::remove(LinkedPath(image));
    view->LaunchAndEdit();
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 2005);
    EXPECT_TRUE(script.launches.empty());
}

TEST_F(LaunchAndEditTest, ASelectionThatIsNotAPlacedImageRaises14) {
    Element* box = Add(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(0), F(0), F(10), F(10)}, nullptr));
    OPtr<MList> list(NewMList());
    list->Append(box);
    doc->SetSelection(list.get(), true);
    view->LaunchAndEdit();
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 14);
    EXPECT_TRUE(script.launches.empty());
}

// The format handed over is the one the host's table names for the
// graphic's data type, whatever its file is called; a type without a name
// has no component format.
TEST_F(LaunchAndEditTest, TheFormatIsTheTableEntryOfTheGraphicsDataType) {
    struct Case {
        const char* what;
        MName* type;  // stored on the graphic; null: found from its file
        int32_t format;  // 0: error 14 and no launch
    } cases[] = {{"a TIFF file", nullptr, 7},
                 {"PNG", DataTypePNG(), 9},
                 {"BMP", DataTypeBMP(), 9},
                 {"a type the table does not name", MNameIntern("DataTypeNotInTheTable"), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearPendingErrors();
        script.launches.clear();
        script.result.returned = false;
        ImageImport* image = Placed("typed.tif");
        // All four images link typed.tif. The first takes its type from the file and gets 7; PNG
        // and BMP get 9, so a stored type wins over the file.
        if (c.type)
            image->SetStoredDataType(c.type);
        view->LaunchAndEdit();
        if (c.format == 0) {
            ASSERT_EQ(PendingErrorCount(), 1);
            EXPECT_EQ(PendingErrorAt(0).code, 14);
            EXPECT_TRUE(script.launches.empty());
        } else {
            EXPECT_EQ(PendingErrorCount(), 0);
            ASSERT_EQ(script.launches.size(), 1u);
            EXPECT_EQ(script.launches[0].format, c.format);
        }
    }
    // A name another component gave the type first is the one looked up.
    ResetClipboardFormatTable();
    // With the table just reset, this name is in before the host's own TIFF name. FormatId does
    // not know it, so the launch below carries 9 where a TIFF file gave 7 above.
    ASSERT_TRUE(AddClipboardFormatName(DataTypeTIFF(), "Translator TIFF"));
    script.launches.clear();
    Placed("renamed.tif");
    view->LaunchAndEdit();
    ASSERT_EQ(script.launches.size(), 1u);
    EXPECT_EQ(script.launches[0].format, 9);
}

}  // namespace launch_and_edit_test
}  // namespace iw::tooltest
