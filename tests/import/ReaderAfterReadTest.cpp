// The reader's step after a file is read through the registry: only the
// reader whose document won runs it, with the file's folder, after the
// post-read move; the base step re-finds a linked file that moved into the
// read file's folder, as opening the document does, so that a document
// placed or read by any other caller keeps its links.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Import.h"
#include "Core/Db/Layer.h"
#include "Core/Object/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "import/Reader.h"
#include "import/ReaderRegistry.h"

namespace iw::reader_after_read_test {
namespace {

std::string PathOf(MDirectory* directory) {
    std::string path = "(none)";
    if (directory)
        directory->GetPath(path);
    return path;
}

// A reader that answers a document made beforehand (or nothing) and records
// the folder of each after-read step it runs, then runs the base step.
class RecordingReader : public Reader {
public:
    explicit RecordingReader(Object* document) : document_(document) {}
    bool WantsFixup() override { return false; }
    OPtr<Object> Read(MName*, MFile*, bool) override { return document_; }
    void AfterRead(Object* document, MDirectory* directory) override {
        steps.push_back(PathOf(directory));
        EXPECT_EQ(document, document_.get());
        Reader::AfterRead(document, directory);
    }
    std::vector<std::string> steps;

private:
    OPtr<Object> document_;
};

// A placed graphic whose reload only counts (the test files hold no image).
class CountingImport : public Import {
    IW_OBJECT_CLASS(CountingImport, classid::kImport)
public:
    int reloads = 0;
    bool Reload(bool) override {
        ++reloads;
        return true;
    }
};

class ReaderAfterReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        folder = std::filesystem::temp_directory_path() /
                 ("iw-afterread-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "art.iw10").string();
        std::ofstream(path, std::ios::binary) << "document";
        file = OPtr<MFile>(NewMFile(path, nullptr));
    }
    void TearDown() override {
        file = nullptr;
        std::filesystem::remove_all(folder);
        Runtime::Get().Reset();
    }
    std::filesystem::path folder;
    OPtr<MFile> file;
};

TEST_F(ReaderAfterReadTest, OnlyTheReaderWhoseDocumentWonRunsItsStepWithTheFilesFolder) {
    OPtr<IWDocHeader> header(NewIWDocHeader());
    OPtr<RecordingReader> declining(new RecordingReader(nullptr));
    OPtr<RecordingReader> reading(new RecordingReader(header.get()));
    OPtr<RecordingReader> later(new RecordingReader(header.get()));
    MName* type = MNameIntern("DataTypeAfterReadTest");
    for (Reader* r : {static_cast<Reader*>(declining.get()), static_cast<Reader*>(reading.get()),
                      static_cast<Reader*>(later.get())})
        RegisterReader(classid::kReader, type, r);
    EXPECT_EQ(FindReaderForFile(classid::kReader, type, file.get(), true).get(), header.get());
    EXPECT_TRUE(declining->steps.empty());
    EXPECT_EQ(reading->steps, (std::vector<std::string>{PathOf(file->GetDirectory())}));
    EXPECT_TRUE(later->steps.empty()) << "later readers are not asked";
}

// A document whose placed graphic names a folder that is gone, while the
// graphic's file now lies beside the document: read through the registry,
// the link is found there.
TEST_F(ReaderAfterReadTest, ALinkedFileBesideTheReadFileIsFound) {
    std::ofstream(folder / "moved.tif", std::ios::binary) << "II*";
    OPtr<IWDocHeader> header(NewIWDocHeader());
    auto* block = ObjectCast<Block>(header->GetBlock());
    ASSERT_NE(block, nullptr);
    if (!block->GetDefaultLayer())
        block->CreateStandardLayers();
    OPtr<CountingImport> graphic(NewObject<CountingImport>());
    OPtr<FileDescriptor> descriptor(NewFileDescriptor());
    OPtr<UString> stored(NewUString("/a/folder/that/is/gone/moved.tif"));
    descriptor->SetPath(stored.get());
    FileDescriptor* slot = descriptor.get();
    graphic->GetSetFileDesc(&slot, false);
    graphic->AddTo(block->GetDefaultLayer(), kAppendIndex);

    OPtr<RecordingReader> reader(new RecordingReader(header.get()));
    MName* type = MNameIntern("DataTypeAfterReadLinks");
    RegisterReader(classid::kReader, type, reader.get());
    ASSERT_EQ(FindReaderForFile(classid::kReader, type, file.get(), true).get(), header.get());
    ASSERT_NE(graphic->GetFileDesc(), nullptr);
    MFile* found = graphic->GetFileDesc()->GetFile();
    ASSERT_NE(found, nullptr) << "the link was not looked for beside the read file";
    std::string path;
    found->GetPath(path);
    EXPECT_EQ(path, (folder / "moved.tif").string());
    EXPECT_EQ(graphic->reloads, 1);
}

}  // namespace
}  // namespace iw::reader_after_read_test
