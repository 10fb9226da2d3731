// The File menu's Save As, Save and Revert reach the current document
// through the view commands, with the document aide's dialogs answered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Path.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocManAide.h"
#include "Core/Object/IWFile.h"
#include "Win/View/ViewCommands.h"
#include "Core/Db/ReaderRegistry.h"
#include "support/DocumentBuilders.h"

namespace iw {
namespace {

// Stands in for the user: the save dialog is answered with `chosen`, and a null `chosen` acts as a
// cancelled dialog. Reverting is confirmed without asking.
class AnsweringAide : public DocManAide {
public:
    OPtr<MFile> chosen;
    bool AskSaveAs(IWDoc* binding, int32_t) override {
        // The file is bound to the document before true is returned; on a cancel the document's
        // file stays as it was.
        if (chosen)
            binding->SetFile(chosen.get());
        return static_cast<bool>(chosen);
    }
    bool ConfirmRevert(IWDoc*) override { return true; }
};

class DocumentFileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = std::filesystem::temp_directory_path() / ("iw-filecmds-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        RegisterWriter(classid::kWriter, MNameIntern("DataTypeIPTC"), NewKVX4Wrt());
        RegisterReader(classid::kReader, MNameIntern("DataTypeKVX4"), NewKVX2Rdr());
    }
    void TearDown() override {
        // The global current document is cleared first, so it never points at a closed document;
        // the last reference goes before the runtime is reset.
        SetCurrentDocMan(nullptr);
        if (doc_)
            doc_->Close();
        doc_ = nullptr;
        Runtime::Get().Reset();
        std::filesystem::remove_all(dir_);
    }
    // Appends a square of 10 units a side to the default layer, its left edge at x: with x = 20 it
    // spans 20 to 30, clear of the first one at 0 to 10.
    void AddRect(Fixed x) {
        OPtr<Path> rect(NewRectPath(FixedRect{x, 0, x + 10 * kFixedOne, 10 * kFixedOne}));
        doc_->InsertElement(rect.get(), doc_->GetDefaultLayer(), kAppendIndex);
    }

    std::filesystem::path dir_;
    OPtr<DocMan> doc_;
};

TEST_F(DocumentFileCommandsTest, SaveAsSaveAndRevertFromTheFileMenu) {
    doc_ = testdoc::NewNativeDocMan();
    AddRect(0);
    OPtr<AnsweringAide> aide(NewObject<AnsweringAide>());
    aide->SetManager(doc_.get());
    doc_->SetAide(aide.get());
    SetCurrentDocMan(doc_.get());
    ViewCommands commands(nullptr, nullptr);

    // Must be set before command 296 runs, because the command asks the aide for the file and a
    // null one would cancel the save.
    aide->chosen = NewIWFile((dir_ / "menu.iw10").string(), nullptr);
    EXPECT_TRUE(commands.ObeyCommand(296, nullptr, false, 0));
    ASSERT_TRUE(std::filesystem::exists(dir_ / "menu.iw10"));
    EXPECT_FALSE(doc_->IsModified());

    // This second square exists only in memory, so going back to the saved file must lose it.
    AddRect(20 * kFixedOne);
    doc_->SetModified(true);
    // Command 297 reads the file back: the layer holds the one saved square again instead of two,
    // and the modified flag is clear.
    EXPECT_TRUE(commands.ObeyCommand(297, nullptr, false, 0));
    EXPECT_EQ(doc_->GetDefaultLayer()->GetCount(), 1);
    EXPECT_FALSE(doc_->IsModified());

    AddRect(20 * kFixedOne);
    doc_->SetModified(true);
    // Taken before the save: the file still holds one square here, so it has to grow once the
    // second is written.
    const auto size = std::filesystem::file_size(dir_ / "menu.iw10");
    doc_->Save();
    EXPECT_FALSE(doc_->IsModified());
    EXPECT_GT(std::filesystem::file_size(dir_ / "menu.iw10"), size);
}

}  // namespace
}  // namespace iw
